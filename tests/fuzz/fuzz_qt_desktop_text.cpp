// The desktop-entry texts the installer writes and reads back: Exec lines,
// key files (entries, mimeapps.list) and user-dirs.dirs, from any bytes.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "install/desktop_text.h"

using namespace zendril;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                           static_cast<qsizetype>(size));

    if (auto words = SplitExecLine(text))
        (void)ExpandExecLine(*words, QStringLiteral("/tmp/x.ZDP3"));

    // Whatever path is quoted into an Exec line, a launcher gets that path
    // back as one word, or the path is refused.
    if (auto line = ExecLine(text, {text}, QStringLiteral("%f"))) {
        const auto words = SplitExecLine(*line);
        if (!words || words->size() != 3 || (*words)[0].text != text ||
            (*words)[1].text != text || !(*words)[2].fieldCode)
            std::abort();
    }
    if (UnescapeKeyFileValue(EscapeKeyFileValue(text)) != text)
        std::abort();

    (void)ParseKeyFile(text, 1000);
    const QString edited = SetKeyFileValues(text, QStringLiteral("Default Applications"),
                                            {{QStringLiteral("a/b"), QStringLiteral("c.desktop")}});
    const KeyFileGroups groups = ParseKeyFile(edited);
    (void)groups;
    (void)DesktopDirFromUserDirs(text, QStringLiteral("/home/u"));
    (void)WithoutMnemonic(text);
    return 0;
}

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/main_window.h"
#include "core/fs/file.h"
#include "core/text/version.h"
#include "install/verbs.h"
#include "online/error_report.h"
#include "translation/translation_room.h"

namespace {

const char kUsage[] =
    "Usage: zendril [FILE]\n"
    "       zendril VERB [PID]\n"
    "Opens the window. A part file (x.ZDP, x.ZDP7, ...) as FILE opens the merge of\n"
    "its set, any other file a split of it.\n"
    "VERB is one of the installer's verbs: install, uninstall, uninstallmn,\n"
    "uninstallme, ext; the program does its work and ends.\n"
    "\n"
    "  --help       show this help and end\n"
    "  --version    show the version and end\n"
    "\n"
    "For the same work in a terminal, without a display: zendril-cli --help\n";

// --version and --help answer without a display: a script or a package
// check may ask them where no window can open.
int AnswerWithoutWindow(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a
    // part file that Qt's warnings are then written into.
    zendril::ReserveStandardStreams();
    // A file-size limit (ulimit -f) would kill the program in the middle of
    // a part or a merge; ignored, the write fails with EFBIG and the run
    // reports it and cleans up as after any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0))
        return AnswerWithoutWindow("zendril " ZENDRIL_VERSION "\n");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return AnswerWithoutWindow(kUsage);
    // An installer verb without a display (under pkexec, or from a script)
    // runs before any window could be asked for.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (zendril::IsVerbWithoutDisplay(arguments)) {
        int coreArgc = 1;
        char* coreArgv[] = {argv[0], nullptr};
        QCoreApplication core(coreArgc, coreArgv);
        // The texts a verb writes (part-type names, the menu caption) and
        // its messages are in the built-in translation's language, as in
        // the window.
        zendril::ApplyBuiltInMessageTexts(QCoreApplication::applicationFilePath());
        return zendril::RunVerbWithoutDisplay(arguments);
    }

    // Its notify() sends any exception that escapes an event handler to the
    // unexpected-error report.
    zendril::Application app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral(ZENDRIL_NAME_AND_VERSION));

    // The first command-line argument is handled at the window's first
    // activation, once the window is on screen.
    zendril::TZendril2MainForm window;

    // The translation editor exists with the window's rooms; the built-in
    // translation is applied to both windows before either is shown.
    window.RunStartUpSteps();

    window.show();
    // An unexpected error before the loop starts has already ended the program.
    if (zendril::ProgramEnding())
        return zendril::kUnexpectedErrorExit;
    return app.exec();
}

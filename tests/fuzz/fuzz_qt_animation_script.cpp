// The animation script's lines, from any bytes: every line is read as one of
// its kinds, and what a pause or an assignment holds reads back the same
// when it is written out again.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "effectbutton/animation_script.h"

using namespace zendril;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Malformed UTF-8 decodes to replacement characters, so no input is turned away here.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Empty pieces are kept: "7\n\n" gives "7", "" and "", so empty lines, and empty input as one
    // such line, reach the reader too.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const ScriptLine line = ReadScriptLine(raw);
        switch (line.kind) {
            case ScriptLine::Kind::Pause: {
                // The bare decimal number, such as "250", must itself read as a pause.
                const ScriptLine again = ReadScriptLine(QString::number(line.number));
                if (again.kind != ScriptLine::Kind::Pause || again.number != line.number)
                    std::abort();
                break;
            }
            case ScriptLine::Kind::Assign: {
                // An assignment may carry a failure; only one without is held to the round trip.
                if (!line.failure.isEmpty())
                    break;
                // Rebuilt in one fixed spelling: text "x" with number 5 becomes "x := 5;",
                // whatever spacing the raw line had.
                const ScriptLine again =
                    ReadScriptLine(line.text + QStringLiteral(" := ") +
                                   QString::number(line.number) + QLatin1Char(';'));
                if (again.kind != ScriptLine::Kind::Assign || again.text != line.text ||
                    again.number != line.number || !again.failure.isEmpty())
                    std::abort();
                break;
            }
            case ScriptLine::Kind::Invalid:
                if (line.failure.isEmpty())
                    std::abort();
                break;
            // Checked one way only: a blank line must trim to nothing.
            case ScriptLine::Kind::Blank:
                if (!TrimScript(raw).isEmpty())
                    std::abort();
                break;
            // For these kinds, reading without a crash is the whole check.
            case ScriptLine::Kind::Apply:
            case ScriptLine::Kind::Custom:
                break;
        }
    }
    return 0;
}

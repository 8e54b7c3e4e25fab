// One line of an effect's animation script, read without the button: what
// the line asks for, or why it cannot be run. Needs Qt Core only.
#pragma once

#include <QString>
#include <cstdint>

namespace zendril {

struct ScriptLine {
    enum class Kind {
        Blank,    // nothing but blanks and control characters: skipped
        Apply,    // "-": apply the held changes, the transition's end goes on
        Custom,   // "*text": handed to the program as it stands
        Pause,    // a whole number: wait that many milliseconds
        Assign,   // "Name := value": set a published value of the effect
        Invalid,  // none of these; `failure` says why
    };
    Kind kind = Kind::Blank;
    QString text;        // Custom: the text after "*"; Assign: the value's name
    int32_t number = 0;  // Pause: milliseconds; Assign: the value
    // Assign with a value that is no whole number, or Invalid: the reason.
    QString failure;
};

// Blanks and control characters, as the script reader drops them.
QString TrimScript(const QString& text);

// A whole number as the scripts write them: decimal with an optional sign,
// or hexadecimal after "$", "x" or "0x" (up to 32 bits, taken as signed).
bool ParseWholeNumber(const QString& text, int32_t& out);

ScriptLine ReadScriptLine(const QString& line);

}  // namespace zendril

/*
 * Turns one line of script text into a ScriptLine without running anything. ReadScriptLine trims
 * the line and tries the kinds in a fixed order, using ParseWholeNumber both for pauses and for
 * assigned values. Errors are returned as text in the result.
 */
#include "effectbutton/animation_script.h"

namespace zendril {

namespace {

// Returns -1 for anything but an ASCII hex digit.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Strips everything up to U+0020 at both ends, tabs and line breaks included; a no-break space
// stays.
QString TrimScript(const QString& text) {
    int begin = 0;
    int end = static_cast<int>(text.size());
    while (begin < end && text[begin].unicode() <= ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= ' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Skips leading spaces but accepts none at the end, and writes out only on success. The sign comes
// before the hex mark, so "-$10" is -16.
bool ParseWholeNumber(const QString& text, int32_t& out) {
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') ||
                  text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Reached with nothing left for an empty text, a lone sign or a bare "0x"; none of them is a
    // number.
    if (i >= n) {
        return false;
    }
    uint64_t value = 0;
    for (; i < n; ++i) {
        if (hex) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > 0xFFFFFFFFull) {
                return false;
            }
        } else {
            const char16_t u = text[i].unicode();
            if (u < '0' || u > '9') {
                return false;
            }
            value = value * 10 + (u - '0');
            // One more than the largest positive value is let through for -2147483648; the check
            // after the loop rejects it without a minus.
            if (value > 0x80000000ull) {
                return false;
            }
        }
    }
    if (!hex && value == 0x80000000ull && !negative) {
        return false;
    }
    const uint32_t bits = static_cast<uint32_t>(value);
    // Negating in unsigned arithmetic avoids signed overflow for the smallest value. "$FFFFFFFF"
    // comes out as -1.
    out = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

ScriptLine ReadScriptLine(const QString& text) {
    ScriptLine result;
    const QString line = TrimScript(text);
    if (line.isEmpty()) {
        result.kind = ScriptLine::Kind::Blank;
        return result;
    }
    // Tested before the number, because ParseWholeNumber rejects a lone "-" and the line would end
    // up Invalid.
    if (line == QLatin1String("-")) {
        result.kind = ScriptLine::Kind::Apply;
        return result;
    }
    if (line.startsWith(QLatin1Char('*'))) {
        result.kind = ScriptLine::Kind::Custom;
        // Only the outer blanks of the line are gone; blanks right after the "*" are kept.
        result.text = line.mid(1);
        return result;
    }
    if (ParseWholeNumber(line, result.number)) {
        result.kind = ScriptLine::Kind::Pause;
        return result;
    }
    const auto op = line.indexOf(QLatin1String(":="));
    if (op < 0) {
        result.kind = ScriptLine::Kind::Invalid;
        result.failure = QStringLiteral(":= not found.");
        return result;
    }
    // "Left := 12;" gives text "Left" and number 12. One closing semicolon is dropped, and true
    // and false become 1 and 0 before parsing.
    result.kind = ScriptLine::Kind::Assign;
    result.text = TrimScript(line.left(op));
    QString value = TrimScript(line.mid(op + 2));
    if (value.endsWith(QLatin1Char(';'))) {
        value = TrimScript(value.left(value.size() - 1));
    }
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = QStringLiteral("0");
    } else if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = QStringLiteral("1");
    }
    if (!ParseWholeNumber(value, result.number)) {
        // The kind stays Assign, so a caller must look at failure before using number, which is
        // still 0 here.
        result.failure = QStringLiteral("'%1' is not a valid integer value").arg(value);
    }
    return result;
}

}  // namespace zendril

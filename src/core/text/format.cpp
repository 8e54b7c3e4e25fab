/*
 * Turns byte counts and seconds into display text. FormatSize groups the exact count by hand, then
 * scales a copy of the value for the short form; only the scaled number follows the C locale.
 */
#include "core/text/format.h"

#include <charconv>
#include <clocale>
#include <cstdio>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

std::string FormatSize(bool withBytes, int64_t size) {
    TracePoint(trace::FormatSize);
    // The sign stays outside the grouping, so -100 reads "-100", not "-,100".
    const std::string digits = std::to_string(size);
    const size_t first = size < 0 ? 1 : 0;
    std::string byteText(digits, 0, first);
    const size_t count = digits.size() - first;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in where a multiple of three digits remains: for 1457664 that is before the
        // digits at i = 1 and i = 4.
        if (i > 0 && (count - i) % 3 == 0) byteText += ',';
        byteText += digits[first + i];
    }
    byteText += " Bytes";
    if (size <= 1024) return byteText;

    double d = static_cast<double>(size);
    int unit = 0;
    // Stops at P, the last entry of kLetters. 1457664 is divided twice, giving 1.39 and "M".
    while (d >= 1024 && unit < 5) {
        d /= 1024;
        ++unit;
    }
    static const char* const kLetters[] = {"", "K", "M", "G", "T", "P"};
    char number[64];
    auto [end, ec] = std::to_chars(number, number + sizeof number, d, std::chars_format::fixed, 2);
    std::string scaled = ec == std::errc() ? std::string(number, end) : std::string("0.00");
    // to_chars writes "." in every locale, so the locale's decimal point is put in afterwards.
    const char* point = std::localeconv()->decimal_point;
    if (point && *point && std::string(point) != ".") {
        auto dot = scaled.find('.');
        if (dot != std::string::npos) scaled.replace(dot, 1, point);
    }
    std::string result = scaled + " " + kLetters[unit] + "B";
    if (withBytes) result += " (" + byteText + ")";
    return result;
}

std::string FormatTime(int64_t seconds) {
    TracePoint(trace::FormatTime);
    char text[64];
    // The precision .2 pads to two digits without cutting longer ones: 360000 seconds give
    // "100:00:00".
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace zendril

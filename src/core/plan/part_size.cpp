/*
 * Turns a typed part size such as "4.37 GB" into a byte count. The number is read by hand up to
 * the first character that cannot belong to it, and the text from there on selects a binary
 * multiplier. Integer arithmetic is used throughout, and a result beyond int64_t is refused.
 */
#include "core/plan/part_size.h"

#include <cstddef>
#include <limits>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

namespace {

int64_t UnitMultiplier(const std::string& rest) {
    // Only the first character after the blanks counts, so "M" and "MB" both give 2^20. The
    // unsigned cast keeps bytes from 0x80 up from comparing as negative and being skipped as
    // blanks.
    size_t start = 0;
    while (start < rest.size() && static_cast<unsigned char>(rest[start]) <= ' ') ++start;
    if (start == rest.size())
        return 1;
    switch (rest[start]) {
        case 'K':
        case 'k':
            return int64_t{1} << 10;
        case 'M':
        case 'm':
            return int64_t{1} << 20;
        case 'G':
        case 'g':
            return int64_t{1} << 30;
        case 'T':
        case 't':
            return int64_t{1} << 40;
        case 'P':
        case 'p':
            return int64_t{1} << 50;
        default:
            return 1;
    }
}

}  // namespace

ParsedSize ParsePartSize(const std::string& text, const std::string& remainingText,
                         int64_t remainingSize) {
    TracePoint(trace::ParsePartSize);
    // Compared before any parsing, so this text need not be a number.
    if (text == remainingText)
        return {true, remainingSize};

    // Exact decimal arithmetic, so that "4.37 GB" truncates the same way on
    // every machine: whole = integer digits, fraction = fraction digits over
    // 10^fractionDigits.
    using Wide = unsigned __int128;
    Wide whole = 0;
    Wide fraction = 0;
    Wide scale = 1;
    bool anyDigit = false;
    bool point = false;
    bool tooLarge = false;
    // Enough fraction digits for an exact result with any multiplier up to
    // 2^50; further ones cannot move the truncated byte count in practice.
    constexpr int kFractionDigits = 20;
    int fractionDigits = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Commas are dropped wherever they stand: "1,000" is 1000 and "4,37" is 437.
        if (c == ',')
            continue;
        if (c == '.') {
            if (point)
                return {};
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (!point) {
            whole = whole * 10 + digit;
            if (whole > static_cast<Wide>(std::numeric_limits<int64_t>::max()))
                tooLarge = true;
            // Pinned at 2^63, so that further digits cannot wrap the 128-bit value.
            if (tooLarge)
                whole = static_cast<Wide>(std::numeric_limits<int64_t>::max()) + 1;
        } else if (fractionDigits < kFractionDigits) {
            fraction = fraction * 10 + digit;
            scale *= 10;
            ++fractionDigits;
        }
    }
    // ".5" passes, but ".", empty text and a leading blank or sign do not.
    if (!anyDigit || tooLarge)
        return {};

    const Wide multiplier = static_cast<Wide>(UnitMultiplier(text.substr(i)));
    // Multiplying before dividing keeps the fraction exact: "4.37 GB" gives 4 * 2^30 + 37 * 2^30 /
    // 100 = 4692251770. Both products stay below 2^118.
    const Wide size = whole * multiplier + fraction * multiplier / scale;
    if (size > static_cast<Wide>(std::numeric_limits<int64_t>::max()))
        return {};
    return {true, static_cast<int64_t>(size)};
}

}  // namespace zendril

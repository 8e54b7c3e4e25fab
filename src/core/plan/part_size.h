// Part sizes as the user types or picks them: the presets of the size box and
// the parser that turns a size text into bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zendril {

struct PresetPartSize {
    const char* text;
    int64_t size;
};

// The five fixed entries at the top of the size box, in order.
inline constexpr int kPresetCount = 5;
inline constexpr std::array<PresetPartSize, kPresetCount> kPresetPartSizes = {{
    {"1,457,664 Bytes (3.5\" Floppy)", 1457664},
    {"98,078 KB (ZIP-100)", 100431872},
    {"185 MB (Mini CD)", 193986560},
    {"650 MB (CD)", 681574400},
    {"4.37 GB (DVD)", 4692251770},
}};

struct ParsedSize {
    bool valid = false;
    int64_t size = 0;
};

// A size text: the Remaining entry's text (exact, case included) stands for
// remainingSize; otherwise digits and "." (commas skipped), then a unit chosen
// by the first letter of the trimmed rest (K, M, G, T, P; anything else
// bytes). The point is the decimal separator whatever the locale. Invalid:
// no number, two points, or a product beyond 64 bits.
ParsedSize ParsePartSize(const std::string& text, const std::string& remainingText,
                         int64_t remainingSize);

}  // namespace zendril

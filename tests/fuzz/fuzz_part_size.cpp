// A part size as the user types it into the size box or on the command line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/plan/part_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks how much is left to plan; the rest is the text.
    const int64_t remaining = size > 0 ? int64_t{data[0]} << (data[0] % 40) : 0;
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0), size - (size > 0));
    const zendril::ParsedSize parsed = zendril::ParsePartSize(text, "Remaining", remaining);
    if (parsed.valid && parsed.size < 0)
        std::abort();
    return 0;
}

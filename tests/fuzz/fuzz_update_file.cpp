// The update-file reader: the bytes arrive in pieces (the first byte sets the
// limit, each next byte the length of a piece), are kept up to the limit,
// and give a result or none.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/update_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t limit = size_t{data[0]} * 64;
    zendril::UpdateFileText text(limit);
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view sent = rest;
    while (!rest.empty()) {
        const size_t piece = 1 + static_cast<uint8_t>(rest.front()) % 32;
        const size_t take = piece < rest.size() ? piece : rest.size();
        const bool more = text.Append(rest.substr(0, take));
        rest.remove_prefix(take);
        if (!more)
            break;
    }
    const std::string& kept = text.Text();
    // Never more than the limit, and always the beginning of what was sent.
    if (kept.size() > limit || sent.substr(0, kept.size()) != kept)
        std::abort();
    const auto result = zendril::UpdateCheckResult(true, kept, zendril::ProgramVersion{2, 2, 0, 0});
    if (kept.empty() && result != zendril::update::UpToDate)
        std::abort();
    if (result && (*result < zendril::update::UpToDate || *result > zendril::update::NewerVersion))
        std::abort();
    return 0;
}

// The version comparison of the update check: the first 16 bytes are the
// program's own version, the rest is the server's text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text/update_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t fields[4] = {};
    const size_t head = size < sizeof fields ? size : sizeof fields;
    if (head > 0)
        std::memcpy(fields, data, head);
    const zendril::ProgramVersion own{fields[0], fields[1], fields[2], fields[3]};
    const std::string_view text(reinterpret_cast<const char*>(data) + head, size - head);

    const auto result = zendril::CompareUpdateVersion(text, own);
    if (result && *result != zendril::update::UpToDate && *result != zendril::update::NewerVersion)
        std::abort();
    // The program's own version, written as the server writes it, is never
    // newer nor older; each field reads back as itself.
    std::string same;
    for (int k = 0; k < 4; ++k) {
        const std::string written = std::to_string(static_cast<int32_t>(fields[k]));
        if (zendril::VersionField(written, ~fields[k]) != fields[k])
            std::abort();
        same += written + (k < 3 ? "." : "\r\n");
    }
    if (zendril::CompareUpdateVersion(same + std::string(text), own) != zendril::update::UpToDate)
        std::abort();
    return 0;
}

// Recovery files as they come from anywhere: the packet reader and the set
// built from what it accepts.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one memory file serves the whole run instead of a new descriptor for each input.
    static const int fd = memfd_create("recovery", 0);
    if (fd < 0)
        std::abort();
    // Emptied first, so a shorter input does not keep the tail of the one before.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    // The readers take a path, and this one leads back to the memory file.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    // The offset is compared with size before the subtraction, since size - offset would wrap
    // around for a larger offset.
    zendril::par2::ScanPackets(path, [&](const zendril::par2::Packet& packet) {
        // Whatever is handed on lies inside the file and was checked whole.
        if (packet.length < zendril::par2::kHeaderBytes || packet.offset > size ||
            packet.length > size - packet.offset || packet.length % 4 != 0)
            std::abort();
        if (packet.body.size() > zendril::par2::kMaxCriticalPacketBytes)
            std::abort();
    });
    const auto set = zendril::par2::LoadRecoverySet({path});
    // Arbitrary bytes may well yield no set; the checks apply once one was built.
    if (set) {
        if (set->sliceSize == 0 || set->sliceSize % 4 != 0)
            std::abort();
        if (set->files.size() != set->checksums.size())
            std::abort();
        uint64_t slices = 0;
        for (size_t i = 0; i < set->files.size(); ++i) {
            // An entry with an empty name counts as undescribed, and its checksums are not held
            // against SliceCount.
            const bool described = !set->files[i].name.empty();
            if (described && set->checksums[i].size() != set->SliceCount(i))
                std::abort();
            if (set->files[i].name.find('/') != std::string::npos)
                std::abort();
            slices += set->checksums[i].size();
        }
        // The limit applies to the set as a whole, so the slices are summed over its files first.
        if (slices > zendril::par2::kMaxInputSlices)
            std::abort();
        for (const auto& [exponent, where] : set->recoverySlices) {
            if (exponent >= zendril::par2::kMaxRecoveryExponent ||
                where.dataOffset + set->sliceSize > size)
                std::abort();
        }
    }
    return 0;
}

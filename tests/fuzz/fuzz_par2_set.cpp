// Recovery files as anyone may leave them beside a set: the sets loaded from
// one such file, under limits as small as a small set's, with and without a
// stop along the way. The file is given under two names: one file counts
// once.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/integrity/par2_field.h"
#include "core/integrity/par2_format.h"

namespace {

using namespace zendril::par2;

constexpr uint64_t kMaxSlice = 4096;
constexpr uint64_t kMaxFiles = 8;
constexpr uint64_t kMaxBytes = 1 << 16;
constexpr uint64_t kMaxHeld = 512;  // the seeds' sets hold more: read again

LoadLimits SmallLimits() {
    LoadLimits limits;
    limits.maxSliceSize = kMaxSlice;
    limits.maxFiles = kMaxFiles;
    limits.maxBytesPerFile = kMaxBytes;
    limits.maxHeldBytes = kMaxHeld;
    return limits;
}

// What any set loaded must be, whatever the file held.
void Check(const LoadedSets& loaded, size_t size) {
    if (!loaded.skipped.empty())
        std::abort();
    const uint64_t read = std::min<uint64_t>(size, kMaxBytes);
    // What is held grows with what was read, never with the copies of it.
    if (loaded.heldBytes > kMaxHeld + 4 * read + (64 << 10))
        std::abort();
    for (size_t s = 0; s < loaded.sets.size(); ++s) {
        const RecoverySet& set = loaded.sets[s];
        if (set.sliceSize == 0 || set.sliceSize % 4 != 0 || set.sliceSize > kMaxSlice)
            std::abort();
        if (set.files.size() > kMaxFiles || set.files.size() != set.checksums.size())
            std::abort();
        if (set.filesWithMain != 1)
            std::abort();
        if (s > 0 && set.setId == loaded.sets[s - 1].setId)
            std::abort();
        uint64_t slices = 0;
        for (size_t i = 0; i < set.files.size(); ++i) {
            const bool described = !set.files[i].name.empty();
            if (described && set.checksums[i].size() != set.SliceCount(i))
                std::abort();
            if (set.files[i].name.find('/') != std::string::npos)
                std::abort();
            slices += set.checksums[i].size();
        }
        if (slices > kMaxInputSlices)
            std::abort();
        for (const auto& [exponent, where] : set.recoverySlices) {
            if (exponent >= kMaxRecoveryExponent || where.dataOffset + set.sliceSize > read)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("recovery", 0);
    if (fd < 0)
        std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::vector<std::string> paths = {path, path};

    const LoadedSets whole = LoadRecoverySets(paths, SmallLimits());
    if (whole.stopped)
        std::abort();
    Check(whole, size);

    // A stop on the n-th question: nothing half-read comes out, and once
    // the stop came nothing asks again; otherwise the same sets.
    const int stopAt = size > 0 ? 1 + data[size - 1] % 8 : 1;
    int asked = 0;
    LoadLimits stopping = SmallLimits();
    stopping.stop = [&] { return ++asked == stopAt; };
    const LoadedSets stopped = LoadRecoverySets(paths, stopping);
    if (stopped.stopped ? !stopped.sets.empty() || asked != stopAt : asked >= stopAt)
        std::abort();
    if (!stopped.stopped) {
        if (stopped.sets.size() != whole.sets.size())
            std::abort();
        for (size_t s = 0; s < whole.sets.size(); ++s) {
            const RecoverySet& a = whole.sets[s];
            const RecoverySet& b = stopped.sets[s];
            if (a.setId != b.setId || a.checksums != b.checksums ||
                a.undescribedFiles != b.undescribedFiles ||
                a.recoverySlices.size() != b.recoverySlices.size())
                std::abort();
        }
    }
    return 0;
}

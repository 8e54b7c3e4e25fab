// The first part's header as it comes from any file a user opens.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/format/header.h"
#include "core/format/part_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("part", 0);
    if (fd < 0)
        std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    zendril::PartHeader header;
    const zendril::HeaderStatus status = zendril::ReadPartHeader(path.c_str(), header);
    if (status == zendril::HeaderStatus::Ok) {
        if (header.version != 1 && header.version != 2)
            std::abort();
        if (header.partCount > zendril::kMaxPartCount)
            std::abort();
        // A version 2 header that reads as valid announces a set whose sizes
        // add up within a file size: the merge's sums cannot overflow.
        if (header.version == 2 &&
            !zendril::AnnouncedSetBytes(header.totalSize, header.partCount, true))
            std::abort();
    }
    // The label the merge panel shows for whatever was read.
    (void)zendril::MergeSizeLabel(status, header);
    return 0;
}

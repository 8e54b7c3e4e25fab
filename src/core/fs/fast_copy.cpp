#include "core/fs/fast_copy.h"

#include <unistd.h>
#include <cerrno>

#include "core/fs/file.h"

namespace zendril {

FileResult<size_t> CopyFileRange(int in, int64_t* inOffset, int out, size_t count) {
    for (;;) {
        off_t offset = static_cast<off_t>(*inOffset);
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, count, 0);
        if (n < 0) {
            if (errno == EINTR && !StopRequested())
                continue;
            return FileResult<size_t>::FromErrno();
        }
        *inOffset = static_cast<int64_t>(offset);
        return static_cast<size_t>(n);
    }
}

}  // namespace zendril

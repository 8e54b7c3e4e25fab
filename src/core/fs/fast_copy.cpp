/*
 * Moves file data inside the kernel, either directly with copy_file_range or through a pipe with
 * splice. With SplicePipe the order is Open, then Fill and Empty in turn, where Empty is asked for
 * no more than Fill reported. An interrupted call is repeated unless a stop was requested.
 */
#include "core/fs/fast_copy.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "core/fs/file.h"

namespace zendril {

FileResult<size_t> CopyFileRange(int in, int64_t* inOffset, int out, size_t count) {
    for (;;) {
        // The kernel advances this copy, so *inOffset stays as it was when the call fails.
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

SplicePipe::~SplicePipe() {
    Close();
}

bool SplicePipe::Open(size_t capacity) {
    Close();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read_ = ends[0];
    write_ = ends[1];
    // A pipe holds 64 KiB unless asked; a larger one moves a block per call.
    // Refused beyond the system's limit: the pipe keeps what it has.
    ::fcntl(write_, F_SETPIPE_SZ, static_cast<int>(capacity));
    // The size is asked back because the request may be refused or rounded up; callers must go by
    // Capacity().
    const int size = ::fcntl(write_, F_GETPIPE_SZ);
    if (size <= 0) {
        Close();
        return false;
    }
    capacity_ = static_cast<size_t>(size);
    return true;
}

ssize_t SplicePipe::Fill(int in, int64_t* inOffset, size_t count) {
    for (;;) {
        loff_t offset = static_cast<loff_t>(*inOffset);
        // A return of 0 leaves errno at 0, so the end of in cannot be taken for an older error.
        errno = 0;
        const ssize_t n = ::splice(in, &offset, write_, nullptr, count, SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR && !StopRequested())
            continue;
        if (n > 0)
            *inOffset = static_cast<int64_t>(offset);
        return n;
    }
}

size_t SplicePipe::Empty(int out, size_t count) {
    size_t done = 0;
    // The object holds the write end open itself, so asking for more than the pipe contains would
    // wait instead of ending.
    while (done < count) {
        errno = 0;
        const ssize_t n = ::splice(read_, nullptr, out, nullptr, count - done, SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR && !StopRequested())
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void SplicePipe::Close() {
    if (read_ >= 0)
        ::close(read_);
    if (write_ >= 0)
        ::close(write_);
    // Back to -1, so that a second Close, such as the destructor's, closes nothing.
    read_ = write_ = -1;
    capacity_ = 0;
}

}  // namespace zendril

// In-kernel copies between two files, for data that need not pass through
// our own buffer (parts without check bytes).
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

#include "core/fs/result.h"

namespace zendril {

// Copies up to count bytes from in, starting at *inOffset (which advances),
// to out at its current position. Gives the bytes copied, 0 at the end of in
// (or for files the kernel will not copy this way); a caller that gets 0 or a
// failure falls back to read and write, which tell the real reason.
FileResult<size_t> CopyFileRange(int in, int64_t* inOffset, int out, size_t count);

// A pipe that carries data from one file to another inside the kernel: the
// pages read are handed over, not copied, and copied once into the file
// written, whatever the two positions' places in their pages.
class SplicePipe {
  public:
    SplicePipe() = default;
    ~SplicePipe();
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    // Makes the pipe, asking room for capacity bytes; false when it cannot.
    bool Open(size_t capacity);
    bool Valid() const { return read_ >= 0; }
    // Bytes the pipe takes at once.
    size_t Capacity() const { return capacity_; }
    // Moves up to count bytes of in at *inOffset (which advances) into the
    // empty pipe: the bytes moved, 0 at the end of in, -1 with errno set.
    ssize_t Fill(int in, int64_t* inOffset, size_t count);
    // Moves count bytes out of the pipe to out at its current position:
    // the bytes moved before a failure (errno set) or all of them.
    size_t Empty(int out, size_t count);
    // The read end, to take what a failed Empty left.
    int ReadEnd() const { return read_; }
    void Close();

  private:
    int read_ = -1;
    int write_ = -1;
    size_t capacity_ = 0;
};

}  // namespace zendril

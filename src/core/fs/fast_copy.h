// In-kernel copy between two files, for data that need not pass through our
// own buffer (parts without check bytes).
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

}  // namespace zendril

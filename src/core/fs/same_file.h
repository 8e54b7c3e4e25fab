// Whether a set's part names lead to a given file (the source of a split),
// found without looking up every one of up to 16,777,215 names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zendril {

// The path of the first of the count parts of pattern that is the file with
// device dev and inode ino (by any name or link), or "" when none is.
std::string PartThatIsFile(const std::string& pattern, int64_t count, dev_t dev, ino_t ino);

}  // namespace zendril

// Whether a set's part names lead to a given file (the source of a split),
// found without looking up every one of up to 16,777,215 names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zendril {

// A file by its device and inode: two names with equal ids are one file, by
// hard link, symbolic link or spelling. An id that could not be taken equals
// nothing, not even itself.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& other) const {
        return valid && other.valid && dev == other.dev && ino == other.ino;
    }
};

// The id of the file path leads to (a link followed), or an invalid id.
FileId IdOfPath(const std::string& path);
// The id of an open file, or an invalid id.
FileId IdOfFd(int fd);

// The path of the first of the count parts of pattern that is the file with
// device dev and inode ino (by any name or link), or "" when none is.
std::string PartThatIsFile(const std::string& pattern, int64_t count, dev_t dev, ino_t ino);

}  // namespace zendril

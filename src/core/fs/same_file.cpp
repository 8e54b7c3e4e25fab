#include "core/fs/same_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "core/format/part_name.h"

namespace zendril {

namespace {

bool IsFile(const std::string& path, dev_t dev, ino_t ino) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// The index of the part whose name ends in rest (what follows ".ZDP"), or -1.
int64_t PartIndex(const char* rest) {
    if (*rest == '\0')
        return 0;
    if (rest[0] == '0' && rest[1] != '\0')
        return -1;  // part names carry no leading zeros
    int64_t value = 0;
    for (const char* c = rest; *c; ++c) {
        if (*c < '0' || *c > '9' || c - rest >= 10)
            return -1;
        value = value * 10 + (*c - '0');
    }
    return value + 1;
}

}  // namespace

FileId IdOfPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

FileId IdOfFd(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

std::string PartThatIsFile(const std::string& pattern, int64_t count, dev_t dev, ino_t ino) {
    if (count <= 0)
        return {};
    // The parts all live in one folder under one stem: reading that folder
    // once costs its entries, not one lookup per part.
    const std::string first = PartPath(pattern, 0);
    const std::string folder = FolderOf(first);
    const std::string prefix = FileNameOf(first);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        // A folder that may be searched but not read: name by name.
        for (int64_t i = 0; i < count; ++i) {
            const std::string path = PartPath(pattern, i);
            if (IsFile(path, dev, ino))
                return path;
        }
        return {};
    }
    int64_t found = -1;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const int64_t index = PartIndex(entry->d_name + prefix.size());
        if (index < 0 || index >= count || (found >= 0 && index >= found))
            continue;
        // Only a link, or an entry of the file's own inode, can lead to it.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN && entry->d_ino != ino)
            continue;
        if (IsFile(folder + entry->d_name, dev, ino))
            found = index;
    }
    ::closedir(dir);
    return found < 0 ? std::string() : PartPath(pattern, found);
}

}  // namespace zendril

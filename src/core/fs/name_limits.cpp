#include "core/fs/name_limits.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace zendril {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The longest name the folder's file system takes; NAME_MAX when it cannot
// say, and no limit when it has none.
size_t NameLimitOf(const std::string& folder) {
    // pathconf tells "no limit" from a failure only by errno, which it
    // leaves alone for the former.
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit > 0)
        return static_cast<size_t>(limit);
    return errno == 0 ? static_cast<size_t>(-1) : static_cast<size_t>(NAME_MAX);
}

}  // namespace

bool NameFits(const std::string& path) {
    // PATH_MAX counts the terminating zero.
    if (path.size() >= static_cast<size_t>(PATH_MAX))
        return false;
    // The deepest folder of the path that exists: every name after it is new
    // and goes on that folder's file system (nothing can be mounted on a
    // folder that does not exist).
    size_t end = path.find_last_of('/');
    std::string existing;
    while (true) {
        if (end == std::string::npos) {
            existing = ".";
            end = 0;
            break;
        }
        existing = end == 0 ? std::string("/") : path.substr(0, end);
        if (IsFolder(existing)) {
            ++end;
            break;
        }
        end = end == 0 ? std::string::npos : path.find_last_of('/', end - 1);
    }
    const size_t limit = NameLimitOf(existing);
    size_t start = end;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash - start > limit)
            return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace zendril

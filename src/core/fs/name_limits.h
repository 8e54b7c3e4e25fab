// Whether the file system can hold a name, asked before anything is written:
// a name found too long only when its file is created leaves the files
// written before it behind.
#pragma once

#include <string>

namespace zendril {

// True when path is short enough as a whole (PATH_MAX) and each of its names
// that does not exist yet is within the limit of the file system it would go
// on (NAME_MAX of the nearest existing folder).
bool NameFits(const std::string& path);

}  // namespace zendril

// Files and folders for the core tests: a temporary folder removed at the
// end, and whole files written and read as bytes.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zendril::testing {

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        char pattern[] = "/tmp/zendril-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "";
    }
    ~TempFolder() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in folder, hidden ones too ("." and ".." left out): a temporary
// left behind is hidden.
inline std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Whether this process holds a file without a name that was made in folder
// (a file being written before it is given its name) and has data in it.
inline bool UnnamedFileWritten(const std::string& folder) {
    bool found = false;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
            char target[4096];
            const ssize_t length = ::readlink(fd.c_str(), target, sizeof target - 1);
            if (length <= 0)
                continue;
            const std::string path(target, static_cast<size_t>(length));
            const std::string gone = " (deleted)";
            struct stat info {};
            if (path.compare(0, folder.size() + 1, folder + "/") == 0 &&
                path.size() > gone.size() &&
                path.compare(path.size() - gone.size(), gone.size(), gone) == 0 &&
                ::stat(fd.c_str(), &info) == 0 && info.st_size > 0)
                found = true;
        }
        ::closedir(dir);
    }
    return found;
}

// The plain byte sum a check byte must equal, byte by byte.
inline uint8_t PlainSum(const uint8_t* data, size_t length, uint8_t seed = 0) {
    uint8_t sum = seed;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

}  // namespace zendril::testing

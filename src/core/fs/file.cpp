#include "core/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

#include "core/text/trace.h"
#include "core/text/trace_ids.h"

namespace zendril {

int64_t FileSize64(const std::string& path) {
    TracePoint(trace::FileSize64);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t SeekFile64(int fd, int origin, int64_t offset) {
    TracePoint(trace::SeekFile64);
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty())
        return true;
    std::string partial;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        size_t end = slash == std::string::npos ? folder.size() : slash;
        partial = folder.substr(0, end);
        if (!partial.empty()) {
            struct stat st;
            if (::stat(partial.c_str(), &st) != 0) {
                if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
                    return false;
            } else if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether an interrupted call is tried again; before each further call a
// request that came in meanwhile ends the loop, so a signal that landed
// between two calls is not lost.
bool GiveUp() {
    if (!gStopRequested.load())
        return false;
    errno = EINTR;
    return true;
}

}  // namespace

void RequestStop() {
    gStopRequested.store(true);
}

bool StopRequested() {
    return gStopRequested.load();
}

void ClearStopRequest() {
    gStopRequested.store(false);
}

ssize_t ReadFully(int fd, void* buffer, size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (GiveUp())
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t WriteFully(int fd, const void* buffer, size_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (GiveUp())
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int FileHandle::Reset(int fd) {
    int result = 0;
    if (fd_ >= 0)
        result = ::close(fd_);
    fd_ = fd;
    return result;
}

FileHandle OpenForReading(const std::string& path) {
    return FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

namespace {

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    return FileKind::Other;
}

}  // namespace

FileKind KindOf(const std::string& path, int64_t* size) {
    struct stat st;
    const bool seen = ::stat(path.c_str(), &st) == 0;
    if (size)
        *size = seen ? static_cast<int64_t>(st.st_size) : -1;
    return seen ? KindOfMode(st.st_mode) : FileKind::Missing;
}

FileHandle OpenRegularForReading(const std::string& path, FileKind* kind) {
    FileKind seen = KindOf(path);
    if (kind)
        *kind = seen;
    if (seen != FileKind::Regular) {
        if (seen == FileKind::Folder)
            errno = EISDIR;
        else if (seen == FileKind::Other)
            errno = ENXIO;
        return FileHandle();
    }
    // The entry may be swapped for a fifo between the look and the open:
    // O_NONBLOCK keeps that open from waiting for a writer, and the type is
    // checked again on what was opened.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid())
        return file;
    struct stat st;
    if (::fstat(file.Get(), &st) != 0)
        return FileHandle();
    seen = KindOfMode(st.st_mode);
    if (kind)
        *kind = seen;
    if (seen != FileKind::Regular) {
        errno = seen == FileKind::Folder ? EISDIR : ENXIO;
        return FileHandle();
    }
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

int ReserveStandardStreams() {
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1 << fd;
        // The lowest free number is fd itself.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

FileHandle CreateForWriting(const std::string& path) {
    return FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

FileHandle CreateNewFile(const std::string& path) {
    return FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

FileHandle OpenDeviceForWriting(const std::string& path) {
    // O_NONBLOCK: a pipe put in the device's place opens without waiting for
    // a reader (or fails), and is refused below.
    FileHandle device(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!device.Valid())
        return device;
    struct stat st;
    if (::fstat(device.Get(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        errno = ENXIO;
        return FileHandle();
    }
    const int flags = ::fcntl(device.Get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(device.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return device;
}

LinkOwner SymbolicLinkOwner(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return LinkOwner::NotALink;
    return st.st_uid == ::geteuid() || st.st_uid == 0 ? LinkOwner::Trusted : LinkOwner::Foreign;
}

std::string ResolveAgainst(const std::string& path, const std::string& base) {
    if (path.empty() || path[0] == '/')
        return path;
    size_t slash = base.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    if (folder.empty()) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            folder = std::string(cwd) + "/";
    }
    return folder + path;
}

}  // namespace zendril

/*
 * Wraps the POSIX file calls, handing back the errno where the caller needs the reason, and lets a
 * stop request break off long reads and writes. ReadFully, WriteFully and their offset forms each
 * pass one system call to Repeated, which does the looping and watches the process-wide flag set
 * by RequestStop. The openers give a FileHandle that owns its descriptor. Those that accept one
 * kind of entry check the type again on the open descriptor, since the path may lead elsewhere by
 * then.
 */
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

FileResult<int64_t> SeekFile64(int fd, int origin, int64_t offset) {
    // An origin other than 1 or 2 counts as the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        // The errno is taken before the trace call, so nothing that call does can change the error
        // reported.
        const auto failed = FileResult<int64_t>::FromErrno();
        TracePoint(trace::SeekFile64);
        return failed;
    }
    TracePoint(trace::SeekFile64);
    return static_cast<int64_t>(result);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileStatus MakeFolders(const std::string& folder) {
    if (folder.empty())
        return {};
    std::string partial;
    size_t start = 0;
    // Each pass takes the path up to the next slash: "/a/b" gives an empty prefix, which is
    // skipped, then "/a", then "/a/b". Parents thus exist before their children are made.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        size_t end = slash == std::string::npos ? folder.size() : slash;
        partial = folder.substr(0, end);
        if (!partial.empty()) {
            struct stat st;
            if (::stat(partial.c_str(), &st) != 0) {
                // EEXIST is no failure: another process may have made the folder since the stat.
                if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
                    return FileStatus::FromErrno();
            } else if (!S_ISDIR(st.st_mode)) {
                return FileStatus::Failure(ENOTDIR);
            }
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    // Two names that both lead nowhere are not the same file.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> gStopRequested{false};
// An atomic built on a lock could stop the program for good if the signal came while the
// interrupted thread held that lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether an interrupted call is tried again; before each further call a
// request that came in meanwhile ends the loop, so a signal that landed
// between two calls is not lost.
bool GiveUp() {
    return gStopRequested.load();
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

namespace {

// call(done) moves bytes from done on, as read() or write() does, until
// count bytes moved, the file ends or an error. keepPartial: a failure after
// some bytes gives those bytes (reading) rather than the error (writing).
template <typename Call>
FileResult<size_t> Repeated(size_t count, bool keepPartial, Call call) {
    size_t done = 0;
    while (done < count) {
        // Checked before the first call too: with a request pending, nothing is moved and the
        // result is EINTR. A count of 0 never gets here and succeeds with 0.
        if (GiveUp()) {
            return keepPartial && done > 0 ? FileResult<size_t>(done)
                                           : FileResult<size_t>::Failure(EINTR);
        }
        const ssize_t n = call(done);
        if (n < 0) {
            // Back to the top, where the stop flag is looked at before the call is repeated.
            if (errno == EINTR)
                continue;
            // If 6 of 10 bytes came before an error, a read gives 6 and a write gives the error.
            // This must run straight after the call, while errno is still its own.
            return keepPartial && done > 0 ? FileResult<size_t>(done)
                                           : FileResult<size_t>::FromErrno();
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

FileResult<size_t> ReadFully(int fd, void* buffer, size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    return Repeated(count, true, [&](size_t done) { return ::read(fd, p + done, count - done); });
}

FileResult<size_t> WriteFully(int fd, const void* buffer, size_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    return Repeated(count, false,
                    [&](size_t done) { return ::write(fd, p + done, count - done); });
}

FileResult<size_t> ReadFullyAt(int fd, void* buffer, size_t count, int64_t offset) {
    auto* p = static_cast<unsigned char*>(buffer);
    return Repeated(count, true, [&](size_t done) {
        // pread does not move the file's position, so the bytes already done are added to the
        // offset for each further call.
        return ::pread(fd, p + done, count - done, static_cast<off_t>(offset) + done);
    });
}

FileResult<size_t> WriteFullyAt(int fd, const void* buffer, size_t count, int64_t offset) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    return Repeated(count, false, [&](size_t done) {
        return ::pwrite(fd, p + done, count - done, static_cast<off_t>(offset) + done);
    });
}

FileStatus WriteAllAt(int fd, const void* buffer, size_t count, int64_t offset) {
    const FileResult<size_t> put = WriteFullyAt(fd, buffer, count, offset);
    if (!put)
        return FileStatus::Failure(put.Error());
    // If the file takes 100 of 512 bytes and then 0, WriteFullyAt succeeds with 100; here that
    // becomes a failure.
    return *put == count ? FileStatus() : FileStatus::Failure(ENOSPC);
}

// Takes ownership of fd, which must not be the descriptor already held, since that one is closed
// first. The default of -1 leaves the handle empty.
void FileHandle::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

FileStatus FileHandle::Close() {
    // Released before closing, so the destructor does not close the number again after a failure,
    // when it may already belong to another file.
    const int fd = Release();
    if (fd >= 0 && ::close(fd) != 0)
        return FileStatus::FromErrno();
    return {};
}

namespace {

// Must get the result of open() directly, while errno still belongs to that call.
FileResult<FileHandle> Opened(int fd) {
    if (fd < 0)
        return FileResult<FileHandle>::FromErrno();
    return FileHandle(fd);
}

}  // namespace

FileResult<FileHandle> OpenForReading(const std::string& path) {
    return Opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

FileResult<FileKind> LookUpKind(const std::string& path, int64_t* size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        auto failed = FileResult<FileKind>::FromErrno();
        if (size)
            *size = -1;
        return failed;
    }
    // The size is given for whatever is there, a folder or device included, so the kind has to be
    // checked before the size means anything.
    if (size)
        *size = static_cast<int64_t>(st.st_size);
    return KindOfMode(st.st_mode);
}

FileKind KindOf(const std::string& path, int64_t* size) {
    const FileResult<FileKind> kind = LookUpKind(path, size);
    // A refused permission looks the same as no entry here; LookUpKind keeps them apart.
    return kind ? *kind : FileKind::Missing;
}

FileResult<FileHandle> OpenRegularForReading(const std::string& path, FileKind* kind) {
    using Result = FileResult<FileHandle>;
    const FileResult<FileKind> looked = LookUpKind(path);
    FileKind seen = looked ? *looked : FileKind::Missing;
    if (kind)
        *kind = seen;
    if (!looked)
        return Result::Failure(looked.Error());
    // Refused before the open, because opening a device or pipe can itself wait or have an effect.
    if (seen != FileKind::Regular)
        return Result::Failure(seen == FileKind::Folder ? EISDIR : ENXIO);
    // The entry may be swapped for a fifo between the look and the open:
    // O_NONBLOCK keeps that open from waiting for a writer, and the type is
    // checked again on what was opened.
    Result opened = Opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!opened)
        return opened;
    FileHandle& file = *opened;
    struct stat st;
    // Leaving from here on without returning opened closes the descriptor, as its FileHandle is
    // destroyed.
    if (::fstat(file.Get(), &st) != 0)
        return Result::FromErrno();
    seen = KindOfMode(st.st_mode);
    // Overwrites the first look's answer, so the caller learns the kind of what was really opened.
    if (kind)
        *kind = seen;
    if (seen != FileKind::Regular)
        return Result::Failure(seen == FileKind::Folder ? EISDIR : ENXIO);
    // O_NONBLOCK was wanted for the open only. The other flags are read first because F_SETFL
    // replaces the whole set.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return opened;
}

int ReserveStandardStreams() {
    int closed = 0;
    // Going upwards matters: the lower streams are filled by then, so open() hands out fd itself.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Streams 0 and 2 closed give 1 + 4 = 5.
        closed |= 1 << fd;
        // The lowest free number is fd itself.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Another number can come back when a lower stream could not be filled; the descriptor is
        // then moved to fd.
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

FileResult<FileHandle> CreateForWriting(const std::string& path) {
    return Opened(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

FileResult<FileHandle> CreateNewFile(const std::string& path) {
    return Opened(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

FileResult<FileHandle> OpenDeviceForWriting(const std::string& path) {
    // O_NONBLOCK: a pipe put in the device's place opens without waiting for
    // a reader (or fails), and is refused below.
    FileResult<FileHandle> device =
        Opened(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!device)
        return device;
    struct stat st;
    // Asks the descriptor, not the path, so the answer is about what was opened. A failed fstat is
    // reported as ENXIO too.
    if (::fstat(device->Get(), &st) != 0 || !S_ISCHR(st.st_mode))
        return FileResult<FileHandle>::Failure(ENXIO);
    // Back to waiting writes: a slow terminal would otherwise fail them with EAGAIN.
    const int flags = ::fcntl(device->Get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(device->Get(), F_SETFL, flags & ~O_NONBLOCK);
    return device;
}

LinkOwner SymbolicLinkOwner(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, where stat would give the target's owner. Only the last name
    // of the path is judged; links among the folders before it are followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return LinkOwner::NotALink;
    return st.st_uid == ::geteuid() || st.st_uid == 0 ? LinkOwner::Trusted : LinkOwner::Foreign;
}

std::string ResolveAgainst(const std::string& path, const std::string& base) {
    if (path.empty() || path[0] == '/')
        return path;
    size_t slash = base.rfind('/');
    // The slash is kept: base "/d/set.a" gives "/d/", and path "x.b" becomes "/d/x.b".
    std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    // A base without a folder is taken to lie in the current directory. When getcwd fails, for one
    // because the name does not fit the buffer, path comes back as given.
    if (folder.empty()) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            folder = std::string(cwd) + "/";
    }
    return folder + path;
}

}  // namespace zendril

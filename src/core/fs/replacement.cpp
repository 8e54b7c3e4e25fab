#include "core/fs/replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/format/part_name.h"

namespace zendril {

namespace {

// A hidden name beside target that the folder can hold, whatever the length
// of target's own.
std::string HiddenStem(const std::string& target) {
    return FolderOf(target) + "." + FileNameOf(target).substr(0, NAME_MAX - 16) + ".";
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[generator() % (sizeof kLetters - 1)];
    return suffix;
}

// Gives the unnamed file fd the name path; fails with EEXIST when the name is
// taken.
bool LinkUnnamed(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Without the right to link by descriptor, the file's /proc entry does it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder; the rename stands all the same.
    const int synced = ::fsync(fd);
    (void)synced;
    ::close(fd);
}

}  // namespace

FileResult<FileHandle> Replacement::Create(const std::string& target, bool allowUnnamed) {
    Discard();
    target_ = target;
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    haveOld_ = ::stat(target_.c_str(), &old_) == 0;
    return Start(allowUnnamed, 0600);
}

FileResult<FileHandle> Replacement::CreateFresh(const std::string& target, bool allowUnnamed) {
    Discard();
    target_ = target;
    haveOld_ = ::lstat(target_.c_str(), &old_) == 0;
    return Start(allowUnnamed, 0666);
}

FileResult<FileHandle> Replacement::Start(bool allowUnnamed, mode_t mode) {
    const std::string folder = Folder();
    if (allowUnnamed) {
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            unnamedFd_ = fd;
            // The caller owns the descriptor; Commit is handed it back.
            return FileHandle(fd);
        }
        // Only a file system (or kernel) without unnamed files falls back.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FileResult<FileHandle>::FromErrno();
    }
    const std::string stem = HiddenStem(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + RandomSuffix();
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            temp_ = std::move(name);
            return FileHandle(fd);
        }
        if (errno != EEXIST)
            return FileResult<FileHandle>::FromErrno();
    }
    return FileResult<FileHandle>::Failure(EEXIST);
}

std::string Replacement::Folder() const {
    return FolderOf(target_);
}

bool Replacement::PlaceAllowed() const {
    const std::string folder = Folder();
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !(st.st_mode & S_ISVTX))
        return true;
    const uid_t me = ::geteuid();
    if (me == 0 || st.st_uid == me || !haveOld_ || old_.st_uid == me)
        return true;
    return false;
}

void Replacement::TakeOver(int fd) {
    if (!haveOld_)
        return;
    // Failing leaves the merge's own owner and bits, which are still sound.
    const int owned = ::fchown(fd, old_.st_uid, old_.st_gid);
    const int moded = ::fchmod(fd, old_.st_mode & 0777);
    (void)owned;
    (void)moded;
}

FileStatus Replacement::Commit(int fd) {
    if (unnamedFd_ >= 0) {
        // The file gets a hidden name only now, just before the rename.
        if (fd != unnamedFd_)
            return FileStatus::Failure(EBADF);
        const std::string stem = HiddenStem(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = stem + RandomSuffix();
            if (LinkUnnamed(fd, name)) {
                temp_ = std::move(name);
                break;
            }
            if (errno != EEXIST)
                return FileStatus::FromErrno();
        }
        unnamedFd_ = -1;
        if (temp_.empty())
            return FileStatus::Failure(EEXIST);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const FileStatus failed = FileStatus::FromErrno();
        Discard();
        return failed;
    }
    temp_.clear();
    // The new name must survive a power cut as the data already do.
    SyncFolder(Folder());
    return {};
}

FileStatus Replacement::CommitNew(int fd) {
    if (unnamedFd_ >= 0) {
        if (fd != unnamedFd_)
            return FileStatus::Failure(EBADF);
        unnamedFd_ = -1;
        // A link never replaces an entry: the name is ours or EEXIST.
        if (!LinkUnnamed(fd, target_))
            return FileStatus::FromErrno();
        SyncFolder(Folder());
        return {};
    }
    if (temp_.empty())
        return FileStatus::Failure(EBADF);
    bool named =
        ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
    if (named)
        temp_.clear();  // the hidden name is gone with the rename
    else if (errno == EINVAL || errno == ENOSYS) {
        // A file system that cannot rename without replacing: a second link
        // to the file, then its hidden name goes.
        named = ::link(temp_.c_str(), target_.c_str()) == 0;
    }
    const FileStatus result = named ? FileStatus() : FileStatus::FromErrno();
    Discard();
    if (result)
        SyncFolder(Folder());
    return result;
}

void Replacement::Discard() {
    // An unnamed file goes with its descriptor, which is the caller's.
    unnamedFd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace zendril

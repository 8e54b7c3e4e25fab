// The file operations the engines and panels need, with 64-bit sizes. A call
// that can fail gives a FileResult: its value, or the errno of the system call
// that failed, taken there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fs/result.h"

namespace zendril {

// Size of the file at path; -1 when there is no such entry or it is a folder.
int64_t FileSize64(const std::string& path);

// Moves fd's position (origin: 0 start, 1 current, 2 end) and gives the new
// position.
FileResult<int64_t> SeekFile64(int fd, int origin, int64_t offset);

// True when path names an existing entry that is not a folder.
bool FileExists(const std::string& path);

// Creates path's folder and all its missing parents; fails when a folder
// could not be made (ENOTDIR: a file is in the way).
FileStatus MakeFolders(const std::string& folder);

// True when a and b name the same existing file (same device and inode),
// however they are spelled.
bool SameFile(const std::string& a, const std::string& b);

// read()/write() repeated until count bytes moved, end of file, or an error.
// EINTR is retried, unless a stop was requested: then the call gives up with
// EINTR, so that a write which cannot go on (a pipe nobody reads, a stopped
// terminal) does not hold the program.
// ReadFully gives the bytes read (fewer at the end of the file); it fails
// only when an error came before any byte was read.
FileResult<size_t> ReadFully(int fd, void* buffer, size_t count);
// WriteFully gives the bytes written: count, or fewer when the file took no
// more without an error. It fails when a write failed, also after some bytes
// went: a part of the data is not the data.
FileResult<size_t> WriteFully(int fd, const void* buffer, size_t count);
// The same with pread()/pwrite() from offset on: the file's position is left
// as it is.
FileResult<size_t> ReadFullyAt(int fd, void* buffer, size_t count, int64_t offset);
FileResult<size_t> WriteFullyAt(int fd, const void* buffer, size_t count, int64_t offset);
// All count bytes at offset, or the error; a file that takes no more without
// saying why fails with ENOSPC.
FileStatus WriteAllAt(int fd, const void* buffer, size_t count, int64_t offset);

// The user asked the program to stop (SIGINT, SIGTERM). Safe to call from a
// signal handler.
void RequestStop();
bool StopRequested();
// Forgets a request (tests).
void ClearStopRequest();

// An fd that closes itself.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ~FileHandle() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the current fd (if any) and takes fd.
    void Reset(int fd = -1);
    // Closes the fd; fails when close() did (some file systems report a
    // failed write only here). Nothing open is a success.
    FileStatus Close();

  private:
    int fd_ = -1;
};

// Opens path read-only.
FileResult<FileHandle> OpenForReading(const std::string& path);

// What an entry is, for the checks before a file is read.
enum class FileKind {
    Missing,  // no such entry (or it cannot be looked at: LookUpKind tells why)
    Regular,
    Folder,
    Other,  // pipe, socket, character or block device
};

// Opens path read-only, only when it is a regular file: a pipe, a socket or a
// device is never opened, so nothing can block or be set off by the open
// itself. `kind` tells what the entry is; a failure's error is the look's or
// the open's (EISDIR or ENXIO for the refused kinds).
FileResult<FileHandle> OpenRegularForReading(const std::string& path, FileKind* kind = nullptr);

// What path is, following symbolic links; with size, also its size (-1 when
// missing), from the same look.
FileKind KindOf(const std::string& path, int64_t* size = nullptr);
// The same look, failing with its error where KindOf says Missing (ENOENT,
// ENAMETOOLONG, EACCES on the way, ...).
FileResult<FileKind> LookUpKind(const std::string& path, int64_t* size = nullptr);

// Creates or truncates path for writing (mode 0666 before umask).
FileResult<FileHandle> CreateForWriting(const std::string& path);

// Creates path as a new file (mode 0666 before umask). Fails with EEXIST
// when anything has that name, a symbolic link included, which is never
// followed: of two runs that both found the name free, only one gets it.
FileResult<FileHandle> CreateNewFile(const std::string& path);

// True when path leads to a character device (/dev/null, a terminal).
bool IsCharacterDevice(const std::string& path);

// Opens a character device for writing. Anything else (a pipe, a socket,
// a block device, a file) is refused with ENXIO without being opened in a
// way that could wait.
FileResult<FileHandle> OpenDeviceForWriting(const std::string& path);

// Whose symbolic link path is, when it is one. A link of another user may
// have been put in a shared folder to send what we write into a file of that
// user's choosing; one of our own or of root's leads where it should.
enum class LinkOwner {
    NotALink,  // no link (or no entry)
    Trusted,   // ours or root's
    Foreign,   // another user's: never followed to write
};
LinkOwner SymbolicLinkOwner(const std::string& path);

// Puts /dev/null in place of a closed standard stream (0, 1 or 2), so that no
// part or destination the program opens takes its number and receives what
// is written to the stream. Returns one bit per stream that was closed (bit 1
// for standard output). Called first in main().
int ReserveStandardStreams();

// Makes a relative path absolute against base's folder; an absolute path is
// returned unchanged.
std::string ResolveAgainst(const std::string& path, const std::string& base);

}  // namespace zendril

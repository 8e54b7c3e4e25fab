// A new file that takes an existing file's place only once it is complete:
// until then, and whatever ends the program, the old file is as it was and
// nothing is left beside it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/fs/file.h"

namespace zendril {

class Replacement {
  public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { Discard(); }

    // Creates the new file in the folder of target (the file a symbolic link
    // leads to, so that the link stays). Where the file system allows it the
    // file has no name until Commit, so a run that is killed leaves nothing;
    // elsewhere it gets a hidden name beside target at once. allowUnnamed false: always the hidden
    // name (tests).
    FileResult<FileHandle> Create(const std::string& target, bool allowUnnamed = true);

    // Creates a new file that is to stand under the name target itself, as
    // any new file of this user: the permissions 0666 less the umask, no
    // owner or bits taken from what is there. Commit replaces the entry
    // target, a symbolic link included, which is never followed. Unnamed
    // until Commit or CommitNew as with Create.
    FileResult<FileHandle> CreateFresh(const std::string& target, bool allowUnnamed = true);

    // The folder the new file is made in, with its trailing "/".
    std::string Folder() const;
    // The file that is replaced (after Create, a link resolved).
    const std::string& Target() const { return target_; }
    // Whether the new file has had a name from the start.
    bool Named() const { return unnamedFd_ < 0 && !temp_.empty(); }

    // Whether the folder lets us put a file in target's place: in a folder
    // where only owners may remove or rename entries (the sticky bit), the
    // file or the folder must be ours.
    bool PlaceAllowed() const;

    // Gives the new file the old file's owner and permission bits, as far as
    // allowed.
    void TakeOver(int fd);

    // Puts the complete new file (fd still open) in the old file's place and
    // makes the folder's new entry durable. Fails when it could not (the new
    // file is then gone).
    FileStatus Commit(int fd);

    // Gives the complete new file (fd still open) target's name only if
    // nothing has that name, in one step: of two writers, one gets it, and
    // whatever is there stays. Fails (EEXIST when the name is taken) when it
    // could not; the new file is then gone.
    FileStatus CommitNew(int fd);

    // Drops the new file.
    void Discard();

  private:
    FileResult<FileHandle> Start(bool allowUnnamed, mode_t mode);

    std::string target_;
    std::string temp_;    // its hidden name, once it has one
    int unnamedFd_ = -1;  // the unnamed file, until it is named
    struct stat old_ {};
    bool haveOld_ = false;
};

}  // namespace zendril

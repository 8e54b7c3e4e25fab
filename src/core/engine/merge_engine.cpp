#include "core/engine/merge_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/fs/file.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

namespace {

// The Missing Part dialog's filter: the expected extension, then all files.
std::string MissingPartFilter(const std::string& expected) {
    size_t dot = ExtensionStart(expected);
    std::string ext = dot == std::string::npos ? std::string() : expected.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext + "|*." + ext + "|All Files|*";
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const FileId& other) const {
        return valid && other.valid && dev == other.dev && ino == other.ino;
    }
};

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

// Reads one byte; like ReadFully, -1 only for an error.
ssize_t ReadByte(int fd, uint8_t& byte) {
    return ReadFully(fd, &byte, 1);
}

// Creating the destination truncates it: if it is one of the parts under any
// name (hard link, symbolic link, another spelling), that part would be lost
// before a byte of it was read.
bool DestinationIsRead(const std::string& destination, const MergeJob& job) {
    const FileId target = IdOfPath(destination);
    if (!target.valid)
        return false;
    for (int64_t i = 0; i < job.partCount; ++i) {
        const std::string name = PartPathAsNamed(job.pattern, i);
        if (IdOfPath(PartOnDisk(name)) == target)
            return true;
        if (!job.alternativeFolder.empty() &&
            IdOfPath(PartOnDisk(job.alternativeFolder + FileNameOf(name))) == target) {
            return true;
        }
    }
    return false;
}

// The size of the first part below which it cannot hold its header (and,
// for version 2, the verify flag).
int64_t HeaderEnd(const MergeJob& job) {
    return job.version == 1 ? kHeaderSizeV1 : kHeaderSizeV2;
}

// An existing file the merge is to replace. The merge writes a hidden file
// beside it, which takes the file's place only once the merge is complete
// and sound; until then, and after any failure or cancel, the old file is as
// it was.
class Replacement {
  public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { Discard(); }

    // Creates the hidden file in the folder of target (the file a symbolic
    // link points to, so that the link stays). Invalid handle with errno set
    // on failure.
    FileHandle Create(const std::string& target) {
        target_ = target;
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        haveOld_ = ::stat(target_.c_str(), &old_) == 0;
        // A name the folder can hold whatever the length of the file's own.
        std::string name = FileNameOf(target_).substr(0, NAME_MAX - 16);
        temp_ = FolderOf(target_) + "." + name + ".XXXXXX";
        const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd < 0)
            temp_.clear();
        return FileHandle(fd);
    }

    // Gives the hidden file the old file's owner and permission bits, as far
    // as allowed; before it is closed.
    void TakeOver(int fd) {
        if (!haveOld_)
            return;
        // Failing leaves the merge's own owner and bits, which are still sound.
        const int owned = ::fchown(fd, old_.st_uid, old_.st_gid);
        const int moded = ::fchmod(fd, old_.st_mode & 0777);
        (void)owned;
        (void)moded;
    }

    // Puts the closed hidden file in the old file's place. False with errno
    // set when it could not (the hidden file is then removed).
    bool Commit() {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            const int code = errno;
            Discard();
            errno = code;
            return false;
        }
        temp_.clear();
        return true;
    }

    void Discard() {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        temp_.clear();
    }

  private:
    std::string target_;
    std::string temp_;
    struct stat old_ {};
    bool haveOld_ = false;
};

// One merge, past its start (destination created or not needed).
class MergeRun {
  public:
    MergeRun(Host& host, const MergeEvents& events, const MergeJob& job, int out, FileId outId,
             FileId replacedId, size_t blockSize, bool fastCopy)
        : host_(host),
          events_(events),
          job_(job),
          out_(out),
          outId_(outId),
          replacedId_(replacedId),
          clock_(host),
          copier_(clock_, blockSize, fastCopy),
          report_(host),
          alternativeFolder_(job.alternativeFolder) {}

    // Every part in order: Succeeded once all were merged (the caller judges
    // the result), else Canceled or Failed.
    MergeOutcome Run();

    int64_t Done() const { return done_; }
    // Data bytes of the parts merged (without header and check bytes).
    int64_t DataBytes() const { return outPos_; }
    int VerifyBytes() const { return verifyBytes_; }
    bool FileCorrupted() const { return fileCorrupted_; }

  private:
    enum class PartEnd { Complete, Retry, Canceled, Failed };

    PartEnd MergePart(int64_t i);
    // The file to use for part i, or nothing when it is missing and the user
    // declined to pick one.
    std::optional<std::string> FindPart(int64_t i);
    // A failure before the part's data: the row's status and the dialog, then
    // the merge pauses itself; Resume retries the part from its name.
    PartEnd Pause(PartStatus status, const std::string& dialog);
    PartEnd CopyPart(int in, int64_t size, int64_t pos);
    bool AfterPass(const CopyPass& pass, int64_t pos, int64_t size);
    // A read failed with an error: the row shows it, then the read-error dialog.
    PartEnd ReadFailed(PartState state, int error);

    Host& host_;
    const MergeEvents& events_;
    const MergeJob& job_;
    int out_;
    FileId outId_;
    FileId replacedId_;  // the file a sound merge replaces, if any
    HostClock clock_;
    PartCopier copier_;
    RunReporter report_;
    std::string alternativeFolder_;
    int64_t done_ = 0;    // on-disk sizes of the parts merged
    int64_t outPos_ = 0;  // bytes written to the destination
    int verifyBytes_ = 0;
    bool fileCorrupted_ = false;
    bool partError_ = false;
};

MergeOutcome MergeRun::Run() {
    int64_t i = 0;
    while (i < job_.partCount) {
        host_.WaitWhilePaused();
        if (host_.CancelRequested())
            return MergeOutcome::Canceled;
        report_.StartPart(i);
        switch (MergePart(i)) {
            case PartEnd::Retry:
                continue;
            case PartEnd::Canceled:
                return MergeOutcome::Canceled;
            case PartEnd::Failed:
                return MergeOutcome::Failed;
            case PartEnd::Complete:
                break;
        }
        ++i;
        // Without a total the bar moves once per part.
        report_.ProgressNow(job_.totalSize == 0 ? PercentOf(i, job_.partCount)
                                                : PercentOf(done_, job_.totalSize));
    }
    return MergeOutcome::Succeeded;
}

std::optional<std::string> MergeRun::FindPart(int64_t i) {
    const std::string expected = PartPathAsNamed(job_.pattern, i);
    if (std::string here = PartOnDisk(expected); FileExists(here))
        return here;
    if (!alternativeFolder_.empty()) {
        std::string elsewhere = PartOnDisk(alternativeFolder_ + FileNameOf(expected));
        if (FileExists(elsewhere))
            return elsewhere;
    }
    std::optional<std::string> picked =
        host_.AskForMissingPart(expected, MissingPartFilter(expected));
    if (picked) {
        alternativeFolder_ = FolderOf(*picked);
        host_.AlternativeFolderChosen(alternativeFolder_);
    }
    return picked;
}

MergeRun::PartEnd MergeRun::Pause(PartStatus status, const std::string& dialog) {
    report_.Status(status);
    host_.ShowMessage(dialog, DialogType::Error, buttons::OK);
    host_.EnterPause();
    return PartEnd::Retry;
}

MergeRun::PartEnd MergeRun::MergePart(int64_t i) {
    partError_ = false;
    const std::optional<std::string> found = FindPart(i);
    if (!found) {
        return Pause(PartStatus::Of(PartState::NotFound),
                     MessageWithPath(msg::NotFoundQuoted, PartPathAsNamed(job_.pattern, i)));
    }
    const std::string& name = *found;
    if (events_.partOpened)
        events_.partOpened(i, name);
    errno = 0;
    // A pipe, socket or device is never opened: reading one could wait for
    // ever, and it is no part a split wrote.
    FileKind kind = FileKind::Missing;
    FileHandle in = OpenRegularForReading(name, &kind);
    if (kind == FileKind::Other) {
        return Pause(PartStatus::Of(PartState::NotRegular),
                     OwnTextWithPath(own::NotRegularPart, name));
    }
    if (kind == FileKind::Folder) {
        // A folder opens without waiting; reading it fails, and that is
        // reported as the read error it is.
        in = OpenForReading(name);
    }
    if (in.Valid() && job_.writeDestination) {
        const FileId id = IdOfFd(in.Get());
        if (id == outId_ || id == replacedId_) {
            // The file picked for this part is the one being written or the
            // one the merge replaces.
            in.Reset();
            errno = EBUSY;
        }
    }
    if (!in.Valid()) {
        const int code = errno;
        return Pause(PartStatus::Of(PartState::OpenError, code),
                     JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, name, code));
    }
    struct stat st;
    const int64_t size = ::fstat(in.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;

    int64_t pos = 0;
    if (i == 0 && size >= 0 && size < HeaderEnd(job_)) {
        // Cut off inside its header: no part a split wrote.
        return Pause(PartStatus::Of(PartState::Corrupted),
                     OwnTextWithPath(own::FirstPartTooShort, name));
    }
    if (i == 0) {
        // The data start after the header; version 2 has the verify flag at
        // its end.
        pos = job_.version == 1 ? kHeaderSizeV1 : kHeaderSizeV2 - 1;
        errno = 0;
        if (SeekFile64(in.Get(), 0, pos) != pos) {
            const int code = errno;
            return Pause(PartStatus::Of(PartState::SeekError, code),
                         JoinedMessage(msg::SeekErrorMessage, msg::ErrorCode, "", code));
        }
        if (job_.version != 1) {
            pos = kHeaderSizeV2;
            uint8_t flag = 0;
            errno = 0;
            if (ReadByte(in.Get(), flag) != 1) {
                const int code = errno;
                return Pause(PartStatus::Of(PartState::ReadError, code),
                             JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", code));
            }
            verifyBytes_ = flag != 0 ? 1 : 0;
        }
    }

    const PartEnd end = CopyPart(in.Get(), size, pos);
    if (end != PartEnd::Complete)
        return end;
    done_ += size;
    in.Reset();
    if (!partError_)
        report_.Status(PartState::Done);
    return PartEnd::Complete;
}

MergeRun::PartEnd MergeRun::ReadFailed(PartState state, int error) {
    report_.Status(PartStatus::Of(state, error));
    host_.ShowMessage(JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", error),
                      DialogType::Error, buttons::OK);
    return PartEnd::Failed;
}

bool MergeRun::AfterPass(const CopyPass& pass, int64_t pos, int64_t size) {
    if (pass.checkMismatch) {
        report_.Status(PartState::Corrupted);
        fileCorrupted_ = true;
        partError_ = true;
    }
    const int64_t at = pos + pass.done;
    report_.PartPercent(at, size, pass.endMs);
    if (job_.totalSize != 0) {
        // Header and check bytes count too, so this may pass 100 at the end.
        report_.Progress(PercentOf(done_ + at, job_.totalSize), pass.endMs);
        // The part-file bytes still to read: a version 2 set holds the merged
        // size, the header and one check byte per part when verifying.
        const int64_t setBytes = job_.totalSize + kHeaderSizeV2 + job_.partCount * verifyBytes_;
        report_.Pace(static_cast<uint64_t>(pass.moved), pass.endMs - pass.startMs,
                     setBytes - done_ - at);
    }
    return report_.GoOn();
}

MergeRun::PartEnd MergeRun::CopyPart(int in, int64_t size, int64_t pos) {
    const int64_t dataEnd = size - verifyBytes_;
    if (dataEnd < pos) {
        // Not even room for the check byte: nothing to copy, and the part
        // cannot be what the split wrote.
        report_.Status(PartState::Corrupted);
        fileCorrupted_ = true;
        partError_ = true;
        return PartEnd::Complete;
    }
    const PartCopy copy{.in = in,
                        .inPos = pos,
                        .length = dataEnd - pos,
                        .out = job_.writeDestination ? out_ : -1,
                        .outPos = outPos_,
                        .check = verifyBytes_ ? CheckByteMode::Verify : CheckByteMode::None};
    const CopyResult result =
        copier_.Copy(copy, [&](const CopyPass& pass) { return AfterPass(pass, pos, size); });
    switch (result.end) {
        case CopyEnd::Complete:
            outPos_ += copy.length;
            return PartEnd::Complete;
        case CopyEnd::Stopped:  // "Canceled" is shown
            return PartEnd::Canceled;
        case CopyEnd::ReadError:
            return ReadFailed(PartState::ReadError, result.error);
        case CopyEnd::CheckReadError:
            partError_ = true;
            return ReadFailed(PartState::Unverified, result.error);
        case CopyEnd::Differs:  // a merge compares nothing
        case CopyEnd::CompareReadError:
        case CopyEnd::WriteError:
            host_.ShowMessage(
                JoinedMessage(msg::WriteErrorMessage, msg::ErrorCode, "", result.error),
                DialogType::Error, buttons::OK);
            report_.Status(PartState::Failed);
            return PartEnd::Failed;
        case CopyEnd::TimedOut:
            report_.Status(PartStatus::Of(PartState::ReadTimeout, result.error));
            host_.ShowMessage(
                JoinedMessage(msg::ReadTimeoutMessage, msg::ErrorCode, "", result.error),
                DialogType::Error, buttons::OK);
            return PartEnd::Failed;
    }
    return PartEnd::Failed;
}

}  // namespace

MergeEngine::MergeEngine(Host& host, MergeEvents events)
    : host_(host), events_(std::move(events)) {}

std::string MergeEngine::DestinationPath(const MergeJob& job) {
    if (job.destination.empty() || !FolderOf(job.destination).empty())
        return job.destination;
    return FolderOf(PartPath(job.pattern, 0)) + job.destination;
}

MergeOutcome MergeEngine::MergeParts(const MergeJob& job) {
    const std::string destination = DestinationPath(job);
    // A first part cut off inside its header cannot be merged: said before
    // anything is created.
    const std::string first = PartOnDisk(PartPathAsNamed(job.pattern, 0));
    int64_t firstSize = -1;
    if (KindOf(first, &firstSize) == FileKind::Regular && firstSize < HeaderEnd(job)) {
        host_.ShowMessage(OwnTextWithPath(own::FirstPartTooShort, first), DialogType::Error,
                          buttons::OK);
        return MergeOutcome::NotStarted;
    }
    FileHandle out;
    FileId outId;
    FileId replacedId;
    Replacement replacement;
    bool replacing = false;
    if (job.writeDestination) {
        if (DestinationIsRead(destination, job)) {
            host_.ShowMessage(OwnTextWithPath(own::DestinationIsPart, destination),
                              DialogType::Error, buttons::OK);
            return MergeOutcome::NotStarted;
        }
        if (FileExists(destination)) {
            int answer = host_.ShowMessage(
                JoinedMessage(msg::AlreadyExistsQuoted, msg::ReplaceQuestion, destination, 0),
                DialogType::Warning, buttons::YesNo);
            if (answer != result::Yes)
                return MergeOutcome::NotStarted;
            // Only a file can be swapped for another; a device stays where
            // it is and is written to.
            replacing = KindOf(destination) == FileKind::Regular;
        }
        // A folder that cannot be made shows up as the creation error below.
        MakeFolders(FolderOf(destination));
        errno = 0;
        out = replacing ? replacement.Create(destination) : CreateForWriting(destination);
        if (!out.Valid()) {
            host_.ShowMessage(
                JoinedMessage(msg::CouldNotCreate, msg::ErrorCode, destination, errno),
                DialogType::Error, buttons::OK);
            return MergeOutcome::NotStarted;
        }
        outId = IdOfFd(out.Get());
        if (replacing)
            replacedId = IdOfPath(destination);
    }
    // Whatever ends a merge that was to replace a file, short of a sound
    // result: the file is left as it was, and the user is told so.
    auto leftAlone = [&](MergeOutcome outcome) {
        if (replacing) {
            out.Reset();
            replacement.Discard();
            host_.ShowMessage(OwnTextWithPath(own::NotReplaced, destination), DialogType::Warning,
                              buttons::OK);
        }
        return outcome;
    };

    host_.SecondsRemaining(0);
    host_.RunStarted();
    MergeRun run(host_, events_, job, out.Get(), outId, replacedId, blockSize_,
                 fastCopy_ && job.writeDestination);
    const MergeOutcome outcome = run.Run();
    if (outcome != MergeOutcome::Succeeded)
        return leftAlone(outcome);

    host_.RunEnding();
    // Compared as unsigned so that a header with an absurd total cannot
    // overflow the sum. A split never records a total of 0 for a file that
    // has data, so such a set with data bytes does not add up either.
    const uint64_t expectedSum = static_cast<uint64_t>(job.totalSize) + kHeaderSizeV2 +
                                 static_cast<uint64_t>(job.partCount) * run.VerifyBytes();
    const bool sizeMismatch = job.totalSize != 0 ? static_cast<uint64_t>(run.Done()) != expectedSum
                                                 : job.version != 1 && run.DataBytes() != 0;
    const bool corrupted = run.FileCorrupted() || sizeMismatch;
    if (out.Valid()) {
        int closeError = 0;
        if (replacing && !corrupted) {
            replacement.TakeOver(out.Get());
            // The old file goes only once the new one is on the disk: a
            // power cut after the rename must not leave an empty file.
            if (::fsync(out.Get()) != 0)
                closeError = errno;
        }
        // Some file systems report a failed write only when the file is
        // closed; a merge that lost data must not end as a success.
        errno = 0;
        if (out.Reset() != 0 && closeError == 0)
            closeError = errno != 0 ? errno : EIO;
        if (closeError != 0) {
            errno = closeError;
            host_.ShowMessage(JoinedMessage(msg::WriteErrorMessage, msg::ErrorCode, "", errno),
                              DialogType::Error, buttons::OK);
            return leftAlone(MergeOutcome::Failed);
        }
    }
    if (corrupted) {
        host_.ShowMessage(MessageText(msg::DoneButCorrupted), DialogType::Warning, buttons::OK);
        return leftAlone(MergeOutcome::Corrupted);
    }
    if (replacing) {
        errno = 0;
        if (!replacement.Commit()) {
            const int code = errno;
            replacing = false;  // nothing left to discard
            host_.ShowMessage(JoinedMessage(msg::CouldNotCreate, msg::ErrorCode, destination, code),
                              DialogType::Error, buttons::OK);
            host_.ShowMessage(OwnTextWithPath(own::NotReplaced, destination), DialogType::Warning,
                              buttons::OK);
            return MergeOutcome::Failed;
        }
    }
    host_.ShowMessage(MessageText(msg::Success), DialogType::Information, buttons::OK);
    return MergeOutcome::Succeeded;
}

}  // namespace zendril

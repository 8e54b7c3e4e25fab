#include "core/engine/merge_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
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
        const std::string name = PartPath(job.pattern, i);
        if (IdOfPath(name) == target)
            return true;
        if (!job.alternativeFolder.empty() &&
            IdOfPath(job.alternativeFolder + FileNameOf(name)) == target) {
            return true;
        }
    }
    return false;
}

// One merge, past its start (destination created or not needed).
class MergeRun {
  public:
    MergeRun(Host& host, const MergeEvents& events, const MergeJob& job, int out, FileId outId,
             size_t blockSize, bool fastCopy)
        : host_(host),
          events_(events),
          job_(job),
          out_(out),
          outId_(outId),
          clock_(host),
          copier_(clock_, blockSize, fastCopy),
          report_(host),
          alternativeFolder_(job.alternativeFolder) {}

    // Every part in order: Succeeded once all were merged (the caller judges
    // the result), else Canceled or Failed.
    MergeOutcome Run();

    int64_t Done() const { return done_; }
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
    const std::string expected = PartPath(job_.pattern, i);
    if (FileExists(expected))
        return expected;
    if (!alternativeFolder_.empty()) {
        std::string elsewhere = alternativeFolder_ + FileNameOf(expected);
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
                     MessageWithPath(msg::NotFoundQuoted, PartPath(job_.pattern, i)));
    }
    const std::string& name = *found;
    errno = 0;
    FileHandle in = OpenForReading(name);
    if (in.Valid() && job_.writeDestination && IdOfFd(in.Get()) == outId_) {
        // The file picked for this part is the one being written.
        in.Reset();
        errno = EBUSY;
    }
    if (!in.Valid()) {
        const int code = errno;
        return Pause(PartStatus::Of(PartState::OpenError, code),
                     JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, name, code));
    }
    if (events_.partOpened)
        events_.partOpened(i, name);
    struct stat st;
    const int64_t size = ::fstat(in.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;

    int64_t pos = 0;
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
    FileHandle out;
    FileId outId;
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
        }
        // A folder that cannot be made shows up as the creation error below.
        MakeFolders(FolderOf(destination));
        errno = 0;
        out = CreateForWriting(destination);
        if (!out.Valid()) {
            host_.ShowMessage(
                JoinedMessage(msg::CouldNotCreate, msg::ErrorCode, destination, errno),
                DialogType::Error, buttons::OK);
            return MergeOutcome::NotStarted;
        }
        outId = IdOfFd(out.Get());
    }

    host_.SecondsRemaining(0);
    host_.RunStarted();
    MergeRun run(host_, events_, job, out.Get(), outId, blockSize_,
                 fastCopy_ && job.writeDestination);
    const MergeOutcome outcome = run.Run();
    if (outcome != MergeOutcome::Succeeded)
        return outcome;

    host_.RunEnding();
    if (out.Valid()) {
        // Some file systems report a failed write only when the file is
        // closed; a merge that lost data must not end as a success.
        errno = 0;
        if (out.Reset() != 0) {
            host_.ShowMessage(JoinedMessage(msg::WriteErrorMessage, msg::ErrorCode, "", errno),
                              DialogType::Error, buttons::OK);
            return MergeOutcome::Failed;
        }
    }
    // Compared as unsigned so that a header with an absurd total cannot
    // overflow the sum.
    const uint64_t expectedSum = static_cast<uint64_t>(job.totalSize) + kHeaderSizeV2 +
                                 static_cast<uint64_t>(job.partCount) * run.VerifyBytes();
    const bool corrupted = run.FileCorrupted() ||
                           (job.totalSize != 0 && static_cast<uint64_t>(run.Done()) != expectedSum);
    if (corrupted) {
        host_.ShowMessage(MessageText(msg::DoneButCorrupted), DialogType::Warning, buttons::OK);
        return MergeOutcome::Corrupted;
    }
    host_.ShowMessage(MessageText(msg::Success), DialogType::Information, buttons::OK);
    return MergeOutcome::Succeeded;
}

}  // namespace zendril

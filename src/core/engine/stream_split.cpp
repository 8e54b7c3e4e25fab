// The split of a stream: the parts are filled in plan order as the data come,
// and the first part's header, which holds the part count and the total, is
// written once the stream has ended.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/run_reporter.h"
#include "core/engine/split_engine.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/fs/name_limits.h"

namespace zendril {

namespace {

// Why the plan cannot take a stream, before anything is read, or nothing.
std::optional<RunProblem> StreamPlanRefusal(const StreamSplitJob& job) {
    const int checkBytes = job.verify ? 1 : 0;
    const int64_t n = static_cast<int64_t>(job.sizes.size());
    if (n == 0)
        return Problem(ProblemKind::PartsDoNotCover);
    if (n > job.maxParts)
        return Problem(ProblemKind::TooManyParts);
    for (int64_t size : job.sizes) {
        if (size <= 0)
            return Problem(ProblemKind::SizeNotPositive);
    }
    if (job.sizes[0] < kHeaderSizeV2 + checkBytes)
        return NumberProblem(ProblemKind::FirstPartTooSmall, kHeaderSizeV2 + checkBytes);
    // The size that repeats must take data, or the parts would never end.
    if (n > 1 && job.sizes.back() <= checkBytes)
        return NumberProblem(ProblemKind::StreamSizeNoData, checkBytes + 1);
    return std::nullopt;
}

// The input is the same file as the one at path (standard input redirected
// from a part of the set): writing the part would destroy what is to be read.
bool IsInput(const std::string& path, const struct stat& input, bool inputKnown) {
    struct stat st;
    return inputKnown && ::stat(path.c_str(), &st) == 0 && st.st_dev == input.st_dev &&
           st.st_ino == input.st_ino;
}

// Fills buffer from the stream: fewer bytes than asked only at its end. An
// error ends the block also after some bytes came, so that a read that failed
// is never taken for the end of the data.
struct BlockRead {
    size_t bytes = 0;
    int error = 0;
};
BlockRead ReadBlock(int fd, uint8_t* buffer, size_t count) {
    // A stop asked for (Ctrl-C) while no read was waiting interrupts none,
    // and the next read could wait for ever on a stream that sends nothing
    // more: the stream is waited on in short turns, the request looked at
    // between them.
    constexpr int kStopCheckMs = 100;
    BlockRead got;
    while (got.bytes < count) {
        if (StopRequested()) {
            got.error = EINTR;
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kStopCheckMs);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        // Readable, ended, or not to be polled: the read says which.
        const ssize_t n = ::read(fd, buffer + got.bytes, count - got.bytes);
        if (n > 0) {
            got.bytes += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR || StopRequested()) {
            got.error = errno;
            break;
        }
    }
    return got;
}

struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

class StreamRun {
  public:
    StreamRun(Host& host, const StreamSplitJob& job, size_t blockSize, SplitReport& report)
        : host_(host), job_(job), blockSize_(blockSize), report_(report), rows_(host) {}

    SplitOutcome Run();

  private:
    int64_t SizeOf(int64_t i) const {
        const size_t at = static_cast<size_t>(i);
        return at < job_.sizes.size() ? job_.sizes[at] : job_.sizes.back();
    }
    int64_t DataOf(int64_t i) const {
        return SizeOf(i) - (i == 0 ? kHeaderSizeV2 : 0) - (job_.verify ? 1 : 0);
    }
    // Creates part i; refusals before anything was read end the run as
    // Refused, later ones as Stopped.
    bool BeginPart(int64_t i);
    // Appends the check byte; closes every part but the first, which is
    // closed once its header is in place.
    bool EndPart();
    bool Write(const uint8_t* data, size_t count);
    SplitOutcome Fail(ProblemKind kind, int error);
    SplitOutcome Stopped() const {
        return canceled_ ? SplitOutcome::Canceled : SplitOutcome::Stopped;
    }
    SplitOutcome Incomplete(SplitOutcome outcome);
    bool Finish();

    Host& host_;
    const StreamSplitJob& job_;
    size_t blockSize_;
    SplitReport& report_;
    RunReporter rows_;
    struct stat input_ {};
    bool inputKnown_ = false;
    FileHandle first_;
    FileHandle part_;  // the part in hand when it is not the first
    int64_t index_ = -1;
    int64_t room_ = 0;  // data bytes the part in hand still takes
    uint8_t sum_ = 0;
    int64_t total_ = 0;
    bool refused_ = false;
    bool canceled_ = false;  // a write ended by a cancel
};

int CurrentFd(const FileHandle& first, const FileHandle& part) {
    return part.Valid() ? part.Get() : first.Get();
}

bool StreamRun::BeginPart(int64_t i) {
    const std::string path = PartPath(job_.pattern, i);
    auto refuse = [&](const RunProblem& problem) {
        if (i == 0) {
            // Nothing was read: the run did not begin.
            report_.errors.EndsWith(problem);
            refused_ = true;
        } else {
            rows_.Status(PartState::Failed);
            report_.errors.Told(problem);
            host_.Tell(problem);
        }
        return false;
    };
    if (i >= job_.maxParts) {
        // Told last, naming the parts that were written.
        report_.errors.EndsWith(Problem(ProblemKind::StreamTooLong, PartPath(job_.pattern, 0)));
        return false;
    }
    if (i > 0)
        rows_.StartPart(i);
    if (!NameFits(path))
        return refuse(Problem(ProblemKind::PartNameTooLong, path));
    if (IsInput(path, input_, inputKnown_))
        return refuse(Problem(ProblemKind::PartIsSource, path));
    if (i == 0) {
        // A stream's parts are known only at its end: recovery files of the
        // set's name cannot be known to describe them, and never stay.
        const std::vector<std::string> old = RecoveryFilesOf(RecoveryPlaceOf(job_.pattern));
        if (std::optional<RunProblem> refusal =
                ClearOldRecovery(old, job_.overwrite, report_.recoveryRemoved))
            return refuse(*refusal);
    }
    PartStatus status;
    FileHandle made = CreateSplitPart(path, job_.overwrite, status);
    if (!made.Valid()) {
        // A stream cannot be read again: a part that cannot be written ends
        // the run, whatever the reason.
        switch (status.state) {
            case PartState::AlreadyExists:
            case PartState::WrongSize:
            case PartState::OtherContent:
                return refuse(Problem(ProblemKind::StreamPartTaken, path));
            case PartState::NotRegular:
                return refuse(Problem(ProblemKind::PartNotRegular, path));
            case PartState::ForeignLink:
                return refuse(Problem(ProblemKind::ForeignLink, path));
            default:
                return refuse(Problem(ProblemKind::DestinationNotCreated, path,
                                      static_cast<int>(status.value)));
        }
    }
    index_ = i;
    room_ = DataOf(i);
    sum_ = 0;
    report_.partsWritten = i + 1;
    if (i == 0) {
        first_ = std::move(made);
        // Version 0 until the end: no reader takes the part for a set.
        const uint8_t reserved[kHeaderSizeV2] = {};
        const FileResult<size_t> written = WriteFully(first_.Get(), reserved, sizeof reserved);
        if (!(written == sizeof reserved)) {
            first_.Reset();
            return refuse(Problem(ProblemKind::DestinationNotCreated, path, written.Error()));
        }
    } else {
        part_ = std::move(made);
    }
    return true;
}

bool StreamRun::Write(const uint8_t* data, size_t count) {
    const FileResult<size_t> written = WriteFully(CurrentFd(first_, part_), data, count);
    if (written == count)
        return true;
    // A file that took fewer bytes without an error is code 0.
    const int error = written.Error();
    if (error == EINTR && host_.CancelRequested()) {
        // Ctrl-C ended a write that waited.
        canceled_ = true;
        rows_.Status(PartState::Canceled);
        return false;
    }
    rows_.Status(PartStatus::Of(PartState::WriteError, error));
    report_.errors.Told(ProblemWithCode(ProblemKind::WriteError, error));
    host_.Tell(ProblemWithCode(ProblemKind::WriteError, error));
    return false;
}

bool StreamRun::EndPart() {
    if (job_.verify && !Write(&sum_, 1))
        return false;
    if (part_.Valid()) {
        // Some file systems report a failed write only when the file is
        // closed.
        if (const FileStatus closed = part_.Close(); !closed) {
            rows_.Status(PartStatus::Of(PartState::WriteError, closed.Error()));
            report_.errors.Told(ProblemWithCode(ProblemKind::WriteError, closed.Error()));
            host_.Tell(ProblemWithCode(ProblemKind::WriteError, closed.Error()));
            return false;
        }
        rows_.Status(PartState::Done);
    }
    return true;
}

bool StreamRun::Finish() {
    // The header claims the set complete: it goes in only after every data
    // byte and check byte, and is on the disk before the run says so.
    const std::optional<int64_t> announced = AnnouncedSetBytes(total_, index_ + 1, job_.verify);
    if (!announced) {
        report_.errors.EndsWith(Problem(ProblemKind::StreamTooLong, PartPath(job_.pattern, 0)));
        return false;
    }
    uint8_t header[kHeaderSizeV2];
    EncodeHeaderV2(header, static_cast<uint32_t>(index_ + 1), total_, job_.verify);
    int error = 0;
    ssize_t put = 0;
    do {
        put = ::pwrite(first_.Get(), header, sizeof header, 0);
    } while (put < 0 && errno == EINTR && !StopRequested());
    if (put != static_cast<ssize_t>(sizeof header))
        error = put < 0 ? errno : 0;
    else if (::fsync(first_.Get()) != 0)
        error = errno;
    if (put == static_cast<ssize_t>(sizeof header) && error == 0) {
        if (const FileStatus closed = first_.Close(); !closed)
            error = closed.Error();
        else
            return true;
    }
    report_.errors.EndsWith(ProblemWithCode(ProblemKind::WriteError, error));
    return false;
}

SplitOutcome StreamRun::Incomplete(SplitOutcome outcome) {
    // The header stays reserved; the parts that were written are named.
    if (!refused_ && report_.partsWritten > 0) {
        const RunProblem problem =
            Problem(ProblemKind::StreamIncomplete, PartPath(job_.pattern, 0));
        if (!report_.errors.untold)
            report_.errors.EndsWith(problem);
    }
    return outcome;
}

SplitOutcome StreamRun::Fail(ProblemKind kind, int error) {
    rows_.Status(PartState::Failed);
    report_.errors.Told(ProblemWithCode(kind, error));
    host_.Tell(ProblemWithCode(kind, error));
    return Incomplete(SplitOutcome::Stopped);
}

SplitOutcome StreamRun::Run() {
    inputKnown_ = ::fstat(job_.input, &input_) == 0;
    if (!BeginPart(0))
        return SplitOutcome::Refused;
    host_.SecondsRemaining(0);
    host_.RunStarted();
    rows_.StartPart(0);
    std::unique_ptr<uint8_t, FreeBlock> block(static_cast<uint8_t*>(std::malloc(blockSize_)));
    if (!block)
        return Fail(ProblemKind::ReadError, ENOMEM);
    for (;;) {
        const BlockRead read = ReadBlock(job_.input, block.get(), blockSize_);
        if (read.error != 0) {
            if (read.error == EINTR && host_.CancelRequested()) {
                rows_.Status(PartState::Canceled);
                return Incomplete(SplitOutcome::Canceled);
            }
            return Fail(ProblemKind::ReadError, read.error);
        }
        size_t left = read.bytes;
        const uint8_t* at = block.get();
        while (left > 0) {
            if (room_ == 0) {
                // More data: the part in hand is full and the next begins.
                if (!EndPart() || !BeginPart(index_ + 1))
                    return Incomplete(Stopped());
            }
            const size_t count = static_cast<size_t>(std::min<int64_t>(room_, left));
            if (job_.verify)
                sum_ = CheckByte(at, count, sum_);
            if (!Write(at, count))
                return Incomplete(Stopped());
            room_ -= static_cast<int64_t>(count);
            total_ += static_cast<int64_t>(count);
            report_.bytesRead = total_;
            at += count;
            left -= count;
        }
        host_.BytesSoFar(total_);
        if (host_.CancelRequested()) {
            rows_.Status(PartState::Canceled);
            return Incomplete(SplitOutcome::Canceled);
        }
        if (read.bytes < blockSize_)
            break;  // the end of the stream
    }
    if (!EndPart())
        return Incomplete(Stopped());
    if (!Finish()) {
        rows_.Status(PartState::Failed);
        return Incomplete(SplitOutcome::Stopped);
    }
    // The first part is complete only now; its row is the last to say so.
    rows_.StartPart(0);
    rows_.Status(PartState::Done);
    host_.RunEnding();
    return SplitOutcome::Succeeded;
}

}  // namespace

SplitReport SplitEngine::SplitStream(const StreamSplitJob& job) {
    SplitReport report;
    if (std::optional<RunProblem> refusal = StreamPlanRefusal(job)) {
        report.outcome = SplitOutcome::Refused;
        report.errors.EndsWith(*refusal);
        return report;
    }
    StreamRun run(host_, job, blockSize_, report);
    report.outcome = run.Run();
    return report;
}

}  // namespace zendril

#include "core/engine/merge_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/fast_copy.h"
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

}  // namespace

MergeEngine::MergeEngine(Host& host, MergeEvents events)
    : host_(host), events_(std::move(events)) {}

std::string MergeEngine::DestinationPath(const MergeJob& job) {
    if (job.destination.empty() || !FolderOf(job.destination).empty())
        return job.destination;
    return FolderOf(PartPath(job.pattern, 0)) + job.destination;
}

bool MergeEngine::DestinationIsRead(const std::string& destination, const MergeJob& job) {
    // Creating the destination truncates it: if it is one of the parts under
    // any name (hard link, symbolic link, another spelling), that part would
    // be lost before a byte of it was read.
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

void MergeEngine::SetProgress(int64_t percent) {
    percent = std::clamp<int64_t>(percent, 0, 100);
    if (percent == progress_)
        return;
    progress_ = percent;
    host_.Progress(static_cast<int>(percent));
}

bool MergeEngine::TimedOut(int64_t row) {
    const int code = errno;
    const uint32_t now = host_.TickCount();
    if (!clockRunning_) {
        clockRunning_ = true;
        readClock_ = now;
    } else if (static_cast<uint32_t>(now - readClock_) > kReadTimeoutMs) {
        host_.RowStatus(row, PartStatus::Of(PartState::ReadTimeout, code));
        host_.ShowMessage(JoinedMessage(msg::ReadTimeoutMessage, msg::ErrorCode, "", code),
                          DialogType::Error, buttons::OK);
        return true;
    }
    // Nothing came: give whatever writes the file a moment instead of
    // spinning on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

MergeOutcome MergeEngine::MergeParts(const MergeJob& job) {
    job_ = &job;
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
    out_ = out.Get();

    done_ = 0;
    verifyBytes_ = 0;
    fileCorrupted_ = false;
    clockRunning_ = false;
    readClock_ = 0;
    progress_ = 0;
    secondsRemaining_ = 0;
    useFastCopy_ = fastCopy_ && job.writeDestination;
    outPos_ = 0;
    buffer_.resize(blockSize_);
    std::string alternativeFolder = job.alternativeFolder;
    host_.SecondsRemaining(0);
    host_.RunStarted();

    int64_t i = 0;
    while (i < job.partCount) {
        host_.WaitWhilePaused();
        if (host_.CancelRequested())
            return MergeOutcome::Canceled;

        partError_ = false;
        const std::string expected = PartPath(job.pattern, i);
        std::string name = expected;
        if (!FileExists(expected)) {
            const std::string elsewhere = alternativeFolder.empty()
                                              ? std::string()
                                              : alternativeFolder + FileNameOf(expected);
            if (!elsewhere.empty() && FileExists(elsewhere)) {
                name = elsewhere;
            } else if (auto picked =
                           host_.AskForMissingPart(expected, MissingPartFilter(expected))) {
                name = *picked;
                alternativeFolder = FolderOf(name);
                host_.AlternativeFolderChosen(alternativeFolder);
            } else {
                host_.RowStatus(i, PartStatus::Of(PartState::NotFound));
                host_.ShowMessage(MessageWithPath(msg::NotFoundQuoted, expected), DialogType::Error,
                                  buttons::OK);
                host_.EnterPause();
                continue;
            }
        }

        errno = 0;
        FileHandle in = OpenForReading(name);
        if (in.Valid() && job.writeDestination && IdOfFd(in.Get()) == outId) {
            // The file picked for this part is the one being written.
            in.Reset();
            errno = EBUSY;
        }
        if (!in.Valid()) {
            const int code = errno;
            host_.RowStatus(i, PartStatus::Of(PartState::OpenError, code));
            host_.ShowMessage(JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, name, code),
                              DialogType::Error, buttons::OK);
            host_.EnterPause();
            continue;
        }
        if (events_.partOpened)
            events_.partOpened(i, name);
        ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        struct stat st;
        const int64_t size = ::fstat(in.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;

        int64_t pos = 0;
        if (i == 0) {
            pos = job.version == 1 ? kHeaderSizeV1 : kHeaderSizeV2 - 1;
            errno = 0;
            if (SeekFile64(in.Get(), 0, pos) != pos) {
                const int code = errno;
                host_.RowStatus(i, PartStatus::Of(PartState::SeekError, code));
                host_.ShowMessage(JoinedMessage(msg::SeekErrorMessage, msg::ErrorCode, "", code),
                                  DialogType::Error, buttons::OK);
                in.Reset();
                host_.EnterPause();
                continue;
            }
            if (job.version != 1) {
                pos = kHeaderSizeV2;
                uint8_t flag = 0;
                errno = 0;
                if (ReadByte(in.Get(), flag) != 1) {
                    const int code = errno;
                    host_.RowStatus(i, PartStatus::Of(PartState::ReadError, code));
                    host_.ShowMessage(
                        JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", code),
                        DialogType::Error, buttons::OK);
                    in.Reset();
                    host_.EnterPause();
                    continue;
                }
                verifyBytes_ = flag != 0 ? 1 : 0;
                if (verifyBytes_)
                    useFastCopy_ = false;
            }
        }

        const PartEnd end = CopyPart(i, in.Get(), size, pos);
        if (end == PartEnd::Canceled)
            return MergeOutcome::Canceled;
        if (end == PartEnd::Failed)
            return MergeOutcome::Failed;

        done_ += size;
        in.Reset();
        if (!partError_)
            host_.RowStatus(i, PartStatus::Of(PartState::Done));
        ++i;
        if (job.totalSize == 0)
            SetProgress(i * 100 / job.partCount);
    }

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
                                 static_cast<uint64_t>(job.partCount) * verifyBytes_;
    const bool corrupted =
        fileCorrupted_ || (job.totalSize != 0 && static_cast<uint64_t>(done_) != expectedSum);
    if (corrupted) {
        host_.ShowMessage(MessageText(msg::DoneButCorrupted), DialogType::Warning, buttons::OK);
        return MergeOutcome::Corrupted;
    }
    host_.ShowMessage(MessageText(msg::Success), DialogType::Information, buttons::OK);
    return MergeOutcome::Succeeded;
}

MergeEngine::PartEnd MergeEngine::ReadFailed(int64_t row, PartState state) {
    const int code = errno;
    host_.RowStatus(row, PartStatus::Of(state, code));
    host_.ShowMessage(JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", code),
                      DialogType::Error, buttons::OK);
    return PartEnd::Failed;
}

MergeEngine::PartEnd MergeEngine::CopyPart(int64_t row, int in, int64_t size, int64_t pos) {
    const MergeJob& job = *job_;
    const int64_t dataEnd = size - verifyBytes_;
    if (dataEnd < pos) {
        // Not even room for the check byte: nothing to copy, and the part
        // cannot be what the split wrote.
        host_.RowStatus(row, PartStatus::Of(PartState::Corrupted));
        fileCorrupted_ = true;
        partError_ = true;
        return PartEnd::Complete;
    }

    uint8_t sum = 0;
    bool fastCopied = false;
    PartStatus lastStatus;
    const uint32_t partStart = host_.TickCount();
    uint32_t lastStatusTick = partStart;
    uint32_t lastEstimateTick = partStart;
    uint64_t rateMs = 0;
    int64_t rateBytes = 0;
    const double setBytes = static_cast<double>(job.totalSize) + kHeaderSizeV2 +
                            static_cast<double>(job.partCount) * verifyBytes_;

    while (pos < size) {
        const uint32_t passStart = host_.TickCount();
        int64_t got = 0;
        if (pos < dataEnd) {
            const int64_t left = dataEnd - pos;
            ssize_t n = 0;
            bool copied = false;
            // The kernel copies page by page; when the part's position and
            // the destination's are not equally far into their pages (the
            // 13-byte header sees to that in most sets), every page is
            // written in two pieces and a plain read and write is faster.
            if (useFastCopy_ && (pos - outPos_) % kPageSize == 0) {
                int64_t from = pos;
                n = CopyFileRange(in, &from, out_,
                                  static_cast<size_t>(std::min<int64_t>(left, kFastCopyChunk)));
                if (n > 0) {
                    copied = true;
                    fastCopied = true;
                } else {
                    // Unsupported, an error, or nothing: let read and write
                    // tell what it was, and stay with them.
                    useFastCopy_ = false;
                }
            }
            if (!copied) {
                n = 0;
                errno = 0;
                // The kernel copy leaves the file position where it was.
                if (fastCopied && SeekFile64(in, 0, pos) != pos)
                    n = -1;
                fastCopied = false;
                if (n == 0) {
                    const size_t want = static_cast<size_t>(std::min<int64_t>(left, blockSize_));
                    n = ReadFully(in, buffer_.data(), want);
                }
            }
            if (n < 0)
                return ReadFailed(row, PartState::ReadError);
            if (n == 0) {
                if (TimedOut(row))
                    return PartEnd::Failed;
            } else {
                clockRunning_ = false;
                got = n;
                if (!copied && job.writeDestination) {
                    errno = 0;
                    ssize_t written = WriteFully(out_, buffer_.data(), static_cast<size_t>(n));
                    if (written != n) {
                        const int code = errno;
                        host_.ShowMessage(
                            JoinedMessage(msg::WriteErrorMessage, msg::ErrorCode, "", code),
                            DialogType::Error, buttons::OK);
                        host_.RowStatus(row, PartStatus::Of(PartState::Failed));
                        return PartEnd::Failed;
                    }
                }
                pos += n;
                outPos_ += n;
                if (verifyBytes_)
                    sum = CheckByte(buffer_.data(), static_cast<size_t>(n), sum);

                const uint32_t now = host_.TickCount();
                if (!partError_ &&
                    static_cast<uint32_t>(now - lastStatusTick) >= kStatusIntervalMs) {
                    const PartStatus text = PartStatus::Of(PartState::Percent, pos * 100 / size);
                    if (text != lastStatus) {
                        host_.RowStatus(row, text);
                        lastStatus = text;
                        lastStatusTick = now;
                    }
                }
                if (job.totalSize != 0) {
                    SetProgress(static_cast<int64_t>(static_cast<__int128>(done_ + pos) * 100 /
                                                     job.totalSize));
                }
            }
        }
        if (pos == dataEnd && verifyBytes_) {
            // The data are complete; the part's last byte is its check byte.
            uint8_t stored = 0;
            errno = 0;
            ssize_t n = ReadByte(in, stored);
            if (n < 0) {
                partError_ = true;
                return ReadFailed(row, PartState::Unverified);
            }
            if (n == 0) {
                if (TimedOut(row))
                    return PartEnd::Failed;
            } else {
                clockRunning_ = false;
                pos += 1;
                got += 1;
                if (stored != sum) {
                    host_.RowStatus(row, PartStatus::Of(PartState::Corrupted));
                    fileCorrupted_ = true;
                    partError_ = true;
                }
            }
        }

        if (job.totalSize != 0) {
            const uint32_t now = host_.TickCount();
            rateMs += static_cast<uint32_t>(now - passStart);
            rateBytes += got;
            if (static_cast<uint32_t>(now - lastEstimateTick) >= kEstimateIntervalMs) {
                lastEstimateTick = now;
                if (rateMs > 1000 && rateBytes > 0) {
                    const double left = setBytes - static_cast<double>(done_ + pos);
                    double seconds = left / static_cast<double>(rateBytes) *
                                     static_cast<double>(rateMs) / 1000.0;
                    seconds = std::clamp(seconds, 0.0,
                                         static_cast<double>(std::numeric_limits<uint32_t>::max()));
                    const uint32_t estimate = static_cast<uint32_t>(seconds);
                    if (estimate != secondsRemaining_) {
                        secondsRemaining_ = estimate;
                        host_.SecondsRemaining(estimate);
                    }
                }
            }
        }

        host_.WaitWhilePaused();
        if (host_.CancelRequested()) {
            host_.RowStatus(row, PartStatus::Of(PartState::Canceled));
            return PartEnd::Canceled;
        }
    }
    return PartEnd::Complete;
}

}  // namespace zendril

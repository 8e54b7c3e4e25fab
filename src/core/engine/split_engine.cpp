#include "core/engine/split_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/fast_copy.h"
#include "core/fs/file.h"
#include "core/fs/same_file.h"
#include "core/plan/plan_actions.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

namespace {

// Row texts and the progress bar change at most this often (plus whenever a
// part ends), however fast the blocks go.
constexpr uint32_t kReportIntervalMs = 40;
// The remaining-time estimate is renewed after this much copying time.
constexpr uint32_t kEstimateIntervalMs = 1000;
// In-kernel copies move this much per call between checks for pause and
// cancel.
constexpr size_t kFastCopyChunk = size_t{8} << 20;
// An empty read is retried after this nap instead of spinning.
constexpr auto kEmptyReadNap = std::chrono::milliseconds(10);

// Status and progress of a run, passed on when they change and not more
// often than kReportIntervalMs.
class Reporter {
  public:
    Reporter(Host& host, int64_t total) : host_(host), total_(total) {}

    void StartPart(int64_t row) {
        row_ = row;
        shownStatus_ = {};
        statusTick_ = 0;
        statusShown_ = false;
    }

    void Status(PartStatus status) {
        shownStatus_ = status;
        host_.RowStatus(row_, status);
    }
    void Status(PartState state, int64_t value = 0) { Status(PartStatus::Of(state, value)); }

    void PartPercent(int64_t written, int64_t size, uint32_t now) {
        if (size <= 0)
            return;
        const PartStatus text = PartStatus::Of(
            PartState::Percent, static_cast<int64_t>(static_cast<unsigned __int128>(written) * 100 /
                                                     static_cast<uint64_t>(size)));
        if (text == shownStatus_)
            return;
        if (statusShown_ && now - statusTick_ < kReportIntervalMs)
            return;
        statusShown_ = true;
        statusTick_ = now;
        Status(text);
    }

    void Progress(int64_t done, uint32_t now, bool force) {
        if (total_ <= 0)
            return;
        const int percent = static_cast<int>(std::clamp<int64_t>(
            static_cast<int64_t>(static_cast<__int128>(done) * 100 / total_), 0, 100));
        if (percent == progress_)
            return;
        if (!force && progressShown_ && now - progressTick_ < kReportIntervalMs)
            return;
        progressShown_ = true;
        progressTick_ = now;
        progress_ = percent;
        host_.Progress(percent);
    }

  private:
    Host& host_;
    int64_t total_;
    int64_t row_ = 0;
    PartStatus shownStatus_;
    uint32_t statusTick_ = 0;
    bool statusShown_ = false;
    int progress_ = 0;
    uint32_t progressTick_ = 0;
    bool progressShown_ = false;
};

// Writes one byte; false with errno when it did not go.
bool WriteByte(int fd, uint8_t byte) {
    errno = 0;
    return WriteFully(fd, &byte, 1) == 1;
}

}  // namespace

SplitOutcome SplitEngine::SplitParts(const SplitJob& job) {
    Host& host = host_;
    const std::string& source = job.sourcePath;

    if (!FileExists(source)) {
        host.SourceUnusable(msg::FileNotFound);
        host.ShowMessage(MessageWithPath(msg::NotFoundQuoted, source), DialogType::Error,
                         buttons::OK);
        return SplitOutcome::NotStarted;
    }
    FileHandle input = OpenForReading(source);
    if (!input.Valid()) {
        const int error = errno;
        host.SourceUnusable(msg::AccessDenied);
        host.ShowMessage(JoinedMessage(msg::CouldNotOpen, msg::ErrorCode, source, error),
                         DialogType::Error, buttons::OK);
        return SplitOutcome::NotStarted;
    }
    ::posix_fadvise(input.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // The header promises job.sourceSize bytes and the plan covers exactly that
    // many: a regular file that changed since would give a set that merges
    // "successfully" into the wrong file. (Pseudo files report 0 and are
    // judged by what their reads return.)
    struct stat openedStat;
    if (::fstat(input.Get(), &openedStat) == 0 && S_ISREG(openedStat.st_mode) &&
        openedStat.st_size != 0 && static_cast<int64_t>(openedStat.st_size) != job.sourceSize) {
        host.ShowMessage(OwnTextWithPath(own::SourceChangedSize, source), DialogType::Error,
                         buttons::OK);
        return SplitOutcome::Refused;
    }

    host.SecondsRemaining(0);
    host.RunStarted();

    const int64_t n = static_cast<int64_t>(job.sizes.size());
    const bool verify = job.verify;
    const int checkBytes = verify ? 1 : 0;
    // A bare pattern would otherwise land wherever the program was started.
    const std::string pattern = ResolveAgainst(job.pattern, source);

    // Refusals, before anything is written.
    auto refuse = [&](const std::string& text) {
        host.ShowMessage(text, DialogType::Error, buttons::OK);
        return SplitOutcome::Refused;
    };
    if (n > kMaxPartCount)
        return refuse(OwnText(own::TooManyParts));
    if (n > 0) {
        // The first part holds the header and, when verifying, its check byte.
        if (job.sizes[0] < kHeaderSizeV2) {
            return refuse(FormatText(MessageText(msg::FirstFileTooSmall), {}, {kHeaderSizeV2}));
        }
        if (job.sizes[0] < kHeaderSizeV2 + checkBytes) {
            return refuse(
                FormatText(MessageText(msg::FirstFileTooSmall), {}, {kHeaderSizeV2 + checkBytes}));
        }
    }
    if (std::any_of(job.sizes.begin(), job.sizes.end(), [](int64_t s) { return s <= 0; })) {
        return refuse(MessageText(msg::SizeNotPositive));
    }
    {
        int64_t planned = 0;
        bool overflow = false;
        for (int64_t size : job.sizes) overflow |= __builtin_add_overflow(planned, size, &planned);
        if (overflow || planned != job.sourceSize + kHeaderSizeV2 + n * checkBytes)
            return refuse(OwnText(own::PartsDoNotCover));
    }
    struct stat sourceStat;
    if (::fstat(input.Get(), &sourceStat) == 0) {
        const std::string path = PartThatIsFile(pattern, n, sourceStat.st_dev, sourceStat.st_ino);
        if (!path.empty())
            return refuse(OwnTextWithPath(own::PartIsSource, path));
    }

    Reporter report(host, job.total);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[blockSize_]);
    bool fastCopy = !verify;
    int64_t sourcePos = 0;
    int64_t bytesDone = 0;
    bool anyError = false;
    bool clockRunning = false;
    uint32_t clockStart = 0;

    for (int64_t i = 0; i < n; ++i) {
        const int64_t size = job.sizes[static_cast<size_t>(i)];
        const int64_t header = i == 0 ? kHeaderSizeV2 : 0;
        const int64_t dataLength = size - header - checkBytes;
        const bool selected =
            static_cast<size_t>(i) < job.selection.size() && job.selection[static_cast<size_t>(i)];
        if (!selected) {
            sourcePos += dataLength;
            continue;
        }
        report.StartPart(i);
        const std::string path = PartPath(pattern, i);

        if (!job.overwrite && FileExists(path)) {
            report.Status(PartState::AlreadyExists);
            bytesDone += size;
            report.Progress(bytesDone, host.TickCount(), true);
            sourcePos += dataLength;
            continue;
        }
        if (SeekFile64(input.Get(), 0, sourcePos) != sourcePos) {
            const int error = errno;
            host.ShowMessage(JoinedMessage(msg::SeekErrorMessage, msg::ErrorCode, "", error),
                             DialogType::Error, buttons::OK);
            return SplitOutcome::Stopped;
        }
        // A folder that cannot be made shows as the create error below.
        MakeFolders(FolderOf(path));
        // Without overwriting, a file that appeared since the check above is
        // still left alone.
        const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (job.overwrite ? O_TRUNC : O_EXCL);
        FileHandle part(::open(path.c_str(), flags, 0666));
        if (!part.Valid()) {
            int error = errno;
            struct stat existing;
            if (error == EEXIST && ::stat(path.c_str(), &existing) == 0 &&
                S_ISDIR(existing.st_mode)) {
                // A folder by the part's name is no part that exists.
                error = EISDIR;
            }
            if (!job.overwrite && error == EEXIST) {
                report.Status(PartState::AlreadyExists);
            } else {
                anyError = true;
                report.Status(PartState::CreateError, error);
            }
            bytesDone += size;
            report.Progress(bytesDone, host.TickCount(), true);
            sourcePos += dataLength;
            continue;
        }

        bool partFailed = false;
        auto writeFailed = [&](int error) {
            anyError = true;
            partFailed = true;
            report.Status(PartState::WriteError, error);
        };
        int64_t written = 0;
        if (i == 0) {
            errno = 0;
            const int headerBytes =
                WriteHeaderV2(part.Get(), static_cast<uint32_t>(n), job.sourceSize, verify);
            written += headerBytes;
            if (headerBytes < kHeaderSizeV2) {
                writeFailed(errno);
                part.Reset();
                bytesDone += size;
                report.Progress(bytesDone, host.TickCount(), true);
                sourcePos += dataLength;
                continue;
            }
        }

        // The copy loop: data blocks, then the check byte.
        uint8_t check = 0;
        int64_t dataLeft = dataLength;
        int64_t readPos = sourcePos;
        uint64_t windowMs = 0;
        uint64_t windowBytes = 0;
        uint64_t estimatedAtMs = 0;
        if (verify && dataLeft == 0) {
            // Nothing to read: the part is its check byte alone.
            if (WriteByte(part.Get(), check)) {
                written += 1;
            } else {
                writeFailed(errno);
            }
        }
        while (dataLeft > 0 && !partFailed) {
            const uint32_t t0 = host.TickCount();
            ssize_t got = 0;
            bool readError = false;
            int error = 0;
            bool copied = false;
            if (fastCopy) {
                const size_t want =
                    static_cast<size_t>(std::min<int64_t>(dataLeft, kFastCopyChunk));
                int64_t offset = readPos;
                errno = 0;
                ssize_t n = CopyFileRange(input.Get(), &offset, part.Get(), want);
                if (n > 0) {
                    got = n;
                    copied = true;
                } else {
                    // Not possible between these files, nothing to copy, or a
                    // failure on either side: plain reads and writes take
                    // over and tell which it was.
                    fastCopy = false;
                }
            }
            if (!copied) {
                const size_t want = static_cast<size_t>(
                    std::min<int64_t>(dataLeft, static_cast<int64_t>(blockSize_)));
                do {
                    errno = 0;
                    got = ::pread(input.Get(), buffer.get(), want, static_cast<off_t>(readPos));
                } while (got < 0 && errno == EINTR);
                if (got < 0) {
                    readError = true;
                    error = errno;
                }
            }
            if (readError) {
                host.ShowMessage(JoinedMessage(msg::ReadErrorMessage, msg::ErrorCode, "", error),
                                 DialogType::Error, buttons::OK);
                report.Status(PartState::Failed);
                return SplitOutcome::Stopped;
            }
            if (got > 0) {
                clockRunning = false;
                if (!copied) {
                    errno = 0;
                    const ssize_t put =
                        WriteFully(part.Get(), buffer.get(), static_cast<size_t>(got));
                    if (put > 0)
                        written += put;
                    if (put != got) {
                        writeFailed(errno);
                        break;
                    }
                    if (verify)
                        check = CheckByte(buffer.get(), static_cast<size_t>(got), check);
                } else {
                    written += got;
                }
                readPos += got;
                dataLeft -= got;
                if (verify && dataLeft == 0) {
                    if (!WriteByte(part.Get(), check)) {
                        writeFailed(errno);
                        break;
                    }
                    written += 1;
                }
            } else {
                const int emptyReadCode = errno;
                const uint32_t now = host.TickCount();
                if (!clockRunning) {
                    clockRunning = true;
                    clockStart = now;
                } else if (now - clockStart > kReadTimeoutMs) {
                    host.ShowMessage(
                        JoinedMessage(msg::ReadTimeoutMessage, msg::ErrorCode, "", emptyReadCode),
                        DialogType::Error, buttons::OK);
                    report.Status(PartState::Failed);
                    return SplitOutcome::Stopped;
                }
                std::this_thread::sleep_for(kEmptyReadNap);
            }

            const uint32_t t1 = host.TickCount();
            report.PartPercent(written, size, t1);
            report.Progress(bytesDone + written, t1, false);

            // Remaining time from this part's own pace; nothing to say until
            // it has read something.
            windowMs += t1 - t0;
            windowBytes += static_cast<uint64_t>(got);
            if (windowBytes > 0 && windowMs > kEstimateIntervalMs &&
                windowMs - estimatedAtMs >= kEstimateIntervalMs) {
                estimatedAtMs = windowMs;
                const double left = static_cast<double>(job.total - bytesDone - written);
                const double seconds = left / static_cast<double>(windowBytes) *
                                       static_cast<double>(windowMs) / 1000.0;
                host.SecondsRemaining(static_cast<uint32_t>(std::clamp(
                    seconds, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max()))));
            }

            host.WaitWhilePaused();
            if (host.CancelRequested()) {
                report.Status(PartState::Canceled);
                partFailed = true;
                break;
            }
        }

        bytesDone += size;
        if (part.Reset() != 0 && !partFailed)
            writeFailed(errno);
        if (!partFailed)
            report.Status(PartState::Done);
        report.Progress(bytesDone, host.TickCount(), true);
        if (host.CancelRequested())
            return SplitOutcome::Canceled;
        sourcePos += dataLength;
    }

    input.Reset();
    host.RunEnding();
    if (anyError) {
        host.ShowMessage(MessageText(msg::DoneWithErrors), DialogType::Warning, buttons::OK);
        return SplitOutcome::Errors;
    }
    host.ShowMessage(MessageText(msg::Success), DialogType::Information, buttons::OK);
    return SplitOutcome::Succeeded;
}

}  // namespace zendril

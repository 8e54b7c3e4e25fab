#include "core/engine/split_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/fs/name_limits.h"
#include "core/fs/same_file.h"
#include "core/integrity/hash_pipeline.h"
#include "core/integrity/sha256_list.h"
#include "core/plan/plan_actions.h"
#include "core/run/split_source.h"

namespace zendril {

namespace {

// Why the plan cannot be written, before anything is, or nothing.
std::optional<RunProblem> PlanRefusal(const SplitJob& job, int input, const std::string& pattern) {
    const int64_t n = static_cast<int64_t>(job.sizes.size());
    const int checkBytes = job.verify ? 1 : 0;
    if (n > kMaxPartCount)
        return Problem(ProblemKind::TooManyParts);
    // The first part holds the header and, when verifying, its check byte.
    if (n > 0 && job.sizes[0] < kHeaderSizeV2)
        return NumberProblem(ProblemKind::FirstPartTooSmall, kHeaderSizeV2);
    if (n > 0 && job.sizes[0] < kHeaderSizeV2 + checkBytes)
        return NumberProblem(ProblemKind::FirstPartTooSmall, kHeaderSizeV2 + checkBytes);
    if (std::any_of(job.sizes.begin(), job.sizes.end(), [](int64_t s) { return s <= 0; }))
        return Problem(ProblemKind::SizeNotPositive);
    int64_t planned = 0;
    bool overflow = false;
    for (int64_t size : job.sizes) overflow |= __builtin_add_overflow(planned, size, &planned);
    if (overflow || planned != job.sourceSize + kHeaderSizeV2 + n * checkBytes)
        return Problem(ProblemKind::PartsDoNotCover);
    struct stat source;
    if (::fstat(input, &source) == 0) {
        const std::string path = PartThatIsFile(pattern, n, source.st_dev, source.st_ino);
        if (!path.empty())
            return Problem(ProblemKind::PartIsSource, path);
    }
    // Names grow with the part number: when the last part's name fits, every
    // one does. Unselected parts count too, a set missing its last names
    // could never be merged.
    if (n > 0) {
        const std::string longest = PartPath(pattern, n - 1);
        if (!NameFits(longest))
            return Problem(ProblemKind::PartNameTooLong, longest);
    }
    return std::nullopt;
}

// Whether the job writes every part of its plan.
bool SelectsEveryPart(const SplitJob& job) {
    return job.selection.size() >= job.sizes.size() &&
           std::all_of(job.selection.begin(),
                       job.selection.begin() + static_cast<std::ptrdiff_t>(job.sizes.size()),
                       [](bool selected) { return selected; });
}

// Whether the whole file's list at wholePath is the one a split of the set
// of pattern wrote: the one line a split writes there, beside a parts' list
// that holds no whole file's line (a list of the older layout holds it, so a
// file beside it is the user's). A user's own list of that one file looks
// the same and is taken for the set's: a split then replaces it with the
// digest of the file it split, or removes it where its line can no longer
// hold for the parts.
bool WholeListIsTheSets(const std::string& wholePath, const std::string& pattern,
                        int64_t partCount) {
    if (LookAtWholeFileList(wholePath, WholeFileListName(pattern)) != WholeListState::OneLine)
        return false;
    const Sha256ListRead set = ReadSha256List(Sha256ListPath(pattern), ListLinesOfSet(partCount));
    return set.error == 0 && set.list.Find(WholeFileListName(pattern)) == nullptr;
}

// Why a run of every part with a list may not begin: a file in the way of
// the whole file's list, found before anything is written, as a part's
// would be. A list of that one file may be the set's; whether it is, or
// says what this run finds, is known at the end.
std::optional<RunProblem> WholeListRefusal(const SplitJob& job, int input,
                                           const std::string& pattern) {
    const std::string path = WholeFileListPath(pattern);
    struct stat source;
    struct stat there;
    if (::fstat(input, &source) == 0 && ::stat(path.c_str(), &there) == 0 &&
        source.st_dev == there.st_dev && source.st_ino == there.st_ino)
        return Problem(ProblemKind::PartIsSource, path);
    switch (LookAtWholeFileList(path, WholeFileListName(pattern))) {
        case WholeListState::Missing:
        case WholeListState::OneLine:
            return std::nullopt;
        case WholeListState::NotRegular:
            // Never written through, as a pipe or device by a part's name.
            return Problem(ProblemKind::Sha256ListNotRegular, path);
        case WholeListState::Other:
            break;
    }
    if (!job.overwrite)
        return Problem(ProblemKind::Sha256ListInTheWay, path);
    return std::nullopt;
}

// The status of a part whose name is taken by an existing entry: only a
// regular file of the part's size can be the part a run before wrote, and
// it is when its bytes are the part's (AlreadyExists here: the caller
// compares them).
PartStatus ExistingPartStatus(const struct stat& existing, int64_t size) {
    if (S_ISDIR(existing.st_mode))
        return PartStatus::Of(PartState::CreateError, EISDIR);
    if (!S_ISREG(existing.st_mode))
        return PartStatus::Of(PartState::NotRegular);
    return PartStatus::Of(static_cast<int64_t>(existing.st_size) == size ? PartState::AlreadyExists
                                                                         : PartState::WrongSize);
}

// Creates part i's file. Invalid, with the row's status in `status`, when it
// cannot be: a file of that name left alone, or the create error.
FileHandle CreatePart(const std::string& path, int64_t size, bool overwrite, PartStatus& status) {
    if (const FileStatus made = MakeFolders(FolderOf(path)); !made) {
        // The step that failed tells why, not the open that would follow.
        status = PartStatus::Of(PartState::CreateError, made.Error());
        return FileHandle();
    }
    // Without overwriting, a file that appeared since the caller looked is
    // still left alone. O_NONBLOCK: a pipe put in the part's place since
    // then must not hold the run. A symbolic link is followed only to a file
    // we replace, and only when it is ours or root's: another user's link in
    // a shared folder would lead the part into a file of that user's choosing.
    int flags =
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (overwrite ? O_TRUNC : O_EXCL);
    if (overwrite) {
        const LinkOwner link = SymbolicLinkOwner(path);
        if (link == LinkOwner::Foreign) {
            status = PartStatus::Of(PartState::ForeignLink);
            return FileHandle();
        }
        if (link == LinkOwner::NotALink)
            flags |= O_NOFOLLOW;
    }
    FileHandle part(::open(path.c_str(), flags, 0666));
    struct stat existing;
    if (part.Valid()) {
        if (::fstat(part.Get(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            status = PartStatus::Of(PartState::NotRegular);
            return FileHandle();
        }
        const int kept = ::fcntl(part.Get(), F_GETFL);
        if (kept >= 0)
            ::fcntl(part.Get(), F_SETFL, kept & ~O_NONBLOCK);
        return part;
    }
    const int error = errno;
    if (error == EEXIST && ::stat(path.c_str(), &existing) == 0) {
        status = ExistingPartStatus(existing, size);
    } else if (error == ENXIO || error == EISDIR) {
        status = ::stat(path.c_str(), &existing) == 0
                     ? ExistingPartStatus(existing, size)
                     : PartStatus::Of(PartState::CreateError, error);
    } else {
        status = PartStatus::Of(PartState::CreateError, error);
    }
    return part;
}

// One run of SplitParts, past its start checks.
class SplitRun {
  public:
    SplitRun(Host& host, const SplitJob& job, int input, int64_t openedSize, std::string pattern,
             size_t blockSize, RunErrors& errors)
        : host_(host),
          job_(job),
          input_(input),
          openedSize_(openedSize),
          pattern_(std::move(pattern)),
          clock_(host),
          copier_(clock_, blockSize, !job.verify),
          report_(host),
          errors_(errors) {
        if (job.sha256) {
            // The whole file's digest needs every data byte: only a run of
            // every part sees them all.
            wholeOpen_ = SelectsEveryPart(job);
            // Each digest on a thread of its own: the parts' and the whole
            // file's are hashed at the same time.
            hash_ = std::make_unique<HashPipeline>(blockSize, kHashBuffers, wholeOpen_ ? 2 : 1);
            copier_.SetHashPipeline(hash_.get());
            if (wholeOpen_)
                whole_ = hash_->Open(1);
        }
    }

    SplitOutcome Run();

    // Writes the SHA-256 list of the parts hashed, and the whole file's
    // list when every part was; the first problem when one could not be
    // written.
    std::optional<RunProblem> WriteList();

    // The source is no longer the size it had when it was opened. A file that
    // reported no size then (a pseudo file) is judged by its reads alone.
    bool SourceChanged() const;

    // Keep the rows of the parts written (Done) for Written().
    void RecordWritten() { recordWritten_ = true; }
    const std::vector<int64_t>& Written() const { return written_; }
    // The parts left as they were, as ranges: a rerun over a set of
    // millions of parts holds a few.
    const std::vector<PartRange>& AlreadyExisting() const { return alreadyExisting_; }
    // The lists WriteList wrote, with their sizes.
    const std::vector<SidecarFile>& ListsWritten() const { return listsWritten_; }

  private:
    enum class PartEnd { Next, Stopped, Canceled };

    PartEnd WritePart(int64_t i, int64_t sourcePos);
    // A file of part i's name and size is there and is left alone: it is
    // "Already Exists" only when it holds the bytes this run would write.
    PartEnd CompareLeftover(int64_t i, int64_t sourcePos, const std::string& path);
    // Reports a pass over part i's data (written or compared) and says
    // whether to go on; `changed` is set when the source was cut short.
    PartCopier::PassHook PassReporter(int64_t size, int header, bool& changed);
    // Every way out of a part that the run survives counts its size as done;
    // a cancel is looked at once a part has been copied or compared.
    PartEnd Next(int64_t size, std::optional<PartStatus> status, bool copied = false);
    // The part's copy ended in a way that ends the run: the problem is told,
    // then the row shows "Failed".
    PartEnd Stop(ProblemKind kind, int error);
    // Tells the host of a problem that ends the run.
    void Tell(const RunProblem& problem);
    // The source grew or shrank under the part: the row says so and the run
    // ends, since the parts can no longer hold the file.
    PartEnd StopForChangedSource();
    // Part i's copy is about to start: copy hashes it when a list is wanted.
    void StartHash(int64_t i, PartCopy& copy);
    // The part's digest counts when it ended Done or Already Exists.
    void EndHash(bool finished);
    void DropWhole();
    // Writes the whole file's list, or leaves it when it says the same.
    std::optional<RunProblem> WriteWholeList(const Sha256Digest& digest);
    void RecordList(const std::string& path);

    Host& host_;
    const SplitJob& job_;
    int input_;
    int64_t openedSize_;
    std::string pattern_;
    HostClock clock_;
    PartCopier copier_;
    RunReporter report_;
    RunErrors& errors_;
    int64_t bytesDone_ = 0;
    bool anyError_ = false;
    std::unique_ptr<HashPipeline> hash_;
    HashPipeline::Stream whole_ = 0;
    bool wholeOpen_ = false;
    std::optional<HashPipeline::Stream> partHash_;  // the part in hand's
    int64_t partHashIndex_ = -1;
    HashPipeline::Stream streams_[2] = {};
    std::vector<std::pair<int64_t, HashPipeline::Stream>> hashed_;  // closed, by part
    bool recordWritten_ = false;
    std::vector<int64_t> written_;
    int64_t row_ = 0;  // the part in hand
    std::vector<PartRange> alreadyExisting_;
    std::vector<SidecarFile> listsWritten_;
};

void SplitRun::StartHash(int64_t i, PartCopy& copy) {
    if (!hash_)
        return;
    const HashPipeline::Stream stream = hash_->Open(0);
    partHash_ = stream;
    partHashIndex_ = i;
    if (i == 0) {
        uint8_t header[kHeaderSizeV2];
        EncodeHeaderV2(header, static_cast<uint32_t>(job_.sizes.size()), job_.sourceSize,
                       job_.verify);
        hash_->Feed(stream, header, sizeof header);
    }
    streams_[0] = stream;
    streams_[1] = whole_;
    copy.hash = std::span<const HashPipeline::Stream>(streams_, wholeOpen_ ? 2 : 1);
    copy.partStream = stream;
}

void SplitRun::DropWhole() {
    if (wholeOpen_) {
        hash_->Abandon(whole_);
        wholeOpen_ = false;
    }
}

void SplitRun::EndHash(bool finished) {
    if (!partHash_)
        return;
    if (finished) {
        hash_->Close(*partHash_);
        hashed_.push_back({partHashIndex_, *partHash_});
    } else {
        hash_->Abandon(*partHash_);
        DropWhole();
    }
    partHash_.reset();
}

std::optional<RunProblem> SplitRun::WriteWholeList(const Sha256Digest& digest) {
    const std::string path = WholeFileListPath(pattern_);
    const std::string name = WholeFileListName(pattern_);
    Sha256Digest there{};
    ListReplace replace = ListReplace::Never;
    switch (LookAtWholeFileList(path, name, &there)) {
        case WholeListState::Missing:
            break;  // one that appears meanwhile is left alone
        case WholeListState::OneLine:
            if (there == digest)
                return std::nullopt;  // it says what this run found
            // Another digest: the set's list of an earlier split is brought
            // up to date; a user's of another file is left as it is.
            if (!job_.overwrite &&
                !WholeListIsTheSets(path, pattern_, static_cast<int64_t>(job_.sizes.size())))
                return Problem(ProblemKind::Sha256ListInTheWay, path);
            replace = ListReplace::Allowed;
            break;
        case WholeListState::Other:
            // Put there since the run began, unless overwriting.
            if (!job_.overwrite)
                return Problem(ProblemKind::Sha256ListInTheWay, path);
            replace = ListReplace::Allowed;
            break;
        case WholeListState::NotRegular:
            return Problem(ProblemKind::Sha256ListNotRegular, path);
    }
    if (const int error = WriteSha256List(path, {{name, digest, 0}}, replace))
        return Problem(ProblemKind::Sha256ListNotWritten, path, error);
    RecordList(path);
    return std::nullopt;
}

void SplitRun::RecordList(const std::string& path) {
    int64_t size = 0;
    if (KindOf(path, &size) == FileKind::Regular)
        listsWritten_.push_back({path, size});
}

std::optional<RunProblem> SplitRun::WriteList() {
    if (!hash_)
        return std::nullopt;
    const bool wholeDone = wholeOpen_ && hashed_.size() == job_.sizes.size();
    if (wholeOpen_ && !wholeDone)
        DropWhole();
    std::vector<Sha256Entry> fresh;
    fresh.reserve(hashed_.size());
    for (const auto& [i, stream] : hashed_)
        fresh.push_back({FileNameOf(PartPath(pattern_, i)), hash_->Result(stream), 0});
    const std::string wholeName = WholeFileListName(pattern_);
    const int64_t partCount = static_cast<int64_t>(job_.sizes.size());
    std::optional<RunProblem> problem;
    // A set whose first part has no name before its extension has no name
    // for the whole file either.
    const bool wholeNamed = ValidListName(wholeName);
    if (wholeDone) {
        hash_->Close(whole_);
        if (wholeNamed)
            problem = WriteWholeList(hash_->Result(whole_));
    }
    if (fresh.empty())
        return problem;
    const std::string path = Sha256ListPath(pattern_);
    // A list an earlier run of this set wrote keeps the lines of the parts
    // this run did not write.
    const Sha256ListRead old = ReadSha256List(path, ListLinesOfSet(partCount));
    const bool exists = old.error == 0;
    std::vector<Sha256Entry> entries =
        exists ? UpdatedSha256Entries(old.list.entries, fresh, wholeName) : std::move(fresh);
    if (wholeDone && wholeNamed && !problem) {
        // The whole file's line has its own list now: one of the older
        // layout's left here would be a second, perhaps older, word on it.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Sha256Entry& e) { return e.name == wholeName; }),
                      entries.end());
    } else if (exists && wholeNamed && old.list.Find(wholeName) == nullptr &&
               Sha256DigestsChanged(old.list.entries, fresh)) {
        // Where the parts' list would drop the whole file's line, the whole
        // file's own list cannot hold either; only the one a split wrote
        // goes, a user's file of that name stays.
        const std::string wholePath = WholeFileListPath(pattern_);
        if (WholeListIsTheSets(wholePath, pattern_, partCount) &&
            ::unlink(wholePath.c_str()) != 0 && errno != ENOENT && !problem)
            problem = Problem(ProblemKind::Sha256ListNotWritten, wholePath, errno);
    }
    OrderSha256Entries(entries, FileNameOf(PartPath(pattern_, 0)));
    const int error =
        WriteSha256List(path, entries, exists ? ListReplace::Allowed : ListReplace::Never);
    if (error != 0 && !problem)
        problem = Problem(ProblemKind::Sha256ListNotWritten, path, error);
    if (error == 0)
        RecordList(path);
    return problem;
}

void SplitRun::Tell(const RunProblem& problem) {
    errors_.Told(problem);
    host_.Tell(problem);
}

SplitRun::PartEnd SplitRun::Stop(ProblemKind kind, int error) {
    EndHash(false);
    Tell(ProblemWithCode(kind, error));
    report_.Status(PartState::Failed);
    return PartEnd::Stopped;
}

bool SplitRun::SourceChanged() const {
    struct stat now;
    return openedSize_ > 0 && ::fstat(input_, &now) == 0 &&
           static_cast<int64_t>(now.st_size) != openedSize_;
}

SplitRun::PartEnd SplitRun::StopForChangedSource() {
    EndHash(false);
    report_.Status(PartState::SourceChanged);
    Tell(Problem(ProblemKind::SourceChangedDuring, job_.sourcePath));
    return PartEnd::Stopped;
}

SplitRun::PartEnd SplitRun::Next(int64_t size, std::optional<PartStatus> status, bool copied) {
    EndHash(status && status->Finished());
    if (status) {
        anyError_ |= !status->Finished();
        report_.Status(*status);
        if (status->state == PartState::AlreadyExists) {
            if (!alreadyExisting_.empty() && alreadyExisting_.back().last + 1 == row_)
                alreadyExisting_.back().last = row_;
            else
                alreadyExisting_.push_back({row_, row_});
        }
    }
    bytesDone_ += size;
    report_.ProgressNow(PercentOf(bytesDone_, job_.total));
    return copied && host_.CancelRequested() ? PartEnd::Canceled : PartEnd::Next;
}

PartCopier::PassHook SplitRun::PassReporter(int64_t size, int header, bool& changed) {
    return [this, size, header, &changed](const CopyPass& pass) {
        // An empty read of a regular file before the planned end: it was
        // cut short, or swapped for one of another size.
        if (pass.emptyRead && SourceChanged()) {
            changed = true;
            return false;
        }
        const int64_t done = header + pass.done;
        report_.PartPercent(done, size, pass.endMs);
        report_.Progress(PercentOf(bytesDone_ + done, job_.total), pass.endMs);
        report_.Pace(static_cast<uint64_t>(pass.moved), pass.endMs - pass.startMs,
                     job_.total - bytesDone_ - done);
        return report_.GoOn();
    };
}

SplitRun::PartEnd SplitRun::CompareLeftover(int64_t i, int64_t sourcePos, const std::string& path) {
    const int64_t size = job_.sizes[static_cast<size_t>(i)];
    const int header = i == 0 ? kHeaderSizeV2 : 0;
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> opened = OpenRegularForReading(path, &kind);
    struct stat now;
    int error = opened.Error();
    if (opened && ::fstat(opened->Get(), &now) != 0)
        error = CapturedErrno();
    if (error != 0) {
        // Swapped for something else since it was looked at.
        if (kind == FileKind::Other)
            return Next(size, PartStatus::Of(PartState::NotRegular));
        return Next(size, PartStatus::Of(PartState::OpenError, error));
    }
    FileHandle leftover = std::move(*opened);
    if (static_cast<int64_t>(now.st_size) != size)
        return Next(size, PartStatus::Of(PartState::WrongSize));
    if (i == 0) {
        uint8_t expected[kHeaderSizeV2];
        EncodeHeaderV2(expected, static_cast<uint32_t>(job_.sizes.size()), job_.sourceSize,
                       job_.verify);
        uint8_t found[kHeaderSizeV2];
        const FileResult<size_t> got = ReadFully(leftover.Get(), found, sizeof found);
        if (!got)
            return Next(size, PartStatus::Of(PartState::ReadError, got.Error()));
        if (*got != kHeaderSizeV2 || std::memcmp(found, expected, sizeof found) != 0)
            return Next(size, PartStatus::Of(PartState::OtherContent));
    }
    PartCopy copy{.in = input_,
                  .inPos = sourcePos,
                  .length = size - header - (job_.verify ? 1 : 0),
                  .out = leftover.Get(),
                  .outPos = header,
                  .check = job_.verify ? CheckByteMode::Append : CheckByteMode::None,
                  .compare = true};
    StartHash(i, copy);
    bool changed = false;
    const CopyResult result = copier_.Copy(copy, PassReporter(size, header, changed));
    if (changed || (result.end == CopyEnd::Complete && SourceChanged()))
        return StopForChangedSource();
    std::optional<PartStatus> status;  // none after a cancel: "Canceled" is shown
    switch (result.end) {
        case CopyEnd::Complete:
            status = PartStatus::Of(PartState::AlreadyExists);
            break;
        case CopyEnd::Stopped:
            break;
        case CopyEnd::ReadError:
        case CopyEnd::CheckReadError:
            return Stop(ProblemKind::ReadError, result.error);
        case CopyEnd::TimedOut:
            return Stop(ProblemKind::ReadTimeout, result.error);
        case CopyEnd::Differs:
            status = PartStatus::Of(PartState::OtherContent);
            break;
        case CopyEnd::CompareReadError:
        case CopyEnd::WriteError:
            status = PartStatus::Of(PartState::ReadError, result.error);
            break;
    }
    return Next(size, status, true);
}

SplitRun::PartEnd SplitRun::WritePart(int64_t i, int64_t sourcePos) {
    const int64_t size = job_.sizes[static_cast<size_t>(i)];
    const int header = i == 0 ? kHeaderSizeV2 : 0;
    const int checkBytes = job_.verify ? 1 : 0;
    report_.StartPart(i);
    row_ = i;
    const std::string path = PartPath(pattern_, i);
    // What a name taken by another entry means: left alone, and compared
    // when it may be this part.
    auto leftover = [&](const PartStatus& status) {
        return status.state == PartState::AlreadyExists ? CompareLeftover(i, sourcePos, path)
                                                        : Next(size, status);
    };
    // A file by the part's name stays as it is unless overwriting replaces
    // it; a pipe or device is never a part, and is not even opened.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode) &&
        (!job_.overwrite || !S_ISREG(existing.st_mode))) {
        return leftover(ExistingPartStatus(existing, size));
    }
    if (const FileResult<int64_t> seek = SeekFile64(input_, 0, sourcePos); !(seek == sourcePos)) {
        const int error = seek.Error();
        Tell(ProblemWithCode(ProblemKind::SeekError, error));
        return PartEnd::Stopped;
    }
    PartStatus refused;
    FileHandle part = CreatePart(path, size, job_.overwrite, refused);
    if (!part.Valid())
        return leftover(refused);
    if (i == 0) {
        // A header the file took only in part without an error is code 0.
        const FileResult<int> written = WriteHeaderV2(
            part.Get(), static_cast<uint32_t>(job_.sizes.size()), job_.sourceSize, job_.verify);
        if (!(written == kHeaderSizeV2))
            return Next(size, PartStatus::Of(PartState::WriteError, written.Error()));
    }

    PartCopy copy{.in = input_,
                  .inPos = sourcePos,
                  .length = size - header - checkBytes,
                  .out = part.Get(),
                  .outPos = header,
                  .check = job_.verify ? CheckByteMode::Append : CheckByteMode::None};
    StartHash(i, copy);
    bool changed = false;
    const CopyResult result = copier_.Copy(copy, PassReporter(size, header, changed));
    if (changed || (result.end == CopyEnd::Complete && SourceChanged()))
        return StopForChangedSource();
    std::optional<PartStatus> status = PartStatus::Of(PartState::Done);
    switch (result.end) {
        case CopyEnd::Complete:
            break;
        case CopyEnd::Stopped:
            status.reset();  // "Canceled" is shown
            break;
        case CopyEnd::ReadError:
        case CopyEnd::CheckReadError:
            return Stop(ProblemKind::ReadError, result.error);
        case CopyEnd::TimedOut:
            return Stop(ProblemKind::ReadTimeout, result.error);
        case CopyEnd::WriteError:
        case CopyEnd::Differs:
        case CopyEnd::CompareReadError:
            status = PartStatus::Of(PartState::WriteError, result.error);
            break;
    }
    // Some file systems report a failed write only when the file is closed.
    const FileStatus closed = part.Close();
    if (!closed && status && status->state == PartState::Done)
        status = PartStatus::Of(PartState::WriteError, closed.Error());
    if (recordWritten_ && status && status->state == PartState::Done)
        written_.push_back(i);
    return Next(size, status, true);
}

SplitOutcome SplitRun::Run() {
    const int checkBytes = job_.verify ? 1 : 0;
    int64_t sourcePos = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(job_.sizes.size()); ++i) {
        const size_t at = static_cast<size_t>(i);
        if (at < job_.selection.size() && job_.selection[at]) {
            const size_t hashedBefore = hashed_.size();
            const PartEnd end = WritePart(i, sourcePos);
            // A part left out of the digests leaves the whole file's
            // incomplete.
            if (hashed_.size() == hashedBefore)
                DropWhole();
            switch (end) {
                case PartEnd::Next:
                    break;
                case PartEnd::Stopped:
                    return SplitOutcome::Stopped;
                case PartEnd::Canceled:
                    return SplitOutcome::Canceled;
            }
        }
        // Every part starts at its own place in the source, whatever became
        // of the ones before.
        sourcePos += job_.sizes[at] - (i == 0 ? kHeaderSizeV2 : 0) - checkBytes;
    }
    return anyError_ ? SplitOutcome::Errors : SplitOutcome::Succeeded;
}

bool EveryPartSelected(const SplitJob& job) {
    return std::all_of(job.selection.begin(), job.selection.end(), [](bool s) { return s; });
}

// Why the recovery files asked for cannot be written for the plan's parts:
// the part sizes are known before the first byte, and so is whether the
// format can hold that much recovery data for them.
std::optional<RunProblem> RecoveryRefusal(const SplitJob& job) {
    if (!job.recovery || !EveryPartSelected(job))
        return std::nullopt;
    std::vector<uint64_t> lengths(job.sizes.begin(), job.sizes.end());
    if (par2::PlanRecovery(lengths, *job.recovery).possible)
        return std::nullopt;
    return Problem(ProblemKind::RecoveryTooLarge);
}

}  // namespace

std::optional<RunProblem> ClearOldRecovery(const std::vector<std::string>& files, bool overwrite,
                                           std::vector<std::string>& removed) {
    if (files.empty())
        return std::nullopt;
    if (!overwrite)
        return Problem(ProblemKind::RecoveryFilesInTheWay, QuotedPaths(files));
    // Those removed before one that could not be are named all the same.
    if (const std::optional<RecoveryRemovalFailure> failed = RemoveRecoveryFiles(files, removed))
        return Problem(ProblemKind::RecoveryFileNotRemoved, failed->path, failed->error);
    return std::nullopt;
}

RecoveryReport SplitEngine::WriteRecovery(const SplitJob& job, const std::string& pattern) {
    // Recovery data made over some parts only would protect a set that is
    // not on disk.
    if (!EveryPartSelected(job))
        return {};
    std::vector<std::string> parts;
    parts.reserve(job.sizes.size());
    for (size_t row = 0; row < job.sizes.size(); ++row)
        parts.push_back(PartPath(pattern, static_cast<int64_t>(row)));
    // Every row says "Done" by now; the window says what the bar shows.
    host_.PhaseStarted(RunPhase::WritingRecovery, {});
    // A split told to write over the set's files writes over its recovery
    // files too: the old ones describe the parts it replaced.
    return WriteRecoveryFiles(host_, parts, RecoveryPlaceOf(pattern), *job.recovery, job.overwrite);
}

SplitReport SplitEngine::SplitParts(const SplitJob& job) {
    const std::string& source = job.sourcePath;
    SplitReport report;
    auto refuse = [&](SplitOutcome outcome, const RunProblem& problem) {
        report.outcome = outcome;
        report.errors.EndsWith(problem);
        return report;
    };
    // A pipe or device is never opened: the open itself could wait for a
    // writer, and its reads would not be the size the plan was made for.
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> openedSource = OpenRegularForReading(source, &kind);
    if (!openedSource) {
        const int error = openedSource.Error();
        return refuse(SplitOutcome::NotStarted, SourceProblem(source, kind, error));
    }
    FileHandle input = std::move(*openedSource);
    // The header promises job.sourceSize bytes and the plan covers exactly that
    // many: a regular file that changed since would give a set that merges
    // "successfully" into the wrong file. (Pseudo files report 0 and are
    // judged by what their reads return.)
    struct stat opened;
    int64_t openedSize = 0;
    if (::fstat(input.Get(), &opened) == 0)
        openedSize = static_cast<int64_t>(opened.st_size);
    if (openedSize == 0 && job.sourceSize == 0)
        return refuse(SplitOutcome::NotStarted, Problem(ProblemKind::SourceEmpty, source));
    if (openedSize != 0 && openedSize != job.sourceSize)
        return refuse(SplitOutcome::Refused, Problem(ProblemKind::SourceChangedSize, source));

    host_.SecondsRemaining(0);
    host_.RunStarted();
    // A bare pattern would otherwise land wherever the program was started.
    std::string pattern = ResolveAgainst(job.pattern, source);
    if (std::optional<RunProblem> refusal = PlanRefusal(job, input.Get(), pattern))
        return refuse(SplitOutcome::Refused, *refusal);
    if (std::optional<RunProblem> refusal = RecoveryRefusal(job))
        return refuse(SplitOutcome::Refused, *refusal);

    // The whole file's list takes its name like a part: what is in its way
    // is found before anything is written.
    if (job.sha256 && SelectsEveryPart(job) && ValidListName(WholeFileListName(pattern))) {
        if (std::optional<RunProblem> refusal = WholeListRefusal(job, input.Get(), pattern))
            return refuse(SplitOutcome::Refused, *refusal);
    }

    // Recovery files of the set's name already there are settled before
    // the first part is written. Those that describe exactly the parts of
    // this plan stay (a part lost and written anew from the source is the
    // part they describe) and the parts written are checked against them
    // afterwards; any others would make a repair put their data back into
    // the new parts.
    const std::vector<std::string> old = RecoveryFilesOf(RecoveryPlaceOf(pattern));
    std::optional<par2::RecoverySet> kept;
    if (!old.empty() && !job.recovery)
        kept = RecoverySetOfParts(old, pattern, job.sizes);
    if (!kept) {
        if (std::optional<RunProblem> refusal =
                ClearOldRecovery(old, job.overwrite, report.recoveryRemoved))
            return refuse(SplitOutcome::Refused, *refusal);
    }

    report.pattern = pattern;
    SplitRun run(host_, job, input.Get(), openedSize, pattern, blockSize_, report.errors);
    if (kept)
        run.RecordWritten();
    report.outcome = run.Run();
    report.alreadyExisting = run.AlreadyExisting();
    if (report.outcome != SplitOutcome::Succeeded && report.outcome != SplitOutcome::Errors)
        return report;
    // The parts not written this run (left alone or not selected) were not
    // looked at while copying: the file must still be the one planned.
    const bool changed = run.SourceChanged();
    input.Reset();
    std::optional<RunProblem> stale;
    if (!changed && kept && !run.Written().empty()) {
        const PartsAgainstRecovery compared =
            CompareWithRecovery(host_, pattern, *kept, run.Written());
        if (compared.canceled) {
            stale = Problem(ProblemKind::RecoveryCheckCanceled, QuotedPaths(old));
        } else if (!compared.differing.empty()) {
            // A split allowed to write over the set's files takes away the
            // ones that turned out to describe other data; without that
            // leave it is an error, and they stay.
            stale = ClearOldRecovery(old, job.overwrite, report.recoveryRemoved);
            if (stale && stale->kind == ProblemKind::RecoveryFilesInTheWay)
                stale = Problem(ProblemKind::RecoveryDescribesOther, QuotedPaths(old));
        }
    }
    if (!changed && report.outcome == SplitOutcome::Succeeded && job.recovery)
        report.recovery = WriteRecovery(job, pattern);
    host_.RunEnding();
    if (changed)
        return refuse(SplitOutcome::Errors, Problem(ProblemKind::SourceChangedDuring, source));
    std::optional<RunProblem> listProblem = run.WriteList();
    report.listsWritten = run.ListsWritten();
    if (stale) {
        // Both are said; the recovery files' is the one to act on.
        if (listProblem) {
            report.errors.Told(*listProblem);
            host_.Tell(*listProblem);
        }
        return refuse(stale->kind == ProblemKind::RecoveryCheckCanceled ? SplitOutcome::Canceled
                                                                        : SplitOutcome::Errors,
                      *stale);
    }
    if (listProblem)
        return refuse(SplitOutcome::Errors, *listProblem);
    return report;
}

FileHandle CreateSplitPart(const std::string& path, bool overwrite, PartStatus& status) {
    return CreatePart(path, 0, overwrite, status);
}

}  // namespace zendril

#include "core/engine/merge_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <span>

#include "core/engine/run_reporter.h"
#include "core/format/header.h"
#include "core/format/part_name.h"
#include "core/format/part_set.h"
#include "core/format/present_parts.h"
#include "core/fs/file.h"
#include "core/fs/replacement.h"
#include "core/fs/same_file.h"
#include "core/integrity/hash_pipeline.h"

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

// Reads one byte; like ReadFully, 0 bytes at the end of the file.
FileResult<size_t> ReadByte(int fd, uint8_t& byte) {
    return ReadFully(fd, &byte, 1);
}

// The first count bytes of fd, leaving its position as it is.
bool ReadHeaderBytes(int fd, uint8_t* bytes, size_t count) {
    return ReadFullyAt(fd, bytes, count, 0) == count;
}

// The size of the first part below which it cannot hold its header (and,
// for version 2, the verify flag).
int64_t HeaderEnd(const MergeJob& job) {
    return job.version == 1 ? kHeaderSizeV1 : kHeaderSizeV2;
}

// The file the merge takes for part i before it asks anyone: the part at its
// place, else the one of that name in the alternative folder.
std::string PartBeforeAsking(const MergeJob& job, int64_t i) {
    const std::string name = PartPathAsNamed(job.pattern, i);
    std::string here = PartOnDisk(name);
    if (job.alternativeFolder.empty() || FileExists(here))
        return here;
    return PartOnDisk(job.alternativeFolder + FileNameOf(name));
}

// The file behind one part name.
struct PartFile {
    FileId id;
    int64_t row = 0;
};

bool ByFile(const PartFile& a, const PartFile& b) {
    if (a.id.dev != b.id.dev)
        return a.id.dev < b.id.dev;
    if (a.id.ino != b.id.ino)
        return a.id.ino < b.id.ino;
    return a.row < b.row;
}

// The files of the parts present before the merge asks for any, sorted by
// file. Only the rows whose names are in the first part's folder are looked
// at when the folder can be read, so a header announcing millions of absent
// parts costs one reading of the folder.
std::vector<PartFile> PresentPartFiles(const MergeJob& job) {
    std::vector<PartFile> files;
    auto look = [&](int64_t row) {
        struct stat st;
        if (::stat(PartBeforeAsking(job, row).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            files.push_back({{st.st_dev, st.st_ino, true}, row});
    };
    std::optional<std::vector<int64_t>> present;
    if (job.alternativeFolder.empty())
        present = RowsInFolder(PartPathAsNamed(job.pattern, 0), job.partCount);
    if (present) {
        for (int64_t row : *present) look(row);
    } else {
        for (int64_t row = 0; row < job.partCount; ++row) look(row);
    }
    std::sort(files.begin(), files.end(), ByFile);
    return files;
}

// A row other than row whose part is the file id, or -1.
int64_t OtherRowOfFile(const std::vector<PartFile>& files, FileId id, int64_t row) {
    if (!id.valid)
        return -1;
    auto it = std::lower_bound(files.begin(), files.end(), PartFile{id, INT64_MIN}, ByFile);
    for (; it != files.end() && it->id == id; ++it) {
        if (it->row != row)
            return it->row;
    }
    return -1;
}

RunProblem SamePart(const std::string& a, const std::string& b) {
    RunProblem problem = Problem(ProblemKind::SamePartFile, b);
    problem.otherPath = a;
    return problem;
}

// a + b, held at the largest value instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

// What lies beside a set as a repair would find it: every file whose name
// starts with the set's name (its parts in any letter case, its recovery
// files, its list), with what tells a file put back or brought from a copy
// from the one seen before: identity, size and last change (which no copy
// can set back). Empty when the folder cannot be read.
struct BesideSet {
    struct Entry {
        std::string name;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t changedSec = 0;
        int64_t changedNsec = 0;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    bool operator==(const BesideSet&) const = default;
};

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

BesideSet LookBesideSet(const RecoveryPlace& place) {
    BesideSet look;
    DIR* dir = ::opendir(place.folder.c_str());
    if (dir == nullptr)
        return look;
    const std::string base = Lowered(place.baseName);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < base.size() || Lowered(name.substr(0, base.size())) != base)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
        look.entries.push_back({name, st.st_dev, st.st_ino, st.st_size,
                                static_cast<int64_t>(st.st_ctim.tv_sec),
                                static_cast<int64_t>(st.st_ctim.tv_nsec)});
    }
    ::closedir(dir);
    std::sort(look.entries.begin(), look.entries.end(),
              [](const BesideSet::Entry& a, const BesideSet::Entry& b) { return a.name < b.name; });
    return look;
}

// A merge's repair of its set from the recovery files beside it: tried
// before the merge starts, and again when a part turns out missing or
// damaged on the way and what lies beside the set has changed since the
// last try (a part put back or recovery files brought while the merge
// waited for a part), so that a Resume uses whatever is there by then. An
// unchanged set is not read again, and the folder is looked at again only
// for a missing part (the user is asked for it next) or after the merge
// waited for the user: a set of many damaged parts costs one look.
class MergeRepair {
  public:
    // A merge that only reads (enabled false) never repairs: it writes nothing.
    MergeRepair(Host& host, const std::string& pattern, bool enabled)
        : host_(host), pattern_(pattern), place_(RecoveryPlaceOf(pattern)), enabled_(enabled) {}

    // Rebuilds the set's lost and damaged parts when recovery files are
    // there and the set was not tried as it lies now; true when parts were
    // rebuilt. partMissing: a part is not there at all.
    bool Try(bool partMissing) {
        if (!enabled_ || (tried_ && !partMissing && !lookDue_))
            return false;
        lookDue_ = false;
        BesideSet now = LookBesideSet(place_);
        if (tried_ && now == seen_)
            return false;
        tried_ = true;
        seen_ = std::move(now);
        if (!HasRecoveryFiles(pattern_))
            return false;
        result_ = RepairSetParts(pattern_, &host_);
        attempted_ = true;
        // What the repair wrote itself is no reason to try again.
        seen_ = LookBesideSet(place_);
        for (int64_t row : result_.rows) {
            const auto at = std::lower_bound(rows_.begin(), rows_.end(), row);
            if (at == rows_.end() || *at != row)
                rows_.insert(at, row);
        }
        if (result_.use == RecoveryUse::Chosen)
            evidence_ = result_.report;
        return !result_.rows.empty();
    }
    // The merge waited for the user (a pause, the missing-part question):
    // whatever was brought meanwhile is looked for at the next try.
    void WaitedForUser() { lookDue_ = true; }
    // Whether a repair was run (recovery files were there at a try).
    bool Attempted() const { return attempted_; }
    // Rebuilt by any try.
    bool Repaired(int64_t row) const { return std::binary_search(rows_.begin(), rows_.end(), row); }
    const std::vector<int64_t>& RepairedRows() const { return rows_; }
    // The last repair's.
    const SetRepair& Result() const { return result_; }

    // What a check that writes nothing found, for a merge that only reads.
    void Checked(const std::optional<par2::SetReport>& report) { evidence_ = report; }
    // Whether the recovery data last read find the part of row as it was
    // split (intact, or rebuilt by them); nothing when no recovery set
    // describes it.
    std::optional<bool> RecoveryAgrees(int64_t row) const {
        if (!evidence_)
            return std::nullopt;
        for (const par2::FileReport& file : evidence_->files) {
            if (RowOfPartName(place_, file.name) == row)
                return file.state == par2::FileState::Intact ||
                       file.state == par2::FileState::Repaired;
        }
        return std::nullopt;
    }

  private:
    Host& host_;
    std::string pattern_;
    RecoveryPlace place_;
    bool enabled_;
    bool tried_ = false;
    bool lookDue_ = false;
    bool attempted_ = false;
    BesideSet seen_;
    SetRepair result_;
    std::vector<int64_t> rows_;
    std::optional<par2::SetReport> evidence_;
};

// What the lists beside the set give a merge to check.
struct ListEvidence {
    const Sha256List* parts = nullptr;  // the parts' list, if any
    // The whole file's line, from its own list when that has one; and a line
    // of the parts' list that says otherwise, which the file cannot match too.
    const Sha256Entry* whole = nullptr;
    const Sha256Entry* otherWhole = nullptr;
};

// One merge, past its start (destination created or not needed).
class MergeRun {
  public:
    MergeRun(Host& host, const MergeEvents& events, const MergeJob& job,
             const std::vector<PartFile>& partFiles, int out, FileId outId, FileId replacedId,
             size_t blockSize, bool fastCopy, RunErrors& errors, const ListEvidence& lists,
             MergeRepair& repair)
        : repair_(repair),
          host_(host),
          events_(events),
          job_(job),
          partFiles_(partFiles),
          out_(out),
          outId_(outId),
          replacedId_(replacedId),
          clock_(host),
          copier_(clock_, blockSize, fastCopy),
          report_(host),
          alternativeFolder_(job.alternativeFolder),
          errors_(errors),
          list_(lists.parts),
          otherWhole_(lists.otherWhole) {
        if (list_ != nullptr || lists.whole != nullptr) {
            wholeEntry_ = lists.whole;
            // Each digest on a thread of its own: the parts' and the whole
            // file's are hashed at the same time.
            hash_ = std::make_unique<HashPipeline>(blockSize, kHashBuffers,
                                                   wholeEntry_ != nullptr ? 2 : 1);
            copier_.SetHashPipeline(hash_.get());
            if (wholeEntry_ != nullptr)
                whole_ = hash_->Open(1);
        }
    }

    // After a complete run: what the list says of the rebuilt file.
    Sha256Check CheckWholeFile();

    // Every part in order: Succeeded once all were merged (the caller judges
    // the result), else Canceled or Failed.
    MergeOutcome Run();

    int64_t Done() const { return done_; }
    // Data bytes of the parts merged (without header and check bytes).
    int64_t DataBytes() const { return outPos_; }
    int VerifyBytes() const { return verifyBytes_; }
    bool FileCorrupted() const { return fileCorrupted_; }
    // The parts' sizes added up beyond any file size: no header matches them.
    bool SizesOverflowed() const { return sizesOverflowed_; }
    // Parts whose digest is not their list line's though their check byte
    // fits and the recovery data, where they describe them, agree: the
    // list's line is what disagrees (sorted). Whether the recovery data
    // vouched for every one of them.
    const std::vector<int64_t>& ListDisagrees() const { return listDisagrees_; }
    bool ListDisagreesVouched() const { return listDisagreesVouched_; }

  private:
    enum class PartEnd { Complete, Retry, Canceled, Failed };

    PartEnd MergePart(int64_t i);
    // The file to use for part i, or nothing when it is missing and the user
    // declined to pick one.
    std::optional<std::string> FindPart(int64_t i);
    // A failure before the part's data: the row's status and the problem
    // told, then the merge pauses itself; Resume retries the part from its
    // name.
    PartEnd Pause(PartStatus status, const RunProblem& problem);
    void Tell(const RunProblem& problem);
    PartEnd CopyPart(int in, int64_t size, int64_t pos);
    // Whether the part's own digest is its line's in the list.
    bool PartDigestMatches(HashPipeline::Stream stream, const Sha256Entry& entry);
    // Puts the destination back to outPos, to merge a part again.
    bool Rewind(int64_t outPos);
    // The part's check byte or size is wrong.
    void MarkCorrupted();
    // A part whose check byte fits but whose digest is not its list line's:
    // whether the other evidence lets the line be the one that is wrong.
    bool ListLineAloneDisagrees(int64_t i);
    bool AfterPass(const CopyPass& pass, int64_t pos, int64_t size);
    // A read failed with an error: the row shows it, then the read-error dialog.
    PartEnd ReadFailed(PartState state, int error);
    // The name of another row whose part is the file id (opened for row),
    // or "".
    std::string OtherPartOfFile(FileId id, int64_t row) const;
    // A read or write that a stop request interrupted: the run was canceled.
    bool Interrupted(int error) { return error == EINTR && host_.CancelRequested(); }

    MergeRepair& repair_;
    Host& host_;
    const MergeEvents& events_;
    const MergeJob& job_;
    const std::vector<PartFile>& partFiles_;  // present at the start, sorted by file
    // Parts taken from elsewhere (picked by the user) and their files.
    std::vector<std::pair<PartFile, std::string>> pickedFiles_;
    int out_;
    FileId outId_;
    FileId replacedId_;  // the file a sound merge replaces, if any
    HostClock clock_;
    PartCopier copier_;
    RunReporter report_;
    std::string alternativeFolder_;
    RunErrors& errors_;
    int64_t done_ = 0;    // on-disk sizes of the parts merged
    int64_t outPos_ = 0;  // bytes written to the destination
    int verifyBytes_ = 0;
    bool fileCorrupted_ = false;
    bool partError_ = false;
    bool corruptionUnshown_ = false;  // Corrupted, not on the row yet
    bool sizesOverflowed_ = false;
    std::vector<int64_t> listDisagrees_;
    bool listDisagreesVouched_ = true;
    // The list beside the first part, and the digests made while reading.
    const Sha256List* list_;
    std::unique_ptr<HashPipeline> hash_;
    const Sha256Entry* wholeEntry_ = nullptr;
    const Sha256Entry* otherWhole_;
    HashPipeline::Stream whole_ = 0;
    bool partChecked_ = false;
    HashPipeline::Stream streams_[2] = {};
    std::span<const HashPipeline::Stream> hashing_;
    int64_t partStream_ = -1;
};

Sha256Check MergeRun::CheckWholeFile() {
    if (!hash_)
        return Sha256Check::NoList;
    if (wholeEntry_ == nullptr)
        return partChecked_ ? Sha256Check::PartsOnly : Sha256Check::NoList;
    hash_->Close(whole_);
    const Sha256Digest digest = hash_->Result(whole_);
    const bool matches =
        digest == wholeEntry_->digest && (otherWhole_ == nullptr || digest == otherWhole_->digest);
    return matches ? Sha256Check::Verified : Sha256Check::Differs;
}

bool MergeRun::PartDigestMatches(HashPipeline::Stream stream, const Sha256Entry& entry) {
    hash_->Close(stream);
    partChecked_ = true;
    return hash_->Result(stream) == entry.digest;
}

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
        report_.ProgressNow(job_.totalSize <= 0 ? PercentOf(i, job_.partCount)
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
    // The recovery files rebuild it in its own folder before the user is
    // asked for it.
    if (repair_.Try(true)) {
        if (std::string here = PartOnDisk(expected); FileExists(here))
            return here;
    }
    std::optional<std::string> picked =
        host_.AskForMissingPart(expected, MissingPartFilter(expected));
    repair_.WaitedForUser();
    if (picked) {
        alternativeFolder_ = FolderOf(*picked);
        host_.AlternativeFolderChosen(alternativeFolder_);
    }
    return picked;
}

void MergeRun::Tell(const RunProblem& problem) {
    errors_.Told(problem);
    host_.Tell(problem);
}

MergeRun::PartEnd MergeRun::Pause(PartStatus status, const RunProblem& problem) {
    report_.Status(status);
    Tell(problem);
    host_.EnterPause();
    repair_.WaitedForUser();
    return PartEnd::Retry;
}

MergeRun::PartEnd MergeRun::MergePart(int64_t i) {
    partError_ = false;
    corruptionUnshown_ = false;
    const std::optional<std::string> found = FindPart(i);
    if (!found) {
        return Pause(PartStatus::Of(PartState::NotFound),
                     Problem(ProblemKind::PartNotFound, PartPathAsNamed(job_.pattern, i)));
    }
    const std::string& name = *found;
    if (events_.partOpened)
        events_.partOpened(i, name);
    // A pipe, socket or device is never opened: reading one could wait for
    // ever, and it is no part a split wrote.
    FileKind kind = FileKind::Missing;
    FileResult<FileHandle> opened = OpenRegularForReading(name, &kind);
    if (kind == FileKind::Other) {
        return Pause(PartStatus::Of(PartState::NotRegular),
                     Problem(ProblemKind::PartNotRegular, name));
    }
    if (kind == FileKind::Folder) {
        // A folder opens without waiting; reading it fails, and that is
        // reported as the read error it is.
        opened = OpenForReading(name);
    }
    int code = opened.Error();
    FileHandle in = opened ? std::move(*opened) : FileHandle();
    if (in.Valid()) {
        const FileId id = IdOfFd(in.Get());
        if (job_.writeDestination && (id == outId_ || id == replacedId_)) {
            // The file picked for this part is the one being written or the
            // one the merge replaces.
            in.Reset();
            code = EBUSY;
        } else if (const std::string other = OtherPartOfFile(id, i); !other.empty()) {
            // One file under two part names would be merged twice.
            in.Reset();
            return Pause(PartStatus::Of(PartState::OpenError, EBUSY), SamePart(other, name));
        } else if (OtherRowOfFile(partFiles_, id, -1) < 0) {
            pickedFiles_.push_back({{id, i}, name});
        }
    }
    if (!in.Valid()) {
        return Pause(PartStatus::Of(PartState::OpenError, code),
                     Problem(ProblemKind::PartNotOpened, name, code));
    }
    struct stat st;
    const int64_t size = ::fstat(in.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;

    int64_t pos = 0;
    if (i == 0 && size >= 0 && size < HeaderEnd(job_)) {
        // Cut off inside its header: no part a split wrote.
        return Pause(PartStatus::Of(PartState::Corrupted),
                     Problem(ProblemKind::FirstPartTooShort, name));
    }
    if (i == 0) {
        // The data start after the header; version 2 has the verify flag at
        // its end.
        pos = job_.version == 1 ? kHeaderSizeV1 : kHeaderSizeV2 - 1;
        if (const FileResult<int64_t> seek = SeekFile64(in.Get(), 0, pos); !(seek == pos)) {
            const int code = seek.Error();
            return Pause(PartStatus::Of(PartState::SeekError, code),
                         ProblemWithCode(ProblemKind::SeekError, code));
        }
        if (job_.version != 1) {
            pos = kHeaderSizeV2;
            uint8_t flag = 0;
            // The end of the file before the flag is code 0.
            if (const FileResult<size_t> read = ReadByte(in.Get(), flag); !(read == 1u)) {
                const int code = read.Error();
                return Pause(PartStatus::Of(PartState::ReadError, code),
                             ProblemWithCode(ProblemKind::ReadError, code));
            }
            verifyBytes_ = flag != 0 ? 1 : 0;
        }
    }

    const int64_t outPosBefore = outPos_;
    const bool fileCorruptedBefore = fileCorrupted_;
    // The part's digest covers the file as it lies on the disk: header,
    // data and check byte; the whole file's only the data.
    const Sha256Entry* entry = list_ ? PartListEntry(*list_, job_.pattern, i) : nullptr;
    std::optional<HashPipeline::Stream> partStream;
    if (entry != nullptr) {
        uint8_t header[kHeaderSizeV2 > kHeaderSizeV1 ? kHeaderSizeV2 : kHeaderSizeV1];
        const size_t headerBytes = static_cast<size_t>(pos);
        if (headerBytes > sizeof header || !ReadHeaderBytes(in.Get(), header, headerBytes)) {
            // Unreadable here, the part fails below as it would without a list.
            entry = nullptr;
        } else {
            partStream = hash_->Open(0);
            hash_->Feed(*partStream, header, headerBytes);
        }
    }
    size_t streamCount = 0;
    if (partStream)
        streams_[streamCount++] = *partStream;
    if (wholeEntry_ != nullptr)
        streams_[streamCount++] = whole_;
    hashing_ = std::span<const HashPipeline::Stream>(streams_, streamCount);
    partStream_ = partStream ? static_cast<int64_t>(*partStream) : -1;
    const PartEnd end = CopyPart(in.Get(), size, pos);
    hashing_ = {};
    partStream_ = -1;
    if (end != PartEnd::Complete) {
        if (partStream)
            hash_->Abandon(*partStream);
        return end;
    }
    const bool digestMismatch = partStream && !PartDigestMatches(*partStream, *entry);
    in.Reset();
    if (corruptionUnshown_ || digestMismatch) {
        const bool checkByteMismatch = corruptionUnshown_;
        corruptionUnshown_ = false;
        if (repair_.Try(false) && Rewind(outPosBefore)) {
            // The part is rebuilt: it is merged again from its start, over
            // what the damaged one wrote. The whole file's digest has taken
            // the damaged bytes and cannot be finished any more; the parts'
            // digests still prove every part.
            fileCorrupted_ = fileCorruptedBefore;
            if (wholeEntry_ != nullptr) {
                hash_->Abandon(whole_);
                wholeEntry_ = nullptr;
            }
            return PartEnd::Retry;
        }
        partError_ = true;
        if (!checkByteMismatch && ListLineAloneDisagrees(i)) {
            // The row says what differs; the end of the run says that it is
            // the list's line, and the run is no success.
            listDisagrees_.push_back(i);
            report_.Status(PartState::Sha256Mismatch);
        } else {
            fileCorrupted_ = true;
            // Whatever its check byte says, a part whose digest differs and
            // that nothing else vouches for is not the one split.
            report_.Status(digestMismatch && !checkByteMismatch ? PartState::Sha256Mismatch
                                                                : PartState::Corrupted);
        }
    }
    sizesOverflowed_ |= __builtin_add_overflow(done_, size, &done_);
    if (!partError_)
        report_.Status(repair_.Repaired(i) ? PartState::Repaired : PartState::Done);
    return PartEnd::Complete;
}

void MergeRun::MarkCorrupted() {
    fileCorrupted_ = true;
    partError_ = true;
    // The row waits for the part's end: the recovery files may rebuild it
    // then, also ones brought while the merge waited.
    corruptionUnshown_ = true;
}

bool MergeRun::ListLineAloneDisagrees(int64_t i) {
    if (const std::optional<bool> agrees = repair_.RecoveryAgrees(i))
        return *agrees;
    // Nothing but the check byte (or the whole file's line, judged at the
    // end) speaks for the part: the run ends undecided, never a success.
    listDisagreesVouched_ = false;
    return verifyBytes_ != 0 || wholeEntry_ != nullptr;
}

bool MergeRun::Rewind(int64_t outPos) {
    if (job_.writeDestination) {
        // The copier writes at the file's own position.
        if (!(SeekFile64(out_, SEEK_SET, outPos) == outPos))
            return false;
    }
    outPos_ = outPos;
    return true;
}

std::string MergeRun::OtherPartOfFile(FileId id, int64_t row) const {
    const int64_t present = OtherRowOfFile(partFiles_, id, row);
    if (present >= 0)
        return PartBeforeAsking(job_, present);
    for (const auto& [file, path] : pickedFiles_) {
        if (file.id == id && file.row != row)
            return path;
    }
    return {};
}

MergeRun::PartEnd MergeRun::ReadFailed(PartState state, int error) {
    if (Interrupted(error)) {
        report_.Status(PartState::Canceled);
        return PartEnd::Canceled;
    }
    report_.Status(PartStatus::Of(state, error));
    Tell(ProblemWithCode(ProblemKind::ReadError, error));
    return PartEnd::Failed;
}

bool MergeRun::AfterPass(const CopyPass& pass, int64_t pos, int64_t size) {
    if (pass.checkMismatch)
        MarkCorrupted();
    const int64_t at = pos + pass.done;
    report_.PartPercent(at, size, pass.endMs);
    if (job_.totalSize > 0) {
        // Header and check bytes count too, so this may pass 100 at the end.
        const int64_t read = SaturatingAdd(done_, at);
        report_.Progress(PercentOf(read, job_.totalSize), pass.endMs);
        // The part-file bytes still to read: a version 2 set holds the merged
        // size, the header and one check byte per part when verifying. A
        // header whose sum no file could have gives no estimate.
        const std::optional<int64_t> setBytes =
            AnnouncedSetBytes(job_.totalSize, job_.partCount, verifyBytes_ != 0);
        report_.Pace(static_cast<uint64_t>(pass.moved), pass.endMs - pass.startMs,
                     setBytes ? std::optional<int64_t>(*setBytes - read) : std::nullopt);
    }
    return report_.GoOn();
}

MergeRun::PartEnd MergeRun::CopyPart(int in, int64_t size, int64_t pos) {
    const int64_t dataEnd = size - verifyBytes_;
    if (dataEnd < pos) {
        // Not even room for the check byte: nothing to copy, and the part
        // cannot be what the split wrote.
        MarkCorrupted();
        return PartEnd::Complete;
    }
    const PartCopy copy{.in = in,
                        .inPos = pos,
                        .length = dataEnd - pos,
                        .out = job_.writeDestination ? out_ : -1,
                        .outPos = outPos_,
                        .check = verifyBytes_ ? CheckByteMode::Verify : CheckByteMode::None,
                        .hash = hashing_,
                        .partStream = partStream_};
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
            if (Interrupted(result.error)) {
                report_.Status(PartState::Canceled);
                return PartEnd::Canceled;
            }
            Tell(ProblemWithCode(ProblemKind::WriteError, result.error));
            report_.Status(PartState::Failed);
            return PartEnd::Failed;
        case CopyEnd::TimedOut:
            report_.Status(PartStatus::Of(PartState::ReadTimeout, result.error));
            Tell(ProblemWithCode(ProblemKind::ReadTimeout, result.error));
            return PartEnd::Failed;
    }
    return PartEnd::Failed;
}

}  // namespace

MergeEngine::MergeEngine(Host& host, MergeEvents events)
    : host_(host), events_(std::move(events)) {}

std::string MergeEngine::DestinationPath(const MergeJob& job) {
    std::string destination = job.destination;
    if (!destination.empty() && destination.back() == '/') {
        // A folder: the merged file takes the name the file had when it was
        // split, as a split's pattern ending in "/" takes the source's name.
        destination += FileNameOf(RemoveExtension(PartPathAsNamed(job.pattern, 0)));
    }
    if (destination.empty() || !FolderOf(destination).empty())
        return destination;
    return FolderOf(PartPath(job.pattern, 0)) + destination;
}

std::optional<RunProblem> MergeEngine::CheckBeforeStream(const MergeJob& job, bool verify) {
    int64_t sum = 0;
    bool overflow = false;
    for (int64_t i = 0; i < job.partCount; ++i) {
        const std::string path = PartBeforeAsking(job, i);
        int64_t size = 0;
        const FileKind kind = KindOf(path, &size);
        if (kind == FileKind::Missing)
            return Problem(ProblemKind::PartNotFound, PartPathAsNamed(job.pattern, i));
        if (kind != FileKind::Regular)
            return Problem(ProblemKind::PartNotRegular, path);
        overflow |= __builtin_add_overflow(sum, size, &sum);
    }
    if (job.version == 1)
        return std::nullopt;  // records no total to compare with
    const std::optional<int64_t> announced =
        AnnouncedSetBytes(job.totalSize, job.partCount, verify);
    if (overflow || !announced || *announced != sum)
        return Problem(ProblemKind::SetSizesDiffer, PartBeforeAsking(job, 0));
    return std::nullopt;
}

MergeReport MergeEngine::MergeParts(const MergeJob& given) {
    MergeJob job = given;
    MergeReport report;
    report.pattern = job.pattern;
    // Recovery files beside the set are evidence about its parts, never
    // authority: before anything is read or created the parts are checked
    // against them; a merge rebuilds what is lost or damaged by the parts'
    // own evidence as well, and stops where the two disagree.
    MergeRepair repair(host_, job.pattern, job.writeDestination);
    auto recoveryEnds = [&](const std::vector<int64_t>& rows) {
        if (rows.empty())
            return false;
        report.disagreeingRows = rows;
        report.errors.EndsWith(Problem(
            ProblemKind::RecoveryDisagrees,
            PartNamesText(rows, [&](int64_t row) { return PartPathAsNamed(job.pattern, row); })));
        report.outcome = MergeOutcome::Failed;
        return true;
    };
    if (HasRecoveryFiles(job.pattern)) {
        host_.RepairStarted();
        if (job.writeDestination) {
            repair.Try(true);
            const SetRepair& repaired = repair.Result();
            report.recoveryUse = repaired.use;
            report.repair = repaired.status;
            report.repairedRows = repaired.rows;
            if (repaired.use == RecoveryUse::Chosen)
                report.recoveryCheck = repaired.report;
            if (recoveryEnds(repaired.disagreeing))
                return report;
        } else {
            SetCheck checked = CheckSetWithRecovery(job.pattern, &host_);
            repair.Checked(checked.report);
            report.recoveryUse = checked.recovery.use;
            report.recoveryCheck = std::move(checked.report);
            report.damagedRows = checked.damagedRows;
            if (recoveryEnds(checked.disagreeingRows))
                return report;
        }
        // Canceled during the check or the repair: the merge does not begin.
        if (host_.CancelRequested()) {
            report.outcome = MergeOutcome::Canceled;
            return report;
        }
    }
    if (job.version == 0) {
        // The first part was lost or cut short when the job was made: its
        // header is read now that the repair has had its chance.
        const MergeSource first = ReadMergeSource(job.pattern);
        if (std::optional<RunProblem> problem = FirstPartProblem(first)) {
            report.errors.EndsWith(*problem);
            return report;
        }
        job.version = first.header.version;
        job.partCount = first.header.partCount;
        job.totalSize = first.header.totalSize;
    }
    const std::string destination = DestinationPath(job);
    // A first part cut off inside its header cannot be merged: said before
    // anything is created.
    const std::string first = PartOnDisk(PartPathAsNamed(job.pattern, 0));
    int64_t firstSize = -1;
    if (KindOf(first, &firstSize) == FileKind::Regular && firstSize < HeaderEnd(job)) {
        report.errors.EndsWith(Problem(ProblemKind::FirstPartTooShort, first));
        return report;
    }
    auto refuse = [&](const RunProblem& problem) {
        report.errors.EndsWith(problem);
        return report;
    };
    // Two part names of one file (a link) would merge its data twice.
    const std::vector<PartFile> partFiles = PresentPartFiles(job);
    for (size_t k = 1; k < partFiles.size(); ++k) {
        if (partFiles[k].id == partFiles[k - 1].id) {
            const int64_t a = std::min(partFiles[k - 1].row, partFiles[k].row);
            const int64_t b = std::max(partFiles[k - 1].row, partFiles[k].row);
            return refuse(SamePart(PartBeforeAsking(job, a), PartBeforeAsking(job, b)));
        }
    }
    FileHandle out;
    FileId outId;
    FileId replacedId;
    Replacement replacement;
    bool replacing = false;
    if (job.writeDestination && job.destinationFd >= 0) {
        // Standard output as one of the parts would overwrite what is still
        // to be read.
        outId = IdOfFd(job.destinationFd);
        if (OtherRowOfFile(partFiles, outId, -1) >= 0)
            return refuse(Problem(ProblemKind::DestinationIsPart, destination));
        // Data in a stream cannot be taken back: every part must be there
        // and the sizes must add up before the first byte, once the recovery
        // files had their chance to rebuild what was lost.
        PartHeader header;
        const bool verify =
            ReadPartHeader(first.c_str(), header) == HeaderStatus::Ok && header.verify;
        if (std::optional<RunProblem> problem = CheckBeforeStream(job, verify))
            return refuse(*problem);
    } else if (job.writeDestination) {
        // Creating or replacing the destination would destroy a part before
        // it was read, under any name (hard link, symbolic link, spelling).
        if (OtherRowOfFile(partFiles, IdOfPath(destination), -1) >= 0)
            return refuse(Problem(ProblemKind::DestinationIsPart, destination));
        // A link another user put in our way would lead the write into a
        // file of that user's choosing.
        if (SymbolicLinkOwner(destination) == LinkOwner::Foreign)
            return refuse(Problem(ProblemKind::ForeignLink, destination));
        const FileKind kind = KindOf(destination);
        // Writing into a pipe or socket could wait for ever, into a block
        // device would overwrite a disk; a character device such as
        // /dev/null takes what is written.
        const bool device = kind == FileKind::Other && IsCharacterDevice(destination);
        if (kind == FileKind::Other && !device)
            return refuse(Problem(ProblemKind::DestinationNotRegular, destination));
        if (kind == FileKind::Regular || device) {
            // A version 1 set has nothing to check the merge by: whoever
            // replaces a file with it is told so first.
            ReplaceQuestion question;
            question.destination = destination;
            if (job.version == 1 && kind == FileKind::Regular)
                question.unverifiableSet = first;
            if (host_.AskReplace(question) != ReplaceAnswer::Replace)
                return report;
            // Only a file can be swapped for another; a device stays where
            // it is and is written to.
            replacing = kind == FileKind::Regular;
        }
        // A folder that cannot be made shows up as the creation error below.
        (void)MakeFolders(FolderOf(destination));
        FileResult<FileHandle> created = FileResult<FileHandle>::Failure(EISDIR);
        if (replacing) {
            created = replacement.Create(destination, unnamedTemporary_);
            if (!created) {
                // The folder, not the file, refused: say which.
                const int code = created.Error();
                return refuse(
                    Problem(ProblemKind::TemporaryNotCreated, replacement.Folder(), code));
            }
            // Known now, not after every part was read.
            if (!replacement.PlaceAllowed()) {
                created->Reset();
                replacement.Discard();
                return refuse(Problem(ProblemKind::PlaceNotAllowed, destination));
            }
        } else if (device) {
            created = OpenDeviceForWriting(destination);
        } else if (kind != FileKind::Folder) {
            // Created only if nobody has taken the name since it was looked
            // at: another merge to the same new name gets it or is told.
            created = CreateNewFile(destination);
            if (created.Error() == EEXIST)
                return refuse(Problem(ProblemKind::DestinationTaken, destination));
        }
        if (!created) {
            return refuse(
                Problem(ProblemKind::DestinationNotCreated, destination, created.Error()));
        }
        out = std::move(*created);
        outId = IdOfFd(out.Get());
        if (replacing)
            replacedId = IdOfPath(destination);
    }
    // Whatever ends a merge that was to replace a file, short of a sound
    // result: the file is left as it was, and the user is told so.
    auto leftAlone = [&](MergeOutcome outcome) {
        report.outcome = outcome;
        if (replacing) {
            out.Reset();
            replacement.Discard();
            report.notReplaced = destination;
        }
        return report;
    };

    // A list beside the first part checks every part it names, the whole
    // file's list the rebuilt file (a list of the older layout holds that
    // line among the parts'); lines they cannot trust are left out and
    // reported. Neither is read past what a list of this set can hold.
    const int64_t listLines = ListLinesOfSet(job.partCount);
    std::optional<Sha256List> list;
    if (std::string listPath = FindSha256List(job.pattern); !listPath.empty()) {
        Sha256ListRead read = ReadSha256List(listPath, listLines);
        report.sha256List = std::move(listPath);
        report.sha256ListError = read.error;
        if (read.error == 0) {
            report.sha256ListProblems = read.list.problems;
            list = std::move(read.list);
        }
    }
    std::optional<Sha256List> wholeList;
    if (std::string wholePath = FindWholeFileList(job.pattern); !wholePath.empty()) {
        Sha256ListRead read = ReadSha256List(wholePath, listLines);
        report.sha256WholeList = std::move(wholePath);
        report.sha256WholeListError = read.error;
        if (read.error == 0) {
            report.sha256WholeListProblems = read.list.problems;
            wholeList = std::move(read.list);
        }
    }
    ListEvidence lists;
    lists.parts = list ? &*list : nullptr;
    const std::string wholeName = WholeFileListName(job.pattern);
    const Sha256Entry* setWhole = list ? list->Find(wholeName) : nullptr;
    lists.whole = wholeList ? wholeList->Find(wholeName) : nullptr;
    if (lists.whole == nullptr)
        lists.whole = setWhole;
    else if (setWhole != nullptr && setWhole->digest != lists.whole->digest)
        lists.otherWhole = setWhole;

    host_.SecondsRemaining(0);
    host_.RunStarted();
    const int into = job.destinationFd >= 0 ? job.destinationFd : out.Get();
    MergeRun run(host_, events_, job, partFiles, into, outId, replacedId, blockSize_,
                 fastCopy_ && job.writeDestination, report.errors, lists, repair);
    MergeOutcome outcome = run.Run();
    if (repair.Attempted()) {
        // The last try saw the set as the merge left it; the parts rebuilt
        // by every try were written back into the set.
        const SetRepair& last = repair.Result();
        report.recoveryUse = last.use;
        if (last.use == RecoveryUse::Chosen)
            report.recoveryCheck = last.report;
        report.repair = last.status;
        report.repairedRows = repair.RepairedRows();
        report.disagreeingRows = last.disagreeing;
    }
    // Recovery files brought while the merge waited may call parts damaged
    // that are sound by their own evidence: that ends the run as it ends one
    // before its start, never as a success.
    if (outcome == MergeOutcome::Succeeded && !report.disagreeingRows.empty()) {
        report.errors.EndsWith(Problem(ProblemKind::RecoveryDisagrees,
                                       PartNamesText(report.disagreeingRows, [&](int64_t row) {
                                           return PartPathAsNamed(job.pattern, row);
                                       })));
        outcome = MergeOutcome::Failed;
    }
    if (outcome != MergeOutcome::Succeeded)
        return leftAlone(outcome);
    report.sha256 = run.CheckWholeFile();
    // What a list of some parts left unchecked is said, unless the whole
    // file's digest vouched for every byte.
    if (list && report.sha256 == Sha256Check::PartsOnly) {
        report.sha256Unlisted =
            UnlistedParts(CoverageOf(*list, job.pattern, job.partCount), job.partCount);
        report.sha256PartCount = job.partCount;
    }

    host_.RunEnding();
    // A split never records a total of 0 for a file that has data, so such a
    // set with data bytes does not add up either. A total no file can have
    // (beyond 2^63 with header and check bytes) matches no set.
    bool sizeMismatch = false;
    if (job.totalSize != 0) {
        const std::optional<int64_t> expected =
            AnnouncedSetBytes(job.totalSize, job.partCount, run.VerifyBytes() != 0);
        sizeMismatch = !expected || run.SizesOverflowed() || run.Done() != *expected;
    } else {
        sizeMismatch = job.version != 1 && run.DataBytes() != 0;
    }
    const bool corrupted =
        run.FileCorrupted() || sizeMismatch || report.sha256 == Sha256Check::Differs;
    // A list that disagrees replaces no file either: only a sound merge does.
    const bool listDisagrees = !run.ListDisagrees().empty();
    if (out.Valid() && replacing && !corrupted && !listDisagrees) {
        replacement.TakeOver(out.Get());
        // The old file goes only once the new one is on the disk: a power
        // cut after the rename must not leave an empty file. The sync also
        // reports what a file system only reports late.
        if (::fsync(out.Get()) != 0) {
            const int code = errno;
            report.errors.EndsWith(ProblemWithCode(ProblemKind::WriteError, code));
            return leftAlone(MergeOutcome::Failed);
        }
        if (const FileStatus committed = replacement.Commit(out.Get()); !committed) {
            const int code = committed.Error();
            report.errors.EndsWith(Problem(ProblemKind::NotPutInPlace, destination, code));
            return leftAlone(MergeOutcome::Failed);
        }
        replacing = false;  // in place: nothing left to discard
        out.Reset();
    } else if (out.Valid()) {
        // Some file systems report a failed write only when the file is
        // closed; a merge that lost data must not end as a success.
        if (const FileStatus closed = out.Close(); !closed) {
            const int code = closed.Error();
            report.errors.EndsWith(ProblemWithCode(ProblemKind::WriteError, code));
            return leftAlone(MergeOutcome::Failed);
        }
    }
    if (corrupted)
        return leftAlone(MergeOutcome::Corrupted);
    if (listDisagrees) {
        // The parts agree with everything but their lines in the list: the
        // list is named, not the file, and the run is no success. The
        // recovery data or the whole file's line decide it; the check bytes
        // alone do not.
        report.sha256ListDisagrees = run.ListDisagrees();
        const bool vouched = run.ListDisagreesVouched() || report.sha256 == Sha256Check::Verified;
        RunProblem problem = Problem(
            vouched ? ProblemKind::Sha256ListDisagrees : ProblemKind::Sha256ListDisagreesUndecided,
            report.sha256List);
        problem.otherPath = PartNamesText(
            run.ListDisagrees(), [&](int64_t row) { return PartPathAsNamed(job.pattern, row); });
        report.errors.EndsWith(problem);
        return leftAlone(MergeOutcome::Failed);
    }
    report.outcome = MergeOutcome::Succeeded;
    return report;
}

}  // namespace zendril

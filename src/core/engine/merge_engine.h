// Rebuilds the file a split produced from its part set, verifying check bytes
// and the total size, and reporting through a Host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/engine/part_copier.h"
#include "core/engine/run_problem.h"
#include "core/engine/set_recovery.h"
#include "core/integrity/sha256_list.h"

namespace zendril {

// What to merge: the set as its discovery found it.
struct MergeJob {
    // The source text: part i is this pattern with its extension replaced by
    // PartExtension(i).
    std::string pattern;
    // The merged file. A name without any folder lies beside the first part;
    // a folder (ending in "/") gets the name the file had when it was split.
    std::string destination;
    // False: read and verify everything, write nothing (no destination).
    bool writeDestination = true;
    // 1 or 2, from the first part's header; 0 when the first part is to be
    // rebuilt from the recovery files first (its header is read then).
    uint8_t version = 0;
    int64_t partCount = 0;  // from the header
    int64_t totalSize = 0;  // version 2 only; 0 counts as unknown
    // Where missing parts are looked for before the user is asked; a part
    // picked by the user moves it to that part's folder.
    std::string alternativeFolder;
    // When not -1, the merged data go to this open descriptor (standard
    // output) from where it stands, and no destination is created or
    // replaced.
    int destinationFd = -1;
};

// What the SHA-256 lists beside the set (the parts' list beside the first
// part, the whole file's list) said of a merge.
enum class Sha256Check : uint8_t {
    NoList,     // none was there (or it could not be read): the check bytes alone
    PartsOnly,  // the parts it names were checked; no list holds the whole file's line
    Verified,   // the rebuilt file's digest is the whole file's line's
    Differs,    // it is not: the merge counts as corrupted
};

enum class MergeOutcome {
    NotStarted,  // replace declined, destination refused or not creatable, first
                 // part cut off inside its header
    Canceled,    // cancel confirmed (the partial destination stays)
    Failed,      // read, write or time-out error ended the merge
    Succeeded,   // every part done, sizes and check bytes match
    Corrupted,   // finished, but a check byte or the total size is wrong
};

// How a merge ended, and what went wrong on the way.
struct MergeReport {
    MergeOutcome outcome = MergeOutcome::NotStarted;
    std::string pattern;  // the set's, to name its parts
    RunErrors errors;
    // A merge that was to replace this file left it as it was (said after
    // the run's own end).
    std::optional<std::string> notReplaced;
    // The SHA-256 list used ("" when none was found), the errno when one was
    // there but could not be read, its lines left out, and what it said.
    std::string sha256List;
    int sha256ListError = 0;
    std::vector<ListLineProblem> sha256ListProblems;
    // The same of the whole file's list (WholeFileListPath).
    std::string sha256WholeList;
    int sha256WholeListError = 0;
    std::vector<ListLineProblem> sha256WholeListProblems;
    Sha256Check sha256 = Sha256Check::NoList;
    // The parts the list has no line for, when it has lines for others and
    // no line of the whole file vouched for the rebuilt file: these were
    // not checked by a digest. Out of sha256PartCount parts.
    std::vector<PartRange> sha256Unlisted;
    int64_t sha256PartCount = 0;
    // The recovery files beside the set: whether they could be used, what
    // checking the parts against them found, the repair when one was tried
    // (a merge rebuilds lost and damaged parts before it starts, and again
    // when it goes on after waiting for a part and the set has changed; the
    // last try's), the rows rebuilt and written back into the set by any
    // try, and the rows sound by their own evidence that the recovery data
    // call damaged (a merge does not begin then, or ends as no success).
    RecoveryUse recoveryUse = RecoveryUse::None;
    std::optional<par2::SetReport> recoveryCheck;
    std::optional<par2::RepairStatus> repair;
    std::vector<int64_t> repairedRows;
    std::vector<int64_t> damagedRows;  // found by a check that writes nothing
    std::vector<int64_t> disagreeingRows;
    // The rows whose line in the parts' list names another digest, though
    // their check bytes fit and the recovery data (where they describe them)
    // and the whole file's line (where there is one) agree with them: the
    // run ends with the list's disagreement, not as corrupted.
    std::vector<int64_t> sha256ListDisagrees;
};

// What a front end may want to know besides the Host calls.
struct MergeEvents {
    // The file actually used for a row (it may come from another folder or be
    // spelled in upper case), once it is found and before it is opened.
    std::function<void(int64_t row, const std::string& path)> partOpened;
};

class MergeEngine {
  public:
    explicit MergeEngine(Host& host, MergeEvents events = {});

    // The whole merge; returns when it has ended in any way. A new destination
    // is never deleted, also not after a failure; it is created only if its
    // name is still free. An existing file the user agreed to replace is
    // replaced only by a complete and sound merge: it is written beside it
    // as a file without a name first (a hidden name where the file system
    // has no such files), and left as it was when the merge fails, is
    // canceled or is corrupted.
    MergeReport MergeParts(const MergeJob& job);

    // The destination the job writes: a bare file name is put into the first
    // part's folder.
    static std::string DestinationPath(const MergeJob& job);

    // Before a merge into a stream, whose data cannot be taken back: every
    // part is there as a regular file and, for a version 2 set, the sizes add
    // up to what the header announces (verify: its flag). The first problem,
    // or nothing.
    static std::optional<RunProblem> CheckBeforeStream(const MergeJob& job, bool verify);

    // Bytes asked of one read: the shared block size; tests use small ones to
    // get many passes out of small files.
    void SetBlockSize(size_t bytes) { blockSize_ = bytes < 1 ? 1 : bytes; }
    // Kernel-side copying for sets without check bytes (on by default).
    void SetFastCopy(bool enabled) { fastCopy_ = enabled; }
    // A replacing merge writes an unnamed file where the file system has
    // them (on by default); off, it takes the hidden name at once, as on file
    // systems without them.
    void SetUnnamedTemporary(bool enabled) { unnamedTemporary_ = enabled; }

    static constexpr size_t kBlockSize = kCopyBlockSize;

  private:
    Host& host_;
    MergeEvents events_;
    size_t blockSize_ = kBlockSize;
    bool fastCopy_ = true;
    bool unnamedTemporary_ = true;
};

}  // namespace zendril

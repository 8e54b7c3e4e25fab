// Writes the parts of a split plan from the source file, reporting through a
// Host: the window runs it on a worker thread, the command line directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/host.h"
#include "core/engine/part_copier.h"
#include "core/engine/run_problem.h"
#include "core/engine/set_recovery.h"
#include "core/format/header.h"
#include "core/fs/file.h"
#include "core/integrity/sha256_list.h"

namespace zendril {

struct SplitJob {
    std::string sourcePath;
    // Part i is the pattern with its extension replaced by PartExtension(i).
    // A relative pattern is taken from the source's folder.
    std::string pattern;
    std::vector<int64_t> sizes;  // plan order
    int64_t sourceSize = 0;      // the total written into the header
    bool verify = true;
    bool overwrite = false;
    std::vector<bool> selection;  // entry i: write part i this run
    int64_t total = 0;            // bytes that make 100 % of the progress
    // Write the SHA-256 list beside the parts (Sha256ListPath of the
    // pattern): a line for every part this run wrote or found already
    // there, hashed while it was copied; lines of parts another run wrote
    // stay. A run of every part also writes the whole file's line into a
    // list of its own (WholeFileListPath), which takes its name like a part:
    // a file there that no split of the set wrote is replaced only when
    // overwriting; otherwise it refuses the run before anything is written,
    // or, when it is a list of that one file with another digest (which
    // only the end tells), it stays and the run ends with an error.
    bool sha256 = false;
    // Recovery files to write beside the parts once every part of the set
    // is written; nothing: none.
    std::optional<par2::RecoveryAmount> recovery;
};

enum class SplitOutcome {
    NotStarted,  // source missing, not a file with data, or not openable: nothing changed
    Refused,     // the plan was refused before anything was written
    Succeeded,   // every selected part is Done or Already Exists
    Errors,      // went through every part; some failed
    Stopped,     // ended early on a seek error, a read error, a read time-out or a
                 // source that changed size
    Canceled,    // the user confirmed Cancel
};

// How a split ended, and what went wrong on the way.
// A file a split wrote beside its parts, and its size on the disk.
struct SidecarFile {
    std::string path;
    int64_t size = 0;
    bool operator==(const SidecarFile&) const = default;
};

struct SplitReport {
    SplitOutcome outcome = SplitOutcome::NotStarted;
    RunErrors errors;
    std::string pattern;  // the parts', to name them (resolved against the source)
    // Parts left as they were: a file of their name held the bytes this run
    // would have written ("Already Exists"), as rows.
    std::vector<PartRange> alreadyExisting;
    // The SHA-256 lists written (the parts' list, the whole file's).
    std::vector<SidecarFile> listsWritten;
    // A split of a stream: the parts begun and the bytes read.
    int64_t partsWritten = 0;
    int64_t bytesRead = 0;
    // The recovery files, when the job asked for them; a failure leaves the
    // parts and the outcome as they are.
    RecoveryReport recovery;
    // Recovery files of the set's name that lay beside it before the run and
    // were removed, overwriting being allowed: they described other parts,
    // or the run writes new ones.
    std::vector<std::string> recoveryRemoved;
};

// A split of a stream (standard input): its length is known only at its end.
struct StreamSplitJob {
    int input = -1;  // read from where it stands to its end
    // Part i is the pattern with its extension replaced by PartExtension(i);
    // an absolute path.
    std::string pattern;
    // Plan order; the last size repeats until the input ends, and the last
    // part holds what is left.
    std::vector<int64_t> sizes;
    bool verify = true;
    bool overwrite = false;
    // The most parts the set may have: the header's limit (tests lower it).
    int64_t maxParts = kMaxPartCount;
};

// The copy block of a split (the shared one, chosen by measurement).
inline constexpr size_t kSplitBlockSize = kCopyBlockSize;

class SplitEngine {
  public:
    explicit SplitEngine(Host& host, size_t blockSize = kSplitBlockSize)
        : host_(host), blockSize_(blockSize) {}

    SplitReport SplitParts(const SplitJob& job);

    // Splits a stream. The first part's header is written last: until then
    // its version byte is 0, which no reader takes for a set, so a run that
    // ends early in any way (a signal, a full disk, a read error) leaves no
    // first part that claims to be complete. Every part but the first is
    // final once the next one begins.
    SplitReport SplitStream(const StreamSplitJob& job);

  private:
    RecoveryReport WriteRecovery(const SplitJob& job, const std::string& pattern);

    Host& host_;
    size_t blockSize_;
};

// Creates a part file as a split does (not over a pipe, device or another
// user's link; an existing file only when overwriting). Invalid, with the
// row's status in `status`, when it cannot be.
FileHandle CreateSplitPart(const std::string& path, bool overwrite, PartStatus& status);

// Recovery files (files) of the set's name found beside a split's parts
// before it writes any: removed when overwrite allows it, their paths added
// to `removed`; otherwise, or when one cannot be removed, the refusal. A split must not leave
// files beside its parts that describe other ones: a repair would put the old
// data back into them.
std::optional<RunProblem> ClearOldRecovery(const std::vector<std::string>& files, bool overwrite,
                                           std::vector<std::string>& removed);

}  // namespace zendril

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
#include "core/fs/file.h"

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
struct SplitReport {
    SplitOutcome outcome = SplitOutcome::NotStarted;
    RunErrors errors;
    // The recovery files, when the job asked for them; a failure leaves the
    // parts and the outcome as they are.
    RecoveryReport recovery;
};

// The copy block of a split (the shared one, chosen by measurement).
inline constexpr size_t kSplitBlockSize = kCopyBlockSize;

class SplitEngine {
  public:
    explicit SplitEngine(Host& host, size_t blockSize = kSplitBlockSize)
        : host_(host), blockSize_(blockSize) {}

    SplitReport SplitParts(const SplitJob& job);

  private:
    RecoveryReport WriteRecovery(const SplitJob& job, const std::string& pattern);

    Host& host_;
    size_t blockSize_;
};

}  // namespace zendril

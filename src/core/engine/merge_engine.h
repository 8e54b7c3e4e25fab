// Rebuilds the file a split produced from its part set, verifying check bytes
// and the total size, and reporting through a Host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/engine/host.h"

namespace zendril {

// What to merge: the set as its discovery found it.
struct MergeJob {
    // The source text: part i is this pattern with its extension replaced by
    // PartExtension(i).
    std::string pattern;
    // The merged file. A name without any folder lies beside the first part.
    std::string destination;
    // False: read and verify everything, write nothing (no destination).
    bool writeDestination = true;
    uint8_t version = 0;    // 1 or 2, from the first part's header
    int64_t partCount = 0;  // from the header
    int64_t totalSize = 0;  // version 2 only; 0 counts as unknown
    // Where missing parts are looked for before the user is asked; a part
    // picked by the user moves it to that part's folder.
    std::string alternativeFolder;
};

enum class MergeOutcome {
    NotStarted,  // replace declined, destination refused or not creatable
    Canceled,    // cancel confirmed (the partial destination stays)
    Failed,      // read, write or time-out error ended the merge
    Succeeded,   // every part done, sizes and check bytes match
    Corrupted,   // finished, but a check byte or the total size is wrong
};

// What a front end may want to know besides the Host calls.
struct MergeEvents {
    // The file actually used for a row (it may come from another folder).
    std::function<void(int64_t row, const std::string& path)> partOpened;
};

class MergeEngine {
  public:
    explicit MergeEngine(Host& host, MergeEvents events = {});

    // The whole merge; returns when it has ended in any way. The destination
    // is never deleted.
    MergeOutcome MergeParts(const MergeJob& job);

    // The destination the job writes: a bare file name is put into the first
    // part's folder.
    static std::string DestinationPath(const MergeJob& job);

    // Bytes asked of one read. Large blocks keep up with the disk; tests use
    // small ones to get many passes out of small files.
    void SetBlockSize(size_t bytes) { blockSize_ = bytes < 1 ? 1 : bytes; }
    // Kernel-side copying for sets without check bytes (on by default).
    void SetFastCopy(bool enabled) { fastCopy_ = enabled; }

    static constexpr size_t kBlockSize = size_t{1} << 20;
    static constexpr size_t kFastCopyChunk = size_t{8} << 20;
    static constexpr int64_t kPageSize = 4096;
    static constexpr uint32_t kReadTimeoutMs = 5000;
    // Part percentages are shown at most this often; the estimate of the
    // remaining time is renewed about once a second.
    static constexpr uint32_t kStatusIntervalMs = 40;
    static constexpr uint32_t kEstimateIntervalMs = 1000;

  private:
    enum class PartEnd { Complete, Canceled, Failed };

    bool DestinationIsRead(const std::string& destination, const MergeJob& job);
    PartEnd CopyPart(int64_t row, int in, int64_t size, int64_t pos);
    // An empty read: starts the time-out clock or ends the merge with it.
    bool TimedOut(int64_t row);
    // A read that failed with an error ends the merge at once: the row shows
    // the state with the code, then the read-error dialog.
    PartEnd ReadFailed(int64_t row, PartState state);
    void SetProgress(int64_t percent);

    Host& host_;
    MergeEvents events_;
    size_t blockSize_ = kBlockSize;
    bool fastCopy_ = true;

    // State of one merge.
    const MergeJob* job_ = nullptr;
    int out_ = -1;
    std::vector<uint8_t> buffer_;
    int64_t done_ = 0;
    int verifyBytes_ = 0;
    bool fileCorrupted_ = false;
    bool partError_ = false;
    bool clockRunning_ = false;
    uint32_t readClock_ = 0;
    int64_t progress_ = 0;
    uint32_t secondsRemaining_ = 0;
    bool useFastCopy_ = false;
    int64_t outPos_ = 0;  // bytes written to the destination
};

}  // namespace zendril

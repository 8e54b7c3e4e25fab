// Reading a file of the set for its checksums: the whole file's MD5, the MD5
// of its first 16 KiB, and each slice's MD5 and CRC-32.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/integrity/par2_format.h"

namespace zendril::par2 {

// The progress of a run that reads in several steps, some of them on two
// threads at once, as one count of bytes against the run's total; whoever
// watches it may stop the run. Safe to use from several threads.
class ProgressMeter {
  public:
    using Callback = std::function<bool(uint64_t done, uint64_t total)>;
    // callback may be empty: nothing is watched, nothing stops the run.
    ProgressMeter(Callback callback, uint64_t total)
        : callback_(std::move(callback)), total_(total) {}

    // Counts bytes done; false once the run is to stop.
    bool Add(uint64_t bytes);
    // Work found on the way (a file that must be read twice).
    void AddToTotal(uint64_t bytes);
    bool Stopped() const { return stopped_.load(); }
    // The run is to stop (the program is being interrupted).
    void Stop() { stopped_ = true; }
    // For the run's last step, which counts its own (done, total): it
    // covers what is left of the run's total.
    Callback LastStep();

  private:
    bool Report();  // with mutex_ held

    std::mutex mutex_;
    Callback callback_;
    uint64_t done_ = 0;
    uint64_t total_ = 0;
    // What was shown last: the share shown never goes back, though the
    // total may grow.
    uint64_t shownDone_ = 0;
    uint64_t shownTotal_ = 1;
    std::atomic<bool> stopped_{false};
};

struct FileSums {
    bool readable = false;
    bool stopped = false;  // the meter stopped the reading
    uint64_t length = 0;   // bytes read
    Md5Digest md5{};
    Md5Digest md5First16k{};
    std::vector<SliceChecksum> slices;  // when asked for; the last slice zero-padded
};

// Reads up to `limit` bytes of path front to back. With withSlices, also the
// checksums of every slice of sliceSize bytes. The bytes read are counted
// on meter, which may stop the reading (the sums are then not readable), as
// may a stop request; both are looked at between blocks of at most 1 MiB,
// the last slice's zero padding included. A path that is no regular file
// (a fifo, a device) is not opened, and is not readable.
FileSums SumFile(const std::string& path, uint64_t sliceSize, bool withSlices,
                 uint64_t limit = UINT64_MAX, ProgressMeter* meter = nullptr);

// Runs task(0 .. count - 1) on both cores, each index once.
void OnBothCores(size_t count, const std::function<void(size_t)>& task);

}  // namespace zendril::par2

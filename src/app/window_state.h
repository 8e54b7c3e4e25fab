// The main window's state that the panels share (besides the controls).
#pragma once

#include <atomic>
#include <cstdint>

namespace zendril {

struct MainWindowState {
    int64_t SplitSourceSize = 0;  // -1 when the size cannot be read
    // The split plan (PlanHead/PlanTail/PlannedTotal) is kept by the split
    // panel's SplitPlan object.
    int64_t MergeTotalSize = 0;
    int32_t MergePartCount = 0;
    uint8_t MergeVersion = 0;

    // Read by the engine's worker thread, written by the window's buttons.
    std::atomic<uint32_t> SecondsRemaining{0};
    std::atomic<bool> SplitPaused{false};
    std::atomic<bool> MergePaused{false};
    std::atomic<bool> CancelRequested{false};

    // A split or merge is running: modes stay put and drops are ignored.
    bool OperationRunning = false;
};

}  // namespace zendril

// The breadcrumb ring: the ten most recent traced function entries, with
// consecutive entries of the same function folded into one slot.
#pragma once

#include <cstdint>

namespace zendril {

inline constexpr int kTraceSlots = 10;

// Slot 0 is the oldest entry, slot 9 the newest. Each thread has its own ring,
// so a worker thread never races the window's thread; the error report reads
// the window thread's ring.
inline thread_local int32_t TraceIds[kTraceSlots] = {};
inline thread_local int32_t TraceCounts[kTraceSlots] = {};

// Called first thing in every traced function; returns id.
inline int32_t TracePoint(int32_t id) {
    if (id == TraceIds[kTraceSlots - 1]) {
        ++TraceCounts[kTraceSlots - 1];
        return id;
    }
    for (int k = 0; k < kTraceSlots - 1; ++k) {
        TraceIds[k] = TraceIds[k + 1];
        TraceCounts[k] = TraceCounts[k + 1];
    }
    TraceIds[kTraceSlots - 1] = id;
    TraceCounts[kTraceSlots - 1] = 1;
    return id;
}

// A copy of a ring, taken at one moment.
struct TraceSnapshot {
    int32_t ids[kTraceSlots] = {};
    int32_t counts[kTraceSlots] = {};
};

// The calling thread's ring as it is now.
TraceSnapshot CopyTraceRing();

// Empties the calling thread's ring (tests).
void ClearTraceRing();

}  // namespace zendril

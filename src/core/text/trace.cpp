/*
 * Copies and zeroes the calling thread's trace ring slot by slot; the arrays are thread-local, so
 * no lock is needed.
 */
#include "core/text/trace.h"

namespace zendril {

TraceSnapshot CopyTraceRing() {
    TraceSnapshot ring;
    for (int k = 0; k < kTraceSlots; ++k) {
        ring.ids[k] = TraceIds[k];
        ring.counts[k] = TraceCounts[k];
    }
    return ring;
}

void ClearTraceRing() {
    for (int k = 0; k < kTraceSlots; ++k) {
        TraceIds[k] = 0;
        TraceCounts[k] = 0;
    }
}

}  // namespace zendril

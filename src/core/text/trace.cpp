#include "core/text/trace.h"

namespace zendril {

thread_local int32_t TraceIds[kTraceSlots] = {};
thread_local int32_t TraceCounts[kTraceSlots] = {};

void ClearTraceRing() {
    for (int k = 0; k < kTraceSlots; ++k) {
        TraceIds[k] = 0;
        TraceCounts[k] = 0;
    }
}

}  // namespace zendril

#include "core/text/trace.h"

namespace zendril {

void ClearTraceRing() {
    for (int k = 0; k < kTraceSlots; ++k) {
        TraceIds[k] = 0;
        TraceCounts[k] = 0;
    }
}

}  // namespace zendril

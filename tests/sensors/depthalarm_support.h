// Test support of the depth alarms: their state back to a fresh start.
#pragma once
#include "sensors/s_depthalarm_internal.h"

namespace depthtest {

inline void ResetDepthAlarms()
{
    for (sdepthalarm::DEPTH_ALARM_PARTS& p : sdepthalarm::s_parts) {
        for (U32 k = 0; k < sdepthalarm::DEPTH_PARTS; k++) {
            p.eState[k] = DEPTH_ALARM_CLEARED;
            p.u64LastTriggered[k] = 0;
        }
        p.eSlotOwner = sdepthalarm::PART_NONE;
    }
}

} // namespace depthtest

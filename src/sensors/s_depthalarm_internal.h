// State of the depth alarms, per source.
#pragma once
#include <atomic>

#include "sensors/s_depthalarm.h"

namespace sdepthalarm {

// The parts that compare readings: the shallow alarm, and the shallow and
// deep parts of the combined alarm.
enum DEPTH_ALARM_PART : U32 { PART_SHALLOW = 0, PART_SHALLOW2 = 1, PART_DEEP2 = 2, DEPTH_PARTS = 3, PART_NONE = 3 };
constexpr U32 DEPTH_SOURCES = 2;

struct DEPTH_ALARM_PARTS {
    // Also written by the cancel callbacks in the alarm task: one word each.
    std::atomic<DEPTH_ALARM_STATE> eState[DEPTH_PARTS] = {DEPTH_ALARM_CLEARED, DEPTH_ALARM_CLEARED,
                                                          DEPTH_ALARM_CLEARED};
    U64 u64LastTriggered[DEPTH_PARTS] = {}; // ms, at the last reading in the zone
    DEPTH_ALARM_PART eSlotOwner = PART_NONE; // whose alarm was last raised in the slot
};
extern DEPTH_ALARM_PARTS s_parts[DEPTH_SOURCES];

} // namespace sdepthalarm

// State of the live-track recording, open to its tests.
#pragma once
#include "navdata/u_nav_records.h"

namespace tnavtrack {

struct NAV_TRACK_STATE {
    TRACK CurrentTrack;                    // s_CurrentTrack; guarded by RES_NAV_DATA
    BOOLEAN bTrackEnable;                  // mirrored in "CTRE"
    U32 u32TickCounter;                    // ticks since the last point
    BOOLEAN bAddPowerOnGapPoint;           // the next point breaks the line
    BOOLEAN bTrackingMemoryWarning;        // given for this shortage
    BOOLEAN bTrackingMemoryWarningDisplayed;
    U8 u8TrackingMemoryWarningTime;        // ticks counted while it is up
};
extern NAV_TRACK_STATE s_track;

// As at start-up: an empty track, recording, a gap before the next point.
void ResetState(void);

} // namespace tnavtrack

// The live-track recording's state for its tests.
#pragma once
#include "navigation/t_nav_track_internal.h"

namespace tracktest {

// As after a restart, before the track is rebuilt from flash.
inline void Restart(void) { tnavtrack::ResetState(); }
inline tnavtrack::NAV_TRACK_STATE& State(void) { return tnavtrack::s_track; }

} // namespace tracktest

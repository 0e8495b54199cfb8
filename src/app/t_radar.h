// Radar stub; no radar on this build.
#pragma once

// Logs once and ends its own thread.
void T_RADAR_vMain(void);

// Chirp radar server stub; no radar on this build.
#pragma once

// Logs once and ends its own thread.
void T_RADAR_SERVER_CHIRP_vMain(void);

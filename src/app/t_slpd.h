// Network service location stub; not part of this build.
#pragma once

// Logs once and ends its own thread.
void T_SLPD_vMain(void);

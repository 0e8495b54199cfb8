// Network socket stub; not part of this build.
#pragma once

// Logs once and ends its own thread.
void T_SOCKET_vMain(void);

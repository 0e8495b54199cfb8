// The image toolkit's start and stop, on behalf of the 3D chart task: its load
// buffer and three decoded-tile caches live here.
#pragma once

// At platform set-up, before the tasks run; under RES_IIT.
void T_CHART_3D_vInitImageToolkit(void);
// At shutdown; under RES_IIT.
void T_CHART_3D_vShutdownImageToolkit(void);

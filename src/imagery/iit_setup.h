// The image toolkit's set-up: its load buffer and three decoded-tile caches,
// started at platform set-up and stopped by the 3D chart task, whose names
// the two entries carry.
#pragma once

// At platform set-up, before the tasks run; under RES_IIT.
void T_CHART_3D_vInitImageToolkit(void);
// At shutdown; under RES_IIT.
void T_CHART_3D_vShutdownImageToolkit(void);

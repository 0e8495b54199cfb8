// Platform set-up: the pieces the drawing and chart code expect ready
// before any task starts.
#pragma once

void H_PLATFORM_vSetup(void);

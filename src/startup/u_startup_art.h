// Pictures of the start-up screens, made by the program on first use: the
// start-up picture, the model logo and the cursor-key picture.
#pragma once
#include "graphics/g_image32.h"

const IMAGE32* U_STARTUP_ART_pSplash(void);
// Both are ICON_PNG_IMAGE32 icons.
const ICON* U_STARTUP_ART_pLogo(void);
const ICON* U_STARTUP_ART_pCursorKey(void);

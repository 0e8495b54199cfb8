// Pictures of the remote's screens: the battery mark of the data bar, the
// remote drawn on the sync screen and the confirmation box's title icon.
#pragma once
#include "graphics/g_icon.h"

extern const ICON Remote_Battery_Symbol;
extern const ICON Remote_Sync_Graphic;
extern const ICON confirm_icon;

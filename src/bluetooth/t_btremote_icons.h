// Pictures of the remote's screens: the battery mark of the data bar and the
// remote drawn on the sync screen (the confirmation box's title icon is the
// menus' confirm_icon).
#pragma once
#include "graphics/g_icon.h"

extern const ICON Remote_Battery_Symbol;
extern const ICON Remote_Sync_Graphic;

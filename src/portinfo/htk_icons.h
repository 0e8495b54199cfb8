// The pilot-book browser's navigation buttons: 32-bit images with alpha, the
// arrows 24 x 24 and the home buttons 49 x 33, each in a normal, a selected
// and an unavailable form. A rounded plate shaded from top to bottom with a rim,
// and on it a white arrow (shaft and head) or a house (roof, chimney, walls and
// door) with a soft shadow; the plate is blue, deep amber when selected and a flat
// grey with a dimmed glyph when the button leads nowhere. Edges take the share of
// each pixel they cover.
#pragma once
#include "graphics/g_icon.h"

extern const ICON previous_arrow_icon;
extern const ICON previous_arrow_sel_icon;
extern const ICON previous_arrow_unavail_icon;
extern const ICON Home_icon;
extern const ICON Home_sel_icon;
extern const ICON Home_unavail_icon;
extern const ICON next_arrow_icon;
extern const ICON next_arrow_sel_icon;
extern const ICON next_arrow_unavail_icon;

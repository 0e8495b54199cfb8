// The pilot-book browser's navigation buttons: 32-bit images with alpha, the
// arrows 24 x 24 and the home buttons 49 x 33, each in a normal, a selected
// and an unavailable form. Placeholder art: a triangle or a house on a plate
// whose colour tells the form (blue normal, orange selected, grey unavailable).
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

// Icons of the waypoint manager's edit window: the track colour tray and its
// 17 swatches, the four track styles, the character editor's cursor cell and
// its check key. Made by the program on first use (G_EDIT_ICONS_vInit;
// calling it again, from any task, does nothing).
//
// They are placeholders that say what they are: each carries, at its lower
// left, a tag in 3 x 5 pixel letters and digits (a swatch its number "C0" to
// "C16", a style "S0" to "S3", the tray "TRAY", the cursor cell "HL", the
// check key "OK"), so a drawn form shows which icon was chosen.
#pragma once
#include "graphics/g_icon.h"

void G_EDIT_ICONS_vInit(void);

constexpr S32 G_EDIT_TRACK_COLORS = 17;
constexpr S32 G_EDIT_TRACK_STYLES = 4;

extern ICON Cvl_Tavro_Track_Color_Tray;
extern ICON Cvl_Tavro_Track_Color_Black, Cvl_Tavro_Track_Color_Dark_Red, Cvl_Tavro_Track_Color_Light_Green,
    Cvl_Tavro_Track_Color_Beige, Cvl_Tavro_Track_Color_Navy, Cvl_Tavro_Track_Color_Maroon,
    Cvl_Tavro_Track_Color_Light_Blue, Cvl_Tavro_Track_Color_Gray, Cvl_Tavro_Track_Color_Dark_Gray,
    Cvl_Tavro_Track_Color_Red, Cvl_Tavro_Track_Color_Lime, Cvl_Tavro_Track_Color_Yellow,
    Cvl_Tavro_Track_Color_Bright_Blue, Cvl_Tavro_Track_Color_Magenta, Cvl_Tavro_Track_Color_Teal,
    Cvl_Tavro_Track_Color_White, Cvl_Tavro_Track_Color_Orange;
extern ICON Cvl_Tavro_Track_Style_Dot_Large, Cvl_Tavro_Track_Style_Dot_Small, Cvl_Tavro_Track_Style_Line_Small,
    Cvl_Tavro_Track_Style_Line_Large;
extern ICON Cvl_Tavro_Text_Editor_Highlight, Cvl_Tavro_Text_Editor_CheckKey;

// The swatches in colour order (index = colour value) and the styles in
// style order; set by G_EDIT_ICONS_vInit.
extern const ICON* const g_apEditTrackColor[G_EDIT_TRACK_COLORS];
extern const ICON* const g_apEditTrackStyle[G_EDIT_TRACK_STYLES];

#include "navscreens/t_nav_edit.h"

void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP*, COLOR, POINT*, const FONT_DEF*, const char*) {}
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF*, const char*) { return 0; }
U32 T_NAV_EDIT_u32GetWidthChineseWypt(const FONT_DEF*, U16) { return 0; }
NAV_CHINESE_WYPT_TYPE T_NAV_EDIT_sGetChineseWyptType(U32) { return {NAV_WYPT_TYPE_NONE, nullptr}; }
U16 T_NAV_u16NextWCharInAlphabet(U32, U16 c) { return c; }
U16 T_NAV_u16PrevWCharInAlphabet(U32, U16 c) { return c; }

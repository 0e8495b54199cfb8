// Waypoint, route and track names as the editing screens draw and measure
// them: in the two-byte languages a waypoint name may begin with a
// waypoint-type code (0xFDD0 + type), shown as the type's name; and the
// name alphabets the character editors step through in those languages.
#pragma once
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"
#include "kernel/l_types.h"

// Number of waypoint types behind the codes 0xFDD0 + index.
constexpr U16 NAV_WYPT_TYPE_COUNT = 30;
constexpr U16 NAV_WYPT_TYPE_FIRST = 0xFDD0;
constexpr U16 NAV_WYPT_TYPE_NONE = 0xFDFF; // "no type": a plain name

typedef struct tag_NAV_CHINESE_WYPT_TYPE {
    U16 u16Code;                        // 0xFDD0 + index
    const ARRAY_OF_STRING_PTRS* pName;  // the type's name; NULL for no type
} NAV_CHINESE_WYPT_TYPE;

// Draws a name 3 pixels below the anchor (its baseline cell's lower-left),
// clipped to the bitmap; a leading type code is drawn as the type's name.
// The anchor's x moves to the end of the text.
void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pName);
// The name's width in pixels, as the function above draws it.
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pName);
// Width of the type name that a code stands for; 0 for no type.
U32 T_NAV_EDIT_u32GetWidthChineseWypt(const FONT_DEF* pFont, U16 u16TypeCode);
// The record of type index i (0..29); the "no type" record beyond.
NAV_CHINESE_WYPT_TYPE T_NAV_EDIT_sGetChineseWyptType(U32 u32Index);
// Next and previous character of a Unicode language's name alphabet; a
// character outside it goes to the first (next) or the last (previous).
U16 T_NAV_u16NextWCharInAlphabet(U32 u32Language, U16 u16Char);
U16 T_NAV_u16PrevWCharInAlphabet(U32 u32Language, U16 u16Char);

// The data boxes as the dictionary holds them: how they sit over the chart
// ("SDBO"), how decimals are drawn ("SFMT"), which descriptor each of the five
// boxes shows ("SIS1".."SIS5", or "SC50".."SC54" while navigating), and where
// the data-box column ends. Everything here reads only the dictionary, so any
// library may place itself right of the column.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_DATA_BOXES_OPTION : U32 {
    DATA_BOXES_OFF = 0,
    DATA_BOXES_OVERLAY = 1,
    DATA_BOXES_ON = 2,
} DATA_BOXES_OPTION;

typedef enum tag_DIGITS_FORMAT : U32 {
    DONT_FORCE = 0,
    SMALL_TENTHS = 1,
    LARGE_TENTHS = 2,
    NO_TENTHS = 3,
} DIGITS_FORMAT;

constexpr U32 T_INFO_DATA_BOX_COLUMN_WIDTH = 160;
constexpr int T_INFO_NUMBER_OF_BOXES = 5;

// The two selection tables, box 1 (top) first.
extern const FOURCHARID fcidSelectionTrackChart[T_INFO_NUMBER_OF_BOXES]; // "SIS1".."SIS5"
extern const FOURCHARID fcidSelectionSonar[T_INFO_NUMBER_OF_BOXES];      // the same keys
extern const FOURCHARID fcidSelectionNavigation[T_INFO_NUMBER_OF_BOXES]; // "SC50".."SC54"

// TRUE when the item exists, is valid and its value is not zero ("INIP":
// navigation in progress).
BOOLEAN T_INFO_bFCIDNonZero(FOURCHARID fcid);
// The selection table in force: the navigation one while "INIP" says so.
const FOURCHARID* T_INFO_pCurrentSelection(void);
// TRUE when the setting exists, holds a D_FCID value other than 0 and the
// descriptor of that key exists.
BOOLEAN T_INFO_bFCIDIsValidSelection(FOURCHARID fcidSetting);
// The same for box nBox (0 top .. 4) of the selection in force; FALSE outside.
BOOLEAN T_INFO_bFCIDIsValidBoxSelection(int nBox);
// The descriptor key box nBox of the selection in force names, 0 for "Off",
// a setting that is not a key, or nBox outside 0..4.
FOURCHARID T_INFO_fcidSelectedBox(int nBox);

// x of the first column right of the data-box column: 160 or 0. The column
// is there in "Boxes" mode (always in the diagnostic views 151..153), never
// in views 0..6 and 155..159, and only while a box names a descriptor.
U32 T_INFO_u32XOrigin(void);

// The one-second blink phase (the information task flips it).
BOOLEAN T_INFO_bBlinkState(void);
void T_INFO_vSetBlinkState(BOOLEAN bOn);

// Box renderers of D_POINTER descriptors. A descriptor's value is only ever
// called when its publisher registered that very function under that key
// (which begins with "B" or "Q"): a selection may name any item, and a
// pointer item that is no renderer must not be called.
// Registering a function under a key that already has one replaces it; FALSE
// for a key that is no descriptor key, a null function or a full table.
BOOLEAN T_INFO_bRegisterBoxRenderer(FOURCHARID fcidDescriptor, const void* pfnRender);
// The renderer to call for a descriptor: its value when the descriptor exists
// with type D_POINTER and that value is the function registered under the
// key; NULL otherwise (the slot is drawn empty).
const void* T_INFO_pBoxRenderer(FOURCHARID fcidDescriptor);
// Forgets every registration (tests).
void T_INFO_vClearBoxRenderers(void);

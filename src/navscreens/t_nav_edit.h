// The navigation edit screens: modal panels over the chart, one open at a
// time (the waypoint and point lists, the lake lists, the track appearance
// and defaults, the AIS limits and target list, and the single-item screens).
// A Setup opens a screen in its caller's task; keys come through the
// navigation task (T_NAV_EDIT_bHandleKeys first), drawing through the view
// task on NAV_EDIT_LAYER, confirmation answers from the message-box task.
// The state and every screen record are guarded by RES_NAV_EDIT; the store's
// and the AIS pool's mutexes are taken inside it.
//
// Also: waypoint, route and track names as the editing screens draw and
// measure them: in the two-byte languages a waypoint name may begin with a
// waypoint-type code (0xFDD0 + type), shown as the type's name; and the
// name alphabets the character editors step through in those languages.
#pragma once
#include "core/u_language.h"
#include "core/u_wypt_type.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"
#include "kernel/l_types.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_target.h"
#include "position/ais_pool.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_NAV_EDIT_STATE : S32 {
    NAV_EDIT_NONE = 0,
    NAV_EDIT_SELECT_TRACK = 1,
    NAV_EDIT_CURRENT_TRACK_APPEARANCE = 2,
    NAV_EDIT_TRACK = 3,
    NAV_EDIT_TRACK_DEFAULT = 4,
    NAV_EDIT_SELECT_WAYPOINT = 5,
    NAV_EDIT_WAYPOINT = 6,
    NAV_EDIT_SELECT_ROUTE = 7,
    NAV_EDIT_ROUTE = 8,
    NAV_EDIT_ROUTE_INFO = 9,
    NAV_EDIT_AIS_CPA_LIMIT = 10,
    NAV_AIS_LIST = 11,
    NAV_EDIT_SELECT_TWR_POINT = 12,
    NAV_EDIT_SELECT_TWR_POINT_ACTION = 13, // reserved: nothing enters it
} NAV_EDIT_STATE;

// The open screen (NAV_EDIT_NONE when none).
NAV_EDIT_STATE T_NAV_EDIT_eState(void);
// TRUE when an open screen took the key.
BOOLEAN T_NAV_EDIT_bHandleKeys(const MSG_KEY_CHANGE* pKey);
// Draw callback of NAV_EDIT_LAYER.
void T_NAV_EDIT_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// Closes whatever is open without taking RES_NAV_EDIT (callers may hold the
// store's mutex): only the state, the keys and the layer.
void T_NAV_EDIT_vResetState(void);
// Closes whatever is open and sets the list order "SNWS" to 0 at u32Priority.
void T_NAV_EDIT_vReset(U32 u32Priority);
// The title box of the single-item screens, and the scroll tab: a rule from
// the anchor over u32Width with the up/down/both icon hanging below it.
void T_NAV_vDrawTitleBoxString(BITMAP* pBitmap, const char* pTitle);
void T_NAV_vDrawScrollTab(BITMAP* pBitmap, POINT* pAnchor, U32 u32Width, BOOLEAN bUp, BOOLEAN bDown);

// ---- selection lists ----
// The stored waypoints sorted by "SNWS" (man-overboard ones first). FALSE,
// nothing opened, when there are none. With a confirmation the choice is
// asked first.
BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(NAV_WAYPOINT_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked);
// Waypoints and routes in one list; with bIncludeStartEnd every route is
// listed twice, by its start and by its end. Opens even when empty; TRUE
// when the list has entries.
BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(NAV_POINT_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked,
                                        BOOLEAN bIncludeStartEnd, BOOLEAN bAllowFlyoutPositionMenu);
// The lakes of the lake-chart card (type 0) and of the fishing-prediction
// cards (type 1) by letter group; FALSE when no letter group has a lake.
BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(NAV_LAKE_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle);
BOOLEAN T_NAV_EDIT_bSelectGmqLakeListSetup(NAV_GMQ_LAKE_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                           const ARRAY_OF_STRING_PTRS* pTitle);

typedef enum tag_NAV_LAKELIST_SORT_ORDER : S32 {
    NAV_LAKELIST_SORT_BY_A_F = 0,
    NAV_LAKELIST_SORT_BY_G_L = 1,
    NAV_LAKELIST_SORT_BY_M_R = 2,
    NAV_LAKELIST_SORT_BY_S_Z = 3,
    NAV_LAKELIST_SORT_BY_HI_DEF = 4,
    NAV_LAKELIST_SORT_BY_SIZEOFLIST = 5,
} NAV_LAKELIST_SORT_ORDER;
// Fills pu16Buffer (3,000 entries) with the record numbers of the group in
// name order, A-Z folded, and sets the open list's count.
void T_NAV_EDIT_vGetSortedLakeLists(NAV_LAKELIST_SORT_ORDER eGroup, U16* pu16Buffer, U32 u32ListType);
// The lake's map-metre point and the chart scale that shows it whole; FALSE,
// outputs untouched, for a record the lake-chart list does not hold.
BOOLEAN T_NAV_vCopyLakeListPoint(U32 nIndex, POINT* pptMM, S32* ps32Scale);
// ---- track appearance ----
// The live track's visibility, style and colour ("SCTV", "SNCP", "SNCC"),
// and the look new tracks get ("SNDV", "SNDS", "SNRC", "SNDC").
void T_NAV_EDIT_vCurrentTrackAppearanceSetup(void);
void T_NAV_EDIT_vTrackDefaultsSetup(void);

// ---- AIS screens ----
// The CPA ("SCPA", nautical miles) and TCPA ("STCP", seconds) limits; never refused.
void T_NAV_EDIT_vAisLimitsSetUp(void);
// The targets of the AIS pool; FALSE, nothing opened, with "SAIS" off or no target.
BOOLEAN T_NAV_vAisTargetListSetup(void);
// Draw callback of the target list (on NAV_EDIT_LAYER).
void T_NAV_vAisRenderTargetList(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// The NMEA task dropped the target of that MMSI at that index (it may hold
// RES_AIS_DATA): the open list keeps to its vessel.
void T_NAV_vDeleteTargetListIndex(ULONG nMMSI, S32 index);
// Puts the chart cursor on a target: a good click, or refused without a boat
// position and heading or a target position.
void T_NAV_vCursorToAisPoint(const ais_DeviceInfo* pTarget);

// ---- single-item screens (nothing in the unit opens them) ----
typedef void (*NAV_ITEM_DONE)(U32 nIndex);
typedef void (*NAV_ROUTE_SELECTED)(U32 nIndex, BOOLEAN bReverse);
// One stored waypoint's name, position and icon; the save callback after a
// save, the cancel callback when left without one.
void T_NAV_EDIT_vEditWaypointSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                   const ARRAY_OF_STRING_PTRS* pTitle);
// The stored tracks by name; FALSE, nothing opened, when there are none.
BOOLEAN T_NAV_EDIT_bSelectTrackSetup(NAV_ITEM_DONE pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                     const ARRAY_OF_STRING_PTRS* pTitle);
// One stored track's name, visibility, style and colour.
void T_NAV_EDIT_vEditTrackSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                const ARRAY_OF_STRING_PTRS* pTitle);
// The stored routes by name, with a Direction row when bAskDirection;
// FALSE, nothing opened, when there are none.
BOOLEAN T_NAV_EDIT_bSelectRouteSetup(BOOLEAN bAskDirection, NAV_ROUTE_SELECTED pSelect,
                                     const ARRAY_OF_STRING_PTRS* pConfirmation, const ARRAY_OF_STRING_PTRS* pTitle);
// One stored route's name and waypoints.
void T_NAV_EDIT_vEditRouteSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                const ARRAY_OF_STRING_PTRS* pTitle);
// A stored route's legs: bearing and distance of each, and from the boat.
void T_NAV_EDIT_vRouteInfoSetup(U32 nIndex, const ARRAY_OF_STRING_PTRS* pTitle);

// Byte comparisons with only A-Z folded: -1, 0 or 1. The limited form
// compares at most u32Max characters, and at least the first.
S32 T_NAV_EDIT_s32StrcmpIgnoreCase(const char* pA, const char* pB);
S32 T_NAV_EDIT_s32StrncmpIgnoreCase(const char* pA, const char* pB, U32 u32Max);


// Draws a waypoint, route or track name with its lower-left corner 3 pixels
// above the anchor, a leading type code (two-byte languages) as the type's
// name; nothing when the anchor lies outside the clip rectangle or the name
// would pass its right edge. The caller's name is left as it is.
void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pName);
// The name's width: in Korean and the Chinese languages its first character
// is read as a type code (the type name's width, or 2 without one).
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pName);
// Width of the type name of a code in the current language; 2 for no type.
U32 T_NAV_EDIT_u32GetWidthChineseWypt(const FONT_DEF* pFont, U16 u16TypeCode);
// Draws the type name of a code; without one the anchor only moves 2 right.
void T_NAV_EDIT_vPutChineseWypt(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                U16 u16TypeCode);
// The row of the type table (0..30, the end row last); NULL beyond it, as
// for the rows a name's second byte selects past the table.
const CHINESE_WPT_TYPE* T_NAV_EDIT_sGetChineseWyptType(U32 u32Row);
// Next and previous character of a Unicode language's name alphabet; a
// character outside it goes to the first (next) or the last (previous).
U16 T_NAV_u16NextWCharInAlphabet(U32 u32Language, U16 u16Char);
U16 T_NAV_u16PrevWCharInAlphabet(U32 u32Language, U16 u16Char);
// The same on a language's 8-bit name alphabet; the wide-text languages
// step through the English one here.
char T_NAV_cNextCharInAlphabet(U32 u32Language, char c);
char T_NAV_cPrevCharInAlphabet(U32 u32Language, char c);

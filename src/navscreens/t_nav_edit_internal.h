// The records of the navigation edit screens, shared by the module's files
// and its tests. Every field is guarded by RES_NAV_EDIT, except the state
// and opening count, which the lock-free reset also writes.
#pragma once
#include <atomic>

#include "core/h_units.h"
#include "geo/u_nav.h"
#include "navdata/u_nav_records.h"
#include "navscreens/t_nav_edit.h"

namespace tnavedit {

constexpr U32 kListMax = 3000;      // waypoint slots, lake records of a group
constexpr U32 kPointListMax = 3100; // 3,000 waypoints and both ends of 50 routes
constexpr S32 kRowsPerPage = 6;

struct WptSel {
    S32 nPosition; // -1: the sort row
    S32 nTop;      // -1: the sort row is on the page
    U16* au16SortedIndexes;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    NAV_LAKELIST_SORT_ORDER eSortByLakeList;
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    NAV_WAYPOINT_SELECTED pSelect;       // waypoint and lake-chart lists
    const ARRAY_OF_STRING_PTRS* pConfirmation;
    NAV_GMQ_LAKE_SELECTED pSelectSigned; // the fishing-prediction lake list
};

struct TwrPointSel {
    S32 nPosition;
    S32 nTop;
    ST_POINT_TYPE_INDEX* atSortedList;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    NAV_POINT_SELECTED pSelect;
    const ARRAY_OF_STRING_PTRS* pConfirmation;
    BOOLEAN bAllowFlyoutPositionMenu;
    BOOLEAN bIncludeStartEnd;
};

enum AIS_EDIT_STATE : S32 {
    AIS_EDIT_NONE = 0,
    AIS_EDIT_CPA = 1,
    AIS_EDIT_CPA_VALUE = 2,
    AIS_EDIT_TCPA = 3,
    AIS_EDIT_TCPA_VALUE = 4,
    AIS_EDIT_SAVE = 5,
};

// The limit texts hold one character a cell: 8-bit, or 16-bit big-endian
// while a wide-text language is shown.
struct AisEdit {
    AIS_EDIT_STATE eState;
    S32 nPosition;
    U32 nLang;
    char sCPA[16];
    char sTCPA[12];
    float fCPA;
    U32 nTCPA;
    BOOLEAN bCPADirty;
    BOOLEAN bTCPADirty;
    BOOLEAN bWide;
};

// Guarded by RES_AIS_DATA alone.
struct AisList {
    S32 nSelIndex;
    U32 nMMSI;
    U32 nLang;
    S32 nStartIndex;
};

enum TRK_EDIT_STATE : S32 {
    TRK_EDIT_NONE = 0,
    TRK_EDIT_NAME = 1,
    TRK_EDIT_NAME_VALUE = 2,
    TRK_EDIT_VISIBILITY = 3,
    TRK_EDIT_VISIBILITY_VALUE = 4,
    TRK_EDIT_STYLE = 5,
    TRK_EDIT_STYLE_VALUE = 6,
    TRK_EDIT_COLOR = 7,
    TRK_EDIT_COLOR_VALUE = 8,
    TRK_EDIT_SAVE = 9,
};

// A name being edited: one 16-bit character a cell, 0 after the last.
constexpr U32 kNameCellsMax = 10;
struct EditName {
    U16 c[kNameCellsMax + 1];
    U32 nCells; // the editor's cells: 5 waypoint, 9 track, 4 route
    BOOLEAN bChanged;
};
// The stored name (8-bit, or 16-bit big-endian) into cells, cut to nCells.
void NameLoad(EditName& n, const char* stored, U32 storedSize, U32 nCells);
// The cells as a stored name in the current text mode (16-bit in a
// wide-text language, else 8-bit), terminated within storedSize.
void NameStore(const EditName& n, char* stored, U32 storedSize);
// The next (up) or previous character of the name alphabet; with
// bTypeCodes the waypoint type codes and their end code instead.
U16 NameStep(U16 c, bool up, U32 nLang, bool bTypeCodes);
// Drops trailing blanks (plain or ideographic).
void NameTrim(EditName& n);
// The cells drawn one by one from (x, baseline); the one at nCursor (or
// none when negative) boxed and the rest shifted right.
void NameDraw(BITMAP* pBitmap, S32 x, S32 baseline, const EditName& n, S32 nCursor, bool bTypeAt0);
bool IsBlank(U16 c);

struct TrkEdit {
    TRK_EDIT_STATE eState;
    S32 nPosition;
    U32 nIndex;
    U32 nLang;
    void (*pSave)(U32 nIndex);
    void (*pCancel)(U32 nIndex);
    BOOLEAN bDirty;
    BOOLEAN bVisible;
    U32 u32Style;       // 0 breadcrumbs .. 3 wide line
    U32 u32ActualColor; // 0..15
    U32 u32ColorSetting; // the default screen's 0..16, 16 random
    BOOLEAN bVisibleDirty, bColorDirty, bStyleDirty;
    BOOLEAN bUseRandomColor;
    // The track edit screen's stored track.
    EditName name;
    U16 u16Count;
    U32 u32DateTime;
};

enum WPT_EDIT_STATE : S32 {
    WPT_EDIT_NONE = 0,
    WPT_EDIT_NAME = 1,
    WPT_EDIT_NAME_VALUE = 2,
    WPT_EDIT_LAT = 3,
    WPT_EDIT_LAT_VALUE = 4,
    WPT_EDIT_LON = 5,
    WPT_EDIT_LON_VALUE = 6,
    WPT_EDIT_ICON = 7,
    WPT_EDIT_ICON_VALUE = 8,
    WPT_EDIT_SAVE = 9,
    WPT_EDIT_STATE_COUNT = 10,
};

// Position texts one character a cell (the formatter's 8- or 16-bit text).
constexpr U32 kPosCells = 31;
struct WptEdit {
    WPT_EDIT_STATE eState;
    S32 nPosition; // cell of the name or position text
    U32 nIndex;
    WAYPOINT Waypoint;
    EditName name;
    U16 sLat[kPosCells + 1];
    U16 sLon[kPosCells + 1];
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    void (*pSave)(U32 nIndex);
    void (*pCancel)(U32 nIndex);
    BOOLEAN bLatDirty;
    BOOLEAN bLonDirty;
    BOOLEAN bDirty;
};

struct TrkSel {
    S32 nPosition;
    S32 nTop;
    U16 au16SortedIndexes[NAV_MAX_TRACKS];
    U32 nCount;
    U32 nLang;
    void (*pSelect)(U32 nIndex);
    const ARRAY_OF_STRING_PTRS* pConfirmation;
};

struct RteSel {
    S32 nPosition; // -1: the Direction row
    S32 nTop;
    U16 au16SortedIndexes[NAV_MAX_ROUTES];
    U32 nCount;
    U32 nLang;
    BOOLEAN bAskDirection;
    BOOLEAN bReverse;
    void (*pSelect)(U32 nIndex, BOOLEAN bReverse);
    const ARRAY_OF_STRING_PTRS* pConfirmation;
};

enum RTE_EDIT_STATE : S32 {
    RTE_EDIT_NONE = 0,
    RTE_EDIT_NAME = 1,
    RTE_EDIT_NAME_VALUE = 2,
    RTE_EDIT_WPTS = 3,
    RTE_EDIT_WPTS_ALL = 4,
    RTE_EDIT_WPTS_RTE = 5,
    RTE_EDIT_MENU_UP = 6,
    RTE_EDIT_MENU_DOWN = 7,
    RTE_EDIT_MENU_DEL = 8,
    RTE_EDIT_SAVE = 9,
};

struct RteEdit {
    S32 nPosition;
    S32 nTop;
    U16* au16SortedIndexes;
    RTE_EDIT_STATE eState;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    S32 nRtePosition;
    S32 nRteTop;
    U32 nIndex;
    ROUTE Route;
    EditName name;
    U32 nLang;
    void (*pSave)(U32 nIndex);
    void (*pCancel)(U32 nIndex);
    BOOLEAN bDirty;
};

struct RteInfo {
    S32 nRteTop; // -1: the Current Position row
    U32 nIndex;
    ROUTE Route;
    U32 nLang;
    UNIT_TYPE unitsBRG;
    UNIT_TYPE unitsDTG;
    double fBRG[NAV_MAX_ROUTE_POINTS];
    double fDTG[NAV_MAX_ROUTE_POINTS];
    BOOLEAN abLeg[NAV_MAX_ROUTE_POINTS]; // the leg's figures were worked out
};

// Which screen asked a confirmation: its answer acts only while that same
// opening is still on screen.
struct Ticket {
    NAV_EDIT_STATE eState;
    U32 u32Opening;
};

struct Module {
    std::atomic<NAV_EDIT_STATE> eState{NAV_EDIT_NONE};
    std::atomic<U32> u32Opening{0};
    const ARRAY_OF_STRING_PTRS* pTitle = nullptr;
    BOOLEAN bLakeListMode = FALSE;
    BOOLEAN bGmqLakeListMode = FALSE;
    Ticket ticket = {NAV_EDIT_NONE, 0};
};

extern Module s_edit;
extern WptSel s_WptSel;
extern TwrPointSel s_TwrPointSel;
extern U16 s_au16SortedIndexes[kListMax];
extern ST_POINT_TYPE_INDEX s_atPointList[kPointListMax];
extern AisEdit s_AisEdit;
extern TrkEdit s_TrkEdit;
extern AisList s_AisList;
extern WptEdit s_WptEdit;
extern TrkSel s_TrkSel;
extern RteSel s_RteSel;
extern RteEdit s_RteEdit;
extern RteInfo s_RteInfo;

// Opening and closing (the caller holds RES_NAV_EDIT for Open). Open sets
// the state before the keys and the layer; Close clears it before they go.
void Open(NAV_EDIT_STATE eState, const ARRAY_OF_STRING_PTRS* pTitle, DRAW_FUNCTION* pfnDraw);
void Close(void);
// Records which screen is asking, and tells whether its answer still applies.
void Ask(void);
bool StillAsked(void);
void Click(bool bGood);
bool FirstPress(const MSG_KEY_CHANGE* pKey);
bool IsCursor(const MSG_KEY_CHANGE* pKey, CURSOR_POSITION dir);
// The language's text of a language object, in the screen's language.
const char* Text(const ARRAY_OF_STRING_PTRS* p, U32 nLang);
NAV_FORMAT_ENUM PositionFormat(void);
// Left edge of a w-pixel panel centred right of the data-box column.
S32 PanelLeft(U32 u32Width);
// The three-rectangle frame of the selected row, and the action arrow.
void DrawSelectionFrame(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h);
void DrawActionArrow(BITMAP* pBitmap, S32 xRight, S32 y, U32 h);
const FONT_DEF* Font17(bool bBold);
const FONT_DEF* Font14(bool bBold);
// Draws a text of the current text mode; returns its width.
U32 Width(const FONT_DEF* pFont, const char* pText);
void Put(BITMAP* pBitmap, COLOR color, S32 x, S32 y, const FONT_DEF* pFont, const char* pText);
COLOR Colour(U32 u32Entry);

// The screens' key handlers: TRUE when taken.
bool ListKeys(const MSG_KEY_CHANGE* pKey);
bool TwrPointKeys(const MSG_KEY_CHANGE* pKey);
bool AisLimitKeys(const MSG_KEY_CHANGE* pKey);
bool AisListKeys(const MSG_KEY_CHANGE* pKey);
void AisLimitsRender(BITMAP* pBitmap);
bool TrackAppearanceKeys(const MSG_KEY_CHANGE* pKey);
void TrackAppearanceRender(BITMAP* pBitmap);
bool EditWaypointKeys(const MSG_KEY_CHANGE* pKey);
bool SelectTrackKeys(const MSG_KEY_CHANGE* pKey);
bool EditTrackKeys(const MSG_KEY_CHANGE* pKey);
bool SelectRouteKeys(const MSG_KEY_CHANGE* pKey);
bool RouteInfoKeys(const MSG_KEY_CHANGE* pKey);
// Width of the route edit's Up/Down/Delete menu in a language.
U32 RouteMenuWidth(U32 nLang);
// The row label of the single-item screens: selected, a frame 9 wider than
// the label and 33 high at (295, baseline - 5), filled inside.
void DrawRowLabel(BITMAP* pBitmap, S32 x, S32 baseline, const char* pLabel, bool bSelected);
// The Save row of the single-item screens at (x, baseline).
void DrawSaveRow(BITMAP* pBitmap, S32 x, S32 baseline, const char* pLabel, bool bSelected);
// The "Created" line at (x, y): text, time and the date ending at xDateEnd.
void DrawCreated(BITMAP* pBitmap, S32 x, S32 y, U32 u32DateTime, U32 nLang, S32 xDateEnd, bool bCentreDate);
// The single-item screens' framed panel: four rounded boxes of the given
// corner radius, each a pixel inside the one before; the innermost filled,
// rounded or square.
void DrawFramedPanel(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h, U32 radius, bool bRoundedFill);
// The item box (382 x 78 at x 289) above a panel: filled when bFilled, else
// only its two inner rims over what lies below.
void DrawItemBox(BITMAP* pBitmap, S32 y, bool bFilled);
// The rows' frame of the waypoint and track edit screens at (290, y).
void DrawEditFrame(BITMAP* pBitmap, S32 y);
// A selected list row of the single-item screens: frame, fill and the
// arrow at xArrow (its tip level with top + 3).
void DrawSelectedRow(BITMAP* pBitmap, S32 x, S32 top, U32 w, S32 xArrow);
// A stored name (8-bit or 16-bit) of at most size bytes, terminated here
// and drawn with its baseline at y.
void DrawStoredName(BITMAP* pBitmap, S32 x, S32 y, const char* pStored, U32 size);
// UP and DOWN over a list's rows first .. count - 1, rows to a page; bWrap
// (the lake lists, whose first row is the sort row -1) wraps round.
bool MoveRow(const MSG_KEY_CHANGE* pKey, S32& pos, S32& top, U32 count, bool bWrap, S32 first = -1,
             S32 rows = kRowsPerPage);

// Every record back to closed and empty, without messages (tests).
void ResetState(void);

// A lake of the list being sorted: its name, looked up once rather than on
// every comparison, and its record number.
struct LakeKey {
    const char* pName;
    U16 u16Record;
};

} // namespace tnavedit

// The qsort comparisons of the lake-chart list (type 0) and the fishing
// list (type 1) over tnavedit::LakeKey entries: names byte by byte, only A
// to Z folded, bytes unsigned.
int T_NAV_EDIT_nCompareLakeListItemsByName(const void* pA, const void* pB);
int T_NAV_EDIT_nCompareGmqLakeListItemsByName(const void* pA, const void* pB);

// The confirmation answers of the lists (message-box task).
void T_NAV_vSWSelect(void);
void T_NAV_vSWCancel(void);
void T_NAV_vSelectTWRPoint(void);
// The limit screen's editing steps (the editor state names the field) and
// its confirmation answers.
void T_NAV_vAisLimitsUp(tnavedit::AIS_EDIT_STATE eEditor);
void T_NAV_vAisLimitsDown(tnavedit::AIS_EDIT_STATE eEditor);
void T_NAV_vAisLimitsLeft(tnavedit::AIS_EDIT_STATE eEditor);
void T_NAV_vAisLimitsRight(tnavedit::AIS_EDIT_STATE eEditor);
void T_NAV_EDIT_vAisLimitsSaveTCPAUsingCheckKey(void);
void T_NAV_vAisLimitsSave(void);
void T_NAV_vAisLimitsCancel(void);
// The track screens' answers: save the current track's look, the defaults,
// or neither.
void T_NAV_vZIZSave(void);
void T_NAV_vEDTSave(void);
void T_NAV_vETCancel(void);
// The single-item screens' answers and drawings.
void T_NAV_vEWSave(void);
void T_NAV_vEWCancel(void);
// FALSE, the screen left open, when the store refuses the save.
BOOLEAN T_NAV_bEWSaveCommon(void);
void T_NAV_vSTSelect(void);
void T_NAV_vSTCancel(void);
void T_NAV_vETSave(void);
void T_NAV_vSRSelect(void);
void T_NAV_vSRCancel(void);
void T_NAV_vERSave(void);
void T_NAV_vERCancel(void);
BOOLEAN T_NAV_vEditRouteHandleKeys(const MSG_KEY_CHANGE* pKey);
void T_NAV_vEditWaypointRender(BITMAP* pBitmap);
void T_NAV_vSelectTrackRender(BITMAP* pBitmap);
void T_NAV_vEditTrackRender(BITMAP* pBitmap);
void T_NAV_vSelectRouteRender(BITMAP* pBitmap);
void T_NAV_vEditRouteRender(BITMAP* pBitmap);
void T_NAV_vRouteInfoRender(BITMAP* pBitmap);
// Drawings of states 5 and 12.
void T_NAV_vSelectWaypointRender(BITMAP* pBitmap);
void T_NAV_vSelectTWRPointRender(BITMAP* pBitmap);

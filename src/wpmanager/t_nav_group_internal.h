// The manager's module state, for its own files and its tests.
//
// The page model (focus, mode, current directory, the listed ids and the
// page window over them, bar texts, popups) lives in one record. Every
// change to it is made under RES_NAV_DATA: the navigation task (keys,
// ticks, refreshes), the menu task (opening), the message-box task
// (confirmation answers) and the view task (drawing) all reach it.
#pragma once
#include "kernel/l_seam.h"
#include <atomic>

#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "navdata/u_nav_records.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef struct tag_T_NAV_GROUP_STATE {
    // s_bWaypointInVisibleGroup: written by the navigation task, read by the
    // view task without a lock.
    std::atomic<BOOLEAN> abWaypointInVisibleGroup[NAV_MAX_WAYPOINTS];
    // s_u16NewMarkedWpUid: the waypoint a mark created, highlighted next.
    U16 u16NewMarkedWpUid;
} T_NAV_GROUP_STATE;

T_NAV_GROUP_STATE* T_NAV_GROUP_pState(void);

// ---- the page model ----

constexpr U32 GROUP_MGR_LIST_SIZE = 3100;   // every id list: 3000 slots + 50 routes + 50 tracks
constexpr U32 GROUP_MGR_SHOW_SIZE = 32;     // s_u16ShowItemIDs
constexpr U16 GROUP_MGR_ROWS_PER_PAGE = 6;  // set at every opening
constexpr U32 GROUP_MGR_PATH_DEPTH = 16;
constexpr U32 GROUP_MGR_PATH_NAME = 20;     // bytes per path entry (two-byte names fit)
constexpr U32 GROUP_MGR_BAR_TEXT = 64;
constexpr U32 GROUP_MGR_INSTRUCTION_TEXT = 256;
constexpr S32 GROUP_MGR_SCALE_MIN = 8;      // "INCN"
constexpr S32 GROUP_MGR_SCALE_MAX = 25;

typedef enum tag_GROUP_MGR_INPUT_STATE : S32 {
    STATE_SLEEP = 0,
    STATE_ITEM_LIST = 1,
    STATE_OPTIONS_MENU = 2, // the lower bar
    STATE_SORTBY_MENU = 3,  // the upper bar
} GROUP_MGR_INPUT_STATE;

typedef enum tag_GROUP_MGR_MODE : S32 {
    MODE_INVALID = 0,
    MODE_BROWSE = 1,
    MODE_EDIT_GROUP = 2,
    MODE_EDIT_ROUTE = 3,
    MODE_MULTI_SELECT = 4,
    MODE_SEARCH = 5,
    MODE_PASTE = 6,
    MODE_WAYPOINTSETTINGS = 7,
    MODE_REORDER_WAYPOINT_IN_ROUTE = 8,
} GROUP_MGR_MODE;

typedef enum tag_SORTBY_ORDER : S32 {
    SORTBY_ATOZ = 0,
    SORTBY_ZTOA = 1,
    SORTBY_NEWEST = 2,
    SORTBY_OLDEST = 3,
    SORTBY_DISTANCE = 4,
    SORTBY_ICON = 5,
} SORTBY_ORDER;

typedef enum tag_GROUP_MGR_MULTI_SELECT_MODE : S32 {
    GROUP_MULTI_SELECT_INVALID = 0,
    GROUP_MULTI_SELECT_DELETE = 1,
    GROUP_MULTI_SELECT_EXPORT = 2,
    GROUP_MULTI_SELECT_DUPLICATE = 3,
    GROUP_MULTI_SELECT_MOVE = 4,
    GROUP_MULTI_SELECT_SHARE = 5,
    GROUP_MULTI_SELECT_LOCK = 6,
    GROUP_MULTI_SELECT_SHOW = 7,
    GROUP_MULTI_SELECT_HIDE = 8,
    GROUP_MULTI_SELECT_SETWAYPOINTICON = 9,
} GROUP_MGR_MULTI_SELECT_MODE;

// Kind of a listed id (the item-id table); ITEM_NONE for 0xFFFF, any id of
// another form, and other units' tracks.
typedef enum tag_GROUP_MGR_ITEM_KIND : S32 {
    ITEM_NONE = 0,
    ITEM_WAYPOINT = 1,
    ITEM_ROUTE = 2,
    ITEM_TRACK = 3,
    ITEM_GROUP = 4,
} GROUP_MGR_ITEM_KIND;
GROUP_MGR_ITEM_KIND T_NAV_GROUP_eItemKind(U16 id);

// The head of every popup (menus, edit windows, timed notes).
struct tag_POPUP_WINDOW;
typedef void (*POPUP_DRAW_FUNC)(struct tag_POPUP_WINDOW* pPopup, BITMAP* pBitmap);
typedef BOOLEAN (*POPUP_KEY_FUNC)(struct tag_POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey);
typedef void (*POPUP_DESTROY_FUNC)(struct tag_POPUP_WINDOW* pPopup);
typedef struct tag_POPUP_WINDOW {
    const ARRAY_OF_STRING_PTRS* strTitle;
    BOOLEAN bActive;
    POINT ptAnchor; // screen pixels, y up; a menu's top-left corner
    S32 nWidth;
    S32 nHeight;
    const char* const* ppStrFooter;
    POPUP_DRAW_FUNC pDrawFunc;
    POPUP_KEY_FUNC pKeyHandleFunc;
    POPUP_DESTROY_FUNC pDestoryFunc;
    void* pData;
} POPUP_WINDOW;

// A timed note. It keeps its own copy of the text, 8-bit or wide, cut to
// fit; callers may reuse or free theirs at once.
constexpr U32 NOTE_TEXT_SIZE = 256;
typedef struct tag_POPUP_ALARMWINDOW {
    POPUP_WINDOW parent; // only bActive and pDrawFunc are used
    char pStrMessage[NOTE_TEXT_SIZE];
    U32 nUINoteCountdown;
    BOOLEAN (*pExitHandleFunc)(void);
} POPUP_ALARMWINDOW;

typedef void (*GROUP_MGR_ACTION)(void);

typedef struct tag_T_NAV_GROUP_PAGE {
    GROUP_MGR_INPUT_STATE eInputState;     // s_InputState
    GROUP_MGR_MODE eMode;                  // s_GroupMgrMode
    GROUP_MGR_MULTI_SELECT_MODE eMultiSelectMode;
    GROUP_MGR_ACTION pfnMultiSelectDone;
    BOOLEAN bWPMWindowUp;
    U16 u16CurrentGroupID;                 // a group or a route id
    U16 u16ParentGroupID;
    U16 u16CurrentEditGroupID;
    char strGroupPath[GROUP_MGR_PATH_DEPTH][GROUP_MGR_PATH_NAME];
    U16 u16CurrentGroupPathDepth;
    U16 au16ListIDs[GROUP_MGR_LIST_SIZE];  // in display order
    U16 u16ListCount;
    U16 au16CurrentParentID[GROUP_MGR_LIST_SIZE]; // search results: each item's parent
    U16 au16CurrentGrandParentID[GROUP_MGR_LIST_SIZE];
    U16 u16MaxShowItems;
    U16 u16FirstShowItemIndexInList;
    U16 u16ShowItemsCount;
    U16 au16ShowItemIDs[GROUP_MGR_SHOW_SIZE];
    U16 au16ShowCurrentParentID[GROUP_MGR_SHOW_SIZE];
    U16 u16HighlightIndex;                 // row of the page, 0xFFFF none
    U16 au16SelectedIDs[GROUP_MGR_LIST_SIZE];
    U16 au16SelectedIDParents[GROUP_MGR_LIST_SIZE];
    U16 au16SelectedIDGrandparents[GROUP_MGR_LIST_SIZE];
    U16 u16SelectedCount;
    U32 au32GroupEditUndoList[GROUP_MGR_LIST_SIZE];
    U32 u32GroupEditUndoListCount;
    U16 u16GroupIndexBackupForDelete;      // a group "Add Items" made, still being filled; 0xFFFF none
    SORTBY_ORDER eSortByOrder;
    S16 s16SortByMenuSelection;            // 0..5
    char strHighSelectionBarText[GROUP_MGR_BAR_TEXT];
    char strLowSelectionBarText[GROUP_MGR_BAR_TEXT];
    char strInstructionText[GROUP_MGR_INSTRUCTION_TEXT];
    POPUP_WINDOW* pPopupWindow;            // open menu or edit window
    GROUP_MGR_ACTION pfnNavConfYes;
    GROUP_MGR_ACTION pfnNavConfNo;
} T_NAV_GROUP_PAGE;

// The one page record. Read or change it only under RES_NAV_DATA.
T_NAV_GROUP_PAGE* T_NAV_GROUP_pPage(void);

// Timed note shown, or NULL (t_nav_group_note).
POPUP_ALARMWINDOW* T_NAV_GROUP_pAlarmWindow(void);
// A copy of the note shown, taken under the notes' lock; FALSE when none.
BOOLEAN T_NAV_GROUP_bCopyAlarmWindow(POPUP_ALARMWINDOW* pCopy);

// The popup menus a key opens; the menu tables and their drawing are the
// popup module's.
typedef enum tag_GROUP_MGR_POPUP_KIND : S32 {
    POPUP_OPTIONS_NEW = 0,             // lower bar, browse: s_MenuNew
    POPUP_WAYPOINT_REORDER_IN_ROUTE,   // s_WaypointMenuReorderInRoute
    POPUP_WAYPOINT_EDIT,               // s_WaypointMenuEdit
    POPUP_GROUP_OPEN,                  // s_GroupMenuOpen
    POPUP_ROUTE_OPEN,                  // s_RouteMenuOpen
    POPUP_TRACK_EDIT,                  // s_TrackMenuEdit
    POPUP_ROUTE_EDIT_REORDER,          // s_RouteEditMenuReorder
    POPUP_SEARCH_JUMP_TO,              // s_GroupSearchJumpTo
    POPUP_MSB_SELECT_SHARE_LOCK,       // s_MenuMSBSelectForShareOrLock
    POPUP_MSB_DESELECT_SHARE_LOCK,     // s_MenuMSBDeselectForShareOrLock
    POPUP_MSB_OPEN_DUPLICATE,          // s_MenuMSBOpenForDuplicate
    POPUP_MSB_OPEN_SELECT,             // s_MenuMSBOpen, then s_MenuMSBSelect
    POPUP_MSB_OPEN_DESELECT,           // s_MenuMSBOpen, then s_MenuMSBDeSelect
} GROUP_MGR_POPUP_KIND;

// What the page's other modules (frame, list, preview, popups, sort) give
// the model; filled by T_NAV_GROUP_vInstallHooks's callers. A NULL entry:
// nothing there (no drawing, no preview scale, the popup refused).
typedef struct tag_T_NAV_GROUP_PAGE_PARTS {
    DRAW_FUNCTION* pfnRender;                       // the layer's draw callback
    void (*pfnComputeChartScale)(void);             // preview "INCN" for the highlighted item
    // Opens a popup at the anchor; TRUE when it opened (it gives its own click).
    BOOLEAN (*pfnOpenPopup)(GROUP_MGR_POPUP_KIND eKind, POINT ptAnchor, BOOLEAN bVerticalCentered);
    // The selection test of a row: item in directory under parent.
    BOOLEAN (*pfnItemSelected)(U16 u16Item, U16 u16Directory, U16 u16Parent);
} T_NAV_GROUP_PAGE_PARTS;
// Copied; NULL empties the table.
void T_NAV_GROUP_vSetPageParts(const T_NAV_GROUP_PAGE_PARTS* pParts);
const T_NAV_GROUP_PAGE_PARTS* T_NAV_GROUP_pPageParts(void);

// ---- model operations used by the other page modules (caller holds RES_NAV_DATA) ----

// Recomputes the page window from the list and the first index.
void T_NAV_GROUP_vFillPage(void);
// The id on the highlighted row, 0xFFFF for none.
U16 T_NAV_GROUP_u16HighlightedItem(void);
// Sorts s_u16ListIDs by the order (groups first, then by name, date, ...).
void T_NAV_GROUP_vSortByOrder(SORTBY_ORDER eOrder);
// Name of an item (waypoint, route, track, group) into out, at most n bytes
// with the terminator; "" for none.
void T_NAV_GROUP_vItemName(U16 id, char* out, U32 n);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_GROUP_PAGE_PARTS_SEAM;

// The waypoint manager's own popup menus: a tree of static entries per menu,
// drawn over the page and driven by the cursor keys; a leaf entry's action
// runs under RES_NAV_DATA once the menu has closed.
#pragma once
#include "wpmanager/t_nav_group_internal.h"

typedef enum tag_GROUP_MGR_MENU_ITEM_STATE : S32 {
    GROUP_MGR_MENU_ITEM_STATE_IDLE = 0,
    GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED = 1,
    GROUP_MGR_MENU_ITEM_STATE_EXPANDED = 2, // its submenu is open
} GROUP_MGR_MENU_ITEM_STATE;

typedef void (*GROUP_MGR_MENU_ACTION)(U32);

// One entry; the entries of a level form a doubly linked list, a submenu
// hangs from its parent entry. A level is drawn and closed through `next`
// only, so an entry no `next` reaches is never shown.
typedef struct tag_GROUP_MGR_MENU_ITEM {
    GROUP_MGR_MENU_ITEM_STATE status;
    const ARRAY_OF_STRING_PTRS* strName;
    struct tag_GROUP_MGR_MENU_ITEM* parent;
    struct tag_GROUP_MGR_MENU_ITEM* first_child;
    GROUP_MGR_MENU_ACTION p2Function; // leaf action, called with 0
    struct tag_GROUP_MGR_MENU_ITEM* last;
    struct tag_GROUP_MGR_MENU_ITEM* next;
} GROUP_MGR_MENU_ITEM;

typedef struct tag_POPUP_MENU_WINDOW {
    POPUP_WINDOW parent;
    GROUP_MGR_MENU_ITEM* pMenu; // first entry of the top level
    BOOLEAN bVeticalCentered;   // item menus TRUE, options menu FALSE; not used by the drawing
    void* pData;
} POPUP_MENU_WINDOW;

// Menu geometry: row height and the narrowest inner width.
constexpr S32 GROUP_MGR_MENU_ROW_H = 39;
constexpr S32 GROUP_MGR_MENU_MIN_W = 208;

// Opens the menu headed by pFirst at the anchor (its top-left corner) as the
// manager's popup window; good click.
void T_NAV_GROUP_vGeneralInitPopupMenu(GROUP_MGR_MENU_ITEM* pFirst, POINT ptAnchor, BOOLEAN bVeticalCentered);
void T_NAV_GROUP_vMenuWindowDraw(POPUP_WINDOW* pPopup, BITMAP* pBitmap);
// Draws one level at its anchor and, over it, its open submenu; FALSE for no item.
BOOLEAN T_NAV_GROUP_bMenuDraw(BITMAP* pBitmap, GROUP_MGR_MENU_ITEM* pFirst, POINT* pAnchor);
// FALSE when the menu has no items or none is highlighted.
BOOLEAN T_NAV_GROUP_bMenuWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey);
// Closes a popup: its destroy function under RES_NAV_DATA, then inactive.
void T_NAV_GROUP_vClosePopup(POPUP_WINDOW* pPopup);

// Opens the popup a key of the page asks for (the page's popup part).
BOOLEAN T_NAV_GROUP_bOpenPopup(GROUP_MGR_POPUP_KIND eKind, POINT ptAnchor, BOOLEAN bVerticalCentered);

// Size of a level as drawn: inner width W and height H (39 per entry).
void T_NAV_GROUP_vMenuLevelSize(GROUP_MGR_MENU_ITEM* pFirst, S32* pnInnerWidth, S32* pnHeight);

// The multi-selection "Open" popup runs on to "Select", or to "Deselect" for
// an item already selected (set before the popup opens).
void T_NAV_GROUP_vSetMSBOpenNext(BOOLEAN bSelected);

// Options menus of the lower bar.
extern GROUP_MGR_MENU_ITEM s_MenuNew, s_MenuNewShared, s_MenuMSODelete;
// Item menus of the list.
extern GROUP_MGR_MENU_ITEM s_WaypointMenuEdit, s_WaypointMenuReorderInRoute, s_GroupMenuOpen, s_RouteMenuOpen,
    s_TrackMenuEdit, s_RouteEditMenuReorder, s_GroupSearchJumpTo, s_sWaypointMenuCursorTo,
    s_MenuMSBOpenTrackRoutGroup;
// Multi-selection popups.
extern GROUP_MGR_MENU_ITEM s_MenuMSBOpen, s_MenuMSBSelect, s_MenuMSBDeSelect, s_MenuMSBOpenForDuplicate,
    s_MenuMSBSelectForShareOrLock, s_MenuMSBDeselectForShareOrLock;

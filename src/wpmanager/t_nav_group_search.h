// Search of the whole group tree by name, date, distance, icon or icon
// category: the criteria windows, the walk that lists every matching item
// with the directory that links it, the group path of the highlighted
// result, "Jump To", "Delete" and leaving the search. Runs in the navigation
// task under RES_NAV_DATA; the delete's Yes action in the message-box task.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

typedef enum tag_SEARCHBY_MENU_MODE : S32 {
    SEARCHBY_NAME = 0,
    SEARCHBY_DATE = 1,
    SEARCHBY_DISTANCE = 2,
    SEARCHBY_ICON = 3,
    SEARCHBY_ICON_CATEGORY = 4,
} SEARCHBY_MENU_MODE;

// A two-byte date text takes 18 bytes; the date formatter writes up to 32.
constexpr U32 SEARCH_DATE_TEXT = 32;
// Record names are at most 20 bytes; room for a two-byte terminator.
constexpr U32 SEARCH_NAME_TEXT = 24;
// Kind marks compared in place of an icon.
constexpr U8 SEARCH_MARK_GROUP = 200;
constexpr U8 SEARCH_MARK_ROUTE = 201;
constexpr U8 SEARCH_MARK_TRACK = 202;

// A search window's data, the running criterion, or one candidate.
typedef struct tag_SEARCHBYMODE {
    U8 u8Status;
    double fDistance;    // nautical miles
    double fDistanceMin;
    double fDistanceMax;
    U8 u8Icon;
    U16 u16Depth;
    char sDateTime[SEARCH_DATE_TEXT];
    POINT pt;
    char sName[SEARCH_NAME_TEXT];
    U8 u8IconCategory;
} SEARCHBYMODE;

// ---- menu actions (navigation task) ----
void T_NAV_GROUP_vSearchByName(U32 u32Ignored);
void T_NAV_GROUP_vSearchByDate(U32 u32Ignored);
void T_NAV_GROUP_vSearchByDistance(U32 u32Ignored);
void T_NAV_GROUP_vSearchByIcon(U32 u32Ignored);
void T_NAV_GROUP_vSearchByIconCategory(U32 u32Ignored);
void T_NAV_GROUP_vSearchJumpTo(U32 arg);
void T_NAV_GROUP_vSearchDeleteEX(U32 arg);

// ---- the search ----
// Runs the search of kind nIndex with the window's record pData and enters
// search mode. A distance search without a boat position shows "GPS Fix
// required for this operation" and changes nothing.
void T_NAV_GROUP_vSearchData(void* pData, U16 nIndex);
// Appends the matches below indexGroup (each group walked once, without
// recursion); stops when the result list is full.
void T_NAV_GROUP_vRecursionGetData(U16 indexGroup, U16 u16Parentindex, SEARCHBY_MENU_MODE ByMode);
// TRUE when the candidate matches the running criterion.
BOOLEAN T_NAV_GROUP_vComparionData(const void* pData, SEARCHBY_MENU_MODE ByMode);
// The group path of the highlighted result.
void T_NAV_GROUP_vGetRootPath(void);
// Yes action of "Confirm deletion" (mutex 9 held by the caller).
void T_NAV_GROUP_vSearchDelete(void);
void T_NAV_GROUP_vExitSearch(void);

// Fills the page's hooks for leaving a search and the result path.
void T_NAV_GROUP_SEARCH_vInstall(void);

// ---- state other modules and tests read ----
typedef struct tag_T_NAV_GROUP_SEARCH_STATE {
    SEARCHBY_MENU_MODE eSearchbyFlag;         // s_SearchbyFlag
    S32 eSearchbyIconCategoryFlag;            // s_SearchbyIconCategoryFlag
    SEARCHBYMODE criterion;                   // *s_pSearchByMode
    U16 u16SearchResultListCount;             // s_u16SearchResultListCount
    U16 u16HighLightSearchResultListIndex;    // s_u16HighLightSearchResultListIndex
} T_NAV_GROUP_SEARCH_STATE;
T_NAV_GROUP_SEARCH_STATE* T_NAV_GROUP_pSearchState(void);

// ---- the criteria windows ----
struct tag_POPUP_EDIT_WINDOW;
// Copies the edited fields into the window's record; always TRUE (a date
// that names no day gives the refusal tone and is searched as entered).
BOOLEAN T_NAV_GROUP_bUpdateSearch(struct tag_POPUP_EDIT_WINDOW* pEditWin);
// The window of a kind as its opener set it up (tests look at its fields).
struct tag_POPUP_EDIT_WINDOW* T_NAV_GROUP_pSearchWindow(SEARCHBY_MENU_MODE eKind);
// "mm/dd/yy" naming a day of a year 2000 + yy.
BOOLEAN T_NAV_GROUP_bSearchDateValid(const char* pDate);

// The fishing-prediction menu model shared by the task, the search actions
// and the drawing (and the tests).
#pragma once
#include <atomic>
#include <string>

#include "core/h_database.h"
#include "core/h_units.h"
#include "fishing/sfs_fishsearch.h"
#include "graphics/g_truetype.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum SFS_MenuTypeTag {
    SELECTOR = 0,
    ACTION = 1,
    CHECKBOX = 2,
    POPUP = 3,
    FLYOUT = 4,
    FLYOUT_SUBMENU = 5,
    SLIDER = 6,
    PNG_ACTION = 7,
} SFS_Menu_Type;

typedef enum SFS_TabTag { OPTIONS = 0, SPECIES = 1, ADVANCED = 2, NUM_TAB_PRIORITIES = 3 } SFS_Tab;

// A selector holds every choice of its rule list, so its value indexes the
// rule tables directly.
constexpr int SFS_MAX_CHOICES = SFS_MAX_TIMES_OF_DAY;

typedef struct SFS_menu_item {
    const ARRAY_OF_STRING_PTRS* pMenuTitle;
    const ARRAY_OF_STRING_PTRS* pParentMenuTitle;
    const ARRAY_OF_STRING_PTRS* pChoices[SFS_MAX_CHOICES];
    SFS_Menu_Type eMenuType;
    S16 s16NumChoices;
    S16 s16CurrentSelection;
    S16 s16CurrentSubMenuIndex;
    S16 s16CurrentFlyoutSubMenuIndex;
    S16 s16NumSubMenuItems;
    S16 s16NumFlyoutSubMenuItems;
    void (*p2Function)(void);
    SFS_menu_item* pNextMenu;
    SFS_menu_item* pSubMenu;
    SFS_menu_item* pFlyoutSubMenu;
    FOURCHARID fcid;
    BOOLEAN bActive;
} SFS_menu_item;

typedef struct SFS_TAB {
    const ARRAY_OF_STRING_PTRS* pTabTitle;
    S16 s16CurrentMenuIndex;
    S16 s16NumMenuItems;
    SFS_menu_item* pFirstItem;
} SFS_TAB;

// The menu's state; the drawing (view task) writes the highlight pointers,
// s_bPopupMenuUp, s_bSearching and s_bNoResults. The tabs, their lists and
// indices, the highlight pointers and the popup's window are read and
// written under RES_SFS by the keys, the item reactions and the drawing
// alike; it is never held across the lake's loading or an action (a search
// waits for the drawing). A search's start, its end and its outcome
// (s_bSearching, s_bNoResults, the engine's finished flag) change under it
// too; the action's wait only polls s_bSearching.
struct T_GILLMAP_STATE {
    SFS_TAB tabs[NUM_TAB_PRIORITIES];
    SFS_menu_item* pSelectedMenuItem;
    SFS_menu_item* pFirstSubmenu;
    SFS_menu_item* pSelectedSubmenuItem;
    SFS_menu_item* pFirstFlyoutSubmenu;
    SFS_menu_item* pSelectedFlyoutSubmenuItem;
    S16 s16CurrentTab;
    S16 s16ActiveSubMenus;
    S16 s16TopMenuIndex;
    S16 s16BottomMenuIndex;
    BOOLEAN bScrollUp, bScrollDown;
    std::atomic<BOOLEAN> bPopupMenuUp;
    char cLakeName[SFS_NAME_MAX + 1];
    SFS_FISH_SEARCH_INFO* pFishSearch;
    CAdvancedSearchData* pAdvancedSearch;
    std::atomic<BOOLEAN> bSFSLoadingComplete;
    std::atomic<BOOLEAN> bGillmapMenuUp;
    BOOLEAN bFirstBoot;
    BOOLEAN bReloadSpecies;
    std::atomic<BOOLEAN> bSearching;
    std::atomic<BOOLEAN> bNoResults;
    UNIT_TYPE eCurrentDepthUnit;
};
T_GILLMAP_STATE* T_GILLMAP_pState(void);

// The menu's texts: language-string objects whose first entry is English.
namespace tgillmap {
extern const ARRAY_OF_STRING_PTRS Options, Species, Advanced, Display_Results, Clear_Results, Select_Lake,
    Clear_Criteria, Target_Species, Time_of_Year, Time_of_Day, Weather, Wind, Water, Execute_Search, Preset_Searches,
    Lake_Region, Depth_Slope, Sun_and_Direction, Proximity, Structure, Entire_Lake, Inlets, Main_Lake_Channel,
    Coves_Bays_with_Inlets, Coves_Bays_Side_Channel, Depth_Range, Depth, Depth_Start, Depth_End, Flat, Gradual,
    Moderate, Sharp_Slope, Very_Sharp_Slope, Exposure, Season, North, Northeast, East, Southeast, South, Southwest,
    West, Northwest, Distance, Distance_From, Points_Humps, Inside_Bends_Holes, Ledge_Drop_offs, Base_of_Drop_offs,
    Limit_Search_to_Spot_on_Spots, Shallow, Mid_Depth, Deep, Other, Str_Structure, Spot_on_Spots, Feeding_Shelves,
    Drop_Offs, Structures_at_Weedline, Structures_at_Thermocline, Select, None_, NotFound;
// First entries equal.
bool SameTitle(const ARRAY_OF_STRING_PTRS* a, const ARRAY_OF_STRING_PTRS* b);
} // namespace tgillmap

// Tree building and lookups.
BOOLEAN T_GILLMAP_vAddMenu(S16 s16Tab, SFS_menu_item* pNewMenu, const ARRAY_OF_STRING_PTRS* pString1,
                           const ARRAY_OF_STRING_PTRS* pString2);
SFS_menu_item* T_GILLMAP_pNewNode(const ARRAY_OF_STRING_PTRS* pTitle, SFS_Menu_Type eType, FOURCHARID fcid);
SFS_menu_item* T_GILLMAP_pFindNode(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent,
                                   S16 s16Tab);
void T_GILLMAP_vResetValue(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent, S16 s16Tab,
                           S16 s16Value);
// Shows or hides a second-level node of the ADVANCED tab, then the visible window.
void T_GILLMAP_vShow(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent, BOOLEAN bActive);
void T_GILLMAP_vSetActiveMenuItems(void);
void T_GILLMAP_vFindTopAndBottom(void);
void T_GILLMAP_vModifyMenu(const ARRAY_OF_STRING_PTRS* pTitle);
void T_GILLMAP_vHandleNewData(FOURCHARID fcid, const DB_DATA_TYPE* pValue);
void T_GILLMAP_vHandleKeys(const MSG_KEY_CHANGE* pKey);
void T_GILLMAP_vClearCriteria(void);
void T_GILLMAP_vClearResults(void);
void T_GILLMAP_vBuildOptionsAndAdvanced(void);
void T_GILLMAP_vFreeTab(S16 s16Tab);
// Task start without the wait loop, and one message.
void T_GILLMAP_vInit(void);
void T_GILLMAP_vHandleMessage(MsgHeader* pMsg);
// The three highlight pointers, the open list's window and the flyout's
// count, derived from the indices: by the drawing, and by the keys before
// they act, so a key sent before the redraw acts on what the keys before it
// selected.
void T_GILLMAP_vDeriveHighlights(void);
typedef void (*T_GILLMAP_HOOK)(void);
// Test hook: runs inside the derivation between looking the highlighted
// item up and setting it (NULL: nothing).
void T_GILLMAP_vSetDeriveHook(T_GILLMAP_HOOK pfn);
// Closes the menu: keys and layer withdrawn, the flag cleared.
void T_GILLMAP_vCloseMenu(void);

// Search actions and presets.
void T_GILLMAP_vSetupSpeciesTab(void);
void T_GILLMAP_vExecSpeciesSearch(void);
void T_GILLMAP_vExecAdvancedSearch(void);
void T_GILLMAP_vSetDepth(S32 s32Upper, S32 s32Lower);
void T_GILLMAP_vLoadShallowStructure(void);
void T_GILLMAP_vLoadShallowSpots(void);
void T_GILLMAP_vLoadShallowShelves(void);
void T_GILLMAP_vLoadMidDepthStructure(void);
void T_GILLMAP_vLoadMidDepthSpots(void);
void T_GILLMAP_vLoadDeepStructure(void);
void T_GILLMAP_vLoadDeepSpots(void);
void T_GILLMAP_vLoadDeepShelves(void);
void T_GILLMAP_vLoadOtherDrops(void);
void T_GILLMAP_vLoadOtherWeedline(void);
void T_GILLMAP_vLoadOtherThermocline(void);
// The draw function of layer 287; with no bitmap only its duties (highlight
// pointers, popup window, the end of a search).
void T_GILLMAP_vDrawGillmapMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_GILLMAP_vDrawOpenedTab(BITMAP* pBitmap);
void T_GILLMAP_vDrawProgressBar(BITMAP* pBitmap, U32 u32Percentage, const char* pTitle);
// "1,234" for 1234.
std::string T_GILLMAP_strGroupThousands(S32 s32Value);
// A "Lake Region" or "Structure" row's summary in the given font.
std::string T_GILLMAP_strSummary(const SFS_menu_item* pItem, const FONT_DEF* pFont);
// The test hook: the wait of a search ends after this many 2 ms polls.
void T_GILLMAP_vSetSearchWaitPolls(U32 u32Polls);
// Test hooks (NULL: nothing): in a search action once the search shows as
// running, before the engine starts; in the drawing once it has taken a
// finished search off the running state, before it records the outcome.
void T_GILLMAP_vSetSearchStartHook(T_GILLMAP_HOOK pfn);
void T_GILLMAP_vSetSearchEndHook(T_GILLMAP_HOOK pfn);

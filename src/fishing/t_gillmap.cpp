/*
 * Builds and drives the fishing-search menu. Each tab holds a linked list of top-level nodes,
 * popup and flyout nodes own a second list, and flyout group nodes own a third; every node's value
 * is mirrored into its database item. The task loop takes mailbox messages: key presses go through
 * T_GILLMAP_vHandleKeys, which first re-derives the selected nodes from stored 1-based indices and
 * then moves those indices, and database changes go through T_GILLMAP_vHandleNewData, which shows,
 * hides or corrects dependent rows. The state s_g is shared with the drawing task under RES_SFS.
 * T_GILLMAP_vInit builds the Options and Advanced tabs, and T_GILLMAP_vSetupGillmapMenu later
 * loads a lake, rebuilds the Species tab and registers the keys.
 */
#include "fishing/t_gillmap.h"

#include <math.h>
#include <string.h>

#include "chart/u_sfs.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "core/u_task_mailbox.h"
#include "fishing/sfs.h"
#include "fishing/t_gillmap_internal.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "navigation/t_nav_target.h"
#include "platform/h_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"

// Fills all 27 entries of a title with one text, so whichever entry is read, the text is the same.
#define SFS_T27(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace tgillmap {
// Nodes are found by the text of entry 0, not by address, so titles sharing a text match each
// other: Str_Structure matches the Structure node, and the Proximity selector shares its popup's
// text.
const ARRAY_OF_STRING_PTRS Options = SFS_T27("Options"), Species = SFS_T27("Species"),
                           Advanced = SFS_T27("Advanced"), Display_Results = SFS_T27("Display Results"),
                           Clear_Results = SFS_T27("Clear Results"), Select_Lake = SFS_T27("Select Lake"),
                           Clear_Criteria = SFS_T27("Clear Criteria"), Target_Species = SFS_T27("Target Species"),
                           Time_of_Year = SFS_T27("Time of Year"), Time_of_Day = SFS_T27("Time of Day"),
                           Weather = SFS_T27("Weather"), Wind = SFS_T27("Wind"), Water = SFS_T27("Water"),
                           Execute_Search = SFS_T27("Execute Search"), Preset_Searches = SFS_T27("Preset Searches"),
                           Lake_Region = SFS_T27("Lake Region"), Depth_Slope = SFS_T27("Depth/Slope"),
                           Sun_and_Direction = SFS_T27("Sun and Direction"), Proximity = SFS_T27("Proximity"),
                           Structure = SFS_T27("Structure"), Entire_Lake = SFS_T27("Entire Lake"),
                           Inlets = SFS_T27("Inlets"), Main_Lake_Channel = SFS_T27("Main Lake/Channel"),
                           Coves_Bays_with_Inlets = SFS_T27("Coves/Bays with Inlets"),
                           Coves_Bays_Side_Channel = SFS_T27("Coves/Bays/Side Channel"),
                           Depth_Range = SFS_T27("Depth Range"), Depth = SFS_T27("Depth"),
                           Depth_Start = SFS_T27("Depth Start"), Depth_End = SFS_T27("Depth End"),
                           Flat = SFS_T27("Flat"), Gradual = SFS_T27("Gradual"), Moderate = SFS_T27("Moderate"),
                           Sharp_Slope = SFS_T27("Sharp Slope"), Very_Sharp_Slope = SFS_T27("Very Sharp Slope"),
                           Exposure = SFS_T27("Exposure"), Season = SFS_T27("Season"), North = SFS_T27("North"),
                           Northeast = SFS_T27("Northeast"), East = SFS_T27("East"),
                           Southeast = SFS_T27("Southeast"), South = SFS_T27("South"),
                           Southwest = SFS_T27("Southwest"), West = SFS_T27("West"),
                           Northwest = SFS_T27("Northwest"), Distance = SFS_T27("Distance"),
                           Distance_From = SFS_T27("Distance From"), Points_Humps = SFS_T27("Points/Humps"),
                           Inside_Bends_Holes = SFS_T27("Inside Bends/Holes"),
                           Ledge_Drop_offs = SFS_T27("Ledge/Drop-offs"),
                           Base_of_Drop_offs = SFS_T27("Base of Drop-offs"),
                           Limit_Search_to_Spot_on_Spots = SFS_T27("Limit Search to Spot on Spots"),
                           Shallow = SFS_T27("Shallow"), Mid_Depth = SFS_T27("Mid-Depth"), Deep = SFS_T27("Deep"),
                           Other = SFS_T27("Other"), Str_Structure = SFS_T27("Structure"),
                           Spot_on_Spots = SFS_T27("Spot on Spots"), Feeding_Shelves = SFS_T27("Feeding Shelves"),
                           Drop_Offs = SFS_T27("Drop Offs"), Structures_at_Weedline = SFS_T27("Structures at Weedline"),
                           Structures_at_Thermocline = SFS_T27("Structures at Thermocline"),
                           Select = SFS_T27("Select"), None_ = SFS_T27("None"), NotFound = SFS_T27("UNKNOWN");

// True only when both titles are non-null and their entry-0 texts are equal; no other entry is
// ever compared.
bool SameTitle(const ARRAY_OF_STRING_PTRS* a, const ARRAY_OF_STRING_PTRS* b)
{
    return a != nullptr && b != nullptr && strcmp((*a)[0], (*b)[0]) == 0;
}
} // namespace tgillmap

using namespace tgillmap;

namespace {

// Holds all menu state: tabs, selection indices, derived pointers and flags. Key handling here and
// the drawing touch it under RES_SFS.
T_GILLMAP_STATE s_g = {};

// Labels that appear only as selector choices, never as node titles.
const ARRAY_OF_STRING_PTRS Less_Than = SFS_T27("Less Than"), Greater_Than = SFS_T27("Greater Than"),
                           Between = SFS_T27("Between"), Sunniest = SFS_T27("Sunniest Areas Only"),
                           Shadiest = SFS_T27("Shadiest Areas Only"), Spring = SFS_T27("Spring"),
                           Summer = SFS_T27("Summer"), Fall = SFS_T27("Fall"), Morning = SFS_T27("Morning"),
                           Midday = SFS_T27("Midday"), Afternoon = SFS_T27("Afternoon"),
                           D25 = SFS_T27("80ft, 27yds, 25m"), D50 = SFS_T27("165ft, 55yds, 50m"),
                           D100 = SFS_T27("320ft, 110yds, 100m"), D250 = SFS_T27("820ft, 275yds, 250m"),
                           D500 = SFS_T27("1650ft, 550yds, 500m"), F_Shoreline = SFS_T27("Shoreline"),
                           F_BoatRamp = SFS_T27("Boat Ramp"), F_Vegetation = SFS_T27("Vegetation"),
                           F_Shallow = SFS_T27("Shallow Areas"), F_Deep = SFS_T27("Deep Areas"),
                           F_BaseDrop = SFS_T27("Base of Drop-offs"), F_Points = SFS_T27("Points"),
                           F_Bends = SFS_T27("Inside Bends"), F_Ledges = SFS_T27("Ledges"), F_Inlets = SFS_T27("Inlets"),
                           F_Bays = SFS_T27("Bays/Coves"), F_Main = SFS_T27("Main Lake"), F_Drops = SFS_T27("Drop Offs");

// A selector's s16CurrentSelection indexes its list and is the value written to its item. For
// Depth Range (FCID_CS39), 0 is None, 1 Less Than, 2 Greater Than and 3 Between;
// T_GILLMAP_vHandleNewData turns 1 or 2 into showing Depth and 3 into showing Depth Start and End.
const ARRAY_OF_STRING_PTRS* const s_RangeSelections[] = {&None_, &Less_Than, &Greater_Than, &Between};
// Exposure 0 (None) hides Season and Time of Day, and any other index shows them.
const ARRAY_OF_STRING_PTRS* const s_Exposure[] = {&None_, &Sunniest, &Shadiest};
const ARRAY_OF_STRING_PTRS* const s_ExposureSeason[] = {&Spring, &Summer, &Fall};
const ARRAY_OF_STRING_PTRS* const s_ExposureTimeOfDay[] = {&Morning, &Midday, &Afternoon};
// Proximity 0 (None) hides Distance and Distance From, and 1 or 2 shows them.
const ARRAY_OF_STRING_PTRS* const s_ProximitySelections[] = {&None_, &Less_Than, &Greater_Than};
const ARRAY_OF_STRING_PTRS* const s_DistanceValues[] = {&D25, &D50, &D100, &D250, &D500};
const ARRAY_OF_STRING_PTRS* const s_DistanceFromValues[] = {&F_Shoreline, &F_BoatRamp, &F_Vegetation, &F_Shallow,
                                                            &F_Deep,      &F_BaseDrop, &F_Points,     &F_Bends,
                                                            &F_Ledges,    &F_Inlets,   &F_Bays,       &F_Main,
                                                            &F_Drops};

// Every key but the power key: what the menu holds while it is up.
constexpr U32 kMenuKeys = 0xFFFE;
// Mask for the non-cursor keys, which are registered on key-down; the cursor key is registered on
// its own.
constexpr U32 kKeysButCursor = 0xFFEF;

// Atomic, so T_GILLMAP_vSetDeriveHook needs no lock; each derive loads it once.
std::atomic<T_GILLMAP_HOOK> s_pfnDeriveHook{nullptr};

// Holds RES_SFS for a scope and releases it on every return and break.
struct ResLock {
    ResLock() { L_MUTEX_LockWait(RES_SFS); }
    ~ResLock() { L_MUTEX_Unlock(RES_SFS); }
};

// One semaphore per click sound: good or refused.
void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// An fcid of 0 marks a node with no database item (actions, popups, groups), so nothing is
// written. Written values never expire.
void WriteItem(FOURCHARID fcid, U32 v)
{
    if (fcid != 0)
        H_DATABASE_bUpdateEverythingU32(fcid, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// The fetch's result is not checked; v starts at 0, and callers read 0 as unset.
U32 Fetch(FOURCHARID fcid)
{
    U32 v = 0;
    H_DATABASE_bFetchU32(fcid, &v, nullptr, nullptr);
    return v;
}

// Creates a node, sets its value and shown flag, and hangs it under parent and parent2 as
// T_GILLMAP_vAddMenu does. If the parents are not found, the node is freed and null is returned,
// so callers test the result. The initial value is also written to the item, so building a tab
// resets its stored criteria to these defaults.
SFS_menu_item* Add(S16 tab, const ARRAY_OF_STRING_PTRS* title, SFS_Menu_Type type, FOURCHARID fcid, S16 value,
                   const ARRAY_OF_STRING_PTRS* parent = nullptr, const ARRAY_OF_STRING_PTRS* parent2 = nullptr,
                   BOOLEAN bShown = TRUE)
{
    SFS_menu_item* n = T_GILLMAP_pNewNode(title, type, fcid);
    n->s16CurrentSelection = value;
    n->bActive = bShown;
    if (!T_GILLMAP_vAddMenu(tab, n, parent, parent2)) {
        H_MEMORY_vFree(n);
        return nullptr;
    }
    if (fcid != 0)
        WriteItem(fcid, (U32)value);
    return n;
}

// Copies the choice list and its length into a selector. A null node, as Add returns on failure,
// is ignored.
template <size_t N>
void Choices(SFS_menu_item* n, const ARRAY_OF_STRING_PTRS* const (&list)[N])
{
    if (n == nullptr)
        return;
    for (size_t i = 0; i < N; i++)
        n->pChoices[i] = list[i];
    n->s16NumChoices = (S16)N;
}

// The n-th (1-based) shown node of a list.
SFS_menu_item* NthShown(SFS_menu_item* first, S16 n)
{
    // Hidden nodes are skipped, so n counts rows as the popup shows them. An n of 0 or less never
    // reaches zero and gives null.
    for (SFS_menu_item* p = first; p != nullptr; p = p->pNextMenu)
        if (p->bActive && --n == 0)
            return p;
    return nullptr;
}

SFS_menu_item* Nth(SFS_menu_item* first, S16 n)
{
    // Counts hidden nodes too; it is used for top-level items and flyout rows, whose indices count
    // every node.
    for (SFS_menu_item* p = first; p != nullptr; p = p->pNextMenu)
        if (--n == 0)
            return p;
    return nullptr;
}

// Frees each node after its popup and flyout lists, reading pNextMenu before the free.
void FreeList(SFS_menu_item* p)
{
    while (p != nullptr) {
        SFS_menu_item* next = p->pNextMenu;
        FreeList(p->pSubMenu);
        FreeList(p->pFlyoutSubMenu);
        H_MEMORY_vFree(p);
        p = next;
    }
}

// Lays T_GILLMAP_vDrawGillmapMenu on NAV_GILLMAP_LAYER for every user.
void RegisterLayer()
{
    U_VIEW_bRegisterLayer(T_GILLMAP_vDrawGillmapMenu, NAV_GILLMAP_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
}

bool IsSelector(const SFS_menu_item* n) { return n->eMenuType == SELECTOR; }

// A selector stepped by one: rebuilds the later SPECIES lists.
void SelectorChanged(SFS_menu_item* n)
{
    // Writes the value before rebuilding. A Target Species step redoes both Time of Year and Time
    // of Day, a Time of Year step redoes only Time of Day, and other selectors rebuild nothing.
    WriteItem(n->fcid, (U32)n->s16CurrentSelection);
    if (SameTitle(n->pMenuTitle, &Target_Species)) {
        T_GILLMAP_vModifyMenu(&Time_of_Year);
        T_GILLMAP_vModifyMenu(&Time_of_Day);
    } else if (SameTitle(n->pMenuTitle, &Time_of_Year)) {
        T_GILLMAP_vModifyMenu(&Time_of_Day);
    }
}

void Toggle(SFS_menu_item* n)
{
    // Any nonzero value toggles to 0 and zero toggles to 1; the result is stored as a boolean
    // rather than a U32.
    n->s16CurrentSelection = n->s16CurrentSelection == 0 ? 1 : 0;
    H_DATABASE_bUpdateValueBoolean(n->fcid, n->s16CurrentSelection != 0 ? TRUE : FALSE, P_NORMAL);
}

void OpenList(SFS_menu_item* item)
{
    // Makes the item's list the open one with its cursor on row 1, so the next derive selects that
    // row; the window is recomputed at once.
    s_g.pFirstSubmenu = item->pSubMenu;
    item->s16CurrentSubMenuIndex = 1;
    T_GILLMAP_vFindTopAndBottom();
}

// RIGHT on a top-level item; returns the item's action, left to run once
// the lock is given back.
T_GILLMAP_HOOK RightOnItem(SFS_menu_item* n)
{
    switch (n->eMenuType) {
    case SELECTOR:
        // Stops at the last choice: with 4 choices, index 3 takes no step and no rebuild runs.
        if (n->s16CurrentSelection < n->s16NumChoices - 1) {
            n->s16CurrentSelection++;
            SelectorChanged(n);
        }
        break;
    case ACTION:
    case PNG_ACTION:
        // Not called here; it is returned so T_GILLMAP_vHandleKeys runs it after releasing
        // RES_SFS. PNG_ACTION behaves as ACTION.
        return n->p2Function;
    case CHECKBOX:
        Toggle(n);
        break;
    case POPUP:
    case FLYOUT:
        // Popups and flyouts open their list; the item itself holds no value.
        OpenList(n);
        break;
    default:
        break;
    }
    return nullptr;
}

// Returns the click: 1 good, 0 none, -1 refused.
int RightInList(SFS_menu_item* n, const MSG_KEY_CHANGE* pKey)
{
    switch (n->eMenuType) {
    case CHECKBOX:
        // Right in a list only ever checks Entire Lake, never unchecks it, and clears the four
        // region boxes each time, so Entire Lake and the regions exclude each other.
        if (SameTitle(n->pMenuTitle, &Entire_Lake)) {
            if (n->s16CurrentSelection == 0) {
                n->s16CurrentSelection = 1;
                H_DATABASE_bUpdateValueU32(n->fcid, 1, P_NORMAL);
            }
            for (const ARRAY_OF_STRING_PTRS* t : {&Inlets, &Main_Lake_Channel, &Coves_Bays_with_Inlets,
                                                  &Coves_Bays_Side_Channel})
                T_GILLMAP_vResetValue(t, &Lake_Region, ADVANCED, 0);
        } else {
            Toggle(n);
        }
        return 1;
    case SELECTOR:
        // A selector inside a list steps without the list rebuild of SelectorChanged and stops at
        // its last choice.
        if (n->s16CurrentSelection < n->s16NumChoices - 1) {
            n->s16CurrentSelection++;
            H_DATABASE_bUpdateValueU32(n->fcid, (U32)n->s16CurrentSelection, P_NORMAL);
        }
        return 1;
    case SLIDER:
        // The upper limit follows the depth unit in use. At the limit, the step is refused with a
        // bad click.
        if (n->s16CurrentSelection >= Sfs_GetMaxDepth(s_g.eCurrentDepthUnit))
            return -1;
        n->s16CurrentSelection++;
        H_DATABASE_bUpdateValueU32(n->fcid, (U32)n->s16CurrentSelection, P_NORMAL);
        // A held key repeats with count above 1: each repeat steps the slider, but only the first
        // press clicks.
        return pKey->count == 1 ? 1 : 0;
    case FLYOUT_SUBMENU:
        // Opens the group's flyout list with its cursor on row 1.
        s_g.pFirstFlyoutSubmenu = n->pFlyoutSubMenu;
        n->s16CurrentFlyoutSubMenuIndex = 1;
        return 1;
    default:
        return 1;
    }
}

// Sliders refuse to step below 0. Every other type decrements its value down to 0 and clicks good
// even when already at 0, so left on a checked box unchecks it, written as a U32.
int LeftInList(SFS_menu_item* n, const MSG_KEY_CHANGE* pKey)
{
    if (n->eMenuType == SLIDER) {
        if (n->s16CurrentSelection <= 0)
            return -1;
        n->s16CurrentSelection--;
        H_DATABASE_bUpdateValueU32(n->fcid, (U32)n->s16CurrentSelection, P_NORMAL);
        return pKey->count == 1 ? 1 : 0;
    }
    if (n->s16CurrentSelection > 0) {
        n->s16CurrentSelection--;
        H_DATABASE_bUpdateValueU32(n->fcid, (U32)n->s16CurrentSelection, P_NORMAL);
    }
    return 1;
}

// What a cursor key leaves for after the lock: the action it chose (a search
// waits for the drawing to see its end, so it must not run under the lock the
// drawing takes) and the click, given after the action.
struct CursorOutcome {
    T_GILLMAP_HOOK action = nullptr;
    int click = 0; // 1 good, 0 none, -1 refused
};

// Caller holds RES_SFS.
CursorOutcome CursorKey(const MSG_KEY_CHANGE* pKey)
{
    // Four levels are tested in this order: the tab bar (index 0), an open flyout, an open popup
    // or flyout list, then the top-level items. The flyout test comes first because both pointers
    // are set while a flyout is open. Any other direction returns with no click.
    CursorOutcome out;
    SFS_TAB& tab = s_g.tabs[s_g.s16CurrentTab];
    const U32 dir = pKey->cursor;
    if (dir != CURSOR_NORTH && dir != CURSOR_SOUTH && dir != CURSOR_EAST && dir != CURSOR_WEST)
        return out;
    int click = 1;
    // On the tab bar, north jumps to the last item and south to the first, or stays at 0 on an
    // empty tab. East and west rotate the tabs with wrap, so west from tab 0 goes to the last tab.
    if (tab.s16CurrentMenuIndex == 0) {
        if (dir == CURSOR_NORTH)
            tab.s16CurrentMenuIndex = tab.s16NumMenuItems;
        else if (dir == CURSOR_SOUTH)
            tab.s16CurrentMenuIndex = tab.s16NumMenuItems > 0 ? 1 : 0;
        else if (dir == CURSOR_EAST)
            s_g.s16CurrentTab = (S16)((s_g.s16CurrentTab + 1) % NUM_TAB_PRIORITIES);
        else
            s_g.s16CurrentTab = (S16)((s_g.s16CurrentTab + NUM_TAB_PRIORITIES - 1) % NUM_TAB_PRIORITIES);
    } else if (s_g.pSelectedFlyoutSubmenuItem != nullptr && s_g.pSelectedSubmenuItem != nullptr) {
        // Flyout rows wrap: north from row 1 goes to the last row, and south from the last goes to
        // row 1. East runs the row only if it is an ACTION; west steps the group node with
        // LeftInList.
        SFS_menu_item* parent = s_g.pSelectedSubmenuItem;
        const S16 count = parent->s16NumFlyoutSubMenuItems;
        if (dir == CURSOR_NORTH)
            parent->s16CurrentFlyoutSubMenuIndex =
                parent->s16CurrentFlyoutSubMenuIndex <= 1 ? count : (S16)(parent->s16CurrentFlyoutSubMenuIndex - 1);
        else if (dir == CURSOR_SOUTH)
            parent->s16CurrentFlyoutSubMenuIndex =
                parent->s16CurrentFlyoutSubMenuIndex >= count ? 1 : (S16)(parent->s16CurrentFlyoutSubMenuIndex + 1);
        else if (dir == CURSOR_EAST) {
            SFS_menu_item* n = s_g.pSelectedFlyoutSubmenuItem;
            if (n->eMenuType == ACTION)
                out.action = n->p2Function;
        } else {
            click = LeftInList(parent, pKey);
        }
    } else if (s_g.pSelectedSubmenuItem != nullptr && s_g.pSelectedMenuItem != nullptr) {
        // Rows wrap over the shown rows only: with 5 shown, south from 5 lands on 1. The window is
        // then refitted around the new row.
        SFS_menu_item* parent = s_g.pSelectedMenuItem;
        if (dir == CURSOR_NORTH) {
            parent->s16CurrentSubMenuIndex = parent->s16CurrentSubMenuIndex <= 1
                                                 ? s_g.s16ActiveSubMenus
                                                 : (S16)(parent->s16CurrentSubMenuIndex - 1);
            T_GILLMAP_vFindTopAndBottom();
        } else if (dir == CURSOR_SOUTH) {
            parent->s16CurrentSubMenuIndex = parent->s16CurrentSubMenuIndex >= s_g.s16ActiveSubMenus
                                                 ? 1
                                                 : (S16)(parent->s16CurrentSubMenuIndex + 1);
            T_GILLMAP_vFindTopAndBottom();
        } else if (dir == CURSOR_EAST) {
            // East and west act on the row under the cursor; the returned click carries refusals
            // from sliders.
            click = RightInList(s_g.pSelectedSubmenuItem, pKey);
        } else {
            click = LeftInList(s_g.pSelectedSubmenuItem, pKey);
        }
    } else {
        // The node is taken before the index moves, so east and west act on the row the cursor was
        // on.
        SFS_menu_item* n = Nth(tab.pFirstItem, tab.s16CurrentMenuIndex);
        // North from item 1 reaches 0, the tab bar, and south past the last item also returns to
        // 0.
        if (dir == CURSOR_NORTH)
            tab.s16CurrentMenuIndex--;
        else if (dir == CURSOR_SOUTH)
            tab.s16CurrentMenuIndex = tab.s16CurrentMenuIndex >= tab.s16NumMenuItems ? 0 : tab.s16CurrentMenuIndex + 1;
        else if (n != nullptr && dir == CURSOR_EAST)
            out.action = RightOnItem(n);
        else if (n != nullptr && IsSelector(n) && n->s16CurrentSelection > 0) {
            // West steps a top-level selector back, stopping at 0. On other types, west does
            // nothing but still clicks good.
            n->s16CurrentSelection--;
            SelectorChanged(n);
        }
    }
    out.click = click;
    return out;
}

// Caller holds RES_SFS.
void ExitKey()
{
    // Each press closes one level: an open flyout, then an open list, then the items back to the
    // tab bar, and from the tab bar the whole menu. Zeroing the parent's index keeps the next
    // derive from selecting a row in the closed list.
    SFS_TAB& tab = s_g.tabs[s_g.s16CurrentTab];
    if (tab.s16CurrentMenuIndex == 0) {
        T_GILLMAP_vCloseMenu();
    } else if (s_g.pSelectedFlyoutSubmenuItem != nullptr) {
        s_g.pFirstFlyoutSubmenu = nullptr;
        s_g.pSelectedFlyoutSubmenuItem = nullptr;
        if (s_g.pSelectedSubmenuItem != nullptr)
            s_g.pSelectedSubmenuItem->s16CurrentFlyoutSubMenuIndex = 0;
    } else if (s_g.pFirstSubmenu != nullptr) {
        s_g.pFirstSubmenu = nullptr;
        s_g.pSelectedSubmenuItem = nullptr;
        if (s_g.pSelectedMenuItem != nullptr)
            s_g.pSelectedMenuItem->s16CurrentSubMenuIndex = 0;
    } else {
        tab.s16CurrentMenuIndex = 0;
    }
    Click(true);
}

void Follow(FOURCHARID id)
{
    // Asks for new values of the item to be sent to M_GILLMAP; they come back through
    // T_GILLMAP_vHandleNewData.
    H_DATABASE_bRegisterForDataWithConditions(id, M_GILLMAP, TRUE, FALSE, FALSE);
}

// Any value other than U_METRES counts as feet.
UNIT_TYPE DepthUnit(U32 v) { return v == (U32)U_METRES ? U_METRES : U_FEET; }

} // namespace

// Gives other files s_g itself; the code here changes it under RES_SFS.
T_GILLMAP_STATE* T_GILLMAP_pState(void) { return &s_g; }

// A null hook turns the call in the derive off.
void T_GILLMAP_vSetDeriveHook(T_GILLMAP_HOOK pfn) { s_pfnDeriveHook = pfn; }

SFS_menu_item* T_GILLMAP_pNewNode(const ARRAY_OF_STRING_PTRS* pTitle, SFS_Menu_Type eType, FOURCHARID fcid)
{
    // The node is zeroed, so every link, count, index and choice starts empty. It is shown by
    // default and stays the caller's until added.
    auto* n = static_cast<SFS_menu_item*>(H_MEMORY_pvMalloc(sizeof(SFS_menu_item)));
    memset(n, 0, sizeof *n);
    n->pMenuTitle = pTitle;
    n->eMenuType = eType;
    n->fcid = fcid;
    n->bActive = TRUE;
    return n;
}

// Adds at one of three depths by title. With no parent, it appends a top-level item to the tab;
// with pString1 alone, it appends to the popup list of the first top item with that text; with
// both, it appends to the flyout list of the matching row in that popup list. On FALSE the node is
// not linked and stays the caller's.
BOOLEAN T_GILLMAP_vAddMenu(S16 s16Tab, SFS_menu_item* pNewMenu, const ARRAY_OF_STRING_PTRS* pString1,
                           const ARRAY_OF_STRING_PTRS* pString2)
{
    if (s16Tab < 0 || s16Tab >= NUM_TAB_PRIORITIES || pNewMenu == nullptr)
        return FALSE;
    SFS_TAB& tab = s_g.tabs[s16Tab];
    // Walks to the list's end and returns the new node's 1-based position, which is the new
    // length: appending to 2 nodes returns 3.
    auto append = [](SFS_menu_item** head, SFS_menu_item* n) {
        S16 count = 1;
        while (*head != nullptr) {
            head = &(*head)->pNextMenu;
            count++;
        }
        *head = n;
        return count;
    };
    if (pString1 == nullptr) {
        // A new top item starts with no lists of its own.
        pNewMenu->pNextMenu = pNewMenu->pSubMenu = pNewMenu->pFlyoutSubMenu = nullptr;
        pNewMenu->pParentMenuTitle = nullptr;
        pNewMenu->s16NumSubMenuItems = 0;
        tab.s16NumMenuItems = append(&tab.pFirstItem, pNewMenu);
        return TRUE;
    }
    // With no top items, no parent can match.
    if (tab.pFirstItem == nullptr)
        return FALSE;
    SFS_menu_item* top = tab.pFirstItem;
    while (top != nullptr && !SameTitle(top->pMenuTitle, pString1))
        top = top->pNextMenu;
    if (top == nullptr)
        return FALSE;
    if (pString2 == nullptr) {
        pNewMenu->pNextMenu = pNewMenu->pFlyoutSubMenu = nullptr;
        pNewMenu->pParentMenuTitle = pString1;
        top->s16NumSubMenuItems = append(&top->pSubMenu, pNewMenu);
        return TRUE;
    }
    SFS_menu_item* second = top->pSubMenu;
    while (second != nullptr && !SameTitle(second->pMenuTitle, pString2))
        second = second->pNextMenu;
    if (second == nullptr)
        return FALSE;
    pNewMenu->pNextMenu = nullptr;
    pNewMenu->pParentMenuTitle = pString2;
    // The group's flyout count, which CursorKey uses as its wrap limit.
    second->s16NumFlyoutSubMenuItems = append(&second->pFlyoutSubMenu, pNewMenu);
    return TRUE;
}

// Looks among the top items, or among the popup list of the first top item titled pParent; flyout
// lists are never searched. An out-of-range tab or no match gives null.
SFS_menu_item* T_GILLMAP_pFindNode(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent,
                                   S16 s16Tab)
{
    if (s16Tab < 0 || s16Tab >= NUM_TAB_PRIORITIES)
        return nullptr;
    SFS_menu_item* p = s_g.tabs[s16Tab].pFirstItem;
    if (pParent != nullptr) {
        while (p != nullptr && !SameTitle(p->pMenuTitle, pParent))
            p = p->pNextMenu;
        if (p == nullptr)
            return nullptr;
        p = p->pSubMenu;
    }
    while (p != nullptr && !SameTitle(p->pMenuTitle, pString))
        p = p->pNextMenu;
    return p;
}

// Sets the value and writes it to the item under RES_SFS. A missing node changes nothing, and an
// fcid of 0 skips the write.
void T_GILLMAP_vResetValue(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent, S16 s16Tab,
                           S16 s16Value)
{
    ResLock lock;
    SFS_menu_item* n = T_GILLMAP_pFindNode(pString, pParent, s16Tab);
    if (n == nullptr)
        return;
    n->s16CurrentSelection = s16Value;
    if (n->fcid != 0)
        H_DATABASE_bUpdateValueU32(n->fcid, (U32)s16Value, P_NORMAL);
}

// Always works on the ADVANCED tab. The window is refitted afterwards, because showing or hiding a
// row changes the shown-row count.
void T_GILLMAP_vShow(const ARRAY_OF_STRING_PTRS* pString, const ARRAY_OF_STRING_PTRS* pParent, BOOLEAN bActive)
{
    ResLock lock;
    SFS_menu_item* n = T_GILLMAP_pFindNode(pString, pParent, ADVANCED);
    if (n != nullptr)
        n->bActive = bActive;
    T_GILLMAP_vFindTopAndBottom();
}

// Sets s16ActiveSubMenus for the open list. The four popups whose rows can be hidden count only
// their shown rows, and with fewer than 8 they also set the bottom of the window. Every other list
// takes its stored node count and a window over all of it. With no open list or no selected item,
// the count is 0.
void T_GILLMAP_vSetActiveMenuItems(void)
{
    SFS_menu_item* parent = s_g.pSelectedMenuItem;
    if (s_g.pFirstSubmenu == nullptr || parent == nullptr) {
        log_me("[%d]%s: s_pFirstSubmenu = NULL, parent menu %s\n", __LINE__, __func__,
               parent != nullptr ? (*parent->pMenuTitle)[0] : "");
        s_g.s16ActiveSubMenus = 0;
        return;
    }
    if (SameTitle(parent->pMenuTitle, &Proximity) || SameTitle(parent->pMenuTitle, &Sun_and_Direction) ||
        SameTitle(parent->pMenuTitle, &Depth_Slope) || SameTitle(parent->pMenuTitle, &Structure)) {
        ResLock lock;
        S16 count = 0;
        for (SFS_menu_item* p = s_g.pFirstSubmenu; p != nullptr; p = p->pNextMenu)
            count += p->bActive ? 1 : 0;
        s_g.s16ActiveSubMenus = count;
        if (count < 8)
            s_g.s16BottomMenuIndex = count;
    } else {
        s_g.s16ActiveSubMenus = parent->s16NumSubMenuItems;
        s_g.s16TopMenuIndex = 1;
        s_g.s16BottomMenuIndex = parent->s16NumSubMenuItems;
    }
}

void T_GILLMAP_vFindTopAndBottom(void)
{
    // The flag is raised only under RES_SFS: a call from another task
    // neither sees it raised nor steps the window at the same time.
    ResLock lock;
    // Works only while the popup flag is up; T_GILLMAP_vDeriveHighlights raises it around its own
    // call.
    if (!s_g.bPopupMenuUp)
        return;
    T_GILLMAP_vSetActiveMenuItems();
    s_g.bScrollUp = s_g.bScrollDown = FALSE;
    const S16 count = s_g.s16ActiveSubMenus;
    // Up to 7 rows fit, so the window is the whole list.
    if (count < 8) {
        s_g.s16TopMenuIndex = 1;
        s_g.s16BottomMenuIndex = count;
        if (count == 0)
            log_me("[%d]%s: we missed something, active menus %d\n", __LINE__, __func__, (int)count);
    } else {
        // More than 7 rows get a 7-row window. Row 1 or the last row snaps it to an end, so count
        // 10 at row 10 gives rows 4 to 10. Moving just past an edge slides it by one: with bottom
        // 7 and cursor 8, it shows rows 2 to 8.
        const S16 n = s_g.pSelectedMenuItem != nullptr ? s_g.pSelectedMenuItem->s16CurrentSubMenuIndex : 1;
        if (n <= 1) {
            s_g.s16TopMenuIndex = 1;
            s_g.s16BottomMenuIndex = 7;
        } else if (n >= count) {
            s_g.s16TopMenuIndex = (S16)(count - 6);
            s_g.s16BottomMenuIndex = count;
        } else if (n > s_g.s16BottomMenuIndex && s_g.s16BottomMenuIndex < count) {
            s_g.s16TopMenuIndex++;
            s_g.s16BottomMenuIndex++;
        } else if (n < s_g.s16TopMenuIndex && s_g.s16TopMenuIndex > 1) {
            s_g.s16TopMenuIndex--;
            s_g.s16BottomMenuIndex--;
        }
    }
    // The arrows show when rows lie above or below the window.
    s_g.bScrollUp = s_g.s16TopMenuIndex > 1 ? TRUE : FALSE;
    s_g.bScrollDown = s_g.s16BottomMenuIndex < count ? TRUE : FALSE;
}

void T_GILLMAP_vDeriveHighlights(void)
{
    // The drawing (view task) and the keys (this task) both derive: one at a
    // time, or one writes pointers the other's key has since moved.
    ResLock lock;
    SFS_TAB& tab = s_g.tabs[s_g.s16CurrentTab];
    // Index 0 is the tab bar, so no item is selected.
    SFS_menu_item* item = tab.s16CurrentMenuIndex > 0 ? Nth(tab.pFirstItem, tab.s16CurrentMenuIndex) : nullptr;
    // The hook runs before the selected pointers are rewritten, under the same lock.
    if (T_GILLMAP_HOOK hook = s_pfnDeriveHook.load())
        hook();
    s_g.pSelectedMenuItem = item;
    SFS_menu_item* sub = nullptr;
    // A popup row is selected only while a list is open, its index is set and the item is a popup
    // or flyout; the index counts shown rows.
    if (item != nullptr && s_g.pFirstSubmenu != nullptr && item->s16CurrentSubMenuIndex > 0 &&
        (item->eMenuType == POPUP || item->eMenuType == FLYOUT))
        sub = NthShown(item->pSubMenu, item->s16CurrentSubMenuIndex);
    s_g.pSelectedSubmenuItem = sub;
    // A flyout row likewise needs an open flyout, and its index counts every node.
    if (sub != nullptr && sub->eMenuType == FLYOUT_SUBMENU && s_g.pFirstFlyoutSubmenu != nullptr &&
        sub->s16CurrentFlyoutSubMenuIndex > 0)
        s_g.pSelectedFlyoutSubmenuItem = Nth(sub->pFlyoutSubMenu, sub->s16CurrentFlyoutSubMenuIndex);
    else
        s_g.pSelectedFlyoutSubmenuItem = nullptr;
    // The popup's window and the flyout's node count, also when not painted.
    if (s_g.pFirstSubmenu == nullptr) {
        // No open list lowers the flag.
        s_g.bPopupMenuUp = FALSE;
    } else if (item != nullptr && item->eMenuType == POPUP) {
        // Raised only for this call, since T_GILLMAP_vFindTopAndBottom returns early while it is
        // down, then lowered again.
        s_g.bPopupMenuUp = TRUE;
        T_GILLMAP_vFindTopAndBottom();
        s_g.bPopupMenuUp = FALSE;
    } else if (item != nullptr && item->eMenuType == FLYOUT) {
        // Flyouts need only their row count, not a window.
        T_GILLMAP_vSetActiveMenuItems();
    }
}

void T_GILLMAP_vHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    // Only a cursor key pressed down can lead to an action, a click after the lock and a redraw.
    const bool cursor = pKey->key == KEY_CURSOR && pKey->state == KEY_DOWN;
    CursorOutcome out;
    {
        // The drawing (view task) reads what the keys move: one at a time.
        ResLock lock;
        // A key acts on what the last keys selected, drawn yet or not.
        T_GILLMAP_vDeriveHighlights();
        // Exit on key-down closes one level and clicks inside the lock.
        if (pKey->key == KEY_EXIT && pKey->state == KEY_DOWN) {
            ExitKey();
        } else if (cursor) {
            out = CursorKey(pKey);
        } else {
            log_me("[%d]%s: received %d\n", __LINE__, __func__, (int)pKey->key);
            // Other keys are refused with a bad click on key-down; releases pass silently.
            if (pKey->state == KEY_DOWN)
                Click(false);
        }
    }
    // Non-cursor keys send no redraw signal from here.
    if (!cursor)
        return;
    // Runs outside RES_SFS; a click of 0 is silent.
    if (out.action != nullptr)
        out.action();
    if (out.click > 0)
        Click(true);
    else if (out.click < 0)
        Click(false);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Keeps dependent rows in step with the database items followed in T_GILLMAP_vInit. Each change
// goes through T_GILLMAP_vResetValue or T_GILLMAP_vShow, which take RES_SFS themselves.
void T_GILLMAP_vHandleNewData(FOURCHARID fcid, const DB_DATA_TYPE* pValue)
{
    const U32 v = pValue->u32Val;
    switch (fcid) {
    case FCID_CS09:
    case FCID_CS10:
    case FCID_CS11: {
        // Checking Inlets, Main Lake/Channel or Coves/Bays with Inlets unchecks Entire Lake, and
        // once all three are 0, Entire Lake is checked again. Coves/Bays/Side Channel (FCID_CS12)
        // is not part of this.
        if (v == 1) {
            T_GILLMAP_vResetValue(&Entire_Lake, &Lake_Region, ADVANCED, 0);
        } else {
            bool any = false;
            // The changed item's value is taken from the message, and the others are fetched.
            for (FOURCHARID id : {FCID_CS09, FCID_CS10, FCID_CS11})
                any = any || (id == fcid ? v : Fetch(id)) != 0;
            if (!any)
                T_GILLMAP_vResetValue(&Entire_Lake, &Lake_Region, ADVANCED, 1);
        }
        break;
    }
    case FCID_CS13:
        // A Depth Start above Depth End drags End up to it: Start 30 with End 20 sets End to 30.
        // The FCID_CS14 case drags Start down the same way. Both are compared as signed values.
        if ((S32)v > (S32)Fetch(FCID_CS14))
            T_GILLMAP_vResetValue(&Depth_End, &Depth_Slope, ADVANCED, (S16)v);
        break;
    case FCID_CS14:
        if ((S32)Fetch(FCID_CS13) > (S32)v)
            T_GILLMAP_vResetValue(&Depth_Start, &Depth_Slope, ADVANCED, (S16)v);
        break;
    case FCID_CS39:
        // Depth Range 1 or 2 shows the single Depth slider, 3 shows Start and End, and 0 hides all
        // three.
        T_GILLMAP_vShow(&Depth, &Depth_Slope, v == 1 || v == 2 ? TRUE : FALSE);
        T_GILLMAP_vShow(&Depth_Start, &Depth_Slope, v == 3 ? TRUE : FALSE);
        T_GILLMAP_vShow(&Depth_End, &Depth_Slope, v == 3 ? TRUE : FALSE);
        break;
    case FCID_CS28:
        T_GILLMAP_vShow(&Season, &Sun_and_Direction, v != 0 ? TRUE : FALSE);
        T_GILLMAP_vShow(&Time_of_Day, &Sun_and_Direction, v != 0 ? TRUE : FALSE);
        break;
    case FCID_CS31:
        T_GILLMAP_vShow(&Distance, &Proximity, v != 0 ? TRUE : FALSE);
        T_GILLMAP_vShow(&Distance_From, &Proximity, v != 0 ? TRUE : FALSE);
        break;
    case FCID_CS33:
    case FCID_CS34:
    case FCID_CS35:
    case FCID_CS36: {
        bool any = false;
        for (FOURCHARID id : {FCID_CS33, FCID_CS34, FCID_CS35, FCID_CS36})
            any = any || (id == fcid ? v : Fetch(id)) != 0;
        // Limit Search to Spot on Spots is shown while any of the four structure boxes is set.
        T_GILLMAP_vShow(&Limit_Search_to_Spot_on_Spots, &Structure, any ? TRUE : FALSE);
        break;
    }
    case FCID_SUDP: {
        ResLock lock; // the drawing shows the sliders in this unit
        const UNIT_TYPE unit = DepthUnit(v);
        // When the unit is unchanged, the values are left alone.
        if (unit == s_g.eCurrentDepthUnit)
            break;
        const UNIT_TYPE old = s_g.eCurrentDepthUnit;
        // The new unit is stored first, so slider limits and the drawing use it at once.
        s_g.eCurrentDepthUnit = unit;
        const struct {
            FOURCHARID id;
            const ARRAY_OF_STRING_PTRS* title;
        } depths[] = {{FCID_CS13, &Depth_Start}, {FCID_CS14, &Depth_End}, {FCID_CS40, &Depth}};
        for (const auto& d : depths) {
            const U32 cur = Fetch(d.id);
            // Each nonzero depth is converted from the old unit to the new and rounded to the
            // nearest whole; 0 stays 0.
            if (cur != 0)
                T_GILLMAP_vResetValue(d.title, &Depth_Slope, ADVANCED,
                                      (S16)lround(dGenericConvert((double)cur, old, unit)));
        }
        break;
    }
    default:
        break;
    }
}

// Resets every top item and the list below each one, but not the flyout groups' own lists. Entire
// Lake and Limit Search to Spot on Spots become 1 and the rest 0, while top items become 0 except
// Display Results, which becomes 1. Rows that depend on a selector are hidden to match its cleared
// index, and each value is written to its item.
void T_GILLMAP_vClearCriteria(void)
{
    // Runs as an action after T_GILLMAP_vHandleKeys has released RES_SFS, and from
    // T_GILLMAP_vSetupGillmapMenu while that function holds it.
    L_MUTEX_LockWait(RES_SFS);
    for (S16 t = 0; t < NUM_TAB_PRIORITIES; t++) {
        for (SFS_menu_item* item = s_g.tabs[t].pFirstItem; item != nullptr; item = item->pNextMenu) {
            for (SFS_menu_item* n = item->pSubMenu; n != nullptr; n = n->pNextMenu) {
                if (SameTitle(n->pMenuTitle, &Entire_Lake)) {
                    n->s16CurrentSelection = 1;
                } else if (SameTitle(n->pMenuTitle, &Limit_Search_to_Spot_on_Spots)) {
                    n->s16CurrentSelection = 1;
                    // Starts hidden again until a structure box is set.
                    n->bActive = FALSE;
                } else {
                    n->s16CurrentSelection = 0;
                    for (const ARRAY_OF_STRING_PTRS* h : {&Distance, &Distance_From, &Season, &Time_of_Day, &Depth,
                                                          &Depth_Start, &Depth_End})
                        if (SameTitle(n->pMenuTitle, h))
                            n->bActive = FALSE;
                }
                WriteItem(n->fcid, (U32)n->s16CurrentSelection);
            }
            item->s16CurrentSelection = SameTitle(item->pMenuTitle, &Display_Results) ? 1 : 0;
            WriteItem(item->fcid, (U32)item->s16CurrentSelection);
        }
    }
    L_MUTEX_Unlock(RES_SFS);
    // No message is shown while the species tab is being rebuilt for a lake.
    if (!s_g.bReloadSpecies)
        T_MESSAGEBOX_vSetupBasicMessage("Criteria Cleared", 2);
}

void T_GILLMAP_vClearResults(void)
{
    // Clears the search results in the engine, then confirms with a message.
    Sfs_ClearSearchResult();
    T_MESSAGEBOX_vSetupBasicMessage("Results Cleared", 2);
}

// Order matters: a parent must exist before Add can hang rows under it by title, so each popup
// comes before its rows and the preset groups before their actions. Rows hidden here match the
// default 0 of the selector that shows them.
void T_GILLMAP_vBuildOptionsAndAdvanced(void)
{
    // Species gets only its title here; its rows come from T_GILLMAP_vSetupSpeciesTab once a lake
    // loads.
    s_g.tabs[OPTIONS].pTabTitle = &Options;
    s_g.tabs[SPECIES].pTabTitle = &Species;
    s_g.tabs[ADVANCED].pTabTitle = &Advanced;
    Add(OPTIONS, &Display_Results, CHECKBOX, FCID_CS07, 1);
    if (SFS_menu_item* n = Add(OPTIONS, &Clear_Results, ACTION, 0, 0))
        n->p2Function = T_GILLMAP_vClearResults;
    if (SFS_menu_item* n = Add(OPTIONS, &Select_Lake, ACTION, 0, 0))
        n->p2Function = T_NAV_vSelectGmqLakeListToCursorTo;
    if (SFS_menu_item* n = Add(OPTIONS, &Clear_Criteria, ACTION, 0, 0))
        n->p2Function = T_GILLMAP_vClearCriteria;

    Add(ADVANCED, &Preset_Searches, FLYOUT, 0, 0);
    const struct {
        const ARRAY_OF_STRING_PTRS* group;
        const ARRAY_OF_STRING_PTRS* title;
        void (*fn)(void);
    } presets[] = {
        {&Shallow, &Str_Structure, T_GILLMAP_vLoadShallowStructure},
        {&Shallow, &Spot_on_Spots, T_GILLMAP_vLoadShallowSpots},
        {&Shallow, &Feeding_Shelves, T_GILLMAP_vLoadShallowShelves},
        {&Mid_Depth, &Str_Structure, T_GILLMAP_vLoadMidDepthStructure},
        {&Mid_Depth, &Spot_on_Spots, T_GILLMAP_vLoadMidDepthSpots},
        {&Deep, &Str_Structure, T_GILLMAP_vLoadDeepStructure},
        {&Deep, &Spot_on_Spots, T_GILLMAP_vLoadDeepSpots},
        {&Deep, &Feeding_Shelves, T_GILLMAP_vLoadDeepShelves},
        {&Other, &Drop_Offs, T_GILLMAP_vLoadOtherDrops},
        {&Other, &Structures_at_Weedline, T_GILLMAP_vLoadOtherWeedline},
        {&Other, &Structures_at_Thermocline, T_GILLMAP_vLoadOtherThermocline},
    };
    // The groups are FLYOUT_SUBMENU rows of Preset Searches, and each preset action goes in its
    // group's flyout list.
    for (const ARRAY_OF_STRING_PTRS* g : {&Shallow, &Mid_Depth, &Deep, &Other})
        Add(ADVANCED, g, FLYOUT_SUBMENU, 0, 0, &Preset_Searches);
    for (const auto& p : presets)
        if (SFS_menu_item* n = Add(ADVANCED, p.title, ACTION, 0, 0, &Preset_Searches, p.group))
            n->p2Function = p.fn;

    Add(ADVANCED, &Lake_Region, POPUP, 0, 0);
    Add(ADVANCED, &Entire_Lake, CHECKBOX, FCID_CS08, 1, &Lake_Region);
    Add(ADVANCED, &Inlets, CHECKBOX, FCID_CS09, 0, &Lake_Region);
    Add(ADVANCED, &Main_Lake_Channel, CHECKBOX, FCID_CS10, 0, &Lake_Region);
    Add(ADVANCED, &Coves_Bays_with_Inlets, CHECKBOX, FCID_CS11, 0, &Lake_Region);
    Add(ADVANCED, &Coves_Bays_Side_Channel, CHECKBOX, FCID_CS12, 0, &Lake_Region);

    Add(ADVANCED, &Depth_Slope, POPUP, 0, 0);
    Choices(Add(ADVANCED, &Depth_Range, SELECTOR, FCID_CS39, 0, &Depth_Slope), s_RangeSelections);
    Add(ADVANCED, &Depth, SLIDER, FCID_CS40, 0, &Depth_Slope, nullptr, FALSE);
    Add(ADVANCED, &Depth_Start, SLIDER, FCID_CS13, 0, &Depth_Slope, nullptr, FALSE);
    Add(ADVANCED, &Depth_End, SLIDER, FCID_CS14, 0, &Depth_Slope, nullptr, FALSE);
    const struct {
        const ARRAY_OF_STRING_PTRS* t;
        FOURCHARID id;
    } slopes[] = {{&Flat, FCID_CS15}, {&Gradual, FCID_CS16}, {&Moderate, FCID_CS17}, {&Sharp_Slope, FCID_CS18},
                  {&Very_Sharp_Slope, FCID_CS19}};
    for (const auto& s : slopes)
        Add(ADVANCED, s.t, CHECKBOX, s.id, 0, &Depth_Slope);

    Add(ADVANCED, &Sun_and_Direction, POPUP, 0, 0);
    Choices(Add(ADVANCED, &Exposure, SELECTOR, FCID_CS28, 0, &Sun_and_Direction), s_Exposure);
    Choices(Add(ADVANCED, &Season, SELECTOR, FCID_CS29, 0, &Sun_and_Direction, nullptr, FALSE), s_ExposureSeason);
    Choices(Add(ADVANCED, &Time_of_Day, SELECTOR, FCID_CS30, 0, &Sun_and_Direction, nullptr, FALSE),
            s_ExposureTimeOfDay);
    const struct {
        const ARRAY_OF_STRING_PTRS* t;
        FOURCHARID id;
    } dirs[] = {{&North, FCID_CS20},     {&Northeast, FCID_CS21}, {&East, FCID_CS22}, {&Southeast, FCID_CS23},
                {&South, FCID_CS24},     {&Southwest, FCID_CS25}, {&West, FCID_CS26}, {&Northwest, FCID_CS27}};
    for (const auto& d : dirs)
        Add(ADVANCED, d.t, CHECKBOX, d.id, 0, &Sun_and_Direction);

    Add(ADVANCED, &Proximity, POPUP, 0, 0);
    // The selector shares its popup's text. Lookups with parent Proximity search inside the popup
    // and find the selector, while top-level lookups find the popup.
    Choices(Add(ADVANCED, &Proximity, SELECTOR, FCID_CS31, 0, &Proximity), s_ProximitySelections);
    Choices(Add(ADVANCED, &Distance, SELECTOR, FCID_CS38, 0, &Proximity, nullptr, FALSE), s_DistanceValues);
    Choices(Add(ADVANCED, &Distance_From, SELECTOR, FCID_CS32, 0, &Proximity, nullptr, FALSE), s_DistanceFromValues);

    Add(ADVANCED, &Structure, POPUP, 0, 0);
    const struct {
        const ARRAY_OF_STRING_PTRS* t;
        FOURCHARID id;
    } structs[] = {{&Points_Humps, FCID_CS33}, {&Inside_Bends_Holes, FCID_CS34}, {&Ledge_Drop_offs, FCID_CS35},
                   {&Base_of_Drop_offs, FCID_CS36}};
    for (const auto& s : structs)
        Add(ADVANCED, s.t, CHECKBOX, s.id, 0, &Structure);
    // Starts checked but hidden.
    Add(ADVANCED, &Limit_Search_to_Spot_on_Spots, CHECKBOX, FCID_CS37, 1, &Structure, nullptr, FALSE);

    // PNG_ACTION runs like ACTION when chosen.
    if (SFS_menu_item* n = Add(ADVANCED, &Execute_Search, PNG_ACTION, 0, 0))
        n->p2Function = T_GILLMAP_vExecAdvancedSearch;
}

void T_GILLMAP_vFreeTab(S16 s16Tab)
{
    // Frees the whole tree and leaves the tab empty, with its cursor on the tab bar.
    SFS_TAB& tab = s_g.tabs[s16Tab];
    FreeList(tab.pFirstItem);
    tab.pFirstItem = nullptr;
    tab.s16NumMenuItems = 0;
    tab.s16CurrentMenuIndex = 0;
}

// Stops keys and drawing for the menu; the lists and values stay for the next opening.
void T_GILLMAP_vCloseMenu(void)
{
    U_KEYBOARD_bUnregisterKeys(M_GILLMAP, kMenuKeys);
    U_VIEW_bUnRegisterLayer(NAV_GILLMAP_LAYER);
    log_me("[%d]%s: unregister NAV_GILLMAP_LAYER\n", __LINE__, __func__);
    s_g.bGillmapMenuUp = FALSE;
}

void T_GILLMAP_vSetupGillmapMenu(U32 u32Index)
{
    const char* name = U_SFS_pGetLakeName(u32Index);
    const char* path = U_SFS_pGetPath(u32Index);
    const char* dir = U_SFS_pGetLakeDirectory(u32Index);
    // An index with no name, path or directory leaves everything as it was.
    if (name == nullptr || path == nullptr || dir == nullptr)
        return;
    // Starts on Options with the loading flag down while the lake may still be read.
    L_MUTEX_LockWait(RES_SFS);
    s_g.s16CurrentTab = OPTIONS;
    s_g.bSFSLoadingComplete = FALSE;
    // Long names are cut to fit and always terminated.
    strncpy(s_g.cLakeName, name, sizeof s_g.cLakeName - 1);
    s_g.cLakeName[sizeof s_g.cLakeName - 1] = 0;
    L_MUTEX_Unlock(RES_SFS);
    if (!s_g.bGillmapMenuUp) {
        log_me("[%d]%s: register NAV_GILLMAP_LAYER\n", __LINE__, __func__);
        RegisterLayer();
    }
    char loaded[SFS_NAME_MAX + 1] = {};
    BOOLEAN bLoaded = FALSE, bFinished = FALSE;
    U32 lt = 0, lp = 0, st = 0, sp = 0;
    S32 total = 0;
    vGetSfsStatus(loaded, &bLoaded, &lt, &lp, &bFinished, &st, &sp, &total);
    // A lake other than the one the engine holds, or the first opening since start, means
    // rebuilding Species.
    const bool differs = strcmp(loaded, s_g.cLakeName) != 0;
    if (differs || s_g.bFirstBoot)
        s_g.bReloadSpecies = TRUE;
    // Lake data is read only when none is loaded or it is another lake. On failure, the layer is
    // removed and the menu stays down.
    if (!Sfs_IsLakeLoaded() || differs) {
        if (!Sfs_LoadLakeData(path, dir, s_g.cLakeName) || !Sfs_IsLakeLoaded()) {
            log_me("[%d]%s: no lake data\n", __LINE__, __func__);
            log_me("[%d]%s: unregister NAV_GILLMAP_LAYER\n", __LINE__, __func__);
            U_VIEW_bUnRegisterLayer(NAV_GILLMAP_LAYER);
            s_g.bGillmapMenuUp = FALSE;
            return;
        }
    }
    s_g.bSFSLoadingComplete = TRUE;
    // The lake is read; the lists rebuilt from it under the lock the drawing
    // and the keys take (never across the read above).
    L_MUTEX_LockWait(RES_SFS);
    s_g.pFishSearch = pGetSearchCondition();
    if (s_g.bReloadSpecies) {
        // Criteria are cleared before the old species tree is freed and a new one is built. The
        // cleared message is suppressed because bReloadSpecies is still TRUE.
        T_GILLMAP_vClearCriteria();
        T_GILLMAP_vFreeTab(SPECIES);
        T_GILLMAP_vSetupSpeciesTab();
        s_g.bFirstBoot = FALSE;
    }
    // Lowered so a later opening of the same lake keeps its species and criteria.
    s_g.bReloadSpecies = FALSE;
    L_MUTEX_Unlock(RES_SFS);
    // Non-cursor keys and the cursor key are registered separately, once, when the menu first
    // comes up whole.
    if (!s_g.bGillmapMenuUp) {
        U_KEYBOARD_bRegisterKeys(M_GILLMAP, kKeysButCursor, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_DIALOG_BOX);
        U_KEYBOARD_bRegisterKeys(M_GILLMAP, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
        s_g.bGillmapMenuUp = TRUE;
    }
}

BOOLEAN T_GILLMAP_bMenuIsUp(void) { return s_g.bGillmapMenuUp; }

void T_GILLMAP_vResetGillmapMenuStatus(BOOLEAN bUp) { s_g.bGillmapMenuUp = bUp; }

BOOLEAN T_GILLMAP_bLoadedGmqLake(char* pName, U32 u32Size)
{
    // Returns FALSE with no loaded lake or no room. Otherwise the engine's lake name is copied,
    // cut to u32Size - 1 bytes, and its loaded flag returned; a u32Size of 1 gives an empty
    // string.
    if (pName == nullptr || u32Size == 0 || !Sfs_IsLakeLoaded())
        return FALSE;
    char name[SFS_NAME_MAX + 1] = {};
    BOOLEAN bLoaded = FALSE, bFinished = FALSE;
    U32 lt = 0, lp = 0, st = 0, sp = 0;
    S32 total = 0;
    vGetSfsStatus(name, &bLoaded, &lt, &lp, &bFinished, &st, &sp, &total);
    strncpy(pName, name, u32Size - 1);
    pName[u32Size - 1] = 0;
    return bLoaded;
}

void T_GILLMAP_vInit(void)
{
    // Makes the first opening rebuild Species.
    s_g.bFirstBoot = TRUE;
    s_g.eCurrentDepthUnit = U_FEET;
    Sfs_LoadLakeDataFromInternal();
    // The mailbox is published before any item is followed, so their messages have somewhere to
    // arrive.
    U_TASK_MAILBOX_vPublish(FCID_TGMQ, M_GILLMAP, "Somebody else registered the Gillmap Mailbox", __FILE__,
                            __LINE__);
    for (FOURCHARID id : {FCID_SUDP, FCID_CS09, FCID_CS10, FCID_CS11, FCID_CS13, FCID_CS14, FCID_CS28, FCID_CS31,
                          FCID_CS33, FCID_CS34, FCID_CS35, FCID_CS36, FCID_CS39})
        Follow(id);
    // The unit is read after its item is followed, so a change after this arrives as a message.
    s_g.eCurrentDepthUnit = DepthUnit(Fetch(FCID_SUDP));
    // Each Add here writes its default to the database.
    T_GILLMAP_vBuildOptionsAndAdvanced();
    // Zeroed search data, freed on shutdown.
    s_g.pAdvancedSearch = static_cast<CAdvancedSearchData*>(H_MEMORY_pvMalloc(sizeof(CAdvancedSearchData)));
    memset(s_g.pAdvancedSearch, 0, sizeof(CAdvancedSearchData));
}

void T_GILLMAP_vHandleMessage(MsgHeader* pMsg)
{
    // Cmd selects the layout the message is read as.
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (g->Cmd) {
    case CMD_ID_NEW_DATA: {
        const auto* m = reinterpret_cast<const MESSAGE_NEW_DATA*>(g);
        T_GILLMAP_vHandleNewData(m->FourCharId, &m->dbValue);
        break;
    }
    case CMD_ID_KEY_CHANGE:
        T_GILLMAP_vHandleKeys(reinterpret_cast<const MSG_KEY_CHANGE*>(g));
        break;
    case CMD_ID_SHUTDOWN: {
        // Frees all tabs and clears the selected and open-list pointers under the lock, so the
        // drawing finds nothing left to follow.
        ResLock lock;
        H_MEMORY_vFree(s_g.pAdvancedSearch);
        s_g.pAdvancedSearch = nullptr;
        for (S16 t = 0; t < NUM_TAB_PRIORITIES; t++)
            T_GILLMAP_vFreeTab(t);
        s_g.pSelectedMenuItem = s_g.pFirstSubmenu = s_g.pSelectedSubmenuItem = nullptr;
        s_g.pFirstFlyoutSubmenu = s_g.pSelectedFlyoutSubmenuItem = nullptr;
        break;
    }
    default:
        break;
    }
    // Every message is freed here, whatever its command.
    H_MEMORY_vDumpMail(pMsg);
}

void T_GILLMAP_vMain(void)
{
    T_GILLMAP_vInit();
    // A zero entry ends the wait list.
    static const SEMA kWaitList[] = {SEMA_MBOX_GILLMAP, (SEMA)0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        if (s == SEMA_MBOX_GILLMAP) {
            // Drains every waiting message on each signal.
            while (MsgHeader* m = L_MBOX_Receive(M_GILLMAP))
                T_GILLMAP_vHandleMessage(m);
        } else {
            // Any other wake-up checks whether the task is being stopped.
            L_TASK_ExitIfStopped();
        }
    }
}

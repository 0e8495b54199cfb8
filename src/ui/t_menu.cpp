// The menu task: the menu model, the messages that change it, opening and
// closing menus, and the keys while a menu is open.
#include "ui/t_menu.h"
#include "kernel/l_seam.h"

#include <math.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "geo/u_convert.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu_internal.h"
#include "ui/t_view.h"

namespace {
// Hooks set from other modules and called inside the menu task. Being atomic, a pointer stored
// from another thread is read whole. The clear-menu hook runs after CMD_ID_CLEAR_MENU has closed
// the menus. The quick-menu-closed hook takes the place of the layer removal when EXIT closes the
// quick menu.
std::atomic<void (*)(void)> s_pfnClearMenuHook{nullptr};
std::atomic<void (*)(void)> s_pfnQuickMenuClosedHook{nullptr};
} // namespace

namespace {
// Navigation callbacks copied in by T_MENU_vSetNavServices. Value-initialised, so every pointer
// starts null, and each call site in this module checks its pointer for null before calling
// through it.
T_MENU_NAV_SERVICES s_navServices{};
}

void T_MENU_vSetNavServices(const T_MENU_NAV_SERVICES* pServices)
{
    // The table is copied by value, so the caller's struct need not outlive the call. A null
    // argument resets every entry to null, which turns each navigation call off.
    s_navServices = pServices != nullptr ? *pServices : T_MENU_NAV_SERVICES{};
}

// Returns the address of the module's own copy, so a later T_MENU_vSetNavServices changes what the
// caller sees through it.
const T_MENU_NAV_SERVICES* T_MENU_pNavServices(void) { return &s_navServices; }

BOOLEAN T_MENU_bIsGoToKey(FOURCHARID key)
{
    // A linear scan over the eight fixed keys; it returns on the first match.
    for (FOURCHARID k : {FCID_IRT0, FCID_IRT1, FCID_IRT2, FCID_IRT3, FCID_IRT4, FCID_CLRT, FCID_CLWC, FCID_ICWP})
        if (key == k)
            return TRUE;
    return FALSE;
}

// Plain stores into the atomics; passing null removes a hook, and its call site then skips it.
void T_MENU_vSetClearMenuHook(void (*pfnHook)(void)) { s_pfnClearMenuHook = pfnHook; }
void T_MENU_vSetQuickMenuClosedHook(void (*pfnHook)(void)) { s_pfnQuickMenuClosedHook = pfnHook; }

namespace tmenu {

// The whole menu-task state, shared with the other menu-task sources through the tmenu namespace.
// The public entry points reach it under the RES_MENU lock taken by MenuLock.
MENU_TASK_STATE s_menu;

MENU_ITEM* SelectedItem(void)
{
    // Returns the entry under the cursor, or null when the index is outside 0 to
    // numActiveMenuItems-1. An entry can also be null, because FreeItem blanks list slots that
    // point at a freed item.
    if (s_menu.activeMenuItemIndex < 0 || s_menu.activeMenuItemIndex >= s_menu.numActiveMenuItems)
        return nullptr;
    return s_menu.activeMenuList[s_menu.activeMenuItemIndex];
}

U32 QuickRows(void)
{
    // The quick setup menu shows 6 rows on an ice model and 4 otherwise. bIceModel is read once in
    // T_MENU_vStart.
    return s_menu.bIceModel ? 6 : 4;
}

const char* Text(MENU_TEXT t)
{
    // A MENU_TEXT points at a table of strings indexed by language. A missing entry falls back to
    // slot 0 and then to "", so callers never receive null.
    if (t == nullptr)
        return "";
    const char* s = (*t)[nCurrentLanguage()];
    if (s == nullptr)
        s = (*t)[0];
    return s != nullptr ? s : "";
}

} // namespace tmenu

using namespace tmenu;

namespace {

// The FCID_CCST value that RunSystem treats as point of sale. In that state the user mode is
// forced to 1 instead of being restored from FCID_SUSR.
constexpr U32 STATE_POINT_OF_SALE = 6;

constexpr U32 MENU_KEYS = 0xFB8A;       // VIEW, EXIT, MARK, GOTO, INFO and the missing keys
constexpr U32 MENU_KEYS_NO_EXIT = 0xFB92; // released on close; EXIT is held off
// Length of the EXIT hold-off timer after a menu closes. While it runs, CMD_ID_KEY_CHANGE drops
// every EXIT press that reaches the menu task.
constexpr TICKS EXIT_HOLD_OFF = 400;
// East and west presses that come less than 501 ms after s_menu.timer are dropped. The timer is
// stamped when the express menu opens, when a hot menu is activated and on each north or south
// press.
constexpr U64 EAST_WEST_HOLD_OFF_MS = 501;

// Parallel arrays for the User Mode selector: value 1 goes with Angler and value 2 with Custom.
// RunSystem passes them with a count of 2, so both must keep the same length and order.
const U32 kUserModeValues[] = {1, 2};
const MENU_TEXT kUserModeNames[] = {&Angler, &Custom};

// Scoped lock: RES_MENU is taken on construction and released on every exit from the scope, early
// returns included. Locks nest, for example when T_MENU_vRemoveMenus calls T_MENU_vDoRemoveMenus,
// or when T_MENU_vJumpIntoSubMenu calls T_MENU_vActivateMainMenu.
struct MenuLock {
    MenuLock() { L_MUTEX_LockWait(RES_MENU); }
    ~MenuLock() { L_MUTEX_Unlock(RES_MENU); }
};

void Click(BOOLEAN good)
{
    // Every key path ends in one Click, which signals either the good or the bad key-click
    // semaphore.
    L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

U32 UserMode(void)
{
    // Reads the current user mode from FCID_CUSR. A failed fetch or an invalid value gives 1; any
    // other stored value is returned unchanged.
    U32 u = 1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_CUSR, &u, &valid, nullptr) || !valid)
        return 1;
    return u;
}

BOOLEAN LevelShown(MENU_USER_LEVEL level, U32 u)
{
    // In mode 1, only level 0, M_BASIC and M_EXCLUSIVE_BASIC are shown. In any other mode, a level
    // is shown when its numeric value is at most the mode. For example, mode 2 hides a level whose
    // value is 3.
    if (u == 1)
        return level == 0 || level == M_BASIC || level == M_EXCLUSIVE_BASIC;
    return (U32)level <= u ? TRUE : FALSE;
}

void Publish(ACTIVE_MENU m)
{
    // Every change of the open menu goes through here, apart from start-up and ResetState. The
    // kind is mirrored into FCID_CMNU so that other tasks can follow which menu is open.
    s_menu.activeMenu = m;
    H_DATABASE_bUpdateValueU32(FCID_CMNU, (U32)m, P_NORMAL);
}

// Frees an item the open menu may still list or have been opened from.
void FreeItem(MENU_ITEM* p)
{
    // Before the node is freed, its pointer is cleared from the visible list and from the
    // per-level calling items. SelectedItem then returns null instead of freed memory, and Exit
    // cannot return focus to a freed item.
    for (S32 i = 0; i < s_menu.numActiveMenuItems; i++)
        if (s_menu.activeMenuList[i] == p)
            s_menu.activeMenuList[i] = nullptr;
    for (U32 l = 0; l < MENU_MAX_LEVELS; l++)
        if (s_menu.subMenuCallingItem[l] == p)
            s_menu.subMenuCallingItem[l] = nullptr;
    H_MEMORY_vFree(p);
}

void FreeList(MENU_ITEM** head, MENU_ITEM** tail, S16* count)
{
    // The next pointer is saved before each node is freed. The list ends empty, with both ends
    // null and a count of 0.
    MENU_ITEM* p = *head;
    while (p != nullptr) {
        MENU_ITEM* next = p->pNextMenu;
        FreeItem(p);
        p = next;
    }
    *head = *tail = nullptr;
    *count = 0;
}

MENU_ITEM* CopyItem(const MENU_ITEM* src)
{
    // A bitwise copy: titles, icons and parameter tables stay shared with the source, and only the
    // node itself is new. pNextMenu is cleared so the copy can be inserted into another list.
    auto* it = static_cast<MENU_ITEM*>(H_MEMORY_pvMalloc(sizeof(MENU_ITEM)));
    memcpy((void*)it, (const void*)src, sizeof(MENU_ITEM));
    it->pNextMenu = nullptr;
    return it;
}

BOOLEAN Unlink(MENU_ITEM** head, MENU_ITEM** tail, MENU_TEXT title)
{
    MENU_ITEM* prev = nullptr;
    // Matches on the title pointer, not on its text, and removes only the first match. Head and
    // tail are repaired, including when the tail item is removed. FALSE means nothing was found,
    // and callers decrement their counts only on TRUE.
    for (MENU_ITEM* p = *head; p != nullptr; prev = p, p = p->pNextMenu) {
        if (p->pMenuTitle != title)
            continue;
        if (prev == nullptr)
            *head = p->pNextMenu;
        else
            prev->pNextMenu = p->pNextMenu;
        if (*tail == p)
            *tail = prev;
        FreeItem(p);
        return TRUE;
    }
    return FALSE;
}

// ---- keys and layers

MBOX MenuMbox(void)
{
    // The menu task's mailbox. Key registrations and database registrations are made against it,
    // so notifications come back as mail.
    return M_MENU;
}

// A menu opened while EXIT is held off after a choice, or over another menu,
// takes only the keys the task does not hold yet: each closing gives one
// registration back.
void RegisterMenuKeys(void)
{
    // Only the menu keys not yet held are registered, so every open matches exactly one
    // registration. The cursor is registered with its two flags TRUE only when it is not held.
    // Afterwards all menu keys and the cursor count as held, which lets GiveBackKeys unregister
    // them later. Example: during the EXIT hold-off, EXIT is still held, so it is left out of the
    // new registration.
    const U32 keys = MENU_KEYS & ~s_menu.u32KeysHeld;
    if (keys != 0)
        U_KEYBOARD_bRegisterKeys(MenuMbox(), keys, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_MENU);
    if ((s_menu.u32KeysHeld & KEY_CURSOR) == 0)
        U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
    s_menu.u32KeysHeld |= MENU_KEYS | KEY_CURSOR;
}

void GiveBackKeys(U32 u32Keys)
{
    // Unregisters the given keys and clears their held bits, so that the next RegisterMenuKeys
    // takes them again.
    U_KEYBOARD_bUnregisterKeys(MenuMbox(), u32Keys);
    s_menu.u32KeysHeld &= ~u32Keys;
}

void RegisterLayer(DRAW_FUNCTION* fn, LAYER_ID layer)
{
    // Every menu layer is registered for all views with the same fixed arguments; only the draw
    // function and the layer differ.
    U_VIEW_bRegisterLayer(fn, layer, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

// The end of the hold-off gives EXIT back, unless a menu has opened since,
// which holds it again.
void GiveBackExit(void)
{
    // EXIT stays held while a menu is open; that menu's own closing restarts the hold-off.
    if (s_menu.activeMenu == NO_MENU)
        GiveBackKeys(KEY_EXIT);
}

void StopExitTimer(void)
{
    // Ends the hold-off early: the timer is stopped and released, EXIT goes back if no menu is
    // open, and the exit-timer semaphore is set pending. It runs when a key other than EXIT
    // arrives, or when a floating menu opens during the hold-off.
    if (s_menu.pExitTimer != nullptr) {
        L_TIMER_Stop(s_menu.pExitTimer);
        L_TIMER_Release(s_menu.pExitTimer);
        s_menu.pExitTimer = nullptr;
    }
    GiveBackExit();
    L_SEMA_SetPending(SEMA_TIMER_EXIT_KEY);
}

void StartExitHoldOff(void)
{
    // If a hold-off is already running, no second timer is started: EXIT is given back at once and
    // the running timer is left to expire.
    if (s_menu.pExitTimer != nullptr) {
        GiveBackKeys(KEY_EXIT);
        return;
    }
    TIMER_INFO* t = L_TIMER_Allocate();
    // If no timer can be allocated or started, EXIT is given back at once, so it is never held
    // without a timer to release it.
    if (t == nullptr || L_TIMER_Start(t, EXIT_HOLD_OFF, 0, SEMA_TIMER_EXIT_KEY) == nullptr) {
        if (t != nullptr)
            L_TIMER_Release(t);
        GiveBackKeys(KEY_EXIT);
        return;
    }
    // EXIT now stays held until T_MENU_vExitTimerExpired or StopExitTimer gives it back.
    s_menu.pExitTimer = t;
}

void CloseChoiceList(MENU_ITEM* it)
{
    // Collapses an open choice list on a sub-menu or action-list item and zeroes its whole value,
    // which holds the chosen index. Other controls and null are left alone.
    if (it == nullptr)
        return;
    if (it->control == M_SUB_MENU || it->control == M_SUB_MENU_HOT) {
        it->parameters.subMenu.bIsActive = FALSE;
        it->value.u64Raw = 0;
    } else if (it->control == M_ACTION_LIST || it->control == M_ACTION_LIST_SHRUNKEN) {
        it->parameters.actionList.bIsActive = FALSE;
        it->value.u64Raw = 0;
    }
}

BOOLEAN ChoiceListOpen(const MENU_ITEM* it)
{
    // TRUE only for the four list-bearing controls whose bIsActive is set; every other control
    // reports a closed list.
    if (it == nullptr)
        return FALSE;
    if (it->control == M_SUB_MENU || it->control == M_SUB_MENU_HOT)
        return it->parameters.subMenu.bIsActive;
    if (it->control == M_ACTION_LIST || it->control == M_ACTION_LIST_SHRUNKEN)
        return it->parameters.actionList.bIsActive;
    return FALSE;
}

U32 ChoiceCount(const MENU_ITEM* it)
{
    // Any control that is not a sub-menu is read through the action-list parameters. Callers use
    // it only after ChoiceListOpen has returned TRUE.
    if (it->control == M_SUB_MENU || it->control == M_SUB_MENU_HOT)
        return it->parameters.subMenu.numberChoices;
    return it->parameters.actionList.numberChoices;
}

BOOLEAN IsSubMenuKind(ACTIVE_MENU m)
{
    // Relies on EXPRESS_SUB_MENU through MAIN_SUB_MENU_3 forming one contiguous range in
    // ACTIVE_MENU. INFO_SUB_MENU lies outside that range and is tested on its own.
    return (m >= EXPRESS_SUB_MENU && m <= MAIN_SUB_MENU_3) || m == INFO_SUB_MENU;
}

// ---- the window of visible rows

void PlaceWindow(S32 rows)
{
    // Keeps the cursor inside a window `rows` high. Top is first moved to the cursor, then clamped
    // so the window does not run past the end, and bottom is top + min(n, rows) - 1. Example: n=10
    // and rows=4 with the cursor at 9 gives top 6 and bottom 9. With n=0, top is 0 and bottom is
    // -1.
    S32 n = s_menu.numActiveMenuItems;
    if (s_menu.activeMenuItemIndex < s_menu.TopMenuItem)
        s_menu.TopMenuItem = s_menu.activeMenuItemIndex;
    if (s_menu.activeMenuItemIndex > s_menu.TopMenuItem + rows - 1)
        s_menu.TopMenuItem = s_menu.activeMenuItemIndex - rows + 1;
    if (n <= rows)
        s_menu.TopMenuItem = 0;
    else if (s_menu.TopMenuItem > n - rows)
        s_menu.TopMenuItem = n - rows;
    if (s_menu.TopMenuItem < 0)
        s_menu.TopMenuItem = 0;
    s_menu.BottomMenuItem = s_menu.TopMenuItem + (n < rows ? n : rows) - 1;
}

S32 RowsOfKind(void)
{
    // The quick setup menu uses its own row count; every other kind uses MENU_ROWS.
    return s_menu.activeMenu == QUICK_SETUP_MENU ? (S32)QuickRows() : (S32)MENU_ROWS;
}

// The cursor registration is swapped, not stacked: closing the menu takes
// back one registration, and any left over would keep the cursor for good.
void ReregisterCursorFor(const MENU_ITEM* it)
{
    // Left-right items hold the cursor with both flags FALSE, and every other item holds it with
    // both TRUE. bReregisterCursorKey records which registration is current, so each swap
    // unregisters first and re-registers only when the kind changes.
    if (it != nullptr && it->control == M_LEFT_RIGHT_ACTION) {
        if (!s_menu.bReregisterCursorKey) {
            U_KEYBOARD_bUnregisterKeys(MenuMbox(), KEY_CURSOR);
            U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_CURSOR, KEY_CHANGE, FALSE, FALSE, CURSOR_4, REGISTER_MENU);
            s_menu.bReregisterCursorKey = TRUE;
        }
    } else if (s_menu.bReregisterCursorKey) {
        U_KEYBOARD_bUnregisterKeys(MenuMbox(), KEY_CURSOR);
        U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
        s_menu.bReregisterCursorKey = FALSE;
    }
}

void WriteValue(MENU_ITEM* it, FOURCHARID fcid)
{
    // Writes the item's current internal value to the key the caller names; the item itself does
    // not choose the key.
    H_DATABASE_bUpdateValue(fcid, it->value, P_NORMAL);
}

} // namespace

// ---- the model

MENU_ITEM* T_MENU_pMenuItemInitEntry(MSG_ADD_MENU_ITEM* m)
{
    // Builds a zeroed item from the registration. Each control then adjusts its parameters and
    // names a key to preload the value from. Null is returned only when a sub-menu item is
    // rejected, in which case the allocation is freed.
    auto* it = static_cast<MENU_ITEM*>(H_MEMORY_pvMalloc(sizeof(MENU_ITEM)));
    memset((void*)it, 0, sizeof(MENU_ITEM));
    const MENU_DESCRIPTOR& d = m->descriptor;
    it->pMenuTitle = d.pMenuName;
    it->activeLevel = d.menuUserLevel;
    it->control = d.control;
    it->priority = d.menuPriority;
    it->pMenuIcon = m->pMenuIcon;
    it->parameters = d.parameters;
    CONTROL_PARAMETERS& p = it->parameters;
    // Stays 0 for controls that have no value to preload, and the fetch below is then skipped.
    FOURCHARID fcid = 0;
    switch (d.control) {
    case M_SLIDER:
    case M_SLIDER_IMMEDIATE:
    case M_SLIDER_VARIABLE_STEP:
        fcid = p.slider.FourCharId;
        break;
    case M_PROGRESS_BAR:
        fcid = p.progressBar.FourCharId;
        break;
    case M_NUMERIC_ENTRY:
        fcid = p.numericEntry.FourCharId;
        break;
    case M_SELECTION_BOX:
    case M_SELECTION_BUTTONS:
        // Selection controls always start at index 0; the stored database value is not read here.
        p.selectionBox.CurSelection = 0;
        break;
    case M_ACTION_LIST:
    case M_ACTION_LIST_SHRUNKEN:
        p.actionList.bIsActive = FALSE;
        if (d.control == M_ACTION_LIST_SHRUNKEN)
            p.actionList.pSelectorIcon = nullptr;
        break;
    case M_LEFT_RIGHT_ACTION:
        p.leftRightAction.left.bContinuousAction = FALSE;
        p.leftRightAction.right.bContinuousAction = FALSE;
        break;
    case M_SUB_MENU:
    case M_SUB_MENU_HOT: {
        M_SUB_MENU_PARAMETERS& s = p.subMenu;
        s.bIsActive = FALSE;
        // Items with more than MENU_MAX_SUB_CHOICES choices are rejected, and so are items with
        // choices but no name table. This also keeps the subMenuSlot writes below in bounds.
        if (s.numberChoices > MENU_MAX_SUB_CHOICES || (s.numberChoices > 0 && s.pSubMenuNames == nullptr)) {
            log_me("menu: sub-menu item with %u choices dropped", (unsigned)s.numberChoices);
            H_MEMORY_vFree(it);
            return nullptr;
        }
        // Each choice keeps its own slot, new or existing.
        for (U32 c = 0; c < s.numberChoices; c++) {
            MENU_TEXT name = s.pSubMenuNames[c];
            S32 slot = -1;
            // Scans the slots in order and stops at the first slot registered under this name or
            // at the first unregistered slot, which it claims. SubMenuIndex keeps the highest slot
            // claimed, and PlaceItem and RemoveItem search only up to it.
            for (U32 i = 0; i < MENU_NUM_SUB_MENUS; i++) {
                if (s_menu.subMenus[i].menuRegistered && s_menu.subMenus[i].pSubMenuName == name) {
                    slot = (S32)i;
                    break;
                }
                if (!s_menu.subMenus[i].menuRegistered) {
                    SUB_MENU& sm = s_menu.subMenus[i];
                    sm.pSubMenuName = name;
                    sm.pHelperIcon = s.pSubMenuIcons != nullptr ? s.pSubMenuIcons[c] : nullptr;
                    sm.numMenuItems = 0;
                    sm.pFirstItem = sm.pLastItem = nullptr;
                    sm.lastUsedMenuItem = 0;
                    sm.menuRegistered = TRUE;
                    if ((S32)i > s_menu.SubMenuIndex)
                        s_menu.SubMenuIndex = (S32)i;
                    slot = (S32)i;
                    break;
                }
            }
            // With every slot taken by other names, the item is dropped and freed, even if earlier
            // choices already claimed slots.
            if (slot < 0) {
                log_me("menu: no sub-menu slot left");
                H_MEMORY_vFree(it);
                return nullptr;
            }
            it->subMenuSlot[c] = (S16)slot;
        }
        // subMenuID mirrors the first choice's slot, or -1 when there are no choices.
        s.subMenuID = s.numberChoices > 0 ? it->subMenuSlot[0] : -1;
        break;
    }
    default:
        break;
    }
    // The fetched value is kept even when the database marks it invalid. DataType and dataFormat
    // are set only when it is valid; otherwise they stay zero from the memset.
    if (fcid != 0) {
        DB_DATA_TYPE v;
        BOOLEAN valid = FALSE;
        DB_ATTRIBUTES attr = {};
        if (H_DATABASE_bFetch(fcid, &v, &valid, &attr)) {
            it->value = v;
            if (valid) {
                it->DataType = attr.DataType;
                it->dataFormat = H_DATABASE_DataType(attr.DataType);
            }
        }
    }
    return it;
}

BOOLEAN T_MENU_bInsertItem(MENU_ITEM** pHead, MENU_ITEM** pTail, MENU_ITEM* pNew)
{
    // An item with the same title pointer is overwritten in place, with its link restored, and the
    // new node is freed. Pointers to the old node stay valid, and FALSE tells the caller not to
    // count the item.
    for (MENU_ITEM* p = *pHead; p != nullptr; p = p->pNextMenu) {
        if (p->pMenuTitle == pNew->pMenuTitle) {
            MENU_ITEM* next = p->pNextMenu;
            memcpy((void*)p, (const void*)pNew, sizeof(MENU_ITEM));
            p->pNextMenu = next;
            H_MEMORY_vFree(pNew);
            T_MENU_vUpdateDisplayStrings(p, TRUE);
            return FALSE;
        }
    }
    pNew->pNextMenu = nullptr;
    if (*pHead == nullptr) {
        *pHead = *pTail = pNew;
        return TRUE;
    }
    // NO_PRIORITY items go to the tail in arrival order, behind every prioritised item.
    if (pNew->priority == NO_PRIORITY) {
        (*pTail)->pNextMenu = pNew;
        *pTail = pNew;
        return TRUE;
    }
    // Prioritised items are kept in ascending order. A new item goes before the first item that
    // has no priority or an equal or higher one. Example: with 1, 3, NO, inserting 3 gives 1,
    // 3(new), 3, NO, and inserting 5 gives 1, 3, 5, NO.
    if (pNew->priority < (*pHead)->priority || (*pHead)->priority == NO_PRIORITY) {
        pNew->pNextMenu = *pHead;
        *pHead = pNew;
        return TRUE;
    }
    MENU_ITEM* prev = *pHead;
    for (MENU_ITEM* p = prev->pNextMenu; p != nullptr; prev = p, p = p->pNextMenu) {
        if (p->priority == NO_PRIORITY || p->priority >= pNew->priority) {
            prev->pNextMenu = pNew;
            pNew->pNextMenu = p;
            return TRUE;
        }
    }
    // Every item had a lower priority, so the new one is appended and becomes the tail.
    prev->pNextMenu = pNew;
    *pTail = pNew;
    return TRUE;
}

namespace {

void ListVisible(MENU_ITEM* first, U32 u, BOOLEAN needActive)
{
    // Appends the items visible at mode u, and only bActive ones when needActive is set. It stops
    // once MENU_MAX_ACTIVE_ITEMS entries are listed.
    for (MENU_ITEM* p = first; p != nullptr && s_menu.numActiveMenuItems < (S16)MENU_MAX_ACTIVE_ITEMS;
         p = p->pNextMenu) {
        if (!LevelShown(p->activeLevel, u))
            continue;
        if (needActive && !p->bActive)
            continue;
        s_menu.activeMenuList[s_menu.numActiveMenuItems++] = p;
    }
}

S32 IndexOf(const MENU_ITEM* it)
{
    // Matches by pointer; -1 means the item is not in the visible list.
    for (S32 i = 0; i < s_menu.numActiveMenuItems; i++)
        if (s_menu.activeMenuList[i] == it)
            return i;
    return -1;
}

void RefreshTabs(U32 u)
{
    s_menu.lastTabIndex = 0;
    for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES; t++) {
        MENU_TAB& tab = s_menu.mainMenuTabs[t];
        // A tab is active when it has a title and its level is numerically at most the mode;
        // unlike LevelShown, mode 1 gets no special set here. lastTabIndex becomes the highest
        // active tab, or 0 when none is active.
        tab.bTabActive = tab.pTabTitle != nullptr && (U32)tab.activeLevel <= u ? TRUE : FALSE;
        if (tab.bTabActive && t > s_menu.lastTabIndex)
            s_menu.lastTabIndex = t;
    }
    // An out-of-range or inactive current tab falls back to SETUP_TAB_PRIORITY. This happens even
    // if that tab is itself inactive.
    if (s_menu.activeTab < 0 || s_menu.activeTab >= (S32)NUM_TAB_PRIORITIES ||
        !s_menu.mainMenuTabs[s_menu.activeTab].bTabActive)
        s_menu.activeTab = SETUP_TAB_PRIORITY;
}

} // namespace

void T_MENU_vUpdateActiveMenuList(void)
{
    // Rebuilds activeMenuList for the open menu and tries to keep the cursor on the same item. The
    // selected item and its row offset within the window are remembered before the list is
    // cleared.
    MENU_ITEM* previous = SelectedItem();
    S32 prevIndex = s_menu.activeMenuItemIndex;
    S32 prevOffset = s_menu.activeMenuItemIndex - s_menu.TopMenuItem;
    s_menu.numActiveMenuItems = 0;
    s_menu.bLoopSelections = FALSE;
    U32 u = UserMode();
    RefreshTabs(u);
    // When levels are open but the kind is not a sub-menu kind (ActivateSubMenu keeps the kind of
    // menus it has no sub-menu kind for), the cursor looks for the item that opened the top level
    // instead.
    if (s_menu.menuLevel > 0 && s_menu.subMenuCallingItem[s_menu.menuLevel - 1] != nullptr &&
        !IsSubMenuKind(s_menu.activeMenu))
        previous = s_menu.subMenuCallingItem[s_menu.menuLevel - 1];
    switch (s_menu.activeMenu) {
    // No menu open, or the group menu: the list stays empty and the cursor is left as it was.
    case NO_MENU:
    case MAIN_GRP_MENU:
        return;
    case QUICK_SETUP_MENU:
        // The quick menu lists every item, with no level filter.
        for (MENU_ITEM* p = s_menu.quickMenu.pFirstItem;
             p != nullptr && s_menu.numActiveMenuItems < (S16)MENU_MAX_ACTIVE_ITEMS; p = p->pNextMenu)
            s_menu.activeMenuList[s_menu.numActiveMenuItems++] = p;
        break;
    case EXPRESS_MENU: {
        HOT_MENU& h = s_menu.hotMenus[s_menu.activeHotMenu];
        for (MENU_ITEM* p = h.pFirstItem; p != nullptr && s_menu.numActiveMenuItems < (S16)MENU_MAX_ACTIVE_ITEMS;
             p = p->pNextMenu) {
            if (!LevelShown(p->activeLevel, u))
                continue;
            // In the virtual display view, only the sonar, radar, chart and system view items are
            // shown, plus items whose text begins with the 9 characters "NMEA 2000".
            if (h.view == VIRTUAL_DISPLAY_VIEW_LAYER && p->pMenuTitle != &View_Sonar && p->pMenuTitle != &View_Radar &&
                p->pMenuTitle != &View_Chart && p->pMenuTitle != &View_System &&
                strncmp(Text(p->pMenuTitle), "NMEA 2000", 9) != 0)
                continue;
            s_menu.activeMenuList[s_menu.numActiveMenuItems++] = p;
        }
        break;
    }
    case MAIN_MENU: {
        MENU_TAB& tab = s_menu.mainMenuTabs[s_menu.activeTab];
        BOOLEAN found = FALSE;
        for (MENU_ITEM* p = tab.pFirstItem; p != nullptr && s_menu.numActiveMenuItems < (S16)MENU_MAX_ACTIVE_ITEMS;
             p = p->pNextMenu) {
            BOOLEAN show = LevelShown(p->activeLevel, u) || (u == 1 && p->activeLevel == M_EXCLUSIVE_BASIC);
            if (show)
                s_menu.activeMenuList[s_menu.numActiveMenuItems++] = p;
            // With focus on the items, the cursor follows pActiveItemTitle to wherever that title
            // now falls in the rebuilt list.
            if (s_menu.bMenuItemActive && s_menu.pActiveItemTitle != nullptr &&
                p->pMenuTitle == s_menu.pActiveItemTitle) {
                found = TRUE;
                s_menu.activeMenuItemIndex = s_menu.numActiveMenuItems > 0 ? s_menu.numActiveMenuItems - 1 : 0;
            }
        }
        // If the focused title has gone, or the tab is empty, focus falls back to the tab row with
        // the window at the top.
        if (s_menu.bMenuItemActive && (!found || s_menu.numActiveMenuItems == 0)) {
            s_menu.bMenuItemActive = FALSE;
            s_menu.activeMenuItemIndex = 0;
            s_menu.TopMenuItem = 0;
            s_menu.pActiveItemTitle = nullptr;
        }
        if (!s_menu.bMenuItemActive)
            s_menu.activeMenuItemIndex = 0;
        // Keeps the cursor's row within the window. Example: offset 2 and cursor 5 give top 3, and
        // PlaceWindow then clamps that.
        s_menu.TopMenuItem = s_menu.activeMenuItemIndex - (prevOffset >= 0 ? prevOffset : 0);
        PlaceWindow(MENU_ROWS);
        return;
    }
    case INFO_MENU:
        // With no info menu found (-1), the list stays empty. Only the items ActivateInfo marked
        // bActive are listed.
        if (s_menu.activeInfoMenu >= 0)
            ListVisible(s_menu.infoMenus[s_menu.activeInfoMenu].pFirstItem, u, TRUE);
        break;
    case FLOATING_MENU:
        ListVisible(s_menu.floatingMenus[s_menu.activeFloatingMenu].pFirstItem, u, TRUE);
        break;
    // The single-centred menu always starts on its first row and takes its wrap-around setting
    // from the menu.
    case SINGLE_CENTERED_MENU:
        ListVisible(s_menu.singleCenteredMenus[0].pFirstItem, u, TRUE);
        s_menu.activeMenuItemIndex = 0;
        s_menu.TopMenuItem = 0;
        s_menu.bLoopSelections = s_menu.singleCenteredMenus[0].bLoopSelection;
        PlaceWindow(MENU_ROWS);
        return;
    default: // the sub-menu kinds
        // Sub-menu kinds list the slot opened at the top level, without the bActive filter. At
        // level 0 the list stays empty.
        if (s_menu.menuLevel > 0)
            ListVisible(s_menu.subMenus[s_menu.activeSubMenu[s_menu.menuLevel - 1]].pFirstItem, u, FALSE);
        break;
    }
    S32 idx = previous != nullptr ? IndexOf(previous) : -1;
    // The cursor goes to the remembered item's new position; otherwise it goes to the first row.
    s_menu.activeMenuItemIndex = idx >= 0 ? idx : (prevIndex >= 0 && prevIndex < s_menu.numActiveMenuItems ? 0 : 0);
    PlaceWindow(RowsOfKind());
}

namespace {

// Appends a new item for the registration to a menu's list (tab, sub-menu,
// info or quick menu: all keep first, last and a count).
template <class Menu>
void AddItemTo(Menu& menu, MSG_ADD_MENU_ITEM* m)
{
    // The count rises only when a node was added. A replacement of a same-titled item, or a null
    // from a rejected registration, leaves it unchanged.
    MENU_ITEM* it = T_MENU_pMenuItemInitEntry(m);
    if (it != nullptr && T_MENU_bInsertItem(&menu.pFirstItem, &menu.pLastItem, it))
        menu.numMenuItems++;
}

void PlaceItem(MSG_ADD_MENU_ITEM* m)
{
    // A registration is routed by the first name it carries: tab, then sub-menu, then info menu,
    // then the quick window, and otherwise the express menus. A name that matches no registered
    // menu allocates nothing.
    if (m->pTabName != nullptr) {
        // Tabs above the high-water mark may be registered but hidden.
        for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES; t++) {
            MENU_TAB& tab = s_menu.mainMenuTabs[t];
            if (tab.pTabTitle != m->pTabName)
                continue;
            AddItemTo(tab, m);
            T_MENU_vUpdateActiveMenuList();
            return;
        }
        return;
    }
    if (m->pSubMenuName != nullptr) {
        // Only sub-menu slots up to the highest one claimed are searched, and only registered ones
        // match.
        for (S32 i = 0; i <= s_menu.SubMenuIndex && i < (S32)MENU_NUM_SUB_MENUS; i++) {
            SUB_MENU& sm = s_menu.subMenus[i];
            if (!sm.menuRegistered || sm.pSubMenuName != m->pSubMenuName)
                continue;
            AddItemTo(sm, m);
            T_MENU_vUpdateActiveMenuList();
            return;
        }
        return;
    }
    if (m->pInfoMenuName != nullptr) {
        for (S32 i = 0; i <= s_menu.InfoMenuIndex && i < (S32)MENU_NUM_INFO_MENUS; i++) {
            INFO_MENU_TYPE& im = s_menu.infoMenus[i];
            if (im.pInfoMenuName != m->pInfoMenuName)
                continue;
            AddItemTo(im, m);
            T_MENU_vUpdateActiveMenuList();
            return;
        }
        return;
    }
    if (m->splitType == SPLIT_QUICK_WINDOW) {
        // Quick-menu items are added without rebuilding the visible list.
        AddItemTo(s_menu.quickMenu, m);
        return;
    }
    // Express items.
    if (m->view != USED_BY_ALL) {
        // A view-specific item whose view has no express menu yet claims the first free slot. The
        // slot takes the item's split type and is seeded with copies of the saved all-view items.
        BOOLEAN exists = FALSE;
        for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++)
            if (s_menu.hotMenus[i].view == m->view)
                exists = TRUE;
        if (!exists) {
            for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
                HOT_MENU& h = s_menu.hotMenus[i];
                if (h.view != USED_BY_NONE)
                    continue;
                h.view = m->view;
                h.type = m->splitType;
                h.lastUsedMenuItem = 0;
                for (MENU_ITEM* p = s_menu.savedHotMenuItems.pFirstItem; p != nullptr; p = p->pNextMenu)
                    if (T_MENU_bInsertItem(&h.pFirstItem, &h.pLastItem, CopyItem(p)))
                        h.numMenuItems++;
                break;
            }
        }
    }
    // Each matching express menu gets its own node. An all-view item matches every slot in use;
    // any other item matches only slots with the same view and split type. An all-view item
    // registered while no slot is in use reaches no list, not even the saved one.
    BOOLEAN anyUsed = FALSE;
    for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
        HOT_MENU& h = s_menu.hotMenus[i];
        if (h.view == USED_BY_NONE)
            continue;
        if (m->view != USED_BY_ALL && h.view != m->view)
            continue;
        if (m->view != USED_BY_ALL && h.type != m->splitType)
            continue;
        MENU_ITEM* it = T_MENU_pMenuItemInitEntry(m);
        // A rejected item stops the loop; menus earlier in it keep their new node.
        if (it == nullptr)
            return;
        // One copy of an all-view item is kept in savedHotMenuItems, made only at the first
        // matching slot. Express menus created later are seeded from that copy.
        if (m->view == USED_BY_ALL && !anyUsed) {
            if (T_MENU_bInsertItem(
                    &s_menu.savedHotMenuItems.pFirstItem, &s_menu.savedHotMenuItems.pLastItem, CopyItem(it)))
                s_menu.savedHotMenuItems.numMenuItems++;
        }
        anyUsed = TRUE;
        if (T_MENU_bInsertItem(&h.pFirstItem, &h.pLastItem, it))
            h.numMenuItems++;
        T_MENU_vUpdateActiveMenuList();
    }
}

void RemoveItem(MSG_REMOVE_MENU* m)
{
    // Removal matches by title pointer. For tabs and sub-menus, only the first list that holds the
    // item loses it.
    if (m->pTabName != nullptr) {
        for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES; t++) {
            MENU_TAB& tab = s_menu.mainMenuTabs[t];
            if (tab.pTabTitle == m->pTabName && Unlink(&tab.pFirstItem, &tab.pLastItem, m->pMenuName)) {
                tab.numMenuItems--;
                break;
            }
        }
    } else if (m->pSubMenuName != nullptr) {
        for (S32 i = 0; i <= s_menu.SubMenuIndex && i < (S32)MENU_NUM_SUB_MENUS; i++) {
            SUB_MENU& sm = s_menu.subMenus[i];
            if (sm.menuRegistered && sm.pSubMenuName == m->pSubMenuName &&
                Unlink(&sm.pFirstItem, &sm.pLastItem, m->pMenuName)) {
                sm.numMenuItems--;
                break;
            }
        }
    } else {
        for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
            HOT_MENU& h = s_menu.hotMenus[i];
            if (h.view == USED_BY_NONE)
                continue;
            // Every matching express menu loses the item. A full-window removal matches every pane
            // of its view.
            BOOLEAN match = m->view == USED_BY_ALL ||
                            (h.view == m->view && (m->splitType == SPLIT_FULL_WINDOW || h.type == m->splitType));
            if (match && Unlink(&h.pFirstItem, &h.pLastItem, m->pMenuName))
                h.numMenuItems--;
        }
        // All-view removals also drop the saved copy, so that express menus created later are not
        // seeded with the item.
        if (m->view == USED_BY_ALL &&
            Unlink(&s_menu.savedHotMenuItems.pFirstItem, &s_menu.savedHotMenuItems.pLastItem, m->pMenuName))
            s_menu.savedHotMenuItems.numMenuItems--;
    }
    T_MENU_vUpdateActiveMenuList();
}

// Info and floating menus both copy their alternative names through here.
void CopyAltName(char* dest, const char* src)
{
    // Bounded to the field: at most 38 bytes and two zero bytes.
    U_MENU_vCopyAltName(dest, src);
}

// ---- opening

void OpenExpress(BOOLEAN fromMenuKey)
{
    // Stamps the time so that east and west presses are ignored for the next 501 ms. The slot must
    // match the current view and either the current pane or the full window.
    s_menu.timer = L_CLOCK_qwGetTimeInMillis();
    LAYER_ID view = U_VIEW_eCurrentView();
    SPLIT_WINDOW_TYPE pane = U_VIEW_eCurrentSplit();
    S32 slot = -1;
    for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
        const HOT_MENU& h = s_menu.hotMenus[i];
        if (h.view == view && h.view != USED_BY_NONE && (h.type == pane || h.type == SPLIT_FULL_WINDOW)) {
            slot = (S32)i;
            break;
        }
    }
    // The menu keys are taken before the choice is made. Without an express menu that has items, a
    // MENU press goes on to the main menu.
    RegisterMenuKeys();
    if (slot >= 0 && s_menu.hotMenus[slot].numMenuItems > 0) {
        s_menu.activeHotMenu = (U8)slot;
        // The cursor returns to where this express menu was last left; the rebuild below then
        // places the window around it.
        s_menu.activeMenuItemIndex = s_menu.hotMenus[slot].lastUsedMenuItem;
        s_menu.TopMenuItem = 0;
        s_menu.menuLevel = 0;
        s_menu.bShowMenuList = TRUE;
        s_menu.bMenuItemActive = TRUE;
        Publish(EXPRESS_MENU);
        T_MENU_vUpdateActiveMenuList();
        // Display strings are refreshed for every item of the express menu, hidden ones included.
        for (MENU_ITEM* p = s_menu.hotMenus[slot].pFirstItem; p != nullptr; p = p->pNextMenu)
            T_MENU_vUpdateDisplayStrings(p, TRUE);
        RegisterLayer(T_MENU_vDrawHotMenuLayer, EXPRESS_MENU_LAYER);
        return;
    }
    if (fromMenuKey)
        T_MENU_vActivateMainMenu();
}

void ActivateSubMenu(S32 slot)
{
    // An out-of-range slot or an empty sub-menu is refused with a bad click.
    if (slot < 0 || slot >= (S32)MENU_NUM_SUB_MENUS || s_menu.subMenus[slot].numMenuItems == 0) {
        Click(FALSE);
        return;
    }
    // The per-level tables hold four levels.
    if (s_menu.menuLevel >= (S32)MENU_MAX_LEVELS) {
        Click(FALSE);
        return;
    }
    for (MENU_ITEM* p = s_menu.subMenus[slot].pFirstItem; p != nullptr; p = p->pNextMenu)
        T_MENU_vUpdateDisplayStrings(p, TRUE);
    // Express goes to express sub, main goes through the four main sub levels, and info goes to
    // info sub. Any other kind keeps its own kind.
    ACTIVE_MENU from = s_menu.activeMenu;
    ACTIVE_MENU to = from;
    switch (from) {
    case EXPRESS_MENU:
        // The express cursor is saved so the express menu reopens on the same row.
        s_menu.hotMenus[s_menu.activeHotMenu].lastUsedMenuItem = s_menu.activeMenuItemIndex;
        to = EXPRESS_SUB_MENU;
        break;
    case MAIN_MENU:
        to = MAIN_SUB_MENU;
        break;
    case MAIN_SUB_MENU:
        to = MAIN_SUB_MENU_1;
        break;
    case MAIN_SUB_MENU_1:
        to = MAIN_SUB_MENU_2;
        break;
    case MAIN_SUB_MENU_2:
        to = MAIN_SUB_MENU_3;
        break;
    case INFO_MENU:
        to = INFO_SUB_MENU;
        break;
    default:
        break;
    }
    // Pushes the calling kind, the calling item and the slot for this level, then moves down a
    // level. Exit pops them in reverse order.
    s_menu.callingMenu[s_menu.menuLevel] = from;
    s_menu.subMenuCallingItem[s_menu.menuLevel] = SelectedItem();
    s_menu.activeSubMenu[s_menu.menuLevel] = slot;
    s_menu.menuLevel++;
    Publish(to);
    s_menu.TopMenuItem = 0;
    s_menu.activeMenuItemIndex = 0;
    T_MENU_vUpdateActiveMenuList();
    // The rebuild may move the cursor back onto the calling item, so it is set to the first row
    // again before the window is placed.
    s_menu.activeMenuItemIndex = 0;
    PlaceWindow(MENU_ROWS);
    // The sub-menu layer is registered only on the first step down from a top menu; deeper levels
    // draw on the same layer.
    if (from == EXPRESS_MENU || from == MAIN_MENU || from == INFO_MENU)
        RegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
}

void OpenSingleCentered(const MENU_ITEM* src, MENU_TEXT name, BOOLEAN bDisplay, BOOLEAN bLoop)
{
    SINGLE_CENTERED_MENU_TYPE& sc = s_menu.singleCenteredMenus[0];
    // The single slot's old items are freed first, which also blanks any pointers to them in the
    // visible list.
    FreeList(&sc.pFirstItem, &sc.pLastItem, &sc.numMenuItems);
    sc.pSingleCenteredMenuName = nullptr;
    // The menu shows a copy, so the caller keeps ownership of src. The registration path frees its
    // temporary item straight after this call.
    MENU_ITEM* copy = CopyItem(src);
    copy->bActive = TRUE;
    T_MENU_vUpdateDisplayStrings(copy, TRUE);
    if (T_MENU_bInsertItem(&sc.pFirstItem, &sc.pLastItem, copy))
        sc.numMenuItems++;
    sc.pSingleCenteredMenuName = name;
    sc.bLoopSelection = bLoop;
    s_menu.TopMenuItem = 0;
    s_menu.menuLevel = 0;
    Publish(SINGLE_CENTERED_MENU);
    s_menu.activeSingleCenteredMenu = 0;
    s_menu.bMenuItemActive = TRUE;
    s_menu.activeMenuItemIndex = 0;
    T_MENU_vUpdateActiveMenuList();
    if (bDisplay)
        RegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
}

} // namespace

void T_MENU_vActivateMainMenu(void)
{
    // Opens the main menu with focus on the tab row, after saving the express cursor and taking
    // down the express layer. It registers no keys itself; the MENU key path reaches it with the
    // keys already held.
    MenuLock lock;
    s_menu.TopMenuItem = 0;
    if (s_menu.activeMenu == EXPRESS_MENU)
        s_menu.hotMenus[s_menu.activeHotMenu].lastUsedMenuItem = s_menu.activeMenuItemIndex;
    U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
    s_menu.menuLevel = 0;
    s_menu.bActivatingMainMenu = TRUE;
    s_menu.bMenuItemActive = FALSE;
    s_menu.activeMenuItemIndex = 0;
    s_menu.pActiveItemTitle = nullptr;
    Publish(MAIN_MENU);
    T_MENU_vUpdateActiveMenuList();
    // Only the active tab's items have their display strings refreshed.
    for (MENU_ITEM* p = s_menu.mainMenuTabs[s_menu.activeTab].pFirstItem; p != nullptr; p = p->pNextMenu)
        T_MENU_vUpdateDisplayStrings(p, TRUE);
    RegisterLayer(T_MENU_vDrawMainMenuLayer, MAIN_MENU_LAYER);
}

void T_MENU_vActivateQuickMenu(void)
{
    // Opens the quick setup menu. Its keys are registered directly, at the contrast registration
    // level and outside the u32KeysHeld bookkeeping, so Exit closes it through the hook or the
    // layer rather than GiveBackKeys.
    MenuLock lock;
    s_menu.menuLevel = 0;
    s_menu.activeMenuItemIndex = 0;
    s_menu.TopMenuItem = 0;
    Publish(QUICK_SETUP_MENU);
    s_menu.bShowMenuList = TRUE;
    s_menu.bQuickConfigMenuDisplayed = TRUE;
    s_menu.bMenuItemActive = TRUE;
    T_MENU_vUpdateActiveMenuList();
    RegisterLayer(T_MENU_vDrawQuickMenuLayer, QUICK_CONFIGURE_LAYER);
    U_KEYBOARD_bRegisterKeys(MenuMbox(), 0xFFEE, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
    U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
    log_me("[%d]%s: quick setup open", __LINE__, __func__);
}

namespace {

void UnregisterMenuLayers(void)
{
    // Takes down the four menu layers; the quick-configure layer is not one of them.
    U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(MAIN_MENU_LAYER);
    U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
}

// What every closing does once the layers and keys are seen to.
void ForgetOpenMenu(BOOLEAN bWillPopNewMenu)
{
    // Saves the express cursor and collapses an open choice list. It also clears repeat,
    // confirmation and the per-level calling items. When a new menu follows, the kind and list are
    // left for the caller to replace.
    if (s_menu.activeMenu == EXPRESS_MENU)
        s_menu.hotMenus[s_menu.activeHotMenu].lastUsedMenuItem = s_menu.activeMenuItemIndex;
    CloseChoiceList(SelectedItem());
    s_menu.repeatActive = FALSE;
    s_menu.bConfirmActive = FALSE;
    for (U32 l = 0; l < MENU_MAX_LEVELS; l++)
        s_menu.subMenuCallingItem[l] = nullptr;
    s_menu.menuLevel = 0;
    if (!bWillPopNewMenu) {
        Publish(NO_MENU);
        s_menu.numActiveMenuItems = 0;
    }
}

} // namespace

void T_MENU_vDoRemoveMenus(BOOLEAN bWillPopNewMenu)
{
    // The order matters. Layers go first, then every key except EXIT. The hold-off then keeps EXIT
    // so the next press is swallowed here, and the state is cleared last.
    MenuLock lock;
    UnregisterMenuLayers();
    GiveBackKeys(MENU_KEYS_NO_EXIT);
    StartExitHoldOff();
    ForgetOpenMenu(bWillPopNewMenu);
}

void T_MENU_vRemoveMenus(void)
{
    MenuLock lock;
    // Closing a floating menu also tells navigation to clear its Go To menu.
    if (s_menu.activeMenu == FLOATING_MENU && s_navServices.pfnClearGoToMenu != nullptr)
        s_navServices.pfnClearGoToMenu();
    // The quick setup menu is never closed here; only Exit closes it.
    if (s_menu.activeMenu == QUICK_SETUP_MENU)
        return;
    T_MENU_vDoRemoveMenus(FALSE);
}

void T_MENU_vUpdateActivateMenu(ACTIVE_MENU activeMenu)
{
    MenuLock lock;
    // Any real menu request closes the current menu first, keeping its list for the new owner.
    // NO_MENU is only published, and layers and keys are left as they are.
    if (activeMenu != NO_MENU)
        T_MENU_vDoRemoveMenus(TRUE);
    Publish(activeMenu);
}

// ---- queries

ACTIVE_MENU T_MENU_eActiveMenu(void)
{
    // Each query takes the lock, so other tasks read a consistent state.
    MenuLock lock;
    return s_menu.activeMenu;
}

const MENU_ITEM* T_MENU_pActiveItem(S32 index)
{
    MenuLock lock;
    // Bounds-checked read of the visible list; an out-of-range index gives null.
    if (index < 0 || index >= s_menu.numActiveMenuItems)
        return nullptr;
    return s_menu.activeMenuList[index];
}

S32 T_MENU_s32NumActiveItems(void)
{
    MenuLock lock;
    return s_menu.numActiveMenuItems;
}

S32 T_MENU_s32ActiveIndex(void)
{
    MenuLock lock;
    return s_menu.activeMenuItemIndex;
}

BOOLEAN T_MENU_bItemsHaveFocus(void)
{
    MenuLock lock;
    // TRUE only when a menu is open and focus is on its items rather than its tabs.
    return s_menu.activeMenu != NO_MENU && s_menu.bMenuItemActive ? TRUE : FALSE;
}

U32 T_MENU_u32GetSelection(MENU_TEXT pMenuTitle, char* pSelection)
{
    MenuLock lock;
    MENU_ITEM* it = SelectedItem();
    // Answers only for the single-centred menu whose selected item has this title; otherwise it
    // returns 0xFFFFFFFF.
    if (s_menu.activeMenu != SINGLE_CENTERED_MENU || it == nullptr || it->pMenuTitle != pMenuTitle)
        return 0xFFFFFFFFu;
    // A selection box without a text list returns its raw index.
    if (it->control == M_SELECTION_BOX && it->parameters.selectionBox.pSelectionList == nullptr)
        return it->parameters.selectionBox.CurSelection;
    T_MENU_vUpdateDisplayStrings(it, TRUE);
    // Otherwise the whole display-string field is copied into pSelection, which must be at least
    // that large.
    if (pSelection != nullptr)
        memcpy(pSelection, it->value_string, sizeof(it->value_string));
    return 0xFFFFFFFFu;
}

MENU_TEXT T_MENU_aGetActiveMenuTitle(void)
{
    MenuLock lock;
    // Express and no-menu have no title. Sub-menu kinds take the name of the slot open at the top
    // level.
    switch (s_menu.activeMenu) {
    case EXPRESS_MENU:
    case NO_MENU:
        return nullptr;
    case MAIN_MENU:
        return s_menu.mainMenuTabs[s_menu.activeTab].pTabTitle;
    case INFO_MENU:
        return s_menu.activeInfoMenu >= 0 ? s_menu.infoMenus[s_menu.activeInfoMenu].pInfoMenuName : nullptr;
    case FLOATING_MENU:
        return s_menu.floatingMenus[s_menu.activeFloatingMenu].pFloatingMenuName;
    case SINGLE_CENTERED_MENU:
        return s_menu.singleCenteredMenus[0].pSingleCenteredMenuName;
    default:
        return s_menu.menuLevel > 0 ? s_menu.subMenus[s_menu.activeSubMenu[s_menu.menuLevel - 1]].pSubMenuName
                                    : nullptr;
    }
}

U32 T_MENU_u32GetHotMenuView(void)
{
    MenuLock lock;
    // The view of the last active express slot, read even when no express menu is open.
    return (U32)s_menu.hotMenus[s_menu.activeHotMenu].view;
}

S32 T_MENU_s32GetMenuIndex(void)
{
    MenuLock lock;
    // The cursor's row within the visible window, counted from 0.
    return s_menu.activeMenuItemIndex - s_menu.TopMenuItem;
}

U32 T_MENU_u32GetMinMenuWidth(void)
{
    MenuLock lock;
    // One more than the stored minimum width.
    return s_menu.minMenuWidth + 1;
}

void T_MENU_vSetSubMenuFocus(MENU_TEXT pMenuName)
{
    if (pMenuName == nullptr)
        return;
    MenuLock lock;
    // Matches by title pointer; if several entries match, the last one wins.
    for (S32 i = 0; i < s_menu.numActiveMenuItems; i++)
        if (s_menu.activeMenuList[i] != nullptr && s_menu.activeMenuList[i]->pMenuTitle == pMenuName)
            s_menu.activeMenuItemIndex = i;
    log_me("menu: focus on entry %d", (int)s_menu.activeMenuItemIndex);
}

// ---- value stepping

STEP_LEVEL T_MENU_eGetStepLevel(DB_DATA_TYPE val, DB_DATA_TYPE lowerStep, DB_DATA_TYPE upperStep, U32* increment,
                                BOOLEAN bUp)
{
    // Display-unit thresholds; `value` follows the caller's item.
    float v = val.fVal, lo = lowerStep.fVal, hi = upperStep.fVal;
    // Sorts v into range 1 (at or below lo), range 2 (up to hi) or range 3. Near a boundary the
    // increment is cut to 1. Example with lo=10 and hi=50: going up from 9.5 with steps 1 gives
    // VAR_STEP_2, and going up from 47 gives VAR_STEP_3. Going down from 12 or from 55 gives
    // VAR_STEP_2.
    float steps = (float)*increment;
    STEP_LEVEL range = v <= lo ? VAR_STEP_1 : v <= hi ? VAR_STEP_2 : VAR_STEP_3;
    if (bUp) {
        if (range == VAR_STEP_1 && lo - steps < v) {
            *increment = 1;
            return VAR_STEP_2;
        }
        if (range == VAR_STEP_2 && v >= hi - 5 * steps) {
            *increment = 1;
            return VAR_STEP_3;
        }
        return range;
    }
    if (range == VAR_STEP_2 && v < lo + 5 * steps) {
        *increment = 1;
        return VAR_STEP_2;
    }
    if (range == VAR_STEP_3 && v < hi + 10 * steps) {
        *increment = 1;
        return VAR_STEP_2;
    }
    return range;
}

namespace {

// The variable-step levels work on float display values; integers are
// brought to float for the comparison.
float AsFloat(DB_DATA_TYPE v, DATA_FORMAT f)
{
    // Formats other than float and unsigned are read as signed.
    if (f == DF_FLOAT)
        return v.fVal;
    if (f == DF_UNSIGNED32)
        return (float)v.u32Val;
    return (float)v.s32Val;
}

DB_DATA_TYPE FromFloat(float x, DATA_FORMAT f)
{
    // The integer casts truncate toward zero.
    if (f == DF_FLOAT)
        return DB_DATA_FLOAT(x);
    if (f == DF_UNSIGNED32)
        return DB_DATA_U32((U32)x);
    return DB_DATA_S32((S32)x);
}

DB_DATA_TYPE ToInternal(DB_DATA_TYPE unitsValue, DATA_TYPE type, DATA_FORMAT f, UNIT_TYPE units)
{
    // Converts from display units to internal units. Integer formats round to nearest, for example
    // 3.6 becomes 4, and an unsigned result below 0 becomes 0.
    double d = dConvertToInternal((double)AsFloat(unitsValue, f), type, units);
    if (f == DF_FLOAT)
        return DB_DATA_FLOAT((float)d);
    if (f == DF_UNSIGNED32)
        return DB_DATA_U32((U32)llround(d < 0 ? 0 : d));
    return DB_DATA_S32((S32)llround(d));
}

} // namespace

BOOLEAN T_MENU_bIncrementValue(DATA_TYPE dataType, DB_DATA_TYPE* value, DB_DATA_TYPE* unitsValue,
                               DATA_FORMAT dataFormat, UNIT_TYPE currentUnits, DB_DATA_TYPE* maxValue,
                               DB_DATA_TYPE* stepValue, U32 u32Count)
{
    BOOLEAN moved = FALSE;
    // Below max, the value moves up u32Count steps, clamped at max, and TRUE is returned. At or
    // above max, it is set to max and FALSE is returned. The internal value is rewritten in both
    // cases.
    if (dataFormat == DF_FLOAT) {
        float u = unitsValue->fVal, mx = maxValue->fVal, st = stepValue->fVal;
        if (u < mx && st > 0) {
            // The float is first snapped to the nearest step. Example: 2.3 with step 0.5 rounds to
            // 5 steps, and one more gives 3.0.
            float n = (nearbyintf(u / st) + (float)u32Count) * st;
            unitsValue->fVal = n > mx ? mx : n;
            moved = TRUE;
        } else {
            unitsValue->fVal = mx;
        }
    } else if (dataFormat == DF_UNSIGNED32) {
        U32 u = unitsValue->u32Val, mx = maxValue->u32Val;
        if (u < mx) {
            // 64-bit arithmetic keeps a long repeat from wrapping before the clamp to max.
            U64 n = (U64)u + (U64)stepValue->u32Val * u32Count;
            unitsValue->u32Val = n > mx ? mx : (U32)n;
            moved = TRUE;
        } else {
            unitsValue->u32Val = mx;
        }
    } else {
        S32 u = unitsValue->s32Val, mx = maxValue->s32Val;
        if (u < mx) {
            S64 n = (S64)u + (S64)stepValue->s32Val * u32Count;
            unitsValue->s32Val = n > mx ? mx : (S32)n;
            moved = TRUE;
        } else {
            unitsValue->s32Val = mx;
        }
    }
    *value = ToInternal(*unitsValue, dataType, dataFormat, currentUnits);
    return moved;
}

BOOLEAN T_MENU_bDecrementValue(DATA_TYPE dataType, DB_DATA_TYPE* value, DB_DATA_TYPE* unitsValue,
                               DATA_FORMAT dataFormat, UNIT_TYPE currentUnits, DB_DATA_TYPE* minValue,
                               DB_DATA_TYPE* maxValue, DB_DATA_TYPE* stepValue, U32 u32Count)
{
    BOOLEAN moved = FALSE;
    if (dataFormat == DF_FLOAT) {
        float u = unitsValue->fVal, mn = minValue->fVal, st = stepValue->fVal;
        // NaN, a value at or below min, or a non-positive step sets the value to min and returns
        // FALSE. Example: 2.3 with step 0.5 rounds to 5 steps, and one step less gives 2.0.
        if (!(u <= mn) && !isnan(u) && st > 0) {
            float n = (nearbyintf(u / st) - (float)u32Count) * st;
            unitsValue->fVal = n < mn ? mn : n;
            moved = TRUE;
        } else {
            unitsValue->fVal = mn;
        }
    } else if (dataFormat == DF_UNSIGNED32) {
        U32 u = unitsValue->u32Val, mn = minValue->u32Val, mx = maxValue->u32Val;
        if (mn < u) {
            U64 dec = (U64)stepValue->u32Val * u32Count;
            // A decrement larger than the value lands on min without going below zero. Example: 5
            // with step 2 and count 3 gives min. A result outside min to max is also set to min.
            U32 n = dec > u ? mn : u - (U32)dec;
            unitsValue->u32Val = (n < mn || n > mx) ? mn : n;
            moved = TRUE;
        } else {
            unitsValue->u32Val = mn;
        }
    } else {
        S32 u = unitsValue->s32Val, mn = minValue->s32Val;
        if (mn < u) {
            // 64-bit arithmetic keeps the subtraction from wrapping before the clamp to min.
            S64 n = (S64)u - (S64)stepValue->s32Val * u32Count;
            unitsValue->s32Val = n < mn ? mn : (S32)n;
            moved = TRUE;
        } else {
            unitsValue->s32Val = mn;
        }
    }
    *value = ToInternal(*unitsValue, dataType, dataFormat, currentUnits);
    return moved;
}

// ---- keys

BOOLEAN T_MENU_bMoveUpMenuList(U8 u8MaxMenuItems)
{
    // At the first row, the main menu moves focus up to the tabs and reports a move. Every other
    // kind reports none, so the caller can wrap around.
    if (s_menu.activeMenuItemIndex <= 0) {
        if (s_menu.activeMenu == MAIN_MENU) {
            s_menu.bMenuItemActive = FALSE;
            s_menu.TopMenuItem = 0;
            s_menu.pActiveItemTitle = nullptr;
            return TRUE;
        }
        return FALSE;
    }
    s_menu.activeMenuItemIndex--;
    PlaceWindow(u8MaxMenuItems);
    MENU_ITEM* it = SelectedItem();
    // The title is recorded so the main menu's rebuild can find the cursor again. The cursor
    // registration is then swapped if the new item is a left-right item, or no longer one.
    s_menu.pActiveItemTitle = it != nullptr ? it->pMenuTitle : nullptr;
    ReregisterCursorFor(it);
    return TRUE;
}

BOOLEAN T_MENU_bMoveDownMenuList(U8 u8MaxMenuItems)
{
    // FALSE at the last row. An empty list also gives FALSE, because the limit is then -1.
    if (s_menu.activeMenuItemIndex >= s_menu.numActiveMenuItems - 1)
        return FALSE;
    s_menu.activeMenuItemIndex++;
    PlaceWindow(u8MaxMenuItems);
    MENU_ITEM* it = SelectedItem();
    s_menu.pActiveItemTitle = it != nullptr ? it->pMenuTitle : nullptr;
    ReregisterCursorFor(it);
    return TRUE;
}

namespace {

void RunAction(MENU_ITEM* it, pFun fn, BOOLEAN confirm, U32 count)
{
    // Without confirmation, an info menu closes before the function runs, so the function acts
    // with the menu already gone.
    if (!confirm) {
        if (s_menu.activeMenu == INFO_MENU)
            T_MENU_vRemoveMenus();
        if (fn != nullptr)
            fn();
        return;
    }
    // The first press shows the confirm layer; it clicks only on the first press of a repeat. The
    // next press while confirm is showing takes the layer down and runs the function.
    if (!s_menu.bConfirmActive) {
        RegisterLayer(T_MENU_vDrawConfirmMenuLayer, CONFIRM_MENU_LAYER);
        s_menu.bConfirmActive = TRUE;
        if (count <= 1)
            Click(TRUE);
        return;
    }
    U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
    s_menu.bConfirmActive = FALSE;
    if (it->control == M_ACTION)
        s_menu.repeatActive = FALSE;
    if (fn != nullptr)
        fn();
}

void TakeDownConfirm(void)
{
    U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
    s_menu.bConfirmActive = FALSE;
}

void WriteSelection(MENU_ITEM* it, BOOLEAN byOne, U32 oldIndex)
{
    (void)oldIndex;
    M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
    // The written value is the mapped value when a value table exists, and otherwise the index
    // itself.
    U32 v = s.pSelectionValueArray != nullptr ? s.pSelectionValueArray[s.CurSelection] : s.CurSelection;
    it->value = DB_DATA_U32(v);
    FOURCHARID fcid = s.FourCharId;
    // The sonar-option items "SO01" to "SO14" keep their stored bits 2 to 4.
    BOOLEAN sonarOption = FALSE;
    // Builds the keys "SO01" to "SO14" from text and checks whether the item's key is one of them.
    for (U32 n = 1; n <= 14; n++) {
        char key[5] = {'S', 'O', (char)('0' + n / 10), (char)('0' + n % 10), 0};
        if (fcid == H_ITEMS_KeyFromText(key))
            sonarOption = TRUE;
    }
    if (byOne && sonarOption) {
        U32 old = 0;
        H_DATABASE_bFetchU32(fcid, &old, nullptr, nullptr);
        // On a single step, the low two bits come from the choice and bits 2 to 4 from the stored
        // value. Example: choice 1 with stored 0x0C writes 0x0D. A wrap back to the start writes
        // the plain value.
        it->value = DB_DATA_U32((v & 3) + (old & 0x1C));
    }
    WriteValue(it, fcid);
    // Logged by key, so that a run stepping a long list can tell where it
    // stands in any language; a value that is itself a key reads as one.
    char k[5], t[5];
    // Both the key and the value are split into bytes, lowest first. The value prints as text only
    // when all four bytes fall between '0' and 'Z'.
    for (int i = 0; i < 4; i++) {
        k[i] = (char)(fcid >> (8 * i));
        t[i] = (char)(v >> (8 * i));
    }
    k[4] = t[4] = '\0';
    BOOLEAN isKey = TRUE;
    for (int i = 0; i < 4; i++)
        isKey = isKey && t[i] >= '0' && t[i] <= 'Z';
    if (isKey)
        log_me("menu: %s set to %s", k, t);
    else
        log_me("menu: %s set to %u", k, (unsigned)v);
}

void StepSetting(MENU_ITEM* it, BOOLEAN east, U32 steps, U32 count)
{
    BOOLEAN ok = FALSE;
    switch (it->control) {
    case M_SLIDER:
    case M_SLIDER_IMMEDIATE:
    case M_SLIDER_VARIABLE_STEP: {
        M_SLIDER_PARAMETERS& p = it->parameters.slider;
        // For variable-step sliders, the level T_MENU_eGetStepLevel returns becomes the step
        // value, and the step count may be cut to 1.
        if (it->control == M_SLIDER_VARIABLE_STEP) {
            DB_DATA_TYPE val = DB_DATA_FLOAT(AsFloat(it->unitsValue, it->dataFormat));
            DB_DATA_TYPE lo = DB_DATA_FLOAT(AsFloat(p.accelStep1, it->dataFormat));
            DB_DATA_TYPE hi = DB_DATA_FLOAT(AsFloat(p.accelStep2, it->dataFormat));
            STEP_LEVEL lvl = T_MENU_eGetStepLevel(val, lo, hi, &steps, east);
            p.stepValue = FromFloat((float)lvl, it->dataFormat);
        }
        // Sliders are not written here; CursorKey writes them when the sideways press ends.
        ok = east ? T_MENU_bIncrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                           &p.maxValue, &p.stepValue, steps)
                  : T_MENU_bDecrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                           &p.minValue, &p.maxValue, &p.stepValue, steps);
        break;
    }
    case M_PROGRESS_BAR: {
        M_PROGRESS_BAR_PARAMETERS& p = it->parameters.progressBar;
        ok = east ? T_MENU_bIncrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                           &p.maxValue, &p.stepValue, steps)
                  : T_MENU_bDecrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                           &p.minValue, &p.maxValue, &p.stepValue, steps);
        // A progress bar is written only when its value moved.
        if (ok)
            WriteValue(it, p.FourCharId);
        break;
    }
    case M_NUMERIC_ENTRY: {
        M_NUMERIC_ENTRY_PARAMETERS& p = it->parameters.numericEntry;
        // A numeric entry is written on every east press, but on a west press only when the value
        // moved.
        if (east) {
            ok = T_MENU_bIncrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                        &p.maxValue, &p.stepValue, steps);
            WriteValue(it, p.FourCharId);
        } else {
            ok = T_MENU_bDecrementValue(it->DataType, &it->value, &it->unitsValue, it->dataFormat, it->units,
                                        &p.minValue, &p.maxValue, &p.stepValue, steps);
            if (ok)
                WriteValue(it, p.FourCharId);
        }
        break;
    }
    default:
        return;
    }
    // A bad click when nothing moved. A good click only on the first press of a repeat, so a held
    // key does not click on every step.
    if (!ok)
        Click(FALSE);
    else if (count <= 1)
        Click(TRUE);
}

void EastWest(MENU_ITEM* it, BOOLEAN east, U32 steps, U32 count)
{
    switch (it->control) {
    case M_SLIDER:
    case M_SLIDER_IMMEDIATE:
    case M_SLIDER_VARIABLE_STEP:
    case M_PROGRESS_BAR:
    case M_NUMERIC_ENTRY:
        StepSetting(it, east, steps, count);
        return;
    case M_SELECTION_BOX:
    case M_SELECTION_BUTTONS: {
        M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
        U32 n = s.numberSelections;
        U32 old = s.CurSelection;
        if (east) {
            // East steps forward. At the end it wraps to 0 only in a menu that loops selections,
            // which only the single-centred menu can set. West stops at 0 and never wraps.
            if (old + 1 < n) {
                s.CurSelection = (U8)(old + 1);
                WriteSelection(it, TRUE, old);
            } else if (s_menu.bLoopSelections && n > 0) {
                s.CurSelection = 0;
                WriteSelection(it, FALSE, old);
            } else {
                Click(FALSE);
                return;
            }
        } else {
            if (old == 0 || n == 0) {
                Click(FALSE);
                return;
            }
            s.CurSelection = (U8)(old - 1);
            WriteSelection(it, TRUE, old);
        }
        // Changing the FCID_CVAS selection brings the list back into view.
        if (s.FourCharId == FCID_CVAS)
            s_menu.bShowMenuList = TRUE;
        if (count <= 1)
            Click(TRUE);
        T_MENU_vUpdateDisplayStrings(it, TRUE);
        return;
    }
    case M_ACTION:
        // East runs or confirms the action. West only takes down a pending confirmation, and
        // otherwise gives a bad click.
        if (east)
            RunAction(it, it->parameters.action.pt2Function, it->parameters.action.confirm, count);
        else if (s_menu.bConfirmActive) {
            TakeDownConfirm();
            Click(TRUE);
        } else
            Click(FALSE);
        return;
    case M_ACTION_EXT:
        if (east)
            RunAction(it, it->parameters.actionExt.pt2Function, it->parameters.actionExt.confirm, count);
        else if (s_menu.bConfirmActive) {
            TakeDownConfirm();
            Click(TRUE);
        } else
            Click(FALSE);
        return;
    case M_SUB_MENU: {
        M_SUB_MENU_PARAMETERS& s = it->parameters.subMenu;
        if (east) {
            // With one choice, east opens the sub-menu directly. With several, the first east
            // opens the choice list at index 0 and the next one opens the chosen sub-menu. The
            // cursor row is saved for Exit to restore.
            if (s.numberChoices == 1) {
                s_menu.u32LastMainMenuIndex = (U32)s_menu.activeMenuItemIndex;
                Click(TRUE);
                ActivateSubMenu(it->subMenuSlot[0]);
            } else if (!s.bIsActive) {
                s.bIsActive = TRUE;
                it->value = DB_DATA_U32(0);
                Click(TRUE);
            } else {
                U32 c = it->value.u32Val;
                s_menu.u32LastMainMenuIndex = (U32)s_menu.activeMenuItemIndex;
                if (c < s.numberChoices && c < MENU_MAX_SUB_CHOICES)
                    ActivateSubMenu(it->subMenuSlot[c]);
                else
                    Click(FALSE);
            }
        } else if (s.bIsActive && s.numberChoices != 1) {
            CloseChoiceList(it);
            Click(TRUE);
        } else {
            Click(FALSE);
        }
        return;
    }
    case M_ACTION_LIST:
    case M_ACTION_LIST_SHRUNKEN: {
        M_ACTION_LIST_PARAMETERS& a = it->parameters.actionList;
        if (east) {
            if (!a.bIsActive) {
                a.bIsActive = TRUE;
                it->value = DB_DATA_U32(0);
                s_menu.bConfirmActive = FALSE;
                Click(TRUE);
            } else {
                U32 c = it->value.u32Val;
                // A choice index past the list, or a list without a function table, gives a bad
                // click.
                if (c >= a.numberChoices || a.pt2Function == nullptr) {
                    Click(FALSE);
                    return;
                }
                // A list without a confirmation table runs every choice at once.
                BOOLEAN confirm = a.bConfirm != nullptr ? a.bConfirm[c] : FALSE;
                RunAction(it, a.pt2Function[c], confirm, count);
            }
        } else if (s_menu.bConfirmActive) {
            TakeDownConfirm();
            Click(TRUE);
        } else if (a.bIsActive) {
            CloseChoiceList(it);
            Click(TRUE);
        } else {
            Click(FALSE);
        }
        return;
    }
    case M_CHECK_BOX:
        if (east) {
            // A check box clicks before its callback runs; a check list does not click at all.
            Click(TRUE);
            if (it->parameters.checkList.setCheck != nullptr)
                it->parameters.checkList.setCheck(it->parameters.checkList.context);
        }
        return;
    case M_CHECK_LIST:
        if (east && it->parameters.checkList.setCheck != nullptr)
            it->parameters.checkList.setCheck(it->parameters.checkList.context);
        return;
    case M_LEFT_RIGHT_ACTION: {
        // East works the right side and west the left. The started flag lets CursorKey call the
        // matching release function when the key comes up.
        const CONTINUOUS_ACTION& side = east ? it->parameters.leftRightAction.right : it->parameters.leftRightAction.left;
        if (side.fnSelected != nullptr) {
            s_menu.bLeftRightActionStarted = TRUE;
            side.fnSelected();
        } else {
            Click(FALSE);
        }
        return;
    }
    default:
        return;
    }
}

void NorthSouth(BOOLEAN north)
{
    // Stamps the time, so an east or west press straight after is held off.
    s_menu.timer = L_CLOCK_qwGetTimeInMillis();
    if (s_menu.bConfirmActive) {
        Click(FALSE);
        return;
    }
    s_menu.bShowMenuList = TRUE;
    // The single-centred menu has one row, so north and south do nothing, not even click.
    if (s_menu.activeMenu == SINGLE_CENTERED_MENU)
        return;
    MENU_ITEM* it = SelectedItem();
    if (s_menu.activeMenu == MAIN_MENU && !s_menu.bMenuItemActive) {
        if (s_menu.numActiveMenuItems == 0) {
            Click(FALSE);
            return;
        }
        s_menu.bMenuItemActive = TRUE;
        // North enters the items at the last row, south at the first. Example: 12 items with
        // MENU_ROWS of 5 give top 7 on north.
        s_menu.activeMenuItemIndex = north ? s_menu.numActiveMenuItems - 1 : 0;
        s_menu.TopMenuItem =
            north && s_menu.numActiveMenuItems > (S16)MENU_ROWS ? s_menu.numActiveMenuItems - MENU_ROWS : 0;
        PlaceWindow(MENU_ROWS);
        // The list is known to be non-empty here, so the selected item exists.
        s_menu.pActiveItemTitle = SelectedItem()->pMenuTitle;
        Click(TRUE);
        return;
    }
    if (ChoiceListOpen(it)) {
        // With a choice list open, north and south move the chosen index between 0 and the count
        // minus one, without wrapping.
        U32 c = it->value.u32Val;
        if (north ? c == 0 : c + 1 >= ChoiceCount(it)) {
            Click(FALSE);
            return;
        }
        it->value = DB_DATA_U32(north ? c - 1 : c + 1);
        Click(TRUE);
        return;
    }
    if (s_menu.activeMenu == MAIN_MENU) {
        // In the main menu, both ends lead back to the tab row instead of wrapping.
        BOOLEAN moved = north ? T_MENU_bMoveUpMenuList(MENU_ROWS) : T_MENU_bMoveDownMenuList(MENU_ROWS);
        if (!moved && !north) {
            // South on the last row goes up to the tabs.
            s_menu.bMenuItemActive = FALSE;
            s_menu.activeMenuItemIndex = 0;
            s_menu.TopMenuItem = 0;
            s_menu.pActiveItemTitle = nullptr;
            moved = TRUE;
        }
        Click(moved);
        return;
    }
    S32 rows = RowsOfKind();
    BOOLEAN moved = north ? T_MENU_bMoveUpMenuList((U8)rows) : T_MENU_bMoveDownMenuList((U8)rows);
    // Other menus wrap to the far end. Example: with 6 items and 4 rows, north at row 0 goes to
    // index 5 with top 2. A negative top is mended by PlaceWindow.
    if (!moved && s_menu.numActiveMenuItems > 0) {
        // Wrap to the other end.
        s_menu.activeMenuItemIndex = north ? s_menu.numActiveMenuItems - 1 : 0;
        s_menu.TopMenuItem = north ? s_menu.numActiveMenuItems - rows : 0;
        PlaceWindow(rows);
        ReregisterCursorFor(SelectedItem());
    }
    Click(s_menu.numActiveMenuItems > 0);
}

void Exit(void)
{
    s_menu.bMenuHidden = FALSE;
    // Closing the quick menu publishes NO_MENU. The kind read below is then no menu, and only the
    // click follows.
    if (s_menu.bQuickConfigMenuDisplayed) {
        // The quick menu's keys outrank every other menu's: left behind, they
        // would keep VIEW and EXIT from their owners for good.
        if (void (*closed)(void) = s_pfnQuickMenuClosedHook.load())
            closed();
        else
            U_VIEW_bUnRegisterLayer(QUICK_CONFIGURE_LAYER);
        s_menu.bQuickConfigMenuDisplayed = FALSE;
        Publish(NO_MENU);
    }
    MENU_ITEM* it = SelectedItem();
    ACTIVE_MENU kind = s_menu.activeMenu;
    if (IsSubMenuKind(kind)) {
        // One level is undone per press: a pending confirmation first, then an open choice list,
        // then the sub-menu level itself.
        if (s_menu.bConfirmActive)
            TakeDownConfirm();
        else if (ChoiceListOpen(it))
            CloseChoiceList(it);
        else if (s_menu.menuLevel > 0) {
            s_menu.menuLevel--;
            ACTIVE_MENU back = s_menu.callingMenu[s_menu.menuLevel];
            MENU_ITEM* caller = s_menu.subMenuCallingItem[s_menu.menuLevel];
            s_menu.subMenuCallingItem[s_menu.menuLevel] = nullptr;
            Publish(back);
            // When back at a non-sub-menu kind, the sub-menu layer goes and the cursor returns to
            // the row saved when the sub-menu was opened.
            if (!(back >= MAIN_SUB_MENU && back <= MAIN_SUB_MENU_3) && !IsSubMenuKind(back)) {
                U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
                s_menu.activeMenuItemIndex = (S32)s_menu.u32LastMainMenuIndex;
            }
            T_MENU_vUpdateActiveMenuList();
            S32 idx = caller != nullptr ? IndexOf(caller) : -1;
            // The cursor returns to the item that opened the level. In the main menu, focus also
            // returns to the items under that item's title.
            if (idx >= 0) {
                s_menu.activeMenuItemIndex = idx;
                if (back == MAIN_MENU) {
                    s_menu.bMenuItemActive = TRUE;
                    s_menu.pActiveItemTitle = caller->pMenuTitle;
                }
            } else if (s_menu.menuLevel > 0) {
                s_menu.activeMenuItemIndex = s_menu.MenuItemRange[s_menu.menuLevel].s32_LastActiveMenuIndex;
            }
            PlaceWindow(RowsOfKind());
        }
    } else if (kind == MAIN_MENU) {
        // In the main menu, a press works back through confirmation, tab focus (which closes the
        // menu), the choice list, and item focus (which moves to the tabs).
        if (s_menu.bConfirmActive)
            TakeDownConfirm();
        else if (!s_menu.bMenuItemActive)
            T_MENU_vRemoveMenus();
        else if (ChoiceListOpen(it))
            CloseChoiceList(it);
        else {
            s_menu.bMenuItemActive = FALSE;
            s_menu.pActiveItemTitle = nullptr;
            s_menu.activeMenuItemIndex = 0;
            s_menu.TopMenuItem = 0;
            s_menu.BottomMenuItem =
                (s_menu.numActiveMenuItems < (S16)MENU_ROWS ? s_menu.numActiveMenuItems : MENU_ROWS) - 1;
        }
    } else if (kind != NO_MENU) {
        if (s_menu.bConfirmActive)
            TakeDownConfirm();
        else if (ChoiceListOpen(it))
            CloseChoiceList(it);
        else {
            // The floating menu's exit handler is read before closing and runs once the menu is
            // closed.
            pFun onExit =
                kind == FLOATING_MENU ? s_menu.floatingMenus[s_menu.activeFloatingMenu].ExitKeyHandler : nullptr;
            T_MENU_vRemoveMenus();
            if (onExit != nullptr)
                onExit();
        }
    }
    // Exit always ends with a good click, whatever it undid.
    Click(TRUE);
}

void CursorKey(MSG_KEY_CHANGE* k)
{
    MENU_ITEM* it = SelectedItem();
    // With no selected item, the control reads as alphanumeric entry, which none of the special
    // cases below match.
    MENU_CONTROL c = it != nullptr ? it->control : M_ALPHA_NUMERIC_ENTRY;
    BOOLEAN release = k->state == KEY_UP;
    // A new direction is a press on a different cursor direction while a repeat is running.
    // sideways refers to the previous press.
    BOOLEAN newDirection = s_menu.repeatActive && k->cursor != (CURSOR_POSITION)s_menu.u32LastCursorDown;
    BOOLEAN sideways = s_menu.u32LastCursorDown == CURSOR_EAST || s_menu.u32LastCursorDown == CURSOR_WEST;

    // Hot sub-menu items act on an east press only, ignoring west. They run their own function,
    // then open a choice or sub-menu as M_SUB_MENU does.
    if (it != nullptr && c == M_SUB_MENU_HOT && k->state == KEY_DOWN && k->cursor != CURSOR_NORTH &&
        k->cursor != CURSOR_SOUTH) {
        if (k->cursor == CURSOR_EAST) {
            M_SUB_MENU_PARAMETERS& s = it->parameters.subMenu;
            if (s.pt2Function != nullptr)
                s.pt2Function();
            s_menu.bShowMenuList = TRUE;
            Click(TRUE);
            if (s.numberChoices == 1)
                ActivateSubMenu(it->subMenuSlot[0]);
            else if (!s.bIsActive) {
                s.bIsActive = TRUE;
                it->value = DB_DATA_U32(0);
            } else if (it->value.u32Val < s.numberChoices && it->value.u32Val < MENU_MAX_SUB_CHOICES)
                ActivateSubMenu(it->subMenuSlot[it->value.u32Val]);
        }
        return;
    }
    if (it != nullptr && c == M_ACTION_HOT && k->state == KEY_DOWN && k->cursor != CURSOR_NORTH &&
        k->cursor != CURSOR_SOUTH) {
        // Hot actions run on east only while the list is shown.
        if (k->cursor == CURSOR_EAST && s_menu.bShowMenuList && it->parameters.action.pt2Function != nullptr)
            it->parameters.action.pt2Function();
        return;
    }

    // When a sideways press ends, by release or change of direction (or on every press for
    // immediate sliders), the slider value is written to the database. A started left-right action
    // gets its release call for the side last pressed.
    if ((release || newDirection || c == M_SLIDER_IMMEDIATE) && sideways && it != nullptr) {
        if (c == M_SLIDER || c == M_SLIDER_IMMEDIATE || c == M_SLIDER_VARIABLE_STEP)
            WriteValue(it, it->parameters.slider.FourCharId);
        if (c == M_LEFT_RIGHT_ACTION && s_menu.bLeftRightActionStarted) {
            const CONTINUOUS_ACTION& side = s_menu.u32LastCursorDown == CURSOR_EAST
                                                ? it->parameters.leftRightAction.right
                                                : it->parameters.leftRightAction.left;
            if (side.fnRelease != nullptr)
                side.fnRelease();
            s_menu.bLeftRightActionStarted = FALSE;
        }
    }
    if (release) {
        s_menu.repeatActive = FALSE;
        return;
    }
    s_menu.repeatActive = TRUE;
    s_menu.u32LastCursorDown = (U32)k->cursor;
    // Held keys accelerate: up to count 19 one step is taken, and after that count minus 19.
    // Example: count 25 gives 6 steps.
    U32 steps = k->count > 19 ? k->count - 19 : 1;

    if (k->cursor == CURSOR_NORTH || k->cursor == CURSOR_SOUTH) {
        NorthSouth(k->cursor == CURSOR_NORTH);
        return;
    }
    if (k->cursor != CURSOR_EAST && k->cursor != CURSOR_WEST)
        return;
    // Held off without a click; logged, so that a key sent too soon can be
    // told from one still on its way.
    if (L_CLOCK_qwGetTimeInMillis() - s_menu.timer < EAST_WEST_HOLD_OFF_MS) {
        // The key is dropped with neither a click nor a repeat reset.
        log_me("[%d]%s: key held off", __LINE__, __func__);
        return;
    }
    BOOLEAN east = k->cursor == CURSOR_EAST;
    if (s_menu.activeMenu == MAIN_MENU && !s_menu.bMenuItemActive) {
        // At most one pass over the tab slots.
        S32 t = s_menu.activeTab;
        for (U32 n = 0; n < NUM_TAB_PRIORITIES; n++) {
            // Tabs are cycled between 0 and lastTabIndex, skipping inactive ones, for at most
            // NUM_TAB_PRIORITIES steps.
            t = east ? (t + 1 > s_menu.lastTabIndex ? 0 : t + 1) : (t - 1 < 0 ? s_menu.lastTabIndex : t - 1);
            if (s_menu.mainMenuTabs[t].bTabActive) {
                s_menu.activeTab = t;
                Click(TRUE);
                T_MENU_vUpdateActiveMenuList();
                for (MENU_ITEM* p = s_menu.mainMenuTabs[t].pFirstItem; p != nullptr; p = p->pNextMenu)
                    T_MENU_vUpdateDisplayStrings(p, TRUE);
                return;
            }
        }
        Click(FALSE);
        return;
    }
    if (it == nullptr) {
        Click(FALSE);
        return;
    }
    // East or west in the express menu hides the list, except on a shrunken action list.
    // T_MENU_vRemoveHotMenuListIfActive acts only while the list is hidden.
    if (s_menu.activeMenu == EXPRESS_MENU && c != M_ACTION_LIST_SHRUNKEN)
        s_menu.bShowMenuList = FALSE;
    EastWest(it, east, steps, k->count);
}

} // namespace

void T_MENU_vHandleKeys(MSG_KEY_CHANGE* k)
{
    // While hidden, only an EXIT press acts, and only when a menu is open.
    if (s_menu.bMenuHidden) {
        if (k->key == KEY_EXIT && k->state == KEY_DOWN && s_menu.activeMenu != NO_MENU)
            Exit();
        return;
    }
    if (k->key == KEY_MENU) {
        if (k->state != KEY_DOWN)
            return;
        // MENU cycles: none opens express (or main), express goes to main (or closes if a
        // confirmation is showing), and main and sub-menus close. Any other open kind gives a bad
        // click.
        switch (s_menu.activeMenu) {
        case NO_MENU:
            OpenExpress(TRUE);
            Click(TRUE);
            return;
        case EXPRESS_MENU:
            if (s_menu.bConfirmActive)
                T_MENU_vDoRemoveMenus(FALSE);
            else
                T_MENU_vActivateMainMenu();
            Click(TRUE);
            return;
        case MAIN_MENU:
        case EXPRESS_SUB_MENU:
        case MAIN_SUB_MENU:
        case MAIN_SUB_MENU_1:
        case MAIN_SUB_MENU_2:
        case MAIN_SUB_MENU_3:
            T_MENU_vDoRemoveMenus(FALSE);
            Click(TRUE);
            return;
        default:
            Click(FALSE);
            return;
        }
    }
    // With no menu open, only the MENU key does anything.
    if (s_menu.activeMenu == NO_MENU)
        return;
    if (k->key == KEY_EXIT) {
        if (k->state == KEY_DOWN)
            Exit();
        return;
    }
    if (k->key == KEY_CURSOR) {
        CursorKey(k);
        return;
    }
    // Apart from cursor and EXIT handling, keys act only when pressed.
    if (k->state != KEY_DOWN)
        return;
    if (k->key == KEY_MARK || k->key == KEY_GOTO) {
        if (s_menu.activeMenu == FLOATING_MENU &&
            s_menu.floatingMenus[s_menu.activeFloatingMenu].GoToKeyHandler != nullptr) {
            s_menu.floatingMenus[s_menu.activeFloatingMenu].GoToKeyHandler();
            return;
        }
        // In an info menu, GOTO on an item whose priority lies in the waypoint-to-route range
        // hands over to navigation and clears the menus.
        const MENU_ITEM* selected = s_menu.activeMenu == INFO_MENU && k->key == KEY_GOTO ? SelectedItem() : nullptr;
        if (selected != nullptr && selected->priority >= MENU_GO_TO_WAYPOINT &&
            selected->priority <= MENU_GOTO_ROUTE4 && s_navServices.pfnGoToWaypointInMenu != nullptr) {
            s_navServices.pfnGoToWaypointInMenu();
            U_MENU_vClearMenus();
            return;
        }
        Click(FALSE);
        return;
    }
    // INFO closes an open info menu.
    if (k->key == KEY_INFO && s_menu.activeMenu == INFO_MENU) {
        Click(TRUE);
        T_MENU_vRemoveMenus();
        return;
    }
    Click(FALSE);
}

// ---- the task

namespace {

void NewData(const MESSAGE_NEW_DATA* m)
{
    switch (m->FourCharId) {
    case FCID_CUSR:
        T_MENU_vUpdateActiveMenuList();
        break;
    case FCID_SDBO: {
        // FCID_SDBO value 2 puts the two readout items of the Setup tab at the advanced level; any
        // other value puts them at super-user.
        MENU_USER_LEVEL lvl = m->dbValue.u32Val == 2 ? M_ADVANCED : M_SUPER_USER;
        for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES; t++) {
            if (s_menu.mainMenuTabs[t].pTabTitle != &Setup)
                continue;
            for (MENU_ITEM* p = s_menu.mainMenuTabs[t].pFirstItem; p != nullptr; p = p->pNextMenu)
                if (p->pMenuTitle == &Select_Readouts || p->pMenuTitle == &Select_CNavigating_Readouts)
                    p->activeLevel = lvl;
        }
        T_MENU_vUpdateActiveMenuList();
        break;
    }
    case FCID_SBMO:
        s_menu.bBluetoothMobileOn = m->dbValue.u32Val != 0 ? TRUE : FALSE;
        break;
    case FCID_SLNG: {
        // The variant follows the new language; judged by the old one, a
        // switch out of a Unicode language kept the wrong variant.
        U_WSTRING_vUpdateCurrentLanguage();
        // The font set is chosen only for languages that are not Unicode.
        if (!U_WSTRING_bIsUnicodeLanguage()) {
            U32 lang = m->dbValue.u32Val;
            G_TRUETYPE_vSelectFontSet(lang == 15 || lang == 16 || lang == 17 ? 1 : 0);
        }
        T_MENU_vUpdateActiveMenuList();
        CheckLanguageMode(m->dbValue.u32Val);
        break;
    }
    case FCID_IPCS:
        T_MENU_vUpdateActiveMenuList();
        break;
    case FCID_CVEW:
    case FCID_CVAS: {
        // While an express menu is open, it follows the new view and pane. Only an exact pane
        // match counts, and the fallback is slot 0 at row 0.
        if (s_menu.activeMenu == EXPRESS_MENU) {
            LAYER_ID view = U_VIEW_eCurrentView();
            SPLIT_WINDOW_TYPE pane = U_VIEW_eCurrentSplit();
            s_menu.activeHotMenu = 0;
            s_menu.activeMenuItemIndex = 0;
            for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
                if (s_menu.hotMenus[i].view == view && s_menu.hotMenus[i].view != USED_BY_NONE &&
                    s_menu.hotMenus[i].type == pane) {
                    s_menu.activeHotMenu = (U8)i;
                    s_menu.activeMenuItemIndex = s_menu.hotMenus[i].lastUsedMenuItem;
                    break;
                }
            }
            s_menu.TopMenuItem = 0;
            s_menu.bShowMenuList = TRUE;
            s_menu.bMenuItemActive = TRUE;
            T_MENU_vUpdateActiveMenuList();
        }
        if (m->FourCharId == FCID_CVEW) {
            S32 v = (S32)m->dbValue.s32Val;
            // FCID_CVEW also sets the main menu's offset according to the kind of view.
            BOOLEAN birdsEye = v == BIRDS_EYE_VIEW_PRIORITY || v == CHART_BIG_DIGITS_VIEW_PRIORITY;
            BOOLEAN instrument = v == CHART_INSTRUMENT_VIEW_PRIORITY || v == BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY;
            s_menu.s32MainMenuOffset = birdsEye ? 34 : instrument ? 130 : 0;
        }
        break;
    }
    default:
        break;
    }
}

void RunSystem(void)
{
    U32 mode = 1;
    U32 state = 0;
    BOOLEAN valid = FALSE;
    // In the point-of-sale state the mode is 1. Otherwise it is the saved FCID_SUSR value when
    // valid, or 1.
    BOOLEAN pos = H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, nullptr) && valid && state == STATE_POINT_OF_SALE;
    U32 saved = 1;
    BOOLEAN savedValid = FALSE;
    if (!pos && H_DATABASE_bFetchU32(FCID_SUSR, &saved, &savedValid, nullptr) && savedValid)
        mode = saved;
    H_DATABASE_bUpdateValueU32(FCID_CUSR, mode, P_NORMAL);
    // After writing the mode, the task registers for FCID_CUSR, takes the MENU key exclusively and
    // adds the User Mode selector to the Setup tab.
    H_DATABASE_bRegisterForDataWithConditions(FCID_CUSR, MenuMbox(), TRUE, FALSE, FALSE);
    U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_MENU, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_EXCLUSIVE);
    U_MENU_bRegisterMainSelectorMenu(&User_Mode, &Setup, MENU_USER_MODE, FCID_CUSR, 2, kUserModeNames,
                                     kUserModeValues, M_BASIC);
}

// A Go To menu the navigation engine asked for before a man overboard
// started, and read only after it, stays shut: the chart is to be seen.
BOOLEAN GoToRefused(MENU_TEXT pName)
{
    // Only the two Go To menus can be refused. Without the navigation service they always open.
    if (pName != &GoTo_ && pName != &GoTo_Menu)
        return FALSE;
    if (s_navServices.pfnGoToRefused == nullptr || !s_navServices.pfnGoToRefused())
        return FALSE;
    if (s_navServices.pfnClearGoToMenu != nullptr)
        s_navServices.pfnClearGoToMenu();
    return TRUE;
}

void ActivateInfo(MSG_ACTIVATE_INFO_MENU* m)
{
    // An info menu already open ignores the request, as does a refused Go To.
    if (s_menu.activeMenu == INFO_MENU || GoToRefused(m->pInfoMenuName))
        return;
    s_menu.activeInfoMenu = -1;
    // If several slots carry the name, the last one wins. An unknown name still opens INFO_MENU,
    // but with an empty list.
    for (S32 i = 0; i <= s_menu.InfoMenuIndex && i < (S32)MENU_NUM_INFO_MENUS; i++)
        if (s_menu.infoMenus[i].pInfoMenuName != nullptr && s_menu.infoMenus[i].pInfoMenuName == m->pInfoMenuName)
            s_menu.activeInfoMenu = i;
    if (s_menu.activeInfoMenu >= 0) {
        INFO_MENU_TYPE& im = s_menu.infoMenus[s_menu.activeInfoMenu];
        im.bDisplayAltName = m->bDisplayAltName;
        CopyAltName(im.aStrAltName, m->aStrAltName);
        // Only items named in the message's active list are marked active; the rest are hidden.
        for (MENU_ITEM* p = im.pFirstItem; p != nullptr; p = p->pNextMenu) {
            p->bActive = FALSE;
            for (U32 k = 0; k < m->u8numActiveMenus && m->pActiveMenus != nullptr; k++)
                if (m->pActiveMenus[k] == p->pMenuTitle)
                    p->bActive = TRUE;
        }
    }
    s_menu.menuLevel = 0;
    Publish(INFO_MENU);
    s_menu.TopMenuItem = 0;
    s_menu.bMenuItemActive = TRUE;
    s_menu.activeMenuItemIndex = 0;
    T_MENU_vUpdateActiveMenuList();
    RegisterMenuKeys();
    RegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void ActivateFloating(MSG_ACTIVATE_FLOATING_MENU* m)
{
    if (s_menu.activeMenu == FLOATING_MENU || GoToRefused(m->pFloatingMenuName))
        return;
    // EXIT is handed back early, so the new floating menu receives it.
    if (s_menu.pExitTimer != nullptr)
        StopExitTimer();
    for (S32 i = 0; i < (S32)MENU_NUM_FLOATING_MENUS; i++) {
        FLOATING_MENU_TYPE& f = s_menu.floatingMenus[i];
        if (f.pFloatingMenuName == nullptr || f.pFloatingMenuName != m->pFloatingMenuName)
            continue;
        // Only the first matching slot is tried, and a slot without items opens nothing; the view
        // is still asked to redraw.
        if (f.numMenuItems > 0) {
            // The "Go To" menu without a GOTO handler of its own answers GOTO
            // with its first action.
            const MENU_ITEM* first = f.pFirstItem;
            if (f.pFloatingMenuName == &GoTo_ && f.GoToKeyHandler == nullptr && first != nullptr) {
                if (first->control == M_ACTION)
                    f.GoToKeyHandler = first->parameters.action.pt2Function;
                else if (first->control == M_ACTION_EXT)
                    f.GoToKeyHandler = first->parameters.actionExt.pt2Function;
            }
            s_menu.activeFloatingMenu = i;
            s_menu.menuLevel = 0;
            Publish(FLOATING_MENU);
            s_menu.TopMenuItem = 0;
            s_menu.activeMenuItemIndex = 0;
            s_menu.bMenuItemActive = TRUE;
            T_MENU_vUpdateActiveMenuList();
            RegisterMenuKeys();
            RegisterLayer(T_MENU_vDrawSubMenuLayer, SUB_MENU_LAYER);
        }
        break;
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void ActivateSingleCentered(MSG_ACTIVATE_SINGLE_CENTERED_MENU* m)
{
    if (s_menu.activeMenu == SINGLE_CENTERED_MENU)
        return;
    const MENU_ITEM* found = nullptr;
    auto search = [&](MENU_ITEM* first) {
        for (MENU_ITEM* p = first; p != nullptr && found == nullptr; p = p->pNextMenu)
            if (p->pMenuTitle == m->pSingleCenteredMenuName)
                found = p;
    };
    // The item is found by title: in the named tab, or in the express menus of the given view when
    // no location is given. The sub-menus named by the location are searched after that. Nothing
    // found means nothing opens.
    if (m->pMenuLocation != nullptr) {
        for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES && found == nullptr; t++)
            if (s_menu.mainMenuTabs[t].pTabTitle == m->pMenuLocation)
                search(s_menu.mainMenuTabs[t].pFirstItem);
    } else {
        for (U32 i = 0; i < MENU_NUM_HOT_MENUS && found == nullptr; i++)
            if (s_menu.hotMenus[i].view == m->eCurrentView && s_menu.hotMenus[i].numMenuItems > 0)
                search(s_menu.hotMenus[i].pFirstItem);
    }
    for (S32 i = 0; i <= s_menu.SubMenuIndex && i < (S32)MENU_NUM_SUB_MENUS && found == nullptr; i++)
        if (s_menu.subMenus[i].menuRegistered && m->pMenuLocation != nullptr &&
            s_menu.subMenus[i].pSubMenuName == m->pMenuLocation)
            search(s_menu.subMenus[i].pFirstItem);
    if (found != nullptr) {
        RegisterMenuKeys();
        OpenSingleCentered(found, found->pMenuTitle, m->bDisplayMenu, m->bLoopSelection);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void CloseExceptQuick(void)
{
    // Closes any open menu except the quick setup menu.
    if (s_menu.activeMenu != NO_MENU && s_menu.activeMenu != QUICK_SETUP_MENU)
        T_MENU_vDoRemoveMenus(FALSE);
}

void Handle(MsgHeader* msg)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(msg);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN: {
        // The mode is saved as 2 or 1 before the menus close and the MENU key goes back.
        U32 u = UserMode();
        H_DATABASE_bUpdateValueU32(FCID_SUSR, u == 2 ? 2 : 1, P_NORMAL);
        CloseExceptQuick();
        GiveBackKeys(KEY_MENU);
        break;
    }
    case CMD_ID_NEW_DATA:
        NewData(reinterpret_cast<MESSAGE_NEW_DATA*>(msg));
        break;
    case CMD_ID_RESET_POS: {
        s_menu.activeTab = 0;
        // The tab becomes the first active one from SETUP_TAB_PRIORITY up, or 0 when none is
        // active.
        for (S32 t = SETUP_TAB_PRIORITY; t < (S32)NUM_TAB_PRIORITIES; t++)
            if (s_menu.mainMenuTabs[t].bTabActive) {
                s_menu.activeTab = t;
                break;
            }
        H_DATABASE_bUpdateValueU32(FCID_CUSR, 1, P_NORMAL);
        CloseExceptQuick();
        break;
    }
    case CMD_ID_REGISTER_MENU_TAB: {
        auto* m = reinterpret_cast<MSG_ADD_MENU_TAB*>(msg);
        // The priority is the slot index. An out-of-range priority is refused, and a new
        // registration replaces whatever tab held the slot.
        if (m->priority < 0 || m->priority >= NUM_TAB_PRIORITIES) {
            log_me("menu: tab slot %d refused", (int)m->priority);
            break;
        }
        MENU_TAB& tab = s_menu.mainMenuTabs[m->priority];
        tab.pTabTitle = m->pTabName;
        tab.pTabIcon = m->pTabIcon;
        tab.activeLevel = m->menuUserLevel;
        tab.bTabActive = TRUE;
        if (m->priority > s_menu.lastTabIndex)
            s_menu.lastTabIndex = m->priority;
        T_MENU_vUpdateActiveMenuList();
        break;
    }
    case CMD_ID_REGISTER_MENU_ITEM:
        PlaceItem(reinterpret_cast<MSG_ADD_MENU_ITEM*>(msg));
        break;
    case CMD_ID_REGISTER_HOT_MENU: {
        auto* m = reinterpret_cast<MSG_ADD_HOT_MENU*>(msg);
        // A view and type already registered needs nothing more. Otherwise the first free slot is
        // claimed and seeded with copies of the saved all-view items. A full table ignores the
        // request.
        for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
            HOT_MENU& h = s_menu.hotMenus[i];
            if (h.view == m->view && h.type == m->type)
                break;
            if (h.view == USED_BY_NONE) {
                h.view = m->view;
                h.type = m->type;
                h.lastUsedMenuItem = 0;
                for (MENU_ITEM* p = s_menu.savedHotMenuItems.pFirstItem; p != nullptr; p = p->pNextMenu)
                    if (T_MENU_bInsertItem(&h.pFirstItem, &h.pLastItem, CopyItem(p)))
                        h.numMenuItems++;
                break;
            }
        }
        break;
    }
    case CMD_ID_REGISTER_INFO_MENU: {
        auto* m = reinterpret_cast<MSG_ADD_INFO_MENU*>(msg);
        for (S32 i = 0; i < (S32)MENU_NUM_INFO_MENUS; i++) {
            INFO_MENU_TYPE& im = s_menu.infoMenus[i];
            // The first free slot or the slot with the same name is taken. A full table ignores
            // the request.
            if (im.pInfoMenuName == nullptr || im.pInfoMenuName == m->pInfoMenuName) {
                im.pInfoMenuName = m->pInfoMenuName;
                if (i > s_menu.InfoMenuIndex)
                    s_menu.InfoMenuIndex = i;
                break;
            }
        }
        break;
    }
    case CMD_ID_REGISTER_FLOATING_MENU: {
        // Ignored while a floating menu is open, since the slot's items would be freed under it.
        if (s_menu.activeMenu == FLOATING_MENU)
            break;
        auto* m = reinterpret_cast<MSG_ADD_FLOATING_MENU*>(msg);
        // With no free or same-named slot, the last slot is reused. Its old items are freed even
        // when the same name registers again.
        S32 slot = MENU_NUM_FLOATING_MENUS - 1;
        for (S32 i = 0; i < (S32)MENU_NUM_FLOATING_MENUS; i++)
            if (s_menu.floatingMenus[i].pFloatingMenuName == nullptr ||
                s_menu.floatingMenus[i].pFloatingMenuName == m->pFloatingMenuName) {
                slot = i;
                break;
            }
        FLOATING_MENU_TYPE& f = s_menu.floatingMenus[slot];
        FreeList(&f.pFirstItem, &f.pLastItem, &f.numMenuItems);
        f.pFloatingMenuName = m->pFloatingMenuName;
        f.GoToKeyHandler = m->GoToKeyHandler;
        f.ExitKeyHandler = m->ExitKeyHandler;
        f.bDisplayAltName = m->bDisplayAltName;
        // The alternative name is cleared and copied only when it is to be shown.
        memset(f.aStrAltName, 0, sizeof f.aStrAltName);
        if (m->bDisplayAltName)
            CopyAltName(f.aStrAltName, m->aStrAltName);
        break;
    }
    case CMD_ID_UNREGISTER_FLOATING_MENU: {
        // Acts only while a floating menu is open. It closes the menu first if it is the one being
        // removed, then frees every slot with that name.
        if (s_menu.activeMenu != FLOATING_MENU)
            break;
        auto* m = reinterpret_cast<MSG_REMOVE_FLOATING_MENU*>(msg);
        for (S32 i = 0; i < (S32)MENU_NUM_FLOATING_MENUS; i++) {
            FLOATING_MENU_TYPE& f = s_menu.floatingMenus[i];
            if (f.pFloatingMenuName != m->pFloatingMenuName)
                continue;
            // The open menu goes with its items, as when it is closed.
            if (s_menu.activeMenu == FLOATING_MENU && i == s_menu.activeFloatingMenu)
                T_MENU_vRemoveMenus();
            FreeList(&f.pFirstItem, &f.pLastItem, &f.numMenuItems);
            f.pFloatingMenuName = nullptr;
        }
        break;
    }
    case CMD_ID_REGISTER_FLOATING_MENU_ITEM: {
        auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(msg);
        for (S32 i = 0; i < (S32)MENU_NUM_FLOATING_MENUS; i++) {
            FLOATING_MENU_TYPE& f = s_menu.floatingMenus[i];
            // Floating items name their menu in the pTabName field, and only the first matching
            // slot receives them.
            if (f.pFloatingMenuName == nullptr || f.pFloatingMenuName != m->pTabName)
                continue;
            MENU_ITEM* it = T_MENU_pMenuItemInitEntry(m);
            if (it == nullptr)
                break;
            it->bActive = TRUE;
            if (T_MENU_bInsertItem(&f.pFirstItem, &f.pLastItem, it))
                f.numMenuItems++;
            T_MENU_vUpdateActiveMenuList();
            break;
        }
        break;
    }
    case CMD_ID_UNREGISTER_FLOATING_MENU_ITEM: {
        // Acts only while a floating menu is open.
        if (s_menu.activeMenu != FLOATING_MENU)
            break;
        auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(msg);
        for (S32 i = 0; i < (S32)MENU_NUM_FLOATING_MENUS; i++) {
            FLOATING_MENU_TYPE& f = s_menu.floatingMenus[i];
            if (f.pFloatingMenuName == m->pTabName && Unlink(&f.pFirstItem, &f.pLastItem, m->pMenuName))
                f.numMenuItems--;
        }
        T_MENU_vUpdateActiveMenuList();
        break;
    }
    case CMD_ID_ACTIVATE_FLOATING_MENU:
        ActivateFloating(reinterpret_cast<MSG_ACTIVATE_FLOATING_MENU*>(msg));
        break;
    case CMD_ID_UNREGISTER_SINGLE_CENTERED_MENU: {
        if (s_menu.activeMenu != SINGLE_CENTERED_MENU)
            break;
        auto* m = reinterpret_cast<MSG_REMOVE_SINGLE_CENTERED_MENU*>(msg);
        SINGLE_CENTERED_MENU_TYPE& sc = s_menu.singleCenteredMenus[0];
        // Frees the items and name, but neither closes the menu nor takes down its layer.
        if (sc.pSingleCenteredMenuName == m->pSingleCenteredMenuName && s_menu.activeMenuItemIndex != 0) {
            FreeList(&sc.pFirstItem, &sc.pLastItem, &sc.numMenuItems);
            sc.pSingleCenteredMenuName = nullptr;
        }
        break;
    }
    case CMD_ID_REGISTER_SINGLE_CENTERED_MENU_ITEM: {
        auto* m = reinterpret_cast<MSG_ADD_SINGLE_CENTERED_MENU_ITEM*>(msg);
        // A temporary item is built, a copy of it opens, and the temporary is freed.
        MENU_ITEM* it = T_MENU_pMenuItemInitEntry(reinterpret_cast<MSG_ADD_MENU_ITEM*>(msg));
        if (it == nullptr)
            break;
        RegisterMenuKeys();
        OpenSingleCentered(it, it->pMenuTitle, m->bDisplayMenu, m->bLoopSelection);
        H_MEMORY_vFree(it);
        break;
    }
    case CMD_ID_ACTIVATE_SINGLE_CENTERED_MENU:
        ActivateSingleCentered(reinterpret_cast<MSG_ACTIVATE_SINGLE_CENTERED_MENU*>(msg));
        break;
    case CMD_ID_UNREGISTER_MENU_TAB: {
        auto* m = reinterpret_cast<MSG_REMOVE_TAB*>(msg);
        for (S32 t = 0; t < (S32)NUM_TAB_PRIORITIES; t++) {
            MENU_TAB& tab = s_menu.mainMenuTabs[t];
            if (tab.pTabTitle != m->pTabName)
                continue;
            // The tab's items stay on its list; only the title and active flag are cleared.
            tab.pTabTitle = nullptr;
            tab.bTabActive = FALSE;
            if (s_menu.activeTab == t) {
                s_menu.activeTab = 0;
                for (S32 k = SETUP_TAB_PRIORITY; k < (S32)NUM_TAB_PRIORITIES; k++)
                    if (s_menu.mainMenuTabs[k].bTabActive) {
                        s_menu.activeTab = k;
                        break;
                    }
            }
        }
        T_MENU_vUpdateActiveMenuList();
        break;
    }
    case CMD_ID_UNREGISTER_MENU_ITEM:
        RemoveItem(reinterpret_cast<MSG_REMOVE_MENU*>(msg));
        break;
    case CMD_ID_ACTIVATE_INFO_MENU:
        ActivateInfo(reinterpret_cast<MSG_ACTIVATE_INFO_MENU*>(msg));
        break;
    case CMD_ID_ACTIVATE_HOT_MENU: {
        auto* m = reinterpret_cast<MSG_ACTIVATE_HOT_MENU*>(msg);
        // Stamps the time for the east and west hold-off. If a menu is open, VIEW and EXIT go
        // back. Menu layers and per-level state are then cleared before the match.
        s_menu.timer = L_CLOCK_qwGetTimeInMillis();
        SPLIT_WINDOW_TYPE pane = U_VIEW_eCurrentSplit();
        if (s_menu.activeMenu != NO_MENU)
            GiveBackKeys(KEY_VIEW | KEY_EXIT);
        U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
        U_VIEW_bUnRegisterLayer(SUB_MENU_LAYER);
        U_VIEW_bUnRegisterLayer(MAIN_MENU_LAYER);
        U_VIEW_bUnRegisterLayer(EXPRESS_MENU_LAYER);
        s_menu.repeatActive = FALSE;
        s_menu.bConfirmActive = FALSE;
        for (U32 l = 0; l < MENU_MAX_LEVELS; l++)
            s_menu.subMenuCallingItem[l] = nullptr;
        s_menu.activeHotMenu = 0;
        s_menu.TopMenuItem = 0;
        s_menu.bShowMenuList = TRUE;
        s_menu.menuLevel = 0;
        for (U32 i = 0; i < MENU_NUM_HOT_MENUS; i++) {
            HOT_MENU& h = s_menu.hotMenus[i];
            // The slot must match the requested view and either the current pane or the full
            // window. Keys are always registered, but EXPRESS_MENU is published only when the slot
            // has items.
            if (h.view == USED_BY_NONE || (U32)h.view != m->u32view || (h.type != pane && h.type != SPLIT_FULL_WINDOW))
                continue;
            s_menu.activeHotMenu = (U8)i;
            s_menu.activeMenuItemIndex = h.lastUsedMenuItem;
            RegisterMenuKeys();
            if (h.numMenuItems > 0) {
                Publish(EXPRESS_MENU);
                s_menu.bMenuItemActive = TRUE;
                T_MENU_vUpdateActiveMenuList();
                RegisterLayer(T_MENU_vDrawHotMenuLayer, EXPRESS_MENU_LAYER);
            }
            return;
        }
        RegisterMenuKeys();
        break;
    }
    case CMD_ID_CLEAR_MENU:
        CloseExceptQuick();
        // The hook runs after the menus have closed.
        if (s_pfnClearMenuHook != nullptr)
            s_pfnClearMenuHook.load()();
        break;
    case CMD_ID_HIDE_MENU:
        // While hidden, T_MENU_vHandleKeys passes only EXIT.
        s_menu.bMenuHidden = TRUE;
        break;
    case CMD_ID_RESTORE_MENU:
        s_menu.bMenuHidden = FALSE;
        break;
    case CMD_ID_KEY_CHANGE: {
        auto* k = reinterpret_cast<MSG_KEY_CHANGE*>(msg);
        // During the hold-off an EXIT press is dropped, while any other key ends the hold-off and
        // goes on.
        if (s_menu.pExitTimer != nullptr) {
            if (k->key == KEY_EXIT) {
                log_me("[%d]%s: key held off", __LINE__, __func__);
                break;
            }
            StopExitTimer();
        }
        T_MENU_vHandleKeys(k);
        MENU_ITEM* it = SelectedItem();
        // Also without a selected item: a tab without items must show too.
        if (k->state == KEY_DOWN && s_menu.activeMenu != NO_MENU) {
            // Sliders get an immediate redraw; other presses ask the view for an expedited update.
            BOOLEAN sideways = k->cursor == CURSOR_EAST || k->cursor == CURSOR_WEST;
            if (it != nullptr && (it->control == M_SLIDER || it->control == M_SLIDER_IMMEDIATE ||
                                  (it->control == M_SLIDER_VARIABLE_STEP && k->key == KEY_CURSOR && sideways)))
                L_SEMA_Signal(SEMA_VIEW_UPDATE);
            else
                T_VIEW_vRequestExpeditedViewUpdate();
        } else if (k->state == KEY_UP && k->key == KEY_CURSOR && s_menu.activeMenu != NO_MENU) {
            // A release is drawn too: a left-right item lets go of its
            // pressed side, a slider shows the value it wrote.
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        }
        break;
    }
    case CMD_ID_RUN_SYSTEM:
        RunSystem();
        break;
    default:
        break;
    }
}

} // namespace

void T_MENU_vHandleMessage(MsgHeader* pMsg)
{
    {
        // The lock covers only the handling; the mail is freed after it is released.
        MenuLock lock;
        Handle(pMsg);
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_MENU_vExitTimerExpired(void)
{
    MenuLock lock;
    // The timer has fired, so it is only released, not stopped.
    if (s_menu.pExitTimer != nullptr) {
        L_TIMER_Release(s_menu.pExitTimer);
        s_menu.pExitTimer = nullptr;
    }
    // A timer that fired while a key stopped it wakes the task all the same,
    // maybe after that key opened a menu.
    GiveBackExit();
}

void T_MENU_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    // Publishes the mailbox under FCID_TMNU before any state is set.
    U_TASK_MAILBOX_vPublish(FCID_TMNU, M_MENU, "Somebody else registered the Menu Task Maibox", __FILE__, __LINE__);
    MenuLock lock;
    s_menu.activeMenu = NO_MENU;
    s_menu.activeMenuItemIndex = 0;
    s_menu.bConfirmActive = FALSE;
    U_WSTRING_vUpdateCurrentLanguage();
    StartLanguageMode();
    H_DATABASE_bRegisterForDataWithConditions(FCID_SLNG, MenuMbox(), TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CVEW, MenuMbox(), TRUE, FALSE, FALSE);
    U32 sbmo = 0;
    BOOLEAN valid = FALSE;
    // The Bluetooth mobile flag is read once now, then kept up to date through notifications.
    if (H_DATABASE_bFetchU32(FCID_SBMO, &sbmo, &valid, nullptr) && valid)
        s_menu.bBluetoothMobileOn = sbmo != 0 ? TRUE : FALSE;
    H_DATABASE_bRegisterForDataWithConditions(FCID_SBMO, MenuMbox(), TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CVAS, MenuMbox(), TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_IPCS, MenuMbox(), TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SDBO, MenuMbox(), TRUE, FALSE, FALSE);
    // FCID_CMNU starts as NO_MENU, as a default setting that never expires.
    H_DATABASE_bUpdateEverythingU32(FCID_CMNU, NO_MENU, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    s_menu.bIceModel = MODEL_bIceModel();
}

void T_MENU_vMain(void)
{
    T_MENU_vStart();
    static const SEMA waits[] = {SEMA_TIMER_EXIT_KEY, SEMA_MBOX_MENU, 0};
    for (;;) {
        // The exit timer is checked first. Each mailbox wake-up then drains every waiting message.
        SEMA s = L_SEMA_WaitMultiple(waits);
        if (s == SEMA_TIMER_EXIT_KEY) {
            T_MENU_vExitTimerExpired();
            continue;
        }
        while (MsgHeader* m = L_MBOX_Receive(M_MENU))
            T_MENU_vHandleMessage(m);
    }
}

void tmenu::ResetState(void)
{
    // Frees every list and releases the exit timer, then zeroes the whole state. Key and layer
    // registrations are left untouched.
    MenuLock lock;
    for (auto& t : s_menu.mainMenuTabs)
        FreeList(&t.pFirstItem, &t.pLastItem, &t.numMenuItems);
    for (auto& h : s_menu.hotMenus)
        FreeList(&h.pFirstItem, &h.pLastItem, &h.numMenuItems);
    FreeList(&s_menu.quickMenu.pFirstItem, &s_menu.quickMenu.pLastItem, &s_menu.quickMenu.numMenuItems);
    FreeList(&s_menu.savedHotMenuItems.pFirstItem, &s_menu.savedHotMenuItems.pLastItem,
             &s_menu.savedHotMenuItems.numMenuItems);
    for (auto& sm : s_menu.subMenus)
        FreeList(&sm.pFirstItem, &sm.pLastItem, &sm.numMenuItems);
    for (auto& im : s_menu.infoMenus)
        FreeList(&im.pFirstItem, &im.pLastItem, &im.numMenuItems);
    for (auto& f : s_menu.floatingMenus)
        FreeList(&f.pFirstItem, &f.pLastItem, &f.numMenuItems);
    for (auto& sc : s_menu.singleCenteredMenus)
        FreeList(&sc.pFirstItem, &sc.pLastItem, &sc.numMenuItems);
    if (s_menu.pExitTimer != nullptr) {
        L_TIMER_Stop(s_menu.pExitTimer);
        L_TIMER_Release(s_menu.pExitTimer);
    }
    s_menu = MENU_TASK_STATE {};
}

// ---- entry points of the single-centred, floating and express menus

void T_MENU_vDoRemoveSingleCenteredMenu(void)
{
    // Closes like T_MENU_vDoRemoveMenus, but starts no EXIT hold-off.
    MenuLock lock;
    UnregisterMenuLayers();
    // EXIT goes at once: no hold-off after this closing.
    GiveBackKeys(MENU_KEYS_NO_EXIT | KEY_EXIT);
    ForgetOpenMenu(FALSE);
}

void* T_MENU_pGetFloatingMenuGoToKeyHandler(void)
{
    MenuLock lock;
    // Null unless a floating menu is open on a valid slot.
    if (s_menu.activeMenu != FLOATING_MENU || s_menu.activeFloatingMenu < 0 ||
        s_menu.activeFloatingMenu >= (S32)MENU_NUM_FLOATING_MENUS)
        return nullptr;
    return reinterpret_cast<void*>(s_menu.floatingMenus[s_menu.activeFloatingMenu].GoToKeyHandler);
}

void T_MENU_vRemoveHotMenuListIfActive(MENU_TEXT pMenuTitle)
{
    MenuLock lock;
    const MENU_ITEM* it = SelectedItem();
    // Closes the express menu only when its list is hidden and the selected item has this title.
    if (s_menu.activeMenu == EXPRESS_MENU && !s_menu.bShowMenuList && it != nullptr && it->pMenuTitle == pMenuTitle)
        T_MENU_vDoRemoveMenus(FALSE);
}

void T_MENU_vRegisterCursorKeyleftRightAction(void)
{
    MenuLock lock;
    // Brings the cursor registration into line with the selected item.
    ReregisterCursorFor(SelectedItem());
}

void T_MENU_vSetJumpReady(BOOLEAN bReady)
{
    MenuLock lock;
    s_menu.bJumpIntoSubMenuReady = bReady;
}

void T_MENU_vJumpIntoSubMenu(MENU_TEXT pMenuName, BOOLEAN bKeyRegister)
{
    MenuLock lock;
    // A jump happens only once for each T_MENU_vSetJumpReady(TRUE). The main menu opens with focus
    // on the first item of the active tab.
    if (!s_menu.bJumpIntoSubMenuReady)
        return;
    T_MENU_vActivateMainMenu();
    // The focus on the items, on the first one.
    const MENU_ITEM* first = s_menu.mainMenuTabs[s_menu.activeTab].pFirstItem;
    s_menu.bMenuItemActive = TRUE;
    s_menu.pActiveItemTitle = first != nullptr ? first->pMenuTitle : nullptr;
    T_MENU_vUpdateActiveMenuList();
    S32 slot = -1;
    // Only the run of registered slots from 0 is searched, and the last match wins. With no match,
    // the main menu stays open and the ready flag stays set.
    for (S32 i = 0; i < (S32)MENU_NUM_SUB_MENUS && s_menu.subMenus[i].menuRegistered; i++)
        if (s_menu.subMenus[i].pSubMenuName == pMenuName)
            slot = i;
    if (slot < 0)
        return;
    ActivateSubMenu(slot);
    // Optionally takes the same keys the quick menu registers.
    if (bKeyRegister) {
        U_KEYBOARD_bRegisterKeys(MenuMbox(), 0xFFEE, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
        U_KEYBOARD_bRegisterKeys(MenuMbox(), KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_MENU);
    }
    s_menu.bJumpIntoSubMenuReady = FALSE;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_MENU_NAV_SEAM, T_MENU_NAV_SERVICES, &s_navServices,
    pfnGoToRecordName, pfnTravelledRouteName, pfnClearGoToMenu, pfnGoToWaypointInMenu, pfnGoToRefused);
// Ties each hook to the name of its setter for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_MENU_CLEAR_MENU_SEAM, "T_MENU_vSetClearMenuHook", s_pfnClearMenuHook);
L_SEAM_DEFINE_HOOK(T_MENU_QUICK_MENU_CLOSED_SEAM, "T_MENU_vSetQuickMenuClosedHook", s_pfnQuickMenuClosedHook);

// The chart-select task: the lake and layer lists beside the menus.
#include "chart/t_chart_select.h"
#include "kernel/l_seam.h"

#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "chart/t_chart_select_internal.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_list_icons.h"
#include "graphics/g_string.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_icons.h"

namespace tchartselect {

// All menu state shared by the key handlers, the mail handler and the view's draw callback; the
// lake and layer lists are changed under Lock.
STATE s_cs;
// Gives the main menu's x origin to MainMenuRightEdge; NULL counts as 0.
T_CHART_SELECT_X_ORIGIN s_pfnXOrigin = nullptr;

U32 RowsBeside(S32 base, S32 idx)
{
    // Rows of 40 px that fit above a base edge lowered 54 px per menu index, and at least 1.
    // Example: base 438 and index 2 give (438 − 108) / 40 = 8.
    const S32 rows = (base - 54 * (idx < 0 ? 0 : idx)) / 40;
    return rows < 1 ? 1u : (U32)rows;
}

} // namespace tchartselect

using tchartselect::RowsBeside;
using tchartselect::s_cs;
using tchartselect::s_pfnXOrigin;

namespace {

constexpr S32 kRowH = 40;
constexpr S32 kFooterH = 24;
constexpr U32 kMinWidth = 176;
// A lake name this wide or wider sends the whole lake list back to kMinWidth.
constexpr U32 kLakeTooWide = 600;
constexpr U32 kOverlayRows = 10;
constexpr S32 kOverlayX = 412;
constexpr S32 kOverlayTop = 440;
constexpr S32 kScreenW = 800;
// Every key but the cursor (key-down only), the cursor alone (with repeat),
// and every key but power when the lists close.
constexpr U32 kNotCursorKeys = 0xFFEF;
constexpr U32 kReleaseKeys = 0xFFFE;
// Record and group index of the "OFF" entries; it is also written to the overlay choice items to
// clear them.
constexpr S32 kOffIndex = -1;

// Colour table entries of the lists.
constexpr U32 kFrame = 32, kText = 35, kSeparator = 236, kFill = 237, kFooterLine = 239, kHighlight = 241;

// Scoped hold on RES_CHART_SELECT_MENU. FreeLakes and T_CHART_SELECT_vAddLake take it themselves,
// so every caller here calls them without holding it.
struct Lock {
    Lock() { L_MUTEX_LockWait(RES_CHART_SELECT_MENU); }
    ~Lock() { L_MUTEX_Unlock(RES_CHART_SELECT_MENU); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Kernel thread id, used only in the start-up log.
long ThreadId(void) { return (long)syscall(SYS_gettid); }

COLOR C(U32 i) { return gCOLOR_pcolColorTable[i]; }

// Drawing uses the regular face and measuring the bold one, except in Unicode languages where both
// use the same font, so widths leave room for bold text.
const FONT_DEF* DrawFont(void)
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}
const FONT_DEF* MeasureFont(void)
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}
U32 TextWidth(const char* s) { return G_STRING_u32GetWidth(MeasureFont(), reinterpret_cast<const BYTE*>(s)); }

S32 MenuIndex(void) { return T_MENU_s32GetMenuIndex(); }

// ---- the lake list ----

U32 LakeCount(void)
{
    // Walks the whole list on every call; the count is not cached.
    U32 n = 0;
    for (const CS_LLItem* p = s_cs.pLakeListHead; p != nullptr; p = p->pNextItem)
        ++n;
    return n;
}

// The lake at a 1-based position; NULL outside the list.
CS_LLItem* LakeAt(S32 pos)
{
    S32 i = 1;
    for (CS_LLItem* p = s_cs.pLakeListHead; p != nullptr; p = p->pNextItem, ++i)
        if (i == pos)
            return p;
    return nullptr;
}

// A NULL name or a failed allocation leaves the list as it is, without any report. The name is
// converted to at most 31 characters.
void T_CHART_SELECT_vAddLake(const char* pName, S32 s32Grouping, U32 u32Layers)
{
    if (pName == nullptr)
        return;
    auto* item = static_cast<CS_LLItem*>(H_MEMORY_pvMallocNoWait(sizeof(CS_LLItem)));
    if (item == nullptr)
        return;
    // Zeroing leaves pNextItem NULL, so the new tail ends the list.
    memset(item, 0, sizeof *item);
    U_WSTRING_vAscii2Unicode(item->cLakeName, pName, 31, FALSE);
    item->u32NumLayers = u32Layers;
    item->s32Grouping = s32Grouping;
    Lock lock;
    if (s_cs.pLakeListTail == nullptr)
        s_cs.pLakeListHead = item;
    else
        s_cs.pLakeListTail->pNextItem = item;
    s_cs.pLakeListTail = item;
}

void FreeLakes(void)
{
    // Cleared before the lock is taken, so a draw that re-checks bLakesReady under the lock skips
    // the list being freed.
    s_cs.bLakesReady = FALSE;
    Lock lock;
    for (CS_LLItem* p = s_cs.pLakeListHead; p != nullptr;) {
        CS_LLItem* next = p->pNextItem;
        H_MEMORY_vFree(p);
        p = next;
    }
    s_cs.pLakeListHead = s_cs.pLakeListTail = s_cs.pSelectedLLItem = nullptr;
    // Lake positions are 1-based.
    s_cs.s32LakeListIndex = 1;
}

// Caller holds the lock.
void FreeLayers(void)
{
    s_cs.bLayersReady = FALSE;
    if (s_cs.pAvailableLayers != nullptr)
        H_MEMORY_vFree(s_cs.pAvailableLayers);
    s_cs.pAvailableLayers = nullptr;
    s_cs.u32NumAvailableLayers = 0;
}

// ---- widths and windows ----

void T_CHART_SELECT_vFindMenuWidth(BOOLEAN bLake)
{
    if (bLake) {
        U32 w = 0;
        // Fewer than two lakes give width 0. Drawing reads that as "no lake list" and places the
        // layer list as for a single lake.
        if (LakeCount() >= 2) {
            w = kMinWidth;
            for (const CS_LLItem* p = s_cs.pLakeListHead; p != nullptr; p = p->pNextItem) {
                // Width is the widest name plus 39, at least kMinWidth. A name reaching
                // kLakeTooWide gives the whole list kMinWidth.
                const U32 t = TextWidth(p->cLakeName) + 39;
                if (t >= kLakeTooWide) {
                    w = kMinWidth;
                    break;
                }
                if (t > w)
                    w = t;
            }
        }
        s_cs.u32ActualLakeMenuWidth = w;
        return;
    }
    U32 w = kMinWidth;
    for (U32 i = 0; i < s_cs.u32NumAvailableLayers; ++i) {
        // Layer width is the widest descriptor plus 49, at least kMinWidth.
        const U32 t = TextWidth(s_cs.pAvailableLayers[i].cLayerDescriptor) + 49;
        if (t > w)
            w = t;
    }
    s_cs.u32ActualLayerMenuWidth = w;
}

// The group and the record index of the choice the open menu edits.
S32 CurrentGroup(void)
{
    if (s_cs.bBaseMenuUp)
        return s_cs.s32GroupIndexBase;
    // The overlay menus edit the right-pane choice when bExpress is set and the main-pane choice
    // otherwise.
    return s_cs.bExpress ? s_cs.s32GroupIndexOverlayR : s_cs.s32GroupIndexOverlay;
}
S32 CurrentIndex(void)
{
    if (s_cs.bBaseMenuUp)
        return s_cs.s32SelectedIndexBase;
    return s_cs.bExpress ? s_cs.s32SelectedIndexOverlayR : s_cs.s32SelectedIndexOverlay;
}

void PlaceWindow(BOOLEAN bLake, S32 p)
{
    if (bLake) {
        // Lake positions run from 1 and layer positions from 0. Past the first screen the window
        // ends at p. Example: 8 rows and lake 10 give rows 3..10; moving back up into the first
        // screen jumps to the top.
        const S32 max = (S32)s_cs.u32MaxLakesOnScreen;
        if (p > max) {
            s_cs.s32LakeBottomIndex = p;
            s_cs.s32LakeTopIndex = p - max + 1;
        } else {
            s_cs.s32LakeTopIndex = 1;
            s_cs.s32LakeBottomIndex = max;
        }
        return;
    }
    const S32 max = (S32)s_cs.u32MaxLayersOnScreen;
    if (p > max - 1) {
        s_cs.s32LayerBottomIndex = p;
        s_cs.s32LayerTopIndex = p - max + 1;
    } else {
        s_cs.s32LayerTopIndex = 0;
        s_cs.s32LayerBottomIndex = max - 1;
    }
}

void T_CHART_SELECT_vFindTopAndBottom(BOOLEAN bLake, BOOLEAN bInitial)
{
    if (bLake) {
        S32 p = s_cs.s32LakeListIndex;
        if (bInitial) {
            // Starts on the first lake whose group matches the open menu's choice. With no match,
            // the window is placed for position 1.
            p = 1;
            S32 i = 1;
            for (const CS_LLItem* l = s_cs.pLakeListHead; l != nullptr; l = l->pNextItem, ++i)
                if (l->s32Grouping == CurrentGroup()) {
                    s_cs.s32LakeListIndex = p = i;
                    break;
                }
        }
        PlaceWindow(TRUE, p);
        // The selected lake follows s32LakeListIndex, not p.
        s_cs.pSelectedLLItem = LakeAt(s_cs.s32LakeListIndex);
        return;
    }
    S32 p = s_cs.s32LayerIndex;
    if (bInitial) {
        p = 0;
        const bool menuUp = s_cs.bBaseMenuUp || s_cs.bOverlayMenuUp;
        // The initial layer is searched only while a menu is up, by record index against the
        // current choice.
        for (U32 i = 0; menuUp && i < s_cs.u32NumAvailableLayers; ++i)
            if ((S32)s_cs.pAvailableLayers[i].u32Index == CurrentIndex()) {
                s_cs.s32LayerIndex = p = (S32)i;
                break;
            }
    }
    PlaceWindow(FALSE, p);
}

// ---- the layer list ----

// The overlay of the open overlay menu cleared, as chosen by hand.
void ClearOverlayChoice(void)
{
    // Has effect only in an overlay menu. It writes -1 to the pane's choice item but leaves the
    // group items in the database untouched.
    if (!s_cs.bOverlayMenuUp)
        return;
    if (s_cs.bExpress) {
        s_cs.bManual[OverlayR] = TRUE;
        s_cs.s32GroupIndexOverlayR = s_cs.s32SelectedIndexOverlayR = kOffIndex;
        H_DATABASE_bUpdateValueS32(FCID_CLRO, kOffIndex, P_NORMAL);
    } else {
        s_cs.bManual[Overlay] = TRUE;
        s_cs.s32GroupIndexOverlay = s_cs.s32SelectedIndexOverlay = kOffIndex;
        H_DATABASE_bUpdateValueS32(FCID_CLMO, kOffIndex, P_NORMAL);
    }
}

// Caller holds the lock. The catalogue is asked again for the count: it may
// have been rebuilt since the lake list was made.
void T_CHART_SELECT_vBuildLayerList(S32 s32Grouping)
{
    const U32 count = s32Grouping < 0 ? 0 : U_CHART_GENERIC_u32NumberLayers((U32)s32Grouping);
    // A negative group or a lake without layers clears the overlay choice, so in an overlay menu
    // picking such a lake sets the overlay to OFF.
    if (count == 0) {
        ClearOverlayChoice();
        FreeLayers();
        return;
    }
    auto* layers =
        static_cast<LAYERINFONODE*>(H_MEMORY_pvRealloc(s_cs.pAvailableLayers, count * sizeof(LAYERINFONODE)));
    if (layers == nullptr)
        return;
    // The buffer is zeroed before the catalogue fills it. If filling fails, it is only logged, and
    // the zeroed entries stay counted.
    memset(layers, 0, count * sizeof(LAYERINFONODE));
    s_cs.pAvailableLayers = layers;
    s_cs.u32NumAvailableLayers = count;
    if (!U_CHART_GENERIC_vGetChartSelectLayers(layers, (U32)s32Grouping, count))
        log_me("[%d]%s: unable to build layer list", __LINE__, __func__);
    T_CHART_SELECT_vFindMenuWidth(FALSE);
}

// Caller holds the lock: the "OFF" entry in front of the layers.
void PrependOffLayer(void)
{
    const U32 n = s_cs.u32NumAvailableLayers + 1;
    auto* layers = static_cast<LAYERINFONODE*>(H_MEMORY_pvRealloc(s_cs.pAvailableLayers, n * sizeof(LAYERINFONODE)));
    if (layers == nullptr)
        return;
    // Existing entries move up one so the new entry 0 is "OFF", with record and group index -1. If
    // the reallocation fails, the list stays without it.
    memmove(&layers[1], &layers[0], (n - 1) * sizeof(LAYERINFONODE));
    LAYERINFONODE& off = layers[0];
    memset(&off, 0, sizeof off);
    off.u32Index = (U32)kOffIndex;
    off.s32GroupIndex = kOffIndex;
    U_WSTRING_vAscii2Unicode(off.cLakeName, "OFF", sizeof off.cLakeName - 2, FALSE);
    U_WSTRING_vAscii2Unicode(off.cLayerName, "OFF", sizeof off.cLayerName - 2, FALSE);
    U_WSTRING_vAscii2Unicode(off.cLayerDescriptor, "OFF", sizeof off.cLayerDescriptor - 2, FALSE);
    s_cs.pAvailableLayers = layers;
    s_cs.u32NumAvailableLayers = n;
    T_CHART_SELECT_vFindMenuWidth(FALSE);
}

// ---- registration ----

void Register(void)
{
    // Called from Opened once the lists exist; undone by Unregister when the menu closes in
    // GoBack.
    U_VIEW_bRegisterLayer(T_CHART_SELECT_vDrawMasterList, NAV_CHART_SELECT_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(M_CHART_SELECT, kNotCursorKeys, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_CHART_SELECT, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
}

void Unregister(void)
{
    U_KEYBOARD_bUnregisterKeys(M_CHART_SELECT, kReleaseKeys);
    U_VIEW_bUnRegisterLayer(NAV_CHART_SELECT_LAYER);
}

// ---- keys ----

void Click(BOOLEAN bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }
// Asks the view to redraw.
void ViewUpdate(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Caller holds the lock.
void ApplyLayerChoice(void)
{
    // An out-of-range cursor is ignored.
    if (s_cs.s32LayerIndex < 0 || (U32)s_cs.s32LayerIndex >= s_cs.u32NumAvailableLayers)
        return;
    const LAYERINFONODE& e = s_cs.pAvailableLayers[s_cs.s32LayerIndex];
    log_me("[%d]%s: index %d layer type %s lake %s", __LINE__, __func__, (int)e.u32Index, e.cLayerName,
           e.cLakeName);
    // Marks the choice as manual for T_CHART_SELECT_bIsManual. The base choice is written as U32
    // and the overlays as S32, so the "OFF" entry writes -1. Group indexes are kept only in s_cs.
    if (s_cs.bBaseMenuUp) {
        s_cs.bManual[Base] = TRUE;
        s_cs.s32SelectedIndexBase = (S32)e.u32Index;
        H_DATABASE_bUpdateValueU32(FCID_CLMB, e.u32Index, P_NORMAL);
        s_cs.s32GroupIndexBase = e.s32GroupIndex;
    } else if (s_cs.bOverlayMenuUp && s_cs.bExpress) {
        s_cs.bManual[OverlayR] = TRUE;
        s_cs.s32SelectedIndexOverlayR = (S32)e.u32Index;
        H_DATABASE_bUpdateValueS32(FCID_CLRO, (S32)e.u32Index, P_NORMAL);
        s_cs.s32GroupIndexOverlayR = e.s32GroupIndex;
    } else if (s_cs.bOverlayMenuUp) {
        s_cs.bManual[Overlay] = TRUE;
        s_cs.s32SelectedIndexOverlay = (S32)e.u32Index;
        H_DATABASE_bUpdateValueS32(FCID_CLMO, (S32)e.u32Index, P_NORMAL);
        s_cs.s32GroupIndexOverlay = e.s32GroupIndex;
    }
}

// Caller holds the lock: the rows the layers of the selected lake get.
void SizeLayerWindow(void)
{
    const U32 count = s_cs.u32NumAvailableLayers;
    // When the layers don't fit the current window, the room is recomputed. The base menu uses
    // RowsBeside(406), the overlay menus use 10 rows, and otherwise the last room is kept.
    // Example: 12 layers at menu index 1 give (406 − 54) / 40 = 8 rows.
    if (s_cs.u32MaxLayersOnScreen < count) {
        U32 room = s_cs.u32MaxLayersAllowedOnScreen;
        if (s_cs.bBaseMenuUp)
            room = RowsBeside(406, s_cs.s32MenuIndex);
        else if (s_cs.bOverlayMenuUp)
            room = kOverlayRows;
        s_cs.u32MaxLayersAllowedOnScreen = room;
        // A room of 0, or one that holds every layer, shows them all.
        s_cs.u32MaxLayersOnScreen = room == 0 || room >= count ? count : room;
    } else {
        s_cs.u32MaxLayersOnScreen = count;
    }
}

void T_CHART_SELECT_vHandleCursorKeyEast(void)
{
    Lock lock;
    // With the layer list open, East picks the highlighted layer. Otherwise it opens the layer
    // list of the highlighted lake.
    if (s_cs.pAvailableLayers != nullptr) {
        ApplyLayerChoice();
    } else if (s_cs.pSelectedLLItem != nullptr) {
        const CS_LLItem* lake = s_cs.pSelectedLLItem;
        // A base-menu lake without layers has nothing to choose: the overlay
        // it would clear belongs to another menu.
        const bool noLayers = lake->s32Grouping < 0 || U_CHART_GENERIC_u32NumberLayers((U32)lake->s32Grouping) == 0;
        if (noLayers && !s_cs.bOverlayMenuUp) {
            Click(FALSE);
            return;
        }
        // The list is marked not ready while it is rebuilt, and ready afterwards only if one
        // exists.
        s_cs.bLayersReady = FALSE;
        T_CHART_SELECT_vBuildLayerList(lake->s32Grouping);
        SizeLayerWindow();
        // Reset first; the initial search then moves the cursor onto the current choice when it is
        // in the list.
        s_cs.s32LayerIndex = 0;
        T_CHART_SELECT_vFindTopAndBottom(FALSE, TRUE);
        s_cs.bLayersReady = s_cs.pAvailableLayers != nullptr;
    }
    // Clicks good even when nothing was selected or the cursor was out of range.
    Click(TRUE);
    // The lists changed: shown now, not at the view's next periodic redraw.
    ViewUpdate();
}

// dy -1 up, +1 down, with wrap-around.
void MoveCursor(S32 dy)
{
    {
        Lock lock;
        if (s_cs.pAvailableLayers != nullptr) {
            const S32 n = (S32)s_cs.u32NumAvailableLayers;
            S32 i = s_cs.s32LayerIndex + dy;
            // Wraps at both ends. Example: with 5 layers, up from 0 goes to 4. Lakes wrap over
            // 1..u32NumGroups.
            s_cs.s32LayerIndex = i < 0 ? n - 1 : i >= n ? 0 : i;
            T_CHART_SELECT_vFindTopAndBottom(FALSE, FALSE);
        } else {
            const S32 n = (S32)s_cs.u32NumGroups;
            S32 i = s_cs.s32LakeListIndex + dy;
            s_cs.s32LakeListIndex = i < 1 ? n : i > n ? 1 : i;
            T_CHART_SELECT_vFindTopAndBottom(TRUE, FALSE);
        }
    }
    // The lock's scope has ended before the click and redraw semaphores are signalled.
    Click(TRUE);
    ViewUpdate();
}

void T_CHART_SELECT_vHandleCursorKeyNorth(void) { MoveCursor(-1); }
void T_CHART_SELECT_vHandleCursorKeySouth(void) { MoveCursor(1); }

// Back one step: the layer list closes; with one lake, or from the lake
// list, the whole menu closes.
void GoBack(void)
{
    bool close = true;
    {
        Lock lock;
        // The layer list is freed under the lock. Unregistering and cleaning up happen after it is
        // released, since T_CHART_SELECT_vCleanUp takes the lock itself.
        if (s_cs.pAvailableLayers != nullptr) {
            FreeLayers();
            s_cs.s32LayerIndex = 0;
            close = LakeCount() < 2;
        }
    }
    if (close) {
        Unregister();
        T_CHART_SELECT_vCleanUp();
        s_cs.bBaseMenuUp = s_cs.bOverlayMenuUp = FALSE;
    }
}

void T_CHART_SELECT_vHandleCursorKeyWest(void)
{
    // Unlike exit, West gives no key click.
    GoBack();
    ViewUpdate();
}

void T_CHART_SELECT_vHandleExitKey(void)
{
    GoBack();
    Click(TRUE);
    ViewUpdate();
}

void T_CHART_SELECT_vHandleKeys(const MSG_KEY_CHANGE* k)
{
    const bool down = k->state == KEY_DOWN;
    // Only key-down events act. A key-up, or a cursor direction not listed, falls through to the
    // log, and a bad click is given only on key-down.
    if (down && k->key == KEY_CURSOR) {
        switch (k->cursor) {
        case CURSOR_NORTH: T_CHART_SELECT_vHandleCursorKeyNorth(); return;
        case CURSOR_SOUTH: T_CHART_SELECT_vHandleCursorKeySouth(); return;
        case CURSOR_EAST: T_CHART_SELECT_vHandleCursorKeyEast(); return;
        case CURSOR_WEST: T_CHART_SELECT_vHandleCursorKeyWest(); return;
        case CURSOR_NORTH_EAST:
        case CURSOR_SOUTH_EAST:
        case CURSOR_SOUTH_WEST:
        case CURSOR_NORTH_WEST: ViewUpdate(); return;
        default: break;
        }
    } else if (down && k->key == KEY_INFO) {
        // INFO acts as East when a layer list or a lake is there, and gives a bad click otherwise.
        if (s_cs.pAvailableLayers == nullptr && s_cs.pSelectedLLItem == nullptr)
            Click(FALSE);
        else
            T_CHART_SELECT_vHandleCursorKeyEast();
        return;
    } else if (down && k->key == KEY_EXIT) {
        T_CHART_SELECT_vHandleExitKey();
        return;
    }
    log_me("[%d]%s: received %d\n", __LINE__, __func__, (int)k->key);
    if (down)
        Click(FALSE);
}

void T_CHART_SELECT_vHandleNewData(const MESSAGE_NEW_DATA* m)
{
    // Every item is read as S32; only FCID_CMNU is compared as U32.
    const S32 v = m->dbValue.s32Val;
    switch (m->FourCharId) {
    case FCID_CLMB:
        s_cs.s32SelectedIndexBase = v;
        log_me("[%d]%s: s_s32SelectedIndexBase %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CLGB:
        s_cs.s32GroupIndexBase = v;
        log_me("[%d]%s: s_s32GroupIndexBase %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CLMO:
        s_cs.s32SelectedIndexOverlay = v;
        log_me("[%d]%s: s_s32SelectedIndexOverlay %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CLRO:
        s_cs.s32SelectedIndexOverlayR = v;
        log_me("[%d]%s: s_s32SelectedIndexOverlayR %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CLGO:
        s_cs.s32GroupIndexOverlay = v;
        log_me("[%d]%s: s_s32GroupIndexOverlay %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CLGR:
        s_cs.s32GroupIndexOverlayR = v;
        log_me("[%d]%s: s_s32GroupIndexOverlayR %d", __LINE__, __func__, (int)v);
        break;
    case FCID_CMNU:
        // Only the two menu flags are cleared here; the lists and the key and view registrations
        // stay as they are.
        if (m->dbValue.u32Val == NO_MENU)
            s_cs.bBaseMenuUp = s_cs.bOverlayMenuUp = FALSE;
        break;
    default:
        break;
    }
}

// ---- drawing ----

// Where a list goes: frame corner x, text x, top edge and width.
struct Placement {
    S32 frameX;
    S32 x0;
    S32 top;
    U32 width;
};

S32 MainMenuRightEdge(void)
{
    const S32 xo = s_pfnXOrigin != nullptr ? (S32)s_pfnXOrigin() : 0;
    const S32 minW = (S32)T_MENU_u32GetMinMenuWidth();
    // The menu's right edge plus half of the screen width left beyond it. Example: origin 0 and
    // minimum width 200 give 200 + 300 = 500.
    return xo + minW + (kScreenW - xo - minW) / 2;
}

Placement PlaceLakes(S32 menuEdge)
{
    const U32 w = s_cs.u32ActualLakeMenuWidth;
    // The overlay menus put the lake list at a fixed spot.
    if (!s_cs.bBaseMenuUp)
        return {kOverlayX, kOverlayX + 1, kOverlayTop, w};
    S32 x = menuEdge;
    // The base menu's lake list sits at the menu edge, pushed left to keep 2 px of margin.
    // Example: edge 500 and width 350 give x = 448. Its top moves 54 px per menu index.
    if (x + (S32)w + 2 > kScreenW)
        x = kScreenW - 2 - (S32)w;
    return {x, x + 1, 438 - 54 * s_cs.s32MenuIndex, w};
}

Placement PlaceLayers(bool oneLake, S32 menuEdge)
{
    const S32 lw = (S32)s_cs.u32ActualLakeMenuWidth;
    const S32 w = (S32)s_cs.u32ActualLayerMenuWidth;
    const U32 uw = s_cs.u32ActualLayerMenuWidth;
    if (s_cs.bBaseMenuUp) {
        const S32 top = 438 - 54 * s_cs.s32MenuIndex;
        // With one lake, the layer list takes the lake list's place at the menu edge, with 4 px of
        // margin.
        if (oneLake) {
            S32 x = menuEdge;
            if (x + w + 4 > kScreenW)
                x = kScreenW - 4 - w;
            return {x, x + 1, top, uw};
        }
        // With several lakes, the layer list goes right of the lake list, pushed left to fit and 8
        // px off its top.
        S32 l = menuEdge + lw;
        if (l + w + 4 > kScreenW)
            l = kScreenW - 4 - w;
        return {l + 2, l + 3, top - 8, uw};
    }
    if (s_cs.bOverlayMenuUp && oneLake)
        return {kOverlayX, kOverlayX + 1, kOverlayTop, uw};
    // An overlay layer list that would run past the screen goes flush right with 2 px of margin;
    // otherwise it sits right of the lake list.
    if (s_cs.bOverlayMenuUp && lw + w + 416 > kScreenW)
        return {kScreenW - 2 - w, kScreenW - 1 - w, 430, uw};
    return {lw + 414, lw + 415, kOverlayTop, uw};
}

void Outline(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h)
{
    // Non-positive sizes draw nothing, so a negative width can't wrap into a huge U32.
    if (w <= 0 || h <= 0)
        return;
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDraw(b, C(colour), &p, (U32)w, (U32)h);
}

void Filled(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDrawFilled(b, C(colour), &p, (U32)w, (U32)h);
}

void HLine(BITMAP* b, U32 colour, S32 x0, S32 x1, S32 y)
{
    POINT a = {(PIXEL)x0, (PIXEL)y}, e = {(PIXEL)x1, (PIXEL)y};
    G_LINE_vDraw(b, C(colour), &a, &e);
}

void PutIcon(BITMAP* b, const ICON* icon, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, icon, &p);
}

void PutText(BITMAP* b, U32 colour, S32 x, S32 y, const char* s)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, C(colour), &p, DrawFont(), reinterpret_cast<const BYTE*>(s));
}

void T_CHART_SELECT_vDrawBoldBox(BITMAP* b, S32 x0, S32 floor, S32 w)
{
    // Three outlines, each 1 px further in, make a 3 px highlight around one row.
    Outline(b, kHighlight, x0, floor, w, kRowH);
    Outline(b, kHighlight, x0 + 1, floor + 1, w - 2, kRowH - 2);
    Outline(b, kHighlight, x0 + 2, floor + 2, w - 4, kRowH - 4);
}

// The frame, fill and footer of a list of `rows` visible rows, with entries
// hidden above and/or below; returns the floor of its first row.
S32 DrawFrame(BITMAP* b, const Placement& at, S32 rows, bool above, bool below)
{
    const S32 w = (S32)at.width;
    const bool footer = above || below;
    // Height is 40 px per row, plus the 24 px footer when any entry is hidden. Example: 8 rows
    // with a footer give 344 px.
    const S32 h = rows * kRowH + (footer ? kFooterH : 0);
    const S32 innerY = at.top - h;
    Outline(b, kFrame, at.frameX, innerY - 1, w + 2, h + 2);
    Filled(b, kFill, at.x0, innerY, w, h);
    if (footer) {
        // The footer arrow shows which way entries are hidden; it is centred, and the footer line
        // is drawn at its edge.
        const ICON* icon = above && below ? &Cvl_List_Footer_Both : above ? &Cvl_List_Footer_Up : &Cvl_List_Footer_Down;
        PutIcon(b, icon, at.x0 + (w - (S32)G_ICON_u32GetWidth(icon)) / 2, innerY + 2);
        HLine(b, kFooterLine, at.x0, at.x0 + w - 1, innerY);
    }
    return at.top - kRowH;
}

void DrawRowFrame(BITMAP* b, const Placement& at, S32 floor, bool lastRow, bool footer)
{
    // Each row gets a separator inset 10 px, except the last row when there is no footer.
    if (!lastRow || footer)
        HLine(b, kSeparator, at.x0 + 10, at.x0 + (S32)at.width - 10, floor);
}

void PutRadio(BITMAP* b, const Placement& at, S32 floor, bool on)
{
    // The radio icon sits 52 px in from the list's right edge.
    PutIcon(b, on ? &Tavro_9_10_Radio_On : &Tavro_9_10_Radio_Off, at.x0 + (S32)at.width - 52, floor - 7);
}

// Caller holds the lock.
void DrawLakes(BITMAP* b, S32 menuEdge)
{
    const Placement at = PlaceLakes(menuEdge);
    const S32 count = (S32)LakeCount();
    // The window is clamped to the list, so a window set for more rows than lakes draws only the
    // lakes there.
    const S32 top = s_cs.s32LakeTopIndex < 1 ? 1 : s_cs.s32LakeTopIndex;
    const S32 bottom = s_cs.s32LakeBottomIndex > count ? count : s_cs.s32LakeBottomIndex;
    const S32 rows = bottom >= top ? bottom - top + 1 : 0;
    const bool above = top > 1, below = bottom < count;
    S32 floor = DrawFrame(b, at, rows, above, below);
    const S32 group = CurrentGroup();
    S32 pos = 1;
    for (const CS_LLItem* l = s_cs.pLakeListHead; l != nullptr; l = l->pNextItem, ++pos) {
        if (pos < top || pos > bottom)
            continue;
        DrawRowFrame(b, at, floor, pos == bottom, above || below);
        const bool off = l->s32Grouping < 0;
        // The "OFF" lake has a radio button, which is on only in an overlay menu whose current
        // group is -1. Other lakes get an arrow icon and highlighted text when they hold the
        // current choice.
        const bool current = off ? s_cs.bOverlayMenuUp && group == kOffIndex : l->s32Grouping == group;
        PutText(b, current ? kHighlight : kText, at.x0 + 10, floor + 8, l->cLakeName);
        if (off)
            PutRadio(b, at, floor, current);
        else
            PutIcon(b, &Cvl_Tavro_Action_Arrow, at.x0 + (S32)at.width - 33, floor + 2);
        if (pos == s_cs.s32LakeListIndex)
            T_CHART_SELECT_vDrawBoldBox(b, at.x0, floor, (S32)at.width);
        floor -= kRowH;
    }
}

// Caller holds the lock.
void T_CHART_SELECT_vDrawLayerList(BITMAP* b, S32 menuEdge)
{
    // A lake width of 0 means there is a single lake, so the layer list takes the single-lake
    // placement.
    const Placement at = PlaceLayers(s_cs.u32ActualLakeMenuWidth == 0, menuEdge);
    const S32 count = (S32)s_cs.u32NumAvailableLayers;
    const S32 top = s_cs.s32LayerTopIndex < 0 ? 0 : s_cs.s32LayerTopIndex;
    const S32 bottom = s_cs.s32LayerBottomIndex > count - 1 ? count - 1 : s_cs.s32LayerBottomIndex;
    const S32 rows = bottom >= top ? bottom - top + 1 : 0;
    const bool above = top > 0, below = bottom < count - 1;
    S32 floor = DrawFrame(b, at, rows, above, below);
    const bool menuUp = s_cs.bBaseMenuUp || s_cs.bOverlayMenuUp;
    const S32 chosen = CurrentIndex();
    for (S32 i = top; i <= bottom; ++i, floor -= kRowH) {
        const LAYERINFONODE& e = s_cs.pAvailableLayers[i];
        DrawRowFrame(b, at, floor, i == bottom, above || below);
        PutText(b, kText, at.x0 + 10, floor + 8, e.cLayerDescriptor);
        // The radio is on for the entry whose record index matches the open menu's choice. With
        // the overlay off, that is the "OFF" entry.
        PutRadio(b, at, floor, menuUp && (S32)e.u32Index == chosen);
        if (i == s_cs.s32LayerIndex)
            T_CHART_SELECT_vDrawBoldBox(b, at.x0, floor, (S32)at.width);
    }
}

// ---- opening ----

void Opened(void)
{
    // The lists are marked ready before the draw layer is registered, so the first draw finds
    // them.
    s_cs.bLakesReady = TRUE;
    Register();
}

} // namespace

namespace tchartselect {

void ResetState(void)
{
    {
        Lock lock;
        // Layers are freed under the lock; lakes after it, since FreeLakes takes the lock itself.
        FreeLayers();
    }
    FreeLakes();
    // The x-origin hook is outside s_cs, so a reset keeps it.
    s_cs = STATE{};
    // Defaults: 8-row windows (lakes 1..8, layers 0..7), minimum widths, and both overlay choices
    // at -1.
    s_cs.u32MaxLakesOnScreen = s_cs.u32MaxLayersOnScreen = s_cs.u32MaxLayersAllowedOnScreen = 8;
    s_cs.u32ActualLakeMenuWidth = s_cs.u32ActualLayerMenuWidth = kMinWidth;
    s_cs.s32LakeTopIndex = 1;
    s_cs.s32LakeBottomIndex = 8;
    s_cs.s32LayerTopIndex = 0;
    s_cs.s32LayerBottomIndex = 7;
    s_cs.s32LakeListIndex = 1;
    s_cs.s32GroupIndexOverlay = s_cs.s32GroupIndexOverlayR = kOffIndex;
    s_cs.s32SelectedIndexOverlay = s_cs.s32SelectedIndexOverlayR = kOffIndex;
}

} // namespace tchartselect

void T_CHART_SELECT_vSetXOriginHook(T_CHART_SELECT_X_ORIGIN pfn) { tchartselect::s_pfnXOrigin = pfn; }

void T_CHART_SELECT_vSetupMenuBase(void)
{
    // The previous lists are dropped first.
    T_CHART_SELECT_vCleanUp();
    const S32 idx = MenuIndex();
    const U32 n = U_CHART_GENERIC_u32GetChartSelectGroups();
    s_cs.s32MenuIndex = idx < 0 ? 0 : idx;
    s_cs.u32NumGroups = n;
    // Windows are sized beside the menu row. Example: menu index 1 gives (438 − 54) / 40 = 9 lake
    // rows and (430 − 54) / 40 = 9 layer rows.
    s_cs.u32MaxLakesOnScreen = RowsBeside(438, idx);
    s_cs.u32MaxLayersAllowedOnScreen = s_cs.u32MaxLayersOnScreen = RowsBeside(430, idx);
    s_cs.bBaseMenuUp = TRUE;
    s_cs.bOverlayMenuUp = FALSE;
    s_cs.bLakesReady = FALSE;
    // With fewer than two groups there is no lake list: the one lake's layers are listed directly,
    // and lake width 0 hides the lake list.
    if (n < 2) {
        T_CHART_SELECT_vAddLake(U_CHART_GENERIC_pGetChartSelectLakeName(0), 0, U_CHART_GENERIC_u32NumberLayers(0));
        Lock lock;
        s_cs.pSelectedLLItem = s_cs.pLakeListHead;
        if (s_cs.pSelectedLLItem != nullptr) {
            s_cs.bLayersReady = FALSE;
            T_CHART_SELECT_vBuildLayerList(0);
            s_cs.bLayersReady = s_cs.pAvailableLayers != nullptr;
            const U32 count = s_cs.u32NumAvailableLayers;
            if (count > s_cs.u32MaxLayersOnScreen)
                s_cs.u32MaxLayersAllowedOnScreen = s_cs.u32MaxLayersOnScreen = RowsBeside(406, idx);
            else
                s_cs.u32MaxLayersOnScreen = count;
            T_CHART_SELECT_vFindTopAndBottom(FALSE, TRUE);
        }
        s_cs.u32ActualLakeMenuWidth = 0;
    } else {
        for (U32 g = 0; g < n; ++g)
            T_CHART_SELECT_vAddLake(U_CHART_GENERIC_pGetChartSelectLakeName(g), (S32)g,
                                    U_CHART_GENERIC_u32NumberLayers(g));
        Lock lock;
        // Recounted from the list, because lakes with a NULL name or a failed allocation are not
        // in it.
        s_cs.u32NumGroups = LakeCount();
        if (s_cs.u32MaxLakesOnScreen < s_cs.u32NumGroups)
            s_cs.u32MaxLakesOnScreen = RowsBeside(406, idx);
        else
            s_cs.u32MaxLakesOnScreen = s_cs.u32NumGroups;
        T_CHART_SELECT_vFindTopAndBottom(TRUE, TRUE);
        T_CHART_SELECT_vFindMenuWidth(TRUE);
    }
    Opened();
    log_me("[%d]%s; s_u32MaxLayersOnScreen = %d, s_u32MaxLakesOnScreen = %d", __LINE__, __func__,
           (int)s_cs.u32MaxLayersOnScreen, (int)s_cs.u32MaxLakesOnScreen);
}

void T_CHART_SELECT_vSetupMenuOverlay(BOOLEAN bExpress)
{
    T_CHART_SELECT_vCleanUp();
    const U32 n = U_CHART_GENERIC_u32GetChartSelectGroups();
    s_cs.s32MenuIndex = 0;
    // The overlay menus use fixed 10-row windows.
    s_cs.u32MaxLakesOnScreen = s_cs.u32MaxLayersOnScreen = s_cs.u32MaxLayersAllowedOnScreen = kOverlayRows;
    s_cs.bBaseMenuUp = FALSE;
    s_cs.bOverlayMenuUp = TRUE;
    s_cs.bExpress = bExpress;
    s_cs.bLakesReady = FALSE;
    s_cs.u32NumGroups = n;
    if (n < 2) {
        T_CHART_SELECT_vAddLake(U_CHART_GENERIC_pGetChartSelectLakeName(0), 0, U_CHART_GENERIC_u32NumberLayers(0));
        Lock lock;
        s_cs.pSelectedLLItem = s_cs.pLakeListHead;
        if (s_cs.pSelectedLLItem != nullptr) {
            s_cs.bLayersReady = FALSE;
            T_CHART_SELECT_vBuildLayerList(0);
            // With one lake, "OFF" heads the layer list, and the lake's layer count is updated to
            // include it.
            PrependOffLayer();
            s_cs.pSelectedLLItem->u32NumLayers = s_cs.u32NumAvailableLayers;
            // Marked ready even if building failed; the draw also checks that the list exists.
            s_cs.bLayersReady = TRUE;
            log_me("[%d]%s; s_u32MaxLayersOnScreen = %d, layers = %d", __LINE__, __func__,
                   (int)s_cs.u32MaxLayersOnScreen, (int)s_cs.u32NumAvailableLayers);
            if (kOverlayRows >= s_cs.u32NumAvailableLayers)
                s_cs.u32MaxLayersOnScreen = s_cs.u32NumAvailableLayers;
            T_CHART_SELECT_vFindTopAndBottom(FALSE, TRUE);
        }
        s_cs.u32ActualLakeMenuWidth = 0;
    } else {
        // With several lakes, "OFF" heads the lake list with group -1. East on it builds no layers
        // and clears the overlay choice. u32NumGroups then includes it, so cursor wrapping covers
        // it.
        T_CHART_SELECT_vAddLake("OFF", kOffIndex, 0);
        for (U32 g = 0; g < n; ++g)
            T_CHART_SELECT_vAddLake(U_CHART_GENERIC_pGetChartSelectLakeName(g), (S32)g,
                                    U_CHART_GENERIC_u32NumberLayers(g));
        Lock lock;
        s_cs.u32NumGroups = LakeCount();
        if (kOverlayRows >= s_cs.u32NumGroups)
            s_cs.u32MaxLakesOnScreen = s_cs.u32NumGroups;
        T_CHART_SELECT_vFindTopAndBottom(TRUE, TRUE);
        T_CHART_SELECT_vFindMenuWidth(TRUE);
    }
    Opened();
    log_me("[%d]%s; s_u32MaxLayersOnScreen = %d", __LINE__, __func__, (int)s_cs.u32MaxLayersOnScreen);
}

void T_CHART_SELECT_vSetupMenuOverlayMain(void) { T_CHART_SELECT_vSetupMenuOverlay(FALSE); }
void T_CHART_SELECT_vSetupMenuOverlayExpress(void) { T_CHART_SELECT_vSetupMenuOverlay(TRUE); }

void T_CHART_SELECT_vDrawMasterList(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // This first check skips without taking the lock. It is repeated under the lock because a
    // cleanup may have started in between.
    if (pBitmap == nullptr || !s_cs.bLakesReady)
        return;
    U_MENU_ICONS_vInit();
    G_LIST_ICONS_vInit();
    // Asked before the lock: the menu task holds its own lock when it opens
    // the lists and then takes ours.
    const S32 menuEdge = MainMenuRightEdge();
    Lock lock;
    if (!s_cs.bLakesReady)
        return;
    // The lake list is drawn only when its width is non-zero, and the layer list only when it is
    // ready and exists.
    if (s_cs.u32ActualLakeMenuWidth != 0)
        DrawLakes(pBitmap, menuEdge);
    if (s_cs.bLayersReady && s_cs.pAvailableLayers != nullptr)
        T_CHART_SELECT_vDrawLayerList(pBitmap, menuEdge);
}

BOOLEAN T_CHART_SELECT_bIsManual(CS_LAYER_TYPE eLayer)
{
    // Types other than Base, Overlay and OverlayR read as not manual, and resetting them does
    // nothing.
    if (eLayer != Base && eLayer != Overlay && eLayer != OverlayR)
        return FALSE;
    Lock lock;
    return s_cs.bManual[eLayer];
}

void T_CHART_SELECT_vResetManual(CS_LAYER_TYPE eLayer)
{
    if (eLayer != Base && eLayer != Overlay && eLayer != OverlayR)
        return;
    Lock lock;
    s_cs.bManual[eLayer] = FALSE;
}

// Reads the two flags without the lock.
BOOLEAN T_CHART_SELECT_bIsLayerListUp(void) { return s_cs.bBaseMenuUp || s_cs.bOverlayMenuUp; }

void T_CHART_SELECT_vCleanUp(void)
{
    FreeLakes();
    Lock lock;
    FreeLayers();
}

void T_CHART_SELECT_vStartUp(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, ThreadId());
    U_TASK_MAILBOX_vPublish(FCID_TCSM, M_CHART_SELECT, "Somebody else registered the ChartSelect Mailbox", __FILE__,
                            __LINE__);
    // The choice items and the group and menu items are registered with different last condition
    // flags.
    for (FOURCHARID id : {FCID_CLMB, FCID_CLMO, FCID_CLRO})
        H_DATABASE_bRegisterForDataWithConditions(id, M_CHART_SELECT, TRUE, FALSE, FALSE);
    for (FOURCHARID id : {FCID_CLGB, FCID_CLGO, FCID_CLGR, FCID_CMNU})
        H_DATABASE_bRegisterForDataWithConditions(id, M_CHART_SELECT, TRUE, FALSE, TRUE);
}

void T_CHART_SELECT_vHandleMail(void)
{
    // Drains the mailbox until it is empty, freeing each message after it is handled. A shutdown
    // only frees the lists; the loop goes on.
    for (MsgHeader* h = L_MBOX_Receive(M_CHART_SELECT); h != nullptr; h = L_MBOX_Receive(M_CHART_SELECT)) {
        const auto* m = reinterpret_cast<const GENERIC_MESSAGE*>(h);
        switch (m->Cmd) {
        case CMD_ID_NEW_DATA:
            T_CHART_SELECT_vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(h));
            break;
        case CMD_ID_KEY_CHANGE:
            T_CHART_SELECT_vHandleKeys(reinterpret_cast<const MSG_KEY_CHANGE*>(h));
            break;
        case CMD_ID_SHUTDOWN:
            T_CHART_SELECT_vCleanUp();
            break;
        default:
            break;
        }
        H_MEMORY_vDumpMail(h);
    }
}

void T_CHART_SELECT_vMain(void)
{
    T_CHART_SELECT_vStartUp();
    // Zero-terminated wait list; start-up runs once, then the task waits on its mailbox for good.
    static const SEMA kWaitList[] = {SEMA_MBOX_CHARTSELECT, 0};
    for (;;)
        if (L_SEMA_WaitMultiple(kWaitList) == SEMA_MBOX_CHARTSELECT)
            T_CHART_SELECT_vHandleMail();
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_CHART_SELECT_X_ORIGIN_SEAM, "T_CHART_SELECT_vSetXOriginHook", tchartselect::s_pfnXOrigin);

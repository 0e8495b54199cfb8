// The view task: layer list, frame composition and refresh pacing.
#include "ui/t_view.h"
#include "kernel/l_seam.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_view_internal.h"

#include <ctype.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_line.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"

using namespace tview;

namespace {

// State of the expedited refresh. A request moves DONE to REQUESTED, or moves IN_PROGRESS back to
// REQUESTED. ExpeditedRefresh sets IN_PROGRESS while it draws, then swaps IN_PROGRESS for DONE. A
// request that lands during the draw therefore survives the swap and brings another expedited
// frame.
enum EXPEDITED_STATE { EVU_DONE = 0, EVU_REQUESTED = 1, EVU_IN_PROGRESS = 2 };

// Only DATA_BOXES_ON changes the geometry. SetupWindow, DrawDivider and SplitColumn then measure
// the vertical split from T_INFO_u32XOrigin() instead of from column 0.
enum DATA_BOXES_OPTION { DATA_BOXES_OFF = 0, DATA_BOXES_OVERLAY = 1, DATA_BOXES_ON = 2 };

// Values of the FCID_CCST item. IsBannerState picks three of them; Refresh, RunSystem and ResetPos
// test the others.
constexpr U32 STATE_STARTUP = 1;
constexpr U32 STATE_SIMULATION = 4;
constexpr U32 STATE_POINT_OF_SALE = 6;
constexpr U32 STATE_DIAGNOSTIC = 7;
constexpr U32 STATE_INLINE_TEST = 9;
constexpr U32 STATE_PLAYBACK = 11;

// Minimum gap between ordinary frames. RefreshRequested turns a request that comes sooner into a
// one-shot timer for the rest of the gap.
constexpr U32 REFRESH_INTERVAL_MS = 100;
// While the screen is frozen, the frozen timer fires on SEMA_TIMER_VIEW_UPDATE at this period, and
// each tick redraws the snapshot with its overlays. FROZEN_TIMEOUT_TICKS works out to 60 such
// ticks.
constexpr U32 FROZEN_TICK_MS = 500;
// A release that never comes (memory-card task stuck) must not freeze the
// screen for good: give up after 30 s.
constexpr U32 FROZEN_TIMEOUT_TICKS = 30000 / FROZEN_TICK_MS;
// BannerTick counts these ticks. The banner stays shown for 3 of them and hidden for 8, so it is
// up for 3 s and off for 8 s.
constexpr U32 BANNER_TICK_MS = 1000;
constexpr U32 ACTIVE_MENU_EXPRESS = 1; // EXPRESS_MENU of "CMNU"

std::atomic<int> s_eExpedited{EVU_DONE};
// Raised by a new view or a new request. Refresh checks it between panes and overlays and then
// discards the page instead of showing it.
std::atomic<BOOLEAN> s_bViewUpdateCancelled{FALSE};
std::atomic<BOOLEAN> s_bViewChanged{FALSE};
// Counts Refresh calls, including those that found no display buffer.
// T_VIEW_s32RefreshesSinceLastRequest reads it and resets it to zero in one exchange.
std::atomic<S32> s_s32Refreshes{0};
// 101 lies outside SetPriority's accepted range of 1 to 100. Priority changes therefore do nothing
// until RunSystem stores the task's real priority and that priority less 30.
std::atomic<S32> s_s32NormalPriority{101};
std::atomic<S32> s_s32RaisedPriority{101};
std::atomic<const T_VIEW_CAPTURE_HOOKS*> s_pHooks{nullptr};
std::atomic<T_VIEW_LAYER_REGISTRATION_HOOK> s_pfnViewRegistration{nullptr};

// Loads the hook once per call. With no hook set, registrations are simply not reported.
void ReportViewRegistration(U32 layer, BOOLEAN bRegister)
{
    if (const T_VIEW_LAYER_REGISTRATION_HOOK fn = s_pfnViewRegistration.load())
        fn(layer, bRegister);
}
// Mirrors whether s_view.pFrozen holds a snapshot, so other tasks can ask T_VIEW_bScreenFrozen.
// While it is set, RefreshRequested ignores every request.
std::atomic<BOOLEAN> s_bFrozen{FALSE};

// The task's state as the process starts.
constexpr VIEW_TASK_STATE FreshState(void)
{
    // constexpr, so it can constant-initialise s_view at load time. ResetState reuses it. Every
    // field not set here starts zeroed, including the list head, the timers and the refresh
    // bookkeeping.
    VIEW_TASK_STATE st{};
    st.window = {NO_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, SPLIT_FULL_WINDOW, {0, 0, 0, 0}, FALSE, 0};
    st.u32DataBoxes = DATA_BOXES_OFF;
    st.u32State = STATE_STARTUP;
    st.bBannerEnabled = TRUE;
    st.bFirstRunSystem = TRUE;
    st.eWantedView = NO_VIEW_PRIORITY;
    st.eStandInView = NO_VIEW_PRIORITY;
    return st;
}

} // namespace

constinit tview::VIEW_TASK_STATE tview::s_view = FreshState();
constinit std::atomic<S32> tview::s_s32LastMainView{NO_VIEW_PRIORITY};

namespace {

// Rows for two-choice selector menus. kHiddenVisibleValues also backs the Off/On selector of the
// simulation-messages setting.
const ARRAY_OF_STRING_PTRS* const kHiddenVisible[2] = {&Hidden, &Visible};
const U32 kHiddenVisibleValues[2] = {0, 1};
const U32 kPaneValues[2] = {SPLIT_LEFT_WINDOW, SPLIT_RIGHT_WINDOW};
const ARRAY_OF_STRING_PTRS* const kLeftRight[2] = {&Left, &Right};
const ARRAY_OF_STRING_PTRS* const kUpperLower[2] = {&Upper, &Lower};
const ARRAY_OF_STRING_PTRS* const kOffOn[2] = {&Off, &On};
// Limits for the split-position slider. The percentage it writes to a layer's split control item
// is what SetupWindow and DrawDivider read.
const MENU_LIMITS kSplitLimits[] = {{(UNIT_TYPE)1, 20.0f, 80.0f, 10.0f}, {(UNIT_TYPE)0, 0, 0, 0}};


// Picks the string for the current language. It falls back to entry 0 when that entry is null, and
// returns null when there is no array.
const char* Text(const ARRAY_OF_STRING_PTRS* p)
{
    if (p == nullptr)
        return nullptr;
    const char* t = (*p)[nCurrentLanguage()];
    return t != nullptr ? t : (*p)[0];
}

using ListLock = L_MUTEX_Scope<RES_VIEW_LIST>;

// Walks only the next chain. It therefore returns a layer's first pane record, whose pSplit chain
// holds the other panes. It takes no lock itself.
LAYER_ITEM* FindLayer(LAYER_ID layer)
{
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next)
        if (p->layer == layer)
            return p;
    return nullptr;
}

// A record counts as a selectable background view when no view owns it (USED_BY_NONE) and its
// display flag is on. Overlays tied to a view never qualify.
BOOLEAN IsBackgroundVisible(const LAYER_ITEM* p)
{
    return p->where_used == USED_BY_NONE && p->bCurrentDisplayMode;
}

// Only writes the item. The task's own window.currentLayer follows when the FCID_CVEW change
// message arrives through NewData, since Start registered for it.
void WriteCurrentView(const char* fn, LAYER_ID view)
{
    log_me("[%d]%s: update CVEW to %d", (int)L_TASK_GetCurrentID(), fn, (int)view);
    H_DATABASE_bUpdateValueS32(FCID_CVEW, view, P_NORMAL);
}

// Allocates the timer on first use and keeps it in the caller's pointer for reuse. If allocation
// fails, nothing starts, and the next call tries to allocate again.
void StartTimer(TIMER_INFO*& t, TICKS start, TICKS recur, SEMA s)
{
    if (t == nullptr)
        t = L_TIMER_Allocate();
    if (t != nullptr)
        L_TIMER_Start(t, start, recur, s);
}

void StopTimer(TIMER_INFO* t)
{
    if (t != nullptr)
        L_TIMER_Stop(t);
}

void SetPriority(S32 p)
{
    if (p > 0 && p <= 100)
        L_TASK_SetPriority(VIEWTASK, (PRIORITY)p);
}

// ---- registration -------------------------------------------------------

void RegisterPaneMenus(const MSG_REGISTER_LAYER* m)
{
    // Each pane registration adds its own express menu, active-pane selector and split slider,
    // keyed by layer and pane location. A horizontal split labels the two sides Upper and Lower
    // instead of Left and Right.
    U_MENU_bRegisterExpressMenu(m->layer, m->eLocation);
    const auto* names = m->bHorizontalSplit ? kUpperLower : kLeftRight;
    U_MENU_bRegisterHotSelectorMenu(&Active_Pane, nullptr, MENU_SELECT_ACTIVE_SIDE, FCID_CVAS, 2, names, kPaneValues,
                                    M_BASIC, m->layer, m->eLocation);
    U_MENU_bRegisterHotSliderMenu(&Split_Position, nullptr, MENU_SET_SPLIT_LOCATION, m->fcidSplitControl, kSplitLimits,
                                  names[0], names[1], nullptr, M_BASIC, m->layer, m->eLocation);
}

// Whether the frame for the current view draws this record.
bool ShownOnCurrentView(const LAYER_ITEM* rec)
{
    // Matches the record's own layer, overlays used by all views, and overlays tied to the current
    // view.
    const LAYER_ID view = s_view.window.currentLayer;
    return rec->layer == view || rec->where_used == USED_BY_ALL || rec->where_used == view;
}

// Keeps the list sorted by layer along next. Extra panes of a layer hang off its first record
// through pSplit, and every record in one pSplit chain carries the same next. Walking next from
// any pane therefore reaches the following layer. Takes ownership of the new record; a rejected
// one is freed.
BOOLEAN AddLayer(const MSG_REGISTER_LAYER* m)
{
    auto* rec = static_cast<LAYER_ITEM*>(H_MEMORY_pvMalloc(sizeof(LAYER_ITEM)));
    memset(rec, 0, sizeof(*rec));
    rec->layer = m->layer;
    rec->where_used = m->where_used;
    rec->pDrawFunction = m->pDrawFunction;
    rec->fcidDisplay = m->fcidDisplayFlag;
    rec->bDefault = m->bDisplay;
    rec->bCurrentDisplayMode = TRUE;
    rec->pPlaybackString = m->pPlaybackString;
    rec->pSimString = m->pSimString;
    rec->pPOSString = m->pPOSString;
    rec->user = m->user;
    rec->fcidSplitControl = m->fcidSplitControl;
    rec->eSplit = m->eLocation;
    rec->bHorizontalSplit = m->bHorizontalSplit;

    BOOLEAN bResult = FALSE;
    BOOLEAN bNewView = FALSE;
    {
        ListLock lock;
        LAYER_ITEM* first = FindLayer(m->layer);
        if (first == nullptr) {
            LAYER_ITEM* prev = nullptr;
            for (LAYER_ITEM* p = s_view.pHead; p != nullptr && p->layer < m->layer; p = p->next)
                prev = p;
            // Inserting after prev means updating next for prev and all of prev's panes. Example:
            // with 3 (panes 3L, 3R) followed by 7, adding 5 sets both 3L.next and 3R.next to 5,
            // and sets 5.next to 7.
            rec->next = prev != nullptr ? prev->next : s_view.pHead;
            if (prev == nullptr)
                s_view.pHead = rec;
            else
                for (LAYER_ITEM* q = prev; q != nullptr; q = q->pSplit)
                    q->next = rec;
            // The view gets a Views menu row only when its display flag could be fetched.
            // Registering for that item is how UpdateLayerSetting later hears of show or hide
            // changes.
            if (rec->fcidDisplay != 0) {
                BOOLEAN value = FALSE, valid = FALSE;
                DB_ATTRIBUTES attr = {};
                if (H_DATABASE_bFetchBoolean(rec->fcidDisplay, &value, &valid, &attr)) {
                    rec->bCurrentDisplayMode = value ? TRUE : FALSE;
                    rec->pString = attr.ppcText;
                    H_DATABASE_bRegisterForDataWithConditions(rec->fcidDisplay, M_VIEW, TRUE, FALSE, FALSE);
                    bNewView = TRUE;
                }
            }
            // Registering for the split control item feeds slider moves back through NewData into
            // s32SplitPercentage.
            if (rec->fcidSplitControl != 0) {
                S32 pct = 0;
                if (H_DATABASE_bFetchS32(rec->fcidSplitControl, &pct, nullptr, nullptr)) {
                    rec->s32SplitPercentage = pct;
                    H_DATABASE_bRegisterForDataWithConditions(rec->fcidSplitControl, M_VIEW, TRUE, FALSE, FALSE);
                }
            }
            bResult = TRUE;
        } else if (m->eLocation != SPLIT_FULL_WINDOW && m->fcidSplitControl == first->fcidSplitControl) {
            BOOLEAN taken = FALSE;
            LAYER_ITEM* last = first;
            for (LAYER_ITEM* q = first; q != nullptr; q = q->pSplit) {
                if (q->eSplit == m->eLocation)
                    taken = TRUE;
                last = q;
            }
            if (!taken) {
                // A pane copies the first record's shared settings so that display and split
                // changes stay uniform across the chain. It keeps its own draw function, user
                // value and location.
                rec->next = first->next;
                rec->where_used = first->where_used;
                rec->fcidDisplay = first->fcidDisplay;
                rec->bDefault = first->bDefault;
                rec->bCurrentDisplayMode = first->bCurrentDisplayMode;
                rec->s32SplitPercentage = first->s32SplitPercentage;
                rec->pString = first->pString;
                rec->bHorizontalSplit = first->bHorizontalSplit;
                last->pSplit = rec;
                bResult = TRUE;
            }
        }
    }
    // A view whose flag has no name gets no row: the tab would show a blank one.
    if (bNewView) {
        if (rec->pString != nullptr)
            U_MENU_bRegisterMainSelectorMenu(rec->pString, &Views, (MENU_PRIORITY)rec->layer, rec->fcidDisplay, 2,
                                             kHiddenVisible, kHiddenVisibleValues, M_BASIC);
        ReportViewRegistration((U32)rec->layer, TRUE);
    }
    if (m->eLocation != SPLIT_FULL_WINDOW)
        RegisterPaneMenus(m);
    // A stand-in is up and nobody chose another view since: the view asked
    // for takes the screen when it comes, and until then the first chart
    // view to come stands in better than a service screen (the view asked
    // for may never come: the base map has no bird's-eye views).
    if (bResult && s_view.eWantedView != NO_VIEW_PRIORITY && IsBackgroundVisible(rec)) {
        if (rec->layer == s_view.eWantedView) {
            s_view.eWantedView = NO_VIEW_PRIORITY;
            WriteCurrentView(__func__, rec->layer);
        } else if (T_VIEW_bIsMainView(rec->layer) && !T_VIEW_bIsMainView(s_view.eStandInView)) {
            s_view.eStandInView = rec->layer;
            WriteCurrentView(__func__, rec->layer);
        }
    }
    // The sender's own request for a frame may have been served before this
    // message was read (a menu opened as another task asked for a frame), and
    // then nothing would draw the new layer: it asks for the frame itself.
    if (bResult && s_view.bRefreshedOnce && ShownOnCurrentView(rec))
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // The result also goes back to the sender in the message's flag field, through HandleMail.
    if (!bResult)
        H_MEMORY_vFree(rec);
    return bResult;
}

// Removes the pane's two hot menu items before freeing it. Full-window records have none.
void FreeRecord(LAYER_ITEM* rec)
{
    if (rec->eSplit != SPLIT_FULL_WINDOW) {
        U_MENU_bUnregisterHotMenuItem(&Split_Position, rec->layer, rec->eSplit);
        U_MENU_bUnregisterHotMenuItem(&Active_Pane, rec->layer, rec->eSplit);
    }
    H_MEMORY_vFree(rec);
}

// Removes one pane of a layer. If the pane is the first record, its next pane (or else the
// following layer) takes its place in the chain. Otherwise the pane is cut out of the pSplit
// chain. Returns FALSE when the layer or the pane is absent, with nothing freed.
BOOLEAN RemoveLayer(LAYER_ID layer, SPLIT_WINDOW_TYPE pane)
{
    ListLock lock;
    LAYER_ITEM* prev = nullptr;
    LAYER_ITEM* first = s_view.pHead;
    while (first != nullptr && first->layer != layer) {
        prev = first;
        first = first->next;
    }
    if (first == nullptr)
        return FALSE;
    // The view after the one going away, found while it is still linked.
    LAYER_ID successor = NO_VIEW_PRIORITY;
    // The successor is the first background view after the layer, wrapping to the list head.
    // Example: with visible views 2, 5 and 9, removing 9 finds nothing after it, so the wrap
    // yields 2.
    for (LAYER_ITEM* q = first->next; q != nullptr && successor == NO_VIEW_PRIORITY; q = q->next)
        if (IsBackgroundVisible(q))
            successor = q->layer;
    for (LAYER_ITEM* q = s_view.pHead; q != nullptr && successor == NO_VIEW_PRIORITY; q = q->next)
        if (q != first && IsBackgroundVisible(q))
            successor = q->layer;

    LAYER_ITEM* removed = nullptr;
    if (first->eSplit == pane) {
        // A remaining pane already carries first->next, so it can stand in for first without
        // relinking the rest.
        LAYER_ITEM* replacement = first->pSplit != nullptr ? first->pSplit : first->next;
        if (prev == nullptr)
            s_view.pHead = replacement;
        else
            for (LAYER_ITEM* q = prev; q != nullptr; q = q->pSplit)
                q->next = replacement;
        // The Views row and the registration report go only when the last pane of a view with a
        // display flag leaves.
        if (first->pSplit == nullptr && first->fcidDisplay != 0) {
            if (first->pString != nullptr)
                U_MENU_bUnregisterMainMenuItem(first->pString, &Views);
            ReportViewRegistration((U32)layer, FALSE);
        }
        removed = first;
    } else {
        for (LAYER_ITEM* q = first; q->pSplit != nullptr; q = q->pSplit) {
            if (q->pSplit->eSplit == pane) {
                removed = q->pSplit;
                q->pSplit = removed->pSplit;
                break;
            }
        }
    }
    if (removed == nullptr)
        return FALSE;
    FreeRecord(removed);
    // The page on screen still shows it: a closed menu would stay drawn
    // until something else asked for a frame.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // The item, not the task's copy: a view written just now (its change
    // message still on the way) is not to be overwritten.
    S32 current = NO_VIEW_PRIORITY;
    H_DATABASE_bFetchS32(FCID_CVEW, &current, nullptr, nullptr);
    if (layer == (LAYER_ID)current) {
        // When another pane of the layer remains, the view steps on from the current one instead
        // of being replaced by the successor computed above.
        if (FindLayer(layer) != nullptr) {
            T_VIEW_vSetNextBackgroundLayer();
        } else if (H_DATABASE_bUpdateValueS32IfEqual(FCID_CVEW, current, successor, P_NORMAL)) {
            // Taken away under the user (a chart source changing registers
            // its views again): it comes back when it does. Only while it is
            // still the current view: one written meanwhile (the view-key
            // task restoring the saved view at the run's start) stays.
            log_me("[%d]%s: update CVEW to %d", (int)L_TASK_GetCurrentID(), __func__, (int)successor);
            // An earlier wish that is still unmet wins over this one, so the view originally asked
            // for stays the one awaited.
            if (s_view.eWantedView == NO_VIEW_PRIORITY)
                s_view.eWantedView = layer;
            s_view.eStandInView = successor;
        }
    }
    return TRUE;
}

// ---- composition --------------------------------------------------------

void SetupWindow(const LAYER_ITEM* rec, const BITMAP* bmp)
{
    const S32 W = bmp->pixels_wide;
    const S32 H = bmp->pixels_high;
    const S32 p = rec->s32SplitPercentage;
    const S32 x0 = s_view.u32DataBoxes == DATA_BOXES_ON ? (S32)T_INFO_u32XOrigin() : 0;
    const S32 s = x0 + p * (W - x0) / 100;
    WINDOW_LOCATION w = {bmp->s32ClipLeft, bmp->s32ClipTop, bmp->s32ClipRight, bmp->s32ClipBottom};
    if (rec->eSplit == SPLIT_LEFT_WINDOW) {
        if (rec->bHorizontalSplit)
            w.s32ClipBottom = H * (100 - p) / 100 + 3;
        else
            w.s32ClipRight = s - 3;
    } else if (rec->eSplit == SPLIT_RIGHT_WINDOW) {
        if (rec->bHorizontalSplit)
            w.s32ClipTop = H * (100 - p) / 100 - 3;
        else
            w.s32ClipLeft = s + 3;
    }
    // Draw functions receive s_view.window. They read the pane rectangle, pane type and user value
    // from it, so this must run before each draw call.
    s_view.window.drawWindow = w;
    s_view.window.drawWindowType = rec->eSplit;
    s_view.window.u32User = rec->user;
}

// Rejects sizes of zero or below. The shrinking insets of DrawPaneHighlight on a small pane then
// draw nothing instead of turning negative when cast to U32.
void DrawRect(BITMAP* bmp, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDraw(bmp, c, &at, (U32)w, (U32)h);
}

void DrawLine(BITMAP* bmp, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0}, b = {x1, y1};
    G_LINE_vDraw(bmp, c, &a, &b);
}

// Draws a layered frame inward from the pane's edges, using several palette entries, with
// rectangles and edge lines inset up to 8 pixels. It is used only on the active pane while the
// express menu is open.
void DrawPaneHighlight(BITMAP* bmp, const WINDOW_LOCATION& w)
{
    const COLOR* ct = gCOLOR_pcolColorTable;
    const S32 L = w.s32ClipLeft, B = w.s32ClipBottom, R = w.s32ClipRight, T = w.s32ClipTop;
    DrawRect(bmp, ct[240], L, B, R - L + 1, T - B + 1);
    DrawRect(bmp, ct[240], L + 1, B + 1, R - L - 1, T - B - 1);
    for (S32 i = 0; i <= 3; i++)
        DrawRect(bmp, ct[241], L + 2 + i, B + 2 + i, R - L - 3 - 2 * i, T - B - 3 - 2 * i);
    DrawRect(bmp, ct[241], L + 6, B + 6, R - L - 11, T - B - 11);
    DrawRect(bmp, ct[240], L + 6, B + 7, R - L - 11, T - B - 12);
    DrawRect(bmp, ct[240], L + 7, B + 8, R - L - 13, T - B - 14);
    DrawLine(bmp, ct[242], L + 1, B, R + 1, B);
    DrawLine(bmp, ct[242], L + 2, B + 1, R + 1, B + 1);
    DrawLine(bmp, ct[242], R, T - 1, R, B);
    DrawLine(bmp, ct[242], R - 1, T - 2, R - 1, B);
    DrawLine(bmp, ct[242], L + 5, B + 7, L + 5, T - 6);
    DrawLine(bmp, ct[242], L + 6, B + 8, L + 6, T - 6);
    DrawLine(bmp, ct[242], L + 5, T - 6, R - 6, T - 6);
    DrawLine(bmp, ct[242], L + 5, T - 7, R - 7, T - 7);
    DrawRect(bmp, ct[32], L + 7, B + 9, R - L - 14, T - B - 16);
}

// Draws five lines at offsets -2 to 2 around the split column or row, the outer two in one palette
// colour and the inner three in another. They fill exactly the 5-pixel gap SetupWindow leaves
// between panes; at 50% of 800 pixels with x0 = 0 that is columns 398 to 402.
void DrawDivider(BITMAP* bmp, const LAYER_ITEM* view)
{
    const COLOR* ct = gCOLOR_pcolColorTable;
    const S32 p = view->s32SplitPercentage;
    for (S32 k = -2; k <= 2; k++) {
        const COLOR c = (k == -2 || k == 2) ? ct[128] : ct[131];
        if (view->bHorizontalSplit) {
            const S32 t = bmp->pixels_high * (100 - p) / 100;
            DrawLine(bmp, c, (S32)T_INFO_u32XOrigin(), t + k, bmp->s32ClipRight, t + k);
        } else {
            const S32 x0 = s_view.u32DataBoxes == DATA_BOXES_ON ? (S32)T_INFO_u32XOrigin() : 0;
            const S32 s = x0 + p * (bmp->pixels_wide - x0) / 100;
            DrawLine(bmp, c, s + k, bmp->s32ClipBottom, s + k, bmp->s32ClipTop);
        }
    }
}

// Fills the whole screen and centres one message. The font depends on whether the language needs
// the Unicode font.
void DrawNoView(BITMAP* bmp)
{
    POINT at = {0, 0};
    G_BOX_vDrawFilled(bmp, gCOLOR_pcolColorTable[34], &at, (U32)bmp->pixels_wide, (U32)bmp->pixels_high);
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(bmp, Text(&No_GPS_Receiver_Connected), font, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

BOOLEAN AnyMainViewVisible(void)
{
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next)
        if (IsBackgroundVisible(p) && T_VIEW_bIsMainView(p->layer))
            return TRUE;
    return FALSE;
}

// Returns the first record of the layer whose display flag is on. UpdateLayerSetting sets that
// flag on every pane alike, so the first pane decides.
LAYER_ITEM* FindVisibleView(LAYER_ID layer)
{
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next)
        if (p->layer == layer && p->bCurrentDisplayMode)
            return p;
    return nullptr;
}

// Resolves which view to draw, draws its panes in pSplit order, then draws the overlays. The
// overlays are only the records after the view in the sorted list that belong to the current view
// or to all views. Without a view, the no-view page is drawn and overlays are taken from the list
// head.
void Refresh(void)
{
    // Set before the buffer check, so even a refresh that drew nothing counts for pacing and for
    // AddLayer's own frame request.
    s_view.bRefreshedOnce = TRUE;
    s_s32Refreshes.fetch_add(1);
    U32* page = H_DISPLAY_pu32GetDisplayBuffer();
    if (page == nullptr)
        return;
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = page;
    // Cleared at the start, so that any cancel raised while this frame is drawn is seen by the
    // checks below.
    s_bViewChanged.store(FALSE);
    s_bViewUpdateCancelled.store(FALSE);

    LAYER_ITEM* view = nullptr;
    if (s_view.window.currentLayer != NO_VIEW_PRIORITY)
        view = FindVisibleView(s_view.window.currentLayer);
    if (view == nullptr) {
        // The item may be ahead of its change message: a view written just
        // now is drawn, not stepped over.
        S32 asked = NO_VIEW_PRIORITY;
        H_DATABASE_bFetchS32(FCID_CVEW, &asked, nullptr, nullptr);
        if (asked != NO_VIEW_PRIORITY)
            view = FindVisibleView((LAYER_ID)asked);
        if (view != nullptr) {
            s_view.window.currentLayer = (LAYER_ID)asked;
        } else {
            // Remember what the stand-in replaces, to go back to it once it
            // registers (unless a view is chosen first).
            if (asked != NO_VIEW_PRIORITY && s_view.eWantedView == NO_VIEW_PRIORITY)
                s_view.eWantedView = (LAYER_ID)asked;
            U32 state = STATE_STARTUP;
            H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr);
            if (state != STATE_STARTUP && T_VIEW_bIsMainView((LAYER_ID)asked) && !AnyMainViewVisible()) {
                // A chart view asked for while none has come (no GPS
                // detected yet): the page that says so, not a service
                // screen, until the first one comes.
                s_view.eStandInView = NO_VIEW_PRIORITY;
            } else {
                T_VIEW_vSetNextBackgroundLayer();
                S32 standIn = NO_VIEW_PRIORITY;
                H_DATABASE_bFetchS32(FCID_CVEW, &standIn, nullptr, nullptr);
                s_view.eStandInView = (LAYER_ID)standIn;
                view = FindVisibleView(s_view.window.currentLayer);
            }
        }
    }

    LAYER_ITEM* overlays;
    if (view == nullptr) {
        DrawNoView(bmp);
        overlays = s_view.pHead;
    } else {
        U32 menu = 0;
        H_DATABASE_bFetchU32(FCID_CMNU, &menu, nullptr, nullptr);
        // The view-selection menu is the express menu of the virtual view;
        // it leaves the panes undimmed. Its view is not known without the
        // menu task, so any open express menu counts as a pane's.
        const BOOLEAN bExpress = menu == ACTIVE_MENU_EXPRESS;
        const BOOLEAN bSplit = view->pSplit != nullptr;
        for (LAYER_ITEM* pane = view; pane != nullptr; pane = pane->pSplit) {
            SetupWindow(pane, bmp);
            if (pane->pDrawFunction != nullptr)
                pane->pDrawFunction(bmp, &s_view.window);
            if (bSplit) {
                const WINDOW_LOCATION w = s_view.window.drawWindow;
                // While the express menu is open, inactive panes are dimmed with a translucent
                // fill and the active pane gets the highlight frame. With the menu closed, panes
                // are drawn plainly.
                if (pane->eSplit != s_view.window.activeWindow) {
                    if (bExpress) {
                        POINT at = {w.s32ClipLeft, w.s32ClipBottom};
                        G_BOX_vDrawFilledAlpha(bmp, gCOLOR_pcolColorTable[131], &at,
                                               (U32)(w.s32ClipRight - w.s32ClipLeft + 1),
                                               (U32)(w.s32ClipTop - w.s32ClipBottom + 1), 0x33);
                    }
                } else if (bExpress) {
                    DrawPaneHighlight(bmp, w);
                }
            }
            if (s_bViewUpdateCancelled.load())
                break;
        }
        if (bSplit)
            DrawDivider(bmp, view);
        overlays = view->next;
    }

    // No overlay is drawn over the start-up disclaimer view, not even those used by all views.
    if (s_view.window.currentLayer != STARTUP_CHART_DISCLAIMER) {
        for (LAYER_ITEM* p = overlays; p != nullptr && !s_bViewUpdateCancelled.load(); p = p->next) {
            if (p->where_used != s_view.window.currentLayer && p->where_used != USED_BY_ALL)
                continue;
            SetupWindow(p, bmp);
            if (p->pDrawFunction != nullptr)
                p->pDrawFunction(bmp, &s_view.window);
        }
    }

    // A cancelled frame is handed back unshown. The request that cancelled it brings the next
    // frame.
    if (s_bViewUpdateCancelled.load())
        H_DISPLAY_vFreeDisplayBuffer(page);
    else
        H_DISPLAY_vDisplayBitmap(bmp);
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
}

// Copies the snapshot into a fresh display page and draws only the alarm and memory-card message
// layers on top, so those stay visible while everything else is frozen.
void FrozenTick(void)
{
    U32* page = H_DISPLAY_pu32GetDisplayBuffer();
    if (page == nullptr)
        return;
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = page;
    memcpy(page, s_view.pFrozen->pBuffer, sizeof(SCREEN_BUFFER));
    static const LAYER_ID kOverFrozen[] = {ALARM_LAYER, MMC_MESSAGE_LAYER, MMC_RUDIRARAS_MESSAGE};
    for (LAYER_ID id : kOverFrozen) {
        LAYER_ITEM* p = FindLayer(id);
        if (p == nullptr)
            continue;
        SetupWindow(p, bmp);
        if (p->pDrawFunction != nullptr)
            p->pDrawFunction(bmp, &s_view.window);
    }
    H_DISPLAY_vDisplayBitmap(bmp);
    G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
}

// ---- simulation banner ----------------------------------------------------

BOOLEAN IsBannerState(U32 state)
{
    return state == STATE_SIMULATION || state == STATE_POINT_OF_SALE || state == STATE_PLAYBACK;
}

// Draws nothing while the item FCID_CDSM is fetched and true, during the banner's hidden phase, or
// when the current view has no text for this state. The text comes from the current view's record,
// chosen by the run state.
void DrawSimulationBanner(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER)
{
    BOOLEAN demo = FALSE;
    if ((H_DATABASE_bFetchBoolean(FCID_CDSM, &demo, nullptr, nullptr) && demo) || !s_view.bBannerShown)
        return;
    const LAYER_ITEM* view = FindVisibleView(s_view.window.currentLayer);
    if (view == nullptr)
        return;
    const ARRAY_OF_STRING_PTRS* text = nullptr;
    if (s_view.u32State == STATE_SIMULATION)
        text = view->pSimString;
    else if (s_view.u32State == STATE_POINT_OF_SALE)
        text = view->pPOSString;
    else if (s_view.u32State == STATE_PLAYBACK)
        text = view->pPlaybackString;
    if (text != nullptr)
        U_DIALOG_vDrawDialogGenericNotification(bmp, Text(text));
}

// Registers the banner layer through AddLayer directly, since this already runs in the view task,
// and starts the blink timer. bBannerRunning makes repeated calls do nothing.
void StartBanner(void)
{
    if (s_view.bBannerRunning)
        return;
    StartTimer(s_view.pBannerTimer, BANNER_TICK_MS, BANNER_TICK_MS, SEMA_TIMER_SIM_MSG);
    MSG_REGISTER_LAYER m = {};
    m.layer = SIMULATION_MESSAGE_LAYER;
    m.where_used = USED_BY_ALL;
    m.pDrawFunction = DrawSimulationBanner;
    m.eLocation = SPLIT_FULL_WINDOW;
    AddLayer(&m);
    s_view.bBannerRunning = TRUE;
    s_view.bBannerShown = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void StopBanner(void)
{
    if (!s_view.bBannerRunning)
        return;
    StopTimer(s_view.pBannerTimer);
    RemoveLayer(SIMULATION_MESSAGE_LAYER, SPLIT_FULL_WINDOW);
    s_view.bBannerRunning = FALSE;
    s_view.bBannerShown = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Example: with 1000 ms ticks, three ticks shown flips the banner to hidden and eight ticks hidden
// flips it back. Each flip resets the count and asks for a frame.
void BannerTick(void)
{
    if (!s_view.bBannerRunning)
        return;
    s_view.u32BannerTicks++;
    if ((s_view.bBannerShown && s_view.u32BannerTicks >= 3) || (!s_view.bBannerShown && s_view.u32BannerTicks >= 8)) {
        s_view.bBannerShown = !s_view.bBannerShown;
        s_view.u32BannerTicks = 0;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
}

// Acts only on crossing into or out of the banner states, and only while the banner is enabled.
// Moving between two banner states keeps the banner running and changes only its text.
void NewState(U32 state)
{
    const BOOLEAN was = IsBannerState(s_view.u32State);
    const BOOLEAN now = IsBannerState(state);
    s_view.u32State = state;
    if (s_view.bBannerEnabled && now && !was)
        StartBanner();
    else if (s_view.bBannerEnabled && !now && was)
        StopBanner();
}

// ---- pacing ---------------------------------------------------------------

void ExpeditedRefresh(void)
{
    // Skips the interval check and cancels any deferred timer, since this frame serves the
    // deferred request too. bExpedited is TRUE only while Refresh runs, so draw functions can tell
    // such frames apart.
    s_eExpedited.store(EVU_IN_PROGRESS);
    s_view.qwLastRefreshMs = L_CLOCK_qwGetTimeInMillis();
    StopTimer(s_view.pRefreshTimer);
    s_view.bRefreshTimerRunning = FALSE;
    s_view.window.bExpedited = TRUE;
    Refresh();
    s_view.window.bExpedited = FALSE;
    int expected = EVU_IN_PROGRESS;
    // The swap fails when a new request came during the draw. The priority then stays raised, and
    // that request's signal brings the next expedited frame.
    if (s_eExpedited.compare_exchange_strong(expected, EVU_DONE))
        SetPriority(s_s32NormalPriority.load());
}

// Example: last frame at 1000 ms and a request at 1040 ms gives since = 40, so a 60 ms one-shot
// timer starts. Further requests before it fires are dropped because the timer is running. The
// first frame is never held back.
void RefreshRequested(void)
{
    if (s_bFrozen.load())
        return;
    if (s_eExpedited.load() == EVU_REQUESTED) {
        ExpeditedRefresh();
        return;
    }
    if (s_view.bRefreshTimerRunning)
        return;
    const U64 now = L_CLOCK_qwGetTimeInMillis();
    const U64 since = now - s_view.qwLastRefreshMs;
    if (s_view.bRefreshedOnce && since < REFRESH_INTERVAL_MS) {
        StartTimer(s_view.pRefreshTimer, (TICKS)(REFRESH_INTERVAL_MS - since), 0, SEMA_TIMER_VIEW_UPDATE);
        s_view.bRefreshTimerRunning = TRUE;
        return;
    }
    s_view.qwLastRefreshMs = now;
    Refresh();
}

void RefreshTimerExpired(void)
{
    // The frozen timer and the deferred refresh timer signal the same semaphore, so the frozen
    // state is checked first. pFrozen and s_bFrozen change one after the other, which is why a set
    // flag with no snapshot just returns.
    if (s_bFrozen.load()) {
        if (s_view.pFrozen == nullptr)
            return;
        if (++s_view.u32FrozenTicks >= FROZEN_TIMEOUT_TICKS) {
            log_me("[%d]%s: frozen screen never released, live again", (int)VIEWTASK, __func__);
            T_VIEW_vReleaseFrozenScreen();
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            return;
        }
        FrozenTick();
        return;
    }
    s_view.bRefreshTimerRunning = FALSE;
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    // The signal just cleared may have carried an expedited request; left
    // as requested, every later request would find one pending and never
    // signal again.
    if (s_eExpedited.load() == EVU_REQUESTED) {
        ExpeditedRefresh();
        return;
    }
    s_view.qwLastRefreshMs = L_CLOCK_qwGetTimeInMillis();
    Refresh();
}

// ---- messages ---------------------------------------------------------------

void UpdateLayerSetting(FOURCHARID id, S32 value)
{
    // A display flag match wins over a split control match. Only the first matching layer changes,
    // together with all its panes. An id no layer uses is ignored. No frame is requested here.
    LAYER_ITEM* hit = nullptr;
    BOOLEAN display = FALSE;
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr && hit == nullptr; p = p->next)
        if (p->fcidDisplay == id) {
            hit = p;
            display = TRUE;
        }
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr && hit == nullptr; p = p->next)
        if (p->fcidSplitControl == id)
            hit = p;
    if (hit == nullptr)
        return;
    ListLock lock;
    for (LAYER_ITEM* q = hit; q != nullptr; q = q->pSplit) {
        if (display)
            q->bCurrentDisplayMode = value ? TRUE : FALSE;
        else
            q->s32SplitPercentage = value;
    }
}

void NewData(const MESSAGE_NEW_DATA* m)
{
    const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
    const FOURCHARID id = m->FourCharId;
    // The view is taken at once, and the expedited request cancels any frame of the old view still
    // being drawn.
    if (id == FCID_CVEW) {
        const LAYER_ID view = (LAYER_ID)m->dbValue.s32Val;
        s_view.window.currentLayer = view;
        // Any view but the stand-in (or the wanted one, its message late)
        // is a choice: the wait for the one asked for before is over.
        if (view != s_view.eStandInView && view != s_view.eWantedView)
            s_view.eWantedView = NO_VIEW_PRIORITY;
        if (T_VIEW_bIsMainView(view))
            s_s32LastMainView.store(view);
        T_VIEW_vRequestExpeditedViewUpdate();
    } else if (id == FCID_CVAS) {
        s_view.window.activeWindow = (SPLIT_WINDOW_TYPE)m->dbValue.s32Val;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    } else if (id == FCID_SDBO) {
        s_view.u32DataBoxes = m->dbValue.u32Val;
    } else if (id == FCID_CCST) {
        NewState(m->dbValue.u32Val);
    } else if (id == FCID_SMSG) {
        s_view.bBannerEnabled = m->dbValue.u32Val ? TRUE : FALSE;
        if (IsBannerState(s_view.u32State)) {
            if (s_view.bBannerEnabled)
                StartBanner();
            else
                StopBanner();
        }
    } else if (id != FCID_CSD0 && id != FCID_CSD1 && id != FCID_SCSC) {
        UpdateLayerSetting(id, m->dbValue.s32Val);
    }
    if (hooks != nullptr && hooks->pfnNewData != nullptr &&
        (id == FCID_CVEW || id == FCID_CSD0 || id == FCID_CSD1 || id == FCID_SCSC))
        hooks->pfnNewData(m);
}

// Only the first call does setup; later calls only forward to the hook. When FCID_SMSU is true, a
// menu entry lets the user switch the banner, and a missing FCID_SMSG is created as TRUE.
// Otherwise the banner stays enabled.
void RunSystem(void)
{
    if (s_view.bFirstRunSystem) {
        s_view.bFirstRunSystem = FALSE;
        BOOLEAN smsu = FALSE;
        if (H_DATABASE_bFetchBoolean(FCID_SMSU, &smsu, nullptr, nullptr) && smsu) {
            BOOLEAN smsg = TRUE;
            if (!H_DATABASE_bFetchBoolean(FCID_SMSG, &smsg, nullptr, nullptr)) {
                smsg = TRUE;
                H_DATABASE_bUpdateEverythingBoolean(FCID_SMSG, TRUE, P_NORMAL, D_UNKNOWN,
                                                    &Simulation_Playback_Messages, DB_NEVER_EXPIRES);
            }
            s_view.bBannerEnabled = smsg ? TRUE : FALSE;
            U_MENU_bRegisterMainSelectorMenu(&Simulation_Playback_Messages, &Setup, MENU_SIM_MSG_MODE, FCID_SMSG,
                                             2, kOffOn, kHiddenVisibleValues, M_BASIC);
            H_DATABASE_bRegisterForDataWithConditions(FCID_SMSG, M_VIEW, TRUE, FALSE, FALSE);
        } else {
            s_view.bBannerEnabled = TRUE;
        }
        H_DATABASE_bRegisterForDataWithConditions(FCID_CCST, M_VIEW, TRUE, FALSE, FALSE);
        U32 state = STATE_STARTUP;
        if (H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr))
            s_view.u32State = state;
        if (IsBannerState(s_view.u32State) && s_view.bBannerEnabled)
            StartBanner();
        // Example: a priority of 60 stores 60 as normal and 30 as raised. A result of 30 or less
        // gives a raised value that SetPriority rejects, so expedited frames then keep the normal
        // priority.
        const ERC prio = L_TASK_GetPriority(0);
        if (prio >= 0) {
            s_s32NormalPriority.store(prio);
            s_s32RaisedPriority.store(prio - 30);
        }
    }
    const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
    if (hooks != nullptr && hooks->pfnRunSystem != nullptr)
        hooks->pfnRunSystem();
}

// Puts every background view's display flag back to its registered default, except in the
// inline-test and diagnostic states.
void ResetPos(void)
{
    U32 state = STATE_STARTUP;
    H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr);
    // In System Status the start-up task has turned its page on; a reset
    // then (a first start restores the defaults) must not hide it again.
    if (state != STATE_INLINE_TEST && state != STATE_DIAGNOSTIC)
        for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next)
            if (p->where_used == USED_BY_NONE && p->fcidDisplay != 0)
                H_DATABASE_bUpdateValueBoolean(p->fcidDisplay, p->bDefault, P_NORMAL);
    const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
    if (hooks != nullptr && hooks->pfnResetPos != nullptr)
        hooks->pfnResetPos();
}

// Handles one mailbox message and releases it afterwards in every case. Register and unregister
// results go into the message's flag field first.
void HandleMail(MsgHeader* msg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(msg);
    switch (gm->Cmd) {
    case CMD_ID_REGISTER_LAYER: {
        auto* m = reinterpret_cast<MSG_REGISTER_LAYER*>(msg);
        m->flag = AddLayer(m);
        break;
    }
    case CMD_ID_UNREGISTER_LAYER: {
        auto* m = reinterpret_cast<MSG_UNREGISTER_LAYER*>(msg);
        m->flag = RemoveLayer(m->layer, m->eLocation);
        break;
    }
    case CMD_ID_NEW_DATA:
        NewData(reinterpret_cast<MESSAGE_NEW_DATA*>(msg));
        break;
    case CMD_ID_RESET_POS:
        ResetPos();
        break;
    case CMD_ID_KEY_CHANGE: {
        const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
        if (hooks != nullptr && hooks->pfnKeyChange != nullptr)
            hooks->pfnKeyChange(msg);
        break;
    }
    case CMD_ID_RUN_SYSTEM:
        RunSystem();
        break;
    // Writes the view and cancels the frame in progress. NewData then draws the new view when the
    // FCID_CVEW change arrives.
    case CMD_ID_SET_VIEW: {
        const LAYER_ID view = (LAYER_ID)reinterpret_cast<MSG_LAYER_FROM_HOT*>(msg)->layer;
        WriteCurrentView(__func__, view);
        s_bViewChanged.store(TRUE);
        s_bViewUpdateCancelled.store(TRUE);
        break;
    }
    default:
        break;
    }
    H_MEMORY_vDumpMail(msg);
}

// Writes default values for the current view and active pane, then reads the items back, so
// whatever they now hold becomes the task's starting view and pane. The mailbox is published only
// after this setup.
void Start(void)
{
    log_me("[%d]%s: LWP ID %ld", (int)VIEWTASK, "T_VIEW_vMain", (long)gettid());
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, NO_VIEW_PRIORITY, P_DEFAULT_SETTING, D_SIGNED32, nullptr,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_CVAS, SPLIT_RIGHT_WINDOW, P_DEFAULT_SETTING, D_SIGNED32, nullptr,
                                    DB_NEVER_EXPIRES);
    S32 v = 0;
    if (H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr))
        s_view.window.currentLayer = (LAYER_ID)v;
    if (H_DATABASE_bFetchS32(FCID_CVAS, &v, nullptr, nullptr))
        s_view.window.activeWindow = (SPLIT_WINDOW_TYPE)v;
    static const FOURCHARID kItems[] = {FCID_CVEW, FCID_CVAS, FCID_CSD0, FCID_CSD1, FCID_SDBO};
    for (FOURCHARID k : kItems)
        H_DATABASE_bRegisterForDataWithConditions(k, M_VIEW, TRUE, FALSE, FALSE);
    U32 sdbo = 0;
    if (H_DATABASE_bFetchU32(FCID_SDBO, &sdbo, nullptr, nullptr))
        s_view.u32DataBoxes = sdbo;
    const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
    if (hooks != nullptr && hooks->pfnStart != nullptr)
        hooks->pfnStart();
    U_TASK_MAILBOX_vPublish(FCID_TVUE, M_VIEW, "Somebody else registered the View Task Maibox", __FILE__, __LINE__);
    s_view.pRefreshTimer = L_TIMER_Allocate();
}

} // namespace

// Waits on six semaphores; the 0 entry ends the list. The mailbox is drained completely on each
// wake.
void T_VIEW_vMain(void)
{
    Start();
    static const SEMA kWait[] = {SEMA_MBOX_VIEW,         SEMA_VIEW_RELEASE_BITMAP, SEMA_KEYBOARD_LONG_MARK,
                                 SEMA_TIMER_SIM_MSG,     SEMA_TIMER_VIEW_UPDATE,   SEMA_VIEW_UPDATE,
                                 0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWait);
        switch (s) {
        case SEMA_MBOX_VIEW:
            while (MsgHeader* msg = L_MBOX_Receive(M_VIEW))
                HandleMail(msg);
            break;
        case SEMA_VIEW_RELEASE_BITMAP:
            T_VIEW_vReleaseFrozenScreen();
            break;
        case SEMA_KEYBOARD_LONG_MARK: {
            const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
            if (hooks != nullptr && hooks->pfnLongMark != nullptr)
                hooks->pfnLongMark();
            break;
        }
        case SEMA_TIMER_SIM_MSG:
            BannerTick();
            break;
        case SEMA_TIMER_VIEW_UPDATE:
            RefreshTimerExpired();
            break;
        case SEMA_VIEW_UPDATE:
            RefreshRequested();
            break;
        default:
            // The kernel ends a stopped task inside the wait; anything else
            // is a wait error worth a pause rather than a busy loop.
            L_TASK_ExitIfStopped();
            L_CLOCK_Sleep(1);
            break;
        }
    }
}

// Can be called from any task. In the DONE state it cancels the current frame, signals and raises
// the priority. In IN_PROGRESS it only asks again, since the priority is already raised. In
// REQUESTED a frame is already on its way, so it does nothing.
void T_VIEW_vRequestExpeditedViewUpdate(void)
{
    int state = s_eExpedited.load();
    if (state == EVU_DONE) {
        s_bViewUpdateCancelled.store(TRUE);
        s_eExpedited.store(EVU_REQUESTED);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        SetPriority(s_s32RaisedPriority.load());
    } else if (state == EVU_IN_PROGRESS) {
        s_eExpedited.store(EVU_REQUESTED);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
}

void T_VIEW_vSetBackgroundLayer(LAYER_ID layer)
{
    WriteCurrentView("T_VIEWKEY_vSetBackgroundLayer", layer);
    T_VIEW_vFlagViewChanged();
}

// Starts from the current view only when that view is a visible background view; otherwise it
// takes the first visible one from the head. Example: with visible views 2, 5 and 9, current 5
// gives 9 and current 9 wraps to 2. With none visible, NO_VIEW_PRIORITY is written.
void T_VIEW_vSetNextBackgroundLayer(void)
{
    LAYER_ID next = NO_VIEW_PRIORITY;
    S32 cur = NO_VIEW_PRIORITY;
    {
        ListLock lock;
        H_DATABASE_bFetchS32(FCID_CVEW, &cur, nullptr, nullptr);
        LAYER_ITEM* p = s_view.pHead;
        while (p != nullptr && !(p->layer == cur && IsBackgroundVisible(p)))
            p = p->next;
        LAYER_ITEM* hit = nullptr;
        if (p != nullptr)
            for (LAYER_ITEM* q = p->next; q != nullptr && hit == nullptr; q = q->next)
                if (IsBackgroundVisible(q))
                    hit = q;
        for (LAYER_ITEM* q = s_view.pHead; q != nullptr && hit == nullptr; q = q->next)
            if (IsBackgroundVisible(q))
                hit = q;
        if (hit != nullptr)
            next = hit->layer;
    }
    log_me("[%d]%s: call T_VIEWKEY_vSetBackgroundLayer(%d)", (int)L_TASK_GetCurrentID(), __func__, (int)next);
    // The step is from the view read above: one another task wrote since
    // (the saved view restored at start, a view chosen meanwhile) stays.
    if (H_DATABASE_bUpdateValueS32IfEqual(FCID_CVEW, cur, next, P_NORMAL))
        log_me("[%d]%s: update CVEW to %d", (int)L_TASK_GetCurrentID(), __func__, (int)next);
    else
        log_me("[%d]%s: CVEW changed from %d meanwhile, kept", (int)L_TASK_GetCurrentID(), __func__, (int)cur);
}

// Example: with visible views 2, 5 and 9, current 5 gives 2, and current 2 wraps to 9. A current
// view not in the list also gives the last visible view. The current record is marked reached
// before the visibility test, so it never counts as its own predecessor.
LAYER_ID T_VIEW_ePreviousBackgroundLayer(LAYER_ID current)
{
    ListLock lock;
    LAYER_ITEM* before = nullptr;
    LAYER_ITEM* last = nullptr;
    BOOLEAN reached = FALSE;
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next) {
        if (p->layer == current)
            reached = TRUE;
        if (!IsBackgroundVisible(p))
            continue;
        if (!reached)
            before = p;
        last = p;
    }
    if (reached && before != nullptr)
        return before->layer;
    return last != nullptr ? last->layer : NO_VIEW_PRIORITY;
}

BOOLEAN T_VIEW_bIsMainView(LAYER_ID view)
{
    return view >= NORMAL_VIEW_PRIORITIES && view <= CHART_PLUS_CHART_ICE_VIEW_PRIORITY ? TRUE : FALSE;
}

LAYER_ID T_VIEW_eLastMainView(void)
{
    return (LAYER_ID)s_s32LastMainView.load();
}

// From a main view it steps back one main view and stays put rather than wrapping past the first.
// From any other screen it returns the last main view if it is still visible, else the first
// visible main view, else the previous background view.
LAYER_ID T_VIEW_eExitView(LAYER_ID current)
{
    if (T_VIEW_bIsMainView(current)) {
        // Back through the main views, never round into the screens after them.
        const LAYER_ID before = T_VIEW_ePreviousBackgroundLayer(current);
        return T_VIEW_bIsMainView(before) && before < current ? before : current;
    }
    {
        ListLock lock;
        const LAYER_ID last = T_VIEW_eLastMainView();
        LAYER_ID first = NO_VIEW_PRIORITY;
        for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next) {
            if (!IsBackgroundVisible(p) || !T_VIEW_bIsMainView(p->layer))
                continue;
            if (p->layer == last)
                return last;
            if (first == NO_VIEW_PRIORITY)
                first = p->layer;
        }
        if (first != NO_VIEW_PRIORITY)
            return first;
    }
    return T_VIEW_ePreviousBackgroundLayer(current);
}

void T_VIEW_vFlagViewChanged(void)
{
    s_bViewChanged.store(TRUE);
    s_bViewUpdateCancelled.store(TRUE);
    // The view task may already be drawing the new view when this comes:
    // the cancel drops that page, so another refresh has to follow it.
    T_VIEW_vRequestExpeditedViewUpdate();
}

BOOLEAN T_VIEW_bViewChangedWhileRendering(void)
{
    return s_bViewChanged.load();
}

BOOLEAN T_VIEW_bViewUpdateCancelled(void)
{
    return s_bViewUpdateCancelled.load();
}

// The exchange makes each call report only the frames drawn since the previous call.
S32 T_VIEW_s32RefreshesSinceLastRequest(void)
{
    return s_s32Refreshes.exchange(0);
}

BOOLEAN T_VIEW_bIsLayerActive(LAYER_ID layer)
{
    ListLock lock;
    return FindLayer(layer) != nullptr ? TRUE : FALSE;
}

// Compares name against the view's name upper-cased and cut to 39 characters, so callers must pass
// an upper-case name. A match also switches that view's display flag on. The list of names is
// logged on the first call only.
LAYER_ID T_VIEW_GetSelectableView(char* name)
{
    ListLock lock;
    if (!s_view.bSelectableLogged) {
        s_view.bSelectableLogged = TRUE;
        for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next)
            if (p->fcidDisplay != 0) {
                const char* t = Text(p->pString);
                log_me("T_VIEW_GetSelectableView: layer %d %s", (int)p->layer, t != nullptr ? t : "NULL");
            }
    }
    if (name == nullptr)
        return UNKNOWN_VIEW;
    for (LAYER_ITEM* p = s_view.pHead; p != nullptr; p = p->next) {
        if (p->fcidDisplay == 0)
            continue;
        const char* t = Text(p->pString);
        if (t == nullptr) {
            log_me("T_VIEW_GetSelectableView: layer %d has no name", (int)p->layer);
            continue;
        }
        char upper[40];
        strncpy(upper, t, sizeof upper - 1);
        upper[sizeof upper - 1] = '\0';
        for (char* c = upper; *c != '\0'; c++)
            *c = (char)toupper((unsigned char)*c);
        if (strcmp(upper, name) == 0) {
            H_DATABASE_bUpdateValueBoolean(p->fcidDisplay, TRUE, P_NORMAL);
            return p->layer;
        }
    }
    return UNKNOWN_VIEW;
}

namespace {
// Same column formula as SetupWindow. Example: width 800, p = 50, x0 = 0 gives 400, so the left
// width is 398, the right width 397, and the clips are 397 and 403.
S32 SplitColumn(S32 w, S32 p)
{
    const S32 x0 = s_view.u32DataBoxes == DATA_BOXES_ON ? (S32)T_INFO_u32XOrigin() : 0;
    return x0 + p * (w - x0) / 100;
}
} // namespace

S32 T_VIEW_s32SplitViewLeftWidth(S32 s32Width, S32 s32Percent)
{
    return SplitColumn(s32Width, s32Percent) - 2;
}

S32 T_VIEW_s32SplitViewRightWidth(S32 s32Width, S32 s32Percent)
{
    return s32Width - SplitColumn(s32Width, s32Percent) - 3;
}

S32 T_VIEW_s32SplitViewClipLeft(S32 s32Width, S32 s32Percent, SPLIT_WINDOW_TYPE ePane)
{
    return ePane == SPLIT_RIGHT_WINDOW ? SplitColumn(s32Width, s32Percent) + 3 : (S32)T_INFO_u32XOrigin();
}

S32 T_VIEW_s32SplitViewClipRight(S32 s32Width, S32 s32Percent, SPLIT_WINDOW_TYPE ePane)
{
    return ePane == SPLIT_LEFT_WINDOW ? SplitColumn(s32Width, s32Percent) - 3 : s32Width - 1;
}

void T_VIEW_vReturnCapturePage(void)
{
    const T_VIEW_CAPTURE_HOOKS* hooks = s_pHooks.load();
    if (hooks != nullptr && hooks->pfnReturnFullImagePage != nullptr)
        hooks->pfnReturnFullImagePage();
}

void T_VIEW_vSetViewRegistrationHook(T_VIEW_LAYER_REGISTRATION_HOOK pfnHook)
{
    s_pfnViewRegistration = pfnHook;
}

void T_VIEW_vSetCaptureHooks(const T_VIEW_CAPTURE_HOOKS* pHooks)
{
    s_pHooks.store(pHooks);
}

// Returns null if a snapshot is already held or no display page is free. The snapshot stays owned
// by the task until T_VIEW_vReleaseFrozenScreen. The deferred refresh timer is stopped so its
// semaphore carries only frozen ticks.
BITMAP* T_VIEW_pFreezeScreen(void)
{
    if (s_view.pFrozen != nullptr)
        return nullptr;
    U32* page = H_DISPLAY_pu32GetDisplayBuffer();
    if (page == nullptr)
        return nullptr;
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
    bmp->pBuffer = page;
    H_DISPLAY_vScreenDump(reinterpret_cast<SCREEN_BUFFER*>(page));
    s_view.pFrozen = bmp;
    s_view.u32FrozenTicks = 0;
    s_bFrozen.store(TRUE);
    StopTimer(s_view.pRefreshTimer);
    s_view.bRefreshTimerRunning = FALSE;
    StartTimer(s_view.pFrozenTimer, FROZEN_TICK_MS, FROZEN_TICK_MS, SEMA_TIMER_VIEW_UPDATE);
    return bmp;
}

// Does not ask for a frame itself. Live drawing resumes with the next refresh request, and the
// timeout path signals one.
void T_VIEW_vReleaseFrozenScreen(void)
{
    if (s_view.pFrozen == nullptr)
        return;
    StopTimer(s_view.pFrozenTimer);
    H_DISPLAY_vFreeDisplayBuffer(s_view.pFrozen->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(s_view.pFrozen);
    s_view.pFrozen = nullptr;
    s_view.u32FrozenTicks = 0;
    s_bFrozen.store(FALSE);
}

BOOLEAN T_VIEW_bScreenFrozen(void)
{
    return s_bFrozen.load();
}

// Frees every record, panes included, without unregistering their menus. The hooks and stored
// priorities are left as they are.
void tview::ResetState(void)
{
    while (s_view.pHead != nullptr) {
        LAYER_ITEM* view = s_view.pHead;
        s_view.pHead = view->next;
        while (view != nullptr) {
            LAYER_ITEM* pane = view->pSplit;
            H_MEMORY_vFree(view);
            view = pane;
        }
    }
    s_view = FreshState();
    s_s32LastMainView.store(NO_VIEW_PRIORITY);
    s_eExpedited.store(EVU_DONE);
    s_bViewUpdateCancelled.store(FALSE);
    s_bViewChanged.store(FALSE);
    s_s32Refreshes.store(0);
    s_bFrozen.store(FALSE);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_VIEW_CAPTURE_SEAM, T_VIEW_CAPTURE_HOOKS, s_pHooks.load(),
    pfnStart, pfnRunSystem, pfnResetPos, pfnKeyChange, pfnLongMark, pfnNewData, pfnReturnFullImagePage);
L_SEAM_DEFINE_HOOK(T_VIEW_REGISTRATION_SEAM, "T_VIEW_vSetViewRegistrationHook", s_pfnViewRegistration);

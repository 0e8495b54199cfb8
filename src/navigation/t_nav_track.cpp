#include "navigation/t_nav_track.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "geo/u_nav.h"
#include "navigation/t_nav_lists.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_track_internal.h"
#include "platform/p_ids.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

using tnavtrack::s_track;

namespace {

constexpr U32 kNoDelta = 0xFFFF;
constexpr U64 kWarnSeconds = 600;
constexpr U8 kWarnTicks = 10;
constexpr float kDefaultMinDistanceM = 5.0f;
constexpr float kMaxDepthM = 655.35f;
// Far beyond the menu's range; keeps the threshold within 32 bits.
constexpr float kMaxMinDistanceM = 100000.0f;

const MENU_TEXT kRecordingChoices[] = {&Save, &Clear, &Appearance, &Stop_Tracking};
const pFun kRecordingActions[] = {T_NAV_vSaveCurrentTrack, T_NAV_vClearCurrentTrack, T_NAV_vCurrentTrackAppearance,
                                  T_NAV_vStopTrack};
const BOOLEAN kRecordingConfirm[] = {TRUE, TRUE, FALSE, FALSE};
const MENU_TEXT kStoppedChoices[] = {&Appearance, &Start_Tracking};
const pFun kStoppedActions[] = {T_NAV_vCurrentTrackAppearance, T_NAV_vStartTrack};

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

void PublishRecording(BOOLEAN bOn)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID_CTRE, bOn, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Ring index of the newest delta; kNoDelta while the track has no delta.
U32 NewestDelta(const TRACK& t)
{
    const TRACK_HEADER& h = t.sHeader;
    if (h.u16Count <= 1)
        return kNoDelta;
    return ((U32)h.u16FirstDelta + h.u16Count - 2) % TRACK_DELTA_COUNT;
}

// The warning comes ten minutes (at the present interval) before the ring is
// full; it is given once per shortage and stays up for ten ticks.
void UpdateMemoryWarning(U32 u32Interval, U16 u16Count)
{
    const U64 remaining = (U64)u32Interval * (TRACK_MAX_POINTS - u16Count);
    if (remaining >= kWarnSeconds) {
        s_track.bTrackingMemoryWarning = FALSE;
        return;
    }
    if (!s_track.bTrackingMemoryWarning) {
        U_VIEW_bRegisterLayer(T_NAV_vTrackMemoryWarning, INFO_TRACKING_MEMORY_WARNING_LAYER, USED_BY_ALL, 0, 0, TRUE,
                              nullptr, nullptr, nullptr);
        U_KEYBOARD_bRegisterKeys(M_NAV, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
        s_track.bTrackingMemoryWarning = TRUE;
        s_track.bTrackingMemoryWarningDisplayed = TRUE;
        s_track.u8TrackingMemoryWarningTime = 0;
    }
    if (s_track.bTrackingMemoryWarningDisplayed && ++s_track.u8TrackingMemoryWarningTime > kWarnTicks)
        T_NAV_TRACK_bRemoveMemoryWarning();
}

// TRUE when the boat is no further than "SNTD" from the last point (from the
// map origin while the track is empty).
bool TooClose(const POINT& boat)
{
    const TRACK_HEADER& h = s_track.CurrentTrack.sHeader;
    const POINT ref = h.u16Count != 0 ? h.ptLast : POINT{0, 0};
    S64 dx = (S64)ref.x - boat.x;
    if (dx > NAV_MAX_X_MM)
        dx -= NAV_WORLD_WIDTH_MM;
    else if (dx < -NAV_MAX_X_MM)
        dx += NAV_WORLD_WIDTH_MM;
    const S64 dy = (S64)ref.y - boat.y;
    float metres = kDefaultMinDistanceM; // kept when the item is missing
    H_DATABASE_bFetchFloat(FCID_SNTD, &metres, nullptr, nullptr);
    if (!(metres >= 0.0f))
        metres = 0.0f;
    else if (metres > kMaxMinDistanceM)
        metres = kMaxMinDistanceM;
    const S32 threshold = (S32)(lround((double)metres * U_NAV_u16ScalingMMPerKm(boat.y)) / 1024);
    // Beyond 32 bits is beyond any threshold.
    if (dx > INT32_MAX || dx < -INT32_MAX || dy > INT32_MAX || dy < -INT32_MAX)
        return false;
    const POINT d{(S32)dx, (S32)dy};
    return U_NAV_bDistanceLessThanOrEqual(&d, threshold) != FALSE;
}

// "IDEP" in centimetres, 0 when there is none.
U16 DepthCm(void)
{
    float metres = 0.0f;
    if (!H_DATABASE_bFetchValidFloat(FCID_IDEP, &metres) || !(metres > 0.0f))
        return 0;
    if (metres > kMaxDepthM)
        metres = kMaxDepthM;
    const long cm = lround((double)metres * 100.0);
    return (U16)(cm > 0xFFFF ? 0xFFFF : cm);
}

bool NormalRun(void)
{
    U32 state = 0;
    return H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr) && state == STATE_NORMAL_RUN;
}

// Composes for the live-track file the deltas the last point added: the
// ring positions after the one that was newest before it, up to the newest
// now; a gap marker goes as one record with the delta after it.
void ComposeForFlash(const TRACK& t, U16 u16CountBefore, U32 nNewestBefore, T_NAV_NVRAM_LIVE_POINTS* pOut)
{
    const U32 newest = NewestDelta(t);
    if (newest == kNoDelta) {
        T_NAV_NVRAM_vComposeCurrentTrackPoint(pOut, &t, kNoDelta, kNoDelta, FALSE);
        return;
    }
    U32 i = u16CountBefore <= 1 ? t.sHeader.u16FirstDelta : (nNewestBefore + 1) % TRACK_DELTA_COUNT;
    U32 left = (newest + TRACK_DELTA_COUNT - i) % TRACK_DELTA_COUNT + 1;
    while (left > 0) {
        const BOOLEAN gap = left >= 3 && U_NAV_bTrackDeltaIsGapPoint(&t, i) ? TRUE : FALSE;
        T_NAV_NVRAM_vComposeCurrentTrackPoint(pOut, &t, i, newest, gap);
        const U32 step = gap ? 3 : 1;
        i = (i + step) % TRACK_DELTA_COUNT;
        left -= step;
    }
}

// Empties the live track and its files; the caller holds RES_NAV_DATA.
void ClearLiveTrack(void)
{
    U_NAV_vClearTrack(&s_track.CurrentTrack.sHeader);
    T_NAV_NVRAM_vEraseCurrentTrack();
}

void ForEachNavPane(void (*fn)(LAYER_ID, SPLIT_WINDOW_TYPE))
{
    for (const tnavreg::NAV_PANE& p : tnavreg::kNavPanes)
        fn(p.view, p.split);
}

void UnregisterExpressItems(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    U_MENU_bUnregisterHotMenuItem(&Clear_Current_Track, view, split);
    U_MENU_bUnregisterHotMenuItem(&Save_Current_Track, view, split);
}

} // namespace

void T_NAV_TRACK_vTickStep(const POINT* pptBoat)
{
    ++s_track.u32TickCounter;
    U32 interval = 0;
    if (!H_DATABASE_bFetchU32(FCID_SNTI, &interval, nullptr, nullptr) || s_track.u32TickCounter < interval)
        return;
    U32 fix = 0;
    BOOLEAN valid = FALSE;
    DB_ATTRIBUTES attr{};
    if (!H_DATABASE_bFetchU32(FCID_IPFI, &fix, &valid, &attr) || !valid || fix == 0)
        return;
    UpdateMemoryWarning(interval, s_track.CurrentTrack.sHeader.u16Count);
    if (TooClose(*pptBoat))
        return;
    const U16 depth = DepthCm();

    // The tick never waits for the store: a busy lock costs this point.
    const ERC erc = L_MUTEX_Lock(RES_NAV_DATA);
    if (erc != 0 && erc != -lsMUTEX_NESTED) {
        s_track.u32TickCounter = 0;
        return;
    }
    // Cleared only once a point is really taken, so a busy lock cannot lose
    // the break after a restart.
    const BOOLEAN gap = s_track.bAddPowerOnGapPoint;
    s_track.bAddPowerOnGapPoint = FALSE;
    TRACK& t = s_track.CurrentTrack;
    const U16 countBefore = t.sHeader.u16Count;
    const U32 newestBefore = NewestDelta(t);
    T_NAV_NVRAM_LIVE_POINTS flash;
    if (s_track.bTrackEnable) {
        U_NAV_vAddTrackPoint(&t, *pptBoat, depth, gap);
        if (NormalRun())
            ComposeForFlash(t, countBefore, newestBefore, &flash);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Written with the store's lock given back: the chart's drawing takes
    // it, and the first records of a file wait for the flash to sync.
    T_NAV_NVRAM_vWriteCurrentTrackPoints(&flash);
    s_track.u32TickCounter = 0;
}

void T_NAV_vSaveCurrentTrack(void)
{
    L_MUTEX_Scope<RES_NAV_DATA> lock;
    TRACK_HEADER& live = s_track.CurrentTrack.sHeader;
    if (live.u16Count == 0) {
        Click(false);
        return;
    }
    // The store keeps what fits of the name.
    char time[32] = {}, date[32] = {}, name[2 * 32] = {};
    const char* pName = nullptr;
    U32 now = 0;
    if (H_DATABASE_bFetchValidU32(FCID_IDTM, &now) && now != 0) {
        T_INFO_vFormatTimeAscii(now, FALSE, TRUE, time, date, nullptr, FALSE);
        snprintf(name, sizeof name, "%s %s", date, time);
        pName = name;
    }
    const TRACK_HEADER before = live;
    NAV_ADD_RESULT added = NAV_ADD_INVALID;
    const U16 slot = T_NAV_nAddTrackResult(&s_track.CurrentTrack, now, pName, FALSE, &added);
    if (slot == NAV_ID_NONE || slot >= NAV_MAX_TRACKS) {
        live = before; // a failed write may have dated and named it
        // A file that could not be written has the store's own note.
        if (added == NAV_ADD_FULL)
            T_NAV_vSetNavUIError(&No_Tracks);
        Click(false);
        return;
    }
    // The store links no undated track, and a stored track that no group
    // holds is collected as garbage: keep the live one then.
    if (!T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetDefaultGroup(),
                                   (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + slot))) {
        T_NAV_vDeleteTrack(slot, FALSE);
        live = before;
        Click(false);
        return;
    }
    // The stored name need not end in a zero.
    char saved[sizeof(TRACK_HEADER::sName) + 1] = {};
    const TRACK_HEADER* h = T_NAV_pGetTrackHeader(slot);
    memcpy(saved, h != nullptr ? h->sName : live.sName, sizeof(TRACK_HEADER::sName));
    ClearLiveTrack();
    T_NAV_vSetNavUINote(&Track_Saved, saved, FALSE);
    Click(true);
}

void T_NAV_vClearCurrentTrack(void)
{
    {
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        ClearLiveTrack();
    }
    Click(true);
}

// The appearance and defaults screens are the navigation edit screens'.
void T_NAV_vCurrentTrackAppearance(void) { Click(T_NAV_bOpenCurrentTrackAppearance() != FALSE); }
void T_NAV_vTrackDefaults(void) { Click(T_NAV_bOpenTrackDefaults() != FALSE); }

void T_NAV_vStopTrack(void)
{
    {
        // Under the lock, so that no tick puts a point on the emptied track.
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        s_track.bTrackEnable = FALSE;
        ClearLiveTrack();
    }
    T_NAV_TRACK_vRegisterMenu();
    ForEachNavPane(UnregisterExpressItems);
    T_NAV_vSetNavUINote(&Track_cleared, nullptr, FALSE);
    PublishRecording(FALSE);
    Click(true);
}

void T_NAV_vStartTrack(void)
{
    s_track.bTrackEnable = TRUE;
    T_NAV_TRACK_vRegisterMenu();
    ForEachNavPane(T_NAV_TRACK_vRegisterExpressItems);
    PublishRecording(TRUE);
    Click(true);
}

BOOLEAN T_NAV_bTrackEnabled(void) { return s_track.bTrackEnable; }

void T_NAV_TRACK_vRegisterMenu(void)
{
    if (s_track.bTrackEnable)
        U_MENU_bRegisterMainActionListMenu(&Current_Track, &Nav, MENU_CURRENT_TRACK, kRecordingChoices,
                                           kRecordingActions, 4, M_BASIC, 0, kRecordingConfirm);
    else
        U_MENU_bRegisterMainActionListMenu(&Current_Track, &Nav, MENU_CURRENT_TRACK, kStoppedChoices, kStoppedActions,
                                           2, M_BASIC, 0, nullptr);
}

void T_NAV_TRACK_vRegisterExpressItems(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    U_MENU_bRegisterHotActionMenu(&Clear_Current_Track, nullptr, MENU_CLEAR_CTRACK, T_NAV_vClearCurrentTrack, TRUE,
                                  M_BASIC, view, split);
    U_MENU_bRegisterHotActionMenu(&Save_Current_Track, nullptr, MENU_SAVE_CTRACK, T_NAV_vSaveCurrentTrack, TRUE,
                                  M_BASIC, view, split);
}

/*
 * Runs the depth alarms for each depth source, with the remote source in its own alarm slot: a
 * single shallow alarm, plus a shallow-and-deep pair. Each part keeps in s_parts its state and
 * when the reading was last in its zone. Entering the zone raises an alarm through a message to
 * the alarm task. Leaving it withdraws the alarm, after a hold while the reading stays within 10
 * ft. A part's cancel callback marks it manually cancelled until the reading leaves the zone.
 */
#include "sensors/s_depthalarm.h"
#include "sensors/s_depthalarm_internal.h"

#include <string.h>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

const TONE_BURST g_tDepthAlarmTone = {1, 2, {{{3500, 2500, 1500}, 400, 50}}, 0};
const TONE_BURST g_tDepthAlarmReminderTone = {1, 1, {{{3500, 2500, 1500}, 400, 1500}}, 0};

namespace sdepthalarm {
// Indexed by Index(): 1 for the remote source and 0 for every other.
DEPTH_ALARM_PARTS s_parts[DEPTH_SOURCES];
} // namespace sdepthalarm

using sdepthalarm::DEPTH_ALARM_PART;
using sdepthalarm::DEPTH_ALARM_PARTS;
using sdepthalarm::DEPTH_SOURCES;
using sdepthalarm::s_parts;

namespace {

constexpr U64 kHoldMs = 5000;
constexpr double kHoldBandFeet = 10;

ALARM_PRIORITY Slot(DEPTH_SOURCE e) { return e == DEPTH_SOURCE_REMOTE_DEPTH ? REMOTE_DEPTH_ALARM : DEPTH_ALARM; }

U32 Index(DEPTH_SOURCE e) { return e == DEPTH_SOURCE_REMOTE_DEPTH ? 1 : 0; }

void Post(DEPTH_SOURCE eSource, DEPTH_ALARM_STATE eState, const char* const* pAlarmMsg, ALARM_CALLBACK pfnCancel)
{
    // Without the alarm task's mailbox, nothing is allocated or sent.
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TALR);
    if (mbox == 0)
        return;
    GENERIC_MESSAGE* header;
    if (eState == DEPTH_ALARM_ACTIVE) {
        auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_SET_ALARM;
        m->Priority = Slot(eSource);
        if (pAlarmMsg == nullptr)
            pAlarmMsg = eSource == DEPTH_SOURCE_REMOTE_DEPTH ? Remote_Depth_Alarm : Depth_Alarm;
        // Uses the text for the language that is current when the alarm is posted.
        m->pMessageString = pAlarmMsg[nCurrentLanguage()];
        m->InitialToneID = TONE_USE_CUSTOM;
        m->pInitialCustomTone = &g_tDepthAlarmTone;
        m->ReminderToneID = TONE_USE_CUSTOM;
        m->pReminderCustomTone = &g_tDepthAlarmReminderTone;
        m->pFunctionAlarmCancel = pfnCancel;
        header = &m->header;
    } else {
        auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_CLEAR_ALARM;
        m->Priority = Slot(eSource);
        header = &m->header;
    }
    // The message is freed here only when sending fails.
    if (L_MBOX_Send(mbox, &header->msghdr, ALARM_MSG_PRIORITY, 0) != 0)
        H_MEMORY_vFree(header);
}

// Each part has its own cancel callback, so that the alarm task's answer
// (dismissal, or replacement by the other part's alarm) reaches the part
// whose alarm it was.
template <U32 Source, DEPTH_ALARM_PART Part>
void PartCancelled(void)
{
    s_parts[Source].eState[Part] = DEPTH_ALARM_MANUALLY_CANCELLED;
}

ALARM_CALLBACK CancelOf(DEPTH_SOURCE eSource, DEPTH_ALARM_PART ePart)
{
    static const ALARM_CALLBACK table[DEPTH_SOURCES][sdepthalarm::DEPTH_PARTS] = {
        {vAlarmCancelledCallback, PartCancelled<0, sdepthalarm::PART_SHALLOW2>,
         PartCancelled<0, sdepthalarm::PART_DEEP2>},
        {vRemoteAlarmCancelledCallback, PartCancelled<1, sdepthalarm::PART_SHALLOW2>,
         PartCancelled<1, sdepthalarm::PART_DEEP2>},
    };
    return table[Index(eSource)][ePart];
}

void Raise(DEPTH_SOURCE eSource, DEPTH_ALARM_PART ePart, const char* const* pText)
{
    DEPTH_ALARM_PARTS& p = s_parts[Index(eSource)];
    p.eState[ePart] = DEPTH_ALARM_ACTIVE;
    // Records which part's alarm now fills the source's single slot, so only this part's Withdraw
    // empties it.
    p.eSlotOwner = ePart;
    Post(eSource, DEPTH_ALARM_ACTIVE, pText, CancelOf(eSource, ePart));
}

// The slot is emptied only when it still holds this part's alarm.
void Withdraw(DEPTH_SOURCE eSource, DEPTH_ALARM_PART ePart)
{
    DEPTH_ALARM_PARTS& p = s_parts[Index(eSource)];
    p.eState[ePart] = DEPTH_ALARM_CLEARED;
    if (p.eSlotOwner != ePart)
        return;
    p.eSlotOwner = sdepthalarm::PART_NONE;
    Post(eSource, DEPTH_ALARM_CLEARED, nullptr, nullptr);
}

// One part against its set point. bInZone: the reading is in the alarm zone;
// bInBand: within 10 ft of the set point outside it. TRUE when it raised.
BOOLEAN Compare(DEPTH_SOURCE eSource, DEPTH_ALARM_PART ePart, float fSetPoint, bool bInZone, bool bInBand,
                const char* const* pText)
{
    DEPTH_ALARM_PARTS& p = s_parts[Index(eSource)];
    const DEPTH_ALARM_STATE s = p.eState[ePart];
    const U64 now = L_CLOCK_qwGetTimeInMillis();
    // A zero set point turns the part off and withdraws its alarm if it is up.
    if (fSetPoint == 0.0f) {
        if (s == DEPTH_ALARM_ACTIVE)
            Withdraw(eSource, ePart);
        return FALSE;
    }
    if (bInZone) {
        p.u64LastTriggered[ePart] = now;
        // Only a cleared part raises. An active one stays as it is, and a manually cancelled one
        // stays silent while the reading is in the zone.
        if (s == DEPTH_ALARM_CLEARED) {
            Raise(eSource, ePart, pText);
            return TRUE;
        }
        return FALSE;
    }
    // Leaving the zone re-arms a cancelled part, so the next entry alarms again.
    if (s == DEPTH_ALARM_MANUALLY_CANCELLED) {
        p.eState[ePart] = DEPTH_ALARM_CLEARED;
        return FALSE;
    }
    // Hold example: with a shallow set point of 20 ft and a reading of 25 ft, the alarm is kept if
    // the zone was left 3 s ago. At 31 ft, or after 5 s, it is withdrawn.
    if (bInBand && now - p.u64LastTriggered[ePart] <= kHoldMs)
        return FALSE;
    if (s == DEPTH_ALARM_ACTIVE)
        Withdraw(eSource, ePart);
    return FALSE;
}

// 10 ft converted to internal depth units, recomputed on each call.
float HoldBand() { return (float)dConvertToInternal(kHoldBandFeet, D_DEPTH, U_FEET); }

BOOLEAN CompareShallow(DEPTH_SOURCE eSource, DEPTH_ALARM_PART ePart, float fDepth, float fSetPoint,
                       const char* const* pText)
{
    return Compare(eSource, ePart, fSetPoint, fDepth <= fSetPoint, fDepth <= fSetPoint + HoldBand(), pText);
}

} // namespace

void S_DEPTHALARM_vInitDepthAlarms(void) {}

void vPostDepthAlarmMessage(DEPTH_SOURCE eDepthSource, DEPTH_ALARM_STATE AlarmState, const char* const* pAlarmMsg)
{
    // Posts with the shallow part's cancel callback, whatever the alarm.
    Post(eDepthSource, AlarmState, pAlarmMsg, CancelOf(eDepthSource, sdepthalarm::PART_SHALLOW));
}

void vAlarmCancelledCallback(void) { s_parts[0].eState[sdepthalarm::PART_SHALLOW] = DEPTH_ALARM_MANUALLY_CANCELLED; }

void vRemoteAlarmCancelledCallback(void)
{
    s_parts[1].eState[sdepthalarm::PART_SHALLOW] = DEPTH_ALARM_MANUALLY_CANCELLED;
}

void S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(DEPTH_SOURCE eDepthSource, float fCurrentDepth,
                                                       float fAlarmSetPoint)
{
    CompareShallow(eDepthSource, sdepthalarm::PART_SHALLOW, fCurrentDepth, fAlarmSetPoint, nullptr);
}

void S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(DEPTH_SOURCE eDepthSource, float fCurrentDepth,
                                                        float fShallowAlarmSetPoint, float fDeepAlarmSetPoint)
{
    // When the shallow part raises on this reading, the deep part is not checked.
    if (CompareShallow(eDepthSource, sdepthalarm::PART_SHALLOW2, fCurrentDepth, fShallowAlarmSetPoint,
                       ShallowWater2))
        return;
    // Deep zone: at or below the set point; the hold band reaches 10 ft above it.
    Compare(eDepthSource, sdepthalarm::PART_DEEP2, fDeepAlarmSetPoint, fCurrentDepth >= fDeepAlarmSetPoint,
            fCurrentDepth >= fDeepAlarmSetPoint - HoldBand(), Deep_Water);
}

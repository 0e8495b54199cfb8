/*
 * Raises and withdraws the navigation alarms by posting set and clear messages to the alarm task's
 * mailbox, and keeps in one state record which of them are showing. T_NAV_vUpdateAlarms is called
 * each tick with the current conditions. The off-course and drift alarms follow the edges of their
 * conditions. The arrival and past-waypoint alarms hand over to a caller's function, either when
 * they are dismissed or five calls later. Timed UI notes count down on the same calls. Dismissals
 * arrive as callbacks from the alarm task, which set flags or claim the hand-over run; the
 * hand-over flags are shared under RES_NAV_DATA and the rest are atomics.
 */
#include "navigation/t_nav_alarm.h"
#include <stdio.h>
#include <string.h>

#include <atomic>
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

// Custom tone patterns of the off-course and drift alarms, one for the first sounding and one for
// the reminder.
const TONE_BURST OffCourseTone = {
    2, 1, {{{3600, 2600, 1600}, 150, 50}, {{3600, 2600, 1600}, 400, 150}}, 0};
const TONE_BURST OffCourseReminderTone = {
    2, 1, {{{3600, 2600, 1600}, 400, 150}, {{3600, 2600, 1600}, 400, 1500}}, 0};

namespace {

// The dismissal and note flags are also written by the alarm task's
// callbacks, hence atomic; the hand-over flags are guarded by RES_NAV_DATA.
struct NavAlarmState {
    BOOLEAN bOffCourseAlarmActive;
    // Each Cleared flag records a dismissal made while its alarm was showing; the tick consumes it
    // at the next falling edge.
    std::atomic<BOOLEAN> bOffCourseAlarmCleared;
    BOOLEAN bDriftAlarmActive;
    std::atomic<BOOLEAN> bDriftAlarmCleared;
    BOOLEAN bPastWaypointAlarmActive;
    BOOLEAN bArrivalAlarmActive;
    // Set once the hand-over function has been claimed for the alarm now showing, so that it runs
    // at most once.
    BOOLEAN bArrivalFunctionCalled;
    NAV_ARRIVAL_FUNCTION pArrivalFunction;
    // The nTick value at which an undismissed hand-over runs by itself.
    U32 nArrivalExpires;
    // Counts the calls of T_NAV_vUpdateAlarms.
    U32 nTick;
    std::atomic<BOOLEAN> bUIErrorActive;
    // Notes sent and not yet dismissed.
    std::atomic<S32> nUINoteCount;
    // Calls left before the newest note is withdrawn; 0 means no timer is running.
    std::atomic<S32> nUINoteCountdown;

    void Reset()
    {
        bOffCourseAlarmActive = FALSE;
        bOffCourseAlarmCleared = FALSE;
        bDriftAlarmActive = FALSE;
        bDriftAlarmCleared = FALSE;
        bPastWaypointAlarmActive = FALSE;
        bArrivalAlarmActive = FALSE;
        bArrivalFunctionCalled = FALSE;
        pArrivalFunction = nullptr;
        nArrivalExpires = 0;
        nTick = 0;
        bUIErrorActive = FALSE;
        nUINoteCount = 0;
        nUINoteCountdown = 0;
    }
};

NavAlarmState s_alarm;

// 0 when the alarm task has no mailbox; the senders then post nothing.
MBOX AlarmMailbox() { return U_TASK_MAILBOX_Find(FCID_TALR); }

ALARM_SET_MESSAGE* NewSetMessage(ALARM_PRIORITY eId, const char* pText, U32 u32TextBytes)
{
    auto* msg = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    // Zeroed first so the last two text bytes stay a terminator for both narrow and wide texts.
    memset(msg, 0, sizeof(*msg));
    msg->header.Cmd = CMD_ID_SET_ALARM;
    msg->Priority = eId;
    if (pText) {
        // Two-byte texts end in a 16-bit zero: copy the measured bytes.
        U32 n = u32TextBytes < NAV_ALARM_TEXT_SIZE - 2 ? u32TextBytes : NAV_ALARM_TEXT_SIZE - 2;
        memcpy(msg->sText, pText, n);
    }
    // The string pointer points into the message's own text field.
    msg->pMessageString = msg->sText;
    return msg;
}

BOOLEAN Send(MBOX mbox, GENERIC_MESSAGE* header)
{
    // A non-zero result means the message was not queued, so it is freed here; once queued, it
    // belongs to the receiver.
    if (L_MBOX_Send(mbox, &header->msghdr, NAV_ALARM_MSG_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(header);
        return FALSE;
    }
    return TRUE;
}

void ClearAlarm(ALARM_PRIORITY eId)
{
    MBOX mbox = AlarmMailbox();
    if (mbox == 0)
        return;
    auto* msg = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(msg, 0, sizeof(*msg));
    msg->header.Cmd = CMD_ID_CLEAR_ALARM;
    msg->Priority = eId;
    Send(mbox, &msg->header);
}

U32 TextBytes(const char* p)
{
    // Narrow: the length plus its zero byte. Wide: byte pairs up to a 16-bit zero, plus 2, e.g.
    // the bytes 00 41 00 00 give 4.
    if (!U_WSTRING_bIsUnicodeLanguage())
        return (U32)strlen(p) + 1;
    U32 n = 0;
    while (p[n] || p[n + 1])
        n += 2;
    return n + 2;
}

const char* CurrentText(const ARRAY_OF_STRING_PTRS* pText)
{
    if (!pText)
        return "";
    // A language without its text falls back to English; a NULL table gives an empty text.
    const char* p = (*pText)[nCurrentLanguage()];
    return p ? p : (*pText)[LANGUAGE_ENGLISH];
}

// A text cut to a smaller field in its own form: whole wide units and a
// 16-bit zero, or 8-bit characters and a zero byte.
void KeepFitting(char* pField, U32 u32Size, const char* pText)
{
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        U32 i = 0;
        for (; i + 1 < u32Size && pText[i] != 0; ++i)
            pField[i] = pText[i];
        if (u32Size > 0)
            pField[i] = 0;
        return;
    }
    // Wide: the room is size - 2 rounded down to an even count, e.g. size 9 gives 6 bytes, three
    // units, with the terminator in bytes 6 and 7.
    const U32 room = (u32Size - 2) & ~1u;
    U32 o = 0;
    for (; o + 2 <= room && (pText[o] != 0 || pText[o + 1] != 0); o += 2) {
        pField[o] = pText[o];
        pField[o + 1] = pText[o + 1];
    }
    pField[o] = pField[o + 1] = 0;
}

void SendNote(const char* pText, S32 nCountdown)
{
    MBOX mbox = AlarmMailbox();
    if (mbox != 0) {
        ALARM_SET_MESSAGE* msg = NewSetMessage(NAV_UI_ALARM, pText, TextBytes(pText));
        msg->InitialToneID = TONE_USE_CUSTOM; // no pattern given: silent
        msg->ReminderToneID = TONE_USE_CUSTOM;
        msg->pFunctionAlarmCancel = T_NAV_vUINoteCancelled;
        Send(mbox, &msg->header);
    }
    // Counted and timed even when no mailbox was found.
    s_alarm.nUINoteCount += 1;
    s_alarm.nUINoteCountdown = nCountdown;
}

// One of the two hand-over alarms is showing and its function has not run:
// claim the run. Test-and-set under the store's mutex, since the tick and a
// dismissal in the alarm task race for it.
BOOLEAN ClaimArrivalRun(BOOLEAN bPastWaypoint, NAV_ARRIVAL_FUNCTION* ppfn)
{
    BOOLEAN bClaimed = FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    BOOLEAN bActive = bPastWaypoint ? s_alarm.bPastWaypointAlarmActive : s_alarm.bArrivalAlarmActive;
    // Only the first caller while the alarm is showing gets the function.
    if (bActive && !s_alarm.bArrivalFunctionCalled) {
        s_alarm.bArrivalFunctionCalled = TRUE;
        *ppfn = s_alarm.pArrivalFunction;
        bClaimed = TRUE;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    return bClaimed;
}

void RunArrival(BOOLEAN bPastWaypoint, BOOLEAN bWithdraw)
{
    NAV_ARRIVAL_FUNCTION pfn = nullptr;
    if (!ClaimArrivalRun(bPastWaypoint, &pfn))
        return;
    // The tick's run withdraws the alarm itself; a dismissal's run passes FALSE.
    if (bWithdraw)
        ClearAlarm(bPastWaypoint ? NAV_PAST_WAYPOINT_ALARM : NAV_ARRIVAL_ALARM);
    // The function receives the completion that clears the showing flag; until it is called, or
    // until T_NAV_ALARM_vResetArrival runs, no new hand-over alarm can start.
    if (pfn)
        pfn(bPastWaypoint ? T_NAV_vPastWaypointAlarmCancelledComplete : T_NAV_vArrivalAlarmCancelledComplete);
}

void UpdateEdgeAlarm(BOOLEAN bCondition, BOOLEAN* pbActive, std::atomic<BOOLEAN>* pbCleared, ALARM_PRIORITY eId)
{
    // Rising edge: the alarm is raised once.
    if (bCondition && !*pbActive) {
        *pbActive = TRUE;
        T_NAV_vSetAlarm(eId, nullptr);
    } else if (!bCondition && *pbActive) {
        *pbActive = FALSE;
        // Falling edge: the alarm is withdrawn unless it was dismissed meanwhile; the exchange
        // also resets the dismissal for the next edge.
        if (!pbCleared->exchange(FALSE))
            ClearAlarm(eId);
    }
}

} // namespace

void T_NAV_ALARM_vInit(void) { s_alarm.Reset(); }

void T_NAV_vSetAlarm(ALARM_PRIORITY eId, const char* pText)
{
    const ARRAY_OF_STRING_PTRS* pObj = nullptr;
    TONE_SEQUENCE eInitial = TONE_GENERAL_ALERT;
    TONE_SEQUENCE eReminder = TONE_USE_CUSTOM;
    const TONE_BURST* pInitial = nullptr;
    const TONE_BURST* pReminder = nullptr;
    ALARM_CALLBACK pfnCancel = nullptr;
    // Each known alarm gets its text, tones and dismissal callback; any other id posts nothing.
    switch (eId) {
    case NAV_OFF_COURSE_ALARM:
    case NAV_DRIFT_ALARM:
        pObj = eId == NAV_OFF_COURSE_ALARM ? &Off_Course_Alarm : &Drift_Alarm;
        // Off-course and drift use the custom patterns for both tones.
        eInitial = eReminder = TONE_USE_CUSTOM;
        pInitial = &OffCourseTone;
        pReminder = &OffCourseReminderTone;
        pfnCancel = eId == NAV_OFF_COURSE_ALARM ? T_NAV_vOffCourseAlarmCancelled : T_NAV_vDriftAlarmCancelled;
        break;
    case NAV_PAST_WAYPOINT_ALARM:
        pObj = &Past_Waypoint;
        pfnCancel = T_NAV_vPastWaypointAlarmCancelled;
        break;
    case NAV_ARRIVAL_ALARM:
        pObj = &Arrival_Alarm;
        pfnCancel = T_NAV_vArrivalAlarmCancelled;
        break;
    case AIS_CPA_ALARM:
        // The AIS alarm has no table text, so its body is pText.
        pfnCancel = T_NAV_vAisAlarmCancelled;
        break;
    default:
        return;
    }
    MBOX mbox = AlarmMailbox();
    if (mbox == 0)
        return;
    // A table text takes precedence over pText; with neither, the body is empty.
    const char* pBody = pObj ? CurrentText(pObj) : (pText ? pText : "");
    ALARM_SET_MESSAGE* msg = NewSetMessage(eId, pBody, TextBytes(pBody));
    msg->InitialToneID = eInitial;
    msg->pInitialCustomTone = pInitial;
    msg->ReminderToneID = eReminder;
    msg->pReminderCustomTone = pReminder;
    msg->pFunctionAlarmCancel = pfnCancel;
    Send(mbox, &msg->header);
}

void T_NAV_vUpdateAlarms(BOOLEAN bOffCourse, BOOLEAN bDrift, BOOLEAN bPastWaypoint, BOOLEAN bArrival,
                         NAV_ARRIVAL_FUNCTION pArrivalFunction)
{
    // Stored on every call, so a hand-over runs the function given last.
    s_alarm.pArrivalFunction = pArrivalFunction;
    UpdateEdgeAlarm(bOffCourse, &s_alarm.bOffCourseAlarmActive, &s_alarm.bOffCourseAlarmCleared,
                    NAV_OFF_COURSE_ALARM);
    UpdateEdgeAlarm(bDrift, &s_alarm.bDriftAlarmActive, &s_alarm.bDriftAlarmCleared, NAV_DRIFT_ALARM);

    // A hand-over starts only when none is showing; past waypoint takes precedence when both
    // conditions hold.
    if ((bPastWaypoint || bArrival) && !s_alarm.bPastWaypointAlarmActive && !s_alarm.bArrivalAlarmActive) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        if (bPastWaypoint)
            s_alarm.bPastWaypointAlarmActive = TRUE;
        else
            s_alarm.bArrivalAlarmActive = TRUE;
        // Example: started at tick 10, it expires at 15, so the fifth later call runs it unless a
        // dismissal has already done so.
        s_alarm.nArrivalExpires = s_alarm.nTick + 5;
        s_alarm.bArrivalFunctionCalled = FALSE;
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vSetAlarm(bPastWaypoint ? NAV_PAST_WAYPOINT_ALARM : NAV_ARRIVAL_ALARM, nullptr);
    }
    // Checked before nTick advances.
    if ((s_alarm.bPastWaypointAlarmActive || s_alarm.bArrivalAlarmActive) && s_alarm.nTick >= s_alarm.nArrivalExpires)
        RunArrival(s_alarm.bPastWaypointAlarmActive, TRUE);

    s_alarm.nTick += 1;

    S32 countdown = s_alarm.nUINoteCountdown.load();
    // Decrements the countdown atomically unless it is 0, since a dismissal may set it to zero in
    // the meantime.
    while (countdown != 0 && !s_alarm.nUINoteCountdown.compare_exchange_weak(countdown, countdown - 1))
        ;
    if (countdown != 0) {
        // Only the step from 1 to 0 withdraws the note, so a countdown of 5 is withdrawn on the
        // fifth call.
        if (countdown == 1) {
            ClearAlarm(NAV_UI_ALARM);
            s_alarm.nUINoteCount = 0;
        }
    }
}

void T_NAV_ALARM_vResetArrival(void)
{
    // The flags are cleared under the mutex; the alarms are withdrawn after it is released.
    L_MUTEX_LockWait(RES_NAV_DATA);
    BOOLEAN bPast = s_alarm.bPastWaypointAlarmActive;
    BOOLEAN bArrival = s_alarm.bArrivalAlarmActive;
    s_alarm.bPastWaypointAlarmActive = FALSE;
    s_alarm.bArrivalAlarmActive = FALSE;
    s_alarm.bArrivalFunctionCalled = FALSE;
    s_alarm.nArrivalExpires = 0;
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (bPast)
        ClearAlarm(NAV_PAST_WAYPOINT_ALARM);
    if (bArrival)
        ClearAlarm(NAV_ARRIVAL_ALARM);
}

void T_NAV_ALARM_vComposeAisAlarm(long nMmsi, char* pOut, U32 u32OutSize)
{
    // Needs room for at least a wide terminator.
    if (u32OutSize < 2)
        return;
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    // The second variant of the device set has no "<" or ">": round brackets there.
    const bool round = !wide && g_eFontSet[nCurrentLanguage()] == FONT_SET_2;
    char mmsi[32];
    // The MMSI part is a space and the number in brackets, e.g. " <235>".
    snprintf(mmsi, sizeof mmsi, round ? " (%ld)" : " <%ld>", nMmsi);
    const char* pFor = CurrentText(&AIS_Alarm_for);
    if (!wide) {
        // Narrow: snprintf cuts the text and ends it within the buffer.
        snprintf(pOut, u32OutSize, "%s%s", pFor, mmsi);
        return;
    }
    // The language's wide text as it is, the MMSI widened after it; whole
    // units only, ended by a 16-bit zero inside the buffer.
    const U32 room = (u32OutSize - 2) & ~1u;
    U32 o = 0;
    for (U32 k = 0; (pFor[k] != 0 || pFor[k + 1] != 0) && o + 2 <= room; k += 2, o += 2) {
        pOut[o] = pFor[k];
        pOut[o + 1] = pFor[k + 1];
    }
    for (const char* p = mmsi; *p != 0 && o + 2 <= room; ++p, o += 2) {
        // Each MMSI character becomes one unit with a zero high byte.
        pOut[o] = 0;
        pOut[o + 1] = *p;
    }
    pOut[o] = pOut[o + 1] = 0;
}

void T_NAV_vUpdateAisAlarm(BOOLEAN bAisAlarm, ais_DeviceInfo* pTarget)
{
    if (!pTarget)
        return;
    // Edge-triggered per target: only a change of the condition posts anything.
    if (bAisAlarm && !pTarget->bAisAlarmActive) {
        // The full text can outgrow the target's own field: the message
        // carries it, the field keeps what fits.
        char text[NAV_ALARM_TEXT_SIZE];
        T_NAV_ALARM_vComposeAisAlarm((long)pTarget->aisInfo.MMSI, text, sizeof text);
        KeepFitting(pTarget->sAlarmString, sizeof pTarget->sAlarmString, text);
        pTarget->bAisAlarmActive = TRUE;
        T_NAV_vSetAlarm(AIS_CPA_ALARM, text);
    } else if (!bAisAlarm && pTarget->bAisAlarmActive) {
        pTarget->bAisAlarmActive = FALSE;
        // A dismissal made while the alarm was showing is consumed instead of the alarm being
        // withdrawn again.
        if (pTarget->bAisAlarmCleared)
            pTarget->bAisAlarmCleared = FALSE;
        else
            ClearAlarm(AIS_CPA_ALARM);
    }
}

void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText)
{
    // Only one UI error shows at a time; any earlier one is withdrawn first.
    if (s_alarm.bUIErrorActive) {
        ClearAlarm(NAV_UI_ALARM);
        s_alarm.bUIErrorActive = FALSE;
    }
    MBOX mbox = AlarmMailbox();
    if (mbox != 0) {
        const char* p = CurrentText(pText);
        ALARM_SET_MESSAGE* msg = NewSetMessage(NAV_UI_ALARM, p, TextBytes(p));
        msg->InitialToneID = TONE_USE_CUSTOM; // no pattern given: silent
        msg->ReminderToneID = TONE_USE_CUSTOM;
        msg->pFunctionAlarmCancel = T_NAV_vUIErrorCancelled;
        Send(mbox, &msg->header);
    }
    // Set even when no mailbox was found.
    s_alarm.bUIErrorActive = TRUE;
}

void T_NAV_vClearNavUIError(void)
{
    ClearAlarm(NAV_UI_ALARM);
    s_alarm.bUIErrorActive = FALSE;
}

void T_NAV_ALARM_vComposeNote(const char* pText, const char* pParam, BOOLEAN bParamWyptName, char* pOut,
                              U32 u32OutSize)
{
    if (u32OutSize < 2)
        return;
    if (U_WSTRING_bIsUnicodeLanguage()) {
        // 16-bit big-endian units; the brace group also in its full-width forms.
        auto unit = [](const char* p, U32 i) { return (U16)(((U8)p[2 * i] << 8) | (U8)p[2 * i + 1]); };
        // The number of units that fit, leaving room for the 16-bit terminator; put drops any
        // beyond it.
        U32 nMax = (u32OutSize - 2) / 2;
        U32 o = 0;
        auto put = [&](U16 u) {
            if (o < nMax) {
                pOut[2 * o] = (char)(u >> 8);
                pOut[2 * o + 1] = (char)u;
                ++o;
            }
        };
        U32 i = 0;
        // Copies up to the opening brace, in either of its forms.
        while (unit(pText, i) && unit(pText, i) != '{' && unit(pText, i) != 0xFF5B)
            put(unit(pText, i++));
        // With no opening brace the whole text has already been copied and nothing more is done.
        if (unit(pText, i)) {
            if (pParam) {
                // A waypoint name is already in wide units; any other parameter is narrow, and
                // each of its bytes is widened to one unit.
                if (bParamWyptName)
                    for (U32 k = 0; unit(pParam, k); ++k)
                        put(unit(pParam, k));
                else
                    for (U32 k = 0; pParam[k]; ++k)
                        put((U8)pParam[k]);
            }
            // Skips the brace group; without a closing brace, the rest of the text is skipped as
            // well.
            while (unit(pText, i) && unit(pText, i) != '}' && unit(pText, i) != 0xFF5D)
                ++i;
            if (unit(pText, i))
                ++i;
            while (unit(pText, i))
                put(unit(pText, i++));
        }
        pOut[2 * o] = 0;
        pOut[2 * o + 1] = 0;
        return;
    }
    char narrowName[21];
    U32 lang = nCurrentLanguage();
    // For languages in this range, a waypoint name arrives wide and is narrowed to at most 20
    // characters.
    if (pParam && bParamWyptName && lang >= LANGUAGE_JAPANESE && lang <= LANGUAGE_ENGLISH_UNICODE) {
        U_WSTRING_vUnicode2Ascii(narrowName, pParam, 20, TRUE);
        narrowName[20] = 0;
        pParam = narrowName;
    }
    const char* pOpen = strchr(pText, '{');
    if (!pOpen) {
        snprintf(pOut, u32OutSize, "%s", pText);
        return;
    }
    const char* pClose = strchr(pOpen, '}');
    // The text after the closing brace, or nothing when the brace is missing; e.g. "Go to {x} now"
    // with "WP1" gives "Go to WP1 now".
    const char* pRest = pClose ? pClose + 1 : pOpen + strlen(pOpen);
    snprintf(pOut, u32OutSize, "%.*s%s%s", (int)(pOpen - pText), pText, pParam ? pParam : "", pRest);
}

void T_NAV_vSetNavUINoteWithTimeout(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, S32 nCountdown,
                                    BOOLEAN bParamWyptName)
{
    char text[NAV_ALARM_TEXT_SIZE];
    T_NAV_ALARM_vComposeNote(CurrentText(pText), pParam, bParamWyptName, text, sizeof text);
    SendNote(text, nCountdown);
}

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN bParamWyptName)
{
    // The default countdown is 5 calls of T_NAV_vUpdateAlarms.
    T_NAV_vSetNavUINoteWithTimeout(pText, pParam, 5, bParamWyptName);
}

void T_NAV_ALARM_vSetNavUIRawNoteWithTimeout(const char* pText, U32 nCountdown)
{
    // Unlike the notes built from table texts, nothing is counted when there is no mailbox or no
    // text.
    if (AlarmMailbox() == 0 || !pText)
        return;
    SendNote(pText, (S32)nCountdown);
}

void T_NAV_ALARM_vSetNavUIRawNote(const char* pText) { T_NAV_ALARM_vSetNavUIRawNoteWithTimeout(pText, 5); }

// Dismissal callbacks run in the alarm task; the edge alarms only record the dismissal for their
// next falling edge.
void T_NAV_vOffCourseAlarmCancelled(void) { s_alarm.bOffCourseAlarmCleared = TRUE; }
void T_NAV_vDriftAlarmCancelled(void) { s_alarm.bDriftAlarmCleared = TRUE; }
// Dismissing a hand-over alarm runs its function at once, without withdrawing the alarm again.
void T_NAV_vPastWaypointAlarmCancelled(void) { RunArrival(TRUE, FALSE); }
void T_NAV_vArrivalAlarmCancelled(void) { RunArrival(FALSE, FALSE); }

// The completion handed to the hand-over function; it lets a new hand-over alarm start.
void T_NAV_vPastWaypointAlarmCancelledComplete(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_alarm.bPastWaypointAlarmActive = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vArrivalAlarmCancelledComplete(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_alarm.bArrivalAlarmActive = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vUIErrorCancelled(void) { s_alarm.bUIErrorActive = FALSE; }

void T_NAV_vUINoteCancelled(void)
{
    // When the last outstanding note is dismissed, the countdown stops as well.
    if (s_alarm.nUINoteCount.fetch_sub(1) == 1)
        s_alarm.nUINoteCountdown = 0;
}

// One AIS alarm dismissal marks every target in alarm as dismissed.
void T_NAV_vAisAlarmCancelled(void)
{
    // Takes RES_NAV_DATA before RES_AIS_DATA.
    L_MUTEX_LockWait(RES_NAV_DATA);
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_DeviceInfo* p = nullptr;
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &p); ++i)
        if (p->bAisAlarmActive)
            p->bAisAlarmCleared = TRUE;
    L_MUTEX_Unlock(RES_AIS_DATA);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

#include "sensors/t_tone.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/h_tone.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_tone_internal.h"
#include "ui/u_menu.h"

namespace {

constexpr TONE_FREQUENCY kFreqClickGood = {1850, 850, 350};
constexpr TONE_FREQUENCY kFreqLow = {1650, 650, 250};
constexpr TONE_FREQUENCY kFreqAlert = {3300, 2300, 1300};

const TONE_BURST toneTestBurst = {
    3, 2, {{{2575, 1575, 875}, 100, 0}, {kFreqLow, 200, 100}, {{3500, 2500, 1500}, 100, 0}}, 1000};
const TONE_BURST toneStartBurst = {1, 1, {{{1500, 1000, 500}, 50, 0}}, 0};
const TONE_BURST toneKeyClickGood = {1, 1, {{kFreqClickGood, 70, 0}}, 0};
const TONE_BURST toneKeyClickBad = {2, 1, {{kFreqClickGood, 70, 0}, {kFreqLow, 110, 0}}, 10};
const TONE_BURST toneLargeFish = {1, 4, {{{3700, 2700, 1700}, 40, 20}}, 0};
const TONE_BURST toneSmallFish = {1, 2, {{kFreqAlert, 40, 20}}, 0};
const TONE_BURST toneGeneralAlert = {1, 3, {{kFreqAlert, 150, 50}}, 0};
const TONE_BURST toneAlarmAlert = {1, 1, {{kFreqAlert, 150, 50}}, 0};

// Indexed by TONE_SEQUENCE - 1; medium and small fish share one pattern.
const TONE_BURST* const kStandardTones[NUM_STANDARD_TONES - 1] = {
    &toneTestBurst,   &toneStartBurst, &toneKeyClickGood, &toneKeyClickBad,  &toneLargeFish,
    &toneSmallFish,   &toneSmallFish,  &toneGeneralAlert, &toneAlarmAlert,
};

constexpr U32 kDefaultPitch = PITCH_NORMAL;
constexpr U32 kDefaultMode = TONE_MODE_ALL;

const MENU_TEXT kPitchNames[] = {&High, &Medium, &Low};
const U32 kPitchValues[] = {PITCH_HIGH, PITCH_NORMAL, PITCH_LOW};
const MENU_TEXT kModeNames[] = {&No_Sounds, &Alarms_Only, &All_Sounds};
const U32 kModeValues[] = {TONE_MODE_SILENT, TONE_MODE_ALARMS_ONLY, TONE_MODE_ALL};

const SEMA kWaitList[] = {SEMA_MBOX_TONE,        SEMA_TIMER_TONE1,       SEMA_TIMER_TONE2,      SEMA_KEYCLICK_GOOD,
                          SEMA_KEYCLICK_BAD,     SEMA_FISH_ALARM_LARGE,  SEMA_FISH_ALARM_MEDIUM, SEMA_FISH_ALARM_SMALL,
                          0};
const SEMA kTimerSemas[] = {SEMA_TIMER_TONE1, SEMA_TIMER_TONE2, 0};

// Only the tone task touches this.
struct ToneTask {
    U32 eTonePitch;   // TONE_PITCH as read; other values play the normal pitch
    U32 eToneMode;    // TONE_MODE as read; taken as it is
    BOOLEAN bKeyclickOn;
    const TONE_BURST* pCurrentBurst; // NULL when idle
    U32 u32PulseSequence;            // pulse within the burst
    U32 u32BurstSequence;            // bursts finished
    U64 u64EdgeDueNs;                // when the armed timer's edge is due (kernel clock)
    TIMER_INFO* pclkTimer1;
};
ToneTask s_tone;

// Arms the timer for the next edge, `ticks` after the edge before it. The
// edges keep to the pattern's own schedule, not to when a step ran: a step
// that ran late arms that much shorter, so lateness does not add up over a
// long pattern and it ends when its computed length says. The timer counts
// whole ms, so it is armed for the whole ms left and WaitForEdge sleeps the
// rest. A duration of 0 (or a step already past the edge) signals at once.
void Arm(TICKS ticks, SEMA sema)
{
    s_tone.u64EdgeDueNs += (U64)ticks * 1000000u;
    const U64 now = L_CLOCK_qwGetTimeInNans();
    const U64 left = s_tone.u64EdgeDueNs > now ? s_tone.u64EdgeDueNs - now : 0;
    if (s_tone.pclkTimer1 != nullptr)
        L_TIMER_Start(s_tone.pclkTimer1, (TICKS)(left / 1000000u), 0, sema);
}

// The part of a ms the timer could not count, slept in the task: at most
// 1 ms, and never under the manual clock, whose timers fire on the edge.
void WaitForEdge()
{
    if (L_CLOCK_IsManual())
        return;
    const U64 now = L_CLOCK_qwGetTimeInNans();
    if (s_tone.u64EdgeDueNs <= now)
        return;
    const U64 rest = s_tone.u64EdgeDueNs - now;
    const struct timespec ts = {0, (long)(rest < 1000000u ? rest : 1000000u)};
    nanosleep(&ts, nullptr);
}

void StopTimer()
{
    if (s_tone.pclkTimer1 != nullptr)
        L_TIMER_Stop(s_tone.pclkTimer1);
}

float PickFrequency(const TONE_FREQUENCY& f)
{
    if (s_tone.eTonePitch == PITCH_HIGH)
        return f.fHigh;
    if (s_tone.eTonePitch == PITCH_LOW)
        return f.fLow;
    return f.fNormal;
}

// A pattern without a pulse or a burst would end before it sounds, or never
// end without sounding; it plays nothing.
bool Plays(const TONE_BURST* p) { return p != nullptr && p->u32NumPulses > 0 && p->s32RepeatCount != 0; }

void HandleTonePulseStart()
{
    StopTimer();
    const TONE_BURST* p = s_tone.pCurrentBurst;
    if (p == nullptr)
        return;
    if (s_tone.u32PulseSequence >= T_TONE_u32PulsesPlayed(p)) {
        s_tone.u32BurstSequence++;
        s_tone.u32PulseSequence = 0;
        // Any negative count repeats without end.
        if (p->s32RepeatCount > 0 && s_tone.u32BurstSequence >= (U32)p->s32RepeatCount)
            s_tone.pCurrentBurst = nullptr;
        else
            Arm(p->ticksSpaceBetweenBurstDuration, SEMA_TIMER_TONE2);
        return;
    }
    const TONE_PULSE& pulse = p->tone[s_tone.u32PulseSequence];
    H_TONE_vStartTone(PickFrequency(pulse.sFreq));
    Arm(pulse.ticksToneDuration, SEMA_TIMER_TONE1);
}

void HandleTonePulseCompletion()
{
    H_TONE_vStopTone();
    StopTimer();
    const TONE_BURST* p = s_tone.pCurrentBurst;
    if (p == nullptr)
        return;
    const TICKS space = p->tone[s_tone.u32PulseSequence].ticksSpaceDuration;
    Arm(space == 0 ? 1 : space, SEMA_TIMER_TONE2);
    s_tone.u32PulseSequence++;
}

// Replaces whatever plays, in the middle of a pulse too.
void GenerateTone(const TONE_BURST* p)
{
    if (!Plays(p))
        return;
    // An expiry of the pattern cut off must not step the new one.
    L_SEMA_SetPendingMultiple(kTimerSemas);
    s_tone.pCurrentBurst = p;
    s_tone.u32PulseSequence = 0;
    s_tone.u32BurstSequence = 0;
    s_tone.u64EdgeDueNs = L_CLOCK_qwGetTimeInNans();
    HandleTonePulseStart();
}

void HandlePlayTone(const MSG_PLAY_TONE* m)
{
    if (s_tone.eToneMode == TONE_MODE_ALARMS_ONLY && !m->bAlarmTone)
        return;
    if (s_tone.eToneMode == TONE_MODE_SILENT)
        return;
    const TONE_BURST* p = T_TONE_pStandardTone(m->StandardToneID);
    // An alarm's tone is logged, so a run shows which one sounded.
    if (m->bAlarmTone && p != nullptr)
        log_me("[%d]%s: alarm tone %d", __LINE__, __func__, (int)m->StandardToneID);
    GenerateTone(p != nullptr ? p : m->pCustomTone);
}

// Clicks and fish sounds never cut a pattern: one asked for while another
// plays is dropped, not kept for later.
void PlayIfIdle(const TONE_BURST* p)
{
    if (s_tone.pCurrentBurst == nullptr)
        GenerateTone(p);
}

void HandleKeyclick(const TONE_BURST* p)
{
    // Logged whether or not it sounds: the answer to every key press.
    log_me("[%d]%s: key click %s", __LINE__, __func__, p == &toneKeyClickGood ? "good" : "bad");
    if (s_tone.bKeyclickOn && s_tone.eToneMode == TONE_MODE_ALL)
        PlayIfIdle(p);
}

void HandleFish(const TONE_BURST* p)
{
    if (s_tone.eToneMode != TONE_MODE_SILENT)
        PlayIfIdle(p);
}

void HandlePitch(U32 v)
{
    if (v < PITCH_HIGH || v > PITCH_LOW) {
        // Written back in range; the write brings its own change message.
        H_DATABASE_bUpdateValueU32(FCID_STON, v == 0 ? PITCH_HIGH : PITCH_LOW, P_NORMAL);
        return;
    }
    if (v == s_tone.eTonePitch)
        return;
    s_tone.eTonePitch = v;
    if (s_tone.eToneMode != TONE_MODE_SILENT)
        GenerateTone(&toneTestBurst);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    if (!m->bValid)
        return;
    if (m->FourCharId == FCID_CKCK)
        s_tone.bKeyclickOn = m->dbValue.u32Val != 0 ? TRUE : FALSE;
    else if (m->FourCharId == FCID_STMD)
        s_tone.eToneMode = m->dbValue.u32Val;
    else if (m->FourCharId == FCID_STON)
        HandlePitch(m->dbValue.u32Val);
}

void SetDefaultSettings()
{
    H_DATABASE_bUpdateEverythingU32(FCID_STON, kDefaultPitch, P_NORMAL, D_UNKNOWN, &Alarm_Tone, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_STMD, kDefaultMode, P_NORMAL, D_UNKNOWN, &Tone_Mode, DB_NEVER_EXPIRES);
}

// The beeper falls silent and what played is dropped, so no later pulse
// sounds it again; requests are still served.
void HandleShutdown()
{
    s_tone.pCurrentBurst = nullptr;
    StopTimer();
    L_SEMA_SetPendingMultiple(kTimerSemas);
    H_TONE_vStopTone();
}

void RegisterMenuItems()
{
    U_MENU_bRegisterMainSelectorMenu(&Alarm_Tone, &Alarms, MENU_TONE_FREQUENCY, FCID_STON, 3, kPitchNames,
                                     kPitchValues, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&Sound_Control, &Setup, MENU_TONE_MODE, FCID_STMD, 3, kModeNames, kModeValues,
                                     M_ADVANCED);
}

} // namespace

const TONE_BURST* T_TONE_pStandardTone(TONE_SEQUENCE eTone)
{
    if (eTone < TONE_TEST || eTone >= NUM_STANDARD_TONES)
        return nullptr;
    return kStandardTones[eTone - 1];
}

U32 T_TONE_u32PulsesPlayed(const TONE_BURST* pBurst)
{
    // The table holds five pulse slots; a larger count would read past it.
    return pBurst->u32NumPulses < TONE_MAX_PULSES ? pBurst->u32NumPulses : TONE_MAX_PULSES;
}

U32 T_TONE_u32CalculateToneLength(TONE_SEQUENCE tone_sequence, const TONE_BURST* ptone_burst)
{
    const TONE_BURST* p = T_TONE_pStandardTone(tone_sequence);
    if (p == nullptr)
        p = ptone_burst;
    // A pattern without a burst or without a pulse plays nothing.
    const U32 n = p != nullptr ? T_TONE_u32PulsesPlayed(p) : 0;
    if (n == 0 || p->s32RepeatCount == 0)
        return 0;
    U64 burst = p->ticksSpaceBetweenBurstDuration;
    for (U32 i = 0; i < n; i++)
        burst += (U64)p->tone[i].ticksToneDuration + p->tone[i].ticksSpaceDuration;
    // An endless pattern (-1, and any other negative count) is one burst
    // long: the alarm task times its reminders by it.
    const U64 bursts = p->s32RepeatCount < 0 ? 1 : (U64)p->s32RepeatCount;
    const U64 total = burst * bursts;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)total;
}

void T_TONE_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_TONE_vMain", (long)syscall(SYS_gettid));
    if (s_tone.pclkTimer1 != nullptr)
        L_TIMER_Release(s_tone.pclkTimer1);
    s_tone = ToneTask{};
    H_TONE_vInit();
    U_TASK_MAILBOX_vPublish(FCID_TTON, M_TONE, "Somebody else registered the Tone Task Maibox", __FILE__, __LINE__);
    H_DATABASE_bUpdateEverythingU32(FCID_STON, kDefaultPitch, P_DEFAULT_SETTING, D_UNKNOWN, &Alarm_Tone,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_STMD, kDefaultMode, P_DEFAULT_SETTING, D_UNKNOWN, &Tone_Mode,
                                    DB_NEVER_EXPIRES);
    U32 v = kDefaultPitch;
    H_DATABASE_bFetchValidU32(FCID_STON, &v);
    s_tone.eTonePitch = v;
    H_DATABASE_bRegisterForDataWithConditions(FCID_STON, M_TONE, TRUE, FALSE, FALSE);
    v = kDefaultMode;
    if (!H_DATABASE_bFetchValidU32(FCID_STMD, &v))
        H_DATABASE_bUpdateValueU32(FCID_STMD, kDefaultMode, P_NORMAL);
    s_tone.eToneMode = v;
    H_DATABASE_bRegisterForDataWithConditions(FCID_STMD, M_TONE, TRUE, FALSE, FALSE);
    s_tone.bKeyclickOn = TRUE;
    H_DATABASE_bUpdateEverythingBoolean(FCID_CKCK, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CKCK, M_TONE, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SICE, M_TONE, TRUE, FALSE, FALSE);
    RegisterMenuItems();
    s_tone.pclkTimer1 = L_TIMER_Allocate();
    if (s_tone.eToneMode == TONE_MODE_ALL)
        GenerateTone(&toneStartBurst);
}

void T_TONE_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_PLAY_TONE:
        HandlePlayTone(reinterpret_cast<MSG_PLAY_TONE*>(gm));
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        SetDefaultSettings();
        break;
    case CMD_ID_SHUTDOWN:
        HandleShutdown();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_TONE_vHandleSemaphore(SEMA s)
{
    switch (s) {
    case SEMA_MBOX_TONE:
        while (MsgHeader* m = L_MBOX_Receive(M_TONE))
            T_TONE_vHandleMessage(m);
        break;
    case SEMA_TIMER_TONE1:
        WaitForEdge();
        HandleTonePulseCompletion();
        break;
    case SEMA_TIMER_TONE2:
        WaitForEdge();
        HandleTonePulseStart();
        break;
    case SEMA_KEYCLICK_GOOD:
        HandleKeyclick(&toneKeyClickGood);
        break;
    case SEMA_KEYCLICK_BAD:
        HandleKeyclick(&toneKeyClickBad);
        break;
    case SEMA_FISH_ALARM_LARGE:
        HandleFish(&toneLargeFish);
        break;
    case SEMA_FISH_ALARM_MEDIUM:
    case SEMA_FISH_ALARM_SMALL:
        HandleFish(&toneSmallFish);
        break;
    default:
        break;
    }
}

const SEMA* T_TONE_pWaitList(void) { return kWaitList; }

BOOLEAN T_TONE_bPlaying(void) { return s_tone.pCurrentBurst != nullptr ? TRUE : FALSE; }

void T_TONE_vMain(void)
{
    T_TONE_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        if (s > 0)
            T_TONE_vHandleSemaphore(s);
        else
            L_TASK_ExitIfStopped();
    }
}

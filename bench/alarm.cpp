// Alarm task costs: drawing the alarm layer into an 800 x 480 page (the
// view task redraws it with every refresh, board budget one per 100 ms), and
// the handling of a raised alarm up to its first tone request.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_internal.h"

namespace {

// A mailbox no task of this program reads stands in for the tone task's.
constexpr MBOX kTone = M_ROVEO_REMOTE;

void Init()
{
    static bool done = false;
    if (done)
        return;
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    G_TRUETYPE_bInit();
    H_DATABASE_bUpdateEverythingU32(FCID_TTON, kTone, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    talarm::vInit();
    done = true;
}

void Noop() {}

ALARM_SET_MESSAGE* NewAlarm(CMD_ID cmd, ALARM_PRIORITY slot)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = cmd;
    m->Priority = slot;
    strcpy(m->sText, "Off Course Alarm");
    m->pMessageString = m->sText;
    m->InitialToneID = TONE_GENERAL_ALERT;
    m->ReminderToneID = TONE_ALARM_ALERT;
    m->pLeftChoice = "Stop";
    m->pRightChoice = "Go";
    m->pFunctionCbLeftKeyAction = Noop;
    m->pFunctionCbRightKeyAction = Noop;
    return m;
}

void ClearSlot(ALARM_PRIORITY slot)
{
    auto* c = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(c, 0, sizeof *c);
    c->header.Cmd = CMD_ID_CLEAR_ALARM;
    c->Priority = slot;
    T_ALARM_vHandleMessage(&c->header.msghdr);
}

void Drain()
{
    while (MsgHeader* m = L_MBOX_Receive(kTone))
        H_MEMORY_vFree(m);
}

void DrawLayer(benchmark::State& state, CMD_ID cmd)
{
    Init();
    T_ALARM_vHandleMessage(&NewAlarm(cmd, NAV_OFF_COURSE_ALARM)->header.msghdr);
    Drain();
    std::vector<U16> px(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmapHeader();
    b->pBuffer = reinterpret_cast<U32*>(px.data());
    WINDOW_SPECIFICATION w = {};
    for (auto _ : state) {
        talarm::vDrawCurrentAlarm(b, &w);
        benchmark::DoNotOptimize(px.data());
    }
    G_BUFFERS_vFreeFullScreenBitmapHeader(b);
    ClearSlot(NAV_OFF_COURSE_ALARM);
    Drain();
}

void BM_AlarmLayerPlainBanner(benchmark::State& state) { DrawLayer(state, CMD_ID_SET_ALARM); }
void BM_AlarmLayerTwoChoiceDialog(benchmark::State& state) { DrawLayer(state, CMD_ID_SET_EXT_ALARM); }

// One raise handled until its first tone request waits in the tone
// mailbox, then its clear: the alarm task's share of the latency from an
// ALARM_SET_MESSAGE to the tone task's MSG_PLAY_TONE.
void BM_RaiseToFirstToneRequestAndClear(benchmark::State& state)
{
    Init();
    for (auto _ : state) {
        T_ALARM_vHandleMessage(&NewAlarm(CMD_ID_SET_ALARM, NAV_OFF_COURSE_ALARM)->header.msghdr);
        MsgHeader* tone = L_MBOX_Receive(kTone);
        benchmark::DoNotOptimize(tone);
        if (tone != nullptr)
            H_MEMORY_vFree(tone);
        ClearSlot(NAV_OFF_COURSE_ALARM);
    }
}

} // namespace

BENCHMARK(BM_AlarmLayerPlainBanner);
BENCHMARK(BM_AlarmLayerTwoChoiceDialog);
BENCHMARK(BM_RaiseToFirstToneRequestAndClear);
BENCHMARK_MAIN();

// The countdown timer with every task it talks to replaced by a recording
// mailbox, on the manual clock: what it asked of the view, keyboard, menu and
// alarm tasks, its clicks, and its two items.
#pragma once
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <ostream>
#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_timer.h"
#include "sensors/t_alarm_timer_internal.h"
#include "ui/u_menu.h"

namespace timertest {

// The result of TakeClick: the accepted key click, the refused one, or neither.
enum Click { NONE, GOOD, BAD };

// Each message the timer sends is reduced to its command and up to three numbers, so that whole
// exchanges can be compared as vectors.
struct Sent {
    U32 cmd;
    S64 a; // layer, key mask, menu title or alarm id
    S64 b; // key state, action, initial tone
    S64 c; // draw function, cursor mode, reminder tone
};

// The field-by-field equality lets EXPECT_EQ compare vectors of Sent.
inline bool operator==(const Sent& x, const Sent& y)
{
    return x.cmd == y.cmd && x.a == y.a && x.b == y.b && x.c == y.c;
}
// gtest calls this to print a Sent when a comparison fails.
inline void PrintTo(const Sent& s, std::ostream* os)
{
    *os << "{" << s.cmd << ", " << s.a << ", " << s.b << ", " << s.c << "}";
}

// The fake task mailboxes the timer finds through the dictionary.
constexpr MBOX kView = M_VIEW, kKeys = M_KEYB, kMenu = M_MENU, kAlarm = M_ALARM;

// Stands in a recording mailbox for the view, keyboard, menu and alarm tasks, and drives the timer
// with direct calls on the manual clock.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        // The kernel and font engine are set up only once per process. The dictionary and the
        // timer state are rebuilt for each test.
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
        });
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        Publish(TRUE);
        talarmtimer::ResetState();
        DrainAll();
        // Any click left over from an earlier test is consumed before the test begins.
        TakeClick();
    }
    void TearDown() override
    {
        DrainAll();
        talarmtimer::ResetState();
    }

    // Each mailbox entry is deleted before it is written. With FALSE, the timer finds no mailbox
    // at all and sends nothing.
    static void Publish(BOOLEAN on)
    {
        const std::pair<FOURCHARID, MBOX> boxes[] = {
            {FCID_TVUE, kView}, {FCID_TKBD, kKeys}, {FCID_TMNU, kMenu}, {FCID_TALR, kAlarm}};
        for (auto& b : boxes) {
            H_DATABASE_vDeleteEntry(b.first);
            if (on)
                H_DATABASE_bUpdateEverythingU32(b.first, (U32)b.second, P_NORMAL, D_MAILBOX, nullptr,
                                                DB_NEVER_EXPIRES);
        }
    }

    static talarmtimer::TimerState& S() { return talarmtimer::State(); }

    // The accepted or refused click since the last look (at most one).
    static Click TakeClick()
    {
        // Signalling a semaphore that is already signalled returns -lsSEMA_OVERRUN, which shows
        // the timer clicked since the last look. SetPending then rearms it for the next look.
        auto was = [](SEMA s) {
            bool w = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
            L_SEMA_SetPending(s);
            return w;
        };
        bool good = was(SEMA_KEYCLICK_GOOD), bad = was(SEMA_KEYCLICK_BAD);
        // Both clicks at once would mean a single key was both accepted and refused.
        EXPECT_FALSE(good && bad) << "both clicks for one key";
        return good ? GOOD : bad ? BAD : NONE;
    }

    // Each message is reduced to a Sent according to its command, and the fields that must never
    // vary are checked along the way. Commands not listed, such as clearing the menu, keep only
    // their command.
    static std::vector<Sent> Drain(MBOX box)
    {
        std::vector<Sent> out;
        while (MsgHeader* m = L_MBOX_Receive(box)) {
            // Every message starts with the generic header, so Cmd can be read before the concrete
            // type is known.
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            Sent s{(U32)g->Cmd, 0, 0, 0};
            switch (g->Cmd) {
            case CMD_ID_REGISTER_LAYER: {
                auto* r = reinterpret_cast<MSG_REGISTER_LAYER*>(m);
                s = {s.cmd, r->layer, r->where_used, (S64)(intptr_t)r->pDrawFunction};
                break;
            }
            case CMD_ID_UNREGISTER_LAYER:
                s.a = reinterpret_cast<MSG_UNREGISTER_LAYER*>(m)->layer;
                break;
            case CMD_ID_REGISTER_FOR_KEYS: {
                auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m);
                // The keys are always requested for the alarm mailbox, with alarm usage.
                EXPECT_EQ(r->mailbox, M_ALARM);
                EXPECT_EQ(r->usage, REGISTER_ALARM);
                s = {s.cmd, r->keys, r->state, r->cursor_mode};
                break;
            }
            case CMD_ID_UNREGISTER_FOR_KEYS:
                EXPECT_EQ(reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m)->mailbox, M_ALARM);
                s.a = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m)->keys;
                break;
            case CMD_ID_REGISTER_MENU_ITEM: {
                auto* r = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
                EXPECT_EQ(r->pTabName, &Alarms);
                EXPECT_EQ(r->descriptor.menuUserLevel, M_BASIC);
                s = {s.cmd, (S64)(intptr_t)r->descriptor.pMenuName,
                     (S64)(intptr_t)r->descriptor.parameters.action.pt2Function, r->descriptor.menuPriority};
                break;
            }
            case CMD_ID_UNREGISTER_MENU_ITEM:
                s.a = (S64)(intptr_t)reinterpret_cast<MSG_REMOVE_MENU*>(m)->pMenuName;
                break;
            case CMD_ID_SET_ALARM: {
                auto* r = reinterpret_cast<ALARM_SET_MESSAGE*>(m);
                // The timer alarm carries no text, cancel function or custom tone; only its
                // priority and standard tones vary.
                EXPECT_EQ(r->pMessageString, nullptr);
                EXPECT_EQ(r->pFunctionAlarmCancel, nullptr);
                EXPECT_EQ(r->pInitialCustomTone, nullptr);
                EXPECT_EQ(r->pReminderCustomTone, nullptr);
                s = {s.cmd, r->Priority, r->InitialToneID, r->ReminderToneID};
                break;
            }
            case CMD_ID_CLEAR_ALARM:
                s.a = reinterpret_cast<ALARM_CLEAR_MESSAGE*>(m)->Priority;
                break;
            default:
                break;
            }
            // The message is freed once it has been copied, so the returned vector holds no
            // message memory.
            H_MEMORY_vFree(m);
            out.push_back(s);
        }
        return out;
    }
    static void DrainAll()
    {
        for (MBOX b : {kView, kKeys, kMenu, kAlarm})
            Drain(b);
    }

    static S32 Itaw()
    {
        // -1 is returned only when ITAW was never written, and that case fails the test as well.
        S32 v = -1;
        EXPECT_TRUE(H_DATABASE_bFetchValidS32(FCID_ITAW, &v)) << "ITAW never written";
        return v;
    }
    static U32 Staw()
    {
        // This value is returned only if STAW is missing, and that case fails the test.
        U32 v = 12345678;
        EXPECT_TRUE(H_DATABASE_bFetchValidU32(FCID_STAW, &v)) << "STAW never written";
        return v;
    }
    static void SetStaw(U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_STAW, v, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    }

    // Builds a key message on the stack and hands it straight to the timer's key handler. The
    // result tells whether the timer took the key.
    static BOOLEAN Key(U32 key, CURSOR_POSITION c = CURSOR_ILLEGAL, KEY_STATE st = KEY_DOWN)
    {
        MSG_KEY_CHANGE k;
        // Zeroing first leaves every field not set below at 0.
        memset(&k, 0, sizeof k);
        k.header.Cmd = CMD_ID_KEY_CHANGE;
        k.key = key;
        k.state = st;
        k.cursor = c;
        return T_ALARM_bHandleTimerKey(&k);
    }

    // Moves the millisecond clock to `ms` (mod 2^32) forwards.
    static void ClockTo(U32 ms) { L_CLOCK_Advance(ms - H_TICK_u32ReadFreeRunningTimerInMilliSeconds()); }

    // One check a second, `n` times.
    static void Seconds(int n)
    {
        // The clock moves a full second before each check, so the n-th check sees n seconds
        // elapsed.
        for (int i = 0; i < n; i++) {
            L_CLOCK_Advance(1000);
            T_ALARM_vCheckTimer();
        }
    }
};

} // namespace timertest

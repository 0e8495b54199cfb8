// A fresh store, dictionary and message-box queue for each test of the
// navigation edit screens, with the keyboard and view tasks' mailboxes
// published so the registrations the screens send can be read, and a fake
// keypad that hands key messages to the screens' dispatcher.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navscreens/t_nav_edit.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// What the screens sent the keyboard and view tasks, in order.
struct Registered {
    CMD_ID cmd;
    U32 keys = 0;            // key mask, or the layer id
    BOOLEAN repeat = FALSE;
    S32 mode = 0;            // CURSOR_MODE
    S32 usage = 0;           // KEY_USAGE
    S32 where = 0;           // the views a layer is shown in
    DRAW_FUNCTION* draw = nullptr;
    bool operator==(const Registered&) const = default;
};

class NavEditTest : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
            G_TRUETYPE_bInit();
        });
    }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        tnavedit::ResetState();
        tmessagebox::ResetState();
        Publish(FCID_TKBD, M_KEYB);
        Publish(FCID_TVUE, M_VIEW);
        Registrations();
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        tnavedit::ResetState();
        tmessagebox::ResetState();
        Registrations();
        NavStoreTest::TearDown();
    }
    static void Publish(FOURCHARID key, MBOX box)
    {
        H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    // Every registration sent since the last look.
    static std::vector<Registered> Registrations()
    {
        std::vector<Registered> out;
        for (MBOX box : {M_KEYB, M_VIEW})
            while (MsgHeader* m = L_MBOX_Receive(box)) {
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
                if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
                    auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g);
                    out.push_back({g->Cmd, r->keys, r->repeat, (S32)r->cursor_mode, (S32)r->usage, 0, nullptr});
                } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                    out.push_back({g->Cmd, reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(g)->keys});
                } else if (g->Cmd == CMD_ID_REGISTER_LAYER) {
                    auto* r = reinterpret_cast<MSG_REGISTER_LAYER*>(g);
                    out.push_back({g->Cmd, (U32)r->layer, FALSE, 0, 0, (S32)r->where_used, r->pDrawFunction});
                } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
                    out.push_back({g->Cmd, (U32)reinterpret_cast<MSG_UNREGISTER_LAYER*>(g)->layer});
                }
                H_MEMORY_vFree(m);
            }
        return out;
    }
    // TRUE when `s` was signalled since the last look; it is then cleared.
    static bool Signalled(SEMA s)
    {
        const bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
    // The click a key gave: 1 accepted, -1 refused, 0 none.
    static int Clicked()
    {
        const bool good = Signalled(SEMA_KEYCLICK_GOOD), bad = Signalled(SEMA_KEYCLICK_BAD);
        return good ? (bad ? 2 : 1) : (bad ? -1 : 0);
    }
    static MSG_KEY_CHANGE KeyMsg(U32 key, CURSOR_POSITION dir = CURSOR_NORTH, U32 count = 1)
    {
        MSG_KEY_CHANGE k{};
        k.key = key;
        k.state = KEY_DOWN;
        k.count = count;
        k.cursor = key == KEY_CURSOR ? dir : CURSOR_NORTH;
        return k;
    }
    // The fake keypad: one press to the screens' dispatcher.
    static BOOLEAN Press(U32 key, CURSOR_POSITION dir = CURSOR_NORTH, U32 count = 1)
    {
        const MSG_KEY_CHANGE k = KeyMsg(key, dir, count);
        return T_NAV_EDIT_bHandleKeys(&k);
    }
    static BOOLEAN Up(U32 count = 1) { return Press(KEY_CURSOR, CURSOR_NORTH, count); }
    static BOOLEAN Down(U32 count = 1) { return Press(KEY_CURSOR, CURSOR_SOUTH, count); }
    static BOOLEAN Right() { return Press(KEY_CURSOR, CURSOR_EAST); }
    static BOOLEAN Left() { return Press(KEY_CURSOR, CURSOR_WEST); }

    // Answers the shown confirmation as the message-box task does; FALSE
    // when none was shown.
    static bool Answer(bool yes)
    {
        const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
        if (head == nullptr)
            return false;
        MESSAGEBOX_ACTION a = yes ? head->pYes : head->pNo;
        const char* text = head->pStatement;
        if (a != nullptr)
            a();
        T_MESSAGEBOX_vRemoveAllMatching(text);
        return true;
    }
    static U32 U(FOURCHARID id)
    {
        U32 v = 0xDEADBEEF;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    // Waypoints named as given, one a slot.
    void Waypoints(std::initializer_list<const char*> names)
    {
        S32 i = 0;
        for (const char* n : names) {
            ++i;
            WAYPOINT w = Wpt(n, 1000 * i, 2000 * i);
            w.u32DateTime = 1500000000 + (U32)i;
            Add(w);
        }
    }
};

// The manager page with its forms: keys through the page's dispatch, the
// open edit window, the navigation notes the forms raise (read from the
// alarm task's mailbox) and confirmation answers.
#pragma once
#include <string>
#include <vector>

#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "sensors/t_alarm.h"
#include "ui/t_messagebox_internal.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/wpm_support.h"

class FormTest : public WpmTest {
protected:
    void SetUp() override
    {
        WpmTest::SetUp();
        Notes();
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        *T_NAV_GROUP_pEditState() = T_NAV_GROUP_EDIT_STATE{};
        tmessagebox::ResetState();
    }
    void TearDown() override
    {
        // Questions left unanswered ("Save Changes?", "Exit and Discard?")
        // must not reach the next test.
        tmessagebox::ResetState();
        Notes();
        *T_NAV_GROUP_pEditState() = T_NAV_GROUP_EDIT_STATE{};
        WpmTest::TearDown();
    }
    // Texts of the notes and errors raised since the last call.
    static std::vector<std::string> Notes()
    {
        std::vector<std::string> out;
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM || g->Cmd == CMD_ID_SET_EXT_ALARM) {
                auto* s = reinterpret_cast<ALARM_SET_MESSAGE*>(m);
                out.push_back(s->pMessageString != nullptr ? s->pMessageString : "");
            }
            H_MEMORY_vFree(m);
        }
        return out;
    }
    static BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE m = wpm::Key(key, c);
        return T_NAV_GROUP_bHandleKeys(&m);
    }
    static BOOLEAN Right() { return Press(KEY_CURSOR, CURSOR_EAST); }
    static BOOLEAN Left() { return Press(KEY_CURSOR, CURSOR_WEST); }
    static BOOLEAN Up() { return Press(KEY_CURSOR, CURSOR_NORTH); }
    static BOOLEAN Down() { return Press(KEY_CURSOR, CURSOR_SOUTH); }
    // The open edit window, or NULL.
    static POPUP_EDIT_WINDOW* Open()
    {
        POPUP_WINDOW* p = Page().pPopupWindow;
        return p != nullptr && p->bActive ? reinterpret_cast<POPUP_EDIT_WINDOW*>(p) : nullptr;
    }
    static U32 Sgid()
    {
        U32 n = 0;
        BOOLEAN valid = FALSE;
        if (!H_DATABASE_bFetchU32(FCID_SGID, &n, &valid, nullptr) || !valid)
            return 0;
        return n;
    }
    static void SetSgid(U32 n)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_SGID, n, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    // Text of a one-byte or 8-bit text field.
    static std::string Text(const EDIT_FIELD& f) { return std::string(f.value_string); }
    // Replaces a text field's 8-bit text (the keys' job; tests set it whole).
    static void SetText(EDIT_FIELD& f, const char* text)
    {
        memset(f.value_string, 0, f.string_len + 1u);
        strncpy(f.value_string, text, f.string_len);
    }
    // Every slot of the table taken: no group, body or waypoint fits.
    void FillAllSlots()
    {
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
                Poke(s, Wpt("FULL", 10 + (S32)s, 20));
    }
};

// The manager over a store with a group "G" (the default group) of
// waypoints and routes, the route editing's operations installed, and the
// notes the alarm task would show collected from its mailbox.
#pragma once
#include <string>
#include <vector>

#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "navigation/t_nav_route.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "sensors/t_alarm.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_route.h"
#include "wpmanager/t_nav_group_route_internal.h"
#include "wpmanager/wpm_support.h"

class RouteTest : public WpmTest {
protected:
    std::vector<U16> wp;   // W100..W108, in G
    U16 group = NAV_ID_NONE;

    void SetUp() override
    {
        WpmTest::SetUp();
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        T_NAV_GROUP_OPS ops{};
        ops.pfnRouteEditChangeWaypointOrder = [](U16 i, U32 up) {
            T_NAV_GROUP_vRouteEditChangeWaypointOrder((S32)i, up != 0 ? TRUE : FALSE);
        };
        ops.pfnDiscardChangesConfirm = T_NAV_GROUP_vDiscardChangesConfirm;
        T_NAV_GROUP_vSetOps(&ops);
        *T_NAV_GROUP_pRouteEdit() = T_NAV_GROUP_ROUTE_EDIT{NAV_ID_NONE, {}, {}, {}, NAV_ID_NONE, NAV_ID_NONE};
        *T_NAV_GROUP_pEditState() = T_NAV_GROUP_EDIT_STATE{};
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = NAV_ID_NONE;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        g.u32DateTime = 1500000000;
        strncpy(g.sName, "G", sizeof g.sName - 1);
        group = T_NAV_GROUP_DATA_nNewGroup(&g);
        for (int i = 0; i < 9; i++) {
            WAYPOINT w = Wpt(("W" + std::to_string(100 + i)).c_str(), 1000000 + 20000 * i, 4000000 + 15000 * i);
            const U16 s = Add(w);
            wp.push_back(s);
        }
        Notes();
    }
    void TearDown() override
    {
        // Navigation started by a test ends with it.
        T_NAV_vEndNavigationNow();
        Notes();
        WpmTest::TearDown();
    }

    // A route stored through the store (its file written) and linked into G.
    U16 StoreRoute(const char* name, const std::vector<U16>& pts, U32 date = 1500000000)
    {
        ROUTE r = Rte(name, pts, date);
        const U16 index = T_NAV_nAddRoute(&r);
        EXPECT_NE(index, NAV_ID_NONE);
        const U16 id = (U16)(NAV_ID_ROUTE_BASE + index);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, id));
        return id;
    }
    // Links the waypoints into G and opens the manager there.
    void Open()
    {
        for (U16 w : wp)
            T_NAV_GROUP_DATA_bAddLink(group, w);
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), group));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        T_NAV_GROUP_vSetup();
        Clicks();
    }
    static void Fix()
    {
        H_DATABASE_bUpdateValueS32(FCID_ILAT, 4000000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, 1000000, P_NORMAL);
    }
    static BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE m = wpm::Key(key, c);
        return T_NAV_GROUP_bHandleKeys(&m);
    }
    // The group's body chain holds the id.
    static bool InGroup(U16 g, U16 id)
    {
        U16 b = T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex;
        for (int n = 0; b != NAV_ID_NONE && n < 3000; n++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(b);
            if (s == nullptr)
                break;
            for (U16 item : s->body.u16Item)
                if (item == id)
                    return true;
            b = s->body.u16NextIndex;
        }
        return false;
    }
    static ROUTE RouteOf(const char* name, std::vector<U16> pts, U32 date = 1500000000) { return Rte(name, pts, date); }
    static void Highlight(U16 id) { T_NAV_GROUP_bEnterDirectory(Page().u16CurrentGroupID, id); }
    static std::vector<U16> Points(U16 id)
    {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        return std::vector<U16>(r->anWaypoint, r->anWaypoint + (r->nCount <= 50 ? r->nCount : 0));
    }
    // The texts sent to the alarm task since the last call.
    static std::vector<std::string> Notes()
    {
        std::vector<std::string> out;
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM) {
                const char* t = reinterpret_cast<ALARM_SET_MESSAGE*>(m)->pMessageString;
                out.push_back(t != nullptr ? t : "");
            }
            H_MEMORY_vFree(m);
        }
        return out;
    }
    // Types a name into the open form's name field.
    static void TypeName(POPUP_EDIT_WINDOW* w, const char* name)
    {
        EDIT_FIELD& f = w->pEditFields[0];
        memset(f.value_string, 0, T_NAV_GROUP_EDIT_u32TextBytes(f.string_len));
        strncpy(f.value_string, name, f.string_len);
    }
    // Down to the form's Save row and right on it; TRUE when the form closed.
    static BOOLEAN SaveForm(POPUP_EDIT_WINDOW* w)
    {
        EXPECT_EQ(Page().pPopupWindow, &w->parent);
        for (int i = 0; i < 8; i++) {
            const EDIT_FIELD* f = T_NAV_GROUP_pEditFocusedField(w);
            if (f != nullptr && f->type == EDIT_TYPE_SAVE)
                break;
            Press(KEY_CURSOR, CURSOR_SOUTH);
        }
        Press(KEY_CURSOR, CURSOR_EAST);
        return w->parent.bActive ? FALSE : TRUE;
    }
    // Yes to the confirmation on screen ("Exit and Discard?").
    static void AnswerYes()
    {
        const MESSAGEBOX_CONF_NODE* q = T_MESSAGEBOX_pHeadConf();
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->pStatement, "Exit and Discard?");
        const MESSAGEBOX_ACTION yes = q->pYes;
        T_MESSAGEBOX_vRemoveAllMatching("Exit and Discard?");
        yes();
    }
};

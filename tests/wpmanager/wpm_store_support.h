// A small store built through the store's own functions (files written), for
// the selection and deletion tests, with the navigation engine's route state
// and its notes to the alarm task observable.
//
//   root
//   +- NAV      group: TRIP (route N1 N2 N3), N1, N2, N3
//   +- OUTER    group: MID group: DEF group (the default group), D1
//   +- A        group: W, A1
//   +- B        group: W, TWICE (route W X W)
//   +- MARKS    group: TGT, GRID, MOB
//   +- LOOSE    waypoint, TRK track
#pragma once
#include <string>
#include <vector>

#include "core/u_lang_texts.h"
#include "kernel/l_mbox.h"
#include "navigation/t_nav_confirm_internal.h"
#include "navigation/t_nav_route.h"
#include "platform/p_cmd_ids.h"
#include "sensors/t_alarm.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "wpmanager/t_nav_group_delete.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_select_internal.h"
#include "wpmanager/wpm_support.h"

// The active route's reset, as the navigation tests reach it.
void T_NAV_ROUTE_vResetState(void);

class WpmStoreTest : public WpmTest {
protected:
    // The ids SetUp gets back from the store's own add functions. They stay 0 until SetUp runs, so
    // a test reads them only after the fixture is built.
    U16 nav = 0, trip = 0, n1 = 0, n2 = 0, n3 = 0;
    U16 outer = 0, mid = 0, def = 0, d1 = 0;
    // w is linked into both A and B and appears twice in TWICE's points. x is only a point of
    // TWICE and is linked into no group.
    U16 a = 0, b = 0, w = 0, a1 = 0, x = 0, twice = 0;
    U16 marks = 0, tgt = 0, grid = 0, mob = 0;
    U16 loose = 0, trk = 0;

    // The route state, the message box and both waits are reset before anything is added, so
    // nothing blocks and no earlier test's question shows. The alarm mailbox is published before
    // the first add so that notes raised while building land where Notes() reads them; Notes()
    // then empties it.
    void SetUp() override
    {
        WpmTest::SetUp();
        T_NAV_ROUTE_vResetState();
        T_NAV_ROUTE_vInstall();
        tmessagebox::ResetState();
        tnavconfirm::s_confirm.pfnWait = nullptr;
        g_pfnNavGroupSelectPause = nullptr;
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        Notes();
        // Each waypoint takes px += 1000 with y 500, so every record has its own position: N1 at x
        // 2000, N2 at 3000, N3 at 4000, and so on down to LOOSE.
        S32 px = 1000;
        auto wp = [&](const char* name, U8 status = WPT_STATUS_STORED) {
            WAYPOINT r = Wpt(name, px += 1000, 500, false, status);
            return T_NAV_nAddWaypoint(&r, TRUE);
        };
        n1 = wp("N1"), n2 = wp("N2"), n3 = wp("N3");
        // Routes and items are created before the group that links them, because NewGroup links
        // its items as it makes the group.
        trip = NewRoute("TRIP", {n1, n2, n3});
        nav = NewGroup("NAV", Root(), {trip, n1, n2, n3});
        outer = NewGroup("OUTER", Root(), {});
        mid = NewGroup("MID", outer, {});
        d1 = wp("D1");
        def = NewGroup("DEF", mid, {d1});
        w = wp("W"), a1 = wp("A1"), x = wp("X");
        a = NewGroup("A", Root(), {w, a1});
        twice = NewRoute("TWICE", {w, x, w});
        b = NewGroup("B", Root(), {w, twice});
        // MOB gets WPT_STATUS_MOB, which Stored() counts as present just like WPT_STATUS_STORED.
        tgt = wp("TGT"), grid = wp("GRID"), mob = wp("MOB", WPT_STATUS_MOB);
        marks = NewGroup("MARKS", Root(), {tgt, grid, mob});
        loose = wp("LOOSE");
        T_NAV_GROUP_DATA_bAddLink(Root(), loose);
        // The track header is written in memory through its pointer rather than through an add
        // function. A nonzero u16Count is what Stored() reads as a present track.
        TRACK_HEADER* t = T_NAV_pGetTrackHeader(0);
        memset(t, 0, sizeof *t);
        t->u16Count = 3;
        t->u32DateTime = 1500000000;
        strcpy(t->sName, "TRK");
        trk = TrackId(0);
        T_NAV_GROUP_DATA_bAddLink(Root(), trk);
        // A failed ASSERT here returns from SetUp only; gtest then skips the test body.
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(def));
        // Clears the click and redraw semaphores raised while building, so a test's first Clicks()
        // reports only its own.
        Clicks();
    }
    void TearDown() override
    {
        // The route state and the message box are reset, and the mailbox drained, before the
        // FCID_TALR entry is deleted and the base store torn down.
        T_NAV_ROUTE_vResetState();
        tmessagebox::ResetState();
        Notes();
        H_DATABASE_vDeleteEntry(FCID_TALR);
        WpmTest::TearDown();
    }

    // notShared: the group's lock flag as stored.
    U16 NewGroup(const char* name, U16 parent, const std::vector<U16>& items, bool notShared = false)
    {
        GROUP_HEADER h{};
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bWpNotShared = notShared;
        h.u16ParentIndex = parent;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        h.u32DateTime = 1500000000;
        // strncpy leaves the last byte as the zero from the {} init, so a name too long is cut and
        // still ended.
        strncpy(h.sName, name, sizeof h.sName - 1);
        const U16 g = T_NAV_GROUP_DATA_nNewGroup(&h);
        EXPECT_NE(g, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(parent, g));
        for (U16 i : items)
            EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(g, i)) << name;
        return g;
    }
    static U16 NewRoute(const char* name, const std::vector<U16>& pts)
    {
        // AddRoute gives a table index; the id is NAV_ID_ROUTE_BASE plus that index, as Members()
        // and Stored() expect.
        const U16 r = AddRoute(Rte(name, pts));
        EXPECT_NE(r, NAV_ID_NONE);
        return (U16)(NAV_ID_ROUTE_BASE + r);
    }

    // ---- navigation ----
    void NavigateTrip()
    {
        // The position is set to 0,0 before the route starts. The route is a fresh record with
        // TRIP's points, not TRIP's own slot. FCID_INIP is set to 1 only after the start
        // succeeded.
        H_DATABASE_bUpdateValueS32(FCID_ILON, 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, 0, P_NORMAL);
        ROUTE r = Rte("TRIP", {n1, n2, n3});
        ASSERT_TRUE(T_NAV_bGoToRouteRecord(&r));
        H_DATABASE_bUpdateValueU32(FCID_INIP, 1, P_NORMAL);
    }
    void TargetAndGrid()
    {
        H_DATABASE_bUpdateValueU32(FCID_ITWP, tgt, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IGWP, grid, P_NORMAL);
    }

    // ---- the store ----
    static bool Stored(U16 id)
    {
        // The table is chosen by the id's kind; an id that is not a waypoint, route or group is
        // read as a track index.
        if (NAV_bIsWaypointId(id)) {
            const U8 st = T_NAV_pGetWaypoint(id)->u8Status;
            return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB;
        }
        if (NAV_bIsRouteId(id))
            return T_NAV_bRouteUsed(T_NAV_pGetRoute(NAV_u32RouteIndex(id)));
        if (NAV_bIsGroupId(id))
            return T_NAV_pGetGroupSlot(id) != nullptr &&
                   T_NAV_pGetGroupSlot(id)->header.u8Status == WPT_STATUS_GROUP_HEADER;
        return T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id))->u16Count != 0;
    }
    // The direct entries of a group, or a route's points, in order.
    static std::vector<U16> Members(U16 dir)
    {
        std::vector<U16> out;
        // A route yields its points in order, repeats included: TWICE gives w, x, w.
        if (NAV_bIsRouteId(dir)) {
            const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(dir));
            for (U32 i = 0; i < r->nCount; i++)
                out.push_back(r->anWaypoint[i]);
            return out;
        }
        U16 bd = T_NAV_pGetGroupSlot(dir)->header.u16FirstBodyIndex;
        // The walk stops at NAV_ID_ROOT_LOCK_BODY, so the root yields only the part of its chain
        // before that mark. The 3000 cap ends chains that loop.
        for (int n = 0; n < 3000 && bd != NAV_ID_NONE && bd != NAV_ID_ROOT_LOCK_BODY; n++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(bd);
            for (U16 i : s->body.u16Item)
                if (i != NAV_ID_NONE)
                    out.push_back(i);
            bd = s->body.u16NextIndex;
        }
        return out;
    }
    static bool Holds(U16 dir, U16 item)
    {
        for (U16 m : Members(dir))
            if (m == item)
                return true;
        return false;
    }

    // ---- the page ----
    // Opens the page in a directory with the item highlighted.
    void At(U16 dir, U16 item = NAV_ID_NONE)
    {
        // A sleeping page is set up first, and then forced into the item list whatever state it
        // was in.
        if (Page().eInputState == STATE_SLEEP)
            T_NAV_GROUP_vSetup();
        Page().eInputState = STATE_ITEM_LIST;
        // A route can only be entered from a group, so the root is used when the current directory
        // is not a group.
        if (NAV_bIsRouteId(dir) && NAV_bIsGroupId(Page().u16CurrentGroupID) == false)
            Page().u16CurrentGroupID = Root();
        ASSERT_TRUE(T_NAV_GROUP_bEnterDirectory(dir, item));
        if (item != NAV_ID_NONE) {
            ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), item);
        }
    }
    // Enters a route from the group that links it (its parent on the page).
    void AtRoute(U16 group, U16 route, U16 item = NAV_ID_NONE)
    {
        At(group);
        ASSERT_TRUE(T_NAV_GROUP_bEnterRoute(route, item));
        if (item != NAV_ID_NONE) {
            ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), item);
        }
    }

    // ---- the message box ----
    static std::string Question()
    {
        const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
        // Returns an empty string when no question is up or it has no statement, so tests can
        // compare without checking for null.
        return n != nullptr && n->pStatement != nullptr ? n->pStatement : "";
    }
    // Answers the shown question as the message-box task does, and drops it.
    static void Answer(bool yes)
    {
        const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
        ASSERT_NE(n, nullptr);
        // The action is read before ResetState drops the node. It runs after the reset, so a
        // question the action raises itself is left up.
        MESSAGEBOX_ACTION act = yes ? n->pYes : n->pNo;
        tmessagebox::ResetState();
        if (act != nullptr)
            act();
    }

    // ---- notes sent to the alarm task ----
    static std::vector<std::string> Notes()
    {
        std::vector<std::string> out;
        // Every message is freed whether or not it is kept; only CMD_ID_SET_ALARM texts are
        // returned.
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM)
                out.push_back(reinterpret_cast<ALARM_SET_MESSAGE*>(m)->sText);
            H_MEMORY_vFree(m);
        }
        return out;
    }
    static std::vector<GROUP_MGR_SELECTED> Selection()
    {
        std::vector<GROUP_MGR_SELECTED> out;
        GROUP_MGR_SELECTED e;
        // Reads entries by index until T_NAV_GROUP_SELECT_bGet refuses one, so the vector holds
        // the selection in its own order.
        for (U16 i = 0; T_NAV_GROUP_SELECT_bGet(i, &e); i++)
            out.push_back(e);
        return out;
    }
};

// All three fields must match, which lets EXPECT_EQ compare whole selections.
inline bool operator==(const GROUP_MGR_SELECTED& l, const GROUP_MGR_SELECTED& r)
{
    return l.u16Item == r.u16Item && l.u16Parent == r.u16Parent && l.u16Grandparent == r.u16Grandparent;
}
inline std::ostream& operator<<(std::ostream& o, const GROUP_MGR_SELECTED& e)
{
    char s[40];
    // Prints the ids in hex when a comparison fails, e.g. "{0005 in 0003 under FFFF}".
    snprintf(s, sizeof s, "{%04X in %04X under %04X}", e.u16Item, e.u16Parent, e.u16Grandparent);
    return o << s;
}

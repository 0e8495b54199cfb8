// The manager page over a fresh store: records are put straight into the
// store's tables (memory only), so tests can build chains the store's own
// functions never would (loops, duplicates, foreign ids).
#pragma once
#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav_confirm_internal.h"
#include "navigation/t_nav_route.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_share_internal.h"

namespace wpm {

// A two-byte language as the unit has it: its texts are 16-bit like the names
// (flipping only the flag would read 8-bit texts as wide ones).
inline void UseTwoByteLanguage(bool on)
{
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    if (on)
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 26, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(on ? TRUE : FALSE);
}

inline void ResetPage()
{
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    *p = T_NAV_GROUP_PAGE{};
    p->eInputState = STATE_SLEEP;
    p->u16CurrentGroupID = NAV_ID_NONE;
    p->u16ParentGroupID = NAV_ID_NONE;
    p->u16CurrentEditGroupID = NAV_ID_NONE;
    p->u16GroupIndexBackupForDelete = NAV_ID_NONE;
    p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    p->u16HighlightIndex = NAV_ID_NONE;
    T_NAV_GROUP_vSetPageParts(nullptr);
    T_NAV_GROUP_vSetOps(nullptr);
    T_NAV_GROUP_vExitAlarmMessage();
}

inline MSG_KEY_CHANGE Key(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
{
    MSG_KEY_CHANGE m{};
    m.key = key;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = c;
    return m;
}

} // namespace wpm

class WpmTest : public NavStoreTest {
protected:
    U32 nextSlot = 0;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
        });
        NavStoreTest::SetUp();
        // The manual clock never moves here: the busy notice's wait for the
        // screen and the pause per item of a bulk share would never end.
        tnavconfirm::s_confirm.pfnWait = nullptr;
        tnavgroupshare::g_pfnPause = nullptr;
        wpm::ResetPage();
        Clicks();
    }
    void TearDown() override
    {
        // A question a test left up would be taken for the next test's.
        while (T_MESSAGEBOX_pHeadConf() != nullptr)
            T_MESSAGEBOX_vResetConfState();
        // A waypoint's Go To starts a current route, the next test's otherwise.
        T_NAV_vEndNavigationNow();
        wpm::ResetPage();
        NavStoreTest::TearDown();
    }

    // Good and bad clicks since the last call.
    struct ClickCount {
        bool good, bad, redraw;
    };
    static ClickCount Clicks()
    {
        ClickCount c{L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD) != FALSE, L_SEMA_bSignalled(SEMA_KEYCLICK_BAD) != FALSE,
                     L_SEMA_bSignalled(SEMA_VIEW_UPDATE) != FALSE};
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
            L_SEMA_SetPending(s);
        return c;
    }

    // The slot under a group id, whatever it holds now.
    static GROUP_SLOT* RawSlot(U16 id)
    {
        return reinterpret_cast<GROUP_SLOT*>(T_NAV_pGetWaypoint(NAV_u32GroupSlot(id)));
    }
    U16 FreeSlot()
    {
        while (nextSlot < NAV_MAX_WAYPOINTS - 1 && T_NAV_pGetWaypoint(nextSlot)->u8Status != WPT_STATUS_FREE)
            nextSlot++;
        return (U16)nextSlot++;
    }
    U16 PokeWpt(const char* name, U8 icon = 5, U32 date = 1500000000)
    {
        U16 s = FreeSlot();
        WAYPOINT w = Wpt(name, 1000 + s, 2000);
        w.u8Icon = icon;
        w.u32DateTime = date;
        Poke(s, w);
        return s;
    }
    // A group header with its members in bodies of 12; returns the group id.
    U16 PokeGroup(const char* name, U16 parent, const std::vector<U16>& items)
    {
        const U16 h = FreeSlot();
        GROUP_SLOT g{};
        g.header.u8Status = WPT_STATUS_GROUP_HEADER;
        g.header.u16ParentIndex = parent;
        g.header.u32DateTime = 1500000000;
        strncpy(g.header.sName, name, sizeof g.header.sName - 1);
        g.header.u16FirstBodyIndex = PokeBodies(items);
        *RawSlot(NAV_ID_GROUP_BASE + h) = g;
        return (U16)(NAV_ID_GROUP_BASE + h);
    }
    U16 PokeBodies(const std::vector<U16>& items)
    {
        U16 first = NAV_ID_NONE, prev = NAV_ID_NONE;
        for (size_t i = 0; i < items.size(); i += 12) {
            const U16 b = (U16)(NAV_ID_GROUP_BASE + FreeSlot());
            GROUP_SLOT s{};
            s.body.u8Status = WPT_STATUS_GROUP_BODY;
            s.body.u16NextIndex = NAV_ID_NONE;
            for (size_t k = 0; k < 12; k++)
                s.body.u16Item[k] = i + k < items.size() ? items[i + k] : NAV_ID_NONE;
            *RawSlot(b) = s;
            if (prev == NAV_ID_NONE)
                first = b;
            else
                T_NAV_pGetGroupSlot(prev)->body.u16NextIndex = b;
            prev = b;
        }
        return first;
    }
    static U16 Body(U16 group, U32 n)
    {
        U16 b = T_NAV_pGetGroupSlot(group)->header.u16FirstBodyIndex;
        for (U32 i = 0; i < n; i++)
            b = T_NAV_pGetGroupSlot(b)->body.u16NextIndex;
        return b;
    }
    static U16 PokeRoute(U32 index, const char* name, const std::vector<U16>& pts)
    {
        *T_NAV_pGetRoute(index) = Rte(name, pts);
        return (U16)(NAV_ID_ROUTE_BASE + index);
    }
    static U16 PokeTrack(U32 index, const char* name)
    {
        TRACK_HEADER* t = T_NAV_pGetTrackHeader(index);
        memset(t, 0, sizeof *t);
        t->u16Count = 3;
        t->u32DateTime = 1500000000;
        strncpy(t->sName, name, sizeof t->sName - 1);
        return TrackId(index);
    }
    static std::vector<U16> List()
    {
        const T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        return std::vector<U16>(p->au16ListIDs, p->au16ListIDs + p->u16ListCount);
    }
    static T_NAV_GROUP_PAGE& Page() { return *T_NAV_GROUP_pPage(); }
};

// The selection fixture's store with the copy hook the store calls when an
// item goes into a group of the other sharing, a counted pause for the bulk
// sharing, and records of the other sharing for the conversion cases:
//
//   root (shared part as in the selection fixture, and its not-shared part:)
//   +- LOCKED   not-shared group (the one with NSW1, NSW2, NSR route NSW1 NSW2)
//   +- NSW3     not-shared waypoint
//   MIXED (shared group in the root) holds the not-shared waypoint NSW4,
//   LOCKED holds the shared waypoint SW5: records of the other sharing.
#pragma once
#include <algorithm>

#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_share.h"
#include "wpmanager/t_nav_group_share_internal.h"
#include "wpmanager/wpm_store_support.h"

namespace wpmdupe {
inline U32 g_nPauses = 0;
inline void CountPause(TICKS) { g_nPauses++; }
} // namespace wpmdupe

class WpmDupeTest : public WpmStoreTest {
protected:
    U16 locked = 0, nsw1 = 0, nsw2 = 0, nsr = 0, nsw3 = 0, mixed = 0, nsw4 = 0, sw5 = 0;

    void SetUp() override
    {
        WpmStoreTest::SetUp();
        T_NAV_SERVICES svc = *T_NAV_pGetServices();
        svc.pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink;
        T_NAV_vSetServices(&svc);
        tnavgroupshare::g_pfnPause = wpmdupe::CountPause;
        wpmdupe::g_nPauses = 0;
        S32 px = 90000;
        auto wp = [&](const char* name, bool notShared) {
            WAYPOINT r = Wpt(name, px += 1000, 700, notShared);
            return T_NAV_nAddWaypoint(&r, TRUE);
        };
        nsw1 = wp("NSW1", true), nsw2 = wp("NSW2", true), nsw3 = wp("NSW3", true);
        nsw4 = wp("NSW4", true), sw5 = wp("SW5", false);
        nsr = (U16)(NAV_ID_ROUTE_BASE + AddRoute(Rte("NSR", {nsw1, nsw2}, 1500000000, true)));
        locked = NewGroup("LOCKED", Root(), {nsw1, nsw2, nsr}, true);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), nsw3));
        mixed = NewGroup("MIXED", Root(), {}, false);
        // Records of the other sharing put straight into a body, as data
        // from elsewhere may hold them.
        PutMember(mixed, nsw4);
        PutMember(locked, sw5);
        Clicks();
        Notes();
    }
    void TearDown() override
    {
        tnavgroupshare::g_pfnPause = L_CLOCK_Sleep;
        WpmStoreTest::TearDown();
    }

    // Into the first free place of the group's chain (a body is added when
    // there is none), without the store's checks.
    void PutMember(U16 group, U16 item)
    {
        GROUP_SLOT* h = T_NAV_pGetGroupSlot(group);
        if (h->header.u16FirstBodyIndex == NAV_ID_NONE) {
            const U16 bd = T_NAV_nAllocGroupSlot(h->header.bWpNotShared);
            GROUP_SLOT s{};
            s.body.u8Status = WPT_STATUS_GROUP_BODY;
            s.body.bWpNotShared = h->header.bWpNotShared;
            s.body.u16NextIndex = NAV_ID_NONE;
            for (U16& i : s.body.u16Item)
                i = NAV_ID_NONE;
            ASSERT_TRUE(T_NAV_bSetGroupSlot(bd, &s));
            GROUP_SLOT hh = *h;
            hh.header.u16FirstBodyIndex = bd;
            ASSERT_TRUE(T_NAV_bSetGroupSlot(group, &hh));
        }
        GROUP_SLOT* bd = T_NAV_pGetGroupSlot(T_NAV_pGetGroupSlot(group)->header.u16FirstBodyIndex);
        for (U16& i : bd->body.u16Item)
            if (i == NAV_ID_NONE) {
                i = item;
                return;
            }
        FAIL() << "body full";
    }
    // Every member of the root, its not-shared part included.
    static std::vector<U16> RootMembers()
    {
        std::vector<U16> out;
        U16 bd = T_NAV_pGetGroupSlot(Root())->header.u16FirstBodyIndex;
        for (int n = 0; n < 3000 && bd != NAV_ID_NONE; n++) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(bd);
            for (U16 i : s->body.u16Item)
                if (i != NAV_ID_NONE)
                    out.push_back(i);
            bd = s->body.u16NextIndex;
        }
        return out;
    }
    static bool RootHolds(U16 item)
    {
        for (U16 m : RootMembers())
            if (m == item)
                return true;
        return false;
    }
    // The first member of a group (root: both parts) named so, 0xFFFF none.
    static U16 Named(U16 dir, const char* name)
    {
        for (U16 m : dir == Root() ? RootMembers() : Members(dir)) {
            char n[24];
            T_NAV_GROUP_vItemName(m, n, sizeof n);
            if (strcmp(n, name) == 0)
                return m;
        }
        return NAV_ID_NONE;
    }
    static bool NotShared(U16 id) { return T_NAV_bIsNotSharedLink(id) != FALSE; }
    static U32 StoredWaypoints() { return (U32)T_NAV_TWR_nGetWaypointCount(); }
    // Leaves only n free slots on the side of the separator the flag names.
    static void FillSlots(U32 n, bool notShared)
    {
        std::vector<U32> freeSlots;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS - 1; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
                freeSlots.push_back(s);
        const U32 fill = freeSlots.size() > n ? (U32)freeSlots.size() - n : 0;
        // The side a new record is looked for on is left with n slots.
        for (U32 k = 0; k < fill; k++) {
            const U32 s = notShared ? freeSlots[freeSlots.size() - 1 - k] : freeSlots[k];
            Poke(s, Wpt("FILL", 5000000 + (S32)s, 3000, notShared));
        }
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
    }
    // The store's content, independent of which slot holds what (the store
    // may move records between slots to keep its two ranges apart): every
    // record with its sharing and, for groups and routes, its members' names.
    static std::vector<std::string> Content()
    {
        auto name = [](U16 id) {
            char n[24];
            T_NAV_GROUP_vItemName(id, n, sizeof n);
            return std::string(NotShared(id) ? "-" : "+") + n;
        };
        std::vector<std::string> out;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            const U8 st = T_NAV_pGetWaypoint(s)->u8Status;
            if (st == WPT_STATUS_STORED || st == WPT_STATUS_MOB)
                out.push_back("W" + name((U16)s));
            else if (st == WPT_STATUS_GROUP_BODY)
                out.push_back("B");
            else if (st == WPT_STATUS_GROUP_HEADER) {
                const U16 g = (U16)(NAV_ID_GROUP_BASE + s);
                std::string e = "G" + name(g) + ":";
                std::vector<std::string> ms;
                for (U16 m : g == Root() ? RootMembers() : Members(g))
                    ms.push_back(name(m));
                std::sort(ms.begin(), ms.end());
                for (auto& m : ms)
                    e += m + ",";
                out.push_back(e);
            }
        }
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
            if (!T_NAV_bRouteUsed(T_NAV_pGetRoute(r)))
                continue;
            const U16 id = (U16)(NAV_ID_ROUTE_BASE + r);
            std::string e = "R" + name(id) + ":";
            for (U16 m : Members(id))
                e += name(m) + ",";
            out.push_back(e);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Takes items as the multi-selection does: entries with their parents.
    void Take(const std::vector<std::pair<U16, U16>>& entries)
    {
        T_NAV_GROUP_PAGE& p = Page();
        p.u16SelectedCount = 0;
        for (auto e : entries) {
            p.au16SelectedIDs[p.u16SelectedCount] = e.first;
            p.au16SelectedIDParents[p.u16SelectedCount] = e.second;
            p.au16SelectedIDGrandparents[p.u16SelectedCount] = NAV_ID_NONE;
            p.u16SelectedCount++;
        }
    }
};

// The six orders of a group directory: comparators that give a total order
// (equal keys by item id), A to Z by bytes, Z to A with its case pairs, the
// dates, distances from the boat (routes by their nearest point, groups by
// their farthest member, tracks first), icons with names, the fallback
// without a position, and the bar refusing to sort search results.
#include "wpmanager/wpm_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/h_items.h"
#include "wpmanager/t_nav_group_sort.h"

namespace {

// Sort fixture. Unlike IconTest, Boat takes longitude first. Sorted sets the order and re-enters
// the group so that List() is rebuilt in that order.
class SortTest : public WpmTest {
protected:
    static void Boat(S32 x, S32 y)
    {
        H_DATABASE_bUpdateValueS32(FCID_ILON, x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, y, P_NORMAL);
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> r;
        for (U16 id : List()) {
            char n[24];
            T_NAV_GROUP_vItemName(id, n, sizeof n);
            r.push_back(n);
        }
        return r;
    }
    static std::vector<U16> Sorted(U16 group, SORTBY_ORDER order)
    {
        Page().eSortByOrder = order;
        T_NAV_GROUP_bEnterGroup(group, NAV_ID_NONE);
        return List();
    }
    // Comparators may return any magnitude, so results are reduced to -1, 0 or 1 before
    // antisymmetry is compared.
    static int Sign(int v) { return (v > 0) - (v < 0); }
};

// Duplicates ("ab" twice), case pairs and a name containing a space, shared by the order test and
// the comparator test.
const char* const kNames[] = {"Crab", "ABBEY", "lab 2", "aab", "Zulu", "alpha", "zeta", "abc", "ab", "AB", "ab"};

TEST_F(SortTest, NameOrders)
{
    std::vector<U16> ids;
    for (const char* n : kNames)
        ids.push_back(PokeWpt(n));
    const U16 g = PokeGroup("G", Root(), ids);
    Sorted(g, SORTBY_ATOZ);
    // The order is by bytes, so every capitalised name precedes every lower-case one.
    EXPECT_EQ(Names(), (std::vector<std::string>{"AB", "ABBEY", "Crab", "Zulu", "aab", "ab", "ab", "abc", "alpha",
                                                 "lab 2", "zeta"}));
    // Positions 5 and 6 hold the two "ab" entries.
    EXPECT_LT(List()[5], List()[6]) << "equal names by id";
    Sorted(g, SORTBY_ZTOA);
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "Zulu", "lab 2", "Crab", "alpha", "abc", "ab", "ab", "aab",
                                                 "ABBEY", "AB"}));
    // In Z to A the two "ab" entries at positions 6 and 7 still go by ascending id, so the
    // tie-break is not reversed.
    EXPECT_LT(List()[6], List()[7]) << "equal names by id";
}

// qsort needs cmp(x, y) = -cmp(y, x), 0 only for the same item, and a
// transitive order; "X first (never 0)" broke the first two.
TEST_F(SortTest, NameComparatorsAreTotalOrders)
{
    std::vector<CMP_DATA> d;
    for (U16 i = 0; i < std::size(kNames); i++) {
        CMP_DATA c{};
        c.puff.pBuff = kNames[i];
        c.pName = kNames[i];
        // A length of 12 covers every name in kNames. The ids run 100 upwards in list order.
        c.u16NameLen = 12;
        c.u16ListIDs = (U16)(100 + i);
        d.push_back(c);
    }
    // Every other CMP_DATA field is zeroed, so the icon comparator is tested on equal icons and
    // must still separate every pair.
    for (auto cmp : {T_NAV_GROUP_iCmpA2Z, T_NAV_GROUP_iiCmpZ2A, T_NAV_GROUP_iCmpIcon}) {
        for (const CMP_DATA& x : d) {
            EXPECT_EQ(cmp(&x, &x), 0);
            for (const CMP_DATA& y : d) {
                if (&x == &y)
                    continue;
                EXPECT_NE(cmp(&x, &y), 0) << x.puff.pBuff << " " << y.puff.pBuff;
                EXPECT_EQ(Sign(cmp(&x, &y)), -Sign(cmp(&y, &x))) << x.puff.pBuff << " " << y.puff.pBuff;
                for (const CMP_DATA& z : d) {
                    // Transitivity is checked over every ordered triple.
                    if (cmp(&x, &y) < 0 && cmp(&y, &z) < 0) {
                        EXPECT_LT(cmp(&x, &z), 0) << x.puff.pBuff << " " << y.puff.pBuff << " " << z.puff.pBuff;
                    }
                }
            }
        }
    }
}

// Two-byte names go by 16-bit characters: a text that ends still goes after,
// and a character below 256 is not taken for the end.
TEST_F(SortTest, ZToAInTwoByteNames)
{
    // Each character becomes a zero high byte followed by the character, and the text ends with a
    // two-byte zero.
    auto wide = [](const std::string& t) {
        std::string w;
        for (char c : t) {
            w.push_back('\0');
            w.push_back(c);
        }
        w.append(2, '\0');
        return w;
    };
    const std::string names[] = {wide("AB"), wide("ab"), wide("abc"), wide("Zu"), wide("ze")};
    std::vector<CMP_DATA> d;
    for (U16 i = 0; i < 5; i++) {
        CMP_DATA c{};
        c.puff.pBuff = names[i].c_str();
        c.pName = names[i].c_str();
        c.u16NameLen = 12;
        c.u16ListIDs = i;
        d.push_back(c);
    }
    // Unicode mode is on only for this sort, so other tests compare names as bytes.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    std::sort(d.begin(), d.end(), [](const CMP_DATA& x, const CMP_DATA& y) { return T_NAV_GROUP_iiCmpZ2A(&x, &y) < 0; });
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    std::vector<U16> order;
    for (const CMP_DATA& c : d)
        order.push_back(c.u16ListIDs);
    EXPECT_EQ(order, (std::vector<U16>{4, 3, 2, 1, 0})) << "ze, Zu, abc, ab, AB";
}

TEST_F(SortTest, DatesWithTiesByItemId)
{
    // C and D tie at 200, so they stay in id order whether the sort is newest first or oldest
    // first.
    const U16 a = PokeWpt("A", 5, 300), b = PokeWpt("B", 5, 100), c = PokeWpt("C", 5, 200), d = PokeWpt("D", 5, 200);
    const U16 g = PokeGroup("G", Root(), {d, a, c, b});
    EXPECT_EQ(Sorted(g, SORTBY_NEWEST), (std::vector<U16>{a, c, d, b}));
    EXPECT_EQ(Sorted(g, SORTBY_OLDEST), (std::vector<U16>{b, c, d, a}));
}

TEST_F(SortTest, DistanceOrdersEveryKind)
{
    Boat(0, 0);
    // At the equator about 1,855 map metres make a nautical mile.
    const U16 near = PokeWpt("NEAR"), mid = PokeWpt("MID"), far = PokeWpt("FAR"), deepWp = PokeWpt("DEEP");
    // At 1855 units per mile: NEAR is 1 NM, MID is 4 NM, FAR is 6 NM and DEEP is 3 NM.
    T_NAV_pGetWaypoint(near)->pt = POINT{1855, 0};
    T_NAV_pGetWaypoint(mid)->pt = POINT{-7420, 0};
    T_NAV_pGetWaypoint(far)->pt = POINT{-11130, 0};
    T_NAV_pGetWaypoint(deepWp)->pt = POINT{5565, 0};
    const U16 route = PokeRoute(1, "R", {far, mid});      // nearest point 4 NM
    const U16 empty = PokeRoute(2, "E", {});
    // This route is left with no points at all, and it sorts last.
    T_NAV_pGetRoute(2)->nCount = 0;
    const U16 track = PokeTrack(0, "T");
    const U16 inner = PokeGroup("INNER", NAV_ID_NONE, {deepWp});
    const U16 outer = PokeGroup("OUTER", NAV_ID_NONE, {inner});  // farthest member 3 NM, two levels down
    // The groups were made without parents, so the parent links are set afterwards.
    T_NAV_pGetGroupSlot(inner)->header.u16ParentIndex = outer;
    const U16 g = PokeGroup("G", Root(), {empty, far, outer, track, route, near});
    T_NAV_pGetGroupSlot(outer)->header.u16ParentIndex = g;
    // The track comes first, then NEAR (1 NM), OUTER (3 NM through DEEP), the route (its nearest
    // point, MID, at 4 NM), FAR (6 NM), and finally the empty route.
    EXPECT_EQ(Sorted(g, SORTBY_DISTANCE), (std::vector<U16>{track, near, outer, route, far, empty}));

    double d = -1;
    T_NAV_GROUP_vCalGroupDistance(outer, &d);
    EXPECT_NEAR(d, 3.0, 0.02);
    // Changing FCID_SUDS changes the unit: 1 NM reads as 1.852 under 4 and as about 1.151 under 2.
    H_DATABASE_bUpdateValueU32(FCID_SUDS, 4, P_NORMAL);
    T_NAV_GROUP_vCalDistance(POINT{1855, 0}, &d);
    EXPECT_NEAR(d, 1.852, 0.01) << "kilometres";
    H_DATABASE_bUpdateValueU32(FCID_SUDS, 2, P_NORMAL);
    T_NAV_GROUP_vCalDistance(POINT{1855, 0}, &d);
    EXPECT_NEAR(d, 1.15078, 0.01) << "statute miles";
    d = -1;
    T_NAV_GROUP_vCalGroupDistance(PokeGroup("NONE", g, {}), &d);
    EXPECT_EQ(d, 0.0) << "a group with no waypoint";
    d = -1;
    // An id that points at a free slot must leave the output untouched.
    T_NAV_GROUP_vCalGroupDistance((U16)(NAV_ID_GROUP_BASE + FreeSlot()), &d);
    EXPECT_EQ(d, -1.0) << "no slot: nothing written";
}

TEST_F(SortTest, DistanceWithoutPositionSortsByName)
{
    const U16 b = PokeWpt("B"), a = PokeWpt("A"), c = PokeWpt("C");
    T_NAV_pGetWaypoint(a)->pt = POINT{90000, 0};
    T_NAV_pGetWaypoint(b)->pt = POINT{100, 0};
    const U16 g = PokeGroup("G", Root(), {c, b, a});
    // With no vessel position the order falls back to names, whatever the coordinates are.
    EXPECT_EQ(Sorted(g, SORTBY_DISTANCE), (std::vector<U16>{a, b, c}));
    Boat(0, 0);
    // With the boat at the origin, B at 100 comes first and A at 90000 last. C, which was never
    // moved, falls between them.
    EXPECT_EQ(Sorted(g, SORTBY_DISTANCE), (std::vector<U16>{b, c, a}));
}

TEST_F(SortTest, GroupDistanceOfALoopingTreeEnds)
{
    Boat(0, 0);
    const U16 w = PokeWpt("W");
    T_NAV_pGetWaypoint(w)->pt = POINT{3710, 0};
    // The second member is a placeholder that is replaced by A below, closing a loop from A to B
    // and back to A.
    const U16 b = PokeGroup("B", NAV_ID_NONE, {w, NAV_ID_NONE});
    const U16 a = PokeGroup("A", Root(), {b});
    T_NAV_pGetGroupSlot(Body(b, 0))->body.u16Item[1] = a;
    // A's body now points to itself as its next slot as well. The call has to end anyway, and W at
    // 3710 gives 2 NM.
    T_NAV_pGetGroupSlot(Body(a, 0))->body.u16NextIndex = Body(a, 0);
    double d = 0;
    T_NAV_GROUP_vCalGroupDistance(a, &d);
    EXPECT_NEAR(d, 2.0, 0.02);
}

TEST_F(SortTest, IconOrderPutsKindsFirstThenIconsDownWithNamesUp)
{
    const U16 b82 = PokeWpt("b", 82), a82 = PokeWpt("a", 82), x5 = PokeWpt("x", 5), y0 = PokeWpt("y", 0);
    const U16 a82again = PokeWpt("a", 82);
    const U16 rt = PokeRoute(0, "R", {x5});
    const U16 trk = PokeTrack(0, "T");
    const U16 sub = PokeGroup("S", NAV_ID_NONE, {});
    const U16 g = PokeGroup("G", Root(), {y0, b82, sub, x5, a82again, rt, a82, trk});
    // Tracks come first, then routes, then groups, then waypoints by icon descending (82, 5, 0).
    // Within icon 82 names go up, and the two "a" entries go by id.
    EXPECT_EQ(Sorted(g, SORTBY_ICON), (std::vector<U16>{trk, rt, sub, a82, a82again, b82, x5, y0}));
}

TEST_F(SortTest, BarRefusesToSortSearchResults)
{
    const U16 b = PokeWpt("B"), a = PokeWpt("A");
    const U16 g = PokeGroup("G", Root(), {b, a});
    T_NAV_GROUP_bEnterGroup(g, NAV_ID_NONE);
    Page().eMode = MODE_SEARCH;
    Page().eInputState = STATE_SORTBY_MENU;
    // The list is written in search order by hand after entering the group, so any re-sort would
    // show up.
    Page().au16ListIDs[0] = b; // results keep the order they were found in
    Page().au16ListIDs[1] = a;
    Clicks();
    const MSG_KEY_CHANGE right = wpm::Key(KEY_CURSOR, CURSOR_EAST);
    // East on the sort bar would change the order in browse mode. Here it is refused with a bad
    // click, and both the order setting and the list stay unchanged.
    T_NAV_GROUP_bHighSelectionBarHandleKeys(&right);
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Page().eSortByOrder, SORTBY_ATOZ);
    EXPECT_EQ(List(), (std::vector<U16>{b, a}));
}

} // namespace

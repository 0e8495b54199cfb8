// Sorted lists of waypoints, routes and tracks, and their comparisons.
#include "navstore_fixture.h"

#include <algorithm>
#include <functional>

#include "core/h_items.h"
#include "geo/nv_calc.h"

namespace {

// The helpers wrap the sorted-list calls and copy each result into a vector, so later calls cannot
// change earlier results.
class SortedListTest : public NavStoreTest {
protected:
    std::vector<U16> Waypoints(NAV_WPT_SORT_ORDER order, bool temp = false)
    {
        // The buffer is static and reused on every call; copying into the vector keeps each
        // result.
        static U16 list[NAV_MAX_WAYPOINTS];
        U32 n = 0;
        T_NAV_vGetSortedWaypoints(order, &n, list, temp ? TRUE : FALSE, FALSE);
        return std::vector<U16>(list, list + n);
    }
    std::vector<ST_POINT_TYPE_INDEX> Points(NAV_WPT_SORT_ORDER order, bool startEnd = false)
    {
        // Room for every waypoint plus two entries per route, because start and end entries can
        // both be listed.
        static ST_POINT_TYPE_INDEX list[NAV_MAX_WAYPOINTS + 2 * NAV_MAX_ROUTES];
        U32 n = 0;
        T_NAV_vGetSortedPointsList(order, &n, list, FALSE, FALSE, FALSE, startEnd ? TRUE : FALSE);
        return std::vector<ST_POINT_TYPE_INDEX>(list, list + n);
    }
    // startEnd 0 is a plain entry; the tests use 1 for a route's start entry and 2 for its end
    // entry.
    static ST_POINT_TYPE_INDEX Entry(U32 index, U32 type, U32 startEnd = 0)
    {
        ST_POINT_TYPE_INDEX e{};
        e.nIndex = index;
        e.nType = type;
        e.nRouteStartEnd = startEnd;
        return e;
    }
    // Converts latitude and longitude in degrees to the meter coordinates that waypoints store.
    static POINT Mm(double lat, double lon)
    {
        POSITION p{lat, lon};
        POINT m{0, 0};
        nv_DegrToMeter(&p, &m);
        return m;
    }
};

TEST_F(SortedListTest, ManOverboardMarksComeFirstThenByName)
{
    const char* names[] = {"kilo", "echo", "alpha", "juliet", "bravo", "india", "hotel", "delta", "golf", "foxtrot"};
    std::vector<U16> slot;
    for (int i = 0; i < 10; i++) {
        slot.push_back(Add(Wpt(names[i], i, i)));
        if (i == 3)
            slot.push_back(Add(Wpt("zulu", 0, 0, false, WPT_STATUS_MOB)));
        if (i == 6)
            slot.push_back(Add(Wpt("mike", 0, 0, false, WPT_STATUS_MOB)));
    }
    Add(Wpt("temp", 0, 0, false, WPT_STATUS_TEMPORARY));
    std::vector<U16> got = Waypoints(NAV_WPT_SORT_BY_NAME);
    std::vector<std::string> gotNames;
    for (U16 s : got)
        gotNames.push_back(T_NAV_pGetWaypoint(s)->sName);
    std::vector<std::string> want = {"mike", "zulu", "alpha", "bravo", "delta", "echo",
                                     "foxtrot", "golf", "hotel", "india", "juliet", "kilo"};
    // Man-overboard marks lead, ordered by name among themselves (mike before zulu), and the
    // temporary waypoint is left out.
    EXPECT_EQ(gotNames, want);
    // 10 named waypoints, 2 man-overboard marks and 1 temporary give 13.
    EXPECT_EQ(Waypoints(NAV_WPT_SORT_BY_NAME, true).size(), 13u) << "temporary ones on request";
}

TEST_F(SortedListTest, ByTimeNewestFirstEqualDatesKeepSlotOrder)
{
    const U32 dates[] = {300, 100, 300, 200, 300};
    std::vector<U16> slot;
    for (U32 d : dates) {
        WAYPOINT w = Wpt("W", 0, 0);
        w.u32DateTime = d;
        slot.push_back(Add(w));
    }
    // Dates 300, 100, 300, 200, 300 sort as slots 0, 2, 4 (all 300, kept in slot order), then 3
    // (200), then 1 (100).
    std::vector<U16> want = {slot[0], slot[2], slot[4], slot[3], slot[1]};
    EXPECT_EQ(Waypoints(NAV_WPT_SORT_BY_TIME), want);
}

TEST_F(SortedListTest, ByDistanceFromBoatOrFromZeroWhenUnknown)
{
    // Only the x coordinate (longitude) varies and y stays 0, so distances run along the equator.
    U16 far = Add(Wpt("far", Mm(0, 3).x, 0));
    U16 near = Add(Wpt("near", Mm(0, 1).x, 0));
    U16 west = Add(Wpt("west", Mm(0, -2).x, 0));
    U16 tie = Add(Wpt("tie", Mm(0, 1).x, 0));
    // No boat position: measured from latitude 0, longitude 0.
    std::vector<U16> want = {near, tie, west, far};
    EXPECT_EQ(Waypoints(NAV_WPT_SORT_BY_DISTANCE), want);
    // Boat at longitude 3.
    POINT boat = Mm(0, 3);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, boat.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, boat.x, P_NORMAL);
    // From longitude 3, far is 0 away, near and tie 2, and west 5.
    want = {far, near, tie, west};
    EXPECT_EQ(Waypoints(NAV_WPT_SORT_BY_DISTANCE), want);
    // West lies 5 degrees of longitude away on the equator; at 60 nautical miles a degree that is
    // about 300.
    EXPECT_NEAR(T_NAV_dGetTwrPointDistance(Entry(west, TWR_POINT_TYPE_WPT)), 300.0, 1.0) << "nautical miles";
}

// Every comparison is a strict weak ordering: irreflexive, antisymmetric,
// transitive, equal keys compare equal.
TEST_F(SortedListTest, ComparisonsAreConsistentOrderings)
{
    // Pairs share a name (0 and 2, 1 and 4), date or position on purpose, so ties test that equal
    // keys compare equal.
    const char* names[] = {"b", "a", "b", "c", "a"};
    const U32 dates[] = {5, 5, 7, 1, 7};
    const double lons[] = {1, 2, 1, 0.5, 2};
    std::vector<U16> wp;
    for (int i = 0; i < 5; i++) {
        WAYPOINT w = Wpt(names[i], Mm(0, lons[i]).x, 0);
        w.u32DateTime = dates[i];
        wp.push_back(Add(w));
    }
    Waypoints(NAV_WPT_SORT_BY_DISTANCE); // reads the boat position
    std::vector<U16> r;
    for (int i = 0; i < 3; i++)
        r.push_back(AddRoute(Rte(names[i], {wp[(size_t)i], wp[(size_t)i + 2]}, dates[i])));
    std::vector<ST_POINT_TYPE_INDEX> entries;
    for (U16 s : wp)
        entries.push_back(Entry(s, TWR_POINT_TYPE_WPT));
    for (U16 s : r)
        for (U32 se = 0; se <= 2; se++)
            entries.push_back(Entry(s, TWR_POINT_TYPE_ROUTE, se));

    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // For every pair this checks that swapping the arguments flips the sign, which also makes a
    // value equal to itself; for every triple it checks that both less-or-equal and equal carry
    // through.
    auto check = [&](const char* what, auto& items, int (*cmp)(const void*, const void*)) {
        for (auto& a : items)
            for (auto& b : items) {
                int ab = sign(cmp(&a, &b)), ba = sign(cmp(&b, &a));
                ASSERT_EQ(ab, -ba) << what;
                for (auto& c : items) {
                    int bc = sign(cmp(&b, &c)), ac = sign(cmp(&a, &c));
                    if (ab <= 0 && bc <= 0) {
                        ASSERT_LE(ac, 0) << what;
                    }
                    if (ab == 0 && bc == 0) {
                        ASSERT_EQ(ac, 0) << what;
                    }
                }
            }
    };
    check("waypoints by name", wp, T_NAV_nCompareWaypointsByName);
    check("waypoints by time", wp, T_NAV_nCompareWaypointsByTime);
    check("waypoints by distance", wp, T_NAV_nCompareWaypointsByDistance);
    check("routes by name", r, T_NAV_nCompareRouteNames);
    check("entries by name", entries, T_NAV_nCompareTwrPointsByName);
    check("entries by time", entries, T_NAV_nCompareTwrPointsByTime);
    check("entries by distance", entries, T_NAV_nCompareTwrPointsByDistance);
    // wp[0] and wp[2] both sit at longitude 1, so their distances tie.
    EXPECT_EQ(T_NAV_nCompareWaypointsByDistance(&wp[0], &wp[2]), 0) << "equal distances compare equal";
    // A route's start entry sorts before its own end entry in every order.
    ST_POINT_TYPE_INDEX s = Entry(r[1], TWR_POINT_TYPE_ROUTE, 1), e = Entry(r[1], TWR_POINT_TYPE_ROUTE, 2);
    for (auto cmp : {T_NAV_nCompareTwrPointsByName, T_NAV_nCompareTwrPointsByTime, T_NAV_nCompareTwrPointsByDistance}) {
        EXPECT_LT(cmp(&s, &e), 0);
        EXPECT_GT(cmp(&e, &s), 0);
    }
}

TEST_F(SortedListTest, MixedListsPerOrder)
{
    U16 a = Add(Wpt("alpha", 0, 0));
    WAYPOINT sf = Wpt("stay", 0, 0);
    sf.u8Icon = ROVEO_STAYFIX_ICON;
    U16 s = Add(sf);
    U16 m = Add(Wpt("mob", 0, 0, false, WPT_STATUS_MOB));
    U16 r = AddRoute(Rte("beta", {a, s}));

    auto kinds = [](const std::vector<ST_POINT_TYPE_INDEX>& v) {
        std::vector<std::pair<U32, U32>> out;
        for (const ST_POINT_TYPE_INDEX& e : v)
            out.push_back({(U32)e.nType, (U32)e.nIndex});
        return out;
    };
    using K = std::vector<std::pair<U32, U32>>;
    // By name, the man-overboard mark leads, then entries mix: alpha, the route beta (type 1), and
    // the Stayfix waypoint stay.
    EXPECT_EQ(kinds(Points(NAV_WPT_SORT_BY_NAME)), (K{{0, m}, {0, a}, {1, r}, {0, s}}));
    EXPECT_EQ(kinds(Points(NAV_WPT_SORT_BY_WAYPOINTS)), (K{{0, m}, {0, a}})) << "no Stayfixes, no routes";
    EXPECT_EQ(kinds(Points(NAV_WPT_SORT_BY_STAYFIXES)), (K{{0, s}}));
    EXPECT_EQ(kinds(Points(NAV_WPT_SORT_BY_ROUTES)), (K{{1, r}}));
    EXPECT_TRUE(Points(NAV_WPT_SORT_BY_LOOMETS).empty());
    // With start and end requested, the one route yields its start entry (1) and then its end
    // entry (2).
    std::vector<ST_POINT_TYPE_INDEX> se = Points(NAV_WPT_SORT_BY_ROUTES, true);
    ASSERT_EQ(se.size(), 2u);
    EXPECT_EQ(se[0].nRouteStartEnd, 1u);
    EXPECT_EQ(se[1].nRouteStartEnd, 2u);

    char name[32];
    T_NAV_vGetTwrPointName(se[1], name, sizeof name, TRUE);
    // An end entry is named after its route with " to end" added.
    EXPECT_STREQ(name, "beta to end");
    T_NAV_vGetTwrPointName(se[1], name, 6, TRUE);
    // A 6-byte buffer keeps the first 5 characters plus the terminator.
    EXPECT_STREQ(name, "beta ") << "cut to the buffer";
    // Type 5 is none of the entry types used here, and it gives an empty name.
    T_NAV_vGetTwrPointName(Entry(0, 5), name, sizeof name, FALSE);
    EXPECT_STREQ(name, "");
    U32 date = 0;
    POINT pt{-1, -1};
    // Both outputs are overwritten; the -1 starting position shows that pt was written.
    T_NAV_vGetTwrPointDateTime(se[1], &date, &pt);
    EXPECT_EQ(date, 1500000000u);
    EXPECT_EQ(pt.x, T_NAV_pGetWaypoint(s)->pt.x);
}

} // namespace

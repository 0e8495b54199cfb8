// The route information window: its rows, keys, leg values and pictures.
#include "wpmanager/wpm_draw_support.h"

#include <math.h>
#include <stdio.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "wpmanager/t_nav_group_route_internal.h"
#include "wpmanager/t_nav_group_routeinfo.h"

namespace {

class RouteInfoTest : public WpmDrawTest {
protected:
    U16 group = NAV_ID_NONE;
    std::vector<U16> wp;

    void SetUp() override
    {
        WpmDrawTest::SetUp();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_bUpdateValueU32(FCID_SUDS, U_NAUT_MILES_FT, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SUHD, U_DEG_TRUE, P_NORMAL);
        group = NewGroup("Lake", Root());
        // A zig-zag north-east from 44N 83W, legs of a few miles.
        const char* names[] = {"Start", "Reef", "Pier", "Buoy12", "Marina", "Point", "Harbour", "Island"};
        for (int i = 0; i < 8; i++) {
            POSITION pos = {44.0 + 0.03 * i, -83.0 + 0.02 * i * (i % 2 ? 1.5 : 1.0)};
            POINT pt;
            nv_DegrToMeter(&pos, &pt);
            wp.push_back(WptIn(group, names[i], pt.x, pt.y, (U8)(3 * i)));
        }
        *T_NAV_GROUP_pRouteInfo() = T_NAV_GROUP_ROUTE_INFO{};
        T_NAV_GROUP_pRouteInfo()->u16CurrentGroupIDForRouteInfo = NAV_ID_NONE;
    }
    // The boat a little south of the first waypoint, with a valid fix.
    void Boat()
    {
        POSITION pos = {43.98, -83.01};
        POINT pt;
        nv_DegrToMeter(&pos, &pt);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, pt.y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, pt.x, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_ILTD, 43.98f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_ILND, -83.01f, P_NORMAL);
    }
    // "Info" on the route, highlighted in the group.
    void OpenInfo(U16 route)
    {
        Show(group);
        T_NAV_GROUP_bEnterGroup(group, route);
        T_NAV_GROUP_vRouteInfo(0);
        Clicks();
    }
    static BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE m = Key(key, c);
        return T_NAV_GROUP_bHandleKeys(&m);
    }
    static T_NAV_GROUP_ROUTE_INFO& Info() { return *T_NAV_GROUP_pRouteInfo(); }
};

TEST_F(RouteInfoTest, KeysScrollSixRowsOverSevenWaypoints)
{
    const U16 r = RouteIn(group, "Seven", {wp[0], wp[1], wp[2], wp[3], wp[4], wp[5], wp[6]});
    OpenInfo(r);
    ASSERT_EQ(T_NAV_GROUP_pPage()->pPopupWindow, T_NAV_GROUP_pRouteInfoWindow());
    EXPECT_EQ(Info().u16ListCountForRouteInfo, 8);
    EXPECT_EQ(Info().u16ShowItemsCountForRouteInfo, 6);
    struct Step {
        U32 key;
        CURSOR_POSITION c;
        U16 highlight, first;
        int click; // 1 good, -1 bad, 0 none
    } steps[] = {
        {KEY_CURSOR, CURSOR_NORTH, 0, 0, -1},      {KEY_CURSOR, CURSOR_SOUTH, 1, 0, 1},
        {KEY_CURSOR, CURSOR_SOUTH, 2, 0, 1},       {KEY_CURSOR, CURSOR_SOUTH, 3, 0, 1},
        {KEY_CURSOR, CURSOR_SOUTH, 4, 0, 1},       {KEY_CURSOR, CURSOR_SOUTH, 5, 0, 1},
        {KEY_CURSOR, CURSOR_SOUTH, 5, 1, 1},       {KEY_CURSOR, CURSOR_SOUTH, 5, 1, -1},
        {KEY_CURSOR, CURSOR_EAST, 5, 1, -1},       {KEY_CURSOR, CURSOR_WEST, 5, 1, -1},
        {KEY_CURSOR, CURSOR_NORTH_EAST, 5, 1, 0},  {KEY_MENU, (CURSOR_POSITION)0, 5, 1, -1},
        {KEY_CURSOR, CURSOR_NORTH, 4, 1, 1},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(Press(s.key, s.c));
        const auto k = Clicks();
        EXPECT_EQ(Info().u16HighlightIndexForRouteInfo, s.highlight) << s.c;
        EXPECT_EQ(Info().u16FirstShowItemIndexInListForRouteInfo, s.first) << s.c;
        EXPECT_EQ(k.first, s.click == 1) << s.c;
        EXPECT_EQ(k.second, s.click == -1) << s.c;
    }
    for (int i = 0; i < 4; i++)
        Press(KEY_CURSOR, CURSOR_NORTH);
    Press(KEY_CURSOR, CURSOR_NORTH); // scrolls back to the top
    EXPECT_EQ(Info().u16FirstShowItemIndexInListForRouteInfo, 0);
    Press(KEY_EXIT);
    EXPECT_TRUE(Clicks().first);
    EXPECT_EQ(T_NAV_GROUP_pPage()->pPopupWindow, nullptr);
    EXPECT_EQ(T_NAV_GROUP_pPage()->eInputState, STATE_ITEM_LIST);
}

// A leg is shown only while both its waypoints are there: values of an
// earlier route or an earlier drawing never stand in for it.
TEST_F(RouteInfoTest, LegsWithAMissingWaypointAreBlank)
{
    const U16 full = RouteIn(group, "Full", {wp[0], wp[1], wp[2]});
    const U16 gap = RouteIn(group, "Gap", {wp[3], wp[4], wp[5]});
    OpenInfo(full);
    ASSERT_TRUE(Info().abLegValid[0] && Info().abLegValid[1]);
    EXPECT_FALSE(Info().abLegValid[2]);
    ASSERT_TRUE(T_NAV_bDeleteWaypoint(wp[3], FALSE));
    OpenInfo(gap);
    EXPECT_FALSE(Info().abLegValid[0]);
    EXPECT_TRUE(Info().abLegValid[1]);
    // The drawing with a fix recomputes: a waypoint gone since opening
    // blanks both its legs.
    ASSERT_TRUE(T_NAV_bDeleteWaypoint(wp[4], FALSE));
    Boat();
    Render();
    EXPECT_FALSE(Info().abLegValid[0]);
    EXPECT_FALSE(Info().abLegValid[1]);
}

TEST_F(RouteInfoTest, BearingsFollowTheHeadingUnit)
{
    // A leg of 5 degrees true on the map.
    POINT a = T_NAV_pGetWaypoint(wp[0])->pt;
    POINT b = {a.x + (S32)lround(10000 * sin(5 * M_PI / 180)), a.y + (S32)lround(10000 * cos(5 * M_PI / 180))};
    const U16 far = WptIn(group, "Five", b.x, b.y);
    const U16 r = RouteIn(group, "Five", {wp[0], far});
    struct Case {
        UNIT_TYPE unit;
        bool variation;
        const char* want;
    } cases[] = {{U_DEG_TRUE, true, "005"}, {U_DEG_MAGNETIC, true, "355"}, {U_DEG_MAGNETIC, false, "005"}};
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_SUHD, c.unit, P_NORMAL);
        if (c.variation)
            H_DATABASE_bUpdateValueFloat(FCID_IMGV, 10.0f, P_NORMAL);
        OpenInfo(r);
        char text[8];
        snprintf(text, sizeof text, "%03.0f", Info().afBRGArray[0]);
        EXPECT_STREQ(text, c.want) << c.unit << " " << c.variation;
    }
}

TEST_F(RouteInfoTest, ALongNameWidensTheWindow)
{
    const U16 shortName = RouteIn(group, "R", {wp[0]});
    const U16 longName = RouteIn(group, "WWWWWWWWWWWWWWWWWWW", {wp[0]});
    OpenInfo(shortName);
    Render();
    EXPECT_EQ(Info().u32RouteInfoWidth, 410u);
    OpenInfo(longName);
    Render();
    EXPECT_GT(Info().u32RouteInfoWidth, 410u);
    EXPECT_EQ(Info().ptFooterSize.x, (PIXEL)Info().u32RouteInfoWidth);
}

// Over the page: the top of a seven-point route with the boat's leg under
// "Current Position", then one row further down, where the top row is the
// second waypoint with its own leg and the label is gone.
TEST_F(RouteInfoTest, Pictures)
{
    const U16 r = RouteIn(group, "Evening run", {wp[0], wp[1], wp[2], wp[3], wp[4], wp[5], wp[6]});
    Boat();
    OpenInfo(r);
    Render();
    ExpectMatchesReference("wpm_route_info_top");
    for (int i = 0; i < 6; i++)
        Press(KEY_CURSOR, CURSOR_SOUTH);
    Clear();
    Render();
    ExpectMatchesReference("wpm_route_info_scrolled");
    // One waypoint: one row and "1 Waypoints".
    const U16 one = RouteIn(group, "Single", {wp[7]});
    OpenInfo(one);
    Clear();
    Render();
    ExpectMatchesReference("wpm_route_info_single");
}

} // namespace

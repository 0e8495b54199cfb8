// The waypoint list and the mixed waypoint and route-point list: the order
// read from and written to "SNWS", moving and scrolling, choosing with and
// without a confirmation, and the limits of the stored lists.
#include "edit_fixture.h"
#include "edit_golden.h"

#include <string.h>

#include <string>

#include "core/u_lang_texts.h"

namespace {

using namespace tnavedit;

// The callbacks capture nothing, so they record into these globals. SetUp puts g_stateInCallback
// at a state neither list opens in, so a callback that never ran shows up.
std::vector<U32> g_chosen;
std::vector<ST_POINT_TYPE_INDEX> g_points;
NAV_EDIT_STATE g_stateInCallback;

class EditList : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        g_chosen.clear();
        g_points.clear();
        g_stateInCallback = NAV_EDIT_SELECT_TRACK;
    }
    static BOOLEAN OpenWaypoints(const ARRAY_OF_STRING_PTRS* pConfirm = nullptr)
    {
        return T_NAV_EDIT_bSelectWaypointSetup(
            [](U32 n) {
                g_stateInCallback = T_NAV_EDIT_eState();
                g_chosen.push_back(n);
            },
            pConfirm, &Select_Waypoint_To_Move_Cursor_To, TRUE);
    }
    // bStartEnd asks for routes to be listed by their start and end points (see
    // RoutesAreListedByTheirEndsWhenAsked).
    static BOOLEAN OpenPoints(BOOLEAN bStartEnd = TRUE, const ARRAY_OF_STRING_PTRS* pConfirm = nullptr)
    {
        return T_NAV_EDIT_bSelectTWRPointSetup(
            [](ST_POINT_TYPE_INDEX* p) {
                g_stateInCallback = T_NAV_EDIT_eState();
                g_points.push_back(*p);
            },
            pConfirm, &Nav_Select_Point_To_GoTo, TRUE, bStartEnd, TRUE);
    }
    static std::string NameAt(U32 row)
    {
        // Zero-filled, 16 bytes. The copy is bounded by sizeof n.
        char n[16] = {};
        T_NAV_vCopyWaypointName(s_WptSel.au16SortedIndexes[row], n, sizeof n);
        return n;
    }
};

TEST_F(EditList, AnEmptyStoreOpensNoWaypointList)
{
    EXPECT_FALSE(OpenWaypoints());
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    // A refused setup leaves no registration behind.
    EXPECT_TRUE(Registrations().empty());
}

TEST_F(EditList, WaypointListOrderComesFromTheSettingAndStepsOnTheSortRow)
{
    Waypoints({"CHARLIE", "ALPHA", "BRAVO"});
    const struct {
        const char* what;
        bool set;
        U32 stored;
        NAV_WPT_SORT_ORDER opened;
        CURSOR_POSITION key;
        int click;
        NAV_WPT_SORT_ORDER after;
    } cases[] = {
        {"no setting", false, 0, NAV_WPT_SORT_BY_NAME, CURSOR_EAST, 1, NAV_WPT_SORT_BY_TIME},
        {"name, left", true, 0, NAV_WPT_SORT_BY_NAME, CURSOR_WEST, -1, NAV_WPT_SORT_BY_NAME},
        {"time, right", true, 1, NAV_WPT_SORT_BY_TIME, CURSOR_EAST, 1, NAV_WPT_SORT_BY_DISTANCE},
        {"time, left", true, 1, NAV_WPT_SORT_BY_TIME, CURSOR_WEST, 1, NAV_WPT_SORT_BY_NAME},
        {"distance, right", true, 2, NAV_WPT_SORT_BY_DISTANCE, CURSOR_EAST, -1, NAV_WPT_SORT_BY_DISTANCE},
        {"distance, left", true, 2, NAV_WPT_SORT_BY_DISTANCE, CURSOR_WEST, 1, NAV_WPT_SORT_BY_TIME},
        {"waypoints, right", true, 3, NAV_WPT_SORT_BY_WAYPOINTS, CURSOR_EAST, 1, NAV_WPT_SORT_BY_TIME},
        {"above 3, right", true, 5, NAV_WPT_SORT_BY_WAYPOINTS, CURSOR_EAST, 1, NAV_WPT_SORT_BY_TIME},
        {"above 3, left", true, 5, NAV_WPT_SORT_BY_WAYPOINTS, CURSOR_WEST, 1, NAV_WPT_SORT_BY_TIME},
    };
    for (const auto& c : cases) {
        // Deleted for every case, so the "no setting" case really finds none.
        H_DATABASE_vDeleteEntry(FCID_SNWS);
        if (c.set)
            H_DATABASE_bUpdateValueU32(FCID_SNWS, c.stored, P_NORMAL);
        ASSERT_TRUE(OpenWaypoints()) << c.what;
        EXPECT_EQ(c.opened, s_WptSel.eSortBy) << c.what;
        EXPECT_EQ(c.set ? c.stored : 0xDEADBEEF, U(FCID_SNWS)) << "opening leaves the setting: " << c.what;
        Clicked();
        EXPECT_TRUE(Press(KEY_CURSOR, c.key));
        EXPECT_EQ(c.click, Clicked()) << c.what;
        EXPECT_EQ(c.after, s_WptSel.eSortBy) << c.what;
        if (c.click > 0) {
            EXPECT_EQ((U32)c.after, U(FCID_SNWS)) << c.what;
        }
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(EditList, TheListIsSortedAgainWhenTheOrderChanges)
{
    // The time order puts the newest first. BRAVO was created last, so it leads, and CHARLIE ends
    // the list.
    Waypoints({"CHARLIE", "ALPHA", "BRAVO"}); // created in this order
    ASSERT_TRUE(OpenWaypoints());
    EXPECT_EQ("ALPHA", NameAt(0));
    EXPECT_TRUE(Right()); // time: the newest first
    EXPECT_EQ("BRAVO", NameAt(0));
    EXPECT_EQ("CHARLIE", NameAt(2));
    EXPECT_EQ(3u, s_WptSel.nCount);
}

TEST_F(EditList, MovingAndScrollingOverSixAndSevenEntries)
{
    for (int n : {6, 7}) {
        // Each pass starts from a cleared screen and store, so the 7-entry pass does not see the 6
        // waypoints from before.
        T_NAV_EDIT_vResetState();
        tnavedit::ResetState();
        Restart();
        for (int i = 0; i < n; i++)
            Waypoints({("W" + std::to_string(i)).c_str()});
        ASSERT_TRUE(OpenWaypoints());
        struct Step {
            BOOLEAN (*key)(U32);
            U32 count;
            S32 pos, top;
            int click;
        };
        // A count of 2 is a repeated key. It moves one row with no click. Five entries fit under
        // the sort row: moving to the sixth (5) sets nTop 0, and the sort row comes back (nTop -1)
        // only when the cursor returns to it.
        std::vector<Step> steps = {
            {Up, 1, -1, -1, -1},   // above the sort row: refused
            {Down, 1, 0, -1, 1},   {Down, 2, 1, -1, 0}, // a repeat moves silently
            {Down, 1, 2, -1, 1},   {Down, 1, 3, -1, 1}, {Down, 1, 4, -1, 1},
            {Down, 1, 5, 0, 1},    // past the fifth: the sort row scrolls off
            {Up, 1, 4, 0, 1},      {Up, 1, 3, 0, 1},    {Up, 1, 2, 0, 1}, {Up, 1, 1, 0, 1},
            {Up, 1, 0, 0, 1},      {Up, 1, -1, -1, 1},  // back to the sort row, shown again
        };
        for (size_t i = 0; i < steps.size(); i++) {
            const Step& s = steps[i];
            EXPECT_TRUE(s.key(s.count));
            EXPECT_EQ(s.pos, s_WptSel.nPosition) << n << " step " << i;
            EXPECT_EQ(s.top, s_WptSel.nTop) << n << " step " << i;
            EXPECT_EQ(s.click, Clicked()) << n << " step " << i;
            EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE)) << "every taken key redraws";
        }
        // n Downs from the sort row reach the last entry (n - 1). One more Down is taken but
        // refused.
        for (int i = 0; i < n; i++)
            Down();
        EXPECT_EQ(n - 1, s_WptSel.nPosition);
        Clicked();
        EXPECT_TRUE(Down());
        EXPECT_EQ(-1, Clicked()) << "past the last entry";
        EXPECT_EQ(n - 1, s_WptSel.nPosition);
    }
}

TEST_F(EditList, OneEntryRefusesDownFromIt)
{
    Waypoints({"ONLY"});
    ASSERT_TRUE(OpenWaypoints());
    EXPECT_TRUE(Down());
    EXPECT_EQ(1, Clicked());
    EXPECT_TRUE(Down());
    EXPECT_EQ(-1, Clicked());
    // LEFT is taken (TRUE) but refused with a click of -1 when the cursor is on an entry rather
    // than the sort row.
    EXPECT_TRUE(Left());
    EXPECT_EQ(-1, Clicked()) << "LEFT on an entry";
}

TEST_F(EditList, TheWaypointListClosesBeforeItsChoiceAndTheMixedListAfter)
{
    Add(Wpt("BRAVO", 1, 1));
    // ALPHA is added second but sorts first by name, so one Down selects it.
    const U16 alpha = Add(Wpt("ALPHA", 2, 2));
    ASSERT_TRUE(OpenWaypoints());
    Down();
    EXPECT_TRUE(Right());
    EXPECT_EQ(std::vector<U32>{alpha}, g_chosen);
    // The waypoint list closes before calling its choice. The mixed list stays open during its
    // choice and closes after.
    EXPECT_EQ(NAV_EDIT_NONE, g_stateInCallback);
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());

    ASSERT_TRUE(OpenPoints(FALSE));
    Down();
    EXPECT_TRUE(Right());
    ASSERT_EQ(1u, g_points.size());
    EXPECT_EQ(TWR_POINT_TYPE_WPT, g_points[0].nType);
    EXPECT_EQ(alpha, g_points[0].nIndex);
    EXPECT_EQ(NAV_EDIT_SELECT_TWR_POINT, g_stateInCallback) << "still open while the choice runs";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
}

TEST_F(EditList, AConfirmedChoiceRunsOnYesOnly)
{
    Waypoints({"ALPHA"});
    // g_points is not cleared between passes. The "no" pass runs first and adds nothing, so after
    // "yes" it holds exactly one point.
    for (bool yes : {false, true}) {
        ASSERT_TRUE(OpenPoints(FALSE, &Save_Changes));
        Down();
        Clicked();
        EXPECT_TRUE(Right());
        // With a confirmation, Right clicks and asks a question instead of choosing.
        EXPECT_EQ(1, Clicked());
        EXPECT_TRUE(g_points.empty()) << "nothing before the answer";
        ASSERT_TRUE(Answer(yes));
        EXPECT_EQ(yes ? 1u : 0u, g_points.size());
        EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
        // Answering no gives one click. Answering yes gives none here, because this choice makes
        // no click of its own.
        EXPECT_EQ(yes ? 0 : 1, Clicked()) << "a choice gives its own click";
    }
}

TEST_F(EditList, MixedListOrdersStepThroughAllSixAndIgnoreStrayValues)
{
    Waypoints({"ALPHA"});
    // The mixed list runs from name (0) to routes (5). Left at name and right at routes are
    // refused. Out-of-range values such as 6 and 0xFFFF open by name, and opening them writes
    // nothing back.
    const struct {
        U32 stored;
        NAV_WPT_SORT_ORDER opened;
        CURSOR_POSITION key;
        int click;
        NAV_WPT_SORT_ORDER after;
    } cases[] = {
        {0, NAV_WPT_SORT_BY_NAME, CURSOR_WEST, -1, NAV_WPT_SORT_BY_NAME},
        {2, NAV_WPT_SORT_BY_DISTANCE, CURSOR_EAST, 1, NAV_WPT_SORT_BY_WAYPOINTS},
        {4, NAV_WPT_SORT_BY_STAYFIXES, CURSOR_WEST, 1, NAV_WPT_SORT_BY_WAYPOINTS},
        {5, NAV_WPT_SORT_BY_ROUTES, CURSOR_EAST, -1, NAV_WPT_SORT_BY_ROUTES},
        {6, NAV_WPT_SORT_BY_NAME, CURSOR_EAST, 1, NAV_WPT_SORT_BY_TIME},
        {0xFFFF, NAV_WPT_SORT_BY_NAME, CURSOR_EAST, 1, NAV_WPT_SORT_BY_TIME},
    };
    for (const auto& c : cases) {
        H_DATABASE_bUpdateValueU32(FCID_SNWS, c.stored, P_NORMAL);
        OpenPoints();
        EXPECT_EQ(c.opened, s_TwrPointSel.eSortBy) << c.stored;
        Clicked();
        EXPECT_TRUE(Press(KEY_CURSOR, c.key));
        EXPECT_EQ(c.click, Clicked()) << c.stored;
        EXPECT_EQ(c.after, s_TwrPointSel.eSortBy) << c.stored;
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(EditList, AnEmptyMixedListKeepsTheSortRow)
{
    // Unlike the waypoint list, an empty mixed list still opens while returning FALSE.
    EXPECT_FALSE(OpenPoints()) << "empty: opens, but says so";
    EXPECT_EQ(NAV_EDIT_SELECT_TWR_POINT, T_NAV_EDIT_eState());
    EXPECT_TRUE(Down());
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(-1, s_TwrPointSel.nPosition);
    // On the sort row, Right changes the order and chooses nothing.
    EXPECT_TRUE(Right()) << "on the sort row: the order";
    EXPECT_TRUE(g_points.empty());
}

TEST_F(EditList, RoutesAreListedByTheirEndsWhenAsked)
{
    const U16 a = Add(Wpt("ALPHA", 1, 1)), b = Add(Wpt("BRAVO", 2, 2));
    AddRoute(Rte("RIVER", {a, b}));
    // Sorting by routes lists only route ends. One two-point route gives two rows, start (1) and
    // end (2), in either order.
    H_DATABASE_bUpdateValueU32(FCID_SNWS, NAV_WPT_SORT_BY_ROUTES, P_NORMAL);
    ASSERT_TRUE(OpenPoints(TRUE));
    ASSERT_EQ(2u, s_TwrPointSel.nCount);
    std::vector<U32> ends = {s_TwrPointSel.atSortedList[0].nRouteStartEnd,
                             s_TwrPointSel.atSortedList[1].nRouteStartEnd};
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ((std::vector<U32>{1, 2}), ends) << "start and end";
    // The choice hands on the end it names.
    while (s_TwrPointSel.nPosition < 1)
        Down();
    const U32 chosenEnd = s_TwrPointSel.atSortedList[1].nRouteStartEnd;
    Right();
    ASSERT_EQ(1u, g_points.size());
    EXPECT_EQ(TWR_POINT_TYPE_ROUTE, g_points[0].nType);
    EXPECT_EQ(chosenEnd, g_points[0].nRouteStartEnd);
}

TEST_F(EditList, AFullStoreFitsTheMixedList)
{
    // Every waypoint slot and every route slot is filled. Each route reuses waypoints 0 and 1.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        WAYPOINT w = Wpt(("P" + std::to_string(i)).c_str(), (S32)i, (S32)i);
        Poke(i, w);
    }
    ROUTE r = Rte("R", {0, 1});
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        *T_NAV_pGetRoute(i) = r;
    EXPECT_TRUE(OpenPoints(TRUE));
    // Each route adds two rows, its start and its end, so the mixed list holds the whole store.
    EXPECT_EQ(NAV_MAX_WAYPOINTS + 2 * NAV_MAX_ROUTES, s_TwrPointSel.nCount);
    T_NAV_EDIT_vResetState();
    EXPECT_TRUE(OpenWaypoints());
    EXPECT_EQ(NAV_MAX_WAYPOINTS, s_WptSel.nCount);
}

TEST_F(EditList, DrawingsMatchTheirReferences)
{
    Waypoints({"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF"});
    AddRoute(Rte("HARBOUR RUN", {0, 1, 2}));
    const struct {
        const char* name;
        bool mixed;
        int downs;
    } cases[] = {{"list_waypoints_sort_row", false, 0}, {"list_waypoints_third", false, 3},
                 {"list_points_route_end", true, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.mixed ? OpenPoints() : OpenWaypoints()) << c.name;
        for (int i = 0; i < c.downs; i++)
            Down();
        gfxtest::Canvas canvas(800, 480, 0);
        T_NAV_EDIT_vRender(&canvas.bm, nullptr);
        editgolden::ExpectMatches(canvas, c.name);
        T_NAV_EDIT_vResetState();
    }
}

} // namespace

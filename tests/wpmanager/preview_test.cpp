// The chart preview: the scale level it writes for the highlighted item, the
// items it collects from a group (bounded, each group once, loops cut), and
// the centre the pane is drawn around.
#include "wpmanager/wpm_draw_support.h"

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "wpmanager/t_nav_group_preview.h"

namespace {

class PreviewTest : public WpmDrawTest {
protected:
    void SetUp() override
    {
        WpmDrawTest::SetUp();
        // The entry is recreated as a signed 32-bit value 12 that never expires, so each test
        // starts from 12 and the "unchanged" cases can be seen.
        H_DATABASE_vDeleteEntry(FCID_INCN);
        H_DATABASE_bUpdateEverythingS32(FCID_INCN, 12, P_DEFAULT_SETTING, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    }
    static S32 Incn()
    {
        // The valid flag is fetched but ignored; if the fetch leaves v alone, the result is 0.
        S32 v = 0;
        BOOLEAN valid = FALSE;
        H_DATABASE_bFetchS32(FCID_INCN, &v, &valid, nullptr);
        return v;
    }
    // One highlighted row holding `id`.
    static void Highlight(U16 id)
    {
        // The page's fields are written directly, giving an item list of one row with id shown at
        // index 0 and highlighted.
        T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        p->eInputState = STATE_ITEM_LIST;
        p->u16ListCount = 1;
        p->au16ListIDs[0] = id;
        p->u16FirstShowItemIndexInList = 0;
        p->u16ShowItemsCount = 1;
        p->au16ShowItemIDs[0] = id;
        p->u16HighlightIndex = 0;
    }
    static std::vector<U16> Collected()
    {
        // A copy of the preview's collected buffer, taking as many entries as its count reports.
        return std::vector<U16>(T_NAV_GROUP_pCollected(), T_NAV_GROUP_pCollected() + T_NAV_GROUP_u32CollectedCount());
    }
    static U16 FirstBody(U16 g) { return T_NAV_pGetGroupSlot(g)->header.u16FirstBodyIndex; }
    static void SetNext(U16 body, U16 next)
    {
        // The slot is copied, its next index changed, and the slot written back in place.
        GROUP_SLOT s = *T_NAV_pGetGroupSlot(body);
        s.body.u16NextIndex = next;
        *T_NAV_pGetGroupSlot(body) = s; // the store itself refuses such links
    }
};

TEST_F(PreviewTest, ScaleLevelForAnExtent)
{
    struct Case {
        U32 dx, dy;
        S32 level;
    };
    // A zero extent gives 8, 1000 by 1000 gives 15 and 20000 by 3000 gives 19; the last three
    // cases all give 25.
    const Case cases[] = {{0, 0, 8},           {1000, 1000, 15},     {100000, 100000, 22}, {20000, 3000, 19},
                          {5000, 800000, 25}, {0x13700000, 1, 25}, {40000000, 40000000, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_GROUP_s32ScaleForExtent(c.dx, c.dy), c.level) << c.dx << " x " << c.dy;
}

TEST_F(PreviewTest, ScaleByHighlightedKind)
{
    const U16 a = WptIn(Root(), "A", 0, 0);
    const U16 b = WptIn(Root(), "B", 20000, 3000);
    const U16 r = RouteIn(Root(), "R", {a, b, a});
    const U16 empty = NewGroup("E", Root());
    struct Case {
        const char* what;
        U16 id;
        S32 level;
    };
    const Case cases[] = {
        {"waypoint", a, 16},
        {"track of this unit", TrackId(3), 15},
        {"route: its points' box", r, 19},
        {"empty group: unchanged", empty, 12},
        {"nothing highlighted: unchanged", NAV_ID_NONE, 12},
    };
    for (const Case& c : cases) {
        // The level is reset to 12 before each case, so the "unchanged" cases show 12 and not the
        // previous case's level.
        H_DATABASE_bUpdateValueS32(FCID_INCN, 12, P_NORMAL);
        Highlight(c.id);
        T_NAV_GROUP_vComputeChartScale();
        EXPECT_EQ(Incn(), c.level) << c.what;
    }
    Highlight(r);
    T_NAV_GROUP_vComputeChartScale();
    // The route's points are collected in route order, the repeated a included.
    EXPECT_EQ(Collected(), (std::vector<U16>{a, b, a}));
    POINT centre{}, lo{}, hi{};
    // The centre is the middle of the box from (0, 0) to (20000, 3000), which is (10000, 1500).
    T_NAV_GROUP_vComputeCenterPosition(&centre, &lo, &hi);
    EXPECT_EQ(centre.x, 10000);
    EXPECT_EQ(centre.y, 1500);
}

TEST_F(PreviewTest, GroupCollectsEverythingBelowItOnce)
{
    const U16 top = NewGroup("Top", Root());
    const U16 sub = NewGroup("Sub", top);
    const U16 w1 = WptIn(top, "W1", -1000, -1000);
    const U16 w2 = WptIn(sub, "W2", 3000, 5000);
    const U16 r = RouteIn(sub, "R", {w1, w2});
    // Sub also links back to Top: each group is collected once.
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(sub, top));
    Highlight(top);
    T_NAV_GROUP_vComputeChartScale();
    std::vector<U16> got = Collected();
    std::sort(got.begin(), got.end());
    std::vector<U16> want = {w1, w2, r};
    std::sort(want.begin(), want.end());
    // Waypoints and the route are collected, but the groups themselves are not.
    EXPECT_EQ(got, want);
    POINT centre{};
    // Null lo and hi are accepted; the box from (-1000, -1000) to (3000, 5000) centres on (1000,
    // 2000).
    T_NAV_GROUP_vComputeCenterPosition(&centre, nullptr, nullptr);
    EXPECT_EQ(centre.x, 1000);
    EXPECT_EQ(centre.y, 2000);
}

TEST_F(PreviewTest, BodyChainThatLoopsIsCutWhereItTurnsBack)
{
    const U16 g = NewGroup("G", Root());
    std::vector<U16> w;
    for (int i = 0; i < 14; i++) {
        char n[8];
        snprintf(n, sizeof n, "P%d", i);
        w.push_back(WptIn(g, n, i * 10, i * 10));
    }
    // Two bodies; the second links back to the first.
    const U16 b1 = FirstBody(g);
    const U16 b2 = T_NAV_pGetGroupSlot(b1)->body.u16NextIndex;
    // Fourteen waypoints take two bodies, and the second must exist for the loop to be made.
    ASSERT_NE(b2, NAV_ID_NONE);
    SetNext(b2, b1);
    Highlight(g);
    T_NAV_GROUP_vComputeChartScale();
    EXPECT_EQ(Collected().size(), 14u);
    // The collection writes the cut back: b2's next becomes none, and all fourteen points are
    // still collected once each.
    EXPECT_EQ(T_NAV_pGetGroupSlot(b2)->body.u16NextIndex, NAV_ID_NONE);
    // A body linking to itself ends the same way.
    SetNext(b2, b2);
    T_NAV_GROUP_vComputeChartScale();
    EXPECT_EQ(Collected().size(), 14u);
    EXPECT_EQ(T_NAV_pGetGroupSlot(b2)->body.u16NextIndex, NAV_ID_NONE);
}

TEST_F(PreviewTest, DeepTreeIsWalkedWithoutRecursion)
{
    // 200 nested groups, a waypoint at the bottom.
    U16 g = NewGroup("L0", Root());
    const U16 top = g;
    for (int i = 1; i < 200; i++) {
        char n[8];
        snprintf(n, sizeof n, "L%d", i);
        g = NewGroup(n, g);
    }
    // Only the waypoint at the bottom of the 200 levels is collected.
    const U16 w = WptIn(g, "Deep", 5, 5);
    Highlight(top);
    T_NAV_GROUP_vComputeChartScale();
    EXPECT_EQ(Collected(), std::vector<U16>{w});
}

TEST_F(PreviewTest, FrameCentresOnTheHighlightedWaypoint)
{
    const U16 a = WptIn(Root(), "A", 123456, -654321);
    Show(Root(), STATE_ITEM_LIST, 0);
    Render();
    EXPECT_EQ(T_NAV_GROUP_pChartCenter()->x, 123456);
    EXPECT_EQ(T_NAV_GROUP_pChartCenter()->y, -654321);
    (void)a;
    // The caller's draw window becomes the preview pane.
    WINDOW_SPECIFICATION ws{};
    // The pane is 421 to 778 across and runs from 418 down to 278, top above bottom.
    T_NAV_GROUP_vRender(bmp, &ws);
    EXPECT_EQ(ws.drawWindow.s32ClipLeft, 400 + 21);
    EXPECT_EQ(ws.drawWindow.s32ClipRight, 800 - 22);
    EXPECT_EQ(ws.drawWindow.s32ClipTop, 418);
    EXPECT_EQ(ws.drawWindow.s32ClipBottom, 278);
}

} // namespace

// The data-box column layer: slots and their separators, renderer boxes,
// styles by view, overlay mode, and the bottom bars while navigating.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/g_nav_icons.h"
#include "info/t_info_box.h"
#include "info/t_info_layer.h"
#include "info_scene.h"
#include "navdata/t_nav_twr.h"
#include "navigation/ibrf_render.h"
#include "navigation/t_nav_tick.h"

namespace {

using namespace infoscene;

constexpr U16 kNoWaypoint = 0xFFFF;

struct RenderCall {
    POINT at;
    S32 direction;
};
std::vector<RenderCall> s_renders;
void Renderer(BITMAP*, POINT at, S32 direction, U32) { s_renders.push_back({at, direction}); }
void Other(BITMAP*, POINT, S32, U32) { s_renders.push_back({{-1, -1}, -1}); }

// The top row of the destination bar for the waypoint icon drawn in it.
S32 BarTop(U32 icon = 0)
{
    G_NAV_ICONS_vInit();
    const S32 h = g_NAV_Icons_Large[icon].nHeight + 3;
    return (h > 47 ? h : 47) - 1;
}

class InfoLayer : public ::testing::Test {
protected:
    Page page;
    WINDOW_SPECIFICATION ws{};

    void SetUp() override
    {
        Reset();
        s_renders.clear();
        T_NAV_TICK_vSetMOBWaypoint(kNoWaypoint);
        View(CHART_VIEW_PRIORITY);
        Setting(FCID_SDBO, DATA_BOXES_ON);
        Descriptor(FCID_BHDG, FCID_IHDG);
        Descriptor(FCID_BSOG, FCID_ISOG);
        Descriptor(FCID_BSTW, FCID_ISTW); // its item is never written
        Item(FCID_IHDG, 123.0f, D_HEADING);
        Item(FCID_ISOG, 5.0f, D_SPEED);
        ws.currentLayer = CHART_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
        ws.drawWindowType = SPLIT_FULL_WINDOW;
    }
    void TearDown() override { T_NAV_TICK_vSetMOBWaypoint(kNoWaypoint); }
    void Draw()
    {
        page.Clear();
        T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(page.bm, &ws);
    }
};

// Between slot 0 and slot 1 (slot 1's corner at y 289), by which were drawn.
TEST_F(InfoLayer, SeparatorsFollowWhichSlotsWereDrawn)
{
    struct Case {
        bool above, here;
    } const cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const COLOR light = Entry(236), edge = Entry(239);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above * 10 + c.here);
        Select(FCID_SIS1, c.above ? FCID_BHDG : FCID_BSTW);
        Select(FCID_SIS2, c.here ? FCID_BSOG : FCID_BSTW);
        Draw();
        const S32 y = 289;
        if (c.above && c.here) {
            EXPECT_EQ(light, page.At(80, y + 94));
            EXPECT_EQ(light, page.At(80, y + 95));
            EXPECT_NE(light, page.At(2, y + 95)) << "rows from x 4";
            EXPECT_EQ(edge, page.At(158, y + 150));
            EXPECT_EQ(edge, page.At(159, y + 150));
        } else if (c.above) {
            EXPECT_EQ(edge, page.At(0, y + 93));
            EXPECT_EQ(edge, page.At(157, y + 94));
            EXPECT_EQ(edge, page.At(158, y + 150));
            EXPECT_NE(edge, page.At(158, y + 50));
        } else if (c.here) {
            EXPECT_EQ(edge, page.At(0, y + 95));
            EXPECT_EQ(edge, page.At(158, y + 50));
            EXPECT_EQ(edge, page.At(159, y - 3));
            EXPECT_NE(edge, page.At(158, y + 150));
        } else {
            EXPECT_EQ(0, page.Drawn(0, 1, 799, 479));
        }
    }
}

TEST_F(InfoLayer, TheFifthBoxClosesTheColumnDownToTheBottom)
{
    Select(FCID_SIS5, FCID_BHDG);
    Draw();
    EXPECT_EQ(Entry(239), page.At(158, 0));
    EXPECT_EQ(Entry(239), page.At(159, 96));
    Select(FCID_SIS5, 0);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
}

// A pointer descriptor draws only through the renderer its publisher
// registered under that key; any other pointer leaves the slot empty.
TEST_F(InfoLayer, PointerBoxesCallOnlyRegisteredRenderers)
{
    struct Case {
        const char* what;
        void* value;
        bool registered;
        bool called;
    } const cases[] = {
        {"registered", reinterpret_cast<void*>(Renderer), true, true},
        {"not registered", reinterpret_cast<void*>(Renderer), false, false},
        {"another function", reinterpret_cast<void*>(Other), true, false},
        {"null", nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        s_renders.clear();
        Setting(FCID_SDBO, DATA_BOXES_ON);
        View(CHART_VIEW_PRIORITY);
        if (c.registered) {
            ASSERT_TRUE(T_INFO_bRegisterBoxRenderer(FCID_BPOS, reinterpret_cast<const void*>(Renderer)));
        }
        H_DATABASE_bUpdateEverythingVoidPointer(FCID_BPOS, c.value, P_NORMAL, D_POINTER, nullptr, DB_NEVER_EXPIRES);
        Select(FCID_SIS3, FCID_BPOS);
        Draw();
        ASSERT_EQ(c.called ? 1u : 0u, s_renders.size());
        if (c.called) {
            EXPECT_EQ(0, s_renders[0].at.x);
            EXPECT_EQ(385 - 96 * 2, s_renders[0].at.y);
            EXPECT_EQ(VIBD_DOWN, s_renders[0].direction);
            // Drawn: the separators treat the slot as a box.
            EXPECT_EQ(Entry(239), page.At(0, 193 + 95));
        } else {
            EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
        }
    }
    // A pointer held by an item that is no descriptor key is never called.
    EXPECT_FALSE(T_INFO_bRegisterBoxRenderer(FCID_CCHA, reinterpret_cast<const void*>(Renderer)));
}

TEST_F(InfoLayer, OpaqueBoxesInView24TranslucentElsewhere)
{
    Select(FCID_SIS1, FCID_BHDG);
    ws.u32User = 0x333333;
    Draw();
    EXPECT_NE(Entry(238), page.At(2, 400));
    View(SONAR_PPI_DISPLAY_VIEW_PRIORITY);
    Draw();
    EXPECT_EQ(Entry(238), page.At(2, 400));
}

TEST_F(InfoLayer, OverlayModeDrawsNoColumn)
{
    Select(FCID_SIS1, FCID_BHDG);
    Setting(FCID_SDBO, DATA_BOXES_OVERLAY);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 150, 799, 479)) << "no boxes";
    EXPECT_GT(page.Drawn(10, 11, 200, 100), 100) << "heading and speed written over the chart";
    Setting(FCID_SDBO, DATA_BOXES_OFF);
    Draw();
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 479));
    // The diagnostic views always have the column.
    View(DIAGNOSTIC_GPS_CARTOGRAPHY);
    Draw();
    EXPECT_EQ(Entry(238), page.At(2, 400));
}

// Views that leave the column's strip undrawn get it filled, so an empty slot
// shows the column's ground and not what an earlier frame left there; the
// chart views draw their chart under the column and keep it.
TEST_F(InfoLayer, ColumnGroundUnderViewsThatLeaveTheStripUndrawn)
{
    struct Case {
        LAYER_ID view;
        bool filled;
    } const cases[] = {{SONAR_SIDEVIEW, true},
                       {CHART_PLUS_SIDESCAN_VIEW_PRIORITY, true},
                       {DIAGNOSTIC_SELF_TEST, true},
                       {DIAGNOSTIC_GPS_CARTOGRAPHY, true},
                       {DIAGNOSTIC_ACCESSORY_CATALOG, true},
                       {CHART_VIEW_PRIORITY, false},
                       {CHART_PLUS_CHART_VIEW_PRIORITY, false}};
    Select(FCID_SIS1, FCID_BHDG); // slot 1 and below empty
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        View(c.view);
        Draw();
        EXPECT_EQ(c.filled ? Entry(238) : page.ground, page.At(80, 200));
        EXPECT_EQ(page.ground, page.At(161, 200)) << "nothing right of the column";
    }
}

// While navigating the bottom bar starts right of the fifth box when it is
// selected, else at the left edge; man overboard replaces it.
TEST_F(InfoLayer, BottomBarWhileNavigating)
{
    Navigating(true);
    ItemU32(FCID_IDWP, 0, D_WAYPOINT);
    Select(FCID_SC50, FCID_BHDG);
    struct Case {
        const char* what;
        DATA_BOXES_OPTION option;
        FOURCHARID fifth;
        bool mob;
        S32 destinationAt; // -1: none
        S32 mobAt;         // -1: none
    } const cases[] = {
        {"fifth box off", DATA_BOXES_ON, 0, false, 0, -1},
        {"fifth box set", DATA_BOXES_ON, FCID_BHDG, false, 160, -1},
        {"fifth box names nothing", DATA_BOXES_ON, FCID_BTMP, false, 0, -1},
        {"boxes off", DATA_BOXES_OFF, 0, false, -1, -1},
        {"boxes off, man overboard", DATA_BOXES_OFF, 0, true, -1, 0},
        {"man overboard beside the fifth box", DATA_BOXES_ON, FCID_BHDG, true, -1, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setting(FCID_SDBO, c.option);
        Select(FCID_SC54, c.fifth);
        T_NAV_TICK_vSetMOBWaypoint(c.mob ? 0 : kNoWaypoint);
        Draw();
        // The destination bar's dark outline along its top row.
        const bool dest0 = page.At(5, BarTop()) == Entry(32), dest160 = page.At(165, BarTop()) == Entry(32);
        EXPECT_EQ(c.destinationAt == 0, dest0);
        EXPECT_EQ(c.destinationAt == 160, dest160);
        // The man-overboard bar's top border.
        EXPECT_EQ(c.mobAt == 0, page.At(100, 47) == Entry(239) && page.At(0, 20) == Entry(239));
        EXPECT_EQ(c.mobAt == 160, page.At(300, 47) == Entry(239) && page.At(160, 20) == Entry(239));
    }
}

TEST_F(InfoLayer, DestinationBarLiftedInTheInstrumentViews)
{
    Navigating(true);
    ItemU32(FCID_IDWP, 0, D_WAYPOINT);
    const POINT corner = {0, 0};
    page.Clear();
    T_INFO_vDrawInfoLayer_WaypointIndicatorBar(page.bm, &corner);
    EXPECT_EQ(Entry(32), page.At(5, BarTop()));
    View(CHART_INSTRUMENT_VIEW_PRIORITY);
    page.Clear();
    T_INFO_vDrawInfoLayer_WaypointIndicatorBar(page.bm, &corner);
    EXPECT_EQ(Entry(32), page.At(5, BarTop() + 81));
    EXPECT_EQ(0, page.Drawn(0, 0, 799, 80));
}

// A waypoint's stored icon number outside the icon table, and a destination
// index outside the store, draw the default icon and an empty name.
TEST_F(InfoLayer, BadWaypointDataDrawsDefaults)
{
    Navigating(true);
    const POINT corner = {0, 0};
    ItemU32(FCID_IDWP, 0xFFFFFF, D_WAYPOINT);
    page.Clear();
    T_INFO_vDrawInfoLayer_WaypointIndicatorBar(page.bm, &corner);
    G_NAV_ICONS_vInit();
    const S32 W = g_NAV_Icons_Large[0].nWidth + 29; // no name
    EXPECT_EQ(Entry(32), page.At(W - 1, 10));
    EXPECT_EQ(page.ground, page.At(W + 1, 10));

    WAYPOINT* w = T_NAV_pGetWaypoint(3);
    ASSERT_NE(nullptr, w);
    const WAYPOINT saved = *w;
    w->u8Icon = 250;
    ItemU32(FCID_IDWP, 3, D_WAYPOINT);
    T_NAV_TICK_vSetMOBWaypoint(3);
    page.Clear();
    T_INFO_vDrawMOBBar(page.bm, 0); // the large icon of the destination
    EXPECT_GT(page.Drawn(4, 0, 45, 47), 0);
    *w = saved;
}

TEST_F(InfoLayer, DebugBoxesStackFromTheTop)
{
    Item(FCID_DDB1, 1.5f, D_FLOAT);
    Item(FCID_DDB6, 6.5f, D_FLOAT);
    page.Clear();
    T_INFO_vDrawInfoLayer_Debug(page.bm, JUSTIFY_LEFT, 0);
    EXPECT_EQ(Entry(128), page.At(1, 480 - 24));
    EXPECT_EQ(Entry(128), page.At(1, 480 - 144));
    EXPECT_EQ(page.ground, page.At(1, 480 - 48)) << "DDB2 does not exist";
}

} // namespace

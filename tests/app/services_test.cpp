// The service tables as the start-up fills them, used the way the running
// unit uses them: the chart menu that follows the chart source, auto range's
// waypoint, and the base-map question that names the installed map.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/app_main.h"
#include "chart/t_chart.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_reg.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_menu.h"

namespace {

class InstalledServices : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        // The application root is read once per process: each test runs alone.
        root = tsupport::MakeTempDir("services");
        setenv("TARROW_CWD", root.c_str(), 1);
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        APP_vInstallServices();
    }
    void TearDown() override { tsupport::RemoveTree(root); }

    static void Publish(FOURCHARID key, MBOX box)
    {
        H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    // The menu items sent to the menu task since the last look.
    static std::vector<MSG_ADD_MENU_ITEM> MenuItems()
    {
        std::vector<MSG_ADD_MENU_ITEM> out;
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            const auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                out.push_back(*reinterpret_cast<const MSG_ADD_MENU_ITEM*>(g));
            H_MEMORY_vFree(m);
        }
        return out;
    }
};

// With a chart card the Chart menu gets the card's items, the map offset and
// the express "Chart Declutter" that starts the declutter.
TEST_F(InstalledServices, ChartMenuFollowsTheCardSource)
{
    Publish(FCID_TMNU, M_MENU);
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    T_NAV_vHandleGPSDetected();
    bool datum = false, offset = false, declutter = false, textSize = false;
    for (const MSG_ADD_MENU_ITEM& m : MenuItems()) {
        datum = datum || m.descriptor.pMenuName == &Map_Datum;
        offset = offset || m.descriptor.pMenuName == &Set_Map_Offset;
        textSize = textSize || m.descriptor.pMenuName == &Text_Size;
        if (m.descriptor.pMenuName == &Chart_Declutter) {
            declutter = true;
            EXPECT_EQ(m.descriptor.parameters.action.pt2Function, T_CHART_vChartDeclutter);
        }
    }
    EXPECT_TRUE(datum) << "the card's items";
    EXPECT_TRUE(offset) << "\"Set Map Offset\"";
    EXPECT_TRUE(declutter) << "\"Chart Declutter\"";
    EXPECT_FALSE(textSize) << "a base-map item";
}

// Auto range aims at the destination's stored position; a free slot has none.
TEST_F(InstalledServices, AutoRangeFindsTheDestination)
{
    const auto pos = T_CHART_pServices()->nav.pfnGetWaypointPosition;
    ASSERT_NE(pos, nullptr);
    WAYPOINT w = {};
    w.u8Status = WPT_STATUS_STORED;
    w.pt = {123456, -654321};
    strcpy(w.sName, "DEST");
    const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_LT(slot, NAV_MAX_WAYPOINTS);
    POINT p = {};
    ASSERT_TRUE(pos(slot, &p));
    EXPECT_EQ(p.x, 123456);
    EXPECT_EQ(p.y, -654321);
    EXPECT_FALSE(pos((U16)((slot + 1) % NAV_MAX_WAYPOINTS), &p));
    EXPECT_FALSE(pos(0xFFFF, &p));
}

// The update question names the installed map with its data version.
TEST_F(InstalledServices, BaseMapQuestionNamesTheInstalledVersion)
{
    const std::string py = "python3 " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + " --part-minor 7 >/dev/null";
    ASSERT_EQ(0, system(py.c_str()));
    tmessagebox::ResetState();
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1200, 1234, 8);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION win = {};
    T_MESSAGEBOX_vDrawMessageBoxLayer(bmp, &win);
    const std::string text = T_MESSAGEBOX_pcBaseMapText();
    EXPECT_NE(text.find("Corvell Basemap 7 version 1.200 with Corvell Basemap 8 version 1.234"), std::string::npos)
        << text;
    tmessagebox::ResetState();
}

} // namespace

// The base map on the chart with a file set from the base-map writer
// installed in the application root: the render through the switch, its labels,
// when the installed set is checked, and the part and version numbers of the
// installed set and of a card's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "basemap/zuz_fixture_support.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"
#include "chartengine/ch2_types.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_color.h"
#include "kernel/l_kernel.h"
#include "kernel/l_utils.h"

namespace {

// The program's application root, a folder of its own, set before anything
// reads it (it is read once).
const zuztest::TempDir s_appRoot{"bmchartapp"};
const int s_appRootSet = getenv("TARROW_CWD") == nullptr ? setenv("TARROW_CWD", s_appRoot.path.c_str(), 1) : 0;

constexpr S32 W = 1024, H = 768;

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
    });
}

class VanteloSet : public ::testing::Test {
protected:
    zuztest::TempDir root{"bmchart"};
    zuztest::DeviceRoot devroot{root.path};
    std::vector<U32> px;
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};

    void SetUp() override
    {
        InitOnce();
        for (const auto& e : std::filesystem::directory_iterator(AppRoot()))
            std::filesystem::remove_all(e.path());
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        px.assign((size_t)W * H / 2, 0);
        bmp.pBuffer = px.data();
        bmp.pixels_wide = bmp.pixels_wide_full_screen = W;
        bmp.pixels_high = bmp.pixels_high_full_screen = H;
        bmp.s32ClipRight = bmp.s32ClipRight_full_screen = W - 1;
        bmp.s32ClipTop = bmp.s32ClipTop_full_screen = H - 1;
        bmp.__u32PixelWidthOfBuffer = W;
        bmp.__u32PixelHeightOfBuffer = H;
        nvi.pBitmap = &bmp;
        const POSITION boat = {50.0, -1.0};
        nv_DegrToMeter(&boat, &nvi.ptCenterMM);
        nvi.CenterOffset = POINT{W / 2, H / 2};
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.RotContext.CenterX = W / 2;
        nvi.RotContext.CenterY = H / 2;
        nvi.nPixelsPerMMM = 16384;
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetStateForTest();
        // The application root is the whole program's: later suites find no set.
        for (const auto& e : std::filesystem::directory_iterator(AppRoot()))
            std::filesystem::remove_all(e.path());
    }
    // The writer's set in the application root, or in a card's folder below the device root.
    void Install(const std::string& folder)
    {
        const std::string dir = folder == "/usr/tarrow" ? AppRoot() : root.path + folder;
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(zuztest::WriteZuzSet(dir, "--all-themes"));
    }
    // The application root of this test program, emptied for each test.
    static std::string AppRoot()
    {
        const std::string app = L_UTILS_cpGetPathnamePtr();
        EXPECT_NE(app, "/usr/tarrow") << "the test program must not write the unit's own folder";
        return app;
    }
    int DistinctColours() const
    {
        std::vector<bool> seen(65536);
        int n = 0;
        const COLOR* p = reinterpret_cast<const COLOR*>(px.data());
        for (size_t i = 0; i < (size_t)W * H; ++i)
            if (!seen[p[i]]) {
                seen[p[i]] = true;
                ++n;
            }
        return n;
    }
};

TEST_F(VanteloSet, TheInstalledSetIsDrawnWithItsLabels)
{
    Install("/usr/tarrow");
    H_DATABASE_bUpdateValueBoolean(FCID_SCSS, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SPAL, 3, P_NORMAL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("nTextStyleCount = ")) << err;
    EXPECT_NE(std::string::npos, err.find("textstyle[0].uSize = ")) << err;
    EXPECT_EQ(std::string::npos, err.find("ERROR: bad text table index")) << err;
    const U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    EXPECT_STREQ("Small-Icons_Small-Text_Night", inst->themeName);
    EXPECT_TRUE(inst->bSpotSoundingVisible);
    EXPECT_EQ(16384, inst->nPixelsPerMMM);
    EXPECT_EQ(nullptr, inst->renderItems); // freed after the drawing
    EXPECT_EQ(0u, inst->nRenderItemCount);
    EXPECT_GT(DistinctColours(), 4); // land, water, lines and texts
}

TEST_F(VanteloSet, TheSetIsCheckedOnceUntilACardEventOrAnUpdate)
{
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    Install("/usr/tarrow");
    // Installed behind the switch's back: the remembered check still holds.
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    T_CHART_pState()->bBaseMapChecked = FALSE; // what the card-event path does
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    // Removed: the open handle keeps drawing until an update closes it.
    std::filesystem::remove(AppRoot() + "/zadadar.zuz");
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"); // a card without a set
    EXPECT_EQ(nullptr, U_CHART_VANTELO_pInstance()->zuzFile);
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
}

TEST_F(VanteloSet, PartAndVersionNumbersOfTheInstalledSetAndOfACard)
{
    Install("/usr/tarrow");
    Install("/mnt/mmc1");
    EXPECT_TRUE(U_CHART_GENERIC_bHasVanteloData());
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetVanteloDataPartNumber("/mnt/mmc1"));
    EXPECT_EQ(7u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/mnt/mmc1"));
    EXPECT_EQ(123000u, U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber("/mnt/mmc1"));
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetVanteloDataPartNumber("/mnt/mmc0")); // no set there
    EXPECT_EQ(nullptr, U_CHART_VANTELO_pInstance()->zuzFile); // a card's numbers use a handle of their own
    // The call that opens the installed set and every later one report its
    // part number: a 0 would make the same map look like an update.
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    ZuzFileH open = U_CHART_VANTELO_pInstance()->zuzFile;
    EXPECT_NE(nullptr, open);
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    EXPECT_STREQ("BUILD-123", U_CHART_GENERIC_pcGetVanteloDataCurrentSoftwareNumber());
    EXPECT_EQ(7u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/usr/tarrow"));
    EXPECT_EQ(open, U_CHART_VANTELO_pInstance()->zuzFile); // not disturbed
}

TEST_F(VanteloSet, OpeningTheSourceReportsItsNumbersAndKeepsTheHandle)
{
    Install("/usr/tarrow");
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    testing::internal::CaptureStderr();
    U_CHART_GENERIC_vChartCardOpenVantelo(0, 0, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartVantelo());
    EXPECT_NE(std::string::npos, err.find("part number is 2021-7\n")) << err;
    EXPECT_NE(std::string::npos, err.find("build number is BUILD-123\n")) << err;
    ZuzFileH open = U_CHART_VANTELO_pInstance()->zuzFile;
    ASSERT_NE(nullptr, open);
    U_CHART_GENERIC_vChartCardClose();
    U_CHART_GENERIC_vChartCardOpenVantelo(0, 0, 0, 0);
    EXPECT_EQ(open, U_CHART_VANTELO_pInstance()->zuzFile);
}

} // namespace

namespace {

// The information screen's base-map list: 25 pixels at the scale of "ICPM",
// the items and their "title: description" texts.
TEST_F(VanteloSet, PointQueryOfTheInstalledSetAt25PixelsOfTheChartScale)
{
    Install("/usr/tarrow");
    U_CHART_GENERIC_vChartCardOpenVantelo(0, 0, 0, 0);
    ASSERT_NE(nullptr, U_CHART_VANTELO_pInstance()->zuzFile);
    const double buoyLat = 49.9985, buoyLon = -0.998;
    // About 310 map metres at level 14: the buoy 150 m away is found ...
    H_DATABASE_bUpdateValueS32(FCID_ICPM, 80000, P_NORMAL);
    ASSERT_TRUE(U_CHART_GENERIC_bVanteloInfo(buoyLat + 0.0013, buoyLon));
    ASSERT_EQ(1u, U_CHART_GENERIC_u32GetTotalVanteloItem());
    U32 attribs = 0;
    double lat = 0, lon = 0;
    EXPECT_NE(nullptr, U_CHART_GENERIC_pGetVanteloInfo(0, &attribs, &lat, &lon));
    EXPECT_EQ(8u, attribs);
    EXPECT_NEAR(buoyLat, lat, 1e-4);
    EXPECT_NEAR(buoyLon, lon, 1e-4);
    U32 len = 0;
    EXPECT_STREQ("Name: Buoy 7", U_CHART_GENERIC_pcVanteloInfoAttrib(0, 0, &len));
    EXPECT_EQ(12u, len);
    EXPECT_STREQ("Description: Red can buoy", U_CHART_GENERIC_pcVanteloInfoAttrib(0, 1, &len));
    EXPECT_STREQ("Ratio: 0.100000001", U_CHART_GENERIC_pcVanteloInfoAttrib(0, 5, &len));
    EXPECT_STREQ("", U_CHART_GENERIC_pcVanteloInfoAttrib(0, 8, &len)); // beyond the count
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pGetVanteloInfo(1, &attribs, &lat, &lon));
    U_CHART_GENERIC_vFreeVanteloInfo();
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetTotalVanteloItem());
    // ... and at twice the scale (half the ground radius) it is not.
    H_DATABASE_bUpdateValueS32(FCID_ICPM, 160000, P_NORMAL);
    EXPECT_FALSE(U_CHART_GENERIC_bVanteloInfo(buoyLat + 0.0013, buoyLon));
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetTotalVanteloItem());
}

} // namespace

namespace {

// Zoomed out near 80 N the view passes the latitudes the base map converts
// (the chart's own y limit): the part within them is drawn at the view's own
// centre, nothing of the view drawn before, and the part past them keeps the
// chart's background; the status says the view was drawn in part. A centre
// past them is not drawn at all.
TEST_F(VanteloSet, AViewPastTheConvertibleLatitudesIsDrawnWithinThemOnly)
{
    Install("/usr/tarrow");
    const U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    const COLOR background = gCOLOR_pcolColorTable[100];
    ASSERT_NE(background, gCOLOR_pcolColorTable[37]) << "the base map's own frame colour";
    const COLOR* pixel = reinterpret_cast<const COLOR*>(px.data());
    const auto at = [&](S32 x, S32 y) { return *G_BITMAP_pcolLogical(&bmp, x, y); };
    int partial = 0, whole = 0;
    for (S32 scale : {19, 21, 23, 25}) {
        for (double lat : {79.0, 79.5, 80.0, 80.5, 82.0, 85.0}) {
            // The coast at this scale, drawn last.
            NAV_VIEW_INFO coastView = nvi;
            coastView.nPixelsPerMMM = 1 << (32 - scale);
            testing::internal::CaptureStdout();
            U_CHART_GENERIC_vRenderChart_VxTestChartData(&coastView);
            testing::internal::GetCapturedStdout();
            const std::vector<U32> coast = px;

            const POSITION p = {lat, -1.0};
            NAV_VIEW_INFO far = coastView;
            // The chart's view stops at the world's top.
            if (nv_DegrToMeter(&p, &far.ptCenterMM) != 0x80000000u || far.ptCenterMM.y > T_CHART_MAX_Y_MM)
                far.ptCenterMM.y = T_CHART_MAX_Y_MM;
            std::fill(px.begin(), px.end(), 0x12341234u);
            testing::internal::CaptureStdout();
            const ERRORCODE e = U_CHART_GENERIC_vRenderChart_VxTestChartData(&far);
            testing::internal::GetCapturedStdout();
            const std::string where = std::to_string(lat) + " N, scale " + std::to_string(scale);
            // Placed by its own centre, not by the coast's view before it.
            EXPECT_EQ(inst->nCenterYMM, far.ptCenterMM.y) << where;
            EXPECT_NE(px, coast) << where << ": the view drawn before";
            EXPECT_EQ(std::count(px.begin(), px.end(), 0x12341234u), 0) << where << ": a pixel left undrawn";
            // The image's top row lies farther north than its bottom row.
            const double topMM = far.ptCenterMM.y + (double)(H / 2) * 1048576.0 / far.nPixelsPerMMM;
            if (topMM <= T_CHART_MAX_Y_MM) {
                whole++;
                EXPECT_EQ(T_CHART_STATUS_DONE, e) << where;
                EXPECT_EQ(std::count(pixel, pixel + (size_t)W * H, background), 0) << where;
            } else {
                partial++;
                EXPECT_EQ(CH2_STATUS_OUTSIDE_MAP, e) << where;
                EXPECT_EQ(at(W / 2, H - 1), background) << where << ": drawn past the latitudes";
                EXPECT_NE(at(W / 2, 0), background) << where << ": not drawn within the latitudes";
            }
        }
    }
    EXPECT_GT(partial, 0);
    EXPECT_GT(whole, 0);

    // A centre past the latitudes: nothing to place the view by.
    NAV_VIEW_INFO beyond = nvi;
    beyond.ptCenterMM.y = T_CHART_MAX_Y_MM + 1000;
    std::fill(px.begin(), px.end(), 0x12341234u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CH2_STATUS_MERCATOR_Y, U_CHART_GENERIC_vRenderChart_VxTestChartData(&beyond));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("base map: the view lies past the latitudes it converts; not drawn"), std::string::npos) << out;
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12341234u), (long)px.size()) << "drawn";
}

} // namespace

// The lake-chart render adapter on the lake card writer's lifelike card: the
// pane's RGB565 colours where the lake's features lie, row 0 at the bottom,
// the turn of a heading, the abort handed to the chart task's checkpoint, the
// library's bitmap kept within its block, the parameters from the settings,
// and a card that will not re-open handing the switch back to the base map.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_image.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_shoalbook.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "support/t_clock_mode.h"

namespace {

constexpr int W = 800, H = 480;
// The lake's centre (zone 32, E 501000 N 5501000) and its pond, 6500 m west
// and 4200 m north of it.
constexpr double kLat = 49.66154, kLon = 9.01387;
constexpr COLOR kLand = ((232 & 0xF8) << 8) | ((222 & 0xFC) << 3) | (186 >> 3);

bool IsWater(COLOR c) { return (c & 0x1F) == 0x1F && c != 0xFFFF; }

// The writer takes seconds per card, and every test runs in its own process:
// cards are written once into the build folder, named after the writer's
// files' times so that a changed writer writes them again.
std::string WriteCard(const char* tag, const char* options)
{
    long stamp = 0;
    for (const char* f : {"lakecard.py", "lakecard_tiles.py", "lakecard_text.py"}) {
        struct stat st;
        const std::string path = std::string(TARROW_LAKECARD_PY).substr(0, strlen(TARROW_LAKECARD_PY) - 11) + f;
        if (stat(path.c_str(), &st) == 0)
            stamp += (long)st.st_mtime;
    }
    const std::string root = std::string(TARROW_LAKE_CARDS) + "/" + tag + "-" + std::to_string(stamp) + "/";
    struct stat st;
    if (stat((root + "Shoalbk").c_str(), &st) == 0)
        return root;
    mkdir(TARROW_LAKE_CARDS, 0755);
    std::string tmpl = std::string(TARROW_LAKE_CARDS) + "/writingXXXXXX";
    const char* dir = mkdtemp(tmpl.data());
    EXPECT_NE(nullptr, dir);
    if (dir == nullptr)
        return root;
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " --scenic " + options + " " +
                            dir + "/ > /dev/null";
    EXPECT_EQ(0, system(cmd.c_str())) << cmd;
    // Another test program may have written it meanwhile: either copy serves.
    if (rename(dir, root.substr(0, root.size() - 1).c_str()) != 0) {
        EXPECT_EQ(0, system(("rm -rf " + std::string(dir)).c_str()));
    }
    return root;
}

enum { kFeet, kMetric, kNoFonts, kEastRefused };

const std::string& Card(int which)
{
    static std::string cards[4];
    static const char* const tags[4] = {"feet", "metric", "nofonts", "eastrefused"};
    static const char* const options[4] = {"", "--metric", "--no-text",
                                           "--last-letter B --defect tile-per-rec-65-last-letter"};
    if (cards[which].empty())
        cards[which] = WriteCard(tags[which], options[which]);
    return cards[which];
}


class LakeAdapter : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    std::vector<COLOR> pixels = std::vector<COLOR>(size_t(W) * H, 0x1234);
    BITMAP bitmap{};
    NAV_VIEW_INFO nvi{};

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetMalloc();
        L_SEMA_SetPending(SEMA_MBOX_CHART);
        G_BUFFERS_pCreateBitmap(W, H, &bitmap, pixels.data());
        nvi.pBitmap = &bitmap;
        SetView(kLat, kLon, 20.0, 0);
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetMalloc();
        T_CHART_vResetStateForTest();
    }
    // The pane centred on a point at a ground scale (metres per pixel).
    void SetView(double lat, double lon, double mpp, S32 rotation)
    {
        POSITION pos{lat, lon};
        nv_DegrToMeter(&pos, &nvi.ptCenterMM);
        nvi.ptOffsetCenterMM = nvi.ptCenterMM;
        const double s = U_NAV_u16ScalingMMPerKm(nvi.ptCenterMM.y);
        nvi.nPixelsPerMMM = (S32)lround(1024.0 / s * 1048576.0 / mpp);
        nvi.nChartRotation = rotation;
    }
    static void Open(int card, U32 w = 1024, U32 h = 768)
    {
        U_CHART_GENERIC_vChartCardClose();
        ASSERT_TRUE(U_CHART_GENERIC_bChartCardOpen_Shoalbook(Card(card).c_str(), "0AA", w, h));
        ASSERT_EQ(CSM_SHOALBOOK, U_CHART_GENERIC_eGetChartSourceMode());
    }
    // Pane pixel, y counted from the top as on the screen.
    COLOR At(int x, int yTop) const { return pixels[size_t(yTop) * W + size_t(x)]; }
    // Most of a 5 x 5 patch is water (names may cross it).
    bool WaterAround(int x, int yTop) const
    {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += IsWater(At(x + dx, yTop + dy));
        return n > 15;
    }
    bool LandAround(int x, int yTop) const
    {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += At(x + dx, yTop + dy) == kLand;
        return n > 15;
    }
};

TEST_F(LakeAdapter, ColoursLieWhereTheLakeIsWithTheNorthAtTheTop)
{
    Open(kFeet);
    ASSERT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    // 20 m per pixel: the pond lies 325 pixels west and 210 north of the
    // centre, the island 47 east and 9 south; land at the corners.
    EXPECT_TRUE(WaterAround(W / 2 - 325, H / 2 - 210));
    EXPECT_TRUE(LandAround(W / 2 + 325, H / 2 + 210)) << "the mirror image of the pond is dry";
    EXPECT_TRUE(WaterAround(W / 2 - 60, H / 2 + 2));
    EXPECT_EQ(kLand, At(0, 0));
    EXPECT_EQ(kLand, At(W - 1, H - 1));
    // Every pane pixel is the palette colour of the library's pixel, row 0 at the bottom.
    const U_CHART_GENERIC_ChartInstance_Shoalbook* sb = U_CHART_GENERIC_pShoalbookInstance();
    ASSERT_EQ(W, sb->clBitmap.iWidth);
    ASSERT_EQ(H, sb->clBitmap.iHeight);
    int wrong = 0;
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x) {
            const ClColor& c = sb->pSbmPalette->colors[sb->clBitmap.pData[r * W + x]];
            const COLOR want = (COLOR)(((c.ucRed & 0xF8) << 8) | ((c.ucGreen & 0xFC) << 3) | (c.ucBlue >> 3));
            wrong += At(x, H - 1 - r) != want;
        }
    EXPECT_EQ(0, wrong);
}

TEST_F(LakeAdapter, AHeadingTurnsTheChart)
{
    Open(kFeet);
    // Turned by half a circle, the pond lies south-east of the centre.
    SetView(kLat, kLon, 20.0, 180);
    ASSERT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_TRUE(WaterAround(W / 2 + 325, H / 2 + 210));
    EXPECT_TRUE(LandAround(W / 2 - 325, H / 2 - 210));
}

TEST_F(LakeAdapter, AnAbortGoesToTheChartTasksCheckpointAndLeavesThePane)
{
    Open(kFeet);
    T_CHART_pState()->bAbortDetailedRender = TRUE;
    L_SEMA_Signal(SEMA_MBOX_CHART); // the mail that asked for it
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_FALSE(T_CHART_pState()->bAbortDetailedRender) << "the checkpoint took the abort over";
    EXPECT_EQ(0x1234, At(0, 0));
    EXPECT_EQ(0x1234, At(W / 2, H / 2));
    // The next render draws again.
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_EQ(kLand, At(0, 0));
}

TEST_F(LakeAdapter, TheLibrarysBitmapStaysWithinItsBlock)
{
    // A block for 400 x 300 and a pane of 800 x 480: only the bottom-left
    // 400 x 300 of the pane is drawn.
    Open(kFeet, 400, 300);
    ASSERT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_EQ(400, U_CHART_GENERIC_pShoalbookInstance()->clBitmap.iWidth);
    EXPECT_EQ(300, U_CHART_GENERIC_pShoalbookInstance()->clBitmap.iHeight);
    EXPECT_NE(0x1234, At(0, H - 1));
    EXPECT_NE(0x1234, At(399, H - 300));
    EXPECT_EQ(0x1234, At(400, H - 1));
    EXPECT_EQ(0x1234, At(0, H - 301));
}

TEST_F(LakeAdapter, ACardWithoutFontsStillShowsItsChart)
{
    Open(kNoFonts);
    ASSERT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_EQ(kLand, At(0, 0));
    EXPECT_TRUE(WaterAround(W / 2 - 325, H / 2 - 210));
}

// The east half's tile files are refused by the library, which says so: the west
// half stays on screen, the east half has no chart.
TEST_F(LakeAdapter, ATileFileTheLibraryRefusesLeavesTheRestOnScreen)
{
    Open(kEastRefused);
    ASSERT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    int westLand = 0, eastLand = 0, unpainted = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const COLOR c = At(x, y);
            westLand += x < W / 2 - 40 && c == kLand;
            eastLand += x > W / 2 + 40 && c == kLand;
            unpainted += c == 0x1234;
        }
    EXPECT_GT(westLand, W * H / 8);
    EXPECT_EQ(0, eastLand);
    EXPECT_EQ(0, unpainted);
}

TEST_F(LakeAdapter, ACardThatWillNotReopenHandsTheSwitchBackToTheBaseMap)
{
    Open(kFeet);
    EXPECT_TRUE(U_CHART_GENERIC_bChartCardRepoint_Shoalbook(Card(kMetric).c_str(), "0AB"));
    char path[8] = {};
    U_CHART_GENERIC_vGetCurrentPathName(path);
    EXPECT_STREQ("0AB", path);
    EXPECT_FALSE(U_CHART_GENERIC_bChartCardRepoint_Shoalbook("/tmp/no-such-lake-card/", "0AC"));
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pShoalbookInstance()->pSbmInstance);
    U32 ipcs = 0;
    H_DATABASE_bFetchU32(FCID_IPCS, &ipcs, nullptr, nullptr);
    EXPECT_EQ((U32)CSM_VANTELOBASEMAP, ipcs);
    U_CHART_GENERIC_vGetCurrentPathName(path);
    EXPECT_STREQ("", path);
    // The heap went back with the instance: the card opens again.
    T_CHART_vResetMalloc();
    Open(kFeet);
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
}

TEST_F(LakeAdapter, AFailedOpenHoldsNothing)
{
    U_CHART_GENERIC_vChartCardClose();
    EXPECT_FALSE(U_CHART_GENERIC_bChartCardOpen_Shoalbook("/tmp/no-such-lake-card/", "0AA", 1024, 768));
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pShoalbookInstance()->pucSbmHeap);
    Open(kFeet); // the library's heap is free for the next open
}

TEST_F(LakeAdapter, ParametersFromTheSettingsInTheCardsDepthUnits)
{
    const struct {
        int card;
        S32 rotation;
        int scor; // -1 missing
        float safety; // metres, < 0 missing
        int northUp, safetyUnits;
    } cases[] = {
        {kFeet, 0, -1, 3.0f, 1, 10},  // 9.84 ft rounded
        {kMetric, 0, 0, 3.0f, 1, 12}, // quarter metres
        {kFeet, 0, 2, 0.0f, 0, 0},
        {kFeet, 0, 1, -1, 1, 0},      // orientation 1 without a turn: north up
        {kFeet, 15, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        Open(c.card);
        H_DATABASE_vInit();
        if (c.scor >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SCOR, (U32)c.scor, P_NORMAL);
        if (c.safety >= 0)
            H_DATABASE_bUpdateValueFloat(FCID_SCHZ, c.safety, P_NORMAL);
        SetView(kLat, kLon, 20.0, c.rotation);
        ClRenderChartParams p;
        ASSERT_TRUE(U_CHART_GENERIC_bShoalbookRenderParams(&nvi, FALSE, &p));
        const std::string what = std::to_string(c.card) + " rot " + std::to_string(c.rotation) + " scor " +
                                 std::to_string(c.scor) + " safety " + std::to_string(c.safety);
        EXPECT_EQ(c.northUp, p.bIsNorthUp) << what;
        EXPECT_EQ(c.rotation, p.iHeadingRotation) << what;
        EXPECT_EQ(c.safetyUnits, p.iSafetyDepth) << what;
        EXPECT_EQ(c.safetyUnits != 0, p.bShowSafetyDepths != 0) << what;
        EXPECT_EQ(4, p.iWantDepthColors) << what;
        EXPECT_EQ(1, p.iWantContourLines) << what;
        EXPECT_NEAR(20.0, p.dblScale, 0.01) << what;
        EXPECT_NEAR(kLat, p.dblLatitude, 1e-4) << what;
        EXPECT_NEAR(kLon, p.dblLongitude, 1e-4) << what;
        T_CHART_vResetMalloc();
    }
}

TEST_F(LakeAdapter, PaneCopiesServeTheMainPanesOverlayOnly)
{
    Open(kMetric);
    H_DATABASE_bUpdateValueFloat(FCID_SCHD, 1.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SCCL, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SCRC, 2, P_NORMAL);
    ClRenderChartParams p;
    // No overlay chosen: the base set.
    H_DATABASE_bUpdateValueS32(FCID_CLMO, -1, P_NORMAL);
    ASSERT_TRUE(U_CHART_GENERIC_bShoalbookRenderParams(&nvi, TRUE, &p));
    EXPECT_EQ(4, p.iHighlightDepth);
    EXPECT_EQ(0, p.iWantContourLines);
    EXPECT_EQ(4, p.iWantDepthColors);
    // An overlay chosen whose layer the catalogue does not have: nothing to draw.
    H_DATABASE_bUpdateValueS32(FCID_CLMO, 3, P_NORMAL);
    EXPECT_FALSE(U_CHART_GENERIC_bShoalbookRenderParams(&nvi, TRUE, &p));
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart(&nvi, TRUE));
    EXPECT_EQ(0x1234, At(0, 0));
}

TEST_F(LakeAdapter, ScaleRatioOnlyForALakeChart)
{
    EXPECT_DOUBLE_EQ(1.0, U_CHART_GENERIC_fScaleAdjustment(&nvi));
    Open(kFeet);
    SetView(kLat, kLon, 7.0, 0);
    const double r = U_CHART_GENERIC_fScaleAdjustment(&nvi);
    EXPECT_NEAR(7.0 / ClAdjustToClosestScale(7.0), r, 1e-3);
    EXPECT_DOUBLE_EQ(r, U_CHART_GENERIC_fScaleAdjustment(nullptr)) << "kept without a pane";
    U_CHART_GENERIC_vChartCardClose();
    EXPECT_DOUBLE_EQ(1.0, U_CHART_GENERIC_fScaleAdjustment(nullptr));
}

TEST(LakeImageConversion, EveryRowLandsUpsideDownThroughThePalette)
{
    ClPalette pal{};
    pal.nColorCount = 3;
    pal.colors[0] = ClColor{0, 0, 0};
    pal.colors[1] = ClColor{255, 255, 255};
    pal.colors[2] = ClColor{0x12, 0x34, 0x56};
    unsigned char data[3 * 2] = {0, 1, 2, 2, 2, 0}; // row 0, then row 1
    ClBitmap image{3, 2, data};
    std::vector<COLOR> pixels(4 * 3, 0x1234); // a 4 x 3 pane: one column and one row more
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(4, 3, &bm, pixels.data());
    U_CHART_GENERIC_vConvertImage(&image, &pal, &bm);
    const COLOR c2 = (COLOR)(((0x12 & 0xF8) << 8) | ((0x34 & 0xFC) << 3) | (0x56 >> 3));
    const std::vector<COLOR> want = {0x1234, 0x1234, 0x1234, 0x1234, // top row untouched
                                     c2,     c2,     0,      0x1234, // image row 1
                                     0,      0xFFFF, c2,     0x1234}; // image row 0 at the bottom
    EXPECT_EQ(want, pixels);
}

} // namespace

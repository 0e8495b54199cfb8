// The matches drawn over a chart image (squares zoomed in, data icons zoomed
// out) and the preview picture, on the package from the writer in tools/.
// Expected positions come from PROJ and the chart's own Mercator, with a
// pixel of slack for the rounding of the fixed-point steps.
#include <math.h>
#include <stdlib.h>

#include <proj.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/h_database.h"
#include "fishing/sfs.h"
#include "fishing/sfs_fishsearch.h"
#include "fishing/sfs_overlay.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_gillmap_icons.h"
#include "graphics/g_icon.h"
#include "support/t_support.h"

namespace {

constexpr COLOR kBackground = 0x0841, kMagenta = 0xF81F;
constexpr int kW = SCREEN_WIDTH, kH = SCREEN_HEIGHT;
// The writer's grid: lower-left corner in zone 15, 10 m cells, 12 x 10.
constexpr double kEast0 = 478000, kNorth0 = 4978000, kCell = 10;
// Its marked cells after a search that takes every cell: (column, row from the south).
const std::vector<std::pair<int, int>> kMarks = {{1, 9}, {2, 9}, {0, 8}, {5, 7}, {3, 6}};

// A grid point in chart units, through PROJ's inverse and the chart's Mercator.
POINT ChartUnits(double east, double north)
{
    PJ* pj = proj_create(nullptr, "+proj=utm +zone=15 +ellps=WGS84 +units=m");
    const PJ_COORD c = proj_trans(pj, PJ_INV, proj_coord(east, north, 0, 0));
    proj_destroy(pj);
    const POSITION pos{proj_todeg(c.lp.phi), proj_todeg(c.lp.lam)};
    POINT mm{};
    nv_DegrToMeter(&pos, &mm);
    return mm;
}

struct Box {
    long x0, y0, x1, y1; // inclusive
    bool Holds(long x, long y, long grow) const
    {
        return x >= x0 - grow && x <= x1 + grow && y >= y0 - grow && y <= y1 + grow;
    }
};

class FishingOverlay : public ::testing::Test {
protected:
    std::string m_root;
    std::vector<U32> m_page = std::vector<U32>(kW * kH / 2);
    BITMAP m_bmp{};
    NAV_VIEW_INFO m_nvi{};
    POINT m_centre{};

    void SetUp() override
    {
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        m_root = tsupport::MakeTempDir("fishoverlay");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + m_root + "/mnt/mmc0/lakes' l1";
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        testing::internal::CaptureStdout();
        const BOOLEAN loaded = Sfs_LoadLakeData("/mnt/mmc0/lakes", "l1", "Test Lake");
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
        G_BUFFERS_pCreateBitmap(kW, kH, &m_bmp, m_page.data());
        Clear();
        gr_ResetRotationContext(&m_nvi.RotContext);
        const POINT a = ChartUnits(kEast0, kNorth0), b = ChartUnits(kEast0 + 12 * kCell, kNorth0 + 10 * kCell);
        m_centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        Sfs_ClearSearchResult();
        testing::internal::GetCapturedStdout();
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    void Clear()
    {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                *G_BITMAP_pcolLogical(&m_bmp, x, y) = kBackground;
    }
    void SearchAll()
    {
        FISH_INFO_SPECIES_SEARCH_INFO info{};
        info.s32SearchInfo = 1;
        info.sSearchInfo[0] = {0, 1000, 0, 15, 0, 15, 0, 15, -1, 0, 0, 15};
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Sfs_SearchLakeBySpieces(&info));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ((int)kMarks.size(), Sfs_GetTotalSearchResultPoints());
    }
    // Draws with p pixels per 2^20 chart units over a window exactly the
    // bitmap's, centred on `centre`.
    int Draw(S32 p, S32 scale, int* pSeq, POINT centre)
    {
        m_nvi.nPixelsPerMMM = p;
        m_nvi.nChartScale = scale;
        const S32 halfW = (S32)(((S64)kW / 2 << 20) / p), halfH = (S32)(((S64)kH / 2 << 20) / p);
        return T_Sfs_vRenderSfsOverlay(&m_nvi, &m_bmp, centre.x, centre.y, m_centre.x - halfW, m_centre.y - halfH,
                                       m_centre.x + halfW, m_centre.y + halfH, pSeq);
    }
    // The pixel of a grid point as the overlay should place it, in doubles.
    std::pair<double, double> Pixel(double east, double north, S32 p, double degrees) const
    {
        const POINT mm = ChartUnits(east, north);
        const double dx = mm.x - m_centre.x, dy = mm.y - m_centre.y;
        const double r = degrees * M_PI / 180, x = dx * cos(r) - dy * sin(r), y = dy * cos(r) + dx * sin(r);
        return {x * p / 1048576.0 + kW / 2, y * p / 1048576.0 + kH / 2};
    }
    COLOR At(int x, int y) const { return *G_BITMAP_pcolLogical(&m_bmp, x, y); }
};

TEST_F(FishingOverlay, SquaresCoverExactlyTheMarkedCellsZoomedIn)
{
    SearchAll();
    const POINT shifted{m_centre.x + NV_WORLD_MM, m_centre.y};
    const struct {
        const char* what;
        S32 p;       // pixels per 2^20 chart units (multiples of 16: the rescale is exact)
        int v;       // pixels per cell as the overlay reckons it
        double turn; // view rotation, degrees
        bool wrap;   // centre given one world east: the lake is drawn on the near side
    } cases[] = {
        {"three pixels a cell", 367008, 3, 0, false},
        {"below the rescale, one pixel at least", 52432, 1, 0, false},
        {"sides over the square image's 100", 3198160, 30, 0, false},
        {"rotated a quarter turn", 367008, 3, 90, false},
        {"across the 180th meridian", 367008, 3, 0, true},
    };
    for (const auto& c : cases) {
        Clear();
        gr_SetRotationAngle(&m_nvi.RotContext, c.turn);
        int seq = -7;
        ASSERT_EQ(1, Draw(c.p, 12, &seq, c.wrap ? shifted : m_centre)) << c.what;
        EXPECT_NE(-7, seq) << c.what;
        std::vector<Box> squares;
        for (const auto& [col, row] : kMarks) {
            const auto [px, py] = Pixel(kEast0 + col * kCell, kNorth0 + row * kCell, c.p, c.turn);
            const long x0 = lround(px) - c.v / 2, y0 = lround(py) - c.v / 2;
            squares.push_back({x0, y0, x0 + 4 * c.v - 1, y0 + 4 * c.v - 1});
        }
        int magenta = 0, stray = 0, missing = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                bool inner = false, outer = false;
                for (const Box& b : squares) {
                    inner = inner || b.Holds(x, y, -1);
                    outer = outer || b.Holds(x, y, 1);
                }
                const COLOR px = At(x, y);
                magenta += px == kMagenta;
                stray += (px != kBackground && !outer) || (px != kBackground && px != kMagenta);
                missing += inner && px != kMagenta;
            }
        EXPECT_GT(magenta, 0) << c.what;
        EXPECT_EQ(0, stray) << c.what;
        EXPECT_EQ(0, missing) << c.what;
    }
}

TEST_F(FishingOverlay, CellsOfAHundredPixelsDrawNothingButCountAsDrawn)
{
    SearchAll();
    int seq = -7;
    EXPECT_EQ(1, Draw(10485760, 1, &seq, m_centre)); // ten pixels a chart unit
    EXPECT_NE(-7, seq);
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7)
            ASSERT_EQ(kBackground, At(x, y)) << x << "," << y;
}

TEST_F(FishingOverlay, ZoomedOutOneIconMarksTheFirstMatchFromTheSouthWest)
{
    SearchAll();
    const S32 p = 10486; // a 32-pixel block is wider than the lake: one block
    int seq = -7;
    ASSERT_EQ(1, Draw(p, 13, &seq, m_centre));
    EXPECT_NE(-7, seq);

    // The southernmost marked row is 6, its only mark in column 3.
    const ICON& icon = Cvl_Tavro_Gillmap_Data_Icon;
    const auto [px, py] = Pixel(kEast0 + 3 * kCell, kNorth0 + 6 * kCell, p, 0);
    std::vector<COLOR> drawn(m_page.size() * 2);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            drawn[(size_t)y * kW + x] = At(x, y);
    bool found = false;
    for (int sy = -1; sy <= 1 && !found; sy++)
        for (int sx = -1; sx <= 1 && !found; sx++) {
            Clear();
            const POINT ll{(S32)lround(px) - icon.nWidth / 2 + sx, (S32)lround(py) - icon.nHeight / 2 + sy};
            G_ICON_vPut(&m_bmp, &icon, &ll);
            bool same = true;
            for (int y = 0; y < kH && same; y++)
                for (int x = 0; x < kW && same; x++)
                    same = drawn[(size_t)y * kW + x] == At(x, y);
            found = same;
        }
    EXPECT_TRUE(found) << "no single data icon at the match";
}

TEST_F(FishingOverlay, NothingToDrawLeavesTheSequenceNumber)
{
    int seq = -7;
    EXPECT_EQ(0, Draw(367008, 12, &seq, m_centre)) << "loaded, never searched";
    FISH_INFO_SPECIES_SEARCH_INFO none{};
    none.s32SearchInfo = 1;
    none.sSearchInfo[0] = {5000, 6000, 0, 15, 0, 15, 0, 15, -1, 0, 0, 15};
    testing::internal::CaptureStdout();
    Sfs_SearchLakeBySpieces(&none);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, Draw(367008, 12, &seq, m_centre)) << "a search without marks";
    SearchAll();
    m_centre.x += 5000000; // the window far east of the lake
    EXPECT_EQ(0, Draw(367008, 12, &seq, m_centre)) << "lake outside the window";
    EXPECT_EQ(-7, seq);
    for (int y = 0; y < kH; y += 5)
        for (int x = 0; x < kW; x += 5)
            ASSERT_EQ(kBackground, At(x, y));
}

TEST_F(FishingOverlay, PreviewCentredInItsBoxUnlessWiderThan150)
{
    const struct {
        int width;    // as the file says; the picture is kept at the width rounded up to 4
        int heldWide; // that rounding
        POINT corner; // where its lower-left pixel lands for pt (100, 50)
    } cases[] = {
        {5, 8, {100 + 71, 50 + 73}},
        {147, 148, {100 + 1, 50 + 73}},
        {149, 152, {100, 50}}, // 152 wide does not fit: not centred
    };
    for (const auto& c : cases) {
        Clear();
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_FISHBMP_PY + " '" + m_root +
                                "/preview.bmp' --bits 24 --height 3 --width " + std::to_string(c.width);
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(CFishSearch::instance()->bLoadBmpFile("/preview.bmp"));
        testing::internal::GetCapturedStdout();
        Sfs_vRenderPreview(&m_bmp, POINT{100, 50});
        // 24-bit pixel (x, y): red (x + y), green 11y, blue 7x.
        auto rgb = [](int r, int g, int b) { return (COLOR)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); };
        EXPECT_EQ(rgb(0, 0, 0), At(c.corner.x, c.corner.y)) << c.width;
        EXPECT_EQ(rgb(4, 22, 28), At(c.corner.x + 4, c.corner.y + 2)) << c.width;
        EXPECT_EQ(kBackground, At(c.corner.x - 1, c.corner.y)) << c.width;
        EXPECT_EQ(kBackground, At(c.corner.x, c.corner.y + 3)) << c.width;
        const int last = c.width - 1; // the rounding's columns are clear
        EXPECT_EQ(rgb(last, 0, 7 * last % 256), At(c.corner.x + last, c.corner.y)) << c.width;
        EXPECT_EQ(kBackground, At(c.corner.x + c.heldWide - 1, c.corner.y)) << c.width;
    }
}

} // namespace

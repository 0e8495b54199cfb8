/*
 * Exercises the chart-image pool. Images are taken in index order, and the least recently
 * looked-up image is evicted. Returned images are reused and can no longer be found. Lookups match
 * path, scale, rotation, transparency and chart type, and rank candidates by how well they cover
 * the border margins. The allocator carves memory from the top of the image slots and gives up
 * whole images to do so. A second fixture checks the view task's copy of an image into a pane,
 * with background fill and fishing-overlay timing. Each test resets chart state and the allocator
 * before and after it runs.
 */
#include "chart/t_chart_image.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "graphics/g_color.h"
#include "kernel/l_clock.h"
#include "t_chart_state_support.h"
#include "support/t_clock_mode.h"

namespace {

constexpr S32 W = T_CHART_IMAGE_WIDTH;
constexpr S32 H = T_CHART_IMAGE_HEIGHT;
// Each image slot takes two bytes per pixel.
constexpr U32 kSlotBytes = (U32)W * H * 2;
// Drawn stamps every image with this path, and the default Look asks for it.
const char* const kPath = "0AA1ABO";

// Map context in which one relative pixel is one map metre from (0, 0): the
// view centre (0, 0) then lies at the image's ptCenterRel's negative, so each
// case places the view by ptCenterRel alone.
void IdentityContext(MAPCONTEXT2* m)
{
    *m = MAPCONTEXT2{};
    // The map spans 0 to 2^20 metres at a resolution of 2^20, which is one pixel per metre.
    m->sMapHeader.slLeftInMercatorMeters = 0;
    m->sMapHeader.slRightInMercatorMeters = 1 << 20;
    m->sMapHeader.slBottomInMercatorMeters = 0;
    m->sMapHeader.slTopInMercatorMeters = 1 << 20;
    m->sMapHeader.slResolutionX = 1 << 20;
    m->sMapHeader.slResolutionY = 1 << 20;
}

// The defaults ask for exactly what Drawn produces. Each lookup case changes one field through a
// designated initialiser.
struct Look {
    S32 nScale = 10;
    S32 nRotation = 0;
    BOOLEAN bHasOffset = FALSE;
    const char* pPath = kPath;
    U8 u8Transparency = 0;
    U8 u8Type = CHART_TYPE_MAIN;
};

class ChartImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        T_CHART_vResetMalloc();
        // These wide default margins are changed by tests that check coverage.
        SetMargins(400, 400, 240, 240);
    }
    void TearDown() override
    {
        T_CHART_vResetMalloc();
        T_CHART_vResetStateForTest();
    }
    static void SetMargins(S32 l, S32 r, S32 b, S32 t)
    {
        // The margins are written straight into the shared chart state that lookups read.
        T_CHART_STATE* s = T_CHART_pState();
        s->nBorderPixelsLeft = l;
        s->nBorderPixelsRight = r;
        s->nBorderPixelsBottom = b;
        s->nBorderPixelsTop = t;
    }
    // A drawn image whose bitmap centre is dx, dy pixels from the view centre.
    static CHART_IMAGE* Drawn(S32 dx = 0, S32 dy = 0, S32 nSuitability = 0, BOOLEAN bComplete = TRUE)
    {
        CHART_IMAGE* p = T_CHART_pTakeChartImage();
        // EXPECT_NE is used here because gtest's ASSERT cannot be used in a function that returns
        // a value.
        EXPECT_NE(p, nullptr);
        IdentityContext(&p->MapContext);
        p->ptCenterRel = POINT{dx, dy};
        gr_ResetRotationContext(&p->RotContext);
        p->nChartRotation = 0;
        p->nChartScale = 10;
        p->bChartView = TRUE;
        // Every field the lookup compares is set to match a default Look, so a fresh Drawn image
        // is found unless a test changes it.
        p->bRenderComplete = bComplete;
        p->nSuitability = nSuitability;
        p->nPixelsPerMMM = 1 << 20;
        snprintf(p->PathID, sizeof p->PathID, "%s", kPath);
        p->DepthweaveTransparency = 0;
        p->Chart_Type = CHART_TYPE_MAIN;
        p->dVantlScaleAdjustment = 1.0;
        return p;
    }
    static CHART_IMAGE* Get(const Look& l, POINT* pt = nullptr, BOOLEAN* pbCovered = nullptr)
    {
        // Every lookup is made at map point (0, 0). The image's ptCenterRel alone places the view
        // within its bitmap.
        POINT c{0, 0};
        return T_CHART_pGetChartImage(&c, l.nRotation, l.nScale, pt, pbCovered, l.bHasOffset,
                                      const_cast<char*>(l.pPath), l.u8Transparency, l.u8Type, FALSE);
    }
};

TEST(ChartImageRotation, DifferenceIsFoldedIntoZeroTo180)
{
    // Differences fold into the range 0 to 180. For example, 10 and 350 give 20, 0 and 181 give
    // 179, -5 and 0 give 5, and 720 and 0 give 0.
    struct {
        S32 a, b, d;
    } cases[] = {{0, 0, 0}, {10, 350, 20}, {350, 10, 20}, {0, 180, 180}, {0, 181, 179},
                 {359, 0, 1}, {-5, 0, 5}, {720, 0, 0}, {0, 360, 0}, {270, 90, 180}};
    for (const auto& c : cases)
        EXPECT_EQ(T_CHART_nAbsRotationDiff(c.a, c.b), c.d) << c.a << " " << c.b;
}

TEST_F(ChartImage, TakesUnusedInIndexOrderThenEvictsTheLeastRecentlyLookedUp)
{
    std::vector<CHART_IMAGE*> taken;
    for (S32 i = 0; i < T_CHART_IMAGE_COUNT; i++)
        taken.push_back(Drawn(0, 0, 0));
    // The pointer differences show that images come from one array and are taken in index order.
    for (S32 i = 1; i < T_CHART_IMAGE_COUNT; i++)
        EXPECT_EQ(taken[i] - taken[0], i);
    // The first image is looked up; the second is now the least recently used.
    snprintf(taken[1]->PathID, sizeof taken[1]->PathID, "OTHER");
    for (S32 i = 2; i < T_CHART_IMAGE_COUNT; i++)
        snprintf(taken[i]->PathID, sizeof taken[i]->PathID, "OTHER");
    ASSERT_EQ(Get(Look{}), taken[0]);
    CHART_IMAGE* p = T_CHART_pTakeChartImage();
    EXPECT_EQ(p, taken[1]);
    // A taken image is invisible to lookups until it is published.
    EXPECT_EQ(p->nChartScale, T_CHART_SCALE_PREPARING);
    EXPECT_EQ(p->nChartRotation, T_CHART_ROTATION_PREPARING);
    // The next take is taken[2] and not taken[0], because the lookup refreshed taken[0].
    EXPECT_EQ(T_CHART_pTakeChartImage(), taken[2]);
}

TEST_F(ChartImage, ReturnedImageIsTakenNextAndNoLongerFound)
{
    CHART_IMAGE* a = Drawn();
    CHART_IMAGE* b = Drawn();
    // Returned images are taken again in reverse order of return: a was returned last and is taken
    // first. Once returned, an image is not found by a lookup.
    T_CHART_vReturnUnusedChartImage(b);
    EXPECT_EQ(Get(Look{}), a);
    T_CHART_vReturnUnusedChartImage(a);
    EXPECT_EQ(Get(Look{}), nullptr);
    EXPECT_EQ(T_CHART_pTakeChartImage(), a);
    EXPECT_EQ(T_CHART_pTakeChartImage(), b);
}

TEST_F(ChartImage, LookupMatchesOnlyTheRequestedView)
{
    // The only image has rotation 25, and every case looks it up at (0, 0).
    Drawn(0, 0, 0)->nChartRotation = 25;
    struct {
        const char* name;
        Look look;
        bool found;
    } cases[] = {
        {"same view", Look{.nRotation = 25}, true},
        {"rotation ignored without offset", Look{}, true},
        {"rotation 25 off with offset", Look{.bHasOffset = TRUE}, false},
        {"rotation 20 off with offset", Look{.nRotation = 5, .bHasOffset = TRUE}, true},
        {"no path", Look{.pPath = nullptr}, false},
        {"other path", Look{.pPath = "0AA"}, false},
        {"longer path sharing the first bytes", Look{.pPath = "0AA1ABOX"}, false},
        {"other scale", Look{.nScale = 11}, false},
        {"other transparency", Look{.u8Transparency = 128}, false},
        {"left pane", Look{.u8Type = CHART_TYPE_LEFT}, false},
        {"pop-up shares the main images", Look{.u8Type = CHART_TYPE_POPUP}, true},
    };
    for (const auto& c : cases) {
        BOOLEAN bCovered = FALSE;
        CHART_IMAGE* p = Get(c.look, nullptr, &bCovered);
        EXPECT_EQ(p != nullptr, c.found) << c.name;
        if (!c.found) {
            EXPECT_TRUE(bCovered) << c.name;
        }
    }
}

TEST_F(ChartImage, LookupSkipsImagesThatAreNotCharts)
{
    // An image that is not a chart view is never found.
    Drawn()->bChartView = FALSE;
    EXPECT_EQ(Get(Look{}), nullptr);
}

TEST_F(ChartImage, CoverageAgainstTheBorderMargins)
{
    // The view centre lands at (512 - dx, 384 - dy) in the image.
    SetMargins(100, 100, 50, 50);
    struct {
        const char* name;
        S32 dx, dy;
        bool found, covered;
        POINT pt;
    } cases[] = {
        {"centre", 0, 0, true, true, {512, 384}},
        {"one inside left margin", 411, 0, true, true, {101, 384}},
        {"on left margin", 412, 0, true, false, {100, 384}},
        {"on right margin", -412, 0, true, false, {924, 384}},
        {"on bottom margin", 0, 334, true, false, {512, 50}},
        {"on top margin", 0, -334, true, false, {512, 718}},
        {"one inside top margin", 0, -333, true, true, {512, 717}},
        {"on the bitmap edge", 512, 0, false, false, {0, 0}},
        {"beyond the bitmap", 600, 0, false, false, {0, 0}},
    };
    for (const auto& c : cases) {
        // All images are freed before each case, so only one image exists at a time.
        T_CHART_vFreeAll();
        Drawn(c.dx, c.dy);
        POINT pt{-1, -1};
        BOOLEAN bCovered = FALSE;
        CHART_IMAGE* p = Get(Look{}, &pt, &bCovered);
        ASSERT_EQ(p != nullptr, c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(bCovered, c.covered ? TRUE : FALSE) << c.name;
        EXPECT_EQ(pt.x, c.pt.x) << c.name;
        EXPECT_EQ(pt.y, c.pt.y) << c.name;
    }
}

TEST_F(ChartImage, ShortfallAtTheBoundIsNoMatch)
{
    // The centre lands at x = 512 - 96 = 416, which falls 3584 short of the 4000 margin, and the
    // image is not found. At 3583 the image is found but is not covered.
    SetMargins(4000, 10, 10, 10);
    // Centre at x = 416: shortfall 3584.
    Drawn(96, 0);
    EXPECT_EQ(Get(Look{}), nullptr);
    T_CHART_vFreeAll();
    Drawn(95, 0); // 3583
    BOOLEAN bCovered = TRUE;
    EXPECT_NE(Get(Look{}, nullptr, &bCovered), nullptr);
    EXPECT_FALSE(bCovered);
}

TEST_F(ChartImage, CoveringImageBeatsPartlyCoveringOnesAndTheSmallestShortfallWins)
{
    // With a left margin of 100, far's centre at x = 62 falls short by 38, and near's at x = 92 by
    // 8. The smaller shortfall wins. A later image that covers (0, 0) then beats even a newer
    // partial image.
    SetMargins(100, 100, 50, 50);
    CHART_IMAGE* far = Drawn(450, 0);   // shortfall 38
    CHART_IMAGE* near = Drawn(420, 0);  // shortfall 8
    EXPECT_EQ(Get(Look{}), near);
    CHART_IMAGE* whole = Drawn(0, 0);
    Drawn(440, 0);                      // newer, partial
    BOOLEAN bCovered = FALSE;
    EXPECT_EQ(Get(Look{}, nullptr, &bCovered), whole);
    EXPECT_TRUE(bCovered);
    (void)far;
}

TEST_F(ChartImage, AfterACoveringImageOnlyCompleteBetterOnesReplaceIt)
{
    // The walk starts from the newest image, which covers. The incomplete image is skipped despite
    // its suitability of 5. The older image's suitability of -1 beats the newest image's -25.
    CHART_IMAGE* older = Drawn(0, 0, -1, TRUE);
    CHART_IMAGE* incomplete = Drawn(0, 0, 5, FALSE);
    CHART_IMAGE* newest = Drawn(0, 0, -25, TRUE);
    // Walk: newest covers first; incomplete is skipped; older is better and complete.
    EXPECT_EQ(Get(Look{}), older);
    // Equal suitability: a smaller rotation difference wins.
    T_CHART_vFreeAll();
    // With equal suitability and a request at rotation 0, the image at 0 beats the one at 10.
    CHART_IMAGE* straight = Drawn(0, 0, 0, TRUE);
    CHART_IMAGE* turned = Drawn(0, 0, 0, TRUE);
    turned->nChartRotation = 10;
    EXPECT_EQ(Get(Look{}), straight);
    (void)incomplete;
    (void)newest;
}

TEST_F(ChartImage, AllocatorReachingIntoTheLastSlotLeaves19ImagesAndDropsAll)
{
    CHART_IMAGE* a = Drawn();
    ASSERT_EQ(Get(Look{}), a);
    // top is the end of all image slots. A 1000-byte request is placed flush against it, which
    // costs the last image.
    U8* top = static_cast<U8*>(T_CHART_vpAlloc()) + (size_t)kSlotBytes * T_CHART_IMAGE_COUNT;
    void* p = T_CHART_pvMalloc(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<U8*>(p), top - 1000);
    // With 19 images left, the earlier image is dropped as well, so the lookup finds nothing.
    EXPECT_EQ(T_CHART_nChartImageCount(), 19);
    EXPECT_EQ(Get(Look{}), nullptr);
    std::vector<CHART_IMAGE*> taken;
    // Twenty takes from 19 slots: the twentieth evicts image 0 again.
    for (S32 i = 0; i < 20; i++)
        taken.push_back(T_CHART_pTakeChartImage());
    // Image 19 is given up: the 20th take evicts image 0.
    EXPECT_EQ(taken[19], taken[0]);
    // Blocks stay aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(T_CHART_pvMalloc(3)) % 8, 0u);
}

TEST_F(ChartImage, ExhaustedAllocatorAnswersNullAndKeepsWhatItGave)
{
    // Nineteen slots' worth leaves one image. A further whole slot is refused, and so is
    // 0xFFFFFFFF, with the image count unchanged.
    void* p = T_CHART_pvMalloc(kSlotBytes * 19);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(T_CHART_nChartImageCount(), 1);
    EXPECT_EQ(T_CHART_pvMalloc(kSlotBytes), nullptr);
    EXPECT_EQ(T_CHART_pvMalloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(T_CHART_nChartImageCount(), 1);
    // What is left still serves smaller requests.
    EXPECT_NE(T_CHART_pvMalloc(1024), nullptr);
    // A reset gives back all 20 images, and the same request gets the same address again.
    T_CHART_vResetMalloc();
    EXPECT_EQ(T_CHART_nChartImageCount(), 20);
    EXPECT_EQ(T_CHART_pvMalloc(kSlotBytes * 19), p);
}

// --- the view task's copy ---

struct FishingLog {
    int nRenders = 0;
    int nAclUpdates = 0;
};
FishingLog g_fish;
// Only sequence number 0 asks for a render. After FishRender stores 7, the image counts as up to
// date.
BOOLEAN FishNeeded(S32 seq) { return seq == 0 ? TRUE : FALSE; }
void FishRender(NAV_VIEW_INFO*, BITMAP*, const POINT*, const POINT*, const POINT*, S32* pSeq)
{
    g_fish.nRenders++;
    *pSeq = 7;
}
BOOLEAN FishAcl(void)
{
    g_fish.nAclUpdates++;
    return TRUE;
}

class ChartImageCopy : public ChartImage {
protected:
    void SetUp() override
    {
        // Charts are available with these cache IDs, the margins are 100/100/50/50, and the pane
        // is 300 x 160. The pane is filled with 0xDEAD so that untouched pixels show. The bitmap's
        // fields are set by hand over m_pane. The view's scale and pixels per MMM match Drawn, and
        // its centre is the pane's centre.
        ChartImage::SetUp();
        T_CHART_STATE* s = T_CHART_pState();
        s->bChartsAvailable = TRUE;
        s->s32OverlayLayerIndex = 0;
        s->pBaseCacheID = "0AA";
        s->pOverlayCacheID = "1AB";
        s->u8DepthweaveUserDataAlpha = 0;
        s->GillmapOverlayOnOff = FALSE;
        SetMargins(100, 100, 50, 50);
        m_pane.assign(PW * PH, 0xDEAD);
        m_bitmap = BITMAP{};
        m_bitmap.pBuffer = reinterpret_cast<U32*>(m_pane.data());
        m_bitmap.pixels_wide = m_bitmap.pixels_wide_full_screen = PW;
        m_bitmap.pixels_high = m_bitmap.pixels_high_full_screen = PH;
        m_bitmap.s32ClipRight = m_bitmap.s32ClipRight_full_screen = PW - 1;
        m_bitmap.s32ClipTop = m_bitmap.s32ClipTop_full_screen = PH - 1;
        m_bitmap.__u32PixelWidthOfBuffer = PW;
        m_bitmap.__u32PixelHeightOfBuffer = PH;
        m_nvi = NAV_VIEW_INFO{};
        m_nvi.pBitmap = &m_bitmap;
        m_nvi.nWindowWidth = PW;
        m_nvi.nWindowHeight = PH;
        m_nvi.CenterOffset = POINT{PW / 2, PH / 2};
        m_nvi.nChartScale = 10;
        m_nvi.nPixelsPerMMM = 1 << 20;
        // Entry 100, the chart background, is saved here and set back in TearDown, after this test
        // sets it to 0x1234.
        m_background = gCOLOR_pcolColorTable[100];
        COLOR bg = 0x1234;
        COLOR_vSetColorTableSection(100, 1, &bg);
    }
    void TearDown() override
    {
        // The chart background as found: other tests draw with the table.
        COLOR_vSetColorTableSection(100, 1, &m_background);
        T_CHART_vSetServices(nullptr);
        ChartImage::TearDown();
    }
    // The colour comes from the coordinates, so each copied pixel shows which image position it
    // came from.
    static COLOR ImagePixel(S32 x, S32 y) { return (COLOR)(x * 3 + y * 7); }
    CHART_IMAGE* Painted(S32 dx, S32 dy)
    {
        CHART_IMAGE* p = Drawn(dx, dy);
        for (S32 y = 0; y < H; y++)
            for (S32 x = 0; x < W; x++)
                *G_BITMAP_pcolLogical(p->pBitmap, x, y) = ImagePixel(x, y);
        return p;
    }
    COLOR Pane(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(&m_bitmap, x, y); }
    BOOLEAN Copy(BOOLEAN* pbCovered = nullptr, BOOLEAN* pbComplete = nullptr, BOOLEAN* pbOverzoom = nullptr)
    {
        BOOLEAN c = FALSE, k = FALSE, o = FALSE;
        // Outputs the caller does not ask for go into local variables.
        const BOOLEAN b = T_CHART_bRenderingAvailable(&m_nvi, 0, 0, pbOverzoom ? pbOverzoom : &o,
                                                      pbCovered ? pbCovered : &c, pbComplete ? pbComplete : &k, FALSE,
                                                      0);
        return b;
    }
    static constexpr S32 PW = 300;
    static constexpr S32 PH = 160;
    std::vector<COLOR> m_pane;
    BITMAP m_bitmap{};
    NAV_VIEW_INFO m_nvi{};
    COLOR m_background = 0; // the table's chart background before the test
};

TEST_F(ChartImageCopy, NothingWhileChartsReload)
{
    Painted(0, 0);
    // While charts reload, nothing is copied, and the pane keeps 0xDEAD.
    T_CHART_pState()->bChartsAvailable = FALSE;
    EXPECT_FALSE(Copy());
    EXPECT_EQ(Pane(0, 0), 0xDEAD);
}

TEST_F(ChartImageCopy, CopiesThePaneAroundTheImageCentre)
{
    CHART_IMAGE* p = Painted(0, 0);
    // These unusual values show that rotation and pixels per MMM are passed through to the view.
    // The negative iScaling raises bOverzoom.
    p->nChartRotation = 33;
    p->nPixelsPerMMM = 4242;
    p->MapContext.sChartView.iScaling = -2;
    BOOLEAN bCovered = FALSE, bComplete = FALSE, bOverzoom = FALSE;
    ASSERT_TRUE(Copy(&bCovered, &bComplete, &bOverzoom));
    EXPECT_TRUE(bCovered);
    EXPECT_TRUE(bComplete);
    EXPECT_TRUE(bOverzoom);
    EXPECT_EQ(m_nvi.nChartRotation, 33);
    EXPECT_EQ(m_nvi.nPixelsPerMMM, 4242);
    // Pane (x, y) shows image (512 - 150 + x, 384 - 80 + y).
    for (POINT q : {POINT{0, 0}, POINT{PW - 1, 0}, POINT{0, PH - 1}, POINT{PW - 1, PH - 1}, POINT{150, 80}})
        EXPECT_EQ(Pane(q.x, q.y), ImagePixel(362 + q.x, 304 + q.y)) << q.x << "," << q.y;
}

TEST_F(ChartImageCopy, PaneBeyondTheImageShowsTheChartBackground)
{
    // View centre at image (62, 700): 88 columns on the left and 12 rows at the top are outside.
    Painted(450, -316);
    BOOLEAN bCovered = TRUE;
    ASSERT_TRUE(Copy(&bCovered));
    EXPECT_FALSE(bCovered);
    const COLOR bg = gCOLOR_pcolColorTable[100];
    EXPECT_EQ(Pane(0, 0), bg);
    EXPECT_EQ(Pane(87, 10), bg);
    EXPECT_EQ(Pane(88, 10), ImagePixel(0, 630));
    EXPECT_EQ(Pane(200, PH - 13), ImagePixel(112, 767));
    EXPECT_EQ(Pane(200, PH - 12), bg);
    EXPECT_EQ(Pane(PW - 1, PH - 1), bg);
}

TEST_F(ChartImageCopy, FishingOverlayWaitsForTheCursorToSettle)
{
    T_CHART_SERVICES svc{};
    svc.fishing.pfnRenderOverlayNeeded = FishNeeded;
    svc.fishing.pfnRenderOverlay = FishRender;
    svc.fishing.pfnSetAclUpdated = FishAcl;
    T_CHART_vSetServices(&svc);
    T_CHART_pState()->GillmapOverlayOnOff = TRUE;
    g_fish = FishingLog{};
    CHART_IMAGE* p = Painted(0, 0);
    // The clock mode lets the test advance time itself with L_CLOCK_Advance.
    tsupport::ClockMode clock(true);
    // No active cursor: nothing moves, the overlay is drawn at once.
    ASSERT_TRUE(Copy());
    EXPECT_EQ(g_fish.nRenders, 1);
    EXPECT_EQ(g_fish.nAclUpdates, 0);
    EXPECT_EQ(p->s32SfsSequenceNo, 7);
    g_fish = FishingLog{};
    p->s32SfsSequenceNo = 0; // a new result set
    m_nvi.bCursorActive = TRUE;
    // The first copy that sees the cursor renders nothing and only marks the ACL as updated once.
    ASSERT_TRUE(Copy()); // first sight of the cursor restarts the second
    EXPECT_EQ(g_fish.nRenders, 0);
    EXPECT_EQ(g_fish.nAclUpdates, 1);
    const U64 t0 = L_CLOCK_qwGetTimeInMillis();
    // Time is moved past 1000 ms, after which the cursor counts as settled and the overlay is
    // rendered.
    while (L_CLOCK_qwGetTimeInMillis() - t0 <= 1000)
        L_CLOCK_Advance(1);
    ASSERT_TRUE(Copy());
    EXPECT_EQ(g_fish.nRenders, 1);
    EXPECT_EQ(p->s32SfsSequenceNo, 7);
    ASSERT_TRUE(Copy()); // up to date: nothing more
    EXPECT_EQ(g_fish.nRenders, 1);
}

} // namespace

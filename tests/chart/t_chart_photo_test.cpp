// The aerial-photo overlay over a card written by tools/aerialcard.py, with a
// fake imagery toolkit: the reader paints each photo's destination rectangle
// in a colour of its own, the rotation copies the middle of the square.
// Checked: which photos are read, their source and destination rectangles,
// the blended pixels, the range retries, the names that must never be read,
// and that without the toolkit the chart stays as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/chart_files.h"
#include "chart/t_chart_photo.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_layer.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

// Found by the assertions through the type's own (global) namespace.
static bool operator==(const T_CHART_PHOTO_RECT& a, const T_CHART_PHOTO_RECT& b)
{
    return a.s32Left == b.s32Left && a.s32Top == b.s32Top && a.s32Width == b.s32Width && a.s32Height == b.s32Height;
}

namespace {

using chart_test::DeviceRoot;
using chart_test::WriteFile;

constexpr S32 W = T_CHART_IMAGE_WIDTH, H = T_CHART_IMAGE_HEIGHT;
// The writer's grid corner and cell (Mercator metres); 0.25 pixels per metre.
constexpr S32 X0 = -111000, Y0 = 6446000, CELL = 1000;
constexpr S32 kPixelsPerMMM = 1 << 18;
constexpr COLOR kChart = 0x4208;

struct ReadCall {
    std::string path;
    std::string name;
    T_CHART_PHOTO_RECT src, dst;
    S32 bufferWidth;
};
struct Fake {
    std::vector<ReadCall> reads;
    bool readOk = true;
    int rotations = 0;
    POINT srcCentre{}, dstCentre{};
    S32 angle = 0;
    COLOR rotateCorner = 0; // a pixel of the square the rotation got, far from every photo
};
Fake g_fake;

COLOR PhotoColour(const std::string& name)
{
    U32 h = 2166136261u;
    for (char c : name)
        h = (h ^ (U8)c) * 16777619u;
    return (COLOR)(h | 0x0821); // never the chart's colour
}

BOOLEAN FakeRead(const char* pcPath, BITMAP* pImage, const T_CHART_PHOTO_RECT* pSrc, const T_CHART_PHOTO_RECT* pDst)
{
    const std::string path(pcPath);
    const std::string name = path.substr(path.find("TOPDOWN/") + 8);
    g_fake.reads.push_back({path, name, *pSrc, *pDst, pImage->pixels_wide});
    if (!g_fake.readOk)
        return FALSE;
    const COLOR c = PhotoColour(name);
    for (S32 row = pDst->s32Top; row < pDst->s32Top + pDst->s32Height; row++)
        for (S32 x = pDst->s32Left; x < pDst->s32Left + pDst->s32Width; x++)
            if (row >= 0 && row < pImage->pixels_high && x >= 0 && x < pImage->pixels_wide)
                *G_BITMAP_pcolPhysical(pImage, x, row) = c;
    return TRUE;
}

BOOLEAN FakeRotate(const BITMAP* pSrc, POINT ptSrc, BITMAP* pDst, POINT ptDst, S32 s32Angle)
{
    g_fake.rotations++;
    g_fake.srcCentre = ptSrc;
    g_fake.dstCentre = ptDst;
    g_fake.angle = s32Angle;
    g_fake.rotateCorner = *G_BITMAP_pcolPhysical(pSrc, 10, 10);
    for (S32 row = 0; row < pDst->pixels_high; row++)
        for (S32 x = 0; x < pDst->pixels_wide; x++)
            *G_BITMAP_pcolPhysical(pDst, x, row) =
                *G_BITMAP_pcolPhysical(pSrc, x + ptSrc.x - ptDst.x, row + ptSrc.y - ptDst.y);
    return TRUE;
}

class PhotoOverlay : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetStateForTest();
        g_fake = Fake{};
        // The writer runs once; each test copies its card.
        struct Written {
            std::string dir = tsupport::MakeTempDir("aerial");
            Written()
            {
                const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_AERIALCARD_PY + " " + dir + " > /dev/null";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            }
            ~Written() { tsupport::RemoveTree(dir); }
        };
        static const Written s_card;
        chart_test::MakeDirs(m_dev.Card(1, ""));
        const std::string cp = "cp -R " + s_card.dir + "/. " + m_dev.Card(1, "");
        ASSERT_EQ(std::system(cp.c_str()), 0) << cp;
        WriteFile(m_dev.Card(1, "RUDIRARA/CHARTS/TESTCARD.NV2"), {1, 2, 3});
        WriteFile(m_dev.Card(1, "RUDIRARA/CHARTS/OTHER.NV2"), {1, 2, 3});
        m_chart = Open("TESTCARD.NV2", CHART_FILETYPE_NV2);
        m_ap = Open("TESTCARD.AP", CHART_FILETYPE_AP);
        m_other = Open("OTHER.NV2", CHART_FILETYPE_NV2);
        U_CHART_CACHE_bSetupDerizavoCharts();
        ASSERT_EQ(U_CHART_CACHE_s32GetAPChartId(m_chart), m_ap);

        m_pixels.assign((size_t)W * H, kChart);
        G_BUFFERS_pCreateBitmap(W, H, &m_bitmap, m_pixels.data());
        std::memset(&m_image, 0, sizeof m_image);
        m_image.pBitmap = &m_bitmap;
        m_image.MapContext.sRecordContext.sChartContext.ChartId = m_chart;
        // The 5 x 4 cells of the grid from its corner: 4096 x 3072 metres on 1024 x 768 pixels.
        View(X0, Y0, 1.0);
        std::memset(&m_nvi, 0, sizeof m_nvi);
        m_nvi.CenterOffset = POINT{W / 2, H / 2};
        m_nvi.nPixelsPerMMM = kPixelsPerMMM;
        H_DATABASE_bUpdateValueU32(FCID_SPOT, 40, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SCOR, 0, P_NORMAL);
        Toolkit(true);
    }
    void TearDown() override
    {
        T_CHART_vSetServices(nullptr);
        U_CHART_CACHE_vInit();
        H_DATABASE_vInit();
    }
    S32 Open(const char* name, CHART_FILETYPE kind)
    {
        const std::string path = m_dev.Card(1, std::string("RUDIRARA/CHARTS/") + name);
        const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), kind);
        EXPECT_NE(id, U_CHART_CACHE_NO_SLOT) << name;
        return (S32)id;
    }
    void View(S32 x, S32 y, double range, S32 width = 4096)
    {
        MAPVIEW2& v = m_image.MapContext.sMapView;
        v.sLeftBottomInMM = POINT{x, y};
        v.sRightTopInMM = POINT{x + width, y + 3072};
        v.fRange = range;
    }
    static void Toolkit(bool present)
    {
        T_CHART_SERVICES s{};
        if (present) {
            s.imagery.pfnReadImage = FakeRead;
            s.imagery.pfnRotateImage = FakeRotate;
        }
        T_CHART_vSetServices(&s);
    }
    COLOR At(S32 x, S32 row) const { return m_pixels[(size_t)row * W + x]; }
    std::vector<std::string> ReadNames() const
    {
        std::vector<std::string> v;
        for (auto& r : g_fake.reads)
            v.push_back(r.name);
        return v;
    }
    const ReadCall* Read(const std::string& name) const
    {
        for (auto& r : g_fake.reads)
            if (r.name == name)
                return &r;
        return nullptr;
    }

    DeviceRoot m_dev;
    S32 m_chart = -1, m_ap = -1, m_other = -1;
    std::vector<COLOR> m_pixels;
    BITMAP m_bitmap{};
    CHART_IMAGE m_image{};
    NAV_VIEW_INFO m_nvi{};
};

TEST_F(PhotoOverlay, NorthUpPhotosArePlacedReadAndBlended)
{
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 20u); // columns 0-4 of rows 0-3, two queries
    ASSERT_EQ(g_fake.reads.size(), 20u);
    for (const ReadCall& r : g_fake.reads) {
        EXPECT_EQ(r.path, m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/" + r.name));
        EXPECT_EQ(r.bufferWidth, W); // read straight into the final picture
    }
    // A whole photo: its 32 x 24 pixels onto 250 x 250, lower-left at the image's.
    const ReadCall* whole = Read("GRID_0000.JPG");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->src, (T_CHART_PHOTO_RECT{0, 0, 32, 24}));
    EXPECT_EQ(whole->dst, (T_CHART_PHOTO_RECT{0, H - 250, 250, 250}));
    // Cut by the view's right edge (96 of 1000 metres) and top edge (72 of 1000).
    const ReadCall* right = Read("GRID_0004.JPG");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->src, (T_CHART_PHOTO_RECT{0, 0, 3, 24}));
    EXPECT_EQ(right->dst, (T_CHART_PHOTO_RECT{1000, H - 250, 24, 250}));
    const ReadCall* top = Read("GRID_0015.JPG");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->src, (T_CHART_PHOTO_RECT{0, 22, 32, 1}));
    EXPECT_EQ(top->dst.s32Top, 0);
    EXPECT_EQ(top->dst.s32Height, 18);

    const S32 a = 40 * 255 / 100;
    EXPECT_EQ(At(100, 600), T_CHART_colBlendPhotoPixel(kChart, PhotoColour("GRID_0000.JPG"), a));
    EXPECT_EQ(At(260, 600), T_CHART_colBlendPhotoPixel(kChart, PhotoColour("GRID_0001.JPG"), a));
    EXPECT_EQ(At(100, 300), T_CHART_colBlendPhotoPixel(kChart, PhotoColour("GRID_0005.JPG"), a));
}

TEST_F(PhotoOverlay, OverlayTransparency)
{
    struct Case {
        bool set;
        U32 spot;
        S32 a;
    } cases[] = {{true, 0, 0}, {true, 40, 102}, {true, 100, 255}, {true, 250, 255}, {false, 0, 153}};
    const COLOR photo = PhotoColour("GRID_0000.JPG");
    for (const Case& c : cases) {
        std::fill(m_pixels.begin(), m_pixels.end(), kChart);
        H_DATABASE_vInit();
        if (c.set)
            H_DATABASE_bUpdateValueU32(FCID_SPOT, c.spot, P_NORMAL);
        T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi);
        EXPECT_EQ(At(100, 600), T_CHART_colBlendPhotoPixel(kChart, photo, c.a)) << c.spot;
    }
    // 0 takes the photo; 100 keeps the chart at 255/256.
    EXPECT_EQ(T_CHART_colBlendPhotoPixel(kChart, photo, 0), photo);
}

TEST_F(PhotoOverlay, WithoutTheToolkitOrAPhotoFileTheChartStaysAsItIs)
{
    const std::vector<COLOR> before = m_pixels;
    Toolkit(false); // the imagery toolkit is not in this unit
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 0u);
    EXPECT_EQ(m_pixels, before);

    Toolkit(true);
    g_fake.readOk = false; // every photo unreadable
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 0u);
    EXPECT_EQ(g_fake.reads.size(), 20u);
    EXPECT_EQ(m_pixels, before);

    g_fake = Fake{};
    m_image.MapContext.sRecordContext.sChartContext.ChartId = m_other; // a chart without photos
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 0u);
    EXPECT_TRUE(g_fake.reads.empty());
    EXPECT_EQ(m_pixels, before);
}

TEST_F(PhotoOverlay, RangeIsHalvedAndDoubledUpToEightfoldUntilPhotosShow)
{
    // Around LEVEL.JPG (column 7), which shows at levels 5 to 7 only.
    struct Case {
        double range;
        bool read;
    } cases[] = {
        {8.0, true},     // level 6 at once
        {32.0, true},    // level 8, then half: 7
        {2.0, true},     // level 4, half 3, then double: 5
        {0.5, true},     // only eightfold reaches level 5
        {0.25, false},   // eightfold gives level 4
        {1000.0, false}, // an eighth is level 10
        {0.0, false},    // no level at all
        {-3.0, false},
    };
    for (const Case& c : cases) {
        g_fake = Fake{};
        View(X0 + 7 * CELL - 500, Y0 - 1000, c.range, 2000);
        T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi);
        EXPECT_EQ(ReadNames(), c.read ? std::vector<std::string>{"LEVEL.JPG"} : std::vector<std::string>{})
            << c.range;
    }
}

TEST_F(PhotoOverlay, NamesLeavingThePhotoFolderAndFlatPhotosAreNeverRead)
{
    // The loose photos: "../ESCAPE.JPG", "/ABSOLUTE.JPG" and the 255-character
    // name all exist as files, MISSING.JPG does not, FLAT.JPG covers no width.
    ASSERT_EQ(access(m_dev.Card(1, "RUDIRARA/CHARTS/ESCAPE.JPG").c_str(), R_OK), 0);
    ASSERT_EQ(access(m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/" + std::string(251, 'L') + ".JPG").c_str(), R_OK), 0);
    for (S32 x : {X0 + 8 * CELL, X0 + 12 * CELL, X0 + 16 * CELL}) {
        View(x, Y0 - 1000, 1.0);
        T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi);
    }
    EXPECT_EQ(ReadNames(), (std::vector<std::string>{"ENTRIES.JPG"}));

    // The scan without the file test does list them; the file test refuses them.
    AP_SECTIONCONTEXT place{};
    AP_TOPDOWN_INFO_PHOTOS photos{};
    const AP_VIEW_CORNERS loose{{X0 + 7 * CELL, Y0}, {X0 + 21 * CELL, Y0 + CELL}};
    ASSERT_EQ(ap_GetTopdownPhotosInfoInView(m_ap, TRUE, loose, &place, &photos), AP_STATUS_SUCCESS);
    ASSERT_EQ(photos.iNoOfPhotos, 7);
    std::map<std::string, BOOL> want = {{"LEVEL.JPG", TRUE},    {"ENTRIES.JPG", TRUE}, {"../ESCAPE.JPG", FALSE},
                                        {"/ABSOLUTE.JPG", FALSE}, {std::string(251, 'L') + ".JPG", FALSE},
                                        {"MISSING.JPG", FALSE}, {"FLAT.JPG", TRUE}};
    for (int i = 0; i < photos.iNoOfPhotos; i++) {
        const char* name = (const char*)photos.sAp_TopDown_Info[i].ucFilePath;
        ASSERT_TRUE(want.count(name)) << name;
        EXPECT_EQ(ap_CheckFile(m_ap, name), want[name]) << name;
    }
    // FLAT.JPG would give source sizes of -1: it is not placed at all.
    const AP_TOPDOWN_INFO& flat = photos.sAp_TopDown_Info[6];
    T_CHART_PHOTO_RECT src{}, dst{};
    const POINT centre{X0, Y0}, pivot{W / 2, H / 2};
    EXPECT_FALSE(T_CHART_PHOTO_bPlacePhoto(&flat, &loose, &centre, &pivot, kPixelsPerMMM, H, &src, &dst));
}

TEST_F(PhotoOverlay, PlacementRefusesPhotosWithoutExtent)
{
    const AP_VIEW_CORNERS area{{0, 0}, {4000, 4000}};
    const POINT centre{2000, 2000}, pivot{W / 2, H / 2};
    struct Case {
        AP_VIEW_CORNERS covered;
        UINT32 x, y;
        bool placed;
    } cases[] = {
        {{{0, 0}, {1000, 1000}}, 32, 24, true},
        {{{500, 0}, {500, 1000}}, 32, 24, false},   // width 0
        {{{0, 700}, {1000, 700}}, 32, 24, false},   // height 0
        {{{900, 0}, {100, 1000}}, 32, 24, false},   // right left of left
        {{{0, 0}, {1000, 1000}}, 0, 24, false},     // no pixels
        {{{5000, 0}, {6000, 1000}}, 32, 24, false}, // outside the area
    };
    for (const Case& c : cases) {
        AP_TOPDOWN_INFO p{};
        p.sAreaCovered = c.covered;
        p.usXResolution = c.x;
        p.usYResolution = c.y;
        T_CHART_PHOTO_RECT src{-7, -7, -7, -7}, dst{-7, -7, -7, -7};
        EXPECT_EQ(T_CHART_PHOTO_bPlacePhoto(&p, &area, &centre, &pivot, kPixelsPerMMM, H, &src, &dst) != FALSE, c.placed)
            << c.covered.sLowerLeft.ilongitude << "," << c.covered.sUpperRight.ilongitude;
        if (!c.placed) {
            EXPECT_EQ(src.s32Width, -7);
        }
    }
}

TEST_F(PhotoOverlay, LinksInThePhotoFolderAreNotFollowed)
{
    const std::string outside = m_dev.Root() + "/SECRET.JPG";
    WriteFile(outside, {0xFF, 0xD8});
    ASSERT_EQ(symlink(outside.c_str(), m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/LINK.JPG").c_str()), 0);
    EXPECT_FALSE(ap_CheckFile(m_ap, "LINK.JPG"));
    EXPECT_TRUE(ap_CheckFile(m_ap, "GRID_0000.JPG"));
}

// Every frame asks for the view's photos again: a photo refused as a link is
// named once while its card stays in, and again for the card put back.
TEST_F(PhotoOverlay, ALinkedPhotoIsNamedOncePerCard)
{
    const std::string outside = m_dev.Root() + "/SECRET.JPG";
    WriteFile(outside, {0xFF, 0xD8});
    const std::string photo = m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/GRID_0000.JPG");
    ASSERT_EQ(unlink(photo.c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), photo.c_str()), 0);
    auto named = [](const std::string& log) {
        size_t n = 0;
        for (size_t at = log.find("GRID_0000.JPG is a link"); at != std::string::npos;
             at = log.find("GRID_0000.JPG is a link", at + 1))
            n++;
        return n;
    };
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; frame++)
        EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 19u) << frame;
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(named(log), 1u) << log;

    testing::internal::CaptureStdout();
    U_FILE_vForgetRefusals(1); // as the card driver does when the card changes
    for (int frame = 0; frame < 2; frame++)
        T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(named(log), 1u) << log;
}

TEST_F(PhotoOverlay, TurnedViewsReadIntoTheSquareAndRotateIntoTheImage)
{
    H_DATABASE_bUpdateValueS32(FCID_SCOR, 1, P_NORMAL);
    m_nvi.nChartRotation = 30;
    // The square reaches half the view's diagonal (2560 m) round its middle: all 25 of the grid.
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 25u);
    for (const ReadCall& r : g_fake.reads) {
        EXPECT_EQ(r.bufferWidth, T_CHART_PHOTO_ROTATE_SIZE) << r.name;
        if (r.name < "GRID_0020.JPG") { // the top row is cut by the square
            EXPECT_EQ(r.dst.s32Height, 250) << r.name;
        }
    }
    EXPECT_EQ(g_fake.rotations, 1);
    EXPECT_EQ(g_fake.srcCentre.x, 640);
    EXPECT_EQ(g_fake.srcCentre.y, 640);
    EXPECT_EQ(g_fake.dstCentre.x, 512);
    EXPECT_EQ(g_fake.dstCentre.y, 384);
    EXPECT_EQ(g_fake.angle, 30);
    EXPECT_EQ(g_fake.rotateCorner, gr_colResolve(T_CHART_PHOTO_TURNED_BACKGROUND));
    // The fake rotation copies the square's middle: image pixel (100, 300) is square (228, 556), in GRID_0005.
    EXPECT_EQ(At(100, 300), T_CHART_colBlendPhotoPixel(kChart, PhotoColour("GRID_0005.JPG"), 102));

    // Without the rotation the unturned photos are not laid over the turned chart.
    std::fill(m_pixels.begin(), m_pixels.end(), kChart);
    T_CHART_SERVICES s{};
    s.imagery.pfnReadImage = FakeRead;
    T_CHART_vSetServices(&s);
    T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi);
    EXPECT_EQ(At(100, 300), kChart);
}

// The photo stage of a detailed render lays the photos over what the layers drew.
ERRORCODE OneLayerWalk(PLTK_WINDOWINFO* wl, MAPCONTEXT2*, RESOURCECONTEXT2*, PLT_CONSTDBASE*, BOOL bFirst,
                       PL_DRAW_FLAGS* pFlags)
{
    pFlags->bRequiredRedraw = 0;
    if (!bFirst)
        return CH2_STATUS_NO_MORE_LAYERS;
    if (wl->LayerCodeCallback != nullptr)
        wl->LayerCodeCallback(wl, 92);
    return CH2_STATUS_SUCCESS;
}

TEST_F(PhotoOverlay, TheRenderLaysPhotosInItsPhotoStage)
{
    U_CHART_GENERIC_vResetForTest();
    T_CHART_vResetRenderForTest();
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    ASSERT_EQ(U_CHART_GENERIC_eGetChartSourceMode(), CSM_NORMAL) << "the chart-source switch selects the chart cards";
    T_CHART_vSetDrawLayerFunction(OneLayerWalk);
    T_CHART_pState()->eOverlayStyle = DERIZAVO_OVERLAY_LAND_AND_WATER;
    H_DATABASE_bUpdateValueBoolean(FCID_IPEN, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SPOT, 0, P_NORMAL);
    gr_InitGC(&m_nvi.GrContext, W, H, m_pixels.data());
    gr_ResetRotationContext(&m_nvi.RotContext);
    T_CHART_vSetRenderImage(&m_image);
    for (SEMA s : {SEMA_MBOX_CHART, SEMA_CHART_SLEEP, SEMA_CHART_AWAKE, SEMA_VIEW_UPDATE})
        L_SEMA_SetPending(s);
    EXPECT_EQ(T_CHART_eRenderDetailedMap(&m_image.MapContext, nullptr, &m_nvi, CHART_TYPE_MAIN), T_CHART_STATUS_DONE);
    EXPECT_EQ(g_fake.reads.size(), 20u);
    EXPECT_EQ(At(100, 600), PhotoColour("GRID_0000.JPG"));
    EXPECT_EQ(T_CHART_pRenderWindow()->LayerCodeCallback, nullptr); // grid and publish ran after it
    T_CHART_vResetRenderForTest();
    U_CHART_GENERIC_vResetForTest();
}

} // namespace

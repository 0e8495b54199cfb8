// Aerial photos of a card written by tools/aerialcard.py laid under a chart
// image through the chart's imagery services as the unit installs them (the
// real toolkit): north up and turned, and a card whose photos go away.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_imagery.h"
#include "chart/chart_files.h"
#include "chart/t_chart_photo.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/u_chart_cache.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "imagery/iit.h"
#include "imagery/iit_setup.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "support/t_support.h"

namespace {

// W and H are the chart image's size in pixels, which is the size of both the bitmap and the pixel
// vector.
constexpr S32 W = T_CHART_IMAGE_WIDTH, H = T_CHART_IMAGE_HEIGHT;
constexpr S32 X0 = -111000, Y0 = 6446000; // the writer's grid corner, Mercator metres
constexpr S32 kPixelsPerMMM = 1 << 18;    // 0.25 pixels a metre
// This is the plain chart colour that every pixel starts with, so any other value was drawn by the
// photo code.
constexpr COLOR kChart = 0x4208;

class AerialPhotos : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        // The kernel, the clock, the conversion tables and the image toolkit are set up once per
        // process. The database, the chart cache and the chart state are reset for each test.
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
            U_CONVERT_vInitialiseConversionUtility();
            T_CHART_3D_vInitImageToolkit();
        });
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetStateForTest();
        // The Python writer runs once per test program. Its directory is removed when the static
        // is destroyed at exit.
        struct Written {
            std::string dir = tsupport::MakeTempDir("aerialapp");
            Written()
            {
                const std::string cmd =
                    std::string(TARROW_PYTHON) + " " + TARROW_AERIALCARD_PY + " " + dir + " > /dev/null";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            }
            ~Written() { tsupport::RemoveTree(dir); }
        };
        static const Written s_card;
        // Each test copies the written card into its own device root, so a test that deletes or
        // cuts short a photo leaves the written copy whole.
        chart_test::MakeDirs(m_dev.Card(1, ""));
        const std::string cp = "cp -R " + s_card.dir + "/. " + m_dev.Card(1, "");
        ASSERT_EQ(std::system(cp.c_str()), 0) << cp;
        chart_test::WriteFile(m_dev.Card(1, "RUDIRARA/CHARTS/TESTCARD.NV2"), {1, 2, 3});
        m_chart = Open("TESTCARD.NV2", CHART_FILETYPE_NV2);
        Open("TESTCARD.AP", CHART_FILETYPE_AP);
        // This runs only after both the NV2 and the AP file are open in the cache.
        U_CHART_CACHE_bSetupDerizavoCharts();

        m_pixels.assign((size_t)W * H, kChart);
        // The bitmap draws straight into m_pixels, which is the vector that At reads.
        G_BUFFERS_pCreateBitmap(W, H, &m_bitmap, m_pixels.data());
        std::memset(&m_image, 0, sizeof m_image);
        m_image.pBitmap = &m_bitmap;
        m_image.MapContext.sRecordContext.sChartContext.ChartId = m_chart;
        MAPVIEW2& v = m_image.MapContext.sMapView;
        v.sLeftBottomInMM = POINT{X0, Y0};
        // The view spans 4096 by 3072 metres from the grid corner. At 0.25 pixels a metre, that is
        // 1024 by 768 pixels.
        v.sRightTopInMM = POINT{X0 + 4096, Y0 + 3072};
        v.fRange = 1.0;
        std::memset(&m_nvi, 0, sizeof m_nvi);
        m_nvi.CenterOffset = POINT{W / 2, H / 2};
        m_nvi.nPixelsPerMMM = kPixelsPerMMM;
        // FCID_SPOT 40 matches the tests' blend factor a = 40 * 255 / 100 = 102. FCID_SCOR 0 is
        // the north-up case, and the turned test sets it to 1.
        H_DATABASE_bUpdateValueU32(FCID_SPOT, 40, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SCOR, 0, P_NORMAL);
        T_CHART_SERVICES s{};
        s.imagery.pfnReadImage = APP_IMAGERY_bReadImage;
        s.imagery.pfnRotateImage = APP_IMAGERY_bRotateImage;
        // Photo reading and rotation go through the application's imagery functions, as on the
        // unit.
        T_CHART_vSetServices(&s);
    }
    void TearDown() override
    {
        // The services are cleared before the cache is reset, so no later test draws through them.
        T_CHART_vSetServices(nullptr);
        U_CHART_CACHE_vInit();
        H_DATABASE_vInit();
    }
    S32 Open(const char* name, CHART_FILETYPE kind)
    {
        const std::string path = m_dev.Card(1, std::string("RUDIRARA/CHARTS/") + name);
        return (S32)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), kind);
    }
    // Pixels are stored row-major with W pixels per row.
    COLOR At(S32 x, S32 row) const { return m_pixels[(size_t)row * W + x]; }
    // The photo as the toolkit scales it onto its 250 x 250 pixels.
    COLOR PhotoPixel(const std::string& name, S32 x, S32 y)
    {
        const std::string p = m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/" + name);
        std::vector<U8> px(250 * 250 * 2);
        ItlImage im{px.data(), 250, 250, 2, (unsigned)px.size()};
        // The toolkit scales rectangle s of the photo onto the whole 250 x 250 target d.
        const ItlRect s{0, 0, 32, 24}, d{0, 0, 250, 250};
        EXPECT_EQ(iitReadImage(p.c_str(), &im, &s, &d), 0) << name;
        // The two bytes of each pixel are joined low byte first.
        return (COLOR)(px[(y * 250 + x) * 2] | px[(y * 250 + x) * 2 + 1] << 8);
    }

    chart_test::DeviceRoot m_dev;
    S32 m_chart = -1;
    std::vector<COLOR> m_pixels;
    BITMAP m_bitmap{};
    CHART_IMAGE m_image{};
    NAV_VIEW_INFO m_nvi{};
};

TEST_F(AerialPhotos, NorthUpPhotosAreDecodedAndBlended)
{
    // All 20 photos of the card are read and drawn.
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 20u);
    const S32 a = 40 * 255 / 100;
    // GRID_0000 lies on the image's lower-left 250 x 250 pixels.
    EXPECT_EQ(At(100, 600), T_CHART_colBlendPhotoPixel(kChart, PhotoPixel("GRID_0000.JPG", 100, 600 - (H - 250)), a));
    // The photo's top lies 250 rows above the image bottom, so the photo row is the image row less
    // (H - 250).
    EXPECT_EQ(At(10, 760), T_CHART_colBlendPhotoPixel(kChart, PhotoPixel("GRID_0000.JPG", 10, 760 - (H - 250)), a));
    // Image column 260 is column 10 of GRID_0001, which starts at column 250.
    EXPECT_EQ(At(260, 600), T_CHART_colBlendPhotoPixel(kChart, PhotoPixel("GRID_0001.JPG", 10, 600 - (H - 250)), a));
}

TEST_F(AerialPhotos, TurnedChartGetsTurnedPhotos)
{
    H_DATABASE_bUpdateValueS32(FCID_SCOR, 1, P_NORMAL);
    ASSERT_GT(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 0u);
    size_t changed = 0;
    for (COLOR c : m_pixels)
        changed += c != kChart;
    // The turned photos still cover more than half of the image.
    EXPECT_GT(changed, m_pixels.size() / 2);
}

TEST_F(AerialPhotos, PhotosGoneLeaveTheChartAsItWas)
{
    // The card pulled: its photo files no longer open.
    ASSERT_EQ(std::system(("rm -rf '" + m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN") + "'").c_str()), 0);
    // No photo opens, so no read is counted and no pixel is blended.
    EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), 0u);
    for (COLOR c : m_pixels)
        ASSERT_EQ(c, kChart);
}

TEST_F(AerialPhotos, CutShortPhotos)
{
    // A photo cut short as the card went: cut inside its header it is left out,
    // cut inside its picture data it is drawn as far as it goes; the others are drawn.
    const std::string p = m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/GRID_0001.JPG");
    std::vector<char> whole(4096);
    FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The vector is cut back to the bytes actually read, which is at most 4096.
    whole.resize(std::fread(whole.data(), 1, whole.size(), f));
    std::fclose(f);
    struct Case {
        long keep;
        U32 reads;
    } cases[] = {{300, 19u}, {(long)whole.size() - 40, 20u}};
    const S32 a = 40 * 255 / 100;
    for (const Case& c : cases) {
        f = std::fopen(p.c_str(), "wb");
        std::fwrite(whole.data(), 1, (size_t)c.keep, f);
        std::fclose(f);
        // Each draw blends onto whatever is already there, so the pixels are reset for each case.
        std::fill(m_pixels.begin(), m_pixels.end(), kChart);
        EXPECT_EQ(T_CHART_PHOTO_u32DrawAerialPhotos(&m_image, &m_nvi), c.reads) << c.keep;
        // GRID_0000 is blended the same way whatever happens to GRID_0001.
        EXPECT_EQ(At(100, 600),
                  T_CHART_colBlendPhotoPixel(kChart, PhotoPixel("GRID_0000.JPG", 100, 600 - (H - 250)), a));
    }
}

} // namespace

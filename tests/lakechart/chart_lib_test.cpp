// The interface calls: opening, re-opening and closing cards, the card name,
// the palette pointer and the pixel of a position.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_render.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

// Each test gets a LibraryHeap built with 4 << 20, and the tiles module is reset before and after.
// TearDown destroys inst, so tests that destroy it themselves set it to nullptr.
class Interface : public ::testing::Test {
protected:
    LibraryHeap heap{4 << 20};
    ClInstanceHandle inst = nullptr;
    void SetUp() override { ResetTilesModule(); }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        ResetTilesModule();
    }
};

TEST_F(Interface, CreateOpensTheShoalbkFolderAndDestroyGivesTheHeapBack)
{
    // Destroy must restore the free memory measured before create exactly. A failed create on a
    // folder without a card must leave it unchanged, and destroying null is accepted.
    const unsigned before = ClFreeMemorySize();
    inst = ClCreateInstance(WriteCard("create").c_str());
    ASSERT_NE(nullptr, inst);
    EXPECT_TRUE(ClInstanceIsOpen(inst));
    EXPECT_LT(ClFreeMemorySize(), before);
    ClDestroyInstance(inst);
    inst = nullptr;
    EXPECT_EQ(before, ClFreeMemorySize());
    ClDestroyInstance(nullptr);
    EXPECT_EQ(nullptr, ClCreateInstance(TempFolder("nocard").c_str()));
    EXPECT_EQ(before, ClFreeMemorySize());
}

TEST_F(Interface, NullRootLooksInTheWorkingDirectory)
{
    const std::string root = WriteCard("cwd");
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    // The working directory is restored right after the null-root create, before any check can end
    // the test while it is still changed.
    ASSERT_EQ(0, chdir(root.c_str()));
    inst = ClCreateInstance(nullptr);
    EXPECT_EQ(0, chdir(here));
    EXPECT_NE(nullptr, inst);
}

TEST_F(Interface, TheCardFolderIsFoundWhateverItsCase)
{
    // Chart-select cards name it "shoalbk"; the card's file system ignores case.
    for (const char* name : {"shoalbk", "SHOALBK"}) {
        const std::string root = WriteCard(name);
        // The card folder is renamed from Shoalbk to each spelling, so create and ClChartCardName
        // must find it whatever the case.
        ASSERT_EQ(0, rename((root + "Shoalbk").c_str(), (root + name).c_str()));
        inst = ClCreateInstance(root.c_str());
        EXPECT_NE(nullptr, inst) << name;
        ClDestroyInstance(inst);
        inst = nullptr;
        char card[16] = "";
        EXPECT_EQ(1, ClChartCardName(root.c_str(), card, int(sizeof card))) << name;
        EXPECT_STREQ("TESTLAKE", card);
        // A file of that name is no folder.
        const std::string other = TempFolder((std::string(name) + "-file").c_str()) + "/";
        // A plain file carrying the folder's name in another root must make create fail.
        FILE* f = fopen((other + name).c_str(), "w");
        ASSERT_NE(nullptr, f);
        fclose(f);
        EXPECT_EQ(nullptr, ClCreateInstance(other.c_str())) << name;
    }
}

TEST_F(Interface, RootsThatDoNotFitThePathAreRefused)
{
    // 121 characters and "Shoalbk/" do not fit 128 bytes with the terminator.
    const std::string root = "/" + std::string(119, 'r') + "/";
    ASSERT_EQ(121u, root.size());
    EXPECT_EQ(nullptr, ClCreateInstance(root.c_str()));
    char name[16] = "x";
    // ClChartCardName on such a root returns 0 and still writes an empty string into name.
    EXPECT_EQ(0, ClChartCardName(root.c_str(), name, int(sizeof name)));
    EXPECT_STREQ("", name);
}

TEST_F(Interface, FailedReopenKeepsTheHandleClosedUntilAReopenSucceeds)
{
    const std::string good = WriteCard("reopen");
    inst = ClCreateInstance(good.c_str());
    ASSERT_NE(nullptr, inst);
    ClPalette* pal = nullptr;
    ClGetChartPalette(inst, &pal);
    // Pointing the handle at a folder without a card closes it. Render then fails, but the palette
    // pointer from before stays the same.
    ClCreatePath(inst, TempFolder("gone").c_str());
    EXPECT_FALSE(ClInstanceIsOpen(inst));
    std::vector<unsigned char> pixels(100 * 100);
    ClBitmap bitmap{100, 100, pixels.data()};
    ClRenderChartParams p{};
    p.dblLatitude = 49.6;
    p.dblLongitude = 9.0;
    p.dblScale = 10;
    p.bIsNorthUp = 1;
    EXPECT_NE(clError_Success, ClRenderChart(inst, &p, &bitmap, nullptr, nullptr));
    ClPalette* same = nullptr;
    ClGetChartPalette(inst, &same);
    EXPECT_EQ(pal, same);
    ClCreatePath(inst, good.c_str());
    EXPECT_TRUE(ClInstanceIsOpen(inst));
    // The scale is set again because ClRenderChart can write the scale it used back into p, as the
    // tests below show.
    p.dblScale = 10;
    EXPECT_EQ(clError_Success, ClRenderChart(inst, &p, &bitmap, nullptr, nullptr));
    // The final call passes a null handle, which the test expects to return without harm.
    ClCreatePath(nullptr, good.c_str());
}

TEST_F(Interface, CardNameIsCutToTheBufferAndNeverWrittenBeforeIt)
{
    const std::string root = WriteCard("name", "--name LONGLAKENAME");
    const struct {
        int length;
        int result;
        const char* text;
    } cases[] = {{16, 1, "LONGLAKENAME"}, {5, 1, "LONG"}, {1, 1, ""}, {0, 0, "#"}, {-3, 0, "#"}};
    for (const auto& c : cases) {
        char buf[20];
        memset(buf, '#', sizeof buf);
        // Writing at buf + 2 into a '#'-filled buffer lets the checks catch any write before the
        // buffer.
        char* at = buf + 2;
        EXPECT_EQ(c.result, ClChartCardName(root.c_str(), at, c.length)) << c.length;
        EXPECT_EQ('#', buf[0]) << c.length;
        EXPECT_EQ('#', buf[1]) << c.length;
        if (c.length > 0)
            EXPECT_STREQ(c.text, at) << c.length;
        else
            EXPECT_EQ('#', at[0]) << c.length;
    }
    char buf[8] = "x";
    EXPECT_EQ(0, ClChartCardName(TempFolder("noname").c_str(), buf, int(sizeof buf)));
    EXPECT_STREQ("", buf);
}

class PixelCoord : public Interface {
protected:
    std::vector<unsigned char> pixels = std::vector<unsigned char>(800 * 480);
    ClBitmap bitmap{800, 480, pixels.data()};
    ClRenderChartParams p{};

    // Converts a UTM easting and northing in zone 32 to latitude and longitude and builds north-up
    // params. p is reset first so a scale written back by a render does not carry over.
    void Params(double e, double n, double scale)
    {
        DPOINT pt = {e, n};
        ConvertUTMtoLatLon(&pt, 32, 1);
        p = ClRenderChartParams{};
        p.dblLatitude = pt.y;
        p.dblLongitude = pt.x;
        p.dblScale = scale;
        p.bIsNorthUp = 1;
        p.iWantDepthColors = 4;
    }
    void LatLon(double e, double n, double* lat, double* lon)
    {
        DPOINT pt = {e, n};
        ConvertUTMtoLatLon(&pt, 32, 1);
        *lat = pt.y;
        *lon = pt.x;
    }
};

TEST_F(PixelCoord, NothingBeforeARenderThenGridOffsetsInPixels)
{
    inst = ClCreateInstance(WriteCard("pixel").c_str());
    ASSERT_NE(nullptr, inst);
    Params(501000, 5501000, 10);
    int x = 7, y = 7;
    // Before any render the call returns 0 and sets x and y to 0.
    EXPECT_EQ(0, ClCalcPixelCoord(inst, &p, &bitmap, p.dblLatitude, p.dblLongitude, &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    ASSERT_EQ(clError_Success, ClRenderChart(inst, &p, &bitmap, nullptr, nullptr));
    // Keeps the scale the render actually used, the unit the offsets below are measured in.
    const double scale = p.dblScale;
    Params(501000, 5501000, 10);
    // The render's centre maps to the bitmap centre, 800/2 = 400 and 480/2 = 240. Moving 100·scale
    // east and 50·scale south lands at about 500 and 190.
    EXPECT_EQ(1, ClCalcPixelCoord(inst, &p, &bitmap, p.dblLatitude, p.dblLongitude, &x, &y));
    EXPECT_EQ(400, x);
    EXPECT_EQ(240, y);
    double lat, lon;
    LatLon(501000 + 100 * scale, 5501000 - 50 * scale, &lat, &lon);
    EXPECT_EQ(1, ClCalcPixelCoord(inst, &p, &bitmap, lat, lon, &x, &y));
    EXPECT_NEAR(500, x, 1);
    EXPECT_NEAR(190, y, 1);
    // A position far outside the chart returns 1 with 65536 and -65536.
    EXPECT_EQ(1, ClCalcPixelCoord(inst, &p, &bitmap, 40.0, 30.0, &x, &y));
    EXPECT_EQ(65536, x);
    EXPECT_EQ(-65536, y);
}

TEST_F(PixelCoord, ScalesBelowOneTwoHundredFiftySixthOfAMetreDoNotDivideByZero)
{
    inst = ClCreateInstance(WriteCard("tiny").c_str());
    ASSERT_NE(nullptr, inst);
    Params(501000, 5501000, 0.001);
    ASSERT_EQ(clError_Success, ClRenderChart(inst, &p, &bitmap, nullptr, nullptr));
    // After the render the used scale is below 1/256, yet the pixel call must still return 1 with
    // x near 400 + 2560.
    EXPECT_LT(p.dblScale, 1.0 / 256);
    Params(501000, 5501000, 0.001);
    int x = 0, y = 0;
    double lat, lon;
    LatLon(501010, 5501000, &lat, &lon);
    EXPECT_EQ(1, ClCalcPixelCoord(inst, &p, &bitmap, lat, lon, &x, &y));
    EXPECT_NEAR(400 + 10 * 256, x, 256); // one fixed-point unit per 1/256 m
}

TEST_F(Interface, SettingsCallsStoreTheirValues)
{
    // Each setter is checked through the global it writes, and the unit type is set back to 0 for
    // later tests.
    ClSetLayerType(2);
    EXPECT_EQ(2, g_eLayerType);
    SetOverlayInProgressSBM(1);
    EXPECT_EQ(1, g_bRenderingOverlay);
    ClSetUnitType(1);
    EXPECT_EQ(1, g_eUnitType);
    ClSetUnitType(0);
}

} // namespace

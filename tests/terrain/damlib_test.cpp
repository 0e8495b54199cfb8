// The library interface: set-up, camera settings, bad tile indices, the
// height colour map, and the 3D view's sequence over a dataset on a card.
#include "terrain/damlib.h"

#include "terrain/damcamera.h"
#include "terrain/datasetmgr.h"

#include "dam_files.h"
#include "imgwrite_fixtures.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Block cache memory: 64 blocks of 64 bytes, the block count and size that SetUp passes to
// InitDamLib.
std::vector<U8> gBlocks(64 * 64);
// A 2 MiB load buffer handed to the library; passing nullptr, as the first test does, makes the
// library allocate and own one.
std::vector<U8> gLoad(2 << 20);

class DamLib : public ::testing::Test {
protected:
    // Every fixture test starts set up and ends shut down, because the library keeps its state in
    // globals such as gDamCamera and gDatasetMgr that would otherwise carry over between tests.
    void SetUp() override { ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 64, 64, gBlocks.data())); }
    void TearDown() override { ShutDownDamLib(); }
};

TEST(DamLibInit, BlockCountsAndSecondCalls)
{
    // 32767 blocks are refused while 32766 are accepted just below, so the block count must stay
    // under 32767; a refused call leaves the library uninitialised.
    EXPECT_FALSE(InitDamLib(1024, nullptr, 32767, 1, nullptr));
    EXPECT_EQ(gDamLibInitialized, 0);
    std::vector<U8> mem(32766);
    EXPECT_TRUE(InitDamLib(1024, nullptr, 32766, 1, mem.data()));
    EXPECT_EQ(gBlockCache.capacity, 32766);
    // With a null load buffer the library owns the one it allocates, and ShutDownDamLib frees it
    // and sets the pointer back to null.
    EXPECT_TRUE(gOwnsLoadBuffer);
    // A second set-up while initialised is refused and leaves the existing cache as it was.
    EXPECT_FALSE(InitDamLib(1024, nullptr, 4, 1, mem.data())); // already set up
    EXPECT_EQ(gBlockCache.capacity, 32766);
    ShutDownDamLib();
    EXPECT_EQ(gLoadBuffer, nullptr);
    // A load size of 0 is refused.
    EXPECT_FALSE(InitDamLib(0, nullptr, 4, 1, mem.data()));
    EXPECT_EQ(gDamLibInitialized, 0);
    // A cache the pools cannot hold: everything is released again.
    EXPECT_FALSE(InitDamLib(1024, nullptr, 4096, 4096, nullptr));
    EXPECT_EQ(gDamLibInitialized, 0);
    // Opening fails here, with the library not set up and the path absent.
    EXPECT_FALSE(OpenDataset("/nowhere/X.DDS"));
}

TEST_F(DamLib, CameraSettings)
{
    // Half angles are in table steps of 90/128 degrees: half of 160 is 80 degrees, 80 x 128 / 90 =
    // 113.8, stored as 114; half of 40 is 20 degrees, 28.4, stored as 28.
    SetFieldOfViewParams(160, 40, 800);
    EXPECT_EQ(gDamCamera.halfFovH, 114);
    EXPECT_EQ(gDamCamera.halfFovV, 28);
    // 0.008726646 is pi/360, so the expected value is 800 over the tangent of half the horizontal
    // angle, in fixed point.
    EXPECT_EQ(gDamCamera.screenFactor, DatasetMgr_ToFixed(800 / std::tan(160 * 0.008726646)));
    // A zero, 170-degree or negative angle on either axis leaves the field of view as it was set
    // before.
    for (float bad : {0.0f, 170.0f, -5.0f}) {
        SetFieldOfViewParams(bad, 40, 800);
        SetFieldOfViewParams(40, bad, 800);
        EXPECT_EQ(gDamCamera.halfFovH, 114) << bad;
    }
    // Exaggeration is stored times 8, so 2.0 gives 16 and 0.5 gives 4; a factor of 0.1, zero, a
    // negative one or NaN gives 8.
    struct Case {
        float v;
        damFixed want;
    } cases[] = {{0.1f, 8}, {0.0f, 8}, {-3.0f, 8}, {std::nanf(""), 8}, {2.0f, 16}, {0.5f, 4}};
    for (const Case& c : cases) {
        SetVerticalExageration(c.v);
        EXPECT_EQ(gDamCamera.exaggeration, c.want) << c.v;
    }
    // Positions are stored in eighths: 1.5, -2 and 100 become 12, -16 and 800.
    SetCameraPos(1.5f, -2, 100);
    damFixed x, y, z;
    GetCameraPos_Fix(&x, &y, &z);
    EXPECT_EQ(std::vector<int>({x, y, z}), (std::vector<int>{12, -16, 800}));
    // The direction comes back as a unit vector, exactly -1 in z, though gDamCamera keeps it at
    // length 64.
    SetCameraViewDirection(0, 0, -1);
    float vx, vy, vz;
    GetCameraViewDirection(&vx, &vy, &vz);
    EXPECT_EQ(vz, -1.0f);
}

TEST_F(DamLib, BadIndicesAndNoDataset)
{
    EXPECT_FALSE(DatasetIsOpen());
    DamRect r;
    char name[DDS_PATH_SIZE];
    int a, b, c, d;
    // With no dataset open even index 0 is rejected, as are -1 and 16383; each getter has its own
    // failure value: -1 for status and counts, 0 for grid size, null for the texture, false for
    // the rest.
    for (int t : {-1, 0, 16383}) {
        EXPECT_EQ(GetTileStatus(t), -1);
        EXPECT_FALSE(GetTileExtents(t, &r));
        EXPECT_FALSE(GetTileExtents_Fix(t, &a, &b, &c, &d));
        EXPECT_FALSE(LoadTile(t));
        EXPECT_FALSE(GetTileFileName(t, name));
        EXPECT_EQ(GetTileGridSize(t), 0);
        EXPECT_EQ(GetTileStageNum(t), -1);
        EXPECT_EQ(GetTileLoadedStages(t), -1);
        EXPECT_EQ(GetTileBlocks(t), -1);
        EXPECT_EQ(GetTileTexture(t), nullptr);
        EXPECT_FALSE(SetTileTexture(t, &r));
    }
    // A texture link lookup fails as well, with no dataset and no link file open.
    EXPECT_FALSE(GetTextureLink(0, 1, name, &a, &b, &c, &d));
}

TEST_F(DamLib, HeightColourMapBands)
{
    // Two bands: water below 0 (blue), land above (yellow).
    const float limits[3] = {-100, 0, 50};
    // One RGB triple per band, in the order of the limits.
    const U8 colours[6] = {0, 0, 255, 255, 255, 0};
    ASSERT_TRUE(SetHeightMap(2, limits, colours));
    // Rows are stored in reverse: height index i lives at row 255 - i, so row 255 is index 0 and
    // row 0 is index 255.
    EXPECT_EQ(gHeightColorMap[255][2], 255); // height index 0: water
    EXPECT_EQ(gHeightColorMap[255 - 127][2], 255);
    // The 256 indices split evenly at the zero limit, 0 to 127 water and 128 to 255 land, though
    // the bands span 100 and 50 units.
    EXPECT_EQ(gHeightColorMap[255 - 128][0], 255); // index 128: land
    EXPECT_EQ(gHeightColorMap[0][0], 255);
    const float noWater[3] = {0, 10, 50};
    // A map needs one band below zero and one above it: limits all at or above 0, or all at or
    // below 0, are refused, as are 257 bands and a null bit table.
    EXPECT_FALSE(SetHeightMap(2, noWater, colours));
    const float noLand[3] = {-10, -5, 0};
    EXPECT_FALSE(SetHeightMap(2, noLand, colours));
    EXPECT_FALSE(SetHeightMap(257, limits, colours));
    EXPECT_FALSE(SetHeightMapBits(nullptr));
}

// Builds a card folder holding the dataset, one .dam file per tile in its 3D folder and a texture
// link file, then walks the calls a 3D view makes: extents, open, data path, links, tile list,
// load, textures, release and close.
TEST_F(DamLib, TheViewsSequenceOverACardFolder)
{
    const fs::path card = fs::path(tsupport::ProcessTempDir()) / "card";
    fs::remove_all(card);
    const fs::path charts = card / "RUDIRARA" / "CHARTS";
    fs::create_directories(charts / "3D");
    Dds dds = Plain();
    const std::vector<U8> db = dds.Build();
    std::ofstream((charts / "Bay.DDS").string(), std::ios::binary).write((const char*)db.data(), (std::streamsize)db.size());
    std::vector<U8> grey(512 * 512);
    // Each row ramps from 0 at the west to 255 in the last column, so pixel 511 of the decoded
    // first row should be near 255 after JPEG loss.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = (U8)(i % 512 / 2);
    imgwrite::JpegOptions o;
    o.components = 1;
    for (const TileSpec& t : dds.tiles) {
        Dam dam;
        dam.rasters = true;
        dam.height = {imgwrite::EncodeJpeg(grey, 512, 512, o), 512, DAM_CODEC_JPEG};
        dam.shade = {imgwrite::EncodeJpeg(grey, 512, 512, o), 512, DAM_CODEC_JPEG};
        const std::vector<U8> b = dam.Build();
        std::ofstream((charts / "3D" / (t.name + ".dam")).string(), std::ios::binary)
            .write((const char*)b.data(), (std::streamsize)b.size());
    }
    const std::string link = (charts / "Bay.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(link.c_str(), 2, 4));
    DamTxlMgr w{};
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&w, link.c_str(), 1));
    DamTxlEntry e{};
    std::memcpy(e.name, "PhotoOfTheBay_01", 16);
    e.width = e.height = 256;
    // Writes the entry that tile 3's type-1 link reads back in the loop below.
    ASSERT_TRUE(DamTxl_UpdateEntry(&w, 1, 3, &e));
    DamTxl_CloseTxlMgr(&w);

    const std::string dds_path = (charts / "Bay.DDS").string();
    DamRect ext;
    ASSERT_TRUE(ReadDatasetExtents(dds_path.c_str(), &ext));
    EXPECT_EQ(ext.east, 1400);
    ASSERT_TRUE(OpenDataset(dds_path.c_str()));
    EXPECT_TRUE(DatasetIsOpen());
    double ox, oy;
    GetDatasetOrigin(&ox, &oy);
    EXPECT_EQ(ox, 1000);
    char path[DDS_PATH_SIZE];
    GetDataPath(path);
    // The tile files sit in 3D/ under the dataset's folder, so the data path must point there
    // before any tile is loaded.
    SetDataPath((std::string(path) + "3D/").c_str());
    ASSERT_TRUE(OpenTextureLinkFile(link.c_str()));

    int tiles[8];
    const DamRect view{50, 50, 150, 150};
    // The 100 by 100 rect over the middle of the dataset touches all four tiles.
    ASSERT_EQ(GetTilesInRect(&view, 1, tiles, 8), 4);
    std::vector<U8> map(512 * 512);
    for (int i = 0; i < 4; ++i) {
        const int t = tiles[i];
        // The third tile in the list is stored as t01.dam; deleting it between loads makes its
        // LoadTile fail and leave the tile unloaded (status 0), while the walk goes on.
        if (i == 2)
            fs::remove(charts / "3D" / "t01.dam"); // the card goes between two loads
        if (!LoadTile(t)) {
            EXPECT_EQ(i, 2);
            EXPECT_EQ(GetTileStatus(t), 0);
            continue;
        }
        EXPECT_EQ(GetTileStatus(t), 1);
        for (int type : {1, 2}) {
            DamTextureInfo info;
            ASSERT_TRUE(GetTextureInfo(t, type, &info));
            ASSERT_EQ(info.present, 1);
            DamTexture tex{0, 512, 512, map.data(), 1};
            EXPECT_TRUE(ReadTexture(t, type, &tex)) << t << "/" << type;
            // Pixel 511 ends the first row, the brightest column of the ramp.
            EXPECT_NEAR(map[511], 255, 3);
        }
        char name[17];
        int l, tp, wd, ht;
        const bool two = GetTextureLink(t, 2, name, &l, &tp, &wd, &ht);
        EXPECT_TRUE(two);
        // A type-2 link exists for every tile but has width 0, as no entry was written for it.
        EXPECT_EQ(wd, 0);
        ASSERT_TRUE(GetTextureLink(t, 1, name, &l, &tp, &wd, &ht));
        if (t == 3) {
            EXPECT_STREQ(name, "PhotoOfTheBay_01");
            EXPECT_EQ(wd, 256);
        }
        // Releasing returns the tile to status 0, so it can be loaded again.
        EXPECT_TRUE(ReleaseTile(t));
        EXPECT_EQ(GetTileStatus(t), 0);
    }
    CloseDataset();
    EXPECT_FALSE(DatasetIsOpen());
    CloseTextureLinkFile();
}

} // namespace

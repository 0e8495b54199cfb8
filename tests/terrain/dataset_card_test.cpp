// Datasets from the card writer read back through the library: every block
// form and raster codec, supertiles, mesh heights on the written terrain, and
// each malformed variant failing where it should without harm.
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"

#include "damwrite_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::vector<U8> gBlocks(128 * 1024);
std::vector<U8> gLoad(4 << 20);

class Card : public ::testing::Test {
protected:
    fs::path root = fs::path(::testing::TempDir()) / "damcard";
    void SetUp() override
    {
        fs::remove_all(root);
        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 128, 1024, gBlocks.data()));
        SetVerticalExageration(1.0f);
    }
    void TearDown() override
    {
        CloseDataset();
        CloseTextureLinkFile();
        ShutDownDamLib();
    }
    std::string Charts(const std::string& file) const { return (root / "RUDIRARA" / "CHARTS" / file).string(); }
    bool Open(const damwrite::Options& o)
    {
        std::string error;
        EXPECT_TRUE(damwrite::WriteDataset(root.string(), o, &error)) << error;
        if (!OpenDataset(Charts(o.name + ".DDS").c_str()))
            return false;
        char path[DDS_PATH_SIZE];
        GetDataPath(path);
        SetDataPath((std::string(path) + "3D/").c_str());
        return true;
    }
};

TEST_F(Card, EveryFormReadsBackWithTheWrittenHeights)
{
    struct Case {
        const char* what;
        bool supertiles;
        damwrite::Blocks blocks;
        int codec, side;
    } cases[] = {
        {"zlib blocks, JPEG 512", false, damwrite::Blocks::Zlib, 2, 512},
        {"raw blocks, JPEG 2000 1024, supertiles", true, damwrite::Blocks::Raw, 1, 1024},
        {"fixed blocks, JPEG 1024", false, damwrite::Blocks::Fixed, 2, 1024},
        {"fixed blocks with the zlib bit, JPEG 2000 512, supertiles", true, damwrite::Blocks::FixedZlibBit, 1, 512},
    };
    std::vector<U8> map(512 * 512);
    for (const Case& c : cases) {
        damwrite::Options o;
        o.supertiles = c.supertiles;
        o.blocks = c.blocks;
        o.codec = c.codec;
        o.side = c.side;
        fs::remove_all(root);
        ASSERT_TRUE(Open(o)) << c.what;
        ASSERT_EQ(GetDatasetTileNum(), 4) << c.what;
        for (int t = 0; t < 4; ++t) {
            ASSERT_TRUE(LoadTile(t)) << c.what << " tile " << t;
            for (int type : {1, 2}) {
                DamTexture tex{0, 512, 512, map.data(), 1};
                EXPECT_TRUE(ReadTexture(t, type, &tex)) << c.what << " tile " << t << " type " << type;
            }
            // Every block of every stage loads.
            EXPECT_TRUE(LoadTileStage(t, 0)) << c.what;
            EXPECT_TRUE(LoadTileStage(t, 1)) << c.what;
            EXPECT_EQ(GetTileLoadedStages(t), 1) << c.what;
            EXPECT_EQ(GetTileLoadedBlocks(t), GetTileBlocks(t)) << c.what;
        }
        // At grid vertices the mesh holds the written height to a quarter unit.
        DamRect ext;
        GetDatasetExtents(&ext);
        for (double y = 0; y <= 512; y += 40)
            for (double x = 0; x <= 512; x += 24) {
                int z;
                ASSERT_EQ(GetZValue(x, y, 1, &z, nullptr, nullptr), 1) << c.what << " " << x << "," << y;
                EXPECT_NEAR(z / 8.0, damwrite::Height(o, x, y), 0.4) << c.what << " " << x << "," << y;
            }
        ASSERT_TRUE(OpenTextureLinkFile(Charts("Bay.D2T").c_str()));
        char name[17];
        int l, tp, w, h;
        ASSERT_TRUE(GetTextureLink(0, 1, name, &l, &tp, &w, &h));
        EXPECT_STREQ(name, "TopDownPhoto_016");
        for (int t = 0; t < 4; ++t)
            ReleaseTile(t);
        CloseDataset();
    }
}

TEST_F(Card, MalformedVariantsFailWhereTheyShould)
{
    enum Stage { kOpen, kLoad, kHeightMap, kLink, kMesh, kValidity };
    struct Case {
        const char* bad;
        Stage fails;
    } cases[] = {
        {"short-header", kOpen},     {"short-locations", kOpen},   {"negative-count", kOpen},
        {"nan-rect", kOpen},         {"inverted-rect", kOpen},     {"missing-supertile", kOpen},
        {"supertile-grid", kOpen},   {"supertile-range", kOpen},   {"name-unterminated", kLoad},
        {"name-slash", kLoad},       {"name-dotdot", kLoad},       {"many-blocks", kLoad},
        {"aux-count", kLoad},        {"short-tile", kLoad},        {"grid-one", kLoad},
        {"levels-offset", kLoad},    {"jp2-odd-side", kHeightMap}, {"txl-count", kLink},
        {"txl-table", kLink},        {"big-compressed", kMesh},    {"big-raw", kMesh},
        {"negative-length", kMesh},  {"bad-record", kMesh},        {"validity-short", kValidity},
    };
    ASSERT_EQ(std::size(cases), damwrite::BadVariants().size());
    std::vector<U8> map(512 * 512);
    for (const Case& c : cases) {
        damwrite::Options o;
        o.bad = c.bad;
        o.supertiles = std::string(c.bad).rfind("supertile", 0) == 0 || std::string(c.bad) == "missing-supertile";
        o.blocks = std::string(c.bad) == "big-raw" ? damwrite::Blocks::Raw : damwrite::Blocks::Zlib;
        o.codec = std::string(c.bad) == "jp2-odd-side" ? 1 : 2;
        fs::remove_all(root);
        const bool opened = Open(o);
        EXPECT_EQ(opened, c.fails != kOpen) << c.bad;
        if (!opened) {
            EXPECT_FALSE(DatasetIsOpen()) << c.bad;
            continue;
        }
        EXPECT_EQ(LoadTile(0), c.fails != kLoad) << c.bad;
        EXPECT_TRUE(LoadTile(3)) << c.bad; // the others still load
        if (c.fails == kLoad)
            continue;
        DamTexture tex{0, 512, 512, map.data(), 1};
        EXPECT_EQ(ReadTexture(0, 1, &tex), c.fails != kHeightMap) << c.bad;
        EXPECT_EQ(OpenTextureLinkFile(Charts("Bay.D2T").c_str()), c.fails != kLink) << c.bad;
        int z;
        EXPECT_EQ(GetZValue(10, 10, 1, &z, nullptr, nullptr), c.fails == kMesh ? 0 : 1) << c.bad;
        // A map that inflates short reads with its missing cells invalid.
        DamTexture valid{0, 32, 32, map.data(), 1};
        map[32 * 32 - 1] = 0x55;
        EXPECT_TRUE(GetValidityMap(0, &valid)) << c.bad;
        if (c.fails == kValidity) {
            EXPECT_EQ(map[32 * 32 - 1], 0) << c.bad;
        }
        ReleaseTile(0);
        ReleaseTile(3);
        CloseDataset();
        CloseTextureLinkFile();
    }
}

} // namespace

// Datasets from the card writer read back through the library: every block
// form and raster codec, supertiles, mesh heights on the written terrain, and
// each malformed variant failing where it should without harm.
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"

#include "damwrite_fixtures.h"
#include "platform/dd_sd.h"
#include "support/t_card_reads.h"
#include "support/t_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The library's buffers are shared by every test, and each fixture initialises and shuts down the
// library around them. gBlocks backs 128 cache blocks of 1024 bytes, matching the InitDamLib
// arguments.
std::vector<U8> gBlocks(128 * 1024);
std::vector<U8> gLoad(4 << 20);

class Card : public ::testing::Test {
protected:
    fs::path root = fs::path(tsupport::ProcessTempDir()) / "damcard";
    void SetUp() override
    {
        fs::remove_all(root);
        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 128, 1024, gBlocks.data()));
        // At exaggeration 1, mesh heights can be compared directly with the heights the writer
        // used.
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
        // Each call rewrites the dataset under `root` from the options. The descriptor is then
        // opened from RUDIRARA/CHARTS.
        EXPECT_TRUE(damwrite::WriteDataset(root.string(), o, &error)) << error;
        if (!OpenDataset(Charts(o.name + ".DDS").c_str()))
            return false;
        char path[DDS_PATH_SIZE];
        GetDataPath(path);
        // Tile files are looked for in the 3D folder under the data path the library reported for
        // the descriptor.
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
        // Clearing the root makes each case write and read its own dataset only.
        fs::remove_all(root);
        ASSERT_TRUE(Open(o)) << c.what;
        ASSERT_EQ(GetDatasetTileNum(), 4) << c.what;
        for (int t = 0; t < 4; ++t) {
            ASSERT_TRUE(LoadTile(t)) << c.what << " tile " << t;
            // Both raster types are decoded into the same 512 × 512 buffer.
            for (int type : {1, 2}) {
                DamTexture tex{0, 512, 512, map.data(), 1};
                EXPECT_TRUE(ReadTexture(t, type, &tex)) << c.what << " tile " << t << " type " << type;
            }
            // Every block of every stage loads.
            EXPECT_TRUE(LoadTileStage(t, 0)) << c.what;
            EXPECT_TRUE(LoadTileStage(t, 1)) << c.what;
            // Both stages loaded gives 1, and every block the tile has is now in the cache.
            EXPECT_EQ(GetTileLoadedStages(t), 1) << c.what;
            EXPECT_EQ(GetTileLoadedBlocks(t), GetTileBlocks(t)) << c.what;
        }
        // At grid vertices the mesh holds the written height to a quarter unit.
        DamRect ext;
        GetDatasetExtents(&ext);
        // Sample points run every 24 units in x and 40 in y across the 512-unit extent.
        for (double y = 0; y <= 512; y += 40)
            for (double x = 0; x <= 512; x += 24) {
                int z;
                ASSERT_EQ(GetZValue(x, y, 1, &z, nullptr, nullptr), 1) << c.what << " " << x << "," << y;
                // z is divided by 8 before comparison, treating it as eighths of the written
                // height's unit.
                EXPECT_NEAR(z / 8.0, damwrite::Height(o, x, y), 0.4) << c.what << " " << x << "," << y;
            }
        // The link index is written beside the descriptor, and its entry 0 of resolution 1 carries
        // the name checked below.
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
    // Each variant is expected to fail at the first of these steps it reaches, while every earlier
    // step succeeds.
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
    // The table must name every malformed variant the writer can produce, no more and no fewer.
    ASSERT_EQ(std::size(cases), damwrite::BadVariants().size());
    std::vector<U8> map(512 * 512);
    for (const Case& c : cases) {
        damwrite::Options o;
        o.bad = c.bad;
        // The supertile variants need the supertile layout. The two variants below likewise need
        // raw blocks or the codec-1 rasters they corrupt.
        o.supertiles = std::string(c.bad).rfind("supertile", 0) == 0 || std::string(c.bad) == "missing-supertile";
        o.blocks = std::string(c.bad) == "big-raw" ? damwrite::Blocks::Raw : damwrite::Blocks::Zlib;
        o.codec = std::string(c.bad) == "jp2-odd-side" ? 1 : 2;
        fs::remove_all(root);
        const bool opened = Open(o);
        // Only kOpen variants fail the open, and such a failure leaves no dataset open.
        EXPECT_EQ(opened, c.fails != kOpen) << c.bad;
        if (!opened) {
            EXPECT_FALSE(DatasetIsOpen()) << c.bad;
            continue;
        }
        EXPECT_EQ(LoadTile(0), c.fails != kLoad) << c.bad;
        // Tile 3 still loads when tile 0 is refused.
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
        // The last cell is poisoned first. Only the short validity variant is expected to have it
        // overwritten with 0.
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

// ---- how the card's files are opened and read ----

// The dataset on a card of a device root (TARROW_DEVROOT), and a copy of it
// outside the card.
class CardFiles : public ::testing::Test {
protected:
    // Each test gets a card device root. SetUp writes a second copy of the dataset outside the
    // card, which the links below point to.
    tsupport::CardDeviceRoot devRoot{"damcard"};
    const std::string dev = devRoot.Root();
    void SetUp() override
    {
        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 128, 1024, gBlocks.data()));
        std::string error;
        ASSERT_TRUE(damwrite::WriteDataset(dev + "/outside", damwrite::Options(), &error)) << error;
    }
    void TearDown() override
    {
        CloseDataset();
        CloseTextureLinkFile();
        ShutDownDamLib();
    }
    std::string Card(int slot) const { return devRoot.Card(slot); }
    std::string OnCard(int slot, const std::string& file) const { return Card(slot) + "/RUDIRARA/CHARTS/" + file; }
    std::string Outside(const std::string& file) const { return dev + "/outside/RUDIRARA/CHARTS/" + file; }
    void WriteCard(int slot)
    {
        std::string error;
        ASSERT_TRUE(damwrite::WriteDataset(Card(slot), damwrite::Options(), &error)) << error;
    }
    // The card's file replaced by a link to its copy outside the card.
    void LinkOut(int slot, const std::string& file)
    {
        // The card's file becomes a link to an identical copy. The link alone is what must make
        // the read fail.
        ASSERT_EQ(0, unlink(OnCard(slot, file).c_str())) << file;
        ASSERT_EQ(0, symlink(Outside(file).c_str(), OnCard(slot, file).c_str())) << file;
    }
    bool OpenOnCard(int slot)
    {
        if (!OpenDataset(OnCard(slot, "Bay.DDS").c_str()))
            return false;
        SetDataPath((Card(slot) + "/RUDIRARA/CHARTS/3D/").c_str());
        return true;
    }
};

// A file of the card that links off it is not read, whichever of the
// library's reads comes to it: the descriptor, the link index, a tile, and
// (once the tile is loaded) its blocks, rasters and validity map.
TEST_F(CardFiles, FilesLinkedOffTheCardAreNotRead)
{
    // Stdout is captured so the log line about refused links can be checked at the end.
    testing::internal::CaptureStdout();
    WriteCard(0);
    LinkOut(0, "Bay.DDS");
    LinkOut(0, "Bay.D2T");
    DamRect ext;
    EXPECT_FALSE(ReadDatasetExtents(OnCard(0, "Bay.DDS").c_str(), &ext));
    EXPECT_FALSE(OpenDataset(OnCard(0, "Bay.DDS").c_str()));
    EXPECT_FALSE(OpenTextureLinkFile(OnCard(0, "Bay.D2T").c_str()));

    // The card is rewritten from scratch, so the descriptor and link index are real files again
    // before the tiles are linked out.
    tsupport::RemoveTree(Card(0));
    WriteCard(0);
    ASSERT_TRUE(OpenOnCard(0));
    const std::vector<std::string> tiles = {"Bay_0_0.dam", "Bay_1_0.dam", "Bay_0_1.dam", "Bay_1_1.dam"};
    for (const std::string& t : tiles)
        LinkOut(0, "3D/" + t);
    for (int t = 0; t < 4; ++t)
        EXPECT_FALSE(LoadTile(t)) << t;

    // Loaded while inside the card, read again after the file became a link.
    tsupport::RemoveTree(Card(0));
    WriteCard(0);
    ASSERT_TRUE(OpenOnCard(0));
    ASSERT_TRUE(LoadTile(0));
    char name[DDS_PATH_SIZE];
    ASSERT_TRUE(GetTileFileName(0, name));
    // Strips the charts directory from the tile's full name. This leaves the relative path, such
    // as 3D/..., of whichever file the library chose for tile 0.
    const std::string file = std::string(name).substr(OnCard(0, "").size());
    LinkOut(0, file);
    std::vector<U8> map(512 * 512);
    DamTexture tex{0, 512, 512, map.data(), 1};
    // The tile was loaded from a real file, yet after the swap the raster, block and validity
    // reads each refuse the link.
    EXPECT_FALSE(ReadTexture(0, 1, &tex));
    EXPECT_FALSE(LoadTileStage(0, 0));
    DamTexture valid{0, 32, 32, map.data(), 1};
    EXPECT_FALSE(GetValidityMap(0, &valid));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("is a link, not followed"), std::string::npos) << log;
}

// A FIFO named like a dataset's file is refused at once and holds nothing;
// the good dataset beside it opens and loads.
TEST_F(CardFiles, AFifoNamedLikeADatasetFileHoldsNothing)
{
    WriteCard(1);
    // Card 0 holds only FIFOs under the dataset's names, while card 1 gets a real dataset.
    std::filesystem::create_directories(OnCard(0, "3D"));
    std::vector<std::string> fifos = {OnCard(0, "Bay.DDS"), OnCard(0, "Bay.D2T")};
    for (const char* t : {"Bay_0_0", "Bay_1_0", "Bay_0_1", "Bay_1_1"})
        fifos.push_back(OnCard(0, std::string("3D/") + t + ".dam"));
    for (const std::string& f : fifos)
        ASSERT_EQ(0, mkfifo(f.c_str(), 0644)) << f;
    testing::internal::CaptureStdout();
    bool bounded = true, opened = true, linked = true, loaded = true;
    // The reads are expected to finish rather than wait on the FIFOs. The flags record what each
    // call returned.
    EXPECT_TRUE(tsupport::ReturnsPastFifos(
        [&] {
            DamRect ext;
            bounded = ReadDatasetExtents(OnCard(0, "Bay.DDS").c_str(), &ext);
            opened = OpenDataset(OnCard(0, "Bay.DDS").c_str());
            linked = OpenTextureLinkFile(OnCard(0, "Bay.D2T").c_str());
            // The good descriptor, its tiles' files the FIFOs.
            ASSERT_TRUE(OpenDataset(OnCard(1, "Bay.DDS").c_str()));
            // The descriptor comes from card 1, but its tile files are looked up in card 0's
            // folder of FIFOs.
            SetDataPath((Card(0) + "/RUDIRARA/CHARTS/3D/").c_str());
            loaded = false;
            for (int t = 0; t < 4; ++t)
                loaded = LoadTile(t) || loaded;
        },
        fifos));
    // The captured output is only drained here, not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bounded);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(linked);
    EXPECT_FALSE(loaded);
    CloseDataset();
    // After the FIFOs, card 1's dataset still opens and loads normally.
    ASSERT_TRUE(OpenOnCard(1));
    EXPECT_TRUE(LoadTile(0));
    EXPECT_TRUE(OpenTextureLinkFile(OnCard(1, "Bay.D2T").c_str()));
}

// Every read of a card's dataset is made on the reader thread, whose reads
// are given up when the card goes.
TEST_F(CardFiles, EveryReadOfTheCardIsMadeOnTheReaderThread)
{
    WriteCard(0);
    std::vector<U8> map(512 * 512);
    const struct {
        const char* what;
        std::function<bool()> read;
    } reads[] = {
        {"extents", [this] { DamRect e; return ReadDatasetExtents(OnCard(0, "Bay.DDS").c_str(), &e) != FALSE; }},
        {"descriptor", [this] { return OpenOnCard(0); }},
        {"link index", [this] { return OpenTextureLinkFile(OnCard(0, "Bay.D2T").c_str()) != FALSE; }},
        {"tile", [] { return LoadTile(0) != FALSE; }},
        {"blocks", [] { return LoadTileStage(0, 1) != FALSE; }},
        {"raster", [&map] {
             DamTexture tex{0, 512, 512, map.data(), 1};
             return ReadTexture(0, 1, &tex) != FALSE;
         }},
        {"validity", [&map] {
             DamTexture valid{0, 32, 32, map.data(), 1};
             return GetValidityMap(0, &valid) != FALSE;
         }},
    };
    for (const auto& r : reads) {
        // A fresh counter for each read, so every step is shown to reach the card through counted
        // reads.
        tsupport::CountedCardReads counted;
        EXPECT_TRUE(r.read()) << r.what;
        EXPECT_GT(counted.Reads(), 0) << r.what;
    }
}

// A tile read hanging on a failing card holds the 3D task only until the
// card's slot shows no card. Slot 1 is emptied here for the rest of the run.
TEST(TerrainCardPull, AReadHangingOnAPulledCardIsGivenUp)
{
    tsupport::CardDeviceRoot dev("dampull");
    const std::string card = dev.Card(1), charts = card + "/RUDIRARA/CHARTS/";
    std::string error;
    ASSERT_TRUE(damwrite::WriteDataset(card, damwrite::Options(), &error)) << error;
    ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 128, 1024, gBlocks.data()));
    ASSERT_TRUE(OpenDataset((charts + "Bay.DDS").c_str()));
    SetDataPath((charts + "3D/").c_str());
    {
        // Declared before `hanging`, so `hanging` is destroyed first when the scope ends. The held
        // read is let go before the future's destructor waits on the async load.
        std::future<bool> loading; // outlives the let-go below
        tsupport::HangingCardReads hanging;
        loading = std::async(std::launch::async, [] { return LoadTile(0) != FALSE; });
        ASSERT_TRUE(hanging.ReadIsWaiting()) << "the tile was not read on the reader thread";
        // Unmounting slot 1 stands for pulling the card. The load must then return within the
        // scaled 60 s timeout, and it returns false.
        DD_SD_vUmount(1);
        ASSERT_EQ(loading.wait_for(std::chrono::milliseconds(tsupport::ScaledMs(60000))), std::future_status::ready)
            << "the load still waits on the pulled card";
        EXPECT_FALSE(loading.get());
    }
    // After the given-up read, tile 0 shows status 0.
    EXPECT_EQ(GetTileStatus(0), 0);
    CloseDataset();
    ShutDownDamLib();
}

} // namespace

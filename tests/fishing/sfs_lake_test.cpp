// Lake packages from the writer in tools/ unpacked into the cache under a
// test device root, and the cached lake loaded again by a fresh engine.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fishing/sfs_fishsearch.h"
#include "support/t_support.h"

namespace {

const char kLakes[] = "/mnt/mmc0/lakes";

class FishingLake : public ::testing::Test {
protected:
    std::string m_root;
    // Each test starts with its own engine; Restart swaps in another, so nothing in memory carries
    // over between tests.
    std::unique_ptr<CFishSearch> m_fs = std::make_unique<CFishSearch>();
    std::string m_out;
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("fishlake");
        // The third argument overwrites any value already set, so the engine sees this test's
        // fresh root and not one left by an earlier process.
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        // Unset before the tree is removed, so a later test never resolves paths against a deleted
        // root.
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    void Package(const std::string& folder, const std::string& flags = "")
    {
        // Only the lakes directory is quoted; the folder and flags go to the shell bare, so
        // several flags in one string split into separate arguments.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + m_root + kLakes +
                                "' " + folder + " " + flags;
        // An ASSERT inside a void helper ends only this helper; the calling test goes on and
        // usually fails at the next Load.
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    }
    bool Load(const std::string& folder, const std::string& name)
    {
        // Stdout is captured so the engine's log lines can be checked; m_out keeps only the latest
        // Load or Restart.
        testing::internal::CaptureStdout();
        const bool ok = m_fs->bLoadLake(kLakes, folder.c_str(), name.c_str());
        m_out = testing::internal::GetCapturedStdout();
        return ok;
    }
    // A restart: a fresh engine reloads what the cache holds.
    void Restart()
    {
        // The old engine and everything it held are dropped, so vLoadLakeFromInternal can rebuild
        // the lake only from files in the cache.
        m_fs = std::make_unique<CFishSearch>();
        testing::internal::CaptureStdout();
        m_fs->vLoadLakeFromInternal();
        m_out = testing::internal::GetCapturedStdout();
    }
    // The log prints cache paths without the test root, as the messages checked below show, while
    // files are checked at their real place under m_root.
    std::string Cache(const std::string& rel) const { return m_root + "/usr/tarrow/gmqresult/" + rel; }
    static long Size(const std::string& path)
    {
        struct stat st;
        // -1 stands for a missing path, so deletions can be told apart from empty files.
        return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
    }
};

TEST_F(FishingLake, PackageUnpackedIntoTheCacheAndLoaded)
{
    // 100 columns: the skips' distances (up to 105) exceed every depth.
    Package("l1", "--width 100 --leading-skip");
    ASSERT_TRUE(Load("l1", "Lake Harriet")) << m_out;
    EXPECT_TRUE(m_fs->bIsLakeLoaded()) << m_out;
    // Five cells, a leading skip and three gap skips (100 - 2, 105, 98).
    EXPECT_EQ(9u, m_fs->u32GetTotalPoints());
    EXPECT_EQ(40, m_fs->s32GetMaxDepth());
    EXPECT_NE(std::string::npos, m_out.find("bLoadLake /mnt/mmc0/lakes, l1, Lake Harriet\n")) << m_out;
    EXPECT_NE(std::string::npos, m_out.find("max depth of this lake: 40\n")) << m_out;
    EXPECT_NE(std::string::npos,
              m_out.find("****************Lake Lake Harriet was loaded, total points 9, max depth 40!"))
        << m_out;
    EXPECT_EQ(10, m_fs->s32GetCellSize());
    EXPECT_EQ(15, m_fs->s32GetUtmZone());
    EXPECT_EQ(100, m_fs->s32LoadingPercentage());
    EXPECT_STREQ("Lake Harriet", m_fs->pcCurrentLakeName());
    EXPECT_EQ(2, m_fs->pGetSearchCondition()->s32MaxFishInfo);
    // Cell records are 16 bytes each, as FishingCellRecord shows, so the decoded cell file holds
    // exactly the 9 points.
    EXPECT_EQ(16 * 9, Size(Cache("l1/l1.dec")));
    EXPECT_EQ(144, Size(Cache("l1/lakeinfo.txt")));
    // Files copied from the package unchanged must match the package's copies in size.
    for (const char* f : {"grid.txt", "fish.xml", "preview.bmp", "preview.png"})
        EXPECT_EQ(Size(m_root + kLakes + "/l1/" + f), Size(Cache(std::string("l1/") + f))) << f;
    double x = 0, y = 0;
    // Longitude -93 is the central meridian of UTM zone 15, where the easting is the 500,000 m
    // false easting.
    m_fs->vGetUtmPosition(45.0, -93.0, &x, &y);
    EXPECT_NEAR(500000.0, x, 0.01);

    // Everything after this line comes from the cache alone, with the package still present but
    // unused.
    Restart();
    EXPECT_TRUE(m_fs->bIsLakeLoaded()) << m_out;
    EXPECT_STREQ("Lake Harriet", m_fs->pcCurrentLakeName());
    EXPECT_STREQ("l1", m_fs->pcCurrentLakePathName());
    EXPECT_EQ(9u, m_fs->u32GetTotalPoints());
    EXPECT_EQ(40, m_fs->s32GetMaxDepth());
    EXPECT_EQ(101, m_fs->s32LoadingTimeinMs());
    EXPECT_EQ(100, m_fs->s32LoadingPercentage());
    EXPECT_TRUE(m_fs->m_bPreviewBitmapLoaded);
}

TEST_F(FishingLake, OneLakeInTheCache)
{
    Package("l1");
    Package("l2", "--depth-fn");
    ASSERT_TRUE(Load("l1", "One"));
    ASSERT_TRUE(Load("l2", "Two"));
    // Loading a second lake deletes the first one's cache directory: the cache holds one lake.
    EXPECT_EQ(-1, Size(Cache("l1")));
    EXPECT_NE(std::string::npos, m_out.find("vDeleteOldLakeDirectory: deleting /usr/tarrow/gmqresult/l1\n")) << m_out;
    EXPECT_EQ(120u, m_fs->u32GetTotalPoints());
    EXPECT_EQ(59, m_fs->s32GetMaxDepth()); // (7 * 7 + 10) % 60
}

// A package refused before the cache is touched: the cached lake stays and
// comes back at the next start.
TEST_F(FishingLake, RefusedBeforeTheCacheKeepsTheOldLake)
{
    Package("good");
    Package("off", "--grid-size-off");
    ASSERT_TRUE(Load("good", "Good"));
    // 128 characters, one more than a display name may have.
    const std::string longName(128, 'N');
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {
        {"off", "Off"},    {"none", "Missing"},         {"../lakes/good", "Escape"}, {"..", "Dots"},
        {".", "Dot"},      {"", "Empty"},               {"a/b", "Slash"},
        {"good", longName.c_str()}, // a display name over 127
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Load(c.folder, c.name)) << c.folder;
        EXPECT_FALSE(m_fs->bIsLakeLoaded()) << c.folder;
        EXPECT_EQ(144, Size(Cache("good/lakeinfo.txt"))) << c.folder;
    }
    Restart();
    EXPECT_TRUE(m_fs->bIsLakeLoaded());
    EXPECT_STREQ("Good", m_fs->pcCurrentLakeName());
}

// A package that fails after the old lake was deleted leaves no lake at all,
// never a partial one.
TEST_F(FishingLake, BrokenCellDataLeavesNoLake)
{
    // The whole setup runs again for each flag, since each failure also deletes the good lake from
    // the cache.
    for (const char* flags : {"--truncate-stream", "--corrupt-stream", "--partial-record", "--short-size"}) {
        Package("good");
        Package("bad", flags);
        ASSERT_TRUE(Load("good", "Good"));
        EXPECT_FALSE(Load("bad", "Bad")) << flags;
        EXPECT_FALSE(m_fs->bIsLakeLoaded()) << flags;
        EXPECT_EQ(-1, Size(Cache("bad"))) << flags << m_out;
        EXPECT_EQ(-1, Size(Cache("good"))) << flags;
        EXPECT_NE(std::string::npos, m_out.find("the cached lake is removed")) << m_out;
        Restart();
        EXPECT_FALSE(m_fs->bIsLakeLoaded()) << flags;
    }
}

// A package file too large to copy whole fails the load and takes the
// unpacked lake out of the cache.
TEST_F(FishingLake, AFileThatCannotBeCopiedLeavesNoLake)
{
    Package("big");
    // Extending the file with truncate makes it one byte larger than the copy limit, and its new
    // bytes read as zeros.
    ASSERT_EQ(0, truncate((m_root + kLakes + "/big/preview.png").c_str(), SFS_COPY_MAX + 1));
    EXPECT_FALSE(Load("big", "Big"));
    EXPECT_NE(std::string::npos, m_out.find("lake big: preview.png not copied: the cached lake is removed")) << m_out;
    EXPECT_EQ(-1, Size(Cache("big")));
    Restart();
    EXPECT_FALSE(m_fs->bIsLakeLoaded());
}

TEST_F(FishingLake, ReloadNeedsEveryCacheFile)
{
    Package("l1", "--no-png");
    // Load reports success once the package is unpacked, but the lake only counts as loaded when
    // every cache file is present.
    EXPECT_TRUE(Load("l1", "No Png")); // unpacked, but not loadable
    EXPECT_FALSE(m_fs->bIsLakeLoaded());
    EXPECT_NE(std::string::npos, m_out.find("some file is missing\nfiles /usr/tarrow/gmqresult/l1/grid.txt\n"
                                            "files /usr/tarrow/gmqresult/l1/l1.dec\n"))
        << m_out;

    Package("l2", "--max-depth-zero");
    ASSERT_TRUE(Load("l2", "Flat"));
    EXPECT_TRUE(m_fs->bIsLakeLoaded());
    EXPECT_EQ(999, m_fs->s32GetMaxDepth());

    // A cell file of another length than the record's.
    FILE* f = fopen(Cache("l2/l2.dec").c_str(), "ab");
    ASSERT_NE(nullptr, f);
    fwrite("0123456789abcdef", 1, 16, f);
    fclose(f);
    Restart();
    EXPECT_FALSE(m_fs->bIsLakeLoaded());
    EXPECT_NE(std::string::npos, m_out.find("/usr/tarrow/gmqresult/l2/l2.dec file might broken\n")) << m_out;
}

TEST(FishingCellRecord, FieldsFillEachByteFromBitZero)
{
    // Bytes 0 to 3 give delta 0x1234 and depth 0x5678 read little-endian. The later fields are
    // 4-bit values taken low nibble first: 0x21 gives plan 1, then prof 2. The last three bytes
    // hold 2-bit fields: 0xE4, which is 11 10 01 00, reads from bit zero as 0, 1, 2, 3.
    const unsigned char bytes[16] = {0x34, 0x12, 0x78, 0x56, 0x21, 0x43, 0x65, 0x87,
                                     0xA9, 0xCB, 0xED, 0x0F, 0x91, 0xE4, 0x1B, 0x02};
    CSfsData r;
    memcpy(&r, bytes, sizeof r);
    EXPECT_EQ(0x1234, r.delta);
    EXPECT_EQ(0x5678, r.depth);
    const int got[] = {r.plan,       r.prof,          r.aspect,       r.slope,        r.dropoffDist,
                       r.shorelineDist, r.boatrampDist, r.vegetationDist, r.shallowDist, r.deepDist,
                       r.pointsDist, r.insidebendsDist, r.ledgesDist, r.sharpslopeDist, r.inletsDist,
                       r.covesDist,  r.mainlakeDist,  r.region};
    // Byte 11 (0x0F) gives inletsDist 15 and covesDist 0, and byte 12 (0x91) gives mainlakeDist 1
    // and region 9.
    const int want[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 9};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
        EXPECT_EQ(want[i], got[i]) << i;
    const int sun[] = {r.springMorning, r.springMidday,    r.springAfternoon, r.summerMorning, r.summerMidday,
                       r.summerAfternoon, r.autumnMorning, r.autumnMidday,    r.autumnAfternoon};
    const int sunWant[] = {0, 1, 2, 3, 3, 2, 1, 0, 2};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(sunWant[i], sun[i]) << i;
}

} // namespace

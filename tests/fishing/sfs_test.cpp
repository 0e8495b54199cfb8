// The engine's entry points: the results-changed item, the depth in the
// display unit, the test loader.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "fishing/sfs.h"
#include "geo/u_convert.h"
#include "support/t_support.h"

namespace {

// Each test starts a fresh database and conversion utility, so items such as FCID_CSMR hold no
// values from an earlier test.
class FishingEntryPoints : public ::testing::Test {
protected:
    std::string m_root;
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        m_root = tsupport::MakeTempDir("fishsfs");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    // Writes a package under the temporary root; flags pass straight to the writer.
    void Package(const std::string& root, const std::string& folder, const std::string& flags = "")
    {
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + m_root + root + "' " + folder + " " + flags;
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    }
    // Reads the results-changed item and sets it back to FALSE, so each call reports only what
    // happened since the previous call.
    static BOOLEAN Changed()
    {
        DB_DATA_TYPE v;
        H_DATABASE_bFetch(FCID_CSMR, &v, nullptr, nullptr);
        const BOOLEAN b = (BOOLEAN)v.u32Val;
        H_DATABASE_bUpdateValueBoolean(FCID_CSMR, FALSE, P_NORMAL);
        return b;
    }
};

TEST_F(FishingEntryPoints, ResultsChangedAfterEveryLoadSearchAndClearFailedOrNot)
{
    testing::internal::CaptureStdout();
    // Drops any change already pending, so the first check below sees only the failed load.
    Changed();
    EXPECT_FALSE(Sfs_LoadLakeData("/mnt/mmc0/lakes", "none", "Nothing"));
    EXPECT_TRUE(Changed());
    FISH_INFO_SPECIES_SEARCH_INFO info{};
    EXPECT_FALSE(Sfs_SearchLakeBySpieces(&info)); // no lake
    EXPECT_TRUE(Changed());
    CAdvancedSearchData a;
    Sfs_InitAdvanceSearch(&a);
    EXPECT_EQ(CS_PROXIMITY_TYPE_NS, a.s32ProximitySearchType);
    EXPECT_EQ(0, a.bEntireLake);
    // A null record is accepted without a crash.
    Sfs_InitAdvanceSearch(nullptr);
    EXPECT_FALSE(Sfs_SearchLakeAdvanceSearch(&a));
    EXPECT_TRUE(Changed());
    Sfs_ClearSearchResult();
    EXPECT_TRUE(Changed());

    Package("/mnt/mmc0/lakes", "l1");
    EXPECT_TRUE(Sfs_LoadLakeData("/mnt/mmc0/lakes", "l1", "Lake One"));
    EXPECT_TRUE(Changed());
    EXPECT_TRUE(Sfs_IsLakeLoaded());
    const int seq = CFishSearch::instance()->s32GetSequenceNo();
    // The overlay needs redrawing only once the result has moved past the sequence number given;
    // before any search, number 0 does not.
    EXPECT_FALSE(Sfs_bRenderOverlay(0));
    info.s32SearchInfo = 1;
    info.sSearchInfo[0] = {0, 1000, 0, 15, 0, 15, 0, 15, -1, 0, 0, 15};
    EXPECT_TRUE(Sfs_SearchLakeBySpieces(&info));
    EXPECT_TRUE(Changed());
    EXPECT_TRUE(Sfs_bRenderOverlay(seq));
    EXPECT_EQ(5, Sfs_GetTotalSearchResultPoints());
    EXPECT_EQ(8, Sfs_GetTotalPoints()); // five cells and three skip records

    char name[128];
    BOOLEAN loaded = FALSE, finished = FALSE;
    U32 lt, lp, st, sp;
    S32 total = 0;
    // Outputs, in order: name, loaded, two load values, finished, two search values, total.
    vGetSfsStatus(name, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    EXPECT_STREQ("Lake One", name);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(finished);
    EXPECT_EQ(5, total);
    testing::internal::GetCapturedStdout();
}

TEST_F(FishingEntryPoints, MaxDepthInTheDisplayUnit)
{
    testing::internal::CaptureStdout();
    // The writer's package is 40 ft at its deepest cell.
    Package("/mnt/mmc0/lakes", "l1"); // deepest cell 40 ft = 12.19 m
    ASSERT_TRUE(Sfs_LoadLakeData("/mnt/mmc0/lakes", "l1", "Lake One"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(40, Sfs_GetMaxDepth(U_FEET));
    // 12.19 m is reported as 12.
    EXPECT_EQ(12, Sfs_GetMaxDepth(U_METRES));
    // Fathoms give the feet figure unchanged.
    EXPECT_EQ(40, Sfs_GetMaxDepth(U_FATHOMS));
}

TEST_F(FishingEntryPoints, TestLoaderTakesTheTwoTestLakesInTurn)
{
    testing::internal::CaptureStdout();
    Package("/usr/tarrow/gmqtest", "Ada");
    Package("/usr/tarrow/gmqtest", "Mille", "--depth-fn");
    // Each call with no arguments loads the next of the test lakes under /usr/tarrow/gmqtest: Ada
    // first, then Mille.
    EXPECT_TRUE(Sfs_LoadLake());
    char name[128];
    BOOLEAN loaded = FALSE, finished = FALSE;
    U32 lt, lp, st, sp;
    S32 total = 0;
    vGetSfsStatus(name, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    EXPECT_STREQ("Ada (Cass) ", name);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(Sfs_LoadLake());
    vGetSfsStatus(name, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    EXPECT_STREQ("Mille", name);
    // Mille, written with --depth-fn, has 120 points.
    EXPECT_EQ(120, Sfs_GetTotalPoints());
    testing::internal::GetCapturedStdout();
}

} // namespace

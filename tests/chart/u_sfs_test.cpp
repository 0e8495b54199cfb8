// Fishing-prediction cards and the lake list on cards from the fishing-card
// writer: the card test, the list lines and folders of one card, the folder
// repair, the merge of two cards, and cards that break the limits.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/u_chart_lakelist.h"
#include "chart/u_sfs.h"
#include "chart_files.h"
#include "support/t_tree_watch.h"

using namespace chart_test;

namespace {

// The writer's test grid, inverted (zone checked so a misread line shows).
void TestGridToDegrees(double x, double y, double* pdLat, double* pdLon, int zone)
{
    *pdLon = x / 100000.0 - 180.0;
    *pdLat = y / 100000.0 - 90.0 + (zone == 15 ? 0.0 : 1.0);
}

class FishingLakeList : public ::testing::Test {
protected:
    DeviceRoot m_dev;
    void SetUp() override
    {
        T_CHART_SERVICES svc = {};
        svc.fishing.pfnUTMtoLatLon = TestGridToDegrees;
        T_CHART_vSetServices(&svc);
    }
    void TearDown() override
    {
        T_CHART_vSetServices(nullptr);
        DeviceRoot none; // no card holds a list: the list is left unloaded, as a start finds it
        U_SFS_bLoadLakeList(BOTH);
    }
    void Card(int slot, const std::string& variant)
    {
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_FISHCARD_PY + " " + m_dev.Card(slot, "") +
                                " --variant " + variant;
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (U32 i = 0; i < U_SFS_u32NumberOfRecords(); ++i)
            out.push_back(U_SFS_pGetLakeName(i));
        return out;
    }
    static std::vector<std::string> Folders()
    {
        std::vector<std::string> out;
        for (U32 i = 0; i < U_SFS_u32NumberOfRecords(); ++i)
            out.push_back(std::string(U_SFS_pGetPath(i)) + "/" + U_SFS_pGetLakeDirectory(i));
        return out;
    }
};

TEST_F(FishingLakeList, CardTestNeedsListAndMarker)
{
    Card(0, "basic");
    Card(1, "no-marker");
    EXPECT_TRUE(U_SFS_bIsGillmapCard(0));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(U_SFS_bIsGillmapCard(1));
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("U_SFS_bIsGillmapCard: card in slot 1 is a not a Gillmap card")) << log;
    EXPECT_FALSE(U_SFS_bIsGillmapCard(2)); // nothing there: silent
}

TEST_F(FishingLakeList, ListsBehindLinksOnTheCardAreNotRead)
{
    // The same card's lake folder moved off the card and linked back.
    Card(0, "basic");
    const std::string lakes = m_dev.Card(0, "lakes"), outside = m_dev.Root() + "/outside";
    ASSERT_EQ(0, rename(lakes.c_str(), outside.c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), lakes.c_str()));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(U_SFS_bLoadLakeList(MMC0));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, U_SFS_u32NumberOfRecords());
}

// A lake folder that links elsewhere is no folder of the card: the folders
// are given by position without it, and nothing behind it is opened.
TEST_F(FishingLakeList, LakeFoldersLinkedOffTheCardAreNotCounted)
{
    Card(0, "basic");
    const std::string folder = m_dev.Card(0, "lakes/l001"), outside = m_dev.Root() + "/outside";
    ASSERT_EQ(0, rename(folder.c_str(), outside.c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), folder.c_str()));
    tsupport::TreeWatch watch(outside);
    ASSERT_TRUE(watch.Valid());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<std::string>{"/mnt/mmc0/lakes/l002"}), Folders());
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
}

TEST_F(FishingLakeList, OneCardGivesNamesCornersAndFolders)
{
    Card(0, "basic");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_EQ((std::vector<std::string>{"Lake -North-", "Mille Lacs"}), Names());
    EXPECT_EQ((std::vector<std::string>{"/mnt/mmc0/lakes/l001", "/mnt/mmc0/lakes/l002"}), Folders());
    const GmqLakeListItem* r = U_SFS_pGetRecord(0);
    ASSERT_NE(nullptr, r);
    EXPECT_DOUBLE_EQ(-93.5, r->dLon1);
    EXPECT_DOUBLE_EQ(45.1, r->dLat1);
    EXPECT_DOUBLE_EQ(45.0, r->dLat4);
    // Accessors stop at the count.
    EXPECT_TRUE(U_SFS_bIsRecordValid(1));
    EXPECT_FALSE(U_SFS_bIsRecordValid(2));
    EXPECT_EQ(nullptr, U_SFS_pGetLakeName(2));
    EXPECT_EQ(nullptr, U_SFS_pGetPath(2));
    EXPECT_EQ(nullptr, U_SFS_pGetLakeDirectory(2));
    EXPECT_EQ(-1, U_SFS_s32ExistingLakeIndex("Mille Lacs", 1));
    EXPECT_EQ(1, U_SFS_s32ExistingLakeIndex("Mille Lacs", -1));
}

// The lake lists' shared entries (what the list screens read) answer type 1
// from the fishing-prediction list, whatever the chart source.
TEST_F(FishingLakeList, LakeListEntriesOfTypeOneAreTheFishingList)
{
    Card(0, "basic");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_EQ(2u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(1));
    EXPECT_EQ(0u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0)) << "no lake-chart list loaded";
    ASSERT_NE(nullptr, U_CHART_GENERIC_pcLakeListGetName(1, 1));
    EXPECT_STREQ("Mille Lacs", U_CHART_GENERIC_pcLakeListGetName(1, 1));
    EXPECT_TRUE(U_CHART_GENERIC_bLakeListIsRecordValid(1, 1));
    EXPECT_FALSE(U_CHART_GENERIC_bLakeListIsRecordValid(2, 1));
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcLakeListGetName(2, 1));
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcLakeListGetName(1, 0));
}

TEST_F(FishingLakeList, MissingListLeavesTheListUnloaded)
{
    Card(0, "basic");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_FALSE(U_SFS_bLoadLakeList(BOTH)); // slot 1 is empty
    EXPECT_EQ(0u, U_SFS_u32NumberOfRecords());
    EXPECT_FALSE(U_SFS_bIsRecordValid(0));
    EXPECT_EQ(nullptr, U_SFS_pGetLakeName(0));
}

TEST_F(FishingLakeList, FoldersMovedToTheLakesTheirGridFits)
{
    Card(0, "swap");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("number of mismatches 2")) << out;
    EXPECT_EQ((std::vector<std::string>{"/mnt/mmc0/lakes/zz01", "/mnt/mmc0/lakes/aa02"}), Folders());

    // Without the converter the folders stay where the name order put them.
    T_CHART_vSetServices(nullptr);
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_EQ((std::vector<std::string>{"/mnt/mmc0/lakes/aa02", "/mnt/mmc0/lakes/zz01"}), Folders());
}

TEST_F(FishingLakeList, MergeAddsOnlyLakesOfAnotherName)
{
    struct Case {
        const char* slot0;
        const char* slot1;
        std::vector<std::string> names;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"merge0", "merge1", {"A", "C", "E", "B", "D"},
         {"/mnt/mmc0/lakes/f0a", "/mnt/mmc0/lakes/f0c", "/mnt/mmc0/lakes/f0e", "/mnt/mmc1/lakes/f1b",
          "/mnt/mmc1/lakes/f1d"}},
        // A name that begins another is still another lake.
        {"erie0", "erie1", {"Lake Erie North", "Lake Erie"}, {"/mnt/mmc0/lakes/e0", "/mnt/mmc1/lakes/e1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot0);
        tsupport::RemoveTree(m_dev.Card(0, ""));
        tsupport::RemoveTree(m_dev.Card(1, ""));
        Card(0, c.slot0);
        Card(1, c.slot1);
        ASSERT_TRUE(U_SFS_bLoadLakeList(BOTH));
        EXPECT_EQ(c.names, Names());
        EXPECT_EQ(c.folders, Folders());
        // The merged list is not in name order: every lake is still found.
        for (U32 i = 0; i < U_SFS_u32NumberOfRecords(); ++i)
            EXPECT_EQ((S32)i, U_SFS_s32ExistingLakeIndex(U_SFS_pGetLakeName(i), -1));
    }
}

TEST_F(FishingLakeList, LinesWithoutUsableFolderOrFieldsAreLeftOut)
{
    Card(0, "few-folders");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Bravo"}), Names());

    Card(1, "long-lines");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC1));
    // The long name, the long line and the long folder name each drop one
    // lake; the folders of the others stay in place.
    EXPECT_EQ((std::vector<std::string>{"Able", "Dover"}), Names());
    EXPECT_EQ((std::vector<std::string>{"/mnt/mmc1/lakes/a1", "/mnt/mmc1/lakes/a5"}), Folders());
}

TEST_F(FishingLakeList, ListIsCappedAtTheLargestBlock)
{
    Card(0, "many");
    ASSERT_TRUE(U_SFS_bLoadLakeList(MMC0));
    EXPECT_EQ(U_SFS_MAX_LAKES, U_SFS_u32NumberOfRecords());
    EXPECT_EQ(3534u, U_SFS_MAX_LAKES);
}

} // namespace

namespace {

class FishingGridFile : public ::testing::Test {
protected:
    DeviceRoot m_dev;
    // Writes grid.txt with the text and reads it into a record whose zone was 7.
    bool Read(const std::string& text, CReadGridFile::Lake_Data* pOut)
    {
        const std::string dir = m_dev.Card(0, "lakes/g");
        EXPECT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
        FILE* f = fopen((dir + "/grid.txt").c_str(), "w");
        EXPECT_NE(nullptr, f);
        fputs(text.c_str(), f);
        fclose(f);
        *pOut = {};
        pOut->s32UtmZone = 7;
        CReadGridFile reader;
        return reader.bGetLakeDataFromGrid("/mnt/mmc0/lakes/g/grid.txt", *pOut);
    }
};

TEST_F(FishingGridFile, ReadsTheSixKeywords)
{
    CReadGridFile::Lake_Data d;
    ASSERT_TRUE(Read("g_numberRows,40\ng_numberCols,30\ng_xllCenter,481234.75\ng_yllCenter,5012345.5\n"
                     "g_cellSize,25\ng_projeciton,+proj=utm +zone=15\n",
                     &d));
    EXPECT_EQ(40, d.iNumberRows);
    EXPECT_EQ(30, d.iNumberCols);
    EXPECT_EQ(481234.0, d.dUtmXCenter); // fractions dropped
    EXPECT_EQ(5012345.0, d.dUtmYCenter);
    EXPECT_EQ(25, d.s32CellSize);
    EXPECT_TRUE(d.bUtmProjection);
    EXPECT_EQ(15, d.s32UtmZone);
    EXPECT_EQ(CReadGridFile::UNKNOWN, d.m_eDatum);
}

// One line after a valid first one; what the record holds afterwards.
TEST_F(FishingGridFile, LinesOutsideTheFormatAreSkipped)
{
    const struct {
        const char* line;
        int rows;
        int zone;
        bool utm;
    } cases[] = {
        {"g_numberRows,12.75\n", 12, 7, false},            // fraction dropped
        {"g_numberRows,99\n", 99, 7, false},               // 3 characters with the line end
        {"g_numberRows,9\n", 11, 7, false},                // 2: too short
        {"g_numberRows,9\r\n", 9, 7, false},              // a CR counts
        {"g_numberRows,123456789012345678\n", INT32_MAX, 7, false}, // 19 with the line end: read, held to int
        {"g_numberRows,1234567890123456789\n", 11, 7, false},
        {"g_numberRows 55\n", 11, 7, false},                // no comma
        {"G_NUMBERROWS,55\n", 11, 7, false},                // keywords compared exactly
        {"g_projeciton,+proj=utm\n", 11, 7, true},          // no zone: the caller's stays
        {"g_projeciton,+zone=-5\n", 11, -5, false},
        {"g_projection,+zone=12\n", 11, 7, false},          // the right spelling is not the keyword
        {"g_projeciton,+proj=merc\n", 11, 7, false},
        {"g_projeciton,proj=utm +zone=9\n", 11, 9, false},  // only tokens with a plus sign
    };
    for (const auto& c : cases) {
        CReadGridFile::Lake_Data d;
        ASSERT_TRUE(Read(std::string("g_numberRows,11\n") + c.line, &d)) << c.line;
        EXPECT_EQ(c.rows, d.iNumberRows) << c.line;
        EXPECT_EQ(c.zone, d.s32UtmZone) << c.line;
        EXPECT_EQ(c.utm, d.bUtmProjection) << c.line;
    }
}

TEST_F(FishingGridFile, KeywordLengthLimitIsTwentyWithTheComma)
{
    // Unknown keywords of 20 and 21 characters before a known line: both
    // skipped without harm; a 300-character line too.
    CReadGridFile::Lake_Data d;
    ASSERT_TRUE(Read("abcdefghijklmnopqrs,123\nabcdefghijklmnopqrst,123\n" + std::string(300, 'x') +
                         ",1\ng_cellSize,25\n",
                     &d));
    EXPECT_EQ(25, d.s32CellSize);
}

TEST_F(FishingGridFile, MissingFileAndEmptyFile)
{
    CReadGridFile::Lake_Data d{};
    CReadGridFile reader;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(reader.bGetLakeDataFromGrid("/mnt/mmc0/lakes/none/grid.txt", d));
    EXPECT_EQ("LakeGridFile file not found\n", testing::internal::GetCapturedStdout());

    ASSERT_TRUE(Read("nothing here\n", &d));
    EXPECT_EQ(0, d.iNumberRows);
    EXPECT_EQ(0, d.iNumberCols);
    EXPECT_EQ(7, d.s32UtmZone);
}

} // namespace

namespace {

// The list and a lake's grid file are read whole; one larger than its kind can
// be is taken as missing, one at that size is read.
TEST_F(FishingLakeList, FilesAboveTheirKindsSizeAreNotRead)
{
    const struct {
        const char* file;
        size_t max;
        bool grid; // read through the grid reader, else the list
    } cases[] = {
        {"lakes/lakelist.txt", U_SFS_LIST_FILE_MAX, false},
        {"lakes/l001/grid.txt", U_SFS_GRID_FILE_MAX, true},
    };
    for (const auto& c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (over ? " over" : " at") + " its largest size");
            tsupport::RemoveTree(m_dev.Card(0, ""));
            Card(0, "basic");
            PadFile(m_dev.Card(0, c.file), c.max + (over ? 1 : 0), 'x');
            testing::internal::CaptureStdout();
            bool read = false;
            if (c.grid) {
                CReadGridFile::Lake_Data d{};
                CReadGridFile reader;
                read = reader.bGetLakeDataFromGrid("/mnt/mmc0/lakes/l001/grid.txt", d) && d.s32UtmZone == 15;
            } else {
                read = U_SFS_bLoadLakeList(MMC0) && Names() == std::vector<std::string>{"Lake -North-", "Mille Lacs"};
            }
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(!over, read);
            EXPECT_EQ(over, log.find("its kind can have: not read") != std::string::npos) << log;
        }
    }
}

} // namespace

// The chart-select catalogue on cards written by the lake card writer: the
// scan of one slot and the merge of a second, whole cards, partial layers,
// the per-slot cap, the closest lake, and readers during a rebuild.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chart/u_chart_catalog.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"

namespace {

using chart_test::DeviceRoot;

struct Scan {
    // The four flags setup fills for card slots 0 and 1, with the printed log kept for checks.
    BOOLEAN cs0 = FALSE, cs1 = FALSE, gmq0 = FALSE, gmq1 = FALSE;
    std::string log;
};

class ChartCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is reset and an empty catalogue built, so no test sees a listing left by
        // another.
        H_DATABASE_vInit();
        Rebuild(0, 0); // nothing offered: an empty catalogue
    }
    void TearDown() override { Rebuild(0, 0); }
    void Write(int slot, const std::string& args)
    {
        // Runs the lake card writer script into the slot's card folder with text output turned
        // off. A nonzero exit fails the test.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " +
                                m_dev.Card(slot, "") + " --no-text " + args + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    Scan Rebuild(U32 d0, U32 d1)
    {
        Scan s;
        testing::internal::CaptureStdout();
        // d0 and d1 say which slots to scan; 1, 0 scans slot 0 only.
        U_CHART_GENERIC_vSetupChartSelect(d0, d1, &s.cs0, &s.cs1, &s.gmq0, &s.gmq1);
        // Flushing before the capture ends makes sure buffered lines from the setup land in the
        // log.
        fflush(stdout);
        s.log = testing::internal::GetCapturedStdout();
        return s;
    }
    static LAYERITEM Rec(U32 i)
    {
        LAYERITEM r;
        memset(&r, 0, sizeof r);
        // The record is zeroed first, so a failed lookup gives empty fields as well as a failure.
        EXPECT_TRUE(U_CHART_GENERIC_bGetRecord(i, &r)) << i;
        return r;
    }
    // "lake/code/cache id" of every record, catalogue order.
    static std::vector<std::string> Listing()
    {
        std::vector<std::string> v;
        for (U32 i = 0; i < U_CHART_GENERIC_u32NumOfRecords(); ++i) {
            const LAYERITEM r = Rec(i);
            // Builds each entry from lake name, layer code and cache id, in catalogue order.
            v.push_back(std::string(r.cLakeName) + "/" + r.cLayerType + "/" + r.cCacheID);
        }
        return v;
    }
    DeviceRoot m_dev;
};

TEST_F(ChartCatalog, OneSlotListsLakesWithTheirLayersInPriorityOrder)
{
    Write(0, "--lakes 2 --layers BT,Dwv");
    const Scan s = Rebuild(1, 0);
    EXPECT_TRUE(s.cs0) << s.log;
    EXPECT_FALSE(s.cs1);
    // Dwv is listed before BT, although BT got the lower cache id (0AB against 0AC). The listing
    // follows layer priority, not the order ids were given.
    const std::vector<std::string> want = {"Lake000/2D/0AA", "Lake000/Dwv/0AC", "Lake000/BT/0AB",
                                           "Lake001/2D/0AD", "Lake001/Dwv/0AF", "Lake001/BT/0AE"};
    EXPECT_EQ(Listing(), want);
    EXPECT_EQ(U_CHART_GENERIC_u32GetChartSelectGroups(), 2u);
    // Record 3 is Lake001's first, so its grouping is 1.
    EXPECT_EQ(U_CHART_GENERIC_u32GetGroupingFromIndex(3), 1u);
    EXPECT_EQ(U_CHART_GENERIC_eGetCardTypeFromIndex(1), CHARTSELECT);
    EXPECT_STREQ(Rec(1).cLayerDescriptor, "Depthweave");
    EXPECT_STREQ(Rec(0).cPath, "/mnt/mmc0/Lake000/");
    EXPECT_STREQ(Rec(2).cPath, "/mnt/mmc0/Lake000/BT/");
    EXPECT_STREQ(U_CHART_GENERIC_pGetChartPath(2), "/mnt/mmc0/Lake000/BT/");
    EXPECT_STREQ(Rec(0).cVersion, "1.5");
    EXPECT_STREQ(U_CHART_GENERIC_pGetChartCacheID(2), "0AB");
    // An id that exists gives its index. 0ZZ is unknown and answers 6, the record count.
    EXPECT_EQ(U_CHART_GENERIC_u32IndexFromCacheID("0AF"), 4u);
    EXPECT_EQ(U_CHART_GENERIC_u32IndexFromCacheID("0ZZ"), 6u);
    EXPECT_EQ(U_CHART_GENERIC_u32FirstLayerOfType(SHOALBOOK), 0u);
    EXPECT_EQ(U_CHART_GENERIC_u32NumberLayers(1), 3u);
    EXPECT_STREQ(U_CHART_GENERIC_pGetChartSelectLakeName(1), "Lake001");
    EXPECT_TRUE(U_CHART_GENERIC_bChartValid(5));
    // Index 6 is one past the last record and is not valid.
    EXPECT_FALSE(U_CHART_GENERIC_bChartValid(6));
    // The start-up log prints every record.
    EXPECT_NE(s.log.find("record 5: Lake001"), std::string::npos) << s.log;
}

TEST_F(ChartCatalog, ReadersAnswerTheirDefaultsWhenNothingIsLoaded)
{
    Write(0, "--lakes 1");
    // Without the shoalbk folder, Lake000 is not catalogued and the catalogue stays empty.
    tsupport::RemoveTree(m_dev.Card(0, "Lake000/shoalbk"));
    const Scan s = Rebuild(1, 0);
    EXPECT_FALSE(s.cs0);
    EXPECT_EQ(U_CHART_GENERIC_u32NumOfRecords(), 0u);
    EXPECT_EQ(U_CHART_GENERIC_eGetCardTypeFromIndex(0), UNKNOWN);
    // With nothing loaded, each reader answers its default: UNKNOWN, display id 1, null pointers,
    // base 0 and overlay -1.
    EXPECT_EQ(U_CHART_GENERIC_u32GetGroupDisplayIDFromIndex(0), 1u);
    EXPECT_EQ(U_CHART_GENERIC_pGetLayerID(0), nullptr);
    EXPECT_EQ(U_CHART_GENERIC_pGetChartCacheID(0), nullptr);
    U32 base = 9;
    S32 overlay = 9;
    U_CHART_GENERIC_vFindClosestLake(&base, &overlay);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(overlay, -1);
}

TEST_F(ChartCatalog, SecondCardMergesIntoTheSharedLake)
{
    // The writer also fills card 1. Lake000 appears on both cards and Lake900 only on card 1.
    Write(0, "--lakes 2 --layers BT --second-card " + m_dev.Card(1, ""));
    const Scan s = Rebuild(1, 1);
    EXPECT_TRUE(s.cs0);
    EXPECT_TRUE(s.cs1);
    const std::vector<std::string> want = {"Lake000/2D/0AA",      "Lake000/BT/0AB", "Lake000/AER2010/1AA",
                                           "Lake001/2D/0AC",      "Lake001/BT/0AD", "Lake900/2D/1AB"};
    EXPECT_EQ(Listing(), want);
    EXPECT_EQ(Rec(2).u32Grouping, 0u);
    EXPECT_EQ(Rec(5).u32Grouping, 2u);
    EXPECT_EQ(U_CHART_GENERIC_u32GetChartSelectGroups(), 3u);
    // 2D and BT repeat: kept once, listed with the second card's version.
    ASSERT_EQ(U_CHART_GENERIC_u32NumOfDuplicateRecords(), 2u);
    EXPECT_STREQ(U_CHART_GENERIC_pGetDuplicateProductLayerID(0), "G00000-2D");
    EXPECT_STREQ(U_CHART_GENERIC_pGetDuplicateProductLayerVersion(1), "2.0");
    // An index past the two duplicates answers null.
    EXPECT_EQ(U_CHART_GENERIC_pGetDuplicateProductLayerID(2), nullptr);
}

TEST_F(ChartCatalog, PartialLayersAreListedAsideNotCatalogued)
{
    Write(0, "--lakes 1 --layers BT --partial BT");
    Rebuild(1, 0);
    // A partial layer is not a catalogue record; only the lake's 2D record is listed.
    EXPECT_EQ(Listing(), std::vector<std::string>{"Lake000/2D/0AA"});
    ASSERT_EQ(U_CHART_GENERIC_u32NumOfPartialRecords(), 1u);
    EXPECT_STREQ(U_CHART_GENERIC_pGetPartialProductLayerID(0), "G00000-BT");
    // The partial layer's path is found by its product id; an unknown id answers null.
    EXPECT_STREQ(U_CHART_GENERIC_pGetPartialLayerPath("G00000"), "/mnt/mmc0/Lake000/BT/shoalbk/");
    EXPECT_EQ(U_CHART_GENERIC_pGetPartialLayerPath("G9"), nullptr);
}

// Each broken own layer of Lake000 keeps it out; Lake001 is still read.
TEST_F(ChartCatalog, BrokenLayerFilesLeaveTheLayerOut)
{
    for (const char* defect : {"meta-negative", "meta-past-end", "meta-no-code", "meta-short", "setup-missing",
                               "partial-empty", "prefix-bad"}) {
        SCOPED_TRACE(defect);
        // Card 0 is emptied before each write so no defect carries into the next case.
        tsupport::RemoveTree(m_dev.Card(0, ""));
        Write(0, std::string("--lakes 2 --defect ") + defect);
        Rebuild(1, 0);
        // The defect in Lake000 removes its records, including 2D, while Lake001's 2D takes the
        // first id.
        EXPECT_EQ(Listing(), std::vector<std::string>{"Lake001/2D/0AA"});
        EXPECT_EQ(U_CHART_GENERIC_u32NumOfPartialRecords(), 0u);
    }
}

TEST_F(ChartCatalog, OverlongTextsAreCutToTheirFields)
{
    Write(0, "--lakes 1 --long-texts");
    Rebuild(1, 0);
    ASSERT_EQ(U_CHART_GENERIC_u32NumOfRecords(), 1u);
    const LAYERITEM r = Rec(0);
    // 63 characters fit with the terminator in the lake name field, and 127 in the descriptor.
    EXPECT_EQ(strlen(r.cLakeName), 63u);
    // The 300-byte lake text keeps its first 128 bytes: the county and state lie past them.
    EXPECT_STREQ(r.cCountyName, "");
    EXPECT_STREQ(r.cStateName, "");
    EXPECT_EQ(strlen(r.cLayerDescriptor), 127u);
    EXPECT_STREQ(r.cLayerType, "2D");
}

// Ids repeat after 651 per slot, so the slot stops there.
TEST_F(ChartCatalog, ASlotStopsAt651Records)
{
    Write(0, "--lakes 660");
    const Scan s = Rebuild(1, 0);
    ASSERT_EQ(U_CHART_GENERIC_u32NumOfRecords(), 651u);
    // Rec(26) and Rec(650) show the ids at those positions. The set below shows all 651 ids are
    // distinct.
    EXPECT_STREQ(Rec(26).cCacheID, "0BA");
    EXPECT_STREQ(Rec(650).cCacheID, "0ZA");
    std::set<std::string> ids;
    for (U32 i = 0; i < 651; ++i)
        ids.insert(Rec(i).cCacheID);
    EXPECT_EQ(ids.size(), 651u);
    // The log records that the slot stopped taking records.
    EXPECT_NE(s.log.find("no more catalogued"), std::string::npos);
}

struct WholeCase {
    const char* args;
    SH_MAP_CARD_TYPE kind;
    std::vector<std::string> listing; // lake/code/path
};

TEST_F(ChartCatalog, WholeCardsAddTheirOwnGroup)
{
    const WholeCase cases[] = {
        {"--whole shoalbook", SHOALBOOK, {"TESTLAKE/2D//mnt/mmc0/"}},
        {"--whole aerial", AERIVO, {"TESTLAKE/AER//mnt/mmc0/"}},
        {"--whole plus", SHOALBOOK_PLUS, {"TESTLAKE/2D//mnt/mmc0/", "TESTLAKE+/AER//mnt/mmc0/aer/"}},
        {"--whole shoreline --layers BT,Dwv", BRIMTRACES,
         {"TESTLAKE/2D//mnt/mmc0/", "TESTLAKE/Dwv//mnt/mmc0/Dwv/", "TESTLAKE/BT//mnt/mmc0/BT/"}},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.args);
        tsupport::RemoveTree(m_dev.Card(0, ""));
        Write(0, c.args);
        // The card's kind is stored in the database for slot 0 before the rebuild, and vAddCard
        // then adds the card as that kind.
        H_DATABASE_bUpdateEverythingS32(FCID_CSL0, c.kind, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        Rebuild(0, 0);
        testing::internal::CaptureStdout();
        U_CHART_GENERIC_vAddCard(c.kind, 0);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> got;
        for (U32 i = 0; i < U_CHART_GENERIC_u32NumOfRecords(); ++i) {
            const LAYERITEM r = Rec(i);
            // Whole-card entries list the record's path instead of a cache id.
            got.push_back(std::string(r.cLakeName) + "/" + r.cLayerType + "/" + r.cPath);
            EXPECT_EQ(r.eCardType, c.kind);
            EXPECT_EQ(r.u32Grouping, 0u);
        }
        EXPECT_EQ(got, c.listing);
        EXPECT_EQ(U_CHART_GENERIC_u32GetChartSelectGroups(), 1u);
        EXPECT_EQ(U_CHART_GENERIC_u32FirstLayerOfType(c.kind), 0u);
        EXPECT_NE(U_CHART_GENERIC_pGetChartCacheID(0), nullptr);
    }
}

void Boat(double lat, double lon)
{
    // Converts degrees to the millimetre coordinates the database stores and writes them as the
    // boat's latitude and longitude.
    POSITION p{lat, lon};
    POINT mm;
    nv_DegrToMeter(&p, &mm);
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, mm.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, mm.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
}

TEST_F(ChartCatalog, ClosestLakeOpensItsAerialLayerOverItsMap)
{
    // Lakes at 49.00/9.00, 49.01/9.01, 49.02/9.02; the aerial layer follows the map.
    Write(0, "--lakes 3 --layers AER2010");
    Rebuild(1, 0);
    U32 base = 9;
    S32 overlay = 9;
    Boat(49.0201, 9.0199);
    // Near the third lake, the base is record 5 and the overlay record 4.
    U_CHART_GENERIC_vFindClosestLake(&base, &overlay);
    EXPECT_EQ(base, 5u);
    EXPECT_EQ(overlay, 4);
    // A point south-west of every lake picks the first: base 1, overlay 0.
    Boat(48.9, 8.9);
    U_CHART_GENERIC_vFindClosestLake(&base, &overlay);
    EXPECT_EQ(base, 1u);
    EXPECT_EQ(overlay, 0);
}

// A reader in another task sees the old catalogue or the new one, never a part.
TEST_F(ChartCatalog, ReadersNeverSeeAHalfBuiltCatalogue)
{
    Write(0, "--lakes 4 --layers BT");
    Rebuild(1, 0);
    ASSERT_EQ(U_CHART_GENERIC_u32NumOfRecords(), 8u);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const U32 n = U_CHART_GENERIC_u32NumOfRecords();
            // A reader sees a half-built catalogue if the count is not 8 or the last record has no
            // layer id.
            if (n != 8 || U_CHART_GENERIC_pGetLayerID(7) == nullptr)
                ++odd;
        }
    });
    // Twenty rebuilds of the same card run while the reader keeps checking.
    for (int i = 0; i < 20; ++i)
        Rebuild(1, 0);
    stop = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
}

} // namespace

namespace {

// A "lakes" folder marks a fishing-prediction card only with its marker file.
TEST_F(ChartCatalog, FishingPredictionCardsAreReportedNotCatalogued)
{
    struct Case {
        bool list, marker;
        BOOLEAN gmq;
        bool logged;
    };
    // Only a lake list together with its marker file reports a fishing-prediction card. A list
    // alone is logged as not such a card. A marker alone is neither reported nor logged.
    const Case cases[] = {{true, true, TRUE, false}, {true, false, FALSE, true}, {false, true, FALSE, false}};
    for (const Case& c : cases) {
        tsupport::RemoveTree(m_dev.Card(1, ""));
        if (c.list)
            chart_test::WriteFile(m_dev.Card(1, "lakes/lakelist.txt"), {'A', '\n'});
        if (c.marker)
            chart_test::WriteFile(m_dev.Card(1, "lakes/shcvlgmq.bin"), {0});
        const Scan s = Rebuild(0, 1);
        EXPECT_EQ(s.gmq1, c.gmq) << c.list << c.marker;
        EXPECT_EQ(s.log.find("card in slot 1 is a not a Gillmap card") != std::string::npos, c.logged) << s.log;
        // In every case nothing is catalogued.
        EXPECT_EQ(U_CHART_GENERIC_u32NumOfRecords(), 0u);
    }
}

// A lake or layer folder that links off the card is neither a folder nor a
// file of the card: it is not listed, and nothing behind it is tried.
TEST_F(ChartCatalog, FoldersLinkedOffTheCardAreNotListed)
{
    Write(0, "--lakes 2 --layers BT");
    const std::string outside = m_dev.Root() + "/outside";
    ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
    for (const char* folder : {"Lake001", "Lake000/BT"}) {
        // The moved folders get distinct names from their name lengths: 7 for Lake001, 10 for
        // Lake000/BT.
        const std::string away = outside + "/" + std::to_string(strlen(folder));
        ASSERT_EQ(0, rename(m_dev.Card(0, folder).c_str(), away.c_str())) << folder;
        // The folder is moved off the card and a link is left at its old place.
        ASSERT_EQ(0, symlink(away.c_str(), m_dev.Card(0, folder).c_str())) << folder;
    }
    const Scan s = Rebuild(1, 0);
    EXPECT_TRUE(s.cs0) << s.log;
    // Only Lake000's 2D layer remains; Lake001 and the BT layer are dropped.
    EXPECT_EQ(Listing(), std::vector<std::string>{"Lake000/2D/0AA"});
    // The log never mentions the link.
    EXPECT_EQ(s.log.find("link"), std::string::npos) << s.log;
}

} // namespace

// A layer folder's small files are read whole; one larger than its kind can
// be is taken as missing (the layer is left out), one at that size is read.
TEST_F(ChartCatalog, LayerFilesAboveTheirKindsSizeAreNotRead)
{
    const struct {
        const char* file; // below the lake folder
        size_t max;
        char fill; // after the file's own bytes
    } cases[] = {
        {"Lake000/shoalbk/setup.bin", U_CHART_GENERIC_SETUP_MAX, '\0'},
        {"Lake000/shoalbk/csmdata.bin", U_CHART_GENERIC_META_MAX, '\0'},
        {"Lake000/BT/shoalbk/partial.txt", U_CHART_GENERIC_TEXT_MAX, 'x'},
    };
    for (const auto& c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (over ? " over" : " at") + " its largest size");
            tsupport::RemoveTree(m_dev.Card(0, ""));
            Write(0, "--lakes 1 --layers BT --partial BT");
            // Pads the file to its kind's largest size, or one byte past it, with the case's fill
            // byte.
            chart_test::PadFile(m_dev.Card(0, c.file), c.max + (over ? 1 : 0), c.fill);
            const Scan s = Rebuild(1, 0);
            const bool partial = strstr(c.file, "partial") != nullptr;
            if (partial) {
                // The layer is partial either way; its id is known only when read.
                EXPECT_EQ(Listing(), std::vector<std::string>{"Lake000/2D/0AA"});
                // A partial text at its largest size is still read. One byte more leaves no
                // partial record.
                EXPECT_EQ(U_CHART_GENERIC_u32NumOfPartialRecords(), over ? 0u : 1u);
            } else {
                // An oversized setup or metadata file takes the whole lake out of the listing.
                EXPECT_EQ(Listing(), over ? std::vector<std::string>{} : std::vector<std::string>{"Lake000/2D/0AA"});
            }
            // The "not read" log line appears exactly when the file is over its kind's size.
            EXPECT_EQ(over, s.log.find("its kind can have: not read") != std::string::npos) << s.log;
        }
    }
}

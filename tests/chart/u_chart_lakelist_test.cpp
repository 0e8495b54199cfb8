// The lake-chart cards' lake list: records from "lakelist.txt" per catalogue
// group (a whole card's every line, a layer's second line only), the
// information lines, positions and the scale that shows a lake, the readers'
// answers with another source, and card lines that are too long or do not
// parse.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "chart/u_chart_lakelist.h"
#include "chart/u_chart_lakelist_internal.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

namespace {

const char* kHeader = "Name\tCounty\tLat\tLon\tWidth\tHeight\tAcres\tFlag\n";

class LakeList : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    std::string root, old;
    bool hadOld = false;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        U_CHART_GENERIC_vResetForTest();
        root = tsupport::MakeTempDir("lakelist");
        if (const char* o = getenv("TARROW_DEVROOT")) {
            hadOld = true;
            old = o;
        }
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    }
    void TearDown() override
    {
        U_CHART_LAKELIST_vBuild(nullptr, 0, 0);
        U_CHART_GENERIC_vResetForTest();
        if (hadOld)
            setenv("TARROW_DEVROOT", old.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }
    // folder + "shoalbk/lakelist.txt" below the device root.
    void Write(const std::string& folder, const std::string& text)
    {
        const std::string dir = root + folder + "shoalbk";
        ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
        std::ofstream(dir + "/lakelist.txt", std::ios::binary) << text;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (U32 i = 0; i < U_CHART_GENERIC_nLakeListGetNumberOfRecords(0); ++i)
            out.emplace_back(U_CHART_GENERIC_pcLakeListGetName(i, 0));
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(LakeList, ListsBehindLinksOnTheCardAreNotRead)
{
    const std::string line = std::string(kHeader) + "Alder Lake\tPine\t46.5\t-94.25\t8000\t1000\t250\tVQ\n";
    Write("/outside/", line);
    // A card folder linked elsewhere, and a list file linked elsewhere.
    ASSERT_EQ(0, system(("mkdir -p '" + root + "/mnt/mmc0' '" + root + "/mnt/mmc1/lakes/dove/shoalbk'").c_str()));
    ASSERT_EQ(0, symlink((root + "/outside/shoalbk").c_str(), (root + "/mnt/mmc0/shoalbk").c_str()));
    ASSERT_EQ(0, symlink((root + "/outside/shoalbk/lakelist.txt").c_str(),
                         (root + "/mnt/mmc1/lakes/dove/shoalbk/lakelist.txt").c_str()));
    const SbmLakeListSource records[] = {
        {"/mnt/mmc0/", SHOALBOOK, 0},
        {"/mnt/mmc1/lakes/dove/", CHARTSELECT, 1},
    };
    testing::internal::CaptureStdout();
    U_CHART_LAKELIST_vBuild(records, 2, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(V{}, Names());
}

TEST_F(LakeList, WholeCardsGiveEveryLineAndLayersTheirSecondLine)
{
    Write("/mnt/mmc0/", std::string(kHeader) + "Alder Lake\tPine\t46.5\t-94.25\t8000\t1000\t250\tVQ\n" +
                            "Birch Lake\tPine\t46.6\t-94.3\t100\t100\t0\tSR\n" + "Cedar Lake\tLake\t46.7\t-94.1\t0\t0\t12\n");
    Write("/mnt/mmc1/lakes/dove/", std::string(kHeader) + "Dove Lake\tOtter Tail\t46.1\t-95.5\t800\t480\t40\tXX\n" +
                                       "Never Read\tX\t1\t2\t3\t4\t5\n");
    Write("/mnt/mmc1/lakes/none/", std::string(kHeader) + "Other Group Lake\tX\t1\t2\t3\t4\t5\n");
    const SbmLakeListSource records[] = {
        {"/mnt/mmc0/", SHOALBOOK, 0},
        {"/mnt/mmc1/lakes/nofile/", CHARTSELECT, 1}, // passed over: no file
        {"/mnt/mmc1/lakes/dove/", CHARTSELECT, 1},
        {"/mnt/mmc1/lakes/dove/", CHARTSELECT, 1},   // the group's lake is read once
        {"/mnt/mmc1/lakes/none/", CHARTSELECT, 3},   // beyond the group count
    };
    U_CHART_LAKELIST_vBuild(records, 5, 2);
    EXPECT_EQ((V{"Alder Lake", "Birch Lake", "Cedar Lake", "Dove Lake"}), Names());

    const struct {
        U32 index;
        const char *info1, *info2;
        BOOLEAN hiDef;
        S32 scale;
    } cases[] = {
        {0, "Pine County", "Hi-Def Velluna, 250 Acres", TRUE, 16}, // 8000 x 1000: 5656 -> 2^12
        {1, "Pine", "", FALSE, 10},                                  // 0 acres; flag SR
        {2, "Lake County", "12 Acres", FALSE, 8},                   // 0 x 0, no flag field
        {3, "Otter Tail County", "40 Acres", FALSE, 13},            // 565.6 -> 2^9
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.info1, U_CHART_GENERIC_pcLakeListGetInfo1(c.index)) << c.index;
        EXPECT_STREQ(c.info2, U_CHART_GENERIC_pcLakeListGetInfo2(c.index)) << c.index;
        EXPECT_EQ(c.hiDef, U_CHART_GENERIC_bLakeListIsHiDef(c.index)) << c.index;
        EXPECT_EQ(c.scale, U_CHART_GENERIC_s32LakeListGetChartScale(c.index)) << c.index;
    }
    EXPECT_DOUBLE_EQ(46.5, U_CHART_GENERIC_dLakeListGetLatitude(0));
    EXPECT_DOUBLE_EQ(-94.25, U_CHART_GENERIC_dLakeListGetLongitude(0));
    EXPECT_STREQ("", U_CHART_GENERIC_pcLakeListGetInfo1(4));
    EXPECT_EQ(8, U_CHART_GENERIC_s32LakeListGetChartScale(4));       // invalid index
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcLakeListGetName(0, 1)); // no fishing-prediction list here
}

TEST_F(LakeList, AnotherSourceReadsAsEmpty)
{
    Write("/mnt/mmc0/", std::string(kHeader) + "Huge Lake\tBig\t1\t2\t4000000000\t4000000000\t9\n");
    const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
    U_CHART_LAKELIST_vBuild(&record, 1, 1);
    EXPECT_EQ(31, U_CHART_GENERIC_s32LakeListGetChartScale(0));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    EXPECT_EQ(0u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0));
    EXPECT_FALSE(U_CHART_GENERIC_bLakeListIsRecordValid(0, 0));
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcLakeListGetName(0, 0));
    EXPECT_STREQ("", U_CHART_GENERIC_pcLakeListGetInfo2(0));
    EXPECT_EQ(0.0, U_CHART_GENERIC_dLakeListGetLatitude(0));
    EXPECT_EQ(0, U_CHART_GENERIC_s32LakeListGetChartScale(0));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    EXPECT_EQ(1u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0)); // the records were kept
}

// Names and counties longer than their fields are cut without running into
// the next field; lines that do not parse and the rest of a line past 255
// bytes make no lake.
TEST_F(LakeList, OutsideInputIsCutAndBadLinesSkipped)
{
    const std::string longName(100, 'N'), longCounty(100, 'C');
    Write("/mnt/mmc0/", std::string(kHeader) + longName + "\t" + longCounty + "\t1.5\t2.5\t3\t4\t5\tVQ\n" +
                            "No Numbers\tX\tabc\tdef\n" + "\tEmpty Name\t1\t2\t3\t4\t5\n" + "Cut\tX\t1\t2\t3\t4\t5\t" +
                            std::string(300, 'z') + "\tGhost\tY\t1\t2\t3\t4\t5\n" + "Last Lake\tZ\t7\t8\t1\t1\t1\n");
    const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
    U_CHART_LAKELIST_vBuild(&record, 1, 1);
    EXPECT_EQ((V{std::string(63, 'N'), "Cut", "Last Lake"}), Names());
    EXPECT_STREQ((std::string(63, 'C') + " County").c_str(), U_CHART_GENERIC_pcLakeListGetInfo1(0));
    EXPECT_DOUBLE_EQ(1.5, U_CHART_GENERIC_dLakeListGetLatitude(0));
    EXPECT_TRUE(U_CHART_GENERIC_bLakeListIsHiDef(0));
}

// The list is read whole; one larger than its kind can be is taken as
// missing, one at that size is read.
TEST_F(LakeList, AListAboveItsKindsSizeIsNotRead)
{
    for (const bool over : {false, true}) {
        Write("/mnt/mmc0/", std::string(kHeader) + "Alder Lake\tPine\t46.5\t-94.25\t8000\t1000\t250\tVQ\n");
        chart_test::PadFile(root + "/mnt/mmc0/shoalbk/lakelist.txt", SBM_LAKE_LIST_FILE_MAX + (over ? 1 : 0), 'x');
        const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
        testing::internal::CaptureStdout();
        U_CHART_LAKELIST_vBuild(&record, 1, 1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(over ? V{} : V{"Alder Lake"}, Names()) << over;
        EXPECT_EQ(over, log.find("its kind can have: not read") != std::string::npos) << log;
    }
}

// Without a catalogue the list is empty, and a rebuild frees the old one.
TEST_F(LakeList, NoCatalogueNoLakes)
{
    Write("/mnt/mmc0/", std::string(kHeader) + "A\tB\t1\t2\t3\t4\t5\n");
    const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
    U_CHART_LAKELIST_vBuild(&record, 1, 1);
    EXPECT_EQ(1u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0));
    EXPECT_TRUE(U_CHART_GENERIC_bLoadSbmLakeList());
    EXPECT_EQ(0u, U_CHART_GENERIC_nLakeListGetNumberOfRecords(0));
}

} // namespace

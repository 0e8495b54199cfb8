// The rule file: rule files from the writer in tools/, read into the tables.
#include <stdlib.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fishing/sfs_fishsearch.h"
#include "support/t_support.h"

namespace {

class FishingRules : public ::testing::Test {
protected:
    std::string m_root;
    CFishSearch m_fs;
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("fishrules");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    // Writes the variant under the device root and parses it.
    SFS_FISH_SEARCH_INFO* Parse(const std::string& variant)
    {
        const std::string dir = m_root + "/usr/tarrow/gmqresult/lake";
        const std::string cmd = "mkdir -p '" + dir + "' && " + TARROW_PYTHON + " " + TARROW_FISHXML_PY + " '" + dir +
                                "/fish.xml' --variant " + variant;
        EXPECT_EQ(0, system(cmd.c_str())) << cmd;
        EXPECT_TRUE(m_fs.bParseXmlFile("/usr/tarrow/gmqresult/lake/fish.xml"));
        return m_fs.pGetSearchCondition();
    }
};

TEST_F(FishingRules, BasicFileAsPrinted)
{
    Parse("basic");
    testing::internal::CaptureStdout();
    m_fs.vPrintSearchInfo();
    EXPECT_EQ("SpeciesName Walleye\n"
              "SeasonName Spring\n"
              "TimeofDay Morning\n"
              "regural condition 0, 15, -3, 3, -3, 3, 0, 10, 0, 99, 1, 2\n"
              "regural condition 10, 30, -5, 5, -5, 5, 5, 20, 1, 50, 0, 9\n"
              "other info name Clear Skies\n"
              "other info adjust depth 5\n"
              "other info name Windy\n"
              "other info adjust depth -3\n"
              "SeasonName Fall\n"
              "TimeofDay Evening\n"
              "SpeciesName Bass\n"
              "SeasonName Summer\n"
              "TimeofDay Day\n"
              "regural condition 10, 30, -5, 5, -5, 5, 5, 20, 1, 50, 0, 9\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(FishingRules, LimitsAndLeftOutEntries)
{
    const SFS_FISH_SEARCH_INFO* t = Parse("limits");
    // Kept: Crappie, Perch, the 50-character name and Fish06 to Fish17; the
    // 16th (Fish18) finds the table full. walleye7, a species without
    // times of day and the 51-character name are not kept.
    ASSERT_EQ(15, t->s32MaxFishInfo);
    EXPECT_STREQ("Crappie", t->sFishInfo[0].cFishSpeciesName);
    EXPECT_STREQ("Perch", t->sFishInfo[1].cFishSpeciesName);
    EXPECT_EQ(std::string(50, 'P'), t->sFishInfo[2].cFishSpeciesName);
    EXPECT_STREQ("Fish06", t->sFishInfo[3].cFishSpeciesName);
    EXPECT_STREQ("Fish17", t->sFishInfo[14].cFishSpeciesName);

    const FISH_INFO_SPECIES_CONDITION& dawn = t->sFishInfo[0].sFishSeason[0].sFishTimeofDay[0].sSpeciesCondition;
    ASSERT_EQ(8, dawn.sFishSpeciesSearchInfo.s32SearchInfo); // the ninth and the 11-number one dropped
    EXPECT_EQ(7, dawn.sFishSpeciesSearchInfo.sSearchInfo[7].m_minDepth);
    EXPECT_EQ(17, dawn.sFishSpeciesSearchInfo.sSearchInfo[7].m_maxDepth);
    EXPECT_EQ(nullptr, dawn.sFishSpeciesSearchInfo.cMsg);
    ASSERT_EQ(16, dawn.s32SearchInfoOthers); // the seventeenth dropped
    EXPECT_STREQ("Adj15", dawn.sOtherInfo[15].cSearchInfoName);
    EXPECT_EQ(15, dawn.sOtherInfo[15].s32ChangeInDepth);

    // Perch: the season without times of day is gone; the last
    // changeInDepth wins, none gives 0, a 40-character name is not kept.
    const SINGLE_FISH_INFO& perch = t->sFishInfo[1];
    ASSERT_EQ(1, perch.s32FishSeason);
    EXPECT_STREQ("Late", perch.sFishSeason[0].cFishInfoSeasonName);
    const FISH_INFO_TIME_OF_DAY& night = perch.sFishSeason[0].sFishTimeofDay[0];
    EXPECT_EQ(0, night.sSpeciesCondition.sFishSpeciesSearchInfo.s32SearchInfo);
    ASSERT_EQ(3, night.sSpeciesCondition.s32SearchInfoOthers);
    EXPECT_STREQ("Twice", night.sSpeciesCondition.sOtherInfo[0].cSearchInfoName);
    EXPECT_EQ(7, night.sSpeciesCondition.sOtherInfo[0].s32ChangeInDepth);
    EXPECT_STREQ("Never", night.sSpeciesCondition.sOtherInfo[1].cSearchInfoName);
    EXPECT_EQ(0, night.sSpeciesCondition.sOtherInfo[1].s32ChangeInDepth);
    EXPECT_EQ(std::string(39, 'B'), night.sSpeciesCondition.sOtherInfo[2].cSearchInfoName);

    // A 31-character season is not kept, and its time of day does not slip
    // into another season; the 30-character one with a 30-character time
    // of day without conditions is.
    const SINGLE_FISH_INFO& p = t->sFishInfo[2];
    ASSERT_EQ(1, p.s32FishSeason);
    EXPECT_EQ(std::string(30, 'S'), p.sFishSeason[0].cFishInfoSeasonName);
    ASSERT_EQ(1, p.sFishSeason[0].s32FishTimeofDay);
    EXPECT_EQ(std::string(30, 'T'), p.sFishSeason[0].sFishTimeofDay[0].cFishInfoTimeofDay);
}

TEST_F(FishingRules, UnusableFilesLeaveTheTablesEmpty)
{
    Parse("basic");
    for (const char* variant : {"root", "big"}) {
        EXPECT_EQ(0, Parse(variant)->s32MaxFishInfo) << variant;
        Parse("basic");
    }
    EXPECT_TRUE(m_fs.bParseXmlFile("/usr/tarrow/gmqresult/none/fish.xml"));
    EXPECT_EQ(0, m_fs.pGetSearchCondition()->s32MaxFishInfo);
}

TEST_F(FishingRules, EntitiesAreNotLoaded)
{
    // The external entity names a host file: it is neither read nor an error
    // that loses the species around it.
    const SFS_FISH_SEARCH_INFO* t = Parse("entity");
    ASSERT_EQ(2, t->s32MaxFishInfo);
    EXPECT_STREQ("Ext", t->sFishInfo[1].cFishSpeciesName);
    EXPECT_EQ(1, t->sFishInfo[1].s32FishSeason);
}

TEST(FishingRuleNames, LeftOutSpeciesInAnyCase)
{
    const struct {
        const char* name;
        bool out;
    } cases[] = {{"Walleye1", true}, {"WALLEYE15", true}, {"walleye7", true},  {"Walleye", false},
                 {"Walleye16", false}, {"Walleye0", false}, {"Walleye1 ", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, CFishSearch::bCheckInvalidSpecies(c.name)) << c.name;
}

TEST(FishingRuleBuilders, NothingAddedWithoutTheLevelAbove)
{
    auto engine = std::make_unique<CFishSearch>(); // megabytes of tables
    CFishSearch& fs = *engine;
    fs.vAddSeasonName("Spring");
    fs.vAddTimeofDayName("Dawn");
    fs.vAddRegularCondition(FISH_INFO_SPECIES_SINGLE_SEARCH_INFO{});
    fs.vAddOtherConditionMsg("Windy", 3, "msg");
    EXPECT_EQ(0, fs.pGetSearchCondition()->s32MaxFishInfo);
    fs.vAddSpeciesName("Pike");
    fs.vAddTimeofDayName("Dawn"); // no season yet
    EXPECT_EQ(0, fs.pGetSearchCondition()->sFishInfo[0].s32FishSeason);
    fs.vAddSeasonName("Spring");
    fs.vAddTimeofDayName("Dawn");
    fs.vAddOtherConditionMsg("Windy", 3, "msg");
    const auto& td = fs.pGetSearchCondition()->sFishInfo[0].sFishSeason[0].sFishTimeofDay[0];
    EXPECT_EQ(1, td.sSpeciesCondition.s32SearchInfoOthers);
    EXPECT_EQ(nullptr, td.sSpeciesCondition.sOtherInfo[0].cMsg);
}

} // namespace

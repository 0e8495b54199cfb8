/*
 * Tests the site readers against SmallSection wrapped in a chart file at 0x200. The fixture sets
 * the blue-pages status with the same 0x200 before reading the table address. The five sites are
 * Alpha (port), Bravo (tide station), Charlie (current station), delta (port whose main port is 1)
 * and Echo (lake or pond). Most tests set SiteQual and SiteType themselves and then check the
 * values and filter statuses the readers return. Corrupted sections are patched bytewise and
 * reloaded through Load, and the card helper can also be pulled out mid-test.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "portinfo/bp_sample.h"
#include "portinfo/bp_site.h"

using namespace bp_test;

namespace {

class Sites : public ::testing::Test {
protected:
    void SetUp() override { Load(SmallSection().Build()); }
    void Load(const Bytes& section)
    {
        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 2, 0x200);
        // The section sits at 0x200 inside the chart file, which matches the offset passed to
        // bp_SetBluePagesStatus.
        const SINT id = m_card.Open(ChartFile(section, 0x200), "S" + std::to_string(m_n++) + ".NV2");
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, id), BP_OK);
    }
    CardFile m_card;
    BPTABLE m_t;
    int m_n = 0;
};

TEST(SiteKinds, CardCodesToQualifiers)
{
    const struct {
        U32 code;
        SITE_QUALIFIER q;
        ERRORCODE e;
    } cases[] = {{0, PORT, BP_OK},           {1, POINT_OF_INTEREST, BP_OK}, {9, LAKE_POND, BP_OK},
                 {2, TOWN, BP_OK},           {17, TIDE_STATION, BP_OK},     {25, CURRENT_STATION, BP_OK},
                 {33, HUT, BP_OK},           {41, STARTING_POINT, BP_OK},   {49, RESORT, BP_OK},
                 {57, PARK, BP_OK},          {5, VOID_QUALIFIER, BP_ERR_BAD_KIND},
                 {127, VOID_QUALIFIER, BP_ERR_BAD_KIND}};
    for (const auto& c : cases) {
        SITE_QUALIFIER q = GENERIC_SITE;
        // Display range and the unused high bits do not change the kind.
        EXPECT_EQ(bp_ConvertSiteQualifier((U16)(c.code << 5 | 0xF01F), &q), c.e) << c.code;
        EXPECT_EQ(q, c.q) << c.code;
    }
}

TEST_F(Sites, KindFilterOfTheReaders)
{
    m_t.SiteQual = TIDE_STATION;
    UINT32 flag = 0;
    EXPECT_EQ(bp_GetPortFlag(&m_t, 1, &flag), BP_OK); // only port, point of interest and town are checked here
    EXPECT_EQ(flag, 4u);
    SITE_QUALIFIER q = VOID_QUALIFIER;
    // The qualifier is written even when the filter rejects the site.
    EXPECT_EQ(bp_GetSiteQualifier(&m_t, 1, &q), BP_FILTERED_OUT);
    EXPECT_EQ(q, PORT);
    EXPECT_EQ(bp_GetSiteQualifier(&m_t, 2, &q), BP_OK);
    EXPECT_EQ(q, TIDE_STATION);
    m_t.SiteQual = PORT;
    // The other way round, the flag reader does reject a tide station under a PORT filter.
    EXPECT_EQ(bp_GetPortFlag(&m_t, 2, &flag), BP_FILTERED_OUT);
    m_t.SiteQual = GENERIC_SITE;
    EXPECT_EQ(bp_GetSiteQualifier(&m_t, 5, &q), BP_OK);
    EXPECT_EQ(q, LAKE_POND);

    // Data come back with the filter's status.
    m_t.SiteQual = TIDE_STATION;
    SLONG c[2] = {0, 0};
    // The icon position is the site position plus its offsets: 1000000 - 200 = 999800 and 5000000
    // + 150 = 5000150.
    EXPECT_EQ(bp_GetPortIconCoord(&m_t, 1, c), BP_FILTERED_OUT);
    EXPECT_EQ(c[0], 999800);
    EXPECT_EQ(c[1], 5000150);
    EXPECT_EQ(bp_GetPortCoord(&m_t, 1, c), BP_FILTERED_OUT);
    EXPECT_EQ(c[0], 1000000);
    EXPECT_EQ(c[1], 5000000);
}

TEST_F(Sites, NamesAreCutToTheBuffer)
{
    m_t.SiteQual = GENERIC_SITE;
    const struct {
        SLONG code;
        SINT len;
        const char* name;
    } cases[] = {{3, 4, "Cha"}, {3, 8, "Charlie"}, {3, 7, "Charli"}, {3, 1, ""}, {4, 20, "delta"}};
    // The length includes the terminator: 4 gives "Cha", 7 gives "Charli", and 1 gives an empty
    // string.
    for (const auto& c : cases) {
        char buf[32];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(bp_GetPortName(&m_t, c.code, buf, c.len), BP_OK);
        EXPECT_STREQ(buf, c.name);
    }
    char untouched[2] = {'x', 'y'};
    // A length of 0 writes nothing, not even a terminator.
    EXPECT_EQ(bp_GetPortName(&m_t, 3, untouched, 0), BP_OK);
    EXPECT_EQ(untouched[0], 'x');
}

TEST_F(Sites, MainPortsAndTheTypeFilter)
{
    m_t.SiteQual = GENERIC_SITE;
    SLONG main = 77;
    // Alpha has no main port, so the output keeps its 77.
    EXPECT_EQ(bp_GetMainPort(&m_t, 1, &main), BP_NO_MAIN_PORT);
    EXPECT_EQ(main, 77);
    EXPECT_EQ(bp_GetMainPort(&m_t, 4, &main), BP_OK);
    EXPECT_EQ(main, 1);
    const struct {
        SITE_TYPE type;
        SINT alpha, delta;
    } cases[] = {{ALL_SITES, 1, 1}, {PRIMARY_SITES, 1, 0}, {SECONDARY_SITES, 0, 1}, {VOID_SITES, 0, 1}};
    // Alpha has no main port and delta has one. PRIMARY_SITES passes only Alpha, while
    // SECONDARY_SITES and VOID_SITES pass only delta.
    for (const auto& c : cases) {
        m_t.SiteType = c.type;
        SINT pass = -1;
        bp_SelectSiteByType(&m_t, 1, &pass);
        EXPECT_EQ(pass, c.alpha) << c.type;
        bp_SelectSiteByType(&m_t, 4, &pass);
        EXPECT_EQ(pass, c.delta) << c.type;
    }
}

TEST_F(Sites, CodesAndHeaderPositions)
{
    UINT32 pos = 0;
    bp_GetPortHeaderPos(&m_t, 3, &pos);
    // Headers start after 12 bytes and take 12 bytes each, so site 3 sits at 12 + 2 * 12 = 36.
    EXPECT_EQ(pos, 36u);
    SLONG code = 0;
    SITE_QUALIFIER q = VOID_QUALIFIER;
    EXPECT_EQ(bp_CalcPortCode(&m_t, pos, &code, &q), BP_OK);
    EXPECT_EQ(code, 3);
    // The loop below rejects 0 and 11 (before the first record), 37 (inside the third), 72 (one
    // record past the fifth) and 0xFFFFFFFF.
    EXPECT_EQ(q, CURRENT_STATION);
    // Positions that are not on a header record, and codes outside the table.
    for (UINT32 bad : {0u, 11u, 37u, 12u + 5 * 12u, 0xFFFFFFFFu})
        EXPECT_EQ(bp_CalcPortCode(&m_t, bad, &code, nullptr), BP_ERR_OUTSIDE_TABLE) << bad;
    SLONG c[2];
    // Site codes run from 1 to 5.
    for (SLONG bad : {0, -1, 6, 0x7FFFFFFF})
        EXPECT_EQ(bp_GetPortCoord(&m_t, bad, c), BP_ERR_OUTSIDE_TABLE) << bad;
}

TEST_F(Sites, CountsAndRanges)
{
    const struct {
        SITE_QUALIFIER q;
        SITE_TYPE type;
        SLONG count;
        double range;
    } cases[] = {{GENERIC_SITE, ALL_SITES, 5, 8.0}, {PORT, ALL_SITES, 2, 1.0},       {PORT, PRIMARY_SITES, 1, 1.0},
                 {PORT, SECONDARY_SITES, 1, 1.0},   {TIDE_STATION, ALL_SITES, 1, 0.0}, {PARK, ALL_SITES, 0, 0.0}};
    for (const auto& c : cases) {
        m_t.SiteQual = c.q;
        m_t.SiteType = c.type;
        SLONG n = -1;
        EXPECT_EQ(bp_GetPortsNumber(&m_t, &n), BP_OK);
        EXPECT_EQ(n, c.count) << c.q << " " << c.type;
        double r = -1;
        EXPECT_EQ(bp_GetMaxIconsRange(&m_t, &r), BP_OK);
        EXPECT_EQ(r, c.range) << c.q;
    }
    m_t.SiteQual = PARK;
    double r = -1;
    // Under the same PARK filter that gave an icon range of 0, this reader still returns 8.0.
    EXPECT_EQ(bp_GetMaxSiteRange(&m_t, &r, 1), BP_OK);
    EXPECT_EQ(r, 8.0);
    SINT items = -1;
    m_t.SiteQual = GENERIC_SITE;
    // Alpha lists two service items.
    EXPECT_EQ(bp_GetPortNumItems(&m_t, 1, &items), BP_OK);
    EXPECT_EQ(items, 2);
}

TEST_F(Sites, FilterCursor)
{
    // Name order: Alpha, Bravo, Charlie, delta, Echo.
    const struct {
        SITE_QUALIFIER q;
        SITE_TYPE type;
        WALKINFOTABLE w;
    } cases[] = {
        {PORT, ALL_SITES, {0, 3, 3, 0}},
        {GENERIC_SITE, ALL_SITES, {0, 4, 4, 0}},
        {CURRENT_STATION, ALL_SITES, {2, 2, 2, 2}},
        {PORT, SECONDARY_SITES, {3, 3, 3, 3}},
        {PARK, ALL_SITES, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        WALKINFOTABLE w = {9, 9, 9, 9};
        // The indexes are positions in name order. PORT matches Alpha (0) and delta (3), so First
        // is 0 and Last is 3, Prev starts at the last match and Next at the first. A filter with
        // no match gives all zeros.
        EXPECT_EQ(bp_SetSiteFilters(&m_t, c.q, c.type, &w), BP_OK);
        EXPECT_EQ(w.FirstIdx, c.w.FirstIdx) << c.q;
        EXPECT_EQ(w.LastIdx, c.w.LastIdx) << c.q;
        EXPECT_EQ(w.PrevIdx, c.w.PrevIdx) << c.q;
        EXPECT_EQ(w.NextIdx, c.w.NextIdx) << c.q;
    }
    // Only Bravo, at name position 1, is a tide station.
    EXPECT_EQ(bp_SetFilterQualifier(&m_t, TIDE_STATION), BP_OK);
    EXPECT_EQ(m_t.WalkNameInd.FirstIdx, 1);
    EXPECT_EQ(m_t.WalkNameInd.LastIdx, 1);
}

TEST_F(Sites, MalformedSites)
{
    Section s = SmallSection();
    // Bravo gets kind 5, which is not a valid kind code.
    s.sites[1].kind = 5;
    Bytes sec = s.Build();
    // The last name loses its terminating zero at the end of the name index.
    const U32 names = s.at[BP_TAB_NAME_INDEX];
    const U32 len = Get32(sec, names);
    // Shortening the index's stored length by one cuts off the last name's terminator.
    Set32(sec, names, len - 1);
    // Site 3's record offset points past its table.
    Set32(sec, s.at[BP_TAB_SITE_DATA] + 12 + 2 * 12, 0x10000);
    Load(sec);
    m_t.SiteQual = GENERIC_SITE;
    char name[16] = "unchanged";
    // A bad kind fails before the name is copied, so the buffer keeps "unchanged".
    EXPECT_EQ(bp_GetPortName(&m_t, 2, name, 16), BP_ERR_BAD_KIND);
    EXPECT_STREQ(name, "unchanged");
    // Confirms that Echo, site 5, holds the last name slot, the one whose terminator was cut.
    const int last = s.nameIndex[4] == 4 ? 5 : 0; // Echo is last in name order
    ASSERT_EQ(last, 5);
    EXPECT_EQ(bp_GetPortName(&m_t, 5, name, 16), BP_ERR_OVERRUN);
    SLONG c[2];
    EXPECT_EQ(bp_GetPortCoord(&m_t, 3, c), BP_ERR_OUTSIDE_TABLE);
    SLONG n = 0;
    // Counting all sites reaches Bravo's bad kind and fails with it.
    EXPECT_EQ(bp_GetPortsNumber(&m_t, &n), BP_ERR_BAD_KIND);

    BPTABLE empty;
    bp_ResetBPTable(&empty);
    // A table that was only reset has no site tables. The name and coordinate readers report that
    // as BP_ERR_NO_TABLE instead.
    EXPECT_EQ(bp_SetSiteFilters(&empty, PORT, ALL_SITES, nullptr), BP_NO_SITE_TABLES);
    UINT32 flag;
    EXPECT_EQ(bp_GetPortFlag(&empty, 1, &flag), BP_NO_SITE_TABLES);
    EXPECT_EQ(bp_GetPortName(&empty, 1, name, 16), BP_ERR_NO_TABLE);
    EXPECT_EQ(bp_GetPortCoord(&empty, 1, c), BP_ERR_NO_TABLE);
}

TEST_F(Sites, CardPulledMidQuery)
{
    m_t.SiteQual = GENERIC_SITE;
    // Pulled after loading, so the next reads hit the card and get its removed status.
    m_card.Pull();
    SLONG c[2];
    EXPECT_EQ(bp_GetPortCoord(&m_t, 1, c), CH2_STATUS_CARD_REMOVED);
    SLONG n = 0;
    EXPECT_EQ(bp_GetPortsNumber(&m_t, &n), CH2_STATUS_CARD_REMOVED);
}

} // namespace

/*
 * Tests the site queries of the port-services reader: nearest sites, look-up by name (prefix
 * match, walk cursor, paged index), by service item or group, by area across the x seam, and
 * secondary ports of a main port. Load completes a section with SmallSection's catalogue so the
 * directory reads BP_OK, then builds, opens and reads it. A site's code is its index in s.sites
 * plus 1, since Build points the indexes at site-data record 12 + 12 x (code - 1). Results land in
 * m_list, where slot 0 holds the count and the codes follow. Filters are set with
 * bp_SetSiteFilters or bp_SetFilterQualifier, or by writing SiteQual and SiteType directly.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "geo/nv_calc.h"
#include "portinfo/bp_query.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

class Queries : public ::testing::Test {
protected:
    void Load(Section& s)
    {
        if (s.languages.empty()) { // the catalogue that makes the directory complete
            const Section c = SmallSection();
            s.languages = c.languages, s.modes = c.modes, s.groups = c.groups, s.items = c.items;
        }
        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 3, 0);
        const SINT id = m_card.Open(s.Build(), "Q" + std::to_string(m_n++) + ".BP2");
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, id), BP_OK);
    }
    // Gives the codes only, read from m_list using the count in slot 0.
    std::vector<SLONG> Codes() const { return std::vector<SLONG>(m_list + 1, m_list + 1 + m_list[0]); }
    // Sites default to the port kind; the position is in the units the index stores.
    static Site At(const char* name, int32_t x, int32_t y, uint32_t kind = BP_KIND_PORT)
    {
        Site s;
        s.name = name, s.x = x, s.y = y, s.kind = kind;
        return s;
    }
    CardFile m_card;
    BPTABLE m_t;
    SLONG m_list[64] = {};
    int m_n = 0;
};

using V = std::vector<SLONG>;

// Codes here: A 1, B 2, C 3, D 4 (tide station), N 5, E 6. From A's own position, C and B are both
// 500 away, and C sorts first by x.
TEST_F(Queries, NearestByRhumbLine)
{
    const POINT far = {1000000, NV_MAX_Y_MM + 200000}; // beyond 80 degrees north
    Section s;
    s.sites = {At("A", 1000000, 5000000), At("B", 1000500, 5000000), At("C", 999500, 5000000),
               At("D", 1003000, 5000000, BP_KIND_TIDE_STATION), At("N", far.x, far.y), At("E", 1010000, 5000000)};
    Load(s);
    // B and C lie equally far from A's east neighbour: the earlier record (by x) comes first.
    bp_SetSiteFilters(&m_t, PORT, ALL_SITES, nullptr);
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{1, 3, 2, 6})); // the site beyond 80 degrees is passed over, not an error
    // A capacity of 2 truncates to the two nearest and still returns BP_OK.
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{1, 3}));
    bp_SetSiteFilters(&m_t, PARK, ALL_SITES, nullptr);
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 5), BP_NO_SITE_FOUND);
    EXPECT_EQ(m_list[0], 0);
    bp_SetSiteFilters(&m_t, GENERIC_SITE, ALL_SITES, nullptr);
    // A capacity of 0 yields no site at all.
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 0), BP_NO_SITE_FOUND);
    // With GENERIC_SITE the tide station D counts; it lies 100 from the query point.
    EXPECT_EQ(bp_SmartGetClosestPortCodes(&m_t, 1003100, 5000000, m_list, 1), BP_OK);
    EXPECT_EQ(Codes(), (V{4}));

    double d = -1;
    const SLONG a[2] = {1000000, 5000000};
    // A null second position is rejected, and d is still set to 0.
    EXPECT_EQ(bp_LinearDistance(a, nullptr, &d), BP_ERR_NULL_POSITION);
    EXPECT_EQ(d, 0.0);
    // Positions 1852 apart in y give a distance between 0.5 and 1.5.
    const SLONG b[2] = {1000000, 5001852};
    EXPECT_EQ(bp_LinearDistance(a, b, &d), BP_OK);
    EXPECT_GT(d, 0.5);
    EXPECT_LT(d, 1.5);
}

// Sixty sites 100 apart: both queries stop at 50 even with room for 60, nearest first, and leave
// list[51] (the -7 marker) untouched.
TEST_F(Queries, NearestKeepsAtMostFiftyCandidates)
{
    Section s;
    for (int i = 0; i < 60; i++)
        s.sites.push_back(At("S", 1000000 + 100 * i, 5000000));
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, ALL_SITES, nullptr);
    for (auto f : {bp_GetClosestPortCodes, bp_SmartGetClosestPortCodes}) {
        SLONG list[61];
        list[51] = -7;
        EXPECT_EQ(f(&m_t, 1000000, 5000000, list, 60), BP_OK);
        EXPECT_EQ(list[0], 50);
        EXPECT_EQ(list[1], 1);
        EXPECT_EQ(list[50], 50);
        EXPECT_EQ(list[51], -7);
    }
}

// The x span wraps at 40,076,600. From -20,000,000, East at 20,000,000 is 40,076,600 - 40,000,000
// = 76,600 away across the seam, West is 100,000 away and Mid is 20,000,000 away.
TEST_F(Queries, PlanarDistanceAcrossTheSeam)
{
    Section s;
    s.sites = {At("West", -19900000, 0), At("East", 20000000, 0), At("Mid", 0, 0)};
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, ALL_SITES, nullptr);
    EXPECT_EQ(bp_SmartGetClosestPortCodes(&m_t, -20000000, 0, m_list, 3), BP_OK);
    EXPECT_EQ(Codes(), (V{2, 1, 3})); // 76600 m across the seam, 100000 m to the west site
    // From 20,000,000, East is 80,000 away in y, while West is 39,900,000 away in x, which wraps
    // to 176,600.
    EXPECT_EQ(bp_SmartGetClosestPortCodes(&m_t, 20000000, 80000, m_list, 1), BP_OK);
    EXPECT_EQ(Codes(), (V{2}));
}

// The site-type filter narrows the same query: SECONDARY_SITES keeps only code 4, PRIMARY_SITES
// only code 1.
TEST_F(Queries, MainAndSecondaryFilterTheNearest)
{
    Section s = SmallSection();
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, SECONDARY_SITES, nullptr);
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{4}));
    bp_SetSiteFilters(&m_t, PORT, PRIMARY_SITES, nullptr);
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 1000000, 5000000, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{1}));
}

// Names in index order: Pa, PORTA (tide station), Portb, portc, Pz.
Section CaseVariants()
{
    Section s;
    const char* names[] = {"Pz", "portc", "Portb", "PORTA", "Pa"};
    for (int i = 0; i < 5; i++) {
        Site site;
        site.name = names[i], site.x = 1000 * i;
        site.kind = i == 3 ? BP_KIND_TIDE_STATION : BP_KIND_PORT;
        s.sites.push_back(site);
    }
    return s;
}

// Codes: Pz 1, portc 2, Portb 3, PORTA 4, Pa 5; the matching ignores case.
TEST_F(Queries, ByNameStartsAtTheFirstNameWhateverItsCase)
{
    Section s = CaseVariants();
    Load(s);
    // The tides look-up: the first name in index order that begins with the letters.
    UINT32 range[2];
    bp_SetFilterQualifier(&m_t, TIDE_STATION);
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "port", 1, range, 1, m_list, 4), BP_OK);
    EXPECT_EQ(Codes(), (V{4}));
    bp_SetFilterQualifier(&m_t, PORT);
    // The first name starting with "port" is PORTA, a tide station. The query reports
    // BP_FILTERED_OUT with an empty list rather than moving on to Portb.
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "pOrT", 1, range, 1, m_list, 4), BP_FILTERED_OUT);
    EXPECT_EQ(m_list[0], 0);

    bp_SetFilterQualifier(&m_t, GENERIC_SITE);
    // Passing 1 starts a new search and fills range; passing 0 then continues from range and gives
    // the last match, portc (2). Pz does not start with "PORT".
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "PORT", 0, range, 1, m_list, 2), BP_LIST_FULL);
    EXPECT_EQ(Codes(), (V{4, 3}));
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "PORT", 0, range, 0, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{2}));
    // An empty name matches every site, listed in index order.
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "", 0, range, 1, m_list, 10), BP_OK);
    EXPECT_EQ(Codes(), (V{5, 4, 3, 2, 1}));
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "Q", 0, range, 1, m_list, 10), BP_NAME_NOT_FOUND);
    const std::string longName(51, 'P');
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, longName.c_str(), 0, range, 1, m_list, 10), BP_NAME_NOT_FOUND);
}

// The walk cursor w is bound by bp_SetSiteFilters. NextIdx is the name-index position after the
// last code returned, so passing 2 goes on from Portb.
TEST_F(Queries, ByNameWithTheWalkCursor)
{
    Section s = CaseVariants();
    Load(s);
    WALKINFOTABLE w;
    bp_SetSiteFilters(&m_t, GENERIC_SITE, ALL_SITES, &w);
    EXPECT_EQ(bp_GetSiteCodesByName(&m_t, "p", 0, &w, 0, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{5, 4}));
    EXPECT_EQ(w.NextIdx, 2);
    EXPECT_EQ(bp_GetSiteCodesByName(&m_t, "p", 0, &w, 2, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{3, 2}));
    EXPECT_EQ(w.NextIdx, 4);
}

// Direction 1 starts from the end of the name index: positions 3 and 4 give codes 2 and 1, and
// PrevIdx points just before them. Direction 3 then steps back: 4, 3, and finally only 5 at the
// start.
TEST_F(Queries, ByNameBackwardFromTheEnd)
{
    Section s = CaseVariants(); // codes in name order: 5, 4, 3, 2, 1
    Load(s);
    WALKINFOTABLE w;
    bp_SetSiteFilters(&m_t, GENERIC_SITE, ALL_SITES, &w);
    EXPECT_EQ(bp_GetSiteCodesByName(&m_t, "", 0, &w, 1, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{2, 1}));
    EXPECT_EQ(w.PrevIdx, 2);
    EXPECT_EQ(bp_GetSiteCodesByName(&m_t, "", 0, &w, 3, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{4, 3}));
    EXPECT_EQ(bp_GetSiteCodesByName(&m_t, "", 0, &w, 3, m_list, 2), BP_OK);
    EXPECT_EQ(Codes(), (V{5}));
}

// Sites S000 to S099 get codes 1 to 100 in name order. T (code 101) is a park and sorts last, so
// the PORT filter hides it. The steps trace the pages: 0 gives 1-10, 2 moves on to 11-20, 3 goes
// back to 1-10, 1 gives 91-100, 2 wraps to 1-10, and 3 wraps back to 91-100.
TEST_F(Queries, PagesWrapAround)
{
    Section s;
    for (int i = 0; i < 100; i++) {
        char name[8];
        snprintf(name, sizeof name, "S%03d", i);
        s.sites.push_back(At(name, i, 0));
    }
    s.sites.push_back(At("T", 0, 0, BP_KIND_PARK)); // filtered out, last in name order
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, ALL_SITES, nullptr);
    auto page = [](int from) {
        V v;
        for (int i = 0; i < 10; i++)
            v.push_back(from + i + 1);
        return v;
    };
    const struct {
        SINT dir;
        int from;
    } steps[] = {{0, 0}, {2, 10}, {3, 0}, {1, 90}, {2, 0}, {3, 90}};
    for (const auto& st : steps) {
        EXPECT_EQ(bp_GetSiteCodesByNameIdx(&m_t, st.dir, m_list, 10), BP_OK);
        EXPECT_EQ(Codes(), page(st.from)) << "direction " << st.dir;
    }
    // Direction 4 returns BP_OK with an empty list.
    EXPECT_EQ(bp_GetSiteCodesByNameIdx(&m_t, 4, m_list, 10), BP_OK);
    EXPECT_EQ(m_list[0], 0);
    bp_SetSiteFilters(&m_t, HUT, ALL_SITES, nullptr);
    EXPECT_EQ(bp_GetSiteCodesByNameIdx(&m_t, 0, m_list, 10), BP_NAME_NOT_FOUND);
}

TEST_F(Queries, ByService)
{
    Section s = SmallSection(); // Alpha: items 1 (in group 2, under 1) and 2 (group 1); delta: item 3
    Load(s);
    m_t.SiteQual = GENERIC_SITE;
    m_t.SiteType = PRIMARY_SITES; // not applied by the service queries
    EXPECT_EQ(bp_GetPortCodesByService(&m_t, 1200000, 5100000, BP_SERVICE_ITEM, 3, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{4}));
    EXPECT_EQ(bp_SmartGetPortCodesByService(&m_t, 0, 0, BP_SERVICE_GROUP, 2, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{1}));
    EXPECT_EQ(bp_CheckSitesForService(&m_t, BP_SERVICE_GROUP, 1), BP_OK);
    EXPECT_EQ(bp_CheckSitesForService(&m_t, BP_SERVICE_ITEM, 9), BP_NO_SITE_FOUND);
    // Only the item's own group counts.
    SINT flag = -1;
    // The first site-data record follows the 12-byte table header.
    const UINT32 alpha = m_t.SiteDataTab.BeginOfTabAddr + 12;
    EXPECT_EQ(bp_PortSupportGroup(&m_t, alpha, 1, &flag), BP_OK);
    EXPECT_EQ(flag, 1); // item 2 lies directly in group 1
    EXPECT_EQ(bp_PortSupportItem(&m_t, alpha, 3, &flag), BP_OK);
    EXPECT_EQ(flag, 0);
    // An address that is not on a record boundary is rejected.
    EXPECT_EQ(bp_PortSupportItem(&m_t, alpha + 1, 1, &flag), BP_ERR_OUTSIDE_TABLE);
    m_t.SiteQual = PORT;
    // The walk state is written directly, and the all-sites query with the PORT qualifier then
    // finds only code 1 for item 1.
    m_t.WalkNameInd = {0, 3, 3, 0};
    EXPECT_EQ(bp_GetAllPortCodesByService(&m_t, 0, BP_SERVICE_ITEM, 1, m_list, 5), BP_OK);
    EXPECT_EQ(Codes(), (V{1}));
    bp_SetSiteFilters(&m_t, TIDE_STATION, ALL_SITES, nullptr);
    // No tide station offers item 1 in this section.
    EXPECT_EQ(bp_GetPortCodesByService(&m_t, 0, 0, BP_SERVICE_ITEM, 1, m_list, 5), BP_NO_SITE_FOUND);
}

TEST_F(Queries, GroupOfAnItemDirectlyOnly)
{
    Section s = SmallSection();
    Load(s);
    SINT flag = -1;
    // The fourth site-data record starts 12 + 3 x 12 bytes into the table.
    EXPECT_EQ(bp_PortSupportGroup(&m_t, m_t.SiteDataTab.BeginOfTabAddr + 12 + 3 * 12, 1, &flag), BP_OK);
    EXPECT_EQ(flag, 0); // delta's item 3 has no group
}

// Codes: W1 1, W2 2, M 3, E1 4, E2 5, Out 6. An area with x1 > x2 crosses the seam; the sites on
// the east side come back before those on the west.
TEST_F(Queries, AreasOnBothSidesOfTheSeam)
{
    Section s;
    s.sites = {At("W1", -19990000, 100), At("W2", -19950000, 200), At("M", 0, 100), At("E1", 19950000, 300),
               At("E2", 19990000, 100), At("Out", 19990000, 900)};
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, ALL_SITES, nullptr);
    UINT32 range[2];
    SLONG area[4] = {19900000, 0, -19900000, 500};
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, area, 1, range, m_list, 10), BP_OK);
    EXPECT_EQ(Codes(), (V{4, 5, 1, 2}));
    EXPECT_EQ(area[0], 19900000);
    // The west edge is shifted by the full x span, from -19,900,000 to 40,076,600 - 19,900,000 =
    // 20,176,600.
    EXPECT_EQ(area[2], 40076600 - 19900000);

    SLONG seam[4] = {19900000, 0, -19900000, 500};
    V all;
    // A capacity of 3 fills up, and continuing with 0 returns the rest, so the two calls together
    // match the single call.
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, seam, 1, range, m_list, 3), BP_LIST_FULL);
    all = Codes();
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, seam, 0, range, m_list, 3), BP_OK);
    all.insert(all.end(), m_list + 1, m_list + 1 + m_list[0]);
    EXPECT_EQ(all, (V{4, 5, 1, 2}));

    SLONG plain[4] = {-1000, 0, 19960000, 150};
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, plain, 1, range, m_list, 10), BP_OK);
    EXPECT_EQ(Codes(), (V{3}));
    SLONG none[4] = {100, 0, 200, 150};
    // No site lies in x 100..200, which is reported apart from a range that has x matches but none
    // in y.
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, none, 1, range, m_list, 10), BP_NO_X_RANGE);
    // M lies within this x range, but its y of 100 is outside -500..-100.
    SLONG south[4] = {-1000, -500, 1000, -100};
    EXPECT_EQ(bp_GetPortCodesByArea(&m_t, south, 1, range, m_list, 10), BP_NO_SITE_IN_AREA);
}

// Main is code 1. Sec b, Sec a and Tide name it as their main port; Other names Sec b (code 2).
TEST_F(Queries, SecondaryPorts)
{
    Section s;
    s.sites = {At("Main", 0, 0), At("Sec b", 10, 0), At("Sec a", 20, 0), At("Other", 30, 0),
               At("Tide", 40, 0, BP_KIND_TIDE_STATION)};
    s.sites[1].main = s.sites[2].main = s.sites[4].main = 1;
    s.sites[3].main = 2;
    Load(s);
    bp_SetSiteFilters(&m_t, PORT, PRIMARY_SITES, nullptr); // the type filter is not applied
    UINT32 range[2];
    // A capacity of 1 returns Sec a (3) first, in name order. Continuing with 0 gives Sec b (2),
    // and a third call finds nothing further.
    EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&m_t, 1, range, 1, m_list, 1), BP_LIST_FULL);
    EXPECT_EQ(Codes(), (V{3}));
    EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&m_t, 1, range, 0, m_list, 1), BP_LIST_FULL);
    EXPECT_EQ(Codes(), (V{2}));
    EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&m_t, 1, range, 0, m_list, 1), BP_NO_SITE_FOUND);
    EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&m_t, 4, range, 1, m_list, 5), BP_NO_SITE_FOUND);
}

TEST_F(Queries, IndexRecordsPointingOffTheSites)
{
    Section s;
    s.sites = {At("A", 0, 0), At("B", 10, 0)};
    const Section c = SmallSection();
    s.languages = c.languages, s.modes = c.modes, s.groups = c.groups, s.items = c.items;
    Bytes sec = s.Build();
    // A's geographic record's header position is set to 13, which falls between site-data records
    // at 12 + 12k.
    Set32(sec, s.at[BP_TAB_GEO_INDEX] + 12 + 8, 13); // A's header position between records
    // B's name record is set to 12 + 2 x 12 = 36, just past the second and last site-data record.
    Set32(sec, s.at[BP_TAB_NAME_INDEX] + 12 + 12 + 8, 12 + 2 * 12); // B's beyond the last record
    bp_ResetBPTable(&m_t);
    bp_SetBluePagesStatus(&m_t, 3, 0);
    ASSERT_EQ(bp_ReadBPTableAddr(&m_t, m_card.Open(sec)), BP_OK);
    m_t.SiteQual = GENERIC_SITE;
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 0, 0, m_list, 5), BP_ERR_OUTSIDE_TABLE);
    EXPECT_EQ(bp_SmartGetClosestPortCodes(&m_t, 0, 0, m_list, 5), BP_ERR_OUTSIDE_TABLE);
    UINT32 range[2];
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "B", 0, range, 1, m_list, 5), BP_ERR_OUTSIDE_TABLE);
}

// The card is pulled after the read, so every query that reaches the file reports the removal.
TEST_F(Queries, CardPulledMidQuery)
{
    Section s = SmallSection();
    Load(s);
    m_t.SiteQual = GENERIC_SITE;
    m_card.Pull();
    EXPECT_EQ(bp_GetClosestPortCodes(&m_t, 0, 0, m_list, 5), CH2_STATUS_CARD_REMOVED);
    UINT32 range[2];
    EXPECT_EQ(bp_GetPortCodesByName(&m_t, "A", 0, range, 1, m_list, 5), CH2_STATUS_CARD_REMOVED);
}

} // namespace

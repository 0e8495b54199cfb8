// Searches over a lake package from the writer in tools/ (its CELLS table)
// and the per-cell tests of the advanced search.
#include <stdlib.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fishing/sfs_fishsearch.h"
#include "support/t_support.h"

namespace {

typedef std::set<std::pair<int, int>> CELLS; // (column, raster row)

// The writer's CELLS table on its 12 x 10 grid, as raster positions
// (raster row = 9 - grid row): depths 12, 18, 25, 40 and 33.
const std::pair<int, int> kC01{1, 9}, kC02{2, 9}, kC10{0, 8}, kC25{5, 7}, kC33{3, 6};

// Every one of the five cells passes this condition, which is why the "everything" cases expect
// all five; each case copies it and narrows one pair of fields, so any cell it drops is dropped by
// that pair alone.
FISH_INFO_SPECIES_SINGLE_SEARCH_INFO Wide()
{
    return {0, 1000, 0, 15, 0, 15, 0, 15, -1, 0, 0, 15};
}

// With no depth, facing, slope or structure flag set, this record marks all five cells; proximity
// type CS_PROXIMITY_TYPE_NS tests no distance.
CAdvancedSearchData Open()
{
    CAdvancedSearchData a{};
    a.bEntireLake = 1;
    a.s32ProximitySearchType = CS_PROXIMITY_TYPE_NS;
    return a;
}

// Each test gets its own temporary device root and a freshly written package, so marks and
// sequence numbers start from a new engine every time.
class FishingSearch : public ::testing::Test {
protected:
    std::string m_root;
    std::unique_ptr<CFishSearch> m_fs = std::make_unique<CFishSearch>();
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("fishsearch");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_FISHPKG_PY + " '" + m_root +
                                "/mnt/mmc0/lakes' l1 --leading-skip";
        // --leading-skip makes the writer put skip records ahead of the cells; the load must still
        // find the same five cells.
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        testing::internal::CaptureStdout();
        // The lake path is given without m_root: the engine resolves it under TARROW_DEVROOT, so
        // the setenv above must come first. The load's console output is captured and thrown away.
        ASSERT_TRUE(m_fs->bLoadLake("/mnt/mmc0/lakes", "l1", "Test Lake"));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(m_fs->bIsLakeLoaded());
    }
    void TearDown() override
    {
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    // Reads the shared match raster through a static call, only over the 12 x 10 grid; a mark
    // outside it is never seen here.
    static CELLS Marked()
    {
        CELLS out;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                if (CFishSearch::bReadMatchPixel(x, y))
                    out.insert({x, y});
        return out;
    }
    // Conditions go in, in order, with s32SearchInfo counting them; an empty list gives a count of
    // 0. The search's console output is kept in m_out for the tests that check it.
    bool Species(std::initializer_list<FISH_INFO_SPECIES_SINGLE_SEARCH_INFO> conds)
    {
        FISH_INFO_SPECIES_SEARCH_INFO info{};
        for (const auto& c : conds)
            info.sSearchInfo[info.s32SearchInfo++] = c;
        testing::internal::CaptureStdout();
        const bool ok = m_fs->bSearchSpieces(&info);
        m_out = testing::internal::GetCapturedStdout();
        return ok;
    }
    std::string m_out;
};

TEST_F(FishingSearch, SpeciesConditionsMarkTheirCells)
{
    auto depth = [](int lo, int hi) {
        auto c = Wide();
        c.m_minDepth = lo;
        c.m_maxDepth = hi;
        return c;
    };
    auto near = [](int type, int maxClass) {
        auto c = Wide();
        c.m_minProximityType = type;
        c.m_maxProximityValue = maxClass;
        return c;
    };
    auto region = [](int lo, int hi) {
        auto c = Wide();
        c.m_minRegion = lo;
        c.m_maxRegion = hi;
        return c;
    };
    // Traced: "bounds inclusive" (18-25) keeps the 18 ft and 25 ft cells, so both ends count; "min
    // over max" (30-20) is not swapped and marks nothing; "two conditions" marks a cell that
    // either condition admits (12 and 40). Every cell is shoreline class 1, so "within 1" keeps
    // all five and "within 0" none.
    const struct {
        const char* what;
        std::initializer_list<FISH_INFO_SPECIES_SINGLE_SEARCH_INFO> conds;
        CELLS want;
    } cases[] = {
        {"depth 10-20", {depth(10, 20)}, {kC01, kC02}},
        {"bounds inclusive", {depth(18, 25)}, {kC02, kC10}},
        {"min over max", {depth(30, 20)}, {}},
        {"two conditions", {depth(0, 12), depth(40, 40)}, {kC01, kC25}},
        {"shoreline class 1 within 1", {near(CS_SHORELINE, 1)}, {kC01, kC02, kC10, kC25, kC33}},
        {"shoreline class 1 within 0", {near(CS_SHORELINE, 0)}, {}},
        {"drop-offs class 9 within 9", {near(CS_DROP_OFFS, 9)}, {kC01, kC02, kC10, kC25, kC33}},
        {"type 99 tests no distance", {near(CS_PROXIMITY_TYPE_NS, -5)}, {kC01, kC02, kC10, kC25, kC33}},
        {"region 3-4", {region(3, 4)}, {kC25, kC33}},
        {"no condition", {}, {}},
    };
    for (const auto& c : cases) {
        // Searches add to the result, so each case clears first or it would see the previous
        // case's marks.
        m_fs->vClearSearchResult();
        ASSERT_TRUE(Species(c.conds)) << c.what;
        EXPECT_EQ(c.want, Marked()) << c.what;
        EXPECT_EQ((int)c.want.size(), m_fs->s32GetMatchingCount()) << c.what;
        // The "png count: 5" line appears whatever matched; only the prefix is checked, never the
        // match count after it.
        EXPECT_NE(std::string::npos, m_out.find("png count: 5, match count ")) << c.what << m_out;
    }
}

TEST_F(FishingSearch, SearchesAddToTheResultAndNumberIt)
{
    const int seq0 = m_fs->s32GetSequenceNo();
    ASSERT_TRUE(Species({Wide()}));
    EXPECT_EQ(5, m_fs->s32GetMatchingCount());
    // After a search the number taken before it no longer matches, while the current one does, so
    // bCheckSequenceNo reports a change only against an older number.
    EXPECT_TRUE(m_fs->bCheckSequenceNo(seq0));
    EXPECT_FALSE(m_fs->bCheckSequenceNo(m_fs->s32GetSequenceNo()));
    ASSERT_TRUE(Species({Wide()}));
    // Marking a cell that is already marked adds nothing to the count.
    EXPECT_EQ(5, m_fs->s32GetMatchingCount()); // the same cells again count nothing

    char name[128];
    bool loaded = false, finished = false;
    uint32_t lt = 0, lp = 0, st = 0, sp = 0;
    int32_t total = 0;
    m_fs->vGetSfsStatus(name, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    EXPECT_STREQ("Test Lake", name);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(finished); // the fifth output is the finished flag
    EXPECT_EQ(100u, sp);
    EXPECT_EQ(5, total);
    double l, b, r, t;
    EXPECT_TRUE(m_fs->bGetLakeBoundaryinUTM(&l, &b, &r, &t));
    EXPECT_EQ(478000.0, l);
    // The top is the bottom-left origin plus 10 rows of 10 m each, 4978100.
    EXPECT_EQ(4978000.0 + 10 * 10, t);

    m_fs->vClearSearchResult();
    // After the clear, even the number taken before any search reports no change, and the lake
    // boundary is no longer available.
    EXPECT_FALSE(m_fs->bCheckSequenceNo(seq0));
    EXPECT_FALSE(m_fs->bGetLakeBoundaryinUTM(&l, &b, &r, &t));
    m_fs->vGetSfsStatus(name, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    EXPECT_FALSE(finished);
    EXPECT_EQ(0, total);
    EXPECT_TRUE(Marked().empty());
}

TEST_F(FishingSearch, AdvancedCriteriaMarkTheirCells)
{
    // Cells (depth, aspect, slope, region): 12 N 3 1, 18 NE 4 1, 25 E 5 2, 40 SE 6 3, 33 S 7 4;
    // planform 2, 3, 4, 5, 1; profile 4, 5, 2, 3, 1; shoreline class 1, points class 6.
    auto with = [](auto f) {
        // Starts from Open() and applies only the fields the case names. Traced: depth enum 1 at
        // 18 keeps only the 12 ft cell and enum 2 at 33 only the 40 ft cell, so both limits are
        // strict; enum 3 for 18-33 keeps 18, 25 and 33, so the range is inclusive.
        CAdvancedSearchData a = Open();
        f(a);
        return a;
    };
    const struct {
        const char* what;
        CAdvancedSearchData a;
        CELLS want;
    } cases[] = {
        {"everything", Open(), {kC01, kC02, kC10, kC25, kC33}},
        {"depth below 18", with([](auto& a) { a.s32DepthEnum = 1, a.s32DepthLower = 18; }), {kC01}},
        {"depth above 33", with([](auto& a) { a.s32DepthEnum = 2, a.s32DepthLower = 33; }), {kC25}},
        {"depth 18-33", with([](auto& a) { a.s32DepthEnum = 3, a.s32DepthLower = 18, a.s32DepthHigher = 33; }),
         {kC02, kC10, kC33}},
        {"facing north or east", with([](auto& a) { a.bNorth = 1, a.bEast = 1; }), {kC01, kC10}},
        {"slope sharp", with([](auto& a) { a.bSharp = 1; }), {kC02}},
        {"inlets region", with([](auto& a) { a.bEntireLake = 0, a.bInlets = 1; }), {kC10}},
        {"shoreline within 100", with([](auto& a) { a.s32ProximityEnum = 1, a.s32ProximityDistance = 100,
                                                    a.s32ProximitySearchType = CS_SHORELINE; }),
         {kC01, kC02, kC10, kC25, kC33}},
        {"points within 100", with([](auto& a) { a.s32ProximityEnum = 1, a.s32ProximityDistance = 100,
                                                 a.s32ProximitySearchType = CS_POINTS; }),
         {}},
        {"points beyond 100", with([](auto& a) { a.s32ProximityEnum = 2, a.s32ProximityDistance = 100,
                                                 a.s32ProximitySearchType = CS_POINTS; }),
         {kC01, kC02, kC10, kC25, kC33}},
        {"points and humps", with([](auto& a) { a.bPointsHumps = 1; }), {kC01, kC02}},
        {"ledges", with([](auto& a) { a.bLedgesLips = 1; }), {kC01, kC02}},
        {"bases of drop-offs", with([](auto& a) { a.bBasesOfDropoffs = 1; }), {kC10, kC25}},
        // Spots on spots: planform 3 or 5 itself, or another enabled planform on profile 2-5.
        {"humps on spots", with([](auto& a) { a.bPointsHumps = 1, a.bSpotsOnSpots = 1; }), {kC01, kC02}},
        {"bends on spots", with([](auto& a) { a.bInsideBends = 1, a.bSpotsOnSpots = 1; }), {kC10, kC25}},
        // Sun: every class 0 in the fixture; cells over 20 feet pass only for class 1.
        {"sun class 0 at midday", with([](auto& a) { a.s32Season = 2, a.s32TimeOfDay = 2; }), {kC01, kC02}},
        {"sun class 1 at midday", with([](auto& a) { a.s32Season = 2, a.s32TimeOfDay = 2, a.s32SunExposure = 1; }),
         {kC10, kC25, kC33}},
    };
    // s32AdvancedSearch returns the number of cells it marked, checked against the expected set's
    // size.
    for (const auto& c : cases) {
        m_fs->vClearSearchResult();
        EXPECT_EQ((int)c.want.size(), m_fs->s32AdvancedSearch(&c.a)) << c.what;
        EXPECT_EQ(c.want, Marked()) << c.what;
    }
}

TEST_F(FishingSearch, MatchInAnArea)
{
    FISH_INFO_SPECIES_SINGLE_SEARCH_INFO c = Wide();
    // One cell, so the boxes below find a match only where they cover that 10 m square.
    c.m_minDepth = c.m_maxDepth = 40; // grid (2, 5): raster column 5, row 7
    ASSERT_TRUE(Species({c}));
    double lon = 0, lat = 0;
    const double x0 = 478000, y0 = 4978000;
    // The whole 120 x 100 m lake; the returned position is that of the match, near 45 N, 93.3 W.
    EXPECT_TRUE(m_fs->bHasFishInBoundary(x0, y0, x0 + 120, y0 + 100, &lon, &lat));
    EXPECT_NEAR(45.0, lat, 0.1);
    EXPECT_NEAR(-93.3, lon, 0.1);
    EXPECT_TRUE(m_fs->bHasFishInBoundary(x0 + 50, y0 + 70, x0 + 60, y0 + 80, &lon, &lat));
    // Same rows, moved east past the matched square: nothing found.
    EXPECT_FALSE(m_fs->bHasFishInBoundary(x0 + 60, y0 + 70, x0 + 120, y0 + 80, &lon, &lat));
    // A box wholly west of the lake reads column 0; below it, nothing.
    EXPECT_FALSE(m_fs->bHasFishInBoundary(x0 - 500, y0 + 70, x0 - 400, y0 + 80, &lon, &lat));
    // A box wholly south of the lake finds nothing.
    EXPECT_FALSE(m_fs->bHasFishInBoundary(x0, y0 - 500, x0 + 120, y0 - 400, &lon, &lat));
}

TEST(FishingRaster, MarksOnlyInsideTheRaster)
{
    // No lake is loaded; marking works on the raster alone.
    auto fs = std::make_unique<CFishSearch>();
    fs->vClearSearchResult();
    const struct {
        int x, y, result;
    } cases[] = {{0, 0, 1},   {0, 0, 0},      {8191, 10239, 1}, {8192, 0, 0}, {0, 10240, 0},
                 {-1, 0, 0},  {0, -1, 0},     {9, 3, 1}};
    // A cell is marked only once: the second write to (0, 0) returns 0, as does any position below
    // zero, at x 8192 or beyond, or at y 10240 or beyond.
    for (const auto& c : cases)
        EXPECT_EQ(c.result, fs->s32WriteMatchPixel(c.x, c.y)) << c.x << "," << c.y;
    // Column 9, row 3: bit 6 of byte 1 x 10240 + 3.
    EXPECT_EQ(0x40, SfsResult[10240 + 3]);
    // The raster is shared by every engine, so it is cleared again before the next test.
    fs->vClearSearchResult();
}

// The per-cell tests on single cells: the enable tables' edge cases.
TEST(FishingAdvancedCell, EnableTablesAndSunExposure)
{
    auto fs = std::make_unique<CFishSearch>();
    // Aspect and slope keep only their low four bits; planform 2 is fixed for every case.
    auto cell = [](int depth, int aspect, int slope) {
        CSfsData d{};
        d.depth = (uint16_t)depth;
        d.aspect = (uint8_t)aspect & 15;
        d.slope = (uint8_t)slope & 15;
        d.plan = 2;
        return d;
    };
    const struct {
        const char* what;
        void (*set)(CAdvancedSearchData&);
        CSfsData d;
        bool pass;
    } cases[] = {
        {"no facing flag: class 9", [](CAdvancedSearchData&) {}, cell(5, 9, 1), true},
        {"facing flags: class 0 passes", [](CAdvancedSearchData& a) { a.bSouth = 1; }, cell(5, 0, 1), true},
        {"facing flags: unlisted 1", [](CAdvancedSearchData& a) { a.bSouth = 1; }, cell(5, 1, 1), false},
        {"facing flags: listed 5", [](CAdvancedSearchData& a) { a.bSouth = 1; }, cell(5, 5, 1), true},
        {"no slope flag: class 0", [](CAdvancedSearchData&) {}, cell(5, 1, 0), true},
        {"slope flags: class 0 fails", [](CAdvancedSearchData& a) { a.bFlat = 1; }, cell(5, 1, 0), false},
        {"21 ft, wanted class 1", [](CAdvancedSearchData& a) { a.s32Season = 3, a.s32TimeOfDay = 9, a.s32SunExposure = 1; },
         cell(21, 1, 1), true},
        {"21 ft, wanted class 0", [](CAdvancedSearchData& a) { a.s32Season = 1, a.s32TimeOfDay = 2; }, cell(21, 1, 1),
         false},
        {"1 ft in the morning", [](CAdvancedSearchData& a) { a.s32Season = 1, a.s32TimeOfDay = 1; }, cell(1, 1, 1),
         false},
        {"2 ft in the morning", [](CAdvancedSearchData& a) { a.s32Season = 1, a.s32TimeOfDay = 1; }, cell(2, 1, 1),
         true},
        {"odd time of day", [](CAdvancedSearchData& a) { a.s32Season = 1, a.s32TimeOfDay = 4; }, cell(5, 1, 1), false},
        {"odd season", [](CAdvancedSearchData& a) { a.s32Season = 7, a.s32TimeOfDay = 4; }, cell(5, 1, 1), true},
    };
    for (const auto& c : cases) {
        CAdvancedSearchData a = Open();
        c.set(a);
        // Setup runs for each case before the match, because the match reads what setup derives
        // from the record.
        fs->vSetupAdvancedSearch(&a);
        EXPECT_EQ(c.pass, fs->bAdvancedMatch(&a, &c.d)) << c.what;
    }

    // Proximity bands: mode 1 at 100 admits 1-3, not 9; mode 2 admits 4-6 and 9.
    for (int mode : {1, 2}) {
        CAdvancedSearchData a = Open();
        a.s32ProximityEnum = mode;
        a.s32ProximityDistance = 100;
        a.s32ProximitySearchType = CS_SHORELINE;
        fs->vSetupAdvancedSearch(&a);
        for (int cls = 0; cls < 16; ++cls) {
            CSfsData d = cell(5, 1, 1);
            d.shorelineDist = (uint8_t)cls;
            const bool want = mode == 1 ? (cls >= 1 && cls <= 3) : ((cls >= 4 && cls <= 6) || cls == 9);
            EXPECT_EQ(want, fs->bCheckProximity(&a, &d)) << mode << " class " << cls;
        }
    }
}

} // namespace

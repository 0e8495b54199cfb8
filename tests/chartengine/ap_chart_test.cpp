// Aerial-photo listing over files written by tools/aerialcard.py: paging ten
// at a time, the area, level and file tests, section jumps, malformed lists,
// the rectangle test and the chart information.
#include "chartengine/ap_chart.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/t_support.h"

namespace {

using memport::Bytes;

constexpr SINT kChart = 7;
// The writer's grid: lower-left corner and cell size (Mercator metres).
constexpr SLONG X0 = -111000, Y0 = 6446000, CELL = 1000;
// Loose photos east of a 5 x 5 grid start at column 7, every second column.
constexpr int kLooseColumn = 7;

AP_VIEW_CORNERS Cells(double c0, double r0, double c1, double r1)
{
    return AP_VIEW_CORNERS{{(SINT)(X0 + c0 * CELL), (SINT)(Y0 + r0 * CELL)},
                           {(SINT)(X0 + c1 * CELL), (SINT)(Y0 + r1 * CELL)}};
}

// The writer's output for a set of options, written once per test program.
std::vector<uint8_t> CardBytes(const std::string& options)
{
    static std::map<std::string, std::vector<uint8_t>> s_cache;
    auto it = s_cache.find(options);
    if (it != s_cache.end())
        return it->second;
    const std::string dir = tsupport::MakeTempDir("aerial");
    const std::string cmd =
        std::string(TARROW_PYTHON) + " " + TARROW_AERIALCARD_PY + " " + options + " " + dir + " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(dir + "/RUDIRARA/CHARTS/TESTCARD.AP", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    tsupport::RemoveTree(dir);
    s_cache[options] = bytes;
    return bytes;
}

// Pictures "on the card": every name the writer gives a file, refusals left to the
// chart display's own check.
std::set<std::string> g_present;
BOOL FakeCheckFile(SINT chartId, const char* pcName)
{
    return chartId == kChart && g_present.count(pcName) != 0 ? TRUE : FALSE;
}

std::string Grid(int k)
{
    char b[32];
    std::snprintf(b, sizeof b, "GRID_%04d.JPG", k);
    return b;
}

class ApChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        memport::Install();
        Load("");
        g_present.clear();
        for (int k = 0; k < 25; k++)
            g_present.insert(Grid(k));
        for (const char* n : {"LEVEL.JPG", "ENTRIES.JPG", "FAR_0.JPG", "FAR_1.JPG", "FAR_2.JPG", "FLAT.JPG"})
            g_present.insert(n);
        ap_SetCheckFile(FakeCheckFile);
    }
    void TearDown() override { ap_SetCheckFile(nullptr); }
    void Load(const std::string& options)
    {
        m_file = CardBytes(options);
        ASSERT_FALSE(m_file.empty());
        memport::SetFile(kChart, m_file);
    }
    // Record head of the photo whose name is given (width-1 length, no entries).
    size_t PhotoHead(const std::string& name) const
    {
        const std::string s(m_file.begin(), m_file.end());
        const size_t at = s.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        return at - 54 - 3;
    }
    // Every call of one scan: names per call and the statuses.
    template <typename F> std::vector<std::vector<std::string>> Pages(F call, std::vector<ERRORCODE>* pStatus)
    {
        std::vector<std::vector<std::string>> pages;
        AP_SECTIONCONTEXT place{0xDEAD, 77};
        BOOL first = TRUE;
        for (int i = 0; i < 20; i++) {
            std::memset(&m_photos, 0xCC, sizeof m_photos);
            const ERRORCODE e = call(first, &place, &m_photos);
            first = FALSE;
            pStatus->push_back(e);
            std::vector<std::string> names;
            if (e == AP_STATUS_SUCCESS || e == AP_STATUS_MORE || e == AP_STATUS_NONE)
                for (int k = 0; k < m_photos.iNoOfPhotos; k++)
                    names.push_back((const char*)m_photos.sAp_TopDown_Info[k].ucFilePath);
            pages.push_back(names);
            if (e != AP_STATUS_MORE)
                break;
        }
        return pages;
    }
    std::vector<std::vector<std::string>> Best(double range, AP_VIEW_CORNERS view, std::vector<ERRORCODE>* pStatus)
    {
        return Pages([&](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
            return ap_GetBestTopdownPhotosInfoInViewInDevice(kChart, f, range, view, p, ph);
        }, pStatus);
    }
    std::vector<std::string> InViewNoTests(AP_VIEW_CORNERS view, ERRORCODE* pStatus)
    {
        std::vector<ERRORCODE> st;
        auto pages = Pages([&](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
            return ap_GetTopdownPhotosInfoInView(kChart, f, view, p, ph);
        }, &st);
        *pStatus = st.back();
        std::vector<std::string> all;
        for (auto& pg : pages)
            all.insert(all.end(), pg.begin(), pg.end());
        return all;
    }

    std::vector<uint8_t> m_file;
    AP_TOPDOWN_INFO_PHOTOS m_photos{};
};

TEST_F(ApChart, TwentyFivePhotosComeTenTenFive)
{
    std::vector<ERRORCODE> st;
    const auto pages = Best(1.0, Cells(0, 0, 5, 5), &st);
    ASSERT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_MORE, AP_STATUS_MORE, AP_STATUS_SUCCESS}));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), 10u);
    EXPECT_EQ(pages[1].size(), 10u);
    EXPECT_EQ(pages[2].size(), 5u);
    int k = 0;
    for (auto& pg : pages)
        for (auto& n : pg)
            EXPECT_EQ(n, Grid(k++)); // list order, no ranking
    // The last block's first entry in full: GRID_0020 at column 0, row 4.
    const AP_TOPDOWN_INFO& p = m_photos.sAp_TopDown_Info[0];
    EXPECT_EQ(p.sAreaCovered.sLowerLeft.ilongitude, X0);
    EXPECT_EQ(p.sAreaCovered.sLowerLeft.ilatitude, Y0 + 4 * CELL);
    EXPECT_EQ(p.sAreaCovered.sUpperRight.ilongitude, X0 + CELL);
    EXPECT_EQ(p.sAreaCovered.sUpperRight.ilatitude, Y0 + 5 * CELL);
    EXPECT_EQ(p.usXResolution, 32u);
    EXPECT_EQ(p.usYResolution, 24u);
    EXPECT_EQ(p.usLowerRange, 0u);
    EXPECT_EQ(p.usUpperRange, 30u);
}

TEST_F(ApChart, ExactlyTenGiveTenThenAnEmptySuccess)
{
    Load("--photos 10 --plain");
    std::vector<ERRORCODE> st;
    const auto pages = Best(1.0, Cells(0, 0, 4, 3), &st);
    ASSERT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_MORE, AP_STATUS_SUCCESS}));
    EXPECT_EQ(pages[0].size(), 10u);
    EXPECT_TRUE(pages[1].empty());
}

TEST_F(ApChart, AViewMeetingNothingIsNone)
{
    std::vector<ERRORCODE> st;
    const auto pages = Best(1.0, Cells(0, 20, 5, 25), &st);
    ASSERT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_NONE}));
    EXPECT_TRUE(pages[0].empty());
    EXPECT_EQ(m_photos.iNoOfPhotos, 0);
}

TEST_F(ApChart, ViewLevelOfARange)
{
    struct Case {
        double range;
        BOOL ok;
        SINT level;
    } cases[] = {{1.0, TRUE, 3},  {0.5, TRUE, 2},        {16.0, TRUE, 7}, {100.0, TRUE, 10},
                 {0.0, FALSE, 0}, {-4.0, FALSE, 0},     {NAN, FALSE, 0}, {INFINITY, FALSE, 0}};
    for (const Case& c : cases) {
        SINT level = -99;
        EXPECT_EQ(ap_bViewLevel(c.range, &level), c.ok) << c.range;
        EXPECT_EQ(level, c.level) << c.range;
    }
}

TEST_F(ApChart, LevelRangeEndsAreInclusive)
{
    // LEVEL.JPG shows at levels 5 to 7; ranges 2, 4, 16 and 32 give levels 4, 5, 7 and 8.
    const AP_VIEW_CORNERS view = Cells(kLooseColumn + 0.25, 0.25, kLooseColumn + 0.75, 0.75);
    for (auto [range, shown] : {std::pair{2.0, false}, {4.0, true}, {16.0, true}, {32.0, false}}) {
        std::vector<ERRORCODE> st;
        const auto pages = Best(range, view, &st);
        EXPECT_EQ(st.back(), shown ? AP_STATUS_SUCCESS : AP_STATUS_NONE) << range;
        EXPECT_EQ(pages[0], shown ? std::vector<std::string>{"LEVEL.JPG"} : std::vector<std::string>{}) << range;
    }
}

TEST_F(ApChart, ARangeWithoutLevelFindsNothingAndReadsNothing)
{
    for (double range : {0.0, -1.0, (double)NAN}) {
        std::vector<ERRORCODE> st;
        memport::RemoveAtRead(1); // any read would answer "card removed"
        const auto pages = Best(range, Cells(0, 0, 5, 5), &st);
        EXPECT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_NONE})) << range;
        EXPECT_TRUE(pages[0].empty());
        EXPECT_EQ(memport::Reads(), 0);
    }
}

TEST_F(ApChart, ViewInsideAPhotoAndAPhotoInsideTheViewAreBothTaken)
{
    ERRORCODE e = 0;
    // Wholly inside GRID_0000.
    EXPECT_EQ(InViewNoTests(Cells(0.1, 0.1, 0.9, 0.9), &e), std::vector<std::string>{Grid(0)});
    EXPECT_EQ(e, AP_STATUS_SUCCESS);
    // LEVEL.JPG wholly inside the view, the view's corners outside it on opposite sides.
    EXPECT_EQ(InViewNoTests(Cells(kLooseColumn - 0.5, -0.5, kLooseColumn + 1.5, 1.5), &e),
              std::vector<std::string>{"LEVEL.JPG"});
    // A view touching GRID_0000's right edge only meets its neighbour along it too.
    EXPECT_EQ(InViewNoTests(Cells(0.5, 0.5, 1.0, 0.9), &e), (std::vector<std::string>{Grid(0), Grid(1)}));
}

TEST_F(ApChart, FileTestKeepsOnlyPicturesOnTheCard)
{
    // Loose photos at level 3: the file test keeps those on the card (LEVEL.JPG is
    // for levels 5 to 7).
    const AP_VIEW_CORNERS loose = Cells(kLooseColumn, 0, kLooseColumn + 14, 1);
    std::vector<ERRORCODE> st;
    auto pages = Best(1.0, loose, &st);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"ENTRIES.JPG", "FLAT.JPG"}));
    ERRORCODE e = 0;
    const auto all = InViewNoTests(loose, &e);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[1], "ENTRIES.JPG"); // its name length byte sits at body offset 85
    EXPECT_EQ(all[2], "../ESCAPE.JPG");
    EXPECT_EQ(all[3], "/ABSOLUTE.JPG");
    EXPECT_EQ(all[4], std::string(251, 'L') + ".JPG"); // 255 characters and the terminator fit
    EXPECT_EQ(all[5], "MISSING.JPG");
    EXPECT_EQ(all[6], "FLAT.JPG");
}

TEST_F(ApChart, SectionsOffTheViewAreJumpedOverUnread)
{
    // Spoil FAR_0's head: reading it would stop the scan.
    m_file[PhotoHead("FAR_0.JPG")] = 0x3F;
    memport::SetFile(kChart, m_file);
    std::vector<ERRORCODE> st;
    Best(1.0, Cells(0, 0, 5, 5), &st);
    EXPECT_EQ(st.back(), AP_STATUS_SUCCESS);
    st.clear();
    Best(1.0, Cells(1000, 0, 1001, 1), &st); // a view in the far section reads it
    EXPECT_EQ(st.back(), AP_STATUS_BAD_LIST);
}

TEST_F(ApChart, ASectionLeadingBackEndsTheScan)
{
    Load("--defect section-loop");
    std::vector<ERRORCODE> st;
    Best(1.0, Cells(0, 20, 5, 25), &st); // meets no section: every jump is taken
    EXPECT_EQ(st, (std::vector<ERRORCODE>{CH2_STATUS_BAD_RECORD}));
}

TEST_F(ApChart, ListingAllIgnoresViewAndLevelAndStopsAtTheMost)
{
    std::vector<ERRORCODE> st;
    auto pages = Pages([](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
        return ap_GetAllTopDownHandles(kChart, 100, f, p, ph);
    }, &st);
    EXPECT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_MORE, AP_STATUS_MORE, AP_STATUS_MORE, AP_STATUS_SUCCESS}));
    size_t n = 0;
    for (auto& pg : pages)
        n += pg.size();
    EXPECT_EQ(n, 35u); // 25 grid, 3 far, 7 loose
    st.clear();
    pages = Pages([](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
        return ap_GetAllTopDownHandles(kChart, 12, f, p, ph);
    }, &st);
    EXPECT_EQ(st, (std::vector<ERRORCODE>{AP_STATUS_MORE, AP_STATUS_SUCCESS}));
    EXPECT_EQ(pages[1].size(), 2u);
    st.clear();
    pages = Pages([](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
        return ap_GetTopDownHandlesInDevice(kChart, 100, f, p, ph);
    }, &st);
    n = 0;
    for (auto& pg : pages)
        n += pg.size();
    EXPECT_EQ(n, g_present.size());
}

TEST_F(ApChart, MalformedListsEndInAStatus)
{
    auto withList = [](const std::vector<uint8_t>& list) {
        Bytes f;
        f.head(16, 130).u32(AP_PRESENCE_MARK).zeros(126);
        f.head(4, 4).u32(0);
        f.put32(f.size() - 4, f.size());
        f.b.insert(f.b.end(), list.begin(), list.end());
        return f.b;
    };
    AP_SECTIONCONTEXT place{};
    Bytes stray;
    stray.head(22, 0);
    Bytes longName; // the name length passes the record's end
    longName.head(17, 60).zeros(4).u32(X0).u32(Y0).u32(X0 + CELL).u32(Y0 + CELL).zeros(32).u8(0).u8(200).zeros(6);
    Bytes shortSection;
    shortSection.head(19, 8).zeros(8);
    struct Case {
        std::vector<uint8_t> file;
        ERRORCODE want;
    } cases[] = {
        {withList(stray.b), AP_STATUS_BAD_LIST},
        {withList(longName.b), CH2_STATUS_BAD_RECORD},
        {withList(shortSection.b), CH2_STATUS_BAD_RECORD},
        {withList({}), CH2_STATUS_BEYOND_FILE},
    };
    for (const Case& c : cases) {
        memport::SetFile(kChart, c.file);
        EXPECT_EQ(ap_GetTopdownPhotosInfoInView(kChart, TRUE, Cells(0, 0, 5, 5), &place, &m_photos), c.want);
    }
    // No directory after the information record.
    Bytes noDir;
    noDir.head(16, 130).u32(AP_PRESENCE_MARK).zeros(126).head(5, 4).u32(0);
    memport::SetFile(kChart, noDir.b);
    EXPECT_EQ(ap_GetTopdownPhotosInfoInView(kChart, TRUE, Cells(0, 0, 5, 5), &place, &m_photos), AP_STATUS_BAD_LIST);
}

TEST_F(ApChart, ACardPulledMidScanAnswersRemoved)
{
    AP_SECTIONCONTEXT place{};
    memport::RemoveAtRead(40);
    EXPECT_EQ(ap_GetBestTopdownPhotosInfoInViewInDevice(kChart, TRUE, 1.0, Cells(0, 0, 5, 5), &place, &m_photos),
              CH2_STATUS_CARD_REMOVED);
}

TEST(ApRectangles, OutcodesAndTheDateLine)
{
    constexpr SLONG W = 40076600;
    struct Case {
        SLONG a[4], b[4];
        UINT want;
    } cases[] = {
        {{10, 10, 20, 20}, {0, 0, 100, 100}, 2},           // inside
        {{0, 0, 100, 100}, {0, 0, 100, 100}, 2},           // corners on the edges are inside
        {{-10, -10, 200, 200}, {0, 0, 100, 100}, 1},       // around B: opposite sides
        {{50, 50, 150, 150}, {0, 0, 100, 100}, 1},         // overlapping
        {{150, 10, 200, 20}, {0, 0, 100, 100}, 0},         // wholly right
        {{10, -50, 20, -1}, {0, 0, 100, 100}, 0},          // wholly below
        {{150, 10, 120, 20}, {0, 0, 100, 100}, 1},         // A across the date line
        // B across the date line (right < left): x brought into 0 .. W.
        {{W / 2 - 100, 0, W / 2 - 50, 10}, {W / 2 - 200, -100, -W / 2 + 200, 100}, 2},
        {{-W / 2 + 50, 0, -W / 2 + 100, 10}, {W / 2 - 200, -100, -W / 2 + 200, 100}, 2},
        {{0, 0, 10, 10}, {W / 2 - 200, -100, -W / 2 + 200, 100}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ap_CheckBoundingBoxesInMeters(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                  c.want)
            << c.a[0] << "," << c.a[1] << " in " << c.b[0] << "," << c.b[2];
}

TEST_F(ApChart, PresenceAndChartInformation)
{
    EXPECT_EQ(ap_ChartPresence(kChart), AP_STATUS_SUCCESS);
    AP_CHARTINFO info;
    ASSERT_EQ(ap_ChartInfo(kChart, &info), AP_STATUS_SUCCESS);
    EXPECT_STREQ((const char*)info.cText4, "TESTCARD");
    EXPECT_STREQ((const char*)info.cText5, "TOPDOWN1");

    Bytes vector = memport::ChartStart(); // the vector charts' mark
    memport::SetFile(kChart, vector.b);
    EXPECT_EQ(ap_ChartPresence(kChart), AP_STATUS_NO_CHART);
    EXPECT_EQ(ap_ChartInfo(kChart, &info), AP_STATUS_NO_CHART);
    memport::SetFile(kChart, {1, 2, 3});
    EXPECT_EQ(ap_ChartPresence(kChart), AP_STATUS_NO_CHART);
    Bytes shortInfo;
    shortInfo.head(16, 129).u32(AP_PRESENCE_MARK).zeros(125);
    memport::SetFile(kChart, shortInfo.b);
    EXPECT_EQ(ap_ChartInfo(kChart, &info), AP_STATUS_INFO_SHORT);
    Bytes otherFirst;
    otherFirst.head(5, 130).u32(AP_PRESENCE_MARK).zeros(126);
    memport::SetFile(kChart, otherFirst.b);
    EXPECT_EQ(ap_ChartInfo(kChart, &info), AP_STATUS_NO_INFO);
}

} // namespace

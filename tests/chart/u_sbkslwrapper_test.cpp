// Zero-line shoreline extraction on cards written by tools/zerocard.py:
// loading and its refusals, the cells under a rectangle, tile lookup and
// decoding with their faults, the zero-depth line and edge band as points,
// and the facade and overlay notification around it.
#include "chart/u_sbkslwrapper.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "chart/u_mapgenerator.h"
#include "chart/u_shorelineextractor.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "lakechart/cl_geodesy.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

namespace {

constexpr double kE = 500000, kN = 5500000; // the grid's south-west corner, zone 32
// Used by kDotOnLand: a two-pixel frame of a 256-pixel tile holds 256² − 252² = 65536 − 63504 =
// 2032 pixels, and the dot with its 8 neighbours adds 9, so kDotOnLand is 2041.
constexpr int kSide = 256;
// One tile of land round a zero-depth pixel at b = 1: the pixel and its 8
// neighbours, and a frame two pixels deep along the tile's edges.
constexpr int kDotOnLand = 9 + (kSide * kSide - (kSide - 4) * (kSide - 4));

struct Point {
    double lat, lon;
};

// Takes easting before northing but hands UTMtoLL northing first; zone 32 is fixed, and hemisphere
// 1 gives the north while 0 gives negative latitudes, as HemisphereTail checks.
Point LatLon(double e, double n, int hemisphere = 1)
{
    Point p;
    UTMtoLL(CL_WGS84, n, e, 32, hemisphere, &p.lat, &p.lon);
    return p;
}

class ZeroLine : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    static std::string s_root;
    // Maps each zerocard.py option string to the board path its card was written under, so a card
    // is written once per suite and reused by every later Load of the same options.
    static std::map<std::string, std::string> s_cards;

    static void SetUpTestSuite()
    {
        static std::once_flag once;
        // call_once keeps a repeated suite setup, such as a repeated test run, from initialising
        // the kernel a second time.
        std::call_once(once, [] { L_KERNEL_vInit(); });
        s_root = tsupport::MakeTempDir("zeroline");
        // Cards are written under s_root plus their board path, while loads are given the board
        // path alone.
        setenv("TARROW_DEVROOT", s_root.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(s_root);
        // The cards were removed with the tree, so cached board paths would name folders that no
        // longer exist in a later run of the suite.
        s_cards.clear();
    }
    // Runs after every test, so no test starts with a card loaded by the one before it.
    void TearDown() override { U_SHORELINEEXTRACTOR_bInvalidateDwvZeroCard(nullptr, 0); }

    // The board path of a card written with these options (each written once).
    static std::string Card(const std::string& options)
    {
        auto it = s_cards.find(options);
        if (it != s_cards.end())
            return it->second;
        // Board folders are numbered by the cache size: the first distinct option string gets
        // /mnt/card0/, the next /mnt/card1/.
        const std::string board = "/mnt/card" + std::to_string(s_cards.size()) + "/";
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_ZEROCARD_PY + " " + s_root + board + " " +
                                options + " > /dev/null";
        // EXPECT rather than ASSERT: a failed write is reported with its command, and the path is
        // still cached, so the later load fails instead.
        EXPECT_EQ(0, system(cmd.c_str())) << cmd;
        s_cards[options] = board;
        return board;
    }
    static BOOLEAN Load(const std::string& options) { return U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard(Card(options).c_str(), 0); }

    // Prepares the UTM box (east/north offsets from the grid's corner) and extracts.
    struct Result {
        std::vector<Point> points;
        std::vector<float> depth, bt;
    };
    // Offsets are relative to the grid corner; both corners are converted and their min and max
    // taken, since the order of latitudes and longitudes need not follow the easting and northing
    // order. A failed preparation returns an empty Result.
    Result Extract(double e0, double n0, double e1, double n1, int room = 400000, int hemisphere = 1)
    {
        const Point a = LatLon(kE + e0, kN + n0, hemisphere), b = LatLon(kE + e1, kN + n1, hemisphere);
        Result r;
        if (!U_SHORELINEEXTRACTOR_bPrepareSLTiling(fmin(a.lat, b.lat), fmax(a.lat, b.lat), fmin(a.lon, b.lon),
                                                   fmax(a.lon, b.lon)))
            return r;
        std::vector<double> lat(room), lon(room);
        // Prefilled with 5 so the tests can tell entries written by the extractor from untouched
        // ones.
        r.depth.assign(room, 5);
        r.bt.assign(room, 5);
        // Fills slots from the start index 0 up to room and returns how many it wrote; only those
        // n entries are kept below.
        const S32 n = U_SHORELINEEXTRACTOR_s32GetSL(lat.data(), lon.data(), r.depth.data(), r.bt.data(), 0, room);
        for (S32 i = 0; i < n; ++i)
            r.points.push_back({lat[i], lon[i]});
        r.depth.resize(n);
        r.bt.resize(n);
        return r;
    }
    std::vector<S32> Cells()
    {
        const S32* cells = nullptr;
        const S32 n = U_SBKSLWRAPPER_s32ListedCells(&cells);
        // Copies n cell numbers from the array ListedCells points at, so the vector does not
        // depend on that array afterwards.
        return std::vector<S32>(cells, cells + n);
    }
};

std::string ZeroLine::s_root;
std::map<std::string, std::string> ZeroLine::s_cards;

TEST_F(ZeroLine, LoadsAWholeCardAtEachLevel)
{
    for (const char* options : {"--scene water", "--scene water --level 40", "--scene water --level 80",
                                "--scene water --defect grids-19", "--scene water --tail none"}) {
        EXPECT_TRUE(Load(options)) << options;
        EXPECT_TRUE(U_SHORELINEEXTRACTOR_bBrimtraceSLAviable());
    }
}

TEST_F(ZeroLine, RefusesCardsThatDoNotCheckOut)
{
    for (const char* defect : {"grids-0", "grids-few", "cell-width-0", "cols-0", "cols-huge", "sym-reversed",
                               "sym-too-many", "sym-short", "prefix-dots", "setup-short", "no-level-marker"}) {
        // A valid card is loaded before each bad one, so the check below shows a refused load also
        // drops the card loaded earlier.
        ASSERT_TRUE(Load("--scene water"));
        EXPECT_FALSE(Load(std::string("--scene water --defect ") + defect)) << defect;
        EXPECT_FALSE(U_SHORELINEEXTRACTOR_bBrimtraceSLAviable()) << "the earlier card is forgotten";
    }
}

TEST_F(ZeroLine, FacadeNeedsTheMarkerAndACard)
{
    EXPECT_FALSE(U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard("/mnt/nowhere/", 0));
    // Preparing a rectangle with no card loaded is refused.
    EXPECT_FALSE(U_SHORELINEEXTRACTOR_bPrepareSLTiling(49, 50, 9, 10));
    ASSERT_TRUE(Load("--scene water"));
    EXPECT_FALSE(U_SHORELINEEXTRACTOR_bInvalidateDwvZeroCard(nullptr, 0));
    EXPECT_FALSE(U_SHORELINEEXTRACTOR_bBrimtraceSLAviable());
    double lat, lon;
    float d, bt;
    // With no card available, extraction writes nothing and returns 0.
    EXPECT_EQ(0, U_SHORELINEEXTRACTOR_s32GetSL(&lat, &lon, &d, &bt, 0, 1));
}

TEST_F(ZeroLine, ListsTheCellsUnderTheRectangleRowByRow)
{
    ASSERT_TRUE(Load("--scene water"));
    // Cells of 200 m, 4 x 4: a rectangle inside cell 5 (column 1, row 1).
    const Point a = LatLon(kE + 250, kN + 250), b = LatLon(kE + 350, kN + 350);
    // Cells are numbered row by row, row × 4 + column, so column 1 of row 1 is cell 5.
    ASSERT_TRUE(U_SHORELINEEXTRACTOR_bPrepareSLTiling(a.lat, b.lat, a.lon, b.lon));
    EXPECT_EQ(std::vector<S32>({5}), Cells());
    // From 300 m to 700 m the rectangle reaches into columns 1 to 3 and rows 1 to 3, giving cells
    // 5–7, 9–11 and 13–15.
    const Point c = LatLon(kE + 300, kN + 300), d = LatLon(kE + 700, kN + 700);
    ASSERT_TRUE(U_SHORELINEEXTRACTOR_bPrepareSLTiling(c.lat, d.lat, c.lon, d.lon));
    EXPECT_EQ(std::vector<S32>({5, 6, 7, 9, 10, 11, 13, 14, 15}), Cells());
    // Wholly outside the grid: nothing to extract from.
    const Point f = LatLon(kE - 5000, kN - 5000), g = LatLon(kE - 4000, kN - 4000);
    EXPECT_FALSE(U_SHORELINEEXTRACTOR_bPrepareSLTiling(f.lat, g.lat, f.lon, g.lon));
}

TEST_F(ZeroLine, RunLengthCodeCountsSigned)
{
    // A positive count copies that many following bytes (3 gives "abc"), a negative one repeats
    // the next byte (−2 gives "xx"); the zero count and 'y' add nothing to the 5 bytes.
    const U8 code[] = {3, 'a', 'b', 'c', U8(-2), 'x', 0, 'y'};
    U8 out[8] = {};
    ASSERT_EQ(5, U_SBKSLWRAPPER_s32RunLengthDecode(code, sizeof code, out, sizeof out));
    EXPECT_EQ(0, memcmp("abcxx", out, 5));
    // The same code needs 5 output bytes, so room for 4 gives −1.
    EXPECT_EQ(-1, U_SBKSLWRAPPER_s32RunLengthDecode(code, sizeof code, out, 4)) << "a count past the end";
    const U8 cut[] = {5, 'a'};
    // The count promises 5 literal bytes but only one follows.
    EXPECT_EQ(-1, U_SBKSLWRAPPER_s32RunLengthDecode(cut, sizeof cut, out, sizeof out));
}

TEST_F(ZeroLine, TilesAreFoundInTheirSubFile)
{
    ASSERT_TRUE(Load("--scene water --subfiles 2 --missing-cell 6"));
    // The whole 4 × 4 grid is water, so no points come back; the tile lookups follow this
    // extraction.
    ASSERT_TRUE(Extract(10, 10, 790, 790).points.empty());
    for (S32 cell = 0; cell < 16; ++cell)
        EXPECT_EQ(cell != 6, U_SBKSLWRAPPER_s32GetSbkTile(cell) > 0) << cell;
    EXPECT_EQ(0, U_SBKSLWRAPPER_s32GetSbkTile(16));
    EXPECT_EQ(0, U_SBKSLWRAPPER_s32GetSbkTile(-1));
}

TEST_F(ZeroLine, ACellOutsideEverySubFileHasNoTile)
{
    const std::string board = Card("--scene dot-land --cols 2 --rows 1 --level 20 --prefix nb");
    // Bounds that cover column 0 only, short of column 1 (touching edges overlap).
    const int32_t bounds[4] = {500000, 5500000, 500150, 5500200};
    std::ofstream(s_root + board + "Shoalbk/nb20X.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bounds), sizeof bounds);
    ASSERT_TRUE(U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard(board.c_str(), 0));
    // Only column 0's tile yields points: 2041, not the 4082 of both.
    EXPECT_EQ(kDotOnLand, int(Extract(-10, -10, 410, 210).points.size()));
    EXPECT_EQ(0, U_SBKSLWRAPPER_s32GetSbkTile(1));
}

struct SceneCase {
    const char* options;
    int points;
};

TEST_F(ZeroLine, ZeroDepthPixelsAndTheEdgeBand)
{
    const SceneCase cases[] = {
        {"--scene dot-land --cols 1 --rows 1", kDotOnLand},
        {"--scene dot-water --cols 1 --rows 1", 1},
        {"--scene water --cols 1 --rows 1", 0},
        // The zero-depth colour names a symbol outside the table: only the band is left.
        {"--scene dot-land --cols 1 --rows 1 --defect palette-outside", kDotOnLand - 9},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(c.options)) << c.options;
        const Result r = Extract(-50, -50, 250, 250);
        EXPECT_EQ(c.points, int(r.points.size())) << c.options;
        for (size_t i = 0; i < r.points.size(); ++i) {
            // Every point returned, dot or band, overwrites the prefilled 5 with depth 0 and bt
            // −1.
            EXPECT_EQ(0.0f, r.depth[i]);
            EXPECT_EQ(-1.0f, r.bt[i]);
        }
    }
}

TEST_F(ZeroLine, TheDotLiesWhereItWasDrawn)
{
    ASSERT_TRUE(Load("--scene dot-water --cols 1 --rows 1"));
    const Result r = Extract(-50, -50, 250, 250);
    ASSERT_EQ(1u, r.points.size());
    double n, e;
    LLtoUTM(CL_WGS84, r.points[0].lat, r.points[0].lon, &n, &e, 32, nullptr, 1);
    // Column 100, stored row 60, pixels of 0.78125 m.
    EXPECT_NEAR(kE + 100.5 * 0.78125, e, 0.5);
    EXPECT_NEAR(kN + 60.5 * 0.78125, n, 0.5);
}

TEST_F(ZeroLine, HemisphereTail)
{
    struct {
        const char* options;
        int hemisphere;
    } cases[] = {{"--scene dot-water --cols 1 --rows 1 --south", 0},
                 {"--scene dot-water --cols 1 --rows 1 --south --tail byte-hemi", 0},
                 // Any other tail leaves the card in the north.
                 {"--scene dot-water --cols 1 --rows 1 --south --tail odd", 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(c.options));
        // Room 100 is enough for the single dot; the hemisphere is used only to convert the
        // rectangle.
        const Result r = Extract(-50, -50, 250, 250, 100, c.hemisphere);
        ASSERT_EQ(1u, r.points.size()) << c.options;
        EXPECT_EQ(c.hemisphere == 0, r.points[0].lat < 0) << c.options;
    }
}

TEST_F(ZeroLine, FullBufferStopsAtItsRoom)
{
    ASSERT_TRUE(Load("--scene dot-land --cols 1 --rows 1"));
    const Point a = LatLon(kE - 50, kN - 50), b = LatLon(kE + 250, kN + 250);
    ASSERT_TRUE(U_SHORELINEEXTRACTOR_bPrepareSLTiling(a.lat, b.lat, a.lon, b.lon));
    // Prefilled with 99 and 9 so the slots outside the start and end indices can be seen
    // untouched.
    std::vector<double> lat(14, 99), lon(14, 99);
    std::vector<float> d(14, 9), bt(14, 9);
    // Starting at 2 with an end of 12 leaves room for 10 of the 2041 points, written into slots 2
    // to 11.
    EXPECT_EQ(10, U_SHORELINEEXTRACTOR_s32GetSL(lat.data(), lon.data(), d.data(), bt.data(), 2, 12));
    EXPECT_EQ(99, lat[0]);
    EXPECT_EQ(99, lat[1]);
    EXPECT_NE(99, lat[11]);
    EXPECT_EQ(99, lat[12]);
    // A start equal to the end leaves no room, so nothing is written.
    EXPECT_EQ(0, U_SHORELINEEXTRACTOR_s32GetSL(lat.data(), lon.data(), d.data(), bt.data(), 12, 12));
}

TEST_F(ZeroLine, PointsStayInsideTheRectangleAndOnTheShoreOrTheEdges)
{
    ASSERT_TRUE(Load("--scene shore --cols 2 --rows 2"));
    const Result all = Extract(-10, -10, 410, 410);
    // Stopping at 200 m north keeps the rectangle out of the grid's top row of cells.
    const Result half = Extract(-10, -10, 410, 200);
    ASSERT_GT(all.points.size(), 1000u);
    ASSERT_GT(half.points.size(), 100u);
    EXPECT_LT(half.points.size(), all.points.size());
    const Point top = LatLon(kE + 200, kN + 200);
    for (const Point& p : half.points) {
        EXPECT_LE(p.lat, top.lat + 1e-9);
        double n, e;
        LLtoUTM(CL_WGS84, p.lat, p.lon, &n, &e, 32, nullptr, 1);
        // Pixel coordinates across the 512 × 512 pixels of the 2 × 2 tiles.
        const double px = (e - kE) / 0.78125, py = (n - kN) / 0.78125;
        // The shore circle: radius 0.35 of the 512-pixel grid round its centre.
        const double fromShore = fabs(hypot(px - 256, py - 256) - 0.35 * 512);
        // Distance in pixels to the nearest tile edge inside each 256-pixel tile.
        const double fromEdge = fmin(fmin(fmod(px, 256), 256 - fmod(px, 256)), fmin(fmod(py, 256), 256 - fmod(py, 256)));
        EXPECT_TRUE(fromShore < 3 || fromEdge < 3) << px << " " << py;
    }
}

struct FaultCase {
    const char* defect;
    int points; // of a two-cell card, cell 0 (or the whole file) bad
};

TEST_F(ZeroLine, BadTilesAndIndexesAreSkipped)
{
    const FaultCase cases[] = {
        {"tile-short", kDotOnLand},         {"tile-long", kDotOnLand},
        {"tile-lzo-garbage", kDotOnLand},   {"length-huge", kDotOnLand},
        {"length-negative-skip", kDotOnLand}, {"per-rec-65", 0},
        {"levels-9", 0},                    {"first-index-beyond", 0},
        {"index-loop", 0},
    };
    ASSERT_TRUE(Load("--scene dot-land --cols 2 --rows 1"));
    // Both cells intact: 2 × 2041 = 4082 points, the baseline the faults are measured against.
    EXPECT_EQ(2 * kDotOnLand, int(Extract(-10, -10, 410, 210).points.size()));
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(std::string("--scene dot-land --cols 2 --rows 1 --defect ") + c.defect)) << c.defect;
        // A bad tile loses only cell 0, leaving cell 1's 2041 points; a bad index loses the whole
        // file.
        EXPECT_EQ(c.points, int(Extract(-10, -10, 410, 210).points.size())) << c.defect;
    }
}

TEST_F(ZeroLine, MapGeneratorMarksTheOverlayRedrawn)
{
    // The database is reset before and after, so the flags read below come from this call alone
    // and none carry into other tests.
    H_DATABASE_vInit();
    EXPECT_TRUE(U_MAPGENERATOR_bSetDwlUpdated());
    for (FOURCHARID id : {FCID_CDWD, FCID_CALL}) {
        U32 v = 0;
        BOOLEAN valid = FALSE;
        EXPECT_TRUE(H_DATABASE_bFetchU32(id, &v, &valid, nullptr));
        EXPECT_TRUE(valid);
        // Both flags hold TRUE and are marked valid.
        EXPECT_EQ(U32(TRUE), v);
    }
    H_DATABASE_vInit();
}

TEST_F(ZeroLine, MapGeneratorMarksTheOverlayChangedUnderAMovingCursor)
{
    H_DATABASE_vInit();
    EXPECT_TRUE(U_MAPGENERATOR_bSetAclUpdated());
    const struct {
        FOURCHARID id;
        bool set;
    } cases[] = {{FCID_CACD, true}, {FCID_CALL, true}, {FCID_CDWD, false}};
    for (const auto& c : cases) {
        U32 v = 0;
        H_DATABASE_bFetchU32(c.id, &v, nullptr, nullptr);
        EXPECT_EQ(c.set ? U32(TRUE) : U32(FALSE), v) << c.id;
    }
    H_DATABASE_vInit();
}

} // namespace

// The chart raster layer's generated art: geometry against the reference, the symbols'
// self-identification, hot spots, padding, patterns, fonts and palettes.
#include "graphics/art_sets.h"
#include "graphics/gfx_canvas.h"
#include "graphics/gr_art.h"
#include "graphics/gr_symbol.h"
#include "support/t_golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using arttest::SetCase;

namespace {

SINT Row4(SINT w) { return ((w + 1) / 2 + 3) / 4 * 4; }
SINT Row1(SINT w) { return (w + 7) / 8; }

// Pixel (x, y), y up, of symbol i.
int Nibble(const SetCase& s, SINT i, SINT x, SINT y)
{
    U8 b = s.data[i * s.bytes + y * Row4(s.w) + x / 2];
    return (x & 1) ? b & 0xF : b >> 4;
}

const GR_ART_SET* Generated(const GR_ART_SET* sets, SINT n, const U8* data)
{
    for (SINT i = 0; i < n; i++)
        if (sets[i].pData == data)
            return &sets[i];
    return nullptr;
}

// The 15 bits of the identification strip: slot in 0-6, index in 7-14; -1 when a strip
// pixel is neither 0 nor 15.
int Strip(const SetCase& s, SINT i)
{
    int id = 0;
    for (int bit = 0; bit < 15; bit++) {
        int c = Nibble(s, i, 1 + bit % (s.w - 2), 1 + bit / (s.w - 2));
        if (c != 0 && c != 15)
            return -1;
        id |= (c == 0) << bit;
    }
    return id;
}

TEST(ChartArt, SymbolSetsHaveTheirSlotGeometryAndCount)
{
    EXPECT_EQ(GR_ART_nChartBitmaps, (SINT)arttest::SymbolSets().size());
    std::set<SINT> slots;
    int total = 0;
    for (const SetCase& s : arttest::SymbolSets()) {
        SCOPED_TRACE(s.name);
        const GR_ART_SET* g = Generated(GR_ART_asChartBitmaps, GR_ART_nChartBitmaps, s.data);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::string(g->pszName), s.name);
        EXPECT_EQ(g->nSlot, s.slot);
        EXPECT_EQ(g->nWidth, s.w);
        EXPECT_EQ(g->nHeight, s.h);
        EXPECT_EQ(g->nBytesPer, s.bytes);
        EXPECT_EQ(g->nCount, s.count);
        EXPECT_EQ(Row4(s.w) * s.h, s.bytes);
        slots.insert(s.slot);
        total += s.count;
    }
    EXPECT_EQ(slots.size(), arttest::SymbolSets().size());
    EXPECT_EQ(total, 861);
    EXPECT_EQ(slots.count(54), 0u);
}

// The set with its placeholders in place of the drawn symbols.
SetCase Ids(const SetCase& s)
{
    SetCase c = s;
    c.data = arttest::IdsOf(s.name);
    EXPECT_NE(c.data, nullptr) << s.name;
    return c;
}

TEST(ChartArt, EverySymbolIdentifiesItselfAndUsesOnlyItsFrameStripAndMarks)
{
    for (const SetCase& set : arttest::SymbolSets()) {
        SCOPED_TRACE(set.name);
        const SetCase s = Ids(set);
        ASSERT_NE(s.data, nullptr);
        const int frame = Nibble(s, 0, 0, 0 + s.h - 1);
        EXPECT_TRUE(frame != 0 && frame != 7 && frame != 9 && frame != 12 && frame != 15) << frame;
        const int stripRows = (15 + s.w - 3) / (s.w - 2);
        for (SINT i = 0; i < s.count; i++) {
            ASSERT_EQ(Strip(s, i), s.slot | (i << 7)) << "symbol " << i;
            for (SINT y = 0; y < s.h; y++)
                for (SINT x = 0; x < s.w; x++) {
                    const int c = Nibble(s, i, x, y);
                    const bool edge = x == 0 || y == 0 || x == s.w - 1 || y == s.h - 1;
                    const int bit = (y - 1) * (s.w - 2) + (x - 1);
                    const bool strip = !edge && y <= stripRows && bit < 15;
                    if (c == 9 || c == 12 || strip)
                        continue;
                    ASSERT_EQ(c, edge ? frame : 7) << "symbol " << i << " at " << x << "," << y;
                }
        }
    }
}

TEST(ChartArt, HotSpotsLieOnTheirMarkedPixel)
{
    for (const SetCase& set : arttest::SymbolSets()) {
        SCOPED_TRACE(set.name);
        const SetCase s = Ids(set);
        ASSERT_NE(s.data, nullptr);
        for (SINT i = 0; i < s.count; i++) {
            int marks9 = 0;
            for (SINT y = 0; y < s.h; y++)
                for (SINT x = 0; x < s.w; x++)
                    marks9 += Nibble(s, i, x, y) == 9;
            ASSERT_EQ(marks9, 1) << "symbol " << i;
            const PIXELPOS main = s.pivots[0][i];
            ASSERT_TRUE(main.px >= 0 && main.px < s.w && main.py >= 0 && main.py < s.h) << "symbol " << i;
            ASSERT_EQ(Nibble(s, i, main.px, main.py), 9) << "symbol " << i;
            for (size_t k = 1; k < s.pivots.size(); k++) {
                const PIXELPOS p = s.pivots[k][i];
                const bool same = p.px == main.px && p.py == main.py;
                ASSERT_TRUE(p.px >= 0 && p.px < s.w && p.py >= 0 && p.py < s.h) << "symbol " << i;
                ASSERT_EQ(Nibble(s, i, p.px, p.py), same ? 9 : 12) << "symbol " << i;
            }
        }
    }
}

bool SameSymbol(const SetCase& a, const SetCase& b, SINT i)
{
    return std::equal(a.data + i * a.bytes, a.data + (i + 1) * a.bytes, b.data + i * b.bytes);
}

// Topmarks stand above the buoy or beacon they crown, away from the hot spot.
bool IsTopmark(const SetCase& s, SINT i)
{
    return ((s.slot == 52 || s.slot == 53) && i >= 163) || (s.slot == 60 && i >= 140);
}

// A drawn symbol is a figure on transparent ground that cannot pass for a placeholder,
// and stands on its hot spot; a symbol not drawn is its placeholder.
TEST(ChartArt, DrawnSymbolsAreFiguresOnTheirHotSpotAndTheRestPlaceholders)
{
    int drawn = 0;
    for (const SetCase& set : arttest::SymbolSets()) {
        SCOPED_TRACE(set.name);
        const SetCase ids = Ids(set);
        ASSERT_NE(ids.data, nullptr);
        for (SINT i = 0; i < set.count; i++) {
            if (!GR_ART_bIsDrawn(set.slot, i)) {
                ASSERT_TRUE(SameSymbol(set, ids, i)) << "symbol " << i;
                continue;
            }
            drawn++;
            ASSERT_NE(Strip(set, i), set.slot | (i << 7)) << "symbol " << i;
            int ink = 0, nearHotSpot = 0;
            const PIXELPOS hot = set.pivots[0][i];
            const SINT near = std::max<SINT>(3, set.w / 8); // rings drawn round the position
            for (SINT y = 0; y < set.h; y++)
                for (SINT x = 0; x < set.w; x++)
                    if (Nibble(set, i, x, y) != 7) {
                        ink++;
                        nearHotSpot += std::abs(x - hot.px) <= near && std::abs(y - hot.py) <= near;
                    }
            EXPECT_GT(ink, 3) << "symbol " << i;
            EXPECT_LT(ink, set.w * set.h) << "symbol " << i;
            if (!IsTopmark(set, i)) {
                EXPECT_GT(nearHotSpot, 0) << "symbol " << i;
            }
        }
    }
    EXPECT_FALSE(GR_ART_bIsDrawn(54, 0));
    EXPECT_FALSE(GR_ART_bIsDrawn(53, 179));
    EXPECT_FALSE(GR_ART_bIsDrawn(53, -1));
    EXPECT_GT(drawn, 600);
}

// No symbol of the installed art is left its placeholder box.
TEST(ChartArt, EverySymbolIsDrawn)
{
    for (const SetCase& set : arttest::SymbolSets())
        for (SINT i = 0; i < set.count; i++)
            EXPECT_TRUE(GR_ART_bIsDrawn(set.slot, i)) << set.name << " " << i;
}

// The families a boater looks for are drawn in every size they come in.
TEST(ChartArt, TheCommonChartObjectsAreDrawn)
{
    struct Range {
        const char* what;
        SINT slot, first, last;
    } const ranges[] = {
        {"beacons", 53, 0, 23},          {"buoys", 53, 24, 162},         {"topmarks", 53, 163, 178},
        {"large beacons", 52, 0, 23},    {"large buoys", 52, 24, 162},   {"large topmarks", 52, 163, 178},
        {"small navaids", 60, 0, 155},   {"lights", 57, 0, 13},          {"large lights", 51, 0, 13},
        {"light flares", 64, 0, 24},     {"large flares", 63, 0, 5},     {"wrecks rocks", 58, 0, 12},
        {"large wrecks rocks", 61, 0, 12}, {"small wrecks rocks", 56, 0, 11}, {"anchorage", 55, 0, 0},
        {"church chimney", 55, 4, 5},    {"landmark", 55, 21, 21},       {"masts", 55, 29, 30},
        {"towers", 55, 46, 47},          {"wind", 55, 50, 51},           {"name plates", 55, 39, 40},
        {"large landmarks", 50, 50, 51}, {"coastguard station", 55, 3, 3}, {"signal station", 55, 38, 38},
        {"large coastguard station", 50, 3, 3}, {"large signal station", 50, 38, 38},
        {"harbour", 67, 1, 1},           {"harbour master", 67, 8, 8},   {"fuel", 67, 11, 11},
        {"slipway", 67, 14, 14},         {"marina", 67, 21, 21},         {"large marina", 68, 21, 21},
        {"bench mark", 55, 1, 1},        {"cemetery", 55, 7, 7},         {"dish aerial", 55, 11, 11},
        {"fish haven", 55, 16, 16},      {"marine farm", 55, 23, 23},    {"pilot boarding place", 55, 33, 33},
        {"rescue station", 55, 36, 36},  {"tanks and silos", 55, 43, 48}, {"large fish haven", 50, 16, 16},
        {"large pilot boarding place", 50, 33, 33}, {"large rescue station", 50, 36, 36},
        {"large tanks and silos", 50, 43, 48}, {"track and route", 59, 0, 25}, {"large track and route", 62, 0, 25},
        {"panoramic photos", 65, 0, 15}, {"large panoramic photos", 66, 0, 15}, {"port services", 67, 0, 28},
        {"large port services", 68, 0, 28},
    };
    for (const Range& r : ranges)
        for (SINT i = r.first; i <= r.last; i++)
            EXPECT_TRUE(GR_ART_bIsDrawn(r.slot, i)) << r.what << " " << i;
}

// Pixels of colour c in symbol i: count and lowest row (-1 when none).
std::pair<int, int> Ink(const SetCase& s, SINT i, int c)
{
    int n = 0, low = -1;
    for (SINT y = s.h - 1; y >= 0; y--)
        for (SINT x = 0; x < s.w; x++)
            if (Nibble(s, i, x, y) == c)
                n++, low = y;
    return {n, low};
}

const SetCase& SetNamed(const char* name)
{
    for (const SetCase& s : arttest::SymbolSets())
        if (std::string(s.name) == name)
            return s;
    ADD_FAILURE() << name;
    return arttest::SymbolSets()[0];
}

// Lowest row of the cores of colour c in symbol i: pixels whose eight neighbours share
// their colour, so a body's bands and not its outline or small marks; -1 when none.
int LowestCore(const SetCase& s, SINT i, int c)
{
    for (SINT y = 1; y + 1 < s.h; y++)
        for (SINT x = 1; x + 1 < s.w; x++) {
            bool core = true;
            for (SINT dy = -1; dy <= 1 && core; dy++)
                for (SINT dx = -1; dx <= 1 && core; dx++)
                    core = Nibble(s, i, x + dx, y + dy) == c;
            if (core)
                return y;
        }
    return -1;
}

// Where the chart engine looks a symbol up by its index, the picture there has the
// object's colours: a wrong offset in the table would put another member there.
TEST(ChartArt, DrawnSymbolsCarryTheirObjectsColours)
{
    // Black parts are drawn in the symbol ink.
    constexpr int K = 1, WHITE = 15, RED = 9, GREEN = 10, YELLOW = 11, TINT = 6, BLUE = 12, MAGENTA = 13;
    struct Case {
        const char* set;
        SINT index;
        const char* what;
        std::vector<int> has, lacks;
        int above = -1, below = -1; // the band of colour `above` is higher than that of `below`
    } const cases[] = {
        {"Icon_Table_Navaids", 38, "red can", {RED}, {GREEN, YELLOW}},
        {"Icon_Table_Navaids", 39, "green can", {GREEN}, {RED}},
        {"Icon_Table_Navaids", 61, "red conical", {RED}, {GREEN}},
        {"Icon_Table_Navaids", 62, "green conical", {GREEN}, {RED}},
        {"Icon_Table_Navaids", 67, "red-green-red conical", {RED, GREEN}, {YELLOW}},
        {"Icon_Table_Navaids", 86, "north cardinal pillar", {K, YELLOW}, {RED}, K, YELLOW},
        {"Icon_Table_Navaids", 87, "south cardinal pillar", {K, YELLOW}, {RED}, YELLOW, K},
        {"Icon_Table_Navaids", 90, "isolated danger pillar", {K, RED}, {YELLOW, GREEN}},
        {"Icon_Table_Navaids", 91, "safe water pillar", {RED, WHITE}, {GREEN, YELLOW}},
        {"Icon_Table_Navaids", 80, "special mark pillar", {YELLOW}, {RED, GREEN}},
        {"Icon_Table_Navaids", 13, "isolated danger beacon", {K, RED}, {YELLOW}},
        {"Icon_Table_Navaids", 143, "green simplified buoy", {GREEN}, {RED}},
        {"Icon_Table_Navaids", 176, "red cone topmark", {RED}, {GREEN}},
        {"Icon_Table_Navaids", 159, "radar reflector", {1}, {MAGENTA, RED}},
        {"Icon_Table_Navaids", 161, "racon", {MAGENTA}, {RED, WHITE}},
        {"Icon_Table_Navaids", 162, "retro-reflector", {WHITE, 1}, {MAGENTA}},
        {"OE_Icon_Table_Navaids_CO", 161, "large racon", {MAGENTA}, {RED}},
        {"OE_Icon_Table_Navaids_CO", 38, "large red can", {RED}, {GREEN}},
        {"Icon_Table_SMNavaids", 34, "small red can", {RED}, {GREEN}},
        {"Icon_Table_SMNavaids", 58, "small green conical", {GREEN}, {RED}},
        {"Icon_Table_Lights", 2, "red flare", {RED}, {GREEN}},
        {"Icon_Table_Lights", 3, "green flare", {GREEN}, {RED}},
        {"Icon_Table_Lights", 1, "white flare, drawn yellow", {YELLOW}, {RED, GREEN}},
        {"Icon_Table_Small_Lights", 14, "lighthouse with red flare", {RED}, {GREEN}},
        {"Icon_Table_Small_Lights", 19, "tall tower with green flare", {GREEN}, {RED}},
        {"Icon_Table_WRO", 7, "dangerous wreck", {K, TINT}, {WHITE}},
        {"Icon_Table_WRO", 12, "dangerous wreck at night", {WHITE, TINT}, {K}},
        {"Icon_Table_SmallWRO", 6, "small dangerous wreck", {K, TINT}, {WHITE}},
        {"Icon_Table_Point", 0, "anchorage", {MAGENTA}, {K}},
        {"Icon_Table_PSGII", 21, "marina", {BLUE, WHITE}, {RED}},
        {"Icon_Table_Point", 35, "rectangular name plate", {WHITE}, {0}},
        {"Icon_Table_Point", 40, "crown name plate", {1}, {WHITE, 0}},
        {"Icon_Table_Point", 16, "fish haven", {K}, {MAGENTA, RED}},
        {"Icon_Table_Point", 33, "pilot boarding place", {MAGENTA}, {RED}},
        {"Icon_Table_Point", 36, "rescue station", {RED}, {MAGENTA}},
        {"Icon_Table_TrackRoute", 0, "calling-in point", {MAGENTA}, {RED, K}},
        {"OE_Icon_Table_TrackRoute_CO", 9, "large one-way arrow", {MAGENTA}, {RED}},
        {"Icon_Table_Panoromic", 3, "panoramic photo", {K, MAGENTA}, {RED}},
        {"Icon_Table_PSGII", 10, "fishing equipment", {BLUE, WHITE}, {RED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.index) + " " + c.what);
        const SetCase& s = SetNamed(c.set);
        ASSERT_TRUE(GR_ART_bIsDrawn(s.slot, c.index));
        for (int k : c.has)
            EXPECT_GT(Ink(s, c.index, k).first, 0) << "colour " << k;
        for (int k : c.lacks)
            EXPECT_EQ(Ink(s, c.index, k).first, 0) << "colour " << k;
        if (c.above >= 0) {
            EXPECT_GT(LowestCore(s, c.index, c.above), LowestCore(s, c.index, c.below));
        }
    }
}

// Bearing (degrees clockwise from north) from the hot spot to the farthest pixel of
// colour c in symbol i.
double FarthestBearing(const SetCase& s, SINT i, int c)
{
    const PIXELPOS hot = s.pivots[0][i];
    double best = -1, bearing = 0;
    for (SINT y = 0; y < s.h; y++)
        for (SINT x = 0; x < s.w; x++) {
            const double dx = x - hot.px, dy = y - hot.py, d = dx * dx + dy * dy;
            if (Nibble(s, i, x, y) == c && d > best)
                best = d, bearing = std::fmod(std::atan2(dx, dy) * 180 / M_PI + 360, 360);
        }
    return bearing;
}

double AngleApart(double a, double b, double period)
{
    const double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

// The arrows of the calling-in points and of the panoramic photos point where the
// engine's index says: one-way arrows and photos at 22.5 degrees a step from north,
// two-way arrows along their axis.
TEST(ChartArt, ArrowsPointAlongTheirSymbolsBearing)
{
    constexpr int MAGENTA = 13;
    for (const char* name : {"Icon_Table_TrackRoute", "OE_Icon_Table_TrackRoute_CO"}) {
        const SetCase& s = SetNamed(name);
        for (SINT k = 0; k < 16; k++)
            EXPECT_LE(AngleApart(FarthestBearing(s, 1 + k, MAGENTA), k * 22.5, 360), 8.0) << name << " one-way " << k;
        for (SINT k = 0; k < 8; k++)
            EXPECT_LE(AngleApart(FarthestBearing(s, 17 + k, MAGENTA), k * 22.5, 180), 8.0) << name << " two-way " << k;
    }
    for (const char* name : {"Icon_Table_Panoromic", "OE_Icon_Table_Panoromic"}) {
        const SetCase& s = SetNamed(name);
        for (SINT k = 0; k < 16; k++)
            EXPECT_LE(AngleApart(FarthestBearing(s, k, MAGENTA), k * 22.5, 360), 8.0) << name << " " << k;
    }
}

TEST(ChartArt, InformationViewHotSpotsDifferOnlyWhereListed)
{
    const std::set<SINT> differ = {3, 35, 38, 39, 40};
    for (SINT i = 0; i < 54; i++) {
        const bool same = Pivot_Table_Point_ObjInfo[i].px == Pivot_Table_Point_PLTK[i].px &&
                          Pivot_Table_Point_ObjInfo[i].py == Pivot_Table_Point_PLTK[i].py;
        EXPECT_EQ(same, differ.count(i) == 0) << "symbol " << i;
    }
    EXPECT_EQ(Pivot_Table_Point, Pivot_Table_Point_PLTK);
    EXPECT_EQ(OE_Icon_Table_TrackRoute, OE_Icon_Table_TrackRoute_CO);
    EXPECT_EQ(OE_Pivot_Table_TrackRoute, OE_Pivot_Table_TrackRoute_CO);
    EXPECT_EQ(OE_Icon_Table_Navaids, OE_Icon_Table_Navaids_CO);
    EXPECT_EQ(OE_Pivot_Table_Navaids, OE_Pivot_Table_Navaids_CO);
    EXPECT_EQ(OE_Icon_Table_Point, OE_Icon_Table_Point_CO);
    EXPECT_EQ(OE_Pivot_Table_Point, OE_Pivot_Table_Point_CO);
}

TEST(ChartArt, SymbolPaddingIsZero)
{
    for (const SetCase& s : arttest::SymbolSets()) {
        SCOPED_TRACE(s.name);
        for (SINT i = 0; i < s.count; i++)
            for (SINT y = 0; y < s.h; y++) {
                const U8* row = s.data + i * s.bytes + y * Row4(s.w);
                if (s.w & 1) {
                    ASSERT_EQ(row[s.w / 2] & 0xF, 0) << "symbol " << i << " row " << y;
                }
                for (SINT b = (s.w + 1) / 2; b < Row4(s.w); b++)
                    ASSERT_EQ(row[b], 0) << "symbol " << i << " row " << y;
            }
    }
}

std::vector<U8> Pattern(const SetCase& s, SINT i) { return {s.data + i * s.bytes, s.data + (i + 1) * s.bytes}; }

TEST(ChartArt, PatternSetsHaveTheirGeometryDistinctPatternsAndZeroPadding)
{
    EXPECT_EQ(GR_ART_nChartPatterns, (SINT)arttest::PatternSets().size());
    for (const SetCase& s : arttest::PatternSets()) {
        SCOPED_TRACE(s.name);
        const GR_ART_SET* g = Generated(GR_ART_asChartPatterns, GR_ART_nChartPatterns, s.data);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nSlot, s.slot);
        EXPECT_EQ(g->nWidth, s.w);
        EXPECT_EQ(g->nHeight, s.h);
        EXPECT_EQ(g->nBytesPer, s.bytes);
        EXPECT_EQ(g->nCount, s.count);
        EXPECT_EQ(Row1(s.w) * s.h, s.bytes);
        std::set<std::vector<U8>> seen;
        for (SINT i = 0; i < s.count; i++) {
            std::vector<U8> p = Pattern(s, i);
            EXPECT_TRUE(seen.insert(p).second) << "pattern " << i << " repeats another";
            EXPECT_NE(std::count(p.begin(), p.end(), 0), (long)p.size()) << "pattern " << i << " is empty";
            if (s.w % 8) {
                for (SINT y = 0; y < s.h; y++)
                    ASSERT_EQ(p[y * Row1(s.w) + Row1(s.w) - 1] & (0xFF >> (s.w % 8)), 0) << "pattern " << i;
            }
        }
    }
}

// The on/off steps of a line pattern, in drawing order.
std::string Steps(const U8* p, int n)
{
    std::string s;
    for (int k = 0; k < n; k++)
        s += (p[k / 8] >> (7 - k % 8)) & 1 ? '#' : '.';
    return s;
}

TEST(ChartArt, LinePatternsStartSolidAndNavigationLinesStartDotted)
{
    EXPECT_EQ(Steps(PL_Pattern_Table8x8, 64), std::string(64, '#'));
    EXPECT_EQ(Steps(PL_Pattern_Table8x8 + 3 * 8, 16), "###.....###.....");
    EXPECT_EQ(Steps(PL_Pattern_Table8x8 + 9 * 8, 16), "###......#......");
    ASSERT_EQ(GR_ART_nNavPatterns, 1);
    const GR_ART_SET& nav = GR_ART_asNavPatterns[0];
    EXPECT_EQ(nav.nSlot, arttest::kNavPatternSlot);
    EXPECT_EQ(nav.nWidth, 8);
    EXPECT_EQ(nav.nHeight, 8);
    EXPECT_EQ(nav.nBytesPer, 8);
    std::string dotted;
    for (int k = 0; k < 32; k++)
        dotted += "#.";
    EXPECT_EQ(Steps(nav.pData, 64), dotted);
}

TEST(ChartArt, FillPatternsFollowTheirDirection)
{
    const SetCase& s = arttest::PatternSets()[4]; // 105 x 105
    const GR_SET set = {s.data, s.w, s.h, s.bytes, s.count};
    // Index 0: rows every 3 pixels; 1: columns; 2: along x = y; 3: along x = -y; 4: rows
    // every 4 pixels.
    EXPECT_TRUE(gr_bPatternBit(&set, 0, 17, 3));
    EXPECT_FALSE(gr_bPatternBit(&set, 0, 17, 4));
    EXPECT_TRUE(gr_bPatternBit(&set, 1, 3, 17));
    EXPECT_FALSE(gr_bPatternBit(&set, 1, 4, 17));
    EXPECT_TRUE(gr_bPatternBit(&set, 2, 40, 40));
    EXPECT_FALSE(gr_bPatternBit(&set, 2, 40, 41));
    EXPECT_TRUE(gr_bPatternBit(&set, 3, 40, 41));
    EXPECT_FALSE(gr_bPatternBit(&set, 3, 40, 40));
    EXPECT_TRUE(gr_bPatternBit(&set, 4, 0, 4));
    EXPECT_FALSE(gr_bPatternBit(&set, 4, 0, 3));
}

TEST(ChartArt, NavigationBitmapsAreOneBitmapSetsInInstallOrder)
{
    ASSERT_EQ(GR_ART_nNavBitmaps, (SINT)arttest::NavBitmaps().size());
    for (SINT i = 0; i < GR_ART_nNavBitmaps; i++) {
        const GR_ART_SET& g = GR_ART_asNavBitmaps[i];
        const arttest::NavCase& e = arttest::NavBitmaps()[i];
        SCOPED_TRACE(g.pszName);
        EXPECT_EQ(g.nSlot, e.slot);
        EXPECT_EQ(g.nWidth, e.w);
        EXPECT_EQ(g.nHeight, e.h);
        EXPECT_EQ(g.nBytesPer, Row4(e.w) * e.h);
        EXPECT_EQ(g.nCount, 1);
        int drawn = 0;
        for (SINT y = 0; y < e.h; y++)
            for (SINT x = 0; x < e.w; x++)
                drawn += ((g.pData[y * Row4(e.w) + x / 2] >> ((x & 1) ? 0 : 4)) & 0xF) != 7;
        EXPECT_GT(drawn, 0);
        if (e.w > 3) {
            EXPECT_LT(drawn, e.w * e.h) << "a shape on transparent ground";
        }
    }
}

// ---- Fonts.

struct FontCase {
    const char* name;
    void (*init)(GR_FONT*);
    SINT w, h, desc;
};

const FontCase kFonts[] = {
    {"06x09", fnt_INIT_Rudiraras06x09, 6, 9, 2},
    {"06x11", fnt_INIT_Rudiraras06x11, 6, 11, 2},
    {"09x15", fnt_INIT_Rudiraras09x15, 9, 15, 3},
    {"12x17", fnt_INIT_Rudiraras12x17_OldEy, 12, 17, 4},
    {"12x21", fnt_INIT_Rudiraras12x21_OldEy, 12, 21, 4},
    {"18x29", fnt_INIT_Rudiraras18x29_OldEy, 18, 29, 6},
};

bool Ink(const GR_FONT& f, int code, int x, int y /* row from the top */)
{
    const U8* g = f.pGlyphs + code * f.nHeight * f.nBytesPerRow;
    return (g[y * f.nBytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

// Rows from the top holding ink, first and last; {-1, -1} for a blank glyph.
std::pair<int, int> InkRows(const GR_FONT& f, int code)
{
    int first = -1, last = -1;
    for (int y = 0; y < f.nHeight; y++)
        for (int x = 0; x < f.nWidth; x++)
            if (Ink(f, code, x, y)) {
                if (first < 0)
                    first = y;
                last = y;
            }
    return {first, last};
}

TEST(ChartArt, FontsHaveTheirCellsAndGlyphsOnTheBaseline)
{
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(c.name);
        GR_FONT f{};
        c.init(&f);
        ASSERT_NE(f.pGlyphs, nullptr);
        EXPECT_EQ(f.nWidth, c.w);
        EXPECT_EQ(f.nHeight, c.h);
        EXPECT_EQ(f.nDescender, c.desc);
        EXPECT_EQ(f.nBytesPerRow, Row1(c.w));
        const int baseline = c.h - c.desc - 1; // last row above the descender
        for (int code : {'H', 'x', '0', 'E'})
            EXPECT_EQ(InkRows(f, code).second, baseline) << (char)code;
        for (int code : {'g', 'p', 'y'})
            EXPECT_GT(InkRows(f, code).second, baseline) << (char)code;
        EXPECT_LT(InkRows(f, 0xB0).second, baseline) << "the degree sign sits high";
    }
}

TEST(ChartArt, FontsCoverAsciiAndLatin1AndLeaveOtherCodesBlank)
{
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(c.name);
        GR_FONT f{};
        c.init(&f);
        for (int code = 0; code < 256; code++) {
            const bool printable = (code > 0x20 && code < 0x7F) || code > 0xA0;
            EXPECT_EQ(InkRows(f, code).first >= 0, printable) << "code " << code;
            // Padding bits right of the cell stay clear.
            for (int y = 0; y < f.nHeight; y++)
                for (int x = f.nWidth; x < f.nBytesPerRow * 8; x++)
                    ASSERT_FALSE(Ink(f, code, x, y)) << "code " << code;
        }
        EXPECT_GE(InkRows(f, '_').first, 0);
    }
}

// ---- Palettes.

int Luma(COLOR c) { return ((c >> 11) & 31) * 2 * 30 + ((c >> 5) & 63) * 59 + (c & 31) * 2 * 11; }

TEST(ChartArt, PaletteEntriesAreDistinctAndKeepTheirMeaningDayAndNight)
{
    struct {
        const char* name;
        const COLOR* p;
        int n;
    } const palettes[] = {
        {"chart day", acCartographyPaletteWhiteBackground, GR_ART_CHART_PALETTE_SIZE},
        {"chart night", acCartographyPaletteBlackBackground, GR_ART_CHART_PALETTE_SIZE},
        {"nav day", acNavPaletteWhiteBackground, GR_ART_NAV_PALETTE_SIZE},
        {"nav night", acNavPaletteBlackBackground, GR_ART_NAV_PALETTE_SIZE},
    };
    for (const auto& pal : palettes) {
        SCOPED_TRACE(pal.name);
        std::set<COLOR> seen(pal.p, pal.p + pal.n);
        EXPECT_EQ((int)seen.size(), pal.n);
    }
    // Text on the paper: the engine draws 0 on 15 by day and 15 on 0 at night, so the
    // day table has 0 dark and 15 light, and the night table 0 dark as the paper.
    EXPECT_LT(Luma(acCartographyPaletteWhiteBackground[0]), Luma(acCartographyPaletteWhiteBackground[15]));
    EXPECT_LT(Luma(acCartographyPaletteBlackBackground[0]), Luma(acCartographyPaletteBlackBackground[15]));
    EXPECT_LT(Luma(acCartographyPaletteBlackBackground[0]), Luma(acCartographyPaletteBlackBackground[3]))
        << "night paper darker than the land";
    // The navigation table lands at colour-table entry 96: 4 (entry 100) is the chart
    // pane's background, 5 (entry 101) the text on it.
    EXPECT_GT(Luma(acNavPaletteWhiteBackground[4]), Luma(acNavPaletteWhiteBackground[5]));
    EXPECT_LT(Luma(acNavPaletteBlackBackground[4]), Luma(acNavPaletteBlackBackground[5]));
    // Red, green and yellow stay what they are in both.
    for (const COLOR* p : {acCartographyPaletteWhiteBackground, acCartographyPaletteBlackBackground}) {
        EXPECT_GT((p[9] >> 11) & 31, 2 * (((p[9] >> 5) & 63) >> 1));
        EXPECT_GT(((p[10] >> 5) & 63) >> 1, (p[10] >> 11) & 31);
        EXPECT_GT((p[11] >> 11) & 31, 4 * (p[11] & 31));
    }
}

// Contrast ratio of two palette colours as the screen shows them (5-6-5 widened).
double Contrast(COLOR a, COLOR b)
{
    auto lum = [](COLOR c) {
        auto lin = [](unsigned v8) {
            const double v = v8 / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return 0.2126 * lin((r << 3) | (r >> 2)) + 0.7152 * lin((g << 2) | (g >> 4)) + 0.0722 * lin((b << 3) | (b >> 2));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Labels keep 4.5:1 against every ground they are printed on, and symbol lines 3:1
// against the water and land they stand on, by day and at night.
TEST(ChartArt, LabelsAndSymbolLinesStayReadableInEveryPalette)
{
    struct Pair {
        const char* what;
        const COLOR* palette;
        int fore;
        std::vector<int> grounds;
        double least;
    } const pairs[] = {
        // The engine prints chart text in 0 by day and 15 at night, on the paper (15 by
        // day, 0 at night), medium and shallow water, land, drying ground and rivers.
        {"chart text by day", acCartographyPaletteWhiteBackground, 0, {15, 14, 6, 3, 2, 12}, 4.5},
        {"chart text at night", acCartographyPaletteBlackBackground, 15, {0, 14, 6, 3, 2, 12}, 4.5},
        // Annotation texts on their name plates: dark on the white plates in both, and on
        // the crown plate (symbol 40, the symbol grey) light by day and dark at night.
        {"plate text by day", acCartographyPaletteWhiteBackground, 0, {15}, 4.5},
        {"plate text at night", acCartographyPaletteBlackBackground, 0, {15}, 4.5},
        {"crown plate text by day", acCartographyPaletteWhiteBackground, 15, {1}, 4.5},
        {"crown plate text at night", acCartographyPaletteBlackBackground, 0, {1}, 4.5},
        // Names in their boxes over the chart pane.
        {"names by day", acNavPaletteWhiteBackground, 5, {4}, 4.5},
        {"names at night", acNavPaletteBlackBackground, 5, {4}, 4.5},
        // The grey of symbol outlines and landmark lines.
        {"symbol lines by day", acCartographyPaletteWhiteBackground, 1, {15, 14, 6, 3, 2}, 3.0},
        {"symbol lines at night", acCartographyPaletteBlackBackground, 1, {0, 14, 6, 3, 2}, 3.0},
    };
    for (const Pair& p : pairs)
        for (int g : p.grounds)
            EXPECT_GE(Contrast(p.palette[p.fore], p.palette[g]), p.least) << p.what << " on " << g;
}

// By night the chart card's symbols and land read against the night paper (0): no part
// of a drawn symbol takes the paper's index, the colours symbols are drawn in keep 3:1
// against it, and so does the land. The port, tide and current symbols laid over the
// chart from the card's port services read on its water and land by day and at night.
TEST(ChartArt, ChartCardSymbolsAndLandReadAtNight)
{
    const COLOR* night = acCartographyPaletteBlackBackground;
    std::set<int> used;
    for (const SetCase& s : arttest::SymbolSets())
        for (SINT i = 0; i < s.count; i++) {
            if (!GR_ART_bIsDrawn(s.slot, i))
                continue;
            for (SINT y = 0; y < s.h; y++)
                for (SINT x = 0; x < s.w; x++) {
                    const int c = Nibble(s, i, x, y);
                    used.insert(c);
                    ASSERT_NE(c, 0) << s.name << " " << i << " has a part in the night paper's colour at " << x << ","
                                    << y;
                }
        }
    // The symbol ink (lines and black parts), white, red, green, yellow and magenta.
    for (int c : {1, 15, 9, 10, 11, 13}) {
        EXPECT_TRUE(used.count(c)) << c;
        EXPECT_GE(Contrast(night[c], night[0]), 3.0) << "symbol colour " << c << " on the night paper";
    }
    EXPECT_GE(Contrast(night[3], night[0]), 3.0) << "land on the night paper";
    // Where no area covers the pane (a hole in a depth area) its background shows: the
    // chart's paper, by day and at night.
    EXPECT_EQ(acNavPaletteWhiteBackground[4], acCartographyPaletteWhiteBackground[15]);
    EXPECT_EQ(acNavPaletteBlackBackground[4], night[0]);

    for (SINT n = 0; n < GR_ART_nNavBitmaps; n++) {
        const GR_ART_SET& g = GR_ART_asNavBitmaps[n];
        if (g.nSlot < 10 || g.nSlot > 12) // port, tide, current
            continue;
        SCOPED_TRACE(g.pszName);
        std::set<int> colours;
        for (SINT y = 0; y < g.nHeight; y++)
            for (SINT x = 0; x < g.nWidth; x++) {
                const int v = (g.pData[y * Row4(g.nWidth) + x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
                if (v != 7)
                    colours.insert(v);
            }
        for (int c : colours) {
            for (int ground : {15, 14, 6, 3})
                EXPECT_GE(Contrast(acCartographyPaletteWhiteBackground[c], acCartographyPaletteWhiteBackground[ground]),
                          3.0)
                    << "colour " << c << " by day on " << ground;
            for (int ground : {0, 14, 6, 3})
                EXPECT_GE(Contrast(night[c], night[ground]), 3.0) << "colour " << c << " at night on " << ground;
        }
    }
}

// A few symbols of each family through the day and the night palette, against their
// reference pictures: can, conical, pillar cardinals, isolated danger, safe water,
// special, spar and sphere buoys, beacons and a topmark, and the small buoys; light
// flares, a lighthouse and a tower; wrecks, rocks and an obstruction, large and small;
// anchorage, landmarks, marks, fishing places, pilot and rescue stations, coastguard and
// signal stations; port services; calling-in points with their arrows and the route
// marker; panoramic photos.
TEST(ChartArt, SymbolFamiliesMatchTheirReferencePictures)
{
    struct Row {
        const char* set;
        std::vector<SINT> indices;
    } const rows[] = {
        {"Icon_Table_Navaids", {38, 39, 61, 62, 86, 87, 88, 89, 90, 91, 80, 112, 95, 7, 18, 168}},
        {"Icon_Table_SMNavaids", {34, 35, 57, 58, 82, 83, 84, 85, 86, 87, 108, 125}},
        {"Icon_Table_Small_Lights", {1, 2, 13, 14, 17, 21, 11}},
        {"Icon_Table_Lights", {5, 10, 12}},
        {"Icon_Table_WRO", {0, 3, 4, 5, 6, 7, 8, 12}},
        {"Icon_Table_SmallWRO", {0, 2, 4, 5, 6, 7}},
        {"Icon_Table_Point", {0, 4, 5, 21, 29, 46, 50, 51, 35, 40, 3, 38}},
        {"Icon_Table_Point", {1, 7, 11, 13, 16, 23, 33, 36, 43, 44, 45, 48, 24, 28}},
        {"Icon_Table_PSGII", {1, 8, 11, 14, 21, 0, 3, 7, 10, 12, 16, 19, 22, 24, 27, 28}},
        {"Icon_Table_TrackRoute", {0, 1, 3, 5, 9, 13, 17, 19, 21, 23, 25}},
        {"Icon_Table_Panoromic", {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const auto& [name, palette, paper] :
         {std::tuple{"chart_symbols_day", acCartographyPaletteWhiteBackground, 15},
          std::tuple{"chart_symbols_night", acCartographyPaletteBlackBackground, 0}}) {
        SCOPED_TRACE(name);
        constexpr int kW = 16 * 34, kRowH = 36;
        gfxtest::Canvas c(kW, kRowH * (int)std::size(rows), palette[paper]);
        int top = kRowH * (int)std::size(rows);
        for (const Row& r : rows) {
            const SetCase& s = SetNamed(r.set);
            top -= kRowH;
            int left = 1;
            for (SINT i : r.indices) {
                ASSERT_TRUE(GR_ART_bIsDrawn(s.slot, i)) << r.set << " " << i;
                for (SINT y = 0; y < s.h; y++)
                    for (SINT x = 0; x < s.w; x++) {
                        const int v = Nibble(s, i, x, y);
                        if (v != 7)
                            *G_BITMAP_pcolLogical(&c.bm, left + x, top + 1 + y) = palette[v];
                    }
                left += s.w + 2;
            }
        }
        tsupport::ExpectMatchesGolden(c.bm, tsupport::GoldenPath(__FILE__, name), name);
    }
}

} // namespace

// Navaids and lights of layer 88: the symbol rules of both presentations and the three
// size classes, the collection of groups from cards' attribute lists, and the light
// sectors and limit lines read from a small surface.
#include "chartengine/pl_navaid.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/mem_port.h"
#include "chartengine/plt_patterns.h"
#include "graphics/gr_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using memport::Bytes;

// The chart id is set both on the map context and on the attribute file that memport::SetFile
// registers. Because the two match, the drawing calls read each feature's attributes from the
// bytes the Scene builds.
constexpr SINT kChart = 11;
// Object types and attribute codes used below.
constexpr UCHAR kBCNCAR = 5, kBCNLAT = 7, kBOYCAR = 11, kBOYINB = 12, kBOYISD = 13, kBOYLAT = 14, kBOYSAW = 15,
                kBOYSPP = 16, kDAYMAR = 40, kLIGHTS = 71, kLITFLT = 72, kLNDMRK = 76, kMORFAC = 94, kRADSTA = 112,
                kTOPMAR = 143;
// These attribute codes go into Attr values. Feature sorts them by ch2_PositionOfAttributeInList
// for the feature's object type, and a code that has no position there fails the EXPECT_GE in
// Feature.
constexpr UINT16 kBCNSHP = 1, kBOYSHP = 2, kCATCAM = 11, kCATLIT = 35, kCOLOUR = 72, kLITVIS = 102,
                 kMARSYS = 103, kSECTR1 = 122, kSECTR2 = 123, kTOPSHP = 135, kVALNMR = 142;
// These colour values are written into colour lists by Navaid, Light and L(kCOLOUR, ...). The case
// names read them as red, green, black, yellow and white.
constexpr UCHAR R = 3, G = 4, B = 2, Y = 6, W = 1;

// Resets a navaid group to the empty state used before collection starts. Every member gets 255 in
// each field, which the tests read as an absent value, and iIndex is set to -1. After one member
// is collected iIndex is 0, and after two it is 1, as the buoy-and-topmark test checks.
void EmptyNavaids(NAVAID_GROUPDATA* g)
{
    for (SINT i = 0; i < PL_GROUP_MEMBERS; i++) {
        g->ucObjtype[i] = 255;
        NAVAID_DATA& d = g->sNavaidData[i];
        for (ULONG& c : d.ulColour)
            c = 255;
        d.ulCatras = d.ulTopshp = d.ulMarsys = d.ulBoyshp = d.ulBcnshp = d.ulCatcam = 255;
        d.iNoInList = 0;
    }
    g->bIsFloating = FALSE;
    g->iIndex = -1;
}

// Resets a light group. Every list slot is set to 255 and every stored sector to -1, -1 with its
// flag FALSE. The 31st-member test overwrites slot 0 with {90, 180, TRUE} to plant a sector that
// is drawn when the group closes.
void EmptyLights(LIGHT_GROUPDATA* g)
{
    for (SINT i = 0; i < PL_GROUP_MEMBERS; i++) {
        LIGHT_DATA& l = g->sLightData[i];
        for (SINT k = 0; k < PL_LIST_VALUES; k++)
            l.ulColour[k] = l.ulCatlit[k] = l.ulLitvis[k] = 255;
        g->sSectorData[i] = {-1.0, -1.0, FALSE};
    }
    g->iIndex = -1;
}

// Builds a zeroed map context for chart kChart with the given view range. The range chooses the
// size class: kNear and kFar give different tables for the same object. iMapId is 1 because
// NoSymbolWithoutAViewRange shows that -1 yields no symbol at all.
std::unique_ptr<MAPCONTEXT2> Map(double range)
{
    auto m = std::make_unique<MAPCONTEXT2>();
    *m = MAPCONTEXT2{};
    m->sRecordContext.sChartContext.ChartId = kChart;
    m->sMapHeader.iMapId = 1;
    m->sMapView.fRange = range;
    return m;
}

// Builds navaid data the way collection would. Unused colour slots and every attribute not passed
// stay 255, which is the absent marker. iNoInList counts the colours given, so Navaid({}) has a
// count of 0, and Navaid({R, G}) fills slots 0 and 1 and has a count of 2.
NAVAID_DATA Navaid(std::initializer_list<UCHAR> colours, ULONG boyshp = 255, ULONG bcnshp = 255,
                   ULONG catcam = 255, ULONG marsys = 255, ULONG topshp = 255, ULONG catras = 255)
{
    NAVAID_DATA d;
    for (ULONG& c : d.ulColour)
        c = 255;
    SINT i = 0;
    for (UCHAR c : colours)
        d.ulColour[i++] = c;
    d.iNoInList = i;
    d.ulBoyshp = boyshp;
    d.ulBcnshp = bcnshp;
    d.ulCatcam = catcam;
    d.ulMarsys = marsys;
    d.ulTopshp = topshp;
    d.ulCatras = catras;
    return d;
}

// kNear and kFar are the two view ranges the cases switch between. A US cardinal buoy, for
// example, gives slot 53 index 81 at kNear and slot 60 index 77 at kFar.
constexpr double kNear = 0.25, kFar = 2.0;
constexpr PL_TOGGLE kOn = PL_TOGGLE_ON, kOff = PL_TOGGLE_OFF;
constexpr PL_PRESENTATION kUS = PL_TOGGLE_US, kINT = PL_TOGGLE_INT;

// Maps a symbol slot to the pivot table ExpectSymbol reads. The pivot returned for symbol ndx must
// equal entry ndx of that table. A slot that is not listed returns nullptr, which makes the ASSERT
// in ExpectSymbol fail.
const PIXELPOS* Pivots(UCHAR slot)
{
    switch (slot) {
    case 50: return OE_Pivot_Table_Point_CO;
    case 51: return OE_Pivot_Table_Lights;
    case 52: return OE_Pivot_Table_Navaids_CO;
    case 53: return Pivot_Table_Navaids;
    case 55: return Pivot_Table_Point_PLTK;
    case 57: return Pivot_Table_Lights;
    case 60: return Pivot_Table_SMNavaids;
    case 63: return OE_Pivot_Table_New_Lights;
    case 64: return Pivot_Table_Small_Lights;
    default: return nullptr;
    }
}

// Checks the returned symbol's slot, its index and a zoom of 1 on both axes. Index 255 means no
// symbol. In that case the caller's pivot must still hold the -7 it was seeded with, showing the
// call did not write a pivot.
void ExpectSymbol(const GBITMAPINFO& s, const PIXELPOS& pivot, UCHAR slot, UCHAR ndx)
{
    EXPECT_EQ(s.type, slot);
    EXPECT_EQ(s.ndx, ndx);
    EXPECT_EQ(s.zx, 1);
    EXPECT_EQ(s.zy, 1);
    if (ndx != 255) {
        ASSERT_NE(Pivots(slot), nullptr);
        EXPECT_EQ(pivot.px, Pivots(slot)[ndx].px);
        EXPECT_EQ(pivot.py, Pivots(slot)[ndx].py);
    } else {
        EXPECT_EQ(pivot.px, -7) << "pivot left alone";
    }
}

// Each case fixes the presentation, object type, data, large-symbol toggle and range, then checks
// the slot and index chosen. In the US presentation, oldEyes on moves buoys to slot 52, but a
// cardinal in that mode at kFar returns to slot 53. Slot 255 with index 255 marks combinations
// that draw nothing, such as a white lateral beacon, TOPSHP 8, or an unknown presentation value.
TEST(PlNavaid, NavaidSymbolByPresentationAndSizeClass)
{
    struct Case {
        const char* what;
        PL_PRESENTATION pres;
        UCHAR type;
        NAVAID_DATA data;
        PL_TOGGLE oldEyes;
        double range;
        UCHAR slot, ndx;
    } cases[] = {
        // US buoys use the fixed table whatever the shape and range.
        {"US red lateral", kUS, kBOYLAT, Navaid({R}, 1), kOff, kFar, 53, 142},
        {"US green lateral, can", kUS, kBOYLAT, Navaid({G}, 2), kOff, kNear, 53, 143},
        {"US lateral red-green", kUS, kBOYLAT, Navaid({R, G}), kOff, kNear, 53, 149},
        {"US lateral green-red-green", kUS, kBOYLAT, Navaid({G, R, G}), kOff, kNear, 53, 146},
        {"US lateral yellow", kUS, kBOYLAT, Navaid({Y}), kOff, kNear, 53, 141},
        {"US lateral large", kUS, kBOYLAT, Navaid({R}), kOn, kFar, 52, 142},
        {"US installation red", kUS, kBOYINB, Navaid({R}), kOff, kNear, 53, 142},
        {"US special yellow", kUS, kBOYSPP, Navaid({Y}), kOff, kNear, 53, 144},
        {"US isolated danger", kUS, kBOYISD, Navaid({B, R, B}), kOff, kNear, 53, 147},
        {"US cardinal near", kUS, kBOYCAR, Navaid({B, Y}), kOff, kNear, 53, 81},
        {"US cardinal far", kUS, kBOYCAR, Navaid({B, Y}), kOff, kFar, 60, 77},
        {"US cardinal large", kUS, kBOYCAR, Navaid({B, Y}), kOn, kNear, 52, 81},
        {"US cardinal large mode far", kUS, kBOYCAR, Navaid({B, Y}), kOn, kFar, 53, 81},
        {"US white lateral beacon", kUS, kBCNLAT, Navaid({W}), kOff, kNear, 255, 255},
        {"US lateral beacon red", kUS, kBCNLAT, Navaid({R, G, R}), kOff, kFar, 60, 1},
        {"US lateral beacon no colour", kUS, kBCNLAT, Navaid({}), kOff, kNear, 53, 4},
        {"US red board, zoomed out", kUS, kBCNLAT, Navaid({R}, 255, 255, 255, 1), kOff, kFar, 53, 19},
        {"US green board MARSYS 2", kUS, kBCNLAT, Navaid({G}, 255, 255, 255, 2), kOff, kFar, 53, 20},
        {"US topmark two spheres", kUS, kTOPMAR, Navaid({}, 255, 255, 255, 255, 4), kOff, kNear, 53, 170},
        {"US topmark cone up: none", kUS, kTOPMAR, Navaid({R}, 255, 255, 255, 255, 1), kOff, kNear, 255, 255},
        // International: families by shape, small index 4 below.
        {"INT conical red", kINT, kBOYLAT, Navaid({R}, 1), kOff, kNear, 53, 61},
        {"INT conical red far", kINT, kBOYLAT, Navaid({R}, 1), kOff, kFar, 60, 57},
        {"INT conical red large", kINT, kBOYLAT, Navaid({R}, 1), kOn, kNear, 52, 61},
        {"INT can red-green-red", kINT, kBOYLAT, Navaid({R, G, R}, 2), kOff, kNear, 53, 44},
        {"INT can without pattern", kINT, kBOYLAT, Navaid({Y}, 2), kOff, kNear, 53, 60},
        {"INT lateral no shape", kINT, kBOYLAT, Navaid({G, R}), kOff, kNear, 53, 76},
        {"INT outline without colour", kINT, kBOYLAT, Navaid({}, 7), kOff, kNear, 53, 128},
        {"INT cardinal conical north", kINT, kBOYCAR, Navaid({B, Y}, 1, 255, 1), kOff, kNear, 53, 69},
        {"INT cardinal north mismatch: pillar east", kINT, kBOYCAR, Navaid({B, Y, B}, 1, 255, 1), kOff, kNear,
         53, 88},
        {"INT cardinal spherical west starts", kINT, kBOYCAR, Navaid({Y, B, Y, B}, 3, 255, 4), kOff, kNear, 53,
         106},
        {"INT cardinal spherical south needs exact", kINT, kBOYCAR, Navaid({Y, B, B}, 3, 255, 3), kOff, kNear, 53, 77},
        {"INT installation can black", kINT, kBOYINB, Navaid({B}, 2), kOff, kNear, 53, 57},
        {"INT installation barrel grey", kINT, kBOYINB, Navaid({7}, 6), kOff, kNear, 53, 36},
        {"INT installation white", kINT, kBOYINB, Navaid({W}, 4), kOff, kNear, 53, 138},
        {"INT installation red", kINT, kBOYINB, Navaid({R}), kOff, kFar, 60, 131},
        {"INT isolated spar", kINT, kBOYISD, Navaid({B, R, B}, 5), kOff, kNear, 53, 124},
        {"INT isolated pillar", kINT, kBOYISD, Navaid({B, R, B}, 4), kOff, kNear, 53, 90},
        {"INT safe water spherical", kINT, kBOYSAW, Navaid({W, R}, 3), kOff, kNear, 53, 108},
        {"INT safe water default", kINT, kBOYSAW, Navaid({W, R}, 6), kOff, kNear, 53, 91},
        {"INT special barrel red", kINT, kBOYSPP, Navaid({R}, 6), kOff, kNear, 53, 25},
        {"INT special white", kINT, kBOYSPP, Navaid({W}, 6), kOff, kNear, 53, 111},
        {"INT beacon tower", kINT, kBCNLAT, Navaid({}, 255, 3), kOff, kFar, 60, 19},
        {"INT cairn", kINT, kBCNCAR, Navaid({}, 255, 6), kOff, kFar, 60, 137},
        {"INT beacon red-green", kINT, kBCNLAT, Navaid({R, G}, 255, 1), kOff, kNear, 53, 15},
        {"INT cardinal beacon east by category", kINT, kBCNCAR, Navaid({B, Y, B, Y}, 255, 5, 2), kOff, kNear,
         53, 11},
        {"INT cardinal beacon no category", kINT, kBCNCAR, Navaid({B, Y, B, Y}, 255, 1, 255), kOff, kNear, 53, 4},
        {"INT topmark red cone", kINT, kTOPMAR, Navaid({R}, 255, 255, 255, 255, 1), kOff, kNear, 53, 176},
        {"INT topmark cone far", kINT, kTOPMAR, Navaid({W}, 255, 255, 255, 255, 1), kOff, kFar, 60, 140},
        {"topmark TOPSHP 8", kINT, kTOPMAR, Navaid({R}, 255, 255, 255, 255, 8), kOff, kNear, 255, 255},
        // Both presentations.
        {"daymark inverted triangle", kUS, kDAYMAR, Navaid({}, 255, 255, 255, 255, 25), kOff, kFar, 53, 155},
        {"light float far", kINT, kLITFLT, Navaid({}), kOff, kFar, 60, 138},
        {"radar station", kUS, kRADSTA, Navaid({}, 255, 255, 255, 255, 255, 1), kOn, kFar, 52, 151},
        {"radar station other", kUS, kRADSTA, Navaid({}, 255, 255, 255, 255, 255, 3), kOff, kFar, 55, 10},
        {"object not named", kINT, kMORFAC, Navaid({}), kOn, kNear, 50, 17},
        {"unknown presentation", (PL_PRESENTATION)3, kBOYLAT, Navaid({R}), kOff, kNear, 255, 255},
    };
    // Each case gets a fresh map so that the range of one case cannot carry into the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto map = Map(k.range);
        // The -7 seeds let ExpectSymbol tell a pivot that was left alone from one that was
        // written.
        PIXELPOS pivot{-7, -7};
        const GBITMAPINFO s = pl_ProcessNavaidBitmaps(map.get(), k.type, &k.data, &pivot, k.pres, k.oldEyes);
        ExpectSymbol(s, pivot, k.slot, k.ndx);
    }
}

// With iMapId set to -1, neither the navaid path nor the light path (with noRange FALSE) returns a
// symbol, and the pivot keeps its seed.
TEST(PlNavaid, NoSymbolWithoutAViewRange)
{
    auto map = Map(kNear);
    map->sMapHeader.iMapId = -1;
    PIXELPOS pivot{-7, -7};
    const NAVAID_DATA d = Navaid({R}, 1);
    ExpectSymbol(pl_ProcessNavaidBitmaps(map.get(), kBOYLAT, &d, &pivot, kUS, kOff), pivot, 255, 255);
    LIGHT_DATA l{};
    ExpectSymbol(pl_ProcessLightBitmaps(map.get(), 0, &l, &pivot, kUS, kOff, FALSE), pivot, 255, 255);
}

// Builds light data with one colour and one category in slot 0 and 255 in every other slot.
// fValnmr is the nominal range that the INT cases use to choose major or minor light symbols, for
// example 20 against 10 at kNear giving index 13 against 19.
LIGHT_DATA Light(UCHAR colour, UCHAR catlit = 255, FLOAT valnmr = 0)
{
    LIGHT_DATA l;
    for (SINT i = 0; i < PL_LIST_VALUES; i++)
        l.ulColour[i] = l.ulCatlit[i] = l.ulLitvis[i] = 255;
    l.ulColour[0] = colour;
    l.ulCatlit[0] = catlit;
    l.fValnmr = valnmr;
    return l;
}

// Cases run through pl_DrawLightGroup with no sector data, varying the host object type (0 for
// none), presentation, large toggle and range. The last case sets noRange with the map at kNear.
// It still gets slot 64 index 5, the same result as the major light at kFar, which matches its
// name's claim that a missing range counts as 1.5.
TEST(PlNavaid, LightSymbolByHostPresentationAndRange)
{
    struct Case {
        const char* what;
        PL_PRESENTATION pres;
        UCHAR host;
        LIGHT_DATA light;
        PL_TOGGLE oldEyes;
        double range;
        BOOL noRange;
        UCHAR slot, ndx;
    } cases[] = {
        {"US red flare", kUS, 0, Light(R), kOff, kNear, FALSE, 57, 2},
        {"US red flare far", kUS, 0, Light(R), kOff, kFar, FALSE, 64, 1},
        {"US red flare large", kUS, 0, Light(R), kOn, kNear, FALSE, 51, 2},
        {"US violet counts as white", kUS, 0, Light(10), kOff, kNear, FALSE, 57, 1},
        {"US ring on a buoy", kUS, kBOYLAT, Light(G), kOff, kFar, FALSE, 57, 12},
        {"US ring large", kUS, kBOYSPP, Light(Y), kOn, kFar, FALSE, 51, 13},
        {"US cardinal buoy is no ring host", kUS, kBOYCAR, Light(G), kOff, kNear, FALSE, 57, 3},
        {"US strip light", kUS, kBOYLAT, Light(R, 9), kOff, kFar, FALSE, 57, 9},
        {"US floodlight large", kUS, 0, Light(R, 8), kOn, kFar, FALSE, 51, 0},
        {"INT structure flare", kINT, kLNDMRK, Light(Y, 9), kOff, kFar, FALSE, 64, 3},
        {"INT buoy flare", kINT, kBOYLAT, Light(G), kOff, kNear, FALSE, 57, 3},
        {"INT no host strip light", kINT, 0, Light(R, 9), kOff, kNear, FALSE, 57, 9},
        {"INT major light", kINT, 0, Light(W, 255, 20), kOff, kNear, FALSE, 64, 13},
        {"INT major light far", kINT, 0, Light(W, 255, 15), kOff, kFar, FALSE, 64, 5},
        {"INT minor green", kINT, 0, Light(G, 255, 10), kOff, kNear, FALSE, 64, 19},
        {"INT minor green far", kINT, 0, Light(G, 255, 10), kOff, kFar, FALSE, 64, 23},
        // The large class has its own lighthouse table of six.
        {"INT no host large red", kINT, 0, Light(R, 255, 20), kOn, kNear, FALSE, 63, 2},
        {"INT no host large yellow minor", kINT, 0, Light(Y, 255, 3), kOn, kNear, FALSE, 63, 4},
        {"INT no host large violet", kINT, 0, Light(10, 255, 3), kOn, kNear, FALSE, 63, 1},
        {"no range counts 1.5", kINT, 0, Light(W, 255, 20), kOff, kNear, TRUE, 64, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto map = Map(k.range);
        PIXELPOS pivot{-7, -7};
        GBITMAPINFO s{};
        // A null sector pointer is accepted and still returns success, with only the symbol
        // chosen.
        EXPECT_EQ(pl_DrawLightGroup(map.get(), &s, &pivot, k.host, &k.light, nullptr, k.pres, k.oldEyes, k.noRange),
                  CH2_STATUS_SUCCESS);
        ExpectSymbol(s, pivot, k.slot, k.ndx);
    }
    // The range is not read at all with noRange.
    auto map = Map(kNear);
    // iMapId -1 returns no symbol when the range is read, as the earlier test shows. Here noRange
    // is TRUE and the call still returns slot 64 index 1, the same symbol as the US red flare at
    // kFar, so the map's range was skipped.
    map->sMapHeader.iMapId = -1;
    PIXELPOS pivot{-7, -7};
    const LIGHT_DATA l = Light(R);
    ExpectSymbol(pl_ProcessLightBitmaps(map.get(), 0, &l, &pivot, kUS, kOff, TRUE), pivot, 64, 1);
}

// ---- Features read from a card, drawn on a small surface ----

constexpr SINT kSize = 401;
// The centre of the 401-pixel square surface. It leaves 200 pixels on every side, enough for the
// 190-pixel probes and the 145-pixel limit lines.
constexpr SINT kX = 200, kY = 200;

// One attribute value as stored: E one byte, L a count and the values, J a word in tenths.
struct Attr {
    // The attribute code, used only to place the value by its position in the type's list and to
    // set its presence bit.
    UINT16 code;
    // The raw bytes exactly as they are appended to the card's attribute data.
    std::vector<uint8_t> bytes;
};
// A one-byte value, such as a shape number.
Attr E(UINT16 code, uint8_t v) { return {code, {v}}; }
// A list: a count byte and then the values. For example, L(kCOLOUR, {R, G, R}) gives 4 bytes with
// a count of 3.
Attr L(UINT16 code, std::initializer_list<uint8_t> v)
{
    Attr a{code, {(uint8_t)v.size()}};
    a.bytes.insert(a.bytes.end(), v.begin(), v.end());
    return a;
}
// A 16-bit little-endian word in tenths. J(kSECTR1, 90) stores 900, which is 0x0384, as the bytes
// 0x84 then 0x03.
Attr J(UINT16 code, double v)
{
    const uint32_t w = (uint32_t)std::lround(v * 10);
    return {code, {(uint8_t)w, (uint8_t)(w >> 8)}};
}
// A fixed word that the sector test expects to be treated like a missing limit, so the light is
// drawn as a circle of 30.
Attr JUnknown(UINT16 code) { return {code, {0xFE, 0xFF}}; }

// Shared state for a run of features drawn as one card. The navaid and light groups persist across
// Draw calls, so group membership builds up from feature to feature. The file keeps growing as
// each Feature appends its attribute bytes, and every drawing lands on pixels through gc.
struct Scene {
    std::unique_ptr<MAPCONTEXT2> map = Map(kNear);
    // Palette entry i is 0x0841 times (i + 1), so entry 8 is 0x4A49. Tests compare pixels with
    // palette[c] to find what was drawn in colour c.
    std::vector<COLOR> palette = std::vector<COLOR>(GR_PALETTE_SIZE);
    // Every pixel starts at 0xFFFF, the value Blank looks for.
    std::vector<COLOR> pixels = std::vector<COLOR>(kSize * kSize, 0xFFFF);
    GR_CONTEXT gc;
    NAVAID_GROUPDATA navaids;
    LIGHT_GROUPDATA lights;
    Bytes file;
    std::vector<FEATURECONTEXT2> features;
    PL_PRESENTATION pres = kUS;
    PL_TOGGLE sectors = kOn;
    double rotation = 0;

    // The order matters. Patterns and the palette are installed before the graphics context is set
    // over the pixel buffer, and both groups are emptied before any feature is drawn.
    Scene()
    {
        EXPECT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
        for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
            palette[i] = (COLOR)(0x0841 * (i + 1));
        EXPECT_EQ(gr_SetColorPalette(palette.data()), GR_SUCCESS);
        EXPECT_EQ(gr_InitGC(&gc, kSize, kSize, pixels.data()), GR_SUCCESS);
        EmptyNavaids(&navaids);
        EmptyLights(&lights);
        // Sixteen leading bytes make the first feature's attributes start at address 16 rather
        // than 0.
        file.zeros(16);
    }

    // A feature of the type with the attributes, in the group unless last; bytes cut off
    // its list make a list that runs past its end.
    FEATURECONTEXT2 Feature(UCHAR type, std::vector<Attr> attrs, bool last, uint32_t cut = 0)
    {
        // The bytes must follow the same order as the presence bits, so the attributes are sorted
        // by their position in the type's list before they are appended.
        std::sort(attrs.begin(), attrs.end(), [&](const Attr& a, const Attr& b) {
            return ch2_PositionOfAttributeInList(type, a.code) < ch2_PositionOfAttributeInList(type, b.code);
        });
        FEATURECONTEXT2 f{};
        f.sFeatureRecordInfo.ucS57Type = type;
        // Every member except the last keeps its group open. The last one closes the group, and
        // that is when collected sectors are drawn.
        f.sFeatureRecordInfo.bGroupFlag = last ? FALSE : TRUE;
        f.ulAddressOfStartOfAttributes = file.size();
        for (const Attr& a : attrs) {
            const SINT p = ch2_PositionOfAttributeInList(type, a.code);
            EXPECT_GE(p, 0) << a.code;
            // Position p sets a bit counted from the top of each mask. Position 0 sets bit 31 of
            // mask 1, and position 32 sets bit 31 of mask 2.
            if (p < 32)
                f.sAttributesPresentMask.ulAttributeBitMask1 |= 1u << (31 - p);
            else
                f.sAttributesPresentMask.ulAttributeBitMask2 |= 1u << (63 - p);
            file.b.insert(file.b.end(), a.bytes.begin(), a.bytes.end());
        }
        // Cutting shortens the recorded length but not the bytes. For L(kCOLOUR, {R, G, R}) with a
        // cut of 2, the length is 2, so the count of 3 claims two bytes beyond the feature's data.
        f.usLengthOfAttributeData = (UINT16)(file.size() - f.ulAddressOfStartOfAttributes - cut);
        // The file is reinstalled on every call so the reader sees all the bytes appended so far,
        // including those of earlier features.
        memport::Install();
        memport::SetFile(kChart, file.b);
        return f;
    }

    // Draws at the fixed centre with the Scene's rotation, sector toggle, presentation and shared
    // groups, with the large toggle off. Scratch outputs are used when the caller does not check
    // the symbol.
    ERRORCODE Draw(FEATURECONTEXT2 f, GBITMAPINFO* s = nullptr, PIXELPOS* p = nullptr)
    {
        GBITMAPINFO sym{};
        PIXELPOS piv{};
        return pl_DrawNavaidsPoint(map.get(), &f, &gc, s ? s : &sym, p ? p : &piv, kX, kY, rotation, nullptr,
                                   sectors, pres, &navaids, &lights, kOff);
    }

    // y counts upward from the bottom row: y = 0 reads buffer row 400. This is why angles in
    // OnCircle run counter-clockwise.
    COLOR At(SINT x, SINT y) const { return pixels[(kSize - 1 - y) * kSize + x]; }
    // Whether the colour lies within a pixel of (x, y).
    bool Near(SINT x, SINT y, WL_COLOR c) const
    {
        for (SINT dy = -1; dy <= 1; dy++)
            for (SINT dx = -1; dx <= 1; dx++)
                if (At(x + dx, y + dy) == palette[c])
                    return true;
        return false;
    }
    // The colour near the point at angle deg (screen, counter-clockwise from east) and radius r.
    bool OnCircle(double deg, double r, WL_COLOR c) const
    {
        // At 135 degrees and radius 60, the offsets round to -42 and 42, so the point probed is
        // (158, 242).
        const double a = deg * M_PI / 180;
        return Near(kX + (SINT)std::lround(r * std::cos(a)), kY + (SINT)std::lround(r * std::sin(a)), c);
    }
    // Counts the pixels of exactly colour c across the whole surface.
    SINT Count(WL_COLOR c) const { return (SINT)std::count(pixels.begin(), pixels.end(), palette[c]); }
    bool Blank() const { return std::all_of(pixels.begin(), pixels.end(), [](COLOR p) { return p == 0xFFFF; }); }
};

// A lateral buoy and a topmark collect into the open group without drawing anything. When the
// sector light closes the group, the light's bearings 90 to 180 appear on screen around 135
// degrees at radius 60, in colour 9 for red.
TEST(PlNavaid, BuoyTopmarkAndLightDrawTheSectorWhenTheGroupCloses)
{
    Scene s;
    GBITMAPINFO sym{};
    PIXELPOS piv{};
    ASSERT_EQ(s.Draw(s.Feature(kBOYLAT, {L(kCOLOUR, {R}), E(kBOYSHP, 1)}, false), &sym, &piv), CH2_STATUS_SUCCESS);
    ExpectSymbol(sym, piv, 53, 142);
    ASSERT_EQ(s.Draw(s.Feature(kTOPMAR, {E(kTOPSHP, 4)}, false), &sym, &piv), CH2_STATUS_SUCCESS);
    ExpectSymbol(sym, piv, 53, 170);
    // Two members have been collected, in slots 0 and 1.
    EXPECT_EQ(s.navaids.iIndex, 1);
    EXPECT_TRUE(s.Blank()) << "no sector before the group closes";
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {R}), J(kSECTR1, 90), J(kSECTR2, 180), J(kVALNMR, 10)}, true),
                     &sym, &piv),
              CH2_STATUS_SUCCESS);
    ExpectSymbol(sym, piv, 55, 52); // a sector light in the US presentation
    EXPECT_TRUE(s.OnCircle(135, 60, 9));
    EXPECT_FALSE(s.Blank());
}

// A light with no sectors takes its symbol from the host earlier in its group, and leaves the
// surface blank. In the last case, sector limits are present but sectors are off. The result
// matches the buoy ring case and nothing is drawn, so the limits were not used.
TEST(PlNavaid, LightWithoutSectorTakesItsHostFromTheGroup)
{
    struct Case {
        const char* what;
        PL_PRESENTATION pres;
        PL_TOGGLE sectors;
        UCHAR hostType;
        UCHAR slot, ndx;
    } cases[] = {
        {"US buoy ring", kUS, kOn, kBOYLAT, 57, 12},
        {"US beacon is no host", kUS, kOn, kBCNLAT, 57, 3},
        {"INT beacon host flare", kINT, kOn, kBCNLAT, 57, 3},
        {"INT landmark is no host here", kINT, kOn, kLNDMRK, 64, 19},
        {"sectors off: the sector is not read", kUS, kOff, kBOYLAT, 57, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        s.pres = k.pres;
        s.sectors = k.sectors;
        ASSERT_EQ(s.Draw(s.Feature(k.hostType, {L(kCOLOUR, {G})}, false)), CH2_STATUS_SUCCESS);
        std::vector<Attr> attrs = {L(kCOLOUR, {G}), J(kVALNMR, 5)};
        // Limits are added only when sectors are off, so every case with sectors on has a light
        // without sectors.
        if (k.sectors == kOff)
            attrs.insert(attrs.end(), {J(kSECTR1, 10), J(kSECTR2, 50)});
        GBITMAPINFO sym{};
        PIXELPOS piv{};
        ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, attrs, true), &sym, &piv), CH2_STATUS_SUCCESS);
        ExpectSymbol(sym, piv, k.slot, k.ndx);
        EXPECT_TRUE(s.Blank());
    }
}

// A light whose two limits are both 0 is drawn through pl_DrawNavaids, optionally after a host in
// the same group. The case shows which sector-light symbol each presentation, host, range and
// large toggle gives.
TEST(PlNavaid, SectorLightSymbols)
{
    struct Case {
        const char* what;
        PL_PRESENTATION pres;
        UCHAR hostType; // 0: the light alone
        PL_TOGGLE oldEyes;
        double range;
        UCHAR slot, ndx;
    } cases[] = {
        {"US", kUS, 0, kOff, kFar, 55, 52},
        {"US large", kUS, 0, kOn, kFar, 50, 52},
        {"INT with host", kINT, kBOYSAW, kOff, kNear, 55, 53},
        {"INT alone far", kINT, 0, kOff, kFar, 64, 4},
        {"INT alone", kINT, 0, kOff, kNear, 64, 12},
        {"INT alone large", kINT, 0, kOn, kNear, 63, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        s.map->sMapView.fRange = k.range;
        // Host type 0 means the light is drawn alone.
        if (k.hostType) {
            ASSERT_EQ(s.Draw(s.Feature(k.hostType, {}, false)), CH2_STATUS_SUCCESS);
        }
        FEATURECONTEXT2 f = s.Feature(kLIGHTS, {L(kCOLOUR, {R}), J(kSECTR1, 0), J(kSECTR2, 0)}, true);
        GBITMAPINFO sym{};
        PIXELPOS piv{};
        ASSERT_EQ(pl_DrawNavaids(s.map.get(), &f, &s.gc, &sym, &piv, kX, kY, 0, nullptr, kOn, k.pres, &s.navaids,
                                 &s.lights, k.oldEyes, FALSE),
                  CH2_STATUS_SUCCESS);
        ExpectSymbol(sym, piv, k.slot, k.ndx);
    }
}

// Bearing b is drawn at screen angle -(b + 90) degrees. Bearing 90 goes to -180, which is west,
// and bearing 180 goes to -270, which is north, so the probe at 135 lies inside the arc. Equal,
// missing or unknown limits give a full circle of radius 30 instead of an arc of radius 60. A
// rotation of 90 degrees turns the arc counter-clockwise: 135 moves to 225.
TEST(PlNavaid, SectorArcsCirclesAndLimitLines)
{
    struct Probe {
        double deg, radius;
        bool drawn;
    };
    struct Case {
        const char* what;
        std::vector<Attr> light;
        double rotationDeg;
        WL_COLOR colour;
        std::vector<Probe> probes;
    } cases[] = {
        {"sector 90-180: arc from -270 to -180 degrees, radius 60",
         {L(kCOLOUR, {G}), J(kSECTR1, 90), J(kSECTR2, 180)},
         0,
         10,
         {{135, 60, true}, {100, 60, true}, {170, 60, true}, {45, 60, false}, {270, 60, false}, {135, 30, false}}},
        {"rotation turns the arc",
         {L(kCOLOUR, {G}), J(kSECTR1, 90), J(kSECTR2, 180)},
         90,
         10,
         {{225, 60, true}, {135, 60, false}}},
        {"equal limits: circle of 30",
         {L(kCOLOUR, {W}), J(kSECTR1, 45), J(kSECTR2, 45)},
         0,
         11,
         {{0, 30, true}, {90, 30, true}, {180, 30, true}, {270, 30, true}, {135, 60, false}}},
        {"missing second limit: circle",
         {L(kCOLOUR, {B}), J(kSECTR1, 45)},
         0,
         13,
         {{0, 30, true}, {200, 30, true}}},
        {"unknown limit value: circle",
         {L(kCOLOUR, {Y}), JUnknown(kSECTR1), J(kSECTR2, 45)},
         0,
         11,
         {{60, 30, true}, {300, 30, true}}},
        {"sector across north: 300 to 60",
         {L(kCOLOUR, {R}), J(kSECTR1, 300), J(kSECTR2, 60)},
         0,
         9,
         {{270, 60, true}, {240, 60, true}, {90, 60, false}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        // Scene rotation is in radians.
        s.rotation = k.rotationDeg * M_PI / 180;
        ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, k.light, true)), CH2_STATUS_SUCCESS);
        for (const Probe& p : k.probes)
            EXPECT_EQ(s.OnCircle(p.deg, p.radius, k.colour), p.drawn) << p.deg << " deg at " << p.radius;
    }
}

// The limit lines at bearings 90 and 180 run west and north from the centre in colour 8. They are
// empty within 4 pixels and beyond 145, and dashed in between: more than 40 and fewer than 141 of
// the 141 pixels are set, with some set near the outer end.
TEST(PlNavaid, LimitLinesRunFrom5To145PixelsDashed)
{
    Scene s;
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {G}), J(kSECTR1, 90), J(kSECTR2, 180)}, true)),
              CH2_STATUS_SUCCESS);
    // Limits at -180 degrees (west) and -270 (north) on the screen.
    auto column = [&](SINT dx, SINT dy, SINT from, SINT to) {
        SINT n = 0;
        for (SINT i = from; i <= to; i++)
            n += s.At(kX + dx * i, kY + dy * i) == s.palette[8];
        return n;
    };
    for (auto [dx, dy] : {std::pair{-1, 0}, std::pair{0, 1}}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(column(dx, dy, 0, 4), 0);
        EXPECT_EQ(s.At(kX + dx * 5, kY + dy * 5), s.palette[8]) << "the dash starts at 5";
        EXPECT_EQ(column(dx, dy, 146, 190), 0);
        const SINT on = column(dx, dy, 5, 145);
        EXPECT_GT(on, 40);
        EXPECT_LT(on, 141) << "dashed";
        EXPECT_GT(column(dx, dy, 130, 145), 0);
    }
    // Nothing of colour 8 off the two lines.
    EXPECT_EQ(s.Count(8), column(-1, 0, 0, 200) + column(0, 1, 0, 200));
}

// The beam is drawn at -45 degrees, which is toward the lower right on the screen. Colour 8 is
// found at the first expected pixel, the pixel just inside it is untouched, and so is the pixel
// past the far end.
TEST(PlNavaid, OrientedBeamAlone)
{
    Scene s;
    const DOUBLE a = -M_PI / 4; // south-east
    gr_SetColor(&s.gc, 3);
    gr_SetPatternStatus(&s.gc, GR_PATTERN_OFF);
    EXPECT_EQ(plr_DrawOrientedBeam(&s.gc, kX, kY, &a), CH2_STATUS_SUCCESS);
    // trunc(5 cos a) = 3: the first pixel 3 right and 3 down, the last 3 + 98 out.
    EXPECT_EQ(s.At(kX + 3, kY - 3), s.palette[8]);
    EXPECT_EQ(s.At(kX + 2, kY - 2), 0xFFFF);
    EXPECT_EQ(s.At(kX + 102, kY - 102), 0xFFFF);
    // The pattern status is off after the call, as it was before.
    EXPECT_EQ(s.gc.nPatternStatus, GR_PATTERN_OFF);
}

// The LITVIS value 7 makes the equal-limit circle of 30 be drawn in colour 8 with gaps, not in the
// red light's colour 9.
TEST(PlNavaid, ObscuredSectorIsDashedInTheLimitColour)
{
    Scene s;
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {R}), L(kLITVIS, {7}), J(kSECTR1, 10), J(kSECTR2, 10)}, true)),
              CH2_STATUS_SUCCESS);
    EXPECT_EQ(s.Count(9), 0) << "not in the light's colour";
    const SINT drawn = s.Count(8);
    EXPECT_GT(drawn, 40);
    // A solid circle of 30 with the pen has about 2 pi 30 pixels; the dash leaves gaps.
    EXPECT_LT(drawn, 150);
}

// The narrow red sector 90 to 180 lies inside the wide green sector 0 to 270, so red is moved out
// to radius 90 while green keeps 60. Screen angle 20 is bearing 250, inside green. Screen angle
// 315 is bearing 315, outside green.
TEST(PlNavaid, WiderOverlappingSectorPushesTheNarrowOneOut)
{
    Scene s;
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {R}), J(kSECTR1, 90), J(kSECTR2, 180)}, false)),
              CH2_STATUS_SUCCESS);
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {G}), J(kSECTR1, 0), J(kSECTR2, 270)}, true)),
              CH2_STATUS_SUCCESS);
    EXPECT_TRUE(s.OnCircle(135, 90, 9)) << "the narrow red sector at 90";
    EXPECT_FALSE(s.OnCircle(135, 60, 9));
    EXPECT_TRUE(s.OnCircle(135, 60, 10)) << "the wide green one stays at 60";
    EXPECT_TRUE(s.OnCircle(20, 60, 10));
    EXPECT_FALSE(s.OnCircle(315, 60, 10));
}

// Sectors 90 to 180 and 180 to 80 share only the limit at 180. The red sector therefore stays at
// radius 60 and is not moved to 90.
TEST(PlNavaid, TouchingSectorsDoNotOverlap)
{
    Scene s;
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {R}), J(kSECTR1, 90), J(kSECTR2, 180)}, false)),
              CH2_STATUS_SUCCESS);
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {G}), J(kSECTR1, 180), J(kSECTR2, 80)}, true)),
              CH2_STATUS_SUCCESS);
    EXPECT_TRUE(s.OnCircle(135, 60, 9));
    EXPECT_FALSE(s.OnCircle(135, 90, 9));
}

// After PL_GROUP_MEMBERS buoys, iIndex stops at the last slot and that slot keeps the red buoy. A
// further green buoy still returns its own symbol but is not stored. Lights work the same way: the
// sector planted in slot 0 is drawn in red when the group closes. The closing light's own sector 0
// to 45 is not stored, so no colour 10 appears.
TEST(PlNavaid, AThirtyFirstMemberIsDrawnButNotGrouped)
{
    Scene s;
    for (int i = 0; i < PL_GROUP_MEMBERS; i++)
        ASSERT_EQ(s.Draw(s.Feature(kBOYLAT, {L(kCOLOUR, {R})}, false)), CH2_STATUS_SUCCESS);
    GBITMAPINFO sym{};
    PIXELPOS piv{};
    ASSERT_EQ(s.Draw(s.Feature(kBOYLAT, {L(kCOLOUR, {G})}, false), &sym, &piv), CH2_STATUS_SUCCESS);
    ExpectSymbol(sym, piv, 53, 143);
    EXPECT_EQ(s.navaids.iIndex, PL_GROUP_MEMBERS - 1);
    EXPECT_EQ(s.navaids.ucObjtype[PL_GROUP_MEMBERS - 1], kBOYLAT);
    EXPECT_EQ(s.navaids.sNavaidData[PL_GROUP_MEMBERS - 1].ulColour[0], (ULONG)R);

    // Lights past 30 likewise; the group still draws the sectors it holds when it closes.
    for (int i = 0; i < PL_GROUP_MEMBERS; i++)
        ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {i == 0 ? R : W})}, false)), CH2_STATUS_SUCCESS);
    EXPECT_EQ(s.lights.iIndex, PL_GROUP_MEMBERS - 1);
    s.lights.sSectorData[0] = {90, 180, TRUE};
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {G}), J(kSECTR1, 0), J(kSECTR2, 45)}, true), &sym, &piv),
              CH2_STATUS_SUCCESS);
    ExpectSymbol(sym, piv, 55, 52);
    EXPECT_TRUE(s.OnCircle(135, 60, 9)) << "the stored sector";
    EXPECT_EQ(s.Count(10), 0) << "the sector of the light not stored";
}

// Flushing a group that was never closed draws its stored sectors. Flushing empty groups draws
// nothing.
TEST(PlNavaid, FlushDrawsTheSectorsOfAGroupLeftOpen)
{
    Scene s;
    ASSERT_EQ(s.Draw(s.Feature(kLIGHTS, {L(kCOLOUR, {G}), J(kSECTR1, 90), J(kSECTR2, 180)}, false)),
              CH2_STATUS_SUCCESS);
    EXPECT_TRUE(s.Blank());
    EXPECT_EQ(pl_FlushNavaidGroups(&s.gc, kX, kY, 0, &s.navaids, &s.lights), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(s.OnCircle(135, 60, 10));

    Scene empty;
    EXPECT_EQ(pl_FlushNavaidGroups(&empty.gc, kX, kY, 0, &empty.navaids, &empty.lights), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(empty.Blank());
}

// For both a buoy and a light, a colour list that runs past the feature's data returns
// CH2_STATUS_BAD_RECORD, and both groups stay at index -1.
TEST(PlNavaid, AttributeErrorEndsTheCallAndLeavesTheGroup)
{
    for (UCHAR type : {kBOYLAT, kLIGHTS}) {
        SCOPED_TRACE(type);
        Scene s;
        // The colour list says 3 values but the feature's list ends after the first.
        FEATURECONTEXT2 f = s.Feature(type, {L(kCOLOUR, {R, G, R})}, true, 2);
        EXPECT_EQ(s.Draw(f), CH2_STATUS_BAD_RECORD);
        EXPECT_EQ(s.navaids.iIndex, -1);
        EXPECT_EQ(s.lights.iIndex, -1);
    }
}

// A list of 20 colours keeps a count of 20 and stores slot 14 as the last stored value. BOYSHP,
// which comes after the list, is still read correctly as 2, so all 20 bytes were skipped.
TEST(PlNavaid, ColoursBeyondFifteenAreCountedNotStored)
{
    Scene s;
    std::vector<uint8_t> many(20, G);
    Attr colours{kCOLOUR, {20}};
    colours.bytes.insert(colours.bytes.end(), many.begin(), many.end());
    ASSERT_EQ(s.Draw(s.Feature(kBOYLAT, {colours, E(kBOYSHP, 2)}, false)), CH2_STATUS_SUCCESS);
    const NAVAID_DATA& d = s.navaids.sNavaidData[0];
    EXPECT_EQ(d.iNoInList, 20);
    EXPECT_EQ(d.ulColour[14], (ULONG)G);
    EXPECT_EQ(d.ulBoyshp, 2u);
    EXPECT_EQ(d.ulCatcam, 255u) << "absent";
}

} // namespace

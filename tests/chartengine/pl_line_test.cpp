// Line layers: the per-feature line styles (layer defaults, objects, contours against the
// depth-contour setting, roads, tracks, rivers), the layer walk drawing them with its
// checkpoint, and the undulated and cross line styles the raster layer hands over.
#include "chartengine/ch2_s57.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/pl_area.h"
#include "chartengine/pl_line.h"
#include "chartengine/plt_patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using featfix::Bytes;
using Points = std::vector<std::pair<int, int>>;

// Object types by acronym, so a wrong code in the rules shows up here.
UCHAR Type(const char* acronym)
{
    // Linear search comparing at most six characters; the table's acronyms are used as they stand,
    // lower-case ones included.
    for (SINT t = 0; t < CH2_S57_TYPES; t++)
        if (std::strncmp(sglS57CodeTranslationTable[t].cAcronym, acronym, 6) == 0)
            return (UCHAR)t;
    // An unknown acronym fails the test and yields type 0.
    ADD_FAILURE() << acronym;
    return 0;
}

// Attribute codes; the names are used as they stand.
constexpr UINT16 kCATTRK = 65, kSTATUS = 131, kVALDCO = 138, kcatroa = 158;

// Presence mask with only this attribute's bit, using the same scheme as the area tests: bit 31 -
// p, or bit 63 - p in the second word.
ATTRIBUTESPRESENT2 Mask(UCHAR type, UINT16 code)
{
    ATTRIBUTESPRESENT2 m{0, 0};
    SINT p = ch2_PositionOfAttributeInList(type, code);
    EXPECT_GE(p, 0) << code;
    if (p >= 0 && p < 32)
        m.ulAttributeBitMask1 = 1u << (31 - p);
    else if (p >= 32)
        m.ulAttributeBitMask2 = 1u << (63 - p);
    return m;
}

// Palette index i is the colour 0x1000 + i, so a pixel tells which index drew it.
constexpr COLOR kGround = 0xFFFF;
// Built once and shared by every Surface. Entry i is 0x1000 + i, so At can subtract 0x1000 to
// recover the index that drew a pixel.
const COLOR* Palette()
{
    static std::vector<COLOR> p = [] {
        std::vector<COLOR> v(GR_PALETTE_SIZE);
        for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
            v[i] = (COLOR)(0x1000 + i);
        return v;
    }();
    return p.data();
}

struct Surface {
    SINT w, h;
    std::vector<COLOR> px;
    GR_CONTEXT gc;
    Surface(SINT width, SINT height) : w(width), h(height), px((size_t)width * height, kGround)
    {
        // Each Surface installs the marker palette, replacing any set by
        // plt_InstallPatternsAndBitmaps.
        EXPECT_EQ(gr_SetColorPalette(Palette()), GR_SUCCESS);
        EXPECT_EQ(gr_InitGC(&gc, w, h, px.data()), GR_SUCCESS);
        EXPECT_EQ(gr_SetColor(&gc, 1), GR_SUCCESS);
    }
    // Palette index drawn at (x, y), -1 for the ground.
    int At(SINT x, SINT y) const
    {
        // The buffer holds the top row first; y counts from the bottom.
        COLOR c = px[(size_t)(h - 1 - y) * w + x];
        return c == kGround ? -1 : c - 0x1000;
    }
    // Row y as '#' for drawn and '.' for ground.
    std::string Row(SINT y) const
    {
        std::string s;
        for (SINT x = 0; x < w; x++)
            s += At(x, y) < 0 ? '.' : '#';
        return s;
    }
};

// Up to two expected lines, each with its colour, line type and pixel size.
struct LineResult {
    int n;
    WL_COLOR color[2];
    UCHAR type[2];
    UCHAR size[2];
};

void ExpectLines(const LINE_LAYER_DATA& got, const LineResult& want)
{
    // An assertion, so a wrong count stops the case before the per-line fields are read.
    ASSERT_EQ(got.NumOfLines, want.n);
    for (int i = 0; i < want.n; i++) {
        EXPECT_EQ(got.LineData[i].LineColor, want.color[i]) << "line " << i;
        EXPECT_EQ(got.LineData[i].LineType, want.type[i]) << "line " << i;
        EXPECT_EQ(got.LineData[i].PixelSize, want.size[i]) << "line " << i;
        // Every line is expected with mode 0.
        EXPECT_EQ(got.LineData[i].Mode, 0) << "line " << i;
    }
}

// One feature whose attribute list (just the one attribute, or none) lies in memory.
struct AttrFeature {
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    FEATURECONTEXT2 f{};
    // The attribute list sits at offset 40 of a file padded with zeros on both sides. An empty
    // value leaves the mask clear, so the attribute counts as absent rather than empty.
    AttrFeature(UCHAR type, UINT16 code, const std::vector<uint8_t>& value, SINT zoomLevel = 5)
    {
        *map = MAPCONTEXT2{};
        map->sRecordContext.sChartContext.ChartId = featfix::kChart;
        map->sChartView.iZoomLevel = zoomLevel;
        Bytes file;
        file.zeros(40);
        file.b.insert(file.b.end(), value.begin(), value.end());
        file.zeros(16);
        // Reinstalls the port, dropping files and any removal set by a previous fixture.
        memport::Install();
        memport::SetFile(featfix::kChart, file.b);
        f.sFeatureRecordInfo.ucS57Type = type;
        if (!value.empty())
            f.sAttributesPresentMask = Mask(type, code);
        f.usLengthOfAttributeData = (UINT16)value.size();
        f.ulAddressOfStartOfAttributes = 40;
        // Unit 2 is metres, the unit Input in the area tests also uses.
        f.ucUnitOfMeasure = 2; // metres
    }
    ERRORCODE Lines(UCHAR layer, LINE_LAYER_DATA* out, PL_DISPLAYMODE mode = PL_DISPMODE_DAY, UCHAR contour = 255)
    {
        // Contour setting 255 is the cases' "no setting", which draws every contour.
        PL_LINE_INPUT in = {layer, contour, PL_METERS, mode};
        return pl_ProcessLineData(map.get(), &f, &in, out);
    }
};

TEST(LineRules, ObjectsAndLayerDefaults)
{
    struct Case {
        const char* what;
        const char* object; // nullptr: an object without a rule of its own
        UCHAR layer;
        PL_DISPLAYMODE mode;
        // The row names in these cases match the layer code divided by four: 109 gives 27, 37
        // gives 9 and 255 gives 63.
        LineResult want;
    } cases[] = {
        {"overhead cable", "CBLOHD", 25, PL_DISPMODE_DAY, {1, {9}, {0}, {1}}},
        {"conveyor", "CONVYR", 33, PL_DISPMODE_NIGHT, {1, {9}, {0}, {1}}},
        {"submarine cable undulated", "CBLSUB", 25, PL_DISPMODE_DAY, {1, {9}, {255}, {1}}},
        {"navigation line", "NAVLNE", 149, PL_DISPMODE_DAY, {1, {0}, {3}, {1}}},
        {"overhead pipe by day", "PIPOHD", 101, PL_DISPMODE_BRIGHT, {1, {0}, {0}, {1}}},
        {"overhead pipe at night", "PIPOHD", 101, PL_DISPMODE_NIGHT, {1, {15}, {0}, {1}}},
        {"row 27 cross line", nullptr, 109, PL_DISPMODE_DAY, {1, {0}, {254}, {1}}},
        {"row 11 dashes", nullptr, 45, PL_DISPMODE_DAY, {1, {13}, {3}, {1}}},
        {"row 43", nullptr, 173, PL_DISPMODE_DAY, {1, {12}, {0}, {1}}},
        {"row 9 by day", nullptr, 37, PL_DISPMODE_DAY, {1, {8}, {0}, {1}}},
        {"layer 37 white at night", nullptr, 37, PL_DISPMODE_NIGHT, {1, {15}, {0}, {1}}},
        {"layer 38 keeps its colour at night", nullptr, 38, PL_DISPMODE_NIGHT, {1, {8}, {0}, {1}}},
        // The day's ink is the night's paper: lines in 0 take the night ink on any layer.
        {"row 27 cross line at night", nullptr, 109, PL_DISPMODE_NIGHT, {1, {15}, {254}, {1}}},
        {"navigation line at night", "NAVLNE", 149, PL_DISPMODE_NIGHT, {1, {15}, {3}, {1}}},
        {"row 0 not drawn", nullptr, 1, PL_DISPMODE_DAY, {0, {}, {}, {}}},
        {"row 63 not drawn", nullptr, 255, PL_DISPMODE_DAY, {0, {}, {}, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cases without an object use featfix::kType, for which no object rule applies, leaving
        // the layer default.
        AttrFeature fx(k.object ? Type(k.object) : featfix::kType, 0, {});
        LINE_LAYER_DATA out;
        ASSERT_EQ(fx.Lines(k.layer, &out, k.mode), CH2_STATUS_SUCCESS);
        ExpectLines(out, k.want);
    }
    AttrFeature pontoon(Type("PONTON"), 0, {});
    LINE_LAYER_DATA out;
    ASSERT_EQ(pontoon.Lines(105, &out), CH2_STATUS_SUCCESS);
    // A pontoon's line takes area layer 62's colour, 3 in the area tests.
    ExpectLines(out, {1, {plt_GetAreaLayerColor(62)}, {0}, {1}});
}

// VALDCO is stored in tenths (4 bytes): 100 is 10 m.
std::vector<uint8_t> Tenths(int32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

TEST(LineRules, ContourAgainstTheDepthContourSetting)
{
    struct Case {
        const char* what;
        UCHAR setting;
        std::vector<uint8_t> valdco;
        PL_DISPLAYMODE mode;
        int color; // -1: no line
    } cases[] = {
        {"10 m contour, setting 5: hidden", 5, Tenths(100), PL_DISPMODE_DAY, -1},
        {"10 m contour, setting 10", 10, Tenths(100), PL_DISPMODE_DAY, 8},
        {"10 m contour, setting 10, night", 10, Tenths(100), PL_DISPMODE_NIGHT, 15},
        {"no setting draws every contour", 255, Tenths(1000), PL_DISPMODE_DAY, 8},
        {"10.4 m rounds to 10", 10, Tenths(104), PL_DISPMODE_DAY, 8},
        {"10.5 m rounds to 11", 10, Tenths(105), PL_DISPMODE_DAY, -1},
        {"no VALDCO", 255, {}, PL_DISPMODE_DAY, -1},
        {"reserved VALDCO", 255, Tenths(0x7FFFFFFE), PL_DISPMODE_DAY, -1},
    };
    for (const char* object : {"DEPCNT", "DEPARE"}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(object) + ": " + k.what);
            UCHAR type = Type(object);
            bool listed = ch2_PositionOfAttributeInList(type, kVALDCO) >= 0;
            // The table carries VALDCO only where the object lists it; for DEPARE the list has no
            // slot, so only the empty case runs.
            if (!listed && !k.valdco.empty())
                continue; // DEPARE has no contour value: only the "no VALDCO" case applies
            AttrFeature fx(type, kVALDCO, k.valdco);
            LINE_LAYER_DATA out;
            ASSERT_EQ(fx.Lines(37, &out, k.mode, k.setting), CH2_STATUS_SUCCESS);
            if (k.color < 0)
                ExpectLines(out, {0, {}, {}, {}});
            else
                ExpectLines(out, {1, {(WL_COLOR)k.color}, {0}, {1}});
        }
    }
}

TEST(LineRules, RoadsByCategoryAndZoom)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> catroa; // empty: not present
        SINT zoom;
        LineResult want;
    } cases[] = {
        {"motorway", {1}, 5, {2, {4, 15}, {0, 0}, {4, 2}}},
        {"motorway above zoom 9", {1}, 10, {1, {4}, {0}, {2}}},
        {"motorway at zoom 9", {1}, 9, {2, {4, 15}, {0, 0}, {4, 2}}},
        {"2", {2}, 5, {2, {9, 11}, {0, 0}, {3, 2}}},
        {"3", {3}, 5, {2, {0, 9}, {0, 0}, {2, 1}}},
        {"4", {4}, 5, {2, {0, 9}, {0, 0}, {2, 1}}},
        {"5", {5}, 5, {2, {0, 15}, {0, 0}, {2, 1}}},
        {"6", {6}, 5, {2, {0, 15}, {0, 0}, {2, 1}}},
        {"other", {7}, 5, {1, {0}, {0}, {1}}},
        {"reserved value", {255}, 5, {1, {0}, {0}, {1}}},
        {"unreadable", {}, 5, {1, {0}, {0}, {1}}},
        {"unreadable above zoom 9", {}, 12, {1, {0}, {0}, {2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AttrFeature fx(Type("roaedg"), kcatroa, k.catroa, k.zoom);
        LINE_LAYER_DATA out;
        ASSERT_EQ(fx.Lines(121, &out), CH2_STATUS_SUCCESS);
        ExpectLines(out, k.want);
    }
}

TEST(LineRules, TracksAndRivers)
{
    struct Case {
        const char* what;
        const char* object;
        UINT16 code;
        std::vector<uint8_t> value;
        PL_DISPLAYMODE mode;
        LineResult want;
    } cases[] = {
        {"track based on a system", "RECTRC", kCATTRK, {1}, PL_DISPMODE_DAY, {1, {0}, {0}, {1}}},
        {"other track", "RECTRC", kCATTRK, {2}, PL_DISPMODE_DAY, {1, {0}, {1}, {1}}},
        {"track at night", "RECTRC", kCATTRK, {1}, PL_DISPMODE_NIGHT, {1, {15}, {0}, {1}}},
        {"track without CATTRK", "RECTRC", kCATTRK, {}, PL_DISPMODE_DAY, {1, {0}, {1}, {1}}},
        {"intermittent river", "RIVERS", kSTATUS, {1, 5}, PL_DISPMODE_DAY, {1, {12}, {4}, {1}}},
        {"river, 5 not first", "RIVERS", kSTATUS, {2, 1, 5}, PL_DISPMODE_DAY, {0, {}, {}, {}}},
        {"river without STATUS", "RIVERS", kSTATUS, {}, PL_DISPMODE_DAY, {0, {}, {}, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AttrFeature fx(Type(k.object), k.code, k.value);
        LINE_LAYER_DATA out;
        ASSERT_EQ(fx.Lines(149, &out, k.mode), CH2_STATUS_SUCCESS);
        ExpectLines(out, k.want);
    }
}

TEST(LineRules, ReadErrorIsReturned)
{
    AttrFeature fx(Type("roaedg"), kcatroa, {1});
    // Offset 100000 is past the fixture file, so the attribute read fails in the port.
    fx.f.ulAddressOfStartOfAttributes = 100000; // past the file's end
    LINE_LAYER_DATA out;
    // Checks only that the code returned is below 0x10000000, as the walk's read-error test does.
    EXPECT_LT(fx.Lines(121, &out), 0x10000000u);
}

// ---- The layer walk ----

struct Feature {
    UCHAR type;
    std::vector<uint8_t> attrs; // the list bytes
    std::vector<Points> runs;
};

// A layer of line features (2-byte lengths), their runs placed after the end record.
Bytes LineLayer(const std::vector<Feature>& features)
{
    Bytes f = memport::ChartStart();
    struct Patch {
        size_t at;
        const Points* run;
    };
    std::vector<Patch> patches;
    for (const Feature& ft : features) {
        Bytes body;
        body.u16(0).u16(0).u16(100).u16(100).u8(ft.type).u8(0x0F);
        body.u16((uint32_t)ft.attrs.size());
        body.b.insert(body.b.end(), ft.attrs.begin(), ft.attrs.end());
        body.u16((uint32_t)ft.runs.size());
        // The 4-byte head of a record with 2-byte lengths, as written by head() in mem_port.h.
        size_t bodyAt = f.size() + 4;
        for (const Points& r : ft.runs) {
            patches.push_back({bodyAt + body.size(), &r});
            body.u32(0);
        }
        featfix::Record(f, CH2_FEATURE_LINE, body, 2);
    }
    featfix::End(f);
    for (const Patch& p : patches) {
        // Each run pointer is the run's absolute offset with bit 31 set.
        f.put32((uint32_t)p.at, f.size() | 0x80000000u);
        f.u16((uint32_t)p.run->front().first).u16((uint32_t)p.run->front().second);
        for (size_t i = 1; i < p.run->size(); i++)
            f.u8(0x88).u16((uint32_t)(*p.run)[i].first).u16((uint32_t)(*p.run)[i].second);
        f.u8(0x00);
    }
    return f;
}

// Counts checkpoint calls so the tests can check how often the walk polls.
int g_polls = 0;
bool g_stop = false;
BOOL Checkpoint()
{
    g_polls++;
    return g_stop ? TRUE : FALSE;
}

struct LayerDraw {
    std::unique_ptr<featfix::Contexts> c = featfix::MakeContexts();
    Surface s;
    POINT centre{0, 0};
    PLTK_WINDOWINFO wl{};
    PLT_CONSTDBASE cdb{};

    // Defaults to a 48 by 24 surface, contour setting 255 (draw every contour), day mode and large
    // symbols off.
    LayerDraw(UCHAR layerCode, SINT w = 48, SINT h = 24) : s(w, h)
    {
        EXPECT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
        c->layer.sLayerInformation.ucLayerCode = layerCode;
        wl.ptrGC = &s.gc;
        wl.ptrCenterRel = &centre;
        wl.ptrCenterPixel = &centre;
        wl.pCheckpointFunction = Checkpoint;
        cdb.DepthUnit = PL_METERS;
        cdb.ucDepthContour = 255;
        cdb.OldEyesOn = PL_TOGGLE_OFF;
        cdb.DispMode = PL_DISPMODE_DAY;
        cdb.ChartDetail = PL_DETAILED;
        g_polls = 0;
        g_stop = false;
    }
    // Loads the layer; attributes present as given for each type.
    void Load(const std::vector<Feature>& features, std::vector<std::pair<UCHAR, UINT16>> present = {})
    {
        for (auto [type, code] : present)
            c->layer.sLayerInformation.sAttributesPresentMask[type] = Mask(type, code);
        featfix::Load(LineLayer(features));
    }
    ERRORCODE Draw() { return pltr_DrawLineLayer(&wl, &cdb, &c->map, &c->layer); }
};

TEST(LineLayer, RoadIsAWideLineUnderANarrowOneAndOneLineAboveZoom9)
{
    for (SINT zoom : {5, 10}) {
        SCOPED_TRACE(zoom);
        LayerDraw d(121);
        UCHAR roaedg = Type("roaedg");
        d.c->map.sChartView.iZoomLevel = zoom;
        // One road with CATROA 1 along y = 10 from x = 5 to 40.
        d.Load({{roaedg, {1}, {{{5, 10}, {40, 10}}}}}, {{roaedg, kcatroa}});
        ASSERT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
        // A brush of 4 covers rows 9 to 12, one of 2 rows 10 and 11.
        if (zoom == 5) {
            EXPECT_EQ(d.s.At(20, 9), 4);
            EXPECT_EQ(d.s.At(20, 10), 15);
            EXPECT_EQ(d.s.At(20, 11), 15);
            EXPECT_EQ(d.s.At(20, 12), 4);
        } else {
            EXPECT_EQ(d.s.At(20, 9), -1);
            EXPECT_EQ(d.s.At(20, 10), 4);
            EXPECT_EQ(d.s.At(20, 11), 4);
            EXPECT_EQ(d.s.At(20, 12), -1);
        }
        // The walk puts the pixel size and pattern back after each run.
        EXPECT_EQ(d.s.gc.nPixelSize, 1) << "context reset after the run";
        EXPECT_EQ(d.s.gc.nPatternStatus, 0);
    }
}

TEST(LineLayer, SubmarineCableIsUndulated)
{
    LayerDraw d(25, 16, 8);
    d.Load({{Type("CBLSUB"), {}, {{{0, 2}, {8, 2}}}}});
    ASSERT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
    // The arcs of radius 2 rise above the eastward run at y = 2, every four pixels, in colour 9.
    EXPECT_EQ(d.s.Row(4), ".###.###........");
    EXPECT_EQ(d.s.Row(3), "#...#...#.......");
    EXPECT_EQ(d.s.Row(2), "#...#...#.......");
    EXPECT_EQ(d.s.Row(1), "................");
    EXPECT_EQ(d.s.At(1, 4), 9);
}

TEST(LineLayer, RowWithType254DrawsTheCrossLine)
{
    LayerDraw d(109, 24, 8);
    d.Load({{featfix::kType, {}, {{{0, 3}, {20, 3}}}}});
    ASSERT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(d.s.Row(5), "#......#......#.........");
    EXPECT_EQ(d.s.Row(4), "#......#......#.........");
    // The line at y = 3 has gaps at x = 3 and 4 in each 7-pixel period, and ticks at x = 0, 7 and
    // 14 reach two rows above and below.
    EXPECT_EQ(d.s.Row(3), "###..#####..#####..##...");
    EXPECT_EQ(d.s.Row(1), "#......#......#.........");
    EXPECT_EQ(d.s.At(0, 3), 0);
}

TEST(LineLayer, ContourHiddenOrDrawnBySetting)
{
    struct Case {
        UCHAR setting;
        PL_DISPLAYMODE mode;
        int color;
    } cases[] = {{5, PL_DISPMODE_DAY, -1}, {10, PL_DISPMODE_DAY, 8}, {10, PL_DISPMODE_NIGHT, 15}, {255, PL_DISPMODE_DAY, 8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.setting);
        LayerDraw d(37);
        UCHAR depcnt = Type("DEPCNT");
        d.cdb.ucDepthContour = k.setting;
        d.cdb.DispMode = k.mode;
        // A 10 m contour with VALDCO present in the layer's mask.
        d.Load({{depcnt, Tenths(100), {{{2, 6}, {30, 6}}}}}, {{depcnt, kVALDCO}});
        ASSERT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
        EXPECT_EQ(d.s.At(15, 6), k.color);
    }
}

// Large symbols spread the chart about the centre: the runs move out with them.
TEST(LineLayer, LargeSymbolModeDoublesTheRuns)
{
    LayerDraw d(25, 16, 8);
    d.cdb.OldEyesOn = PL_TOGGLE_ON;
    d.Load({{Type("CBLOHD"), {}, {{{2, 3}, {6, 3}}}}});
    ASSERT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
    // The coordinates are doubled about the origin: (2, 3) to (6, 3) becomes (4, 6) to (12, 6),
    // nine pixels on row 6.
    EXPECT_EQ(d.s.Row(6), "....#########...");
    EXPECT_EQ(d.s.Row(3), "................");
}

TEST(LineLayer, LayerThatIsNotDrawnReadsNothing)
{
    LayerDraw d(1);
    // With no file any read would fail; Reads() staying 0 shows the walk never read a feature.
    memport::Install(); // no file: any read would fail
    EXPECT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(memport::Reads(), 0);
}

TEST(LineLayer, ReadErrorEndsTheLayer)
{
    LayerDraw d(25);
    Bytes f = LineLayer({{Type("CBLOHD"), {}, {{{0, 2}, {8, 2}}}}});
    // The run is 10 bytes: a 4-byte start point, a 5-byte step and the terminator. Cutting 6
    // leaves only the start point, so reading the step fails.
    f.b.resize(f.b.size() - 6); // the run is cut short
    featfix::Load(f);
    ERRORCODE e = d.Draw();
    EXPECT_LT(e, 0x10000000u);
}

// 130 runs, each one row: the checkpoint is asked after every 64th.
TEST(LineLayer, CheckpointEvery64Runs)
{
    // Run i is on row i, so a pixel's row tells which runs were drawn.
    std::vector<Points> runs;
    for (int i = 0; i < 130; i++)
        runs.push_back({{1, i}, {3, i}});
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        // Tall enough for all 130 rows.
        LayerDraw d(25, 8, 140);
        d.Load({{Type("CBLOHD"), {}, runs}});
        g_stop = stop;
        if (stop) {
            EXPECT_EQ(d.Draw(), CH2_STATUS_ABORTED);
            // The first poll comes after run 64, which is on row 63. Stopping there leaves row 64
            // and beyond blank.
            EXPECT_EQ(g_polls, 1);
            EXPECT_EQ(d.s.At(2, 63), 9);
            EXPECT_EQ(d.s.At(2, 64), -1) << "nothing after the stop";
        } else {
            EXPECT_EQ(d.Draw(), CH2_STATUS_SUCCESS);
            // Without a stop the polls come after runs 64 and 128; the last two runs need no poll.
            EXPECT_EQ(g_polls, 2);
            EXPECT_EQ(d.s.At(2, 129), 9);
        }
    }
}

// ---- Line styles ----

TEST(CrossLine, TicksEvery7AndGapsAt3And4)
{
    Surface s(24, 8);
    gr_SetColor(&s.gc, 5);
    // Along y = 0 the lower halves of the ticks fall outside the surface.
    EXPECT_EQ(gf_DrawCrossLine(&s.gc, 0, 0, 20, 0, TRUE), GR_OUTSIDE_CLIP);
    EXPECT_EQ(s.Row(0), "###..#####..#####..##...");
    EXPECT_EQ(s.Row(1), "#......#......#.........");
    EXPECT_EQ(s.Row(2), "#......#......#.........");
    EXPECT_EQ(s.Row(3), "........................");
    // The line style leaves the pattern on for the caller to reset.
    EXPECT_EQ(s.gc.nPatternStatus, GR_PATTERN_ON);

    Surface t(24, 8);
    gr_SetColor(&t.gc, 5);
    EXPECT_EQ(gf_DrawCrossLine(&t.gc, 0, 4, 20, 4, FALSE), GR_SUCCESS);
    // Without gaps the line is solid from x = 0 to 20, and the ticks still stand at 0, 7 and 14.
    EXPECT_EQ(t.Row(4), "#####################...");
    EXPECT_EQ(t.Row(2), "#......#......#.........");
    EXPECT_EQ(t.At(3, 4), 5);
}

TEST(CrossLine, TicksStandSquareToADiagonal)
{
    Surface s(16, 16);
    EXPECT_EQ(gf_DrawCrossLine(&s.gc, 0, 0, 14, 14, TRUE), GR_OUTSIDE_CLIP);
    // The tick at (7, 7) runs along (7 - k, 7 + k), square to the 45-degree line.
    for (int k : {-2, -1, 0, 1, 2})
        EXPECT_GE(s.At(7 - k, 7 + k), 0) << k;
    EXPECT_LT(s.At(3, 3), 0) << "gap";
    EXPECT_GE(s.At(5, 5), 0);
}

// A segment reaching far past the surface keeps its tick phase from its start.
TEST(CrossLine, FarEndsKeepThePhase)
{
    Surface s(24, 8);
    EXPECT_EQ(gf_DrawCrossLine(&s.gc, -1000000000, 4, 1000000000, 4, TRUE), GR_OUTSIDE_CLIP);
    // 10^9 = 7 * 142857142 + 6: ticks at x = 1, 8, 15, 22.
    EXPECT_EQ(s.Row(6), ".#......#......#......#.");
}

TEST(UndulatedLine, HalfCirclesOnTheLeftOfTheDirection)
{
    struct Case {
        const char* what;
        SINT x0, y0, x1, y1;
        std::vector<std::string> rows; // top row first
    } cases[] = {
        {"east", 0, 2, 8, 2, {".###.###..", "#...#...#.", "#...#...#.", "..........", ".........."}},
        {"west", 9, 2, 1, 2, {"..........", "..........", ".#...#...#", ".#...#...#", "..###.###."}},
        {"north", 4, 0, 4, 4, {"...##.....", "..#.......", "..#.......", "..#.......", "...##....."}},
        {"zero length", 3, 3, 3, 3, {"..........", "..........", "..........", "..........", ".........."}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Surface s(10, 5);
        EXPECT_EQ(gf_DrawUndulatedLine(&s.gc, k.x0, k.y0, k.x1, k.y1), GR_SUCCESS);
        for (SINT r = 0; r < 5; r++)
            EXPECT_EQ(s.Row(4 - r), k.rows[r]) << "row " << 4 - r;
        EXPECT_EQ(s.gc.nPatternStatus, GR_PATTERN_ON);
    }
}

TEST(UndulatedLine, ClipBoxAndFarSegments)
{
    Surface s(10, 5);
    ASSERT_EQ(gr_SetClipBox(&s.gc, 0, 0, 9, 3), GR_SUCCESS);
    // The clip box ends at row 3, so the arc tops on row 4 are cut and the sides on row 3 remain.
    EXPECT_EQ(gf_DrawUndulatedLine(&s.gc, 0, 2, 8, 2), GR_SUCCESS);
    EXPECT_EQ(s.Row(4), "..........");
    EXPECT_EQ(s.Row(3), "#...#...#.");

    // A long walk (both extents above 20) crossing the surface draws its arcs there.
    Surface t(40, 40);
    // The segment's midpoint is (0, 10.5) and its slope about one half, so it crosses the 40 by 40
    // surface from x = 0 to 39.
    EXPECT_EQ(gf_DrawUndulatedLine(&t.gc, -1000000000, -500000000, 1000000000, 500000021), GR_SUCCESS);
    int drawn = 0;
    for (SINT y = 0; y < 40; y++)
        for (SINT x = 0; x < 40; x++)
            drawn += t.At(x, y) >= 0;
    // Only checks that some arcs land on the surface, not their shape.
    EXPECT_GT(drawn, 20);
}

} // namespace

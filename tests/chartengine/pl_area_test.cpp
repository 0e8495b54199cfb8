// Area presentation: the depth colours against the safety contour, the object rules, the
// fill table's bound, and a small layer drawn into a surface (fills, inverse mask, dredged
// areas, borders, checkpoint).
#include "chartengine/ch2_s57.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/pl_area.h"
#include "chartengine/pl_line.h"
#include "chartengine/pl_sounding.h"
#include "chartengine/plt_patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using featfix::Bytes;
using featfix::Record;
using Ring = std::vector<std::pair<int, int>>;

// Sets bit 31 on a 16-bit colour value so it compares equal to the direct colours the presentation
// returns; the small numbers in the cases below carry no such bit and are compared as palette
// indices.
constexpr WL_COLOR RGB(U32 v) { return 0x80000000u | v; }

// S-57 types and attributes used below.
constexpr UCHAR kACHARE = 1, kADMARE = 3, kDEPARE = 42, kDRGARE = 46, kLNDRGN = 77, kOBSTRN = 96, kSBDARE = 126,
                kVEGATN = 155, kRESARE = 120;
// Attribute codes, given to ch2_PositionOfAttributeInList to find each attribute's bit in the
// type's presence mask.
constexpr UINT16 kJRSDTN = 99, kRESTRN = 120, kCATACH = 7, kCATOBS = 42, kNATSUR = 108, kCATLND = 37, kCATVEG = 67,
                 kCATREA = 52;

// One attribute as it goes into a feature's list: its code picks the mask bit and its bytes are
// copied verbatim into the list.
struct Attr {
    UINT16 code;
    std::vector<uint8_t> bytes; // the coded value
};

// One area feature: its type, its attributes, one run per border piece, and per run whether that
// edge is hidden. Missing entries in hidden count as visible.
struct Area {
    UCHAR type;
    std::vector<Attr> attrs; // in the type's attribute order
    std::vector<Ring> runs;
    std::vector<bool> hidden;
};

// Builds a list value as a count byte followed by the values, so List(kRESTRN, {1, 3, 7}) stores
// the bytes 3, 1, 3, 7. The count is one byte, so more than 255 values would wrap.
Attr List(UINT16 code, std::vector<uint8_t> values)
{
    std::vector<uint8_t> b = {(uint8_t)values.size()};
    b.insert(b.end(), values.begin(), values.end());
    return {code, b};
}

// A single-byte enumerated value with no count byte in front.
Attr Enum(UINT16 code, uint8_t v) { return {code, {v}}; }

// A chart layer of the areas, each run stored as absolute points after the layer's end.
struct Layer {
    // Each Layer owns its own contexts, so two layers in one test do not share feature state.
    std::unique_ptr<featfix::Contexts> c = featfix::MakeContexts();

    // Writes all features first with zeroed run pointers. It then writes the end record and the
    // runs, and patches each pointer, because a run's absolute offset is only known once every
    // record is in place.
    Layer(UCHAR layerCode, const std::vector<Area>& areas)
    {
        // The file opens with the 12-byte start record carrying the presence mark.
        Bytes f = memport::ChartStart();
        // Where a run pointer sits in the file, the ring it must point to, and the flag bits ORed
        // into the pointer.
        struct Patch {
            size_t at;
            const Ring* ring;
            uint32_t flags;
        };
        std::vector<Patch> patches;
        for (const Area& a : areas) {
            Bytes body;
            // Fixed feature head: four 16-bit words (0, 0, 100, 100), then the object type and the
            // byte 0x0F.
            body.u16(0).u16(0).u16(100).u16(100).u8(a.type).u8(0x0F);
            Bytes list;
            // The layer's presence mask for this type is reset and rebuilt from this area. If two
            // areas share a type, the later one's attributes decide the mask for both.
            ATTRIBUTESPRESENT2& mask = c->layer.sLayerInformation.sAttributesPresentMask[a.type];
            mask = {0, 0};
            for (const Attr& at : a.attrs) {
                // Bit 31 - p of the first mask holds positions 0 to 31 and bit 63 - p of the
                // second holds the rest. Position 0 gives 0x80000000 in the first mask, and
                // position 33 gives bit 30 of the second.
                const SINT p = ch2_PositionOfAttributeInList(a.type, at.code);
                EXPECT_GE(p, 0) << at.code;
                if (p >= 0 && p < 32)
                    mask.ulAttributeBitMask1 |= 1u << (31 - p);
                else if (p >= 32)
                    mask.ulAttributeBitMask2 |= 1u << (63 - p);
                // The mask records only which attributes are present, not their order. The bytes
                // must therefore follow the type's attribute order, as the field comment on Area
                // requires.
                for (uint8_t x : at.bytes)
                    list.u8(x);
            }
            // The list length is a single byte in this format.
            body.u8(list.size());
            body.b.insert(body.b.end(), list.b.begin(), list.b.end());
            body.u8(a.runs.size());
            // Offsets inside body of each 4-byte run pointer, written as 0 now and patched once
            // the runs' addresses are known.
            std::vector<size_t> at;
            for (size_t i = 0; i < a.runs.size(); i++) {
                at.push_back(body.size());
                body.u32(0);
            }
            body.u8(0); // no second list
            // The body starts 3 bytes after the record's start, the head Record writes by default.
            // LineLayer in the line tests uses 2-byte lengths and adds 4.
            const size_t bodyAt = f.size() + 3;
            Record(f, CH2_FEATURE_AREA, body);
            for (size_t i = 0; i < a.runs.size(); i++) {
                // Only runs with a true entry in hidden are flagged.
                const bool hidden = i < a.hidden.size() && a.hidden[i];
                // Every run pointer carries bit 31, and hidden runs also carry bit 30. The file
                // must therefore stay far below 2^30 bytes so the offset does not reach the flag
                // bits.
                patches.push_back({bodyAt + at[i], &a.runs[i], 0x80000000u | (hidden ? 0x40000000u : 0u)});
            }
        }
        // The end record comes before the runs, so the feature walk stops there and never reads
        // run bytes as records.
        featfix::End(f);
        for (const Patch& p : patches) {
            // Points the run's pointer at the current end of file, where its points are about to
            // be written.
            f.put32(p.at, f.size() | p.flags);
            // The first point is written as two absolute 16-bit words.
            f.u16(p.ring->front().first).u16(p.ring->front().second);
            for (size_t i = 1; i < p.ring->size(); i++)
                f.u8(0x88).u16((*p.ring)[i].first).u16((*p.ring)[i].second);
            // A zero byte closes the run.
            f.u8(0x00);
        }
        featfix::Load(f);
        c->layer.sLayerInformation.ucLayerCode = layerCode;
    }
};

// Presentation input for a layer code: unit 2, metres, day mode and seabed areas on. Tests
// override single fields from here.
PL_AREA_INPUT Input(UCHAR code)
{
    PL_AREA_INPUT in{};
    in.ucLayerCode = code;
    in.ucUnitOfMeasure = 2;
    in.DepthUnit = PL_METERS;
    in.DispMode = PL_DISPMODE_DAY;
    in.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    return in;
}

// The presentation of the layer's first feature.
AREA_LAYER_DATA Present(UCHAR code, const Area& a, PL_AREA_INPUT in)
{
    // A fresh layer and port file per call, so each presentation starts from an unread chart.
    Layer l(code, {a});
    // Reads feature 0 into l.c->feature, which pl_ProcessAreaData then presents.
    EXPECT_EQ(ch2_GetFeature(&l.c->map, &l.c->layer, &l.c->feature, 0), CH2_STATUS_SUCCESS);
    AREA_LAYER_DATA d{};
    EXPECT_EQ(pl_ProcessAreaData(&l.c->map, &l.c->feature, &in, &d), CH2_STATUS_SUCCESS);
    return d;
}

// Presents with the defaults from Input for the same layer code.
AREA_LAYER_DATA Present(UCHAR code, const Area& a) { return Present(code, a, Input(code)); }

// ---- Depth areas against the safety contour ----

TEST(AreaDepth, BandsAgainstTheSafetyContour)
{
    // The table treats this value as an unknown depth. With both ends unknown the band takes
    // colour 6, like a shallow band.
    constexpr SLONG kUnknown = 0x7FFFFFFE;
    // Depths are in tenths of the unit (see the feet test below). 10..50 is 1.0 to 5.0 m and
    // crosses a 3 m contour, so it takes 14. 0..20 lies above it and takes 6. 40..100 lies below
    // it and is dropped by day but filled with 0 at night. The negative band takes 2, and with a
    // safety contour of 0 the 0..20 and 10..50 bands are dropped.
    struct Case {
        SLONG lower, upper;
        UCHAR safety;
        PL_DISPLAYMODE mode;
        SINT fills; // 0: the white default dropped
        WL_COLOR colour;
    } cases[] = {
        {0, 20, 3, PL_DISPMODE_DAY, 1, 6},
        {10, 50, 3, PL_DISPMODE_DAY, 1, 14},
        {10, 20, 3, PL_DISPMODE_DAY, 1, 6},
        {40, 100, 3, PL_DISPMODE_DAY, 0, 0},
        {40, 100, 3, PL_DISPMODE_NIGHT, 1, 0},
        {-10, -5, 3, PL_DISPMODE_DAY, 1, 2},
        {10, 0, 0, PL_DISPMODE_DAY, 1, 2},
        {0, 20, 0, PL_DISPMODE_DAY, 0, 0},
        {10, 50, 0, PL_DISPMODE_DAY, 0, 0},
        {kUnknown, kUnknown, 3, PL_DISPMODE_DAY, 1, 6},
        {10, kUnknown, 3, PL_DISPMODE_DAY, 1, 6},
        {30, kUnknown, 3, PL_DISPMODE_DAY, 0, 0},
    };
    for (const Case& k : cases) {
        PL_AREA_INPUT in = Input(38);
        in.slLowerDepth = k.lower;
        in.slUpperDepth = k.upper;
        in.ucSafetyContour = k.safety;
        in.DispMode = k.mode;
        // The area has no runs; presentation works from the attributes and the input alone.
        AREA_LAYER_DATA d = Present(38, {kDEPARE, {}, {}, {}}, in);
        const char* what = "band";
        SCOPED_TRACE(testing::Message() << what << " " << k.lower << ".." << k.upper << " S " << (int)k.safety);
        // An assertion inside the loop ends the whole test at the first failing case, so later
        // cases are not checked.
        ASSERT_EQ(d.NumOfAreas, k.fills);
        EXPECT_EQ(d.NumOfLines, 0);
        if (k.fills) {
            EXPECT_EQ(d.AreaData[0].AreaColor, k.colour);
            EXPECT_EQ(d.AreaData[0].AreaPttrnType, 1) << "only the colour changes";
            // Pattern type 1 with index 99 is the plain-colour fill the other tests also expect
            // for default fills.
            EXPECT_EQ(d.AreaData[0].AreaPttrnNdx, 99);
            EXPECT_EQ(d.DrawStyle, PL_AREA_FILL_ONLY);
        } else {
            EXPECT_EQ(d.DrawStyle, PL_AREA_NOTHING);
        }
    }
}

// The contour is converted in tenths: 3 m is 98 tenths of a foot, not 90, so a band from
// 9.2 ft lies inside it.
TEST(AreaDepth, SafetyContourInFeetKeepsItsTenths)
{
    // 10 m is 32.8 ft, and the conversion truncates to 32.
    SLONG probe = 10;
    pl_ConvertDepthValue(&probe, 3, PL_METERS);
    ASSERT_EQ(probe, 32) << "the depth conversion: 10 m in feet";
    PL_AREA_INPUT in = Input(38);
    // Unit of measure 3 makes the chart's depths feet.
    in.ucUnitOfMeasure = 3;
    in.ucSafetyContour = 3;
    // 92 tenths of a foot (9.2 ft) to 200 spans the converted contour of 98, so the band takes the
    // crossing colour 14. Converting whole metres first would give 90, placing the band below the
    // contour.
    in.slLowerDepth = 92;
    in.slUpperDepth = 200;
    AREA_LAYER_DATA d = Present(38, {kDEPARE, {}, {}, {}}, in);
    ASSERT_EQ(d.NumOfAreas, 1);
    EXPECT_EQ(d.AreaData[0].AreaColor, 14u);
}

TEST(AreaDepth, DredgedAreaGetsADashedBorderFirst)
{
    PL_AREA_INPUT in = Input(38);
    in.slLowerDepth = 40;
    in.slUpperDepth = 100;
    in.ucSafetyContour = 3;
    AREA_LAYER_DATA d = Present(38, {kDRGARE, {}, {}, {}}, in);
    // A deep dredged area keeps only its border, colour 0 with line type 4; its default fill is
    // dropped like the deep depth band's.
    ASSERT_EQ(d.NumOfLines, 1);
    EXPECT_EQ(d.BorderData[0].LineColor, 0u);
    EXPECT_EQ(d.BorderData[0].LineType, 4);
    EXPECT_EQ(d.NumOfAreas, 0);
    EXPECT_EQ(d.DrawStyle, PL_AREA_BORDER_ONLY);
}

// ---- Object rules ----

TEST(AreaRules, AnchorageRestrictionsAddPatternsAfterTheDefault)
{
    // The first fill is the layer default (13, 5, 0). Each RESTRN value then adds one fill in list
    // order: 1 gives pattern 3, 3 gives 6 and 7 gives (9, 5, 5).
    AREA_LAYER_DATA d = Present(14, {kACHARE, {List(kRESTRN, {1, 3, 7})}, {}, {}});
    ASSERT_EQ(d.NumOfAreas, 4);
    const AREA_DATA want[] = {{13, 5, 0}, {13, 5, 3}, {13, 5, 6}, {9, 5, 5}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(d.AreaData[i].AreaColor, want[i].AreaColor) << i;
        EXPECT_EQ(d.AreaData[i].AreaPttrnType, want[i].AreaPttrnType) << i;
        EXPECT_EQ(d.AreaData[i].AreaPttrnNdx, want[i].AreaPttrnNdx) << i;
    }
    EXPECT_EQ(d.DrawStyle, PL_AREA_FILL_AND_BORDER);
}

// Fifteen restriction values and four anchorage categories would make 20 fills: the table
// holds ten and the rest are left out.
TEST(AreaRules, FillsStopAtTheTableSize)
{
    // The default, four CATACH values and fifteen RESTRN values would make 20 fills; only
    // PL_MAX_STYLES are kept.
    AREA_LAYER_DATA d = Present(14, {kACHARE,
                                     {List(kCATACH, {1, 4, 5, 6}),
                                      List(kRESTRN, {1, 3, 7, 11, 1, 3, 7, 11, 1, 3, 7, 11, 1, 3, 7})},
                                     {},
                                     {}});
    EXPECT_EQ(d.NumOfAreas, PL_MAX_STYLES);
    // Pattern index 3 is what restriction value 1 produced in the previous test.
    EXPECT_EQ(d.AreaData[9].AreaPttrnNdx, 3) << "the ninth restriction value";
    // Capping the fills does not spill into or drop the border list.
    EXPECT_EQ(d.NumOfLines, 1) << "the border next to the fills is intact";
    EXPECT_EQ(d.BorderData[0].LineColor, 10u);
    EXPECT_EQ(d.BorderData[0].LineType, 4);

    // The cap holds for another object's list as well: fifteen CATREA values of 14 still give
    // PL_MAX_STYLES fills.
    AREA_LAYER_DATA r = Present(118, {kRESARE, {List(kCATREA, std::vector<uint8_t>(15, 14))}, {}, {}});
    EXPECT_EQ(r.NumOfAreas, PL_MAX_STYLES);
}

TEST(AreaRules, ObjectsWithTheirAttributes)
{
    // In this table every case with borders and no fills expects draw style 3, and every case with
    // fills and no borders expects style 4.
    struct Case {
        const char* what;
        UCHAR code;
        Area area;
        SINT style;
        std::vector<AREA_DATA> fills;
        std::vector<LINE_DATA> borders;
    } cases[] = {
        {"ADMARE JRSDTN 2", 10, {kADMARE, {Enum(kJRSDTN, 2)}, {}, {}}, 3, {}, {{0, 254, 1, 0}}},
        {"ADMARE JRSDTN 1", 10, {kADMARE, {Enum(kJRSDTN, 1)}, {}, {}}, 3, {}, {{13, 0, 1, 0}}},
        {"OBSTRN CATOBS 6 no text", 94, {kOBSTRN, {Enum(kCATOBS, 6)}, {}, {}}, 3, {}, {{0, 2, 1, 0}}},
        {"LNDRGN 12 and 2", 62, {kLNDRGN, {List(kCATLND, {12, 2})}, {}, {}}, 4,
         {{RGB(0x07FF), 1, 99}, {RGB(0x8430), 5, 13}, {RGB(0x001F), 5, 14}}, {}},
        {"LNDRGN 11 marsh outline", 62, {kLNDRGN, {List(kCATLND, {11})}, {}, {}}, 3, {}, {{RGB(0x2380), 0, 5, 0}}},
        {"LNDRGN 20", 62, {kLNDRGN, {List(kCATLND, {20})}, {}, {}}, 4, {{RGB(0xDEE0), 1, 99}, {RGB(0x8400), 5, 18}}, {}},
        {"LNDRGN 9 without CATVEG", 62, {kLNDRGN, {List(kCATLND, {9})}, {}, {}}, 4, {{3, 1, 99}}, {}},
        {"LNDRGN 3 and 4 keep the land fill", 62, {kLNDRGN, {List(kCATLND, {3, 4})}, {}, {}}, 4, {{3, 1, 99}}, {}},
        {"VEGATN 21 and 7", 166, {kVEGATN, {List(kCATVEG, {21, 7})}, {}, {}}, 4,
         {{15, 1, 99}, {RGB(0x6DC8), 4, 0}}, {}},
        {"VEGATN 1, 2 and 3 keep the default", 166, {kVEGATN, {List(kCATVEG, {1, 2, 3})}, {}, {}}, 4,
         {{RGB(0x9F20), 1, 99}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AREA_LAYER_DATA d = Present(k.code, k.area);
        EXPECT_EQ(d.DrawStyle, k.style);
        // Fill and border counts are compared as UCHAR, the width of NumOfAreas and NumOfLines.
        ASSERT_EQ(d.NumOfAreas, (UCHAR)k.fills.size());
        for (size_t i = 0; i < k.fills.size(); i++) {
            EXPECT_EQ(d.AreaData[i].AreaColor, k.fills[i].AreaColor) << i;
            EXPECT_EQ(d.AreaData[i].AreaPttrnType, k.fills[i].AreaPttrnType) << i;
            EXPECT_EQ(d.AreaData[i].AreaPttrnNdx, k.fills[i].AreaPttrnNdx) << i;
        }
        ASSERT_EQ(d.NumOfLines, (UCHAR)k.borders.size());
        for (size_t i = 0; i < k.borders.size(); i++) {
            EXPECT_EQ(d.BorderData[i].LineColor, k.borders[i].LineColor) << i;
            EXPECT_EQ(d.BorderData[i].LineType, k.borders[i].LineType) << i;
            EXPECT_EQ(d.BorderData[i].PixelSize, k.borders[i].PixelSize) << i;
        }
    }
}

// Cards hold INFORM as a text resource: the obstruction's timber rule reads its text.
TEST(AreaRules, ObstructionTimberTextComesFromTheChartTexts)
{
    // The feature is built by hand rather than through ch2_GetFeature, so its attribute list can
    // hold a text reference that the resource's text block resolves.
    struct Case {
        const char* text;
        bool withTexts;
        SINT style;
        PTTRNTABLENDX pattern; // -1: the layer default stays
    } cases[] = {
        {"FLOODED TIMBER", true, PL_AREA_FILL_AND_BORDER, 1},
        {"submerged timber", true, PL_AREA_FILL_AND_BORDER, 2},
        {"DRIFTWOOD", true, 0, -1},
        {"FLOODED TIMBER", false, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto c = featfix::MakeContexts();
        Bytes f = memport::ChartStart();
        // Position of attribute 98 (INFORM, per the comment on the list bytes) in the
        // obstruction's list.
        const SINT pCat = ch2_PositionOfAttributeInList(kOBSTRN, kCATOBS);
        const SINT pInf = ch2_PositionOfAttributeInList(kOBSTRN, 98);
        ASSERT_GE(pCat, 0);
        // The list bytes are written CATOBS first, so INFORM must come later in the type's order.
        ASSERT_GT(pInf, pCat);
        const uint32_t listAt = f.size();
        // The list lives directly in the file after the start record: the byte 6, then the 16-bit
        // text number 12.
        f.u8(6).u16(12); // CATOBS 6, INFORM text 12
        const uint32_t listLen = f.size() - listAt;
        // The text block record starts here; the resource's language table address points at it.
        const uint32_t blockAt = f.size();
        Bytes body;
        // The third word, 12, matches the text number in the attribute list, and the fourth is the
        // text's length. The characters follow without a terminator.
        body.u16(9).u16(20).u16(12).u16((uint32_t)std::strlen(k.text));
        for (const char* t = k.text; *t; t++)
            body.u8((uint8_t)*t);
        featfix::Record(f, CH2_RECORD_TEXT_BLOCK, body);
        featfix::End(f);
        featfix::Load(f);
        FEATURECONTEXT2& fc = c->feature;
        fc.sFeatureRecordInfo.ucS57Type = kOBSTRN;
        // Same bit scheme as in Layer: position p sets bit 31 - p of the first mask or bit 63 - p
        // of the second.
        fc.sAttributesPresentMask.ulAttributeBitMask1 = (1u << (31 - pCat)) | (pInf < 32 ? 1u << (31 - pInf) : 0u);
        fc.sAttributesPresentMask.ulAttributeBitMask2 = pInf >= 32 ? 1u << (63 - pInf) : 0u;
        fc.ulAddressOfStartOfAttributes = listAt;
        fc.usLengthOfAttributeData = (UINT16)listLen;
        // The resource context is zeroed and given a single language, "EN", whose table is the
        // text block above.
        auto res = std::make_unique<RESOURCECONTEXT2>();
        std::memset(res.get(), 0, sizeof *res);
        res->iChartDeviceId = featfix::kChart;
        res->sLanguageDirectory.iNumOfLanguages = 1;
        res->sLanguageDirectory.sLanglist[0].cLanguage[0] = 'E';
        res->sLanguageDirectory.sLanglist[0].cLanguage[1] = 'N';
        res->sLanguageDirectory.sLanglist[0].ulAddressOfTheResourceTable = blockAt;

        PL_AREA_INPUT in = Input(94);
        // Without a resource the rule cannot read INFORM and the case expects the layer default.
        in.pResource = k.withTexts ? res.get() : nullptr;
        AREA_LAYER_DATA d{};
        ASSERT_EQ(pl_ProcessAreaData(&c->map, &fc, &in, &d), CH2_STATUS_SUCCESS);
        // The layer default is obtained by presenting the same feature as type 0, to which no
        // object rule applies, with the same input.
        if (k.pattern < 0) {
            AREA_LAYER_DATA def{};
            FEATURECONTEXT2 none = fc;
            none.sFeatureRecordInfo.ucS57Type = 0;
            ASSERT_EQ(pl_ProcessAreaData(&c->map, &none, &in, &def), CH2_STATUS_SUCCESS);
            EXPECT_EQ(d.DrawStyle, def.DrawStyle);
            EXPECT_EQ(d.NumOfAreas, def.NumOfAreas);
            continue;
        }
        EXPECT_EQ(d.DrawStyle, k.style);
        ASSERT_EQ(d.NumOfAreas, 1);
        // Both timber texts fill with pattern type 3 and differ only in the pattern index.
        EXPECT_EQ(d.AreaData[0].AreaPttrnType, 3);
        EXPECT_EQ(d.AreaData[0].AreaPttrnNdx, k.pattern);
        ASSERT_EQ(d.NumOfLines, 1);
        EXPECT_EQ(d.BorderData[0].LineType, 2);
    }
}

TEST(AreaRules, SeabedNatureUnderTheTwoSwitches)
{
    // The two switches are engine-wide state set through pl_CreekBedsOn and pl_NatureOfSeabedOn,
    // not fields of the input. Each case sets both.
    struct Case {
        BOOL creek, nature;
        uint8_t n;
        // 255 is the table's own mark for no fill and is never compared as a colour.
        WL_COLOR c; // 255: no fill
        bool border;
    } cases[] = {
        {TRUE, FALSE, 6, 9, false},      {TRUE, FALSE, 9, 255, false},   {TRUE, TRUE, 98, 9, false},
        {TRUE, TRUE, 9, RGB(0x8400), false}, {TRUE, TRUE, 1, 10, false}, {TRUE, TRUE, 4, 11, false},
        {TRUE, TRUE, 2, 255, true},      {FALSE, FALSE, 6, 255, false},  {FALSE, TRUE, 6, 255, false},
        {FALSE, TRUE, 1, 10, false},     {FALSE, TRUE, 2, 255, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "creek " << k.creek << " nature " << k.nature << " n " << (int)k.n);
        pl_CreekBedsOn(k.creek);
        pl_NatureOfSeabedOn(k.nature);
        // NATSUR holds the case's value then 3. The middle of the three fills changes with the
        // value; the outer two stay 11 and 15.
        AREA_LAYER_DATA d = Present(86, {kSBDARE, {List(kNATSUR, {k.n, 3})}, {}, {}});
        // With only creek beds on, NATSUR 6 fills with 9 but 9 gives nothing. With nature also on,
        // 9 fills with the direct colour 0x8400. NATSUR 2 gives no fill but a border of type 2
        // whenever nature is on.
        if (k.c == 255) {
            EXPECT_EQ(d.NumOfAreas, 0);
        } else {
            ASSERT_EQ(d.NumOfAreas, 3);
            EXPECT_EQ(d.AreaData[0].AreaColor, 11u);
            EXPECT_EQ(d.AreaData[1].AreaColor, k.c);
            EXPECT_EQ(d.AreaData[2].AreaColor, 15u);
            EXPECT_EQ(d.AreaData[1].AreaPttrnType, 1);
            EXPECT_EQ(d.AreaData[1].AreaPttrnNdx, 10);
        }
        ASSERT_EQ(d.NumOfLines, k.border ? 1 : 0);
        if (k.border) {
            EXPECT_EQ(d.BorderData[0].LineType, 2);
        }
    }
    // Leaves creek beds on and nature off; the switches outlive this test.
    pl_CreekBedsOn(TRUE);
    pl_NatureOfSeabedOn(FALSE);
    EXPECT_TRUE(pl_AreCreekBedsOn());
    EXPECT_FALSE(pl_IsNatureOfSeabedOn());

    PL_AREA_INPUT off = Input(86);
    off.PortogueseSeabedAreaOn = PL_TOGGLE_OFF;
    // With seabed areas off, the object rule does not run and the result is the layer default: one
    // border, no fill.
    AREA_LAYER_DATA d = Present(86, {kSBDARE, {List(kNATSUR, {6})}, {}, {}}, off);
    EXPECT_EQ(d.NumOfAreas, 0);
    EXPECT_EQ(d.NumOfLines, 1) << "seabed areas off: the layer default";
}

TEST(AreaRules, NightTurnsAFirstBlackBorderWhite)
{
    PL_AREA_INPUT in = Input(48); // row 12: a black dashed border
    in.DispMode = PL_DISPMODE_NIGHT;
    AREA_LAYER_DATA d = Present(48, {kACHARE, {}, {}, {}}, in);
    ASSERT_EQ(d.NumOfLines, 1);
    EXPECT_EQ(d.BorderData[0].LineColor, 15u);
    in.DispMode = PL_DISPMODE_DAY;
    EXPECT_EQ(Present(48, {kACHARE, {}, {}, {}}, in).BorderData[0].LineColor, 0u);
    // Layer 8's border colour 13 is not black and is unchanged by the mode; only the night case
    // turns 0 into 15.
    EXPECT_EQ(Present(8, {kACHARE, {}, {}, {}}, Input(8)).BorderData[0].LineColor, 13u);
}

// At night ink and paper swap: fills in the day's ink (0) take the night ink (15), fills
// in the day's paper (15) the night paper (0), and the direct colours no palette switch
// reaches are dimmed to 2/5 (the white default fill: AreaDepth.BandsAgainstTheSafetyContour).
TEST(AreaRules, NightTakesTheInkForBlackAndDimsDirectColours)
{
    // Object type code of the rapids object; the type constants above do not include it.
    constexpr UCHAR kRAPIDS = 114;
    struct Case {
        const char* what;
        UCHAR code, type;
        std::vector<WL_COLOR> day, night;
    } const cases[] = {
        {"black default fill (row 5)", 20, kACHARE, {0}, {15}},
        {"white default fill (row 14)", 56, kACHARE, {15}, {0}},
        {"rapids: blue and a black pattern", 174, kRAPIDS, {RGB(0x001F), 0}, {RGB(0x000C), 15}},
        {"vegetation default fill", 164, kACHARE, {RGB(0x9F20)}, {RGB((7 << 11) | (22 << 5))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both modes run on the same case, so the day list doubles as a check that the night
        // change alone alters the colours.
        for (PL_DISPLAYMODE mode : {PL_DISPMODE_DAY, PL_DISPMODE_NIGHT}) {
            PL_AREA_INPUT in = Input(c.code);
            in.DispMode = mode;
            const AREA_LAYER_DATA d = Present(c.code, {c.type, {}, {}, {}}, in);
            const std::vector<WL_COLOR>& want = mode == PL_DISPMODE_NIGHT ? c.night : c.day;
            ASSERT_EQ(d.NumOfAreas, (UCHAR)want.size());
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_EQ(d.AreaData[i].AreaColor, want[i]) << "fill " << i << " mode " << mode;
        }
    }
}

TEST(AreaRules, LayerColourAndUndrawnLayers)
{
    // Layer 62's colour is 3, the land fill the LNDRGN cases keep. Layer 164's colour is the
    // vegetation default fill.
    EXPECT_EQ(plt_GetAreaLayerColor(62), 3u);
    EXPECT_EQ(plt_GetAreaLayerColor(164), RGB(0x9F20));
    // 0 here stands for no fill, and layer 255 gives the same.
    EXPECT_EQ(plt_GetAreaLayerColor(4), 0u) << "no fill";
    EXPECT_EQ(plt_GetAreaLayerColor(255), 0u);
    // A layer with no fill and no border has nothing to draw even with a feature present.
    EXPECT_EQ(Present(4, {kACHARE, {}, {}, {}}).DrawStyle, PL_AREA_NOTHING);
}

// ---- Drawing ----

constexpr SINT W = 40, H = 40;
// Pixel value no palette entry set by Surface produces, so any other value means something was
// drawn.
constexpr COLOR kBackground = 0xFFFF;
struct Surface;
// Read by Checkpoint. Each Surface clears it so a pointer left by an earlier test cannot stop a
// later draw.
const Surface* g_stopWhenPainted = nullptr; // stop once this surface's first square is painted
// Declared ahead because Surface installs Checkpoint and Checkpoint reads Surface's pixels.
BOOL Checkpoint();

struct Surface {
    std::vector<COLOR> px = std::vector<COLOR>(W * H, kBackground);
    // Must outlive every draw through gc, since the raster layer keeps this pointer.
    std::vector<COLOR> palette = std::vector<COLOR>(GR_PALETTE_SIZE, 0); // the raster layer keeps the pointer
    // Scratch memory for the polygon filler, sized by GR_POLYFILL_MEM_SINT.
    std::vector<SINT> mem = std::vector<SINT>(GR_POLYFILL_MEM_SINT);
    // One bit per pixel, filled by the polygon filler where a fill is solid.
    std::vector<U32> mask = std::vector<U32>(GR_INVERSE_MASK_WORDS(W, H));
    GR_CONTEXT gc{};
    GL_POLYFILL fill{};
    POINT centre{0, 0};
    PLTK_WINDOWINFO wl{};
    PLT_CONSTDBASE cdb{};

    Surface()
    {
        // Must run before gr_SetColorPalette, or its own palette would replace the one set below.
        EXPECT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS); // sets a palette of its own
        // Entry 6 is the shallow band colour the draw tests check, 0x001F; 2 and 15 are given
        // values distinct from the background.
        palette[2] = 0x07E0;
        palette[6] = 0x001F;
        palette[15] = 0x1111;
        EXPECT_EQ(gr_SetColorPalette(palette.data()), GR_SUCCESS);
        EXPECT_EQ(gr_InitGC(&gc, W, H, px.data()), GR_SUCCESS);
        // The filler is bound to the same width and height as the context and then to the inverse
        // mask.
        EXPECT_EQ(gr_PolyFillInit(&fill, W, H, mem.data()), GR_SUCCESS);
        EXPECT_EQ(gr_PolyFillSetInverseMask(&fill, mask.data()), GR_SUCCESS);
        wl.ptrGC = &gc;
        // Both centres share one point at the origin.
        wl.ptrCenterRel = &centre;
        wl.ptrCenterPixel = &centre;
        wl.pCheckpointFunction = Checkpoint;
        cdb.DepthUnit = PL_METERS;
        cdb.ucSafetyContour = 3;
        cdb.pPolyFillDescr = &fill;
        cdb.OldEyesOn = PL_TOGGLE_OFF;
        cdb.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
        cdb.DispMode = PL_DISPMODE_DAY;
        cdb.ChartDetail = PL_DETAILED;
        g_stopWhenPainted = nullptr;
    }
    // The pixel buffer stores the top row first; At counts y from the bottom, so At(0, 0) reads
    // px[(H - 1) * W], index 1560.
    COLOR At(SINT x, SINT y) const { return px[(H - 1 - y) * W + x]; }
    // The mask is not flipped: bit i % 32 of word i / 32 with i = y * W + x. (10, 10) is i = 410,
    // bit 26 of word 12.
    bool Masked(SINT x, SINT y) const
    {
        const SINT i = y * W + x;
        return (mask[i / 32] >> (i % 32)) & 1u;
    }
};

// Asks the layer walk to stop once (10, 10), inside kSquare, has been painted, that is after the
// first square's area.
BOOL Checkpoint()
{
    return g_stopWhenPainted && g_stopWhenPainted->At(10, 10) != kBackground;
}

// Closed 10 by 10 rings, the last point repeating the first.
const Ring kSquare = {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
const Ring kOther = {{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}};

TEST(AreaDraw, DepthBandsAreFilledAndMaskedWhereSolid)
{
    Surface s;
    Layer l(38, {{kDEPARE, {}, {kSquare}, {}}, {kDEPARE, {}, {kOther}, {}}});
    l.c->layer.sLayerInformation.slLimitLower = 0;
    l.c->layer.sLayerInformation.slLimitUpper = 20;
    // Starts TRUE so the test sees the walk clear it when no dredged area is met.
    BOOL drg = TRUE;
    ASSERT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &l.c->map, &l.c->layer, &drg), CH2_STATUS_SUCCESS);
    // Two shallow depth areas (band 0..20, colour 6) fill solid and set the mask; outside them the
    // surface and mask are untouched.
    EXPECT_FALSE(drg);
    EXPECT_EQ(s.At(10, 10), 0x001F) << "shallow band colour 6";
    EXPECT_EQ(s.At(25, 25), 0x001F);
    EXPECT_EQ(s.At(2, 2), kBackground);
    EXPECT_TRUE(s.Masked(10, 10));
    EXPECT_FALSE(s.Masked(2, 2));
}

TEST(AreaDraw, PatternOnlyFillsLeaveTheMaskAlone)
{
    Surface s;
    // Entry 13 is the fill colour of layer 40's pattern fill, made red so its pixels can be
    // counted.
    s.palette[13] = 0xF800;
    Layer l(40, {{kACHARE, {}, {kSquare}, {}}}); // (13, slot 1, pattern 0)
    ASSERT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &l.c->map, &l.c->layer, nullptr), CH2_STATUS_SUCCESS);
    int painted = 0;
    for (SINT y = 5; y < 15; y++)
        for (SINT x = 5; x < 15; x++)
            painted += s.At(x, y) == 0xF800;
    EXPECT_GT(painted, 0);
    // Fewer than all 100 pixels of the square are red, so the fill is a pattern rather than solid.
    EXPECT_LT(painted, 100) << "a pattern, not solid";
    EXPECT_EQ(s.At(2, 2), kBackground);
    EXPECT_FALSE(s.Masked(10, 10));
    // The walk leaves the context's pattern off after a pattern fill.
    EXPECT_EQ(s.gc.nPatternStatus, 0) << "the context is reset";
}

TEST(AreaDraw, DredgedAreasSetTheFlagAndLoseTheirBorder)
{
    // Deep: the white default dropped, the dredged border alone is not drawn.
    Surface s;
    Layer deep(38, {{kDRGARE, {}, {kSquare}, {}}});
    deep.c->layer.sLayerInformation.slLimitLower = 40;
    deep.c->layer.sLayerInformation.slLimitUpper = 100;
    // Starts FALSE so TRUE afterwards shows the walk set it for the dredged area.
    BOOL drg = FALSE;
    ASSERT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &deep.c->map, &deep.c->layer, &drg), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(drg);
    for (SINT y = 0; y < H; y++)
        for (SINT x = 0; x < W; x++)
            ASSERT_EQ(s.At(x, y), kBackground) << x << "," << y;

    // Shallow: filled, without the border.
    Surface t;
    Layer shallow(38, {{kDRGARE, {}, {kSquare}, {}}});
    shallow.c->layer.sLayerInformation.slLimitLower = 0;
    shallow.c->layer.sLayerInformation.slLimitUpper = 20;
    drg = FALSE;
    ASSERT_EQ(pltr_DrawAreaLayer(&t.wl, &t.cdb, &shallow.c->map, &shallow.c->layer, &drg), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(drg);
    EXPECT_EQ(t.At(10, 10), 0x001F);
    // The square's left edge at x = 5 carries the fill colour, showing no border was drawn over
    // it.
    EXPECT_EQ(t.At(5, 10), 0x001F) << "the left edge pixel is the fill's, no border over it";
}

TEST(AreaDraw, BordersSkipHiddenEdges)
{
    // Checks first that a border style of colour 13 sets the context's colour 13, which the
    // drawing step below relies on.
    LINE_DATA probe{13, 0, 1, 0};
    GR_CONTEXT pgc{};
    COLOR one = 0;
    gr_InitGC(&pgc, 1, 1, &one);
    plr_PrepareWLForDrawingLines(&probe, &pgc);
    ASSERT_EQ(pgc.wlColor, 13u) << "the line style set-up";
    Surface s;
    const Ring bottom = {{5, 5}, {15, 5}}, right = {{15, 5}, {15, 15}};
    // Two open runs: the bottom edge is visible and the right edge is hidden.
    Layer l(8, {{kACHARE, {}, {bottom, right}, {false, true}}}); // row 2: border colour 13
    s.palette[13] = 0xF800;
    ASSERT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &l.c->map, &l.c->layer, nullptr), CH2_STATUS_SUCCESS);
    EXPECT_EQ(s.At(10, 5), 0xF800);
    // Only the hidden right edge is skipped; the bottom edge is drawn at (10, 5).
    EXPECT_EQ(s.At(15, 10), kBackground) << "hidden edge";
}

TEST(AreaDraw, CheckpointStopsTheLayer)
{
    Surface s;
    Layer l(38, {{kDEPARE, {}, {kSquare}, {}}, {kDEPARE, {}, {kOther}, {}}});
    l.c->layer.sLayerInformation.slLimitLower = 0;
    l.c->layer.sLayerInformation.slLimitUpper = 20;
    // The checkpoint answers TRUE after the first area, so the walk returns CH2_STATUS_ABORTED.
    g_stopWhenPainted = &s;
    ASSERT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &l.c->map, &l.c->layer, nullptr), CH2_STATUS_ABORTED);
    EXPECT_EQ(s.At(10, 10), 0x001F);
    EXPECT_EQ(s.At(25, 25), kBackground) << "the second area is not drawn";
}

TEST(AreaDraw, ALayerThatDrawsNothingReadsNoFeature)
{
    Surface s;
    Layer l(4, {{kACHARE, {}, {kSquare}, {}}});
    // Starts TRUE; the layer draws nothing, so the walk returns before touching the flag.
    BOOL drg = TRUE;
    EXPECT_EQ(pltr_DrawAreaLayer(&s.wl, &s.cdb, &l.c->map, &l.c->layer, &drg), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(drg) << "left as it was";
}

} // namespace

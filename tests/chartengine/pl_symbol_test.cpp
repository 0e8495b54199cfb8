// The other point rules: symbol table, index and pivot chosen per object and attribute,
// seabed letters and annotation texts, the size classes, bounded lookups and read
// errors; and the annotation's own placement of its symbol and text on a surface.
#include "chartengine/pl_symbol.h"
#include "graphics/art_sets.h"

#include "chartengine/pl_point.h"

#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/plt_patterns.h"
#include "graphics/gr_art.h"
#include "graphics/gr_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using featfix::Bytes;
using Attrs = std::vector<std::pair<UINT16, std::vector<uint8_t>>>;

// Device id under which the fabricated chart bytes are installed. The map's ChartId and the
// resource's device id must match it.
constexpr SINT kChart = 5;

// Object types and attribute codes.
constexpr UCHAR CGUSTA = 27, CTRPNT = 35, BUISGL = 19, FORSTC = 57, LNDMRK = 76, MARCUL = 92, MORFAC = 94,
                PILBOP = 100, PRDARE = 107, PYLONS = 108, RSCSTA = 123, SBDARE = 126, SILTNK = 128, SISTAT = 129,
                SISTAW = 130, SLCONS = 131, WEDKLP = 158, WRECKS = 159, annota = 201, poiwrk = 213, psgiio = 214,
                panpho = 215, BRIDGE = 17, FSHFAC = 59, CHKPNT = 28, BERTHS = 10, OBSTRN = 96, UWTROC = 154;
constexpr UINT16 BOYSHP = 2, CATCTR = 19, CATLMK = 36, CATMOR = 39, CATPRA = 48, CATSIL = 59, CATSLC = 62,
                 CATWRK = 70, COLOUR = 72, FUNCTN = 89, NATSUR = 108, OBJNAM = 109, ORIENT = 110, WATLEV = 151,
                 dspcnt = 164, catser = 204;

// E is a one-byte enumerated value. L is a list: its count byte, then one value. So {2, 9, 4} is a
// list of two, and {9, 17} claims nine values while holding one.
std::vector<uint8_t> E(uint8_t v) { return {v}; }
std::vector<uint8_t> L(uint8_t v) { return {1, v}; }

// A card with one English text block (numbers 9 to 20), or none.
Bytes TextCard(bool withTexts)
{
    // Starts from the fixture's chart header. With texts it adds a language directory for "EN" and
    // one text block.
    Bytes f = memport::ChartStart();
    if (!withTexts)
        return f;
    Bytes dir;
    dir.u8('E').u8('N').u8(0);
    // Where the directory's 32-bit address lands in the finished file. It is written as 0 and
    // patched once the block's position is known.
    const size_t addrAt = f.size() + 3 + 3;
    dir.u32(0);
    featfix::Record(f, CH2_RECORD_LANGUAGE_DIRECTORY, dir);
    f.u16(0x8000).u8(4).u32(0xFFFFFFFF);
    // The address now points at the text block record that follows.
    f.put32(addrAt, f.size());
    Bytes block;
    // Body: first and last text number, then for each text its number, length and characters.
    block.u16(9).u16(20);
    for (auto& [n, text] : std::vector<std::pair<uint16_t, std::string>>{{9, "AB"}, {10, "ABCD"}}) {
        block.u16(n).u16(text.size());
        for (char ch : text)
            block.u8((uint8_t)ch);
    }
    featfix::Record(f, CH2_RECORD_TEXT_BLOCK, block);
    featfix::End(f);
    return f;
}

// One feature of the type with the attributes given (in any order) after the card bytes.
struct Feat {
    // Each Feat owns fresh contexts, so cases share no state.
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    std::unique_ptr<RESOURCECONTEXT2> res = std::make_unique<RESOURCECONTEXT2>();
    FEATURECONTEXT2 f{};

    Feat(UCHAR type, Attrs attrs, double range = 0.25, bool texts = false)
    {
        // Zeroed, so only the chart id, the range and zoom level 5 are set. Several rules choose
        // their size class from the range.
        std::memset(map.get(), 0, sizeof(MAPCONTEXT2));
        map->sRecordContext.sChartContext.ChartId = kChart;
        map->sMapView.fRange = range;
        map->sChartView.iZoomLevel = 5;
        // Values must follow the order of the type's attribute list, which the presence mask also
        // uses. Cases may list them in any order and are sorted here.
        std::sort(attrs.begin(), attrs.end(), [&](auto& a, auto& b) {
            return ch2_PositionOfAttributeInList(type, a.first) < ch2_PositionOfAttributeInList(type, b.first);
        });
        Bytes file = TextCard(texts);
        const uint32_t listAt = file.size();
        for (auto& [code, bytes] : attrs) {
            const SINT p = ch2_PositionOfAttributeInList(type, code);
            EXPECT_GE(p, 0) << "attribute " << code << " of type " << (int)type;
            if (p < 32)
                f.sAttributesPresentMask.ulAttributeBitMask1 |= 1u << (31 - p);
            else
                f.sAttributesPresentMask.ulAttributeBitMask2 |= 1u << (63 - p);
            file.b.insert(file.b.end(), bytes.begin(), bytes.end());
        }
        // Start and length describe the values just appended after the card bytes.
        f.usLengthOfAttributeData = (UINT16)(file.size() - listAt);
        f.ulAddressOfStartOfAttributes = listAt;
        f.sFeatureRecordInfo.ucS57Type = type;
        f.sFeatureRecordInfo.cMaxZoomLevel = 5;
        // Makes the bytes readable as chart kChart through the memory port.
        memport::Install();
        memport::SetFile(kChart, file.b);
        std::memset(res.get(), 0, sizeof(RESOURCECONTEXT2));
        res->iChartDeviceId = kChart;
        // The language directory is loaded, English selected and its text table loaded, in that
        // order. OBJNAM text numbers can only be resolved after all three.
        if (texts) {
            UINT32 count = 0;
            EXPECT_EQ(ch2_LoadLanguageDirectory(kChart, res.get(), &count), CH2_STATUS_SUCCESS);
            EXPECT_EQ(ch2_SetLanguage("EN", res.get()), CH2_STATUS_SUCCESS);
            EXPECT_EQ(ch2_LoadTextResourceTable(res.get()), CH2_STATUS_SUCCESS);
        }
    }
};

struct Want {
    int type; // table, 255 when no symbol is expected
    int ndx;
};

// Gives the pivot table for each table number the tests expect. An unknown number gives nullptr,
// which ExpectSymbol asserts against.
const PIXELPOS* PivotsOf(int table)
{
    static const std::map<int, const PIXELPOS*> m = {
        {50, OE_Pivot_Table_Point_CO}, {55, Pivot_Table_Point_PLTK}, {52, OE_Pivot_Table_Navaids_CO},
        {53, Pivot_Table_Navaids},     {60, Pivot_Table_SMNavaids},   {56, Pivot_Table_SmallWRO},
        {58, Pivot_Table_WRO},         {61, OE_Pivot_Table_WRO},      {65, Pivot_Table_Panoromic},
        {66, OE_Pivot_Table_Panoromic}, {67, Pivot_Table_PSGII},     {68, OE_Pivot_Table_PSGII},
    };
    auto it = m.find(table);
    return it == m.end() ? nullptr : it->second;
}

// The symbol chosen, with its pivot from the table's own pivots; without a symbol the
// caller's pivot stays untouched.
void ExpectSymbol(const GBITMAPINFO& got, const PIXELPOS& pivot, Want w)
{
    if (w.type == 255) {
        EXPECT_EQ(got.ndx, PL_NO_SYMBOL);
        EXPECT_EQ(pivot.px, -77) << "pivot copied without a symbol";
        return;
    }
    EXPECT_EQ(got.type, w.type);
    // ASSERT here, because the index next selects an entry of the pivot table.
    ASSERT_EQ(got.ndx, w.ndx);
    EXPECT_EQ(got.zx, 1);
    EXPECT_EQ(got.zy, 1);
    const PIXELPOS* pivots = PivotsOf(w.type);
    ASSERT_NE(pivots, nullptr);
    EXPECT_EQ(pivot.px, pivots[w.ndx].px);
    EXPECT_EQ(pivot.py, pivots[w.ndx].py);
}

// Pivot preset that a rule must not overwrite unless it chooses a symbol.
constexpr PIXELPOS kUntouched{-77, -77};
constexpr Want kNone{255, 255};
constexpr PL_TOGGLE OFF = PL_TOGGLE_OFF, ON = PL_TOGGLE_ON;
constexpr PL_PRESENTATION US = PL_TOGGLE_US, INT = PL_TOGGLE_INT;

class PlSymbol : public ::testing::Test {
protected:
    // Points the global point pivot table at the PLTK set before each test, so the pivots of table
    // 55 come from Pivot_Table_Point_PLTK.
    void SetUp() override { Pivot_Table_Point = Pivot_Table_Point_PLTK; }
};

// Layers 32, 48 and 128 choose by layer, type, presentation and toggle alone. Large symbols switch
// table 55 to 50 and keep the index (PYLONS 17 in both). US presentation may change the index, as
// with CGUSTA going from 3 to 38. Presentation 0 or 3, or any other layer, gives no symbol.
TEST_F(PlSymbol, FixedRulesOfLayers32_48_128)
{
    struct Case {
        UCHAR layer, type;
        PL_PRESENTATION pres;
        PL_TOGGLE oe;
        Want want;
    } cases[] = {
        {32, PYLONS, INT, OFF, {55, 17}}, {32, BRIDGE, INT, OFF, {55, 9}},  {32, PYLONS, US, OFF, {55, 9}},
        {32, PYLONS, INT, ON, {50, 17}},  {48, MARCUL, INT, OFF, {55, 23}}, {48, FSHFAC, INT, OFF, {55, 16}},
        {48, MARCUL, US, OFF, {55, 16}},  {128, CGUSTA, INT, OFF, {55, 3}}, {128, PILBOP, INT, OFF, {55, 33}},
        {128, RSCSTA, INT, OFF, {55, 36}}, {128, SISTAT, INT, OFF, {55, 38}}, {128, SISTAW, INT, OFF, {55, 38}},
        {128, CHKPNT, INT, OFF, {55, 17}}, {128, PILBOP, US, OFF, {55, 33}}, {128, CGUSTA, US, OFF, {55, 38}},
        {128, RSCSTA, US, ON, {50, 38}},  {32, PYLONS, (PL_PRESENTATION)3, OFF, kNone},
        {128, CGUSTA, (PL_PRESENTATION)0, OFF, kNone}, {36, PYLONS, INT, OFF, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layer " << (int)c.layer << " type " << (int)c.type);
        Feat fx(c.type, {});
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ASSERT_EQ(pl_DrawFixedPoint(fx.map.get(), &fx.f, c.layer, &s, &p, c.pres, c.oe), CH2_STATUS_SUCCESS);
        ExpectSymbol(s, p, c.want);
    }
}

// Size classes: small = large symbols off and range above 0.5 (a range of 0.7 counts
// as 1 once snapped); large = large symbols on and range at most 0.5.
TEST_F(PlSymbol, ObstructionsWrecksAndRocksBySizeClassAndNight)
{
    // Table 58 is the normal size, 56 the small class and 61 the large class; large symbols at
    // range 2.0 fall back to 58. Night changes the index, not the table. An obstruction is 0 by
    // day and 9 at night in table 58, and 8 at night in 56. poiwrk ignores the range: index 1 in
    // table 58, or in 61 with large symbols on.
    enum Rule { kObstruction, kWreck, kRock };
    struct Case {
        Rule rule;
        UCHAR type;
        Attrs attrs;
        double range;
        PL_TOGGLE oe;
        PL_DISPLAYMODE mode;
        Want want;
    } cases[] = {
        {kObstruction, OBSTRN, {}, 0.25, OFF, PL_DISPMODE_DAY, {58, 0}},
        {kObstruction, OBSTRN, {}, 0.25, OFF, PL_DISPMODE_NIGHT, {58, 9}},
        {kObstruction, OBSTRN, {}, 2.0, OFF, PL_DISPMODE_NIGHT, {56, 8}},
        {kObstruction, OBSTRN, {}, 2.0, OFF, PL_DISPMODE_DAY, {56, 0}},
        {kObstruction, OBSTRN, {}, 0.5, ON, PL_DISPMODE_NIGHT, {61, 9}},
        {kObstruction, OBSTRN, {}, 2.0, ON, PL_DISPMODE_DAY, {58, 0}},
        {kWreck, WRECKS, {{CATWRK, E(2)}}, 2.0, OFF, PL_DISPMODE_NIGHT, {56, 11}},
        {kWreck, WRECKS, {{CATWRK, E(2)}}, 2.0, OFF, PL_DISPMODE_DAY, {56, 6}},
        {kWreck, WRECKS, {{CATWRK, E(2)}}, 0.25, OFF, PL_DISPMODE_NIGHT, {58, 12}},
        {kWreck, WRECKS, {{CATWRK, E(2)}}, 0.25, ON, PL_DISPMODE_DAY, {61, 7}},
        {kWreck, WRECKS, {{CATWRK, E(5)}}, 0.25, OFF, PL_DISPMODE_NIGHT, {58, 8}},
        {kWreck, WRECKS, {{CATWRK, E(5)}}, 0.7, OFF, PL_DISPMODE_DAY, {56, 7}},
        {kWreck, WRECKS, {}, 0.25, OFF, PL_DISPMODE_DAY, {58, 6}},
        {kWreck, WRECKS, {{CATWRK, E(1)}}, 4.0, OFF, PL_DISPMODE_NIGHT, {56, 5}},
        {kWreck, poiwrk, {}, 4.0, OFF, PL_DISPMODE_DAY, {58, 1}},
        {kWreck, poiwrk, {}, 4.0, ON, PL_DISPMODE_NIGHT, {61, 1}},
        {kRock, UWTROC, {{WATLEV, E(3)}}, 0.25, OFF, PL_DISPMODE_DAY, {58, 3}},
        {kRock, UWTROC, {{WATLEV, E(3)}}, 0.25, OFF, PL_DISPMODE_NIGHT, {58, 10}},
        {kRock, UWTROC, {{WATLEV, E(3)}}, 2.0, OFF, PL_DISPMODE_NIGHT, {56, 9}},
        {kRock, UWTROC, {{WATLEV, E(4)}}, 2.0, OFF, PL_DISPMODE_NIGHT, {56, 3}},
        {kRock, UWTROC, {{WATLEV, E(5)}}, 0.25, ON, PL_DISPMODE_NIGHT, {61, 11}},
        {kRock, UWTROC, {{WATLEV, E(5)}}, 2.0, OFF, PL_DISPMODE_DAY, {56, 4}},
        {kRock, UWTROC, {}, 2.0, OFF, PL_DISPMODE_NIGHT, {56, 1}},
        {kRock, UWTROC, {{WATLEV, E(2)}}, 0.25, OFF, PL_DISPMODE_DAY, {58, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << " type " << (int)c.type << " range " << c.range
                                          << " oe " << c.oe << " mode " << c.mode);
        Feat fx(c.type, c.attrs, c.range);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ERRORCODE e = c.rule == kObstruction ? pl_DrawObstruction(fx.map.get(), &fx.f, &s, &p, c.mode, c.oe)
                      : c.rule == kWreck     ? pl_DrawWrecks(fx.map.get(), &fx.f, &s, &p, c.mode, c.oe)
                                             : pl_DrawRocks(fx.map.get(), &fx.f, &s, &p, c.mode, c.oe);
        ASSERT_EQ(e, CH2_STATUS_SUCCESS);
        ExpectSymbol(s, p, c.want);
    }
}

TEST_F(PlSymbol, WreckRuleOfAnotherObjectHasNoTableAndAZeroPivot)
{
    PIXELPOS p = kUntouched;
    Feat fx(WRECKS, {});
    // Called with an object code no wreck rule covers, the function returns table 0 and no symbol.
    // Unlike the draw rules, it also sets the pivot to (0, 0).
    const GBITMAPINFO s = pl_ProcessWreckBitmaps(fx.map.get(), 86, 2, &p, PL_DISPMODE_DAY, OFF);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.ndx, PL_NO_SYMBOL);
    EXPECT_EQ(p.px, 0);
    EXPECT_EQ(p.py, 0);
}

TEST_F(PlSymbol, ARangeThatCannotBeReadEndsWrecksAndObstructions)
{
    Feat fx(WRECKS, {{CATWRK, E(2)}});
    // A map id of -1 makes the range unreadable, so the wreck and obstruction rules stop with
    // PL_STATUS_NO_MAP and no symbol.
    fx.map->sMapHeader.iMapId = -1;
    GBITMAPINFO s{};
    PIXELPOS p = kUntouched;
    EXPECT_EQ(pl_DrawWrecks(fx.map.get(), &fx.f, &s, &p, PL_DISPMODE_DAY, OFF), PL_STATUS_NO_MAP);
    EXPECT_EQ(s.ndx, PL_NO_SYMBOL);
    EXPECT_EQ(pl_DrawObstruction(fx.map.get(), &fx.f, &s, &p, PL_DISPMODE_DAY, OFF), PL_STATUS_NO_MAP);
    EXPECT_EQ(s.ndx, PL_NO_SYMBOL);
    // Rocks have no status for it: no symbol.
    Feat rock(UWTROC, {{WATLEV, E(3)}});
    rock.map->sMapHeader.iMapId = -1;
    EXPECT_EQ(pl_DrawRocks(rock.map.get(), &rock.f, &s, &p, PL_DISPMODE_DAY, OFF), CH2_STATUS_SUCCESS);
    EXPECT_EQ(s.ndx, PL_NO_SYMBOL);
}

// Control points map CATCTR 1 to 4 to symbols. Value 5 has one only under US presentation, and a
// missing or unknown value gives none. Landmarks combine CATLMK with FUNCTN: CATLMK 17 gives 46
// with FUNCTN 29, 4 with 20 and 47 alone. Without attributes they fall back by type: 21 for LNDMRK
// or PYLONS, 2 for BUISGL. CATLMK 1 uses the navaids tables 53 and 52. The shoreline rule gives 34
// only for CATSLC 12.
TEST_F(PlSymbol, ControlPointsLandmarksAndShoreline)
{
    enum Rule { kControl, kLandmark, kShore };
    struct Case {
        Rule rule;
        UCHAR type;
        Attrs attrs;
        PL_PRESENTATION pres;
        PL_TOGGLE oe;
        Want want;
    } cases[] = {
        {kControl, CTRPNT, {{CATCTR, E(1)}}, INT, OFF, {55, 45}},
        {kControl, CTRPNT, {{CATCTR, E(2)}}, INT, OFF, {55, 31}},
        {kControl, CTRPNT, {{CATCTR, E(3)}}, INT, OFF, {55, 17}},
        {kControl, CTRPNT, {{CATCTR, E(4)}}, INT, ON, {50, 1}},
        {kControl, CTRPNT, {{CATCTR, E(5)}}, INT, OFF, kNone},
        {kControl, CTRPNT, {{CATCTR, E(5)}}, US, OFF, {55, 8}},
        {kControl, CTRPNT, {}, US, OFF, kNone},
        {kControl, CTRPNT, {{CATCTR, E(255)}}, INT, OFF, kNone},
        {kLandmark, LNDMRK, {{CATLMK, L(17)}, {FUNCTN, L(29)}}, INT, OFF, {55, 46}},
        {kLandmark, LNDMRK, {{CATLMK, L(17)}, {FUNCTN, L(29)}}, US, OFF, {55, 21}},
        {kLandmark, LNDMRK, {{CATLMK, L(17)}, {FUNCTN, L(20)}}, INT, OFF, {55, 4}},
        {kLandmark, LNDMRK, {{CATLMK, L(17)}}, INT, OFF, {55, 47}},
        {kLandmark, LNDMRK, {{CATLMK, L(1)}}, INT, OFF, {53, 152}},
        {kLandmark, LNDMRK, {{CATLMK, L(1)}}, INT, ON, {52, 152}},
        {kLandmark, LNDMRK, {{CATLMK, L(7)}, {FUNCTN, L(31)}}, INT, OFF, {55, 29}},
        {kLandmark, LNDMRK, {{CATLMK, L(7)}}, INT, OFF, {55, 30}},
        {kLandmark, LNDMRK, {{CATLMK, L(12)}}, INT, OFF, {55, 25}},
        {kLandmark, LNDMRK, {{CATLMK, L(15)}, {FUNCTN, L(21)}}, INT, OFF, {55, 4}},
        {kLandmark, LNDMRK, {{CATLMK, L(15)}}, INT, OFF, {55, 21}},
        {kLandmark, LNDMRK, {{CATLMK, L(20)}, {FUNCTN, L(27)}}, INT, OFF, {55, 28}},
        {kLandmark, LNDMRK, {{CATLMK, L(18)}}, INT, OFF, {55, 51}},
        {kLandmark, LNDMRK, {{CATLMK, L(19)}}, INT, OFF, {55, 50}},
        {kLandmark, LNDMRK, {{CATLMK, L(3)}}, INT, ON, {50, 5}},
        {kLandmark, LNDMRK, {}, INT, OFF, {55, 21}},
        {kLandmark, BUISGL, {{FUNCTN, L(24)}}, INT, OFF, {55, 42}},
        {kLandmark, BUISGL, {{FUNCTN, L(26)}}, INT, OFF, {55, 28}},
        {kLandmark, BUISGL, {{FUNCTN, L(35)}}, INT, OFF, {55, 43}},
        {kLandmark, BUISGL, {}, INT, OFF, {55, 2}},
        {kLandmark, FORSTC, {}, INT, OFF, {55, 15}},
        {kLandmark, PRDARE, {{CATPRA, E(2)}}, INT, OFF, {55, 24}},
        {kLandmark, PRDARE, {{CATPRA, E(9)}}, INT, OFF, {55, 50}},
        {kLandmark, PRDARE, {}, INT, OFF, {55, 41}},
        {kLandmark, SILTNK, {{CATSIL, E(3)}}, INT, OFF, {55, 47}},
        {kLandmark, SILTNK, {}, INT, OFF, {55, 43}},
        {kLandmark, PYLONS, {}, INT, OFF, {55, 21}},
        {kLandmark, LNDMRK, {{CATLMK, L(1)}}, (PL_PRESENTATION)3, OFF, kNone},
        {kShore, SLCONS, {{CATSLC, E(12)}}, INT, OFF, {55, 34}},
        {kShore, SLCONS, {{CATSLC, E(4)}}, INT, OFF, kNone},
        {kShore, SLCONS, {}, INT, OFF, kNone},
        {kShore, BERTHS, {}, INT, ON, {50, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << " type " << (int)c.type << " pres " << c.pres);
        Feat fx(c.type, c.attrs);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ERRORCODE e = c.rule == kControl    ? pl_DrawControlPoint(fx.map.get(), &fx.f, &s, &p, c.pres, c.oe)
                      : c.rule == kLandmark ? pl_DrawLandmark(fx.map.get(), &fx.f, &s, &p, c.pres, c.oe)
                                            : pl_DrawShoreline(fx.map.get(), &fx.f, &s, &p, c.oe);
        ASSERT_EQ(e, CH2_STATUS_SUCCESS);
        ExpectSymbol(s, p, c.want);
    }
}

// Seabed areas get letters from NATSUR and no symbol. Only the first value of a list decides, so
// {9, 4} gives "R" like 9 alone. Values without a letter, such as 10, 19 and 200, or a missing
// NATSUR leave the text empty. WEDKLP gives "Wd" with no attributes, and MARCUL gets symbol 37
// only when NATSUR is present.
TEST_F(PlSymbol, NatureOfSeabedLettersAndSymbol)
{
    struct Case {
        UCHAR type;
        Attrs attrs;
        std::string text;
        Want want;
    } cases[] = {
        {SBDARE, {{NATSUR, L(4)}}, "S", kNone},    {SBDARE, {{NATSUR, L(1)}}, "M", kNone},
        {SBDARE, {{NATSUR, L(2)}}, "Cy", kNone},   {SBDARE, {{NATSUR, L(3)}}, "Si", kNone},
        {SBDARE, {{NATSUR, L(5)}}, "St", kNone},   {SBDARE, {{NATSUR, L(6)}}, "G", kNone},
        {SBDARE, {{NATSUR, L(7)}}, "P", kNone},    {SBDARE, {{NATSUR, L(8)}}, "Cb", kNone},
        {SBDARE, {{NATSUR, L(9)}}, "R", kNone},    {SBDARE, {{NATSUR, L(11)}}, "R", kNone},
        {SBDARE, {{NATSUR, L(14)}}, "Co", kNone},  {SBDARE, {{NATSUR, L(17)}}, "Sh", kNone},
        {SBDARE, {{NATSUR, L(18)}}, "R", kNone},   {SBDARE, {{NATSUR, L(10)}}, "", kNone},
        {SBDARE, {{NATSUR, L(19)}}, "", kNone},    {SBDARE, {{NATSUR, L(200)}}, "", kNone},
        {SBDARE, {{NATSUR, {2, 9, 4}}}, "R", kNone}, {SBDARE, {}, "", kNone},
        {WEDKLP, {}, "Wd", kNone},                 {MARCUL, {{NATSUR, L(4)}}, "", {55, 37}},
        {MARCUL, {}, "", kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << (int)c.type << " text " << c.text);
        Feat fx(c.type, c.attrs);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        // Cleared, so a rule that writes no letters leaves an empty string.
        UCHAR text[PL_TEXT_SIZE] = {0};
        ASSERT_EQ(pl_DrawNatureofSeabed(fx.map.get(), &fx.f, &s, &p, text, OFF), CH2_STATUS_SUCCESS);
        EXPECT_EQ(std::string((const char*)text), c.text);
        ExpectSymbol(s, p, c.want);
    }
}

// Under US presentation, mooring facilities and berths use fixed point symbols. Under INT, a
// CATMOR 7 buoy is chosen by BOYSHP and COLOUR in table 53, and combinations not listed or missing
// attributes fall back to 138. Range 2.0 picks the small table 60 with its own indices, so 54
// becomes 50. Large symbols at range 0.5 use table 52 with the same index, and presentation 0
// gives none.
TEST_F(PlSymbol, PortsAndMooringBuoys)
{
    // Colours: 2 black, 3 red, 4 green, 6 yellow, 7 grey, 8 brown, 11 orange.
    struct Case {
        UCHAR type;
        Attrs attrs;
        PL_PRESENTATION pres;
        double range;
        PL_TOGGLE oe;
        Want want;
    } cases[] = {
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(3)}}, US, 0.25, OFF, {55, 26}},
        {BERTHS, {}, US, 0.25, OFF, {55, 10}},
        {BERTHS, {}, INT, 0.25, ON, {50, 10}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(3)}}, INT, 0.25, OFF, {53, 54}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(7)}}, INT, 0.25, OFF, {53, 59}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(2)}}, INT, 0.25, OFF, {53, 57}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(6)}, {COLOUR, L(4)}}, INT, 0.25, OFF, {53, 32}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(6)}, {COLOUR, L(8)}}, INT, 0.25, OFF, {53, 35}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(7)}, {COLOUR, L(6)}}, INT, 0.25, OFF, {53, 137}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(7)}, {COLOUR, L(8)}}, INT, 0.25, OFF, {53, 139}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(7)}, {COLOUR, L(7)}}, INT, 0.25, OFF, {53, 140}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(7)}, {COLOUR, L(2)}}, INT, 0.25, OFF, {53, 138}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(11)}}, INT, 0.25, OFF, {53, 138}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(3)}, {COLOUR, L(3)}}, INT, 0.25, OFF, {53, 138}},
        {MORFAC, {{CATMOR, E(1)}, {BOYSHP, E(2)}, {COLOUR, L(3)}}, INT, 0.25, OFF, {53, 138}},
        {MORFAC, {}, INT, 0.25, OFF, {53, 138}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(3)}}, INT, 2.0, OFF, {60, 50}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(2)}, {COLOUR, L(3)}}, INT, 0.5, ON, {52, 54}},
        {MORFAC, {{CATMOR, E(7)}, {BOYSHP, E(6)}, {COLOUR, {2, 3, 4}}}, INT, 2.0, OFF, {60, 27}},
        {MORFAC, {{CATMOR, E(7)}}, (PL_PRESENTATION)0, 0.25, OFF, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << (int)c.type << " pres " << c.pres << " range " << c.range
                                          << " want " << c.want.ndx);
        Feat fx(c.type, c.attrs, c.range);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ASSERT_EQ(pl_DrawPorts(fx.map.get(), &fx.f, &s, &p, c.pres, c.oe), CH2_STATUS_SUCCESS);
        ExpectSymbol(s, p, c.want);
    }
}

// ORIENT is stored in tenths of a degree.
std::vector<uint8_t> Orient(int tenths) { return {(uint8_t)tenths, (uint8_t)(tenths >> 8)}; }

// d is ORIENT in degrees minus the rotation (given in radians), modulo 360. It is shifted by half
// a 22.5-degree step and scaled by 16 / 360, and 16 wraps to 0. So d = 60 gives 71.25 x 0.0444 =
// 3.16, arrow 3, and any d below 22.5 gives 0. Objects other than panpho get no symbol.
TEST_F(PlSymbol, PanoramicArrowsTurnWithTheChart)
{
    const double deg = 3.14159265358979323846 / 180;
    struct Case {
        UCHAR type;
        Attrs attrs;
        double rotation;
        PL_TOGGLE oe;
        Want want;
    } cases[] = {
        {panpho, {{ORIENT, Orient(900)}}, 30 * deg, OFF, {65, 3}}, // d = 60
        {panpho, {{ORIENT, Orient(900)}}, 0, OFF, {65, 4}},
        {panpho, {{ORIENT, Orient(900)}}, 0, ON, {66, 4}},
        {panpho, {}, 30 * deg, OFF, {65, 0}},                      // d = 0 without ORIENT
        {panpho, {{ORIENT, Orient(200)}}, 0, OFF, {65, 0}},        // below 22.5
        {panpho, {{ORIENT, Orient(225)}}, 0, OFF, {65, 1}},
        {panpho, {{ORIENT, Orient(3550)}}, 0, OFF, {65, 0}},       // 366.25 x 0.0444 = 16.27 -> 0
        {panpho, {{ORIENT, Orient(100)}}, 30 * deg, OFF, {65, 15}}, // d = 340
        {panpho, {{ORIENT, Orient(900)}}, 270 * deg, OFF, {65, 8}}, // r > 180: 90 + 360 - 269/270
        {panpho, {{ORIENT, Orient(7300)}}, 0, OFF, {65, 0}},       // 730 reduced to 10
        {psgiio, {}, 0, OFF, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "want " << c.want.ndx << " rotation " << c.rotation);
        Feat fx(c.type, c.attrs);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ASSERT_EQ(pl_DrawPP(fx.map.get(), &fx.f, &s, &p, c.rotation, c.oe), CH2_STATUS_SUCCESS);
        ExpectSymbol(s, p, c.want);
    }
}

TEST_F(PlSymbol, PortServicesByCategory)
{
    // The symbol of each service as listed for the pictograms.
    const std::vector<std::pair<int, std::vector<int>>> bySymbol = {
        {0, {14}},          {1, {3, 22, 26, 44}}, {2, {36}},       {3, {27, 28, 29, 30}},
        {4, {34, 35}},      {5, {32}},            {6, {37, 38}},   {7, {39}},
        {8, {8, 9, 10, 11, 13, 53}},              {9, {51}},       {10, {25}},
        {11, {21}},         {12, {43}},           {13, {42}},      {14, {1, 2}},
        {15, {45, 46, 47}}, {16, {31}},           {17, {15, 16, 17}}, {18, {33}},
        {19, {48}},         {20, {50, 52}},       {21, {12}},      {22, {7, 18}},
        {23, {40, 41}},     {24, {23, 24}},       {25, {19, 20}},  {26, {6}},
        {27, {4, 5}},       {28, {49}},
    };
    // Inverts the list into a map from catser value to pictogram index.
    std::map<int, int> expected;
    for (auto& [symbol, services] : bySymbol)
        for (int v : services)
            expected[v] = symbol;
    // Fails if a value is listed under two symbols, since that would overwrite an entry and shrink
    // the map.
    ASSERT_EQ(expected.size(), 53u);
    // Every catser value from 0 to 255 is tried. Listed values must map to their index in table
    // 67, or in 68 for value 12, which runs with large symbols on; all others give none.
    for (int v = 0; v <= 255; v++) {
        SCOPED_TRACE(v);
        Feat fx(psgiio, {{catser, L((uint8_t)v)}});
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        ASSERT_EQ(pl_DrawPortServices(fx.map.get(), &fx.f, &s, &p, v == 12 ? ON : OFF), CH2_STATUS_SUCCESS);
        auto it = expected.find(v);
        ExpectSymbol(s, p, it == expected.end() ? kNone : Want{v == 12 ? 68 : 67, it->second});
    }
    Feat other(panpho, {});
    GBITMAPINFO s{};
    PIXELPOS p = kUntouched;
    ASSERT_EQ(pl_DrawPortServices(other.map.get(), &other.f, &s, &p, OFF), CH2_STATUS_SUCCESS);
    ExpectSymbol(s, p, kNone);
}

// A list that claims more values than the feature holds is a read error, which ends
// the rule with that status.
TEST_F(PlSymbol, AttributeReadErrorsEndTheRule)
{
    GBITMAPINFO s{};
    PIXELPOS p = kUntouched;
    UCHAR text[PL_TEXT_SIZE] = {0};
    // Each list claims more values than it holds: nine here, then five, three and four.
    Feat lmk(LNDMRK, {{CATLMK, {9, 17}}});
    EXPECT_TRUE(CH2_bIsError(pl_DrawLandmark(lmk.map.get(), &lmk.f, &s, &p, INT, OFF)));
    Feat sea(SBDARE, {{NATSUR, {5, 4}}});
    EXPECT_TRUE(CH2_bIsError(pl_DrawNatureofSeabed(sea.map.get(), &sea.f, &s, &p, text, OFF)));
    Feat ser(psgiio, {{catser, {3, 14}}});
    EXPECT_TRUE(CH2_bIsError(pl_DrawPortServices(ser.map.get(), &ser.f, &s, &p, OFF)));
    Feat mor(MORFAC, {{COLOUR, {4, 3}}});
    EXPECT_TRUE(CH2_bIsError(pl_DrawPorts(mor.map.get(), &mor.f, &s, &p, INT, OFF)));
}

// annota with category 208 chooses by subcat 1, 2, 3 or 5. Subcat 4 or 255, or any other category,
// gives none. Any other object type gets symbol 10 whatever the category and subcat.
TEST_F(PlSymbol, AnnotationSymbolByCategoryAndSubcat)
{
    struct Case {
        UCHAR type;
        UINT32 category;
        UCHAR subcat;
        PL_TOGGLE oe;
        Want want;
    } cases[] = {
        {annota, 208, 1, OFF, {55, 40}}, {annota, 208, 2, OFF, {55, 39}}, {annota, 208, 3, OFF, {55, 35}},
        {annota, 208, 5, ON, {50, 6}},   {annota, 208, 4, OFF, kNone},    {annota, 208, 255, OFF, kNone},
        {annota, 207, 1, OFF, kNone},    {CGUSTA, 208, 1, OFF, {55, 10}}, {CGUSTA, 0, 255, ON, {50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (int)c.type << " " << c.category << " " << (int)c.subcat);
        PIXELPOS p = kUntouched;
        const GBITMAPINFO s = pl_ProcessAnnotationBitmap(c.type, c.category, c.subcat, &p, c.oe);
        ExpectSymbol(s, p, c.want);
    }
}

// OBJNAM holds a two-byte text number, low byte first, looked up in the English table: 9 is "AB",
// 10 is "ABCD". A number outside the block or a missing OBJNAM yields an empty text. CGUSTA also
// gets its symbol 10.
TEST_F(PlSymbol, AnnotationTextComesFromTheNameResource)
{
    struct Case {
        UCHAR type;
        Attrs attrs;
        UINT32 category;
        std::string text;
        Want want;
    } cases[] = {
        {annota, {{OBJNAM, {9, 0}}}, 208, "AB", kNone},
        {annota, {{OBJNAM, {10, 0}}}, 0, "ABCD", kNone},
        {annota, {{OBJNAM, {15, 0}}}, 0, "", kNone}, // not in the block
        {annota, {}, 0, "", kNone},
        {CGUSTA, {{OBJNAM, {10, 0}}}, 0, "ABCD", {55, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Feat fx(c.type, c.attrs, 0.25, true);
        GBITMAPINFO s{};
        PIXELPOS p = kUntouched;
        UCHAR text[PL_TEXT_SIZE];
        // Filled with 'x', so a text the rule neither writes nor clears fails the comparison.
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(pl_DrawAnnotation(fx.map.get(), fx.res.get(), &fx.f, &s, &p, text, c.category, OFF),
                  CH2_STATUS_SUCCESS);
        EXPECT_EQ(std::string((const char*)text), c.text);
        ExpectSymbol(s, p, c.want);
    }
}

// ---- Placement on a surface ----

constexpr SINT kW = 160, kH = 120;
constexpr SINT kAx = 80, kAy = 60;

// A kW x kH surface whose pixels start at 0xFFFF, with palette entry i set to 0x0841 x (i + 1).
struct Surface {
    std::vector<COLOR> palette = std::vector<COLOR>(GR_PALETTE_SIZE);
    std::vector<COLOR> px = std::vector<COLOR>(kW * kH, 0xFFFF);
    GR_CONTEXT gc;
    Surface()
    {
        // Patterns, identity art and fonts must be installed before drawing. Font slot i receives
        // the i-th font of the list.
        EXPECT_EQ(plt_InstallPatternsAndBitmaps(), GR_SUCCESS);
        EXPECT_EQ(arttest::InstallIdentityArt(), GR_SUCCESS);
        const GR_FONT* fonts[6] = {&GR_ART_sFontRudiraras06x09, &GR_ART_sFontRudiraras06x11,
                                   &GR_ART_sFontRudiraras09x15, &GR_ART_sFontRudiraras12x17_OldEy,
                                   &GR_ART_sFontRudiraras12x21_OldEy, &GR_ART_sFontRudiraras18x29_OldEy};
        for (SINT i = 0; i < 6; i++)
            EXPECT_EQ(gr_AddFont(i, fonts[i]), GR_SUCCESS);
        for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
            palette[i] = (COLOR)(0x0841 * (i + 1));
        EXPECT_EQ(gr_SetColorPalette(palette.data()), GR_SUCCESS);
        EXPECT_EQ(gr_InitGC(&gc, kW, kH, px.data()), GR_SUCCESS);
        gr_SetTranspAttr(&gc, GR_PATTERN_ON, 7);
    }
    // Row 0 of the buffer is the top, so y counts up from the bottom edge and (0, 0) is the
    // bottom-left pixel.
    COLOR At(SINT x, SINT y) const { return px[(kH - 1 - y) * kW + x]; }
    // Slot and index of a symbol printed with its bottom-left corner at (x, y), or -1.
    int Id(SINT x, SINT y, SINT w) const
    {
        // Reads 15 pixels row by row, starting one pixel in from the bottom-left corner, in rows w
        // - 2 wide. Palette entry 0 is a 1 bit and entry 15 a 0 bit; any other colour means no
        // coded symbol. The tests expect index << 7 | table, so index 10 of table 55 reads as
        // 1335.
        int id = 0;
        for (int bit = 0; bit < 15; bit++) {
            const COLOR c = At(x + 1 + bit % (w - 2), y + 1 + bit / (w - 2));
            if (c != palette[0] && c != palette[15])
                return -1;
            id |= (c == palette[0]) << bit;
        }
        return id;
    }
    // Pixels of the colour inside and outside the box [x0, x1) x [y0, y1).
    std::pair<int, int> Count(COLOR c, SINT x0, SINT y0, SINT x1, SINT y1) const
    {
        // Counts the pixels of c inside the half-open box and outside it.
        int in = 0, out = 0;
        for (SINT y = 0; y < kH; y++)
            for (SINT x = 0; x < kW; x++)
                if (At(x, y) == c)
                    (x >= x0 && x < x1 && y >= y0 && y < y1 ? in : out)++;
        return {in, out};
    }
};

// The point layer's placement of an annotation, as it runs right after the rule.
ERRORCODE Place(Surface& sf, Feat& fx, const GBITMAPINFO& s, const PIXELPOS& pivot, const char* text, PL_TOGGLE oe,
                PL_DISPLAYMODE mode)
{
    PLTK_WINDOWINFO wl{};
    wl.ptrGC = &sf.gc;
    PLT_CONSTDBASE cdb{};
    cdb.OldEyesOn = oe;
    cdb.DispMode = mode;
    // Presentation is fixed to US; only the toggle and the display mode vary.
    cdb.PresentationType = PL_TOGGLE_US;
    static PL_POINT_SYMBOL sym;
    sym.sBitmap = s;
    sym.sPivot = pivot;
    // The text must fit ucText, since it is copied without a bound.
    std::strcpy((char*)sym.ucText, text);
    return pl_PlaceAnnotation(&wl, &cdb, fx.map.get(), &fx.f, &sym, POINT{kAx, kAy});
}

// An annotation feature at zoom level 5 whose display control covers levels 5 and 6
// (entry 0 for level 5) with one full entry.
Attrs DisplayControl(uint8_t justification, uint16_t word, int8_t dx, int8_t dy)
{
    // Bytes of one entry: justification, the 16-bit word low byte first, then the signed offsets
    // dx and dy.
    return {{dspcnt, {justification, (uint8_t)word, (uint8_t)(word >> 8), (uint8_t)dx, (uint8_t)dy, 0xFF}}};
}

// Feature levels run from 5 to maxZoom with the view at maxZoom. The entry index is maxZoom minus
// the view zoom plus the scaling, so these defaults select entry 0.
Feat AnnotationFeature(const Attrs& attrs, SCHAR maxZoom = 6)
{
    Feat fx(annota, attrs);
    fx.f.sFeatureRecordInfo.cMinZoomLevel = 5;
    fx.f.sFeatureRecordInfo.cMaxZoomLevel = maxZoom;
    fx.map->sChartView.iZoomLevel = maxZoom; // entry 0
    return fx;
}

// With large symbols off, the hot spot moves 3 pixels for each character beyond three: "AB" gives
// -3, "ABCD" +3 and "" -9. The symbol is located through its pivot and read back with Id. The hot
// spot, in palette entry 9, must be the only such pixel.
TEST_F(PlSymbol, AnnotationSymbolMovesByTheTextLength)
{
    struct Case {
        const char* text;
        PL_TOGGLE oe;
        SINT shift; // of the hot spot from the anchor
    } cases[] = {{"AB", OFF, -3}, {"ABCD", OFF, 3}, {"ABC", OFF, 0}, {"AB", ON, -5}, {"", OFF, -9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Surface sf;
        Feat fx = AnnotationFeature({}); // no display control: symbol only
        PIXELPOS pivot{};
        const GBITMAPINFO s = pl_ProcessAnnotationBitmap(CGUSTA, 0, 255, &pivot, c.oe);
        ASSERT_EQ(Place(sf, fx, s, pivot, c.text, c.oe, PL_DISPMODE_DAY),
                  CH2_STATUS_SUCCESS);
        // Symbol width with large symbols off and on.
        const SINT w = c.oe == ON ? 58 : 29;
        const SINT left = kAx + c.shift - pivot.px, bottom = kAy - pivot.py;
        // Index 10 in the table the bitmap names.
        EXPECT_EQ(sf.Id(left, bottom, w), (10 << 7) | s.type);
        EXPECT_EQ(sf.At(kAx + c.shift, kAy), sf.palette[9]) << "hot spot";
        EXPECT_EQ(sf.Count(sf.palette[9], 0, 0, kW, kH).first, 1);
    }
}

TEST_F(PlSymbol, AnnotationTextIsJustifiedByItsDisplayControl)
{
    // Font 1 is 6 x 11 with 2 descender rows, font 2 9 x 15 (3), font 4 12 x 21 (4),
    // font 5 18 x 29 (6). Size s is bits 9-13 of the word.
    struct Case {
        // Each case gives the box that "ABCD" must fill, four cells of the chosen font.
        // Justification 0 puts its bottom 2 + 11 below the offset point, 6 starts at the point and
        // 2 ends at it. 4 and 10 centre it across, and 4 also drops it by 2 + 4. Large symbols
        // double the offsets and step the font up.
        uint8_t j;
        uint16_t word;
        int8_t dx, dy;
        PL_TOGGLE oe;
        SINT x, y, w, h; // expected text cell box ("ABCD")
    } cases[] = {
        {0, 0, 4, -2, OFF, kAx + 4, kAy - 2 - 11, 24, 11},
        {6, 0, 0, 0, OFF, kAx, kAy, 24, 11},
        {2, 0, 0, 0, OFF, kAx - 24, kAy - 11, 24, 11},
        {4, 0, 0, 0, OFF, kAx - 12, kAy - 2 - 4, 24, 11},   // (11 - 2) / 2 = 4
        {10, 0, 0, 0, OFF, kAx - 12, kAy - 2, 24, 11},
        {13, 0, 3, 3, OFF, kAx + 3, kAy + 3, 24, 11},        // 12 to 15: not adjusted
        {6, 1 << 9, 0, 0, OFF, kAx, kAy, 36, 15},            // size 1: font 2
        {6, 0, 4, -2, ON, kAx + 8, kAy - 4, 48, 21},         // offsets doubled, font 4
        {6, 1 << 9, 0, 0, ON, kAx, kAy, 72, 29},             // font 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "j " << (int)c.j << " word " << c.word << " oe " << c.oe);
        Surface sf;
        Feat fx = AnnotationFeature(DisplayControl(c.j, c.word, c.dx, c.dy));
        // No symbol, so only the text inks palette entry 0, and every such pixel must lie in the
        // box.
        const GBITMAPINFO none{255, 255, 1, 1};
        const PIXELPOS pivot{0, 0};
        ASSERT_EQ(Place(sf, fx, none, pivot, "ABCD", c.oe, PL_DISPMODE_DAY),
                  CH2_STATUS_SUCCESS);
        const auto [in, out] = sf.Count(sf.palette[0], c.x, c.y, c.x + c.w, c.y + c.h);
        EXPECT_GT(in, 0);
        EXPECT_EQ(out, 0);
        // The glyph of the first letter reaches into the first cell and the last into the last.
        EXPECT_GT(sf.Count(sf.palette[0], c.x, c.y, c.x + c.w / 4, c.y + c.h).first, 0);
        EXPECT_GT(sf.Count(sf.palette[0], c.x + 3 * c.w / 4, c.y, c.x + c.w, c.y + c.h).first, 0);
    }
}

TEST_F(PlSymbol, AnnotationWithoutDisplayEntryOrWithTheNoTextFlagShowsNoText)
{
    // The entry index is maxZoom minus zoom: zoom 4 gives 2 and zoom 7 gives -1, both outside the
    // one entry given. Either that or the 0x10 flag in the justification suppresses the text.
    struct Case {
        const char* what;
        Attrs attrs;
        SCHAR maxZoom;
        SINT zoom;
    } cases[] = {
        {"no display control", {}, 6, 6},
        {"zoom beyond the entries", DisplayControl(6, 0, 0, 0), 6, 4}, // entry 2 of 2
        {"zoom above the feature", DisplayControl(6, 0, 0, 0), 6, 7},  // entry -1
        {"no-text flag", DisplayControl(6 | 0x10, 0, 0, 0), 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface sf;
        Feat fx = AnnotationFeature(c.attrs, c.maxZoom);
        fx.map->sChartView.iZoomLevel = c.zoom;
        PIXELPOS pivot{};
        const GBITMAPINFO s = pl_ProcessAnnotationBitmap(CGUSTA, 0, 255, &pivot, OFF);
        ASSERT_EQ(Place(sf, fx, s, pivot, "ABC", OFF, PL_DISPMODE_DAY),
                  CH2_STATUS_SUCCESS);
        // The symbol stands at the anchor; nothing else is inked.
        EXPECT_EQ(sf.At(kAx, kAy), sf.palette[9]);
        const SINT left = kAx - pivot.px, bottom = kAy - pivot.py;
        // Palette entry 0 also codes the symbol's bits, so only pixels outside the 29 x 33 symbol
        // box count as text.
        EXPECT_EQ(sf.Count(sf.palette[0], left, bottom, left + 29, bottom + 33).second, 0);
    }
}

TEST_F(PlSymbol, AnnotationOffsetsMoveTheSymbolAndNegativeScalingShiftsTheEntry)
{
    Surface sf;
    // Levels 3 to 6, entries 0..3; zoom 5 with scaling -1 picks entry 0 (6 - 5 - 1).
    Attrs attrs = {{dspcnt, {6, 0, 0, 10, 0xF6, /*entry 1*/ 6, 0, 0, 0, 0, 0xFF, 0xFF}}};
    Feat fx(annota, attrs);
    fx.f.sFeatureRecordInfo.cMinZoomLevel = 3;
    fx.f.sFeatureRecordInfo.cMaxZoomLevel = 6;
    fx.map->sChartView.iZoomLevel = 5;
    fx.map->sChartView.iScaling = -1;
    PIXELPOS pivot{};
    const GBITMAPINFO s = pl_ProcessAnnotationBitmap(CGUSTA, 0, 255, &pivot, OFF);
    ASSERT_EQ(Place(sf, fx, s, pivot, "ABC", OFF, PL_DISPMODE_NIGHT),
              CH2_STATUS_SUCCESS);
    EXPECT_EQ(sf.At(kAx + 10, kAy - 10), sf.palette[9]);
    // Symbol 10 at night: the text in colour 15, right of the anchor point (j 6).
    EXPECT_GT(sf.Count(sf.palette[15], kAx + 10, kAy - 10, kAx + 28, kAy + 1).first, 0);
}

} // namespace

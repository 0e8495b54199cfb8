// Point layers: the feature loop (filters, position, checkpoint), the default symbols,
// the symbol at the anchor less its hot spot, the text at the anchor, soundings drawn
// through the loop, annotation placement and the group clearing.
#include "chartengine/pl_point.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/pl_point_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using featfix::Bytes;

// A feature anchor in chart units; with the window centre at the origin and no rotation, the Layer
// tests read these values directly as surface pixels.
struct Pt {
    int32_t x, y;
};

// Point body as laid out here: type byte, a 0x0F byte, the attribute byte count, the attribute
// bytes, then x and y as 32-bit words. Without attributes the count byte is 0 and the coordinates
// follow at once.
Bytes PointBody(int32_t x, int32_t y, UCHAR type = featfix::kType, const Bytes* attributes = nullptr)
{
    Bytes b;
    b.u8(type).u8(0x0F);
    if (attributes) {
        b.u8(attributes->size());
        b.b.insert(b.b.end(), attributes->b.begin(), attributes->b.end());
    } else {
        b.u8(0);
    }
    b.u32((uint32_t)x).u32((uint32_t)y);
    return b;
}

// Sounding body of object type 136 with no attributes: the 16-bit depth word comes before the
// coordinates. SoundingFiguresAtTheAnchor shows that word 296 draws as 29.6 m.
Bytes SoundingBody(uint16_t word, int32_t x, int32_t y)
{
    Bytes b;
    b.u8(136).u8(0x0F).u8(0);
    b.u16(word).u32((uint32_t)x).u32((uint32_t)y);
    return b;
}

// Shared by every Layer and reset in its constructor, so counts and stop requests never carry over
// from one test to the next.
int g_checkpoints = 0;
BOOL g_stop = 0;
// Installed as the window's checkpoint function. It counts each call and returns g_stop, so
// setting g_stop before Draw ends the layer at its first checkpoint with CH2_STATUS_ABORTED.
BOOL Checkpoint()
{
    g_checkpoints++;
    return g_stop;
}

// A point layer of the given code drawn onto a surface whose pixels are view pixels
// (window centre at the origin, no rotation) unless the test moves the centre.
struct Layer {
    // Map, layer and feature contexts from the fixture. The layer code and attribute masks are set
    // on c->layer before drawing.
    std::unique_ptr<featfix::Contexts> c = featfix::MakeContexts();
    // Heap-allocated and zeroed in the constructor. Only the text test fills in a chart id and a
    // language directory.
    std::unique_ptr<RESOURCECONTEXT2> res = std::make_unique<RESOURCECONTEXT2>();
    plsurf::Surface s;
    PLTK_WINDOWINFO wl{};
    PLT_CONSTDBASE cdb{};
    POINT centreRel{0, 0}, centrePixel{0, 0};
    // Records accumulate here after the chart start. Draw works on a copy, so the test can still
    // append records or build its own ending.
    Bytes file = memport::ChartStart();

    // Turns every group on, selects day mode, detailed charts, metres and normal-size symbols, and
    // switches light sectors off. Each test changes only the switch it examines.
    Layer(UCHAR code, SINT w = 200, SINT h = 200) : s(w, h)
    {
        plsurf::InstallArt();
        g_checkpoints = 0;
        g_stop = 0;
        c->layer.sLayerInformation.ucLayerCode = code;
        std::memset(res.get(), 0, sizeof *res);
        wl.ptrGC = &s.gc;
        wl.ptrCenterRel = &centreRel;
        wl.ptrCenterPixel = &centrePixel;
        wl.pCheckpointFunction = Checkpoint;
        for (BOOL& g : wl.pltGroupOn)
            g = 1;
        cdb.DepthUnit = PL_METERS;
        cdb.OldEyesOn = PL_TOGGLE_OFF;
        cdb.PresentationType = PL_TOGGLE_INT;
        cdb.DispMode = PL_DISPMODE_DAY;
        cdb.ChartDetail = PL_DETAILED;
        cdb.LightSectorsOn = PL_TOGGLE_OFF;
    }
    void Add(const Bytes& body, uint32_t kind = CH2_FEATURE_POINT) { featfix::Record(file, kind, body); }
    void Points(const std::vector<Pt>& pts)
    {
        for (const Pt& p : pts)
            Add(PointBody(p.x, p.y));
    }
    ERRORCODE Draw()
    {
        // The copy keeps `file` without its end marker, so Draw can be called again or more
        // records added afterwards.
        Bytes f = file;
        featfix::End(f);
        featfix::Load(f);
        return pltr_DrawPointLayer(&wl, &cdb, &c->map, res.get(), &c->layer);
    }
};

// The symbols of a slot on the surface, as (frame corner, index).
std::vector<plsurf::Found> Symbols(const Layer& l, SINT slot) { return plsurf::FindSymbols(l.s, slot); }

TEST(PointLayer, DefaultSymbolAtTheAnchorLessItsHotSpot)
{
    Layer l(20); // default row: symbol 2 of the point table
    l.Points({{50, 60}, {140, 120}});
    // Points the global at the other table first. The assertion after the draw then proves
    // pltr_DrawPointLayer itself selects the PLTK pivot table.
    Pivot_Table_Point = Pivot_Table_Point_ObjInfo;
    EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(Pivot_Table_Point, Pivot_Table_Point_PLTK);
    // The frame corner is the anchor less the pivot. The anchor (50, 60) with pivot (px, py) puts
    // the corner at (50 - px, 60 - py).
    const PIXELPOS pv = Pivot_Table_Point_PLTK[2];
    auto found = Symbols(l, PL_BMP_POINT);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].index, 2);
    EXPECT_EQ(found[1].index, 2);
    // Scanned bottom row first: the lower symbol comes first.
    EXPECT_EQ(found[0].x, 50 - pv.px);
    EXPECT_EQ(found[0].y, 60 - pv.py);
    EXPECT_EQ(found[1].x, 140 - pv.px);
    EXPECT_EQ(found[1].y, 120 - pv.py);
    // The anchor pixel itself carries palette colour 9, so the hot spot lands exactly on the
    // feature.
    EXPECT_EQ(l.s.at(50, 60), plsurf::Palette()[9]) << "the hot spot on the feature";
}

TEST(PointLayer, LargeSymbolsDoubleTheDistanceAndUseTheLargeTable)
{
    // The surface is 240 wide, so the doubled offset still fits and the symbol's strip can be read
    // back.
    Layer l(20, 240, 200);
    l.cdb.OldEyesOn = PL_TOGGLE_ON;
    l.centreRel = {100, 100};
    l.centrePixel = {100, 100};
    // The distance from the centre is doubled: 110 - 100 = 10, so the symbol is drawn at 100 + 20
    // = 120.
    l.Points({{110, 100}}); // 10 pixels right of the centre: drawn 20 right
    EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
    // Large symbols use only the OE slot and OE pivot table; the normal slot stays empty.
    EXPECT_TRUE(Symbols(l, PL_BMP_POINT).empty());
    auto found = Symbols(l, PL_BMP_OE_POINT);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].index, 2);
    const PIXELPOS pv = OE_Pivot_Table_Point[2];
    EXPECT_EQ(found[0].x, 120 - pv.px);
    EXPECT_EQ(found[0].y, 100 - pv.py);
}

TEST(PointLayer, DefaultTableFollowsTheRows)
{
    struct Case {
        UCHAR code;
        SINT symbol; // -1 none
    } cases[] = {{12, 0}, {60, 20}, {96, 32}, {144, 49}, {172, 12}, {24, -1}, {36, -1}, {156, -1}, {192, -1}, {252, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.code));
        Layer l(k.code);
        l.Points({{80, 80}});
        EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
        auto found = Symbols(l, PL_BMP_POINT);
        if (k.symbol < 0) {
            EXPECT_TRUE(l.s.Blank());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].index, k.symbol);
    }
}

TEST(PointLayer, EveryTheSixtyFourthDrawnFeatureAsksTheCheckpoint)
{
    Layer l(20);
    // 130 drawn features reach the checkpoint after the 64th and the 128th, so it is called twice.
    std::vector<Pt> pts(130, Pt{50, 50});
    l.Points(pts);
    EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(g_checkpoints, 2);
}

TEST(PointLayer, StopRightAfterTheSixtyFourthFeature)
{
    Layer l(20);
    std::vector<Pt> pts(64, Pt{50, 50});
    // The 64 stacked symbols at (50, 50) read back as a single find. The 65th, at (150, 150),
    // would show as a second find if it were drawn.
    pts.push_back({150, 150});
    l.Points(pts);
    g_stop = 1;
    EXPECT_EQ(l.Draw(), CH2_STATUS_ABORTED);
    EXPECT_EQ(g_checkpoints, 1);
    auto found = Symbols(l, PL_BMP_POINT);
    ASSERT_EQ(found.size(), 1u) << "the 65th is not drawn";
    // Confirms the one symbol found is the stack at (50, 50), not the 65th feature.
    EXPECT_EQ(found[0].x, 50 - Pivot_Table_Point_PLTK[2].px);
}

// A row with the draw flag 0 draws nothing, and features whose anchor lies off the
// surface are processed all the same: both count towards the checkpoint.
TEST(PointLayer, UndrawnAndOffSurfaceFeaturesStillCount)
{
    // Layer 24 has no default symbol (see the table test), yet its 64 features still reach the
    // checkpoint and abort.
    Layer none(24);
    none.Points(std::vector<Pt>(64, Pt{50, 50}));
    g_stop = 1;
    EXPECT_EQ(none.Draw(), CH2_STATUS_ABORTED);
    EXPECT_TRUE(none.s.Blank());

    Layer off(20);
    // Anchors at (900, 900) lie outside the 200 x 200 surface but are still counted.
    off.Points(std::vector<Pt>(64, Pt{900, 900}));
    g_stop = 1;
    EXPECT_EQ(off.Draw(), CH2_STATUS_ABORTED);
    EXPECT_TRUE(off.s.Blank());
}

TEST(PointLayer, NothingInViewDrawsNothing)
{
    Layer l(20);
    // Unlike the anchors at 900 above, these lie far enough out that they are never counted: there
    // are no checkpoints at all.
    l.Points({{5000, 50}, {-3000, 20}});
    EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(l.s.Blank());
    EXPECT_EQ(g_checkpoints, 0);
}

TEST(PointLayer, DetailedModeHidesSoundingsWhenGroupZeroIsOff)
{
    Layer soundings(140);
    for (int i = 0; i < 70; i++)
        soundings.Add(SoundingBody(0x4005, 50, 50), CH2_FEATURE_SOUNDING);
    // With group 0 off in detailed mode, all 70 soundings are skipped before counting, so no
    // checkpoint runs.
    soundings.wl.pltGroupOn[0] = 0;
    EXPECT_EQ(soundings.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(soundings.s.Blank());
    EXPECT_EQ(g_checkpoints, 0) << "skipped features are not counted";

    Layer shown(140);
    for (int i = 0; i < 70; i++)
        shown.Add(SoundingBody(0x4005, 50, 50), CH2_FEATURE_SOUNDING);
    EXPECT_EQ(shown.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_FALSE(shown.s.Blank());
    // The 70 shown soundings pass 64 once, giving one checkpoint.
    EXPECT_EQ(g_checkpoints, 1);

    Layer other(20);
    // Group 0 off has no effect on layer 20's ordinary points.
    other.wl.pltGroupOn[0] = 0;
    other.Points({{50, 50}});
    EXPECT_EQ(other.Draw(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(Symbols(other, PL_BMP_POINT).size(), 1u);
}

TEST(PointLayer, SoundingFiguresAtTheAnchor)
{
    Layer l(140, 100, 60);
    l.Add(SoundingBody(296, 50, 30), CH2_FEATURE_SOUNDING); // 29.6 m
    EXPECT_EQ(l.Draw(), CH2_STATUS_SUCCESS);
    // Three cells of 6: x0 = 50 - 9, y0 = 30 - (11 - 2) / 2.
    plsurf::Surface want(100, 60);
    // The whole metres "29" start at x 41 in font 1. The tenth "6" follows two 6-pixel cells later
    // at x 53, in font 0 and 2 pixels lower. Comparing whole surfaces also proves nothing else was
    // drawn.
    want.Text(1, 41, 26, "29");
    want.Text(0, 53, 24, "6");
    EXPECT_TRUE(l.s.px == want.px);
}

TEST(PointLayer, ReadFailureEndsTheLayerWithItsStatus)
{
    Layer l(20);
    l.Points({{50, 50}, {60, 60}, {70, 70}});
    Bytes f = l.file;
    featfix::End(f);
    featfix::Load(f);
    // The memory port fails a later read with card removal. The layer must return that status
    // rather than carry on to success.
    memport::RemoveAtRead(12);
    EXPECT_EQ(pltr_DrawPointLayer(&l.wl, &l.cdb, &l.c->map, l.res.get(), &l.c->layer), CH2_STATUS_CARD_REMOVED);
}

// Layer 148: the track symbol at the anchor less its hot spot and the channel text with
// its first cell on the anchor, font 1 (font 4 with large symbols), in the ink of the
// display mode: 0 by day, 15 at night (0 is the night paper).
TEST(PointLayer, TrackSymbolAndChannelText)
{
    // Covers normal day, large symbols by day, and normal symbols by night.
    for (auto [eyes, mode] : {std::pair{PL_TOGGLE_OFF, PL_DISPMODE_DAY}, std::pair{PL_TOGGLE_ON, PL_DISPMODE_DAY},
                              std::pair{PL_TOGGLE_OFF, PL_DISPMODE_NIGHT}}) {
        SCOPED_TRACE(std::to_string(eyes) + " mode " + std::to_string(mode));
        Layer l(148, 160, 160);
        l.cdb.OldEyesOn = eyes;
        l.cdb.DispMode = mode;
        l.centreRel = {80, 80};
        l.centrePixel = {80, 80};
        const UCHAR kRDOCAL = 117;
        // COMCHA 12, ORIENT 45 (one-way), TRAFIC 3 in list order.
        SINT divisor = 1;
        UCHAR units[2];
        // ORIENT is stored scaled by its divisor, so 45 degrees is written as 45 * divisor.
        ch2_GetAttributeDetailsFromAttributeCode(110, &divisor, units);
        Bytes attrs;
        attrs.u16(12).u16(45 * divisor).u8(3);
        ATTRIBUTESPRESENT2 mask{0, 0};
        for (SINT code : {74, 110, 136})
            mask.ulAttributeBitMask1 |= 1u << (31 - ch2_PositionOfAttributeInList(kRDOCAL, code));
        l.c->layer.sLayerInformation.sAttributesPresentMask[kRDOCAL] = mask;
        l.Add(PointBody(80, 80, kRDOCAL, &attrs));
        Bytes f = l.file;
        featfix::End(f);
        // The text block starts where the features' end marker stops. The resource table address
        // given to the language directory below points there.
        const uint32_t blockAt = f.size();
        Bytes body;
        // The block carries the characters "16", which the test expects printed as the channel
        // text.
        body.u16(9).u16(20).u16(12).u16(2).u8('1').u8('6');
        featfix::Record(f, CH2_RECORD_TEXT_BLOCK, body);
        featfix::End(f);
        featfix::Load(f);
        // The resource context names the fixture's chart and one language, whose resource table is
        // the block written above.
        l.res->iChartDeviceId = featfix::kChart;
        l.res->sLanguageDirectory.iNumOfLanguages = 1;
        l.res->sLanguageDirectory.sLanglist[0].ulAddressOfTheResourceTable = blockAt;
        EXPECT_EQ(pltr_DrawPointLayer(&l.wl, &l.cdb, &l.c->map, l.res.get(), &l.c->layer), CH2_STATUS_SUCCESS);

        const bool large = eyes == PL_TOGGLE_ON;
        // Large symbols switch both the bitmap slot and the pivot table. Symbol index 3 is
        // expected either way.
        const SINT slot = large ? PL_BMP_OE_TRACKROUTE : PL_BMP_TRACKROUTE;
        const PIXELPOS pv = (large ? OE_Pivot_Table_TrackRoute : Pivot_Table_TrackRoute)[3];
        auto found = Symbols(l, slot);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].index, 3);
        EXPECT_EQ(found[0].x, 80 - pv.px);
        EXPECT_EQ(found[0].y, 80 - pv.py);

        // The same symbol and text printed by hand give the same picture.
        plsurf::Surface want(160, 160);
        gr_SetAbsPenPos(&want.gc, 80 - pv.px, 80 - pv.py);
        gr_PrintBitmapWithType(&want.gc, slot, 3);
        // By day the ink is 0; at night it is 15, since 0 is the night paper.
        want.Text(large ? 4 : 1, 80, 80, "16", mode == PL_DISPMODE_NIGHT ? 15 : 0);
        EXPECT_TRUE(l.s.px == want.px);
    }
}

TEST(PointGroups, ClearingEmptiesEveryMember)
{
    auto nav = std::make_unique<NAVAID_GROUPDATA>();
    // Filling with 0x5A makes any member the clear leaves unwritten show up as 0x5A.
    std::memset(nav.get(), 0x5A, sizeof *nav);
    EXPECT_EQ(pl_ClearNavaidGroupData(nav.get()), CH2_STATUS_SUCCESS);
    EXPECT_EQ(nav->iIndex, -1);
    EXPECT_EQ(nav->bIsFloating, 0);
    for (SINT i = 0; i < PL_GROUP_MEMBERS; i++) {
        EXPECT_EQ(nav->ucObjtype[i], 255);
        const NAVAID_DATA& d = nav->sNavaidData[i];
        for (SINT c = 0; c < PL_LIST_VALUES; c++)
            EXPECT_EQ(d.ulColour[c], 255u);
        for (ULONG v : {d.ulCatras, d.ulTopshp, d.ulMarsys, d.ulBoyshp, d.ulBcnshp, d.ulCatcam})
            EXPECT_EQ(v, 255u);
        EXPECT_EQ(d.iNoInList, 0);
    }

    auto lights = std::make_unique<LIGHT_GROUPDATA>();
    std::memset(lights.get(), 0x5A, sizeof *lights);
    for (SINT i = 0; i < PL_GROUP_MEMBERS; i++)
        lights->sLightData[i].fValnmr = 7.5;
    pl_ClearLightGroupData(lights.get());
    EXPECT_EQ(lights->iIndex, -1);
    for (SINT i = 0; i < PL_GROUP_MEMBERS; i++) {
        const LIGHT_DATA& l = lights->sLightData[i];
        for (SINT c = 0; c < PL_LIST_VALUES; c++) {
            EXPECT_EQ(l.ulColour[c], 255u);
            EXPECT_EQ(l.ulCatlit[c], 255u);
            EXPECT_EQ(l.ulLitvis[c], 255u);
        }
        EXPECT_EQ(l.fValnmr, 7.5) << "range kept";
        EXPECT_EQ(lights->sSectorData[i].fSectr1, -1.0);
        EXPECT_EQ(lights->sSectorData[i].fSectr2, -1.0);
        EXPECT_EQ(lights->sSectorData[i].bIsSectorPresent, 0);
    }
}

// A group cleared whole and then filled is emptied by clearing only the members it used:
// the result is the group cleared whole again, byte for byte.
TEST(PointGroups, EmptyingAFilledGroupEqualsClearingIt)
{
    // A fixed seed and linear congruential step make the random fill the same on every run. Each
    // call yields the top 8 bits of the new seed.
    UINT32 seed = 62;
    auto rng = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    for (SINT used : {0, 1, 2, 7, PL_GROUP_MEMBERS}) {
        auto nav = std::make_unique<NAVAID_GROUPDATA>();
        auto lights = std::make_unique<LIGHT_GROUPDATA>();
        std::memset(nav.get(), 0, sizeof *nav);
        std::memset(lights.get(), 0, sizeof *lights);
        // Both groups start from the cleared state, then only the first `used` members are
        // scribbled over.
        pl_ClearNavaidGroupData(nav.get());
        pl_ClearLightGroupData(lights.get());
        for (SINT i = 0; i < used; i++) {
            nav->ucObjtype[i] = (UCHAR)rng();
            auto* n = reinterpret_cast<unsigned char*>(&nav->sNavaidData[i]);
            auto* l = reinterpret_cast<unsigned char*>(&lights->sLightData[i]);
            for (size_t k = 0; k < sizeof(NAVAID_DATA); k++)
                n[k] = (unsigned char)rng();
            for (size_t k = 0; k < sizeof(LIGHT_DATA); k++)
                l[k] = (unsigned char)rng();
            lights->sSectorData[i] = SECTOR_DATA{10.0f * (float)i, 20.0f, 1};
        }
        // An empty group gets iIndex -1, the same value a clear leaves.
        nav->iIndex = lights->iIndex = used - 1;
        nav->bIsFloating = 1;
        auto navWant = std::make_unique<NAVAID_GROUPDATA>();
        auto lightsWant = std::make_unique<LIGHT_GROUPDATA>();
        // The expected groups are copies that are then cleared whole. Padding bytes start equal,
        // which is what lets memcmp compare whole structures.
        std::memcpy(navWant.get(), nav.get(), sizeof *nav);
        std::memcpy(lightsWant.get(), lights.get(), sizeof *lights);
        pl_ClearNavaidGroupData(navWant.get());
        pl_ClearLightGroupData(lightsWant.get());
        pl_EmptyNavaidGroup(nav.get());
        pl_EmptyLightGroup(lights.get());
        EXPECT_EQ(std::memcmp(nav.get(), navWant.get(), sizeof *nav), 0) << used;
        EXPECT_EQ(std::memcmp(lights.get(), lightsWant.get(), sizeof *lights), 0) << used;
    }
}

// Without a display-control entry for the zoom level the symbol goes to the anchor,
// moved by 3 pixels per character short of three, and no text is printed.
TEST(AnnotationPlacement, SymbolShiftsByTextLengthWithoutDisplayControl)
{
    plsurf::InstallArt();
    struct Case {
        const char* text;
        SINT shift;
    } cases[] = {{"AB", -3}, {"ABCD", 3}, {"ABC", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        plsurf::Surface s(120, 120);
        PLTK_WINDOWINFO wl{};
        wl.ptrGC = &s.gc;
        PLT_CONSTDBASE cdb{};
        cdb.OldEyesOn = PL_TOGGLE_OFF;
        cdb.DispMode = PL_DISPMODE_DAY;
        auto c = featfix::MakeContexts();
        // A chart holding only its start, so there is no display-control entry for the zoom level.
        featfix::Load(memport::ChartStart());
        PL_POINT_SYMBOL sym{};
        sym.sBitmap = {PL_BMP_POINT, 10, 1, 1};
        sym.sPivot = Pivot_Table_Point_PLTK[10];
        std::strcpy((char*)sym.ucText, k.text);
        EXPECT_EQ(pl_PlaceAnnotation(&wl, &cdb, &c->map, &c->feature, &sym, POINT{60, 60}), CH2_STATUS_SUCCESS);
        auto found = plsurf::FindSymbols(s, PL_BMP_POINT);
        ASSERT_EQ(found.size(), 1u);
        // Only x moves with text length; y stays at the anchor less the pivot.
        EXPECT_EQ(found[0].x, 60 - Pivot_Table_Point_PLTK[10].px + k.shift);
        EXPECT_EQ(found[0].y, 60 - Pivot_Table_Point_PLTK[10].py);
        // Only the symbol: nothing black outside its frame.
        plsurf::Surface want(120, 120);
        gr_SetAbsPenPos(&want.gc, found[0].x, found[0].y);
        gr_PrintBitmapWithType(&want.gc, PL_BMP_POINT, 10);
        EXPECT_TRUE(s.px == want.px);
    }
}

} // namespace

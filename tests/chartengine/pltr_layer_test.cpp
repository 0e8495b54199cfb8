// The layer walk: which layers reach a presenter at a view range, the redraw flag, the
// layer switches built from group and layer lists, and the chart-detail groups.
#include "chartengine/pltr_layer.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using memport::Bytes;

// Id under which the in-memory file is registered, and which the map records both as its chart id
// and as its device id, so the engine's reads reach that file.
constexpr SINT kChart = 5;

// ---- A map of empty layers ----

struct MapFixture {
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    PLTK_WINDOWINFO wl{};
    PLT_CONSTDBASE cdb{};
    RESOURCECONTEXT2* res = nullptr;
    // Carries ucLayerType and bRequiredRedraw from one Step to the next.
    PL_DRAW_FLAGS flags{};
    // The presenters set their context up even for a layer without features.
    std::vector<COLOR> pixels = std::vector<COLOR>(16 * 16);
    GR_CONTEXT gc{};

    // Layer records of the codes, each with an empty feature chain.
    explicit MapFixture(const std::vector<uint8_t>& codes, double range = 1.0)
    {
        Bytes f = memport::ChartStart();
        // Offset of the one empty feature chain that every layer record refers to.
        const uint32_t noFeatures = f.size();
        f.u16(0x8000).u8(0);
        // The map header records this offset as its first layer record, so the walk starts here.
        const uint32_t first = f.size();
        for (uint8_t code : codes)
            f.u16(0x8040 | 18).u16(19).u8(code).u16(7).u32(noFeatures).u32(0).u32(0).u32(0);
        // Trailing record after the layer list.
        f.u16(0x8000).u8(4).u32(0xFFFFFFFFu);
        memport::Install();
        // Installs the in-memory port and registers the bytes, so later reads of kChart come from
        // f.
        memport::SetFile(kChart, f.b);
        *map = MAPCONTEXT2{};
        map->sRecordContext.sChartContext.ChartId = kChart;
        map->sMapHeader.iChartDeviceId = kChart;
        map->sMapHeader.ulAddrOfTheFirstMapLayerRec = first;
        map->sMapView.sRightTopInMM = POINT{1000, 1000};
        map->sMapView.fRange = range;
        // All layers on, so in the range tests only the view range decides what is drawn.
        ch2_SetAllLayersOn(map.get());
        gr_InitGC(&gc, 16, 16, pixels.data());
        pltr_InitWL(&wl, &gc, nullptr, nullptr, nullptr);
        wl.LayerCodeCallback = &MapFixture::Seen;
        // Drawn is static and shared by every fixture, so it is emptied here for each new one.
        Drawn().clear();
        // Detailed chart detail never hides a layer, which leaves the layer walk alone in charge.
        cdb.ChartDetail = PL_DETAILED;
    }
    static std::vector<int>& Drawn()
    {
        static std::vector<int> v;
        return v;
    }
    // The callback's context pointer is unused; codes go to the static list in the order the walk
    // reports them.
    static void Seen(void*, UCHAR code) { Drawn().push_back(code); }

    // first = 1 restarts the walk at the first layer; 0 moves on from the last one.
    ERRORCODE Step(BOOL first) { return pltr_DrawLayer(&wl, map.get(), res, &cdb, first, &flags); }
    // Walks all layers; the status that ended the walk.
    ERRORCODE Walk()
    {
        ERRORCODE e = CH2_STATUS_SUCCESS;
        // Only the first step restarts; the cap of 300 steps makes a walk that never ends fail
        // instead of hang, and the status that stopped the loop is returned.
        for (int i = 0, first = 1; i < 300 && (e = Step(first)) == CH2_STATUS_SUCCESS; i++, first = 0) {
        }
        return e;
    }
};

TEST(PltrDrawLayer, LayersDrawnAtViewRange)
{
    struct Case {
        double range;
        std::vector<uint8_t> codes;
        std::vector<int> drawn;
    };
    // At 4.4 all three layers are drawn and at 4.6 layer 33 drops out; at 8.4 all four are drawn
    // and at 8.5 none; at 0.5 only 80, 51 and 81 of the ten are drawn. Every walk ends with the
    // redraw flag set.
    const Case cases[] = {
        {4.4, {129, 33, 62}, {129, 33, 62}},
        {4.6, {129, 33, 62}, {129, 62}},
        {8.4, {56, 58, 112, 113}, {56, 58, 112, 113}},
        {8.5, {56, 58, 112, 113}, {}},
        {0.5, {52, 53, 54, 55, 77, 79, 80, 51, 76, 81}, {80, 51, 81}},
    };
    for (const Case& c : cases) {
        MapFixture fx(c.codes, c.range);
        EXPECT_EQ(fx.Walk(), CH2_STATUS_NO_MORE_LAYERS) << c.range;
        EXPECT_EQ(MapFixture::Drawn(), c.drawn) << c.range;
        EXPECT_TRUE(fx.flags.bRequiredRedraw) << c.range;
    }
}

TEST(PltrDrawLayer, LayerSwitchedOffIsPassedOver)
{
    MapFixture fx({62, 38, 40});
    // Layer 38 is not reported to the callback, and the walk still reaches 40 after it.
    ch2_SetLayerOff(fx.map.get(), 38);
    EXPECT_EQ(fx.Walk(), CH2_STATUS_NO_MORE_LAYERS);
    EXPECT_EQ(MapFixture::Drawn(), (std::vector<int>{62, 40}));
}

TEST(PltrDrawLayer, RedrawOnTypeChangeOfDrawnLayersOnly)
{
    // 33 (a line of id 32) is passed over at range 5: its type is taken without a redraw.
    MapFixture fx({33, 62, 60, 61}, 5.0);
    struct Want {
        UCHAR type;
        bool redraw;
    };
    const Want want[] = {{1, false}, {2, true}, {0, true}, {1, true}};
    // Starting from type 0 with redraw set, the first step shows that a passed-over layer clears
    // the flag although its type 1 differs from 0.
    fx.flags.ucLayerType = 0;
    fx.flags.bRequiredRedraw = 1;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(fx.Step(i == 0), CH2_STATUS_SUCCESS) << i;
        EXPECT_EQ(fx.flags.ucLayerType, want[i].type) << i;
        EXPECT_EQ(fx.flags.bRequiredRedraw != 0, want[i].redraw) << i;
    }
    // Past the last layer the status is NO_MORE_LAYERS with redraw set; a further step gives the
    // same status again.
    EXPECT_EQ(fx.Step(0), CH2_STATUS_NO_MORE_LAYERS);
    EXPECT_TRUE(fx.flags.bRequiredRedraw);
    EXPECT_EQ(fx.Step(0), CH2_STATUS_NO_MORE_LAYERS) << "stays at the end";
}

TEST(PltrDrawLayer, ReadErrorPassedBack)
{
    MapFixture fx({62, 38});
    // The port fails at the next read counted from now, so the first layer read fails: its status
    // comes back and the redraw flag stays clear.
    memport::S().removeAt = memport::S().reads + 1;
    EXPECT_EQ(fx.Step(1), CH2_STATUS_CARD_REMOVED);
    EXPECT_FALSE(fx.flags.bRequiredRedraw);
}

TEST(PltrDrawDrgArea, EndsAfterTheLastLayer)
{
    MapFixture fx({62, 41});
    // end starts at 1 so the test shows that the calls before the end write 0 to it.
    BOOL end = 1;
    // The first layer, 62, has only the empty chain and ends with END_OF_FEATURES; 41 then returns
    // SUCCESS, and the third call finds no more layers and sets end.
    EXPECT_EQ(pltr_DrawDrgArea(&fx.wl, fx.map.get(), &fx.cdb, 1, &end), CH2_STATUS_END_OF_FEATURES);
    EXPECT_FALSE(end);
    EXPECT_EQ(pltr_DrawDrgArea(&fx.wl, fx.map.get(), &fx.cdb, 0, &end), CH2_STATUS_SUCCESS) << "point layer";
    EXPECT_FALSE(end);
    EXPECT_EQ(pltr_DrawDrgArea(&fx.wl, fx.map.get(), &fx.cdb, 0, &end), CH2_STATUS_NO_MORE_LAYERS);
    EXPECT_TRUE(end);
}

// ---- Layer switches ----

TEST(PltSetLayerOnOff, ListsChooseGroupsAndLayers)
{
    MapFixture fx({});
    // Group lists end with 0xFF and layer lists with 0; each outer list ends with a null pointer.
    UCHAR g1[] = {1, 4, 0xFF};
    UCHAR g2[] = {20, 0xFF};
    UCHAR l1[] = {38, 0};
    UCHAR* groups[] = {g1, g2, nullptr};
    UCHAR* layers[] = {l1, nullptr};
    // All groups start on, so the check below shows that mode 3 also turns off every group missing
    // from the lists.
    for (SINT g = 0; g < PL_GROUPS; g++)
        fx.wl.pltGroupOn[g] = 1;
    ASSERT_EQ(plt_SetLayerOnOff(&fx.wl, fx.map.get(), 3, groups, layers), CH2_STATUS_SUCCESS);
    for (SINT g = 0; g < PL_GROUPS; g++)
        EXPECT_EQ(fx.wl.pltGroupOn[g] != 0, g == 1 || g == 4 || g == 20) << g;
    // Only layer 38 is left on among all 256 codes.
    for (SINT code = 0; code < 256; code++)
        EXPECT_EQ(ch2_IsLayerOn(fx.map.get(), code) != 0, code == 38) << code;
}

TEST(PltSetLayerOnOff, ModeTwoOrMissingListTurnsEverythingOn)
{
    UCHAR g1[] = {1, 0xFF};
    UCHAR l1[] = {38, 0};
    UCHAR* groups[] = {g1, nullptr};
    UCHAR* layers[] = {l1, nullptr};
    struct Case {
        SINT mode;
        UCHAR** g;
        UCHAR** l;
    };
    // Mode 2 with both lists, mode 3 without groups and mode 1 without layers each turn every
    // group on and set all 256 layer bits, held as eight 32-bit words.
    const Case cases[] = {{2, groups, layers}, {3, nullptr, layers}, {1, groups, nullptr}};
    for (const Case& c : cases) {
        MapFixture fx({});
        ch2_SetAllLayersOff(fx.map.get());
        ASSERT_EQ(plt_SetLayerOnOff(&fx.wl, fx.map.get(), c.mode, c.g, c.l), CH2_STATUS_SUCCESS);
        for (SINT g = 0; g < PL_GROUPS; g++)
            EXPECT_TRUE(fx.wl.pltGroupOn[g]) << c.mode << " group " << g;
        for (int w = 0; w < 8; w++)
            EXPECT_EQ(fx.map->ulLayerOnOffFlags[w], 0xFFFFFFFFu) << c.mode;
    }
}

TEST(PltrInitWL, ClearsWindowAndKeepsReferences)
{
    PLTK_WINDOWINFO wl;
    // Filled with 0x5A so each field checked below must have been written by the call.
    std::memset(&wl, 0x5A, sizeof wl);
    // A dummy address; the test only compares it with the stored pointer.
    GR_CONTEXT* gc = reinterpret_cast<GR_CONTEXT*>(0x1000);
    GP_ROTCONTEXT rot{};
    POINT rel{}, pix{};
    EXPECT_EQ(pltr_InitWL(&wl, gc, &rot, &rel, &pix), CH2_STATUS_SUCCESS);
    for (SINT g = 0; g < PL_GROUPS; g++)
        EXPECT_FALSE(wl.pltGroupOn[g]);
    EXPECT_EQ(wl.ptrGC, gc);
    EXPECT_EQ(wl.plReOeData.pChRotContext, &rot);
    EXPECT_EQ(wl.ptrCenterRel, &rel);
    EXPECT_EQ(wl.ptrCenterPixel, &pix);
    EXPECT_EQ(wl.pCheckpointFunction, nullptr);
    EXPECT_EQ(wl.LayerCodeCallback, nullptr);
    EXPECT_EQ(wl.plReOeData.pPolyFillDescr, nullptr);
    // Of the groups that InitWL cleared, this turns on group 4.
    pl_SetDryingLinesOn(&wl);
    EXPECT_TRUE(wl.pltGroupOn[4]);
}

// ---- Chart detail ----

SINT Type(const char* acronym)
{
    // Linear search of the type table by 6-character acronym; on a miss the test fails and type 0
    // is returned so the run goes on.
    for (SINT t = 0; t < CH2_S57_TYPES; t++)
        if (std::strncmp(ch2_GetS57CodeRow(t)->cAcronym, acronym, 6) == 0)
            return t;
    ADD_FAILURE() << acronym;
    return 0;
}

// Attribute codes passed to ch2_PositionOfAttributeInList.
constexpr UINT16 kRESTRN = 120, kVALDCO = 138, kVALSOU = 143;

// One feature of the type with at most one attribute value (bytes as stored).
struct Feature {
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    FEATURECONTEXT2 f{};

    Feature(const char* acronym, UINT16 attr = 0, const std::vector<uint8_t>& value = {})
    {
        *map = MAPCONTEXT2{};
        map->sRecordContext.sChartContext.ChartId = kChart;
        const SINT type = Type(acronym);
        f.sFeatureRecordInfo.ucS57Type = (UCHAR)type;
        Bytes file;
        // 32 zero bytes come first so the value sits at offset 32, the attribute start given
        // below; 8 zero bytes follow the value.
        file.zeros(32);
        file.b.insert(file.b.end(), value.begin(), value.end());
        file.zeros(8);
        memport::Install();
        memport::SetFile(kChart, file.b);
        f.ulAddressOfStartOfAttributes = 32;
        f.usLengthOfAttributeData = (UINT16)value.size();
        if (attr != 0) {
            // The presence bit counts from the top: position 0 sets bit 31 of the first mask and
            // position 40 sets bit 23 of the second.
            const SINT p = ch2_PositionOfAttributeInList(type, attr);
            EXPECT_GE(p, 0) << acronym << " " << attr;
            if (p >= 0 && p < 32)
                f.sAttributesPresentMask.ulAttributeBitMask1 = 1u << (31 - p);
            else if (p >= 32)
                f.sAttributesPresentMask.ulAttributeBitMask2 = 1u << (63 - p);
        }
    }
};

std::vector<uint8_t> Long(int32_t v)
{
    // Little-endian bytes: Long(-20) gives EC FF FF FF.
    const uint32_t u = (uint32_t)v;
    return {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
}

// Groups that decide each case: the answer follows the group alone, "always" and
// "never" ignore it.
TEST(PlProcessUserChartDetail, TableOfRules)
{
    // Negative, so they can never be taken for a group number.
    constexpr int kAlways = -1, kNever = -2;
    struct Case {
        UCHAR code;
        const char* obj;
        UINT16 attr;
        std::vector<uint8_t> value;
        int answer; // group, kAlways or kNever
    };
    const std::vector<uint8_t> restrn137 = {3, 3, 1, 7};
    // Seventeen bytes: 16, then fifteen 2s, then a 1.
    std::vector<uint8_t> restrnLate = {16};
    for (int i = 0; i < 15; i++)
        restrnLate.push_back(2);
    restrnLate.push_back(1);
    const Case cases[] = {
        {9, "ADMARE", 0, {}, 18},
        {10, "LNDARE", 0, {}, 20},
        {14, "ACHARE", kRESTRN, restrn137, 14},
        {14, "ACHARE", kRESTRN, {2, 2, 7}, 13},
        {12, "ACHARE", kRESTRN, restrnLate, 13},
        {13, "ACHARE", 0, {}, 13},
        {14, "RESARE", 0, {}, 13},
        {16, "LNDARE", 0, {}, kAlways},
        {20, "LNDARE", 0, {}, 11},
        {22, "LNDARE", 0, {}, 11},
        {25, "CBLSUB", 0, {}, 20},
        {26, "PIPSOL", 0, {}, 6},
        {33, "BRIDGE", 0, {}, 6},
        {34, "PYLONS", 0, {}, 6},
        {32, "BUISGL", 0, {}, 20},
        {37, "DEPCNT", kVALDCO, Long(0), 4},
        {37, "DEPCNT", kVALDCO, Long(50), kAlways},
        {37, "DEPCNT", 0, {}, kNever},
        {38, "DEPCNT", kVALDCO, Long(0x7FFFFFFF), kNever},
        {38, "DEPARE", 0, {}, kAlways},
        {61, "COALNE", 0, {}, 5},
        {62, "LNDARE", 0, {}, kAlways},
        {80, "LNDARE", 0, {}, 17},
        {82, "LNDARE", 0, {}, 17},
        {85, "LNDARE", 0, {}, 19},
        {89, "LNDARE", 0, {}, 7},
        {96, "LNDARE", 0, {}, 1},
        {146, "LNDARE", 0, {}, 1},
        {101, "LNDARE", 0, {}, 6},
        {113, "LNDARE", 0, {}, kNever},
        {117, "LNDARE", 0, {}, 15},
        {170, "LNDARE", 0, {}, 15},
        {137, "LNDARE", 0, {}, kAlways},
        {140, "LNDARE", 0, {}, 0},
        {150, "FAIRWY", 0, {}, 3},
        {149, "NAVLNE", 0, {}, 20},
        {149, "RCRTCL", 0, {}, 10},
        {148, "TSSLPT", 0, {}, 9},
        {173, "CANALS", 0, {}, 2},
        {174, "RIVERS", 0, {}, 2},
        {174, "LAKARE", 0, {}, 20},
        {181, "LNDARE", 0, {}, 3},
        {104, "PONTON", 0, {}, kAlways},
        {105, "HULKES", 0, {}, kAlways},
        {106, "FLODOC", 0, {}, kAlways},
        {176, "WRECKS", kVALSOU, Long(500), 1},
        {176, "WRECKS", kVALSOU, Long(501), 20},
        {124, "UWTROC", kVALSOU, Long(-20), 1},
        {92, "OBSTRN", kVALSOU, Long(0x7FFFFFFE), 20},
        {48, "MARCUL", 0, {}, 20},
        {44, "LNDARE", 0, {}, 20},
    };
    for (const Case& c : cases) {
        // With on = 0 all groups are off but the deciding one; with on = 1 all are on but that
        // one. A group answer is drawn only in the first pass, kAlways in both and kNever in
        // neither.
        for (int on = 0; on < 2; on++) {
            Feature ft(c.obj, c.attr, c.value);
            PLTK_WINDOWINFO wl;
            pltr_InitWL(&wl, nullptr, nullptr, nullptr, nullptr);
            for (SINT g = 0; g < PL_GROUPS; g++)
                wl.pltGroupOn[g] = on ? 1 : 0;
            // The deciding group alone differs from the rest.
            if (c.answer >= 0)
                wl.pltGroupOn[c.answer] = on ? 0 : 1;
            const bool want = c.answer == kAlways || (c.answer >= 0 && !on);
            // Not 0 or 1, so the check sees whether the call wrote draw at all.
            BOOL draw = 7;
            ASSERT_EQ(pl_ProcessUserChartDetail(ft.map.get(), &ft.f, c.code, PL_USER, &wl, &draw),
                      CH2_STATUS_SUCCESS)
                << (int)c.code << " " << c.obj;
            EXPECT_EQ(draw != 0, want) << (int)c.code << " " << c.obj << " groups " << (on ? "on" : "off");
            // Detailed draws everything whatever the groups.
            draw = 0;
            EXPECT_EQ(pl_ProcessUserChartDetail(ft.map.get(), &ft.f, c.code, PL_DETAILED, &wl, &draw),
                      CH2_STATUS_SUCCESS);
            EXPECT_TRUE(draw) << (int)c.code << " " << c.obj;
        }
    }
}

TEST(PlProcessUserChartDetail, DryingLineFollowsGroupFour)
{
    PLTK_WINDOWINFO wl;
    pltr_InitWL(&wl, nullptr, nullptr, nullptr, nullptr);
    // InitWL leaves every group off; draw starts at 1 so the first call must clear it for the
    // contour of value 0 under PL_STANDARD.
    BOOL draw = 1;
    Feature z("DEPCNT", kVALDCO, Long(0));
    ASSERT_EQ(pl_ProcessUserChartDetail(z.map.get(), &z.f, 37, PL_STANDARD, &wl, &draw), CH2_STATUS_SUCCESS);
    EXPECT_FALSE(draw);
    pl_SetDryingLinesOn(&wl);
    ASSERT_EQ(pl_ProcessUserChartDetail(z.map.get(), &z.f, 37, PL_STANDARD, &wl, &draw), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(draw);
}

TEST(PlProcessUserChartDetail, AttributeReadErrorsPassedBack)
{
    struct Case {
        UCHAR code;
        const char* obj;
        UINT16 attr;
    };
    // Each case reads its attribute value, so a failed read must come back as CARD_REMOVED.
    const Case cases[] = {{14, "ACHARE", kRESTRN}, {37, "DEPCNT", kVALDCO}, {176, "WRECKS", kVALSOU}};
    for (const Case& c : cases) {
        Feature ft(c.obj, c.attr, Long(0));
        // The next read counted from now fails, which is the attribute read.
        memport::S().removeAt = memport::S().reads + 1;
        PLTK_WINDOWINFO wl;
        pltr_InitWL(&wl, nullptr, nullptr, nullptr, nullptr);
        BOOL draw = 0;
        EXPECT_EQ(pl_ProcessUserChartDetail(ft.map.get(), &ft.f, c.code, PL_USER, &wl, &draw),
                  CH2_STATUS_CARD_REMOVED)
            << c.obj;
        // Reset so the failure does not carry over to the next case.
        memport::S().removeAt = -1;
    }
}

} // namespace

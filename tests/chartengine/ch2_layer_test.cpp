// Layer records of a map: the walk with group skipping, malformed lists ending in a
// status instead of a loop or a read past a record, the layer count with its depth
// limits, and the layer switches and names.
#include "chartengine/ch2_layer.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using memport::Bytes;

// Chart id under which each test installs its file and which the fixture writes into the map's
// chart context, so the layer reads reach that file.
constexpr SINT kChart = 3;

// One attribute-mask entry of a layer record: a type byte that indexes sAttributesPresentMask and
// its two masks, 9 bytes on disk, which is why the record length grows by 9 per entry.
struct Entry {
    uint8_t type;
    uint32_t mask1, mask2;
};

// A layer record: code, description 7, feature address 0x1000 + code, spatial 0.
void Layer(Bytes& f, uint8_t code, int32_t lower, int32_t upper, uint32_t unit = 0,
           const std::vector<Entry>& entries = {}, uint32_t type = 18)
{
    // Header word with the record type in the low bits and the unit bits shifted to bit 8, then
    // the body length of 19 fixed bytes plus 9 per entry; for code 38, unit 1 and two entries this
    // writes 0x8152 and 37.
    f.u16(0x8040 | type | unit << 8).u16(19 + 9 * (uint32_t)entries.size());
    // Limits are cast to unsigned so negative values go out as their two's-complement words; the
    // upper limit reads back divided by ten.
    f.u8(code).u16(7).u32(0x1000 + code).u32(0).u32((uint32_t)lower).u32((uint32_t)upper);
    for (const Entry& e : entries)
        f.u8(e.type).u32(e.mask1).u32(e.mask2);
}

// Group record: a 4-byte header, the bounding box x0, y0, x1, y1, then the address where the walk
// resumes when the group is skipped; callers often write 0 and patch it once that address is
// known.
void Group(Bytes& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t continuation)
{
    f.head(19, 20).u32((uint32_t)x0).u32((uint32_t)y0).u32((uint32_t)x1).u32((uint32_t)y1).u32(continuation);
}

// End link that closes the layer list, the same bytes the map test writes after its directory.
void End(Bytes& f) { f.u16(0x8000).u8(4).u32(0xFFFFFFFFu); }

// Both contexts live on the heap and are reset to value-initialised objects, so each case starts
// from zero apart from the fields the constructor sets.
struct Fixture {
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    std::unique_ptr<LAYERCONTEXT2> layer = std::make_unique<LAYERCONTEXT2>();

    explicit Fixture(uint32_t firstLayer)
    {
        *map = MAPCONTEXT2{};
        *layer = LAYERCONTEXT2{};
        // The chart id and first-layer address point ch2_GetLayer at the list in the installed
        // file.
        map->sRecordContext.sChartContext.ChartId = kChart;
        map->sMapHeader.ulAddrOfTheFirstMapLayerRec = firstLayer;
        // A 1000 to 2000 square view; the group cases place their boxes against these edges.
        map->sMapView.sLeftBottomInMM = POINT{1000, 1000};
        map->sMapView.sRightTopInMM = POINT{2000, 2000};
    }
    // Codes of the layers the walk returns, until it ends; the final status in *last.
    std::vector<int> Walk(ERRORCODE* last)
    {
        std::vector<int> codes;
        // The first call passes 1 to start at the first layer and later calls pass 0 to advance;
        // the cap of 50 turns a list that loops into a failed comparison instead of a hung test.
        for (SINT first = 1; codes.size() < 50; first = 0) {
            *last = ch2_GetLayer(map.get(), layer.get(), first);
            // The walk stops at the first status other than success, which stays in *last for the
            // caller to check.
            if (*last != CH2_STATUS_SUCCESS)
                break;
            codes.push_back(layer->sLayerInformation.ucLayerCode);
        }
        return codes;
    }
};

TEST(Ch2Layer, ReadsLayerRecords)
{
    memport::Install();
    Bytes f = memport::ChartStart();
    const uint32_t first = f.size();
    // Unit bits 1 and two mask entries, so one record exercises the unit, the depth numbering and
    // the mask table together.
    Layer(f, 38, 20, 50, 1, {{41, 0xC0000000u, 0}, {42, 0x80000000u, 0x1u}});
    Layer(f, 38, 50, 100, 1);
    Layer(f, 62, 0, 0);
    End(f);
    memport::SetFile(kChart, f.b);
    Fixture fx(first);

    ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 1), CH2_STATUS_SUCCESS);
    const MAPLAYER2& info = fx.layer->sLayerInformation;
    EXPECT_EQ(info.ucLayerCode, 38);
    EXPECT_EQ(info.usLayerDescription, 7);
    EXPECT_EQ(info.ulAddressOfFirstFeatureRecord, 0x1000u + 38);
    EXPECT_EQ(info.slLimitLower, 20);
    // The lower limit is kept as stored, 20, while the upper limit comes back divided by ten: 50
    // gives 5.0.
    EXPECT_DOUBLE_EQ(info.dLimitUpper, 5.0);
    EXPECT_EQ(info.sAttributesPresentMask[41].ulAttributeBitMask1, 0xC0000000u);
    EXPECT_EQ(info.sAttributesPresentMask[42].ulAttributeBitMask2, 0x1u);
    EXPECT_EQ(info.sAttributesPresentMask[43].ulAttributeBitMask1, 0u);
    // Unit bits 1 on a depth code give unit 3; the table in the next test lists the other
    // mappings.
    EXPECT_EQ(fx.layer->ucUnitOfMeasure, 3);
    // Depth layers are numbered from 1 in walk order: the second code-38 record gets 2 and the
    // code-62 record 0.
    EXPECT_EQ(fx.layer->iCurrentDepthLayerNumber, 1);
    EXPECT_EQ(fx.layer->usCurrentState, LAYERSTATE_LAYERSPECIFIED2);
    EXPECT_EQ(fx.map->usCurrentLayerNumber, 1);

    ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 0), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.layer->iCurrentDepthLayerNumber, 2);
    // The masks of the previous layer do not leak into this one.
    EXPECT_EQ(fx.layer->sLayerInformation.sAttributesPresentMask[41].ulAttributeBitMask1, 0u);
    ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 0), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.layer->iCurrentDepthLayerNumber, 0);
    // Code 62 is not depth-related, so its unit is 0 even though the previous layer had one.
    EXPECT_EQ(fx.layer->ucUnitOfMeasure, 0);
    EXPECT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 0), CH2_STATUS_NO_MORE_LAYERS);
    // The number goes 1, 2, 3 over the three layers, and the call that meets the end link still
    // advances it to 4.
    EXPECT_EQ(fx.map->usCurrentLayerNumber, 4);
}

TEST(Ch2Layer, UnitOfMeasureOnlyForDepthRelatedCodes)
{
    // Each case gives a layer code, the two unit bits written into the header and the expected
    // ucUnitOfMeasure: on the depth-related codes here bits 0, 1 and 2 give 2, 3 and 4 and bits 3
    // give 0, while codes 35, 116, 184 and 62 give 0 whatever the bits.
    struct Case {
        uint8_t code;
        uint32_t unitBits;
        int unit;
    } cases[] = {
        {38, 0, 2}, {38, 1, 3}, {38, 2, 4}, {38, 3, 0}, {36, 1, 3}, {39, 2, 4}, {112, 1, 3},
        {115, 0, 2}, {140, 2, 4}, {183, 1, 3}, {35, 1, 0}, {116, 1, 0}, {184, 2, 0}, {62, 1, 0},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.code) << " unit bits " << k.unitBits);
        // A fresh file per case, so nothing carries from one code to the next.
        Bytes f = memport::ChartStart();
        const uint32_t first = f.size();
        Layer(f, k.code, 10, 20, k.unitBits);
        End(f);
        memport::SetFile(kChart, f.b);
        Fixture fx(first);
        ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 1), CH2_STATUS_SUCCESS);
        EXPECT_EQ(fx.layer->ucUnitOfMeasure, k.unit);
    }
}

TEST(Ch2Layer, GroupsOutsideTheViewAreSkipped)
{
    // Each case places the group's box against the 1000 to 2000 view and lists the codes the walk
    // must return: a box wholly left of or above the view skips 88 and 89, while any overlap or
    // enclosure enters the group.
    struct Case {
        const char* what;
        int32_t x0, y0, x1, y1;
        std::vector<int> codes;
    } cases[] = {
        {"left of the view", 0, 1200, 900, 1800, {60, 104}},
        {"above the view", 1200, 2100, 1800, 3000, {60, 104}},
        {"overlapping the left edge", 0, 1200, 1100, 1800, {60, 88, 89, 104}},
        {"around the view", 0, 0, 5000, 5000, {60, 88, 89, 104}},
        {"left and below, across a corner", 0, 0, 1500, 1500, {60, 88, 89, 104}},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes f = memport::ChartStart();
        const uint32_t first = f.size();
        Layer(f, 60, 0, 0);
        const uint32_t group = f.size();
        // Continuation is written as 0 here and patched below, once the address of layer 104 is
        // known.
        Group(f, k.x0, k.y0, k.x1, k.y1, 0);
        Layer(f, 88, 0, 0);
        Layer(f, 89, 0, 0);
        // The continuation field sits after the 4-byte header and the 16 bytes of box, so a
        // skipped group resumes at layer 104.
        f.put32(group + 4 + 16, f.size());
        Layer(f, 104, 0, 0);
        End(f);
        memport::SetFile(kChart, f.b);
        Fixture fx(first);
        ERRORCODE last = 0;
        EXPECT_EQ(fx.Walk(&last), k.codes);
        EXPECT_EQ(last, CH2_STATUS_NO_MORE_LAYERS);
    }
}

// Malformed lists end with a status: no endless walk, no read past the record.
TEST(Ch2Layer, MalformedListsEndInBadRecord)
{
    // Each fault is a record placed between layer 60 and layer 88; the walk must return 60 and
    // then BAD_RECORD without ever reaching 88.
    enum Fault { kSelf, kBackwards, kIntoItself, kShortGroup, kShortLayer, kWrappingLength };
    struct Case {
        const char* what;
        Fault fault;
    } cases[] = {
        {"group continuing at itself", kSelf},
        {"group continuing at an earlier layer", kBackwards},
        {"group continuing inside its own body", kIntoItself},
        {"group body too short", kShortGroup},
        {"layer body too short", kShortLayer},
        {"length wrapping 32 bits", kWrappingLength},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes f = memport::ChartStart();
        const uint32_t first = f.size();
        Layer(f, 60, 0, 0);
        const uint32_t group = f.size();
        // The box 0..10 lies outside the view, so each group case here is skipped and its
        // continuation followed.
        switch (k.fault) {
        case kSelf:
            // Continuing at its own address would send the walk back to the same group again and
            // again.
            Group(f, 0, 0, 10, 10, group);
            break;
        case kBackwards:
            // Continuing at the first layer would restart the list from 60.
            Group(f, 0, 0, 10, 10, first);
            break;
        case kIntoItself:
            // An address 8 bytes into the group points at its own box words, not at a record
            // header.
            Group(f, 0, 0, 10, 10, group + 8);
            break;
        case kShortGroup:
            // Length 12 leaves room for three words, short of the 20 bytes a box and continuation
            // take.
            f.head(19, 12).u32(0).u32(0).u32(10);
            break;
        case kShortLayer:
            // Length 18 is one byte short of the 19 fixed bytes a layer body holds.
            f.head(18, 18).u8(62).zeros(17);
            break;
        case kWrappingLength:
            // A 32-bit length of 0xFFFFFFF0 makes the next-record address wrap past 2^32.
            f.u16(0x8092).u32(0xFFFFFFF0u).u8(62);
            break;
        }
        Layer(f, 88, 0, 0);
        End(f);
        memport::SetFile(kChart, f.b);
        Fixture fx(first);
        ERRORCODE last = 0;
        // Only 60 comes back; the fault is reported rather than stepped over to 88.
        EXPECT_EQ(fx.Walk(&last), std::vector<int>{60});
        EXPECT_EQ(last, CH2_STATUS_BAD_RECORD);
    }
}

TEST(Ch2Layer, PartialMaskEntryIsIgnored)
{
    memport::Install();
    Bytes f = memport::ChartStart();
    const uint32_t first = f.size();
    // One whole entry and a 5-byte tail whose first byte would be a type code.
    f.head(18, 19 + 9 + 5).u8(88).u16(0).u32(0).u32(0).u32(0).u32(0);
    f.u8(14).u32(0x80000000u).u32(0);
    f.u8(71).u32(0xFFFFFFFFu);
    Layer(f, 104, 0, 0);
    End(f);
    memport::SetFile(kChart, f.b);
    Fixture fx(first);
    ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 1), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.layer->sLayerInformation.sAttributesPresentMask[14].ulAttributeBitMask1, 0x80000000u);
    // The tail is shorter than an entry, so type 71 gets no mask even though its byte and one word
    // are present.
    EXPECT_EQ(fx.layer->sLayerInformation.sAttributesPresentMask[71].ulAttributeBitMask1, 0u);
    ASSERT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 0), CH2_STATUS_SUCCESS);
    // The walk still finds layer 104 at the end of the declared length, past the unread tail.
    EXPECT_EQ(fx.layer->sLayerInformation.ucLayerCode, 104);
}

TEST(Ch2Layer, ReadFailuresPassUp)
{
    memport::Install();
    Bytes f = memport::ChartStart();
    const uint32_t first = f.size();
    Layer(f, 60, 0, 0, 0, {{74, 1, 0}});
    End(f);
    memport::SetFile(kChart, f.b);
    // Removal is armed at each of reads 1 to 9 in turn; whichever read fails, the call passes
    // CARD_REMOVED up.
    for (long n = 1; n <= 9; n++) {
        SCOPED_TRACE(n);
        Fixture fx(first);
        memport::RemoveAtRead(n);
        EXPECT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 1), CH2_STATUS_CARD_REMOVED);
    }
    // A list cut off inside a record.
    f.b.resize(first + 10);
    memport::SetFile(kChart, f.b);
    // -1 turns the removal off, so the short file, not a removed card, ends this call.
    memport::RemoveAtRead(-1);
    Fixture fx(first);
    EXPECT_EQ(ch2_GetLayer(fx.map.get(), fx.layer.get(), 1), CH2_STATUS_BEYOND_FILE);
}

TEST(Ch2Layer, CountLayersKeepsTheLatestDepthLimits)
{
    memport::Install();
    Bytes f = memport::ChartStart();
    const uint32_t first = f.size();
    Layer(f, 38, 0, 20);         // 0
    Layer(f, 38, 20, 50);        // 20
    Layer(f, 38, 20, 60);        // the same limit again: taken once
    Layer(f, 62, 500, 600);      // not a depth area
    Layer(f, 38, 100, 200, 1);   // 10.0 ft: 30 (3.0 m, truncated from 30.48)
    Layer(f, 38, 0, 0);          // no limits: skipped
    Layer(f, 38, 10, 20, 2);     // 1.0 fm: 18 (1.8 m)
    Group(f, 0, 0, 1, 1, 0);     // ends the run
    Layer(f, 38, 70, 80);
    End(f);
    memport::SetFile(kChart, f.b);
    Fixture fx(first);
    // A stale layer number, which counting resets to 0.
    fx.map->usCurrentLayerNumber = 9;
    ASSERT_EQ(ch2_CountLayers(fx.map.get()), CH2_STATUS_SUCCESS);
    // Seven layers are counted: the group ends the run, so the layer after it is not counted and
    // its limit 70 never reaches the list.
    EXPECT_EQ(fx.map->usNumberOfLayers, 7);
    EXPECT_EQ(fx.map->usCurrentLayerNumber, 0);
    // The list holds the limits newest first: 18 from the last layer before the group, then 30, 20
    // and 0, each value once.
    EXPECT_EQ(fx.map->slDepthValuesList[0], 18);
    EXPECT_EQ(fx.map->slDepthValuesList[1], 30);
    EXPECT_EQ(fx.map->slDepthValuesList[2], 20);
    EXPECT_EQ(fx.map->slDepthValuesList[3], 0);
}

TEST(Ch2Layer, CountLayersEdges)
{
    // Each case builds a list, then gives the count status, the layer count and the first depth
    // slot; no case yields more than one depth, so the fourth slot must stay CH2_DEPTH_UNUSED
    // throughout.
    struct Case {
        const char* what;
        void (*build)(Bytes&);
        ERRORCODE status;
        int count;
        SINT depth0;
    } cases[] = {
        {"no layers", [](Bytes& f) { End(f); }, CH2_STATUS_NO_MORE_LAYERS, 0, CH2_DEPTH_UNUSED},
        {"group first", [](Bytes& f) { Group(f, 0, 0, 1, 1, 0); Layer(f, 38, 5, 6); End(f); },
         CH2_STATUS_SUCCESS, 0, CH2_DEPTH_UNUSED},
        {"unknown lower limit", [](Bytes& f) { Layer(f, 38, 0x7FFFFFFE, 0x7FFFFFFF); End(f); },
         CH2_STATUS_SUCCESS, 1, 0},
        // Limits in feet or fathoms that no metre value holds are no usable depth.
        {"fathoms beyond any metre value", [](Bytes& f) { Layer(f, 38, 0x7FFFFFF0, 0x7FFFFFFF, 2); End(f); },
         CH2_STATUS_SUCCESS, 1, 0},
        {"fathoms far below zero", [](Bytes& f) { Layer(f, 38, -2000000000, 0, 2); End(f); },
         CH2_STATUS_SUCCESS, 1, 0},
        {"fathoms just inside", [](Bytes& f) { Layer(f, 38, 1174700000, 0x7FFFFFFF, 2); End(f); },
         CH2_STATUS_SUCCESS, 1, 2147453514},
        {"feet at the top", [](Bytes& f) { Layer(f, 38, 0x7FFFFFFD, 0x7FFFFFFF, 1); End(f); },
         CH2_STATUS_SUCCESS, 1, 654553014},
        {"short layer", [](Bytes& f) { f.head(18, 5).zeros(5); End(f); }, CH2_STATUS_BAD_RECORD, 0,
         CH2_DEPTH_UNUSED},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes f = memport::ChartStart();
        const uint32_t first = f.size();
        k.build(f);
        memport::SetFile(kChart, f.b);
        Fixture fx(first);
        EXPECT_EQ(ch2_CountLayers(fx.map.get()), k.status);
        EXPECT_EQ(fx.map->usNumberOfLayers, k.count);
        // A layer whose limit is unknown or out of range for metres still fills the first slot
        // with 0, while a list with no depth layer leaves CH2_DEPTH_UNUSED there; the feet case
        // traces as 0x7FFFFFFD times 0.3048, just under 654553015, truncated to 654553014.
        EXPECT_EQ(fx.map->slDepthValuesList[0], k.depth0);
        EXPECT_EQ(fx.map->slDepthValuesList[3], CH2_DEPTH_UNUSED);
    }
}

TEST(Ch2Layer, OnOffFlags)
{
    auto m = std::make_unique<MAPCONTEXT2>();
    *m = MAPCONTEXT2{};
    // Code 38 is bit 6 of word 1, as 38 = 32 + 6; code 255 lands on bit 31 of word 7.
    EXPECT_EQ(ch2_SetLayerOn(m.get(), 38), CH2_STATUS_SUCCESS);
    EXPECT_EQ(m->ulLayerOnOffFlags[1], 1u << 6);
    EXPECT_TRUE(ch2_IsLayerOn(m.get(), 38));
    EXPECT_FALSE(ch2_IsLayerOn(m.get(), 39));
    ch2_SetLayerOn(m.get(), 255);
    EXPECT_EQ(m->ulLayerOnOffFlags[7], 0x80000000u);
    // Codes 256 and -1 lie outside 0 to 255: word 0 stays 0 and 256 reads as off.
    ch2_SetLayerOn(m.get(), 256);
    ch2_SetLayerOn(m.get(), -1);
    EXPECT_EQ(m->ulLayerOnOffFlags[0], 0u);
    EXPECT_FALSE(ch2_IsLayerOn(m.get(), 256));

    auto copy = std::make_unique<MAPCONTEXT2>();
    *copy = MAPCONTEXT2{};
    // The copy carries both set bits into a second context.
    EXPECT_EQ(ch2_CopyLayerOnOffFlags(copy.get(), m.get()), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(ch2_IsLayerOn(copy.get(), 38));
    EXPECT_TRUE(ch2_IsLayerOn(copy.get(), 255));

    ch2_SetLayerOff(m.get(), 38);
    EXPECT_EQ(m->ulLayerOnOffFlags[1], 0u);
    // Setting all on fills every word with ones; setting all off clears every word.
    EXPECT_EQ(ch2_SetAllLayersOn(m.get()), CH2_STATUS_SUCCESS);
    for (UINT32 w : m->ulLayerOnOffFlags)
        EXPECT_EQ(w, 0xFFFFFFFFu);
    EXPECT_EQ(ch2_SetAllLayersOff(m.get()), CH2_STATUS_SUCCESS);
    for (UINT32 w : m->ulLayerOnOffFlags)
        EXPECT_EQ(w, 0u);
}

TEST(Ch2Layer, CodesAndNames)
{
    // Code 38 maps to type 2 and id 36; the name table gives "Depth" to both 37 and 38.
    EXPECT_EQ(ch2_GetLayerTypeFromLayerCode(38), 2);
    EXPECT_EQ(ch2_GetLayerIDFromLayerCode(38), 36);
    EXPECT_STREQ(ch2_GetLayerTextDescription(37), "Depth");
    EXPECT_STREQ(ch2_GetLayerTextDescription(38), "Depth");
    // An empty string comes back for 39, which lies between named codes, as well as for 183 and
    // 300 beyond the last name shown.
    EXPECT_STREQ(ch2_GetLayerTextDescription(39), "");
    EXPECT_STREQ(ch2_GetLayerTextDescription(3), "ILLEGAL Other");
    EXPECT_STREQ(ch2_GetLayerTextDescription(137), "Shore line construction");
    EXPECT_STREQ(ch2_GetLayerTextDescription(182), "Swept Area");
    EXPECT_STREQ(ch2_GetLayerTextDescription(183), "");
    EXPECT_STREQ(ch2_GetLayerTextDescription(300), "");
}

} // namespace

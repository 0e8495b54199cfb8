// The feature walk over small layers: the kinds, the view and zoom filters,
// group boxes, multiple records, relation data, and records that do not hold
// together.
#include "chartengine/ch2_feature.h"
#include "chartengine/feature_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using featfix::Attributes;
using featfix::Bytes;
using featfix::Record;
using memport::ChartStart;

// One step of a walk, copied out of the feature context before the next call overwrites it. It
// holds the record kind, the longitude and latitude coordinates as x and y, and the type byte.
struct Got {
    UINT16 kind;
    SLONG x, y;
    UCHAR type;
};

// Walks the whole layer with the flags; *pLast gets the status that ended it.
std::vector<Got> Walk(featfix::Contexts& c, UINT32 flags, ERRORCODE* pLast, int limit = 100)
{
    std::vector<Got> got;
    // The limit bounds the walk so that a record chain leading back on itself cannot hang the
    // test. A walk that reaches the limit stores 0 in *pLast instead of the status that would have
    // ended it.
    for (int i = 0; i < limit; i++) {
        // Each call moves the same map, layer and feature contexts on by one feature. The contexts
        // therefore carry the walk's position from call to call.
        ERRORCODE e = ch2_GetFeature(&c.map, &c.layer, &c.feature, flags);
        if (e != CH2_STATUS_SUCCESS) {
            *pLast = e;
            return got;
        }
        const FEATUREINFO2& info = c.feature.sFeatureRecordInfo;
        got.push_back({c.feature.usRecordTypeOfFeature, info.lLongitudeCoordinates, info.lLatitudeCoordinates,
                       info.ucS57Type});
    }
    *pLast = 0;
    return got;
}

// Single point body: type byte, zoom byte, attributes, then x and y as 32-bit values. The zoom
// byte packs a range into two nibbles with the lower bound in the high one (0x37 is levels 3 to 7
// in the filter test), so the default 0x0F spans 0 to 15.
Bytes Point(UCHAR zoom, int32_t x, int32_t y, UCHAR type = featfix::kType)
{
    Bytes b;
    b.u8(type).u8(zoom);
    // Writes a length byte and then two attribute bytes. The attribute length and start offset
    // checked in the next test depend on this layout.
    Attributes(b, 1, 2);
    b.u32((uint32_t)x).u32((uint32_t)y);
    return b;
}

Bytes Sounding(uint16_t word, int32_t x, int32_t y)
{
    Bytes b;
    // Laid out like a point, but with a 16-bit value word between the attributes and the
    // coordinates. Zoom 0x0F lets it past any zoom filter.
    b.u8(featfix::kType).u8(0x0F);
    Attributes(b, 1, 1);
    b.u16(word).u32((uint32_t)x).u32((uint32_t)y);
    return b;
}

// Kind 42: metre box, type, zoom, then entries {attributes, dx, dy}.
Bytes Points2(int32_t x0, int32_t y0, uint16_t w, uint16_t h, const std::vector<std::pair<int, int>>& offsets)
{
    Bytes b;
    // Entries hold 16-bit offsets from the 32-bit box corner, so each returned x is x0 + dx:
    // corner (100, 100) with offset (50, 50) comes back as (150, 150).
    b.u32((uint32_t)x0).u32((uint32_t)y0).u16(w).u16(h).u8(featfix::kType).u8(0x0F);
    for (auto [dx, dy] : offsets) {
        Attributes(b, 1, 1);
        b.u16((uint32_t)dx).u16((uint32_t)dy);
    }
    return b;
}

// Kind 32: pixel box, type, zoom, attributes, pointer list.
Bytes Line(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, UCHAR zoom = 0x0F, uint32_t attributes = 3)
{
    Bytes b;
    // The box is four 16-bit pixel values, unlike the 32-bit metre corner of kind 42.
    b.u16(x0).u16(y0).u16(x1).u16(y1).u8(featfix::kType).u8(zoom);
    Attributes(b, 1, attributes);
    // A pointer list of one entry: a count byte and a single 32-bit pointer. The vector address
    // checks point at this count byte.
    b.u8(1).u32(0x80001000);
    return b;
}

TEST(Ch2Feature, EndRecordEndsTheLayerAndStaysEnded)
{
    Bytes f = ChartStart();
    // The layer holds nothing but its end record, so the very first call must already answer end
    // of features.
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_END_OF_FEATURES);
    EXPECT_EQ(c->layer.usCurrentState, LAYERSTATE_ENDOF_LAYER2);
    // The layer state keeps the end, so a second call gives the same status and does not read past
    // the end record.
    EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_END_OF_FEATURES);
}

TEST(Ch2Feature, NoLayerSelectedChangesNothing)
{
    featfix::Load(ChartStart());
    auto c = featfix::MakeContexts();
    // With no layer selected, the call must refuse before it touches the card or any context.
    c->layer.usCurrentState = LAYERSTATE_NONESPECIFIED2;
    // A full copy of the contexts. The byte comparison below shows that the refused call wrote
    // nothing into them.
    auto before = *c;
    EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 0), CH2_STATUS_NO_LAYER);
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0);
    // memport counts card reads, and zero here means the refusal came before any access.
    EXPECT_EQ(memport::Reads(), 0);
}

TEST(Ch2Feature, PointCarriesLayerMaskUnitAndViewPosition)
{
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 400, 600), 1, 0x4000);
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
    const FEATURECONTEXT2& ft = c->feature;
    EXPECT_EQ(ft.sFeatureRecordInfo.lLongitudeCoordinates, 400);
    EXPECT_EQ(ft.sFeatureRecordInfo.lLatitudeCoordinates, 600);
    EXPECT_EQ(ft.sFeatureRecordInfo.lxViewCoordinates, 400);
    EXPECT_EQ(ft.sFeatureRecordInfo.lyViewCoordinates, 600);
    EXPECT_TRUE(ft.sFeatureRecordInfo.bGroupFlag);
    EXPECT_EQ(ft.usLengthOfAttributeData, 2);
    // The record head is 3 bytes, followed by the type, the zoom and the attribute length byte, so
    // the attributes start 6 bytes after the first feature's offset.
    EXPECT_EQ(ft.ulAddressOfStartOfAttributes, featfix::kFirstFeature + 3 + 3);
    EXPECT_EQ(ft.sAttributesPresentMask.ulAttributeBitMask1, 0x11u);
    EXPECT_EQ(ft.sAttributesPresentMask.ulAttributeBitMask2, 0x22u);
    EXPECT_EQ(ft.ucUnitOfMeasure, 2);
    EXPECT_EQ(c->layer.usCurrentState, LAYERSTATE_RETRIVED_FEATURE2);
}

TEST(Ch2Feature, SoundingValueWords)
{
    // The word holds a 14-bit two's-complement number (bit 13 is the sign) under a two-bit scale
    // in the top bits: 00 is 0.1, 01 is 1, 10 is 10 and 11 is 100. For 0x2005 the low bits are
    // 8197; subtracting 16384 gives -8187, and times 0.1 that is -818.7.
    struct Case {
        uint16_t word;
        double value;
    } cases[] = {
        {0x2005, -818.7}, // sign bit 13, scale 0.1
        {0x4005, 5.0},    // scale 1
        {0xC001, 100.0},  // scale 100
        {0x8003, 30.0},   // scale 10
        {0x3FFF, -0.1},   // -1 at scale 0.1
        {0x1FFF, 819.1},  // largest positive
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        // Each case builds and loads its own card and fresh contexts, so no case sees another
        // case's walk state.
        Bytes f = ChartStart();
        Record(f, CH2_FEATURE_SOUNDING, Sounding(k.word, 10, 20));
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(c->feature.sFeatureRecordInfo.fValue, k.value);
        // The coordinate after the value word still decodes, so the word takes exactly two bytes.
        EXPECT_EQ(c->feature.sFeatureRecordInfo.lLongitudeCoordinates, 10);
    }
}

TEST(Ch2Feature, ViewAndZoomFilters)
{
    // Zoom level 5: range 3..7 passes, 9..10 does not. (500, 500) is in view,
    // (5000, 500) is not.
    Bytes f = ChartStart();
    // Four points that cross the two tests: in view and in zoom, out of view, out of zoom, and out
    // of both.
    Record(f, CH2_FEATURE_POINT, Point(0x37, 500, 500));
    Record(f, CH2_FEATURE_POINT, Point(0x37, 5000, 500));
    Record(f, CH2_FEATURE_POINT, Point(0x9A, 500, 500));
    Record(f, CH2_FEATURE_POINT, Point(0x9A, 5000, 500));
    featfix::End(f);
    struct Case {
        UINT32 flags;
        size_t count;
    } cases[] = {{0, 4}, {CH2_FEATURE_FILTER_VIEW, 2}, {CH2_FEATURE_FILTER_ZOOM, 2}, {3, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        // The same card is reloaded for every flag set, and new contexts make each walk start at
        // the first record.
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        ERRORCODE last;
        auto got = Walk(*c, k.flags, &last);
        EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
        EXPECT_EQ(got.size(), k.count);
        // The guard keeps got[0] from being read when the walk returned nothing; the count check
        // above already reports that case.
        if (k.flags == 3 && !got.empty()) {
            EXPECT_EQ(got[0].x, 500);
        }
    }
}

TEST(Ch2Feature, DeletedRecordsAndUnknownKindsArePassedOver)
{
    Bytes f = ChartStart();
    // This record differs from the last one only in Record's final false argument, and the walk
    // passes it over.
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1), 1, 0, false);
    // Kinds 20 and 60 carry a valid point body but are never returned. The walk still reaches the
    // point after them.
    Record(f, 20, Point(0x0F, 2, 2));
    Record(f, 60, Point(0x0F, 3, 3));
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 4, 4));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    auto got = Walk(*c, 3, &last);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 4);
    EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
    // Not faults of the card: nothing to report.
    EXPECT_EQ(c->map.sSkipped.ulFeatureRecords, 0u);
}

TEST(Ch2Feature, MultiplePointsInsideBoxSkipPerPointTest)
{
    // The record's box lies wholly in view, so its entries are taken as they
    // are, even one that lies outside (the card says it does not).
    Bytes f = ChartStart();
    // The box runs from 100 to 300 on both axes. The third entry's x of 3100 lies outside the box
    // the record declares.
    Record(f, CH2_FEATURE_POINTS2, Points2(100, 100, 200, 200, {{0, 0}, {50, 50}, {3000, 0}}));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    auto got = Walk(*c, 3, &last);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].x, 150);
    EXPECT_EQ(got[1].y, 150);
    // 100 + 3000 comes back unchanged, because no per-entry view test ran for this record.
    EXPECT_EQ(got[2].x, 3100);
    EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
}

TEST(Ch2Feature, MultiplePointsPartlyInsideStopAtFirstEast)
{
    // Box 900..2100: partly inside. Entry x: 950 (in), 1500 (east: stop),
    // 980 (would be in, but entries are sorted so it is never looked at).
    // A fully-inside record before it must not switch the per-point test off.
    Bytes f = ChartStart();
    // The box 10..30 lies inside the view, so its entry comes back. The next record must still
    // test its entries one by one.
    Record(f, CH2_FEATURE_POINTS2, Points2(10, 10, 20, 20, {{0, 0}}));
    // x0 900 plus width 1200 gives the box 900..2100. The offsets 50, 600 and 80 place the entries
    // at 950, 1500 and 980.
    Record(f, CH2_FEATURE_POINTS2, Points2(900, 100, 1200, 10, {{50, 0}, {600, 0}, {80, 0}}));
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 7, 7));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    auto got = Walk(*c, 3, &last);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].x, 10);
    // Only 950 comes from the second record: the entry at 1500 ended it, and 980 after it is never
    // returned.
    EXPECT_EQ(got[1].x, 950);
    // After that early stop the walk still finds the following record, so it stepped past the rest
    // of the multiple-point record.
    EXPECT_EQ(got[2].x, 7);
    EXPECT_EQ(got[2].kind, CH2_FEATURE_POINT);
}

TEST(Ch2Feature, MultiplePointsForm1AndSoundings)
{
    // Form 1 layout: box, one zoom byte, then for each entry a type byte, attributes and 16-bit
    // offsets. That is why the first entry can carry its own type, 9.
    Bytes p1;
    p1.u32(0).u32(0).u16(100).u16(100).u8(0x0F);
    p1.u8(9);
    Attributes(p1, 1, 1).u16(5).u16(6);
    p1.u8(featfix::kType);
    Attributes(p1, 1, 2).u16(7).u16(8);
    Bytes s;
    // Soundings: box at (200, 300), type, zoom and one attribute list, then entries each made of a
    // value word and two 16-bit offsets.
    s.u32(200).u32(300).u16(10).u16(10).u8(featfix::kType).u8(0x0F);
    Attributes(s, 1, 4);
    s.u16(0x4005).u16(1).u16(2).u16(0x2005).u16(3).u16(4);
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINTS1, p1);
    Record(f, CH2_FEATURE_SOUNDINGS, s);
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    std::vector<double> values;
    std::vector<Got> got;
    // Also collects each sounding value, which Walk does not keep.
    while ((last = ch2_GetFeature(&c->map, &c->layer, &c->feature, 3)) == CH2_STATUS_SUCCESS) {
        const FEATUREINFO2& i = c->feature.sFeatureRecordInfo;
        got.push_back({c->feature.usRecordTypeOfFeature, i.lLongitudeCoordinates, i.lLatitudeCoordinates, i.ucS57Type});
        values.push_back(i.fValue);
    }
    EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, 9);
    EXPECT_EQ(got[0].x, 5);
    EXPECT_EQ(got[1].type, featfix::kType);
    EXPECT_EQ(got[1].y, 8);
    EXPECT_EQ(got[2].kind, CH2_FEATURE_SOUNDINGS);
    // 200 + 1 from the first sounding's offsets; the fourth result's y is 300 + 4.
    EXPECT_EQ(got[2].x, 201);
    EXPECT_EQ(got[3].y, 304);
    EXPECT_DOUBLE_EQ(values[2], 5.0);
    // The same value words as in the single-sounding test decode the same way inside a multiple
    // record.
    EXPECT_DOUBLE_EQ(values[3], -818.7);
    // The soundings share one attribute list.
    EXPECT_EQ(c->feature.usLengthOfAttributeData, 4);
}

TEST(Ch2Feature, GroupBoxOutsideViewSkipsItsMembers)
{
    struct Case {
        const char* name;
        bool metres;
        int32_t x0, y0, x1, y1;
        size_t count;
    } cases[] = {
        {"pixel box left of the view", false, 10, 10, 20, 20, 1},
        {"pixel box overlapping", false, 990, 10, 1200, 20, 2},
        {"metre box left of the view", true, -5000, 0, -4000, 100, 1},
        {"metre box overlapping", true, -5000, 0, 4000, 100, 2},
        {"metre box across the 180th meridian", true, 20000000, 0, -20000000, 100, 2},
    };
    // The last case's box runs from 20,000,000 east over the meridian to -20,000,000. With left
    // above right, it counts as overlapping the view, not as an empty box.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes f = ChartStart();
        Bytes g;
        // Metre boxes are four 32-bit values and pixel boxes four 16-bit ones. The group body ends
        // with a 32-bit skip address.
        if (k.metres)
            g.u32((uint32_t)k.x0).u32((uint32_t)k.y0).u32((uint32_t)k.x1).u32((uint32_t)k.y1);
        else
            g.u16((uint32_t)k.x0).u16((uint32_t)k.y0).u16((uint32_t)k.x1).u16((uint32_t)k.y1);
        // The skip address sits at the current card size, plus 3 for the record head, plus the box
        // already written. It is patched once the member's end is known.
        uint32_t skipAt = f.size() + 3 + g.size();
        g.u32(0);
        Record(f, CH2_FEATURE_GROUP, g, 1, k.metres ? 0x100 : 0);
        Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1)); // the group's member
        // The skip address now points at the record after the member. A group whose box lies
        // outside the view jumps to it.
        f.put32(skipAt, f.size());
        Record(f, CH2_FEATURE_POINT, Point(0x0F, 2, 2));
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        // Pixel boxes: image x = card x - 1000.
        if (!k.metres)
            c->map.sChartView.ulViewOrigX = 1000;
        ERRORCODE last;
        auto got = Walk(*c, 3, &last);
        EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
        ASSERT_EQ(got.size(), k.count);
        // Whether or not the member was skipped, the last result is the point after the group.
        EXPECT_EQ(got.back().x, 2);
    }
}

TEST(Ch2Feature, GroupSkipThatDoesNotMoveForwardIsRefused)
{
    // With self set, the skip points at the group itself. Otherwise it points back at the first
    // feature, which the walk has already returned.
    for (bool self : {true, false}) {
        SCOPED_TRACE(self);
        Bytes f = ChartStart();
        Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1));
        uint32_t group = f.size();
        Bytes g;
        g.u16(0).u16(0).u16(1).u16(1).u32(self ? group : featfix::kFirstFeature);
        Record(f, CH2_FEATURE_GROUP, g);
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        // The box 0..1 lands at -1000..-999, so the walk would take the skip. Following an address
        // that is not past the group would revisit records already read, so the walk ends with a
        // bad record.
        c->map.sChartView.ulViewOrigX = 1000; // box left of the view
        ERRORCODE last;
        auto got = Walk(*c, 3, &last);
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(last, CH2_STATUS_BAD_RECORD);
    }
}

TEST(Ch2Feature, RecordsWhoseFieldsOverrunTheirEndArePassedOver)
{
    // Each body declares more than it holds: an attribute length of 200 with eight bytes left, a
    // pointer count of 40 with one pointer, an area with only one pointer list, a multiple line
    // counting 2 pointers but holding 1, a point entry with only its dx, and a relation record
    // with only its type byte.
    struct Case {
        const char* name;
        uint32_t kind;
        Bytes body;
    } cases[] = {
        {"attribute length beyond the record", CH2_FEATURE_POINT,
         Bytes().u8(featfix::kType).u8(0x0F).u8(200).u32(0).u32(0)},
        {"pointer count beyond the record", CH2_FEATURE_LINE,
         Bytes().u16(0).u16(0).u16(1).u16(1).u8(featfix::kType).u8(0x0F).u8(0).u8(40).u32(0)},
        {"second pointer list of an area missing", CH2_FEATURE_AREA,
         Bytes().u16(0).u16(0).u16(1).u16(1).u8(featfix::kType).u8(0x0F).u8(0).u8(1).u32(0)},
        {"multiple-line entry cut short", CH2_FEATURE_LINES1,
         Bytes().u16(0).u16(0).u16(1).u16(1).u8(featfix::kType).u8(0x0F).u8(0).u8(2).u32(0)},
        {"point entry cut short", CH2_FEATURE_POINTS2,
         Bytes().u32(0).u32(0).u16(9).u16(9).u8(featfix::kType).u8(0x0F).u8(0).u16(1)},
        {"relation record without its attribute part", CH2_FEATURE_RELATION, Bytes().u8(featfix::kType)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes f = ChartStart();
        // A valid point follows each bad record, so the walk has to reach the next record past the
        // bad one and carry on.
        Record(f, k.kind, k.body);
        Record(f, CH2_FEATURE_POINT, Point(0x0F, 4, 4));
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        ERRORCODE last;
        // With flags 0 no filter can drop a record, so only the overrun check accounts for the
        // missing one.
        auto got = Walk(*c, 0, &last);
        EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].x, 4);
        // Counted for the caller to report.
        EXPECT_EQ(c->map.sSkipped.ulFeatureRecords, 1u);
        // The bad record counts under feature records only, never under attributes.
        EXPECT_EQ(c->map.sSkipped.ulAttributes, 0u);
    }
}

TEST(Ch2Feature, LinesAndMultipleLinesPointAtTheirVectorParts)
{
    Bytes m;
    m.u16(0).u16(0).u16(10).u16(10).u8(featfix::kType);
    m.u8(0x9A); // zoom 9..10: filtered out at level 5
    // Attributes returns the Bytes so calls can be chained. Each entry is attributes followed by a
    // pointer list, count byte first.
    Attributes(m, 1, 1).u8(1).u32(0x80000111);
    m.u8(0x37);
    Attributes(m, 1, 2).u8(2).u32(0x80000222).u32(0x80000333);
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_LINE, Line(0, 0, 10, 10));
    // Offset of the multiple-line record, the base of the addresses checked below.
    uint32_t multi = f.size();
    Record(f, CH2_FEATURE_LINES1, m);
    Record(f, CH2_FEATURE_LINE, Line(0, 0, 10, 10, 0x9A));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
    EXPECT_EQ(c->feature.usRecordTypeOfFeature, CH2_FEATURE_LINE);
    // Head 3, box 8 with type and zoom 10, then the attribute length byte and three attribute
    // bytes. The vector address is therefore the pointer list's count byte.
    EXPECT_EQ(c->feature.ulVectorOrRelationDataAddress, featfix::kFirstFeature + 3 + 10 + 1 + 3);
    ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
    EXPECT_EQ(c->feature.usRecordTypeOfFeature, CH2_FEATURE_LINES1);
    // Record head 3, box 8, type 1, first entry 1 + 2 + 5, zoom 1, attributes 3.
    EXPECT_EQ(c->feature.ulAddressOfStartOfAttributes, multi + 3 + 9 + 8 + 1 + 1);
    // Two bytes past the attribute start, the returned entry's attribute length. The filtered-out
    // first entry is not what the context points at.
    EXPECT_EQ(c->feature.ulVectorOrRelationDataAddress, multi + 3 + 9 + 8 + 1 + 3);
    EXPECT_EQ(c->feature.usLengthOfAttributeData, 2);
    // The last line's zoom of 9..10 is filtered out at level 5, so the layer ends here.
    EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_END_OF_FEATURES);
}

TEST(Ch2Feature, MultipleAreaAndLineForms)
{
    // Two entries each; form 1 has a zoom byte per entry (the first, 9..10, is
    // filtered out at level 5), form 2 one for the record.
    struct Case {
        uint32_t kind;
        bool form1, area;
        std::vector<uint32_t> attributeLengths; // of the entries returned
    } cases[] = {
        {CH2_FEATURE_AREAS1, true, true, {2}},
        {CH2_FEATURE_AREAS2, false, true, {1, 2}},
        {CH2_FEATURE_LINES1, true, false, {2}},
        {CH2_FEATURE_LINES2, false, false, {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        Bytes b;
        // Form 2 has one zoom byte for the whole record, right after the type; form 1 has one per
        // entry.
        b.u16(0).u16(0).u16(10).u16(10).u8(featfix::kType);
        if (!k.form1)
            b.u8(0x0F);
        std::vector<uint32_t> vectorAt;
        for (uint32_t n = 1; n <= 2; n++) {
            if (k.form1)
                b.u8(n == 1 ? 0x9A : 0x37);
            // Entry n gets an attribute length of n. A returned length therefore names the entry
            // it came from and indexes vectorAt.
            Attributes(b, 1, n);
            // Offset within the body of this entry's pointer list, where the returned vector
            // address must point.
            vectorAt.push_back(b.size());
            b.u8(1).u32(0x80000100);
            // An area entry carries a second pointer list; a line entry has only one.
            if (k.area)
                b.u8(2).u32(0x80000200).u32(0x80000300);
        }
        Bytes f = ChartStart();
        // The record body starts after the 3-byte record head.
        uint32_t body = f.size() + 3;
        Record(f, k.kind, b);
        Record(f, CH2_FEATURE_POINT, Point(0x0F, 4, 4));
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        for (uint32_t length : k.attributeLengths) {
            ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
            EXPECT_EQ(c->feature.usRecordTypeOfFeature, k.kind);
            EXPECT_EQ(c->feature.usLengthOfAttributeData, length);
            EXPECT_EQ(c->feature.ulVectorOrRelationDataAddress, body + vectorAt[length - 1]);
        }
        // After the entries the walk reaches the point, so the whole multiple record was stepped
        // over.
        ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
        EXPECT_EQ(c->feature.usRecordTypeOfFeature, CH2_FEATURE_POINT);
    }
}

TEST(Ch2Feature, RecordLengthThatWrapsEndsTheWalk)
{
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1));
    // A hand-built record head whose length, added to the record's offset, wraps past 32 bits. The
    // walk must end with a bad record after the first point and not jump.
    f.u16(0x8080 | CH2_FEATURE_POINT).u32(0xFFFFFFF0u);
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    EXPECT_EQ(Walk(*c, 0, &last).size(), 1u);
    EXPECT_EQ(last, CH2_STATUS_BAD_RECORD);
}

TEST(Ch2Feature, PixelBoxFilter)
{
    struct Case {
        uint16_t x0, y0, x1, y1;
        bool returned;
    } cases[] = {
        {100, 100, 200, 200, true},     // inside
        {1000, 700, 1100, 800, true},   // partly
        {1100, 100, 1200, 200, false},  // right of the image
        {100, 800, 200, 900, false},    // above it
    };
    // The cases bracket the image edges. A box from 1000 to 1100 still overlaps in x, while one
    // starting at 1100 is past the right edge. In the same way 700..800 overlaps in y, and
    // 800..900 lies above.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x0);
        Bytes f = ChartStart();
        Record(f, CH2_FEATURE_LINE, Line(k.x0, k.y0, k.x1, k.y1));
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        ERRORCODE last;
        EXPECT_EQ(Walk(*c, CH2_FEATURE_FILTER_VIEW, &last).size(), k.returned ? 1u : 0u);
        // With no filter every box comes back, so the view filter alone decides the first count.
        EXPECT_EQ(Walk(*featfix::MakeContexts(), 0, &last).size(), 1u);
    }
}

Bytes Relation(int entries, int extraBytes = 0)
{
    Bytes b;
    // Relation body: type, attributes, then 5-byte entries of a code byte and a 32-bit value. The
    // extra bytes form a tail too short to be an entry.
    b.u8(featfix::kType);
    Attributes(b, 2, 1);
    for (int i = 0; i < entries; i++)
        b.u8(i).u32(1000 + i);
    for (int i = 0; i < extraBytes; i++)
        b.u8(0xEE);
    return b;
}

TEST(Ch2Feature, RelationDataInTablesOf128)
{
    // Each call fills at most 128 entries, answering BUFFER_FULL while more remain and success
    // with the last batch. So 130 entries take two calls (128, then 2), and exactly 128 take one
    // call that answers success.
    struct Case {
        int entries, extra;
        std::vector<int> counts; // per call
    } cases[] = {
        {130, 0, {128, 2}},
        {128, 0, {128}},
        {3, 4, {3}}, // a trailing part shorter than an entry is no entry
        {0, 0, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entries);
        Bytes f = ChartStart();
        Record(f, CH2_FEATURE_RELATION, Relation(k.entries, k.extra), 2);
        featfix::End(f);
        featfix::Load(f);
        auto c = featfix::MakeContexts();
        // The relation record must be the current feature before its data can be read.
        ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
        auto rel = std::make_unique<RELATIONDATA2>();
        int seen = 0;
        for (size_t call = 0; call < k.counts.size(); call++) {
            // TRUE on the first call starts from the first entry; later calls go on after the last
            // entry returned.
            ERRORCODE e = ch2_GetRelationData(featfix::kChart, &c->feature, rel.get(), call == 0);
            EXPECT_EQ(e, call + 1 < k.counts.size() ? CH2_STATUS_BUFFER_FULL : CH2_STATUS_SUCCESS);
            ASSERT_EQ(rel->iCount, k.counts[call]);
            for (int i = 0; i < rel->iCount; i++, seen++) {
                // seen runs across calls, so codes and values must continue in order from one
                // batch into the next.
                EXPECT_EQ(rel->sEntry[i].ucCode, (UCHAR)seen);
                EXPECT_EQ(rel->sEntry[i].ulValue, 1000u + seen);
            }
        }
        EXPECT_EQ(seen, k.entries);
    }
}

TEST(Ch2Feature, RelationDataOnlyForRelationRecords)
{
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ASSERT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_SUCCESS);
    auto rel = std::make_unique<RELATIONDATA2>();
    // Only a relation record has relation data; for a point the call answers NO_RELATION.
    EXPECT_EQ(ch2_GetRelationData(featfix::kChart, &c->feature, rel.get(), TRUE), CH2_STATUS_NO_RELATION);
}

TEST(Ch2Feature, CardRemovedDuringTheWalkIsPassedUp)
{
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1));
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    // The card is made to vanish at the third card read. ch2_GetFeature passes that status up
    // instead of turning it into a record error.
    memport::RemoveAtRead(3);
    EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 3), CH2_STATUS_CARD_REMOVED);
}

TEST(Ch2Feature, ChainRunningOffTheFileEndsWithBeyondFile)
{
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINT, Point(0x0F, 1, 1)); // no end record
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    ERRORCODE last;
    // After the one point the chain runs off the loaded bytes, and the walk ends with BEYOND_FILE,
    // not END_OF_FEATURES.
    EXPECT_EQ(Walk(*c, 0, &last).size(), 1u);
    EXPECT_EQ(last, CH2_STATUS_BEYOND_FILE);
}

TEST(Ch2Feature, Outcodes)
{
    struct Case {
        SINT x, y, code;
    } cases[] = {
        {5, 5, 0}, {11, 5, CH2_OUT_RIGHT}, {-1, 5, CH2_OUT_LEFT}, {5, 11, CH2_OUT_ABOVE},
        {5, -1, CH2_OUT_BELOW}, {11, -1, CH2_OUT_RIGHT | CH2_OUT_BELOW}, {10, 10, 0}, {0, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ch2_CheckPointAgainstRect(k.x, k.y, 0, 0, 10, 10), k.code) << k.x << "," << k.y;
}

TEST(Ch2Feature, MetreOutcodesAcrossThe180thMeridian)
{
    // View from 19,000,000 east over the meridian to -19,000,000.
    struct Case {
        SINT x;
        bool inside;
    } cases[] = {{19500000, true}, {-19500000, true}, {20038300, true}, {0, false}, {18000000, false}};
    // A left edge of 19,000,000 above a right edge of -19,000,000 marks a view that wraps. A point
    // is inside when it lies east of the left edge or west of the right one, so 20,038,300 is in
    // while 0 and 18,000,000 are out.
    for (const Case& k : cases)
        EXPECT_EQ(ch2_CheckPointAgainstRectInMeter(k.x, 0, 19000000, -10, -19000000, 10) == 0, k.inside) << k.x;
}

TEST(Ch2Feature, MultiplePointsAcrossThe180thMeridianAreAllLookedAt)
{
    // View from 20,000,000 east over the meridian to -20,000,000. Entries at
    // 19,995,000 (west of the view), 20,010,000 and 20,030,000 (both inside):
    // in plain numbers the first lies east of the right edge, yet the walk
    // must not stop there.
    Bytes b;
    // Box corner 19,990,000 with a 16-bit width of 60,000. The offsets 5,000, 20,000 and 40,000
    // put the entries at 19,995,000, 20,010,000 and 20,030,000.
    b.u32(19990000).u32(0).u16(60000).u16(10).u8(featfix::kType).u8(0x0F);
    for (uint32_t dx : {5000u, 20000u, 40000u}) {
        Attributes(b, 1, 1);
        b.u16(dx).u16(0);
    }
    Bytes f = ChartStart();
    Record(f, CH2_FEATURE_POINTS2, b);
    featfix::End(f);
    featfix::Load(f);
    auto c = featfix::MakeContexts();
    // Left above right again marks a view wrapping over the meridian, set directly on the map
    // view.
    c->map.sMapView.sLeftBottomInMM = {20000000, -10};
    c->map.sMapView.sRightTopInMM = {-20000000, 10};
    ERRORCODE last;
    auto got = Walk(*c, CH2_FEATURE_FILTER_VIEW, &last);
    EXPECT_EQ(last, CH2_STATUS_END_OF_FEATURES);
    ASSERT_EQ(got.size(), 2u);
    // Positions come back as box x plus offset, 19,990,000 + 20,000, with no wrapping into
    // negative values.
    EXPECT_EQ(got[0].x, 20010000);
    EXPECT_EQ(got[1].x, 20030000);
}

} // namespace

// Coordinate runs of line and area features: every step code, scaling with
// exact carry, over-zoom, the buffer continued over calls, and runs that are
// corrupt.
#include "chartengine/ch2_vector.h"
#include "chartengine/feature_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using featfix::Attributes;
using featfix::Bytes;
using featfix::Record;
using Points = std::vector<std::pair<int, int>>;

// Bit 31 of flags marks a run that continues the previous one, and bit 30 marks a hidden line. A
// run's pointer is its address ORed with these flags.
struct RunData {
    std::vector<uint8_t> bytes; // start point and steps
    uint32_t flags = 0x80000000u;
};

// Writes the start x and y as little-endian words, then the step bytes, then the end code 0x00
// unless end is false.
std::vector<uint8_t> RunBytes(uint16_t x, uint16_t y, std::vector<uint8_t> steps, bool end = true)
{
    std::vector<uint8_t> b = {(uint8_t)x, (uint8_t)(x >> 8), (uint8_t)y, (uint8_t)(y >> 8)};
    b.insert(b.end(), steps.begin(), steps.end());
    if (end)
        b.push_back(0x00);
    return b;
}

// A layer with one line (or, with second runs, one area) whose pointer lists
// name the runs, placed after the layer's end record.
Bytes Layer(const std::vector<RunData>& runs, const std::vector<RunData>* second = nullptr)
{
    Bytes body;
    // Four words and two bytes of feature head come first, then the attributes, then each list's
    // count byte and pointers, which are patched below.
    body.u16(0).u16(0).u16(10).u16(10).u8(featfix::kType).u8(0x0F);
    Attributes(body, 1, 1);
    std::vector<size_t> at;
    auto list = [&](const std::vector<RunData>& rs) {
        body.u8(rs.size());
        for (size_t i = 0; i < rs.size(); i++) {
            at.push_back(body.size());
            body.u32(0);
        }
    };
    list(runs);
    if (second)
        list(*second);
    Bytes f = memport::ChartStart();
    // Assumes a one-byte record length, so the body starts 3 bytes into the record.
    size_t bodyAt = f.size() + 3;
    Record(f, second ? CH2_FEATURE_AREA : CH2_FEATURE_LINE, body);
    featfix::End(f);
    std::vector<RunData> all = runs;
    if (second)
        all.insert(all.end(), second->begin(), second->end());
    for (size_t i = 0; i < all.size(); i++) {
        // Each pointer holds its run's file address, with the flags in the top bits.
        f.put32(bodyAt + at[i], f.size() | all[i].flags);
        f.b.insert(f.b.end(), all[i].bytes.begin(), all[i].bytes.end());
    }
    return f;
}

struct Vec {
    std::unique_ptr<featfix::Contexts> c = featfix::MakeContexts();
    VECTORCONTEXT2 v{};
    MAPDATA2 out{};

    // Loads the file and reads its feature with the scaling and origin.
    explicit Vec(const Bytes& f, SINT scaling, UINT32 originX = 0, UINT32 originY = 0)
    {
        featfix::Load(f);
        // Positive scaling divides coordinates by 2^scaling and negative scaling multiplies by
        // 2^-scaling, so 1000 gives 250 at 2 and 4000 at -2.
        c->map.sChartView.iScaling = scaling;
        c->map.sChartView.ulViewOrigX = originX;
        c->map.sChartView.ulViewOrigY = originY;
        EXPECT_EQ(ch2_GetFeature(&c->map, &c->layer, &c->feature, 0), CH2_STATUS_SUCCESS);
    }
    ERRORCODE Next(bool bridge = false)
    {
        return bridge ? ch2_GetVectorForBridge(&c->map, &c->layer, &c->feature, &v, &out)
                      : ch2_GetVector(&c->map, &c->layer, &c->feature, &v, &out);
    }
    Points Got() const
    {
        Points p;
        // iCount counts ints, two per point.
        for (int i = 0; i + 1 < out.iCount; i += 2)
            p.push_back({out.iBuf[i], out.iBuf[i + 1]});
        return p;
    }
    PROCESSSTATE2 State() const { return c->layer.usCurrentState; }
};

TEST(Ch2Vector, ScalingCarriesTheRemainderExactly)
{
    // Each 0x11 step adds one to both coordinates. Scaled alone each step would be nothing, but
    // carried, 1001..1003 stay on pixel 250 and 1004 reaches 251. Only that whole-pixel move emits
    // a point.
    Vec v(Layer({{RunBytes(1000, 2000, {0x11, 0x11, 0x11, 0x11})}}), 2);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{250, 500}, {251, 501}}));
    EXPECT_EQ(v.State(), LAYERSTATE_ENDOF_RECORD2);
}

TEST(Ch2Vector, OverzoomMultipliesEveryStep)
{
    // Every step moves four pixels, so all four steps are emitted.
    Vec v(Layer({{RunBytes(1000, 2000, {0x11, 0x11, 0x11, 0x11})}}), -2);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{4000, 8000}, {4004, 8004}, {4008, 8008}, {4012, 8012}, {4016, 8016}}));
}

TEST(Ch2Vector, EveryStepCode)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> steps;
        std::pair<int, int> point; // from (100, 100) at scaling 0
    } cases[] = {
        {"nibble pair 0x9F", {0x9F}, {93, 99}},
        {"nibble pair 0x77", {0x77}, {107, 107}},
        {"0x8N: byte dx, nibble dy", {0x8A, 0x05}, {105, 94}},
        {"0x80: byte dx, dy 0", {0x80, 0x03}, {103, 100}},
        {"0xN8: nibble dx, byte dy", {0x38, 0xFE}, {103, 98}},
        {"0x08: dx 0, byte dy", {0x08, 0xFD}, {100, 97}},
        {"0x89: byte pair", {0x89, 0x80, 0x7F}, {-28, 227}},
        {"0x88: absolute point", {0x88, 0x07, 0x00, 0x09, 0x01}, {7, 265}},
    };
    // Nibbles are signed, with 8 as an escape, so 0x9F is dx 9 - 16 = -7 and dy -1. Bytes are
    // signed too, so 0xFE is -2 and 0x80 is -128. 0x88 takes an absolute little-endian point,
    // where 07 00 and 09 01 give (7, 265).
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Vec v(Layer({{RunBytes(100, 100, k.steps)}}), 0);
        EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
        EXPECT_EQ(v.Got(), (Points{{100, 100}, k.point}));
    }
}

TEST(Ch2Vector, ViewOriginIsSubtractedFromStartAndAbsolutePoints)
{
    Vec v(Layer({{RunBytes(1000, 2000, {0x88, 0x10, 0x27, 0x20, 0x4E})}}), 1, 200, 400);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    // (1000 - 200) / 2, (2000 - 400) / 2; then (10000 - 200) / 2, (20000 - 400) / 2.
    EXPECT_EQ(v.Got(), (Points{{400, 800}, {4900, 9800}}));
}

TEST(Ch2Vector, NegativeStepsCarryTowardTheRightPixel)
{
    struct Case {
        const char* name;
        SINT scaling;
        std::vector<uint8_t> steps;
        Points points;
    } cases[] = {
        // x: 10, 9, 10, 9, 8 -> pixels 5, 4, 5, 4, 4 (the last does not move).
        {"nibble steps at scaling 1", 1, {0xF0, 0x10, 0xF0, 0xF0}, {{5, 5}, {4, 5}, {5, 5}, {4, 5}}},
        // x: 8 - 7 = 1 -> pixel 0; then -8 - ... : 1 - 128 = -127 -> pixel -32.
        {"byte steps at scaling 2", 2, {0x89, 0xF9, 0x00, 0x89, 0x80, 0x00}, {{2, 2}, {0, 2}, {-32, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The starts are chosen to sit on a pixel boundary: 10 at scaling 1 gives pixel 5, and 8
        // at scaling 2 gives pixel 2.
        uint16_t start = k.scaling == 1 ? 10 : 8;
        Vec v(Layer({{RunBytes(start, start, k.steps)}}), k.scaling);
        EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
        EXPECT_EQ(v.Got(), k.points);
    }
}

TEST(Ch2Vector, LongRunContinuesInTheNextBufferFromItsLastPoint)
{
    // 70 points: the start and 69 steps of one unit east.
    Vec v(Layer({{RunBytes(0, 0, std::vector<uint8_t>(69, 0x10))}}), 0);
    // The buffer holds 64 points, and the run has 70.
    EXPECT_EQ(v.Next(), CH2_STATUS_BUFFER_FULL);
    EXPECT_EQ(v.State(), LAYERSTATE_BUFFER_FULL2);
    Points first = v.Got();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(first.back(), (std::pair<int, int>{63, 0}));
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    Points rest = v.Got();
    ASSERT_EQ(rest.size(), 7u);
    // The next buffer repeats the last point, so there are 64 + 7 - 1 = 70 points in all and the
    // line stays joined.
    EXPECT_EQ(rest.front(), (std::pair<int, int>{63, 0}));
    EXPECT_EQ(rest.back(), (std::pair<int, int>{69, 0}));
    EXPECT_EQ(v.State(), LAYERSTATE_ENDOF_RECORD2);
}

TEST(Ch2Vector, NoPointersEndsAtOnce)
{
    // A layer with an empty pointer list gives no points and ends the record at once.
    Vec v(Layer({}), 0);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.out.iCount, 0);
    EXPECT_EQ(v.State(), LAYERSTATE_ENDOF_RECORD2);
}

TEST(Ch2Vector, RunsOneAfterAnotherWithTheirFlags)
{
    RunData a{RunBytes(1, 1, {0x11})};
    RunData b{RunBytes(5, 5, {0x11}), 0x40000000u}; // hidden, bit 31 clear
    // A run with no steps yields only its start point.
    RunData d{RunBytes(9, 9, {})};
    Vec v(Layer({a, b, d}), 0);
    // Reading run a ends with a status telling the caller that b does not continue it, so the two
    // are separate lines.
    EXPECT_EQ(v.Next(), CH2_STATUS_RUN_NOT_CONTINUED); // next pointer's bit 31 clear
    EXPECT_EQ(v.Got(), (Points{{1, 1}, {2, 2}}));
    EXPECT_FALSE(v.v.bIsHiddenLine);
    EXPECT_EQ(v.State(), LAYERSTATE_BUFFER_RETURNED2);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{5, 5}, {6, 6}}));
    EXPECT_TRUE(v.v.bIsHiddenLine);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{9, 9}}));
    EXPECT_EQ(v.State(), LAYERSTATE_ENDOF_RECORD2);
    // After the record's end, further calls succeed with empty output.
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS); // done: nothing more
    EXPECT_EQ(v.out.iCount, 0);
}

TEST(Ch2Vector, BridgeReaderWalksTheSecondList)
{
    std::vector<RunData> second = {{RunBytes(40, 40, {0x11})}};
    Vec v(Layer({{RunBytes(1, 1, {0x11})}}, &second), 0);
    // The bridge reader skips the first list and reads the area's second one.
    EXPECT_EQ(v.Next(true), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{40, 40}, {41, 41}}));
    EXPECT_EQ(v.State(), LAYERSTATE_ENDOF_RECORD2);
}

TEST(Ch2Vector, CorruptRunsEndWithAStatus)
{
    {
        SCOPED_TRACE("run without its end code at the end of the file");
        Vec v(Layer({{RunBytes(1, 1, {0x11, 0x11}, false)}}), 0);
        // Without the end code the reader runs into the end of the file.
        EXPECT_EQ(v.Next(), CH2_STATUS_BEYOND_FILE);
    }
    {
        SCOPED_TRACE("endless run that never moves a whole pixel");
        std::vector<uint8_t> steps;
        // Each +1,+1 step is undone by a -1,-1 step, so at scaling 6 no point is emitted. The run
        // is refused as bad before the file ends.
        for (int i = 0; i < 200000; i++) {
            steps.push_back(0x11);
            steps.push_back(0xFF);
        }
        Vec v(Layer({{RunBytes(1, 1, steps, false)}}), 6);
        EXPECT_EQ(v.Next(), CH2_STATUS_BAD_RECORD);
    }
    // These scalings are refused before any read, as the unchanged read count shows.
    for (SINT scaling : {7, -15, 40}) {
        SCOPED_TRACE(scaling);
        Vec v(Layer({{RunBytes(1, 1, {0x11})}}), scaling);
        long before = memport::Reads();
        EXPECT_EQ(v.Next(), CH2_STATUS_BAD_RECORD);
        EXPECT_EQ(memport::Reads(), before);
    }
}

TEST(Ch2Vector, PointerListBeyondTheFeatureRecordIsRefused)
{
    Vec v(Layer({{RunBytes(1, 1, {0x11})}}), 0);
    // The record claims more pointers than it holds.
    v.c->feature.ulEndOfFeatureRecord = v.c->feature.ulVectorOrRelationDataAddress + 3;
    EXPECT_EQ(v.Next(), CH2_STATUS_BAD_RECORD);
}

TEST(Ch2Vector, CardRemovedMidRun)
{
    Vec v(Layer({{RunBytes(1, 1, {0x11, 0x11, 0x11})}}), 0);
    // The fifth read, inside the run, fails.
    memport::RemoveAtRead(5);
    EXPECT_EQ(v.Next(), CH2_STATUS_CARD_REMOVED);
}

TEST(Ch2Vector, FeatureWalkResumesAMultipleRecordAfterItsVectorsAreRead)
{
    // Two entries of a multiple-line record, each with one run; reading the
    // first entry's run moves the read position, the walk must still find the
    // second entry.
    Bytes body;
    // Uses the same head as Layer, but the record holds two entries, each with attributes and one
    // pointer.
    body.u16(0).u16(0).u16(10).u16(10).u8(featfix::kType).u8(0x0F);
    std::vector<size_t> at;
    for (int i = 0; i < 2; i++) {
        Attributes(body, 1, 1);
        body.u8(1);
        at.push_back(body.size());
        body.u32(0);
    }
    Bytes f = memport::ChartStart();
    size_t bodyAt = f.size() + 3;
    Record(f, CH2_FEATURE_LINES2, body);
    featfix::End(f);
    for (int i = 0; i < 2; i++) {
        f.put32(bodyAt + at[i], f.size() | 0x80000000u);
        auto run = RunBytes(10 * (i + 1), 10 * (i + 1), {0x11});
        f.b.insert(f.b.end(), run.begin(), run.end());
    }
    Vec v(f, 0);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{10, 10}, {11, 11}}));
    // The next GetFeature moves to the second entry, even though reading the run changed the read
    // position.
    ASSERT_EQ(ch2_GetFeature(&v.c->map, &v.c->layer, &v.c->feature, 0), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Next(), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v.Got(), (Points{{20, 20}, {21, 21}}));
    // After both entries the walk reports the end of the features.
    EXPECT_EQ(ch2_GetFeature(&v.c->map, &v.c->layer, &v.c->feature, 0), CH2_STATUS_END_OF_FEATURES);
}

} // namespace

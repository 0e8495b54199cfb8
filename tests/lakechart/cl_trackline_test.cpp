// Track line geometry: the offset of a traced line to either side, loops cut
// away, smoothing and resampling, with the degenerate lines that must not
// divide by zero.
#include "lakechart/cl_trackline.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "lakechart/cl_heap.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

using Line = std::vector<DPOINT>;

// Copies a line into a block from the library heap, because the functions under test take the line
// as a heap pointer that is later released with cl_free; the extra byte keeps the request above
// zero for an empty line, and memcpy is skipped then so nothing is copied from an empty vector.
DPOINT* HeapLine(const Line& l)
{
    DPOINT* p = static_cast<DPOINT*>(cl_malloc(unsigned(l.size() * sizeof(DPOINT) + 1)));
    if (!l.empty())
        memcpy(p, l.data(), l.size() * sizeof(DPOINT));
    return p;
}

// A null result gives an empty line whatever n says, so a function that made no line can be
// compared like any other.
Line Points(const DPOINT* p, int n)
{
    return p ? Line(p, p + n) : Line();
}

// ASSERT_EQ returns from this helper on a size mismatch, so the points are compared only when both
// lines have the same count.
void ExpectLine(const Line& want, const Line& got, double tol = 0.001)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(want[i].x, got[i].x, tol) << "point " << i;
        EXPECT_NEAR(want[i].y, got[i].y, tol) << "point " << i;
    }
}

// The heap lives for each test. TearDown frees r, and Offset refills r's fields on every call, so
// a test that calls Offset more than once must free r in between.
class TrackLine : public ::testing::Test {
protected:
    LibraryHeap heap{1 << 20};
    RoveoLines r{};
    void TearDown() override { FreeRoveoLines(&r); }
    // nResampled is set to -1 before each call; the empty-line test shows OffsetTrackPoints can
    // change it.
    Line Offset(const Line& traced, double d, int window, int smoothing)
    {
        // No cl_free follows for this copy; r keeps it until FreeRoveoLines.
        r.pTraced = HeapLine(traced);
        r.nTraced = int(traced.size());
        r.dOffset = d;
        r.nKnotWindow = window;
        r.nSmoothing = smoothing;
        r.nResampled = -1;
        OffsetTrackPoints(&r);
        return Points(r.pOffset, r.nOffset);
    }
};

struct OffsetCase {
    const char* name;
    Line traced;
    double d;
    int smoothing;
    Line want;
};

// A positive d offsets to the right of travel (east gives y = -5) and a negative d to the left. At
// the left turn with d = 2, the outside gets three points round the corner: (10,-2), (10+h,-h) at
// 45 degrees and distance 2 since h is the square root of 2, and (12,0). The inside gets a single
// point, (10-h,h), on the bisector.
TEST_F(TrackLine, OffsetsToEitherSideOfTravel)
{
    const double h = 1.41421356;
    const OffsetCase cases[] = {
        {"straight, right", {{0, 0}, {10, 0}, {20, 0}}, 5, 1, {{0, -5}, {10, -5}, {20, -5}}},
        {"straight, left", {{0, 0}, {10, 0}, {20, 0}}, -5, 1, {{0, 5}, {10, 5}, {20, 5}}},
        {"left turn, outside", {{0, 0}, {10, 0}, {10, 10}}, 2, 0,
         {{0, -2}, {10, -2}, {10 + h, -h}, {12, 0}, {12, 10}}},
        {"left turn, inside", {{0, 0}, {10, 0}, {10, 10}}, -2, 0, {{0, 2}, {10 - h, h}, {8, 10}}},
        {"no offset copies", {{0, 0}, {3, 4}}, 0, 2, {{0, 0}, {3, 4}}},
        // One point has no direction: it stays where it is.
        {"one point", {{7, 8}}, 5, 1, {{7, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLine(c.want, Offset(c.traced, c.d, 5, c.smoothing));
        // Frees the previous case's lines, since Offset overwrites r's pointers.
        FreeRoveoLines(&r);
    }
}

// r is still zeroed here, so the traced line is empty; only nResampled changes, and no offset line
// is made.
TEST_F(TrackLine, EmptyTracedLineOnlyClearsTheResampledCount)
{
    r.nResampled = 9;
    OffsetTrackPoints(&r);
    EXPECT_EQ(0, r.nResampled);
    EXPECT_EQ(nullptr, r.pOffset);
}

// Repeated points make segments of zero length. p == p is false only for NaN, so each coordinate
// is checked to be a number.
TEST_F(TrackLine, CoincidentPointsOffsetWithoutNotANumber)
{
    const Line got = Offset({{5, 5}, {5, 5}, {5, 5}, {15, 5}}, 2, 5, 1);
    ASSERT_FALSE(got.empty());
    for (const DPOINT& p : got) {
        EXPECT_TRUE(p.x == p.x && p.y == p.y);
    }
}

// A zig-zag offset to the inside of its bends crosses itself: the loop goes.
TEST_F(TrackLine, KnotRemovalCutsTheLoop)
{
    // Segment (0,0)-(10,0) and segment (5,10)-(5,-5) cross at (5,0), which closes a loop through
    // (10,0), (10,10) and (5,10).
    Line loop = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}, {5, -10}};
    DPOINT* p = HeapLine(loop);
    // p is passed by address and freed after the call, so the block released is whatever p holds
    // then.
    const int n = RemoveKnots(int(loop.size()), &p, 1, 4);
    const Line got = Points(p, n);
    cl_free(p);
    // From (0,0) the walk meets segment (5,10)-(5,-5) at (5,0) and runs on
    // along it away from the loop.
    ASSERT_GE(got.size(), 3u);
    EXPECT_NEAR(5, got[1].x, 1e-9);
    EXPECT_NEAR(0, got[1].y, 1e-9);
    for (const DPOINT& q : got)
        EXPECT_FALSE(q.x == 10 && q.y == 10) << "the loop's corner survived";
}

// With windows of 2 and 0 the five-point line keeps every point, although it holds the same
// crossing; a window of 10 also leaves the three-point line unchanged.
TEST_F(TrackLine, KnotRemovalLeavesShortLinesAndSmallWindows)
{
    Line l = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}};
    for (int window : {2, 0}) {
        DPOINT* p = HeapLine(l);
        EXPECT_EQ(5, RemoveKnots(5, &p, 1, window));
        ExpectLine(l, Points(p, 5));
        cl_free(p);
    }
    DPOINT* p = HeapLine({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(3, RemoveKnots(3, &p, 1, 10));
    cl_free(p);
}

// Each segment is passed with its angle from atan2. The result is 1, with x set, only when the
// crossing lies within both segments. In the last case the lines would meet at (5,5), but the
// second segment stops at (4,6).
TEST_F(TrackLine, IntersectionsWithinBothSegmentsOnly)
{
    struct Case {
        DPOINT a0, a1, b0, b1;
        int want;
        DPOINT x;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, {5, 0}},     // second vertical
        {{5, -5}, {5, 5}, {0, 0}, {10, 0}, 1, {5, 0}},     // first vertical
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},   // slanted
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {}},         // parallel
        {{0, 0}, {10, 0}, {20, -5}, {20, 5}, 0, {}},       // beyond the first's end
        {{0, 0}, {10, 10}, {0, 10}, {4, 6}, 0, {}},        // short of the crossing
    };
    for (const auto& c : cases) {
        const double a = atan2(c.a1.y - c.a0.y, c.a1.x - c.a0.x);
        const double b = atan2(c.b1.y - c.b0.y, c.b1.x - c.b0.x);
        // x starts at (-1,-1) and is checked only when a crossing is expected.
        DPOINT x = {-1, -1};
        ASSERT_EQ(c.want, IntersectLines(&c.a0, &c.a1, &a, &c.b0, &c.b1, &b, &x));
        if (c.want) {
            EXPECT_NEAR(c.x.x, x.x, 1e-6);
            EXPECT_NEAR(c.x.y, x.y, 1e-6);
        }
    }
}

// Each interior point becomes the mean of up to level neighbours on each side, with the window
// narrowed near the ends; the end points stay. Level 1 gives (0+3+0)/3 = 1. At level 2, point 1
// can reach only one neighbour each side, giving (0+5+0)/3 = 5/3. Point 2 averages 0,5,0,5,0 to 2,
// and point 3 averages 5,0,5,0,5 to 3. A two-point line has no interior.
TEST_F(TrackLine, SmoothingMeansInteriorPoints)
{
    struct Case {
        int level;
        Line in, want;
    } cases[] = {
        {1, {{0, 0}, {3, 3}, {6, 0}}, {{0, 0}, {3, 1}, {6, 0}}},
        {0, {{0, 0}, {3, 3}, {6, 0}}, {{0, 0}, {3, 3}, {6, 0}}},
        {2, {{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}, {5, 5}},
         {{0, 0}, {1, 5.0 / 3}, {2, 2}, {3, 3}, {4, 10.0 / 3}, {5, 5}}},
        {2, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        DPOINT* p = HeapLine(c.in);
        EXPECT_EQ(int(c.in.size()), SmoothTrackLine(int(c.in.size()), &p, c.level));
        ExpectLine(c.want, Points(p, int(c.in.size())));
        cl_free(p);
    }
}

// Points are placed at steps of length/n from the start, with the last point at the line's end.
// For a length of 100 and n = 4 the steps are 25, giving 0, 25 and 50, then 100. The 20-long
// corner with n = 2 gives (0,0) and its end (10,10). A line of zero length leaves its points in
// place.
TEST_F(TrackLine, ResamplingToEvenChords)
{
    struct Case {
        const char* name;
        Line in;
        int n;
        Line want;
    } cases[] = {
        {"four", {{0, 0}, {100, 0}}, 4, {{0, 0}, {25, 0}, {50, 0}, {100, 0}}},
        {"one", {{0, 0}, {100, 0}}, 1, {{100, 0}}},
        {"corner", {{0, 0}, {10, 0}, {10, 10}}, 2, {{0, 0}, {10, 10}}},
        {"no points wanted", {{0, 0}, {100, 0}}, 0, {}},
        // Nothing to divide: all points in one place.
        {"coincident", {{3, 3}, {3, 3}, {3, 3}}, 2, {{3, 3}, {3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DPOINT* p = HeapLine(c.in);
        const int n = ReSampleToOriginalSpacing(int(c.in.size()), &p, c.n);
        ExpectLine(c.want, Points(p, n));
        cl_free(p);
    }
    // A null line of zero points resamples to zero points.
    DPOINT* none = nullptr;
    EXPECT_EQ(0, ReSampleToOriginalSpacing(0, &none, 4));
}

} // namespace

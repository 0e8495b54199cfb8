/*
 * Checks the Vertex helpers on 32-bit vertices. They widen stored values by repeating their bits
 * and pick a quadrant from the top bits. They compute the range a child's coordinates may span for
 * each encoding, test range containment at its borders, and print vertices and ranges in decimal
 * and hex.
 */
#include "basemap/zuz_vertex.h"

#include <gtest/gtest.h>

using namespace Quillon;

namespace {

bool Same(Vertex32 a, Vertex32 b) { return a.X == b.X && a.Y == b.Y; }

TEST(VertexTest, WideningRepeatsTheStoredBits)
{
    struct Case {
        Vertex32 in;
        ZuzVertexEncoding encoding;
        Vertex32 out;
    } cases[] = {
        {{0xFF, 0x00}, ZuzVertexEncoding_U8, {0xFFFFFFFFu, 0}},
        {{0xAB, 0x01}, ZuzVertexEncoding_U8, {0xABABABABu, 0x01010101u}},
        {{0x1234, 0xFFFF}, ZuzVertexEncoding_U16, {0x12341234u, 0xFFFFFFFFu}},
        {{0x12345678, 7}, ZuzVertexEncoding_U32, {0x12345678u, 7}},
        {{0x12345678, 7}, static_cast<ZuzVertexEncoding>(9), {0x12345678u, 7}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(Vertex::ToVertex32(c.in, c.encoding), c.out)) << Vertex::ToStringHex(c.in);
}

TEST(VertexTest, QuadrantOfAVertex)
{
    struct Case {
        Vertex32 v;
        Quadrant q;
    } cases[] = {
        {{0x80000000u, 0x7FFFFFFFu}, 1},
        {{0, 0}, 0},
        {{0x7FFFFFFFu, 0x80000000u}, 2},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vertex::Vertex32Quadrant(c.v), c.q) << Vertex::ToStringHex(c.v);
}

TEST(VertexTest, ChildCoverageByEncoding)
{
    struct Case {
        Vertex32 v;
        ZuzVertexEncoding encoding;
        Vertex32 topLeft;
        Vertex32 bottomRight;
    } cases[] = {
        {{0x40000000u, 0xC0000000u}, ZuzVertexEncoding_U8, {0x80000000u, 0x80000000u}, {0x81FFFFFFu, 0x81FFFFFFu}},
        {{0x40000000u, 0xC0000000u}, ZuzVertexEncoding_U16, {0x80000000u, 0x80000000u}, {0x8001FFFFu, 0x8001FFFFu}},
        {{0x40000001u, 0x00000003u}, ZuzVertexEncoding_U32, {0x80000002u, 0x00000006u}, {0x80000003u, 0x00000007u}},
    };
    for (const Case& c : cases) {
        Vertex32Range r;
        ASSERT_TRUE(Vertex32Range::ChildCoverage(c.v, c.encoding, &r).ok());
        EXPECT_TRUE(Same(r.TopLeft, c.topLeft)) << r.ToStringHex();
        EXPECT_TRUE(Same(r.BottomRight, c.bottomRight)) << r.ToStringHex();
    }
    Vertex32Range r;
    ZuzStatus s = Vertex32Range::ChildCoverage({1, 1}, static_cast<ZuzVertexEncoding>(3), &r);
    EXPECT_FALSE(s.ok());
    EXPECT_STREQ(s.what(), "Unrecognized vertex encoding");
}

TEST(VertexTest, RangeContainsItsBorders)
{
    Vertex32Range r({10, 20}, {30, 40});
    // Both borders are inside the range.
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_TRUE(r.Contains({30, 40}));
    EXPECT_FALSE(r.Contains({9, 20}));
    EXPECT_FALSE(r.Contains({30, 41}));
    // Comparisons are unsigned: the top of the range is not negative.
    Vertex32Range top({0x80000000u, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_TRUE(top.Contains({0xF0000000u, 5}));
}

TEST(VertexTest, TextForms)
{
    EXPECT_EQ(Vertex::ToString({255, 0}), "V32(255, 0)");
    EXPECT_EQ(Vertex::ToString({4294967295u, 1}), "V32(4294967295, 1)");
    // Hex pads each component to eight digits.
    EXPECT_EQ(Vertex::ToStringHex({0xAB, 0xFFFFFFFFu}), "V32(0x000000AB, 0xFFFFFFFF)");
    EXPECT_EQ(Vertex32Range({1, 2}, {3, 4}).ToStringHex(),
              "(V32(0x00000001, 0x00000002)..V32(0x00000003, 0x00000004))");
}

} // namespace

/*
 * Builds tiles byte by byte with the support builders and parses them with ZuzVectorTile. It
 * checks how vertices decode (bit filling, widening, rounding and clamping to pixels) and how text
 * hints resolve. It also checks what the table accessors and range checks return, and that damaged
 * headers are refused with the tile left empty.
 */
#include "basemap/zuz_vector_tile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "zuz_tiles_support.h"

using namespace Quillon;
using zuz_test::TileSpec;

namespace {

// Tile coordinates straight through, or scaled and shifted.
Transform Scaled(double k, double shiftX = 0, double shiftY = 0)
{
    return Transform(TiePoint{KPoint(0.0, 0.0), KPoint(shiftX, shiftY)}, 0.0, k);
}

// A parse failure is an EXPECT, not fatal, and the tile is still returned.
ZuzVectorTile Parsed(const TileSpec& spec)
{
    ZuzVectorTile t;
    EXPECT_TRUE(t.Parse(zuz_test::VectorTileBytes(spec)).ok());
    return t;
}

POINT Pixel(ZuzVectorTile& t, int i, ZuzGeometryType type)
{
    // Starts at -1, so a point that was never written shows up.
    POINT p = {-1, -1};
    ZuzStatus s = t.PixelAtIndex(i, type, &p);
    EXPECT_TRUE(s.ok()) << s.what();
    return p;
}

TEST(VectorTileTest, InsignificantBitsAreFilledForLinesAndAreasOnly)
{
    TileSpec spec;
    spec.encoding = ZuzVertexEncoding_U16;
    spec.insignificantBits = 4;
    // With four insignificant bits, lines and areas fill the low nibble with the value's top
    // nibble: 0xFFF0 becomes 0xFFFF and 0x8010 becomes 0x8018.
    spec.vertices = {{0xFFF0, 0x8010}};
    ZuzVectorTile t = Parsed(spec);
    t.SetPixelTransform(Scaled(1.0));
    for (ZuzGeometryType type : {ZuzGeometryType_Line, ZuzGeometryType_Area, ZuzGeometryType_VirtualLine,
                                 ZuzGeometryType_VirtualArea}) {
        POINT p = Pixel(t, 0, type);
        EXPECT_EQ(p.x, 0xFFFF);
        EXPECT_EQ(p.y, 0x8018);
    }
    for (ZuzGeometryType type : {ZuzGeometryType_Point, ZuzGeometryType_VirtualPoint, ZuzGeometryType_Line63}) {
        POINT p = Pixel(t, 0, type);
        EXPECT_EQ(p.x, 0xFFF0);
        EXPECT_EQ(p.y, 0x8010);
    }
    POINT p;
    ASSERT_TRUE(t.PixelAtIndex(0, &p).ok());
    EXPECT_EQ(p.x, 0xFFF0);
    EXPECT_EQ(t.VertexSignificantBits(), 12);
}

TEST(VectorTileTest, ThirtyTwoBitTileFillsFromItsTopByte)
{
    TileSpec spec;
    spec.encoding = ZuzVertexEncoding_U32;
    spec.insignificantBits = 24;
    spec.vertices = {{0xAB000000u, 0}};
    ZuzVectorTile t = Parsed(spec);
    t.SetPixelTransform(Scaled(1.0 / 65536));
    // Only the top byte 0xAB is significant, so the area form widens to 0xABABABAB. The point
    // keeps 0xAB000000 / 65536 = 43776.
    EXPECT_EQ(Pixel(t, 0, ZuzGeometryType_Area).x, 43948); // 0xABABABAB / 65536 = 43947.67
    EXPECT_EQ(Pixel(t, 0, ZuzGeometryType_Point).x, 43776);
}

TEST(VectorTileTest, TooFewSignificantBitsFailAtTheFirstLineVertex)
{
    // Seven significant bits fail as too few at every width. Zero left fails as none. The previous
    // test decodes with eight.
    struct Case {
        uint8_t encoding, bits;
        const char* text;
    } cases[] = {
        {ZuzVertexEncoding_U8, 1, "too few significant bits"},
        {ZuzVertexEncoding_U8, 8, "no significant bits"},
        {ZuzVertexEncoding_U16, 9, "too few significant bits"},
        {ZuzVertexEncoding_U32, 32, "no significant bits"},
        {ZuzVertexEncoding_U32, 25, "too few significant bits"},
    };
    for (const Case& c : cases) {
        TileSpec spec;
        spec.encoding = c.encoding;
        spec.insignificantBits = c.bits;
        spec.vertices = {{1, 2}};
        ZuzVectorTile t = Parsed(spec);
        t.SetPixelTransform(Scaled(1.0));
        POINT p;
        ZuzStatus s = t.PixelAtIndex(0, ZuzGeometryType_Line, &p);
        EXPECT_FALSE(s.ok());
        EXPECT_STREQ(s.what(), c.text);
        EXPECT_TRUE(t.PixelAtIndex(0, &p).ok()); // the plain form reads stored values
    }
}

TEST(VectorTileTest, WidenedAndStoredVertex)
{
    TileSpec spec;
    spec.encoding = ZuzVertexEncoding_U8;
    spec.vertices = {{255, 0}, {0x12, 0x80}};
    ZuzVectorTile t = Parsed(spec);
    // The largest stored value for an 8-bit tile.
    EXPECT_EQ(t.MaxVertexValue(), 255u);
    Vertex32 v;
    ASSERT_TRUE(t.ConvertVertexAtIndexToVertex32(0, &v));
    EXPECT_EQ(v.X, 4294967295u);
    EXPECT_EQ(v.Y, 0u);
    ASSERT_TRUE(t.VertexAtIndex(0, &v));
    EXPECT_EQ(v.X, 255u);
    ASSERT_TRUE(t.ConvertVertexAtIndexToVertex32(1, &v));
    // Widening repeats the stored byte into all four bytes.
    EXPECT_EQ(v.X, 0x12121212u);
    EXPECT_EQ(v.Y, 0x80808080u);
}

TEST(VectorTileTest, PixelsRoundHalvesAwayFromZeroAndAreClamped)
{
    TileSpec spec;
    spec.encoding = ZuzVertexEncoding_U32;
    spec.vertices = {{5, 5}, {0xFFFFFFFFu, 0}};
    ZuzVectorTile t = Parsed(spec);
    t.SetPixelTransform(Scaled(0.5));
    // 5 × 0.5 = 2.5 rounds to 3, and 2.5 − 5 = −2.5 rounds to −3.
    EXPECT_EQ(Pixel(t, 0, ZuzGeometryType_Point).x, 3);
    t.SetPixelTransform(Scaled(0.5, -5.0));
    EXPECT_EQ(Pixel(t, 0, ZuzGeometryType_Point).x, -3);
    // A coarse tile at a fine scale lands far outside any bitmap.
    t.SetPixelTransform(Scaled(1e6));
    // 0xFFFFFFFF × 1e6 is far beyond any bitmap and clamps to kZuzPixelLimit, with the sign kept.
    EXPECT_EQ(Pixel(t, 1, ZuzGeometryType_Point).x, int(kZuzPixelLimit));
    t.SetPixelTransform(Scaled(-1e6));
    EXPECT_EQ(Pixel(t, 1, ZuzGeometryType_Point).x, -int(kZuzPixelLimit));
    KPoint corner(0xFFFFFFFFu, 0.0);
    EXPECT_EQ(t.PixelAtTileCoords(&corner).x, -int(kZuzPixelLimit));
    // Corners on one line give a transform of infinities and NaNs: still a pixel.
    KPoint a(0.0, 0.0), b(1.0, 1.0), c(2.0, 2.0);
    t.SetPixelTransform(Transform(a, b, c, a, b, c));
    POINT p = Pixel(t, 1, ZuzGeometryType_Point);
    EXPECT_LE(std::abs(p.x), int(kZuzPixelLimit));
    EXPECT_LE(std::abs(p.y), int(kZuzPixelLimit));
}

TEST(VectorTileTest, TextHintsLastOneWinsAndArePrintedOnFirstUse)
{
    TileSpec spec;
    spec.hints = {{7, 3}, {7, 9}};
    ZuzVectorTile t = Parsed(spec);
    testing::internal::CaptureStdout();
    // Feature 7 appears twice, and the later entry, 9, is returned. A missing feature gives -1.
    // The table prints once although it is asked twice.
    EXPECT_EQ(t.TextHintIndexForFeature(7), 9);
    EXPECT_EQ(t.TextHintIndexForFeature(8), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load text hints\n0: thi[7] = 3\n1: thi[7] = 9\n");
}

TEST(VectorTileTest, TablesAndTheirRecords)
{
    TileSpec spec;
    spec.objects = {{4, 0, 1, 0x25, ZuzGeometryType_Area}, {9, 2, 3, 0x40, ZuzGeometryType_Line}};
    spec.rings = {{2, 0}};
    spec.chains = {{3, ZuzChainFlags_Masked, 0}, {2, 0, 3}};
    spec.vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ZuzVectorTile t = Parsed(spec);
    EXPECT_EQ(t.ObjectTableCount(), 2);
    EXPECT_EQ(t.RingCount(), 1);
    EXPECT_EQ(t.ChainCount(), 2);
    EXPECT_EQ(t.VertexCount(), 5);
    const VectorObjectStruct* o = t.VectorObjectAtIndex(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FeatureId, 4);
    // Render hints 0x25 read back as MinLevel 5 with no overrides and a shown label, while 0x40
    // hides the label.
    EXPECT_EQ(o->MinLevel(), 5);
    EXPECT_TRUE(o->NoRenderOverrides());
    EXPECT_FALSE(o->HideLabel());
    EXPECT_TRUE(t.VectorObjectAtIndex(1)->HideLabel());
    EXPECT_EQ(t.RingStructAtIndex(0)->Count, 2);
    EXPECT_TRUE(t.ChainStructAtIndex(0)->Masked());
    EXPECT_FALSE(t.ChainStructAtIndex(1)->Masked());
    EXPECT_EQ(t.ChainStructAtIndex(1)->VertexIndex, 3);
}

TEST(VectorTileTest, IndicesOutsideTheirTablesAreRefused)
{
    TileSpec spec;
    spec.objects = {{4, 0, 1, 0, ZuzGeometryType_Area}};
    spec.rings = {{1, 0}};
    spec.chains = {{2, 0, 0}};
    spec.vertices = {{0, 0}, {1, 1}};
    spec.hints = {{4, 1}};
    ZuzVectorTile t = Parsed(spec);
    EXPECT_EQ(t.VectorObjectAtIndex(1), nullptr);
    EXPECT_EQ(t.VectorObjectAtIndex(-1), nullptr);
    EXPECT_EQ(t.RingStructAtIndex(1), nullptr);
    EXPECT_EQ(t.ChainStructAtIndex(-5), nullptr);
    EXPECT_EQ(t.TextHintAtIndex(1), nullptr);
    Vertex32 v;
    EXPECT_FALSE(t.VertexAtIndex(2, &v));
    EXPECT_FALSE(t.ConvertVertexAtIndexToVertex32(-1, &v));
    POINT p;
    EXPECT_FALSE(t.PixelAtIndex(2, &p).ok());
    EXPECT_FALSE(t.PixelAtIndex(0x7FFFFFFF, ZuzGeometryType_Line, &p).ok());
    // Two vertices: 0 + 2 fits, 1 + 2 runs past the end, and 0x7FFFFFFF + 0x7FFFFFFF is refused
    // rather than wrapping.
    EXPECT_TRUE(t.ValidVertexRange(0, 2));
    EXPECT_FALSE(t.ValidVertexRange(1, 2));
    EXPECT_FALSE(t.ValidVertexRange(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(t.ValidChainRange(-1, 1));
    EXPECT_FALSE(t.ValidRingRange(0, -1));
    // An empty range starting right at the table's end is valid.
    EXPECT_TRUE(t.ValidRingRange(1, 0));
}

TEST(VectorTileTest, VertexByBaseAndOffsetChecksTheWideSum)
{
    TileSpec spec;
    spec.vertices = {{10, 11}, {20, 21}, {30, 31}};
    ZuzVectorTile t = Parsed(spec);
    // Base plus offset is checked as a wide sum. −5 + 7 = 2 reads x 30, while 196 + 2147483480 =
    // 2147483676 is past INT32_MAX and refused.
    struct Case {
        Int32 base, offset;
        bool ok;
        UInt32 x;
    } cases[] = {
        {0, 1, true, 20},
        {2, -2, true, 10},
        {-5, 7, true, 30},
        {3, 0, false, 0},
        {0, -1, false, 0},
        {196, 2147483480, false, 0}, // a hint's offset that overflows 32 bits when added
        {INT32_MAX, INT32_MAX, false, 0},
        {INT32_MIN, -1, false, 0},
        {INT32_MIN, INT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        Vertex32 v = {};
        EXPECT_EQ(t.VertexAtIndex(c.base, c.offset, &v), c.ok) << c.base << " + " << c.offset;
        if (c.ok) {
            EXPECT_EQ(v.X, c.x) << c.base << " + " << c.offset;
        }
    }
}

TEST(VectorTileTest, DamagedHeadersAreRejectedAtRead)
{
    // The good tile has objects at 28, rings, chains and vertices at 40, and hints and end at 44,
    // so each case breaks one of these orderings or the block size.
    TileSpec spec;
    spec.objects = {{4, 0, 1, 0, ZuzGeometryType_Point}};
    spec.vertices = {{0, 0}};
    const zuz_test::Bytes good = zuz_test::VectorTileBytes(spec);
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"encoding 3", 1, 3},
        {"header size 20", 0, 20},
        {"object table away from the header", zuz_test::kObjectTable, 40},
        {"rings before objects", zuz_test::kRingTable, 20},
        {"chains before rings", zuz_test::kChainTable, 28},
        {"vertices before chains", zuz_test::kVertexTable, 0},
        {"hints before vertices", zuz_test::kHintTable, -4},
        {"end past the block", zuz_test::kEndOfTables, 4096},
        {"end before hints", zuz_test::kEndOfTables, 30},
    };
    for (const Case& c : cases) {
        zuz_test::Bytes b = good;
        if (c.at < 4)
            b[c.at] = uint8_t(c.value);
        else
            zuz_test::PutAt(&b, c.at, c.value);
        // After a failed parse the tile behaves as empty: no objects and no vertices.
        ZuzVectorTile t;
        EXPECT_FALSE(t.Parse(b).ok()) << c.what;
        EXPECT_EQ(t.ObjectTableCount(), 0) << c.what;
        EXPECT_EQ(t.VectorObjectAtIndex(0), nullptr) << c.what;
        Vertex32 v;
        EXPECT_FALSE(t.VertexAtIndex(0, &v)) << c.what;
    }
    ZuzVectorTile shortTile;
    // 27 bytes is one short of the header.
    EXPECT_FALSE(shortTile.Parse(zuz_test::Bytes(good.begin(), good.begin() + 27)).ok());
    EXPECT_EQ(shortTile.VertexTableOffset(), 0);
    ZuzVectorTile good2;
    EXPECT_TRUE(good2.Parse(good).ok());
}

TEST(VectorTileTest, ObjectCountIsWholeRecordsOfTheObjectTable)
{
    TileSpec spec;
    // Three 12-byte objects end at 28 + 36 = 64. Pointing every later table at 63 leaves 35 bytes,
    // which is two whole records.
    spec.objects = {{1, 0, 1, 0, 1}, {2, 0, 1, 0, 1}, {3, 0, 1, 0, 1}};
    zuz_test::Bytes b = zuz_test::VectorTileBytes(spec);
    // The ring table starting one byte short of the third record leaves two.
    for (size_t f : {zuz_test::kRingTable, zuz_test::kChainTable, zuz_test::kVertexTable, zuz_test::kHintTable,
                     zuz_test::kEndOfTables})
        zuz_test::PutAt(&b, f, int32_t(28 + 12 * 3 - 1));
    ZuzVectorTile t;
    ASSERT_TRUE(t.Parse(b).ok());
    EXPECT_EQ(t.ObjectTableCount(), 2);
}

} // namespace

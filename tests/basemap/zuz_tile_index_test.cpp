/*
 * Tests ZuzTileIndex reading blocks built by zuz_test::NodeBytes: four child offsets followed by
 * layer records. Child(q) gives zero outside 0..3, and ContainsLayer is true only for a positive
 * offset. A later record for the same layer replaces an earlier one, so layer 0 given 1000 then
 * 2000 holds 2000. A leaf block holds only records, and a TileIndex block too short for its
 * children reads as a leaf with no records.
 */
#include "basemap/zuz_tile_index.h"

#include <gtest/gtest.h>

#include "zuz_tiles_support.h"

using namespace Quillon;
using zuz_test::Bytes;

namespace {

TEST(TileIndexTest, NodeHoldsChildrenAndTheLastRecordOfEachLayer)
{
    const int64_t children[4] = {100, 0, -5, 400};
    Bytes b = zuz_test::NodeBytes(children, {{0, 1000}, {1, 0}, {2, -8}, {0, 2000}, {3, 3000}});
    ZuzTileIndex node;
    node.Fill(ZuzBlockId_TileIndex, b.data(), uint32_t(b.size()));
    EXPECT_EQ(node.Child(0), 100);
    EXPECT_EQ(node.Child(2), -5);
    EXPECT_EQ(node.Child(3), 400);
    EXPECT_FALSE(node.IsLeaf());
    EXPECT_TRUE(node.ContainsLayer(0));
    EXPECT_EQ(node.TilePointer(0).Offset, 2000);
    EXPECT_FALSE(node.ContainsLayer(1)); // offset 0
    EXPECT_FALSE(node.ContainsLayer(2)); // offset below 0
    EXPECT_TRUE(node.ContainsLayer(3));
}

TEST(TileIndexTest, QuadrantsOutsideTheFourHaveNoChild)
{
    const int64_t children[4] = {1, 2, 3, 4};
    Bytes b = zuz_test::NodeBytes(children, {});
    ZuzTileIndex node;
    node.Fill(ZuzBlockId_TileIndex, b.data(), uint32_t(b.size()));
    for (int q : {-1, 4, 5, 0x7FFFFFFF})
        EXPECT_EQ(node.Child(q), 0) << q;
    EXPECT_EQ(node.Child(1), 2);
}

TEST(TileIndexTest, TrailingPartOfARecordIsIgnored)
{
    const int64_t children[4] = {0, 0, 0, 0};
    Bytes b = zuz_test::NodeBytes(children, {{0, 1000}, {5, 2000}});
    // Cutting one byte leaves the second record incomplete, so it is dropped while the first
    // record stays.
    b.resize(b.size() - 1);
    ZuzTileIndex node;
    node.Fill(ZuzBlockId_TileIndex, b.data(), uint32_t(b.size()));
    EXPECT_TRUE(node.IsLeaf());
    EXPECT_TRUE(node.ContainsLayer(0));
    EXPECT_FALSE(node.ContainsLayer(5));
}

TEST(TileIndexTest, LeafBlockIsRecordsOnlyAndShortNodeHasNoChildren)
{
    // A 16-byte record: layer 2, a zero word, then offset 77.
    Bytes b;
    zuz_test::Put<int32_t>(&b, 2);
    zuz_test::Put<uint32_t>(&b, 0);
    zuz_test::Put<int64_t>(&b, 77);
    ZuzTileIndex leaf;
    leaf.Fill(ZuzBlockId_LeafTileIndex, b.data(), uint32_t(b.size()));
    EXPECT_TRUE(leaf.IsLeaf());
    EXPECT_EQ(leaf.TilePointer(2).Offset, 77);

    ZuzTileIndex shortNode;
    // The same 16 bytes as a TileIndex block fall short of the 32 bytes of child offsets, so
    // nothing is read.
    shortNode.Fill(ZuzBlockId_TileIndex, b.data(), uint32_t(b.size()));
    EXPECT_TRUE(shortNode.IsLeaf());
    EXPECT_TRUE(shortNode.tiles.empty());
    EXPECT_EQ(shortNode.TilePointer(2).Offset, 0);
}

} // namespace

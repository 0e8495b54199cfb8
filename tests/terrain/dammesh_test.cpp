// Refinement trees over block records, tile mesh output, heights under a
// point, profiles along a path and the contour query, on planar terrain
// whose every height is known: h = x + 2y in dataset units.
#include "terrain/damlib.h"
#include "terrain/damprofile.h"
#include "terrain/damtree.h"

#include "terrain/damcamera.h"
#include "terrain/datasetmgr.h"

#include "dam_files.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Block memory for 256 blocks of 512 bytes, the count and size passed to InitDamLib in SetUp.
std::vector<U8> gBlocks(256 * 512);
std::vector<U8> gLoad(1 << 16);

// A record: header, one-byte delta, one-byte error, then `more`.
std::vector<U8> Rec(U8 header, std::vector<U8> more = {})
{
    std::vector<U8> r{header, 0, 0};
    r.insert(r.end(), more.begin(), more.end());
    return r;
}

// Packs a far reference into three little-endian bytes: the block number above bit 14 and the
// offset in the low 14 bits, so offsets run from 0 to 0x3FFF; Far(1, 4) is 0x4004, the bytes 04 40
// 00.
std::vector<U8> Far(int block, int offset)
{
    const U32 ref = ((U32)block << 14) | (U32)offset;
    return {(U8)ref, (U8)(ref >> 8), (U8)(ref >> 16)};
}

// The ground truth for every tile; the library reports it in eighths, so a height of 3 units comes
// back as 24.
float PlaneH(double x, double y) { return (float)(x + 2 * y); }

// Builds a dataset of columns by rows planar tiles in a fresh folder; shape lets a test edit tile
// k's Dam, numbered row by row, before it is written.
class Mesh : public ::testing::Test {
protected:
    fs::path dir = fs::path(tsupport::ProcessTempDir()) / "dammesh";
    int columns = 2, rows = 1;
    std::function<void(Dam&, int)> shape = [](Dam&, int) {};

    void SetUp() override
    {
        // Removes files a previous test left behind, such as deleted or altered .dam files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 256, 512, gBlocks.data()));
        // Exaggeration 1.0 is stored as 8, so heights come back at 8 per unit and match PlaneH
        // times 8.
        SetVerticalExageration(1.0f);
    }
    void TearDown() override { ShutDownDamLib(); }

    // Tiles of 32 x 32 units, grid 33 (one unit a step), origin (1000, 2000).
    void Open()
    {
        Dds d;
        d.resolution = 1.0;
        d.world = {1000, 2000, 1000 + 32.0 * columns, 2000 + 32.0 * rows};
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                const int k = j * columns + i;
                const std::string name = "m" + std::to_string(k);
                d.tiles.push_back({name, {32.0 * i, 32.0 * j, 32.0 * (i + 1), 32.0 * (j + 1)}});
                Dam dam;
                dam.flags = 0;
                dam.blockSize = 256;
                // One block per tree: tree 0's root record is blockBytes[0] and tree 1's follows;
                // a shape that raises blocks0 pushes tree 1's blocks later.
                dam.blocks0 = dam.blocks1 = 1;
                dam.stages.clear();
                // Corner offsets are in tile units; corners 1 and 2 form the east side and 2 and 3
                // the north side, as the test that shrinks them shows, and each height is the
                // plane at that world spot.
                for (int c = 0; c < 4; ++c)
                    dam.cornerH[c] = PlaneH(32.0 * i + dam.corner[c][0], 32.0 * j + dam.corner[c][1]);
                // Header 0x00 has no children, so each root is put out as its two children,
                // unrefined.
                dam.blockBytes = {Rec(0x00), Rec(0x00)};
                shape(dam, k);
                Write(name + ".dam", dam.Build());
            }
        std::vector<U8> b = d.Build();
        // Grid step 1.0 for every tile record.
        for (size_t i = 0; i < d.tiles.size(); ++i) {
            const double one = 1.0;
            // Patches each 80-byte tile record after the 112-byte header, at byte 64, with the
            // grid step as a double.
            std::memcpy(&b[112 + 80 * i + 64], &one, 8);
        }
        Write("M.DDS", b);
        ASSERT_TRUE(OpenDataset((dir / "M.DDS").c_str()));
    }
    void Write(const std::string& name, const std::vector<U8>& bytes)
    {
        std::ofstream((dir / name).string(), std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    // Loads the tile and returns tree `which` (0 or 1) from the manager's slot for it.
    DamTree* Tree(int tile, int which)
    {
        EXPECT_TRUE(LoadTile(tile));
        return gDatasetMgr.loaded[tile]->trees[which];
    }
};

// A root triangle in slot 1 of a tree of a constructed tile, for decoding.
struct Scratch {
    DamTile tile;
    Scratch(BOOLEAN normals)
    {
        // The tile is built in memory, not loaded from a file, so node decoding can be tested on
        // its own.
        DamTile_DamTile(&tile, 0);
        tile.normalIndexFlag = normals;
        tile.gridStep = 8;
        // Two blocks: a far reference to block 1 is in range, and one to block 2 is past the tree
        // (a 0x80 second byte makes reference 0x8000, block 2).
        tile.trees[0]->blocks = 2;
        // Radius is 100 per level, so a decoded node's radius shows its level: the root at level 1
        // gets 100.
        for (int l = 1; l <= 23; ++l)
            tile.radii[l] = 100 * l;
        DamNode& r = tile.trees[0]->nodes[1];
        // The root runs from end0 (32, 0) to end1 (0, 32), so its midpoint is (16, 16).
        r.end0[0] = 32;
        r.end1[1] = 32;
        // The base midpoint height is 24, the mean of the end heights 16 and 32; the decoded delta
        // is added to it.
        r.heights[0] = 8, r.heights[1] = 16, r.heights[2] = 32;
        // The mean of the end values 40 and 80, that is 60, is the midpoint value unless a record
        // gives its own.
        r.values[1] = 40, r.values[2] = 80;
    }
    ~Scratch() { DamTile_Destructor(&tile); }
    DamNode* Root() { return &tile.trees[0]->nodes[1]; }
};

TEST(DamNodeRecord, HeaderByteDecodes)
{
    // Header bits as the cases show: 0x01 and 0x02 mark children 0 and 1, 0x04 and 0x08 make them
    // far, 0x10 reads a word delta, 0x20 no error byte, 0x40 a word error, 0x60 a word error then
    // a word value, and 0x80 halves the scale. Deltas and errors count four per step (delta 3 adds
    // 12, error 5 gives 20), two in the long form; two inline children follow a two-byte size of
    // the first.
    struct Case {
        const char* what;
        std::vector<U8> bytes;
        BOOLEAN normals;
        BOOLEAN ok;
        S32 midHeight = 0, error = 0, midValue = 0;
        U16 midNormal = 0;
        int inline0 = -1, inline1 = -1; // offsets of inline children, -1 none
        S32 farBlock0 = -1, farOffset0 = -1, farBlock1 = -1;
    } cases[] = {
        {"byte delta, byte error", {0x00, 3, 5}, 0, 1, 24 + 12, 20, 60, 0, -1, -1, -1, -1, -1},
        {"negative delta", {0x00, 0xFE, 5}, 0, 1, 24 - 8, 20, 60, 0, -1, -1, -1, -1, -1},
        {"word delta", {0x10, 0x00, 0x01, 5}, 0, 1, 24 + 1024, 20, 60, 0, -1, -1, -1, -1, -1},
        {"long form halves the delta", {0x80, 3, 5}, 0, 1, 24 + 6, 20, 60, 0, -1, -1, -1, -1, -1},
        {"inherited error", {0x20, 3}, 0, 1, 36, 0, 60, 0, -1, -1, -1, -1, -1},
        {"word error", {0x40, 3, 0x00, 0x02}, 0, 1, 36, 2048, 60, 0, -1, -1, -1, -1, -1},
        {"word error and value", {0x60, 3, 1, 0, 0xFF, 0xFF}, 0, 1, 36, 4, -4, 0, -1, -1, -1, -1, -1},
        {"normal index", {0x00, 3, 5, 0x34, 0x12}, 1, 1, 36, 20, 60, 0x1234, -1, -1, -1, -1, -1},
        {"one inline child", {0x01, 3, 5, 0x00, 0, 0}, 0, 1, 36, 20, 60, 0, 3, -1, -1, -1, -1},
        {"second child only", {0x02, 3, 5, 0x00, 0, 0}, 0, 1, 36, 20, 60, 0, -1, 3, -1, -1, -1},
        {"two inline children", {0x03, 3, 5, 3, 0, 0x00, 0, 0, 0x00, 0, 0}, 0, 1, 36, 20, 60, 0, 5, 8, -1, -1, -1},
        {"far child 0", {0x05, 3, 5, 0x07, 0x40, 0x00}, 0, 1, 36, 20, 60, 0, -1, -1, 1, 7, -1},
        {"far child 0, inline child 1", {0x07, 3, 5, 0x00, 0x40, 0x00, 0x00, 0, 0}, 0, 1, 36, 20, 60, 0, -1, 6, 1, 0,
         -1},
        {"both far", {0x0F, 3, 5, 0, 0, 0, 1, 0x40, 0}, 0, 1, 36, 20, 60, 0, -1, -1, 0, 0, 1},
        {"far flag without its child", {0x04, 3, 5, 0, 0, 0}, 0, 0},
        {"far block past the tree", {0x05, 3, 5, 0x00, 0x80, 0x00}, 0, 0},
        {"truncated error", {0x40, 3, 1}, 0, 0},
        {"inline child past the block", {0x01, 3, 5}, 0, 0},
        {"first child's size past the block", {0x03, 3, 5, 40, 0, 0x00, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        Scratch s(c.normals);
        DamNode* n = s.Root();
        const U8* rec = c.bytes.data();
        // With no parent the node decodes as a root, so a record without an error byte gets error
        // 0.
        ASSERT_EQ(DamNode_InitBlockNode(n, nullptr, 0, rec, rec + c.bytes.size()), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(n->level, 1) << c.what;
        EXPECT_EQ(n->mid[0], 16) << c.what;
        EXPECT_EQ(n->mid[1], 16) << c.what;
        EXPECT_EQ(n->midHeight, c.midHeight) << c.what;
        EXPECT_EQ(n->error, c.error) << c.what;
        EXPECT_EQ(n->values[3], c.midValue) << c.what;
        EXPECT_EQ(n->normals[3], c.midNormal) << c.what;
        EXPECT_EQ(n->radius, 100) << c.what;
        // Inline children are checked as byte offsets into the record, far children by block and
        // offset.
        EXPECT_EQ(n->child[0] != nullptr ? (int)(n->child[0] - rec) : -1, c.inline0) << c.what;
        EXPECT_EQ(n->child[1] != nullptr ? (int)(n->child[1] - rec) : -1, c.inline1) << c.what;
        EXPECT_EQ(n->childBlock[0], c.farBlock0) << c.what;
        EXPECT_EQ(n->childBlock[1], c.farBlock1) << c.what;
        if (c.farBlock0 >= 0) {
            EXPECT_EQ(n->childOffset[0], c.farOffset0) << c.what;
        }
    }
}

TEST(DamNodeRecord, ChildrenSplitTheLongSideAndInheritTheParent)
{
    Scratch s(0);
    // Header 0x23: two inline children and no error byte; then a size of 3, child 0 {0x00, 0, 7},
    // and child 1 {0x20, 0} with no error of its own.
    const std::vector<U8> rec{0x23, 0, 3, 0, 0x00, 0, 7, 0x20, 0};
    ASSERT_TRUE(DamNode_InitBlockNode(s.Root(), nullptr, 0, rec.data(), rec.data() + rec.size()));
    DamNode* root = s.Root();
    DamNode* kids = &s.tile.trees[0]->nodes[2];
    // A child decodes from the byte range its parent recorded for it.
    ASSERT_TRUE(DamNode_InitBlockNode(kids, root, 0, root->child[0], root->childEnd[0]));
    // Level 1 is odd: child 0 takes the far end (end 1), child 1 the near one.
    EXPECT_EQ(std::vector<S32>({kids->apex[0], kids->apex[1], kids->end0[0], kids->end0[1], kids->end1[0],
                                kids->end1[1]}),
              (std::vector<S32>{16, 16, 0, 32, 0, 0}));
    // Heights follow the corners: 24 at the new apex (the root's midpoint), 32 at (0, 32) and 8 at
    // (0, 0).
    EXPECT_EQ(std::vector<S32>({kids->heights[0], kids->heights[1], kids->heights[2]}), (std::vector<S32>{24, 32, 8}));
    EXPECT_EQ(kids->level, 2);
    // The path is the parent's path doubled plus the child number: root path 1 gives 2 and 3.
    EXPECT_EQ(kids->path, 2);
    // Error 7 at four per step is 28.
    EXPECT_EQ(kids->error, 28);
    DamNode* other = &s.tile.trees[0]->nodes[3];
    ASSERT_TRUE(DamNode_InitBlockNode(other, root, 1, root->child[1], root->childEnd[1]));
    EXPECT_EQ(other->error, root->error); // inherited
    EXPECT_EQ(other->path, 3);
    EXPECT_EQ(std::vector<S32>({other->end0[0], other->end0[1], other->end1[0], other->end1[1]}),
              (std::vector<S32>{0, 0, 32, 0}));
}

TEST(DamNodeRecord, OlderFormHeaderByteDecodes)
{
    // Bits of the older form as the cases show: 0x01 and 0x02 mark children, 0x04 makes every
    // marked child far and is accepted alone, 0x08 reads a word delta, 0x10 no error byte, 0x20 a
    // word value; bits 6 and 7 are refused. Deltas count two per step, errors four.
    struct Case {
        const char* what;
        std::vector<U8> bytes;
        BOOLEAN normals;
        BOOLEAN ok;
        S32 midHeight = 0, error = 0, midValue = 0;
        U16 midNormal = 0;
        int inline0 = -1, inline1 = -1; // offsets of inline children, -1 none
        S32 farBlock0 = -1, farOffset0 = -1, farBlock1 = -1, farOffset1 = -1;
    } cases[] = {
        {"byte delta, byte error: the delta halved", {0x00, 3, 5}, 0, 1, 24 + 6, 20, 60},
        {"negative delta", {0x00, 0xFE, 5}, 0, 1, 24 - 4, 20, 60},
        {"word delta", {0x08, 0x00, 0x01, 5}, 0, 1, 24 + 512, 20, 60},
        {"inherited error", {0x10, 3}, 0, 1, 30, 0, 60},
        {"midpoint value", {0x20, 3, 5, 0xFF, 0xFF}, 0, 1, 30, 20, -4},
        {"normal index", {0x00, 3, 5, 0x34, 0x12}, 1, 1, 30, 20, 60, 0x1234},
        {"one inline child", {0x01, 3, 5, 0x00, 0, 0}, 0, 1, 30, 20, 60, 0, 3},
        {"second child only", {0x02, 3, 5, 0x00, 0, 0}, 0, 1, 30, 20, 60, 0, -1, 3},
        {"two inline children", {0x03, 3, 5, 3, 0, 0x00, 0, 0, 0x00, 0, 0}, 0, 1, 30, 20, 60, 0, 5, 8},
        {"far child 0", {0x05, 3, 5, 0x07, 0x40, 0x00}, 0, 1, 30, 20, 60, 0, -1, -1, 1, 7},
        {"both far", {0x07, 3, 5, 0, 0, 0, 1, 0x40, 0}, 0, 1, 30, 20, 60, 0, -1, -1, 0, 0, 1, 1},
        {"far flag without children", {0x04, 3, 5}, 0, 1, 30, 20, 60},
        {"reserved bit 6", {0x40, 3, 5}, 0, 0},
        {"reserved bit 7", {0x80, 3, 5}, 0, 0},
        {"far block past the tree", {0x05, 3, 5, 0x00, 0x80, 0x00}, 0, 0},
        {"truncated error", {0x00, 3}, 0, 0},
        {"truncated value", {0x20, 3, 5, 1}, 0, 0},
        {"inline child past the block", {0x01, 3, 5}, 0, 0},
        {"first child's size past the block", {0x03, 3, 5, 40, 0, 0x00, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        Scratch s(c.normals);
        DamNode* n = s.Root();
        const U8* rec = c.bytes.data();
        ASSERT_EQ(DamNode_InitNode(n, nullptr, 0, rec, rec + c.bytes.size()), c.ok) << c.what;
        // A refused record leaves child 0 with no link of either kind.
        if (!c.ok) {
            EXPECT_EQ(n->child[0], nullptr) << c.what;
            EXPECT_EQ(n->childBlock[0], -1) << c.what;
            continue;
        }
        EXPECT_EQ(n->level, 1) << c.what;
        EXPECT_EQ(n->mid[0], 16) << c.what;
        EXPECT_EQ(n->mid[1], 16) << c.what;
        EXPECT_EQ(n->midHeight, c.midHeight) << c.what;
        EXPECT_EQ(n->error, c.error) << c.what;
        EXPECT_EQ(n->values[3], c.midValue) << c.what;
        EXPECT_EQ(n->normals[3], c.midNormal) << c.what;
        EXPECT_EQ(n->radius, 100) << c.what;
        EXPECT_EQ(n->child[0] != nullptr ? (int)(n->child[0] - rec) : -1, c.inline0) << c.what;
        EXPECT_EQ(n->child[1] != nullptr ? (int)(n->child[1] - rec) : -1, c.inline1) << c.what;
        EXPECT_EQ(n->childBlock[0], c.farBlock0) << c.what;
        EXPECT_EQ(n->childBlock[1], c.farBlock1) << c.what;
        EXPECT_EQ(n->childOffset[0], c.farOffset0) << c.what;
        EXPECT_EQ(n->childOffset[1], c.farOffset1) << c.what;
    }
}

TEST(DamNodeRecord, ContainsCountsEdgesAndVertices)
{
    Scratch s(0);
    // Inside means x + y <= 256 with both non-negative, edges and corners included: the root's
    // ends at grid 32, scaled by grid step 8, reach 256.
    struct Case {
        S32 x, y;
        int in;
    } cases[] = {{8, 8, 1},     {0, 0, 1},      {256, 0, 1},   {0, 256, 1}, {128, 128, 1}, {128, 0, 1},
                 {129, 128, 0}, {-1, 10, 0},    {10, -1, 0},   {300, 0, 0}};
    for (const Case& c : cases) {
        const S32 p[2] = {c.x, c.y};
        EXPECT_EQ(DamNode_Contains(s.Root(), p), c.in) << c.x << "," << c.y;
    }
}

TEST(DamTreeData, ReserveKeepsWithinSlackAndReleases)
{
    Scratch s(0);
    DamTree* t = s.tile.trees[0];
    // Shrinking requests of up to 65536 bytes keep the buffer; a larger drop reallocates it.
    ASSERT_TRUE(DamTree_ReserveTreeData(t, 200000, FALSE));
    U8* first = t->data;
    // 65536 smaller: the same pointer, and the size stays 200000.
    EXPECT_TRUE(DamTree_ReserveTreeData(t, 200000 - 65536, FALSE));
    EXPECT_EQ(t->data, first);
    EXPECT_EQ(t->dataSize, 200000);
    ASSERT_TRUE(DamTree_ReserveStageData(t, 3, 100));
    // 65537 smaller: reallocated to the exact size.
    EXPECT_TRUE(DamTree_ReserveTreeData(t, 200000 - 65537, FALSE));
    EXPECT_EQ(t->dataSize, 200000 - 65537);
    EXPECT_EQ(t->stage[3], nullptr); // reallocating drops the stages too
    EXPECT_TRUE(DamTree_ReserveTreeData(t, 200000 - 65537, TRUE));
    // A request that cannot be met fails and leaves no data at all.
    EXPECT_FALSE(DamTree_ReserveTreeData(t, 0x7FFFFFFF, FALSE));
    EXPECT_EQ(t->data, nullptr);
    // Stage 16 is refused, where stage 3 was accepted above.
    EXPECT_FALSE(DamTree_ReserveStageData(t, 16, 10));
}

TEST_F(Mesh, BudgetsAndUnrefinedChildren)
{
    Open();
    DamTree* t = Tree(0, 0);
    S32 v[3 * 64];
    const DamMeshOut out{v, nullptr, nullptr, nullptr, 0};
    const S32 eye[3] = {0, 0, 0};
    // The budget counts vertices; a triangle is written only while the budget exceeds the vertices
    // already written by more than 3: 4 gives one triangle, 7 gives two, and this root yields just
    // two.
    struct Case {
        int budget, want;
    } cases[] = {{0, 0}, {3, 0}, {4, 3}, {6, 3}, {7, 6}, {64, 6}};
    for (const Case& c : cases) {
        DamNode_sVertexCount = 0;
        EXPECT_EQ(DamTree_RefineTreeScreen(t, eye, 0, 0, &out, c.budget), c.want) << c.budget;
        if (c.budget == 0) {
            // A zero budget reads no block.
            EXPECT_EQ(GetTileLoadedBlocks(0), 0); // nothing loaded for no budget
        }
    }
    // The root without records below splits into its two children, on odd
    // levels (M; D, A) first, then (M; A, B): eighths, heights on the plane.
    EXPECT_EQ(std::vector<S32>(v, v + 18), (std::vector<S32>{128, 128, 384, 0,   256, 512, 0,   0,   0,
                                                              128, 128, 384, 0,   0,   0,   256, 0,   256}));
}

TEST_F(Mesh, IndexedOutputReusesSharedVertices)
{
    Open();
    DamTree* t = Tree(0, 0);
    S32 v[3 * 64];
    U16 idx[64];
    const DamMeshOut out{v, nullptr, nullptr, idx, 64};
    const S32 eye[3] = {0, 0, 0};
    DamNode_sVertexCount = 0;
    DamNode_sIdxCount = 0;
    // Four distinct corners serve both triangles; the index list reuses 0 and 2.
    EXPECT_EQ(DamTree_RefineTreeScreenIdx(t, eye, 0, 0, &out, 64), 4);
    EXPECT_EQ(DamNode_sIdxCount, 6);
    EXPECT_EQ(std::vector<U16>(idx, idx + 6), (std::vector<U16>{0, 1, 2, 0, 2, 3}));
    // Index room of 3 or less: nothing written.
    const DamMeshOut tight{v, nullptr, nullptr, idx, 3};
    DamNode_sVertexCount = DamNode_sIdxCount = 0;
    EXPECT_EQ(DamTree_RefineTreeScreenIdx(t, eye, 0, 0, &tight, 64), 0);
}

TEST_F(Mesh, FarChildrenLoadTheirBlocksAndBadOnesContributeNothing)
{
    // Tree 0 gets three blocks: the root, with child 0 far at block 1 offset 4 and child 1 inline
    // after the far bytes; block 1 with four filler bytes before its record; and an unused block
    // 2. Tree 1's root comes next.
    shape = [](Dam& d, int) {
        d.blocks0 = 3;
        std::vector<U8> root = Rec(0x07, Far(1, 4)); // child 0 far, child 1 inline
        root.insert(root.end(), {0x00, 0, 0});
        d.blockBytes = {root, {9, 9, 9, 9, 0x00, 0, 0}, {0x00, 0, 0}, Rec(0x00)};
    };
    Open();
    DamTree* t = Tree(0, 0);
    S32 v[3 * 64];
    const DamMeshOut out{v, nullptr, nullptr, nullptr, 0};
    const S32 eye[3] = {0, 0, 0};
    DamNode_sVertexCount = 0;
    // Child 0 from block 1 at offset 4 (two triangles), child 1 inline (two).
    EXPECT_EQ(DamTree_RefineTreeScreen(t, eye, 0, 0, &out, 64), 12);
    // Two blocks are read, the root's and block 1.
    EXPECT_EQ(GetTileLoadedBlocks(0), 2);

    // A far offset past the block's bytes: that child gives nothing, and a
    // height under it none; a root that cannot be decoded gives nothing at all.
    ReleaseTile(0);
    CloseDataset();
    // Tile 0's root has only child 0, far at offset 0x3FFF, beyond block 1's three bytes; tile 1's
    // root sets the far flag with no child, which this form refuses.
    shape = [](Dam& d, int k) {
        d.blocks0 = 2;
        d.blockBytes = {Rec(0x05, Far(1, 0x3FFF)), {0x00, 0, 0}, Rec(0x00)};
        if (k == 1)
            d.blockBytes[0] = Rec(0x04, {0, 0, 0});
    };
    Open();
    t = Tree(0, 0);
    DamNode_sVertexCount = 0;
    // The unmarked child 1 side still gives one unrefined triangle; the bad far child gives none.
    EXPECT_EQ(DamTree_RefineTreeScreen(t, eye, 0, 0, &out, 64), 3);
    S32 z;
    // (4, 16) in eighths lies under the bad child 0, so no height, only the 0x7FFFFFFF marker.
    EXPECT_EQ(DamTree_GetMeshValue(t, 4, 16, &z, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z, 0x7FFFFFFF);
    EXPECT_EQ(DamTree_GetMeshValue(t, 16, 4, &z, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z, 8 * 3 / 1); // (2, 0.5) on the plane: 3 units
    // Tile 1's root cannot be decoded, so neither refining nor a height lookup gives anything.
    DamTree* bad = Tree(1, 0);
    DamNode_sVertexCount = 0;
    EXPECT_EQ(DamTree_RefineTreeScreen(bad, eye, 0, 0, &out, 64), 0);
    EXPECT_EQ(DamTree_GetMeshValue(bad, 8, 8, &z, nullptr, nullptr, nullptr), 0);
}

// A tile whose block flags name the older form has its records read in that
// form: both children in block 1, the root's delta of 5 halved to 10 eighths.
TEST_F(Mesh, OlderRecordsAreReadByTheTree)
{
    shape = [](Dam& d, int k) {
        d.blocks0 = 2;
        // Header 0x07 in the older form: both children marked and far, at block 1 offsets 0 and 3,
        // each one a leaf.
        std::vector<U8> root{0x07, 5, 0};
        const std::vector<U8> f0 = Far(1, 0), f1 = Far(1, 3);
        root.insert(root.end(), f0.begin(), f0.end());
        root.insert(root.end(), f1.begin(), f1.end());
        d.blockBytes = {root, {0x00, 0, 0, 0x00, 0, 0}, Rec(0x00)};
        d.flags |= DAM_BLOCKS_OLDER_RECORDS;
        (void)k;
    };
    Open();
    S32 v[3 * 64];
    const DamMeshOut out{v, nullptr, nullptr, nullptr, 0};
    const S32 eye[3] = {0, 0, 0};
    DamNode_sVertexCount = 0;
    // Each far child gives two triangles: 12 vertices, from two loaded blocks.
    EXPECT_EQ(DamTree_RefineTreeScreen(Tree(0, 0), eye, 0, 0, &out, 64), 12);
    EXPECT_EQ(GetTileLoadedBlocks(0), 2);
    // Child 0 (M; D, A) refined into (M0; M, D) and (M0; A, M), M0 = (0, 16)
    // on the plane, M = (16, 16) at the mean 384 plus 10.
    EXPECT_EQ(std::vector<S32>(v, v + 18),
              (std::vector<S32>{0, 128, 256, 128, 128, 394, 0, 256, 512, 0, 128, 256, 0, 0, 0, 128, 128, 394}));
    // Heights under a point descend the same records: on the edge A-M0, and at M.
    S32 z;
    EXPECT_EQ(DamTree_GetMeshValue(Tree(0, 0), 0, 64, &z, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z, 128);
    EXPECT_EQ(DamTree_GetMeshValue(Tree(0, 0), 128, 128, &z, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z, 394);
}

TEST_F(Mesh, DescentStopsAtTheLastSlot)
{
    // Forty records, each with one inline child that is the next record, end in a leaf, deeper
    // than the tree has node slots.
    shape = [](Dam& d, int) {
        std::vector<U8> chain;
        for (int i = 0; i < 40; ++i)
            chain.insert(chain.end(), {0x01, 0, 0});
        chain.insert(chain.end(), {0x00, 0, 0});
        d.blockBytes = {chain, Rec(0x00)};
    };
    Open();
    DamTree* t = Tree(0, 0);
    std::vector<S32> v(3 * 256);
    const DamMeshOut out{v.data(), nullptr, nullptr, nullptr, 0};
    const S32 eye[3] = {0, 0, 0};
    DamNode_sVertexCount = 0;
    // Slots 1..23 each leave their second child unrefined; slot 24 is a leaf.
    EXPECT_EQ(DamTree_RefineTreeScreen(t, eye, 0, 0, &out, 256), 23 * 3 + 3);
    S32 z;
    EXPECT_EQ(DamTree_GetMeshValue(t, 1, 1, &z, nullptr, nullptr, nullptr), 1);
    // Depth stops at slot 24, and the records beyond it are never read.
    EXPECT_LE(t->depth, 24);
}

TEST_F(Mesh, ZValueOnThePlaneForEveryCoordinateType)
{
    Open();
    ASSERT_TRUE(LoadTile(1));
    // Coordinate types as the cases show: 1 and 3 take dataset units, 0 takes world units offset
    // by the origin (1000, 2000), and 2 is refused with -1. A point in an unloaded tile returns 0
    // with its tile; a point outside the dataset returns -1 and leaves tile as it was.
    struct Case {
        double x, y;
        int type;
        int rc, tile;
        int z;
    } cases[] = {
        {40, 10, 1, 1, 1, 8 * 60},        {63, 31, 1, 1, 1, 8 * 125},  {1040, 2010, 0, 1, 1, 8 * 60},
        {40, 10, 3, 1, 1, 8 * 60},        {10, 10, 1, 0, 0, 0x7FFFFFFF}, // tile 0 not loaded
        {500, 10, 1, -1, -9, 0x7FFFFFFF}, {40, 10, 2, -1, -9, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        int z = -5, value = -5, tile = -9;
        EXPECT_EQ(GetZValue(c.x, c.y, c.type, &z, &value, &tile), c.rc) << c.x << "," << c.y << " type " << c.type;
        EXPECT_EQ(tile, c.tile) << c.x;
        if (c.rc >= 0) {
            EXPECT_EQ(z, c.z) << c.x;
            EXPECT_EQ(value, 0) << c.x;
        }
    }
    // Exaggeration 2.0 doubles the height returned.
    SetVerticalExageration(2.0f);
    int z;
    EXPECT_EQ(GetZValue(40, 10, 1, &z, nullptr, nullptr), 1);
    EXPECT_EQ(z, 16 * 60);
}

TEST_F(Mesh, TileMeshTextureCoordinatesWorldPositionsAndWater)
{
    // Aux entry 1 gives a value per corner: 800 at A, B and D, 0 at C.
    shape = [](Dam& d, int) {
        d.aux = {{1, {800, 800, 0, 800}}}; // water at 400 (halved) over A, B, D; 0 at C
    };
    Open();
    ASSERT_TRUE(LoadTile(1));
    SetCameraPos(48, -100, 500);
    std::vector<int> v(3 * 64), water(64), tex(2 * 64);
    const int n = RefineTileMesh_Fix(1, v.data(), water.data(), tex.data(), 64);
    ASSERT_GE(n, 6);
    ASSERT_EQ(n % 3, 0);
    bool eastSouth = false, westNorth = false;
    for (int i = 0; i < n; ++i) {
        const int x = v[3 * i] - 256, y = v[3 * i + 1]; // tree eighths: world minus the tile's west (32 units)
        // s = 13 - (10 >> 1) = 8; east and north edges lose one.
        const int u = (x << 8) > 0xFFFF ? (x << 8) - 1 : x << 8;
        const int w = (y << 8) > 0xFFFF ? (y << 8) - 1 : y << 8;
        EXPECT_EQ(tex[2 * i], u) << i;
        // v runs the other way: south gives 0x10000 and north 0x10000 - 0xFFFF = 1.
        EXPECT_EQ(tex[2 * i + 1], 0x10000 - w) << i;
        EXPECT_EQ(v[3 * i + 2], (int)std::lround(PlaneH(32 + x / 8.0, y / 8.0) * 8)) << i;
        eastSouth = eastSouth || (x == 256 && y == 0 && tex[2 * i] == 0xFFFF && tex[2 * i + 1] == 0x10000);
        westNorth = westNorth || (x == 0 && y == 256 && tex[2 * i] == 0 && tex[2 * i + 1] == 1);
        if (x == 0 && y == 0) {
            // The water output is water height minus terrain: 400 minus A's height in tile 1, 32
            // units or 256 eighths.
            EXPECT_EQ(water[i], 400 - 8 * 32) << i; // water over the terrain at A
        }
        if (x == 256 && y == 256) {
            // C's aux value of 0 gives 0, not a negative depth.
            EXPECT_EQ(water[i], 0) << i; // dry at C
        }
    }
    EXPECT_TRUE(eastSouth);
    EXPECT_TRUE(westNorth);

    // The float form: the same vertices divided by 8, normals from the table.
    std::vector<float> fv(3 * 64), normals(3 * 64);
    // The float form yields the same triangles, so m equals n.
    const int m = RefineTileMesh(1, fv.data(), normals.data(), nullptr, nullptr, 64);
    ASSERT_EQ(m, n);
    for (int i = 0; i < m; ++i) {
        EXPECT_FLOAT_EQ(fv[3 * i], (float)v[3 * i] / 8) << i;
        const float len = std::sqrt(normals[3 * i] * normals[3 * i] + normals[3 * i + 1] * normals[3 * i + 1] +
                                    normals[3 * i + 2] * normals[3 * i + 2]);
        EXPECT_NEAR(len, 1.0f, 1e-5) << i;
    }
    // Indexed form over both trees: fewer vertices, three indices a triangle.
    U16 idx[128];
    DamIndexBuffer ib{idx, 128, 0};
    // The indexed form over both trees writes each shared vertex once: k vertices and n indices.
    const int k = RefineTileStrip_Fix(1, v.data(), nullptr, nullptr, 64, &ib);
    EXPECT_LT(k, n);
    EXPECT_EQ(ib.count, n);
    for (int i = 0; i < ib.count; ++i)
        EXPECT_LT(idx[i], k);
    // Tile 0 was never loaded.
    EXPECT_EQ(RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, 64), 0); // not loaded
}

TEST_F(Mesh, CornersFarOutsideTheGridGiveNoMesh)
{
    shape = [](Dam& d, int k) {
        if (k != 0)
            return;
        // Corners 1 and 2 moved to x 0x7F000000 and a corner height near the float limit put a far
        // corner into both trees of tile 0.
        d.corner[1][0] = d.corner[2][0] = 0x7F000000;
        d.cornerH[0] = 3e38f;
    };
    Open();
    ASSERT_TRUE(LoadTile(0));
    std::vector<int> v(3 * 64), water(64), tex(2 * 64);
    const int n = RefineTileMesh_Fix(0, v.data(), water.data(), tex.data(), 64);
    EXPECT_EQ(n, 0); // both trees hold a far corner: neither is walked
    int z;
    EXPECT_EQ(GetZValue(1, 1, 1, &z, nullptr, nullptr), 0);
    EXPECT_EQ(z, 0x7FFFFFFF);
    EXPECT_TRUE(LoadTile(1)); // the tile next to it is whole
    EXPECT_EQ(GetZValue(40, 1, 1, &z, nullptr, nullptr), 1);
}

TEST_F(Mesh, FaceUnderAPoint)
{
    Open();
    ASSERT_TRUE(LoadTile(0));
    float f[16];
    // (160, 32) in eighths is (20, 4) units. The output holds the corners M, A, B, then the edges
    // A-M, B-A, M-B, then the bounds from (0, 0) to (32, 16).
    ASSERT_EQ(DamTile_GetFace2D(gDatasetMgr.loaded[0], 8 * 20, 8 * 4, f), 1);
    // Tree 0 splits into (M; A, B) and (M; D, A): the point lies in the first.
    EXPECT_EQ(std::vector<float>(f, f + 16), (std::vector<float>{16, 16, 0, 0, 32, 0, -16, -16, 32, 0, -16, 16, 0, 0,
                                                                 32, 16}));
    // A point west of the tile lies in no face.
    EXPECT_EQ(DamTile_GetFace2D(gDatasetMgr.loaded[0], -8, 0, f), 0);
    S32 z;
    EXPECT_EQ(DamTile_GetMeshValue(gDatasetMgr.loaded[0], 8, 8, 4, &z, nullptr, nullptr), 0);
    // (248, 248) in eighths is (31, 31) units, height 31 + 62 = 93.
    EXPECT_EQ(DamTile_GetMeshValue(gDatasetMgr.loaded[0], 8 * 31, 8 * 31, 3, &z, nullptr, nullptr), 1);
    EXPECT_EQ(z, 8 * 93); // tree 1 answers
}

TEST(Resample, EqualArcLengths)
{
    // Points are spaced at equal arc length from the first vertex to the last: the corner path is
    // 20 long, so 5 points fall every 5 units. One point gives the last vertex, zero-length
    // segments add no length, and a path that stays in one place repeats it.
    struct Case {
        const char* what;
        std::vector<float> xs, ys;
        int m;
        std::vector<float> wantX, wantY;
    } cases[] = {
        {"corner", {0, 10, 10}, {0, 0, 10}, 5, {0, 5, 10, 10, 10}, {0, 0, 0, 5, 10}},
        {"two points", {0, 10, 10}, {0, 0, 10}, 2, {0, 10}, {0, 10}},
        {"one point", {3, 10}, {4, 0}, 1, {10}, {0}},
        {"repeated vertex", {0, 0, 10}, {0, 0, 0}, 3, {0, 5, 10}, {0, 0, 0}},
        {"all one point", {2, 2, 2}, {1, 1, 1}, 4, {2, 2, 2, 2}, {1, 1, 1, 1}},
        {"single vertex", {7}, {8}, 3, {7, 7, 7}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        std::vector<float> ox((size_t)c.m), oy((size_t)c.m);
        // The integer form gives the same points for the same input.
        ASSERT_EQ(InterpPolyLine(c.xs.data(), c.ys.data(), (int)c.xs.size(), ox.data(), oy.data(), c.m), 0) << c.what;
        EXPECT_EQ(ox, c.wantX) << c.what;
        EXPECT_EQ(oy, c.wantY) << c.what;
        std::vector<S32> ix(c.xs.begin(), c.xs.end()), iy(c.ys.begin(), c.ys.end()), fx((size_t)c.m), fy((size_t)c.m);
        ASSERT_EQ(InterpPolyLine_Fix(ix.data(), iy.data(), (int)ix.size(), fx.data(), fy.data(), c.m), 0) << c.what;
        EXPECT_EQ(std::vector<float>(fx.begin(), fx.end()), c.wantX) << c.what;
        EXPECT_EQ(std::vector<float>(fy.begin(), fy.end()), c.wantY) << c.what;
    }
    // No points asked or given: refused before anything is written.
    float xs[2] = {1, 2}, ys[2] = {1, 2}, out[2] = {-1, -1}, outY[2] = {-1, -1};
    EXPECT_EQ(InterpPolyLine(xs, ys, 2, out, outY, 0), -1);
    EXPECT_EQ(InterpPolyLine(xs, ys, 0, out, outY, 2), -1);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], -1);
}

TEST_F(Mesh, ProfileAcrossMoreTilesThanItKeeps)
{
    columns = 12;
    rows = 6;
    Open();
    // Tile 5, loaded beforehand, stays loaded; the tiles the profile loads itself are released
    // again.
    ASSERT_TRUE(LoadTile(5)); // loaded before: stays loaded
    // Row by row through all 72 tiles, two points a tile, and one outside.
    std::vector<double> xs, ys;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Even rows run east and odd rows west, so the path snakes through neighbouring tiles;
            // each point lies 3 units south or 5 north of its row's middle.
            const int col = j % 2 == 0 ? i : columns - 1 - i;
            for (int k : {10, 20}) {
                xs.push_back(1000 + 32.0 * col + k);
                ys.push_back(2000 + 32.0 * j + 16 + (k == 10 ? -3 : 5));
            }
        }
    xs.push_back(900);
    ys.push_back(2000);
    const int n = (int)xs.size();
    std::vector<float> z((size_t)n, -1);
    // Mode 0 gives float heights in units; with as many outputs as inputs the heights are taken at
    // the input points themselves.
    ASSERT_TRUE(GetZProfile(xs.data(), ys.data(), n, n, 0, z.data(), nullptr, nullptr));
    for (int i = 0; i + 1 < n; ++i)
        EXPECT_FLOAT_EQ(z[(size_t)i], PlaneH(xs[(size_t)i] - 1000, ys[(size_t)i] - 2000)) << i;
    // The point outside the dataset gets 0, and the walk goes on.
    EXPECT_EQ(z[(size_t)n - 1], 0.0f);
    int loaded[80];
    EXPECT_EQ(GetLoadedTiles(loaded, 80), 1);
    EXPECT_EQ(loaded[0], 5);
    EXPECT_EQ(GetLoadedBlocks(), GetTileLoadedBlocks(5)); // the others' blocks went with them

    // Resampled: the world points come back, raw heights in mode 1, x 8192 in 2.
    const double px[2] = {1002, 1062}, py[2] = {2001, 2001};
    double rx[4], ry[4];
    int raw[4], scaled[4];
    // Four outputs from two points: samples 20 units apart, with their world positions in rx and
    // ry.
    ASSERT_TRUE(GetZProfile(px, py, 2, 4, 1, raw, rx, ry));
    ASSERT_TRUE(GetZProfile(px, py, 2, 4, 2, scaled, nullptr, nullptr));
    EXPECT_EQ(std::vector<double>(rx, rx + 4), (std::vector<double>{1002, 1022, 1042, 1062}));
    EXPECT_EQ(std::vector<double>(ry, ry + 4), (std::vector<double>{2001, 2001, 2001, 2001}));
    // Mode 1 heights are in eighths: h(2, 1) = 4 gives 32.
    EXPECT_EQ(std::vector<int>(raw, raw + 4), (std::vector<int>{8 * 4, 8 * 24, 8 * 44, 8 * 64}));
    // Mode 2 shifts the eighths left by 13.
    EXPECT_EQ(scaled[1], 8 * 24 << 13);
    // Zero output points are refused.
    EXPECT_FALSE(GetZProfile(px, py, 2, 0, 1, raw, nullptr, nullptr));
}

TEST_F(Mesh, ProfilePointInNeitherTreeGetsNoHeightAndTheWalkGoesOn)
{
    // Tile 0's trees cover only its south-west quarter.
    shape = [](Dam& d, int k) {
        if (k != 0)
            return;
        // Corners 1 and 2 at x 16 and corners 2 and 3 at y 16: both trees cover only 0..16 on each
        // axis.
        d.corner[1][0] = d.corner[2][0] = 16;
        d.corner[2][1] = d.corner[3][1] = 16;
        for (int c = 0; c < 4; ++c)
            d.cornerH[c] = PlaneH(d.corner[c][0], d.corner[c][1]);
    };
    Open();
    const float xs[4] = {4, 24, 6, 40}, ys[4] = {4, 24, 2, 1};
    S32 z[4] = {-1, -1, -1, -1};
    // Coordinates here are dataset units and results eighths: (4, 4) gives 12 units; (24, 24) lies
    // in tile 0 but outside its trees and gets 0; (40, 1) in tile 1 gives 42.
    EXPECT_EQ(DatasetMgr_GetZProfile(&gDatasetMgr, xs, ys, 4, z), 0);
    EXPECT_EQ(std::vector<S32>(z, z + 4), (std::vector<S32>{8 * 12, 0, 8 * 10, 8 * 42}));
    // Both tiles the walk loaded are released again.
    EXPECT_EQ(gDatasetMgr.loadedCount, 0);
}

TEST_F(Mesh, ProfileEndsAtATileThatFailsToLoad)
{
    Open();
    fs::remove(dir / "m1.dam");
    const float xs[3] = {4, 40, 4}, ys[3] = {4, 4, 4};
    S32 z[3] = {-1, -1, -1};
    // The second point's tile cannot load: the call returns -11 at once, the points from there on
    // keep their old values, and tile 0 is released too.
    EXPECT_EQ(DatasetMgr_GetZProfile(&gDatasetMgr, xs, ys, 3, z), -11);
    EXPECT_EQ(std::vector<S32>(z, z + 3), (std::vector<S32>{8 * 12, -1, -1}));
    EXPECT_EQ(gDatasetMgr.loadedCount, 0);
}

TEST_F(Mesh, ContourQueryLoadsAndReleasesOnly)
{
    columns = 3;
    Open();
    ASSERT_TRUE(LoadTile(0));
    // The rect spans 10 to 70 units east of the origin, so it touches tiles 0, 1 and 2.
    const DamRect r{1010, 2010, 1070, 2020};
    // 4 by 3 cells; a caller's grid must match this one's third field.
    DamGrid grid{4, 3, 4, nullptr};
    int cells[12];
    std::fill(cells, cells + 12, 7);
    DamGrid mine{4, 3, 4, cells};
    std::vector<U8> out(64, 0x5A);
    // This call writes nothing to out or to the caller's cells; it only loads tiles and releases
    // them.
    EXPECT_TRUE(GetContourLines(&r, &grid, nullptr, out.data(), (int)out.size(), &mine));
    EXPECT_EQ(gDatasetMgr.loadedCount, 0); // tile 0 too: it was marked
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), 64);
    EXPECT_EQ(std::count(cells, cells + 12, 7), 12);
    EXPECT_TRUE(GetContourLines(&r, &grid, nullptr, nullptr, 0, nullptr));
    // A caller grid whose third field, 2, differs from 4 is refused.
    DamGrid wrong{4, 3, 2, cells};
    EXPECT_FALSE(GetContourLines(&r, &grid, nullptr, nullptr, 0, &wrong));
    // With tile 2's file gone the query fails, and it still leaves nothing loaded.
    fs::remove(dir / "m2.dam");
    EXPECT_FALSE(GetContourLines(&r, &grid, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(gDatasetMgr.loadedCount, 0);
}

} // namespace

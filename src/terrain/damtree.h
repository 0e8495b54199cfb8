// Refinement trees of a tile: two right-triangle bintrees over the tile's
// block records, sharing the tile's diagonal.
#pragma once
#include "kernel/l_types.h"

struct _DamTile;
struct _DamTree;

enum {
    DAM_TREE_SLOTS = 25, // slot 1 the root, 2..24 the current path
    DAM_TREE_STAGES = 16,
};

typedef struct _DamNode {
    S32 path;
    struct _DamNode* parent;
    struct _DamTree* tree;
    S32 scale;
    S32 midHeight;
    S32 error;
    S32 apex[2];
    S32 end0[2];
    S32 end1[2];
    S32 heights[3]; // apex, end 0, end 1
    S32 values[4];  // second surface (water levels)
    U16 normals[4]; // apex, end 0, end 1, midpoint
    S32 mid[2];
    S32 radius;
    U8 header;
    const U8* child[2]; // inline child records, or null
    const U8* childEnd[2]; // end of the bytes each inline record may use
    S32 childBlock[2];  // -1 none
    S32 childOffset[2];
    S16 level;
} DamNode;

typedef struct _DamTree {
    struct _DamTile* tile;
    U8* data;
    BOOLEAN ownsData;
    S32 dataSize;
    U8* stage[DAM_TREE_STAGES];
    S32 stageSize[DAM_TREE_STAGES];
    S16 rootBlock;
    S32 levels;
    S32 blocks;
    DamNode nodes[DAM_TREE_SLOTS];
    S32 depth;
    S32 which;
} DamTree;

// Where a refinement writes: vertices (x, y, z per vertex), and when given,
// one normal index and one second-surface value per vertex, and indices.
typedef struct _DamMeshOut {
    S32* vertices;
    U16* normals;
    S32* values;
    U16* indices;
    S32 indexCapacity;
} DamMeshOut;

extern DamNode* DamNode_sDamNodes;
extern S32 DamNode_sVertexCount;
extern S32 DamNode_sVertexCache[3][2];
extern S32 DamNode_sVertexCacheDim;
extern S32 DamNode_sIdxCount;
extern S32 DamNode_sIdxCacheEnd;

void DamNode_DamNode(DamNode* n);
// Decodes a record into the node; the node's child locations are checked
// against `end` and the tree's blocks. FALSE for a record that does not fit.
BOOLEAN DamNode_InitBlockNode(DamNode* n, const DamNode* parent, int child, const U8* record, const U8* end);
// The same for a record of the older form (tiles whose block flags say so):
// header bits 0 and 1 the children present, 2 both of them in other blocks,
// 3 a 16-bit height delta, 4 the error inherited (else a byte), 5 a 16-bit
// second-surface value of the midpoint; bits 6 and 7 are refused. Then the
// delta (times 2), the error byte, the value, the normal index when the tile
// has them, and the children as in the block form.
BOOLEAN DamNode_InitNode(DamNode* n, const DamNode* parent, int child, const U8* record, const U8* end);
int DamNode_RefineNode(DamNode* n);
int DamNode_RefineBlockNodeScreen(DamNode* n, int frustum, int screenError, const DamMeshOut* out, int budget);
int DamNode_RefineBlockNodeScreenIdx(DamNode* n, int frustum, int screenError, const DamMeshOut* out, int budget);
int DamNode_GetSubVertices(const DamNode* n, int child, const DamMeshOut* out);
int DamNode_GetSubVerticesIdx(const DamNode* n, int child, const DamMeshOut* out);
// The point is in eighths of the node's units.
int DamNode_Contains(const DamNode* n, const S32 point[2]);
S32 DamNode_GetFaceValue(const DamNode* n, const S32 point[2], S32* value);
void DamNode_GetFaceNormal(const DamNode* n, const S32 point[2], float normal[3]);
int DamNode_RefineBlockNodeZValue(DamNode* n, const S32 point[2], S32* z, S32* value, float* normal, DamNode* face);

void DamTree_DamTree(DamTree* t, struct _DamTile* tile, int which);
void DamTree_Destructor(DamTree* t);
void DamTree_ReleaseDamTree(DamTree* t);
void DamTree_InitDamTree(DamTree* t);
BOOLEAN DamTree_ReserveTreeData(DamTree* t, S32 size, BOOLEAN exact);
BOOLEAN DamTree_ReserveStageData(DamTree* t, int stage, S32 size);
void DamTree_ReleaseStage(DamTree* t, int stage);
// Vertices emitted (three per triangle); 0 for a budget of 0 or a root
// block that cannot be loaded.
int DamTree_RefineTreeScreen(DamTree* t, const S32 eye[3], int frustum, int screenError, const DamMeshOut* out,
                             int budget);
int DamTree_RefineTreeScreenIdx(DamTree* t, const S32 eye[3], int frustum, int screenError, const DamMeshOut* out,
                                int budget);
// Tests the root against a rectangle in tree units (west, south, east,
// north, eighths); yields no mesh.
int DamTree_GetTreeMesh(DamTree* t, const S32 rect[4], const DamMeshOut* out, int budget, BOOLEAN flag);
// 1 when the point (eighths) lies in the root triangle and its height was
// found; z 0x7FFFFFFF otherwise. `face`, when given, receives the triangle.
int DamTree_GetMeshValue(DamTree* t, S32 x, S32 y, S32* z, S32* value, float* normal, DamNode* face);

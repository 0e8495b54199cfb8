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

void DamNode_DamNode(DamNode* n);
void DamTree_DamTree(DamTree* t, struct _DamTile* tile, int which);
void DamTree_Destructor(DamTree* t);
void DamTree_ReleaseStage(DamTree* t, int stage);

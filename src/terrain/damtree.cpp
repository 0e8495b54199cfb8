#include "terrain/damtree.h"

#include "kernel/h_memory.h"
#include "terrain/damtile.h"

#include <cstring>

void DamNode_DamNode(DamNode* n)
{
    std::memset(n, 0, sizeof *n);
    n->scale = 8;
    n->childBlock[0] = n->childBlock[1] = -1;
    n->childOffset[0] = n->childOffset[1] = -1;
}

void DamTree_DamTree(DamTree* t, struct _DamTile* tile, int which)
{
    std::memset(t, 0, sizeof *t);
    for (DamNode& n : t->nodes) {
        DamNode_DamNode(&n);
        n.tree = t;
    }
    t->tile = tile;
    t->which = which;
    t->ownsData = TRUE;
}

void DamTree_ReleaseStage(DamTree* t, int stage)
{
    if (stage < 0 || stage >= DAM_TREE_STAGES)
        return;
    if (t->stage[stage] != nullptr)
        H_MEMORY_vFree(t->stage[stage]);
    t->stage[stage] = nullptr;
    t->stageSize[stage] = 0;
}

void DamTree_Destructor(DamTree* t)
{
    if (t->ownsData && t->data != nullptr)
        H_MEMORY_vFree(t->data);
    t->data = nullptr;
    t->dataSize = 0;
    for (int s = 0; s < DAM_TREE_STAGES; ++s)
        DamTree_ReleaseStage(t, s);
}

// The chart-select task's state, for its tests.
#pragma once
#include "chart/t_chart_select.h"

// One lake of the lake list (pool block each, singly linked).
typedef struct tag_CS_LLItem {
    char cLakeName[64];      // in the current text mode, at most 31 bytes
    U32 u32NumLayers;        // 0 for the "OFF" entry
    S32 s32Grouping;         // catalogue group; -1 for the "OFF" entry
    struct tag_CS_LLItem* pNextItem;
} CS_LLItem;

namespace tchartselect {

struct STATE {
    CS_LLItem* pLakeListHead;
    CS_LLItem* pLakeListTail;
    CS_LLItem* pSelectedLLItem;
    LAYERINFONODE* pAvailableLayers; // non-NULL: the layer list is open
    U32 u32NumAvailableLayers;       // entries of pAvailableLayers
    U32 u32NumGroups;                // lake entries the cursor runs over
    U32 u32MaxLakesOnScreen;
    U32 u32MaxLayersOnScreen;
    U32 u32MaxLayersAllowedOnScreen;
    U32 u32ActualLakeMenuWidth;
    U32 u32ActualLayerMenuWidth;
    S32 s32MenuIndex;                // highlighted main-menu row when the lists opened
    S32 s32LakeTopIndex, s32LakeBottomIndex;
    S32 s32LayerTopIndex, s32LayerBottomIndex;
    S32 s32LakeListIndex;            // 1-based
    S32 s32LayerIndex;               // 0-based
    S32 s32GroupIndexBase, s32GroupIndexOverlay, s32GroupIndexOverlayR;
    S32 s32SelectedIndexBase, s32SelectedIndexOverlay, s32SelectedIndexOverlayR;
    BOOLEAN bBaseMenuUp, bOverlayMenuUp;
    BOOLEAN bExpress;
    BOOLEAN bLakesReady, bLayersReady;
    BOOLEAN bManual[3];              // by CS_LAYER_TYPE
};

extern STATE s_cs;
extern T_CHART_SELECT_X_ORIGIN s_pfnXOrigin;

// Frees both lists and returns every field to its start value.
void ResetState(void);

// Rows of a list whose top edge lies `base` pixels up, beside menu row idx:
// (base - 54 * idx) / 40, never below 1 (high menu rows would give none or
// a negative count).
U32 RowsBeside(S32 base, S32 idx);

} // namespace tchartselect

// Placing and drawing the labels, icons, soundings and contour values the
// built-in base map leaves to its caller. Fitting uses one flat table of
// occupied screen boxes: an item whose box overlaps a box already taken is
// dropped. Soundings reserve their boxes first, then labels and contour
// values are tried in list order, and drawing follows in six fixed passes.
//
// Coordinates are bitmap pixels with y up; a text's anchor is the lower-left
// corner of its first character.
#pragma once
#include "basemap/zuz_quillon_interface.h"
#include "chart/t_chart_types.h"
#include "core/h_units.h"
#include "graphics/g_truetype.h"
#include "kernel/l_types.h"

// The font and line height chosen for one text style of the current render.
typedef struct tag_VanteloQuillonTextStyle {
    const FONT_DEF* font; // NULL: the style's family has no face; its items are skipped
    int s32FontHeight;
} VanteloQuillonTextStyle;

// One occupied screen box, edges in pixels.
typedef struct tag_VanteloLabelRect {
    int s32XMin;
    int s32XMax;
    int s32YMin;
    int s32YMax;
} VanteloLabelRect;

constexpr int VANTELO_LABEL_RECT_COUNT = 10000;

// --- the label filter (one render's boxes) ---
void vResetLabelFilter(void);
// Appends a box; a full table keeps nothing more.
void vAddLabelPosition(int s32XMin, int s32XMax, int s32YMin, int s32YMax);
// Strict: boxes that only touch do not overlap.
BOOLEAN bRectangleIntesect(const VanteloLabelRect* a, const VanteloLabelRect* b);
// The box overlaps a held one.
BOOLEAN bCheckLabelPositionInvalid(const VanteloLabelRect* box);
// Boxes held now, and one of them (FALSE beyond the count).
int s32LabelFilterCount(void);
BOOLEAN bGetLabelPosition(int s32Index, VanteloLabelRect* pBox);

// Cohen-Sutherland against [0, maxX] x [0, maxY], at most two moves; 1 when
// wholly outside, 0 when kept (a corner-crossing segment may keep an end outside).
int s32ClipLine(int* pStartX, int* pStartY, int* pEndX, int* pEndY, int s32MaxBoundaryX, int s32MaxBoundaryY);

// Label angle in degrees of a segment, turned so text never reads upside down.
double dVanteloLabelAngle(int dx, int dy);

// --- depth texts ---
// A spot sounding as its whole part and its tenths digit ("" when none);
// FALSE when nothing is shown.
BOOLEAN bVanteloSoundingText(float fDepthM, UNIT_TYPE eUnit, char* pcWhole, U32 u32WholeLen, char* pcTenths,
                             U32 u32TenthsLen);
// A contour value; FALSE when nothing is shown.
BOOLEAN bVanteloContourText(float fDepthM, UNIT_TYPE eUnit, char* pcText, U32 u32Len);

// What one render's placement works with.
typedef struct tag_VANTELO_LABEL_CONTEXT {
    NAV_VIEW_INFO* pNVI;                      // its pBitmap is drawn into
    const VanteloTextStyle* pStyles;          // the base map's styles
    const VanteloQuillonTextStyle* pFonts;    // one per style
    U32 u32StyleCount;
    UNIT_TYPE eDepthUnit;                     // only feet and fathoms convert
    BOOLEAN bSpotSoundingVisible;             // "SCSS"
} VANTELO_LABEL_CONTEXT;

// --- fit tests: TRUE when the item fits, its boxes then taken ---
void vAddSpotSoundingBoundary(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
BOOLEAN bDrawTextAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
BOOLEAN bDrawTextFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
BOOLEAN bDrawDepthFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);

// --- drawing ---
void vDrawSpotSoundingAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
void vDrawTextAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
void vDrawTextFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
void vDrawDepthFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);
void vDrawIconAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem);

// The six passes over the items after emptying the filter: sounding boxes,
// fitting, soundings, free icons, linked icons with their texts, remaining
// texts and contour values. Writes only the three declutter flags of the items.
void U_CHART_VANTELO_vPlaceAndDrawItems(const VANTELO_LABEL_CONTEXT* pCtx, VanteloRenderItem* pItems, U32 u32Count);

// The base map as the rest of the unit sees it: a handle to one open file set,
// the instance record that carries a view in and the drawing and query
// results out, and the plain ZuzFile_ functions. Nothing here fails by
// throwing: a damaged file set gives NULL from ZuzFile_Open and empty lists
// from a draw.
#pragma once
#include "geo/gr_rotate.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "kernel/l_types.h"

typedef void* ZuzFileH; // one open file set; NULL: none

typedef struct U_CHART_GENERIC_Bitmap_VBTestChartDataTag {
    int iWidth;
    int iHeight;
    COLOR* pData; // row-major RGB565
} U_CHART_GENERIC_Bitmap_VBTestChartData;

typedef enum : S32 {
    VanteloFontFamilyType_MyriadProRegular = 0,
    VanteloFontFamilyType_MyriadProBold = 1,
} VanteloFontFamilyType;

typedef enum : S32 {
    VanteloTextPositionType_Point = 0,
    VanteloTextPositionType_Line = 1,
    VanteloTextPositionType_Splined = 2,
    VanteloTextPositionType_Polygon = 3,
} VanteloTextPositionType;

typedef enum : S32 {
    VanteloTextJustificationType_Left = 0,
    VanteloTextJustificationType_Center = 1,
    VanteloTextJustificationType_Right = 2,
} VanteloTextJustificationType;

typedef struct tag_VanteloTextStyle {
    VanteloFontFamilyType fontFamily;
    U8 uSize; // 1 to 18
    COLOR textColor;
    U8 uOutlineThickness;
    COLOR outlineColor;
    U8 uBackground;
    COLOR backgroundColor;
    U8 uPixelPadding;
    U8 uTransparency;
    U8 uStrokeThickness;
    COLOR strokeColor; // always 0
    VanteloTextPositionType textPosition;
    VanteloTextJustificationType textJustification;
    S8 horizontalOffset;
    S8 verticalOffset;
    S16 tracking; // always 0
    U8 upperCase;
} VanteloTextStyle;

typedef struct tag_VanteloRenderItem {
    U32 uTextStyleIndex; // 0xFFFFFFFF: no text definition
    U32 nPoints;
    POINT* ptLocationBitmap;
    char* text;         // NULL: none or only white space
    ICON* icon;         // into the theme's icons; NULL: none
    float* depth;       // metres; NULL: none
    POINT* ptOffsetInPixel; // NULL without an icon
    double dRotationInDegrees;
    U8 bLinkTextAndIcon;
    U8 bRenderThisItem;
    U8 bIconDecluttered;
    U8 bTextDecluttered;
    U8 bItemRendered;
} VanteloRenderItem;

typedef struct tag_VanteloQueryItemAttribute {
    char* title;
    char* description;
} VanteloQueryItemAttribute;

typedef struct tag_VanteloQueryItem {
    char* resultType;
    ICON* icon;
    double latitude;  // NaN when not known
    double longitude; // NaN when not known
    float depth;      // NaN when none
    U32 nAttributeCount;
    VanteloQueryItemAttribute* attributes;
} VanteloQueryItem;

typedef struct U_CHART_GENERIC_ChartInstance_VBTestChartData_tag {
    ZuzFileH zuzFile;
    GP_ROTCONTEXT RotContext;
    S32 nPixelsPerMMM; // pixels per 2^20 map metres
    POINT CenterOffset;
    POINT ptCenterMM;
    U_CHART_GENERIC_Bitmap_VBTestChartData Bitmap;
    char* query; // not read
    char* themeName;
    BOOLEAN bSpotSoundingVisible;
    S32 nLeftEdgeMM;
    S32 nRightEdgeMM;
    S32 nTopEdgeMM;
    S32 nBottomEdgeMM;
    S32 nCenterXMM;
    S32 nCenterYMM;
    double fLatitudePerMMM;
    double fLongitudePerMMM;
    S32 nLeftEdgeVanteloMM;
    S32 nRightEdgeVanteloMM;
    S32 nTopEdgeVanteloMM;
    S32 nBottomEdgeVanteloMM;
    S32 nCenterXVanteloMM;
    S32 nCenterYVanteloMM;
    double pixelsPerVanteloMMM;
    U32 nTextStyleCount;
    VanteloTextStyle* textStyles; // owned by the handle
    U32 nRenderItemCount;
    VanteloRenderItem* renderItems;
    U32 nQueryItemCount;
    VanteloQueryItem* queryItems;
    // Tiles of the last draw that could not be read or drawn: each was logged and
    // left out, and the draw went on with the others.
    U32 nSkippedTileCount;
} U_CHART_GENERIC_ChartInstance_VBTestChartData;

// --- life cycle ---
// 1 when the file set named by its base file is usable, 0 otherwise.
int ZuzFile_Check(char* fname);
// Opens a file set that ZuzFile_Check accepted; NULL when it turns out damaged.
ZuzFileH ZuzFile_Open(char* fname);
// Closes the file set; NULL is ignored.
void ZuzFile_Close(ZuzFileH zuzFile);

// --- version and part numbers (-1, NULL or 0xFFFFFFFF for a NULL handle) ---
S32 ZuzFile_SoftwareVersionMajor(ZuzFileH zuzFile);
S32 ZuzFile_SoftwareVersionMinor(ZuzFileH zuzFile);
S32 ZuzFile_SoftwareVersionBuild(ZuzFileH zuzFile);
S32 ZuzFile_SoftwareVersionRevision(ZuzFileH zuzFile);
char* ZuzFile_BuildNumber(ZuzFileH zuzFile);
char* ZuzFile_EngineeringRev(ZuzFileH zuzFile);
char* ZuzFile_PartName(ZuzFileH zuzFile);
U32 ZuzFile_BuildNumberTimes1000(ZuzFileH zuzFile);
U32 ZuzFile_PartNumberMajor(ZuzFileH zuzFile);
U32 ZuzFile_PartNumberMinor(ZuzFileH zuzFile);

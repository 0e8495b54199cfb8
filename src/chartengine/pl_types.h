// The chart presentation's shared records: the plot window, the plot options, the
// draw flags kept across a layer walk, line and fill styles, the navaid and light
// groups and the symbol chosen for one point feature. The caller owns every record.
#pragma once
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_types.h"
#include "geo/gr_rotate.h"
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"

// ---- Presentation statuses (besides the engine's) ----
constexpr ERRORCODE PL_STATUS_BAD_UNIT = 0x8104u;    // a depth unit outside metres, feet, fathoms
constexpr ERRORCODE PL_STATUS_NO_MAP = 0x810Fu;      // the map context holds no map
constexpr ERRORCODE PL_STATUS_GROUP_FULL = 0x8122u;  // a navaid or light group past 30 members

// ---- Plot options ----
typedef enum : SINT { PL_METERS = 1, PL_FEET = 2, PL_FATHOMS = 3 } PL_DEPTHUNIT;
typedef enum : SINT { PL_TOGGLE_OFF = 1, PL_TOGGLE_ON = 2, PL_TOGGLE_AUTO = 3 } PL_TOGGLE;
typedef enum : SINT { PL_TOGGLE_US = 1, PL_TOGGLE_INT = 2 } PL_PRESENTATION;
typedef enum : SINT { PL_DISPMODE_DAY = 1, PL_DISPMODE_NIGHT = 2, PL_DISPMODE_BRIGHT = 3 } PL_DISPLAYMODE;
typedef enum : SINT { PL_STANDARD = 1, PL_DETAILED = 2, PL_USER = 3 } PL_CHARTDETAIL;
typedef enum : SINT { AP_NONE = 1, AP_LAND_ONLY = 2, AP_FULL = 3 } AP_VIEWTYPE;

typedef SINT PTTRNTYPE;     // pattern slot
typedef SINT PTTRNTABLENDX; // pattern within the slot; 99 a solid fill

typedef struct tag_PIXELDIM {
    SINT w;
    SINT h;
} PIXELDIM;

typedef BOOL (*PL_CHECKPOINT_CALLBACK)(void);
typedef void (*PL_LAYERCODE_CALLBACK)(void* pWindow, UCHAR ucLayerCode);

constexpr SINT PL_GROUPS = 33; // chart-detail groups 0 to 32

typedef struct tag_PL_RE_OE_DATA {
    GP_ROTCONTEXT* pChRotContext; // the chart rotation
    GL_POLYFILL* pPolyFillDescr;
    SINT* pPolyFillMem;
    PIXELDIM regularDim;
    PIXELDIM oldEyesDim;
    PL_TOGGLE oldEyesValue;
    PL_TOGGLE chArUpdateReq;
} PL_RE_OE_DATA;

typedef struct tag_PLTK_WINDOWINFO {
    BOOL pltGroupOn[PL_GROUPS];
    GR_CONTEXT* ptrGC;
    PL_RE_OE_DATA plReOeData;
    POINT* ptrCenterRel;   // view centre relative to the chart image (rotation centre, view pixels)
    POINT* ptrCenterPixel; // the same centre in chart-area pixels
    PL_CHECKPOINT_CALLBACK pCheckpointFunction;
    PL_LAYERCODE_CALLBACK LayerCodeCallback;
    RESOURCECONTEXT2* pResource; // the chart's texts for the layer being drawn; null: none
} PLTK_WINDOWINFO;

typedef struct tag_PLT_CONSTDBASE {
    PL_DEPTHUNIT DepthUnit;
    UCHAR ucDepthContour;  // 255 none
    UCHAR ucSafetyContour; // in the depth unit
    GP_ROTCONTEXT* pRotateInfo;
    GL_POLYFILL_PTR pPolyFillDescr;
    PL_TOGGLE LightSectorsOn;
    PL_TOGGLE OldEyesOn; // large symbols
    PL_PRESENTATION PresentationType;
    PL_TOGGLE PortogueseSeabedAreaOn;
    PL_DISPLAYMODE DispMode;
    PL_CHARTDETAIL ChartDetail;
    AP_VIEWTYPE APViewType;
} PLT_CONSTDBASE;

typedef struct tag_PL_DRAW_FLAGS {
    UCHAR ucLayerType; // of the last layer met: 0 point, 1 line, 2 area
    BOOL bRequiredRedraw;
    BOOL bDrgAreaFound;
} PL_DRAW_FLAGS;

// ---- Line and fill styles ----
constexpr UCHAR PL_LINE_SOLID = 0;
constexpr UCHAR PL_LINE_CROSS = 254;
constexpr UCHAR PL_LINE_UNDULATED = 255;
constexpr SINT PL_MAX_STYLES = 10;

typedef struct tag_LINE_DATA {
    WL_COLOR LineColor;
    UCHAR LineType; // pattern index of slot 0: 0 solid, 254 cross line, 255 undulated line
    UCHAR PixelSize;
    UCHAR Mode;     // raster mode
} LINE_DATA;

typedef struct tag_AREA_DATA {
    WL_COLOR AreaColor;
    PTTRNTYPE AreaPttrnType;
    PTTRNTABLENDX AreaPttrnNdx;
} AREA_DATA;

// Draw styles of an area.
constexpr SINT PL_AREA_NOTHING = 1;
constexpr SINT PL_AREA_FILL_AND_BORDER = 2;
constexpr SINT PL_AREA_BORDER_ONLY = 3;
constexpr SINT PL_AREA_FILL_ONLY = 4;

typedef struct tag_AREA_LAYER_DATA {
    SINT DrawStyle;
    UCHAR NumOfLines;
    LINE_DATA BorderData[PL_MAX_STYLES];
    UCHAR NumOfAreas;
    AREA_DATA AreaData[PL_MAX_STYLES];
} AREA_LAYER_DATA;

typedef struct tag_LINE_LAYER_DATA {
    UCHAR NumOfLines;
    LINE_DATA LineData[PL_MAX_STYLES];
} LINE_LAYER_DATA;

typedef struct tag_PL_AREA_INPUT {
    UCHAR ucLayerCode;
    SLONG slLowerDepth; // tenths of the layer's unit; depth-area layer (38) only
    SLONG slUpperDepth;
    UCHAR ucUnitOfMeasure;
    UCHAR ucSafetyContour; // display depth unit
    PL_DEPTHUNIT DepthUnit;
    PL_DISPLAYMODE DispMode;
    PL_TOGGLE PortogueseSeabedAreaOn;
    RESOURCECONTEXT2* pResource; // texts of text-resource attributes; null: none
} PL_AREA_INPUT;

typedef struct tag_PL_LINE_INPUT {
    UCHAR ucLayerCode;
    UCHAR ucDepthContour; // 255 none
    PL_DEPTHUNIT DepthUnit;
    PL_DISPLAYMODE DispMode;
} PL_LINE_INPUT;

// ---- Navaid and light groups ----
constexpr SINT PL_GROUP_MEMBERS = 30;
constexpr SINT PL_LIST_VALUES = 15;

typedef struct tag_NAVAID_DATA {
    ULONG ulColour[PL_LIST_VALUES]; // COLOUR values, 255 none
    ULONG ulCatras;
    ULONG ulTopshp;
    ULONG ulMarsys;
    ULONG ulBoyshp;
    ULONG ulBcnshp;
    ULONG ulCatcam;
    SINT iNoInList; // colours read
} NAVAID_DATA;

typedef struct tag_NAVAID_GROUPDATA {
    UCHAR ucObjtype[PL_GROUP_MEMBERS]; // 255 free
    NAVAID_DATA sNavaidData[PL_GROUP_MEMBERS];
    BOOL bIsFloating;
    SINT iIndex; // last member, -1 empty
} NAVAID_GROUPDATA;

typedef struct tag_LIGHT_DATA {
    ULONG ulColour[PL_LIST_VALUES];
    ULONG ulCatlit[PL_LIST_VALUES];
    ULONG ulLitvis[PL_LIST_VALUES];
    FLOAT fValnmr; // nautical miles, 0 when absent
} LIGHT_DATA;

typedef struct tag_SECTOR_DATA {
    FLOAT fSectr1; // degrees, -1.0 absent
    FLOAT fSectr2;
    BOOL bIsSectorPresent;
} SECTOR_DATA;

typedef struct tag_LIGHT_GROUPDATA {
    LIGHT_DATA sLightData[PL_GROUP_MEMBERS];
    SECTOR_DATA sSectorData[PL_GROUP_MEMBERS];
    SINT iIndex; // last light, -1 empty
} LIGHT_GROUPDATA;

// ---- One point feature's symbol ----
constexpr UCHAR PL_NO_SYMBOL = 255;
constexpr SINT PL_TEXT_SIZE = 1024;

typedef struct tag_PL_POINT_SYMBOL {
    GBITMAPINFO sBitmap; // ndx 255: none
    UCHAR ucText[PL_TEXT_SIZE];
    PIXELPOS sPivot; // hot spot from the bitmap's bottom-left corner
} PL_POINT_SYMBOL;

// Symbol tables (bitmap slots).
constexpr UCHAR PL_BMP_OE_POINT = 50;
constexpr UCHAR PL_BMP_OE_LIGHTS = 51;
constexpr UCHAR PL_BMP_OE_NAVAIDS = 52;
constexpr UCHAR PL_BMP_NAVAIDS = 53;
constexpr UCHAR PL_BMP_POINT = 55;
constexpr UCHAR PL_BMP_SMALL_WRO = 56;
constexpr UCHAR PL_BMP_LIGHTS = 57;
constexpr UCHAR PL_BMP_WRO = 58;
constexpr UCHAR PL_BMP_TRACKROUTE = 59;
constexpr UCHAR PL_BMP_SM_NAVAIDS = 60;
constexpr UCHAR PL_BMP_OE_WRO = 61;
constexpr UCHAR PL_BMP_OE_TRACKROUTE = 62;
constexpr UCHAR PL_BMP_OE_NEW_LIGHTS = 63;
constexpr UCHAR PL_BMP_SMALL_LIGHTS = 64;
constexpr UCHAR PL_BMP_PANORAMIC = 65;
constexpr UCHAR PL_BMP_OE_PANORAMIC = 66;
constexpr UCHAR PL_BMP_PSGII = 67;
constexpr UCHAR PL_BMP_OE_PSGII = 68;

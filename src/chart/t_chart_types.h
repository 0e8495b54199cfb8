// Types shared by the chart task, its image cache, its renderers and the
// chart view, and by everything that draws into a chart pane (navigation,
// perspective, lake-chart and base-map drawing).
#pragma once
#include "chartengine/ch2_types.h"
#include "core/h_databox.h"
#include "core/u_language.h"
#include "geo/gr_rotate.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "graphics/gr_context.h"
#include "kernel/l_types.h"

// Cached chart images: size, count, and what the view task copies from.
constexpr S32 T_CHART_IMAGE_WIDTH = 1024;
constexpr S32 T_CHART_IMAGE_HEIGHT = 768;
constexpr S32 T_CHART_IMAGE_COUNT = 20;
// Room for the longest chart path id an image is keyed by: base cache id, overlay
// cache id and "O" (each id is at most 7 characters), terminated.
constexpr S32 T_CHART_PATH_ID_SIZE = 16;
// Open chart files the chart tables hold.
constexpr S32 T_CHART_MAX_CHARTS = 472;
// No render happens below this scale; an image being drawn carries the one below.
constexpr S32 T_CHART_MIN_SCALE = 8;
constexpr S32 T_CHART_SCALE_PREPARING = 7;
constexpr S32 T_CHART_ROTATION_PREPARING = -5;
// Map metres: world width, x wrap, y clamp.
constexpr S32 T_CHART_WORLD_WIDTH_MM = 40076600;
constexpr S32 T_CHART_WORLD_HALF_MM = 20038300;
constexpr S32 T_CHART_MAX_Y_MM = 15433198;
// Render statuses beside the engine's.
constexpr ERRORCODE T_CHART_STATUS_DONE = 0x80000000u;
constexpr ERRORCODE T_CHART_STATUS_ABORTED = 0x8100u;      // stopped, or card removed
constexpr ERRORCODE T_CHART_STATUS_NO_MAP = 0x10008108u;   // no map fits the view

// Which chart an image serves.
typedef enum tag_CHART_TYPE : U8 {
    CHART_TYPE_MAIN = 0,
    CHART_TYPE_LEFT = 1,
    CHART_TYPE_WEATHER = 2,
    CHART_TYPE_POPUP = 3,
} CHART_TYPE;

// The user's chart-source choice ("SCSL").
typedef enum tag_CHART_SELECT_FILE_TYPE : U8 {
    CHART_SELECT_AUTO = 0,
    CHART_SELECT_INVALID = 0,
    CHART_SELECT_INTERNAL = 1,
    CHART_SELECT_CHART = 2,
    CHART_SELECT_FISHNCHIP = 3,
    CHART_SELECT_VANTELO_BASEMAP = 4,
    MAX_CHART_SELECTIONS = 5,
} CHART_SELECT_FILE_TYPE;

// Photo overlay under the chart ("SPCO").
typedef enum tag_DERIZAVO_OVERLAY_STYLE : U32 {
    DERIZAVO_OVERLAY_HIDDEN = 0,
    DERIZAVO_OVERLAY_LAND = 1,
    DERIZAVO_OVERLAY_LAND_AND_WATER = 2,
} DERIZAVO_OVERLAY_STYLE;

// What the saved copy of a pane holds.
typedef enum tag_RENDERING_STATE : S32 {
    SBS_NONE = 0,
    SBS_FAST_IN_PROGRESS = 1,
    SBS_FAST_COMPLETE = 2,
    SBS_PARTIAL_PLUS_FAST_IN_PROGRESS = 3,
    SBS_PARTIAL_PLUS_FAST_COMPLETE = 4,
    SBS_COMPLETE = 5,
} RENDERING_STATE;

// Receiver state shown over the chart.
typedef enum tag_GPS_STATE : S32 {
    GPS_STATE_NONE = 0,
    GPS_STATE_NO_RECEIVER = 1,
    GPS_STATE_NO_FIX = 2,
    GPS_STATE_FIX = 3,
} GPS_STATE;

// Saved view bitmap state of one pane (main, left).
typedef struct tag_CHART_BITMAP_STATE {
    BOOLEAN bInvalidateSavedBitmap;  // drop the saved copy
    RENDERING_STATE eSavedBitmapState;
    BOOLEAN bBitmapUpdateAvailable;  // the chart task has new pixels
} CHART_BITMAP_STATE;

// Geometry and drawing context of one chart pane. The 2D draw fills every
// field up to nPixelsPerMMM and bCursorActive, bOldEyes; the perspective
// fields belong to the perspective, highway and 3D views.
typedef struct tag_NAV_VIEW_INFO {
    BITMAP* pBitmap;          // the page bitmap with the pane's clip
    GR_CONTEXT GrContext;     // over pBitmap, clipped to the pane
    POINT ptBoatMM;
    float fBoatHeading;       // degrees
    POINT ptCenterMM;         // cursor or boat plus vessel offset
    POINT CenterOffset;       // pane pixel where ptCenterMM is drawn
    POINT ptOffsetCenterMM;   // ptCenterMM plus the map offset
    POINT ptCenterRel;        // in the chart map context's relative pixels
    float fHeading;           // course-up heading
    S32 nChartRotation;       // 0 to 359 degrees
    GP_ROTCONTEXT RotContext; // around CenterOffset
    S32 nWindowWidth;
    S32 nWindowHeight;
    S32 nChartScale;
    S32 nPixelsPerMMM;        // pixels per 2^20 map metres
    S32 nEyeOffsetMM;
    S32 nHorizonMM;
    POINT ptDataOrigin;
    S32 nNumTiles;
    S32 nClipBottom;
    S32 nClipLeftBottom;
    S32 nClipRightBottom;
    S32 nClipLeftHorizon;
    S32 nClipRightHorizon;
    U32 u32VerticalExaggeration;
    BOOLEAN bDerizavoRender;
    BOOLEAN bCursorActive;
    BOOLEAN bOldEyes;         // large symbols ("SCOE")
} NAV_VIEW_INFO;

// One cached 1024 x 768 chart image and the view it was drawn for.
typedef struct chart_image_tag {
    struct chart_image_tag* pOlder; // in-use list: next older; unused list: next
    struct chart_image_tag* pNewer; // in-use list: next newer; NULL when unused
    S32 nChartRotation;             // T_CHART_ROTATION_PREPARING while drawn
    S32 nChartScale;                // T_CHART_SCALE_PREPARING while drawn
    BITMAP* pBitmap;                // over the image's slot of the bitmap area
    S32 nPixelsPerMMM;
    POINT ptCenterRel;
    GP_ROTCONTEXT RotContext;       // centre 512, 384
    MAPCONTEXT2 MapContext;
    S32 nSuitability;               // higher is better
    BOOLEAN bRenderComplete;
    BOOLEAN bChartView;
    char PathID[T_CHART_PATH_ID_SIZE]; // always terminated; "INVALID": never reuse
    U8 DepthweaveTransparency;      // 0 without overlay
    U8 Chart_Type;                  // CHART_TYPE
    S32 s32SfsSequenceNo;           // fishing-prediction overlay drawn in; 0 none
    double dVantlScaleAdjustment;   // image pixels per map pixel of the chosen map (base map, lake chart)
} CHART_IMAGE;

// Scale-bar lengths of a chart scale in the current distance units.
typedef struct tag_SCALE_BAR_LENGTHS {
    const char* sNumber;
    const char* sNumber2;
    const char* sNumber3;
    const ARRAY_OF_STRING_PTRS* sUnits;
    U32 nMeters;
} SCALE_BAR_LENGTHS;

// A rectangle of photo or buffer pixels, from the top-left corner.
typedef struct tag_T_CHART_PHOTO_RECT {
    S32 s32Left;
    S32 s32Top;
    S32 s32Width;
    S32 s32Height;
} T_CHART_PHOTO_RECT;

// A port-services table; its layout belongs to the port services.
typedef struct tag_BPTABLE BPTABLE;

// The chart task's shared state: what the task, the image cache, the
// renderers, the view drawing and the set-up all read and write, in one
// record so tests can reset it. Each field is written by the module named
// in its group; the others only read it. What one module alone uses stays a
// file static of that module.
//
// Also the table through which the chart modules call the libraries above
// chart (navigation, information task, chart select, fishing prediction,
// imagery, port services). Those fill
// their group at start-up; an entry left NULL means "nothing there" and the
// caller carries on as if the feature were absent.
#pragma once
#include "kernel/l_seam.h"
#include "chart/t_chart_types.h"
#include "chart/u_chart_generic.h"
#include "core/u_language.h"
#include "graphics/g_icon.h"
#include "kernel/l_timer.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

typedef struct tag_T_CHART_STATE {
    // --- task (t_chart) ---
    CHART_SELECT_FILE_TYPE ChartSelect;     // from "SCSL"
    BOOLEAN GillmapOverlayOnOff;            // "CS07"
    DERIZAVO_OVERLAY_STYLE eOverlayStyle;   // "SPCO"
    DATA_BOXES_OPTION eDataBoxOption;       // "SDBO"
    BOOLEAN bLargeText;                     // "SCTS"
    BOOLEAN bLargeSymbol;                   // "SCYS"
    BOOLEAN bGrabInstaneousHeading;         // heading frozen when course-up is chosen
    float fGrabInstaneousHeading;
    BOOLEAN bLindel;                        // built-in storage holds the lake-contour map
    BOOLEAN bChartsAvailable;               // FALSE while the charts reload
    BOOLEAN bUpdatingBaseMap;
    U8 u8BaseMapSlot;                       // 1 slot 0, 2 slot 1, 0 none
    BOOLEAN bBasemapUpdatePopuped;
    TIMER_INFO* pAutozoomBlk;                // auto-zoom check timer
    TIMER_INFO* pClkChartDeclutter;          // temporary declutter timer
    BOOLEAN bChartDeclutterEnable;
    BOOLEAN bUpdateAutoZoomScale;           // read by the auto-zoom code
    BOOLEAN bInvalidateChartImages;         // drop every image before the next wait
    BOOLEAN bAbortDetailedRender;           // the running detailed render stops at its next checkpoint

    // --- set-up per card slot (t_chart_setup); the layer choice per pane ---
    SH_MAP_CARD_TYPE eSlotType[2];          // "CSL0", "CSL1"
    U32 u32BaseLayerIndex;                  // main/left pane
    S32 s32OverlayLayerIndex;               // -1 none
    U32 u32BaseLayerIndexR;                 // right pane
    S32 s32OverlayLayerIndexR;
    const char* pBaseCacheID;               // NULL none; images are keyed by these
    const char* pOverlayCacheID;
    const char* pBaseCacheIDR;
    const char* pOverlayCacheIDR;
    U8 u8DepthweaveUserDataAlpha;           // overlay opacity, main/left and right
    U8 u8DepthweaveUserDataAlphaR;
    U32 u32SatelliteMapOption;              // 0, 1 or 2
    U32 u32SatelliteMapOptionR;

    // --- chart tables (t_chart_setup fills them; choose, render, deco read) ---
    S32 nNumCharts;
    MAPDIRECTORY2* MapDirectory[T_CHART_MAX_CHARTS];
    S32* nBestChartScale[T_CHART_MAX_CHARTS];        // one per map of the directory
    RESOURCECONTEXT2* pResourceContext[T_CHART_MAX_CHARTS];
    BPTABLE* pBluePagesTable[T_CHART_MAX_CHARTS];    // port services in the chart file
    BPTABLE* pBluePagesTable2[T_CHART_MAX_CHARTS];   // of the linked port-services file
    BOOLEAN bChartDeviceIsRemovable[T_CHART_MAX_CHARTS];               // by chart id
    CHART_SELECT_FILE_TYPE eChartSelectFileType[T_CHART_MAX_CHARTS];   // by chart id

    // --- pane border margins (t_chart_view writes; t_chart_choose reads) ---
    S32 nBorderPixelsLeft;
    S32 nBorderPixelsRight;
    S32 nBorderPixelsBottom;
    S32 nBorderPixelsTop;

    // --- view drawing (t_chart_view); the task and the renderers flag updates ---
    CHART_BITMAP_STATE stateMain;
    CHART_BITMAP_STATE stateLeft;
    BOOLEAN bHasChartInPopupWindow;
    POINT ChartInPopupWindowCenterMM;

    // --- rendering (t_chart_render); the task and the view read it ---
    volatile BOOLEAN bDetailedRenderingInProgress;
    BOOLEAN bChartCardGone;                 // a card went during a render; the task sets the charts up again

    // --- built-in base map (u_chart_vantelo); the task's card-event path clears bBaseMapChecked ---
    BOOLEAN bBaseMapChecked;                // bBaseMapUsable holds the installed set's check
    BOOLEAN bBaseMapUsable;
} T_CHART_STATE;

// The one instance.
T_CHART_STATE* T_CHART_pState(void);

// The chart tables above and the chart files behind them are set up anew by
// the chart task's reload alone. A drawing, query or search of another task
// (view, 3D, chart information, navigation) reads them between these two,
// which never wait: FALSE while a reload runs (the drawing goes
// without charts, and ends nothing). A reload waits for the drawings under
// way to end, so that none meets a table or a file half set up; a drawing
// kept across calls asks again whether its file is the one it began on.
BOOLEAN T_CHART_bBeginChartReads(void);
void T_CHART_vEndChartReads(void);
// The reload's side: no drawing begins from the first until the second, and
// the first returns once every drawing begun has ended.
void T_CHART_vBeginTablesReload(void);
void T_CHART_vEndTablesReload(void);
// The era of the tables a reader sees: it moves as a reload ends, once the
// tables of the set-up are in place, so one noted inside the reads (also while
// a reload waits for them to end) names the tables they read. A reader that
// keeps something of the tables (a port-services table, a place in a file)
// past its reads notes this inside them, and uses what it kept in later reads
// only while it is the same.
U32 T_CHART_u32ChartTablesEra(void);
// T_CHART_bBeginChartReads for one scope.
class T_CHART_READS_SCOPE {
public:
    T_CHART_READS_SCOPE() : m_bIn(T_CHART_bBeginChartReads()) {}
    ~T_CHART_READS_SCOPE()
    {
        if (m_bIn)
            T_CHART_vEndChartReads();
    }
    T_CHART_READS_SCOPE(const T_CHART_READS_SCOPE&) = delete;
    T_CHART_READS_SCOPE& operator=(const T_CHART_READS_SCOPE&) = delete;
    BOOLEAN In() const { return m_bIn; }

private:
    BOOLEAN m_bIn;
};

// ---------------------------------------------------------------------------
// Services of the libraries above chart. One group per provider.

typedef struct tag_T_CHART_NAV_SERVICES {          // navigation engine
    BOOLEAN (*pfnIsMyChartView)(S32 s32Layer);
    BOOLEAN (*pfnIsMyChartMainView)(S32 s32Layer);
    BOOLEAN (*pfnIsMyChartPlusChartView)(S32 s32Layer, S32 s32Split);
    BOOLEAN (*pfnIsMyChartPlusChartLeftView)(S32 s32Layer, S32 s32Split);
    BOOLEAN (*pfnIsMyChartCursorView)(S32 s32Layer, S32 s32Split);
    void (*pfnDrawChartOverlay)(NAV_VIEW_INFO* pNVI, BOOLEAN bRenderCursorWaypoint, BOOLEAN bLeftPane);
    void (*pfnDrawChartTwrSelected)(NAV_VIEW_INFO* pNVI, U16* pTwrItemsToShow);
    const SCALE_BAR_LENGTHS* (*pfnGetScaleBarLengths)(S32 nChartScale);
    void (*pfnSetNavUIError)(const ARRAY_OF_STRING_PTRS* pText);
    void (*pfnClearNavUIError)(void);
    void (*pfnSetNavUINote)(const ARRAY_OF_STRING_PTRS* pText);
    void (*pfnResetEditState)(void);                  // the navigation editing screen
    void (*pfnRegisterChartDetailMenuItem)(void);
    void (*pfnDeclutterWaypointsScan)(S32 s32Table);  // 0 right pane, 1 left pane (waypoint store)
    U32 (*pfnGetBuiltInStorageState)(U32 u32Device);  // built-in storage state (memory-card library)
    BOOLEAN (*pfnGetWaypointPosition)(U16 u16Waypoint, POINT* pptMM); // FALSE: no such waypoint
} T_CHART_NAV_SERVICES;

typedef struct tag_T_CHART_INFO_SERVICES {         // information task and data boxes
    BOOLEAN (*pfnFCIDNonZero)(FOURCHARID fcid);
    S32 (*pfnBoxWidthTrackChartView)(S32 nMinY, S32 nMaxY); // column width within those rows
    U8 (*pfnConvertAlphaVector)(U32 u32Rgb);
    void (*pfnDrawActiveCursor)(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
} T_CHART_INFO_SERVICES;

typedef struct tag_T_CHART_SELECT_SERVICES {       // chart-select task (0 base, 1 overlay, 2 right overlay)
    BOOLEAN (*pfnIsManual)(U32 u32Layer);
    void (*pfnResetManual)(U32 u32Layer);
} T_CHART_SELECT_SERVICES;

typedef struct tag_T_CHART_FISHING_SERVICES {      // fishing prediction
    BOOLEAN (*pfnRenderOverlayNeeded)(S32 s32SfsSequenceNo);
    // Draws the overlay into the image over the box (map metres); updates *ps32SfsSequenceNo.
    void (*pfnRenderOverlay)(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, const POINT* pptCenterMM, const POINT* pptLowerLeftMM,
                             const POINT* pptUpperRightMM, S32* ps32SfsSequenceNo);
    BOOLEAN (*pfnSetAclUpdated)(void);                // the live-map layer's overlay changed
    // UTM easting, northing and zone to degrees (the lake list's folder check).
    void (*pfnUTMtoLatLon)(double dUTMx, double dUTMy, double* pdLat, double* pdLon, int u32Zone);
} T_CHART_FISHING_SERVICES;

typedef struct tag_T_CHART_IMAGERY_SERVICES {      // imagery toolkit (aerial-photo decoders)
    // iitReadImage: the source rectangle of the picture file, scaled into the
    // destination rectangle of pImage (clipped to the bitmap). FALSE: unreadable.
    BOOLEAN (*pfnReadImage)(const char* pcPath, BITMAP* pImage, const T_CHART_PHOTO_RECT* pSource,
                            const T_CHART_PHOTO_RECT* pDestination);
    // itlRotateImage: pSource turned by s32Angle degrees about its pixel
    // ptSourceCentre, drawn with that pixel at ptDestinationCentre of pDestination.
    BOOLEAN (*pfnRotateImage)(const BITMAP* pSource, POINT ptSourceCentre, BITMAP* pDestination,
                              POINT ptDestinationCentre, S32 s32Angle);
} T_CHART_IMAGERY_SERVICES;

typedef struct tag_T_CHART_PORT_SERVICES {         // port services (blue pages)
    U32 (*pfnTableBytes)(void);                       // size of one BPTABLE
    // A query's own table of a set-up one (T_CHART_PORT_QUERY).
    void (*pfnCopyTable)(BPTABLE* pQuery, const BPTABLE* pShared);
    void (*pfnResetTable)(BPTABLE* pTable);
    BOOLEAN (*pfnSetStatus)(BPTABLE* pTable, S32 s32Status, U32 u32Address);
    BOOLEAN (*pfnReadTableAddr)(BPTABLE* pTable, S32 s32ChartId);
    BOOLEAN (*pfnSetLanguage)(BPTABLE* pTable, S32 s32Language);
    BOOLEAN (*pfnSetSiteFilters)(BPTABLE* pTable);    // generic sites, all of them
    U32 (*pfnSiteCount)(BPTABLE* pTable);
    S32 (*pfnGetSiteQualifier)(BPTABLE* pTable, U32 u32Site);
    BOOLEAN (*pfnGetPortCoord)(BPTABLE* pTable, U32 u32Site, POINT* pptMM);
    // Port-services text set-up of the open charts.
    void (*pfnXpInit)(S32 s32Language, RESOURCECONTEXT2* pChart, RESOURCECONTEXT2* pPsg, RESOURCECONTEXT2* pPp,
                      S32 s32DepthUnit);
} T_CHART_PORT_SERVICES;

typedef struct tag_T_CHART_SERVICES {
    T_CHART_NAV_SERVICES nav;
    T_CHART_INFO_SERVICES info;
    T_CHART_SELECT_SERVICES select;
    T_CHART_FISHING_SERVICES fishing;
    T_CHART_IMAGERY_SERVICES imagery;
    T_CHART_PORT_SERVICES port;
} T_CHART_SERVICES;

// The installed services; never NULL (all entries NULL until filled).
const T_CHART_SERVICES* T_CHART_pServices(void);
// Installs a whole table (copied); NULL returns to "nothing there".
void T_CHART_vSetServices(const T_CHART_SERVICES* pServices);

// A port-services query sets its filters, and a tide prediction fills its
// working area, in the table it is given. The chart tables' port-services
// tables are not written after the set-up, since several tasks query them:
// the chart task's symbols, the chart-information task's searches and the
// information screen and INFO key on the navigation task each query a table
// of their own, taken here from the shared one where they read the tables
// (on the chart task, or inside the chart reads) and used there. Only the
// directory's few hundred bytes are copied; the room is on the stack.
constexpr U32 T_CHART_PORT_QUERY_BYTES = 4352; // the port services check a table fits
class T_CHART_PORT_QUERY {
public:
    explicit T_CHART_PORT_QUERY(const BPTABLE* pShared);
    T_CHART_PORT_QUERY(const T_CHART_PORT_QUERY&) = delete;
    T_CHART_PORT_QUERY& operator=(const T_CHART_PORT_QUERY&) = delete;
    // NULL for no shared table, or without the port services.
    BPTABLE* Table() { return m_pTable; }

private:
    alignas(16) U8 m_au8Room[T_CHART_PORT_QUERY_BYTES];
    BPTABLE* m_pTable = nullptr;
};

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_CHART_SERVICES_SEAM;

// The information screen as far as the chart-information task uses it: open
// it for a point, fill it, close it, and the port, pilot-book and photo
// questions. The lines, graphs, pilot-book pages and photos themselves are
// still to come; until then the screen keeps what it was asked for, and the
// port-services questions answer "none" (no port-services reader yet).
#pragma once
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_types.h"
#include "geo/nv_calc.h"
#include "kernel/l_types.h"
#include "position/ais_pool.h"

void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN bIsChart);
void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos);
void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos);
void T_NAV_INFO_vRedrawGraph(void);
void T_NAV_INFO_vReset(U32 u32Priority);
BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT* pptCursor, POINT* pptPort, int* pnPortCode);
BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT* pptPort, char* pcFile, int nFileLen, char* pcMarina,
                                          int nMarinaLen, int* pnChartId);
BOOLEAN T_NAV_INFO_bSearchForPhoto(POINT* pptPosition, MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature,
                                   RESOURCECONTEXT2** ppResource, BOOLEAN bIsPortPos);

// What the screen holds now.
typedef struct tag_T_NAV_INFO_SCREEN {
    BOOLEAN bOpen;
    BOOLEAN bIsPhoto;
    BOOLEAN bFilled; // a point was given since it opened
    POINT ptMM;
    POSITION pos;
} T_NAV_INFO_SCREEN;
T_NAV_INFO_SCREEN T_NAV_INFO_GetScreen(void);


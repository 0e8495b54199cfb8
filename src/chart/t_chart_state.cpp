// The chart task's shared state and the services of the libraries above chart.
#include "chart/t_chart_state.h"

#include <condition_variable>
#include <mutex>

#include "kernel/l_seam.h"

namespace {

T_CHART_STATE s_state;
T_CHART_SERVICES s_services{};

// Drawings of other tasks reading the chart tables, and the reload that
// waits for them: the lock is held for these steps alone.
struct CHART_READS {
    std::mutex m;
    std::condition_variable cv;
    U32 u32Drawings = 0;
    BOOLEAN bReloading = FALSE;
    U32 u32Era = 0;
} s_reads;

void SetInitial(T_CHART_STATE* p)
{
    *p = T_CHART_STATE{};
    p->ChartSelect = CHART_SELECT_AUTO;
    p->GillmapOverlayOnOff = TRUE;
    p->eSlotType[0] = UNKNOWN;
    p->eSlotType[1] = UNKNOWN;
    p->s32OverlayLayerIndex = -1;
    p->s32OverlayLayerIndexR = -1;
    p->u8DepthweaveUserDataAlpha = 255;
    p->u8DepthweaveUserDataAlphaR = 255;
}

struct Init {
    Init() { SetInitial(&s_state); }
} s_init;

} // namespace

T_CHART_STATE* T_CHART_pState(void)
{
    return &s_state;
}

BOOLEAN T_CHART_bBeginChartReads(void)
{
    std::lock_guard<std::mutex> lock(s_reads.m);
    if (s_reads.bReloading)
        return FALSE;
    s_reads.u32Drawings++;
    return TRUE;
}

void T_CHART_vEndChartReads(void)
{
    std::lock_guard<std::mutex> lock(s_reads.m);
    if (s_reads.u32Drawings > 0 && --s_reads.u32Drawings == 0)
        s_reads.cv.notify_all();
}

void T_CHART_vBeginTablesReload(void)
{
    std::unique_lock<std::mutex> lock(s_reads.m);
    s_reads.bReloading = TRUE;
    s_reads.cv.wait(lock, [] { return s_reads.u32Drawings == 0; });
}

void T_CHART_vEndTablesReload(void)
{
    std::lock_guard<std::mutex> lock(s_reads.m);
    // Whatever the set-up made of them, the tables read before are gone: a
    // reader that noted the era before or during this reload sees another.
    s_reads.u32Era++;
    s_reads.bReloading = FALSE;
}

U32 T_CHART_u32ChartTablesEra(void)
{
    std::lock_guard<std::mutex> lock(s_reads.m);
    return s_reads.u32Era;
}

const T_CHART_SERVICES* T_CHART_pServices(void)
{
    return &s_services;
}

void T_CHART_vSetServices(const T_CHART_SERVICES* pServices)
{
    s_services = pServices != nullptr ? *pServices : T_CHART_SERVICES{};
}

T_CHART_PORT_QUERY::T_CHART_PORT_QUERY(const BPTABLE* pShared)
{
    const T_CHART_PORT_SERVICES& port = s_services.port;
    if (pShared == nullptr || port.pfnCopyTable == nullptr || port.pfnTableBytes == nullptr ||
        port.pfnTableBytes() > sizeof m_au8Room)
        return;
    m_pTable = reinterpret_cast<BPTABLE*>(m_au8Room);
    port.pfnCopyTable(m_pTable, pShared);
}

// Tests only (declared in the chart tests' support header): the start-up
// state and no services.
void T_CHART_vResetStateForTest(void)
{
    SetInitial(&s_state);
    s_services = T_CHART_SERVICES{};
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_CHART_SERVICES_SEAM, T_CHART_SERVICES, &s_services,
    nav.pfnIsMyChartView, nav.pfnIsMyChartMainView, nav.pfnIsMyChartPlusChartView,
    nav.pfnIsMyChartPlusChartLeftView, nav.pfnIsMyChartCursorView, nav.pfnDrawChartOverlay,
    nav.pfnDrawChartTwrSelected, nav.pfnGetScaleBarLengths, nav.pfnSetNavUIError, nav.pfnClearNavUIError,
    nav.pfnSetNavUINote, nav.pfnResetEditState, nav.pfnRegisterChartDetailMenuItem, nav.pfnDeclutterWaypointsScan,
    nav.pfnGetBuiltInStorageState, nav.pfnGetWaypointPosition, info.pfnFCIDNonZero, info.pfnBoxWidthTrackChartView,
    info.pfnConvertAlphaVector, info.pfnDrawActiveCursor, select.pfnIsManual, select.pfnResetManual,
    fishing.pfnRenderOverlayNeeded, fishing.pfnRenderOverlay, fishing.pfnSetAclUpdated, fishing.pfnUTMtoLatLon,
    imagery.pfnReadImage, imagery.pfnRotateImage, port.pfnTableBytes, port.pfnCopyTable, port.pfnResetTable,
    port.pfnSetStatus, port.pfnReadTableAddr, port.pfnSetLanguage, port.pfnSetSiteFilters, port.pfnSiteCount,
    port.pfnGetSiteQualifier, port.pfnGetPortCoord, port.pfnXpInit);

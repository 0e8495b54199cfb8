// The route information window of a 50-point route (49 legs): the legs as
// every drawing with a fix recomputes them (rhumb-line bearing and distance
// of each), and a whole frame of the window. Peer: GeographicLib's
// Rhumb::Inverse over the same 49 legs.
#include <benchmark/benchmark.h>

#include <GeographicLib/Rhumb.hpp>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_units.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_route_internal.h"
#include "wpmanager/t_nav_group_routeinfo.h"

namespace {

BITMAP* s_bmp = nullptr;
std::vector<POSITION> s_legs; // the 50 points in degrees

void SetUpOnce()
{
    if (s_bmp != nullptr)
        return;
    L_KERNEL_vInit();
    L_CLOCK_UseManualClock(TRUE);
    G_TRUETYPE_bInit();
    U_CONVERT_vInitialiseConversionUtility();
    char tmpl[] = "/tmp/tarrow-rtinfobench-XXXXXX";
    static std::string root = mkdtemp(tmpl);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FOURCC("CCST"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("IDTM"), 1600000000, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("SUDS"), U_NAUT_MILES_FT, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("SUHD"), U_DEG_MAGNETIC, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FOURCC("IMGV"), -7.5f, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    const U16 top = T_NAV_GROUP_DATA_nGetRootGroup();
    ROUTE r{};
    r.u32DateTime = 1500000000;
    snprintf(r.sName, sizeof r.sName, "Long passage");
    for (U32 i = 0; i < NAV_MAX_ROUTE_POINTS; i++) {
        // A zig-zag of legs of a few miles up a coast.
        POSITION pos = {41.0 + 0.05 * i, -70.0 + (i % 2 ? 0.04 : -0.03) + 0.01 * i};
        WAYPOINT w{};
        w.u8Status = WPT_STATUS_STORED;
        w.u32DateTime = 1500000000;
        nv_DegrToMeter(&pos, &w.pt);
        snprintf(w.sName, sizeof w.sName, "LEG%02u", i);
        const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
        T_NAV_GROUP_DATA_bAddLink(top, slot);
        r.anWaypoint[r.nCount++] = slot;
        POSITION back;
        nv_MeterToDegr(&w.pt, &back);
        s_legs.push_back(back);
    }
    const U16 index = T_NAV_nAddRoute(&r);
    T_NAV_GROUP_DATA_bAddLink(top, (U16)(NAV_ID_ROUTE_BASE + index));
    // The boat, with a fix: every frame recomputes all legs.
    POSITION boat = {40.95, -70.05};
    POINT bpt;
    nv_DegrToMeter(&boat, &bpt);
    H_DATABASE_bUpdateValueS32(FOURCC("ILAT"), bpt.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FOURCC("ILON"), bpt.x, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FOURCC("ILTD"), 40.95f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FOURCC("ILND"), -70.05f, P_NORMAL);
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    p->eInputState = STATE_ITEM_LIST;
    p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    T_NAV_GROUP_bEnterGroup(top, (U16)(NAV_ID_ROUTE_BASE + index));
    T_NAV_GROUP_vRouteInfo(0);
    if (T_NAV_GROUP_pRouteInfo()->u16ListCountForRouteInfo != NAV_MAX_ROUTE_POINTS + 1) {
        fprintf(stderr, "route info bench: the window did not open on the route\n");
        exit(1);
    }
    s_bmp = G_BUFFERS_pCreateFullScreenBitmap();
}

// The 49 legs as the window computes them (bearing turned magnetic).
void BM_RouteInfoLegs49(benchmark::State& state)
{
    SetUpOnce();
    for (auto _ : state) {
        benchmark::DoNotOptimize(T_NAV_GROUP_u32RouteInfoComputeLegs());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 49);
}
BENCHMARK(BM_RouteInfoLegs49)->Unit(benchmark::kMicrosecond);

// Peer: the same 49 legs through GeographicLib's rhumb-line inverse.
void BM_GeographicLibRhumbInverse49(benchmark::State& state)
{
    SetUpOnce();
    const GeographicLib::Rhumb& rh = GeographicLib::Rhumb::WGS84();
    double out[49][2];
    for (auto _ : state) {
        for (size_t k = 0; k + 1 < s_legs.size(); k++)
            rh.Inverse(s_legs[k].lat, s_legs[k].lon, s_legs[k + 1].lat, s_legs[k + 1].lon, out[k][0], out[k][1]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 49);
}
BENCHMARK(BM_GeographicLibRhumbInverse49)->Unit(benchmark::kMicrosecond);

// A whole frame of the window: the boat's leg, the 49 legs again, six rows,
// the arrow band and the summary box.
void BM_RouteInfoFrame(benchmark::State& state)
{
    SetUpOnce();
    POPUP_WINDOW* w = T_NAV_GROUP_pRouteInfoWindow();
    for (auto _ : state) {
        T_NAV_GROUP_vRouteInfoWindowDraw(w, s_bmp);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RouteInfoFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

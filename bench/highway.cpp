// One highway (bird's-eye) frame at its busiest: an active route of 50
// points, 10 stored tracks and 150 AIS targets, all inside the view's 4E
// range, at scales 8, 17 and 25. Each iteration draws the whole frame
// afresh (ground, perspective grid, overlay, sky, compass band); a second
// case measures the frame when the saved picture is reused.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/t_chart_highway.h"
#include "chart/t_chart_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_highway.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_views.h"
#include "position/t_nmea_ais.h"

namespace {

// The boat position is in the planar units that Ahead returns and nv_MeterToDegr converts; y is
// written as latitude and x as longitude.
const POINT kBoat{1000000, 5000000};
constexpr S32 kTracks = 10;
constexpr S32 kTrackPoints = 2000;
constexpr S32 kAis = 150;

// Process-wide set-up, guarded by a static flag so repeated calls return at once. It fixes the
// boat's position, a heading of 30 and AIS on, and installs the highway hooks and the route
// module.
void Once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    G_TRUETYPE_bInit();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, kBoat.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, kBoat.x, P_NORMAL);
    // A heading of 30 matches the 30 degree centre of the wedge that Ahead fills.
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 30.0f, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
    // The hooks table is static, so the pointer handed over stays valid for the whole run.
    static const T_CHART_HIGHWAY_HOOKS hooks = {T_NAV_vDrawHighwayOverlay, T_NAV_vDrawHighwayCompass,
                                                T_NAV_bIsMyBirdsEyeCursorView, T_NAV_bIsMyInstrumentView,
                                                T_INFO_u32XOrigin};
    T_CHART_HIGHWAY_vSetHooks(&hooks);
    T_NAV_ROUTE_vInstall();
    T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
}

// Spread over the visible wedge: radius up to 3.5E ahead of the boat.
POINT Ahead(S32 eye, double f, double a)
{
    // f in [0, 1) gives a radius from 0.2 eye up to 3.5 eye; at scale 8, eye = 4, so that is 0.8
    // to 14 units from the boat.
    const double r = 0.2 * eye + 3.3 * eye * f;
    // The bearing swings 40 degrees either side of 30, from -10 to 70 degrees, measured from +y
    // toward +x, since x uses sin and y uses cos.
    const double t = (30.0 + 40.0 * std::sin(a)) * M_PI / 180.0;
    return POINT{kBoat.x + (S32)std::lround(r * std::sin(t)), kBoat.y + (S32)std::lround(r * std::cos(t))};
}

// Each scale gets its own temporary store directory, so its tracks and waypoints are written only
// once and then reused by later runs and by both frame benchmarks.
std::map<S32, std::string> s_roots;

void UseStore(S32 scale)
{
    Once();
    // eye = 2^(scale - 6): 4 at scale 8, 2,048 at scale 17 and 524,288 at scale 25, so the objects
    // spread out with the view.
    const S32 eye = 1 << (scale - 6);
    auto it = s_roots.find(scale);
    if (it == s_roots.end()) {
        char tmpl[] = "/tmp/bench_highway_XXXXXX";
        // mkdtemp fills in tmpl in place; the path is copied into the map before tmpl goes out of
        // scope.
        it = s_roots.emplace(scale, std::string(mkdtemp(tmpl))).first;
        T_NAV_NVRAM_vSetRoot(it->second.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        // One heap TRACK is reused for all 10 tracks and is zeroed and cleared before each one is
        // filled.
        auto track = std::make_unique<TRACK>();
        for (S32 k = 0; k < kTracks; k++) {
            memset(track.get(), 0, sizeof(TRACK));
            U_NAV_vClearTrack(&track->sHeader);
            for (S32 i = 0; i < kTrackPoints; i++)
                U_NAV_vAddTrackPoint(track.get(), Ahead(eye, (double)i / kTrackPoints, k + i * 0.01), 0, FALSE);
            const U16 t = T_NAV_nAddTrack(track.get(), 1600000000 + k, nullptr, TRUE);
            if (t != NAV_ID_NONE) {
                // The group link ID for a track is the track base plus the unit ID plus the
                // track's number.
                T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(),
                                          (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + t));
                T_NAV_bSetTrackStyle(t, 2);
                T_NAV_vSetTrackVisibility(t, TRUE);
            }
        }
        // The waypoints are added between begin and end batch calls, so the store is written as
        // one batch.
        T_NAV_TWR_bBeginBatch();
        for (S32 i = 0; i < (S32)NAV_MAX_ROUTE_POINTS; i++) {
            WAYPOINT w;
            memset(&w, 0, sizeof w);
            w.u8Status = WPT_STATUS_STORED;
            w.u32DateTime = 1500000000;
            w.pt = Ahead(eye, (double)i / NAV_MAX_ROUTE_POINTS, i * 0.7);
            snprintf(w.sName, sizeof w.sName, "WP%03d", i);
            const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
            if (s != NAV_ID_NONE)
                T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s);
        }
        T_NAV_TWR_bEndBatch();
        // Resetting and reloading after writing leaves the modules in the same state as the else
        // branch, which loads an existing store, so both paths start from the stored data.
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    } else {
        T_NAV_NVRAM_vSetRoot(it->second.c_str());
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    }
    // The active route through the 50 waypoints.
    ROUTE route;
    memset(&route, 0, sizeof route);
    S32 idx = -1;
    WAYPOINT* w = nullptr;
    // Collects stored waypoints in scan order, up to NAV_MAX_ROUTE_POINTS, to make the active
    // route.
    while (T_NAV_bScanWaypoints(&idx, &w, FALSE) && route.nCount < NAV_MAX_ROUTE_POINTS)
        route.anWaypoint[route.nCount++] = (U16)idx;
    strcpy(route.sName, "BENCH");
    // Navigation is ended first, so each call replaces any active route with this one.
    T_NAV_vEndNavigationNow();
    T_NAV_bGoToRouteRecord(&route);
    // AIS targets in the wedge.
    AISPOOL* pool = T_NMEA_pGetAisPool();
    // The pool is zeroed on every call, so targets from a previously used scale do not linger.
    memset(pool, 0, sizeof *pool);
    for (S32 i = 0; i < kAis; i++) {
        ais_DeviceInfo& t = pool->TargetStruct[i];
        POSITION p{};
        // i % 50 puts three targets at each of 50 distances, at angles of i * 1.3.
        const POINT mm = Ahead(eye, (i % 50) / 50.0, i * 1.3);
        nv_MeterToDegr(&mm, &p);
        t.aisInfo.validTarget = TRUE;
        t.aisInfo.MMSI = 200000000 + i;
        t.aisInfo.Latitude = p.lat;
        t.aisInfo.Longitude = p.lon;
        t.aisInfo.ShipType = (UCHAR)(20 + i % 80);
        // Receive times cycle through 0, 400 and 800 seconds before the fixed database time; every
        // tenth target has its alarm set, and every even-numbered one gets a call sign.
        t.ReceiveLastTime = 1600000000 - (i % 3) * 400;
        t.bAisAlarmActive = i % 10 == 0;
        if (i % 2 == 0)
            memcpy(t.aisInfo.CallSign, "CALLSGN8", 8);
    }
    pool->NumOfTargets = kAis;
    // The view scale is set last, after the store, route and targets are in place.
    H_DATABASE_bUpdateEverythingS32(FCID_SNBS, scale, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
}

void Frame(benchmark::State& state, bool bReuse)
{
    const S32 scale = (S32)state.range(0);
    UseStore(scale);
    std::vector<U32> buf(SCREEN_WIDTH * SCREEN_HEIGHT / 2);
    BITMAP bmp{};
    G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &bmp, buf.data());
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
    ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
    ws.drawWindow = {0, SCREEN_HEIGHT - 1, SCREEN_WIDTH - 1, 0};
    // One invalidation before the loop makes the reused case draw the full picture on its first
    // pass and reuse it afterwards; the other case invalidates on every pass.
    T_CHART_vInvalidateHighwayPicture();
    for (auto _ : state) {
        if (!bReuse)
            T_CHART_vInvalidateHighwayPicture();
        T_CHART_vDrawHighwayView(&bmp, &ws);
        benchmark::DoNotOptimize(buf.data());
    }
    // These counters record how many route points and AIS targets were actually loaded for the
    // run.
    state.counters["route_pts"] = (double)T_NAV_pGetCurrentRoute()->nCount;
    state.counters["ais"] = (double)T_NMEA_u32GetAisNumOfTargets();
}

void BM_HighwayFrame(benchmark::State& state) { Frame(state, false); }
void BM_HighwayFrameReused(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_HighwayFrame)->Arg(8)->Arg(17)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighwayFrameReused)->Arg(8)->Arg(17)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The navigation edit screens: sorting 2,000 lake names and one case-folded
// comparison, each against qsort and strcasecmp on the same names; each
// list screen drawn into the 800 x 480 page (3,000 waypoints, 3,100 mixed
// entries, 150 AIS targets); the waypoint list sorted again after RIGHT on
// its sort row.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/u_chart_generic_internal.h"
#include "chart/u_chart_lakelist_internal.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navscreens/t_nav_edit.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

namespace {

// These sizes drive the lake list file, the sort peers, the comparison benchmarks and the AIS
// pool.
constexpr U32 kLakes = 2000, kTargets = 150;
// Non-empty once SetUpOnce has run; this guards the one-time setup.
std::string s_root;
// These are the names in list index order, used by the qsort and strcasecmp peers and the
// comparison benchmarks.
std::vector<const char*> s_lakeNames;
BITMAP* s_page = nullptr;

// A lake name beginning A to F, mixed case, as catalogues hold them.
std::string LakeName(U32 i)
{
    static const char* const words[] = {"Lake", "Pond", "Reservoir", "Flowage", "Bay"};
    char name[48];
    // The first letter comes from twelve choices, A to F in either case. For example, i = 1 gives
    // index 7, 'b', and the whole name "bnfrow Pond 7919".
    const char first = (char)("ABCDEFabcdef"[i * 7 % 12]);
    snprintf(name, sizeof name, "%c%c%crow %s %u", first, (char)('a' + i * 13 % 26), (char)('a' + i * 5 % 26),
             words[i % 5], i * 7919 % 10007);
    return name;
}

// Builds the shared world for every benchmark in this file: kernel, clock, fonts, database, nav
// storage, full waypoint and route tables, the lake list and the AIS pool.
void SetUpOnce()
{
    if (!s_root.empty())
        return;
    L_KERNEL_vInit();
    L_CLOCK_UseManualClock(TRUE);
    G_TRUETYPE_bInit();
    // mkdtemp rewrites the template in place, so it must be a writable array, not a string
    // literal.
    char tmpl[] = "/tmp/tarrow-editbench-XXXXXX";
    s_root = mkdtemp(tmpl);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
    T_NAV_NVRAM_vSetRoot((s_root + "/nav").c_str());
    std::filesystem::create_directories(s_root + "/nav");
    T_NAV_vSetServices(nullptr);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    // Every waypoint slot is filled. The names are distinct for any i below 10007, because 10007
    // is prime and does not divide 7919; for example, i = 2 gives W05831.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.u8Icon = (U8)(i % 30);
        w.u32DateTime = 1500000000 + i * 7919 % 100000;
        w.pt = POINT{(S32)(i * 997 % 2000000), (S32)(i * 631 % 1000000)};
        snprintf(w.sName, sizeof w.sName, "W%05u", i * 7919 % 10007);
        // A waypoint is linked into the root group only when the returned slot is a valid index.
        const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
        if (slot < NAV_MAX_WAYPOINTS)
            T_NAV_GROUP_DATA_bAddLink(root, slot);
    }
    if (T_NAV_TWR_nGetWaypointCount() < (S32)NAV_MAX_WAYPOINTS)
        fprintf(stderr, "only %d waypoints stored\n", (int)T_NAV_TWR_nGetWaypointCount());
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        ROUTE rt;
        memset(&rt, 0, sizeof rt);
        rt.nCount = 10;
        rt.u32DateTime = 1500000000 + r;
        for (U32 p = 0; p < 10; p++)
            rt.anWaypoint[p] = (U16)((r * 10 + p) % NAV_MAX_WAYPOINTS);
        snprintf(rt.sName, sizeof rt.sName, "R%02u", r);
        T_NAV_nAddRoute(&rt);
    }
    // The lake-chart card's list.
    setenv("TARROW_DEVROOT", s_root.c_str(), 1);
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    // The directory mirrors the /mnt/mmc0/ path of the source record below s_root, the value given
    // to TARROW_DEVROOT.
    const std::string dir = s_root + "/mnt/mmc0/shoalbk";
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the stream, so the file is complete on disk before
        // U_CHART_LAKELIST_vBuild reads it.
        std::ofstream out(dir + "/lakelist.txt", std::ios::binary);
        out << "Name\tCounty\tLat\tLon\tWidth\tHeight\tAcres\tFlag\n";
        for (U32 i = 0; i < kLakes; i++)
            out << LakeName(i) << "\tPine\t46.5\t-94.25\t800\t480\t40\tXX\n";
    }
    const SbmLakeListSource record = {"/mnt/mmc0/", SHOALBOOK, 0};
    U_CHART_LAKELIST_vBuild(&record, 1, 1);
    // The names are taken back from the built list, not from LakeName, so the peers compare
    // exactly the strings the library holds.
    for (U32 i = 0; i < kLakes; i++)
        s_lakeNames.push_back(U_CHART_GENERIC_pcLakeListGetName(i, 0));
    // The AIS pool.
    {
        // The pool is written only while the RES_AIS_DATA lock is held, and the lock is released
        // at the closing brace.
        L_MUTEX_Scope<RES_AIS_DATA> lock;
        AISPOOL* p = T_NMEA_pGetAisPool();
        // Clearing the whole pool leaves every slot past the 150 filled ones invalid.
        memset(p, 0, sizeof *p);
        for (U32 i = 0; i < kTargets; i++) {
            aisTargetINFO& t = p->TargetStruct[i].aisInfo;
            t.validTarget = TRUE;
            t.MMSI = 366000000 + i;
            snprintf(reinterpret_cast<char*>(t.Name), sizeof t.Name, "VESSEL %u", i);
            t.Latitude = 45.0 + 0.001 * i;
            t.Longitude = -93.0;
            t.ShipType = (UCHAR)(30 + i % 60);
            t.validityFlag[NAME_FLAG_INDEX] = TRUE;
            t.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
            // The receive time falls by one per target, so each target has its own time.
            p->TargetStruct[i].ReceiveLastTime = 1600000000 - i;
        }
        p->NumOfTargets = kTargets;
    }
    // One page is created here and shared by all Draw benchmarks.
    s_page = G_BUFFERS_pCreateFullScreenBitmap();
}

void BM_LakeSort(benchmark::State& state)
{
    SetUpOnce();
    // The buffer holds 3000 entries, more than the 2,000 lakes.
    std::vector<U16> buf(3000);
    for (auto _ : state) {
        T_NAV_EDIT_vGetSortedLakeLists(NAV_LAKELIST_SORT_BY_A_F, buf.data(), 0);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_LakeSort)->Unit(benchmark::kMicrosecond);

// The peer: the same names through qsort and strcasecmp.
void BM_LakeSortPeer(benchmark::State& state)
{
    SetUpOnce();
    std::vector<U16> buf(kLakes);
    for (auto _ : state) {
        // The identity order is restored each time, so every qsort sorts the same input, not an
        // already sorted array.
        for (U32 i = 0; i < kLakes; i++)
            buf[i] = (U16)i;
        // The lambda captures nothing, so it converts to the plain function pointer qsort needs.
        // It compares names through their indices.
        qsort(buf.data(), kLakes, sizeof(U16), [](const void* a, const void* b) {
            return strcasecmp(s_lakeNames[*static_cast<const U16*>(a)], s_lakeNames[*static_cast<const U16*>(b)]);
        });
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_LakeSortPeer)->Unit(benchmark::kMicrosecond);

void BM_StrcmpIgnoreCase(benchmark::State& state)
{
    SetUpOnce();
    U32 i = 0;
    for (auto _ : state) {
        // Each iteration compares a neighbouring pair, wrapping from 1999 back to 0, so the inputs
        // vary.
        benchmark::DoNotOptimize(T_NAV_EDIT_s32StrcmpIgnoreCase(s_lakeNames[i % kLakes], s_lakeNames[(i + 1) % kLakes]));
        i++;
    }
}
BENCHMARK(BM_StrcmpIgnoreCase);

void BM_StrcmpIgnoreCasePeer(benchmark::State& state)
{
    SetUpOnce();
    U32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strcasecmp(s_lakeNames[i % kLakes], s_lakeNames[(i + 1) % kLakes]));
        i++;
    }
}
BENCHMARK(BM_StrcmpIgnoreCasePeer);

// open prepares the screen and render draws it into the shared page. The reset afterwards leaves
// no screen state for the next benchmark's setup.
void Draw(benchmark::State& state, BOOLEAN (*open)(void), void (*render)(BITMAP*, WINDOW_SPECIFICATION_POINTER))
{
    SetUpOnce();
    if (!open()) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (auto _ : state)
        render(s_page, nullptr);
    T_NAV_EDIT_vResetState();
}

void BM_DrawWaypointList(benchmark::State& state)
{
    // The lambdas with no parameters turn the setup calls into the open callback Draw expects. The
    // selection callbacks do nothing.
    Draw(state, [] { return T_NAV_EDIT_bSelectWaypointSetup([](U32) {}, nullptr, &Select_Waypoint_to_Go_To, TRUE); },
         T_NAV_EDIT_vRender);
}
BENCHMARK(BM_DrawWaypointList)->Unit(benchmark::kMicrosecond);

void BM_DrawMixedList(benchmark::State& state)
{
    Draw(state,
         [] {
             return T_NAV_EDIT_bSelectTWRPointSetup([](ST_POINT_TYPE_INDEX*) {}, nullptr, &Nav_Select_Point_To_GoTo, TRUE,
                                                    TRUE, TRUE);
         },
         T_NAV_EDIT_vRender);
}
BENCHMARK(BM_DrawMixedList)->Unit(benchmark::kMicrosecond);

void BM_DrawAisList(benchmark::State& state)
{
    Draw(state, T_NAV_vAisTargetListSetup, T_NAV_vAisRenderTargetList);
}
BENCHMARK(BM_DrawAisList)->Unit(benchmark::kMicrosecond);

void BM_DrawLakeList(benchmark::State& state)
{
    Draw(state, [] { return T_NAV_EDIT_bSelectLakeListSetup([](U32) {}, nullptr, &Select_Lake_To_Move_Cursor_To); },
         T_NAV_EDIT_vRender);
}
BENCHMARK(BM_DrawLakeList)->Unit(benchmark::kMicrosecond);

// RIGHT then LEFT on the sort row: name to time and back, each a full re-sort.
void BM_WaypointResort(benchmark::State& state)
{
    SetUpOnce();
    H_DATABASE_bUpdateValueU32(FCID_SNWS, 0, P_NORMAL);
    if (!T_NAV_EDIT_bSelectWaypointSetup([](U32) {}, nullptr, &Select_Waypoint_to_Go_To, TRUE)) {
        state.SkipWithError("no list");
        return;
    }
    // Each message is one press of the cursor key, east for RIGHT and west for LEFT.
    MSG_KEY_CHANGE right{}, left{};
    right.key = left.key = KEY_CURSOR;
    right.state = left.state = KEY_DOWN;
    right.count = left.count = 1;
    right.cursor = CURSOR_EAST;
    left.cursor = CURSOR_WEST;
    for (auto _ : state) {
        // RIGHT followed by LEFT leaves the list in its starting order, so every iteration does
        // the same two re-sorts.
        T_NAV_EDIT_bHandleKeys(&right);
        T_NAV_EDIT_bHandleKeys(&left);
    }
    // Two re-sorts per iteration are counted as items.
    state.SetItemsProcessed(state.iterations() * 2);
    T_NAV_EDIT_vResetState();
}
BENCHMARK(BM_WaypointResort)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

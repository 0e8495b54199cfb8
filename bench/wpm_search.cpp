// A name search over a full store (2,700 waypoints, 50 routes of 20 points,
// 50 tracks, 10 groups whose headers and bodies fill the other slots)
// against the C library's strcasestr over the same candidate names; and the
// distance order of 3,000 waypoints against GeographicLib's rhumb-line
// distances of the same points with the C library's qsort.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_search.h"
#include "wpm_raw_store.h"

#ifdef TARROW_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Rhumb.hpp>
#endif

namespace {

// With these values each group holds 2700 / 10 = 270 waypoints, plus its five routes and five
// tracks.
constexpr U32 kWaypoints = 2700, kGroups = 10, kRoutePoints = 20;
// In names built by PutWaypoint, the only "b" sits just before the five digits. A name therefore
// matches this needle, ignoring case, exactly when its first digit is 1: "cAb15838" matches.
constexpr const char* kNeedle = "ab1";

std::vector<std::string> s_candidates; // every name the walk compares, in walk order
// True while the tables hold the tree. FillSort clears it when it rebuilds the store.
bool s_tree = false;


// Each call roots the store in a new temporary directory and reinitialises the database, the
// services and the tables. FillTree and FillSort therefore each start from an empty store.
void Store()
{
    char tmpl[] = "/tmp/tarrow-wpmsearch-XXXXXX";
    const std::string root = mkdtemp(tmpl);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
}

// The waypoint is written into the slot as raw bytes and depends only on i, so the same i always
// gives the same record.
WAYPOINT* PutWaypoint(U32 slot, U32 i)
{
    WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    memset(w, 0, sizeof *w);
    w->u8Status = WPT_STATUS_STORED;
    w->u32DateTime = 1500000000 + i;
    w->u8Icon = (U8)(i % 70);
    // Spread over a 200 km square around the boat at (0, 0).
    w->pt = POINT{(S32)((i * 7919u) % 200000u) - 100000, (S32)((i * 104729u) % 200000u) - 100000};
    // The name is a letter chosen by i % 26, then "Ab", then five digits. For i = 2 that gives 'c'
    // and 15,838, so "cAb15838".
    snprintf(w->sName, sizeof w->sName, "%cAb%05u", 'a' + (char)(i % 26), (i * 7919u) % 100000u);
    return w;
}

// Records go straight into the tables: a full store by the store's own
// functions would take minutes of file writes.
void FillTree()
{
    if (s_tree)
        return;
    s_tree = true;
    Store();
    const U16 rootId = T_NAV_GROUP_DATA_nGetRootGroup();
    U32 slot = 0;
    // The scan only moves forward and steps past each slot it hands out. A slot is therefore never
    // given twice, and slots behind the cursor are never looked at again.
    auto freeSlot = [&] {
        while (T_NAV_pGetWaypoint(slot)->u8Status != WPT_STATUS_FREE)
            slot++;
        return slot++;
    };
    std::vector<U16> wps;
    for (U32 i = 0; i < kWaypoints; i++) {
        const U32 s = freeSlot();
        PutWaypoint(s, i);
        wps.push_back((U16)s);
    }
    std::vector<U16> groups;
    for (U32 gi = 0; gi < kGroups; gi++) {
        // Group gi takes waypoints gi × 270 up to gi × 270 + 269.
        std::vector<U16> items(wps.begin() + gi * (kWaypoints / kGroups), wps.begin() + (gi + 1) * (kWaypoints / kGroups));
        // Group gi owns routes and tracks gi × 5 to gi × 5 + 4, so the ten groups use all 50 of
        // each.
        for (U32 r = gi * 5; r < gi * 5 + 5; r++) {
            ROUTE* rt = T_NAV_pGetRoute(r);
            memset(rt, 0, sizeof *rt);
            rt->nCount = kRoutePoints;
            rt->u32DateTime = 1500000000 + r;
            for (U32 k = 0; k < kRoutePoints; k++)
                rt->anWaypoint[k] = wps[(r * 53 + k * 17) % kWaypoints];
            snprintf(rt->sName, sizeof rt->sName, "Route %02u", r);
            items.push_back((U16)(NAV_ID_ROUTE_BASE + r));
            TRACK_HEADER* t = T_NAV_pGetTrackHeader(r);
            memset(t, 0, sizeof *t);
            t->u16Count = 3;
            t->u32DateTime = 1500000000 + r;
            snprintf(t->sName, sizeof t->sName, "Track %02u", r);
            // The track ids are offset by T_NAV_GROUP_DATA_u16Getu7UnitID() as well as by the
            // track base.
            items.push_back((U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + r));
        }
        const U32 header = freeSlot();
        // Each group has 280 items, which at twelve to a body needs 24 bodies, the last one padded
        // with NAV_ID_NONE. The header slot is taken first, so it comes before its bodies.
        PutGroupBodies(header, items, freeSlot);
        GROUP_HEADER& h = RawSlot(header)->header;
        // The remaining header fields are set here because PutGroupBodies writes only
        // u16FirstBodyIndex into the header.
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.u16ParentIndex = rootId;
        h.u32DateTime = 1500000000;
        snprintf(h.sName, sizeof h.sName, "Group %u", gi);
        groups.push_back((U16)(NAV_ID_GROUP_BASE + header));
    }
    // The links into the root go through the store's own function. A failed link is only reported,
    // and the run goes on.
    for (U16 g : groups)
        if (!T_NAV_GROUP_DATA_bAddLink(rootId, g))
            fprintf(stderr, "group %04X not linked into the root %04X\n", g, rootId);
    // The peer's names: what the walk compares, in its order.
    for (U16 g : groups) {
        // For each group the list gets the group's name, then the items of each body in chain
        // order. A route adds its own name followed by the names of its points.
        s_candidates.push_back(RawSlot(NAV_u32GroupSlot(g))->header.sName);
        for (U16 b = RawSlot(NAV_u32GroupSlot(g))->header.u16FirstBodyIndex; b != NAV_ID_NONE;
             b = RawSlot(NAV_u32GroupSlot(b))->body.u16NextIndex) {
            for (U16 item : RawSlot(NAV_u32GroupSlot(b))->body.u16Item) {
                if (item == NAV_ID_NONE)
                    continue;
                if (NAV_bIsRouteId(item)) {
                    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(item));
                    // The route name is bounded by strnlen, so a name that fills sName without a
                    // terminator is still read within the field.
                    s_candidates.push_back(std::string(r->sName, strnlen(r->sName, sizeof r->sName)));
                    for (U32 k = 0; k < r->nCount; k++)
                        s_candidates.push_back(T_NAV_pGetWaypoint(r->anWaypoint[k])->sName);
                } else if (NAV_bIsAnyTrackId(item)) {
                    s_candidates.push_back(T_NAV_pGetTrackHeader(NAV_u32TrackIndex(item))->sName);
                } else {
                    s_candidates.push_back(T_NAV_pGetWaypoint(item)->sName);
                }
            }
        }
    }
}

void BM_SearchByName(benchmark::State& state)
{
    FillTree();
    SEARCHBYMODE d{};
    strcpy(d.sName, kNeedle);
    for (auto _ : state)
        T_NAV_GROUP_vSearchData(&d, SEARCHBY_NAME);
    // Both counters are set after the loop. "found" is the list count left by the last search.
    state.counters["candidates"] = (double)s_candidates.size();
    state.counters["found"] = T_NAV_GROUP_pPage()->u16ListCount;
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMicrosecond);

// The peer: the C library's case-insensitive search over the same names.
void BM_StrcasestrNames(benchmark::State& state)
{
    FillTree();
    U32 found = 0;
    for (auto _ : state) {
        // The count is reset each iteration, so it reflects a single pass over the names.
        found = 0;
        for (const std::string& n : s_candidates)
            found += strcasestr(n.c_str(), kNeedle) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.counters["candidates"] = (double)s_candidates.size();
    state.counters["found"] = found;
}
BENCHMARK(BM_StrcasestrNames)->Unit(benchmark::kMicrosecond);

// ---- distance order of 3,000 waypoints ----

constexpr U32 kSortWaypoints = 3000;
// Entry i holds the position of the waypoint in slot i, because FillSort writes waypoint i into
// slot i.
std::vector<POSITION> s_points; // degrees of the same waypoints
POSITION s_boat{0.0, 0.0};
bool s_sortStore = false;

void FillSort()
{
    if (s_sortStore)
        return;
    s_sortStore = true;
    // Store wipes the tables that held the tree. Clearing the flag makes a later FillTree rebuild
    // it.
    s_tree = false; // the tree's slots are reused
    Store();
    // The database position is set to zero, matching s_boat at (0, 0), and the waypoints spread
    // around that point.
    H_DATABASE_bUpdateValueS32(FCID_ILAT, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, 0, P_NORMAL);
    for (U32 i = 0; i < kSortWaypoints; i++) {
        // Slots are used directly, without freeSlot, so the ids of waypoints 0 to 2999 equal their
        // slot numbers.
        const WAYPOINT* w = PutWaypoint(i, i);
        POSITION p{};
        nv_MeterToDegr(&w->pt, &p);
        s_points.push_back(p);
    }
}

// The list is reloaded outside the timed part before every sort, so each pass sorts the same
// reversed list: 2999 down to 0.
void LoadList()
{
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    for (U32 i = 0; i < kSortWaypoints; i++)
        p->au16ListIDs[i] = (U16)(kSortWaypoints - 1 - i);
    p->u16ListCount = kSortWaypoints;
}

void BM_SortByDistance(benchmark::State& state)
{
    FillSort();
    for (auto _ : state) {
        state.PauseTiming();
        LoadList();
        state.ResumeTiming();
        T_NAV_GROUP_vSortByOrder(SORTBY_DISTANCE);
    }
    state.counters["waypoints"] = T_NAV_GROUP_pPage()->u16ListCount;
}
BENCHMARK(BM_SortByDistance)->Unit(benchmark::kMicrosecond);

struct Keyed {
    double d;
    U16 id;
};
// The order is by ascending distance, with ties broken by ascending id. The doubles are compared
// rather than subtracted, and the difference of two U16 values always fits in an int.
int ByDistance(const void* a, const void* b)
{
    const Keyed* x = static_cast<const Keyed*>(a);
    const Keyed* y = static_cast<const Keyed*>(b);
    if (x->d != y->d)
        return x->d < y->d ? -1 : 1;
    return (int)x->id - (int)y->id;
}

// The peer: a rhumb-line distance per waypoint, then the C library's qsort.
void BM_RhumbQsort(benchmark::State& state)
{
    FillSort();
    std::vector<Keyed> keys(kSortWaypoints);
#ifdef TARROW_HAVE_GEOGRAPHICLIB
    const GeographicLib::Rhumb& rhumb = GeographicLib::Rhumb::WGS84();
    state.SetLabel("GeographicLib Rhumb::Inverse");
#else
    state.SetLabel("plain loop (GeographicLib missing)");
#endif
    for (auto _ : state) {
        for (U32 i = 0; i < kSortWaypoints; i++) {
            // The keys are built in the same reversed id order that LoadList gives the page.
            const U32 id = kSortWaypoints - 1 - i;
            double s12 = 0.0;
#ifdef TARROW_HAVE_GEOGRAPHICLIB
            double azi = 0.0;
            rhumb.Inverse(s_boat.lat, s_boat.lon, s_points[id].lat, s_points[id].lon, s12, azi);
#else
            const double dlat = s_points[id].lat - s_boat.lat, dlon = s_points[id].lon - s_boat.lon;
            // Without GeographicLib, degrees are turned into metres at 60 × 1852 m per degree. An
            // offset of 0.1° in latitude alone gives 11,112 m.
            s12 = 60.0 * 1852.0 * sqrt(dlat * dlat + dlon * dlon);
#endif
            keys[i] = Keyed{s12, (U16)id};
        }
        qsort(keys.data(), keys.size(), sizeof(Keyed), ByDistance);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["waypoints"] = (double)keys.size();
}
BENCHMARK(BM_RhumbQsort)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

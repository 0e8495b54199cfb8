// The waypoint manager page: one whole frame (six rows, information rows of a
// waypoint, preview pane) and the selection test of a page of six rows
// against a full selection. Yardstick: filling the 800 x 480 page once with
// memset, the least any frame costs.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/h_database.h"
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
#include "wpmanager/t_nav_group_render.h"

namespace {

// Null until SetUpOnce has finished, which makes every later call return at once.
BITMAP* s_bmp = nullptr;
// Holds the id of the innermost of the three nested groups once SetUpOnce has run.
U16 s_group = NAV_ID_NONE;

void SetUpOnce()
{
    if (s_bmp != nullptr)
        return;
    L_KERNEL_vInit();
    L_CLOCK_UseManualClock(TRUE);
    G_TRUETYPE_bInit();
    // mkdtemp creates a fresh directory on every run. The static string keeps the path given to
    // T_NAV_NVRAM_vSetRoot alive after SetUpOnce returns.
    char tmpl[] = "/tmp/tarrow-wpmbench-XXXXXX";
    static std::string root = mkdtemp(tmpl);
    H_DATABASE_vInit();
    // These database values are set before the store is rooted and initialised.
    H_DATABASE_bUpdateValueU32(FOURCC("CCST"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("IDTM"), 1600000000, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    // Three nested groups, the innermost with 300 waypoints.
    U16 parent = T_NAV_GROUP_DATA_nGetRootGroup();
    // Each pass creates a group under parent, links it there and then descends into it. After
    // three passes parent is Level2, under Level1 and Level0, and those sit under the root.
    for (int d = 0; d < 3; d++) {
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = parent;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        g.u32DateTime = 1500000000;
        snprintf(g.sName, sizeof g.sName, "Level%d", d);
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&g);
        T_NAV_GROUP_DATA_bAddLink(parent, id);
        parent = id;
    }
    s_group = parent;
    for (U32 i = 0; i < 300; i++) {
        WAYPOINT w{};
        w.u8Status = WPT_STATUS_STORED;
        w.u8Icon = (U8)(i % 83);
        w.u32DateTime = 1500000000 + i;
        // The multiply happens before the remainder. For i = 21: 21 × 997 = 20,937, and 20,937 %
        // 20,000 = 937, so x is 1,000,937.
        w.pt = POINT{(S32)(1000000 + i * 997 % 20000), (S32)(5000000 + i * 631 % 10000)};
        snprintf(w.sName, sizeof w.sName, "Point %03u", i);
        // The id T_NAV_nAddWaypoint returns is linked straight into the innermost group.
        T_NAV_GROUP_DATA_bAddLink(s_group, T_NAV_nAddWaypoint(&w, TRUE));
    }
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    p->eInputState = STATE_ITEM_LIST;
    p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    p->u16CurrentGroupPathDepth = 4;
    T_NAV_GROUP_bEnterGroup(s_group, NAV_ID_NONE);
    T_NAV_GROUP_vGenerateGroupPath(s_group);
    T_NAV_GROUP_vSwitchToBrowseMode();
    // The input state is set again after the switch to browse mode, so the frame is drawn in the
    // item-list state whatever the switch left.
    p->eInputState = STATE_ITEM_LIST;
    p->u16HighlightIndex = 2;
    s_bmp = G_BUFFERS_pCreateFullScreenBitmap();
    // A page with fewer than six rows would time a lighter frame, so the run stops with exit
    // status 1 instead.
    if (p->u16ShowItemsCount != GROUP_MGR_ROWS_PER_PAGE) {
        fprintf(stderr, "wpm bench: the page did not fill (%u rows)\n", p->u16ShowItemsCount);
        exit(1);
    }
}

void BM_ManagerFrame(benchmark::State& state)
{
    SetUpOnce();
    // A zeroed window specification is used unchanged on every frame.
    WINDOW_SPECIFICATION ws{};
    for (auto _ : state) {
        T_NAV_GROUP_vRender(s_bmp, &ws);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMillisecond);

void BM_PageFillYardstick(benchmark::State& state)
{
    SetUpOnce();
    for (auto _ : state) {
        // The byte count comes from the bitmap's own dimensions times sizeof(COLOR), not from
        // fixed numbers.
        memset(s_bmp->pBuffer, 0x5A, (size_t)s_bmp->__u32PixelWidthOfBuffer * s_bmp->__u32PixelHeightOfBuffer * sizeof(COLOR));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PageFillYardstick)->Unit(benchmark::kMillisecond);

// Six rows against 3,100 selected entries, none of which matches: every
// entry is compared with the row, its directory and the groups above.
void BM_SelectionOfSixRows(benchmark::State& state)
{
    SetUpOnce();
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    p->u16SelectedCount = GROUP_MGR_LIST_SIZE;
    for (U32 i = 0; i < GROUP_MGR_LIST_SIZE; i++) {
        // The ids cycle through 2000 to 2899, so each value appears several times among the
        // selected entries. Every entry has no parent.
        p->au16SelectedIDs[i] = (U16)(2000 + i % 900);
        p->au16SelectedIDParents[i] = NAV_ID_NONE;
    }
    // The innermost group's own parent is passed along with the group for each row.
    const U16 parent = T_NAV_pGetGroupSlot(s_group)->header.u16ParentIndex;
    for (auto _ : state) {
        int n = 0;
        // Each result counts as 0 or 1, so n ends between 0 and 6.
        for (U16 row = 0; row < 6; row++)
            n += T_NAV_GROUP_bItemSelected(p->au16ShowItemIDs[row], s_group, parent);
        benchmark::DoNotOptimize(n);
    }
    // The selection is emptied afterwards, so BM_ManagerFrame, run in the same process, draws
    // without it.
    p->u16SelectedCount = 0;
}
BENCHMARK(BM_SelectionOfSixRows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

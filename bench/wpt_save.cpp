// Saving an edited waypoint from its form: the form's checks (name trimmed,
// position texts compared), the write of the slot and its file in the flash
// folder (a temporary folder here), and the listing of the directory again.
// Two runs: a rename with the position text untouched, and a rename with a
// typed position that is parsed and converted.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_wpt.h"

namespace {

U16 s_wp = NAV_ID_NONE;

void SetUpOnce()
{
    if (s_wp != NAV_ID_NONE)
        return;
    char tmpl[] = "/tmp/tarrow-wptbench-XXXXXX";
    const std::string root = mkdtemp(tmpl);
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SIPF, 6, P_NORMAL);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_DATA_vInstallServices();
    T_NAV_vInitTracksWaypointsRoutes();
    const U16 rootGroup = T_NAV_GROUP_DATA_nGetRootGroup();
    // A directory of 50 waypoints, as the page lists it again after the save.
    for (int i = 0; i < 50; i++) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.u32DateTime = 1500000000 + i;
        w.pt = POINT{-9337456 + 100 * i, 4048920};
        snprintf(w.sName, sizeof w.sName, "W%03d", i);
        const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        T_NAV_GROUP_DATA_bAddLink(rootGroup, s);
        if (i == 17)
            s_wp = s;
    }
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    p->eInputState = STATE_ITEM_LIST;
    p->eMode = MODE_BROWSE;
    p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    T_NAV_GROUP_bEnterGroup(rootGroup, s_wp);
    T_NAV_GROUP_vEditWaypoint(0);
}

POPUP_EDIT_WINDOW* Form() { return reinterpret_cast<POPUP_EDIT_WINDOW*>(T_NAV_GROUP_pPage()->pPopupWindow); }

void Run(benchmark::State& state, bool typedPosition)
{
    SetUpOnce();
    POPUP_EDIT_WINDOW* w = Form();
    if (w == nullptr) {
        state.SkipWithError("the form did not open");
        return;
    }
    EDIT_FIELD* f = w->pEditFields;
    char lat[64];
    memcpy(lat, f[4].value_string, sizeof lat);
    int n = 0;
    for (auto _ : state) {
        snprintf(f[0].value_string, 12, n++ & 1 ? "ANCHOR  " : "MOORING ");
        if (typedPosition)
            f[4].value_string[3] = (char)('0' + (n & 7)); // a typed degree digit
        if (!w->pUpdateDataFunc(w) || !w->pSaveFunc(w->pData, w->u32Index)) {
            state.SkipWithError("the save was refused");
            break;
        }
    }
    memcpy(f[4].value_string, lat, sizeof lat);
}

void BM_SaveEditedWaypointRename(benchmark::State& state) { Run(state, false); }
void BM_SaveEditedWaypointTypedPosition(benchmark::State& state) { Run(state, true); }

} // namespace

BENCHMARK(BM_SaveEditedWaypointRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveEditedWaypointTypedPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// The chart-information task's searches of the port-services directories
// while the chart task reloads the charts: a search under way holds the
// reload off, and one begun meanwhile finds nothing. A program of its own,
// run again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "chart/t_chart_info.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"

namespace {

// A directory with one port, rewritten by each reload: its place always
// has y = 2x.
struct RACE_TABLE {
    S32 x;
    S32 y;
    S32 filter;
};
RACE_TABLE s_table;
std::atomic<int> s_foreign{0}; // searches that met a directory not in the tables

RACE_TABLE* Of(BPTABLE* t) { return reinterpret_cast<RACE_TABLE*>(t); }
bool InTables(BPTABLE* t) { return T_CHART_pState()->pBluePagesTable[3] == t; }

U32 SetFilters(BPTABLE* t, S32 qualifier, S32)
{
    Of(t)->filter = qualifier;
    return BP_STATUS_OK;
}

U32 Closest(BPTABLE* t, S32, S32, BP_CODE_LIST* codes, U32)
{
    if (!InTables(t))
        s_foreign++;
    codes->u32Count = Of(t)->filter == PORT ? 1 : 0;
    codes->as32Codes[0] = 1;
    return BP_STATUS_OK;
}

U32 Coord(BPTABLE* t, S32, S32 out[2])
{
    if (!InTables(t))
        s_foreign++;
    out[0] = Of(t)->x;
    out[1] = Of(t)->y;
    return BP_STATUS_OK;
}

void Drain(MBOX box)
{
    while (MsgHeader* m = L_MBOX_Receive(box))
        H_MEMORY_vDumpMail(m);
}

S32 Item(FOURCHARID id)
{
    S32 v = 0;
    H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
    return v;
}

TEST(ChartInfoSearch, NearestPortWhileTheChartTaskReloads)
{
    static std::once_flag once;
    std::call_once(once, [] { L_KERNEL_vInit(); });
    H_DATABASE_vInit();
    T_CHART_vResetStateForTest();
    T_CHART_INFO_TASK_SERVICES svc = {};
    svc.pfnSetSiteFilters = SetFilters;
    svc.pfnGetClosestPortCodes = Closest;
    svc.pfnGetPortCoord = Coord;
    T_CHART_INFO_vSetServices(&svc);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, 1000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 2000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    s_table = RACE_TABLE{1, 2, 0};
    T_CHART_pState()->pBluePagesTable[3] = reinterpret_cast<BPTABLE*>(&s_table);
    s_foreign = 0;

    // The chart task: each reload empties the tables, writes the directory
    // anew and puts it back.
    std::atomic<bool> done{false};
    static std::atomic<int> searches;
    searches = 0;
    std::thread chart([&] {
        for (S32 k = 2; k < 300 || searches.load() < 200; k++) {
            T_CHART_vBeginTablesReload();
            T_CHART_pState()->pBluePagesTable[3] = nullptr;
            s_table = RACE_TABLE{k, 2 * k, 0};
            T_CHART_pState()->pBluePagesTable[3] = reinterpret_cast<BPTABLE*>(&s_table);
            T_CHART_vEndTablesReload();
            std::this_thread::yield();
        }
        done = true;
    });
    // The chart-information task searches meanwhile.
    static int found, torn;
    found = torn = 0;
    static std::atomic<bool>* s_done;
    static std::promise<void>* s_end;
    std::promise<void> end;
    s_done = &done;
    s_end = &end;
    L_TASK_SetEntry(CHARTINFOTASK, [] {
        while (!*s_done || searches < 50) {
            H_DATABASE_vDeleteEntry(FCID_ICLN);
            T_CHART_INFO_vHandleChartInfoMenuSelection(INFO_MENU_NEAREST_PORT);
            searches++;
            if (Item(FCID_ICLN) != 0) {
                found++;
                if (Item(FCID_ICLT) != 2 * Item(FCID_ICLN))
                    torn++;
            }
            Drain(M_CHART_INFO);
            Drain(M_MENU);
        }
        s_end->set_value();
    });
    ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
    end.get_future().get();
    L_TASK_SetEntry(CHARTINFOTASK, nullptr);
    chart.join();
    EXPECT_EQ(0, s_foreign.load()) << "a search read a directory the reload had taken out";
    EXPECT_EQ(0, torn) << "a port's place of two reloads";
    EXPECT_GT(found, 0);

    T_CHART_INFO_vSetServices(nullptr);
    T_CHART_vResetStateForTest();
    H_DATABASE_vInit();
}

} // namespace

// The chart-information task's searches of the port-services directories
// while the chart task reloads the charts, and while it draws its port
// symbols from the same directories: a search under way holds the reload
// off, one begun meanwhile finds nothing, and each sets its filter in a
// table of its own. A program of its own, run again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "chart/symbols_pane.h"
#include "chart/t_chart_deco.h"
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

// The chart decorations' two questions of the chart source, whose module
// this program does not build: a plain chart card, not the showroom mode.
BOOLEAN U_CHART_GENERIC_bIsPOSMode(void) { return FALSE; }
BOOLEAN U_CHART_GENERIC_bIsChartRudiraras(void) { return TRUE; }

namespace {

// A directory rewritten by each reload: a port whose place always has
// y = 2x (code 1), and a tide station nearer the boat (code 2). A query's
// filter is in the table it is given.
struct RACE_TABLE {
    const RACE_TABLE* of; // the chart tables' own, which a query's table is taken from
    S32 x;
    S32 y;
    S32 filter;
};
RACE_TABLE s_table;
std::atomic<int> s_foreign{0}; // searches that met a directory not in the tables

RACE_TABLE* Of(BPTABLE* t) { return reinterpret_cast<RACE_TABLE*>(t); }
BPTABLE* AsTable(RACE_TABLE* t) { return reinterpret_cast<BPTABLE*>(t); }
bool InTables(BPTABLE* t) { return AsTable(&s_table) == T_CHART_pState()->pBluePagesTable[3] && Of(t)->of == &s_table; }
RACE_TABLE Directory(S32 x) { return RACE_TABLE{&s_table, x, 2 * x, VOID_QUALIFIER}; }

U32 SetFilters(BPTABLE* t, S32 qualifier, S32)
{
    Of(t)->filter = qualifier;
    return BP_STATUS_OK;
}

U32 Closest(BPTABLE* t, S32, S32, BP_CODE_LIST* codes, U32)
{
    if (!InTables(t))
        s_foreign++;
    const S32 filter = Of(t)->filter;
    codes->u32Count = filter == PORT || filter == GENERIC_SITE ? 1 : 0;
    codes->as32Codes[0] = filter == PORT ? 1 : 2;
    return BP_STATUS_OK;
}

U32 Coord(BPTABLE* t, S32 code, S32 out[2])
{
    if (!InTables(t))
        s_foreign++;
    out[0] = Of(t)->x + (code == 2 ? 5 : 0);
    out[1] = Of(t)->y;
    return BP_STATUS_OK;
}

// The chart task's side of the same directory: its symbols' walk.
T_CHART_SERVICES ChartPortServices()
{
    T_CHART_SERVICES s = {};
    chart_test::FakePortQueries<RACE_TABLE>(&s.port);
    s.port.pfnSetSiteFilters = [](BPTABLE* t) -> BOOLEAN {
        return SetFilters(t, GENERIC_SITE, ALL_SITES) == BP_STATUS_OK;
    };
    s.port.pfnSiteCount = [](BPTABLE*) { return 2u; };
    s.port.pfnGetSiteQualifier = [](BPTABLE* t, U32 j) -> S32 {
        return Of(t)->filter != GENERIC_SITE ? VOID_QUALIFIER : j == 0 ? PORT : TIDE_STATION;
    };
    s.port.pfnGetPortCoord = [](BPTABLE* t, U32 j, POINT* pt) -> BOOLEAN {
        S32 xy[2];
        Coord(t, (S32)j + 1, xy);
        *pt = POINT{xy[0], xy[1]};
        return TRUE;
    };
    return s;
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

// "Nearest Port" as the chart-information task runs it: the port's place, or
// (0, 0) when none was found.
POINT SearchNearestPort()
{
    H_DATABASE_vDeleteEntry(FCID_ICLN);
    H_DATABASE_vDeleteEntry(FCID_ICLT);
    T_CHART_INFO_vHandleChartInfoMenuSelection(INFO_MENU_NEAREST_PORT);
    Drain(M_CHART_INFO);
    Drain(M_MENU);
    return POINT{Item(FCID_ICLN), Item(FCID_ICLT)};
}

// The directory in slot 3 of the chart tables, the boat at (1000, 2000).
class ChartInfoSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        const T_CHART_SERVICES ports = ChartPortServices();
        T_CHART_vSetServices(&ports);
        T_CHART_INFO_TASK_SERVICES svc = {};
        svc.pfnSetSiteFilters = SetFilters;
        svc.pfnGetClosestPortCodes = Closest;
        svc.pfnGetPortCoord = Coord;
        T_CHART_INFO_vSetServices(&svc);
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, 1000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 2000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        s_table = Directory(1);
        T_CHART_pState()->pBluePagesTable[3] = AsTable(&s_table);
        s_foreign = 0;
    }
    void TearDown() override
    {
        L_TASK_SetEntry(CHARTINFOTASK, nullptr);
        L_TASK_SetEntry(CHARTTASK, nullptr);
        T_CHART_INFO_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
        H_DATABASE_vInit();
    }
};

TEST_F(ChartInfoSearch, NearestPortWhileTheChartTaskReloads)
{
    // The chart task: each reload empties the tables, writes the directory
    // anew and puts it back.
    std::atomic<bool> done{false};
    static std::atomic<int> searches;
    searches = 0;
    std::thread chart([&] {
        for (S32 k = 2; k < 300 || searches.load() < 200; k++) {
            T_CHART_vBeginTablesReload();
            T_CHART_pState()->pBluePagesTable[3] = nullptr;
            s_table = Directory(k);
            T_CHART_pState()->pBluePagesTable[3] = AsTable(&s_table);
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
            const POINT port = SearchNearestPort();
            searches++;
            if (port.x != 0) {
                found++;
                if (port.y != 2 * port.x)
                    torn++;
            }
        }
        s_end->set_value();
    });
    ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
    end.get_future().get();
    chart.join();
    EXPECT_EQ(0, s_foreign.load()) << "a search read a directory the reload had taken out";
    EXPECT_EQ(0, torn) << "a port's place of two reloads";
    EXPECT_GT(found, 0);
}

// The chart task draws its port symbols (every kind of site) from the
// directory again and again while the chart-information task asks for the
// nearest port: each search finds the port, never the nearer tide station.
TEST_F(ChartInfoSearch, NearestPortWhileTheChartTaskDrawsItsSymbols)
{
    s_table = Directory(1000);
    T_CHART_pState()->nNumCharts = 4;
    static std::atomic<bool> s_searched;
    static std::promise<void>* s_drawn;
    static std::promise<void>* s_searchedAll;
    static int wrong, found;
    s_searched = false;
    wrong = found = 0;
    std::promise<void> drawn, searched;
    s_drawn = &drawn;
    s_searchedAll = &searched;
    L_TASK_SetEntry(CHARTTASK, [] {
        chart_test::SymbolsPane<32, 32> pane({1000, 2000});
        while (!s_searched.load())
            T_CHART_eRenderBluePageInfo(&pane.nvi);
        s_drawn->set_value();
    });
    L_TASK_SetEntry(CHARTINFOTASK, [] {
        for (int k = 0; k < 200; k++) {
            const POINT port = SearchNearestPort();
            found += port.x != 0;
            wrong += port.x != 0 && port.x != 1000;
        }
        s_searched = true;
        s_searchedAll->set_value();
    });
    ASSERT_EQ(0, L_TASK_Start(CHARTTASK));
    ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
    searched.get_future().get();
    drawn.get_future().get();
    EXPECT_EQ(0, wrong) << "a tide station for the nearest port";
    EXPECT_EQ(200, found);
    EXPECT_EQ(0, s_foreign.load());
}

} // namespace

// The chart-information task's "Nearest Port", "Nearest Tide Station" and
// "Nearest Current Station" over a written port-services section, through the
// port services installed as the unit installs them: each finds its site and
// moves the cursor there; a pulled card finds nothing; the chart task's symbols
// drawn from the same directory in the middle of a search leave its filter be.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>

#include "chart/symbols_pane.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_info.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "portinfo/bp_chart.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

std::function<void()>* g_body = nullptr;
std::promise<void>* g_done = nullptr;
void Trampoline()
{
    (*g_body)();
    g_done->set_value();
}

void Drain(MBOX box)
{
    while (MsgHeader* m = L_MBOX_Receive(box))
        H_MEMORY_vDumpMail(m);
}

const ARRAY_OF_STRING_PTRS* g_note = nullptr;

class NearestSites : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
        });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        Drain(M_MENU);
        Drain(M_CHART_INFO);
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            L_SEMA_SetPending(s);
        T_CHART_SERVICES chart = {};
        BP_CHART_vFillPortServices(&chart.port);
        T_CHART_vSetServices(&chart);
        T_CHART_INFO_TASK_SERVICES svc = {};
        svc.pfnSetNavUINote = [](const ARRAY_OF_STRING_PTRS* t) { g_note = t; };
        BP_CHART_vFillInfoServices(&svc);
        T_CHART_INFO_vSetServices(&svc);
        g_note = nullptr;

        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 2, 0x200);
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, m_card.Open(ChartFile(SmallSection().Build(), 0x200), "N.NV2")), BP_OK);
        T_CHART_pState()->pBluePagesTable[3] = &m_t;
    }
    void TearDown() override
    {
        T_CHART_INFO_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
        Drain(M_MENU);
        Drain(M_CHART_INFO);
        H_DATABASE_vInit();
    }
    static void Choose(void (*action)(void))
    {
        action();
        std::function<void()> body = T_CHART_INFO_vHandleMail;
        std::promise<void> done;
        g_body = &body;
        g_done = &done;
        L_TASK_SetEntry(CHARTINFOTASK, Trampoline);
        ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
        done.get_future().get();
        L_TASK_SetEntry(CHARTINFOTASK, nullptr);
    }
    static S32 S(FOURCHARID id)
    {
        S32 v = -1;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }
    CardFile m_card;
    BPTABLE m_t;
};

TEST_F(NearestSites, EachMenuFindsItsSiteAndMovesTheCursor)
{
    const struct {
        void (*action)(void);
        S32 x, y;
    } cases[] = {{T_CHART_INFO_vChartInfoNearestPort, 1000000, 5000000},
                 {T_CHART_INFO_vChartInfoNearestTide, 1010000, 5000000},
                 {T_CHART_INFO_vChartInfoNearestCurrent, 990000, 5005000}};
    for (const auto& c : cases) {
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, 1003000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 5000000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        Choose(c.action);
        EXPECT_EQ(S(FCID_ICLN), c.x);
        EXPECT_EQ(S(FCID_ICLT), c.y);
        EXPECT_EQ(g_note, nullptr);
    }
}

TEST_F(NearestSites, APulledCardFindsNothing)
{
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, 1003000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 5000000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    m_card.Pull();
    Choose(T_CHART_INFO_vChartInfoNearestPort);
    EXPECT_EQ(S(FCID_ICLN), -1); // the cursor stayed
    EXPECT_EQ(g_note, &No_Ports);
}

// The chart task's port symbols, drawn from every directory of the tables.
void DrawSymbolsAsTheChartTask()
{
    static chart_test::SymbolsPane<64, 48>* s_pane;
    static std::promise<void>* s_drawn;
    chart_test::SymbolsPane<64, 48> pane({1000000, 5000000});
    std::promise<void> drawn;
    s_pane = &pane;
    s_drawn = &drawn;
    L_TASK_SetEntry(CHARTTASK, [] {
        T_CHART_eRenderBluePageInfo(&s_pane->nvi);
        s_drawn->set_value();
    });
    ASSERT_EQ(0, L_TASK_Start(CHARTTASK));
    drawn.get_future().get();
    L_TASK_SetEntry(CHARTTASK, nullptr);
}

// The search's port filter is set; the chart task draws its symbols (which
// asks for every kind of site) before the search asks for the nearest.
U32 PortFilterThenSymbols(BPTABLE* pTable, S32 s32Qualifier, S32 s32SiteType)
{
    const U32 e = BP_CHART_u32SetSiteFilters(pTable, s32Qualifier, s32SiteType);
    DrawSymbolsAsTheChartTask();
    return e;
}

TEST_F(NearestSites, ThePortFilterHoldsWhileTheChartTaskDrawsItsSymbols)
{
    T_CHART_INFO_TASK_SERVICES svc = {};
    svc.pfnSetNavUINote = [](const ARRAY_OF_STRING_PTRS* t) { g_note = t; };
    BP_CHART_vFillInfoServices(&svc);
    svc.pfnSetSiteFilters = PortFilterThenSymbols;
    T_CHART_INFO_vSetServices(&svc);
    T_CHART_pState()->nNumCharts = 4;
    // The tide station Bravo 2 km off, the port Alpha 8 km.
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, 1008000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 5000000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    Choose(T_CHART_INFO_vChartInfoNearestPort);
    EXPECT_EQ(S(FCID_ICLN), 1000000) << "not the port";
    EXPECT_EQ(S(FCID_ICLT), 5000000);
    EXPECT_EQ(g_note, nullptr);
}

} // namespace

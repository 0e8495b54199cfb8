// The chart modules' shared types and state link together, and the state
// starts as the chart task expects it.
#include <gtest/gtest.h>

#include <optional>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "support/t_clock_drive.h"

namespace {

TEST(ChartState, ResetGivesStartUpValues)
{
    T_CHART_STATE* p = T_CHART_pState();
    p->s32OverlayLayerIndex = 7;
    p->eSlotType[1] = SHOALBOOK;
    p->u8DepthweaveUserDataAlphaR = 3;
    p->nNumCharts = 4;
    T_CHART_vResetStateForTest();

    EXPECT_EQ(CHART_SELECT_AUTO, p->ChartSelect);
    EXPECT_EQ(UNKNOWN, p->eSlotType[0]);
    EXPECT_EQ(UNKNOWN, p->eSlotType[1]);
    EXPECT_EQ(0u, p->u32BaseLayerIndex);
    EXPECT_EQ(-1, p->s32OverlayLayerIndex);
    EXPECT_EQ(-1, p->s32OverlayLayerIndexR);
    EXPECT_EQ(255, p->u8DepthweaveUserDataAlpha);
    EXPECT_EQ(255, p->u8DepthweaveUserDataAlphaR);
    EXPECT_TRUE(p->GillmapOverlayOnOff);
    EXPECT_FALSE(p->bChartsAvailable);
    EXPECT_EQ(0, p->nNumCharts);
    EXPECT_EQ(nullptr, p->MapDirectory[T_CHART_MAX_CHARTS - 1]);
}

BOOLEAN ChartViewAlways(S32) { return TRUE; }

TEST(ChartState, ServicesStartEmptyAndAreCopiedIn)
{
    T_CHART_vResetStateForTest();
    ASSERT_NE(nullptr, T_CHART_pServices());
    EXPECT_EQ(nullptr, T_CHART_pServices()->nav.pfnIsMyChartView);

    T_CHART_SERVICES s{};
    s.nav.pfnIsMyChartView = ChartViewAlways;
    T_CHART_vSetServices(&s);
    s.nav.pfnIsMyChartView = nullptr; // the installed table is a copy
    EXPECT_EQ(&ChartViewAlways, T_CHART_pServices()->nav.pfnIsMyChartView);

    T_CHART_vSetServices(nullptr);
    EXPECT_EQ(nullptr, T_CHART_pServices()->nav.pfnIsMyChartView);
}

// The era a reader notes inside its reads names the tables it reads, also
// while a reload waits for it; once that reload has put the new tables in
// place the era is another.
TEST(ChartState, TheEraNamesTheTablesAReaderSees)
{
    U32 before = 0, waiting = 0;
    std::optional<tsupport::ClockThread> reload; // let go as the reads below end
    {
        const T_CHART_READS_SCOPE reads;
        ASSERT_TRUE(reads.In());
        before = T_CHART_u32ChartTablesEra();
        reload.emplace([] {
            T_CHART_vBeginTablesReload();
            T_CHART_vEndTablesReload();
        });
        ASSERT_TRUE(chart_test::ReloadBegins(5000)) << "new reads still begin: the reload never began";
        waiting = T_CHART_u32ChartTablesEra();
    }
    ASSERT_TRUE(reload->WaitUntilDone(5000)) << "the reload still waits after the reads ended";
    reload->Finish();
    EXPECT_EQ(before, waiting) << "the era of tables not set up yet";
    EXPECT_NE(waiting, T_CHART_u32ChartTablesEra());
}

// The switch starts on the built-in base map (as after its reset: other tests move it).
TEST(ChartState, SwitchStartsOnTheBaseMap)
{
    U_CHART_GENERIC_vResetForTest();
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartVantelo());
}

} // namespace

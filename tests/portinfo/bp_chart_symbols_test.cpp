// The chart's port, tide and current symbols over a written section, through
// the port services installed as the unit installs them; a card pulled during
// the walk leaves the image unfinished.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>

#include "chart/symbols_pane.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "core/h_database.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"
#include "kernel/l_kernel.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "portinfo/bp_chart.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

constexpr S32 W = 320, H = 240;

std::function<void()>* g_body = nullptr;
std::promise<void>* g_done = nullptr;
void Trampoline()
{
    (*g_body)();
    g_done->set_value();
}

// Runs body as the chart task (its recovery point is its own).
void AsChartTask(std::function<void()> body)
{
    std::promise<void> done;
    g_body = &body;
    g_done = &done;
    L_TASK_SetEntry(CHARTTASK, Trampoline);
    ASSERT_EQ(0, L_TASK_Start(CHARTTASK));
    done.get_future().get();
    L_TASK_SetEntry(CHARTTASK, nullptr);
}

class Symbols : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        T_CHART_vResetStateForTest();
        T_CHART_SERVICES s = {};
        BP_CHART_vFillPortServices(&s.port);
        T_CHART_vSetServices(&s);
        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 2, 0x200);
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, m_card.Open(ChartFile(SmallSection().Build(), 0x200), "Y.NV2")), BP_OK);
        T_CHART_pState()->pBluePagesTable[0] = &m_t;
        T_CHART_pState()->nNumCharts = 1;
        // One-pixel-wide symbols in a colour of their own for the three slots.
        static const U8 symbol[] = {0x10, 0, 0, 0, 0x10, 0, 0, 0};
        for (SINT slot : {10, 11, 12})
            ASSERT_EQ(gr_InitBitmap(symbol, slot, 1, 2, 8, 1), GR_SUCCESS);
        memcpy(m_saved, gCOLOR_pcolColorTable, sizeof m_saved);
        for (int i = 0; i < 16; i++)
            gCOLOR_pcolColorTable[148 + i] = (COLOR)0xF800;
        gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    }
    void TearDown() override
    {
        memcpy(gCOLOR_pcolColorTable, m_saved, sizeof m_saved);
        T_CHART_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
    }
    // Pixels set in the 40 by 40 square round a screen point.
    int Around(S32 x, S32 y) const
    {
        int n = 0;
        for (S32 j = y - 20; j < y + 20; j++)
            for (S32 i = x - 20; i < x + 20; i++)
                if (i >= 0 && i < W && j >= 0 && j < H && reinterpret_cast<const U16*>(m_pane.au32Buf)[j * W + i] != 0)
                    n++;
        return n;
    }
    CardFile m_card;
    BPTABLE m_t;
    chart_test::SymbolsPane<W, H> m_pane{{1000000, 5002000}};
    NAV_VIEW_INFO& m_nvi = m_pane.nvi;
    COLOR m_saved[256];
};

TEST_F(Symbols, DrawnAtTheSitesAndUnfinishedWhenTheCardGoes)
{
    ERRORCODE e = 0;
    AsChartTask([&] { e = T_CHART_eRenderBluePageInfo(&m_nvi); });
    EXPECT_EQ(e, T_CHART_STATUS_DONE);
    // Port Alpha 20 px below the centre, the tide station 100 px right of it.
    const int port = Around(W / 2, H / 2 + 20), tide = Around(W / 2 + 100, H / 2 + 20), none = Around(40, 40);
    EXPECT_GT(port, 0);
    EXPECT_GT(tide, 0);
    EXPECT_EQ(none, 0);

    m_card.Pull();
    AsChartTask([&] { e = T_CHART_eRenderBluePageInfo(&m_nvi); });
    EXPECT_EQ(e, T_CHART_STATUS_ABORTED);
}

// The unit's own port, tide and current art keeps its see-through ground on a pane
// whose context has transparency off (no map drawn under it): only the figures show.
TEST_F(Symbols, TheirGroundStaysSeeThrough)
{
    ASSERT_EQ(GR_ART_eInstallNavigationArt(), GR_SUCCESS);
    ASSERT_EQ(gr_SetTranspAttr(&m_nvi.GrContext, GR_PATTERN_OFF, 7), GR_SUCCESS);
    ERRORCODE e = 0;
    AsChartTask([&] { e = T_CHART_eRenderBluePageInfo(&m_nvi); });
    EXPECT_EQ(e, T_CHART_STATUS_DONE);
    const int port = Around(W / 2, H / 2 + 20), tide = Around(W / 2 + 100, H / 2 + 20);
    EXPECT_GT(port, 20);
    EXPECT_LT(port, 25 * 25 / 2) << "the port's 25 x 25 ground was printed";
    EXPECT_GT(tide, 10);
    EXPECT_LT(tide, 20 * 20 / 2) << "the tide station's 20 x 20 ground was printed";
}

} // namespace

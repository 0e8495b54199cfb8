// The switch's contour-tracing entry on a lake card with a round basin: the
// library's pairs arrive in the caller's arrays of two, and the record is the
// library's pick of the 10 foot contour.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_roveo.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

namespace {

TEST(SwitchPilot, PairsLandInArraysOfTwo)
{
    static std::once_flag once;
    std::call_once(once, [] { L_KERNEL_vInit(); });
    tsupport::ClockMode clock(true);
    H_DATABASE_vInit();
    T_CHART_vResetStateForTest();
    U_CHART_GENERIC_vResetForTest();
    chart_test::DeviceRoot dev; // the card by its short unit path, whatever the temporary folder's length
    const std::string root = dev.Card(0, "");
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY +
                            " --fonts-only --tile-pattern basin --missing-cell -1 " + root + " > /dev/null";
    ASSERT_EQ(0, system(cmd.c_str()));
    std::vector<unsigned char> heap(16 << 20);
    ASSERT_EQ(1, ClSetHeap(heap.data(), unsigned(heap.size())));
    ClInstanceHandle inst = ClCreateInstance("/mnt/mmc0/");
    ASSERT_NE(nullptr, inst);
    U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(inst);

    // On the basin's 10 foot contour, east of its centre.
    DPOINT p = {501000 + 900 * sqrt(0.5), 5501000};
    ConvertUTMtoLatLon(&p, 32, 1);
    constexpr int kGuard = 0x5A5A5A5A;
    int az[4], deeper[4], picked[4];
    for (int* a : {az, deeper, picked})
        for (int i = 0; i < 4; ++i)
            a[i] = kGuard;
    char text[CL_ROVEO_TEXT] = {};
    int depth = 0;
    RoveoTrace* r = static_cast<RoveoTrace*>(
        U_CHART_GENERIC_vSBKPilotInit(p.y, p.x, 40, 50, text, &depth, az + 1, deeper + 1, picked + 1));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(10, depth);
    EXPECT_STREQ("10 feet", text);
    for (int* a : {az, deeper, picked}) {
        EXPECT_EQ(kGuard, a[0]);
        EXPECT_EQ(kGuard, a[3]);
        EXPECT_NE(kGuard, a[1]);
        EXPECT_NE(kGuard, a[2]);
    }
    SBKRoveoClear(r);
    U_CHART_GENERIC_vResetForTest();
    ClDestroyInstance(inst);
    void* back = nullptr;
    ClReleaseHeap(&back);
    T_CHART_vResetStateForTest();
    H_DATABASE_vInit();
}

} // namespace

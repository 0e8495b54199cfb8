// The switch's listing of the lake chart's texts at a point: the library's
// lines cut into pieces at tab and line feed, in order, then NULL; the range
// and scale passed from "ICPM", and 1 m per pixel without it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

namespace {

class SwitchListing : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    chart_test::DeviceRoot dev; // the card by its short unit path, whatever the temporary folder's length
    std::string root;
    std::vector<unsigned char> heap = std::vector<unsigned char>(4 << 20);
    ClInstanceHandle inst = nullptr;
    double lat = 0, lon = 0;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        root = dev.Card(0, "");
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + root + " > /dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        // Navaid 7 of the card is described in the object list.
        std::ofstream(root + "Shoalbk/mnobjlst.txt", std::ios::binary) << "|7,Depth\t12 ft\nBottom\tRock\r";
        ASSERT_EQ(1, ClSetHeap(heap.data(), unsigned(heap.size())));
        inst = ClCreateInstance("/mnt/mmc0/");
        ASSERT_NE(nullptr, inst);
        U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(inst);
        // Where the card's four finest cells meet, navaids 100 m round it.
        DPOINT p = {501000, 5501000};
        ConvertUTMtoLatLon(&p, 32, 1);
        lat = p.y;
        lon = p.x;
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vResetForTest();
        ClDestroyInstance(inst);
        void* back = nullptr;
        ClReleaseHeap(&back);
        T_CHART_vResetStateForTest();
        H_DATABASE_vInit();
    }
    // "ICPM" for a chart of mpp metres per pixel at the point.
    void SetScale(double mpp)
    {
        POSITION pos = {lat, lon};
        POINT pt = {};
        nv_DegrToMeter(&pos, &pt);
        const double s = U_NAV_u16ScalingMMPerKm(pt.y);
        H_DATABASE_bUpdateValueS32(FCID_ICPM, S32(1024.0 / s * 1048576.0 / mpp), P_NORMAL);
    }
    std::vector<std::string> Pieces()
    {
        std::vector<std::string> out;
        if (!U_CHART_GENERIC_bEnumChartInfoBegin(lat, lon))
            return {"(not started)"};
        for (int guard = 0; guard < 20; ++guard) {
            const char* piece = U_CHART_GENERIC_pcEnumChartInfoNext();
            if (piece == nullptr)
                break;
            out.emplace_back(piece);
        }
        U_CHART_GENERIC_pcEnumChartInfoEnd();
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(SwitchListing, LinesCutAtTabsAndLineFeeds)
{
    SetScale(20); // 25 pixels: 500 m
    const unsigned before = ClFreeMemorySize();
    EXPECT_EQ((V{"10 feet ", "Private dock, 4 ft", "Depth", "12 ft", "Bottom", "Rock"}), Pieces());
    EXPECT_EQ(before, ClFreeMemorySize()); // the listing was ended
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcEnumChartInfoNext());
}

// Without "ICPM": 20 m round the point at 1 m per pixel, so the depth alone.
TEST_F(SwitchListing, WithoutAScaleTwentyMetresRound)
{
    EXPECT_EQ((V{"10 feet "}), Pieces());
}

TEST_F(SwitchListing, AnotherSourceListsNothing)
{
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    EXPECT_EQ((V{"(not started)"}), Pieces());
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcEnumChartInfoNext());
}

} // namespace

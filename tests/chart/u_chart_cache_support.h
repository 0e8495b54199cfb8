// The chart cache's test fixture, shared by the chart program and the race
// program: a fresh cache, a patterned chart file on card 0, reads through the
// engine's port.
#pragma once
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>

#include "chart/u_chart_cache.h"
#include "chart_files.h"

namespace chart_test {

constexpr uint32_t BLOCK = 16384;
constexpr uint32_t PATTERN_SIZE = 3 * BLOCK + 100; // last block partly filled

class ChartCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_CHART_CACHE_vInit();
        m_pattern = m_dev.Card(0, "RUDIRARA/CHARTS/PATTERN.NV2");
        WriteFile(m_pattern, Pattern(PATTERN_SIZE));
    }
    void TearDown() override
    {
        U_CHART_CACHE_vSetLoadHook(nullptr);
        U_CHART_CACHE_vSetRefuseHook(nullptr);
        U_CHART_CACHE_vInit(); // closes what a test left open
    }
    U32 OpenPattern(CHART_DEVICE device = DEVICE_MMC)
    {
        const U32 id = U_CHART_CACHE_u32OpenChartFile(device, m_pattern.c_str(), CHART_FILETYPE_NV2);
        EXPECT_NE(id, U_CHART_CACHE_NO_SLOT);
        return id;
    }
    static uint32_t Expected(uint32_t a, int n)
    {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | PatternByte(a + (uint32_t)i);
        return v;
    }

    DeviceRoot m_dev;
    std::string m_pattern;
};

// Reads n bytes (1, 2 or 4) at a through the engine's port.
inline ERRORCODE ReadN(U32 id, uint32_t* pAddress, int n, uint32_t* pValue)
{
    CHARTCONTEXT2 c = {(SINT)id, *pAddress, CH2_READ_PLAIN};
    ERRORCODE e;
    UINT v = 0;
    UINT32 l = 0;
    if (n == 1)
        e = ch2_ReadByte(&c, &v);
    else if (n == 2)
        e = ch2_ReadWord(&c, &v);
    else {
        e = ch2_ReadLong(&c, &l);
        v = l;
    }
    *pValue = v;
    *pAddress = c.Address;
    return e;
}

// The view's refusal of the chart the slot holds now.
inline void RefuseNow(S32 slot) { U_CHART_CACHE_vRefuseChart(slot, U_CHART_CACHE_u32Opening(slot)); }

} // namespace chart_test

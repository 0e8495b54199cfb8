// Test support of the chart task's modules: back to the start-up state,
// port-services queries over a test's fake tables, and a reload's start.
#pragma once
#include <string.h>

#include <type_traits>

#include "chart/t_chart_state.h"
#include "support/t_support.h"

// The chart task's shared state as at start-up, and no services installed.
void T_CHART_vResetStateForTest(void);

namespace chart_test {

// The port services' two entries a query's own table needs
// (T_CHART_PORT_QUERY), for fake tables that begin with a FAKE: a query's
// table is a copy of that FAKE, and whatever the fake services write there
// is the query's alone.
template <typename FAKE> void FakePortQueries(T_CHART_PORT_SERVICES* pPort)
{
    static_assert(std::is_trivially_copyable_v<FAKE> && sizeof(FAKE) <= T_CHART_PORT_QUERY_BYTES);
    pPort->pfnTableBytes = [] { return (U32)sizeof(FAKE); };
    pPort->pfnCopyTable = [](BPTABLE* pQuery, const BPTABLE* pShared) { memcpy(pQuery, pShared, sizeof(FAKE)); };
}

// Waits, while the caller's own reads hold a reload on another thread,
// until that reload has begun: new reads are refused. FALSE when they still
// begin after ScaledMs(limitMs).
inline bool ReloadBegins(int limitMs)
{
    return tsupport::WaitUntil(
        [] {
            if (!T_CHART_bBeginChartReads())
                return true;
            T_CHART_vEndChartReads();
            return false;
        },
        limitMs);
}

} // namespace chart_test

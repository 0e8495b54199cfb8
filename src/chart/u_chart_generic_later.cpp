// The base-map copy of the chart-source switch, answering "nothing" until
// its module is written.
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"

U32 U_CHART_GENERIC_u32InitUpdateMapdata(const char* /*pcFolder*/) { return 0; }
// Until the copier exists an update replaces nothing, but the set is
// closed and checked again as after a real one.
U32 U_CHART_GENERIC_u32UpdateVanteloEmbeddedData(void)
{
    U_CHART_VANTELO_vBeginUpdate();
    U_CHART_VANTELO_vEndUpdate();
    return 0;
}

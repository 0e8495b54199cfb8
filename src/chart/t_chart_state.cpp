// The chart task's shared state and the services of the libraries above chart.
#include "chart/t_chart_state.h"

namespace {

T_CHART_STATE s_state;
T_CHART_SERVICES s_services{};

void SetInitial(T_CHART_STATE* p)
{
    *p = T_CHART_STATE{};
    p->ChartSelect = CHART_SELECT_AUTO;
    p->GillmapOverlayOnOff = TRUE;
    p->eSlotType[0] = UNKNOWN;
    p->eSlotType[1] = UNKNOWN;
    p->s32OverlayLayerIndex = -1;
    p->s32OverlayLayerIndexR = -1;
    p->u8DepthweaveUserDataAlpha = 255;
    p->u8DepthweaveUserDataAlphaR = 255;
}

struct Init {
    Init() { SetInitial(&s_state); }
} s_init;

} // namespace

T_CHART_STATE* T_CHART_pState(void)
{
    return &s_state;
}

const T_CHART_SERVICES* T_CHART_pServices(void)
{
    return &s_services;
}

void T_CHART_vSetServices(const T_CHART_SERVICES* pServices)
{
    s_services = pServices != nullptr ? *pServices : T_CHART_SERVICES{};
}

// Tests only (declared in the chart tests' support header): the start-up
// state and no services.
void T_CHART_vResetStateForTest(void)
{
    SetInitial(&s_state);
    s_services = T_CHART_SERVICES{};
}

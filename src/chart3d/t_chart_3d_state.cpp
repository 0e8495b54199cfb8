/*
 * Holds the task's single state object, its two 800 x 480 frame buffers and its four-vertex
 * renderer buffers. T_CHART_3D_vResetState frees pushed views and clears the state.
 * T_CHART_3D_vInitDisplay binds the renderer to these buffers.
 */
#include "chart3d/t_chart_3d_state.h"

#include "kernel/h_memory.h"

#include <cstring>

namespace {

T_CHART_3D_STATE s_State;
u32 s_FrontBuffer[800 * 480];
u32 s_BackBuffer[800 * 480];
tsTVertex s_TransformVertices[4];
tsVertex s_ScreenVertices[4];

} // namespace

T_CHART_3D_STATE& T_CHART_3D_rState(void) { return s_State; }

void T_CHART_3D_vResetState(void)
{
    T_CHART_3D_STATE& s = s_State;
    // Entry 0 points at the embedded NVI, not heap memory, so freeing starts at entry 1.
    for (S32 i = 1; i <= s.nNVIStackPtr && i < T_CHART_3D_VIEW_STACK; ++i)
        if (s.apNVIStack[i])
            H_MEMORY_vFree(s.apNVIStack[i]);
    std::memset((void*)&s, 0, sizeof s);
    // The memset also cleared the stack, so entry 0 must point back at the embedded view.
    s.apNVIStack[0] = &s.NVI;
    s.NVI.bDerizavoRender = TRUE;
}

void T_CHART_3D_vInitDisplay(void)
{
    tsDisplay* d = &s_State.Display;
    tsDisplay_Init(d, 800, 480, s_FrontBuffer, s_BackBuffer, 0);
    g_CurDisplay = d;
    d->RenderMode = tsRM_FLAT;
    tsDisplay_SetVertexBuffers(d, s_TransformVertices, s_ScreenVertices, 4);
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    tsDisplay_Perspective(d, 35.0f, 800.0f / 480.0f, 0.1f, 10000.0f);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadIdentity(d);
}

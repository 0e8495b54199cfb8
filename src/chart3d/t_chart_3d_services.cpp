// What the 3D chart view offers the navigation engine's drawing: the layer
// of the bird's-eye panes and the geometry of its frames.
#include "chart3d/t_chart_3d.h"

#include "chart/t_chart_highway.h"
#include "navigation/t_nav_birdseye.h"
#include "navigation/t_nav_limits.h"
#include "navigation/t_nav_persp.h"

namespace {

// The navigation side reserves NAV_3D_DISPLAY_BYTES for its copy of the renderer. CopyActive
// writes a whole tsDisplay into that space, so the build fails if tsDisplay outgrows it.
static_assert(sizeof(tsDisplay) <= NAV_3D_DISPLAY_BYTES, "the navigation's copy holds the renderer state");

// Fills the caller's view and renderer buffer from the last finished frame. The result is that
// frame's validity flag, not whether the copy happened.
BOOLEAN CopyActive(NAV_VIEW_INFO* pNVI, void* pDisplay)
{
    return T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(pNVI, static_cast<tsDisplay*>(pDisplay));
}

void ProjectOnCopy(const NAV_VIEW_INFO* pNVI, const void* pDisplay, POINT* pPoint, S32 nAltitude)
{
    T_CHART_3D_vProjectPoint(pPoint, nAltitude, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin,
                             static_cast<const tsDisplay*>(pDisplay));
}

// Passes a null display, so the projection uses the task's live renderer rather than a published
// copy.
void ProjectLive(POINT* pptOffset, S32 nAltitude, const POINT* pptOffsetCenterMM, const POINT* pptDataOrigin)
{
    T_CHART_3D_vProjectPoint(pptOffset, nAltitude, pptOffsetCenterMM, pptDataOrigin, nullptr);
}

static_assert(sizeof(BOX_BOUNDS) == 4 * sizeof(S32), "boxes handed on as four S32");

// *ppBounds is written only when there are tiles. With a count of zero, the caller's pointer keeps
// whatever it held before.
void TileBoxes(const S32** ppBounds, int* pnCount)
{
    BOX_BOUNDS* b = nullptr;
    T_CHART_3D_vGetTilesInCurrentDataset(&b, pnCount);
    if (*pnCount != 0)
        *ppBounds = reinterpret_cast<const S32*>(b);
}

} // namespace

// The service tables are static because only their addresses are handed to the navigation and
// chart modules. They must outlive this call.
void T_CHART_3D_vInstallServices(void)
{
    static const NAV_3D_SERVICES outline = {CopyActive, ProjectOnCopy};
    T_NAV_vSet3DServices(&outline);
    static const T_NAV_PERSP_3D_SERVICES persp = {T_CHART_3D_bIn3DView, T_CHART_3D_bClipLineTo3DView, ProjectLive};
    T_NAV_PERSP_vSet3DServices(&persp);
    T_NAV_vSetBirdsEyeDraw(T_CHART_3D_vDrawDerizavo);
    static const T_CHART_3D_VIEW_SERVICES chart = {T_CHART_3D_vSetColor, T_CHART_3D_bDrawClippedLine, TileBoxes,
                                                   T_CHART_3D_bIn3DView, T_CHART_3D_bClipLineTo3DView, ProjectLive};
    T_CHART_vSet3DViewServices(&chart);
}

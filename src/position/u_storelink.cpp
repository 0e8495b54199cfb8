#include "position/u_storelink.h"
#include "kernel/l_seam.h"

namespace {
STORELINK_SERVICES s_services = {};
} // namespace

// Installed at start-up, before the tasks that read it run.
void U_STORELINK_vSetServices(const STORELINK_SERVICES* pServices)
{
    s_services = pServices ? *pServices : STORELINK_SERVICES{};
}

const STORELINK_SERVICES* U_STORELINK_pGetServices(void) { return &s_services; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(STORELINK_SEAM, STORELINK_SERVICES, &s_services,
    pfnCopyWaypointName, pfnCopyWaypointPoint, pfnGetSpace, pfnFillBufferInit, pfnFillBufferAbort,
    pfnFillBufferSegment, pfnFillNoGroupBufferSegment, pfnBeginWipe, pfnWipe, pfnSaveBufferInit, pfnSaveBufferSegment,
    pfnSaveBufferSound, pfnSaveBufferCommit, pfnSaveBufferFree);

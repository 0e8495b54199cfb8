#include "position/u_storelink.h"

namespace {
STORELINK_SERVICES s_services = {};
} // namespace

// Installed at start-up, before the tasks that read it run.
void U_STORELINK_vSetServices(const STORELINK_SERVICES* pServices)
{
    s_services = pServices ? *pServices : STORELINK_SERVICES{};
}

const STORELINK_SERVICES* U_STORELINK_pGetServices(void) { return &s_services; }

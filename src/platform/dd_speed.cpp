#include "platform/dd_speed.h"

#include <fcntl.h>
#include <unistd.h>

#include "kernel/l_log.h"
#include "platform/p_host.h"

namespace {
int s_nHandle = -1;
U32 s_u32LastCount;
BOOLEAN s_bHaveCount;
BOOLEAN s_bReportedMissing;
} // namespace

void DD_SPEED_vInit(void)
{
    if (s_nHandle >= 0)
        close(s_nHandle);
    s_bHaveCount = FALSE;
    std::string path = P_HOST_DevicePath("/dev/paddlewheel");
    s_nHandle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A unit without the sensor still runs; it just has no water speed.
    if (s_nHandle < 0 && !s_bReportedMissing) {
        s_bReportedMissing = TRUE;
        log_me("DD_SPEED_vInit open? %s: no paddle wheel, speed unavailable", path.c_str());
    }
}

U32 DD_SPEED_u32GetPulses(void)
{
    if (s_nHandle < 0)
        return 0;
    U32 count = 0;
    // The device holds a cumulative count; always read it from the start.
    if (pread(s_nHandle, &count, sizeof count, 0) != (ssize_t)sizeof count)
        return 0;
    if (!s_bHaveCount) {
        s_bHaveCount = TRUE;
        s_u32LastCount = count;
        return 0;
    }
    U32 pulses = count - s_u32LastCount;
    s_u32LastCount = count;
    return pulses;
}

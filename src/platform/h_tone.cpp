#include "platform/h_tone.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/p_host.h"
#include "platform/p_options.h"

namespace {
int s_nHandle = -1;

int OpenBeeper()
{
    int fd = open(P_HOST_DevicePath("/dev/buzzer0").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open(P_HOST_DevicePath("/dev/buzzer").c_str(), O_WRONLY | O_CLOEXEC);
    return fd;
}
} // namespace

void H_TONE_vInit(void)
{
}

void H_TONE_vStartTone(float fFrequency)
{
    if (opt_notone)
        return;
    if (s_nHandle < 0)
        s_nHandle = OpenBeeper();
    if (s_nHandle < 0)
        return;
    // Out-of-range frequencies would make the conversion undefined.
    S32 hz = 0;
    if (fFrequency > -2147483648.0f && fFrequency < 2147483520.0f)
        hz = (S32)fFrequency;
    ssize_t n = write(s_nHandle, &hz, sizeof hz);
    (void)n;
}

void H_TONE_vStopTone(void)
{
    if (s_nHandle >= 0) {
        close(s_nHandle);
        s_nHandle = -1;
    }
}

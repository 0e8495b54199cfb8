/*
 * Keeps one read-only descriptor per analog input, opened on demand by DD_ADC_bOpen and reset to 0
 * by DD_ADC_vClose. A handle above 0 marks the input open, so reads and closes on an unopened or
 * out-of-range input fail or do nothing.
 */
#include "platform/dd_adc.h"

#include <errno.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/p_host.h"

namespace {

const char* const s_apcAdcDevices[DD_ADC_NUM_INPUTS] = {"/dev/ainput0", "/dev/ainput1", "/dev/ainput2"};
// 0 means closed, so descriptor 0 is never kept here.
int s_aiAdcFileHandles[DD_ADC_NUM_INPUTS] = {0, 0, 0};

} // namespace

BOOLEAN DD_ADC_bIsOpen(U8 u8Input)
{
    return u8Input < DD_ADC_NUM_INPUTS && s_aiAdcFileHandles[u8Input] > 0;
}

BOOLEAN DD_ADC_bOpen(U8 u8Input)
{
    if (u8Input >= DD_ADC_NUM_INPUTS)
        return FALSE;
    if (DD_ADC_bIsOpen(u8Input))
        return TRUE;
    std::string path = P_HOST_DevicePath(s_apcAdcDevices[u8Input]);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A descriptor of 0 counts as failure and is closed, because the table uses 0 for a closed
    // input.
    if (fd <= 0) {
        if (fd == 0)
            close(fd);
        return FALSE;
    }
    s_aiAdcFileHandles[u8Input] = fd;
    return TRUE;
}

BOOLEAN DD_ADC_bRead(U8 u8Input, U16* pu16Sample)
{
    if (!DD_ADC_bIsOpen(u8Input) || pu16Sample == nullptr)
        return FALSE;
    const int fd = s_aiAdcFileHandles[u8Input];
    U16 v;
    // Every read takes the current sample from the start; a device that
    // cannot seek is read plainly.
    ssize_t n = pread(fd, &v, sizeof v, 0);
    if (n < 0 && errno == ESPIPE)
        n = read(fd, &v, sizeof v);
    if (n != (ssize_t)sizeof v)
        return FALSE;
    *pu16Sample = v;
    return TRUE;
}

void DD_ADC_vClose(U8 u8Input)
{
    if (!DD_ADC_bIsOpen(u8Input))
        return;
    close(s_aiAdcFileHandles[u8Input]);
    s_aiAdcFileHandles[u8Input] = 0;
}

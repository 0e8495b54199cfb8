#include "sensorfeed_values.h"

#include <math.h>
#include <fcntl.h>
#include <unistd.h>

#include "sensors/t_battery.h"
#include "sensors/t_temp_internal.h"

namespace sensorfeed {

uint16_t ReadingForVolts(double volts)
{
    // The formula uses the top 10 bits of the 12-bit reading.
    for (uint32_t x = 0; x < 1024; x++)
        if (T_BATTERY_fSampleToVolts(x << 6) >= volts - 1e-4)
            return (uint16_t)(x << 2);
    return 1023u << 2;
}

uint16_t ReadingForCelsius(double celsius)
{
    int best = 117;
    for (int i = 117; i <= 925; i++)
        if (fabs(ttemp::s_fWaterTempLookup[i] - celsius) < fabs(ttemp::s_fWaterTempLookup[best] - celsius))
            best = i;
    return (uint16_t)(best << 2);
}

namespace {

// The unit keeps the files open and reads them from the start each time:
// the value is written over in place, in one write.
bool Overwrite(const std::string& path, const void* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = pwrite(fd, data, size, 0) == (ssize_t)size;
    return close(fd) == 0 && ok;
}

} // namespace

bool Write(const std::string& devRoot, const Inputs& in)
{
    const uint16_t supply = ReadingForVolts(in.volts), water = ReadingForCelsius(in.celsius);
    return Overwrite(devRoot + "/dev/ainput0", &supply, sizeof supply) &&
           Overwrite(devRoot + "/dev/ainput1", &water, sizeof water) &&
           Overwrite(devRoot + "/dev/ainput2", &water, sizeof water) &&
           Overwrite(devRoot + "/dev/paddlewheel", &in.paddleCount, sizeof in.paddleCount);
}

} // namespace sensorfeed

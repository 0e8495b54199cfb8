/*
 * Turns paddle-wheel pulse counts into water speed in metres per second. Each call takes the
 * pulses and ticks since the previous call and derives a pulse rate, treating ticks as
 * milliseconds. It then scales the rate by the calibration factor of its rate band. The first call
 * after H_SPEED_vInit only sets the time and counter baselines. A call with no pulses reports zero
 * speed but returns the last plausibility flag.
 */
#include "platform/h_speed.h"

#include "kernel/l_clock.h"
#include "platform/dd_speed.h"

namespace {
// Calibration per pulse-rate band (10 pulses/s each, the last open-ended).
const float SpeedConvFactor[11] = {
    2.2063894f, 2.0027227f, 1.7651114f, 1.6293337f, 1.7007420f, 1.8330004f,
    1.8669449f, 1.8669449f, 1.9008893f, 1.9348012f, 1.9188033f,
};
// Knots to m/s until the unit-conversion module provides it.
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

BOOLEAN s_bFirstCall = TRUE;
TICKS s_tLastStamp;
TICKS s_tLastInterval;
U32 s_u32LastPulses;
BOOLEAN s_bFound = FALSE;
} // namespace

void H_SPEED_vInit(void)
{
    s_bFirstCall = TRUE;
    s_bFound = FALSE;
    DD_SPEED_vInit();
}

BOOLEAN H_SPEED_bGetSpeed(float* pfData)
{
    TICKS now = (TICKS)L_CLOCK_qwGetTimeInTicks();
    if (s_bFirstCall) {
        s_bFirstCall = FALSE;
        s_tLastStamp = now;
        DD_SPEED_u32GetPulses();
        return s_bFound;
    }
    TICKS t = now - s_tLastStamp;
    if (t == 0)
        return FALSE; // pulses stay counted for the next call
    s_tLastStamp = now;
    U32 p = DD_SPEED_u32GetPulses();
    s_tLastInterval = t;
    s_u32LastPulses = p;
    if (p == 0) {
        *pfData = 0.0f;
        return s_bFound;
    }
    float rate = (float)p / ((float)t * 0.001f);
    int band = 10;
    if (rate < 101.0f) {
        // For example, 30 pulses in 1000 ticks give rate 30 and band 2. That is 30 × 1.7651114 ×
        // 0.1 ≈ 5.30 knots, or about 2.72 m/s.
        band = ((int)rate - 1) / 10;
        if (band < 0 || band > 9)
            band = 10;
    }
    double knots = (double)(rate * SpeedConvFactor[band] * 0.1f);
    double internal = knots * kMetresPerSecondPerKnot;
    *pfData = (float)internal;
    // A speed above 50 m/s is still written to *pfData but marked implausible.
    s_bFound = internal <= 50.0 ? TRUE : FALSE;
    return s_bFound;
}

// The sensor writer's values: the board's analog inputs and paddle-wheel
// count in a host device tree, from supply volts, water degrees Celsius and
// paddle pulses per second (the unit's conversions run backwards).
#pragma once
#include <stdint.h>

#include <string>

namespace sensorfeed {

// The 12-bit reading whose published sample the battery formula turns into
// the first voltage at or above `volts` (steps of about 0.023 V).
uint16_t ReadingForVolts(double volts);
// The reading whose sample the thermistor table turns into the temperature
// nearest to `celsius` (-20..80 exclusive).
uint16_t ReadingForCelsius(double celsius);

struct Inputs {
    double volts;
    double celsius;
    uint32_t paddleCount; // cumulative pulses
};

// Writes "dev/ainput0" (supply), "dev/ainput1" (external temperature),
// "dev/ainput2" (transducer temperature, the same water) and
// "dev/paddlewheel" under the device root. FALSE when a file cannot be
// written.
bool Write(const std::string& devRoot, const Inputs& in);

} // namespace sensorfeed

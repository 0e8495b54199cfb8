// Receiver streams for tests and the simulated GPS: one second of a boat on
// a straight course, in the sentence mix of a u-blox or a plain NMEA talker.
#pragma once
#include <string>

namespace nmeafeed {

struct Boat {
    double lat = 50.0;      // degrees
    double lon = -1.0;      // degrees
    double courseDeg = 45;  // over ground
    double speedKn = 6;
    long utc = 1700000000;  // seconds since 1970
};

struct Style {
    std::string talker = "GP"; // GP, GN or GL
    bool lowerChecksum = false;
    int rmcFields = 12;         // 11, 12 or 13 fields after the name
    bool ublox = true;          // PUBX and UBX NAV messages too
    bool sirf = false;          // a SiRF geodetic message too
};

// "$" + body + "*hh\r\n".
std::string Sentence(const std::string& body, bool lowerChecksum = false);
std::string Ubx(int cls, int id, const std::string& payload);
std::string Sirf(const std::string& payload);
// One second of output at the boat's position; the boat then moves on.
std::string Second(Boat& boat, const Style& style);
// Lines that must publish nothing: status V, empty fields.
std::string NoFixSecond(const Boat& boat, const Style& style);

} // namespace nmeafeed

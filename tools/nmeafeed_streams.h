// Receiver streams for tests and the simulated GPS: one second of a boat on
// a straight course, in the sentence mix of a u-blox or a plain NMEA talker.
#pragma once
#include <string>
#include <vector>

namespace nmeafeed {

struct Boat {
    double lat = 50.0;      // degrees
    double lon = -1.0;      // degrees
    double courseDeg = 45;  // over ground
    double speedKn = 6;
    long utc = 1700000000;  // seconds since 1970
    int speedDecimals = 1;  // of the speeds written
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

// A leg of a scripted run: so many seconds at a speed and course, or without a fix.
struct Leg {
    int seconds;
    double speedKn;
    double courseDeg;
    bool noFix = false;
};
// The scripts for the chart's speed ranges, map borders, heading jumps and a
// lost fix: "speeds" (6, 20, 20.5, 49, 49.1 mph, 5 s each, knots rounded to
// stay inside each range), "borders" (due east at 49.1 mph for 60 s from the
// start position: put it just short of a map edge), "headings" (15-degree
// jumps every 3 s, then a 14-degree one), "fixloss" (10 s fix, 12 s none, 10 s
// fix). Empty for an unknown name.
std::vector<Leg> Script(const std::string& name);
// The whole run, one burst per second; the boat ends where the run left it.
std::vector<std::string> RunScript(const std::vector<Leg>& legs, Boat& boat, const Style& style);

} // namespace nmeafeed

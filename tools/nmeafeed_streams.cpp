/*
 * Builds the bytes a simulated receiver sends each second: NMEA sentences with XOR checksums, plus
 * binary frames from Ubx and Sirf, each with its own length header and checksum. Second formats
 * one burst from a Boat's time, position, speed and course under a Style, then moves the boat one
 * second along its course, so repeated calls trace a straight track. NoFixSecond makes a burst
 * without a valid fix and leaves the boat untouched. Script turns a name into Legs, and RunScript
 * plays them in order through one shared Boat, so each leg starts where the last one ended.
 */
#include "nmeafeed_streams.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace nmeafeed {
namespace {

std::string Fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte buffer, and vsnprintf cuts anything longer.
std::string Fmt(const char* f, ...)
{
    char buf[256];
    va_list a;
    va_start(a, f);
    vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return buf;
}

// Converts degrees to ddmm.mmmmm plus a hemisphere letter. For example, 50.5 gives "5030.00000,N",
// and Lon turns -1.25 into "00115.00000,W".
std::string Lat(double d)
{
    const double a = std::fabs(d);
    const int deg = (int)a;
    return Fmt("%02d%08.5f,%c", deg, (a - deg) * 60.0, d < 0 ? 'S' : 'N');
}

std::string Lon(double d)
{
    const double a = std::fabs(d);
    const int deg = (int)a;
    return Fmt("%03d%08.5f,%c", deg, (a - deg) * 60.0, d < 0 ? 'W' : 'E');
}

// Four bytes, low byte first, the order the UBX payload fields are built in.
std::string Le32(long v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += (char)((unsigned long)v >> (8 * i) & 0xFF);
    return s;
}

// n bytes, high byte first.
std::string Be(long v, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; i--)
        s += (char)((unsigned long)v >> (8 * i) & 0xFF);
    return s;
}

} // namespace

// The checksum is the XOR of every body byte, written as two hex digits. The '$' and '*' are not
// included in it.
std::string Sentence(const std::string& body, bool lowerChecksum)
{
    unsigned x = 0;
    for (char c : body)
        x ^= (unsigned char)c;
    return "$" + body + Fmt(lowerChecksum ? "*%02x\r\n" : "*%02X\r\n", x);
}

// The frame is two sync bytes, class, id, a little-endian length, the payload, then two running
// sums taken from index 2 (the class) to the payload's end, each kept to 8 bits.
std::string Ubx(int cls, int id, const std::string& payload)
{
    std::string s = {'\xB5', '\x62', (char)cls, (char)id, (char)(payload.size() & 0xFF), (char)(payload.size() >> 8)};
    s += payload;
    unsigned a = 0, b = 0;
    for (size_t i = 2; i < s.size(); i++) {
        a = (a + (unsigned char)s[i]) & 0xFF;
        b = (b + a) & 0xFF;
    }
    s += (char)a;
    s += (char)b;
    return s;
}

std::string Sirf(const std::string& payload)
{
    // The frame is two start bytes, a big-endian length, the payload, the payload's byte sum cut
    // to 15 bits and sent big-endian, then two end bytes.
    std::string s = {'\xA0', '\xA2', (char)(payload.size() >> 8), (char)(payload.size() & 0xFF)};
    unsigned sum = 0;
    for (char c : payload)
        sum += (unsigned char)c;
    sum &= 0x7FFF;
    return s + payload + (char)(sum >> 8) + (char)(sum & 0xFF) + "\xB0\xB3";
}

std::string Second(Boat& b, const Style& st)
{
    struct tm t;
    const time_t now = (time_t)b.utc;
    gmtime_r(&now, &t);
    const std::string hms = Fmt("%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
    // The month comes from the 0-based tm_mon plus 1, and the two-digit year from tm_year % 100.
    const std::string dmy = Fmt("%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    const std::string pos = Lat(b.lat) + "," + Lon(b.lon);
    const std::string& tk = st.talker;
    auto S = [&](const std::string& body) { return Sentence(body, st.lowerChecksum); };
    std::string out;
    out += S(tk + "GGA," + hms + "," + pos + ",1,08,0.9,12.0,M,47.0,M,,");
    // speedDecimals sets the knots precision. RunScript sets it to 3, so the scripts' rounded
    // speeds go out unchanged.
    std::string rmc = tk + "RMC," + hms + ",A," + pos + Fmt(",%.*f,%.1f,", b.speedDecimals, b.speedKn, b.courseDeg) + dmy + ",,";
    // rmcFields of 11 appends nothing, 12 appends the A field, and 13 appends A then V.
    if (st.rmcFields >= 12)
        rmc += ",A";
    if (st.rmcFields >= 13)
        rmc += ",V";
    out += S(rmc);
    out += S(tk + "GSA,A,3,02,05,07,09,13,20,29,30,,,,,1.6,0.9,1.3");
    out += S(tk + "GSV,2,1,08,02,45,120,40,05,30,200,35,07,60,045,42,09,10,300,28");
    out += S(tk + "GSV,2,2,08,13,25,080,33,20,50,150,38,29,15,250,30,30,70,010,44");
    // Knots times 1.852 gives km/h.
    out += S(tk + Fmt("VTG,%.1f,T,,M,%.*f,N,%.*f,K,A", b.courseDeg, b.speedDecimals, b.speedKn, b.speedDecimals,
                    b.speedKn * 1.852));
    out += S(tk + "ZDA," + hms + Fmt(",%02d,%02d,%04d,00,00", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900));
    out += S(Fmt("HCHDG,%.1f,,,3.1,W", b.courseDeg));
    out += S(Fmt("HEHDT,%.1f,T", b.courseDeg));
    if (st.ublox) {
        out += S("PUBX,00," + hms + "," + pos + ",12.0,G3,1.2,1.5," + Fmt("%.3f,%.2f", b.speedKn * 1.852, b.courseDeg) +
                 ",0.0,,0.9,1.2,0.8,8,0,0");
        // NAV-POSLLH (horizontal accuracy 1.5 m) and NAV-VELNED.
        std::string posllh = Le32(0) + Le32(std::lround(b.lon * 1e7)) + Le32(std::lround(b.lat * 1e7)) + Le32(12000) +
                             Le32(12000) + Le32(1500) + Le32(2000);
        out += Ubx(0x01, 0x02, posllh);
        // A knot is 0.514444 m/s. The velocity fields are in cm/s, with north from cos and east
        // from sin of the course. For example, 6 kn due north gives north 309 and east 0.
        const double ms = b.speedKn * 0.514444;
        const double rad = b.courseDeg * M_PI / 180.0;
        std::string vel = Le32(0) + Le32(std::lround(ms * 100 * cos(rad))) + Le32(std::lround(ms * 100 * sin(rad))) +
                          Le32(0) + Le32(std::lround(ms * 100)) + Le32(std::lround(ms * 100)) +
                          Le32(std::lround(b.courseDeg * 1e5)) + Le32(50) + Le32(100000);
        out += Ubx(0x01, 0x12, vel);
        out += S("GPTXT,01,01,02,ANTSTATUS=OK");
    }
    if (st.sirf) {
        // A 91-byte payload with first byte 41. Every other byte is zero except the four at offset
        // 50.
        std::string geo(91, '\0');
        geo[0] = 41;
        const std::string err = Be(250, 4); // 2.5 m in cm
        geo.replace(50, 4, err);
        out += Sirf(geo);
    }
    // Move on by one second along the course.
    const double nm = b.speedKn / 3600.0;
    b.lat += nm / 60.0 * cos(b.courseDeg * M_PI / 180.0);
    b.lon += nm / 60.0 * sin(b.courseDeg * M_PI / 180.0) / cos(b.lat * M_PI / 180.0);
    b.utc++;
    return out;
}

std::string NoFixSecond(const Boat& b, const Style& st)
{
    auto S = [&](const std::string& body) { return Sentence(body, st.lowerChecksum); };
    const std::string& tk = st.talker;
    // The first RMC has status V and a position one degree off. The other sentences leave their
    // fix fields empty.
    return S(tk + "RMC,120000.00,V," + Lat(b.lat + 1) + "," + Lon(b.lon + 1) + ",0.0,0.0,010124,,,N") +
           S(tk + "GGA,120000.00,,,,,0,00,99.9,,M,,M,,") + S(tk + "RMC,,V,,,,,,,,,,N") + S(tk + "VTG,,T,,M,,N,,K,N");
}

namespace {

// mph to knots at 3 decimals, rounded up at a range's lower edge and down at its upper one.
double Kn(double mph, bool up)
{
    // 20 mph is 17379.52 thousandths of a knot, floored to 17.379. 6 mph is 5213.857, ceiled to
    // 5.214, so each speed stays inside its range.
    const double kn = mph * 0.868976241900648 * 1000.0;
    return (up ? std::ceil(kn) : std::floor(kn)) / 1000.0;
}

} // namespace

std::vector<Leg> Script(const std::string& name)
{
    if (name == "speeds")
        return {{5, Kn(6, true), 90}, {5, Kn(20, false), 90}, {5, Kn(20.5, true), 90}, {5, Kn(49, false), 90},
                {5, Kn(49.1, true), 90}};
    if (name == "borders")
        return {{60, Kn(49.1, true), 90}};
    if (name == "headings")
        return {{3, Kn(10, true), 0}, {3, Kn(10, true), 15}, {3, Kn(10, true), 30}, {3, Kn(10, true), 15},
                {3, Kn(10, true), 0}, {3, Kn(10, true), 345}, {3, Kn(10, true), 359}};
    if (name == "fixloss")
        return {{10, Kn(10, true), 45}, {12, 0, 45, true}, {10, Kn(10, true), 45}};
    return {};
}

std::vector<std::string> RunScript(const std::vector<Leg>& legs, Boat& boat, const Style& style)
{
    std::vector<std::string> out;
    // Every scripted run writes speeds to three decimals, matching Kn's rounding.
    boat.speedDecimals = 3;
    for (const Leg& leg : legs) {
        boat.speedKn = leg.speedKn;
        boat.courseDeg = leg.courseDeg;
        for (int i = 0; i < leg.seconds; i++) {
            // NoFixSecond does not move the boat, so only the clock advances here and the position
            // holds through the fix loss.
            if (leg.noFix) {
                out.push_back(NoFixSecond(boat, style));
                boat.utc++;
            } else {
                out.push_back(Second(boat, style));
            }
        }
    }
    return out;
}

} // namespace nmeafeed

// Test-side AIS encoder, written from the standard's bit layout: fields
// packed MSB first, 6-bit armouring, fragments of at most 60 characters
// with the fill bits on the last, and the sentence checksum.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace aistest {

// Bits keeps the message as a text of '0' and '1' characters, appended most significant bit first,
// and every writer returns *this so fields can be chained in transmission order.
struct Bits {
    std::string b; // '0'/'1'
    Bits& U(uint64_t v, int w)
    {
        // Only the low w bits of v are written; higher bits are dropped, so U(5, 4) appends "0101"
        // and U(17, 4) appends "0001". A width of 0 appends nothing.
        for (int i = w - 1; i >= 0; --i)
            b += ((v >> i) & 1) ? '1' : '0';
        return *this;
    }
    // Masking to w bits gives the two's complement form, so S(-1, 8) writes "11111111". The w ==
    // 64 branch keeps the shift below 64, which would be undefined.
    Bits& S(int64_t v, int w) { return U((uint64_t)v & ((w == 64 ? ~0ull : (1ull << w) - 1)), w); }
    // Six-bit text padded with "@" to n characters.
    Bits& Text(const std::string& t, int n)
    {
        for (int i = 0; i < n; ++i) {
            // Positions past the end of t are sent as '@'; characters past n are cut off.
            int c = i < (int)t.size() ? (unsigned char)t[i] : '@';
            // Codes of 64 and above lose 64, so '@' becomes 0 and 'A' becomes 1. Codes below 64,
            // such as space, '-' and digits, are written unchanged.
            U(c >= 64 ? c - 64 : c, 6);
        }
        return *this;
    }
    size_t size() const { return b.size(); }
};

// Armor pads the bits with zeros to a multiple of six, reports the pad count through fill, which
// must not be null, and turns each group into one character. Examples: 168 bits give fill 0 and 28
// characters, 424 bits give fill 2 and 71 characters.
inline std::string Armor(const Bits& bits, int* fill)
{
    std::string s = bits.b;
    *fill = (int)((6 - s.size() % 6) % 6);
    s.append((size_t)*fill, '0');
    std::string out;
    for (size_t i = 0; i < s.size(); i += 6) {
        int v = 0;
        for (int k = 0; k < 6; ++k)
            v = v * 2 + (s[i + k] - '0');
        // Values 0..39 map to '0'..'W' and 40..63 map to '`'..'w', which skips the eight codes
        // between them.
        out += (char)(v < 40 ? v + 48 : v + 56);
    }
    return out;
}

inline std::string WithChecksum(const std::string& body)
{
    // The checksum is the XOR of every byte of body, written as "*" and two upper-case hex digits.
    // The eight-byte buffer holds those three characters and the terminator.
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return body + tail;
}

// One field list, as the parser hands it over (talker first, no "!").
inline std::string Sentence(int count, int number, const std::string& seq, const std::string& channel,
                            const std::string& payload, int fill, const char* name = "AIVDM")
{
    // Fields go in the order name, fragment count, fragment number, sequence id, channel, payload,
    // fill bits.
    return WithChecksum(std::string(name) + "," + std::to_string(count) + "," + std::to_string(number) + "," + seq +
                        "," + channel + "," + payload + "," + std::to_string(fill));
}

inline std::vector<std::string> Sentences(const Bits& bits, const std::string& seq = "", const std::string& channel = "A",
                                          size_t maxChars = 60)
{
    int fill = 0;
    std::string p = Armor(bits, &fill);
    // The fragment count is rounded up: 71 characters with maxChars 60 give (71 + 59) / 60 = 2.
    int count = (int)((p.size() + maxChars - 1) / maxChars);
    // A message that needs several fragments gets the sequence id "1" when none was given, so the
    // fragments share an id. A single fragment keeps the empty id.
    if (count > 1 && seq.empty())
        return Sentences(bits, "1", channel, maxChars);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Sentence(count, i + 1, seq, channel, p.substr(i * maxChars, maxChars), i + 1 == count ? fill : 0));
    return out;
}

// Latitude/longitude in 1/10000 minute.
inline int64_t Raw(double deg) { return (int64_t)(deg * 600000.0 + (deg < 0 ? -0.5 : 0.5)); }

// Defaults encode a zeroed position. Field widths come from Msg123, and rot is written signed.
struct PosA {
    int type = 1;
    uint32_t mmsi = 244123456;
    int nav = 0;
    int rot = 0; // signed
    int sog = 0;
    int acc = 0;
    int64_t lon = 0, lat = 0;
    int cog = 0;
    int hdg = 0;
    int ts = 0;
};
// The total is 143 bits of fields plus 25 zero bits, which makes 168, or 28 characters in one
// fragment.
inline Bits Msg123(const PosA& m)
{
    Bits b;
    b.U(m.type, 6).U(0, 2).U(m.mmsi, 30).U(m.nav, 4).S(m.rot, 8).U(m.sog, 10).U(m.acc, 1).S(m.lon, 28).S(m.lat, 27);
    b.U(m.cog, 12).U(m.hdg, 9).U(m.ts, 6).U(0, 2).U(0, 3).U(0, 1).U(0, 19);
    return b; // 168
}

// These defaults go straight into the ETA and other fields of Msg5.
struct Static5 {
    uint32_t mmsi = 244123456;
    uint32_t imo = 0;
    std::string callsign, name, dest;
    int type = 0;
    int a = 0, b = 0, c = 0, d = 0;
    int month = 0, day = 0, hour = 24, minute = 60;
    int draught = 0;
};
// The 424 bits armour to 71 characters, so Sentences splits the message into two fragments. The
// 4-bit field after the dimensions is always 1.
inline Bits Msg5(const Static5& m)
{
    Bits b;
    b.U(5, 6).U(0, 2).U(m.mmsi, 30).U(0, 2).U(m.imo, 30).Text(m.callsign, 7).Text(m.name, 20).U(m.type, 8);
    b.U(m.a, 9).U(m.b, 9).U(m.c, 6).U(m.d, 6).U(1, 4).U(m.month, 4).U(m.day, 5).U(m.hour, 5).U(m.minute, 6);
    b.U(m.draught, 8).Text(m.dest, 20).U(0, 1).U(0, 1);
    return b; // 424
}

// One record serves both Msg18 and Msg19. Both ignore type and write their own message number.
struct PosB {
    int type = 18;
    uint32_t mmsi = 211000001;
    int sog = 0, acc = 0;
    int64_t lon = 0, lat = 0;
    int cog = 0, hdg = 511, ts = 60;
    std::string name;
    int shiptype = 0, a = 0, b = 0, c = 0, d = 0;
};
inline Bits Msg18(const PosB& m)
{
    Bits b;
    b.U(18, 6).U(0, 2).U(m.mmsi, 30).U(0, 8).U(m.sog, 10).U(m.acc, 1).S(m.lon, 28).S(m.lat, 27).U(m.cog, 12);
    // The 9-bit heading defaults to 511 and the time stamp to 60 through PosB.
    b.U(m.hdg, 9).U(m.ts, 6).U(0, 2).U(0, 7).U(0, 20);
    return b; // 168
}
inline Bits Msg19(const PosB& m)
{
    Bits b;
    // The layout matches Msg18 through the time stamp at bit 133. After it come 4 zero bits, then
    // name, ship type and dimensions.
    b.U(19, 6).U(0, 2).U(m.mmsi, 30).U(0, 8).U(m.sog, 10).U(m.acc, 1).S(m.lon, 28).S(m.lat, 27).U(m.cog, 12);
    b.U(m.hdg, 9).U(m.ts, 6).U(0, 4).Text(m.name, 20).U(m.shiptype, 8).U(m.a, 9).U(m.b, 9).U(m.c, 6).U(m.d, 6);
    b.U(1, 4).U(0, 1).U(1, 1).U(0, 1).U(0, 4);
    return b; // 312
}

inline Bits Msg9(uint32_t mmsi, int alt, int sog, int64_t lon, int64_t lat, int cog, int ts)
{
    Bits b;
    // The accuracy bit at 60 is always 1. The bit at 142 is also set after the 8 zero bits.
    b.U(9, 6).U(0, 2).U(mmsi, 30).U(alt, 12).U(sog, 10).U(1, 1).S(lon, 28).S(lat, 27).U(cog, 12).U(ts, 6);
    b.U(0, 8).U(1, 1).U(0, 3).U(0, 1).U(0, 1).U(0, 20);
    return b; // 168
}

inline Bits Msg24A(uint32_t mmsi, const std::string& name)
{
    Bits b;
    // Part 0 carries only the 20-character name: 160 bits, which armour to 27 characters with fill
    // 2.
    b.U(24, 6).U(0, 2).U(mmsi, 30).U(0, 2).Text(name, 20);
    return b; // 160
}
// The part parameter defaults to 1. With "VND" padded to 7 characters, the callsign starts at bit
// 90, and the total is 168 bits.
inline Bits Msg24B(uint32_t mmsi, int type, const std::string& callsign, int a, int bb, int c, int d, int part = 1)
{
    Bits b;
    b.U(24, 6).U(0, 2).U(mmsi, 30).U(part, 2).U(type, 8).Text("VND", 7).Text(callsign, 7);
    b.U(a, 9).U(bb, 9).U(c, 6).U(d, 6).U(0, 6);
    return b; // 168
}

} // namespace aistest

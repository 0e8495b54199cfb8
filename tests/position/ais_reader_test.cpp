// The message reader's class choice, six-bit texts and the country table.
#include <gtest/gtest.h>

#include <string>

#include "ais_encoder.h"
#include "position/ais_reader.h"

using namespace aistest;

namespace {

// Messages are released through AISReader::FreeMessage, matching how the reader allocated them.
struct Freer {
    void operator()(AISMessage* m) const { AISReader::FreeMessage(m); }
};
using MsgPtr = std::unique_ptr<AISMessage, Freer>;

MsgPtr Read(const Bits& b)
{
    int fill = 0;
    std::string p = Armor(b, &fill);
    // The bit count excludes the fill: 71 characters × 6 - 2 = 424 for message 5.
    return MsgPtr(AISReader::ReadAISBlob(p.c_str(), 6 * (int)p.size() - fill));
}

TEST(AisReader, FirstCharacterChoosesTheClass)
{
    struct {
        int type;
        int bits;
        const char* first;
    } const cases[] = {
        {1, 168, "1"}, {2, 168, "2"}, {3, 168, "3"}, {5, 424, "5"}, {9, 168, "9"},
        {18, 168, "B"}, {19, 312, "C"}, {24, 168, "H"}, {4, 168, "4"},
    };
    for (const auto& c : cases) {
        Bits b;
        // After the type every bit is zero, so the first character is the type's own code: 18 + 48
        // gives 'B', 24 + 48 gives 'H'.
        b.U(c.type, 6);
        while ((int)b.size() < c.bits)
            b.U(0, 1);
        // Setting bit 39 makes the message 24 part number 1.
        if (c.type == 24) // part B
            b.b[39] = '1';
        int fill = 0;
        ASSERT_EQ(c.first, Armor(b, &fill).substr(0, 1));
        MsgPtr m = Read(b);
        SCOPED_TRACE(c.type);
        // Type 4 is armoured like the others, but the reader returns null for it.
        if (c.type == 4) {
            EXPECT_EQ(nullptr, m);
            continue;
        }
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.type, m->MessageNumber);
        switch (c.type) {
        case 1: case 2: case 3: EXPECT_NE(nullptr, dynamic_cast<AISClassAPositionReport*>(m.get())); break;
        case 5: EXPECT_NE(nullptr, dynamic_cast<AISClassAExtendedPositionReport*>(m.get())); break;
        case 9: EXPECT_NE(nullptr, dynamic_cast<AISAircraftPositionReport*>(m.get())); break;
        case 18: EXPECT_NE(nullptr, dynamic_cast<AISClassBPositionReport*>(m.get())); break;
        // The default branch covers types 19 and 24, which share one class.
        default: EXPECT_NE(nullptr, dynamic_cast<AISClassBExtendedPositionReport*>(m.get())); break;
        }
    }
}

TEST(AisReader, NotAvailableCoordinatesAndNegativeLongitudeReadBackRaw)
{
    PosA a;
    // These are 91 × 600000 and 181 × 600000, and they must come back unchanged rather than
    // clamped.
    a.lat = 54600000;
    a.lon = 108600000;
    MsgPtr m = Read(Msg123(a));
    auto* r = dynamic_cast<AISClassAPositionReport*>(m.get());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(54600000, r->Latitude);
    EXPECT_EQ(108600000, r->Longitude);

    // Negative coordinates test the reader's sign extension of the 28-bit and 27-bit fields.
    a.lon = Raw(-122.4);
    a.lat = Raw(-37.8);
    m = Read(Msg123(a));
    r = dynamic_cast<AISClassAPositionReport*>(m.get());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(Raw(-122.4), r->Longitude);
    EXPECT_EQ(Raw(-37.8), r->Latitude);
}

TEST(AisReader, TextsEndAtTheFirstPadding)
{
    struct {
        std::string sent;
        const char* read;
    } const cases[] = {{"ABC", "ABC"}, {"@ABC", ""}, {"A B-9?", "A B-9?"}, {"TWENTY CHARACTERS 20", "TWENTY CHARACTERS 20"}};
    for (const auto& c : cases) {
        MsgPtr m = Read(Msg24A(1, c.sent));
        auto* r = dynamic_cast<AISClassBExtendedPositionReport*>(m.get());
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ(c.read, r->Name);
    }
}

TEST(AisReader, PartTwoOfMessage24CarriesOnlyMmsiAndPart)
{
    // The last argument writes part 2 into bits 38–39. The reader then leaves ship type, dimension
    // and callsign at zero or empty.
    MsgPtr m = Read(Msg24B(987654321, 36, "CALL", 1, 2, 3, 4, 2));
    auto* r = dynamic_cast<AISClassBExtendedPositionReport*>(m.get());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(987654321u, r->MMSI);
    EXPECT_EQ(2, r->PartNumber);
    EXPECT_EQ(0u, r->ShipType);
    EXPECT_EQ(0u, r->Dimension);
    EXPECT_STREQ("", r->CallSign);
}

TEST(AisReader, ArmouredCharactersMapToSixBitValues)
{
    // These reverse Armor's mapping at both ends of each range: '0'..'W' is 0..39, '`'..'w' is
    // 40..63.
    EXPECT_EQ(0, AISReader::_8Bit_2_6Bit('0'));
    EXPECT_EQ(39, AISReader::_8Bit_2_6Bit('W'));
    EXPECT_EQ(40, AISReader::_8Bit_2_6Bit('`'));
    EXPECT_EQ(63, AISReader::_8Bit_2_6Bit('w'));
    // 'X' and '_' fall in the gap between the two ranges, and 'x' lies past 'w'.
    EXPECT_FALSE(AISReader::IsPayloadChar('X'));
    EXPECT_FALSE(AISReader::IsPayloadChar('_'));
    EXPECT_FALSE(AISReader::IsPayloadChar('x'));
    EXPECT_EQ(nullptr, AISReader::ReadAISBlob("1x", 12));
}

TEST(AisReader, CountryOfAnMmsi)
{
    struct {
        long mmsi;
        const char* country;
    } const cases[] = {
        {244123456, "Netherlands"}, {338000001, "USA"},      {208000000, "Vatican"}, {775999999, "Venezuela"},
        {201000000, "Albania"},     {99, "UnKnown"},         {111232511, "UnKnown"}, {-244, "UnKnown"},
        {280000000, "UnKnown"},     {1000000000, "UnKnown"},
    };
    // Negative and ten-digit MMSIs, as well as unlisted prefixes, give "UnKnown".
    for (const auto& c : cases)
        EXPECT_STREQ(c.country, GetRegInfoFromMMSI(c.mmsi)) << c.mmsi;
}

TEST(AisReader, NumberTexts)
{
    unsigned char out[70];
    EXPECT_STREQ("-1234", (const char*)ut_ltoa(-1234, out, sizeof out, 10));
    EXPECT_STREQ("ff", (const char*)ut_ltoa(255, out, sizeof out, 16));
    EXPECT_STREQ("101", (const char*)ut_ltoa(5, out, sizeof out, 2));
    // Base 8 is refused, and a 4-byte buffer cannot hold "123456".
    EXPECT_EQ(nullptr, ut_ltoa(5, out, sizeof out, 8));
    EXPECT_EQ(nullptr, ut_ltoa(123456, out, 4, 10)); // would not fit
    EXPECT_EQ(-42, ut_atoi((const unsigned char*)"-42"));
    EXPECT_EQ(42, ut_atoi((const unsigned char*)"+42"));
    EXPECT_EQ(0, ut_atoi((const unsigned char*)"42x"));
}

TEST(AisReader, PackedWords)
{
    PosDimDecoder d;
    // The dimension word packs bow, stern, port and starboard in 9, 9, 6 and 6 bits, low bits
    // last.
    d.Init((100L << 21) | (20L << 12) | (5L << 6) | 10L);
    EXPECT_EQ(100u, d.DimBow_A);
    EXPECT_EQ(20u, d.DimStern_B);
    EXPECT_EQ(5u, d.DimPort_C);
    EXPECT_EQ(10u, d.DimStarboard_D);
    ETADecoder e;
    // The ETA word packs month, day, hour and minute in 4, 5, 5 and 6 bits.
    e.Init((12L << 16) | (24L << 11) | (13L << 6) | 45L);
    EXPECT_EQ(12u, e.Month);
    EXPECT_EQ(24u, e.Day);
    EXPECT_EQ(13u, e.Hour);
    EXPECT_EQ(45u, e.Minute);
    DmDecoder m;
    // -Raw(12.5) is -7500000, which splits into 12 degrees and 30 minutes with Sign 0.
    m.Init(-Raw(12.5));
    EXPECT_EQ(12, m.Degrees);
    EXPECT_NEAR(30.0, m.Minutes, 1e-9);
    EXPECT_EQ(0, m.Sign);
}

} // namespace

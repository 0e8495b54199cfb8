/*
 * Checks that U_NAV_vFormatPosition and U_NAV_bParsePosition turn latitudes and longitudes into
 * hemisphere-letter text and back, both in 8-bit text and in 16-bit big-endian text. The fixture
 * initialises the database once per suite and resets the language to 0 around each test, because
 * the wide-text test switches language through the database and U_WSTRING. Rows give the exact
 * text or value expected. Failed parses must leave the output untouched, except in rows where a
 * value is stored even though false is returned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"

namespace {

// The degree sign is 0xBA in the device character set.
const std::string DEG = "\xBA";

// 16-bit big-endian text of an 8-bit one, with its 16-bit end.
std::string Wide(const std::string& s)
{
    // Each byte becomes a zero high byte followed by the byte itself, so "E" becomes '\0','E'; the
    // two zero bytes appended at the end form the 16-bit terminator.
    std::string w;
    for (unsigned char c : s) {
        w += '\0';
        w += (char)c;
    }
    w += std::string(2, '\0');
    return w;
}

void SetLanguage(U32 lang)
{
    // The database write is followed by U_WSTRING_vUpdateCurrentLanguage, which the wide-text test
    // relies on before it calls U_WSTRING_bIsUnicodeLanguage.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, 0, D_UNSIGNED32, nullptr, (U32)-1);
    U_WSTRING_vUpdateCurrentLanguage();
}

class PositionText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { H_DATABASE_vInit(); }
    void SetUp() override { SetLanguage(0); }
    void TearDown() override { SetLanguage(0); }
};

// Latitude degrees take two digits and longitude degrees three, and IPS_SPACE adds a space after
// the letter. Rounding carries upward: 10.9999999 is 59.999994' and rounds to 60.000, which
// carries to 11°00.000'; 10.99999 is 59.9994' and stays 59.999. The F_MMDDYY row falls back to
// minutes: 0.3456 × 60 = 20.736.
TEST_F(PositionText, FormatsEveryFormatWithItsCarries)
{
    const struct {
        DATA_TYPE type;
        double value;
        NAV_FORMAT_ENUM format;
        INFO_POSITION_SPACING space;
        std::string text;
    } rows[] = {
        {D_POSITION_LAT, 45.5, F_DD_MM_MMM, IPS_SPACE, "N 45" + DEG + "30.000'"},
        {D_POSITION_LON, -122.999999, F_DD_MM_MMM, IPS_NO_SPACE, "W123" + DEG + "00.000'"},
        {D_POSITION_LAT, -33.999999, F_DD_MM_SS, IPS_NO_SPACE, "S34" + DEG + "00'00\""},
        {D_POSITION_LON, 7.25, F_DD_DDDDD, IPS_NO_SPACE, "E007.25000" + DEG},
        {D_POSITION_LAT, 7.25, F_DD_DDDDD, IPS_SPACE, "N 07.25000" + DEG},
        {D_POSITION_LON, -0.5, F_DD_MM_SS, IPS_SPACE, "W 000" + DEG + "30'00\""},
        {D_POSITION_LAT, 0.0, F_DD_MM_MMM, IPS_SPACE, "N 00" + DEG + "00.000'"},
        {D_POSITION_LAT, -0.0001, F_DD_MM_MMM, IPS_SPACE, "S 00" + DEG + "00.006'"},
        {D_POSITION_LAT, 10.9999999, F_DD_MM_MMM, IPS_SPACE, "N 11" + DEG + "00.000'"},
        {D_POSITION_LAT, 10.99999, F_DD_MM_MMM, IPS_SPACE, "N 10" + DEG + "59.999'"},
        {D_POSITION_LON, -12.3456, F_MMDDYY, IPS_SPACE, "W 012" + DEG + "20.736'"}, // other formats: minutes
    };
    for (const auto& r : rows) {
        char out[64];
        // Filling the buffer with 'x' makes the comparison fail unless a terminator was written.
        std::memset(out, 'x', sizeof out);
        U_NAV_vFormatPosition(r.type, r.value, out, r.format, 0, r.space);
        EXPECT_EQ(std::string(out), r.text) << r.value;
    }
    // 179.9999 is 179 59' 59.64": the seconds round to 60 and carry.
    char out[64];
    U_NAV_vFormatPosition(D_POSITION_LON, 179.9999, out, F_DD_MM_SS, 0, IPS_SPACE);
    EXPECT_EQ(std::string(out), "E 180" + DEG + "00'00\"");
}

// Some refusals still store the number: "X" and a latitude letter on a longitude both return false
// but write the value. A letter and space with no degree sign parses as 0, signed by the
// hemisphere.
TEST_F(PositionText, ParsesWhatItFormats)
{
    const struct {
        DATA_TYPE type;
        std::string text;
        BOOLEAN ok;
        double value;
    } rows[] = {
        {D_POSITION_LAT, "N 45" + DEG + "30.000'", TRUE, 45.5},
        {D_POSITION_LAT, "S 45" + DEG + "30'", TRUE, -45.5},
        {D_POSITION_LAT, "X 45" + DEG + "30.000'", FALSE, 45.5},         // stored, letter refused
        {D_POSITION_LON, "W 123" + DEG + "00.000'", TRUE, -123.0},
        {D_POSITION_LON, "E 007.25000" + DEG, TRUE, 7.25},
        {D_POSITION_LAT, "S 33" + DEG + "59'24\"", TRUE, -(33 + 59 / 60.0 + 24 / 3600.0)},
        {D_POSITION_LON, "E ", TRUE, 0.0},                                 // no degree sign: 0
        {D_POSITION_LAT, "S ", TRUE, -0.0},
        {D_POSITION_LON, "N 10" + DEG, FALSE, 10.0},                       // a latitude letter
    };
    for (const auto& r : rows) {
        double v = 99;
        EXPECT_EQ(U_NAV_bParsePosition(r.type, r.text.c_str(), &v, F_DD_MM_MMM, 0), r.ok) << r.text;
        EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
    // Round trip through the text at the 0.001 minute the format keeps.
    for (double lat = -89.9; lat < 90; lat += 7.31) {
        char out[64];
        U_NAV_vFormatPosition(D_POSITION_LAT, lat, out, F_DD_MM_MMM, 0, IPS_SPACE);
        double v;
        ASSERT_TRUE(U_NAV_bParsePosition(D_POSITION_LAT, out, &v, F_DD_MM_MMM, 0)) << out;
        EXPECT_NEAR(v, lat, 0.0005 / 60 + 1e-12);
    }
}

// Each malformed text must be refused with v left at 99; whole-text checks catch trailing junk and
// range checks catch values past 90° or 180°.
TEST_F(PositionText, RejectsMalformedText)
{
    const struct {
        DATA_TYPE type;
        std::string text;
    } rows[] = {
        {D_POSITION_LAT, "N45" + DEG + "30.000'"},      // no space after the letter
        {D_POSITION_LAT, ""},
        {D_POSITION_LAT, "N"},
        {D_POSITION_LAT, "N 45"},                       // a number without degree sign
        {D_POSITION_LAT, "N abc"},
        {D_POSITION_LAT, "N " + DEG},                   // no degrees
        {D_POSITION_LAT, "N 4x" + DEG},
        {D_POSITION_LAT, "N -45" + DEG},
        {D_POSITION_LAT, "N 4.5.1" + DEG},
        {D_POSITION_LAT, "N 0x1p4" + DEG},
        {D_POSITION_LAT, "N nan" + DEG},
        {D_POSITION_LAT, "N 45" + DEG + "60'"},         // minutes of 60
        {D_POSITION_LAT, "N 45" + DEG + "10'75\""},     // seconds of 75
        {D_POSITION_LAT, "N 45" + DEG + "'"},           // empty minutes
        {D_POSITION_LAT, "N 45" + DEG + "30.0' junk"},
        {D_POSITION_LAT, "N 91" + DEG},                 // beyond the pole
        {D_POSITION_LAT, "N 90" + DEG + "00.001'"},
        {D_POSITION_LON, "E 180" + DEG + "30'"},
    };
    for (const auto& r : rows) {
        double v = 99;
        EXPECT_FALSE(U_NAV_bParsePosition(r.type, r.text.c_str(), &v, F_DD_MM_MMM, 0)) << r.text;
        EXPECT_EQ(v, 99) << r.text; // left as it was
    }
    double v = 99;
    // Exactly 180° west sits on the edge and is accepted as -180.
    EXPECT_TRUE(U_NAV_bParsePosition(D_POSITION_LON, ("W 180" + DEG).c_str(), &v, F_DD_MM_MMM, 0));
    EXPECT_EQ(v, -180.0);
}

// Language 26 makes the formatter write wide text, which is compared only over the expected byte
// count. The parser then reads the same wide buffers through c_str, whose embedded zero bytes are
// part of the encoding.
TEST_F(PositionText, WideLanguages)
{
    SetLanguage(26); // English in wide text
    ASSERT_TRUE(U_WSTRING_bIsUnicodeLanguage());
    char out[128];
    U_NAV_vFormatPosition(D_POSITION_LAT, 45.5, out, F_DD_MM_MMM, 26, IPS_SPACE);
    std::string expected = Wide("N 45" + DEG + "30.000'");
    EXPECT_EQ(std::string(out, expected.size()), expected);

    double v = 0;
    EXPECT_TRUE(U_NAV_bParsePosition(D_POSITION_LAT, out, &v, F_DD_MM_MMM, 0));
    EXPECT_EQ(v, 45.5);
    std::string south = Wide("S 45" + DEG + "30'");
    EXPECT_TRUE(U_NAV_bParsePosition(D_POSITION_LAT, south.c_str(), &v, F_DD_MM_MMM, 0));
    EXPECT_EQ(v, -45.5);
    // The ideographic space is a space too.
    std::string ideographic = Wide("E 010" + DEG);
    // Bytes 2 and 3 hold the space after the letter; they become 0x30 0x00, which is U+3000, the
    // ideographic space, in big-endian form.
    ideographic[2] = '\x30';
    ideographic[3] = '\x00';
    EXPECT_TRUE(U_NAV_bParsePosition(D_POSITION_LON, ideographic.c_str(), &v, F_DD_MM_MMM, 0));
    EXPECT_EQ(v, 10.0);
    std::string noSpace = Wide("N45" + DEG);
    EXPECT_FALSE(U_NAV_bParsePosition(D_POSITION_LAT, noSpace.c_str(), &v, F_DD_MM_MMM, 0));
    std::string empty = Wide("");
    EXPECT_FALSE(U_NAV_bParsePosition(D_POSITION_LAT, empty.c_str(), &v, F_DD_MM_MMM, 0));
    std::string bad = Wide("N 4z" + DEG);
    v = 7;
    EXPECT_FALSE(U_NAV_bParsePosition(D_POSITION_LAT, bad.c_str(), &v, F_DD_MM_MMM, 0));
    EXPECT_EQ(v, 7);
}

} // namespace

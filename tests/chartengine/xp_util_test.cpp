// Object-text helpers: depths in the chosen unit, unit labels of every 4-bit unit,
// enumeration texts bounded to their attribute, object-class and attribute names of
// codes with and without a name, value texts' case, attribute search, line layout.
#include "chartengine/xp_util.h"

#include "chartengine/xp_lib.h"
#include "chartengine/xp_master.h"
#include "xp_descr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using xpfix::Descr;

class XpUtil : public ::testing::Test {
protected:
    // The library's language and depth unit are global, and several tests change them, so each
    // test starts again from language 0 and metres.
    void SetUp() override { xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_METRES); }
};

struct UnitCase {
    UCHAR unit;   // of the value
    SINT depth;   // the library's depth unit
    double value;
    const char* text;
    const char* label;
};

TEST_F(XpUtil, ValuesInTheDepthUnit)
{
    const UnitCase cases[] = {
        {2, XP_DEPTH_FEET, 10, "32.81", "ft"},
        {2, XP_DEPTH_FATHOMS, 10, "5.47", "fms"},
        {2, XP_DEPTH_METRES, 10, "10", "m"},
        {4, XP_DEPTH_FEET, 6, "36", "ft"},
        {3, XP_DEPTH_METRES, 10, "3.05", "m"},
        {2, 0, 10, "0", ""},               // no depth unit chosen
        {2, 7, 10, "0", ""},
        {8, XP_DEPTH_FEET, 12.5, "12.50", "kt"}, // knots are not converted
        {10, XP_DEPTH_METRES, 0.5, "0.50", "s"},
        {5, XP_DEPTH_METRES, 45, "45", "\xB0"},
        {13, XP_DEPTH_METRES, 3, "3", ""}, // the 4-bit unit beyond the labels
        {15, XP_DEPTH_METRES, 3, "3", ""},
    };
    for (const UnitCase& c : cases) {
        xp_Init(0, nullptr, nullptr, nullptr, c.depth);
        Descr d;
        d.Object(42).Float(138, c.value, c.unit);
        char value[XP_VALUE_TEXT_SIZE], unit[XP_UNIT_TEXT_SIZE];
        EXPECT_EQ(xp_ConvertUnits(&d.d, 1, value, unit), XP_STATUS_SUCCESS);
        EXPECT_STREQ(value, c.text) << "unit " << (int)c.unit << " depth " << c.depth;
        EXPECT_STREQ(unit, c.label) << "unit " << (int)c.unit << " depth " << c.depth;
    }
}

TEST_F(XpUtil, EveryUnitOfTheNibbleHasALabelAndNothingBeyond)
{
    // Unit 12 is the last one with a label. Codes 13 to 15 and values outside 0 to 15 give an
    // empty label, not a null pointer.
    EXPECT_STREQ(xp_GetsPlUnitLabel(12), "Hz");
    for (SINT u = 13; u < 16; u++)
        EXPECT_STREQ(xp_GetsPlUnitLabel(u), "");
    EXPECT_STREQ(xp_GetsPlUnitLabel(16), "");
    EXPECT_STREQ(xp_GetsPlUnitLabel(-1), "");
}

struct EnumCase {
    SINT attr;
    UINT value;
    const char* text; // null: no text
};

TEST_F(XpUtil, EnumerationTextsStayWithinTheirAttribute)
{
    // Value 0 of an enumeration has no text and gives null. Values past an attribute's last text,
    // and 255, give "Unknown", while 254 gives "Data not available".
    const EnumCase cases[] = {
        {72, 3, "Red"},
        {72, 13, "Pink"},
        {72, 14, "Unknown"}, // past COLOUR's texts: not the next attribute's first text
        {72, 200, "Unknown"},
        {72, 254, "Data not available"},
        {72, 255, "Unknown"},
        {72, 256, "Unknown"},
        {72, 0, nullptr},
        {151, 3, "Always under water/submerged"},
        {109, 1, nullptr},   // a text attribute has no value texts
        {5000, 1, nullptr},  // no such attribute
    };
    for (const EnumCase& c : cases) {
        // A null result means no text exists; anything else is compared as a string.
        const char* t = xp_ch2_GetAttributeEnumText(c.attr, c.value);
        if (!c.text)
            EXPECT_EQ(t, nullptr) << c.attr << "/" << c.value;
        else
            EXPECT_STREQ(t, c.text) << c.attr << "/" << c.value;
    }
}

// Object codes without a name give "Unknown code", and so do negative and very large codes. Code 0
// has its own "Invalid feature" name.
TEST_F(XpUtil, NamesOfCodesWithAndWithoutAName)
{
    const struct {
        SINT code;
        const char* name;
    } classes[] = {{14, "Lateral buoy"}, {0, "Invalid feature"}, {204, "Traffic area "}, {214, "Port Service Guide"},
                   {215, "Panoramic Photo"}, {216, "Unknown code"}, {177, "Unknown code"}, {199, "Unknown code"},
                   {217, "Unknown code"}, {-1, "Unknown code"}, {70000, "Unknown code"}};
    for (const auto& c : classes)
        EXPECT_STREQ(xp_ch2_GetS57CodeTextShortDescription(c.code), c.name) << c.code;
    // Detailed descriptions are empty for the codes tried.
    EXPECT_STREQ(xp_ch2_GetS57CodeTextDetailedDescription(14), "");
    EXPECT_STREQ(xp_ch2_GetS57CodeTextDetailedDescription(190), "");

    // Attribute codes outside 1 to 226 give an empty name rather than a placeholder.
    const struct {
        SINT code;
        const char* name;
    } attributes[] = {{72, "Colour"}, {1, "Beacon shape"}, {226, "State Name"}, {143, "Value of sounding"},
                      {0, ""}, {227, ""}, {228, ""}, {260, ""}, {-5, ""}, {65535, ""}};
    for (const auto& a : attributes)
        EXPECT_STREQ(xp_GetExtendS57AttributeEncodingText(a.code), a.name) << a.code;
}

TEST_F(XpUtil, EveryLanguageHasItsOwnNamesAndValueTexts)
{
    const struct {
        SINT language;
        const char* wreck;     // class 159
        const char* colour;    // attribute 72
        const char* red;       // COLOUR 3
        const char* awash;     // WATLEV 5
        const char* rocks;
        const char* unknown;
    } cases[] = {
        {0, "Wreck", "Colour", "Red", "Awash", "Rocks", "Unknown"},
        {1, "Épave", "Couleur", "Rouge", "À fleur d'eau", "Roches", "Inconnu"},
        {2, "Naufragio", "Color", "Rojo", "A flor de agua", "Rocas", "Desconocido"},
        {3, "Wrack", "Farbe", "rot", "in Höhe des Kartennulls", "Klippen", "unbekannt"},
        {4, "Relitto", "Colore", "Rosso", "Affiorante", "Scogli", "Sconosciuto"},
        {9, "Wreck", "Colour", "Red", "Awash", "Rocks", "Unknown"},
    };
    for (const auto& c : cases) {
        // Language 9 falls back to the English texts.
        xp_Init(c.language, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
        EXPECT_EQ(xpfix::Utf8(xp_ch2_GetS57CodeTextShortDescription(159)), c.wreck) << c.language;
        EXPECT_EQ(xpfix::Utf8(xp_GetExtendS57AttributeEncodingText(72)), c.colour) << c.language;
        EXPECT_EQ(xpfix::Utf8(xp_ch2_GetAttributeEnumText(72, 3)), c.red) << c.language;
        EXPECT_EQ(xpfix::Utf8(xp_ch2_GetAttributeEnumText(151, 5)), c.awash) << c.language;
        EXPECT_EQ(xpfix::Utf8(xp_GetLangSystemTextResourcesString(XP_SYSTEXT_ROCKS)), c.rocks) << c.language;
        // Past an attribute's texts and value 255 both say the language's "Unknown".
        EXPECT_EQ(xpfix::Utf8(xp_ch2_GetAttributeEnumText(72, 14)), c.unknown) << c.language;
        EXPECT_EQ(xpfix::Utf8(xp_ch2_GetAttributeEnumText(72, 255)), c.unknown) << c.language;
        // A code without a name has none in any language.
        EXPECT_STREQ(xp_GetExtendS57AttributeEncodingText(227), "") << c.language;
        EXPECT_STREQ(xp_ch2_GetS57CodeTextDetailedDescription(14), "") << c.language;
    }
    // System texts 0 and 1513 and attribute string 229 lie outside their tables and give empty
    // strings.
    EXPECT_STREQ(xp_GetLangSystemTextResourcesString(0), "");
    EXPECT_STREQ(xp_GetLangSystemTextResourcesString(1513), "");
    EXPECT_STREQ(xp_GetLangAttributeString(229), "");
}

TEST_F(XpUtil, EveryTranslatedNameAndValueTextIsFilled)
{
    // Languages 1 to 4 must fill every object name outside 160 to 199, and every attribute name
    // from 1 to 226.
    for (SINT language : {1, 2, 3, 4}) {
        xp_Init(language, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
        for (SINT code = 0; code <= 216; code++)
            if (code < 160 || code >= 200) {
                EXPECT_GT(std::strlen(xp_ch2_GetS57CodeTextShortDescription(code)), 0u) << language << "/" << code;
            }
        for (SINT code = 1; code <= 226; code++)
            EXPECT_GT(std::strlen(xp_GetExtendS57AttributeEncodingText(code)), 0u) << language << "/" << code;
    }
}

TEST_F(XpUtil, AValueTakesASmallFirstLetterInsideASentenceExceptInGerman)
{
    XP_OBJECT_VALUE v{};
    v.ucAttributeType = XP_ATTR_ENUM;
    v.unAttributeValue.ucEnum = 2; // dangerous wreck
    // Attribute code 70 with value 2 on object 159; the function takes the attribute code by
    // pointer.
    const UINT16 catwrk = 70;
    const struct {
        SINT language;
        const char* text;
    } cases[] = {{0, "dangerous wreck"}, {1, "épave dangereuse"}, {3, "gefährliches Wrack"}, {4, "relitto pericoloso"}};
    char out[XP_TEXT_SIZE];
    for (const auto& c : cases) {
        xp_Init(c.language, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
        // Inside a sentence the value text starts with a small letter, as the French and Italian
        // results show. German keeps its capital.
        xp_getstring_from_attrib_value(159, &catwrk, &v, out);
        EXPECT_EQ(xpfix::Utf8(out), c.text) << c.language;
    }
    // A German noun keeps its capital.
    xp_Init(3, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
    // Attribute 89, value 20, on object 19.
    const UINT16 function = 89;
    v.unAttributeValue.ucEnum = 20; // church
    xp_getstring_from_attrib_value(19, &function, &v, out);
    EXPECT_EQ(xpfix::Utf8(out), "Kirche");
}

TEST_F(XpUtil, CaseOfTheFirstLetterInIso8859_1)
{
    const struct {
        const char* in;
        const char* capital;
        const char* small;
    } cases[] = {
        {"\xE9pave", "\xC9pave", "\xE9pave"}, {"\xC9pave", "\xC9pave", "\xE9pave"},
        {"\xF6l", "\xD6l", "\xF6l"},          {"abc", "Abc", "abc"},
        {"\xDF", "\xDF", "\xDF"},             {"\xFF", "\xFF", "\xFF"}, // no pair in ISO 8859-1
        {"\xF7", "\xF7", "\xF7"},             {"\xD7", "\xD7", "\xD7"}, // division and multiplication signs
        {"1 m", "1 m", "1 m"},                   {"", "", ""},
    };
    // xp_FormatTextString capitalises the first letter and xp_MakeStringLowerCase lowers it.
    // Characters with no case pair in ISO 8859-1 are left as they are, and an empty string stays
    // empty.
    for (const auto& c : cases) {
        // Eight bytes are enough for the longest input here.
        char t[8];
        std::strcpy(t, c.in);
        xp_FormatTextString(t);
        EXPECT_STREQ(t, c.capital) << xpfix::Utf8(c.in);
        std::strcpy(t, c.in);
        xp_MakeStringLowerCase(t);
        EXPECT_STREQ(t, c.small) << xpfix::Utf8(c.in);
    }
}

TEST_F(XpUtil, PortServiceValuesKeepTheirCapitals)
{
    XP_OBJECT_VALUE v{};
    v.ucAttributeType = XP_ATTR_STRING;
    // A string value carries its own character count and is not terminated in cString.
    v.unAttributeValue.sString.iNoOfCharsInString = 5;
    std::memcpy(v.unAttributeValue.sString.cString, "Ostra", 5);
    const UINT16 city = 224;
    char out[XP_TEXT_SIZE];
    // Under object 214 the value keeps its capitals. Under object 14 the same value is lowered.
    xp_getstring_from_attrib_value(214, &city, &v, out);
    EXPECT_STREQ(out, "Ostra");
    xp_getstring_from_attrib_value(14, &city, &v, out);
    EXPECT_STREQ(out, "ostra");
}

TEST_F(XpUtil, AStringLongerThanItsStoredCharactersIsNotReadPast)
{
    XP_OBJECT_VALUE v{};
    v.ucAttributeType = XP_ATTR_STRING;
    // The stored count claims more characters than the array holds.
    v.unAttributeValue.sString.iNoOfCharsInString = 200; // as read from the card
    std::memcpy(v.unAttributeValue.sString.cString, "ABCDEFGHIJKLMNO", XP_MAX_STRING);
    const UINT16 code = 221;
    char out[XP_TEXT_SIZE];
    // The output holds only the characters stored in the array, so the count is bounded by the
    // array and not by the claimed 200.
    xp_getstring_from_attrib_value(214, &code, &v, out);
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNO");
}

TEST_F(XpUtil, AnAttributeOfALaterObjectIsNotTheMasters)
{
    Descr d;
    // Object 14 with colour, followed by a light object whose own attribute lines include code
    // 101.
    d.Object(14).List(72, {3}).Light({3}, 2, 5, 10);
    SINT line = 0, found = 1;
    // The search for 101 under object 14 stops at the next object, so the light's attribute is not
    // found.
    xp_search_attrib_code(14, 101, &d.d, &line, &found);
    EXPECT_EQ(found, 0);
    // Searching under 71 finds 101, and line is set to the index of that descriptor line.
    xp_search_attrib_code(71, 101, &d.d, &line, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(d.d.uiObjCode[line], 101);
    // An attribute line numbered like an object is not that object.
    xp_search_attrib_code(72, 3, &d.d, &line, &found);
    EXPECT_EQ(found, 0);
}

TEST_F(XpUtil, LineLayout)
{
    char out[64];
    // Indent 1 gives two leading spaces; a null label leaves out the label and the colon.
    xp_FormatLineString("Colour", "red", 1, out, sizeof out);
    EXPECT_STREQ(out, "  Colour: red");
    xp_FormatLineString(nullptr, "Wreck", 0, out, sizeof out);
    EXPECT_STREQ(out, "Wreck");
    // A 61-character text in a 64-byte buffer gives an empty line rather than a cut one.
    const std::string longText(61, 'x');
    xp_FormatLineString(nullptr, longText.c_str(), 0, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(XpUtil, LayerCodesOfObjectCodes)
{
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(71), 88);
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(159), 176);
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(215), 184);
    // Codes with no layer give 255.
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(170), 255);
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(0), 255);
    EXPECT_EQ(xp_GetLayerCodeFromS57Code(216), 255);
}

} // namespace

namespace {

TEST_F(XpUtil, DetailedLinesOfADescriptor)
{
    // Feet are chosen, so the sounding of 10 in unit 2 is shown as 32.81 ft.
    xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_FEET);
    Descr d;
    d.Object(159).Enum(151, 3).Float(143, 10, 2).List(72, {3, 1});
    char out[XP_TEXT_SIZE];
    const struct {
        SINT line, position;
        const char* text;
    } cases[] = {
        {0, 0, "Wreck"},
        {1, 0, "  Water level effect: Always under water/submerged"},
        {2, 0, "  Value of sounding: 32.81 ft"},
        {3, 1, "  Colour: White"},
        {3, 5, "  Colour: Data not available"}, // no such list position
        {3, -99, "  Colour: Data not available"},
        {9, 0, ""},                            // beyond the descriptor
    };
    for (const auto& c : cases) {
        // Every case reports success, even a line past the descriptor, which just yields an empty
        // string.
        EXPECT_EQ(xp_GetDetailedLanguageStrings(&d.d, c.line, c.position, out), XP_STATUS_SUCCESS);
        EXPECT_STREQ(out, c.text) << c.line << "/" << c.position;
    }
}

TEST_F(XpUtil, ANameIsQuotedOnceAndALongOneIsCutWithItsClosingQuote)
{
    char out[XP_TEXT_SIZE];
    // A name that already starts with a quote is used as it is, with no space and no added quotes.
    // A plain name gets a space and quotes.
    xp_lang_idependent_phrase09(14, XP_PHRASE_NAME{1, "\"Red Sand\""}, out);
    EXPECT_STREQ(out, "Lateral buoy\"Red Sand\"");
    xp_lang_idependent_phrase09(14, XP_PHRASE_NAME{1, "Red Sand"}, out);
    EXPECT_STREQ(out, "Lateral buoy \"Red Sand\"");
    const std::string longName(1500, 'n');
    // 1500 characters are cut so that the result is 1020 long and still ends with the closing
    // quote at index 1019.
    xp_lang_idependent_phrase09(14, XP_PHRASE_NAME{1, longName.c_str()}, out);
    // Within 1,020 characters, the closing quote included.
    EXPECT_EQ(std::strlen(out), 1020u);
    EXPECT_EQ(out[1019], '"');
    // Phrases with values stay within the buffer too.
    xp_lang_idependent_phrase05(14, XP_PHRASE_NAME{1, longName.c_str()}, XP_PHRASE_VALUE{}, out);
    EXPECT_EQ(std::strlen(out), (size_t)XP_TEXT_SIZE - 1);
}

} // namespace

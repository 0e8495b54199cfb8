/*
 * Checks the phrase constructors that turn a chart-object descriptor into text in five languages.
 * A fixture installs fake sources for resource texts and short descriptions, and restores the ones
 * it replaced afterwards. Each case builds a descriptor with the xpfix Descr helpers and calls one
 * constructor from the language's table. The result is converted to UTF-8 and compared with the
 * expected phrase. The checks cover rounding of periods and ranges, values outside their
 * enumeration, bounds on list and line counts, and cutting output to the caller's buffer.
 */
#include "chartengine/xp_phrase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chartengine/xp_descr_fixture.h"
#include "chartengine/xp_lang.h"

namespace {

using namespace xpfix;

// Resource ids the fake text source answers; any other id gives an empty text, which the
// unreadable-name test relies on.
constexpr UINT32 kHarbourEntrance = 5, kQuotedName = 6, kLongName = 7;

// Stands in for the resource-text source: it writes the text for a known id, or an empty string
// otherwise, and snprintf cuts it to size. For kLongName it writes 1023 'x' characters, more than
// fit after a phrase's fixed words.
void FakeResourceText(UINT16, UINT32 id, char* out, UINT size)
{
    std::string text = id == kHarbourEntrance ? "Harbour Entrance"
                       : id == kQuotedName    ? "\"Quoted\" rock"
                       : id == kLongName      ? std::string(1023, 'x')
                                              : "";
    snprintf(out, size, "%s", text.c_str());
}

// Short-description source: only kLateralBuoy has a text, which is what constructor slot 0 returns
// in the joiners test.
const char* FakeShortDescription(UINT16 code)
{
    return code == kLateralBuoy ? "Lateral buoy" : "";
}

class XpPhrase : public ::testing::Test {
protected:
    // xp_SetPhraseSources returns the sources it replaces, and the fixture keeps them in m_found
    // so TearDown can put them back.
    void SetUp() override
    {
        XP_PHRASE_SOURCES sources = {FakeResourceText, FakeShortDescription};
        m_found = xp_SetPhraseSources(&sources);
    }
    // The library installs its own sources once per process: a later test
    // of it reads names through them.
    void TearDown() override { xp_SetPhraseSources(&m_found); }
    XP_PHRASE_SOURCES m_found{};
};

// Runs constructor slot of language lang on d into a full XP_TEXT_SIZE buffer. Utf8 then converts
// the single-byte result so that expected phrases can be written with accents.
std::string Phrase(XP_LANGUAGE lang, SINT slot, const XP_OBJ_DESCR* d)
{
    char out[XP_TEXT_SIZE];
    // Prefilling with '#' means a constructor that counted on the buffer already holding a
    // terminator would show stray '#' characters instead of passing.
    memset(out, '#', sizeof out);
    xp_GetPhraseConstrOf(lang)[slot](d, out, sizeof out);
    return Utf8(out);
}

struct Case {
    XP_LANGUAGE lang;
    SINT slot;
    Descr descr;
    const char* expected;
};

// Reports the language and constructor slot with each mismatch, because one list mixes many of
// both.
void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(Phrase(c.lang, c.slot, &c.descr.d), c.expected) << "language " << c.lang << ", constructor " << c.slot;
}

// A lateral buoy with one colour entry of value 3, which gives "red"; several tests start from it
// and add shape or name lines.
Descr RedLateralBuoy()
{
    Descr d;
    d.Object(kLateralBuoy).List(kColour, {3});
    return d;
}

TEST_F(XpPhrase, WorkedLightExampleInEveryLanguage)
{
    Descr light;
    // Colour 1, light character 2, period 5 and range 10, shown by constructor 3 as "white
    // flashing light ... 5 seconds ... 10 miles".
    light.Light({1}, 2, 5, 10);
    Check({
        {XP_ENGLISH, 3, light, "white flashing light with a period of 5 seconds and a range of 10 miles"},
        {XP_FRENCH, 3, light, "un feu à éclats blanc avec une période de 5 secondes et une portée de 10 milles"},
        {XP_SPANISH, 3, light, "una luz de destellos blanca con periodo de 5 segundos y alcance de 10 millas"},
        {XP_GERMAN, 3, light, "weissem Blitzfeuer alle 5 Sekunden sichtbar auf 10 Meilen"},
        {XP_ITALIAN, 3, light, "luce lampeggiante bianca di periodo 5 secondi e portata 10 miglia"},
    });
}

TEST_F(XpPhrase, BuoysAndBeaconsWithShapeAndName)
{
    Descr conical = RedLateralBuoy();
    conical.Enum(kBoyshp, 1);
    Descr named = conical;
    named.TextId(kObjnam, kHarbourEntrance);
    Descr beacon;
    beacon.Object(kLateralBeacon).List(kColour, {4}).Enum(kBcnshp, 3);
    Check({
        {XP_ENGLISH, 1, conical, "red lateral buoy (nun, i.e.conical shape)"},
        {XP_FRENCH, 1, conical, "bouée latérale (forme: conique) rouge"},
        {XP_SPANISH, 1, conical, "boya lateral (forma: cónica) roja"},
        {XP_GERMAN, 1, conical, "rote Lateralboje (Form: konisch)"},
        {XP_ITALIAN, 1, conical, "boa laterale (forma conica) rossa"},
        {XP_ENGLISH, 1, RedLateralBuoy(), "red lateral buoy"},
        {XP_FRENCH, 1, RedLateralBuoy(), "bouée latérale rouge"},
        {XP_ENGLISH, 1, named, "red lateral buoy (nun, i.e.conical shape) \"Harbour Entrance\""},
        {XP_FRENCH, 1, named, "bouée latérale (forme: conique) rouge \"Harbour Entrance\""},
        {XP_ENGLISH, 2, beacon, "green lateral beacon (shape: tower)"},
        {XP_ITALIAN, 2, beacon, "meda laterale (con forma a dromo) verde"},
    });
}

TEST_F(XpPhrase, LightsOfEveryKind)
{
    // Builds a light descriptor. Period or range 0 leaves that clause out, as the cases with and
    // without "with a period" show.
    auto light = [](std::initializer_list<UCHAR> colours, UCHAR litchr, double period = 0, double range = 0) {
        Descr d;
        d.Light(colours, litchr, period, range);
        return d;
    };
    // Whole values print without decimals (5.0 gives "5") and others are rounded half up to one
    // place (2.25 gives "2.3"), matching the xp_FormatNumber cases below. Slot 18 in German keeps
    // a trailing space.
    Check({
        {XP_ENGLISH, 4, light({3, 1}, 8, 4), "red-white occulting light with a period of 4 seconds"},
        {XP_ENGLISH, 5, light({4}, 7, 0, 3.5), "green isophase light with a range of 3.5 miles"},
        {XP_ENGLISH, 6, light({1, 3, 4}, 2), "white-red-green flashing light"},
        {XP_GERMAN, 6, light({1, 3, 4}, 2), "weissem-rotem-grünem Blitzfeuer"},
        {XP_ENGLISH, 6, light({1}, 21), "white occulting alternating light"},
        {XP_ENGLISH, 6, light({1}, 17), "white occulting alternating light"},
        {XP_ENGLISH, 6, light({1}, 24), "white group alternating light"},
        {XP_ENGLISH, 6, light({1}, 25), "white quick-flashing plus long flashing light"},
        {XP_ENGLISH, 7, light({3}, 1, 0, 8), "red fixed light with a range of 8 miles"},
        {XP_FRENCH, 7, light({3}, 1, 0, 8), "un feu fixe rouge avec une portée de 8 milles"},
        {XP_ITALIAN, 7, light({3}, 1, 0, 8), "luce fissa rossa di portata 8 miglia"},
        {XP_ITALIAN, 8, light({3}, 1), "luce fissa rossa"},
        {XP_ENGLISH, 17, light({}, 2, 2.25), "flashing light with a period of 2.3 seconds"},
        {XP_ITALIAN, 17, light({}, 2, 0.5), "luce lampeggiante di periodo 0.5 secondi"},
        {XP_SPANISH, 17, light({}, 2, 5.0), "una luz de destellos con periodo de 5 segundos"},
        {XP_ENGLISH, 18, light({}, 2), "flashing light"},
        {XP_GERMAN, 18, light({}, 2), "Blitzfeuer "},
        {XP_FRENCH, 19, light({}, 1), "un feu fixe"},
        {XP_GERMAN, 19, light({}, 1), "Festfeuer"},
        {XP_SPANISH, 20, light({}, 0), "una luz"},
        {XP_ENGLISH, 20, light({}, 0), "light"},
    });
}

TEST_F(XpPhrase, FogSignalsTopmarksDaymarksAndCardinals)
{
    Descr siren;
    siren.Object(kFogSignal).Enum(kCatfog, 3);
    Descr topmark;
    topmark.Object(kTopmark).List(kColour, {2, 3}).Enum(kTopshp, 1);
    Descr triangle;
    triangle.Object(kTopmark).List(kColour, {2}).Enum(kTopshp, 24);
    Descr rectangle;
    rectangle.Object(kTopmark).List(kColour, {2}).Enum(kTopshp, 20);
    Descr daymark;
    daymark.Object(kDaymark).List(kColour, {3}).TextId(kObjnam, kQuotedName);
    Descr north;
    north.Object(kCardinalBuoy).Enum(kCatcam, 1);
    Descr westBeacon;
    westBeacon.Object(5).Enum(kCatcam, 4);
    // Topmark shape words carry their own ';' separator, so the German phrase has no space after
    // it. The quoted daymark name passes through with its own quotes.
    Check({
        {XP_ENGLISH, 9, siren, "a siren as fog signal"},
        {XP_FRENCH, 9, siren, "un signal de brume à sirène"},
        {XP_ENGLISH, 21, siren, "fog signal"},
        {XP_SPANISH, 21, siren, "tipo de señal de niebla"},
        {XP_ENGLISH, 10, topmark, "black-red topmark; shape: cone, point up."},
        {XP_GERMAN, 10, topmark, "schwarzes-rotes Toppzeichen;Spitzform: Spitze nach oben."},
        {XP_ENGLISH, 10, triangle, "black topmark; shape: triangle, point up."},
        {XP_FRENCH, 10, rectangle, "Voyant noir; forme: rectangle horizontal."},
        {XP_ENGLISH, 11, daymark, "red daymark \"Quoted\" rock"},
        {XP_ITALIAN, 11, daymark, "segnalamento diurno rosso \"Quoted\" rock"},
        {XP_ENGLISH, 12, north, "North cardinal buoy"},
        {XP_FRENCH, 12, north, "bouée cardinale Nord"},
        {XP_SPANISH, 13, westBeacon, "baliza cardinal oeste"},
    });
}

TEST_F(XpPhrase, JoinersSentenceEndAndShortText)
{
    Descr buoy = RedLateralBuoy();
    const char* having[] = {"having", "ayant", "habiente", "mit", "con"};
    const char* and_[] = {"and", "et", "y", "mit", "e"};
    // The having and and_ arrays follow the order of the language enumeration, so they need one
    // entry for each language XP_LANGUAGE_COUNT counts.
    for (SINT l = 0; l < XP_LANGUAGE_COUNT; ++l) {
        EXPECT_EQ(Phrase((XP_LANGUAGE)l, XP_PHRASE_HAVING, &buoy.d), having[l]);
        EXPECT_EQ(Phrase((XP_LANGUAGE)l, XP_PHRASE_AND, &buoy.d), and_[l]);
        EXPECT_EQ(Phrase((XP_LANGUAGE)l, XP_PHRASE_END, &buoy.d), ".");
    }
    EXPECT_EQ(Phrase(XP_ENGLISH, 0, &buoy.d), "Lateral buoy");
    // Without sources, slot 0 has no short description to return and gives an empty phrase.
    xp_SetPhraseSources(nullptr);
    EXPECT_EQ(Phrase(XP_ENGLISH, 0, &buoy.d), "");
}

TEST_F(XpPhrase, ANameThatCannotBeReadIsTwoQuotes)
{
    Descr d = RedLateralBuoy();
    // Id 99 is unknown to FakeResourceText, so the name text is empty and only the two quotes
    // remain.
    d.TextId(kObjnam, 99);
    EXPECT_EQ(Phrase(XP_ENGLISH, 1, &d.d), "red lateral buoy \"\"");
    xp_SetPhraseSources(nullptr);
    // The name is the last line TextId appended. Pointing it at a known id while no sources are
    // installed still yields empty quotes.
    d.d.unObjValue[d.d.iMaxLines - 1].unAttributeValue.ulUnsignedInteger = kHarbourEntrance;
    EXPECT_EQ(Phrase(XP_ENGLISH, 1, &d.d), "red lateral buoy \"\"");
}

TEST_F(XpPhrase, ValuesOutsideTheirEnumerationGiveNoWord)
{
    // Each of these would otherwise land on a word of another group or past word 198.
    auto light = [](std::initializer_list<UCHAR> colours, UCHAR litchr) {
        Descr d;
        d.Light(colours, litchr);
        return d;
    };
    // An object with colour value 2, which gives "black", and one enumerated attribute set to the
    // value under test.
    auto with = [](UINT16 object, UINT16 attr, UCHAR v) {
        Descr d;
        d.Object(object).List(kColour, {2}).Enum(attr, v);
        return d;
    };
    Descr bridge;
    bridge.Object(17).List(kColour, {3});
    // A skipped value drops its word but keeps the spaces around it. Light character 1 has no word
    // in slot 6, although slot 7 reads it as "fixed". Unknown object 17 leaves only "red ".
    Check({
        {XP_ENGLISH, 6, light({14}, 2), " flashing light"},
        {XP_ENGLISH, 6, light({0, 200, 3}, 2), "red flashing light"},
        {XP_ENGLISH, 6, light({1}, 1), "white  light"},
        {XP_ENGLISH, 6, light({1}, 30), "white  light"},
        {XP_ENGLISH, 6, light({1}, 200), "white  light"},
        {XP_ENGLISH, 9, with(kFogSignal, kCatfog, 0), " fog signal"},
        {XP_ENGLISH, 9, with(kFogSignal, kCatfog, 11), " fog signal"},
        {XP_ENGLISH, 9, with(kFogSignal, kCatfog, 255), " fog signal"},
        {XP_ENGLISH, 10, with(kTopmark, kTopshp, 33), "black topmark."},
        {XP_ENGLISH, 10, with(kTopmark, kTopshp, 200), "black topmark."},
        {XP_ENGLISH, 1, with(kLateralBuoy, kBoyshp, 9), "black lateral buoy"},
        {XP_ENGLISH, 1, with(kLateralBuoy, kBoyshp, 250), "black lateral buoy"},
        {XP_ENGLISH, 2, with(kLateralBeacon, kBcnshp, 8), "black lateral beacon"},
        {XP_ENGLISH, 12, with(kCardinalBuoy, kCatcam, 5), " cardinal buoy"},
        {XP_ENGLISH, 1, bridge, "red "},
    });
}

TEST_F(XpPhrase, TheLightIsTheLightObjectNotAnAttributeOfTheSameCode)
{
    // A buoy attribute whose code is the light's object code comes before the light.
    Descr d = RedLateralBuoy();
    // The buoy gets an attribute line coded kLight ahead of the real light object, so constructor
    // 6 has to find the object line and not this attribute.
    d.Enum(kLight, 1).Enum(kLitchr, 8).Light({1}, 2);
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, &d.d), "white flashing light");
    EXPECT_EQ(Phrase(XP_ENGLISH, 1, &d.d), "red lateral buoy");
}

TEST_F(XpPhrase, PhrasesAreCutToTheCallersBuffer)
{
    Descr light;
    light.Light({1}, 2, 5, 10);
    char small[16];
    memset(small, 'Z', sizeof small);
    // Size 10 gives 9 characters plus the terminator, and byte 10 keeps its 'Z'.
    Eng_PhraseConstr[3](&light.d, small, 10);
    EXPECT_STREQ(small, "white fla");
    EXPECT_EQ(small[10], 'Z');
    // Size 1 leaves room only for the terminator.
    Eng_PhraseConstr[3](&light.d, small, 1);
    EXPECT_STREQ(small, "");
    small[0] = 'Z';
    // Size 0 writes nothing at all, not even a terminator.
    Eng_PhraseConstr[3](&light.d, small, 0);
    EXPECT_EQ(small[0], 'Z');

    // A name of 1,023 characters after the fixed words fills the buffer and stops there.
    Descr daymark;
    daymark.Object(kDaymark).List(kColour, {3}).TextId(kObjnam, kLongName);
    // The output vector runs 64 bytes past the size passed in, so the check below can see any
    // write beyond XP_TEXT_SIZE.
    std::vector<char> out(XP_TEXT_SIZE + 64, 'Z');
    Eng_PhraseConstr[11](&daymark.d, out.data(), XP_TEXT_SIZE);
    // The name is cut so that the phrase fills exactly XP_TEXT_SIZE - 1 characters plus the
    // terminator.
    EXPECT_EQ(strlen(out.data()), XP_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(out.data(), 13), "red daymark \"");
    for (size_t i = XP_TEXT_SIZE; i < out.size(); ++i)
        ASSERT_EQ(out[i], 'Z') << i;
}

TEST_F(XpPhrase, ListCountsAndLineCountsOutsideTheirRangeStayInTheRecord)
{
    Descr d;
    d.Light({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2);
    std::string fifteen = "white";
    for (int i = 1; i < 15; ++i)
        fifteen += "-white";
    // A count of 200 still prints only the fifteen stored colours.
    d.d.unObjValue[1].unAttributeValue.sList.iNoInList = 200;
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, &d.d), fifteen + " flashing light");
    // A negative count is read as an empty list, so no colour word appears.
    d.d.unObjValue[1].unAttributeValue.sList.iNoInList = -3;
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, &d.d), " flashing light");

    Descr light;
    light.Light({1}, 2);
    // A line count far past the record still gives the light phrase. Only the first 20 characters
    // are compared.
    light.d.iMaxLines = 5000;
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, &light.d).substr(0, 20), "white flashing light");
    // A negative line count and a null descriptor both read as no lines, leaving only the fixed
    // spaces and "light".
    light.d.iMaxLines = -1;
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, &light.d), "  light");
    EXPECT_EQ(Phrase(XP_ENGLISH, 6, nullptr), "  light");
}

TEST(XpFormatNumber, WholeValuesAsIntegersOthersRoundedHalfUp)
{
    struct Case {
        double value;
        SINT width, decimals;
        const char* expected;
    };
    // Negative halves round away from zero (-2.25 gives "-2.3"). Width pads on the left (0.5 at
    // width 5 gives "  0.5"). A whole value drops its decimals even when decimals is 2 (36.0 gives
    // "36"). NaN and infinity print "0".
    const Case cases[] = {
        {5.0, 3, 1, "5"},           {2.25, 3, 1, "2.3"},     {0.5, 3, 1, "0.5"},
        {-2.25, 3, 1, "-2.3"},      {3.5, 3, 1, "3.5"},      {10.0 * 3.2808399200439453, 4, 2, "32.81"},
        {10.0 * 0.5470200181007385, 4, 2, "5.47"},           {0.5, 4, 2, "0.50"},
        {0.5, 5, 1, "  0.5"},       {36.0, 4, 2, "36"},      {1e20, 3, 1, "100000000000000000000"},
        {NAN, 3, 1, "0"},           {INFINITY, 3, 1, "0"},
    };
    for (const Case& c : cases) {
        char out[64];
        xp_FormatNumber(c.value, c.width, c.decimals, TRUE, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.value;
    }
    // A 4-byte buffer holds three digits of "12345" plus the terminator.
    char cut[4];
    xp_FormatNumber(12345.0, 3, 1, TRUE, cut, sizeof cut);
    EXPECT_STREQ(cut, "123");
}

TEST(XpAppendText, AppendsWithinTheBuffer)
{
    char out[8] = "abc";
    // The buffer holds 8 bytes, so at most 7 characters fit and "defghij" is cut after 'g'.
    xp_AppendText(out, sizeof out, "defghij");
    EXPECT_STREQ(out, "abcdefg");
    // Once the buffer is full, further text is dropped.
    xp_AppendText(out, sizeof out, "x");
    EXPECT_STREQ(out, "abcdefg");
}

} // namespace

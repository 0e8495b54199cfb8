/*
 * Checks how the object-text engine switches language: how a language number picks the word table
 * and the phrase constructors, how word numbers index that table, and that the constructors read
 * the current language on each call. Tests may leave another language set, so the fixture puts
 * English back after each one.
 */
#include "chartengine/xp_lang.h"

#include <gtest/gtest.h>

#include "chartengine/xp_descr_fixture.h"

namespace {

class XpLang : public ::testing::Test {
protected:
    // Restores English so that a test ending in another language cannot change the words the next
    // test reads.
    void TearDown() override { xp_SetLanguage(XP_ENGLISH); }
};

TEST_F(XpLang, NumbersOutsideOneToFourAreEnglish)
{
    struct Case {
        SINT number;
        XP_LANGUAGE language;
        const char* light; // word 3
        const XP_PHRASE_CONSTR* constructors;
    };
    const Case cases[] = {
        {0, XP_ENGLISH, "light", Eng_PhraseConstr},     {1, XP_FRENCH, "feu", Fre_PhraseConstr},
        {2, XP_SPANISH, "luz", Spa_PhraseConstr},       {3, XP_GERMAN, "Feuer", Ger_PhraseConstr},
        {4, XP_ITALIAN, "luce", Ita_PhraseConstr},      {5, XP_ENGLISH, "light", Eng_PhraseConstr},
        {10, XP_ENGLISH, "light", Eng_PhraseConstr},    {-1, XP_ENGLISH, "light", Eng_PhraseConstr},
        {256 + 1, XP_ENGLISH, "light", Eng_PhraseConstr},
    };
    for (const Case& c : cases) {
        // Italian is set first, so a number that falls back to English has to change the language
        // rather than find English already in place.
        xp_SetLanguage(XP_ITALIAN);
        // Even an out-of-range number returns success; the fallback shows only in the language
        // read back.
        EXPECT_EQ(xp_SetLanguage(c.number), CH2_STATUS_SUCCESS);
        EXPECT_EQ(xp_GetLanguage(), c.language) << c.number;
        EXPECT_STREQ(xp_GetLangString(3), c.light) << c.number;
        EXPECT_EQ(xp_GetPhraseConstr(), c.constructors) << c.number;
        // The per-language lookup gets the raw number cast to the enum, so it must apply the same
        // fallback itself.
        EXPECT_EQ(xp_GetPhraseConstrOf((XP_LANGUAGE)c.number), c.constructors) << c.number;
    }
}

TEST_F(XpLang, WordNumbersCountFromOneAndStopAtTheTableEnd)
{
    xp_SetLanguage(XP_GERMAN);
    EXPECT_STREQ(xp_GetLangString(1), ".");
    EXPECT_STREQ(xp_GetLangString(198), "Vertical Soundings");
    // Both neighbours of the valid range 1 to 198 are tried, along with the most negative 32-bit
    // value.
    for (SINT outside : {0, -1, 199, 256, 1000, -2147483647 - 1})
        EXPECT_STREQ(xp_GetLangString(outside), "") << outside;
    EXPECT_STREQ(xp_GetWord((XP_LANGUAGE)7, 3), "light");
}

TEST_F(XpLang, AChangeOfLanguageTakesEffectAtTheNextPhrase)
{
    xpfix::Descr d;
    d.Light({1}, 2, 5, 10);
    char out[XP_TEXT_SIZE];
    xp_SetLanguage(XP_GERMAN);
    // Constructor 3 is fetched from the table after each switch, so both sentences come from the
    // same descriptor.
    xp_GetPhraseConstr()[3](&d.d, out, sizeof out);
    EXPECT_STREQ(out, "weissem Blitzfeuer alle 5 Sekunden sichtbar auf 10 Meilen");
    xp_SetLanguage(XP_ENGLISH);
    xp_GetPhraseConstr()[3](&d.d, out, sizeof out);
    EXPECT_STREQ(out, "white flashing light with a period of 5 seconds and a range of 10 miles");
}

} // namespace

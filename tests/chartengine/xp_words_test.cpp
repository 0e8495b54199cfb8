/*
 * Checks the per-language word tables that phrase constructors index by word number. Each table is
 * taken as a 1-based list of XP_WORD_COUNT single-byte strings, and kTables lists them in language
 * order. The tests check that words are non-empty, at most 49 bytes and not UTF-8 encoded. They
 * also check that numbered groups hold the same meaning at the same index in every language, that
 * topmark shapes begin with a separator, and which colour groups differ between languages.
 */
#include "chartengine/xp_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chartengine/xp_descr_fixture.h"

namespace {

// Pairs a language name, used in failure messages, with its word table.
struct Table {
    const char* name;
    const char* const* words;
};
const Table kTables[] = {
    {"English", xp_EnglishTable}, {"French", xp_FrenchTable},   {"Spanish", xp_SpanishTable},
    {"German", xp_GermanTable},   {"Italian", xp_ItalianTable},
};

// Word numbers start at 1, so word n is entry n - 1.
const char* Word(const Table& t, int n)
{
    return t.words[n - 1];
}

TEST(XpWords, EveryWordIsLatin1AndFitsTheConstructorsWordBuffer)
{
    for (const Table& t : kTables)
        for (int n = 1; n <= XP_WORD_COUNT; ++n) {
            const char* w = Word(t, n);
            ASSERT_NE(w, nullptr) << t.name << " " << n;
            EXPECT_GT(strlen(w), 0u) << t.name << " " << n;
            // 49 bytes is the most any word may hold here.
            EXPECT_LE(strlen(w), 49u) << t.name << " " << n;
            // A UTF-8 lead byte followed by a continuation byte would be a word left in UTF-8.
            for (const unsigned char* p = (const unsigned char*)w; p[0] != 0; ++p)
                EXPECT_FALSE((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80) << t.name << " " << n;
        }
}

// Accented letters are stored as one ISO 8859-1 byte each. Utf8 converts them for comparison with
// accented literals.
TEST(XpWords, AccentedWordsAreStoredAsSingleBytes)
{
    EXPECT_STREQ(Word(kTables[1], 94), "\xE0 \xE9"
                                       "clats");
    EXPECT_STREQ(Word(kTables[3], 141), "S\xFC"
                                        "d");
    EXPECT_STREQ(Word(kTables[2], 9), "tipo de se\xF1"
                                      "al de niebla");
    EXPECT_EQ(xpfix::Utf8(Word(kTables[4], 129)), "boa d'installazione");
    EXPECT_EQ(xpfix::Utf8(Word(kTables[1], 191)), "; forme: deux croix tournées (une sur l'autre)");
}

// Words 165 to 196 are topmark shapes, and each must start with ';' or ','.
TEST(XpWords, EveryTopmarkShapeCarriesItsOwnSeparator)
{
    // The topmark phrase joins the shape word straight to the word before it.
    for (const Table& t : kTables)
        for (int n = 165; n <= 196; ++n)
            EXPECT_TRUE(Word(t, n)[0] == ';' || Word(t, n)[0] == ',') << t.name << " " << n << ": " << Word(t, n);
    EXPECT_STREQ(Word(kTables[0], 188), "; shape: triangle, point up");
    EXPECT_STREQ(Word(kTables[1], 184), "; forme: rectangle horizontal");
    EXPECT_STREQ(Word(kTables[1], 185), "; forme: rectangle vertical");
}

TEST(XpWords, NumberedGroupsLineUpInEveryLanguage)
{
    struct Probe {
        int n;
        const char* words[5];
    };
    // Probes at the edges of each group: 16 and 93 are the first and last colour words, 94 starts
    // the light characters and 198 is the last word. A shift in any table would move these.
    const Probe probes[] = {
        {1, {".", ".", ".", ".", "."}},
        {16, {"white", "blanc", "blanca", "weisses", "bianca"}},   // first colour of the first group
        {93, {"pink", "rose", "rosa", "rosafarbene", "rosa"}},     // last colour of the last group
        {94, {"flashing", "à éclats", "de destellos", "Blitzfeuer", "lampeggiante"}},
        {117, {"fixed and alternating flashing", "fixe et à éclats alternatif", "fija y de destellos alternativa",
               "Fest-u.Wechselfeuer", "fissa e lampeggiante alternata"}},
        {118, {"an explosive", "explosif", "explosivo", "einem Knall als", "esplosivo"}},
        {128, {"cardinal buoy", "bouée cardinale", "boya cardinal", "KardinalBoje", "boa cardinale"}},
        {142, {"West", "Ouest", "oeste", "West", "ovest"}},
        {150, {"(nun, i.e.conical shape)", "(forme: conique)", "(forma: cónica)", "(Form: konisch)", "(forma conica)"}},
        {164, {"(buoyant)", "(à flotteurs)", "(flotante)", "(swimmend)", "(galleggiante)"}},
        {198, {"Vertical Soundings", "Vertical Soundings", "Vertical Soundings", "Vertical Soundings",
               "Vertical Soundings"}},
    };
    for (const Probe& p : probes)
        for (int l = 0; l < 5; ++l)
            EXPECT_EQ(xpfix::Utf8(Word(kTables[l], p.n)), p.words[l]) << kTables[l].name << " " << p.n;
}

TEST(XpWords, ColourGroupsDifferOnlyWhereTheLanguageInflects)
{
    // Six colour groups of 13 words start after words 15, 28, 41, 54, 67 and 80. Colour v of a
    // group is word v + k, so white (v = 1) is word 16 in the first group and word 42 in the
    // third.
    const int groups[] = {15, 28, 41, 54, 67, 80};
    for (int v = 1; v <= 13; ++v)
        for (int k : groups) {
            // English and Spanish repeat the first group's word in every group; French, German and
            // Italian inflect, as the checks below show.
            EXPECT_STREQ(Word(kTables[0], v + k), Word(kTables[0], v + 15)) << v << "+" << k;
            EXPECT_STREQ(Word(kTables[2], v + k), Word(kTables[2], v + 15)) << v << "+" << k;
        }
    EXPECT_STREQ(Word(kTables[1], 1 + 15), "blanc");
    EXPECT_STREQ(Word(kTables[1], 1 + 41), "blanche");
    EXPECT_STREQ(Word(kTables[3], 1 + 28), "weissem");
    EXPECT_STREQ(Word(kTables[3], 11 + 67), "oranges");
    EXPECT_STREQ(Word(kTables[4], 9 + 80), "ambrata");
}

} // namespace

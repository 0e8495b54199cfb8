/*
 * Tests language selection and the built-in text tables. The current language comes from the SLNG
 * setting and falls back to 0 when the value is out of range or its setting has timed out. The
 * tables map each language index to a font set and each text object to one string per language;
 * the tests expect 8-bit zero-terminated texts below LANGUAGE_JAPANESE and 16-bit texts ending in
 * two zero bytes from LANGUAGE_JAPANESE on. Wide texts are turned into 8-bit ones with
 * U_WSTRING_vUnicode2Ascii before they are compared. Objects that hold equal texts are checked for
 * sharing one pointer.
 */
#include "core/u_language.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstring>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_clock.h"

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { H_DATABASE_vInit(); }
    void TearDown() override { H_DATABASE_vInit(); }
};

TEST_F(LanguageTest, CurrentLanguageComesFromTheSetting)
{
    EXPECT_EQ(nCurrentLanguage(), 0u) << "never written";
    struct Case {
        U32 slng;
        unsigned expect;
    } cases[] = {{22, 22}, {26, 26}, {1, 1}, {27, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slng);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.slng, P_NORMAL);
        EXPECT_EQ(nCurrentLanguage(), c.expect);
    }
}

TEST_F(LanguageTest, TimedOutSettingReadsAsEnglish)
{
    L_CLOCK_UseManualClock(TRUE);
    // The last argument gives the value a timeout; with the manual clock only L_CLOCK_Advance
    // moves time on.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 5, P_NORMAL, D_UNKNOWN, nullptr, 1);
    EXPECT_EQ(nCurrentLanguage(), 5u);
    L_CLOCK_Advance(2000);
    EXPECT_EQ(nCurrentLanguage(), 0u);
    // EXPECT does not end the test, so the real clock is put back even when a check above fails.
    L_CLOCK_UseManualClock(FALSE);
}

TEST(LanguageTableTest, FontSetsFollowTheScripts)
{
    for (unsigned i = 0; i < NUMBER_OF_LANGUAGES; i++) {
        FONT_SET expect = FONT_SET_1;
        // Language indexes from LANGUAGE_CROATIAN to LANGUAGE_BULGARIAN use FONT_SET_2,
        // LANGUAGE_JAPANESE uses FONT_SET_3, later ones FONT_SET_4, and the rest FONT_SET_1.
        if (i >= LANGUAGE_CROATIAN && i <= LANGUAGE_BULGARIAN)
            expect = FONT_SET_2;
        else if (i == LANGUAGE_JAPANESE)
            expect = FONT_SET_3;
        else if (i > LANGUAGE_JAPANESE)
            expect = FONT_SET_4;
        EXPECT_EQ(g_eFontSet[i], expect) << i;
    }
}

// Length of a text in slot `slot` of an object, read by its kind.
size_t SlotBytes(const char* text, bool wide)
{
    if (!wide)
        return strlen(text);
    // Steps two bytes at a time until both bytes are zero, so the count is in bytes and always
    // even.
    size_t n = 0;
    while (text[n] || text[n + 1])
        n += 2;
    return n;
}

TEST(LanguageTableTest, EveryObjectHasTwentySevenWellFormedTexts)
{
    // The lower bound guards against an empty table, which would make the loop pass while checking
    // nothing.
    ASSERT_GT(g_u32LanguageObjectCount, 200u);
    for (U32 i = 0; i < g_u32LanguageObjectCount; i++) {
        const ARRAY_OF_STRING_PTRS& obj = *g_apLanguageObjects[i];
        for (unsigned slot = 0; slot < NUMBER_OF_LANGUAGES; slot++) {
            ASSERT_NE(obj[slot], nullptr) << i << "/" << slot;
            if (slot >= LANGUAGE_JAPANESE) {
                // Wide slots: even length, ended by a 16-bit zero.
                size_t n = SlotBytes(obj[slot], true);
                EXPECT_EQ(n % 2, 0u);
                EXPECT_EQ(obj[slot][n], 0);
                EXPECT_EQ(obj[slot][n + 1], 0);
            }
        }
    }
}

std::string Narrow(const char* wide)
{
    // The buffer holds 512 bytes, its size passed to the conversion, so longer texts are not
    // covered here.
    char out[512];
    U_WSTRING_vUnicode2Ascii(out, wide, sizeof out, TRUE);
    return out;
}

TEST(LanguageTableTest, KnownTexts)
{
    EXPECT_STREQ(Yes[LANGUAGE_DANISH], "Ja");
    EXPECT_STREQ(Yes[LANGUAGE_ENGLISH], "Yes");
    EXPECT_EQ(Narrow(Yes[LANGUAGE_ENGLISH_UNICODE]), "Yes");
    for (unsigned slot = 0; slot < LANGUAGE_JAPANESE; slot++) {
        EXPECT_STREQ(Percent[slot], "%");
        // The pointers themselves must match, not only the characters.
        EXPECT_EQ(Percent[slot], Percent[0]) << "equal texts share one string";
    }
    // The degree sign is 0xBA in both variants of the device set.
    EXPECT_STREQ(Degrees_C[LANGUAGE_ENGLISH], "\xBA" "C");
    EXPECT_STREQ(Degrees_C[LANGUAGE_RUSSIAN], "\xBA" "C");
    EXPECT_EQ(std::string(Degrees_C[LANGUAGE_JAPANESE], 6), std::string("\x00\xB0\x00\x43\x00\x00", 6));
    EXPECT_EQ(Narrow(Shutdown_in_seconds[LANGUAGE_ENGLISH_UNICODE]), "Shutdown in {#} seconds");
}

TEST(LanguageTableTest, SameTextInAnotherLanguage)
{
    // The text is found by its pointer in the from slot of its object, and the same object's to
    // slot is returned.
    EXPECT_EQ(U_LANGUAGE_pcSameTextIn(Yes[LANGUAGE_ENGLISH], LANGUAGE_ENGLISH, LANGUAGE_DANISH), Yes[LANGUAGE_DANISH]);
    EXPECT_EQ(U_LANGUAGE_pcSameTextIn(Yes[LANGUAGE_DANISH], LANGUAGE_DANISH, LANGUAGE_KOREAN), Yes[LANGUAGE_KOREAN]);
    // A composed text, or one looked for in the wrong slot, is no object's.
    const char composed[] = "Yes";
    // An equal string at another address, a pointer from another slot, or null comes back
    // unchanged.
    EXPECT_EQ(U_LANGUAGE_pcSameTextIn(composed, LANGUAGE_ENGLISH, LANGUAGE_DANISH), composed);
    EXPECT_EQ(U_LANGUAGE_pcSameTextIn(Yes[LANGUAGE_KOREAN], LANGUAGE_ENGLISH, LANGUAGE_DANISH), Yes[LANGUAGE_KOREAN]);
    EXPECT_EQ(U_LANGUAGE_pcSameTextIn(nullptr, LANGUAGE_ENGLISH, LANGUAGE_DANISH), nullptr);
}

TEST(LanguageTableTest, LanguageNamesReadTheSameInEveryLanguage)
{
    // Japanese in its own script even in the 8-bit English slot.
    EXPECT_EQ(std::string(Japanese[LANGUAGE_ENGLISH], 8), std::string("\x65\xE5\x67\x2C\x8A\x9E\x00\x00", 8));
    for (unsigned slot = 0; slot < NUMBER_OF_LANGUAGES; slot++) {
        // Every slot points at the same string, so the wide text also sits in the 8-bit slots.
        EXPECT_EQ(Japanese[slot], Japanese[0]);
        // Slots from LANGUAGE_JAPANESE on are wide, so Danish is compared through slot 0 there.
        EXPECT_STREQ(Danish[slot < LANGUAGE_JAPANESE ? slot : 0], "Dansk");
    }
    // Greek: device-set letters in the 8-bit slots, empty wide texts after.
    EXPECT_STREQ(Greek[LANGUAGE_ENGLISH], "E\xAB\xAB\xA6\xAD\xA8\xA9\xBB");
    // Both slots must read as the same bytes, since one device set serves both.
    EXPECT_STREQ(Greek[LANGUAGE_RUSSIAN], Greek[LANGUAGE_ENGLISH]);
    for (unsigned slot = LANGUAGE_JAPANESE; slot < NUMBER_OF_LANGUAGES; slot++)
        EXPECT_TRUE(Greek[slot][0] == 0 && Greek[slot][1] == 0);
    // Russian in the second variant of the device set wherever it is shown.
    EXPECT_STREQ(Russian[LANGUAGE_ENGLISH], "\x99\xD0\xBE\xBE\xB6\xB4\xB5");
}

TEST(LanguageTableTest, WaypointNamesFollowTheirCodes)
{
    const ARRAY_OF_STRING_PTRS* names[] = {&Wypt_Airport, &Wypt_Anchor, &Wypt_Wreck};
    // The tests expect the English and Japanese slots to hold the waypoint's code text, with the
    // Japanese one in 16-bit form.
    EXPECT_STREQ((*names[1])[LANGUAGE_ENGLISH], "/Wypt_Anchor");
    EXPECT_EQ(Narrow((*names[2])[LANGUAGE_JAPANESE]), "/Wypt_Wreck");
    const U8* ko = reinterpret_cast<const U8*>((*names[2])[LANGUAGE_KOREAN]); // 난파선
    // The Korean text is compared as raw bytes, two zero bytes at the end included.
    EXPECT_EQ((std::vector<U8>{0xB0, 0x9C, 0xD3, 0x0C, 0xC1, 0x20, 0, 0}), std::vector<U8>(ko, ko + 8));
}

} // namespace

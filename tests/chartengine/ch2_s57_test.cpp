// The S-57 tables as generated from tools/s57_*.tsv and their lookups.
#include "chartengine/ch2_s57.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Maps a null pointer to "(null)", so EXPECT_EQ can compare and print results that may be null.
std::string Text(const char* s) { return s ? s : "(null)"; }

TEST(Ch2S57, PositionOfAttributeInList)
{
    struct Case {
        SINT type, code, position;
    } cases[] = {
        {136, 84, 1},   // SOUNDG: DUNITS
        {136, 143, -1}, // SOUNDG has no VALSOU: the list ends first
        {136, 191, 0},
        {136, 194, 12},
        {1, 120, 8},    // ACHARE: RESTRN
        {203, 191, -1}, // c_mast: empty list
        {0, 191, -1},   // unused row
        {-1, 191, -1},
        {256, 191, -1},
    };
    // Positions count from 0, with the identifier 191 first. Types -1 and 256 fall outside the
    // table and answer -1, as an unused row does.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.code);
        EXPECT_EQ(ch2_PositionOfAttributeInList(k.type, k.code), k.position);
    }
    // This is the reverse lookup. SOUNDG's last entry is at 12, so positions 13, 64 and 0xFFFFFFFF
    // all give 0.
    EXPECT_EQ(ch2_AttributeAtPositionForS57(136, 1), 84);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(136, 13), 0);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(136, 64), 0);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(136, 0xFFFFFFFFu), 0);
}

TEST(Ch2S57, EnumTexts)
{
    struct Case {
        SINT code;
        UINT value;
        const char* text;
    } cases[] = {
        {72, 1, "White"},
        {72, 3, "Red"},
        {72, 254, "Data not available"},
        {72, 255, "Unknown"},
        {72, 300, "Unknown"},
        {72, 0, nullptr},
        {101, 1, "Fixed"},
        {101, 3, "Long-flashing"},
        {151, 1, "Partly submerged at high water"},
        {151, 3, "Always under water/submerged"},
        {109, 1, nullptr}, // OBJNAM is a text resource, not an enumeration
        {143, 1, nullptr}, // a number
        {300, 1, nullptr}, // unknown code
    };
    // Both enumerations (E) and lists (L) have value texts. 254 and 255 have fixed texts, 300
    // falls to Unknown and 0 has none. Codes 109 and 143, whose values are not enumerated, get no
    // text.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.code << " " << k.value);
        EXPECT_EQ(Text(ch2_GetAttributeEnumText(k.code, k.value)), Text(k.text));
    }
    EXPECT_STREQ(cglSystemTextResourcesEnglish[0], "ERROR TEXT (ENGLISH)");
    EXPECT_STREQ(cglSystemTextResourcesEnglish[2856], "UNKNOWN S57 CODE");
}

TEST(Ch2S57, ClassRows)
{
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(1), "ACHARE");
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(217), "vlybot");
    // Unused class rows carry the acronym "undef " padded to six characters, and 256 is past the
    // table.
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(160), "undef ");
    EXPECT_EQ(ch2_GetS57CodeTextPointer(256), nullptr);
    // A class code need not equal its row: 20 and 21 swap, 138 maps to 135, and 137 maps to
    // itself.
    EXPECT_EQ(ch2_GetS57CodeRow(20)->ucClassCode, 21);
    EXPECT_EQ(ch2_GetS57CodeRow(21)->ucClassCode, 20);
    EXPECT_EQ(ch2_GetS57CodeRow(138)->ucClassCode, 135);
    EXPECT_EQ(ch2_GetS57CodeRow(137)->ucClassCode, 137);
    const S57CODETRANSLATION2* lights = ch2_GetS57CodeRow(71);
    EXPECT_TRUE(lights->bPoint);
    EXPECT_FALSE(lights->bLine || lights->bArea);
    EXPECT_EQ(lights->ucLayerId, 88);
    EXPECT_EQ(ch2_GetS57CodeRow(215)->ucLayerId, 184);
    EXPECT_EQ(ch2_GetS57CodeRow(214)->ucLayerId, 188);
}

TEST(Ch2S57, AttributeRows)
{
    EXPECT_STREQ(ch2_GetAttributeCodeTextPointer(72), "COLOUR");
    EXPECT_STREQ(ch2_GetAttributeTextDescription(257), "catmrk");
    // Row 0 exists with an empty acronym, while 258 and -5 lie outside the table.
    EXPECT_STREQ(ch2_GetAttributeCodeTextPointer(0), "");
    EXPECT_EQ(ch2_GetAttributeCodeTextPointer(258), nullptr);
    EXPECT_EQ(ch2_GetAttributeCodeTextPointer(-5), nullptr);
    EXPECT_EQ(ch2_GetAttributeStorageType(72), 'L');
    EXPECT_EQ(ch2_GetAttributeStorageType(101), 'E');
    EXPECT_EQ(ch2_GetAttributeStorageType(300), 0);
    SINT divisor = -1;
    UCHAR units[2] = {9, 9};
    // Returns 0 and fills the divisor and two unit bytes; an unknown code such as 259 returns -1.
    ASSERT_EQ(ch2_GetAttributeDetailsFromAttributeCode(4, &divisor, units), 0); // BURDEP
    EXPECT_EQ(divisor, 10);
    EXPECT_EQ(units[0], 2);
    EXPECT_EQ(units[1], 1);
    ASSERT_EQ(ch2_GetAttributeDetailsFromAttributeCode(82, &divisor, units), 0); // DRVAL1
    EXPECT_EQ(units[1], 2);
    EXPECT_EQ(ch2_GetAttributeDetailsFromAttributeCode(259, &divisor, units), -1);
}

// Every class list starts with the identifier and names only attributes the decoder can
// read, and every value text range lies inside the text table.
TEST(Ch2S57, TablesHangTogether)
{
    for (SINT t = 0; t < CH2_S57_TYPES; t++) {
        const S57CODETRANSLATION2& row = sglS57CodeTranslationTable[t];
        SCOPED_TRACE(row.cAcronym);
        // Rows with an empty list are unused and skipped.
        if (row.usAttributeCode[0] == 0)
            continue;
        EXPECT_EQ(row.usAttributeCode[0], 191);
        // A list ends at its first zero entry or after CH2_S57_MAX_ATTRIBUTES entries.
        for (SINT p = 0; p < CH2_S57_MAX_ATTRIBUTES && row.usAttributeCode[p]; p++)
            EXPECT_NE(std::strchr("ELTBGHJKMINOPASD", ch2_GetAttributeStorageType(row.usAttributeCode[p])), nullptr)
                << row.usAttributeCode[p];
    }
    for (SINT c = 0; c < CH2_ATTRIBUTE_ROWS; c++) {
        const ATTRIBUTEENCODING2& a = sglAttributeEncodingTable[c];
        // Each row's code equals its index, so a code can index the table directly.
        EXPECT_EQ(a.usCode, c);
        // Only E and L rows are checked here, since for them the field is a text index.
        if ((a.cStorageType == 'E' || a.cStorageType == 'L') && a.usTextIndexOrDivisor) {
            EXPECT_LT(a.usTextIndexOrDivisor, CH2_ENGLISH_TEXTS - 1) << a.cAcronym;
        }
    }
}

} // namespace

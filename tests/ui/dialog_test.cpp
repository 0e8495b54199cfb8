// Word wrap and the sizes and places of dialogs and banners.
#include <gtest/gtest.h>

#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "keys_support.h"
#include "ui/u_dialog.h"

namespace {

class Dialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_ICAC);
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
    }
    void TearDown() override { G_BUFFERS_vFreeFullScreenBitmap(bmp); }
    const FONT_DEF* font = myriad_pro_bold_size17_font_def_ptr;
    BITMAP* bmp = nullptr;
};

std::string LineText(const LINEOFTEXT& l)
{
    return std::string(l.pcStartOfText, l.u8NumberOfCharsInLine);
}

TEST_F(Dialog, AWordWiderThanTheLineIsCutAndContinues)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const char* word = "Abcdefghijklmnopqrstuvwxyz";
    const U32 full = G_TRUETYPE_M_u32GetWidth(const_cast<char*>(word), font);
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(word, lines, font, (U16)(full / 2), FALSE);
    ASSERT_GE(n, 2);
    std::string joined;
    for (U16 i = 0; i < n; i++) {
        joined += LineText(lines[i]);
        EXPECT_LE(lines[i].u16WidthOfLine, full / 2);
    }
    EXPECT_EQ(joined, word); // nothing lost at the cuts
}

TEST_F(Dialog, BackslashNEndsTheLineAndIsNotDrawn)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const U16 n = U_DIALOG_u16ExtractTextIntoLines("First\\n Second", lines, font, 500, FALSE);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(LineText(lines[0]), "First");
    EXPECT_EQ(LineText(lines[1]), " Second");
    EXPECT_EQ(U_DIALOG_u16ExtractTextIntoLines("", lines, font, 500, FALSE), 0);
    EXPECT_EQ(U_DIALOG_u16ExtractTextIntoLines(nullptr, lines, font, 500, FALSE), 0);
}

TEST_F(Dialog, WordsMoveToTheNextLineWithoutTheirBlanks)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const U32 w = G_TRUETYPE_M_u32GetWidth(const_cast<char*>("one two"), font);
    const U16 n = U_DIALOG_u16ExtractTextIntoLines("one two three", lines, font, (U16)w, TRUE);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(LineText(lines[0]), "one two");
    EXPECT_NE(LineText(lines[1]).find("three"), std::string::npos);
    EXPECT_FALSE(lines[0].bIndent);
    EXPECT_TRUE(lines[1].bIndent);
}

TEST_F(Dialog, TextsAreCutAtTwentyLines)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES + 1];
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "word ";
    EXPECT_EQ(U_DIALOG_u16ExtractTextIntoLines(text.c_str(), lines, font, 10, FALSE), DIALOG_MAX_LINES);
}

TEST_F(Dialog, PlainDialogBoxWidths)
{
    std::string wide;
    while (G_TRUETYPE_M_u32GetWidth(const_cast<char*>(wide.c_str()), font) < 600)
        wide += "word ";
    std::string veryLong;
    for (int i = 0; i < 14; i++)
        veryLong += wide;
    struct Case {
        const char* text;
        S32 width;
        S32 height;
    } cases[] = {
        {nullptr, 94, 96},        // no text: minimum box, 80 + 16
        {wide.c_str(), 420, -1},  // wrapped at 326
        {veryLong.c_str(), 670, -1},
    };
    for (const Case& c : cases) {
        U_DIALOG_vDrawDialog(bmp, c.text, font, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
        EXPECT_EQ(U_DIALOG_LastBox().w, c.width) << (c.text ? c.text : "NULL");
        if (c.height >= 0) {
            EXPECT_EQ(U_DIALOG_LastBox().h, c.height);
        }
    }
}

TEST_F(Dialog, OneAndTwoLineDialogsWithoutChoicesAreEquallyHigh)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const U16 one = U_DIALOG_u16ExtractTextIntoLines("Shutdown", lines, font, 300, FALSE);
    U_DIALOG_vDrawGenericDialog(bmp, nullptr, lines, 300, font, nullptr, nullptr, JUSTIFICATION_CENTER,
                                JUSTIFICATION_CENTER, FALSE, FALSE, one, FALSE, 0, 0, 0);
    EXPECT_EQ(U_DIALOG_LastBox().h, 128);
    const U16 two = U_DIALOG_u16ExtractTextIntoLines("Shutdown\\n now", lines, font, 300, FALSE);
    ASSERT_EQ(two, 2);
    U_DIALOG_vDrawGenericDialog(bmp, nullptr, lines, 300, font, nullptr, nullptr, JUSTIFICATION_CENTER,
                                JUSTIFICATION_CENTER, FALSE, FALSE, two, FALSE, 0, 0, 0);
    EXPECT_EQ(U_DIALOG_LastBox().h, 128);
    // A title and a trailer add 39 each; a top box touches the top edge.
    U_DIALOG_vDrawGenericDialog(bmp, "Title", lines, 300, font, "No", "Yes", JUSTIFICATION_CENTER,
                                JUSTIFICATION_TOP, TRUE, TRUE, two, TRUE, 0, 0, 0);
    EXPECT_EQ(U_DIALOG_LastBox().h, (34 * 2 + 40) + 16 + 39 + 39);
    EXPECT_EQ(U_DIALOG_LastBox().y + U_DIALOG_LastBox().h, 480);
}

TEST_F(Dialog, NotificationHeightGrowsBy34PerLine)
{
    U_DIALOG_vDrawDialogGenericNotification(bmp, "One line");
    EXPECT_EQ(U_DIALOG_LastBox().h, 34);
    U_DIALOG_vDrawDialogGenericNotification(bmp, "One\\n two\\n three");
    EXPECT_EQ(U_DIALOG_LastBox().h, 114);
}

TEST_F(Dialog, AlarmBannerMovesDownWhileTheChartCursorIsActive)
{
    U_DIALOG_vDrawDialogAlarm(bmp, "Shallow Water");
    const S32 y = U_DIALOG_LastBox().y;
    EXPECT_EQ(y, 480 - 34 - 1);
    H_DATABASE_bUpdateEverythingU32(FCID_ICAC, 1, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    U_DIALOG_vDrawDialogAlarm(bmp, "Shallow Water");
    EXPECT_EQ(U_DIALOG_LastBox().y, y - 56);
}

TEST_F(Dialog, LocalDialogStaysInsideItsPane)
{
    U_DIALOG_vDrawLocalDialogWithConfirm(bmp, "Title", "Text", font, "No", "Yes", JUSTIFICATION_CENTER,
                                         JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0, 600, 799, nullptr, nullptr,
                                         nullptr);
    EXPECT_EQ(U_DIALOG_LastBox().w, 320);
    EXPECT_LE(U_DIALOG_LastBox().x + U_DIALOG_LastBox().w, 765);
    U_DIALOG_vDrawLocalDialogWithConfirm(bmp, "Title", "Text", font, "No", "Yes", JUSTIFICATION_CENTER,
                                         JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0, 0, 200, nullptr, nullptr,
                                         nullptr);
    EXPECT_EQ(U_DIALOG_LastBox().x, 35);
}

} // namespace

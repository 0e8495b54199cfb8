// Word wrap and the sizes and places of dialogs and banners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "keys_support.h"
#include "ui/u_dialog.h"

namespace {

// Fixture for the dialog tests: kernel and TrueType start-up happen once for the suite, and each
// test gets its own full-screen bitmap and starts with the narrow-text language flag and no
// FCID_ICAC entry.
class Dialog : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the kernel and the font engine are not set up
    // again for every test.
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    // Clears FCID_ICAC because a test that sets it moves the alarm banner by 56 rows, and a
    // leftover value would shift the boxes measured by the next test.
    void SetUp() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_ICAC);
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
    }
    // The same resets are repeated here because gtest runs TearDown even after a failed ASSERT, so
    // a test stopped half-way cannot leave the wide-text flag or FCID_ICAC set for the tests after
    // it.
    void TearDown() override
    {
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_ICAC);
    }
    // Widths the tests pass in are measured with this same face, so a limit like "the width of
    // 'one two'" matches exactly what the extractor measures.
    const FONT_DEF* font = myriad_pro_bold_size17_font_def_ptr;
    BITMAP* bmp = nullptr;
};

// The count is in bytes, so for wide text each character adds two to it (see the wide test, where
// 10 characters give 20).
std::string LineText(const LINEOFTEXT& l)
{
    return std::string(l.pcStartOfText, l.u8NumberOfCharsInLine);
}

// Giving half the word's own width means the single word cannot fit on one line and must be cut;
// joining the pieces back must give the word exactly, so no character is dropped or repeated at a
// cut.
TEST_F(Dialog, AWordWiderThanTheLineIsCutAndContinues)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const char* word = "Abcdefghijklmnopqrstuvwxyz";
    // The width function takes a non-const char pointer, hence the cast on the literal.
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

// In the C++ source "\\n" is a backslash followed by n, two characters, not a newline; the
// extractor ends the line there and drops both, keeping the blank that follows on the second line,
// so the second line is " Second". Empty and null texts both give zero lines.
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

// The limit is exactly the width of "one two", so "three" no longer fits and moves down, and the
// first line ends without the blank before it. The final TRUE marks every line after the first as
// indented.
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

// In a Unicode language the lines hold the text's characters and no more:
// the text's length is counted in bytes, two to a character.
TEST_F(Dialog, WideTextsWrapIntoTheirOwnCharacters)
{
    // The Japanese setting plus the wide-text flag make the extractor count two bytes per
    // character; the entry is deleted first so the update starts from no entry.
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_JAPANESE, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // Zero-filled so the converted text is terminated whatever length the conversion writes.
    char wide[64] = {};
    U_WSTRING_vAscii2Unicode(wide, "ABCDEFGHIJ", sizeof wide, TRUE);
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const FONT_DEF* uni = arialuni_size17_font_def_ptr;
    // At 600 pixels all ten characters fit on one line, whose count is 20: ten characters at two
    // bytes each.
    U16 n = U_DIALOG_u16ExtractTextIntoLines(wide, lines, uni, 600, FALSE);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(lines[0].u8NumberOfCharsInLine, 20);
    // Half the text's width forces at least one cut; the byte counts of all lines must still add
    // up to 20, so no half-character is lost or doubled at a cut.
    const U32 half = G_TRUETYPE_M_u32GetWidth(wide, uni) / 2;
    n = U_DIALOG_u16ExtractTextIntoLines(wide, lines, uni, (U16)half, FALSE);
    ASSERT_GE(n, 2);
    U32 bytes = 0;
    for (U16 i = 0; i < n; i++)
        bytes += lines[i].u8NumberOfCharsInLine;
    EXPECT_EQ(bytes, 20u);
    // The text has no blanks, so its longest word is the whole text and both widths must agree.
    EXPECT_EQ(U_DIALOG_u32GetMaxWordLength(wide, uni), G_TRUETYPE_M_u32GetWidth(wide, uni));
    H_DATABASE_vDeleteEntry(FCID_SLNG);
}

// Each "word" is wider than 10 pixels, so each would need a line or more, giving more than
// DIALOG_MAX_LINES lines; the result must stop at that cap. The array has one spare slot beyond
// the cap.
TEST_F(Dialog, TextsAreCutAtTwentyLines)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES + 1];
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "word ";
    EXPECT_EQ(U_DIALOG_u16ExtractTextIntoLines(text.c_str(), lines, font, 10, FALSE), DIALOG_MAX_LINES);
}

// "wide" grows by "word " until it measures at least 600 pixels, and veryLong repeats it 14 times.
// Expected widths: no text 94, the wide text 420, the very long text 670; a height of -1 means the
// height is not checked.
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
    // Every case draws into the same bitmap; only the box reported by U_DIALOG_LastBox is
    // compared.
    for (const Case& c : cases) {
        U_DIALOG_vDrawDialog(bmp, c.text, font, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
        EXPECT_EQ(U_DIALOG_LastBox().w, c.width) << (c.text ? c.text : "NULL");
        if (c.height >= 0) {
            EXPECT_EQ(U_DIALOG_LastBox().h, c.height);
        }
    }
}

// A one-line and a two-line message without title or choices both give a 128-pixel box.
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
    // Worked: two lines at 34 plus 40 gives 108, plus 16 gives 124, plus 39 for the title and 39
    // for the trailer gives 202.
    EXPECT_EQ(U_DIALOG_LastBox().h, (34 * 2 + 40) + 16 + 39 + 39);
    // With top justification the box's y plus its height reaches 480, the bitmap's height.
    EXPECT_EQ(U_DIALOG_LastBox().y + U_DIALOG_LastBox().h, 480);
}

// One line gives 34; three lines give 114, that is 80 more for two more lines.
TEST_F(Dialog, NotificationHeightGrowsBy34PerLine)
{
    U_DIALOG_vDrawDialogGenericNotification(bmp, "One line");
    EXPECT_EQ(U_DIALOG_LastBox().h, 34);
    U_DIALOG_vDrawDialogGenericNotification(bmp, "One\\n two\\n three");
    EXPECT_EQ(U_DIALOG_LastBox().h, 114);
}

// Without FCID_ICAC the banner's y is 480 - 34 - 1 = 445; with FCID_ICAC set to 1 it is 56 less,
// 389.
TEST_F(Dialog, AlarmBannerMovesDownWhileTheChartCursorIsActive)
{
    U_DIALOG_vDrawDialogAlarm(bmp, "Shallow Water");
    const S32 y = U_DIALOG_LastBox().y;
    EXPECT_EQ(y, 480 - 34 - 1);
    H_DATABASE_bUpdateEverythingU32(FCID_ICAC, 1, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    U_DIALOG_vDrawDialogAlarm(bmp, "Shallow Water");
    EXPECT_EQ(U_DIALOG_LastBox().y, y - 56);
}

// The alarm banner keeps below the instrument bands and the cursor bar: in an
// instrument view 85 rows, 87 with the cursor on the bird's-eye pane and 143
// with it elsewhere; in other views 56 with the cursor off the bird's-eye
// pane. Nothing in those rows is drawn over and the banner starts under them.
TEST_F(Dialog, AlarmBannerLeavesTheInstrumentBandsAndTheCursorBarFree)
{
    // Static so the captureless lambdas below, which convert to plain function pointers for the
    // hooks struct, can read each case's values.
    static bool s_instrument, s_birdsEye;
    // The first hook, taking one S32, answers with the instrument flag; the second, taking two
    // S32, with the bird's-eye flag.
    const U_DIALOG_PANE_HOOKS hooks = {[](S32) -> BOOLEAN { return s_instrument; },
                                       [](S32, S32) -> BOOLEAN { return s_birdsEye; }};
    U_DIALOG_vSetPaneHooks(&hooks);
    // All eight combinations of the three flags, each with the number of rows the banner must
    // leave free.
    const struct {
        bool instrument, birdsEye, cursor;
        int gap;
    } cases[] = {
        {false, false, false, 0}, {false, false, true, 56}, {false, true, false, 0}, {false, true, true, 0},
        {true, false, false, 85}, {true, true, false, 85},  {true, false, true, 143}, {true, true, true, 87},
    };
    // A ground colour chosen so that any pixel the banner draws shows up as different from it.
    const COLOR ground = 0x1234;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "instrument " << c.instrument << " bird's-eye " << c.birdsEye
                                        << " cursor " << c.cursor);
        s_instrument = c.instrument;
        s_birdsEye = c.birdsEye;
        H_DATABASE_bUpdateEverythingU32(FCID_ICAC, c.cursor ? 1 : 0, P_NORMAL, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        G_BMP_vSet(bmp, ground);
        U_DIALOG_vDrawDialogAlarm(bmp, "Shallow Water");
        // The first row from the top with anything drawn in it.
        int first = -1;
        // row counts up from y = 479, so first is the number of untouched rows at that end of the
        // bitmap. Worked: for gap 85, first must be 87 and the box's y plus height must be 480 -
        // 85 - 1 = 394.
        for (int row = 0; row < 480 && first < 0; row++)
            for (int x = 0; x < 800; x++)
                if (*G_BITMAP_pcolLogical(bmp, x, 479 - row) != ground) {
                    first = row;
                    break;
                }
        EXPECT_EQ(first, c.gap + 2);
        EXPECT_EQ(U_DIALOG_LastBox().y + U_DIALOG_LastBox().h, 480 - c.gap - 1);
    }
    // Clears the hooks so later tests are not steered by this test's static flags.
    U_DIALOG_vSetPaneHooks(nullptr);
}

// With the data-box column shown, banners and screen dialogs keep right of
// it; the screen-centred dialog alone takes the whole width.
TEST_F(Dialog, BannersAndDialogsKeepRightOfTheColumn)
{
    // Stores an unsigned value with normal priority that never expires.
    auto put = [](FOURCHARID id, U32 v, DATA_TYPE t) {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
    };
    put(FCID_SDBO, DATA_BOXES_ON, D_UNSIGNED32);
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    put(FCID_SIS1, FCID_BHDG, D_FCID);
    put(FCID_BHDG, FCID_IHDG, D_FCID);
    // The cases depend on this origin of 160: frames start at 160, and the generic dialog is
    // centred in 160..799.
    ASSERT_EQ(T_INFO_u32XOrigin(), 160u);
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const U16 n = U_DIALOG_u16ExtractTextIntoLines("Wide text", lines, font, 600, FALSE);
    struct Case {
        const char* what;
        void (*draw)(BITMAP*, LINEOFTEXT*, U16, const FONT_DEF*);
        // Worked: the generic dialog is 600 wide in the 640 columns from 160, so it starts at 160
        // + 20 = 180; the screen-centred one starts at (800 - 600) / 2 = 100.
        S32 left; // the first column of the frame, or -1: centred in 160..799
    } const cases[] = {
        {"alarm banner",
         [](BITMAP* b, LINEOFTEXT*, U16, const FONT_DEF*) { U_DIALOG_vDrawDialogAlarm(b, "Anchor"); }, 160},
        {"notification",
         [](BITMAP* b, LINEOFTEXT*, U16, const FONT_DEF*) { U_DIALOG_vDrawDialogGenericNotification(b, "Simulation"); },
         160},
        {"notification with icon",
         [](BITMAP* b, LINEOFTEXT*, U16, const FONT_DEF*) {
             U_DIALOG_vDrawDialogGenericNotificationWithIcon(b, "Message", ICON_NORMAL_MESSAGE);
         },
         160},
        {"generic dialog",
         [](BITMAP* b, LINEOFTEXT* l, U16 k, const FONT_DEF* f) {
             U_DIALOG_vDrawGenericDialog(b, nullptr, l, 600, f, nullptr, nullptr, JUSTIFICATION_CENTER,
                                         JUSTIFICATION_CENTER, FALSE, FALSE, k, FALSE, 0, 0, 0);
         },
         160 + (640 - 600) / 2},
        {"screen-centred dialog",
         [](BITMAP* b, LINEOFTEXT* l, U16 k, const FONT_DEF* f) {
             U_DIALOG_vDrawGenericDialog(b, nullptr, l, 600, f, nullptr, nullptr, JUSTIFICATION_CENTER,
                                         JUSTIFICATION_SCREEN_CENTER, FALSE, FALSE, k, FALSE, 0, 0, 0);
         },
         (800 - 600) / 2},
    };
    for (const Case& c : cases) {
        c.draw(bmp, lines, n, font);
        EXPECT_EQ(U_DIALOG_LastBox().x, c.left) << c.what;
    }
    // Removes every entry the test stored so later tests see their defaults.
    for (FOURCHARID id : {FCID_SDBO, FCID_CVEW, FCID_SIS1, FCID_BHDG})
        H_DATABASE_vDeleteEntry(id);
}

// In the pane given by 600 and 799 the box is 320 wide and ends no further right than 765; in the
// pane given by 0 and 200 it starts at 35.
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

// A plain picture of one colour, w by h.
struct Picture {
    // w times h pixels at four bytes each, in red, green, blue, alpha order.
    std::vector<U8> rgba;
    ICON icon;
    // Every pixel gets the given colour and a fully opaque alpha of 255.
    Picture(S32 w, S32 h, U8 r, U8 g, U8 b) : rgba((size_t)w * h * 4)
    {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
            rgba[i + 3] = 255;
        }
        // The icon points at rgba's buffer, so it is valid only while this Picture lives and its
        // vector is not resized.
        icon = {rgba.data(), nullptr, w, h, ICON_PNG_IMAGE32, (U32)rgba.size(), 0};
    }
};

COLOR At(BITMAP* bmp, S32 x, S32 y)
{
    return *G_BITMAP_pcolLogical(bmp, x, y);
}

// Copies all 800 by 480 pixels row by row, so two drawings can be compared as whole screens.
std::vector<COLOR> Screen(BITMAP* bmp)
{
    std::vector<COLOR> px;
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            px.push_back(At(bmp, x, y));
    return px;
}

// Message heights of the picture dialog: by the line metrics of the font,
// plus the picture's height and 37.
TEST_F(Dialog, PictureDialogHeights)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    // Five lines joined by the two-character "\\n" marker.
    std::string five = "a\\n b\\n c\\n d\\n e";
    const U16 n5 = U_DIALOG_u16ExtractTextIntoLines(five.c_str(), lines, font, 300, FALSE);
    ASSERT_EQ(n5, 5);
    Picture pic(40, 20, 0, 255, 0);
    const FONT_DEF* small = myriad_pro_size14_font_def_ptr;
    const struct {
        const FONT_DEF* font;
        U16 n;
        bool choice;
        const ICON* picture;
        S32 height;
    } cases[] = {
        {font, 1, false, nullptr, 112 + 16},
        {font, 0, false, nullptr, 80 + 16},
        {font, 5, true, nullptr, (4 * 11 + 5 * 23) + 51 + 16},
        {small, 5, true, nullptr, (4 * 8 + 5 * 19) + 51 + 16},
        {font, 3, false, nullptr, (2 * 11 + 3 * 23) + 60 + 16},
        {font, 1, true, &pic.icon, 80 + 20 + 37 + 16},
    };
    // The width is fixed at the 420 passed in, whatever the font, line count or picture.
    for (const auto& c : cases) {
        U_DIALOG_vDrawGenericDialogWithImage(bmp, nullptr, lines, 420, c.font, "No", "Yes", JUSTIFICATION_CENTER,
                                             JUSTIFICATION_CENTER, c.choice, c.choice, c.n, FALSE, 0, 0, 0,
                                             c.picture);
        EXPECT_EQ(U_DIALOG_LastBox().h, c.height) << "lines " << c.n;
        EXPECT_EQ(U_DIALOG_LastBox().w, 420);
    }
}

// The fixed-image dialog of the image message boxes: 420 wide (or the
// picture's width + 94), wider for three lines and more, the picture under
// the text and above the choices.
TEST_F(Dialog, FixedImageDialogWidthAndPicture)
{
    // Height 80 + 30 + 37 + 16 + 39 = 202; the probe 5 pixels into the picture, at x offset 185
    // and y offset 64, must show its green.
    Picture pic(60, 30, 0, 255, 0);
    const char* one[] = {"Insert the card"};
    U_DIALOG_vDrawDialogWithFixedImage(bmp, "Title", one, 1, font, "Cancel", "OK", JUSTIFICATION_CENTER,
                                       JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0, &pic.icon);
    DIALOG_BOX b = U_DIALOG_LastBox();
    EXPECT_EQ(b.w, 420);
    EXPECT_EQ(b.h, 80 + 30 + 37 + 16 + 39);
    EXPECT_EQ(At(bmp, b.x + (420 - 60) / 2 + 5, b.y + 59 + 5), 0x07E0); // the picture, above the choices

    // A 400-wide picture widens the box to 400 + 94 = 494, and the picture starts 47 pixels in,
    // half of the 94.
    Picture wide(400, 10, 0, 0, 255);
    U_DIALOG_vDrawDialogWithFixedImage(bmp, nullptr, one, 1, font, nullptr, nullptr, JUSTIFICATION_CENTER,
                                       JUSTIFICATION_CENTER, FALSE, FALSE, FALSE, 0, &wide.icon);
    EXPECT_EQ(U_DIALOG_LastBox().w, 494);
    EXPECT_EQ(At(bmp, U_DIALOG_LastBox().x + 47 + 5, U_DIALOG_LastBox().y + 44 + 5), 0x001F);

    // Three text lines widen the box to 620 even without a picture.
    const char* three[] = {"Line one", "Line two", "Line three"};
    U_DIALOG_vDrawDialogWithFixedImage(bmp, nullptr, three, 3, font, nullptr, nullptr, JUSTIFICATION_LEFT,
                                       JUSTIFICATION_CENTER, FALSE, FALSE, FALSE, 0, nullptr);
    EXPECT_EQ(U_DIALOG_LastBox().w, 620);
    // Beyond three lines the 14-point face: 19-pixel lines 8 apart.
    const char* four[] = {"Line one", "Line two", "Line three", "Line four"};
    U_DIALOG_vDrawDialogWithFixedImage(bmp, nullptr, four, 4, font, nullptr, nullptr, JUSTIFICATION_LEFT,
                                       JUSTIFICATION_CENTER, FALSE, FALSE, FALSE, 0, nullptr);
    EXPECT_EQ(U_DIALOG_LastBox().w, 620);
    // Worked: four 19-pixel lines with three gaps of 8 give 100, plus 60 and 16, so 176.
    EXPECT_EQ(U_DIALOG_LastBox().h, (3 * 8 + 4 * 19) + 60 + 16);
}

TEST_F(Dialog, TwoSentencesAndTwoInstructions)
{
    U_DIALOG_vDraw2SentenceDialogWithConfirm(bmp, nullptr, "First text", "Second text", font, "No", "Yes",
                                             JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE);
    EXPECT_EQ(U_DIALOG_LastBox().w, 420);
    // One line per sentence: 34 * 2 + 40 + 16 = 124.
    EXPECT_EQ(U_DIALOG_LastBox().h, 34 * 2 + 40 + 16); // one line each

    Picture pic(50, 40, 255, 0, 0);
    U_DIALOG_vDrawTwoInstructionDialogWithIconAndConfirm(bmp, "Title", &pic.icon, "Step one", "Step two", font, "No",
                                                         "Yes", JUSTIFICATION_LEFT, JUSTIFICATION_CENTER, TRUE, TRUE,
                                                         500, 200);
    // Width and height come from the last two arguments, 500 and 200, and the title adds 39 to the
    // height, giving 255.
    EXPECT_EQ(U_DIALOG_LastBox().w, 500);
    EXPECT_EQ(U_DIALOG_LastBox().h, 200 + 16 + 39); // the given height
    // The probe at (161, 223) lies 3 pixels into the red picture: 8 pixels in from the box's left
    // and vertically centred on the screen.
    EXPECT_EQ(At(bmp, (800 - 500) / 2 + 8 + 3, (480 - 40) / 2 + 3), 0xF800);
}

TEST_F(Dialog, TwoSentencePaneDialogStaysInItsPane)
{
    U_DIALOG_vDraw2SentenceLocalDialogWithConfirm(bmp, "Title", "One", "Two", font, "No", "Yes",
                                                  JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0,
                                                  600);
    // Pane dialog: width 320, right edge at most 765, and height 124 plus 39 for the title, so
    // 163.
    EXPECT_EQ(U_DIALOG_LastBox().w, 320);
    EXPECT_LE(U_DIALOG_LastBox().x + U_DIALOG_LastBox().w, 765);
    EXPECT_EQ(U_DIALOG_LastBox().h, 34 * 2 + 40 + 16 + 39);
    U_DIALOG_vDraw2SentenceLocalDialogWithConfirm(bmp, nullptr, "One", "Two", font, "No", "Yes",
                                                  JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 700,
                                                  300);
    // With width 700 and 300 as the last argument, the box starts at 304.
    EXPECT_EQ(U_DIALOG_LastBox().x, 304); // would start left of the pane
    EXPECT_EQ(U_DIALOG_LastBox().w, 700);
}

// The text-message popup: 420 wide, at most six rows, "Close" and
// "(n) More", the scroll arrow's rule at 69 above its lower edge, with the
// arrow on a row of its own under the text.
TEST_F(Dialog, TextMessagePopup)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    // Eight one-character lines, two more than the popup shows.
    const U16 n = U_DIALOG_u16ExtractTextIntoLines("1\\n 2\\n 3\\n 4\\n 5\\n 6\\n 7\\n 8", lines, font, 300, FALSE);
    ASSERT_EQ(n, 8);
    U_DIALOG_vDrawTextMsgPopup(bmp, "Anna", lines, (U8)n, font, 2, 3, FALSE);
    DIALOG_BOX b = U_DIALOG_LastBox();
    EXPECT_EQ(b.w, 420);
    // Only six rows are used: 34 * 6 + 40 + 16 + 39 = 299. The probe at 200 across and 69 down
    // must hit the scroll arrow's rule.
    EXPECT_EQ(b.h, 34 * 6 + 40 + 16 + 39);
    EXPECT_EQ(At(bmp, b.x + 200, b.y + 69), gCOLOR_pcolColorTable[35]);
    // The arrow's row is its own: three lines with an arrow take four rows.
    U_DIALOG_vDrawTextMsgPopup(bmp, "Anna", lines, 3, font, 1, 2, FALSE);
    // Three lines plus the arrow's own row make four rows: 34 * 4 + 95 = 231.
    EXPECT_EQ(U_DIALOG_LastBox().h, 34 * 4 + 40 + 16 + 39);
    // Without an arrow code no rule.
    U_DIALOG_vDrawTextMsgPopup(bmp, "Anna", lines, 1, font, 0, 1, FALSE);
    // With 0 in the arrow-code argument and one line, the box is the one-line minimum 80 + 16 plus
    // 39 for the title, and no rule is drawn at the probe.
    EXPECT_EQ(U_DIALOG_LastBox().h, 80 + 16 + 39);
    EXPECT_NE(At(bmp, U_DIALOG_LastBox().x + 200, U_DIALOG_LastBox().y + 69), gCOLOR_pcolColorTable[35]);
}

// A long title keeps 17 characters and ends in "...", in either kind of text.
TEST_F(Dialog, TextMessagePopupCutsALongTitleByCharacters)
{
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    const char* title = "A very long sender name that goes on";
    // The full title is drawn and then the expected cut title "A very long sende..." (17
    // characters then the dots); the two screens must be identical.
    U_DIALOG_vDrawTextMsgPopup(bmp, title, lines, 0, font, 0, 1, FALSE);
    std::vector<COLOR> cut = Screen(bmp);
    U_DIALOG_vDrawTextMsgPopup(bmp, "A very long sende...", lines, 0, font, 0, 1, FALSE);
    EXPECT_TRUE(Screen(bmp) == cut);

    H_DATABASE_vDeleteEntry(FCID_SLNG);
    // The same check in a wide language, where the cut must count characters of two bytes, not
    // bytes.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNSIGNED32, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    char wide[128] = {};
    U_WSTRING_vAscii2Unicode(wide, title, sizeof wide, TRUE);
    U_DIALOG_vDrawTextMsgPopup(bmp, wide, lines, 0, arialuni_size17_font_def_ptr, 0, 2, FALSE);
    std::vector<COLOR> wideCut = Screen(bmp);
    char expect[128] = {};
    U_WSTRING_vAscii2Unicode(expect, "A very long sende...", sizeof expect, TRUE);
    U_DIALOG_vDrawTextMsgPopup(bmp, expect, lines, 0, arialuni_size17_font_def_ptr, 0, 2, FALSE);
    EXPECT_TRUE(Screen(bmp) == wideCut);
    // Removes the language entry; TearDown turns the wide-text flag back off.
    H_DATABASE_vDeleteEntry(FCID_SLNG);
}

} // namespace

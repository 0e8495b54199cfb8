// Bitmap-font text: the font list and glyph files of the card writer, and
// texts drawn into a palettised canvas, checked pixel by pixel.
#include "lakechart/cl_font.h"

#include "lakechart/cl_heap.h"
#include "text_card_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace lk_text_test;

namespace {

// Each test gets a 1 MB library heap, a zeroed ClTextImages and, after Write, the folder of a
// written font card.
class Font : public ::testing::Test {
protected:
    LibraryHeap heap{1 << 20};
    ClTextImages ti{};
    std::string folder;

    void Write(const std::string& options = "") { folder = WriteCard("font", options); }
    // ti is destroyed whether or not a test initialised it; the card folder is removed only if one
    // was written.
    void TearDown() override
    {
        TextImagesDestroy(&ti);
        if (!folder.empty())
            Remove(folder);
    }
    void Draw(Canvas& c, const char* text, int x, int y, int angle = 0, uint32_t colour = 0x0000FF,
              uint32_t halo = 0, int length = -1)
    {
        // A negative length draws the whole string, measured with strlen.
        TextRender(&ti, &c.bm, text, length < 0 ? int(strlen(text)) : length, 1, x, y, angle, 0, colour, halo);
    }
};

TEST_F(Font, FontListAndGlyphFileFaults)
{
    struct Case {
        const char* defect;
        int size;
        ClError expected;
    };
    // Each case writes its own card; size 20 has no line in the font list, and font-dup14 has two
    // lines for size 14.
    const Case cases[] = {
        {"", 18, clError_Success},
        {"font-list-missing", 18, clError_FontFileIo},
        {"font-list-empty", 18, clError_FontFileEmpty},
        {"font-line-invalid", 18, clError_FontFileInvalid},
        {"font-name-long", 18, clError_FontFileInvalid},
        {"font-name-dotdot", 18, clError_FontFileInvalid},
        {"font-name-absolute", 18, clError_FontFileInvalid},
        {"", 20, clError_FontFileMissing},
        {"font-dup14", 14, clError_Success}, // the first line for 14 wins
        {"glyph-missing-16", 16, clError_FontFileIo},
        {"glyph-l-large", 14, clError_FontFileIo},
        {"glyph-l-small", 14, clError_FontFileInvalid},
        {"glyph-size-huge", 14, clError_FontFileInvalid},
        {"glyph-outside", 14, clError_FontFileInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.defect) + " size " + std::to_string(c.size));
        // Only a non-empty defect adds the --defect flag.
        const std::string f = WriteCard("faults", *c.defect ? std::string("--defect ") + c.defect : "");
        const unsigned before = ClFreeMemorySize();
        ClTextImages t{};
        EXPECT_EQ(c.expected, TextImagesInit(&t, f.c_str(), c.size));
        // A record is valid exactly when the init succeeded.
        EXPECT_EQ(c.expected == clError_Success, TextImagesAreValid(&t) != 0);
        TextImagesDestroy(&t);
        EXPECT_EQ(before, ClFreeMemorySize()); // nothing left behind
        Remove(f);
    }
}

TEST_F(Font, PathsThatDoNotFitAreRefused)
{
    // A folder of 119 characters: with "fonts.txt" the path passes 127, and
    // cut to 127 it would name "fonts.tx", which is there, as is "font18.f".
    Write();
    // deep is folder plus 'd', padded with 'd' to 118 characters and closed with '/', so with
    // "fonts.txt" the path is 128 long.
    std::string deep = folder + "d";
    deep += std::string(119 - 1 - deep.size(), 'd') + "/";
    ASSERT_EQ(119u, deep.size());
    ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
    // Hard links give the cut names real files, so only a length check can make the init fail.
    ASSERT_EQ(0, link((folder + "fonts.txt").c_str(), (deep + "fonts.tx").c_str()));
    ASSERT_EQ(0, link((folder + "font18.fnt").c_str(), (deep + "font18.f").c_str()));
    EXPECT_EQ(clError_FontFileIo, TextImagesInit(&ti, deep.c_str(), 18));
    EXPECT_FALSE(TextImagesAreValid(&ti));
}

TEST_F(Font, SizeChangesReadOnlyWhenTheSizeChanges)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 14));
    ASSERT_EQ(0, remove((folder + "font14.fnt").c_str()));
    // Size 14 is already loaded, so the removed font14.fnt is never opened.
    EXPECT_EQ(clError_Success, TextChangeFontSize(&ti, folder.c_str(), 14)); // nothing read
    EXPECT_TRUE(TextImagesAreValid(&ti));
    EXPECT_EQ(clError_Success, TextChangeFontSize(&ti, folder.c_str(), 16));
    // Going back to 14 needs the removed file: the call fails and leaves the record invalid.
    EXPECT_EQ(clError_FontFileIo, TextChangeFontSize(&ti, folder.c_str(), 14));
    EXPECT_FALSE(TextImagesAreValid(&ti));
    // Texts are skipped until a later size change succeeds.
    Canvas c(40, 30);
    Draw(c, "12", 20, 15);
    // An empty palette shows that nothing was drawn.
    EXPECT_EQ(0, c.bm.clPalette.nColorCount);
    EXPECT_EQ(clError_Success, TextChangeFontSize(&ti, folder.c_str(), 16));
    EXPECT_TRUE(TextImagesAreValid(&ti));
}

TEST_F(Font, HorizontalTextCentredOnThePoint)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 12));
    Canvas c(100, 80);
    // 0x0000FF lands as red 255 in the palette, so red is the low byte.
    Draw(c, "10", 50, 40, 0, 0x0000FF);
    ASSERT_EQ(1, c.bm.clPalette.nColorCount);
    EXPECT_EQ(255, c.bm.clPalette.colors[0].ucRed);
    // 2 x 3 columns, 6 rows; anchor row 80 - 40, half height 3.
    int x0, r0, x1, r1;
    ASSERT_TRUE(c.Box(0, &x0, &r0, &x1, &r1));
    EXPECT_EQ(47, x0);
    EXPECT_EQ(52, x1);
    EXPECT_EQ(37, r0);
    EXPECT_EQ(42, r1);
    // 36 = 2 glyphs x 3 x 6, so every pixel of the 6 x 6 box is ink; x runs from 50 - 3 to 50 + 2.
    EXPECT_EQ(36, c.Count(0));
}

TEST_F(Font, GlyphRowsAreStoredBottomFirst)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 12));
    Canvas c(40, 30);
    Draw(c, "L", 20, 15);
    // 'L' (4 x 6): ink in its left column and its bottom row only.
    const int left = 20 - LetterWidth(12) / 2, base = 15 - 3;
    for (int col = 0; col < 4; ++col)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(col == 0 || k == 0, c.At(left + col, base + k) == 0) << col << "," << k;
}

TEST_F(Font, HaloDrawsFourShiftedCopiesUnderTheText)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 12));
    Canvas plain(40, 30), haloed(40, 30);
    Draw(plain, "1", 20, 15, 0, 0x000000, 0);
    Draw(haloed, "1", 20, 15, 0, 0x000000, 0xFFFFFF);
    EXPECT_EQ(1, plain.bm.clPalette.nColorCount);
    EXPECT_EQ(18, plain.Count(0));
    ASSERT_EQ(2, haloed.bm.clPalette.nColorCount);
    // The halo's colour takes palette index 1, while the text keeps its 18 pixels at index 0.
    EXPECT_EQ(18, haloed.Count(0));
    EXPECT_EQ(2 * (3 + 6), haloed.Count(1)); // the outline, corners left out
    // The halo's left column lies one pixel west of the text.
    EXPECT_EQ(1, haloed.At(18, 14));
    // The glyph covers columns 19 to 21, centred on 20.
    EXPECT_EQ(0, haloed.At(19, 14));
}

TEST_F(Font, LinesStackFirstOnTopAsABlock)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 12));
    Canvas c(60, 60);
    Draw(c, "1\n22", 30, 30);
    // Block 6 wide, 12 high, centred on (30, row 30): the first line rows
    // 30..35 from x 27, the second rows 24..29.
    EXPECT_EQ(18 + 36, c.Count(0));
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(0, c.At(27, 30 + k));
        EXPECT_NE(0, c.At(30, 30 + k));
        EXPECT_EQ(0, c.At(32, 24 + k));
    }
}

TEST_F(Font, CodesOutsidePrintableUseTheFallbackGlyph)
{
    struct Case {
        const char* options;
        const char* text;
        int width;
    };
    // \xC8 lies above the printable range and \x05 below it; both draw the fallback glyph between
    // two 4-wide letters.
    const Case cases[] = {
        {"", "A\xC8" "B", 4 + kFallbackWidth + 4},
        {"", "A\x05" "B", 4 + kFallbackWidth + 4},
        {"--defect glyph-no-fallback", "A\xC8" "B", 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.options);
        const std::string f = WriteCard("fallback", k.options);
        ClTextImages t{};
        ASSERT_EQ(clError_Success, TextImagesInit(&t, f.c_str(), 12));
        Canvas c(60, 30);
        // With 0 where Draw passes 1, the text starts at x 10 instead of being centred on it, as
        // x0 == 10 shows.
        TextRender(&t, &c.bm, k.text, 3, 0, 10, 15, 0, 12, 0, 0);
        int x0, r0, x1, r1;
        ASSERT_TRUE(c.Box(0, &x0, &r0, &x1, &r1));
        EXPECT_EQ(10, x0);
        EXPECT_EQ(10 + k.width - 1, x1);
        TextImagesDestroy(&t);
        Remove(f);
    }
}

TEST_F(Font, RightAngleTurnsTheTextAboutItsAnchor)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 12));
    Canvas c(100, 80);
    Draw(c, "1", 50, 40, 90);
    // The 3 x 6 glyph around anchor (50, row 40) turned a quarter: columns
    // 50 - dr and rows 40 + dx, each pixel with its right and upper
    // neighbours (the fractions are exactly one half).
    int x0, r0, x1, r1;
    ASSERT_TRUE(c.Box(0, &x0, &r0, &x1, &r1));
    EXPECT_EQ(48, x0);
    EXPECT_EQ(54, x1);
    EXPECT_EQ(39, r0);
    EXPECT_EQ(42, r1);
    // 7 columns by 4 rows, 48..54 by 39..42, all of them ink.
    EXPECT_EQ(7 * 4, c.Count(0));
}

TEST_F(Font, NothingLandsOutsideTheTarget)
{
    Write();
    ASSERT_EQ(clError_Success, TextImagesInit(&ti, folder.c_str(), 18));
    // Anchors near opposite corners of a 20 x 12 canvas push most of each text off it; at every
    // angle the guards around the pixels must stay intact while some ink still lands.
    for (int angle : {0, 33, 90, 180, 271}) {
        SCOPED_TRACE(angle);
        Canvas c(20, 12);
        Draw(c, "WIDE TEXT\nTWO", 2, 2, angle, 0x00FF00, 0xFFFFFF);
        Draw(c, "WIDE TEXT\nTWO", 18, 11, angle, 0x00FF00, 0xFFFFFF);
        EXPECT_TRUE(c.GuardsIntact());
        EXPECT_GT(c.Count(0) + c.Count(1), 0);
    }
}

} // namespace

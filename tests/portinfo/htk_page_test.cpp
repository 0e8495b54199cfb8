// Page layout and drawing: line breaking, alignment, limits, and the raster calls' results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htk_support.h"

using namespace htk_test;

namespace {

class Layout : public ::testing::Test {
protected:
    Page p;
    void SetUp() override { InstallFonts(); }
};

TEST_F(Layout, LineBreaking)
{
    struct Case {
        const char* html;
        SINT width;
        const char* pieces;
    } cases[] = {
        {"hello world foo", 90, "\"hello\"@0,15 \"world foo\"@0,30"},
        // A word longer than a line: pieces of F - 1 characters (F = 10 here).
        {"abcdefghijklmnopqrstuvwxy", 90, "\"abcdefghi\"@0,15 \"jklmnopqr\"@0,30 \"stuvwxy\"@0,45"},
        // A word that does not fit the rest of the line moves, leaving an empty piece.
        {"ab<b>cdefghijk</b>", 90, "\"ab\"@0,15 \"\"@18,15 \"cdefghijk\"@0,30"},
        // Exactly the line's width: whole when placed at once ...
        {"abcdefghij", 90, "\"abcdefghij\"@0,15"},
        // ... but a rest of exactly F characters inside the loop is broken again.
        {"x abcdefghij", 90, "\"x\"@0,15 \"abcdefghi\"@0,30 \"j\"@0,45"},
        // The break is the last space that fits; the spaces after it are dropped.
        {"abcd    efgh ijkl", 90, "\"abcd   \"@0,15 \"efgh ijkl\"@0,30"},
        // Windows narrower than two characters take one character per line.
        {"abc", 12, "\"a\"@0,15 \"b\"@0,30 \"c\"@0,45"},
        {"abc", 5, "\"a\"@0,15 \"b\"@0,30 \"c\"@0,45"},
        {"abc", 0, "\"a\"@0,15 \"b\"@0,30 \"c\"@0,45"},
        {"a<br>b", 90, "\"a\"@0,15 \"b\"@0,30"},
        {"<center>abc</center>", 90, "\"abc\"@31,15"},
        {"<p align=right>abc</p>", 90, "\"abc\"@63,15"},
        {"<img>x", 90, "IMG@0,32 \"x\"@32,32"},
        {"abcdefghi<img>", 90, "\"abcdefghi\"@0,15 IMG@0,47"},
        {"<img width=20 height=10>", 90, "IMG@0,10"},
        {"<pre>abcdefghijklmnop</pre>", 90, "\"abcdefghijklmnop\"@0,15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.Lay(c.html, c.width), HTK_SUCCESS) << c.html;
        EXPECT_EQ(p.Pieces(), c.pieces) << c.html << " in " << c.width;
    }
}

TEST_F(Layout, ExtentOfEmptyAndPreformattedPages)
{
    EXPECT_EQ(p.Lay("", 200, 100, false), HTK_SUCCESS);
    EXPECT_EQ(p.di().num_display_elements, 0);
    EXPECT_EQ(p.d().max_height, 5 + 3 + 5);
    EXPECT_EQ(p.d().max_width, 200);

    std::string pre = "<pre>" + std::string(600, 'p') + "</pre>";
    EXPECT_EQ(p.Lay(pre, 200, 100, false), HTK_SUCCESS);
    EXPECT_EQ(p.di().num_display_elements, 1);
    EXPECT_EQ(p.d().max_width, 20 + 600 * 9 + 5);
    EXPECT_EQ(p.d().max_height, 5 + 15 + 3 + 5);
}

TEST_F(Layout, StrictWrapBreaksPreformattedText)
{
    InstallFonts(STRICT_WRAP);
    EXPECT_EQ(p.Lay("<pre>abcdefghijklmnop</pre>", 90), HTK_SUCCESS);
    EXPECT_EQ(p.Pieces(), "\"abcdefghi\"@0,15 \"jklmnop\"@0,30");
    InstallFonts(STANDARD_WRAP);
}

TEST_F(Layout, LinksAndCommentsBeyondTheTables)
{
    std::string page;
    for (int i = 0; i < 601; i++)
        page += "<a href=\"" + std::to_string(i) + "\">l</a> ";
    EXPECT_EQ(p.Lay(page, 400), HTK_TOO_MANY_LINKS);
    EXPECT_EQ(p.di().num_hyper_links, HTK_MAX_LINKS);
    // The 601st link's text counts toward the last recorded one.
    EXPECT_EQ(p.di().hyper_links[599].no_diselem, 2);

    page.clear();
    for (int i = 0; i < 101; i++)
        page += "<!--c" + std::to_string(i) + "-->x";
    EXPECT_EQ(p.Lay(page, 400), HTK_TOO_MANY_COMMENTS);
    EXPECT_EQ(p.di().num_comments, HTK_MAX_COMMENTS);

    // A comment past the table right after a link past the table.
    page.clear();
    for (int i = 0; i < 100; i++)
        page += "<!--c-->";
    for (int i = 0; i < 601; i++)
        page += "<a href=\"" + std::to_string(i) + "\"></a>";
    page += "<!--c-->";
    EXPECT_EQ(p.Lay(page, 400), HTK_ERR_LINKS_FULL);
}

TEST_F(Layout, ImagesPastTheTableUseThePlaceholderWithoutAnElement)
{
    std::string page;
    for (int i = 0; i < 101; i++)
        page += "<img width=1>";
    page += "end";
    EXPECT_EQ(p.Lay(page, 400), HTK_SUCCESS);
    ASSERT_EQ(p.di().num_display_elements, 102);
    const DISPLAY_ELEMENT& last = p.di().display_elements[101];
    EXPECT_EQ(std::string((const char*)last.limits.text, 3), "end");
    const IMAGE_ELEMENT* img = (const IMAGE_ELEMENT*)p.di().display_elements[100].limits.text;
    EXPECT_EQ(img->image, htk_getNoImage());
}

TEST_F(Layout, DisplayElementCap)
{
    std::string page = std::string(11990, 'a') + "<b>" + std::string(9, 'b') + "</b><i>cc</i>";
    EXPECT_EQ(p.Lay(page, 12), HTK_SUCCESS);
    EXPECT_EQ(p.di().num_display_elements, HTK_DISPLAY_CAP);
}

TEST_F(Layout, TextThatDidNotFitThePageIsAnEmptyPiece)
{
    std::string page = std::string(11995, 'a') + "<b>" + std::string(10, 'b') + "</b>";
    EXPECT_EQ(p.Lay(page, 400000), HTK_SUCCESS);
    ASSERT_EQ(p.di().num_display_elements, 2);
    EXPECT_EQ(p.di().display_elements[1].limits.text, nullptr);
    EXPECT_EQ(p.di().display_elements[1].limits.len, 0);
    EXPECT_EQ(p.di().display_elements[1].dimension.pw, 0);
}

TEST(PageRecord, DefaultsAndNoImage)
{
    Page p;
    htk_setLMargin(&p.d(), 1);
    htk_initHtml_Page_Info(p.page.get());
    EXPECT_EQ(p.d().left_margin, 20);
    EXPECT_EQ(p.d().top_margin, 5);
    EXPECT_EQ(p.d().right_margin, 5);
    EXPECT_EQ(p.d().bottom_margin, 5);
    EXPECT_EQ(p.d().linespace, 3);
    EXPECT_EQ(p.page->current_info.cur_pos.up_index, -1);
    const U8* img = htk_getNoImage();
    EXPECT_EQ(img[0], 1);            // on the diagonal
    EXPECT_EQ(img[3], 1);            // |column - row| = 3
    EXPECT_EQ(img[4], 255);
    EXPECT_EQ(img[31 * 32 + 0], 1);  // the other diagonal
    EXPECT_EQ(img[16 * 32 + 0], 255);
    EXPECT_EQ(htk_initToolKit(2), HTK_ERR_RANGE);
    HTK_FONT_INFO info{};
    EXPECT_EQ(htk_getFont(&info, 6, 0), HTK_ERR_RANGE);
    EXPECT_EQ(htk_getFont(&info, 0, 4), HTK_ERR_RANGE);
}

// ---- Drawing ----

constexpr U32 kBg = GR_DIRECT_COLOR | 0x0000;
constexpr U32 kFg = GR_DIRECT_COLOR | 0x07E0;
constexpr U32 kLink = GR_DIRECT_COLOR | 0xFFE0;
constexpr U32 kHiFg = GR_DIRECT_COLOR | 0xF800;
constexpr U32 kHiBg = GR_DIRECT_COLOR | 0x001F;

class Drawing : public Layout {
protected:
    std::vector<COLOR> pixels = std::vector<COLOR>(90 * 60, 0x1234);
    GR_CONTEXT gc{};
    void SetUp() override
    {
        Layout::SetUp();
        gr_InitGC(&gc, 90, 60, pixels.data());
    }
    void Colours()
    {
        htk_setFgColor(p.page.get(), kFg);
        htk_setBgColor(p.page.get(), kBg);
        htk_setHyperLinkColor(p.page.get(), kLink);
        htk_setHighlightFgColor(p.page.get(), kHiFg);
        htk_setHighlightBgColor(p.page.get(), kHiBg);
    }
    COLOR At(SINT x, SINT y) { return pixels[(size_t)(59 - y) * 90 + (size_t)x]; }
};

TEST_F(Drawing, SelectedLinkBoxAndUnderline)
{
    p.Lay("<a href=a.pbp>go</a>", 90);
    Colours();
    HYPER_LINK_INFO info{};
    ASSERT_EQ(htk_activateHyperLink(p.page.get(), HTML_START, &info), HTK_SUCCESS);
    PIXELPOS origin{0, 0};
    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, TRUE), HTK_SUCCESS);
    // "go" is 18 x 15 with its lower-left corner at (0, 45): the box runs from (-1, 41), 20 x 20.
    EXPECT_EQ(At(18, 41), kHiBg & 0xFFFF);
    EXPECT_EQ(At(19, 41), kBg & 0xFFFF);
    EXPECT_EQ(At(18, 40), kBg & 0xFFFF);
    EXPECT_EQ(At(5, 43), kHiFg & 0xFFFF); // the underline, two rows below the text

    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, FALSE), HTK_SUCCESS);
    EXPECT_EQ(At(18, 41), kBg & 0xFFFF);
    EXPECT_EQ(At(5, 43), kLink & 0xFFFF);
}

TEST_F(Drawing, SearchHighlightAndScrolledOrigin)
{
    p.Lay("abc def<br>x<br>y<br>z", 90);
    Colours();
    PIXELPOS where{};
    ASSERT_EQ(htk_searchString(p.page.get(), HTML_START, "c d", &where), HTK_SUCCESS);
    PIXELPOS origin{0, 0};
    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, TRUE), HTK_SUCCESS);
    // The space at character 3 lies inside the highlight, which starts at character 2.
    EXPECT_EQ(At(30, 52), kHiBg & 0xFFFF);
    EXPECT_EQ(At(17, 52), kBg & 0xFFFF);
    EXPECT_EQ(At(45, 52), kBg & 0xFFFF);
    // Scrolled by one line the first line is gone and "x" stands at the top.
    origin = PIXELPOS{0, 15};
    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, TRUE), HTK_SUCCESS);
    EXPECT_EQ(At(30, 52), kBg & 0xFFFF);
    PIXELPOS bad{-1, 0};
    EXPECT_EQ(htk_drawPage(p.page.get(), &gc, &bad, nullptr, TRUE), HTK_ERR_RANGE);
}

TEST_F(Drawing, PiecesLongerThanThePieceBufferAreDrawnWhole)
{
    p.Lay("<pre>" + std::string(600, 'M') + "</pre>", 90);
    Colours();
    // The window shows characters 590 to 599: all past the 503 the buffer holds at once.
    PIXELPOS origin{590 * 9, 0};
    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, FALSE), HTK_SUCCESS);
    size_t lit = 0;
    for (COLOR c : pixels)
        lit += c == (kFg & 0xFFFF);
    EXPECT_GT(lit, 100u);
}

TEST_F(Drawing, PlaceholderCrossIsCopiedBottomUpAndClipped)
{
    p.Lay("<img>", 90);
    Colours();
    PIXELPOS origin{0, 0};
    ASSERT_EQ(htk_drawPage(p.page.get(), &gc, &origin, nullptr, FALSE), HTK_SUCCESS);
    // Box lower-left at (0, 28), 32 x 32, cut at the top row 59.
    EXPECT_EQ(At(0, 59), kFg & 0xFFFF);  // the picture's top row, 31 rows above its bottom
    EXPECT_EQ(At(16, 44), kFg & 0xFFFF); // centre of the cross
    EXPECT_EQ(At(16, 28), kBg & 0xFFFF); // bottom row, middle: off the cross
    EXPECT_EQ(At(0, 28), kFg & 0xFFFF);  // bottom-left corner: on the other diagonal
}

} // namespace

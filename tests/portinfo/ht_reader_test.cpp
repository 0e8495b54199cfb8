// The page reader: snippets of pages and the element lists they give.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "portinfo/ht_reader.h"

namespace {

// Owns one heap context for all the parses in a test and resets it on destruction.
struct Reader {
    std::unique_ptr<HT_CONTEXT> ctx{new HT_CONTEXT};
    Reader() { ht_initHTContext(ctx.get()); }
    ~Reader() { ht_resetHTContext(ctx.get()); }
    void Parse(const std::string& page)
    {
        // Resetting first keeps elements from an earlier Parse out of this page's list.
        ht_resetHTContext(ctx.get());
        ASSERT_EQ(ht_parseMemory("file:///mnt/mmc0/p.pbp", page.data(), (long)page.size(), ctx.get()), 1);
    }
};

std::string Hex(U32 v)
{
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// A null pointer prints as "(null)", so missing texts show up in the dumps.
std::string Val(const char* p, long n) { return p != nullptr ? std::string(p, (size_t)n) : std::string("(null)"); }

// One token per element: | line break, <!..> comment, [T:..] title, A(..) link,
// N(..) bookmark, IMG(mask), "text" or "text"#word when the word is not the start format.
std::string Dump(HT_CONTEXT* c)
{
    std::string out;
    ht_gotoFirstElement(c);
    // i and the reader's cursor advance together, so tag_data[i] is always the current element.
    for (int i = 0; i < c->tag_list.last_tag; i++, ht_gotoNextElement(c)) {
        DISPLAY_FORMAT f = ht_getCurrentElement(c);
        HT_TAGDATA* t = &c->tag_list.tag_data[i];
        if (!out.empty())
            out += ' ';
        if (f == HT_WORD_LINEBREAK)
            out += "|";
        else if (f == HT_WORD_COMMENT)
            out += "<!" + Val(ht_getCurrentElementText(c), ht_getCurrentElementTextLen(c)) + ">";
        else if (f == HT_WORD_TITLE)
            out += "[T:" + Val(t->tag_value.attrib_data.attrib_values[0].value, t->tag_value.attrib_data.attrib_values[0].len) + "]";
        else if ((f & HT_HIDDEN) && (f & HT_HYPERLINK))
            out += "A(" + Val(ht_getCurrentElementHLink(c), ht_getCurrentElementHLinkLen(c)) + ")";
        else if ((f & HT_HIDDEN) && (f & HT_BOOKMARK))
            out += "N(" + Val(ht_getCurrentElementBMark(c), ht_getCurrentElementBmarkLen(c)) + ")";
        else if (ht_isImageElement(f))
            out += "IMG(" + Hex((U32)t->tag_value.attrib_data.attributes) + ")";
        else {
            // Plain text carries no suffix. Other words are shown in hex: for example, bold adds
            // 0x20000000 to give A0000003, and centring sets the top two bits to give C0000003.
            out += "\"" + Val(ht_getCurrentElementText(c), ht_getCurrentElementTextLen(c)) + "\"";
            if (f != HT_START_FORMAT)
                out += "#" + Hex(f);
        }
    }
    return out;
}

TEST(PageReader, SnippetsGiveTheirElementLists)
{
    // Some cases behave unexpectedly. A lone newline gives no element, while three give one space.
    // An empty href becomes FILE-NOT-FOUND.htm. Font sizes are clamped to 1..6, and size=+1 gives
    // level 1. Headings run from h1 at level 6 down to h6 at level 1. Tabs and control bytes are
    // dropped inside pre. Only the first title is kept. A <br> just before <p> adds no further
    // break.
    struct Case {
        const char* page;
        const char* elements;
    } cases[] = {
        {"a\nb", "\"a b\""},
        {"<pre>a\nb</pre>", "\"a\"#80100003 | \"b\"#80100003"},
        {"<pre>\ta\x01" "b\n\n</pre>", "\"ab\"#80100003 | |"},
        {"<a href>go</a>", "A(FILE-NOT-FOUND.htm) \"go\"#82000003"},
        {"<a href=\"x.pbp\">go</a> on", "A(x.pbp) \"go\"#82000003 \" on\""},
        {"<a name=\"m\">here</a>", "N(m) \"here\"#81000003"},
        {"<a>plain</a>", "\"plain\""},
        {"<font size=5>x</font>y", "\"x\"#80000005 \"y\""},
        {"<font size=+1>x</font>", "\"x\"#80000001"},
        {"<font size=9>x</font>", "\"x\"#80000006"},
        {"<font size=big>x</font>", "\"x\""},
        {"<font>x</font>y", "\"x\" \"y\""},
        {"<h1>T</h1>z", "| \"T\"#80000006 | \"z\""},
        {"<h6>T</h6>", "| \"T\"#80000001 |"},
        {"<small><small><small>s</small></small></small>", "\"s\"#80000001"},
        {"<big><big><big><big>b</big>c", "\"b\"#80000006 \"c\"#80000005"},
        {"x<p>y", "\"x\" | | \"y\" | |"},
        {"<p>y", "| | \"y\" | |"},
        {"x<br><p>y", "\"x\" | | \"y\" | |"},
        {"x<br><br><p>y", "\"x\" | | \"y\" | |"},
        {"<p align=center>c</p>d", "| | \"c\"#C0000003 | | \"d\""},
        {"<p align=RIGHT>r", "| | \"r\"#40000003 | |"},
        {"<p align=bogus>r", "| | \"r\" | |"},
        {"<center>c</center>", "| \"c\"#C0000003 |"},
        {"<b>b</b><i>i</i><u>u</u><strike>s</strike>", "\"b\"#A0000003 \"i\"#90000003 \"u\"#88000003 \"s\"#80080003"},
        {"<title>One</title><title>Two</title>t", "[T:One] \"t\""},
        {"<!-- Harbour Office -->", "<! Harbour Office >"},
        {"<!--a\n\nb-->", "<!a b>"},
        {"&bogus; x", "\"&bogus; x\""},
        {"&amp;&lt;", "\"&<\""},
        {"\n\n\n", "\" \""},
        {"\n", ""},
        {"<img>", "IMG(0)"},
        {"<img src=a.jpg alt=x width=20>", "IMG(10802)"},
        {"<unknown>u</unknown>", "\"u\""},
        {"<p>a<p>b", "| | \"a\" | | \"b\" | |"},
        {"<br/>", "|"},
        // The parser closes an open paragraph itself: each close is a paragraph break.
        {"<p>a<b>b</p>c", "| | \"a\" \"b\"#A0000003 | | \"c\""},
    };
    Reader r;
    for (const Case& c : cases) {
        // Each Parse resets the reader's context, so one reader serves every case.
        r.Parse(c.page);
        EXPECT_EQ(Dump(r.ctx.get()), c.elements) << c.page;
    }
}

TEST(PageReader, PagesAreEightBitWhateverTheyDeclare)
{
    Reader r;
    // The meta charset is not acted on: the bytes are kept exactly as given.
    r.Parse("<meta charset=\"utf-8\"><p>K\xF8" "benhavn \xC3\xA6");
    // 0xF8 is o-slash in ISO-8859-1; the UTF-8 pair stays two 8-bit characters.
    EXPECT_EQ(Dump(r.ctx.get()), "| | \"K\xF8" "benhavn \xC3\xA6\" | |");
}

TEST(PageReader, ImageSizes)
{
    struct Case {
        const char* img;
        int w, h;
    } cases[] = {
        {"<img width=20>", 20, 20},       {"<img height=7>", 7, 7},     {"<img>", -1, -1},
        {"<img width=\"\">", -1, -1},       {"<img width=wide height=9>", 0, 9},
        {"<img width=12 height=34>", 12, 34},
        {"<img width=\"000000000000000000000000000000000000000000000000000000007\">", 0, 0},
    };
    Reader r;
    for (const Case& c : cases) {
        r.Parse(c.img);
        // With one dimension given, the other takes the same value. With none, or an empty value,
        // both are -1. A non-numeric width reads as 0, and the overlong digit string gives 0 for
        // both.
        int w = 99, h = 99;
        ht_gotoFirstElement(r.ctx.get());
        ht_getCurrentImageDim(r.ctx.get(), &w, &h);
        EXPECT_EQ(w, c.w) << c.img;
        EXPECT_EQ(h, c.h) << c.img;
    }
    r.Parse("<img align=left alt=\"Quay\" src=\"q.jpg\">");
    ht_gotoFirstElement(r.ctx.get());
    EXPECT_EQ(Val(ht_getCurrentImageAltTxt(r.ctx.get()), ht_getCurrentImageAltTxtLen(r.ctx.get())), "Quay");
    EXPECT_EQ(Val(ht_getCurrentImageSrcTxt(r.ctx.get()), ht_getCurrentImageSrcTxtLen(r.ctx.get())), "q.jpg");
    r.Parse("<img alt=\"A\">");
    ht_gotoFirstElement(r.ctx.get());
    // A missing src gives a null pointer with length -1, while alt is still read.
    EXPECT_EQ(ht_getCurrentImageSrcTxt(r.ctx.get()), nullptr);
    EXPECT_EQ(ht_getCurrentImageSrcTxtLen(r.ctx.get()), -1);
    EXPECT_EQ(Val(ht_getCurrentImageAltTxt(r.ctx.get()), 1), "A");
}

TEST(PageReader, ValuesAndCommentsAreCutAt256)
{
    Reader r;
    // Both the 300-byte href and the 300-byte comment come back cut to 256.
    std::string longHref(300, 'h');
    r.Parse("<a href=\"" + longHref + "\">x</a><!--" + std::string(300, 'c') + "-->");
    ht_gotoFirstElement(r.ctx.get());
    EXPECT_EQ(ht_getCurrentElementHLinkLen(r.ctx.get()), 256);
    ht_gotoLastElement(r.ctx.get());
    EXPECT_EQ(ht_getCurrentElement(r.ctx.get()), HT_WORD_COMMENT);
    EXPECT_EQ(ht_getCurrentElementTextLen(r.ctx.get()), 256);
}

TEST(PageReader, FullBuffersAndListDropWhatNoLongerFits)
{
    Reader r;
    // 12,001 bytes of text: the element stays, without text and with length 0.
    std::string page = std::string(11990, 'x') + "<b>" + std::string(11, 'y') + "</b>";
    r.Parse(page);
    ASSERT_EQ(r.ctx->tag_list.last_tag, 2);
    EXPECT_EQ(r.ctx->tag_list.tag_data[1].tag_value.text_data.value, nullptr);
    EXPECT_EQ(r.ctx->tag_list.tag_data[1].tag_value.text_data.len, 0);

    // 2,001 elements: the last is dropped and nothing is written past the list.
    page.clear();
    // 2001 line breaks is one element more than the list holds.
    for (int i = 0; i < 2001; i++)
        page += "<br>";
    r.Parse(page);
    EXPECT_EQ(r.ctx->tag_list.last_tag, HT_MAX_TAGS);

    // A full attribute buffer: links lose their value, comments are not added.
    page.clear();
    // Twelve 250-byte hrefs fill the attribute buffer before the comment is reached.
    for (int i = 0; i < 12; i++)
        page += "<a href=\"" + std::string(250, 'a' + i) + "\">l</a>";
    page += "<!--" + std::string(250, 'c') + "-->";
    r.Parse(page);
    ht_gotoLastElement(r.ctx.get());
    EXPECT_NE(ht_getCurrentElement(r.ctx.get()), HT_WORD_COMMENT);
    // Each link gives an A element and a text element, so the 12th link sits at index 2 * 11 = 22.
    r.ctx->tag_list.current_tag = 22; // the 12th link
    EXPECT_TRUE(ht_isHyperLink(ht_getCurrentElement(r.ctx.get())));
    EXPECT_EQ(ht_getCurrentElementHLink(r.ctx.get()), nullptr);
}

TEST(PageReader, LongUrlsAreCutToTheContextsField)
{
    Reader r;
    std::string url = "file:///" + std::string(300, 'u') + ".pbp";
    ASSERT_EQ(ht_parseMemory(url.c_str(), "x", 1, r.ctx.get()), 1);
    // The URL is cut to the field size, leaving room for the terminator.
    EXPECT_EQ(strlen((const char*)ht_getCurrentURL(r.ctx.get())), (size_t)HT_URL_SIZE - 1);
}

TEST(PageReader, FormatStackPopsTheMostRecentEntryOfTheTagsKind)
{
    FORMAT_STACK s;
    ht_initFormatStack(&s);
    ht_formatStackPUSH(&s, 5, HT_TAG_FONT);
    ht_formatStackPUSH(&s, 6, HT_TAG_H1);
    int level = 0;
    // Popping FONT removes the font entry even though h1 is above it. level then reports the new
    // top, h1's 6 with HT_HEADING_BIT.
    EXPECT_TRUE(ht_formatStackPOP(&s, &level, HT_TAG_FONT));
    EXPECT_EQ(level, 6 | (int)HT_HEADING_BIT);
    ht_formatStackPEEK(&s, &level);
    EXPECT_EQ(level, 6 | (int)HT_HEADING_BIT);
    EXPECT_TRUE(ht_formatStackPOP(&s, &level, HT_TAG_H1));
    ht_formatStackPEEK(&s, &level);
    // With only the initial entry left, the level is back to 3.
    EXPECT_EQ(level, 3);
    // The initial entry takes one slot, so HT_STACK_SIZE - 1 pushes fit and the next push fails.
    for (int i = 1; i < HT_STACK_SIZE; i++)
        EXPECT_TRUE(ht_formatStackPUSH(&s, 2, HT_TAG_FONT));
    EXPECT_FALSE(ht_formatStackPUSH(&s, 2, HT_TAG_FONT));
    // A zeroed stack has no entries: POP fails and leaves level alone, while PEEK still reports 3.
    FORMAT_STACK empty{};
    level = 42;
    EXPECT_FALSE(ht_formatStackPOP(&empty, &level, HT_TAG_FONT));
    EXPECT_EQ(level, 42);
    ht_formatStackPEEK(&empty, &level);
    EXPECT_EQ(level, 3);
}

TEST(PageReader, FormatWordTests)
{
    // The font level is clamped: 0 reads as 1, and 7 reads as 6.
    EXPECT_EQ(ht_getFontLevel(0x80000000u), 1);
    EXPECT_EQ(ht_getFontLevel(0x80000007u), 6);
    EXPECT_EQ(ht_getFontLevel(0x80000004u), 4);
    EXPECT_FALSE(ht_isDisplayableElement(0));
    EXPECT_FALSE(ht_isDisplayableElement(HT_WORD_COMMENT));
    EXPECT_TRUE(ht_isDisplayableElement(HT_START_FORMAT));
    // The pre bit (0x00100000) doesn't disturb the alignment read from the top two bits.
    EXPECT_EQ(ht_getFontAlignment(0xC0100003u), HT_ALIGN_CENTRE);
}

} // namespace

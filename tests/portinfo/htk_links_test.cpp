// Paths, link selection, links under a point, comment positions and text search.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "htk_support.h"
#include "portinfo/ht_url.h"

using namespace htk_test;

namespace {

// Each test starts from a freshly initialised page record; SetUp registers the 9 x 15 page font
// and re-initialises the toolkit with standard wrapping before any layout runs.
class Links : public ::testing::Test {
protected:
    Page p;
    void SetUp() override { InstallFonts(); }
};

TEST(Paths, Conversions)
{
    struct Case {
        // Every conversion shares one signature, input string and caller-sized output buffer, so
        // one table drives all of them.
        ERRORCODE (*fn)(const char*, char*);
        const char* in;
        ERRORCODE status;
        const char* out;
    } cases[] = {
        {htk_addProtocol, "a\\b", HTK_SUCCESS, "FILE:///a\\b"},
        {htk_addProtocol, "file:///x", HTK_SUCCESS, "file:///x"},
        {htk_addProtocol, "FiLe:y", HTK_SUCCESS, "FiLe:y"},
        {htk_convertToLibWWW, "a\\b", HTK_SUCCESS, "FILE:///a/b"},
        {htk_removeProtocol, "file:///mnt/x", HTK_SUCCESS, "mnt/x"},
        {htk_removeProtocol, "FILE:mnt/x", HTK_SUCCESS, "mnt/x"},
        {htk_removeProtocol, "http://host/x", HTK_ERR_RANGE, ""},
        {htk_removeProtocol, "fil", HTK_ERR_RANGE, ""},
        {htk_convertToWindows, "file:///mnt/x/y", HTK_SUCCESS, "mnt\\x\\y"},
        {htk_getFileName, "a/b\\c.pbp", HTK_SUCCESS, "c.pbp"},
        {htk_getFileName, "a\\b/c.pbp", HTK_SUCCESS, "c.pbp"},
        {htk_getFileName, "plain.pbp", HTK_SUCCESS, "plain.pbp"},
    };
    for (const Case& c : cases) {
        // The output is prefilled with "junk", so the cases expecting "" on HTK_ERR_RANGE show
        // that a refused conversion clears the buffer rather than leaving it as it was.
        char out[HTK_PATH_SIZE] = "junk";
        EXPECT_EQ(c.fn(c.in, out), c.status) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Results that would not fit the 512-byte outputs are refused.
    std::string longPath(510, 'p');
    char out[HTK_PATH_SIZE];
    EXPECT_EQ(htk_addProtocol(longPath.c_str(), out), HTK_ERR_RANGE);
    // A null input gets its own status, distinct from the range error.
    EXPECT_EQ(htk_addProtocol(nullptr, out), HTK_ERR_NULL);
}

TEST(Paths, UrlsResolveToNormalisedFilePaths)
{
    struct Case {
        const char* url;
        const char* base;
        const char* path; // nullptr: no local file
    } cases[] = {
        {"./6.pbp", "file:/mnt/mmc0/rudirara/charts/pb/7.pbp", "/mnt/mmc0/rudirara/charts/pb/6.pbp"},
        {"../index.pbp", "file:/mnt/mmc0/rudirara/charts/pb/sub/index.pbp", "/mnt/mmc0/rudirara/charts/pb/index.pbp"},
        {"a.pbp#harbour", "file:/mnt/mmc0/pb/1.pbp", "/mnt/mmc0/pb/a.pbp"},
        {"../../../../../../etc/passwd", "file:/mnt/mmc0/pb/1.pbp", "/etc/passwd"},
        {"file:///mnt/mmc0/x.pbp", nullptr, "/mnt/mmc0/x.pbp"},
        {"FILE:////mnt//mmc0/./x.pbp", nullptr, "/mnt/mmc0/x.pbp"},
        {"file://host/x.pbp", nullptr, nullptr},
        {"http://example.org/x.pbp", nullptr, nullptr},
        {"x.pbp", nullptr, nullptr},
        {"p%20q.pbp", "file:/mnt/mmc0/pb/1.pbp", "/mnt/mmc0/pb/p q.pbp"},
    };
    for (const Case& c : cases) {
        // The result is heap-allocated and released with free; in the null cases free(nullptr) is
        // a no-op.
        char* path = HT_psUrlPath(c.url, c.base);
        if (c.path == nullptr)
            EXPECT_EQ(path, nullptr) << c.url;
        else
            EXPECT_STREQ(path, c.path) << c.url;
        free(path);
    }
    // A 600-character path is too long to resolve and yields null rather than a truncated path.
    EXPECT_EQ(HT_psUrlPath(("file:///" + std::string(600, 'a')).c_str(), nullptr), nullptr);
    EXPECT_TRUE(HTURL_isAbsolute("file:x"));
    EXPECT_TRUE(HTURL_isAbsolute("HTTP://x"));
    EXPECT_FALSE(HTURL_isAbsolute("./6.pbp"));
    // A colon after a slash does not make a scheme, so "a/b:c" counts as relative.
    EXPECT_FALSE(HTURL_isAbsolute("a/b:c"));
    // The ".." is collapsed and the scheme is joined with a single slash; the returned string is
    // freed below.
    char* url = HTLocalToWWW("/mnt/mmc0/a/../b.pbp", "file");
    EXPECT_STREQ(url, "file:/mnt/mmc0/b.pbp");
    free(url);
}

TEST_F(Links, SelectionSteps)
{
    // At width 400, "one" and "two" share the first line and "three" follows the break on the
    // second.
    p.Lay("<a href=1.pbp>one</a> <a href=2.pbp>two</a><br><a href=3.pbp>three</a>", 400);
    ASSERT_EQ(p.di().num_hyper_links, 3);
    HYPER_LINK_INFO info{};
    struct Step {
        SINT dir;
        ERRORCODE status;
        SINT active;
        const char* url;
    } steps[] = {
        {HTML_UP, HTK_NO_EARLIER_LINK, -1, ""},  {HTML_DOWN, HTK_SUCCESS, 0, "1.pbp"},
        {HTML_DOWN, HTK_SUCCESS, 1, "2.pbp"},    {HTML_DOWN, HTK_SUCCESS, 2, "3.pbp"},
        {HTML_DOWN, HTK_NO_LATER_LINK, 2, "3.pbp"}, {HTML_UP, HTK_SUCCESS, 1, "2.pbp"},
        {HTML_START, HTK_SUCCESS, 0, "1.pbp"},   {HTML_UP, HTK_NO_EARLIER_LINK, 0, "1.pbp"},
        {HTML_END, HTK_SUCCESS, 2, "3.pbp"},     {4, HTK_ERR_RANGE, 2, "3.pbp"},
    };
    // Starting with no active link (-1), the steps show that a failed move keeps both the active
    // index and the last URL in info, and that the unknown direction 4 changes nothing.
    for (const Step& s : steps) {
        EXPECT_EQ(htk_activateHyperLink(p.page.get(), s.dir, &info), s.status) << s.dir << " to " << s.active;
        EXPECT_EQ(p.page->current_info.active_hlink_index, s.active);
        EXPECT_STREQ((const char*)info.hyper_link, s.url);
    }
    // "three" starts line 2: three pixels left of it, at the line's top.
    EXPECT_EQ(info.pos.px, -3);
    EXPECT_EQ(info.pos.py, 15);
    // Deactivation resets the active index to -1, the same state as before the first step.
    htk_deactivateHyperLink(p.page.get());
    EXPECT_EQ(p.page->current_info.active_hlink_index, -1);
}

TEST_F(Links, LinkBrokenOverTwoLinesIsFoundOnBoth)
{
    // Width 90 holds 10 cells, so "hello world" breaks into "hello" and "world" on two lines of
    // the same link.
    p.Lay("<a href=x.pbp>hello world</a>", 90);
    char out[HTK_PATH_SIZE];
    // line1 and line2 share x and differ by one line height (15); beside has x 80, past the 45
    // pixels "hello" covers.
    PIXELPOS line1{5, 50}, line2{5, 35}, beside{80, 50};
    EXPECT_EQ(htk_getHyperLinkAtPos(p.page.get(), &line1, out), HTK_SUCCESS);
    EXPECT_STREQ(out, "x.pbp");
    // Clearing out first proves the second success wrote the URL again.
    out[0] = '\0';
    EXPECT_EQ(htk_getHyperLinkAtPos(p.page.get(), &line2, out), HTK_SUCCESS);
    EXPECT_STREQ(out, "x.pbp");
    EXPECT_EQ(htk_getHyperLinkAtPos(p.page.get(), &beside, out), HTK_NO_LINK_AT_POS);
    // A negative coordinate is a range error, not merely a miss.
    PIXELPOS neg{-1, 3};
    EXPECT_EQ(htk_getHyperLinkAtPos(p.page.get(), &neg, out), HTK_ERR_RANGE);
}

TEST_F(Links, CommentPositions)
{
    // The comments' surrounding spaces are ignored when matching; "Harbour Office" is in the
    // second line, whose top is at 15.
    p.Lay("top<br><!--  Harbour Office  -->quay<br>more<br><!--Marina-->m", 400);
    ASSERT_EQ(p.di().num_comments, 2);
    struct Case {
        const char* text;
        ERRORCODE status;
    } cases[] = {{"harbour", HTK_SUCCESS}, {"Harbour Office", HTK_SUCCESS}, {"HARBOUR office", HTK_SUCCESS},
                 {"Harbour Office West", HTK_COMMENT_NOT_FOUND}, {"Office", HTK_COMMENT_NOT_FOUND}};
    for (const Case& c : cases) {
        // pos starts at {9, 9}, so the failure cases show a miss zeroes it.
        PIXELPOS pos{9, 9};
        EXPECT_EQ(htk_getCommentPos(p.page.get(), HTML_START, c.text, &pos), c.status) << c.text;
        if (c.status == HTK_SUCCESS) {
            EXPECT_EQ(pos.px, 0) << c.text;
            EXPECT_EQ(pos.py, 15) << c.text; // the top of the line the comment stands in
        } else {
            EXPECT_EQ(pos.px, 0);
            EXPECT_EQ(pos.py, 0);
        }
    }
    PIXELPOS pos{};
    // Only the second comment matches "marina", which leaves it active at index 1; the directional
    // calls below then move from that active comment.
    EXPECT_EQ(htk_getCommentPos(p.page.get(), HTML_START, "marina", &pos), HTK_SUCCESS);
    EXPECT_EQ(p.page->current_info.active_comment_index, 1);
    EXPECT_EQ(htk_getCommentPos(p.page.get(), HTML_DOWN, "marina", &pos), HTK_NO_LATER_COMMENT);
    EXPECT_EQ(htk_getCommentPos(p.page.get(), HTML_UP, "harbour", &pos), HTK_SUCCESS);
    EXPECT_EQ(p.page->current_info.active_comment_index, 0);
    EXPECT_EQ(htk_getCommentPos(p.page.get(), HTML_UP, "harbour", &pos), HTK_NO_EARLIER_COMMENT);
    // An unknown direction value is refused with a range error.
    EXPECT_EQ(htk_getCommentPos(p.page.get(), 3, "x", &pos), HTK_ERR_RANGE);
}

TEST_F(Links, SearchFindsOverlapsAcrossElementsAndAfterFailedPartials)
{
    // The text splits into three elements: "aab aaa", "bc" and "d".
    p.Lay("aab aaa<b>bc</b>d", 400);
    PIXELPOS pos{};
    // "ab" inside "aab": the scan resumes one character after a failed partial match.
    ASSERT_EQ(htk_searchString(p.page.get(), HTML_START, "ab", &pos), HTK_SUCCESS);
    // "ab" at index 1 lies inside the first element, so a single highlight entry is filled.
    ASSERT_EQ(p.page->current_info.num_fill, 1);
    EXPECT_EQ(p.page->current_info.hdetail[0].start_pos, 1);
    EXPECT_EQ(pos.px, 0);
    // Overlapping occurrences of "aa", forward.
    std::vector<SINT> starts;
    // Each DOWN resumes one character after the previous match's start, so the overlapping matches
    // at 4 and 5 in "aaa" are both found.
    ERRORCODE st = htk_searchString(p.page.get(), HTML_START, "aa", &pos);
    while (st == HTK_SUCCESS) {
        starts.push_back(p.page->current_info.hdetail[0].start_pos);
        st = htk_searchString(p.page.get(), HTML_DOWN, "aa", &pos);
    }
    EXPECT_EQ(st, HTK_TEXT_NOT_FOUND);
    EXPECT_EQ(starts, (std::vector<SINT>{0, 4, 5}));
    // Backward from the last match finds the one before it.
    EXPECT_EQ(htk_searchString(p.page.get(), HTML_START, "aa", &pos), HTK_SUCCESS);
    // DOWN moves from the match at 0 to the one at 4, and UP from 4 goes back to 0.
    EXPECT_EQ(htk_searchString(p.page.get(), HTML_DOWN, "aa", &pos), HTK_SUCCESS);
    EXPECT_EQ(htk_searchString(p.page.get(), HTML_UP, "aa", &pos), HTK_SUCCESS);
    EXPECT_EQ(p.page->current_info.hdetail[0].start_pos, 0);
    // Across elements: one entry per element touched.
    ASSERT_EQ(htk_searchString(p.page.get(), HTML_START, "ab", &pos), HTK_SUCCESS);
    // From the match at 1, the next "aabcd" starts at 5 in "aab aaabcd": two characters from the
    // first element, then "bc", then "d".
    ASSERT_EQ(htk_searchString(p.page.get(), HTML_DOWN, "aabcd", &pos), HTK_SUCCESS);
    ASSERT_EQ(p.page->current_info.num_fill, 3);
    EXPECT_EQ(p.page->current_info.hdetail[0].num_chars, 2);
    EXPECT_EQ(p.page->current_info.hdetail[1].num_chars, 2);
    EXPECT_EQ(p.page->current_info.hdetail[2].num_chars, 1);
    // Nothing to go back from after a reset.
    htk_initCurrentSearchPosDetail(p.page.get());
    EXPECT_EQ(htk_searchString(p.page.get(), HTML_UP, "a", &pos), HTK_TEXT_NOT_FOUND);
}

TEST_F(Links, SearchOverMoreThanTwentyElementsHighlightsTwenty)
{
    std::string page, text;
    for (int i = 0; i < 25; i++) {
        // Alternating tags keep each "x" in an element of its own, so the search text spans 25
        // elements.
        page += (i % 2) ? "<b>x</b>" : "<i>x</i>";
        text += "x";
    }
    p.Lay(page, 4000);
    PIXELPOS pos{};
    ASSERT_EQ(htk_searchString(p.page.get(), HTML_START, text.c_str(), &pos), HTK_SUCCESS);
    // Only the first HTK_MAX_HIGHLIGHTS elements get highlight entries, yet the search still
    // reports success.
    EXPECT_EQ(p.page->current_info.num_fill, HTK_MAX_HIGHLIGHTS);
}

} // namespace

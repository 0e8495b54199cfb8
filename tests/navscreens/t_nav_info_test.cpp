// The information list: opening and closing, rows and their word wrap, the
// row-exists test, the fill's position and waypoint rows, keys and drawing.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "graphics/gfx_canvas.h"
#include "graphics/g_nav_icons.h"
#include "ui/u_dialog.h"
#include "chart/u_chart_generic.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic_internal.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "support/t_support.h"
#include "core/u_wstring.h"
#include "graphics/g_string.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

namespace {

using namespace tnavinfo;

class NavInfo : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CHART_GENERIC_vSetChartSourceRudiraras(); // the information list; the base map has its own list
        T_NAV_INFO_vReset(15);
        // Tests narrow the row width, so it is set back here and again in TearDown.
        s_u32MaxLineWidth = kRowWidth;
        // Both are read once to discard what earlier steps recorded, so the checks in a test see
        // only that test's registrations and clicks.
        Registrations();
        Clicked();
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        s_u32MaxLineWidth = kRowWidth;
        NavEditTest::TearDown();
    }
    static U32 W(const std::string& s)
    {
        // Pixel width of s in the font at myriad_pro_size17_font_def_ptr. The wrap tests compare
        // rows against this width.
        return G_STRING_u32GetWidth(myriad_pro_size17_font_def_ptr, reinterpret_cast<const BYTE*>(s.c_str()));
    }
    static BOOLEAN Key(U32 key, CURSOR_POSITION dir = CURSOR_NORTH, U32 count = 1)
    {
        const MSG_KEY_CHANGE k = KeyMsg(key, dir, count);
        // Passes one key message with its direction and repeat count to the list. The result says
        // whether the list took the key.
        return T_NAV_INFO_bHandleKeys(&k);
    }
    // Returns "<null>" for an empty slot, so that comparisons never build a string from a null
    // pointer.
    static std::string Right(U32 i) { return s_Info.sLine[i] != nullptr ? s_Info.sLine[i] : "<null>"; }
    static std::string Left(U32 i) { return s_Info.sLineLeft[i] != nullptr ? s_Info.sLineLeft[i] : "<null>"; }
    static void Rows(U32 n)
    {
        for (U32 i = 0; i < n; i++)
            ASSERT_TRUE(T_NAV_INFO_bAddLine(("row " + std::to_string(i)).c_str(), FALSE, 0));
    }
};

TEST_F(NavInfo, OpeningRegistersKeysAndLayerClosingTwiceOnlyUnregisters)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    EXPECT_TRUE(s_Info.bActive);
    EXPECT_TRUE(s_Info.bRetrievingData);
    EXPECT_EQ(&Chart_Info, s_Info.psTitle);
    EXPECT_EQ(6u, (U32)s_Info.ePosFormat); // no "SIPF"
    // Opening registers the key handlers and the layer whose drawing callback is
    // T_NAV_INFO_vRender.
    const std::vector<Registered> open = {
        {CMD_ID_REGISTER_FOR_KEYS, 0xFFEF, FALSE, (S32)NOT_CURSOR_KEY, (S32)REGISTER_DIALOG_BOX},
        {CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR, TRUE, (S32)CURSOR_4, (S32)REGISTER_DIALOG_BOX},
        {CMD_ID_REGISTER_LAYER, NAV_INFO_LAYER, FALSE, 0, 0, (S32)USED_BY_ALL, T_NAV_INFO_vRender},
    };
    EXPECT_EQ(open, Registrations());
    T_NAV_INFO_vReset(15);
    EXPECT_FALSE(s_Info.bActive);
    const std::vector<Registered> close = {{CMD_ID_UNREGISTER_FOR_KEYS, 0xFFFE}, {CMD_ID_UNREGISTER_LAYER, NAV_INFO_LAYER}};
    EXPECT_EQ(close, Registrations());
    // A second reset finds no keys to release, but it still unregisters the layer.
    T_NAV_INFO_vReset(15);
    const std::vector<Registered> again = {{CMD_ID_UNREGISTER_LAYER, NAV_INFO_LAYER}};
    EXPECT_EQ(again, Registrations());
    // A closed list refuses both rows and keys.
    EXPECT_FALSE(T_NAV_INFO_bAddLine("late", FALSE, 0));
    EXPECT_FALSE(Key(KEY_EXIT));
}

TEST_F(NavInfo, TextsThatFitExactlyStayOnOneRowOnePixelMoreWraps)
{
    const std::string left = "Depth: ", right = "twelve point five metres";
    const U32 wl = W(left), wr = W(right);
    struct Case {
        U32 limit;
        U32 rows;
    } cases[] = {{wl + wr, 1}, {wl + wr - 1, 2}}; // wrapped: the caption row and one segment
    for (const Case& c : cases) {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        s_u32MaxLineWidth = c.limit;
        ASSERT_TRUE(T_NAV_INFO_bAddChartInfoLine(left.c_str(), right.c_str(), FALSE, 0));
        EXPECT_EQ(c.rows, s_Info.nCount) << c.limit;
        EXPECT_EQ(left, Left(0));
        // The value is found at indent 0 whether or not it was wrapped.
        EXPECT_TRUE(T_NAV_INFO_bLineExists(right.c_str(), 0)) << c.limit;
        T_NAV_INFO_vReset(15);
    }
}

TEST_F(NavInfo, WrappedTextKeepsItsCaptionRowAndIndentsLaterSegments)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    const std::string text = "Marina with fuel dock, pump-out station, showers, laundry and a chandlery nearby";
    ASSERT_TRUE(T_NAV_INFO_bAddChartInfoLine("Services: ", text.c_str(), FALSE, 1));
    // The text is far wider than a row, so besides the caption row it needs at least two segments.
    ASSERT_GE(s_Info.nCount, 3u);
    EXPECT_EQ("Services: ", Left(0));
    EXPECT_EQ("<null>", Right(0));
    std::string joined;
    for (U32 i = 1; i < s_Info.nCount; i++) {
        // Every segment row shows two spaces in the caption column. The first segment takes the
        // requested indent, 1, and every later one is indented a level further.
        EXPECT_EQ("  ", Left(i));
        EXPECT_EQ(i == 1 ? 1u : 2u, s_Info.nIndent[i]);
        // Each indent level takes 20 pixels of the row width.
        EXPECT_LE(W(Right(i)) + 20 * s_Info.nIndent[i], s_u32MaxLineWidth);
        // The space at each break is dropped from the stored segments, so joining them with single
        // spaces gives the text back.
        joined += (i > 1 ? " " : "") + Right(i);
    }
    EXPECT_EQ(text, joined);
}

TEST_F(NavInfo, AWordWiderThanTheRowIsCutByCharacters)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    const std::string word(120, 'W');
    ASSERT_TRUE(T_NAV_INFO_bAddLine(word.c_str(), FALSE, 0));
    ASSERT_GE(s_Info.nCount, 2u);
    // A cap on the row count: if a row could take no character, the cutting would never end.
    ASSERT_LT(s_Info.nCount, 20u); // every row makes progress
    std::string joined;
    for (U32 i = 0; i < s_Info.nCount; i++) {
        EXPECT_FALSE(Right(i).empty());
        EXPECT_LE(W(Right(i)) + 20 * s_Info.nIndent[i], s_u32MaxLineWidth);
        joined += Right(i);
    }
    EXPECT_EQ(word, joined);
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    U_WSTRING_vSetUnicodeLanguage(TRUE); // the same in wide text: whole 16-bit cells
    std::string wide;
    for (int i = 0; i < 120; i++)
        wide += std::string("\0W", 2);
    wide += std::string("\0\0", 2);
    ASSERT_TRUE(T_NAV_INFO_bAddLine(wide.data(), FALSE, 0));
    U32 cells = 0;
    for (U32 i = 0; i < s_Info.nCount; i++) {
        U32 n = 0;
        // A cell is two bytes, and a row ends at a pair of zero bytes. A cell split across two
        // rows would leave a byte other than 'W' in the second position, and the check would fail.
        while (s_Info.sLine[i][2 * n] != 0 || s_Info.sLine[i][2 * n + 1] != 0)
            EXPECT_EQ('W', s_Info.sLine[i][2 * n++ + 1]);
        EXPECT_GT(n, 0u);
        cells += n;
    }
    EXPECT_EQ(120u, cells);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(NavInfo, RowExistsAndReplace)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // Two pixels more than "alpha beta", so that much fits on one row and "gamma" has to start a
    // new segment. Together the first text and "second" give four rows.
    s_u32MaxLineWidth = W("alpha beta") + 2;
    ASSERT_TRUE(T_NAV_INFO_bAddLine("alpha beta gamma delta", FALSE, 0));
    ASSERT_TRUE(T_NAV_INFO_bAddLine("second", FALSE, 0));
    ASSERT_EQ(4u, s_Info.nCount);
    ASSERT_EQ("alpha beta", Right(0));
    const std::string joined = Right(0) + Right(1) + Right(2); // segments as stored
    struct Case {
        std::string text;
        S32 indent;
        bool exists;
    } cases[] = {
        {joined, 0, true},
        {"alpha beta", 0, true},
        {"alpha beta gamma delta", 0, false}, // the space that ended a segment is not stored
        {"second", 0, true},
        {"second", 1, false},
        {"secondary", 0, false},
        {"alpha", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.exists, T_NAV_INFO_bLineExists(c.text.c_str(), c.indent) != FALSE) << c.text;
    EXPECT_FALSE(T_NAV_INFO_bReplaceLine("missing", "x", FALSE));
    // The buffer comes from H_MEMORY_pvMalloc because the TRUE flag below passes it over to the
    // list.
    char* fresh = static_cast<char*>(H_MEMORY_pvMalloc(16));
    strcpy(fresh, "third");
    EXPECT_TRUE(T_NAV_INFO_bReplaceLine("second", fresh, TRUE));
    // "second" was the last row, so the new text takes its place.
    EXPECT_EQ("third", Right(s_Info.nCount - 1));
}

TEST_F(NavInfo, AFullListRefusesRowsAndStillReleasesTheCallersTexts)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    Rows(kRowsMax);
    char* left = static_cast<char*>(H_MEMORY_pvMalloc(8));
    char* right = static_cast<char*>(H_MEMORY_pvMalloc(8));
    strcpy(left, "a");
    strcpy(right, "b");
    // The list is full, so the row is refused. Passing TRUE hands both buffers over all the same,
    // which is why the test does not free them.
    EXPECT_FALSE(T_NAV_INFO_bAddChartInfoLine(left, right, TRUE, 0));
    EXPECT_EQ(kRowsMax, s_Info.nCount);
    // A row over 86 bytes keeps 86.
    T_NAV_INFO_vSetup(FALSE, TRUE); // over the open list: its rows are released first
    EXPECT_EQ(0u, s_Info.nCount);
    // A width this large means only the byte limit can cut the 200 characters.
    s_u32MaxLineWidth = 100000;
    ASSERT_TRUE(T_NAV_INFO_bAddLine(std::string(200, 'x').c_str(), FALSE, 0));
    EXPECT_EQ(86u, Right(0).size());
}

TEST_F(NavInfo, FillAddsPositionRowsOrTheWaypointUnderTheCursor)
{
    const U16 dock = Add(Wpt("DOCK", 1000, 2000));
    const POINT pt = {100, 200};
    const POSITION pos = {45.5, -10.25};
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_NAV_INFO_vFill(&pt, &pos);
    EXPECT_FALSE(s_Info.bRetrievingData);
    ASSERT_EQ(2u, s_Info.nCount);
    EXPECT_EQ("Latitude: ", Left(0));
    EXPECT_EQ("Longitude: ", Left(1));
    // The latitude 45.5 shows its "45". The longitude -10.25 shows three-digit degrees as "010".
    EXPECT_NE(std::string::npos, Right(0).find("45")) << Right(0);
    EXPECT_NE(std::string::npos, Right(1).find("010")) << Right(1);

    // With FCID_ICAC at 1 and FCID_ICWP naming DOCK, the fill leads with a waypoint row. Depth,
    // time and date follow at indent 1.
    H_DATABASE_bUpdateValueU32(FCID_ICAC, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_ICWP, dock, P_NORMAL);
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_NAV_INFO_vFill(&pt, &pos);
    ASSERT_EQ(6u, s_Info.nCount);
    const char* captions[] = {"Waypoint: ", "Latitude: ", "Longitude: ", "Depth: ", "Time: ", "Date: "};
    const U32 indents[] = {0, 0, 0, 1, 1, 1};
    for (U32 i = 0; i < 6; i++) {
        EXPECT_EQ(captions[i], Left(i));
        EXPECT_EQ(indents[i], s_Info.nIndent[i]);
    }
    EXPECT_EQ("DOCK", Right(0));
    EXPECT_FALSE(s_Info.bRetrievingData);
}

TEST_F(NavInfo, KeysScrollCloseAndRefuseTheDayWithoutAGraph)
{
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // Seven rows, one more than a page shows: the top can move down by one row only.
    Rows(7);
    Clicked();
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_NORTH));
    // Clicked reports what the key sounded since the last call. Here -1 means a move that could
    // not be made, 1 a step taken, and 0 a held key, which moves without a click.
    EXPECT_EQ(-1, Clicked()); // at the top
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ(1, Clicked());
    EXPECT_EQ(1u, s_Info.nTop);
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ(-1, Clicked()); // last row at the bottom
    EXPECT_EQ(1u, s_Info.nTop);
    // A repeat count of 3 reaches the top again from row 1.
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_NORTH, 3));
    EXPECT_EQ(0, Clicked()); // a held key moves without clicking
    EXPECT_EQ(0u, s_Info.nTop);
    // East and west are taken but cannot move the list.
    for (CURSOR_POSITION d : {CURSOR_EAST, CURSOR_WEST}) {
        EXPECT_TRUE(Key(KEY_CURSOR, d));
        EXPECT_EQ(-1, Clicked());
    }
    EXPECT_FALSE(Key(KEY_MENU));
    Registrations();
    // INFO closes the list. Closing leaves exactly two records: the keys and the layer released.
    EXPECT_TRUE(Key(KEY_INFO));
    EXPECT_EQ(1, Clicked());
    EXPECT_FALSE(s_Info.bActive);
    EXPECT_EQ(2u, Registrations().size());
}

TEST_F(NavInfo, DrawingShowsRowsRightAlignedAndTheTabBeyondSix)
{
    gfxtest::Canvas c(800, 480, 0);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    ASSERT_TRUE(T_NAV_INFO_bAddChartInfoLine("A: ", "value", FALSE, 0));
    // With the value row, seven rows in all, one more than the six a page shows.
    Rows(6);
    s_Info.bRetrievingData = FALSE;
    T_NAV_INFO_vRender(&c.bm, nullptr);
    // The box is 420 x 247 centred; the top row's value ends 18 pixels in from its right edge.
    const S32 x = (800 - 420) / 2, y = (480 - 247) / 2;
    // base = 116 + 12 + 135 + 30 = 293, the top of the 14-pixel band that is searched for white.
    const S32 base = y + 12 + 5 * 27 + 30;
    // True if any pixel in the band between x1 and x2 is white (0xFFFF).
    auto white = [&](S32 x1, S32 x2) {
        for (S32 yy = base; yy < base + 14; yy++)
            for (S32 xx = x1; xx < x2; xx++)
                if (c.At(xx, yy) == 0xFFFF)
                    return true;
        return false;
    };
    // The value must end 18 pixels in from the right edge of the box.
    EXPECT_TRUE(white(x + 420 - 18 - (S32)W("value"), x + 420 - 18));
    // Nothing white may lie between 17 and 8 pixels from the edge, so the value is right-aligned
    // and not merely inside the box.
    EXPECT_FALSE(white(x + 420 - 17, x + 420 - 8));
    EXPECT_TRUE(white(x + 18, x + 18 + (S32)W("A: ")));
    // Drawing must not change the row width used for wrapping.
    EXPECT_EQ(kRowWidth, s_u32MaxLineWidth);
}

} // namespace

namespace {

using namespace tnavinfo;

// The base map is the chart source: INFO opens the base-map object list.
class NavInfoBaseMap : public NavInfo {
protected:
    void SetUp() override
    {
        NavInfo::SetUp();
        // With the base map as source, opening fills s_VanteloInfo instead of s_Info.
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        ASSERT_TRUE(s_VanteloInfo.bActive);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        NavInfo::TearDown();
    }
    static U32 Draw(gfxtest::Canvas& c)
    {
        T_NAV_INFO_vRender(&c.bm, nullptr);
        // nLines is counted by the drawing, wrapped rows included.
        return s_VanteloInfo.nLines;
    }
    // Passes the length as well as the text.
    static void Text(const std::string& t) { T_NAV_INFO_vInsertVanteloData(t.c_str(), (U32)t.size()); }
};

TEST_F(NavInfoBaseMap, FillWithoutAScaleShowsOnlyThePositionAskedAbout)
{
    EXPECT_FALSE(s_Info.bActive);
    const POINT pt = {0, 0};
    const POSITION pos = {45.5, 10.25};
    struct Case {
        U32 cursor;
        const ICON* icon;
    } cases[] = {{0, &boat_icon_0_medium}, {1, &WhiteCursor_icon}};
    for (const Case& c : cases) {
        // FCID_ICAC picks the icon: the boat at 0, the white cursor at 1. The list is reopened for
        // each case.
        H_DATABASE_bUpdateValueU32(FCID_ICAC, c.cursor, P_NORMAL);
        T_NAV_INFO_vReset(15);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_NAV_INFO_vFill(&pt, &pos);
        ASSERT_EQ(1u, s_VanteloInfo.nCount);
        EXPECT_TRUE(s_VanteloInfo.bPosition[0]);
        EXPECT_EQ(c.icon, s_VanteloInfo.pIcon[0]);
        EXPECT_DOUBLE_EQ(10.25, s_VanteloInfo.pPosition[0].lon);
    }
    gfxtest::Canvas canvas(800, 480, 0);
    // One position entry takes two rows.
    EXPECT_EQ(2u, Draw(canvas)); // two rows, no tab
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    // Everything fits on one page, so south cannot move.
    EXPECT_EQ(-1, Clicked());
}

TEST_F(NavInfoBaseMap, RowsCountWrappedTextsAndScrollStopsAtTheLastPage)
{
    const std::string wide = "Description: " + std::string(60, 'w') + " and more words after the long run of letters";
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    // Wrapped with the same font at 384 pixels. The expected count depends on the panel wrapping
    // texts at that width.
    const U32 wrapped = U_DIALOG_u16ExtractTextIntoLines(wide.c_str(), lines, myriad_pro_size17_font_def_ptr, 384, FALSE);
    ASSERT_GT(wrapped, 1u);
    const POSITION pos = {45.0, 10.0};
    T_NAV_INFO_vInsertVanteloPosition(&boat_icon_0_medium, pos);
    T_NAV_INFO_vInsertVanteloPosition(nullptr, pos);
    Text("Name: Buoy");
    Text(wide);
    gfxtest::Canvas canvas(800, 480, 0);
    // Two rows for each of the two positions, one for the name, and the wrapped rows of the long
    // text.
    const U32 rows = 2 + 2 + 1 + wrapped;
    ASSERT_EQ(rows, Draw(canvas));
    // Adds one-row texts, drawing after each, until the panel counts 13 rows.
    while (rows < 13) {
        Text("Colour: red");
        if (Draw(canvas) == 13)
            break;
    }
    ASSERT_EQ(13u, s_VanteloInfo.nLines);
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_NORTH));
    EXPECT_EQ(-1, Clicked());
    // 13 rows scroll five steps, so the top stops at 5 and the last row reaches the bottom.
    for (U32 i = 1; i <= 5; i++) {
        EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
        EXPECT_EQ(1, Clicked());
        EXPECT_EQ(i, s_VanteloInfo.nTop);
    }
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(5u, s_VanteloInfo.nTop);
    EXPECT_TRUE(Key(KEY_CURSOR, CURSOR_EAST));
    EXPECT_EQ(-1, Clicked());
}

TEST_F(NavInfoBaseMap, AnIconCutByTheTopShowsOnlyItsLowerHalf)
{
    G_NAV_ICONS_vInit();
    const POSITION pos = {45.0, 10.0};
    for (int i = 0; i < 5; i++)
        T_NAV_INFO_vInsertVanteloPosition(&boat_icon_0_medium, pos);
    // The rows the first entry's icon covers: its pixels against the same
    // panel drawn without that icon.
    auto iconRows = [&](U32 top) {
        // Both canvases are drawn from the same state, except that the first entry's icon is
        // removed for the second, so any pixel that differs belongs to that icon.
        gfxtest::Canvas with(800, 480, 0), without(800, 480, 0);
        s_VanteloInfo.nTop = top;
        Draw(with);
        s_VanteloInfo.pIcon[0] = nullptr;
        Draw(without);
        // Puts the icon back for the next call.
        s_VanteloInfo.pIcon[0] = &boat_icon_0_medium;
        std::pair<S32, S32> span = {9999, -1};
        for (S32 yy = 0; yy < 480; yy++)
            for (S32 xx = 0; xx < 800; xx++)
                if (with.At(xx, yy) != without.At(xx, yy))
                    span = {std::min(span.first, yy), std::max(span.second, yy)};
        return span;
    };
    // The box is 341 high, so y = (480 - 341) / 2 = 69.
    const S32 y = (480 - 341) / 2;
    // 69 + 12 + 224 + 30 - 10 = 325.
    const S32 topRowBottom = y + 12 + 7 * 32 + 30 - 10; // the top row's 32-pixel band
    const auto whole = iconRows(0), cut = iconRows(1);
    // The cut icon spans at most about half of the whole one.
    EXPECT_GT(whole.second - whole.first, 2 * (cut.second - cut.first) - 4);
    EXPECT_GE(cut.first, topRowBottom);
    EXPECT_LT(cut.second, topRowBottom + 32);
    // At most half the icon height plus one row of rounding.
    EXPECT_LE(cut.second - cut.first, boat_icon_0_medium.nHeight / 2 + 1);
    EXPECT_GT(cut.second, cut.first);
}

TEST_F(NavInfoBaseMap, OpeningEitherListClosesTheOther)
{
    Text("Name: Buoy");
    // Switches back to the information list while the base-map list still holds a text.
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    T_NAV_INFO_vSetup(FALSE, TRUE);
    EXPECT_TRUE(s_Info.bActive);
    EXPECT_FALSE(s_VanteloInfo.bActive);
    // Opening the information list released the base-map texts.
    EXPECT_EQ(nullptr, s_VanteloInfo.sData[0]);
    ASSERT_TRUE(T_NAV_INFO_bAddLine("row", FALSE, 0));
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    EXPECT_TRUE(s_VanteloInfo.bActive);
    EXPECT_FALSE(s_Info.bActive);
    // And the other way round: opening the base-map list released the information rows.
    EXPECT_EQ(nullptr, s_Info.sLine[0]);
}

TEST_F(NavInfoBaseMap, SixtyFourEntriesAtMostAndClosingReleasesThem)
{
    const POSITION pos = {45.0, 10.0};
    // Each pass adds two entries, a position and a text, 80 in all.
    for (int i = 0; i < 40; i++) {
        T_NAV_INFO_vInsertVanteloPosition(nullptr, pos);
        Text("Name: " + std::to_string(i));
    }
    EXPECT_EQ(kVanteloMax, s_VanteloInfo.nCount);
    // Entries past kVanteloMax are dropped: 32 pairs fit, so the last one kept is the text "Name:
    // 31".
    EXPECT_EQ("Name: 31", std::string(s_VanteloInfo.sData[kVanteloMax - 1]));
    Registrations();
    // EXIT closes the list and releases every text.
    EXPECT_TRUE(Key(KEY_EXIT));
    EXPECT_EQ(1, Clicked());
    EXPECT_FALSE(s_VanteloInfo.bActive);
    EXPECT_EQ(0u, s_VanteloInfo.nCount);
    for (U32 i = 0; i < kVanteloMax; i++)
        EXPECT_EQ(nullptr, s_VanteloInfo.sData[i]);
    EXPECT_EQ(2u, Registrations().size());
    // A closed list keeps nothing, and it refuses the key as well.
    T_NAV_INFO_vInsertVanteloPosition(nullptr, pos); // closed: nothing kept
    EXPECT_EQ(0u, s_VanteloInfo.nCount);
    EXPECT_FALSE(Key(KEY_EXIT));
}

} // namespace

namespace {

using namespace tnavinfo;

// A lake card with an object list: the fill adds its texts at the point after
// the position rows while the chart selection is automatic.
class NavInfoLake : public NavInfo {
protected:
    std::string card;
    // 4 MiB lent to the lake library by ClSetHeap. It must outlive the instance, which TearDown
    // destroys before releasing the heap.
    std::vector<unsigned char> heap = std::vector<unsigned char>(4 << 20);
    ClInstanceHandle inst = nullptr;
    POSITION pos = {0.0, 0.0};
    POINT pt = {0, 0};
    std::string writerOptions;  // of tools/lakecard.py
    bool ownObjectList = true; // the object list below instead of the writer's

    void SetUp() override
    {
        NavInfo::SetUp();
        card = tsupport::MakeTempDir("navinfo_lake") + "/";
        // Runs the card writer into the temporary folder with any extra options. The output is
        // discarded, and the exit status must be 0.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + card + " " +
                                writerOptions + " > /dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        if (ownObjectList)
            std::ofstream(card + "Shoalbk/mnobjlst.txt", std::ios::binary) << "|7,Depth\t12 ft\nBottom\tRock\r";
        ASSERT_EQ(1, ClSetHeap(heap.data(), unsigned(heap.size())));
        inst = ClCreateInstance(card.c_str());
        ASSERT_NE(nullptr, inst);
        U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(inst);
        DPOINT p = {501000, 5501000};
        // The point is converted in place to latitude and longitude, with y holding the latitude,
        // which is why pos takes p.y first.
        ConvertUTMtoLatLon(&p, 32, 1);
        pos = {p.y, p.x};
        nv_DegrToMeter(&pos, &pt);
        const double s = U_NAV_u16ScalingMMPerKm(pt.y);
        // The value written to FCID_ICPM is derived from the map scaling at the cursor's y.
        H_DATABASE_bUpdateValueS32(FCID_ICPM, S32(1024.0 / s * 1048576.0 / 20), P_NORMAL);
    }
    void TearDown() override
    {
        // The chart state still holds the instance, so it is reset before the instance is
        // destroyed and the heap taken back.
        U_CHART_GENERIC_vResetForTest();
        ClDestroyInstance(inst);
        void* back = nullptr;
        ClReleaseHeap(&back);
        tsupport::RemoveTree(card);
        NavInfo::TearDown();
    }
    // Reopens and fills the list, then returns every row after the first two, the latitude and
    // longitude rows.
    std::vector<std::string> Fill()
    {
        T_NAV_INFO_vReset(15);
        T_NAV_INFO_vSetup(FALSE, TRUE);
        T_NAV_INFO_vFill(&pt, &pos);
        std::vector<std::string> out;
        for (U32 i = 2; i < s_Info.nCount; i++)
            out.push_back(Right(i));
        return out;
    }
};

TEST_F(NavInfoLake, TextsFollowThePositionWhileTheSelectionIsAutomatic)
{
    using V = std::vector<std::string>;
    // The writer's texts come first, then the four from this fixture's object list.
    const V texts = {"10 feet ", "Private dock, 4 ft", "Depth", "12 ft", "Bottom", "Rock"};
    EXPECT_EQ(texts, Fill()); // "SCSL" missing
    EXPECT_FALSE(s_Info.bRetrievingData);
    // At 0 the selection counts as automatic, the same as with no value at all. At 1 no texts are
    // listed.
    H_DATABASE_bUpdateValueU32(FCID_SCSL, 0, P_NORMAL);
    EXPECT_EQ(texts, Fill());
    H_DATABASE_bUpdateValueU32(FCID_SCSL, 1, P_NORMAL);
    EXPECT_EQ(V{}, Fill());
    // A full list ends the listing and the fill: the note stays.
    H_DATABASE_bUpdateValueU32(FCID_SCSL, 0, P_NORMAL);
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vSetup(FALSE, TRUE);
    // Four free rows: two for the position, then only two of the card's texts fit.
    Rows(kRowsMax - 4);
    const unsigned before = ClFreeMemorySize();
    T_NAV_INFO_vFill(&pt, &pos);
    EXPECT_EQ(kRowsMax, s_Info.nCount);
    // The list filled up before the fill finished, so bRetrievingData stays set.
    EXPECT_TRUE(s_Info.bRetrievingData);
    // Ending the listing gave the library back all the memory it had taken.
    EXPECT_EQ(before, ClFreeMemorySize()); // the listing was ended
}

} // namespace

namespace {

using namespace tnavinfo;

// A text of the card's object list longer than a row block: 87 characters
// read.
class NavInfoLakeLong : public NavInfoLake {
protected:
    void SetUp() override
    {
        // Calls NavInfo::SetUp rather than NavInfoLake::SetUp, which would build a card with the
        // short object list.
        NavInfo::SetUp();
        card = tsupport::MakeTempDir("navinfo_lake") + "/";
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + card + " > /dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        // 100 letters, of which the library hands over 87.
        std::ofstream(card + "Shoalbk/mnobjlst.txt", std::ios::binary) << "|7," << std::string(100, 'L') << "\tRock\r";
        ASSERT_EQ(1, ClSetHeap(heap.data(), unsigned(heap.size())));
        inst = ClCreateInstance(card.c_str());
        ASSERT_NE(nullptr, inst);
        U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(inst);
        DPOINT p = {501000, 5501000};
        ConvertUTMtoLatLon(&p, 32, 1);
        pos = {p.y, p.x};
        nv_DegrToMeter(&pos, &pt);
        const double s = U_NAV_u16ScalingMMPerKm(pt.y);
        H_DATABASE_bUpdateValueS32(FCID_ICPM, S32(1024.0 / s * 1048576.0 / 20), P_NORMAL);
    }
};

TEST_F(NavInfoLakeLong, ATextIsCutTo87Characters)
{
    s_u32MaxLineWidth = 100000;
    std::vector<std::string> rows = Fill();
    // Finds the row of the long text: the only row that begins with 'L'.
    auto it = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] == 'L'; });
    ASSERT_NE(rows.end(), it);
    EXPECT_EQ(std::string(86, 'L'), *it); // a row keeps 86
    // At the normal width the text wraps, and the 87 letters are spread over several segments.
    s_u32MaxLineWidth = kRowWidth;        // wrapped, every character read is kept
    rows = Fill();
    std::string joined;
    for (const std::string& r : rows)
        if (!r.empty() && r[0] == 'L')
            joined += r;
    EXPECT_EQ(std::string(87, 'L'), joined);
}

} // namespace

namespace {

using namespace tnavinfo;

// The writer's object text and navaid description of 87 characters, as the
// library reads them: a row keeps 86 bytes of each; wrapped, every one read.
class NavInfoLakeLongTexts : public NavInfoLake {
protected:
    NavInfoLakeLongTexts()
    {
        // Set in the constructor because the inherited SetUp reads these fields and runs after
        // construction.
        writerOptions = "--long-object-texts";
        ownObjectList = false;
    }
    // The texts after the position and depth rows, wrapped segments joined.
    static std::vector<std::string> Texts(const std::vector<std::string>& rows)
    {
        std::vector<std::string> out;
        // Starts at 3 to skip the latitude, longitude and depth rows. rows was built from row 2
        // on, so row i is at rows[i - 2].
        for (U32 i = 3; i < s_Info.nCount; i++) {
            // A row at indent 0 starts a new text. An indented row continues the previous text,
            // joined with the space the break dropped.
            if (s_Info.nIndent[i] == 0)
                out.push_back(rows[i - 2]);
            else if (!out.empty())
                out.back() += " " + rows[i - 2];
        }
        return out;
    }
};

TEST_F(NavInfoLakeLongTexts, EachRowCopyKeeps86OfThe87Characters)
{
    const std::string text = "Private dock, 4 ft, fuel and water; Private dock, 4 ft, fuel and water; Private dock, 4";
    const std::string description =
        "Green buoy, lit at night, moored in 12 ft; Green buoy, lit at night, moored in 12 ft; G";
    ASSERT_EQ(87u, text.size());
    ASSERT_EQ(87u, description.size());
    s_u32MaxLineWidth = 100000;
    std::vector<std::string> rows = Fill();
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ("10 feet ", rows[0]);
    // At the wide setting nothing wraps, so each text sits on a single row that keeps only 86 of
    // its 87 characters.
    EXPECT_EQ((std::vector<std::string>{text.substr(0, 86), description.substr(0, 86)}), Texts(rows));
    s_u32MaxLineWidth = kRowWidth;
    rows = Fill();
    // Wrapped, both texts come back whole.
    EXPECT_EQ((std::vector<std::string>{text, description}), Texts(rows));
}

} // namespace

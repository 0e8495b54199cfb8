// The single-item screens: waypoint edit (step tables, digit rules, icons,
// the man-overboard rows, saving only the edited coordinate), the track list
// and track edit, the route list, route edit and route information; each
// drawn once against its reference picture.
#include <math.h>

#include <memory>
#include <string>

#include "edit_fixture.h"
#include "edit_golden.h"

#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "navdata/u_nav_track.h"
#include "sensors/t_alarm.h"

namespace {

using namespace tnavedit;

// Each callback call appends a line here, and the tests compare the whole vector, so order and
// count both matter. It is cleared in SetUp.
std::vector<std::string> g_done; // "save 3", "cancel 3", "select 3 r"

void SaveCb(U32 n) { g_done.push_back("save " + std::to_string(n)); }
void CancelCb(U32 n) { g_done.push_back("cancel " + std::to_string(n)); }
void SelectCb(U32 n) { g_done.push_back("select " + std::to_string(n)); }
// Marks the direction flag with " r" or " f" after the index.
void RouteCb(U32 n, BOOLEAN r) { g_done.push_back("select " + std::to_string(n) + (r ? " r" : " f")); }

// Sets up unit conversion, publishes the alarm mailbox so the notes the screens send can be read,
// and fixes the position format before any screen formats a coordinate.
class ItemScreen : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CONVERT_vInitialiseConversionUtility();
        Publish(FCID_TALR, M_ALARM);
        H_DATABASE_bUpdateValueU32(FCID_SIPF, F_DD_MM_MMM, P_NORMAL);
        g_done.clear();
        Alarms();
    }
    void TearDown() override
    {
        Alarms();
        NavEditTest::TearDown();
    }
    // The texts of the notes shown since the last look.
    static std::vector<std::string> Alarms()
    {
        std::vector<std::string> out;
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM) {
                auto* a = reinterpret_cast<ALARM_SET_MESSAGE*>(g);
                out.push_back(a->pMessageString != nullptr ? a->pMessageString : "");
            }
            H_MEMORY_vFree(m);
        }
        return out;
    }
    static U16 Wp(const char* name, S32 x, S32 y, U8 status = WPT_STATUS_STORED)
    {
        WAYPOINT w = Wpt(name, x, y, false, status);
        return Add(w);
    }
    // The position text of the open waypoint screen as 8-bit text.
    static std::string PosText(bool lat)
    {
        // Narrows each U16 cell to char and stops at the first zero.
        std::string s;
        for (U16 c : lat ? s_WptEdit.sLat : s_WptEdit.sLon) {
            if (c == 0)
                break;
            s += (char)c;
        }
        return s;
    }
    static void SetPos(bool lat, const std::string& text)
    {
        U16* t = lat ? s_WptEdit.sLat : s_WptEdit.sLon;
        // Writes cells 0 to kPosCells and zero-fills the rest, so a shorter text leaves nothing of
        // the one before. Text longer than that is cut off.
        for (U32 i = 0; i <= kPosCells; i++)
            t[i] = i < text.size() ? (U8)text[i] : 0;
    }
    static std::string Name(const EditName& n)
    {
        std::string s;
        for (U32 i = 0; i < n.nCells && n.c[i] != 0; i++)
            s += (char)n.c[i];
        return s;
    }
    static U16 AddTrack(const char* name, U32 points = 3)
    {
        // The whole TRACK is zeroed before its header is cleared. The points are then laid 20
        // units apart in x.
        auto t = std::make_unique<TRACK>();
        memset(t.get(), 0, sizeof(TRACK));
        U_NAV_vClearTrack(&t->sHeader);
        for (U32 k = 0; k < points; k++)
            U_NAV_vAddTrackPoint(t.get(), POINT{1000 + (S32)k * 20, 2000}, 0, FALSE);
        return T_NAV_nAddTrack(t.get(), 1600000000, name, TRUE);
    }
    static void Render(gfxtest::Canvas& c) { T_NAV_EDIT_vRender(&c.bm, nullptr); }
};

// ---- waypoint edit ----

TEST_F(ItemScreen, ManOverboardWaypointOffersOnlyNameAndSave)
{
    // A man-overboard waypoint goes straight from the name row to Save, skipping latitude,
    // longitude and icon, and WEST on Save goes back to the name. A plain waypoint goes through
    // every row.
    const U16 mob = Wp("MOB", 1000, 2000, WPT_STATUS_MOB);
    const U16 plain = Wp("PLAIN", 1000, 2000);
    const struct {
        U16 slot;
        std::vector<std::pair<CURSOR_POSITION, WPT_EDIT_STATE>> steps;
    } cases[] = {
        {mob, {{CURSOR_SOUTH, WPT_EDIT_SAVE}, {CURSOR_NORTH, WPT_EDIT_NAME}, {CURSOR_SOUTH, WPT_EDIT_SAVE},
               {CURSOR_WEST, WPT_EDIT_NAME}}},
        {plain, {{CURSOR_SOUTH, WPT_EDIT_LAT}, {CURSOR_SOUTH, WPT_EDIT_LON}, {CURSOR_SOUTH, WPT_EDIT_ICON},
                 {CURSOR_SOUTH, WPT_EDIT_SAVE}, {CURSOR_NORTH, WPT_EDIT_ICON}}},
    };
    for (const auto& c : cases) {
        T_NAV_EDIT_vEditWaypointSetup(c.slot, SaveCb, CancelCb, &Save);
        ASSERT_EQ(NAV_EDIT_WAYPOINT, T_NAV_EDIT_eState());
        for (const auto& [dir, want] : c.steps) {
            Press(KEY_CURSOR, dir);
            EXPECT_EQ(want, s_WptEdit.eState) << c.slot << " " << dir;
        }
        T_NAV_EDIT_vResetState();
    }
    // Both cases close by a reset from outside, so neither save nor cancel may run.
    EXPECT_TRUE(g_done.empty()) << "a reset from outside calls neither callback";
}

// Each case sets a text and a digit position, presses once, and expects only that character to
// change. Tens of latitude degrees wrap between 7 and 0, and tens of minutes between 5 and 0.
// Hundreds of longitude wrap between 1 and 0, while tens under a 1 may still go to 2. Position 0
// flips the hemisphere.
TEST_F(ItemScreen, PositionDigitsStepAndWrapByTheirPlace)
{
    const U16 slot = Wp("A", 1000, 2000);
    const char deg = (char)0xBA;
    const std::string lat = std::string("N 79") + deg + "59.999'";
    const std::string lon = std::string("E 199") + deg + "00.000'";
    const struct {
        bool bLat;
        std::string text;
        S32 pos;
        CURSOR_POSITION key;
        char want;
    } cases[] = {
        {true, lat, 2, CURSOR_NORTH, '0'},                          // tens of degrees 7 wraps to 0
        {true, std::string("N 09") + deg + "59.999'", 2, CURSOR_SOUTH, '7'},
        {true, lat, 3, CURSOR_NORTH, '0'},                          // 9 wraps
        {true, lat, 5, CURSOR_NORTH, '0'},                          // tens of minutes 5 wraps
        {true, std::string("N 45") + deg + "00.000'", 3, CURSOR_NORTH, '6'},
        {true, std::string("N 45") + deg + "00.000'", 5, CURSOR_SOUTH, '5'},
        {true, std::string("N 45") + deg + "00.000'", 6, CURSOR_SOUTH, '9'},
        {true, lat, 0, CURSOR_NORTH, 'S'},
        {true, std::string("S 45") + deg + "00.000'", 0, CURSOR_SOUTH, 'N'},
        {false, lon, 2, CURSOR_NORTH, '0'},                         // hundreds 1 wraps to 0
        {false, std::string("E 099") + deg + "00.000'", 2, CURSOR_SOUTH, '1'},
        {false, std::string("E 119") + deg + "00.000'", 3, CURSOR_NORTH, '2'},
        {false, lon, 0, CURSOR_SOUTH, 'W'},
    };
    for (const auto& c : cases) {
        T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
        // Puts the screen straight into the value editor, so that each case tests one key on a
        // known text.
        s_WptEdit.eState = c.bLat ? WPT_EDIT_LAT_VALUE : WPT_EDIT_LON_VALUE;
        SetPos(c.bLat, c.text);
        s_WptEdit.nPosition = c.pos;
        Clicked();
        Press(KEY_CURSOR, c.key);
        EXPECT_EQ(1, Clicked());
        std::string want = c.text;
        // The expected text is the old one with only the character at pos replaced.
        want[(size_t)c.pos] = c.want;
        EXPECT_EQ(want, PosText(c.bLat)) << c.text << " at " << c.pos;
        EXPECT_TRUE(c.bLat ? s_WptEdit.bLatDirty : s_WptEdit.bLonDirty);
        T_NAV_EDIT_vResetState();
    }
}

TEST_F(ItemScreen, LongitudePastOneEightyIsRefusedWhenLeavingTheEditor)
{
    const U16 slot = Wp("A", 1000, 2000);
    T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
    // Two Downs reach the longitude row, and Right opens its editor.
    Down();
    Down();
    Right();
    ASSERT_EQ(WPT_EDIT_LON_VALUE, s_WptEdit.eState);
    const char deg = (char)0xBA;
    SetPos(false, std::string("E 199") + deg + "00.000'");
    // SetPos bypasses the keys, so the dirty flags the keys would set are set here by hand.
    s_WptEdit.bLonDirty = s_WptEdit.bDirty = TRUE;
    Clicked();
    Alarms();
    // Tries both ways out, EXIT and RIGHT from the last digit. Each must refuse with a click, stay
    // in the editor, and send one "Invalid Longitude" note.
    for (U32 key : {(U32)KEY_EXIT, (U32)KEY_CURSOR}) {
        if (key == KEY_CURSOR)
            s_WptEdit.nPosition = 11; // the last digit: RIGHT leaves
        Press(key, CURSOR_EAST);
        EXPECT_EQ(-1, Clicked()) << key;
        EXPECT_EQ(WPT_EDIT_LON_VALUE, s_WptEdit.eState) << key;
        EXPECT_EQ(std::vector<std::string>{"Invalid Longitude"}, Alarms()) << key;
    }
    // A good longitude leaves.
    SetPos(false, std::string("E 179") + deg + "00.000'");
    Press(KEY_EXIT);
    EXPECT_EQ(WPT_EDIT_LON, s_WptEdit.eState);
    EXPECT_TRUE(Alarms().empty());
}

// Traced from the cases: UP from 0 wraps to 70, and any value above 70 steps to 70. SOUTH from 70
// or above gives 0. Icon 30 is skipped both ways: 31 goes up to 29, and 29 goes down to 31.
TEST_F(ItemScreen, IconsCycleWithoutTheManOverboardIcon)
{
    const U16 slot = Wp("A", 1000, 2000);
    const struct {
        U8 from;
        CURSOR_POSITION key;
        U8 want;
    } cases[] = {{0, CURSOR_NORTH, 70}, {72, CURSOR_NORTH, 70}, {31, CURSOR_NORTH, 29}, {5, CURSOR_NORTH, 4},
                 {29, CURSOR_SOUTH, 31}, {70, CURSOR_SOUTH, 0}, {75, CURSOR_SOUTH, 0}, {5, CURSOR_SOUTH, 6}};
    for (const auto& c : cases) {
        T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
        s_WptEdit.eState = WPT_EDIT_ICON_VALUE;
        s_WptEdit.Waypoint.u8Icon = c.from;
        Press(KEY_CURSOR, c.key);
        EXPECT_EQ(c.want, s_WptEdit.Waypoint.u8Icon) << (int)c.from << " " << c.key;
        T_NAV_EDIT_vResetState();
    }
}

// Blanks that appear as the cursor moves past the end of the name are not kept, so "AB" with the
// first letter raised saves as "BB".
TEST_F(ItemScreen, NameEditorDropsTrailingBlanksAndSaveKeepsTheOtherCoordinate)
{
    const U16 slot = Wp("AB", 1234567, 2345678);
    T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
    Right(); // into the name
    ASSERT_EQ(WPT_EDIT_NAME_VALUE, s_WptEdit.eState);
    Up(); // A -> B
    for (int i = 0; i < 5; i++)
        Right(); // over offsets 2..8 (blanks appear), then out
    EXPECT_EQ(WPT_EDIT_LAT, s_WptEdit.eState);
    EXPECT_EQ("BB", Name(s_WptEdit.name));
    // One latitude digit up, then Save.
    Right();
    // The first Right enters the latitude editor on the hemisphere letter, and this one moves to
    // the first digit.
    Right(); // the first digit after the letter
    Up();
    EXPECT_TRUE(s_WptEdit.bLatDirty);
    EXPECT_FALSE(s_WptEdit.bLonDirty);
    // EXIT returns to the latitude row. The three Downs pass longitude and icon and reach Save.
    Press(KEY_EXIT);
    Down();
    Down();
    Down();
    ASSERT_EQ(WPT_EDIT_SAVE, s_WptEdit.eState);
    Right();
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_EQ(std::vector<std::string>{"save " + std::to_string(slot)}, g_done);
    WAYPOINT w;
    T_NAV_vCopyWaypoint(slot, &w);
    EXPECT_STREQ("BB", w.sName);
    // Latitude is pt.y: its edit changed y. The longitude text was never touched, so x keeps its
    // stored value exactly.
    EXPECT_EQ(1234567, w.pt.x) << "only the latitude was edited";
    EXPECT_NE(2345678, w.pt.y);
}

TEST_F(ItemScreen, ExitClosesOrAsksAndAStaleAnswerSavesNothing)
{
    const U16 slot = Wp("AB", 1000, 2000);
    T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
    // With nothing changed, EXIT closes at once and runs only the cancel callback.
    Press(KEY_EXIT);
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_EQ(std::vector<std::string>{"cancel " + std::to_string(slot)}, g_done);

    g_done.clear();
    T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
    Down();
    Down();
    Down();
    Right();
    Up(); // icon changed
    // The first EXIT leaves the icon editor. The second asks "Save Changes?" because the icon
    // changed.
    Press(KEY_EXIT);
    Press(KEY_EXIT);
    ASSERT_NE(nullptr, T_MESSAGEBOX_pHeadConf());
    EXPECT_STREQ("Save Changes?", T_MESSAGEBOX_pHeadConf()->pStatement);
    // The screen is closed while the question is still shown. Its Yes action must then neither
    // save nor call back, so icon 5 stays.
    T_NAV_EDIT_vResetState();
    ASSERT_TRUE(Answer(true));
    EXPECT_TRUE(g_done.empty()) << "the screen that asked is gone";
    EXPECT_EQ(5, T_NAV_u8GetWaypointIcon(slot));

    T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
    Down();
    Down();
    Down();
    Right();
    Up();
    Press(KEY_EXIT);
    Press(KEY_EXIT);
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(std::vector<std::string>{"save " + std::to_string(slot)}, g_done);
    EXPECT_EQ(4, T_NAV_u8GetWaypointIcon(slot));
}

// A save the store refuses (its flash full): the screen stays open with the
// edit and a refused click, through the Save row and through "Save
// Changes?"; the waypoint stays as flash holds it, after a start too. A
// second Save, the flash taking it, closes the screen.
TEST_F(ItemScreen, ASaveTheStoreRefusesKeepsTheScreenOpen)
{
    // Linking the waypoint to the root group keeps it through Restart, so what flash holds can be
    // checked after each start.
    const U16 slot = Wp("AB", 1000, 2000);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), slot)); // kept by every start
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "Save Changes? Yes" : "the Save row");
        g_done.clear();
        const U8 before = T_NAV_u8GetWaypointIcon(slot);
        T_NAV_EDIT_vEditWaypointSetup(slot, SaveCb, CancelCb, &Save);
        Down();
        Down();
        Down();
        Right();
        Up(); // the icon changed
        const U8 edited = s_WptEdit.Waypoint.u8Icon;
        ASSERT_NE(before, edited);
        Press(KEY_EXIT);
        if (asked) {
            Press(KEY_EXIT);
        } else {
            Down();
            ASSERT_EQ(WPT_EDIT_SAVE, s_WptEdit.eState);
        }
        Clicked();
        {
            // The store refuses writes only while this object lives, so only the save attempt
            // inside the braces fails.
            navfaults::FullFlash full;
            if (asked)
                ASSERT_TRUE(Answer(true));
            else
                Right();
        }
        EXPECT_EQ(-1, Clicked());
        EXPECT_EQ(NAV_EDIT_WAYPOINT, T_NAV_EDIT_eState()) << "the screen stays open";
        EXPECT_EQ(edited, s_WptEdit.Waypoint.u8Icon) << "with the edit";
        EXPECT_TRUE(g_done.empty());
        EXPECT_EQ(before, T_NAV_u8GetWaypointIcon(slot));
        // Restart reloads from flash, which still holds the icon from before the refused save.
        Restart();
        EXPECT_EQ(before, T_NAV_u8GetWaypointIcon(slot));
        // The retry runs without the full flash. With the question, a new EXIT asks again. With
        // the Save row, the cursor is still on Save.
        if (asked) {
            Press(KEY_EXIT);
            Clicked();
            ASSERT_TRUE(Answer(true));
        } else {
            ASSERT_EQ(WPT_EDIT_SAVE, s_WptEdit.eState);
            Right();
        }
        EXPECT_EQ(1, Clicked());
        EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
        EXPECT_EQ(std::vector<std::string>{"save " + std::to_string(slot)}, g_done);
        Restart();
        EXPECT_EQ(edited, T_NAV_u8GetWaypointIcon(slot));
    }
}

// ---- tracks ----

TEST_F(ItemScreen, TrackListScrollsAndAsksBeforeChoosing)
{
    // With no track stored, setup is refused and no screen opens.
    EXPECT_FALSE(T_NAV_EDIT_bSelectTrackSetup(SelectCb, nullptr, &Save));
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    for (const char* n : {"T1", "T2", "T3", "T4", "T5", "T6", "T7"})
        AddTrack(n);
    ASSERT_TRUE(T_NAV_EDIT_bSelectTrackSetup(SelectCb, &Save_Changes, &Save));
    Clicked();
    Up();
    EXPECT_EQ(-1, Clicked());
    // Five Downs reach row 5 with top 0. A repeated Down then selects row 6, moves silently and
    // scrolls the top to 1. Row 6 is the last of seven tracks, so the next Down is refused.
    for (int i = 0; i < 5; i++)
        Down();
    EXPECT_EQ(0, s_TrkSel.nTop);
    Clicked();
    Down(2);
    EXPECT_EQ(0, Clicked()) << "a repeat moves silently";
    EXPECT_EQ(6, s_TrkSel.nPosition);
    EXPECT_EQ(1, s_TrkSel.nTop);
    Down();
    EXPECT_EQ(-1, Clicked());
    Left();
    EXPECT_EQ(-1, Clicked());
    // Right asks before choosing. The answer No closes the list with no callback.
    Right();
    ASSERT_TRUE(Answer(false));
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_TRUE(g_done.empty());

    ASSERT_TRUE(T_NAV_EDIT_bSelectTrackSetup(SelectCb, &Save_Changes, &Save));
    Down();
    Right();
    ASSERT_TRUE(Answer(true));
    // The callback gets the track slot behind the selected row, taken from the sorted index table,
    // not the row number.
    EXPECT_EQ(std::vector<std::string>{"select " + std::to_string(s_TrkSel.au16SortedIndexes[1])}, g_done);
}

TEST_F(ItemScreen, TrackEditRowsRangesAndARenameOnly)
{
    const U16 slot = AddTrack("TRK");
    T_NAV_bSetTrackStyle(slot, 0);
    T_NAV_bSetTrackColor(slot, 15);
    T_NAV_vSetTrackVisibility(slot, FALSE);
    T_NAV_EDIT_vEditTrackSetup(slot, SaveCb, CancelCb, &Save);
    // Two Downs reach the style row. With style 0, the colour row is skipped both ways.
    Down();
    Down();
    ASSERT_EQ(TRK_EDIT_STYLE, s_TrkEdit.eState);
    Down();
    EXPECT_EQ(TRK_EDIT_SAVE, s_TrkEdit.eState) << "style 0 has no colour row";
    Up();
    EXPECT_EQ(TRK_EDIT_STYLE, s_TrkEdit.eState);
    Right();
    Clicked();
    Up();
    // A click count of 2 means both the refused and the accepted semaphore fired.
    EXPECT_EQ(2, Clicked()) << "style 0 cannot go lower: refused, then the row's click";
    Press(KEY_EXIT);
    // Colour at its ends.
    s_TrkEdit.u32Style = 2;
    const struct {
        U32 from;
        CURSOR_POSITION key;
        int click;
        U32 want;
    } cases[] = {{15, CURSOR_SOUTH, 2, 15}, {0, CURSOR_NORTH, 2, 0}, {7, CURSOR_SOUTH, 1, 8}};
    for (const auto& c : cases) {
        s_TrkEdit.eState = TRK_EDIT_COLOR_VALUE;
        s_TrkEdit.u32ActualColor = c.from;
        Clicked();
        Press(KEY_CURSOR, c.key);
        EXPECT_EQ(c.click, Clicked()) << c.from;
        EXPECT_EQ(c.want, s_TrkEdit.u32ActualColor) << c.from;
    }
    T_NAV_EDIT_vResetState();

    // Renaming only writes the name.
    T_NAV_EDIT_vEditTrackSetup(slot, SaveCb, CancelCb, &Save);
    Right();
    Up(); // T -> U
    Press(KEY_EXIT);
    // With style 0 there is no colour row, so three Downs from the name reach Save.
    for (int i = 0; i < 3; i++)
        Down();
    ASSERT_EQ(TRK_EDIT_SAVE, s_TrkEdit.eState);
    Right();
    EXPECT_EQ(std::vector<std::string>{"save " + std::to_string(slot)}, g_done);
    char name[24] = {};
    U16 count = 0;
    U32 when = 0;
    T_NAV_vCopyTrackInfo(slot, name, sizeof name, &count, &when);
    // Only the name is written. The style, colour and visibility set before stay as they were,
    // even though the screen held them.
    EXPECT_STREQ("URK", name);
    EXPECT_EQ(0, T_NAV_nGetTrackStyle(slot));
    EXPECT_EQ(15, T_NAV_nGetTrackColor(slot));
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(slot));
}

// ---- routes ----

TEST_F(ItemScreen, RouteListDirectionRowAndChoice)
{
    EXPECT_FALSE(T_NAV_EDIT_bSelectRouteSetup(TRUE, RouteCb, nullptr, &Save));
    const U16 a = Wp("A", 1000, 2000), b = Wp("B", 3000, 4000);
    AddRoute(Rte("R1", {a, b}));
    AddRoute(Rte("R2", {b, a}));
    ASSERT_TRUE(T_NAV_EDIT_bSelectRouteSetup(TRUE, RouteCb, nullptr, &Save));
    // Position -1 is the Direction row above the first route, where the list opens.
    EXPECT_EQ(-1, s_RteSel.nPosition);
    Down();
    Up();
    EXPECT_EQ(-1, s_RteSel.nPosition) << "up from the first route is the Direction row";
    Clicked();
    // Right on the Direction row turns on Reverse, and a second Right is refused.
    Right();
    EXPECT_EQ(1, Clicked());
    EXPECT_TRUE(s_RteSel.bReverse);
    Right();
    EXPECT_EQ(-1, Clicked()) << "already Reverse";
    Down();
    Down();
    Right();
    // The callback gets the route slot behind row 1, from the sorted table, with " r" for Reverse.
    EXPECT_EQ(std::vector<std::string>{"select " + std::to_string(s_RteSel.au16SortedIndexes[1]) + " r"}, g_done);
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
}

TEST_F(ItemScreen, RouteEditAppendsMovesAndDeletes)
{
    const U16 a = Wp("A", 1000, 2000), b = Wp("B", 3000, 4000), c = Wp("C", 5000, 6000);
    const U16 empty = AddRoute(Rte("E", {}));
    T_NAV_EDIT_vEditRouteSetup(empty, SaveCb, CancelCb, &Save);
    Down();
    Right();
    // An empty route has no waypoint to highlight, so the editor opens in the left column of all
    // waypoints.
    ASSERT_EQ(RTE_EDIT_WPTS_ALL, s_RteEdit.eState) << "an empty route starts in the left column";
    // Right appends the highlighted waypoint and moves to the route column.
    Right();
    EXPECT_EQ(RTE_EDIT_WPTS_RTE, s_RteEdit.eState);
    EXPECT_EQ(1u, s_RteEdit.Route.nCount);
    Left();
    Clicked();
    Right();
    // Appending the same waypoint the route already ends with is refused.
    EXPECT_EQ(-1, Clicked()) << "the route's last waypoint again";
    Down();
    Right();
    EXPECT_EQ(2u, s_RteEdit.Route.nCount);
    T_NAV_EDIT_vResetState();

    // Three waypoints: the menu offers what applies; moving the first down.
    const U16 three = AddRoute(Rte("T", {a, b, c}));
    T_NAV_EDIT_vEditRouteSetup(three, SaveCb, CancelCb, &Save);
    Down();
    Right();
    ASSERT_EQ(RTE_EDIT_WPTS_RTE, s_RteEdit.eState);
    // Right on a route waypoint opens its menu on the first entry that applies. The first waypoint
    // has no Up, so the menu opens on Down.
    Right();
    EXPECT_EQ(RTE_EDIT_MENU_DOWN, s_RteEdit.eState) << "no Up on the first";
    Clicked();
    Up();
    EXPECT_EQ(-1, Clicked());
    Right();
    // Down swaps a with the next waypoint, and the cursor follows it to index 1, where both Up and
    // Down now apply.
    EXPECT_EQ((std::vector<U16>{b, a, c}), std::vector<U16>(s_RteEdit.Route.anWaypoint, s_RteEdit.Route.anWaypoint + 3));
    EXPECT_EQ(1, s_RteEdit.nRtePosition);
    EXPECT_EQ(RTE_EDIT_MENU_DOWN, s_RteEdit.eState);
    Up();
    EXPECT_EQ(RTE_EDIT_MENU_UP, s_RteEdit.eState) << "the middle one has Up";
    T_NAV_EDIT_vResetState();

    // Deleting the only waypoint; EXIT twice asks to discard.
    const U16 one = AddRoute(Rte("O", {a}));
    T_NAV_EDIT_vEditRouteSetup(one, SaveCb, CancelCb, &Save);
    Down();
    Right();
    Right();
    // A lone waypoint can move neither way, so the menu opens on Delete.
    ASSERT_EQ(RTE_EDIT_MENU_DEL, s_RteEdit.eState);
    Right();
    EXPECT_EQ(0u, s_RteEdit.Route.nCount);
    EXPECT_EQ(RTE_EDIT_WPTS_ALL, s_RteEdit.eState);
    Press(KEY_EXIT);
    // The route is now empty, so the second EXIT asks to discard instead of to save. Yes runs
    // cancel and leaves the stored route untouched.
    EXPECT_EQ(RTE_EDIT_WPTS, s_RteEdit.eState);
    Press(KEY_EXIT);
    ASSERT_NE(nullptr, T_MESSAGEBOX_pHeadConf());
    EXPECT_STREQ("Discard Incomplete Route?", T_MESSAGEBOX_pHeadConf()->pStatement);
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(std::vector<std::string>{"cancel " + std::to_string(one)}, g_done);
    EXPECT_EQ(1u, T_NAV_pGetRoute(one)->nCount) << "nothing stored";
}

TEST_F(ItemScreen, RouteEditRefusesTheFiftyFirstAndAnIncompleteSave)
{
    std::vector<U16> pts;
    for (int i = 0; i < 50; i++)
        pts.push_back(Wp(("W" + std::to_string(i)).c_str(), 1000 * i, 2000));
    const U16 full = AddRoute(Rte("F", pts));
    T_NAV_EDIT_vEditRouteSetup(full, SaveCb, CancelCb, &Save);
    // Sets the cursor straight into the left column at index 3, to try a fifty-first append.
    s_RteEdit.eState = RTE_EDIT_WPTS_ALL;
    s_RteEdit.nPosition = 3;
    Clicked();
    Right();
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(50u, s_RteEdit.Route.nCount);
    T_NAV_EDIT_vResetState();

    const U16 one = AddRoute(Rte("O", {pts[0]}));
    T_NAV_EDIT_vEditRouteSetup(one, SaveCb, CancelCb, &Save);
    // The name takes four characters: right from the fourth selects Save.
    Right();
    Up();
    for (int i = 0; i < 3; i++)
        Right();
    // After three more Rights, the cursor is on the fourth and last character of the name.
    EXPECT_EQ(RTE_EDIT_NAME_VALUE, s_RteEdit.eState);
    Right();
    EXPECT_EQ(RTE_EDIT_SAVE, s_RteEdit.eState);
    Alarms();
    Clicked();
    // A route of one waypoint is refused at Save with a note, and the screen stays open.
    Right();
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(std::vector<std::string>{"Can't Save Incomplete Route"}, Alarms());
    EXPECT_EQ(NAV_EDIT_ROUTE, T_NAV_EDIT_eState());
}

TEST_F(ItemScreen, RouteInformationLegsMagneticAndAMissingFirstWaypoint)
{
    std::vector<U16> pts;
    for (int i = 0; i < 10; i++)
        pts.push_back(Wp(("P" + std::to_string(i)).c_str(), 1000 + 10000 * i, 2000 + 100000 * i));
    const U16 route = AddRoute(Rte("R", pts));
    H_DATABASE_bUpdateEverythingU32(FCID_SUHD, U_DEG_MAGNETIC, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_IMGV, 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NAV_EDIT_vRouteInfoSetup(route, &Save);
    ASSERT_EQ(NAV_EDIT_ROUTE_INFO, T_NAV_EDIT_eState());
    POINT p0 = {0, 0}, p1 = {0, 0};
    T_NAV_vCopyWaypointPoint(pts[0], &p0);
    T_NAV_vCopyWaypointPoint(pts[1], &p1);
    double brg = 0.0;
    ASSERT_TRUE(NV_bSucceeded(nv_RouteAngle(&p0, &p1, &brg)));
    ASSERT_EQ(U_DEG_MAGNETIC, s_RteInfo.unitsBRG);
    // Magnetic here is the grid bearing less the variation of 10. Adding 350 instead of
    // subtracting 10 keeps the sum non-negative before it is wrapped: 5 gives 355, and 100 gives
    // 450, which wraps to 90.
    double want = brg + 350.0;
    want = want >= 360.0 ? want - 360.0 : want;
    EXPECT_NEAR(want, s_RteInfo.fBRG[0], 1e-9);
    EXPECT_GT(s_RteInfo.fDTG[0], 0.0);
    // Scrolling stops with the last waypoint on the last row.
    int downs = 0;
    // The info page shows eight rows. Scrolling stops at top 2, where rows 2 to 9 show the last
    // waypoint on the last row. The count bounds the loop at 20.
    while (Down() && s_RteInfo.nRteTop + 8 < 10 && downs < 20)
        downs++;
    EXPECT_EQ(2, s_RteInfo.nRteTop);
    Clicked();
    Down();
    EXPECT_EQ(-1, Clicked());
    T_NAV_EDIT_vResetState();

    // A route whose first waypoint has gone: that leg shows no figures.
    const U16 gone = AddRoute(Rte("G", {pts[5], pts[6], pts[7]}));
    T_NAV_bDeleteWaypoint(pts[5], TRUE);
    T_NAV_EDIT_vRouteInfoSetup(gone, &Save);
    EXPECT_FALSE(s_RteInfo.abLeg[0]);
    EXPECT_EQ(0.0, s_RteInfo.fBRG[0]);
    EXPECT_EQ(0.0, s_RteInfo.fDTG[0]);
    EXPECT_TRUE(s_RteInfo.abLeg[1]);
}

TEST_F(ItemScreen, TrueBearingFiveShowsAsThreeFiftyFiveWithVariationTen)
{
    // A leg due north-north-east: worked out from two waypoints whose grid
    // bearing is 5 degrees.
    const double rad = 5.0 * 3.14159265358979 / 180.0;
    // Here y is latitude and x is longitude, so a point at 100000*sin(5) east and 100000*cos(5)
    // north lies 5 degrees clockwise from north of a.
    const U16 a = Wp("A", 0, 0), b = Wp("B", (S32)(100000 * sin(rad)), (S32)(100000 * cos(rad)));
    const U16 route = AddRoute(Rte("R", {a, b}));
    POINT pa = {0, 0}, pb = {0, 0};
    T_NAV_vCopyWaypointPoint(a, &pa);
    T_NAV_vCopyWaypointPoint(b, &pb);
    double brg = 0.0;
    nv_RouteAngle(&pa, &pb, &brg);
    ASSERT_NEAR(5.0, brg, 0.01);
    H_DATABASE_bUpdateEverythingFloat(FCID_IMGV, 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // True units: the grid bearing as it is; magnetic: less the variation.
    const struct {
        U32 units;
        double want;
    } cases[] = {{U_DEG_MAGNETIC, 355.0}, {U_DEG_TRUE, 5.0}};
    for (const auto& c : cases) {
        H_DATABASE_bUpdateEverythingU32(FCID_SUHD, c.units, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
        T_NAV_EDIT_vRouteInfoSetup(route, &Save);
        EXPECT_NEAR(c.want, s_RteInfo.fBRG[0], 0.01) << c.units;
        T_NAV_EDIT_vResetState();
    }
}

// Delete sizes the route edit's Up/Down/Delete menu in English; in other
// languages Up or Down is the wider, and each row keeps 6 px either side.
TEST_F(ItemScreen, RouteEditMenuHoldsEveryRowInEveryLanguage)
{
    // Covers every language numbered below LANGUAGE_JAPANESE. The 14-point bold width of each of
    // Up, Down and Delete, plus 6 px each side, must fit the menu width for that language.
    for (U32 lang = 0; lang < LANGUAGE_JAPANESE; lang++)
        for (const ARRAY_OF_STRING_PTRS* t : {&::Up, &::Down, &::Delete})
            EXPECT_LE(6 + Width(Font14(true), Text(t, lang)) + 6, RouteMenuWidth(lang))
                << "language " << lang << ": " << Text(t, lang);
}

// ---- drawings ----

TEST_F(ItemScreen, DrawingsMatchTheirReferences)
{
    // Fixes every input the pictures depend on, such as names, positions, a man-overboard
    // waypoint, two routes, a styled visible track, and distance and bearing units, so that each
    // drawing is repeatable.
    const U16 a = Wp("ALPHA", 1000, 2000), b = Wp("BRAVO", 300000, 400000);
    Wp("MOB", 5000, 6000, WPT_STATUS_MOB);
    const U16 r = AddRoute(Rte("RTE1", {a, b}));
    AddRoute(Rte("RTE2", {b, a}));
    const U16 t = AddTrack("TRACK", 5);
    T_NAV_bSetTrackStyle(t, 2);
    T_NAV_bSetTrackColor(t, 4);
    T_NAV_vSetTrackVisibility(t, TRUE);
    H_DATABASE_bUpdateEverythingU32(FCID_SUDS, U_NAUT_MILES, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SUHD, U_DEG_TRUE, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    const struct {
        const char* name;
        // Takes the waypoint, route and track slots as plain parameters, so that each lambda has
        // no capture and converts to this function pointer.
        void (*open)(U16, U16, U16);
        std::vector<CURSOR_POSITION> keys;
    } cases[] = {
        {"item_waypoint_edit", [](U16 a, U16, U16) { T_NAV_EDIT_vEditWaypointSetup(a, SaveCb, CancelCb, &Save); },
         {CURSOR_SOUTH, CURSOR_EAST, CURSOR_EAST}},
        {"item_track_list", [](U16, U16, U16) { T_NAV_EDIT_bSelectTrackSetup(SelectCb, nullptr, &Save); }, {}},
        {"item_track_edit", [](U16, U16, U16 t) { T_NAV_EDIT_vEditTrackSetup(t, SaveCb, CancelCb, &Save); },
         {CURSOR_EAST, CURSOR_EAST}},
        {"item_route_list", [](U16, U16, U16) { T_NAV_EDIT_bSelectRouteSetup(TRUE, RouteCb, nullptr, &Save); },
         {CURSOR_SOUTH}},
        {"item_route_edit", [](U16, U16 r, U16) { T_NAV_EDIT_vEditRouteSetup(r, SaveCb, CancelCb, &Save); },
         {CURSOR_SOUTH, CURSOR_EAST, CURSOR_EAST}},
        {"item_route_info", [](U16, U16 r, U16) { T_NAV_EDIT_vRouteInfoSetup(r, &Save); }, {}},
    };
    for (const auto& c : cases) {
        c.open(a, r, t);
        ASSERT_NE(NAV_EDIT_NONE, T_NAV_EDIT_eState()) << c.name;
        for (CURSOR_POSITION k : c.keys)
            Press(KEY_CURSOR, k);
        gfxtest::Canvas canvas(800, 480, 0);
        Render(canvas);
        editgolden::ExpectMatches(canvas, c.name);
        // Closes each screen so that the next case opens from the closed state its ASSERT_NE
        // checks against.
        T_NAV_EDIT_vResetState();
    }
}

} // namespace

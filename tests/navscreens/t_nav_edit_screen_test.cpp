// What every navigation edit screen shares: opening and closing with their
// registrations, the key dispatcher's common rule, the outside resets, and
// confirmation answers that arrive after the screen that asked has gone.
#include "edit_fixture.h"

#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gfx_canvas.h"

namespace {

// Collects every value that the choice callback installed by OpenWaypoints receives. SetUp empties
// it, and the late-confirmation test empties it again before each round, so each check sees only
// the choices made since.
std::vector<U32> g_chosen;

class EditScreen : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        g_chosen.clear();
    }
    // Opens the waypoint list with a callback that appends the chosen number to g_chosen and
    // returns the setup's result. When pConfirm is given, picking an entry first asks that
    // question, and the choice runs only on the answer, as the late-confirmation test drives it
    // with Right and then Answer.
    static BOOLEAN OpenWaypoints(const ARRAY_OF_STRING_PTRS* pConfirm = nullptr)
    {
        return T_NAV_EDIT_bSelectWaypointSetup([](U32 n) { g_chosen.push_back(n); }, pConfirm,
                                               &Select_Waypoint_To_Move_Cursor_To, TRUE);
    }
};

// With no screen open, every listed key is refused. Clicked reports 0, no view update is
// signalled, and rendering with no screen leaves the 800 by 480 canvas untouched.
TEST_F(EditScreen, NoScreenTakesNoKeyAndDrawsNothing)
{
    for (U32 key : {KEY_POWER, KEY_VIEW, KEY_MENU, KEY_EXIT, KEY_CURSOR, KEY_ZOOM_IN, KEY_ZOOM_OUT, KEY_MARK,
                    KEY_GOTO, KEY_INFO})
        EXPECT_FALSE(Press(key)) << key;
    EXPECT_EQ(0, Clicked());
    EXPECT_FALSE(Signalled(SEMA_VIEW_UPDATE));
    gfxtest::Canvas c(800, 480);
    T_NAV_EDIT_vRender(&c.bm, nullptr);
    EXPECT_TRUE(c.Changed().empty());
}

TEST_F(EditScreen, OpeningRegistersKeysThenLayerAndClosingWithdrawsThem)
{
    Waypoints({"ALPHA"});
    ASSERT_TRUE(OpenWaypoints());
    EXPECT_EQ(NAV_EDIT_SELECT_WAYPOINT, T_NAV_EDIT_eState());
    // Opening sends three registrations in this order: the dialog-box key mask, the cursor keys
    // with CURSOR_4, and then the layer with T_NAV_EDIT_vRender as its drawing function.
    const std::vector<Registered> opened = {
        {CMD_ID_REGISTER_FOR_KEYS, 0xFFEF, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX, 0, nullptr},
        {CMD_ID_REGISTER_FOR_KEYS, KEY_CURSOR, TRUE, CURSOR_4, REGISTER_DIALOG_BOX, 0, nullptr},
        {CMD_ID_REGISTER_LAYER, NAV_EDIT_LAYER, FALSE, 0, 0, USED_BY_ALL, T_NAV_EDIT_vRender},
    };
    EXPECT_EQ(opened, Registrations());

    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(1, Clicked());
    EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE));
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    const std::vector<Registered> closed = {{CMD_ID_UNREGISTER_FOR_KEYS, 0xFFFE},
                                              {CMD_ID_UNREGISTER_LAYER, NAV_EDIT_LAYER}};
    EXPECT_EQ(closed, Registrations());
    // Once the screen is closed, the dispatcher no longer takes Exit.
    EXPECT_FALSE(Press(KEY_EXIT));
    T_NAV_EDIT_vResetState();
    EXPECT_TRUE(Registrations().empty()) << "closing a closed screen sends nothing";
}

TEST_F(EditScreen, KeysTheScreenLeavesFallToTheCommonRule)
{
    Waypoints({"ALPHA"});
    ASSERT_TRUE(OpenWaypoints());
    // Each case gives a key, whether Press takes it, and what Clicked should then report. The
    // taken keys report -1, the value a refused late Yes gives below. The keys passed on report 0.
    const struct {
        U32 key;
        BOOLEAN taken;
        int click;
    } cases[] = {
        {KEY_INFO, TRUE, -1},  {KEY_GOTO, TRUE, -1},  {KEY_ZOOM_IN, TRUE, -1}, {KEY_ZOOM_OUT, TRUE, -1},
        {KEY_MARK, TRUE, -1},  {KEY_MENU, FALSE, 0},  {KEY_VIEW, FALSE, 0},    {KEY_POWER, FALSE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.taken, Press(c.key)) << c.key;
        EXPECT_EQ(c.click, Clicked()) << c.key;
        // Comparing taken with FALSE turns the BOOLEAN into a bool, so the check reads as: only a
        // taken key signals a view update.
        EXPECT_EQ(c.taken != FALSE, Signalled(SEMA_VIEW_UPDATE)) << c.key;
        EXPECT_EQ(NAV_EDIT_SELECT_WAYPOINT, T_NAV_EDIT_eState()) << c.key;
    }
}

TEST_F(EditScreen, ResetsCloseTheOpenScreen)
{
    Waypoints({"ALPHA"});
    ASSERT_TRUE(OpenWaypoints());
    // Drains the opening's registrations, so the comparison below sees only what the reset sends.
    Registrations();
    {
        // As man overboard calls it: with the store's mutex held.
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        T_NAV_EDIT_vResetState();
    }
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    const std::vector<Registered> closed = {{CMD_ID_UNREGISTER_FOR_KEYS, 0xFFFE},
                                              {CMD_ID_UNREGISTER_LAYER, NAV_EDIT_LAYER}};
    EXPECT_EQ(closed, Registrations());
    EXPECT_FALSE(Press(KEY_CURSOR, CURSOR_SOUTH));

    // SNWS is set to 2 before reopening. T_NAV_EDIT_vReset, unlike vResetState, also brings it
    // back to 0, as the last check shows.
    H_DATABASE_bUpdateValueU32(FCID_SNWS, 2, P_NORMAL);
    ASSERT_TRUE(OpenWaypoints());
    Registrations();
    T_NAV_EDIT_vReset(P_NORMAL);
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_EQ(closed, Registrations());
    EXPECT_EQ(0u, U(FCID_SNWS));
}

TEST_F(EditScreen, ASetupOverAnOpenScreenReplacesIt)
{
    Waypoints({"ALPHA", "BRAVO"});
    ASSERT_TRUE(OpenWaypoints());
    // Moves the cursor in the first list, so the check on nPosition shows that the replacing list
    // does not inherit it.
    EXPECT_TRUE(Down());
    ASSERT_TRUE(T_NAV_EDIT_bSelectTWRPointSetup(nullptr, nullptr, &Nav_Select_Point_To_GoTo, TRUE, FALSE, TRUE));
    EXPECT_EQ(NAV_EDIT_SELECT_TWR_POINT, T_NAV_EDIT_eState());
    EXPECT_EQ(6u, Registrations().size()) << "keys and layer registered again";
    EXPECT_EQ(-1, tnavedit::s_TwrPointSel.nPosition);
}

// A confirmation answered after the screen that asked was closed or
// replaced neither runs the choice nor touches the screen now open.
TEST_F(EditScreen, LateConfirmationAnswersDoNotActOnAnotherScreen)
{
    // Down from the unselected start lands on ALPHA, the first entry. So alpha is the only value
    // that a Yes answered in time may record.
    const U16 alpha = Add(Wpt("ALPHA", 1, 1));
    Add(Wpt("BRAVO", 2, 2));
    // Each case pairs what happens between the question and its answer with the state expected
    // after the answer.
    const struct {
        const char* what;
        void (*between)();
        NAV_EDIT_STATE after;
    } cases[] = {
        {"answered in time", [] {}, NAV_EDIT_NONE},
        {"after a reset", [] { T_NAV_EDIT_vResetState(); }, NAV_EDIT_NONE},
        {"after another list opened",
         [] { T_NAV_EDIT_bSelectTWRPointSetup(nullptr, nullptr, &Nav_Select_Point_To_GoTo, TRUE, FALSE, TRUE); },
         NAV_EDIT_SELECT_TWR_POINT},
        {"after the same list opened again",
         [] {
             T_NAV_EDIT_vResetState();
             T_NAV_EDIT_bSelectWaypointSetup([](U32 n) { g_chosen.push_back(n); }, nullptr,
                                             &Select_Waypoint_To_Move_Cursor_To, TRUE);
         },
         NAV_EDIT_SELECT_WAYPOINT},
    };
    for (const auto& c : cases) {
        for (bool yes : {true, false}) {
            g_chosen.clear();
            // Every round starts from a closed screen, so what a previous case's between step left
            // open cannot carry over.
            T_NAV_EDIT_vResetState();
            ASSERT_TRUE(OpenWaypoints(&Save_Changes)) << c.what;
            Down();
            // Drains the Down click, so the next count is the question's click alone.
            Clicked();
            EXPECT_TRUE(Right());
            EXPECT_EQ(1, Clicked()) << "the question is asked";
            EXPECT_EQ(NAV_EDIT_SELECT_WAYPOINT, T_NAV_EDIT_eState()) << "open while asking";
            c.between();
            // Drains whatever clicks the between step produced, so the final count belongs to the
            // answer only.
            Clicked();
            ASSERT_TRUE(Answer(yes)) << c.what;
            // The in-time case is recognised by its function pointer, the one converted from the
            // first case's lambda.
            const bool inTime = c.between == cases[0].between;
            EXPECT_EQ(yes && inTime ? std::vector<U32>{alpha} : std::vector<U32>{}, g_chosen) << c.what << yes;
            EXPECT_EQ(c.after, T_NAV_EDIT_eState()) << c.what << yes;
            // A choice gives its own click; a late Yes is refused.
            EXPECT_EQ(!yes ? 1 : inTime ? 0 : -1, Clicked()) << c.what << yes;
        }
    }
}

TEST_F(EditScreen, TitleBoxAndScrollTabDrawWhereTheyBelong)
{
    gfxtest::Canvas c(800, 480, 0x1234);
    T_NAV_vDrawTitleBoxString(&c.bm, "Route 1");
    // A short title: a 384-pixel box centred right of the column, 50 high from y 410.
    const S32 left = (800 - 384 - 160) / 2 + 160;
    EXPECT_EQ(gCOLOR_pcolColorTable[32], c.At(left, 410));
    EXPECT_EQ(gCOLOR_pcolColorTable[32], c.At(left + 383, 459));
    // One pixel inside the corner takes entry 238, while the border takes 32. The pixel just left
    // of the box and the pixel just below it must not be 32.
    EXPECT_EQ(gCOLOR_pcolColorTable[238], c.At(left + 1, 411));
    EXPECT_NE(gCOLOR_pcolColorTable[32], c.At(left - 1, 430));
    EXPECT_NE(gCOLOR_pcolColorTable[32], c.At(left, 460));

    gfxtest::Canvas t(800, 480, 0);
    POINT at = {200, 100};
    T_NAV_vDrawScrollTab(&t.bm, &at, 300, FALSE, FALSE);
    EXPECT_TRUE(t.Changed().empty()) << "nothing without an arrow";
    T_NAV_vDrawScrollTab(&t.bm, &at, 300, TRUE, FALSE);
    // With the first arrow on, the rule runs from x 200 to x 500, that is 200 plus the 300 given,
    // along row 100 in entry 236.
    EXPECT_EQ(gCOLOR_pcolColorTable[236], t.At(200, 100));
    EXPECT_EQ(gCOLOR_pcolColorTable[236], t.At(500, 100));
    int below = 0, above = 0;
    // Changed pixels off row 100 are tallied. Rows with y under 100 go into below, rows over 100
    // go into above, and pixels on row 100 add 0 to below.
    for (auto [x, y] : t.Changed())
        (y < 100 ? below : y > 100 ? above : below) += y != 100;
    EXPECT_GT(below, 0) << "the icon hangs below the rule";
    EXPECT_EQ(0, above);
}

} // namespace

// The chart cursor through the navigation task's key dispatch: moves with
// acceleration, the antimeridian and the latitude limit, the snap after the
// cursor-stop timer, the bird's-eye cursor, the zoom keys, EXIT, MARK, the
// map offset and the view-identity table.
#include <gtest/gtest.h>

#include <math.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/u_chart_generic_internal.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "navdata/navstore_fixture.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_views.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

// Cursor coordinates move one unit per pixel at this scale, so the step tables below read directly
// as pixels; at "ICPM" 1 a pixel is 1 << 20 units.
constexpr S32 kPixelPerMetre = 1 << 20; // "ICPM" of one pixel per map metre
// The value the tests expect in "ICWP" when no waypoint is under the cursor; it is compared as
// (S32)kNone, so 65535.
constexpr U32 kNone = 0xFFFF;

// Each test starts from the chart view over the whole window, with the boat at (0,0), heading 0,
// one pixel per metre and the four semaphores below pending. Keys are fed straight into the task's
// dispatcher, so every effect can be read from the database on return.
class CursorTest : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        // Kernel and conversion set-up run once per process, even if the suite's set-up runs
        // again.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        // With the manual clock, time moves only through L_CLOCK_Advance, so the 600 ms
        // cursor-stop timer and the key hold times are exact.
        L_CLOCK_UseManualClock(TRUE);
    }
    // Restores the real clock so suites after this one are not left on manual time.
    static void TearDownTestSuite() { L_CLOCK_UseManualClock(FALSE); }

    void SetUp() override
    {
        NavStoreTest::SetUp();
        T_NAV_TASK_STATE* task = T_NAV_pTaskState();
        // The task state is shared by every test; a snap left enabled or a key left down by an
        // earlier test would change how the next press steps.
        task->bChartSnapEnable = FALSE;
        task->bCursorMoveKeyDown = FALSE;
        // Only the cursor-stop handler is hooked, so handling SEMA_CURSOR_STOP reaches the snap
        // logic and nothing else.
        T_NAV_TASK_HOOKS h = {};
        h.pfnHandleCursor = T_NAV_vHandleCursorStop;
        T_NAV_vSetTaskHooks(&h);
        // With no key hooks, the edit, group and info screens never take a key unless a test
        // installs them.
        T_NAV_KEYS_vSetHooks(nullptr);
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_NORMAL);
        View(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        S32s(FCID_ILAT, 0);
        S32s(FCID_ILON, 0);
        Float(FCID_IHDG, 0.0f);
        S32s(FCID_ICPM, kPixelPerMetre);
        // Consumes any signal left from earlier set-up so each test sees only its own clicks and
        // updates.
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        Took(SEMA_VIEW_UPDATE);
        Took(SEMA_CURSOR_STOP);
    }
    void TearDown() override
    {
        T_NAV_TASK_STATE* task = T_NAV_pTaskState();
        // A snap timer still running would fire into the next test's manual clock.
        if (task->pClkChartSnap != nullptr)
            L_TIMER_Stop(task->pClkChartSnap);
        T_NAV_vSetTaskHooks(nullptr);
        NavStoreTest::TearDown();
    }

    // Reads and clears in one call: true if s was signalled since the last Took, after which s is
    // left pending, so asking twice in a row gives false the second time.
    static bool Took(SEMA s)
    {
        const bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
    static void S32s(FOURCHARID id, S32 v)
    {
        H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    }
    static void Float(FOURCHARID id, float v)
    {
        H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static void View(S32 view, S32 split)
    {
        S32s(FCID_CVEW, view);
        S32s(FCID_CVAS, split);
    }
    static S32 Get(FOURCHARID id)
    {
        // If the fetch leaves v untouched, this value comes back, and no test expects it.
        S32 v = 0x7EEEEEEE;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }
    static float GetF(FOURCHARID id)
    {
        float v = -999.0f;
        H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr);
        return v;
    }
    static bool Active()
    {
        BOOLEAN b = FALSE;
        // False when "ICAC" is missing as well as when it is false; several tests delete it to
        // start with no cursor out.
        return H_DATABASE_bFetchBoolean(FCID_ICAC, &b, nullptr, nullptr) && b;
    }
    // x is the cursor's "ICLN", y its "ICLT".
    static POINT Cursor() { return POINT{Get(FCID_ICLN), Get(FCID_ICLT)}; }
    // The cursor already out, at pt.
    static void PlaceCursor(S32 x, S32 y)
    {
        H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        S32s(FCID_ICLN, x);
        S32s(FCID_ICLT, y);
        // Heading 0, so moves on a 2D chart go straight along the key's direction.
        Float(FCID_ICHD, 0.0f);
    }
    // count is the key-repeat count, 1 for the first press of a hold and larger for repeats; it
    // drives the acceleration.
    static void Key(U32 key, KEY_STATE state, U32 count = 1, CURSOR_POSITION dir = CURSOR_UP)
    {
        MSG_KEY_CHANGE m = {};
        m.header.Cmd = CMD_ID_KEY_CHANGE;
        m.key = key;
        m.state = state;
        m.count = count;
        m.cursor = dir;
        // Handled synchronously: the task's state and the database are updated before this
        // returns.
        T_NAV_vHandleKeys(&m.header.msghdr);
    }
    static void Press(CURSOR_POSITION dir, U32 count) { Key(KEY_CURSOR, KEY_DOWN, count, dir); }
    // A release arms the cursor-stop timer that the snap tests wait on.
    static void Release(U32 count = 1) { Key(KEY_CURSOR, KEY_UP, count, CURSOR_UP); }
};

// Holding the key: steps of 1, 7, 13 ... 55 pixels, then 2 more per repeat.
TEST_F(CursorTest, HeldKeyAcceleratesByTheRepeatCount)
{
    // The step for repeat n is 6n - 5 up to n = 10, then 2 more each time: repeat 11 is 55 + 2 =
    // 57 and repeat 12 is 59, so x ends at 280 + 57 + 59 = 396.
    const S32 steps[] = {1, 7, 13, 19, 25, 31, 37, 43, 49, 55, 57, 59};
    S32 x = 0;
    for (U32 count = 1; count <= 12; ++count) {
        Press(CURSOR_EAST, count);
        x += steps[count - 1];
        EXPECT_EQ(x, Cursor().x) << "repeat " << count;
        EXPECT_EQ(0, Cursor().y);
        EXPECT_EQ(count == 1, Took(SEMA_KEYCLICK_GOOD)) << "only the first press clicks";
        EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
    }
    EXPECT_TRUE(Active());
}

// Each direction, one pixel at one pixel a metre; the step is never under a
// metre when zoomed in past one pixel a metre, and grows when zoomed out.
TEST_F(CursorTest, StepByDirectionAndScale)
{
    // dx and dy are the expected move in cursor units for one press with repeat count count at
    // scale icpm. Half the scale doubles the step: repeat 2 is 7 pixels, so 14 units. At 2 pixels
    // a metre repeat 3 is 13 pixels, 6.5 metres, and the expected 6 shows the fraction dropped; at
    // 16 pixels a metre repeat 2 is 7/16 and still moves 1.
    struct Case {
        CURSOR_POSITION dir;
        S32 icpm;
        U32 count;
        S32 dx, dy;
    } cases[] = {
        {CURSOR_NORTH, kPixelPerMetre, 1, 0, 1},       {CURSOR_NORTH_EAST, kPixelPerMetre, 1, 1, 1},
        {CURSOR_EAST, kPixelPerMetre, 1, 1, 0},        {CURSOR_SOUTH_EAST, kPixelPerMetre, 1, 1, -1},
        {CURSOR_SOUTH, kPixelPerMetre, 1, 0, -1},      {CURSOR_SOUTH_WEST, kPixelPerMetre, 1, -1, -1},
        {CURSOR_WEST, kPixelPerMetre, 1, -1, 0},       {CURSOR_NORTH_WEST, kPixelPerMetre, 1, -1, 1},
        {CURSOR_EAST, kPixelPerMetre / 2, 1, 2, 0},    {CURSOR_EAST, kPixelPerMetre / 2, 2, 14, 0},
        {CURSOR_EAST, 3 * kPixelPerMetre, 1, 1, 0},    {CURSOR_EAST, 16 * kPixelPerMetre, 1, 1, 0},
        {CURSOR_EAST, 16 * kPixelPerMetre, 2, 1, 0},   {CURSOR_EAST, 2 * kPixelPerMetre, 3, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.dir << " ICPM " << c.icpm << " count " << c.count);
        S32s(FCID_ICPM, c.icpm);
        PlaceCursor(1000, 1000);
        // A repeat count above 1 only occurs mid-hold, so the hold is started first.
        if (c.count > 1)
            Press(c.dir, 1); // the first press of the hold
        // Measured after the first press so only the repeat's own step is compared.
        const POINT before = Cursor();
        Press(c.dir, c.count);
        EXPECT_EQ(c.dx, Cursor().x - before.x);
        EXPECT_EQ(c.dy, Cursor().y - before.y);
    }
}

// A rotated chart turns the key with the heading the cursor moves by.
TEST_F(CursorTest, RotatedChartTurnsTheStep)
{
    // With "SCOR" set to 1 the move follows the cursor heading "ICHD" instead of the key's compass
    // direction.
    S32s(FCID_SCOR, 1);
    PlaceCursor(0, 0);
    Float(FCID_ICHD, 90.0f);
    // At heading 90 north goes east: the first press moves 1 and the repeat 7, so x ends at 8 and
    // y stays 0.
    Press(CURSOR_NORTH, 1);
    Press(CURSOR_NORTH, 2);
    EXPECT_EQ(8, Cursor().x);
    EXPECT_EQ(0, Cursor().y);
}

// The first press puts the cursor out at the boat, heading as the chart is drawn.
TEST_F(CursorTest, FirstPressStartsAtTheBoat)
{
    // The boat's position; with no cursor out, the first press starts from here.
    S32s(FCID_ILAT, 5000);
    S32s(FCID_ILON, -7000);
    // The chart's drawn heading "ICHH", which the new cursor heading "ICHD" copies.
    Float(FCID_ICHH, 30.0f);
    Press(CURSOR_NORTH, 1);
    EXPECT_TRUE(Active());
    EXPECT_EQ(-7000, Cursor().x);
    // The boat's latitude plus one step north.
    EXPECT_EQ(5001, Cursor().y);
    EXPECT_FLOAT_EQ(30.0f, GetF(FCID_ICHD));
    EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
    POSITION p;
    const POINT c = Cursor();
    // "ICTD" and "ICND" must agree with nv_MeterToDegr applied to the cursor point.
    nv_MeterToDegr(&c, &p);
    EXPECT_NEAR(p.lat, GetF(FCID_ICTD), 1e-5);
    EXPECT_NEAR(p.lon, GetF(FCID_ICND), 1e-5);
    // "ICBH" and "ICBD" are bearing and distance from the boat: one unit due north gives 0 and 1.
    EXPECT_NEAR(0.0f, GetF(FCID_ICBH), 0.01f); // due north of the boat
    EXPECT_NEAR(1.0f, GetF(FCID_ICBD), 0.01f);
}

// Set inside the import's hook, a capture-less lambda, so results come out through globals; the
// starting values are the opposite of what the test expects.
bool g_activeDuringImport = true, g_refusedDuringImport = false;

// While a card import holds the navigation task's keys, a key that reaches
// the task is refused and does nothing.
TEST_F(CursorTest, KeysAreRefusedWhileACardImportRuns)
{
    const std::string devroot = root + "/devroot"; // no card in either slot
    mkdir(devroot.c_str(), 0777);
    // "TARROW_DEVROOT" points the import at this empty directory.
    setenv("TARROW_DEVROOT", devroot.c_str(), 1);
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    // The directory refresh runs while the import is under way, so a key pressed from inside it
    // arrives while the import holds the keys.
    svc.pfnRefreshDirectory = [] {
        // Clears any earlier bad click so the one recorded afterwards belongs to this press.
        Took(SEMA_KEYCLICK_BAD);
        Press(CURSOR_NORTH, 1);
        g_activeDuringImport = Active();
        g_refusedDuringImport = Took(SEMA_KEYCLICK_BAD);
    };
    T_NAV_vSetServices(&svc);
    // Returns only after the import has ended, hook included.
    T_NAV_DATA_vDoImportFromMMC();
    unsetenv("TARROW_DEVROOT");
    EXPECT_FALSE(g_activeDuringImport);
    EXPECT_TRUE(g_refusedDuringImport);
    Press(CURSOR_NORTH, 1);
    EXPECT_TRUE(Active()) << "the keys act again once the import ended";
}

TEST_F(CursorTest, MovingEastAcrossTheAntimeridianWraps)
{
    // Three units short of the eastern edge.
    PlaceCursor(NV_HALF_WORLD_MM - 3, 0);
    Press(CURSOR_EAST, 1);
    EXPECT_EQ(NV_HALF_WORLD_MM - 2, Cursor().x);
    // The repeat steps 7: from HALF - 2 to HALF + 5, past the edge, so one world width is
    // subtracted and x lands just past the western edge.
    Press(CURSOR_EAST, 2);
    EXPECT_EQ(NV_HALF_WORLD_MM + 5 - NV_WORLD_MM, Cursor().x);
    // West 1 then 7 undoes the 8 east and wraps back across the edge.
    Press(CURSOR_WEST, 1);
    Press(CURSOR_WEST, 2);
    EXPECT_EQ(NV_HALF_WORLD_MM - 3, Cursor().x);
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));

    // Zoomed far out one step is more than the world is wide.
    S32s(FCID_ICPM, 1);
    // At "ICPM" 1 a pixel is 1 << 20 units, so steps of 1 and 59 (repeat 12) give 60 << 20; the
    // expected value has two world widths subtracted, so the wrap is applied as often as needed.
    PlaceCursor(0, 0);
    Press(CURSOR_EAST, 1);
    Press(CURSOR_EAST, 12);
    EXPECT_EQ((S32)((S64)60 * kPixelPerMetre - 2 * (S64)NV_WORLD_MM), Cursor().x);
}

TEST_F(CursorTest, MovingPastTheLatitudeLimitStopsThereWithARefusedClick)
{
    // Three below the northern limit.
    PlaceCursor(100, NV_MAX_Y_MM - 3);
    Press(CURSOR_NORTH, 1);
    EXPECT_EQ(NV_MAX_Y_MM - 2, Cursor().y);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    for (U32 count = 2; count <= 3; ++count) {
        // Repeats of 7 and 13 would pass the limit, so y is clamped to NV_MAX_Y_MM with a bad
        // click each time, while x takes the full step.
        Press(CURSOR_NORTH_EAST, count);
        EXPECT_EQ(NV_MAX_Y_MM, Cursor().y);
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "repeat " << count;
    }
    // 7 and 13 come from the two repeats; the first press went north only.
    EXPECT_EQ(100 + 7 + 13, Cursor().x) << "x still moves";
    // At the southern limit a south step is refused outright: y unchanged, a bad click and no good
    // click.
    PlaceCursor(0, -NV_MAX_Y_MM);
    Press(CURSOR_SOUTH, 1);
    EXPECT_EQ(-NV_MAX_Y_MM, Cursor().y);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
}

// Without a scale the move would divide by it: refused, the cursor stays in.
TEST_F(CursorTest, MissingOrNonPositiveScaleRefusesTheMove)
{
    struct Case {
        const char* what;
        bool present;
        S32 icpm;
    } cases[] = {{"missing", false, 0}, {"zero", true, 0}, {"negative", true, -kPixelPerMetre}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleted each round so the "missing" case has no entry and the others start from a known
        // state.
        H_DATABASE_vDeleteEntry(FCID_ICPM);
        if (c.present)
            S32s(FCID_ICPM, c.icpm);
        // Refused before the cursor comes out, since "ICAC" never becomes true.
        Press(CURSOR_EAST, 1);
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Active());
        // The snap's search radius is in pixels of that scale too.
        Release();
        // The release still arms the stop timer; 600 ms later its handler tries the snap and is
        // refused again for lack of a scale.
        L_CLOCK_Advance(600);
        ASSERT_TRUE(Took(SEMA_CURSOR_STOP));
        T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Active());
    }
    // The bird's-eye scale alike.
    View(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    // The bird's-eye view steps by "IBPM" instead of "ICPM".
    S32s(FCID_IBPM, 0);
    Press(CURSOR_NORTH, 1);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Active());
}

TEST_F(CursorTest, NoBoatOrNotANavigationViewRefusesTheKey)
{
    // Not one of the task's panes, so the key is refused.
    View(SONAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    Press(CURSOR_EAST, 1);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    View(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    // Back on the chart, with "IHDG" deleted the key is refused and no cursor comes out.
    H_DATABASE_vDeleteEntry(FCID_IHDG);
    Press(CURSOR_EAST, 1);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Active());
}

// Let go within 10 pixels of a waypoint: 600 ms later the cursor is on it.
TEST_F(CursorTest, ReleaseSnapsOntoAWaypointWithinTenPixelsAfterTheStopTimer)
{
    struct Case {
        S32 distance;
        bool snaps;
    } cases[] = {{10, true}, {11, false}, {-9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "waypoint " << c.distance << " px away");
        Restart();
        // No cursor at the start, so the first press starts at the boat at (0,0) and ends at x =
        // 1.
        H_DATABASE_vDeleteEntry(FCID_ICAC);
        const U16 w = AddLinked(Wpt("SNAP", 1 + c.distance, 0));
        Press(CURSOR_EAST, 1);
        Release();
        // 599 ms after the release the stop semaphore is still pending; the 600th ms signals it.
        L_CLOCK_Advance(599);
        EXPECT_FALSE(Took(SEMA_CURSOR_STOP));
        L_CLOCK_Advance(1);
        ASSERT_TRUE(Took(SEMA_CURSOR_STOP));
        // The timer only signals; the test calls the handler itself, as the task would on that
        // event.
        T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
        EXPECT_EQ(c.snaps ? 1 + c.distance : 1, Cursor().x);
        // On a snap "ICWP" becomes the waypoint; otherwise it holds kNone.
        EXPECT_EQ(c.snaps ? (S32)w : (S32)kNone, Get(FCID_ICWP));
        // Once only.
        T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
        EXPECT_EQ(c.snaps ? 1 + c.distance : 1, Cursor().x);
        // Removed so the next case does not see it.
        T_NAV_bDeleteWaypoint(w, TRUE);
    }
}

// A new press before the timer runs out cancels the snap.
TEST_F(CursorTest, PressingAgainBeforeTheStopTimerCancelsTheSnap)
{
    // At x = 5, within reach of the cursor after one step.
    AddLinked(Wpt("SNAP", 5, 0));
    Press(CURSOR_EAST, 1);
    Release();
    // Halfway through the 600 ms; the second press stops the timer, and with no second release
    // nothing restarts it.
    L_CLOCK_Advance(300);
    Press(CURSOR_EAST, 1);
    L_CLOCK_Advance(600);
    EXPECT_FALSE(Took(SEMA_CURSOR_STOP));
    // Two single steps, and no snap to 5.
    EXPECT_EQ(2, Cursor().x);
}

// Fewer than 5 steps since the snap keep the cursor on the waypoint.
TEST_F(CursorTest, ShortRepeatsDoNotPullTheCursorOffASnappedWaypoint)
{
    // 7 units from x = 1, inside the 10-unit radius, so the stop snaps onto it.
    const U16 w = AddLinked(Wpt("SNAP", 8, 0));
    Press(CURSOR_EAST, 1);
    Release();
    L_CLOCK_Advance(600);
    T_NAV_vHandleEvent(SEMA_CURSOR_STOP);
    ASSERT_EQ(8, Cursor().x);
    // Repeats 2 to 5 are four steps that would each move 7 or more; the cursor stays on the
    // waypoint and "ICWP" keeps it.
    for (U32 count = 2; count <= 5; ++count) {
        Press(CURSOR_EAST, count);
        EXPECT_EQ(8, Cursor().x) << "repeat " << count;
        EXPECT_EQ((S32)w, Get(FCID_ICWP));
    }
    // Repeat 6 moves by 1, not by the accelerated 31.
    Press(CURSOR_EAST, 6);
    EXPECT_EQ(9, Cursor().x) << "the fifth step leaves, slowly again";
}

// The bird's-eye cursor goes along its heading and turns by 3 degrees.
TEST_F(CursorTest, BirdsEyeCursorMovesAlongAndTurns)
{
    View(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    S32s(FCID_IBPM, kPixelPerMetre); // 8 pixels are 8 metres
    // The boat heading 90 becomes the cursor heading when the cursor comes out.
    Float(FCID_IHDG, 90.0f);
    // North moves 8 units ahead along heading 90, that is east: x 8, y 0.
    Press(CURSOR_NORTH, 1);
    EXPECT_TRUE(Active());
    EXPECT_EQ(8, Cursor().x);
    EXPECT_EQ(0, Cursor().y);
    EXPECT_FLOAT_EQ(90.0f, GetF(FCID_ICHD));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    // East and west turn instead of moving: +3 to 93, then two wests to 87, with x still 8.
    Press(CURSOR_EAST, 2);
    EXPECT_EQ(8, Cursor().x);
    EXPECT_FLOAT_EQ(93.0f, GetF(FCID_ICHD));
    Press(CURSOR_WEST, 3);
    Press(CURSOR_WEST, 4);
    EXPECT_FLOAT_EQ(87.0f, GetF(FCID_ICHD));
    Float(FCID_ICHD, 0.0f);
    // South moves 8 back along heading 0, to y = -8; as a repeat it gives no click.
    Press(CURSOR_SOUTH, 5);
    EXPECT_EQ(8, Cursor().x);
    EXPECT_EQ(-8, Cursor().y);
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
    Float(FCID_ICHD, 1.0f);
    // 1 - 3 = -2, brought back into range as 358.
    Press(CURSOR_WEST, 6);
    EXPECT_FLOAT_EQ(358.0f, GetF(FCID_ICHD)) << "turns through north";
}

TEST_F(CursorTest, ExitOnABirdsEyePaneResetsTheHeadingAndPutsTheCursorAway)
{
    View(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    S32s(FCID_IBPM, kPixelPerMetre);
    Float(FCID_IHDG, 45.0f);
    Press(CURSOR_NORTH, 1);
    Took(SEMA_KEYCLICK_GOOD);
    // A waypoint under the cursor, so EXIT can be seen clearing it to kNone.
    H_DATABASE_bUpdateEverythingU32(FCID_ICWP, 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // EXIT on the bird's-eye pane sets heading 0, puts the cursor away and clears "ICWP", with a
    // good click.
    Key(KEY_EXIT, KEY_DOWN);
    EXPECT_FLOAT_EQ(0.0f, GetF(FCID_ICHD));
    EXPECT_FALSE(Active());
    EXPECT_EQ((S32)kNone, Get(FCID_ICWP));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    // A second EXIT finds no cursor and is refused.
    Key(KEY_EXIT, KEY_DOWN);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "no cursor to put away";

    // A 2D pane keeps the heading.
    View(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    // On the chart EXIT puts the cursor away but leaves "ICHD" at 45.
    PlaceCursor(0, 0);
    Float(FCID_ICHD, 45.0f);
    Key(KEY_EXIT, KEY_DOWN);
    EXPECT_FLOAT_EQ(45.0f, GetF(FCID_ICHD));
    EXPECT_FALSE(Active());
}

TEST_F(CursorTest, ZoomKeysStepTheScaleOfThePaneWithinItsLimits)
{
    // Each case gives the pane, the source mode, the scale item that pane steps, its value before
    // and after the key, whether the click is good and which zoom flag becomes 1. Zoom in lowers
    // the number and zoom out raises it; the limits are 8 and 25, or 9 at the low end with lake
    // set.
    struct Case {
        S32 view, split;
        bool lake;
        FOURCHARID item;
        S32 from;
        U32 key;
        S32 to;
        bool good;
        FOURCHARID zoomed; // "KZMC"/"KZLC" set to 1, or 0
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, FCID_SNCS, 9, KEY_ZOOM_IN, 8, true, FCID_KZMC},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, FCID_SNCS, 8, KEY_ZOOM_IN, 8, false, 0},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true, FCID_SNCS, 10, KEY_ZOOM_IN, 9, true, FCID_KZMC},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true, FCID_SNCS, 9, KEY_ZOOM_IN, 9, false, 0},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, FCID_SNCS, 24, KEY_ZOOM_OUT, 25, true, 0},
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, FCID_SNCS, 25, KEY_ZOOM_OUT, 25, false, 0},
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, false, FCID_SNCL, 12, KEY_ZOOM_IN, 11, true, FCID_KZLC},
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, false, FCID_SNCS, 12, KEY_ZOOM_IN, 11, true, FCID_KZMC},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, false, FCID_SNCL, 12, KEY_ZOOM_OUT, 13,
         true, 0},
        {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, FCID_SNBS, 12, KEY_ZOOM_IN, 11, true, 0},
        {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, false, FCID_SNBS, 25, KEY_ZOOM_OUT, 25, false, 0},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, false, FCID_SNBS, 8, KEY_ZOOM_IN, 8, false,
         0},
        {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, false, FCID_SNCS, 20, KEY_ZOOM_OUT, 21, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " split " << c.split << " from " << c.from
                                        << (c.lake ? " lake" : ""));
        View(c.view, c.split);
        // lake selects CSM_SHOALBOOK, which in these cases raises the lowest zoom-in value to 9.
        U_CHART_GENERIC_vSetSourceModeInternal(c.lake ? CSM_SHOALBOOK : CSM_NORMAL);
        // All three scales start at 15 so a change to the wrong pane shows.
        for (FOURCHARID id : {FCID_SNCS, FCID_SNCL, FCID_SNBS})
            S32s(id, 15);
        S32s(c.item, c.from);
        S32s(FCID_KZMC, 0);
        S32s(FCID_KZLC, 0);
        // "KZHD" is set beforehand so the test can check that the release clears it.
        H_DATABASE_bUpdateValueBoolean(FCID_KZHD, TRUE, P_NORMAL);
        Key(c.key, KEY_DOWN);
        // 200 ms between down and up: a short press and a single step.
        L_CLOCK_Advance(200);
        Key(c.key, KEY_UP);
        EXPECT_EQ(c.to, Get(c.item));
        EXPECT_EQ(c.good, Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(!c.good, Took(SEMA_KEYCLICK_BAD));
        BOOLEAN held = TRUE;
        H_DATABASE_bFetchBoolean(FCID_KZHD, &held, nullptr, nullptr);
        EXPECT_FALSE(held);
        for (FOURCHARID id : {FCID_SNCS, FCID_SNCL, FCID_SNBS})
            EXPECT_EQ(id == c.item ? c.to : 15, Get(id)) << "other panes keep their scale";
        // Only a successful zoom in on a chart pane sets a flag, "KZLC" for the left of chart plus
        // chart and "KZMC" otherwise; zoom out, refusals and bird's-eye panes leave both at 0.
        EXPECT_EQ(c.zoomed == FCID_KZMC ? 1 : 0, Get(FCID_KZMC));
        EXPECT_EQ(c.zoomed == FCID_KZLC ? 1 : 0, Get(FCID_KZLC));
    }
}

TEST_F(CursorTest, ZoomWhileNavigatingOverridesTheAutoRange)
{
    // "INIP" is 0, then 1; "IARO" starts false in both rounds.
    for (S32 leg : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "leg " << leg);
        H_DATABASE_bUpdateValueS32(FCID_INIP, leg, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_IARO, FALSE, P_NORMAL);
        S32s(FCID_SNCS, 15);
        // Down then up with no clock advance between: one step out, 15 to 16.
        Key(KEY_ZOOM_OUT, KEY_DOWN);
        Key(KEY_ZOOM_OUT, KEY_UP);
        EXPECT_EQ(16, Get(FCID_SNCS));
        BOOLEAN aro = FALSE;
        H_DATABASE_bFetchBoolean(FCID_IARO, &aro, nullptr, nullptr);
        // With "INIP" nonzero the zoom turns "IARO" on; with 0 it stays off.
        EXPECT_EQ(leg != 0, aro != FALSE);
    }
    // A release whose press was already spent (a refusal, or the tick's
    // continuous zoom) changes nothing.
    Key(KEY_ZOOM_OUT, KEY_UP);
    // A lone KEY_UP: the scale stays 16 and there is no click either way.
    EXPECT_EQ(16, Get(FCID_SNCS));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
}

TEST_F(CursorTest, MarkHeldFifteenHundredMillisecondsDropsNothing)
{
    Took(SEMA_KEYCLICK_GOOD);
    Key(KEY_MARK, KEY_DOWN);
    // Held exactly 1500 ms: no click and no waypoint.
    L_CLOCK_Advance(1500);
    Key(KEY_MARK, KEY_UP);
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_NAV_bWaypointsExist());

    Key(KEY_MARK, KEY_DOWN);
    // One millisecond shorter counts as a short press and marks with a good click.
    L_CLOCK_Advance(1499);
    Key(KEY_MARK, KEY_UP);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD)) << "a short press marks";
    // Clears the bad-click semaphore whatever the mark set.
    Took(SEMA_KEYCLICK_BAD);

    // A second release with no press since.
    Key(KEY_MARK, KEY_UP);
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD)) << "a release without its press";
}

TEST_F(CursorTest, ScreensAboveTakeTheKeyFirstAndOtherKeysAreRefused)
{
    // Static so the capture-less lambdas can count; reset because statics outlive the test.
    static int offered = 0;
    offered = 0;
    T_NAV_KEY_HOOKS h = {};
    // Declines with FALSE, so the key is offered to the next screen.
    h.pfnEditKeys = [](const MSG_KEY_CHANGE*) -> BOOLEAN {
        ++offered;
        return FALSE;
    };
    // Takes it with TRUE, ending the offer, so the info hook, the same function, is never called
    // and offered stops at 2.
    h.pfnGroupKeys = [](const MSG_KEY_CHANGE*) -> BOOLEAN {
        ++offered;
        return TRUE;
    };
    h.pfnInfoKeys = h.pfnGroupKeys;
    T_NAV_KEYS_vSetHooks(&h);
    Press(CURSOR_EAST, 1);
    EXPECT_EQ(2, offered) << "the manager took it; the information screen never saw it";
    // The navigation task itself never saw the key.
    EXPECT_FALSE(Active());
    T_NAV_KEYS_vSetHooks(nullptr);

    // MENU is refused by the task when no hooks are installed.
    Key(KEY_MENU, KEY_DOWN);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    Key(KEY_INFO, KEY_DOWN);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "no chart info yet";
    static int info = 0;
    info = 0;
    // Copied so the cursor-stop hook from SetUp stays in place while pfnHandleInfo is added.
    T_NAV_TASK_HOOKS th = *T_NAV_pGetTaskHooks();
    th.pfnHandleInfo = [] { ++info; };
    T_NAV_vSetTaskHooks(&th);
    Key(KEY_INFO, KEY_DOWN);
    EXPECT_EQ(1, info);
}

TEST_F(CursorTest, CursorToWaypointPutsTheCursorOnItWithBearingAndDistance)
{
    // 1000 units east of the boat at (0,0).
    const U16 w = AddLinked(Wpt("EAST", 1000, 0));
    T_NAV_vCursorToWaypoint(w);
    EXPECT_TRUE(Active());
    EXPECT_EQ(1000, Cursor().x);
    EXPECT_EQ((S32)w, Get(FCID_ICWP));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    // Bearing 90 and, within 5, a distance of 1000 from the boat.
    EXPECT_NEAR(90.0f, GetF(FCID_ICBH), 0.01f);
    EXPECT_NEAR(1000.0f, GetF(FCID_ICBD), 5.0f);
    const POINT a = {0, 0}, b = {1000, 0};
    // T_NAV_fDistanceBetweenPoints gives about the same 1000 for the same two points.
    EXPECT_NEAR(1000.0f, T_NAV_fDistanceBetweenPoints(&a, &b), 5.0f);

    // Without a heading only the cursor waypoint changes.
    const U16 v = AddLinked(Wpt("WEST", -1000, 0));
    // Without "IHDG" the move is refused with a bad click; the cursor stays at 1000, yet "ICWP"
    // still becomes v.
    H_DATABASE_vDeleteEntry(FCID_IHDG);
    T_NAV_vCursorToWaypoint(v);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(1000, Cursor().x);
    EXPECT_EQ((S32)v, Get(FCID_ICWP));
}

// One menu register or unregister message as read from the mailbox; id is 0 for unregistrations,
// whose message carries none.
struct MenuChange {
    CMD_ID cmd;
    MENU_TEXT name;
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
    MENU_PRIORITY id;
};

// Receives every message waiting in m, keeps the register and unregister ones in order and frees
// every message, kept or not, with H_MEMORY_vDumpMail; the tests also call it just to empty the
// mailbox.
std::vector<MenuChange> DrainMenus(MBOX m)
{
    std::vector<MenuChange> out;
    while (MsgHeader* h = L_MBOX_Receive(m)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
            auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(g);
            out.push_back({g->Cmd, a->descriptor.pMenuName, a->view, a->splitType, a->descriptor.menuPriority});
        } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
            auto* r = reinterpret_cast<MSG_REMOVE_MENU*>(g);
            out.push_back({g->Cmd, r->pMenuName, r->view, r->splitType, (MENU_PRIORITY)0});
        }
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

// Names are compared as pointers, so the caller passes the address of the menu text object.
bool Has(const std::vector<MenuChange>& v, CMD_ID cmd, MENU_TEXT name)
{
    for (const MenuChange& c : v)
        if (c.cmd == cmd && c.name == name)
            return true;
    return false;
}

TEST_F(CursorTest, MapOffsetFromTheCursorAndItsMenuItem)
{
    // "TMNU" names M_PLUMEO as the menu mailbox so the task's menu messages can be read here; the
    // first drain drops anything already queued.
    H_DATABASE_bUpdateEverythingU32(FCID_TMNU, M_PLUMEO, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    DrainMenus(M_PLUMEO);
    S32s(FCID_SCOT, 0);
    S32s(FCID_SCON, 0);

    // No cursor out: refused, with no menu message.
    T_NAV_vSetMapOffset();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "no cursor";
    EXPECT_TRUE(DrainMenus(M_PLUMEO).empty());

    // Boat at (0,0), cursor at (100,0): the offset is cursor minus boat, "SCON" 100 and "SCOT" 0,
    // and the cursor is put away.
    PlaceCursor(100, 0);
    T_NAV_vSetMapOffset();
    EXPECT_EQ(100, Get(FCID_SCON));
    EXPECT_EQ(0, Get(FCID_SCOT));
    EXPECT_FALSE(Active());
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    std::vector<MenuChange> m = DrainMenus(M_PLUMEO);
    // Setting swaps the menu: Clear_Map_Offset comes in and Set_Map_Offset goes out.
    EXPECT_TRUE(Has(m, CMD_ID_REGISTER_MENU_ITEM, &Clear_Map_Offset));
    EXPECT_TRUE(Has(m, CMD_ID_UNREGISTER_MENU_ITEM, &Set_Map_Offset));
    EXPECT_FALSE(Has(m, CMD_ID_REGISTER_MENU_ITEM, &Set_Map_Offset));

    // Clearing zeroes both and swaps the menu back.
    T_NAV_vClearMapOffset();
    EXPECT_EQ(0, Get(FCID_SCON));
    EXPECT_EQ(0, Get(FCID_SCOT));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    m = DrainMenus(M_PLUMEO);
    EXPECT_TRUE(Has(m, CMD_ID_REGISTER_MENU_ITEM, &Set_Map_Offset));
    EXPECT_TRUE(Has(m, CMD_ID_UNREGISTER_MENU_ITEM, &Clear_Map_Offset));
    EXPECT_FALSE(Has(m, CMD_ID_REGISTER_MENU_ITEM, &Clear_Map_Offset));

    // Across the date line the offset is the short way round.
    S32s(FCID_ILON, NV_HALF_WORLD_MM - 50);
    // Boat 50 west of the eastern edge, cursor 50 east of the western edge: the plain difference
    // is 100 minus a world width, the short way round is +100, and latitude 1990 - 2000 gives -10.
    S32s(FCID_ILAT, 2000);
    PlaceCursor(-NV_HALF_WORLD_MM + 50, 1990);
    T_NAV_vSetMapOffset();
    EXPECT_EQ(100, Get(FCID_SCON));
    EXPECT_EQ(-10, Get(FCID_SCOT));

    // No fix: nothing changes.
    H_DATABASE_vDeleteEntry(FCID_ILAT);
    // With "ILAT" gone there is no fix: refused, "SCON" keeps 100 and the cursor stays out.
    PlaceCursor(500, 500);
    T_NAV_vSetMapOffset();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(100, Get(FCID_SCON));
    EXPECT_TRUE(Active());
    // Menu mailbox unset so later tests send no menu messages here; the drain frees what is left.
    H_DATABASE_vDeleteEntry(FCID_TMNU);
    DrainMenus(M_PLUMEO);
}

// Which panes are the engine's; the columns are MyView, ChartView,
// ChartCursorView, ChartMainView, BirdsEyeView, BirdsEyeCursorView,
// ChartPlusChartView, ChartPlusChartLeftView, InstrumentView.
TEST(NavViewTable, EachTestForEachPane)
{
    // Not a fixture test, so the database is reset by hand at the start and again at the end.
    H_DATABASE_vInit();
    const struct {
        S32 view, split;
        const char* answers;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "111100000"},
        {CHART_ICE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "111100000"},
        {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "100011000"},
        {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "111100000"},
        {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "010000000"},
        {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "100000000"},
        {CHART_PLUS_2D_ICE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "000000000"},
        {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "110011000"},
        {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "111110000"},
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "111000110"},
        {CHART_PLUS_CHART_ICE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "111100100"},
        {BIG_DIGITS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "100011000"},
        {CHART_BIG_DIGITS_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "111100000"},
        {NO_INFO_CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "111100000"},
        {BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "100000000"},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "110011001"},
        {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "111100001"},
        {CHART_INSTRUMENT_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "111100001"},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, "111000110"},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, "000000100"},
        {SONAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW, "000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " split " << c.split);
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, c.view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_CVAS, c.split, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        // With -3 as view and split each test reads the current "CVEW" and "CVAS"; the checks
        // below compare this to naming the same pane.
        const BOOLEAN got[] = {T_NAV_bIsMyView(-3, -3),
                               T_NAV_bIsMyChartView(-3),
                               T_NAV_bIsMyChartCursorView(-3, -3),
                               T_NAV_bIsMyChartMainView(-3, -3),
                               T_NAV_bIsMyBirdsEyeView(-3),
                               T_NAV_bIsMyBirdsEyeCursorView(-3, -3),
                               T_NAV_bIsMyChartPlusChartView(-3),
                               T_NAV_bIsMyChartPlusChartLeftView(-3, -3),
                               T_NAV_bIsMyInstrumentView(-3)};
        std::string answers;
        // One character per test, in the column order given above.
        for (BOOLEAN b : got)
            answers += b ? '1' : '0';
        EXPECT_EQ(c.answers, answers);
        // Named explicitly, the same answers for the two-argument tests.
        EXPECT_EQ(got[0], T_NAV_bIsMyView(c.view, c.split));
        EXPECT_EQ(got[2], T_NAV_bIsMyChartCursorView(c.view, c.split));
        EXPECT_EQ(got[5], T_NAV_bIsMyBirdsEyeCursorView(c.view, c.split));
    }
    // A named pane is taken as given, whatever is current.
    EXPECT_TRUE(T_NAV_bIsMyChartCursorView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW));
    // The left of chart plus bird's-eye is not a chart cursor pane though the right is, and it is
    // a bird's-eye cursor pane.
    EXPECT_FALSE(T_NAV_bIsMyChartCursorView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW));
    EXPECT_TRUE(T_NAV_bIsMyBirdsEyeCursorView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW));
    // Leaves an empty database for whatever runs next.
    H_DATABASE_vInit();
}

// The waypoint under the cursor gets its express list on the current pane,
// unless it is the last created one, which has its own.
TEST_F(CursorTest, CursorWaypointExpressListOnTheCurrentPane)
{
    // Menu mailbox routed here, as in the map offset test.
    H_DATABASE_bUpdateEverythingU32(FCID_TMNU, M_PLUMEO, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    DrainMenus(M_PLUMEO);
    const U16 w = AddLinked(Wpt("UNDER", 10, 10));
    View(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
    // Sets "ICWP" and registers the express list for the current pane.
    T_NAV_vUpdateCursorWaypoint(w);
    EXPECT_EQ((S32)w, Get(FCID_ICWP));
    std::vector<MenuChange> m = DrainMenus(M_PLUMEO);
    // Each Cursor_Waypoint registration names the current view and split, with MENU_MARK.
    ASSERT_TRUE(Has(m, CMD_ID_REGISTER_MENU_ITEM, &Cursor_Waypoint));
    for (const MenuChange& c : m) {
        if (c.name != &Cursor_Waypoint)
            continue;
        EXPECT_EQ(CHART_PLUS_CHART_VIEW_PRIORITY, c.view);
        EXPECT_EQ(SPLIT_LEFT_WINDOW, c.split);
        EXPECT_EQ(MENU_MARK, c.id);
    }

    // The chart view's pane is its full window, whatever "CVAS" says.
    View(CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    // kNone clears the waypoint and unregisters the list, naming the full window for the chart
    // view though "CVAS" says right.
    T_NAV_vUpdateCursorWaypoint(kNone);
    EXPECT_EQ((S32)kNone, Get(FCID_ICWP));
    m = DrainMenus(M_PLUMEO);
    ASSERT_TRUE(Has(m, CMD_ID_UNREGISTER_MENU_ITEM, &Cursor_Waypoint));
    for (const MenuChange& c : m)
        EXPECT_TRUE(c.name != &Cursor_Waypoint || c.split == SPLIT_FULL_WINDOW);

    // With "CLWC" set to w, w counts as the last created waypoint, so no Cursor_Waypoint list is
    // registered for it.
    H_DATABASE_bUpdateEverythingU32(FCID_CLWC, w, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NAV_vUpdateCursorWaypoint(w);
    EXPECT_FALSE(Has(DrainMenus(M_PLUMEO), CMD_ID_REGISTER_MENU_ITEM, &Cursor_Waypoint));
    // Menu mailbox unset before the fixture tears down.
    H_DATABASE_vDeleteEntry(FCID_TMNU);
}

} // namespace

// The speed task on the manual clock: its steps run on the test thread, the
// paddle wheel is a pulse-count file under a temporary device root, the menu
// task a recording mailbox. Water speed from the second valid reading, the
// trip log's steps and seconds, the first speed's registrations, the
// demonstration's walk, the inline test, the reset (run by the speed task
// itself) and the settings.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_speed_internal.h"
#include "support/t_support.h"
#include "ui/u_info_internal.h"
#include "ui/u_menu.h"

namespace {

constexpr MBOX kFakeMenu = M_MENU;
constexpr double kKnot = 1852.0 / 3600.0;

// The paddle wheel's conversion as written down for the unit: knots per
// pulse a second, by bands of ten pulses a second.
double PaddleSpeed(U32 pulsesPerSecond)
{
    static const double factor[11] = {2.206389, 2.002723, 1.765111, 1.629334, 1.700742, 1.833,
                                      1.866945, 1.866945, 1.900889, 1.934801, 1.918803};
    U32 band = (pulsesPerSecond - 1) / 10;
    if (band > 10)
        band = 10;
    return pulsesPerSecond * factor[band] * 0.1 * kKnot;
}

struct MenuItem {
    MENU_TEXT name;
    MENU_TEXT tab;
    S32 priority;
    MENU_USER_LEVEL level;
    MENU_DESCRIPTOR d;
};

// A driven random source for the demonstration.
std::vector<int> s_rand;
size_t s_randAt = 0;
int ScriptedRand() { return s_rand[s_randAt++ % s_rand.size()]; }

void FakeBox(BITMAP*, POINT, S32, U32) {}

class SpeedTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
            L_MBOX_DefineSema(M_SPEED, SEMA_MBOX_SPEED);
        });
        L_CLOCK_UseManualClock(TRUE);
        const char* old = getenv("TARROW_DEVROOT");
        m_oldRoot = old ? old : "";
        m_root = tsupport::MakeTempDir("speed");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        mkdir((m_root + "/dev").c_str(), 0755);
        m_count = 0;
        WriteCount();
        T_SPEED_vSetTripLogBoxHook(FakeBox);
        H_DATABASE_vInit();
        Drain();
    }
    void TearDown() override
    {
        tspeed::ResetState();
        T_SPEED_vSetTripLogBoxHook(nullptr);
        Drain();
        if (m_oldRoot.empty())
            unsetenv("TARROW_DEVROOT");
        else
            setenv("TARROW_DEVROOT", m_oldRoot.c_str(), 1);
        tsupport::RemoveTree(m_root);
    }
    static void Drain()
    {
        for (MBOX b : {(MBOX)M_SPEED, kFakeMenu})
            while (MsgHeader* m = L_MBOX_Receive(b))
                H_MEMORY_vFree(m);
        for (const SEMA* s = T_SPEED_pWaitList(); *s != 0; s++)
            L_SEMA_SetPending(*s);
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_INFOBOX_UPDATE);
        // The box requests are kept for the unit's life; each case is a new one.
        uinfo::s_requests = {};
    }

    // The task started in `state` on a fresh dictionary, then told the
    // system runs; the menu task and the five boxes (box 4 free) are there.
    void Start(SYSTEM_STATE state = STATE_NORMAL_RUN, bool run = true)
    {
        Put(FCID_TMNU, kFakeMenu, D_MAILBOX);
        const FOURCHARID boxes[] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4, FCID_SIS5};
        for (int i = 0; i < 5; i++)
            Put(boxes[i], i == 3 ? 0 : FCID_BSOG, D_FCID);
        H_SYSSTATE_bSet(state, P_NORMAL);
        T_SPEED_vInit();
        if (run)
            Send(CMD_ID_RUN_SYSTEM);
        Pump();
    }
    static void Put(FOURCHARID id, U32 v, DATA_TYPE t = D_UNKNOWN, U32 prio = P_NORMAL)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, prio, t, nullptr, DB_NEVER_EXPIRES);
    }
    static void Sog(float v)
    {
        H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, v, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    }
    static void Send(CMD_ID cmd)
    {
        auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        m->Cmd = cmd;
        L_MBOX_Send(M_SPEED, &m->msghdr, 3, 0);
    }
    // Serves every semaphore of the wait list now signalled.
    static void Pump()
    {
        for (bool any = true; any;) {
            any = false;
            for (const SEMA* s = T_SPEED_pWaitList(); *s != 0; s++)
                if (L_SEMA_bSignalled(*s)) {
                    L_SEMA_SetPending(*s);
                    T_SPEED_vHandleSemaphore(*s);
                    any = true;
                }
        }
    }
    // `n` seconds of the poll timer, the wheel turning `pulses` a second.
    void Seconds(int n, U32 pulses = 0)
    {
        for (int i = 0; i < n; i++) {
            m_count += pulses;
            WriteCount();
            L_CLOCK_Advance(1000);
            Pump();
        }
    }
    void WriteCount()
    {
        FILE* f = fopen((m_root + "/dev/paddlewheel").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(&m_count, sizeof m_count, 1, f);
        fclose(f);
    }
    static bool Exists(FOURCHARID id) { return H_DATABASE_bFetch(id, nullptr, nullptr, nullptr) == TRUE; }
    static float F(FOURCHARID id, BOOLEAN* valid = nullptr)
    {
        float v = -1.0f;
        EXPECT_TRUE(H_DATABASE_bFetchFloat(id, &v, valid, nullptr)) << id;
        return v;
    }
    static U32 U(FOURCHARID id)
    {
        U32 v = 0xDEAD;
        EXPECT_TRUE(H_DATABASE_bFetchU32(id, &v, nullptr, nullptr)) << id;
        return v;
    }
    static bool Valid(FOURCHARID id)
    {
        BOOLEAN valid = FALSE;
        return H_DATABASE_bFetch(id, nullptr, &valid, nullptr) && valid;
    }
    static std::vector<MenuItem> MenuItems()
    {
        std::vector<MenuItem> out;
        while (MsgHeader* m = L_MBOX_Receive(kFakeMenu)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
                auto* r = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
                out.push_back({r->descriptor.pMenuName, r->pTabName, r->descriptor.menuPriority,
                               r->descriptor.menuUserLevel, r->descriptor});
            }
            H_MEMORY_vFree(m);
        }
        return out;
    }
    static bool Clicked(SEMA s)
    {
        const bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
        L_SEMA_SetPending(s);
        return was;
    }
    static tspeed::SpeedTask& S() { return tspeed::State(); }

    std::string m_root, m_oldRoot;
    U32 m_count = 0;
};

TEST_F(SpeedTask, DefaultsYieldToRestoredSettingsUntilAFactoryReset)
{
    Put(FCID_SUSP, U_KNOTS, D_UNITS, P_NVR);
    H_DATABASE_bUpdateEverythingS32(FCID_SCAS, -7, P_NVR, D_PERCENT, nullptr, DB_NEVER_EXPIRES);
    Start();
    EXPECT_EQ(U(FCID_TSPD), (U32)M_SPEED);
    EXPECT_EQ(U(FCID_SUSP), (U32)U_KNOTS);
    EXPECT_EQ(U(FCID_SUDS), (U32)U_STAT_MILES);
    EXPECT_EQ((S32)U(FCID_SCAS), -7);
    EXPECT_EQ(S().s32SpeedCalibration, -7);
    EXPECT_EQ(U(FCID_SFSP), (U32)FALSE);

    // A calibration chosen in the menu reaches the task by its subscription.
    H_DATABASE_bUpdateValueS32(FCID_SCAS, 12, P_NORMAL);
    Pump();
    EXPECT_EQ(S().s32SpeedCalibration, 12);

    H_DATABASE_bUpdateValueBoolean(FCID_SFSP, TRUE, P_NORMAL);
    Send(CMD_ID_RESET_POS);
    Pump();
    EXPECT_EQ(U(FCID_SUSP), (U32)U_MPH);
    EXPECT_EQ(U(FCID_SUDS), (U32)U_STAT_MILES);
    EXPECT_EQ((S32)U(FCID_SCAS), 0);
    EXPECT_EQ(S().s32SpeedCalibration, 0);
    EXPECT_EQ(U(FCID_SFSP), (U32)FALSE);
    DB_ATTRIBUTES a;
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_SCAS, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_PERCENT);
}

// Before the system runs only the inline test's state starts the polls; a
// shut-down task polls no more.
TEST_F(SpeedTask, PollsOnlyOnceTheSystemRuns)
{
    struct Case {
        SYSTEM_STATE state;
        bool polls;
    } cases[] = {{STATE_NORMAL_RUN, false}, {STATE_POINT_OF_SALE, false}, {STATE_INLINE_TEST, true}};
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        Sog(2.0f);
        Start(c.state, false);
        Seconds(2);
        EXPECT_EQ(Exists(FCID_ISPD), c.polls) << c.state;
        EXPECT_EQ(S().bInlinetest_mode == TRUE, c.polls) << c.state;
        tspeed::ResetState();
        Drain();
    }
    H_DATABASE_vInit();
    Sog(2.0f);
    Start(STATE_NORMAL_RUN, false);
    Send(CMD_ID_RUN_SYSTEM);
    Seconds(3);
    EXPECT_FLOAT_EQ(F(FCID_STLD), 4.0f);
    Send(CMD_ID_SHUTDOWN);
    Pump();
    Seconds(3);
    EXPECT_FLOAT_EQ(F(FCID_STLD), 4.0f);
}

// A lone valid reading may be a glitch: a wheel that gives valid and
// invalid readings in turn never publishes water speed; two in a row do,
// calibrated, and only then the calibration menu and the box appear.
TEST_F(SpeedTask, WaterSpeedFromTheSecondValidReadingOn)
{
    Start();
    Seconds(1); // the wheel's first reading only starts its stopwatch
    for (int i = 0; i < 6; i++) {
        Seconds(1, 20);
        Seconds(1, 1000); // above 50 m/s: not valid
    }
    EXPECT_FALSE(Exists(FCID_ISTW));
    EXPECT_FALSE(Exists(FCID_BSTW));
    for (const MenuItem& m : MenuItems())
        EXPECT_NE(m.priority, MENU_SPEED_CALIBRATION);

    H_DATABASE_bUpdateValueS32(FCID_SCAS, 10, P_NORMAL);
    Seconds(1, 20);
    EXPECT_FALSE(Exists(FCID_ISTW));
    L_SEMA_SetPending(SEMA_INFOBOX_UPDATE);
    Seconds(1, 20);
    BOOLEAN valid = FALSE;
    EXPECT_NEAR(F(FCID_ISTW, &valid), PaddleSpeed(20) * 1.1, 1e-4);
    EXPECT_TRUE(valid);
    EXPECT_EQ(U(FCID_BSTW), FCID_ISTW);
    DB_ATTRIBUTES a;
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_BSTW, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_FCID);
    EXPECT_EQ(a.ppcText, &Water_Speed);
    EXPECT_TRUE(Clicked(SEMA_INFOBOX_UPDATE));
    int calibration = 0;
    for (const MenuItem& m : MenuItems()) {
        if (m.priority != MENU_SPEED_CALIBRATION)
            continue;
        calibration++;
        EXPECT_EQ(m.name, &Speed_Calibration);
        EXPECT_EQ(m.tab, &::Setup);
        EXPECT_EQ(m.level, M_ADVANCED);
        EXPECT_EQ(m.d.control, M_PROGRESS_BAR);
        EXPECT_EQ(m.d.parameters.progressBar.FourCharId, FCID_SCAS);
        EXPECT_EQ(m.d.parameters.progressBar.valueStrSuffix, &Percent);
        EXPECT_EQ(m.d.parameters.progressBar.pLimits[0].fMinimum, -20.0f);
        EXPECT_EQ(m.d.parameters.progressBar.pLimits[0].fMaximum, 20.0f);
        EXPECT_EQ(m.d.parameters.progressBar.pLimits[0].fIncrement, 1.0f);
    }
    EXPECT_EQ(calibration, 1);
    Seconds(1, 30);
    EXPECT_NEAR(F(FCID_ISTW), PaddleSpeed(30) * 1.1, 1e-4);
    for (const MenuItem& m : MenuItems())
        EXPECT_NE(m.priority, MENU_SPEED_CALIBRATION) << "registered once";
}

// With a valid speed over ground the trip log takes it, whatever the
// wheel says; the wheel still gives the water speed.
TEST_F(SpeedTask, GpsSpeedFeedsTheTripLogWhileTheWheelGivesWaterSpeed)
{
    Start();
    Sog(3.0f);
    Seconds(4, 20);
    EXPECT_FLOAT_EQ(F(FCID_ISPD), 3.0f);
    EXPECT_NEAR(F(FCID_ISTW), PaddleSpeed(20), 1e-4);
    EXPECT_NEAR(F(FCID_STLD), 9.0f, 1e-4); // three steps after the first speed
    // Without a fix the wheel's speed goes on.
    H_DATABASE_vDeleteEntry(FCID_ISOG);
    Seconds(1, 20);
    EXPECT_NEAR(F(FCID_ISPD), PaddleSpeed(20), 1e-4);
    EXPECT_NEAR(F(FCID_STLD), 9.0 + PaddleSpeed(20), 1e-3);
}

// Each step adds speed times the milliseconds since the last and counts
// whole seconds, the rest kept for the next; the first speed adds nothing.
TEST_F(SpeedTask, TripStepsCountDistanceAndWholeSeconds)
{
    struct Case {
        const char* what;
        std::vector<TICKS> steps;
        float metres;
        U32 seconds;
        TICKS left;
    } cases[] = {
        {"three steps at 2 m/s", {1000, 1000, 1000}, 6.0f, 3, 0},
        {"999 ms then 1002 ms", {999, 1002}, 4.002f, 2, 1},
        {"short steps", {400, 400, 400}, 2.4f, 1, 200},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        Start();
        Sog(2.0f);
        T_SPEED_vPollSensor();
        EXPECT_FLOAT_EQ(F(FCID_STLD), 0.0f) << c.what;
        EXPECT_EQ(U(FCID_STLT), 0u) << c.what;
        for (TICKS ms : c.steps) {
            L_CLOCK_Advance(ms);
            T_SPEED_vPollSensor();
        }
        EXPECT_NEAR(F(FCID_STLD), c.metres, 1e-4) << c.what;
        EXPECT_EQ(U(FCID_STLT), c.seconds) << c.what;
        EXPECT_EQ(S().nExcessTicks, c.left) << c.what;
        EXPECT_NEAR(F(FCID_ITLS), c.metres / (c.seconds + c.left * 0.001), 1e-5) << c.what;
        tspeed::ResetState();
        Drain();
    }
}

// The first speed registers the unit menus and the reset, offers the trip
// box and asks once for the speed box; the log goes on from what was stored.
TEST_F(SpeedTask, FirstSpeedRegistersMenusAndContinuesTheStoredLog)
{
    H_DATABASE_bUpdateEverythingFloat(FCID_STLD, 100.0f, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Put(FCID_STLT, 50, D_UNKNOWN, P_NVR);
    Start();
    MenuItems();
    Sog(2.0f);
    Seconds(1);
    EXPECT_FLOAT_EQ(F(FCID_ITLS), 2.0f);
    EXPECT_FLOAT_EQ(F(FCID_STLD), 100.0f);
    DB_ATTRIBUTES a;
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_STLD, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_DISTANCE);
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_ISPD, nullptr, nullptr, &a));
    EXPECT_EQ(a.u32TimeOut, 2u);
    void* box = nullptr;
    ASSERT_TRUE(H_DATABASE_bFetchVoidPointer(FCID_BTLX, &box, nullptr, &a));
    EXPECT_EQ(box, reinterpret_cast<void*>(FakeBox));
    EXPECT_EQ(a.DataType, D_POINTER);
    EXPECT_EQ(a.ppcText, &Triplog);
    EXPECT_EQ(U(FCID_SIS4), FCID_BSPD);
    EXPECT_EQ(U(FCID_SFSP), (U32)TRUE);

    std::vector<MenuItem> items = MenuItems();
    ASSERT_EQ(items.size(), 3u);
    const MENU_TEXT* speedNames = items[0].d.parameters.selectionBox.pSelectionList;
    const U32* speedValues = items[0].d.parameters.selectionBox.pSelectionValueArray;
    EXPECT_EQ(items[0].name, &Units_Speed);
    EXPECT_EQ(items[0].priority, MENU_UNITS_SPEED);
    EXPECT_EQ(items[0].level, M_BASIC);
    EXPECT_EQ(items[0].d.parameters.selectionBox.FourCharId, FCID_SUSP);
    ASSERT_EQ(items[0].d.parameters.selectionBox.numberSelections, 3u);
    EXPECT_EQ((std::vector<MENU_TEXT>(speedNames, speedNames + 3)),
              (std::vector<MENU_TEXT>{&kph_LC, &mph_LC, &kts_LC}));
    EXPECT_EQ((std::vector<U32>(speedValues, speedValues + 3)), (std::vector<U32>{7, 6, 5}));
    const MENU_TEXT* distNames = items[1].d.parameters.selectionBox.pSelectionList;
    const U32* distValues = items[1].d.parameters.selectionBox.pSelectionValueArray;
    EXPECT_EQ(items[1].name, &Units_Distance);
    EXPECT_EQ(items[1].priority, MENU_UNITS_DISTANCE);
    EXPECT_EQ(items[1].level, M_BASIC);
    EXPECT_EQ(items[1].d.parameters.selectionBox.FourCharId, FCID_SUDS);
    ASSERT_EQ(items[1].d.parameters.selectionBox.numberSelections, 4u);
    EXPECT_EQ((std::vector<MENU_TEXT>(distNames, distNames + 4)),
              (std::vector<MENU_TEXT>{&Meters_Kilometers, &Meters_Nautical_Miles, &Feet_Statute_Miles,
                                      &Feet_Nautical_Miles}));
    EXPECT_EQ((std::vector<U32>(distValues, distValues + 4)), (std::vector<U32>{4, 33, 2, 32}));
    EXPECT_EQ(items[2].name, &Triplog_Reset);
    EXPECT_EQ(items[2].priority, MENU_RESET_TRIP_LOG);
    EXPECT_EQ(items[2].level, M_ADVANCED);
    EXPECT_EQ(items[2].d.parameters.action.pt2Function, T_SPEED_vResetTripLog);
    EXPECT_TRUE(items[2].d.parameters.action.confirm);
    for (const MenuItem& m : items)
        EXPECT_EQ(m.tab, &::Setup);

    Seconds(2);
    EXPECT_FLOAT_EQ(F(FCID_STLD), 104.0f);
    EXPECT_EQ(U(FCID_STLT), 52u);
    EXPECT_TRUE(MenuItems().empty()) << "registered once";
}

// The speed box is asked for once in the unit's life, and again at every
// demonstration; without a trip-log drawing no trip box is offered.
TEST_F(SpeedTask, SpeedBoxAskedForUnlessPlacedOutsideTheDemonstration)
{
    struct Case {
        SYSTEM_STATE state;
        BOOLEAN placed;
        U32 box4;
    } cases[] = {
        {STATE_NORMAL_RUN, FALSE, FCID_BSPD},
        {STATE_NORMAL_RUN, TRUE, 0},
        {STATE_POINT_OF_SALE, TRUE, FCID_BSPD},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        T_SPEED_vSetTripLogBoxHook(nullptr);
        H_DATABASE_bUpdateEverythingBoolean(FCID_SFSP, c.placed, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Start(c.state);
        Sog(2.0f);
        Seconds(1);
        EXPECT_EQ(U(FCID_SIS4), c.box4) << c.state << " " << (int)c.placed;
        EXPECT_FALSE(Exists(FCID_BTLX));
        tspeed::ResetState();
        Drain();
    }
}

// No speed from either source: nothing is written, and the two speeds run
// out after their 2 s and 4 s.
TEST_F(SpeedTask, WithoutASpeedNothingIsUpdatedAndTheSpeedsExpire)
{
    Start();
    Sog(2.0f);
    Seconds(1);
    Seconds(3, 20);
    ASSERT_TRUE(Valid(FCID_ISTW));
    H_DATABASE_vDeleteEntry(FCID_ISOG);
    const float metres = F(FCID_STLD);
    const U32 seconds = U(FCID_STLT);
    Seconds(2, 1000);
    EXPECT_FLOAT_EQ(F(FCID_STLD), metres);
    EXPECT_EQ(U(FCID_STLT), seconds);
    EXPECT_FALSE(Valid(FCID_ISPD));
    EXPECT_TRUE(Valid(FCID_ISTW));
    Seconds(2, 1000);
    EXPECT_FALSE(Valid(FCID_ISTW));
}

// The demonstration without a sensor walks the speed by a random step a
// second, back to 4.0 when it leaves 4.0 .. 9.9; the walk is the water
// speed and the trip log's speed.
TEST_F(SpeedTask, DemonstrationWalksBetweenFourAndNinePointNine)
{
    Start(STATE_POINT_OF_SALE);
    struct Step {
        int rand;
        float speed;
    } walk[] = {{0, 5.25f}, {10, 6.5f}, {1, 7.5f}, {12, 8.25f}, {3, 8.75f}, {0, 4.0f}, {5, 4.0f}, {14, 4.25f},
                {9, 4.0f}, {6, 4.0f}, {4, 4.25f}, {8, 4.0f}, {2, 4.75f}, {7, 4.0f}};
    for (const Step& s : walk) {
        s_rand = {s.rand};
        s_randAt = 0;
        S().pfnRand = ScriptedRand;
        EXPECT_FLOAT_EQ(T_SPEED_fSimulateSpeed(), s.speed) << s.rand;
    }

    H_DATABASE_vInit();
    tspeed::ResetState();
    Drain();
    Start(STATE_POINT_OF_SALE);
    srand(7);
    float low = 100, high = 0, lastWater = 0;
    double metres = 0;
    for (int i = 0; i < 300; i++) {
        Seconds(1);
        if (!Exists(FCID_ISTW))
            continue;
        lastWater = F(FCID_ISTW);
        low = std::min(low, lastWater);
        high = std::max(high, lastWater);
        EXPECT_FLOAT_EQ(F(FCID_ISPD), lastWater);
        metres += lastWater;
    }
    EXPECT_GE(low, 4.0f);
    EXPECT_LE(high, 9.9f);
    EXPECT_GT(high, 7.0f) << "the walk goes somewhere";
    EXPECT_NEAR(F(FCID_STLD), metres, 1e-3 * metres);
    EXPECT_EQ(U(FCID_STLT), 299u);
}

// The inline test takes every valid reading as the second in a row.
TEST_F(SpeedTask, InlineTestPublishesTheFirstValidReading)
{
    Start(STATE_INLINE_TEST);
    Seconds(1);
    EXPECT_FALSE(Exists(FCID_ISTW));
    Seconds(1, 1000);
    Seconds(1, 25);
    EXPECT_NEAR(F(FCID_ISTW), PaddleSpeed(25), 1e-4);
}

// The reset comes from the menu task while the speed task steps the log: it
// is done by the speed task, so no step writes back the totals from before
// it. The click is at once; the leftover milliseconds stay.
TEST_F(SpeedTask, TripLogResetIsDoneByTheSpeedTask)
{
    Start();
    Sog(2.0f);
    T_SPEED_vPollSensor();
    L_CLOCK_Advance(3400);
    T_SPEED_vPollSensor();
    ASSERT_NEAR(F(FCID_STLD), 6.8f, 1e-4);

    T_SPEED_vResetTripLog();
    EXPECT_TRUE(Clicked(SEMA_KEYCLICK_GOOD));
    EXPECT_NEAR(S().fTimeLogDistance, 6.8f, 1e-4) << "the menu task touches none of the speed task's totals";
    EXPECT_NEAR(F(FCID_STLD), 6.8f, 1e-4);
    EXPECT_EQ(U(FCID_STLT), 3u);

    // A step that comes first is wiped by the reset after it.
    L_CLOCK_Advance(500);
    T_SPEED_vPollSensor();
    Pump();
    EXPECT_FLOAT_EQ(F(FCID_STLD), 0.0f);
    EXPECT_EQ(U(FCID_STLT), 0u);
    EXPECT_EQ(S().nExcessTicks, 900u);
    // The next step counts from zero.
    L_CLOCK_Advance(1000);
    T_SPEED_vPollSensor();
    EXPECT_NEAR(F(FCID_STLD), 2.0f, 1e-5);
    EXPECT_EQ(U(FCID_STLT), 1u);

    // Reset taken before a step: the step adds to zero.
    T_SPEED_vResetTripLog();
    Pump();
    L_CLOCK_Advance(1000);
    T_SPEED_vPollSensor();
    EXPECT_NEAR(F(FCID_STLD), 2.0f, 1e-5);
    EXPECT_EQ(U(FCID_STLT), 1u);
}

} // namespace

// The water-temperature task on the test thread: the thermistor table, the
// first reading's items and menus, offsets and the unit switch, readings
// out of range or too wide, the alarm's band and hysteresis, the start
// delay, the demonstration's cycle and the set point's "Off".
#include <gtest/gtest.h>

#include <math.h>

#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/l_clock.h"
#include "sensors/t_temp_internal.h"
#include "sensortask_support.h"
#include "ui/u_info_internal.h"

using namespace sensortest;
using ttemp::s_fWaterTempLookup;

namespace {

// The table is checked three ways: the listed entries must match exactly, the middle of the table
// must fall smoothly, and the accepted temperature band must map to one unbroken run of indices.
// Entries 0 to 66 all hold 99.9, and entry 1023 (-65.0) sits above entry 1022 (-83.96), so neither
// end is strictly falling.
TEST(WaterTempTable, AnchorsExactAndFallingBetween)
{
    // EXPECT_EQ compares the floats bit for bit, so each literal must be written just as the table
    // stores it.
    struct Row {
        int index;
        float celsius;
    } rows[] = {{0, 99.9f},     {66, 99.9f},    {67, 99.89f},   {100, 85.37f},  {116, 80.12f},  {117, 79.82f},
                {150, 71.11f},  {200, 61.05f},  {256, 52.3f},   {300, 46.54f},  {400, 35.51f},  {512, 24.95f},
                {600, 17.14f},  {650, 12.69f},  {700, 8.1f},    {768, 1.4f},    {800, -2.04f},  {850, -8.05f},
                {900, -15.34f}, {925, -19.83f}, {926, -20.03f}, {950, -25.3f},  {1000, -44.19f}, {1022, -83.96f},
                {1023, -65.0f}};
    for (const Row& r : rows)
        EXPECT_EQ(s_fWaterTempLookup[r.index], r.celsius) << r.index;
    // The loop stops at i = 1021 so that i + 1 reaches 1022 at most. This keeps the rise from 1022
    // to 1023 out of the falling check.
    for (int i = 67; i < 1022; i++) {
        EXPECT_LT(s_fWaterTempLookup[i + 1], s_fWaterTempLookup[i]) << i;
        // Whole hundredths, and no jump a smooth curve would not make.
        EXPECT_NEAR(s_fWaterTempLookup[i] * 100.0, round(s_fWaterTempLookup[i] * 100.0), 1e-3) << i;
        // A step of 2.5 °C or more between neighbours fails the test. The largest listed gap, near
        // index 1000, falls well short of that.
        EXPECT_LT(s_fWaterTempLookup[i] - s_fWaterTempLookup[i + 1], 2.5f) << i;
    }
    // Readings in the accepted range come from indices 117 to 925.
    for (int i = 0; i < 1024; i++)
        EXPECT_EQ(s_fWaterTempLookup[i] > -20.0f && s_fWaterTempLookup[i] < 80.0f, i >= 117 && i <= 925) << i;
}

// The converter uses the top ten bits of a 16-bit sample as the table index. 32768 >> 6 = 512
// gives 24.95, and 0xFFFF >> 6 = 1023 gives -65.0. Any bit above bit 15 makes it return FALSE.
TEST(WaterTempTable, SamplesWiderThanSixteenBitsAreRefused)
{
    // It is checked only after the calls that return TRUE.
    float c = 0;
    EXPECT_TRUE(T_TEMP_bSampleToCelsius(32768, &c));
    EXPECT_EQ(c, 24.95f);
    EXPECT_TRUE(T_TEMP_bSampleToCelsius(0xFFFF, &c));
    EXPECT_EQ(c, -65.0f);
    // 0x10000 is the first value that needs a seventeenth bit.
    EXPECT_FALSE(T_TEMP_bSampleToCelsius(0x10000, &c));
    EXPECT_FALSE(T_TEMP_bSampleToCelsius(0xFFFF0, &c));
}

// The sample whose table value is nearest to `celsius`.
U32 SampleFor(float celsius)
{
    // The search covers only the accepted indices 117 to 925. Because the comparison is strict, a
    // tie keeps the lower index.
    int best = 117;
    for (int i = 117; i <= 925; i++)
        if (fabsf(s_fWaterTempLookup[i] - celsius) < fabsf(s_fWaterTempLookup[best] - celsius))
            best = i;
    // Shifting back by 6 rebuilds a sample that the converter maps to the same index. For example,
    // 24.95 °C gives index 512 and so sample 32768.
    return (U32)best << 6;
}

// Runs the water-temperature task's message handler directly on the test thread, with a fresh
// dictionary, a manual clock and an emptied mailbox for each test.
class TempTask : public ::testing::Test {
protected:
    // Both semaphores are made pending first, so a later L_SEMA_bSignalled shows a signal given by
    // the task itself.
    void SetUp() override
    {
        InitKernelOnce();
        L_CLOCK_UseManualClock(TRUE);
        FreshDictionary();
        Drain(M_WTEMP);
        L_SEMA_SetPending(SEMA_TEMP_INIT);
        L_SEMA_SetPending(SEMA_INFOBOX_UPDATE);
        uinfo::s_requests = {};
        // Box 1 free, the others taken.
        const FOURCHARID boxes[] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4, FCID_SIS5};
        // Box 1 gets 0 and boxes 2 to 5 get FCID_BSOG. The first reading's box can therefore only
        // land in SIS1, as the first-reading test expects.
        for (int i = 0; i < 5; i++)
            H_DATABASE_bUpdateEverythingU32(boxes[i], i == 0 ? 0 : FCID_BSOG, P_NORMAL, D_FCID, nullptr,
                                            DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        Drain(M_WTEMP);
        DrainRecorders();
        // Task state is reset after the mailbox is drained, so the next test starts from a state
        // with no sensor seen.
        ttemp::ResetState();
        uinfo::s_requests = {};
    }
    // The language set is written before T_TEMP_vInit. The default unit is chosen from it: set 1
    // gives Celsius, and sets 0 and 2 give Fahrenheit.
    void Start(SYSTEM_STATE state = STATE_NORMAL_RUN, U32 languageSet = 1)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_SLNS, languageSet, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_SYSSTATE_bSet(state, P_NORMAL);
        T_TEMP_vInit();
        // The run command only queues a message; Serve below is what hands it to the task.
        Send(M_WTEMP, CMD_ID_RUN_SYSTEM);
        Serve();
    }
    // Handles every queued message until the mailbox is empty, including the new-data messages
    // caused by the task's own dictionary writes.
    static void Serve()
    {
        while (MsgHeader* m = L_MBOX_Receive(M_WTEMP))
            T_TEMP_vHandleMessage(m);
    }
    // The input is written with a 4000 ms time-out. The task's reading carries twice that, 8000
    // ms.
    static void Sample(U32 s)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_AD00, s, P_NORMAL, D_UNKNOWN, nullptr, 4000);
        Serve();
    }
    static void Celsius(float c) { Sample(SampleFor(c)); }
    // 5001 ms puts the clock just past the 5000 ms start delay. The sample at 10 °C then starts
    // the alarm logic below every set point these tests use.
    static void PastStartDelay()
    {
        L_CLOCK_Advance(5001);
        Sample(SampleFor(10.0f));
    }
    // Only the paddlewheel sensor's control block is exercised here.
    static ttemp::TEMP_SENSOR_CONTROL& R1() { return ttemp::State().sTempControl[SENSOR_PADDLEWHEEL]; }
};

// Each language set is started on a clean dictionary and a reset task. The alarm window is half a
// degree in the active unit, so 0.5 °F appears as 0.5 × 5 / 9 ≈ 0.2777778 °C.
TEST_F(TempTask, StartWritesDefaultsByLanguageSetAndSignalsReady)
{
    struct Case {
        U32 languageSet;
        U32 unit;
    } cases[] = {{1, U_CELSIUS}, {0, U_FAHRENHEIT}, {2, U_FAHRENHEIT}};
    for (const Case& c : cases) {
        FreshDictionary();
        Start(STATE_NORMAL_RUN, c.languageSet);
        // TTEM publishes the task's own mailbox.
        EXPECT_EQ(U(FCID_TTEM), (U32)M_WTEMP);
        EXPECT_EQ(U(FCID_SUTE), c.unit);
        EXPECT_EQ(R1().eUnits, (UNIT_TYPE)c.unit);
        EXPECT_FLOAT_EQ(R1().fAlarmWindow, c.unit == U_CELSIUS ? 0.5f : 0.2777778f);
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_TEMP_INIT));
        // The semaphore is made pending again so the next case can see its own signal.
        L_SEMA_SetPending(SEMA_TEMP_INIT);
        // Before any reading, the units menu item is the only one registered.
        auto items = MenuItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].descriptor.pMenuName, &Units_Temp);
        EXPECT_EQ(items[0].descriptor.menuPriority, MENU_UNITS_TEMP);
        Drain(M_WTEMP);
        ttemp::ResetState();
    }
    // Restored settings win over the defaults.
    FreshDictionary();
    // A set point restored from NVR at P_NVR is kept by the start. Its nonzero value also turns
    // the alarm on, since 0 means "Off".
    H_DATABASE_bUpdateEverythingFloat(FCID_SATM, 20.0f, P_NVR, D_TEMPERATURE, nullptr, DB_NEVER_EXPIRES);
    Start();
    EXPECT_FLOAT_EQ(R1().fAlarmSetpoint, 20.0f);
    EXPECT_TRUE(R1().bAlarmEnabled);
}

TEST_F(TempTask, FirstReadingBringsItemsMenusAndBox)
{
    Start();
    // The units item is taken out of the way here, so the count below covers only what the first
    // reading registers.
    MenuItems();
    // The sensor counts as present only after a valid reading. An index outside the sensor range
    // (7) reports FALSE.
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(SENSOR_PADDLEWHEEL));
    // Sample 32768 is index 512, which is 24.95 °C.
    Sample(32768);
    EXPECT_TRUE(T_TEMP_bIsSensorPresent(SENSOR_PADDLEWHEEL));
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(SENSOR_TRANSDUCER));
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(7));
    EXPECT_EQ(U(FCID_IFTA), (U32)TRUE);
    DB_ATTRIBUTES a;
    BOOLEAN valid = FALSE;
    EXPECT_EQ(F(FCID_ITMP, &valid, &a), 24.95f);
    EXPECT_TRUE(valid);
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
    EXPECT_EQ(a.ppcText, &Temperature);
    EXPECT_EQ(a.u32TimeOut, 8000u); // twice the input's time-out
    EXPECT_EQ(F(FCID_ITMS), 24.95f);
    // Only ITMP and ITMS are written, and ITMT stays absent.
    EXPECT_FALSE(Exists(FCID_ITMT));
    EXPECT_EQ(U(FCID_BTMP), FCID_ITMP);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_INFOBOX_UPDATE));
    EXPECT_EQ(U(FCID_SIS1), FCID_BTMP);
    // SFTM records that the box has been placed, so a later start does not place it again.
    EXPECT_EQ(U(FCID_SFTM), (U32)TRUE);

    // The first reading adds two items: the offset slider under Setup at the advanced level, and
    // the alarm slider under Alarms.
    auto items = MenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].descriptor.menuPriority, MENU_TEMP_OFFSET);
    EXPECT_EQ(items[0].pTabName, &::Setup);
    EXPECT_EQ(items[0].descriptor.menuUserLevel, M_ADVANCED);
    const M_SLIDER_PARAMETERS& off = items[0].descriptor.parameters.slider;
    EXPECT_EQ(off.FourCharId, FCID_SCAT);
    EXPECT_FLOAT_EQ(off.pLimits[0].fMinimum, -10.0f);
    EXPECT_FLOAT_EQ(off.pLimits[0].fIncrement, 0.5f);
    EXPECT_EQ(items[1].descriptor.menuPriority, MENU_TEMPERATURE_ALARM);
    EXPECT_EQ(items[1].pTabName, &Alarms);
    const M_SLIDER_PARAMETERS& al = items[1].descriptor.parameters.slider;
    EXPECT_EQ(al.FourCharId, FCID_SATM);
    EXPECT_EQ(al.pCtrlTextLeft, &Off);
    // The alarm slider carries one limit entry for each unit, Fahrenheit first. Its left end is
    // labelled "Off".
    EXPECT_EQ(al.pLimits[0].Units, U_FAHRENHEIT);
    EXPECT_FLOAT_EQ(al.pLimits[0].fMinimum, 32.0f);
    EXPECT_FLOAT_EQ(al.pLimits[0].fMaximum, 120.0f);
    EXPECT_EQ(al.pLimits[1].Units, U_CELSIUS);
    EXPECT_FLOAT_EQ(al.pLimits[1].fMaximum, 50.0f);

    // Later readings only update the items.
    Sample(32768 + 64);
    // No items are registered again after the first reading.
    EXPECT_TRUE(MenuItems().empty());
    EXPECT_EQ(F(FCID_ITMP), s_fWaterTempLookup[513]);
}

// With SFTM already TRUE from NVR, the first reading neither writes box 1 nor asks the info task
// for anything.
TEST_F(TempTask, BoxPlacedOnceInTheUnitsLife)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID_SFTM, TRUE, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Start();
    Sample(32768);
    EXPECT_EQ(U(FCID_SIS1), 0u);
    EXPECT_EQ(uinfo::s_requests.nRequests, 0u);
}

// Index 116 (80.12) and index 926 (-20.03) lie just outside the band, sample 0 is index 0 (99.9),
// and the last two samples are wider than 16 bits. None of them writes ITMP or marks the sensor
// present.
TEST_F(TempTask, ReadingsOutOfRangeOrTooWideAreDropped)
{
    Start();
    for (U32 s : {116u << 6, 926u << 6, 0u, 0x10000u, 0xFFFFFu})
        Sample(s);
    EXPECT_FALSE(Exists(FCID_ITMP));
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(SENSOR_PADDLEWHEEL));
    // Index 117 (79.82 °C) is the highest accepted reading.
    Sample(117u << 6);
    EXPECT_EQ(F(FCID_ITMP), 79.82f);
    // A refused sample leaves the last good value in place.
    Sample(0x10000);
    EXPECT_EQ(F(FCID_ITMP), 79.82f);
    // A lost sample is ignored too.
    SendNewData(M_WTEMP, FCID_AD00, DB_DATA_U32(32768), FALSE);
    Serve();
    EXPECT_EQ(F(FCID_ITMP), 79.82f);
}

// The offset is stored in the active unit and converted on each unit change. 9 °F becomes 5 °C, so
// 24.95 + 5 = 29.95 °C.
TEST_F(TempTask, OffsetsFollowTheUnit)
{
    Start();
    // °F with an offset of +9 °F adds 5 °C.
    H_DATABASE_bUpdateValueU32(FCID_SUTE, U_FAHRENHEIT, P_NORMAL);
    Serve();
    H_DATABASE_bUpdateValueFloat(FCID_SCAT, 9.0f, P_NORMAL);
    Serve();
    Sample(32768);
    EXPECT_NEAR(F(FCID_ITMP), 29.95f, 1e-4);

    // From °C to °F and back: clamped going there, not coming back; the
    // same unit again changes nothing.
    H_DATABASE_bUpdateValueU32(FCID_SUTE, U_CELSIUS, P_NORMAL);
    Serve();
    // In each step the offset may be set first, then a unit is written. SCAT, SCAX and the control
    // block must then all hold the converted value.
    struct Step {
        float setOffset; // NAN: keep
        U32 unit;
        float stored;
    } steps[] = {{6.0f, U_FAHRENHEIT, 10.0f},
                 {NAN, U_CELSIUS, 5.5555556f},
                 {-3.0f, U_FAHRENHEIT, -5.4f},
                 {NAN, U_FAHRENHEIT, -5.4f}};
    for (const Step& s : steps) {
        if (!isnan(s.setOffset)) {
            H_DATABASE_bUpdateValueFloat(FCID_SCAT, s.setOffset, P_NORMAL);
            Serve();
        }
        H_DATABASE_bUpdateValueU32(FCID_SUTE, s.unit, P_NORMAL);
        Serve();
        EXPECT_FLOAT_EQ(F(FCID_SCAT), s.stored) << s.unit;
        EXPECT_FLOAT_EQ(F(FCID_SCAX), s.stored) << s.unit;
        EXPECT_FLOAT_EQ(R1().fCalibration, s.stored) << s.unit;
        // The hysteresis follows the unit in the same way as the window: 0.5 when in Celsius and
        // about 0.2777778 when in Fahrenheit.
        EXPECT_FLOAT_EQ(R1().fAlarmHysteresis, s.unit == U_FAHRENHEIT ? 0.2777778f : 0.5f);
    }
}

// Set point 20 °C, window and hysteresis 0.5 °C, from 15 °C upwards.
TEST_F(TempTask, AlarmBandAndHysteresis)
{
    // The existing alarm mails are taken out of the way after the set point is written, so each
    // step below sees only its own mails.
    Start();
    PastStartDelay();
    H_DATABASE_bUpdateValueFloat(FCID_SATM, 20.0f, P_NORMAL);
    Serve();
    AlarmMails();
    struct Step {
        float celsius;
        // The slots list the alarm mails caused by that one reading, in order.
        std::vector<int> slots;
    } steps[] = {
        {15.0f, {}}, {19.3f, {}}, {19.6f, {WATER_TEMPERATURE_ALARM}}, // T >= SP - W
        {20.0f, {}}, {20.9f, {}},                                     // inside the hysteresis
        {21.1f, {}},                                                  // above SP + W + H: waits to drop
        {20.4f, {WATER_TEMPERATURE_ALARM}},                           // T < SP + W
        {19.3f, {}}, {18.9f, {}},                                     // below SP - (W + H)
        {19.6f, {WATER_TEMPERATURE_ALARM}},
    };
    // Each step converts its temperature through SampleFor to the nearest table entry, so steps
    // land within a hundredth or so of the written value.
    for (const Step& s : steps) {
        Celsius(s.celsius);
        EXPECT_EQ(AlarmSlots(), s.slots) << s.celsius;
    }
    // Never withdrawn by the temperature; "Off" clears it.
    H_DATABASE_bUpdateValueFloat(FCID_SATM, 0.0f, P_NORMAL);
    Serve();
    auto slots = AlarmSlots();
    EXPECT_EQ(slots, (std::vector<int>{-WATER_TEMPERATURE_ALARM, -AUX_WATER_TEMPERATURE_ALARM}));
    // After "Off", a reading that would have raised the alarm produces no mail.
    Celsius(19.9f);
    EXPECT_TRUE(AlarmMails().empty());
}

// At 4900 ms a reading at the set point raises nothing. At 5100 ms the first reading only restarts
// the alarm logic from its initial state, and the second reading raises one mail.
TEST_F(TempTask, AlarmTextAndToneAndNoneWithinTheStartDelay)
{
    H_DATABASE_bUpdateEverythingFloat(FCID_SATM, 20.0f, P_NVR, D_TEMPERATURE, nullptr, DB_NEVER_EXPIRES);
    Start();
    AlarmMails();
    Celsius(20.0f);
    L_CLOCK_Advance(4900);
    Celsius(20.0f);
    EXPECT_TRUE(AlarmMails().empty());
    L_CLOCK_Advance(200);
    Celsius(20.0f); // the delay ends: the machine starts from its initial state
    Celsius(20.0f);
    auto mails = AlarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].slot, WATER_TEMPERATURE_ALARM);
    EXPECT_EQ(mails[0].text, "Temp. Alarm");
    EXPECT_EQ(mails[0].tone, TONE_GENERAL_ALERT);
}

// The demonstration makes up its samples (41600 down to 35200 and back over
// 480) and writes the defaults over the user's settings.
TEST_F(TempTask, DemonstrationCyclesAndForcesDefaults)
{
    // An offset of 3 restored from NVR is overwritten with 0 once the demonstration starts.
    H_DATABASE_bUpdateEverythingFloat(FCID_SCAT, 3.0f, P_NVR, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
    Start(STATE_POINT_OF_SALE);
    Serve();
    EXPECT_FLOAT_EQ(F(FCID_SCAT), 0.0f);
    EXPECT_FLOAT_EQ(R1().fCalibration, 0.0f);
    float lo = 1000, hi = -1000, first = 0;
    // The demonstration ignores the input. Samples 41600 and 35200 are indices 650 and 550, so
    // every value lies between entry 650 (the lowest and the first) and entry 550 (the highest).
    // After 480 samples the position is back at 0.
    for (int i = 0; i < 480; i++) {
        Sample(0); // whatever the input says
        const float t = F(FCID_ITMP);
        if (i == 0)
            first = t;
        lo = fminf(lo, t);
        hi = fmaxf(hi, t);
    }
    EXPECT_EQ(first, s_fWaterTempLookup[650]);
    EXPECT_EQ(lo, s_fWaterTempLookup[650]);
    EXPECT_EQ(hi, s_fWaterTempLookup[550]);
    EXPECT_NEAR(lo, 12.7f, 0.05f);
    EXPECT_NEAR(hi, 21.6f, 0.1f);
    EXPECT_EQ(R1().u16SimPosition, 0u);
    // Demonstration readings do not mark the sensor present, yet the box descriptor is still
    // published.
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(SENSOR_PADDLEWHEEL));
    EXPECT_EQ(U(FCID_BTMP), FCID_ITMP);

    // Leaving the demonstration: real samples again.
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    Serve();
    Sample(32768);
    EXPECT_EQ(F(FCID_ITMP), 24.95f);
}

// After the shutdown command the task no longer turns a sample into ITMP. The unit written
// directly to the dictionary stays as written.
TEST_F(TempTask, ShutdownLeavesMailUnread)
{
    Start();
    Send(M_WTEMP, CMD_ID_SHUTDOWN);
    Serve();
    Sample(32768);
    EXPECT_FALSE(Exists(FCID_ITMP));
    Send(M_WTEMP, CMD_ID_RESET_POS);
    H_DATABASE_bUpdateValueU32(FCID_SUTE, U_FAHRENHEIT, P_NORMAL);
    Serve();
    EXPECT_EQ(U(FCID_SUTE), (U32)U_FAHRENHEIT);
}

} // namespace

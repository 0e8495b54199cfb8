// The battery task on the test thread: the supply formula, the start-up
// items, the filter's shutdown request, the low-battery alarm's crossings and
// re-arming, the high-voltage warning both ways, and the analog-input task's
// samples reaching it from the input files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/l_clock.h"
#include "platform/dd_adc.h"
#include "platform/p_options.h"
#include "sensors/h_coproc.h"
#include "sensors/t_adc.h"
#include "sensors/t_battery_internal.h"
#include "sensortask_support.h"
#include "support/t_support.h"

using namespace sensortest;

namespace {

// The sample whose voltage is the first at or above `volts` (the formula
// has steps of about 0.023 V).
U32 SampleFor(double volts)
{
    for (U32 x = 0; x < 1024; x++)
        if (T_BATTERY_fSampleToVolts(x << 6) >= volts - 0.0001)
            return x << 6;
    return 1023u << 6;
}

class BatteryTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKernelOnce();
        L_CLOCK_UseManualClock(TRUE);
        FreshDictionary();
        Drain(M_BATTERY);
        L_SEMA_SetPending(SEMA_INFOBOX_UPDATE);
    }
    void TearDown() override
    {
        Drain(M_BATTERY);
        DrainRecorders();
        tbattery::ResetState();
    }
    // The task started with the supply input already published.
    void Start(U32 firstSample = 0x8000)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_AD05, firstSample, P_NORMAL, D_UNKNOWN, nullptr, 4000);
        T_BATTERY_vInit();
        T_BATTERY_vServeMailbox();
    }
    // One new supply sample, as the analog-input task publishes it.
    static void Sample(U32 s)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_AD05, s, P_NORMAL, D_UNKNOWN, nullptr, 4000);
        T_BATTERY_vServeMailbox();
    }
    static void Volts(double v) { Sample(SampleFor(v)); }
    static void SetPoint(float v)
    {
        H_DATABASE_bUpdateValueFloat(FCID_SLBV, v, P_NORMAL);
        T_BATTERY_vServeMailbox();
    }
    static int Shutdowns()
    {
        int n = 0;
        while (MsgHeader* m = L_MBOX_Receive(kKeyboard)) {
            n += reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd == CMD_ID_SHUTDOWN;
            H_MEMORY_vFree(m);
        }
        return n;
    }
};

TEST(BatteryFormula, SampleToVolts)
{
    struct Case {
        U32 sample;
        float volts;
    } cases[] = {{0x8000, 12.33f}, {0, 0.71f}, {189u << 6, 5.00f}, {0xFFF0, 23.93f}, {0x803F, 12.33f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(T_BATTERY_fSampleToVolts(c.sample), c.volts) << std::hex << c.sample;
}

TEST_F(BatteryTask, StartPublishesTheBoxAndTheSetPointAndTheVoltage)
{
    Start();
    EXPECT_EQ(U(FCID_TBAT), (U32)M_BATTERY);
    DB_ATTRIBUTES a;
    EXPECT_FLOAT_EQ(F(FCID_SLBV, nullptr, &a), 8.0f);
    EXPECT_EQ(a.DataType, D_VOLTAGE);
    EXPECT_EQ(U(FCID_BVLT), FCID_IVLT);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_INFOBOX_UPDATE));

    Sample(0x8000);
    BOOLEAN valid = FALSE;
    EXPECT_FLOAT_EQ(F(FCID_IVLT, &valid, &a), 12.33f);
    EXPECT_TRUE(valid);
    EXPECT_EQ(a.DataType, D_VOLTAGE);
    EXPECT_EQ(a.ppcText, &Voltage);
    EXPECT_EQ(a.u32TimeOut, 8000u); // twice the input's

    // The menu at run-system: a slider from "Off" (8.0) to 13.5 V.
    Send(M_BATTERY, CMD_ID_RUN_SYSTEM);
    T_BATTERY_vServeMailbox();
    auto items = MenuItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].descriptor.pMenuName, &Low_Battery_Alarm);
    EXPECT_EQ(items[0].pTabName, &Alarms);
    EXPECT_EQ(items[0].descriptor.menuPriority, MENU_LOW_BATT_ALARM);
    const M_SLIDER_PARAMETERS& p = items[0].descriptor.parameters.slider;
    EXPECT_EQ(p.FourCharId, FCID_SLBV);
    EXPECT_EQ(p.pCtrlTextLeft, &Off);
    EXPECT_EQ(p.valueStrSuffix, &V);
    EXPECT_FLOAT_EQ(p.pLimits[0].fMinimum, 8.0f);
    EXPECT_FLOAT_EQ(p.pLimits[0].fMaximum, 13.5f);
    EXPECT_FLOAT_EQ(p.pLimits[0].fIncrement, 0.5f);
}

TEST_F(BatteryTask, RestoredSetPointStaysUntilAFactoryReset)
{
    H_DATABASE_bUpdateEverythingFloat(FCID_SLBV, 11.0f, P_NVR, D_VOLTAGE, nullptr, DB_NEVER_EXPIRES);
    Start();
    EXPECT_FLOAT_EQ(tbattery::State().fLowVoltageAlarmSetpoint, 11.0f);
    Send(M_BATTERY, CMD_ID_RESET_POS);
    T_BATTERY_vServeMailbox();
    T_BATTERY_vServeMailbox(); // the setting's own notification
    EXPECT_FLOAT_EQ(F(FCID_SLBV), 8.0f);
    EXPECT_FLOAT_EQ(tbattery::State().fLowVoltageAlarmSetpoint, 8.0f);
}

// From 13.0 V a steady 5.0 V supply brings the filter below 8 V at the 13th
// sample; the keyboard task is asked once and the task then serves no more.
TEST_F(BatteryTask, FilteredSupplyBelowEightVoltsAsksForOneShutdown)
{
    Start();
    for (int i = 1; i <= 12; i++) {
        Volts(5.0);
        EXPECT_EQ(Shutdowns(), 0) << i;
    }
    EXPECT_NEAR(tbattery::State().fRegister / 13.0f, 8.06, 0.005);
    Volts(5.0);
    EXPECT_NEAR(tbattery::State().fRegister / 13.0f, 7.83, 0.005);
    EXPECT_EQ(Shutdowns(), 1);

    // Mail from now on is only disposed of.
    Volts(5.0);
    Volts(12.3);
    EXPECT_EQ(Shutdowns(), 0);
    EXPECT_FLOAT_EQ(F(FCID_IVLT), 5.0f);
    EXPECT_EQ(L_MBOX_Receive(M_BATTERY), nullptr);
}

TEST_F(BatteryTask, LowVoltageRaisedOncePerCrossingAndWithdrawnWhenOff)
{
    Start();
    Volts(10.99); // set point off: nothing
    EXPECT_TRUE(AlarmMails().empty());
    SetPoint(11.0f);

    struct Step {
        double volts;
        std::vector<int> slots;
    } steps[] = {
        {12.33, {}},
        {10.99, {LOW_BATTERY_ALARM}},
        {10.5, {}},                   // still below: once per crossing
        {11.02, {}},                  // re-armed, the standing alarm stays
        {10.99, {LOW_BATTERY_ALARM}}, // a new fall
        {10.99, {}},
    };
    for (const Step& s : steps) {
        Volts(s.volts);
        EXPECT_EQ(AlarmSlots(), s.slots) << s.volts;
    }

    // A changed set point re-arms too.
    SetPoint(11.5f);
    Volts(10.99);
    auto mails = AlarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].slot, LOW_BATTERY_ALARM);
    EXPECT_EQ(mails[0].text, "Low Voltage");
    EXPECT_EQ(mails[0].tone, TONE_GENERAL_ALERT);

    SetPoint(8.0f);
    EXPECT_EQ(AlarmSlots(), std::vector<int>{-LOW_BATTERY_ALARM});
    Volts(9.0);
    EXPECT_TRUE(AlarmMails().empty());
}

TEST_F(BatteryTask, HighVoltageWarningFollowsEighteenVoltsBothWays)
{
    Start();
    struct Step {
        double volts;
        std::vector<int> slots;
    } steps[] = {
        {17.98, {}},
        {18.01, {VOLTAGE_HIGH_WARNING}},
        {19.0, {}},
        {17.98, {-VOLTAGE_HIGH_WARNING}},
        {17.5, {}},
        {18.5, {VOLTAGE_HIGH_WARNING}},
    };
    for (const Step& s : steps) {
        Volts(s.volts);
        EXPECT_EQ(AlarmSlots(), s.slots) << s.volts;
    }
    Volts(18.5);
    Volts(12.0);
    auto mails = AlarmMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].slot, -VOLTAGE_HIGH_WARNING);
}

TEST_F(BatteryTask, LostSampleChangesNothing)
{
    Start();
    Sample(0x8000);
    SendNewData(M_BATTERY, FCID_AD05, DB_DATA_U32(0), FALSE);
    const float reg = tbattery::State().fRegister;
    T_BATTERY_vServeMailbox();
    EXPECT_FLOAT_EQ(tbattery::State().fRegister, reg);
    EXPECT_FLOAT_EQ(F(FCID_IVLT), 12.33f);
    EXPECT_EQ(Shutdowns(), 0);
}

// The analog-input task reads the input files (a 16-bit reading each) and
// publishes them shifted left by 4; the battery task turns that into volts.
TEST_F(BatteryTask, InputFilesReachTheVoltage)
{
    const tsupport::TempTree made("adc");
    const std::string& root = made.path;
    const char* old = getenv("TARROW_DEVROOT");
    const std::string oldRoot = old ? old : "";
    setenv("TARROW_DEVROOT", root.c_str(), 1);
    mkdir((root + "/dev").c_str(), 0755);
    const U16 readings[3] = {0x0800, 0x0200, 0x0100};
    for (int i = 0; i < 3; i++) {
        FILE* f = fopen((root + "/dev/ainput" + std::to_string(i)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(&readings[i], sizeof readings[i], 1, f);
        fclose(f);
    }
    opt_noadc = FALSE;
    for (U8 i = 0; i < DD_ADC_NUM_INPUTS; i++)
        DD_ADC_vClose(i); // opened on another tree by another test
    H_COPROC_vInitialize();
    L_CLOCK_Advance(1000); // past the driver's limit on reads, since another test's read
    Send(M_ADC, CMD_ID_NEW_DATA); // any mail makes the task sample
    T_ADC_vServe();
    EXPECT_EQ(L_MBOX_Receive(M_ADC), nullptr);
    EXPECT_EQ(U(FCID_AD05), 0x8000u);
    EXPECT_EQ(U(FCID_AD00), 0x2000u);
    EXPECT_EQ(U(FCID_AD02), 0x1000u);
    Start(U(FCID_AD05));
    Sample(U(FCID_AD05));
    EXPECT_FLOAT_EQ(F(FCID_IVLT), 12.33f);

    for (U8 i = 0; i < DD_ADC_NUM_INPUTS; i++)
        DD_ADC_vClose(i);
    if (oldRoot.empty())
        unsetenv("TARROW_DEVROOT");
    else
        setenv("TARROW_DEVROOT", oldRoot.c_str(), 1);
}

} // namespace

// Analog inputs published as data items, and the coprocessor reset script.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_utils.h"
#include "platform/dd_adc.h"
#include "platform/p_options.h"
#include "sensors/h_coproc.h"
#include "support/t_support.h"

namespace {

// One device root and one application folder for the whole run: the
// application folder is read once per process.
class Folders : public ::testing::Environment {
public:
    std::string devRoot, appRoot;
    void SetUp() override
    {
        devRoot = tsupport::MakeTempDir("adcdev");
        appRoot = tsupport::MakeTempDir("adcapp");
        mkdir((devRoot + "/dev").c_str(), 0755);
        mkdir((appRoot + "/sbin").c_str(), 0755);
        setenv("TARROW_DEVROOT", devRoot.c_str(), 1);
        setenv("TARROW_CWD", appRoot.c_str(), 1);
        // On for the whole run: switching it on again would restart it from
        // the real clock, behind the last read.
        L_CLOCK_UseManualClock(TRUE);
    }
    void TearDown() override
    {
        tsupport::RemoveTree(devRoot);
        tsupport::RemoveTree(appRoot);
    }
};
Folders* g_folders = static_cast<Folders*>(::testing::AddGlobalTestEnvironment(new Folders));

// The stand-in device: the sample sits at the start of the file.
void SetSample(int input, U16 sample)
{
    std::string path = g_folders->devRoot + "/dev/ainput" + std::to_string(input);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(2, pwrite(fd, &sample, 2, 0));
    close(fd);
}

struct Published {
    bool valid;
    U32 value;
};

Published Item(const char (&key)[5])
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FOURCC(key), &v, &valid, nullptr))
        return {false, 0};
    return {valid != 0, v};
}

class AnalogInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        for (int i = 0; i < 3; i++)
            SetSample(i, 0);
        opt_noadc = FALSE;
        H_COPROC_vInitialize();
        ASSERT_FALSE(opt_noadc);
        // Well past any read an earlier test made.
        L_CLOCK_Advance(1000);
    }
    void TearDown() override { opt_noadc = FALSE; }
};

TEST_F(AnalogInputs, PublishesShiftedSamplesAtMostEvery500ms)
{
    SetSample(0, 0x0ABC);
    SetSample(1, 0x0123);
    SetSample(2, 0x0FFF);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0xABC0u, Item("AD05").value); // battery, input 0
    EXPECT_EQ(0x1230u, Item("AD00").value); // external temperature, input 1
    EXPECT_EQ(0xFFF0u, Item("AD02").value); // transducer temperature, input 2
    EXPECT_TRUE(Item("AD05").valid);
    DB_ATTRIBUTES attr = {};
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_AD02, nullptr, nullptr, &attr));
    EXPECT_EQ(D_UNKNOWN, attr.DataType);
    EXPECT_EQ(4000u, attr.u32TimeOut);

    SetSample(0, 0x0001);
    L_CLOCK_Advance(300);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0xABC0u, Item("AD05").value);
    L_CLOCK_Advance(199);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0xABC0u, Item("AD05").value);
    L_CLOCK_Advance(1);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0x0010u, Item("AD05").value);
    EXPECT_EQ(0x1230u, Item("AD00").value);
}

TEST_F(AnalogInputs, NoAdcOptionReadsAndPublishesNothing)
{
    opt_noadc = TRUE;
    SetSample(0, 0x0ABC);
    H_COPROC_vReadAdcInputs();
    EXPECT_FALSE(Item("AD05").valid);
    EXPECT_FALSE(Item("AD00").valid);
    EXPECT_FALSE(Item("AD02").valid);
}

TEST_F(AnalogInputs, MissingInputSwitchesAnalogReadingOff)
{
    DD_ADC_vClose(1);
    const std::string path = g_folders->devRoot + "/dev/ainput1";
    ASSERT_EQ(0, unlink(path.c_str()));
    H_COPROC_vInitialize();
    EXPECT_TRUE(opt_noadc);
    EXPECT_TRUE(DD_ADC_bIsOpen(0));
    EXPECT_FALSE(DD_ADC_bIsOpen(1));
    H_COPROC_vReadAdcInputs();
    EXPECT_FALSE(Item("AD05").valid);

    // Once the input is back, a fresh start reads again.
    SetSample(1, 0x0042);
    opt_noadc = FALSE;
    H_COPROC_vInitialize();
    EXPECT_FALSE(opt_noadc);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0x0420u, Item("AD00").value);
}

TEST_F(AnalogInputs, ShortSampleKeepsTheLastOne)
{
    SetSample(2, 0x0100);
    H_COPROC_vReadAdcInputs();
    ASSERT_EQ(0x1000u, Item("AD02").value);
    ASSERT_EQ(0, truncate((g_folders->devRoot + "/dev/ainput2").c_str(), 1));
    L_CLOCK_Advance(500);
    H_COPROC_vReadAdcInputs();
    EXPECT_EQ(0x1000u, Item("AD02").value);
}

TEST(Coprocessor, StubsTransferNothing)
{
    U8 data[4] = {};
    EXPECT_EQ(-1, H_COPROC_s32Transfer(data, sizeof data, COPROC_WRITE));
    EXPECT_FALSE(H_COPROC_bCoprocessorReady());
    H_COPROC_vSimulate(TRUE);
}

TEST(Coprocessor, ResetRunsOnlyTheInstalledScript)
{
    const std::string app = L_UTILS_cpGetPathnamePtr();
    ASSERT_EQ(g_folders->appRoot, app);
    const std::string script = app + "/sbin/cortexMx-reset.sh";
    const std::string marker = app + "/marker";
    unlink(marker.c_str());

    H_COPROC_vRefresh(); // no script: nothing happens

    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fprintf(f, "#!/bin/sh\necho \"ran $#\" > '%s'\n", marker.c_str());
    fclose(f);
    ASSERT_EQ(0, chmod(script.c_str(), 0755));
    H_COPROC_vRefresh();
    // The parent waited for the child: the marker is there at once.
    FILE* m = fopen(marker.c_str(), "r");
    ASSERT_NE(nullptr, m);
    char line[32] = {};
    ASSERT_NE(nullptr, fgets(line, sizeof line, m));
    fclose(m);
    EXPECT_STREQ("ran 0\n", line);

    // A script anyone may rewrite is not run.
    unlink(marker.c_str());
    ASSERT_EQ(0, chmod(script.c_str(), 0777));
    H_COPROC_vRefresh();
    EXPECT_NE(0, access(marker.c_str(), F_OK));
}

} // namespace

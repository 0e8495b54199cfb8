// Backlight: levels written to the brightness file, the PWM switch, the
// "SBAK" steps and the level applied at set-up.
#include "core/h_backlight.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

// Fixture that points TARROW_DEVROOT at a fresh temporary directory, so every path the backlight
// code opens resolves under it; the environment variable is restored and the tree removed in
// TearDown.
class Backlight : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("backlight");
        // The earlier value is kept, including whether it existed at all, so TearDown can either
        // restore it or unset it.
        const char* before = getenv("TARROW_DEVROOT");
        m_hadRoot = before != nullptr;
        m_rootBefore = before ? before : "";
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        // Each directory is created under the temporary root before any attribute file is written
        // into it, because std::ofstream does not create missing directories.
        for (const char* dir : {"/sys/class/backlight/pwm-backlight", "/sys/class/pwm/ehrpwm.2:0",
                                "/sys/module/board/parameters"}) {
            std::string cmd = "mkdir -p '" + m_root + dir + "'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }
        // Sysfs attributes exist before anyone writes them.
        Write(BRIGHTNESS_DIGITAL, "");
        Write(BACKLIGHT_PWM_RUN, "");
        // The database is reset after the files exist so each test starts with no "SBAK" item
        // stored.
        H_DATABASE_vInit();
    }
    void TearDown() override
    {
        // Later suites of this process keep the device root they set up.
        if (m_hadRoot)
            setenv("TARROW_DEVROOT", m_rootBefore.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        // The tree is removed before the database is reset, so nothing written during the reset
        // can reach the test's files.
        tsupport::RemoveTree(m_root);
        H_DATABASE_vInit();
    }
    // std::ofstream truncates by default, so Write("") leaves an empty file, which the tests use
    // to see whether a later call wrote anything.
    void Write(const char* path, const std::string& text) { std::ofstream(m_root + path) << text; }
    std::string Read(const char* path)
    {
        std::ifstream in(m_root + path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Returns the stored "SBAK" level; 99 comes back unchanged when the fetch fails, which the
    // step cases use to mean that no level was ever written.
    U32 Level()
    {
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID_SBAK, &v, nullptr, nullptr);
        return v;
    }
    std::string m_root;
    std::string m_rootBefore;
    bool m_hadRoot = false;
};

// Set-up raises a stored level below five to 5 and uses 10 when nothing is stored, then writes
// that level's table value: stored 2 gives level 5 and "50", stored 7 stays 7 and gives "113".
TEST_F(Backlight, SetupAppliesTheStoredLevelAtLeastFive)
{
    struct Case {
        S32 stored; // -1: nothing stored
        const char* written;
        U32 level;
    } const cases[] = {{-1, "250", 10}, {2, "50", 5}, {0, "50", 5}, {7, "113", 7}, {10, "250", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case resets the database and empties the brightness file so one case's level cannot
        // carry into the next.
        H_DATABASE_vInit();
        Write(BRIGHTNESS_DIGITAL, "");
        if (c.stored >= 0)
            H_DATABASE_bUpdateEverythingU32(FCID_SBAK, (U32)c.stored, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_BACKLIGHT_vSetup(M_DISPLAY);
        EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), c.written);
        EXPECT_EQ(Level(), c.level);
    }
    // The display mailbox hears of later changes.
    while (MsgHeader* m = L_MBOX_Receive(M_DISPLAY))
        H_MEMORY_vFree(m);
    // Set-up registered M_DISPLAY for "SBAK"; the messages left by the five set-up runs are
    // drained first, so exactly one NEW_DATA message for this write is expected.
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 3, P_NORMAL);
    MsgHeader* m = L_MBOX_Receive(M_DISPLAY);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<MESSAGE_NEW_DATA*>(m)->FourCharId, FCID_SBAK);
    H_MEMORY_vFree(m);
    // The subscription is dropped so the display mailbox does not receive messages from later
    // tests.
    H_DATABASE_vUnregisterMailbox(FCID_SBAK, M_DISPLAY);
}

// The revision number is read from the board parameter file and logged in hex: "12" gives 12,
// printed as 0x0000000c; once the file is gone, set-up reports 0.
TEST_F(Backlight, RevisionReadFromTheBoardFileAndLogged)
{
    Write(REVISION_BITS, "12\n");
    testing::internal::CaptureStdout();
    H_BACKLIGHT_vSetup(M_DISPLAY);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(H_BACKLIGHT_nRevisionBits(), 12);
    EXPECT_NE(log.find("Revision bits = 0x0000000c"), std::string::npos) << log;
    unlink((m_root + REVISION_BITS).c_str());
    H_BACKLIGHT_vSetup(M_DISPLAY);
    EXPECT_EQ(H_BACKLIGHT_nRevisionBits(), 0);
    H_DATABASE_vUnregisterMailbox(FCID_SBAK, M_DISPLAY);
}

// Levels 0 to 10 index an 11-entry table of brightness values; level 11 is outside the table and
// writes nothing, which the emptied file makes visible.
TEST_F(Backlight, IntensityTableAndOutOfRange)
{
    const char* values[] = {"1", "2", "4", "10", "25", "50", "75", "113", "150", "200", "250"};
    for (U32 level = 0; level <= 10; ++level) {
        H_BACKLIGHT_vChangeIntensity(level);
        EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), values[level]) << level;
    }
    Write(BRIGHTNESS_DIGITAL, "");
    H_BACKLIGHT_vChangeIntensity(11);
    EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), "");
    // The PWM run switch takes "0" to turn off and "1" to turn on.
    H_BACKLIGHT_vEnableDisableBacklight(FALSE);
    EXPECT_EQ(Read(BACKLIGHT_PWM_RUN), "0");
    H_BACKLIGHT_vEnableDisableBacklight(TRUE);
    EXPECT_EQ(Read(BACKLIGHT_PWM_RUN), "1");
    // Without the files nothing is written and nothing fails.
    tsupport::RemoveTree(m_root + "/sys");
    // Both calls must return normally once the sysfs tree is gone.
    H_BACKLIGHT_vChangeIntensity(3);
    H_BACKLIGHT_vEnableDisableBacklight(TRUE);
}

// The level moves by the given amount and is clamped to 0..10; bChange returns TRUE only when the
// stored level actually changed. For example, 8 + 5 clamps to 10 (moved), 0 - 1 stays 0 (not
// moved), and an unwritten level stays unwritten.
TEST_F(Backlight, StepsStayWithinZeroToTen)
{
    struct Case {
        S32 level; // -1: "SBAK" never written
        S32 amount;
        bool moved;
        U32 after;
    } const cases[] = {
        {-1, 1, false, 99}, {5, 0, false, 5}, {10, 1, false, 10}, {9, 1, true, 10}, {8, 5, true, 10},
        {0, -1, false, 0},  {1, -1, true, 0}, {4, -10, true, 0},  {5, 1, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.level << " by " << c.amount);
        H_DATABASE_vInit();
        if (c.level >= 0)
            H_DATABASE_bUpdateEverythingU32(FCID_SBAK, (U32)c.level, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        EXPECT_EQ(H_BACKLIGHT_bChange(c.amount), c.moved ? TRUE : FALSE);
        EXPECT_EQ(Level(), c.after);
    }
}

// vSave keeps the current level, 4; the later write of 9 is then undone by vRestore.
TEST_F(Backlight, SaveAndRestore)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SBAK, 4, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_BACKLIGHT_vSave();
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 9, P_NORMAL);
    H_BACKLIGHT_vRestore();
    EXPECT_EQ(Level(), 4u);
}

} // namespace

// The card task's slot check over a fake device tree: a card already in the
// slot when the unit starts is mounted by the first check, and a pulled card
// is unmounted and reported gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_kernel.h"
#include "platform/dd_sd.h"
#include "support/t_support.h"

namespace {

class CardSlotCheck : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        root = tsupport::MakeTempDir("slotcheck");
        for (const char* d : {"/dev", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class", "/sys/class/mmc_host",
                              "/sys/class/mmc_host/mmc0", "/sys/class/mmc_host/mmc2", "/cards", "/cards/a"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        DD_SD_vSetDelays(0, 0);
        DD_SD_vInit();
        H_DATABASE_vDeleteEntry(FCID_CSD0);
    }

    void TearDown() override
    {
        DD_SD_vStopWatch();
        DD_SD_vUmount(0);
        DD_SD_vUmount(1);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }

    void Insert()
    {
        const std::string entry = root + "/sys/class/mmc_host/mmc0/mmc0:0001";
        ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block/mmcblk0").c_str(), 0755));
        std::ofstream(entry + "/type") << "SD\n";
        ASSERT_EQ(0, symlink((root + "/cards/a").c_str(), (root + "/dev/mmcblk0").c_str()));
        ASSERT_EQ(0, symlink((root + "/cards/a").c_str(), (root + "/dev/mmcblk0p1").c_str()));
    }

    void Pull()
    {
        unlink((root + "/dev/mmcblk0p1").c_str());
        unlink((root + "/dev/mmcblk0").c_str());
        tsupport::RemoveTree(root + "/sys/class/mmc_host/mmc0/mmc0:0001");
    }

    static bool Present(bool* known)
    {
        BOOLEAN v = FALSE, valid = FALSE;
        *known = H_DATABASE_bFetchBoolean(FCID_CSD0, &v, &valid, nullptr) && valid;
        return v != FALSE;
    }
};

TEST_F(CardSlotCheck, CardInTheSlotAtStartIsMountedAndReported)
{
    Insert();
    T_MMC_vCheckSlots();
    bool known = false;
    EXPECT_TRUE(Present(&known));
    EXPECT_TRUE(known);
    EXPECT_NE(NO_CARD_PRESENT, DD_SD_psGetStatus(0)->eCardPresent);

    Pull();
    T_MMC_vCheckSlots();
    EXPECT_FALSE(Present(&known));
    EXPECT_TRUE(known);
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_psGetStatus(0)->eCardPresent);
}

TEST_F(CardSlotCheck, EmptySlotsStayUnreported)
{
    T_MMC_vCheckSlots();
    bool known = true;
    EXPECT_FALSE(Present(&known));
    EXPECT_FALSE(known);
}

} // namespace

// Card slots on the host device tree: a card is a sysfs entry plus device
// files under <root>/dev that link to the folder holding the card's files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "platform/dd_sd.h"
#include "platform/p_ids.h"
#include "platform/p_mount.h"
#include "platform/u_file.h"
#include "platform/u_mmc.h"
#include "support/t_support.h"

namespace {

// Counts wake-ups the card code reports through the hook set in SetUp; atomic because tests poll
// it while the card watcher may be raising it.
std::atomic<int> g_wakes{0};
void CountWake()
{
    g_wakes++;
}

// Bounds each wait at 5000 so a wake-up that never comes fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& pred)
{
    return tsupport::WaitUntil(pred, 5000);
}

// Uses lstat, not stat, so the link is seen as a link even if its target is gone; a mounted slot
// shows as a link at its mount point.
bool IsLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class CardSlots : public ::testing::Test {
protected:
    std::string top;  // what the test made
    std::string root; // the device root in force, in it

    void SetUp() override
    {
        // Both start at the same temporary folder; a test may move root to a folder below it,
        // while top stays the one TearDown removes.
        top = root = tsupport::MakeTempDir("sd");
        ASSERT_FALSE(root.empty());
        // The folders and TARROW_DEVROOT must exist before DD_SD_vInit, so the card code starts
        // against this root.
        MakeDeviceRoot();
        g_wakes = 0;
        DD_SD_vSetDelays(0, 0);
        // Installed before DD_SD_vInit so the first event after start-up is already counted.
        DD_SD_vSetWakeHook(CountWake);
        DD_SD_vInit();
    }

    void TearDown() override
    {
        // The watcher stops first, so the unmounts and tree removal below raise no wake-ups into a
        // hook about to be cleared.
        DD_SD_vStopWatch();
        // Host busy and write-protect states are reset before unmounting, so a test that set them
        // cannot block these unmounts or leak into the next test.
        P_MOUNT_vHostSetBusy(0);
        P_MOUNT_vHostSetWriteProtected(FALSE);
        // Both slots, since a test may leave either mounted; unmounting an empty slot is harmless,
        // as tests call it repeatedly.
        DD_SD_vUmount(0);
        DD_SD_vUmount(1);
        DD_SD_vSetWakeHook(nullptr);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(top);
    }

    // The stand-in folders under root, which becomes the device root.
    void MakeDeviceRoot()
    {
        // mmc0 and mmc2 are the slot hosts; mmc1 exists so a card can be placed under a host that
        // is no slot; /cards holds the card folders.
        for (const char* d : {"/dev", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class", "/sys/class/mmc_host",
                              "/sys/class/mmc_host/mmc0", "/sys/class/mmc_host/mmc1", "/sys/class/mmc_host/mmc2",
                              "/cards"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    }

    // The folder standing for a card's file system, with one file in it.
    std::string MakeCard(const std::string& name, const std::string& content)
    {
        std::string dir = root + "/cards/" + name;
        EXPECT_EQ(0, mkdir(dir.c_str(), 0755));
        WriteFile(dir + "/CHART.bin", content);
        return dir;
    }

    static void WriteFile(const std::string& path, const std::string& content)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ((ssize_t)content.size(), write(fd, content.data(), content.size()));
        close(fd);
    }

    // Slot 0 maps to host mmc0 and block mmcblk0, slot 1 to host mmc2 and mmcblk2; so Insert(1,
    // card) makes mmc2/mmc2:0001/block/mmcblk2 plus /dev/mmcblk2 and /dev/mmcblk2p1.
    static std::string Host(U32 slot) { return slot == 0 ? "mmc0" : "mmc2"; }
    static int Block(U32 slot) { return slot == 0 ? 0 : 2; }

    // A host override moves only the sysfs entry; the device links are still named from the slot.
    // With partition false only the whole-device link appears.
    void Insert(U32 slot, const std::string& card, bool partition = true, const std::string& host = "")
    {
        const std::string h = host.empty() ? Host(slot) : host;
        const std::string entry = root + "/sys/class/mmc_host/" + h + "/" + h + ":0001";
        ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
        const std::string blk = "mmcblk" + std::to_string(Block(slot));
        ASSERT_EQ(0, mkdir((entry + "/block/" + blk).c_str(), 0755));
        WriteFile(entry + "/type", "SD\n");
        // The device links come last, so a wake-up raised by them finds the sysfs entry already
        // complete.
        ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/" + blk).c_str()));
        if (partition) {
            ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/" + blk + "p1").c_str()));
        }
    }

    // Undoes Insert in reverse: partition link, whole-device link, then the sysfs entry.
    void Pull(U32 slot, const std::string& host = "")
    {
        const std::string h = host.empty() ? Host(slot) : host;
        const std::string blk = "mmcblk" + std::to_string(Block(slot));
        unlink((root + "/dev/" + blk + "p1").c_str());
        unlink((root + "/dev/" + blk).c_str());
        tsupport::RemoveTree(root + "/sys/class/mmc_host/" + h + "/" + h + ":0001");
    }

    // Named by slot number, not host number: slot 1 mounts at mnt/mmc1 though its host is mmc2.
    std::string MountPoint(U32 slot) { return root + "/mnt/mmc" + std::to_string(slot); }

    // A card file's full name as the card code composes it.
    std::string CardFile(U32 slot, const char* name)
    {
        // Both names are allocated by the U_FILE helpers and released with H_MEMORY_vFree; a null
        // composed name yields an empty string.
        char* dev = U_FILE_psCreateDeviceName("mmc", (int)slot);
        char* full = U_FILE_psComposeFileName(dev, name);
        std::string s = full ? full : "";
        H_MEMORY_vFree(dev);
        if (full)
            H_MEMORY_vFree(full);
        return s;
    }

    // Reads at most 256 bytes in one call; a failed open returns the marker text so tests can
    // compare strings.
    std::string ReadCardFile(U32 slot, const char* name)
    {
        BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(CardFile(slot, name).c_str(), "rb", nullptr, 0);
        if (c == nullptr)
            return "(unreadable)";
        char buf[256];
        int n = U_MMC_nBufferedRead(buf, sizeof buf, c);
        U_MMC_nBufferedClose(c);
        return std::string(buf, n);
    }

    // Returns -2 when the open is refused, otherwise the close result: 0 on success, -1 when
    // flushing failed.
    int WriteCardFile(U32 slot, const char* name, const std::string& content)
    {
        BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(CardFile(slot, name).c_str(), "wb", nullptr, 0);
        if (c == nullptr)
            return -2;
        U_MMC_nBufferedWrite((void*)content.data(), (int)content.size(), c);
        return U_MMC_nBufferedClose(c);
    }
};

TEST_F(CardSlots, InsertMountReadWriteRemoveAndInsertAgain)
{
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(1));
    EXPECT_FALSE(DD_SD_bIsHardwareWriteEnabled(1));

    const std::string card = MakeCard("a", "chart data");
    Insert(1, card);
    // One wake-up although two device links appear for the card.
    ASSERT_TRUE(WaitUntil([] { return g_wakes == 1; }));
    ASSERT_TRUE(DD_SD_bIsCardPresent(1));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    const SD_STATUS* s = DD_SD_psGetStatus(1);
    // The status names host mmc2, entry mmc2:0001 and logical ID 2; dir_name is relative to the
    // device root.
    EXPECT_STREQ("mmc2", s->cDeviceName);
    EXPECT_STREQ("mmc2:0001", s->cFullName);
    EXPECT_EQ(2, s->nLogicalID);
    EXPECT_STREQ("/sys/class/mmc_host/mmc2/mmc2:0001", s->dir_name);
    EXPECT_EQ(SD_CARD_PRESENT, DD_SD_eReadCardType(1));
    EXPECT_TRUE(DD_SD_bIsHardwareWriteEnabled(1));
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));

    EXPECT_EQ("chart data", ReadCardFile(1, "CHART.bin"));
    EXPECT_EQ(0, WriteCardFile(1, "OUT.TXT", "written"));
    EXPECT_TRUE(IsLink(MountPoint(1)));
    EXPECT_EQ("written", ReadCardFile(1, "OUT.TXT"));
    struct stat st;
    // The mount point is a link to the card folder, so the written file lands in it.
    EXPECT_EQ(0, stat((card + "/OUT.TXT").c_str(), &st)); // it landed on the card

    // Free-space questions go to the card's mount point.
    std::string path = CardFile(1, "OUT.TXT");
    // Works in place and may end the string early, so the std::string is cut back to the C
    // string's length before comparing with the mount point.
    U_FILE_vMarkDeviceName(path.data());
    path.resize(strlen(path.c_str()));
    EXPECT_EQ(MountPoint(1), path);
    struct statvfs vfs;
    EXPECT_EQ(0, statvfs(path.c_str(), &vfs));

    Pull(1);
    ASSERT_TRUE(WaitUntil([] { return g_wakes == 2; }));
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    // Removal clears presence at once; type and mount state clear only after this unmount.
    DD_SD_vUmount(1);
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(1));
    EXPECT_FALSE(DD_SD_bIsHardwareWriteEnabled(1));
    EXPECT_FALSE(IsLink(MountPoint(1)));
    EXPECT_EQ("(unreadable)", ReadCardFile(1, "CHART.bin"));

    Insert(1, MakeCard("b", "second card"));
    // Third wake-up: insert, removal, insert again.
    ASSERT_TRUE(WaitUntil([] { return g_wakes == 3; }));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    EXPECT_EQ("second card", ReadCardFile(1, "CHART.bin"));
}

// The board's sysfs paths are short; a host device root in front of them
// may be as long as the host allows.
TEST_F(CardSlots, ACardIsFoundUnderALongDeviceRoot)
{
    // The watcher is stopped and restarted, since it was started on the old root.
    DD_SD_vStopWatch();
    // One path component of 240 characters under the test folder.
    root = top + "/" + std::string(240, 'd');
    ASSERT_EQ(0, mkdir(root.c_str(), 0755));
    MakeDeviceRoot();
    DD_SD_vInit();

    Insert(1, MakeCard("a", "chart data"));
    ASSERT_TRUE(WaitUntil([] { return g_wakes == 1; }));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    // dir_name stays root-relative however long the root is.
    EXPECT_STREQ("/sys/class/mmc_host/mmc2/mmc2:0001", DD_SD_psGetStatus(1)->dir_name);
    EXPECT_EQ(SD_CARD_PRESENT, DD_SD_eReadCardType(1));
}

TEST_F(CardSlots, OneWakeUpPerInsertionAndRemoval)
{
    const std::string card = MakeCard("a", "x");
    // Slot 1: the card and its partition appear, then unrelated device files.
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk2").c_str()));
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk2p1").c_str()));
    // These names match no slot device and raise no wake-up.
    for (const char* other : {"ttyO4", "mmcblk9", "mmcblk", "sda1", "mmcblk-1"})
        WriteFile(root + "/dev/" + other, "");
    // Slot 0 answers to both mmcblk0 and mmcblk1.
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk0").c_str()));
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk1").c_str()));
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk0p1").c_str()));
    // Events are handled in order: this wake-up comes after all of the above.
    unlink((root + "/dev/mmcblk2p1").c_str());
    // Three wake-ups: slot 1 in, slot 0 in (mmcblk0 and mmcblk1 alike), slot 1 out.
    ASSERT_TRUE(WaitUntil([] { return g_wakes >= 3; }));
    unlink((root + "/dev/mmcblk2").c_str()); // same kind again for slot 1: ignored
    unlink((root + "/dev/mmcblk1").c_str());
    // Fourth: slot 0 out through mmcblk1.
    ASSERT_TRUE(WaitUntil([] { return g_wakes >= 4; }));
    unlink((root + "/dev/mmcblk0").c_str());
    unlink((root + "/dev/mmcblk0p1").c_str());
    ASSERT_EQ(0, symlink(card.c_str(), (root + "/dev/mmcblk2").c_str()));
    // Fifth: slot 1 in again; removing mmcblk0 and mmcblk0p1 repeats slot 0's removal and is
    // ignored.
    ASSERT_TRUE(WaitUntil([] { return g_wakes >= 5; }));
    // Exactly five: none of the ignored events added a wake-up.
    EXPECT_EQ(5, g_wakes.load());
}

TEST_F(CardSlots, WakeUpSignalsTheCardTaskSemaphore)
{
    // Without a hook the wake-up goes to the SEMA_TIMER_MMC semaphore.
    DD_SD_vSetWakeHook(nullptr);
    // A zero-tick wait takes any pending signal without blocking.
    L_SEMA_WaitTicks(SEMA_TIMER_MMC, 0); // clear anything left pending
    Insert(0, MakeCard("a", "x"));
    EXPECT_EQ(0, L_SEMA_WaitTicks(SEMA_TIMER_MMC, 5000));
    EXPECT_TRUE(DD_SD_bInitCard(0));
    // Logical ID 0 because slot 0 sits on host mmc0.
    EXPECT_EQ(0, DD_SD_psGetStatus(0)->nLogicalID);
}

TEST_F(CardSlots, MissingPartitionTableMountsTheWholeDevice)
{
    const std::string card = MakeCard("a", "whole");
    Insert(0, card, false);
    ASSERT_TRUE(DD_SD_bInitCard(0));
    EXPECT_TRUE(DD_SD_bIsHardwareWriteEnabled(0));
    EXPECT_EQ("whole", ReadCardFile(0, "CHART.bin"));

    // No device at all: six failed attempts, the slot unchanged.
    DD_SD_vUmount(0);
    unlink((root + "/dev/mmcblk0").c_str());
    // Presence comes from the sysfs entry, which is still there; only the device link is gone.
    EXPECT_TRUE(DD_SD_bIsCardPresent(0));
    EXPECT_FALSE(DD_SD_bInitCard(0));
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
    EXPECT_FALSE(IsLink(MountPoint(0)));
}

TEST_F(CardSlots, WriteProtectedCardMountsReadOnlyAndRefusesWrites)
{
    const std::string card = MakeCard("a", "protected");
    Insert(1, card);
    // Protection is set before initialising, as it takes effect when the card is mounted.
    P_MOUNT_vHostSetWriteProtected(TRUE);
    ASSERT_TRUE(DD_SD_bInitCard(1));
    EXPECT_EQ(SD_CARD_PRESENT, DD_SD_eReadCardType(1));
    EXPECT_FALSE(DD_SD_bIsHardwareWriteEnabled(1));
    EXPECT_EQ("protected", ReadCardFile(1, "CHART.bin"));
    EXPECT_EQ(-2, WriteCardFile(1, "OUT.TXT", "no"));
    // Append mode is refused as well as write mode.
    EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(CardFile(1, "CHART.bin").c_str(), "ab", nullptr, 0));
    struct stat st;
    EXPECT_NE(0, stat((card + "/OUT.TXT").c_str(), &st));

    // The same card with its switch moved is writable again.
    DD_SD_vUmount(1);
    // The changed switch is seen only after an unmount and a new init.
    P_MOUNT_vHostSetWriteProtected(FALSE);
    ASSERT_TRUE(DD_SD_bInitCard(1));
    EXPECT_TRUE(DD_SD_bIsHardwareWriteEnabled(1));
    EXPECT_EQ(0, WriteCardFile(1, "OUT.TXT", "yes"));
}

TEST_F(CardSlots, BusyMountPointIsTriedFiveTimesAndTheSlotEmptiedAnyway)
{
    // busy is how many unmount attempts the host answers as busy; stillMounted is whether the
    // mount point link survives.
    struct Case {
        int busy;
        bool stillMounted;
    };
    // One or four busy answers still end unmounted within five tries; five exhausts them and the
    // link stays, though the slot reads empty.
    const Case cases[] = {{1, false}, {4, false}, {5, true}};
    Insert(0, MakeCard("a", "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        ASSERT_TRUE(DD_SD_bInitCard(0));
        P_MOUNT_vHostSetBusy(c.busy);
        DD_SD_vUmount(0);
        EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
        EXPECT_FALSE(DD_SD_bIsHardwareWriteEnabled(0));
        EXPECT_EQ(c.stillMounted, IsLink(MountPoint(0)));
        // Clearing busy and unmounting again removes what the failed attempts left.
        P_MOUNT_vHostSetBusy(0);
        DD_SD_vUmount(0);
        EXPECT_FALSE(IsLink(MountPoint(0)));
    }
}

TEST_F(CardSlots, CardPulledDuringWriteGivesAnErrorAndANewCardWorks)
{
    Insert(1, MakeCard("a", "x"));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(CardFile(1, "LOG.TXT").c_str(), "wb", nullptr, 512);
    ASSERT_NE(nullptr, c);
    std::string chunk(300, 'd');
    EXPECT_EQ(300, U_MMC_nBufferedWrite(chunk.data(), 300, c));
    // The card goes: its device answers every write with an error.
    Pull(1);
    // Each write to /dev/full fails, so duplicating it over the open file's descriptor makes every
    // later flush fail as a pulled card would.
    int gone = open("/dev/full", O_WRONLY);
    ASSERT_GE(dup2(gone, fileno(c->pFile)), 0);
    close(gone);
    EXPECT_LT(U_MMC_nBufferedWrite(chunk.data(), 300, c), 300);
    // Close reports the failed flush of the buffered data.
    EXPECT_EQ(-1, U_MMC_nBufferedClose(c));
    ASSERT_TRUE(WaitUntil([] { return g_wakes >= 2; }));
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    // Unmounted explicitly, as removal alone leaves the slot's mount state.
    DD_SD_vUmount(1);

    Insert(1, MakeCard("b", "fresh"));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    EXPECT_EQ(0, WriteCardFile(1, "LOG.TXT", "again"));
    EXPECT_EQ("again", ReadCardFile(1, "LOG.TXT"));
}

TEST_F(CardSlots, OnlyTheSlotHostsCount)
{
    // mmc1 is not a card slot.
    Insert(1, MakeCard("a", "x"), true, "mmc1");
    EXPECT_FALSE(DD_SD_bIsCardPresent(0));
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    EXPECT_FALSE(DD_SD_bInitCard(1));

    // An entry of the host without a block device is no card yet.
    const std::string entry = root + "/sys/class/mmc_host/mmc2/mmc2:aaaa";
    ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
    EXPECT_FALSE(DD_SD_bIsCardPresent(1));
    ASSERT_EQ(0, mkdir((entry + "/block/mmcblk2").c_str(), 0755));
    EXPECT_TRUE(DD_SD_bIsCardPresent(1));
    // Slot 2 does not exist.
    EXPECT_FALSE(DD_SD_bIsCardPresent(2));
}

// A unit that ended without unmounting leaves the mount point a link: the next start
// clears it, so the card can be mounted again.
TEST_F(CardSlots, StartUpClearsAMountLeftByAnEarlierRun)
{
    const std::string card = MakeCard("a", "x");
    // The mount point folder is replaced by a link, as a run that never unmounted would leave it.
    ASSERT_EQ(0, rmdir(MountPoint(0).c_str()));
    ASSERT_EQ(0, symlink(card.c_str(), MountPoint(0).c_str()));
    DD_SD_vInit();
    EXPECT_FALSE(IsLink(MountPoint(0)));
    Insert(0, card);
    EXPECT_TRUE(DD_SD_bInitCard(0));
    EXPECT_TRUE(IsLink(MountPoint(0)));
}

TEST_F(CardSlots, StartUpUnmountsLeftOverMounts)
{
    Insert(0, MakeCard("a", "x"));
    Insert(1, MakeCard("b", "y"));
    ASSERT_TRUE(DD_SD_bInitCard(0));
    ASSERT_TRUE(DD_SD_bInitCard(1));
    // Re-initialising with both slots mounted unmounts both and resets their card types.
    DD_SD_vInit();
    EXPECT_FALSE(IsLink(MountPoint(0)));
    EXPECT_FALSE(IsLink(MountPoint(1)));
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(1));
}

} // namespace

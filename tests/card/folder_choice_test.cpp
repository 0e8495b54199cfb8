// The card folder choice over two card roots under the device root, with the
// card flags set directly and the volume figures from a statvfs stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>
#include <mutex>
#include <string>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "support/t_support.h"

namespace {

struct FakeVolume {
    bool fails = false;
    unsigned long bsize = 512;
    U64 blocks = 1u << 20;
    U64 bfree = 1u << 20;
};
FakeVolume s_vol;

int FakeStatvfs(const char*, struct statvfs* out)
{
    if (s_vol.fails)
        return -1;
    *out = {};
    out->f_bsize = s_vol.bsize;
    out->f_blocks = (fsblkcnt_t)s_vol.blocks;
    out->f_bfree = (fsblkcnt_t)s_vol.bfree;
    return 0;
}

enum Card { NONE, PLAIN, CHART, PROTECTED };

class FolderChoice : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        root = tsupport::MakeTempDir("folderchoice");
        for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc1"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        s_vol = FakeVolume{};
        T_MMC_vSetStatvfsHook(FakeStatvfs);
        T_MMC_vResetForTest(TRUE);
    }

    void TearDown() override
    {
        T_MMC_vSetStatvfsHook(nullptr);
        T_MMC_vResetForTest(FALSE);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }

    static void Put(U32 slot, Card c)
    {
        CARD_FLAGS f = {};
        f.bCardPresent = c != NONE;
        f.bWriteEnabled = c == PLAIN || c == CHART;
        f.bHardwareWP = c == NONE || c == PROTECTED;
        f.bRudirarasWP = c == NONE;
        f.bCardRudiraras = c == CHART;
        T_MMC_vSetCardFlags(slot, f);
    }

    // The chosen folder below the device root, "" for none.
    std::string Choose(const U32* sizes)
    {
        static const char* const kList[] = {"SNAPSHOT", "IMAGES", nullptr};
        char* p = T_MMC_pcDeviceMakeDirectory(kList, sizes);
        if (p == nullptr)
            return "";
        std::string s = p;
        H_MEMORY_vFree(p);
        EXPECT_EQ(0u, s.rfind(root, 0)) << s;
        return s.substr(root.size());
    }
};

// A writable plain card before a writable chart card, an existing folder
// before a new one, slot 0 before slot 1; a folder that cannot be made is
// passed over.
TEST_F(FolderChoice, PicksCardAndFolderInOrder)
{
    struct Case {
        const char* name;
        Card slot0, slot1;
        const char* existing; // "mmcN/NAME" made first, or NULL
        const char* blocker;  // a file "mmcN/NAME" in the way, or NULL
        const char* chosen;   // "" for none
        bool linked = false;  // the blocker is a link to a folder off the card
    } cases[] = {
        {"slot 1 already holds IMAGES", PLAIN, PLAIN, "mmc1/IMAGES", nullptr, "/mnt/mmc1/IMAGES"},
        {"neither holds a folder", PLAIN, PLAIN, nullptr, nullptr, "/mnt/mmc0/SNAPSHOT"},
        {"chart card's folder passed over", CHART, PLAIN, "mmc0/SNAPSHOT", nullptr, "/mnt/mmc1/SNAPSHOT"},
        {"only a chart card, with IMAGES", CHART, NONE, "mmc0/IMAGES", nullptr, "/mnt/mmc0/IMAGES"},
        {"only a chart card, no folder", NONE, CHART, nullptr, nullptr, "/mnt/mmc1/SNAPSHOT"},
        {"write-protected slot 0", PROTECTED, PLAIN, "mmc0/SNAPSHOT", nullptr, "/mnt/mmc1/SNAPSHOT"},
        {"a file in the way on slot 0", PLAIN, PLAIN, nullptr, "mmc0/SNAPSHOT", "/mnt/mmc1/SNAPSHOT"},
        {"a link to a folder off the card", PLAIN, PLAIN, nullptr, "mmc0/IMAGES", "/mnt/mmc1/SNAPSHOT", true},
        {"no writable card", PROTECTED, NONE, nullptr, nullptr, ""},
        {"no card", NONE, NONE, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* slot : {"/mnt/mmc0", "/mnt/mmc1"}) {
            tsupport::RemoveTree(root + slot);
            ASSERT_EQ(0, mkdir((root + slot).c_str(), 0755));
        }
        if (c.existing) {
            ASSERT_EQ(0, mkdir((root + "/mnt/" + c.existing).c_str(), 0755));
        }
        if (c.blocker && c.linked) {
            ASSERT_EQ(0, symlink(root.c_str(), (root + "/mnt/" + c.blocker).c_str()));
            std::ofstream(root + "/mnt/mmc0/SNAPSHOT") << "x"; // and no folder can be made
        } else if (c.blocker) {
            std::ofstream(root + "/mnt/" + c.blocker) << "x";
        }
        Put(0, c.slot0);
        Put(1, c.slot1);
        const std::string got = Choose(nullptr);
        EXPECT_EQ(c.chosen, got);
        struct stat st = {};
        if (*c.chosen) {
            EXPECT_EQ(0, stat((root + got).c_str(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
    }
}

// Room: free blocks at least one more than the listed files take, each
// rounded up to whole blocks; the sum is not allowed to wrap.
TEST_F(FolderChoice, RoomCountsWholeBlocksPlusOne)
{
    const U32 capture[] = {1152480, 48032, 0};
    const U32 huge[] = {3000000000u, 3000000000u, 0};
    struct Case {
        const U32* sizes;
        unsigned long bsize;
        U64 bfree;
        bool room;
    } cases[] = {
        {capture, 512, 2251 + 94, false},
        {capture, 512, 2251 + 94 + 1, true},
        {capture, 32768, 36 + 2 + 1, true},
        {capture, 32768, 36 + 2, false},
        // 6,000,000,000 one-byte blocks: a 32-bit sum would ask for 1,705,032,705.
        {huge, 1, 1705032705ull, false},
        {huge, 1, 6000000001ull, true},
        {capture, 0, 1u << 30, false},
    };
    Put(0, PLAIN);
    Put(1, NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bsize) + " " + std::to_string(c.bfree));
        s_vol.bsize = c.bsize;
        s_vol.bfree = c.bfree;
        EXPECT_EQ(c.room, T_MMC_bDeviceSpaceCheck(0, c.sizes) != FALSE);
        // A card without room is no candidate.
        EXPECT_EQ(c.room ? "/mnt/mmc0/SNAPSHOT" : "", Choose(c.sizes));
        EXPECT_EQ(c.room, (bool)T_MMC_sCardFlags(0).bWriteCandidate);
    }
    s_vol.fails = true;
    EXPECT_FALSE(T_MMC_bDeviceSpaceCheck(0, capture));
    EXPECT_FALSE(T_MMC_bDeviceSpaceCheck(2, capture));
}

// Cooked sizes in KiB without 32-bit wrap, capped; raw block counts; a failed
// or zero-block-size volume gives FALSE.
TEST_F(FolderChoice, VolumeInfoCookedAndRaw)
{
    struct Case {
        bool fails;
        unsigned long bsize;
        U64 blocks, bfree;
        bool ok;
        VOL_INFO cooked, raw;
    } cases[] = {
        {false, 4096, 1u << 21, 1000, true, {4096, 8388608, 4000}, {4096, 1u << 21, 1000}},
        {false, 512, 1u << 24, 3, true, {512, 8388608, 1}, {512, 1u << 24, 3}},
        {false, 512, 1ull << 40, 1ull << 33, true, {512, UINT32_MAX, UINT32_MAX}, {512, UINT32_MAX, UINT32_MAX}},
        {false, 0, 100, 10, false, {0, 0, 0}, {0, 100, 10}},
        {true, 4096, 100, 10, false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bsize) + " " + std::to_string(c.blocks));
        s_vol = FakeVolume{c.fails, c.bsize, c.blocks, c.bfree};
        VOL_INFO v = {9, 9, 9};
        EXPECT_EQ(c.ok, T_MMC_bGetVolumeInfoFromDeviceIndex(1, &v) != FALSE);
        EXPECT_EQ(c.cooked.u32BytesPerBlock, v.u32BytesPerBlock);
        EXPECT_EQ(c.cooked.u32TotalKB, v.u32TotalKB);
        EXPECT_EQ(c.cooked.u32FreeKB, v.u32FreeKB);
        v = {9, 9, 9};
        EXPECT_EQ(c.ok, T_MMC_bGetRawVolumeInfoFromDeviceName("/anywhere", &v) != FALSE);
        EXPECT_EQ(c.raw.u32BytesPerBlock, v.u32BytesPerBlock);
        EXPECT_EQ(c.raw.u32TotalKB, v.u32TotalKB);
        EXPECT_EQ(c.raw.u32FreeKB, v.u32FreeKB);
    }
    VOL_INFO v = {9, 9, 9};
    EXPECT_FALSE(T_MMC_bGetVolumeInfoFromDeviceIndex(5, &v));
    EXPECT_EQ(0u, v.u32BytesPerBlock + v.u32TotalKB + v.u32FreeKB);
}

} // namespace

/*
 * Checks the chart cache through the engine's read port (ch2_Read*) and through its own calls. The
 * tests cover little-endian reads across 16384-byte blocks, block reads, reads past the end that
 * make a chart unusable and log once, refusals that outlive their slot while the card stays in,
 * least-recently-used eviction across files, slot limits, refused opens, linking by base name,
 * aerial photo names, card removal before and during a read, and the chart task's recovery point.
 * Each test starts from the fixture's fresh cache with the pattern file on card 0. Tests that loop
 * over cases call U_CHART_CACHE_vInit per case so each starts empty. Load and refuse hooks let a
 * test act at a chosen point inside a call.
 */
#include "chart/u_chart_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <string.h>
#include <unistd.h>

#include "u_chart_cache_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "support/t_card_reads.h"

using namespace chart_test;

namespace {

// Expected builds the value from bytes a..a+n-1 with the lowest address as the least significant
// byte. So {16383, 2} takes byte 16383 from block 0 as its low byte and byte 16384 from block 1 as
// its high byte.
TEST_F(ChartCache, ReadsAcrossBlockBoundariesLittleEndian)
{
    const U32 id = OpenPattern();
    struct Case {
        uint32_t a;
        int n;
    };
    // Before, on and after the boundary, for every width; and the last
    // bytes of the short last block.
    const Case cases[] = {
        {0, 1},         {0, 2},         {0, 4},         {16383, 1},         {16383, 2},        {16382, 2},
        {16381, 4},     {16382, 4},     {16383, 4},     {16384, 4},         {2 * BLOCK - 1, 2}, {2 * BLOCK - 3, 4},
        {PATTERN_SIZE - 1, 1}, {PATTERN_SIZE - 2, 2}, {PATTERN_SIZE - 4, 4},
    };
    // Twice: cold (blocks loaded) and warm (memo and chains).
    for (int pass = 0; pass < 2; pass++) {
        for (const Case& k : cases) {
            uint32_t a = k.a, v = 0;
            // The address is streamed into the message so a failure names its case as
            // address/width.
            ASSERT_EQ(ReadN(id, &a, k.n, &v), CH2_STATUS_SUCCESS) << k.a << "/" << k.n;
            EXPECT_EQ(v, Expected(k.a, k.n)) << k.a << "/" << k.n;
            // The context's address must advance by exactly the width read, so the engine's next
            // read continues right after it.
            EXPECT_EQ(a, k.a + (uint32_t)k.n);
        }
    }
}

TEST_F(ChartCache, BlockReadSpansBlocksAndCountZeroReadsNothing)
{
    const U32 id = OpenPattern();
    // Every byte is preset to 0xEE, so a byte the read skipped shows up as a mismatch against the
    // pattern.
    std::vector<UCHAR> buf(2 * BLOCK + 10, 0xEE);
    // The read starts at 16379 and takes 32778 bytes, ending before 49157. It touches blocks 0, 1
    // and 2, so it crosses two boundaries.
    CHARTCONTEXT2 c = {(SINT)id, BLOCK - 5, CH2_READ_PLAIN};
    ASSERT_EQ(ch2_ReadBlock(buf.data(), (SINT)buf.size(), &c), CH2_STATUS_SUCCESS);
    EXPECT_EQ(c.Address, BLOCK - 5 + buf.size());
    for (uint32_t i = 0; i < buf.size(); i++)
        ASSERT_EQ(buf[i], PatternByte(BLOCK - 5 + i)) << i;

    UCHAR untouched = 0xEE;
    c.Address = 7;
    // A zero count is called on the cache directly, not through the port. It must succeed, leave
    // the address at 7 and write nothing.
    EXPECT_EQ(U_CHART_CACHE_eReadBlock(&untouched, 0, &c), CH2_STATUS_SUCCESS);
    EXPECT_EQ(c.Address, 7u);
    EXPECT_EQ(untouched, 0xEE);
}

TEST_F(ChartCache, ReadPastTheEndMarksTheChartUnusableNotRemoved)
{
    struct Case {
        uint32_t a;
        int n;
    };
    // The end inside the short last block (bytes loaded stop there), on a
    // block boundary beyond it, and a word and long running over it.
    const Case cases[] = {{PATTERN_SIZE, 1}, {PATTERN_SIZE + 50, 1}, {4 * BLOCK, 1},
                          {PATTERN_SIZE - 1, 2}, {PATTERN_SIZE - 3, 4}, {0xFFFFFFFFu, 4}};
    for (const Case& k : cases) {
        // Each case gets a fresh cache, so the chart starts usable and the log holds only this
        // case's line.
        U_CHART_CACHE_vInit();
        const U32 cid = OpenPattern();
        uint32_t a = PATTERN_SIZE - 10, v = 0;
        ASSERT_EQ(ReadN(cid, &a, 1, &v), CH2_STATUS_SUCCESS); // last block in the memo
        ::testing::internal::CaptureStdout();
        a = k.a;
        // A failing read leaves the address where it was, unlike a successful one.
        EXPECT_EQ(ReadN(cid, &a, k.n, &v), CH2_STATUS_BEYOND_FILE) << k.a << "/" << k.n;
        EXPECT_EQ(a, k.a);
        EXPECT_FALSE(U_CHART_CACHE_bIsChartUsable((S32)cid));
        // Unusable from then on, even where the file has bytes, and logged once.
        a = 0;
        // Address 0 lies in a block the file does have. It is still refused, because the unusable
        // mark belongs to the chart, not to the address.
        EXPECT_EQ(ReadN(cid, &a, 1, &v), CH2_STATUS_BEYOND_FILE);
        a = PATTERN_SIZE;
        EXPECT_EQ(ReadN(cid, &a, 1, &v), CH2_STATUS_BEYOND_FILE);
        const std::string out = ::testing::internal::GetCapturedStdout();
        size_t lines = 0;
        // Counts each occurrence of the file name in everything printed across the three failing
        // reads. Exactly one line may name it.
        for (size_t p = out.find("PATTERN.NV2"); p != std::string::npos; p = out.find("PATTERN.NV2", p + 1))
            lines++;
        EXPECT_EQ(lines, 1u) << out;
        // Running past the end only answers a status. It must not report the recovery point as
        // reached.
        EXPECT_FALSE(U_CHART_CACHE_bRecoveryPointReached());
    }
    // Opening the file again gives a usable chart.
    U_CHART_CACHE_vInit();
    const U32 again = OpenPattern();
    // After vInit the same file opens as a new, usable chart.
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable((S32)again));
}

// A file the cache refused and named is opened refused again, without a line
// and without counting as a new refusal, until its card is out. The same path
// holding another file, or the file opened as an internal one, is not it; an
// internal file's refusal has no card to go with; a refusal the set-up makes
// quietly is the set-up's to remember.
TEST_F(ChartCache, ARefusalOutlivesItsSlotWhileTheCardStaysIn)
{
    // Closing every slot first makes each call a new opening of the pattern, so refusals must be
    // found by the file, not by the slot.
    const auto reopen = [this](CHART_DEVICE device) {
        U_CHART_CACHE_vCloseAllChartFiles();
        return (S32)OpenPattern(device);
    };
    const auto readPastTheEnd = [](S32 id) {
        // The file size is the first address past the last byte, so a one-byte read there always
        // runs past the end.
        uint32_t a = U_CHART_CACHE_u32GetFileSize(id), v = 0;
        return ReadN((U32)id, &a, 1, &v);
    };
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(readPastTheEnd(reopen(DEVICE_MMC)), CH2_STATUS_BEYOND_FILE);
    // This count is kept to show later that refusing an already refused file adds nothing.
    const U32 refusals = U_CHART_CACHE_u32Refusals();
    EXPECT_TRUE(U_CHART_CACHE_bIsChartRefused(reopen(DEVICE_MMC)));
    // Forgetting card 1's refusals must leave card 0's in place.
    U_CHART_CACHE_vForgetRefusals(1); // the other card's
    const S32 again = reopen(DEVICE_MMC);
    EXPECT_TRUE(U_CHART_CACHE_bIsChartRefused(again));
    RefuseNow(again);
    // RefuseNow on a file that is already refused must not raise the count.
    EXPECT_EQ(U_CHART_CACHE_u32Refusals(), refusals);
    // The same path opened as an internal file is a different file and stays usable.
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(reopen(DEVICE_MOVINAND)));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // find equals rfind only if the name was printed at most once, so only the first refusal was
    // logged.
    EXPECT_EQ(out.find("PATTERN.NV2"), out.rfind("PATTERN.NV2")) << "named again: " << out;

    U_CHART_CACHE_vForgetRefusals(0);
    // Forgetting card 0's refusals stands for that card being taken out and put in again.
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(reopen(DEVICE_MMC))) << "the card put in again";

    RefuseNow(reopen(DEVICE_MMC));
    // The file at the same path is rewritten one byte longer. The reopened chart must not inherit
    // the earlier refusal.
    WriteFile(m_pattern, Pattern(PATTERN_SIZE + 1));
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(reopen(DEVICE_MMC))) << "another file at the path";

    RefuseNow(reopen(DEVICE_MOVINAND));
    // Forgetting card 0's refusals does not reach an internal file's refusal, so it stays refused.
    U_CHART_CACHE_vForgetRefusals(0);
    EXPECT_TRUE(U_CHART_CACHE_bIsChartRefused(reopen(DEVICE_MOVINAND))) << "an internal file";

    // In quiet mode the past-the-end read still answers BEYOND_FILE. The refusal is not kept for
    // the next opening.
    U_CHART_CACHE_vQuietBeyond(TRUE);
    ASSERT_EQ(readPastTheEnd(reopen(DEVICE_MMC)), CH2_STATUS_BEYOND_FILE);
    U_CHART_CACHE_vQuietBeyond(FALSE);
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(reopen(DEVICE_MMC))) << "a quiet refusal";
}

// A refusal names the opening its drawing read: the file the chart task
// opened in the slot since is left usable. What a drawing read is the
// calling thread's own.
TEST_F(ChartCache, ARefusalNamesTheOpeningItsReadsMet)
{
    const std::string good = m_dev.Card(0, "RUDIRARA/CHARTS/GOOD.NV2");
    WriteFile(good, Pattern(4096));
    // The fixture's fresh cache gives the first open slot 0.
    ASSERT_EQ(OpenPattern(), 0u);
    // Before any read, the opening this thread read differs from the slot's current opening.
    EXPECT_NE(U_CHART_CACHE_u32OpeningRead(0), U_CHART_CACHE_u32Opening(0)) << "nothing read of it yet";
    // Address 20000 lies in block 1, so the read loads a block and records which opening it met.
    uint32_t a = 20000, v = 0;
    ASSERT_EQ(ReadN(0, &a, 1, &v), CH2_STATUS_SUCCESS);
    const U32 read = U_CHART_CACHE_u32OpeningRead(0);
    EXPECT_EQ(read, U_CHART_CACHE_u32Opening(0));
    U32 other = 1;
    // The opening read is kept per thread: a thread that read nothing answers 0.
    std::thread([&other] { other = U_CHART_CACHE_u32OpeningRead(0); }).join();
    EXPECT_EQ(other, 0u) << "another thread's reads met nothing";

    U_CHART_CACHE_vCloseChartFile(0);
    ASSERT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, good.c_str(), CHART_FILETYPE_NV2), 0u);
    // Slot 0 is reused for the good file but gets a new opening number. So the old number cannot
    // name the new file.
    EXPECT_NE(U_CHART_CACHE_u32Opening(0), read) << "an opening's number is not given again";
    ::testing::internal::CaptureStdout();
    // Refusing with the old opening's number leaves the good file usable. So does refusing with 0,
    // and neither prints anything.
    U_CHART_CACHE_vRefuseChart(0, read);
    U_CHART_CACHE_vRefuseChart(0, 0); // no opening read: nothing to refuse
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(0)) << log;
    EXPECT_EQ(log, "");

    a = 10;
    ASSERT_EQ(ReadN(0, &a, 1, &v), CH2_STATUS_SUCCESS);
    ::testing::internal::CaptureStdout();
    // Once this thread has read the good file, its opening read is the good file's, and refusing
    // it takes effect.
    U_CHART_CACHE_vRefuseChart(0, U_CHART_CACHE_u32OpeningRead(0));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(U_CHART_CACHE_bIsChartRefused(0)) << "what it read of the good file";
}

// Holds the one action the refuse hook runs between the refusal's look at the slot and its record.
std::function<void()> s_betweenLookAndRecord;
void RunBetweenLookAndRecord(U32)
{
    // std::exchange clears the action before running it, so it runs at most once per setting even
    // if the hook fires again.
    if (auto run = std::exchange(s_betweenLookAndRecord, nullptr))
        run();
}

// A refusal (the view task's, made without the cache's lock) records the file
// it looked at, and only while that file's card stays in: the card gone
// before it or going meanwhile leaves nothing refused once the card is back,
// and the chart task reloading the slot meanwhile leaves the chart opened
// since shown, then and when opened again.
TEST_F(ChartCache, ARefusalRecordsOnlyTheFileItLookedAtWhileItsCardStaysIn)
{
    const std::string good = m_dev.Card(0, "RUDIRARA/CHARTS/GOOD.NV2");
    WriteFile(good, Pattern(PATTERN_SIZE + 1));
    const auto openGood = [&good] {
        return (S32)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, good.c_str(), CHART_FILETYPE_NV2);
    };
    // Set only by the reload case, to the slot its reopen got.
    S32 reopened = -1;
    const struct {
        const char* what;
        bool bGoneBefore;
        std::function<void()> meanwhile;
        bool bReloaded;
    } cases[] = {
        {"card gone before", true, nullptr, false},
        {"card going meanwhile", false, [] { U_CHART_CACHE_vCardRemoved(0); }, false},
        {"slot reloaded meanwhile", false,
         [&] {
             U_CHART_CACHE_vCloseChartFile(0);
             reopened = openGood();
         },
         true},
    };
    for (const auto& c : cases) {
        U_CHART_CACHE_vInit();
        // Each case starts from an empty cache with the pattern in slot 0.
        ASSERT_EQ(OpenPattern(), 0u);
        if (c.bGoneBefore)
            U_CHART_CACHE_vCardRemoved(0);
        s_betweenLookAndRecord = c.meanwhile;
        // From here until the hook is cleared, RefuseNow runs the case's action after reading the
        // slot's opening and before recording the refusal.
        U_CHART_CACHE_vSetRefuseHook(RunBetweenLookAndRecord);
        ::testing::internal::CaptureStdout();
        RefuseNow(0);
        ::testing::internal::GetCapturedStdout();
        U_CHART_CACHE_vSetRefuseHook(nullptr);
        s_betweenLookAndRecord = nullptr;
        if (c.bReloaded) {
            // The reopen must have reused slot 0, or the check below would look at the wrong
            // chart.
            ASSERT_EQ(reopened, 0);
            EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(0)) << "the chart opened since";
        }
        // The files opened anew, the card in.
        U_CHART_CACHE_vCloseAllChartFiles();
        // After closing everything, each file is opened anew with its card in. The good file must
        // be usable in every case.
        EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(openGood())) << c.what;
        if (!c.bReloaded) {
            // The pattern is checked again only where the slot was not reloaded during the
            // refusal.
            EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable((S32)OpenPattern())) << c.what;
        }
    }
}

TEST_F(ChartCache, FullCacheEvictsTheLeastRecentlyUsedBlockOfAnyFile)
{
    const std::string big = m_dev.Card(0, "RUDIRARA/CHARTS/BIG.NV2");
    // Each block of BIG.NV2 begins with its own index as a long, as the reads below assert. So a
    // value shows which block was read.
    WriteNumberedBlocks(big, U_CHART_CACHE_BLOCKS);
    const U32 a = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, big.c_str(), CHART_FILETYPE_NV2);
    const U32 b = OpenPattern();
    ASSERT_NE(a, U_CHART_CACHE_NO_SLOT);

    for (uint32_t k = 0; k < U_CHART_CACHE_BLOCKS; k++) {
        uint32_t addr = k * BLOCK, v = 0;
        ASSERT_EQ(ReadN(a, &addr, 4, &v), CH2_STATUS_SUCCESS);
        ASSERT_EQ(v, k);
    }
    U_CHART_CACHE_STATS s;
    U_CHART_CACHE_vGetStats(&s);
    // Filling the cache with every block of one file loads each block once and evicts nothing.
    EXPECT_EQ(s.u32Loads, U_CHART_CACHE_BLOCKS);
    EXPECT_EQ(s.u32Evictions, 0u);

    // Block 1 becomes the most recent, so the 2049th block (of another file)
    // takes block 0, then block 2.
    uint32_t addr = BLOCK, v = 0;
    // Touching block 1 again leaves block 0 as the least recently used block in the full cache.
    ASSERT_EQ(ReadN(a, &addr, 4, &v), CH2_STATUS_SUCCESS);
    addr = 0;
    // The pattern's block 0 needs a new load. The full cache evicts big's block 0, although it
    // belongs to another file.
    ASSERT_EQ(ReadN(b, &addr, 4, &v), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v, Expected(0, 4));
    U_CHART_CACHE_vGetStats(&s);
    EXPECT_EQ(s.u32Evictions, 1u);

    addr = BLOCK;
    ASSERT_EQ(ReadN(a, &addr, 4, &v), CH2_STATUS_SUCCESS); // still cached
    U_CHART_CACHE_vGetStats(&s);
    // Block 1 was served from the cache: only the pattern's load was added.
    EXPECT_EQ(s.u32Loads, U_CHART_CACHE_BLOCKS + 1);
    addr = 0;
    // Block 0 must be loaded again, which evicts the next least recent block, big's block 2.
    // Evictions reach 2.
    ASSERT_EQ(ReadN(a, &addr, 4, &v), CH2_STATUS_SUCCESS); // evicted: read again
    EXPECT_EQ(v, 0u);
    U_CHART_CACHE_vGetStats(&s);
    EXPECT_EQ(s.u32Loads, U_CHART_CACHE_BLOCKS + 2);
    EXPECT_EQ(s.u32Evictions, 2u);
}

TEST_F(ChartCache, SlotsRunOutAtTheFourHundredSeventyThirdOpen)
{
    // Internal opens of one file fill the slots in order, 0 up to U_CHART_CACHE_SLOTS - 1. The
    // same file may be open in many slots.
    for (U32 i = 0; i < U_CHART_CACHE_SLOTS; i++)
        ASSERT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, m_pattern.c_str(), CHART_FILETYPE_NV2), i);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, m_pattern.c_str(), CHART_FILETYPE_NV2),
              U_CHART_CACHE_NO_SLOT);
    // A freed slot is the next one taken.
    U_CHART_CACHE_vCloseChartFile(17);
    // With one slot free, the next open takes it, even for another device and another file type.
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, m_pattern.c_str(), CHART_FILETYPE_BP2), 17u);
}

TEST_F(ChartCache, RefusedOpens)
{
    // Opens are refused for a NAND0 or NONE device, a missing file and a null name.
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_NAND0, m_pattern.c_str(), CHART_FILETYPE_NV2),
              U_CHART_CACHE_NO_SLOT);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_NONE, m_pattern.c_str(), CHART_FILETYPE_NV2),
              U_CHART_CACHE_NO_SLOT);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, (m_pattern + "X").c_str(), CHART_FILETYPE_NV2),
              U_CHART_CACHE_NO_SLOT);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, nullptr, CHART_FILETYPE_NV2), U_CHART_CACHE_NO_SLOT);
    // A card file only below its card, and through no link.
    const std::string outside = m_dev.Root() + "/app/SECRET.NV2";
    WriteFile(outside, {1, 2, 3});
    // A card open names a file outside the card's folder, a link on the card pointing out of it,
    // and a path with "..". Each is refused.
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, outside.c_str(), CHART_FILETYPE_NV2), U_CHART_CACHE_NO_SLOT);
    const std::string link = m_dev.Card(0, "RUDIRARA/CHARTS/LINK.NV2");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, link.c_str(), CHART_FILETYPE_NV2), U_CHART_CACHE_NO_SLOT);
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, m_dev.Card(0, "RUDIRARA/../RUDIRARA/CHARTS/PATTERN.NV2").c_str(),
                                             CHART_FILETYPE_NV2),
              U_CHART_CACHE_NO_SLOT);
    // The same outside file opened as an internal file is accepted. Since every other open failed,
    // it gets slot 0.
    EXPECT_EQ(U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, outside.c_str(), CHART_FILETYPE_NV2), 0u);
}

TEST_F(ChartCache, BadAndFreeSlotsAnswerNothing)
{
    const U32 id = OpenPattern();
    EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice((S32)id), 0);
    // Bad slot numbers are -1, 472, a far number, and the free slot right after the one opened.
    // Each readers' call answers -1, UNKNOWN, false or null.
    for (S32 s : {-1, 472, 100000, (S32)id + 1}) {
        EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(s), -1) << s;
        EXPECT_EQ(U_CHART_CACHE_s32GetBP2ChartId(s), -1) << s;
        EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice(s), -1) << s;
        EXPECT_EQ(U_CHART_CACHE_eGetChartFileType(s), CHART_FILETYPE_UNKNOWN) << s;
        // The buffer starts as "x" so the test sees the call clear it to an empty string.
        char name[U_CHART_CACHE_NAME_SIZE] = "x";
        EXPECT_FALSE(U_CHART_CACHE_bGetChartFilename(s, name, sizeof name)) << s;
        EXPECT_STREQ(name, "");
        EXPECT_EQ(U_CHART_CACHE_pComposeAerialPhotoName(s, "A.JPG"), nullptr) << s;
    }
    for (S32 s : {-1, 472, (S32)id + 1}) {
        U_CHART_CACHE_SLOT slot;
        // The slot copy is filled with 0x5A so every field has to be reset by the failed call.
        memset(&slot, 0x5A, sizeof slot);
        EXPECT_FALSE(U_CHART_CACHE_bGetSlot(s, &slot)) << s;
        EXPECT_EQ(slot.u32Opening, 0u);
        EXPECT_EQ(slot.eType, CHART_FILETYPE_UNKNOWN);
        EXPECT_EQ(slot.s32Unit, -1);
        EXPECT_EQ(slot.u32Size, 0u);
        // The AND of the five links is -1 only if every one of them is -1.
        EXPECT_EQ(slot.s32NV2 & slot.s32BP2 & slot.s32PSG & slot.s32PP & slot.s32AP, -1);
        EXPECT_STREQ(slot.acName, "");
        EXPECT_EQ(U_CHART_CACHE_u32Opening(s), 0u) << s;
    }
    EXPECT_EQ(U_CHART_CACHE_u32OpeningRead(-1), 0u);
    EXPECT_EQ(U_CHART_CACHE_u32OpeningRead(472), 0u);
    for (SINT s : {-1, 472}) {
        uint32_t a = 0, v = 0;
        // A slot number outside the table answers BAD_RECORD through the port.
        EXPECT_EQ(ReadN((U32)s, &a, 1, &v), CH2_STATUS_BAD_RECORD) << s;
    }
    uint32_t a = 0, v = 0;
    // A slot inside the table with nothing open answers CARD_REMOVED instead.
    EXPECT_EQ(ReadN(id + 1, &a, 1, &v), CH2_STATUS_CARD_REMOVED); // free slot: nothing there
}

// Opens the named files as card files (or, with '*' in front, as internal
// files) and links them.
std::vector<U32> OpenAndLink(const DeviceRoot& dev, const std::vector<std::pair<std::string, CHART_FILETYPE>>& files)
{
    std::vector<U32> ids;
    for (const auto& f : files) {
        // A leading '*' means an internal file under the app folder. Without it, the file goes on
        // card 1.
        const bool internal = f.first[0] == '*';
        const std::string name = internal ? f.first.substr(1) : f.first;
        const std::string path = internal ? dev.Root() + "/app/RUDIRARA/CHARTS/" + name
                                          : dev.Card(1, "RUDIRARA/CHARTS/" + name);
        // Each file holds three bytes, which the linking test reads back as the slot size.
        WriteFile(path, {1, 2, 3});
        ids.push_back(
            U_CHART_CACHE_u32OpenChartFile(internal ? DEVICE_MOVINAND : DEVICE_MMC, path.c_str(), f.second));
    }
    // Links are made once, after all the opens. A failed open leaves U_CHART_CACHE_NO_SLOT in the
    // list.
    U_CHART_CACHE_bSetupDerizavoCharts();
    return ids;
}

TEST_F(ChartCache, FilesOfOneChartLinkByEqualBaseName)
{
    const auto ids = OpenAndLink(m_dev, {{"AB.NV2", CHART_FILETYPE_NV2},
                                         {"ABC.BP2", CHART_FILETYPE_BP2},
                                         {"AB.BP2", CHART_FILETYPE_BP2},
                                         {"AB.PP", CHART_FILETYPE_PP},
                                         {"A.AP", CHART_FILETYPE_AP},
                                         {"ABC.PSG", CHART_FILETYPE_PSG},
                                         {"*AB.NV2", CHART_FILETYPE_NV2},
                                         {"NODOT", CHART_FILETYPE_NV2}});
    for (U32 id : ids)
        ASSERT_NE(id, U_CHART_CACHE_NO_SLOT);
    struct Row {
        size_t file;
        S32 nv2, bp2, psg, pp, ap;
    };
    const S32 AB = (S32)ids[0], ABC_BP2 = (S32)ids[1], AB_BP2 = (S32)ids[2], AB_PP = (S32)ids[3];
    const S32 ABC_PSG = (S32)ids[5], INTERNAL = (S32)ids[6], NODOT = (S32)ids[7];
    // Files link only when their names before the dot are equal and they sit on the same side,
    // card or internal. A file without a dot links to itself.
    const Row rows[] = {
        {0, AB, AB_BP2, -1, AB_PP, -1},      // not "ABC.BP2" nor "A.AP": bases differ
        {1, -1, ABC_BP2, ABC_PSG, -1, -1},   // "ABC" has no chart of its own
        {2, AB, AB_BP2, -1, AB_PP, -1},      //
        {4, -1, -1, -1, -1, (S32)ids[4]},    // "A" links only to itself
        {6, INTERNAL, -1, -1, -1, -1},       // internal: itself only, never the card's "AB"
        {7, NODOT, -1, -1, -1, -1},          // no '.': itself
    };
    for (const Row& r : rows) {
        const S32 s = (S32)ids[r.file];
        EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(s), r.nv2) << r.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetBP2ChartId(s), r.bp2) << r.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetPSGChartId(s), r.psg) << r.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetPPChartId(s), r.pp) << r.file;
        EXPECT_EQ(U_CHART_CACHE_s32GetAPChartId(s), r.ap) << r.file;
        // The slot whole tells the same, with its opening.
        U_CHART_CACHE_SLOT slot;
        ASSERT_TRUE(U_CHART_CACHE_bGetSlot(s, &slot)) << r.file;
        EXPECT_EQ(slot.u32Opening, U_CHART_CACHE_u32Opening(s)) << r.file;
        EXPECT_NE(slot.u32Opening, 0u) << r.file;
        EXPECT_EQ((std::vector<S32>{slot.s32NV2, slot.s32BP2, slot.s32PSG, slot.s32PP, slot.s32AP}),
                  (std::vector<S32>{r.nv2, r.bp2, r.psg, r.pp, r.ap}))
            << r.file;
        // Unit 0 is the internal store; the card files were written to card 1.
        EXPECT_EQ(slot.s32Unit, r.file == 6 ? 0 : 1) << r.file;
        EXPECT_EQ(slot.u32Size, 3u) << r.file;
    }
    EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice(AB), 1);
    EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice(INTERNAL), 0);
    char name[U_CHART_CACHE_NAME_SIZE];
    ASSERT_TRUE(U_CHART_CACHE_bGetChartFilename(ABC_BP2, name, sizeof name));
    // The filename returned is the base name without its folder.
    EXPECT_STREQ(name, "ABC.BP2");
}

TEST_F(ChartCache, LinkingReportsPhotoFiles)
{
    // Linking answers TRUE only when an aerial photo file is open. Nothing open, or only NV2 and
    // BP2 files, answers FALSE.
    EXPECT_FALSE(U_CHART_CACHE_bSetupDerizavoCharts()); // nothing open
    OpenAndLink(m_dev, {{"X.NV2", CHART_FILETYPE_NV2}, {"X.BP2", CHART_FILETYPE_BP2}});
    EXPECT_FALSE(U_CHART_CACHE_bSetupDerizavoCharts());
    // No slot is closed between calls, so this call links X.NV2, X.BP2 and X.AP together.
    OpenAndLink(m_dev, {{"X.AP", CHART_FILETYPE_AP}});
    EXPECT_TRUE(U_CHART_CACHE_bSetupDerizavoCharts());
}

TEST_F(ChartCache, AerialPhotoNamesStayOnTheCard)
{
    const auto ids = OpenAndLink(m_dev, {{"X.AP", CHART_FILETYPE_AP}});
    WriteFile(m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/P1.JPG"), {1});
    // The photo name is placed in the TOPDOWN folder beside the AP file on card 1. The caller
    // frees the result with H_MEMORY_vFree.
    char* p = U_CHART_CACHE_pComposeAerialPhotoName((S32)ids[0], "P1.JPG");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), m_dev.Card(1, "RUDIRARA/CHARTS/TOPDOWN/P1.JPG"));
    H_MEMORY_vFree(p);
    EXPECT_TRUE(ap_CheckFile((SINT)ids[0], "P1.JPG"));
    // ap_CheckFile answers whether the named photo exists there.
    EXPECT_FALSE(ap_CheckFile((SINT)ids[0], "P2.JPG"));
    // An empty name, an absolute path, parent steps, a newline, nested parent steps and a
    // 300-character name all compose to null.
    for (const char* bad : {"", "/etc/passwd", "../../X.NV2", "A\nB", "a/../../b"})
        EXPECT_EQ(U_CHART_CACHE_pComposeAerialPhotoName((S32)ids[0], bad), nullptr) << bad;
    EXPECT_EQ(U_CHART_CACHE_pComposeAerialPhotoName((S32)ids[0], std::string(300, 'A').c_str()), nullptr);
}

// ---- Card removal ----

enum class Kind { Byte, Word, Long, Block };

// Does one read of the given kind at the address and writes the address the read left back. A
// block read takes 40 bytes, so near a boundary it spans two blocks.
ERRORCODE ReadKind(U32 id, Kind k, uint32_t* pAddress)
{
    CHARTCONTEXT2 c = {(SINT)id, *pAddress, CH2_READ_PLAIN};
    UINT v = 0;
    UINT32 l = 0;
    UCHAR buf[40];
    ERRORCODE e = CH2_STATUS_SUCCESS;
    switch (k) {
    case Kind::Byte: e = ch2_ReadByte(&c, &v); break;
    case Kind::Word: e = ch2_ReadWord(&c, &v); break;
    case Kind::Long: e = ch2_ReadLong(&c, &l); break;
    case Kind::Block: e = ch2_ReadBlock(buf, (SINT)sizeof buf, &c); break;
    }
    *pAddress = c.Address;
    return e;
}

// Another thread reads a second file: returns only if the cache lock is free.
void ReadFromAnotherThread(U32 id)
{
    // The thread is joined before the status is checked. A cache lock left held by the failed read
    // would stop this read and hang the test.
    std::atomic<ERRORCODE> e{0};
    std::thread t([&] {
        uint32_t a = 5, v = 0;
        e = ReadN(id, &a, 4, &v);
    });
    t.join();
    EXPECT_EQ(e.load(), CH2_STATUS_SUCCESS);
}

TEST_F(ChartCache, ReadsOfARemovedCardAnswerCardRemoved)
{
    struct Case {
        Kind kind;
        uint32_t a;
        bool warm; // block already in the memo
    };
    // Warm cases have the block in the memo before removal. Others load after it. {Word, 16383}
    // and {Long, 16382} also cross into block 1.
    const Case cases[] = {
        {Kind::Byte, 10, true},     {Kind::Byte, 10, false},    {Kind::Word, 10, true},
        {Kind::Word, 16383, true},  {Kind::Long, 16382, false}, {Kind::Long, 20, true},
        {Kind::Block, 16370, true}, {Kind::Block, 100, false},
    };
    // An internal file is used, so the read from another thread does not depend on card 0.
    const std::string other = m_dev.Root() + "/app/RUDIRARA/CHARTS/OTHER.nv2";
    WriteFile(other, Pattern(64));
    for (const Case& k : cases) {
        U_CHART_CACHE_vInit();
        const U32 id = OpenPattern();
        const U32 internal = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, other.c_str(), CHART_FILETYPE_NV2);
        uint32_t a = k.a, v = 0;
        if (k.warm) {
            ASSERT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_SUCCESS);
        }
        // Removing card 1 must not touch a file on card 0: the next read still succeeds.
        U_CHART_CACHE_vCardRemoved(1); // another card: no effect
        a = k.a;
        ASSERT_EQ(ReadKind(id, k.kind, &a), CH2_STATUS_SUCCESS);
        U_CHART_CACHE_vCardRemoved(0);
        a = k.a;
        EXPECT_EQ(ReadKind(id, k.kind, &a), CH2_STATUS_CARD_REMOVED) << (int)k.kind << " at " << k.a;
        // The removal answer leaves the address unchanged, and the chart becomes unusable.
        EXPECT_EQ(a, k.a);
        EXPECT_FALSE(U_CHART_CACHE_bIsChartUsable((S32)id));
        ReadFromAnotherThread(internal);
    }
}

// The card goes while a read is loading its next block: in the middle of a
// word or long that crosses blocks, or of a block read.
U32 s_u32RemoveAtLoad = 0;
// Counts block loads in the current case; the hook removes card 0 when the count reaches
// s_u32RemoveAtLoad.
U32 s_u32Loads = 0;
void RemoveCardAtLoad(U32, U32)
{
    // The hook runs at each block load, so the card goes while the read is still running.
    if (++s_u32Loads == s_u32RemoveAtLoad)
        U_CHART_CACHE_vCardRemoved(0);
}

TEST_F(ChartCache, CardGoingInTheMiddleOfAReadLeavesTheLockFree)
{
    struct Case {
        Kind kind;
        uint32_t a;
        U32 removeAtLoad;
    };
    // Removal at load 2 lands in the middle of a read that needs two blocks. The word at 16383 and
    // the longs at 16381 and 16383 span blocks 0 and 1. The 40-byte block reads at 16380 and 2 *
    // BLOCK - 4 span two blocks each.
    const Case cases[] = {
        {Kind::Byte, 5, 1},        {Kind::Word, 16383, 2},    {Kind::Long, 16381, 2},
        {Kind::Long, 16383, 2},    {Kind::Block, 16380, 2},   {Kind::Block, 2 * BLOCK - 4, 2},
    };
    const std::string other = m_dev.Root() + "/app/RUDIRARA/CHARTS/OTHER.nv2";
    WriteFile(other, Pattern(64));
    for (const Case& k : cases) {
        U_CHART_CACHE_vInit();
        const U32 id = OpenPattern();
        const U32 internal = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, other.c_str(), CHART_FILETYPE_NV2);
        // The count restarts per case, and vInit empties the memo, so the first block the read
        // needs is load 1.
        s_u32Loads = 0;
        s_u32RemoveAtLoad = k.removeAtLoad;
        U_CHART_CACHE_vSetLoadHook(RemoveCardAtLoad);
        uint32_t a = k.a;
        EXPECT_EQ(ReadKind(id, k.kind, &a), CH2_STATUS_CARD_REMOVED) << (int)k.kind << " at " << k.a;
        U_CHART_CACHE_vSetLoadHook(nullptr);
        ReadFromAnotherThread(internal);
        // The rest of the card is gone too; the internal file is not.
        a = 0;
        // Every address of the card file answers CARD_REMOVED afterwards, while the internal file
        // still reads.
        EXPECT_EQ(ReadKind(id, Kind::Byte, &a), CH2_STATUS_CARD_REMOVED);
        a = 0;
        EXPECT_EQ(ReadKind(internal, Kind::Byte, &a), CH2_STATUS_SUCCESS);
    }
}

TEST_F(ChartCache, ClosedFileAnswersCardRemoved)
{
    const U32 id = OpenPattern();
    uint32_t a = 10, v = 0;
    ASSERT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_SUCCESS);
    U_CHART_CACHE_vCloseAllChartFiles();
    a = 10;
    // A closed slot answers like a removed card, and its file type reads as UNKNOWN.
    EXPECT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(U_CHART_CACHE_eGetChartFileType((S32)id), CHART_FILETYPE_UNKNOWN);
}

// The card watch shows the slot empty: the next block load answers
// CARD_REMOVED.
TEST_F(ChartCache, CardWatchShowingTheSlotEmptyIsRemoval)
{
    // Whatever an earlier test left in slot 1.
    tsupport::CardsIn cards(m_dev.Root(), {0, 1});
    // Both card slots are made present first, whatever an earlier test left in slot 1.
    ASSERT_TRUE(cards.In()) << cards.Log();
    const std::string path = m_dev.Card(1, "RUDIRARA/CHARTS/W.NV2");
    WriteFile(path, Pattern(2 * BLOCK));
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_NV2);
    ASSERT_EQ(U_CHART_CACHE_s32GetChartDevice((S32)id), 1);
    uint32_t a = 10, v = 0;
    // Only block 0 is loaded before the unmount.
    ASSERT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_SUCCESS);
    DD_SD_vUmount(1);
    a = BLOCK + 1;
    // Address BLOCK + 1 needs block 1. That load finds the slot empty, and the read answers
    // CARD_REMOVED.
    EXPECT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
    a = 10;
    // Block 0 was already in the memo, yet it is refused as well: the whole chart counts as
    // removed.
    EXPECT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
}

TEST_F(ChartCache, NoPortNoReads)
{
    // With no port set, the test expects reads through the engine to answer CARD_REMOVED.
    ch2_SetPort(nullptr);
    const U32 id = OpenPattern();
    uint32_t a = 0, v = 0;
    EXPECT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
}

} // namespace

namespace {

// ---- Recovery points ----

struct RecoveryRun {
    U32 id;
    // The chart task sends back its four observations through this promise.
    std::promise<std::vector<bool>> done;
};
// The task entry takes no argument, so the run is handed to it through this pointer.
RecoveryRun* s_pRun = nullptr;

// In the chart task: arm, read a file whose card went, ask, arm again.
void RecoveryTaskEntry()
{
    std::vector<bool> seen;
    // Arming clears the mark, so the first observation is false.
    U_CHART_CACHE_vArmRecoveryPoint();
    seen.push_back(U_CHART_CACHE_bRecoveryPointReached());
    uint32_t a = 0, v = 0;
    // A read of the gone card in the chart task answers CARD_REMOVED and reaches the recovery
    // point. The mark stays set until armed again, giving true, true.
    seen.push_back(ReadN(s_pRun->id, &a, 1, &v) == CH2_STATUS_CARD_REMOVED);
    seen.push_back(U_CHART_CACHE_bRecoveryPointReached());
    U_CHART_CACHE_vArmRecoveryPoint();
    // Arming again clears it: the expected sequence is false, true, true, false.
    seen.push_back(U_CHART_CACHE_bRecoveryPointReached());
    s_pRun->done.set_value(seen);
}

TEST_F(ChartCache, ReadOfAGoneCardReachesTheTasksRecoveryPoint)
{
    RecoveryRun run;
    run.id = OpenPattern();
    // The card goes before the task starts, so the task's first read meets it gone.
    U_CHART_CACHE_vCardRemoved(0);
    s_pRun = &run;
    auto result = run.done.get_future();
    L_TASK_SetEntry(CHARTTASK, RecoveryTaskEntry);
    ASSERT_EQ(L_TASK_Start(CHARTTASK), 0);
    // get() waits until the task has set its result.
    EXPECT_EQ(result.get(), (std::vector<bool>{false, true, true, false}));
    L_TASK_SetEntry(CHARTTASK, nullptr);
    // This thread is none of the seven tasks: it reads with statuses only.
    uint32_t a = 0, v = 0;
    EXPECT_EQ(ReadN(run.id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
    // A read on a thread that is not a task answers with the status alone and reaches no recovery
    // point.
    EXPECT_FALSE(U_CHART_CACHE_bRecoveryPointReached());
}

} // namespace

// The chart cache and the card driver read by several tasks at once: each
// test races threads as the chart, view and card tasks do and checks what a
// reader sees. A program of its own, run again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chart/u_chart_cache.h"
#include "chartengine/ap_chart.h"
#include "kernel/h_memory.h"
#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "support/t_card_reads.h"
#include "u_chart_cache_support.h"

using namespace chart_test;

namespace {

// The two files the chart task opens in slot 0 by turns, and what the
// getters tell of each: a reader never sees fields of both at once.
struct SLOT_FILE_SEEN {
    const char* pcName;
    U32 u32Size;
    CHART_FILETYPE eType;
};
constexpr SLOT_FILE_SEEN kChart = {"PATTERN.NV2", PATTERN_SIZE, CHART_FILETYPE_NV2};
constexpr SLOT_FILE_SEEN kGuide = {"PATTERN.PSG", 100, CHART_FILETYPE_PSG};

bool IsFile(const SLOT_FILE_SEEN& f, const char* pcName, U32 u32Size, CHART_FILETYPE eType, S32 s32Unit)
{
    return strcmp(pcName, f.pcName) == 0 && u32Size == f.u32Size && eType == f.eType && s32Unit == 0;
}

// One whole slot: the fields of one file, linked to itself alone or not yet.
bool OneFile(const U_CHART_CACHE_SLOT& s)
{
    const bool chart = IsFile(kChart, s.acName, s.u32Size, s.eType, s.s32Unit) && s.s32PSG == -1 &&
                       (s.s32NV2 == -1 || s.s32NV2 == 0);
    const bool guide = IsFile(kGuide, s.acName, s.u32Size, s.eType, s.s32Unit) && s.s32NV2 == -1 &&
                       (s.s32PSG == -1 || s.s32PSG == 0);
    return s.u32Opening != 0 && (chart || guide) && s.s32BP2 == -1 && s.s32PP == -1 && s.s32AP == -1;
}

// The view task asks of slot 0, whole and field by field, while the chart
// task opens, links and closes a chart and a guide there by turns. The whole
// slot is always one file; fields asked one by one are of one file whenever
// the slot's opening is the same before and after them.
TEST_F(ChartCache, GettersWhileTheChartTaskReopensTheSlot)
{
    const std::string guide = m_dev.Card(0, "RUDIRARA/CHARTS/PATTERN.PSG");
    WriteFile(guide, Pattern(kGuide.u32Size));
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread view([&done, &mixed] {
        while (!done.load()) {
            U_CHART_CACHE_SLOT s;
            if (U_CHART_CACHE_bGetSlot(0, &s) && !OneFile(s))
                mixed++;
            const U32 before = U_CHART_CACHE_u32Opening(0);
            char name[U_CHART_CACHE_NAME_SIZE];
            const BOOLEAN bNamed = U_CHART_CACHE_bGetChartFilename(0, name, sizeof name);
            const U32 size = U_CHART_CACHE_u32GetFileSize(0);
            const CHART_FILETYPE type = U_CHART_CACHE_eGetChartFileType(0);
            const S32 unit = U_CHART_CACHE_s32GetChartDevice(0);
            const U32 after = U_CHART_CACHE_u32Opening(0);
            if (before != 0 && before == after &&
                !(bNamed && (IsFile(kChart, name, size, type, unit) || IsFile(kGuide, name, size, type, unit))))
                mixed++;
            // The other questions other tasks ask of a slot.
            U_CHART_CACHE_s32GetNV2ChartId(0);
            U_CHART_CACHE_s32GetBP2ChartId(0);
            U_CHART_CACHE_s32GetPSGChartId(0);
            U_CHART_CACHE_s32GetPPChartId(0);
            U_CHART_CACHE_s32GetAPChartId(0);
            if (char* photo = U_CHART_CACHE_pComposeAerialPhotoName(0, "P.JPG"))
                H_MEMORY_vFree(photo);
            ap_CheckFile(0, "P.JPG");
        }
    });
    int misplaced = 0;
    for (int round = 0; round < 300; round++) {
        for (const auto& [path, type] : {std::pair{m_pattern, kChart.eType}, std::pair{guide, kGuide.eType}}) {
            misplaced += U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), type) != 0;
            U_CHART_CACHE_bSetupDerizavoCharts();
            U_CHART_CACHE_vCloseChartFile(0);
        }
    }
    done = true;
    view.join();
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(mixed.load(), 0);
}

// The view task refuses slot 0 whenever it read the damaged file there,
// while the chart task opens that file and a good one in the slot by turns:
// the refusal names the opening it read, so the good file is never refused.
TEST_F(ChartCache, RefusalsWhileTheChartTaskReloadsTheSlot)
{
    const std::string good = m_dev.Card(0, "RUDIRARA/CHARTS/GOOD.NV2");
    WriteFile(good, Pattern(100));
    std::atomic<bool> done{false};
    ::testing::internal::CaptureStdout();
    std::thread view([&done] {
        while (!done.load()) {
            U_CHART_CACHE_SLOT read;
            if (!U_CHART_CACHE_bGetSlot(0, &read) || read.u32Size != PATTERN_SIZE)
                continue;
            // A drawing takes its time: the chart task often reopens the slot meanwhile.
            for (int i = 0; i < 100 && U_CHART_CACHE_u32Opening(0) == read.u32Opening; i++)
                std::this_thread::yield();
            U_CHART_CACHE_vRefuseChart(0, read.u32Opening);
        }
    });
    int misplaced = 0, goodRefused = 0;
    for (int round = 0; round < 300; round++) {
        for (const std::string* path : {(const std::string*)&m_pattern, &good}) {
            misplaced += U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path->c_str(), CHART_FILETYPE_NV2) != 0;
            std::this_thread::yield(); // the view's turn while the file is open
            if (path == &good)
                goodRefused += U_CHART_CACHE_bIsChartRefused(0) ? 1 : 0;
            U_CHART_CACHE_vCloseChartFile(0);
        }
        U_CHART_CACHE_vForgetRefusals(0); // both opened unrefused again
    }
    done = true;
    view.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(goodRefused, 0);
}

// A block read that hangs in the kernel, as on a failing card, until the
// card is pulled: the reading task is let go.
TEST_F(ChartCache, PullIsNoticedWhileABlockReadHangs)
{
    const std::string other = m_dev.Root() + "/app/RUDIRARA/CHARTS/OTHER.nv2";
    WriteFile(other, Pattern(64));
    const U32 id = OpenPattern();
    const U32 internal = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, other.c_str(), CHART_FILETYPE_NV2);
    std::future<ERRORCODE> reading; // outlives the hanging read's let-go
    {
        tsupport::HangingCardReads hang;
        reading = std::async(std::launch::async, [id] {
            uint32_t a = 10, v = 0;
            return ReadN(id, &a, 1, &v);
        });
        ASSERT_TRUE(hang.ReadIsWaiting());
        U_CHART_CACHE_vCardRemoved(0);
        EXPECT_EQ(reading.get(), CH2_STATUS_CARD_REMOVED);
        EXPECT_FALSE(U_CHART_CACHE_bIsChartUsable((S32)id));
    }
    // Other files read on, and the late end of the hanging read changes nothing.
    uint32_t a = 3, v = 0;
    EXPECT_EQ(ReadN(internal, &a, 1, &v), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v, PatternByte(3));
    a = 10;
    EXPECT_EQ(ReadN(id, &a, 1, &v), CH2_STATUS_CARD_REMOVED);
}

// Threads reading their own files while the cache keeps evicting: every
// value read is the one of its block.
TEST_F(ChartCache, ConcurrentReadersWithEvictionReadTheirOwnBlocks)
{
    constexpr uint32_t blocks = U_CHART_CACHE_BLOCKS / 2 + 200;
    std::vector<U32> ids;
    for (int i = 0; i < 3; i++) {
        const std::string path = m_dev.Card(0, "RUDIRARA/CHARTS/T" + std::to_string(i) + ".NV2");
        WriteNumberedBlocks(path, blocks);
        ids.push_back(U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_NV2));
    }
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++) {
        threads.emplace_back([&, i] {
            std::mt19937 rng(1234u + (unsigned)i);
            for (int n = 0; n < 3000; n++) {
                const uint32_t k = rng() % blocks;
                uint32_t a = k * BLOCK, v = 0;
                if (ReadN(ids[(size_t)i], &a, 4, &v) != CH2_STATUS_SUCCESS || v != k)
                    bad++;
                uint32_t b = k * BLOCK + 4;
                if (ReadN(ids[(size_t)i], &b, 2, &v) != CH2_STATUS_SUCCESS || v != 0)
                    bad++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    U_CHART_CACHE_STATS s;
    U_CHART_CACHE_vGetStats(&s);
    EXPECT_GT(s.u32Evictions, 0u);
}

// Every task that reads a card file asks the card driver whether the card is
// in (the chart cache's card watch among them) while the card task takes the
// card out and puts it in again: each answer is one of the two.
TEST(CardPresence, AskedWhileTheCardTaskTakesTheCardOutAndIn)
{
    DeviceRoot dev;
    tsupport::CardsIn cards(dev.Root(), {0});
    ASSERT_TRUE(cards.In()) << cards.Log();
    std::atomic<bool> done{false};
    std::atomic<int> odd{0};
    std::thread reader([&done, &odd] {
        while (!done.load()) {
            const CARD_PRESENT p = DD_SD_eReadCardType(0);
            if (p != NO_CARD_PRESENT && p != SD_CARD_PRESENT)
                odd++;
        }
    });
    ::testing::internal::CaptureStdout();
    int in = 0;
    for (int round = 0; round < 50; round++) {
        DD_SD_vUmount(0);
        in += DD_SD_bInitCard(0) ? 1 : 0;
    }
    ::testing::internal::GetCapturedStdout();
    done = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(in, 50) << "the card put in again each time";
}

} // namespace

// The shop-window demonstration as three tasks run it: the view task draws
// it, the keyboard task steps its script of photos, the memory-card task
// loads each photo. Run again under ThreadSanitizer, which names any state
// of the demonstration read or freed without its lock.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "card/t_capture.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_buffers.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "keys_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/t_keyboard_pos.h"

namespace {

constexpr COLOR kPhoto = 0x07E0;
constexpr COLOR kBackground = 0x0010;

const T_KEYBOARD_POS_SERVICES kServices = {nullptr, nullptr, T_VIEW_bLoadSnapshotImage, nullptr};

std::vector<U32> FreeBlocks()
{
    std::vector<U32> n;
    for (U32 p = 0; p < H_MEMORY_POOLS; ++p)
        n.push_back(H_MEMORY_u32FreeBlocks(p));
    return n;
}

class PosRaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        const char* old = getenv("TARROW_DEVROOT");
        oldRoot_ = old ? old : "";
        root_ = tsupport::MakeTempDir("posraces");
        ASSERT_EQ(system(("mkdir -p '" + root_ + "/mnt/mmc0' '" + root_ + "/dev'").c_str()), 0);
        setenv("TARROW_DEVROOT", root_.c_str(), 1);
        H_DISPLAY_vInitScreen(0);
        H_DATABASE_bUpdateEverythingU32(FCID_TMMC, M_MMC, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        T_KEYBOARD_vPOSInstall(&kServices);
        card_ = std::thread([this] { ServeCard(); });
    }
    void TearDown() override
    {
        stop_ = true;
        card_.join();
        T_KEYBOARD_vRestartTutorial(); // gives the photo's page back
        for (MBOX box : {(MBOX)M_KEYB, (MBOX)M_MMC})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(m);
        H_DATABASE_vDeleteEntry(FCID_TMMC);
        DD_LCD_vRelease();
        setenv("TARROW_DEVROOT", oldRoot_.c_str(), 1);
        tsupport::RemoveTree(root_);
    }
    // The memory-card task: fills each requested page and ends the request.
    void ServeCard()
    {
        while (!stop_) {
            MsgHeader* m = L_MBOX_ReceiveWaitTicks(M_MMC, 10);
            if (m == nullptr)
                continue;
            auto* load = reinterpret_cast<MSG_LOAD_BITMAP*>(m);
            if (load->header.Cmd != CMD_ID_LOAD_BMP) {
                H_MEMORY_vDumpMail(m);
                continue;
            }
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 800; x++)
                    *G_BITMAP_pcolLogical(load->pBitmap, x, y) = kPhoto;
            T_CAPTURE_vEndLoadBitmap(load);
        }
    }
    std::string root_, oldRoot_;
    std::atomic<bool> stop_{false};
    std::thread card_;
};

// Each frame shows the photo whole or not at all, and the photos' requests
// and pages all come back.
TEST_F(PosRaces, DrawingAgainstPhotoStepsSeesWholeFramesAndLosesNoBlock)
{
    std::ofstream(root_ + "/mnt/mmc0/PHOTO1.png") << "png";
    std::ofstream(root_ + "/mnt/mmc0/POSDemo.txt")
        << "CHAPTER A\nPHOTO PHOTO1.png\nWAIT 0.1\nSPLASH\nPHOTO OFF\nENDCHAPTER\n";
    T_KEYBOARD_vRestartTutorial();
    ASSERT_TRUE(T_KEYBOARD_bLoadPOSScript());
    T_KEYBOARD_vPOSSkipPreamble();
    for (int i = 0; i < 6; ++i) // one round: anything taken once for good is taken
        T_KEYBOARD_vProcessPOSScript();
    ASSERT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    const std::vector<U32> before = FreeBlocks();

    std::atomic<bool> drawing{true};
    std::atomic<int> frames{0}, torn{0};
    std::thread view([&] {
        BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
        while (drawing) {
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 800; x++)
                    *G_BITMAP_pcolLogical(bmp, x, y) = kBackground;
            T_KEYBOARD_vDrawPOSMessage(bmp, nullptr);
            if (*G_BITMAP_pcolLogical(bmp, 5, 5) != *G_BITMAP_pcolLogical(bmp, 795, 475))
                ++torn;
            ++frames;
        }
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
    });
    constexpr int kPhotos = 100;
    for (int i = 0; i < kPhotos; ++i)
        for (int step = 0; step < 5; ++step)
            T_KEYBOARD_vProcessPOSScript();
    // The drawing goes on until it has had its turn after the last step.
    const int seen = frames.load();
    EXPECT_TRUE(tsupport::WaitUntil([&] { return frames.load() > seen + 1; }, 10000));
    drawing = false;
    view.join();
    EXPECT_EQ(T_KEYBOARD_ePOSError(), NO_ERROR);
    EXPECT_EQ(torn.load(), 0) << "frames with part of a photo";
    EXPECT_EQ(FreeBlocks(), before);
}

} // namespace

// Display pages as two tasks take them at once: the view task draws a page
// and shows it, the keyboard task takes one for a photo and gives it back.
// Run again under ThreadSanitizer, which names any page state read without
// the driver's lock.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "graphics/dd_lcd.h"
#include "graphics/h_display.h"
#include "support/t_support.h"

namespace {

enum Holder { kNobody = 0, kView = 1, kPhotos = 2 };

class DisplayRaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = getenv("TARROW_DEVROOT");
        hadRoot_ = old != nullptr;
        oldRoot_ = old ? old : "";
        root_ = tsupport::MakeTempDir("displayraces");
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/dev").c_str(), 0755), 0);
        setenv("TARROW_DEVROOT", root_.c_str(), 1);
        H_DISPLAY_vInitScreen(0);
        // The four pages, to tell which one a call handed out.
        for (U32*& p : pages_) {
            p = H_DISPLAY_pu32GetDisplayBuffer();
            ASSERT_NE(p, nullptr);
        }
        for (U32* p : pages_)
            H_DISPLAY_vFreeDisplayBuffer(p);
    }
    void TearDown() override
    {
        DD_LCD_vRelease();
        if (hadRoot_)
            setenv("TARROW_DEVROOT", oldRoot_.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root_);
    }
    int Index(const U32* p) const
    {
        for (int k = 0; k < 4; k++)
            if (pages_[k] == p)
                return k;
        return -1;
    }
    // Records that `who` holds page p; a page someone else holds is a clash.
    void Take(const U32* p, Holder who)
    {
        const int k = Index(p);
        if (k < 0 || holder_[k].exchange(who) != kNobody) {
            clashPage_ = k;
            clash_ = true;
            return;
        }
        const Holder other = who == kView ? kPhotos : kView;
        for (const std::atomic<int>& h : holder_)
            if (h == other)
                ++both_;
    }
    // Before the page goes back: the driver may hand it out again at once.
    void Give(const U32* p)
    {
        const int k = Index(p);
        if (k >= 0)
            holder_[k] = kNobody;
    }

    std::string root_, oldRoot_;
    bool hadRoot_ = false;
    U32* pages_[4] = {};
    std::atomic<int> holder_[4] = {};
    std::atomic<bool> clash_{false};
    std::atomic<int> clashPage_{-1};
    std::atomic<long> both_{0};
};

// Both tasks hold pages at once, and never the same one: a page handed to
// one task is not handed to the other before it gives it back.
TEST_F(DisplayRaces, TwoTasksNeverHoldTheSamePage)
{
    std::atomic<bool> stop{false};
    std::thread view([&] {
        U32* shown = nullptr;
        while (!stop && !clash_) {
            U32* page = H_DISPLAY_pu32GetDisplayBuffer();
            if (page == nullptr)
                continue;
            Take(page, kView);
            page[0] = kView;
            // Showing the new page gives the shown one back.
            if (shown != nullptr)
                Give(shown);
            DD_LCD_vDisplayScreen(page);
            shown = page;
        }
        if (shown != nullptr) {
            Give(shown);
            H_DISPLAY_vFreeDisplayBuffer(shown);
        }
    });
    std::thread photos([&] {
        while (!stop && !clash_) {
            U32* page = H_DISPLAY_pu32GetDisplayBuffer();
            if (page == nullptr)
                continue;
            Take(page, kPhotos);
            page[1] = kPhotos;
            Give(page);
            H_DISPLAY_vFreeDisplayBuffer(page);
        }
    });
    // First both holding a page at the same time; then a while of it for a
    // clash to show.
    const bool together = tsupport::WaitUntil([&] { return both_ > 0 || clash_; }, 10000);
    tsupport::WaitUntil([&] { return clash_.load(); }, 500);
    stop = true;
    view.join();
    photos.join();
    EXPECT_TRUE(together) << "the two tasks never held pages at once";
    EXPECT_FALSE(clash_) << "page " << clashPage_ << " handed to both tasks";
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(DD_LCD_eGetBufferStatus(k), BUFFER_IS_IDLE) << "page " << k;
}

} // namespace

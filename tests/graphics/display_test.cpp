// Display pages over the frame-buffer stand-in file.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/dd_lcd.h"
#include "graphics/h_display.h"
#include "graphics/dd_omapfb.h"
#include "support/t_support.h"

namespace {

// Bytes in one 800 x 480 page of 16-bit pixels; page k starts k times this far into the device
// file, and four of them make up the file size checked after init.
constexpr size_t PAGE_BYTES = 800 * 480 * 2;

class DisplayTest : public ::testing::Test {
protected:
    // Points the display at a fresh temporary root whose dev folder holds the device file, so
    // pages and the pan file never carry over from one test to the next.
    void SetUp() override
    {
        root = tsupport::MakeTempDir("display");
        ASSERT_FALSE(root.empty());
        mkdir((root + "/dev").c_str(), 0755);
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    }
    // Releases the driver first and resets the host's start mode, so a test that changes the mode
    // or leaves pages taken does not affect the next one.
    void TearDown() override
    {
        DD_LCD_vRelease();
        OMAPFB_vHostSetStartMode(800, 480, 16);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }
    // Reads page k of the device file at offset page * PAGE_BYTES; a short read leaves the rest of
    // the vector zero.
    std::vector<U16> ReadFilePage(int page)
    {
        std::vector<U16> px(800 * 480);
        std::ifstream f(root + "/dev/fb0", std::ios::binary);
        f.seekg((std::streamoff)(page * PAGE_BYTES));
        f.read(reinterpret_cast<char*>(px.data()), PAGE_BYTES);
        return px;
    }
    // What the screen shows: the page the last pan went to.
    std::vector<U16> ReadShownPage()
    {
        // With 480 rows per page, a yoffset of 960 names page 2.
        return ReadFilePage((int)(OMAPFB_pHostState()->varInfo.yoffset / 480));
    }
    std::string root;
};

TEST_F(DisplayTest, InitSetsModeKeyAndFourIdlePages)
{
    H_DISPLAY_vInitScreen(0);
    struct stat st;
    ASSERT_EQ(stat((root + "/dev/fb0").c_str(), &st), 0);
    // Four pages of 800 x 480 pixels at 2 bytes each, matching yres_virtual 1920 = 4 x 480.
    EXPECT_EQ(st.st_size, 800 * 1920 * 2);

    const OMAPFB_HOST_STATE* hs = OMAPFB_pHostState();
    EXPECT_EQ(hs->varInfo.xres, 800u);
    EXPECT_EQ(hs->varInfo.yres, 480u);
    EXPECT_EQ(hs->varInfo.xres_virtual, 800u);
    EXPECT_EQ(hs->varInfo.yres_virtual, 1920u);
    EXPECT_EQ(hs->varInfo.yoffset, 0u);
    EXPECT_EQ(hs->colorKey.trans_key, 0x8401u);
    EXPECT_EQ(hs->colorKey.key_type, 2);
    // No page has been shown yet, so there is no frame-buffer pointer.
    EXPECT_EQ(H_DISPLAY_psbGetFrameBufferPointer(), nullptr);

    U32* pages[4];
    for (int k = 0; k < 4; k++) {
        pages[k] = H_DISPLAY_pu32GetDisplayBuffer();
        ASSERT_NE(pages[k], nullptr);
        EXPECT_EQ(DD_LCD_eGetBufferStatus(k), BUFFER_IS_ALLOCATED);
        if (k > 0) {
            EXPECT_EQ(reinterpret_cast<U8*>(pages[k]) - reinterpret_cast<U8*>(pages[k - 1]), (ptrdiff_t)PAGE_BYTES);
        }
    }
    // All four pages are taken, so a fifth request gets null instead of sharing a page.
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
}

TEST_F(DisplayTest, ShowingPansOnceAndIdlesThePreviousPage)
{
    H_DISPLAY_vInitScreen(0);
    U32* p0 = H_DISPLAY_pu32GetDisplayBuffer();
    U32* p1 = H_DISPLAY_pu32GetDisplayBuffer();
    U32* p2 = H_DISPLAY_pu32GetDisplayBuffer();
    (void)p1;
    // Marks page 2 so that reading back through the pan position proves which page the screen
    // shows.
    reinterpret_cast<U16*>(p2)[0] = 0xF800;
    DD_LCD_vDisplayScreen(p0);
    // Pan count after the first show, so that only the pans of the following calls are counted.
    U32 pans = OMAPFB_pHostState()->u32PanCount;

    DD_LCD_vDisplayScreen(p2);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(0), BUFFER_IS_IDLE);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(2), BUFFER_IS_ON_DISPLAY);
    // Page 1 was taken but never shown, so it stays allocated rather than idle.
    EXPECT_EQ(DD_LCD_eGetBufferStatus(1), BUFFER_IS_ALLOCATED);
    EXPECT_EQ(OMAPFB_pHostState()->varInfo.yoffset, 960u);
    EXPECT_EQ(OMAPFB_pHostState()->u32PanCount, pans + 1);
    EXPECT_EQ(reinterpret_cast<U32*>(H_DISPLAY_psbGetFrameBufferPointer()), p2);
    EXPECT_EQ(ReadShownPage()[0], 0xF800);

    // Showing the page that is already on display makes no second pan.
    DD_LCD_vDisplayScreen(p2);
    EXPECT_EQ(OMAPFB_pHostState()->u32PanCount, pans + 1);

    // The pan file names the page and counts the pans, for a reader in
    // another process to tell a page that stayed on while it read it.
    std::ifstream pan(root + "/dev/fb0.pan");
    // Start values that no correct file gives, so a failed parse fails the checks below.
    unsigned x = 9, y = 9, yres = 9, count = 0;
    pan >> x >> y >> yres >> count;
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 960u);
    EXPECT_EQ(yres, 480u);
    EXPECT_EQ(count, pans + 1);
}

// A reader in another process (a screenshot tool, a test) reads the pan
// file whenever it likes: it finds the previous pan position or the next,
// never an empty or half-written file.
TEST_F(DisplayTest, ThePanFileIsAlwaysWholeForAReaderBeside)
{
    H_DISPLAY_vInitScreen(0);
    U32* page[2] = {H_DISPLAY_pu32GetDisplayBuffer(), H_DISPLAY_pu32GetDisplayBuffer()};
    DD_LCD_vDisplayScreen(page[0]);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done) {
            std::ifstream pan(root + "/dev/fb0.pan");
            unsigned x = 0, y = 0, yres = 0, count = 0;
            // A read counts as broken when the four numbers cannot be parsed or the height is not
            // 480, as an empty or half-written file would give.
            if (!(pan >> x >> y >> yres >> count) || yres != 480)
                broken++;
            reads++;
        }
    });
    // Pans at least 3000 times and keeps panning until the reader has made 3000 reads, so the
    // reads overlap the writes whatever the thread timing.
    for (int i = 1; i < 3000 || reads < 3000; i++)
        DD_LCD_vDisplayScreen(page[i % 2]);
    done = true;
    reader.join();
    EXPECT_EQ(broken.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(DisplayTest, LinkInPlaceOfThePanFileIsNotWrittenThrough)
{
    const std::string outside = root + "/outside";
    std::ofstream(outside) << "keep";
    // The link exists before init, so the driver meets it on its first write of the pan position.
    ASSERT_EQ(symlink(outside.c_str(), (root + "/dev/fb0.pan").c_str()), 0);
    H_DISPLAY_vInitScreen(0);
    U32* p0 = H_DISPLAY_pu32GetDisplayBuffer();
    U32* p1 = H_DISPLAY_pu32GetDisplayBuffer();
    // The driver reports the refused write on standard output, which is captured so its message
    // can be checked.
    testing::internal::CaptureStdout();
    DD_LCD_vDisplayScreen(p0);
    DD_LCD_vDisplayScreen(p1);
    const std::string log = testing::internal::GetCapturedStdout();
    std::ifstream f(outside);
    std::string text;
    f >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_NE(log.find("fb0.pan is a link, the pan position is not written"), std::string::npos) << log;
}

TEST_F(DisplayTest, FreeingTheShownPageMakesItIdleAndTakeable)
{
    H_DISPLAY_vInitScreen(0);
    U32* p0 = H_DISPLAY_pu32GetDisplayBuffer();
    DD_LCD_vDisplayScreen(p0);
    // Freeing the page on display idles it and clears the frame-buffer pointer, and the next
    // request gets the same page back.
    H_DISPLAY_vFreeDisplayBuffer(p0);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(0), BUFFER_IS_IDLE);
    EXPECT_EQ(H_DISPLAY_psbGetFrameBufferPointer(), nullptr);
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), p0);
}

TEST_F(DisplayTest, ShowingAFrameThatIsNoPageCopiesIntoTheShownPage)
{
    H_DISPLAY_vInitScreen(0);
    std::vector<U32> frame(sizeof(SCREEN_BUFFER) / 4);
    // A pattern from a multiplicative hash, so a copy that drops or shifts words cannot match.
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (U32)(i * 2654435761u);

    // Nothing on display yet: nothing to copy into.
    DD_LCD_vDisplayScreen(frame.data());
    // Pixel 5 of page 0 staying 0 shows that the frame was not copied anywhere while nothing was
    // on display.
    EXPECT_EQ(ReadFilePage(0)[5], 0);

    U32* p1 = H_DISPLAY_pu32GetDisplayBuffer();
    // The second page taken is the one shown, so the copy has to land in page 1, not page 0.
    p1 = H_DISPLAY_pu32GetDisplayBuffer();
    DD_LCD_vDisplayScreen(p1);
    U32 pans = OMAPFB_pHostState()->u32PanCount;
    DD_LCD_vDisplayScreen(frame.data());
    // Copying a frame that is no page does not pan, and it leaves every page status as it was.
    EXPECT_EQ(OMAPFB_pHostState()->u32PanCount, pans);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(0), BUFFER_IS_ALLOCATED);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(1), BUFFER_IS_ON_DISPLAY);
    std::vector<U16> shown = ReadShownPage();
    EXPECT_EQ(0, memcmp(shown.data(), frame.data(), PAGE_BYTES));

    std::vector<U32> dump(sizeof(SCREEN_BUFFER) / 4);
    // The screen dump reads back the shown page, which now holds the copied frame.
    H_DISPLAY_vScreenDump(reinterpret_cast<SCREEN_BUFFER*>(dump.data()));
    EXPECT_EQ(0, memcmp(dump.data(), frame.data(), PAGE_BYTES));
}

TEST_F(DisplayTest, PowerDownBlanksAllPagesAndShowsPageZero)
{
    H_DISPLAY_vInitScreen(0);
    for (int k = 0; k < 4; k++) {
        U32* p = H_DISPLAY_pu32GetDisplayBuffer();
        // Every page gets nonzero bytes and page 3 is shown, so power-down has to clear the shown
        // page and the merely taken ones alike.
        memset(p, 0x5A, PAGE_BYTES);
        if (k == 3)
            DD_LCD_vDisplayScreen(p);
    }
    H_DISPLAY_vPowerDown();
    // Power-down pans back to page 0 and marks it on display.
    EXPECT_EQ(OMAPFB_pHostState()->varInfo.yoffset, 0u);
    EXPECT_EQ(DD_LCD_eGetBufferStatus(0), BUFFER_IS_ON_DISPLAY);
    for (int k = 0; k < 4; k++) {
        std::vector<U16> px = ReadFilePage(k);
        for (U16 v : px)
            ASSERT_EQ(v, 0) << "page " << k;
    }
}

TEST_F(DisplayTest, NoDeviceMakesEveryCallANoOp)
{
    // No "dev" folder under this root: the device cannot be opened.
    std::string other = tsupport::MakeTempDir("nodev");
    // Overrides the fixture's root for this test only; TearDown still removes the fixture's own
    // root.
    setenv("TARROW_DEVROOT", other.c_str(), 1);
    H_DISPLAY_vInitScreen(0);
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
    EXPECT_EQ(H_DISPLAY_psbGetFrameBufferPointer(), nullptr);
    std::vector<U32> frame(sizeof(SCREEN_BUFFER) / 4, 0x12345678);
    DD_LCD_vDisplayScreen(frame.data());
    std::vector<U32> dump(sizeof(SCREEN_BUFFER) / 4, 0xEEEEEEEEu);
    H_DISPLAY_vScreenDump(reinterpret_cast<SCREEN_BUFFER*>(dump.data()));
    // The dump keeps its fill: with no device there is nothing to copy into it.
    EXPECT_EQ(dump[0], 0xEEEEEEEEu);
    H_DISPLAY_vPowerDown();
    tsupport::RemoveTree(other);
}

// The mode found at start must not size the pages: any start mode either
// gives four full pages inside the mapping or leaves the module not ready.
TEST_F(DisplayTest, StartModeDoesNotSizeThePages)
{
    // Start modes of 800 x 600 and 640 x 480 at 16 bits still end ready with four 800 x 480 pages;
    // the 32-bit mode leaves the module not ready.
    struct Case {
        U32 xres, yres, bpp;
        bool ready;
    } cases[] = {
        {800, 600, 16, true},
        {640, 480, 16, true},
        {800, 480, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xres << "x" << c.yres << "x" << c.bpp);
        OMAPFB_vHostSetStartMode(c.xres, c.yres, c.bpp);
        H_DISPLAY_vInitScreen(0);
        U32* last = nullptr;
        // Takes all four pages; the last one is page 3, the furthest into the mapping.
        for (int k = 0; k < 4; k++)
            last = H_DISPLAY_pu32GetDisplayBuffer();
        EXPECT_EQ(last != nullptr, c.ready);
        if (last != nullptr) {
            memset(last, 0x11, PAGE_BYTES); // the whole of page 3 lies in the mapping
            DD_LCD_vDisplayScreen(last);
            // Page 3 starts at row 3 x 480 = 1440 of the virtual screen.
            EXPECT_EQ(OMAPFB_pHostState()->varInfo.yoffset, 1440u);
            EXPECT_EQ(ReadShownPage()[800 * 480 - 1], 0x1111);
        }
        // Released inside the loop so that each case starts its init from nothing.
        DD_LCD_vRelease();
    }
}

TEST_F(DisplayTest, TooSmallBufferFileLeavesTheModuleNotReady)
{
    // A file one page long cannot hold four pages, so init leaves no page to take.
    std::ofstream(root + "/dev/fb0", std::ios::binary) << std::string(PAGE_BYTES, '\0');
    H_DISPLAY_vInitScreen(0);
    EXPECT_EQ(H_DISPLAY_pu32GetDisplayBuffer(), nullptr);
}

#ifdef FBSHOT_PATH
// The screen-shot tool writes the page on the screen, or the page asked for.
TEST_F(DisplayTest, ScreenShotToolWritesWhatWasDrawn)
{
    H_DISPLAY_vInitScreen(0);
    U32* p0 = H_DISPLAY_pu32GetDisplayBuffer();
    U32* p1 = H_DISPLAY_pu32GetDisplayBuffer();
    U16* px = reinterpret_cast<U16*>(p1);
    for (int i = 0; i < 800 * 480; i++)
        px[i] = (U16)(i * 7919u);
    memset(p0, 0xFF, PAGE_BYTES);
    DD_LCD_vDisplayScreen(p1);

    struct Case {
        const char* page;
        const U16* expect;
    } cases[] = {{nullptr, px}, {"0", reinterpret_cast<U16*>(p0)}};
    for (const Case& c : cases) {
        std::string out = root + "/shot.png";
        std::string fb = root + "/dev/fb0";
        pid_t pid = fork();
        if (pid == 0) {
            if (c.page == nullptr)
                execl(FBSHOT_PATH, "fbshot", fb.c_str(), "-", out.c_str(), (char*)nullptr);
            else
                execl(FBSHOT_PATH, "fbshot", fb.c_str(), c.page, out.c_str(), (char*)nullptr);
            // Reached only when exec fails; _exit keeps the child from running the parent's test
            // teardown.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&img, out.c_str()));
        // Asks libpng for 8-bit RGB, three bytes per pixel.
        img.format = PNG_FORMAT_RGB;
        std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr));
        ASSERT_EQ(img.width, 800u);
        ASSERT_EQ(img.height, 480u);
        size_t diffs = 0;
        for (size_t i = 0; i < 800 * 480; i++) {
            // Packs each RGB pixel back to 5-6-5 by keeping the top 5, 6 and 5 bits, so an exact
            // match needs the tool to have kept each channel's top bits as drawn.
            U16 v = (U16)(((buf[i * 3] >> 3) << 11) | ((buf[i * 3 + 1] >> 2) << 5) | (buf[i * 3 + 2] >> 3));
            diffs += v != c.expect[i];
        }
        EXPECT_EQ(diffs, 0u) << (c.page ? c.page : "shown");
    }
}
#endif

} // namespace

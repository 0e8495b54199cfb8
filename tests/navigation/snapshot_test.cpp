// The snapshot preview over screenshots the card writer put in a card folder:
// the thumbnail found only at a waypoint's exact position, its popup and
// leader line drawn into a page, a thumbnail of the wrong size never drawn
// nor opened, and the preview's own copy surviving the card going away while
// another task draws.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "card/t_mmc.h"
#include "core/u_task_mailbox.h"
#include "graphics/dd_lcd.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include <sys/stat.h>
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gfx_canvas.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav_snapshot.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

// This is the map position handed to the writer script with --at. The cases below place waypoints
// on it or one map unit away.
constexpr S32 kX = -9350309, kY = 4030779;

// The writer's pixel of thumbnail n (see tools/snapshotcard.py).
COLOR Pixel(U32 n, U32 r, U32 c) { return (COLOR)(((n << 13) ^ (r << 6) ^ c) & 0xFFFF); }

// Each test gets a fresh card folder written by the script, with the capture folder pointed at it.
// Palette entries 128 and 131 are replaced by marker colours, so the frame pixels can be
// recognised in a page.
class SnapshotTest : public NavStoreTest {
protected:
    std::string card;
    // These hold the real palette entries, which TearDown puts back so later tests see the
    // original colours.
    COLOR saved128 = 0, saved131 = 0;

    static void SetUpTestSuite()
    {
        // The call_once keeps kernel and conversion setup to a single run per process, however
        // often the suite setup is entered.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
    }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        card = tsupport::MakeTempDir("snapcard");
        // The script builds the card folder's contents at the given position. A nonzero exit fails
        // setup before any test runs.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_SNAPSHOTCARD_PY + " " + card + " --at=" +
                                std::to_string(kX) + "," + std::to_string(kY);
        ASSERT_EQ(0, system(cmd.c_str()));
        T_MMC_vSetCaptureFolder(card.c_str());
        saved128 = gCOLOR_pcolColorTable[128];
        saved131 = gCOLOR_pcolColorTable[131];
        // The popup tests expect 0x1111 on the outer frame and border, and 0x2222 on the inner
        // frame and the leader line.
        gCOLOR_pcolColorTable[128] = 0x1111;
        gCOLOR_pcolColorTable[131] = 0x2222;
        // FCID_CVEW is set to the chart view priority and never expires, so it stays the same for
        // the whole test.
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        // The cursor is taken off every waypoint and the layer unregistered before the capture
        // folder is cleared and deleted.
        T_NAV_SNAPSHOT_vCursorWaypoint(0xFFFF);
        T_NAV_vUnRegisterSnapshotPreviewLayer();
        gCOLOR_pcolColorTable[128] = saved128;
        gCOLOR_pcolColorTable[131] = saved131;
        T_MMC_vSetCaptureFolder(nullptr);
        tsupport::RemoveTree(card);
        NavStoreTest::TearDown();
    }
    // This adds a linked waypoint named SNAP at the given position and returns the index that
    // vCursorWaypoint takes.
    U16 At(S32 x, S32 y) { return AddLinked(Wpt("SNAP", x, y)); }
    // The pane's geometry as the chart overlay hands it over: the waypoint
    // kX, kY drawn at pixel (x, y) of an 800 x 480 page, a pixel a metre.
    static NAV_VIEW_INFO Pane(S32 x, S32 y)
    {
        NAV_VIEW_INFO nvi{};
        nvi.ptCenterMM = POINT{kX, kY};
        nvi.CenterOffset = POINT{x, y};
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.nPixelsPerMMM = 1 << 20;
        return nvi;
    }
    // Took reports whether the semaphore was signalled, then sets it back to pending. A first call
    // discards old signals, and a later call sees only new ones.
    static bool Took(SEMA s)
    {
        const bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
};

TEST_F(SnapshotTest, OnlyTheExactPositionHasAThumbnail)
{
    struct Case {
        const char* what;
        S32 x, y;
        bool current;
    } cases[] = {
        {"the capture's own position", kX, kY, true},
        {"one map metre north", kX, kY + 1, false},
        {"one map metre east is another capture's", kX + 1, kY, true},
    };
    // Each case adds a new waypoint and puts the cursor on it. A thumbnail counts as current only
    // where the card holds a capture at exactly that position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_SNAPSHOT_vCursorWaypoint(At(c.x, c.y));
        EXPECT_EQ(c.current, T_NAV_SNAPSHOT_bThumbnailCurrent() != FALSE);
    }
    // 0xFFFF puts the cursor on no waypoint.
    T_NAV_SNAPSHOT_vCursorWaypoint(0xFFFF);
    EXPECT_FALSE(T_NAV_SNAPSHOT_bThumbnailCurrent()) << "the cursor left the waypoint";
}

TEST_F(SnapshotTest, PopupFramesTheThumbnailBesideTheWaypoint)
{
    T_NAV_SNAPSHOT_vCursorWaypoint(At(kX, kY));
    ASSERT_TRUE(T_NAV_SNAPSHOT_bThumbnailCurrent());
    const NAV_VIEW_INFO nvi = Pane(300, 200);
    // The pane geometry is handed over before drawing, as the chart overlay does.
    T_NAV_SNAPSHOT_vPaneDrawn(&nvi);
    gfxtest::Canvas page(800, 480, 0xFFFF);
    WINDOW_SPECIFICATION w{};
    w.currentLayer = CHART_VIEW_PRIORITY;
    T_NAV_vDrawPreviewThumbnail(&page.bm, &w);
    // Lower-left corner: (300 - 107, 200 - 22 - 134).
    const int cx = 193, cy = 44;
    EXPECT_EQ(0x1111, page.At(cx, cy)) << "outer frame";
    EXPECT_EQ(0x2222, page.At(cx + 1, cy + 1)) << "inner frame";
    EXPECT_EQ(0x1111, page.At(cx + 5, cy + 5)) << "border round the picture";
    // The picture starts 6 pixels in from the corner. Row 0, column 0 lands at (199, 50), and the
    // last pixel, row 119 column 199, lands at (cx + 205, cy + 125), so the picture is 200 by 120.
    EXPECT_EQ(Pixel(1, 0, 0), page.At(cx + 6, cy + 6)) << "the lowest row first";
    EXPECT_EQ(Pixel(1, 119, 199), page.At(cx + 205, cy + 125));
    EXPECT_EQ(0xFFFF, page.At(cx + 214, cy)) << "nothing right of the popup";
    // Pixel (300, 190) lies on the leader line between the popup at y 179 and the waypoint at y
    // 200.
    EXPECT_EQ(0x2222, page.At(300, 190)) << "the leader line up to the waypoint";
}

// vPlacePopup takes the waypoint's pixel, the view and the right clip (799), and returns the
// popup's corner and the leader line's end.
TEST_F(SnapshotTest, Placement)
{
    struct Case {
        const char* what;
        S32 view;
        POINT p;
        POINT corner, leader;
    } cases[] = {
        {"chart view", CHART_VIEW_PRIORITY, {300, 200}, {193, 44}, {300, 179}},
        {"near the right edge: held at the clip", CHART_VIEW_PRIORITY, {760, 200}, {585, 44}, {760, 179}},
        {"chart and sidescan: right of the cursor", 53, {300, 200}, {322, 133}, {323, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINT corner, leader;
        T_NAV_SNAPSHOT_vPlacePopup(&c.p, c.view, 799, &corner, &leader);
        EXPECT_EQ(c.corner.x, corner.x);
        EXPECT_EQ(c.corner.y, corner.y);
        EXPECT_EQ(c.leader.x, leader.x);
        EXPECT_EQ(c.leader.y, leader.y);
    }
}

TEST_F(SnapshotTest, WrongSizeThumbnailIsNeverDrawnNorOpened)
{
    // The capture one unit west is the wrong size. It still counts as current, so the size check
    // can only happen when drawing or opening it.
    T_NAV_SNAPSHOT_vCursorWaypoint(At(kX - 1, kY));
    ASSERT_TRUE(T_NAV_SNAPSHOT_bThumbnailCurrent());
    NAV_VIEW_INFO nvi = Pane(300, 200);
    // The pane is centred on the moved waypoint, so the waypoint still falls on pane pixel (300,
    // 200).
    nvi.ptCenterMM.x = kX - 1;
    T_NAV_SNAPSHOT_vPaneDrawn(&nvi);
    gfxtest::Canvas page(800, 480, 0xFFFF);
    T_NAV_vDrawPreviewThumbnail(&page.bm, nullptr);
    EXPECT_TRUE(page.Changed().empty());
    // The first call clears the semaphore. Opening the capture must then signal the bad key click
    // and show nothing.
    Took(SEMA_KEYCLICK_BAD);
    T_NAV_vViewSnapshot();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_NAV_SNAPSHOT_bPreviewShown());
}

TEST_F(SnapshotTest, ViewSnapshotShowsTheScreenshotUntilExitAndGivesThePageBack)
{
    MSG_KEY_CHANGE k{};
    k.key = KEY_EXIT;
    k.state = KEY_DOWN;
    EXPECT_FALSE(T_NAV_SNAPSHOT_bHandleKey(&k)) << "nothing shown: the key goes on";

    // Display pages over a frame-buffer file, and the memory-card task's mailbox.
    const tsupport::TempTree made("snapdev");
    const std::string& dev = made.path;
    mkdir((dev + "/dev").c_str(), 0755);
    setenv("TARROW_DEVROOT", dev.c_str(), 1);
    // DD_LCD_vInit sets up display pages under the temporary device root. The published mailbox
    // lets the load request be received here.
    DD_LCD_vInit();
    U_TASK_MAILBOX_vPublish(FCID_TMMC, M_MMC, "card box", __FILE__, __LINE__);

    T_NAV_SNAPSHOT_vCursorWaypoint(At(kX, kY));
    Took(SEMA_KEYCLICK_GOOD);
    T_NAV_vViewSnapshot();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(T_NAV_SNAPSHOT_bPreviewShown());
    // Opening the preview queues a load request on M_MMC. The test stands in for the card task: it
    // fills the bitmap and frees the file name and the message itself.
    MsgHeader* m = L_MBOX_Receive(M_MMC);
    ASSERT_NE(nullptr, m);
    auto* load = reinterpret_cast<MSG_LOAD_BITMAP*>(m);
    EXPECT_EQ((U32)CMD_ID_LOAD_BMP, (U32)load->header.Cmd);
    EXPECT_STREQ("/mnt/mmc0/SNAPSHOT/S00001.PNG", load->pFileName);
    // The card task would fill it; here a colour of its own says it is drawn.
    COLOR* px = reinterpret_cast<COLOR*>(load->pBitmap->pBuffer);
    for (int i = 0; i < 800 * 480; ++i)
        px[i] = 0x4321;
    H_MEMORY_vFree(load->pFileName);
    H_MEMORY_vFree(m);
    gfxtest::Canvas page(800, 480, 0xFFFF);
    T_NAV_vRenderViewSnapshot(&page.bm, nullptr);
    EXPECT_EQ(0x4321, page.At(400, 240));
    // A second open while the preview is shown gives the bad click.
    T_NAV_vViewSnapshot();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "already shown";

    Took(SEMA_KEYCLICK_BAD);
    k.key = KEY_ZOOM_IN;
    // While the preview is shown, the handler consumes every key. Keys other than exit get the bad
    // click and leave it shown.
    EXPECT_TRUE(T_NAV_SNAPSHOT_bHandleKey(&k));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "other keys are refused while it is shown";
    EXPECT_TRUE(T_NAV_SNAPSHOT_bPreviewShown());
    k.key = KEY_EXIT;
    EXPECT_TRUE(T_NAV_SNAPSHOT_bHandleKey(&k));
    EXPECT_FALSE(T_NAV_SNAPSHOT_bPreviewShown());
    // Its page went back: all four can be taken again.
    U32* pages[4];
    // All four display pages can be taken, so the preview returned its page. The pages are then
    // freed, the display released, and the device root dropped so later tests do not use it.
    for (U32*& p : pages) {
        p = DD_LCD_pu32GetDisplayBuffer();
        EXPECT_NE(nullptr, p);
    }
    for (U32* p : pages)
        DD_LCD_vFreeDisplayBuffer(p);
    DD_LCD_vRelease();
    unsetenv("TARROW_DEVROOT");
}

TEST_F(SnapshotTest, CardPulledWhileAnotherTaskDraws)
{
    T_NAV_SNAPSHOT_vCursorWaypoint(At(kX, kY));
    const NAV_VIEW_INFO nvi = Pane(300, 200);
    T_NAV_SNAPSHOT_vPaneDrawn(&nvi);
    std::atomic<bool> stop{false};
    // The drawer repeats the thumbnail draw until told to stop, racing the folder and cursor
    // changes below.
    std::thread drawer([&] {
        gfxtest::Canvas page(800, 480, 0xFFFF);
        while (!stop)
            T_NAV_vDrawPreviewThumbnail(&page.bm, nullptr);
    });
    // The card goes and comes back while the cursor moves on and off.
    const U16 w = At(kX, kY);
    // The folder is present on odd passes, and the cursor is on the waypoint except when i is a
    // multiple of 3.
    for (int i = 0; i < 50; ++i) {
        T_MMC_vSetCaptureFolder(i % 2 ? card.c_str() : nullptr);
        T_NAV_SNAPSHOT_vCursorWaypoint(i % 3 ? w : 0xFFFF);
        T_NAV_SNAPSHOT_vPaneDrawn(&nvi);
    }
    // The drawer is stopped and joined before TearDown unregisters the layer and deletes the
    // folder.
    stop = true;
    drawer.join();
    T_MMC_vSetCaptureFolder(card.c_str());
    // With the folder back, the cursor moves off and then back onto the waypoint, and the
    // thumbnail must be current again.
    T_NAV_SNAPSHOT_vCursorWaypoint(0xFFFF);
    T_NAV_SNAPSHOT_vCursorWaypoint(w);
    EXPECT_TRUE(T_NAV_SNAPSHOT_bThumbnailCurrent());
}

} // namespace

// The view, keyboard, view-key and memory-card tasks running together on a
// host device tree: keys come in through the keypad FIFO, pages go out to the
// frame-buffer file and captures land on a mounted card folder.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/a_kernel_objects.h"
#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_box.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "graphics/dd_omapfb.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/dd_sd.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_golden.h"
#include "support/t_support.h"
#include "platform/dd_keyboard.h"
#include "card/t_capture.h"
#include "ui/t_keyboard.h"
#include "startup/t_startup.h"
#include "ui/t_keyboard_pos.h"
#include "card/t_review.h"
#include "card/t_review_internal.h"
#include "ui/t_view.h"
#include "ui/u_gui.h"
#include "ui/t_view_internal.h"
#include "ui/t_viewkey.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

namespace {

constexpr SEMA REPLY = SEMA_GDC2;
constexpr U16 kCodeView = 28;
constexpr U16 kCodeMark = 36;
constexpr COLOR kChartColour = 0x07E0;
constexpr COLOR kBirdsEyeColour = 0xF800;

// Fills the whole window with the colour in the user word, with a marker
// in the lower-left corner so a flipped or shifted copy shows.
void Fill(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    POINT at = {w->drawWindow.s32ClipLeft, w->drawWindow.s32ClipBottom};
    G_BOX_vDrawFilled(bmp, (COLOR)w->u32User, &at,
                      (U32)(w->drawWindow.s32ClipRight - w->drawWindow.s32ClipLeft + 1),
                      (U32)(w->drawWindow.s32ClipTop - w->drawWindow.s32ClipBottom + 1));
    G_BOX_vDrawFilled(bmp, 0x001F, &at, 40, 20);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}


// RGB565 widened as the capture stores it: each channel shifted up.
std::vector<png_byte> Widen(const std::vector<U16>& px)
{
    std::vector<png_byte> rgb;
    rgb.reserve(px.size() * 3);
    for (U16 v : px) {
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        rgb.push_back((png_byte)(r << 3)); // shifted up, the low bits 0
        rgb.push_back((png_byte)(g << 2));
        rgb.push_back((png_byte)(b << 3));
    }
    return rgb;
}

class Scenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
        // The keypad driver runs once per process on its own device tree; the
        // display and the card slots are built into that same tree.
        keypad = keystest::KeypadWriter();
        ASSERT_GE(keypad, 0);
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        root = getenv("TARROW_DEVROOT");
        ASSERT_FALSE(root.empty());
        for (const char* d : {"/dev", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class", "/sys/class/mmc_host",
                              "/sys/class/mmc_host/mmc0", "/sys/class/mmc_host/mmc1", "/sys/class/mmc_host/mmc2",
                              "/cards", "/cards/one"})
            mkdir((root + d).c_str(), 0755);
        card = root + "/cards/one";
        H_DISPLAY_vInitScreen(0);

        for (const char* k : {"TVUE", "TKBD", "TVKY", "TMMC", "CVEW", "SVEW", "CVAS", "CMNU", "CCST", "ICAC", "SVCR"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL); // running
        H_DATABASE_bUpdateValueS32(FCID_SVEW, CHART_VIEW_PRIORITY, P_NORMAL);
        tview::ResetState();
        treview::ResetState();
        T_VIEW_eTakeLatestCaptureType();

        for (const MBOX_BINDING& b : MboxBindings)
            L_MBOX_DefineSema(b.mbox, b.sema);
        // Mail left over by other tests would reach the fresh tasks.
        for (MBOX box : {M_VIEW, M_KEYB, M_VIEWKEY, M_MMC})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(m);
        T_CAPTURE_vInstall();
        GUI_vInstall();
        static const T_KEYBOARD_POS_SERVICES kPosServices = {
            T_STARTUP_vRegisterSplashScreen, T_STARTUP_vUnRegisterSplashScreen, T_VIEW_bLoadSnapshotImage, nullptr};
        T_KEYBOARD_vPOSInstall(&kPosServices);
        L_CLOCK_UseManualClock(TRUE);

        // The card is in the slot before the memory-card task looks.
        InsertCard();
        DD_SD_vSetDelays(0, 0);
        DD_SD_vInit();

        Start(VIEWTASK, T_VIEW_vMain, FCID_TVUE);
        Start(KBDTASK, T_KEYBOARD_vMain, FCID_TKBD);
        Start(VIEWKEYTASK, T_VIEWKEY_vMain, FCID_TVKY);
        Start(MMCTASK, T_MMC_vMain, FCID_TMMC);
    }

    void TearDown() override
    {
        for (auto it = running.rbegin(); it != running.rend(); ++it)
            Stop(*it);
        keystest::ForgetViewTask();
        keystest::ForgetKeyboardTask();
        for (MBOX box : {M_VIEWKEY, M_MMC})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(m);
        L_CLOCK_UseManualClock(FALSE);
        DD_SD_vStopWatch();
        DD_SD_vUmount(0);
        T_VIEW_vSetCaptureHooks(nullptr);
        tview::ResetState();
        treview::ResetState();
        T_VIEW_vSnapshotSaveComplete();
        T_VIEW_eTakeLatestCaptureType();
        for (SEMA sm : {SEMA_KEYBOARD_LONG_MARK, SEMA_KEYBOARD_LONG_GOTO, SEMA_VIEW_RELEASE_BITMAP, SEMA_TIMER_MMC,
                        SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            L_SEMA_SetPending(sm);
        for (const char* k : {"TVUE", "TKBD", "TVKY", "TMMC", "CVEW", "SVEW", "CCST", "SVCR"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        DD_LCD_vRelease();
        unlink((root + "/dev/mmcblk0").c_str());
        unlink((root + "/dev/mmcblk0p1").c_str());
        unlink((root + "/dev/fb0").c_str());
        for (const char* d : {"/cards", "/mnt", "/sys"})
            tsupport::RemoveTree(root + d);
    }

    // A card folder behind slot 0's block device and its sysfs entry.
    void InsertCard()
    {
        const std::string entry = root + "/sys/class/mmc_host/mmc0/mmc0:0001";
        ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((entry + "/block").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((entry + "/block/mmcblk0").c_str(), 0755), 0);
        std::ofstream(entry + "/type") << "SD\n";
        ASSERT_EQ(symlink(card.c_str(), (root + "/dev/mmcblk0").c_str()), 0);
        ASSERT_EQ(symlink(card.c_str(), (root + "/dev/mmcblk0p1").c_str()), 0);
    }

    void Start(TASK t, void (*entry)(void), FOURCHARID published)
    {
        L_TASK_SetEntry(t, entry);
        ASSERT_EQ(L_TASK_Start(t), 0) << t;
        running.push_back(t);
        ASSERT_TRUE(keystest::WaitUntil([published] {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            return H_DATABASE_bFetchU32(published, &v, &valid, nullptr) && valid;
        })) << t;
    }

    static void Stop(TASK t)
    {
        L_TASK_Terminate(t);
        // The slot frees once the thread has left; the probe start then runs
        // an empty task that ends at once.
        L_TASK_SetEntry(t, nullptr);
        EXPECT_TRUE(keystest::WaitUntil([t] { return L_TASK_Start(t) == 0; })) << t;
    }

    void Send(MBOX box, CMD_ID cmd)
    {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->Cmd = cmd;
        ASSERT_EQ(L_MBOX_Send(box, &m->msghdr, 3, 0), 0);
    }

    void Register(LAYER_ID view, COLOR c) { keystest::RegisterLayer(view, c, Fill, REPLY); }

    // One 25 ms key scan period on the manual clock, with a moment for the
    // woken tasks to run.
    static void Tick()
    {
        L_CLOCK_Advance(25);
        keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_TIMER_KEYB) == KBDTASK; }, 100);
        keystest::WaitUntil([] { return false; }, 2);
    }

    // Ticks until pred holds; the number of ticks taken, or -1. At least
    // `bound` ticks are tried, and more while a real-time limit (scaled by
    // TARROW_TEST_TIME_SCALE) lasts: on a loaded machine the woken tasks may
    // need more real time to draw or write than the ticks' short gaps give.
    static int TickUntil(const std::function<bool()>& pred, int bound = 400)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(tsupport::ScaledMs(20000));
        for (int i = 0;; ++i) {
            if (pred())
                return i;
            if (i >= bound && std::chrono::steady_clock::now() >= end)
                return -1;
            Tick();
        }
    }

    void Key(U16 code, DKEY index, bool down)
    {
        keystest::WriteEvent(keypad, keystest::kEvKey, code, down ? 1 : 0);
        ASSERT_TRUE(keystest::WaitUntil([index, down] {
            BOOLEAN s[DKEY_NUM_KEYS];
            DD_KEYBOARD_vGetState(s);
            return (s[index] != FALSE) == down;
        }));
    }

    // VIEW pressed for a few scans and let go; TRUE once "CVEW" moved on.
    bool PressView()
    {
        const S32 before = CurrentView();
        Key(kCodeView, DKEY_VIEW, true);
        for (int i = 0; i < 4; ++i)
            Tick();
        Key(kCodeView, DKEY_VIEW, false);
        return TickUntil([&] { return CurrentView() != before; }, 40) >= 0;
    }

    static S32 CurrentView()
    {
        S32 v = 0;
        H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr);
        return v;
    }

    // The page on screen now, physical rows top first.
    std::vector<U16> Shown()
    {
        std::vector<U16> px(800 * 480);
        std::ifstream f(root + "/dev/fb0", std::ios::binary);
        f.seekg((std::streamoff)(OMAPFB_pHostState()->varInfo.yoffset / 480) * 800 * 480 * 2);
        f.read(reinterpret_cast<char*>(px.data()), (std::streamsize)(px.size() * 2));
        return px;
    }
    static U16 At(const std::vector<U16>& px, int x, int y) { return px[(size_t)(479 - y) * 800 + (size_t)x]; }
    bool Showing(COLOR c) { return At(Shown(), 400, 240) == c; }

    int keypad = -1;
    std::string root, card;
    std::vector<TASK> running;
};

// The view task's start, before any run-system message or key, leaves the
// review's three thumbnail slots ready for the memory-card task to fill.
TEST_F(Scenario, ViewTaskStartPreparesTheReviewSlots)
{
    const treview::Slot* slots = treview::s_review.slots;
    ASSERT_NE(slots, nullptr) << "no slots after the start";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(slots[i].h.eType, THUMBNAIL_NONE) << i;
        EXPECT_EQ(slots[i].h.snapshot, &slots[i].data) << i;
        EXPECT_EQ(slots[i].h.recording, &slots[i].rec) << i;
    }
}

TEST_F(Scenario, ViewKeyLongMarkCaptureReviewAndDelete)
{
    Register(CHART_VIEW_PRIORITY, kChartColour);
    Register(BIRDS_EYE_VIEW_PRIORITY, kBirdsEyeColour);
    Send(M_VIEW, CMD_ID_RUN_SYSTEM);
    Send(M_KEYB, CMD_ID_RUN_SYSTEM);
    Send(M_VIEWKEY, CMD_ID_RUN_SYSTEM); // restores the saved view, takes VIEW and EXIT
    ASSERT_GE(TickUntil([] { return T_KEYBOARD_pHeadOf(HKEY_VIEW) != nullptr; }), 0);

    L_SEMA_Signal(SEMA_TIMER_MMC); // the card watch's wake-up
    ASSERT_GE(TickUntil([&] { return DD_SD_eReadCardType(0) != NO_CARD_PRESENT; }), 0)
        << "the memory-card task mounts the card";
    ASSERT_GE(TickUntil([&] { return Showing(kChartColour); }), 0);
    EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);

    // VIEW: the next view, in "CVEW" and on the screen.
    ASSERT_TRUE(PressView());
    EXPECT_EQ(CurrentView(), BIRDS_EYE_VIEW_PRIORITY);
    ASSERT_GE(TickUntil([&] { return Showing(kBirdsEyeColour); }), 0);
    const std::vector<U16> page = Shown();
    ASSERT_EQ(At(page, 5, 5), 0x001F);

    // MARK held: nothing before a second and a half, then one capture.
    Key(kCodeMark, DKEY_MARK, true);
    const std::string png = card + "/SNAPSHOT/S00001.PNG", dat = card + "/SNAPSHOT/S00001.DAT";
    const int ticks = TickUntil([&] { return T_VIEW_bScreenFrozen() || Exists(png); });
    ASSERT_GE(ticks, 0) << "no capture";
    EXPECT_GE(ticks, 1500 / 25);
    ASSERT_GE(TickUntil([&] { return Exists(png) && Exists(dat) && T_VIEW_bCaptureAllowed(); }), 0);
    Key(kCodeMark, DKEY_MARK, false);
    ASSERT_GE(TickUntil([] { return !T_VIEW_bScreenFrozen(); }), 0);
    for (int i = 0; i < 80; ++i) // held on: still one capture
        Tick();
    EXPECT_FALSE(Exists(card + "/SNAPSHOT/S00002.PNG"));

    U32 w = 0, h = 0;
    const std::vector<png_byte> decoded = tsupport::ReadPngRgb(png, &w, &h);
    ASSERT_EQ(w, 800u);
    ASSERT_EQ(h, 480u);
    const std::vector<png_byte> want = Widen(page);
    ASSERT_EQ(decoded.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i)
        differ += decoded[i] != want[i];
    EXPECT_EQ(differ, 0u) << "the capture is the page that was shown";

    // VIEW on to the capture review: it lists the capture, thumbnail first.
    for (int i = 0; i < 4 && CurrentView() != CAPTURE_REVIEW_VIEW_PRIORITY; ++i)
        ASSERT_TRUE(PressView());
    ASSERT_EQ(CurrentView(), CAPTURE_REVIEW_VIEW_PRIORITY);
    ASSERT_GE(TickUntil([] { return std::string(T_REVIEW_pcCurrentName()) == "/mnt/mmc0/SNAPSHOT/S00001.DAT"; }), 0);
    EXPECT_EQ(T_MMC_u32ThumbNailsInList(), 1u);
    EXPECT_GE(TickUntil([&] { return At(Shown(), 100, 324 + 60) == kBirdsEyeColour; }, 40), 0)
        << "the top slot shows the captured page";

    // Delete (the menu's action): both files go and the list is empty.
    T_VIEW_vDeleteCurrentImage();
    ASSERT_GE(TickUntil([&] { return !Exists(png) && !Exists(dat); }), 0);
    ASSERT_GE(TickUntil([] { return std::string(T_REVIEW_pcCurrentName()).empty(); }), 0);
    EXPECT_GE(TickUntil([] { return T_MMC_u32ThumbNailsInList() == 0; }, 40), 0);
}

// An idle keypad is not scanned: the scan waits for the keypad driver's
// next change and takes a press at once (here with the clock standing
// still), then runs every 25 ms while a key is down, so the repeats keep the
// steady scan's timing: the first 500 ms after the press, then every 125 ms.
// Scans stay a period apart: an edge that follows the last scan closely is
// taken a period after it, as the steady scan would have.
TEST_F(Scenario, IdleKeypadSleepsAndAPressIsScannedAtOnce)
{
    constexpr MBOX kBox = M_NMEA; // no task of this test reads it
    const U16 code = DD_KEYBOARD_u16CodeOfIndex(DKEY_ZOOM_IN);
    ASSERT_TRUE(U_KEYBOARD_bRegisterKeys(kBox, KEY_ZOOM_IN, KEY_CHANGE, TRUE, TRUE, NOT_CURSOR_KEY, REGISTER_ALARM));
    ASSERT_TRUE(keystest::WaitUntil([] {
        const KEY_USER* head = T_KEYBOARD_pHeadOf(HKEY_ZOOM_IN);
        return head != nullptr && head->mailbox == kBox;
    }));
    ASSERT_GE(TickUntil([] { return T_KEYBOARD_bScanIdle() == TRUE; }, 4), 0) << "the scan runs on with no key down";

    // Events at the mailbox: (state, count) each.
    using Events = std::vector<std::pair<int, U32>>;
    auto events = [] {
        Events out;
        for (MsgHeader* m : keystest::Drain(kBox)) {
            const auto* k = reinterpret_cast<const MSG_KEY_CHANGE*>(m);
            if (k->header.Cmd == CMD_ID_KEY_CHANGE)
                out.emplace_back((int)k->state, k->count);
            H_MEMORY_vDumpMail(m);
        }
        return out;
    };
    // What comes without the clock moving: waited for until `n` events, then
    // a little longer for any that should not come.
    auto collect = [&](size_t n) {
        Events got;
        keystest::WaitUntil([&] {
            for (const auto& e : events())
                got.push_back(e);
            return got.size() >= n;
        }, n == 0 ? 30 : 5000);
        keystest::WaitUntil([] { return false; }, 20);
        for (const auto& e : events())
            got.push_back(e);
        return got;
    };
    events();
    Tick(); // a period on from the last scan, with none since

    // A tap: the press at once, the release only at the next period.
    Key(code, DKEY_ZOOM_IN, true);
    EXPECT_EQ(collect(1), (Events{{KEY_DOWN, 1}})) << "the press waits for the clock";
    EXPECT_FALSE(T_KEYBOARD_bScanIdle());
    Key(code, DKEY_ZOOM_IN, false);
    EXPECT_EQ(collect(0), Events{}) << "the release was taken within a period of the press";
    Tick();
    EXPECT_EQ(collect(1), (Events{{KEY_UP, 1}}));
    EXPECT_TRUE(keystest::WaitUntil([] { return T_KEYBOARD_bScanIdle() == TRUE; }));

    // Pressed again at once: taken a period after the last scan.
    Key(code, DKEY_ZOOM_IN, true);
    EXPECT_EQ(collect(0), Events{}) << "a press within a period of the last scan";
    Tick();
    EXPECT_EQ(collect(1), (Events{{KEY_DOWN, 1}}));

    // Held in 25 ms steps: the repeats due by each time since the press, and
    // none early.
    std::vector<U32> counts;
    int ms = 0;
    const struct {
        int at, repeats;
    } kDue[] = {{475, 0}, {500, 1}, {600, 1}, {625, 2}, {850, 3}, {875, 4}, {1000, 5}};
    for (const auto& due : kDue) {
        for (; ms < due.at; ms += 25)
            Tick();
        for (const auto& e : collect((size_t)due.repeats - counts.size())) {
            EXPECT_EQ(e.first, KEY_DOWN);
            counts.push_back(e.second);
        }
        EXPECT_EQ((int)counts.size(), due.repeats) << "by " << due.at << " ms";
    }
    EXPECT_EQ(counts, (std::vector<U32>{2, 3, 4, 5, 6}));

    // Let go: taken at the next period; the scan then stops and nothing
    // more comes while the keypad rests.
    Key(code, DKEY_ZOOM_IN, false);
    Tick();
    EXPECT_EQ(collect(1), (Events{{KEY_UP, 6}}));
    EXPECT_TRUE(keystest::WaitUntil([] { return T_KEYBOARD_bScanIdle() == TRUE; }));
    for (int i = 0; i < 8; ++i)
        Tick();
    EXPECT_TRUE(T_KEYBOARD_bScanIdle());
    EXPECT_TRUE(events().empty());
    U_KEYBOARD_bUnregisterKeys(kBox, KEY_ZOOM_IN);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_KEYBOARD_pHeadOf(HKEY_ZOOM_IN) == nullptr; }));
}

} // namespace

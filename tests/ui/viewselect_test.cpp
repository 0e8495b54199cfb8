// The view-selection menu against the real menu task and a running view task:
// what it lists, in which group and order, and what choosing an entry does.
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/u_viewselectmenu.h"
#include "ui/u_gui.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"
#include "ui/u_view.h"

namespace {

// Passed to L_MBOX_SendWaitTicks as the semaphore that every register and unregister send waits on
// for the view task's answer.
constexpr SEMA REPLY = SEMA_GDC2;

// The draw function given to every registered layer draws nothing, because these tests check only
// what the menu lists and does, not what a view shows.
void NoDraw(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

// The menu layers drawn over a dark blue screen, as 8-bit RGB rows top first.
std::vector<png_byte> DrawMenus()
{
    // Each of the 800 x 480 pixels is set to 0x0010, which in the 5-6-5 split below has red and
    // green 0 and blue 16 of 31: the dark blue background.
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 800; x++)
            *G_BITMAP_pcolLogical(bmp, x, y) = 0x0010;
    // The layers are drawn one after another into the same bitmap, so a later layer paints over an
    // earlier one where they overlap.
    T_MENU_vDrawHotMenuLayer(bmp, nullptr);
    T_MENU_vDrawMainMenuLayer(bmp, nullptr);
    T_MENU_vDrawSubMenuLayer(bmp, nullptr);
    T_MENU_vDrawQuickMenuLayer(bmp, nullptr);
    std::vector<png_byte> out;
    // Rows are walked from y 479 down to 0, so the highest logical row becomes the first row of
    // the PNG.
    for (int y = 479; y >= 0; y--)
        for (int x = 0; x < 800; x++) {
            COLOR v = *G_BITMAP_pcolLogical(bmp, x, y);
            // Each 5-6-5 field is widened to 8 bits by copying its top bits into the empty low
            // bits, so full scale stays full scale: r 31 gives 248|7 = 255, g 63 gives 252|3 =
            // 255, and the background blue 16 gives 128|4 = 132.
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    // The bitmap is freed before returning; out already holds all 800 * 480 * 3 = 1,152,000 bytes.
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
    return out;
}

// Compares with golden/<name>.png; TARROW_UPDATE_GOLDEN=1 rewrites it instead.
void ExpectMatchesReference(const std::string& name, std::vector<png_byte> got)
{
    std::string here = tsupport::SourceFile(__FILE__);
    // The golden file sits in a golden directory beside this source file, found by cutting the
    // path after its last '/'.
    std::string path = here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // In update mode the picture is written as packed 800 x 480 RGB (a row stride of 0) and the
    // function returns without comparing, so the test passes whatever was drawn.
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = 800;
        img.height = 480;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    // The format is set after the header is read, so libpng converts whatever the file holds into
    // 8-bit RGB with the same layout as got.
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    // A golden image of another size stops here, before the byte loop could read past either
    // buffer.
    ASSERT_EQ(want.size(), got.size());
    // Bytes are counted, not pixels, so one wrong pixel can add up to 3 to diff.
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
}

// Each test gets a fresh temporary device root, display and GUI, cleared database keys, reset menu
// and view state, and a real view task that is already waiting on its mailbox.
class ViewSelect : public ::testing::Test {
protected:
    // Runs once for the suite: kernel, font engine, and the binding of the M_VIEW mailbox to
    // SEMA_MBOX_VIEW, which SetUp and TearDown poll to tell whether the view task is waiting.
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
        L_MBOX_DefineSema(M_VIEW, SEMA_MBOX_VIEW);
    }

    void SetUp() override
    {
        root = tsupport::MakeTempDir("vsel");
        ASSERT_FALSE(root.empty());
        mkdir((root + "/dev").c_str(), 0755);
        // TARROW_DEVROOT points at the temporary root only while the screen and GUI install;
        // afterwards it is restored, or removed if it was unset, so the rest of the process sees
        // it unchanged.
        const bool hadRoot = getenv("TARROW_DEVROOT") != nullptr;
        const std::string savedRoot = hadRoot ? getenv("TARROW_DEVROOT") : "";
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        H_DISPLAY_vInitScreen(0);
        GUI_vInstall();
        if (hadRoot)
            setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // These keys, and every table row's flag, are deleted and every table view is
        // unregistered, so values from earlier tests cannot change what the menu lists.
        for (const char* k : {"TVUE", "CVEW", "CVAS", "CMNU", "CCST", "SNID"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        const VIEW* table = CViewSelectMenu_pTable();
        for (U32 i = 0; i < VIEW_SELECT_ROWS; i++) {
            H_DATABASE_vDeleteEntry(table[i].fcid);
            // Other tests of this process register views too.
            GUI_vSetViewRegisteration((U32)table[i].pri, FALSE);
        }
        tview::ResetState();
        tmenu::ResetState();
        // Messages still queued for the menu task are drained before it starts, so none from an
        // earlier test gets handled.
        keystest::Drain(M_MENU);
        T_MENU_vStart();
        H_DATABASE_bUpdateEverythingU32(FCID_CUSR, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);

        // The stub entry set by the last TearDown is replaced by the real view main before the
        // start is retried.
        L_TASK_SetEntry(VIEWTASK, T_VIEW_vMain);
        // The stub started by the last tear-down may still be on its way out.
        ASSERT_TRUE(keystest::WaitUntil([] { return L_TASK_Start(VIEWTASK) == 0; }));
        // Set only once the start succeeded, so TearDown terminates the view task only when this
        // SetUp actually started it.
        started = true;
        // Waits until the view task has published a valid TVUE and is blocked on its mailbox, so
        // messages sent after this point are received.
        ASSERT_TRUE(keystest::WaitUntil([] {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            return H_DATABASE_bFetchU32(FCID_TVUE, &v, &valid, nullptr) && valid &&
                   L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) == VIEWTASK;
        }));
    }

    // Queued menu messages are handled first, then the view task is stopped and VIEWTASK is
    // restarted with the stub entry, so the next SetUp finds a task it can replace.
    void TearDown() override
    {
        Pump();
        if (started) {
            L_TASK_Terminate(VIEWTASK);
            // Terminate is not waited on, so this polls until the view task no longer waits on its
            // mailbox.
            EXPECT_TRUE(keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_MBOX_VIEW) != VIEWTASK; }));
            L_TASK_SetEntry(VIEWTASK, L_TASK_StubEntry);
            // Polls until starting the stub is no longer refused with -lsTASK_START.
            EXPECT_TRUE(keystest::WaitUntil([] { return L_TASK_Start(VIEWTASK) != -lsTASK_START; }));
        }
        keystest::ForgetViewTask();
        tmenu::ResetState();
        keystest::ForgetMenuTask();
        for (FOURCHARID id : {FCID_CCST, FCID_SNID, FCID_SLNG, FCID_CUSR})
            H_DATABASE_vDeleteEntry(id);
        tview::ResetState();
        const VIEW* table = CViewSelectMenu_pTable();
        for (U32 i = 0; i < VIEW_SELECT_ROWS; i++) {
            GUI_vSetViewRegisteration((U32)table[i].pri, FALSE);
            H_DATABASE_vDeleteEntry(table[i].fcid);
        }
        // The LCD is released and the temporary tree is removed only after every task and database
        // entry is done with them.
        DD_LCD_vRelease();
        tsupport::RemoveTree(root);
    }

    // Hands every waiting message to the menu task, as its loop would.
    static void Pump()
    {
        // Each message is handled directly on the test thread, so the menu's reaction is finished
        // when Pump returns.
        for (MsgHeader* m : keystest::Drain(M_MENU))
            T_MENU_vHandleMessage(m);
    }
    static void Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP)
    {
        // The message is allocated on the H_MEMORY heap and zeroed, and the test never frees it
        // once it is handed to the handler.
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = key;
        k->state = state;
        k->cursor = cursor;
        k->count = 1;
        T_MENU_vHandleMessage(&k->header.msghdr);
    }
    // One press is a key down followed by a key up at the same cursor position.
    static void Press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
    {
        Key(key, KEY_DOWN, cursor);
        Key(key, KEY_UP, cursor);
    }
    // Titles of the active items in menu order; the tests compare them as pointers against the
    // MENU_TEXT objects.
    static std::vector<MENU_TEXT> Listed()
    {
        std::vector<MENU_TEXT> out;
        for (S32 i = 0; i < T_MENU_s32NumActiveItems(); i++)
            out.push_back(T_MENU_pActiveItem(i)->pMenuTitle);
        return out;
    }

    // A view layer registered with the view task, with its display flag.
    BOOLEAN RegisterView(LAYER_ID layer, FOURCHARID flag, BOOLEAN on)
    {
        // The display flag is written before the layer is registered, so the view task reads the
        // state the case wants when the message arrives.
        H_DATABASE_bUpdateEverythingBoolean(flag, on, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        auto* m = static_cast<MSG_REGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_LAYER)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_REGISTER_LAYER;
        m->layer = layer;
        m->where_used = USED_BY_NONE;
        m->pDrawFunction = NoDraw;
        m->eLocation = SPLIT_FULL_WINDOW;
        m->fcidDisplayFlag = flag;
        m->bDisplay = TRUE;
        // Not answered in time, the message is the view task's to free.
        const ERC rc = L_MBOX_SendWaitTicks(M_VIEW, &m->header.msghdr, 3, REPLY, (TICKS)tsupport::ScaledMs(5000));
        EXPECT_EQ(rc, 0) << "the view task did not answer";
        // Only on -lsMBOX_INVALID does the test still own the message and free it; any other
        // failure leaves it with the view task.
        if (rc == -lsMBOX_INVALID)
            H_MEMORY_vFree(m);
        if (rc != 0)
            return FALSE;
        // The view task's answer is read before the message is freed, and Pump then handles
        // whatever the change queued for the menu task.
        BOOLEAN ok = m->flag;
        H_MEMORY_vFree(m);
        Pump();
        return ok;
    }
    // Follows the same send, ownership and Pump rules as RegisterView, but writes no display flag.
    BOOLEAN UnregisterView(LAYER_ID layer)
    {
        auto* m = static_cast<MSG_UNREGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_LAYER)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_UNREGISTER_LAYER;
        m->layer = layer;
        m->eLocation = SPLIT_FULL_WINDOW;
        // Not answered in time, the message is the view task's to free.
        const ERC rc = L_MBOX_SendWaitTicks(M_VIEW, &m->header.msghdr, 3, REPLY, (TICKS)tsupport::ScaledMs(5000));
        EXPECT_EQ(rc, 0) << "the view task did not answer";
        if (rc == -lsMBOX_INVALID)
            H_MEMORY_vFree(m);
        if (rc != 0)
            return FALSE;
        BOOLEAN ok = m->flag;
        H_MEMORY_vFree(m);
        Pump();
        return ok;
    }

    // What a long VIEW press does: rebuild the menu and open it.
    static void Open()
    {
        // Unregistering first makes each Open rebuild the list from the current registrations and
        // database values, which the engine-group test needs to see a group appear and then go
        // away.
        GUI_vUnRegisterSelectViewMenu();
        GUI_vRegisterSelectViewMenu();
        U_MENU_vActivateSpecifiedHotMenu(VIRTUAL_DISPLAY_VIEW_LAYER);
        Pump();
    }
    // Opens the menu's group at `row` (0 first) and returns its entries.
    static std::vector<MENU_TEXT> Group(int row)
    {
        // The cursor starts on the first group, so row presses south plus one east open that
        // group; for example, Group(2) presses south twice and then east.
        Open();
        for (int i = 0; i < row; i++)
            Press(KEY_CURSOR, CURSOR_SOUTH);
        Press(KEY_CURSOR, CURSOR_EAST);
        Pump();
        return Listed();
    }

    static S32 CurrentView()
    {
        S32 v = 0;
        // The fetch result is ignored, so a missing CVEW reads as 0.
        H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr);
        return v;
    }

    std::string root;
    bool started = false;
};

// The display flag is given as four-character text that the tests turn into a key with
// H_ITEMS_KeyFromText.
struct ViewRow {
    LAYER_ID layer;
    const char* flag;
    BOOLEAN on;
};

// In the first case the birds-eye view is registered before the chart view, yet the chart view is
// listed first.
TEST_F(ViewSelect, ListsRegisteredEnabledViewsInTheirGroupOrderedByView)
{
    struct Case {
        const char* what;
        std::vector<ViewRow> views;
        std::vector<MENU_TEXT> chart, system;
    } const cases[] = {
        {"order by view, not by registration or table",
         {{CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, "SVCB", TRUE},
          {CHART_VIEW_PRIORITY, "SVNA", TRUE},
          {DIAGNOSTIC_ACCESSORY_CATALOG, "SVAC", TRUE},
          {DIAGNOSTIC_GPS_CARTOGRAPHY, "SVGD", TRUE},
          {DIAGNOSTIC_SELF_TEST, "SVST", TRUE}},
         {&Chart_View, &Chart_Birds_Eye_Combo_View},
         {&System_Status, &GPS_Diagnostic_View, &Accessory_Test}},
        {"display flag off",
         {{CHART_VIEW_PRIORITY, "SVNA", FALSE},
          {CHART_INSTRUMENT_VIEW_PRIORITY, "SVIC", TRUE},
          {CAPTURE_REVIEW_VIEW_PRIORITY, "SVCR", FALSE},
          {DOWNRIGGER_VIEW_PRIORITY, "SVDR", TRUE}},
         {&Chart_Instrument_View},
         {&Downrigger_View}},
        {"sonar views never",
         {{SONAR_VIEW_PRIORITY, "SVSO", TRUE},
          {SONAR_ZOOM_VIEW_PRIORITY, "SVSZ", TRUE},
          {(LAYER_ID)37, "SVDH", TRUE},
          {(LAYER_ID)58, "SVC6", TRUE},
          {DIAGNOSTIC_SELF_TEST, "SVST", TRUE}},
         {&Chart_Down_Side_Combo_View},
         {&System_Status}},
    };
    // Each case ends with its own TearDown and SetUp, so the next case starts with a fresh view
    // task; the fixture's TearDown then runs once more after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const ViewRow& v : c.views)
            ASSERT_TRUE(RegisterView(v.layer, H_ITEMS_KeyFromText(v.flag), v.on));
        // An enabled flag without a registered layer lists nothing.
        H_DATABASE_bUpdateEverythingBoolean(FCID_SVHI, TRUE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr,
                                            DB_NEVER_EXPIRES);
        Open();
        // EXPRESS_MENU is the top level, which shows only the groups; Group then opens each one.
        ASSERT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU);
        EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&View_Chart, &View_System}));
        EXPECT_EQ(Group(0), c.chart);
        EXPECT_EQ(Group(1), c.system);
        // The menus are removed and the resulting messages handled before the manual tear-down, so
        // nothing stays queued for the next case.
        T_MENU_vDoRemoveMenus(FALSE);
        Pump();
        TearDown();
        SetUp();
    }
}

TEST_F(ViewSelect, EngineGroupOnlyWhenSnidIsOne)
{
    ASSERT_TRUE(RegisterView(CHART_VIEW_PRIORITY, FCID_SVNA, TRUE));
    Open();
    EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&View_Chart, &View_System}));
    // The NMEA 2000 group appears with four entries, although only the chart view is registered.
    H_DATABASE_bUpdateEverythingU32(FCID_SNID, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Open();
    EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&View_Chart, &View_System, &View_NMEA_2000}));
    EXPECT_EQ(Group(2), (std::vector<MENU_TEXT>{&NMEA2K_Data_Box, &NMEA2K_Gauge_View, &NMEA2K_One_Engine_View,
                                                &NMEA2K_Two_Engine_View}));
    // Rebuilding takes the group away again.
    H_DATABASE_bUpdateValueU32(FCID_SNID, 0, P_NORMAL);
    Open();
    EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&View_Chart, &View_System}));
}

TEST_F(ViewSelect, ChoosingAnEntry)
{
    // Each case opens the chart group, moves to the birds-eye entry and chooses it after changing
    // the flag or the layer as described.
    struct Case {
        const char* what;
        BOOLEAN flagOffAfterOpening; // the flag changed while the menu was open
        BOOLEAN removeLayer;         // the layer went away while the menu was open
    } const cases[] = {
        {"flag already on", FALSE, FALSE},
        {"flag turned off meanwhile", TRUE, FALSE},
        {"layer removed meanwhile", FALSE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RegisterView(CHART_VIEW_PRIORITY, FCID_SVNA, TRUE));
        ASSERT_TRUE(RegisterView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, FCID_SVCB, TRUE));
        H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL);
        // The view change is asynchronous, so the test waits until CVEW reads back as the chart
        // view before opening the menu.
        ASSERT_TRUE(keystest::WaitUntil([] { return CurrentView() == CHART_VIEW_PRIORITY; }));
        ASSERT_EQ(Group(0), (std::vector<MENU_TEXT>{&Chart_View, &Chart_Birds_Eye_Combo_View}));
        // Moves the highlight from Chart_View to Chart_Birds_Eye_Combo_View.
        Press(KEY_CURSOR, CURSOR_SOUTH);
        if (c.flagOffAfterOpening)
            H_DATABASE_bUpdateValueBoolean(FCID_SVCB, FALSE, P_NORMAL);
        if (c.removeLayer) {
            ASSERT_TRUE(UnregisterView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY));
        }
        // The results are discarded: these reads take any earlier signal, so the checks after the
        // choice see only its click.
        keystest::Signalled(SEMA_KEYCLICK_GOOD);
        keystest::Signalled(SEMA_KEYCLICK_BAD);

        // Only the key down is sent before the checks, so the choice acts on the down; the key up
        // follows at the end of the case.
        Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST);
        Pump();
        if (c.removeLayer) {
            EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_BAD));
            EXPECT_FALSE(keystest::Signalled(SEMA_KEYCLICK_GOOD));
            EXPECT_EQ(T_MENU_eActiveMenu(), EXPRESS_SUB_MENU);
            // Nothing reaches the view task: a message of its own comes back first.
            ASSERT_TRUE(RegisterView(CHART_PLUS_CHART_VIEW_PRIORITY, FCID_SVCC, TRUE));
            EXPECT_EQ(CurrentView(), CHART_VIEW_PRIORITY);
        } else {
            EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_GOOD));
            EXPECT_FALSE(keystest::Signalled(SEMA_KEYCLICK_BAD));
            EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
            // Even in the case where the flag was turned off meanwhile, choosing the entry leaves
            // it TRUE.
            BOOLEAN on = FALSE;
            DB_ATTRIBUTES attr = {};
            ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID_SVCB, &on, nullptr, &attr));
            EXPECT_EQ(on, TRUE);
            EXPECT_TRUE(keystest::WaitUntil([] { return CurrentView() == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY; }));
        }
        Key(KEY_CURSOR, KEY_UP, CURSOR_EAST);
        TearDown();
        SetUp();
    }
}

TEST_F(ViewSelect, OpenedChartGroupPicture)
{
    // The manual clock makes the clock advance only when the test calls L_CLOCK_Advance, so the
    // picture does not depend on how long the test took.
    keystest::ManualClock clock;
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    // SLNG is deleted and then recreated as an unsigned default of 0 before the picture is drawn.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 0, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    for (const ViewRow& v : {ViewRow{CHART_VIEW_PRIORITY, "SVNA", TRUE},
                             ViewRow{CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, "SVCB", TRUE},
                             ViewRow{NO_INFO_CHART_VIEW_PRIORITY, "SVCN", TRUE},
                             ViewRow{DIAGNOSTIC_SELF_TEST, "SVST", TRUE}})
        ASSERT_TRUE(RegisterView(v.layer, H_ITEMS_KeyFromText(v.flag), v.on));
    // The chart group holds three entries, because DIAGNOSTIC_SELF_TEST is listed in the system
    // group.
    ASSERT_EQ(Group(0).size(), 3u);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    L_CLOCK_Advance(600);
    ExpectMatchesReference("viewselect_chart", DrawMenus());
}

} // namespace

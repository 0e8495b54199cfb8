// View-key task: the view restored at start and saved at shutdown; the
// capture refused when no memory-card task could release the screen.
#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "keys_support.h"
#include "graphics/g_buffers.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "card/t_capture.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"
#include "ui/t_viewkey.h"
#include "ui/u_keyboard.h"

namespace {

// Mailbox id that SetUp stores under FCID_TKBD, so the view-key task sends its key registrations
// here; tests and TearDown read them back with keystest::Drain.
constexpr MBOX kFakeKeyboard = 62;

// Builds a bare command in kernel memory with placement new and passes its header to the handler;
// the test does not free it after the call.
void Send(CMD_ID cmd)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = cmd;
    T_VIEWKEY_vHandleMessage(&msg->msghdr);
}

// The -99 default comes back when the fetch leaves v unchanged, which the shutdown table uses to
// mean that no view was saved.
S32 Fetch(FOURCHARID id)
{
    S32 v = -99;
    H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
    return v;
}

class ViewKeys : public ::testing::Test {
protected:
    // Each test starts with these entries removed and the fake keyboard mailbox recorded before
    // the task starts.
    void SetUp() override
    {
        keystest::InitKernelOnce();
        for (FOURCHARID id : {FCID_CCST, FCID_SVEW, FCID_CVEW, FCID_TVKY, FCID_TMMC, FCID_TKBD})
            H_DATABASE_vDeleteEntry(id);
        ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TKBD, (U32)kFakeKeyboard, P_NORMAL, D_MAILBOX, nullptr,
                                                     DB_NEVER_EXPIRES));
        T_VIEWKEY_vStart();
    }
    void TearDown() override
    {
        // Frees any registration messages still queued to the fake keyboard so they do not carry
        // into the next test.
        for (MsgHeader* m : keystest::Drain(kFakeKeyboard))
            H_MEMORY_vFree(m);
        for (FOURCHARID id : {FCID_CCST, FCID_SVEW, FCID_CVEW, FCID_TVKY, FCID_TKBD})
            H_DATABASE_vDeleteEntry(id);
    }
};

TEST_F(ViewKeys, FirstRunSystemRestoresTheSavedViewAndTakesViewAndExit)
{
    // Each case sets the machine state and saved view, or leaves them absent with -1, and gives
    // the view expected after the first RUN_SYSTEM.
    struct Case {
        S32 state; // -1: no "CCST"
        S32 saved; // -1: no "SVEW"
        S32 expect;
    } const cases[] = {
        {-1, 40, 46}, {3, 40, 40}, {3, -1, 46}, {6, 40, 46}, {4, 57, 57},
        {3, 155, 46}, // a service screen saved by an older unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " saved " << c.saved);
        // Calling SetUp again restarts the task, so every case gets its own first RUN_SYSTEM; the
        // fixture's own SetUp and TearDown also run around the loop.
        SetUp();
        if (c.state >= 0)
            H_DATABASE_bUpdateValueU32(FCID_CCST, (U32)c.state, P_NORMAL);
        if (c.saved >= 0)
            H_DATABASE_bUpdateValueS32(FCID_SVEW, c.saved, P_NORMAL);
        Send(CMD_ID_RUN_SYSTEM);
        EXPECT_EQ(Fetch(FCID_CVEW), c.expect);
        auto regs = keystest::Drain(kFakeKeyboard);
        // Exactly one registration is expected per start: VIEW and EXIT, exclusive, reporting each
        // change.
        ASSERT_EQ(regs.size(), 1u);
        auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(regs[0]);
        EXPECT_EQ(r->keys, KEY_VIEW | KEY_EXIT);
        EXPECT_EQ(r->usage, REGISTER_EXCLUSIVE);
        EXPECT_EQ(r->state, KEY_CHANGE);
        H_MEMORY_vFree(regs[0]);

        // With 51 written by hand, a second RUN_SYSTEM must leave it, because only the first one
        // restores.
        H_DATABASE_bUpdateValueS32(FCID_CVEW, 51, P_NORMAL);
        Send(CMD_ID_RUN_SYSTEM); // only the first restores
        EXPECT_EQ(Fetch(FCID_CVEW), 51);
        TearDown();
    }
}

// Shut down on a service screen, the chart view last shown is saved; with
// none shown yet, the saved view is left as it was.
TEST_F(ViewKeys, ShutdownOnAServiceScreenSavesTheChartViewLastShown)
{
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SVEW, 45, P_NORMAL);
    // With no chart view recorded, shutdown from view 155 must leave the saved 45 alone.
    tview::ResetState();
    H_DATABASE_bUpdateValueS32(FCID_CVEW, 155, P_NORMAL);
    Send(CMD_ID_SHUTDOWN);
    EXPECT_EQ(Fetch(FCID_SVEW), 45);

    // Once a main view is recorded, the same shutdown saves it even though the current view is
    // still 155.
    tview::s_s32LastMainView.store(BIRDS_EYE_VIEW_PRIORITY);
    Send(CMD_ID_SHUTDOWN);
    EXPECT_EQ(Fetch(FCID_SVEW), BIRDS_EYE_VIEW_PRIORITY);
    tview::ResetState();
}

// EXIT on the first chart view stays there with the refused click; on a
// service screen it goes home to the chart view.
TEST_F(ViewKeys, ExitOnTheFirstChartViewStays)
{
    H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL);
    // Marked pending so that Signalled can check whether the handler raised the refused-click
    // semaphore.
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = KEY_EXIT;
    m->state = KEY_DOWN;
    T_VIEWKEY_vHandleMessage(&m->header.msghdr);
    EXPECT_EQ(Fetch(FCID_CVEW), CHART_VIEW_PRIORITY);
    EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_BAD));
}

TEST_F(ViewKeys, ShutdownSavesTheViewOnlyInRunningStates)
{
    struct Case {
        U32 state;
        S32 expect;
    } const cases[] = {{3, 51}, {4, 51}, {11, 51}, {6, -99}, {9, -99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Deleted every pass so that a view saved by an earlier case cannot satisfy a later one.
        H_DATABASE_vDeleteEntry(FCID_SVEW);
        H_DATABASE_bUpdateValueU32(FCID_CCST, c.state, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVEW, 51, P_NORMAL);
        Send(CMD_ID_SHUTDOWN);
        EXPECT_EQ(Fetch(FCID_SVEW), c.expect);
    }
}

// The in-line test and System Status keep the view they chose.
TEST_F(ViewKeys, FactoryDefaultsGoBackToChartPlusBirdsEye)
{
    const struct {
        S32 state; // -1: no "CCST"
        S32 expect;
    } cases[] = {{-1, 46}, {3, 46}, {4, 46}, {9, 51}, {7, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        H_DATABASE_vDeleteEntry(FCID_CCST);
        if (c.state >= 0)
            H_DATABASE_bUpdateValueU32(FCID_CCST, (U32)c.state, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVEW, 51, P_NORMAL);
        Send(CMD_ID_RESET_POS);
        EXPECT_EQ(Fetch(FCID_CVEW), c.expect);
    }
}

TEST(ScreenCapture, WithoutMemoryCardTaskNothingFreezes)
{
    keystest::InitKernelOnce();
    // With no memory-card task entry, the capture is expected to click refused, leave the screen
    // live and still allow a later capture.
    H_DATABASE_vDeleteEntry(FCID_TMMC);
    L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
    T_VIEW_vScreenCapture();
    EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_VIEW_bScreenFrozen());
    EXPECT_TRUE(T_VIEW_bCaptureAllowed());

    BITMAP* bmp = nullptr;
    char name[] = "S00001.DAT";
    // The name is a writable buffer; any bitmap returned is released with its display buffer
    // below.
    EXPECT_FALSE(T_VIEW_bRequestSnapshotImage(&bmp, name)); // nothing sent
    if (bmp) {
        H_DISPLAY_vFreeDisplayBuffer(bmp->pBuffer);
        G_BUFFERS_vFreeFullScreenBitmapHeader(bmp);
    }
}

} // namespace

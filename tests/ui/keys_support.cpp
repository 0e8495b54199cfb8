/*
 * Sets up and tears down the shared environment that the key and menu tests run in. The kernel and
 * data dictionary start once per process, and a FIFO under a per-process device root stands in for
 * the keypad. Helpers poll with a bound, drain and free mailboxes, and build a layer registration
 * for the view task. The Forget functions undo a task's start-up: they drop its item subscriptions
 * and published entries, then free the mail already queued, so later tests start from an empty
 * mailbox.
 */
#include "keys_support.h"

#include <fcntl.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "support/t_support.h"
#include "platform/dd_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace keystest {

void InitKernelOnce()
{
    // The kernel comes up before the database, and only on the first call from any test.
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

int KeypadWriter()
{
    // The descriptor is kept across calls, so every test writes into the same FIFO that the one
    // driver instance reads.
    static int fd = -1;
    static std::once_flag once;
    std::call_once(once, [] {
        // This process's folder: taken away when it exits.
        std::string root = tsupport::ProcessTempDir() + "keypad";
        std::string dir = root + "/dev/input";
        std::string cmd = "mkdir -p '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::string fifo = dir + "/event6";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The driver is started only after the variable is set, so it looks for its device under
        // the temporary root.
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        DD_KEYBOARD_vInit();
        // The write end opens once the reader thread holds the FIFO.
        WaitUntil([&] {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        });
    });
    return fd;
}

void WriteEvent(int fd, U16 type, U16 code, S32 value)
{
    // The event is zeroed first, so its time fields are zero.
    struct input_event ev = {};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    ASSERT_EQ(write(fd, &ev, sizeof ev), (ssize_t)sizeof ev);
}

bool WaitUntil(const std::function<bool()>& pred, int boundMs)
{
    return tsupport::WaitUntil(pred, boundMs);
}

bool Signalled(SEMA s)
{
    // An overrun answer is read as a signal that was already there; L_SEMA_SetPending follows so
    // the next check sees only later signals.
    bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
    L_SEMA_SetPending(s);
    return was;
}

std::vector<MsgHeader*> Drain(MBOX box)
{
    std::vector<MsgHeader*> out;
    // Receiving stops at the first null, so the vector keeps the order of receipt.
    while (MsgHeader* m = L_MBOX_Receive(box))
        out.push_back(m);
    return out;
}

namespace {
void Forget(MBOX box, FOURCHARID published, std::initializer_list<FOURCHARID> subscribed,
            std::initializer_list<FOURCHARID> written)
{
    // The subscriptions go first and the queued mail is freed last, so no mail from a subscription
    // is left behind the final receive loop.
    for (FOURCHARID id : subscribed)
        H_DATABASE_vUnregisterMailbox(id, box);
    H_DATABASE_vDeleteEntry(published);
    for (FOURCHARID id : written)
        H_DATABASE_vDeleteEntry(id);
    while (MsgHeader* m = L_MBOX_Receive(box))
        H_MEMORY_vDumpMail(m);
}
} // namespace

void ForgetKeyboardTask()
{
    Forget(M_KEYB, FCID_TKBD, {FCID_SMDL, FCID_CCST}, {});
}

void ForgetMenuTask()
{
    Forget(M_MENU, FCID_TMNU, {FCID_SLNG, FCID_CVEW, FCID_SBMO, FCID_CVAS, FCID_IPCS, FCID_SDBO, FCID_CUSR},
           {FCID_CMNU});
}

void ForgetViewTask()
{
    Forget(M_VIEW, FCID_TVUE,
           {FCID_CVEW, FCID_CVAS, FCID_CMNU, FCID_CCST, FCID_ICAC, FCID_CSD0, FCID_CSD1, FCID_SDBO, FCID_SMSG},
           {FCID_CVEW, FCID_CVAS});
}

void RegisterLayer(LAYER_ID view, COLOR c, DRAW_FUNCTION* draw, SEMA reply)
{
    auto* m = static_cast<MSG_REGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_LAYER)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_REGISTER_LAYER;
    m->layer = view;
    m->where_used = USED_BY_NONE;
    m->pDrawFunction = draw;
    m->user = c;
    m->eLocation = SPLIT_FULL_WINDOW;
    m->bDisplay = TRUE;
    // Not answered in time, the message is the view task's to free.
    const ERC rc = L_MBOX_SendWaitTicks(M_VIEW, &m->header.msghdr, 3, reply, (TICKS)tsupport::ScaledMs(5000));
    // After a free here, the assertion below fails and returns, so the message is not freed a
    // second time.
    if (rc == -lsMBOX_INVALID)
        H_MEMORY_vFree(m);
    ASSERT_EQ(rc, 0) << "the view task did not answer";
    // The view task's answer is read back from flag in the same message before it is freed.
    EXPECT_TRUE(m->flag) << view;
    H_MEMORY_vFree(m);
}

ManualClock::ManualClock()
{
    // For the object's lifetime, the kernel clock moves only through L_CLOCK_Advance calls.
    L_CLOCK_UseManualClock(TRUE);
}
ManualClock::~ManualClock()
{
    L_CLOCK_UseManualClock(FALSE);
}

} // namespace keystest

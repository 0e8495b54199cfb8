#include "platform/dd_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_host.h"
#include "platform/p_options.h"

namespace {

// Written only by the reader thread (and the fake key), read by the keyboard task.
std::atomic<BOOLEAN> s_state[DKEY_NUM_KEYS];
std::once_flag s_started;
// Armed by a scanner that sleeps while the keypad rests: signalled, and
// disarmed, at the next change of a raw state.
std::atomic<SEMA> s_wakeSema{0};

// The state is written before the wake is looked at, and the scanner arms
// the wake before it compares the states: one of the two sees the other.
void Store(S32 index, BOOLEAN bDown)
{
    if (s_state[index].exchange(bDown) == bDown)
        return;
    const SEMA s = s_wakeSema.exchange(0);
    if (s > 0)
        L_SEMA_Signal(s);
}

const U16 kCodes[DKEY_NUM_KEYS] = {46, 50, 30, 28, 106, 103, 36, 18, 24, 105, 108, 23, 49};

// Fake key: the next flip time in ms and the state it flips from.
long s_fakeDeadline = 200;
BOOLEAN s_fakeState = FALSE;
const long fk_timeouts[2] = {250, 100};

void SetRealtimePriority()
{
    sched_param sp{};
    sp.sched_priority = 98;
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    if (rc != 0)
        log_me("key thread: no real-time priority (%s), running at normal priority", strerror(rc));
}

} // namespace

S32 DD_KEYBOARD_s32IndexOfCode(U16 code)
{
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
        if (kCodes[i] == code)
            return i;
    return -1;
}

U16 DD_KEYBOARD_u16CodeOfIndex(S32 index)
{
    return (index >= 0 && index < DKEY_NUM_KEYS) ? kCodes[index] : 0;
}

void DD_KEYBOARD_vSetRawState(S32 index, BOOLEAN bDown)
{
    if (index >= 0 && index < DKEY_NUM_KEYS)
        Store(index, bDown ? TRUE : FALSE);
}

BOOLEAN DD_KEYBOARD_bWakeOnChange(SEMA s, const BOOLEAN* pbSeen)
{
    if (s <= 0 || pbSeen == nullptr) {
        s_wakeSema.store(0);
        return TRUE;
    }
    // The fake key flips by the clock, not by an event: it is scanned on.
    if (opt_fakekey < (U32)DKEY_NUM_KEYS)
        return FALSE;
    s_wakeSema.store(s);
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i) {
        if (s_state[i].load() == pbSeen[i])
            continue;
        // Changed since the caller's copy. When the reader thread already
        // took the wake it signals it: the caller sleeps and is woken.
        return s_wakeSema.exchange(0) == s ? FALSE : TRUE;
    }
    return TRUE;
}

void* DD_KEYBOARD_vThread(void*)
{
    SetRealtimePriority();
    pthread_detach(pthread_self());
    show_linux_priority("key thread");

    std::string path = P_HOST_DevicePath("/dev/input/event6");
    // Read-write so a FIFO stand-in never reports end of file when its writer closes.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log_me("key thread: cannot open %s (%s)", path.c_str(), strerror(errno));
        return nullptr;
    }

    struct input_event ev;
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, reinterpret_cast<char*>(&ev) + have, sizeof ev - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            log_me("key thread: read of %s ended (%s)", path.c_str(), n == 0 ? "end of file" : strerror(errno));
            break;
        }
        have += (size_t)n;
        if (have < sizeof ev)
            continue;
        have = 0;
        if (ev.type != EV_KEY || (ev.value != 0 && ev.value != 1))
            continue; // the kernel's own auto-repeat and other event types
        S32 index = DD_KEYBOARD_s32IndexOfCode(ev.code);
        if (index >= 0)
            Store(index, (BOOLEAN)ev.value);
    }
    close(fd);
    return nullptr;
}

void DD_KEYBOARD_vInit(void)
{
    std::call_once(s_started, [] {
        for (auto& s : s_state)
            s.store(FALSE, std::memory_order_relaxed);
        if (L_UTILS_threadCreateSimpleThread("keyboard", DD_KEYBOARD_vThread, nullptr) == 0)
            log_me("keyboard: no reader thread, the keys stay up");
    });
}

void DD_KEYBOARD_vGetState(BOOLEAN* pbList)
{
    if (opt_fakekey < (U32)DKEY_NUM_KEYS) {
        long now = (long)(U32)lm_gettime(nullptr, nullptr);
        if (now > s_fakeDeadline) {
            s_fakeState = s_fakeState ? FALSE : TRUE;
            s_state[opt_fakekey].store(s_fakeState, std::memory_order_relaxed);
            s_fakeDeadline = now + fk_timeouts[s_fakeState];
        }
    }
    for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
        pbList[i] = s_state[i].load(std::memory_order_relaxed);
}

void DD_KEYBOARD_vPhasedScan(void) {}

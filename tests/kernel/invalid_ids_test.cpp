/*
 * Checks the kernel's guards on object numbers and pointers, and the layout of its debug dumps.
 * One table pairs each call with its valid range and the code it must return. Every call is then
 * driven with numbers just outside that range. The timer test passes null and a buffer the timer
 * code never issued. The dump test captures stdout, removes the time and task columns with
 * DumpLines, and compares each object row with the prefix that Row builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "k_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_ids.h"

namespace {

// Every call taking an object number, with numbers just outside the range:
// a clear code, nothing touched, no crash.
TEST(InvalidIds, EveryCallRefusesNumbersOutOfRange)
{
    struct Call {
        const char* name;
        // Highest valid number for the call. Tasks use ntasks + 1, so ntasks + 2 is the first bad
        // task number.
        S32 maxId;
        bool zeroIsCaller; // 0 means the calling task
        // Negated error code, or 0 for calls that return a pointer, whose lambda returns 1 when
        // the pointer is not null.
        S64 expected;
        std::function<S64(S32)> call;
    };
    // msg and element are captured by reference, so the message and element pointers are valid and
    // only the number is out of range.
    GENERIC_MESSAGE msg{};
    U32 element = 0;
    // Static, so lambdas without a capture can pass it to L_MEM_Free.
    static U8 body[64];
    const Call calls[] = {
        {"L_SEMA_Signal", nsemas, false, -lsSEMA_INVALID, [](S32 n) { return L_SEMA_Signal(n); }},
        {"L_SEMA_SetPending", nsemas, false, -lsSEMA_INVALID, [](S32 n) { return L_SEMA_SetPending(n); }},
        {"L_SEMA_Wait", nsemas, false, -lsSEMA_INVALID, [](S32 n) { return L_SEMA_Wait(n); }},
        {"L_SEMA_WaitTicks", nsemas, false, -lsSEMA_INVALID, [](S32 n) { return L_SEMA_WaitTicks(n, 10); }},
        {"L_SEMA_WaitSeconds", nsemas, false, -lsSEMA_INVALID, [](S32 n) { return L_SEMA_WaitSeconds(n, 1); }},
        {"L_SEMA_GetWaitingTaskID", nsemas, false, -lsSEMA_INVALID,
         [](S32 n) { return L_SEMA_GetWaitingTaskID(n); }},
        {"L_SEMA_WaitMultiple", nsemas, false, -lsSEMA_INVALID,
         [](S32 n) {
             // The bad number is the list's first entry.
             const SEMA l[] = {n, 0};
             return L_SEMA_WaitMultiple(l);
         }},
        {"L_MBOX_DefineSema", nmboxes, false, -lsMBOX_INVALID, [](S32 n) { return L_MBOX_DefineSema(n, 0); }},
        {"L_MBOX_Send", nmboxes, false, -lsMBOX_INVALID,
         [&](S32 n) { return L_MBOX_Send(n, &msg.msghdr, 3, 0); }},
        {"L_MBOX_SendWait", nmboxes, false, -lsMBOX_INVALID,
         [&](S32 n) { return L_MBOX_SendWait(n, &msg.msghdr, 3, SEMA_FUSION_4); }},
        {"L_MBOX_SendWaitTicks", nmboxes, false, -lsMBOX_INVALID,
         [&](S32 n) { return L_MBOX_SendWaitTicks(n, &msg.msghdr, 3, SEMA_FUSION_4, 10); }},
        {"L_MBOX_SendWaitSeconds", nmboxes, false, -lsMBOX_INVALID,
         [&](S32 n) { return L_MBOX_SendWaitSeconds(n, &msg.msghdr, 3, SEMA_FUSION_4, 1); }},
        {"L_MBOX_Receive", nmboxes, false, 0, [](S32 n) { return (S64)(L_MBOX_Receive(n) != nullptr); }},
        {"L_MBOX_ReceiveWait", nmboxes, false, 0, [](S32 n) { return (S64)(L_MBOX_ReceiveWait(n) != nullptr); }},
        {"L_MBOX_ReceiveWaitTicks", nmboxes, false, 0,
         [](S32 n) { return (S64)(L_MBOX_ReceiveWaitTicks(n, 10) != nullptr); }},
        {"L_MBOX_ReceiveWaitSeconds", nmboxes, false, 0,
         [](S32 n) { return (S64)(L_MBOX_ReceiveWaitSeconds(n, 1) != nullptr); }},
        {"L_MUTEX_LockWait", nres, false, -lsMUTEX_INVALID, [](S32 n) { return L_MUTEX_LockWait(n); }},
        {"L_MUTEX_Lock", nres, false, -lsMUTEX_INVALID, [](S32 n) { return L_MUTEX_Lock(n); }},
        {"L_MUTEX_LockTime", nres, false, -lsMUTEX_INVALID, [](S32 n) { return L_MUTEX_LockTime(n, 10); }},
        {"L_MUTEX_Unlock", nres, false, -lsMUTEX_INVALID, [](S32 n) { return L_MUTEX_Unlock(n); }},
        {"L_MUTEX_GetOwnerTaskID", nres, false, -lsMUTEX_INVALID, [](S32 n) { return L_MUTEX_GetOwnerTaskID(n); }},
        {"L_QUEUE_Define", nqueues, false, -lsQUEUE_INVALID,
         [](S32 n) { return L_QUEUE_Define(n, 1, 1, nullptr, 0); }},
        {"L_QUEUE_Put", nqueues, false, -lsQUEUE_INVALID, [&](S32 n) { return L_QUEUE_Put(n, &element); }},
        {"L_QUEUE_Get", nqueues, false, -lsQUEUE_INVALID, [&](S32 n) { return L_QUEUE_Get(n, &element); }},
        {"L_QUEUE_PutWait", nqueues, false, -lsQUEUE_INVALID, [&](S32 n) { return L_QUEUE_PutWait(n, &element); }},
        {"L_QUEUE_GetWait", nqueues, false, -lsQUEUE_INVALID, [&](S32 n) { return L_QUEUE_GetWait(n, &element); }},
        {"L_QUEUE_PutWaitTicks", nqueues, false, -lsQUEUE_INVALID,
         [&](S32 n) { return L_QUEUE_PutWaitTicks(n, &element, 10); }},
        {"L_QUEUE_GetWaitTicks", nqueues, false, -lsQUEUE_INVALID,
         [&](S32 n) { return L_QUEUE_GetWaitTicks(n, &element, 10); }},
        {"L_QUEUE_PutWaitSeconds", nqueues, false, -lsQUEUE_INVALID,
         [&](S32 n) { return L_QUEUE_PutWaitSeconds(n, &element, 1); }},
        {"L_QUEUE_GetWaitSeconds", nqueues, false, -lsQUEUE_INVALID,
         [&](S32 n) { return L_QUEUE_GetWaitSeconds(n, &element, 1); }},
        {"L_QUEUE_Purge", nqueues, false, -lsQUEUE_INVALID, [](S32 n) { return L_QUEUE_Purge(n); }},
        {"L_QUEUE_DefineSema", nqueues, false, -lsQUEUE_INVALID, [](S32 n) { return L_QUEUE_DefineSema(n, 0, QNE); }},
        {"L_QUEUE_Inquire", nqueues, false, -lsQUEUE_INVALID, [](S32 n) { return L_QUEUE_Inquire(n); }},
        {"L_MEM_Allocate", dnmaps, false, 0, [](S32 n) { return (S64)(L_MEM_Allocate(n) != nullptr); }},
        {"L_MEM_AllocateWait", dnmaps, false, 0, [](S32 n) { return (S64)(L_MEM_AllocateWait(n) != nullptr); }},
        {"L_MEM_AllocateWaitTicks", dnmaps, false, 0,
         [](S32 n) { return (S64)(L_MEM_AllocateWaitTicks(n, 10) != nullptr); }},
        {"L_MEM_AllocateWaitSeconds", dnmaps, false, 0,
         [](S32 n) { return (S64)(L_MEM_AllocateWaitSeconds(n, 1) != nullptr); }},
        {"L_MEM_Free", dnmaps, false, -lsMAP_INVALID, [](S32 n) { return L_MEM_Free(n, body); }},
        {"L_MEM_GetBlockSize", dnmaps, false, -lsMAP_INVALID, [](S32 n) { return L_MEM_GetBlockSize(n); }},
        {"L_TASK_Start", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_Start(n); }},
        {"L_TASK_Terminate", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_Terminate(n); }},
        {"L_TASK_GetPriority", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_GetPriority(n); }},
        {"L_TASK_SetPriority", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_SetPriority(n, 0); }},
        {"L_TASK_LockMutex", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_LockMutex(n); }},
        {"L_TASK_UnlockMutex", ntasks + 1, true, -lsTASK_INVALID, [](S32 n) { return L_TASK_UnlockMutex(n); }},
        {"L_TASK_SignalConditional", ntasks + 1, true, -lsTASK_INVALID,
         [](S32 n) { return L_TASK_SignalConditional(n); }},
        {"L_TASK_WaitConditionalTimed", ntasks + 1, true, -lsTASK_INVALID,
         [](S32 n) {
             timespec d{};
             return L_TASK_WaitConditionalTimed(n, &d);
         }},
    };
    H_MEMORY_vFree(H_MEMORY_pvMalloc(1)); // the pools fill every map slot
    for (const Call& c : calls) {
        // Besides -1 and one past the top, INT32_MIN and INT32_MAX catch range checks that
        // overflow or compare unsigned.
        std::vector<S32> ids = {-1, c.maxId + 1, INT32_MIN, INT32_MAX};
        // 0 is tried only where it does not name the calling task.
        if (!c.zeroIsCaller)
            ids.push_back(0);
        for (S32 id : ids)
            EXPECT_EQ(c.call(id), c.expected) << c.name << "(" << id << ")";
    }
}

TEST(InvalidIds, TimerCallsRefuseForeignPointers)
{
    // A zeroed, 64-byte-aligned static buffer looks like an object in memory, but the timer code
    // never handed it out.
    alignas(64) static U8 fake[256] = {};
    auto* bogus = reinterpret_cast<TIMER_INFO*>(fake);
    for (TIMER_INFO* t : {(TIMER_INFO*)nullptr, bogus}) {
        EXPECT_EQ(L_TIMER_Stop(t), -lsTIMER_ILLEGAL);
        EXPECT_EQ(L_TIMER_Release(t), -lsTIMER_ILLEGAL);
        // GetRemaining has no error code and reports 0 for both pointers instead.
        EXPECT_EQ(L_TIMER_GetRemaining(t), 0u);
        EXPECT_EQ(L_TIMER_InitTimer(t, 1), -lsTIMER_ILLEGAL);
    }
    // Starting an unissued timer returns nullptr.
    EXPECT_EQ(L_TIMER_Start(bogus, 10, 0, 1), nullptr);
    // GetElapsed also reports 0 for a null timer.
    EXPECT_EQ(L_TIMER_GetElapsed(nullptr), 0u);
    // Mailbox 1 is in range, so the invalid code here comes from the null message.
    EXPECT_EQ(L_MBOX_Send(1, nullptr, 3, 0), -lsMBOX_INVALID);
    // The mailbox number is valid, so the semaphore numbers one past nsemas and -1 are what is
    // refused, with the semaphore's own code.
    EXPECT_EQ(L_MBOX_DefineSema(1, (SEMA)nsemas + 1), -lsSEMA_INVALID);
    EXPECT_EQ(L_MBOX_DefineSema(1, -1), -lsSEMA_INVALID);
}

// The lines a dump wrote to the log, without the log's time and task columns.
std::vector<std::string> DumpLines(void (*dump)(void))
{
    // Each dump writes to stdout, so capturing it turns one dump into text.
    testing::internal::CaptureStdout();
    dump();
    const std::string out = testing::internal::GetCapturedStdout();
    // The current task's name with a space on each side marks the end of the log prefix. Text
    // after its first match is kept, and a line without it is kept whole.
    const std::string task = std::string(" ") + get_task_name(L_TASK_GetCurrentID()) + " ";
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return from CRLF line endings so prefix compares are not thrown off.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t at = line.find(task);
        lines.push_back(at == std::string::npos ? line : line.substr(at + task.size()));
    }
    return lines;
}

// Builds the expected start of an object row: Row(3, "sem") gives "  03 sem:", and Row(12,
// nullptr) gives "  12:".
std::string Row(int n, const char* name)
{
    char b[16];
    snprintf(b, sizeof b, "  %02d", n);
    return std::string(b) + (name != nullptr ? std::string(" ") + name : std::string()) + ":";
}

// Each dump names its kind and count, then one row per object, numbered from
// 1 in order with the object's name; a block in use is named with its owner.
TEST(InvalidIds, DumpsListEveryObjectOnce)
{
    H_MEMORY_vFree(H_MEMORY_pvMalloc(1)); // the pools fill every map slot
    void* held = H_MEMORY_pvMalloc(1); // one block of the first pool in use
    const L_KERNEL_CONFIG* k = L_KERNEL_pConfig();
    // The memory dump lists the static and the dynamic maps together, so it has nmaps + dnmaps
    // rows.
    const U32 maps = k->nmaps + k->dnmaps;
    char memHead[64];
    snprintf(memHead, sizeof memHead, "memory block information (%d static %d dynamic)", (int)k->nmaps,
             (int)k->dnmaps);
    const struct {
        void (*dump)(void);
        std::string head;
        U32 count;
        // A count that fills the table row; the rows must match it.
        const char* (*name)(S32); // nullptr: rows without names
        const char* what;
    } dumps[] = {
        {L_SEMA_Debug, "semaphore information (" + std::to_string(nsemas) + " total)", nsemas, get_semaphore_name,
         "semaphores"},
        {L_MBOX_Debug, "mbox information (" + std::to_string(nmboxes) + " total)", nmboxes, get_mailbox_name,
         "mailboxes"},
        {L_MUTEX_Debug, "mutex information (" + std::to_string(nres) + " total)", nres, get_mutex_name, "mutexes"},
        {L_QUEUE_Debug, "queue information (" + std::to_string(nqueues) + " total)", nqueues, get_queue_name,
         "queues"},
        {L_TIMER_Debug, "timer information (" + std::to_string(ntmrs) + " total", ntmrs, nullptr, "timers"},
        {L_MEM_Debug, memHead, maps, get_memory_name, "maps"},
        {L_TASK_Debug, "task information (" + std::to_string(ntasks + 1) + " total)", ntasks + 1, get_task_name,
         "tasks"},
    };
    for (const auto& d : dumps) {
        SCOPED_TRACE(d.what);
        const std::vector<std::string> lines = DumpLines(d.dump);
        // The head is matched as a prefix of a line, so text after it is free. Every row must come
        // after the head.
        const auto head = std::find_if(lines.begin(), lines.end(),
                                       [&d](const std::string& l) { return l.compare(0, d.head.size(), d.head) == 0; });
        ASSERT_NE(head, lines.end());
        std::vector<std::string> rows, owned;
        // Four leading spaces mark a detail line and two mark an object row. The four-space test
        // comes first because a detail line also starts with two spaces. Lines with neither are
        // skipped.
        for (auto it = head + 1; it != lines.end(); ++it) {
            if (it->compare(0, 4, "    ") == 0)
                owned.push_back(*it);
            else if (it->compare(0, 2, "  ") == 0)
                rows.push_back(*it);
        }
        // Exactly one row per object, so an object listed twice or left out fails here.
        ASSERT_EQ(rows.size(), d.count);
        for (U32 n = 1; n <= d.count; ++n) {
            // Every map shares the table's one (empty) memory name.
            const char* name = d.name == nullptr ? nullptr : d.name(d.dump == L_MEM_Debug ? 0 : (S32)n);
            const std::string want = Row((int)n, name);
            // Only the start of the row is fixed, and whatever the dump prints after the colon is
            // not checked.
            EXPECT_EQ(rows[n - 1].compare(0, want.size(), want), 0) << rows[n - 1] << " is not " << want;
        }
        for (const std::string& l : owned)
            EXPECT_EQ(l.compare(0, 9, d.dump == L_MEM_Debug ? "    blk #" : "    msg #"), 0) << l;
    }
    // The held block is one more line owned by the caller.
    const auto heldByMe = [] {
        char mine[96];
        snprintf(mine, sizeof mine, "owned by task #%d (%s)", (int)L_TASK_GetCurrentID(),
                 get_task_name(L_TASK_GetCurrentID()));
        const std::vector<std::string> lines = DumpLines(L_MEM_Debug);
        return std::count_if(lines.begin(), lines.end(),
                             [&mine](const std::string& l) { return l.find(mine) != std::string::npos; });
    };
    const auto withHeld = heldByMe();
    H_MEMORY_vFree(held);
    // Freeing the held block must remove exactly one owner line.
    EXPECT_EQ(heldByMe(), withHeld - 1);
}

} // namespace

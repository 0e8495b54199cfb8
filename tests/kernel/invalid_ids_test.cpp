#include <gtest/gtest.h>

#include <functional>

#include "k_support.h"
#include "kernel/h_memory.h"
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
        S32 maxId;
        bool zeroIsCaller; // 0 means the calling task
        S64 expected;
        std::function<S64(S32)> call;
    };
    GENERIC_MESSAGE msg{};
    U32 element = 0;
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
        std::vector<S32> ids = {-1, c.maxId + 1, INT32_MIN, INT32_MAX};
        if (!c.zeroIsCaller)
            ids.push_back(0);
        for (S32 id : ids)
            EXPECT_EQ(c.call(id), c.expected) << c.name << "(" << id << ")";
    }
}

TEST(InvalidIds, TimerCallsRefuseForeignPointers)
{
    alignas(64) static U8 fake[256] = {};
    auto* bogus = reinterpret_cast<TIMER_INFO*>(fake);
    for (TIMER_INFO* t : {(TIMER_INFO*)nullptr, bogus}) {
        EXPECT_EQ(L_TIMER_Stop(t), -lsTIMER_ILLEGAL);
        EXPECT_EQ(L_TIMER_Release(t), -lsTIMER_ILLEGAL);
        EXPECT_EQ(L_TIMER_GetRemaining(t), 0u);
        EXPECT_EQ(L_TIMER_InitTimer(t, 1), -lsTIMER_ILLEGAL);
    }
    EXPECT_EQ(L_TIMER_Start(bogus, 10, 0, 1), nullptr);
    EXPECT_EQ(L_TIMER_GetElapsed(nullptr), 0u);
    EXPECT_EQ(L_MBOX_Send(1, nullptr, 3, 0), -lsMBOX_INVALID);
    EXPECT_EQ(L_MBOX_DefineSema(1, (SEMA)nsemas + 1), -lsSEMA_INVALID);
    EXPECT_EQ(L_MBOX_DefineSema(1, -1), -lsSEMA_INVALID);
}

TEST(InvalidIds, DumpsRunWithoutCrashing)
{
    L_SEMA_Debug();
    L_MBOX_Debug();
    L_MUTEX_Debug();
    L_QUEUE_Debug();
    L_TIMER_Debug();
    L_MEM_Debug();
    L_TASK_Debug();
}

} // namespace

/*
 * Runs a download against a simulated accessory over a pseudo-terminal pair, using three threads
 * that the constructor starts. The task thread takes each request from M_ACC_COMM, writes it
 * encoded to the master end, reads one answer line, and sends the same message back to the
 * request's reply mailbox carrying either an error or the decoded bytes. The accessory thread
 * serves the slave end with sim, and the clock thread moves the manual clock forward by 50
 * whenever something waits on it. Run drives the download from the M_ACC_REPLY side, and the
 * destructor sets m_stop and wakes the task before finishing the threads.
 */
#include "acc_standin.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace acc_test {

using accsim::Decode;
using accsim::Encode;
using accsim::ReadLine;
using accsim::WriteAll;

// Real time, scaled, for the accessory's answer to one frame, and for the
// task's reply, which comes after that answer or its time-out.
constexpr int kAnswerMs = 5000;
// Twice the answer time, so a reply that comes after a full answer time-out still arrives before
// Run gives up on it.
constexpr int kReplyMs = 2 * kAnswerMs;

// Bytes follow i * 7 + 1 cut to 8 bits: 1, 8, 15 and so on; i = 37 gives 260, which is stored as
// 4.
std::vector<U8> Image(size_t size)
{
    std::vector<U8> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (U8)(i * 7 + 1);
    return v;
}

StandIn::StandIn()
{
    // Kernel, database and the published mailbox are set up once per process, while the manual
    // clock and the terminal pair are set up again for each instance.
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_TASK_MAILBOX_vPublish(FCID_TACC, M_ACC_COMM, "TACC", __FILE__, __LINE__);
    });
    L_CLOCK_UseManualClock(TRUE);
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(m_master);
    unlockpt(m_master);
    m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
    accsim::Raw(m_master);
    accsim::Raw(m_slave);
    m_task.emplace([this] { Task(); });
    m_accessory.emplace([this] { Accessory(); });
    // Moves the manual clock whenever the module waits on it.
    m_clock.emplace([this] {
        while (!m_stop) {
            if (L_CLOCK_ManualWaiters() > 0)
                L_CLOCK_Advance(50);
            else
                std::this_thread::yield();
        }
    });
}

StandIn::~StandIn()
{
    m_stop = true;
    // Wakes the task thread with an empty request.
    auto* quit = (MSG_SEND_2_ACCESSORY*)H_MEMORY_pvCalloc(1, sizeof(MSG_SEND_2_ACCESSORY));
    L_MBOX_Send(M_ACC_COMM, &quit->header.msghdr, 0, 0);
    m_task->Finish();
    m_accessory->Finish();
    m_clock->Finish();
    close(m_slave);
    close(m_master);
    L_CLOCK_UseManualClock(FALSE);
    while (MsgHeader* m = L_MBOX_Receive(M_ACC_REPLY))
        H_MEMORY_vFree(m);
}

void StandIn::Task()
{
    for (;;) {
        auto* msg = (MSG_SEND_2_ACCESSORY*)L_MBOX_ReceiveWait(M_ACC_COMM);
        // Either the stop flag or a request with no transmit bytes ends the loop; the message is
        // freed here because no reply goes out for it.
        if (m_stop || !msg->pu8Transmit) {
            H_MEMORY_vFree(msg);
            return;
        }
        WriteAll(m_master, Encode(msg->pu8Transmit, msg->u32TxCount));
        std::string line;
        std::vector<U8> reply;
        if (!ReadLine(m_master, &line, m_stop, tsupport::ScaledMs(kAnswerMs))) {
            if (!m_stop)
                ADD_FAILURE() << "no whole answer line from the accessory within " << kAnswerMs << " ms (scaled)";
            msg->error = ERROR_TIMEOUT;
        } else if (!Decode(line, &reply))
            msg->error = ERROR_LRC;
        else if (reply.size() > msg->u32RxCount)
            msg->error = ERROR_OVERRUN_ON_INPUT; // never past the reply buffer
        else
            std::copy(reply.begin(), reply.end(), msg->pu8Receive);
        // The request message itself goes back as the reply, carrying its error or the received
        // bytes.
        L_MBOX_Send(msg->replyMailbox, &msg->header.msghdr, ACCESSORY_PRIORITY, 0);
    }
}

void StandIn::Accessory()
{
    accsim::Serve(m_slave, sim, m_stop);
}

E_STATUS StandIn::Run(std::vector<U8> image, DESTINATION_ENDIAN_MODE endian, U32 headerWord)
{
    void* d = U_ACCESSORY_pvStartCodeDownload(1, image.data(), (U32)image.size(), M_ACC_REPLY, headerWord, 77, endian);
    if (!d)
        return DOWNLOAD_FAIL;
    E_STATUS s;
    do {
        MsgHeader* m = nullptr;
        if (!tsupport::WaitUntil([&m] { return (m = L_MBOX_Receive(M_ACC_REPLY)) != nullptr; }, kReplyMs)) {
            // The download stays unfinished: the run has failed.
            ADD_FAILURE() << "no reply from the stand-in task within " << kReplyMs << " ms (scaled)";
            return DOWNLOAD_FAIL;
        }
        auto* reply = (MSG_SEND_2_ACCESSORY*)m;
        EXPECT_EQ(reply->header.Cmd, CMD_ID_SEND_2_ACCESSORY);
        // Every reply must carry back the 77 that was passed to the start call.
        EXPECT_EQ(reply->private1, 77u);
        s = U_ACCESSORY_eProcessProgramming(d, reply);
    } while (s == DOWNLOAD_RUNNING);
    return s;
}

std::vector<std::vector<U8>> StandIn::Frames()
{
    // The accessory thread appends frames under the same lock, so the copy returned is a
    // consistent snapshot.
    std::lock_guard<std::mutex> g(sim.lock);
    return sim.frames;
}

} // namespace acc_test

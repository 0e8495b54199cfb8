#include "acc_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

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

namespace {

std::string Encode(const U8* bytes, size_t n)
{
    std::string line = ":";
    char hex[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(hex, sizeof hex, "%02X", bytes[i]);
        line += hex;
    }
    snprintf(hex, sizeof hex, "%02X", U_ACCESSORY_u32CalculateLRC((U8*)bytes, (U32)n) & 0xFF);
    return line + hex + "\r\n";
}

// Decodes ":" hex LRC; false on a bad character or LRC.
bool Decode(const std::string& line, std::vector<U8>* out)
{
    if (line.size() < 3 || line[0] != ':' || (line.size() - 1) % 2)
        return false;
    out->clear();
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        char* end;
        const std::string pair = line.substr(i, 2);
        long v = strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        out->push_back((U8)v);
    }
    const U8 lrc = out->back();
    out->pop_back();
    return (U_ACCESSORY_u32CalculateLRC(out->data(), (U32)out->size()) & 0xFF) == lrc;
}

// Reads one line up to CR LF; false when the terminal closed or `stop` rose.
bool ReadLine(int fd, std::string* line, const std::atomic<bool>& stop)
{
    line->clear();
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (stop)
            return false;
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            break;
        if (c != '\r')
            *line += c;
        if (line->size() > 1024)
            return false;
    }
    return true;
}

void WriteAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

void Raw(int fd)
{
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

} // namespace

std::vector<U8> Image(size_t size)
{
    std::vector<U8> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (U8)(i * 7 + 1);
    return v;
}

StandIn::StandIn()
{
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
    Raw(m_master);
    Raw(m_slave);
    m_task = std::thread([this] { Task(); });
    m_accessory = std::thread([this] { Accessory(); });
    // Moves the manual clock whenever the module waits on it.
    m_clock = std::thread([this] {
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
    m_task.join();
    m_accessory.join();
    m_clock.join();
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
        if (m_stop || !msg->pu8Transmit) {
            H_MEMORY_vFree(msg);
            return;
        }
        WriteAll(m_master, Encode(msg->pu8Transmit, msg->u32TxCount));
        std::string line;
        std::vector<U8> reply;
        if (!ReadLine(m_master, &line, m_stop))
            msg->error = ERROR_TIMEOUT;
        else if (!Decode(line, &reply))
            msg->error = ERROR_LRC;
        else if (reply.size() > msg->u32RxCount)
            msg->error = ERROR_OVERRUN_ON_INPUT; // never past the reply buffer
        else
            std::copy(reply.begin(), reply.end(), msg->pu8Receive);
        L_MBOX_Send(msg->replyMailbox, &msg->header.msghdr, ACCESSORY_PRIORITY, 0);
    }
}

void StandIn::Accessory()
{
    std::string line;
    std::vector<U8> f;
    while (ReadLine(m_slave, &line, m_stop)) {
        if (!Decode(line, &f) || f.size() < 6)
            continue;
        std::vector<U8> reply(f.begin(), f.begin() + 6);
        {
            std::lock_guard<std::mutex> g(sim.lock);
            sim.frames.push_back(f);
            const U16 start = (U16)(f[2] << 8 | f[3]);
            const U16 seq = f.size() >= 9 ? (U16)(f[7] << 8 | f[8]) : 0;
            if (f[1] == 16 && start == 16 && sim.refuseSequence == (seq & 0x7FFF) && sim.refuseCount > 0) {
                sim.refuseCount--;
                reply = {f[0], (U8)(f[1] | 0x80), 4};
            } else if (f[1] == 16 && start == 5) {
                sim.mode = (U16)(f[7] << 8 | f[8]);
            } else if (f[1] == 16 && start == 16) {
                size_t data = 9;
                if ((seq & 0x7FFF) == 0) {
                    sim.image.clear();
                    sim.headerWord = (U32)f[9] << 24 | (U32)f[10] << 16 | (U32)f[11] << 8 | f[12];
                    data = 13;
                }
                sim.image.insert(sim.image.end(), f.begin() + (long)data, f.end());
                sim.finished = (seq & 0x8000) != 0;
            }
        }
        WriteAll(m_slave, Encode(reply.data(), reply.size()));
    }
}

E_STATUS StandIn::Run(std::vector<U8> image, DESTINATION_ENDIAN_MODE endian, U32 headerWord)
{
    void* d = U_ACCESSORY_pvStartCodeDownload(1, image.data(), (U32)image.size(), M_ACC_REPLY, headerWord, 77, endian);
    if (!d)
        return DOWNLOAD_FAIL;
    E_STATUS s;
    do {
        auto* reply = (MSG_SEND_2_ACCESSORY*)L_MBOX_ReceiveWait(M_ACC_REPLY);
        EXPECT_EQ(reply->header.Cmd, CMD_ID_SEND_2_ACCESSORY);
        EXPECT_EQ(reply->private1, 77u);
        s = U_ACCESSORY_eProcessProgramming(d, reply);
    } while (s == DOWNLOAD_RUNNING);
    return s;
}

std::vector<std::vector<U8>> StandIn::Frames()
{
    std::lock_guard<std::mutex> g(sim.lock);
    return sim.frames;
}

} // namespace acc_test

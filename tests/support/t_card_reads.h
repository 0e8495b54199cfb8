// Checks every reader of card files shares: reads made on the platform's
// reader thread, a read hanging there as on a failing card, and a call that
// must not wait on a FIFO named like a card file; and cards put in their
// slots through the card driver. Header only: for test programs that link
// the platform library.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "support/t_support.h"

namespace tsupport {

// TARROW_DEVROOT at a fresh folder while this lives, then as it was.
class CardDeviceRoot {
public:
    explicit CardDeviceRoot(const std::string& tag) : m_root(MakeTempDir(tag))
    {
        const char* old = getenv("TARROW_DEVROOT");
        m_bHadOld = old != nullptr;
        m_old = old != nullptr ? old : "";
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    ~CardDeviceRoot()
    {
        if (m_bHadOld)
            setenv("TARROW_DEVROOT", m_old.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        RemoveTree(m_root);
    }
    const std::string& Root() const { return m_root; }
    // The mount folder of card slot n ("<root>/mnt/mmc<n>").
    std::string Card(int n) const { return m_root + "/mnt/mmc" + std::to_string(n); }

private:
    std::string m_root;
    std::string m_old;
    bool m_bHadOld = false;
};

// Counts the reads made on the reader thread while it lives.
class CountedCardReads {
public:
    CountedCardReads()
    {
        s_nReads = 0;
        U_FILE_vSetReadHook(Count);
    }
    ~CountedCardReads() { U_FILE_vSetReadHook(nullptr); }
    int Reads() const { return s_nReads.load(); }

private:
    static ssize_t Count(int fd, void* pBuf, size_t n, off_t offset)
    {
        s_nReads++;
        return pread(fd, pBuf, n, offset);
    }
    static inline std::atomic<int> s_nReads{0};
};

// While this lives, every read on the reader thread waits until let go, as a
// read of a failing card can. At its end the waiting reads are let go and
// have left the stand-in, so a future waiting on such a read must be declared
// before this (it then outlives the let-go). One at a time.
class HangingCardReads {
public:
    HangingCardReads()
    {
        State& s = Shared();
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.bHanging = true;
        }
        U_FILE_vSetReadHook(Hang);
    }
    ~HangingCardReads()
    {
        U_FILE_vSetReadHook(nullptr);
        State& s = Shared();
        std::unique_lock<std::mutex> lock(s.m);
        s.bHanging = false;
        s.cv.notify_all();
        s.cv.wait(lock, [&s] { return s.nInside == 0; });
    }
    // A read has reached the stand-in (a guard against one that never does,
    // not a timing).
    bool ReadIsWaiting()
    {
        State& s = Shared();
        std::unique_lock<std::mutex> lock(s.m);
        return s.cv.wait_for(lock, std::chrono::milliseconds(ScaledMs(60000)), [&s] { return s.nInside > 0; });
    }
    // The stand-in installed: a reader may have loaded it just before the end
    // and call it after.
    static U_FILE_PREAD Hook() { return Hang; }

private:
    // Outlives every instance (and the process's exit) for such late reads.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        int nInside = 0;
        bool bHanging = false;
    };
    static State& Shared()
    {
        static State* s = new State;
        return *s;
    }
    static ssize_t Hang(int fd, void* pBuf, size_t n, off_t offset)
    {
        State& s = Shared();
        bool counted = false;
        {
            std::unique_lock<std::mutex> lock(s.m);
            if (s.bHanging) { // one that came after the end reads at once
                counted = true;
                s.nInside++;
                s.cv.notify_all();
                s.cv.wait(lock, [&s] { return !s.bHanging; });
            }
        }
        const ssize_t got = pread(fd, pBuf, n, offset);
        if (counted) {
            std::lock_guard<std::mutex> lock(s.m);
            s.nInside--;
            s.cv.notify_all();
        }
        return got;
    }
};

// Runs call on another thread: true when it returns by itself within the
// guard. A call still waiting then (held in open() on one of the FIFOs, say)
// is let go by opening the FIFOs for writing until it returns, and false
// comes back. One held elsewhere ends the test program after a second guard:
// it cannot be let go, and the test's state it uses must not go away under it.
inline bool ReturnsPastFifos(const std::function<void()>& call, const std::vector<std::string>& fifos,
                             int guardMs = 20000)
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(std::chrono::milliseconds(ScaledMs(guardMs))) == std::future_status::ready)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(guardMs));
    while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > end) {
            fprintf(stderr, "ReturnsPastFifos: the call still runs with its FIFOs opened: held elsewhere\n");
            fflush(stderr);
            abort();
        }
        for (const std::string& f : fifos) {
            const int fd = open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
        }
    }
    return false;
}

// The card driver's slot records given back as this found them, with its
// watch stopped, for a test that starts the driver: a slot left showing no
// card makes the program's other readers of slot files take them for gone.
class CardSlotsAsFound {
public:
    CardSlotsAsFound()
    {
        for (U32 slot = 0; DD_SD_psGetStatus(slot) != nullptr; slot++)
            m_found.push_back(*DD_SD_psGetStatus(slot));
    }
    ~CardSlotsAsFound()
    {
        DD_SD_vStopWatch();
        for (U32 slot = 0; slot < m_found.size(); slot++)
            DD_SD_vRestoreStatus(slot, &m_found[slot]);
    }
    CardSlotsAsFound(const CardSlotsAsFound&) = delete;
    CardSlotsAsFound& operator=(const CardSlotsAsFound&) = delete;

private:
    std::vector<SD_STATUS> m_found;
};

// The mount folder of card slot n in a device tree, made.
inline std::string CardFolder(const std::string& dev, int n)
{
    const std::string card = dev + "/mnt/mmc" + std::to_string(n);
    mkdir(dev.c_str(), 0755);
    mkdir((dev + "/mnt").c_str(), 0755);
    mkdir(card.c_str(), 0755);
    return card;
}

// Card slots showing cards, put in through the card driver as the card task
// does: a read tells a pulled card from files laid out without one by the
// slot's state when it began, so a test that pulls a card puts its own in
// first. Slot n's card holds the device tree's folder cards/n, seen at its
// mount point CardFolder(dev, n). The cards go out again with this and every
// slot's record is given back as it was found: the program's other tests read
// a slot's files without a card task, and a slot left showing no card makes
// the chart cache take them for gone. This lives inside a device root at the
// same tree.
class CardsIn {
public:
    CardsIn(const std::string& dev, std::initializer_list<int> slots) : m_slots(slots)
    {
        for (const char* d : {"", "/dev", "/cards", "/sys", "/sys/class", "/sys/class/mmc_host"})
            mkdir((dev + d).c_str(), 0755);
        testing::internal::CaptureStdout();
        DD_SD_vInit(); // names the slots' hosts; nothing is watched here
        DD_SD_vStopWatch();
        for (int slot : m_slots) {
            const std::string host = slot == 0 ? "mmc0" : "mmc2", block = slot == 0 ? "mmcblk0" : "mmcblk2";
            const std::string entry = dev + "/sys/class/mmc_host/" + host + "/" + host + ":0001";
            const std::string folder = dev + "/cards/" + std::to_string(slot);
            // Files laid out at the mount folder already go onto the card.
            rename(CardFolder(dev, slot).c_str(), folder.c_str());
            CardFolder(dev, slot);
            for (const std::string& d : {dev + "/sys/class/mmc_host/" + host, entry, entry + "/block",
                                         entry + "/block/" + block, folder})
                mkdir(d.c_str(), 0755);
            symlink(folder.c_str(), (dev + "/dev/" + block + "p1").c_str());
            m_in = m_in && DD_SD_bInitCard((U32)slot) && DD_SD_eReadCardType((U32)slot) != NO_CARD_PRESENT;
        }
        m_log = testing::internal::GetCapturedStdout();
    }
    ~CardsIn()
    {
        testing::internal::CaptureStdout();
        for (int slot : m_slots)
            DD_SD_vUmount((U32)slot);
        testing::internal::GetCapturedStdout();
    }
    bool In() const { return m_in; }
    // The driver's log of putting them in.
    const std::string& Log() const { return m_log; }

private:
    CardSlotsAsFound m_found; // given back after the cards went out
    std::vector<int> m_slots;
    bool m_in = true;
    std::string m_log;
};

} // namespace tsupport

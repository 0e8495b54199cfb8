// Checks every reader of card files shares: reads made on the platform's
// reader thread, a read hanging there as on a failing card, and a call that
// must not wait on a FIFO named like a card file. Header only: for test
// programs that link the platform library.
#pragma once
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

} // namespace tsupport

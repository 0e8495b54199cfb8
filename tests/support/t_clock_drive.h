// Threads of a test that wait on the manual clock. The test moves the clock
// for them until what it waits for has happened, bounded by real time that
// stretches with the load (ScaledMs), never by a count of loop turns: a
// thread that gets little CPU gets its clock steps all the same. And every
// such thread is let go before the test ends, so a failed wait fails the
// test instead of hanging the run.
// Header only: for test programs that link the kernel.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "kernel/l_clock.h"
#include "support/t_support.h"

namespace tsupport {

// How the clock is moved: a step of stepMs, then pause of real time for the
// other threads (none: a yield). Only while a timed wait is parked on the
// clock, unless whileParked is false: a thread that reads the clock between
// plain sleeps, or waits untimed for a timer, parks nowhere.
struct ClockSteps {
    TICKS stepMs = 10;
    std::chrono::microseconds pause{0};
    bool whileParked = true;
};

// Moves the manual clock until done() holds (true) or ScaledMs(limitMs) of
// real time have passed (false, after a last look).
inline bool DriveClockUntil(const std::function<bool()>& done, int limitMs, const ClockSteps& steps = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(limitMs));
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        if (!steps.whileParked || L_CLOCK_ManualWaiters() > 0)
            L_CLOCK_Advance(steps.stepMs);
        if (steps.pause.count() > 0)
            std::this_thread::sleep_for(steps.pause);
        else
            std::this_thread::yield();
    }
    return done();
}

// A thread of the test's that runs body, which may wait on the manual clock.
// Finish, also run when it goes (so on every way out of the test), lets the
// thread go: release() takes away what the body may still wait for, and the
// clock moves on until the body has returned. A thread that does not end
// even then stops the run with a message: better than a join that never
// returns. Declare it after everything the body uses.
class ClockThread {
public:
    explicit ClockThread(std::function<void()> body, std::function<void()> release = {})
        : m_release(std::move(release)), m_thread([this, b = std::move(body)] {
              b();
              m_done = true;
          })
    {
    }
    ~ClockThread() { Finish(); }
    ClockThread(const ClockThread&) = delete;
    ClockThread& operator=(const ClockThread&) = delete;

    bool Done() const { return m_done; }
    // Moves the clock for the body until it has returned (see DriveClockUntil).
    bool DriveUntilDone(int limitMs, const ClockSteps& steps = {})
    {
        return DriveClockUntil([this] { return Done(); }, limitMs, steps);
    }
    // Waits for the body without moving the clock: the test moved it as far
    // as the body should need.
    bool WaitUntilDone(int limitMs)
    {
        return WaitUntil([this] { return Done(); }, limitMs);
    }
    void Finish()
    {
        if (!m_thread.joinable())
            return;
        if (!m_done) {
            if (m_release)
                m_release();
            const ClockSteps anyWait{100, std::chrono::milliseconds(1), false};
            if (!DriveUntilDone(kReleaseMs, anyWait)) {
                fprintf(stderr, "a thread of the test still runs after its release: the run stops here\n");
                std::abort();
            }
        }
        m_thread.join();
    }

private:
    static constexpr int kReleaseMs = 10000;
    std::function<void()> m_release;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace tsupport

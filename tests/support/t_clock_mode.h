// The kernel clock in the mode a test needs while this lives, then in the
// mode it was found in, so no test's clock depends on the test before it.
// Held in a fixture, it is set before SetUp and given back after TearDown.
// Header only: for test programs that link the kernel.
#pragma once
#include "kernel/l_clock.h"

namespace tsupport {

class ClockMode {
public:
    explicit ClockMode(bool bManual) : m_bWasManual(L_CLOCK_IsManual() != FALSE)
    {
        L_CLOCK_UseManualClock(bManual ? TRUE : FALSE);
    }
    ~ClockMode() { L_CLOCK_UseManualClock(m_bWasManual ? TRUE : FALSE); }
    ClockMode(const ClockMode&) = delete;
    ClockMode& operator=(const ClockMode&) = delete;

private:
    bool m_bWasManual;
};

} // namespace tsupport

// A stand-in for the accessory-communication task ("TACC"): it frames each
// request as a Modbus ASCII line (":", hexadecimal, LRC, CR LF) on a
// pseudo-terminal and returns the reply line's bytes, never more than the
// request's u32RxCount. On the terminal's other side runs an accessory
// simulator (tools/accsim) that keeps the downloaded image.
#pragma once
#include <atomic>
#include <optional>
#include <vector>

#include "accsim.h"
#include "bluetooth/u_accessory.h"
#include "support/t_clock_drive.h"

namespace acc_test {

using accsim::Simulator;

class StandIn {
public:
    StandIn();  // kernel, dictionary, manual clock; publishes "TACC"; starts the threads
    ~StandIn(); // stops them

    Simulator sim;
    // Runs a download to its end, advancing the manual clock through the
    // module's waits; returns the last step's result (DOWNLOAD_FAIL, with a
    // failure, when a reply does not come).
    E_STATUS Run(std::vector<U8> image, DESTINATION_ENDIAN_MODE endian, U32 headerWord);
    // The request frames that went out, as the stand-in got them.
    std::vector<std::vector<U8>> Frames();

private:
    int m_master = -1, m_slave = -1;
    std::atomic<bool> m_stop{false};
    // Let go as the stand-in goes: m_stop and an empty request end them.
    std::optional<tsupport::ClockThread> m_task, m_accessory, m_clock;
    void Task();
    void Accessory();
};

std::vector<U8> Image(size_t size);

} // namespace acc_test

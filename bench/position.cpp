// Sentences per second through framing, parsing and the dictionary writes of
// the position items, on one core, for a mixed receiver stream.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/h_database.h"
#include "kernel/l_kernel.h"
#include "kernel/l_queue.h"
#include "nmeafeed_streams.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

void NoPause(U32) {}
void NoBaud(U8, U32) {}

// A minute of mixed output: u-blox and plain talkers, GP/GN/GL, all RMC forms.
std::string MixedStream(size_t* sentences)
{
    nmeafeed::Boat boat;
    std::string s;
    const char* talkers[] = {"GP", "GN", "GL"};
    for (int sec = 0; sec < 60; ++sec) {
        nmeafeed::Style st;
        st.talker = talkers[sec % 3];
        st.rmcFields = 11 + sec % 3;
        st.lowerChecksum = (sec % 2) != 0;
        st.ublox = (sec % 4) != 0;
        s += nmeafeed::Second(boat, st);
    }
    *sentences = 0;
    for (unsigned char c : s)
        if (c == '$' || c == 0xB5)
            ++*sentences;
    return s;
}

void BM_FrameParseAndPublish(benchmark::State& state)
{
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    T_NMEA_vResetState();
    T_NMEA_vSetIoHooks(NoPause, NoBaud);
    g_NmeaTask.u32SystemState = STATE_NORMAL_RUN;
    NMEA_PORT_INFO* port = T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
    size_t sentences = 0;
    const std::string stream = MixedStream(&sentences);
    // Stands in for the UART task: whatever the parser sends to the receiver
    // is taken off the transmit queues so a full queue never blocks it.
    std::atomic<bool> stop{false};
    std::thread drain([&stop] {
        BYTE b;
        while (!stop.load()) {
            bool any = false;
            for (QUEUE q : {Q_TRANSMIT_UART0, Q_TRANSMIT_UART1, Q_TRANSMIT_UART2, Q_TRANSMIT_UART3})
                while (L_QUEUE_Get(q, &b) == 0)
                    any = true;
            if (!any)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (auto _ : state) {
        for (unsigned char c : stream)
            T_NMEA_bFrameByte(port, c);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * sentences));
    state.SetBytesProcessed((int64_t)(state.iterations() * stream.size()));
    // 115200 baud at 10 bits a character.
    state.counters["line_rate_multiple"] =
        benchmark::Counter((double)stream.size() / 11520.0, benchmark::Counter::kIsIterationInvariantRate);
    stop = true;
    drain.join();
    T_NMEA_vSetIoHooks(nullptr, nullptr);
}
BENCHMARK(BM_FrameParseAndPublish)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The XMODEM framing against a peer that sends the input: the first byte
// chooses receiving (into the buffer, or block by block) or sending; the
// rest is what the peer puts on the line. A clock the harness drives ends
// every wait once the input is used up.
#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_queue.h"
#include "platform/p_ids.h"
#include "position/u_xmodem.h"

namespace {

void Take(U32, U8*, void*) {}

U32 Give(U8* p, void* param)
{
    int* left = static_cast<int*>(param);
    if (*left <= 0)
        return 0;
    const U32 n = *left > 700 ? 700 : (U32)*left;
    for (U32 i = 0; i < n; ++i)
        p[i] = (U8)(i * 7);
    *left -= (int)n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started) {
        started = true;
        L_KERNEL_vInit();
        L_CLOCK_UseManualClock(TRUE);
    }
    if (size == 0)
        return 0;
    L_QUEUE_Purge(Q_TRANSMIT_UART2);
    L_QUEUE_Purge(Q_RECEIVE_UART2);
    const uint8_t mode = data[0] % 3;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        size_t at = 1;
        while (!done) {
            U8 b;
            while (L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0) {
            }
            bool fed = false;
            while (at < size) {
                const U16 w = data[at];
                if (L_QUEUE_Put(Q_RECEIVE_UART2, &w) != 0)
                    break;
                ++at;
                fed = true;
            }
            if (!fed && L_CLOCK_ManualWaiters() > 0)
                L_CLOCK_Advance(at < size ? 1 : 1000);
            else
                std::this_thread::yield();
        }
    });
    std::vector<U8> buf(3000);
    if (mode == 0) {
        S32 n = (S32)buf.size();
        U_XMODEM_bReceive(2, buf.data(), &n, nullptr, nullptr);
    } else if (mode == 1) {
        S32 n = 1024;
        U_XMODEM_bReceive(2, buf.data(), &n, Take, nullptr);
    } else {
        int left = 2500;
        U_XMODEM_bTransmit(2, buf.data(), 1024, Give, &left);
    }
    done = true;
    peer.join();
    return 0;
}

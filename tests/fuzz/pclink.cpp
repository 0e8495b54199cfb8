// Fuzzes the PC link's command lines: the input arrives on the external
// port's receive queue of a unit whose settings and navigation store live in
// memory (and a temporary root), and every reply must be a whole "#ACK",
// "#NAK" or "#text" line. Commands that start a transfer, a baud change or a
// wipe-and-reset are turned into an unknown letter: they hand over to the
// XMODEM, UART and reset machinery, which their own tests cover.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "card_folder.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_kernel.h"
#include "kernel/l_queue.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"
#include "position/t_pcc.h"

namespace {

std::mutex s_heardLock;
std::string s_heard;

// The PC's side of the transmit queue, which holds only 128 bytes.
void Listen()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s_heardLock);
            U8 b;
            while (L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0)
                s_heard += (char)b;
        }
        std::this_thread::yield();
    }
}

std::string Heard()
{
    for (;;) {
        std::lock_guard<std::mutex> lock(s_heardLock);
        if (L_QUEUE_Inquire(Q_TRANSMIT_UART2) == 0) {
            std::string h;
            h.swap(s_heard);
            return h;
        }
    }
}

bool WholeReplies(const std::string& h)
{
    size_t at = 0;
    while (at < h.size()) {
        if (h[at] != '#')
            return false;
        if (h.compare(at, 6, "#ACK\n\r") == 0 || h.compare(at, 6, "#NAK\n\r") == 0) {
            at += 6;
            continue;
        }
        size_t end = h.find("\r\n", at);
        if (end == std::string::npos || h.find_first_of("\r\n", at) != end)
            return false;
        at = end + 2;
    }
    return true;
}

void Set(const char* key, U32 v) { H_DATABASE_bUpdateValueU32(H_ITEMS_KeyFromText(key), v, P_NORMAL); }

U32 Get(const char* key)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(H_ITEMS_KeyFromText(key), &v, NULL, NULL);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        if (!fuzzcard::Root("pclinkfuzz").empty())
            T_NAV_NVRAM_vSetRoot(fuzzcard::Root("pclinkfuzz").c_str());
        Set("CCST", 3);
        T_NAV_DATA_vInstallServices();
        T_NAV_vInitTracksWaypointsRoutes();
        std::thread(Listen).detach();
        return true;
    }();
    (void)once;
    if (size > 4096)
        return 0;
    // The unit's own state, then its settings.
    H_DATABASE_vInit();
    Set("CCST", 3);
    Set("SMDL", 1000);
    Set("SEIB", 0xDEADBEEF);
    Set("SNTP", 1);
    Set("SNOE", 0);
    Set("SLNG", 0);
    Set("XX07", 1);
    T_PCC_vReset();
    L_QUEUE_Purge(Q_RECEIVE_UART2);
    Heard();
    std::vector<U8> in(data, data + size);
    for (size_t i = 0; i + 1 < in.size(); i++)
        if (in[i] == '#' && strchr("BdEegWbn", in[i + 1]) != NULL && in[i + 1] != 0)
            in[i + 1] = 'Z';
    for (size_t i = 0; i < in.size();) {
        while (i < in.size()) {
            const U16 w = in[i];
            if (L_QUEUE_Put(Q_RECEIVE_UART2, &w) != 0)
                break;
            i++;
        }
        T_PCC_bProcessInput();
    }
    T_PCC_bProcessInput();
    const std::string heard = Heard();
    if (!WholeReplies(heard))
        abort();
    // Setting writes reach only settings that exist; the state is not one.
    if (Get("CCST") != 3 || Get("XX07") != 1)
        abort();
    return 0;
}

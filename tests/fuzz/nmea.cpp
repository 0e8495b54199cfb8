// Framer and parser over arbitrary serial bytes on both GPS ports.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "geo/u_convert.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

int NoClock(U32)
{
    return 0;
}

void NoPause(U32) {}
void NoBaud(U8, U32) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        L_KERNEL_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        L_UTILS_SetClockSetter(NoClock);
        T_NMEA_vSetIoHooks(NoPause, NoBaud);
        return true;
    }();
    (void)once;
    H_DATABASE_vInit();
    T_NMEA_vResetState();
    g_NmeaTask.u32SystemState = STATE_NORMAL_RUN;
    NMEA_PORT_INFO* ports[2] = {T_NMEA_pInitPortInfo(ID_INTERNAL_GPS), T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS)};
    for (size_t i = 0; i < size; i++)
        T_NMEA_bFrameByte(ports[i & 1 ? 0 : 1], data[i]);
    for (size_t i = 0; i < size; i++)
        T_NMEA_bFrameByte(ports[0], data[i]);
    // Nothing the receivers were told may pile up between inputs.
    for (QUEUE q : {Q_TRANSMIT_UART0, Q_TRANSMIT_UART1, Q_TRANSMIT_UART2, Q_RECEIVE_UART2})
        L_QUEUE_Purge(q);
    // Remote-control sentences post to a mailbox no task reads here: left
    // there they fill the memory pools until an allocation waits for ever.
    while (MsgHeader* m = L_MBOX_Receive(M_BT_REMOTE))
        H_MEMORY_vFree(m);
    return 0;
}

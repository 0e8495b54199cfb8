// Bluetooth remote dongle sentences on the external port.
#include <cstdio>
#include <cstring>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

// Exactly two characters of 0-9 or A-F.
bool HexByte(const char* f, U8& v)
{
    // Builds the value from the most significant digit down, so "3A" gives 3*16+10 = 58; only
    // uppercase letters count, so "3a" is refused.
    int out = 0;
    for (int i = 0; i < 2; i++) {
        const char c = f[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        out = out * 16 + d;
    }
    v = (U8)out;
    // The two digits must end the field: a third character other than NUL or a comma, as in "3A7",
    // returns false even though v has already been written.
    return f[2] == 0 || f[2] == ',';
}

bool HexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Answers on port 2 with a 125 sentence that carries the two checksum characters of the sentence
// being answered.
void Acknowledge(const char* checksum)
{
    // A sentence without a checksum has nothing to acknowledge.
    if (!HexDigit(checksum[0]) || !HexDigit(checksum[1]))
        return;
    char tmpl[32];
    snprintf(tmpl, sizeof tmpl, "$PQRV125,%c%c*", checksum[0], checksum[1]);
    T_NMEA_vSendSentence(2, tmpl);
}

template <typename M> M* NewRemoteMessage(U32 type)
{
    // The message comes zeroed, so any field the caller leaves alone, such as the unused tail of
    // the status text, reads as zero.
    M* m = static_cast<M*>(H_MEMORY_pvCalloc(1, sizeof(M)));
    m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
    m->eMsgtype = type;
    return m;
}

template <typename M> void Post(M* m)
{
    // When the send fails the message still belongs here and is freed; when it succeeds it belongs
    // to the receiving task.
    if (L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
}

void PostGeneric(U32 type, U8 value)
{
    auto* m = NewRemoteMessage<MSG_BLUETOOTH_REMOTE_GENERIC>(type);
    m->u8Value = value;
    Post(m);
}

} // namespace

// The remote task publishes its mailbox when it runs. Without it nobody
// empties mailbox 71, and a dongle's heartbeat would drain the pools.
BOOLEAN T_NMEA_bRemoteTaskRuns(void)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(FCID_TBTR, nullptr, &valid, nullptr) && valid;
}

void T_NMEA_vHandleRemoteSentence(int nNumber, const char* pcFields, const char* pcChecksum)
{
    if (!T_NMEA_bRemoteTaskRuns())
        return;
    U8 a = 0, b = 0;
    switch (nNumber) {
    case 100: {
        // Fields are "KK,SS", each two uppercase hex digits. Key codes start at 58, so "3B,01"
        // posts key 1 with state 1; a state above 1 or a key beyond REMOTE_KEY_VIEW2 is dropped.
        if (!HexByte(pcFields, a) || pcFields[2] != ',' || !HexByte(pcFields + 3, b))
            return;
        // Only keys the remote has are passed on.
        if (a < 58 || a - 58 > (int)REMOTE_KEY_VIEW2 || b > 1)
            return;
        auto* m = NewRemoteMessage<MSG_BLUETOOTH_REMOTE_BUTTON>(BLUETOOTH_TYPE_BUTTON);
        m->eRemoteKey = (U32)(a - 58);
        m->eRemoteKeyState = b;
        m->u32Timestamp = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
        Post(m);
        break;
    }
    case 101: {
        if (!HexByte(pcFields, a) || a < 1 || a > 7)
            return;
        auto* m = NewRemoteMessage<MSG_BLUETOOTH_REMOTE_STATUS>(BLUETOOTH_TYPE_STATUS);
        m->eStatusType = a;
        // With no comma after the type the text is empty; the copy stops at the status buffer's
        // size, and shorter text stays terminated by the zeroed message.
        const char* text = pcFields[2] == ',' ? pcFields + 3 : "";
        const size_t n = strnlen(text, sizeof m->au8Status);
        memcpy(m->au8Status, text, n);
        // Status and hello sentences are acknowledged before posting; heartbeat (103) and
        // acknowledgement (125) sentences are not.
        Acknowledge(pcChecksum);
        Post(m);
        break;
    }
    case 102:
        Acknowledge(pcChecksum);
        PostGeneric(BLUETOOTH_TYPE_HELLO, 0);
        break;
    case 103:
        if (!HexByte(pcFields, a))
            return;
        PostGeneric(BLUETOOTH_TYPE_HB, a);
        break;
    case 125:
        if (!HexByte(pcFields, a))
            return;
        PostGeneric(BLUETOOTH_TYPE_ACK, a);
        break;
    default:
        break;
    }
}

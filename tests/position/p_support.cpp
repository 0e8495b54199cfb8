/*
 * Prepares the kernel once for the whole run through a gtest global environment, then gives each
 * PositionTest a fresh dictionary and NMEA state with both GPS ports created and the UART queues
 * purged. DrainSent moves what the NMEA task queued for transmission into g_sent; it runs after
 * each Feed or Parse and inside the pause and baud hooks, so a "[baud N]" mark lands after the
 * bytes sent before it. The rest builds NMEA, u-blox and SiRF frames with their check bytes and
 * reads dictionary items.
 */
#include "p_support.h"

#include <cstdio>

#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_queue.h"
#include "geo/u_convert.h"
#include "platform/p_ids.h"

namespace ptest {
namespace {

// Tests never set the host's calendar clock.
int NoClock(U32)
{
    return 0;
}

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        L_KERNEL_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        L_UTILS_SetClockSetter(NoClock);
    }
};
// Registered during static initialisation; gtest takes the environment and runs its SetUp once
// before the first test.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

FOURCHARID Key(const char* k)
{
    return H_ITEMS_KeyFromText(k);
}

void CapturePause(U32)
{
    DrainSent();
}

void CaptureBaud(U8 uart, U32 baud)
{
    DrainSent();
    if (uart < 3)
        g_sent[uart] += "[baud " + std::to_string(baud) + "]";
}

} // namespace

std::string g_sent[3];

void ClearSent()
{
    DrainSent();
    for (std::string& s : g_sent)
        s.clear();
}

void DrainSent()
{
    // A return of 0 means a byte was taken, so each queue is emptied completely.
    static const QUEUE q[3] = {Q_TRANSMIT_UART0, Q_TRANSMIT_UART1, Q_TRANSMIT_UART2};
    for (int i = 0; i < 3; i++) {
        BYTE b;
        while (L_QUEUE_Get(q[i], &b) == 0)
            g_sent[i] += (char)b;
    }
}

std::string Checksum(const std::string& body)
{
    // XOR of every body byte as two upper-case hex digits: body "AB" gives 0x41 ^ 0x42 = 0x03,
    // written "03".
    unsigned x = 0;
    for (char c : body)
        x ^= (unsigned char)c;
    char buf[3];
    snprintf(buf, sizeof buf, "%02X", x);
    return buf;
}

std::string Nmea(const std::string& body, char start)
{
    return std::string(1, start) + body + "*" + Checksum(body) + "\r\n";
}

std::string Ubx(int cls, int id, const std::vector<int>& payload)
{
    // Length is little-endian; the two check bytes are an 8-bit Fletcher sum from class through
    // payload, skipping the sync bytes. Class 1, id 2, no payload: a runs 1, 3, 3, 3 and c runs 1,
    // 4, 7, 10, giving 03 0A.
    std::string s = {'\xB5', '\x62', (char)cls, (char)id, (char)(payload.size() & 0xFF), (char)(payload.size() >> 8)};
    for (int b : payload)
        s += (char)b;
    unsigned a = 0, c = 0;
    for (size_t i = 2; i < s.size(); i++) {
        a = (a + (unsigned char)s[i]) & 0xFF;
        c = (c + a) & 0xFF;
    }
    s += (char)a;
    s += (char)c;
    return s;
}

std::string Sirf(const std::vector<int>& payload)
{
    std::string s = {'\xA0', '\xA2', (char)(payload.size() >> 8), (char)(payload.size() & 0xFF)};
    unsigned sum = 0;
    for (int b : payload) {
        s += (char)b;
        sum += (unsigned)b & 0xFF;
    }
    // The payload byte sum is kept to 15 bits and sent high byte first after the big-endian
    // length: payload FF 01 sums to 0x100, sent as 01 00.
    sum &= 0x7FFF;
    s += (char)(sum >> 8);
    s += (char)(sum & 0xFF);
    s += "\xB0\xB3";
    return s;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    // Spaces between pairs are skipped; a lone trailing digit is dropped.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            i++;
            continue;
        }
        out += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
        i += 2;
    }
    return out;
}

void PositionTest::SetUp()
{
    H_DATABASE_vInit();
    T_NMEA_vResetState();
    T_NMEA_vSetIoHooks(CapturePause, CaptureBaud);
    g_NmeaTask.u32SystemState = STATE_NORMAL_RUN;
    in = T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
    ext = T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
    for (QUEUE q : {Q_RECEIVE_UART1, Q_RECEIVE_UART2, Q_TRANSMIT_UART0, Q_TRANSMIT_UART1, Q_TRANSMIT_UART2})
        L_QUEUE_Purge(q);
    // Cleared after the purge, so nothing queued by an earlier test reaches g_sent.
    ClearSent();
}

void PositionTest::TearDown()
{
    // The hooks are removed so they do not outlive the fixture.
    T_NMEA_vSetIoHooks(nullptr, nullptr);
}

void PositionTest::Feed(NMEA_PORT_INFO* port, const std::string& bytes)
{
    for (unsigned char c : bytes)
        T_NMEA_bFrameByte(port, c);
    DrainSent();
}

void PositionTest::Parse(NMEA_PORT_INFO* port, const std::string& text)
{
    // The parser takes a writable buffer, so a copy keeps the caller's text intact.
    std::string copy = text;
    T_NMEA_vParseSentence(copy.data(), port);
    DrainSent();
}

U32 U32Item(const char* key, bool* valid)
{
    U32 v = 0;
    BOOLEAN ok = FALSE;
    const bool found = H_DATABASE_bFetchU32(Key(key), &v, &ok, nullptr);
    // valid is true only when the item exists and its valid flag is set; the value returned is
    // whatever the fetch left in v, 0 if it wrote nothing.
    if (valid)
        *valid = found && ok;
    return v;
}

S32 S32Item(const char* key, bool* valid)
{
    S32 v = 0;
    BOOLEAN ok = FALSE;
    const bool found = H_DATABASE_bFetchS32(Key(key), &v, &ok, nullptr);
    if (valid)
        *valid = found && ok;
    return v;
}

float FloatItem(const char* key, bool* valid)
{
    float v = 0;
    BOOLEAN ok = FALSE;
    const bool found = H_DATABASE_bFetchFloat(Key(key), &v, &ok, nullptr);
    if (valid)
        *valid = found && ok;
    return v;
}

bool Has(const char* key)
{
    U32 v;
    // Presence only: the valid flag is not asked for.
    return H_DATABASE_bFetchU32(Key(key), &v, nullptr, nullptr);
}

} // namespace ptest

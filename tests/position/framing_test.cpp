#include <cmath>

#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_queue.h"
#include "p_support.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"

using namespace ptest;

namespace {

class Framing : public PositionTest {};

// A GGA-like text padded to an exact length with a trailing field.
std::string TextOfLength(size_t n)
{
    std::string s = "GPXXX,";
    while (s.size() < n)
        s += 'A';
    return s;
}

TEST_F(Framing, LengthLimitsKeepOrDropTheSentence)
{
    struct Case {
        size_t len;
        bool checksum;
        bool kept;
    } cases[] = {{147, true, true}, {148, true, false}, {149, false, true}, {150, false, false}, {160, false, false}};
    for (const Case& c : cases) {
        in->bSentenceReceived = FALSE;
        const std::string text = TextOfLength(c.len);
        Feed(in, c.checksum ? Nmea(text) : "$" + text + "\r\n");
        EXPECT_EQ(c.kept, in->bSentenceReceived == TRUE) << c.len << (c.checksum ? " with" : " without") << " checksum";
    }
}

TEST_F(Framing, ChecksumVariants)
{
    const std::string body = "GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10.0,M,46.0,M,,";
    std::string lower = Nmea(body);
    for (char& c : lower)
        if (c >= 'A' && c <= 'F' && &c > &lower[lower.size() - 5])
            c = (char)(c - 'A' + 'a');
    struct Case {
        const char* what;
        std::string bytes;
        bool parsed;
    } cases[] = {
        {"upper-case checksum", Nmea(body), true},
        {"lower-case checksum", lower, true},
        {"no checksum", "$" + body + "\r\n", true},
        {"wrong checksum", "$" + body + "*00\r\n", false},
        {"starts with !", Nmea(body, '!'), true},
        {"control byte inside", "$GPGGA,1\x01" "20000,5230.000,N\r\n", false},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        Feed(in, c.bytes);
        EXPECT_EQ(c.parsed, Has("ILAT")) << c.what;
    }
}

TEST_F(Framing, ReceiveErrorDropsTheMessageInProgress)
{
    const std::string s = Nmea("GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10.0,M,46.0,M,,");
    for (size_t i = 0; i < s.size(); i++)
        T_NMEA_bFrameByte(in, i == 10 ? (U16)(0x0100 | (unsigned char)s[i]) : (U16)(unsigned char)s[i]);
    EXPECT_FALSE(Has("ILAT"));
}

TEST_F(Framing, TwelveChecksummedMessagesPerCall)
{
    const std::string s = Nmea("GPTXX,1,");
    for (int i = 0; i < 13; i++)
        for (unsigned char c : s) {
            const U16 w = c;
            ASSERT_EQ(0, L_QUEUE_Put(Q_RECEIVE_UART1, &w));
        }
    T_NMEA_vHandleReceive(FALSE, in);
    EXPECT_EQ((ERC)s.size() + 2, L_QUEUE_Inquire(Q_RECEIVE_UART1)) << "the rest of the twelfth line and the thirteenth wait";
    T_NMEA_vHandleReceive(FALSE, in);
    EXPECT_EQ(0, L_QUEUE_Inquire(Q_RECEIVE_UART1));
}

std::vector<int> Le32(std::vector<int> v, size_t at, U32 x)
{
    if (v.size() < at + 4)
        v.resize(at + 4);
    for (int i = 0; i < 4; i++)
        v[at + i] = (int)((x >> (8 * i)) & 0xFF);
    return v;
}

TEST_F(Framing, UbloxPositionAccuracy)
{
    std::vector<int> posllh = Le32(std::vector<int>(28, 0), 20, 2500);
    Feed(in, "$GPXX" + Ubx(0x01, 0x02, posllh)); // interleaved inside an unfinished sentence
    EXPECT_FLOAT_EQ(2.5f, FloatItem("IEPE"));
    H_DATABASE_vInit();
    Feed(in, Ubx(0x01, 0x02, Le32(std::vector<int>(24, 0), 20, 2500))); // short: field not evaluated
    EXPECT_FALSE(Has("IEPE"));
    Feed(in, Ubx(0x01, 0x02, Le32(std::vector<int>(143, 0), 20, 2500))); // does not fit the buffer
    EXPECT_FALSE(Has("IEPE"));
    std::string bad = Ubx(0x01, 0x02, posllh);
    bad.back() ^= 1;
    Feed(in, bad);
    EXPECT_FALSE(Has("IEPE"));
}

TEST_F(Framing, UbloxVelocityCourse)
{
    in->bCalculateCOG = TRUE;
    // 1 m/s north-east with a good course accuracy: taken without filtering.
    std::vector<int> v = Le32(Le32(Le32(std::vector<int>(36, 0), 4, 71), 8, 71), 32, 100000);
    Feed(in, Ubx(0x01, 0x12, v));
    EXPECT_TRUE(in->bReceivedVELNED);
    EXPECT_NEAR(45.0f, FloatItem("IHDG"), 0.01f);
    // 0.005 m/s: the course stays and the current heading is published again.
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 123.0f, P_HIGHEST, D_HEADING, nullptr, 4);
    Feed(in, Ubx(0x01, 0x12, Le32(std::vector<int>(36, 0), 8, (U32)-1)));
    EXPECT_NEAR(45.0f, in->fLastCOG, 0.01f);
    EXPECT_FLOAT_EQ(123.0f, FloatItem("IHDG"));
}

TEST_F(Framing, SirfPositionErrorAndSwitchBack)
{
    std::vector<int> m41(91, 0);
    m41[0] = 41;
    m41[46] = 0x7F; // climb rate, not the error estimate
    m41[50] = 0x00;
    m41[51] = 0x00;
    m41[52] = 0x01;
    m41[53] = 0xF4; // 500 cm
    Feed(ext, Sirf(m41));
    EXPECT_TRUE(ext->bBinaryMsgReceived);
    EXPECT_FLOAT_EQ(5.0f, FloatItem("IEPE"));
    EXPECT_EQ("", g_sent[2]);
    Feed(ext, Sirf({2, 1, 2, 3}));
    EXPECT_EQ("A0 A2 00 18 81 02 01 01 01 01 01 01 01 01 01 01 00 01 00 01 00 01 00 01 00 00 96 00 01 27 B0 B3",
              Hex(g_sent[2]));
    ClearSent();
    Feed(ext, Sirf({2, 9, 9}));
    EXPECT_FALSE(g_sent[2].empty()) << "told again every time";
}

void NoPause(U32) {}
void NoBaud(U8, U32) {}

// Feeds bytes to the internal port's framer in a thread of its own while
// the test drives the manual clock; TRUE when the framer returned within
// nMaxMs (plus one step of 100 ms) of clock time. A framer still stuck then is freed by emptying the
// queue, so the test ends either way.
bool FeedWithin(NMEA_PORT_INFO* port, const std::string& bytes, int nMaxMs)
{
    tsupport::ClockThread framer(
        [&] {
            for (unsigned char c : bytes)
                T_NMEA_bFrameByte(port, c);
        },
        [] { L_QUEUE_Purge(Q_TRANSMIT_UART1); });
    // Steps only while a wait is parked: the framer has set its deadline
    // before the clock first moves.
    const U64 start = L_CLOCK_qwGetTimeInMillis();
    tsupport::DriveClockUntil([&] { return framer.Done() || L_CLOCK_qwGetTimeInMillis() - start > (U64)nMaxMs; },
                              10000, {.stepMs = 100});
    const bool inTime = framer.WaitUntilDone(10000);
    framer.Finish();
    return inTime;
}

// Nobody drains the internal receiver's transmit queue: a SiRF message that
// asks for the switch to NMEA must not hold the task; the command is dropped.
TEST_F(Framing, SwitchCommandDroppedWhenTheTransmitQueueStaysFull)
{
    T_NMEA_vSetIoHooks(NoPause, NoBaud);
    L_CLOCK_UseManualClock(TRUE);
    const BYTE fill = 'x';
    while (L_QUEUE_Put(Q_TRANSMIT_UART1, &fill) == 0) {
    }
    const int full = L_QUEUE_Inquire(Q_TRANSMIT_UART1);
    EXPECT_TRUE(FeedWithin(in, Sirf({2, 1, 2, 3}), 5000));
    EXPECT_EQ(full, L_QUEUE_Inquire(Q_TRANSMIT_UART1));
    // The next command finds the queue still stuck and is dropped at once.
    EXPECT_TRUE(FeedWithin(in, Sirf({2, 4, 5, 6}), 0));
    EXPECT_EQ(full, L_QUEUE_Inquire(Q_TRANSMIT_UART1));
    // Once the line moves again the command goes out.
    L_QUEUE_Purge(Q_TRANSMIT_UART1);
    EXPECT_TRUE(FeedWithin(in, Sirf({2, 7, 8, 9}), 0));
    EXPECT_EQ(32, L_QUEUE_Inquire(Q_TRANSMIT_UART1));
    L_CLOCK_UseManualClock(FALSE);
}

TEST_F(Framing, EfuseDumpIsHexText)
{
    Feed(in, Ubx(0x06, 0x41, {1, 2}));
    std::string expect;
    for (char c : Hex(Ubx(0x06, 0x41, {1, 2})) + " ")
        expect += (char)tolower(c);
    EXPECT_EQ(expect, g_NmeaTask.cEfuseOtpString);
}

TEST_F(Framing, IgnoredInputIsDiscarded)
{
    const std::string s = Nmea("GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10.0,M,46.0,M,,");
    for (unsigned char c : s) {
        const U16 w = c;
        L_QUEUE_Put(Q_RECEIVE_UART1, &w);
    }
    T_NMEA_vHandleReceive(TRUE, in);
    EXPECT_EQ(0, L_QUEUE_Inquire(Q_RECEIVE_UART1));
    EXPECT_FALSE(Has("ILAT"));
}

} // namespace

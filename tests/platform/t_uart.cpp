// Serial ports on pseudo-terminals placed at the device paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/l_sema.h"
#include "platform/dd_uart.h"
#include "platform/p_ids.h"
#include "platform/h_uart.h"
#include "support/t_support.h"

namespace {

// Polls with short real waits; the bound only keeps a broken build from hanging.
bool WaitUntil(const std::function<bool()>& pred)
{
    return tsupport::WaitUntil(pred, 5000);
}

class UartTest : public ::testing::Test {
protected:
    std::string root;
    int master[3] = {-1, -1, -1};
    const char* devs[3] = {"ttyO4", "ttyO1", "ttyO3"};

    void SetUp() override
    {
        root = tsupport::MakeTempDir("uart");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(0, mkdir((root + "/dev").c_str(), 0755));
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        for (int p = 0; p < 3; p++)
            OpenPeer(p);
    }

    void TearDown() override
    {
        for (U8 p = 0; p < 3; p++)
            H_UART_vShutdown(p);
        for (int& m : master)
            if (m >= 0)
                close(m);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }

    // A fresh PTY pair whose slave stands at the port's device path.
    void OpenPeer(int p)
    {
        int m = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m, 0);
        ASSERT_EQ(0, grantpt(m));
        ASSERT_EQ(0, unlockpt(m));
        std::string link = root + "/dev/" + devs[p];
        unlink(link.c_str());
        ASSERT_EQ(0, symlink(ptsname(m), link.c_str()));
        fcntl(m, F_SETFL, O_NONBLOCK);
        master[p] = m;
    }

    void PeerWrite(int p, const std::vector<U8>& bytes)
    {
        ASSERT_EQ((ssize_t)bytes.size(), write(master[p], bytes.data(), bytes.size()));
    }

    // What the unit wrote, waiting for n bytes.
    std::vector<U8> PeerRead(int p, size_t n)
    {
        std::vector<U8> got;
        WaitUntil([&] {
            U8 buf[512];
            ssize_t r = read(master[p], buf, sizeof buf);
            if (r > 0)
                got.insert(got.end(), buf, buf + r);
            return got.size() >= n;
        });
        return got;
    }

    // Everything the unit received, waiting for n bytes.
    std::vector<U8> UnitRead(U8 port, size_t n)
    {
        std::vector<U8> got;
        WaitUntil([&] {
            while (DD_UART_bRxCharAvail(port))
                got.push_back(DD_UART_u8Getch(port));
            return got.size() >= n;
        });
        return got;
    }

    struct termios SlaveTermios(int p)
    {
        struct termios t = {};
        int fd = open((root + "/dev/" + devs[p]).c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, tcgetattr(fd, &t));
        close(fd);
        return t;
    }
};

TEST_F(UartTest, RoundTripAtSeveralRatesOnEveryPort)
{
    struct Case {
        U8 port;
        U32 baud;
        speed_t speed;
        U32 charTime;
    };
    const Case cases[] = {
        {0, 300, B300, 33333},   {1, 4800, B4800, 2083},     {2, 9600, B9600, 1041},
        {0, 38400, B38400, 260}, {1, 115200, B115200, 86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(c.charTime, H_UART_u32Setup(c.port, c.baud, FALSE));
        struct termios t = SlaveTermios(c.port);
        EXPECT_EQ(c.speed, cfgetispeed(&t));
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        EXPECT_EQ(0u, t.c_iflag);
        EXPECT_EQ(0u, t.c_oflag);
        EXPECT_EQ(0u, t.c_lflag);
        EXPECT_EQ((tcflag_t)(CS8 | CREAD | CLOCAL), t.c_cflag & (CSIZE | CREAD | CLOCAL | PARENB | CSTOPB));

        // Raw both ways: CR, LF, NUL and 0xFF pass untouched.
        std::vector<U8> in = {'$', 'G', 'P', '\r', '\n', 0x00, 0xFF, 0x03};
        PeerWrite(c.port, in);
        EXPECT_EQ(in, UnitRead(c.port, in.size()));

        H_UART_vSetMode(c.port, UART_FULL_DUPLEX);
        std::vector<U8> out = {'\n', 0x00, 0xFF, '\r', 'A'};
        for (U8 b : out)
            H_UART_vPutChar(c.port, b);
        EXPECT_EQ(out, PeerRead(c.port, out.size()));
        EXPECT_TRUE(WaitUntil([&] { return DD_UART_bTxComplete(c.port) != 0; }));
        H_UART_vShutdown(c.port);
    }
}

TEST_F(UartTest, CharacterTimeAndUntabledRates)
{
    ASSERT_EQ(2083u, H_UART_u32Setup(1, 4800, FALSE));
    struct Case {
        U32 baud;
        U32 charTime;
    };
    // Rates not in the table keep the speed; rates below 10 must not divide by zero.
    const Case cases[] = {{1000, 10000}, {5, 0}, {9, 0}, {0, 0}, {10, 1000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(c.charTime, H_UART_u32SetBaudRate(1, c.baud));
        struct termios t = SlaveTermios(1);
        EXPECT_EQ((speed_t)B4800, cfgetospeed(&t));
    }
    EXPECT_EQ(0u, H_UART_u32Setup(1, 7, FALSE));
    EXPECT_EQ(0u, H_UART_u32Setup(1, 0, FALSE));
    struct termios t = SlaveTermios(1);
    EXPECT_EQ((speed_t)B4800, cfgetospeed(&t));
}

TEST_F(UartTest, TransmitFollowsTheMode)
{
    H_UART_u32Setup(2, 4800, FALSE);
    // (A pseudo-terminal keeps its receiver on whatever CREAD says, so only
    // the transmit side shows here.)
    struct Case {
        int mode; // 0 = just after set-up
        bool sent;
    };
    const Case cases[] = {
        {0, false},
        {UART_HALF_DUPLEX_RECEIVE, false},
        {UART_HALF_DUPLEX_TRANSMIT, true},
        {UART_OFF, false},
        {UART_FULL_DUPLEX, true},
    };
    U8 marker = 'a';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode != 0)
            H_UART_vSetMode(2, (UART_MODE)c.mode);
        H_UART_vPutChar(2, marker);
        // A byte sent with transmission on tells whether the earlier one got through.
        H_UART_vSetMode(2, UART_FULL_DUPLEX);
        H_UART_vPutChar(2, 'Z');
        std::vector<U8> expect;
        if (c.sent)
            expect.push_back(marker);
        expect.push_back('Z');
        EXPECT_EQ(expect, PeerRead(2, expect.size()));
        if (c.mode != 0)
            H_UART_vSetMode(2, (UART_MODE)c.mode);
        else
            H_UART_vSetMode(2, UART_HALF_DUPLEX_RECEIVE);
        marker++;
    }
    // An unknown mode changes nothing.
    H_UART_vSetMode(2, UART_FULL_DUPLEX);
    H_UART_vSetMode(2, (UART_MODE)9);
    H_UART_vPutChar(2, 'q');
    EXPECT_EQ(std::vector<U8>{'q'}, PeerRead(2, 1));
}

TEST_F(UartTest, FullRingHoldsTheReaderWithoutLosingBytes)
{
    H_UART_u32Setup(0, 115200, FALSE);
    // The receive ring holds 1023 bytes (one slot stays free).
    constexpr int kRing = 1023;
    std::vector<U8> in(1100);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (U8)(i * 7);
    PeerWrite(0, in);

    // The ring full; the rest waits in the terminal's input queue.
    int slave = open((root + "/dev/ttyO4").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    auto pending = [&] {
        int n = -1;
        ioctl(slave, FIONREAD, &n);
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return pending() == (int)in.size() - kRing; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ((int)in.size() - kRing, pending());

    std::vector<U8> got;
    for (int i = 0; i < kRing; i++) {
        ASSERT_TRUE(DD_UART_bRxCharAvail(0));
        got.push_back(DD_UART_u8Getch(0));
    }
    std::vector<U8> rest = UnitRead(0, in.size() - kRing);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(in, got);
    EXPECT_FALSE(DD_UART_bRxCharAvail(0));
    EXPECT_EQ(255, DD_UART_u8Getch(0));
    close(slave);
}

// A second's burst of sentences wakes the consumer once or a few times (as
// the terminal hands it over), not once a byte.
TEST_F(UartTest, ABurstIsSignalledPerChunkNotPerByte)
{
    H_UART_u32Setup(1, 38400, FALSE);
    L_SEMA_WaitTicks(SEMA_RECEIVE_RDY_UART1, 0); // clear anything left pending
    std::atomic<bool> done{false};
    std::atomic<int> wakes{0}, rounds{0};
    std::thread consumer([&] {
        for (; !done.load(); ++rounds)
            if (L_SEMA_WaitTicks(SEMA_RECEIVE_RDY_UART1, 1) == 0)
                ++wakes;
    });
    // Waiting already when the burst comes.
    ASSERT_TRUE(WaitUntil([&] { return rounds.load() >= 2; }));
    std::vector<U8> burst;
    for (int i = 0; i < 6; i++) {
        const std::string line = "$GPGGA,120000.00,5000.0000,N,00100.0000,W,1,08,0.9,1.0,M,47.0,M,,*4" +
                                 std::to_string(i) + "\r\n";
        burst.insert(burst.end(), line.begin(), line.end());
    }
    PeerWrite(1, burst);
    std::vector<U8> got = UnitRead(1, burst.size());
    // A late signal of the last chunk is still counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    done = true;
    consumer.join();
    EXPECT_EQ(burst, got);
    EXPECT_GE(wakes.load(), 1);
    EXPECT_LE(wakes.load(), 4) << "bytes in the burst: " << burst.size();
}

TEST_F(UartTest, UnreadPeerNeitherHoldsTheSenderNorAnotherPort)
{
    H_UART_u32Setup(0, 115200, FALSE);
    H_UART_u32Setup(1, 115200, FALSE);
    H_UART_vSetMode(0, UART_FULL_DUPLEX);
    std::vector<U8> out(200000);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = (U8)(i * 13 + i / 251);

    // Far more than the terminal holds, and nobody reads port 0's peer.
    testing::internal::CaptureStdout();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (U8 b : out)
            DD_UART_vSendByte(0, b);
        done = true;
    });
    const bool returned = WaitUntil([&] { return done.load(); });
    std::vector<U8> got;
    auto drain = [&] {
        U8 buf[4096];
        ssize_t r;
        while ((r = read(master[0], buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + r);
    };
    while (!done) // a blocked sender is let go, so the failure is reported rather than hung
        drain();
    sender.join();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(returned) << "sending blocked on an unread peer";

    // The other port still receives meanwhile.
    PeerWrite(1, {'$', 'G', 'P'});
    EXPECT_EQ((std::vector<U8>{'$', 'G', 'P'}), UnitRead(1, 3));

    // What did not fit was dropped and said so, once a stall, not once a byte:
    // a stall ends only when half the 4 KiB queue has gone out, and the
    // draining above decides how many stalls there are.
    size_t said = 0;
    for (size_t at = log.find("transmit queue full"); at != std::string::npos;
         at = log.find("transmit queue full", at + 1))
        said++;
    EXPECT_GE(said, 1u) << log;
    EXPECT_LE(said, out.size() / 2048) << log;
    EXPECT_TRUE(WaitUntil([&] {
        drain();
        return DD_UART_u32FetchTxCount(0) == 0;
    }));
    drain();
    // The queue's worth at the start went out whole and in order.
    ASSERT_LT(got.size(), out.size());
    ASSERT_GE(got.size(), 4096u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, out.begin()));

    // With room again the port sends as before.
    got.clear();
    DD_UART_vSendByte(0, 'o');
    DD_UART_vSendByte(0, 'k');
    EXPECT_EQ((std::vector<U8>{'o', 'k'}), PeerRead(0, 2));
}

TEST_F(UartTest, ClosedPeerEndsTheReaderAndASetUpAgainWorks)
{
    H_UART_u32Setup(1, 9600, FALSE);
    ASSERT_TRUE(DD_UART_bReaderRunning(1));
    close(master[1]);
    master[1] = -1;
    EXPECT_TRUE(WaitUntil([] { return DD_UART_bReaderRunning(1) == 0; }));
    EXPECT_FALSE(DD_UART_bRxCharAvail(1));

    // Closed and set up again with a peer present, the port works.
    OpenPeer(1);
    H_UART_vShutdown(1);
    H_UART_u32Setup(1, 9600, FALSE);
    EXPECT_TRUE(DD_UART_bReaderRunning(1));
    PeerWrite(1, {1, 2, 3});
    EXPECT_EQ((std::vector<U8>{1, 2, 3}), UnitRead(1, 3));
}

TEST_F(UartTest, ShutdownStopsABlockedReaderAndReopens)
{
    for (int round = 0; round < 3; round++) {
        H_UART_u32Setup(0, 4800, FALSE);
        ASSERT_TRUE(DD_UART_bReaderRunning(0));
        H_UART_vShutdown(0);
        EXPECT_FALSE(DD_UART_bReaderRunning(0));
        EXPECT_FALSE(DD_UART_bRxCharAvail(0));
        EXPECT_EQ(0u, DD_UART_u32FetchTxCount(0));
        EXPECT_TRUE(DD_UART_bTxComplete(0));
        DD_UART_vSendByte(0, 'x'); // dropped, port closed
    }
    H_UART_u32Setup(0, 4800, FALSE);
    // A second set-up keeps the open port and its reader.
    H_UART_u32Setup(0, 9600, FALSE);
    PeerWrite(0, {9, 8});
    EXPECT_EQ((std::vector<U8>{9, 8}), UnitRead(0, 2));
    // Nothing the closed port was sent reached the peer.
    U8 buf[8];
    EXPECT_EQ(-1, read(master[0], buf, sizeof buf));
}

TEST_F(UartTest, MissingDeviceLeavesThePortClosed)
{
    unlink((root + "/dev/ttyO3").c_str());
    EXPECT_EQ(2083u, H_UART_u32Setup(2, 4800, FALSE));
    EXPECT_FALSE(DD_UART_bReaderRunning(2));
    H_UART_vSetMode(2, UART_FULL_DUPLEX);
    H_UART_vPutChar(2, 'x');
    EXPECT_FALSE(DD_UART_bRxCharAvail(2));
    EXPECT_TRUE(DD_UART_bIsTxShifterEmpty(2));
}

TEST_F(UartTest, PortThreeHasNoEffect)
{
    H_UART_u32Setup(3, 4800, FALSE);
    H_UART_vSetMode(3, UART_FULL_DUPLEX);
    H_UART_vPutChar(3, 'x');
    EXPECT_FALSE(DD_UART_bRxCharAvail(3));
    EXPECT_EQ(255, DD_UART_u8Getch(3));
    EXPECT_EQ(0u, DD_UART_u32FetchTxCount(3));
    EXPECT_FALSE(DD_UART_bReaderRunning(3));
    H_UART_vShutdown(3);
    for (int p = 0; p < 3; p++) {
        U8 buf[4];
        EXPECT_EQ(-1, read(master[p], buf, sizeof buf));
    }
}

} // namespace

// XMODEM-1K against a scripted peer on channel 2's queues and against lrzsz.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>

#include "kernel/l_clock.h"
#include "link_support.h"
#include "position/u_xmodem.h"
#include "support/t_support.h"

using namespace linktest;

namespace {

struct Sink {
    // Payload bytes in the order the receiver delivered them.
    Bytes data;
    // The length of each callback, including a final 0 when the receive ends.
    std::vector<U32> counts;
};

void Collect(U32 n, U8* p, void* param)
{
    auto* s = static_cast<Sink*>(param);
    s->counts.push_back(n);
    // A zero-length call marks the end and adds no data.
    if (n > 0)
        s->data.insert(s->data.end(), p, p + n);
}

struct Source {
    Bytes data;
    // Read position in data; Feed advances it.
    size_t pos = 0;
};

U32 Feed(U8* p, void* param)
{
    auto* s = static_cast<Source*>(param);
    // Hands out at most 1024 bytes per call and 0 once the data is used up. For example, 1124
    // bytes go out as 1024, then 100, then 0.
    const size_t n = std::min<size_t>(1024, s->data.size() - s->pos);
    std::copy(s->data.begin() + (long)s->pos, s->data.begin() + (long)(s->pos + n), p);
    s->pos += n;
    return (U32)n;
}

// Drops the sender's padding the way the PC link's download does.
Bytes TrimPad(Bytes b)
{
    size_t n = 0;
    // Strips at most one block's worth of trailing pad bytes. The interop tests set a pad-valued
    // last payload byte to 0 so that real data is never trimmed.
    while (n < b.size() && n < 1024 && b[b.size() - 1 - n] == XMODEM_PAD)
        n++;
    b.erase(b.end() - (std::ptrdiff_t)n, b.end());
    return b;
}

class XmodemTest : public ::testing::Test {
protected:
    void SetUp() override { PurgeQueues(); }
    void TearDown() override
    {
        L_CLOCK_UseManualClock(FALSE);
        PurgeQueues();
    }

    std::future<BOOLEAN> ReceiveAsync(Sink* sink)
    {
        // Runs on its own thread because the test thread plays the peer. It uses channel 2 with a
        // 1024-byte working buffer.
        return std::async(std::launch::async, [sink] {
            U8 buf[1024];
            S32 size = sizeof buf;
            return U_XMODEM_bReceive(2, buf, &size, Collect, sink);
        });
    }

    std::future<BOOLEAN> TransmitAsync(Source* src)
    {
        return std::async(std::launch::async, [src] {
            U8 buf[1024];
            return U_XMODEM_bTransmit(2, buf, sizeof buf, Feed, src);
        });
    }

    // Waits for the receiver's first "C".
    void ExpectCrcRequest() { ASSERT_EQ(PeerRead(1), Bytes{XMODEM_CRC_REQUEST}); }
};

TEST(XmodemCrc, CheckValue)
{
    const char* digits = "123456789";
    // The nine ASCII digits are the usual check input for a 16-bit CRC.
    EXPECT_EQ(0x31C3, U_XMODEM_u16Crc(reinterpret_cast<const U8*>(digits), 9));
}

TEST_F(XmodemTest, ReceivesShortBlocksAndEndsWithNakThenAck)
{
    Sink sink;
    auto done = ReceiveAsync(&sink);
    ExpectCrcRequest();
    const Bytes a = RandomBytes(128, 1), b = RandomBytes(128, 2);
    // The third argument makes a 128-byte block, and the receiver accepts short blocks as well as
    // 1024-byte ones.
    PeerSend(Block(1, a, 128));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    PeerSend(Block(2, b, 128));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    PeerSend(Bytes{XMODEM_EOT});
    // The first EOT is answered with NAK and only the repeated EOT with ACK, so a single stray EOT
    // cannot end the transfer.
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_NAK});
    PeerSend(Bytes{XMODEM_EOT});
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    ASSERT_TRUE(done.get());
    Bytes want(a);
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(sink.data, want);
    // Two 128-byte deliveries, then the closing zero-length call.
    EXPECT_EQ(sink.counts, (std::vector<U32>{128, 128, 0}));
}

TEST_F(XmodemTest, RepeatedBlockAfterLostAckIsConfirmedAndKeptOnce)
{
    Sink sink;
    auto done = ReceiveAsync(&sink);
    ExpectCrcRequest();
    const Bytes a = RandomBytes(1024, 3);
    // Twelve copies of block 1, one more than the bad-block limit. Every repeat is ACKed, is not
    // stored again and does not count as an error.
    for (int i = 0; i < 12; i++) {
        PeerSend(Block(1, a));
        EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK}) << i;
    }
    PeerSend(Bytes{XMODEM_EOT, XMODEM_EOT});
    // Two EOTs in one burst still get the NAK-then-ACK pair.
    EXPECT_EQ(PeerRead(2), (Bytes{XMODEM_NAK, XMODEM_ACK}));
    ASSERT_TRUE(done.get());
    EXPECT_EQ(sink.data, a);
}

TEST_F(XmodemTest, ReceiveGivesUpAfterElevenBadBlocksInARow)
{
    Sink sink;
    auto done = ReceiveAsync(&sink);
    ExpectCrcRequest();
    const Bytes a = RandomBytes(1024, 4);
    // A good block between bad ones clears the count.
    for (int i = 0; i < 10; i++) {
        // The true argument makes a block with a bad CRC.
        PeerSend(Block(1, a, 1024, true));
        EXPECT_EQ(PeerRead(1), Bytes{XMODEM_NAK});
    }
    PeerSend(Block(1, a));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    // Wrong number, wrong complement, bad CRC.
    Bytes wrongNumber = Block(7, a);
    Bytes wrongComplement = Block(2, a);
    // Byte 2 is the complement byte after the start byte and block number; flipping one bit breaks
    // the pair.
    wrongComplement[2] ^= 0x40;
    for (int i = 0; i < 10; i++) {
        // The pattern cycles through the three kinds of bad block, so every kind counts toward the
        // same limit.
        PeerSend(i % 3 == 0 ? wrongNumber : i % 3 == 1 ? wrongComplement : Block(2, a, 1024, true));
        EXPECT_EQ(PeerRead(1), Bytes{XMODEM_NAK}) << i;
    }
    PeerSend(Block(2, a, 1024, true));
    Bytes nakThenCancel{XMODEM_NAK};
    nakThenCancel.insert(nakThenCancel.end(), 8, XMODEM_CAN);
    // The eleventh bad block in a row gets a NAK, followed by eight CAN bytes that cancel the
    // transfer.
    EXPECT_EQ(PeerRead(9), nakThenCancel);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(sink.data, a);
    // Even a failed receive ends with the zero-length call, and the block accepted earlier is
    // kept.
    EXPECT_EQ(sink.counts.back(), 0u);
}

TEST_F(XmodemTest, OneCanIsNoiseTwoEndTheReceive)
{
    Sink sink;
    auto done = ReceiveAsync(&sink);
    ExpectCrcRequest();
    PeerSend(Block(1, RandomBytes(1024, 5)));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    // A CAN followed by anything but a second CAN is ignored, and the next block is accepted.
    PeerSend(Bytes{XMODEM_CAN, 'x'});
    PeerSend(Block(2, RandomBytes(1024, 6)));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    // Two CAN bytes in a row end the receive with failure. The two blocks already accepted stay
    // delivered.
    PeerSend(Bytes{XMODEM_CAN, XMODEM_CAN});
    EXPECT_FALSE(done.get());
    EXPECT_EQ(sink.data.size(), 2048u);
}

TEST_F(XmodemTest, BufferOverflowCancelsAndReportsWhatFitted)
{
    auto done = std::async(std::launch::async, [] {
        U8 buf[1500];
        S32 size = sizeof buf;
        BOOLEAN ok = U_XMODEM_bReceive(2, buf, &size, nullptr, nullptr);
        return std::make_pair(ok, size);
    });
    ExpectCrcRequest();
    PeerSend(Block(1, RandomBytes(1024, 7)));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    const Bytes second = Block(2, RandomBytes(1024, 8));
    // With a 1500-byte buffer and no callback, a second 1024-byte block cannot fit. The cancel
    // comes after only 100 of its bytes have been sent.
    PeerSend(Bytes(second.begin(), second.begin() + 100));
    EXPECT_EQ(PeerRead(8), Bytes(8, XMODEM_CAN));
    auto [ok, size] = done.get();
    EXPECT_FALSE(ok);
    // size is rewritten to the bytes kept, one whole block.
    EXPECT_EQ(size, 1024);
}

TEST_F(XmodemTest, ReceiveEndsAfterFiveSecondsOfSilenceBetweenBlocks)
{
    L_CLOCK_UseManualClock(TRUE);
    Sink sink;
    auto done = ReceiveAsync(&sink);
    ExpectCrcRequest();
    PeerSend(Block(1, RandomBytes(1024, 9)));
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
    // Advancing before the receiver waits on the clock would be lost, so the test first waits for
    // a waiter.
    ASSERT_TRUE(WaitUntil([] { return L_CLOCK_ManualWaiters() > 0; }));
    // 4999 leaves the receiver waiting; the final 1 reaches the 5000 limit.
    L_CLOCK_Advance(4999);
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(5)), std::future_status::timeout);
    L_CLOCK_Advance(1);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(sink.data.size(), 1024u);
}

TEST_F(XmodemTest, SendPadsTheLastBlockAndHandlesNakAndEot)
{
    Source src{RandomBytes(1124, 10)};
    auto done = TransmitAsync(&src);
    // The sender ignores the stray "x" and starts at the CRC request.
    PeerSend(Bytes{'x', XMODEM_CRC_REQUEST});
    // 1029 bytes = 3 header bytes + 1024 data bytes + 2 CRC bytes.
    const Bytes first = PeerRead(1029);
    EXPECT_EQ(first, Block(1, Bytes(src.data.begin(), src.data.begin() + 1024)));
    PeerSend(Bytes{XMODEM_NAK}); // asks again
    EXPECT_EQ(PeerRead(1029), first);
    PeerSend(Bytes{XMODEM_ACK});
    const Bytes second = PeerRead(1029);
    Bytes tail(src.data.begin() + 1024, src.data.end());
    EXPECT_EQ(second, Block(2, tail));
    // The tail holds 100 bytes, so offset 3 + 100 is the first pad byte of the second block.
    EXPECT_EQ(second[3 + 100], XMODEM_PAD);
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_EOT});
    // A NAK after EOT makes the sender repeat the EOT.
    PeerSend(Bytes{XMODEM_NAK});
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_EOT});
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_TRUE(done.get());
}

TEST_F(XmodemTest, EmptySourceSendsOnlyEot)
{
    Source src;
    auto done = TransmitAsync(&src);
    PeerSend(Bytes{XMODEM_CRC_REQUEST});
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_EOT});
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_TRUE(done.get());
}

TEST_F(XmodemTest, SendWholeBufferWithoutBlockFunction)
{
    const Bytes data = RandomBytes(2048, 11);
    auto done = std::async(std::launch::async, [&data] {
        Bytes copy(data);
        // With no block function the buffer is sent as it is: 2048 bytes become two full blocks.
        return U_XMODEM_bTransmit(2, copy.data(), (S32)copy.size(), nullptr, nullptr);
    });
    PeerSend(Bytes{XMODEM_CRC_REQUEST});
    EXPECT_EQ(PeerRead(1029), Block(1, Bytes(data.begin(), data.begin() + 1024)));
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_EQ(PeerRead(1029), Block(2, Bytes(data.begin() + 1024, data.end())));
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_EQ(PeerRead(1), Bytes{XMODEM_EOT});
    PeerSend(Bytes{XMODEM_ACK});
    EXPECT_TRUE(done.get());
}

TEST_F(XmodemTest, SendStopsOnCancel)
{
    Source src{RandomBytes(3000, 12)};
    auto done = TransmitAsync(&src);
    PeerSend(Bytes{XMODEM_CRC_REQUEST});
    PeerRead(1029);
    // One CAN is enough to stop a transmit, unlike a receive, which needs two.
    PeerSend(Bytes{XMODEM_CAN});
    EXPECT_FALSE(done.get());
}

TEST_F(XmodemTest, SendWaitsTwoMinutesForTheReceiver)
{
    L_CLOCK_UseManualClock(TRUE);
    Source src{RandomBytes(10, 13)};
    auto done = TransmitAsync(&src);
    ASSERT_TRUE(WaitUntil([] { return L_CLOCK_ManualWaiters() > 0; }));
    // 119999 leaves the sender waiting for a request; 1 more reaches 120000 and it gives up having
    // sent nothing.
    L_CLOCK_Advance(119999);
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(5)), std::future_status::timeout);
    L_CLOCK_Advance(1);
    EXPECT_FALSE(done.get());
    EXPECT_TRUE(PeerReadAll().empty());
}

// Real peer: lrzsz over a pseudo-terminal at 115200 baud.
class XmodemInterop : public XmodemTest {
protected:
    void SetUp() override
    {
        XmodemTest::SetUp();
        ASSERT_EQ(access("/usr/bin/sx", X_OK), 0) << "lrzsz is missing (scripts/install-deps)";
        ASSERT_EQ(access("/usr/bin/rx", X_OK), 0) << "lrzsz is missing (scripts/install-deps)";
        dir = tsupport::MakeTempDir("xmodem");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!dir.empty())
            tsupport::RemoveTree(dir);
        XmodemTest::TearDown();
    }
    static Bytes ReadFile(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
    static void Report(const char* what, size_t payload, const PtyPeer& peer, double seconds)
    {
        const double wire = (double)(peer.BytesToUnit() + peer.BytesFromUnit());
        printf("[xmodem] %s %zu bytes: %.0f payload bytes/s over the PTY, efficiency %.3f "
               "(payload/wire), %.0f bytes/s at 115200 baud\n",
               what, payload, payload / seconds, payload / wire, 11520.0 * payload / wire);
    }
    std::string dir;
};

// The sizes cover a single byte, a short block, exactly one block, one past a block boundary,
// several blocks and a large file.
const size_t kSizes[] = {1, 100, 1024, 1025, 3000, 4096, 40000, 102400 + 17};
// rx confirms the end only after a second of silence, so fewer sends.
const size_t kSendSizes[] = {1, 1025, 4096, 102400 + 17};

TEST_F(XmodemInterop, UnitReceivesFromSx)
{
    for (size_t n : kSizes) {
        SCOPED_TRACE(n);
        Bytes data = RandomBytes(n, (unsigned)n);
        if (data.back() == XMODEM_PAD)
            data.back() = 0;
        const std::string path = dir + "/out.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), (long)n);
        PtyPeer peer;
        ASSERT_TRUE(peer.Start({"sx", "-X", "-k", "-q", path}, 115200));
        Sink sink;
        const U64 t0 = L_CLOCK_qwGetTimeInMicros();
        U8 buf[1024];
        S32 size = sizeof buf;
        EXPECT_TRUE(U_XMODEM_bReceive(2, buf, &size, Collect, &sink));
        const double secs = (double)(L_CLOCK_qwGetTimeInMicros() - t0) / 1e6;
        EXPECT_EQ(peer.Wait(), 0);
        EXPECT_EQ(TrimPad(sink.data), data);
        if (n >= 40000)
            Report("receive", n, peer, secs);
        // Clears whatever the peer left in the queues before the next size.
        PurgeQueues();
    }
}

TEST_F(XmodemInterop, UnitSendsToRx)
{
    for (size_t n : kSendSizes) {
        SCOPED_TRACE(n);
        Source src{RandomBytes(n, (unsigned)n + 1)};
        if (src.data.back() == XMODEM_PAD)
            src.data.back() = 0;
        const std::string name = "in" + std::to_string(n) + ".bin";
        const std::string path = dir + "/" + name;
        PtyPeer peer;
        // lrzsz refuses paths with folders in its restricted mode, and its
        // final ACK would be flushed away on a PTY.
        ASSERT_TRUE(peer.Start({"rx", "-X", "-c", "-q", name}, 115200, dir, true));
        const U64 t0 = L_CLOCK_qwGetTimeInMicros();
        U8 buf[1024];
        EXPECT_TRUE(U_XMODEM_bTransmit(2, buf, sizeof buf, Feed, &src));
        const double secs = (double)(L_CLOCK_qwGetTimeInMicros() - t0) / 1e6;
        EXPECT_EQ(peer.Wait(), 0);
        EXPECT_EQ(TrimPad(ReadFile(path)), src.data);
        if (n > 100000)
            Report("send", n, peer, secs);
        PurgeQueues();
    }
}

} // namespace

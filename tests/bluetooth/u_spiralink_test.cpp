/*
 * Runs the link's unit side on one end of a UNIX socket pair while the test plays the peer on the
 * other end under a manual clock. An API call writes its JSON command straight to the socket;
 * PeerReceives reads it and PeerSends feeds answers back. Pump and Ticks call
 * U_SPIRALINK_nService, which takes in the input and fires callbacks that the shared peer helpers
 * record in g_calls. SetUp clears the callbacks and g_calls and writes the key file; TearDown
 * closes the link, removes the callbacks and the key file, and returns to the real clock.
 */
#include "bluetooth/u_spiralink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "bluetooth/u_authentication.h"
#include "bluetooth/u_modularmath.h"
#include "kernel/l_clock.h"
#include "spira_peer.h"

using namespace spira_test;

namespace {

struct KeyPair {
    U64 e, n, d;
};

// Reads whitespace-separated e, n, d triples and keeps the one at index, so index 3 reads four
// triples.
KeyPair KeyOf(const char* file, int index)
{
    std::istringstream in(file);
    KeyPair k{};
    for (int i = 0; i <= index; i++)
        in >> k.e >> k.n >> k.d;
    return k;
}

// The unit's end of a socket pair is the link; the test plays the anchor on
// the other end.
class SpiraLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        m_peer = sv[1];
        // Non-blocking, so reads and writes on the peer end return at once instead of waiting when
        // the socket is empty or full.
        fcntl(m_peer, F_SETFL, O_NONBLOCK);
        m_address.addr = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
        m_address.nChannel = 5;
        U_BLUETOOTH_SPIRA_nClearAllCallbacks(&m_address);
        m_link = U_SPIRALINK_nOpen(sv[0], &m_address);
        ASSERT_GE(m_link, 0);
        g_calls.clear();
        WriteKeyFile(kKeyFile);
        U_SPIRALINK_nService(0);
    }
    void TearDown() override
    {
        U_SPIRALINK_vClose(m_link);
        close(m_peer);
        U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(nullptr, nullptr);
        U_BLUETOOTH_SPIRA_nClearAllCallbacks(&m_address);
        RemoveKeyFile();
        L_CLOCK_UseManualClock(FALSE);
    }
    void PeerSends(const std::string& text)
    {
        size_t done = 0;
        // On a full non-blocking socket, write fails. Servicing the link in between lets the unit
        // read and frees room; without it, a large message would loop here forever.
        while (done < text.size()) {
            ssize_t n = write(m_peer, text.data() + done, text.size() - done);
            if (n > 0)
                done += (size_t)n;
            else
                U_SPIRALINK_nService(0); // let the unit drain its side
        }
    }
    // Services the link until it has taken in what the peer wrote.
    int Pump(size_t bytes = 4096)
    {
        int dispatched = 0;
        // The number of rounds grows with the input: the default 4096 bytes give 8 service calls,
        // and a 1 MiB message about 1028. The return value totals the messages dispatched.
        for (size_t i = 0; i < bytes / 1024 + 4; i++)
            dispatched += U_SPIRALINK_nService(0);
        return dispatched;
    }
    // Everything the unit wrote so far.
    std::string PeerReceives()
    {
        std::string out;
        char buf[4096];
        ssize_t n;
        // Stops when read returns -1 on the drained non-blocking socket, or 0 once the socket is
        // closed.
        while ((n = read(m_peer, buf, sizeof buf)) > 0)
            out.append(buf, (size_t)n);
        return out;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++) {
            // Each tick advances the manual clock by one SPIRALINK_TICK and then services the
            // link, so timeouts are counted in ticks.
            L_CLOCK_Advance(SPIRALINK_TICK);
            U_SPIRALINK_nService(0);
        }
    }
    U32 IdIn(const std::string& text)
    {
        // Parses the number after the 7-character `"id" : ` mark; stoul stops at the comma that
        // follows it.
        return (U32)std::stoul(text.substr(text.find("\"id\" : ") + 7));
    }

    int m_peer = -1, m_link = -1;
    spiraAddress m_address{};
};

const std::string kDev = R"("designation":"spiraDesignationLeft","macAddress":"00:11:22:33:44:55",)"
                         R"("peerType":"spiraPeerTypeSpira","deviceName":"Bow","version":1200,"connected":true,)"
                         R"("battery":80,"serialNumber":"S1")";

TEST_F(SpiraLink, CommandResponseAndSubscription)
{
    ASSERT_EQ(U_BLUETOOTH_SPIRA_nSetSpiraMode(&m_address, spiraModeRoughWater, (spiraResultCallback)Cb("result"),
                                              nullptr),
              0);
    // The command is written during the API call itself, so it can be read without servicing.
    const std::string command = PeerReceives();
    const U32 id = IdIn(command);
    EXPECT_EQ(command, "{\n   \"apiver\" : 1,\n   \"id\" : " + std::to_string(id) +
                           ",\n   \"type\" : \"spiraMsgCmd\",\n   \"method\" : \"setSpiraMode\",\n   \"input\" : "
                           "{\n      \"mode\" : \"spiraModeRoughWater\"\n   }\n}\n");
    // The answer arrives in pieces, after stray bytes.
    const std::string answer = "\r\n" + Response(spiraMethodSetSpiraMode, id, "spiraResultSuccess", "");
    // The first 10 bytes hold the two stray bytes and only part of the message, so nothing is
    // dispatched until the rest arrives.
    PeerSends(answer.substr(0, 10));
    EXPECT_EQ(Pump(), 0);
    PeerSends(answer.substr(10));
    EXPECT_EQ(Pump(), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].result, spiraResultSuccess);

    U_BLUETOOTH_SPIRA_nNotifySpiraDepth(&m_address, TRUE, (spiraDepthCallback)Cb("depth"), nullptr);
    const U32 sub = IdIn(PeerReceives());
    // One write carries the subscription's response and two notifications, giving three
    // dispatches.
    PeerSends(Response(spiraMethodNotifySpiraDepth, sub, "spiraResultSuccess", R"("leftDepth":1,"rightDepth":2)") +
              Notification("notifySpiraDepth", sub, R"("leftDepth":3,"rightDepth":4)") +
              Notification("notifySpiraDepth", sub, R"("leftDepth":5,"rightDepth":6)"));
    EXPECT_EQ(Pump(), 3);
    // After 40 ticks, twice the command timeout, the subscription still delivers, for 1 + 3 + 1
    // calls in all.
    Ticks(40);
    PeerSends(Notification("notifySpiraDepth", sub, R"("leftDepth":7,"rightDepth":8)"));
    Pump();
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[4].values, (std::vector<long long>{7, 8}));
}

TEST_F(SpiraLink, SilentPeerTimesOutAfterTwentyTicks)
{
    // No reply ever arrives; the 20th tick fires the callback with a timeout and zeroed depths.
    U_BLUETOOTH_SPIRA_nGetSpiraDepth(&m_address, (spiraDepthCallback)Cb("depth"), nullptr);
    Ticks(19);
    EXPECT_TRUE(g_calls.empty());
    Ticks(1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].result, spiraResultTimeout);
    EXPECT_EQ(g_calls[0].values, (std::vector<long long>{0, 0}));
}

TEST_F(SpiraLink, ChallengesBothWays)
{
    // Runs once with the unit's own key file and once with another; only the first must succeed in
    // both directions.
    for (const char* peerKeys : {kKeyFile, kOtherKeyFile}) {
        const bool genuine = peerKeys == kKeyFile;
        g_calls.clear();
        // The peer challenges the unit with its key 0.
        const KeyPair pk = KeyOf(peerKeys, 0);
        // Reducing mod n keeps the plaintext below the modulus, so encryption with (e, n)
        // round-trips.
        const U64 plain = 987654321 % pk.n;
        const U64 cipher = U_MODULARMATH_ullFastModularExponentiate(plain, pk.e, pk.n);
        PeerSends(R"({"apiver":1,"id":4242,"type":"spiraMsgCmd","method":"authChallenge","input":{"encryptionKey":0,"data":)" +
                  std::to_string(cipher) + "}}");
        Pump();
        const std::string answer = PeerReceives();
        // The unit answers with the decrypted plaintext only when it holds the matching key.
        const bool answered = answer.find("\"data\" : " + std::to_string(plain) + "\n") != std::string::npos;
        EXPECT_EQ(answered, genuine) << answer;

        // The unit challenges the peer with key 3; the peer answers with its own key set.
        U64* challenge = U_AUTHENTICATION_ullGetRandomPlaintext(3, 1);
        U64* encrypted = U_AUTHENTICATION_ullConvertToCiphertext(3, 1, challenge);
        ASSERT_NE(encrypted, nullptr);
        ASSERT_EQ(U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(&m_address, (spiraAuthenticationCallback)Cb("auth"), 3,
                                                               *encrypted, nullptr),
                  0);
        const std::string request = PeerReceives();
        const U32 id = IdIn(request);
        const U64 data = std::stoull(request.substr(request.find("\"data\" : ") + 9));
        EXPECT_EQ(data, *encrypted);
        const KeyPair k3 = KeyOf(peerKeys, 3);
        // A ciphertext at or above this key's modulus cannot be decrypted with it, so the peer
        // replies 0.
        const U64 reply = data < k3.n ? U_MODULARMATH_ullFastModularExponentiate(data, k3.d, k3.n) : 0;
        PeerSends(Response(spiraMethodAuthChallenge, id, "spiraResultSuccess", "\"data\":" + std::to_string(reply)));
        Pump();
        ASSERT_EQ(g_calls.size(), 1u);
        // The callback's value equals the random challenge only when the peer decrypted with the
        // matching key.
        EXPECT_EQ((U64)g_calls[0].values[0] == *challenge, genuine);
        free(challenge);
        free(encrypted);
    }
}

TEST_F(SpiraLink, HostilePeerLeavesTheLinkAliveAndBounded)
{
    const std::string valid = R"({"apiver":1,"id":77,"type":"spiraMsgCmd","method":"getDeviceInfo","input":null})";
    std::string bigString = R"({"apiver":1,"id":78,"type":"spiraMsgCmd","method":"getDeviceInfo","input":{"deviceName":")";
    bigString += std::string(1 << 20, 'x') + "\"}}";
    std::string garbage;
    // Bytes from 1 to 251, never zero, in a scattered order.
    for (int i = 0; i < 5000; i++)
        garbage += (char)(i * 37 % 251 + 1);
    // The hostile inputs are random bytes, 10,000 unclosed braces, a 1 MiB string, braces inside a
    // string followed by extra closers, and a mismatched pair.
    const std::string hostile[] = {garbage, std::string(10000, '{'), bigString, "{\"a\":\"}\"}}}}}", "{]"};
    for (const std::string& h : hostile) {
        PeerSends(h);
        // The number of rounds scales with the hostile input's size so that all of it is read.
        Pump(h.size());
        // Whatever the input, the unit keeps no more than its receive buffer.
        EXPECT_LE(U_SPIRALINK_nBuffered(m_link), SPIRA_RECEIVE_BUFFER_SIZE);
        // Drops any replies so that the search below sees only fresh output.
        PeerReceives();
        // A request that follows is answered, at the latest once the
        // unclosed object has been pushed out of the buffer.
        int answered = 0;
        for (int i = 0; i < 60 && !answered; i++) {
            PeerSends(valid);
            Pump();
            answered = PeerReceives().find("\"id\" : 77") != std::string::npos;
        }
        EXPECT_TRUE(answered) << h.substr(0, 20);
    }
}

} // namespace

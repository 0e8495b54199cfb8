/*
 * Tests the authentication key helpers and the challenge exchange carried in Spira messages. The
 * Keys fixture writes the key file before each test and removes it afterwards. Several tests
 * remove it early to check the behaviour with no keys. The helper tests round-trip values through
 * ciphertext. The peer tests hand JSON text to a Peer, then read the messages and texts it sent
 * and the callbacks recorded in g_calls.
 */
#include "bluetooth/u_authentication.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bluetooth/u_bluetooth_spira.h"
#include "spira_peer.h"

using namespace spira_test;

namespace {

struct Keys : ::testing::Test {
    void SetUp() override { WriteKeyFile(kKeyFile); }
    void TearDown() override { RemoveKeyFile(); }
};

TEST_F(Keys, CiphertextDecryptsToThePlainValueForEveryKey)
{
    // Each key's round trip includes the range ends 0 and n - 1 beside four random values, and
    // every value must lie below the modulus.
    for (int key = 0; key < AUTHENTICATION_KEY_COUNT; key++) {
        U64 n = 0;
        ASSERT_TRUE(U_AUTHENTICATION_bKeyModulus(key, &n));
        U64* plain = U_AUTHENTICATION_ullGetRandomPlaintext(key, 4);
        ASSERT_NE(plain, nullptr);
        U64 values[6] = {plain[0], plain[1], plain[2], plain[3], 0, n - 1};
        free(plain);
        for (U64 v : values)
            EXPECT_LT(v, n);
        // The helpers return heap arrays, and the caller frees them.
        U64* cipher = U_AUTHENTICATION_ullConvertToCiphertext(key, 6, values);
        U64* back = U_AUTHENTICATION_ullConvertToPlaintext(key, 6, cipher);
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(back[i], values[i]) << key;
        free(cipher);
        free(back);
    }
}

TEST_F(Keys, RandomValuesDoNotRepeatWithinASecond)
{
    U64* a = U_AUTHENTICATION_ullGetRandomPlaintext(3, 4);
    U64* b = U_AUTHENTICATION_ullGetRandomPlaintext(3, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]);
    free(a);
    free(b);
    // The process's own generator is left alone.
    srand(42);
    const int first = rand();
    srand(42);
    free(U_AUTHENTICATION_ullGetRandomPlaintext(3, 1));
    EXPECT_EQ(rand(), first);
}

TEST_F(Keys, RefusedKeysAndValues)
{
    U64 n = 0;
    ASSERT_TRUE(U_AUTHENTICATION_bKeyModulus(0, &n));
    // A value equal to the modulus is out of range, and so are key numbers 10 and -1.
    U64 tooBig = n;
    EXPECT_EQ(U_AUTHENTICATION_ullConvertToPlaintext(0, 1, &tooBig), nullptr);
    U64 one = 1;
    EXPECT_EQ(U_AUTHENTICATION_ullConvertToPlaintext(10, 1, &one), nullptr);
    EXPECT_EQ(U_AUTHENTICATION_ullConvertToPlaintext(-1, 1, &one), nullptr);
    // With the key file gone, neither the modulus nor random values are available.
    RemoveKeyFile();
    EXPECT_FALSE(U_AUTHENTICATION_bKeyModulus(0, &n));
    EXPECT_EQ(U_AUTHENTICATION_ullGetRandomPlaintext(0, 1), nullptr);
}

// Builds the compact authChallenge command text a peer sends, with encryptionKey and data as bare
// numbers.
std::string Challenge(U32 id, int key, U64 data)
{
    return "{\"apiver\":1,\"id\":" + std::to_string(id) +
           ",\"type\":\"spiraMsgCmd\",\"method\":\"authChallenge\",\"input\":{\"encryptionKey\":" + std::to_string(key) +
           ",\"data\":" + std::to_string(data) + "}}";
}

TEST_F(Keys, PeerChallengeIsAnsweredWithThePlainValue)
{
    Peer peer;
    U64 plain = 123456789;
    U64* cipher = U_AUTHENTICATION_ullConvertToCiphertext(4, 1, &plain);
    ASSERT_NE(cipher, nullptr);
    // The unit decrypts with key 4 and answers with the plain value, and Deliver returns 0 for
    // this exchange.
    EXPECT_EQ(peer.Deliver(Challenge(500, 4, *cipher)), 0);
    free(cipher);
    ASSERT_EQ(peer.sent.size(), 1u);
    EXPECT_EQ(peer.sent[0].eMsgType, spiraMsgRsp);
    EXPECT_EQ(peer.sent[0].eSpiraResult, spiraResultSuccess);
    EXPECT_EQ(peer.sent[0].sSpiraParams.eSpiraParamMask, spiraParamMaskAuthenticationData);
    EXPECT_EQ(peer.sent[0].sSpiraParams.u64AuthData, plain);
    // The reply is pretty-printed with three-space indents, so the search matches the whole output
    // block.
    EXPECT_NE(peer.texts[0].find("\"output\" : {\n      \"data\" : 123456789\n   }"), std::string::npos)
        << peer.texts[0];
}

TEST_F(Keys, BadChallengesGetANak)
{
    Peer peer;
    U64 n = 0;
    ASSERT_TRUE(U_AUTHENTICATION_bKeyModulus(2, &n));
    // Each challenge is refused: two have out-of-range keys, one a value equal to the modulus, and
    // one the largest U64.
    const std::string bad[] = {Challenge(1, 10, 5), Challenge(2, -1, 5), Challenge(3, 2, n),
                               Challenge(4, 2, 18446744073709551615ULL)};
    for (const std::string& text : bad)
        EXPECT_EQ(peer.Deliver(text), -1) << text;
    RemoveKeyFile();
    // Without the key file even a valid challenge is refused, which makes five NAKs.
    EXPECT_EQ(peer.Deliver(Challenge(5, 2, 7)), -1);
    ASSERT_EQ(peer.sent.size(), 5u);
    for (const spiraMessage& m : peer.sent) {
        EXPECT_EQ(m.eMsgType, spiraMsgNak);
        EXPECT_EQ(m.eSpiraHeaderMask, spiraHeaderMaskNak);
    }
    // The NAK text carries no result member.
    EXPECT_EQ(peer.texts[0].find("result"), std::string::npos);
}

TEST_F(Keys, OwnChallengeAnswerReachesTheCallbackEachTime)
{
    Peer peer;
    ASSERT_EQ(U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(&peer.address, (spiraAuthenticationCallback)Cb("auth"), 1,
                                                           99, nullptr),
              0);
    const U32 id = peer.sent[0].u32MsgId;
    EXPECT_EQ(peer.sent[0].sSpiraParams.eSpiraParamMask, spiraParamMaskAuthChallengeCmd);
    for (int i = 0; i < 25; i++)
        U_BLUETOOTH_SPIRA_vTimerTick(); // no timeout call for authentication
    EXPECT_TRUE(g_calls.empty());
    // Each answer to the unit's own challenge returns 7 and reaches the callback, and the entry
    // stays for the next answer. That is why the second call records 43.
    EXPECT_EQ(peer.Deliver(Response(spiraMethodAuthChallenge, id, "spiraResultSuccess", "\"data\":42")), 7);
    EXPECT_EQ(peer.Deliver(Response(spiraMethodAuthChallenge, id, "spiraResultSuccess", "\"data\":43")), 7);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].values, (std::vector<long long>{43}));
    // A NAK for that id returns 0 and calls nothing.
    EXPECT_EQ(peer.Deliver(Nak("authChallenge", id)), 0);
    EXPECT_EQ(g_calls.size(), 2u);
    RemoveKeyFile();
    // Without the key file the command fails before sending, so sent still holds only the first
    // request.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(&peer.address, nullptr, 1, 99, nullptr), -1);
    EXPECT_EQ(peer.sent.size(), 1u);
}

} // namespace

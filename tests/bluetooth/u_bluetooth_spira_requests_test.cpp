/*
 * Tests how the Spira link sends requests and tracks their answers. Requests take consecutive
 * message ids. A request with a callback is entered in a pending table of 32 slots, matched on the
 * peer's address and id. An answer, NAK, notification or timer tick then finds that entry and
 * calls back, and some kinds of entry end there while others stay for later answers. The tests
 * read what a Peer sent and what the callbacks recorded in g_calls. Deliver gives 7 when an answer
 * reached a callback and -1 when it found no entry.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <vector>

#include "bluetooth/u_bluetooth_spira.h"
#include "spira_peer.h"

using namespace spira_test;

namespace {

// Advances every pending timeout by n ticks. The tests expect a request to time out on its 20th
// tick.
void Tick(int n)
{
    for (int i = 0; i < n; i++)
        U_BLUETOOTH_SPIRA_vTimerTick();
}

// Runs in the death test's child process and reports through its exit code whether the first two
// requests got ids 1001 and 1002.
void FirstTwoRequests()
{
    Peer peer;
    U_BLUETOOTH_SPIRA_nCycleSpiraLeds(&peer.address, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraMode(&peer.address, nullptr, nullptr);
    const bool ok = peer.sent.size() == 2 && peer.sent[0].u32MsgId == 1001 && peer.sent[1].u32MsgId == 1002;
    // _exit leaves at once, without atexit handlers or static destructors, so only the exit code
    // reaches the parent.
    _exit(ok ? 0 : 1);
}

TEST(SpiraRequests, FirstIdsAre1001And1002)
{
    // The threadsafe style runs the statement in a freshly started process,
    // so no earlier test has taken an id.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any output on stderr, so only the exit code decides the result.
    EXPECT_EXIT(FirstTwoRequests(), ::testing::ExitedWithCode(0), "");
}

TEST(SpiraRequests, SetSpiraModeGoesOutAsTheCommandText)
{
    Peer peer;
    // The expected text is the pretty-printed form, with three-space indents, spaced colons and a
    // closing newline.
    ASSERT_EQ(U_BLUETOOTH_SPIRA_nSetSpiraMode(&peer.address, spiraModeRoughWater, (spiraResultCallback)Cb("result"),
                                              nullptr),
              0);
    ASSERT_EQ(peer.sent.size(), 1u);
    const U32 id = peer.sent[0].u32MsgId;
    EXPECT_EQ(peer.texts[0], "{\n   \"apiver\" : 1,\n   \"id\" : " + std::to_string(id) +
                                 ",\n   \"type\" : \"spiraMsgCmd\",\n   \"method\" : \"setSpiraMode\",\n   \"input\" : "
                                 "{\n      \"mode\" : \"spiraModeRoughWater\"\n   }\n}\n");
    EXPECT_EQ(peer.Deliver(Response(spiraMethodSetSpiraMode, id, "spiraResultSuccess", "")), 7);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].result, spiraResultSuccess);
    // One-time: a second answer finds nothing.
    EXPECT_EQ(peer.Deliver(Response(spiraMethodSetSpiraMode, id, "spiraResultSuccess", "")), -1);
}

TEST(SpiraRequests, EveryRequestCarriesItsCommandSet)
{
    Peer peer;
    spiraAddress* a = &peer.address;
    BD_ADDR_t mac = {1, 2, 3, 4, 5, 6};
    // The calls follow the spiraMethod order, so request i must carry method i, and the 26 calls
    // cover methods 0 to 25.
    U_BLUETOOTH_SPIRA_nSetSpiraMode(a, spiraModeStandard, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraMode(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nNotifySpiraMode(a, TRUE, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nDeploySpira(a, spiraTargetAll, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nRetractSpira(a, spiraTargetLeft, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nPauseSpira(a, spiraTargetRight, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraState(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nNotifySpiraState(a, FALSE, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraDepth(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nNotifySpiraDepth(a, TRUE, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nSetSpiraLeds(a, spiraLedWork, spiraIntensityHigh, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraLeds(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nNotifySpiraLeds(a, TRUE, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nCycleSpiraLeds(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nSetAccessoryPower(a, spiraTargetAll, spiraPowerOn, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetAccessoryPower(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nNotifyAccessoryPower(a, TRUE, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nPairingEvent(a, spiraPairingEventEnter, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nSetSpiraDesignation(a, spiraDesignationLeft, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nReverseSpiraDesignation(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nSetManualMode(a, spiraTargetAll, TRUE, nullptr, nullptr);
    // The mac goes out with its bytes in reverse order, which the check on text 21 below confirms.
    U_BLUETOOTH_SPIRA_nForgetDevice(a, &mac, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nGetDeviceInfo(a, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nStartSwUpdate(a, nullptr, 4096, nullptr);
    U_BLUETOOTH_SPIRA_nQueryPort(a, 2, nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nDisconnectPort(a, 2, nullptr, nullptr);
    ASSERT_EQ(peer.sent.size(), 26u);
    for (size_t i = 0; i < peer.sent.size(); i++) {
        const spiraMessage& m = peer.sent[i];
        EXPECT_EQ(m.eSpiraMethod, (spiraMethod)i);
        // Each command's parameter mask must equal the one the parser expects for that method, and
        // its text must parse back.
        EXPECT_EQ(m.sSpiraParams.eSpiraParamMask, U_BLUETOOTH_SPIRA_eExpectedParamMask(m.eSpiraMethod, spiraMsgCmd));
        if (i > 0) {
            EXPECT_EQ(m.u32MsgId, peer.sent[i - 1].u32MsgId + 1);
        }
        // The peer can read what the unit sent.
        spiraMessage back;
        EXPECT_EQ(U_BLUETOOTH_SPIRA_nParseSpiraMessage(&peer.address, (const U8*)peer.texts[i].c_str(), 0, &back), 0)
            << peer.texts[i];
    }
    // Text 21 is the ForgetDevice request, the 22nd call above.
    EXPECT_NE(peer.texts[21].find("\"macAddress\" : \"06:05:04:03:02:01\""), std::string::npos);
}

TEST(SpiraRequests, TimeoutCallsOnceAndFreesOneTimeEntries)
{
    Peer peer;
    U_BLUETOOTH_SPIRA_nDeploySpira(&peer.address, spiraTargetAll, (spiraResultCallback)Cb("result"), nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraState(&peer.address, (spiraStateCallback)Cb("state"), nullptr);
    U_BLUETOOTH_SPIRA_nGetDeviceInfo(&peer.address, (spiraDeviceInfoCallback)Cb("device"), nullptr);
    const U32 deploy = peer.sent[0].u32MsgId;
    // 19 ticks leave all three requests pending, and the 20th times out each one in the order
    // sent.
    Tick(19);
    EXPECT_TRUE(g_calls.empty());
    Tick(1);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].kind, "result");
    EXPECT_EQ(g_calls[0].type, spiraMsgRsp);
    EXPECT_EQ(g_calls[0].result, spiraResultTimeout);
    // The state fallback is -1 for both sides. Device info falls back to -1, -1, five zeros and
    // -1.
    EXPECT_EQ(g_calls[1].values, (std::vector<long long>{-1, -1}));
    EXPECT_EQ(g_calls[2].values, (std::vector<long long>{-1, -1, 0, 0, 0, 0, 0, -1}));
    Tick(100);
    EXPECT_EQ(g_calls.size(), 3u);
    // The one-time entry went with its timeout; a late answer finds nothing.
    EXPECT_EQ(peer.Deliver(Response(spiraMethodDeploySpira, deploy, "spiraResultSuccess", "")), -1);
}

// Each kind's timed-out answer carries its fallback values; update and
// authentication entries are never called by the tick.
TEST(SpiraRequests, TimeoutFallbacksOfEveryKind)
{
    Peer peer;
    // The authentication command is refused without the key file, so the file is written first.
    WriteKeyFile(kKeyFile);
    U_BLUETOOTH_SPIRA_nGetSpiraMode(&peer.address, (spiraModeCallback)Cb("mode"), nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraDepth(&peer.address, (spiraDepthCallback)Cb("depth"), nullptr);
    U_BLUETOOTH_SPIRA_nGetSpiraLeds(&peer.address, (spiraLedsCallback)Cb("leds"), nullptr);
    U_BLUETOOTH_SPIRA_nGetAccessoryPower(&peer.address, (spiraAccessoryPowerCallback)Cb("power"), nullptr);
    U_BLUETOOTH_SPIRA_nStartSwUpdate(&peer.address, (spiraSwUpdateCallback)Cb("update"), 4096, nullptr);
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(&peer.address, (spiraAuthenticationCallback)Cb("auth"), 2,
                                                           12345, nullptr),
              0);
    ASSERT_EQ(peer.sent.size(), 6u);
    // One timeout's worth of ticks fires only the four query callbacks, in request order. Depth
    // falls back to 0, 0, and the others use -1.
    Tick(SPIRA_TIMEOUT_TICKS);
    struct Expected {
        const char* kind;
        spiraMethod method;
        std::vector<long long> values;
    } expected[] = {
        {"mode", spiraMethodGetSpiraMode, {-1}},
        {"depth", spiraMethodGetSpiraDepth, {0, 0}},
        {"leds", spiraMethodGetSpiraLeds, {-1, -1, -1}},
        {"power", spiraMethodGetAccessoryPower, {-1, -1}},
    };
    ASSERT_EQ(g_calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(g_calls[i].kind, expected[i].kind);
        EXPECT_EQ(g_calls[i].id, peer.sent[i].u32MsgId);
        EXPECT_EQ(g_calls[i].method, expected[i].method);
        EXPECT_EQ(g_calls[i].result, spiraResultTimeout);
        EXPECT_EQ(g_calls[i].values, expected[i].values) << expected[i].kind;
    }
    RemoveKeyFile();
}

TEST(SpiraRequests, UnansweredRequestsDoNotFillTheTableForGood)
{
    Peer peer;
    for (int i = 0; i < 40; i++)
        U_BLUETOOTH_SPIRA_nCycleSpiraLeds(&peer.address, (spiraResultCallback)Cb("result"), nullptr);
    EXPECT_EQ(peer.sent.size(), 40u); // the ones past 32 are sent all the same
    // Only 32 of the 40 callbacks fire, so eight requests got no entry. Once the timeouts have
    // emptied the table, a new request gets an entry again.
    Tick(20);
    EXPECT_EQ(g_calls.size(), 32u);
    g_calls.clear();
    U_BLUETOOTH_SPIRA_nCycleSpiraLeds(&peer.address, (spiraResultCallback)Cb("result"), nullptr);
    Tick(20);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST(SpiraRequests, PendingTableHoldsThirtyTwo)
{
    Peer peer;
    // Entries added directly fill all 32 slots, and id 33 is then refused with -1.
    for (U32 id = 1; id <= 32; id++)
        EXPECT_EQ(U_BLUETOOTH_SPIRA_nAddCallback(&peer.address, id, spiraMethodDeploySpira, spiraCallbackTypeResult,
                                                 nullptr, nullptr, TRUE),
                  0);
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nAddCallback(&peer.address, 33, spiraMethodDeploySpira, spiraCallbackTypeResult,
                                             nullptr, nullptr, TRUE),
              -1);
    // An equal entry is taken over, not added.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nAddCallback(&peer.address, 5, spiraMethodDeploySpira, spiraCallbackTypeResult,
                                             Cb("result"), nullptr, TRUE),
              0);
    void* cb = nullptr;
    void* param = nullptr;
    // The lookup does not compare the method.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nLookupCallback(&peer.address, 5, spiraCallbackTypeResult, &cb, &param), 0);
    EXPECT_EQ(cb, Cb("result"));
    // The first lookup removed the entry, so a second lookup fails.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nLookupCallback(&peer.address, 5, spiraCallbackTypeResult, &cb, &param), -1);
    spiraAddress other = peer.address;
    other.nChannel = 2;
    // Entries are matched on the address too, so channel 2 does not see id 6, which is stored for
    // the peer's channel.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nLookupCallback(&other, 6, spiraCallbackTypeResult, &cb, &param), -1);
}

TEST(SpiraRequests, NakEndsARequestWithZeroValues)
{
    Peer peer;
    U_BLUETOOTH_SPIRA_nGetSpiraState(&peer.address, (spiraStateCallback)Cb("state"), nullptr);
    const U32 id = peer.sent[0].u32MsgId;
    // A NAK for a pending request returns 7 and calls back with the NAK type,
    // spiraResultInvalidHeader and spiraStateHome for both sides.
    EXPECT_EQ(peer.Deliver(Nak("getSpiraState", id)), 7);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].type, spiraMsgNak);
    EXPECT_EQ(g_calls[0].result, spiraResultInvalidHeader);
    EXPECT_EQ(g_calls[0].values, (std::vector<long long>{spiraStateHome, spiraStateHome}));
    // The NAK removed the entry, so a repeated NAK returns 0 and a late response returns -1.
    EXPECT_EQ(peer.Deliver(Nak("getSpiraState", id)), 0);
    EXPECT_EQ(peer.Deliver(Response(spiraMethodGetSpiraState, id, "spiraResultSuccess",
                                    R"("leftState":"spiraStateHome","rightState":"spiraStateStop")")),
              -1);
    // A software update's NAK reaches no callback.
    U_BLUETOOTH_SPIRA_nStartSwUpdate(&peer.address, (spiraSwUpdateCallback)Cb("update"), 10, nullptr);
    // The update request is the second message sent.
    EXPECT_EQ(peer.Deliver(Nak("startSwUpdate", peer.sent[1].u32MsgId)), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST(SpiraRequests, SubscriptionReceivesLaterNotifications)
{
    Peer peer;
    U_BLUETOOTH_SPIRA_nNotifySpiraDepth(&peer.address, TRUE, (spiraDepthCallback)Cb("depth"), nullptr);
    const U32 id = peer.sent[0].u32MsgId;
    EXPECT_EQ(peer.Deliver(Response(spiraMethodNotifySpiraDepth, id, "spiraResultSuccess",
                                    R"("leftDepth":10,"rightDepth":11)")),
              7);
    // The notify entry outlives both its response and the timer. Fifty ticks later a notification
    // with the same id still reaches it, while another id finds nothing.
    Tick(50);
    EXPECT_EQ(peer.Deliver(Notification("notifySpiraDepth", id, R"("leftDepth":-4,"rightDepth":12)")), 7);
    EXPECT_EQ(peer.Deliver(Notification("notifySpiraDepth", id + 1000, R"("leftDepth":1,"rightDepth":1)")), -1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].values, (std::vector<long long>{10, 11}));
    EXPECT_EQ(g_calls[1].type, spiraMsgNotify);
    EXPECT_EQ(g_calls[1].result, spiraResultSuccess);
    // Negative depths pass through unchanged.
    EXPECT_EQ(g_calls[1].values, (std::vector<long long>{-4, 12}));
}

TEST(SpiraRequests, DeviceInfoAndUpdateStayUntilTheirLastAnswer)
{
    Peer peer;
    U_BLUETOOTH_SPIRA_nGetDeviceInfo(&peer.address, (spiraDeviceInfoCallback)Cb("device"), nullptr);
    const U32 id = peer.sent[0].u32MsgId;
    const std::string dev = R"("designation":"spiraDesignationLeft","macAddress":"00:11:22:33:44:55",)"
                            R"("peerType":"spiraPeerTypeSpira","deviceName":"Bow","version":1200,"connected":true,)"
                            R"("battery":80,"serialNumber":"S1")";
    for (int i = 0; i < 2; i++) {
        Tick(15);
        EXPECT_EQ(peer.Deliver(Response(spiraMethodGetDeviceInfo, id, "spiraResultSuccess", dev)), 7);
    }
    Tick(15); // 20 fresh ticks after each answer: no timeout yet
    EXPECT_EQ(g_calls.size(), 2u);
    // spiraResultNoMoreDevices ends the device info entry after its callback, so a later answer
    // for the same id finds nothing.
    EXPECT_EQ(peer.Deliver(Response(spiraMethodGetDeviceInfo, id, "spiraResultNoMoreDevices", dev)), 7);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[2].values, (std::vector<long long>{0x55, spiraPeerTypeSpira, 3, 2, 1200, 80, 1, 0}));
    EXPECT_EQ(peer.Deliver(Response(spiraMethodGetDeviceInfo, id, "spiraResultSuccess", dev)), -1);

    U_BLUETOOTH_SPIRA_nStartSwUpdate(&peer.address, (spiraSwUpdateCallback)Cb("update"), 100, nullptr);
    const U32 up = peer.sent[1].u32MsgId;
    // The update entry likewise lasts through progress answers until spiraResultUpdateComplete.
    // That gives five calls in all: three for device info and two for the update.
    EXPECT_EQ(peer.Deliver(Response(spiraMethodStartSwUpdate, up, "spiraResultSuccess", R"("numBytes":50)")), 7);
    EXPECT_EQ(peer.Deliver(Response(spiraMethodStartSwUpdate, up, "spiraResultUpdateComplete", R"("numBytes":100)")),
              7);
    EXPECT_EQ(peer.Deliver(Response(spiraMethodStartSwUpdate, up, "spiraResultSuccess", R"("numBytes":1)")), -1);
    Tick(40); // a software update's timeout calls nothing
    EXPECT_EQ(g_calls.size(), 5u);
}

TEST(SpiraRequests, PeerCommandsAreRefusedButDeviceInfoIsAnswered)
{
    Peer peer;
    // A peer command for an action such as retractSpira returns -1 and is not answered.
    const std::string retract =
        R"({"apiver":1,"id":77,"type":"spiraMsgCmd","method":"retractSpira","input":{"target":"spiraTargetAll"}})";
    EXPECT_EQ(peer.Deliver(retract), -1);
    EXPECT_TRUE(peer.sent.empty());

    BD_ADDR_t mac = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSetDeviceInfo(&mac, spiraPeerTypeTavro, "Head \"unit\"", "SN-1", 2500), 0);
    // A 33-character name is refused.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSetDeviceInfo(&mac, spiraPeerTypeTavro, std::string(33, 'x').c_str(), "S", 1), -1);
    // The unit answers the peer's getDeviceInfo itself with the stored info, and Deliver returns
    // 0.
    EXPECT_EQ(peer.Deliver(R"({"apiver":1,"id":78,"type":"spiraMsgCmd","method":"getDeviceInfo","input":null})"), 0);
    ASSERT_EQ(peer.sent.size(), 1u);
    const std::string& text = peer.texts[0];
    // The reply escapes the name's quotes and prints the mac bytes in reverse order. It reports
    // battery 0, connected true and the peripheral designation.
    for (const char* member : {"\"id\" : 78", "\"result\" : \"spiraResultNoMoreDevices\"",
                               "\"macAddress\" : \"01:02:03:04:05:06\"", "\"deviceName\" : \"Head \\\"unit\\\"\"",
                               "\"version\" : 2500", "\"battery\" : 0", "\"connected\" : true",
                               "\"designation\" : \"spiraDesignationPeripheral\"", "\"peerType\" : \"spiraPeerTypeTavro\""})
        EXPECT_NE(text.find(member), std::string::npos) << member << "\n" << text;
}

TEST(SpiraRequests, WithoutHookRequestsFailButStillTimeOut)
{
    Peer peer;
    // With the control hook cleared, requests return -1, yet their entry is still made, so the
    // timeout still reports -1. The notification sends called with nullptr also fail.
    U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(nullptr, nullptr);
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nGetSpiraMode(&peer.address, (spiraModeCallback)Cb("mode"), nullptr), -1);
    Tick(20);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].values, (std::vector<long long>{-1}));
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSendSpiraModeNotification(nullptr, spiraModeStandard), -1);
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nSendSpiraDepthNotification(nullptr, 1, 2), -1);
}

} // namespace

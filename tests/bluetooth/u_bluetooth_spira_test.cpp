/*
 * Exercises the Spira message codec end to end: finding the first complete JSON object in a byte
 * stream, parsing an object into a spiraMessage, and composing a spiraMessage back into text.
 * Parse and Compose are thin wrappers that fix the peer address and the output buffer. Most tests
 * push text through Parse, then Compose, then Parse again and compare the results. Response builds
 * a zeroed success response that tests then adjust field by field. The table-driven cases pin
 * which header members, parameter names, value types and numeric ranges the parser accepts for
 * each method and message type.
 */
#include "bluetooth/u_bluetooth_spira.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fixed peer address handed to every parse. The round-trip test reads channel 3 back from the
// parsed message, so the parser copies this address into it.
spiraAddress Peer()
{
    spiraAddress a = {};
    a.addr.BD_ADDR0 = 0x55;
    a.addr.BD_ADDR5 = 0x01;
    a.nChannel = 3;
    return a;
}

int Parse(const std::string& text, spiraMessage* m)
{
    spiraAddress a = Peer();
    return U_BLUETOOTH_SPIRA_nParseSpiraMessage(&a, (const U8*)text.c_str(), (int)text.size(), m);
}

// Writes into a 4096-byte stack buffer but tells the composer that only size bytes are free, so a
// smaller size tests the bound. A negative result becomes the marker "<-1>", which a composed
// message cannot equal because every one starts with a brace.
std::string Compose(spiraMessage* m, int size = 4096)
{
    U8 buf[4096];
    int n = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(m, buf, size);
    return n < 0 ? std::string("<-1>") : std::string((const char*)buf, (size_t)n);
}

// This is exactly the composer's layout: a three-space indent, space-colon-space separators and a
// closing line feed. The round-trip test compares byte for byte, so any change to the composer's
// formatting must be mirrored here.
const char* kRoughWater = "{\n"
                          "   \"apiver\" : 1,\n"
                          "   \"id\" : 1001,\n"
                          "   \"type\" : \"spiraMsgCmd\",\n"
                          "   \"method\" : \"setSpiraMode\",\n"
                          "   \"input\" : {\n"
                          "      \"mode\" : \"spiraModeRoughWater\"\n"
                          "   }\n"
                          "}\n";

TEST(SpiraFraming, FindsTheFirstCompleteObject)
{
    // Each case gives the bytes, whether an object is complete, the offset of its opening brace
    // and its length. In the first case the object starts after "xy" at offset 2 and runs 13 bytes
    // to its outer closing brace, leaving "zw" outside. An unclosed object still reports where it
    // starts but gives a size of 0.
    struct Case {
        std::string bytes;
        BOOLEAN complete;
        int start, size;
    } cases[] = {
        {"xy{\"a\":{\"b\":1}}zw", TRUE, 2, 13},
        {"xy{\"a\":{\"b\":1}", FALSE, 2, 0},
        {"no brace", FALSE, 0, 0},
        {"", FALSE, 0, 0},
        {"{\"s\":\"}\"}", TRUE, 0, 9},           // a brace inside a string does not close
        {"{\"s\":\"\\\"}\"}", TRUE, 0, 11},      // nor after an escaped quote
        {"{\"s\":\"\\\\\"}", TRUE, 0, 10},       // an escaped backslash ends the escape
    };
    for (const Case& c : cases) {
        // Preset to -1 so the checks prove the function writes both outputs, even when it returns
        // FALSE.
        int start = -1, size = -1;
        EXPECT_EQ(U_BLUETOOTH_SPIRA_bCompleteSpiraMessage((const U8*)c.bytes.data(), (int)c.bytes.size(), &start,
                                                          &size),
                  c.complete)
            << c.bytes;
        EXPECT_EQ(start, c.start) << c.bytes;
        EXPECT_EQ(size, c.size) << c.bytes;
    }
}

TEST(SpiraParse, RoughWaterCommandRoundTrips)
{
    spiraMessage m;
    ASSERT_EQ(Parse(kRoughWater, &m), 0);
    EXPECT_EQ(m.eMsgType, spiraMsgCmd);
    EXPECT_EQ(m.eSpiraMethod, spiraMethodSetSpiraMode);
    EXPECT_EQ(m.u32MsgId, 1001u);
    EXPECT_EQ(m.eSpiraHeaderMask, spiraHeaderMaskCmd);
    EXPECT_EQ(m.sSpiraParams.eSpiraParamMask, spiraParamMaskSetSpiraModeCmd);
    EXPECT_EQ(m.sSpiraParams.eMode, spiraModeRoughWater);
    EXPECT_EQ(m.eSpiraPeerType, spiraPeerTypeSpira);
    EXPECT_EQ(m.sSpiraAddress.nChannel, 3);
    // Composing the parsed message reproduces the input exactly, so the parser has kept every
    // value the composer needs, including the id and the mode.
    EXPECT_EQ(Compose(&m), kRoughWater);
}

std::string Msg(const std::string& members)
{
    return "{" + members + "}";
}

// These are the four header members alone. A Nak carries nothing else, and the other rows append
// to this head or alter it.
const std::string kNakHead = R"("apiver":1,"id":9,"type":"spiraMsgNak","method":"deploySpira")";

TEST(SpiraParse, AcceptedAndRefusedMessages)
{
    const std::string dev = R"("designation":"spiraDesignationLeft","macAddress":"00:11:22:33:44:55",)"
                            R"("peerType":"spiraPeerTypeSpira","deviceName":"Bow","version":1200,"connected":true,)"
                            R"("battery":80,"serialNumber":"S1")";
    // Each row covers one rule. The apiver must be the integer 1, and 4294967297 (2^32 + 1) is not
    // wrapped to 1. The id must fit an unsigned 32-bit value, so 4294967295 passes while -1 and
    // 4294968297 fail. A command may not carry a result, and a response must carry one. The body
    // member must be null or hold only the parameters the method allows. getDeviceInfo needs every
    // member, so dropping the leading designation fails. Depths must be 32-bit integers, not
    // reals.
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {Msg(kNakHead), 0},
        {Msg(R"("apiver":2,"id":9,"type":"spiraMsgNak","method":"deploySpira")"), -1},
        {Msg(R"("apiver":"1","id":9,"type":"spiraMsgNak","method":"deploySpira")"), -1},
        {Msg(R"("apiver":4294967297,"id":9,"type":"spiraMsgNak","method":"deploySpira")"), -1},
        {Msg(R"("apiver":1,"id":4294968297,"type":"spiraMsgNak","method":"deploySpira")"), -1},
        {Msg(R"("apiver":1,"id":-1,"type":"spiraMsgNak","method":"deploySpira")"), -1},
        {Msg(R"("apiver":1,"id":4294967295,"type":"spiraMsgNak","method":"deploySpira")"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgNak")"), -1},                           // three members
        {Msg(kNakHead + R"(,"extra":1)"), -1},                                            // unknown key
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgUnknown","method":"deploySpira")"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgNak","method":"spiraMethodUnknown")"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"deploySpira","result":"spiraResultSuccess","input":null)"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"deploySpira","output":null)"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"setSpiraMode","result":"spiraResultSuccess","output":null)"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"setSpiraMode","result":"spiraResultSuccess")"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":null)"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":{"target":"spiraTargetAll"})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":{"mode":"spiraModeUnknown"})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":{"mode":"rough"})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":7)"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgNotify","method":"getSpiraMode","notify":{"mode":"spiraModeStandard"})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgNotify","method":"getSpiraMode","notify":null)"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getDeviceInfo","result":"spiraResultSuccess","output":{)" + dev + "}"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getDeviceInfo","result":"spiraResultSuccess","output":{)" + dev.substr(dev.find(',') + 1) + "}"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getSpiraDepth","result":"spiraResultSuccess","output":{"leftDepth":-12,"rightDepth":2147483647})"), 0},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getSpiraDepth","result":"spiraResultSuccess","output":{"leftDepth":2147483648,"rightDepth":0})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getSpiraDepth","result":"spiraResultSuccess","output":{"leftDepth":1.5,"rightDepth":0})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"authChallenge","input":{"encryptionKey":1,"data":-1})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"forgetDevice","input":{"macAddress":"00:11:22"})"), -1},
        {Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setManualMode","input":{"enable":1,"target":"spiraTargetAll"})"), -1},
        {"{\"apiver\":1", -1},
    };
    for (const Case& c : cases) {
        spiraMessage m;
        EXPECT_EQ(Parse(c.text, &m), c.result) << c.text;
    }
}

TEST(SpiraParse, ValuesOfAnAcceptedMessage)
{
    spiraMessage m;
    // A Nak has no result member, yet the parser sets the result to spiraResultInvalidHeader and
    // leaves the parameter mask at 0.
    ASSERT_EQ(Parse(Msg(kNakHead), &m), 0);
    EXPECT_EQ(m.eSpiraResult, spiraResultInvalidHeader);
    EXPECT_EQ(m.sSpiraParams.eSpiraParamMask, 0);

    ASSERT_EQ(Parse(Msg(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"setSpiraMode","input":null)"), &m), 0);
    // A null input sets no parameters, so the mode reads 0.
    EXPECT_EQ(m.sSpiraParams.eMode, 0);

    ASSERT_EQ(Parse(Msg(R"("apiver":1,"id":9,"type":"spiraMsgNotify","method":"getSpiraMode","notify":null)"), &m), 0);
    // A notification parses, but execution refuses it with -1.
    EXPECT_EQ(U_BLUETOOTH_SPIRA_nExecuteSpiraMessage(&m), -1);

    // The text's first pair lands in BD_ADDR5 and its last in BD_ADDR0, so "0a-1b-2c-3d-4e-ff"
    // gives 0x0a and 0xff. Dashes and lower case are read as well. The same message m is reused
    // across rows. A refused address still expects both bytes to be 0, although the row before it
    // left 0xff in BD_ADDR0, so a failed parse clears them.
    struct Mac {
        const char* text;
        int result;
        U8 a5, a0;
    } macs[] = {{"00:11:22:33:44:55", 0, 0x00, 0x55}, {"0a-1b-2c-3d-4e-ff", 0, 0x0a, 0xff}, {"00:11:22", -1, 0, 0},
                {"", -1, 0, 0}};
    for (const Mac& c : macs) {
        int r = Parse(Msg(std::string(R"("apiver":1,"id":9,"type":"spiraMsgCmd","method":"forgetDevice","input":{"macAddress":")") +
                          c.text + "\"}"),
                      &m);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(m.sSpiraParams.tBdMacAddress.BD_ADDR5, c.a5) << c.text;
        EXPECT_EQ(m.sSpiraParams.tBdMacAddress.BD_ADDR0, c.a0) << c.text;
    }
}

TEST(SpiraParse, NamesLongerThanTheirFieldsAreRefused)
{
    auto text = [](const std::string& name, const std::string& serial) {
        return Msg(R"("apiver":1,"id":9,"type":"spiraMsgRsp","method":"getDeviceInfo","result":"spiraResultSuccess","output":{)"
                   R"("designation":"spiraDesignationLeft","macAddress":"00:11:22:33:44:55","peerType":"spiraPeerTypeSpira",)"
                   R"("deviceName":")" + name + R"(","version":1,"connected":false,"battery":0,"serialNumber":")" + serial +
                   "\"}");
    };
    spiraMessage m;
    // Names of 32 characters and serials of 16 are the longest accepted; 33 and 17 are refused
    // rather than cut short. The full 32-character name reads back intact.
    EXPECT_EQ(Parse(text(std::string(32, 'n'), std::string(16, 's')), &m), 0);
    EXPECT_EQ(std::string(m.sSpiraParams.cDeviceName), std::string(32, 'n'));
    EXPECT_EQ(Parse(text(std::string(33, 'n'), "s"), &m), -1);
    EXPECT_EQ(Parse(text("n", std::string(17, 's')), &m), -1);
}

// Zero-initialised, so every parameter a test does not set is 0. The id 5 and apiver 1 set here
// appear in the expected texts below.
spiraMessage Response(spiraMethod method, int paramMask)
{
    spiraMessage m = {};
    m.eSpiraHeaderMask = spiraHeaderMaskRsp;
    m.u32ApiVer = 1;
    m.u32MsgId = 5;
    m.eMsgType = spiraMsgRsp;
    m.eSpiraMethod = method;
    m.eSpiraResult = spiraResultSuccess;
    m.sSpiraParams.eSpiraParamMask = (spiraParamMask)paramMask;
    return m;
}

TEST(SpiraCompose, MemberOrderNullsAndBounds)
{
    spiraMessage m = Response(spiraMethodSetSpiraMode, 0);
    const std::string empty = Compose(&m);
    // With an empty mask, a response still has an output member, written as null.
    EXPECT_EQ(empty, "{\n   \"apiver\" : 1,\n   \"id\" : 5,\n   \"type\" : \"spiraMsgRsp\",\n   \"method\" : "
                     "\"setSpiraMode\",\n   \"result\" : \"spiraResultSuccess\",\n   \"output\" : null\n}\n");
    // The length counts the final line feed; a buffer one short is refused.
    EXPECT_EQ(Compose(&m, (int)empty.size() - 1), "<-1>");
    // A size equal to the text's length, final line feed included, is enough.
    EXPECT_EQ(Compose(&m, (int)empty.size()), empty);

    m = Response(spiraMethodSetAccessoryPower, spiraParamMaskTarget | spiraParamMaskMode);
    m.sSpiraParams.eTarget = spiraTargetLeft;
    m.sSpiraParams.eMode = spiraModeSoftBottom;
    const std::string text = Compose(&m);
    // Mode is written before target whatever bits the mask holds.
    EXPECT_LT(text.find("\"mode\""), text.find("\"target\""));

    m = Response(spiraMethodGetSpiraMode, spiraParamMaskMode);
    m.sSpiraParams.eMode = (spiraModeType)spiraModeCount; // no row, no name
    EXPECT_EQ(Compose(&m), "<-1>");

    // A Nak is written with its four header members only, with neither result nor output.
    spiraMessage nak = Response(spiraMethodDeploySpira, 0);
    nak.eSpiraHeaderMask = spiraHeaderMaskNak;
    nak.eMsgType = spiraMsgNak;
    EXPECT_EQ(Compose(&nak), "{\n   \"apiver\" : 1,\n   \"id\" : 5,\n   \"type\" : \"spiraMsgNak\",\n   \"method\" : "
                             "\"deploySpira\"\n}\n");
}

TEST(SpiraCompose, LargeIdsReadBack)
{
    spiraMessage m = Response(spiraMethodSetSpiraMode, 0);
    // This id is above the signed 32-bit range, so the test checks it is printed and read back as
    // unsigned.
    m.u32MsgId = 4000000000u;
    const std::string text = Compose(&m);
    EXPECT_NE(text.find("\"id\" : 4000000000,"), std::string::npos) << text;
    spiraMessage back;
    ASSERT_EQ(Parse(text, &back), 0);
    EXPECT_EQ(back.u32MsgId, 4000000000u);
}

TEST(SpiraCompose, PeerNamesAreEscapedAndTheAddressIsHex)
{
    spiraMessage m = Response(spiraMethodGetDeviceInfo, spiraParamMaskGetDeviceInfoRsp);
    // The name holds a quote and braces that would close the output object and open a new member
    // unless escaped. Reading the same string back shows the composer escapes it and the parser
    // unescapes it.
    strcpy(m.sSpiraParams.cDeviceName, "a\"},\"x\":{");
    // Listed from BD_ADDR0 up to BD_ADDR5, while the text is written from BD_ADDR5 down in
    // upper-case hex, hence "A0:11:22:33:44:55".
    m.sSpiraParams.tBdMacAddress = {0x55, 0x44, 0x33, 0x22, 0x11, 0xA0};
    m.sSpiraParams.eDesignation = spiraDesignationRight;
    m.sSpiraParams.ePeerType = spiraPeerTypeAndroid;
    const std::string text = Compose(&m);
    EXPECT_NE(text.find("\"macAddress\" : \"A0:11:22:33:44:55\""), std::string::npos) << text;
    spiraMessage back;
    ASSERT_EQ(Parse(text, &back), 0) << text;
    EXPECT_STREQ(back.sSpiraParams.cDeviceName, "a\"},\"x\":{");
    EXPECT_EQ(back.sSpiraParams.tBdMacAddress.BD_ADDR5, 0xA0);
}

TEST(SpiraCompose, EveryParameterRoundTrips)
{
    for (int method = 0; method < spiraMethodCount; method++)
        for (int type = 0; type < spiraMsgCount; type++) {
            // Gets the expected mask for each method and type pair. spiraParamMaskError marks
            // pairs that have no valid message, and those are skipped.
            const int mask = U_BLUETOOTH_SPIRA_eExpectedParamMask((spiraMethod)method, (spiraMsgType)type);
            if (mask == spiraParamMaskError)
                continue;
            spiraMessage m = Response((spiraMethod)method, mask);
            m.eMsgType = (spiraMsgType)type;
            // Indexed by the message type, which assumes spiraMsgType runs Cmd, Rsp, Notify, Nak
            // in that order.
            const spiraHeaderMask headers[] = {spiraHeaderMaskCmd, spiraHeaderMaskRsp, spiraHeaderMaskNotification,
                                               spiraHeaderMaskNak};
            m.eSpiraHeaderMask = headers[type];
            // Extremes that a narrower or signed read would change: the largest unsigned 64-bit
            // value and a negative depth.
            m.sSpiraParams.u64AuthData = 18446744073709551615ULL;
            m.sSpiraParams.nLeftDepth = -3;
            strcpy(m.sSpiraParams.cSerialNumber, "SN");
            const std::string text = Compose(&m);
            spiraMessage back;
            ASSERT_EQ(Parse(text, &back), 0) << text;
            // A Nak carries no parameters, so its mask reads back as 0 whatever was composed.
            EXPECT_EQ(back.sSpiraParams.eSpiraParamMask, type == spiraMsgNak ? 0 : mask) << text;
            if (mask & spiraParamMaskAuthenticationData) {
                EXPECT_EQ(back.sSpiraParams.u64AuthData, 18446744073709551615ULL);
            }
            if (mask & spiraParamMaskLeftDepth) {
                EXPECT_EQ(back.sSpiraParams.nLeftDepth, -3);
            }
        }
}

} // namespace

/*
 * Tests the serial set-up that the position code sends to GNSS receivers: start-up commands for
 * two receiver types, identification sentences, baud-rate switching, rate-limited initialisation
 * and the compass pass-through commands. Most tests call one product function and then search the
 * captured output for expected sentences or frames. Output for the in receiver's channel lands in
 * g_sent[1] and the ext receiver's in g_sent[2]. ClearSent runs between steps so that each check
 * sees only the output of the call just made. The last test checks that the recorded test track
 * wraps around.
 */
#include "core/h_items.h"
#include "p_support.h"
#include "platform/p_cmd_ids.h"
#include "position/u_testdata.h"

using namespace ptest;

namespace {

class Setup : public PositionTest {};

// Check bytes recomputed here, independently of the product code.
TEST_F(Setup, UbloxInitialisationBytes)
{
    in->eGPSType = GPS_TYPE_UBLOX;
    H_DATABASE_bUpdateValueU32(FCID_SNAM, 0, P_NORMAL);
    T_NMEA_vTransmitUBloxInitialization(NMEA_RESET_COLD, in);
    // The expected frames are searched for separately, so their order in the output is not
    // checked; only their presence is.
    const std::string s = Hex(g_sent[1]);
    for (const char* msg : {
             "B5 62 06 04 04 00 FF FF 02 00 0E 61",          // cold start
             "B5 62 06 41 00 00 47 DB", "B5 62 0A 0D 00 00 17 4F",
             "B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68",    // 200 ms
             "B5 62 06 16 08 00 03 03 01 00 00 00 00 00 2B BD",
             "B5 62 06 02 08 00 01 00 00 00 00 04 00 00 15 C2",
             "B5 62 06 11 02 00 00 00 19 81",                // normal acquisition
             "B5 62 06 01 03 00 01 02 00 0D 46", "B5 62 06 01 06 00 01 12 00 00 00 00 20 D5",
             "B5 62 06 3E 2C 00 00 20 20 05 00 08 10 00 01 00 01 01 01 01 03 00 01 00 01 01 03 08 10 00 00 00 00 01 05 "
             "00 03 00 00 00 00 01 06 08 0E 00 00 00 00 01 1A 6F",
         })
        EXPECT_NE(std::string::npos, s.find(msg)) << msg;
    // Besides the binary frames, the same initialisation also emits two text sentences, built here
    // with the Nmea helper.
    EXPECT_NE(std::string::npos, g_sent[1].find(Nmea("PUBX,40,RMC,0,1,0,0")));
    EXPECT_NE(std::string::npos, g_sent[1].find(Nmea("PUBX,40,GGA,0,5,0,0")));
    // Checks the test's own Ubx framing helper against the literal frame from the list above, so
    // both helpers agree byte for byte.
    EXPECT_EQ(Ubx(0x06, 0x3E, {0x00, 0x20, 0x20, 0x05, 0x00, 0x08, 0x10, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x03,
                               0x00, 0x01, 0x00, 0x01, 0x01, 0x03, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00,
                               0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x01}),
              FromHex("B5 62 06 3E 2C 00 00 20 20 05 00 08 10 00 01 00 01 01 01 01 03 00 01 00 01 01 03 08 10 00 00 00 "
                      "00 01 05 00 03 00 00 00 00 01 06 08 0E 00 00 00 00 01 1A 6F"));
    ClearSent();
    T_NMEA_vSendGnssConfig(in, TRUE);
    // DrainSent runs before g_sent is read, as in the compass test, so that output still queued by
    // the call reaches the capture.
    DrainSent();
    // Each byte takes three hex characters except the last, so six bytes make 2 * 6 + 5 = 17
    // characters; this compares the last six bytes of the configuration frame.
    EXPECT_EQ("01 00 01 01 1C 75", Hex(g_sent[1]).substr(Hex(g_sent[1]).size() - 17));
}

TEST_F(Setup, IdentificationAndNavmanSentences)
{
    T_NMEA_vIdentifyGPS(ext);
    EXPECT_NE(std::string::npos, g_sent[2].find("$PUBX,04*37\r\n"));
    EXPECT_NE(std::string::npos, g_sent[2].find("$PSRF101,0,0,0,0,0,0,12,1*15\r\n"));
    ClearSent();
    ext->eGPSType = GPS_TYPE_NAVMAN;
    T_NMEA_vTransmitNavmanInitialization(NMEA_RESET_COLD, ext);
    // Offset 0: the cold-reset sentence must be the very first thing sent, not merely present.
    EXPECT_EQ(0u, g_sent[2].find("$PSRF101,0,0,0,0,0,0,12,4*10\r\n"));
    EXPECT_NE(std::string::npos, g_sent[2].find(Nmea("PSRF103,04,00,01,01")));
    EXPECT_NE(std::string::npos, g_sent[2].find("$PSRF103,00,6,00,0*23\r\n"));
    ClearSent();
    T_NMEA_vNavmanSwitchToBinary(ext->pSerialInfo);
    T_NMEA_vNavmanEnableSBAS(ext->pSerialInfo);
    // Full equality: the switch-to-binary sentence is followed directly by the binary frame, with
    // nothing else in between.
    EXPECT_EQ("$PSRF100,0,38400,8,1,0*3C\r\n" + FromHex("A0 A2 00 07 85 01 00 00 00 00 00 00 86 B0 B3"), g_sent[2]);
}

TEST_F(Setup, BaudChangeTriesEveryRateThenMoves)
{
    in->eGPSType = GPS_TYPE_UBLOX;
    T_NMEA_vChangeBaudRate(38400, in);
    const std::string cmd = Nmea("PUBX,41,1,0007,0003,38400,0");
    // The command is sent once at each of 4800, 9600 and 38400, because the receiver's current
    // rate is unknown, and the port then stays at the requested rate.
    EXPECT_EQ("[baud 4800]" + cmd + "[baud 9600]" + cmd + "[baud 38400]" + cmd + "[baud 38400]", g_sent[1]);
    ClearSent();
    g_NmeaTask.u32SystemState = STATE_POINT_OF_SALE;
    T_NMEA_vChangeBaudRate(38400, in);
    // In point-of-sale state the requested 38400 is replaced by 4800. The command names 4800 and
    // is still tried at 9600.
    EXPECT_NE(std::string::npos, g_sent[1].find(Nmea("PUBX,41,1,0007,0003,4800,0") + "[baud 9600]"));
    // "[baud 4800]" is 11 characters, so the port's last change is to 4800.
    EXPECT_EQ("[baud 4800]", g_sent[1].substr(g_sent[1].size() - 11));
}

TEST_F(Setup, InitialisationIsRateLimited)
{
    in->eGPSType = GPS_TYPE_UBLOX;
    T_NMEA_vInitializeGPS(NMEA_RESET_HOT, in);
    EXPECT_FALSE(g_sent[1].empty());
    ClearSent();
    T_NMEA_vInitializeGPS(NMEA_RESET_HOT, in);
    // An immediate second hot initialisation sends nothing at all.
    EXPECT_TRUE(g_sent[1].empty());
}

TEST_F(Setup, CompassCommandsOnlyForValidValues)
{
    struct Case {
        CMD_ID cmd;
        S32 value;
        const char* sent;
    } cases[] = {
        {CMD_ID_COMPASS_HDG_RATE, 0, ""},   {CMD_ID_COMPASS_HDG_RATE, 11, ""},
        {CMD_ID_COMPASS_HDG_RATE, 10, "PQRV153,10"}, {CMD_ID_COMPASS_PNR_RATE, 3, "PQRV154,3"},
        {CMD_ID_COMPASS_TEST_CMD, 6, ""},   {CMD_ID_COMPASS_TEST_CMD, 5, "PQRV151,5"},
        {CMD_ID_COMPASS_BAUD_RATE, 19200, ""}, {CMD_ID_COMPASS_MODE_CMD, 1, "PQRV150,1"},
    };
    // Heading rates 0 and 11 and test command 6 send nothing, while 10 and 5 do. A baud command
    // sends no sentence.
    for (const Case& c : cases) {
        ClearSent();
        T_NMEA_bHandleCompassCommand(c.cmd, c.value);
        DrainSent();
        EXPECT_EQ(*c.sent ? Nmea(c.sent) : "", g_sent[2]) << c.sent << " " << c.value;
    }
    // The baud-rate case above must also leave the compass port at 38400.
    EXPECT_EQ(38400, ext->pSerialInfo->nBaudRate);
}

TEST(TestData, ReadsCyclically)
{
    vInitTestData();
    EXPECT_EQ(1215, GetTestDataCount());
    double first[3] = {GetLat(), GetLong(), GetDpt()};
    EXPECT_DOUBLE_EQ(57.825268, first[0]);
    EXPECT_DOUBLE_EQ(19.06, first[2]);
    // A second latitude read returns the next record's value, so each read advances through the
    // data.
    EXPECT_DOUBLE_EQ(57.825267, GetLat());
    // The loop count matches the 1215 records, so the values that follow must repeat the first
    // record's.
    for (int i = 1; i < 1216; i++)
        GetDpt();
    EXPECT_DOUBLE_EQ(first[0], GetLat());
    EXPECT_DOUBLE_EQ(first[1], GetLong());
    EXPECT_DOUBLE_EQ(first[2], GetDpt());
}

} // namespace

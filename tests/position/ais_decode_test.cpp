// Decoding of real-format VDM sentences into target records, and the
// sentences that must be dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "ais_encoder.h"
#include "position/ais_manager.h"
#include "position/ais_pool.h"

using namespace aistest;

namespace {

// Each test builds a fresh decoding state in SetUp, and the table-driven tests call SetUp again
// for every case, so no target or half-assembled message carries over from one case into the next.
class AisDecode : public ::testing::Test {
protected:
    // Replaces the pool with a new initialised one and calls ais_ResetAssembly. The loops rely on
    // this to start each case from an empty pool, with NumOfTargets read back as 1 only for the
    // case just fed.
    void SetUp() override
    {
        pool = std::make_unique<AISPOOL>();
        ais_InitStruct(pool.get());
        ais_ResetAssembly();
    }
    // ais_DecodeVDM takes a writable char pointer, so the sentence is copied first and the
    // caller's string stays as built. total and number receive the fragment counters, and t is the
    // receive time passed by pointer.
    U32 Feed(const std::string& s, ULONG t = 1000)
    {
        std::string copy = s;
        return ais_DecodeVDM(pool.get(), &total, &number, copy.data(), &t);
    }
    // Sentences are fed in order with the same time, and only the last call's result is kept. A
    // multi-sentence message is therefore judged by the code returned for its final fragment;
    // earlier fragments' codes are dropped.
    U32 Feed(const std::vector<std::string>& v, ULONG t = 1000)
    {
        U32 r = 0;
        for (const std::string& s : v)
            r = Feed(s, t);
        return r;
    }
    const aisTargetINFO& T(int i = 0) const { return pool->TargetStruct[i].aisInfo; }
    // Compares exactly against TRUE, so any other nonzero value in the flag array reads as not
    // set.
    bool Flag(enValFlagIndex f, int i = 0) const { return T(i).validityFlag[f] == TRUE; }
    std::string Text(const UCHAR* s) const { return std::string((const char*)s); }

    std::unique_ptr<AISPOOL> pool;
    unsigned total = 0, number = 0;
};

// The sentences are fed in order to a fresh pool, then check runs on target record 0.
struct DecodeCase {
    const char* name;
    std::vector<std::string> sentences;
    std::function<void(const aisTargetINFO&)> check;
};

// Only type and MMSI are set here; every other field keeps PosA's default until the test
// overwrites it.
PosA ClassA(int type, uint32_t mmsi)
{
    PosA m;
    m.type = type;
    m.mmsi = mmsi;
    return m;
}

TEST_F(AisDecode, RealFormatSentencesGiveTheirFields)
{
    // Raw values per the AIS position report: nav 5 decodes to MOORED, sog 123 tenths to 12.3
    // knots, cog 2345 tenths to 234.5 degrees, acc 1 to LOWER_TEN_METERS. The rate raw 10 becomes
    // (10 / 4.733)^2, about 4.46 degrees a minute to the right.
    PosA a = ClassA(1, 244123456);
    a.nav = 5;
    a.rot = 10;
    a.sog = 123;
    a.acc = 1;
    a.lon = Raw(-3.5);
    a.lat = Raw(51.25);
    a.cog = 2345;
    a.hdg = 235;
    a.ts = 30;

    // Each field holds the AIS "not available" value: sog 1023, cog 3600, heading 511, time stamp
    // 60, rate -128. Latitude and longitude are in 1/10000 minute, so 91 degrees is 91 * 600000 =
    // 54600000.
    PosA na = ClassA(3, 366000001);
    na.lat = 54600000;  // 91 degrees
    na.lon = 108600000; // 181 degrees
    na.sog = 1023;
    na.cog = 3600;
    na.hdg = 511;
    na.ts = 60;
    na.rot = -128;

    Static5 s5;
    s5.mmsi = 244000005;
    s5.imo = 9123456;
    s5.callsign = "PD1234";
    s5.name = "ABC";
    s5.dest = "ROTTERDAM";
    s5.type = 70;
    s5.a = 100, s5.b = 20, s5.c = 5, s5.d = 10;
    // The check expects Eta.Date 241200 (day 24, month 12, then 00) and Eta.Time 134500 (hour 13,
    // minute 45, then 00).
    s5.month = 12, s5.day = 24, s5.hour = 13, s5.minute = 45;
    // Draught is in tenths of a metre: 123 decodes to 12.3.
    s5.draught = 123;

    Static5 empty5;
    empty5.mmsi = 244000006;
    // '@' is the six-bit padding character, so a name made only of it counts as no name and leaves
    // NAME_FLAG_INDEX clear.
    empty5.name = "@@@@@@@@@@@@@@@@@@@@";
    empty5.month = 6, empty5.day = 1; // hour 24, minute 60: not available

    PosB b18;
    b18.mmsi = 211000018;
    // Class B speed is in tenths of a knot, so 1022 reads 102.2. cog 900 tenths reads 90.0
    // degrees.
    b18.sog = 1022;
    b18.lon = Raw(-0.5);
    b18.lat = Raw(-33.75);
    b18.cog = 900;

    // Copying b18 carries over its position, speed and course, so message 19 is checked against
    // the same values plus its own name, type, size, heading and time.
    PosB b19 = b18;
    b19.type = 19;
    b19.mmsi = 211000019;
    b19.hdg = 90;
    b19.ts = 15;
    b19.name = "SEA WITCH";
    b19.shiptype = 37;
    b19.a = 8, b19.b = 4, b19.c = 2, b19.d = 2;

    const DecodeCase cases[] = {
        {"class A, western longitude",
         Sentences(Msg123(a)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(244123456u, t.MMSI);
             EXPECT_EQ(1, t.LastMsg);
             EXPECT_EQ(MOORED, t.NavStatus);
             EXPECT_NEAR(std::pow(10 / 4.733, 2), t.Rot.Value, 1e-9);
             EXPECT_EQ(TRUE, t.Rot.Right);
             EXPECT_DOUBLE_EQ(12.3, t.Sog);
             EXPECT_EQ(LOWER_TEN_METERS, t.PosAccuracy);
             EXPECT_NEAR(-3.5, t.Longitude, 1e-9);
             EXPECT_NEAR(51.25, t.Latitude, 1e-9);
             EXPECT_NEAR(234.5, t.Cog, 1e-9);
             EXPECT_EQ(235u, t.TrueHeading);
             EXPECT_EQ(30, t.TimeStamp_UTCsec);
             for (enValFlagIndex f : {MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX, NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX,
                                      SOG_FLAG_INDEX, COG_FLAG_INDEX, POSACC_FLAG_INDEX, SHIPPOS_FLAG_INDEX,
                                      TRUEHEAD_FLAG_INDEX, UTCSEC_FLAG_INDEX})
                 EXPECT_TRUE(t.validityFlag[f]) << f;
             EXPECT_FALSE(t.validityFlag[NAME_FLAG_INDEX]);
         }},
        {"class A, every value not available",
         Sentences(Msg123(na)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(3, t.LastMsg);
             for (enValFlagIndex f : {SHIPPOS_FLAG_INDEX, SOG_FLAG_INDEX, COG_FLAG_INDEX, TRUEHEAD_FLAG_INDEX,
                                      UTCSEC_FLAG_INDEX, ROT_FLAG_INDEX})
                 EXPECT_FALSE(t.validityFlag[f]) << f;
             EXPECT_EQ(0.0, t.Latitude); // nothing stored
         }},
        {"static and voyage data in two sentences, fill bits on the last",
         Sentences(Msg5(s5)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(5, t.LastMsg);
             EXPECT_EQ("ABC", std::string((const char*)t.Name));
             EXPECT_EQ("PD1234", std::string((const char*)t.CallSign));
             EXPECT_EQ("ROTTERDAM", std::string((const char*)t.Destination));
             EXPECT_EQ(70, t.ShipType);
             EXPECT_EQ(100u, t.ShipDimension.DimBow_A);
             EXPECT_EQ(20u, t.ShipDimension.DimStern_B);
             EXPECT_EQ(5u, t.ShipDimension.DimPort_C);
             EXPECT_EQ(10u, t.ShipDimension.DimStarboard_D);
             EXPECT_EQ(241200u, t.Eta.Date);
             EXPECT_EQ(134500u, t.Eta.Time);
             EXPECT_DOUBLE_EQ(12.3, t.Draught);
             EXPECT_EQ(9123456u, t.IMO);
             for (enValFlagIndex f : {NAME_FLAG_INDEX, CALLSIGN_FLAG_INDEX, DEST_FLAG_INDEX, SHIPTYPE_FLAG_INDEX,
                                      SHIPDIM_FLAG_INDEX, ETA_FLAG_INDEX, DRAUGHT_FLAG_INDEX, IMO_FLAG_INDEX})
                 EXPECT_TRUE(t.validityFlag[f]) << f;
             EXPECT_FALSE(t.validityFlag[SHIPPOS_FLAG_INDEX]);
         }},
        {"static data with nothing available",
         Sentences(Msg5(empty5)),
         [](const aisTargetINFO& t) {
             for (enValFlagIndex f : {NAME_FLAG_INDEX, CALLSIGN_FLAG_INDEX, DEST_FLAG_INDEX, SHIPTYPE_FLAG_INDEX,
                                      SHIPDIM_FLAG_INDEX, ETA_FLAG_INDEX, DRAUGHT_FLAG_INDEX, IMO_FLAG_INDEX})
                 EXPECT_FALSE(t.validityFlag[f]) << f;
             EXPECT_EQ(0u, t.Eta.Date);
         }},
        {"search-and-rescue aircraft: speed in whole knots",
         Sentences(Msg9(111232511, 1500, 140, Raw(-70.25), Raw(-45.5), 1800, 12)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(9, t.LastMsg);
             EXPECT_EQ(1500u, t.Altitude);
             EXPECT_TRUE(t.validityFlag[ALTITUDE_FLAG_INDEX]);
             // Message 9 gives speed in whole knots, so 140 stays 140.0 rather than 14.0. Course
             // 1800 tenths is still 180.0 degrees.
             EXPECT_DOUBLE_EQ(140.0, t.Sog);
             EXPECT_NEAR(-45.5, t.Latitude, 1e-9);
             EXPECT_NEAR(-70.25, t.Longitude, 1e-9);
             EXPECT_DOUBLE_EQ(180.0, t.Cog);
             EXPECT_EQ(12, t.TimeStamp_UTCsec);
         }},
        {"aircraft with altitude and speed not available",
         Sentences(Msg9(111232512, 4095, 1023, Raw(1), Raw(1), 0, 0)),
         [](const aisTargetINFO& t) {
             // Altitude 4095 and speed 1023 are this message's "not available" values, so both
             // flags stay clear.
             EXPECT_FALSE(t.validityFlag[ALTITUDE_FLAG_INDEX]);
             EXPECT_FALSE(t.validityFlag[SOG_FLAG_INDEX]);
         }},
        {"class B position, southern hemisphere",
         Sentences(Msg18(b18)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(18, t.LastMsg);
             EXPECT_DOUBLE_EQ(102.2, t.Sog);
             EXPECT_NEAR(-33.75, t.Latitude, 1e-9);
             EXPECT_NEAR(-0.5, t.Longitude, 1e-9);
             EXPECT_DOUBLE_EQ(90.0, t.Cog);
             EXPECT_FALSE(t.validityFlag[TRUEHEAD_FLAG_INDEX]);
             EXPECT_FALSE(t.validityFlag[UTCSEC_FLAG_INDEX]);
         }},
        {"class B extended position",
         Sentences(Msg19(b19)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(19, t.LastMsg);
             EXPECT_EQ("SEA WITCH", std::string((const char*)t.Name));
             EXPECT_EQ(37, t.ShipType);
             EXPECT_EQ(8u, t.ShipDimension.DimBow_A);
             EXPECT_EQ(2u, t.ShipDimension.DimStarboard_D);
             EXPECT_EQ(90u, t.TrueHeading);
             EXPECT_EQ(15, t.TimeStamp_UTCsec);
             EXPECT_TRUE(t.validityFlag[SHIPPOS_FLAG_INDEX]);
         }},
        {"static data part A of 160 bits",
         Sentences(Msg24A(338000024, "NIGHT OWL")),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(24, t.LastMsg);
             EXPECT_EQ("NIGHT OWL", std::string((const char*)t.Name));
             EXPECT_TRUE(t.validityFlag[NAME_FLAG_INDEX]);
         }},
        {"static data part B",
         Sentences(Msg24B(338000025, 36, "WDA123", 6, 3, 1, 2)),
         [](const aisTargetINFO& t) {
             EXPECT_EQ(36, t.ShipType);
             EXPECT_EQ("WDA123", std::string((const char*)t.CallSign));
             EXPECT_EQ(6u, t.ShipDimension.DimBow_A);
             EXPECT_EQ(3u, t.ShipDimension.DimStern_B);
             EXPECT_TRUE(t.validityFlag[SHIPDIM_FLAG_INDEX]);
             EXPECT_FALSE(t.validityFlag[NAME_FLAG_INDEX]);
         }},
        {"static data part B with type 100 and no bow or stern",
         Sentences(Msg24B(338000026, 100, "X", 0, 0, 1, 2)),
         [](const aisTargetINFO& t) {
             EXPECT_FALSE(t.validityFlag[SHIPTYPE_FLAG_INDEX]);
             EXPECT_FALSE(t.validityFlag[SHIPDIM_FLAG_INDEX]);
         }},
    };
    // Each case must decode to AIS_OK and to exactly one valid record; only then is its own check
    // run on it.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(AIS_OK, Feed(c.sentences));
        ASSERT_EQ(1u, pool->NumOfTargets);
        EXPECT_EQ(TRUE, T().validTarget);
        c.check(T());
    }
}

// Each case goes through a full class A report so the rate decoding is tested as the decoder reads
// it. -128 must leave the flag clear with value 0 and Right FALSE, not a squared raw value.
TEST_F(AisDecode, RateOfTurnFollowsTheSquareRootLaw)
{
    struct {
        int raw;
        double value;
        BOOL right;
        bool valid;
    } const cases[] = {
        {0, 0.0, TRUE, true},
        {10, std::pow(10 / 4.733, 2), TRUE, true},
        {-10, std::pow(10 / 4.733, 2), FALSE, true},
        {126, std::pow(126 / 4.733, 2), TRUE, true},
        {127, 10.0, TRUE, true}, // faster than 10 degrees a minute, no indicator
        {-127, 10.0, FALSE, true},
        {-128, 0.0, FALSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        SetUp();
        PosA a = ClassA(1, 1000);
        a.rot = c.raw;
        ASSERT_EQ(AIS_OK, Feed(Sentences(Msg123(a))));
        EXPECT_EQ(c.valid, Flag(ROT_FLAG_INDEX));
        EXPECT_NEAR(c.value, T().Rot.Value, 1e-9);
        EXPECT_EQ(c.right, T().Rot.Right);
    }
}

TEST_F(AisDecode, SingleSentenceReportsItsFragmentCounters)
{
    // An empty sequential id and channel A give a single-fragment sentence, for which the counters
    // must both come back as 1.
    EXPECT_EQ(AIS_OK, Feed(Sentences(Msg123(ClassA(1, 5)), "", "A")));
    EXPECT_EQ(1u, total);
    EXPECT_EQ(1u, number);
    EXPECT_EQ(1u, pool->NumOfTargets);
}

TEST_F(AisDecode, NumericChannelsAndLeadingBangAreAccepted)
{
    // Sentences returns its sentences without the leading '!', so prepending one tests the form
    // real receivers send. Channel "1" tests a numeric channel.
    std::vector<std::string> s = Sentences(Msg123(ClassA(1, 7)), "", "1");
    EXPECT_EQ(AIS_OK, Feed("!" + s[0]));
    EXPECT_EQ(1u, pool->NumOfTargets);
}

TEST_F(AisDecode, BadHeadersAreRefused)
{
    int fill = 0;
    std::string p = Armor(Msg123(ClassA(1, 9)), &fill);
    // In turn: count 0, count 10, number 0, number beyond count, a two-digit sequential id,
    // channel C, fill 6, a non-numeric count and an empty fill field. The fill value Armor reports
    // is ignored; each case passes its own.
    const std::string cases[] = {
        Sentence(0, 1, "", "A", p, 0),  Sentence(10, 1, "", "A", p, 0),
        Sentence(1, 0, "", "A", p, 0),  Sentence(1, 2, "", "A", p, 0), // number beyond count
        Sentence(1, 1, "12", "A", p, 0), Sentence(1, 1, "", "C", p, 0),
        Sentence(1, 1, "", "A", p, 6),  WithChecksum("AIVDM,x,1,,A," + p + ",0"),
        WithChecksum("AIVDM,1,1,,A," + p + ","),
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(s);
        EXPECT_EQ(AIS_BAD_HEADER, Feed(s));
        EXPECT_EQ(0u, pool->NumOfTargets);
    }
}

// A class A report is 168 bits. Twenty characters give only 120, and fill 1 on the full payload
// leaves 167. Message 5 needs 424 bits, and 60 characters give 360. 'X' and space lie outside the
// six-bit armour set. Every case must be refused before it adds a target.
TEST_F(AisDecode, DamagedPayloadsAreDroppedWithoutReadingPastThem)
{
    int fill = 0;
    std::string a = Armor(Msg123(ClassA(1, 11)), &fill);
    std::string s5 = Armor(Msg5(Static5()), &fill);
    std::string b24 = Armor(Msg24A(12, "NAME"), &fill);
    struct {
        const char* name;
        std::string sentence;
    } const cases[] = {
        {"class A cut to 20 characters", Sentence(1, 1, "", "A", a.substr(0, 20), 0)},
        {"class A one bit short", Sentence(1, 1, "", "A", a, 1)},
        {"message 5 in one character", Sentence(1, 1, "", "A", "5", 0)},
        {"message 5 of 60 characters only", Sentence(1, 1, "", "A", s5.substr(0, 60), 0)},
        {"part A short of its name", Sentence(1, 1, "", "A", b24.substr(0, 20), 0)},
        {"illegal character X", Sentence(1, 1, "", "A", a.substr(0, 10) + "X" + a.substr(11), 0)},
        {"illegal character space", Sentence(1, 1, "", "A", a.substr(0, 10) + " " + a.substr(11), 0)},
        {"empty payload", Sentence(1, 1, "", "A", "", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIS_BAD_HEADER, Feed(c.sentence));
        EXPECT_EQ(0u, pool->NumOfTargets);
    }
}

TEST_F(AisDecode, MessagesNotReadHereAreIgnored)
{
    Bits b4;
    // Six-bit type 4, two-bit repeat, 30-bit identity, then zero fields. The decoder accepts the
    // sentence with AIS_OK but must not store a target for it.
    b4.U(4, 6).U(0, 2).U(2442000, 30).U(0, 64).U(0, 64).U(0, 2);
    EXPECT_EQ(AIS_OK, Feed(Sentences(b4)));
    // A reserved part number of message 24 would otherwise wipe part B's fields.
    EXPECT_EQ(AIS_OK, Feed(Sentences(Msg24B(13, 36, "CS", 1, 1, 1, 1, 2))));
    EXPECT_EQ(0u, pool->NumOfTargets);
}

TEST_F(AisDecode, SentenceCheckAndPayloadLocator)
{
    std::string body = Sentences(Msg123(ClassA(1, 15)))[0];
    std::string good = "!" + body + "\r\n";
    enCode_ais kind = AIS_CODE_NONE;
    std::string s = good;
    EXPECT_EQ(AIS_OK, ais_MsgCheck(s.data(), &kind));
    EXPECT_EQ(AIS_CODE_VDM, kind);

    std::string bad = good;
    // The character before "\r\n" is the last checksum digit. Toggling it between '0' and '1'
    // always changes it, so the sum must mismatch.
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    EXPECT_EQ(AIS_BAD_CHECKSUM, ais_MsgCheck(bad.data(), &kind)); // no "?" to repair: still a mismatch

    // A sentence with no '*' gives AIS_NO_CHECKSUM. One that isn't '!AIVDM' or has no terminator
    // is not acceptable. A non-hex sum like "G1" is a bad checksum.
    std::string noSum = "!AIVDM,1,1,,A,13aG,0\r\n";
    EXPECT_EQ(AIS_NO_CHECKSUM, ais_manager::AISManager::ais_ApprovedSentence(noSum.c_str()));
    EXPECT_EQ(AIS_NOT_ACCEPTABLE, ais_manager::AISManager::ais_ApprovedSentence("$GPGGA,1*00\r\n"));
    EXPECT_EQ(AIS_NOT_ACCEPTABLE, ais_manager::AISManager::ais_ApprovedSentence("!AIVDM,1,1"));
    EXPECT_EQ(AIS_BAD_CHECKSUM, ais_manager::AISManager::ais_ApprovedSentence("!AIVDM,1*G1\r\n"));

    // "<" sent as "?" by some receivers: the check repairs it.
    int fill = 0;
    std::string p = Armor(Msg123(ClassA(1, 15)), &fill);
    // If the payload has no '<', one is planted at index 5. Sentence then sums the text with '<',
    // and the '?' is written only afterwards. The check can pass only by turning '?' back into '<'
    // in place, which the find on the next lines confirms.
    size_t lt = p.find('<');
    std::string withLt = p;
    if (lt == std::string::npos) {
        withLt[5] = '<';
        lt = 5;
    }
    std::string sent = "!" + Sentence(1, 1, "", "A", withLt, 0) + "\r\n";
    // ",A," first matches the channel field of the header, so adding 3 + lt lands on the payload
    // character at lt.
    sent[sent.find(",A,") + 3 + lt] = '?';
    EXPECT_EQ(AIS_OK, ais_MsgCheck(sent.data(), &kind));
    EXPECT_NE(std::string::npos, sent.find('<'));

    char* payload = nullptr;
    std::string loc = good;
    // payload is set through a reference to point at the encapsulated field. It is compared only
    // over p's length, so whatever follows it in the buffer doesn't count.
    ASSERT_EQ(AIS_OK, ais_manager::AISManager::ais_GetEncaplsulatedString(loc.data(), payload));
    EXPECT_EQ(0, std::strncmp(payload, p.c_str(), p.size()));
}

} // namespace

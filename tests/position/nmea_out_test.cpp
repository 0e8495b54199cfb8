// NMEA output read back with a parser written here from the NMEA 0183
// sentence layouts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "core/h_items.h"
#include "kernel/l_queue.h"
#include "navdata/navstore_fixture.h"
#include "geo/nv_calc.h"
#include "position/t_nmea.h"
#include "platform/p_ids.h"
#include "position/t_nmea_out.h"
#include "support/t_support.h"

namespace {

// One parsed sentence. talker is the first two characters of the address field and type the next
// three. fields are the comma-separated values after the address. raw is the whole line from '$'
// through the two checksum digits, without CR LF.
struct Sentence {
    std::string talker, type;
    std::vector<std::string> fields;
    std::string raw;
};

// Fields per sentence type, after the address field.
const std::map<std::string, size_t> kFieldCounts = {
    {"DPT", 2}, {"HDG", 5}, {"HDT", 2}, {"RMC", 11}, {"GGA", 14}, {"ZDA", 6},
    {"GLL", 6}, {"VTG", 8}, {"MTW", 2}, {"RMB", 13}, {"APB", 14}, {"BWR", 12},
};

// Splits a stream of sentences; every one must be well formed.
std::vector<Sentence> ParseStream(const std::string& text)
{
    // Any sentence that fails a format check is reported as a test failure. Those with a bad start
    // or a misplaced '*' are dropped; the rest are still returned so later expectations can name
    // them.
    std::vector<Sentence> out;
    size_t pos = 0;
    while (pos < text.size()) {
        // Each sentence must end in CR LF; a trailing fragment without it fails the test and stops
        // the scan.
        const size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "unterminated: " << text.substr(pos);
        if (end == std::string::npos)
            break;
        const std::string s = text.substr(pos, end - pos);
        pos = end + 2;
        // The NMEA 0183 limit of 82 characters counts '$' and CR LF; s already holds the '$', so
        // only the two terminator bytes are added.
        EXPECT_LE(s.size() + 2, 82u) << s;
        EXPECT_EQ(s[0], '$') << s;
        const size_t star = s.rfind('*');
        // The '*' must be followed by exactly two checksum digits, so it sits three characters
        // from the end.
        EXPECT_EQ(star, s.size() - 3) << s;
        if (s[0] != '$' || star != s.size() - 3)
            continue;
        // The checksum is the XOR of every character strictly between '$' and '*', and each of
        // those must be printable and neither delimiter.
        unsigned sum = 0;
        for (size_t i = 1; i < star; i++) {
            EXPECT_TRUE(s[i] >= 0x20 && s[i] <= 0x7E && s[i] != '$' && s[i] != '*') << s;
            sum ^= (unsigned char)s[i];
        }
        const std::string hex = s.substr(star + 1);
        // Checksum digits must be uppercase hex.
        EXPECT_TRUE(isxdigit(hex[0]) && isxdigit(hex[1]) && !islower(hex[0]) && !islower(hex[1])) << s;
        EXPECT_EQ(std::stoul(hex, nullptr, 16), sum) << s;
        Sentence sen;
        sen.raw = s;
        std::string body = s.substr(1, star - 1);
        size_t p = 0;
        std::vector<std::string> parts;
        // Splits on every comma and keeps empty fields, so "INDPT,," yields the parts "INDPT", ""
        // and "". That is two fields after the address, as DPT requires.
        for (;;) {
            const size_t c = body.find(',', p);
            parts.push_back(body.substr(p, c == std::string::npos ? std::string::npos : c - p));
            if (c == std::string::npos)
                break;
            p = c + 1;
        }
        // The address is two talker characters followed by a three-letter type.
        EXPECT_EQ(parts[0].size(), 5u) << s;
        sen.talker = parts[0].substr(0, 2);
        sen.type = parts[0].substr(2);
        sen.fields.assign(parts.begin() + 1, parts.end());
        // An unknown type or a wrong field count fails the test, but the sentence is still
        // returned.
        auto it = kFieldCounts.find(sen.type);
        EXPECT_NE(it, kFieldCounts.end()) << s;
        if (it != kFieldCounts.end()) {
            EXPECT_EQ(sen.fields.size(), it->second) << s;
        }
        out.push_back(sen);
    }
    return out;
}

// "DDMM.MMMM" or "DDDMM.MMMM" with its hemisphere, to degrees.
double Coordinate(const std::string& v, const std::string& hemi, int degDigits)
{
    // The point must come after the degree digits and two minute digits: "5130.0000" with two
    // degree digits has it at index 4.
    EXPECT_EQ(v.find('.'), (size_t)degDigits + 2) << v;
    const double deg = std::stod(v.substr(0, degDigits));
    const double min = std::stod(v.substr(degDigits));
    EXPECT_LT(min, 60.0) << v;
    // "5130.0000" gives 51 degrees plus 30.0/60, i.e. 51.5. "00007.3800" with three degree digits
    // gives 7.38/60 = 0.123, negated for "W".
    const double d = deg + min / 60.0;
    return hemi == "S" || hemi == "W" ? -d : d;
}

// Collects what the unit queues on channel 2 while it transmits.
class Capture {
public:
    // The queue is purged first so bytes left from earlier work are not captured. A background
    // thread then polls it with a two-tick wait, appending each byte under the mutex and counting
    // every round whether a byte came or not.
    Capture()
    {
        L_QUEUE_Purge(Q_TRANSMIT_UART2);
        thread_ = std::thread([this] {
            while (!stop_) {
                BYTE b;
                if (L_QUEUE_GetWaitTicks(Q_TRANSMIT_UART2, &b, 2) == 0) {
                    std::lock_guard<std::mutex> l(m_);
                    text_ += (char)b;
                }
                ++rounds_;
            }
        });
    }
    ~Capture()
    {
        // The thread checks stop_ once per round, so the join waits for at most the round in
        // progress.
        stop_ = true;
        thread_.join();
    }
    // Everything sent so far, once the queue is empty.
    std::string Take()
    {
        // First waits for the unit's queue to drain; the lines below then wait for the reader to
        // finish the round that may still hold the last byte.
        tsupport::WaitUntil([] { return L_QUEUE_Inquire(Q_TRANSMIT_UART2) == 0; }, 2000);
        // The round that took the last byte has put it in once a round
        // ends after the queue was seen empty.
        const U32 seen = rounds_;
        tsupport::WaitUntil([&] { return rounds_ > seen; }, 2000);
        std::lock_guard<std::mutex> l(m_);
        std::string s;
        // Swapping empties the buffer, so each Take returns only what arrived since the previous
        // one.
        s.swap(text_);
        return s;
    }

private:
    std::atomic<bool> stop_{false};
    // Counts completed polls; Take compares it before and after to know that one full poll has
    // passed.
    std::atomic<U32> rounds_{0};
    std::mutex m_;
    std::string text_;
    std::thread thread_;
};

constexpr U32 kTime = 1700000000; // 2023-11-14 22:13:20 UTC
// Own position at 51.5 N and 0.123 W, with negative longitude meaning west. The RMC, GGA and GLL
// fields must convert back to these within 1e-5 degrees.
constexpr double kLat = 51.5, kLon = -0.123;

class NmeaOutTest : public NavStoreTest {
protected:
    void SetUp() override
    {
        NavStoreTest::SetUp();
        // State 0 makes the next transmit call the first phase of the four-call cycle that
        // SchedulePerPhase pins down.
        g_NmeaTask.nState = 0;
        // The 1.5 E deviation reappears as the HDG deviation fields.
        T_NMEA_vSetMagDeviation(1.5f, 'E');
        // "SNOE" switches the output on; NothingWithOutputOff shows that with it off nothing is
        // queued.
        SetBool("SNOE", TRUE);
        SetBool("SNGE", TRUE);
        SetBool("SNNE", TRUE);
        // Talker setting 0 gives the "IN" talker and setting 1 gives "GP". A zero zone and no
        // daylight saving make ZDA report "00","00" and leave times in UTC.
        H_DATABASE_bUpdateValueU32(FCID_SNTP, 0, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SDST, 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SLTZ, 0, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
        SetPosition(kLat, kLon);
        H_DATABASE_bUpdateValueU32(FCID_IDTM, kTime, P_NORMAL);
        SetFloat("IHDG", 123.4f);
        // 5 m/s is 5 × 3600 / 1852 ≈ 9.72 knots in RMC and 18.0 km/h in VTG.
        SetFloat("ISPD", 5.0f); // m/s
        // A variation of -2.0 is sent as "2.0","W". Applied to the true values it turns 123.4 into
        // magnetic 125.4 in VTG, and bearing 47.5 into 49.5 in BWR.
        SetFloat("IMGV", -2.0f);
        SetFloat("IHDC", 120.0f);
        SetFloat("IHDM", 121.0f);
        // Seven satellites are expected as the two-digit "07" in GGA.
        H_DATABASE_bUpdateValueU32(FCID_ISAN, 7, P_NORMAL);
        SetFloat("IHDP", 1.2f);
        SetFloat("IALT", 12.0f);
        // DPT is expected as "9.5","0.5": the depth 10.0 less the 0.5 offset, followed by the
        // offset itself.
        SetFloat("IDEP", 10.0f);
        SetFloat("SDPO", 0.5f);
        SetFloat("ITMP", 14.0f);
    }

    static void SetBool(const char* k, BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(Key(k), v, P_NORMAL); }
    static void SetFloat(const char* k, float v) { H_DATABASE_bUpdateValueFloat(Key(k), v, P_NORMAL); }
    static FOURCHARID Key(const char* k) { return H_ITEMS_KeyFromText(k); }
    static void SetPosition(double lat, double lon)
    {
        POSITION pos{lat, lon};
        POINT pt;
        // Positions are stored as grid coordinates, y into the latitude item and x into the
        // longitude item. A failed ASSERT here returns only from this helper.
        ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, pt.y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, pt.x, P_NORMAL);
    }

    // Navigation from waypoint "orig" to "dest" at 51.6 N 0.2 W.
    void StartNavigation(const char* orig, const char* dest, float xteNm, float dtgNm)
    {
        POSITION pos{51.6, -0.2};
        POINT pt;
        nv_DegrToMeter(&pos, &pt);
        // The origin lies 1000 grid units south and west of the destination; only the names and
        // the destination's coordinates are read back.
        const WAYPOINT wo = Wpt(orig, pt.x - 1000, pt.y - 1000), wd = Wpt(dest, pt.x, pt.y);
        const U16 o = T_NAV_nAddWaypoint(&wo, TRUE);
        const U16 d = T_NAV_nAddWaypoint(&wd, TRUE);
        // T_NAV_nAddWaypoint returns NAV_ID_NONE when it cannot add the waypoint.
        ASSERT_NE(o, NAV_ID_NONE);
        ASSERT_NE(d, NAV_ID_NONE);
        H_DATABASE_bUpdateValueU32(FCID_INIP, 1, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IOWP, o, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDWP, d, P_NORMAL);
        SetFloat("ITRK", 45.0f);
        // Cross track and distance items are kept in metres, 1852 per nautical mile, so 0.5 nm is
        // stored as 926 and read back as "0.500".
        SetFloat("IXTE", xteNm * 1852.0f);
        SetFloat("IBRG", 47.5f);
        SetFloat("IDTG", dtgNm * 1852.0f);
        // 2.0 m/s comes out in RMB as 2.0 × 3600 / 1852 ≈ 3.89, written "3.9".
        SetFloat("IDCV", 2.0f);
        SetBool("IACE", FALSE);
        SetBool("IPPD", TRUE);
    }

    // Sentences of four calls, one list per phase.
    std::vector<std::vector<Sentence>> FourSeconds()
    {
        std::vector<std::vector<Sentence>> phases;
        for (int i = 0; i < 4; i++) {
            // Each call sends one phase. Take waits until that phase's bytes are all read, so the
            // phases never mix.
            T_NMEA_vHandleTransmit();
            phases.push_back(ParseStream(cap.Take()));
        }
        return phases;
    }

    static std::vector<std::string> Types(const std::vector<Sentence>& s)
    {
        std::vector<std::string> t;
        for (const Sentence& x : s)
            t.push_back(x.type);
        return t;
    }

    // Returns the first sentence of the type, or nullptr if there is none. The pointer refers into
    // s and is valid only while s lives.
    static const Sentence* Find(const std::vector<Sentence>& s, const std::string& type)
    {
        for (const Sentence& x : s)
            if (x.type == type)
                return &x;
        return nullptr;
    }

    // Members are built before SetUp runs, so capture starts and purges the queue before any test
    // setting is made.
    Capture cap;
};

using V = std::vector<std::string>;

TEST_F(NmeaOutTest, SchedulePerPhase)
{
    StartNavigation("HOME", "BUOY", 0.5f, 3.0f);
    const auto phases = FourSeconds();
    // DPT, HDG and HDT go out on every call. APB, BWR and MTW go out on even phases and RMB and
    // RMC on odd ones. GLL and VTG appear only on phase 0, and GGA and ZDA only on phase 2.
    EXPECT_EQ(Types(phases[0]), (V{"DPT", "HDG", "HDT", "APB", "BWR", "GLL", "VTG", "MTW"}));
    EXPECT_EQ(Types(phases[1]), (V{"DPT", "HDG", "HDT", "RMB", "RMC"}));
    EXPECT_EQ(Types(phases[2]), (V{"DPT", "HDG", "HDT", "APB", "BWR", "GGA", "ZDA", "MTW"}));
    EXPECT_EQ(Types(phases[3]), (V{"DPT", "HDG", "HDT", "RMB", "RMC"}));
    for (const auto& p : phases)
        for (const Sentence& s : p)
            EXPECT_EQ(s.talker, "IN");
}

TEST_F(NmeaOutTest, FieldsReadBackAsWritten)
{
    StartNavigation("HOME", "BUOY", 0.5f, 3.0f);
    auto phases = FourSeconds();
    const Sentence* rmc = Find(phases[1], "RMC");
    ASSERT_NE(rmc, nullptr);
    const V& f = rmc->fields;
    // RMC time and date come from kTime as hhmmss and ddmmyy, unshifted because the zone is zero.
    EXPECT_EQ(f[0], "221320");
    EXPECT_EQ(f[1], "A");
    EXPECT_NEAR(Coordinate(f[2], f[3], 2), kLat, 1e-5);
    EXPECT_NEAR(Coordinate(f[4], f[5], 3), kLon, 1e-5);
    EXPECT_NEAR(std::stod(f[6]), 5.0 * 3600 / 1852, 0.05);
    EXPECT_EQ(f[7], "123.4");
    EXPECT_EQ(f[8], "141123");
    EXPECT_EQ(f[9], "2.0");
    EXPECT_EQ(f[10], "W");

    const Sentence* gga = Find(phases[2], "GGA");
    ASSERT_NE(gga, nullptr);
    EXPECT_EQ(gga->fields[0], "221320");
    EXPECT_NEAR(Coordinate(gga->fields[1], gga->fields[2], 2), kLat, 1e-5);
    // From the quality indicator on, the fields are: fix quality from IPFI, satellites, HDOP,
    // altitude with its unit, then four empty fields.
    EXPECT_EQ((V(gga->fields.begin() + 5, gga->fields.end())), (V{"1", "07", "1.2", "12.0", "M", "", "", "", ""}));

    // ZDA carries the time, day, month, four-digit year and the zone's hours and minutes.
    EXPECT_EQ(Find(phases[2], "ZDA")->fields, (V{"221320", "14", "11", "2023", "00", "00"}));
    const Sentence* gll = Find(phases[0], "GLL");
    EXPECT_EQ((V(gll->fields.begin() + 4, gll->fields.end())), (V{"221320", "A"}));
    EXPECT_EQ(Find(phases[0], "VTG")->fields[2], "125.4");
    EXPECT_EQ(Find(phases[0], "VTG")->fields[7], "K");
    EXPECT_NEAR(std::stod(Find(phases[0], "VTG")->fields[6]), 18.0, 0.05);
    EXPECT_EQ(Find(phases[0], "DPT")->fields, (V{"9.5", "0.5"}));
    EXPECT_EQ(Find(phases[0], "MTW")->fields, (V{"14.0", "C"}));
    EXPECT_EQ(Find(phases[0], "HDT")->fields, (V{"120.0", "T"}));
    EXPECT_EQ(Find(phases[0], "HDG")->fields, (V{"121.0", "1.5", "E", "2.0", "W"}));

    const V& rmb = Find(phases[1], "RMB")->fields;
    // A positive cross track of 0.5 nm is reported as "0.500" with steer "L";
    // CrossTrackAndDistanceCaps shows a negative one as "R".
    EXPECT_EQ((V(rmb.begin(), rmb.begin() + 5)), (V{"A", "0.500", "L", "HOME", "BUOY"}));
    EXPECT_NEAR(Coordinate(rmb[5], rmb[6], 2), 51.6, 1e-5);
    EXPECT_NEAR(Coordinate(rmb[7], rmb[8], 3), -0.2, 1e-5);
    // Range 3.000 nm, bearing 47.5 and the closing speed of 3.9 knots derived from IDCV.
    EXPECT_EQ((V(rmb.begin() + 9, rmb.end())), (V{"3.000", "47.5", "3.9", "A"}));
    // APB repeats the 0.500 nm cross track, the 45.0 track from ITRK and the 47.5 bearing, and
    // names only the destination.
    EXPECT_EQ(Find(phases[0], "APB")->fields,
              (V{"A", "A", "0.500", "L", "N", "V", "A", "45.0", "T", "BUOY", "47.5", "T", "47.5", "T"}));
    const V& bwr = Find(phases[0], "BWR")->fields;
    EXPECT_EQ(bwr[0], "221320");
    // Bearing 47.5 true and 49.5 magnetic, distance 3.000 nautical miles, then the destination
    // name.
    EXPECT_EQ((V(bwr.begin() + 5, bwr.end())), (V{"47.5", "T", "49.5", "M", "3.000", "N", "BUOY"}));
}

TEST_F(NmeaOutTest, NothingWithOutputOff)
{
    StartNavigation("HOME", "BUOY", 0.5f, 3.0f);
    // Turning "SNOE" off after navigation has started must silence every phase.
    SetBool("SNOE", FALSE);
    for (int i = 0; i < 4; i++)
        T_NMEA_vHandleTransmit();
    EXPECT_EQ(cap.Take(), "");
}

TEST_F(NmeaOutTest, VoidFormsWithoutFix)
{
    H_DATABASE_vInit(); // "SDST" never written
    SetBool("SNOE", TRUE);
    SetBool("SNGE", TRUE);
    H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
    SetPosition(kLat, kLon);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, kTime, P_NORMAL);
    SetFloat("IHDG", 1);
    SetFloat("ISPD", 1);
    SetFloat("IHDC", 120.0f);
    std::string all;
    for (int i = 0; i < 4; i++) {
        T_NMEA_vHandleTransmit();
        all += cap.Take();
    }
    // The parse still checks format, checksum and field counts. Its result is not needed because
    // the bodies are searched in the raw text.
    ParseStream(all);
    // Each body is matched up to its '*', so empty fields and void statuses must appear exactly,
    // in whichever of the four phases the sentence came.
    for (const char* body : {"INDPT,,", "INHDG,,,V,,V", "INHDT,,T", "INGLL,,,,,,V", "INVTG,,T,,M,,N,,K", "INMTW,,",
                             "INRMC,,V,,,,,,,,,", "INGGA,,,,,,0,,,,,,,,", "INZDA,,,,,,"})
        EXPECT_NE(all.find(std::string("$") + body + "*"), std::string::npos) << body;
}

TEST_F(NmeaOutTest, HeadingSentencesNeedTheirCompassItems)
{
    // A fresh dictionary without the compass items.
    H_DATABASE_vInit();
    SetBool("SNOE", TRUE);
    SetBool("SNGE", TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SDST, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
    SetPosition(kLat, kLon);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, kTime, P_NORMAL);
    SetFloat("IHDG", 1);
    SetFloat("ISPD", 1);
    // One call is enough here because HDT, HDG and GLL all go out on the first phase.
    T_NMEA_vHandleTransmit();
    const auto s = ParseStream(cap.Take());
    // Without the compass items the heading sentences go out empty, while GLL's status stays "A".
    EXPECT_EQ(Find(s, "HDT")->raw.substr(0, 10), "$INHDT,,T*");
    EXPECT_EQ(Find(s, "HDG")->raw.substr(0, 14), "$INHDG,,,V,,V*");
    EXPECT_EQ(Find(s, "GLL")->fields.back(), "A");
}

TEST_F(NmeaOutTest, ZoneAndDaylightSavingInZda)
{
    struct Case {
        S32 zone;
        U32 dst;
        V want;
    } cases[] = {
        {-330, 0, {"-05", "30"}},
        {60, 1, {"02", "00"}},
        {-60, 1, {"00", "00"}},
        {345, 0, {"05", "45"}},
    };
    // The zone item is in minutes and a set daylight flag adds 60. So 60 + 60 gives "02","00" and
    // -60 + 60 gives "00","00", while -330 is written "-05","30" with unsigned minutes.
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID_SLTZ, c.zone, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SDST, c.dst, P_NORMAL);
        // Resetting the state puts ZDA's phase back at index 2 for every case.
        g_NmeaTask.nState = 0;
        const auto phases = FourSeconds();
        const V& f = Find(phases[2], "ZDA")->fields;
        EXPECT_EQ((V(f.begin() + 4, f.end())), c.want) << c.zone;
    }
}

TEST_F(NmeaOutTest, CrossTrackAndDistanceCaps)
{
    StartNavigation("A", "B", -12.5f, 1500.0f);
    const auto phases = FourSeconds();
    const V& rmb = Find(phases[1], "RMB")->fields;
    // RMB caps cross track at 9.99 and range at 999.9, while APB and BWR below carry the full 12.5
    // and 1500.
    EXPECT_EQ(rmb[1], "9.990");
    EXPECT_EQ(rmb[2], "R");
    EXPECT_EQ(rmb[9], "999.900");
    EXPECT_EQ(Find(phases[0], "APB")->fields[2], "12.500");
    EXPECT_EQ(Find(phases[0], "BWR")->fields[9], "1500.000");
}

TEST_F(NmeaOutTest, TalkerGpChangesAddressAndChecksum)
{
    StartNavigation("HOME", "BUOY", 0.5f, 3.0f);
    const auto in = FourSeconds();
    // Talker setting 1 switches the address to "GP".
    H_DATABASE_bUpdateValueU32(FCID_SNTP, 1, P_NORMAL);
    const auto gp = FourSeconds();
    for (int p = 0; p < 4; p++) {
        ASSERT_EQ(in[p].size(), gp[p].size());
        for (size_t i = 0; i < gp[p].size(); i++) {
            EXPECT_EQ(gp[p][i].talker, "GP");
            // With "$IN" or "$GP" dropped at the front and the two checksum digits dropped at the
            // end, the rest must be identical.
            EXPECT_EQ(gp[p][i].raw.substr(3, gp[p][i].raw.size() - 5), in[p][i].raw.substr(3, in[p][i].raw.size() - 5));
            // The checksums must change because the talker letters enter the XOR, and 'I'^'N'
            // differs from 'G'^'P'.
            EXPECT_NE(gp[p][i].raw.substr(gp[p][i].raw.size() - 2), in[p][i].raw.substr(in[p][i].raw.size() - 2));
        }
    }
    // An unknown talker setting falls back to "IN".
    H_DATABASE_bUpdateValueU32(FCID_SNTP, 7, P_NORMAL);
    // Only one phase is checked; whichever it is, every sentence in it must carry "IN".
    T_NMEA_vHandleTransmit();
    for (const Sentence& s : ParseStream(cap.Take()))
        EXPECT_EQ(s.talker, "IN");
}

TEST_F(NmeaOutTest, LongestNamesStillFitAndCannotBreakFields)
{
    // Eleven characters with field and sentence delimiters among them.
    StartNavigation("AB,CD*EF$GH", "WWWWWWWWWWW", -9.0f, 999.0f);
    // A three-digit bearing and track, a negative closing speed and a position near the south and
    // west extremes make the numeric fields as wide as they get.
    SetFloat("IBRG", 359.9f);
    SetFloat("ITRK", 359.9f);
    SetFloat("IDCV", -99.0f);
    SetPosition(-79.5, -179.99);
    const auto phases = FourSeconds(); // the parser checks length and field counts
    const V& rmb = Find(phases[1], "RMB")->fields;
    // The origin name reaches RMB without any delimiter, so the fields split cleanly, and its
    // first two characters survive.
    EXPECT_EQ(rmb[3].find_first_of(",*$"), std::string::npos);
    EXPECT_EQ(rmb[3].substr(0, 2), "AB");
    EXPECT_EQ(rmb[4].substr(0, 3), "WWW");
    // APB carries the eleven-character destination name unchanged.
    EXPECT_EQ(Find(phases[0], "APB")->fields[9], "WWWWWWWWWWW");
}

TEST_F(NmeaOutTest, UnicodeLanguageSendsPlaceholderNames)
{
    StartNavigation("HOME", "BUOY", 0.5f, 3.0f);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    const auto phases = FourSeconds();
    // The setting is turned back before any check, so a failed expectation cannot leave it on for
    // later tests.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    // Under the Unicode setting, waypoint names are replaced by fixed placeholders.
    EXPECT_EQ(Find(phases[1], "RMB")->fields[3], "PREV_WPT");
    EXPECT_EQ(Find(phases[1], "RMB")->fields[4], "NEXT_WPT");
    EXPECT_EQ(Find(phases[0], "APB")->fields[9], "NEXT_WPT");
    EXPECT_EQ(Find(phases[0], "BWR")->fields[11], "NEXT_WPT");
}

TEST(NmeaPrintPosition, MinutesCarryIntoDegrees)
{
    struct Case {
        POSITION pos;
        const char* want;
    } cases[] = {
        {{51.5, -0.123}, "5130.0000,N,00007.3800,W,"},
        {{49.9999999, 9.99999999}, "5000.0000,N,01000.0000,E,"},
        {{-0.00001, 179.999999}, "0000.0006,S,17959.9999,E,"},
        {{0.0, 0.0}, "0000.0000,N,00000.0000,E,"},
        {{-89.99999999, -180.0}, "9000.0000,S,18000.0000,W,"},
    };
    // 49.9999999 gives 59.999994 minutes, which rounds to 60.0000 and must carry into 50 degrees.
    // 179.999999 gives 59.99994, which rounds down to 59.9999 and stays.
    for (const Case& c : cases) {
        // The longest expected text, "9000.0000,S,18000.0000,W,", is 25 characters, so 26 leaves
        // room for the terminator.
        char text[26];
        T_NMEA_vPrintPosition(c.pos, text);
        EXPECT_STREQ(text, c.want) << c.pos.lat << " " << c.pos.lon;
    }
}

} // namespace

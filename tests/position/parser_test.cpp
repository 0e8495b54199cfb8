/*
 * Checks the NMEA parser by handing it sentences through the PositionTest fixture and reading back
 * what changed: dictionary items, the view-update semaphore, port fields, mailbox messages and
 * bytes captured on the UARTs. Sentences go to Parse without the leading "$" and mostly without a
 * checksum. Loops over several inputs reset the dictionary or parser state per case so one case's
 * writes cannot satisfy the next. ParserWrites subscribes a mailbox to the parser's items so the
 * exact items a sentence wrote, in order, can be compared.
 */
#include <cmath>

#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "geo/nv_calc.h"
#include "p_support.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

using namespace ptest;

namespace {

class Parser : public PositionTest {};

// Expected ILAT values come from the same degree-to-map-metre conversion, so they are compared
// exactly rather than within a tolerance.
S32 MapY(double lat, double lon)
{
    POSITION p = {lat, lon};
    POINT pt;
    nv_DegrToMeter(&p, &pt);
    return pt.y;
}

TEST_F(Parser, RmcVariantsPublishPositionSpeedAndTime)
{
    // 4807.038 N is 48 + 7.038/60 = 48.1173 degrees and 01131.000 E is 11 + 31/60 = 11.5167; 22.4
    // knots is 22.4 × 1852 / 3600, about 11.52 m/s.
    const char* cases[] = {
        "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230324,003.1,W",          // 11 fields
        "GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230324,003.1,W,A",        // 12 fields
        "GLRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230324,,,A,V",         // 13 fields
    };
    for (const char* c : cases) {
        H_DATABASE_vInit();
        ext->eGPSType = GPS_TYPE_UBLOX;
        // The checksum is computed over the body and appended after "*".
        Parse(ext, std::string(c) + "*" + Checksum(c));
        EXPECT_EQ(MapY(48.1173, 11.516666666), S32Item("ILAT")) << c;
        EXPECT_NEAR(22.4 * 1852 / 3600, FloatItem("ISOG"), 0.01) << c;
        EXPECT_NEAR(84.4f, FloatItem("IHDG"), 0.01) << c;
        EXPECT_EQ(1711197319u, U32Item("IDTM")) << c; // 2024-03-23 12:35:19 UTC
        EXPECT_EQ(1213461000u, U32Item("STDB")) << c;
    }
}

TEST_F(Parser, RmcWithStatusVPublishesNothing)
{
    Parse(in, "GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230324,003.1,W");
    for (const char* k : {"ILAT", "ILON", "ISOG", "IHDG", "IDTM"})
        EXPECT_FALSE(Has(k)) << k;
}

TEST_F(Parser, RmcEmptyCourseKeepsHeading)
{
    ext->eGPSType = GPS_TYPE_UBLOX;
    // IHDG is seeded at 200 under the external GPS source, so an empty course field must leave it
    // as it was.
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 200.0f, P_EXTERNAL_GPS, D_HEADING, nullptr, 4);
    Parse(ext, "GPRMC,123519,A,4807.038,N,01131.000,E,5.0,,230324,,");
    EXPECT_FLOAT_EQ(200.0f, FloatItem("IHDG"));
}

BOOLEAN ChartShown(void) { return TRUE; }
BOOLEAN ChartNotShown(void) { return FALSE; }

// The chart follows the boat only through this request: a chart image that
// still covers the pane publishes no new frame of its own.
TEST_F(Parser, DatedRmcRedrawsAChartOnScreen)
{
    struct Case {
        NMEA_CHART_SHOWN_FN hook;
        const char* sentence;
        bool redraw;
    } cases[] = {
        {ChartShown, "GPRMC,123519,A,4807.038,N,01131.000,E,6.0,045.0,230324,,", true},
        {ChartShown, "GPRMC,123520,A,4807.040,N,01131.002,E,6.0,045.0,230324,,", true}, // every second, not once
        {ChartNotShown, "GPRMC,123521,A,4807.042,N,01131.004,E,6.0,045.0,230324,,", false},
        {nullptr, "GPRMC,123522,A,4807.044,N,01131.006,E,6.0,045.0,230324,,", false},
        {ChartShown, "GPRMC,123523,A,4807.046,N,01131.008,E,6.0,045.0,,,", false},   // no date
        {ChartShown, "GPRMC,123524,V,4807.048,N,01131.010,E,6.0,045.0,230324,,", false}, // no fix
    };
    for (const Case& c : cases) {
        T_NMEA_vSetChartShownHook(c.hook);
        // Back to pending before each case, so a signal seen afterwards came from this sentence
        // alone.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        Parse(in, c.sentence);
        EXPECT_EQ(c.redraw, L_SEMA_bSignalled(SEMA_VIEW_UPDATE) == TRUE) << c.sentence;
    }
    // Hook and semaphore are restored so later tests start from the fixture's state.
    T_NMEA_vSetChartShownHook(nullptr);
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
}

// The GPS diagnostic view shows each fix as it comes (and its loss); other
// views are not redrawn by it.
TEST_F(Parser, EachFixRedrawsTheDiagnosticViewOnScreen)
{
    struct Case {
        LAYER_ID view;
        const char* sentence;
        bool redraw;
    } cases[] = {
        {DIAGNOSTIC_GPS_CARTOGRAPHY, "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true},
        {DIAGNOSTIC_GPS_CARTOGRAPHY, "GPGGA,123520,4807.040,N,01131.002,E,1,08,0.9,545.4,M,46.9,M,,", true},
        {DIAGNOSTIC_GPS_CARTOGRAPHY, "GPRMC,123521,A,4807.042,N,01131.004,E,6.0,045.0,230324,,", true},
        {DIAGNOSTIC_GPS_CARTOGRAPHY, "GPGGA,123522,,,,,0,00,,,M,,M,,", true}, // the fix lost
        {DIAGNOSTIC_SELF_TEST, "GPGGA,123523,4807.044,N,01131.006,E,1,08,0.9,545.4,M,46.9,M,,", false},
    };
    for (const Case& c : cases) {
        // CVEW is set to the case's view before the sentence arrives.
        H_DATABASE_bUpdateValueS32(FCID_CVEW, c.view, P_NORMAL);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        Parse(in, c.sentence);
        EXPECT_EQ(c.redraw, L_SEMA_bSignalled(SEMA_VIEW_UPDATE) == TRUE) << c.sentence;
    }
    L_SEMA_SetPending(SEMA_VIEW_UPDATE);
}

TEST_F(Parser, MalformedPositionsAreNotPublished)
{
    const char* cases[] = {
        "GPGGA,1,5,N,00400.000,E,1,08,0.9,10,M,,,,",          // field too short
        "GPGGA,1,4960.000,N,00400.000,E,1,08,0.9,10,M,,,,",   // minutes 60
        "GPGGA,1,9100.000,N,00400.000,E,1,08,0.9,10,M,,,,",   // latitude 91
        "GPGGA,1,4500.000,N,18100.000,E,1,08,0.9,10,M,,,,",   // longitude 181
        "GPGGA,1,45x0.000,N,00400.000,E,1,08,0.9,10,M,,,,",   // not a digit
        "GPGGA,1,4500.nan,N,00400.000,E,1,08,0.9,10,M,,,,",   // not a number
        "GPGGA,1,4500.000,X,00400.000,E,1,08,0.9,10,M,,,,",   // hemisphere
    };
    for (const char* c : cases) {
        // IPFI must stay 0 too: a position that fails to parse does not count as a fix.
        H_DATABASE_vInit();
        Parse(in, c);
        EXPECT_FALSE(Has("ILAT")) << c;
        EXPECT_EQ(0u, U32Item("IPFI")) << c;
    }
}

TEST_F(Parser, GgaFixWithoutSatellitesReportsTwelve)
{
    // Quality 1 with a satellite count of 00 must report 12 satellites.
    Parse(in, "GPGGA,120000,5230.000,N,00400.000,E,1,00,0.9,12.5,M,46.0,M,2.0,0031");
    EXPECT_EQ(12u, U32Item("ISAN"));
    EXPECT_EQ(1u, U32Item("IPFI"));
    EXPECT_FLOAT_EQ(12.5f, FloatItem("IALT"));
    EXPECT_FLOAT_EQ(0.9f, FloatItem("IHDP"));
    EXPECT_FLOAT_EQ(2.0f, FloatItem("IDGA"));
}

TEST_F(Parser, GgaWithoutPositionRestoresTheKeptFix)
{
    Parse(in, "GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10,M,,,,");
    const S32 kept = S32Item("SLAT");
    // ILAT is overwritten with 1 at the highest priority, then ownership is given up so the parser
    // may write it again; the fix-less GGA must then put back the kept SLAT.
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, 1, P_HIGHEST, D_POSITION_LAT_MM, nullptr, 4);
    H_DATABASE_vRelinquishOwnership(FCID_ILAT);
    Parse(in, "GPGGA,120001,,,,,0,00,,,M,,,,");
    EXPECT_EQ(0u, U32Item("IPFI"));
    EXPECT_EQ(kept, S32Item("ILAT"));
}

// A receiver may fill the position fields while it reports no fix: such a
// position is neither published nor kept.
TEST_F(Parser, GgaWithQualityZeroKeepsTheLastGoodFix)
{
    // a is 5230.000 N, 52.5 degrees, and c is 5300.000 N, 53 degrees; the 4000.000 N positions
    // sent with quality 0 never appear in ILAT or SLAT.
    const S32 a = MapY(52.5, 4.0), c = MapY(53.0, 4.0);
    struct Step {
        const char* text;
        S32 ilat; // live position after the sentence
        S32 slat; // kept fix after the sentence
        U32 ipfi;
    } steps[] = {
        {"GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10,M,,,,", a, a, 1},
        {"GPGGA,120001,4000.000,N,00400.000,E,0,00,,,M,,,,", a, a, 0},
        {"GPGGA,120002,5300.000,N,00400.000,E,2,08,0.9,10,M,,,,", c, c, 2},
        {"GPGGA,120003,4000.000,N,00400.000,E,,00,,,M,,,,", c, c, 0}, // empty quality reads 0
        {"GPGGA,120004,,,,,0,00,,,M,,,,", c, c, 0},                  // then the fix is lost
    };
    for (const Step& st : steps) {
        Parse(in, st.text);
        EXPECT_EQ(st.ilat, S32Item("ILAT")) << st.text;
        EXPECT_EQ(st.slat, S32Item("SLAT")) << st.text;
        EXPECT_EQ(st.ipfi, U32Item("IPFI")) << st.text;
        // The port's own fix quality must follow IPFI.
        EXPECT_EQ(st.ipfi, in->u32PFI) << st.text;
    }
}

TEST_F(Parser, OutOfRangeNumbersAreRejected)
{
    // NaN, a 1000-degree heading, an infinite rate of turn and a speed of a billion knots: none
    // may be written.
    Parse(in, "GPHDT,nan,T");
    Parse(in, "GPHDT,1e3,T");
    Parse(in, "GPROT,inf,A");
    Parse(in, "GPRMC,123519,A,4807.038,N,01131.000,E,1000000000,084.4,230324,,");
    for (const char* k : {"IHDT", "IROT", "ISOG"})
        EXPECT_FALSE(Has(k)) << k;
}

TEST_F(Parser, HdgAveragesAcrossNorth)
{
    // Headings two degrees apart, crossing north between 358 and 0; a plain arithmetic mean across
    // that step would land near 180.
    const int headings[] = {350, 352, 354, 356, 358, 0, 2, 4, 6};
    std::vector<float> written;
    for (int h : headings) {
        // Deleting IHDC first lets Has tell whether this sentence wrote it.
        H_DATABASE_vDeleteEntry(FCID_IHDC);
        Parse(ext, "HCHDG," + std::to_string(h) + ".0,0.0,E,0.0,E");
        if (Has("IHDC"))
            written.push_back(FloatItem("IHDC"));
    }
    // Every second sentence; the mean runs through 360, never through 180.
    ASSERT_EQ(5u, written.size());
    EXPECT_NEAR(358.0f, written[3], 0.01f);
    EXPECT_NEAR(2.0f, written[4], 0.01f);
}

TEST_F(Parser, HdgWithoutDeviationGivesMagneticOnly)
{
    // With no deviation or variation fields only the magnetic heading is written.
    Parse(ext, "HCHDG,101.5,,,,");
    EXPECT_FLOAT_EQ(101.5f, FloatItem("IHDM"));
    EXPECT_FALSE(Has("IHDC"));
}

TEST_F(Parser, SatelliteItems)
{
    Parse(in, "GPGSA,A,3,12,,,,,,,,,,,,1.5,0.9,1.2");
    // After the counts each satellite takes four fields, number, elevation, azimuth and signal; 91
    // degrees of elevation and 360 of azimuth are out of range, so those channels read 0.
    Parse(in, "GPGSV,2,1,05,12,45,270,38,13,91,100,20,14,10,359,99,15,10,360,20");
    EXPECT_EQ(0xA6872D0Cu, U32Item("ISA1"));
    EXPECT_EQ(0u, U32Item("ISA2")) << "elevation 91";
    EXPECT_EQ(0u, U32Item("ISA4")) << "azimuth 360";
    Parse(in, "GPGSV,2,2,05,16,10,10,20");
    EXPECT_NE(0u, U32Item("ISA5"));
    bool valid = false;
    U32Item("ISA9", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(0u, U32Item("ISAK")) << "channels after the last message are cleared";
    // Message 9 of 9 with 36 satellites in view carries none of them, so ISB1 stays absent.
    Parse(in, "GPGSV,9,9,36,16,10,10,20"); // message 9 has no channels
    EXPECT_FALSE(Has("ISB1"));
    // A GLONASS GSV fills ISB1, whose low byte holds the satellite number 70.
    Parse(in, "GLGSV,1,1,01,70,10,10,20");
    EXPECT_EQ(70u, U32Item("ISB1") & 0xFF);
}

TEST_F(Parser, ClockIsSetOnlyOnAnHourOfDifference)
{
    // Static so the capture-less lambda, which converts to the plain clock-setter pointer, can
    // reach it.
    static std::vector<U32> sets;
    sets.clear();
    L_CLOCK_SETTER old = L_UTILS_SetClockSetter([](U32 t) {
        sets.push_back(t);
        return 0;
    });
    in->eGPSType = GPS_TYPE_UBLOX;
    // Midnight sets the clock; 00:59 is under an hour from it and does not; 01:00 is a full hour
    // on and does, so the two expected values differ by 3600 seconds.
    Parse(in, "GPRMC,000000,A,4807.038,N,01131.000,E,0,0,010130,,");
    Parse(in, "GPRMC,005900,A,4807.038,N,01131.000,E,0,0,010130,,");
    Parse(in, "GPRMC,010000,A,4807.038,N,01131.000,E,0,0,010130,,");
    Parse(in, "GPRMC,250000,A,4807.038,N,01131.000,E,0,0,010130,,"); // hour 25
    Parse(in, "GPRMC,120000,A,4807.038,N,01131.000,E,0,0,321330,,"); // day 32, month 13
    L_UTILS_SetClockSetter(old); // back to the fixture's stand-in
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(1893456000u, sets[0]);
    EXPECT_EQ(1893459600u, sets[1]);
}

TEST_F(Parser, StandingStillAndSlowSpeeds)
{
    // A non-u-blox receiver on the same spot: speed 0, course held.
    ext->eGPSType = GPS_TYPE_LEGACY;
    // 0.1 knots from a legacy receiver reads as standing still, and the second course of 250 is
    // not taken.
    Parse(ext, "GPRMC,000001,A,4807.038,N,01131.000,E,0.1,10.0,010120,,");
    Parse(ext, "GPRMC,000002,A,4807.038,N,01131.000,E,0.1,250.0,010120,,");
    EXPECT_LT(FloatItem("ISOG"), 0.01f);
    EXPECT_NEAR(10.0f, FloatItem("IHDG"), 0.01f);

    // Moving at 0.10 m/s: the external receiver updates the course, the
    // internal u-blox receiver keeps it.
    H_DATABASE_vInit();
    ext->eGPSType = GPS_TYPE_UBLOX;
    // 0.10 m/s is about 0.1944 knots; std::to_string writes it with six decimals.
    const double knots = 0.10 * 3600 / 1852;
    Parse(ext, "GPRMC,000003,A,4807.038,N,01131.000,E," + std::to_string(knots) + ",77.0,010120,,");
    EXPECT_NEAR(77.0f, FloatItem("IHDG"), 0.01f);
    H_DATABASE_vInit();
    in->eGPSType = GPS_TYPE_UBLOX;
    // Seeded under the internal GPS source; the same slow speed from the internal u-blox port must
    // not replace it.
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 5.0f, P_INTERNAL_GPS, D_HEADING, nullptr, 4);
    Parse(in, "GPRMC,000003,A,4807.038,N,01131.000,E," + std::to_string(knots) + ",77.0,010120,,");
    EXPECT_NEAR(5.0f, FloatItem("IHDG"), 0.01f);
}

int g_aisSeen = 0;

// The first AIS sentence makes the AIS menu entries once; later ones do not.
TEST_F(Parser, FirstAisSentenceIsToldOnce)
{
    g_aisSeen = 0;
    // Counts through a global, since the lambda captures nothing.
    T_NMEA_vSetAisSeenHook([] { g_aisSeen++; });
    Parse(ext, "AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26");
    Parse(ext, "AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26");
    T_NMEA_vSetAisSeenHook(nullptr);
    EXPECT_EQ(g_aisSeen, 1);
}

// A boat's future position follows its course on the chart's map metres: at
// 60 degrees north a map metre is half a real one.
TEST(FuturePosition, RunsAlongTheCourseAtTheMapScale)
{
    // The boat at 60 N, 10 E in map metres.
    POSITION p60 = {60.0, 10.0};
    POINT at;
    nv_DegrToMeter(&p60, &at);
    struct Case {
        double cog;
        int dxSign, dySign;
    } cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}};
    for (const Case& c : cases) {
        POINT f{};
        // Speed 10 and 6.0 make the 1 NM run; at 60 degrees north the map run must be 2 × 1852 m
        // within 1 %, with under 2 m sideways.
        T_NMEA_vCalFuturePos(&at, 10.0, c.cog, 6.0, &f); // 1 NM
        const double dx = f.x - at.x, dy = f.y - at.y;
        // Picks the axis the course runs along and its sign; the other axis holds the sideways
        // error.
        const double along = c.dxSign ? dx * c.dxSign : dy * c.dySign;
        EXPECT_NEAR(along, 2 * 1852.0, 2 * 1852.0 * 0.01) << c.cog;
        EXPECT_NEAR(c.dxSign ? dy : dx, 0.0, 2.0) << c.cog;
    }
}

TEST_F(Parser, AisSentencesMuteTheirPort)
{
    // The AIS sentence marks the external port as an AIS channel; a GGA on it is then ignored
    // while the same GGA on the internal port is published.
    Parse(ext, "AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26");
    EXPECT_TRUE(ext->bChannelIsAIS);
    Parse(ext, "GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10,M,,,,");
    EXPECT_FALSE(Has("ILAT"));
    Parse(in, "GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10,M,,,,");
    EXPECT_TRUE(Has("ILAT"));
}

TEST_F(Parser, ProprietaryReplies)
{
    // This PUBX,04 reply identifies a u-blox receiver and asks for 38400 baud.
    Parse(in, "PUBX,04,120000.00,010120,43200.00,2086,18,0,0,0");
    EXPECT_EQ(GPS_TYPE_UBLOX, in->eGPSType);
    EXPECT_EQ(38400, in->pSerialInfo->nNewBaudRate);
    Parse(ext, "PSRFEPE,120000.00,A,1.2,7.5,2.0,0.5,180.0");
    EXPECT_EQ(GPS_TYPE_NAVMAN, ext->eGPSType);
    EXPECT_FLOAT_EQ(7.5f, FloatItem("IEPE"));
    // An unknown compass report changes nothing and is not a detection.
    H_DATABASE_vInit();
    // An unknown compass code must not write CGPS into the fresh dictionary.
    Parse(in, "PQRV999,1");
    EXPECT_FALSE(Has("CGPS"));
}

TEST_F(Parser, CompassIdentifiesAndReports)
{
    // PQRV160 carries pitch -3 and roll 12; the parser sends PQRV153,5 on UART 2 and locks that
    // UART's rate.
    Parse(ext, "PQRV160,-3,12");
    EXPECT_EQ(GPS_TYPE_COMPASS, ext->eGPSType);
    EXPECT_EQ(-3, S32Item("IPTH"));
    EXPECT_EQ(12, S32Item("IROL"));
    EXPECT_EQ(Nmea("PQRV153,5"), g_sent[2]);
    EXPECT_TRUE(T_NMEA_bIsBaudLocked(2));
    // The third field of PQRV151 lands in JCZZ and its last in JCSY.
    Parse(ext, "PQRV151,5,1,2,3,4,5,6.5,7.25");
    EXPECT_EQ(3, S32Item("JCZZ"));
    EXPECT_FLOAT_EQ(7.25f, FloatItem("JCSY"));
}

// The items each sentence wrote, in order, as a subscriber to every update
// of the parser's items hears them.
class ParserWrites : public PositionTest {
protected:
    // The mailbox serves only as the sink for these subscriptions.
    static constexpr MBOX kBox = M_PLUMEO;
    // After each fresh dictionary: the subscriptions go with it.
    static void Listen()
    {
        // Heard first drains whatever an earlier case left.
        Heard();
        for (FOURCHARID id : {FCID_ILAT, FCID_ILON, FCID_SLAT, FCID_SLON, FCID_IMGV, FCID_ILTD, FCID_ILND, FCID_IPOS,
                              FCID_UGPS, FCID_IPFI, FCID_ISAN, FCID_IHDP, FCID_IEPE, FCID_IALT, FCID_IDGA, FCID_IDGS,
                              FCID_ISOG, FCID_SCCG, FCID_IHDG, FCID_ITME, FCID_IDTM, FCID_STDB, FCID_IHDM, FCID_IHDC,
                              FCID_IHDT, FCID_IROT, FCID_IGSM, FCID_IPTH, FCID_IROL})
            H_DATABASE_bRegisterForDataWithConditions(id, kBox, FALSE, FALSE, TRUE);
    }
    void TearDown() override
    {
        Heard();
        PositionTest::TearDown();
    }
    static std::string Heard()
    {
        std::string keys;
        // Each message's FourCharId is unpacked low byte first into four characters, and every
        // mail is freed once read.
        while (MsgHeader* h = L_MBOX_Receive(kBox)) {
            const FOURCHARID id = reinterpret_cast<MESSAGE_NEW_DATA*>(h)->FourCharId;
            keys += std::string(keys.empty() ? "" : " ") + (char)id + (char)(id >> 8) + (char)(id >> 16) +
                    (char)(id >> 24);
            H_MEMORY_vDumpMail(h);
        }
        return keys;
    }
};

TEST_F(ParserWrites, EachDecodedItemOnceAndNothingElse)
{
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        // The internal receiver without u-blox replies: RMC used to write
        // speed and heading twice.
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230324,003.1,W",
         "ILAT ILON SLAT SLON IMGV ISOG IHDG ITME IDTM STDB"},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,5.0,,230324,,", "ILAT ILON SLAT SLON IMGV ISOG SCCG IHDG ITME IDTM STDB"},
        // A bad field ends the sentence: what came before it stands.
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,x84.4,230324,,", "ILAT ILON SLAT SLON IMGV"},
        {"GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,321324,,", "ILAT ILON SLAT SLON IMGV ISOG IHDG"},
        {"GPRMC,123519,A,4807.038,X,01131.000,E,022.4,084.4,230324,,", ""},
        {"GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,12.5,M,46.0,M,2.0,0031",
         "ILAT ILON SLAT SLON IMGV UGPS IPFI ISAN IHDP IEPE IALT IDGA IDGS"},
        {"GPGGA,120000,5230.000,N,00400.000,E,1,08,bad,12.5,M,46.0,M,2.0,0031",
         "ILAT ILON SLAT SLON IMGV UGPS IPFI ISAN"},
        // No fix: the position in the sentence is not the receiver's.
        {"GPGGA,120000,5230.000,N,00400.000,E,0,08,0.9,12.5,M,46.0,M,2.0,0031", "IPFI"},
        {"GPHDG,100.0,1.0,E,2.0,W", "IHDM IHDC"},
        {"GPHDT,x,T", ""},
        {"PQRV160,-3,12", "IPTH IROL"},
    };
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        // Parser state, fix quality and the COG flag are reset with the dictionary so each case
        // runs as if it were the first.
        g_NmeaTask.parser = NMEA_PARSER_STATE{};
        in->u32PFI = 0;
        in->bCalculateCOG = FALSE;
        Listen();
        Parse(in, c.text);
        // Then the port's detection re-asserts the fix quality, as after
        // every sentence the port took.
        EXPECT_EQ(std::string(c.decoded) + (*c.decoded ? " " : "") + "IPFI", Heard()) << c.text;
    }
}

TEST_F(Parser, RemoteSentencesAreCheckedBeforeTheyAreForwarded)
{
    struct Case {
        const char* text;
        bool forwarded;
        const char* ack;
    } cases[] = {
        {"PQRV100,3A,01*00", true, ""},
        {"PQRV100,41,01*00", false, ""},  // key outside the remote's keys
        {"PQRV100,3a,01*00", false, ""},  // lower-case hex
        {"PQRV101,02,BATTERY-FULL*4C", true, "PQRV125,4C"},
        {"PQRV102", true, ""},             // no checksum: nothing to acknowledge
        {"PQRV103,GG", false, ""},
    };
    // The remote task runs.
    H_DATABASE_bUpdateEverythingU32(FCID_TBTR, M_BT_REMOTE, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    for (const Case& c : cases) {
        ClearSent();
        Parse(ext, c.text);
        // Forwarding leaves one message in the remote mailbox, freed after the check.
        MsgHeader* m = L_MBOX_Receive(M_BT_REMOTE);
        EXPECT_EQ(c.forwarded, m != nullptr) << c.text;
        if (m)
            H_MEMORY_vFree(m);
        // An acknowledgement is expected on UART 2 as a full NMEA sentence, or nothing at all.
        EXPECT_EQ(*c.ack ? Nmea(c.ack) : "", g_sent[2]) << c.text;
    }
}

// Without the remote task nobody empties its mailbox: a dongle's sentences
// are dropped, and a heartbeat that never stops leaves the pools and the
// GPS input alone.
TEST_F(Parser, RemoteSentencesWithoutTheRemoteTaskAreDropped)
{
    ClearSent();
    ext->eGPSType = GPS_TYPE_UBLOX;
    // 100000 alternating dongle sentences; every 1000th step an RMC, its seconds rising by one
    // each 10000 steps, must still decode.
    for (int i = 0; i < 100000; i++) {
        Parse(ext, i % 2 ? "PQRV103,01" : "PQRV101,02,BATTERY-FULL*4C");
        if (i % 1000 == 0) {
            const std::string rmc = "GPRMC,1235" + std::to_string(10 + i / 10000) + ",A,4807.038,N,01131.000,E,"
                                    "022.4,084.4,230324,003.1,W";
            H_DATABASE_vDeleteEntry(FCID_ILAT);
            Parse(ext, rmc + "*" + Checksum(rmc));
            ASSERT_EQ(MapY(48.1173, 11.516666666), S32Item("ILAT")) << i;
        }
    }
    // Nothing was forwarded and nothing is waiting.
    EXPECT_EQ(L_MBOX_Receive(M_BT_REMOTE), nullptr);
    EXPECT_EQ("", g_sent[2]); // nothing acknowledged either
}

} // namespace

TEST_F(Parser, VdmReachesTheTargetPoolOnlyWithAisOn)
{
    const std::string vdm = "AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5C";
    for (BOOLEAN on : {FALSE, TRUE}) {
        SCOPED_TRACE(on);
        g_NmeaTask.parser = NMEA_PARSER_STATE{};
        // The AIS pool is reset under its mutex before each pass.
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_InitStruct(T_NMEA_pGetAisPool());
        L_MUTEX_Unlock(RES_AIS_DATA);
        // SAIS switches AIS handling for this pass.
        H_DATABASE_bUpdateEverythingBoolean(FCID_SAIS, on, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Parse(ext, vdm);
        // The target reaches the pool only with AIS on, yet the port is marked AIS either way.
        EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), on ? 1u : 0u);
        EXPECT_TRUE(ext->bChannelIsAIS);
    }
}

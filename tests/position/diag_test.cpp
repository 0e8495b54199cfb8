// Sky plot data of the GPS diagnostic view: satellites from the channel
// items, signal statistics and label directions.
#include <gtest/gtest.h>

#include <vector>

#include "core/h_database.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"
#include "nmeafeed_streams.h"
#include "p_support.h"
#include "position/t_nmea_diag.h"

namespace {

// One channel item as the test writes it. Put packs num, elev, az and snr into bit fields, so each
// must fit its width: num 8 bits, elev 7, az 9, snr 7.
struct Sat {
    char system; // 'A' GPS, 'B' GLONASS
    U32 channel;
    U32 num, elev, az, snr;
    bool used;
};

// Writes one satellite as a U32 database item that never expires, keyed by 'I', 'S', the system
// letter and a channel character. Channels 0 to 9 give '0' to '9', and from 10 on '7' + channel
// gives 'A', 'B' and so on, so channel 12 becomes 'C'.
void Put(const Sat& s)
{
    const char c = (char)(s.channel <= 9 ? '0' + s.channel : '7' + s.channel);
    // Bit layout from low to high is number 0-7, elevation 8-14, azimuth 15-23, SNR 24-30 and used
    // 31. For example, number 9, elevation 45 and azimuth 300 give 9 | 45<<8 | 300<<15 before SNR
    // and the used flag are added. A value wider than its field runs into the next one.
    const U32 v = s.num | s.elev << 8 | s.az << 15 | s.snr << 24 | (s.used ? 1u << 31 : 0u);
    H_DATABASE_bUpdateEverythingU32(MAKE_FOURCHARID('I', 'S', s.system, c), v, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
}

class Diag : public ::testing::Test {
protected:
    // Each test starts from an empty database, so items left by an earlier test cannot show up as
    // satellites.
    void SetUp() override { H_DATABASE_vInit(); }
    // Writes all satellites first, then collects once. The return value is the number of
    // satellites found, and the collection fills list and signal.
    U32 Collect(const std::vector<Sat>& sats)
    {
        for (const Sat& s : sats)
            Put(s);
        return T_NMEA_u32CollectSatellites(list, &signal);
    }
    SAT_INFO list[DIAG_MAX_SATELLITES]{};
    // Both figures start at -1, so a case that expects 0 shows the collection wrote the field
    // rather than leaving it alone.
    SAT_SIGNAL signal{-1, -1};
};

TEST_F(Diag, SignalStatistics)
{
    // Each case gives the expected count and the two SNR figures for one sky. In "five" the five
    // signals sum to 187 (37.4, expected 37) and the four strongest sum to 167 (41.75, expected
    // 42). "three" has only three satellites and expects 0 for the top-four figure. Channel 12
    // exercises a letter channel character.
    struct Case {
        const char* name;
        std::vector<Sat> sats;
        U32 count;
        S32 average, top4;
    } cases[] = {
        {"none", {}, 0, 0, 0},
        {"three", {{'A', 1, 3, 10, 10, 40, true}, {'A', 2, 5, 10, 20, 42, true}, {'A', 3, 7, 10, 30, 44, false}}, 3, 42, 0},
        {"five",
         {{'A', 1, 1, 10, 10, 45, true},
          {'A', 2, 2, 10, 20, 44, true},
          {'A', 3, 3, 10, 30, 40, true},
          {'A', 4, 4, 10, 40, 38, true},
          {'A', 12, 5, 10, 50, 20, true}},
         5, 37, 42},
        // GLONASS counts only when used; GPS only with a signal.
        {"glonass",
         {{'A', 1, 1, 10, 10, 0, true}, {'B', 1, 65, 10, 20, 30, false}, {'B', 2, 66, 10, 30, 41, true}},
         3, 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The database is reset for each case because Collect only adds items, and satellites from
        // the previous case would otherwise still be found.
        H_DATABASE_vInit();
        EXPECT_EQ(Collect(c.sats), c.count);
        EXPECT_EQ(signal.nAverage, c.average);
        EXPECT_EQ(signal.nTop4, c.top4);
    }
}

TEST_F(Diag, SortedByAzimuthOneEntryPerSatellite)
{
    Put({'A', 1, 9, 45, 300, 40, true});
    Put({'A', 2, 4, 10, 20, 30, false});
    Put({'B', 3, 9, 50, 100, 35, true}); // the same number again replaces the first
    Put({'A', 4, 0, 0, 0, 0, false});    // empty channel
    // Four items make only two satellites: the repeated number and the all-zero channel add no
    // entry.
    ASSERT_EQ(T_NMEA_u32CollectSatellites(list, &signal), 2u);
    // The result is ordered by azimuth. Satellite 4 at 20 comes first, and satellite 9 follows at
    // 100, with every field taken from its GLONASS entry rather than the one at azimuth 300.
    EXPECT_EQ(list[0].nSatNum, 4);
    EXPECT_EQ(list[0].nAzimuth, 20);
    EXPECT_EQ(list[1].nSatNum, 9);
    EXPECT_EQ(list[1].nAzimuth, 100);
    EXPECT_EQ(list[1].nElevation, 50);
    EXPECT_EQ(list[1].nSNR, 35);
    EXPECT_TRUE(list[1].bUsed);
}

TEST_F(Diag, LabelGapsAreWideAtNorthAndSouthNarrowAtEastAndWest)
{
    const struct {
        U16 angle, lower, upper;
    } rows[] = {{0, 327, 33}, {90, 78, 102}, {180, 147, 213}, {270, 258, 282}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.angle);
        EXPECT_EQ(T_NMEA_u16LabelLowerLimit(r.angle), r.lower);
        EXPECT_EQ(T_NMEA_u16LabelUpperLimit(r.angle), r.upper);
    }
}

TEST_F(Diag, LabelsPulledTowardTheirSatellitesWithoutOverlapping)
{
    // Two satellites at the same azimuth and four more round the sky.
    const U32 az[] = {0, 0, 80, 150, 200, 290};
    // Numbers and channels run 1 to 6, all at elevation 30 and SNR 40, so only azimuth decides the
    // order.
    for (U32 i = 0; i < 6; i++)
        Put({'A', i + 1, i + 1, 30, az[i], 40, true});
    const U32 n = T_NMEA_u32CollectSatellites(list, &signal);
    ASSERT_EQ(n, 6u);
    T_NMEA_vPlaceLabels(list, n);
    for (U32 i = 0; i < n; i++) {
        const SAT_INFO& a = list[i];
        // Pairs each label with the next one in azimuth order. The modulo closes the ring by
        // pairing the last label with the first.
        const SAT_INFO& b = list[(i + 1) % n];
        SCOPED_TRACE(i);
        // Label a lies at or below the lowest direction that clears b.
        const U16 limit = T_NMEA_u16LabelLowerLimit(b.nAngle);
        EXPECT_GE(U_NAV_nHeadingDiff(limit, a.nAngle), 0) << a.nAngle << " vs " << b.nAngle;
        // Both differences are measured from b, so label a must be at least as far from b as the
        // limit is.
        EXPECT_GE(U_NAV_nHeadingDiff(b.nAngle, a.nAngle), U_NAV_nHeadingDiff(b.nAngle, limit));
    }
    // The spread start (0, 60, 120...) has moved toward the satellites.
    EXPECT_NE(list[2].nAngle, 120);
}

TEST_F(Diag, FourOrFewerLabelsStaySpreadEvenly)
{
    // Azimuths 10, 11 and 12 sit close together, yet with three labels the placement keeps the
    // even 360 / 3 = 120 degree spacing starting at 0.
    for (U32 i = 0; i < 3; i++)
        Put({'A', i + 1, i + 1, 30, 10 + i, 40, true});
    const U32 n = T_NMEA_u32CollectSatellites(list, &signal);
    T_NMEA_vPlaceLabels(list, n);
    EXPECT_EQ(list[0].nAngle, 0);
    EXPECT_EQ(list[1].nAngle, 120);
    EXPECT_EQ(list[2].nAngle, 240);
}

} // namespace

// ---- Drawing ----

#include <png.h>
#include <stdlib.h>

#include <string>

#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "support/t_support.h"

namespace {

TEST_F(Diag, SatellitePositionCentreAndOuterRing)
{
    // Elevation 90 maps to the centre (211, 297) whatever the azimuth. Lower elevations move out
    // by 90 - elevation pixels, so elevation 0 lies 90 away and elevation 60 at azimuth 90 lies 30
    // to the right, at x 241. Azimuth 0 raises y, which Rgb's bottom-up row order shows as up in
    // the picture.
    const struct {
        U16 az;
        U8 elev;
        S32 x, y;
    } rows[] = {{0, 90, 211, 297}, {123, 90, 211, 297}, {0, 0, 211, 387},
                {90, 0, 301, 297}, {180, 0, 211, 207}, {270, 0, 121, 297}, {90, 60, 241, 297}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.az << "/" << (int)r.elev);
        S32 x = 0, y = 0;
        T_NMEA_vSatellitePosition(r.az, r.elev, 0, &x, &y);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, r.y);
    }
}

TEST_F(Diag, CourseText)
{
    // Heading 5 in true units shows 005. In magnetic units the variation of 10 is taken off, and 5
    // - 10 = -5 wraps to 355. Without a variation item the magnetic row expects ---.
    const struct {
        const char* name;
        U32 unit;
        bool variation;
        const char* want;
    } rows[] = {{"true", U_DEG_TRUE, true, "005"},
                {"magnetic", U_DEG_MAGNETIC, true, "355"},
                {"magnetic without variation", U_DEG_MAGNETIC, false, "---"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID_SUHD, r.unit, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        char s[16] = {};
        EXPECT_FALSE(T_NMEA_bFormatDiagCourse(s, sizeof s)); // no course yet
        H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 5.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
        if (r.variation)
            H_DATABASE_bUpdateEverythingFloat(FCID_IMGV, 10.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        ASSERT_TRUE(T_NMEA_bFormatDiagCourse(s, sizeof s));
        EXPECT_STREQ(s, r.want);
    }
}

// The simulated receiver's own bursts through the internal port: the speed
// line shows its 6 knots.
class DiagFeed : public ptest::PositionTest {};

TEST_F(DiagFeed, SpeedLineFromTheSimulatedReceiver)
{
    // Speed units are set to knots before any data arrives, so both readings come out in kts.
    H_DATABASE_bUpdateEverythingU32(FCID_SUSP, U_KNOTS, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    char s[32] = {};
    EXPECT_FALSE(T_NMEA_bFormatDiagSpeed(s, sizeof s)) << "no speed yet";
    nmeafeed::Boat boat;
    const nmeafeed::Style style;
    // Feeds two seconds of the simulated receiver's output to the internal port.
    for (int i = 0; i < 2; i++)
        Feed(in, nmeafeed::Second(boat, style));
    ASSERT_TRUE(T_NMEA_bFormatDiagSpeed(s, sizeof s));
    EXPECT_STREQ(s, "   6.0 kts");
    // The speed task's item wins where there is one.
    H_DATABASE_bUpdateEverythingFloat(FCID_ISPD, 1852.0f / 3600.0f, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    // 1852 / 3600 m/s is one nautical mile per hour, so the line now reads 1.0 kts instead of the
    // receiver's 6.0.
    ASSERT_TRUE(T_NMEA_bFormatDiagSpeed(s, sizeof s));
    EXPECT_STREQ(s, "   1.0 kts");
}

TEST_F(Diag, CardLineWithoutCardAndWithChartCard)
{
    char s[64];
    // The return value is the text length, 3 for --- when there is no card.
    EXPECT_EQ(T_NMEA_vFormatMMCCardInfo(s, sizeof s), 3u);
    EXPECT_STREQ(s, "---");
    // With a card present and a chart value of 1, the formatted name is 6 long.
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_CCHA, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    EXPECT_EQ(T_NMEA_vFormatMMCCardInfo(s, sizeof s), 6u);
    EXPECT_STRNE(s, "---");
    // In a wide language the card's name stays wide and ends in a 16-bit zero.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // Filling the buffer with x first means the zero terminator compared below must have been
    // written by the formatter.
    memset(s, 'x', sizeof s);
    EXPECT_EQ(T_NMEA_vFormatMMCCardInfo(s, sizeof s), 6u);
    const U32 n = U_WSTRING_u32w_strlen(s, TRUE);
    EXPECT_EQ(std::string(s, n + 2), std::string(Chart_Card[LANGUAGE_ENGLISH_UNICODE], n + 2));
    EXPECT_GT(n, 2u);
    // The wide flag and the language are put back so later tests format in narrow English.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Reference pictures live in a golden folder beside this source file, named <name>.png.
std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

// Converts the 800 x 480 bitmap to packed 8-bit RGB rows for libpng. Rows are taken from y 479
// down to 0, so logical y grows upward in the picture.
std::vector<png_byte> Rgb(const BITMAP* bmp)
{
    std::vector<png_byte> out;
    for (int y = 479; y >= 0; y--)
        for (int x = 0; x < 800; x++) {
            COLOR v = *G_BITMAP_pcolLogical(bmp, x, y);
            // Each pixel is RGB565, with 5 red, 6 green and 5 blue bits. Copying the top bits into
            // the low ones stretches each to 0..255, so red 31 gives 248 | 7 = 255 and 0 stays 0.
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    return out;
}

// A fixed sky with every value valid, so nothing blinks.
TEST_F(Diag, ReferencePicture)
{
    // Text drawing needs the TrueType engine, and the narrow language keeps the labels in 8-bit
    // text.
    ASSERT_TRUE(G_TRUETYPE_bInit());
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    // The sky includes elevations 90 and 0, unused satellites, one with SNR 0 and a GLONASS
    // channel.
    const Sat sats[] = {{'A', 1, 3, 90, 0, 45, true},   {'A', 2, 7, 0, 45, 38, true},   {'A', 3, 12, 30, 45, 20, false},
                        {'A', 4, 17, 60, 200, 50, true}, {'A', 5, 22, 10, 290, 0, false}, {'B', 1, 70, 45, 120, 33, true}};
    for (const Sat& s : sats)
        Put(s);
    auto f = [](FOURCHARID k, float v, DATA_TYPE t) {
        H_DATABASE_bUpdateEverythingFloat(k, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
    };
    auto u = [](FOURCHARID k, U32 v) {
        H_DATABASE_bUpdateEverythingU32(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    };
    f(FCID_ILTD, 44.5f, D_POSITION_LAT);
    f(FCID_ILND, -87.25f, D_POSITION_LON);
    f(FCID_IHDG, 123.0f, D_HEADING);
    f(FCID_ISPD, 5.0f, D_SPEED);
    f(FCID_IEPE, 3.0f, D_DISTANCE);
    f(FCID_IHDP, 0.9f, D_FLOAT);
    u(FCID_IDTM, 1700000000u);
    u(FCID_CGPS, 7);
    u(FCID_IGSM, 3);
    u(FCID_IPFI, 1);
    u(FCID_SUHD, U_DEG_TRUE);
    // Speed, error and time in the user's units and formats: knots, statute
    // miles (the 3 m error in feet), 24-hour, day.month.year, UTC-5.
    u(FCID_SUSP, U_KNOTS);
    u(FCID_SUDS, U_STAT_MILES);
    u(FCID_SITF, 4);
    u(FCID_SIDF, 1);
    H_DATABASE_bUpdateEverythingS32(FCID_SLTZ, -300, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    u(FCID_SDST, 0); // the zone counts only with the summer-time setting beside it
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    T_NMEA_vDrawDiagnosticView(bmp, nullptr);
    const std::vector<png_byte> got = Rgb(bmp);
    // The bitmap is freed right after conversion because got holds its own copy of the pixels.
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
    const std::string path = ReferencePath("diag_view");
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // With TARROW_UPDATE_GOLDEN set, the test writes the current picture as the new reference and
    // passes without comparing.
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = 800;
        img.height = 480;
        img.format = PNG_FORMAT_RGB;
        // A row stride of 0 tells libpng the rows are packed back to back, matching Rgb's layout.
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    // Requesting RGB makes libpng convert whatever format the file holds, so the buffer matches
    // Rgb's three bytes per pixel.
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    ASSERT_EQ(want.size(), got.size());
    // Counts every differing byte rather than stopping at the first, so a failure shows how much
    // of the picture changed.
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    EXPECT_EQ(diff, 0u) << diff << " bytes differ";
}

} // namespace

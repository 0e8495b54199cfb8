// Sky plot data of the GPS diagnostic view: satellites from the channel
// items, signal statistics and label directions.
#include <gtest/gtest.h>

#include <vector>

#include "core/h_database.h"
#include "navdata/u_nav.h"
#include "position/t_nmea_diag.h"

namespace {

struct Sat {
    char system; // 'A' GPS, 'B' GLONASS
    U32 channel;
    U32 num, elev, az, snr;
    bool used;
};

void Put(const Sat& s)
{
    const char c = (char)(s.channel <= 9 ? '0' + s.channel : '7' + s.channel);
    const U32 v = s.num | s.elev << 8 | s.az << 15 | s.snr << 24 | (s.used ? 1u << 31 : 0u);
    H_DATABASE_bUpdateEverythingU32(MAKE_FOURCHARID('I', 'S', s.system, c), v, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
}

class Diag : public ::testing::Test {
protected:
    void SetUp() override { H_DATABASE_vInit(); }
    U32 Collect(const std::vector<Sat>& sats)
    {
        for (const Sat& s : sats)
            Put(s);
        return T_NMEA_u32CollectSatellites(list, &signal);
    }
    SAT_INFO list[DIAG_MAX_SATELLITES]{};
    SAT_SIGNAL signal{-1, -1};
};

TEST_F(Diag, SignalStatistics)
{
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
    ASSERT_EQ(T_NMEA_u32CollectSatellites(list, &signal), 2u);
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
    for (U32 i = 0; i < 6; i++)
        Put({'A', i + 1, i + 1, 30, az[i], 40, true});
    const U32 n = T_NMEA_u32CollectSatellites(list, &signal);
    ASSERT_EQ(n, 6u);
    T_NMEA_vPlaceLabels(list, n);
    for (U32 i = 0; i < n; i++) {
        const SAT_INFO& a = list[i];
        const SAT_INFO& b = list[(i + 1) % n];
        SCOPED_TRACE(i);
        // Label a lies at or below the lowest direction that clears b.
        const U16 limit = T_NMEA_u16LabelLowerLimit(b.nAngle);
        EXPECT_GE(U_NAV_nHeadingDiff(limit, a.nAngle), 0) << a.nAngle << " vs " << b.nAngle;
        EXPECT_GE(U_NAV_nHeadingDiff(b.nAngle, a.nAngle), U_NAV_nHeadingDiff(b.nAngle, limit));
    }
    // The spread start (0, 60, 120...) has moved toward the satellites.
    EXPECT_NE(list[2].nAngle, 120);
}

TEST_F(Diag, FourOrFewerLabelsStaySpreadEvenly)
{
    for (U32 i = 0; i < 3; i++)
        Put({'A', i + 1, i + 1, 30, 10 + i, 40, true});
    const U32 n = T_NMEA_u32CollectSatellites(list, &signal);
    T_NMEA_vPlaceLabels(list, n);
    EXPECT_EQ(list[0].nAngle, 0);
    EXPECT_EQ(list[1].nAngle, 120);
    EXPECT_EQ(list[2].nAngle, 240);
}

} // namespace

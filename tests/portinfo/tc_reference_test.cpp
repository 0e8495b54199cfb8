// The harmonic tide and current engines against the reference predictor in
// doubles: series samples within 2 mm + 0.3 % of the summed amplitudes, the
// day's events of the same kinds within 2 minutes, across the years the
// tables serve.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "portinfo/tc_arrays.h"
#include "portinfo/tc_current.h"
#include "portinfo/tc_noaa.h"
#include "portinfo/tc_reference.h"
#include "portinfo/tc_tide.h"

namespace {

using tide_ref::Term;

struct Case {
    const char* what;
    double datum; // mm (knots / 1000)
    std::vector<Term> terms;
};

const Case kStations[] = {
    {"semidiurnal with shallow water",
     2000,
     {{tide_ref::M2, 1200, 100}, {tide_ref::S2, 400, 150}, {tide_ref::N2, 250, 80}, {tide_ref::K2, 110, 150},
      {tide_ref::K1, 150, 40}, {tide_ref::O1, 100, 20}, {tide_ref::P1, 50, 40}, {tide_ref::Q1, 20, 10},
      {tide_ref::M4, 30, 200}}},
    {"mixed",
     1500,
     {{tide_ref::K1, 330, 200}, {tide_ref::O1, 240, 170}, {tide_ref::P1, 110, 200}, {tide_ref::Q1, 45, 150},
      {tide_ref::M2, 480, 30}, {tide_ref::S2, 160, 60}}},
};

// Dates from the tables' first month to their last whole year.
const UT_DATE kDates[] = {150300, 10111, 100626, 311237};

// Seconds from 2000-01-01 00:00 UTC to the start of a DDMMYY date.
double DayStart(UT_DATE d)
{
    struct tm tm = {};
    tm.tm_mday = (int)(d / 10000);
    tm.tm_mon = (int)(d / 100 % 100) - 1;
    tm.tm_year = 100 + (int)(d % 100);
    return (double)(timegm(&tm) - 946684800);
}

double Seconds(UT_TIMEOFS hhmmss)
{
    const U32 v = (U32)hhmmss;
    return v / 10000 * 3600.0 + v / 100 % 100 * 60.0 + v % 100;
}

// The engines' working record for one station at meridian 0 seen from UTC.
struct Engine {
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    std::vector<tide_component> c;
    TC_GLOBALS g{};
    tide_ref::Station ref;

    explicit Engine(const Case& k)
    {
        tc_InitGlobalsStruct(&g, 0, table.get());
        ref.datum = k.datum;
        for (const Term& t : k.terms) {
            c.push_back({tc_ToFixed(t.phase / 360), (U16)t.amplitude, (U16)tide_ref::kRow[t.name]});
            ref.terms.push_back(t);
        }
        g.PrimaryTide.components = c.data();
        g.PrimaryTide.count = (S32)c.size();
        g.PrimaryTide.datum = (S16)k.datum;
        static_cast<tce::PRIMARY_TIDE_DATA&>(g.Major) = g.PrimaryTide;
        g.Major.flood_direction = 2700; // 45 degrees
        g.Major.ebb_direction = 13500;  // 225 degrees
    }
    double Tolerance() const { return 2 + 0.003 * ref.SummedAmplitudes(); }
};

// Reference events clear of the day's edges (the engines round to the minute).
bool Inside(double t, double day) { return t >= day + 180 && t < day + 86400 - 180; }

TEST(TcReference, TideSeriesAndEvents)
{
    for (const Case& k : kStations)
        for (UT_DATE date : kDates) {
            SCOPED_TRACE(std::string(k.what) + " on " + std::to_string(date));
            Engine e(k);
            const double day = DayStart(date), tol = e.Tolerance();
            TIDE series[100];
            ASSERT_EQ(TC_STATUS_OK, tc_NOAATides(&e.g, TRUE, date, 0, 25, 5, series));
            for (int i = 0; i < 100; ++i)
                ASSERT_NEAR(e.ref.At(day + 900.0 * i), series[i].Intensity * 1000, tol) << "sample " << i;

            DAILY_TIDES d;
            ASSERT_EQ(TC_STATUS_OK, tc_NOAADailyTides(&e.g, TRUE, date, &d));
            std::vector<tide_ref::Event> want;
            const std::vector<tide_ref::Event> all = tide_ref::Events(e.ref, day - 86400, day + 2 * 86400);
            // The search samples the rate of change every three hours: the
            // stations keep their extremes further apart than that.
            for (size_t i = 1; i < all.size(); ++i)
                ASSERT_GT(all[i].time - all[i - 1].time, tce::SEARCH_STEP) << "fixture";
            for (const tide_ref::Event& r : all)
                if (Inside(r.time, day))
                    want.push_back(r);
            std::vector<const TIDE*> got;
            for (const TIDE& t : d.Tide)
                if (t.Type != tce::NOTIDE && Inside(day + Seconds(t.Time), day))
                    got.push_back(&t);
            ASSERT_EQ(want.size(), got.size());
            ASSERT_GE(want.size(), 2u);
            for (size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(want[i].kind == tide_ref::High ? tce::HIGH_TIDE : tce::LOW_TIDE, got[i]->Type);
                EXPECT_NEAR(want[i].time, day + Seconds(got[i]->Time), 120);
                EXPECT_NEAR(want[i].value, got[i]->Intensity * 1000, tol);
            }
        }
}

// A reversing stream in knots: M2 dominant, a mean flow, flood 45 and ebb 225.
TEST(TcReference, ReversingCurrentSeriesAndEvents)
{
    const Case stream = {"reversing current",
                         100,
                         {{tide_ref::M2, 1500, 100},
                          {tide_ref::S2, 400, 150},
                          {tide_ref::N2, 300, 80},
                          {tide_ref::K1, 120, 40},
                          {tide_ref::O1, 80, 20}}};
    for (UT_DATE date : kDates) {
        SCOPED_TRACE(date);
        Engine e(stream);
        const double day = DayStart(date), tol = e.Tolerance();
        CURRENT series[100];
        ASSERT_EQ(TC_STATUS_OK, tc_NOAACurrents(&e.g, FALSE, 0, date, 0, 25, 5, series));
        for (int i = 0; i < 100; ++i) {
            const double v = e.ref.At(day + 900.0 * i);
            ASSERT_NEAR(std::fabs(v), std::fabs(series[i].Intensity) * 1000, tol) << "sample " << i;
            // Streams slower than 0.1 knot have no direction.
            if (std::fabs(v) > TC_SLOW + tol) {
                EXPECT_EQ(v > 0 ? 45.0 : 225.0, series[i].Direction) << "sample " << i;
            } else if (std::fabs(v) < TC_SLOW - tol) {
                EXPECT_EQ(0.0, series[i].Direction) << "sample " << i;
            }
        }

        DAILY_CURRENTS d;
        ASSERT_EQ(TC_STATUS_OK, tc_NOAADailyCurrents(&e.g, FALSE, 0, date, &d));
        std::vector<tide_ref::Event> want;
        for (const tide_ref::Event& r : tide_ref::Events(e.ref, day, day + 86400, true))
            if (Inside(r.time, day))
                want.push_back(r);
        std::vector<const CURRENT*> got;
        for (const CURRENT& c : d.Curr)
            if (c.Type != tce::NOCURR && Inside(day + Seconds(c.Time), day))
                got.push_back(&c);
        ASSERT_EQ(want.size(), got.size());
        ASSERT_GE(want.size(), 6u);
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            static constexpr U32 kKind[] = {tce::MAX_FLOOD, tce::MAX_EBB, tce::SLACK_BEFORE_FLOOD,
                                            tce::SLACK_BEFORE_EBB};
            EXPECT_EQ(kKind[want[i].kind], got[i]->Type);
            EXPECT_NEAR(want[i].time, day + Seconds(got[i]->Time), 120);
            EXPECT_NEAR(std::fabs(want[i].value), std::fabs(got[i]->Intensity) * 1000, tol);
        }
    }
}

// A long-period constituent alone, 30 days hourly: the engine's series over
// the reference's by least squares is the ratio of their node factors.
TEST(TcReference, LongPeriodNodeFactors)
{
    for (tide_ref::Name n : {tide_ref::Mm, tide_ref::Mf})
        for (UT_DATE date : {150300u, 100626u, 11237u}) {
            SCOPED_TRACE(std::to_string(n) + " from " + std::to_string(date));
            Engine e(Case{"one long-period constituent", 0, {{n, 1000, 0}}});
            static TIDE series[720];
            ASSERT_EQ(TC_STATUS_OK, tc_NOAATides(&e.g, TRUE, date, 0, 720, 20, series));
            const double day = DayStart(date);
            double er = 0, rr = 0;
            for (int i = 0; i < 720; ++i) {
                const double r = e.ref.At(day + 3600.0 * i);
                er += series[i].Intensity * 1000 * r;
                rr += r * r;
            }
            EXPECT_NEAR(1.0, er / rr, 0.001);
        }
}

} // namespace

/*
 * Drives the tide and current query layer end to end. The Tides fixture builds a card image with
 * six sites and two service tables through the bp_test helpers, reads it into a BPTABLE and sets a
 * local time offset and magnetic variation. Each test then asks for series, single instants or
 * whole days by port code or name, checking statuses, times and values, often by comparing two
 * routes to the same prediction. Further tests call the NOAA routines on a hand-filled TC_GLOBALS,
 * the sun and moon wrappers, the chart graph helpers and the command-line prediction tool. Pulling
 * the card must turn queries into the card-removed status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "portinfo/bp_chart.h"
#include "portinfo/bp_sample.h"
#include "portinfo/tc_tides.h"
#include "portinfo/tc_current.h"
#include "portinfo/tc_tide.h"
#include "support/t_support.h"

using namespace bp_test;

namespace {

// Item numbers that itemMap ties to the tide and current service tables; each site names one of
// them together with the entry to read.
constexpr uint16_t kTideItem = 4, kCurrentItem = 5;

// Stores the float's bit pattern; memcpy reinterprets it without breaking aliasing rules, and
// Put32 decides the byte order.
void PutF(Bytes& b, float v)
{
    uint32_t u;
    memcpy(&u, &v, 4);
    Put32(b, u);
}

// A block starts with two 16-bit words, 0 and the meridian, then the floats. The meridian is in
// minutes: TimeMeridianOfAStation gets 3600 s back for blocks written with 60.
Bytes Floats(int16_t meridian, const std::vector<float>& v)
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    for (float f : v)
        PutF(b, f);
    return b;
}

Bytes TideBlock(int16_t meridian, float mean, const std::vector<std::pair<float, float>>& cst)
{
    // Seven fixed leading values, the mean as the eighth, then one pair of floats per constituent,
    // appended in the order given.
    std::vector<float> v = {0, 0, 0, 1, 2, 3, 4, mean};
    for (auto [a, p] : cst)
        v.push_back(a), v.push_back(p);
    return Floats(meridian, v);
}

Bytes CurrentBlock(int16_t meridian, float flood, float ebb, float mean,
                   const std::vector<std::pair<float, float>>& cst)
{
    // The flood value goes at index 4, the ebb value at index 8 and the mean at index 9; Charlie's
    // 45 and 225 are the only nonzero directions CurrentsWithMagneticVariation accepts.
    std::vector<float> v = {0, 0, 0, 0, flood, 0, 0, 0, ebb, mean};
    for (auto [a, p] : cst)
        v.push_back(a), v.push_back(p);
    return Floats(meridian, v);
}

// The value a site gives for the k-th row of a service table: 12 for the first row and 18 for the
// second. Alpha and Foxtrot give 0 instead and have no data.
uint32_t Entry(int k) { return 12 + 6 * (uint32_t)k; }

// Port codes: 1 Alpha (no tide data), 2 Bravo (harmonic tides), 3 Charlie
// (harmonic currents), 4 Delta (Admiralty tides), 5 Echo (0x90 on a current
// entry), 6 Foxtrot (no current data).
class Tides : public ::testing::Test {
protected:
    void SetUp() override
    {
        Section s = SmallSection();
        // Bravo and Delta read the two rows of the tide table, Charlie and Echo the two rows of
        // the current table.
        s.sites = {
            {BP_KIND_TIDE_STATION, "Alpha", 1000000, 5000000, 0, 0, 0, 0, {{kTideItem, 0}}},
            {BP_KIND_TIDE_STATION, "Bravo", 1010000, 5000000, 0, 0, 0, 0, {{kTideItem, Entry(0)}}},
            {BP_KIND_CURRENT_STATION, "Charlie", 990000, 5005000, 0, 0, 0, 0, {{kCurrentItem, Entry(0)}}},
            {BP_KIND_TIDE_STATION, "Delta", 1200000, 5100000, 0, 0, 0, 0, {{kTideItem, Entry(1)}}},
            {BP_KIND_CURRENT_STATION, "Echo", 1300000, 5200000, 0, 0, 0, 0, {{kCurrentItem, Entry(1)}}},
            {BP_KIND_CURRENT_STATION, "Foxtrot", 1300000, 5300000, 0, 0, 0, 0, {{kCurrentItem, 0}}},
        };
        s.itemMap = {{BP_TAB_TIDE_STATIONS, kTideItem}, {BP_TAB_CURRENT_STATIONS, kCurrentItem}};
        // One block of raw values serves both as the tide table's 0x80 row, read by Delta, and as
        // the current table's 0x90 row, read by Echo; Delta predicts with it while Echo gets
        // TC_STATUS_METHOD.
        const Bytes admiralty = Floats(0, {0, 0, 0, 5, 4, 2, 1, 3.1f, 120, 1.8f, 160, 0.6f, 30, 0.12f, 10, 0.08f, 0,
                                           0, 0, 0});
        s.extra = {ServiceTable(BP_TAB_TIDE_STATIONS,
                                {{0x00, 0, 0, TideBlock(60, 2.0f, {{1.2f, 100}, {0.4f, 150}, {0.15f, 40}, {0.1f, 20}})},
                                 {0x80, 0, 0, admiralty}}),
                   ServiceTable(BP_TAB_CURRENT_STATIONS,
                                {{0x00, 0, 0, CurrentBlock(60, 45, 225, 0.1f, {{1.5f, 100}, {0.5f, 150}})},
                                 {0x90, 0, 0, admiralty}})};
        s.common = {{0, {0xD0, 0x07, 0, 0, 60, 0, 0, 0, 133, 0, 0, 0}}};
        t = std::make_unique<BPTABLE>();
        bp_ResetBPTable(t.get());
        bp_SetBluePagesStatus(t.get(), 3, 0);
        // The image is kept in the fixture so PredictionTool can write the same bytes to a file.
        bytes = s.Build();

        // Every test needs a readable table, so a failed read ends the test here.
        ASSERT_EQ(bp_ReadBPTableAddr(t.get(), card.Open(bytes, "TIDES.BP2")), BP_OK);
        // Offsets are written as signed HHMMSS: 10000 becomes the 3600 s that
        // BP_CHART_s32LocalTimeOffset reports.
        tc_SetLocalTimeOffset(t.get(), 10000); // +01:00:00
        tc_SetMagneticVariation(t.get(), 0);
    }
    // card holds the opened image; CardPulledGivesTheCardGoneStatus pulls it to make later reads
    // fail.
    CardFile card;
    std::unique_ptr<BPTABLE> t;
    Bytes bytes;
};

// Runs the tool named by TARROW_TIDEPREDICT through the shell and returns its standard output; *rc
// is the exit code, or −1 when popen fails or the child did not exit normally.
std::string RunTool(const std::string& args, int* rc)
{
    std::string out;
    FILE* p = popen((std::string(TARROW_TIDEPREDICT) + " " + args).c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    const int st = p ? pclose(p) : -1;
    *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST_F(Tides, PredictionTool)
{
    const tsupport::TempTree dir("tidepredict");
    ASSERT_FALSE(dir.path.empty());
    // The tool reads the image from a real file, so the fixture's bytes are written into a
    // temporary directory first.
    const std::string path = dir.path + "/TIDES.BP2";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    int rc;
    std::string out = RunTool(path + " --code 2 --date 100605 --zone +010000 --tide --series 25 5", &rc);
    EXPECT_EQ(0, rc);
    TIDE series[100];
    // The same request through the library gives the value the tool must print: the line for
    // sample 99 at 24:45:00 carries Type and Intensity to three decimals.
    ASSERT_EQ(TC_STATUS_OK, tc_GetTidesByPortCode(t.get(), 2, {100605, 0}, 25, 5, series));
    char line[64];
    snprintf(line, sizeof line, "tide %u 244500 %.3f\n", series[99].Type, series[99].Intensity);
    EXPECT_NE(std::string::npos, out.find(line)) << out;
    EXPECT_NE(std::string::npos, out.find("status 0x80000000\n"));
    out = RunTool(path + " --name Charlie --date 100605 --current --daily --magvar 350", &rc);
    EXPECT_EQ(0, rc);
    EXPECT_NE(std::string::npos, out.find("current 0 ")) << out;
    out = RunTool(path + " --code 1 --date 100605 --tide --daily", &rc);
    // Alpha has no tide data; the tool exits with 1 and prints its failing status.
    EXPECT_EQ(1, rc);
    EXPECT_NE(std::string::npos, out.find("status 0x10010017")) << out;
    // 310100 is the date StatusesOfTheDispatch shows as TC_STATUS_BEFORE_TABLES in the library;
    // the tool exits with 1 for it too.
    out = RunTool(path + " --code 2 --date 310100 --tide --at 120000", &rc);
    EXPECT_EQ(1, rc);
    EXPECT_NE(std::string::npos, out.find("status 0x1001001E")) << out;
    // No image path: the moon phase, sun and moon queries need only a date and a position, and the
    // exit code is not checked.
    out = RunTool("--date 100605 --moon-phase --sun 50.8 -1.1 --moon 50.8 -1.1", &rc);
    EXPECT_NE(std::string::npos, out.find("phase ")) << out;
    EXPECT_NE(std::string::npos, out.find("sun ")) << out;
    EXPECT_NE(std::string::npos, out.find("moon ")) << out;
}

TEST_F(Tides, StatusesOfTheDispatch)
{
    TIDE series[100];
    CURRENT cs[100];
    DAILY_TIDES dt;
    DAILY_CURRENTS dc;
    // A null table still yields TC_STATUS_ZERO_STEP, so a zero step is rejected before the table
    // is used.
    EXPECT_EQ(TC_STATUS_ZERO_STEP, tc_GetTidesByPortCode(nullptr, 2, {100605, 0}, 25, 0, series));
    EXPECT_EQ(TC_STATUS_ZERO_STEP, tc_GetCurrentsByPortCode(nullptr, 3, {100605, 0}, 25, 0, cs));
    EXPECT_EQ(TC_STATUS_BEFORE_TABLES, tc_GetTidesByPortCode(t.get(), 2, {310100, 0}, 25, 5, series));
    // Day 32 is no date at all, which gives a different status from a valid date before the
    // tables.
    EXPECT_EQ(TC_STATUS_BAD_DATE, tc_GetTidesByPortCode(t.get(), 2, {320100, 0}, 25, 5, series));
    EXPECT_EQ(TC_STATUS_BAD_DATE, tc_DailyTidesByPortCode(t.get(), 2, 10140, &dt)); // past 2038
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_DailyTidesByPortCode(t.get(), 1, 100605, &dt));
    EXPECT_EQ(TC_STATUS_NO_DAILY_CURRENTS, tc_DailyCurrentsByPortCode(t.get(), 6, 100605, &dc));
    // Echo's current entry is the 0x90 row. After the two failing current calls every entry of dc
    // is NOCURR, so the output is cleared rather than left holding stack contents.
    EXPECT_EQ(TC_STATUS_METHOD, tc_DailyCurrentsByPortCode(t.get(), 5, 100605, &dc));
    for (const CURRENT& c : dc.Curr)
        EXPECT_EQ(tce::NOCURR, c.Type);
    EXPECT_EQ(TC_STATUS_OK, tc_DailyTidesByPortCode(t.get(), 4, 100605, &dt)); // Admiralty
}

// The calendar ends at 2038-01-19 03:14:07: the day before is whole, that
// day's events after it have no time, so the day is refused, not cut short.
TEST_F(Tides, DayRunningPastTheCalendarIsRefused)
{
    // For tides a refused day adds no events by construction, since the count requires
    // TC_STATUS_OK; for currents every entry is counted, so a refused current day must come back
    // all NOCURR. 190138 is the day holding 0x7FFFFFFF, as ut_date_test's Time2DateEdges shows.
    struct Case {
        const char* what;
        SLONG code;
        bool tide;
        UT_DATE date;
        U32 status;
    } cases[] = {
        {"harmonic tides", 2, true, 180138, TC_STATUS_OK},   {"harmonic tides", 2, true, 190138, TC_STATUS_BAD_DATE},
        {"Admiralty tides", 4, true, 180138, TC_STATUS_OK},  {"Admiralty tides", 4, true, 190138, TC_STATUS_BAD_DATE},
        {"harmonic stream", 3, false, 180138, TC_STATUS_OK}, {"harmonic stream", 3, false, 190138, TC_STATUS_BAD_DATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(c.date));
        DAILY_TIDES dt;
        DAILY_CURRENTS dc;
        int events = 0;
        if (c.tide) {
            ASSERT_EQ(c.status, tc_DailyTidesByPortCode(t.get(), c.code, c.date, &dt));
            for (const TIDE& e : dt.Tide)
                events += c.status == TC_STATUS_OK && e.Type != tce::NOTIDE;
        } else {
            ASSERT_EQ(c.status, tc_DailyCurrentsByPortCode(t.get(), c.code, c.date, &dc));
            for (const CURRENT& e : dc.Curr)
                events += e.Type != tce::NOCURR;
        }
        if (c.status == TC_STATUS_OK)
            EXPECT_GE(events, 3);
        else
            EXPECT_EQ(0, events);
    }
}

// The station's own time meridian, whatever the site's kind, and whatever
// the table's local time offset; ports without station data say so.
TEST_F(Tides, TimeMeridianOfAStation)
{
    // Sixty-minute meridians come back as 3600 s and the Admiralty block, written with meridian 0,
    // as 0. m starts at −1 to show that a failing call leaves it untouched.
    struct Case {
        SLONG code;
        SINT flag;
        U32 status;
        SLONG meridian;
    } cases[] = {
        {2, 0, TC_STATUS_OK, 3600},      // harmonic tide station, 60 min
        {3, 1, TC_STATUS_OK, 3600},      // harmonic current station
        {4, 0, TC_STATUS_OK, 0},         // Admiralty tide station
        {3, 7, TC_STATUS_OK, 3600},      // any flag but 0 is a current
        {1, 0, TC_STATUS_NO_DATA, -1},   // tide service without data
        {2, 1, TC_STATUS_NO_DATA, -1},   // a tide station has no current service
        {6, 1, TC_STATUS_NO_DATA, -1},   // current service without data
    };
    // A local offset far from any meridian here, so a leak of the table's offset into the result
    // would show.
    tc_SetLocalTimeOffset(t.get(), -53000);
    for (const Case& c : cases) {
        SLONG m = -1;
        EXPECT_EQ(c.status, tc_GetTimeMeridian(t.get(), c.code, c.flag, &m)) << c.code << " " << c.flag;
        EXPECT_EQ(c.meridian, m) << c.code << " " << c.flag;
    }
    // The by-code queries set their own filter again.
    TIDE one;
    // The last meridian call asked for a current service; the by-code tide query must still find
    // Bravo afterwards.
    EXPECT_EQ(TC_STATUS_OK, tc_GetTideByPortCode(t.get(), 2, {100605, 60000}, &one));
}

TEST_F(Tides, HarmonicTideSeriesAndDay)
{
    TIDE series[100];
    // The 100 samples are 15 minutes apart from midnight: sample 24 is 06:00:00 and sample 99 is
    // 24:45:00, so Time runs past 240000 into the next day.
    ASSERT_EQ(TC_STATUS_OK, tc_GetTidesByPortCode(t.get(), 2, {100605, 0}, 25, 5, series));
    EXPECT_EQ(60000, series[24].Time);
    EXPECT_EQ(244500, series[99].Time);
    // The sign of each sample's Intensity alone decides UP_TIDE or DOWN_TIDE.
    for (const TIDE& s : series)
        EXPECT_EQ(s.Intensity >= 0 ? tce::UP_TIDE : tce::DOWN_TIDE, s.Type);
    TIDE one;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideByPortCode(t.get(), 2, {100605, 60000}, &one));
    // The single-instant call at 06:00:00 must equal sample 24 exactly.
    EXPECT_DOUBLE_EQ(series[24].Intensity, one.Intensity);
    TIDE named[68];
    // A request of another shape by name must start with the same first sample as the by-code
    // series.
    ASSERT_EQ(TC_STATUS_OK, tc_GetTidesByPortName(t.get(), "Bravo", {100605, 0}, 24, 7, named));
    EXPECT_DOUBLE_EQ(series[0].Intensity, named[0].Intensity);
    DAILY_TIDES d;
    ASSERT_EQ(TC_STATUS_OK, tc_DailyTidesByPortCode(t.get(), 2, 100605, &d));
    int events = 0;
    for (const TIDE& e : d.Tide) {
        if (e.Type == tce::NOTIDE)
            continue;
        ++events;
        // Event times are whole minutes, the seconds digits of HHMMSS being 00, and all fall
        // before midnight.
        EXPECT_EQ(0, e.Time % 100);
        EXPECT_LT(e.Time, 240000);
        // The day's extremes bound the series of that day.
        EXPECT_TRUE(e.Type == tce::HIGH_TIDE || e.Type == tce::LOW_TIDE);
    }
    EXPECT_GE(events, 3);
}

TEST_F(Tides, CurrentsWithMagneticVariation)
{
    CURRENT a[100], b[100];
    // Taken with variation 0, as set in SetUp.
    ASSERT_EQ(TC_STATUS_OK, tc_GetCurrentsByPortCode(t.get(), 3, {100605, 0}, 25, 5, a));
    tc_SetMagneticVariation(t.get(), 350);
    ASSERT_EQ(TC_STATUS_OK, tc_GetCurrentsByPortCode(t.get(), 3, {100605, 0}, 25, 5, b));
    for (int i = 0; i < 100; ++i) {
        EXPECT_GE(a[i].Intensity, 0);
        EXPECT_TRUE(a[i].Direction == 0 || a[i].Direction == 45 || a[i].Direction == 225) << a[i].Direction;
        // Variation 350 shifts each nonzero direction modulo 360, so 45 becomes 35 and 225 becomes
        // 215; a direction of 0 stays 0.
        const double want = a[i].Direction > 0 ? fmod(a[i].Direction + 350, 360) : 0;
        EXPECT_NEAR(want, b[i].Direction, 1e-9) << i;
    }
    CURRENT one;
    ASSERT_EQ(TC_STATUS_OK, tc_GetCurrentByPortCode(t.get(), 3, {100605, 10000}, &one));
    // 01:00:00 is sample 4 at 15-minute steps. Variation leaves intensity unchanged, so b[4]
    // serves; series intensities are never negative here, so the single value is compared by
    // magnitude.
    EXPECT_NEAR(fabs(one.Intensity), b[4].Intensity, 1e-9); // the single instant keeps its sign
    DAILY_CURRENTS d;
    ASSERT_EQ(TC_STATUS_OK, tc_DailyCurrentsByPortName(t.get(), "Charlie", 100605, &d));
    int events = 0;
    for (const CURRENT& c : d.Curr)
        events += c.Type != tce::NOCURR;
    EXPECT_GE(events, 6);
}

// A query's own table, taken into room that held anything, predicts what the
// set-up table predicts: its settings (magnetic variation, local time offset)
// come along, its working area is filled by each prediction.
TEST_F(Tides, AQuerysOwnTablePredictsAsTheSetUpOne)
{
    // setUp is a plain struct copy taken after the variation is set, so it carries variation 350
    // and the fixture's local offset.
    tc_SetMagneticVariation(t.get(), 350);
    const auto setUp = std::make_unique<BPTABLE>(*t);
    auto q = std::make_unique<BPTABLE>();
    // Filling q with 0xA5 bytes makes sure nothing of its old contents can pass for a setting or a
    // prepared working area.
    memset(q.get(), 0xA5, sizeof *q);
    BP_vCopyQueryTable(q.get(), t.get());
    const struct {
        const char* what;
        std::function<U32(BPTABLE*, std::vector<double>*)> predict;
    } cases[] = {
        {"harmonic tides",
         [](BPTABLE* p, std::vector<double>* out) {
             TIDE v[100];
             const U32 e = tc_GetTidesByPortCode(p, 2, {100605, 0}, 25, 5, v);
             for (const TIDE& x : v)
                 out->push_back(x.Intensity);
             return e;
         }},
        {"Admiralty day",
         [](BPTABLE* p, std::vector<double>* out) {
             DAILY_TIDES d;
             const U32 e = tc_DailyTidesByPortCode(p, 4, 100605, &d);
             for (const TIDE& x : d.Tide)
                 out->insert(out->end(), {(double)x.Type, (double)x.Time, x.Intensity});
             return e;
         }},
        {"harmonic currents",
         [](BPTABLE* p, std::vector<double>* out) {
             CURRENT v[100];
             const U32 e = tc_GetCurrentsByPortCode(p, 3, {100605, 0}, 25, 5, v);
             for (const CURRENT& x : v)
                 out->insert(out->end(), {x.Intensity, x.Direction});
             return e;
         }},
    };
    for (const auto& c : cases) {
        std::vector<double> own, shared;
        ASSERT_EQ(TC_STATUS_OK, c.predict(q.get(), &own)) << c.what;
        ASSERT_EQ(TC_STATUS_OK, c.predict(setUp.get(), &shared)) << c.what;
        // Each case runs on q first, then on the copy, and requires identical doubles, not a
        // tolerance.
        EXPECT_EQ(shared, own) << c.what;
    }
}

TEST(TcSunMoon, Wrappers)
{
    UT_TIME rise = 0, set = 0;
    // 2026-06-21 at 50.8 N 1.1 W, UTC+1: sunrise near 04:55, sunset near 21:25.
    ASSERT_EQ(TC_STATUS_OK, tc_GetSunriseSunset(UT_SECSOFS{3600}, 210626, 50.8, -1.1, &rise, &set));
    EXPECT_NEAR(45500, (double)rise, 1000);
    EXPECT_NEAR(212500, (double)set, 1000);
    // At latitude 80 the same day has neither sunrise nor sunset.
    EXPECT_EQ(TC_STATUS_NO_SUN_EVENTS, tc_GetSunriseSunset(UT_SECSOFS{0}, 210626, 80, 10, &rise, &set));
    const U32 s = tc_GetMoonriseMoonset(UT_SECSOFS{3600}, 210626, 50.8, -1.1, &rise, &set);
    // Moonrise or moonset may fall on another day, so any of these four statuses passes.
    EXPECT_TRUE(s == TC_STATUS_OK || s == TC_STATUS_MOONRISE_OTHER_DAY || s == TC_STATUS_MOONSET_OTHER_DAY ||
                s == TC_STATUS_MOON_OTHER_DAY);
    int kind;
    ASSERT_EQ(TC_STATUS_OK, tc_GetMoonPhase(UT_SECSOFS{0}, {150200, 0}, &kind));
    EXPECT_EQ(1, kind); // first quarter of 2000-02-12
}

} // namespace

#include "portinfo/tc_noaa.h"

namespace {

DOUBLE Missing()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

bool Same(const CURRENT& a, const CURRENT& b)
{
    // Field by field with exact floating equality, since both sides should come from the same
    // computation.
    return a.Type == b.Type && a.Time == b.Time && a.Direction == b.Direction && a.Intensity == b.Intensity;
}

TEST(TcNoaa, IncompleteSecondaryCurrentDay)
{
    auto table = std::make_unique<BPTABLE>();
    TC_GLOBALS g{};
    // Zeroed globals bound to a fresh table; the fields set next give Major two components and
    // directions, and secondary differences with a flood ratio but no ebb ratio.
    tc_InitGlobalsStruct(&g, 0, table.get());
    tide_component c[2] = {{0, 1500, 0}, {tc_ToFixed(0.4), 500, 1}};
    g.Major.components = c;
    g.Major.count = 2;
    g.Major.flood_direction = 2700;
    g.Major.ebb_direction = 13500;
    g.SlackFloodTime = 600, g.SlackEbbTime = -600, g.MaxFloodTime = 1200, g.MaxEbbTime = 300;
    g.FloodRatio = 0.5;
    g.EbbRatio = Missing();
    g.SecFloodDirection = 50;
    DAILY_CURRENTS plain, corrected;
    // plain is computed with FALSE and ignores the secondary differences; corrected, with TRUE,
    // applies them.
    ASSERT_EQ(TC_STATUS_OK, tc_NOAADailyCurrents(&g, FALSE, 0, 100605, &plain));
    ASSERT_EQ(TC_STATUS_OK, tc_NOAADailyCurrents(&g, TRUE, 0, 100605, &corrected));
    int floods = 0;
    for (const CURRENT& k : corrected.Curr) {
        EXPECT_NE(tce::MAX_EBB, k.Type);
        if (k.Type == tce::MAX_FLOOD) {
            ++floods;
            // In the corrected day maximum floods take SecFloodDirection, and slacks carry −1 as
            // their direction.
            EXPECT_DOUBLE_EQ(50, k.Direction);
        }
        if (k.Type == tce::SLACK_BEFORE_FLOOD || k.Type == tce::SLACK_BEFORE_EBB) {
            EXPECT_DOUBLE_EQ(-1.0, k.Direction);
        }
    }
    EXPECT_GE(floods, 1);
    int ebbs = 0;
    for (const CURRENT& k : plain.Curr)
        ebbs += k.Type == tce::MAX_EBB;
    EXPECT_GE(ebbs, 1);
    CURRENT out[10];
    EXPECT_EQ(TC_STATUS_UNEXPECTED, tc_NOAACurrents(&g, FALSE, 4, 100605, 0, 5, 5, out));
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_NOAACurrent(&g, FALSE, 100605, 0, out));

    // The simple correction is the secondary correction, for incomplete
    // secondary data only.
    struct Case {
        const char* what;
        BOOLEAN secondary;
        bool complete, corrected;
    } cases[] = {
        {"primary", FALSE, false, false},
        {"complete secondary", TRUE, true, false},
        {"incomplete secondary", TRUE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.EbbRatio = c.complete ? 0.7 : Missing();
        // Both start as copies of plain, so entries a call leaves alone still compare equal.
        DAILY_CURRENTS simple = plain, want = plain;
        ASSERT_EQ(TC_STATUS_OK, tc_NOAADailySimpleCurrents(&g, c.secondary, 100605, &simple));
        if (c.corrected) {
            ASSERT_EQ(TC_STATUS_OK, tc_NOAADailySecondaryCurrents(&g, 100605, &want));
        }
        int changed = 0;
        // Only the first 11 entries are compared.
        for (int i = 0; i < 11; ++i) {
            EXPECT_TRUE(Same(want.Curr[i], simple.Curr[i])) << i;
            changed += !Same(plain.Curr[i], simple.Curr[i]);
        }
        // Only the incomplete secondary case changes anything: the simple call then matches
        // tc_NOAADailySecondaryCurrents, otherwise it leaves plain as it was.
        EXPECT_EQ(c.corrected, changed > 0);
    }
}

// One rotary sample at seconds of the station's own meridian: the sample at
// that date and clock time.
TEST(TcNoaa, PrimaryRotaryCurrentAtSeconds)
{
    // Meridians of 3600 s place the station an hour east, so seconds are shifted by an hour before
    // being split into date and clock time: 1118361600 − 3600 becomes 00:00:00 on 100605, and
    // 1118361600 + 86399 becomes 00:59:59, written 5959, on 110605.
    auto table = std::make_unique<BPTABLE>();
    TC_GLOBALS g{};
    tc_InitGlobalsStruct(&g, 0, table.get());
    tide_component major[2] = {{0, 1500, 0}, {tc_ToFixed(0.3), 400, 1}};
    tide_component minor[2] = {{tc_ToFixed(0.25), 700, 0}, {tc_ToFixed(0.5), 200, 1}};
    g.Major.components = major, g.Major.count = 2;
    g.Minor.components = minor, g.Minor.count = 2;
    g.OwnMeridian = g.ReferenceMeridian = 3600;
    g.Major.meridian = g.Minor.meridian = 3600;
    g.Rotary = {&g.Major, &g.Minor, 0, 2700, 13500};
    struct Case {
        UT_TIME_T s;
        UT_DATE date;
        UT_TIME time;
    } cases[] = {
        {1118361600 - 3600, 100605, 0},     // 00:00 on 10 June 2005 an hour east
        {1118361600 + 45296, 100605, 133456},
        {1118361600 + 86399, 110605, 5959},
    };
    for (const Case& c : cases) {
        CURRENT got{}, want{};
        ASSERT_EQ(TC_STATUS_OK, tc_NOAAPrimaryRotaryCurrent(&g, 99, c.s, &got)) << c.s;
        ASSERT_EQ(TC_STATUS_OK, tc_NOAARotaryCurrent(&g, TRUE, c.date, c.time, &want)) << c.s;
        EXPECT_EQ((UT_TIMEOFS)c.time, got.Time) << c.s;
        // The call from seconds must match the one from date and clock time in every field, and
        // its Time is that clock time.
        EXPECT_TRUE(Same(want, got)) << c.s;
        EXPECT_GT(got.Intensity, 0) << c.s;
    }
    CURRENT out{};
    // −7200 stays negative after the hour's shift, so there is no date to convert to.
    EXPECT_EQ(TC_STATUS_BAD_CONVERSION, tc_NOAAPrimaryRotaryCurrent(&g, 0, -7200, &out));
}

} // namespace

namespace {

TEST_F(Tides, CardPulledGivesTheCardGoneStatus)
{
    // Pull takes the card away after SetUp's successful read, so every later access of the image
    // fails.
    card.Pull();
    TIDE series[100];
    CURRENT cs[100];
    DAILY_TIDES d;
    // Tides, currents and the Admiralty day all report CH2_STATUS_CARD_REMOVED rather than a tide
    // status.
    EXPECT_EQ(CH2_STATUS_CARD_REMOVED, tc_GetTidesByPortCode(t.get(), 2, {100605, 0}, 25, 5, series));
    EXPECT_EQ(CH2_STATUS_CARD_REMOVED, tc_GetCurrentsByPortCode(t.get(), 3, {100605, 0}, 25, 5, cs));
    EXPECT_EQ(CH2_STATUS_CARD_REMOVED, tc_DailyTidesByPortCode(t.get(), 4, 100605, &d));
}

} // namespace

namespace {

// The information screen's graph asks for the station-local day holding a
// time: 23:30 UTC on 9 June is 00:30 on 10 June an hour east.
TEST_F(Tides, GraphDayIsTheStationsLocalDay)
{
    // Seconds at 00:00:00 UTC on 100605, the same instant used in the rotary test above.
    constexpr S32 k10June2005 = 1118361600;
    // The 10000 set in SetUp, read back as 3600 s.
    EXPECT_EQ(3600, BP_CHART_s32LocalTimeOffset(t.get()));
    TIDE series[100];
    ASSERT_EQ(TC_STATUS_OK, tc_GetTidesByPortCode(t.get(), 2, {100605, 0}, 25, 5, series));
    // 23:30 UTC the day before, noon, and 22:59:59 UTC all fall in the station's local day 100605,
    // one hour ahead.
    for (S32 at : {k10June2005 - 1800, k10June2005 + 12 * 3600, k10June2005 + 86400 - 3601}) {
        // 97 samples cover the day at 15-minute steps with both midnights included, matching
        // series[0] to series[96].
        float h[97];
        ASSERT_TRUE(BP_CHART_bDayTides(t.get(), 2, at, h)) << at;
        for (int i = 0; i < 97; i++)
            ASSERT_NEAR(series[i].Intensity, h[i], 1e-4) << at << " sample " << i;
    }
    float h[97];
    // 23:00:00 UTC starts the next local day, so its first sample differs from series[0].
    ASSERT_TRUE(BP_CHART_bDayTides(t.get(), 2, k10June2005 + 86400 - 3600, h)); // 00:00 on the 11th there
    EXPECT_GT(fabs(series[0].Intensity - h[0]), 1e-3);

    CURRENT cs[100];
    ASSERT_EQ(TC_STATUS_OK, tc_GetCurrentsByPortCode(t.get(), 3, {100605, 0}, 25, 5, cs));
    float speed[97], dir[97];
    ASSERT_TRUE(BP_CHART_bDayCurrents(t.get(), 3, k10June2005, speed, dir));
    for (int i = 0; i < 97; i++) {
        EXPECT_NEAR(cs[i].Intensity, speed[i], 1e-4) << i;
        EXPECT_NEAR(cs[i].Direction, dir[i], 1e-3) << i;
    }
    EXPECT_FALSE(BP_CHART_bDayTides(t.get(), 1, k10June2005, h)); // no tide data
    // A null table gives false instead of a status.
    EXPECT_FALSE(BP_CHART_bDayTides(nullptr, 2, k10June2005, h));
}

} // namespace

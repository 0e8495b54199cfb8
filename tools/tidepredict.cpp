// Tide and current predictions from a chart card's port-services section, as
// the unit computes them, and the sun and moon.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/u_chart_cache.h"
#include "portinfo/tc_moon.h"
#include "portinfo/tc_tides.h"
#include "tool_args.h"

namespace {

// The records a series may fill: 65535 h at 9 minutes. A longer or finer
// request is refused before the unit is asked.
constexpr U32 kSeriesRecords = 65536 / 3 * 20;

// Filled by main's loop and checked there before use. kind 0 means no station, only the sun and
// moon. code 0 and date 0 mean "not given": no accepted date packs to 0, since 010100 is 10100.
struct Options {
    const char* path = nullptr;
    SLONG code = 0;
    const char* name = nullptr;
    UT_DATE date = 0;
    UT_TIME time = 0;
    UT_TIMEOFS zone = 0;
    double magvar = 0;
    int kind = 0; // 1 tide, 2 current
    bool at = false, series = false, daily = false, phase = false;
    U32 span = 0;
    U16 step = 0;
    bool sun = false, moon = false;
    double sunPos[2] = {0, 0}, moonPos[2] = {0, 0};
};

// On a usage failure, only the text before the first blank line, the usage lines, is printed to
// stderr.
const char kHelp[] = R"help(usage: tidepredict CARD.BP2 (--code N | --name NAME) --date DDMMYY [--time HHMMSS]
         [--zone +-HHMMSS] [--magvar DEG] (--tide | --current)
         (--at HHMMSS | --series SPAN STEP | --daily)
       tidepredict --date DDMMYY [--zone +-HHMMSS] [--moon-phase] [--sun LAT LON] [--moon LAT LON]

Tide and current predictions from the port-services file CARD.BP2 as the unit
computes them, and the sun and moon, one record a line:

  tide TYPE TIME METRES          current TYPE TIME DEGREES KNOTS
  sun RISE SET                   moon RISE SET
  phase KIND DATE TIME           status 0x........ (last)

  --code N             the station by its site code (1 to 2147483647)
  --name NAME          the station by its name
  --date DDMMYY        the day
  --time HHMMSS        the start of a series (default 000000)
  --zone +-HHMMSS      the time zone's offset from UTC (every part signed alike)
  --magvar DEG         the magnetic variation for currents (-360 to 360, east positive)
  --tide, --current    a tide or a current station
  --at HHMMSS          the height or stream at that time
  --series SPAN STEP   SPAN hours (0 to 65535) at STEP x 3 minutes (0 to 65535),
                       at most 436,900 records
  --daily              the day's highs and lows, or slacks and floods
  --moon-phase         the moon's phases round the day
  --sun LAT LON        sunrise and sunset there (degrees, -90 to 90, -180 to 180)
  --moon LAT LON       moonrise and moonset there

Exit status: 0 the predictions made; 1 CARD.BP2 cannot be read, or a status
other than success; 2 a request refused before it is made: usage, or a series
of more than 436,900 records.
)help";

// Six digits, as three packed two-digit parts.
bool Six(const char* s, long* v)
{
    // Exactly six decimal digits with no sign or space, so strtol cannot fail. "123456" packs the
    // parts 12, 34 and 56.
    if (std::strlen(s) != 6 || std::strspn(s, "0123456789") != 6)
        return false;
    *v = std::strtol(s, nullptr, 10);
    return true;
}

bool Hms(const char* s, long* v)
{
    // Parts are taken by division: 235959 gives 23, 59 and 59. 240000 and 006000 are refused.
    return Six(s, v) && *v / 10000 <= 23 && *v / 100 % 100 <= 59 && *v % 100 <= 59;
}

U32 PackedTime(tool::Args& args)
{
    const char* text = args.Text();
    long v = 0;
    // After Bad the returned value is never used, because main checks args.Stop() before acting.
    if (!Hms(text, &v))
        args.Bad(text, "HHMMSS");
    return (U32)v;
}

// DDMMYY: the last part is the year, any two digits.
U32 PackedDate(tool::Args& args)
{
    const char* text = args.Text();
    long v = 0;
    // The day is the top part and the month the middle one. "250612" gives day 25 and month 6, and
    // the year 12 is not checked.
    if (!Six(text, &v) || v / 10000 < 1 || v / 10000 > 31 || v / 100 % 100 < 1 || v / 100 % 100 > 12)
        args.Bad(text, "DDMMYY");
    return (U32)v;
}

// A signed packed HHMMSS: every part carries the sign.
UT_TIMEOFS Zone(tool::Args& args)
{
    const char* text = args.Text();
    // The sign is read from the first character and applied to the whole packed value. "-013000"
    // gives -13000, so every part is negative. An unsigned value is taken as positive.
    const bool neg = text[0] == '-';
    long v = 0;
    if (!Hms(text + (text[0] == '-' || text[0] == '+'), &v))
        args.Bad(text, "+-HHMMSS");
    return (UT_TIMEOFS)(neg ? -v : v);
}

void Time(char* out, size_t n, long t)
{
    // A negative packed time prints as "-" before six digits of its magnitude: -13000 prints
    // "-013000".
    std::snprintf(out, n, "%s%06ld", t < 0 ? "-" : "", t < 0 ? -t : t);
}

// The status line is printed on stdout for success too, after every record, as the last line.
U32 Show(U32 s)
{
    std::printf("status 0x%08X\n", s);
    return s;
}

void PrintTide(const TIDE& t)
{
    char tm[16];
    Time(tm, sizeof tm, t.Time);
    std::printf("tide %u %s %.3f\n", t.Type, tm, t.Intensity);
}

void PrintCurrent(const CURRENT& c)
{
    char tm[16];
    Time(tm, sizeof tm, c.Time);
    std::printf("current %u %s %.1f %.3f\n", c.Type, tm, c.Direction, c.Intensity);
}

U32 Predict(BPTABLE* t, const Options& o)
{
    // The zone and variation are set on the table before any query, so every query below uses
    // them.
    tc_SetLocalTimeOffset(t, o.zone);
    tc_SetMagneticVariation(t, o.magvar);
    const UT_DATETIME dt{o.date, o.time};
    const SLONG c = o.code;
    if (o.kind == 1) {
        if (o.daily) {
            DAILY_TIDES d;
            // When both --name and --code are given, the name is used. The same rule holds for
            // every query below.
            const U32 s = o.name ? tc_DailyTidesByPortName(t, o.name, o.date, &d) : tc_DailyTidesByPortCode(t, c, o.date, &d);
            if (s == TC_STATUS_OK)
                for (const TIDE& x : d.Tide)
                    if (x.Type != 6)
                        PrintTide(x);
            return s;
        }
        if (o.series) {
            // Static, because up to kSeriesRecords records (65536 / 3 * 20 = 436,900) are too many
            // for the stack. main has already refused any count above that, so the loop stays
            // inside the array.
            static TIDE out[kSeriesRecords];
            const U32 s = o.name ? tc_GetTidesByPortName(t, o.name, dt, o.span, o.step, out)
                                 : tc_GetTidesByPortCode(t, c, dt, o.span, o.step, out);
            if (s == TC_STATUS_OK)
                for (U32 i = 0; i < tc_SeriesCount(o.span, o.step); ++i)
                    PrintTide(out[i]);
            return s;
        }
        TIDE one;
        const U32 s = o.name ? tc_GetTideByPortName(t, o.name, dt, &one) : tc_GetTideByPortCode(t, c, dt, &one);
        if (s == TC_STATUS_OK)
            PrintTide(one);
        return s;
    }
    if (o.daily) {
        DAILY_CURRENTS d;
        const U32 s = o.name ? tc_DailyCurrentsByPortName(t, o.name, o.date, &d)
                             : tc_DailyCurrentsByPortCode(t, c, o.date, &d);
        // For currents, TC_STATUS_EQUAL_SPRING_RATES still prints the results. That status is also
        // returned, so the run ends with exit status 1 and no astronomy.
        if (s == TC_STATUS_OK || s == TC_STATUS_EQUAL_SPRING_RATES)
            for (const CURRENT& x : d.Curr)
                if (x.Type != 8)
                    PrintCurrent(x);
        return s;
    }
    if (o.series) {
        static CURRENT out[kSeriesRecords];
        const U32 s = o.name ? tc_GetCurrentsByPortName(t, o.name, dt, o.span, o.step, out)
                             : tc_GetCurrentsByPortCode(t, c, dt, o.span, o.step, out);
        if (s == TC_STATUS_OK || s == TC_STATUS_EQUAL_SPRING_RATES)
            for (U32 i = 0; i < tc_SeriesCount(o.span, o.step); ++i)
                PrintCurrent(out[i]);
        return s;
    }
    CURRENT one;
    const U32 s = o.name ? tc_GetCurrentByPortName(t, o.name, dt, &one) : tc_GetCurrentByPortCode(t, c, dt, &one);
    if (s == TC_STATUS_OK || s == TC_STATUS_EQUAL_SPRING_RATES)
        PrintCurrent(one);
    return s;
}

// The status returned is that of the last query run, in the order phase, sun, moon. The sun and
// moon lines are printed whatever their status, with 000000 where a time was not set.
U32 Astronomy(const Options& o)
{
    // The packed HHMMSS zone is turned into seconds for these calls.
    const UT_SECSOFS ofs{ut_timeofstosecs(o.zone)};
    U32 last = TC_STATUS_OK;
    if (o.phase) {
        UT_DATETIME io{o.date, o.time};
        int kind;
        // io goes in as the requested day and time and comes back as the phase's date and time.
        // The next-phase query gets its own copy so that it starts from the same moment.
        last = tc_GetPrevMoonPhase(ofs, &io, &kind);
        if (last == TC_STATUS_OK)
            std::printf("phase %d %06u %06u\n", kind, io.Date, io.Time);
        UT_DATETIME nx{o.date, o.time};
        const U32 s = tc_GetNextMoonPhase(ofs, &nx, &kind);
        if (s == TC_STATUS_OK)
            std::printf("phase %d %06u %06u\n", kind, nx.Date, nx.Time);
        else
            last = s;
    }
    if (o.sun) {
        UT_TIME r = 0, s = 0;
        last = tc_GetSunriseSunset(ofs, o.date, o.sunPos[0], o.sunPos[1], &r, &s);
        std::printf("sun %06u %06u\n", r, s);
    }
    if (o.moon) {
        UT_TIME r = 0, s = 0;
        last = tc_GetMoonriseMoonset(ofs, o.date, o.moonPos[0], o.moonPos[1], &r, &s);
        std::printf("moon %06u %06u\n", r, s);
    }
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    tool::Args args(argc, argv, kHelp);
    while (args.More()) {
        if (args.Option("--code")) {
            // 0 cannot be given, so it stays the sign that no code was chosen.
            o.code = (SLONG)args.Int(1, INT32_MAX);
        } else if (args.Option("--name")) {
            o.name = args.Text();
        } else if (args.Option("--date")) {
            o.date = (UT_DATE)PackedDate(args);
        } else if (args.Option("--time")) {
            o.time = (UT_TIME)PackedTime(args);
        } else if (args.Option("--zone")) {
            o.zone = Zone(args);
        } else if (args.Option("--magvar")) {
            o.magvar = args.Real(-360, 360);
        } else if (args.Option("--tide")) {
            o.kind = 1;
        } else if (args.Option("--current")) {
            o.kind = 2;
        } else if (args.Option("--at")) {
            o.at = true;
            // --at and --time both set o.time; whichever comes later on the command line wins.
            o.time = (UT_TIME)PackedTime(args);
        } else if (args.Option("--series")) {
            o.series = true;
            o.span = (U32)args.Int(0, 65535);
            o.step = (U16)args.Int(0, 65535);
        } else if (args.Option("--daily")) {
            o.daily = true;
        } else if (args.Option("--moon-phase")) {
            o.phase = true;
        } else if (args.Option("--sun")) {
            o.sun = true;
            o.sunPos[0] = args.Real(-90, 90);
            o.sunPos[1] = args.Real(-180, 180);
        } else if (args.Option("--moon")) {
            o.moon = true;
            o.moonPos[0] = args.Real(-90, 90);
            o.moonPos[1] = args.Real(-180, 180);
        } else if (!o.path) {
            o.path = args.Operand("CARD.BP2");
        } else {
            args.Refuse();
        }
    }
    // Parsing failures end the run here, before the combined checks, so only one error is
    // reported.
    if (args.Stop())
        return args.Status();
    // The chain reports only the first requirement not met. The three booleans are summed so that
    // exactly one of --at, --series and --daily must be given.
    if (o.date == 0)
        args.Fail("--date is needed");
    else if (o.kind && !o.path)
        args.Missing("CARD.BP2");
    else if (o.kind && !o.code && !o.name)
        args.Fail("--code or --name is needed");
    else if (o.kind && (o.at + o.series + o.daily) != 1)
        args.Fail("one of --at, --series and --daily is needed");
    else if (!o.kind && !o.phase && !o.sun && !o.moon)
        args.Fail("--tide, --current, --moon-phase, --sun or --moon is needed");
    else if (!o.kind && o.path)
        args.Fail("a station needs --tide or --current");
    if (args.Stop())
        return args.Status();
    // A series that would overflow the static arrays is refused with status 2 before the card is
    // even opened.
    if (o.series && tc_SeriesCount(o.span, o.step) > kSeriesRecords) {
        std::fprintf(stderr, "tidepredict: %u h at %u x 3 min is %u records; at most %u fit\n", (unsigned)o.span,
                     (unsigned)o.step, (unsigned)tc_SeriesCount(o.span, o.step), (unsigned)kSeriesRecords);
        return 2;
    }
    U32 status = TC_STATUS_OK;
    if (o.kind) {
        if (!tool::ReadableFile("tidepredict", o.path))
            return 1;
        // The cache is initialised before the card is opened into one of its slots. That slot
        // number is what the table is read from.
        U_CHART_CACHE_vInit();
        const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, o.path, CHART_FILETYPE_BP2);
        if (slot == U_CHART_CACHE_NO_SLOT) {
            std::fprintf(stderr, "tidepredict: cannot open %s\n", o.path);
            return 1;
        }
        // The format: the 58-byte header of a format-1 file, else a file of its own (3).
        UCHAR format = 3;
        // The format stays 3 unless the file's first eight bytes match the checked header. A file
        // that cannot be opened here also stays 3.
        if (FILE* f = std::fopen(o.path, "rb")) {
            unsigned char h[8] = {};
            if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0] == 58 && h[1] == 0 && h[4] == 0x53 && h[5] == 0x97)
                format = 1;
            std::fclose(f);
        }
        // The table is reset, given the format, and then read from the card's slot, in that order.
        // A read error becomes the status and no prediction is made.
        static BPTABLE t;
        bp_ResetBPTable(&t);
        bp_SetBluePagesStatus(&t, format, 0);
        const ERRORCODE e = bp_ReadBPTableAddr(&t, (SINT)slot);
        status = BP_bIsError(e) ? e : Predict(&t, o);
    }
    // Astronomy runs only when there was no station or its prediction succeeded, so a failed
    // station query prints no sun or moon.
    if (status == TC_STATUS_OK && (o.phase || o.sun || o.moon))
        status = Astronomy(o);
    Show(status);
    if (status != TC_STATUS_OK)
        std::fprintf(stderr, "tidepredict: status 0x%08X\n", status);
    // Only TC_STATUS_OK exits 0. Any other status, even one whose records were printed, exits 1
    // and is also shown on stderr.
    return status == TC_STATUS_OK ? 0 : 1;
}

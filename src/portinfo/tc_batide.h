// Admiralty tide prediction at a standard port: the constants of a date, the
// height from M2, S2, K1, O1 and their families with the shallow-water terms,
// the search for high and low water, and the day's events.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_const.h"
#include "portinfo/tc_station.h"
#include "portinfo/tc_tide.h"

struct BA_TIDE_PARAMS {
    S16 mean_level; // mm
    S16 seasonal;   // mm
    tce::fixed m2_phase;
    S16 m2_amplitude;
    tce::fixed s2_phase;
    S16 s2_amplitude;
    tce::fixed k1_phase;
    S16 k1_amplitude;
    tce::fixed o1_phase;
    S16 o1_amplitude;
    tce::fixed phi4;
    S16 f4; // factor x 1000
    tce::fixed phi6;
    S16 f6;
    S32 meridian; // s
    S32 shift;    // LocalTimeOffset - meridian, s (beyond 16 bits for far zones)
};

namespace tce {

constexpr U32 BA_EVENT_BOUND = 144000; // 40 h
constexpr U32 BA_FIRST_STEP = 600;
constexpr U32 BA_STEP = 10800;
constexpr U32 BA_BRACKET = 180;

// The three constituent lists of a date's constants with their nodal data.
struct BA_ENGINE {
    tide_component c1[7], c2[3], c3[10];
    PRIMARY_TIDE_DATA list[3];
    TIDE_TERM terms1[7], terms2[3], terms3[10];
    fixed phi4, phi6;
    S32 f4, f6;
    U32 last; // engine time of the nodal data
    bool ready;
};

void ba_build_engine(BA_ENGINE* e, const BA_TIDE_PARAMS* params);
void compute_local_ba_tide_data(BA_ENGINE* e, U32 t);
fixed compute_ba_tide(BA_ENGINE* e, U32 t);
S32 ba_compute_primary_tide(const BA_TIDE_PARAMS* params, U32 t);
void ba_compute_primary_tide_array(const BA_TIDE_PARAMS* params, U32 t0, U32 step, U32 count, S32* out);
void ba_next_primary_tide(TIDE_EVENT* out, const BA_TIDE_PARAMS* params, U32 t);

// One event of the daily search: kind, clock time, height in mm.
struct DAY_EVENT {
    U32 kind;
    S64 time;
    S32 height;
};
typedef void (*day_event_fn)(const void* context, S64 after, DAY_EVENT* out);
// The day's events from any event source: slots of merged same-kind events
// (clock times), the window widened by |lead| seconds for secondary ports.
void ba_daily_events(day_event_fn next, const void* context, S64 midnight, S32 lead, DAY_EVENT out[5]);
S64 round_to_minute(S64 t);
// The day's slots: kinds, heights and times relative to midnight; a standard
// port keeps only events within the day.
void ba_fill_day(const DAY_EVENT ev[5], S64 midnight, bool primary, DAILY_TIDES* out);

} // namespace tce

// Clock seconds (a local date and time read as UTC) to engine seconds and back.
U32 TC_ba_engine_time(const BA_TIDE_PARAMS* params, S64 clock);
S64 TC_ba_clock_time(const BA_TIDE_PARAMS* params, U32 engine);

U32 tc_GetTideParamByDate(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, BA_TIDE_PARAMS* params);
U32 tc_BA_Mean_Level(UT_SECSOFS offset, UT_DATE date, UT_TIME time, const DOUBLE table[BA_MEAN_LEVELS], DOUBLE* out);
U32 ddays(UT_SECSOFS offset, UT_DATE date1, UT_TIME time1, UT_DATE date2, UT_TIME time2, S32* days);
U32 tc_BATide(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, UT_TIME time, TIDE* out);
U32 tc_BATides(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, UT_TIME time, U32 span, U16 step, TIDE* out);
U32 tc_BADailyTides(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, DAILY_TIDES* out);
U32 tc_GetHWTides(BA_TIDE_STATION* ba, UT_DATE date, U32* count, UT_TIME_T instants[3]);

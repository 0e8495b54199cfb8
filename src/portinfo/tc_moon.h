// Sun and moon of the tides code: rise and set by a secant search on the
// low-precision almanac positions (doubles, Julian days), and the times of
// the moon's quarter phases from a fast approximation corrected by a table.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_fixed.h"
#include "portinfo/ut_date.h"

constexpr U32 TC_STATUS_NO_CROSSING = 0x1001Cu;
constexpr U32 TC_STATUS_BAD_DIRECTION = 0x1001Du;
constexpr DOUBLE TC_RISE_ALTITUDE = -0.83; // degrees
constexpr DOUBLE TC_NO_EVENT = -1.0e10;
enum : int { TC_SUN = 1, TC_MOON = 2 };

U32 tc_time_t2julian(UT_TIME_T t, DOUBLE* jd);
U32 tc_julian2time_t(DOUBLE jd, UT_TIME_T* t);
DOUBLE tc_atan_circ(DOUBLE x, DOUBLE y);
U32 tc_altit(DOUBLE dec, DOUBLE ha_hours, DOUBLE lat, DOUBLE* alt);
U32 tc_lst(DOUBLE jd, DOUBLE longitude_hours_west, DOUBLE* lst_hours);
U32 tc_lpsun(DOUBLE jd, DOUBLE* ra_hours, DOUBLE* dec);
U32 tc_lpmoon(DOUBLE jd, DOUBLE lat, DOUBLE lst_hours, DOUBLE* ra_hours, DOUBLE* dec);
U32 tc_body_altitude(DOUBLE jd, DOUBLE lat, DOUBLE longitude_hours_west, int body, DOUBLE* alt);
U32 tc_jd_sun_alt(DOUBLE target_alt, DOUBLE jd_guess, DOUBLE lat, DOUBLE longitude_hours_west, int* rising, int body,
                  DOUBLE* jd);
// The search gives up two days either way (a body that never crosses the
// horizon: polar day or night) with TC_STATUS_NO_CROSSING.
U32 tc_find_next_body_event(DOUBLE* jd, DOUBLE lat, DOUBLE longitude_hours_west, int* rising, int direction, int body);
U32 tc_next_sun_event(UT_TIME_T* t, DOUBLE lat, DOUBLE lon_east_degrees, int direction, int* rising);
U32 tc_next_moon_event(UT_TIME_T* t, DOUBLE lat, DOUBLE lon_east_degrees, int direction, int* rising);
U32 tc_flmoon(int n, int nph, DOUBLE* jd);

namespace tce {

constexpr int MOON_PHASES = 2524; // quarter phases the correction table covers
extern const S16 moon_phase_correction[MOON_PHASES];

// Fast approximation of quarter phase k, seconds since 2000-01-01 00:00 UTC.
S64 moon_approximated_phase(int k);
// False (nothing written) when the phase asked for lies outside the table.
bool next_moon_phase(U32 t, U32* time, int* phase);
bool previous_moon_phase(U32 t, U32* time, int* phase);
// Lunations since the new moon of 2000-01-06; its fraction is the phase.
// Outside the table the uncorrected approximation serves.
fixed moon_phase_fraction(U32 t);

} // namespace tce

U32 tc_GetNextPrevMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase, int direction);
U32 tc_GetNextMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase);
U32 tc_GetPrevMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase);

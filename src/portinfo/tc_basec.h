// Admiralty secondary ports: standard-port events moved by time differences
// and changed by height differences, and the secondary's tide between them.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_station.h"

struct BA_TIDE_PARAMS;

// An event relative to the requested date's local midnight.
struct BA_EVENT {
    U32 kind; // HIGH_TIDE, LOW_TIDE or NOTIDE
    S64 time; // s from midnight; negative the day before
    DOUBLE height; // m
};

U32 tc_GetBABigEvents(const BA_TIDE_PARAMS* params, S64 midnight, S64 t, BA_EVENT* before, BA_EVENT* after);
void tc_SetBASecHeight(BA_TIDE_STATION* ba, BA_EVENT* ev);
U32 tc_GetBASecWaterTime(const BA_TIDE_STATION* ba, BA_EVENT* ev, S64* time, bool high);
U32 tc_GetBABigSec(BA_TIDE_STATION* ba, UT_DATE date, BA_EVENT* ev);
U32 tc_BASecondaryTide(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, TIDE* out);
U32 tc_BASecondaryTides(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, U32 span, U16 step, TIDE* out);
U32 tc_BASecondaryDailyTides(BA_TIDE_STATION* ba, UT_DATE date, DAILY_TIDES* out);

/*
 * Answers the public tide, current, time-meridian, sun and moon queries on a port table. A tide or
 * current query finds the station's service entry and data description and picks the harmonic or
 * Admiralty method from the high nibble of its method word. It then loads that method's working
 * records into a per-call Work and hands them to the method's single, series or daily routine.
 * Current results then get magnetic variation and, for series and days, absolute speeds. Queries
 * by name resolve the first matching port code and run the code query.
 */
#include "portinfo/tc_tides.h"

#include <cmath>
#include <cstring>

#include "portinfo/bp_query.h"
#include "portinfo/bp_serv.h"
#include "portinfo/bp_site.h"
#include "portinfo/tc_basec.h"
#include "portinfo/tc_bastream.h"
#include "portinfo/tc_batide.h"
#include "portinfo/tc_moon.h"
#include "portinfo/tc_noaa.h"
#include "portinfo/tc_current.h"
#include "portinfo/tc_station.h"

namespace {

enum class Method { Harmonic, Admiralty, Refused };

// Only the high nibble selects: 0x00 and 0x40 are harmonic, 0x20, 0x80 and 0x90 are Admiralty, and
// any other value is refused, so 0x47 is harmonic and 0x30 refused.
Method TideMethod(U16 m)
{
    switch (m & 0xF0) {
    case 0x00:
    case 0x40:
        return Method::Harmonic;
    case 0x20:
    case 0x80:
    case 0x90:
        return Method::Admiralty;
    default:
        return Method::Refused;
    }
}

// Currents take only 0x20 as Admiralty; 0x80 and 0x90, Admiralty for tides, are refused here.
Method CurrentMethod(U16 m)
{
    switch (m & 0xF0) {
    case 0x00:
    case 0x40:
        return Method::Harmonic;
    case 0x20:
        return Method::Admiralty;
    default:
        return Method::Refused;
    }
}

struct Station {
    U16 item = 0;
    UINT32 entry = 0;
    U16 method = 0, length = 0, refItem = 0;
    UINT32 ref = 0;
};

// Steps 3 to 5: the item of the station's service and its entry, among the
// sites the qualifier passes (a site filtered out too, when asked).
U32 Entry(BPTABLE* t, SLONG code, bool tide, SITE_QUALIFIER q, bool anySite, U32 noData, Station* s)
{
    ERRORCODE e = bp_GetItemId(t, tide ? BP_TAB_TIDE_STATIONS : BP_TAB_CURRENT_STATIONS, &s->item);
    if (e != BP_OK)
        return e;
    if ((e = bp_SetFilterQualifier(t, q)) != BP_OK)
        return e;
    e = bp_CheckPortDataService(t, code, s->item, &s->entry);
    if (anySite && e == BP_FILTERED_OUT)
        e = BP_OK;
    if (e == BP_NO_DATA || (e == BP_OK && s->entry == 0))
        return noData; // the service is listed without data
    return e;
}

// Steps 3 to 6: the station's service entry and its data description.
U32 Find(BPTABLE* t, SLONG code, bool tide, U32 noData, Station* s)
{
    const U32 e = Entry(t, code, tide, tide ? TIDE_STATION : CURRENT_STATION, false, noData, s);
    if (e != BP_OK)
        return e;
    return bp_GetPortServiceDataInfo(t, s->item, s->entry, &s->method, &s->length, &s->refItem, &s->ref);
}

enum class Op { One, Series, Daily };

// Step 2; a day's events need the whole day inside the calendar's range.
U32 Split(const UT_DATETIME& dt, Op op, UT_DATE* date, UT_TIME* time)
{
    S32 m, d;
    const U32 s = tc_SplitDateTime(&dt, date, time, &m, &d);
    // Only a successful split of a daily request goes on to the whole-day check; any other status
    // passes through as it is.
    return s == TC_STATUS_OK && op == Op::Daily ? tc_CheckWholeDay(*date) : s;
}

// Step 10: magnetic variation and, for series and days, absolute speeds.
void StreamResults(BPTABLE* t, CURRENT* c, U32 n, bool absolute)
{
    // A direction of 0 or less is left as it is, as is every direction when the variation is zero;
    // NOCURR rows are not touched.
    const DOUBLE var = t->HarmonicInfoTable.MagneticVariation;
    for (U32 i = 0; i < n; ++i) {
        if (c[i].Type == tce::NOCURR)
            continue;
        if (c[i].Direction > 0 && var != 0)
            c[i].Direction = tc_MagneticVariation(t, c[i].Direction);
        if (absolute)
            c[i].Intensity = fabs(c[i].Intensity);
    }
}

// The working records of one call.
struct Work {
    // The records are value-initialized, so any field a loader does not set starts at zero.
    TC_GLOBALS g{};
    BA_TIDE_STATION ba{};
    BA_CURRENT_STATION bc{};
};

U32 Tides(BPTABLE* t, SLONG code, UT_DATETIME dt, Op op, U32 span, U16 step, TIDE* out, DAILY_TIDES* day)
{
    if (op == Op::Series && step == 0)
        return TC_STATUS_ZERO_STEP;
    UT_DATE date;
    UT_TIME time = 0;
    U32 s = Split(dt, op, &date, &time);
    if (s != TC_STATUS_OK)
        return s;
    Station st;
    if ((s = Find(t, code, true, TC_STATUS_NO_DATA, &st)) != TC_STATUS_OK)
        return s;
    // Daily slots are cleared before the method check, so a refused or failing method still leaves
    // every slot NOTIDE with zero values.
    if (op == Op::Daily)
        for (TIDE& x : day->Tide)
            x = {(UCHAR)tce::NOTIDE, 0, 0.0};
    const Method m = TideMethod(st.method);
    if (m == Method::Refused)
        return TC_STATUS_METHOD;
    Work w; // the working records of this call
    const BOOLEAN primary = st.ref == 0;
    // The loader gets a copy of the method word through a pointer, which leaves st.method
    // untouched.
    U16 method = st.method;
    if (m == Method::Harmonic) {
        tc_InitGlobalsStruct(&w.g, 0, t);
        if ((s = tc_NOAATideDataLoad(&w.g, st.item, st.entry, st.ref, st.length, &method)) != TC_STATUS_OK)
            return s;
        switch (op) {
        case Op::One:
            return tc_NOAATide(&w.g, primary, date, time, out);
        case Op::Series:
            return tc_NOAATides(&w.g, primary, date, time, span, step, out);
        default:
            return tc_NOAADailyTides(&w.g, primary, date, day);
        }
    }
    w.ba.pTable = t;
    if ((s = tc_BATideDataLoad(&w.ba, st.item, st.entry, st.ref, st.length, &method)) != TC_STATUS_OK)
        return s;
    BA_TIDE_PARAMS params;
    // Single and daily requests fetch the date's parameters first, the daily one at midnight, and
    // a failure there ends the call; series skip this step.
    if (op != Op::Series && (s = tc_GetTideParamByDate(&w.ba, date, op == Op::One ? time : 0, &params)) != TC_STATUS_OK)
        return s;
    switch (op) {
    case Op::One:
        return tc_BATide(&w.ba, primary, date, time, out);
    case Op::Series:
        return tc_BATides(&w.ba, primary, date, time, span, step, out);
    default:
        return tc_BADailyTides(&w.ba, primary, date, day);
    }
}

U32 Currents(BPTABLE* t, SLONG code, UT_DATETIME dt, Op op, U32 span, U16 step, CURRENT* out, DAILY_CURRENTS* day)
{
    if (op == Op::Series && step == 0)
        return TC_STATUS_ZERO_STEP;
    // Outputs are marked empty before the date is split, so every failing status below leaves
    // NOCURR results.
    if (op == Op::Daily)
        for (CURRENT& x : day->Curr)
            x = {(UCHAR)tce::NOCURR, 0, 0.0, 0.0};
    if (op == Op::One)
        out->Type = (UCHAR)tce::NOCURR;
    UT_DATE date;
    UT_TIME time = 0;
    U32 s = Split(dt, op, &date, &time);
    if (s != TC_STATUS_OK)
        return s;
    Station st;
    // A daily request without data reports TC_STATUS_NO_DAILY_CURRENTS instead of
    // TC_STATUS_NO_DATA.
    if ((s = Find(t, code, false, op == Op::Daily ? TC_STATUS_NO_DAILY_CURRENTS : TC_STATUS_NO_DATA, &st)) !=
        TC_STATUS_OK)
        return s;
    const Method m = CurrentMethod(st.method);
    if (m == Method::Refused)
        return TC_STATUS_METHOD;
    Work w;
    const BOOLEAN primary = st.ref == 0;
    U16 method = st.method;
    if (m == Method::Harmonic) {
        tc_InitGlobalsStruct(&w.g, 0, t);
        if ((s = tc_NOAACurrentDataLoad(&w.g, st.item, st.entry, st.refItem, st.ref, st.length, &method)) !=
            TC_STATUS_OK)
            return s;
        // The reference's method word tells a rotary stream.
        const U16 kind = method & 0x0C;
        switch (op) {
        case Op::One:
            // Kind 4 is refused for single values; either other nonzero kind, 8 or 12, takes the
            // rotary routine.
            if (kind == 4)
                return TC_STATUS_METHOD;
            s = kind ? tc_NOAARotaryCurrent(&w.g, primary, date, time, out)
                     : tc_NOAACurrent(&w.g, primary, date, time, out);
            break;
        case Op::Series:
            // Series and daily routines receive whether the station is secondary, the inverse of
            // the single routines' flag, together with the whole method word.
            s = tc_NOAACurrents(&w.g, !primary, method, date, time, span, step, out);
            break;
        default:
            s = tc_NOAADailyCurrents(&w.g, !primary, method, date, day);
            break;
        }
    } else {
        w.ba.pTable = w.bc.pTable = t;
        if ((s = tc_BACurrentDataLoad(&w.ba, &w.bc, st.item, st.entry, st.refItem, st.ref, st.length, &method)) !=
            TC_STATUS_OK)
            return s;
        switch (op) {
        case Op::One:
            s = tc_BACurrent(&w.ba, &w.bc, date, time, out);
            break;
        case Op::Series:
            s = tc_BACurrents(&w.ba, &w.bc, date, time, span, step, out);
            break;
        default:
            s = tc_BADailyCurrents(&w.ba, &w.bc, date, day);
            break;
        }
    }
    // TC_STATUS_EQUAL_SPRING_RATES still carries results: they are adjusted below, and that status
    // is returned.
    if (s != TC_STATUS_OK && s != TC_STATUS_EQUAL_SPRING_RATES)
        return s;
    switch (op) {
    case Op::One:
        StreamResults(t, out, 1, false);
        break;
    case Op::Series:
        StreamResults(t, out, tc_SeriesCount(span, step), true);
        break;
    default:
        StreamResults(t, day->Curr, 11, true);
        break;
    }
    return s;
}

// The first port code of a name, with the site qualifier of the operation.
U32 ByName(BPTABLE* t, const char* name, bool tide, SLONG* code)
{
    ERRORCODE e = bp_SetFilterQualifier(t, tide ? TIDE_STATION : CURRENT_STATION);
    if (e != BP_OK)
        return e;
    UINT32 range[2] = {0, 0};
    SLONG list[2] = {0, 0}; // count, then the codes
    e = bp_GetPortCodesByName(t, name, 1, range, 1, list, 1);
    if (e != BP_OK && !(e == BP_LIST_FULL && list[0] > 0)) // one code asked for, one found
        return e;
    // An empty list means no port of that name passes the qualifier.
    if (list[0] == 0)
        return BP_NO_SITE_FOUND;
    *code = list[1];
    return TC_STATUS_OK;
}

} // namespace

U32 tc_GetTimeMeridian(BPTABLE* t, SLONG code, SINT flag, SLONG* out)
{
    Station st;
    // Any site serves here: flag 0 looks among the tide stations and any other value among the
    // currents, and a filtered-out site is still read.
    U32 s = Entry(t, code, flag == 0, GENERIC_SITE, true, TC_STATUS_NO_DATA, &st);
    if (s != BP_OK)
        return s;
    HARMONICINFOTABLE& h = t->HarmonicInfoTable;
    UC_BUFFER b{0, h.UC_Buffer.Buff};
    U16 length = 0;
    // Only the first 4 bytes are requested, into the table's scratch buffer; fewer than 4 mean
    // there is no meridian.
    if ((s = bp_GetPortServiceData(t, st.item, st.entry, &length, &b, 4)) != BP_OK)
        return s;
    if (b.Count < 4)
        return TC_STATUS_NO_DATA;
    h.UC_Buffer.Count = b.Count;
    *out = tc_StationMeridian(h.UC_Buffer.Buff);
    return TC_STATUS_OK;
}

U32 tc_SetLocalTimeOffset(BPTABLE* t, UT_TIMEOFS offset)
{
    // Kept on the table in seconds for later queries.
    t->HarmonicInfoTable.LocalTimeOffset = ut_timeofstosecs(offset);
    return TC_STATUS_OK;
}

U32 tc_SetMagneticVariation(BPTABLE* t, DOUBLE degrees)
{
    t->HarmonicInfoTable.MagneticVariation = degrees;
    return TC_STATUS_OK;
}

U32 tc_GetTideByPortCode(BPTABLE* t, SLONG code, UT_DATETIME dt, TIDE* out)
{
    return Tides(t, code, dt, Op::One, 0, 0, out, nullptr);
}

U32 tc_GetTidesByPortCode(BPTABLE* t, SLONG code, UT_DATETIME dt, U32 span, U16 step, TIDE* out)
{
    return Tides(t, code, dt, Op::Series, span, step, out, nullptr);
}

U32 tc_DailyTidesByPortCode(BPTABLE* t, SLONG code, UT_DATE date, DAILY_TIDES* out)
{
    return Tides(t, code, UT_DATETIME{date, 0}, Op::Daily, 0, 0, nullptr, out);
}

U32 tc_GetCurrentByPortCode(BPTABLE* t, SLONG code, UT_DATETIME dt, CURRENT* out)
{
    return Currents(t, code, dt, Op::One, 0, 0, out, nullptr);
}

U32 tc_GetCurrentsByPortCode(BPTABLE* t, SLONG code, UT_DATETIME dt, U32 span, U16 step, CURRENT* out)
{
    return Currents(t, code, dt, Op::Series, span, step, out, nullptr);
}

U32 tc_DailyCurrentsByPortCode(BPTABLE* t, SLONG code, UT_DATE date, DAILY_CURRENTS* out)
{
    return Currents(t, code, UT_DATETIME{date, 0}, Op::Daily, 0, 0, nullptr, out);
}

// Resolves the port code by name and returns its status on failure, else the status of the code
// query. The macro ends with the call, so each use supplies the semicolon.
#define TC_BY_NAME(call, tide)                                                                                         \
    SLONG code;                                                                                                        \
    const U32 s = ByName(t, name, tide, &code);                                                                        \
    return s != TC_STATUS_OK ? s : call

U32 tc_GetTideByPortName(BPTABLE* t, const char* name, UT_DATETIME dt, TIDE* out)
{
    TC_BY_NAME(tc_GetTideByPortCode(t, code, dt, out), true);
}
U32 tc_GetCurrentByPortName(BPTABLE* t, const char* name, UT_DATETIME dt, CURRENT* out)
{
    TC_BY_NAME(tc_GetCurrentByPortCode(t, code, dt, out), false);
}
U32 tc_GetTidesByPortName(BPTABLE* t, const char* name, UT_DATETIME dt, U32 span, U16 step, TIDE* out)
{
    TC_BY_NAME(tc_GetTidesByPortCode(t, code, dt, span, step, out), true);
}
U32 tc_GetCurrentsByPortName(BPTABLE* t, const char* name, UT_DATETIME dt, U32 span, U16 step, CURRENT* out)
{
    TC_BY_NAME(tc_GetCurrentsByPortCode(t, code, dt, span, step, out), false);
}
U32 tc_DailyTidesByPortName(BPTABLE* t, const char* name, UT_DATE date, DAILY_TIDES* out)
{
    TC_BY_NAME(tc_DailyTidesByPortCode(t, code, date, out), true);
}
U32 tc_DailyCurrentsByPortName(BPTABLE* t, const char* name, UT_DATE date, DAILY_CURRENTS* out)
{
    TC_BY_NAME(tc_DailyCurrentsByPortCode(t, code, date, out), false);
}

// ---- Sun and moon ----

U32 tc_GetMoonPhase(UT_SECSOFS offset, UT_DATETIME dt, int* kind)
{
    return tc_GetPrevMoonPhase(offset, &dt, kind);
}

namespace {

// Converts t to the local date and time under offset, writes the time out, and gives the day
// number of that date.
U32 Local(UT_TIME_T t, UT_SECSOFS offset, UT_TIME* time, U32* day)
{
    UT_DATE d;
    if (ut_time2date(t, &d, time, offset) != UT_OK)
        return TC_STATUS_BAD_DATE;
    ut_getday(d, day);
    return TC_STATUS_OK;
}

} // namespace

U32 tc_GetSunriseSunset(UT_SECSOFS offset, UT_DATE date, DOUBLE lat, DOUBLE lon, UT_TIME* rise, UT_TIME* set)
{
    UT_TIME_T midnight;
    if (ut_date2time(offset, date, 0, &midnight) != UT_OK)
        return TC_STATUS_BAD_DATE;
    // Events after the end of the local day count as none.
    const UT_TIME_T end = midnight + 86400;
    U32 day;
    // The search starts a minute after its time: start a minute early.
    auto next = [&](UT_TIME_T from, int want, UT_TIME_T* at) {
        UT_TIME_T t = from;
        // Up to four events are examined. Each found time is written into the wanted output
        // whatever its kind, so on success that output holds the match.
        for (int n = 0; n < 4; ++n) {
            int rising;
            if (tc_next_sun_event(&t, lat, lon, 1, &rising) != TC_STATUS_OK || t > end)
                return false;
            Local(t, offset, want ? rise : set, &day);
            if (rising == want) {
                *at = t;
                return true;
            }
        }
        return false;
    };
    UT_TIME_T r = 0, s = 0;
    const bool hasRise = next(midnight - 60, 1, &r);
    // The set is searched from the sunrise when there is one, so a set before sunrise is passed
    // over.
    const bool hasSet = next(hasRise ? r : midnight - 60, 0, &s);
    if (hasRise && hasSet)
        return TC_STATUS_OK;
    return hasRise ? TC_STATUS_NO_SUNSET : hasSet ? TC_STATUS_NO_SUNRISE : TC_STATUS_NO_SUN_EVENTS;
}

U32 tc_GetMoonriseMoonset(UT_SECSOFS offset, UT_DATE date, DOUBLE lat, DOUBLE lon, UT_TIME* rise, UT_TIME* set)
{
    UT_TIME_T t;
    if (ut_date2time(offset, date, 0, &t) != UT_OK)
        return TC_STATUS_BAD_DATE;
    U32 want;
    ut_getday(date, &want);
    // Both flags start true, so a kind absent from the two events counts as on another day; two
    // rises leave the set on another day.
    bool riseOther = true, setOther = true;
    // Exactly two events from local midnight are taken. Each writes its local time into rise or
    // set and records whether its day differs from the requested one.
    for (int n = 0; n < 2; ++n) {
        int rising;
        if (tc_next_moon_event(&t, lat, lon, 1, &rising) != TC_STATUS_OK)
            return TC_STATUS_BAD_DIRECTION;
        U32 day;
        if (Local(t, offset, rising ? rise : set, &day) != TC_STATUS_OK)
            return TC_STATUS_BAD_DATE;
        (rising ? riseOther : setOther) = day != want;
    }
    if (!riseOther && !setOther)
        return TC_STATUS_OK;
    return riseOther && setOther ? TC_STATUS_MOON_OTHER_DAY
           : riseOther           ? TC_STATUS_MOONRISE_OTHER_DAY
                                 : TC_STATUS_MOONSET_OTHER_DAY;
}

/*
 * Reads and writes the local time offset of a port-services table, turns a UTC time into a local
 * date, and copies a station's daily tide or current events from the tide reader into parallel
 * caller arrays. A day holds at most 5 tide events and 11 current events, and the information
 * screen's adapters ask for exactly those counts.
 */
#include "app/app_tides.h"

#include <string.h>

#include "portinfo/tc_tides.h"
#include "portinfo/ut_date.h"

S32 APP_TIDES_s32GetLocalTimeOffset(BPTABLE* pTable) { return pTable->HarmonicInfoTable.LocalTimeOffset; }

void APP_TIDES_vSetLocalTimeOffset(BPTABLE* pTable, S32 s32Seconds)
{
    pTable->HarmonicInfoTable.LocalTimeOffset = s32Seconds;
}

BOOLEAN APP_TIDES_bLocalDate(S32 s32Offset, U32 u32Time, U32* pu32Date)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    // Times above 0x7FFFFFFF are refused before the cast to UT_TIME_T; any other conversion status
    // gives FALSE as well.
    if (u32Time > 0x7FFFFFFFu || ut_time2date((UT_TIME_T)u32Time, &date, &time, UT_SECSOFS{s32Offset}) != UT_OK)
        return FALSE;
    *pu32Date = date;
    return TRUE;
}

U32 APP_TIDES_u32DailyEvents(BPTABLE* pTable, S32 s32Code, U32 u32Date, BOOLEAN bCurrents, U32 u32Count,
                             U8* pu8Type, S32* ps32Time, FLOAT* pfIntensity, FLOAT* pfDirection)
{
    if (bCurrents) {
        DAILY_CURRENTS d;
        memset(&d, 0, sizeof d);
        const U32 e = tc_DailyCurrentsByPortCode(pTable, s32Code, u32Date, &d);
        if (e != TC_STATUS_OK)
            return e != 0 ? e : 1u;
        // Copies the smaller of u32Count and 11, so a count of 5 copies 5 events.
        for (U32 i = 0; i < u32Count && i < 11; i++) {
            pu8Type[i] = d.Curr[i].Type;
            ps32Time[i] = d.Curr[i].Time;
            pfIntensity[i] = d.Curr[i].Intensity;
            pfDirection[i] = d.Curr[i].Direction;
        }
        return BP_STATUS_OK;
    }
    DAILY_TIDES d;
    memset(&d, 0, sizeof d);
    const U32 e = tc_DailyTidesByPortCode(pTable, s32Code, u32Date, &d);
    if (e != TC_STATUS_OK)
        return e != 0 ? e : 1u;
    for (U32 i = 0; i < u32Count && i < 5; i++) {
        pu8Type[i] = d.Tide[i].Type;
        ps32Time[i] = d.Tide[i].Time;
        pfIntensity[i] = d.Tide[i].Intensity;
        // Tide events carry no direction, so 0 is written.
        pfDirection[i] = 0.0f;
    }
    return BP_STATUS_OK;
}

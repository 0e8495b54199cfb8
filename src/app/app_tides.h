// The tide predictions as the information screen asks for them, kept apart
// from the screen's header (both define a date-and-time record of their own).
#pragma once
#include "chart/t_chart_types.h"

// The table's local time offset, seconds.
S32 APP_TIDES_s32GetLocalTimeOffset(BPTABLE* pTable);
void APP_TIDES_vSetLocalTimeOffset(BPTABLE* pTable, S32 s32Seconds);
// The date (day * 10000 + month * 100 + two-digit year) of a UTC time at an offset.
BOOLEAN APP_TIDES_bLocalDate(S32 s32Offset, U32 u32Time, U32* pu32Date);
// A station's tide (5) or current (11) events of a local date, u32Count of
// them into the arrays; BP_STATUS_OK on success.
U32 APP_TIDES_u32DailyEvents(BPTABLE* pTable, S32 s32Code, U32 u32Date, BOOLEAN bCurrents, U32 u32Count,
                             U8* pu8Type, S32* ps32Time, FLOAT* pfIntensity, FLOAT* pfDirection);

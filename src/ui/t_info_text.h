// The information task's text formatters: a distance in the user's unit and
// a time as local time in the user's time and date formats. Every screen that
// shows one goes through them, the GPS view and the capture review below
// navigation too.
#pragma once
#include "core/h_units.h"
#include "kernel/l_types.h"

// Converts `fMetres` to *pUnit (miles, nautical miles or kilometres; the
// variants of nautical miles with feet or metres too) and formats it: "%.0f"
// from 99.95 up, "%.1f" from 9.995 up, else "%.2f". Below 0.1 of a mile the
// text is in feet (metres for U_NAUT_MILES_M), below 1 km in metres; *pUnit
// then says which. pText holds at least 16 bytes.
void T_INFO_vFormatDistance(float fMetres, UNIT_TYPE* pUnit, char* pText);

// Formats u32Time (seconds since 1970, UTC) as local time: "SLTZ" minutes
// plus an hour when "SDST" is on; the time per "SITF" (3 12-hour, 4 24-hour)
// with ":ss" when bSeconds and " AM"/" PM" when bAmPm in 12-hour form; the
// date per "SIDF" (0 mm/dd/yy, 1 dd.mm.yy, 2 yy.mm.dd). Time 0 gives empty
// texts. In a Unicode language with bForceTwoByte the texts are 16-bit.
// pTime and pDate (optional) hold at least 32 bytes; *pbBlink (optional) is
// set FALSE: the time has no blinking part.
void T_INFO_vFormatTimeAscii(U32 u32Time, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate,
                             BOOLEAN* pbBlink, BOOLEAN bForceTwoByte);
// The same, always two-byte in a Unicode language.
void T_INFO_vFormatTime(U32 u32Time, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate, BOOLEAN* pbBlink);

// The information task's text formatters: a distance or depth in the user's
// unit, a time as local time in the user's time and date formats, and the
// split of a number at its point for drawing its tenths smaller. Every screen
// that shows one goes through them, the GPS view and the capture review
// below navigation too.
#pragma once
#include <stddef.h>
#include <time.h>

#include "core/h_units.h"
#include "kernel/l_types.h"

// The text shown where there is no value.
#define T_INFO_NO_VALUE "---"

// snprintf of one number into pText (nSize bytes), "---" when the value is
// not finite or too large for a box (a magnitude of 1e9 or more).
void T_INFO_vFormatNumber(char* pText, size_t nSize, const char* pFormat, double dValue);

// Formats a distance given in metres in *pUnit, sign dropped: "%.0f" from
// 99.95 up, "%.1f" from 9.995 up, else "%.2f". Small distances step down:
// below 0.1 nautical mile to feet (U_NAUT_MILES_FT, "%.0f") or metres
// (U_NAUT_MILES_M, "%.0f"), below 1 km to metres ("%.2f"), below 0.1 statute
// mile to feet ("%.0f"); *pUnit then says which. 8-bit text; pText holds at
// least 16 bytes.
void T_INFO_vFormatDistance(double dDistance, UNIT_TYPE* pUnit, char* pText);

// Formats a depth given in metres in `unit`, sign kept: "%.1f" in metres,
// feet or fathoms below 99.95 unless bNoTenths, else "%.0f"; widened in
// place in a wide-text language. pText holds at least 40 bytes.
void T_INFO_vFormatDepth(double dDepth, UNIT_TYPE unit, char* pText, BOOLEAN bNoTenths);

// Splits a formatted number at its point: copies pSource into pInteger (at
// least 40 bytes) cut at the point, or just after it with bKeepPoint, and
// points *ppTenths at the point inside pSource. FALSE (and *ppTenths NULL)
// without a point; FALSE, nothing written, when pInteger or ppTenths is NULL.
// Wide texts are cut a whole 16-bit character at a time.
BOOLEAN T_INFO_pSplitTenths(const char* pSource, char* pInteger, const char** ppTenths, BOOLEAN bKeepPoint);

// Formats nTime (seconds since 1970, UTC) as local time: "SLTZ" minutes plus
// an hour when "SDST" is on, only when both settings exist. The time per
// "SITF" (4 24-hour, else 12-hour) with ":ss" when bSeconds and " AM"/" PM"
// (in a forced wide language: the language's own texts) when bAmPm in
// 12-hour form; the date per "SIDF" (1 dd.mm.yy, 2 yy.mm.dd, else
// mm/dd/yy). A missing format setting gives "---"; time 0 gives empty
// texts. In a wide-text language with bForceUnicode the texts are 16-bit.
// pTime and pDate (optional) hold at least 32 bytes; *pbBlink (optional)
// receives the current blink phase.
void T_INFO_vFormatTimeAscii(time_t nTime, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate,
                             BOOLEAN* pbBlink, BOOLEAN bForceUnicode);
// The same, always two-byte in a wide-text language.
void T_INFO_vFormatTime(time_t nTime, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate, BOOLEAN* pbBlink);

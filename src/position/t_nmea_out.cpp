/*
 * Builds NMEA 0183 sentences from database items and queues them on the output UART, one step for
 * each call of T_NMEA_vHandleTransmit. Each step fills a fresh NMEA_OUT_DATA through
 * T_NMEA_vFetchData, which decides which groups are enabled and valid. It then calls the
 * T_NMEA_vTransmit functions that the current phase in g_NmeaTask.nState selects. Every
 * transmitter formats through Send, which appends the checksum and refuses a sentence longer than
 * NMEA_MAX_SENTENCE. When data is invalid or the sentence is refused, the same sentence goes out
 * with empty fields. The talker prefix is file state set at each step; the magnetic deviation is
 * file state set through T_NMEA_vSetMagDeviation.
 */
#include "position/t_nmea_out.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "position/t_nmea.h"
#include "position/u_storelink.h"
#include "position/u_uart.h"

namespace {

// Passed as the first argument of T_NMEA_bTransmit for every sentence.
constexpr U8 kOutputUart = 2;
// Longest name that can go into a sentence.
constexpr size_t kMaxName = 11;

// Rewritten at the start of every T_NMEA_vHandleTransmit, so all sentences of one step carry the
// same talker.
NMEA_TALKER_ID_TYPE s_eNmeaTalkerId = NMEA_TALKER_ID_IN;
// Indexed by Talker(): 0 for NMEA_TALKER_ID_IN, 1 for NMEA_TALKER_ID_GP.
const char* const s_aNmeaTalkerId[] = {"IN", "GP"};
// Set only through T_NMEA_vSetMagDeviation; while the direction is 0, HDG leaves both deviation
// fields empty.
float s_fMagDeviation = 0;
char s_cMagDevDirection = 0;

// Each Fetch wrapper reports only whether the database call returned TRUE; the optional valid flag
// is filled separately, so callers check both.
bool FetchBool(FOURCHARID key, BOOLEAN* value, BOOLEAN* valid = nullptr)
{
    return H_DATABASE_bFetchBoolean(key, value, valid, nullptr) == TRUE;
}

bool FetchU32(FOURCHARID key, U32* value, BOOLEAN* valid = nullptr)
{
    return H_DATABASE_bFetchU32(key, value, valid, nullptr) == TRUE;
}

bool FetchS32(FOURCHARID key, S32* value, BOOLEAN* valid = nullptr)
{
    return H_DATABASE_bFetchS32(key, value, valid, nullptr) == TRUE;
}

bool FetchFloat(FOURCHARID key, float* value, BOOLEAN* valid = nullptr)
{
    return H_DATABASE_bFetchFloat(key, value, valid, nullptr) == TRUE;
}

// True only when the fetch succeeds, the item is flagged valid and the value is finite, so NaN or
// infinity never reaches a sentence.
bool ValidFloat(FOURCHARID key, float* value)
{
    BOOLEAN valid = FALSE;
    return FetchFloat(key, value, &valid) && valid && isfinite(*value);
}

// False both when the fetch fails and when the stored flag is FALSE.
bool IsTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE;
    return FetchBool(key, &b) && b;
}

// Any value other than NMEA_TALKER_ID_GP selects "IN", so the index never leaves the two-entry
// table.
const char* Talker()
{
    return s_aNmeaTalkerId[s_eNmeaTalkerId == NMEA_TALKER_ID_GP ? 1 : 0];
}

// Widens to double and converts from the internal unit into the requested output unit.
double Convert(float v, DATA_TYPE type, UNIT_TYPE unit)
{
    return dConvertFromInternal((double)v, type, unit);
}

// Zero counts as east.
char EastWest(float variation)
{
    return variation < 0 ? 'W' : 'E';
}

// Names travel inside comma-separated fields: keep printable characters
// that cannot end or split a field.
void CleanName(const char* in, char* out)
{
    size_t n = 0;
    // Stops after kMaxName characters, so out needs kMaxName + 1 bytes; a 15-character name keeps
    // its first 11.
    for (size_t i = 0; in[i] != 0 && n < kMaxName; i++) {
        const unsigned char c = (unsigned char)in[i];
        // A forbidden character becomes a space instead of being dropped, so the output is as long
        // as the input up to the limit.
        out[n++] = (c < 0x20 || c > 0x7E || c == ',' || c == '*' || c == '$' || c == '!' || c == '\\' || c == '^')
                       ? ' '
                       : (char)c;
    }
    out[n] = 0;
}

// Appends the checksum and CR LF and queues the sentence; refuses one that
// would not fit the standard's 82 characters.
bool Send(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool Send(const char* fmt, ...)
{
    // The buffer is larger than NMEA_MAX_SENTENCE, and vsnprintf returns the full length even when
    // it truncates, so an oversized result is still refused below.
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The format must end in '*'. n counts up to and including it, and n + 4 adds two hex digits
    // and CR LF, so 78 characters through '*' make the longest accepted sentence of 82.
    if (n < 2 || n + 4 > NMEA_MAX_SENTENCE || buf[n - 1] != '*')
        return false;
    U8 sum = 0;
    // XOR of every character after the first one and before the '*'.
    for (int i = 1; i < n - 1; i++)
        sum ^= (U8)buf[i];
    // Written over the terminator after the '*'; whenever n passed the length check, 160 bytes
    // leave room for these five bytes.
    snprintf(buf + n, sizeof buf - (size_t)n, "%02X\r\n", sum);
    // Only the n + 4 sentence bytes are passed, without the trailing NUL.
    T_NMEA_bTransmit(kOutputUart, buf, n + 4);
    return true;
}

// Names as they go out, shortened together until the sentence fits.
template <typename F>
void SendWithNames(const char* orig, const char* dest, F send)
{
    // Both names are cleaned and cut to kMaxName before the first attempt.
    char o[kMaxName + 1], d[kMaxName + 1];
    CleanName(orig, o);
    CleanName(dest, d);
    // Each failed attempt removes one character from the longer name, from the origin when both
    // are equally long: "HARBOURMAST" and "BUOY" lose origin characters until both have four, then
    // alternate. It gives up once both are empty, and the caller then sends its empty sentence.
    for (;;) {
        if (send(o, d))
            return;
        const size_t lo = strlen(o), ld = strlen(d);
        if (lo == 0 && ld == 0)
            return;
        if (lo >= ld)
            o[lo - 1] = 0;
        else
            d[ld - 1] = 0;
    }
}

// In a Unicode language the stored names are replaced by fixed ASCII words; CleanName would turn
// their bytes above 0x7E into spaces.
const char* OrigName(const NMEA_OUT_DATA* p)
{
    return U_WSTRING_bIsUnicodeLanguage() ? "PREV_WPT" : p->sOrigName;
}

const char* DestName(const NMEA_OUT_DATA* p)
{
    return U_WSTRING_bIsUnicodeLanguage() ? "NEXT_WPT" : p->sDestName;
}

} // namespace

// HDG output uses whatever values were set last.
void T_NMEA_vSetMagDeviation(float fDeviation, char cDirection)
{
    s_fMagDeviation = fDeviation;
    s_cMagDevDirection = cDirection;
}

void T_NMEA_vPrintPosition(POSITION pos, char* pText)
{
    char ns = 'N', ew = 'E';
    double lat = pos.lat, lon = pos.lon;
    if (lat < 0) {
        ns = 'S';
        lat = -lat;
    }
    if (lon < 0) {
        ew = 'W';
        lon = -lon;
    }
    // Work in ten-thousandths of a minute so that 59.99999 carries into the
    // degrees instead of printing as minute 60.
    const long long latUnits = llround(lat * 600000.0);
    const long long lonUnits = llround(lon * 600000.0);
    // 45.5 degrees is 27300000 units, giving degree 45 and remainder 300000, which is 30.0000
    // minutes; 10.9999999 rounds to 6600000 units and prints as 1100.0000.
    const int latDeg = (int)(latUnits / 600000), lonDeg = (int)(lonUnits / 600000);
    const double latMin = (double)(latUnits % 600000) / 10000.0;
    const double lonMin = (double)(lonUnits % 600000) / 10000.0;
    // The 26 matches sPosition and sDestPosition. "%07.4f" pads minutes to two integer digits, so
    // 5 degrees 7.25 minutes prints as 0507.2500.
    snprintf(pText, 26, "%02d%07.4f,%c,%03d%07.4f,%c,", latDeg, latMin, ns, lonDeg, lonMin, ew);
}

void T_NMEA_vFetchData(NMEA_OUT_DATA* p)
{
    // Zeroing first makes every flag FALSE and every string empty, which is all the caller gets
    // when NMEA output is off.
    memset(p, 0, sizeof *p);
    if (!IsTrue(FCID_SNOE))
        return;
    p->bNMEAOutEnabled = TRUE;
    // GPS output is a separate switch, checked only when NMEA output is on.
    p->bGPSOutEnabled = IsTrue(FCID_SNGE) ? TRUE : FALSE;
    BOOLEAN valid = FALSE;
    p->bMagneticVariationValid =
        FetchFloat(FCID_IMGV, &p->fMagneticVariation, &valid) && valid && isfinite(p->fMagneticVariation);
    // An invalid variation is forced to 0, so RMC, VTG and BWR, which use it without checking the
    // flag, apply no correction.
    if (!p->bMagneticVariationValid)
        p->fMagneticVariation = 0;
    p->bHeadingTrueValid = ValidFloat(FCID_IHDC, &p->fHeadingTrue);
    p->bMagneticSensorHeadingValid = ValidFloat(FCID_IHDM, &p->fMagneticSensorHeading);

    // GPS data is valid only when the whole chain succeeds: daylight flag and zone, a nonzero fix
    // indicator, both coordinates convertible to degrees, the time, and finite heading and speed.
    if (p->bGPSOutEnabled) {
        U32 dst = 0, time = 0;
        S32 zone = 0, x = 0, y = 0;
        POSITION pos = {0, 0};
        bool ok = FetchU32(FCID_SDST, &dst) && FetchS32(FCID_SLTZ, &zone);
        ok = ok && FetchU32(FCID_IPFI, &p->nFixIndicator, &valid) && valid && p->nFixIndicator != 0;
        ok = ok && FetchS32(FCID_ILAT, &y, &valid) && valid && FetchS32(FCID_ILON, &x, &valid) && valid;
        if (ok) {
            const POINT pt = {x, y};
            ok = nv_MeterToDegr(&pt, &pos) == NV_OK;
        }
        ok = ok && FetchU32(FCID_IDTM, &time, &valid) && valid;
        ok = ok && ValidFloat(FCID_IHDG, &p->fHeading) && ValidFloat(FCID_ISPD, &p->fSpeed);
        if (ok) {
            p->bGPSValid = TRUE;
            // The zone is in minutes, as ZDA splits it with / 60 and % 60; daylight saving adds
            // 60, so -300 becomes -240.
            p->nLocalTimeZone = zone + (dst != 0 ? 60 : 0);
            // NMEA times are UTC; the zone goes out separately in ZDA.
            const time_t t = (time_t)time;
            struct tm tm;
            gmtime_r(&t, &tm);
            char text[40];
            // "HHMMSS," is seven characters; % 100 holds each part to two digits.
            snprintf(text, sizeof text, "%02d%02d%02d,", tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
            // Copies sizeof - 1 bytes; the last byte stays 0 from the memset and ends the string.
            memcpy(p->sTime, text, sizeof p->sTime - 1);
            // The year is reduced to 0..99 relative to 2000, also before it: 1999 gives (-1 % 100
            // + 100) % 100 = 99. ZDA later prefixes "20".
            snprintf(text, sizeof text, "%02d%02d%02d,", tm.tm_mday % 100, (tm.tm_mon + 1) % 100,
                     ((tm.tm_year + 1900 - 2000) % 100 + 100) % 100);
            memcpy(p->sDate, text, sizeof p->sDate - 1);
            T_NMEA_vPrintPosition(pos, p->sPosition);
        }
    }

    // Navigation output needs SNNE set and a nonzero INIP.
    U32 nip = 0;
    if (IsTrue(FCID_SNNE) && FetchU32(FCID_INIP, &nip) && nip != 0)
        p->bNavOutEnabled = TRUE;
    U32 orig = 0, dest = 0;
    BOOLEAN ace = FALSE, ppd = FALSE;
    const STORELINK_SERVICES* store = U_STORELINK_pGetServices();
    // Both storelink callbacks must exist. Navigation data also needs a valid GPS fix and every
    // route item fetched.
    const bool haveStore = store->pfnCopyWaypointName && store->pfnCopyWaypointPoint;
    if (haveStore && p->bGPSValid && FetchU32(FCID_IOWP, &orig) && FetchU32(FCID_IDWP, &dest) &&
        FetchFloat(FCID_ITRK, &p->fTRK) && FetchFloat(FCID_IXTE, &p->fXTE) && FetchFloat(FCID_IBRG, &p->fBRG) &&
        FetchFloat(FCID_IDTG, &p->fDTG) && FetchFloat(FCID_IDCV, &p->fDCV) && FetchBool(FCID_IACE, &ace) &&
        FetchBool(FCID_IPPD, &ppd)) {
        p->bACE = ace;
        p->bPPD = ppd;
        POINT pt = {0, 0};
        POSITION pos = {0, 0};
        store->pfnCopyWaypointName(orig, p->sOrigName, sizeof p->sOrigName);
        store->pfnCopyWaypointName(dest, p->sDestName, sizeof p->sDestName);
        // Forced terminators keep the names strings even when a copy fills its buffer.
        p->sOrigName[sizeof p->sOrigName - 1] = 0;
        p->sDestName[sizeof p->sDestName - 1] = 0;
        // Only the destination's position is kept; RMB and BWR send it as their position field.
        store->pfnCopyWaypointPoint(dest, &pt);
        const bool finite = isfinite(p->fTRK) && isfinite(p->fXTE) && isfinite(p->fBRG) && isfinite(p->fDTG) &&
                            isfinite(p->fDCV);
        // The route floats were fetched without validity flags, so finiteness is checked here
        // before bNavValid is set.
        if (finite && nv_MeterToDegr(&pt, &pos) == NV_OK) {
            T_NMEA_vPrintPosition(pos, p->sDestPosition);
            p->bNavValid = TRUE;
        }
    }

    // Depth needs a valid finite depth and a finite offset.
    p->bDepthValid = ValidFloat(FCID_IDEP, &p->fDepth) && FetchFloat(FCID_SDPO, &p->fDepthOffset) &&
                     isfinite(p->fDepthOffset);
    p->bTempValid = ValidFloat(FCID_ITMP, &p->fTemp);
}

void T_NMEA_vTransmitDPT(const NMEA_OUT_DATA* p)
{
    // The first value is depth minus offset, the second the offset, both in metres; invalid depth
    // or a refused sentence falls back to the empty form.
    if (!p->bDepthValid ||
        !Send("$%sDPT,%3.1f,%3.1f*", Talker(), Convert(p->fDepth - p->fDepthOffset, D_DEPTH, U_METRES),
              Convert(p->fDepthOffset, D_DEPTH, U_METRES)))
        Send("$%sDPT,,*", Talker());
}

void T_NMEA_vTransmitHDG(const NMEA_OUT_DATA* p)
{
    // Has values only with a valid GPS fix and a valid sensor heading; deviation and variation
    // each default to an empty pair "," when unknown.
    if (p->bGPSValid && p->bMagneticSensorHeadingValid) {
        char dev[16] = ",", var[16] = ",";
        if (s_cMagDevDirection != 0)
            snprintf(dev, sizeof dev, "%3.1f,%c", s_fMagDeviation, s_cMagDevDirection);
        if (p->bMagneticVariationValid)
            snprintf(var, sizeof var, "%3.1f,%c", fabsf(p->fMagneticVariation), EastWest(p->fMagneticVariation));
        if (Send("$%sHDG,%3.1f,%s,%s*", Talker(), p->fMagneticSensorHeading, dev, var))
            return;
    }
    Send("$%sHDG,,,V,,V*", Talker());
}

void T_NMEA_vTransmitHDT(const NMEA_OUT_DATA* p)
{
    // Sends true heading only with a valid GPS fix and a valid true heading.
    if (!p->bGPSValid || !p->bHeadingTrueValid || !Send("$%sHDT,%3.1f,T*", Talker(), p->fHeadingTrue))
        Send("$%sHDT,,T*", Talker());
}

void T_NMEA_vTransmitRMC(const NMEA_OUT_DATA* p)
{
    // sTime and sPosition carry their own trailing commas, so they join the format without
    // separators; speed is in knots and the course field is fHeading.
    if (!p->bGPSValid ||
        !Send("$%sRMC,%sA,%s%3.1f,%3.1f,%s%3.1f,%c*", Talker(), p->sTime, p->sPosition,
              Convert(p->fSpeed, D_SPEED, U_KNOTS), p->fHeading, p->sDate, fabsf(p->fMagneticVariation),
              EastWest(p->fMagneticVariation)))
        Send("$%sRMC,,V,,,,,,,,,*", Talker());
}

void T_NMEA_vTransmitGGA(const NMEA_OUT_DATA* p)
{
    if (p->bGPSValid) {
        char sats[16] = "", hdop[24] = "", alt[24] = "", age[24] = "", station[16] = "";
        BOOLEAN valid = FALSE;
        U32 u = 0;
        float f = 0;
        if (FetchU32(FCID_ISAN, &u, &valid) && valid)
            snprintf(sats, sizeof sats, "%02d", (int)u);
        if (ValidFloat(FCID_IHDP, &f))
            snprintf(hdop, sizeof hdop, "%3.1f", f);
        if (ValidFloat(FCID_IALT, &f))
            snprintf(alt, sizeof alt, "%3.1f", f);
        U32 st = 0;
        // Differential age and station only with fix indicator 2. The station is cut to four
        // digits, so 123456 becomes "3456".
        if (p->nFixIndicator == 2 && ValidFloat(FCID_IDGA, &f) && FetchU32(FCID_IDGS, &st, &valid) && valid) {
            snprintf(age, sizeof age, "%3.1f", f);
            snprintf(station, sizeof station, "%04d", (int)(st % 10000));
        }
        // Unknown values stay empty strings between their commas.
        if (Send("$%sGGA,%s%s%d,%s,%s,%s,M,,,%s,%s*", Talker(), p->sTime, p->sPosition, (int)p->nFixIndicator, sats,
                 hdop, alt, age, station))
            return;
    }
    Send("$%sGGA,,,,,,0,,,,,,,,*", Talker());
}

void T_NMEA_vTransmitZDA(const NMEA_OUT_DATA* p)
{
    if (p->bGPSValid) {
        // The sign is printed separately. -330 minutes prints as "-05,30": 330 / 60 = 5 and 330 %
        // 60 = 30. sDate holds DDMMYY, so its pairs give day, month and, after "20", the year.
        const S32 zone = p->nLocalTimeZone < 0 ? -p->nLocalTimeZone : p->nLocalTimeZone;
        if (Send("$%sZDA,%s%c%c,%c%c,20%c%c,%s%02d,%02d*", Talker(), p->sTime, p->sDate[0], p->sDate[1], p->sDate[2],
                 p->sDate[3], p->sDate[4], p->sDate[5], p->nLocalTimeZone < 0 ? "-" : "", (int)(zone / 60),
                 (int)(zone % 60)))
            return;
    }
    Send("$%sZDA,,,,,,*", Talker());
}

void T_NMEA_vTransmitGLL(const NMEA_OUT_DATA* p)
{
    // The position comes before the time, as GLL orders them.
    if (!p->bGPSValid || !Send("$%sGLL,%s%sA*", Talker(), p->sPosition, p->sTime))
        Send("$%sGLL,,,,,,V*", Talker());
}

void T_NMEA_vTransmitVTG(const NMEA_OUT_DATA* p)
{
    // Magnetic track is true track minus variation, wrapped into 0..360: 10 with variation 15 east
    // gives 355.
    if (!p->bGPSValid ||
        !Send("$%sVTG,%3.1f,T,%3.1f,M,%3.1f,N,%3.1f,K*", Talker(), p->fHeading,
              fmod(p->fHeading - p->fMagneticVariation + 360.0, 360.0), Convert(p->fSpeed, D_SPEED, U_KNOTS),
              Convert(p->fSpeed, D_SPEED, U_KPH)))
        Send("$%sVTG,,T,,M,,N,,K*", Talker());
}

void T_NMEA_vTransmitMTW(const NMEA_OUT_DATA* p)
{
    // Temperature goes out in degrees Celsius.
    if (!p->bTempValid || !Send("$%sMTW,%3.1f,C*", Talker(), Convert(p->fTemp, D_TEMPERATURE, U_CELSIUS)))
        Send("$%sMTW,,*", Talker());
}

void T_NMEA_vTransmitRMB(const NMEA_OUT_DATA* p)
{
    bool sent = false;
    if (p->bNavValid) {
        // Cross-track error is sent unsigned and capped at 9.99, with 'R' for negative values and
        // 'L' otherwise; distance to go is capped at 999.9 nautical miles.
        const double xte = fmin(fabs(Convert(p->fXTE, D_DISTANCE, U_NAUT_MILES)), 9.99);
        const double dtg = fmin(Convert(p->fDTG, D_DISTANCE, U_NAUT_MILES), 999.9);
        // Arrival is 'A' when either ACE or PPD is set.
        const char arrival = p->bACE || p->bPPD ? 'A' : 'V';
        // The lambda records success in sent, so the empty sentence follows only when no
        // shortening of the names made the sentence fit.
        SendWithNames(OrigName(p), DestName(p), [&](const char* o, const char* d) {
            sent = Send("$%sRMB,A,%5.3f,%c,%s,%s,%s%5.3f,%3.1f,%3.1f,%c*", Talker(), xte, p->fXTE < 0 ? 'R' : 'L', o,
                        d, p->sDestPosition, dtg, p->fBRG, Convert(p->fDCV, D_SPEED, U_KNOTS), arrival);
            return sent;
        });
    }
    if (!sent)
        Send("$%sRMB,V,,,,,,,,,,,,V*", Talker());
}

void T_NMEA_vTransmitAPB(const NMEA_OUT_DATA* p)
{
    bool sent = false;
    if (p->bNavValid) {
        // The empty origin makes SendWithNames shorten only the destination; fBRG fills both
        // bearing fields.
        const double xte = fabs(Convert(p->fXTE, D_DISTANCE, U_NAUT_MILES));
        SendWithNames("", DestName(p), [&](const char*, const char* d) {
            sent = Send("$%sAPB,A,A,%5.3f,%c,N,%c,%c,%3.1f,T,%s,%3.1f,T,%3.1f,T*", Talker(), xte,
                        p->fXTE < 0 ? 'R' : 'L', p->bACE ? 'A' : 'V', p->bPPD ? 'A' : 'V', p->fTRK, d, p->fBRG,
                        p->fBRG);
            return sent;
        });
    }
    if (!sent)
        Send("$%sAPB,A,V,,,,V,V,,,,,,,*", Talker());
}

void T_NMEA_vTransmitBWR(const NMEA_OUT_DATA* p)
{
    bool sent = false;
    if (p->bNavValid) {
        // Magnetic bearing is fBRG minus variation wrapped into 0..360, and distance is in
        // nautical miles.
        SendWithNames("", DestName(p), [&](const char*, const char* d) {
            sent = Send("$%sBWR,%s%s%3.1f,T,%3.1f,M,%5.3f,N,%s*", Talker(), p->sTime, p->sDestPosition, p->fBRG,
                        fmod(p->fBRG - p->fMagneticVariation + 360.0, 360.0),
                        Convert(p->fDTG, D_DISTANCE, U_NAUT_MILES), d);
            return sent;
        });
    }
    if (!sent)
        Send("$%sBWR,,,,,,,,,,,,*", Talker());
}

void T_NMEA_vHandleTransmit(void)
{
    U32 talker = 0;
    // Only the two known talkers; a stray setting falls back to "IN".
    s_eNmeaTalkerId = FetchU32(FCID_SNTP, &talker) && talker == 1 ? NMEA_TALKER_ID_GP : NMEA_TALKER_ID_IN;
    NMEA_OUT_DATA d;
    // Fetched again at every step, so each sentence reflects the database at this moment.
    T_NMEA_vFetchData(&d);
    if (d.bNMEAOutEnabled)
        T_NMEA_vTransmitDPT(&d);
    if (d.bGPSOutEnabled) {
        T_NMEA_vTransmitHDG(&d);
        T_NMEA_vTransmitHDT(&d);
    }
    // Four phases. Phase 0 sends APB, BWR, GLL, VTG and MTW; phase 2 sends APB, BWR, GGA, ZDA and
    // MTW; phases 1 and 3 send RMB and RMC. DPT, HDG and HDT go out in every phase.
    switch (g_NmeaTask.nState) {
    case 0:
    case 2:
        if (d.bNavOutEnabled) {
            T_NMEA_vTransmitAPB(&d);
            T_NMEA_vTransmitBWR(&d);
        }
        if (d.bGPSOutEnabled) {
            if (g_NmeaTask.nState == 0) {
                T_NMEA_vTransmitGLL(&d);
                T_NMEA_vTransmitVTG(&d);
            } else {
                T_NMEA_vTransmitGGA(&d);
                T_NMEA_vTransmitZDA(&d);
            }
        }
        if (d.bNMEAOutEnabled)
            T_NMEA_vTransmitMTW(&d);
        break;
    default:
        if (d.bNavOutEnabled)
            T_NMEA_vTransmitRMB(&d);
        if (d.bGPSOutEnabled)
            T_NMEA_vTransmitRMC(&d);
        break;
    }
    // Advances even when nothing was enabled, so the cycle stays in step with the calls.
    g_NmeaTask.nState = (g_NmeaTask.nState + 1) % 4;
}

// Sentence parser: NMEA 0183 sentences to the position items.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/h_items.h"
#include "kernel/l_seam.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_datum.h"
#include "geo/u_geomag.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

#include <atomic>
#include "position/t_nmea_ais.h"
#include "position/t_nmea_diag.h"
#include "position/t_nmea_out.h"
#include "position/u_uart.h"

namespace {
// The hooks are stored and loaded atomically, so one may be set while sentences are being parsed;
// a null hook is not called.
std::atomic<NMEA_AIS_SEEN_FN> s_pfnAisSeen{nullptr};
std::atomic<NMEA_CHART_SHOWN_FN> s_pfnChartShown{nullptr};
} // namespace

void T_NMEA_vSetAisSeenHook(NMEA_AIS_SEEN_FN pfn) { s_pfnAisSeen.store(pfn); }
void T_NMEA_vSetChartShownHook(NMEA_CHART_SHOWN_FN pfn) { s_pfnChartShown.store(pfn); }

namespace {

// Default time-out for items written from sentences; items that must persist pass DB_NEVER_EXPIRES
// instead.
constexpr U32 kTimeout = 4;
// Written to STDB with every decoded time.
constexpr U32 kBuildDate = 1213461000;

// The parser's filters and flags live in the task structure, reached through this reference.
NMEA_PARSER_STATE& s_parser = g_NmeaTask.parser;
// The ports' lists of satellites in use point here.
int s_aanSatsInUse[PORT_INDEX_MAX][24];

// Internal, external and network GPS each have their own speed filter. Any other source gets null,
// and RMC then publishes its speed unaveraged.
NMEA_SPEED_FILTER* FilterOf(U32 source)
{
    switch (source) {
    case ID_INTERNAL_GPS:
        return &s_parser.aSpeed[0];
    case ID_EXTERNAL_GPS:
        return &s_parser.aSpeed[1];
    case ID_NETWORK_GPS:
        return &s_parser.aSpeed[2];
    default:
        return nullptr;
    }
}

// Takes the next field, which must end in ","; FALSE when it does not.
bool Field(char*& p, const char*& f)
{
    // Splits in place: the comma becomes a NUL, f points at the field and p moves past it. For p =
    // "12,34" the call yields "12" and leaves "34"; a second call fails because no comma follows,
    // so decoders read a final field from p directly.
    if (!p)
        return false;
    char* c = strchr(p, ',');
    if (!c)
        return false;
    *c = 0;
    f = p;
    p = c + 1;
    return true;
}

enum NumResult { NUM_EMPTY, NUM_OK, NUM_BAD };

// Strict decimal: optional sign, digits, optional fraction. No exponents,
// no "nan" or "inf", nothing after the number.
NumResult Number(const char* f, double& v)
{
    // Empty or malformed text leaves v at 0. "+12.5" passes, "." and "1e3" are bad and "" is
    // empty.
    v = 0;
    if (!f || !*f)
        return NUM_EMPTY;
    const char* s = f;
    if (*s == '-' || *s == '+')
        s++;
    int digits = 0;
    while (*s >= '0' && *s <= '9') {
        s++;
        digits++;
    }
    if (*s == '.') {
        s++;
        while (*s >= '0' && *s <= '9') {
            s++;
            digits++;
        }
    }
    // Trailing characters, no digits at all, or more than 20 digits reject the text before strtod
    // sees it.
    if (*s || digits == 0 || digits > 20)
        return NUM_BAD;
    v = strtod(f, nullptr);
    return std::isfinite(v) ? NUM_OK : NUM_BAD;
}

bool NumberOrZero(const char* f, double& v)
{
    // An empty field counts as 0 and succeeds.
    return Number(f, v) != NUM_BAD;
}

bool UnsignedOrZero(const char* f, U32& v, U32 max)
{
    double d;
    // Range is 0..max inclusive and fractions are truncated: "3.7" with max 9 gives 3, and an
    // empty field gives 0.
    if (!NumberOrZero(f, d) || d < 0 || d > max)
        return false;
    v = (U32)d;
    return true;
}

U32 WritePrio(const NMEA_PORT_INFO* p)
{
    return p->GPSWritePriority;
}

// Writes one item with the data type the registry gives it, by default with
// the time-out of received values.
template <FOURCHARID kKey>
void Put(float v, U32 prio, U32 timeOut = kTimeout)
{
    // The data type is resolved at compile time from the key.
    constexpr DATA_TYPE kType = H_ITEMS_eDataType(kKey);
    H_DATABASE_bUpdateEverythingFloat(kKey, v, prio, kType, nullptr, timeOut);
}

template <FOURCHARID kKey>
void Put(U32 v, U32 prio, U32 timeOut = kTimeout)
{
    constexpr DATA_TYPE kType = H_ITEMS_eDataType(kKey);
    H_DATABASE_bUpdateEverythingU32(kKey, v, prio, kType, nullptr, timeOut);
}

template <FOURCHARID kKey>
void Put(S32 v, U32 prio, U32 timeOut = kTimeout)
{
    constexpr DATA_TYPE kType = H_ITEMS_eDataType(kKey);
    H_DATABASE_bUpdateEverythingS32(kKey, v, prio, kType, nullptr, timeOut);
}

// A position taken from a sentence, checked and in map metres.
struct PositionFix {
    double dLat, dLon; // WGS 84 degrees
    POINT pt;
    U32 u32Time; // "IDTM" when it was read, for the magnetic model
};

// What one sentence decoded. A sentence is decoded whole first (a bad field
// ends the decoding, the items before it stand), then each marked item is
// written once, in the order of the bits: the position first, so a reader
// woken by a later item finds it current; an RMC's time after its speed and
// course.
enum FixItem : U32 {
    FIX_POSITION = 1u << 0,      // ILAT, ILON, SLAT, SLON, IMGV, ILTD, ILND, IPOS
    FIX_UGPS = 1u << 1,          // the port's fix quality changed
    FIX_IPFI = 1u << 2,
    FIX_KEPT_POSITION = 1u << 3, // ILAT, ILON back from SLAT, SLON
    FIX_ISAN = 1u << 4,
    FIX_IHDP = 1u << 5,
    FIX_IEPE = 1u << 6,
    FIX_IALT = 1u << 7,
    FIX_IDGA = 1u << 8,
    FIX_IDGS = 1u << 9,
    FIX_ISOG = 1u << 10,
    FIX_SCCG = 1u << 11,         // course to be computed from positions
    FIX_IHDG = 1u << 12,
    FIX_TIME = 1u << 13,         // ITME, IDTM, STDB, then the system clock
    FIX_IHDM = 1u << 14,
    FIX_IHDC = 1u << 15,
    FIX_IHDT = 1u << 16,
    FIX_IROT = 1u << 17,
    FIX_IGSM = 1u << 18,
    FIX_IPTH = 1u << 19,
    FIX_IROL = 1u << 20,
    FIX_COMPASS_REPORT = 1u << 21, // the values of compass report 1 or 5
};

struct NmeaFix {
    U32 u32Changed; // FixItem bits
    U32 u32Prio;
    PositionFix position;
    S32 s32KeptLat, s32KeptLon;
    U32 u32Pfi, u32San, u32Dgs, u32Gsm, u32Time;
    float fHdp, fEpe, fAlt, fDga, fSog, fHdg, fHdm, fHdc, fHdt, fRot;
    S32 s32Pitch, s32Roll;
    int nReport;       // 1 or 5
    // Counts the filled adReport entries; PublishCompassReport writes only these.
    int nReportValues; // values decoded before the first bad one
    double adReport[7];
};

// Digits only, at least nDeg degree digits and two minute digits before the
// point; minutes below 60.
bool Coordinate(const char* f, int nDeg, double maxDeg, double& out)
{
    // The integer part must be exactly nDeg + 2 digits. For "4807.038" with nDeg 2 the degrees are
    // 48 and the minutes 07.038, giving 48.1173. An empty field fails here, so a position needs
    // all four fields.
    const char* dot = strchr(f, '.');
    const int intLen = dot ? (int)(dot - f) : (int)strlen(f);
    if (intLen != nDeg + 2)
        return false;
    for (int i = 0; i < intLen; i++)
        if (f[i] < '0' || f[i] > '9')
            return false;
    int deg = 0;
    for (int i = 0; i < nDeg; i++)
        deg = deg * 10 + (f[i] - '0');
    double minutes;
    if (Number(f + nDeg, minutes) != NUM_OK || minutes >= 60.0)
        return false;
    out = deg + minutes / 60.0;
    // maxDeg bounds the result: latitude "9030.0" is 90.5 and fails.
    return out <= maxDeg;
}

bool DecodePosition(double dLat, double dLon, U32 u32Time, PositionFix& out)
{
    POSITION pos = {dLat, dLon};
    // A rejected position leaves out untouched; pt receives the map metres later written to ILAT
    // and ILON.
    if (!std::isfinite(dLat) || !std::isfinite(dLon) || fabs(dLat) > 90 || fabs(dLon) > 180 ||
        nv_DegrToMeter(&pos, &out.pt) != NV_OK)
        return false;
    out.dLat = dLat;
    out.dLon = dLon;
    out.u32Time = u32Time;
    return true;
}

// Latitude, hemisphere, longitude, hemisphere.
bool ParsePosition(char*& p, PositionFix& out)
{
    U32 time = 0;
    // The current IDTM goes with the fix for the magnetic model; a failed fetch leaves 0.
    H_DATABASE_bFetchU32(FCID_IDTM, &time, nullptr, nullptr);
    const char *fLat, *fNS, *fLon, *fEW;
    // All four fields are taken before any value is checked, so once they exist p moves past them
    // even when the position is rejected.
    if (!Field(p, fLat) || !Field(p, fNS) || !Field(p, fLon) || !Field(p, fEW))
        return false;
    double lat, lon;
    // Each hemisphere must be exactly one letter; an empty one rejects the position.
    if (strcmp(fNS, "N") != 0 && strcmp(fNS, "S") != 0)
        return false;
    if (strcmp(fEW, "E") != 0 && strcmp(fEW, "W") != 0)
        return false;
    if (!Coordinate(fLat, 2, 90.0, lat) || !Coordinate(fLon, 3, 180.0, lon))
        return false;
    if (fNS[0] == 'S')
        lat = -lat;
    if (fEW[0] == 'W')
        lon = -lon;
    return DecodePosition(lat, lon, time, out);
}

// The position items, the kept fix, the magnetic variation there and, with a
// display datum, the position in that datum.
void PublishPosition(const PositionFix& fix, U32 priority)
{
    // The live position is written with the normal time-out and the kept copy in SLAT and SLON
    // without expiry; NoFix rewrites the live items from the kept ones.
    Put<FCID_ILAT>((S32)fix.pt.y, priority);
    Put<FCID_ILON>((S32)fix.pt.x, priority);
    Put<FCID_SLAT>((S32)fix.pt.y, priority, DB_NEVER_EXPIRES);
    Put<FCID_SLON>((S32)fix.pt.x, priority, DB_NEVER_EXPIRES);
    // The variation is computed for this place and time and cached in s_parser.fMagVar.
    s_parser.fMagVar = (float)dMagneticVariation(0, fix.dLat, fix.dLon, fix.u32Time);
    Put<FCID_IMGV>(s_parser.fMagVar, priority);
    U32 datum;
    // Datum items are written only when a valid display datum is set; otherwise ILTD, ILND, IPOS
    // and PriorityUsed keep their last values.
    if (H_DATABASE_bFetchU32(FCID_SDTM, &datum, nullptr, nullptr) && datum < NO_MORE_DATUMS) {
        double lat2 = fix.dLat, lon2 = fix.dLon;
        WGS84_2_Datum(fix.dLat, fix.dLon, &lat2, &lon2, (DATUM_PLANE)datum);
        Put<FCID_ILTD>((float)lat2, priority);
        Put<FCID_ILND>((float)lon2, priority);
        s_parser.CurPos[0] = lat2;
        s_parser.CurPos[1] = lon2;
        // IPOS is published as a pointer to s_parser.CurPos, so readers see the buffer that the
        // next position overwrites.
        H_DATABASE_bUpdateEverythingVoidPointer(FCID_IPOS, s_parser.CurPos, priority, D_POINTER, nullptr, kTimeout);
        s_parser.PriorityUsed = priority;
    }
}

U32 SatIndex(bool glonass)
{
    return glonass ? 1 : 0;
}

int* InUseList(NMEA_PORT_INFO* p)
{
    // Binds the port to its row of s_aanSatsInUse on first use and clears the row; a negative port
    // index falls back to row 0.
    if (!p->pnSatsInUse) {
        PORT_INDEX i = T_NMEA_eGetPortIndex(p->eSourceID);
        int* list = s_aanSatsInUse[i < 0 ? 0 : i];
        memset(list, 0, sizeof(int) * 24);
        p->pnSatsInUse = list;
    }
    return p->pnSatsInUse;
}

FOURCHARID ChannelKey(bool glonass, int n)
{
    // Channels 1..9 use a digit; 10 and above continue by ASCII arithmetic from '7', so 10 gives
    // 'A' and 20 gives 'K'.
    const char c = n <= 9 ? (char)('0' + n) : (char)('7' + n);
    return MAKE_FOURCHARID('I', 'S', glonass ? 'B' : 'A', c);
}

// No fix: the fix indicator goes to 0 and the kept fix stands for the position.
void NoFix(NMEA_PORT_INFO* port, NmeaFix& fix)
{
    // The port's fix indicator and IPFI go to 0. If the kept position differs from the live one,
    // the live items are rewritten from it, so ILAT and ILON hold the last good fix.
    port->u32PFI = 0;
    fix.u32Pfi = 0;
    fix.u32Changed |= FIX_IPFI;
    S32 sLat, sLon, iLat = 0, iLon = 0;
    if (H_DATABASE_bFetchS32(FCID_SLAT, &sLat, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID_SLON, &sLon, nullptr, nullptr)) {
        H_DATABASE_bFetchS32(FCID_ILAT, &iLat, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID_ILON, &iLon, nullptr, nullptr);
        if (sLat != iLat || sLon != iLon) {
            fix.s32KeptLat = sLat;
            fix.s32KeptLon = sLon;
            fix.u32Changed |= FIX_KEPT_POSITION;
        }
    }
}

void DecodeGGA(char* p, NMEA_PORT_INFO* port, NmeaFix& fix)
{
    const char* f;
    // The UTC time field is skipped; GGA publishes no time.
    if (!Field(p, f))
        return;
    // A missing or malformed position counts as no fix.
    if (!ParsePosition(p, fix.position)) {
        NoFix(port, fix);
        return;
    }
    fix.u32Changed |= FIX_POSITION;
    U32 q, n;
    // Quality must be 0..9; a missing or bad field ends the decoding with the position still
    // marked.
    if (!Field(p, f) || !UnsignedOrZero(f, q, 9))
        return;
    if (q == 0) {
        // Some receivers fill the position fields without a fix; such a
        // position must not become the live or the kept one.
        fix.u32Changed &= ~FIX_POSITION;
        NoFix(port, fix);
        return;
    }
    // A change of quality on this port also marks UGPS.
    if (q != port->u32PFI) {
        port->u32PFI = q;
        fix.u32Changed |= FIX_UGPS;
    }
    fix.u32Pfi = q;
    fix.u32Changed |= FIX_IPFI;
    if (!Field(p, f) || !UnsignedOrZero(f, n, 99))
        return;
    // A fix with 0 satellites is reported as 12; q is nonzero here.
    fix.u32San = (q != 0 && n == 0) ? 12 : n;
    fix.u32Changed |= FIX_ISAN;
    double h;
    if (!Field(p, f) || !NumberOrZero(f, h) || h < 0 || h > 100)
        return;
    fix.fHdp = (float)h;
    fix.u32Changed |= FIX_IHDP;
    // Legacy receivers and the NMEA 2000 source get a position error estimated from HDOP: 1.2
    // gives 6.36.
    if (port->eGPSType == GPS_TYPE_LEGACY || port->eSourceID == ID_NMEA2K_GPS) {
        port->fPositionError = (float)(h * 5.3);
        fix.fEpe = port->fPositionError;
        fix.u32Changed |= FIX_IEPE;
    }
    double alt;
    if (!Field(p, f) || !NumberOrZero(f, alt) || fabs(alt) > 100000)
        return;
    // Altitude in metres is converted into internal units through the depth conversion.
    fix.fAlt = (float)dConvertToInternal(alt, D_DEPTH, U_METRES);
    fix.u32Changed |= FIX_IALT;
    // Skips the altitude unit, the geoid separation and its unit.
    if (!Field(p, f) || !Field(p, f) || !Field(p, f))
        return;
    double age;
    if (!Field(p, f) || !NumberOrZero(f, age) || age < 0 || age > 1e6)
        return;
    fix.fDga = (float)age;
    fix.u32Changed |= FIX_IDGA;
    U32 station = 0;
    // The station is the final field and has no trailing comma, so it is read from p; anything
    // outside 0..9999 becomes station 0.
    if (!UnsignedOrZero(p, station, 9999))
        station = 0;
    fix.u32Dgs = station;
    fix.u32Changed |= FIX_IDGS;
}

bool TwoDigits(const char* s, int& v)
{
    if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return false;
    v = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

void DecodeRMC(char* p, NMEA_PORT_INFO* port, NmeaFix& fix)
{
    const char* f;
    // The time is checked here but used only with a valid date at the end; seconds may reach 60.
    if (!Field(p, f) || strlen(f) < 6)
        return;
    int hh = 0, mi = 0, ss = 0;
    const bool timeOk = TwoDigits(f, hh) && TwoDigits(f + 2, mi) && TwoDigits(f + 4, ss) && hh < 24 && mi < 60 &&
                        ss <= 60;
    // Only status "A" is decoded; any other status publishes nothing from this sentence.
    if (!Field(p, f) || strcmp(f, "A") != 0)
        return;
    if (!ParsePosition(p, fix.position))
        return;
    fix.u32Changed |= FIX_POSITION;
    // Compared with RMC_pre_Lat and RMC_pre_Lon below to detect a repeated position.
    port->RMC_Lat = fix.position.dLat;
    port->RMC_Lon = fix.position.dLon;
    double knots;
    if (!Field(p, f) || !NumberOrZero(f, knots) || knots < 0 || knots > 1000)
        return;
    // Speed is limited to 0..1000 knots and then held in internal units, which the thresholds
    // below are compared against.
    double speed = dConvertToInternal(knots, D_SPEED, U_KNOTS);
    double course;
    if (!Field(p, f))
        return;
    const NumResult cr = Number(f, course);
    // An empty course is allowed; a bad one, or one outside -360..360, stops the decoding after
    // the position.
    if (cr == NUM_BAD || (cr == NUM_OK && (course < -360 || course > 360)))
        return;
    const bool courseGiven = cr == NUM_OK;
    // Below this speed the course is treated as noise: 0.09 for the external GPS, 0.12 for other
    // sources.
    const float thresh = port->eSourceID == ID_EXTERNAL_GPS ? 0.09f : 0.12f;
    float current = 0;
    if (!courseGiven) {
        // Without a course, the internal GPS moving faster than 0.25 requests a course computed
        // from positions through SCCG.
        if (port->eSourceID == ID_INTERNAL_GPS && speed > 0.25) {
            port->bCalculateCOG = TRUE;
            fix.u32Changed |= FIX_SCCG;
        }
        // With course from the receiver's velocity messages the heading is
        // theirs; otherwise it stays as it is.
        if (!(port->eSourceID == ID_INTERNAL_GPS && port->bCalculateCOG && port->bReceivedVELNED)) {
            // Republishing the current heading, or 0 when none is stored, refreshes its time-out
            // without changing its value.
            fix.fHdg = H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr) ? current : 0.0f;
            fix.u32Changed |= FIX_IHDG;
        }
    } else {
        // Filtering applies to the three filtered sources except u-blox receivers.
        if (FilterOf(port->eSourceID) && port->eGPSType != GPS_TYPE_UBLOX) {
            NMEA_SPEED_FILTER* sf = FilterOf(port->eSourceID);
            // A repeated position keeps the previous course, and a speed of 0.09 or less becomes
            // 0.
            if (port->RMC_Lat == port->RMC_pre_Lat && port->RMC_Lon == port->RMC_pre_Lon) {
                course = sf->fCourse;
                if (speed <= 0.09)
                    speed = 0;
            } else {
                sf->fCourse = (float)course;
            }
            port->RMC_pre_Lat = port->RMC_Lat;
            port->RMC_pre_Lon = port->RMC_Lon;
            // Ten-slot ring: the speed goes into slot count % 10 and the output is the mean of all
            // ten slots, so slots summing to 25 give 2.5.
            sf->afSpeed[sf->u32Count % 10] = (float)speed;
            sf->u32Count++;
            double sum = 0;
            for (float s : sf->afSpeed)
                sum += s;
            speed = sum * 0.1;
        }
        // Below the threshold the course is noise: keep the heading.
        fix.fHdg = (float)course;
        if (speed < thresh && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
            fix.fHdg = current;
        fix.u32Changed |= FIX_IHDG;
    }
    fix.fSog = (float)speed;
    fix.u32Changed |= FIX_ISOG;
    int dd, mo, yy;
    // Time is published only with a valid DDMMYY date; the year is taken as 2000 + yy.
    if (!timeOk || !Field(p, f) || strlen(f) < 6 || !TwoDigits(f, dd) || !TwoDigits(f + 2, mo) ||
        !TwoDigits(f + 4, yy) || dd < 1 || dd > 31 || mo < 1 || mo > 12)
        return;
    struct tm t = {};
    t.tm_year = 2000 + yy - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = dd;
    t.tm_hour = hh;
    t.tm_min = mi;
    t.tm_sec = ss;
    // timegm reads the fields as UTC; a negative result stops before FIX_TIME.
    const time_t secs = timegm(&t);
    if (secs < 0)
        return;
    fix.u32Time = (U32)secs;
    fix.u32Changed |= FIX_TIME;
}

// The system clock follows the receivers' time when it is an hour or more
// away from the time it was last set to.
void FollowClock(U32 u32Time)
{
    // The difference is signed, so a time an hour or more earlier also sets the clock. After a set
    // at 1000, 4599 changes nothing and 4600 sets it; the first time seen always sets it.
    const S64 diff = (S64)u32Time - (S64)s_parser.u32LastClockSet;
    if (s_parser.u32LastClockSet == 0 || diff >= 3600 || diff <= -3600) {
        s_parser.u32LastClockSet = u32Time;
        L_UTILS_vSetSysDate(u32Time);
    }
}

float Wrap360(float v)
{
    // Handles values up to one turn outside the range: 370 becomes 10, -10 becomes 350 and 360
    // becomes 0.
    if (v >= 360.0f)
        return fmodf(v - 360.0f, 360.0f);
    if (v < 0.0f)
        return fmodf(v + 360.0f, 360.0f);
    return v;
}

void DecodeHDG(char* p, NmeaFix& fix)
{
    const char* f;
    double h;
    // The magnetic heading must be present, numeric and within 0..360; otherwise nothing of the
    // sentence is used.
    if (!Field(p, f) || Number(f, h) != NUM_OK || h < 0 || h > 360)
        return;
    S32 offset;
    // An SCHO offset within ±360 is added and the sum wrapped: 350 + 20 gives 10.
    if (H_DATABASE_bFetchS32(FCID_SCHO, &offset, nullptr, nullptr) && offset >= -360 && offset <= 360)
        h = Wrap360((float)(h + offset));
    fix.fHdm = (float)h;
    fix.u32Changed |= FIX_IHDM;
    double dev;
    if (!Field(p, f) || !NumberOrZero(f, dev))
        return;
    // The deviation is stored even when its direction then proves invalid, but it reaches the
    // output module only with W or E.
    s_parser.fMagDeviation = (float)dev;
    if (!Field(p, f) || (strcmp(f, "W") != 0 && strcmp(f, "E") != 0))
        return;
    s_parser.cMagDevDirection = f[0];
    T_NMEA_vSetMagDeviation(s_parser.fMagDeviation, s_parser.cMagDevDirection);
    double var;
    if (!Field(p, f) || !NumberOrZero(f, var) || fabs(var) > 180)
        return;
    // The variation direction is the final field, so it is compared on p directly.
    if (strcmp(p, "W") != 0 && strcmp(p, "E") != 0)
        return;
    // True heading adds east variation and subtracts west: 100 with 5 W gives 95.
    float t = Wrap360((float)(h + (p[0] == 'W' ? -var : var)));
    float out;
    // The first five samples are published unsmoothed while the ring fills.
    if (s_parser.u32HdgCount < 5) {
        s_parser.afHdgRing[s_parser.u32HdgCount] = t;
        out = t;
    } else {
        const U32 i = s_parser.u32HdgCount % 5;
        const U32 j = i == 0 ? 4 : i - 1;
        float value = t;
        // Unwrapping keeps the five samples continuous across north. With the previous sample 358
        // and a new 2, 358 - 2 > 180, so 362 is stored and the mean stays near 359 instead of
        // dropping towards 180.
        if (s_parser.afHdgRing[j] - t > 180) {
            value = t + 360;
            // Once north has been crossed and the previous entry lies above 360, the whole ring
            // shifts down one turn so the values stay bounded; the branch below mirrors this the
            // other way.
            if (s_parser.fPrevTrueHeading > 270 && t < 90 && s_parser.afHdgRing[j] > 360)
                for (float& r : s_parser.afHdgRing)
                    r -= 360;
        }
        if (s_parser.afHdgRing[j] - t < -180) {
            value = t - 360;
            if (s_parser.fPrevTrueHeading < 90 && t > 270 && s_parser.afHdgRing[j] < -270)
                for (float& r : s_parser.afHdgRing)
                    r += 360;
        }
        s_parser.afHdgRing[i] = value;
        float sum = 0;
        for (float r : s_parser.afHdgRing)
            sum += r;
        // Mean of the five entries, wrapped back into 0..360 below.
        out = sum * 0.2f;
    }
    s_parser.u32HdgCount++;
    s_parser.fPrevTrueHeading = t;
    out = Wrap360(out);
    // Only every other HDG publishes IHDC, at counts 1, 3, 5 after the increment.
    if (s_parser.u32HdgCount % 2 == 1) {
        fix.fHdc = out;
        fix.u32Changed |= FIX_IHDC;
    }
}

// HDT and HDM: the heading alone.
bool DecodeHeadingField(char* p, float& heading)
{
    const char* f;
    double h;
    // Only the first field is read; the marker after it is ignored.
    if (!Field(p, f) || Number(f, h) != NUM_OK || h < 0 || h > 360)
        return false;
    heading = (float)h;
    return true;
}

void DecodeROT(char* p, NmeaFix& fix)
{
    const char* f;
    double r;
    // The rate must be within ±100000 and the status, the final field, exactly "A".
    if (!Field(p, f) || Number(f, r) != NUM_OK || fabs(r) > 100000)
        return;
    if (strcmp(p, "A") != 0)
        return;
    fix.fRot = (float)r;
    fix.u32Changed |= FIX_IROT;
}

void FillInUse(char* p, int* list, int from)
{
    const char* f;
    // Fills from slot from up to slot 11; the first missing or bad field stops it and leaves the
    // later slots unchanged.
    for (int i = from; i < 12; i++) {
        U32 n;
        if (!Field(p, f) || !UnsignedOrZero(f, n, 999))
            return;
        list[i] = (int)n;
    }
}

void DecodeGSA(char* p, NMEA_PORT_INFO* port, bool combined, NmeaFix& fix)
{
    const char* f;
    U32 mode;
    // The first field is skipped; the second, the fix mode, must be 0..3.
    if (!Field(p, f) || !Field(p, f) || !UnsignedOrZero(f, mode, 3))
        return;
    int* list = InUseList(port);
    // A plain GSA sets the mode and replaces the list. In a GNGSA group only the first sets the
    // mode and refills from slot 0; later ones continue at the first zero slot.
    if (!combined || s_parser.bFirstGNGSA) {
        fix.u32Gsm = mode;
        fix.u32Changed |= FIX_IGSM;
    }
    if (!combined) {
        FillInUse(p, list, 0);
        return;
    }
    if (s_parser.bFirstGNGSA) {
        FillInUse(p, list, 0);
    } else {
        for (int i = 0; i < 12; i++) {
            if (list[i] == 0) {
                FillInUse(p, list, i);
                break;
            }
        }
    }
    // Cleared after every GNGSA, so the next one of the group appends.
    s_parser.bFirstGNGSA = FALSE;
}

void ParseGSV(char* p, NMEA_PORT_INFO* port, bool glonass)
{
    // GPS and GLONASS have separate feeds, and only one port at a time owns each.
    NMEA_SAT_FEED& feed = s_parser.aSatFeed[SatIndex(glonass)];
    const U32 now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // Unsigned subtraction keeps the age right across timer wrap. After 3000 ms of silence the
    // priority resets and this sentence is taken; otherwise a port whose priority value exceeds
    // the owner's is ignored, and one at or below it takes over and renews the time.
    if (now - feed.u32LastMs > 3000) {
        feed.u32Priority = P_DEFAULT_SETTING;
    } else if (WritePrio(port) > feed.u32Priority) {
        return;
    } else {
        feed.u32Priority = WritePrio(port);
        feed.u32LastMs = now;
    }
    const char* f;
    U32 total, msg;
    if (!Field(p, f) || !UnsignedOrZero(f, total, 9) || !Field(p, f) || !UnsignedOrZero(f, msg, 9))
        return;
    // Messages 1..5 cover channels 1..20.
    if (msg < 1 || msg > 5)
        return;
    // The satellites-in-view field is skipped.
    if (!Field(p, f))
        return;
    // Called only to make sure the port has its list before the details are parsed.
    InUseList(port);
    // Up to four satellite blocks, numbered across messages: message 2 fills channels 5..8.
    for (int i = 1; i <= 4 && p && *p; i++)
        T_NMEA_vParseSatelliteDetails(&p, i + 4 * (int)(msg - 1), port, glonass ? TRUE : FALSE);
    // On the last message the channels it did not reach, up to 20, are zeroed: with 3 messages,
    // channels 13..20.
    if (msg == total)
        for (int n = 4 * (int)total + 1; n <= 20; n++)
            H_DATABASE_bUpdateEverythingU32(ChannelKey(glonass, n), 0, WritePrio(port), D_SAT_DATA, nullptr, kTimeout);
}

void DecodePSRF(char* p, const char* name, NMEA_PORT_INFO* port, NmeaFix& fix)
{
    // Any PSRF marks the port NAVMAN unless it is a compass already online; the internal and
    // external GPS then request 38400 baud.
    if (!(port->eGPSType == GPS_TYPE_COMPASS && port->eState == NMEA_STATE_ONLINE))
        port->eGPSType = GPS_TYPE_NAVMAN;
    if (port->pSerialInfo && (port->eSourceID == ID_INTERNAL_GPS || port->eSourceID == ID_EXTERNAL_GPS))
        port->pSerialInfo->nNewBaudRate = 38400;
    if (strcmp(name, "PSRFEPE") != 0)
        return;
    const char* f;
    double e;
    // PSRFEPE: the second field must be "A", the third is skipped, and the fourth, cut at its
    // comma, is the position error, accepted in 0..1e6.
    if (!Field(p, f) || !Field(p, f) || strcmp(f, "A") != 0 || !Field(p, f))
        return;
    const char* fourth = p;
    char* comma = strchr(p, ',');
    if (comma)
        *comma = 0;
    if (Number(fourth, e) == NUM_OK && e >= 0 && e < 1e6) {
        port->fPositionError = (float)e;
        fix.fEpe = port->fPositionError;
        fix.u32Changed |= FIX_IEPE;
    }
}

void DecodeCompass(char* p, int number, NMEA_PORT_INFO* port, NmeaFix& fix)
{
    // PQRV 151 or 160 marks the port as a compass, and serial ports lock their baud rate.
    port->eGPSType = GPS_TYPE_COMPASS;
    if (port->ePortType == NMEA_PORT_TYPE_SERIAL)
        T_NMEA_vLockBaud(port);
    const char* f;
    if (number == 151) {
        double r;
        if (Field(p, f) && Number(f, r) == NUM_OK) {
            // The first field is the report number; only 1 with three values and 5 with seven are
            // decoded further.
            fix.nReport = r == 1 ? 1 : r == 5 ? 5 : 0;
            const int n = fix.nReport == 1 ? 3 : fix.nReport == 5 ? 7 : 0;
            for (int i = 0; i < n; i++) {
                // Values are cut by hand because the last has no trailing comma, which Field would
                // reject; the first bad value ends the report and keeps those before it.
                const char* v = p;
                char* c = p ? strchr(p, ',') : nullptr;
                if (c) {
                    *c = 0;
                    p = c + 1;
                } else {
                    p = nullptr;
                }
                double d;
                // The bound keeps the later S32 conversion in range.
                if (!v || Number(v, d) != NUM_OK || fabs(d) > 2147483647.0)
                    break;
                fix.adReport[fix.nReportValues++] = d;
                fix.u32Changed |= FIX_COMPASS_REPORT;
                if (!p)
                    break;
            }
        }
    } else {
        double pitch, roll;
        // Sentence 160: pitch, then roll from the final field, each within ±180 and truncated to
        // whole numbers; roll is tried only after a good pitch.
        if (Field(p, f) && Number(f, pitch) == NUM_OK && fabs(pitch) <= 180) {
            fix.s32Pitch = (S32)pitch;
            fix.u32Changed |= FIX_IPTH;
            char* c = strchr(p, ',');
            if (c)
                *c = 0;
            if (Number(p, roll) == NUM_OK && fabs(roll) <= 180) {
                fix.s32Roll = (S32)roll;
                fix.u32Changed |= FIX_IROL;
            }
        }
    }
}

// Report 1: two signed values and one unsigned; report 5: five signed
// values and two fractional ones.
void PublishCompassReport(const NmeaFix& fix)
{
    // Positions in these tables follow the order of the values in the sentence.
    static const FOURCHARID k1[] = {FCID_JCSV, FCID_JCHV, FCID_JCCB};
    static const FOURCHARID k5[] = {FCID_JCZX, FCID_JCZY, FCID_JCZZ, FCID_JCHX, FCID_JCHY, FCID_JCSX, FCID_JCSY};
    for (int i = 0; i < fix.nReportValues; i++) {
        const double d = fix.adReport[i];
        // Report 1's third value goes out as an unsigned magnitude and report 5's sixth and
        // seventh as floats; the rest are truncated to S32.
        if (fix.nReport == 1 && i == 2)
            H_DATABASE_bUpdateValueU32(k1[i], (U32)fabs(d), fix.u32Prio);
        else if (fix.nReport == 5 && i >= 5)
            H_DATABASE_bUpdateValueFloat(k5[i], (float)d, fix.u32Prio);
        else
            H_DATABASE_bUpdateValueS32(fix.nReport == 1 ? k1[i] : k5[i], (S32)d, fix.u32Prio);
    }
}

// The first compass sentence of the process turns the compass menus on.
void CompassIdentified()
{
    // Runs once per process, after the first compass sentence has been published.
    if (g_NmeaTask.bcompassIdentified)
        return;
    g_NmeaTask.bcompassIdentified = TRUE;
    T_NMEA_vUpdateNavCompassMenus();
    T_NMEA_vSendCompassHeadingRate(5);
    BOOLEAN su = FALSE;
    // With SMSU set, CHDR is fixed at 5 without expiry and registered with M_NMEA, and the
    // super-user menus are added.
    if (H_DATABASE_bFetchBoolean(FCID_SMSU, &su, nullptr, nullptr) && su) {
        H_DATABASE_bUpdateEverythingS32(FCID_CHDR, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bRegisterForDataWithConditions(FCID_CHDR, M_NMEA, TRUE, FALSE, FALSE);
        T_NMEA_vRegisterCompassSuperUserMenus();
    }
}

// Each decoded item once, in the order of FixItem.
void Publish(const NmeaFix& fix)
{
    const U32 m = fix.u32Changed;
    const U32 prio = fix.u32Prio;
    if (m & FIX_POSITION)
        PublishPosition(fix.position, prio);
    // UGPS and SCCG are written at P_NORMAL with no time-out, not at the sentence's priority.
    if (m & FIX_UGPS)
        H_DATABASE_bUpdateValueU32(FCID_UGPS, 1, P_NORMAL);
    if (m & FIX_IPFI)
        Put<FCID_IPFI>(fix.u32Pfi, prio);
    // Follows IPFI, so the restored position is written after the fix indicator drops to 0.
    if (m & FIX_KEPT_POSITION) {
        Put<FCID_ILAT>(fix.s32KeptLat, prio);
        Put<FCID_ILON>(fix.s32KeptLon, prio);
    }
    if (m & FIX_ISAN)
        Put<FCID_ISAN>(fix.u32San, prio);
    if (m & FIX_IHDP)
        Put<FCID_IHDP>(fix.fHdp, prio);
    if (m & FIX_IEPE)
        Put<FCID_IEPE>(fix.fEpe, prio);
    if (m & FIX_IALT)
        Put<FCID_IALT>(fix.fAlt, prio);
    if (m & FIX_IDGA)
        Put<FCID_IDGA>(fix.fDga, prio);
    if (m & FIX_IDGS)
        Put<FCID_IDGS>(fix.u32Dgs, prio);
    if (m & FIX_ISOG)
        Put<FCID_ISOG>(fix.fSog, prio);
    if (m & FIX_SCCG)
        H_DATABASE_bUpdateValueBoolean(FCID_SCCG, TRUE, P_NORMAL);
    if (m & FIX_IHDG)
        Put<FCID_IHDG>(fix.fHdg, prio);
    if (m & FIX_TIME) {
        Put<FCID_ITME>(fix.u32Time, prio);
        Put<FCID_IDTM>(fix.u32Time, prio);
        Put<FCID_STDB>(kBuildDate, prio);
        FollowClock(fix.u32Time);
        // Nothing else redraws a chart as the boat moves on it: a reused
        // chart image publishes no new frame.
        const NMEA_CHART_SHOWN_FN shown = s_pfnChartShown.load();
        if (shown && shown())
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
    // The diagnostic view shows the fix itself (and its loss): nothing else redraws it.
    if ((m & (FIX_POSITION | FIX_TIME | FIX_IPFI)) != 0 && T_NMEA_bDiagnosticViewShown())
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    if (m & FIX_IHDM)
        Put<FCID_IHDM>(fix.fHdm, prio);
    if (m & FIX_IHDC)
        Put<FCID_IHDC>(fix.fHdc, prio);
    if (m & FIX_IHDT)
        Put<FCID_IHDT>(fix.fHdt, prio);
    if (m & FIX_IROT)
        Put<FCID_IROT>(fix.fRot, prio);
    if (m & FIX_IGSM)
        Put<FCID_IGSM>(fix.u32Gsm, prio);
    if (m & FIX_IPTH)
        Put<FCID_IPTH>(fix.s32Pitch, prio);
    if (m & FIX_IROL)
        Put<FCID_IROL>(fix.s32Roll, prio);
    if (m & FIX_COMPASS_REPORT)
        PublishCompassReport(fix);
}

bool IsAisName(const char* name)
{
    // PSMT counts as AIS by its prefix; the others by the three letters after a two-letter talker,
    // so "AIVDM" and "ABVDO" both match.
    if (strncmp(name, "PSMT", 4) == 0)
        return true;
    if (strlen(name) < 5)
        return false;
    return strncmp(name + 2, "VDM", 3) == 0 || strncmp(name + 2, "VDO", 3) == 0 ||
           strncmp(name + 2, "BBM", 3) == 0 || strncmp(name + 2, "ABM", 3) == 0;
}

bool Is(const char* name, const char* std3)
{
    // Exactly five characters, two talker letters and the type: "GPGGA" matches "GGA" but "GPGGAX"
    // does not.
    return strlen(name) == 5 && strcmp(name + 2, std3) == 0;
}

} // namespace

// For positions already in degrees: checked, converted and published like a parsed one, or FALSE
// with nothing written when out of range.
BOOLEAN T_NMEA_bUpdateLatLon(double dLat, double dLon, U32 u32Time, U32 priority)
{
    PositionFix fix;
    if (!DecodePosition(dLat, dLon, u32Time, fix))
        return FALSE;
    PublishPosition(fix, priority);
    return TRUE;
}

// Advances *ppSentence past the four position fields once they exist, even when the position is
// then rejected; both degree outputs are optional.
BOOLEAN T_NMEA_bParseLatLon(char** ppSentence, U32 priority, double* pdLat, double* pdLon)
{
    PositionFix fix;
    if (!ParsePosition(*ppSentence, fix))
        return FALSE;
    if (pdLat)
        *pdLat = fix.dLat;
    if (pdLon)
        *pdLon = fix.dLon;
    PublishPosition(fix, priority);
    return TRUE;
}

float T_NMEA_fUpdateHeading(BOOLEAN bCourseValid, float fCourse, float fSpeed, U32 priority)
{
    float v = fCourse;
    float current;
    // The course becomes the heading only when valid and at speed 0.25 or more. Otherwise the
    // stored heading is rewritten, refreshing its time-out, and the course is used only when none
    // is stored. Returns the value written.
    if (!(bCourseValid && fSpeed >= 0.25f) && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
        v = current;
    Put<FCID_IHDG>(v, priority);
    return v;
}

void T_NMEA_vParseSentence(char* pSentence, NMEA_PORT_INFO* pPort)
{
    if (!pSentence || !pPort)
        return;
    // Decoding cuts the text in place, so it works on a copy; longer input is truncated to the
    // buffer.
    char text[NMEA_SENTENCE_BUFFER];
    strncpy(text, pSentence, NMEA_SENTENCE_BUFFER - 1);
    text[NMEA_SENTENCE_BUFFER - 1] = 0;
    // The checksum part is not a field; keep its digits for acknowledgements.
    char given[3] = {0, 0, 0};
    // The two checksum digits are kept when present, and everything from '*' on is dropped.
    if (char* star = strchr(text, '*')) {
        if (star[1] && star[2]) {
            given[0] = star[1];
            given[1] = star[2];
        }
        *star = 0;
    }
    // The name is everything before the first comma, or the whole text when there is none.
    char name[NMEA_SENTENCE_BUFFER];
    strcpy(name, text);
    if (char* c = strchr(name, ','))
        *c = 0;
    int number = -1;
    if (strncmp(name, "PQRV", 4) == 0) {
        char* end = nullptr;
        const long n = strtol(name + 4, &end, 10);
        // The number must be all digits up to the end of the name and below 1000.
        if (end != name + 4 && *end == 0 && n >= 0 && n < 1000)
            number = (int)n;
        // Remote sentences go straight to their handler with the text after the name and the
        // checksum digits; they do not mark the port as receiving.
        if (number == 100 || number == 101 || number == 102 || number == 103 || number == 125) {
            const char* rest = strchr(text, ',');
            T_NMEA_vHandleRemoteSentence(number, rest ? rest + 1 : "", given);
            return;
        }
    }
    pPort->bSentenceReceived = TRUE;
    // AIS names are checked before the simulation test, so AIS still decodes in simulation.
    if (IsAisName(name)) {
        const bool vdm = strlen(name) >= 5 && strncmp(name + 2, "VDM", 3) == 0;
        // The first AIS sentence of the process marks this port as AIS and calls the hook; unless
        // it is a VDM, it is consumed there.
        if (!s_parser.bAisMenuSetup) {
            // First AIS sentence of the process: this port carries AIS from now on.
            s_parser.bAisMenuSetup = TRUE;
            pPort->bChannelIsAIS = TRUE;
            log_me("[%d]%s: first AIS sentence, the AIS menu is offered", __LINE__, __func__);
            if (NMEA_AIS_SEEN_FN pfn = s_pfnAisSeen.load())
                pfn();
            if (!vdm)
                return;
        }
        if (vdm) {
            BOOLEAN ais = FALSE;
            // VDM is decoded only with SAIS on, under the AIS data mutex; on success the collision
            // values are recomputed inside the same lock.
            if (H_DATABASE_bFetchBoolean(FCID_SAIS, &ais, nullptr, nullptr) && ais) {
                U32 idtm = 0;
                H_DATABASE_bFetchU32(FCID_IDTM, &idtm, nullptr, nullptr);
                ULONG received = idtm;
                unsigned total = 0, number = 0;
                L_MUTEX_LockWait(RES_AIS_DATA);
                if (ais_DecodeVDM(T_NMEA_pGetAisPool(), &total, &number, text, &received) == AIS_OK)
                    T_NMEA_vAisCalculateCollisionValue();
                L_MUTEX_Unlock(RES_AIS_DATA);
                return;
            }
        }
    } else if (g_NmeaTask.u32SystemState == STATE_SIMULATION) {
        return;
    }
    // An AIS port never feeds position items, and AIS sentences not decoded above end here too.
    if (pPort->bChannelIsAIS)
        return;
    char* p = strchr(text, ',');
    if (!p)
        return;
    p++;
    NmeaFix fix = {};
    // Every item written from one sentence uses the port's GPS write priority.
    fix.u32Prio = WritePrio(pPort);
    bool compass = false;
    if (Is(name, "GGA")) {
        DecodeGGA(p, pPort, fix);
    } else if (Is(name, "RMC")) {
        DecodeRMC(p, pPort, fix);
    } else if (Is(name, "HDG")) {
        DecodeHDG(p, fix);
    } else if (Is(name, "HDT")) {
        if (DecodeHeadingField(p, fix.fHdt))
            fix.u32Changed |= FIX_IHDT;
    } else if (Is(name, "HDM")) {
        if (DecodeHeadingField(p, fix.fHdm))
            fix.u32Changed |= FIX_IHDM;
    } else if (Is(name, "ROT")) {
        DecodeROT(p, fix);
    } else if (strcmp(name, "GNGSA") == 0) {
        // GNGSA is matched before the generic GSA and GLGSV before GSV, so they take the combined
        // and GLONASS paths.
        DecodeGSA(p, pPort, true, fix);
    } else if (Is(name, "GSA")) {
        DecodeGSA(p, pPort, false, fix);
    } else if (strcmp(name, "GLGSV") == 0) {
        ParseGSV(p, pPort, true);
    } else if (Is(name, "GSV")) {
        ParseGSV(p, pPort, false);
    } else if (Is(name, "TXT") || strcmp(name, "PEMT") == 0) {
        // TXT or PEMT on a serial port triggers a hot reset of the receiver.
        if (pPort->ePortType == NMEA_PORT_TYPE_SERIAL)
            T_NMEA_vInitializeGPS(NMEA_RESET_HOT, pPort);
    } else if (strncmp(name, "PUBX", 4) == 0) {
        // Marks a u-blox receiver, whose RMC speed is then left unfiltered.
        pPort->eGPSType = GPS_TYPE_UBLOX;
        if (pPort->eSourceID == ID_INTERNAL_GPS && pPort->pSerialInfo)
            pPort->pSerialInfo->nNewBaudRate = 38400;
    } else if (strncmp(name, "PSRF", 4) == 0) {
        DecodePSRF(p, name, pPort, fix);
    } else if (strncmp(name, "PQRV", 4) == 0) {
        // Other PQRV numbers end here, with no publishing and no GPS detection.
        if (number != 151 && number != 160)
            return;
        DecodeCompass(p, number, pPort, fix);
        compass = true;
    }
    // A sentence of unknown type reaches Publish with no bits set, which writes nothing, but it
    // still counts for GPS detection.
    Publish(fix);
    if (compass)
        CompassIdentified();
    T_NMEA_vGPSDetected(pPort);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_NMEA_AIS_SEEN_SEAM, "T_NMEA_vSetAisSeenHook", s_pfnAisSeen);
L_SEAM_DEFINE_HOOK(T_NMEA_CHART_SHOWN_SEAM, "T_NMEA_vSetChartShownHook", s_pfnChartShown);

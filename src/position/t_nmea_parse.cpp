// Sentence parser: NMEA 0183 sentences to the position items.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_datum.h"
#include "geo/u_geomag.h"
#include "position/t_nmea.h"
#include "position/t_nmea_ais.h"
#include "position/t_nmea_out.h"
#include "position/u_uart.h"

namespace {

constexpr U32 kTimeout = 4;
constexpr U32 kBuildDate = 1213461000;

// Speed ring and kept course of one smoothed source (7, 6 or 4).
struct SpeedFilter {
    float afSpeed[10];
    U32 u32Count;
    float fCourse;
};
SpeedFilter s_aSpeed[3];

float s_afHdgRing[5];
U32 s_u32HdgCount;
float s_fPrevTrueHeading;

struct SatFeed {
    U32 u32Priority;
    U32 u32LastMs;
};
SatFeed s_aSatFeed[2];

U32 s_u32LastClockSet;
BOOLEAN s_bFirstGNGSA;
float s_fMagDeviation;
char s_cMagDevDirection;
float s_fMagVar;
BOOLEAN s_bAisMenuSetup;
double s_CurPos[2];
U32 s_PriorityUsed;
int s_aanSatsInUse[PORT_INDEX_MAX][24];

SpeedFilter* FilterOf(U32 source)
{
    switch (source) {
    case ID_INTERNAL_GPS:
        return &s_aSpeed[0];
    case ID_EXTERNAL_GPS:
        return &s_aSpeed[1];
    case ID_NETWORK_GPS:
        return &s_aSpeed[2];
    default:
        return nullptr;
    }
}

// Takes the next field, which must end in ","; FALSE when it does not.
bool Field(char*& p, const char*& f)
{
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
    if (*s || digits == 0 || digits > 20)
        return NUM_BAD;
    v = strtod(f, nullptr);
    return std::isfinite(v) ? NUM_OK : NUM_BAD;
}

bool NumberOrZero(const char* f, double& v)
{
    return Number(f, v) != NUM_BAD;
}

bool UnsignedOrZero(const char* f, U32& v, U32 max)
{
    double d;
    if (!NumberOrZero(f, d) || d < 0 || d > max)
        return false;
    v = (U32)d;
    return true;
}

U32 WritePrio(const NMEA_PORT_INFO* p)
{
    return p->GPSWritePriority;
}

void PutFloat(FOURCHARID key, float v, U32 prio, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingFloat(key, v, prio, t, nullptr, kTimeout);
}

void PutU32(FOURCHARID key, U32 v, U32 prio, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingU32(key, v, prio, t, nullptr, kTimeout);
}

void PutS32(FOURCHARID key, S32 v, U32 prio, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingS32(key, v, prio, t, nullptr, kTimeout);
}

// Digits only, at least nDeg degree digits and two minute digits before the
// point; minutes below 60.
bool Coordinate(const char* f, int nDeg, double maxDeg, double& out)
{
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
    return out <= maxDeg;
}

U32 SatIndex(bool glonass)
{
    return glonass ? 1 : 0;
}

int* InUseList(NMEA_PORT_INFO* p)
{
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
    const char c = n <= 9 ? (char)('0' + n) : (char)('7' + n);
    return MAKE_FOURCHARID('I', 'S', glonass ? 'B' : 'A', c);
}

void ParseGGA(char* p, NMEA_PORT_INFO* port)
{
    const char* f;
    if (!Field(p, f))
        return;
    char* save = p;
    if (!T_NMEA_bParseLatLon(&p, WritePrio(port), nullptr, nullptr)) {
        port->u32PFI = 0;
        PutU32(FCID_IPFI, 0, WritePrio(port), D_UNKNOWN);
        S32 sLat, sLon, iLat = 0, iLon = 0;
        if (H_DATABASE_bFetchS32(FCID_SLAT, &sLat, nullptr, nullptr) &&
            H_DATABASE_bFetchS32(FCID_SLON, &sLon, nullptr, nullptr)) {
            H_DATABASE_bFetchS32(FCID_ILAT, &iLat, nullptr, nullptr);
            H_DATABASE_bFetchS32(FCID_ILON, &iLon, nullptr, nullptr);
            if (sLat != iLat || sLon != iLon) {
                PutS32(FCID_ILAT, sLat, WritePrio(port), D_POSITION_LAT_MM);
                PutS32(FCID_ILON, sLon, WritePrio(port), D_POSITION_LON_MM);
            }
        }
        return;
    }
    (void)save;
    U32 q, n;
    if (!Field(p, f) || !UnsignedOrZero(f, q, 9))
        return;
    if (q != port->u32PFI) {
        port->u32PFI = q;
        H_DATABASE_bUpdateValueU32(FCID_UGPS, 1, P_NORMAL);
    }
    PutU32(FCID_IPFI, q, WritePrio(port), D_UNKNOWN);
    if (!Field(p, f) || !UnsignedOrZero(f, n, 99))
        return;
    PutU32(FCID_ISAN, (q != 0 && n == 0) ? 12 : n, WritePrio(port), D_UNKNOWN);
    double h;
    if (!Field(p, f) || !NumberOrZero(f, h) || h < 0 || h > 100)
        return;
    PutFloat(FCID_IHDP, (float)h, WritePrio(port), D_FLOAT);
    if (port->eGPSType == GPS_TYPE_LEGACY || port->eSourceID == ID_NMEA2K_GPS) {
        port->fPositionError = (float)(h * 5.3);
        PutFloat(FCID_IEPE, port->fPositionError, WritePrio(port), D_DISTANCE);
    }
    double alt;
    if (!Field(p, f) || !NumberOrZero(f, alt) || fabs(alt) > 100000)
        return;
    PutFloat(FCID_IALT, (float)dConvertToInternal(alt, D_DEPTH, U_METRES), WritePrio(port), D_DEPTH);
    if (!Field(p, f) || !Field(p, f) || !Field(p, f))
        return;
    double age;
    if (!Field(p, f) || !NumberOrZero(f, age) || age < 0 || age > 1e6)
        return;
    PutFloat(FCID_IDGA, (float)age, WritePrio(port), D_FLOAT);
    U32 station = 0;
    if (!UnsignedOrZero(p, station, 9999))
        station = 0;
    PutU32(FCID_IDGS, station, WritePrio(port), D_UNKNOWN);
}

bool TwoDigits(const char* s, int& v)
{
    if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return false;
    v = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

void ParseRMC(char* p, NMEA_PORT_INFO* port)
{
    const char* f;
    if (!Field(p, f) || strlen(f) < 6)
        return;
    int hh = 0, mi = 0, ss = 0;
    const bool timeOk = TwoDigits(f, hh) && TwoDigits(f + 2, mi) && TwoDigits(f + 4, ss) && hh < 24 && mi < 60 &&
                        ss <= 60;
    if (!Field(p, f) || strcmp(f, "A") != 0)
        return;
    double lat, lon;
    if (!T_NMEA_bParseLatLon(&p, WritePrio(port), &lat, &lon))
        return;
    port->RMC_Lat = lat;
    port->RMC_Lon = lon;
    double knots;
    if (!Field(p, f) || !NumberOrZero(f, knots) || knots < 0 || knots > 1000)
        return;
    double speed = dConvertToInternal(knots, D_SPEED, U_KNOTS);
    double course;
    if (!Field(p, f))
        return;
    const NumResult cr = Number(f, course);
    if (cr == NUM_BAD || (cr == NUM_OK && (course < -360 || course > 360)))
        return;
    const bool courseGiven = cr == NUM_OK;
    const U32 prio = WritePrio(port);
    const float thresh = port->eSourceID == ID_EXTERNAL_GPS ? 0.09f : 0.12f;
    float current = 0;
    if (!courseGiven) {
        course = 0;
        PutFloat(FCID_ISOG, (float)speed, prio, D_SPEED);
        if (port->eSourceID == ID_INTERNAL_GPS && speed > 0.25) {
            port->bCalculateCOG = TRUE;
            H_DATABASE_bUpdateValueBoolean(FCID_SCCG, TRUE, P_NORMAL);
        }
    } else {
        if (FilterOf(port->eSourceID) && port->eGPSType != GPS_TYPE_UBLOX) {
            SpeedFilter* sf = FilterOf(port->eSourceID);
            if (port->RMC_Lat == port->RMC_pre_Lat && port->RMC_Lon == port->RMC_pre_Lon) {
                course = sf->fCourse;
                if (speed <= 0.09)
                    speed = 0;
            } else {
                sf->fCourse = (float)course;
            }
            port->RMC_pre_Lat = port->RMC_Lat;
            port->RMC_pre_Lon = port->RMC_Lon;
            sf->afSpeed[sf->u32Count % 10] = (float)speed;
            sf->u32Count++;
            double sum = 0;
            for (float s : sf->afSpeed)
                sum += s;
            speed = sum * 0.1;
        }
        PutFloat(FCID_ISOG, (float)speed, prio, D_SPEED);
        float v = (float)course;
        if (speed < thresh && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
            v = current;
        PutFloat(FCID_IHDG, v, prio, D_HEADING);
        course = v;
    }
    if (!(port->eSourceID == ID_INTERNAL_GPS && port->bCalculateCOG && port->bReceivedVELNED)) {
        bool writeSpeed = true;
        U32 cgps = 0, sgpp = ID_AUTO_SELECT;
        if (port->eGPSType != GPS_TYPE_UBLOX && H_DATABASE_bFetchU32(FCID_CGPS, &cgps, nullptr, nullptr)) {
            H_DATABASE_bFetchU32(FCID_SGPP, &sgpp, nullptr, nullptr);
            if (cgps == ID_EXTERNAL_GPS || cgps == ID_NETWORK_GPS ||
                (cgps == ID_INTERNAL_GPS && (sgpp == ID_AUTO_SELECT || prio <= P_SELECTED_GPS_OVERRIDE))) {
                SpeedFilter* cf = FilterOf(cgps);
                writeSpeed = cf && cf->u32Count % 2 == 0;
            }
        }
        if (writeSpeed)
            PutFloat(FCID_ISOG, (float)speed, prio, D_SPEED);
        float v = (float)course;
        if (!(courseGiven && speed >= thresh) && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
            v = current;
        PutFloat(FCID_IHDG, v, prio, D_HEADING);
    }
    int dd, mo, yy;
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
    const time_t secs = timegm(&t);
    if (secs < 0)
        return;
    const U32 u32Time = (U32)secs;
    PutU32(FCID_ITME, u32Time, prio, D_DATETIME);
    PutU32(FCID_IDTM, u32Time, prio, D_DATETIME);
    PutU32(FCID_STDB, kBuildDate, prio, D_DATETIME);
    const S64 diff = (S64)u32Time - (S64)s_u32LastClockSet;
    if (s_u32LastClockSet == 0 || diff >= 3600 || diff <= -3600) {
        s_u32LastClockSet = u32Time;
        L_UTILS_vSetSysDate(u32Time);
    }
}

float Wrap360(float v)
{
    if (v >= 360.0f)
        return fmodf(v - 360.0f, 360.0f);
    if (v < 0.0f)
        return fmodf(v + 360.0f, 360.0f);
    return v;
}

void ParseHDG(char* p, NMEA_PORT_INFO* port)
{
    const char* f;
    double h;
    if (!Field(p, f) || Number(f, h) != NUM_OK || h < 0 || h > 360)
        return;
    S32 offset;
    if (H_DATABASE_bFetchS32(FCID_SCHO, &offset, nullptr, nullptr) && offset >= -360 && offset <= 360)
        h = Wrap360((float)(h + offset));
    PutFloat(FCID_IHDM, (float)h, WritePrio(port), D_HEADING);
    double dev;
    if (!Field(p, f) || !NumberOrZero(f, dev))
        return;
    s_fMagDeviation = (float)dev;
    if (!Field(p, f) || (strcmp(f, "W") != 0 && strcmp(f, "E") != 0))
        return;
    s_cMagDevDirection = f[0];
    T_NMEA_vSetMagDeviation(s_fMagDeviation, s_cMagDevDirection);
    double var;
    if (!Field(p, f) || !NumberOrZero(f, var) || fabs(var) > 180)
        return;
    if (strcmp(p, "W") != 0 && strcmp(p, "E") != 0)
        return;
    float t = Wrap360((float)(h + (p[0] == 'W' ? -var : var)));
    float out;
    if (s_u32HdgCount < 5) {
        s_afHdgRing[s_u32HdgCount] = t;
        out = t;
    } else {
        const U32 i = s_u32HdgCount % 5;
        const U32 j = i == 0 ? 4 : i - 1;
        float value = t;
        if (s_afHdgRing[j] - t > 180) {
            value = t + 360;
            if (s_fPrevTrueHeading > 270 && t < 90 && s_afHdgRing[j] > 360)
                for (float& r : s_afHdgRing)
                    r -= 360;
        }
        if (s_afHdgRing[j] - t < -180) {
            value = t - 360;
            if (s_fPrevTrueHeading < 90 && t > 270 && s_afHdgRing[j] < -270)
                for (float& r : s_afHdgRing)
                    r += 360;
        }
        s_afHdgRing[i] = value;
        float sum = 0;
        for (float r : s_afHdgRing)
            sum += r;
        out = sum * 0.2f;
    }
    s_u32HdgCount++;
    s_fPrevTrueHeading = t;
    out = Wrap360(out);
    if (s_u32HdgCount % 2 == 1)
        PutFloat(FCID_IHDC, out, WritePrio(port), D_HEADING);
}

void ParseHeadingField(char* p, NMEA_PORT_INFO* port, FOURCHARID key)
{
    const char* f;
    double h;
    if (!Field(p, f) || Number(f, h) != NUM_OK || h < 0 || h > 360)
        return;
    PutFloat(key, (float)h, WritePrio(port), D_HEADING);
}

void ParseROT(char* p, NMEA_PORT_INFO* port)
{
    const char* f;
    double r;
    if (!Field(p, f) || Number(f, r) != NUM_OK || fabs(r) > 100000)
        return;
    if (strcmp(p, "A") != 0)
        return;
    PutFloat(FCID_IROT, (float)r, WritePrio(port), D_FLOAT);
}

void FillInUse(char* p, int* list, int from)
{
    const char* f;
    for (int i = from; i < 12; i++) {
        U32 n;
        if (!Field(p, f) || !UnsignedOrZero(f, n, 999))
            return;
        list[i] = (int)n;
    }
}

void ParseGSA(char* p, NMEA_PORT_INFO* port, bool combined)
{
    const char* f;
    U32 mode;
    if (!Field(p, f) || !Field(p, f) || !UnsignedOrZero(f, mode, 3))
        return;
    int* list = InUseList(port);
    if (!combined) {
        PutU32(FCID_IGSM, mode, WritePrio(port), D_UNKNOWN);
        FillInUse(p, list, 0);
        return;
    }
    if (s_bFirstGNGSA) {
        PutU32(FCID_IGSM, mode, WritePrio(port), D_UNKNOWN);
        FillInUse(p, list, 0);
    } else {
        for (int i = 0; i < 12; i++) {
            if (list[i] == 0) {
                FillInUse(p, list, i);
                break;
            }
        }
    }
    s_bFirstGNGSA = FALSE;
}

void ParseGSV(char* p, NMEA_PORT_INFO* port, bool glonass)
{
    SatFeed& feed = s_aSatFeed[SatIndex(glonass)];
    const U32 now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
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
    if (msg < 1 || msg > 5)
        return;
    if (!Field(p, f))
        return;
    InUseList(port);
    for (int i = 1; i <= 4 && p && *p; i++)
        T_NMEA_vParseSatelliteDetails(&p, i + 4 * (int)(msg - 1), port, glonass ? TRUE : FALSE);
    if (msg == total)
        for (int n = 4 * (int)total + 1; n <= 20; n++)
            H_DATABASE_bUpdateEverythingU32(ChannelKey(glonass, n), 0, WritePrio(port), D_SAT_DATA, nullptr, kTimeout);
}

void ParsePSRF(char* p, const char* name, NMEA_PORT_INFO* port)
{
    if (!(port->eGPSType == GPS_TYPE_COMPASS && port->eState == NMEA_STATE_ONLINE))
        port->eGPSType = GPS_TYPE_NAVMAN;
    if (port->pSerialInfo && (port->eSourceID == ID_INTERNAL_GPS || port->eSourceID == ID_EXTERNAL_GPS))
        port->pSerialInfo->nNewBaudRate = 38400;
    if (strcmp(name, "PSRFEPE") != 0)
        return;
    const char* f;
    double e;
    if (!Field(p, f) || !Field(p, f) || strcmp(f, "A") != 0 || !Field(p, f))
        return;
    const char* fourth = p;
    char* comma = strchr(p, ',');
    if (comma)
        *comma = 0;
    if (Number(fourth, e) == NUM_OK && e >= 0 && e < 1e6) {
        port->fPositionError = (float)e;
        PutFloat(FCID_IEPE, port->fPositionError, WritePrio(port), D_DISTANCE);
    }
}

void ParseCompass(char* p, int number, NMEA_PORT_INFO* port)
{
    port->eGPSType = GPS_TYPE_COMPASS;
    if (port->ePortType == NMEA_PORT_TYPE_SERIAL)
        T_NMEA_vLockBaud(port);
    const U32 prio = WritePrio(port);
    const char* f;
    if (number == 151) {
        double r;
        if (Field(p, f) && Number(f, r) == NUM_OK) {
            static const FOURCHARID k1[] = {FCID_JCSV, FCID_JCHV, FCID_JCCB};
            static const FOURCHARID k5[] = {FCID_JCZX, FCID_JCZY, FCID_JCZZ, FCID_JCHX,
                                            FCID_JCHY, FCID_JCSX, FCID_JCSY};
            const int n = r == 1 ? 3 : r == 5 ? 7 : 0;
            for (int i = 0; i < n; i++) {
                const char* v = p;
                char* c = p ? strchr(p, ',') : nullptr;
                if (c) {
                    *c = 0;
                    p = c + 1;
                } else {
                    p = nullptr;
                }
                double d;
                if (!v || Number(v, d) != NUM_OK || fabs(d) > 2147483647.0)
                    break;
                const FOURCHARID id = n == 3 ? k1[i] : k5[i];
                if (n == 3 && i == 2)
                    H_DATABASE_bUpdateValueU32(id, (U32)fabs(d), prio);
                else if (n == 7 && i >= 5)
                    H_DATABASE_bUpdateValueFloat(id, (float)d, prio);
                else
                    H_DATABASE_bUpdateValueS32(id, (S32)d, prio);
                if (!p)
                    break;
            }
        }
    } else {
        double pitch, roll;
        if (Field(p, f) && Number(f, pitch) == NUM_OK && fabs(pitch) <= 180) {
            PutS32(FCID_IPTH, (S32)pitch, prio, D_ELEVATION_ANGLE);
            char* c = strchr(p, ',');
            if (c)
                *c = 0;
            if (Number(p, roll) == NUM_OK && fabs(roll) <= 180)
                PutS32(FCID_IROL, (S32)roll, prio, D_ELEVATION_ANGLE);
        }
    }
    if (!s_bcompassIdentified) {
        s_bcompassIdentified = TRUE;
        T_NMEA_vUpdateNavCompassMenus();
        T_NMEA_vSendCompassHeadingRate(5);
        BOOLEAN su = FALSE;
        if (H_DATABASE_bFetchBoolean(FCID_SMSU, &su, nullptr, nullptr) && su) {
            H_DATABASE_bUpdateEverythingS32(FCID_CHDR, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
            H_DATABASE_bRegisterForDataWithConditions(FCID_CHDR, M_NMEA, TRUE, FALSE, FALSE);
        }
    }
}

bool IsAisName(const char* name)
{
    if (strncmp(name, "PSMT", 4) == 0)
        return true;
    if (strlen(name) < 5)
        return false;
    return strncmp(name + 2, "VDM", 3) == 0 || strncmp(name + 2, "VDO", 3) == 0 ||
           strncmp(name + 2, "BBM", 3) == 0 || strncmp(name + 2, "ABM", 3) == 0;
}

bool Is(const char* name, const char* std3)
{
    return strlen(name) == 5 && strcmp(name + 2, std3) == 0;
}

} // namespace

void T_NMEA_vResetParser(void)
{
    memset(s_aSpeed, 0, sizeof s_aSpeed);
    memset(s_afHdgRing, 0, sizeof s_afHdgRing);
    s_u32HdgCount = 0;
    s_fPrevTrueHeading = 0;
    for (SatFeed& f : s_aSatFeed)
        f = {P_DEFAULT_SETTING, 0};
    s_u32LastClockSet = 0;
    s_bFirstGNGSA = TRUE;
    s_fMagDeviation = 0;
    s_cMagDevDirection = 0;
    s_fMagVar = 0;
    s_bAisMenuSetup = FALSE;
    s_CurPos[0] = s_CurPos[1] = 0;
    s_PriorityUsed = P_DEFAULT_SETTING;
}

BOOLEAN T_NMEA_bUpdateLatLon(double dLat, double dLon, U32 u32Time, U32 priority)
{
    POSITION pos = {dLat, dLon};
    POINT pt;
    if (!std::isfinite(dLat) || !std::isfinite(dLon) || fabs(dLat) > 90 || fabs(dLon) > 180 ||
        nv_DegrToMeter(&pos, &pt) != NV_OK)
        return FALSE;
    PutS32(FCID_ILAT, pt.y, priority, D_POSITION_LAT_MM);
    PutS32(FCID_ILON, pt.x, priority, D_POSITION_LON_MM);
    H_DATABASE_bUpdateEverythingS32(FCID_SLAT, pt.y, priority, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_SLON, pt.x, priority, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    s_fMagVar = (float)dMagneticVariation(0, dLat, dLon, u32Time);
    PutFloat(FCID_IMGV, s_fMagVar, priority, D_UNKNOWN);
    U32 datum;
    if (H_DATABASE_bFetchU32(FCID_SDTM, &datum, nullptr, nullptr) && datum < NO_MORE_DATUMS) {
        double lat2 = dLat, lon2 = dLon;
        WGS84_2_Datum(dLat, dLon, &lat2, &lon2, (DATUM_PLANE)datum);
        PutFloat(FCID_ILTD, (float)lat2, priority, D_POSITION_LAT);
        PutFloat(FCID_ILND, (float)lon2, priority, D_POSITION_LON);
        s_CurPos[0] = lat2;
        s_CurPos[1] = lon2;
        H_DATABASE_bUpdateEverythingVoidPointer(FCID_IPOS, s_CurPos, priority, D_POINTER, nullptr, kTimeout);
        s_PriorityUsed = priority;
    }
    return TRUE;
}

BOOLEAN T_NMEA_bParseLatLon(char** ppSentence, U32 priority, double* pdLat, double* pdLon)
{
    U32 time = 0;
    H_DATABASE_bFetchU32(FCID_IDTM, &time, nullptr, nullptr);
    char*& p = *ppSentence;
    const char *fLat, *fNS, *fLon, *fEW;
    if (!Field(p, fLat) || !Field(p, fNS) || !Field(p, fLon) || !Field(p, fEW))
        return FALSE;
    double lat, lon;
    if (strcmp(fNS, "N") != 0 && strcmp(fNS, "S") != 0)
        return FALSE;
    if (strcmp(fEW, "E") != 0 && strcmp(fEW, "W") != 0)
        return FALSE;
    if (!Coordinate(fLat, 2, 90.0, lat) || !Coordinate(fLon, 3, 180.0, lon))
        return FALSE;
    if (fNS[0] == 'S')
        lat = -lat;
    if (fEW[0] == 'W')
        lon = -lon;
    if (pdLat)
        *pdLat = lat;
    if (pdLon)
        *pdLon = lon;
    return T_NMEA_bUpdateLatLon(lat, lon, time, priority);
}

float T_NMEA_fUpdateHeading(BOOLEAN bCourseValid, float fCourse, float fSpeed, U32 priority)
{
    float v = fCourse;
    float current;
    if (!(bCourseValid && fSpeed >= 0.25f) && H_DATABASE_bFetchFloat(FCID_IHDG, &current, nullptr, nullptr))
        v = current;
    PutFloat(FCID_IHDG, v, priority, D_HEADING);
    return v;
}

void T_NMEA_vParseSentence(char* pSentence, NMEA_PORT_INFO* pPort)
{
    if (!pSentence || !pPort)
        return;
    char text[NMEA_SENTENCE_BUFFER];
    strncpy(text, pSentence, NMEA_SENTENCE_BUFFER - 1);
    text[NMEA_SENTENCE_BUFFER - 1] = 0;
    // The checksum part is not a field; keep its digits for acknowledgements.
    char given[3] = {0, 0, 0};
    if (char* star = strchr(text, '*')) {
        if (star[1] && star[2]) {
            given[0] = star[1];
            given[1] = star[2];
        }
        *star = 0;
    }
    char name[NMEA_SENTENCE_BUFFER];
    strcpy(name, text);
    if (char* c = strchr(name, ','))
        *c = 0;
    int number = -1;
    if (strncmp(name, "PQRV", 4) == 0) {
        char* end = nullptr;
        const long n = strtol(name + 4, &end, 10);
        if (end != name + 4 && *end == 0 && n >= 0 && n < 1000)
            number = (int)n;
        if (number == 100 || number == 101 || number == 102 || number == 103 || number == 125) {
            const char* rest = strchr(text, ',');
            T_NMEA_vHandleRemoteSentence(number, rest ? rest + 1 : "", given);
            return;
        }
    }
    pPort->bSentenceReceived = TRUE;
    if (IsAisName(name)) {
        const bool vdm = strlen(name) >= 5 && strncmp(name + 2, "VDM", 3) == 0;
        if (!s_bAisMenuSetup) {
            // First AIS sentence of the process: this port carries AIS from now on.
            s_bAisMenuSetup = TRUE;
            pPort->bChannelIsAIS = TRUE;
            if (!vdm)
                return;
        }
        if (vdm) {
            BOOLEAN ais = FALSE;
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
    } else if (s_u32SystemState == STATE_SIMULATION) {
        return;
    }
    if (pPort->bChannelIsAIS)
        return;
    char* p = strchr(text, ',');
    if (!p)
        return;
    p++;
    if (Is(name, "GGA"))
        ParseGGA(p, pPort);
    else if (Is(name, "RMC"))
        ParseRMC(p, pPort);
    else if (Is(name, "HDG"))
        ParseHDG(p, pPort);
    else if (Is(name, "HDT"))
        ParseHeadingField(p, pPort, FCID_IHDT);
    else if (Is(name, "HDM"))
        ParseHeadingField(p, pPort, FCID_IHDM);
    else if (Is(name, "ROT"))
        ParseROT(p, pPort);
    else if (strcmp(name, "GNGSA") == 0)
        ParseGSA(p, pPort, true);
    else if (Is(name, "GSA"))
        ParseGSA(p, pPort, false);
    else if (strcmp(name, "GLGSV") == 0)
        ParseGSV(p, pPort, true);
    else if (Is(name, "GSV"))
        ParseGSV(p, pPort, false);
    else if (Is(name, "TXT") || strcmp(name, "PEMT") == 0) {
        if (pPort->ePortType == NMEA_PORT_TYPE_SERIAL)
            T_NMEA_vInitializeGPS(NMEA_RESET_HOT, pPort);
    } else if (strncmp(name, "PUBX", 4) == 0) {
        pPort->eGPSType = GPS_TYPE_UBLOX;
        if (pPort->eSourceID == ID_INTERNAL_GPS && pPort->pSerialInfo)
            pPort->pSerialInfo->nNewBaudRate = 38400;
    } else if (strncmp(name, "PSRF", 4) == 0) {
        ParsePSRF(p, name, pPort);
    } else if (strncmp(name, "PQRV", 4) == 0) {
        if (number != 151 && number != 160)
            return;
        ParseCompass(p, number, pPort);
    }
    T_NMEA_vGPSDetected(pPort);
}

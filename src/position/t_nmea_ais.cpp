// The NMEA task's AIS target pool, its readers, the time-out, and the
// collision values and alarm test over it.
#include "position/t_nmea_ais.h"
#include "kernel/l_seam.h"

#include <math.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "kernel/l_mutex.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "platform/p_ids.h"

namespace {

AISPOOL s_AisPool;
AIS_TARGET_REMOVED_FN s_pfnTargetRemoved = nullptr;

// Map metres per minute for one knot, before the per-latitude scale / 1024.
constexpr double kKnotToMMPerMinScaled = 0.030143229166666667; // 1852 / 60 / 1024
constexpr double kKnotToMetresPerMin = 30.866666666666667;      // 1852 / 60
constexpr double kMinOwnSpeedKn = 0.25;
constexpr double kMinRelativeSpeedKn = 0.1;
constexpr double kDegToRad = 0.017453292519444445;

#define AIS_TEXT_ALL(t) t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t, t
// Ship and cargo type texts; every language shows the English text until
// translations exist.
const ARRAY_OF_STRING_PTRS Wing_In_Ground = {AIS_TEXT_ALL("Wing in ground")};
const ARRAY_OF_STRING_PTRS Fishing = {AIS_TEXT_ALL("Fishing")};
const ARRAY_OF_STRING_PTRS Towing = {AIS_TEXT_ALL("Towing")};
const ARRAY_OF_STRING_PTRS Dredger = {AIS_TEXT_ALL("Dredger")};
const ARRAY_OF_STRING_PTRS Dive_Vessel = {AIS_TEXT_ALL("Dive vessel")};
const ARRAY_OF_STRING_PTRS Millitary = {AIS_TEXT_ALL("Millitary")};
const ARRAY_OF_STRING_PTRS Sailing = {AIS_TEXT_ALL("Sailing")};
const ARRAY_OF_STRING_PTRS Passenger = {AIS_TEXT_ALL("Passenger")};
const ARRAY_OF_STRING_PTRS Reserved = {AIS_TEXT_ALL("Reserved")};
const ARRAY_OF_STRING_PTRS High_Speed_Craft = {AIS_TEXT_ALL("High speed craft")};
const ARRAY_OF_STRING_PTRS Pilot_Vessel = {AIS_TEXT_ALL("Pilot Vessel")};
const ARRAY_OF_STRING_PTRS Tugs = {AIS_TEXT_ALL("Tugs")};
const ARRAY_OF_STRING_PTRS Port_Tenders = {AIS_TEXT_ALL("Port tenders")};
const ARRAY_OF_STRING_PTRS Vessel_With_Antipollution = {AIS_TEXT_ALL("Vessel with antipollution")};
const ARRAY_OF_STRING_PTRS Law_Enforcement = {AIS_TEXT_ALL("Law enforcement")};
const ARRAY_OF_STRING_PTRS Spare_For_Assignment = {AIS_TEXT_ALL("Spare for assignment")};
const ARRAY_OF_STRING_PTRS Medical_Transport = {AIS_TEXT_ALL("Medical transport")};
const ARRAY_OF_STRING_PTRS RR_Resolution_N18 = {AIS_TEXT_ALL("RR resolution N18")};
const ARRAY_OF_STRING_PTRS Cargo = {AIS_TEXT_ALL("Cargo")};
const ARRAY_OF_STRING_PTRS Tanker = {AIS_TEXT_ALL("Tanker")};
const ARRAY_OF_STRING_PTRS Unknown = {AIS_TEXT_ALL("Unknown")};
#undef AIS_TEXT_ALL

struct SHIP_TYPE_ROW {
    U32 lo, hi;
    const ARRAY_OF_STRING_PTRS* text;
};
const SHIP_TYPE_ROW kShipTypes[] = {
    {20, 29, &Wing_In_Ground},  {30, 30, &Fishing},           {31, 32, &Towing},
    {33, 33, &Dredger},         {34, 34, &Dive_Vessel},       {35, 35, &Millitary},
    {36, 36, &Sailing},         {37, 37, &Passenger},         {38, 39, &Reserved},
    {40, 49, &High_Speed_Craft}, {50, 50, &Pilot_Vessel},     {52, 52, &Tugs},
    {53, 53, &Port_Tenders},    {54, 54, &Vessel_With_Antipollution}, {55, 55, &Law_Enforcement},
    {56, 57, &Spare_For_Assignment}, {58, 58, &Medical_Transport}, {59, 59, &RR_Resolution_N18},
    {60, 69, &Passenger},       {70, 79, &Cargo},             {80, 89, &Tanker},
    {90, 99, &Unknown},
};

// 65,536 x the sine and cosine of a direction as given: rounded to a whole
// degree a course is up to half a degree off, which at a few miles moves the
// closest point by a tenth of a mile and more.
S32 FixedSin(double degrees) { return (S32)lround(sin(degrees * kDegToRad) * 65536.0); }
S32 FixedCos(double degrees) { return (S32)lround(cos(degrees * kDegToRad) * 65536.0); }

S32 Scale(S32 y) { return (S32)U_NAV_u16ScalingMMPerKm(y); }

// Distance in nautical miles between two map points.
double MapDistance(const POINT& a, const POINT& b)
{
    POSITION pa, pb;
    nv_MeterToDegr(&a, &pa);
    nv_MeterToDegr(&b, &pb);
    double bearing = 0.0;
    nv_RouteAngle(&a, &b, &bearing);
    double d = 0.0;
    nv_CalcDistance(&pa, &pb, bearing, &d);
    return d;
}

// Where a point moving at speedKn on a heading is after the given minutes.
// 64-bit products: long projections overflow 32 bits.
POINT Project(const POINT& p, double distanceMetres, double heading)
{
    S64 d = (S64)distanceMetres * Scale(p.y) / 1024;
    POINT r;
    r.x = (S32)(p.x + (((S64)FixedSin(heading) * d) >> 16));
    r.y = (S32)(p.y + (((S64)FixedCos(heading) * d) >> 16));
    return r;
}

POINT ProjectOwn(const POINT& p, double kn, double heading, double minutes)
{
    return Project(p, trunc(minutes * kn * kKnotToMetresPerMin), heading);
}

POINT ProjectTarget(const POINT& p, double kn, double heading, double minutes)
{
    return Project(p, trunc(kn * kKnotToMetresPerMin * minutes), heading);
}

// Component of a motion vector: the float product truncated, then / 65,536.
S64 Component(float length, S32 fixedSinCos) { return ((S64)(length * (float)fixedSinCos)) >> 16; }

bool FetchHeading(float* pHeading)
{
    if (!H_DATABASE_bFetchFloat(FCID_IHDG, pHeading, nullptr, nullptr))
        return false;
    float hdc;
    if (H_DATABASE_bFetchFloat(FCID_IHDC, &hdc, nullptr, nullptr))
        *pHeading = hdc;
    return true;
}

// A target whose position is unknown or off the map gets no values.
bool TargetPoint(const aisTargetINFO& t, POINT* pPt)
{
    if (!t.validityFlag[SHIPPOS_FLAG_INDEX])
        return false;
    POSITION pos = {t.Latitude, t.Longitude};
    return NV_bSucceeded(nv_DegrToMeter(&pos, pPt));
}

// The relative motion nv_CalcAppWind gives, without its whole-degree steps:
// the target's motion as a wind from angle degrees off the bow over the
// headwind of the own motion. Its speed, and the direction it comes from.
void RelativeMotion(double angle, double speed, double heading, double ownSpeed, double* pSpeed, double* pFrom)
{
    const double x = ownSpeed + cos(angle * kDegToRad) * speed;
    const double y = sin(angle * kDegToRad) * speed;
    *pSpeed = sqrt(x * x + y * y);
    *pFrom = nv_RoundTo360(heading + atan2(y, x) / kDegToRad);
}

// Below the GPS's noise the boat counts as stopped; the targets' own motion
// still closes on it, so their times are computed all the same.
double OwnKnots(double kn) { return kn > kMinOwnSpeedKn ? kn : 0.0; }

// CPA and TCPA of one target from the own boat at own, k knots on the
// heading hOwn.
void CollisionValue(const POINT& own, double k, double hOwn, aisTargetINFO& t)
{
    POINT tp;
    if (!TargetPoint(t, &tp))
        return;
    const float vOwn = (float)(k * kKnotToMMPerMinScaled * Scale(own.y));
    const float vT = (float)(t.Sog * kKnotToMMPerMinScaled * Scale(tp.y));
    const double hT = t.Cog;
    const S64 dx = Component(vT, FixedSin(hT)) - Component(vOwn, FixedSin(hOwn));
    const S64 dy = Component(vT, FixedCos(hT)) - Component(vOwn, FixedCos(hOwn));
    const double D = (double)dx * dx + (double)dy * dy;
    double tc = 0.0;
    if (D > 0.0001)
        tc = ((double)dy * ((double)own.y - tp.y) + (double)dx * ((double)own.x - tp.x)) / D;
    if (tc > 0.0) {
        t.TCPA = tc;
        t.CPA = MapDistance(ProjectOwn(own, k, hOwn, tc), ProjectTarget(tp, t.Sog, hT, tc));
    } else {
        t.TCPA = 0.0;
        t.CPA = MapDistance(own, tp);
    }
}

} // namespace

AISPOOL* T_NMEA_pGetAisPool(void) { return &s_AisPool; }

void T_NMEA_vSetAisTargetRemovedHook(AIS_TARGET_REMOVED_FN pfn) { s_pfnTargetRemoved = pfn; }

BOOLEAN T_NMEA_bScanAisPoints(S32 nIndex, ais_DeviceInfo** ppAisInfo)
{
    if (nIndex < 0 || (U32)nIndex >= s_AisPool.NumOfTargets)
        return FALSE;
    *ppAisInfo = &s_AisPool.TargetStruct[nIndex];
    return TRUE;
}

U32 T_NMEA_u32GetAisNumOfTargets(void) { return __atomic_load_n(&s_AisPool.NumOfTargets, __ATOMIC_RELAXED); }

int T_NMEA_s32GetAisIndex(ULONG nMMSI)
{
    int found = -1;
    L_MUTEX_LockWait(RES_AIS_DATA);
    for (UINT i = 0; i < s_AisPool.NumOfTargets; ++i)
        if (s_AisPool.TargetStruct[i].aisInfo.MMSI == nMMSI) {
            found = (int)i;
            break;
        }
    L_MUTEX_Unlock(RES_AIS_DATA);
    return found;
}

BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pAisInfo, UINT index)
{
    U32 now;
    // Without a clock nothing can be judged silent.
    if (!pAisInfo || !H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr))
        return FALSE;
    if (now - (U32)pAisInfo->ReceiveLastTime < AIS_TARGET_TIMEOUT_S)
        return FALSE;
    ULONG mmsi = pAisInfo->aisInfo.MMSI;
    if (ais_RemoveTarget(&s_AisPool, index) != AIS_OK)
        return FALSE;
    if (s_pfnTargetRemoved)
        s_pfnTargetRemoved(mmsi, index);
    return TRUE;
}

void T_NMEA_vGetShipTypeStr(ULONG nShipType, U32 nLang, char* pShipTypeStr)
{
    if (nLang >= NUMBER_OF_LANGUAGES)
        nLang = LANGUAGE_ENGLISH;
    for (const SHIP_TYPE_ROW& r : kShipTypes)
        if (nShipType >= r.lo && nShipType <= r.hi) {
            U_WSTRING_vw_strncpy(pShipTypeStr, (*r.text)[nLang], 0, FALSE);
            return;
        }
    strcpy(pShipTypeStr, " ");
}

void T_NMEA_vAisCalculateCollisionValue(void)
{
    float sog, heading;
    S32 lat, lon;
    if (!H_DATABASE_bFetchFloat(FCID_ISOG, &sog, nullptr, nullptr) || !FetchHeading(&heading) ||
        !H_DATABASE_bFetchS32(FCID_ILAT, &lat, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_ILON, &lon, nullptr, nullptr))
        return;
    POINT own;
    own.x = lon;
    own.y = lat;
    const double k = OwnKnots(dConvertFromInternal(sog, D_SPEED, U_KNOTS));
    for (UINT i = 0; i < s_AisPool.NumOfTargets; ++i)
        CollisionValue(own, k, heading, s_AisPool.TargetStruct[i].aisInfo);
}

void ais_Calculate_CollisionValue(double dOwnHeading, double dOwnSpeed, const POSITION* pOwnPos,
                                  aisTargetINFO* pTargets, UINT nTargets)
{
    POINT own;
    if (!pOwnPos || !pTargets || !NV_bSucceeded(nv_DegrToMeter(pOwnPos, &own)))
        return;
    for (UINT i = 0; i < nTargets && pTargets[i].validTarget; ++i) {
        aisTargetINFO& t = pTargets[i];
        if (!t.validityFlag[SHIPPOS_FLAG_INDEX])
            continue;
        // The target's motion as a wind from where it comes, over the
        // headwind of the own motion: what is left is the relative motion
        // and the direction it comes from.
        double relSpeed, relFrom;
        RelativeMotion(nv_RoundTo360(t.Cog - 180.0 - dOwnHeading), t.Sog, dOwnHeading, dOwnSpeed, &relSpeed,
                       &relFrom);
        const POSITION pos = {t.Latitude, t.Longitude};
        double bearing, distance;
        if (!NV_bSucceeded(nv_GeoRouteAngle(pOwnPos, &pos, &bearing)) ||
            !NV_bSucceeded(nv_CalcDistance(pOwnPos, &pos, bearing, &distance)))
            continue;
        const double a = (bearing - relFrom) * kDegToRad;
        const double along = cos(a) * distance; // still to run towards the closest point
        // Receding, or as good as still relative to each other: the present
        // distance is the closest the two get.
        if (along < 0.0 || relSpeed < kMinRelativeSpeedKn) {
            t.TCPA = 0.0;
            t.CPA = distance;
        } else {
            t.TCPA = along / relSpeed * 60.0;
            t.CPA = fabs(sin(a) * distance);
        }
    }
}

BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pAisInfo)
{
    if (!pAisInfo)
        return FALSE;
    const aisTargetINFO& t = pAisInfo->aisInfo;
    POINT tp;
    if (!TargetPoint(t, &tp))
        return FALSE;
    float heading, cpaLimit;
    U32 tcpaLimit;
    if (!FetchHeading(&heading) || !H_DATABASE_bFetchFloat(FCID_SCPA, &cpaLimit, nullptr, nullptr) ||
        !H_DATABASE_bFetchU32(FCID_STCP, &tcpaLimit, nullptr, nullptr))
        return FALSE;
    S32 lat, lon;
    BOOLEAN latValid = FALSE, lonValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &lat, &latValid, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_ILON, &lon, &lonValid, nullptr) || !latValid || !lonValid)
        return FALSE;
    POINT own;
    own.x = lon;
    own.y = lat;

    double r = MapDistance(own, tp);
    if (r > 0.0 && r <= cpaLimit)
        return TRUE;
    if (t.CPA > cpaLimit || t.TCPA <= 0.0)
        return FALSE;
    // The limit is kept in seconds (the CPA limits screen writes minutes x 60
    // + seconds); the targets' times are in minutes.
    const double minutes = (double)tcpaLimit / 60.0;
    if (t.TCPA <= minutes)
        return TRUE;
    float sog;
    if (!H_DATABASE_bFetchFloat(FCID_ISOG, &sog, nullptr, nullptr))
        return FALSE;
    double k = dConvertFromInternal(sog, D_SPEED, U_KNOTS);
    double f = MapDistance(ProjectOwn(own, k, heading, minutes), ProjectTarget(tp, t.Sog, t.Cog, minutes));
    return f > 0.0 && f <= cpaLimit ? TRUE : FALSE;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_NMEA_AIS_TARGET_REMOVED_SEAM, "T_NMEA_vSetAisTargetRemovedHook", s_pfnTargetRemoved);

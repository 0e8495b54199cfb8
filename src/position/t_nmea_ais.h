// The NMEA task's AIS target pool and what other tasks read of it: lookup,
// time-out, ship type texts, collision values and the alarm test.
#pragma once
#include "geo/nv_calc.h"
#include "kernel/l_seam.h"
#include "position/ais_pool.h"

// The task's pool. Take RES_AIS_DATA around every use.
AISPOOL* T_NMEA_pGetAisPool(void);

BOOLEAN T_NMEA_bScanAisPoints(S32 nIndex, ais_DeviceInfo** ppAisInfo);
U32 T_NMEA_u32GetAisNumOfTargets(void);
int T_NMEA_s32GetAisIndex(ULONG nMMSI);
BOOLEAN T_NMEA_bAisCheckTimeout(ais_DeviceInfo* pAisInfo, UINT index);
void T_NMEA_vGetShipTypeStr(ULONG nShipType, U32 nLang, char* pShipTypeStr);

// Told the MMSI and index of each target the time-out removes (the open
// target list follows it). NULL for none.
typedef void (*AIS_TARGET_REMOVED_FN)(ULONG nMMSI, UINT index);
void T_NMEA_vSetAisTargetRemovedHook(AIS_TARGET_REMOVED_FN pfn);

// CPA and TCPA of every target; the caller holds RES_AIS_DATA.
void T_NMEA_vAisCalculateCollisionValue(void);
// CPA and TCPA of a run of target records, ended by the first whose
// validTarget is FALSE or after nTargets, from the relative motion and the
// rhumb-line bearing and distance; own heading (degrees), speed (knots) and
// position (degrees) given instead of read. A record without a usable
// position keeps its values.
void ais_Calculate_CollisionValue(double dOwnHeading, double dOwnSpeed, const POSITION* pOwnPos,
                                  aisTargetINFO* pTargets, UINT nTargets);
// TRUE when the target violates the user's CPA limits; caller holds RES_AIS_DATA.
BOOLEAN T_NMEA_bAisHasAlarm(ais_DeviceInfo* pAisInfo);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NMEA_AIS_TARGET_REMOVED_SEAM;

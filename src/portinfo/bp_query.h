// Port queries: lists of port codes by name, by name-index page, nearest to a
// position (rhumb-line or planar), by service, inside an area, and the
// secondary ports of a main port. Every list is {count, codes}: the caller
// gives the maximum m and m + 1 elements.
#pragma once
#include "portinfo/bp_site.h"

// The nearest-site queries keep at most this many candidates; a larger
// maximum is taken as this one.
constexpr SINT BP_MAX_NEAREST = 50;
constexpr SINT BP_MAX_NAME_LENGTH = 50;
constexpr DOUBLE BP_FAR_NM = 10800.0;

// Service kinds of the service queries.
constexpr SINT BP_SERVICE_GROUP = 0;
constexpr SINT BP_SERVICE_ITEM = 1;

ERRORCODE bp_GetPortCodesByName(BPTABLE* pBP, const char* pcName, SINT nSingle, UINT32 aRange[2], SINT nRestart,
                                SLONG* plList, SINT nMax);
ERRORCODE bp_GetSiteCodesByName(BPTABLE* pBP, const char* pcName, SINT nSingle, WALKINFOTABLE* pWalk, SINT nDir,
                                SLONG* plList, SINT nMax);
ERRORCODE bp_ReadPortsForName(BPTABLE* pBP, const char* pcName, SINT nSingle, UINT32 aRange[2], UINT32* pFirstAccepted,
                              SINT nBackward, SLONG* plList, SINT nMax);
ERRORCODE bp_GetSiteCodesByNameIdx(BPTABLE* pBP, SINT nDir, SLONG* plList, SINT nMax);
ERRORCODE bp_GetAllPortCodesByService(BPTABLE* pBP, SINT nDir, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax);
ERRORCODE bp_ScanNamesForward(BPTABLE* pBP, SINT nMode, SLONG* plList, SINT nMax);
ERRORCODE bp_ScanNamesBackward(BPTABLE* pBP, SINT nMode, SLONG* plList, SINT nMax);
ERRORCODE bp_ScanNamesForwardByService(BPTABLE* pBP, SINT nMode, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax);
ERRORCODE bp_ScanNamesBackwardByService(BPTABLE* pBP, SINT nMode, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax);
ERRORCODE bp_GetClosestPortCodes(BPTABLE* pBP, SLONG lX, SLONG lY, SLONG* plList, SINT nMax);
ERRORCODE bp_SmartGetClosestPortCodes(BPTABLE* pBP, SLONG lX, SLONG lY, SLONG* plList, SINT nMax);
ERRORCODE bp_GetPortCodesByService(BPTABLE* pBP, SLONG lX, SLONG lY, SINT nKind, SINT nNumber, SLONG* plList,
                                   SINT nMax);
ERRORCODE bp_SmartGetPortCodesByService(BPTABLE* pBP, SLONG lX, SLONG lY, SINT nKind, SINT nNumber, SLONG* plList,
                                        SINT nMax);
ERRORCODE bp_CheckSitesForService(BPTABLE* pBP, SINT nKind, SINT nNumber);
ERRORCODE bp_PortSupportItem(BPTABLE* pBP, UINT32 ulHeaderAddr, SINT nItem, SINT* pFlag);
ERRORCODE bp_PortSupportGroup(BPTABLE* pBP, UINT32 ulHeaderAddr, SINT nGroup, SINT* pFlag);
// Area: x-min, y-min, x-max, y-max; x-max below x-min crosses 180 degrees.
// The geographic-index range is the card addresses of its first and last
// record; a range whose first lies after its last runs on over the end of
// the index to its start (the two sides of 180 degrees); 0, 0 is empty.
ERRORCODE bp_GetPortCodesByArea(BPTABLE* pBP, SLONG alArea[4], SINT nRestart, UINT32 aRange[2], SLONG* plList,
                                SINT nMax);
ERRORCODE bp_FindRangeAddrForLon(BPTABLE* pBP, SLONG alArea[4], UINT32 aRange[2]);
ERRORCODE bp_ReadPortsForLat(BPTABLE* pBP, const SLONG alArea[4], UINT32 aRange[2], SLONG* plList, SINT nMax);
ERRORCODE bp_GetSecondaryPortCodesByMainPortCode(BPTABLE* pBP, SLONG lMain, UINT32 aRange[2], SINT nRestart,
                                                 SLONG* plList, SINT nMax);
ERRORCODE bp_ReadPortsForMainPortCode(BPTABLE* pBP, SLONG lMain, UINT32 aRange[2], SLONG* plList, SINT nMax);
ERRORCODE bp_LinearDistance(const SLONG* plFrom, const SLONG* plTo, DOUBLE* pDistance);

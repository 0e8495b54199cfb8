// Sites of the port-services section: a site's kind, name, position, main
// port and service count by its port code (the number of its header record in
// the site data table, from 1), the two query filters of a table and the
// name-walk cursor that steps to the next or previous filtered site.
#pragma once
#include "portinfo/bp_dir.h"

// Kind codes on the card (flag word bits 5 to 11).
enum : U32 {
    BP_KIND_PORT = 0,
    BP_KIND_POINT_OF_INTEREST = 1,
    BP_KIND_TOWN = 2,
    BP_KIND_LAKE_POND = 9,
    BP_KIND_TIDE_STATION = 17,
    BP_KIND_CURRENT_STATION = 25,
    BP_KIND_HUT = 33,
    BP_KIND_STARTING_POINT = 41,
    BP_KIND_RESORT = 49,
    BP_KIND_PARK = 57,
};

ERRORCODE bp_SetSiteFilters(BPTABLE* pBP, SITE_QUALIFIER eQual, SITE_TYPE eType, WALKINFOTABLE* pWalk);
ERRORCODE bp_SetFilterQualifier(BPTABLE* pBP, SITE_QUALIFIER eQual);
ERRORCODE bp_SetNameNextIdx(BPTABLE* pBP, SLONG a, WALKINFOTABLE* pWalk);
ERRORCODE bp_SetNamePrevIdx(BPTABLE* pBP, SLONG a, WALKINFOTABLE* pWalk);
ERRORCODE bp_GetPortFlag(BPTABLE* pBP, SLONG lCode, UINT32* pFlag);
ERRORCODE bp_GetSiteQualifier(BPTABLE* pBP, SLONG lCode, SITE_QUALIFIER* pQual);
ERRORCODE bp_ConvertSiteQualifier(U16 u16Flag, SITE_QUALIFIER* pQual);
ERRORCODE bp_CalcPortCode(BPTABLE* pBP, UINT32 ulHeaderPos, SLONG* pCode, SITE_QUALIFIER* pQual);
ERRORCODE bp_GetPortHeaderPos(BPTABLE* pBP, SLONG lCode, UINT32* pPos);
ERRORCODE bp_SelectSiteByType(BPTABLE* pBP, SLONG lCode, SINT* pPasses);
ERRORCODE bp_GetPortName(BPTABLE* pBP, SLONG lCode, char* pcName, SINT nLength);
ERRORCODE bp_GetPortCoord(BPTABLE* pBP, SLONG lCode, SLONG alCoord[2]);
ERRORCODE bp_GetPortIconCoord(BPTABLE* pBP, SLONG lCode, SLONG alCoord[2]);
ERRORCODE bp_GetMainPort(BPTABLE* pBP, SLONG lCode, SLONG* pMain);
ERRORCODE bp_GetPortNumItems(BPTABLE* pBP, SLONG lCode, SINT* pCount);
ERRORCODE bp_GetPortsNumber(BPTABLE* pBP, SLONG* pCount);
ERRORCODE bp_GetMaxIconsRange(BPTABLE* pBP, DOUBLE* pRange);
ERRORCODE bp_GetMaxSiteRange(BPTABLE* pBP, DOUBLE* pRange, SINT nAll);

/*
 * Adapts the bp_ port tables and the tc_ predictions to the BOOLEAN and U32 entry points that the
 * chart task and the chart-information task call through their service tables, which the two Fill
 * functions populate. Chart-task site indices count from 0 and become port codes counting from 1
 * on the way in. The only state is the BPTABLE each caller passes. A second group builds the
 * information screen's day graph of tides or currents, and reads a port's pilot-book name and
 * photo object id.
 */
#include "portinfo/bp_chart.h"

#include <stdio.h>

#include "chartengine/xp_lib.h"
#include "portinfo/bp_query.h"
#include "portinfo/bp_desc.h"
#include "portinfo/bp_site.h"
#include "portinfo/tc_tides.h"

// Each chart state reserves T_CHART_PORT_QUERY_BYTES for a query's table, so a BPTABLE has to fit
// in that room.
static_assert(sizeof(BPTABLE) <= T_CHART_PORT_QUERY_BYTES, "a query's table does not fit its room");

U32 BP_CHART_u32TableBytes(void) { return sizeof(BPTABLE); }

void BP_CHART_vResetTable(BPTABLE* pTable) { bp_ResetBPTable(pTable); }

BOOLEAN BP_CHART_bSetStatus(BPTABLE* pTable, S32 s32Format, U32 u32Address)
{
    // The format is narrowed to one byte, so values above 255 wrap before they reach the library.
    return bp_SetBluePagesStatus(pTable, (UCHAR)s32Format, u32Address) == BP_OK;
}

BOOLEAN BP_CHART_bReadTableAddr(BPTABLE* pTable, S32 s32ChartId) { return bp_ReadBPTableAddr(pTable, s32ChartId) == BP_OK; }

BOOLEAN BP_CHART_bSetLanguage(BPTABLE* pTable, S32 s32Language) { return bp_SetLanguage(pTable, s32Language) == BP_OK; }

BOOLEAN BP_CHART_bSetGenericFilters(BPTABLE* pTable)
{
    // Success is whatever BP_bSucceeded accepts, not only BP_OK.
    return BP_bSucceeded(bp_SetSiteFilters(pTable, GENERIC_SITE, ALL_SITES, nullptr));
}

U32 BP_CHART_u32SiteCount(BPTABLE* pTable)
{
    // A negative record count is reported as no sites.
    return pTable->SiteDataTab.nrecords > 0 ? (U32)pTable->SiteDataTab.nrecords : 0;
}

S32 BP_CHART_s32SiteQualifier(BPTABLE* pTable, U32 u32Site)
{
    SITE_QUALIFIER q = VOID_QUALIFIER;
    // Index 0 asks for port code 1; a failed lookup gives VOID_QUALIFIER, as if the site had no
    // qualifier.
    return bp_GetSiteQualifier(pTable, (SLONG)u32Site + 1, &q) == BP_OK ? q : VOID_QUALIFIER;
}

BOOLEAN BP_CHART_bSitePosition(BPTABLE* pTable, U32 u32Site, POINT* pptMM)
{
    SLONG c[2];
    // The library fills c with the two coordinates, which become the x and y of the point.
    if (!BP_bSucceeded(bp_GetPortCoord(pTable, (SLONG)u32Site + 1, c)))
        return FALSE;
    *pptMM = {c[0], c[1]};
    return TRUE;
}

U32 BP_CHART_u32SetSiteFilters(BPTABLE* pTable, S32 s32Qualifier, S32 s32SiteType)
{
    // Success codes collapse to BP_OK, and error codes pass back unchanged as U32.
    const ERRORCODE e = bp_SetSiteFilters(pTable, (SITE_QUALIFIER)s32Qualifier, s32SiteType, nullptr);
    // A filter that lets no site through is still set.
    return BP_bSucceeded(e) ? BP_OK : e;
}

U32 BP_CHART_u32GetClosestPortCodes(BPTABLE* pTable, S32 s32X, S32 s32Y, BP_CODE_LIST* pCodes, U32 u32Max)
{
    // The capacity of the caller's code array, used as the ceiling on how many codes are asked
    // for.
    constexpr U32 kMax = sizeof pCodes->as32Codes / sizeof pCodes->as32Codes[0];
    // The library list holds the count in element 0 and the codes after it, so it needs one
    // element more than the capacity.
    SLONG list[1 + kMax] = {};
    // A u32Max larger than the array is cut down to the array's length, so the library is never
    // asked for more codes than fit.
    const ERRORCODE e = bp_GetClosestPortCodes(pTable, s32X, s32Y, list, (SINT)(u32Max < kMax ? u32Max : kMax));
    // The count and codes are copied whatever e is; because list starts zeroed, a call that fills
    // nothing leaves a count of 0.
    pCodes->u32Count = (U32)list[0];
    for (SLONG i = 0; i < list[0]; i++)
        pCodes->as32Codes[i] = list[1 + i];
    return e;
}

U32 BP_CHART_u32GetPortCoord(BPTABLE* pTable, S32 s32Code, S32 as32Coord[2])
{
    return bp_GetPortCoord(pTable, s32Code, as32Coord);
}

void BP_CHART_vFillPortServices(T_CHART_PORT_SERVICES* pPort)
{
    pPort->pfnTableBytes = BP_CHART_u32TableBytes;
    pPort->pfnCopyTable = BP_vCopyQueryTable;
    pPort->pfnResetTable = BP_CHART_vResetTable;
    pPort->pfnSetStatus = BP_CHART_bSetStatus;
    pPort->pfnReadTableAddr = BP_CHART_bReadTableAddr;
    pPort->pfnSetLanguage = BP_CHART_bSetLanguage;
    pPort->pfnSetSiteFilters = BP_CHART_bSetGenericFilters;
    pPort->pfnSiteCount = BP_CHART_u32SiteCount;
    pPort->pfnGetSiteQualifier = BP_CHART_s32SiteQualifier;
    pPort->pfnGetPortCoord = BP_CHART_bSitePosition;
    // A lambda with no captures converts to the plain function pointer the table holds, and this
    // one only forwards its arguments to xp_Init.
    pPort->pfnXpInit = [](S32 s32Language, RESOURCECONTEXT2* pChart, RESOURCECONTEXT2* pPsg, RESOURCECONTEXT2* pPp,
                          S32 s32DepthUnit) { xp_Init(s32Language, pChart, pPsg, pPp, s32DepthUnit); };
}

void BP_CHART_vFillInfoServices(T_CHART_INFO_TASK_SERVICES* pInfo)
{
    pInfo->pfnSetSiteFilters = BP_CHART_u32SetSiteFilters;
    pInfo->pfnGetClosestPortCodes = BP_CHART_u32GetClosestPortCodes;
    pInfo->pfnGetPortCoord = BP_CHART_u32GetPortCoord;
}

// ---- The information screen's tide and current graph ----

namespace {

// 25 hours at 15 minutes, of which the graph takes the first 97.
constexpr U32 kDaySpan = 25;
constexpr U16 kDayStep = 5;
// The record count of the whole 25-hour series, which sizes the prediction buffers.
constexpr U32 kDayRecords = tc_SeriesCount(kDaySpan, kDayStep);
// 97 samples cover 24 hours at 15 minutes, one midnight to the next with both ends included (24 ×
// 4 + 1).
constexpr U32 kDaySamples = 97;
// Guarantees that the copy loops below read only records the prediction wrote.
static_assert(kDaySamples <= kDayRecords, "the graph reads past the series");

// The station-local day holding t, from its midnight.
bool DayStart(BPTABLE* pTable, S32 s32Time, UT_DATETIME* pDay)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    // The time is shifted by the table's local offset to get the station's date, and the time of
    // day is dropped so the day starts at 00:00.
    return ut_time2date(s32Time, &date, &time, UT_SECSOFS{BP_CHART_s32LocalTimeOffset(pTable)}) == UT_OK &&
           ut_mkdatetime(pDay, date, 0) == UT_OK;
}

} // namespace

S32 BP_CHART_s32LocalTimeOffset(BPTABLE* pTable)
{
    // With no table the offset is 0, so times are taken as they are.
    return pTable != nullptr ? (S32)pTable->HarmonicInfoTable.LocalTimeOffset : 0;
}

BOOLEAN BP_CHART_bDayTides(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafHeight)
{
    UT_DATETIME day = {};
    // The whole series is predicted into a stack buffer; only its first kDaySamples records reach
    // the caller.
    TIDE tides[kDayRecords] = {};
    // On any failure pafHeight is left untouched, and on success the caller must provide room for
    // kDaySamples floats.
    if (pTable == nullptr || pafHeight == nullptr || !DayStart(pTable, s32Time, &day) ||
        tc_GetTidesByPortCode(pTable, s32Code, day, kDaySpan, kDayStep, tides) != TC_STATUS_OK)
        return FALSE;
    for (U32 i = 0; i < kDaySamples; i++)
        pafHeight[i] = tides[i].Intensity;
    return TRUE;
}

BOOLEAN BP_CHART_bDayCurrents(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafSpeed, float* pafDirection)
{
    UT_DATETIME day = {};
    CURRENT currents[kDayRecords] = {};
    if (pTable == nullptr || pafSpeed == nullptr || pafDirection == nullptr || !DayStart(pTable, s32Time, &day) ||
        tc_GetCurrentsByPortCode(pTable, s32Code, day, kDaySpan, kDayStep, currents) != TC_STATUS_OK)
        return FALSE;
    // Speed and direction come from the same record, so sample i of both arrays describes the same
    // moment.
    for (U32 i = 0; i < kDaySamples; i++) {
        pafSpeed[i] = currents[i].Intensity;
        pafDirection[i] = currents[i].Direction;
    }
    return TRUE;
}

U32 BP_CHART_u32GetPilotBookName(BPTABLE* pTable, S32 s32Code, char* pcName, U32 u32Size)
{
    // Bad arguments give 0 rather than an error code.
    if (pTable == nullptr || pcName == nullptr || u32Size == 0)
        return 0;
    EXTERNALFILENAME_INFO info = {};
    // More names after the first still delivered the first.
    const ERRORCODE e = bp_GetExternFileName(pTable, s32Code, 1, &info);
    if (e != BP_STATUS_OK && e != BP_LIST_FULL)
        return (U32)e;
    // The terminator is forced before the copy, so the name is bounded even if the library filled
    // the whole field.
    info.ExtFileName[sizeof info.ExtFileName - 1] = 0;
    // snprintf keeps at most u32Size - 1 characters and always ends with a zero.
    snprintf(pcName, u32Size, "%s", info.ExtFileName);
    return BP_STATUS_OK;
}


U32 BP_CHART_u32GetPhotoObjectId(BPTABLE* pTable, S32 s32Code, U32* pu32Id)
{
    if (pTable == nullptr || pu32Id == nullptr)
        return 0;
    SERVICEDATA_INFO info = {};
    // Mode 1 starts a fresh walk, and only entries of class 215 are returned.
    const ERRORCODE e = bp_GetXF2ServiceData(pTable, s32Code, 215, 1, &info);
    if (e != BP_STATUS_OK && e != BP_LIST_FULL)
        return (U32)e;
    // A port with no entries of that class gives 0, and pu32Id keeps its old value.
    if (info.ServiceData.uNoOfEntites == 0)
        return 0;
    *pu32Id = info.ServiceData.XF2Data[0].UniqueID;
    return BP_STATUS_OK;
}

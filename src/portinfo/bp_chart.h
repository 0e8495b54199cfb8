// The port services as the chart task and the chart-information task reach
// them through their service tables (filled at start-up).
#pragma once
#include "chart/t_chart_info.h"
#include "chart/t_chart_state.h"

// Size of one table, reset, status, directory and language of the set-up.
U32 BP_CHART_u32TableBytes(void);
void BP_CHART_vResetTable(BPTABLE* pTable);
BOOLEAN BP_CHART_bSetStatus(BPTABLE* pTable, S32 s32Format, U32 u32Address);
BOOLEAN BP_CHART_bReadTableAddr(BPTABLE* pTable, S32 s32ChartId);
BOOLEAN BP_CHART_bSetLanguage(BPTABLE* pTable, S32 s32Language);
// The symbol walk: every kind of site, main and secondary; sites by index
// from 0 (port code - 1).
BOOLEAN BP_CHART_bSetGenericFilters(BPTABLE* pTable);
U32 BP_CHART_u32SiteCount(BPTABLE* pTable);
S32 BP_CHART_s32SiteQualifier(BPTABLE* pTable, U32 u32Site);
BOOLEAN BP_CHART_bSitePosition(BPTABLE* pTable, U32 u32Site, POINT* pptMM);

// The chart-information task's nearest-site questions.
U32 BP_CHART_u32SetSiteFilters(BPTABLE* pTable, S32 s32Qualifier, S32 s32SiteType);
U32 BP_CHART_u32GetClosestPortCodes(BPTABLE* pTable, S32 s32X, S32 s32Y, BP_CODE_LIST* pCodes, U32 u32Max);
U32 BP_CHART_u32GetPortCoord(BPTABLE* pTable, S32 s32Code, S32 as32Coord[2]);

// The information screen's graph: the table's local time offset (seconds),
// and the 97 samples of the station-local day holding s32Time, one every 15
// minutes from its start (heights in metres; speeds in knots, directions in
// degrees true). FALSE when the prediction fails.
S32 BP_CHART_s32LocalTimeOffset(BPTABLE* pTable);
BOOLEAN BP_CHART_bDayTides(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafHeight);
BOOLEAN BP_CHART_bDayCurrents(BPTABLE* pTable, S32 s32Code, S32 s32Time, float* pafSpeed, float* pafDirection);

// A port's pilot-book file name (external file of kind 1), cut to fit
// u32Size bytes with the terminator; BP_STATUS_OK on success.
U32 BP_CHART_u32GetPilotBookName(BPTABLE* pTable, S32 s32Code, char* pcName, U32 u32Size);
// The unique id of a port's photo object: its first service entry of class 215.
U32 BP_CHART_u32GetPhotoObjectId(BPTABLE* pTable, S32 s32Code, U32* pu32Id);

// The port entries of both tables filled in.
void BP_CHART_vFillPortServices(T_CHART_PORT_SERVICES* pPort);
void BP_CHART_vFillInfoServices(T_CHART_INFO_TASK_SERVICES* pInfo);

// The lake lists the user jumps to a lake from: type 0 is the list of the
// lake-chart cards, read from the "lakelist.txt" of each catalogue group;
// other types name the fishing-prediction list, which this build does not
// hold (it answers empty). Readers answer only while a lake chart is the
// source.
#pragma once
#include "chart/u_chart_generic.h"
#include "kernel/l_types.h"

#include <stddef.h>

typedef struct LakeListItemTag {
    char cLakeName[64];
    char cCounty[64];
    double dLat;        // degrees
    double dLon;
    U32 u32Width;       // extent in the list's distance unit
    U32 u32Height;
    U32 u32Acres;
    BOOLEAN bVelluna;   // high-definition lake (flag "VQ")
} SbmLakeListItem;
static_assert(sizeof(SbmLakeListItem) == 160);

typedef struct LakeListTag {
    BOOLEAN bIsLoaded;
    U32 u32NumRecords;
    SbmLakeListItem* pRecord; // one block from the memory pools
} SbmLakeList;

// Most lakes the list takes: the largest pool block.
constexpr U32 SBM_LAKE_LIST_MAX = 5124;
// Largest "lakelist.txt" read (whole, before parsing): a full list of lines
// at their longest, with room to spare.
constexpr size_t SBM_LAKE_LIST_FILE_MAX = 4 * 1024 * 1024;

// Rebuilds the lake-chart list from the catalogue; always TRUE.
BOOLEAN U_CHART_GENERIC_bLoadSbmLakeList(void);
U32 U_CHART_GENERIC_nLakeListGetNumberOfRecords(U32 u32Type);
BOOLEAN U_CHART_GENERIC_bLakeListIsRecordValid(U32 u32Index, U32 u32Type);
char* U_CHART_GENERIC_pcLakeListGetName(U32 u32Index, U32 u32Type);
BOOLEAN U_CHART_GENERIC_bLakeListIsHiDef(U32 u32Index);
// "<county> County" (the county alone for a lake of 0 acres); empty when invalid.
char* U_CHART_GENERIC_pcLakeListGetInfo1(U32 u32Index);
// "<acres> Acres", "Hi-Def Velluna, <acres> Acres"; empty for 0 acres or when invalid.
char* U_CHART_GENERIC_pcLakeListGetInfo2(U32 u32Index);
double U_CHART_GENERIC_dLakeListGetLatitude(U32 u32Index);
double U_CHART_GENERIC_dLakeListGetLongitude(U32 u32Index);
// The chart scale that shows the whole lake, 8..31; 0 with another source.
S32 U_CHART_GENERIC_s32LakeListGetChartScale(U32 u32Index);

// The fishing-prediction engine's entry points for the rest of the system:
// each reaches the one engine, CFishSearch::instance().
#pragma once
#include "core/h_units.h"
#include "fishing/sfs_fishsearch.h"
#include "kernel/l_types.h"

// Load, search and clear set "CSMR" (results changed) afterwards, failed or not.
BOOLEAN Sfs_LoadLakeData(const char* pPath, const char* pLakeNamePath, const char* pLakeName);
void Sfs_LoadLakeDataFromInternal(void);
BOOLEAN Sfs_SearchLakeBySpieces(const FISH_INFO_SPECIES_SEARCH_INFO* pSpeciesSearchInfo);
BOOLEAN Sfs_SearchLakeAdvanceSearch(const CAdvancedSearchData* pAdvanceSearch);
// Every field 0 but the proximity search type, 99 (none); null: nothing.
void Sfs_InitAdvanceSearch(CAdvancedSearchData* pAdvanceSearch);
SFS_FISH_SEARCH_INFO* pGetSearchCondition(void);
void Sfs_ClearSearchResult(void);
// A search about to start: the finished flag down (results kept), so the
// status no longer shows the last search's end; nothing without a lake.
void Sfs_BeginSearch(void);
// A finished result set other than the one last drawn (s32SequenceNo) exists.
BOOLEAN Sfs_bRenderOverlay(int s32SequenceNo);
BOOLEAN Sfs_IsLakeLoaded(void);
// Name (128 bytes), loaded, load time and percentage, search FINISHED flag,
// search time and percentage, match count.
void vGetSfsStatus(char* pLakeName, BOOLEAN* bIsLoaded, U32* pLoadingTimer, U32* pLoadingPercentage,
                   BOOLEAN* bIsSearching, U32* pSearchingTimer, U32* pSearchPercentage, S32* s32TotalResult);
int Sfs_GetTotalPoints(void);
// Feet as stored; rounded metres for U_METRES; feet for any other unit.
int Sfs_GetMaxDepth(UNIT_TYPE eDepthUnit);
int Sfs_GetTotalSearchResultPoints(void);
// The test loader: the lakes of "/usr/tarrow/gmqtest" in turn, searched with
// the built-in conditions.
BOOLEAN Sfs_LoadLake(void);

// UTM easting, northing and zone (negative: south; 0: Web-Mercator pixels)
// to degrees; the lake list's grid check.
void Sfs_vUTMtoLatLon(double dUTMx, double dUTMy, double* pdLat, double* pdLon, int u32Zone);

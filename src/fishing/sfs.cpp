/*
 * Exposes the fish-search engine to C callers through one lazily created CFishSearch instance.
 * Every call delegates to that instance. Loading, species search, advanced search and clearing
 * then set the CSMR flag in the database, so readers of that item learn the results changed.
 * Status outputs are converted from bool and stdint types into the platform's BOOLEAN, U32 and
 * S32. A test loader alternates between two fixed lakes.
 */
#include "fishing/sfs.h"

#include <math.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "fishing/sfs_utm.h"
#include "geo/u_convert.h"

namespace {

int s32SearchCount = 0;

void ResultsChanged()
{
    H_DATABASE_bUpdateValueBoolean(FCID_CSMR, TRUE, P_NORMAL);
}

} // namespace

CFishSearch* CFishSearch::instance()
{
    // One allocation, never freed: megabytes of rule tables.
    static CFishSearch* const s_pEngine = new CFishSearch();
    return s_pEngine;
}

BOOLEAN Sfs_LoadLakeData(const char* pPath, const char* pLakeNamePath, const char* pLakeName)
{
    const bool ok = CFishSearch::instance()->bLoadLake(pPath, pLakeNamePath, pLakeName);
    ResultsChanged();
    return ok ? TRUE : FALSE;
}

void Sfs_LoadLakeDataFromInternal(void)
{
    CFishSearch::instance()->vLoadLakeFromInternal();
}

BOOLEAN Sfs_SearchLakeBySpieces(const FISH_INFO_SPECIES_SEARCH_INFO* pSpeciesSearchInfo)
{
    const bool ok = CFishSearch::instance()->bSearchSpieces(pSpeciesSearchInfo);
    ResultsChanged();
    return ok ? TRUE : FALSE;
}

BOOLEAN Sfs_SearchLakeAdvanceSearch(const CAdvancedSearchData* pAdvanceSearch)
{
    const int n = CFishSearch::instance()->s32AdvancedSearch(pAdvanceSearch);
    ResultsChanged();
    // A count of zero or below gives FALSE, but the CSMR flag is set either way.
    return n > 0 ? TRUE : FALSE;
}

void Sfs_InitAdvanceSearch(CAdvancedSearchData* pAdvanceSearch)
{
    if (pAdvanceSearch == nullptr)
        return;
    *pAdvanceSearch = CAdvancedSearchData{};
    pAdvanceSearch->s32ProximitySearchType = CS_PROXIMITY_TYPE_NS;
}

SFS_FISH_SEARCH_INFO* pGetSearchCondition(void)
{
    return CFishSearch::instance()->pGetSearchCondition();
}

void Sfs_ClearSearchResult(void)
{
    CFishSearch::instance()->vClearSearchResult();
    ResultsChanged();
}

void Sfs_BeginSearch(void)
{
    CFishSearch* e = CFishSearch::instance();
    // Without a loaded lake nothing is cleared.
    if (e->bIsLakeLoaded())
        e->vClearSearchStatusKeepResult();
}

BOOLEAN Sfs_bRenderOverlay(int s32SequenceNo)
{
    return CFishSearch::instance()->bCheckSequenceNo(s32SequenceNo) ? TRUE : FALSE;
}

BOOLEAN Sfs_IsLakeLoaded(void)
{
    return CFishSearch::instance()->bIsLakeLoaded() ? TRUE : FALSE;
}

void vGetSfsStatus(char* pLakeName, BOOLEAN* bIsLoaded, U32* pLoadingTimer, U32* pLoadingPercentage,
                   BOOLEAN* bIsSearching, U32* pSearchingTimer, U32* pSearchPercentage, S32* s32TotalResult)
{
    bool loaded = false, finished = false;
    uint32_t lt = 0, lp = 0, st = 0, sp = 0;
    int32_t total = 0;
    // The engine's sixth output, held in finished, is what reaches *bIsSearching.
    CFishSearch::instance()->vGetSfsStatus(pLakeName, &loaded, &lt, &lp, &finished, &st, &sp, &total);
    *bIsLoaded = loaded ? TRUE : FALSE;
    *pLoadingTimer = lt;
    *pLoadingPercentage = lp;
    *bIsSearching = finished ? TRUE : FALSE;
    *pSearchingTimer = st;
    *pSearchPercentage = sp;
    *s32TotalResult = total;
}

int Sfs_GetTotalPoints(void)
{
    return (int)CFishSearch::instance()->u32GetTotalPoints();
}

int Sfs_GetMaxDepth(UNIT_TYPE eDepthUnit)
{
    const int feet = CFishSearch::instance()->s32GetMaxDepth();
    // Only U_METRES is converted; every other unit gets the engine's feet value unchanged. For
    // example, 100 ft becomes 30.48 m, which lround makes 30.
    if (eDepthUnit != U_METRES)
        return feet;
    return (int)lround(dGenericConvert((double)feet, U_FEET, U_METRES));
}

int Sfs_GetTotalSearchResultPoints(void)
{
    return CFishSearch::instance()->s32GetMatchingCount();
}

BOOLEAN Sfs_LoadLake(void)
{
    CFishSearch* e = CFishSearch::instance();
    // Odd call counts load "Mille" and even ones "Ada", starting with "Ada" on the first call.
    // Unlike the other loaders, this one does not set the CSMR flag.
    if (s32SearchCount % 2 != 0)
        e->bLoadLake("/usr/tarrow/gmqtest", "Mille", "Mille");
    else
        e->bLoadLake("/usr/tarrow/gmqtest", "Ada", "Ada (Cass) ");
    s32SearchCount++;
    // The species search runs without arguments, and its result is not checked; TRUE is returned
    // regardless.
    e->bSearchSpieces();
    return TRUE;
}

void Sfs_vUTMtoLatLon(double dUTMx, double dUTMy, double* pdLat, double* pdLon, int u32Zone)
{
    ConvertUTMtoLatLonDouble(dUTMx, dUTMy, pdLat, pdLon, u32Zone);
}

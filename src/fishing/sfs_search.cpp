// Searches over the cached lake and the 1-bit match raster they mark.
#include <math.h>
#include <string.h>

#include "fishing/sfs_fishsearch.h"
#include "fishing/sfs_utm.h"
#include "kernel/h_tick.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

// The built-in rule set used by the argument-free bSearchSpieces. The count 7 matches its seven
// rows, whose fields follow the sscanf order of the rule file. A proximity type of -1 makes
// bSpeciesMatch skip the distance test.
const FISH_INFO_SPECIES_SEARCH_INFO possibleValuesXML = {
    7,
    {
        {4, 12, 1, 5, 1, 5, 1, 5, 6, 1, 3, 4},
        {4, 12, 1, 5, 4, 5, 1, 5, -1, -1, 3, 4},
        {4, 12, 2, 3, 1, 5, 1, 5, 10, 5, 1, 1},
        {4, 12, 1, 5, 4, 5, 1, 5, 10, 5, 1, 1},
        {4, 12, 2, 3, 1, 5, 1, 5, 9, 5, 1, 1},
        {4, 12, 1, 5, 4, 5, 1, 5, 9, 5, 1, 1},
        {3, 8, 1, 5, 1, 5, 1, 2, 12, 2, 3, 4},
    },
    nullptr,
};

// Filled by NextCell and handed to each test, so only one walk can run at a time.
CSfsData bitmapinfo; // the record being tested

// The cell's distance class to a feature; -1 for a type without one.
int Distance(const CSfsData* d, int type)
{
    switch (type) {
    case CS_SHORELINE: return d->shorelineDist;
    case CS_BOAT_RAMPS: return d->boatrampDist;
    case CS_VEGETATION: return d->vegetationDist;
    case CS_SHALLOW_WATER: return d->shallowDist;
    case CS_DEEP_WATER: return d->deepDist;
    case CS_BASE_OF_DROP_OFFS: return d->dropoffDist;
    case CS_POINTS: return d->pointsDist;
    case CS_INSIDE_BENDS: return d->insidebendsDist;
    case CS_LEDGES: return d->ledgesDist;
    case CS_INLETS: return d->inletsDist;
    case CS_COVES_BAYS: return d->covesDist;
    case CS_MAIN_LAKE: return d->mainlakeDist;
    case CS_DROP_OFFS: return d->sharpslopeDist;
    default: return -1;
    }
}

// A delta of 0xFFFF marks a skip record rather than a cell.
bool IsSkip(const CSfsData& r)
{
    return r.delta == 0xFFFF;
}

// Reads bytes 2 to 5 of the record's memory as one 32-bit little-endian distance.
uint32_t SkipDistance(const CSfsData& r)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&r);
    return (uint32_t)b[2] | (uint32_t)b[3] << 8 | (uint32_t)b[4] << 16 | (uint32_t)b[5] << 24;
}

// The cell file read ahead in blocks of records: a search touches every
// record once, in order.
struct CellReader {
    static constexpr size_t kRecords = 4096;
    FILE* f;
    size_t n = 0, i = 0;
    bool Next(CSfsData* r)
    {
        static CSfsData block[kRecords]; // one walk at a time, as bitmapinfo
        if (i == n) {
            n = fread(block, sizeof(CSfsData), kRecords, f); // a partial last record is no record
            i = 0;
            if (n == 0)
                return false;
        }
        *r = block[i++];
        return true;
    }
};

// The next cell and its distance: a skip record gives the distance of the
// record after it. False when the file has no more cells.
bool NextCell(CellReader& in, uint64_t* pDistance)
{
    if (!in.Next(&bitmapinfo))
        return false;
    if (!IsSkip(bitmapinfo)) {
        *pDistance = bitmapinfo.delta;
        return true;
    }
    *pDistance = SkipDistance(bitmapinfo);
    return in.Next(&bitmapinfo);
}

// The unsigned subtraction stays correct across a wrap of the timer.
int Elapsed(uint32_t start)
{
    return (int)(H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - start);
}

} // namespace

// Bytes are grouped in bands of 8 columns, one byte per row. For example, x = 10 and y = 3 use
// byte SFS_RASTER_ROWS + 3 and bit 0x20. Only a newly set bit returns 1, so the match count counts
// distinct cells.
int CFishSearch::s32WriteMatchPixel(int posX, int posY)
{
    // Positions outside the raster (a negative row at the south edge) hold nothing.
    if (posX < 0 || posX >= SFS_RASTER_COLUMNS || posY < 0 || posY >= SFS_RASTER_ROWS)
        return 0;
    unsigned char& byte = SfsResult[(size_t)(posX / 8) * SFS_RASTER_ROWS + (size_t)posY];
    const unsigned char bit = (unsigned char)(0x80 >> (posX % 8));
    if (byte & bit)
        return 0;
    byte |= bit;
    return 1;
}

// Uses the same layout as the writer. It is called without an object, from the overlay.
bool CFishSearch::bReadMatchPixel(int posX, int posY)
{
    if (posX < 0 || posX >= SFS_RASTER_COLUMNS || posY < 0 || posY >= SFS_RASTER_ROWS)
        return false;
    return (SfsResult[(size_t)(posX / 8) * SFS_RASTER_ROWS + (size_t)posY] & (0x80 >> (posX % 8))) != 0;
}

// The bumped sequence number lets a renderer that holds the old number notice the new result.
void CFishSearch::vClearSearchStatusKeepResult()
{
    m_bLakeSearchFinished.store(false, std::memory_order_release);
    m_SearchTimeinMs = 0;
    m_SearchPercentage = 0;
    m_s32SfsSearchSeqNo++;
}

// Also clears the raster and the count, unlike the status-only reset.
void CFishSearch::vClearSearchResult()
{
    vClearSearchStatusKeepResult();
    memset(SfsResult, 0, sizeof SfsResult);
    m_s32MatchCount = 0;
}

// True once a finished search's number differs from the caller's, which means the caller should
// redraw. 0 means no search has run.
bool CFishSearch::bCheckSequenceNo(int s32SequenceNo) const
{
    const int seq = m_s32SfsSearchSeqNo.load();
    return m_bLakeSearchFinished.load(std::memory_order_acquire) && seq != 0 && seq != s32SequenceNo;
}

// A cell matches when any one row matches. The row count is clamped to 0..SFS_MAX_CONDITIONS.
bool CFishSearch::bSpeciesMatch(const FISH_INFO_SPECIES_SEARCH_INFO* p, const CSfsData* d)
{
    const int n = p->s32SearchInfo < 0 ? 0 : (p->s32SearchInfo > SFS_MAX_CONDITIONS ? SFS_MAX_CONDITIONS : p->s32SearchInfo);
    for (int i = 0; i < n; ++i) {
        const FISH_INFO_SPECIES_SINGLE_SEARCH_INFO& c = p->sSearchInfo[i];
        // A row with a type in 0..12 whose distance class exceeds its maximum is skipped before
        // its ranges are checked.
        if (c.m_minProximityType >= 0 && c.m_minProximityType <= 12 &&
            Distance(d, c.m_minProximityType) > c.m_maxProximityValue)
            continue;
        // Every range check includes both ends.
        const int depth = d->depth, plan = d->plan, prof = d->prof, slope = d->slope, region = d->region;
        if (c.m_minDepth <= depth && depth <= c.m_maxDepth && c.m_minPlaniform <= plan && plan <= c.m_maxPlaniform &&
            c.m_minProfile <= prof && prof <= c.m_maxProfile && c.m_minSlope <= slope && slope <= c.m_maxSlope &&
            c.m_minRegion <= region && region <= c.m_maxRegion)
            return true;
    }
    return false;
}

// Builds lookup tables indexed by a record's class values; bAdvancedMatch reads them.
void CFishSearch::vSetupAdvancedSearch(const CAdvancedSearchData* c)
{
    memset(m_bAspect, 0, sizeof m_bAspect);
    // Aspect 0 is always accepted, and 1 to 8 run from north to north-west. With no direction
    // chosen, 1 to 9 are all accepted.
    m_bAspect[0] = true;
    const int32_t dirs[] = {c->bNorth, c->bNortheast, c->bEast, c->bSoutheast, c->bSouth, c->bSouthwest, c->bWest, c->bNorthwest};
    bool any = false;
    for (int i = 0; i < 8; ++i)
        if (dirs[i]) {
            m_bAspect[i + 1] = true;
            any = true;
        }
    if (!any)
        for (int i = 1; i <= 9; ++i)
            m_bAspect[i] = true;

    // With any slope chosen, class 0 and classes above 5 are refused.
    memset(m_bSlope, 0, sizeof m_bSlope);
    const int32_t slopes[] = {c->bFlat, c->bGradual, c->bModerate, c->bSharp, c->bVerySharp};
    any = false;
    for (int i = 0; i < 5; ++i)
        if (slopes[i]) {
            m_bSlope[i + 1] = true;
            any = true;
        }
    if (!any)
        for (int i = 0; i <= 9; ++i)
            m_bSlope[i] = true;

    // For mode 1 with distance 100, classes 1 to 3 are accepted and class 9 is refused. For mode 2
    // with distance 100, classes 4 to 6 are accepted and class 9 is kept. Any other mode accepts
    // classes 1 to 6 and 9.
    memset(m_bProximity, 0, sizeof m_bProximity);
    m_bProximity[9] = true;
    const int dist = c->s32ProximityDistance;
    if (c->s32ProximityEnum == 1) {
        const int bounds[] = {25, 50, 100, 250, 500};
        for (int i = 0; i < 5; ++i)
            if (dist >= bounds[i])
                m_bProximity[i + 1] = true;
        m_bProximity[9] = false;
    } else if (c->s32ProximityEnum == 2) {
        const int bounds[] = {25, 50, 100, 250, 500};
        for (int i = 0; i < 5; ++i)
            if (dist <= bounds[i])
                m_bProximity[i + 2] = true;
    } else {
        for (int i = 1; i <= 6; ++i)
            m_bProximity[i] = true;
    }

    // Without the entire-lake option, only regions 1 to 4 can pass, each by its own flag.
    memset(m_bRegion, 0, sizeof m_bRegion);
    if (c->bEntireLake) {
        for (int i = 0; i <= 9; ++i)
            m_bRegion[i] = true;
    } else {
        m_bRegion[1] = c->bMainLakeChannel != 0;
        m_bRegion[2] = c->bInlets != 0;
        m_bRegion[3] = c->bCovesBaysWithInlets != 0;
        m_bRegion[4] = c->bCovesBaysSideChannel != 0;
    }

    memset(m_bPlan, 0, sizeof m_bPlan);
    memset(m_bProof, 0, sizeof m_bProof);
    m_bPlan[2] = m_bPlan[3] = c->bPointsHumps != 0;
    m_bPlan[4] = m_bPlan[5] = c->bInsideBends != 0;
    m_bProof[4] = m_bProof[5] = c->bLedgesLips != 0;
    m_bProof[2] = m_bProof[3] = c->bBasesOfDropoffs != 0;
    // When none of the four feature flags is set, every plan and profile class is accepted.
    if (!c->bPointsHumps && !c->bInsideBends && !c->bLedgesLips && !c->bBasesOfDropoffs)
        for (int i = 0; i <= 9; ++i)
            m_bPlan[i] = m_bProof[i] = true;
}

// An unknown depth mode accepts every depth. For example, between 5 and 10 accepts depth 10.
bool CFishSearch::bCheckDepth(const CAdvancedSearchData* c, const CSfsData* d) const
{
    const int depth = d->depth;
    switch (c->s32DepthEnum) {
    case CS_DEPTH_LGB_LESS: return depth < c->s32DepthLower;
    case CS_DEPTH_LGB_GREATER: return depth > c->s32DepthLower;
    case CS_DEPTH_LGB_BETWEEN: return c->s32DepthLower <= depth && depth <= c->s32DepthHigher;
    default: return true;
    }
}

// Season 0 means no sun filter. Depths over 20 match only exposure 1, and seasons outside 1 to 3
// pass. Mornings refuse depths under 2, and an unknown time of day refuses the cell.
bool CFishSearch::bCheckSunExposure(const CAdvancedSearchData* c, const CSfsData* d) const
{
    if (c->s32Season == 0)
        return true;
    if (d->depth > 20)
        return c->s32SunExposure == 1;
    if (c->s32Season < 1 || c->s32Season > 3)
        return true;
    int cls;
    switch (c->s32TimeOfDay) {
    case 1:
        if (d->depth < 2)
            return false;
        cls = c->s32Season == 1 ? d->springMorning : (c->s32Season == 2 ? d->summerMorning : d->autumnMorning);
        break;
    case 2: cls = c->s32Season == 1 ? d->springMidday : (c->s32Season == 2 ? d->summerMidday : d->autumnMidday); break;
    case 3:
        cls = c->s32Season == 1 ? d->springAfternoon : (c->s32Season == 2 ? d->summerAfternoon : d->autumnAfternoon);
        break;
    default: return false;
    }
    return cls == c->s32SunExposure;
}

bool CFishSearch::bCheckProximity(const CAdvancedSearchData* c, const CSfsData* d) const
{
    // A type with no distance field passes; otherwise the cell's distance class is looked up in
    // the table.
    const int cls = Distance(d, c->s32ProximitySearchType);
    return cls < 0 || m_bProximity[cls];
}

// Without the spots-on-spots option, either table may accept the cell. With it, plan classes other
// than 3 and 5 also need a profile in 2 to 5, and the same holds with plan and profile swapped.
bool CFishSearch::bChekPlanProof(const CAdvancedSearchData* c, const CSfsData* d) const
{
    const int plan = d->plan, prof = d->prof;
    if (!c->bSpotsOnSpots)
        return m_bPlan[plan] || m_bProof[prof];
    if ((c->bPointsHumps || c->bInsideBends) &&
        (((plan == 3 || plan == 5) && m_bPlan[plan]) || (plan != 3 && plan != 5 && m_bPlan[plan] && prof >= 2 && prof <= 5)))
        return true;
    return (c->bLedgesLips || c->bBasesOfDropoffs) &&
           (((prof == 3 || prof == 5) && m_bProof[prof]) ||
            (prof != 3 && prof != 5 && m_bProof[prof] && plan >= 2 && plan <= 5));
}

// The cheap depth test comes first and the && stops at the first failure.
bool CFishSearch::bAdvancedMatch(const CAdvancedSearchData* c, const CSfsData* d) const
{
    return bCheckDepth(c, d) && m_bAspect[d->aspect] && m_bSlope[d->slope] && bCheckSunExposure(c, d) &&
           bCheckProximity(c, d) && m_bRegion[d->region] && bChekPlanProof(c, d);
}

// Returns -1 when no lake is loaded or the cell file is missing or empty, else the match count.
// Neither the raster nor the count is cleared here, so new matches add to those already marked.
template <class TEST> int CFishSearch::s32Walk(TEST test, bool bSpecies, const CAdvancedSearchData* pAdvanced)
{
    const uint32_t start = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    if (!bIsLakeLoaded())
        return -1;
    m_bLakeSearchFinished.store(false, std::memory_order_release);
    m_SearchTimeinMs = 0;
    m_SearchPercentage = 0;
    m_s32SfsSearchSeqNo++;
    char path[400];
    // The cell file is named after the lake's path name, inside a folder of the same name. A name
    // too long for the buffer is cut.
    snprintf(path, sizeof path, "/usr/tarrow/gmqresult/%s/%s.dec", m_pcCurrentLakePathName, m_pcCurrentLakePathName);
    FILE* f = U_FILE_pfOpenInPlace(P_HOST_DevicePath(path).c_str());
    if (f == nullptr)
        return -1;
    CellReader in{f};
    uint64_t distance = 0;
    // On an empty file the finished flag stays false, so the overlay keeps drawing nothing.
    if (!NextCell(in, &distance)) {
        fclose(f);
        return -1;
    }
    if (pAdvanced != nullptr)
        vSetupAdvancedSearch(pAdvanced);

    // Each record lies its distance after the one before (0 counts as 1),
    // the first its distance from the lake's first cell: the walk jumps from
    // cell to cell, rows counted from the north.
    const uint32_t width = m_u32Width, height = m_u32Height;
    // Computed in 64 bits, so width × height cannot wrap.
    const uint64_t cells = (uint64_t)width * height;
    uint64_t pos = distance;
    uint32_t row = UINT32_MAX;
    int tested = 0;
    while (pos < cells) {
        // For example, width 200 and pos 450 give row 2, column 50.
        const uint32_t r = (uint32_t)(pos / width), c = (uint32_t)(pos % width);
        // Progress is updated once per new row, not once per cell.
        if (r != row) {
            row = r;
            m_SearchTimeinMs = Elapsed(start);
            m_SearchPercentage = (int)(100.0 * r / height);
        }
        ++tested;
        if (test(&bitmapinfo))
            m_s32MatchCount += s32WriteMatchPixel((int)c, (int)(height - 1 - r));
        if (!NextCell(in, &distance)) {
            printf("quit all for loop\n");
            break;
        }
        // A distance of 0 still advances one cell, so the walk always moves. It ends at the last
        // cell or at the end of the file.
        pos += distance == 0 ? 1 : distance;
    }
    fclose(f);
    if (bSpecies) {
        printf("png count: %d, match count %d\n", tested, (int)m_s32MatchCount);
        printf("search finished, used time %d\n", Elapsed(start));
    }
    m_SearchPercentage = 100;
    m_SearchTimeinMs = Elapsed(start);
    // The raster is published with the finished flag.
    m_bLakeSearchFinished.store(true, std::memory_order_release);
    return m_s32MatchCount;
}

bool CFishSearch::bSearchSpieces(const FISH_INFO_SPECIES_SEARCH_INFO* pSpeciesSearchInfo)
{
    // False only when the walk could not start.
    return s32Walk([&](const CSfsData* d) { return bSpeciesMatch(pSpeciesSearchInfo, d); }, true, nullptr) >= 0;
}

bool CFishSearch::bSearchSpieces()
{
    return bSearchSpieces(&possibleValuesXML);
}

int CFishSearch::s32AdvancedSearch(const CAdvancedSearchData* critieria)
{
    // A failed walk is reported as 0, the same as no matches.
    const int n = s32Walk([&](const CSfsData* d) { return bAdvancedMatch(critieria, d); }, false, critieria);
    return n < 0 ? 0 : n;
}

bool CFishSearch::bGetLakeBoundary(double* pdLeftLon, double* pdBottomLat, double* pdRightLon, double* pdTopLat) const
{
    // Boundaries are given only after a search has finished, which gates the overlay.
    if (!bIsLakeLoaded() || !m_bLakeSearchFinished.load(std::memory_order_acquire))
        return false;
    *pdLeftLon = m_dLeftBottomLong;
    *pdBottomLat = m_dLeftBottomLat;
    *pdRightLon = m_dRightTopLong;
    *pdTopLat = m_dRightTopLat;
    return true;
}

bool CFishSearch::bGetLakeBoundaryinUTM(double* pdLeftUtm, double* pdBottomUtm, double* pdRightUtm,
                                        double* pdTopUtm) const
{
    if (!bIsLakeLoaded() || !m_bLakeSearchFinished.load(std::memory_order_acquire))
        return false;
    *pdLeftUtm = m_dUtmLeftBottomX;
    *pdBottomUtm = m_dUtmLeftBottomY;
    *pdRightUtm = m_dUtmRightTopX;
    *pdTopUtm = m_dUtmRightTopY;
    return true;
}

// Scans rows south to north and columns west to east, with the same row and column mapping as
// DrawSquares. The first marked cell found is converted to degrees.
bool CFishSearch::bHasFishInBoundary(double dLeftUtm, double dBottomUtm, double dRightUtm, double dTopUtm,
                                     double* pdFindLon, double* pdFindLat) const
{
    if (m_s32CellSize <= 0)
        return false;
    const double cell = m_s32CellSize;
    for (double n = trunc(dBottomUtm); n < dTopUtm; n += cell) {
        const double rowQ = trunc((n - m_dUtmLeftBottomY) / cell);
        if (rowQ < 0 || rowQ >= SFS_RASTER_ROWS)
            continue; // outside the raster: nothing marked there
        for (double e = trunc(dLeftUtm); e < dRightUtm; e += cell) {
            double colQ = trunc((e - m_dUtmLeftBottomX) / cell);
            if (colQ < 0)
                colQ = 0;
            if (colQ >= SFS_RASTER_COLUMNS)
                continue;
            if (bReadMatchPixel((int)colQ, (int)rowQ)) {
                ConvertUTMtoLatLonDouble(e, n, pdFindLat, pdFindLon, m_s32UtmZone);
                return true;
            }
        }
    }
    return false;
}

void CFishSearch::vGetSfsStatus(char* pLakeName, bool* bIsLoaded, uint32_t* pLoadingTimer,
                                uint32_t* pLoadingPercentage, bool* bIsSearching, uint32_t* pSearchingTimer,
                                uint32_t* pSearchPercentage, int32_t* s32TotalResult) const
{
    // Copies the whole name buffer, so pLakeName must hold sizeof m_pcCurrentLakeName bytes.
    memcpy(pLakeName, m_pcCurrentLakeName, sizeof m_pcCurrentLakeName);
    *bIsLoaded = bIsLakeLoaded();
    *pLoadingTimer = (uint32_t)m_LoadingTimeinMs.load();
    *pLoadingPercentage = (uint32_t)m_LoadingPercentage.load();
    *bIsSearching = m_bLakeSearchFinished.load(std::memory_order_acquire); // the finished flag
    *pSearchingTimer = (uint32_t)m_SearchTimeinMs.load();
    *pSearchPercentage = (uint32_t)m_SearchPercentage.load();
    *s32TotalResult = m_s32MatchCount.load();
}

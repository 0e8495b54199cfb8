/*
 * Reads site records from the site-data table and its name-index and geographic companion tables,
 * and filters them by the block's SiteQual (kind) and SiteType (main-port relation). A site code
 * is a 1-based record number in the site-data table. That record holds offsets to the site body,
 * to a position entry and to a name entry. Internal BP_e* helpers share one BpReader and return
 * status codes; most public bp_ calls run them inside BP_eChecked with a fresh reader. Changing
 * the filters re-runs PositionCursor, so the name walk's FirstIdx and LastIdx always match the
 * current filters.
 */
#include "portinfo/bp_site.h"

#include <cmath>

#include "portinfo/bp_read.h"

namespace {

// Entry i maps to qualifier i+1 in bp_ConvertSiteQualifier, so the order of this table decides
// which SITE_QUALIFIER each kind code yields.
constexpr U32 kKindCodes[] = {BP_KIND_PORT,         BP_KIND_POINT_OF_INTEREST, BP_KIND_LAKE_POND, BP_KIND_TOWN,
                              BP_KIND_TIDE_STATION, BP_KIND_CURRENT_STATION,   BP_KIND_HUT,       BP_KIND_STARTING_POINT,
                              BP_KIND_RESORT,       BP_KIND_PARK};

// The kind sits in bits 5 to 11 of the flag word; the low 5 bits are the range that Range reads.
// Example: flag 0x0123 gives 0x123 >> 5 = 9.
U32 KindCode(U32 flag) { return (flag >> 5) & 0x7Fu; }

bool NeedSites(const BPTABLE* p) { return BP_bHasTable(p->SiteDataTab) && BP_bHasTable(p->NameIndTab); }

// The filter positioning of a walk cursor after the filters changed.
ERRORCODE PositionCursor(BPTABLE* p, WALKINFOTABLE* w)
{
    const ERRORCODE e = bp_SetNamePrevIdx(p, p->NameIndTab.nrecords, w);
    w->LastIdx = w->PrevIdx;
    if (w->LastIdx <= 0 || BP_bIsError(e))
        return e;
    const ERRORCODE n = bp_SetNameNextIdx(p, -1, w);
    if (n == BP_OK)
        w->FirstIdx = w->NextIdx;
    return n;
}

// Passes of name-index record k.
ERRORCODE RecordPasses(const BPTABLE* p, BpReader& r, SLONG k, bool* pPasses)
{
    const U64 rec = BP_RecordAddr(p->NameIndTab, k);
    // The long at offset 8 of a name-index record is a site-data position. BP_eCodeOfPosition
    // turns it into a site code, and both filters are then applied to that site.
    const U32 pos = r.Long(rec + 8);
    if (r.Failed())
        return r.Status();
    SLONG code = 0;
    const ERRORCODE e = BP_eCodeOfPosition(p, pos, &code);
    if (e != BP_OK)
        return e;
    return BP_eSitePasses(p, r, code, pPasses);
}

// Scans every site and returns 2^(best-4), where best is the largest nonzero 5-bit range. Example:
// best 6 gives 4.0; with no nonzero range the result is 0.0. bAll skips the kind filter; the type
// filter is never applied here.
ERRORCODE Range(BPTABLE* p, DOUBLE* pRange, bool bAll)
{
    BpReader r(p->ChartId);
    S32 best = -1;
    for (SLONG c = 1; c <= p->SiteDataTab.nrecords; c++) {
        SITE_QUALIFIER q = VOID_QUALIFIER;
        U32 flag = 0;
        const ERRORCODE e = BP_eSiteKind(p, r, c, &q, &flag);
        // With bAll a BP_ERR_BAD_KIND site still counts, because BP_eSiteKind stores the flag
        // before it converts the kind.
        if (BP_bIsError(e) && !(bAll && e == BP_ERR_BAD_KIND))
            return e;
        const S32 range = (S32)(flag & 0x1Fu);
        if (range != 0 && (bAll || BP_bKindPasses(p, q)) && range > best)
            best = range;
    }
    *pRange = best < 0 ? 0.0 : std::ldexp(1.0, best - 4);
    return BP_OK;
}

} // namespace

// ---- Internal reads ----

ERRORCODE BP_eSite(const BPTABLE* p, BpReader& r, SLONG code, BpSite* pSite)
{
    const INFOTABLE& t = p->SiteDataTab;
    // BP_RecordAddr returning 0 marks a code outside the table, for example code 0 or a code above
    // nrecords.
    const U64 h = BP_RecordAddr(t, (S64)code - 1);
    if (h == 0)
        return BP_ERR_OUTSIDE_TABLE;
    // A site-data record holds three longs: the body offset from the table start, the
    // geographic-entry offset and the name-entry offset.
    const U32 siteOffset = r.Long(h);
    pSite->posOffset = r.Long(h + 4);
    pSite->nameOffset = r.Long(h + 8);
    if (r.Failed())
        return r.Status();
    pSite->record = (U64)t.BeginOfTabAddr + siteOffset;
    // The body must lie past the table header and have at least 8 bytes inside the table. Those 8
    // bytes hold the flag, the icon offsets and the item count.
    if (siteOffset < BP_TABLE_HEADER || !BP_bInTable(t, pSite->record, 8))
        return BP_ERR_OUTSIDE_TABLE;
    return BP_OK;
}

ERRORCODE BP_eSiteKind(const BPTABLE* p, BpReader& r, SLONG code, SITE_QUALIFIER* pQual, U32* pFlag, BpSite* pSite)
{
    BpSite s;
    ERRORCODE e = BP_eSite(p, r, code, &s);
    if (e != BP_OK)
        return e;
    // pSite is filled before the flag is read, and pFlag before the kind is converted. Callers
    // therefore get both even when the result is BP_ERR_BAD_KIND.
    if (pSite != nullptr)
        *pSite = s;
    const U32 flag = r.Word(s.record);
    if (r.Failed())
        return r.Status();
    if (pFlag != nullptr)
        *pFlag = flag;
    return bp_ConvertSiteQualifier((U16)flag, pQual);
}

// GENERIC_SITE lets every kind through; any other filter value must match the kind exactly.
bool BP_bKindPasses(const BPTABLE* p, SITE_QUALIFIER q) { return p->SiteQual == GENERIC_SITE || p->SiteQual == q; }

ERRORCODE BP_eRecordItems(const BPTABLE* p, BpReader& r, U64 record, U64* pFirst, U32* pCount)
{
    // The word at body offset 6 is the item count, and the 6-byte items start at offset 8.
    // Example: n = 3 puts the first byte past the items at record+26, and that byte must lie below
    // EndOfTabAddr.
    const U32 n = r.Word(record + 6);
    if (r.Failed())
        return r.Status();
    if (record + 8 + 6ull * n >= p->SiteDataTab.EndOfTabAddr)
        return BP_ERR_OVERRUN;
    *pFirst = record + 8;
    *pCount = n;
    return BP_OK;
}

ERRORCODE BP_eSiteItems(const BPTABLE* p, BpReader& r, SLONG code, U64* pFirst, U32* pCount)
{
    BpSite s;
    const ERRORCODE e = BP_eSite(p, r, code, &s);
    return e != BP_OK ? e : BP_eRecordItems(p, r, s.record, pFirst, pCount);
}

ERRORCODE BP_eCodeOfPosition(const BPTABLE* p, U32 pos, SLONG* pCode)
{
    const INFOTABLE& t = p->SiteDataTab;
    // Inverse of bp_GetPortHeaderPos: pos must be exactly the header plus k whole records.
    // Example: recordsize 12 and pos header+24 give k = 2, which is code 3. A misaligned pos is
    // rejected, and so is k >= nrecords.
    if (!BP_bHasTable(t) || t.recordsize <= 0 || pos < BP_TABLE_HEADER || (pos - BP_TABLE_HEADER) % (U32)t.recordsize)
        return BP_ERR_OUTSIDE_TABLE;
    const U32 k = (pos - BP_TABLE_HEADER) / (U32)t.recordsize;
    if (k >= (U32)t.nrecords)
        return BP_ERR_OUTSIDE_TABLE;
    *pCode = (SLONG)k + 1;
    return BP_OK;
}

ERRORCODE BP_eNameRecord(const BPTABLE* p, BpReader&, const BpSite& s, U64* pRecord)
{
    const U64 a = (U64)p->NameIndTab.BeginOfTabAddr + s.nameOffset;
    // A name entry needs 12 bytes. It holds the name-text offset at +0 and the main port's
    // site-data position at +4.
    if (s.nameOffset < BP_TABLE_HEADER || !BP_bInTable(p->NameIndTab, a, 12))
        return BP_ERR_OUTSIDE_TABLE;
    *pRecord = a;
    return BP_OK;
}

// A zero main-port position yields BP_NO_MAIN_PORT. Otherwise pMain is set even when the kind
// filter fails, and the call then returns BP_FILTERED_OUT.
ERRORCODE BP_eMainPort(const BPTABLE* p, BpReader& r, SLONG code, SLONG* pMain)
{
    if (!NeedSites(p))
        return BP_ERR_NO_TABLE;
    SITE_QUALIFIER q = VOID_QUALIFIER;
    ERRORCODE e = BP_eSiteKind(p, r, code, &q);
    if (e != BP_OK)
        return e;
    BpSite s;
    U64 rec = 0;
    if ((e = BP_eSite(p, r, code, &s)) != BP_OK || (e = BP_eNameRecord(p, r, s, &rec)) != BP_OK)
        return e;
    const U32 mainPos = r.Long(rec + 4);
    if (r.Failed())
        return r.Status();
    if (mainPos == 0)
        return BP_NO_MAIN_PORT;
    SLONG main = 0;
    if ((e = BP_eCodeOfPosition(p, mainPos, &main)) != BP_OK)
        return e;
    *pMain = main;
    return BP_bKindPasses(p, q) ? BP_OK : BP_FILTERED_OUT;
}

static ERRORCODE SelectByType(const BPTABLE* p, BpReader& r, SLONG code, SINT* pPasses)
{
    // PRIMARY_SITES passes sites without a main port; any other type except ALL_SITES passes sites
    // that have one. Non-error statuses such as BP_NO_MAIN_PORT and BP_FILTERED_OUT are returned
    // with pPasses set.
    if (p->SiteType == ALL_SITES) {
        *pPasses = 1;
        return BP_OK;
    }
    SLONG main = 0;
    const ERRORCODE e = BP_eMainPort(p, r, code, &main);
    *pPasses = 0;
    if (BP_bIsError(e))
        return e;
    if (p->SiteType == PRIMARY_SITES)
        *pPasses = e == BP_NO_MAIN_PORT;
    else
        *pPasses = e != BP_NO_MAIN_PORT;
    return e;
}

ERRORCODE BP_eSitePasses(const BPTABLE* p, BpReader& r, SLONG code, bool* pPasses)
{
    SITE_QUALIFIER q = VOID_QUALIFIER;
    // pPasses stays false on every early return. The kind is checked first, so a site with an
    // unlisted kind ends the check with that error. SelectByType's non-error statuses are dropped
    // here, so a passing or failing site returns BP_OK.
    const ERRORCODE e = BP_eSiteKind(p, r, code, &q);
    *pPasses = false;
    if (e != BP_OK)
        return e;
    if (!BP_bKindPasses(p, q))
        return BP_OK;
    SINT pass = 0;
    const ERRORCODE t = SelectByType(p, r, code, &pass);
    if (BP_bIsError(t))
        return t;
    *pPasses = pass != 0;
    return BP_OK;
}

// ---- Filters and the name walk ----

ERRORCODE bp_SetSiteFilters(BPTABLE* pBP, SITE_QUALIFIER eQual, SITE_TYPE eType, WALKINFOTABLE* pWalk)
{
    if (!NeedSites(pBP))
        return BP_NO_SITE_TABLES;
    pBP->SiteQual = eQual;
    pBP->SiteType = eType;
    // A caller-supplied cursor is zeroed before positioning. With no cursor given, the block's own
    // WalkNameInd is repositioned without being cleared.
    WALKINFOTABLE* w = pWalk ? pWalk : &pBP->WalkNameInd;
    if (pWalk != nullptr)
        *pWalk = {};
    return PositionCursor(pBP, w);
}

ERRORCODE bp_SetFilterQualifier(BPTABLE* pBP, SITE_QUALIFIER eQual)
{
    if (!NeedSites(pBP))
        return BP_NO_SITE_TABLES;
    pBP->SiteQual = eQual;
    // The cursor is zeroed so that fallback values from the old filter cannot leak into the new
    // positions.
    pBP->WalkNameInd = {};
    return PositionCursor(pBP, &pBP->WalkNameInd);
}

ERRORCODE bp_SetNameNextIdx(BPTABLE* pBP, SLONG a, WALKINFOTABLE* pWalk)
{
    BpReader r(pBP->ChartId);
    // The search starts after a, so a = -1 begins at record 0. If no later record passes, NextIdx
    // wraps to FirstIdx, which PositionCursor must have set first.
    for (S64 k = (S64)a + 1; k < pBP->NameIndTab.nrecords; k++) {
        bool pass = false;
        const ERRORCODE e = RecordPasses(pBP, r, (SLONG)k, &pass);
        if (BP_bIsError(e))
            return e;
        if (pass) {
            pWalk->NextIdx = (SLONG)k;
            return BP_OK;
        }
    }
    pWalk->NextIdx = pWalk->FirstIdx;
    return BP_OK;
}

ERRORCODE bp_SetNamePrevIdx(BPTABLE* pBP, SLONG a, WALKINFOTABLE* pWalk)
{
    BpReader r(pBP->ChartId);
    // A start past the end is clamped to the last record, so PositionCursor's call with a =
    // nrecords checks the last record too. If nothing passes, PrevIdx wraps to LastIdx.
    S64 k = (S64)a - 1;
    if (k >= pBP->NameIndTab.nrecords)
        k = (S64)pBP->NameIndTab.nrecords - 1;
    for (; k >= 0; k--) {
        bool pass = false;
        const ERRORCODE e = RecordPasses(pBP, r, (SLONG)k, &pass);
        if (BP_bIsError(e))
            return e;
        if (pass) {
            pWalk->PrevIdx = (SLONG)k;
            return BP_OK;
        }
    }
    pWalk->PrevIdx = pWalk->LastIdx;
    return BP_OK;
}

// ---- One site ----

ERRORCODE bp_ConvertSiteQualifier(U16 u16Flag, SITE_QUALIFIER* pQual)
{
    // Example: a kind code equal to kKindCodes[2] yields qualifier 3. An unlisted code sets
    // VOID_QUALIFIER and returns BP_ERR_BAD_KIND.
    const U32 code = KindCode(u16Flag);
    for (U32 i = 0; i < sizeof kKindCodes / sizeof kKindCodes[0]; i++)
        if (kKindCodes[i] == code) {
            *pQual = (SITE_QUALIFIER)(i + 1);
            return BP_OK;
        }
    *pQual = VOID_QUALIFIER;
    return BP_ERR_BAD_KIND;
}

ERRORCODE bp_GetPortFlag(BPTABLE* pBP, SLONG lCode, UINT32* pFlag)
{
    if (!BP_bHasTable(pBP->SiteDataTab))
        return BP_NO_SITE_TABLES;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        BpSite s;
        const ERRORCODE e = BP_eSite(pBP, r, lCode, &s);
        if (e != BP_OK)
            return e;
        const U32 flag = r.Word(s.record);
        if (r.Failed())
            return r.Status();
        *pFlag = flag;
        const U32 kind = KindCode(flag);
        // Only the PORT, POINT_OF_INTEREST and TOWN filters are compared here; every other filter
        // value returns BP_OK.
        switch (pBP->SiteQual) {
        case PORT: return kind == BP_KIND_PORT ? BP_OK : BP_FILTERED_OUT;
        case POINT_OF_INTEREST: return kind == BP_KIND_POINT_OF_INTEREST ? BP_OK : BP_FILTERED_OUT;
        case TOWN: return kind == BP_KIND_TOWN ? BP_OK : BP_FILTERED_OUT;
        default: return BP_OK;
        }
    });
}

ERRORCODE bp_GetSiteQualifier(BPTABLE* pBP, SLONG lCode, SITE_QUALIFIER* pQual)
{
    UINT32 flag = 0;
    const ERRORCODE e = bp_GetPortFlag(pBP, lCode, &flag);
    // BP_FILTERED_OUT from bp_GetPortFlag falls through on purpose, and BP_bKindPasses below
    // decides the status again for every qualifier.
    if (BP_bIsError(e) || e == BP_BAD_SIGNATURE || e == BP_NO_SITE_TABLES)
        return e;
    const ERRORCODE c = bp_ConvertSiteQualifier((U16)flag, pQual);
    if (c != BP_OK)
        return c;
    return BP_bKindPasses(pBP, *pQual) ? BP_OK : BP_FILTERED_OUT;
}

ERRORCODE bp_CalcPortCode(BPTABLE* pBP, UINT32 ulHeaderPos, SLONG* pCode, SITE_QUALIFIER* pQual)
{
    const ERRORCODE e = BP_eCodeOfPosition(pBP, ulHeaderPos, pCode);
    // pQual is optional; without it only the position-to-code conversion runs.
    if (e != BP_OK || pQual == nullptr)
        return e;
    BpReader r(pBP->ChartId);
    return BP_eSiteKind(pBP, r, *pCode, pQual);
}

ERRORCODE bp_GetPortHeaderPos(BPTABLE* pBP, SLONG lCode, UINT32* pPos)
{
    *pPos = (UINT32)(BP_TABLE_HEADER + (U64)((S64)lCode - 1) * (U64)pBP->SiteDataTab.recordsize);
    return BP_OK;
}

ERRORCODE bp_SelectSiteByType(BPTABLE* pBP, SLONG lCode, SINT* pPasses)
{
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        return SelectByType(pBP, r, lCode, pPasses);
    });
}

// Reads the site's kind first (an unlisted kind ends the call), then the
// part; the kind filter decides the final status.
template <class F> static ERRORCODE ReadSite(BPTABLE* p, SLONG code, F part)
{
    return BP_eChecked(p, [&]() -> ERRORCODE {
        BpReader r(p->ChartId);
        SITE_QUALIFIER q = VOID_QUALIFIER;
        BpSite s;
        ERRORCODE e = BP_eSiteKind(p, r, code, &q, nullptr, &s);
        // part runs only when the kind is listed. The kind filter is applied last, so data read by
        // part is delivered even when the result is BP_FILTERED_OUT.
        if (e != BP_OK || (e = part(r, s)) != BP_OK)
            return e;
        return BP_bKindPasses(p, q) ? BP_OK : BP_FILTERED_OUT;
    });
}

ERRORCODE bp_GetPortName(BPTABLE* pBP, SLONG lCode, char* pcName, SINT nLength)
{
    if (!NeedSites(pBP))
        return BP_ERR_NO_TABLE;
    return ReadSite(pBP, lCode, [&](BpReader& r, const BpSite& s) -> ERRORCODE {
        U64 rec = 0;
        const ERRORCODE e = BP_eNameRecord(pBP, r, s, &rec);
        if (e != BP_OK)
            return e;
        // The name entry's first long is the text offset from the name-index table start. The text
        // must end before that table's end.
        const U32 name = r.Long(rec);
        if (r.Failed())
            return r.Status();
        return BP_eReadText(r, (U64)pBP->NameIndTab.BeginOfTabAddr + name, pBP->NameIndTab.EndOfTabAddr, pcName,
                            nLength);
    });
}

static ERRORCODE Position(const BPTABLE* p, BpReader& r, const BpSite& s, SLONG c[2])
{
    const U64 a = (U64)p->GeoIndTab.BeginOfTabAddr + s.posOffset;
    if (s.posOffset < BP_TABLE_HEADER || !BP_bInTable(p->GeoIndTab, a, 12))
        return BP_ERR_OUTSIDE_TABLE;
    // The first two signed longs of the geographic entry are x and y. The entry must have 12 bytes
    // inside the table.
    const SLONG x = r.SLong(a), y = r.SLong(a + 4);
    if (r.Failed())
        return r.Status();
    c[0] = x;
    c[1] = y;
    return BP_OK;
}

ERRORCODE bp_GetPortCoord(BPTABLE* pBP, SLONG lCode, SLONG alCoord[2])
{
    if (!BP_bHasTable(pBP->SiteDataTab) || !BP_bHasTable(pBP->GeoIndTab))
        return BP_ERR_NO_TABLE;
    return ReadSite(pBP, lCode,
                    [&](BpReader& r, const BpSite& s) -> ERRORCODE { return Position(pBP, r, s, alCoord); });
}

ERRORCODE bp_GetPortIconCoord(BPTABLE* pBP, SLONG lCode, SLONG alCoord[2])
{
    if (!BP_bHasTable(pBP->SiteDataTab) || !BP_bHasTable(pBP->GeoIndTab))
        return BP_ERR_NO_TABLE;
    return ReadSite(pBP, lCode, [&](BpReader& r, const BpSite& s) -> ERRORCODE {
        SLONG c[2];
        const ERRORCODE e = Position(pBP, r, s, c);
        if (e != BP_OK)
            return e;
        // Signed 16-bit icon offsets at body +2 and +4 are added to the position in 64 bits and
        // then narrowed. Example: x 1000 with dx -10 gives 990.
        const S16 dx = (S16)r.Word(s.record + 2), dy = (S16)r.Word(s.record + 4);
        if (r.Failed())
            return r.Status();
        alCoord[0] = (SLONG)((S64)c[0] + dx);
        alCoord[1] = (SLONG)((S64)c[1] + dy);
        return BP_OK;
    });
}

ERRORCODE bp_GetMainPort(BPTABLE* pBP, SLONG lCode, SLONG* pMain)
{
    if (!NeedSites(pBP))
        return BP_ERR_NO_TABLE;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        return BP_eMainPort(pBP, r, lCode, pMain);
    });
}

ERRORCODE bp_GetPortNumItems(BPTABLE* pBP, SLONG lCode, SINT* pCount)
{
    return ReadSite(pBP, lCode, [&](BpReader& r, const BpSite& s) -> ERRORCODE {
        // Reads the same count as BP_eRecordItems, but without checking the items against the
        // table end.
        const U32 n = r.Word(s.record + 6);
        if (r.Failed())
            return r.Status();
        *pCount = (SINT)n;
        return BP_OK;
    });
}

ERRORCODE bp_GetPortsNumber(BPTABLE* pBP, SLONG* pCount)
{
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        SLONG n = 0;
        // Counts the sites that pass both filters; the first error status aborts the count.
        for (SLONG c = 1; c <= pBP->SiteDataTab.nrecords; c++) {
            bool pass = false;
            const ERRORCODE e = BP_eSitePasses(pBP, r, c, &pass);
            if (BP_bIsError(e))
                return e;
            n += pass;
        }
        *pCount = n;
        return BP_OK;
    });
}

ERRORCODE bp_GetMaxIconsRange(BPTABLE* pBP, DOUBLE* pRange)
{
    // Only sites that pass the kind filter count toward this range.
    return BP_eChecked(pBP, [&]() { return Range(pBP, pRange, false); });
}

ERRORCODE bp_GetMaxSiteRange(BPTABLE* pBP, DOUBLE* pRange, SINT nAll)
{
    // A nonzero nAll counts every site's range, whatever the kind filter.
    return BP_eChecked(pBP, [&]() { return Range(pBP, pRange, nAll != 0); });
}

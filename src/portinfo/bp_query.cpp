/*
 * Answers site queries over the name index and the geographic index: by name prefix, by name-index
 * page, nearest to a point, inside an area, by service and by main port. Each result list holds
 * its count in element 0 and site codes after it. Calls that fill a list to nMax leave a cursor,
 * either a pair of card addresses in aRange or the indices of a WALKINFOTABLE, so that the next
 * call continues where this one stopped. Both indexes keep a site-header position at +8 of each
 * record, and that position leads to the site's data and to the kind, type and service filters.
 */
#include "portinfo/bp_query.h"

#include <cctype>
#include <cstring>

#include "geo/nv_calc.h"
#include "portinfo/bp_read.h"

namespace {

// Name queries need the site data and the name index; geographic queries need the site data and
// the geographic index.
bool NeedNames(const BPTABLE* p) { return BP_bHasTable(p->SiteDataTab) && BP_bHasTable(p->NameIndTab); }
bool NeedGeo(const BPTABLE* p) { return BP_bHasTable(p->SiteDataTab) && BP_bHasTable(p->GeoIndTab); }

U32 NameRecordSize(const BPTABLE* p) { return (U32)p->NameIndTab.recordsize; }
U64 NameRecord(const BPTABLE* p, SLONG k) { return BP_RecordAddr(p->NameIndTab, k); }
// Gives a record's index from its address, counting from the first record after the table header.
SLONG NameIndex(const BPTABLE* p, U64 a)
{
    return (SLONG)((a - p->NameIndTab.BeginOfTabAddr - BP_TABLE_HEADER) / NameRecordSize(p));
}
// One past the last record: a valid end for a range, though not itself a record.
U64 NameIndexEnd(const BPTABLE* p)
{
    return (U64)p->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER + (U64)p->NameIndTab.nrecords * NameRecordSize(p);
}

// A name-index address the caller handed back: on a record of the table (or just past the last).
bool OnNameRecord(const BPTABLE* p, U64 a)
{
    const U64 first = (U64)p->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER;
    const U32 rs = NameRecordSize(p);
    // The rs > 0 test guards the modulo against a zero record size.
    return rs > 0 && a >= first && a <= NameIndexEnd(p) && (a - first) % rs == 0;
}

// The first n bytes of the record's name (fewer when it ends), terminated.
ERRORCODE RecordName(const BPTABLE* p, BpReader& r, U64 rec, char* pc, SINT n)
{
    // The name offset, the long at the record's start, counts from the name-index table's start.
    // pc must hold n + 1 bytes, because BP_eReadText keeps one byte for the terminator.
    const U32 off = r.Long(rec);
    if (r.Failed())
        return r.Status();
    return BP_eReadText(r, (U64)p->NameIndTab.BeginOfTabAddr + off, p->NameIndTab.EndOfTabAddr, pc, n + 1);
}

// s against name over n characters, letter case ignored: <0, 0, >0.
int ComparePrefix(const char* s, const char* name, size_t n)
{
    // Two strings that end together before n characters count as equal. Example with n = 3: "Dov"
    // against "DOVER" gives 0, while "ab" against "abc" gives 0 - 'c', so the shorter string sorts
    // first.
    for (size_t i = 0; i < n; i++) {
        const int a = tolower((unsigned char)s[i]), b = tolower((unsigned char)name[i]);
        if (a != b)
            return a - b;
        if (a == 0)
            return 0;
    }
    return 0;
}

// No bound is checked here; each caller stops at its own maximum.
void Append(SLONG* list, SLONG code) { list[++list[0]] = code; }

// Kind and type filter of the site at a header position; errors end the query.
ERRORCODE PositionPasses(const BPTABLE* p, BpReader& r, U32 pos, SLONG* pCode, bool* pPass)
{
    const ERRORCODE e = BP_eCodeOfPosition(p, pos, pCode);
    return e != BP_OK ? e : BP_eSitePasses(p, r, *pCode, pPass);
}

// ---- Services of a site ----

ERRORCODE SiteHasService(const BPTABLE* p, BpReader& r, U32 headerPos, SINT kind, SINT number, SINT* pFlag)
{
    SLONG code = 0;
    ERRORCODE e = BP_eCodeOfPosition(p, headerPos, &code);
    if (e != BP_OK)
        return e;
    U64 first = 0;
    U32 n = 0;
    if ((e = BP_eSiteItems(p, r, code, &first, &n)) != BP_OK)
        return e;
    *pFlag = 0;
    for (U32 i = 0; i < n; i++) {
        // The site's item entries are 6 bytes each, with the item number as the first word.
        const U32 item = r.Word(first + 6ull * i);
        if (r.Failed())
            return r.Status();
        // An item is matched by its number directly. For a group, the item's catalogue record
        // (item numbers start at 1) gives the group as its word at +4.
        if (kind == BP_SERVICE_ITEM) {
            if ((SINT)item == number) {
                *pFlag = 1;
                return BP_OK;
            }
            continue;
        }
        const U64 rec = BP_RecordAddr(p->ItemTab, (S64)item - 1);
        if (rec == 0)
            continue; // an item number outside the catalogue offers nothing
        const U32 group = r.Word(rec + 4);
        if (r.Failed())
            return r.Status();
        if ((SINT)group == number) {
            *pFlag = 1;
            return BP_OK;
        }
    }
    return BP_OK;
}

// ---- Page walks ----

struct ServiceFilter {
    // When on is false there is no service filter, and kind and number are unused.
    bool on = false;
    SINT kind = 0, number = 0;
};

ERRORCODE VisitPage(BPTABLE* p, BpReader& r, SLONG k, const ServiceFilter& sf, SLONG* list, bool* pTaken)
{
    *pTaken = false;
    const U64 rec = NameRecord(p, k);
    const U32 pos = r.Long(rec + 8);
    if (r.Failed())
        return r.Status();
    // The service test comes first, so the kind and type filters are read only for sites that
    // offer the service.
    if (sf.on) {
        SINT has = 0;
        const ERRORCODE e = SiteHasService(p, r, pos, sf.kind, sf.number, &has);
        if (e != BP_OK)
            return e;
        if (!has)
            return BP_OK;
    }
    SLONG code = 0;
    bool pass = false;
    const ERRORCODE e = PositionPasses(p, r, pos, &code, &pass);
    if (e != BP_OK)
        return e;
    if (pass) {
        Append(list, code);
        *pTaken = true;
    }
    return BP_OK;
}

ERRORCODE ScanForward(BPTABLE* p, SINT mode, const ServiceFilter& sf, SLONG* list, SINT m)
{
    // Mode 0 restarts at FirstIdx, and mode 2 first passes NextIdx to bp_SetNamePrevIdx. Any other
    // mode continues at NextIdx.
    WALKINFOTABLE& w = p->WalkNameInd;
    list[0] = 0;
    SLONG start = w.NextIdx;
    if (mode == 0) {
        start = w.NextIdx = w.FirstIdx;
        w.PrevIdx = w.LastIdx;
    } else if (mode == 2) {
        const ERRORCODE e = bp_SetNamePrevIdx(p, w.NextIdx, &w);
        // Only error statuses stop the scan; non-error statuses from the cursor setters are
        // dropped.
        if (BP_bIsError(e))
            return e;
    }
    BpReader r(p->ChartId);
    SLONG last = start;
    // Each visit adds at most one code, so the loop stops with exactly m codes or at the end of
    // the index. A negative start counts from record 0.
    for (SLONG k = start < 0 ? 0 : start; k < p->NameIndTab.nrecords && list[0] < m; k++) {
        bool taken = false;
        const ERRORCODE e = VisitPage(p, r, k, sf, list, &taken);
        if (e != BP_OK)
            return e;
        last = k;
    }
    // last is the last record visited, or start when none was. It goes to bp_SetNameNextIdx to set
    // the cursor for the next call.
    const ERRORCODE e = bp_SetNameNextIdx(p, last, &w);
    if (BP_bIsError(e))
        return e;
    return list[0] == 0 ? BP_NAME_NOT_FOUND : BP_OK;
}

// Codes kept at the end of the list (positions m, m - 1, ...) moved to 1..n.
void MoveToFront(SLONG* list, SINT m, SINT n)
{
    // Example with m = 5 and n = 2: the codes at list[5] and list[4] move to list[2] and list[1].
    // A backward scan fills from the top down, so this keeps the codes in index order. list must
    // hold m + 1 elements.
    memmove(list + 1, list + 1 + m - n, sizeof(SLONG) * (size_t)n);
    list[0] = n;
}

ERRORCODE ScanBackward(BPTABLE* p, SINT mode, const ServiceFilter& sf, SLONG* list, SINT m)
{
    WALKINFOTABLE& w = p->WalkNameInd;
    list[0] = 0;
    SLONG start = w.PrevIdx;
    // Mode 1 restarts at LastIdx and resets both cursors, and mode 3 first passes PrevIdx to
    // bp_SetNameNextIdx. Any other mode continues at PrevIdx.
    if (mode == 1) {
        start = w.LastIdx;
        w.NextIdx = w.FirstIdx;
        w.PrevIdx = w.LastIdx;
    } else if (mode == 3) {
        const ERRORCODE e = bp_SetNameNextIdx(p, w.PrevIdx, &w);
        if (BP_bIsError(e))
            return e;
    }
    BpReader r(p->ChartId);
    SLONG last = start;
    SINT n = 0;
    // VisitPage appends to this one-code list, so that each code it takes can be placed in list
    // from list[m] downward.
    SLONG tmp[1 + 1] = {0, 0};
    // A start past the end of the index is pulled back to the last record.
    if (start >= p->NameIndTab.nrecords)
        start = p->NameIndTab.nrecords - 1;
    for (SLONG k = start; k >= 0 && n < m; k--) {
        bool taken = false;
        tmp[0] = 0;
        const ERRORCODE e = VisitPage(p, r, k, sf, tmp, &taken);
        if (e != BP_OK)
            return e;
        if (taken)
            list[m - n++] = tmp[1];
        last = k;
    }
    const ERRORCODE e = bp_SetNamePrevIdx(p, last, &w);
    if (BP_bIsError(e))
        return e;
    MoveToFront(list, m, n);
    return n == 0 ? BP_NAME_NOT_FOUND : BP_OK;
}

ERRORCODE PageWalk(BPTABLE* p, SINT dir, const ServiceFilter& sf, SLONG* list, SINT m)
{
    // dir 0 and 2 scan forward, and dir 1 and 3 scan backward. A dir outside 0 to 3, or an m of 0
    // or less, answers BP_OK with an empty list.
    if (!NeedNames(p))
        return BP_NO_SITE_TABLES;
    list[0] = 0;
    if (m <= 0 || dir >= 4 || dir < 0)
        return BP_OK;
    return BP_eChecked(p, [&]() -> ERRORCODE {
        return dir == 0 || dir == 2 ? ScanForward(p, dir, sf, list, m) : ScanBackward(p, dir, sf, list, m);
    });
}

// ---- Nearest sites ----

struct Slot {
    // d is a rhumb distance or a squared planar distance. The slots are kept sorted by d, nearest
    // first.
    DOUBLE d;
    SLONG code;
};

enum class Measure { Rhumb, Planar };

// The squared distance is used only to order sites. When the points lie on opposite sides of x = 0
// and are more than half a world apart in x, the gap is measured the other way round the world.
DOUBLE Planar(SLONG px, SLONG py, SLONG x, SLONG y)
{
    DOUBLE dx = (DOUBLE)px - x;
    if ((px < 0) != (x < 0) && (dx < 0 ? -dx : dx) > NV_HALF_WORLD_MM)
        dx = NV_WORLD_MM - (dx < 0 ? -dx : dx);
    const DOUBLE dy = (DOUBLE)py - y;
    return dx * dx + dy * dy;
}

// The nearest m sites; by service when sf.on (kind filter only).
ERRORCODE Nearest(BPTABLE* p, SLONG px, SLONG py, Measure how, const ServiceFilter& sf, SLONG* list, SINT m)
{
    if (!NeedGeo(p))
        return BP_NO_SITE_TABLES;
    list[0] = 0;
    // m is capped at the size of the slot array.
    if (m > BP_MAX_NEAREST)
        m = BP_MAX_NEAREST;
    if (m <= 0)
        return BP_NO_SITE_FOUND;
    return BP_eChecked(p, [&]() -> ERRORCODE {
        Slot slots[BP_MAX_NEAREST];
        // Every slot starts at far. A site must be strictly nearer than a slot's value to enter,
        // so no site at or beyond far is ever listed.
        const DOUBLE far = how == Measure::Rhumb ? BP_FAR_NM : (DOUBLE)NV_WORLD_MM * NV_WORLD_MM;
        for (SINT j = 0; j < m; j++)
            slots[j] = {far, 0};
        SINT accepted = 0;
        const POINT P = {px, py};
        POSITION posP = {};
        // Rhumb distances need the point in degrees; if that conversion fails, every site is
        // passed over and the answer is BP_NO_SITE_FOUND.
        const bool pOk = how == Measure::Planar || NV_bSucceeded(nv_MeterToDegr(&P, &posP));
        BpReader r(p->ChartId);
        const INFOTABLE& g = p->GeoIndTab;
        for (SLONG k = 0; k < g.nrecords; k++) {
            const U64 rec = BP_RecordAddr(g, k);
            const U32 pos = r.Long(rec + 8);
            if (r.Failed())
                return r.Status();
            if (sf.on) {
                SINT has = 0;
                const ERRORCODE e = SiteHasService(p, r, pos, sf.kind, sf.number, &has);
                if (e != BP_OK)
                    return e;
                if (!has)
                    continue;
            }
            SLONG code = 0;
            ERRORCODE e = BP_eCodeOfPosition(p, pos, &code);
            SITE_QUALIFIER q = VOID_QUALIFIER;
            if (e != BP_OK || (e = BP_eSiteKind(p, r, code, &q)) != BP_OK)
                return e;
            if (!BP_bKindPasses(p, q))
                continue;
            // The coordinates, x at +0 and y at +4 of the geo record, are read only for sites that
            // passed the kind filter.
            const SLONG x = r.SLong(rec), y = r.SLong(rec + 4);
            if (r.Failed())
                return r.Status();
            DOUBLE d = 0.0;
            if (how == Measure::Planar) {
                d = Planar(px, py, x, y);
            } else {
                // A site whose distance cannot be computed (beyond 80 degrees) is passed over.
                const POINT Q = {x, y};
                POSITION posQ;
                DOUBLE course = 0.0;
                if (!pOk || !NV_bSucceeded(nv_RouteAngle(&P, &Q, &course)) ||
                    !NV_bSucceeded(nv_MeterToDegr(&Q, &posQ)) ||
                    !NV_bSucceeded(nv_CalcDistance(&posP, &posQ, course, &d)))
                    continue;
            }
            SINT j = 0;
            // j is the first slot strictly farther than d, so a site exactly as near as one
            // already kept goes after it. j == m means the site is not among the m nearest.
            while (j < m && !(slots[j].d > d))
                j++;
            if (j == m)
                continue;
            // The site-type filter runs only for sites that would enter the slots, so far sites
            // need no main-port read; with a service filter it is not applied at all. Primary
            // sites are those with no main port.
            if (!sf.on) {
                SINT typePass = 1;
                if (p->SiteType != ALL_SITES) {
                    SLONG main = 0;
                    const ERRORCODE t = BP_eMainPort(p, r, code, &main);
                    if (BP_bIsError(t))
                        return t;
                    typePass = p->SiteType == PRIMARY_SITES ? t == BP_NO_MAIN_PORT : t != BP_NO_MAIN_PORT;
                }
                if (!typePass)
                    continue;
            }
            // Shifting the slots down drops the farthest kept site off the end.
            memmove(slots + j + 1, slots + j, sizeof(Slot) * (size_t)(m - 1 - j));
            slots[j] = {d, code};
            accepted++;
        }
        // accepted counts insertions, which can exceed m because later sites push earlier ones
        // out.
        const SINT n = accepted < m ? accepted : m;
        for (SINT j = 0; j < n; j++)
            list[1 + j] = slots[j].code;
        list[0] = n;
        return n == 0 ? BP_NO_SITE_FOUND : BP_OK;
    });
}

// ---- Name search ----

struct NameRun {
    U64 first, end; // end: exclusive for the search
};

} // namespace

ERRORCODE bp_ReadPortsForName(BPTABLE* pBP, const char* pcName, SINT nSingle, UINT32 aRange[2], UINT32* pFirstAccepted,
                              SINT nBackward, SLONG* plList, SINT nMax)
{
    *pFirstAccepted = 0;
    // Names longer than BP_MAX_NAME_LENGTH are answered with BP_NAME_NOT_FOUND without reading the
    // card.
    const size_t L = strnlen(pcName, BP_MAX_NAME_LENGTH + 1);
    if (L > (size_t)BP_MAX_NAME_LENGTH)
        return BP_NAME_NOT_FOUND;
    // aRange[0] must be a record address or the index end, and aRange[1] the same or 0.
    if (!NeedNames(pBP) || NameRecordSize(pBP) == 0 || !OnNameRecord(pBP, aRange[0]) ||
        !(OnNameRecord(pBP, aRange[1]) || aRange[1] == 0))
        return BP_ERR_OUTSIDE_TABLE;
    const U32 rs = NameRecordSize(pBP);
    const U64 tableFirst = (U64)pBP->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER;
    const U64 first = aRange[0];
    U64 end = aRange[1];
    // Backward, end is the first record visited; one just past the index starts at the last record.
    if (nBackward && end >= NameIndexEnd(pBP))
        end = NameIndexEnd(pBP) - rs;
    // Forward, records from first up to but not including end are searched. Backward, end itself
    // is included.
    const U64 searchEnd = nBackward ? end + rs : end;
    BpReader r(pBP->ChartId);
    char name[BP_MAX_NAME_LENGTH + 1];
    char found[BP_MAX_NAME_LENGTH + 1];
    U64 start = nBackward ? end : first;
    // An empty name skips the search, and every record of the range is visited from its start.
    if (L > 0) {
        if (searchEnd <= first)
            return BP_NAME_NOT_FOUND;
        S64 low = 0, high = (S64)((searchEnd - first) / rs) - 1;
        bool hit = false;
        while (low <= high) {
            // The binary search treats the index as sorted by name with letter case ignored. A hit
            // can land on any record of the matching run.
            const S64 mid = (low + high + 1) / 2;
            const U64 rec = first + (U64)mid * rs;
            const ERRORCODE e = RecordName(pBP, r, rec, name, (SINT)L);
            if (e != BP_OK)
                return e;
            const int c = ComparePrefix(pcName, name, L);
            if (c == 0) {
                hit = true;
                start = rec;
                memcpy(found, name, sizeof name);
                break;
            }
            if (c < 0)
                high = mid - 1;
            else
                low = mid + 1;
        }
        if (!hit)
            return BP_NAME_NOT_FOUND;
        // Back to the first record of the run, letter case ignored as in the search.
        while (start > first && start >= tableFirst + rs) {
            const ERRORCODE e = RecordName(pBP, r, start - rs, name, (SINT)L);
            if (e != BP_OK)
                return e;
            if (ComparePrefix(found, name, L) != 0)
                break;
            start -= rs;
        }
    }
    const SINT m = nMax;
    // Forward, codes follow whatever count plList[0] already holds. Backward, they fill from
    // plList[m] downward and move to the front at the end. In both directions plList needs nMax +
    // 1 elements.
    SINT n = nBackward ? 0 : (SINT)plList[0];
    S64 rec = (S64)start;
    const S64 step = nBackward ? -(S64)rs : (S64)rs;
    while (nBackward ? rec >= (S64)first : rec < (S64)end) {
        if (L > 0) {
            const ERRORCODE e = RecordName(pBP, r, (U64)rec, name, (SINT)L);
            if (e != BP_OK)
                return e;
            if (ComparePrefix(pcName, name, L) != 0)
                break;
        }
        const U32 pos = r.Long((U64)rec + 8);
        if (r.Failed())
            return r.Status();
        SLONG code = 0;
        bool pass = false;
        const ERRORCODE e = PositionPasses(pBP, r, pos, &code, &pass);
        if (e != BP_OK)
            return e;
        if (pass) {
            // pFirstAccepted gets the address of the first record whose site passed the filters.
            if (*pFirstAccepted == 0)
                *pFirstAccepted = (UINT32)rec;
            if (nBackward)
                plList[m - n++] = code;
            else
                plList[++n] = code, plList[0] = n;
            // On a full list the cursor moves past the last record used: forward, aRange[0] goes
            // to the next record, and backward, aRange[1] goes to the record before.
            if (n >= m) {
                if (nBackward) {
                    aRange[1] = (UINT32)(rec - rs > 0 ? rec - rs : 0);
                    MoveToFront(plList, m, n);
                } else {
                    aRange[0] = (UINT32)(rec + rs);
                }
                return BP_LIST_FULL;
            }
        }
        rec += step;
        // With nSingle, only one record is visited per call, whether or not its site passed.
        if (nSingle)
            break;
    }
    // At the end of the range, or at the first record whose name no longer matches, the cursor is
    // left on the record where the walk stopped, and the next call starts there.
    if (nBackward) {
        aRange[1] = (UINT32)(rec > 0 ? rec : 0);
        MoveToFront(plList, m, n);
    } else {
        aRange[0] = (UINT32)rec;
    }
    // BP_FILTERED_OUT covers both a matching run whose sites all failed the filters and an empty
    // range.
    return n == 0 ? BP_FILTERED_OUT : BP_OK;
}

ERRORCODE bp_GetPortCodesByName(BPTABLE* pBP, const char* pcName, SINT nSingle, UINT32 aRange[2], SINT nRestart,
                                SLONG* plList, SINT nMax)
{
    if (!NeedNames(pBP))
        return BP_NO_SITE_TABLES;
    plList[0] = 0;
    // Without nRestart, aRange is the cursor this function left on its previous call.
    if (nRestart) {
        aRange[0] = (UINT32)((U64)pBP->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER);
        aRange[1] = (UINT32)NameIndexEnd(pBP);
    }
    return BP_eChecked(pBP, [&]() {
        UINT32 accepted = 0;
        // This search always runs forward, and the first accepted address is not kept.
        return bp_ReadPortsForName(pBP, pcName, nSingle, aRange, &accepted, 0, plList, nMax);
    });
}

ERRORCODE bp_GetSiteCodesByName(BPTABLE* pBP, const char* pcName, SINT nSingle, WALKINFOTABLE* pWalk, SINT nDir,
                                SLONG* plList, SINT nMax)
{
    if (!NeedNames(pBP))
        return BP_NO_SITE_TABLES;
    plList[0] = 0;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        WALKINFOTABLE& w = *pWalk;
        UINT32 range[2] = {(UINT32)((U64)pBP->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER),
                           (UINT32)NameIndexEnd(pBP)};
        // nDir 0 and 1 search the whole index from its start or its end; 2 and 3 continue from the
        // cursors NextIdx and PrevIdx.
        const bool backward = nDir == 1 || nDir == 3;
        ERRORCODE e = BP_OK;
        if (nDir == 2) {
            range[0] = (UINT32)NameRecord(pBP, w.NextIdx);
            e = bp_SetNamePrevIdx(pBP, w.NextIdx, &w);
        } else if (nDir == 3) {
            range[1] = (UINT32)NameRecord(pBP, w.PrevIdx);
            e = bp_SetNameNextIdx(pBP, w.PrevIdx, &w);
        } else if (nDir == 0 || nDir == 1) {
            w.PrevIdx = w.LastIdx;
            w.NextIdx = w.FirstIdx;
        }
        if (BP_bIsError(e))
            return e;
        // A cursor index that gives no record address (0) ends the call.
        if (range[0] == 0 || (nDir == 3 && range[1] == 0))
            return BP_ERR_OUTSIDE_TABLE;
        UINT32 accepted = 0;
        e = bp_ReadPortsForName(pBP, pcName, nSingle, range, &accepted, backward, plList, nMax);
        if (BP_bIsError(e))
            return e;
        if (!backward) {
            // Forward, NextIdx becomes the record where the search stopped, or FirstIdx once it
            // reached the end of the index. A fresh search (nDir 0) also sets PrevIdx from the
            // first accepted record, or to NextIdx when none was accepted.
            w.NextIdx = range[0] >= NameIndexEnd(pBP) ? w.FirstIdx : NameIndex(pBP, range[0]);
            e = bp_SetNameNextIdx(pBP, w.NextIdx - 1, &w);
            if (nDir == 0 && !BP_bIsError(e)) {
                if (accepted != 0)
                    e = bp_SetNamePrevIdx(pBP, NameIndex(pBP, accepted) + 1, &w);
                else
                    w.PrevIdx = w.NextIdx;
            }
        } else {
            const U64 tableFirst = (U64)pBP->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER;
            // Backward, PrevIdx becomes the record where the search stopped, or LastIdx when the
            // walk went below the first record. A fresh backward search that accepted nothing also
            // moves NextIdx there.
            w.PrevIdx = range[1] < tableFirst ? w.LastIdx : NameIndex(pBP, range[1]);
            e = bp_SetNamePrevIdx(pBP, w.PrevIdx + 1, &w);
            if (nDir == 1 && accepted == 0 && !BP_bIsError(e)) {
                w.NextIdx = w.PrevIdx;
                e = bp_SetNameNextIdx(pBP, w.NextIdx, &w);
            }
        }
        return e;
    });
}

ERRORCODE bp_ScanNamesForward(BPTABLE* pBP, SINT nMode, SLONG* plList, SINT nMax)
{
    // The scan wrappers skip both BP_eChecked and the site-table check that PageWalk makes.
    return ScanForward(pBP, nMode, {}, plList, nMax);
}

ERRORCODE bp_ScanNamesBackward(BPTABLE* pBP, SINT nMode, SLONG* plList, SINT nMax)
{
    return ScanBackward(pBP, nMode, {}, plList, nMax);
}

ERRORCODE bp_ScanNamesForwardByService(BPTABLE* pBP, SINT nMode, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax)
{
    return ScanForward(pBP, nMode, {true, nKind, nNumber}, plList, nMax);
}

ERRORCODE bp_ScanNamesBackwardByService(BPTABLE* pBP, SINT nMode, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax)
{
    return ScanBackward(pBP, nMode, {true, nKind, nNumber}, plList, nMax);
}

ERRORCODE bp_GetSiteCodesByNameIdx(BPTABLE* pBP, SINT nDir, SLONG* plList, SINT nMax)
{
    return PageWalk(pBP, nDir, {}, plList, nMax);
}

ERRORCODE bp_GetAllPortCodesByService(BPTABLE* pBP, SINT nDir, SINT nKind, SINT nNumber, SLONG* plList, SINT nMax)
{
    return PageWalk(pBP, nDir, {true, nKind, nNumber}, plList, nMax);
}

ERRORCODE bp_GetClosestPortCodes(BPTABLE* pBP, SLONG lX, SLONG lY, SLONG* plList, SINT nMax)
{
    // Orders sites by rhumb-line distance between converted positions; the Smart variants order
    // them by planar distance in the stored coordinates.
    return Nearest(pBP, lX, lY, Measure::Rhumb, {}, plList, nMax);
}

ERRORCODE bp_SmartGetClosestPortCodes(BPTABLE* pBP, SLONG lX, SLONG lY, SLONG* plList, SINT nMax)
{
    return Nearest(pBP, lX, lY, Measure::Planar, {}, plList, nMax);
}

ERRORCODE bp_GetPortCodesByService(BPTABLE* pBP, SLONG lX, SLONG lY, SINT nKind, SINT nNumber, SLONG* plList,
                                   SINT nMax)
{
    return Nearest(pBP, lX, lY, Measure::Rhumb, {true, nKind, nNumber}, plList, nMax);
}

ERRORCODE bp_SmartGetPortCodesByService(BPTABLE* pBP, SLONG lX, SLONG lY, SINT nKind, SINT nNumber, SLONG* plList,
                                        SINT nMax)
{
    return Nearest(pBP, lX, lY, Measure::Planar, {true, nKind, nNumber}, plList, nMax);
}

ERRORCODE bp_CheckSitesForService(BPTABLE* pBP, SINT nKind, SINT nNumber)
{
    if (!NeedGeo(pBP))
        return BP_NO_SITE_TABLES;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        BpReader r(pBP->ChartId);
        // The first geo-index site that offers the service and passes the kind filter answers
        // BP_OK; the site-type filter is not applied.
        for (SLONG k = 0; k < pBP->GeoIndTab.nrecords; k++) {
            const U32 pos = r.Long(BP_RecordAddr(pBP->GeoIndTab, k) + 8);
            if (r.Failed())
                return r.Status();
            SINT has = 0;
            ERRORCODE e = SiteHasService(pBP, r, pos, nKind, nNumber, &has);
            if (e != BP_OK)
                return e;
            if (!has)
                continue;
            SLONG code = 0;
            SITE_QUALIFIER q = VOID_QUALIFIER;
            if ((e = BP_eCodeOfPosition(pBP, pos, &code)) != BP_OK || (e = BP_eSiteKind(pBP, r, code, &q)) != BP_OK)
                return e;
            if (BP_bKindPasses(pBP, q))
                return BP_OK;
        }
        return BP_NO_SITE_FOUND;
    });
}

static ERRORCODE Support(BPTABLE* p, UINT32 addr, SINT kind, SINT number, SINT* pFlag)
{
    *pFlag = 0;
    // ulHeaderAddr is a card address, while SiteHasService takes a position counted from the start
    // of the site-data table.
    if (addr < p->SiteDataTab.BeginOfTabAddr)
        return BP_ERR_OUTSIDE_TABLE;
    BpReader r(p->ChartId);
    return SiteHasService(p, r, addr - p->SiteDataTab.BeginOfTabAddr, kind, number, pFlag);
}

ERRORCODE bp_PortSupportItem(BPTABLE* pBP, UINT32 ulHeaderAddr, SINT nItem, SINT* pFlag)
{
    return Support(pBP, ulHeaderAddr, BP_SERVICE_ITEM, nItem, pFlag);
}

ERRORCODE bp_PortSupportGroup(BPTABLE* pBP, UINT32 ulHeaderAddr, SINT nGroup, SINT* pFlag)
{
    return Support(pBP, ulHeaderAddr, BP_SERVICE_GROUP, nGroup, pFlag);
}

// ---- Area ----

ERRORCODE bp_FindRangeAddrForLon(BPTABLE* pBP, SLONG alArea[4], UINT32 aRange[2])
{
    // aRange is zeroed first, so a failed call leaves no stale range behind.
    aRange[0] = aRange[1] = 0;
    const INFOTABLE& g = pBP->GeoIndTab;
    if (!BP_bHasTable(g) || g.nrecords <= 0)
        return BP_NO_X_RANGE;
    BpReader r(pBP->ChartId);
    const SLONG x0 = alArea[0], x1 = alArea[2];
    // The geographic index is searched as sorted by x, the long at the start of each record.
    auto xAt = [&](S64 k) { return r.SLong(BP_RecordAddr(g, k)); };
    if (x1 < x0) {
        // Across 180 degrees: the sites east of x0 at the end of the index
        // and those west of x1 at its start, as one run over the end.
        alArea[0] = nv_AllAround(x0);
        alArea[2] = nv_AllAround(x1);
        S64 lo = 0, hi = g.nrecords; // first record with x >= x0
        while (lo < hi) {
            const S64 mid = (lo + hi) / 2;
            if (xAt(mid) >= x0)
                hi = mid;
            else
                lo = mid + 1;
        }
        const S64 eastFirst = lo;
        lo = 0, hi = g.nrecords; // first record with x > x1
        while (lo < hi) {
            const S64 mid = (lo + hi) / 2;
            if (xAt(mid) > x1)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (r.Failed())
            return r.Status();
        const S64 westLast = lo - 1;
        const bool east = eastFirst < g.nrecords, west = westLast >= 0;
        if (!east && !west)
            return BP_NO_X_RANGE;
        // The range runs from the first east record to the last west one, and bp_ReadPortsForLat
        // reads it by wrapping from the last record to the first. If one side is missing, the
        // range stretches to the start or end of the index. Example: x values 10, 20, 30, 40 with
        // x0 = 35 and x1 = 15 give records 3 to 0, read as 3 and then 0.
        aRange[0] = (UINT32)BP_RecordAddr(g, east ? eastFirst : 0);
        aRange[1] = (UINT32)BP_RecordAddr(g, west ? westLast : g.nrecords - 1);
        return BP_OK;
    }
    // Finds any record inside [x0, x1], then widens to the ends of the run one record at a time.
    // Example: x values 10, 20, 30, 40 with the area 15 to 35: mid = 2 (x = 30) is a hit, a widens
    // to 1 (x = 20), and b stays at 2, giving records 1 to 2.
    S64 low = 0, high = g.nrecords - 1, found = -1;
    while (low <= high) {
        const S64 mid = (low + high + 1) / 2;
        const SLONG x = xAt(mid);
        if (r.Failed())
            return r.Status();
        if (x1 < x)
            high = mid - 1;
        else if (x >= x0) {
            found = mid;
            break;
        } else
            low = mid + 1;
    }
    if (found < 0)
        return BP_NO_X_RANGE;
    S64 a = found, b = found;
    while (a > 0 && xAt(a - 1) >= x0)
        a--;
    while (b < g.nrecords - 1 && xAt(b + 1) <= x1)
        b++;
    if (r.Failed())
        return r.Status();
    aRange[0] = (UINT32)BP_RecordAddr(g, a);
    aRange[1] = (UINT32)BP_RecordAddr(g, b);
    return BP_OK;
}

ERRORCODE bp_ReadPortsForLat(BPTABLE* pBP, const SLONG alArea[4], UINT32 aRange[2], SLONG* plList, SINT nMax)
{
    const INFOTABLE& g = pBP->GeoIndTab;
    const U32 rs = (U32)g.recordsize;
    // A range end must be the address of an existing record; unlike the name-index checks, the
    // index end is not accepted.
    auto onRecord = [&](U64 a) {
        return rs > 0 && a >= (U64)g.BeginOfTabAddr + BP_TABLE_HEADER &&
               (a - g.BeginOfTabAddr - BP_TABLE_HEADER) % rs == 0 &&
               (a - g.BeginOfTabAddr - BP_TABLE_HEADER) / rs < (U64)g.nrecords;
    };
    // Both ends at 0 is the finished state this function leaves, so a call after the last page
    // answers BP_NO_SITE_IN_AREA.
    if (aRange[0] == 0 && aRange[1] == 0)
        return BP_NO_SITE_IN_AREA;
    if (!BP_bHasTable(g) || !onRecord(aRange[0]) || !onRecord(aRange[1]))
        return BP_ERR_OUTSIDE_TABLE;
    const U64 first = (U64)g.BeginOfTabAddr + BP_TABLE_HEADER, lastRec = first + (U64)(g.nrecords - 1) * rs;
    BpReader r(pBP->ChartId);
    bool any = false;
    // Both ends are inclusive, and the walk wraps from the last record to the first, which serves
    // a range across 180 degrees.
    for (U64 a = aRange[0];; a = a == lastRec ? first : a + rs) {
        const SLONG y = r.SLong(a + 4);
        const U32 pos = r.Long(a + 8);
        if (r.Failed())
            return r.Status();
        // The y bounds are inclusive, and codes go after plList's existing count.
        if (y >= alArea[1] && y <= alArea[3]) {
            SLONG code = 0;
            bool pass = false;
            const ERRORCODE e = PositionPasses(pBP, r, pos, &code, &pass);
            if (e != BP_OK)
                return e;
            if (pass) {
                Append(plList, code);
                any = true;
            }
            // On a full list aRange[0] moves to the next record, or both ends go to 0 when the
            // last record of the range was just read.
            if (plList[0] >= nMax) {
                if (a == aRange[1])
                    aRange[0] = aRange[1] = 0;
                else
                    aRange[0] = (UINT32)(a == lastRec ? first : a + rs);
                return BP_LIST_FULL;
            }
        }
        if (a == aRange[1])
            break;
    }
    aRange[0] = aRange[1] = 0;
    return any ? BP_OK : BP_NO_SITE_IN_AREA;
}

ERRORCODE bp_GetPortCodesByArea(BPTABLE* pBP, SLONG alArea[4], SINT nRestart, UINT32 aRange[2], SLONG* plList,
                                SINT nMax)
{
    if (!NeedGeo(pBP))
        return BP_NO_SITE_TABLES;
    plList[0] = 0;
    if (nMax <= 0)
        return BP_LIST_FULL;
    return BP_eChecked(pBP, [&]() -> ERRORCODE {
        // nRestart computes the x range from alArea; otherwise aRange continues the previous
        // call's walk.
        if (nRestart) {
            const ERRORCODE e = bp_FindRangeAddrForLon(pBP, alArea, aRange);
            if (e != BP_OK)
                return e;
        }
        return bp_ReadPortsForLat(pBP, alArea, aRange, plList, nMax);
    });
}

// ---- Secondary ports ----

ERRORCODE bp_ReadPortsForMainPortCode(BPTABLE* pBP, SLONG lMain, UINT32 aRange[2], SLONG* plList, SINT nMax)
{
    // Here aRange[1] is exclusive and may be the end of the index.
    if (!OnNameRecord(pBP, aRange[0]) || !OnNameRecord(pBP, aRange[1]))
        return BP_ERR_OUTSIDE_TABLE;
    const U32 rs = NameRecordSize(pBP);
    BpReader r(pBP->ChartId);
    bool any = false;
    for (U64 a = aRange[0]; a < aRange[1]; a += rs) {
        const U32 mainPos = r.Long(a + 4);
        const U32 pos = r.Long(a + 8);
        if (r.Failed())
            return r.Status();
        // A zero main-port field is skipped before the site's data is read.
        if (mainPos == 0)
            continue;
        SLONG code = 0;
        SITE_QUALIFIER q = VOID_QUALIFIER;
        ERRORCODE e = BP_eCodeOfPosition(pBP, pos, &code);
        if (e != BP_OK || (e = BP_eSiteKind(pBP, r, code, &q)) != BP_OK)
            return e;
        if (!BP_bKindPasses(pBP, q))
            continue;
        SLONG main = 0;
        e = BP_eMainPort(pBP, r, code, &main);
        if (BP_bIsError(e))
            return e;
        // Non-error statuses other than BP_OK, such as BP_NO_MAIN_PORT, skip the site, and only a
        // matching main-port code is listed. The site-type filter is not applied.
        if (e != BP_OK || main != lMain)
            continue;
        Append(plList, code);
        any = true;
        if (plList[0] >= nMax) {
            aRange[0] = (UINT32)(a + rs);
            return BP_LIST_FULL;
        }
    }
    // Setting aRange[0] to aRange[1] leaves an empty range, so a further call without restart
    // answers BP_NO_SITE_FOUND.
    aRange[0] = aRange[1];
    return any ? BP_OK : BP_NO_SITE_FOUND;
}

ERRORCODE bp_GetSecondaryPortCodesByMainPortCode(BPTABLE* pBP, SLONG lMain, UINT32 aRange[2], SINT nRestart,
                                                 SLONG* plList, SINT nMax)
{
    if (!NeedNames(pBP))
        return BP_NO_SITE_TABLES;
    plList[0] = 0;
    if (nMax <= 0)
        return BP_LIST_FULL;
    if (nRestart) {
        aRange[0] = (UINT32)((U64)pBP->NameIndTab.BeginOfTabAddr + BP_TABLE_HEADER);
        aRange[1] = (UINT32)NameIndexEnd(pBP);
    }
    return BP_eChecked(pBP, [&]() { return bp_ReadPortsForMainPortCode(pBP, lMain, aRange, plList, nMax); });
}

ERRORCODE bp_LinearDistance(const SLONG* plFrom, const SLONG* plTo, DOUBLE* pDistance)
{
    if (pDistance == nullptr)
        return BP_ERR_NULL_POSITION;
    *pDistance = 0.0;
    if (plFrom == nullptr || plTo == nullptr)
        return BP_ERR_NULL_POSITION;
    const POINT a = {plFrom[0], plFrom[1]}, b = {plTo[0], plTo[1]};
    DOUBLE course = 0.0;
    POSITION pa, pb;
    // Each failing step returns its own nv_ status, and the distance is computed along the course
    // that nv_RouteAngle gives.
    U32 e = nv_RouteAngle(&a, &b, &course);
    if (!NV_bSucceeded(e) || !NV_bSucceeded(e = nv_MeterToDegr(&a, &pa)) || !NV_bSucceeded(e = nv_MeterToDegr(&b, &pb)))
        return e;
    e = nv_CalcDistance(&pa, &pb, course, pDistance);
    return NV_bSucceeded(e) ? BP_OK : e;
}

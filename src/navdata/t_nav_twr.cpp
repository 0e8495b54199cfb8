/*
 * Keeps waypoint slots (which also carry group header and body records), routes and track headers
 * in memory, and writes each change through the flash record module. Shared items take slots from
 * the bottom and not-shared ones from the top, with a separator between the two marks; when the
 * ranges close in, records are moved and the routes and group bodies naming them are rewritten.
 * Database and upper-module effects go through afterCommit: inside a batch they wait for its
 * commit, and a failed commit drops them and restores a table snapshot. EX and MMC calls work on
 * separate images without flash or lock.
 */
#include "navdata/t_nav_twr.h"
#include "kernel/l_seam.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_crc16.h"
#include "core/u_lang_texts.h"
#include "core/u_model.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "geo/nv_calc.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/u_nav_track.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

namespace {

// ---- the store ----
WAYPOINT s_Waypoint[NAV_MAX_WAYPOINTS];
// CRC16 of each slot's packed file bytes, as setHash computes it. It is 0 for free, group and
// reserved slots, and for every slot when the record module is not installed.
U16 s_WaypointHashTable[NAV_MAX_WAYPOINTS];
// Right-pane declutter value per slot. It is -1 when the slot's icon box overlaps another
// waypoint's. Otherwise it is the map distance to the nearest declutter source on its right within
// the icon height, or DECLUTTER_NONE when there is none. T_NAV_TWR_vSetDeclutterFlag fills it.
S32 s_bDeclutterWaypoints[NAV_MAX_WAYPOINTS];
// The same values for the left pane, which is scaled by "SNCL" instead of "SNCS".
S32 s_bDeclutterWaypointsLeft[NAV_MAX_WAYPOINTS];
ROUTE s_Route[NAV_MAX_ROUTES];
// Each route as it was last written to flash, or as start-up read it. T_NAV_pGetOldRoute hands it
// out.
ROUTE s_RouteBackup[NAV_MAX_ROUTES];
TRACK_HEADER s_TrackHeader[NAV_MAX_TRACKS];
// One past the highest used waypoint slot. hwm() bounds it to the table, and scans and declutter
// passes stop there.
S32 s_nMaxUsedWaypointIndex = 0;
// Highest shared slot and lowest not-shared slot, as the last scan found them. scanWaypointMarks
// gives -1 and LAST_WPT when a side is empty. Adds grow the marks only through
// T_NAV_nAllocGroupSlot.
S32 s_nMaxShareWaypointIndex = 0;
S32 s_nMinLockWaypointIndex = 0;
// Midpoint between the two marks, or -1 when the marks have crossed. Shared adds search below it
// and not-shared adds search above it.
S32 s_nSeperateWaypointIndex = 0;
// The route table's equivalents of the three waypoint marks above. setRouteSeparator and
// T_NAV_u16FindAvailableRoute keep them.
S16 s_nMaxShareRouteIndex = 0;
S16 s_nMinLockRouteIndex = 0;
S16 s_nSeperateRouteIndex = 0;
// When set, slot searches ignore the marks: shared adds take the lowest free slot and not-shared
// adds take the highest.
BOOLEAN s_bDisableShareLockSeperator = FALSE;

// When set, each stored or MOB waypoint add or move points "CLWC" at its new slot through setLast.
BOOLEAN s_bTemporarilyEnableCLWCUpdateForAllModels = FALSE;
BOOLEAN s_bTemporarilyDisableCLWCUpdate = FALSE;
BOOLEAN s_bMultiWaypointAddDelete = FALSE;
// Suppresses fullDeclutter, so bulk loads and erases skip the per-change rescans and rescan once
// at the end.
BOOLEAN s_bTemporarilyDisableDeclutterScan = FALSE;
// Only stored and handed back through its getter and setter here.
BOOLEAN s_bIsFlashHashCorrect = FALSE;

// Slots of man-overboard waypoints added while their file or their group
// link could not be written; written and linked once flash takes changes.
std::vector<U32> s_kept;
// While the kept waypoints are tried again: the note given when each was
// kept stands, and a retry that fails says nothing again.
bool s_bQuietNotes = false;
// The last automatic name an add took: its slot and the name counter before
// and after, so that an add taken back gives the name back.
struct {
    // NAV_MAX_WAYPOINTS marks that no automatic name is waiting to be given back.
    U32 slot = NAV_MAX_WAYPOINTS;
    U32 before = 0, after = 0;
} s_lastNamed;
// What "CLWC" (last created waypoint) and "CLRT" (last saved route) held
// before an add set them to its slot, newest last, so that an add taken
// back leaves them as they were.
struct LastBefore {
    // The slot the add took, whether the entry existed, and its earlier value.
    U32 slot;
    bool had;
    U32 was;
};
// Each list keeps the 16 newest adds; setLast drops the oldest one beyond that.
std::vector<LastBefore> s_clwcBefore, s_clrtBefore;

// The upward call table, zero until T_NAV_vSetServices. Every entry is checked for NULL before
// use, so a missing one falls back or is skipped.
T_NAV_SERVICES s_services{};
T_NAV_TWR_GROUP_SERVICES s_groups{};
T_NAV_TWR_RECORD_SERVICES s_records{};
// Set by the first missing entry that installed() reports, so a run logs at most one missing
// entry, whichever comes first.
std::atomic<bool> s_bMissingSaid{false};

// ---- the open batch ----
struct BatchImage;
// Non-NULL exactly while a batch opened by T_NAV_TWR_bBeginBatch is open. It is malloc'd there and
// freed by T_NAV_TWR_bEndBatch.
BatchImage* s_pBatchImage = NULL;
// The task whose batch is open; changes other tasks make meanwhile are
// not the batch's.
std::atomic<std::thread::id> s_batchOwner{};
// What changes inside a batch do beside the tables (dictionary items, the
// navigation's markers, menu entries) waits for the batch to commit and is
// dropped when it is put back; what the modules above keep of their own is
// put back with it, newest first.
std::vector<std::function<void()>> s_afterCommit;
// Undo calls registered by T_NAV_TWR_vOnRollback, each with its argument. A failed commit runs
// them newest first.
std::vector<std::pair<void (*)(U32), U32>> s_onRollback;

// A default thread id matches no running task, so outside a batch this is false everywhere and
// every effect runs immediately.
bool inOwnBatch() { return s_batchOwner.load() == std::this_thread::get_id(); }

// Defers f to the commit only for the task that owns the open batch. Other tasks, and calls made
// with no batch open, run it at once.
void afterCommit(std::function<void()> f)
{
    if (inOwnBatch())
        s_afterCommit.push_back(std::move(f));
    else
        f();
}

// An entry the modules above have not filled in is said once; the caller
// then does without it.
bool installed(bool bPresent, const char* pName)
{
    // exchange() returns the old flag, so only the first caller that finds any entry missing logs
    // it.
    if (!bPresent && !s_bMissingSaid.exchange(true))
        log_me("nav store: %s is not installed\n", pName);
    return bPresent;
}

U16 unitID()
{
    // Without the group module the unit is 0, so track ids compare against unit 0.
    return installed(s_groups.pfnGetUnitID != NULL, "T_NAV_GROUP_DATA_u16Getu7UnitID") ? s_groups.pfnGetUnitID() : 0;
}

void groupError(const char* pFileName, U32 nLine)
{
    // Without the group module the error is dropped, after the single missing-entry log.
    if (installed(s_groups.pfnDisplayGroupNavDataError != NULL, "T_NAV_GROUP_DATA_vDisplayGroupNavDataError"))
        s_groups.pfnDisplayGroupNavDataError(pFileName, nLine);
}

// The slot's file bytes; FALSE (and nothing written) without the record module.
bool packSlot(const WAYPOINT* w, U8 out[NAV_WAYPOINT_BYTES])
{
    // hashOf then yields 0 and T_NAV_bCompareRoutesEX reports no match, because both depend on the
    // packed bytes.
    if (!installed(s_records.pfnPackSlot != NULL, "T_NAV_DATA_vPackSlot"))
        return false;
    s_records.pfnPackSlot(w, out);
    return true;
}

// The largest S32, so any real gap measured by T_NAV_TWR_vSetDeclutterFlag is smaller and replaces
// it.
constexpr S32 DECLUTTER_NONE = 0x7FFFFFFF;
// The top slot of the table. Group ids map it to NAV_ID_ROOT_LOCK_BODY, and waypoint slot searches
// never return it.
constexpr U32 LAST_WPT = NAV_MAX_WAYPOINTS - 1;

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Only the status byte decides; the rest of a freed slot may still hold old content.
bool isFree(U32 i) { return s_Waypoint[i].u8Status == WPT_STATUS_FREE; }
// MOB waypoints count as waypoints everywhere, and as stored ones through isStored.
bool isWaypointStatus(U8 st) { return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB; }
bool isGroupStatus(U8 st) { return st == WPT_STATUS_GROUP_HEADER || st == WPT_STATUS_GROUP_BODY; }
bool isStored(U8 st) { return st == WPT_STATUS_STORED || st == WPT_STATUS_MOB; }

// Returns dflt when the entry is missing. The database's validity flag is ignored, so an entry
// that exists but is flagged invalid still yields its value.
U32 fetchU32(FOURCHARID k, U32 dflt, bool* pFound = NULL)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    bool found = H_DATABASE_bFetchU32(k, &v, &valid, NULL) != FALSE;
    if (pFound)
        *pFound = found;
    return found ? v : dflt;
}

void writeU32(FOURCHARID k, U32 v)
{
    // Goes through afterCommit, so inside a batch the write waits for the commit and is dropped
    // with it.
    afterCommit([k, v] { H_DATABASE_bUpdateValueU32(k, v, P_NORMAL); });
}

// An add sets a "last item" entry to its slot: what it held is kept.
void setLast(std::vector<LastBefore>& kept, FOURCHARID k, U32 slot)
{
    // The prior value is read at once and never deferred, so inside a batch it is the value from
    // before any of the batch's deferred writes.
    bool had = false;
    const U32 was = fetchU32(k, 0, &had);
    kept.push_back({slot, had, was});
    // Trims the history to 16. For example, a 17th add drops the oldest record, so taking that
    // oldest add back later finds nothing to restore.
    if (kept.size() > 16)
        kept.erase(kept.begin());
    writeU32(k, slot);
}

// An add taken back: the entry goes back to what it held before, unless
// another add or a change has set it since.
void putLastBack(std::vector<LastBefore>& kept, FOURCHARID k, U32 slot)
{
    // Searches newest first, so when a slot was taken twice the later record is used.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (it->slot != slot)
            continue;
        const LastBefore b = *it;
        // std::next(it).base() turns the reverse iterator into the forward iterator of the same
        // element, which is what erase needs.
        kept.erase(std::next(it).base());
        // Inside a batch the add's own write waits for the commit too: the
        // entry is compared once the writes before this one are done.
        afterCommit([k, slot, b] {
            // A missing entry reads as NAV_ID_NONE, which never equals a slot, so an entry deleted
            // meanwhile stays deleted.
            if (fetchU32(k, NAV_ID_NONE) != slot)
                return;
            if (b.had)
                H_DATABASE_bUpdateValueU32(k, b.was, P_NORMAL);
            else
                H_DATABASE_vDeleteEntry(k);
        });
        return;
    }
}

// Turns nautical miles into metres for T_NAV_TWR_vEvalWP.
constexpr double kMetresPerNm = 1852.0;

// The boat ("ILAT", "ILON"; the origin when either is missing), in map
// metres and degrees.
void boatNow(POINT* pPt, POSITION* pPos)
{
    // Both "ILAT" and "ILON" must exist; if either is missing the boat sits at map point 0,0.
    bool haveLat = false, haveLon = false;
    S32 y = (S32)fetchU32(FCID_ILAT, 0, &haveLat);
    S32 x = (S32)fetchU32(FCID_ILON, 0, &haveLon);
    *pPt = (haveLat && haveLon) ? POINT{x, y} : POINT{0, 0};
    // Degrees fall back to 0,0 when the map point cannot be converted.
    if (!NV_bSucceeded(nv_MeterToDegr(pPt, pPos)))
        *pPos = POSITION{0.0, 0.0};
}

// Rhumb-line distance in nautical miles from a point (with its degrees) to
// another; very far when either has no place on the map.
double distanceBetween(const POINT& from, const POSITION& fromPos, const POINT& pt)
{
    // Returns 1e12 for any failure, so points without a place sort after all real distances in
    // distance sorts.
    double angle = 0.0, dist = 0.0;
    POSITION pos;
    if (!NV_bSucceeded(nv_MeterToDegr(&pt, &pos)))
        return 1e12;
    // NV_SAME_POINTS counts as success, but the angle is then useless, so identical points answer
    // 0 directly.
    U32 rc = nv_RouteAngle(&from, &pt, &angle);
    if (!NV_bSucceeded(rc))
        return 1e12;
    if (rc == NV_SAME_POINTS)
        return 0.0;
    if (!NV_bSucceeded(nv_CalcDistance(&fromPos, &pos, angle, &dist)))
        return 1e12;
    return dist;
}

// A date for a record made now. Before the first GPS time there is no
// "IDTM"; a date of 0 would let the garbage collection throw the item away.
U32 dateNow()
{
    // "IDTM" holding 0 counts as missing, and the system clock is used instead.
    bool found = false;
    U32 v = fetchU32(FCID_IDTM, 0, &found);
    if (found && v != 0)
        return v;
    time_t t = time(NULL);
    // A clock at or before the epoch still yields 1, so the date is never 0.
    return t > 0 ? (U32)t : 1;
}

void flashNote()
{
    // Skips the note while T_NAV_TWR_bSaveKeptWaypoints retries, and silently when no UI note
    // service is installed.
    if (s_services.pfnSetNavUIRawNote && !s_bQuietNotes)
        s_services.pfnSetNavUIRawNote("Could not save navigation data");
}

void groupNote(const char* text)
{
    // Shown for two time units, as the service reads its second argument; without the service the
    // text goes to the log.
    if (s_services.pfnSetNavUIRawNoteWithTimeout)
        s_services.pfnSetNavUIRawNoteWithTimeout(text, 2);
    else
        log_me("%s\n", text);
}

bool wideMode() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

// A man-overboard waypoint flash does not hold whole yet: tried again by
// T_NAV_TWR_bSaveKeptWaypoints.
void keepForRetry(U32 slot)
{
    // A slot is listed at most once, however many times its write fails.
    if (std::find(s_kept.begin(), s_kept.end(), slot) == s_kept.end())
        s_kept.push_back(slot);
}

// Ends a name field with a zero that also ends it as wide text.
void endName(char* s, size_t n)
{
    // n must be at least 2 in wide mode. For a 12-byte field, bytes 11 and 10 become zero, which
    // ends the text as a two-byte character too.
    s[n - 1] = 0;
    if (wideMode())
        s[n - 2] = 0;
}

void displayName(char* s, size_t n)
{
    // Widens in place only in a wide language and only when the text does not already read as
    // wide, so repeated calls leave it alone.
    if (wideMode() && !U_WSTRING_bReadsAsWide(s))
        U_WSTRING_vReplaceNarrowWithWide(s, (U32)n);
}

U16 hashOf(const WAYPOINT* w)
{
    // The CRC covers the packed file form and not the memory struct, so padding and memory-only
    // fields do not change the hash.
    U8 bytes[NAV_WAYPOINT_BYTES];
    if (!packSlot(w, bytes))
        return 0;
    U16 crc = 0;
    U_CRC16_vCrc16(&crc, bytes, sizeof bytes, TRUE);
    return crc;
}

void setHash(U32 i)
{
    U8 st = s_Waypoint[i].u8Status;
    // Group, reserved and free slots hash to 0, the same value a missing record module gives.
    s_WaypointHashTable[i] = (st == WPT_STATUS_FREE || isGroupStatus(st) || st == WPT_STATUS_RESERVED) ? 0 : hashOf(&s_Waypoint[i]);
}

void raiseHighWater(U32 slot)
{
    // Raises only. For example, filling slot 9 while the mark is 4 sets it to 10.
    if (s_nMaxUsedWaypointIndex < (S32)slot + 1)
        s_nMaxUsedWaypointIndex = (S32)slot + 1;
}

void lowerHighWater(U32 slot)
{
    // Drops by one only when the top slot is freed. A free slot below the top leaves the mark
    // unchanged, so scans may still pass free slots.
    if (s_nMaxUsedWaypointIndex == (S32)slot + 1)
        s_nMaxUsedWaypointIndex = (S32)slot;
}

// Clamps to 0..NAV_MAX_WAYPOINTS so a corrupted mark never makes a scan leave the table.
S32 hwm() { return std::min<S32>(std::max<S32>(s_nMaxUsedWaypointIndex, 0), (S32)NAV_MAX_WAYPOINTS); }

// Marks of the waypoint table from what it holds now.
void scanWaypointMarks(S32* pMaxShare, S32* pMinLock)
{
    // Every non-free slot counts, group and reserved slots included, since isFree looks only at
    // the status.
    S32 maxShare = -1, minLock = -1;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        if (isFree(s))
            continue;
        if (s_Waypoint[s].bWpNotShared) {
            if (minLock == -1)
                minLock = (S32)s;
        } else {
            // Kept as the last shared slot met while scanning up, which is the highest one.
            maxShare = (S32)s;
        }
    }
    *pMaxShare = maxShare;
    *pMinLock = minLock == -1 ? (S32)LAST_WPT : minLock;
}

void scanRouteMarks(S16* pMaxShare, S16* pMinLock)
{
    // Routes that T_NAV_bRouteUsed rejects, such as empty routes without a date, count as free
    // here.
    S16 maxShare = -1, minLock = -1;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        if (!T_NAV_bRouteUsed(&s_Route[r]))
            continue;
        if (s_Route[r].bRtNotShared) {
            if (minLock == -1)
                minLock = (S16)r;
        } else {
            maxShare = (S16)r;
        }
    }
    *pMaxShare = maxShare;
    *pMinLock = minLock == -1 ? (S16)(NAV_MAX_ROUTES - 1) : minLock;
}

void setRouteSeparator()
{
    // For example, marks 3 and 20 give separator 11. When the shared mark lies above the
    // not-shared one the separator is -1.
    s_nSeperateRouteIndex = s_nMaxShareRouteIndex <= s_nMinLockRouteIndex
                                ? (S16)((s_nMaxShareRouteIndex + s_nMinLockRouteIndex) / 2)
                                : (S16)-1;
}

// ---- declutter ----

S32* declutterTable(DCLTR_TABLE t) { return t == DCLTR_TABLE_LEFT ? s_bDeclutterWaypointsLeft : s_bDeclutterWaypoints; }

// Default scale 20 when the pane's entry is missing.
U32 paneScale(DCLTR_TABLE t) { return fetchU32(t == DCLTR_TABLE_LEFT ? FCID_SNCL : FCID_SNCS, 20); }

bool declutterSource(U32 i)
{
    const WAYPOINT& w = s_Waypoint[i];
    U8 st = w.u8Status;
    // A date of 0 keeps a record off the declutter tables, as it never compares against others.
    return st != WPT_STATUS_FREE && !isGroupStatus(st) && w.u32DateTime != 0;
}

void fullDeclutter(DCLTR_TABLE t)
{
    if (s_bTemporarilyDisableDeclutterScan)
        return;
    // Every slot of the table is reset, not only those below the high-water mark, so values left
    // by freed slots disappear.
    S32* table = declutterTable(t);
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        table[i] = DECLUTTER_NONE;
    U32 scale = paneScale(t);
    S32 top = hwm();
    // Each source compares only with slots after it (i + 1), so each pair is measured once and
    // both entries are updated together.
    for (S32 i = 0; i < top; i++)
        if (declutterSource((U32)i))
            T_NAV_TWR_vSetDeclutterFlag((U32)i, (U32)i + 1, scale, t);
}

void declutterAdd(U32 slot)
{
    // Compare index 0 measures the new slot against every source in both panes.
    T_NAV_TWR_vSetDeclutterFlag(slot, 0, paneScale(DCLTR_TABLE_RIGHT), DCLTR_TABLE_RIGHT);
    T_NAV_TWR_vSetDeclutterFlag(slot, 0, paneScale(DCLTR_TABLE_LEFT), DCLTR_TABLE_LEFT);
}

void recomputeBothDeclutter()
{
    // Both flags defer work: a multi add or delete rescans when the flag is cleared, and the scan
    // flag is checked again in fullDeclutter.
    if (s_bMultiWaypointAddDelete || s_bTemporarilyDisableDeclutterScan)
        return;
    fullDeclutter(DCLTR_TABLE_RIGHT);
    fullDeclutter(DCLTR_TABLE_LEFT);
}

// What names a freed waypoint slot lets go of it: the cursor, the last
// waypoint's menu entry, the target or the grid, the active route.
void waypointGone(U32 slot)
{
    // Without the cursor service the "ICWP" entry is cleared directly.
    if (fetchU32(FCID_ICWP, NAV_ID_NONE) == slot) {
        if (s_services.pfnUpdateCursorWaypoint)
            s_services.pfnUpdateCursorWaypoint(NAV_ID_NONE);
        else
            writeU32(FCID_ICWP, NAV_ID_NONE);
    }
    // The last-waypoint menu entry is only unregistered through the service; "CLWC" itself is not
    // changed here.
    if (fetchU32(FCID_CLWC, NAV_ID_NONE) == slot && s_services.pfnUnregisterLastWaypointMenu)
        s_services.pfnUnregisterLastWaypointMenu();
    // The target is checked first; a slot that is the target is not also checked against the grid.
    if (fetchU32(FCID_ITWP, NAV_ID_NONE) == slot) {
        if (s_services.pfnRemoveTargetNow)
            s_services.pfnRemoveTargetNow();
        else
            writeU32(FCID_ITWP, NAV_ID_NONE);
    } else if (fetchU32(FCID_IGWP, NAV_ID_NONE) == slot) {
        if (s_services.pfnRemoveGridNow)
            s_services.pfnRemoveGridNow();
        else
            writeU32(FCID_IGWP, NAV_ID_NONE);
    }
    // The slot narrows to U16, which holds every waypoint slot index.
    if (s_services.pfnWaypointDeleted)
        s_services.pfnWaypointDeleted((U16)slot);
}

void cursorMenuFollows()
{
    if (s_services.pfnUpdateCursorToWaypointMenuRegistration)
        s_services.pfnUpdateCursorToWaypointMenuRegistration();
}

// The deletion follow-up; the caller holds the lock once, which is released
// here when bUnlock before the menu refresh.
void processWaypointDeletion(U32 slot, bool bUnlock)
{
    // Only the status is cleared; the slot's other bytes stay until a later write or memset.
    s_Waypoint[slot].u8Status = WPT_STATUS_FREE;
    lowerHighWater(slot);
    // waypointGone reads the database, so inside a batch it runs at commit, after the deferred
    // writes that came before it.
    afterCommit([slot] { waypointGone(slot); });
    recomputeBothDeclutter();
    // bUnlock pairs with the caller's L_MUTEX_LockWait. T_NAV_u16MoveWaypoint passes false because
    // its NavLock scope releases the lock itself.
    if (bUnlock) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        // Queued after the unlock so that, outside a batch, the menu refresh runs without the
        // store lock.
        afterCommit(cursorMenuFollows);
    }
}

// Replaces every group member place holding oldId by newId and writes the
// bodies that changed, so a moved item keeps its groups.
void replaceGroupRefs(U16 oldId, U16 newId)
{
    // Every group body in the table is checked; a body may name oldId in several places, and each
    // is replaced.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        if (s_Waypoint[s].u8Status != WPT_STATUS_GROUP_BODY)
            continue;
        GROUP_SLOT slot;
        // Copied into a GROUP_SLOT view because T_NAV_bSetGroupSlot takes one and rewrites the
        // slot from it.
        memcpy(&slot, &s_Waypoint[s], sizeof slot);
        bool changed = false;
        for (U16& item : slot.body.u16Item)
            if (item == oldId) {
                item = newId;
                changed = true;
            }
        if (changed)
            T_NAV_bSetGroupSlot(s == LAST_WPT ? NAV_ID_ROOT_LOCK_BODY : (U16)(NAV_ID_GROUP_BASE + s), &slot);
    }
}

// Free slot search of a waypoint add; NAV_MAX_WAYPOINTS when none.
U32 findWaypointSlot(bool notShared, S32 margin)
{
    // With marks disabled, shared adds search up from slot 1 and not-shared adds search down from
    // LAST_WPT - 1, so slot 0 and the top slot are never given to a waypoint.
    if (s_bDisableShareLockSeperator) {
        if (!notShared) {
            for (U32 s = 1; s < LAST_WPT; s++)
                if (isFree(s))
                    return s;
        } else {
            for (U32 s = LAST_WPT - 1; s >= 1; s--)
                if (isFree(s))
                    return s;
        }
        return NAV_MAX_WAYPOINTS;
    }
    // margin keeps a gap on each side of the separator. For example, with separator 500 and margin
    // 6, shared adds take slots 0..493 and not-shared adds take slots 506 and up.
    S32 sep = s_nSeperateWaypointIndex;
    if (!notShared) {
        for (S32 s = 0; s < sep - margin && s < (S32)NAV_MAX_WAYPOINTS; s++)
            if (isFree((U32)s))
                return (U32)s;
    } else {
        // Starts below LAST_WPT, which stays out of reach of waypoint adds.
        for (S32 s = (S32)LAST_WPT - 1; s > sep + margin && s >= 0; s--)
            if (isFree((U32)s))
                return (U32)s;
    }
    return NAV_MAX_WAYPOINTS;
}

bool rangeBlocked(S32 margin)
{
    S32 sep = s_nSeperateWaypointIndex;
    // Blocked when either range already reaches within margin of the separator. Zero in the
    // separator or the not-shared mark lifts the block.
    return sep != 0 && s_nMinLockWaypointIndex != 0 &&
           (sep - margin <= s_nMaxShareWaypointIndex || s_nMinLockWaypointIndex <= sep + margin);
}

void applyWideNameRules(WAYPOINT* w)
{
    // In Japanese only a non-empty name is widened; an empty name stays empty.
    unsigned lang = nCurrentLanguage();
    if (lang == LANGUAGE_JAPANESE) {
        if (w->sName[0] != 0)
            U_WSTRING_vReplaceNarrowWithWide(w->sName, sizeof w->sName);
    } else if (lang == LANGUAGE_KOREAN || lang == LANGUAGE_CHINESE_SIMPLIFIED || lang == 25) {
        U_WSTRING_vReplaceNarrowWithWide(w->sName, sizeof w->sName);
        U16 first = (U16)(((U8)w->sName[0] << 8) | (U8)w->sName[1]);
        // A name whose first wide character is not already in 0xFDD0..0xFDFF gets the two bytes
        // 0xFD 0xFF in front.
        if (first < 0xFDD0 || first > 0xFDFF) {
            // Shifts the name right by two bytes. The moved length is the field minus 4, so the
            // last two bytes are written as zero below and the name still ends.
            memmove(w->sName + 2, w->sName, sizeof w->sName - 4);
            w->sName[0] = (char)0xFD;
            w->sName[1] = (char)0xFF;
            w->sName[sizeof w->sName - 2] = 0;
            w->sName[sizeof w->sName - 1] = 0;
        }
    }
}

// In wide mode a name is empty only when its first two-byte character is zero.
bool nameEmpty(const char* s) { return wideMode() ? (s[0] == 0 && s[1] == 0) : s[0] == 0; }

// Writes at once, not through afterCommit, so a name counter restored here is not held back by a
// batch.
void setWaypointCounter(U32 n) { H_DATABASE_bUpdateEverythingU32(FCID_SWID, n, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES); }

const char* defaultWaypointName(bool wide)
{
    // The waypoint manager's name wins when installed, in the width the current language needs.
    if (wide && s_services.pfnGetDefaultWaypointNameForUNICODE)
        return s_services.pfnGetDefaultWaypointNameForUNICODE();
    if (!wide && s_services.pfnGetDefaultWaypointName)
        return s_services.pfnGetDefaultWaypointName();
    // Without the waypoint manager: the next counter value, stored in "SWID".
    static char name[16];
    // The counter runs past the highest number any automatic name already uses. Past 99999 it
    // wraps to 1. For example, a highest number of 41 gives "WP042".
    S32 n = T_NAV_s32GetMaxWayPointCounter() + 1;
    if (n > 99999)
        n = 1;
    // Updates "SWID" at once, so the caller records the old value beforehand to give the name
    // back.
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, (U32)n, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
    char narrow[12];
    // In wide mode the "WP" prefix is left off and only the three or more digits are widened.
    snprintf(narrow, sizeof narrow, wide ? "%03u" : "WP%03u", (unsigned)n % 100000u);
    if (wide)
        U_WSTRING_vAscii2Unicode(name, narrow, 12, TRUE);
    else
        snprintf(name, sizeof name, "%s", narrow);
    // A static buffer: the next call overwrites it, so the caller copies the name out at once.
    return name;
}

} // namespace

// ---------------------------------------------------------------- services

void T_NAV_vSetServices(const T_NAV_SERVICES* pServices)
{
    // Swapped under the store lock so a task holding the lock never sees a half-copied table; NULL
    // resets every entry to empty.
    NavLock lock;
    if (pServices)
        s_services = *pServices;
    else
        s_services = T_NAV_SERVICES{};
}

// The live table, so later changes through T_NAV_vSetServices show through the returned pointer.
const T_NAV_SERVICES* T_NAV_pGetServices(void) { return &s_services; }

// Installed at start-up, before the tasks that use the store run.
void T_NAV_TWR_vSetGroupServices(const T_NAV_TWR_GROUP_SERVICES* pServices)
{
    // Not locked, which is why installation must come before other tasks use the store.
    s_groups = pServices ? *pServices : T_NAV_TWR_GROUP_SERVICES{};
}

void T_NAV_TWR_vSetRecordServices(const T_NAV_TWR_RECORD_SERVICES* pServices)
{
    s_records = pServices ? *pServices : T_NAV_TWR_RECORD_SERVICES{};
}

// ---------------------------------------------------------------- slot store

WAYPOINT* T_NAV_pGetWaypoint(U32 nIndex)
{
    // No lock is taken, and the pointer gives direct access into the table for as long as the
    // caller keeps it.
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return NULL;
    WAYPOINT* w = &s_Waypoint[nIndex];
    // Only waypoint and group header records have display names; body and reserved slots hold
    // other data in the name bytes.
    if (w->u8Status != WPT_STATUS_FREE && w->u8Status != WPT_STATUS_GROUP_BODY && w->u8Status != WPT_STATUS_RESERVED)
        displayName(w->sName, sizeof w->sName);
    return w;
}

void T_NAV_vCopyWaypoint(U32 nIndex, WAYPOINT* pWaypoint)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || pWaypoint == NULL)
        return;
    NavLock lock;
    *pWaypoint = s_Waypoint[nIndex];
}

void T_NAV_vCopyWaypointName(U32 nIndex, char* sName, U32 nLimit)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || sName == NULL || nLimit == 0)
        return;
    {
        NavLock lock;
        // For example, nLimit 8 copies 8 name bytes and ends at byte 7. nLimit 20 copies the whole
        // 12-byte name and ends at byte 12.
        U32 n = std::min<U32>(nLimit, sizeof s_Waypoint[nIndex].sName);
        memcpy(sName, s_Waypoint[nIndex].sName, n);
        if (n < nLimit)
            sName[n] = 0;
        sName[nLimit - 1] = 0;
    }
    // Widened within the caller's buffer, never past it.
    if (wideMode() && !U_WSTRING_bReadsAsWide(sName))
        U_WSTRING_vReplaceNarrowWithWide(sName, nLimit);
}

void T_NAV_vCopyWaypointPoint(U32 nIndex, POINT* ppt)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || ppt == NULL)
        return;
    NavLock lock;
    *ppt = s_Waypoint[nIndex].pt;
}

U8 T_NAV_u8GetWaypointIcon(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return 0;
    NavLock lock;
    return s_Waypoint[nIndex].u8Icon;
}

ROUTE* T_NAV_pGetRoute(U32 nIndex)
{
    if (nIndex >= NAV_MAX_ROUTES)
        return NULL;
    // Like T_NAV_pGetWaypoint, this widens the stored name in place before handing out the
    // pointer.
    displayName(s_Route[nIndex].sName, sizeof s_Route[nIndex].sName);
    return &s_Route[nIndex];
}

void T_NAV_vCopyRoute(U32 nIndex, ROUTE* pRoute)
{
    if (nIndex >= NAV_MAX_ROUTES || pRoute == NULL)
        return;
    NavLock lock;
    *pRoute = s_Route[nIndex];
}

TRACK_HEADER* T_NAV_pGetTrackHeader(U32 nIndex)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return NULL;
    displayName(s_TrackHeader[nIndex].sName, sizeof s_TrackHeader[nIndex].sName);
    return &s_TrackHeader[nIndex];
}

void T_NAV_vCopyTrackInfo(U32 nIndex, char* sName, U32 nLimit, U16* pu16Count, U32* pu32DateTime)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return;
    NavLock lock;
    const TRACK_HEADER& h = s_TrackHeader[nIndex];
    // The name copy follows the rules of T_NAV_vCopyWaypointName but is never widened; count and
    // date are copied only when asked for.
    if (sName != NULL && nLimit > 0) {
        U32 n = std::min<U32>(nLimit, sizeof h.sName);
        memcpy(sName, h.sName, n);
        if (n < nLimit)
            sName[n] = 0;
        sName[nLimit - 1] = 0;
    }
    if (pu16Count)
        *pu16Count = h.u16Count;
    if (pu32DateTime)
        *pu32DateTime = h.u32DateTime;
}

GROUP_SLOT* T_NAV_pGetGroupSlot(U16 id)
{
    // Returns NULL for ids that map outside the table and for slots not holding a group or
    // reservation.
    U32 slot = NAV_u32GroupSlot(id);
    if (slot >= NAV_MAX_WAYPOINTS)
        return NULL;
    U8 st = s_Waypoint[slot].u8Status;
    if (!isGroupStatus(st) && st != WPT_STATUS_RESERVED)
        return NULL;
    // A group slot shares the waypoint slot's bytes, so the view is a cast over the same storage.
    return reinterpret_cast<GROUP_SLOT*>(&s_Waypoint[slot]);
}

BOOLEAN T_NAV_bSetGroupSlot(U16 id, const GROUP_SLOT* pGroupSlot)
{
    if (pGroupSlot == NULL)
        return FALSE;
    U32 slot = NAV_u32GroupSlot(id);
    // A note for the user, not a log line: an out-of-range id is reported as a group error.
    if (slot >= NAV_MAX_WAYPOINTS) {
        groupNote("Set Group Slot ERR: SLOT INDEX INVALID !!!");
        return FALSE;
    }
    U16 second = pGroupSlot->body.u16NextIndex;
    // A body whose next link points to its own slot would make chain walks loop, so it is refused
    // before anything changes.
    if (NAV_bIsGroupId(second) && NAV_u32GroupSlot(second) == slot) {
        groupNote("Set Group Slot ERR: SLOT LINK ITSELF !!!");
        return FALSE;
    }
    U8 st = pGroupSlot->header.u8Status;
    if (!isGroupStatus(st))
        return FALSE;
    NavLock lock;
    // Memory takes the whole slot before the flash write, and the hash stays 0 as it does for
    // every group slot.
    memcpy(&s_Waypoint[slot], pGroupSlot, sizeof(WAYPOINT));
    s_WaypointHashTable[slot] = 0;
    if (!T_NAV_NVRAM_vSaveWaypoint(&s_Waypoint[slot], (U16)slot, FALSE)) {
        flashNote();
        return FALSE;
    }
    return TRUE;
}

U16 T_NAV_nAllocGroupSlot(BOOLEAN bNotShared)
{
    NavLock lock;
    U32 slot = NAV_MAX_WAYPOINTS;
    if (!s_bDisableShareLockSeperator) {
        // Two tries. The second runs after a full mark recomputation with moves, because adds
        // since the last scan may have left the separator on a mark.
        for (int attempt = 0; attempt < 2 && slot == NAV_MAX_WAYPOINTS; attempt++) {
            S32 sep = s_nSeperateWaypointIndex;
            if (attempt == 1 || sep == s_nMaxShareWaypointIndex || sep == s_nMinLockWaypointIndex)
                T_NAV_TWR_vStatisticWaypointStore(FALSE);
            sep = s_nSeperateWaypointIndex;
            // A separator sitting on either mark after the recomputation means the ranges touch,
            // and that try finds no slot.
            if (sep != 0 && s_nMinLockWaypointIndex != 0 &&
                (sep == s_nMaxShareWaypointIndex || sep == s_nMinLockWaypointIndex))
                continue;
            if (!bNotShared) {
                for (S32 s = 0; s <= sep - 1; s++)
                    if (isFree((U32)s)) {
                        slot = (U32)s;
                        break;
                    }
            } else {
                // Not-shared groups may take LAST_WPT itself, unlike waypoints.
                for (S32 s = (S32)LAST_WPT; s >= sep + 1 && s >= 0; s--)
                    if (isFree((U32)s)) {
                        slot = (U32)s;
                        break;
                    }
            }
        }
    } else {
        if (!bNotShared) {
            for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
                if (isFree(s)) {
                    slot = s;
                    break;
                }
        } else {
            for (S32 s = (S32)LAST_WPT; s >= 0; s--)
                if (isFree((U32)s)) {
                    slot = (U32)s;
                    break;
                }
        }
        // With marks disabled, slot 0 and the top slot are never handed out.
        if (slot < 1 || slot > LAST_WPT - 1)
            slot = NAV_MAX_WAYPOINTS;
    }
    if (slot >= NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    memset(&s_Waypoint[slot], 0, sizeof(WAYPOINT));
    // Reserved until T_NAV_bSetGroupSlot fills it; nothing goes to flash before then.
    s_Waypoint[slot].u8Status = WPT_STATUS_RESERVED;
    s_WaypointHashTable[slot] = 0;
    // Unlike waypoint adds, a group slot moves the marks at once, so later adds see the range it
    // took.
    if (bNotShared) {
        s_Waypoint[slot].bWpNotShared = 1;
        if (s_nMinLockWaypointIndex == 0 || s_nMinLockWaypointIndex > (S32)slot)
            s_nMinLockWaypointIndex = (S32)slot;
    } else {
        raiseHighWater(slot);
        if (s_nMaxShareWaypointIndex < (S32)slot)
            s_nMaxShareWaypointIndex = (S32)slot;
    }
    if (!s_bDisableShareLockSeperator) {
        // Once both values are set, the separator goes to the midpoint; before that it follows the
        // shared mark.
        if (s_nSeperateWaypointIndex != 0 && s_nMinLockWaypointIndex != 0)
            s_nSeperateWaypointIndex = (s_nMinLockWaypointIndex + s_nMaxShareWaypointIndex) / 2;
        else
            s_nSeperateWaypointIndex = s_nMaxShareWaypointIndex;
    }
    // The caller gets a group id, not a slot; NAV_u32GroupSlot turns it back.
    return (U16)(NAV_ID_GROUP_BASE + slot);
}

void T_NAV_vFreeGroupSlot(U16 id)
{
    U32 slot = NAV_u32GroupSlot(id);
    if (slot >= NAV_MAX_WAYPOINTS)
        return;
    NavLock lock;
    U8 st = s_Waypoint[slot].u8Status;
    // Waypoint slots are left alone; only groups and reservations are freed here.
    if (!isGroupStatus(st) && st != WPT_STATUS_RESERVED)
        return;
    memset(&s_Waypoint[slot], 0, sizeof(WAYPOINT));
    s_WaypointHashTable[slot] = 0;
    lowerHighWater(slot);
    // TRUE asks the flash module to override point of sale, as a group slot deletion always does.
    if (!T_NAV_NVRAM_vDeleteWaypoint((U16)slot, TRUE))
        flashNote();
}

void T_NAV_vDeleteGpWpSlot(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return;
    NavLock lock;
    // Clears the slot whatever its status and always removes its file.
    memset(&s_Waypoint[nIndex], 0, sizeof(WAYPOINT));
    s_WaypointHashTable[nIndex] = 0;
    lowerHighWater(nIndex);
    if (!T_NAV_NVRAM_vDeleteWaypoint((U16)nIndex, TRUE))
        flashNote();
}

BOOLEAN T_NAV_bIsNotSharedLinkEX(const NAV_DATA_SPACE* pData, U16 id)
{
    // A NULL image reads the store's own tables; an image is bounded by its own counts.
    const WAYPOINT* wpts = pData ? pData->pWaypoint : s_Waypoint;
    const ROUTE* routes = pData ? pData->pRoute : s_Route;
    U32 nWpts = pData ? pData->u16WaypointCount : NAV_MAX_WAYPOINTS;
    U32 nRoutes = pData ? pData->u16RouteCount : NAV_MAX_ROUTES;
    if (NAV_bIsWaypointId(id) || NAV_bIsGroupId(id)) {
        // Waypoint ids are slots themselves; group ids map through NAV_u32GroupSlot.
        U32 slot = NAV_bIsWaypointId(id) ? id : NAV_u32GroupSlot(id);
        return wpts != NULL && slot < nWpts && wpts[slot].bWpNotShared ? TRUE : FALSE;
    }
    if (NAV_bIsRouteId(id)) {
        U32 r = NAV_u32RouteIndex(id);
        return routes != NULL && r < nRoutes && routes[r].bRtNotShared ? TRUE : FALSE;
    }
    return FALSE;
}

BOOLEAN T_NAV_bIsNotSharedLink(U16 id) { return T_NAV_bIsNotSharedLinkEX(NULL, id); }

S16 T_NAV_s16GetMaxShareWaypointIndex(void) { return (S16)s_nMaxShareWaypointIndex; }
S16 T_NAV_s16GetMinLockWaypointIndex(void) { return (S16)s_nMinLockWaypointIndex; }
S16 T_NAV_s16GetSeperateWaypointIndex(void) { return (S16)s_nSeperateWaypointIndex; }
S16 T_NAV_s16GetMaxShareRouteIndex(void) { return s_nMaxShareRouteIndex; }
S16 T_NAV_s16GetMinLockRouteIndex(void) { return s_nMinLockRouteIndex; }
S16 T_NAV_s16GetSeperateRouteIndex(void) { return s_nSeperateRouteIndex; }

BOOLEAN T_NAV_TWR_bDisableShareLockSeperator(BOOLEAN bDisable)
{
    s_bDisableShareLockSeperator = bDisable;
    // Always TRUE: the setting simply takes effect for the next search.
    return TRUE;
}

// A mark of 0 or below reads as 0.
U16 T_NAV_TWR_u16GetMaxUsedWaypoint(void) { return s_nMaxUsedWaypointIndex < 1 ? 0 : (U16)s_nMaxUsedWaypointIndex; }

S32 T_NAV_TWR_nGetWaypointCount(void)
{
    NavLock lock;
    S32 n = 0;
    for (const WAYPOINT& w : s_Waypoint)
        n += isStored(w.u8Status);
    return n;
}

S32 T_NAV_TWR_nGetGroupVisibleCount(void)
{
    NavLock lock;
    S32 n = 0;
    for (const WAYPOINT& w : s_Waypoint)
        n += w.u8Status == WPT_STATUS_GROUP_HEADER;
    return n;
}

S32 T_NAV_TWR_nGetGroupTotalCount(void)
{
    NavLock lock;
    S32 n = 0;
    for (const WAYPOINT& w : s_Waypoint)
        n += isGroupStatus(w.u8Status);
    return n;
}

// Start with *pnIndex at -1. Each call advances first, so the first call yields slot 0, and the
// walk ends at the high-water mark with FALSE. Free slots are returned too.
BOOLEAN T_NAV_bScanWaypoints(S32* pnIndex, WAYPOINT** ppWaypoint, BOOLEAN /*bOnlyScanRemote*/)
{
    (*pnIndex)++;
    if (*pnIndex < 0 || *pnIndex >= hwm())
        return FALSE;
    *ppWaypoint = &s_Waypoint[*pnIndex];
    return TRUE;
}

BOOLEAN T_NAV_bScanRoutes(S32* pnIndex, ROUTE** ppRoute)
{
    (*pnIndex)++;
    // Every route slot is visited, used or not.
    if (*pnIndex < 0 || *pnIndex >= (S32)NAV_MAX_ROUTES)
        return FALSE;
    *ppRoute = &s_Route[*pnIndex];
    return TRUE;
}

// ---------------------------------------------------------------- waypoints

U16 T_NAV_u16WaypointAddResult(const WAYPOINT* pWaypoint, BOOLEAN bImport, NAV_ADD_RESULT* peResult)
{
    NAV_ADD_RESULT ignored;
    NAV_ADD_RESULT& result = peResult != NULL ? *peResult : ignored;
    // INVALID until the input passes, then FULL until a slot is found, so each return path reports
    // its cause.
    result = NAV_ADD_INVALID;
    if (pWaypoint == NULL)
        return NAV_ID_NONE;
    U8 st = pWaypoint->u8Status;
    if (!isWaypointStatus(st))
        return NAV_ID_NONE;
    result = NAV_ADD_FULL;
    // MOB waypoints may use the slots right next to the separator. The other kinds keep a margin
    // of 6, so a man-overboard add still finds room when ordinary adds do not.
    S32 margin = st == WPT_STATUS_MOB ? 0 : 6;
    bool notShared = pWaypoint->bWpNotShared != 0;
    NavLock lock;
    U32 slot = NAV_MAX_WAYPOINTS;
    for (int attempt = 0; attempt < 2 && slot == NAV_MAX_WAYPOINTS; attempt++) {
        // With marks disabled the loop runs once, without recomputation.
        if (!s_bDisableShareLockSeperator) {
            S32 sep = s_nSeperateWaypointIndex;
            // A range that has run full gets one recomputation: the marks are
            // not moved by adds, so the separator may be stale.
            if (attempt == 1 || sep - margin == s_nMaxShareWaypointIndex || sep + margin == s_nMinLockWaypointIndex)
                T_NAV_TWR_vStatisticWaypointStore(FALSE);
            // Still blocked after the recomputation on the second try: no search, and the loop
            // ends with no slot.
            if (rangeBlocked(margin))
                continue;
        }
        slot = findWaypointSlot(notShared, margin);
        if (s_bDisableShareLockSeperator)
            break;
    }
    if (slot >= NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    WAYPOINT& w = s_Waypoint[slot];
    // The whole record is copied, status included, before the name rules change it.
    w = *pWaypoint;
    // The name counter as it was, for an add refused after naming.
    bool named = false;
    const U32 counter = fetchU32(FCID_SWID, 0);
    if (!bImport) {
        // Imported waypoints keep their name as given; only a user add gets an automatic name or
        // the wide rules.
        if (nameEmpty(w.sName)) {
            // A name given inside a batch that is put back is free again.
            T_NAV_TWR_vOnRollback(setWaypointCounter, counter);
            const char* name = defaultWaypointName(wideMode());
            if (name == NULL) {
                // The name counter has run out: no name, no waypoint.
                memset(&w, 0, sizeof w);
                return NAV_ID_NONE;
            }
            named = true;
            memcpy(w.sName, name, sizeof w.sName);
            endName(w.sName, sizeof w.sName);
        } else {
            applyWideNameRules(&w);
        }
    }
    if (w.u32DateTime == 0)
        w.u32DateTime = dateNow();
    // Saved so a refused write can lower the mark back. lowerHighWater would not undo a raise that
    // jumped past free slots.
    S32 oldHwm = s_nMaxUsedWaypointIndex;
    raiseHighWater(slot);
    result = NAV_ADD_DONE;
    // Temporary waypoints get no file; they live only in memory.
    if (isStored(st)) {
        if (!T_NAV_NVRAM_vSaveWaypoint(&w, (U16)slot, FALSE)) {
            flashNote();
            if (st == WPT_STATUS_MOB) {
                // Man overboard goes on whatever the flash does: the
                // waypoint is kept and written once flash takes changes.
                result = NAV_ADD_KEPT;
                keepForRetry(slot);
            } else {
                // Not in flash: refuse rather than keep what a restart
                // loses; its name is free again.
                memset(&w, 0, sizeof w);
                // The slot and the high-water mark return to how they were before this add.
                s_nMaxUsedWaypointIndex = oldHwm;
                if (named)
                    setWaypointCounter(counter);
                result = NAV_ADD_UNSAVED;
                return NAV_ID_NONE;
            }
        }
        // The "CLWC" update is only done while the all-models flag is set;
        // s_bTemporarilyDisableCLWCUpdate is not read here.
        if (s_bTemporarilyEnableCLWCUpdateForAllModels)
            setLast(s_clwcBefore, FCID_CLWC, slot);
    }
    if (named)
        s_lastNamed = {slot, counter, fetchU32(FCID_SWID, 0)};
    setHash(slot);
    if (!s_bMultiWaypointAddDelete) {
        // The new slot starts without a neighbour; declutterAdd then measures it against every
        // source.
        s_bDeclutterWaypoints[slot] = DECLUTTER_NONE;
        s_bDeclutterWaypointsLeft[slot] = DECLUTTER_NONE;
        if (declutterSource(slot))
            declutterAdd(slot);
    }
    return (U16)slot;
}

U16 T_NAV_u16WaypointAdd(const WAYPOINT* pWaypoint, BOOLEAN bImport, BOOLEAN /*bFromGateway*/)
{
    return T_NAV_u16WaypointAddResult(pWaypoint, bImport, NULL);
}

U16 T_NAV_nAddWaypoint(const WAYPOINT* pWaypoint, BOOLEAN bImport) { return T_NAV_u16WaypointAdd(pWaypoint, bImport, FALSE); }

BOOLEAN T_NAV_bStoreSlotRecord(U32 nIndex, const WAYPOINT* pRecord, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || pRecord == NULL)
        return FALSE;
    NavLock lock;
    // Memory takes the record before the write and keeps it even if flash refuses; the flash
    // result is what is returned.
    s_Waypoint[nIndex] = *pRecord;
    raiseHighWater(nIndex);
    BOOLEAN ok = T_NAV_NVRAM_vSaveWaypoint(&s_Waypoint[nIndex], (U16)nIndex, bOverridePointOfSale);
    if (!ok)
        flashNote();
    // The hash follows memory, so a refused write still rehashes the slot.
    setHash(nIndex);
    return ok;
}

BOOLEAN T_NAV_vSaveWaypoint(U32 nIndex, const WAYPOINT* pWaypoint, BOOLEAN bOverridePointOfSale, BOOLEAN /*bFromGateway*/)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || pWaypoint == NULL)
        return FALSE;
    NavLock lock;
    WAYPOINT w = *pWaypoint;
    // Anything but MOB is stored as STORED, so a temporary saved this way becomes permanent.
    if (w.u8Status != WPT_STATUS_MOB)
        w.u8Status = WPT_STATUS_STORED;
    // Memory changes once flash holds the change: a refused save leaves
    // the waypoint as flash keeps it.
    if (!T_NAV_NVRAM_vSaveWaypoint(&w, (U16)nIndex, bOverridePointOfSale)) {
        flashNote();
        return FALSE;
    }
    s_Waypoint[nIndex] = w;
    raiseHighWater(nIndex);
    setHash(nIndex);
    return TRUE;
}

BOOLEAN T_NAV_bDeleteWaypoint(U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || isFree(nIndex))
        return FALSE;
    // Locked by hand because processWaypointDeletion releases it once the tables are updated.
    L_MUTEX_LockWait(RES_NAV_DATA);
    U8 st = s_Waypoint[nIndex].u8Status;
    if (isStored(st)) {
        // A file that cannot be removed still loses its slot in memory; only a note is shown.
        s_WaypointHashTable[nIndex] = 0;
        if (!T_NAV_NVRAM_vDeleteWaypoint((U16)nIndex, bOverridePointOfSale))
            flashNote();
        // Gone: it waits for no link (a listing that stays names a free slot,
        // which the next start drops).
        const U16 id = (U16)nIndex;
        if (T_NAV_NVRAM_bIsUnlinked(id))
            T_NAV_NVRAM_bSetUnlinked(&id, 1, FALSE);
        processWaypointDeletion(nIndex, true);
        return TRUE;
    }
    // Temporary slots are freed too, but the answer is FALSE because no file was removed.
    processWaypointDeletion(nIndex, true);
    return FALSE;
}

static BOOLEAN removeTemporary(U32 nIndex, bool declutter)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return FALSE;
    NavLock lock;
    // Only temporaries are removed here, and nothing touches flash because they have no file.
    if (s_Waypoint[nIndex].u8Status != WPT_STATUS_TEMPORARY)
        return FALSE;
    // The high-water mark and the hash stay; a temporary's hash is already 0 after
    // T_NAV_vMakeWaypointTemporary.
    memset(&s_Waypoint[nIndex], 0, sizeof(WAYPOINT));
    if (declutter)
        recomputeBothDeclutter();
    return TRUE;
}

// The clear variant rescans the declutter tables; the delete variant leaves them for the caller.
BOOLEAN T_NAV_bClearTemporaryWaypoint(U32 nIndex) { return removeTemporary(nIndex, true); }
BOOLEAN T_NAV_bDeleteTemporaryWaypoint(U32 nIndex) { return removeTemporary(nIndex, false); }

void T_NAV_vMakeWaypointPermanent(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return;
    NavLock lock;
    WAYPOINT& w = s_Waypoint[nIndex];
    if (w.u8Status != WPT_STATUS_TEMPORARY)
        return;
    // Status changes first, because the written record must carry STORED.
    w.u8Status = WPT_STATUS_STORED;
    if (!T_NAV_NVRAM_vSaveWaypoint(&w, (U16)nIndex, FALSE)) {
        // Not on flash: a restart would lose it, so it is no stored one.
        w.u8Status = WPT_STATUS_TEMPORARY;
        flashNote();
        return;
    }
    setHash(nIndex);
}

void T_NAV_vMakeWaypointTemporary(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return;
    NavLock lock;
    WAYPOINT& w = s_Waypoint[nIndex];
    if (w.u8Status != WPT_STATUS_STORED)
        return;
    w.u8Status = WPT_STATUS_TEMPORARY;
    // Its hash goes to 0 as soon as it stops being stored, whatever happens to the file.
    s_WaypointHashTable[nIndex] = 0;
    // A file that stays is named by no group: the next start sweeps it.
    if (!T_NAV_NVRAM_vDeleteWaypoint((U16)nIndex, FALSE))
        flashNote();
}

void T_NAV_TWR_vTakeBackWaypointAdd(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS)
        return;
    NavLock lock;
    // The name is free again unless another add has named one since.
    if (s_lastNamed.slot == nIndex && fetchU32(FCID_SWID, 0) == s_lastNamed.after)
        setWaypointCounter(s_lastNamed.before);
    // Forgotten either way; a second take-back does nothing to the counter.
    s_lastNamed.slot = NAV_MAX_WAYPOINTS;
    // Called while already holding the store lock, which T_NAV_bDeleteWaypoint takes again.
    T_NAV_bDeleteWaypoint(nIndex, FALSE);
    putLastBack(s_clwcBefore, FCID_CLWC, nIndex);
}

void T_NAV_TWR_vTakeBackRouteAdd(U32 nIndex)
{
    if (nIndex >= NAV_MAX_ROUTES)
        return;
    // The route is deleted first; putLastBack then queues the "CLRT" restore after the route
    // deletion's own deferred menu check.
    NavLock lock;
    T_NAV_bDeleteRoute(nIndex, FALSE);
    putLastBack(s_clrtBefore, FCID_CLRT, nIndex);
}

void T_NAV_TWR_vKeepUnlinkedWaypoint(U32 nIndex)
{
    NavLock lock;
    // Only MOB waypoints are kept for retry; other kinds are ignored.
    if (nIndex >= NAV_MAX_WAYPOINTS || s_Waypoint[nIndex].u8Status != WPT_STATUS_MOB)
        return;
    keepForRetry(nIndex);
    // On flash it now lies in no group, as one the boater deleted would: the
    // list tells the next start to link it. Without the list it is kept in
    // memory and tried again.
    const U16 id = (U16)nIndex;
    // A listing failure is only logged; the waypoint stays kept in memory for the next retry.
    if (!T_NAV_NVRAM_bSetUnlinked(&id, 1, TRUE))
        log_me("nav store: man-overboard waypoint %u could not be listed as waiting for its link\n", (unsigned)nIndex);
}

BOOLEAN T_NAV_TWR_bKeptForRetry(U32 nIndex)
{
    NavLock lock;
    // Answers from memory only; the unlinked listing on flash is not checked.
    return std::find(s_kept.begin(), s_kept.end(), nIndex) != s_kept.end() ? TRUE : FALSE;
}

namespace {

// Writes again, from memory, every group whose bodies name `id`: its header
// and its whole chain, so that flash leads from the group to the item.
// FALSE when a write failed; *pNamed tells whether any group names it.
bool writeGroupsNaming(U16 id, bool* pNamed)
{
    *pNamed = false;
    // ok collects every group's result; one failed write does not stop the other groups being
    // rewritten.
    bool ok = true;
    for (U32 h = 0; h < NAV_MAX_WAYPOINTS; h++) {
        if (s_Waypoint[h].u8Status != WPT_STATUS_GROUP_HEADER)
            continue;
        GROUP_SLOT g;
        memcpy(&g, &s_Waypoint[h], sizeof g);
        // The chain starts with the header slot itself, so the header is rewritten along with its
        // bodies.
        std::vector<U32> chain{h};
        bool names = false;
        // A slot that is no body, or one met before, ends the chain.
        for (U16 b = g.header.u16FirstBodyIndex; NAV_bIsGroupId(b); b = g.body.u16NextIndex) {
            const U32 s = NAV_u32GroupSlot(b);
            const bool met = std::find(chain.begin(), chain.end(), s) != chain.end();
            if (met || s_Waypoint[s].u8Status != WPT_STATUS_GROUP_BODY)
                break;
            memcpy(&g, &s_Waypoint[s], sizeof g);
            chain.push_back(s);
            // Records whether any body names the item; the walk continues so the whole chain is
            // collected for rewriting.
            names |= std::find(std::begin(g.body.u16Item), std::end(g.body.u16Item), id) != std::end(g.body.u16Item);
        }
        if (!names)
            continue;
        *pNamed = true;
        for (U32 s : chain)
            ok = T_NAV_NVRAM_vSaveWaypoint(&s_Waypoint[s], (U16)s, FALSE) && ok;
    }
    return ok;
}

} // namespace

BOOLEAN T_NAV_TWR_bSaveKeptWaypoints(BOOLEAN (*pfnLink)(U16 nIndex))
{
    NavLock lock;
    // An open batch reaches flash as a whole: the next round writes them.
    if (s_pBatchImage != NULL)
        return s_kept.empty() ? TRUE : FALSE;
    s_bQuietNotes = true;
    // erase_if drops a slot when the lambda returns true, meaning saved or no longer a MOB
    // waypoint; false keeps it for the next call.
    std::erase_if(s_kept, [pfnLink](U32 slot) {
        // Deleted since (or replaced by what its own change wrote).
        if (s_Waypoint[slot].u8Status != WPT_STATUS_MOB)
            return true;
        bool named = false;
        // The record goes first, then every group chain naming it, so flash can reach it from its
        // groups.
        if (!T_NAV_NVRAM_vSaveWaypoint(&s_Waypoint[slot], (U16)slot, FALSE) || !writeGroupsNaming((U16)slot, &named))
            return false;
        // One no group holds would be collected: it is linked now that
        // flash takes changes, or tried again.
        if (!named && pfnLink != NULL && !pfnLink((U16)slot))
            return false;
        // Linked: it waits no more (a listing that stays only makes a start
        // find it linked already).
        const U16 id = (U16)slot;
        // The result is not checked; the next line logs success either way.
        T_NAV_NVRAM_bSetUnlinked(&id, 1, FALSE);
        log_me("nav store: man-overboard waypoint %u saved\n", (unsigned)slot);
        return true;
    });
    s_bQuietNotes = false;
    // TRUE only when every kept waypoint has been saved or dropped.
    return s_kept.empty() ? TRUE : FALSE;
}

void T_NAV_TWR_vNoteNotSaved(void) { flashNote(); }

void T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(BOOLEAN bEnable) { s_bTemporarilyEnableCLWCUpdateForAllModels = bEnable; }
void T_NAV_TWR_vTemporarilyDisableCLWCUpdate(BOOLEAN bDisable) { s_bTemporarilyDisableCLWCUpdate = bDisable; }

BOOLEAN T_NAV_bConvertW2NforWaypointName(char* pString, int nIndex)
{
    if (pString == NULL || nIndex < 0 || nIndex >= (int)NAV_MAX_WAYPOINTS)
        return FALSE;
    const char* name = s_Waypoint[nIndex].sName;
    if (nameEmpty(name))
        return FALSE;
    // The narrow path: a name outside a wide language, or one not stored wide. It must be fully
    // digits from its third byte on, such as "WP042"; "WP4A2" fails.
    if (!wideMode() || !U_WSTRING_bReadsAsWide(name)) {
        size_t len = strnlen(name, sizeof s_Waypoint[nIndex].sName);
        if (len >= sizeof s_Waypoint[nIndex].sName)
            return FALSE; // unterminated: not a name of ours
        for (size_t i = 2; i < len; i++)
            if (name[i] < '0' || name[i] > '9')
                return FALSE;
        memcpy(pString, name, len + 1);
        return TRUE;
    }
    bool japanese = nCurrentLanguage() == LANGUAGE_JAPANESE;
    // Japanese automatic names start with digits; other wide names have one prefix character,
    // which is skipped.
    size_t firstDigit = japanese ? 0 : 1;
    // Checks up to three wide characters and stops early at a zero character, so "WP1" passes on
    // its first digit alone.
    for (size_t c = firstDigit; c < firstDigit + 3 && 2 * c + 1 < 12; c++) {
        U16 u = (U16)(((U8)name[2 * c] << 8) | (U8)name[2 * c + 1]);
        if (u == 0)
            break;
        if (u < 0x30 || u > 0x39)
            return FALSE;
    }
    // The whole 12-byte field is turned into ASCII in the caller's buffer, which must hold the
    // result.
    U_WSTRING_vUnicode2Ascii(pString, name, 12, TRUE);
    return TRUE;
}

namespace {

// The counter number an automatic name stands for: the number after "WP"
// or "IC", 1 for any other automatic name or a number above 9999; -1 when
// the slot's name is not an automatic one.
S32 autoNameNumber(S32 slot)
{
    char buf[16];
    if (!T_NAV_bConvertW2NforWaypointName(buf, slot))
        return -1;
    int n = 0;
    // For example, "WP042" gives 42 and "IC7" gives 7; an all-digit name such as "12345" gives 1.
    if (sscanf(buf, "WP%010d", &n) != 1 && sscanf(buf, "IC%010d", &n) != 1)
        n = 1;
    // "WP12345" would give 12345, but anything above 9999 counts as 1.
    return n > 9999 ? 1 : (S32)n;
}

} // namespace

S32 T_NAV_s32GetMaxWayPointCounter(void)
{
    // "SWID" is the floor, so a counter never drops below what it already reached.
    S32 best = (S32)fetchU32(FCID_SWID, 0);
    S32 top = hwm();
    for (S32 i = 0; i < top; i++)
        if (isWaypointStatus(s_Waypoint[i].u8Status))
            best = std::max(best, autoNameNumber(i));
    return best;
}

U16 T_NAV_nFindNearbyWaypoint(POINT ptMM, S32 nWidthMM, S32 nLengthMM, U16 /*nDirection*/)
{
    NavLock lock;
    // The box is a square of half-size max(width, length) around the point; the direction argument
    // is unused.
    S64 h = std::max(nWidthMM, nLengthMM);
    // One more than the largest distance the box allows, so any waypoint inside the box wins the
    // first comparison.
    S64 best = 2 * h + 1;
    U16 winner = NAV_ID_NONE;
    S32 top = hwm();
    for (S32 i = 0; i < top; i++) {
        if (isFree((U32)i) || !isWaypointStatus(s_Waypoint[i].u8Status))
            continue;
        S64 dx = (S64)s_Waypoint[i].pt.x - ptMM.x;
        // A gap of 20038301 or more either way is brought back by one world width, so waypoints
        // across the date line count as near.
        if (dx >= 20038301)
            dx -= NAV_WORLD_WIDTH_MM;
        else if (dx <= -20038301)
            dx += NAV_WORLD_WIDTH_MM;
        S64 dy = (S64)s_Waypoint[i].pt.y - ptMM.y;
        if (dx < -h || dx > h || dy < -h || dy > h)
            continue;
        // Ranked by the sum of the axis distances; ties keep the lower slot, as only a strictly
        // smaller score replaces.
        S64 score = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (score < best) {
            best = score;
            winner = (U16)i;
        }
    }
    return winner;
}

U16 T_NAV_nFindWaypointAtPosition(POINT ptMM, BOOLEAN /*bIncludeNonLocalWaypoints*/)
{
    NavLock lock;
    S32 top = hwm();
    for (S32 i = 0; i < top; i++)
        if (isWaypointStatus(s_Waypoint[i].u8Status) && s_Waypoint[i].pt.x == ptMM.x && s_Waypoint[i].pt.y == ptMM.y)
            return (U16)i;
    return NAV_ID_NONE;
}

BOOLEAN T_NAV_bFindNearbyAisTarget(const POINT* ptMM, float fMaxDistNM, ais_DeviceInfo** ppAisInfo)
{
    if (ppAisInfo == NULL)
        return FALSE;
    *ppAisInfo = NULL;
    U32 on = 0;
    BOOLEAN valid = FALSE;
    POSITION from;
    // Needs "SAIS" present, valid and non-zero, and a point that converts to degrees.
    if (ptMM == NULL || !H_DATABASE_bFetchU32(FCID_SAIS, &on, &valid, NULL) || !valid || on == 0 ||
        !NV_bSucceeded(nv_MeterToDegr(ptMM, &from)))
        return FALSE;
    double limit = fMaxDistNM;
    ais_DeviceInfo* pInfo = NULL;
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &pInfo); i++) {
        const aisTargetINFO& t = pInfo->aisInfo;
        // Only valid targets with a valid ship-position flag are measured.
        if (!t.validTarget || !t.validityFlag[SHIPPOS_FLAG_INDEX])
            continue;
        POSITION at{t.Latitude, t.Longitude};
        POINT pt;
        double angle = 0.0, dist = 0.0;
        if (!NV_bSucceeded(nv_DegrToMeter(&at, &pt)) || !NV_bSucceeded(nv_RouteAngle(ptMM, &pt, &angle)) ||
            !NV_bSucceeded(nv_CalcDistance(&from, &at, angle, &dist)))
            continue;
        // A limit of zero or less takes the first target; after any match the limit becomes that
        // distance, so later targets must be as near or nearer, and ties go to the later one.
        if (limit <= 0.0 || dist <= limit) {
            *ppAisInfo = pInfo;
            limit = dist;
        }
    }
    return *ppAisInfo != NULL ? TRUE : FALSE;
}

BOOLEAN T_NAV_bWaypointsExist(void)
{
    NavLock lock;
    for (const WAYPOINT& w : s_Waypoint)
        if (isWaypointStatus(w.u8Status))
            return TRUE;
    return FALSE;
}

BOOLEAN T_NAV_bWaypointCompare(const WAYPOINT* a, const WAYPOINT* b)
{
    // Compares icon, depth, date, position and name; status and the shared flag do not count.
    return a->u8Icon == b->u8Icon && a->u16Depth == b->u16Depth && a->u32DateTime == b->u32DateTime &&
                   a->pt.x == b->pt.x && a->pt.y == b->pt.y && strncmp(a->sName, b->sName, sizeof a->sName) == 0
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_bWaypointUsedInRoute(U32 nIndex, const ROUTE* pRoute)
{
    if (pRoute == NULL)
        return FALSE;
    // The count is clamped, so a corrupt count never reads past the point array.
    U32 n = std::min<U32>(pRoute->nCount, NAV_MAX_ROUTE_POINTS);
    for (U32 i = 0; i < n; i++)
        if (pRoute->anWaypoint[i] == nIndex)
            return TRUE;
    return FALSE;
}

BOOLEAN T_NAV_bWaypointUsedInSavedRoute(U32 nIndex)
{
    for (const ROUTE& r : s_Route)
        if (r.nCount > 0 && T_NAV_bWaypointUsedInRoute(nIndex, &r))
            return TRUE;
    return FALSE;
}

S32 T_NAV_vGetRoutesUsingWaypoint(U32 nIndex, S32 routeList[5])
{
    // Unused places read -1, so the caller can stop at the first -1 or use the count.
    for (int i = 0; i < 5; i++)
        routeList[i] = -1;
    NavLock lock;
    S32 count = 0;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        if (s_Route[r].nCount == 0 || !T_NAV_bWaypointUsedInRoute(nIndex, &s_Route[r]))
            continue;
        U32 date = s_Route[r].u32DateTime;
        int at = 0;
        // Finds where the route belongs among those newest first; equal dates go after the ones
        // already there.
        while (at < count && s_Route[routeList[at]].u32DateTime >= date)
            at++;
        // Older than all five kept routes: not listed, though the scan goes on.
        if (at >= 5)
            continue;
        // Shifts the list down from the insertion point, and the fifth entry falls off when it is
        // full.
        for (int k = std::min(count, 4); k > at; k--)
            routeList[k] = routeList[k - 1];
        routeList[at] = (S32)r;
        if (count < 5)
            count++;
    }
    return count;
}

BOOLEAN T_NAV_vRoomForWptOrGroup(BOOLEAN bWpNotShared)
{
    // Uses the ordinary margin of 6 and the marks as they stand, without recomputation.
    return findWaypointSlot(bWpNotShared != 0, 6) < NAV_MAX_WAYPOINTS ? TRUE : FALSE;
}

namespace {

bool separatorOnMark()
{
    return s_nSeperateWaypointIndex == s_nMaxShareWaypointIndex || s_nSeperateWaypointIndex == s_nMinLockWaypointIndex;
}

// Room for one more record: a separator still on a mark after a
// reorganisation leaves none; otherwise the first free slot met, from 0 up
// or from `top` down, must not be the separator.
BOOLEAN moreRoom(bool notShared, S32 top)
{
    if (!s_bDisableShareLockSeperator) {
        // A separator resting on a mark may be stale, so the marks are recomputed with moves
        // first.
        if (separatorOnMark())
            T_NAV_TWR_vStatisticWaypointStore(FALSE);
        // Still on a mark with both marks non-zero: the ranges touch and there is no room.
        if (separatorOnMark() && s_nMaxShareWaypointIndex != 0 && s_nMinLockWaypointIndex != 0)
            return FALSE;
    }
    S32 found = -1;
    if (!notShared) {
        for (S32 i = 0; i < (S32)NAV_MAX_WAYPOINTS && found < 0; i++)
            if (isFree((U32)i))
                found = i;
    } else {
        for (S32 i = top; i >= 0 && found < 0; i--)
            if (isFree((U32)i))
                found = i;
    }
    // A free slot only counts if it is not the separator itself.
    return found >= 0 && found != s_nSeperateWaypointIndex ? TRUE : FALSE;
}

} // namespace

// Waypoints search down from below the top slot; groups may use the top slot.
BOOLEAN T_NAV_bThereIsMoreRoomForWP(BOOLEAN bWpNotShared) { return moreRoom(bWpNotShared != 0, (S32)LAST_WPT - 1); }

BOOLEAN T_NAV_bThereIsMoreRoomForGroup(BOOLEAN bNotShared) { return moreRoom(bNotShared != 0, (S32)LAST_WPT); }

void T_NAV_vUpdateWaypointCounter(U32 nIndex)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || !isStored(s_Waypoint[nIndex].u8Status))
        return;
    // Only automatic names move the counter.
    const S32 n = autoNameNumber((S32)nIndex);
    if (n < 0)
        return;
    // The counter is capped at 99999 on international models and at 9999 otherwise.
    const U32 limit = MODEL_bInternationalModel3() ? 99999 : 9999;
    const U32 old = fetchU32(FCID_SWID, 0);
    // Only raises. For example, counter 40 and name WP045 give 45; name WP012 leaves 40.
    U32 v = std::max(old, (U32)n);
    if (v > limit)
        v = limit;
    if (v != old)
        H_DATABASE_bUpdateEverythingU32(FCID_SWID, v, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
}

void T_NAV_vCancelWaypointCounterIncrease(void)
{
    U32 v = fetchU32(FCID_SWID, 0);
    // Never goes below 0, and the write is made even when the value did not change.
    if (v > 0)
        v--;
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, v, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
}

void T_NAV_TWR_vEvalWP(U32 nIndex, double* dLat, double* dLon, float* fDist)
{
    if (nIndex >= NAV_MAX_WAYPOINTS || dLat == NULL || dLon == NULL || fDist == NULL)
        return;
    const POINT pt = s_Waypoint[nIndex].pt;
    POSITION pos{0.0, 0.0};
    nv_MeterToDegr(&pt, &pos);
    *dLat = pos.lat;
    *dLon = pos.lon;
    POINT boat{0, 0};
    POSITION boatPos{0.0, 0.0};
    boatNow(&boat, &boatPos);
    *fDist = (float)(distanceBetween(boat, boatPos, pt) * kMetresPerNm);
}

BOOLEAN T_NAV_bCheckCurrentRoute(const ROUTE* pRoute)
{
    // Without the active-route service the route counts as matching.
    if (pRoute == NULL || s_services.pfnCopyCurrentRoutePoints == NULL)
        return TRUE;
    U16 active[NAV_MAX_ROUTE_POINTS + 1];
    // The service's answer is clamped to the buffer size before use.
    const U32 nActive = std::min<U32>(s_services.pfnCopyCurrentRoutePoints(active, NAV_MAX_ROUTE_POINTS + 1),
                                      NAV_MAX_ROUTE_POINTS + 1);
    // The active list holds one more entry than the saved route; counts that differ mean this is
    // not the active route, which also counts as a match.
    if ((U32)pRoute->nCount + 1 != nActive)
        return TRUE;
    // Entry 0 of the active list is skipped, so active entry i pairs with route point i - 1.
    for (U32 i = 1; i < nActive; i++) {
        if (active[i] >= NAV_MAX_WAYPOINTS || pRoute->anWaypoint[i - 1] >= NAV_MAX_WAYPOINTS)
            return FALSE;
        WAYPOINT a = s_Waypoint[active[i]];
        // Status is set to STORED before comparing, so a point differing only in status still
        // matches; every other byte must be equal.
        a.u8Status = WPT_STATUS_STORED;
        if (memcmp(&a, &s_Waypoint[pRoute->anWaypoint[i - 1]], sizeof a) != 0)
            return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- routes

BOOLEAN T_NAV_bRouteUsed(const ROUTE* r)
{
    // A route with 1 to NAV_MAX_ROUTE_POINTS points, or an empty one carrying a date, is in use.
    return (r->nCount >= 1 && r->nCount <= NAV_MAX_ROUTE_POINTS) || (r->nCount == 0 && r->u32DateTime != 0) ? TRUE
                                                                                                            : FALSE;
}

// Free means both empty and undated; an empty route with a date is still in use.
static bool routeFree(const ROUTE& r) { return r.nCount == 0 && r.u32DateTime == 0; }

U16 T_NAV_u16FindAvailableRoute(BOOLEAN bNotShared)
{
    S32 found = -1;
    if (s_bDisableShareLockSeperator) {
        if (!bNotShared) {
            for (S32 r = 0; r < (S32)NAV_MAX_ROUTES && found < 0; r++)
                if (routeFree(s_Route[r]))
                    found = r;
        } else {
            for (S32 r = NAV_MAX_ROUTES - 1; r >= 0 && found < 0; r--)
                if (routeFree(s_Route[r]))
                    found = r;
        }
        return found < 0 ? NAV_ID_NONE : (U16)found;
    }
    if (!bNotShared) {
        // The loop stops on reaching the separator, so shared routes take slots below it; a
        // separator of -1 never matches and the whole table is searched.
        for (S32 r = 0; r < (S32)NAV_MAX_ROUTES && r != s_nSeperateRouteIndex; r++)
            if (routeFree(s_Route[r])) {
                found = r;
                break;
            }
        // Taking a slot above the shared mark raises it.
        if (found >= 0 && s_nMaxShareRouteIndex < found)
            s_nMaxShareRouteIndex = (S16)found;
    } else {
        // The search stops above 0, so route 0 never goes to a not-shared route here.
        for (S32 r = NAV_MAX_ROUTES - 1; r > 0 && r != s_nSeperateRouteIndex; r--)
            if (routeFree(s_Route[r])) {
                found = r;
                break;
            }
        if (found >= 0 && s_nMinLockRouteIndex > found)
            s_nMinLockRouteIndex = (S16)found;
    }
    if (found < 0)
        return NAV_ID_NONE;
    // Only moved when the marks are still in order; otherwise the old separator stays.
    if (s_nMinLockRouteIndex > s_nMaxShareRouteIndex)
        s_nSeperateRouteIndex = (S16)((s_nMaxShareRouteIndex + s_nMinLockRouteIndex) / 2);
    return (U16)found;
}

static BOOLEAN storeRoute(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverride)
{
    // Kept so a refused write can put the slot back.
    const ROUTE before = s_Route[nIndex];
    s_Route[nIndex] = *pRoute;
    // An unused route, such as an empty undated one, changes memory only; nothing is written and
    // the backup stays.
    if (!T_NAV_bRouteUsed(&s_Route[nIndex]))
        return TRUE;
    if (!T_NAV_NVRAM_vSaveRoute(&s_Route[nIndex], (U16)nIndex, bOverride)) {
        // Memory keeps the route flash holds.
        s_Route[nIndex] = before;
        flashNote();
        return FALSE;
    }
    // The backup follows only a successful write, so it always matches flash.
    s_RouteBackup[nIndex] = s_Route[nIndex];
    return TRUE;
}

namespace {

U16 routeAdd(const ROUTE* pRoute, NAV_ADD_RESULT& result)
{
    result = NAV_ADD_INVALID;
    if (pRoute == NULL || pRoute->nCount > NAV_MAX_ROUTE_POINTS)
        return NAV_ID_NONE;
    result = NAV_ADD_FULL;
    NavLock lock;
    U16 slot = T_NAV_u16FindAvailableRoute(pRoute->bRtNotShared);
    // Tried once more after a recomputation with moves; with marks disabled the first answer is
    // final.
    if (slot == NAV_ID_NONE && !s_bDisableShareLockSeperator) {
        // The route marks only grow between recomputations.
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        slot = T_NAV_u16FindAvailableRoute(pRoute->bRtNotShared);
    }
    if (slot == NAV_ID_NONE)
        return NAV_ID_NONE;
    ROUTE r = *pRoute;
    if (r.u32DateTime == 0) {
        // "IDTM" wins; without it only a route with points gets a date, and an empty route stays
        // undated.
        U32 v = 0;
        BOOLEAN valid = FALSE;
        if (H_DATABASE_bFetchU32(FCID_IDTM, &v, &valid, NULL) && valid)
            r.u32DateTime = v;
        else if (r.nCount > 0)
            r.u32DateTime = dateNow(); // a route with points must survive the garbage collection
    }
    if (!storeRoute(slot, &r, FALSE)) {
        // The slot is cleared, because storeRoute restored what was there before, which the search
        // had found free.
        memset(&s_Route[slot], 0, sizeof(ROUTE));
        result = NAV_ADD_UNSAVED;
        return NAV_ID_NONE;
    }
    result = NAV_ADD_DONE;
    return slot;
}

} // namespace

U16 T_NAV_u16RouteAdd(const ROUTE* pRoute)
{
    NAV_ADD_RESULT ignored;
    return routeAdd(pRoute, ignored);
}

U16 T_NAV_nAddRouteResult(const ROUTE* pRoute, NAV_ADD_RESULT* peResult)
{
    NAV_ADD_RESULT ignored;
    U16 slot = routeAdd(pRoute, peResult != NULL ? *peResult : ignored);
    if (slot != NAV_ID_NONE) {
        // Only this path updates "CLRT"; T_NAV_u16RouteAdd leaves it unchanged.
        setLast(s_clrtBefore, FCID_CLRT, slot);
        log_me("[%d]%s: CLRT updated to %d\n", __LINE__, "T_NAV_nAddRoute", (int)slot);
    }
    return slot;
}

U16 T_NAV_nAddRoute(const ROUTE* pRoute) { return T_NAV_nAddRouteResult(pRoute, NULL); }

BOOLEAN T_NAV_vRouteStore(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale, BOOLEAN /*bFromGateway*/)
{
    if (nIndex >= NAV_MAX_ROUTES || pRoute == NULL)
        return FALSE;
    // No lock here, unlike T_NAV_bSaveRoute, which takes the store lock first.
    return storeRoute(nIndex, pRoute, bOverridePointOfSale);
}

BOOLEAN T_NAV_bSaveRoute(U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_ROUTES || pRoute == NULL)
        return FALSE;
    NavLock lock;
    return storeRoute(nIndex, pRoute, bOverridePointOfSale);
}

BOOLEAN T_NAV_bDeleteRoute(U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_ROUTES)
        return FALSE;
    {
        NavLock lock;
        // Nothing to delete: FALSE without touching flash.
        if (routeFree(s_Route[nIndex]))
            return FALSE;
        // Memory is cleared even when flash refuses; only a note is shown.
        if (!T_NAV_NVRAM_vDeleteRoute((U16)nIndex, bOverridePointOfSale))
            flashNote();
        memset(&s_RouteBackup[nIndex], 0, sizeof(ROUTE));
        memset(&s_Route[nIndex], 0, sizeof(ROUTE));
        // A deleted route may have been a mark, so both marks are rescanned and the separator
        // recomputed.
        scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
        setRouteSeparator();
    }
    // Queued after the lock is released; inside a batch it waits, then checks "CLRT" against the
    // slot.
    afterCommit([nIndex] {
        if (fetchU32(FCID_CLRT, NAV_ID_NONE) == nIndex && s_services.pfnUnregisterLastSavedRouteMenu)
            s_services.pfnUnregisterLastSavedRouteMenu();
    });
    return TRUE;
}

static bool samePoints(const ROUTE* a, const ROUTE* b)
{
    if (a->nCount != b->nCount || a->nCount > NAV_MAX_ROUTE_POINTS)
        return false;
    // Compares only the valid points; counts above the maximum never match.
    return memcmp(a->anWaypoint, b->anWaypoint, a->nCount * sizeof(U16)) == 0;
}

BOOLEAN T_NAV_bCompareRoutes(const ROUTE* a, const ROUTE* b)
{
    // Points, shared flag, date and name must all match; the name uses the wide comparison.
    return samePoints(a, b) && a->bRtNotShared == b->bRtNotShared && a->u32DateTime == b->u32DateTime &&
                   U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) == 0
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_bCompareRoutes1(const ROUTE* a, const ROUTE* b)
{
    // b must equal a with its first point removed, or a prefix of that. For example, a = [7,3,9]
    // matches b = [3,9] or b = [3].
    if (b->nCount > NAV_MAX_ROUTE_POINTS - 1 || a->nCount < 1 || a->nCount - 1 < b->nCount)
        return FALSE;
    for (U32 i = 0; i < b->nCount; i++)
        if (a->anWaypoint[i + 1] != b->anWaypoint[i])
            return FALSE;
    return U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) == 0 ? TRUE : FALSE;
}

BOOLEAN T_NAV_bCompareRoutesEX(const ROUTE* a, const ROUTE* b, const NAV_DATA_SPACE* pData)
{
    if (pData == NULL)
        return T_NAV_bCompareRoutes(a, b);
    // Counts, dates and names are compared first; the points are compared by packed content.
    if (a->nCount != b->nCount || a->nCount > NAV_MAX_ROUTE_POINTS || a->u32DateTime != b->u32DateTime ||
        U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) != 0)
        return FALSE;
    for (U32 i = 0; i < a->nCount; i++) {
        U16 mine = a->anWaypoint[i], theirs = b->anWaypoint[i];
        // A point without a record on either side matches nothing.
        if (mine >= NAV_MAX_WAYPOINTS || pData->pWaypoint == NULL || theirs >= pData->u16WaypointCount)
            return FALSE;
        U8 x[NAV_WAYPOINT_BYTES], y[NAV_WAYPOINT_BYTES];
        // No record module means nothing can be packed, so no route matches.
        if (!packSlot(&s_Waypoint[mine], x) || !packSlot(&pData->pWaypoint[theirs], y) || memcmp(x, y, sizeof x) != 0)
            return FALSE;
    }
    return TRUE;
}

U16 T_NAV_u16FindRoute(const ROUTE* pRoute)
{
    // The lowest matching slot wins; free slots can match an all-empty route.
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (T_NAV_bCompareRoutes(&s_Route[r], pRoute))
            return (U16)r;
    return NAV_ID_NONE;
}

U16 T_NAV_u16FindRouteByPts(const ROUTE* pRoute)
{
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (samePoints(&s_Route[r], pRoute))
            return (U16)r;
    return NAV_ID_NONE;
}

U16 T_NAV_u16FindRouteEx(const ROUTE* pRoute, const NAV_DATA_SPACE* pData)
{
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (T_NAV_bCompareRoutesEX(&s_Route[r], pRoute, pData))
            return (U16)r;
    return NAV_ID_NONE;
}

U16 T_NAV_TWR_u16GetMaxUsedRoute(void)
{
    // Counts only routes with points; an empty route with a date does not raise the answer.
    for (S32 r = NAV_MAX_ROUTES - 1; r >= 0; r--)
        if (s_Route[r].nCount > 0)
            return (U16)(r + 1);
    return 0;
}

S32 T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(S32 nIndex)
{
    // NAV_ID_NONE is refused as an index too.
    if (nIndex < 0 || nIndex == NAV_ID_NONE)
        return -1;
    S32 best = -1;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        const ROUTE& rt = s_Route[r];
        // Hidden routes and routes with a bad count are skipped.
        if (rt.nCount < 1 || rt.nCount > NAV_MAX_ROUTE_POINTS || rt.bHide || rt.anWaypoint[0] != nIndex)
            continue;
        // The newest start wins; equal dates keep the lower slot.
        if (best < 0 || rt.u32DateTime > s_Route[best].u32DateTime)
            best = (S32)r;
    }
    return best;
}

BOOLEAN T_NAV_TWR_bGetNameOfLastRouteStartingAt(U32 nIndex, char* returnString)
{
    // Indexes too large for S32 are turned into -1, which finds no route.
    S32 r = T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(nIndex > 0x7FFFFFFF ? -1 : (S32)nIndex);
    if (r < 0 || returnString == NULL)
        return FALSE;
    if (wideMode())
        U_WSTRING_vw_strncpy(returnString, s_Route[r].sName, sizeof s_Route[r].sName, FALSE);
    else
        memcpy(returnString, s_Route[r].sName, strnlen(s_Route[r].sName, 20) < 20 ? strnlen(s_Route[r].sName, 20) + 1 : 20);
    return TRUE;
}

// Only checks the index; backups are kept by storeRoute already.
BOOLEAN T_NAV_bStoreOldRoute(U32 nIndex) { return nIndex < NAV_MAX_ROUTES ? TRUE : FALSE; }

ROUTE* T_NAV_pGetOldRoute(U32 nIndex) { return nIndex < NAV_MAX_ROUTES ? &s_RouteBackup[nIndex] : NULL; }

static int compareRouteNames(U16 a, U16 b) { return strncmp(s_Route[a].sName, s_Route[b].sName, sizeof s_Route[0].sName); }

int T_NAV_nCompareRouteNames(const void* a, const void* b)
{
    return compareRouteNames(*static_cast<const U16*>(a), *static_cast<const U16*>(b));
}

void T_NAV_vGetRoutes(U32* pnCount, U16* pu16Indexes)
{
    NavLock lock;
    U32 n = 0;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (T_NAV_bRouteUsed(&s_Route[r]))
            pu16Indexes[n++] = (U16)r;
    // stable_sort keeps equal names in slot order; the ordering is strncmp's byte order.
    std::stable_sort(pu16Indexes, pu16Indexes + n, [](U16 a, U16 b) { return compareRouteNames(a, b) < 0; });
    *pnCount = n;
}

// ---------------------------------------------------------------- tracks

namespace {

FOURCHARID nibbleKey(char kind, U32 nIndex) { return H_ITEMS_TrackKey(kind, nIndex); }

bool fetchKey(FOURCHARID k, U32* v)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(k, v, &valid, NULL) != FALSE;
}

// Tracks 0..31 use "SNTV" and the rest use "SNV2". For example, track 35 is bit 3 of "SNV2".
FOURCHARID visibilityKey(U32 nIndex) { return nIndex < 32 ? FCID_SNTV : FCID_SNV2; }
U32 visibilityBit(U32 nIndex) { return 1u << (nIndex < 32 ? nIndex : nIndex - 32); }

void storeVisibility(U32 nIndex, bool visible)
{
    // A missing entry starts as all visible, so only the changed bit differs from that default.
    U32 v = 0xFFFFFFFFu;
    fetchKey(visibilityKey(nIndex), &v);
    v = visible ? (v | visibilityBit(nIndex)) : (v & ~visibilityBit(nIndex));
    H_DATABASE_bUpdateValueU32(visibilityKey(nIndex), v, P_NORMAL);
}

void setVisibility(U32 nIndex, bool visible)
{
    // Deferred, so a visibility change made inside a batch is dropped with it.
    afterCommit([nIndex, visible] { storeVisibility(nIndex, visible); });
}

U32 getNibble(char kind, U32 nIndex, U32 missing)
{
    U32 v = 0;
    if (!fetchKey(nibbleKey(kind, nIndex), &v))
        return missing;
    // Eight 4-bit values share a key; nIndex % 8 picks the nibble. For example, track 10 uses bits
    // 8..11.
    return (v >> (4 * (nIndex % 8))) & 0xF;
}

void setNibble(char kind, U32 nIndex, U32 value)
{
    // The read-modify-write happens when the effect runs, so deferred changes to neighbouring
    // nibbles of one key do not overwrite each other.
    afterCommit([kind, nIndex, value] {
        U32 v = 0;
        fetchKey(nibbleKey(kind, nIndex), &v);
        U32 shift = 4 * (nIndex % 8);
        v = (v & ~(0xFu << shift)) | ((value & 0xF) << shift);
        H_DATABASE_bUpdateValueU32(nibbleKey(kind, nIndex), v, P_NORMAL);
    });
}

void copyTrackName(char* dest, const char* src)
{
    // Copies 20 bytes with the wide-aware copy, then ends the field in both widths.
    U_WSTRING_vw_strncpy(dest, src, 20, FALSE);
    endName(dest, 20);
}

} // namespace

U16 T_NAV_nAddTrack(TRACK* pTrack, U32 u32DateTime, const char* sName, BOOLEAN bOverridePointOfSale)
{
    return T_NAV_nAddTrackResult(pTrack, u32DateTime, sName, bOverridePointOfSale, NULL);
}

U16 T_NAV_nAddTrackResult(TRACK* pTrack, U32 u32DateTime, const char* sName, BOOLEAN bOverridePointOfSale,
                          NAV_ADD_RESULT* peResult)
{
    NAV_ADD_RESULT ignored;
    NAV_ADD_RESULT& result = peResult != NULL ? *peResult : ignored;
    result = NAV_ADD_INVALID;
    if (pTrack == NULL)
        return NAV_ID_NONE;
    result = NAV_ADD_FULL;
    NavLock lock;
    U32 slot = 0;
    // The first header with no points is free; headers with a count belong to tracks.
    while (slot < NAV_MAX_TRACKS && s_TrackHeader[slot].u16Count != 0)
        slot++;
    if (slot >= NAV_MAX_TRACKS)
        return NAV_ID_NONE;
    pTrack->sHeader.u32DateTime = u32DateTime;
    if (sName == NULL) {
        memset(pTrack->sHeader.sName, 0, sizeof pTrack->sHeader.sName);
        // A default name is the slot plus one in two digits. For example, slot 4 gets "05".
        snprintf(pTrack->sHeader.sName, sizeof pTrack->sHeader.sName, "%02d", (int)slot + 1);
    } else {
        copyTrackName(pTrack->sHeader.sName, sName);
    }
    // Written before memory changes, so a refused write leaves the header table as flash holds it.
    if (!T_NAV_NVRAM_vSaveTrack(pTrack, (U16)slot, bOverridePointOfSale)) {
        flashNote();
        result = NAV_ADD_UNSAVED;
        return NAV_ID_NONE;
    }
    result = NAV_ADD_DONE;
    s_TrackHeader[slot] = pTrack->sHeader;
    U32 style = 0, color = 0, dflt = 0;
    fetchKey(FCID_SNDS, &style);
    fetchKey(FCID_SNRC, &color);
    // A default colour of 16 picks a random colour from 0 to 14.
    if (color == 16)
        color = (U32)(rand() % 15);
    setNibble('S', slot, style);
    setNibble('C', slot, color);
    bool visible = true;
    // "SNDV" decides the new track's visibility; without it the track is visible.
    if (fetchKey(FCID_SNDV, &dflt))
        visible = dflt != 0;
    setVisibility(slot, visible);
    return (U16)slot;
}

BOOLEAN T_NAV_bStoreTrackRecord(U32 nIndex, const TRACK* pTrack, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_TRACKS || pTrack == NULL)
        return FALSE;
    NavLock lock;
    if (!T_NAV_NVRAM_vSaveTrack(pTrack, (U16)nIndex, bOverridePointOfSale)) {
        flashNote();
        return FALSE;
    }
    // The header follows the file, and the track is made visible.
    s_TrackHeader[nIndex] = pTrack->sHeader;
    setVisibility(nIndex, true);
    return TRUE;
}

BOOLEAN T_NAV_vRenameTrack(U32 nIndex, const char* sName)
{
    if (nIndex >= NAV_MAX_TRACKS || sName == NULL)
        return FALSE;
    NavLock lock;
    BOOLEAN loaded = FALSE;
    // Loaded into the flash module's buffer, which T_NAV_NVRAM_vReleaseTrack hands back on every
    // path.
    TRACK* t = T_NAV_NVRAM_pLoadTrackChecked(nIndex, &loaded);
    BOOLEAN ok = FALSE;
    if (loaded) {
        // Only a track read whole may be written back.
        copyTrackName(t->sHeader.sName, sName);
        ok = T_NAV_NVRAM_vSaveTrack(t, (U16)nIndex, FALSE);
        if (ok)
            s_TrackHeader[nIndex] = t->sHeader;
        else
            flashNote();
    }
    T_NAV_NVRAM_vReleaseTrack();
    return ok;
}

void T_NAV_vDeleteTrack(U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return;
    NavLock lock;
    // Only a track with points has a file to remove.
    if (s_TrackHeader[nIndex].u16Count != 0 && !T_NAV_NVRAM_vDeleteTrack((U16)nIndex, bOverridePointOfSale))
        flashNote();
    memset(&s_TrackHeader[nIndex], 0, sizeof(TRACK_HEADER));
    // Inside a batch the file goes with its commit, and so does the reset.
    setVisibility(nIndex, true);
}

BOOLEAN T_NAV_bGetTrackVisibility(U32 nIndex)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return FALSE;
    U32 v = 0;
    // A missing entry means visible.
    if (!fetchKey(visibilityKey(nIndex), &v))
        return TRUE;
    return (v & visibilityBit(nIndex)) ? TRUE : FALSE;
}

void T_NAV_vSetTrackVisibility(U32 nIndex, BOOLEAN bVisible)
{
    if (nIndex < NAV_MAX_TRACKS)
        setVisibility(nIndex, bVisible != FALSE);
}

// Without their entries, style reads 4 and colour 16.
S32 T_NAV_nGetTrackStyle(U32 nIndex) { return nIndex < NAV_MAX_TRACKS ? (S32)getNibble('S', nIndex, 4) : 4; }
S32 T_NAV_nGetTrackColor(U32 nIndex) { return nIndex < NAV_MAX_TRACKS ? (S32)getNibble('C', nIndex, 16) : 16; }

BOOLEAN T_NAV_bSetTrackStyle(U32 nIndex, U32 u32Style)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return FALSE;
    setNibble('S', nIndex, u32Style);
    return TRUE;
}

BOOLEAN T_NAV_bSetTrackColor(U32 nIndex, U32 u32Color)
{
    if (nIndex >= NAV_MAX_TRACKS)
        return FALSE;
    setNibble('C', nIndex, u32Color);
    return TRUE;
}

static int compareTrackNames(U16 a, U16 b)
{
    // Wide-aware comparison, unlike route names, which compare with plain strncmp.
    return U_WSTRING_s32w_strncmp(s_TrackHeader[a].sName, s_TrackHeader[b].sName, sizeof s_TrackHeader[0].sName);
}

int T_NAV_nCompareTracks(const void* a, const void* b)
{
    return compareTrackNames(*static_cast<const U16*>(a), *static_cast<const U16*>(b));
}

void T_NAV_vGetTracks(U32* pnCount, U16* pu16Indexes)
{
    NavLock lock;
    U32 n = 0;
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (s_TrackHeader[t].u16Count != 0)
            pu16Indexes[n++] = (U16)t;
    std::stable_sort(pu16Indexes, pu16Indexes + n, [](U16 a, U16 b) { return compareTrackNames(a, b) < 0; });
    *pnCount = n;
}

static S64 wrapDx(S64 dx)
{
    // Brings an x difference back into range across the date line by one world width.
    if (dx > NAV_MAX_X_MM)
        dx -= NAV_WORLD_WIDTH_MM;
    else if (dx < -NAV_MAX_X_MM)
        dx += NAV_WORLD_WIDTH_MM;
    return dx;
}

BOOLEAN T_NAV_bScanVisibleTracks(const POINT* pptCenterMM, S32 nMMClipLimit, S32* pnIndex, TRACK_HEADER** ppTrackHeader)
{
    // Advances first, so start with -1; each call returns the next visible track whose box meets
    // the clip square.
    for ((*pnIndex)++; *pnIndex >= 0 && *pnIndex < (S32)NAV_MAX_TRACKS; (*pnIndex)++) {
        U32 i = (U32)*pnIndex;
        U32 v = 0;
        // Skipped only when the entry exists and the bit is clear; a missing entry leaves every
        // track visible.
        if (fetchKey(visibilityKey(i), &v) && !(v & visibilityBit(i)))
            continue;
        const TRACK_HEADER& h = s_TrackHeader[i];
        S64 lim = nMMClipLimit;
        S64 dxLow = wrapDx((S64)h.ptLowerLeft.x - pptCenterMM->x);
        S64 dxHigh = wrapDx((S64)h.ptUpperRight.x - pptCenterMM->x);
        // The track's bounding box must overlap the square of half-size nMMClipLimit around the
        // centre on both axes.
        if (dxLow <= lim && (S64)h.ptLowerLeft.y - pptCenterMM->y <= lim && dxHigh >= -lim &&
            (S64)h.ptUpperRight.y - pptCenterMM->y >= -lim) {
            *ppTrackHeader = &s_TrackHeader[i];
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------- sorted lists

namespace {

// Distance cache in nautical miles; -1 means not yet computed. readBoat resets it before each
// distance sort.
double s_adDistance[NAV_MAX_WAYPOINTS];
POINT s_ptBoatMM{0, 0};
POSITION s_posBoat{0.0, 0.0};

void readBoat()
{
    for (double& d : s_adDistance)
        d = -1.0;
    boatNow(&s_ptBoatMM, &s_posBoat);
}

double distanceTo(const POINT& pt) { return distanceBetween(s_ptBoatMM, s_posBoat, pt); }

double waypointDistance(U32 slot)
{
    if (slot >= NAV_MAX_WAYPOINTS)
        return 0.0;
    // Computed once per sort against the boat position readBoat read.
    if (s_adDistance[slot] < 0.0)
        s_adDistance[slot] = distanceTo(s_Waypoint[slot].pt);
    return s_adDistance[slot];
}

int cmpNames(const char* a, const char* b, size_t n) { return strncmp(a, b, n); }

// Newer dates sort first: the larger value gives -1.
int cmpTime(U32 a, U32 b) { return a == b ? 0 : (a > b ? -1 : 1); } // newest first

int cmpDist(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Only route entries with a valid slot are used as routes.
bool routeEntryOk(const ST_POINT_TYPE_INDEX& e) { return e.nType == TWR_POINT_TYPE_ROUTE && e.nIndex < NAV_MAX_ROUTES; }

// The route point an entry stands for (its last point for an end entry).
const WAYPOINT* routePoint(const ST_POINT_TYPE_INDEX& e, bool useEnd)
{
    const ROUTE& r = s_Route[e.nIndex];
    if (r.nCount < 1 || r.nCount > NAV_MAX_ROUTE_POINTS)
        return NULL;
    // End entries (nRouteStartEnd 2) use the last point; start and plain entries use the first.
    U16 p = (useEnd && e.nRouteStartEnd == 2) ? r.anWaypoint[r.nCount - 1] : r.anWaypoint[0];
    return p < NAV_MAX_WAYPOINTS ? &s_Waypoint[p] : NULL;
}

void entryName(const ST_POINT_TYPE_INDEX& e, char* buf, size_t n)
{
    const char* src = "";
    size_t field = 1;
    if (e.nType == TWR_POINT_TYPE_WPT && e.nIndex < NAV_MAX_WAYPOINTS) {
        src = s_Waypoint[e.nIndex].sName;
        field = sizeof s_Waypoint[0].sName;
    } else if (routeEntryOk(e)) {
        src = s_Route[e.nIndex].sName;
        field = sizeof s_Route[0].sName;
    }
    // The buffer is zeroed and at most n - 1 bytes copied, so the name always ends; an unknown
    // entry gives an empty name.
    memset(buf, 0, n);
    memcpy(buf, src, std::min(field, n - 1));
}

U32 entryDate(const ST_POINT_TYPE_INDEX& e)
{
    if (e.nType == TWR_POINT_TYPE_WPT && e.nIndex < NAV_MAX_WAYPOINTS)
        return s_Waypoint[e.nIndex].u32DateTime;
    if (routeEntryOk(e))
        return s_Route[e.nIndex].u32DateTime;
    return 0;
}

// Start and end entries of one route share their start point's distance so
// that "start before end" stays a consistent ordering.
double entrySortDistance(const ST_POINT_TYPE_INDEX& e)
{
    if (e.nType == TWR_POINT_TYPE_WPT)
        return waypointDistance(e.nIndex);
    if (routeEntryOk(e)) {
        // Always the start point, for both start and end entries, so the two share a distance.
        const WAYPOINT* w = routePoint(e, false);
        return w ? distanceTo(w->pt) : 0.0;
    }
    return 0.0;
}

// Equal keys fall back on the order the list is built in (type, slot, start
// before end). Breaking only the start/end tie would not be transitive: a
// waypoint named like a route would equal both its start and its end entry.
int entryTieBreak(const ST_POINT_TYPE_INDEX& a, const ST_POINT_TYPE_INDEX& b)
{
    if (a.nType != b.nType)
        return (int)a.nType - (int)b.nType;
    if (a.nIndex != b.nIndex)
        return (int)a.nIndex - (int)b.nIndex;
    return (int)a.nRouteStartEnd - (int)b.nRouteStartEnd;
}

int cmpEntryName(const ST_POINT_TYPE_INDEX& a, const ST_POINT_TYPE_INDEX& b)
{
    // Both names fit in 24 bytes, as route names are 20 and waypoint names 12.
    char x[24], y[24];
    entryName(a, x, sizeof x);
    entryName(b, y, sizeof y);
    int c = cmpNames(x, y, sizeof x);
    return c != 0 ? c : entryTieBreak(a, b);
}

int cmpEntryTime(const ST_POINT_TYPE_INDEX& a, const ST_POINT_TYPE_INDEX& b)
{
    int c = cmpTime(entryDate(a), entryDate(b));
    return c != 0 ? c : entryTieBreak(a, b);
}

int cmpEntryDistance(const ST_POINT_TYPE_INDEX& a, const ST_POINT_TYPE_INDEX& b)
{
    int c = cmpDist(entrySortDistance(a), entrySortDistance(b));
    return c != 0 ? c : entryTieBreak(a, b);
}

// MOB waypoints are not included, because the lists add them as their own first part.
bool wantedWaypoint(U8 st, BOOLEAN bTemp) { return st == WPT_STATUS_STORED || (bTemp && st == WPT_STATUS_TEMPORARY); }

template <typename T, typename Cmp>
void sortParts(T* list, U32 mobCount, U32 total, Cmp cmp)
{
    auto less = [&](const T& a, const T& b) { return cmp(a, b) < 0; };
    // Two sorts: the MOB part stays in front and is sorted within itself.
    std::stable_sort(list, list + mobCount, less);
    std::stable_sort(list + mobCount, list + total, less);
}

} // namespace

int T_NAV_nCompareWaypointsByName(const void* a, const void* b)
{
    U16 x = *static_cast<const U16*>(a), y = *static_cast<const U16*>(b);
    // Compares the stored bytes with strncmp; the names are not widened.
    return cmpNames(s_Waypoint[x].sName, s_Waypoint[y].sName, sizeof s_Waypoint[0].sName);
}

int T_NAV_nCompareWaypointsByTime(const void* a, const void* b)
{
    U16 x = *static_cast<const U16*>(a), y = *static_cast<const U16*>(b);
    return cmpTime(s_Waypoint[x].u32DateTime, s_Waypoint[y].u32DateTime);
}

int T_NAV_nCompareWaypointsByDistance(const void* a, const void* b)
{
    U16 x = *static_cast<const U16*>(a), y = *static_cast<const U16*>(b);
    // Uses the cache, so readBoat must run first, as T_NAV_vGetSortedWaypoints does.
    return cmpDist(waypointDistance(x), waypointDistance(y));
}

int T_NAV_nCompareTwrPointsByName(const void* a, const void* b)
{
    return cmpEntryName(*static_cast<const ST_POINT_TYPE_INDEX*>(a), *static_cast<const ST_POINT_TYPE_INDEX*>(b));
}

int T_NAV_nCompareTwrPointsByTime(const void* a, const void* b)
{
    return cmpEntryTime(*static_cast<const ST_POINT_TYPE_INDEX*>(a), *static_cast<const ST_POINT_TYPE_INDEX*>(b));
}

int T_NAV_nCompareTwrPointsByDistance(const void* a, const void* b)
{
    return cmpEntryDistance(*static_cast<const ST_POINT_TYPE_INDEX*>(a), *static_cast<const ST_POINT_TYPE_INDEX*>(b));
}

void T_NAV_vGetSortedWaypoints(NAV_WPT_SORT_ORDER eSortBy, U32* pnCount, U16* pu16Indexes,
                               BOOLEAN bIncludeTempWaypoints, BOOLEAN /*bIncludeNonLocalWaypoints*/)
{
    NavLock lock;
    U32 n = 0;
    // The caller's buffer must hold every MOB and wanted waypoint, at most NAV_MAX_WAYPOINTS
    // entries.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        if (s_Waypoint[i].u8Status == WPT_STATUS_MOB)
            pu16Indexes[n++] = (U16)i;
    U32 mobs = n;
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        if (wantedWaypoint(s_Waypoint[i].u8Status, bIncludeTempWaypoints))
            pu16Indexes[n++] = (U16)i;
    int (*cmp)(const void*, const void*) = T_NAV_nCompareWaypointsByName;
    if (eSortBy == NAV_WPT_SORT_BY_DISTANCE) {
        // Reads the boat and clears the cache only for distance sorts.
        readBoat();
        cmp = T_NAV_nCompareWaypointsByDistance;
    } else if (eSortBy == NAV_WPT_SORT_BY_TIME) {
        cmp = T_NAV_nCompareWaypointsByTime;
    }
    // The comparator receives the addresses of local copies, which fits its const void* signature.
    sortParts(pu16Indexes, mobs, n, [cmp](U16 a, U16 b) { return cmp(&a, &b); });
    *pnCount = n;
}

void T_NAV_vGetSortedPointsList(NAV_WPT_SORT_ORDER eSortBy, U32* pnCount, ST_POINT_TYPE_INDEX* patSortedList,
                                BOOLEAN bIncludeTempWaypoints, BOOLEAN /*bIncludeNonLocalWaypoints*/,
                                BOOLEAN /*bRoveoConnected*/, BOOLEAN bInclLoometStartEnd)
{
    NavLock lock;
    U32 n = 0, mobs = 0;
    auto put = [&](U32 index, U32 type, U32 startEnd) {
        ST_POINT_TYPE_INDEX e{};
        e.nIndex = index;
        e.nType = type;
        e.nRouteStartEnd = startEnd;
        patSortedList[n++] = e;
    };
    // Stay-fix mode lists only waypoints with the stay-fix icon, with no MOB part and no routes.
    if (eSortBy == NAV_WPT_SORT_BY_STAYFIXES) {
        for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
            if (wantedWaypoint(s_Waypoint[i].u8Status, bIncludeTempWaypoints) &&
                s_Waypoint[i].u8Icon == ROVEO_STAYFIX_ICON)
                put(i, TWR_POINT_TYPE_WPT, 0);
    } else if (eSortBy != NAV_WPT_SORT_BY_LOOMETS) {
        // Waypoint modes; the waypoint-only mode leaves out stay-fix icons, MOB ones included.
        if (eSortBy <= NAV_WPT_SORT_BY_WAYPOINTS) {
            bool noStayfix = eSortBy == NAV_WPT_SORT_BY_WAYPOINTS;
            for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
                if (s_Waypoint[i].u8Status == WPT_STATUS_MOB && !(noStayfix && s_Waypoint[i].u8Icon == ROVEO_STAYFIX_ICON))
                    put(i, TWR_POINT_TYPE_WPT, 0);
            mobs = n;
            for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
                if (wantedWaypoint(s_Waypoint[i].u8Status, bIncludeTempWaypoints) &&
                    !(noStayfix && s_Waypoint[i].u8Icon == ROVEO_STAYFIX_ICON))
                    put(i, TWR_POINT_TYPE_WPT, 0);
        }
        // With bInclLoometStartEnd each used route adds a start and an end entry, so the buffer
        // must hold twice as many route entries as used routes.
        if (eSortBy <= NAV_WPT_SORT_BY_DISTANCE || eSortBy == NAV_WPT_SORT_BY_ROUTES) {
            for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
                if (!T_NAV_bRouteUsed(&s_Route[r]))
                    continue;
                if (bInclLoometStartEnd) {
                    put(r, TWR_POINT_TYPE_ROUTE, 1);
                    put(r, TWR_POINT_TYPE_ROUTE, 2);
                } else {
                    put(r, TWR_POINT_TYPE_ROUTE, 0);
                }
            }
        }
    }
    if (eSortBy == NAV_WPT_SORT_BY_DISTANCE) {
        readBoat();
        // mobs stays 0 when no waypoints were added, so the whole list sorts as one part.
        sortParts(patSortedList, mobs, n, cmpEntryDistance);
    } else if (eSortBy == NAV_WPT_SORT_BY_TIME) {
        sortParts(patSortedList, mobs, n, cmpEntryTime);
    } else {
        sortParts(patSortedList, mobs, n, cmpEntryName);
    }
    *pnCount = n;
}

void T_NAV_vGetTwrPointName(ST_POINT_TYPE_INDEX entry, char* pBuf, int nBufLen, BOOLEAN bIncludeStartEnd)
{
    if (pBuf == NULL || nBufLen <= 0)
        return;
    pBuf[0] = 0;
    // Both first bytes are zeroed, so an early return leaves an empty name in either width.
    if (nBufLen > 1)
        pBuf[1] = 0;
    const char* src = NULL;
    if (entry.nType == TWR_POINT_TYPE_WPT && entry.nIndex < NAV_MAX_WAYPOINTS)
        src = s_Waypoint[entry.nIndex].sName;
    else if (routeEntryOk(entry))
        src = s_Route[entry.nIndex].sName;
    if (src == NULL) {
        log_me("WRONG TWR nType: %d\n", (int)entry.nType);
        return;
    }
    // The field size follows the type: 12 bytes for waypoints, 20 for routes.
    size_t field = entry.nType == TWR_POINT_TYPE_WPT ? 12 : 20;
    char name[24] = {0};
    // Copied into a zeroed 24-byte buffer so the name ends even when the field is full.
    memcpy(name, src, field);
    U_WSTRING_vw_strncpy(pBuf, name, (U32)nBufLen, FALSE);
    pBuf[nBufLen - 1] = 0;
    if (entry.nType == TWR_POINT_TYPE_ROUTE && bIncludeStartEnd && entry.nRouteStartEnd != 0) {
        // Start and end entries get the current language's suffix, and the result is ended at the
        // buffer's last byte.
        const ARRAY_OF_STRING_PTRS& word = entry.nRouteStartEnd == 1 ? to_start : to_end;
        U_WSTRING_vw_strncat(pBuf, word[nCurrentLanguage()], (U32)nBufLen, FALSE);
        pBuf[nBufLen - 1] = 0;
    }
}

void T_NAV_vGetTwrPointDateTime(ST_POINT_TYPE_INDEX entry, U32* pu32DateTime, POINT* pptTWR)
{
    if (entry.nType == TWR_POINT_TYPE_WPT && entry.nIndex < NAV_MAX_WAYPOINTS) {
        if (pu32DateTime)
            *pu32DateTime = s_Waypoint[entry.nIndex].u32DateTime;
        if (pptTWR)
            *pptTWR = s_Waypoint[entry.nIndex].pt;
    } else if (routeEntryOk(entry)) {
        if (pu32DateTime)
            *pu32DateTime = s_Route[entry.nIndex].u32DateTime;
        // End entries report the last point's position; the route's date is used either way.
        const WAYPOINT* w = routePoint(entry, true);
        if (pptTWR && w)
            *pptTWR = w->pt;
    }
}

double T_NAV_dGetTwrPointDistance(ST_POINT_TYPE_INDEX entry)
{
    if (entry.nType == TWR_POINT_TYPE_WPT)
        return waypointDistance(entry.nIndex);
    if (routeEntryOk(entry)) {
        // Uses the boat position from the last readBoat; end entries measure to the last point,
        // unlike the sort.
        const WAYPOINT* w = routePoint(entry, true);
        return w ? distanceTo(w->pt) : 0.0;
    }
    return 0.0;
}

// ---------------------------------------------------------------- range statistics

namespace {

// Waypoints that were replaced in routes by a copy with the other shared flag.
// T_NAV_TWR_vStatisticRouteStore deletes those that no route uses.
U16 s_nCheckWptDelete[500];
U32 s_nCheckWptDelCount = 0;

void addCandidate(U16 slot)
{
    for (U32 i = 0; i < s_nCheckWptDelCount; i++)
        if (s_nCheckWptDelete[i] == slot)
            return;
    // Up to 500 candidates; duplicates are ignored, and any beyond 500 are never considered for
    // deletion.
    if (s_nCheckWptDelCount < 500)
        s_nCheckWptDelete[s_nCheckWptDelCount++] = slot;
}

void setWaypointSeparator()
{
    // For example, marks 120 and 880 give separator 500; crossed marks give -1.
    s_nSeperateWaypointIndex = s_nMaxShareWaypointIndex <= s_nMinLockWaypointIndex
                                   ? (s_nMaxShareWaypointIndex + s_nMinLockWaypointIndex) / 2
                                   : -1;
}

} // namespace

void T_NAV_TWR_vStatisticWaypointStore(BOOLEAN bOnlyStatistic)
{
    s_nMaxShareWaypointIndex = s_nMinLockWaypointIndex = s_nSeperateWaypointIndex = -1;
    NavLock lock;
    // Counts group and reserved slots too, through scanWaypointMarks.
    scanWaypointMarks(&s_nMaxShareWaypointIndex, &s_nMinLockWaypointIndex);
    if (!bOnlyStatistic) {
        struct Move {
            U16 from, to;
        };
        std::vector<U16> lockList, shareList;
        // Only waypoint records are candidates for moving; group slots stay where they are.
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            if (!isWaypointStatus(s_Waypoint[s].u8Status))
                continue;
            (s_Waypoint[s].bWpNotShared ? lockList : shareList).push_back((U16)s);
        }
        std::vector<Move> moves;
        size_t nextLock = 0, ringBack = 0;
        // Runs while fewer than 10 slots separate the marks. For example, marks 400 and 405 have a
        // gap of 5, so one more waypoint is moved and the marks rescanned.
        while (s_nMinLockWaypointIndex - s_nMaxShareWaypointIndex <= 9) {
            // With no shared item there is nothing to keep apart.
            if (s_nMaxShareWaypointIndex == -1)
                break;
            U16 to = NAV_ID_NONE;
            // Not-shared waypoints move first, lowest first, up toward the top.
            if (nextLock < lockList.size()) {
                U16 from = lockList[nextLock];
                to = T_NAV_u16MoveWaypoint(from);
                if (to != NAV_ID_NONE) {
                    moves.push_back({from, to});
                    nextLock++;
                }
            }
            if (to == NAV_ID_NONE) {
                // Move the highest shared waypoints down instead (the last 100 met).
                if (ringBack >= shareList.size() || ringBack >= 100) {
                    groupError(__FILE__, __LINE__);
                    break;
                }
                U16 from = shareList[shareList.size() - 1 - ringBack];
                ringBack++;
                to = T_NAV_u16MoveWaypoint(from);
                if (to == NAV_ID_NONE) {
                    groupError(__FILE__, __LINE__);
                    break;
                }
                moves.push_back({from, to});
            }
            // Each move changes the marks, so they are rescanned before the gap is checked again.
            scanWaypointMarks(&s_nMaxShareWaypointIndex, &s_nMinLockWaypointIndex);
        }
        // Routes and groups follow their moved waypoints, in memory and flash.
        for (const Move& m : moves) {
            for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
                ROUTE& rt = s_Route[r];
                // Only used, dated routes with points are rewritten.
                if (rt.nCount < 1 || rt.nCount > NAV_MAX_ROUTE_POINTS || rt.u32DateTime == 0)
                    continue;
                bool changed = false;
                for (U32 i = 0; i < rt.nCount; i++)
                    if (rt.anWaypoint[i] == m.from) {
                        rt.anWaypoint[i] = m.to;
                        changed = true;
                    }
                if (changed) {
                    // storeRoute writes the route as it stands in memory, so the name is widened
                    // for display first.
                    displayName(rt.sName, sizeof rt.sName);
                    storeRoute(r, &rt, FALSE);
                }
            }
            // Group bodies naming the old slot are pointed at the new one and written.
            replaceGroupRefs(m.from, m.to);
        }
    }
    setWaypointSeparator();
}

U16 T_NAV_u16MoveWaypoint(int nOldIndex)
{
    if (nOldIndex < 0 || nOldIndex >= (int)NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    NavLock lock;
    WAYPOINT& old = s_Waypoint[nOldIndex];
    if (!isWaypointStatus(old.u8Status))
        return NAV_ID_NONE;
    S32 dest = -1;
    if (old.bWpNotShared) {
        // A not-shared waypoint goes to the highest free slot from LAST_WPT - 1 down, staying at
        // least two above the shared mark and never below slot 2.
        for (S32 s = (S32)LAST_WPT - 1; s >= s_nMaxShareWaypointIndex + 2 && s >= 2; s--)
            if (isFree((U32)s)) {
                dest = s;
                break;
            }
    } else {
        // A shared waypoint goes to the lowest free slot from 2 up, staying at least two below the
        // not-shared mark.
        S32 top = std::min<S32>(s_nMinLockWaypointIndex - 2, (S32)LAST_WPT - 2);
        for (S32 s = 2; s <= top; s++)
            if (isFree((U32)s)) {
                dest = s;
                break;
            }
    }
    if (dest < 0)
        return NAV_ID_NONE;
    WAYPOINT& w = s_Waypoint[dest];
    // The copy keeps status, name and flag; the old slot keeps its content until it is freed
    // below.
    w = old;
    if (w.u32DateTime == 0)
        w.u32DateTime = dateNow();
    raiseHighWater((U32)dest);
    if (isStored(w.u8Status)) {
        // The new file is written before the old one goes, so a refused write leaves the waypoint
        // where it was.
        if (!T_NAV_NVRAM_vSaveWaypoint(&w, (U16)dest, FALSE)) {
            // The old slot keeps the waypoint rather than losing it.
            memset(&w, 0, sizeof w);
            flashNote();
            return NAV_ID_NONE;
        }
        if (s_bTemporarilyEnableCLWCUpdateForAllModels)
            setLast(s_clwcBefore, FCID_CLWC, (U32)dest);
    }
    setHash((U32)dest);
    // The new slot starts clear and is measured against every source.
    s_bDeclutterWaypoints[dest] = s_bDeclutterWaypointsLeft[dest] = DECLUTTER_NONE;
    if (declutterSource((U32)dest))
        declutterAdd((U32)dest);
    // Only stored and MOB waypoints have a file to remove.
    if (isStored(old.u8Status) && !T_NAV_NVRAM_vDeleteWaypoint((U16)nOldIndex, FALSE))
        flashNote();
    s_WaypointHashTable[nOldIndex] = 0;
    // The lock stays held: the caller's NavLock scope releases it.
    processWaypointDeletion((U32)nOldIndex, false);
    return (U16)dest;
}

U16 T_NAV_u16MoveRoute(U16 nOldIndex)
{
    if (nOldIndex >= NAV_MAX_ROUTES)
        return NAV_ID_NONE;
    NavLock lock;
    S32 dest = -1;
    if (s_Route[nOldIndex].bRtNotShared) {
        // A not-shared route goes to the highest free slot above the shared mark.
        for (S32 r = NAV_MAX_ROUTES - 1; r >= s_nMaxShareRouteIndex + 1 && r >= 0; r--)
            if (routeFree(s_Route[r])) {
                dest = r;
                break;
            }
    } else {
        // A shared route goes to the lowest free slot below the not-shared mark.
        for (S32 r = 0; r <= s_nMinLockRouteIndex - 1 && r < (S32)NAV_MAX_ROUTES; r++)
            if (routeFree(s_Route[r])) {
                dest = r;
                break;
            }
    }
    if (dest < 0)
        return NAV_ID_NONE;
    // Writes the route at its new slot, with any points whose shared flag differs replaced by
    // copies that carry the route's flag.
    T_NAV_bProcessRouteWaypoints(nOldIndex, (U16)dest);
    if (!T_NAV_NVRAM_vDeleteRoute(nOldIndex, FALSE))
        flashNote();
    memset(&s_RouteBackup[nOldIndex], 0, sizeof(ROUTE));
    memset(&s_Route[nOldIndex], 0, sizeof(ROUTE));
    // Route ids are the route base plus slot, so group bodies follow the move.
    replaceGroupRefs((U16)(NAV_ID_ROUTE_BASE + nOldIndex), (U16)(NAV_ID_ROUTE_BASE + dest));
    return (U16)dest;
}

BOOLEAN T_NAV_bProcessRouteWaypoints(U16 nOldIndex, U16 nNewIndex)
{
    // NAV_ID_NONE as the new index means rewrite in place.
    if (nOldIndex >= NAV_MAX_ROUTES || (nNewIndex != NAV_ID_NONE && nNewIndex >= NAV_MAX_ROUTES))
        return FALSE;
    ROUTE copy = s_Route[nOldIndex];
    // The copy's name is widened for display before it is stored.
    displayName(copy.sName, sizeof copy.sName);
    bool changed = false;
    if (copy.nCount >= 1 && copy.nCount <= NAV_MAX_ROUTE_POINTS) {
        for (U32 i = 0; i < copy.nCount; i++) {
            U16 p = copy.anWaypoint[i];
            if (p >= NAV_MAX_WAYPOINTS || !isWaypointStatus(s_Waypoint[p].u8Status))
                continue;
            // Only points whose shared flag differs from the route's are replaced.
            if (s_Waypoint[p].bWpNotShared == copy.bRtNotShared)
                continue;
            WAYPOINT w = s_Waypoint[p];
            w.u8Status = WPT_STATUS_STORED;
            w.bWpNotShared = copy.bRtNotShared;
            // The copy carries the route's flag, so it lands in the route's range.
            U16 slot = T_NAV_u16WaypointAdd(&w, nNewIndex != 0 ? TRUE : FALSE, FALSE);
            copy.anWaypoint[i] = slot;
            // The original becomes a candidate for deletion once no route uses it.
            addCandidate(p);
            changed = true;
        }
    }
    // In place and unchanged: nothing to write.
    if (nNewIndex == NAV_ID_NONE && !changed)
        return TRUE;
    NavLock lock;
    // Written under the lock; the slot is the destination when moving, or the old slot when
    // rewriting in place.
    storeRoute(nNewIndex == NAV_ID_NONE ? nOldIndex : nNewIndex, &copy, FALSE);
    return TRUE;
}

void T_NAV_TWR_vStatisticRouteStore(BOOLEAN bOnlyStatistic)
{
    NavLock lock;
    s_nMaxShareRouteIndex = s_nMinLockRouteIndex = s_nSeperateRouteIndex = -1;
    if (!bOnlyStatistic)
        s_nCheckWptDelCount = 0;
    scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
    if (!bOnlyStatistic) {
        std::vector<U16> lockList, shareList;
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            if (T_NAV_bRouteUsed(&s_Route[r]))
                (s_Route[r].bRtNotShared ? lockList : shareList).push_back((U16)r);
        size_t nextLock = 0, ringBack = 0;
        // Routes are kept apart by at least three slots.
        while (s_nMinLockRouteIndex - s_nMaxShareRouteIndex <= 2) {
            if (s_nMaxShareRouteIndex == -1)
                break;
            U16 to = NAV_ID_NONE;
            if (nextLock < lockList.size()) {
                to = T_NAV_u16MoveRoute(lockList[nextLock]);
                if (to != NAV_ID_NONE)
                    nextLock++;
            }
            if (to == NAV_ID_NONE) {
                // At most 12 shared routes, highest first, are moved; beyond that a group error
                // ends the work with the marks rescanned.
                if (ringBack >= shareList.size() || ringBack >= 12) {
                    groupError(__FILE__, __LINE__);
                    scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
                    setRouteSeparator();
                    return;
                }
                to = T_NAV_u16MoveRoute(shareList[shareList.size() - 1 - ringBack]);
                ringBack++;
                if (to == NAV_ID_NONE) {
                    groupError(__FILE__, __LINE__);
                    scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
                    setRouteSeparator();
                    return;
                }
            }
            scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
        }
        // Routes from the shared mark up are brought in line with their waypoints' flags, which
        // may add candidates.
        for (S32 r = std::max<S32>(s_nMaxShareRouteIndex, 0); r < (S32)NAV_MAX_ROUTES; r++)
            T_NAV_bProcessRouteWaypoints((U16)r, NAV_ID_NONE);
        for (U32 c = 0; c < s_nCheckWptDelCount; c++) {
            U16 slot = s_nCheckWptDelete[c];
            bool used = false;
            // A candidate still named by any route stays.
            for (U32 r = 0; r < NAV_MAX_ROUTES && !used; r++)
                used = s_Route[r].nCount > 0 && T_NAV_bWaypointUsedInRoute(slot, &s_Route[r]);
            if (used)
                continue;
            // Unused candidates lose their file and their slot, though the high-water mark and
            // declutter tables are not touched.
            if (!T_NAV_NVRAM_vDeleteWaypoint(slot, FALSE))
                flashNote();
            memset(&s_Waypoint[slot], 0, sizeof(WAYPOINT));
            s_WaypointHashTable[slot] = 0;
        }
        scanRouteMarks(&s_nMaxShareRouteIndex, &s_nMinLockRouteIndex);
    }
    setRouteSeparator();
}

// ---------------------------------------------------------------- hash and declutter

void T_NAV_TWR_vHashWaypoints(void)
{
    NavLock lock;
    S32 top = 0;
    // Every slot is rehashed from memory; the high-water mark is rebuilt from the highest
    // non-free, non-group slot.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        setHash(i);
        U8 st = s_Waypoint[i].u8Status;
        if (st != WPT_STATUS_FREE && !isGroupStatus(st))
            top = (S32)i + 1;
    }
    // At least 1, even on an empty table.
    s_nMaxUsedWaypointIndex = top < 1 ? 1 : top;
}

// The live table; callers see later changes through it.
const U16* T_NAV_TWR_pu16GetWaypointsHash(void) { return s_WaypointHashTable; }

U16 T_NAV_TWR_u16HashWaypoint(const WAYPOINT* pWaypoint) { return hashOf(pWaypoint); }

void T_NAV_vUpdateWaypointHashTableItem(U16 index)
{
    if (index < NAV_MAX_WAYPOINTS)
        setHash(index);
}

void T_NAV_TWR_vSetDeclutterFlag(U32 nSrcIdx, U32 nCompareIdx, U32 nChartScale, DCLTR_TABLE eTable)
{
    if (nSrcIdx >= NAV_MAX_WAYPOINTS)
        return;
    S32* table = declutterTable(eTable);
    // Icons default to 16 by 16 pixels, and the overlap box is one and a half times the icon.
    U32 iw = s_services.u32IconWidth ? s_services.u32IconWidth : 16;
    U32 ih = s_services.u32IconHeight ? s_services.u32IconHeight : 16;
    S64 w = (S64)(U32)(1.5 * iw), h = (S64)(U32)(1.5 * ih);
    // The scale is capped at 32; p is 2 to the power 32 - scale, so each step down doubles the
    // pixels per map millimetre.
    U32 scale = std::min<U32>(nChartScale, 32);
    S64 p = (S64)1 << (32 - scale);
    // Points farther than reach on either axis are skipped before the pixel maths.
    S64 reach = (S64)0x32000000 / p;
    const WAYPOINT& src = s_Waypoint[nSrcIdx];
    S32 top = hwm();
    for (S32 c = (S32)nCompareIdx; c < top; c++) {
        if ((U32)c == nSrcIdx || !declutterSource((U32)c))
            continue;
        S64 dx = wrapDx((S64)s_Waypoint[c].pt.x - src.pt.x);
        S64 dy = (S64)s_Waypoint[c].pt.y - src.pt.y;
        if (dx <= -reach || dx >= reach || dy <= -reach || dy >= reach)
            continue;
        // Pixels are (d * p) / 2^20, rounded. For example, scale 20 gives p = 4096, so px = dx /
        // 256; with 16-pixel icons an overlap needs |px| and |py| both under 24.
        S64 px = (dx * p + (1 << 19)) >> 20;
        S64 py = (dy * p + (1 << 19)) >> 20;
        S64 apx = px < 0 ? -px : px, apy = py < 0 ? -py : py;
        // Overlap marks both slots -1, which stays, since no gap is ever smaller.
        if (apx < w && apy < h)
            table[c] = table[nSrcIdx] = -1;
        // On the same row, within the icon height, a neighbour to the right sets the source's gap,
        // and the source is the right neighbour of a slot on its left.
        if (apy < h) {
            if (dx >= 0 && dx < table[nSrcIdx])
                table[nSrcIdx] = (S32)dx;
            if (dx <= 0 && -dx < table[c])
                table[c] = (S32)-dx;
        }
    }
}

void T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE eTable)
{
    // DCLTR_TABLE_BOTH rescans both panes; each pass honours the disable flag.
    if (eTable == DCLTR_TABLE_RIGHT || eTable == DCLTR_TABLE_BOTH)
        fullDeclutter(DCLTR_TABLE_RIGHT);
    if (eTable == DCLTR_TABLE_LEFT || eTable == DCLTR_TABLE_BOTH)
        fullDeclutter(DCLTR_TABLE_LEFT);
}

void T_NAV_TWR_vInitialScan(void)
{
    // The initial scan runs under the store lock; the individual scans below take none.
    NavLock lock;
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
}

void T_NAV_TWR_vDeclutterWaypointsAdd(U32 nAddIndex)
{
    if (nAddIndex < NAV_MAX_WAYPOINTS)
        declutterAdd(nAddIndex);
}

const S32* T_NAV_TWR_pGetDeclutterWaypointTable(BOOLEAN bLeftPane)
{
    // The live table; values change with each scan.
    return bLeftPane ? s_bDeclutterWaypointsLeft : s_bDeclutterWaypoints;
}

void T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(BOOLEAN bDisable) { s_bTemporarilyDisableDeclutterScan = bDisable; }

void T_NAV_TWR_vSetMultiWaypointFlag(BOOLEAN bFlag)
{
    s_bMultiWaypointAddDelete = bFlag;
    // Clearing the flag rescans both panes, making up for the scans the multi-change skipped.
    if (!bFlag)
        T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
}

BOOLEAN T_NAV_TWR_bGetMultiWaypointFlag(void) { return s_bMultiWaypointAddDelete; }
// Only stored and returned here.
BOOLEAN T_NAV_TWR_bIsFlashHashCorrect(void) { return s_bIsFlashHashCorrect; }
void T_NAV_TWR_vSetFlashHashCorrectFlag(BOOLEAN bSetVal) { s_bIsFlashHashCorrect = bSetVal; }

// ---------------------------------------------------------------- batches

namespace {

// The store's tables as a batch found them, put back when its files cannot
// all be written.
struct BatchImage {
    // Full copies of every table, so a failed commit puts memory back exactly as the batch found
    // it.
    WAYPOINT slot[NAV_MAX_WAYPOINTS];
    U16 hash[NAV_MAX_WAYPOINTS];
    S32 declutter[NAV_MAX_WAYPOINTS];
    S32 declutterLeft[NAV_MAX_WAYPOINTS];
    ROUTE route[NAV_MAX_ROUTES];
    ROUTE old[NAV_MAX_ROUTES];
    TRACK_HEADER track[NAV_MAX_TRACKS];
    S32 maxUsed, maxShare, minLock, seperate;
    S16 maxShareRoute, minLockRoute, seperateRoute;
};

} // namespace

void T_NAV_TWR_vAfterCommit(void (*pfnDo)(U32), U32 u32Arg)
{
    // A NULL function is ignored; otherwise the call runs at commit, or at once outside the
    // owner's batch.
    if (pfnDo != NULL)
        afterCommit([pfnDo, u32Arg] { pfnDo(u32Arg); });
}

void T_NAV_TWR_vOnRollback(void (*pfnUndo)(U32), U32 u32Arg)
{
    // Registered only by the owning task inside its batch; elsewhere there is nothing to roll back
    // and the call is dropped.
    if (pfnUndo != NULL && inOwnBatch())
        s_onRollback.emplace_back(pfnUndo, u32Arg);
}

BOOLEAN T_NAV_TWR_bBeginBatch(void)
{
    NavLock lock;
    // One batch at a time: a second begin fails while one is open.
    if (s_pBatchImage != NULL)
        return FALSE;
    // malloc, not new: the snapshot is plain data copied with memcpy.
    s_pBatchImage = static_cast<BatchImage*>(malloc(sizeof(BatchImage)));
    if (s_pBatchImage == NULL) {
        log_me("nav store: no memory to keep the tables for a batch\n");
        return FALSE;
    }
    BatchImage& b = *s_pBatchImage;
    memcpy(b.slot, s_Waypoint, sizeof b.slot);
    memcpy(b.hash, s_WaypointHashTable, sizeof b.hash);
    memcpy(b.declutter, s_bDeclutterWaypoints, sizeof b.declutter);
    memcpy(b.declutterLeft, s_bDeclutterWaypointsLeft, sizeof b.declutterLeft);
    memcpy(b.route, s_Route, sizeof b.route);
    memcpy(b.old, s_RouteBackup, sizeof b.old);
    memcpy(b.track, s_TrackHeader, sizeof b.track);
    b.maxUsed = s_nMaxUsedWaypointIndex;
    b.maxShare = s_nMaxShareWaypointIndex;
    b.minLock = s_nMinLockWaypointIndex;
    b.seperate = s_nSeperateWaypointIndex;
    b.maxShareRoute = s_nMaxShareRouteIndex;
    b.minLockRoute = s_nMinLockRouteIndex;
    b.seperateRoute = s_nSeperateRouteIndex;
    // Leftovers from an earlier batch are discarded before this one starts.
    s_afterCommit.clear();
    s_onRollback.clear();
    // Set before the flash batch begins, so from here the owner's effects are deferred.
    s_batchOwner = std::this_thread::get_id();
    T_NAV_NVRAM_vBeginBatch();
    return TRUE;
}

BOOLEAN T_NAV_TWR_bEndBatch(void)
{
    NavLock lock;
    // Without a table image, only the flash batch is ended.
    if (s_pBatchImage == NULL)
        return T_NAV_NVRAM_bEndBatch();
    // Ownership is cleared first, so effects run below, and anything they trigger, take effect at
    // once.
    s_batchOwner = std::thread::id{};
    // Moved out before the flash commit, so the queues are empty whatever happens next.
    std::vector<std::function<void()>> effects = std::move(s_afterCommit);
    std::vector<std::pair<void (*)(U32), U32>> undo = std::move(s_onRollback);
    s_afterCommit.clear();
    s_onRollback.clear();
    const BOOLEAN ok = T_NAV_NVRAM_bEndBatch();
    if (!ok) {
        const BatchImage& b = *s_pBatchImage;
        memcpy(s_Waypoint, b.slot, sizeof b.slot);
        memcpy(s_WaypointHashTable, b.hash, sizeof b.hash);
        memcpy(s_bDeclutterWaypoints, b.declutter, sizeof b.declutter);
        memcpy(s_bDeclutterWaypointsLeft, b.declutterLeft, sizeof b.declutterLeft);
        memcpy(s_Route, b.route, sizeof b.route);
        memcpy(s_RouteBackup, b.old, sizeof b.old);
        // Track files are held in the batch too: flash still has the old set.
        memcpy(s_TrackHeader, b.track, sizeof b.track);
        s_nMaxUsedWaypointIndex = b.maxUsed;
        s_nMaxShareWaypointIndex = b.maxShare;
        s_nMinLockWaypointIndex = b.minLock;
        s_nSeperateWaypointIndex = b.seperate;
        s_nMaxShareRouteIndex = b.maxShareRoute;
        s_nMinLockRouteIndex = b.minLockRoute;
        s_nSeperateRouteIndex = b.seperateRoute;
        // Undo calls run newest first, after the tables are back.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            it->first(it->second);
        flashNote();
    }
    free(s_pBatchImage);
    s_pBatchImage = NULL;
    // Effects run only after a successful commit; a failed one drops them, having restored the
    // tables.
    if (ok)
        for (const auto& f : effects)
            f();
    return ok;
}

// ---------------------------------------------------------------- start-up and bulk deletion

void T_NAV_vInitTracksWaypointsRoutes(void)
{
    NavLock lock;
    s_bMultiWaypointAddDelete = FALSE;
    s_bDisableShareLockSeperator = FALSE;
    // Declutter passes are off while the tables fill, and turned back on at the end.
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
    for (TRACK_HEADER& h : s_TrackHeader)
        memset(&h, 0, sizeof h);
    memset(s_Waypoint, 0, sizeof s_Waypoint);
    memset(s_WaypointHashTable, 0, sizeof s_WaypointHashTable);
    s_nMaxUsedWaypointIndex = 0;
    memset(s_Route, 0, sizeof s_Route);
    // The tables are read anew: what this run kept in memory alone is gone.
    s_kept.clear();
    T_NAV_NVRAM_vInit();
    // The flash scan fills the tables and the high-water mark in place.
    T_NAV_NVRAM_vScan(s_TrackHeader, s_Waypoint, &s_nMaxUsedWaypointIndex, s_Route);
    // Waypoints the record module flags are written again, once the scan has loaded them.
    if (installed(s_records.pfnRewriteFlaggedWaypoints != NULL, "T_NAV_DATA_vRewriteFlaggedWaypoints"))
        s_records.pfnRewriteFlaggedWaypoints(s_Waypoint);
    // Free slots and free routes are zeroed, so no stale bytes remain behind a free status.
    for (WAYPOINT& w : s_Waypoint)
        if (w.u8Status == WPT_STATUS_FREE)
            memset(&w, 0, sizeof w);
    for (ROUTE& r : s_Route)
        if (routeFree(r))
            memset(&r, 0, sizeof r);
    // The backups start equal to what flash holds.
    memcpy(s_RouteBackup, s_Route, sizeof s_Route);
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        s_bDeclutterWaypoints[i] = s_bDeclutterWaypointsLeft[i] = DECLUTTER_NONE;
    bool found = false;
    U32 swid = fetchU32(FCID_SWID, 0, &found);
    // "SWID" is matched to the highest number actually in use, capped at 99999, and written only
    // when missing or different.
    S32 counter = std::min<S32>(T_NAV_s32GetMaxWayPointCounter(), 99999);
    if (!found || (U32)counter != swid)
        H_DATABASE_bUpdateEverythingU32(FCID_SWID, (U32)counter, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
    T_NAV_TWR_vHashWaypoints();
    // Groups are set up last, once hashes and marks are ready.
    if (installed(s_groups.pfnInitGroups != NULL, "T_NAV_GROUP_DATA_vInitGroups"))
        s_groups.pfnInitGroups();
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
}

namespace {
// Every track's header goes, with its file when bFiles; each track is
// visible again.
void clearAllTracks(BOOLEAN bOverridePointOfSale, bool bFiles)
{
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
        // The lock is taken per track, so other tasks may run between tracks.
        NavLock trackLock;
        if (bFiles && s_TrackHeader[t].u16Count != 0 && !T_NAV_NVRAM_vDeleteTrack((U16)t, bOverridePointOfSale))
            flashNote();
        memset(&s_TrackHeader[t], 0, sizeof(TRACK_HEADER));
        // Every track becomes visible, including in batches, where the change waits for the
        // commit.
        setVisibility(t, true);
    }
}
} // namespace

void T_NAV_vDeleteAllTracksWaypointsRoutesForKeepDataOnNetwork(BOOLEAN bOverridePointOfSale)
{
    NavLock lock;
    clearAllTracks(bOverridePointOfSale, true);
    // Routes go one by one through T_NAV_bDeleteRoute, including their menu follow-up.
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
        if (T_NAV_bRouteUsed(&s_Route[r]))
            T_NAV_bDeleteRoute(r, bOverridePointOfSale);
    // The slots stay in memory; only their files go.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (!T_NAV_NVRAM_vDeleteWaypoint((U16)s, bOverridePointOfSale))
            flashNote();
    // The waypoint counter restarts at 0.
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, 0, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
}

BOOLEAN T_NAV_vDeleteAllTracksWaypointsRoutes(BOOLEAN bOverridePointOfSale)
{
    bool cursor = false, last = false, target = false, grid = false;
    {
        NavLock lock;
        // Flash first, every folder at once, group slots included (a group
        // left in flash would come back at the next start): all or nothing
        // across a power cut. When the erase cannot begin, nothing goes.
        if (T_NAV_NVRAM_bFlashAllowed(bOverridePointOfSale)) {
            // A refused erase changes nothing in memory, and the call answers FALSE.
            if (!T_NAV_NVRAM_vErase()) {
                flashNote();
                return FALSE;
            }
            // The flash module restarts on the empty store; sync() pushes everything to the
            // device.
            T_NAV_NVRAM_vInit();
            sync();
        }
        // Set so the deletions below skip per-slot declutter passes.
        s_bMultiWaypointAddDelete = TRUE;
        // Read before the slots clear, so the follow-ups below know which entries pointed at freed
        // slots.
        U32 icwp = fetchU32(FCID_ICWP, NAV_ID_NONE), clwc = fetchU32(FCID_CLWC, NAV_ID_NONE);
        U32 itwp = fetchU32(FCID_ITWP, NAV_ID_NONE), igwp = fetchU32(FCID_IGWP, NAV_ID_NONE);
        // Headers only: the erase already removed the track files.
        clearAllTracks(bOverridePointOfSale, false);
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
            memset(&s_RouteBackup[r], 0, sizeof(ROUTE));
            memset(&s_Route[r], 0, sizeof(ROUTE));
        }
        s_bTemporarilyDisableDeclutterScan = TRUE;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
            if (isFree(s))
                continue;
            // Every non-free slot is cleared, group slots included, since the erase removed their
            // files too.
            memset(&s_Waypoint[s], 0, sizeof(WAYPOINT));
            s_WaypointHashTable[s] = 0;
            cursor |= icwp == s;
            last |= clwc == s;
            target |= itwp == s;
            grid |= igwp == s;
        }
        s_nMaxUsedWaypointIndex = 0;
        H_DATABASE_bUpdateEverythingU32(FCID_SWID, 0, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
        // The group module rebuilds its root group on the empty table.
        if (installed(s_groups.pfnBuildRootGroup != NULL, "T_NAV_GROUP_DATA_bBuildRootGroup"))
            s_groups.pfnBuildRootGroup();
        // The data view refreshes only when the service says the input state need not be kept.
        if (s_services.pfnKeepInputStateMode && !s_services.pfnKeepInputStateMode() && s_services.pfnRefreshData)
            s_services.pfnRefreshData();
        // Marks recomputed without moves: the empty tables need none.
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        s_bMultiWaypointAddDelete = FALSE;
        s_bTemporarilyDisableDeclutterScan = FALSE;
        T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    }
    // The follow-ups run after the lock is released and are not deferred, even inside a batch.
    if (cursor) {
        if (s_services.pfnUpdateCursorWaypoint)
            s_services.pfnUpdateCursorWaypoint(NAV_ID_NONE);
        else
            writeU32(FCID_ICWP, NAV_ID_NONE);
    }
    if (last && s_services.pfnUnregisterLastWaypointMenu)
        s_services.pfnUnregisterLastWaypointMenu();
    if (target) {
        if (s_services.pfnRemoveTargetNow)
            s_services.pfnRemoveTargetNow();
        else
            writeU32(FCID_ITWP, NAV_ID_NONE);
    }
    if (grid) {
        if (s_services.pfnRemoveGridNow)
            s_services.pfnRemoveGridNow();
        else
            writeU32(FCID_IGWP, NAV_ID_NONE);
    }
    if (s_services.pfnUpdateCursorToWaypointMenuRegistration)
        s_services.pfnUpdateCursorToWaypointMenuRegistration();
    if (s_services.pfnUnregisterLastSavedRouteMenu)
        s_services.pfnUnregisterLastSavedRouteMenu();
    return TRUE;
}

void T_NAV_vSolidStoreAllWaypointsRoutes(void)
{
    NavLock lock;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        U8 st = s_Waypoint[s].u8Status;
        // Stored, MOB and group slots are written again; temporaries and reserved slots are not.
        if ((isStored(st) || isGroupStatus(st)) && !T_NAV_NVRAM_vSaveWaypoint(&s_Waypoint[s], (U16)s, FALSE))
            flashNote();
    }
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        if (T_NAV_bRouteUsed(&s_Route[r]) && !T_NAV_NVRAM_vSaveRoute(&s_Route[r], (U16)r, FALSE))
            flashNote();
        // The backup follows memory even when a write was refused.
        s_RouteBackup[r] = s_Route[r];
    }
}

// ---------------------------------------------------------------- second images

WAYPOINT* T_NAV_pGetWaypointEX(const NAV_DATA_SPACE* pData, U32 nIndex)
{
    // A NULL image reads the store directly, without widening the name.
    if (pData == NULL)
        return nIndex < NAV_MAX_WAYPOINTS ? &s_Waypoint[nIndex] : NULL;
    // Bounded by both the image's own count and the store's table size.
    if (pData->pWaypoint == NULL || nIndex >= pData->u16WaypointCount || nIndex >= NAV_MAX_WAYPOINTS)
        return NULL;
    return &pData->pWaypoint[nIndex];
}

ROUTE* T_NAV_pGetRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex)
{
    // A NULL image goes through T_NAV_pGetRoute, which widens the name.
    if (pData == NULL)
        return T_NAV_pGetRoute(nIndex);
    if (pData->pRoute == NULL || nIndex >= pData->u16RouteCount || nIndex >= NAV_MAX_ROUTES)
        return NULL;
    return &pData->pRoute[nIndex];
}

TRACK_HEADER* T_NAV_pGetTrackHeaderEX(const NAV_DATA_SPACE* pData, U32 nIndex)
{
    if (pData == NULL)
        return T_NAV_pGetTrackHeader(nIndex);
    if (pData->pTrackHeader == NULL || nIndex >= pData->u16TrackCount || nIndex >= NAV_MAX_TRACKS)
        return NULL;
    return &pData->pTrackHeader[nIndex];
}

GROUP_SLOT* T_NAV_pGetGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id)
{
    if (pData == NULL)
        return T_NAV_pGetGroupSlot(id);
    // The image slot must hold a group or reservation, as in the store.
    WAYPOINT* w = T_NAV_pGetWaypointEX(pData, NAV_u32GroupSlot(id));
    if (w == NULL)
        return NULL;
    U8 st = w->u8Status;
    if (!isGroupStatus(st) && st != WPT_STATUS_RESERVED)
        return NULL;
    return reinterpret_cast<GROUP_SLOT*>(w);
}

GROUP_SLOT* T_NAV_pGetRootGroupSlotEX(const NAV_DATA_SPACE* pData)
{
    if (pData == NULL || pData->pWaypoint == NULL)
        return NULL;
    for (U32 s = 0; s < pData->u16WaypointCount && s < NAV_MAX_WAYPOINTS; s++) {
        GROUP_SLOT* g = reinterpret_cast<GROUP_SLOT*>(&pData->pWaypoint[s]);
        // The root is the group header with no parent whose name equals the current language's
        // "Home".
        if (g->header.u8Status == WPT_STATUS_GROUP_HEADER && g->header.u16ParentIndex == NAV_ID_NONE &&
            U_WSTRING_s32w_strncmp(g->header.sName, Home[nCurrentLanguage()], sizeof g->header.sName) == 0)
            return g;
    }
    return NULL;
}

U16 T_NAV_vGetRootGroupIDEx(const NAV_DATA_SPACE* pData)
{
    GROUP_SLOT* g = T_NAV_pGetRootGroupSlotEX(pData);
    // The slot is the pointer difference from the image's table start.
    return g ? (U16)(NAV_ID_GROUP_BASE + (reinterpret_cast<WAYPOINT*>(g) - pData->pWaypoint)) : NAV_ID_NONE;
}


// The records of an image. Nothing here takes the store lock: an image
// belongs to the task that fills it. A NULL image is the store.
namespace {

bool sameWaypointContent(const WAYPOINT* a, const WAYPOINT* b)
{
    // Ignores status and shared flag, as T_NAV_bWaypointCompare does.
    return a->u8Icon == b->u8Icon && a->u16Depth == b->u16Depth && a->u32DateTime == b->u32DateTime &&
           a->pt.x == b->pt.x && a->pt.y == b->pt.y && strncmp(a->sName, b->sName, sizeof a->sName) == 0;
}

bool imageHasTables(const NAV_DATA_SPACE* p) { return p != NULL && p->pWaypoint != NULL; }
// Bounded by the image's count and the store's size.
U32 imageSlots(const NAV_DATA_SPACE* p) { return std::min<U32>(p->u16WaypointCount, NAV_MAX_WAYPOINTS); }
U32 imageRoutes(const NAV_DATA_SPACE* p)
{
    // An image without a route or track table has none of them.
    return p->pRoute != NULL ? std::min<U32>(p->u16RouteCount, NAV_MAX_ROUTES) : 0;
}
U32 imageTracks(const NAV_DATA_SPACE* p)
{
    return p->pTrackHeader != NULL ? std::min<U32>(p->u16TrackCount, NAV_MAX_TRACKS) : 0;
}

U32 lowestFreeImageSlot(const NAV_DATA_SPACE* p)
{
    U32 n = imageSlots(p);
    for (U32 s = 0; s < n; s++)
        if (p->pWaypoint[s].u8Status == WPT_STATUS_FREE)
            return s;
    return NAV_MAX_WAYPOINTS;
}

// The top slot maps to the root lock body id, as in replaceGroupRefs.
U16 groupIdOfSlot(U32 slot) { return slot == LAST_WPT ? NAV_ID_ROOT_LOCK_BODY : (U16)(NAV_ID_GROUP_BASE + slot); }

// A full image is garbage-collected before the add reports no room.
void collectImage(const NAV_DATA_SPACE* p)
{
    // Collection goes through the group module, starting at the image's root group.
    if (installed(s_groups.pfnScanGroupForGarbageCollectionEX != NULL, "T_NAV_GROUP_DATA_vScanGroupForGarbageCollectionEX"))
        s_groups.pfnScanGroupForGarbageCollectionEX(p, T_NAV_vGetRootGroupIDEx(p));
}

// The lowest free slot of an image; a full image is collected and
// NAV_MAX_WAYPOINTS answered.
U32 freeImageSlotOrCollect(const NAV_DATA_SPACE* p)
{
    const U32 slot = lowestFreeImageSlot(p);
    // Collection frees slots only for a later add; this call still answers none.
    if (slot >= NAV_MAX_WAYPOINTS)
        collectImage(p);
    return slot;
}

// A route name in wide mode: 8-bit text widened, at most 12 bytes of it.
void widenRouteName(char* name, size_t n)
{
    if (!wideMode() || U_WSTRING_bReadsAsWide(name))
        return;
    char narrow[12];
    // Keeps the first 11 bytes. For example, "HARBOUR ROUTE" becomes "HARBOUR ROU" before
    // widening.
    memcpy(narrow, name, sizeof narrow - 1);
    narrow[sizeof narrow - 1] = 0;
    memset(name, 0, n);
    memcpy(name, narrow, strnlen(narrow, sizeof narrow));
    U_WSTRING_vReplaceNarrowWithWide(name, (U32)n);
    endName(name, n);
}

} // namespace

U16 T_NAV_u16WaypointAddEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint, BOOLEAN bImport)
{
    if (pData == NULL)
        return T_NAV_u16WaypointAdd(pWaypoint, bImport, FALSE);
    // An image without a waypoint table takes no adds.
    if (pWaypoint == NULL || !isWaypointStatus(pWaypoint->u8Status) || !imageHasTables(pData))
        return NAV_ID_NONE;
    const U32 slot = freeImageSlotOrCollect(pData);
    if (slot >= NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    WAYPOINT& w = pData->pWaypoint[slot];
    w = *pWaypoint;
    if (!bImport) {
        applyWideNameRules(&w);
        // User adds get both end bytes zeroed, so the name ends in either width; there is no
        // automatic naming in images.
        w.sName[sizeof w.sName - 2] = 0;
        w.sName[sizeof w.sName - 1] = 0;
    }
    return (U16)slot;
}

U16 T_NAV_nAddWaypointEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint, BOOLEAN bImport)
{
    return pData == NULL ? T_NAV_nAddWaypoint(pWaypoint, bImport) : T_NAV_u16WaypointAddEX(pData, pWaypoint, bImport);
}

BOOLEAN T_NAV_bDeleteWaypointEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (pData == NULL)
        return T_NAV_bDeleteWaypoint(nIndex, bOverridePointOfSale);
    // The slot is cleared whatever it holds, and the image answer is FALSE either way.
    if (WAYPOINT* w = T_NAV_pGetWaypointEX(pData, nIndex))
        memset(w, 0, sizeof *w);
    return FALSE;
}

BOOLEAN T_NAV_bWaypointsExistEX(const NAV_DATA_SPACE* pData)
{
    if (pData == NULL)
        return T_NAV_bWaypointsExist();
    if (!imageHasTables(pData))
        return FALSE;
    for (U32 s = 0; s < imageSlots(pData); s++)
        if (isWaypointStatus(pData->pWaypoint[s].u8Status))
            return TRUE;
    return FALSE;
}

U16 T_NAV_TWR_u16FindWaypointEX(const NAV_DATA_SPACE* pData, const WAYPOINT* pWaypoint)
{
    if (pData == NULL)
        return T_NAV_TWR_u16FindStoredWaypoint(pWaypoint);
    if (pWaypoint == NULL || !imageHasTables(pData))
        return NAV_ID_NONE;
    for (U32 s = 0; s < imageSlots(pData); s++) {
        const WAYPOINT& w = pData->pWaypoint[s];
        // Stored and MOB only, compared by content.
        if ((w.u8Status == WPT_STATUS_STORED || w.u8Status == WPT_STATUS_MOB) && sameWaypointContent(&w, pWaypoint))
            return (U16)s;
    }
    return NAV_ID_NONE;
}

U16 T_NAV_nAllocGroupSlotEX(const NAV_DATA_SPACE* pData, BOOLEAN bNotShared)
{
    if (pData == NULL)
        return T_NAV_nAllocGroupSlot(bNotShared);
    if (!imageHasTables(pData))
        return NAV_ID_NONE;
    const U32 slot = freeImageSlotOrCollect(pData);
    if (slot >= NAV_MAX_WAYPOINTS)
        return NAV_ID_NONE;
    WAYPOINT& w = pData->pWaypoint[slot];
    memset(&w, 0, sizeof w);
    // Reserved and flagged as the caller asks; there are no marks in an image.
    w.u8Status = WPT_STATUS_RESERVED;
    w.bWpNotShared = bNotShared ? 1 : 0;
    return groupIdOfSlot(slot);
}

void T_NAV_vFreeGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id)
{
    if (pData == NULL) {
        T_NAV_vFreeGroupSlot(id);
        return;
    }
    // Only a group or reserved slot is cleared.
    if (GROUP_SLOT* g = T_NAV_pGetGroupSlotEX(pData, id))
        memset(g, 0, sizeof *g);
}

BOOLEAN T_NAV_bSetGroupSlotEX(const NAV_DATA_SPACE* pData, U16 id, const GROUP_SLOT* pGroupSlot)
{
    if (pData == NULL)
        return T_NAV_bSetGroupSlot(id, pGroupSlot);
    if (pGroupSlot == NULL || !isGroupStatus(pGroupSlot->header.u8Status))
        return FALSE;
    WAYPOINT* w = T_NAV_pGetWaypointEX(pData, NAV_u32GroupSlot(id));
    if (w == NULL)
        return FALSE;
    // The whole slot is copied; the id must map inside the image.
    memcpy(w, pGroupSlot, sizeof *w);
    return TRUE;
}

U16 T_NAV_u16FindAvailableRouteEX(const NAV_DATA_SPACE* pData, BOOLEAN bNotShared)
{
    if (pData == NULL)
        return T_NAV_u16FindAvailableRoute(bNotShared);
    // The first try that finds no free route collects the image, then searches once more.
    for (int attempt = 0; attempt < 2; attempt++) {
        for (U32 r = 0; r < imageRoutes(pData); r++)
            if (!T_NAV_bRouteUsed(&pData->pRoute[r]))
                return (U16)r;
        if (attempt == 0)
            collectImage(pData);
    }
    return NAV_ID_NONE;
}

U16 T_NAV_u16RouteAddEX(const NAV_DATA_SPACE* pData, const ROUTE* pRoute)
{
    if (pData == NULL)
        return T_NAV_u16RouteAdd(pRoute);
    if (pRoute == NULL || pRoute->nCount > NAV_MAX_ROUTE_POINTS)
        return NAV_ID_NONE;
    U16 r = T_NAV_u16FindAvailableRouteEX(pData, pRoute->bRtNotShared);
    if (r == NAV_ID_NONE)
        return NAV_ID_NONE;
    ROUTE& dst = pData->pRoute[r];
    dst = *pRoute;
    // Names are widened to at most 11 narrow bytes in wide mode.
    widenRouteName(dst.sName, sizeof dst.sName);
    return r;
}

U16 T_NAV_nAddRouteEX(const NAV_DATA_SPACE* pData, const ROUTE* pRoute)
{
    return pData == NULL ? T_NAV_nAddRoute(pRoute) : T_NAV_u16RouteAddEX(pData, pRoute);
}

BOOLEAN T_NAV_vRouteStoreEX(const NAV_DATA_SPACE* pData, U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale)
{
    if (pData == NULL)
        return T_NAV_vRouteStore(nIndex, pRoute, bOverridePointOfSale, FALSE);
    ROUTE* dst = T_NAV_pGetRouteEX(pData, nIndex);
    if (dst == NULL || pRoute == NULL)
        return FALSE;
    *dst = *pRoute;
    return TRUE;
}

BOOLEAN T_NAV_vSaveRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex, const ROUTE* pRoute, BOOLEAN bOverridePointOfSale)
{
    if (pData == NULL)
        return T_NAV_bSaveRoute(nIndex, pRoute, bOverridePointOfSale);
    return T_NAV_vRouteStoreEX(pData, nIndex, pRoute, bOverridePointOfSale);
}

BOOLEAN T_NAV_bDeleteRouteEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (pData == NULL)
        return T_NAV_bDeleteRoute(nIndex, bOverridePointOfSale);
    ROUTE* r = T_NAV_pGetRouteEX(pData, nIndex);
    if (r == NULL || !T_NAV_bRouteUsed(r))
        return FALSE;
    // Only a used route is cleared.
    memset(r, 0, sizeof *r);
    return TRUE;
}

U16 T_NAV_nAddTrackEX(const NAV_DATA_SPACE* pData, TRACK* pTrack, U32 u32DateTime, const char* sName,
                      BOOLEAN bOverridePointOfSale, U16 u16TrackIndex)
{
    if (pData == NULL)
        return T_NAV_nAddTrack(pTrack, u32DateTime, sName, bOverridePointOfSale);
    // The caller picks the index; it must lie inside the image.
    if (pTrack == NULL || u16TrackIndex >= imageTracks(pData))
        return NAV_ID_NONE;
    bool full = true;
    for (U32 t = 0; t < imageTracks(pData) && full; t++)
        full = pData->pTrackHeader[t].u16Count != 0;
    // A full image is collected, but the header still goes to the index asked for.
    if (full)
        collectImage(pData);
    TRACK_HEADER h = pTrack->sHeader;
    h.u32DateTime = u32DateTime;
    if (sName != NULL) {
        copyTrackName(h.sName, sName);
    } else {
        memset(h.sName, 0, sizeof h.sName);
        // A default name is the index plus one in two digits, widened for display.
        snprintf(h.sName, sizeof h.sName, "%02d", (int)u16TrackIndex + 1);
        displayName(h.sName, sizeof h.sName);
    }
    pData->pTrackHeader[u16TrackIndex] = h;
    return u16TrackIndex;
}

void T_NAV_vDeleteTrackEX(const NAV_DATA_SPACE* pData, U32 nIndex, BOOLEAN bOverridePointOfSale)
{
    if (pData == NULL) {
        T_NAV_vDeleteTrack(nIndex, bOverridePointOfSale);
        return;
    }
    if (TRACK_HEADER* h = T_NAV_pGetTrackHeaderEX(pData, nIndex))
        memset(h, 0, sizeof *h);
}

BOOLEAN T_NAV_bGetTrackVisibilityEX(const NAV_DATA_SPACE* pData, U32 nIndex)
{
    if (pData == NULL)
        return T_NAV_bGetTrackVisibility(nIndex);
    // Images carry no visibility; every valid index reads visible.
    return nIndex < NAV_MAX_TRACKS ? TRUE : FALSE;
}

// ---- the export selection buffer

namespace {
// The export selection tables, empty until T_NAV_vInitializeNavDataBuffer.
NAV_DATA_SPACE s_SelectNavData{};

bool allocTables(NAV_DATA_SPACE* p)
{
    // All three tables are zero-filled, so every slot starts free and every route unused.
    WAYPOINT* w = static_cast<WAYPOINT*>(calloc(NAV_MAX_WAYPOINTS, sizeof(WAYPOINT)));
    ROUTE* r = static_cast<ROUTE*>(calloc(NAV_MAX_ROUTES, sizeof(ROUTE)));
    TRACK_HEADER* t = static_cast<TRACK_HEADER*>(calloc(NAV_MAX_TRACKS, sizeof(TRACK_HEADER)));
    // All or nothing: a partial allocation is freed and the image stays empty.
    if (w == NULL || r == NULL || t == NULL) {
        free(w);
        free(r);
        free(t);
        return false;
    }
    *p = NAV_DATA_SPACE{w, r, t, (U16)NAV_MAX_WAYPOINTS, (U16)NAV_MAX_ROUTES, (U16)NAV_MAX_TRACKS};
    return true;
}

void freeTables(NAV_DATA_SPACE* p)
{
    free(p->pWaypoint);
    free(p->pRoute);
    free(p->pTrackHeader);
    *p = NAV_DATA_SPACE{};
}
} // namespace

BOOLEAN T_NAV_vInitializeNavDataBuffer(void)
{
    // Any earlier buffer is freed first, so calling this twice does not leak.
    freeTables(&s_SelectNavData);
    return allocTables(&s_SelectNavData) ? TRUE : FALSE;
}

void T_NAV_vFreeNavDataBuffer(void) { freeTables(&s_SelectNavData); }
NAV_DATA_SPACE* T_NAV_nGetSelectNavDataSpace(void) { return &s_SelectNavData; }

// ---- the importing image of the card import

namespace {
NAV_DATA_SPACE s_ImportSpace{};
// The import slot that putAtImportSlot writes next; only T_NAV_TWR_vSetMaxUsedWaypointIndexMMC
// changes it.
S32 s_nMaxUsedWaypointIndex_MMC = 0;

U16 putAtImportSlot(const WAYPOINT* pRecord)
{
    // Writes at the current import index without advancing it; the caller moves it.
    WAYPOINT* w = T_NAV_pGetWaypointEX(&s_ImportSpace, (U32)s_nMaxUsedWaypointIndex_MMC);
    if (w == NULL || pRecord == NULL)
        return NAV_ID_NONE;
    *w = *pRecord;
    return (U16)s_nMaxUsedWaypointIndex_MMC;
}
} // namespace

BOOLEAN T_NAV_vInitializeImportingBuffer(void)
{
    T_NAV_vFreeImportingBuffer();
    return allocTables(&s_ImportSpace) ? TRUE : FALSE;
}

void T_NAV_vFreeImportingBuffer(void)
{
    freeTables(&s_ImportSpace);
    // The import index goes back to 0 with the tables.
    s_nMaxUsedWaypointIndex_MMC = 0;
}

NAV_DATA_SPACE* T_NAV_pGetImportingDataSpace(void) { return &s_ImportSpace; }
void T_NAV_TWR_vSetMaxUsedWaypointIndexMMC(S32 nIndex) { s_nMaxUsedWaypointIndex_MMC = nIndex; }
S32 T_NAV_TWR_s32GetMaxUsedWaypointIndexMMC(void) { return s_nMaxUsedWaypointIndex_MMC; }
WAYPOINT* T_NAV_pGetWaypointFromMMC(U32 nIndex) { return T_NAV_pGetWaypointEX(&s_ImportSpace, nIndex); }
// NULL when the import buffer is not allocated.
WAYPOINT* T_NAV_pGetWaypointDataSpaceOnMMC(void) { return s_ImportSpace.pWaypoint; }
ROUTE* T_NAV_pGetRouteFromMMC(U32 nIndex) { return T_NAV_pGetRouteEX(&s_ImportSpace, nIndex); }
TRACK_HEADER* T_NAV_pGetTrackHeaderFromMMC(U32 nIndex) { return T_NAV_pGetTrackHeaderEX(&s_ImportSpace, nIndex); }
GROUP_SLOT* T_NAV_pGetGroupSlotFromMMC(U16 id) { return T_NAV_pGetGroupSlotEX(&s_ImportSpace, id); }
GROUP_SLOT* T_NAV_pGetRootSlotFromMMC(void) { return T_NAV_pGetRootGroupSlotEX(&s_ImportSpace); }

// The import flag is ignored; records go in exactly as given.
U16 T_NAV_u16WaypointAddFromMMC(const WAYPOINT* pWaypoint, BOOLEAN /*bImport*/) { return putAtImportSlot(pWaypoint); }
U16 T_NAV_nAddWaypointFromMMC(const WAYPOINT* pWaypoint, BOOLEAN /*bImport*/) { return putAtImportSlot(pWaypoint); }
U16 T_NAV_u16GroupAddFromMMC(const WAYPOINT* pGroupSlot, BOOLEAN /*bImport*/) { return putAtImportSlot(pGroupSlot); }
U16 T_NAV_nAddGroupFromMMC(const WAYPOINT* pGroupSlot, BOOLEAN /*bImport*/) { return putAtImportSlot(pGroupSlot); }

U16 T_NAV_u16ReplaceRootGroup(const WAYPOINT* pGroupSlot, BOOLEAN /*bImport*/)
{
    if (pGroupSlot == NULL || !isGroupStatus(pGroupSlot->u8Status) || s_ImportSpace.pWaypoint == NULL)
        return NAV_ID_NONE;
    // The root group always sits in slot 0 of the import image.
    s_ImportSpace.pWaypoint[0] = *pGroupSlot;
    // The import index becomes at least 1, so the next record does not overwrite the root.
    s_nMaxUsedWaypointIndex_MMC = std::max<S32>(s_nMaxUsedWaypointIndex_MMC, 1);
    return 0;
}

U16 T_NAV_nReplaceRootGroup(const WAYPOINT* pGroupSlot, BOOLEAN bImport)
{
    return T_NAV_u16ReplaceRootGroup(pGroupSlot, bImport);
}

U16 T_NAV_u16FindAvailableRouteFromMMC(void)
{
    // Returns NAV_ID_NONE when the import buffer is not allocated.
    for (U32 r = 0; s_ImportSpace.pRoute != NULL && r < NAV_MAX_ROUTES; r++)
        if (!T_NAV_bRouteUsed(&s_ImportSpace.pRoute[r]))
            return (U16)r;
    return NAV_ID_NONE;
}

BOOLEAN T_NAV_vSaveRouteFromMMC(U32 nIndex, const ROUTE* pRoute, BOOLEAN /*bOverridePointOfSale*/)
{
    ROUTE* dst = T_NAV_pGetRouteFromMMC(nIndex);
    if (dst == NULL || pRoute == NULL)
        return FALSE;
    *dst = *pRoute;
    return TRUE;
}

U16 T_NAV_nAddTrackFromMMC(const TRACK* pTrack, U32 u32DateTime, const char* /*sName*/, BOOLEAN /*bOverridePointOfSale*/)
{
    // Takes the first empty track header; the name argument is ignored and the date replaced.
    for (U32 t = 0; pTrack != NULL && t < imageTracks(&s_ImportSpace); t++) {
        TRACK_HEADER& h = s_ImportSpace.pTrackHeader[t];
        if (h.u16Count != 0)
            continue;
        h = pTrack->sHeader;
        h.u32DateTime = u32DateTime;
        return (U16)t;
    }
    return NAV_ID_NONE;
}

// ---------------------------------------------------------------- merge comparisons

namespace {


bool sameGroupContent(const GROUP_HEADER* a, const GROUP_HEADER* b)
{
    // Status, flags, icon, depth, date and wide name all count.
    return a->u8Status == b->u8Status && a->bHide == b->bHide && a->bWpNotShared == b->bWpNotShared &&
           a->u8Icon == b->u8Icon && a->u16Depth == b->u16Depth && a->u32DateTime == b->u32DateTime &&
           U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) == 0;
}

// Calls f(member) for every member of a store chain from its first body;
// stops when f says so. The walk ends at a body met before.
template <typename F> U16 walkChain(U16 first, F f)
{
    // The seen flags end the walk at a slot met before, so a looping chain cannot run forever.
    std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
    for (U16 b = first; b != NAV_ID_NONE;) {
        U32 slot = NAV_u32GroupSlot(b);
        if (slot >= NAV_MAX_WAYPOINTS || seen[slot])
            break;
        seen[slot] = true;
        const GROUP_SLOT* bs = T_NAV_pGetGroupSlot(b);
        // A missing slot or one that is not a body ends the walk.
        if (bs == NULL || bs->body.u8Status != WPT_STATUS_GROUP_BODY)
            break;
        // Members are visited in order; the first one f accepts is returned.
        for (U16 m : bs->body.u16Item)
            if (m != NAV_ID_NONE && f(m))
                return m;
        // A body linking to itself also ends the walk.
        if (bs->body.u16NextIndex == b)
            break;
        b = bs->body.u16NextIndex;
    }
    return NAV_ID_NONE;
}

template <typename F> U16 walkGroup(U16 groupID, F f)
{
    const GROUP_SLOT* h = T_NAV_pGetGroupSlot(groupID);
    // Only headers start a walk; body and reserved slots yield NAV_ID_NONE.
    if (h == NULL || h->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return NAV_ID_NONE;
    return walkChain(h->header.u16FirstBodyIndex, f);
}

} // namespace

BOOLEAN T_NAV_bGroupCompare(const GROUP_HEADER* pGroup1, const GROUP_HEADER* pGroup2)
{
    // NULL on either side is no match.
    return pGroup1 != NULL && pGroup2 != NULL && sameGroupContent(pGroup1, pGroup2) ? TRUE : FALSE;
}

BOOLEAN T_NAV_bHasSameContentLinkInTargetGroup(U16 groupID, U16 itemID)
{
    const GROUP_SLOT* h = T_NAV_pGetGroupSlot(groupID);
    if (h == NULL || h->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return FALSE;
    // Without the group module there is no root, so no item searches the root lock body.
    U16 root = installed(s_groups.pfnGetRootGroup != NULL, "T_NAV_GROUP_DATA_nGetRootGroup") ? s_groups.pfnGetRootGroup()
                                                                                          : NAV_ID_NONE;
    // In the root group, not-shared items are searched from the root lock body instead of the
    // header's first body.
    U16 first = groupID == root && T_NAV_bIsNotSharedLink(itemID) ? NAV_ID_ROOT_LOCK_BODY : h->header.u16FirstBodyIndex;
    U16 unit = unitID();
    const WAYPOINT* w = NAV_bIsWaypointId(itemID) ? &s_Waypoint[itemID] : NULL;
    const GROUP_SLOT* g = NAV_bIsGroupId(itemID) ? T_NAV_pGetGroupSlot(itemID) : NULL;
    // Only tracks of this unit are compared.
    bool ownTrack = NAV_bIsAnyTrackId(itemID) && (itemID & NAV_ID_UNIT_MASK) == unit;
    if (g != NULL && g->header.u8Status != WPT_STATUS_GROUP_HEADER)
        g = NULL;
    if (w == NULL && g == NULL && !ownTrack)
        return FALSE;
    U16 m = walkChain(first, [&](U16 id) -> bool {
        // A waypoint matches another stored or MOB waypoint with the same content.
        if (w != NULL && NAV_bIsWaypointId(id)) {
            const WAYPOINT* x = &s_Waypoint[id];
            return (x->u8Status == WPT_STATUS_STORED || x->u8Status == WPT_STATUS_MOB) && sameWaypointContent(x, w);
        }
        if (g != NULL && NAV_bIsGroupId(id)) {
            const GROUP_SLOT* x = T_NAV_pGetGroupSlot(id);
            return x != NULL && x->header.u8Status == WPT_STATUS_GROUP_HEADER && sameGroupContent(&x->header, &g->header);
        }
        // Tracks compare through the record module; without it, no track matches.
        if (ownTrack && NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == unit)
            return installed(s_records.pfnTrackCompareEX != NULL, "T_NAV_DATA_bTrackCompareEX") &&
                   s_records.pfnTrackCompareEX(T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id)),
                                               T_NAV_pGetTrackHeader(NAV_u32TrackIndex(itemID))) != FALSE;
        return false;
    });
    return m != NAV_ID_NONE ? TRUE : FALSE;
}

BOOLEAN T_NAV_bHasSameContentLinkInTargetRoute(U16 routeID, U16 waypointID)
{
    if (!NAV_bIsRouteId(routeID) || !NAV_bIsWaypointId(waypointID))
        return FALSE;
    const ROUTE& r = s_Route[NAV_u32RouteIndex(routeID)];
    // Only the route's last point is compared with the waypoint.
    if (r.nCount < 1 || r.nCount > NAV_MAX_ROUTE_POINTS || r.anWaypoint[r.nCount - 1] >= NAV_MAX_WAYPOINTS)
        return FALSE;
    const WAYPOINT& last = s_Waypoint[r.anWaypoint[r.nCount - 1]];
    return isWaypointStatus(last.u8Status) && sameWaypointContent(&last, &s_Waypoint[waypointID]) ? TRUE : FALSE;
}

U16 T_NAV_u16FindInGroup(COMPARE_STYLE style, const void* pItem, U16 groupID)
{
    if (pItem == NULL)
        return NAV_ID_NONE;
    U16 unit = unitID();
    return walkGroup(groupID, [&](U16 m) -> bool {
        // Each style compares the group's members of one kind against the item, which must be of
        // the matching type.
        switch (style) {
        case FIND_GROUPHEADER_IN_GROUP: {
            if (!NAV_bIsGroupId(m))
                return false;
            const GROUP_SLOT* g = T_NAV_pGetGroupSlot(m);
            return g && g->header.u8Status == WPT_STATUS_GROUP_HEADER &&
                   sameGroupContent(&g->header, static_cast<const GROUP_HEADER*>(pItem));
        }
        case FIND_WAYPOINT_IN_GROUP: {
            if (!NAV_bIsWaypointId(m))
                return false;
            const WAYPOINT* w = &s_Waypoint[m];
            return (w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_MOB) &&
                   sameWaypointContent(w, static_cast<const WAYPOINT*>(pItem));
        }
        case FIND_ROUTE_IN_GROUP: {
            if (!NAV_bIsRouteId(m))
                return false;
            const ROUTE* a = &s_Route[NAV_u32RouteIndex(m)];
            const ROUTE* b = static_cast<const ROUTE*>(pItem);
            // Points, flag, date and wide name all must match, as in T_NAV_bCompareRoutes.
            return a->nCount == b->nCount && a->bRtNotShared == b->bRtNotShared && a->u32DateTime == b->u32DateTime &&
                   memcmp(a->anWaypoint, b->anWaypoint, sizeof(U16) * std::min<U32>(a->nCount, NAV_MAX_ROUTE_POINTS)) == 0 &&
                   U_WSTRING_s32w_strncmp(a->sName, b->sName, sizeof a->sName) == 0;
        }
        case FIND_TRACK_IN_GROUP:
            if (!NAV_bIsAnyTrackId(m) || (m & NAV_ID_UNIT_MASK) != unit)
                return false;
            // Tracks of this unit only, compared through the record module.
            return installed(s_records.pfnTrackCompareEX != NULL, "T_NAV_DATA_bTrackCompareEX") &&
                   s_records.pfnTrackCompareEX(T_NAV_pGetTrackHeader(NAV_u32TrackIndex(m)),
                                               static_cast<const TRACK_HEADER*>(pItem)) != FALSE;
        }
        return false;
    });
}

BOOLEAN T_NAV_bFindRouteInGroup(const ROUTE* pRoute, const NAV_DATA_SPACE* pData, U16 groupID)
{
    if (pRoute == NULL)
        return FALSE;
    U16 m = walkGroup(groupID, [&](U16 id) -> bool {
        // Routes are compared by point content against the image, or as whole records when the
        // image is NULL.
        return NAV_bIsRouteId(id) && T_NAV_bCompareRoutesEX(&s_Route[NAV_u32RouteIndex(id)], pRoute, pData);
    });
    return m != NAV_ID_NONE ? TRUE : FALSE;
}

U16 T_NAV_TWR_u16FindStoredWaypoint(const WAYPOINT* pWaypoint)
{
    if (pWaypoint == NULL)
        return NAV_ID_NONE;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++) {
        const WAYPOINT& w = s_Waypoint[s];
        if (w.u8Status != WPT_STATUS_STORED && w.u8Status != WPT_STATUS_MOB)
            continue;
        // Unlike content comparison, status and shared flag must match too.
        if (w.u8Status == pWaypoint->u8Status && w.bWpNotShared == pWaypoint->bWpNotShared &&
            sameWaypointContent(&w, pWaypoint))
            return (U16)s;
    }
    return NAV_ID_NONE;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT_DATA(T_NAV_SERVICES_SEAM, T_NAV_SERVICES, &s_services, 2 * sizeof(U32),
    pfnUpdateCursorWaypoint, pfnUnregisterLastWaypointMenu, pfnRemoveTargetNow, pfnRemoveGridNow,
    pfnUpdateCursorToWaypointMenuRegistration, pfnUnregisterLastSavedRouteMenu, pfnSetNavUIRawNote,
    pfnSetNavUIRawNoteWithTimeout, pfnGetDefaultWaypointName, pfnGetDefaultWaypointNameForUNICODE,
    pfnCopyContentForAddLink, pfnKeepInputStateMode, pfnRefreshData, pfnRefreshDirectory, pfnUpdateGroupNameCounter,
    pfnIsUpgradingToGroupedWaypointManagement, pfnIsWaypointUsedByNavigation, pfnWaypointDeleted,
    pfnCopyCurrentRoutePoints, u32IconWidth,
    u32IconHeight);
// The group module's entries, declared to the seam facility like the upward calls above; each is
// used only after installed() finds it set.
L_SEAM_DEFINE_AT(T_NAV_TWR_GROUP_SEAM, T_NAV_TWR_GROUP_SERVICES, &s_groups,
    pfnInitGroups, pfnBuildRootGroup, pfnGetUnitID, pfnDisplayGroupNavDataError, pfnScanGroupForGarbageCollectionEX,
    pfnGetRootGroup);
// The record module's entries, declared the same way; packSlot, start-up and track comparisons
// check them before use.
L_SEAM_DEFINE_AT(T_NAV_TWR_RECORD_SEAM, T_NAV_TWR_RECORD_SERVICES, &s_records,
    pfnPackSlot, pfnRewriteFlaggedWaypoints, pfnTrackCompareEX);

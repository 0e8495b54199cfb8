// The record files in flash (one file per waypoint/group slot, route and
// track, each with an 8-byte little-endian header), the shared track buffer
// and the live-track files.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// Calls u_nav_track directly; the record bytes come from t_nav_data through
// T_NAV_NVRAM_SERVICES.
#pragma once
#include <vector>

#include "kernel/l_seam.h"
#include "navdata/u_nav_records.h"

constexpr U32 NAV_FS_VERSION = 0x00024210;
constexpr U8 NAV_FILE_TYPE_TRACK = 1;
constexpr U8 NAV_FILE_TYPE_WAYPOINT = 2;
constexpr U8 NAV_FILE_TYPE_ROUTE = 3;
constexpr U8 NAV_FILE_VERSION = 3;
constexpr U32 NAV_FILE_HEADER_BYTES = 8;

typedef struct tag_FILE_HEADER {
    U32 U32FSVersion;
    U8 u8Type;
    U8 u8Version;
    U16 u16Index;
} FILE_HEADER;
static_assert(sizeof(FILE_HEADER) == 8, "file header is 8 bytes");

// Bytes a live-track file holds before it is rotated.
constexpr S32 NAV_LIVE_TRACK_FILE_LIMIT = 131020;

// ---- services of the record module above ----
// The record bytes of the files and the note of each loaded slot file's
// version come from t_nav_data, which fills this table in when it installs
// its services. Without the bytes no file is read (a load finds nothing and
// deletes nothing) and every write fails.
typedef struct tag_T_NAV_NVRAM_SERVICES {
    void (*pfnPackSlot)(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES]);
    void (*pfnUnpackSlot)(const U8 in[NAV_WAYPOINT_BYTES], WAYPOINT* pSlot);
    void (*pfnPackRoute)(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES]);
    void (*pfnUnpackRoute)(const U8 in[NAV_ROUTE_BYTES], ROUTE* pRoute);
    void (*pfnUnpackTrackHeader)(const U8 in[NAV_TRACK_HEADER_BYTES], TRACK_HEADER* pHeader);
    void (*pfnPackTrack)(const TRACK* pTrack, U8* out);   // NAV_TRACK_BYTES
    void (*pfnUnpackTrack)(const U8* in, TRACK* pTrack); // NAV_TRACK_BYTES
    void (*pfnFixBadStayfixIcon)(U16 u16Index, U8 u8Version, const WAYPOINT* pWaypt);
    // An erase that waited has ended in the run (a change or a live-track
    // point tried it again): the root group built meanwhile can go down.
    void (*pfnEraseEnded)(void);
    // Live-track points do not reach flash (said once until some do again):
    // the store's note to the boater.
    void (*pfnLivePointsNotSaved)(void);
} T_NAV_NVRAM_SERVICES;

// NULL empties the table.
void T_NAV_NVRAM_vSetServices(const T_NAV_NVRAM_SERVICES* pServices);

// Folder root of the navigation files: the application root unless a test
// or tool sets another (NULL returns to the application root).
void T_NAV_NVRAM_vSetRoot(const char* pRoot);
const char* T_NAV_NVRAM_pGetRoot(void);

// Creates the folders when missing, and finishes what a cut or a failure
// left unfinished (an erase, a replacement, a batch). A batch list it
// cannot read stays, with its records, for a start that can.
void T_NAV_NVRAM_vInit(void);
// Removes every folder of the store, the live track's included, all or
// nothing across a power cut: a mark is put down first, and a start that
// finds it removes what is left. Whatever stands in the store's places goes
// (a folder where a file should be with all it holds, a link as a link).
// TRUE once the store counts as empty (when something cannot be removed
// yet, it goes before the next change or at the next start; meanwhile
// nothing is read and changes fail); FALSE, nothing removed, when the mark
// cannot be put down. The caller re-creates the folders with
// T_NAV_NVRAM_vInit.
BOOLEAN T_NAV_NVRAM_vErase(void);
// Only the erase's mark, for a caller that must know the erase will happen
// before it can still answer, and erases later: from the mark on, the next
// T_NAV_NVRAM_vErase or start removes everything, what is written meanwhile
// included. FALSE, nothing changed, when the mark cannot be put down.
BOOLEAN T_NAV_NVRAM_bBeginErase(void);
// Deletes every file of a folder, then the folder.
void T_NAV_NVRAM_vRemoveDir(const char* pPath);
// Loads the folders; a damaged record is dropped. A record or folder that
// cannot be read (its open, listing or read fails, not for want of a file)
// is left out and left as it is on flash.
void T_NAV_NVRAM_vScan(TRACK_HEADER* pTrackHeader, WAYPOINT* pWaypoint, S32* pnWaypointsUsed, ROUTE* pRoute);
// Loads one folder ("wpts", "routes" or "tracks" under the root).
void T_NAV_NVRAM_vScanData(void* pNavData, const char* pDirName, S32* s32Out);
// FALSE when this start (T_NAV_NVRAM_vInit and the scans after it) could
// not read all of the store: a record, a folder or a batch list. Until a
// start reads everything every change fails, and nothing may be taken for
// missing (no link cleared, nothing collected).
BOOLEAN T_NAV_NVRAM_bReadWhole(void);
// TRUE while an erase waits to end (T_NAV_NVRAM_vErase): nothing is read
// and changes fail; pfnEraseEnded says when it ends in the run.
BOOLEAN T_NAV_NVRAM_bEraseWaits(void);

// Items flash holds that no group links and that must stay: a
// man-overboard waypoint whose link failed, what a start kept past a link it
// could not follow. Listed (by item id) in one file beside the folders,
// written whole; a start links each into the root group, and no collection
// deletes one. T_NAV_NVRAM_bSetUnlinked adds (bWaiting TRUE) or removes
// ids: TRUE when flash lists them as asked, FALSE with the list as it was.
// A list that cannot be read makes the start not whole; one found damaged
// is reported by T_NAV_NVRAM_bUnlinkedUnknown until the list is written.
BOOLEAN T_NAV_NVRAM_bSetUnlinked(const U16* pIds, U32 nIds, BOOLEAN bWaiting);
BOOLEAN T_NAV_NVRAM_bIsUnlinked(U16 id);
std::vector<U16> T_NAV_NVRAM_vUnlinked(void);
BOOLEAN T_NAV_NVRAM_bUnlinkedUnknown(void);

// Writers and deleters: TRUE when flash now holds what was asked (or the
// point-of-sale demonstration suppressed the change); FALSE is a failure.
// Each file is written aside and renamed into place. While a replaced set
// waits beside its place (T_NAV_NVRAM_bReplaceAll) or an erase waits to
// end (T_NAV_NVRAM_vErase), and after a start that could not read all of
// the store, every change fails.
BOOLEAN T_NAV_NVRAM_vSaveWaypoint(const WAYPOINT* pWaypoint, U16 u16Index, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_NVRAM_vSaveRoute(const ROUTE* pRoute, U16 u16Index, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_NVRAM_vSaveTrack(const TRACK* pTrack, U16 u16Index, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_NVRAM_vDeleteWaypoint(U16 u16Index, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_NVRAM_vDeleteRoute(U16 u16Index, BOOLEAN bOverridePointOfSale);
BOOLEAN T_NAV_NVRAM_vDeleteTrack(U16 u16Index, BOOLEAN bOverridePointOfSale);
// Between these, slot, route and track record writes and deletes are kept
// in memory and reach flash together at the end, all or none across a power
// cut, with one flush instead of one per record; the caller holds mutex 9
// throughout. FALSE when a record could not be written: then none of the
// batch reached flash (the store's T_NAV_TWR_bEndBatch puts memory back to
// match). Once the batch's list of changes is on flash the batch counts as
// done: a rename or delete that still fails stays listed for the next batch
// or start to finish, and until then the record reads as the batch left it.
// A later change to that record, in a batch or not, finishes it first, and
// fails while it still cannot be finished.
void T_NAV_NVRAM_vBeginBatch(void);
BOOLEAN T_NAV_NVRAM_bEndBatch(void);
// Replaces every slot, route and track file at once: the new set is written
// into folders beside the old ones and flushed, then a mark is put down and
// the folders are swapped by rename; a start that finds the mark finishes
// the swap. FALSE, with the files as they were, when anything fails before
// the mark (an earlier set still waiting to go in included), or a swap
// fails and the folders go back. TRUE once the new set counts: swapped in,
// or, when a failed swap could not be put back, read from beside its place
// (scans and track loads) until a later change or start swaps it in;
// changes fail until then, so none is lost, and until the mark is gone. Slots of status 1, 3, 16 and
// 17, routes with points or a date and the non-NULL tracks with points are
// written; the demonstration state does not stop it.
// The caller holds mutex 9.
BOOLEAN T_NAV_NVRAM_bReplaceAll(const WAYPOINT* pWaypoint, const ROUTE* pRoute, TRACK* const* ppTrack);
// Whether a change may reach flash now (not in the point-of-sale
// demonstration unless overridden).
BOOLEAN T_NAV_NVRAM_bFlashAllowed(BOOLEAN bOverridePointOfSale);
// Number of failed flash writes and deletes since start.
U32 T_NAV_NVRAM_u32GetWriteFailures(void);

// Takes mutex 38 and reads the track into the shared buffer; a missing or
// short file gives a track with no points (*pbLoaded FALSE when given).
TRACK* T_NAV_NVRAM_pLoadTrack(U32 nIndex);
TRACK* T_NAV_NVRAM_pLoadTrackChecked(U32 nIndex, BOOLEAN* pbLoaded);
void T_NAV_NVRAM_vReleaseTrack(void);
// A number that moves on whenever the store changes a track's file (written,
// deleted, dropped as damaged, the whole set replaced or erased, the root
// moved). A copy of the track kept with the number read before its load is
// current while the number stays the same.
U32 T_NAV_NVRAM_u32TrackGeneration(U32 nIndex);

// Live track.
// An append in two steps, so that its slow write (the first records of a
// file are synced) comes after the caller gives RES_NAV_DATA back: composed
// from the track with the lock held, written without it. An erase between
// the two drops them, as their points went with the cleared track. An erase
// of the store that waits is tried again as the first point is composed.
// The files are "track.1" (older), "track.2" and, begun beside them,
// "track.3", read in that order. A full file is set aside as "track.1" by
// renames alone; when that fails the next points begin "track.3". A start
// that cannot read a file shows the points after it, and the run writes its
// own after them ("track.3" when "track.2" could not be read), so the first
// start that reads everything shows them all in order; clearing the live
// track leaves the files it could not read as they are. Points a write
// could not put down (the file is cut back to its last whole record) are
// written with the next; when points cannot be kept the store's note says
// so (pfnLivePointsNotSaved).
struct T_NAV_NVRAM_LIVE_POINTS {
    std::vector<U8> bytes;
    S32 s32Base = -1;        // the file size they follow; -1 until the first is composed
    BOOLEAN bRotate = FALSE; // the file is full: set aside before they go
    U32 u32Erasures = 0;
};
void T_NAV_NVRAM_vComposeCurrentTrackPoint(T_NAV_NVRAM_LIVE_POINTS* pPoints, const TRACK* pTrack, U32 nDeltaIndex,
                                           U32 nLastDeltaIndex, BOOLEAN bGapPoint);
void T_NAV_NVRAM_vWriteCurrentTrackPoints(const T_NAV_NVRAM_LIVE_POINTS* pPoints);
// Both steps at once.
void T_NAV_NVRAM_vAddCurrentTrackPoint(const TRACK* pTrack, U32 nDeltaIndex, U32 nLastDeltaIndex, BOOLEAN bGapPoint);
void T_NAV_NVRAM_vScanCurrentTrack(TRACK* pTrack);
// Adds one live-track file's points; its size as read (a partial record at
// its end cut off), 0 when there is none, -1 when it cannot be read (then
// nothing is cut or dropped).
S32 T_NAV_NVRAM_vScanCurrentTrackFile(TRACK* pTrack, const char* pFullFileName);
void T_NAV_NVRAM_vEraseCurrentTrack(void);
S32 T_NAV_NVRAM_s32GetCurrentTrackOffset(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_NVRAM_SEAM;

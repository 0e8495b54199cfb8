// The record module: the little-endian file bytes of the records, the
// big-endian navigation record stream (card files and the PC link), the
// card export and import, and the start-up rewrite of old slot files.
// Store order, bottom to top: u_nav_records < u_nav_track <
// t_nav_nvram_movinand < t_nav_twr < t_nav_group_data < t_nav_data.
// The top: calls every module below directly and fills in their tables of
// services (T_NAV_DATA_vInstallServices).
#pragma once
#include <stdio.h>

#include "kernel/l_seam.h"
#include "navdata/u_nav_records.h"
#include "position/u_xmodem.h"
#include "ui/u_view.h"

// ---- services ----
// Fills in the tables the modules below keep for what they need from above
// (record bytes for the files, slot comparisons, the group tree's start-up),
// and the position layer's table. Done once at start-up, before the store
// starts (T_NAV_vInitTracksWaypointsRoutes) or any task uses it.
void T_NAV_DATA_vInstallServices(void);
// Fills the position layer's table of store services (NMEA output names,
// PC-link counts, bulk stream and wipe); part of T_NAV_DATA_vInstallServices.
void T_NAV_vInstallPositionServices(void);

// Little-endian bytes of the records as they go into files.
void T_NAV_DATA_vPackSlot(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES]);
void T_NAV_DATA_vUnpackSlot(const U8 in[NAV_WAYPOINT_BYTES], WAYPOINT* pSlot);
void T_NAV_DATA_vPackRoute(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES]);
void T_NAV_DATA_vUnpackRoute(const U8 in[NAV_ROUTE_BYTES], ROUTE* pRoute);
void T_NAV_DATA_vPackTrackHeader(const TRACK_HEADER* pHeader, U8 out[NAV_TRACK_HEADER_BYTES]);
void T_NAV_DATA_vUnpackTrackHeader(const U8 in[NAV_TRACK_HEADER_BYTES], TRACK_HEADER* pHeader);
void T_NAV_DATA_vPackTrack(const TRACK* pTrack, U8* out);   // NAV_TRACK_BYTES
void T_NAV_DATA_vUnpackTrack(const U8* in, TRACK* pTrack); // NAV_TRACK_BYTES

// Start-up rewrite of slot files that came from another record version.
void T_NAV_DATA_vFixBadStayfixIcon(U16 u16Index, U8 u8Version, const WAYPOINT* pWaypt);
void T_NAV_DATA_vRewriteFlaggedWaypoints(const WAYPOINT* pWaypoints);

// ---- navigation record stream (big-endian; card files and the PC link) ----
constexpr U8 NAV_REC_TRACK = 1;
constexpr U8 NAV_REC_SLOT = 2;
constexpr U8 NAV_REC_ROUTE = 3;
constexpr U8 NAV_REC_VERSION = 3;
constexpr U32 NAV_REC_HEADER_BYTES = 8;
constexpr U32 NAV_REC_SLOT_BYTES = NAV_REC_HEADER_BYTES + NAV_WAYPOINT_BYTES;   // 36
constexpr U32 NAV_REC_ROUTE_BYTES = NAV_REC_HEADER_BYTES + NAV_ROUTE_BYTES;     // 136
constexpr U32 NAV_REC_TRACK_BYTES = NAV_REC_HEADER_BYTES + NAV_TRACK_BYTES;     // 131,080
constexpr U32 NAV_TRACK_V2_RING = 1999;
constexpr U32 NAV_TRACK_V2_BYTES = 8040;
constexpr U32 NAV_REC_TRACK_V2_BYTES = NAV_REC_HEADER_BYTES + NAV_TRACK_V2_BYTES; // 8,048
constexpr U32 NAV_STREAM_BLOCK = 1024;
// A producer's answer when a record of the stream cannot be read (the
// PC link's XMODEM then cancels the transfer).
constexpr U32 NAV_STREAM_FAILED = XMODEM_BLOCK_FAILED;

typedef struct tag_NAV_DATA_STRUCTURE_HEADER {
    U8 u8Type;
    U8 u8Version;
    U16 u16Size;
    U16 u16Index;
    U16 u16Reserved;
} NAV_DATA_STRUCTURE_HEADER;

typedef enum tag_FILL_BUFFER_STATE {
    FBS_DONE = 0,
    FBS_TRACKS = 1,
    FBS_WAYPOINTS = 2,
    FBS_ROUTES = 3,
} FILL_BUFFER_STATE;

void T_NAV_DATA_vEncodeHeader(const NAV_DATA_STRUCTURE_HEADER* pHeader, U8 out[NAV_REC_HEADER_BYTES]);
void T_NAV_DATA_vDecodeHeader(const U8 in[NAV_REC_HEADER_BYTES], NAV_DATA_STRUCTURE_HEADER* pHeader);
// Record bodies in stream order. Route points past the count and track
// deltas past the count travel as they lie in memory (little-endian).
void T_NAV_DATA_vEncodeSlot(const WAYPOINT* pSlot, U8 out[NAV_WAYPOINT_BYTES]);
void T_NAV_DATA_vDecodeSlot(const U8 in[NAV_WAYPOINT_BYTES], WAYPOINT* pSlot);
void T_NAV_DATA_vEncodeRoute(const ROUTE* pRoute, U8 out[NAV_ROUTE_BYTES]);
void T_NAV_DATA_vDecodeRoute(const U8 in[NAV_ROUTE_BYTES], ROUTE* pRoute);
void T_NAV_DATA_vEncodeTrack(const TRACK* pTrack, U8* out);       // NAV_TRACK_BYTES
void T_NAV_DATA_vDecodeTrack(const U8* in, TRACK* pTrack);        // NAV_TRACK_BYTES

// Bodies of the older record versions the PC link still sends, in host
// order: routes of versions 1 and 2, tracks of versions 1 and 2.
constexpr U32 NAV_ROUTE_V1_POINTS = 20;
typedef struct tag_ROUTE_V1 {
    U32 u32First; // point count in bits 0-29, hidden bit 30, not-shared bit 31
    U32 u32DateTime;
    U16 anWaypoint[NAV_ROUTE_V1_POINTS];
    char sName[20];
} ROUTE_V1;
static_assert(sizeof(ROUTE_V1) == 68, "old route body is 68 bytes");

typedef struct tag_TRACK_DELTA_PAIR {
    S16 x, y;
} TRACK_DELTA_PAIR;

constexpr U32 NAV_TRACK_V1_RING = 699;
typedef struct tag_TRACK_V1 {
    U16 u16Count;
    U16 u16FirstDelta;
    U32 u32DateTime;
    POINT ptFirst;
    POINT ptLast;
    TRACK_DELTA_PAIR aDelta[NAV_TRACK_V1_RING];
    char sName[20];
} TRACK_V1;
static_assert(sizeof(TRACK_V1) == 2840, "version-1 track body is 2,840 bytes");

typedef struct tag_TRACK_V2 {
    U16 u16Count;
    U16 u16FirstDelta;
    U32 u32DateTime;
    POINT ptFirst;
    POINT ptLast;
    TRACK_DELTA_PAIR aDelta[NAV_TRACK_V2_RING];
    char sName[20];
} TRACK_V2;
static_assert(sizeof(TRACK_V2) == NAV_TRACK_V2_BYTES, "version-2 track body is 8,040 bytes");

// Byte order in place. A record (its header, then its body) turned to
// stream order, or a header and the body behind it turned to host order,
// by type and version: slots up to version 3 and group slots of any
// version, routes and tracks of versions 1 to 3 (of an old track the pairs
// in use, from its first delta). Any other record is left as it lies and
// gets type 0. The header's reserved word is never turned.
void T_NAV_DATA_vHostToBigEndian(void* pSource);
void T_NAV_DATA_vBigEndianToHost(void* pHeader, void* pSource);
// The same for a bare version-3 body of a given kind: 1 track, 2 slot, 16
// group header and 17 group body (a slot goes by its status; a free one is
// left alone), 3 route; any other kind is left alone. dataVersion is not
// used.
void T_NAV_DATA_vGNDHostToBigEndian(U8 DataType, void* pSource);
void T_NAV_DATA_vGNDBigEndianToHost(U8 dataVersion, U8 dataType, void* pSource);
// A host-order record (header, then body) of an accepted version made a
// version-3 body at pDestData: slots of versions 2 and 3 (a version-2
// position-hold mark, icon 31 named "FX...", takes today's icon), routes of
// versions 1 to 3 (an old one, at most 20 points, keeps the hidden and
// not-shared bits pDestData had), tracks of versions 1 to 3 (an old ring
// unrolled from its first delta, depths 0, the bounding box grown point by
// point). With pDestHeader, the record's header at version 3 (type and index
// copied, size 36, 136 or 0). Returns the bytes written; 0, and a header of
// version 0 and size 0, for a record it does not convert.
int T_NAV_DATA_nConvertRecord(NAV_DATA_STRUCTURE_HEADER* pDestHeader, void* pDestData, const void* pSource);

// Block producers: each call fills up to NAV_STREAM_BLOCK bytes and returns
// how many; 0 ends the stream, whole. A track whose file cannot be read ends
// it at that track, logged, and a whole-store stream after a start that did
// not read everything ends before its first record; every call from then on
// returns NAV_STREAM_FAILED until a stream starts again. The store's slots and
// routes are copied when the first block is asked for and streamed from that
// copy; the store lock is held only while a block is made.
// Starts a full stream; FALSE, with nothing started, when another stream
// runs or there is no memory for this one.
BOOLEAN T_NAV_DATA_bFillBufferInit(void);
void T_NAV_DATA_vFillBufferInit(void);
// Starts a stream at a given stage (the card export starts at the slots).
BOOLEAN T_NAV_DATA_bFillBufferInitAt(FILL_BUFFER_STATE eState);
U32 T_NAV_DATA_u32FillBufferSegment(U8* pu8Buffer, void* pParam);
U32 T_NAV_DATA_u32FillNoGroupBufferSegment(U8* pu8Buffer, void* pParam);
U32 T_NAV_DATA_u32FillSelectedBufferSegment(const NAV_DATA_SPACE* pData, U8* pu8Buffer);
// Drops a stream that will not be read to its end.
void T_NAV_DATA_vFillBufferAbort(void);

// Receiving a whole set (the PC link): blocks are collected and checked
// aside; the store changes only when a complete, sound set is committed.
// FALSE when there is no memory for the set.
BOOLEAN T_NAV_DATA_bSaveBufferInit(void);
void T_NAV_DATA_vSaveBufferInit(void);
// One received block (an XMODEM block sink; pParam unused).
void T_NAV_DATA_vSaveBufferSegment(U32 u32Count, U8* pu8Buffer, void* pParam);
// FALSE once something received is not a sound record: the set will be refused.
BOOLEAN T_NAV_DATA_bSaveBufferSound(void);
// With a transfer that ended properly and a complete, sound set of at least
// one record: replaces every waypoint, route, track and group of the store
// with it, files included, and TRUE. Otherwise the store is left as it was,
// a note says so, and FALSE.
BOOLEAN T_NAV_DATA_bSaveBufferCommit(BOOLEAN bTransferOk);
// Ends a receive, committed or not.
void T_NAV_DATA_vSaveBufferFree(void);

// ---- shared-data exchange between units (offered; nothing calls it yet) ----
// The shared-data buffer: CRC-32 (big-endian) over the records, the number
// of shared slots and of shared routes (U16 each, big-endian), two zero
// U16, then the shared slots 0 up to the highest shared mark and the shared
// routes likewise, in stream order.
constexpr U32 NAV_SHARED_HEAD_BYTES = 12;
constexpr U32 NAV_SHARED_BUFFER_MAX =
    NAV_SHARED_HEAD_BYTES + NAV_MAX_WAYPOINTS * NAV_WAYPOINT_BYTES + NAV_MAX_ROUTES * NAV_ROUTE_BYTES;
// CRC-32 over the shared slots and then the shared routes in stream order;
// over all 3000 slots and 50 routes; over records already in a buffer
// (pRecords: the first slot), sized by the current marks.
U32 T_NAV_u32HashAllSharedNavData(void);
U32 T_NAV_u32HashAllNavData(void);
U32 T_NAV_u32HashAllSharedNavDataInBuffer(const U8* pRecords);
// Write the shared-data buffer (NAV_SHARED_BUFFER_MAX bytes at most) and
// return the end of what was written; the last two under the store lock.
U8* T_NAV_pGetGroupNavData(U8* pBuffer);
U8* T_NAV_pBufferSendSyncedGroupNavDataBack(U8* pBuffer);
U8* T_NAV_pBufferSendSyncedGroupNavDataToQuorvane(U8* pBuffer);
// Received shared records (stream order) become slots and routes 0, 1, 2
// ... with their files; what lay beyond them up to the highest shared marks
// goes. Not-shared items of the store among them stay, and not-shared
// records are not taken. Refused (FALSE, nothing changed) when a record does
// not read or the records reach the not-shared range. All or nothing: when
// the files cannot all be written, memory and flash stay as they were and
// the answer is FALSE.
BOOLEAN T_NAV_vStoreAllSyncedGroupNavDataReceived(const U8* pWaypoints, U32 nWaypoints, const U8* pRoutes,
                                                  U32 nRoutes);
// An image's slots and routes replace the shared part the same way, when
// its counts stay below the lowest not-shared marks; FALSE otherwise.
BOOLEAN T_NAV_bReplaceSharedNavDataSpace(const NAV_DATA_SPACE* pImage);
// One record in stream order into a slot or route, with its file (a free
// slot or an unused route deletes it); a record that does not read is
// ignored.
void T_NAV_vSaveGpWpSlot(U32 nIndex, const U8* pRecord);
void T_NAV_vSaveRouteSlot(U32 nIndex, const U8* pRecord);
// The route, its file and its backup cleared.
void T_NAV_vDeleteRouteSlot(U32 nIndex);
// The shared part put aside (FALSE when a backup is already held or there
// is no memory), and put back with its files as a replacement puts records,
// all or nothing; FALSE without a backup or when it could not be written,
// and the backup is kept until it has been put back.
BOOLEAN T_NAV_bBackupAllWaypointsRoutes(void);
BOOLEAN T_NAV_bRestoreAllWaypointsRoutes(void);

// One record read from card bytes, checked and repaired.
typedef enum tag_NAV_READ_RESULT {
    NAV_READ_END = 0,     // no complete header left
    NAV_READ_RECORD = 1,  // a record of a kind we take, in *pRecord
    NAV_READ_SKIPPED = 2, // a well-framed record we do not take
    NAV_READ_BAD = 3,     // framing or size wrong: stop reading this file
} NAV_READ_RESULT;

typedef struct tag_NAV_CARD_RECORD {
    NAV_DATA_STRUCTURE_HEADER header; // host order, version 3 after conversion
    WAYPOINT slot;                    // type 2
    ROUTE route;                      // type 3
    TRACK* pTrack;                    // type 1: caller's buffer, or NULL to refuse tracks
} NAV_CARD_RECORD;

// Reads the record at pBytes (nBytes left in a file of u32FileSize bytes);
// *pu32Used receives the bytes it takes.
NAV_READ_RESULT T_NAV_DATA_eReadItem(const U8* pBytes, U32 nBytes, U32 u32FileSize, NAV_CARD_RECORD* pRecord,
                                     U32* pu32Used);
// Card files read record by record. The header at the file's position, in
// host order (the caller frees it); NULL when fewer than 8 bytes are left.
NAV_DATA_STRUCTURE_HEADER* T_NAV_DATA_pheaderReadHeader(FILE* pFile);
// The body behind a header just read, made a version-3 record in host order
// (WAYPOINT, ROUTE or TRACK; the header becomes version 3), which the caller
// frees. A record that frames but is not taken (outside the tables, off the
// map, a kind no unit writes) is read past and given with type 0. NULL, with
// nothing left allocated, for a short read or a size or kind that does not
// frame: reading the file stops there.
void* T_NAV_DATA_pvReadItem(FILE* pFile, NAV_DATA_STRUCTURE_HEADER* pHeader);
// One record of the stream (header and body, big-endian) put at its index
// in the store with its file, even in the point-of-sale demonstration; a
// record that does not read back or names no place in the tables changes
// nothing. TRUE when stored.
BOOLEAN T_NAV_vConvertAndSaveItem(const U8* pRecord, U32 nBytes);
// Track comparisons: header fields (with date), or every point (without).
BOOLEAN T_NAV_DATA_bTrackCompareEX(const TRACK_HEADER* pTrack1, const TRACK_HEADER* pTrack2);
BOOLEAN T_NAV_DATA_bTrackCompare(const TRACK* pTrack1, const TRACK* pTrack2);

// ---- memory-card export and import (card folder "TARROW") ----
// Full export to the first writable card; TRUE once the new set is
// committed on the card. New files are written aside and replace the old
// ones only when complete; what is left of putting them in place when a
// step after the commit fails is finished by the next import or export.
BOOLEAN T_NAV_DATA_bExportAllTracksWaypointsRoutes(void);
void T_NAV_DATA_vExportAllTracksWaypointsRoutes(void);

// The items chosen in the waypoint manager for a selected export: item ids
// in selection order (a group stands for everything below it).
constexpr U32 SELECT_EXPORT_MAX = 3000;
typedef struct tag_SELECT_EXPORT_DATA {
    U16 SelectedExportCount;
    U16 SelectedExportIDs[SELECT_EXPORT_MAX];
} SELECT_EXPORT_DATA;
static_assert(sizeof(SELECT_EXPORT_DATA) == 6002, "export selection is 6002 bytes");

// What the selected export needs from the waypoint manager and the
// navigation engine above; installed at start-up. An empty entry: nothing
// there (no selection is an empty export).
typedef struct tag_T_NAV_DATA_SELECT_SERVICES {
    // Fills the record with the ids handed over for export and returns it.
    SELECT_EXPORT_DATA* (*pfnExportSelectedDataItems)(SELECT_EXPORT_DATA* pExport);
    void (*pfnReturnToBrowseState)(void);
    void (*pfnActivateUpdateHideStatus)(void);
} T_NAV_DATA_SELECT_SERVICES;
// Copied; NULL empties the table.
void T_NAV_DATA_vSetSelectServices(const T_NAV_DATA_SELECT_SERVICES* pServices);

// Export of the manager's selection to the first writable card: the same
// files as the full export, holding only the chosen items below a root
// "Home" (groups with their content, routes with their points, this unit's
// tracks). TRUE as for the full export.
BOOLEAN T_NAV_DATA_bExportSelectedTracksWaypointsRoutes(void);
void T_NAV_DATA_vExportSelectedTracksWaypointsRoutes(void);
// Builds the export image from the selection (caller holds RES_NAV_DATA).
void T_NAV_DATA_vCopySelectedBufferSegment(NAV_DATA_SPACE* pData);
// Copies one store group and everything below it into the image, linked
// into the image group ToIndexGroup; FALSE when the source group does not
// exist or its copy could not be linked.
BOOLEAN T_NAV_DATA_vCopySelectedGroupBufferSegment(NAV_DATA_SPACE* pData, U16 FromIndexGroup, U16 ToIndexGroup);

typedef struct tag_NAV_IMPORT_COUNTS {
    S32 nGroups, nWaypoints, nRoutes, nTracks;
    BOOLEAN bOutOfMemory;
    BOOLEAN bReadFailed; // a card file could not be read: nothing was merged
    BOOLEAN bSaveFailed; // the merge could not be written to flash: nothing was merged
} NAV_IMPORT_COUNTS;

// A card with navigation data came in: unless "CBMI" is set, remembers its
// slot and asks "Upload Nav Data from SD card?"; Yes runs the import from
// that slot.
void T_NAV_DATA_vImportFromMMC(S32 nDeviceID);
// Whether the card of a slot holds navigation data to offer for import. An
// export the card holds unfinished is settled first where the card can be
// written and its folders complete the set in view; on one that cannot, the
// set is looked for where it stands. Folders that hold no part of the set in
// view are neither read nor changed.
BOOLEAN T_NAV_DATA_bCardHasNavData(S32 nDeviceID);
// The card of a slot has gone: a question about it, shown or waiting, ends
// unanswered.
void T_NAV_DATA_vCardGone(S32 nDeviceID);
// Reads the card into the importing image and merges it below the root;
// the navigation task's keys are held meanwhile.
void T_NAV_DATA_vDoImportFromMMC(void);
// The counts of the last import.
NAV_IMPORT_COUNTS T_NAV_DATA_sGetImportCounts(void);
BOOLEAN T_NAV_DATA_vGetMMCLoading(void);
// The dots of the loading text while an import runs.
typedef enum tag_GROUP_MMC_DISPLAY_STRING {
    MMC_STRING_INITIAL = 0, // no import
    MMC_STRING_ONE_DOT = 1,
    MMC_STRING_TWO_DOT = 2,
    MMC_STRING_THREE_DOT = 3,
} GROUP_MMC_DISPLAY_STRING;
// Offered for a caller that animates the dots; nothing calls these yet.
// One dot more (three go back to one); idle stays idle.
GROUP_MMC_DISPLAY_STRING T_NAV_DATA_vDisplayMMCLoading(void);
// The loading state back to idle, and the keys the import holds (every key
// of the navigation task's mailbox while it runs) given back.
void T_NAV_DATA_vStopDisplayMMCLoading(void);
// The merge of the importing image alone: below the store's root, the
// result note shown, bulk-add mode off.
void T_NAV_DATA_vInsertFromRootToUnit(void);
// Merges the importing image into the store's group u16ParentIndex: the
// members of the image group pGroupHeader (sub-groups into equal or new
// groups, recursively), or without one every waypoint, route and track of
// the image; what the store holds already is linked, not copied. The
// import's counts grow; a full store stops the group being merged.
void T_NAV_DATA_vInsertNewToUnit(const GROUP_HEADER* pGroupHeader, U16 u16ParentIndex);
// The track the import read from the card in slot nDeviceID whose header
// equals pTrackHeader, copied into pGetTrack (the last of several); nothing
// copied when the import holds none. The import reads the whole card before
// it merges, so a card pulled meanwhile changes nothing.
void T_NAV_DATA_vGetTrackFromMMCByTrackHeader(S32 nDeviceID, const TRACK_HEADER* pTrackHeader, TRACK* pGetTrack);
// The result note of an import, from the language's templates.
void T_NAV_DATA_vShowImportStatus(S32 nGroups, S32 nWaypoints, S32 nRoutes, S32 nTracks, BOOLEAN bOutOfMemory);
// Cuts pTemplate at each "#" within its first nMaxMessage characters, up to
// nMaxStrings pieces; the pieces' starts go to pStringMarkers. Returns how
// many pieces (1 when nMaxStrings is below 2 or nMaxMessage below 1).
int T_NAV_DATA_nSplitString(char* pTemplate, char** pStringMarkers, int nMaxMessage, int nMaxStrings);
// The wait messages of the card export and import (view task, layer
// NAV_DATA_LOAD_MESSAGE_LAYER while the card is written or read).
void T_NAV_DATA_vDrawSavingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
void T_NAV_DATA_vDrawLoadingMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);

// The card folder choice the export writes into (a new heap string the
// caller frees, or NULL for no card), installed at start-up; NULL: the first
// writable card's folder is used.
typedef char* (*T_NAV_DATA_CARD_FOLDER_FN)(const char* const* ppDirectories, const U32* pu32Sizes);
void T_NAV_DATA_vSetCardFolderHook(T_NAV_DATA_CARD_FOLDER_FN pfn);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_DATA_SELECT_SEAM;
extern const L_SEAM_TABLE T_NAV_DATA_CARD_FOLDER_SEAM;

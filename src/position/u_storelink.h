// What the position layer needs of the navigation store above it: waypoint
// names and points for the NMEA output, and the counts, bulk streams both
// ways and wipe of the PC link. The store fills this table in at start-up;
// an empty entry means the store is not there (the caller then sends
// nothing of it).
#pragma once
#include "kernel/l_seam.h"
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

typedef struct tag_STORELINK_SPACE {
    S32 nWaypoints, nMaxWaypoints;
    S32 nGroupsVisible, nGroupsTotal;
    S32 nRoutes, nMaxRoutes;
    S32 nTracks, nMaxTracks;
} STORELINK_SPACE;

typedef struct tag_STORELINK_SERVICES {
    void (*pfnCopyWaypointName)(U32 nIndex, char* sName, U32 nLimit);
    void (*pfnCopyWaypointPoint)(U32 nIndex, POINT* ppt);
    void (*pfnGetSpace)(STORELINK_SPACE* pSpace);
    // The bulk stream: init (FALSE: the stream cannot start, nothing to
    // send), then segments until one returns 0, or XMODEM_BLOCK_FAILED when
    // a record cannot be read (the stream is over then, and the transfer
    // must fail); abort gives the store back when a transfer stops early.
    BOOLEAN (*pfnFillBufferInit)(void);
    void (*pfnFillBufferAbort)(void);
    U32 (*pfnFillBufferSegment)(U8* pu8Buffer, void* pParam);
    U32 (*pfnFillNoGroupBufferSegment)(U8* pu8Buffer, void* pParam);
    // The wipe of the navigation files in two steps: begin commits it
    // (FALSE: it cannot be done, nothing changed), so that the caller can
    // still answer; wipe erases them, what was written since included, and
    // starts them empty.
    BOOLEAN (*pfnBeginWipe)(void);
    void (*pfnWipe)(void);
    // Receiving a whole set: init, segments, then commit (the store changes
    // only for a complete, sound set) and free, whatever the outcome.
    BOOLEAN (*pfnSaveBufferInit)(void);
    void (*pfnSaveBufferSegment)(U32 u32Count, U8* pu8Buffer, void* pParam);
    BOOLEAN (*pfnSaveBufferSound)(void);
    BOOLEAN (*pfnSaveBufferCommit)(BOOLEAN bTransferOk);
    void (*pfnSaveBufferFree)(void);
} STORELINK_SERVICES;

void U_STORELINK_vSetServices(const STORELINK_SERVICES* pServices);
const STORELINK_SERVICES* U_STORELINK_pGetServices(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE STORELINK_SEAM;

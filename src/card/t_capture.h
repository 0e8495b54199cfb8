// Screen capture in the view task and the messages it and the capture review
// exchange with the memory-card task.
#pragma once
#include "kernel/l_seam.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_mbox.h"
#include "ui/u_keyboard.h"

typedef enum tag_THUMBNAIL_TYPE : S32 {
    THUMBNAIL_NONE = 0,
    THUMBNAIL_IMAGE_TYPE = 1,
    THUMBNAIL_RECORDING_TYPE = 2,
} THUMBNAIL_TYPE;

// The thumbnail file: a 32-byte header, then 200 by 120 RGB565 pixels, first
// row lowest, stored big-endian.
constexpr U32 THUMBNAIL_WIDTH = 200;
constexpr U32 THUMBNAIL_HEIGHT = 120;
constexpr U32 THUMBNAIL_HEADER_BYTES = 32;
constexpr U32 THUMBNAIL_FILE_BYTES = THUMBNAIL_HEADER_BYTES + THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT * 2;
constexpr U32 THUMBNAIL_NAME_SIZE = 50;

// The waypoint stored with a capture (header bytes 3 to 31).
typedef struct tag_THUMBNAIL_WAYPOINT {
    U8 u8Status;
    U8 u8Icon;
    S16 s16DepthDm;
    U32 u32CreationTime; // seconds since 1970
    POINT ptPosition;    // map metres
    char sName[13];      // 12 characters, ended
} THUMBNAIL_WAYPOINT;

typedef struct tag_THUMBNAIL_FILE_HEADER {
    U8 Version;
    BOOLEAN WaypointValid;
    U8 Priority;
    THUMBNAIL_WAYPOINT Image_Waypoint;
} THUMBNAIL_FILE_HEADER;

typedef struct tag_THUMBNAIL_DATA_FILE {
    THUMBNAIL_FILE_HEADER header;
    COLOR ImageData[THUMBNAIL_HEIGHT][THUMBNAIL_WIDTH]; // machine order, row 0 lowest
} THUMBNAIL_DATA_FILE;

typedef struct tag_SONAR_RECORD_THUMB_HEADER {
    U32 u32Version;
    U32 u32WaterType;
    U32 u32BatteryMv;
    BOOLEAN bWaypointValid;
    U32 u32Model;
    S32 s32Temperature;
    S32 s32Pressure;
    THUMBNAIL_WAYPOINT StartWaypoint;
    U32 u32NumberOfPings;
    U32 u32TotalTimeMs;
    U32 u32PingSize;
    U32 u32FirstPingPeriodMs;
    U32 u32BeamMask;
} SONAR_RECORD_THUMB_HEADER;

// One review slot, filled by the memory-card task.
typedef struct tag_THUMBNAIL_HEADER_TYPE {
    BOOLEAN bWrongSizeThumbnail;
    U32 u32CardSizeKB;
    U32 u32CardAvailableKB;
    THUMBNAIL_TYPE eType;
    char sName[THUMBNAIL_NAME_SIZE];
    THUMBNAIL_DATA_FILE* snapshot;
    SONAR_RECORD_THUMB_HEADER* recording;
} THUMBNAIL_HEADER_TYPE;

// Sent to "TMMC" at priority 3 without a reply semaphore; the memory-card task
// signals SEMA_VIEW_RELEASE_BITMAP when done with the bitmap and then calls
// T_VIEW_vSnapshotSaveComplete.
typedef struct tag_MSG_GET_SCREEN_DUMP {
    GENERIC_MESSAGE header; // CMD_ID_SCREEN_DUMP
    BITMAP* pBitmap;
} MSG_GET_SCREEN_DUMP;

typedef struct tag_MSG_LOAD_BITMAP {
    GENERIC_MESSAGE header; // CMD_ID_LOAD_BMP
    BITMAP* pBitmap;
    char* pFileName; // from the pools; the receiver frees it
    U32 u32RequestID;
    U32* pu32LatestRequestID; // read atomically: the sender may move on
    // The page was taken for this request alone: if its sender stopped
    // waiting, the page goes back with the message.
    BOOLEAN bPageWithMessage;
} MSG_LOAD_BITMAP;

typedef struct tag_MSG_DELETE_IMAGE {
    GENERIC_MESSAGE header; // CMD_ID_DELETE_IMAGE
    char FileName[50];      // a thumbnail file, "all images" or "all recordings"
} MSG_DELETE_IMAGE;

typedef struct tag_MSG_LOAD_THUMBNAIL {
    GENERIC_MESSAGE header; // CMD_ID_LOAD_THUMBNAIL or CMD_ID_LOAD_RECORDING
    char* pFilename;        // from the pools; the receiver frees it
    THUMBNAIL_HEADER_TYPE* pThumbnailDestination;
} MSG_LOAD_THUMBNAIL;

// The long-MARK capture: freezes the screen and hands it to the memory-card
// task. Bad click when capturing is not allowed, no page is idle or the
// request cannot be sent (then the screen is released at once).
void T_VIEW_vScreenCapture(void);
// Called by the memory-card task once a capture was handled.
void T_VIEW_vSnapshotSaveComplete(void);
void T_VIEW_vRecordingSaveComplete(void);
BOOLEAN T_VIEW_bCaptureAllowed(void);
// The type of the latest finished capture (THUMBNAIL_NONE once taken).
THUMBNAIL_TYPE T_VIEW_eTakeLatestCaptureType(void);
// Loads a saved capture (name cut at its first "." and given "PNG") into a
// full-screen bitmap, taking a display page when *ppBitmap is NULL; the
// memory-card task fills it later. FALSE when no page is idle or nothing
// could be sent.
BOOLEAN T_VIEW_bRequestSnapshotImage(BITMAP** ppBitmap, char* sName);
// The same into a page of its own, waiting for the card task on `reply` at
// most `limit`: TRUE with the loaded page in *ppBitmap (the caller gives it
// back); FALSE with *ppBitmap NULL and nothing to give back (a page the card
// task may still fill goes back with its late request).
BOOLEAN T_VIEW_bLoadSnapshotImage(BITMAP** ppBitmap, const char* sName, SEMA reply, TICKS limit);
// The memory-card task's end of a load request: answers it, or, when its
// sender stopped waiting, frees it with the page it came with.
void T_CAPTURE_vEndLoadBitmap(MSG_LOAD_BITMAP* pMsg);
// Returns the capture review's full-image page, if one is held.
void T_VIEW_vReturnFullImagePage(void);
// Called by the memory-card task after a deletion.
void T_VIEW_vDeleteComplete(void);
void T_VIEW_vDeleteAllComplete(void);
// Installs the capture hooks into the view task.
void T_CAPTURE_vInstall(void);

// The navigation engine's marks, for the MARK key message and a capture's
// waypoint, and its note, for the update check's notes ("No update
// required."). Navigation sits above the card library, so the program
// installs them at start-up; NULL entries (or a NULL table) are skipped, a
// note without its entry is logged.
typedef struct tag_T_CAPTURE_MARK_HOOKS {
    void (*pfnHandleMarkKey)(void);
    void (*pfnHandleMark)(void);
    void (*pfnHandleNamedMarkWithIcon)(const char* sName, U8 u8Icon, POINT* ptMark, BOOLEAN* bMarkValid);
    void (*pfnSetNavUIRawNote)(const char* pText);
} T_CAPTURE_MARK_HOOKS;
void T_CAPTURE_vSetMarkHooks(const T_CAPTURE_MARK_HOOKS* pHooks);
const T_CAPTURE_MARK_HOOKS* T_CAPTURE_pGetMarkHooks(void);

// The icon a capture's waypoint gets.
constexpr U8 WAYPOINT_SNAPSHOT_ICON = 29;

// A MARK key message (or key bit 0x800) that reached the view task: with
// "SCSC" on the screen is captured (the memory-card task then stands a
// waypoint there), with it off MARK runs the navigation engine's mark.
void T_VIEW_vHandleMarkKeyMessage(const MSG_KEY_CHANGE* pKey);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_CAPTURE_MARK_SEAM;

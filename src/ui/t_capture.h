// Screen capture in the view task and the messages it and the capture review
// exchange with the memory-card task.
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_mbox.h"

typedef enum tag_THUMBNAIL_TYPE : S32 {
    THUMBNAIL_NONE = 0,
    THUMBNAIL_IMAGE_TYPE = 1,
    THUMBNAIL_RECORDING_TYPE = 2,
} THUMBNAIL_TYPE;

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
} MSG_LOAD_BITMAP;

typedef struct tag_MSG_DELETE_IMAGE {
    GENERIC_MESSAGE header; // CMD_ID_DELETE_IMAGE
    char FileName[50];      // a thumbnail file, "all images" or "all recordings"
} MSG_DELETE_IMAGE;

constexpr FOURCHARID FCID_TMMC = FOURCC("TMMC");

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
// full-screen bitmap, taking a display page when *ppBitmap is NULL. FALSE
// when no page is idle or nothing could be sent.
BOOLEAN T_VIEW_bRequestSnapshotImage(BITMAP** ppBitmap, char* sName, SEMA sema);
// Returns the capture review's full-image page, if one is held.
void T_VIEW_vReturnFullImagePage(void);
// Installs the capture hooks into the view task.
void T_CAPTURE_vInstall(void);

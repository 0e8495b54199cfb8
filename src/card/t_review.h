// The capture review view: pages through the saved captures three at a time,
// shows one full screen and deletes one or all.
#pragma once
#include "card/t_capture.h"
#include "ui/u_view.h"

typedef enum tag_SR_VIEW_STATE : S32 {
    SR_VIEW_INIT = 0,
    SR_VIEW_THUMBNAILS = 1,
    SR_VIEW_FULLIMAGE = 2,
    SR_VIEW_RECORDING = 3,
    SR_VIEW_PLAYBACK = 4,
} SR_VIEW_STATE;

typedef enum tag_THUMBNAIL_LOCATION : S32 {
    THUMBNAIL_LOCATION_TOP = 0,
    THUMBNAIL_LOCATION_MIDDLE = 1,
    THUMBNAIL_LOCATION_BOTTOM = 2,
} THUMBNAIL_LOCATION;

typedef enum tag_THUMBNAIL_SCROLL_STATE : S32 {
    THUMBNAIL_SCROLL_STATE_NONE = 0,
    THUMBNAIL_SCROLL_STATE_UP = 1,
    THUMBNAIL_SCROLL_STATE_DOWN = 2,
    THUMBNAIL_SCROLL_STATE_LEFT = 3,
    THUMBNAIL_SCROLL_STATE_RIGHT = 4,
} THUMBNAIL_SCROLL_STATE;

typedef struct tag_THUMBNAIL_SCROLL_INFO {
    U32 u32TopThumbNailPosition;
    U32 u32BottomThumbNailPosition;
    U32 u32MiddleThumbNailPosition;
    U32 nThumbNailsDisplayed;
    THUMBNAIL_SCROLL_STATE eScrollState;
} THUMBNAIL_SCROLL_INFO;

// The review's draw callback (view 155).
void T_VIEW_vDrawCaptureReviewView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_VIEW_vDrawSnapshotPreviewBorder(BITMAP* pBitmap);
void T_VIEW_vSetSRViewState(SR_VIEW_STATE eState);
SR_VIEW_STATE T_VIEW_eSRViewState(void);
// Menu actions (run in the menu task).
void T_VIEW_vDeleteCurrentImage(void);
void T_VIEW_vDeleteAllImages(void);
void T_VIEW_vUpdateSnapshotMenu(void);

// View-task hooks of the review. The start (before "TVUE" is published)
// prepares the three thumbnail slots.
void T_REVIEW_vStart(void);
void T_REVIEW_vRunSystem(void);
void T_REVIEW_vResetPos(void);
void T_REVIEW_vNewView(LAYER_ID view);
void T_REVIEW_vCardChanged(void);
// A cursor key message for the review; FALSE when it is not one.
BOOLEAN T_REVIEW_bKeyChange(MsgHeader* pMsg);
// The current slot's name and scroll positions (for tests and tools).
const char* T_REVIEW_pcCurrentName(void);
THUMBNAIL_SCROLL_INFO T_REVIEW_sScrollInfo(void);

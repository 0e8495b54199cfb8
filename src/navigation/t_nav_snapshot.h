// Snapshot preview: with the cursor on a waypoint that stands exactly where a
// saved screenshot was taken, the chart shows the screenshot's thumbnail in a
// popup beside the waypoint; "View Snapshot" of the INFO menu opens the
// screenshot full screen until EXIT or VIEW.
//
// The cursor (navigation task), the INFO menu (menu task) and the drawing
// (view task) all reach this state, and a card pulled out frees what the
// memory-card task holds: the thumbnail is a copy of its own, and one small
// lock guards it.
#pragma once
#include "card/t_capture.h"
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// The cursor's waypoint changed (0xFFFF: none): a thumbnail for another
// position goes, and the one at the new waypoint, if any, is taken.
void T_NAV_SNAPSHOT_vCursorWaypoint(U32 u32Waypoint);
// Drops the thumbnail (the cursor jumped elsewhere).
void T_NAV_SNAPSHOT_vDropThumbnail(void);
// TRUE while a thumbnail is current: INFO then opens the "Waypoint Info" menu.
BOOLEAN T_NAV_SNAPSHOT_bThumbnailCurrent(void);
// The chart overlay of a pane was drawn: its geometry is kept for the popup,
// whose layer is registered for the current view when it is new.
void T_NAV_SNAPSHOT_vPaneDrawn(const NAV_VIEW_INFO* pNVI);

// Draw function of SNAPSHOT_THUMBNAIL_LAYER.
void T_NAV_vDrawPreviewThumbnail(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// Info-menu action "View Snapshot".
void T_NAV_vViewSnapshot(void);
// Draw function of SNAPSHOT_PREVIEW_LAYER.
void T_NAV_vRenderViewSnapshot(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// Closes the full-screen preview (EXIT, or the view key before the next view).
void T_NAV_vUnRegisterSnapshotPreviewLayer(void);
BOOLEAN T_NAV_SNAPSHOT_bPreviewShown(void);
// Keys while the full-screen preview is shown: EXIT closes it, any other key
// is refused. FALSE when no preview is shown.
BOOLEAN T_NAV_SNAPSHOT_bHandleKey(const MSG_KEY_CHANGE* pKey);

// Where the popup goes for a waypoint drawn at pixel p: its lower-left
// corner and the leader line's start.
void T_NAV_SNAPSHOT_vPlacePopup(const POINT* pP, S32 s32View, S32 s32ClipRight, POINT* pCorner, POINT* pLeader);

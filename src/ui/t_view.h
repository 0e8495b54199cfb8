// The view task: owns the layer list and composes every frame.
#pragma once
#include "kernel/l_seam.h"
#include "core/h_database.h"
#include "ui/u_view.h"

// Task entry (VIEWTASK, mailbox 5 published as "TVUE").
void T_VIEW_vMain(void);

// Cancels a refresh in progress and runs the next one at once.
void T_VIEW_vRequestExpeditedViewUpdate(void);
// Writes "CVEW" and flags the view change for the refresh in progress.
void T_VIEW_vSetBackgroundLayer(LAYER_ID layer);
// Makes the next visible background view current (wrapping to the first);
// a view another task writes meanwhile is kept.
void T_VIEW_vSetNextBackgroundLayer(void);
// The last visible background view before `current` in the list, wrapping
// to the last of the whole list; NO_VIEW_PRIORITY for none. Walks the list
// under RES_VIEW_LIST (for the view-key task's EXIT key).
LAYER_ID T_VIEW_ePreviousBackgroundLayer(LAYER_ID current);
// The boat's own screens (chart and sonar families, 20 to 74), as against
// the accessory, service and test screens after them.
BOOLEAN T_VIEW_bIsMainView(LAYER_ID view);
// The main view last made current; NO_VIEW_PRIORITY before the first.
LAYER_ID T_VIEW_eLastMainView(void);
// Where EXIT leads from `current`: on a main view the visible main view
// before it, or `current` itself on the first; on any other screen back to
// the main view last shown (the first visible one when that is gone); with
// no main view visible, the previous background view as above.
LAYER_ID T_VIEW_eExitView(LAYER_ID current);
// Sets the view-changed and cancel flags (view keys changed "CVEW").
void T_VIEW_vFlagViewChanged(void);

BOOLEAN T_VIEW_bViewChangedWhileRendering(void);
// Long draw callbacks poll this and stop early.
BOOLEAN T_VIEW_bViewUpdateCancelled(void);
S32 T_VIEW_s32RefreshesSinceLastRequest(void);
BOOLEAN T_VIEW_bIsLayerActive(LAYER_ID layer);
// Upper-case display-flag text of a view → its identity (UNKNOWN_VIEW).
LAYER_ID T_VIEW_GetSelectableView(char* name);

// Pane geometry for a view width W and split position p (percent).
S32 T_VIEW_s32SplitViewLeftWidth(S32 s32Width, S32 s32Percent);
S32 T_VIEW_s32SplitViewRightWidth(S32 s32Width, S32 s32Percent);
S32 T_VIEW_s32SplitViewClipLeft(S32 s32Width, S32 s32Percent, SPLIT_WINDOW_TYPE ePane);
S32 T_VIEW_s32SplitViewClipRight(S32 s32Width, S32 s32Percent, SPLIT_WINDOW_TYPE ePane);

// Screen capture and capture review run inside the view task; the module
// that implements them installs these before the task gets
// CMD_ID_RUN_SYSTEM. Every hook runs in the view task's thread; any may be
// NULL. The view task disposes of every message itself after the hook.
typedef struct tag_T_VIEW_CAPTURE_HOOKS {
    void (*pfnStart)(void);                           // task start, before "TVUE" is published
    void (*pfnRunSystem)(void);                       // every CMD_ID_RUN_SYSTEM
    void (*pfnResetPos)(void);                        // CMD_ID_RESET_POS
    void (*pfnKeyChange)(MsgHeader* pMsg);            // CMD_ID_KEY_CHANGE on mailbox 5
    void (*pfnLongMark)(void);                        // SEMA_KEYBOARD_LONG_MARK
    void (*pfnNewData)(const MESSAGE_NEW_DATA* pMsg); // "CVEW", "CSD0", "CSD1", "SCSC" changes
    void (*pfnReturnFullImagePage)(void);             // a view key gives back a loaded photo's page
} T_VIEW_CAPTURE_HOOKS;
void T_VIEW_vSetCaptureHooks(const T_VIEW_CAPTURE_HOOKS* pHooks);
// The view-selection menu learns of each view with a display flag as it comes
// and goes; it installs this hook at start-up.
typedef void (*T_VIEW_LAYER_REGISTRATION_HOOK)(U32 LayerID, BOOLEAN bRegister);
void T_VIEW_vSetViewRegistrationHook(T_VIEW_LAYER_REGISTRATION_HOOK pfnHook);
// Gives back the page of a full-screen photo shown in the review, if any.
void T_VIEW_vReturnCapturePage(void);

// Frozen screen, view task's thread only. Takes an idle page, copies the
// shown screen into it and starts the 500 ms frozen refresh (only the alarm
// and card message layers are drawn over it). NULL when no page is idle or
// the screen is already frozen.
BITMAP* T_VIEW_pFreezeScreen(void);
// Returns the frozen page and draws normally again (also what
// SEMA_VIEW_RELEASE_BITMAP does).
void T_VIEW_vReleaseFrozenScreen(void);
BOOLEAN T_VIEW_bScreenFrozen(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_VIEW_CAPTURE_SEAM;
extern const L_SEAM_TABLE T_VIEW_REGISTRATION_SEAM;

// Keys that reach the navigation task's mailbox, and the navigation panes
// the engine puts its express items on.
#pragma once
#include "kernel/l_seam.h"
#include "core/u_layer_ids.h"
#include "kernel/l_mbox.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// Screens above the navigation library that see a key before the chart
// does; the first that takes it ends the key. A NULL entry is skipped.
typedef struct tag_T_NAV_KEY_HOOKS {
    BOOLEAN (*pfnEditKeys)(const MSG_KEY_CHANGE* pKey);  // navigation edit screens
    BOOLEAN (*pfnGroupKeys)(const MSG_KEY_CHANGE* pKey); // waypoint manager
    BOOLEAN (*pfnInfoKeys)(const MSG_KEY_CHANGE* pKey);  // navigation information screen
} T_NAV_KEY_HOOKS;

// Copied; NULL empties the table.
void T_NAV_KEYS_vSetHooks(const T_NAV_KEY_HOOKS* pHooks);

// Every key of the navigation mailbox, in this order: the engine's own
// confirmation, the track-memory warning (any key closes it), the screens
// above, then the chart keys: cursor, zoom, EXIT, GOTO, INFO and MARK.
void T_NAV_vHandleKeys(MsgHeader* pMsg);

// The cursor-stop timer ran out after a cursor key was let go: the snap,
// with that release (the task's pfnHandleCursor).
void T_NAV_vHandleCursorStop(MsgHeader* pLastCursorKey);

typedef struct tag_VIEW_AND_SPLIT {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
} VIEW_AND_SPLIT;

// The navigation panes, chart view full window first; *pnCount gets their number.
const VIEW_AND_SPLIT* T_NAV_pNavViews(U32* pnCount);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_KEY_SEAM;

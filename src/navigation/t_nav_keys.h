// Keys that reach the navigation task's mailbox, and the navigation panes
// the engine puts its express items on.
#pragma once
#include "core/u_layer_ids.h"
#include "kernel/l_mbox.h"
#include "ui/u_view.h"

// The engine's own confirmation takes its keys first; a GOTO press goes to the
// active route's handler. The cursor, the MARK key and the keys of the chart
// and navigation views join this dispatch with the chart cursor.
void T_NAV_vHandleKeys(MsgHeader* pMsg);

typedef struct tag_VIEW_AND_SPLIT {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
} VIEW_AND_SPLIT;

// The navigation panes, chart view full window first; *pnCount gets their number.
const VIEW_AND_SPLIT* T_NAV_pNavViews(U32* pnCount);

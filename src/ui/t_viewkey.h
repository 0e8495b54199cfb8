// The view-key task: VIEW steps to the next view, EXIT back to the previous
// one, VIEW held one second opens the view-selection menu; it restores the
// saved view at start and saves the current one at shutdown.
#pragma once
#include "kernel/l_seam.h"
#include "kernel/l_mbox.h"

// Task entry (VIEWKEYTASK, mailbox 6 published as "TVKY").
void T_VIEWKEY_vMain(void);
// Run before VIEW steps to the next view (a full-screen preview closes first).
void T_VIEWKEY_vSetBeforeNextViewHook(void (*pfnHook)(void));

// The pieces of the task's loop, in the task's thread (tests drive them).
void T_VIEWKEY_vStart(void);
void T_VIEWKEY_vHandleMessage(MsgHeader* pMsg);
void T_VIEWKEY_vQuickViewExpired(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_VIEWKEY_BEFORE_NEXT_VIEW_SEAM;

// The remote task's inner functions, shared with its tests.
#pragma once
#include "bluetooth/t_btremote.h"
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

// Starts one of the four timers (by its semaphore) when not held; the
// confirmation timer restarts when held. Cancelling releases it.
void T_BTREMOTE_vStartTimer(SEMA s);
void T_BTREMOTE_vCancelTimer(SEMA s);
// Reacts to a reported operating mode of the dongle.
void T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE eMode);

// The remote data bar (layer 271), drawn by the view task.
void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// The kind of view the keys act on; the confirmation removed.
REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void);
void T_BTREMOTE_vClearVisualConfirmation(void);

// The key assignments: one setting into the view-by-slot table; the check
// boxes' get and set callbacks (context: the row of the menu map); the
// defaults (TRUE: a factory reset, written over stored values).
void T_BTREMOTE_vSetSelected(FOURCHARID key, U32 value);
BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context);
BOOLEAN T_BTREMOTE_bSelect(U32 u32Context);
void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults);

namespace tbtremote {
// Back to the state before start: timers released, nothing heard.
void ResetState(void);
BOOLEAN TimerHeld(SEMA s);
U32 BatteryStatus(void);
U32 ViewKeyDef(int view, int slot);
BOOLEAN DataBarShown(void);
U32 DataBarPage(void);
void SetBattery(U32 level);
} // namespace tbtremote

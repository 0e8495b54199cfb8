// The remote task's inner functions, shared with its tests.
#pragma once
#include "bluetooth/t_btremote.h"

// Starts one of the four timers (by its semaphore) when not held; the
// confirmation timer restarts when held. Cancelling releases it.
void T_BTREMOTE_vStartTimer(SEMA s);
void T_BTREMOTE_vCancelTimer(SEMA s);
// Reacts to a reported operating mode of the dongle.
void T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE eMode);

namespace tbtremote {
// Back to the state before start: timers released, nothing heard.
void ResetState(void);
BOOLEAN TimerHeld(SEMA s);
U32 BatteryStatus(void);
} // namespace tbtremote

// Keys that reach the navigation task's mailbox.
#pragma once
#include "kernel/l_mbox.h"

// The engine's own confirmation takes its keys first; a GOTO press goes to the
// active route's handler. The cursor, the MARK key and the keys of the chart
// and navigation views join this dispatch with the chart cursor.
void T_NAV_vHandleKeys(MsgHeader* pMsg);

// A task's mailbox number, published under the task's key as its first step
// and looked up there by every task that writes to it.
#pragma once
#include "kernel/l_types.h"

// Publishes `mbox` under `key` (D_MAILBOX at P_NORMAL, no time-out). A key
// that another writer holds leaves the task unreachable, so that is fatal:
// `failText` is recorded against `file` and `line`, and the unit resets.
void U_TASK_MAILBOX_vPublish(FOURCHARID key, MBOX mbox, const char* failText, const char* file, U32 line);

// The mailbox a task published under `key`; 0 while it has not.
MBOX U_TASK_MAILBOX_Find(FOURCHARID key);

// Small helpers shared by the kernel and the application.
#pragma once

// The application root: $TARROW_CWD, or "/usr/tarrow" when unset. Read once.
const char* L_UTILS_cpGetPathnamePtr(void);
// Test hook: the root read again from $TARROW_CWD, in a child a test forked
// (one thread, no task running) to write another unit's files; whatever the
// test program read before the fork is forgotten there.
void L_UTILS_vRereadPathnameInChild(void);

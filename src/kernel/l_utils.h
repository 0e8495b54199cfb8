// Small helpers shared by the kernel and the application.
#pragma once

// The application root: $TARROW_CWD, or "/usr/tarrow" when unset. Read once.
const char* L_UTILS_cpGetPathnamePtr(void);

// Linked into every test and benchmark program: the program's kernel tables
// are installed before any test code runs, as the program installs them
// first thing in main. Kernel calls made by static initializers see them too.
#include "app/a_kernel_objects.h"

__attribute__((constructor(101))) static void InstallAppTables(void) { L_KERNEL_vInstall(APP_pKernelConfig()); }

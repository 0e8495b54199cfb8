// Mounting card file systems. The board mounts for real; with a device root
// set, a stand-in maps a mount point onto the folder the card's device file
// links to, and can be told to fail the ways card media fail.
#pragma once
#include "kernel/l_types.h"

// As mount(2) and umount(2): 0, or -1 with errno set. Paths are full paths
// (device root included).
int P_MOUNT_nMount(const char* pcDevice, const char* pcDir, const char* pcType, unsigned long ulFlags,
                   const char* pcData);
int P_MOUNT_nUmount(const char* pcDir);
// Flushes the file systems before a mount (nothing to flush on the stand-in).
void P_MOUNT_vSync(void);
// TRUE when the path lies under a mount the stand-in made read-only. The
// board's kernel refuses such writes itself, so there it is always FALSE.
BOOLEAN P_MOUNT_bIsReadOnlyPath(const char* pcPath);

// Stand-in controls for tests.
// Write-protected media: writable mounts fail with EROFS.
void P_MOUNT_vHostSetWriteProtected(BOOLEAN bProtected);
// The next nCount unmounts fail with EBUSY.
void P_MOUNT_vHostSetBusy(int nCount);

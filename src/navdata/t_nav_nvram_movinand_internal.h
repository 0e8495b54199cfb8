// State of the flash record module, open to its tests.
#pragma once

namespace tnavnvram {

// Called after each file step of a closing batch (a file written, the list
// of changes put in place, a record renamed or deleted, also when a start
// finishes a list), of a whole-set replacement (the new set written, its
// mark, each folder renamed, the mark removed, each old folder removed), of
// an erase (its mark, each file and folder removed, the mark removed) and
// of a rotation of the live track (each rename, the new file written), so
// a test can cut the work off at any of them; NULL when unused.
extern void (*g_pfnBatchStep)(void);

// Called as a live-track write begins (nothing opened or written yet), so a
// test can hold the write there; NULL when unused.
extern void (*g_pfnLiveWrite)(void);

// Called by T_NAV_NVRAM_vRemoveDir and the store's erase once a folder's
// entries are deleted, before the folder is, so a test can act in between;
// NULL when unused.
extern void (*g_pfnFolderEmptied)(const char* pPath);

// Stand-ins for the flush of a mark being put down and for the removal of
// a file of the root (a mark or the list of changes), so a test can make
// them fail as a device would (-1 with errno set); NULL: fsync and unlink.
extern int (*g_pfnMarkFlush)(int fd);
extern int (*g_pfnTopUnlink)(const char* pPath);

// Stand-in for the store's reads of its own files: called as a folder is
// listed or a file opened for reading (lOffset -1) and before each read from
// a file (at lOffset), so a test can make one fail as a device would: the
// errno to fail with, or 0 to go ahead; NULL when unused.
extern int (*g_pfnReadFault)(const char* pPath, long lOffset);

// Stand-in for the device refusing a removal of the store's erase: called
// before each entry it removes (a file, a link or a folder), so a test can
// make one stay as a device would: the errno to fail with, or 0 to go
// ahead; NULL when unused.
extern int (*g_pfnRemoveFault)(const char* pPath);

// Stand-in for the device refusing a record's write: called before each
// record file and the list of items waiting for a link is written (its final path), so a test can make one fail as a
// device would: the errno to fail with, or 0 to go ahead; NULL when unused.
extern int (*g_pfnWriteFault)(const char* pPath);

} // namespace tnavnvram

// File-system wrappers: a delayed flush on request, a sync of each written
// file as it is closed, sizes, attributes and a directory reader that returns
// full paths.
#pragma once
#include <dirent.h>
#include <stdio.h>

#include "kernel/l_types.h"

constexpr U8 FS_ATTR_DIRECTORY = 16;
constexpr U8 FS_ATTR_OTHER = 0;
constexpr U8 FS_ATTR_NOT_FOUND = 255;

typedef struct tagTARROW_DIRENT {
    S8 full_name[256]; // directory, "/", entry name
    struct dirent* pDirent;
    U32 size;
    U8 attr;
} TARROW_DIRENT;

typedef struct tagTARROW_DIR {
    S8 name[256];
    DIR* pDir;
    TARROW_DIRENT mdirent;
} TARROW_DIR;
typedef TARROW_DIR FS_DIR;

// Starts the flush thread once.
void LS_sync_vInit(void);
// Asks for a flush.
void LS_sync(void);
// The flush the thread and FS_Remove run (default sync(2)); tests pass a
// counter or a no-op. NULL restores the default.
void LS_sync_vSetFlushFunction(void (*flush)(void));
// The sync of one written file's descriptor LS_fclose runs (default
// fsync(2)); tests pass a recorder. NULL restores the default.
void LS_sync_vSetFileSyncFunction(int (*syncFile)(int fd));

// Closes the file; a file written through the stream is synced first (its
// own descriptor only). EOF when the close or that sync fails.
int LS_fclose(FILE* f);
int LS_feof(FILE* f);
// remove(3)'s result: 0, or -1 with errno set.
int FS_Remove(const char* path);
U32 FS_GetFileSize(FILE* f);
// FS_ATTR_DIRECTORY, FS_ATTR_OTHER or FS_ATTR_NOT_FOUND; a link, or a path
// that leads through one, is not found (see U_FILE_eKindInPlace).
U8 FS_GetFileAttributes(const char* path);

TARROW_DIR* FS_OpenDir(const char* path);
TARROW_DIRENT* FS_ReadDir(TARROW_DIR* dir);
void FS_RewindDir(TARROW_DIR* dir);
void FS_CloseDir(TARROW_DIR* dir);
void FS_DirEnt2Name(const TARROW_DIRENT* ent, char* name);
void FS_DirEnt2Attr(const TARROW_DIRENT* ent, U8* attr);
U32 FS_DirEnt2Size(const TARROW_DIRENT* ent);

// Hooks of the embedded file-system library; nothing calls them.
void FS_X_OS_Lock(void);
void FS_X_OS_Unlock(void);
int FS_X_OS_GetDate(void);
int FS_X_OS_GetTime(void);
int FS_X_OS_Init(void);
int FS_X_OS_Exit(void);
int FS__MMC_Init(void);
int FS__MMC_CheckStatus(void);

// Device folders and file-name helpers. Names handed in may come from a
// card, so every composed or copied name is bounded.
#pragma once
#include <dirent.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <string>
#include "kernel/l_types.h"

// Room of the strings the composers return (taken from the memory pools,
// owned by the caller, freed with H_MEMORY_vFree).
constexpr size_t U_FILE_NAME_SIZE = 256;

// The folder of a device's files, with a trailing "/": "mmc" n is the card
// mount point, "mvn" the application root (unit 0) or its "data<n>" folder,
// any other name d the folder "<d><n>" of the application root.
char* U_FILE_psCreateDeviceName(const char* psDevice, const int numUnit);
// Folder followed by the file name; NULL when the name has a ".." part or
// the result does not fit.
char* U_FILE_psComposeFileName(const char* psDevice, const char* psFileName);
BOOLEAN U_FILE_bCheckExtension(const char* pcFileName, const char* pcExtension);
// Appends "." and the extension in place; FALSE (name unchanged) when it
// would not fit in nSize bytes.
BOOLEAN U_FILE_vAddExtension(char* pcFileName, const char* pcExtension, size_t nSize);
// The part after the last "/"; an empty name when it does not fit.
void U_FILE_vIsolateFileName(const char* pcFullName, char* pShortName, size_t nSize);
// Cuts a path in place to its card's mount point ("/mnt/mmc1"), or to "/"
// for a path outside "/mnt".
void U_FILE_vMarkDeviceName(char* pFileName);

// Files on a card or below one of the unit's roots. path is root, "/" and a
// name inside it. The root is taken as it is (a mount point may be a link);
// below it no link is followed and no "." or ".." part is taken, so what
// opens lies inside the root. A link met gives -1 (NULL) with errno ELOOP
// and a log line (see U_FILE_vForgetRefusals); any other failure -1 (NULL)
// with errno set.
//
// Opens an existing file with flags (O_RDONLY, O_WRONLY | O_APPEND, ...);
// with O_CREAT the file is made when missing. Only a regular file opens (a
// folder with O_DIRECTORY): a folder gives EISDIR, a FIFO or device EINVAL,
// found without waiting on it. O_NONBLOCK stays on only when asked for.
int U_FILE_nOpenBelow(const char* root, const char* path, int flags, mode_t mode = 0);
// A file named by its full (device-root) path, read where it lies: below its
// card's mount point when on a card ("/mnt/mmc<n>/..."), else below the
// application root, else below its own folder (a relative name: below the
// working folder); no link is followed there.
int U_FILE_nOpenInPlace(const char* path, int flags);
// The same as a stream, "rb".
FILE* U_FILE_pfOpenInPlace(const char* path);
// A folder named by its full path, listed where it lies (as
// U_FILE_nOpenInPlace with O_DIRECTORY; a card's mount point itself opens as
// it is): NULL with errno set when a link leads there or it is no folder.
DIR* U_FILE_pdOpenDirInPlace(const char* path);
// What an entry of a listed folder is, found without following a link: a
// link is neither a file nor a folder. *pSt (when given) gets its status.
typedef enum { U_FILE_KIND_NONE, U_FILE_KIND_FILE, U_FILE_KIND_FOLDER, U_FILE_KIND_LINK, U_FILE_KIND_OTHER } U_FILE_KIND;
U_FILE_KIND U_FILE_eKindIn(DIR* pDir, const char* name, struct stat* pSt);
// What a full path names, looked up where it lies (as U_FILE_nOpenInPlace)
// without following a link: a link, or a path that leads through one, is
// U_FILE_KIND_LINK; nothing is logged. *pSt (when given) gets the status.
U_FILE_KIND U_FILE_eKindInPlace(const char* path, struct stat* pSt);
// The name of the entry of folder (listed where it lies) that is name
// whatever its case, as a FAT card matches it: the exact spelling first, a
// link never. want: the kind it must be (U_FILE_KIND_NONE: any kind but a
// link). FALSE when none is there.
BOOLEAN U_FILE_bFindNameIn(const char* folder, const char* name, U_FILE_KIND want, std::string* pFound);
// A new file for writing. A stale entry of that name (a temporary left by a
// cut, or a link put there) is removed first: only the entry goes, never
// what a link names.
int U_FILE_nCreateBelow(const char* root, const char* path, mode_t mode);
// The same as streams: "rb" and "wb".
FILE* U_FILE_pfOpenBelow(const char* root, const char* path);
FILE* U_FILE_pfCreateBelow(const char* root, const char* path, mode_t mode);

// n bytes at offset of fd, read on a reader thread while the caller waits in
// short slices and asks pfnGiveUp(pCtx) between them (no pfnGiveUp: waits
// until the read ends). A read stuck in the kernel on a failing card so holds
// its caller only until the card is seen going: the read given up is left to
// end on its own, its bytes dropped, and -1 comes back with errno ECANCELED.
// Otherwise what pread gives: the bytes read, or -1 with errno set.
typedef BOOLEAN (*U_FILE_GIVE_UP)(void* pCtx);
ssize_t U_FILE_nReadAtWithin(int fd, void* pBuf, size_t n, off_t offset, U_FILE_GIVE_UP pfnGiveUp, void* pCtx);
// A small file read whole before anything parses it: opened in place (as
// U_FILE_pfOpenInPlace), read on the reader thread, given up once a card's
// slot shows no card, and handed back as a stream over the bytes in memory
// ("rb"; fclose frees it). NULL with errno set when it does not open, when it
// is larger than nMax bytes (EFBIG, with a log line), or when the read fails
// or is given up (ECANCELED).
FILE* U_FILE_pfReadInPlace(const char* path, size_t nMax);
// A file opened in place as a stream ("rb") whose reads of a card's file are
// made on the reader thread and given up once the card's slot shows no card
// (the read then fails: fread gives what it has, ferror is set). For files
// too large to read whole; a file not on a card is a plain stream.
FILE* U_FILE_pfOpenInPlaceWithin(const char* path);
// Tests: the read the reader thread makes (pread unless replaced; NULL
// restores it).
typedef ssize_t (*U_FILE_PREAD)(int fd, void* pBuf, size_t n, off_t offset);
void U_FILE_vSetReadHook(U_FILE_PREAD pfn);
// A refused file (a link, a FIFO, a file too large) is named in the log once:
// one on a card until that slot's card is mounted or taken out, when this
// forgets them (slot -1: every refusal, for tests).
void U_FILE_vForgetRefusals(int slot);

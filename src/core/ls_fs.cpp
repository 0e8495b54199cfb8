#include "core/ls_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

std::atomic<BOOLEAN> s_bSync{FALSE};
std::atomic<void (*)(void)> s_pfnFlush{nullptr};
std::atomic<int (*)(int)> s_pfnFileSync{fsync};
std::once_flag s_syncOnce;
pthread_t s_sync_thread = 0;

void Flush()
{
    void (*fn)(void) = s_pfnFlush.load();
    if (fn)
        fn();
    else
        sync();
}

// Written by LS_sync when a flush is first asked for: the idle thread sleeps
// on it instead of looking every so often.
std::atomic<int> s_wakeFd{-1};

// Waits on the kernel clock (so tests can drive it) in plain sleeps: this
// thread runs until the process ends and must not be inside a kernel wait
// while the process tears down. On the real clock one sleep a second; a
// manual clock is followed in short steps.
void SleepOnClock(U64 ms)
{
    const U64 end = L_CLOCK_qwGetTimeInMillis() + ms;
    for (U64 now; (now = L_CLOCK_qwGetTimeInMillis()) < end;) {
        const U64 step = L_CLOCK_IsManual() ? 50 : std::min<U64>(end - now, 1000);
        struct timespec slice = {(time_t)(step / 1000), (long)(step % 1000) * 1000000L};
        nanosleep(&slice, nullptr);
    }
}

// Until a flush is asked for; without the wake descriptor, looks every second.
void WaitForRequest()
{
    while (!s_bSync.load()) {
        const int fd = s_wakeFd.load();
        if (fd < 0) {
            SleepOnClock(1000);
            continue;
        }
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) > 0 && (p.revents & POLLIN)) {
            U64 count;
            ssize_t r = read(fd, &count, sizeof count);
            (void)r;
        }
    }
}

// Flushes follow a close by about a second and come at most every 5 s.
void* SyncThread(void*)
{
    for (;;) {
        WaitForRequest();
        SleepOnClock(1000); // the closes of that second flushed together
        s_bSync.store(FALSE);
        Flush();
        SleepOnClock(5000);
    }
    return nullptr;
}

enum class Filled { YES, NO, LINK };

// A link is neither a file nor a folder: it is left out of the listing.
Filled FillEntry(TARROW_DIR* dir, struct dirent* de)
{
    TARROW_DIRENT& ent = dir->mdirent;
    int n = snprintf(reinterpret_cast<char*>(ent.full_name), sizeof ent.full_name, "%s/%s",
                     reinterpret_cast<const char*>(dir->name), de->d_name);
    if (n < 0 || (size_t)n >= sizeof ent.full_name)
        return Filled::NO;
    ent.pDirent = de;
    struct stat st;
    const U_FILE_KIND kind = U_FILE_eKindIn(dir->pDir, de->d_name, &st);
    if (kind == U_FILE_KIND_LINK)
        return Filled::LINK;
    if (kind == U_FILE_KIND_NONE) {
        if (errno != EOVERFLOW)
            return Filled::NO;
        ent.attr = FS_ATTR_OTHER;
        ent.size = 0xFFFFFFFFu;
        return Filled::YES;
    }
    ent.attr = kind == U_FILE_KIND_FOLDER ? FS_ATTR_DIRECTORY : FS_ATTR_OTHER;
    ent.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (U32)st.st_size;
    return Filled::YES;
}

} // namespace

void LS_sync_vInit(void)
{
    std::call_once(s_syncOnce, [] {
        s_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        s_sync_thread = L_UTILS_threadCreateSimpleThread("sync", SyncThread, nullptr);
        if (s_sync_thread)
            pthread_detach(s_sync_thread);
    });
}

void LS_sync(void)
{
    // Only the first request of a round wakes the thread.
    const int fd = s_wakeFd.load();
    if (!s_bSync.exchange(TRUE) && fd >= 0) {
        U64 one = 1;
        ssize_t w = write(fd, &one, sizeof one);
        (void)w;
    }
}

void LS_sync_vSetFlushFunction(void (*flush)(void))
{
    s_pfnFlush.store(flush);
}

void LS_sync_vSetFileSyncFunction(int (*syncFile)(int fd))
{
    s_pfnFileSync.store(syncFile != nullptr ? syncFile : fsync);
}

int LS_fclose(FILE* f)
{
    if (!f)
        return EOF;
    // Only a file written through this stream is synced, by its own
    // descriptor: a read's close flushes nothing.
    bool synced = true;
    const int fd = fileno(f);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
        synced = fflush(f) == 0 && s_pfnFileSync.load()(fd) == 0;
    const int rc = fclose(f);
    return synced ? rc : EOF;
}

int LS_feof(FILE* f)
{
    if (!f)
        return 1;
    int c = fgetc(f);
    if (c == EOF)
        return 1;
    ungetc(c, f);
    return 0;
}

int FS_Remove(const char* path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int rc = remove(path);
    int saved = errno;
    Flush();
    errno = saved;
    return rc;
}

U32 FS_GetFileSize(FILE* f)
{
    if (!f)
        return 0xFFFFFFFFu;
    long pos = ftell(f);
    if (pos < 0 || fseek(f, 0, SEEK_END) != 0)
        return 0xFFFFFFFFu;
    long end = ftell(f);
    if (end != pos)
        fseek(f, pos, SEEK_SET);
    return end < 0 ? 0xFFFFFFFFu : (U32)end;
}

U8 FS_GetFileAttributes(const char* path)
{
    // Looked up where it lies: a link, or a path through one, is not there,
    // as the listing leaves it out.
    switch (U_FILE_eKindInPlace(path, nullptr)) {
    case U_FILE_KIND_FOLDER:
        return FS_ATTR_DIRECTORY;
    case U_FILE_KIND_FILE:
    case U_FILE_KIND_OTHER:
        return FS_ATTR_OTHER;
    default:
        return FS_ATTR_NOT_FOUND;
    }
}

TARROW_DIR* FS_OpenDir(const char* path)
{
    if (!path || strlen(path) >= sizeof(TARROW_DIR::name))
        return nullptr;
    // A card's folders are listed where they lie, never through a link.
    DIR* d = U_FILE_pdOpenDirInPlace(path);
    if (!d)
        return nullptr;
    auto* dir = new (H_MEMORY_pvMalloc(sizeof(TARROW_DIR))) TARROW_DIR();
    memcpy(dir->name, path, strlen(path) + 1);
    dir->pDir = d;
    return dir;
}

TARROW_DIRENT* FS_ReadDir(TARROW_DIR* dir)
{
    if (!dir || !dir->pDir)
        return nullptr;
    while (struct dirent* de = readdir(dir->pDir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        // A name too long for a full path is skipped, not cut.
        size_t need = strlen(reinterpret_cast<const char*>(dir->name)) + 1 + strlen(de->d_name);
        if (need >= sizeof dir->mdirent.full_name)
            continue;
        const Filled filled = FillEntry(dir, de);
        if (filled == Filled::LINK)
            continue;
        return filled == Filled::YES ? &dir->mdirent : nullptr;
    }
    return nullptr;
}

void FS_RewindDir(TARROW_DIR* dir)
{
    if (dir && dir->pDir)
        rewinddir(dir->pDir);
}

void FS_CloseDir(TARROW_DIR* dir)
{
    if (!dir)
        return;
    if (dir->pDir)
        closedir(dir->pDir);
    H_MEMORY_vFree(dir);
}

void FS_DirEnt2Name(const TARROW_DIRENT* ent, char* name)
{
    if (!ent || !name)
        return;
    const char* full = reinterpret_cast<const char*>(ent->full_name);
    const char* slash = strrchr(full, '/');
    const char* bare = slash ? slash + 1 : full;
    memmove(name, bare, strlen(bare) + 1);
}

void FS_DirEnt2Attr(const TARROW_DIRENT* ent, U8* attr)
{
    if (ent && attr)
        *attr = ent->attr;
}

U32 FS_DirEnt2Size(const TARROW_DIRENT* ent)
{
    return ent ? ent->size : 0;
}

void FS_X_OS_Lock(void)
{
    L_MUTEX_LockWait(RES_FS_FOP);
}
void FS_X_OS_Unlock(void)
{
    L_MUTEX_Unlock(RES_FS_FOP);
}
int FS_X_OS_GetDate(void)
{
    return 0;
}
int FS_X_OS_GetTime(void)
{
    return 0;
}
int FS_X_OS_Init(void)
{
    return 0;
}
int FS_X_OS_Exit(void)
{
    return 0;
}
int FS__MMC_Init(void)
{
    return -1;
}
int FS__MMC_CheckStatus(void)
{
    return -1;
}

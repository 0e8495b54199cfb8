#include "chart/u_chart_cache.h"

#include <atomic>
#include <errno.h>
#include <mutex>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "chartengine/ap_chart.h"
#include "core/ls_fs.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "platform/dd_sd.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

constexpr U32 OFFSET_MASK = U_CHART_CACHE_BLOCK_SIZE - 1;
constexpr U32 LINKS = 5;

struct CACHE_BLOCK {
    U32 nearestBlock; // file address of data[0]
    U32 u32Length;    // bytes of data that lie inside the file
    CACHE_BLOCK* pOlder;
    CACHE_BLOCK* pNewer; // also the link of the free pool
    CACHE_BLOCK* pNext;  // same hash chain
    U32 ownerIndex;      // U_CHART_CACHE_NO_SLOT while in the pool or orphaned
    U32 u32Pins;         // threads whose memo reads this block unlocked
    bool bOrphan;        // its slot closed while pinned: to the pool at the last unpin
    UCHAR data[U_CHART_CACHE_BLOCK_SIZE];
};

// What tells one file from another on its device, the same file reopened from
// another.
struct FILE_ID {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
};

struct FILE_CONTROL {
    CHART_DEVICE device;
    S32 unit;
    FILE* pFile;
    U32 u32Size;
    FILE_ID id;
    CACHE_BLOCK* pHashEntry[U_CHART_CACHE_CHAINS];
    char cFileName[U_CHART_CACHE_NAME_SIZE];
    CHART_FILETYPE eChartFileType;
};

// A slot's state apart from its record, written under the lock and read
// without it: a drawing asks whether a chart was refused while another task
// holds the lock across a card read. Above the flags, the number of the
// slot's opening, so that a refusal made without the lock tells the file it
// looked at from one opened in the slot since.
enum : U32 {
    SLOT_OPEN = 1,
    SLOT_GONE = 2,    // its card went away
    SLOT_REFUSED = 4, // a read went past the end of the file, or a drawing refused it
    SLOT_FLAGS = 0xFF,
};
constexpr U32 SLOT_OPENING_SHIFT = 8;
constexpr U32 SLOT_OPENINGS = 0xFFFFFFu; // numbers 1 to this, then 1 again
std::atomic<U32> s_au32SlotState[U_CHART_CACHE_SLOTS];
U32 s_u32Openings = 0; // under the lock

U8 SlotState(U32 slot) { return (U8)(s_au32SlotState[slot].load(std::memory_order_acquire) & SLOT_FLAGS); }
U32 OpeningOf(U32 state) { return state >> SLOT_OPENING_SHIFT; }

// Files refused while their card stayed in (or, for internal files, since the
// start): a reload opens them refused, so they are neither tried nor named
// again.
struct REFUSED_FILE {
    CHART_DEVICE device;
    S32 unit;
    FILE_ID id;
};
// The small lock: held for short steps alone, never across a read, so that a
// drawing may take it while another task holds the cache's lock across a
// card read. It guards the refused files and each slot's record below, and
// every change of a slot's opening.
std::mutex s_slotMutex;
std::vector<REFUSED_FILE> s_refusedFiles;

// Each slot's file as a refusal records it, and what the getters tell of it:
// written with the slot's state as the file is opened and linked.
struct SLOT_FILE {
    REFUSED_FILE file;
    U_CHART_CACHE_SLOT slot; // its opening is the state's
};
SLOT_FILE s_aSlotFiles[U_CHART_CACHE_SLOTS];
constexpr U_CHART_CACHE_SLOT kNoSlot = {0, CHART_FILETYPE_UNKNOWN, -1, 0, -1, -1, -1, -1, -1, {}};

bool SameFile(const REFUSED_FILE& a, const REFUSED_FILE& b)
{
    return a.device == b.device && a.unit == b.unit && a.id.dev == b.id.dev && a.id.ino == b.id.ino &&
           a.id.size == b.id.size && a.id.mtime.tv_sec == b.id.mtime.tv_sec &&
           a.id.mtime.tv_nsec == b.id.mtime.tv_nsec;
}

// Refusal lock held.
bool RefusedBefore(const REFUSED_FILE& file)
{
    for (const REFUSED_FILE& r : s_refusedFiles)
        if (SameFile(r, file))
            return true;
    return false;
}

typedef U_CHART_CACHE_MEMO MEMO;

std::recursive_mutex s_mutex;
CACHE_BLOCK s_sBlocks[U_CHART_CACHE_BLOCKS];
FILE_CONTROL s_sFileControl[U_CHART_CACHE_SLOTS];
CACHE_BLOCK* s_psBlockPool = nullptr;
CACHE_BLOCK* s_psOldest = nullptr;
CACHE_BLOCK* s_psMostRecentlyUsed = nullptr;
U32 s_u32Epoch = 0;
U_CHART_CACHE_STATS s_sStats = {0, 0};
U_CHART_CACHE_LOAD_HOOK s_pfnLoadHook = nullptr;
std::atomic<U_CHART_CACHE_REFUSE_HOOK> s_pfnRefuseHook{nullptr};


void Unpin(CACHE_BLOCK* b);

// Gives back the pin of a thread that ends; only touched on the slow path so
// the memo itself stays a plain thread-local record.
struct MEMO_RELEASE {
    bool bArmed = false;
    ~MEMO_RELEASE()
    {
        std::lock_guard<std::recursive_mutex> lock(s_mutex);
        if (g_U_CHART_CACHE_sMemo.pBlock != nullptr && g_U_CHART_CACHE_sMemo.u32Epoch == s_u32Epoch)
            Unpin(static_cast<CACHE_BLOCK*>(g_U_CHART_CACHE_sMemo.pBlock));
        g_U_CHART_CACHE_sMemo.pBlock = nullptr;
        g_U_CHART_CACHE_sMemo.pData = nullptr;
        g_U_CHART_CACHE_sMemo.u32Length = 0;
    }
};
thread_local MEMO_RELEASE t_sMemoRelease;

// The opening of each slot this thread's reads met last (what its drawing read).
constinit thread_local U32 t_au32OpeningRead[U_CHART_CACHE_SLOTS] = {};

// The seven tasks that may read charts, with their recovery points.
constexpr TASK s_aRecoveryTasks[] = {CHARTTASK, CHARTINFOTASK, NAVTASK, VIEWTASK, HTMLTASK, CHART3DTASK, MENUTASK};
constexpr size_t RECOVERY_POINTS = sizeof(s_aRecoveryTasks) / sizeof(s_aRecoveryTasks[0]);
std::atomic<bool> s_abRecoveryReached[RECOVERY_POINTS];

int RecoveryIndex(TASK t)
{
    for (size_t i = 0; i < RECOVERY_POINTS; i++)
        if (s_aRecoveryTasks[i] == t)
            return (int)i;
    return -1;
}

ERRORCODE CardRemoved()
{
    const int i = RecoveryIndex(L_TASK_GetCurrentID());
    if (i >= 0)
        s_abRecoveryReached[i].store(true);
    return CH2_STATUS_CARD_REMOVED;
}

bool SlotInRange(S32 s) { return s >= 0 && (U32)s < U_CHART_CACHE_SLOTS; }

// One field of an open slot's record, with the state under the small lock;
// none for a bad or free slot.
template <class T>
T SlotValue(S32 s, T U_CHART_CACHE_SLOT::*pField, T none)
{
    if (!SlotInRange(s))
        return none;
    std::lock_guard<std::mutex> lock(s_slotMutex);
    return (SlotState((U32)s) & SLOT_OPEN) != 0 ? s_aSlotFiles[s].slot.*pField : none;
}

// Rare (opens, closes, removals, end-of-file marks): every memo misses once after it.
void Invalidate(U32) { g_U_CHART_CACHE_u32Gen.fetch_add(1, std::memory_order_release); }

void PushPool(CACHE_BLOCK* b)
{
    b->ownerIndex = U_CHART_CACHE_NO_SLOT;
    b->bOrphan = false;
    b->pOlder = nullptr;
    b->pNext = nullptr;
    b->pNewer = s_psBlockPool;
    s_psBlockPool = b;
}

void Unpin(CACHE_BLOCK* b)
{
    if (b->u32Pins > 0)
        b->u32Pins--;
    if (b->u32Pins == 0 && b->bOrphan)
        PushPool(b);
}

void UnlinkRecent(CACHE_BLOCK* b)
{
    if (b->pOlder != nullptr)
        b->pOlder->pNewer = b->pNewer;
    else
        s_psOldest = b->pNewer;
    if (b->pNewer != nullptr)
        b->pNewer->pOlder = b->pOlder;
    else
        s_psMostRecentlyUsed = b->pOlder;
    b->pOlder = b->pNewer = nullptr;
}

void PushRecent(CACHE_BLOCK* b)
{
    b->pNewer = nullptr;
    b->pOlder = s_psMostRecentlyUsed;
    if (s_psMostRecentlyUsed != nullptr)
        s_psMostRecentlyUsed->pNewer = b;
    else
        s_psOldest = b;
    s_psMostRecentlyUsed = b;
}

void UnlinkChain(CACHE_BLOCK* b)
{
    FILE_CONTROL& f = s_sFileControl[b->ownerIndex];
    CACHE_BLOCK** pp = &f.pHashEntry[(b->nearestBlock >> U_CHART_CACHE_BLOCK_SHIFT) & (U_CHART_CACHE_CHAINS - 1)];
    while (*pp != nullptr && *pp != b)
        pp = &(*pp)->pNext;
    if (*pp == b)
        *pp = b->pNext;
    b->pNext = nullptr;
}

thread_local bool t_bQuietBeyond = false;
std::atomic<U32> s_u32Refusals{0};

// Marks the slot's given opening refused: true for the one call that did,
// with the file's name in pcName when asked. A refusal the cache names is
// remembered, so that the file is not named again when it is opened anew;
// the set-up names (and remembers) its own. Made with or without the
// cache's lock: the slot is marked, and its file recorded, only as it was
// looked at. Closed, opened anew, gone or refused meanwhile, the file looked
// at is not there to refuse; and a gone card's file is never remembered, as
// the card's refusals are forgotten once it is marked gone.
bool Refuse(U32 slot, U32 opening, bool bNamed, char* pcName = nullptr, size_t nName = 0)
{
    U32 seen = s_au32SlotState[slot].load();
    if ((seen & SLOT_OPEN) == 0 || (seen & (SLOT_GONE | SLOT_REFUSED)) != 0 || OpeningOf(seen) != opening)
        return false;
    if (U_CHART_CACHE_REFUSE_HOOK hook = s_pfnRefuseHook.load())
        hook(slot);
    {
        std::lock_guard<std::mutex> lock(s_slotMutex);
        if (!s_au32SlotState[slot].compare_exchange_strong(seen, seen | SLOT_REFUSED))
            return false;
        const SLOT_FILE& f = s_aSlotFiles[slot];
        if (bNamed && !RefusedBefore(f.file))
            s_refusedFiles.push_back(f.file);
        if (pcName != nullptr)
            snprintf(pcName, nName, "%s", f.slot.acName);
    }
    s_u32Refusals.fetch_add(1);
    Invalidate(slot);
    return true;
}

// Lock held: the read met the slot's file as it is now.
void MarkBeyond(U32 slot, U32 address)
{
    const FILE_CONTROL& f = s_sFileControl[slot];
    if (Refuse(slot, OpeningOf(s_au32SlotState[slot].load()), !t_bQuietBeyond) && !t_bQuietBeyond)
        log_me("Chart %u (%s): read at %u beyond its %u bytes, chart not used", slot, f.cFileName, address,
               f.u32Size);
}

// The card of a card file is gone when the card watch has the slot empty.
bool CardWatchSaysGone(const FILE_CONTROL& f)
{
    return f.device == DEVICE_MMC && f.unit >= 0 && DD_SD_eReadCardType((U32)f.unit) == NO_CARD_PRESENT;
}

// Units whose removal waits for the lock: a read hanging meanwhile gives up.
constexpr U32 PULL_UNITS = 10;
std::atomic<U32> s_au32Pulling[PULL_UNITS];

BOOLEAN ReadGivesUp(void* pCtx)
{
    const FILE_CONTROL& f = *static_cast<const FILE_CONTROL*>(pCtx);
    const bool pulling = f.unit >= 0 && (U32)f.unit < PULL_UNITS && s_au32Pulling[f.unit].load() > 0;
    return pulling || CardWatchSaysGone(f) ? TRUE : FALSE;
}

void MarkGone(U32 slot)
{
    if ((s_au32SlotState[slot].fetch_or(SLOT_GONE) & SLOT_GONE) == 0)
        Invalidate(slot);
}

// A block that is neither on the list nor pinned: the pool's head, else the
// least recently used one. NULL only when every block is pinned.
CACHE_BLOCK* TakeBlock()
{
    CACHE_BLOCK* b = s_psBlockPool;
    if (b != nullptr) {
        s_psBlockPool = b->pNewer;
        b->pNewer = nullptr;
        return b;
    }
    for (b = s_psOldest; b != nullptr && b->u32Pins > 0; b = b->pNewer) {
    }
    if (b == nullptr)
        return nullptr;
    UnlinkRecent(b);
    UnlinkChain(b);
    s_sStats.u32Evictions++;
    return b;
}

// Lock held. Makes the block of the context's address the most recent one and
// the calling thread's memo; the address lies inside the file. A card gone or
// a file cut short is a status here, never a jump to the recovery point.
ERRORCODE U_CHART_CACHE_vLoadBlock(const CHARTCONTEXT2* c)
{
    const U32 slot = (U32)c->ChartId, address = c->Address;
    FILE_CONTROL& f = s_sFileControl[slot];
    const U32 base = address & ~OFFSET_MASK;
    CACHE_BLOCK* b = f.pHashEntry[(address >> U_CHART_CACHE_BLOCK_SHIFT) & (U_CHART_CACHE_CHAINS - 1)];
    while (b != nullptr && b->nearestBlock != base)
        b = b->pNext;
    if (b != nullptr) {
        UnlinkRecent(b);
    } else {
        if (s_pfnLoadHook != nullptr)
            s_pfnLoadHook(slot, base);
        if ((SlotState(slot) & SLOT_GONE) != 0 || CardWatchSaysGone(f)) {
            MarkGone(slot);
            return CardRemoved();
        }
        b = TakeBlock();
        if (b == nullptr)
            return CH2_STATUS_BAD_RECORD; // more reading threads than blocks
        const U32 want = f.u32Size - base < U_CHART_CACHE_BLOCK_SIZE ? f.u32Size - base : U_CHART_CACHE_BLOCK_SIZE;
        // Read on a reader thread: a read that hangs on a failing card is
        // given up once the card is seen going, so the task notices the pull.
        const ssize_t got = U_FILE_nReadAtWithin(fileno(f.pFile), b->data, want, (off_t)base,
                                                 f.device == DEVICE_MMC ? ReadGivesUp : nullptr, &f);
        if (got < 0 || (size_t)got < want) {
            // A failing read on a card the watch still shows is taken as the
            // card going; a file that merely got shorter is its end.
            const bool bGone = got < 0 || CardWatchSaysGone(f);
            PushPool(b);
            if (bGone) {
                MarkGone(slot);
                return CardRemoved();
            }
            MarkBeyond(slot, address);
            return CH2_STATUS_BEYOND_FILE;
        }
        s_sStats.u32Loads++;
        b->nearestBlock = base;
        b->u32Length = want;
        b->ownerIndex = slot;
        CACHE_BLOCK** head = &f.pHashEntry[(address >> U_CHART_CACHE_BLOCK_SHIFT) & (U_CHART_CACHE_CHAINS - 1)];
        b->pNext = *head;
        *head = b;
    }
    PushRecent(b);

    t_sMemoRelease.bArmed = true;
    MEMO& m = g_U_CHART_CACHE_sMemo;
    if (m.pBlock != b) {
        if (m.pBlock != nullptr && m.u32Epoch == s_u32Epoch)
            Unpin(static_cast<CACHE_BLOCK*>(m.pBlock));
        b->u32Pins++;
        m.pBlock = b;
        m.pData = b->data;
    }
    m.u32Epoch = s_u32Epoch;
    m.u32Slot = slot;
    m.u32Base = base;
    m.u32Length = b->u32Length;
    m.u32Gen = g_U_CHART_CACHE_u32Gen.load(std::memory_order_acquire);
    return CH2_STATUS_SUCCESS;
}

// Lock held. Points the memo at the block of the context's address, or says
// why it cannot.
ERRORCODE Prepare(const CHARTCONTEXT2* c)
{
    if (!SlotInRange(c->ChartId))
        return CH2_STATUS_BAD_RECORD;
    const U32 slot = (U32)c->ChartId;
    const FILE_CONTROL& f = s_sFileControl[slot];
    const U32 whole = s_au32SlotState[slot].load(std::memory_order_acquire);
    t_au32OpeningRead[slot] = OpeningOf(whole);
    const U8 state = (U8)(whole & SLOT_FLAGS);
    if (f.device == DEVICE_NONE || (state & SLOT_GONE) != 0)
        return CardRemoved();
    if ((state & SLOT_REFUSED) != 0)
        return CH2_STATUS_BEYOND_FILE;
    if (c->Address >= f.u32Size) {
        MarkBeyond(slot, c->Address);
        return CH2_STATUS_BEYOND_FILE;
    }
    const MEMO& m = g_U_CHART_CACHE_sMemo;
    if (m.u32Slot == slot && c->Address - m.u32Base < m.u32Length &&
        m.u32Gen == g_U_CHART_CACHE_u32Gen.load(std::memory_order_acquire))
        return CH2_STATUS_SUCCESS;
    return U_CHART_CACHE_vLoadBlock(c);
}

inline bool MemoHit(const CHARTCONTEXT2* c, U32 nBytes, const UCHAR** pp)
{
    const MEMO& m = g_U_CHART_CACHE_sMemo;
    const U32 off = c->Address - m.u32Base;
    if ((U32)c->ChartId == m.u32Slot && off < m.u32Length && m.u32Length - off >= nBytes &&
        g_U_CHART_CACHE_u32Gen.load(std::memory_order_acquire) == m.u32Gen) {
        *pp = m.pData + off;
        return true;
    }
    return false;
}

ERRORCODE ReadByteLocked(CHARTCONTEXT2* c, UINT* pValue)
{
    const ERRORCODE e = Prepare(c);
    if (CH2_bIsError(e)) {
        *pValue = 0;
        return e;
    }
    *pValue = g_U_CHART_CACHE_sMemo.pData[c->Address - g_U_CHART_CACHE_sMemo.u32Base];
    c->Address++;
    return CH2_STATUS_SUCCESS;
}

// Little-endian value of n bytes byte by byte, for reads that cross a block
// or the end of the file. The address is left as it was on failure.
__attribute__((noinline)) ERRORCODE ReadBytesSlow(CHARTCONTEXT2* c, U32 n, U32* pValue)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    *pValue = 0;
    const UINT32 start = c->Address;
    U32 v = 0;
    for (U32 i = 0; i < n; i++) {
        UINT b = 0;
        const ERRORCODE e = ReadByteLocked(c, &b);
        if (CH2_bIsError(e)) {
            c->Address = start;
            return e;
        }
        v |= (U32)b << (8 * i);
    }
    *pValue = v;
    return CH2_STATUS_SUCCESS;
}

// Kept out of line so that a memo hit pays for no more than its compares.
__attribute__((noinline)) ERRORCODE ReadByteSlow(CHARTCONTEXT2* c, UINT* pValue)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    return ReadByteLocked(c, pValue);
}

void CloseLocked(U32 slot)
{
    FILE_CONTROL& f = s_sFileControl[slot];
    Invalidate(slot);
    CACHE_BLOCK* b = s_psOldest;
    while (b != nullptr) {
        CACHE_BLOCK* next = b->pNewer;
        if (b->ownerIndex == slot) {
            UnlinkRecent(b);
            b->pNext = nullptr;
            if (b->u32Pins > 0) {
                b->ownerIndex = U_CHART_CACHE_NO_SLOT;
                b->bOrphan = true;
            } else {
                PushPool(b);
            }
        }
        b = next;
    }
    {
        std::lock_guard<std::mutex> small(s_slotMutex);
        s_au32SlotState[slot].store(0, std::memory_order_release);
    }
    if (f.pFile != nullptr)
        fclose(f.pFile);
    f.pFile = nullptr;
    f.device = DEVICE_NONE;
}

// The card unit of a card path: the digit after "/mnt/mmc" below the device root.
S32 UnitOfPath(const char* pcPath)
{
    std::string path(pcPath);
    const std::string root = P_HOST_DeviceRoot();
    if (!root.empty() && path.compare(0, root.size(), root) == 0)
        path.erase(0, root.size());
    int unit = 0;
    char slash = 0;
    if (sscanf(path.c_str(), "/mnt/mmc%d%c", &unit, &slash) == 2 && slash == '/' && unit >= 0 && unit <= 9)
        return unit;
    return 0;
}

// A card file is opened only below its card's mount point and through no
// link, so a card cannot make the unit read its own files as charts.
FILE* OpenOnCard(S32 unit, const char* pcPath)
{
    char* device = U_FILE_psCreateDeviceName("mmc", unit);
    if (device == nullptr)
        return nullptr;
    std::string root(device);
    H_MEMORY_vFree(device);
    if (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return U_FILE_pfOpenBelow(root.c_str(), pcPath);
}

bool BaseNameEqual(const char* a, const char* b)
{
    const char* da = strchr(a, '.');
    const char* db = strchr(b, '.');
    if (da == nullptr || db == nullptr || da - a != db - b)
        return false;
    return strncmp(a, b, (size_t)(da - a)) == 0;
}

} // namespace

constinit thread_local U_CHART_CACHE_MEMO g_U_CHART_CACHE_sMemo = {U_CHART_CACHE_NO_SLOT, 0, 0, 0, 0, nullptr, nullptr};
std::atomic<U32> g_U_CHART_CACHE_u32Gen{0};

void U_CHART_CACHE_vInit(void)
{
    {
        std::lock_guard<std::recursive_mutex> lock(s_mutex);
        // Pins of memos from an earlier start are void: their epoch differs.
        s_u32Epoch++;
        {
            std::lock_guard<std::mutex> small(s_slotMutex);
            for (auto& state : s_au32SlotState)
                state.store(0, std::memory_order_release);
            s_refusedFiles.clear();
        }
        for (U32 i = 0; i < U_CHART_CACHE_SLOTS; i++) {
            FILE_CONTROL& f = s_sFileControl[i];
            if (f.pFile != nullptr)
                fclose(f.pFile);
            memset(&f, 0, sizeof(f));
            f.device = DEVICE_NONE;
            Invalidate(i);
        }
        s_psBlockPool = nullptr;
        for (U32 i = 0; i < U_CHART_CACHE_BLOCKS; i++) {
            CACHE_BLOCK& b = s_sBlocks[i];
            b.u32Pins = 0;
            PushPool(&b); // handed out from the highest index down
        }
        s_psOldest = s_psMostRecentlyUsed = nullptr;
        s_sStats = U_CHART_CACHE_STATS{0, 0};
        for (auto& r : s_abRecoveryReached)
            r.store(false);
    }
    static const CH2_PORT sPort = {U_CHART_CACHE_eReadByte, U_CHART_CACHE_eReadWord, U_CHART_CACHE_eReadLong,
                                   U_CHART_CACHE_eReadBlock};
    ch2_SetPort(&sPort);
    ap_SetCheckFile(ap_CheckFile);
}

U32 U_CHART_CACHE_u32OpenChartFile(CHART_DEVICE eDevice, const char* pcPath, CHART_FILETYPE eKind)
{
    if (pcPath == nullptr || (eDevice != DEVICE_MMC && eDevice != DEVICE_MOVINAND))
        return U_CHART_CACHE_NO_SLOT;
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    U32 slot = 0;
    while (slot < U_CHART_CACHE_SLOTS && s_sFileControl[slot].device != DEVICE_NONE)
        slot++;
    if (slot == U_CHART_CACHE_SLOTS)
        return U_CHART_CACHE_NO_SLOT;
    const S32 unit = eDevice == DEVICE_MMC ? UnitOfPath(pcPath) : 0;
    FILE* pf = eDevice == DEVICE_MMC ? OpenOnCard(unit, pcPath) : U_FILE_pfOpenInPlace(pcPath);
    if (pf == nullptr)
        return U_CHART_CACHE_NO_SLOT;
    const U32 size = FS_GetFileSize(pf);
    struct stat st = {};
    if (size == 0xFFFFFFFFu || fstat(fileno(pf), &st) != 0) {
        fclose(pf);
        return U_CHART_CACHE_NO_SLOT;
    }
    FILE_CONTROL& f = s_sFileControl[slot];
    f.device = eDevice;
    f.unit = unit;
    f.pFile = pf;
    f.u32Size = size;
    f.id = FILE_ID{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    memset(f.pHashEntry, 0, sizeof(f.pHashEntry));
    f.eChartFileType = eKind;
    U_FILE_vIsolateFileName(pcPath, f.cFileName, sizeof(f.cFileName));
    {
        std::lock_guard<std::mutex> small(s_slotMutex);
        SLOT_FILE& r = s_aSlotFiles[slot];
        r.file = REFUSED_FILE{eDevice, unit, f.id};
        r.slot = kNoSlot;
        r.slot.eType = eKind;
        r.slot.s32Unit = unit;
        r.slot.u32Size = size;
        snprintf(r.slot.acName, sizeof r.slot.acName, "%s", f.cFileName);
        // A file refused while its card stayed in comes back refused, unnamed.
        s_u32Openings = s_u32Openings % SLOT_OPENINGS + 1;
        const U32 state = (s_u32Openings << SLOT_OPENING_SHIFT) | SLOT_OPEN;
        s_au32SlotState[slot].store(RefusedBefore(r.file) ? state | SLOT_REFUSED : state, std::memory_order_release);
    }
    Invalidate(slot);
    return slot;
}

void U_CHART_CACHE_vCloseChartFile(U32 u32Slot)
{
    if (u32Slot >= U_CHART_CACHE_SLOTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (s_sFileControl[u32Slot].device != DEVICE_NONE)
        CloseLocked(u32Slot);
}

void U_CHART_CACHE_vCloseAllChartFiles(void)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    for (U32 i = 0; i < U_CHART_CACHE_SLOTS; i++)
        if (s_sFileControl[i].device != DEVICE_NONE)
            CloseLocked(i);
}

void U_CHART_CACHE_vCardRemoved(U32 u32Unit)
{
    // Said before the lock is taken: a block read hanging on this card holds
    // the lock and gives up on seeing it.
    if (u32Unit < PULL_UNITS)
        s_au32Pulling[u32Unit].fetch_add(1);
    {
        std::lock_guard<std::recursive_mutex> lock(s_mutex);
        for (U32 i = 0; i < U_CHART_CACHE_SLOTS; i++) {
            const FILE_CONTROL& f = s_sFileControl[i];
            if (f.device == DEVICE_MMC && f.unit == (S32)u32Unit)
                MarkGone(i);
        }
    }
    U_CHART_CACHE_vForgetRefusals(u32Unit);
    if (u32Unit < PULL_UNITS)
        s_au32Pulling[u32Unit].fetch_sub(1);
}

void U_CHART_CACHE_vForgetRefusals(U32 u32Unit)
{
    std::lock_guard<std::mutex> lock(s_slotMutex);
    std::erase_if(s_refusedFiles,
                  [u32Unit](const REFUSED_FILE& r) { return r.device == DEVICE_MMC && r.unit == (S32)u32Unit; });
}

BOOLEAN U_CHART_CACHE_bSetupDerizavoCharts(void)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    U32 n = 0;
    while (n < U_CHART_CACHE_SLOTS && s_sFileControl[n].device != DEVICE_NONE)
        n++;
    BOOLEAN bPhotos = FALSE;
    for (U32 d = 0; d < n; d++) {
        const FILE_CONTROL& fd = s_sFileControl[d];
        if (fd.eChartFileType == CHART_FILETYPE_PP || fd.eChartFileType == CHART_FILETYPE_AP)
            bPhotos = TRUE;
        U_CHART_CACHE_SLOT links = kNoSlot;
        if (fd.device != DEVICE_MMC || strchr(fd.cFileName, '.') == nullptr) {
            links.s32NV2 = (S32)d;
        } else {
            for (U32 e = 0; e < n; e++) {
                const FILE_CONTROL& fe = s_sFileControl[e];
                if (fe.device != DEVICE_MMC || !BaseNameEqual(fd.cFileName, fe.cFileName))
                    continue;
                switch (fe.eChartFileType) {
                case CHART_FILETYPE_NV2: links.s32NV2 = (S32)e; break;
                case CHART_FILETYPE_BP2: links.s32BP2 = (S32)e; break;
                case CHART_FILETYPE_PSG: links.s32PSG = (S32)e; break;
                case CHART_FILETYPE_PP: links.s32PP = (S32)e; break;
                case CHART_FILETYPE_AP: links.s32AP = (S32)e; break;
                default: break;
                }
            }
        }
        std::lock_guard<std::mutex> small(s_slotMutex);
        U_CHART_CACHE_SLOT& r = s_aSlotFiles[d].slot;
        r.s32NV2 = links.s32NV2;
        r.s32BP2 = links.s32BP2;
        r.s32PSG = links.s32PSG;
        r.s32PP = links.s32PP;
        r.s32AP = links.s32AP;
    }
    return bPhotos;
}

BOOLEAN U_CHART_CACHE_bGetSlot(S32 s32Slot, U_CHART_CACHE_SLOT* pOut)
{
    if (pOut == nullptr)
        return FALSE;
    *pOut = kNoSlot;
    if (!SlotInRange(s32Slot))
        return FALSE;
    std::lock_guard<std::mutex> lock(s_slotMutex);
    const U32 state = s_au32SlotState[s32Slot].load(std::memory_order_acquire);
    if ((state & SLOT_OPEN) == 0)
        return FALSE;
    *pOut = s_aSlotFiles[s32Slot].slot;
    pOut->u32Opening = OpeningOf(state);
    return TRUE;
}

U32 U_CHART_CACHE_u32Opening(S32 s32Slot)
{
    if (!SlotInRange(s32Slot))
        return 0;
    const U32 state = s_au32SlotState[s32Slot].load(std::memory_order_acquire);
    return (state & SLOT_OPEN) != 0 ? OpeningOf(state) : 0;
}

U32 U_CHART_CACHE_u32OpeningRead(S32 s32Slot) { return SlotInRange(s32Slot) ? t_au32OpeningRead[s32Slot] : 0; }

BOOLEAN U_CHART_CACHE_bGetChartFilename(S32 s32Slot, char* pcOut, size_t nSize)
{
    if (pcOut == nullptr || nSize == 0)
        return FALSE;
    pcOut[0] = '\0';
    if (!SlotInRange(s32Slot))
        return FALSE;
    std::lock_guard<std::mutex> lock(s_slotMutex);
    if ((SlotState((U32)s32Slot) & SLOT_OPEN) == 0)
        return FALSE;
    snprintf(pcOut, nSize, "%s", s_aSlotFiles[s32Slot].slot.acName);
    return TRUE;
}

CHART_FILETYPE U_CHART_CACHE_eGetChartFileType(S32 s32Slot)
{
    return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::eType, CHART_FILETYPE_UNKNOWN);
}

S32 U_CHART_CACHE_s32GetChartDevice(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32Unit, -1); }

U32 U_CHART_CACHE_u32GetFileSize(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::u32Size, 0u); }

S32 U_CHART_CACHE_s32GetNV2ChartId(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32NV2, -1); }

S32 U_CHART_CACHE_s32GetBP2ChartId(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32BP2, -1); }

S32 U_CHART_CACHE_s32GetPSGChartId(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32PSG, -1); }

S32 U_CHART_CACHE_s32GetPPChartId(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32PP, -1); }

S32 U_CHART_CACHE_s32GetAPChartId(S32 s32Slot) { return SlotValue(s32Slot, &U_CHART_CACHE_SLOT::s32AP, -1); }

// Neither takes the lock: both are asked by drawings, and the lock may be held
// across a card read that hangs.
BOOLEAN U_CHART_CACHE_bIsChartUsable(S32 s32Slot)
{
    return SlotInRange(s32Slot) && SlotState((U32)s32Slot) == SLOT_OPEN ? TRUE : FALSE;
}

BOOLEAN U_CHART_CACHE_bIsChartRefused(S32 s32Slot)
{
    return SlotInRange(s32Slot) && (SlotState((U32)s32Slot) & (SLOT_OPEN | SLOT_GONE | SLOT_REFUSED)) ==
                                       (SLOT_OPEN | SLOT_REFUSED)
               ? TRUE
               : FALSE;
}

void U_CHART_CACHE_vQuietBeyond(BOOLEAN bQuiet) { t_bQuietBeyond = bQuiet != FALSE; }

// Without the cache's lock: the view task refuses what its quick outline meets.
void U_CHART_CACHE_vRefuseChart(S32 s32Slot, U32 u32Opening)
{
    char name[U_CHART_CACHE_NAME_SIZE];
    if (SlotInRange(s32Slot) && u32Opening != 0 && Refuse((U32)s32Slot, u32Opening, true, name, sizeof name))
        log_me("charts: %s refused, not used", name);
}

BOOLEAN U_CHART_CACHE_bIsDamage(ERRORCODE e)
{
    return e == CH2_STATUS_BEYOND_FILE || e == CH2_STATUS_BAD_RECORD || e == CH2_STATUS_NO_MAP_HEADER ? TRUE : FALSE;
}

U32 U_CHART_CACHE_u32Refusals(void) { return s_u32Refusals.load(); }

namespace {

// The photo's path on the card of unit; NULL for a name that is not one.
char* AerialPhotoName(S32 unit, const char* pcName)
{
    if (pcName == nullptr || pcName[0] == '\0' || pcName[0] == '/')
        return nullptr;
    for (const char* p = pcName; *p != '\0'; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7F)
            return nullptr;
    // Photos of internal charts are looked for on the card of slot 0.
    char* device = U_FILE_psCreateDeviceName("mmc", unit);
    if (device == nullptr)
        return nullptr;
    const std::string rel = std::string("RUDIRARA/CHARTS/TOPDOWN/") + pcName;
    char* path = U_FILE_psComposeFileName(device, rel.c_str());
    H_MEMORY_vFree(device);
    return path;
}

} // namespace

char* U_CHART_CACHE_pComposeAerialPhotoName(S32 s32Slot, const char* pcName)
{
    const S32 unit = U_CHART_CACHE_s32GetChartDevice(s32Slot);
    return unit >= 0 ? AerialPhotoName(unit, pcName) : nullptr;
}

BOOL ap_CheckFile(SINT nSlot, const char* pcPath)
{
    // The unit asked once: the path and the folder it must lie below are of one card.
    const S32 unit = U_CHART_CACHE_s32GetChartDevice(nSlot);
    char* path = unit >= 0 ? AerialPhotoName(unit, pcPath) : nullptr;
    if (path == nullptr)
        return FALSE;
    // Opened below the card's mount point through no link, as the chart files are.
    FILE* pf = OpenOnCard(unit, path);
    H_MEMORY_vFree(path);
    if (pf == nullptr)
        return FALSE;
    fclose(pf);
    return TRUE;
}

ERRORCODE U_CHART_CACHE_eReadByte(CHARTCONTEXT2* c, UINT* pValue)
{
    if (U_CHART_CACHE_bReadByteFromMemo(c, pValue))
        return CH2_STATUS_SUCCESS;
    return ReadByteSlow(c, pValue);
}

ERRORCODE U_CHART_CACHE_eReadWord(CHARTCONTEXT2* c, UINT* pValue)
{
    const UCHAR* p;
    if (MemoHit(c, 2, &p)) {
        *pValue = (UINT)p[0] | (UINT)p[1] << 8;
        c->Address += 2;
        return CH2_STATUS_SUCCESS;
    }
    return ReadBytesSlow(c, 2, pValue);
}

ERRORCODE U_CHART_CACHE_eReadLong(CHARTCONTEXT2* c, UINT32* pValue)
{
    const UCHAR* p;
    if (MemoHit(c, 4, &p)) {
        *pValue = (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24;
        c->Address += 4;
        return CH2_STATUS_SUCCESS;
    }
    return ReadBytesSlow(c, 4, pValue);
}

ERRORCODE U_CHART_CACHE_eReadBlock(UCHAR* pBuffer, SINT nCount, CHARTCONTEXT2* c)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    if (nCount < 0 || (nCount > 0 && pBuffer == nullptr))
        return CH2_STATUS_BAD_RECORD;
    U32 left = (U32)nCount;
    while (left > 0) {
        const ERRORCODE e = Prepare(c);
        if (CH2_bIsError(e))
            return e;
        const MEMO& m = g_U_CHART_CACHE_sMemo;
        const U32 off = c->Address - m.u32Base;
        const U32 n = m.u32Length - off < left ? m.u32Length - off : left;
        memcpy(pBuffer, m.pData + off, n);
        pBuffer += n;
        c->Address += n;
        left -= n;
    }
    return CH2_STATUS_SUCCESS;
}

void U_CHART_CACHE_vArmRecoveryPoint(void)
{
    const int i = RecoveryIndex(L_TASK_GetCurrentID());
    if (i < 0) {
        ERROR_error(__FILE__, __LINE__, "Unknown task requested recovery point.");
        U_RESET_vReset(FALSE, FALSE);
    }
    s_abRecoveryReached[i].store(false);
}

BOOLEAN U_CHART_CACHE_bRecoveryPointReached(void)
{
    const int i = RecoveryIndex(L_TASK_GetCurrentID());
    return i >= 0 && s_abRecoveryReached[i].load() ? TRUE : FALSE;
}

void U_CHART_CACHE_vGetStats(U_CHART_CACHE_STATS* pStats)
{
    if (pStats == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    *pStats = s_sStats;
}

void U_CHART_CACHE_vSetLoadHook(U_CHART_CACHE_LOAD_HOOK pfn)
{
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_pfnLoadHook = pfn;
}

void U_CHART_CACHE_vSetRefuseHook(U_CHART_CACHE_REFUSE_HOOK pfn) { s_pfnRefuseHook.store(pfn); }

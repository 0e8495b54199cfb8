// Chart files and their block cache: the slots of the open chart files of both
// memory cards and of internal storage, 2048 blocks of 16 KiB shared by all of
// them, and the engine's read port over them.
//
// A read never jumps: a read whose card is gone answers
// CH2_STATUS_CARD_REMOVED, a read at or past the end of a file on a card that
// is still there CH2_STATUS_BEYOND_FILE (the chart is then unusable, and that
// is logged once: opened again while its card stays in, the file is unusable
// from the start and not logged). The lock of the cache is held by scope only,
// so every status leaves it free. A block load holds it across the card read;
// the questions a drawing asks of a slot (usable, refused) do not take it.
#pragma once
#include <atomic>
#include <stddef.h>

#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

constexpr U32 U_CHART_CACHE_SLOTS = 472;
constexpr U32 U_CHART_CACHE_BLOCKS = 2048;
constexpr U32 U_CHART_CACHE_BLOCK_SIZE = 16384;
constexpr U32 U_CHART_CACHE_BLOCK_SHIFT = 14;
constexpr U32 U_CHART_CACHE_CHAINS = 128;
constexpr U32 U_CHART_CACHE_NO_SLOT = 0xFFFFFFFFu;
constexpr size_t U_CHART_CACHE_NAME_SIZE = 255;

typedef enum tagCHART_DEVICE {
    DEVICE_NONE = 0, // slot free
    DEVICE_NAND0 = 1,
    DEVICE_MMC = 2,      // memory card
    DEVICE_MOVINAND = 3, // internal storage
} CHART_DEVICE;

typedef enum tagCHART_FILETYPE {
    CHART_FILETYPE_UNKNOWN = 0,
    CHART_FILETYPE_NV2 = 1, // vector chart, "NV2" or "NV3"
    CHART_FILETYPE_BP2 = 2, // port services
    CHART_FILETYPE_PSG = 3, // port-service guide
    CHART_FILETYPE_PP = 4,  // panoramic photos
    CHART_FILETYPE_AP = 5,  // aerial photos
} CHART_FILETYPE;

// Empties the cache and frees every slot (closing what is still open), then
// installs the read port of the engine.
void U_CHART_CACHE_vInit(void);

// Opens a chart file into the lowest free slot: its id, or
// U_CHART_CACHE_NO_SLOT when no slot is free, the device is neither DEVICE_MMC
// nor DEVICE_MOVINAND, or the file cannot be opened or measured. A card
// file's unit is the card slot of its path ("/mnt/mmc<n>/" below the device
// root); it must lie below that mount point and is reached through no link.
// A file the cache refused and named before (the same file: device, inode,
// size and time of change) is opened refused while its card stays in, an
// internal one until the next U_CHART_CACHE_vInit.
U32 U_CHART_CACHE_u32OpenChartFile(CHART_DEVICE eDevice, const char* pcPath, CHART_FILETYPE eKind);
void U_CHART_CACHE_vCloseChartFile(U32 u32Slot);
void U_CHART_CACHE_vCloseAllChartFiles(void);

// The card of unit u32Unit is gone (the card watch said so): every open file
// of it answers CH2_STATUS_CARD_REMOVED from now on, until it is closed, and
// its refusals are forgotten.
void U_CHART_CACHE_vCardRemoved(U32 u32Unit);
// The card of unit u32Unit is out: the refusals of its files are forgotten,
// so a card put in again has its files tried (and named) anew.
void U_CHART_CACHE_vForgetRefusals(U32 u32Unit);

// Links the files of one chart by their base name (the name before the first
// '.', equal in full): chart, port services, guide, panoramic and aerial
// photos. Internal files link only to themselves. TRUE when a panoramic-photo
// or aerial-photo file is open.
BOOLEAN U_CHART_CACHE_bSetupDerizavoCharts(void);

// What the cache tells of an open slot, all of one opening of it. Every open
// numbers its opening anew (a number comes back only some sixteen million
// openings later), so a reader that asks again and finds another number
// knows the slot was closed or opened anew meanwhile.
typedef struct tagU_CHART_CACHE_SLOT {
    U32 u32Opening; // 0: the slot is free
    CHART_FILETYPE eType;
    S32 s32Unit; // the card unit
    U32 u32Size; // bytes of the file
    S32 s32NV2, s32BP2, s32PSG, s32PP, s32AP; // the linked slots of its chart, -1 none
    char acName[U_CHART_CACHE_NAME_SIZE];
} U_CHART_CACHE_SLOT;

// The slot as it is, copied in one step with its state under a lock of
// short steps alone (never held across a read). FALSE for a bad or free
// slot (*pOut then all empty: opening 0, type unknown, -1s, size 0, "").
BOOLEAN U_CHART_CACHE_bGetSlot(S32 s32Slot, U_CHART_CACHE_SLOT* pOut);
// The number of the slot's opening, 0 for a bad or free slot. Takes no lock.
U32 U_CHART_CACHE_u32Opening(S32 s32Slot);
// The opening of the slot that the calling thread's reads met last, 0 when
// none did: what a drawing read, to name in its refusal.
U32 U_CHART_CACHE_u32OpeningRead(S32 s32Slot);

// Getters, each one field of U_CHART_CACHE_bGetSlot: a slot out of range or
// free gives FALSE (empty name), CHART_FILETYPE_UNKNOWN or -1. A caller that
// needs two fields of one opening takes the slot whole.
BOOLEAN U_CHART_CACHE_bGetChartFilename(S32 s32Slot, char* pcOut, size_t nSize);
CHART_FILETYPE U_CHART_CACHE_eGetChartFileType(S32 s32Slot);
S32 U_CHART_CACHE_s32GetChartDevice(S32 s32Slot); // the card unit
S32 U_CHART_CACHE_s32GetNV2ChartId(S32 s32Slot);
// Bytes of the slot's file (0 for a free slot): readers of untrusted
// addresses check against it, as a read past the end makes the chart unusable.
U32 U_CHART_CACHE_u32GetFileSize(S32 s32Slot);
S32 U_CHART_CACHE_s32GetBP2ChartId(S32 s32Slot);
S32 U_CHART_CACHE_s32GetPSGChartId(S32 s32Slot);
S32 U_CHART_CACHE_s32GetPPChartId(S32 s32Slot);
S32 U_CHART_CACHE_s32GetAPChartId(S32 s32Slot);
// FALSE for a free slot, and once a read went past the end of the file, the
// chart was refused, or its card went. Takes no lock.
BOOLEAN U_CHART_CACHE_bIsChartUsable(S32 s32Slot);
// A chart whose drawing failed on its own data: unusable like one read past
// its end, so the view takes the next chart; named once in the log, and
// remembered while its card stays in. The refusal names the opening the
// drawing read (U_CHART_CACHE_u32OpeningRead): a slot closed or opened anew
// since is left as it is, and so is a chart whose card went. Takes no lock
// that a card read holds.
void U_CHART_CACHE_vRefuseChart(S32 s32Slot, U32 u32Opening);
// TRUE for an open chart refused for its own data (read past its end, or
// refused by a drawing); a chart whose card went is not among them. Takes no
// lock.
BOOLEAN U_CHART_CACHE_bIsChartRefused(S32 s32Slot);
// TRUE for the statuses that mean a chart's own data is damaged (a read past
// the end of its file, a record that does not fit, a map header missing);
// other engine errors say nothing of the file.
BOOLEAN U_CHART_CACHE_bIsDamage(ERRORCODE e);
// How many charts reads or drawings have made unusable since the start, by
// whatever task: the chart task compares it to learn of a refusal it did not
// make itself.
U32 U_CHART_CACHE_u32Refusals(void);
// While TRUE, a read past a file's end made by the calling thread marks the
// chart unusable without a log line: the chart set-up names the files it
// refuses itself, each once.
void U_CHART_CACHE_vQuietBeyond(BOOLEAN bQuiet);

// Full path of an aerial photo of the slot's card, from the memory pools (the
// caller frees it with H_MEMORY_vFree); NULL for a bad or free slot, or a name
// that is empty, absolute, climbs with "..", holds control bytes or does not fit.
char* U_CHART_CACHE_pComposeAerialPhotoName(S32 s32Slot, const char* pcName);
// TRUE when that photo can be opened.
BOOL ap_CheckFile(SINT nSlot, const char* pcPath);

// The engine's read port over the cache (installed by U_CHART_CACHE_vInit).
ERRORCODE U_CHART_CACHE_eReadByte(CHARTCONTEXT2* c, UINT* pValue);
ERRORCODE U_CHART_CACHE_eReadWord(CHARTCONTEXT2* c, UINT* pValue);
ERRORCODE U_CHART_CACHE_eReadLong(CHARTCONTEXT2* c, UINT32* pValue);
ERRORCODE U_CHART_CACHE_eReadBlock(UCHAR* pBuffer, SINT nCount, CHARTCONTEXT2* c);

// Recovery points of the seven tasks that read charts (chart, chart
// information, navigation, view, HTML, 3D chart, menu). A task arms its point
// before a run of chart reads; every read of that task that finds its card
// gone marks it, whatever the status then became on the way up (the
// port-services readers return bare numbers). After the run the task asks
// whether its point was reached and, if so, gives up what it was doing (the
// chart task closes all files and sets the charts up again). Arming from any
// other task is a fatal error, as a task without a point cannot recover.
void U_CHART_CACHE_vArmRecoveryPoint(void);
BOOLEAN U_CHART_CACHE_bRecoveryPointReached(void);

// Counters for benchmarks and logs.
typedef struct tagU_CHART_CACHE_STATS {
    U32 u32Loads;     // blocks read from a file
    U32 u32Evictions; // blocks taken from another file or block
} U_CHART_CACHE_STATS;
void U_CHART_CACHE_vGetStats(U_CHART_CACHE_STATS* pStats);

// Each thread keeps a memo of the block it read last. The block stays pinned
// while the memo names it, so no other thread reloads it and a memo hit reads
// it without the lock. The generation changes with every open, close,
// removal or end-of-file mark and so turns stale memos into misses. Only the
// cache writes these; they are here for the inline read below.
typedef struct tagU_CHART_CACHE_MEMO {
    U32 u32Slot;
    U32 u32Base;
    U32 u32Length; // bytes of the block inside the file; 0: no block
    U32 u32Gen;
    U32 u32Epoch; // the cache start the pin belongs to
    const UCHAR* pData;
    void* pBlock;
} U_CHART_CACHE_MEMO;
extern constinit thread_local U_CHART_CACHE_MEMO g_U_CHART_CACHE_sMemo;
extern std::atomic<U32> g_U_CHART_CACHE_u32Gen;

// The byte read for a memo hit, for callers in hot loops: TRUE with the byte
// and the address advanced, FALSE (nothing changed) when the full read is
// needed.
inline bool U_CHART_CACHE_bReadByteFromMemo(CHARTCONTEXT2* c, UINT* pValue)
{
    const U_CHART_CACHE_MEMO& m = g_U_CHART_CACHE_sMemo;
    const U32 off = c->Address - m.u32Base;
    if ((U32)c->ChartId != m.u32Slot || off >= m.u32Length ||
        g_U_CHART_CACHE_u32Gen.load(std::memory_order_acquire) != m.u32Gen)
        return false;
    *pValue = m.pData[off];
    c->Address++;
    return true;
}
// The same with the full read behind it.
inline ERRORCODE U_CHART_CACHE_eReadByteInline(CHARTCONTEXT2* c, UINT* pValue)
{
    if (U_CHART_CACHE_bReadByteFromMemo(c, pValue))
        return CH2_STATUS_SUCCESS;
    return U_CHART_CACHE_eReadByte(c, pValue);
}

// Test hook: called with the cache locked before a block is read from its
// file (NULL removes it).
typedef void (*U_CHART_CACHE_LOAD_HOOK)(U32 u32Slot, U32 u32Base);
void U_CHART_CACHE_vSetLoadHook(U_CHART_CACHE_LOAD_HOOK pfn);
// Test hook: called by a refusal between its look at the slot and its record
// of the slot's file (NULL removes it).
typedef void (*U_CHART_CACHE_REFUSE_HOOK)(U32 u32Slot);
void U_CHART_CACHE_vSetRefuseHook(U_CHART_CACHE_REFUSE_HOOK pfn);

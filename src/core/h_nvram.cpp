// The settings store. The slot file and the bitmap are read once and kept in
// memory; a flush replaces each file whole (temporary file, fsync, rename,
// fsync of the folder), so a power cut leaves either the old or the new file.
#include "core/h_nvram.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_items.h"
#include "kernel/dd_util.h"
#include "kernel/l_log.h"
#include "kernel/l_utils.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

// Keeps numbered 4-byte settings and two whole data blocks in files under the application root. A
// key maps to a slot: the base-36 "S" keys come first, then the NVER, CREV and FFST slots. The
// slot file holds each value little-endian at slot*4, and a bitmap marks which slots hold one. Key
// writes change only the in-memory Store, guarded by s_mutex, and set dirty until Flush. The sonar
// and personal blocks bypass Store and are read or rewritten on each call. s_4chHeader lists the
// header keys, padded with NVR_HEADER_END.
UNIT_HEADER_CONTROL s_4chHeader[NVR_HEADER_ENTRIES] = {
    {FCID_NVER, FALSE}, {FCID_CREV, FALSE}, {FCID_SCFO, FALSE}, {FCID_SMDL, FALSE},
    {FCID_SENB, FALSE}, {FCID_SENU, FALSE}, {FCID_SEDB, FALSE}, {FCID_SEDU, FALSE},
    {FCID_SEIB, FALSE}, {FCID_SEIU, FALSE}, {FCID_SETB, FALSE}, {FCID_SCOM, FALSE},
    {FCID_SSTD, FALSE}, {FCID_SMAC, FALSE}, {NVR_HEADER_END, FALSE}, {NVR_HEADER_END, FALSE},
    {NVR_HEADER_END, FALSE}, {NVR_HEADER_END, FALSE}, {NVR_HEADER_END, FALSE}, {NVR_HEADER_END, FALSE},
};

namespace {

// There are 46656 "S" slots plus the three fixed slots, so 46659 slots in all.
constexpr U32 kSlotCount = NVR_SLOT_FFST + 1;
// This is the largest slot file accepted, one 4-byte value per slot, 186636 bytes; Load cuts a
// longer file at this size.
constexpr U32 kEntriesMax = kSlotCount * 4;
// This is the exact bitmap file size, 5836 bytes. Its 1459 words hold 46688 bits, of which only
// the first 46659 name slots.
constexpr U32 kStatbitBytes = NVR_STATBIT_WORDS * 4;
// A fixed path of the unit: under the device root on a host.
constexpr const char* kScratchDir = "/tmp/tarrow";
// The array is indexed by NVRAM_FILENAMES_ED, so its order must match that enum.
constexpr const char* kFileNames[NUMBER_OF_NVRAM_FILES] = {"sonar.dat", "personal.dat", "nvr_statbit.dat",
                                                           "nvr_entries.dat"};
// These are the permissions for newly created files, in the same order; only the personal block is
// limited to its owner.
constexpr mode_t kFileModes[NUMBER_OF_NVRAM_FILES] = {0644, 0600, 0644, 0644};

// The mutex guards Store and s_pfnWrite. Every public entry point that touches them takes it, and
// the helpers below that use Store run only with it held.
std::mutex s_mutex;
// Null means write(2) is used; the value is set through H_NVRAM_vSetWriteFunction.
NVRAM_WRITE_FN s_pfnWrite = nullptr;

// Store is the in-memory image of the slot file and bitmap. entries may be shorter than
// kEntriesMax, and a slot past its end reads as unset. dirty means memory differs from the files.
// sNext and fNext are the cursors of the S and F iterators.
struct Store {
    bool loaded = false;
    bool dirty = false;
    std::vector<U8> entries;
    U32 fcid_statbits[NVR_STATBIT_WORDS] = {};
    U32 sNext = 0;
    U32 fNext = NVR_SLOTS_S;
};
Store s_store;

std::string PathOf(U32 file)
{
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/" + kFileNames[file];
}

// Assembles a 32-bit value from four bytes, lowest byte first, so the files read the same on any
// host byte order.
U32 LoadLE32(const U8* p)
{
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

void StoreLE32(U8* p, U32 v)
{
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
    p[2] = (U8)(v >> 16);
    p[3] = (U8)(v >> 24);
}

// This is the inverse of SlotOf. An S slot becomes three base-36 digits, worth 1296, 36 and 1:
// slot 1333 gives digits 1, 1, 1 (1296+36+1). Any slot number outside the known ranges yields
// 0xFFFFFFFF.
FOURCHARID KeyOfSlot(U32 slot)
{
    if (slot < NVR_SLOTS_S)
        return MAKE_FOURCHARID('S', (char)DD_UTIL_FormCapNumeric(slot / 1296), (char)DD_UTIL_FormCapNumeric(slot / 36 % 36),
                               (char)DD_UTIL_FormCapNumeric(slot % 36));
    if (slot == NVR_SLOT_NVER)
        return FCID_NVER;
    if (slot == NVR_SLOT_CREV)
        return FCID_CREV;
    if (slot == NVR_SLOT_FFST)
        return FCID_FFST;
    return 0xFFFFFFFFu;
}

// The key's slot, or -1 when the key has none of its own: a key that would
// share a slot with another (lower-case or other characters after "S") is
// refused rather than let it overwrite that key's setting.
S32 SlotOf(FOURCHARID id)
{
    if (id == FCID_NVER)
        return NVR_SLOT_NVER;
    if (id == FCID_CREV)
        return NVR_SLOT_CREV;
    if (id == FCID_FFST)
        return NVR_SLOT_FFST;
    // The leading character sits in the low byte, and the digits are taken from bytes 1, 2 and 3,
    // most significant first.
    if ((id & 0x7F) != 'S')
        return -1;
    U32 slot = DD_UTIL_XlatCapNumeric((U8)(id >> 8)) * 1296 + DD_UTIL_XlatCapNumeric((U8)(id >> 16)) * 36 +
               DD_UTIL_XlatCapNumeric((U8)(id >> 24));
    // Rebuilding the key and comparing it rejects any byte that the digit translation accepted but
    // KeyOfSlot would never produce.
    if (slot >= NVR_SLOTS_S || KeyOfSlot(slot) != id)
        return -1;
    return (S32)slot;
}

// Returns true for a key in the header table; the NVR_HEADER_END padding never matches, even when
// it is asked for.
bool IsHeaderKey(FOURCHARID id)
{
    for (const UNIT_HEADER_CONTROL& h : s_4chHeader)
        if (h.id == id && id != NVR_HEADER_END)
            return true;
    return false;
}

// Slots at or past kSlotCount read as unset, so the call never indexes past the bitmap array.
bool BitSet(U32 slot)
{
    return slot < kSlotCount && (s_store.fcid_statbits[slot / 32] >> (slot % 32)) & 1u;
}

bool IsDirectory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with 0755.
void MakeFolders(const std::string& path)
{
    // Creates each prefix that ends at a '/' and then the whole path: "/a/b" makes "/a" and then
    // "/a/b". Starting at 1 skips the empty prefix before a leading '/'. It stops at the first
    // failure other than EEXIST, and H_NVRAM_eInit checks the outcome with IsDirectory.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return;
        }
    }
}

// Reads a whole file. Missing is an empty file; FALSE for other failures.
bool ReadFile(const std::string& path, std::vector<U8>& out, size_t limit, bool* oversize)
{
    // out never holds more than limit bytes: a longer file is cut there and *oversize is set. A
    // missing file returns true with out empty, which callers treat as nothing stored.
    out.clear();
    if (oversize)
        *oversize = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    U8 buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        // limit >= out.size() holds here, because reading stops as soon as the limit is reached.
        size_t room = limit - out.size();
        if ((size_t)n > room) {
            out.insert(out.end(), buf, buf + room);
            if (oversize)
                *oversize = true;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, const U8* p, size_t n)
{
    // Writes go through the test seam when one is set.
    NVRAM_WRITE_FN fn = s_pfnWrite ? s_pfnWrite : ::write;
    while (n > 0) {
        ssize_t w = fn(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure, so the loop cannot spin forever. A partial write
        // continues from where it stopped.
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// Replaces the file with the given contents so that a reader finds either
// the old or the new file whole, also after a power cut.
bool ReplaceFile(U32 file, const U8* data, size_t size)
{
    std::string path = PathOf(file);
    std::string tmp = path + ".tmp";
    // Made afresh: a link put in the temporary's place is never written through.
    int fd = U_FILE_nCreateBelow(L_UTILS_cpGetPathnamePtr(), tmp.c_str(), kFileModes[file]);
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename; otherwise a power cut just after it could
    // leave the real name on an empty or partial file.
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is released, and an error from close
    // also fails the replace.
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // A failed attempt leaves no temporary behind, and the old file stays in place untouched.
        unlink(tmp.c_str());
        log_me("NVRAM: writing %s failed: %s", kFileNames[file], strerror(errno));
        return false;
    }
    // Syncing the folder makes the rename itself durable. A failure here is ignored, because the
    // new file is already in place.
    int dfd = open(L_UTILS_cpGetPathnamePtr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// A leftover temporary is a replace cut short before its rename. The real file is then still the
// previous complete version, so the temporary can go.
void DiscardUnfinished(U32 file)
{
    std::string tmp = PathOf(file) + ".tmp";
    if (unlink(tmp.c_str()) == 0)
        log_me("NVRAM: discarded an unfinished write of %s", kFileNames[file]);
}

// Loads the slot file and the bitmap once. Damage costs the unreadable
// settings (they read as never stored) and one log line per file.
bool Load()
{
    // Only a successful load sets loaded, so after a failure every later call tries again.
    if (s_store.loaded)
        return true;
    // A missing root fails the load rather than passing for an empty store.
    if (!IsDirectory(L_UTILS_cpGetPathnamePtr()))
        return false;
    DiscardUnfinished(nfFCID_STATBIT);
    DiscardUnfinished(nfFCID_ENTRIES);

    std::vector<U8> bits;
    bool bitsOver = false;
    bool entriesOver = false;
    // A read error fails the whole load and leaves loaded false, while a missing file just reads
    // as empty.
    if (!ReadFile(PathOf(nfFCID_STATBIT), bits, kStatbitBytes, &bitsOver) ||
        !ReadFile(PathOf(nfFCID_ENTRIES), s_store.entries, kEntriesMax, &entriesOver))
        return false;

    std::memset(s_store.fcid_statbits, 0, sizeof s_store.fcid_statbits);
    // Only whole 4-byte words are taken: trailing bytes of a short file are dropped, and the
    // missing words stay zero.
    for (size_t w = 0; w * 4 + 4 <= bits.size(); ++w)
        s_store.fcid_statbits[w] = LoadLE32(&bits[w * 4]);
    // Any size other than exactly kStatbitBytes counts as damage, except an absent or empty file.
    bool bitsDamaged = bitsOver || (!bits.empty() && bits.size() != kStatbitBytes);
    U32 lastWord = NVR_STATBIT_WORDS - 1;
    // The last word holds only 46659 - 1458*32 = 3 slots. validLast is therefore 0b111, and any
    // higher bit is cleared as damage.
    U32 validLast = (1u << (kSlotCount - lastWord * 32)) - 1;
    if (s_store.fcid_statbits[lastWord] & ~validLast) {
        s_store.fcid_statbits[lastWord] &= validLast;
        bitsDamaged = true;
    }
    if (bitsDamaged)
        log_me("NVRAM: %s damaged (%u bytes), unreadable settings fall back to defaults",
               kFileNames[nfFCID_STATBIT], (unsigned)bits.size());

    // A stored bit whose slot lies beyond the end of the slot file has no value.
    U32 lost = 0;
    // Each set bit is checked against the slot file length. With a 40-byte slot file, slots 0 to 9
    // can be read, so a set bit for slot 10 is cleared.
    for (U32 slot = 0; slot < kSlotCount; ++slot) {
        if (BitSet(slot) && (size_t)slot * 4 + 4 > s_store.entries.size()) {
            s_store.fcid_statbits[slot / 32] &= ~(1u << (slot % 32));
            ++lost;
        }
    }
    if (entriesOver || lost)
        log_me("NVRAM: %s damaged, %u settings fall back to defaults", kFileNames[nfFCID_ENTRIES], (unsigned)lost);
    // Any repair marks the store dirty, so the next flush writes the corrected files.
    s_store.dirty = bitsDamaged || entriesOver || lost;
    s_store.loaded = true;
    return true;
}

bool ReadSlot(U32 slot, NVR_ENTRY* entry)
{
    // Both checks are needed. A clear bit means never stored even when bytes exist for the slot,
    // as after H_NVRAM_vForgetFCID.
    if (!BitSet(slot) || (size_t)slot * 4 + 4 > s_store.entries.size())
        return false;
    entry->data = DB_DATA_U32(LoadLE32(&s_store.entries[(size_t)slot * 4]));
    return true;
}

bool Flush()
{
    // Nothing is done before a load or without changes, so an unloaded store never overwrites the
    // files.
    if (!s_store.loaded || !s_store.dirty)
        return true;
    // Slots first: until the bitmap follows, the old bitmap still names only
    // slots that hold a whole value.
    U8 bits[kStatbitBytes];
    for (U32 w = 0; w < NVR_STATBIT_WORDS; ++w)
        StoreLE32(&bits[w * 4], s_store.fcid_statbits[w]);
    if (!ReplaceFile(nfFCID_ENTRIES, s_store.entries.data(), s_store.entries.size()) ||
        !ReplaceFile(nfFCID_STATBIT, bits, sizeof bits))
        return false;
    // dirty is cleared only when both files were replaced. After a failure it stays set, so a
    // later flush writes both again.
    s_store.dirty = false;
    return true;
}

// Both iterators share this routine: next is the caller's cursor in Store, and end is the upper
// bound of its range. Index 0 restarts at slot 0 for the S range, or at NVR_SLOTS_S for the other;
// any other index continues from the cursor. Each call returns the next set bit and moves past it,
// so interleaved walks of one range share a single position.
BOOLEAN NextStored(U32 index, U32& next, U32 end, NVR_ENTRY* entry)
{
    if (!entry || !Load())
        return FALSE;
    if (index == 0)
        next = (end == NVR_SLOTS_S) ? 0 : NVR_SLOTS_S;
    // The second bound keeps the F range within the 46659 real slots, since its end is 1459*32 =
    // 46688.
    for (; next < end && next < kSlotCount; ++next) {
        if (BitSet(next)) {
            U32 slot = next++;
            entry->id = KeyOfSlot(slot);
            if (!ReadSlot(slot, entry))
                entry->data = DB_DATA_U32(0xFFFFFFFFu);
            return TRUE;
        }
    }
    return FALSE;
}

// Whole-block files: read the first size bytes.
BOOLEAN ReadBlockFile(U32 file, void* buffer, U32 size)
{
    std::vector<U8> data;
    if (!ReadFile(PathOf(file), data, (size_t)size, nullptr))
        return FALSE;
    // Reading stops at size bytes, so a longer file supplies only its start. A shorter file fails,
    // and it is logged only when it has some bytes, so a block never written stays silent.
    if (data.size() < size) {
        if (!data.empty())
            log_me("NVRAM: %s is short (%u of %u bytes), using defaults", kFileNames[file], (unsigned)data.size(),
                   (unsigned)size);
        return FALSE;
    }
    std::memcpy(buffer, data.data(), size);
    return TRUE;
}

// Whole-block files: the block replaces the first size bytes, the rest stays.
BOOLEAN WriteBlockFile(U32 file, const void* buffer, U32 size)
{
    if (!IsDirectory(L_UTILS_cpGetPathnamePtr()))
        return FALSE;
    DiscardUnfinished(file);
    std::vector<U8> data;
    // The current file is read first so that bytes beyond size survive the rewrite.
    if (!ReadFile(PathOf(file), data, (size_t)1 << 24, nullptr))
        return FALSE;
    // A shorter or missing file grows to size, zero-filled, before the block is copied over it.
    if (data.size() < size)
        data.resize(size);
    std::memcpy(data.data(), buffer, size);
    return ReplaceFile(file, data.data(), data.size());
}

} // namespace

NVR_STATE H_NVRAM_eInit(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const char* root = L_UTILS_cpGetPathnamePtr();
    // Creates the root and the scratch folder, then reports the state. No root folder is a
    // hardware failure, a missing or empty bitmap file is a fresh store, and anything else is
    // active. Nothing is loaded here.
    MakeFolders(root);
    MakeFolders(P_HOST_DevicePath(kScratchDir));
    if (!IsDirectory(root))
        return STATE_HARDWARE_FAILURE;
    struct stat st;
    if (stat(PathOf(nfFCID_STATBIT).c_str(), &st) != 0 || st.st_size == 0)
        return STATE_VIRGIN;
    return STATE_ACTIVE;
}

BOOLEAN H_NVRAM_bWriteFCID(NVR_ENTRY* entry)
{
    if (!entry)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    S32 slot = SlotOf(entry->id);
    if (slot < 0 || !Load())
        return FALSE;
    // The slot file grows with zeros to reach the slot. Skipped slots keep their bits clear, so
    // the zeros never read as values. The change lives only in memory until
    // H_NVRAM_vFlashWriteBack.
    size_t end = (size_t)slot * 4 + 4;
    if (s_store.entries.size() < end)
        s_store.entries.resize(end, 0);
    StoreLE32(&s_store.entries[(size_t)slot * 4], entry->data.u32Val);
    s_store.fcid_statbits[slot / 32] |= 1u << (slot % 32);
    s_store.dirty = true;
    return TRUE;
}

void H_NVRAM_vForgetFCID(FOURCHARID id)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    S32 slot = SlotOf(id);
    if (slot < 0 || !Load() || !BitSet((U32)slot))
        return;
    // Only the bit is cleared; the value bytes stay in the slot file but can no longer be read.
    s_store.fcid_statbits[slot / 32] &= ~(1u << (slot % 32));
    s_store.dirty = true;
}

BOOLEAN H_NVRAM_bGetItemByID(NVR_ENTRY* entry)
{
    if (!entry)
        return FALSE;
    // A key whose first character is neither 'F' nor 'S', and that is not a header key, is refused
    // before the lock is taken.
    U8 first = (U8)(entry->id & 0xFF);
    if (first != 'F' && first != 'S' && !IsHeaderKey(entry->id))
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    S32 slot = SlotOf(entry->id);
    if (slot >= 0 && Load() && ReadSlot((U32)slot, entry))
        return TRUE;
    // On any failure the entry is overwritten with all-ones id and data, so the caller's key is
    // not kept.
    entry->id = 0xFFFFFFFFu;
    entry->data = DB_DATA_U32(0xFFFFFFFFu);
    return FALSE;
}

BOOLEAN H_NVRAM_bReadUnitHeaderEntry(U32 index, NVR_ENTRY* entry)
{
    if (index >= NVR_HEADER_ENTRIES || !entry)
        return FALSE;
    // Padding rows end the table: id is set to all ones and FALSE is returned.
    if (s_4chHeader[index].id == NVR_HEADER_END) {
        entry->id = 0xFFFFFFFFu;
        return FALSE;
    }
    entry->id = s_4chHeader[index].id;
    return H_NVRAM_bGetItemByID(entry);
}

BOOLEAN H_NVRAM_bGetItemByNumber(U32 slot, NVR_ENTRY* entry)
{
    if (!entry)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    // Takes a raw slot number with no key check, and the bitmap alone decides whether it holds a
    // value.
    return Load() && ReadSlot(slot, entry);
}

BOOLEAN H_NVRAM_bReadSEntry(U32 index, NVR_ENTRY* entry)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return NextStored(index, s_store.sNext, NVR_SLOTS_S, entry);
}

BOOLEAN H_NVRAM_bReadFEntry(U32 index, NVR_ENTRY* entry)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // The F range covers the slots from NVR_SLOTS_S upward, which are NVER, CREV and FFST.
    return NextStored(index, s_store.fNext, NVR_STATBIT_WORDS * 32, entry);
}

void H_NVRAM_vFlashWriteBack(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // A failed flush stays pending and is tried again at the next one.
    Flush();
}

BOOLEAN H_NVRAM_bReadBlock(NVRAM_FILENAMES_ED file, void* buffer, U32 size)
{
    // A null buffer is allowed only with size 0.
    if (file >= NUMBER_OF_NVRAM_FILES || (!buffer && size))
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    // The two blocks are read straight from their files. The other two are served from loaded
    // memory, unflushed writes included.
    if (file == nfSONAR_DATA || file == nfPERSONAL_DATA)
        return ReadBlockFile(file, buffer, size);
    if (!Load())
        return FALSE;
    if (file == nfFCID_ENTRIES) {
        // The in-memory slot file must hold at least size bytes, and a longer one gives only its
        // start.
        if (s_store.entries.size() < size)
            return FALSE;
        std::memcpy(buffer, s_store.entries.data(), size);
        return TRUE;
    }
    // The bitmap is returned in its file form, little-endian words, up to 5836 bytes.
    if (size > kStatbitBytes)
        return FALSE;
    U8 bits[kStatbitBytes];
    for (U32 w = 0; w < NVR_STATBIT_WORDS; ++w)
        StoreLE32(&bits[w * 4], s_store.fcid_statbits[w]);
    std::memcpy(buffer, bits, size);
    return TRUE;
}

BOOLEAN H_NVRAM_bWriteBlock(NVRAM_FILENAMES_ED file, const void* buffer, U32 size)
{
    if (file >= NUMBER_OF_NVRAM_FILES || (!buffer && size))
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (file == nfSONAR_DATA || file == nfPERSONAL_DATA)
        return WriteBlockFile(file, buffer, size);
    if (!Load())
        return FALSE;
    const U8* src = static_cast<const U8*>(buffer);
    if (file == nfFCID_ENTRIES) {
        if (size > kEntriesMax)
            return FALSE;
        // A shorter slot file grows to size, and bytes beyond size keep their values.
        if (s_store.entries.size() < size)
            s_store.entries.resize(size, 0);
        std::memcpy(s_store.entries.data(), src, size);
    } else {
        if (size > kStatbitBytes)
            return FALSE;
        U8 bits[kStatbitBytes];
        for (U32 w = 0; w < NVR_STATBIT_WORDS; ++w)
            StoreLE32(&bits[w * 4], s_store.fcid_statbits[w]);
        // The given bytes replace the start of the bitmap, and the remaining words keep their
        // bits.
        std::memcpy(bits, src, size);
        for (U32 w = 0; w < NVR_STATBIT_WORDS; ++w)
            s_store.fcid_statbits[w] = LoadLE32(&bits[w * 4]);
    }
    s_store.dirty = true;
    // Unlike single-key writes, these take effect at once: the flush rewrites both the slot file
    // and the bitmap, pending key writes included.
    return Flush();
}

BOOLEAN H_NVRAM_bReadSonarData(SONAR_DATA_BLOCK* block)
{
    return H_NVRAM_bReadBlock(nfSONAR_DATA, block, sizeof *block);
}
BOOLEAN H_NVRAM_bWriteSonarData(const SONAR_DATA_BLOCK* block)
{
    return H_NVRAM_bWriteBlock(nfSONAR_DATA, block, sizeof *block);
}
BOOLEAN H_NVRAM_bReadPersonalizationData(PERSONALIZATION_DATA_BLOCK* block)
{
    return H_NVRAM_bReadBlock(nfPERSONAL_DATA, block, sizeof *block);
}
BOOLEAN H_NVRAM_bWritePersonalizationData(const PERSONALIZATION_DATA_BLOCK* block)
{
    return H_NVRAM_bWriteBlock(nfPERSONAL_DATA, block, sizeof *block);
}

void H_NVRAM_vVersionChangeFindAndSave(FOURCHARID id)
{
    // Copies a stored value into the database at P_NORMAL. A key with nothing stored leaves the
    // database as it is.
    NVR_ENTRY entry;
    entry.id = id;
    if (H_NVRAM_bGetItemByID(&entry))
        H_DATABASE_bUpdateValue(id, entry.data, P_NORMAL);
}

BOOLEAN H_NVRAM_bScratchNVR(U32 code1, U32 code2)
{
    if (code1 != NVR_SCRATCH_CODE_1 || code2 != NVR_SCRATCH_CODE_2)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_mutex);
    for (U32 f = 0; f < NUMBER_OF_NVRAM_FILES; ++f) {
        // Each file and any leftover temporary is removed; failures, such as a file already
        // absent, are not checked.
        unlink(PathOf(f).c_str());
        unlink((PathOf(f) + ".tmp").c_str());
    }
    // Memory is reset too, so unflushed writes and iterator cursors are dropped, and the next
    // access loads the now empty store.
    s_store = Store();
    MakeFolders(L_UTILS_cpGetPathnamePtr());
    MakeFolders(P_HOST_DevicePath(kScratchDir));
    // Syncing the folder makes the removals durable.
    int dfd = open(L_UTILS_cpGetPathnamePtr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return TRUE;
}

void H_NVRAM_vClose(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_store = Store();
}

void H_NVRAM_vSetWriteFunction(NVRAM_WRITE_FN fn)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_pfnWrite = fn;
}

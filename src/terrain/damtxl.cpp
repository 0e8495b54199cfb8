/*
 * Reads, writes and creates a little-endian index file: a 28-byte header holding a table count, an
 * entry count and five table offsets, followed by one table of 32-byte entries per resolution.
 * Open checks the header against the file size and copies the counts and offsets into the manager.
 * GetEntry and UpdateEntry then seek to a table's offset plus index times 32 and decode or encode
 * one entry. CreateIndexFile and ResizeResolutionCount work on a path rather than a manager and
 * place tables back to back after the header. A manager that is already open keeps the counts it
 * read and does not see a later resize.
 */
#include "terrain/damtxl.h"

#include "platform/u_file.h"

#include <cstring>

namespace {

// Builds the value least significant byte first, whatever the host byte order; PutLe32 writes the
// same layout back.
S32 GetLe32(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }

void PutLe32(U8* p, S32 v)
{
    const U32 u = (U32)v;
    p[0] = (U8)u;
    p[1] = (U8)(u >> 8);
    p[2] = (U8)(u >> 16);
    p[3] = (U8)(u >> 24);
}

struct Header {
    S32 count;
    S32 entries;
    S32 offset[DAMTXL_MAX_RESOLUTIONS];
};

// All five offsets are decoded even when count is smaller; nothing is checked here, which is left
// to HeaderFits.
bool ReadHeader(FILE* f, Header* h)
{
    U8 b[DAMTXL_HEADER_SIZE];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    h->count = GetLe32(b);
    h->entries = GetLe32(b + 4);
    for (int r = 0; r < DAMTXL_MAX_RESOLUTIONS; ++r)
        h->offset[r] = GetLe32(b + 8 + 4 * r);
    return true;
}

bool WriteHeader(FILE* f, const Header& h)
{
    U8 b[DAMTXL_HEADER_SIZE];
    PutLe32(b, h.count);
    PutLe32(b + 4, h.entries);
    for (int r = 0; r < DAMTXL_MAX_RESOLUTIONS; ++r)
        PutLe32(b + 8 + 4 * r, h.offset[r]);
    return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(b, 1, sizeof b, f) == sizeof b;
}

// Computed in 64 bits so large entry counts do not wrap; 10 entries give 320 bytes.
S64 TableBytes(S32 entries) { return (S64)entries * DAMTXL_ENTRY_SIZE; }

// Tables are packed back to back, so resolution 1 starts right after the header. With 10 entries,
// resolution 3 starts at 28 + 2 * 320 = 668, and resolution count + 1 gives the end of the last
// table.
S32 PackedOffset(int resolution, S32 entries)
{
    return (S32)(DAMTXL_HEADER_SIZE + (S64)(resolution - 1) * TableBytes(entries));
}

// The header is card data: its count indexes the five offsets and its
// tables are read at the offsets it names.
bool HeaderFits(FILE* f, const Header& h)
{
    if (h.count < 1 || h.count > DAMTXL_MAX_RESOLUTIONS || h.entries < 0)
        return false;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(f);
    // Each used table must start past the header and end inside the file; offsets beyond count are
    // not checked.
    for (int r = 0; r < h.count; ++r)
        if (h.offset[r] < DAMTXL_HEADER_SIZE || (S64)h.offset[r] + TableBytes(h.entries) > (S64)size)
            return false;
    return true;
}

bool WriteZeros(FILE* f, S64 n)
{
    static const U8 zeros[1024] = {};
    while (n > 0) {
        // Writes in chunks of at most 1024 bytes, so 2500 bytes go out as 1024, 1024 and 452.
        const size_t k = n < (S64)sizeof zeros ? (size_t)n : sizeof zeros;
        if (std::fwrite(zeros, 1, k, f) != k)
            return false;
        n -= (S64)k;
    }
    return true;
}

bool Seek(const DamTxlMgr* m, int resolution, int index)
{
    // A closed manager or an out-of-range resolution or index gives false before the file is
    // touched.
    if (m->file == nullptr || resolution < 1 || resolution > m->resolutionCount || index < 0 ||
        index >= m->entryCount)
        return false;
    const S64 pos = (S64)m->tableOffset[resolution - 1] + (S64)index * DAMTXL_ENTRY_SIZE;
    return std::fseek(m->file, (long)pos, SEEK_SET) == 0;
}

// The file is closed even when earlier work failed; the result is true only when both the work and
// the close succeeded.
bool Close(FILE* f, bool ok)
{
    const bool closed = std::fclose(f) == 0;
    return ok && closed;
}

} // namespace

BOOLEAN DamTxl_OpenTxlMgr(DamTxlMgr* m, const char* path, int mode)
{
    // Closing first also zeroes the manager, so every failure below leaves it closed with a null
    // file.
    DamTxl_CloseTxlMgr(m);
    if (mode != 0 && mode != 1)
        return FALSE;
    // Read on a card (mode 0) through the card's confined, bounded reader.
    FILE* f = mode == 0 ? U_FILE_pfOpenInPlaceWithin(path) : std::fopen(path, "rb+");
    if (f == nullptr)
        return FALSE;
    Header h;
    if (!ReadHeader(f, &h) || !HeaderFits(f, h)) {
        std::fclose(f);
        return FALSE;
    }
    m->resolutionCount = h.count;
    m->entryCount = h.entries;
    std::memcpy(m->tableOffset, h.offset, sizeof m->tableOffset);
    m->file = f;
    return TRUE;
}

void DamTxl_CloseTxlMgr(DamTxlMgr* m)
{
    if (m->file != nullptr)
        std::fclose(m->file);
    // After zeroing, Seek refuses every call because the file is null.
    std::memset(m, 0, sizeof *m);
}

BOOLEAN DamTxl_GetEntry(DamTxlMgr* m, int resolution, int index, DamTxlEntry* out)
{
    U8 b[DAMTXL_ENTRY_SIZE];
    if (!Seek(m, resolution, index) || std::fread(b, 1, sizeof b, m->file) != sizeof b)
        return FALSE;
    // The name bytes are copied as they are, without adding a terminator.
    std::memcpy(out->name, b, DAMTXL_NAME_SIZE);
    out->left = GetLe32(b + 16);
    out->top = GetLe32(b + 20);
    out->width = GetLe32(b + 24);
    out->height = GetLe32(b + 28);
    return TRUE;
}

BOOLEAN DamTxl_UpdateEntry(DamTxlMgr* m, int resolution, int index, const DamTxlEntry* entry)
{
    U8 b[DAMTXL_ENTRY_SIZE];
    std::memcpy(b, entry->name, DAMTXL_NAME_SIZE);
    PutLe32(b + 16, entry->left);
    PutLe32(b + 20, entry->top);
    PutLe32(b + 24, entry->width);
    PutLe32(b + 28, entry->height);
    if (!Seek(m, resolution, index) || std::fwrite(b, 1, sizeof b, m->file) != sizeof b)
        return FALSE;
    // The flush makes a buffered write failure show up as FALSE here rather than at a later close.
    return std::fflush(m->file) == 0;
}

BOOLEAN DamTxl_CreateIndexFile(const char* path, int resolutionCount, int entryCount)
{
    // The second test compares the end of the last table, narrowed to S32 by PackedOffset, with
    // its exact 64-bit value; they differ when the file would be too large for 32-bit offsets.
    if (resolutionCount < 1 || resolutionCount > DAMTXL_MAX_RESOLUTIONS || entryCount < 0 ||
        PackedOffset(resolutionCount + 1, entryCount) != 28 + (S64)resolutionCount * TableBytes(entryCount))
        return FALSE;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return FALSE;
    Header h{};
    h.count = resolutionCount;
    h.entries = entryCount;
    for (int r = 1; r <= resolutionCount; ++r)
        h.offset[r - 1] = PackedOffset(r, entryCount);
    // Every table is written as zeros right after the header, so a new file passes HeaderFits with
    // all entries empty.
    const bool ok = WriteHeader(f, h) && WriteZeros(f, (S64)resolutionCount * TableBytes(entryCount));
    return Close(f, ok) ? TRUE : FALSE;
}

BOOLEAN DamTxl_ResizeResolutionCount(const char* path, int resolutionCount)
{
    if (resolutionCount > DAMTXL_MAX_RESOLUTIONS)
        return FALSE;
    FILE* f = std::fopen(path, "rb+");
    if (f == nullptr)
        return FALSE;
    Header h;
    if (!ReadHeader(f, &h) || !HeaderFits(f, h)) {
        std::fclose(f);
        return FALSE;
    }
    // The file only grows: asking for no more tables than it has leaves it untouched and succeeds.
    if (h.count >= resolutionCount)
        return Close(f, true) ? TRUE : FALSE;
    // The added tables are zeroed now so that the file holds every table its
    // header names; Update fills them later.
    const S64 end = (S64)PackedOffset(resolutionCount + 1, h.entries);
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // Nothing is written when the file already reaches the new end; otherwise zeros are appended
    // at the end the seek moved to.
    ok = ok && size >= 0 && (end <= size || WriteZeros(f, end - size));
    if (ok) {
        for (int r = h.count + 1; r <= resolutionCount; ++r)
            h.offset[r - 1] = PackedOffset(r, h.entries);
        h.count = resolutionCount;
        // The header is rewritten only after the tables exist, so a failed append leaves the old
        // count in place.
        ok = WriteHeader(f, h);
    }
    return Close(f, ok) ? TRUE : FALSE;
}

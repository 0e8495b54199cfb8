// Tiled-image files. Every size read from a file is checked before it sizes an
// allocation (the pools end the unit on a request above their largest block)
// and every tile entry before its data is read or decoded.
#include "imagery/tpg.h"

#include "imagery/iit.h"
#include "imagery/iit_jpeg.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"

#include <algorithm>
#include <cstring>

// Holds the single decoder state behind TpgOpen, TpgClose, TpgGetInfo and TpgDecompress. It owns
// the open file and three pool blocks. TpgOpen closes whatever was open before it reuses this
// state.
TpgDecomp gTpgDecomp;

namespace {

// Copied into the common header when the file gives a header size but a zero header offset. Any
// remaining bytes are zeroed.
const U8 kBuiltInHeader[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};

// A pool block of n bytes, or NULL when n is out of the pools' reach or they are empty.
void* PoolAlloc(U64 n)
{
    // Rejecting sizes above the largest block before the cast to U32 keeps a 64-bit size from
    // wrapping into a small request. It also keeps the request from reaching a pool that would end
    // the unit.
    if (n == 0 || n > H_MEMORY_u32LargestBlock())
        return nullptr;
    return H_MEMORY_pvMallocNoWait((U32)n);
}

// Succeeds only when all n bytes arrive. A negative offset is refused before fseek, and a short
// read counts as a failure.
bool ReadAt(FILE* f, long offset, void* buf, size_t n)
{
    return offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Assembles the value byte by byte, so host byte order and alignment do not matter. A set top bit
// gives a negative result: FF FF FF FF reads as -1.
S32 Le32(const U8* p) { return (S32)((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24); }

// Writes the least significant byte first. For example, 0x01020304 is stored as 04 03 02 01.
void PutLe32(U8* p, U32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (U8)(v >> (8 * i));
}

// The entry of a tile, checked against the image and the tile buffer; NULL when it cannot be decoded.
const TpgTileEntry* Entry(const TpgDecomp* d, int tx, int ty)
{
    // Checks only the grid bounds. The entry's fields are checked separately by EntrySound.
    // Entries are row-major: with tilesX 4, tile (1, 2) is entry 9.
    if (d->tileTable == nullptr || tx < 0 || ty < 0 || tx >= d->tilesX || ty >= d->tilesY)
        return nullptr;
    return &d->tileTable[(size_t)ty * d->tilesX + tx];
}

// A tile must lie inside the image and be at most tileSize square. Its stream, with the common
// header in front, must also fit the tileSize x tileSize x 3 buffer. With tileSize 256 the buffer
// is 196,608 bytes, so a header of 600 plus 196,100 data bytes is refused. The S64 casts keep
// these sums from overflowing int.
bool EntrySound(const TpgDecomp* d, const TpgTileEntry* e)
{
    return e->x >= 0 && e->y >= 0 && e->width >= 1 && e->height >= 1 && e->width <= d->tileSize &&
           e->height <= d->tileSize && (S64)e->x + e->width <= d->width && (S64)e->y + e->height <= d->height &&
           e->dataOffset >= 0 && e->dataSize > 0 &&
           (S64)d->commonHeaderSize + e->dataSize <= (S64)d->tileSize * d->tileSize * 3;
}

// One tile decoded at 1/factor (1/8 at most); *outW, *outH the decoder's actual size.
int DecodeTile(TpgDecomp* d, int tx, int ty, U8* out, int outCapacity, int factor, int* hasData, int* outW,
               int* outH)
{
    const TpgTileEntry* e = Entry(d, tx, ty);
    if (e == nullptr)
        return IIT_ERR_CACHE;
    // An empty tile is a success with *hasData 0. It is reported before EntrySound, and out, *outW
    // and *outH are left untouched.
    if (e->dataSize == 0) {
        *hasData = 0;
        return 0;
    }
    if (!EntrySound(d, e))
        return IIT_ERR_SEEK;
    // The stream is rebuilt in tileBuffer as the shared header followed by the tile's own bytes.
    // EntrySound has already guaranteed that both fit.
    if (d->commonHeaderSize > 0)
        std::memcpy(d->tileBuffer, d->commonHeader, (size_t)d->commonHeaderSize);
    if (!ReadAt(d->file, e->dataOffset, d->tileBuffer + d->commonHeaderSize, (size_t)e->dataSize))
        return IIT_ERR_SEEK;
    // A factor of zero or below decodes at full size, and a factor above 8 decodes at 1/8.
    const int f = std::clamp(factor, 1, TPG_MAX_DECODE_FACTOR);
    JpegJob job{};
    job.width = e->width;
    job.height = e->height;
    job.components = 3;
    job.data = d->tileBuffer;
    job.dataSize = d->commonHeaderSize + e->dataSize;
    job.outBuffer = out;
    job.outBufferSize = outCapacity;
    *hasData = 1;
    // *hasData is already 1 when the decode fails. On success a 100-pixel edge at f 8 gives 13.
    if (!TJpegDecompressScale(&job, 1, (unsigned)f))
        return IIT_ERR_JPEG_HEADER;
    // The decoder rounds a reduced edge up.
    *outW = (e->width + f - 1) / f;
    *outH = (e->height + f - 1) / f;
    return 0;
}

} // namespace

// Reads one little-endian 32-bit value and moves the cursor 4 bytes on. The caller must ensure
// that 4 bytes remain.
S32 iitReadLong(const U8** cursor)
{
    const S32 v = Le32(*cursor);
    *cursor += 4;
    return v;
}

// Nulls each pointer after freeing it, so a repeated call or a later Start frees nothing twice.
// The file is left open; TpgClose closes it.
void Tpg_Decompress_End(TpgDecomp* d)
{
    if (d->tileTable != nullptr)
        H_MEMORY_vFree(d->tileTable);
    if (d->tileBuffer != nullptr)
        H_MEMORY_vFree(d->tileBuffer);
    if (d->commonHeader != nullptr)
        H_MEMORY_vFree(d->commonHeader);
    d->tileTable = nullptr;
    d->tileBuffer = nullptr;
    d->commonHeader = nullptr;
}

int Tpg_Decompress_Start(TpgDecomp* d)
{
    // These are nulled first so that Tpg_Decompress_End, after any early return below, frees only
    // blocks that were actually allocated.
    d->tileTable = nullptr;
    d->tileBuffer = nullptr;
    d->commonHeader = nullptr;
    U8 h[TPG_HEADER_SIZE];
    if (!ReadAt(d->file, 0, h, sizeof h))
        return IIT_ERR_SEEK;
    // The signature and version are compared as text. Anything ordering at or after "TPG100a0" is
    // accepted.
    if (std::memcmp(h, "TPG", 3) != 0 || std::strncmp((const char*)h, "TPG100a0", 8) < 0)
        return IIT_ERR_NOT_TPG;
    // Header layout: tile size at byte 8, then 8 reserved bytes, then width 20, height 24, tilesX
    // 28, tilesY 32, table offset 36, common-header offset 40 and its size 44. The metadata offset
    // at byte 48 completes the 52 bytes.
    const U8* c = h + 8;
    d->tileSize = iitReadLong(&c);
    c += 8; // reserved
    d->width = iitReadLong(&c);
    d->height = iitReadLong(&c);
    d->tilesX = iitReadLong(&c);
    d->tilesY = iitReadLong(&c);
    const S32 tableOffset = iitReadLong(&c);
    const S32 commonOffset = iitReadLong(&c);
    d->commonHeaderSize = iitReadLong(&c);
    // A zero common offset is allowed, because it selects the built-in header below.
    if (d->tileSize <= 0 || d->width <= 0 || d->height <= 0 || d->tilesX <= 0 || d->tilesY <= 0 ||
        d->commonHeaderSize < 0 || tableOffset < 0 || commonOffset < 0)
        return IIT_ERR_NOT_TPG;
    // Computed in U64 so that the products cannot overflow. For example, 64 x 64 tiles need 98,304
    // table bytes, and a 256-pixel tile needs a 196,608-byte buffer.
    const U64 tableBytes = (U64)d->tilesX * (U64)d->tilesY * TPG_ENTRY_SIZE;
    const U64 bufferBytes = (U64)d->tileSize * (U64)d->tileSize * 3;
    const U64 largest = H_MEMORY_u32LargestBlock();
    if (tableBytes > largest || bufferBytes > largest || (U64)d->commonHeaderSize > largest)
        return IIT_ERR_MEMORY;
    if (d->commonHeaderSize > 0) {
        d->commonHeader = (U8*)PoolAlloc((U64)d->commonHeaderSize);
        if (d->commonHeader == nullptr)
            return IIT_ERR_MEMORY;
        // With a size below 10 only that many bytes of the built-in header are copied.
        if (commonOffset == 0) {
            std::memset(d->commonHeader, 0, (size_t)d->commonHeaderSize);
            std::memcpy(d->commonHeader, kBuiltInHeader, std::min<size_t>(10, (size_t)d->commonHeaderSize));
        } else if (!ReadAt(d->file, commonOffset, d->commonHeader, (size_t)d->commonHeaderSize)) {
            return IIT_ERR_SEEK;
        }
    }
    // This is the parsed array, sized by the struct. raw, below, holds the file's 24-byte records.
    d->tileTable = (TpgTileEntry*)PoolAlloc((U64)d->tilesX * d->tilesY * sizeof(TpgTileEntry));
    d->tileBuffer = (U8*)PoolAlloc(bufferBytes);
    U8* raw = (U8*)PoolAlloc(tableBytes);
    // Blocks already stored in d stay there for Tpg_Decompress_End to free. Only the local raw
    // block is freed here.
    if (d->tileTable == nullptr || d->tileBuffer == nullptr || raw == nullptr) {
        if (raw != nullptr)
            H_MEMORY_vFree(raw);
        return IIT_ERR_MEMORY;
    }
    if (!ReadAt(d->file, tableOffset, raw, (size_t)tableBytes)) {
        H_MEMORY_vFree(raw);
        return IIT_ERR_SEEK;
    }
    // Each record is six little-endian values. They are not validated here; EntrySound checks an
    // entry when its tile is decoded.
    const U8* cur = raw;
    for (size_t i = 0; i < (size_t)d->tilesX * d->tilesY; i++) {
        TpgTileEntry& e = d->tileTable[i];
        e.x = iitReadLong(&cur);
        e.y = iitReadLong(&cur);
        e.width = iitReadLong(&cur);
        e.height = iitReadLong(&cur);
        e.dataOffset = iitReadLong(&cur);
        e.dataSize = iitReadLong(&cur);
    }
    H_MEMORY_vFree(raw);
    return 0;
}

// Returns 1 or 0 rather than an IIT code. On a failed start, TpgClose frees the partial blocks and
// closes the file.
int TpgOpen(const char* path)
{
    TpgClose();
    gTpgDecomp = TpgDecomp{};
    gTpgDecomp.file = path != nullptr ? U_FILE_pfOpenInPlaceWithin(path) : nullptr;
    if (gTpgDecomp.file == nullptr)
        return 0;
    if (Tpg_Decompress_Start(&gTpgDecomp) != 0) {
        TpgClose();
        return 0;
    }
    return 1;
}

// Returns fclose's result, or 0 when no file is open. A second call finds nothing to free or close
// and returns 0.
int TpgClose(void)
{
    Tpg_Decompress_End(&gTpgDecomp);
    int rc = 0;
    if (gTpgDecomp.file != nullptr)
        rc = std::fclose(gTpgDecomp.file);
    gTpgDecomp.file = nullptr;
    return rc;
}

// Succeeds only after a successful open. The depth is always reported as 3.
int TpgGetInfo(TpgInfo* info)
{
    const TpgDecomp& d = gTpgDecomp;
    if (d.file == nullptr || d.tileTable == nullptr)
        return 0;
    *info = TpgInfo{d.width, d.height, 3, d.tileSize, d.tilesX, d.tilesY};
    return 1;
}

// Discards the size that the decoder actually produced.
int Tpg_DecodeTile(TpgDecomp* d, int tx, int ty, U8* out, int outCapacity, int factor, int* hasData)
{
    int w, h;
    return DecodeTile(d, tx, ty, out, outCapacity, factor, hasData, &w, &h);
}

// Uses only the grid check, so a malformed entry's rectangle is returned exactly as stored.
int Tpg_GetTileRect(const TpgDecomp* d, int tx, int ty, ItlRect* out)
{
    const TpgTileEntry* e = Entry(d, tx, ty);
    if (e == nullptr)
        return IIT_ERR_CACHE;
    *out = ItlRect{e->x, e->y, e->width, e->height};
    return 0;
}

// Out-of-range tiles report 0.
int Tpg_TileContainsData(const TpgDecomp* d, int tx, int ty)
{
    const TpgTileEntry* e = Entry(d, tx, ty);
    return e != nullptr && e->dataSize != 0;
}

// region is given in full-resolution pixels and image in reduced pixels. Each dimension of region
// must be exactly factor times the image's: a 1024 x 512 region at factor 4 needs a 256 x 128
// image.
int Tpg_DecodeRegion(TpgDecomp* d, const ItlRect* region, ItlImage* image, int factor, int* anyData)
{
    *anyData = 0;
    if (d->file == nullptr || d->tileTable == nullptr)
        return IIT_ERR_NO_TPG;
    const int T = d->tileSize;
    if (factor < 1 || image->depth != 3 || image->data == nullptr || (S64)region->width != (S64)factor * image->width ||
        (S64)region->height != (S64)factor * image->height || region->left < 0 || region->top < 0 ||
        region->width < 1 || region->height < 1)
        return IIT_ERR_CACHE;
    // The tile rows and columns touched. With tileSize 256, top 300 and height 600, these are rows
    // 1 to 899/256 = 3.
    const int r0 = region->top / T, r1 = (int)(((S64)region->top + region->height - 1) / T);
    const int c0 = region->left / T, c1 = (int)(((S64)region->left + region->width - 1) / T);
    if (r1 >= d->tilesY || c1 >= d->tilesX)
        return IIT_ERR_CACHE;
    // Clamped to INT_MAX because the decoder takes an int capacity.
    const int imageBytes = (int)std::min<U64>((U64)image->width * image->height * 3, 0x7FFFFFFF);

    // One aligned whole tile goes straight into the destination.
    const TpgTileEntry* e0 = Entry(d, c0, r0);
    // A full-size region inside a single column must start on a tile edge. T is then factor times
    // the image width, so the decoded tile exactly fills the image.
    if (r0 == r1 && c0 == c1 && region->width == T && region->height == T && factor <= TPG_MAX_DECODE_FACTOR &&
        e0->width == T && e0->height == T) {
        int hasData = 0, w, h;
        const int rc = DecodeTile(d, c0, r0, image->data, imageBytes, factor, &hasData, &w, &h);
        *anyData = hasData;
        return rc;
    }

    // For factors above 8, tiles are decoded at 1/8. The rest of the reduction is left to the
    // nearest-neighbour copy from the larger src rectangle to the smaller dst one: at factor 16, a
    // full 256 tile gives src 32 and dst 16.
    const int fd = std::min(factor, TPG_MAX_DECODE_FACTOR);
    // The largest decode of any sound tile, because EntrySound limits every tile to T.
    const int edge = (T + fd - 1) / fd;
    ItlImage scratch;
    if (!itlAllocateImage(&scratch, edge, edge, 3, 0))
        return IIT_ERR_MEMORY;
    const int capacity = (int)scratch.imageSize;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            int hasData = 0, w = 0, h = 0;
            // A single failing tile abandons the whole region. Pieces copied so far stay in the
            // image.
            const int rc = DecodeTile(d, c, r, scratch.data, capacity, factor, &hasData, &w, &h);
            if (rc != 0) {
                itlDeallocateImage(&scratch);
                return rc;
            }
            *anyData |= hasData;
            ItlRect tile, in;
            Tpg_GetTileRect(d, c, r, &tile);
            // Empty or non-overlapping tiles leave the destination as it was. Callers learn from
            // *anyData whether anything was written.
            if (!hasData || !itlRectIntersect(&tile, region, &in))
                continue;
            ItlImage piece = scratch;
            piece.width = w;
            piece.height = h;
            // Each term divided on its own, as the pieces of neighbouring tiles meet.
            const ItlRect dst{in.left / factor - region->left / factor, in.top / factor - region->top / factor,
                              in.width / factor, in.height / factor};
            // For example, tile left 256, overlap left 256, region left 100 and factor 3 give
            // dst.left 85 - 33 = 52 and src.left 85 - 85 = 0.
            const ItlRect src{in.left / fd - tile.left / fd, in.top / fd - tile.top / fd, in.width / fd,
                              in.height / fd};
            // Slivers narrower than the factor round to zero and are skipped.
            if (dst.width < 1 || dst.height < 1 || src.width < 1 || src.height < 1)
                continue;
            itlCopyImage(&piece, image, &src, &dst, ITL_METHOD_NEAREST);
        }
    itlDeallocateImage(&scratch);
    return 0;
}

// Works on gTpgDecomp and returns 1 on success and 0 on any error.
int TpgDecompress(ItlImage* image, const ItlRect* region, int factor, int* anyData)
{
    return Tpg_DecodeRegion(&gTpgDecomp, region, image, factor, anyData) == 0 ? 1 : 0;
}

// Reads the header directly, with no signature check, and closes the file before parsing. It uses
// the same offsets as Tpg_Decompress_Start and returns IIT codes, 0 on success.
int TpgMetadata_GetImageInfo(const char* path, int* width, int* height, int* tileSize)
{
    FILE* f = path != nullptr ? U_FILE_pfOpenInPlaceWithin(path) : nullptr;
    if (f == nullptr)
        return IIT_ERR_OPEN;
    U8 h[TPG_HEADER_SIZE];
    const bool ok = ReadAt(f, 0, h, sizeof h);
    std::fclose(f);
    if (!ok)
        return IIT_ERR_SEEK;
    *tileSize = Le32(h + 8);
    *width = Le32(h + 20);
    *height = Le32(h + 24);
    return 0;
}

int Tpg_GetImageInfo(const char* path, int* width, int* height, int* tileSize)
{
    return TpgMetadata_GetImageInfo(path, width, height, tileSize);
}

// Metadata.

void TpgMetadata_InitMetadataSection(TpgMetadataSection* s)
{
    // Frees nothing; RemoveAllValues releases the keys first.
    s->count = 0;
    std::memset(s->keys, 0, sizeof s->keys);
}

void TpgMetadata_RemoveAllValues(TpgMetadataSection* s)
{
    // Bounded by both the count and TPG_MAX_KEYS.
    for (U32 i = 0; i < s->count && i < TPG_MAX_KEYS; i++)
        TpgKey_Release(s->keys[i], TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD);
    TpgMetadata_InitMetadataSection(s);
}

void TpgMetadata_ReleaseMetadataSection(TpgMetadataSection* s) { TpgMetadata_RemoveAllValues(s); }

// Ids are not checked for duplicates. A repeated id adds a second key, and lookups find the
// earlier one. The value is copied into a new pool block.
int TpgMetadata_AddValue(TpgMetadataSection* s, S32 keyId, U32 elementSize, U32 elementCount, const void* value)
{
    if (s->count >= TPG_MAX_KEYS)
        return IIT_ERR_KEY;
    TpgKey* k = TpgKey_New(keyId, elementSize, elementCount, value, nullptr);
    if (k == nullptr)
        return IIT_ERR_MEMORY;
    s->keys[s->count++] = k;
    return 0;
}

namespace {
// A linear search that returns the first key with that id, or -1.
int FindKey(const TpgMetadataSection* s, S32 keyId)
{
    for (U32 i = 0; i < s->count && i < TPG_MAX_KEYS; i++)
        if (s->keys[i]->id == keyId)
            return (int)i;
    return -1;
}
} // namespace

int TpgMetadata_RemoveValue(TpgMetadataSection* s, S32 keyId)
{
    const int i = FindKey(s, keyId);
    if (i < 0)
        return IIT_ERR_KEY;
    TpgKey_Release(s->keys[i], TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD);
    // Shifting the later keys down keeps the section in insertion order.
    for (U32 j = (U32)i + 1; j < s->count; j++)
        s->keys[j - 1] = s->keys[j];
    s->keys[--s->count] = nullptr;
    return 0;
}

U32 TpgMetadata_GetKeyCount(const TpgMetadataSection* s) { return s->count; }

int TpgMetadata_GetKeyInfo(const TpgMetadataSection* s, S32 keyId, U32* elementSize, U32* elementCount)
{
    const int i = FindKey(s, keyId);
    if (i < 0)
        return IIT_ERR_KEY;
    *elementSize = s->keys[i]->elementSize;
    *elementCount = s->keys[i]->count;
    return 0;
}

int TpgMetadata_GetValue(const TpgMetadataSection* s, S32 keyId, U32 first, U32 n, void* out)
{
    const int i = FindKey(s, keyId);
    if (i < 0)
        return IIT_ERR_KEY;
    const TpgKey* k = s->keys[i];
    // Checked in U64 so that first + n cannot wrap. With count 10, first 8 and n 3, the sum is 11
    // and the request is refused.
    if ((U64)first + n > k->count)
        return IIT_ERR_KEY;
    if (n > 0)
        std::memcpy(out, k->value + (size_t)first * k->elementSize, (size_t)n * k->elementSize);
    return 0;
}

int TpgMetadata_Write(FILE* f, const TpgMetadataSection* s)
{
    U8 h[TPG_HEADER_SIZE];
    if (!ReadAt(f, 0, h, sizeof h))
        return IIT_ERR_SEEK;
    // Byte 48 holds the section offset. 0 means there is no section, so it is appended and the
    // header is patched afterwards. Otherwise the section is rewritten in place at its existing
    // offset.
    long start = Le32(h + 48);
    const bool append = start == 0;
    if (append) {
        // The offset is stored as a 32-bit field, so it must not exceed 0x7FFFFFFF.
        if (std::fseek(f, 0, SEEK_END) != 0 || (start = std::ftell(f)) < 0 || start > 0x7FFFFFFF)
            return IIT_ERR_SEEK;
    }
    const U32 n = std::min<U32>(s->count, TPG_MAX_KEYS);
    U8 head[8];
    std::memcpy(head, "0100", 4);
    PutLe32(head + 4, n);
    const size_t dirBytes = (size_t)n * 16;
    // At least one byte is requested, because PoolAlloc refuses zero.
    U8* dir = (U8*)PoolAlloc(dirBytes ? dirBytes : 1);
    if (dir == nullptr)
        return IIT_ERR_MEMORY;
    std::memset(dir, 0, dirBytes ? dirBytes : 1);
    // Writes the tag, the count and a zeroed directory of 16-byte entries (id, element size,
    // offset from start, count). The directory is rewritten once the value offsets are known.
    bool ok = std::fseek(f, start, SEEK_SET) == 0 && std::fwrite(head, 1, 8, f) == 8 &&
              std::fwrite(dir, 1, dirBytes, f) == dirBytes;
    long at = start + 8 + (long)dirBytes;
    for (U32 i = 0; ok && i < n; i++) {
        const TpgKey* k = s->keys[i];
        const size_t bytes = (size_t)k->elementSize * k->count;
        PutLe32(dir + i * 16, (U32)k->id);
        PutLe32(dir + i * 16 + 4, k->elementSize);
        PutLe32(dir + i * 16 + 8, (U32)(at - start));
        PutLe32(dir + i * 16 + 12, k->count);
        ok = bytes == 0 || std::fwrite(k->value, 1, bytes, f) == bytes;
        at += (long)bytes;
    }
    ok = ok && std::fseek(f, start + 8, SEEK_SET) == 0 && std::fwrite(dir, 1, dirBytes, f) == dirBytes;
    H_MEMORY_vFree(dir);
    // The header is patched only after everything else has succeeded.
    if (ok && append) {
        PutLe32(h + 48, (U32)start);
        ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, f) == sizeof h;
    }
    return ok && std::fflush(f) == 0 ? 0 : IIT_ERR_SEEK;
}

int TpgMetadata_Read(FILE* f, TpgMetadataSection* s)
{
    TpgMetadata_InitMetadataSection(s);
    U8 h[TPG_HEADER_SIZE];
    if (!ReadAt(f, 0, h, sizeof h))
        return IIT_ERR_SEEK;
    const S32 start = Le32(h + 48);
    // A file without a section reads as an empty one.
    if (start == 0)
        return 0;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return IIT_ERR_SEEK;
    const long end = std::ftell(f);
    U8 head[8];
    if (start < 0 || start >= end || !ReadAt(f, start, head, 8))
        return IIT_ERR_DECODE;
    // Versions that order before "0100" as text are refused.
    if (std::strncmp((const char*)head, "0100", 4) < 0)
        return IIT_ERR_NOT_TPG;
    const U32 n = (U32)Le32(head + 4);
    if (n > TPG_MAX_KEYS)
        return IIT_ERR_KEY;
    for (U32 i = 0; i < n; i++) {
        U8 e[16];
        if (!ReadAt(f, start + 8 + (long)i * 16, e, 16)) {
            TpgMetadata_RemoveAllValues(s);
            return IIT_ERR_DECODE;
        }
        const U32 es = (U32)Le32(e + 4), off = (U32)Le32(e + 8), cnt = (U32)Le32(e + 12);
        // Each value must end within the file, computed in U64. For example, start 1000, offset 40
        // and 10 elements of 4 bytes end at 1080.
        if ((U64)start + off + (U64)es * cnt > (U64)end || std::fseek(f, start + (long)off, SEEK_SET) != 0) {
            TpgMetadata_RemoveAllValues(s);
            return IIT_ERR_DECODE;
        }
        // Reads from the position the fseek above left. Any failure releases the keys read so far.
        TpgKey* k = TpgKey_Load(Le32(e), es, cnt, f, nullptr);
        if (k == nullptr) {
            TpgMetadata_RemoveAllValues(s);
            return IIT_ERR_MEMORY;
        }
        s->keys[s->count++] = k;
    }
    return 0;
}

// Checks the size before allocating the record. With value NULL the block is zero-filled. Zero
// bytes leave value NULL. A failed value allocation frees only a record allocated here.
TpgKey* TpgKey_New(S32 id, U32 elementSize, U32 elementCount, const void* value, TpgKey* reuse)
{
    const U64 bytes = (U64)elementSize * elementCount;
    if (bytes > H_MEMORY_u32LargestBlock())
        return nullptr;
    TpgKey* k = reuse != nullptr ? reuse : (TpgKey*)PoolAlloc(sizeof(TpgKey));
    if (k == nullptr)
        return nullptr;
    *k = TpgKey{id, elementSize, elementCount, nullptr};
    if (bytes > 0) {
        k->value = (U8*)PoolAlloc(bytes);
        if (k->value == nullptr) {
            if (reuse == nullptr)
                H_MEMORY_vFree(k);
            return nullptr;
        }
        if (value != nullptr)
            std::memcpy(k->value, value, (size_t)bytes);
        else
            std::memset(k->value, 0, (size_t)bytes);
    }
    return k;
}

TpgKey* TpgKey_Load(S32 id, U32 elementSize, U32 elementCount, FILE* f, TpgKey* reuse)
{
    TpgKey* k = TpgKey_New(id, elementSize, elementCount, nullptr, reuse);
    if (k == nullptr)
        return nullptr;
    const size_t bytes = (size_t)elementSize * elementCount;
    // On a short read the value is released, and the record is released too if it was not supplied
    // by the caller.
    if (bytes > 0 && std::fread(k->value, 1, bytes, f) != bytes) {
        TpgKey_Release(k, reuse == nullptr ? TPG_KEY_FREE_VALUE | TPG_KEY_FREE_RECORD : TPG_KEY_FREE_VALUE);
        return nullptr;
    }
    return k;
}

// The flags choose whether the value, the record or both are freed. A NULL key is ignored.
void TpgKey_Release(TpgKey* key, int flags)
{
    if (key == nullptr)
        return;
    if ((flags & TPG_KEY_FREE_VALUE) && key->value != nullptr) {
        H_MEMORY_vFree(key->value);
        key->value = nullptr;
    }
    if (flags & TPG_KEY_FREE_RECORD)
        H_MEMORY_vFree(key);
}

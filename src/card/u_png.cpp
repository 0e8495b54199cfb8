/*
 * Converts between 16-bit RGB565 bitmaps and PNG files with zlib. U_PNG_bWriteBitmap builds the
 * whole picture in memory and compresses it in one call. It then writes signature, IHDR, one IDAT
 * and IEND to a FILE. U_PNG_bEncodeScreen instead streams an 800 x 480 capture row by row through
 * a caller's write function, cutting the deflate output into fixed-size IDAT chunks. Reading goes
 * through Decode, which walks and CRC-checks chunks, inflates the image data into a row buffer and
 * unfilters each row before a callback narrows it back to RGB565.
 */
#include "card/u_png.h"

#include <zlib.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "graphics/g_pixel.h"

namespace {

// Appends v most significant byte first, the byte order PNG uses for lengths, sizes and CRCs.
void Put32(std::vector<U8>& out, U32 v)
{
    out.push_back((U8)(v >> 24));
    out.push_back((U8)(v >> 16));
    out.push_back((U8)(v >> 8));
    out.push_back((U8)v);
}

bool WriteChunk(FILE* f, const char type[4], const U8* data, size_t len)
{
    std::vector<U8> head;
    Put32(head, (U32)len);
    head.insert(head.end(), type, type + 4);
    // The CRC covers the four type bytes and then the data, never the length; an empty chunk such
    // as IEND gets the CRC of its type alone.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (len)
        crc = crc32(crc, data, (uInt)len);
    std::vector<U8> tail;
    Put32(tail, (U32)crc);
    // Each write must complete in full, and the && chain stops at the first short write, so later
    // parts of the chunk are not written.
    return fwrite(head.data(), 1, head.size(), f) == head.size() && (len == 0 || fwrite(data, 1, len, f) == len) &&
           fwrite(tail.data(), 1, tail.size(), f) == tail.size();
}

} // namespace

BOOLEAN U_PNG_bWriteBitmap(FILE* pFile, const BITMAP* pBitmap)
{
    if (!pFile || !pBitmap || !pBitmap->pBuffer)
        return FALSE;
    const U32 w = (U32)pBitmap->pixels_wide_full_screen;
    const U32 h = (U32)pBitmap->pixels_high_full_screen;
    // w may not exceed the buffer's pixel width, because each row is read as w pixels onward from
    // its first pixel.
    if (w == 0 || h == 0 || w > pBitmap->__u32PixelWidthOfBuffer)
        return FALSE;

    // Filter byte 0 and RGB per pixel, rows from the top.
    std::vector<U8> raw;
    // Each row takes one filter byte plus three bytes a pixel; 800 x 480 gives 480 * 2401 =
    // 1,152,480 bytes.
    raw.reserve((size_t)h * (1 + 3 * (size_t)w));
    for (U32 row = 0; row < h; ++row) {
        raw.push_back(0);
        const COLOR* px = G_BITMAP_pcolPhysical(pBitmap, 0, (PIXEL)row);
        for (U32 x = 0; x < w; ++x) {
            COLOR c = px[x];
            U8 r = (U8)((c >> 11) & 0x1F), g = (U8)((c >> 5) & 0x3F), b = (U8)(c & 0x1F);
            // Widens by repeating the top bits in the low bits so full scale stays full scale: r =
            // 31 gives (31 << 3) | (31 >> 2) = 248 | 7 = 255.
            raw.push_back((U8)((r << 3) | (r >> 2)));
            raw.push_back((U8)((g << 2) | (g >> 4)));
            raw.push_back((U8)((b << 3) | (b >> 2)));
        }
    }
    // compressBound is a size compress2 cannot overflow; compress2 then lowers packedLen to the
    // real length, which is what IDAT writes.
    uLongf packedLen = compressBound((uLong)raw.size());
    std::vector<U8> packed(packedLen);
    if (compress2(packed.data(), &packedLen, raw.data(), (uLong)raw.size(), 6) != Z_OK)
        return FALSE;

    static const U8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<U8> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.push_back(8); // bit depth
    ihdr.push_back(2); // truecolour
    // Compression method, filter method and interlace method, all 0.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    bool ok = fwrite(kSignature, 1, sizeof kSignature, pFile) == sizeof kSignature &&
              WriteChunk(pFile, "IHDR", ihdr.data(), ihdr.size()) &&
              WriteChunk(pFile, "IDAT", packed.data(), packedLen) && WriteChunk(pFile, "IEND", nullptr, 0);
    return ok ? TRUE : FALSE;
}

namespace {

U32 Get32(const U8* p)
{
    return ((U32)p[0] << 24) | ((U32)p[1] << 16) | ((U32)p[2] << 8) | p[3];
}

// Picks whichever of left a, above b and upper-left c is nearest to a + b - c, with ties going to
// a, then b. Example: a = 10, b = 20, c = 15 gives p = 15, pa = 5, pb = 5, pc = 0, so c.
U8 Paeth(U8 a, U8 b, U8 c)
{
    const int p = (int)a + b - c;
    const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes one row's filter in place; the row is its filter byte and stride
// bytes, prev the row above (unfiltered, without its filter byte) or NULL.
bool UnfilterRow(U8* row, const U8* prev, U32 stride, U32 bpp)
{
    // The first bpp bytes have no left neighbour and the first row has no row above; both count as
    // 0, which is why prev may be NULL.
    U8* px = row + 1;
    switch (row[0]) {
    case 0:
        return true;
    // Sub: each byte adds the already-restored byte one pixel to its left.
    case 1:
        for (U32 i = bpp; i < stride; ++i)
            px[i] = (U8)(px[i] + px[i - bpp]);
        return true;
    case 2:
        // Up with no row above adds 0, so the row stays as it is.
        if (prev)
            for (U32 i = 0; i < stride; ++i)
                px[i] = (U8)(px[i] + prev[i]);
        return true;
    case 3:
        for (U32 i = 0; i < stride; ++i) {
            const U8 a = i >= bpp ? px[i - bpp] : 0;
            const U8 b = prev ? prev[i] : 0;
            // a + b is computed in int, so the average of two large bytes does not wrap before the
            // shift.
            px[i] = (U8)(px[i] + ((a + b) >> 1));
        }
        return true;
    case 4:
        for (U32 i = 0; i < stride; ++i) {
            const U8 a = i >= bpp ? px[i - bpp] : 0;
            const U8 b = prev ? prev[i] : 0;
            const U8 c = (prev && i >= bpp) ? prev[i - bpp] : 0;
            px[i] = (U8)(px[i] + Paeth(a, b, c));
        }
        return true;
    // Filter types above 4 are unknown and fail the decode.
    default:
        return false;
    }
}

} // namespace

namespace {

// Inflates an 8-bit RGB or RGBA picture of exactly w x h row by row, each
// row unfiltered and handed to emit(row index, pixels, bytes a pixel) as it
// completes. FALSE for anything else or any damage (rows already handed on
// stay handed on).
template <typename Emit>
bool Decode(const U8* pData, size_t len, U32 wantW, U32 wantH, Emit&& emit)
{
    static const U8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!pData || len < 8 || len > U_PNG_MAX_FILE_BYTES || memcmp(pData, kSignature, 8) != 0)
        return false;
    if (wantW == 0 || wantH == 0)
        return false;

    U32 bpp = 0, stride = 0, rows = 0;
    bool haveHeader = false, haveEnd = false;
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<U8> cur, prev;
    U8 spare = 0; // the output past the last row: any byte there is too many
    bool ok = true, streamEnd = false;
    // Runs when cur is full. It unfilters cur against the previous row, past that row's filter
    // byte, hands cur on, then swaps so cur becomes prev. After the last wanted row the output
    // points at spare with no room, so further pixel data has nowhere to go.
    auto rowDone = [&] {
        if (!UnfilterRow(cur.data(), rows ? prev.data() + 1 : nullptr, stride, bpp))
            return false;
        emit(rows, cur.data() + 1, bpp);
        cur.swap(prev);
        if (++rows < wantH) {
            zs.next_out = cur.data();
            zs.avail_out = (uInt)cur.size();
        } else {
            zs.next_out = &spare;
            zs.avail_out = 0;
        }
        return true;
    };
    size_t at = 8;
    while (ok && !haveEnd) {
        // A chunk needs at least 12 bytes: length, type and CRC. The test is written as len - at,
        // which cannot wrap since at never passes len.
        if (len - at < 12) {
            ok = false;
            break;
        }
        const U32 n = Get32(pData + at);
        const U8* type = pData + at + 4;
        // n is compared with the room left rather than adding it to at, so a huge length from the
        // file cannot wrap the sum.
        if (n > len - at - 12) {
            ok = false;
            break;
        }
        const U8* body = type + 4;
        const uLong crc = crc32(crc32(0, type, 4), body, n);
        if (crc != Get32(body + n)) {
            ok = false;
            break;
        }
        if (!haveHeader && memcmp(type, "IHDR", 4) != 0) {
            ok = false; // the header comes first, or it is no PNG of ours
            break;
        }
        if (memcmp(type, "IHDR", 4) == 0) {
            // IHDR is always 13 bytes: width, height, depth, colour type, compression, filter and
            // interlace.
            if (haveHeader || n != 13) {
                ok = false;
                break;
            }
            const U32 w = Get32(body), h = Get32(body + 4);
            const U8 depth = body[8], colour = body[9], interlace = body[12];
            if (w != wantW || h != wantH || depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 ||
                body[11] != 0 || interlace != 0) {
                ok = false;
                break;
            }
            // For example 800 RGB pixels give bpp 3 and stride 2400, so each buffer is 2401 bytes
            // with its filter byte.
            bpp = colour == 6 ? 4 : 3;
            stride = w * bpp;
            cur.resize(1 + (size_t)stride);
            prev.resize(1 + (size_t)stride);
            zs.next_out = cur.data();
            zs.avail_out = (uInt)cur.size();
            haveHeader = true;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            if (!haveHeader || streamEnd) {
                ok = false;
                break;
            }
            zs.next_in = const_cast<Bytef*>(body);
            zs.avail_in = n;
            // A row may span IDAT chunks and a chunk may end mid-row; zs keeps both the inflate
            // state and the output position between chunks.
            while (zs.avail_in > 0 && ok && !streamEnd) {
                const int rc = inflate(&zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END)
                    streamEnd = true;
                else if (rc != Z_OK)
                    ok = false; // damaged, or more pixels than the header allows
                while (ok && rows < wantH && zs.avail_out == 0)
                    ok = rowDone();
            }
        } else if (memcmp(type, "IEND", 4) == 0) {
            haveEnd = true;
        } else if (!(type[0] & 0x20)) {
            ok = false; // a critical chunk we cannot read (PLTE and the like)
        }
        // Steps past length, type, body and CRC to the next chunk.
        at += 12 + (size_t)n;
    }
    inflateEnd(&zs);
    // The loop leaves with ok only after IEND, so success also needs the header, the deflate
    // stream's end and exactly wantH rows.
    return ok && haveHeader && streamEnd && rows == wantH;
}

inline COLOR Narrow(const U8* src)
{
    // Keeps the top bits of each channel; an RGBA alpha byte is never read. It undoes the writers'
    // widening: 255 >> 3 = 31 and 248 >> 3 = 31.
    return (COLOR)(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
}

} // namespace

BOOLEAN U_PNG_bReadBitmap(const U8* pData, size_t len, BITMAP* pBitmap)
{
    if (!pBitmap || !pBitmap->pBuffer)
        return FALSE;
    const U32 wantW = (U32)pBitmap->pixels_wide_full_screen;
    const U32 wantH = (U32)pBitmap->pixels_high_full_screen;
    if (wantW == 0 || wantH == 0 || wantW > pBitmap->__u32PixelWidthOfBuffer)
        return FALSE;
    const bool ok = Decode(pData, len, wantW, wantH, [&](U32 row, const U8* src, U32 bpp) {
        COLOR* px = G_BITMAP_pcolPhysical(pBitmap, 0, (PIXEL)row);
        for (U32 x = 0; x < wantW; ++x, src += bpp)
            px[x] = Narrow(src);
    });
    return ok ? TRUE : FALSE;
}

BOOLEAN U_PNG_bReadScreenAt(const U8* pData, size_t len, BITMAP* pBitmap, S32 x0, S32 yTop)
{
    if (!pBitmap || !pBitmap->pBuffer)
        return FALSE;
    const bool ok = Decode(pData, len, U_PNG_SCREEN_WIDTH, U_PNG_SCREEN_HEIGHT, [&](U32 row, const U8* src, U32 bpp) {
        // Row 0 lands at yTop and each later row one lower in y, so the last of 480 rows lands at
        // yTop - 479.
        const S32 y = yTop - (S32)row;
        for (U32 x = 0; x < U_PNG_SCREEN_WIDTH; ++x, src += bpp)
            G_PIXEL_vPut(pBitmap, (PIXEL)(x0 + (S32)x), (PIXEL)y, Narrow(src));
    });
    return ok ? TRUE : FALSE;
}

namespace {

// Shared by the encoder and the memory measure so that the measure matches: level 1, a 2^12 =
// 4096-byte window, memory level 5.
constexpr int kLevel = 1;
constexpr int kWindowBits = 12;
constexpr int kMemLevel = 5;

void PutBE32(U8* p, U32 v)
{
    p[0] = (U8)(v >> 24);
    p[1] = (U8)(v >> 16);
    p[2] = (U8)(v >> 8);
    p[3] = (U8)v;
}

bool Chunk(U_PNG_WRITE_FN pfnWrite, void* pCtx, const char type[4], const U8* data, U32 len)
{
    U8 head[8];
    PutBE32(head, len);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (len)
        crc = crc32(crc, data, len);
    U8 tail[4];
    PutBE32(tail, (U32)crc);
    return pfnWrite(pCtx, head, 8) && (len == 0 || pfnWrite(pCtx, data, len)) && pfnWrite(pCtx, tail, 4);
}

struct Counting {
    size_t bytes = 0;
    std::vector<void*> blocks;
};

voidpf CountAlloc(voidpf opaque, uInt items, uInt size)
{
    auto* c = static_cast<Counting*>(opaque);
    // Rounds each request up to a multiple of 8: 5 items of 3 bytes ask for 15 and count 16.
    const size_t n = ((size_t)items * size + 7) & ~(size_t)7;
    c->bytes += n;
    void* p = calloc(1, n);
    c->blocks.push_back(p);
    return p;
}

// Frees nothing; the measuring code frees every recorded block after deflateEnd, so bytes sums
// every block ever requested.
void CountFree(voidpf, voidpf) {}

} // namespace

BOOLEAN T_MMC_bWritePngIDATSection(U_PNG_WRITE_FN pfnWrite, void* pCtx, const U8* pBuffer, U32 u32Length)
{
    return Chunk(pfnWrite, pCtx, "IDAT", pBuffer, u32Length) ? TRUE : FALSE;
}

U32 U_PNG_u32DeflateMemoryBytes(void)
{
    // The static is initialised once, so zlib is measured on the first call only.
    static const U32 s_bytes = [] {
        Counting c;
        z_stream zs = {};
        zs.zalloc = CountAlloc;
        zs.zfree = CountFree;
        zs.opaque = &c;
        if (deflateInit2(&zs, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK)
            deflateEnd(&zs);
        for (void* p : c.blocks)
            free(p);
        return (U32)c.bytes;
    }();
    return s_bytes;
}

BOOLEAN U_PNG_bEncodeScreen(const BITMAP* pBitmap, const U_PNG_ZALLOC* pAlloc, U_PNG_WRITE_FN pfnWrite, void* pCtx,
                            volatile int* pnRows)
{
    // The bitmap must be exactly 800 wide and at least 480 high, with a buffer at least 800 pixels
    // across.
    if (!pBitmap || !pBitmap->pBuffer || !pfnWrite || pBitmap->pixels_wide_full_screen != (S32)U_PNG_SCREEN_WIDTH ||
        pBitmap->pixels_high_full_screen < (S32)U_PNG_SCREEN_HEIGHT ||
        pBitmap->__u32PixelWidthOfBuffer < U_PNG_SCREEN_WIDTH)
        return FALSE;
    static const U8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    U8 ihdr[13];
    PutBE32(ihdr, U_PNG_SCREEN_WIDTH);
    PutBE32(ihdr + 4, U_PNG_SCREEN_HEIGHT);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering, every row type 0
    ihdr[12] = 0; // not interlaced
    if (!pfnWrite(pCtx, kSignature, 8) || !Chunk(pfnWrite, pCtx, "IHDR", ihdr, sizeof ihdr))
        return FALSE;

    z_stream zs = {};
    // With no allocator given the zlib fields stay null and zlib uses its own.
    if (pAlloc && pAlloc->pfnAlloc) {
        zs.zalloc = reinterpret_cast<alloc_func>(pAlloc->pfnAlloc);
        zs.zfree = reinterpret_cast<free_func>(pAlloc->pfnFree);
        zs.opaque = pAlloc->pOpaque;
    }
    if (deflateInit2(&zs, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return FALSE;
    // The output buffer is exactly one IDAT chunk in size.
    std::vector<U8> out(U_PNG_IDAT_BYTES);
    std::vector<U8> row(1 + 3 * U_PNG_SCREEN_WIDTH);
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    bool ok = true;
    // A full output buffer goes out as one chunk.
    auto drain = [&](bool rest) {
        const U32 have = (U32)(out.size() - zs.avail_out);
        // With rest false nothing is written until the buffer is full; with rest true whatever is
        // left goes out as a shorter final chunk.
        if (have == 0 || (!rest && zs.avail_out != 0))
            return true;
        if (!T_MMC_bWritePngIDATSection(pfnWrite, pCtx, out.data(), have))
            return false;
        zs.next_out = out.data();
        zs.avail_out = (uInt)out.size();
        return true;
    };
    // Takes the bottom 480 rows of a taller buffer; a height of 600 starts at row 120.
    const S32 firstRow = pBitmap->pixels_high_full_screen - (S32)U_PNG_SCREEN_HEIGHT;
    for (U32 r = 0; r < U_PNG_SCREEN_HEIGHT && ok; ++r) {
        const COLOR* px = G_BITMAP_pcolPhysical(pBitmap, 0, (PIXEL)(firstRow + (S32)r));
        U8* o = row.data();
        *o++ = 0;
        for (U32 x = 0; x < U_PNG_SCREEN_WIDTH; ++x) {
            // Shifting leaves the low bits 0: red 31 becomes 248 rather than 255.
            const COLOR c = px[x];
            *o++ = (U8)((c >> 11) << 3);
            *o++ = (U8)(((c >> 5) & 0x3F) << 2);
            *o++ = (U8)((c & 0x1F) << 3);
        }
        zs.next_in = row.data();
        zs.avail_in = (uInt)row.size();
        // One row may need several deflate calls when the output fills; each full buffer is
        // drained before deflating on.
        while (ok && zs.avail_in > 0) {
            if (deflate(&zs, Z_NO_FLUSH) != Z_OK)
                ok = false;
            else
                ok = drain(false);
        }
        if (pnRows)
            *pnRows = (int)r + 1;
    }
    // Z_OK under Z_FINISH means the output filled, so it drains and calls again; Z_STREAM_END
    // drains the rest and ends the loop.
    while (ok) {
        const int rc = deflate(&zs, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            ok = false;
            break;
        }
        ok = drain(rc == Z_STREAM_END);
        if (rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&zs);
    // IEND is written only when every earlier step succeeded.
    ok = ok && Chunk(pfnWrite, pCtx, "IEND", nullptr, 0);
    return ok ? TRUE : FALSE;
}

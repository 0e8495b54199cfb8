/*
 * Loads bitmap fonts from a card folder and draws text with them into 8-bit palettised bitmaps.
 * TextImagesInit reads the folder's font list into pFonts. TextChangeFontSize then finds the entry
 * for a size, reads its glyph file whole and hands it to TakeGlyphs, which validates the table and
 * copies the pixels into pPixels and the glyph slots. pPixels doubles as the loaded flag:
 * DropPixels clears it together with the slots and the current size, and each drawing call returns
 * early without it. TextRender measures the text, places it around the anchor and calls DrawText
 * once per halo offset and once more in the main colour.
 */
#include "lakechart/cl_font.h"

#include "core/ls_fs.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_palette.h"
#include "lakechart/db_file.h" // cl_fopen

#include <stdio.h>
#include <string.h>

namespace {

constexpr int kPathMax = 128; // paths are built in 128-byte buffers, as the card folder is

// folder + name into out; 0 when it does not fit.
int BuildPath(char* out, const char* folder, const char* name)
{
    // snprintf returns the length it wanted to write, so a result of kPathMax or more means
    // truncation: a 100-character folder and a 28-character name make 128 and are refused, since
    // the terminator would not fit.
    const int n = snprintf(out, kPathMax, "%s%s", folder, name);
    return n >= 0 && n < kPathMax;
}

// The whole of an open file into a new heap block of its length + 1 bytes,
// terminated. Fonts are read straight from the stream, past the card read
// cache: a size change can come while a contour-label file is the cache's
// file in use.
ClError ReadWhole(FILE* f, char** out, long* outLen, ClError noMemory)
{
    *out = nullptr;
    *outLen = 0;
    // The length comes from seeking to the end, and the stream is rewound before reading. An empty
    // file succeeds with *out left null, which callers must check.
    if (fseek(f, 0, SEEK_END) != 0)
        return clError_FontFileIo;
    const long len = ftell(f);
    if (len < 0 || fseek(f, 0, SEEK_SET) != 0)
        return clError_FontFileIo;
    if (len == 0)
        return clError_Success;
    // The cap keeps len + 1 within the unsigned size passed to cl_malloc.
    if (len >= (1L << 30))
        return noMemory; // beyond any heap the library is given
    char* block = (char*)cl_malloc((unsigned)len + 1);
    if (block == nullptr)
        return noMemory;
    if (fread(block, 1, (size_t)len, f) != (size_t)len) {
        cl_free(block);
        return clError_FontFileIo;
    }
    // The terminator lets the font list be scanned with strlen, strchr and sscanf; the glyph
    // reader relies on outLen instead.
    block[len] = '\0';
    *out = block;
    *outLen = len;
    return clError_Success;
}

int32_t Le32(const unsigned char* p)
{
    // Little-endian: bytes 0x88 0x00 0x00 0x00 give 136. A set top bit gives a negative value,
    // which the range checks on length, count, size and offset reject.
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

void ClearGlyphs(ClTextImages* ti)
{
    memset(ti->aGlyphs, 0, sizeof ti->aGlyphs);
}

void DropPixels(ClTextImages* ti)
{
    // Clearing lCurrentSize keeps TextChangeFontSize from taking its same-size shortcut once the
    // pixels are gone. Clearing the slots keeps GlyphOf from returning glyphs that point into
    // freed pixels.
    if (ti->pPixels != nullptr)
        cl_free(ti->pPixels);
    ti->pPixels = nullptr;
    ti->lPixelBytes = 0;
    ti->lCurrentSize = 0;
    ClearGlyphs(ti);
}

// One line "size , name" (optional blanks, optional CR); 0 when it lacks
// either, when the name is longer than the table holds or leaves the folder.
int ParseFontLine(const char* line, ClFontEntry* e)
{
    long size = 0;
    int used = 0;
    char name[sizeof e->szName];
    // The blank before the comma lets blanks precede it. %s skips blanks after the comma and stops
    // at the next one, and its width of 127 plus the terminator fills szName exactly. %n records
    // how far the scan got without counting in the result. "12 , small.fnt" gives size 12 and name
    // small.fnt.
    if (sscanf(line, "%ld ,%127s%n", &size, name, &used) != 2)
        return 0;
    // After a 127-character name the scan stops mid-word, so a non-blank character here means the
    // name was cut; anything after a blank is ignored.
    const char rest = line[used];
    if (rest != '\0' && rest != '\r' && rest != ' ' && rest != '\t')
        return 0; // the name went on past the field width
    if (!cl_IsSafeName(name))
        return 0;
    e->lSize = (int32_t)size;
    memcpy(e->szName, name, sizeof name);
    return 1;
}

ClError ParseFontList(ClTextImages* ti, char* text)
{
    // Counts one line plus one per LF that is not the last character, so a trailing LF adds no
    // empty line: "8,a\n12,b\n" gives 2. An empty line in the middle still counts, then fails to
    // parse and rejects the whole list.
    int lines = 1;
    const size_t len = strlen(text);
    for (size_t i = 0; i < len; ++i)
        if (text[i] == '\n' && i + 1 < len)
            ++lines;
    ti->pFonts = (ClFontEntry*)cl_malloc((unsigned)(lines * sizeof(ClFontEntry)));
    if (ti->pFonts == nullptr)
        return clError_MemAlloc;
    char* line = text;
    // The list is all-or-nothing: one bad line frees the table, leaves pFonts null and leaves
    // nFonts unchanged.
    for (int i = 0; i < lines; ++i) {
        char* lf = strchr(line, '\n');
        if (lf != nullptr)
            *lf = '\0';
        if (!ParseFontLine(line, &ti->pFonts[i])) {
            cl_free(ti->pFonts);
            ti->pFonts = nullptr;
            return clError_FontFileInvalid;
        }
        // Each LF was overwritten with a terminator so sscanf sees one line; the last line ends at
        // the buffer's own terminator.
        line = lf ? lf + 1 : line + strlen(line);
    }
    ti->nFonts = lines;
    return clError_Success;
}

ClError ReadFontList(ClTextImages* ti, const char* folder)
{
    char path[kPathMax];
    if (!BuildPath(path, folder, "fonts.txt"))
        return clError_FontFileIo;
    FILE* f = cl_fopen(path, "rb");
    if (f == nullptr)
        return clError_FontFileIo;
    char* text = nullptr;
    long len = 0;
    ClError e = ReadWhole(f, &text, &len, clError_TextMemAlloc);
    LS_fclose(f);
    if (e != clError_Success)
        return e;
    // A zero-length file arrives as a null buffer and a file starting with a terminator byte as an
    // empty string; both count as empty.
    if (text == nullptr || text[0] == '\0')
        e = clError_FontFileEmpty;
    else
        e = ParseFontList(ti, text);
    if (text != nullptr)
        cl_free(text);
    return e;
}

// The glyph table and pixels of one glyph file, checked: every glyph of at
// most 256 x 256 pixels and wholly inside the pixel block.
ClError TakeGlyphs(ClTextImages* ti, const unsigned char* file, long fileLen)
{
    // The layout is a 32-bit length L of everything after itself, a 32-bit glyph count n, n
    // records of 16 bytes (code, offset, width, height) from byte 8, then one byte per pixel. With
    // n = 2 and 100 pixel bytes, L = 4 + 32 + 100 = 136, the table ends at byte 40 and pixelBytes
    // is 100.
    const long L = Le32(file);
    if (L < 4 || L > fileLen - 4)
        return clError_FontFileIo; // more announced than the file holds
    const long n = Le32(file + 4);
    // Bounding n by what L leaves after the count keeps pixelBytes at zero or more.
    if (n < 0 || n > (L - 4) / 16)
        return clError_FontFileInvalid;
    const long tableEnd = 8 + 16 * n;
    const long pixelBytes = L - 4 - 16 * n;
    // Glyphs are gathered locally and copied in only after the pixel block is allocated, so a
    // failure here changes nothing in ti.
    ClGlyph glyphs[CL_GLYPH_SLOTS] = {};
    for (long i = 0; i < n; ++i) {
        const unsigned char* r = file + 8 + 16 * i;
        ClGlyph g{Le32(r), Le32(r + 4), Le32(r + 8), Le32(r + 12)};
        if (g.lWidth < 0 || g.lHeight < 0 || g.lWidth > CL_GLYPH_MAX_SIDE || g.lHeight > CL_GLYPH_MAX_SIDE)
            return clError_FontFileInvalid;
        // Record offsets count from the start of the file and are rebased to the pixel block.
        // Width and height are at most 256, so the product fits, and the check keeps every row of
        // the glyph inside the block.
        const long offset = (long)g.lOffset - tableEnd;
        if (offset < 0 || offset + (long)g.lWidth * g.lHeight > pixelBytes)
            return clError_FontFileInvalid;
        g.lOffset = (int32_t)offset;
        // Codes 32 to 127 take slots 2 to 97 and any other code takes the fallback slot 1. A later
        // record for the same slot replaces an earlier one, and a record with code 0 empties the
        // fallback slot for GlyphOf.
        const int slot = (g.lCode >= 32 && g.lCode <= 127) ? g.lCode - 30 : 1;
        glyphs[slot] = g;
    }
    // At least one byte is allocated so that a font with no pixels still sets pPixels, which marks
    // the size as loaded.
    unsigned char* pixels = (unsigned char*)cl_malloc((unsigned)(pixelBytes > 0 ? pixelBytes : 1));
    if (pixels == nullptr)
        return clError_TextMemAlloc;
    memcpy(pixels, file + tableEnd, (size_t)pixelBytes);
    memcpy(ti->aGlyphs, glyphs, sizeof glyphs);
    ti->pPixels = pixels;
    ti->lPixelBytes = (int32_t)pixelBytes;
    return clError_Success;
}

const ClGlyph* GlyphOf(const ClTextImages* ti, unsigned char c)
{
    // Uses the same slot mapping as TakeGlyphs: bytes outside 32..127, including every byte from
    // 128 up, draw the fallback glyph if the file gave one.
    const ClGlyph* g = &ti->aGlyphs[(c >= 32 && c <= 127) ? c - 30 : 1];
    return g->lCode != 0 ? g : nullptr;
}

inline void Plot(BitmapRec* t, int x, int row, unsigned char index)
{
    // Clips one pixel at a time. The target is row-major with nWidth bytes per row, one palette
    // index each.
    if (x >= 0 && x < t->nWidth && row >= 0 && row < t->nHeight)
        t->pBits[(size_t)row * t->nWidth + x] = index;
}

void CopyGlyph(const ClTextImages* ti, const ClGlyph* g, BitmapRec* t, int x, int base, unsigned char index)
{
    // A source byte of 0 is ink and is painted with index; any other value leaves the target as it
    // is.
    const unsigned char* src = ti->pPixels + g->lOffset;
    for (int k = 0; k < g->lHeight; ++k) {
        const int row = base + k;
        if (row < 0 || row >= t->nHeight)
            continue;
        unsigned char* dst = t->pBits + (size_t)row * t->nWidth;
        const unsigned char* s = src + (size_t)k * g->lWidth;
        // Columns are clipped once per row: at x = -3 drawing starts at source column 3, and at x
        // = 95 on a 100-pixel target it stops after column 4.
        const int c0 = x < 0 ? -x : 0;
        const int c1 = (x + g->lWidth > t->nWidth) ? t->nWidth - x : g->lWidth;
        for (int c = c0; c < c1; ++c)
            if (s[c] == 0)
                dst[x + c] = index;
    }
}

// Holds a rotation about (ax, ar) in the units of FxCos and FxSin. cs and sn run from -256 to 256,
// so cs 256 with sn 0 is no turn.
struct Turn {
    int ax, ar, cs, sn;
};

void TurnGlyph(const ClTextImages* ti, const ClGlyph* g, BitmapRec* t, int x, int base, const Turn& tr,
               unsigned char index)
{
    const unsigned char* src = ti->pPixels + g->lOffset;
    for (int k = 0; k < g->lHeight; ++k) {
        const int dr = base + k - tr.ar;
        for (int c = 0; c < g->lWidth; ++c) {
            if (src[(size_t)k * g->lWidth + c] != 0)
                continue;
            // Each ink pixel is turned about the anchor in 8.8 fixed point, with the 128 adding
            // half a pixel before the shift. At 90 degrees cs is 0 and sn is 256, so a pixel one
            // column right of the anchor lands one row above it with both fractions at exactly
            // 128, and is drawn as a 2x2 block.
            const int dx = x + c - tr.ax;
            const int X = tr.ax * 256 + 128 + tr.cs * dx - tr.sn * dr;
            const int R = tr.ar * 256 + 128 + tr.cs * dr + tr.sn * dx;
            const int px = X >> 8, pr = R >> 8;
            // A fraction past one half also fills the neighbour to the right, above or both, so
            // one turned pixel can cover up to four target pixels.
            const bool right = (X & 255) > 127, up = (R & 255) > 127;
            Plot(t, px, pr, index);
            if (right)
                Plot(t, px + 1, pr, index);
            if (up)
                Plot(t, px, pr + 1, index);
            if (right && up)
                Plot(t, px + 1, pr + 1, index);
        }
    }
}

} // namespace

ClError TextImagesInit(ClTextImages* ti, const char* folder, int size)
{
    // Zeroing first makes TextImagesDestroy correct on each failure path below. It also discards
    // whatever ti held, so an initialised ti must be destroyed before it is initialised again.
    memset(ti, 0, sizeof *ti);
    ClError e = ReadFontList(ti, folder);
    if (e == clError_Success)
        e = TextChangeFontSize(ti, folder, size);
    if (e != clError_Success)
        TextImagesDestroy(ti);
    return e;
}

ClError TextChangeFontSize(ClTextImages* ti, const char* folder, int size)
{
    if (size == ti->lCurrentSize && ti->pPixels != nullptr)
        return clError_Success;
    // The old size is dropped before the new one is looked up, so any failure below leaves no size
    // loaded and drawing does nothing until a load succeeds.
    DropPixels(ti);
    const ClFontEntry* entry = nullptr;
    // The first entry with the size wins when the list repeats it.
    for (int i = 0; i < ti->nFonts && entry == nullptr; ++i)
        if (ti->pFonts[i].lSize == size)
            entry = &ti->pFonts[i];
    if (entry == nullptr)
        return clError_FontFileMissing;
    char path[kPathMax];
    if (!BuildPath(path, folder, entry->szName))
        return clError_FontFileIo;
    FILE* f = cl_fopen(path, "rb");
    if (f == nullptr)
        return clError_FontFileIo;
    char* file = nullptr;
    long len = 0;
    ClError e = ReadWhole(f, &file, &len, clError_TextMemAlloc);
    LS_fclose(f);
    // Eight bytes hold the length and count that TakeGlyphs reads before its own checks; an empty
    // file also stops here as length 0.
    if (e == clError_Success && len < 8)
        e = clError_FontFileIo;
    if (e == clError_Success)
        e = TakeGlyphs(ti, (const unsigned char*)file, len);
    if (file != nullptr)
        cl_free(file);
    if (e != clError_Success) {
        DropPixels(ti);
        return e;
    }
    ti->lCurrentSize = size;
    return clError_Success;
}

int TextImagesAreValid(const ClTextImages* ti)
{
    return ti != nullptr && ti->pPixels != nullptr;
}

void TextImagesDestroy(ClTextImages* ti)
{
    DropPixels(ti);
    if (ti->pFonts != nullptr)
        cl_free(ti->pFonts);
    ti->pFonts = nullptr;
    ti->nFonts = 0;
}

void DrawText(const ClTextImages* ti, int anchorX, int anchorRow, BitmapRec* target, int left, int top, int angle,
              const char* text, int length, unsigned char index)
{
    if (!TextImagesAreValid(ti) || target->pBits == nullptr)
        return;
    // With no angle, the identity turn and the straight CopyGlyph path are used. Otherwise degrees
    // are scaled as in FxAngleFromDegrees: 90 gives 402, whose cosine and sine are 0 and 256.
    Turn tr{anchorX, anchorRow, 256, 0};
    if (angle != 0) {
        const int a = ((angle * 256 / 180) * 804) >> 8;
        tr.cs = FxCos(a);
        tr.sn = FxSin(a);
    }
    int base = top;
    int pos = 0;
    // Each pass takes the line's height from its tallest glyph, lowers the base by it and draws
    // every glyph's first source row at that base. Stored rows grow upward, so later lines land
    // lower in the image.
    while (pos < length) {
        int end = pos;
        int lineHeight = 0;
        for (; end < length && text[end] != '\n'; ++end) {
            const ClGlyph* g = GlyphOf(ti, (unsigned char)text[end]);
            if (g != nullptr && g->lHeight > lineHeight)
                lineHeight = g->lHeight;
        }
        base -= lineHeight;
        int x = left;
        for (int i = pos; i < end; ++i) {
            const ClGlyph* g = GlyphOf(ti, (unsigned char)text[i]);
            if (g == nullptr)
                continue;
            if (angle == 0)
                CopyGlyph(ti, g, target, x, base, index);
            else
                TurnGlyph(ti, g, target, x, base, tr, index);
            // Characters without a glyph add no width.
            x += g->lWidth;
        }
        // Skips the LF. Two LFs in a row make a line of height 0 that moves nothing down.
        pos = end + 1;
    }
}

int TextRender(ClTextImages* ti, BitmapRec* target, const char* text, int length, int centre, int x, int y,
               int angle, int /*size*/, uint32_t colour, uint32_t halo)
{
    if (!TextImagesAreValid(ti))
        return 0;
    int colourIndex = 0;
    PaletteColorAdd(&target->clPalette, colour, &colourIndex);
    int width = 0, lineWidth = 0, lineHeight = 0, above = 0;
    // Measures the widest line and, in above, the heights of all lines before the last; glyphs
    // missing from the font count for nothing.
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            above += lineHeight;
            lineWidth = lineHeight = 0;
            continue;
        }
        const ClGlyph* g = GlyphOf(ti, (unsigned char)text[i]);
        if (g == nullptr)
            continue;
        lineWidth += g->lWidth;
        if (g->lHeight > lineHeight)
            lineHeight = g->lHeight;
        if (lineWidth > width)
            width = lineWidth;
    }
    const int half = (above + lineHeight) >> 1;
    const int anchorRow = target->nHeight - y;
    const int left = centre ? x - width / 2 : x;
    const int top = anchorRow + half;
    // The halo is four copies offset one pixel left, right, up and down, drawn first so the main
    // colour covers their centre. All passes turn about (x, anchorRow), so halo and text stay
    // aligned at any angle.
    if (halo != 0) {
        int haloIndex = 0;
        PaletteColorAdd(&target->clPalette, halo, &haloIndex);
        DrawText(ti, x, anchorRow, target, left + 1, top, angle, text, length, (unsigned char)haloIndex);
        DrawText(ti, x, anchorRow, target, left - 1, top, angle, text, length, (unsigned char)haloIndex);
        DrawText(ti, x, anchorRow, target, left, top + 1, angle, text, length, (unsigned char)haloIndex);
        DrawText(ti, x, anchorRow, target, left, top - 1, angle, text, length, (unsigned char)haloIndex);
    }
    DrawText(ti, x, anchorRow, target, left, top, angle, text, length, (unsigned char)colourIndex);
    // The result is 0 whether or not anything was drawn.
    return 0;
}

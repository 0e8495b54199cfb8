// The lake's preview picture, converted for the menu's drawing.
#include <stdio.h>
#include <string.h>

#include "fishing/sfs_fishsearch.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

// Holds the pixel rows exactly as stored in the file, row padding included. Its size is checked
// before any read.
unsigned char bitmapBuffer24[SFS_PREVIEW_FILE_BYTES];
// Holds the converted pixels at 4 bytes each. bGetPreViewIcon hands out this same buffer for
// drawing.
unsigned char bitmapBuffer32[SFS_PREVIEW_PIXELS * 4];

// Builds the value from bytes, low byte first, so the host's byte order does not matter.
bool Read16(FILE* f, uint16_t* v)
{
    unsigned char b[2];
    if (fread(b, 1, 2, f) != 2)
        return false;
    *v = (uint16_t)(b[0] | b[1] << 8);
    return true;
}

bool Read32(FILE* f, uint32_t* v)
{
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return true;
}

// Width and height are read signed; values below 1 are later refused.
bool ReadS32(FILE* f, int32_t* v)
{
    uint32_t u;
    if (!Read32(f, &u))
        return false;
    *v = (int32_t)u;
    return true;
}

// Reads each header field on its own, in file order, instead of reading whole structs, so struct
// padding cannot shift fields. The first two bytes must be 'B' then 'M'.
bool ReadHeaders(FILE* f, BITMAPFILEHEADER* h, BITMAPINFOHEADER* i)
{
    if (!Read16(f, &h->bfType) || h->bfType != ('B' | 'M' << 8) || !Read32(f, &h->bfSize) ||
        !Read16(f, &h->bfReserved1) || !Read16(f, &h->bfReserved2) || !Read32(f, &h->bfOffBits))
        return false;
    // Fails at the first short read.
    return Read32(f, &i->biSize) && ReadS32(f, &i->biWidth) && ReadS32(f, &i->biHeight) && Read16(f, &i->biPlanes) &&
           Read16(f, &i->biBitCount) && Read32(f, &i->biCompression) && Read32(f, &i->biSizeImage) &&
           ReadS32(f, &i->biXPelsPerMeter) && ReadS32(f, &i->biYPelsPerMeter) && Read32(f, &i->biClrUsed) &&
           Read32(f, &i->biClrImportant);
}

// Reverses the file's blue-green-red bytes into red, green, blue, then alpha. Palette entries are
// passed in the same way.
void Put(unsigned char* out, const unsigned char* bgr, unsigned char alpha)
{
    out[0] = bgr[2];
    out[1] = bgr[1];
    out[2] = bgr[0];
    out[3] = alpha;
}

} // namespace

// Flow: read the headers, check the sizes against both buffers, read the palette for 8-bit and
// 4-bit files, read the raw rows, then convert them into the 32-bit buffer. Any failure returns
// false.
bool CFishSearch::bLoadBmpFile(const char* pBitmapFile)
{
    FILE* f = U_FILE_pfOpenInPlace(P_HOST_DevicePath(pBitmapFile).c_str());
    if (f == nullptr)
        return false;
    BITMAPFILEHEADER h{};
    BITMAPINFOHEADER info{};
    if (!ReadHeaders(f, &h, &info)) {
        fclose(f);
        return false;
    }
    m_bmpFileHeader = h;
    m_bmpFileInfo = info;

    // Sizes come from the card: within the two buffers or no preview.
    const int64_t width = info.biWidth, height = info.biHeight;
    // The output row width is the pixel width rounded up to a multiple of 4. For example, 50
    // becomes 52.
    const int64_t rounded = (width + 3) / 4 * 4;
    const int bits = info.biBitCount;
    // Rows in the file are padded to 4 bytes. With width 50: 8-bit gives 52 bytes, 24-bit gives
    // 152, and 4-bit gives 28 for 25 bytes of data. Other depths leave stride 0, so no pixels are
    // read and the image stays cleared.
    int64_t stride = 0; // bytes of one file row
    if (bits == 8)
        stride = rounded;
    else if (bits == 24)
        stride = (width * 3 + 3) / 4 * 4;
    else if (bits == 4)
        stride = (width + 7) / 8 * 4;
    // The products are computed in 64 bits, so a large width or height cannot wrap past the
    // checks.
    if (width < 1 || height < 1 || rounded * height > SFS_PREVIEW_PIXELS ||
        stride * height > SFS_PREVIEW_FILE_BYTES) {
        fclose(f);
        return false;
    }
    const uint32_t pixels = (uint32_t)(rounded * height);
    // Replaced by the converted image's pixel count.
    m_bmpFileInfo.biSizeImage = pixels;
    // Taken from the file's depth before the switch to 32 bits: 1 for 8-bit, 3 for 24-bit, 0 for
    // 4-bit.
    m_bytePerPixel = bits / 8;
    printf("byte per pixel 123 %d, size %d, color used %d, important %d, offset %d\n", m_bytePerPixel, (int)pixels,
           (int)info.biClrUsed, (int)info.biClrImportant, (int)h.bfOffBits);

    bool readPixels = true;
    if (bits == 8) {
        // Read from just after the headers, and only when biClrUsed is exactly 256. Otherwise the
        // palette array is left as it was.
        if (info.biClrUsed == 256 && fread(m_cPalette, 1, sizeof m_cPalette, f) != sizeof m_cPalette)
            readPixels = false;
    } else if (bits == 4) {
        // 118 is the 14- and 40-byte headers plus 16 four-byte palette entries. Only then is the
        // 4-bit palette read.
        if (h.bfOffBits == 118) {
            if (fread(m_cPalette, 1, 64, f) != 64)
                readPixels = false;
            for (int i = 0; readPixels && i < 16; ++i)
                printf("color %d, %d, %d, %d\n", m_cPalette[i][0], m_cPalette[i][1], m_cPalette[i][2],
                       m_cPalette[i][3]);
        }
    }
    if (stride > 0) {
        const size_t want = (size_t)(stride * height);
        // Seeks to bfOffBits, so any bytes between the palette and the pixels are skipped.
        if (!readPixels || fseek(f, (long)h.bfOffBits, SEEK_SET) != 0 || fread(bitmapBuffer24, 1, want, f) != want) {
            printf(" Error reading bmp file\n");
            fclose(f);
            return false;
        }
    }
    fclose(f);

    // Cleared first, so pixels that are not written stay fully transparent, alpha 0.
    memset(bitmapBuffer32, 0, sizeof bitmapBuffer32);
    for (int64_t y = 0; y < height && stride > 0; ++y) {
        // File rows are kept in file order. For a positive BMP height that order starts with the
        // bottom row.
        const unsigned char* row = bitmapBuffer24 + y * stride;
        unsigned char* out = bitmapBuffer32 + y * rounded * 4;
        // Loops over the rounded width. For 8-bit files the padding bytes are also looked up in
        // the palette.
        for (int64_t x = 0; x < rounded; ++x, out += 4) {
            if (bits == 8) {
                Put(out, m_cPalette[row[x]], 255);
            } else if (bits == 24) {
                if (x < width) // the row's padding stays clear
                    Put(out, row + x * 3, 255);
            } else {
                // In 4-bit rows the high nibble holds the even pixel and the low nibble the odd
                // one. Index 0 stays transparent.
                const unsigned index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                if (index != 0)
                    Put(out, m_cPalette[index], 255);
            }
        }
    }
    // The reported width is the rounded one, matching the converted row length.
    m_bitmapWidth = (int)rounded;
    m_bitmapHeight = (int)height;
    m_bitPerPixel = 32;
    m_bmpFileInfo.biBitCount = 32;
    // Points at the static buffer; nothing is allocated here.
    m_pData = bitmapBuffer32;
    return true;
}

// Always succeeds and always gives the static buffer, whose size is whatever the last successful
// load set.
bool CFishSearch::bGetPreViewIcon(int* s32Width, int* s32Height, unsigned char** pData)
{
    *s32Width = m_bitmapWidth;
    *s32Height = m_bitmapHeight;
    *pData = bitmapBuffer32;
    return true;
}

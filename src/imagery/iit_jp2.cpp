// JPEG 2000 glue. Every piece the decoder hands out is checked against the
// output it is written to: a piece outside it fails the decode.
#include "imagery/iit_jp2.h"

#include "imagery/iit.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"

#include <cstring>

// Output descriptor for the in-memory whole-image decoder: Jp2_DecodeImage fills in its size with
// no data, and Jp2_GetImage sets the data and any reduced size before decoding.
LuraOutput gLuraDecompOutput;

namespace {

// One decoder session serves both the load-buffer opens (LwMemOpen) and the file opens
// (LwFileOpen).
JP2_Decomp_Handle gLwHandle = nullptr;
Jp2MemInput gDecompMemInput;
FILE* gDecompInput = nullptr;
Jp2Output gLwOutput;

JP2_Decomp_Handle gLuraDecompHandle = nullptr;
Jp2MemInput gLuraDecompInput;

// Nulls the handle after ending it, so calling this again or with no session does nothing.
void EndLw()
{
    if (gLwHandle != nullptr)
        JP2_Decompress_End(gLwHandle);
    gLwHandle = nullptr;
}

void ForgetMemInput() { gDecompMemInput = Jp2MemInput{0, nullptr}; }

// Returns the bytes copied. A read past the end zero-fills the whole buffer, then copies what
// exists: with length 100, offset 90 and 20 asked, 20 bytes are zeroed, 10 copied and 10 returned.
// Offsets at or past the end give 0.
long MemRead(const Jp2MemInput* in, U8* buffer, long offset, long length)
{
    if (in == nullptr || in->data == nullptr || offset < 0 || length < 0)
        return 0;
    const long L = in->length;
    if (offset >= L)
        return 0;
    if (offset + length <= L) {
        std::memcpy(buffer, in->data + offset, (size_t)length);
        return length;
    }
    std::memset(buffer, 0, (size_t)length);
    std::memcpy(buffer, in->data + offset, (size_t)(L - offset));
    return L - offset;
}

// Checks first against width before subtracting, so width - first cannot wrap: with width 64 and
// first 60, a count of 4 passes and 5 fails.
bool PieceInside(unsigned long row, unsigned long first, unsigned long count, short component, int width, int height,
                 int bpp)
{
    return component >= 0 && component < bpp && row < (unsigned long)height && first <= (unsigned long)width &&
           count <= (unsigned long)width - first;
}

// Samples are interleaved, so each write moves bpp bytes. With bpp 3, width 10, row 2, first 5 and
// component 1, the first byte lands at 1 + 3*(5 + 20) = 76.
void Put(U8* data, const U8* samples, short component, unsigned long row, unsigned long first, unsigned long count,
         int width, int bpp)
{
    U8* p = data + (size_t)component + (size_t)bpp * (first + row * (size_t)width);
    for (unsigned long i = 0; i < count; i++, p += bpp)
        *p = samples[i];
}

// Fails if the decoder reports an error or the value does not fit in an int; *out is then left
// alone.
bool Query(JP2_Decomp_Handle h, int property, int* out)
{
    unsigned long v = 0;
    if (JP2_Decompress_GetProp(h, property, &v, 0, 0) != 0 || v > 0x7FFFFFFF)
        return false;
    *out = (int)v;
    return true;
}

} // namespace

// Sizes of zero or below give null without allocating; the second argument is ignored.
void* Lw_Malloc(long size, long) { return size > 0 ? H_MEMORY_pvMallocNoWait((U32)size) : nullptr; }
long Lw_Free(void* p, long)
{
    H_MEMORY_vFree(p);
    return 0;
}
// Both decoders share one allocator through these forwards.
void* Lura_Malloc(long size, long param) { return Lw_Malloc(size, param); }
long Lura_Free(void* p, long param) { return Lw_Free(p, param); }

// Seeks to the absolute offset on every read; returns the bytes read, or 0 with no open file or a
// failed seek.
long Lw_Decomp_Read(U8* buffer, long offset, long length, long)
{
    if (gDecompInput == nullptr || offset < 0 || length < 0 || std::fseek(gDecompInput, offset, SEEK_SET) != 0)
        return 0;
    return (long)std::fread(buffer, 1, (size_t)length, gDecompInput);
}

// param is the address of the Jp2MemInput given to JP2_Decompress_Start.
long Lw_Decomp_MemRead(U8* buffer, long offset, long length, long param)
{
    return MemRead((const Jp2MemInput*)param, buffer, offset, length);
}

long Lura_Decomp_Read(U8* buffer, long offset, long length, long param)
{
    return MemRead((const Jp2MemInput*)param, buffer, offset, length);
}

// Returning 0 accepts the piece; JP2_ERR_WRITE refuses it.
long Lw_Decomp_Write(const U8* samples, short component, unsigned long row, unsigned long first, unsigned long count,
                     long param)
{
    const Jp2Output* o = (const Jp2Output*)param;
    if (o == nullptr)
        return JP2_ERR_WRITE;
    if (!PieceInside(row, first, count, component, o->width, o->height, o->bpp))
        return JP2_ERR_WRITE;
    Put(o->data, samples, component, row, first, count, o->width, o->bpp);
    return 0;
}

long Lura_Decomp_Write(const U8* samples, short component, unsigned long row, unsigned long first,
                       unsigned long count, long param)
{
    const LuraOutput* o = (const LuraOutput*)param;
    if (o == nullptr)
        return JP2_ERR_WRITE;
    if (!PieceInside(row, first, count, component, o->width, o->height, o->components))
        return JP2_ERR_WRITE;
    Put(o->data, samples, component, row, first, count, o->width, o->components);
    return 0;
}

// Reads the whole file into the top of the load buffer, leaving the bytes below it free: a
// 300-byte file in a 1000-byte buffer sits at offset 700. Returns 1 with a session started, or 0
// with no session.
int LwMemOpen(const char* path)
{
    LwMemClose();
    FILE* f = path != nullptr ? U_FILE_pfOpenInPlaceWithin(path) : nullptr;
    if (f == nullptr)
        return 0;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        len = std::ftell(f);
    // A failed ftell leaves len at -1, so it fails here like an empty or oversized file.
    if (len <= 0 || gIITLoadBuffer == nullptr || len > gIITLoadBufferSize || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    U8* at = (U8*)gIITLoadBuffer + (gIITLoadBufferSize - len);
    const bool read = std::fread(at, 1, (size_t)len, f) == (size_t)len;
    std::fclose(f);
    if (!read)
        return 0;
    gDecompMemInput = Jp2MemInput{len, at};
    // The decoder keeps the address of gDecompMemInput, so that record must stay set while the
    // session lives.
    if (JP2_Decompress_Start(&gLwHandle, Lw_Malloc, 0, Lw_Free, 0, Lw_Decomp_MemRead, (long)&gDecompMemInput) != 0) {
        EndLw();
        ForgetMemInput();
        return 0;
    }
    return 1;
}

void LwMemClose(void)
{
    EndLw();
    ForgetMemInput();
}

// The whole buffer when nothing is loaded, because the length is then 0.
int LwRoomBelowFile(void)
{
    if (gIITLoadBuffer == nullptr)
        return 0;
    return gIITLoadBufferSize - (int)gDecompMemInput.length;
}

// Streams from the open file instead of the load buffer; the file stays open until LwFileClose.
int LwFileOpen(const char* path)
{
    LwFileClose();
    gDecompInput = path != nullptr ? U_FILE_pfOpenInPlaceWithin(path) : nullptr;
    if (gDecompInput == nullptr)
        return 0;
    if (JP2_Decompress_Start(&gLwHandle, Lw_Malloc, 0, Lw_Free, 0, Lw_Decomp_Read, 0) != 0) {
        LwFileClose();
        return 0;
    }
    return 1;
}

// Returns fclose's result, or 0 when no file was open.
int LwFileClose(void)
{
    EndLw();
    int rc = 0;
    if (gDecompInput != nullptr)
        rc = std::fclose(gDecompInput);
    gDecompInput = nullptr;
    return rc;
}

// On any failed query the session is ended and the memory input forgotten, so the caller must
// reopen; *info is only written on success.
int LwGetInfo(Jp2Info* info)
{
    Jp2Info i{};
    const bool ok = gLwHandle != nullptr && Query(gLwHandle, JP2_PROP_WIDTH, &i.width) &&
                    Query(gLwHandle, JP2_PROP_HEIGHT, &i.height) &&
                    Query(gLwHandle, JP2_PROP_COMPONENTS, &i.components) &&
                    Query(gLwHandle, JP2_PROP_BITS, &i.bitsPerSample) &&
                    Query(gLwHandle, JP2_PROP_SIGNED, &i.signFlag) &&
                    Query(gLwHandle, JP2_PROP_COLOUR, &i.colourCode) &&
                    Query(gLwHandle, JP2_PROP_TILES, &i.tileCount) && Query(gLwHandle, JP2_PROP_LEVELS, &i.levels);
    bool tiles = ok;
    // A tile count of 0 is taken as one tile covering the whole image.
    if (ok && i.tileCount == 0) {
        i.tileCount = 1;
        i.tileWidth = i.width;
        i.tileHeight = i.height;
    } else if (ok) {
        tiles = Query(gLwHandle, JP2_PROP_TILE_WIDTH, &i.tileWidth) &&
                Query(gLwHandle, JP2_PROP_TILE_HEIGHT, &i.tileHeight);
    }
    if (!tiles) {
        EndLw();
        ForgetMemInput();
        return 0;
    }
    *info = i;
    return 1;
}

// Only 8-bit greyscale or RGB passes; any sign flag other than 1 counts as unsigned.
int LwCompatible(const Jp2Info* info)
{
    return info->bitsPerSample == 8 && info->signFlag != 1 &&
           (info->colourCode == JP2_COLOUR_GREY || info->colourCode == JP2_COLOUR_RGB);
}

// The size check is done in 64 bits so large dimensions cannot overflow. The region's right and
// bottom are left + width and top + height. A factor below 1 is sent as 1. Any failure ends the
// session.
int LwDecompress(ItlImage* out, const ItlRect* region, int factor)
{
    if (gLwHandle == nullptr)
        return 0;
    // Kept global because the decoder writes through its address during JP2_Decompress_Region.
    gLwOutput = Jp2Output{out->width, out->height, out->depth, out->data};
    const bool ok =
        out->data != nullptr && (U64)out->width * out->height * out->depth <= out->imageSize &&
        JP2_Decompress_SetProp(gLwHandle, JP2_PROP_WRITE_PARAM, (long)&gLwOutput) == 0 &&
        JP2_Decompress_SetProp(gLwHandle, JP2_PROP_WRITE_CALLBACK, (long)&Lw_Decomp_Write) == 0 &&
        JP2_Decompress_SetProp(gLwHandle, JP2_PROP_REDUCTION, factor < 1 ? 1 : factor) == 0 &&
        JP2_Decompress_Region(gLwHandle, region->left, (long)region->left + region->width, region->top,
                              (long)region->top + region->height) == 0;
    if (!ok) {
        EndLw();
        ForgetMemInput();
        return 0;
    }
    return 1;
}

// Ends any earlier session, then reads only the size and component count; the session stays open
// for Jp2_Levels and Jp2_GetImage. A negative size is stored as 0.
int Jp2_DecodeImage(const U8* data, int size, int* width, int* height)
{
    if (gLuraDecompHandle != nullptr)
        JP2_Decompress_End(gLuraDecompHandle);
    gLuraDecompHandle = nullptr;
    // Only the pointer is stored, so the caller's bytes must stay valid until Jp2_GetImage.
    gLuraDecompInput = Jp2MemInput{size > 0 ? size : 0, data};
    int w = 0, h = 0, c = 0;
    if (JP2_Decompress_Start(&gLuraDecompHandle, Lura_Malloc, 0, Lura_Free, 0, Lura_Decomp_Read,
                             (long)&gLuraDecompInput) != 0 ||
        !Query(gLuraDecompHandle, JP2_PROP_COMPONENTS, &c) || !Query(gLuraDecompHandle, JP2_PROP_HEIGHT, &h) ||
        !Query(gLuraDecompHandle, JP2_PROP_WIDTH, &w)) {
        if (gLuraDecompHandle != nullptr)
            JP2_Decompress_End(gLuraDecompHandle);
        gLuraDecompHandle = nullptr;
        return 0;
    }
    gLuraDecompOutput = LuraOutput{nullptr, w, h, c};
    *width = w;
    *height = h;
    return 1;
}

// 0 when no session is open or the query fails.
int Jp2_Levels(void)
{
    int levels = 0;
    return gLuraDecompHandle != nullptr && Query(gLuraDecompHandle, JP2_PROP_LEVELS, &levels) ? levels : 0;
}

// With a factor above 1 the output size is rounded up: a width of 1001 at factor 4 becomes 251.
int Jp2_GetImage(U8* out, int factor)
{
    if (gLuraDecompHandle == nullptr)
        return 0;
    gLuraDecompOutput.data = out;
    bool ok = out != nullptr;
    if (ok && factor != 1) {
        ok = factor > 1 && JP2_Decompress_SetProp(gLuraDecompHandle, JP2_PROP_REDUCTION, factor) == 0;
        gLuraDecompOutput.width = (gLuraDecompOutput.width + factor - 1) / factor;
        gLuraDecompOutput.height = (gLuraDecompOutput.height + factor - 1) / factor;
    }
    ok = ok && JP2_Decompress_SetProp(gLuraDecompHandle, JP2_PROP_WRITE_PARAM, (long)&gLuraDecompOutput) == 0 &&
         JP2_Decompress_SetProp(gLuraDecompHandle, JP2_PROP_WRITE_CALLBACK, (long)&Lura_Decomp_Write) == 0 &&
         JP2_Decompress_Image(gLuraDecompHandle) == 0;
    // Ends the session whatever the outcome, so each Jp2_DecodeImage allows one Jp2_GetImage.
    JP2_Decompress_End(gLuraDecompHandle);
    gLuraDecompHandle = nullptr;
    return ok ? 1 : 0;
}

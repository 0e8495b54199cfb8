// The JPEG 2000 decoder interface over OpenJPEG. OpenJPEG decodes an area of a
// multi-tile image once per codec, so every area opens its own codec on the
// stream; the handle keeps the stream's reader and the header's properties.
#include "imagery/jp2.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Holds one open image. Start fills the reader, the length and the header fields; SetProp changes
// the settings; each Decode call reads all of them and opens its own session.
struct JP2Decoder {
    JP2_Callback_Read read;
    long readParam;
    // Found by StreamLength probing the reader, not told by the caller; Read, Skip and Seek never
    // go past it.
    long length;
    // True only when the first 12 bytes match the JP2 signature box. It selects the codec and
    // makes the box walkers look for boxes; otherwise the stream is a bare codestream.
    bool jp2;
    // Header.
    U32 x0, y0, x1, y1;
    // Precision and signedness come from component 0 only.
    U32 components, bits, sign;
    U32 colour;
    // Tiles is 0 when one tile covers the whole image; tileW and tileH are then the image size.
    U32 tiles, tileW, tileH;
    U32 levels; // decomposition levels: the largest reduction is 2^levels
    // Settings.
    U32 reduction = 0; // log2 of the factor
    // Decode refuses with JP2_ERR_ARGUMENT while this is null.
    JP2_Callback_Write write = nullptr;
    long writeParam = 0;
};

namespace {

// A cursor for each session, so sessions on the same handle never move each other's position.
struct StreamPos {
    JP2Decoder* d;
    long pos;
};

// (OPJ_SIZE_T)-1 tells OpenJPEG the stream has ended. A request is cut to what remains: length
// 100, pos 90, n 64 gives want 10.
OPJ_SIZE_T Read(void* buf, OPJ_SIZE_T n, void* ud)
{
    StreamPos* s = (StreamPos*)ud;
    if (s->pos >= s->d->length)
        return (OPJ_SIZE_T)-1;
    const long want = (long)std::min<OPJ_SIZE_T>(n, (OPJ_SIZE_T)(s->d->length - s->pos));
    const long got = s->d->read((U8*)buf, s->pos, want, s->d->readParam);
    if (got <= 0)
        return (OPJ_SIZE_T)-1;
    s->pos += got;
    return (OPJ_SIZE_T)got;
}

// The target is clamped to [0, length] and the distance actually moved is returned: pos 90, n 20,
// length 100 moves 10.
OPJ_OFF_T Skip(OPJ_OFF_T n, void* ud)
{
    StreamPos* s = (StreamPos*)ud;
    const long to = (long)std::clamp<OPJ_OFF_T>(s->pos + n, 0, s->d->length);
    const OPJ_OFF_T moved = to - s->pos;
    s->pos = to;
    return moved;
}

// An absolute position; length itself is allowed and means the end.
OPJ_BOOL Seek(OPJ_OFF_T n, void* ud)
{
    StreamPos* s = (StreamPos*)ud;
    if (n < 0 || n > s->d->length)
        return OPJ_FALSE;
    s->pos = (long)n;
    return OPJ_TRUE;
}

// Discards every OpenJPEG message so nothing is printed.
void Quiet(const char*, void*) {}

// The stream's length found through the read callback alone.
long StreamLength(JP2_Callback_Read read, long param)
{
    U8 b;
    // Probes single bytes at offsets 0, 1, 3, 7 and so on, doubling hi until a read fails or hi
    // reaches 2^40, then bisects. For 100 bytes, offset 127 fails, leaving lo 64, hi 128, and the
    // bisection ends at 100. This relies on a one-byte read returning 1 only inside the stream; an
    // unreadable first byte gives 0.
    long lo = 0, hi = 1;
    while (hi < (1L << 40) && read(&b, hi - 1, 1, param) == 1) {
        lo = hi;
        hi *= 2;
    }
    // lo bytes are there, hi are not.
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        if (read(&b, mid - 1, 1, param) == 1)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The destructor frees only what was made, image first, then stream, then codec. Any early return
// in Open or Decode therefore cleans up.
struct Session {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    StreamPos pos;
    ~Session()
    {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

// Starts a fresh codec and stream at offset 0 and reads the header into s->image. It returns false
// on any failure and leaves freeing to the Session.
bool Open(JP2Decoder* d, Session* s)
{
    s->pos = StreamPos{d, 0};
    s->codec = opj_create_decompress(d->jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (s->codec == nullptr)
        return false;
    opj_set_error_handler(s->codec, Quiet, nullptr);
    opj_set_warning_handler(s->codec, Quiet, nullptr);
    opj_set_info_handler(s->codec, Quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    if (!opj_setup_decoder(s->codec, &p))
        return false;
    // A 64 KiB buffer; OPJ_TRUE makes it an input stream.
    s->stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    if (s->stream == nullptr)
        return false;
    opj_stream_set_user_data(s->stream, &s->pos, nullptr);
    opj_stream_set_user_data_length(s->stream, (OPJ_UINT64)d->length);
    opj_stream_set_read_function(s->stream, Read);
    opj_stream_set_skip_function(s->stream, Skip);
    opj_stream_set_seek_function(s->stream, Seek);
    // The header must give at least one component; later code reads comps[0].
    return opj_read_header(s->stream, s->codec, &s->image) && s->image != nullptr && s->image->numcomps > 0;
}

// Box and marker fields are big-endian.
U32 Be32(const U8* p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }

// The enumerated colour space of the JP2 header's colour box; 0 for any other colour method.
U32 Jp2EnumeratedColour(const JP2Decoder* d)
{
    // Walks boxes from the start, at most 64. jp2h is entered by narrowing end to it and stepping
    // over only its 8-byte header, so its child boxes come next. A length of 0 means the box runs
    // to the end.
    S64 at = 0, end = d->length;
    for (int boxes = 0; boxes < 64 && at + 8 <= end; boxes++) {
        U8 h[8];
        if (d->read(h, (long)at, 8, d->readParam) != 8)
            return 0;
        S64 len = Be32(h);
        const U32 type = Be32(h + 4);
        if (len == 0)
            len = end - at;
        if (len < 8) // extended lengths do not occur before the codestream
            return 0;
        if (type == 0x6A703268) { // "jp2h": look inside
            end = std::min(end, at + len);
            at += 8;
            continue;
        }
        if (type == 0x636F6C72) { // "colr"
            U8 c[7];
            // The colr contents are method, precedence and approximation bytes, then a 4-byte
            // enumerated value. Only method 1 carries that value; any other method gives 0.
            if (len < 15 || d->read(c, (long)at + 8, 7, d->readParam) != 7 || c[0] != 1)
                return 0;
            return Be32(c + 3);
        }
        if (type == 0x6A703263) // "jp2c"
            return 0;
        at += len;
    }
    return 0;
}

// Where the codestream starts: 0 for a bare one, else the contents of the
// "jp2c" box; -1 when there is none.
S64 CodestreamStart(const JP2Decoder* d)
{
    if (!d->jp2)
        return 0;
    S64 at = 0;
    // Walks at most 256 boxes. An extended length moves the contents to offset 16. The start
    // returned is just past the jp2c box's own header.
    for (int boxes = 0; boxes < 256 && at + 8 <= d->length; boxes++) {
        U8 h[16];
        if (d->read(h, (long)at, 8, d->readParam) != 8)
            return -1;
        S64 len = Be32(h), head = 8;
        if (len == 1) { // a 64-bit length follows
            if (d->read(h + 8, (long)at + 8, 8, d->readParam) != 8)
                return -1;
            len = (S64)(((U64)Be32(h + 8) << 32) | Be32(h + 12));
            head = 16;
        } else if (len == 0) {
            len = d->length - at;
        }
        if (Be32(h + 4) == 0x6A703263) // "jp2c"
            return at + head;
        // Also stops the walk on a box that cannot advance, or one that runs past the stream.
        if (len < head || len > d->length - at)
            return -1;
        at += len;
    }
    return -1;
}

// The decoder takes memory for every tile and component a header claims
// before it reads a sample: a claim beyond what a card picture has is refused
// from the size marker alone. False also when there is no size marker to read.
bool SizeClaimFits(const JP2Decoder* d)
{
    // Reads the SOC marker, then SIZ with Xsiz at 8, Ysiz 12, tile sizes at 24 and 28, tile
    // origins at 32 and 36, and Csiz at 40. This happens before OpenJPEG allocates anything.
    const S64 at = CodestreamStart(d);
    U8 siz[42];
    if (at < 0 || at + (S64)sizeof siz > d->length || d->read(siz, (long)at, sizeof siz, d->readParam) != sizeof siz)
        return false;
    if (siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF || siz[3] != 0x51)
        return false;
    const U64 x1 = Be32(siz + 8), y1 = Be32(siz + 12);
    const U64 tw = Be32(siz + 24), th = Be32(siz + 28), tx0 = Be32(siz + 32), ty0 = Be32(siz + 36);
    const U32 components = (U32)siz[40] << 8 | siz[41];
    if (components > JP2_MAX_COMPONENTS)
        return false;
    // Sizes the decoder itself refuses are left to it.
    if (tw == 0 || th == 0 || x1 <= tx0 || y1 <= ty0)
        return true;
    // The tile count is the tile columns times the tile rows, each rounded up. For x1 1000, tw
    // 256, y1 700, th 256 and zero origins, that is 4 x 3 = 12 tiles.
    return ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th) <= JP2_MAX_TILES;
}

U32 ColourCode(const JP2Decoder* d, U32 mct)
{
    // A bare codestream has no colour box, so its colour follows the multi-component transform
    // flag.
    if (!d->jp2)
        return mct ? JP2_COLOUR_RGB : JP2_COLOUR_GREY;
    switch (Jp2EnumeratedColour(d)) {
    case 16: return JP2_COLOUR_RGB;
    case 17: return JP2_COLOUR_GREY;
    case 18: return JP2_COLOUR_YCC;
    default: return 0;
    }
}

// Decodes [rx0, rx1) x [ry0, ry1) of the reference grid at the handle's reduction
// and hands the samples out through the line callback.
long Decode(JP2Decoder* d, U32 rx0, U32 ry0, U32 rx1, U32 ry1)
{
    if (d->write == nullptr)
        return JP2_ERR_ARGUMENT;
    // The sample budget is the area plus one whole tile, each side divided by f plus one, times
    // components. With f 2 and a 100 x 50 area of 3 components that is 51 x 26 x 3 = 3978; a 256 x
    // 256 tile adds 129 x 129 x 3 = 49923.
    const U64 f = 1ull << d->reduction;
    const U64 samples = ((rx1 - rx0) / f + 1) * ((ry1 - ry0) / f + 1) * d->components;
    const U64 tileSamples = ((U64)d->tileW / f + 1) * ((U64)d->tileH / f + 1) * d->components;
    if (samples + tileSamples > JP2_MAX_DECODE_SAMPLES)
        return JP2_ERR_MEMORY;
    Session s;
    // A new session on every call, since a codec decodes one area once.
    if (!Open(d, &s))
        return JP2_ERR_FORMAT;
    // The reduction is set before the area, which is given in reference-grid coordinates.
    if (!opj_set_decoded_resolution_factor(s.codec, d->reduction) ||
        !opj_set_decode_area(s.codec, s.image, (OPJ_INT32)rx0, (OPJ_INT32)ry0, (OPJ_INT32)rx1, (OPJ_INT32)ry1) ||
        !opj_decode(s.codec, s.stream, s.image) || !opj_end_decompress(s.codec, s.stream))
        return JP2_ERR_DECODE;
    std::vector<U8> row;
    for (U32 c = 0; c < s.image->numcomps; c++) {
        const opj_image_comp_t& comp = s.image->comps[c];
        if (comp.data == nullptr)
            return JP2_ERR_DECODE;
        // Precisions above 8 are shifted down: for 12 bits the shift is 4, so 4095 becomes 255.
        // Signed samples are first offset by half their range, so 8-bit -128..127 becomes 0..255.
        // Lower precisions are not scaled up.
        const int shift = comp.prec > 8 ? (int)comp.prec - 8 : 0;
        const int offset = comp.sgnd ? 1 << (comp.prec - 1) : 0;
        row.resize(comp.w);
        for (U32 y = 0; y < comp.h; y++) {
            const OPJ_INT32* in = comp.data + (size_t)y * comp.w;
            for (U32 x = 0; x < comp.w; x++)
                row[x] = (U8)std::clamp((in[x] + offset) >> shift, 0, 255);
            // Rows are written one component at a time, top to bottom; y counts from the top of
            // the decoded area. A nonzero return stops everything.
            if (comp.w > 0 && d->write(row.data(), (short)c, y, 0, comp.w, d->writeParam) != 0)
                return JP2_ERR_WRITE;
        }
    }
    return JP2_OK;
}

} // namespace

// The allocator callbacks and their parameters are ignored. *handle stays null on every failure,
// and the unique_ptr frees the decoder on each early return.
long JP2_Decompress_Start(JP2_Decomp_Handle* handle, JP2_Callback_Malloc, long, JP2_Callback_Free, long,
                          JP2_Callback_Read pfnRead, long readParam)
{
    *handle = nullptr;
    if (pfnRead == nullptr)
        return JP2_ERR_ARGUMENT;
    auto d = std::make_unique<JP2Decoder>();
    d->read = pfnRead;
    d->readParam = readParam;
    d->length = StreamLength(pfnRead, readParam);
    U8 sig[12] = {};
    if (d->length < 12 || pfnRead(sig, 0, 12, readParam) != 12)
        return JP2_ERR_FORMAT;
    static const U8 kJp2[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const U8 kJ2k[4] = {0xFF, 0x4F, 0xFF, 0x51};
    if (std::memcmp(sig, kJp2, 12) == 0)
        d->jp2 = true;
    else if (std::memcmp(sig, kJ2k, 4) != 0)
        return JP2_ERR_FORMAT;
    // Refuses oversized tile or component claims before OpenJPEG allocates for them.
    if (!SizeClaimFits(d.get()))
        return JP2_ERR_MEMORY;
    Session s;
    if (!Open(d.get(), &s))
        return JP2_ERR_FORMAT;
    // Supplies the tile grid, the transform flag and each component's resolution count.
    opj_codestream_info_v2_t* info = opj_get_cstr_info(s.codec);
    if (info == nullptr)
        return JP2_ERR_FORMAT;
    const opj_image_t* im = s.image;
    d->x0 = im->x0;
    d->y0 = im->y0;
    d->x1 = im->x1;
    d->y1 = im->y1;
    d->components = im->numcomps;
    d->bits = im->comps[0].prec;
    d->sign = im->comps[0].sgnd;
    const U32 mct = info->m_default_tile_info.mct;
    // Components may have fewer levels than the first: the reduction is bounded by the fewest.
    d->levels = 0;
    if (const opj_tccp_info_t* tccp = info->m_default_tile_info.tccp_info) {
        d->levels = tccp[0].numresolutions - 1;
        for (U32 c = 1; c < im->numcomps; c++)
            d->levels = std::min<U32>(d->levels, tccp[c].numresolutions - 1);
    }
    // One tile that covers the whole image counts as untiled.
    const bool single = info->tw * info->th == 1 && info->tx0 <= im->x0 && info->ty0 <= im->y0 &&
                        info->tx0 + info->tdx >= im->x1 && info->ty0 + info->tdy >= im->y1;
    d->tiles = single ? 0 : info->tw * info->th;
    d->tileW = single ? im->x1 - im->x0 : info->tdx;
    d->tileH = single ? im->y1 - im->y0 : info->tdy;
    d->colour = ColourCode(d.get(), mct);
    opj_destroy_cstr_info(&info);
    // An empty image is refused only after the header has been read.
    if (d->x1 <= d->x0 || d->y1 <= d->y0)
        return JP2_ERR_FORMAT;
    *handle = d.release();
    // From here the caller owns the handle and frees it with JP2_Decompress_End.
    return JP2_OK;
}

long JP2_Decompress_GetProp(JP2_Decomp_Handle d, int property, unsigned long* value, long, long)
{
    if (d == nullptr || value == nullptr)
        return JP2_ERR_ARGUMENT;
    switch (property) {
    // Width and height are of the full image, whatever reduction is set.
    case JP2_PROP_WIDTH: *value = d->x1 - d->x0; break;
    case JP2_PROP_HEIGHT: *value = d->y1 - d->y0; break;
    case JP2_PROP_COMPONENTS: *value = d->components; break;
    case JP2_PROP_BITS: *value = d->bits; break;
    case JP2_PROP_SIGNED: *value = d->sign; break;
    case JP2_PROP_TILE_WIDTH: *value = d->tileW; break;
    case JP2_PROP_TILE_HEIGHT: *value = d->tileH; break;
    case JP2_PROP_TILES: *value = d->tiles; break;
    case JP2_PROP_COLOUR: *value = d->colour; break;
    case JP2_PROP_LEVELS: *value = d->levels; break;
    default: return JP2_ERR_ARGUMENT;
    }
    return JP2_OK;
}

long JP2_Decompress_SetProp(JP2_Decomp_Handle d, int property, long value)
{
    if (d == nullptr)
        return JP2_ERR_ARGUMENT;
    switch (property) {
    case JP2_PROP_REDUCTION: {
        // A power of two the file's resolution levels can give.
        if (value < 1 || (value & (value - 1)) != 0)
            return JP2_ERR_ARGUMENT;
        // Only a power of two passes the test above. For 4 this loop ends at r 2; 6 was already
        // refused.
        U32 r = 0;
        while ((1L << r) < value)
            r++;
        if (r > d->levels)
            return JP2_ERR_ARGUMENT;
        d->reduction = r;
        return JP2_OK;
    }
    // The function pointer travels inside the long value.
    case JP2_PROP_WRITE_CALLBACK: d->write = (JP2_Callback_Write)value; return JP2_OK;
    case JP2_PROP_WRITE_PARAM: d->writeParam = value; return JP2_OK;
    default: return JP2_ERR_ARGUMENT;
    }
}

// Left and top are inclusive, right and bottom exclusive, all in reduced pixels. They are scaled
// by f and moved by the image origin; right and bottom are clipped to the image. With reduction 1
// and x0 0, left 10 and right 20 become rx0 20 and rx1 40.
long JP2_Decompress_Region(JP2_Decomp_Handle d, long left, long right, long top, long bottom)
{
    if (d == nullptr || left < 0 || top < 0 || right <= left || bottom <= top)
        return JP2_ERR_ARGUMENT;
    const S64 f = (S64)1 << d->reduction;
    const S64 rx0 = d->x0 + (S64)left * f, ry0 = d->y0 + (S64)top * f;
    const S64 rx1 = std::min<S64>(d->x0 + (S64)right * f, d->x1), ry1 = std::min<S64>(d->y0 + (S64)bottom * f, d->y1);
    if (rx0 >= rx1 || ry0 >= ry1)
        return JP2_ERR_ARGUMENT;
    return Decode(d, (U32)rx0, (U32)ry0, (U32)rx1, (U32)ry1);
}

long JP2_Decompress_Image(JP2_Decomp_Handle d)
{
    if (d == nullptr)
        return JP2_ERR_ARGUMENT;
    // The whole image on the reference grid, at the set reduction.
    return Decode(d, d->x0, d->y0, d->x1, d->y1);
}

long JP2_Decompress_End(JP2_Decomp_Handle d)
{
    // Frees the handle; deleting null does nothing.
    delete d;
    return JP2_OK;
}

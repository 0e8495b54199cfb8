/*
 * Builds one deterministic test picture and encodes it entirely in memory as JPEG through libjpeg,
 * as JPEG 2000 through OpenJPEG writing into a growing byte vector, or as a tiled file of per-tile
 * JPEGs behind a little-endian header and tile table. Pattern fills an interleaved buffer from
 * PatternPixel, and each Pattern* wrapper hands that buffer to the matching Encode* with the same
 * width, height and component count. EncodeTpg cuts the picture into tiles and encodes each with
 * EncodeJpeg. It can strip or share the tiles' leading JPEG bytes and can plant broken header or
 * table values on request. WriteFile puts any result on disk.
 */
#include "imgwrite_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <openjpeg.h>

namespace imgwrite {

// Worked example for a 512 x 512 picture at (300, 10): red is 300*255/511 = 149 and green is
// 10*255/511 = 4. Row 10 lies in the top 16 rows of its 256-row band, so blue is 40*(1+0) = 40. A
// width or height of 1 gives 0 on that axis instead of dividing by zero.
void PatternPixel(int x, int y, int w, int h, uint8_t rgb[3])
{
    rgb[0] = (uint8_t)(w > 1 ? x * 255 / (w - 1) : 0);
    rgb[1] = (uint8_t)(h > 1 ? y * 255 / (h - 1) : 0);
    // The tile column and row count is multiplied by 40 and wrapped mod 256, so in a large picture
    // different tiles can end up with the same blue.
    rgb[2] = (uint8_t)(y % 256 < 16 ? (40 * (x / 256 + y / 256)) % 256 : 128);
}

// The buffer is row-major and interleaved with components bytes per pixel, which is the layout
// both encoders read. It is zero-filled at creation, so with 4 components the copied RGB fills the
// first three bytes and the fourth stays 0.
Bytes Pattern(int w, int h, int components)
{
    Bytes b((size_t)w * h * components);
    uint8_t rgb[3];
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            PatternPixel(x, y, w, h, rgb);
            uint8_t* p = &b[((size_t)y * w + x) * components];
            // A grey pixel is the mean of red and green: (149+4)/2 = 76 in the example above.
            if (components == 1)
                p[0] = (uint8_t)((rgb[0] + rgb[1]) / 2);
            else
                std::memcpy(p, rgb, 3);
        }
    return b;
}

// Expects pixels to hold w*h*o.components bytes, row-major, top row first. The compressor writes
// into a buffer that libjpeg allocates, and that buffer is copied out and freed here.
Bytes EncodeJpeg(const Bytes& pixels, int w, int h, const JpegOptions& o)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With only the standard error manager installed, a libjpeg error ends the process instead of
    // returning to the caller.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg grows the output buffer itself and stores its final address and length in out and
    // size when compression finishes.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = o.components;
    c.in_color_space = o.components == 3 ? JCS_RGB : o.components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // jpeg_set_defaults picks its settings from in_color_space, so the colour space must be set
    // before this call and quality and progression only after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const size_t row = (size_t)w * o.components;
    while (c.next_scanline < c.image_height) {
        // Each scanline begins next_scanline*row bytes in; for example, row 2 of a 100-pixel RGB
        // picture starts at byte 600.
        JSAMPROW line = (JSAMPROW)&pixels[c.next_scanline * row];
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // out comes from libjpeg's allocator, so it is released with free once its bytes have been
    // copied into the vector.
    Bytes b(out, out + size);
    free(out);
    return b;
}

Bytes PatternJpeg(int w, int h, const JpegOptions& o) { return EncodeJpeg(Pattern(w, h, o.components), w, h, o); }

namespace {

// Write state for the OpenJPEG stream: the target vector and the current position, which a seek
// may move backwards to rewrite earlier bytes.
struct MemOut {
    Bytes* b;
    size_t pos = 0;
};
// Writes at pos and grows the vector as needed, so a write after a backward seek overwrites in
// place. It always reports all n bytes as written.
OPJ_SIZE_T Write(void* buf, OPJ_SIZE_T n, void* ud)
{
    MemOut* m = (MemOut*)ud;
    if (m->b->size() < m->pos + n)
        m->b->resize(m->pos + n);
    std::memcpy(m->b->data() + m->pos, buf, n);
    m->pos += n;
    return n;
}
// Moves forward n bytes and zero-fills any new space, so skipped regions read as zeros until they
// are written.
OPJ_OFF_T Skip(OPJ_OFF_T n, void* ud)
{
    MemOut* m = (MemOut*)ud;
    m->pos += (size_t)n;
    if (m->b->size() < m->pos)
        m->b->resize(m->pos);
    return n;
}
// Absolute seek; moving past the end zero-extends the vector so that a later write lands at the
// requested offset.
OPJ_BOOL Seek(OPJ_OFF_T n, void* ud)
{
    MemOut* m = (MemOut*)ud;
    m->pos = (size_t)n;
    if (m->b->size() < m->pos)
        m->b->resize(m->pos);
    return OPJ_TRUE;
}

} // namespace

// Expects 8-bit interleaved samples, w*h*o.components bytes. Each component is scaled to
// o.precision bits and optionally made signed before a lossless single-layer encode. Throws
// std::runtime_error if any encoder stage fails; all OpenJPEG objects are already freed by then.
Bytes EncodeJp2(const Bytes& pixels, int w, int h, const Jp2Options& o)
{
    std::vector<opj_image_cmptparm_t> cp(o.components);
    for (auto& c : cp) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = (OPJ_UINT32)w;
        c.h = (OPJ_UINT32)h;
        c.prec = (OPJ_UINT32)o.precision;
        c.sgnd = o.sign ? 1 : 0;
    }
    // Three components are tagged sRGB and any other count grey. The image area is then set to the
    // whole picture with its origin at (0, 0).
    opj_image_t* im = opj_image_create((OPJ_UINT32)o.components, cp.data(),
                                       o.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    im->x0 = im->y0 = 0;
    im->x1 = (OPJ_UINT32)w;
    im->y1 = (OPJ_UINT32)h;
    // OpenJPEG keeps each component in its own plane, so this loop de-interleaves: sample i of
    // component k is read from byte i*components + k.
    for (int k = 0; k < o.components; k++)
        for (size_t i = 0; i < (size_t)w * h; i++) {
            int v = pixels[i * o.components + k];
            // Worked example with precision 12 and sign set: 200 shifts to 3200, then 2048 is
            // subtracted, which stores 1152.
            if (o.precision > 8)
                v <<= o.precision - 8;
            if (o.sign)
                v -= 1 << (o.precision - 1);
            im->comps[k].data[i] = v;
        }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0; // lossless
    p.cp_disto_alloc = 1;
    // The encoder needs every tile at least 2^levels pixels on each side.
    int levels = o.levels, side = std::min(w, h);
    if (o.tileW > 0)
        side = std::min({side, o.tileW, o.tileH});
    // Example: a 100 x 100 picture with o.levels 5 keeps 5 levels, since 32 <= 100, giving 6
    // resolutions. With 16 x 16 tiles the side is 16, so 5 drops to 4 and there are 5 resolutions.
    while (levels > 0 && (1 << levels) > side)
        levels--;
    p.numresolution = levels + 1;
    p.tcp_mct = o.components == 3 ? 1 : 0;
    if (o.tileW > 0) {
        p.tile_size_on = OPJ_TRUE;
        p.cp_tdx = o.tileW;
        p.cp_tdy = o.tileH;
    }
    // o.codestream chooses a bare J2K codestream; otherwise the output is a JP2 file with boxes.
    opj_codec_t* codec = opj_create_compress(o.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    Bytes out;
    MemOut m{&out};
    // The stream writes through Write, Skip and Seek into out. m is a local that outlives the
    // stream, and the stream owns none of it because no free function is given.
    opj_stream_t* s = opj_stream_default_create(OPJ_FALSE);
    opj_stream_set_user_data(s, &m, nullptr);
    opj_stream_set_write_function(s, Write);
    opj_stream_set_skip_function(s, Skip);
    opj_stream_set_seek_function(s, Seek);
    // The && chain stops at the first failing stage. Cleanup still runs for every object before
    // the result is checked.
    const bool ok = opj_setup_encoder(codec, &p, im) && opj_start_compress(codec, im, s) && opj_encode(codec, s) &&
                    opj_end_compress(codec, s);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    opj_image_destroy(im);
    if (!ok)
        throw std::runtime_error("JPEG 2000 encoding failed");
    // Looks for a colr box whose method byte, 4 bytes after the type, is 1 (enumerated). The
    // 4-byte big-endian colour space field then occupies bytes i+7 to i+10, and its low byte is
    // replaced. The bound i+11 < size keeps byte i+10 inside the buffer. Only the first match is
    // patched.
    if (o.sycc)
        for (size_t i = 0; i + 11 < out.size(); i++)
            if (std::memcmp(&out[i], "colr", 4) == 0 && out[i + 4] == 1) {
                out[i + 10] = 18; // enumerated colour space, low byte
                break;
            }
    return out;
}

Bytes PatternJp2(int w, int h, const Jp2Options& o) { return EncodeJp2(Pattern(w, h, o.components), w, h, o); }

namespace {

// Writes v as 4 little-endian bytes at offset at; the vector must already be long enough.
void Put32(Bytes& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

// Offset of the first start-of-frame marker: what precedes it is shared by every tile.
size_t FrameStart(const Bytes& j)
{
    // The scan starts after the 2-byte start-of-image marker and stops at 0xFFC0 or 0xFFC2, the
    // baseline and progressive start-of-frame markers.
    for (size_t i = 2; i + 1 < j.size(); i++)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2))
            return i;
    // Without a frame marker only the start-of-image bytes count as shared.
    return 2;
}

bool Contains(const std::vector<int>& v, int x)
{
    for (int e : v)
        if (e == x)
            return true;
    return false;
}

} // namespace

// File layout: a 52-byte header, then the shared JPEG prefix in Explicit mode, then 24 bytes per
// tile (x, y, width, height, data offset, data size), then each tile's data. Tiles are numbered
// row by row. An empty tile keeps zero offset and size.
Bytes EncodeTpg(const Bytes& rgb, int w, int h, const TpgOptions& o)
{
    const int T = o.tileSize;
    // Tile counts round up. Example: 600 x 300 with T 256 gives 3 x 2 tiles, and the last column
    // is 600-512 = 88 wide and the last row 300-256 = 44 high.
    const int tx = (w + T - 1) / T, ty = (h + T - 1) / T;
    std::vector<Bytes> tiles;
    for (int r = 0; r < ty; r++)
        for (int c = 0; c < tx; c++) {
            // The tile's top-left pixel in rgb is at row r*T + y, column c*T. Each tile row is
            // copied with one memcpy of tw*3 bytes.
            const int tw = std::min(T, w - c * T), th = std::min(T, h - r * T);
            Bytes px((size_t)tw * th * 3);
            for (int y = 0; y < th; y++)
                std::memcpy(&px[(size_t)y * tw * 3], &rgb[(((size_t)(r * T + y)) * w + c * T) * 3], (size_t)tw * 3);
            tiles.push_back(EncodeJpeg(px, tw, th, JpegOptions{o.quality, false, 3}));
        }
    Bytes common;
    size_t cut = 0;
    // BuiltIn drops the first 10 bytes of every tile. Explicit drops everything before the first
    // tile's frame marker and stores that prefix once. Complete keeps each tile whole.
    if (o.mode == TpgHeaderMode::BuiltIn)
        cut = 10;
    else if (o.mode == TpgHeaderMode::Explicit) {
        // Only tile 0 is examined, so the cut assumes every tile's JPEG has the same bytes before
        // its frame.
        cut = FrameStart(tiles[0]);
        common.assign(tiles[0].begin(), tiles[0].begin() + (long)cut);
    }
    // Header fields: magic at 0, tile size at 8, width and height at 20 and 24, tile counts at 28
    // and 32, table offset at 36, shared prefix offset at 40, cut length at 44. Bytes 12 to 19 and
    // 48 to 51 stay zero.
    Bytes f(52, 0);
    std::memcpy(&f[0], o.magic.data(), std::min<size_t>(8, o.magic.size()));
    // A nonzero force value is written in place of the real tile size or count, while the table
    // and tile data still follow the real T, tx and ty.
    Put32(f, 8, o.forceTileSize ? o.forceTileSize : T);
    Put32(f, 20, w);
    Put32(f, 24, h);
    Put32(f, 28, o.forceTilesX ? o.forceTilesX : tx);
    Put32(f, 32, o.forceTilesY ? o.forceTilesY : ty);
    // The shared prefix, when present, sits right after the 52-byte header; otherwise its offset
    // field stays 0.
    size_t commonAt = 0;
    if (!common.empty()) {
        commonAt = f.size();
        f.resize(commonAt + common.size());
        std::memcpy(f.data() + commonAt, common.data(), common.size());
    }
    Put32(f, 40, (int32_t)commonAt);
    // Outside Complete mode this field records how many leading bytes each tile lost.
    Put32(f, 44, o.mode == TpgHeaderMode::Complete ? 0 : (int32_t)cut);
    const size_t table = f.size();
    Put32(f, 36, (int32_t)table);
    // The table is zero-filled here and each tile's entry is filled in by the loop. An entry whose
    // data is skipped keeps offset and size 0.
    f.resize(table + tiles.size() * 24);
    for (int i = 0; i < (int)tiles.size(); i++) {
        const int c = i % tx, r = i / tx;
        const size_t e = table + (size_t)i * 24;
        Put32(f, e, c * T);
        Put32(f, e + 4, r * T);
        Put32(f, e + 8, std::min(T, w - c * T));
        Put32(f, e + 12, std::min(T, h - r * T));
        // Position and size are written even for an empty tile; only its offset, size and data are
        // left out.
        if (Contains(o.emptyTiles, i))
            continue;
        Put32(f, e + 16, (int32_t)f.size());
        // The offset is taken before the insert, so it points at the tile's first kept byte; the
        // size excludes the cut bytes.
        Put32(f, e + 20, (int32_t)(tiles[i].size() - cut));
        f.insert(f.end(), tiles[i].begin() + (long)cut, tiles[i].end());
        // The real data is still appended, and only the table entry is overwritten afterwards.
        if (i == o.badTile)
            Put32(f, e + 16, 0x7FFFFF00);
        if (i == o.oversizeTile)
            Put32(f, e + 20, T * T * 3);
    }
    // The file ends 12 bytes into the first table entry, which drops that entry's size fields,
    // every later entry, and all tile data.
    if (o.truncateTable)
        f.resize(table + 12);
    return f;
}

Bytes PatternTpg(int w, int h, const TpgOptions& o) { return EncodeTpg(Pattern(w, h, 3), w, h, o); }

// Returns true only when every byte was written and fclose succeeded. fclose flushes buffered
// output, so it can fail after fwrite succeeded.
bool WriteFile(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace imgwrite

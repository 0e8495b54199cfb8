// Tile data laid out byte by byte at the card format's offsets.
#pragma once
#include "dds_files.h"

#include <zlib.h>

namespace ddsfiles {

// One entry of the stage table, four values written into a 28-byte record at offsets 0, 8, 12 and
// 20 (see Build).
struct Stage {
    S32 first1, count1, first2, count2;
};

// The settings of one tile. Each field has a default that makes a well-formed tile, so a test
// changes only the field it is about and calls Build.
struct Dam {
    double minH = -5, maxH = 40;
    S32 corner[4][2] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}}; // A B C D
    float cornerH[4] = {1, 2, 3, 4};
    U16 norm[4] = {11, 12, 13, 14};
    U16 gridSize = 33;
    U8 levels = 10;
    U8 normalFlag = 0;
    U16 blocks0 = 2, blocks1 = 1;
    U16 blockSize = 64;
    U8 flags = DAM_BLOCKS_COMPRESSED;
    // One stage, covering blocks 0..1 and block 2, which matches the default blocks0 = 2 and
    // blocks1 = 1. Only the stage count at 127 is written when stageTable is false.
    std::vector<Stage> stages{{0, 2, 2, 1}};
    bool stageTable = true;
    // Auxiliary entries: type and, for type 1, the four water levels.
    struct Aux {
        U32 type;
        S32 level[4];
    };
    std::vector<Aux> aux;
    // When 0 or more, this many blocks go into the offset table of variable-size blocks, while the
    // counts at 116 and 118 still say blocks0 and blocks1. This lets a table disagree with the
    // header. The fixed form ignores it.
    S32 blockCountOverride = -1;
    std::vector<std::vector<U8>> blockBytes; // per block, in place of the filler
    // Rasters: with `rasters` set the descriptor block describes these
    // payloads, placed after everything else; otherwise it holds 136..191.
    struct Payload {
        std::vector<U8> bytes;
        U16 side = 0;
        U16 codec = 0;
    };
    bool rasters = false;
    Payload rgb, height, shade;
    std::vector<U8> valid; // compressed validity map
    float hmin = 0, hmax = 0;
    // The number of bytes dropped from the end of the built tile, for a tile cut short.
    size_t cut = 0;

    // Block b's uncompressed bytes: the matching blockBytes entry if there is one (padded or cut
    // to blockSize when blocks are fixed-size), else the filler pattern.
    std::vector<U8> Content(int b) const
    {
        if ((size_t)b < blockBytes.size()) {
            std::vector<U8> v = blockBytes[(size_t)b];
            if (flags & DAM_BLOCKS_FIXED)
                v.resize(blockSize);
            return v;
        }
        return Block(b, blockSize);
    }

    // The byte at i is b * 31 + i / 4, truncated to 8 bits. For example, block 1 starts 31 31 31
    // 31 32, so blocks differ from each other and runs of four repeat inside a block.
    static std::vector<U8> Block(int b, int size)
    {
        std::vector<U8> v((size_t)size);
        for (int i = 0; i < size; ++i)
            v[(size_t)i] = (U8)(b * 31 + i / 4);
        return v;
    }

    // The tile's bytes, to be placed at `base` in its file.
    std::vector<U8> Build() const
    {
        Bytes d;
        d.Put<double>(40, minH);
        d.Put<double>(48, maxH);
        for (int c = 0; c < 4; ++c) {
            d.Put<S32>((size_t)(56 + 12 * c), corner[c][0]);
            d.Put<S32>((size_t)(60 + 12 * c), corner[c][1]);
            d.Put<float>((size_t)(64 + 12 * c), cornerH[c]);
            d.Put<U16>((size_t)(108 + 2 * c), norm[c]);
        }
        d.Put<U16>(104, gridSize);
        d.Put<U8>(106, levels);
        d.Put<U8>(107, normalFlag);
        d.Put<U16>(116, blocks0);
        d.Put<U16>(118, blocks1);
        d.Put<U16>(124, blockSize);
        d.Put<U8>(126, flags);
        d.Put<U8>(127, (U8)stages.size());
        // Bytes 136..191 carry their own offsets as values, unless `rasters` zeroes them later.
        for (int i = 136; i < 192; ++i)
            d.Put<U8>((size_t)i, (U8)i);
        // The parts follow one after another from 192. `at` is the end of what has been laid out
        // so far, and each part's start is written into its header field.
        size_t at = 192;
        if (stageTable && !stages.empty()) {
            d.Put<S32>(128, (S32)at);
            for (const Stage& s : stages) {
                d.Put<S32>(at, s.first1);
                d.Put<S32>(at + 8, s.count1);
                d.Put<S32>(at + 12, s.first2);
                d.Put<S32>(at + 20, s.count2);
                at += 28;
            }
        }
        const int blocks = blocks0 + blocks1;
        // The block data starts here whatever form it takes; with the defaults that is 192 + 28 =
        // 220.
        d.Put<S32>(120, (S32)at);
        // Fixed-size form: one S32 pointing just past itself, then every block's blockSize bytes
        // back to back, with no compression even when DAM_BLOCKS_COMPRESSED is set too.
        if (flags & DAM_BLOCKS_FIXED) {
            d.Put<S32>(at, (S32)(at + 4));
            at += 4;
            for (int b = 0; b < blocks; ++b) {
                const std::vector<U8> v = Content(b);
                d.b.insert(d.b.end(), v.begin(), v.end());
            }
            at = d.b.size();
        } else {
            // Variable-size form: n + 1 offsets, measured from the tile's start, then the blocks.
            // Entry b + 1 minus entry b is block b's stored length. With the defaults the table
            // sits at 220..235, so the first block starts at 236.
            const int n = blockCountOverride >= 0 ? blockCountOverride : blocks;
            const size_t table = at;
            at += 4 * (size_t)(n + 1);
            d.b.resize(at);
            for (int b = 0; b <= n; ++b) {
                d.Put<S32>(table + 4 * (size_t)b, (S32)at);
                if (b == n)
                    break;
                std::vector<U8> v = Content(b);
                // zlib at level 9. The block's stored length is the deflated size, not blockSize.
                if (flags & DAM_BLOCKS_COMPRESSED) {
                    uLongf len = compressBound((uLong)v.size());
                    std::vector<U8> z(len);
                    compress2(z.data(), &len, v.data(), (uLong)v.size(), 9);
                    z.resize(len);
                    v = z;
                }
                d.b.insert(d.b.end(), v.begin(), v.end());
                at = d.b.size();
            }
        }
        // Aux: a count, then 12-byte entries, each holding the type and, 4 bytes further on, the
        // offset of its 16-byte record of four levels. The records follow the entries, and the
        // levels are written for every type. The start of the aux section goes into 132.
        if (!aux.empty()) {
            d.Put<S32>(132, (S32)at);
            d.Put<U32>(at, (U32)aux.size());
            size_t rec = at + 4 + 12 * aux.size();
            for (size_t i = 0; i < aux.size(); ++i) {
                d.Put<U32>(at + 4 + 12 * i, aux[i].type);
                d.Put<U32>(at + 8 + 12 * i, (U32)rec);
                for (int k = 0; k < 4; ++k)
                    d.Put<S32>(rec + 4 * (size_t)k, aux[i].level[k]);
                rec += 16;
            }
        }
        // The descriptor block is cleared first, so a payload left empty keeps a zero offset and
        // size. Each one present is appended at the current end, and its offset and size go into
        // the two fields given.
        if (rasters) {
            for (int i = 136; i < 192; ++i)
                d.Put<U8>((size_t)i, 0);
            auto place = [&](const std::vector<U8>& bytes, size_t offsetAt, size_t sizeAt) {
                if (bytes.empty())
                    return;
                d.Put<U32>(offsetAt, (U32)d.b.size());
                d.Put<U32>(sizeAt, (U32)bytes.size());
                d.b.insert(d.b.end(), bytes.begin(), bytes.end());
            };
            place(rgb.bytes, 136, 140);
            d.Put<U16>(144, rgb.side);
            d.Put<U16>(146, rgb.codec);
            place(valid, 148, 152);
            place(height.bytes, 156, 160);
            d.Put<U16>(164, height.side);
            d.Put<U16>(166, height.codec);
            d.Put<float>(168, hmin);
            d.Put<float>(172, hmax);
            place(shade.bytes, 180, 184);
            d.Put<U16>(188, shade.side);
            d.Put<U16>(190, shade.codec);
        }
        // The cut is taken after everything is placed, so it can fall in the rasters, the aux or
        // the blocks, whichever comes last.
        d.b.resize(d.b.size() - cut);
        return d.b;
    }
};

} // namespace ddsfiles

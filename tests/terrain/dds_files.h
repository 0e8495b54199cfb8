// Descriptors laid out byte by byte at the card format's offsets.
#pragma once
#include "kernel/l_types.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ddsfiles {

struct Bytes {
    std::vector<U8> b;
    template <class T> void Put(size_t at, T v)
    {
        if (b.size() < at + sizeof v)
            b.resize(at + sizeof v);
        std::memcpy(&b[at], &v, sizeof v);
    }
    void Text(size_t at, const std::string& s, size_t room)
    {
        if (b.size() < at + room)
            b.resize(at + room);
        std::memcpy(&b[at], s.data(), std::min(room, s.size()));
    }
};

struct Rect {
    double w, s, e, n;
};

struct TileSpec {
    std::string name;
    Rect r;
    U16 supertile = 0;
    S32 offset = 0;
};

struct SuperSpec {
    std::string name;
    Rect r;
    U16 a;
    U16 count;
    S32 b = 0;
};

// A descriptor laid out at the byte offsets of the card format.
struct Dds {
    std::string magic = "DNV200a0";
    Rect world{1000, 2000, 1400, 2400};
    double ox = 1000, oy = 2000, resolution = 2.0;
    S32 tileCount = INT32_MIN; // INT32_MIN: the number of tiles given
    U16 cols = 0, rows = 0;
    std::vector<TileSpec> tiles;
    std::vector<SuperSpec> supers;
    size_t cut = 0; // bytes dropped from the end

    std::vector<U8> Build() const
    {
        Bytes d;
        const S32 n = (S32)tiles.size();
        const S32 tileTab = 112, locTab = tileTab + n * 80, superTab = locTab + n * 8;
        d.Put<double>(8, world.w);
        d.Put<double>(16, world.s);
        d.Put<double>(24, world.e);
        d.Put<double>(32, world.n);
        d.Text(40, magic, 8);
        d.Put<double>(48, ox);
        d.Put<double>(56, oy);
        d.Put<float>(64, -10.0f);
        d.Put<float>(68, 50.0f);
        d.Put<double>(80, resolution);
        d.Put<S32>(88, tileCount != INT32_MIN ? tileCount : n);
        d.Put<U16>(96, cols);
        d.Put<U16>(98, rows);
        d.Put<S32>(100, tileTab);
        d.Put<S32>(104, locTab);
        d.Put<S32>(108, superTab);
        for (S32 i = 0; i < n; ++i) {
            const TileSpec& t = tiles[(size_t)i];
            const size_t at = (size_t)(tileTab + i * 80);
            d.Text(at, t.name, 16);
            d.Put<double>(at + 24, t.r.w);
            d.Put<double>(at + 32, t.r.s);
            d.Put<double>(at + 40, t.r.e);
            d.Put<double>(at + 48, t.r.n);
            d.Put<float>(at + 56, 1.0f);
            d.Put<float>(at + 60, 9.0f);
            d.Put<double>(at + 64, 4.0);
            d.Put<U16>(at + 72, 33);
            d.Put<U16>(at + 74, 2);
            d.Put<U16>((size_t)(locTab + i * 8) + 2, t.supertile);
            d.Put<S32>((size_t)(locTab + i * 8) + 4, t.offset);
        }
        for (size_t i = 0; i < supers.size(); ++i) {
            const SuperSpec& s = supers[i];
            const size_t at = (size_t)superTab + i * 64;
            d.Put<double>(at + 8, s.r.w);
            d.Put<double>(at + 16, s.r.s);
            d.Put<double>(at + 24, s.r.e);
            d.Put<double>(at + 32, s.r.n);
            d.Text(at + 40, s.name, 8);
            d.Put<U16>(at + 56, s.a);
            d.Put<U16>(at + 58, s.count);
            d.Put<S32>(at + 60, s.b);
        }
        d.b.resize(std::max<size_t>(112, d.b.size()));
        d.b.resize(d.b.size() - cut);
        return d.b;
    }
};

// Four tiles of 100 x 100 in a row of two by two, dataset coordinates.
inline Dds Plain()
{
    Dds d;
    d.tiles = {{"t00", {0, 0, 100, 100}},
               {"t10", {100, 0, 200, 100}},
               {"t01", {0, 100, 100, 200}},
               {"t11", {100, 100, 200, 200}}};
    return d;
}

// The same tiles in two supertiles (columns 2, rows 1), the second listed first.
inline Dds Super()
{
    Dds d = Plain();
    d.cols = 2;
    d.rows = 1;
    d.tiles[0].supertile = 1;
    d.tiles[2].supertile = 1;
    d.tiles[1].supertile = 0;
    d.tiles[3].supertile = 0;
    for (int i = 0; i < 4; ++i)
        d.tiles[(size_t)i].offset = 5000 * (i + 1);
    // Tiles in a supertile are consecutive: reorder to east pair then west pair.
    std::swap(d.tiles[0], d.tiles[1]);
    std::swap(d.tiles[2], d.tiles[3]);
    std::swap(d.tiles[1], d.tiles[2]);
    // Now: 0 t10, 1 t11, 2 t00, 3 t01.
    d.supers = {{"EASTHALF", {100, 0, 200, 200}, 0, 2}, {"west", {0, 0, 100, 200}, 1, 2, 1}};
    return d;
}

} // namespace ddsfiles

// Fixture files of the imagery tests, written into one temporary folder.
#pragma once
#include "imgwrite_fixtures.h"
#include "kernel/l_types.h"
#include "support/t_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace imagerytest {

// This process's folder, taken away when it exits.
inline const std::string& Dir()
{
    static const std::string d = [] {
        const std::string p = tsupport::ProcessTempDir() + "imagery";
        mkdir(p.c_str(), 0700);
        return p;
    }();
    return d;
}

inline std::string Write(const std::string& name, const imgwrite::Bytes& b)
{
    const std::string p = Dir() + "/" + name;
    imgwrite::WriteFile(p, b);
    return p;
}

// A bitmap the test owns, filled with one byte value.
struct Bitmap {
    std::vector<U8> bytes;
    ItlImage im;
    Bitmap(int w, int h, int depth, U8 fill = 0) : bytes((size_t)w * h * depth, fill)
    {
        im = ItlImage{bytes.data(), w, h, depth, (unsigned)bytes.size()};
    }
    const U8* At(int x, int y) const { return &bytes[((size_t)y * im.width + x) * im.depth]; }
    U16 Word(int x, int y) const { return (U16)(At(x, y)[0] | At(x, y)[1] << 8); }
};

// A decoded pixel near the pattern's pixel (JPEG is lossy).
inline bool NearPattern(const U8* rgb, int x, int y, int w, int h, int tol = 14)
{
    U8 want[3];
    imgwrite::PatternPixel(x, y, w, h, want);
    for (int k = 0; k < 3; k++)
        if (std::abs(rgb[k] - want[k]) > tol)
            return false;
    return true;
}

// The same for an RGB565 pixel.
inline bool NearPattern565(U16 v, int x, int y, int w, int h, int tol = 16)
{
    const U8 rgb[3] = {(U8)((v >> 11) << 3), (U8)(((v >> 5) & 63) << 2), (U8)((v & 31) << 3)};
    return NearPattern(rgb, x, y, w, h, tol);
}

} // namespace imagerytest

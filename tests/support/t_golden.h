// A page compared with its reference picture, golden/<name>.png in the
// folder of the test source that asks. TARROW_UPDATE_GOLDEN=1 rewrites the
// references instead of comparing.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/g_bitmap.h"
#include "support/t_support.h"

namespace tsupport {

inline std::string GoldenPath(const char* sourceFile, const std::string& name)
{
    const std::string here = SourceFile(sourceFile);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

// Top row first, each 5-6-5 pixel widened to 8-8-8 by repeating its high bits.
inline std::vector<png_byte> GoldenRgb(const BITMAP& bm)
{
    std::vector<png_byte> out;
    for (int y = (int)bm.pixels_high - 1; y >= 0; y--)
        for (int x = 0; x < (int)bm.pixels_wide; x++) {
            const COLOR v = *G_BITMAP_pcolLogical(&bm, x, y);
            const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    return out;
}

// A PNG file as 8-bit RGB rows, top first; empty when it cannot be read.
inline std::vector<png_byte> ReadPngRgb(const std::string& path, unsigned* width, unsigned* height)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, want.data(), 0, nullptr))
        return {};
    *width = img.width;
    *height = img.height;
    return want;
}

// RGB rows, top first, are the reference at `path` (also while the
// references are being rewritten: then any picture is).
inline bool RgbIsGolden(const std::vector<png_byte>& got, unsigned width, unsigned height, const std::string& path)
{
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr)
        return true;
    unsigned w = 0, h = 0;
    return ReadPngRgb(path, &w, &h) == got && w == width && h == height;
}

// RGB rows, top first, against the reference at `path`; a picture that
// differs is left to look at as <name>_got.png in the working folder (the
// test's build folder under ctest), not among the temporary files.
inline void ExpectRgbMatchesGolden(const std::vector<png_byte>& got, unsigned width, unsigned height,
                                   const std::string& path, const std::string& name)
{
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = width;
        img.height = height;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
        return;
    }
    unsigned w = 0, h = 0;
    const std::vector<png_byte> want = ReadPngRgb(path, &w, &h);
    ASSERT_FALSE(want.empty()) << path;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(want.size(), got.size());
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    if (diff == 0)
        return;
    const std::string mine = std::filesystem::current_path().string() + "/" + name + "_got.png";
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = width;
    out.height = height;
    out.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&out, mine.c_str(), 0, got.data(), 0, nullptr);
    ADD_FAILURE() << name << ": " << diff << " bytes differ from its reference (this run's picture: " << mine << ")";
}

inline void ExpectMatchesGolden(const BITMAP& bm, const std::string& path, const std::string& name)
{
    ExpectRgbMatchesGolden(GoldenRgb(bm), (unsigned)bm.pixels_wide, (unsigned)bm.pixels_high, path, name);
}

} // namespace tsupport

/*
 * Parses an icon-atlas block laid out as the theme name index, an icon count, a table of 24-byte
 * TextureInfo entries and then the PNG bytes. tableFits guards every accessor, so a count that is
 * negative or runs past the data gives no entries and no PNG. createIcons must run before
 * GetIconAt returns anything: it decodes the PNG to RGBA once, then copies each entry's rectangle
 * into its own buffer, flipped vertically, and points an ICON at that buffer.
 */
#include "basemap/zuz_texture_map_block.h"

#include <png.h>

#include <cstring>

namespace Quillon {

namespace {
// Theme name index at offset 0 and icon count at offset 4.
constexpr size_t kHeadBytes = 8;
// An atlas holds a few dozen small icons; anything far larger is damage.
constexpr Int64 kMaxAtlasPixels = Int64(4096) * 4096;

// -1 for a block too short for the count, which tableFits then rejects.
Int32 rawCount(const std::vector<byte>& data)
{
    if (data.size() < kHeadBytes)
        return -1;
    Int32 v;
    std::memcpy(&v, data.data() + 4, 4);
    return v;
}

bool tableFits(const std::vector<byte>& data)
{
    Int32 count = rawCount(data);
    // The UInt64 product keeps a huge count from wrapping past the size check.
    return count >= 0 && kHeadBytes + sizeof(TextureInfo) * static_cast<UInt64>(count) <= data.size();
}

bool rectInside(const TextureInfo& t, Int64 imageWidth, Int64 imageHeight)
{
    // Int64 sums keep OriginX + Width from overflowing Int32 before the comparison.
    if (t.OriginX < 0 || t.OriginY < 0 || t.Width <= 0 || t.Height <= 0)
        return false;
    return Int64(t.OriginX) + t.Width <= imageWidth && Int64(t.OriginY) + t.Height <= imageHeight;
}

// The decoder's input: the PNG bytes of the block and not one byte past them.
// The libpng simplified reader serves them itself and keeps its error
// recovery inside the library, so no read callback of ours (and no longjmp
// through C++ frames) is needed.
bool CReadPngFromInput(png_image* image, const byte* png, size_t size)
{
    return size != 0 && png_image_begin_read_from_memory(image, png, size) != 0;
}

ZuzStatus decodeRgba(const byte* png, size_t size, std::vector<byte>* pixels, Int64* width, Int64* height)
{
    png_image image;
    // The simplified libpng API requires a zeroed png_image with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!CReadPngFromInput(&image, png, size))
        return ZuzStatus::Error(std::string("cannot read texture map PNG: ") + image.message);
    // The format reported is the PNG's own, so only images stored as RGBA are accepted.
    if (image.format != PNG_FORMAT_RGBA) {
        png_image_free(&image);
        return ZuzStatus::Error("Texture map not in RGBA");
    }
    // Rejects a zero or oversized image before the pixel buffer is allocated from its dimensions.
    if (image.width == 0 || image.height == 0 || Int64(image.width) * image.height > kMaxAtlasPixels) {
        png_image_free(&image);
        return ZuzStatus::Error("Texture map PNG too large");
    }
    pixels->assign(static_cast<size_t>(PNG_IMAGE_SIZE(image)), 0);
    // Row stride 0 asks for packed rows, top row first, which the copy in createIcons assumes.
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
        std::string text = std::string("cannot read texture map PNG: ") + image.message;
        png_image_free(&image);
        return ZuzStatus::Error(text);
    }
    *width = image.width;
    *height = image.height;
    return ZuzStatus::Ok();
}
} // namespace

UInt32 ZuzTextureMapBlock::ThemeNameIndex() const
{
    if (data.size() < 4)
        return 0xFFFFFFFF;
    UInt32 v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

int ZuzTextureMapBlock::Count() const { return tableFits(data) ? rawCount(data) : 0; }

bool ZuzTextureMapBlock::AtIndex(int i, TextureInfo* out) const
{
    if (i < 0 || i >= Count())
        return false;
    std::memcpy(out, data.data() + kHeadBytes + sizeof(TextureInfo) * static_cast<size_t>(i), sizeof *out);
    return true;
}

const byte* ZuzTextureMapBlock::Png() const
{
    if (!tableFits(data))
        return nullptr;
    return data.data() + kHeadBytes + sizeof(TextureInfo) * static_cast<size_t>(rawCount(data));
}

size_t ZuzTextureMapBlock::PngSize() const
{
    if (!tableFits(data))
        return 0;
    return data.size() - kHeadBytes - sizeof(TextureInfo) * static_cast<size_t>(rawCount(data));
}

ZuzStatus ZuzTextureMapBlock::createIcons()
{
    // Cleared first, so after a failed decode GetIconAt returns NULL for every index.
    icons.clear();
    pixels.clear();
    if (!tableFits(data))
        return ZuzStatus::Error("Texture map icon table beyond its block");
    std::vector<byte> atlas;
    Int64 width = 0, height = 0;
    ZUZ_TRY(decodeRgba(Png(), PngSize(), &atlas, &width, &height));

    int count = Count();
    // Entries skipped below keep a zeroed ICON, whose NULL pBitmap is what GetIconAt tests.
    icons.assign(static_cast<size_t>(count), ICON{});
    pixels.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        TextureInfo t;
        AtIndex(i, &t);
        if (!rectInside(t, width, height))
            continue;
        size_t rowBytes = static_cast<size_t>(t.Width) * 4;
        std::vector<byte>& out = pixels[static_cast<size_t>(i)];
        out.resize(rowBytes * static_cast<size_t>(t.Height));
        // Icons keep their bottom row first.
        for (Int32 r = 0; r < t.Height; r++) {
            // Byte offset of row r of the rectangle: ((OriginY + r) * width + OriginX) * 4; with
            // Height 3, atlas row OriginY lands in output row 2.
            const byte* src = atlas.data() + (static_cast<size_t>(t.OriginY + r) * static_cast<size_t>(width) +
                                              static_cast<size_t>(t.OriginX)) * 4;
            std::memcpy(out.data() + static_cast<size_t>(t.Height - 1 - r) * rowBytes, src, rowBytes);
        }
        // pixels was sized before the loop and is not resized after it, so pBitmap stays valid
        // until the next createIcons.
        ICON& icon = icons[static_cast<size_t>(i)];
        icon.pBitmap = out.data();
        icon.pMask = nullptr;
        icon.nWidth = t.Width;
        icon.nHeight = t.Height;
        icon.eCompression = ICON_PNG_IMAGE32;
        icon.u32DataBytes = static_cast<U32>(out.size());
        icon.u32MaskBytes = 0;
    }
    return ZuzStatus::Ok();
}

ICON* ZuzTextureMapBlock::GetIconAt(int i)
{
    if (i < 0 || static_cast<size_t>(i) >= icons.size() || icons[static_cast<size_t>(i)].pBitmap == nullptr)
        return nullptr;
    return &icons[static_cast<size_t>(i)];
}

const ICON* ZuzTextureMapBlock::GetIconAt(int i) const
{
    // The non-const overload changes nothing, so the cast only shares its checks.
    return const_cast<ZuzTextureMapBlock*>(this)->GetIconAt(i);
}

} // namespace Quillon

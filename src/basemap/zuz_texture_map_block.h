// A theme's icon atlas: an icon table over one RGBA PNG holding all icons side
// by side, decoded into ICON records.
#pragma once
#include <vector>

#include "basemap/zuz_block.h"
#include "graphics/g_icon.h"

namespace Quillon {

struct TextureMapHeader {
    UInt32 ThemeNameIndex;
};

struct TextureInfo {
    Int32 OriginX; // left column in the PNG
    Int32 OriginY; // top row, counted from the top of the PNG
    Int32 Width;
    Int32 Height;
    float DeltaX; // anchor offset in pixels
    float DeltaY;
};
static_assert(sizeof(TextureInfo) == 24, "texture info layout");

class ZuzTextureMapBlock : public ZuzBlock {
public:
    ZuzTextureMapBlock() = default;
    ~ZuzTextureMapBlock() override = default;
    // The icons point into pixel buffers of their own block.
    ZuzTextureMapBlock(const ZuzTextureMapBlock&) = delete;
    ZuzTextureMapBlock& operator=(const ZuzTextureMapBlock&) = delete;

    // 0xFFFFFFFF for a block too short to name one.
    UInt32 ThemeNameIndex() const;
    // The icon count; 0 when the icon table does not fit the block.
    int Count() const;
    // Entry i of the icon table; false outside it.
    bool AtIndex(int i, TextureInfo* out) const;
    // The PNG bytes after the icon table.
    const byte* Png() const;
    size_t PngSize() const;

    // Decodes the PNG into one icon per table entry (RGBA, bottom row first).
    // An entry whose rectangle is not inside the image gets no icon.
    ZuzStatus createIcons();
    // Icon i; NULL outside the table, before decoding, or for an entry that
    // got no icon.
    ICON* GetIconAt(int i);
    const ICON* GetIconAt(int i) const;

private:
    std::vector<ICON> icons;
    std::vector<std::vector<byte>> pixels; // one buffer per icon, behind icons[i].pBitmap
};

} // namespace Quillon

/*
 * Reads a colour table laid out as a 4-byte theme name index followed by 4-byte colours, and
 * converts entries to RGB565.
 */
#include "basemap/zuz_color_table_block.h"

#include <cstring>

namespace Quillon {

UInt32 ZuzColorTableBlock::ThemeNameIndex() const
{
    if (data.size() < 4)
        return 0xFFFFFFFF;
    UInt32 v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

int ZuzColorTableBlock::Count() const
{
    // Example: 12 bytes of data hold the name index and 2 colours.
    return data.size() < 4 ? 0 : static_cast<int>(data.size() / 4 - 1);
}

ZuzStatus ZuzColorTableBlock::AtIndex(int i, UInt32* out) const
{
    if (i < 0 || i >= Count())
        return ZuzStatus::Error("Invalid color table index " + std::to_string(i));
    std::memcpy(out, data.data() + 4 + 4 * static_cast<size_t>(i), 4);
    return ZuzStatus::Ok();
}

COLOR ZuzColorTableBlock::ColorOrZero(int i) const
{
    UInt32 rgb;
    // A valid black entry also gives 0, so 0 alone does not show that the index was outside the
    // table.
    if (i < 0 || i >= Count() || !AtIndex(i, &rgb).ok())
        return 0;
    return ToRGB565(rgb);
}

COLOR ZuzColorTableBlock::ToRGB565(UInt32 rgb)
{
    // Example: 0x00FF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
    return static_cast<COLOR>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

} // namespace Quillon

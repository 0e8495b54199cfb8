// A theme's colour table: 0x00RRGGBB colours named by index.
#pragma once
#include "basemap/zuz_block.h"
#include "graphics/g_bitmap.h"

namespace Quillon {

class ZuzColorTableBlock : public ZuzBlock {
public:
    // 0xFFFFFFFF for a block without data.
    UInt32 ThemeNameIndex() const;
    int Count() const;
    // Colour i as stored; "Invalid color table index i" outside 0..Count()-1.
    ZuzStatus AtIndex(int i, UInt32* out) const;
    // Colour i as RGB565; 0 outside the table.
    COLOR ColorOrZero(int i) const;
    // Keeps the top 5, 6 and 5 bits of red, green and blue.
    static COLOR ToRGB565(UInt32 rgb);
};

} // namespace Quillon

// Line definitions: colour, width and casing of line objects. One block per file.
#pragma once
#include "basemap/zuz_block.h"

namespace Quillon {

struct ZuzLineDefinitionBlockHeader {
    Int32 HeaderSize;
    Int32 DefinitionSize;
};

struct ZuzLineDefinition {
    Int32 TextIndex;
    Int32 ColorIndex;
    Int32 Thickness; // pixels
    Int32 BackgroundColorIndex; // casing drawn beneath the line
    Int32 BackgroundThickness;
};
static_assert(sizeof(ZuzLineDefinition) == 20, "line definition layout");

class ZuzLineDefinitionBlock : public ZuzBlock {
public:
    Int32 HeaderSize() const;
    Int32 DefinitionSize() const;
    // (data size - HeaderSize) / DefinitionSize; 0 when HeaderSize is below 8
    // or beyond the data, or DefinitionSize is below 20.
    int Count() const;
    // The first 20 bytes of entry i; false outside 0..Count()-1.
    bool AtIndex(int i, ZuzLineDefinition* out) const;
};

} // namespace Quillon

// Area definitions: fill colour and label of area objects. One block per file.
#pragma once
#include "basemap/zuz_block.h"

namespace Quillon {

struct ZuzAreaDefinition {
    Int32 TextIndex;
    Int32 ColorIndex;
};
static_assert(sizeof(ZuzAreaDefinition) == 8, "area definition layout");

class ZuzAreaDefinitionBlock : public ZuzBlock {
public:
    // Entries after the 8-byte head; 0 for a shorter block.
    int Count() const;
    // Entry i; false outside 0..Count()-1.
    bool AtIndex(int i, ZuzAreaDefinition* out) const;
};

} // namespace Quillon

// Point definitions: the label and icon of point objects. One block per file.
#pragma once
#include "basemap/zuz_block.h"

namespace Quillon {

struct ZuzPointDefinition {
    Int32 TextIndex; // text definition of the label; -1 none
    Int32 IconIndex; // icon of the texture map; -1 none
    Int32 Flags;
    // Label and icon are placed or dropped together.
    bool LinkTextAndIcon() const { return (Flags & 0x10) != 0; }
};
static_assert(sizeof(ZuzPointDefinition) == 12, "point definition layout");

class ZuzPointDefinitionBlock : public ZuzBlock {
public:
    // Entries after the 8-byte head; 0 for a shorter block.
    int Count() const;
    // Entry i; false outside 0..Count()-1.
    bool AtIndex(int i, ZuzPointDefinition* out) const;
};

} // namespace Quillon

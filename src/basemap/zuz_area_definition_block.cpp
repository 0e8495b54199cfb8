/*
 * Reads fixed 8-byte area definitions that follow an 8-byte head in the block's data.
 */
#include "basemap/zuz_area_definition_block.h"

#include <cstring>

namespace Quillon {

int ZuzAreaDefinitionBlock::Count() const
{
    // Example: 24 bytes of data hold 2 entries; a partial entry at the end is not counted.
    return data.size() < 8 ? 0 : static_cast<int>((data.size() - 8) / sizeof(ZuzAreaDefinition));
}

bool ZuzAreaDefinitionBlock::AtIndex(int i, ZuzAreaDefinition* out) const
{
    if (i < 0 || i >= Count())
        return false;
    // Entry i starts at byte 8 + 8 * i.
    std::memcpy(out, data.data() + 8 + sizeof(ZuzAreaDefinition) * static_cast<size_t>(i), sizeof *out);
    return true;
}

} // namespace Quillon

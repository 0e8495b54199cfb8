/*
 * Reads fixed 12-byte point definitions that follow an 8-byte head, copying each out by index. A
 * block shorter than the head holds no entries.
 */
#include "basemap/zuz_point_definition_block.h"

#include <cstring>

namespace Quillon {

int ZuzPointDefinitionBlock::Count() const
{
    return data.size() < 8 ? 0 : static_cast<int>((data.size() - 8) / sizeof(ZuzPointDefinition));
}

bool ZuzPointDefinitionBlock::AtIndex(int i, ZuzPointDefinition* out) const
{
    if (i < 0 || i >= Count())
        return false;
    std::memcpy(out, data.data() + 8 + sizeof(ZuzPointDefinition) * static_cast<size_t>(i), sizeof *out);
    return true;
}

} // namespace Quillon

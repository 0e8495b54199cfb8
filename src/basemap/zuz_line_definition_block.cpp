#include "basemap/zuz_line_definition_block.h"

#include <cstring>

namespace Quillon {

namespace {
Int32 headField(const std::vector<byte>& data, size_t offset)
{
    if (data.size() < offset + 4)
        return 0;
    Int32 v;
    std::memcpy(&v, data.data() + offset, 4);
    return v;
}
} // namespace

Int32 ZuzLineDefinitionBlock::HeaderSize() const { return headField(data, 0); }
Int32 ZuzLineDefinitionBlock::DefinitionSize() const { return headField(data, 4); }

int ZuzLineDefinitionBlock::Count() const
{
    // The entries are laid out by the head's sizes; an entry shorter than the
    // 20 bytes read, or a head beyond the data, gives no entries.
    Int64 headerSize = HeaderSize();
    Int64 definitionSize = DefinitionSize();
    Int64 size = static_cast<Int64>(data.size());
    if (headerSize < 8 || headerSize > size || definitionSize < static_cast<Int64>(sizeof(ZuzLineDefinition)))
        return 0;
    return static_cast<int>((size - headerSize) / definitionSize);
}

bool ZuzLineDefinitionBlock::AtIndex(int i, ZuzLineDefinition* out) const
{
    if (i < 0 || i >= Count())
        return false;
    size_t at = static_cast<size_t>(HeaderSize()) + static_cast<size_t>(DefinitionSize()) * static_cast<size_t>(i);
    std::memcpy(out, data.data() + at, sizeof *out);
    return true;
}

} // namespace Quillon

/*
 * Reads the options of a vector-options block straight from its bytes. The first two 32-bit words
 * give the header size and the size of the options, and each option is a 4-byte word at header
 * size plus its own offset. Every getter goes through Field, which checks that word against both
 * sizes and the data, so a short block yields the fallback values.
 */
#include "basemap/zuz_vector_options_block.h"

#include <cstring>

namespace Quillon {

namespace {
Int32 headField(const std::vector<byte>& data, size_t offset)
{
    // A block shorter than the field reads as 0, which Field then rejects as a header size below
    // 8.
    if (data.size() < offset + 4)
        return 0;
    Int32 v;
    std::memcpy(&v, data.data() + offset, 4);
    return v;
}
} // namespace

Int32 ZuzVectorOptionsBlock::HeaderSize() const { return headField(data, 0); }
Int32 ZuzVectorOptionsBlock::VectorOptionsSize() const { return headField(data, 4); }

bool ZuzVectorOptionsBlock::OldVectorOptionsStruct() const { return VectorOptionsSize() < 16; }

bool ZuzVectorOptionsBlock::Field(int offset, UInt32* out) const
{
    Int64 headerSize = HeaderSize();
    // With VectorOptionsSize 8, offsets 0 and 4 pass and offset 8 fails, since 8 + 4 > 8.
    if (data.size() < 8 || headerSize < 8 || offset + 4 > VectorOptionsSize())
        return false;
    // Int64 keeps a header size near the Int32 maximum plus the offset from wrapping.
    Int64 at = headerSize + offset;
    if (at + 4 > static_cast<Int64>(data.size()))
        return false;
    std::memcpy(out, data.data() + at, 4);
    return true;
}

Int32 ZuzVectorOptionsBlock::BackgroundColorIndex() const
{
    UInt32 v;
    return Field(0, &v) ? static_cast<Int32>(v) : -1;
}

Int32 ZuzVectorOptionsBlock::SoundingRadius() const
{
    UInt32 v;
    return Field(4, &v) ? static_cast<Int32>(v) : 0;
}

UInt32 ZuzVectorOptionsBlock::QueryThemeName() const
{
    UInt32 v;
    return !OldVectorOptionsStruct() && Field(8, &v) ? v : 0xFFFFFFFF;
}

Int32 ZuzVectorOptionsBlock::SoundingTextIndex() const
{
    UInt32 v;
    return !OldVectorOptionsStruct() && Field(12, &v) ? static_cast<Int32>(v) : -1;
}

} // namespace Quillon

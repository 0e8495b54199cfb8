// Vector options: chart background and the sounding labels' text definition.
// The old form stops after the sounding radius.
#pragma once
#include "basemap/zuz_block.h"

namespace Quillon {

struct VectorOptionsBlockHeader {
    Int32 HeaderSize;
    Int32 VectorOptionsSize;
};

class ZuzVectorOptionsBlock : public ZuzBlock {
public:
    Int32 HeaderSize() const;
    Int32 VectorOptionsSize() const;
    // VectorOptionsSize below 16.
    bool OldVectorOptionsStruct() const;
    // Each field is read only when it lies within both VectorOptionsSize and
    // the data; otherwise the value in brackets.
    Int32 BackgroundColorIndex() const; // (-1)
    Int32 SoundingRadius() const;       // (0)
    UInt32 QueryThemeName() const;      // (0xFFFFFFFF)
    Int32 SoundingTextIndex() const;    // (-1)

private:
    // The 4 bytes at offset from HeaderSize; false when not there.
    bool Field(int offset, UInt32* out) const;
};

} // namespace Quillon

// The block: the unit of everything stored after the file header. Its data is
// inflated on reading when the block is compressed.
#pragma once
#include <unordered_set>
#include <cstddef>
#include <vector>

#include "basemap/zuz_types.h"

namespace Quillon {

// Reads n bytes from the current position of fd unless the file ends or
// fails first; returns the count read.
size_t ZuzReadFully(int fd, void* buf, size_t n);

struct ZuzBlockHeader {
    UInt16 BlockId = 0;
    UInt16 Flags = 0;
    Int32 DataSize = 0;
    Int64 NextBlockOffset = 0;

    // Reads the 16 bytes at the current position of fd.
    ZuzStatus Read(int fd);
};

class ZuzBlock {
public:
    ZuzBlock() = default;
    virtual ~ZuzBlock() = default;
    ZuzBlock(const ZuzBlock&) = default;
    ZuzBlock& operator=(const ZuzBlock&) = default;

    // Reads a header and its data from the current position of fd. The data
    // must lie within the file; compressed data is inflated.
    ZuzStatus Read(int fd);

    UInt16 ID() const { return header.BlockId; }
    bool Compressed() const { return (header.Flags & ZuzBlockFlags_Compressed) != 0; }
    UInt32 DataSize() const { return static_cast<UInt32>(data.size()); }
    const byte* Data() const { return data.data(); }
    Int64 NextBlockOffset() const { return header.NextBlockOffset; }
    const ZuzBlockHeader& Header() const { return header; }

protected:
    std::vector<byte> data;
    ZuzBlockHeader header;
};

// Bounds a walk along NextBlockOffset links: a damaged file set can link a
// chain back onto itself, which would otherwise hold the chart task forever.
class ZuzChainGuard {
public:
    // Chains hold a handful of blocks per kind; tile blocks are reached by pointers.
    static constexpr int kMaxSteps = 1 << 16;
    // Fails on an offset seen before in this walk or past kMaxSteps blocks.
    ZuzStatus Visit(Int64 offset);

private:
    std::unordered_set<Int64> seen;
};

} // namespace Quillon

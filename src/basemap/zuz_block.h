// The block: the unit of everything stored after the file header. Its data is
// inflated on reading when the block is compressed.
#pragma once
#include <unordered_set>
#include <cstddef>
#include <string>
#include <vector>

#include "basemap/zuz_types.h"
#include "basemap/zuz_util.h"

namespace Quillon {

// Reads n bytes from the current position of fd unless the file ends or
// fails first; returns the count read. A file watched as lying on a memory
// card is read on a reader thread, given up once the card's slot shows no
// card: a card read that never returns does not hold the reading task.
size_t ZuzReadFully(int fd, void* buf, size_t n);
// The same at offset; the position of fd is left alone.
size_t ZuzReadFullyAt(int fd, void* buf, size_t n, Int64 offset);
// dup(fd), watched as fd is.
int ZuzDupWatched(int fd);

// The card slot of a path on a memory card ("<device root>/mnt/mmc<n>/..."),
// -1 for any other path.
int ZuzCardSlotOf(const std::string& path);
// Reads of fd follow the card of slot (see ZuzReadFully); slot -1 ends that,
// which is done before fd is closed.
void ZuzWatchCardFile(int fd, int slot);

struct ZuzBlockHeader {
    UInt16 BlockId = 0;
    UInt16 Flags = 0;
    Int32 DataSize = 0;
    Int64 NextBlockOffset = 0;

    static constexpr size_t kSize = 16;

    // Reads the 16 bytes at the current position of fd.
    ZuzStatus Read(int fd);
    // Takes the 16 bytes at raw.
    void Parse(const byte* raw);
};

// What reading blocks one after another keeps from block to block: a buffer
// for the stored bytes and the zlib state.
struct ZuzBlockScratch {
    // The first read takes the header and this much of the data: a whole index
    // node, and most tiles.
    static constexpr size_t kReadAhead = 4096;
    // A buffer grown past this for a large block is given back after it.
    static constexpr size_t kKeepBytes = 256 * 1024;
    std::vector<byte> stored;
    ZuzInflater inflater;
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
    // The same for the block at pos of fd, a file of fileSize bytes (-1:
    // unknown, which reads nothing), leaving the position of fd alone: the
    // header and the start of the data in one read, the rest in a second.
    ZuzStatus ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch);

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

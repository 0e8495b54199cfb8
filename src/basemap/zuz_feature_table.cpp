/*
 * Reads fixed 8-byte feature records straight from a segment file, one per request. Open
 * duplicates the caller's descriptor with ZuzDupWatched and notes where the block data starts and
 * how many whole records it holds. AtIndex turns an id into a file position and reads one record,
 * and Close unregisters and closes the duplicate. A copy duplicates the descriptor again, so each
 * object closes only its own.
 */
#include "basemap/zuz_feature_table.h"

#include <unistd.h>

#include "basemap/zuz_block.h"

namespace Quillon {

ZuzFeatureTable::~ZuzFeatureTable() { Close(); }

ZuzFeatureTable::ZuzFeatureTable(const ZuzFeatureTable& other) : baseOffset(other.baseOffset), count(other.count)
{
    if (other.fileDescriptor >= 0)
        fileDescriptor = ZuzDupWatched(other.fileDescriptor);
}

ZuzFeatureTable& ZuzFeatureTable::operator=(const ZuzFeatureTable& other)
{
    if (this != &other) {
        Close();
        baseOffset = other.baseOffset;
        count = other.count;
        if (other.fileDescriptor >= 0)
            fileDescriptor = ZuzDupWatched(other.fileDescriptor);
    }
    return *this;
}

void ZuzFeatureTable::Close()
{
    if (fileDescriptor >= 0) {
        ZuzWatchCardFile(fileDescriptor, -1);
        close(fileDescriptor);
    }
    fileDescriptor = -1;
}

ZuzStatus ZuzFeatureTable::Open(int fd, Int64 position, Int64 dataSize)
{
    Close();
    fileDescriptor = ZuzDupWatched(fd);
    if (fileDescriptor < 0)
        return ZuzStatus::Error("out of file descriptors");
    baseOffset = position;
    Int64 records = dataSize > 0 ? dataSize / static_cast<Int64>(sizeof(ZuzFeature)) : 0;
    // Trailing bytes are dropped and the count is capped to UInt32: 20 bytes give 2 records.
    count = records > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<UInt32>(records);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFeatureTable::AtIndex(UInt32 id, ZuzFeature* out) const
{
    if (fileDescriptor < 0)
        return ZuzStatus::Error("can't read ZuzFeature");
    if (id >= count)
        return ZuzStatus::Error("feature id " + std::to_string(id) + " beyond the feature table");
    // Id 3 of a table at position 1000 is read from byte 1024 of the segment.
    Int64 at = baseOffset + static_cast<Int64>(sizeof(ZuzFeature)) * id;
    if (ZuzReadFullyAt(fileDescriptor, out, sizeof *out, at) != sizeof *out)
        return ZuzStatus::Error("can't read ZuzFeature");
    return ZuzStatus::Ok();
}

} // namespace Quillon

// The feature table: one 8-byte record per feature id, naming the feature's
// definition and its value record. Read from the file on each request.
#pragma once
#include "basemap/zuz_types.h"

namespace Quillon {

struct ZuzFeature {
    UInt32 VectorSourceIndex; // index into the feature definitions
    UInt32 AttributeOffset;   // start of the value record in the feature values
};
static_assert(sizeof(ZuzFeature) == 8, "feature record layout");

class ZuzFeatureTable {
public:
    ZuzFeatureTable() = default;
    ~ZuzFeatureTable();
    // A copy holds a descriptor of its own.
    ZuzFeatureTable(const ZuzFeatureTable& other);
    ZuzFeatureTable& operator=(const ZuzFeatureTable& other);

    // Opens the table whose block data (dataSize bytes) starts at position of
    // the segment file fd; the descriptor is duplicated.
    ZuzStatus Open(int fd, Int64 position, Int64 dataSize);
    // Feature id; an id beyond the table is an error.
    ZuzStatus AtIndex(UInt32 id, ZuzFeature* out) const;
    // Number of records the block holds.
    UInt32 Count() const { return count; }

private:
    void Close();

    int fileDescriptor = -1;
    Int64 baseOffset = 0;
    UInt32 count = 0;
};

} // namespace Quillon

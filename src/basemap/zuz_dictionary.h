// The string dictionary: every text of the base map stored once and named by
// its index. Entries are read from the file on each request, never loaded.
#pragma once
#include <string>

#include "basemap/zuz_types.h"

namespace Quillon {

// Character encoding of the strings; passed on unchanged.
typedef UInt16 DictionaryFlags;

enum DictionaryLanguage : UInt16 {
    DictionaryLanguage_Unknown = 0,
    DictionaryLanguage_English = 1,
    DictionaryLanguage_Any = 0xFFFF,
};

// The first 32 bytes of a dictionary block's data.
struct DictionaryHeader {
    Guid Uuid;
    Int32 Count;
    UInt16 Flags;
    UInt16 Language;
    UInt64 Reserved;
};
static_assert(sizeof(DictionaryHeader) == 32, "dictionary header layout");

class ZuzDictionary {
public:
    ZuzDictionary() = default;
    ~ZuzDictionary();
    // A copy holds a descriptor of its own.
    ZuzDictionary(const ZuzDictionary& other);
    ZuzDictionary& operator=(const ZuzDictionary& other);

    // Opens the dictionary whose block data (dataSize bytes) starts at position
    // of the segment file fd; the descriptor is duplicated.
    ZuzStatus Open(int fd, Int64 position, Int64 dataSize);
    // String index; an index at or beyond Count() or an entry outside the
    // string data is an error.
    ZuzStatus AtIndex(UInt32 index, std::string* out) const;
    Int32 Count() const { return header.Count; }
    UInt16 GetLanguage() const { return header.Language; }
    const DictionaryHeader& Header() const { return header; }

private:
    void Close();

    DictionaryHeader header = {};
    int fileDescriptor = -1;
    Int64 baseOffset = 0;    // the offset table within the segment file
    Int64 stringBytes = 0;   // bytes of string data after the offset table
};

} // namespace Quillon

#include "basemap/zuz_dictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "basemap/zuz_block.h"

namespace Quillon {

namespace {
// A full read at a position of fd; the descriptor's own position is left alone.
bool readAt(int fd, Int64 position, void* buffer, size_t size)
{
    return ZuzReadFullyAt(fd, buffer, size, position) == size;
}

// A dictionary entry is a name; anything longer is damage, not a text to load.
constexpr Int32 kMaxEntryBytes = 64 * 1024;
} // namespace

ZuzDictionary::~ZuzDictionary() { Close(); }

ZuzDictionary::ZuzDictionary(const ZuzDictionary& other)
    : header(other.header), baseOffset(other.baseOffset), stringBytes(other.stringBytes)
{
    if (other.fileDescriptor >= 0)
        fileDescriptor = ZuzDupWatched(other.fileDescriptor);
}

ZuzDictionary& ZuzDictionary::operator=(const ZuzDictionary& other)
{
    if (this != &other) {
        Close();
        header = other.header;
        baseOffset = other.baseOffset;
        stringBytes = other.stringBytes;
        if (other.fileDescriptor >= 0)
            fileDescriptor = ZuzDupWatched(other.fileDescriptor);
    }
    return *this;
}

void ZuzDictionary::Close()
{
    if (fileDescriptor >= 0) {
        ZuzWatchCardFile(fileDescriptor, -1);
        close(fileDescriptor);
    }
    fileDescriptor = -1;
}

ZuzStatus ZuzDictionary::Open(int fd, Int64 position, Int64 dataSize)
{
    Close();
    fileDescriptor = ZuzDupWatched(fd);
    if (fileDescriptor < 0)
        return ZuzStatus::Error("out of file descriptors");
    if (position < 0 || !readAt(fileDescriptor, position, &header, sizeof header))
        return ZuzStatus::Error("can't read dictionary header");
    // The block's declared size comes from the file: the bytes must really be there,
    // or every later length checked against it means nothing.
    struct stat st;
    if (fstat(fileDescriptor, &st) != 0 || dataSize < 0 || position + dataSize > static_cast<Int64>(st.st_size))
        return ZuzStatus::Error("dictionary block beyond the file");
    baseOffset = position + static_cast<Int64>(sizeof header);
    // The offset table and the strings must lie inside the block's data.
    Int64 tableBytes = 4 * (static_cast<Int64>(header.Count) + 1);
    if (header.Count < 0 || static_cast<Int64>(sizeof header) + tableBytes > dataSize)
        return ZuzStatus::Error("dictionary table beyond its block");
    stringBytes = dataSize - static_cast<Int64>(sizeof header) - tableBytes;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzDictionary::AtIndex(UInt32 index, std::string* out) const
{
    if (fileDescriptor < 0)
        return ZuzStatus::Error("dictionary not open");
    if (header.Count < 0 || index >= static_cast<UInt32>(header.Count))
        return ZuzStatus::Error("dictionary index " + std::to_string(index) + " out of range");
    Int32 start, end;
    if (!readAt(fileDescriptor, baseOffset + 4 * static_cast<Int64>(index), &start, 4))
        return ZuzStatus::Error("can't read start offset");
    if (!readAt(fileDescriptor, baseOffset + 4 * (static_cast<Int64>(index) + 1), &end, 4))
        return ZuzStatus::Error("can't read end offset");
    if (start < 0 || end < start || end > stringBytes)
        return ZuzStatus::Error("dictionary entry " + std::to_string(index) + " outside the string data");
    if (end - start > kMaxEntryBytes)
        return ZuzStatus::Error("dictionary entry " + std::to_string(index) + " too long");
    out->assign(static_cast<size_t>(end - start), '\0');
    Int64 at = baseOffset + 4 * (static_cast<Int64>(header.Count) + 1) + start;
    if (end > start && !readAt(fileDescriptor, at, out->data(), out->size()))
        return ZuzStatus::Error("can't read dictionary entry");
    return ZuzStatus::Ok();
}

} // namespace Quillon

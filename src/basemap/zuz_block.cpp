#include "basemap/zuz_block.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "basemap/zuz_util.h"

namespace Quillon {

size_t ZuzReadFully(int fd, void* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, static_cast<char*>(buf) + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

namespace {

// Bytes between the current position of fd and the end of its file; -1 when unknown.
Int64 bytesLeft(int fd)
{
    struct stat st;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || fstat(fd, &st) != 0)
        return -1;
    return st.st_size > pos ? static_cast<Int64>(st.st_size - pos) : 0;
}

template <typename T>
T fromLE(const byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof v); // the file is little-endian, like the unit
    return v;
}

} // namespace

ZuzStatus ZuzBlockHeader::Read(int fd)
{
    byte raw[16];
    if (ZuzReadFully(fd, raw, sizeof raw) != sizeof raw)
        return ZuzStatus::Error("can't read block header");
    BlockId = fromLE<UInt16>(raw);
    Flags = fromLE<UInt16>(raw + 2);
    DataSize = fromLE<Int32>(raw + 4);
    NextBlockOffset = fromLE<Int64>(raw + 8);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzBlock::Read(int fd)
{
    ZuzBlockHeader h;
    ZUZ_TRY(h.Read(fd));
    bool compressed = (h.Flags & ZuzBlockFlags_Compressed) != 0;
    // A compressed block needs at least the 4-byte field before its stream.
    if (h.DataSize < 0 || (compressed && h.DataSize < 4))
        return ZuzStatus::Error("corrupt block");
    // Never allocate more than the file can give: a damaged size would
    // otherwise ask for up to 2 GiB before the short read is noticed.
    Int64 left = bytesLeft(fd);
    if (left < 0 || h.DataSize > left)
        return ZuzStatus::Error("Can't read data");
    std::vector<byte> raw;
    raw.resize(static_cast<size_t>(h.DataSize));
    if (ZuzReadFully(fd, raw.data(), raw.size()) != raw.size())
        return ZuzStatus::Error("Can't read data");
    if (compressed) {
        std::vector<byte> inflated;
        ZUZ_TRY(Util::Decompress(raw.data() + 4, h.DataSize - 4, &inflated));
        raw.swap(inflated);
    }
    data.swap(raw);
    header = h;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzChainGuard::Visit(Int64 offset)
{
    if (static_cast<int>(seen.size()) >= kMaxSteps)
        return ZuzStatus::Error("block chain too long");
    if (!seen.insert(offset).second)
        return ZuzStatus::Error("block chain loops at " + std::to_string(offset));
    return ZuzStatus::Ok();
}

} // namespace Quillon

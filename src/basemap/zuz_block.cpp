/*
 * Reads base-map blocks, tracking descriptors that lie on a memory card in a locked table from fd
 * to slot. ZuzWatchCardFile and ZuzDupWatched maintain that table. ZuzReadFullyAt consults it once
 * per call, choosing either a card-aware read that gives up when the slot reports no card, or
 * plain pread. ZuzBlock::Read parses a 16-byte header at the current position and reads the data
 * behind it; ReadAt does the same at an offset, reusing the caller's scratch buffer and inflater
 * between blocks. Both check the declared size against the file before allocating, and they handle
 * the leading 4-byte field of compressed data differently.
 */
#include "basemap/zuz_block.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "basemap/zuz_util.h"
#include "platform/dd_sd.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace Quillon {

namespace {

std::mutex s_cardFilesLock;
// Descriptors missing from the map are read with plain pread.
std::unordered_map<int, int> s_cardFiles; // fd -> card slot

int CardSlotOfFd(int fd)
{
    std::lock_guard<std::mutex> lock(s_cardFilesLock);
    auto it = s_cardFiles.find(fd);
    return it == s_cardFiles.end() ? -1 : it->second;
}

BOOLEAN CardGone(void* pCtx)
{
    // pCtx points at the slot int owned by the ZuzReadFullyAt call that passed it.
    const int slot = *static_cast<const int*>(pCtx);
    return DD_SD_eReadCardType(static_cast<U32>(slot)) == NO_CARD_PRESENT ? TRUE : FALSE;
}

} // namespace

int ZuzCardSlotOf(const std::string& path)
{
    const std::string root = P_HOST_DeviceRoot();
    std::string rest = path;
    if (!root.empty() && rest.compare(0, root.size(), root) == 0)
        rest.erase(0, root.size());
    // Needs "/mnt/mmc", one digit, '/' and at least one more character. "/mnt/mmc1/a" (11
    // characters) gives 1, while "/mnt/mmc12/a" gives -1 because only one digit is read.
    if (rest.size() > 10 && rest.compare(0, 8, "/mnt/mmc") == 0 && isdigit(static_cast<unsigned char>(rest[8])) &&
        rest[9] == '/')
        return rest[8] - '0';
    return -1;
}

void ZuzWatchCardFile(int fd, int slot)
{
    std::lock_guard<std::mutex> lock(s_cardFilesLock);
    if (slot < 0)
        s_cardFiles.erase(fd);
    else
        s_cardFiles[fd] = slot;
}

size_t ZuzReadFullyAt(int fd, void* buf, size_t n, Int64 offset)
{
    // The slot is looked up once, so a watch changed during the read does not affect this call.
    int slot = CardSlotOfFd(fd);
    size_t got = 0;
    while (got < n) {
        const off_t at = static_cast<off_t>(offset) + static_cast<off_t>(got);
        ssize_t r = slot >= 0 ? U_FILE_nReadAtWithin(fd, static_cast<char*>(buf) + got, n - got, at, CardGone, &slot)
                              : pread(fd, static_cast<char*>(buf) + got, n - got, at);
        // A result of zero or less (end of file, an error, or a card read given up) ends the loop
        // with a short count.
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

size_t ZuzReadFully(int fd, void* buf, size_t n)
{
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    const size_t got = ZuzReadFullyAt(fd, buf, n, static_cast<Int64>(at));
    // The position advances by the bytes actually read, so after a short read fd sits just past
    // the last byte received.
    lseek(fd, at + static_cast<off_t>(got), SEEK_SET);
    return got;
}

int ZuzDupWatched(int fd)
{
    const int copy = dup(fd);
    // The copy takes the original's slot. For an unwatched original this is -1, which only erases
    // any stale entry left under the new number.
    if (copy >= 0)
        ZuzWatchCardFile(copy, CardSlotOfFd(fd));
    return copy;
}

namespace {

// Bytes between the current position of fd and the end of its file; -1 when unknown.
Int64 bytesLeft(int fd)
{
    struct stat st;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || fstat(fd, &st) != 0)
        return -1;
    // 0 when the position is at or past the end.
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
    byte raw[kSize];
    if (ZuzReadFully(fd, raw, sizeof raw) != sizeof raw)
        return ZuzStatus::Error("can't read block header");
    Parse(raw);
    return ZuzStatus::Ok();
}

void ZuzBlockHeader::Parse(const byte* raw)
{
    BlockId = fromLE<UInt16>(raw);
    Flags = fromLE<UInt16>(raw + 2);
    DataSize = fromLE<Int32>(raw + 4);
    // Layout: id at 0, flags at 2, data size at 4, next block offset at 8, 16 bytes in all.
    NextBlockOffset = fromLE<Int64>(raw + 8);
}

namespace {

// A compressed block needs at least the 4-byte field before its stream.
bool SizeIsSound(const ZuzBlockHeader& h)
{
    const bool compressed = (h.Flags & ZuzBlockFlags_Compressed) != 0;
    return h.DataSize >= 0 && (!compressed || h.DataSize >= 4);
}

} // namespace

ZuzStatus ZuzBlock::Read(int fd)
{
    ZuzBlockHeader h;
    ZUZ_TRY(h.Read(fd));
    bool compressed = (h.Flags & ZuzBlockFlags_Compressed) != 0;
    if (!SizeIsSound(h))
        return ZuzStatus::Error("corrupt block");
    // Never allocate more than the file can give: a damaged size would
    // otherwise ask for up to 2 GiB before the short read is noticed.
    Int64 left = bytesLeft(fd);
    // A block that would run past the end of the file is refused before the vector is sized.
    if (left < 0 || h.DataSize > left)
        return ZuzStatus::Error("Can't read data");
    std::vector<byte> raw;
    raw.resize(static_cast<size_t>(h.DataSize));
    if (ZuzReadFully(fd, raw.data(), raw.size()) != raw.size())
        return ZuzStatus::Error("Can't read data");
    if (compressed) {
        std::vector<byte> inflated;
        // The leading 4-byte field is skipped; only the stream after it is inflated.
        ZUZ_TRY(Util::Decompress(raw.data() + 4, h.DataSize - 4, &inflated));
        raw.swap(inflated);
    }
    data.swap(raw);
    header = h;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzBlock::ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch)
{
    std::vector<byte>& stored = scratch->stored;
    // Never asked past the file's end: a read there only costs a call that returns nothing.
    const Int64 inFile = fileSize > pos ? fileSize - pos : 0;
    // Example: in a 100000-byte file the first read at pos 0 asks for 16 + 4096 = 4112 bytes. At
    // pos 99990 it asks for only 10, which then fails the header check.
    const size_t first = static_cast<size_t>(std::min<Int64>(inFile, ZuzBlockHeader::kSize + ZuzBlockScratch::kReadAhead));
    if (stored.size() < first)
        stored.resize(ZuzBlockHeader::kSize + ZuzBlockScratch::kReadAhead);
    const size_t got = first == 0 ? 0 : ZuzReadFullyAt(fd, stored.data(), first, pos);
    if (got < ZuzBlockHeader::kSize)
        return ZuzStatus::Error("can't read block header");
    ZuzBlockHeader h;
    h.Parse(stored.data());
    if (!SizeIsSound(h))
        return ZuzStatus::Error("corrupt block");
    // The size is checked against the file before anything is allocated for it.
    if (h.DataSize > inFile - static_cast<Int64>(ZuzBlockHeader::kSize))
        return ZuzStatus::Error("Can't read data");
    const size_t total = ZuzBlockHeader::kSize + static_cast<size_t>(h.DataSize);
    // Example: a DataSize of 10000 needs 10016 bytes; after 4112 from the first read, a second
    // read fetches the other 5904 at pos + 4112.
    if (got < total) {
        stored.resize(total);
        if (ZuzReadFullyAt(fd, stored.data() + got, total - got, pos + static_cast<Int64>(got)) != total - got)
            return ZuzStatus::Error("Can't read data");
    }
    const byte* raw = stored.data() + ZuzBlockHeader::kSize;
    ZuzStatus status;
    if ((h.Flags & ZuzBlockFlags_Compressed) != 0) {
        std::vector<byte> inflated;
        // Unlike Read, this passes the leading 4-byte field to the inflater as its last argument.
        status = scratch->inflater.Inflate(raw + 4, h.DataSize - 4, &inflated, fromLE<UInt32>(raw));
        if (status.ok())
            data.swap(inflated);
    } else {
        data.assign(raw, raw + h.DataSize);
    }
    // After a failed inflate, data and header keep the previous block's values.
    if (status.ok())
        header = h;
    // Swapping with an empty vector releases the memory, which clear or resize would keep as
    // capacity.
    if (stored.capacity() > ZuzBlockScratch::kKeepBytes)
        std::vector<byte>().swap(stored);
    return status;
}

ZuzStatus ZuzChainGuard::Visit(Int64 offset)
{
    // Checked before the insert, so at most kMaxSteps distinct offsets are accepted.
    if (static_cast<int>(seen.size()) >= kMaxSteps)
        return ZuzStatus::Error("block chain too long");
    if (!seen.insert(offset).second)
        return ZuzStatus::Error("block chain loops at " + std::to_string(offset));
    return ZuzStatus::Ok();
}

} // namespace Quillon

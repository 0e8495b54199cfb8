/*
 * Buffers reads and writes of card files through one block in memory, and serves a generated PNG
 * picture as if it were a file. Two services share the BUFFERED_IO_CONTROL record: the
 * U_MMC_nBuffered* calls, where U_MMC_psBufferedOpen allocates the record and opens the file and
 * U_MMC_nBufferedClose writes what is held and frees everything, and U_MMC_bBufferedIO, where the
 * caller owns the record and the stream and drives it with INITIALIZE, BUFFERED and CLOSE
 * commands. For writing, numCount counts bytes held in the open/close service but free bytes in
 * the command service, so a record must stay with the service that set it up.
 */
#include "platform/u_mmc.h"

#include <algorithm>
#include <array>
#include <errno.h>
#include <fcntl.h>
#include <mutex>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

#include "kernel/h_memory.h"
#include "platform/p_mount.h"

namespace {

// One accepted fopen-style mode string and the U_MMC_MODE_* bits it stands for.
struct ACCESS_MODE {
    const char* pcMode;
    U8 u8Flags;
};

const ACCESS_MODE s_AccessModes[6] = {
    {"r", U_MMC_MODE_READ},
    {"rb", U_MMC_MODE_READ},
    {"w", U_MMC_MODE_WRITE},
    {"wb", U_MMC_MODE_WRITE},
    {"a", U_MMC_MODE_WRITE | U_MMC_MODE_APPEND},
    {"ab", U_MMC_MODE_WRITE | U_MMC_MODE_APPEND},
};

// The largest block the memory pools hand out.
constexpr int MAX_POOL_BUFFER = 819896;

// A record can be read from only when it was opened for reading and still has both its buffer and
// its stream.
bool Reading(const BUFFERED_IO_CONTROL* c)
{
    return c != nullptr && (c->u8ModeFlags & U_MMC_MODE_READ) && c->pcBuffer != nullptr && c->pFile != nullptr;
}

bool Writing(const BUFFERED_IO_CONTROL* c)
{
    return c != nullptr && (c->u8ModeFlags & U_MMC_MODE_WRITE) && c->pcBuffer != nullptr && c->pFile != nullptr;
}

// Size from fstat on the stream's descriptor, so it does not move the stream's position; -1 when
// fstat fails.
long FileSize(FS_FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return -1;
    return (long)st.st_size;
}

// Opens for writing with the modes the unit's files get; a link in the
// file's place is not written through.
FS_FILE* OpenForWriting(const char* name, bool append)
{
    // Without O_APPEND the position is set by the caller's fseek, which the append path needs so
    // it can rewrite the preloaded block in place.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? 0 : O_TRUNC);
    int fd = open(name, flags, 0644);
    if (fd < 0)
        return nullptr;
    FS_FILE* f = fdopen(fd, "wb");
    if (f == nullptr)
        close(fd);
    return f;
}

// The last partial block of a file that is appended to.
int PreloadTail(const char* name, char* buffer, int size)
{
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FS_FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    int got = 0;
    long len = FileSize(f);
    if (len > 0) {
        int tail = (int)(len % size);
        if (tail > 0 && fseek(f, len - tail, SEEK_SET) == 0)
            got = (int)fread(buffer, 1, (size_t)tail, f);
    }
    fclose(f);
    return got;
}

// Replaces the whole buffer with the next bytes of the stream; a return of 0 means end of file or
// a read error.
int Refill(BUFFERED_IO_CONTROL* c)
{
    size_t n = fread(c->pcBuffer, 1, (size_t)c->numBufferSize, c->pFile);
    c->pcCurrentPointer = c->pcBuffer;
    c->numCount = (int)n;
    return (int)n;
}

// A caller's buffer is never freed; only one taken from the pools here is.
void FreeBuffer(BUFFERED_IO_CONTROL* c)
{
    if (c->bAllocated && c->pcBuffer != nullptr)
        H_MEMORY_vFree(c->pcBuffer);
    c->pcBuffer = nullptr;
    c->pcCurrentPointer = nullptr;
    c->bAllocated = FALSE;
}

// Buffer of a command-driven record: the caller's, or one of ours.
bool SetUpBuffer(BUFFERED_IO_CONTROL* c, char* pData, int numByteCount)
{
    if (pData != nullptr) {
        if (numByteCount < 1)
            return false;
        c->pcBuffer = pData;
        c->numBufferSize = numByteCount;
        c->bAllocated = FALSE;
    } else {
        // A count of 0 or less with no caller buffer takes the default 4096 bytes.
        int size = numByteCount > 0 ? numByteCount : U_MMC_DEFAULT_BUFFER;
        if (size > MAX_POOL_BUFFER)
            return false;
        c->pcBuffer = (char*)H_MEMORY_pvMalloc((U32)size);
        c->numBufferSize = size;
        c->bAllocated = TRUE;
    }
    c->pcCurrentPointer = c->pcBuffer;
    return true;
}

} // namespace

BUFFERED_IO_CONTROL* U_MMC_psBufferedOpen(const char* pcName, const char* pcMode, char* pBuffer, int nBufferLength)
{
    // A buffer length of 0 selects U_MMC_DEFAULT_BUFFER; a negative length is refused.
    if (pcName == nullptr || pcMode == nullptr || nBufferLength < 0)
        return nullptr;
    U8 flags = 0;
    for (const ACCESS_MODE& m : s_AccessModes)
        if (strcmp(m.pcMode, pcMode) == 0)
            flags = m.u8Flags;
    // Unknown mode strings leave flags at 0.
    if (flags == 0)
        return nullptr;
    const int size = nBufferLength == 0 ? U_MMC_DEFAULT_BUFFER : nBufferLength;
    if (pBuffer == nullptr && size > MAX_POOL_BUFFER)
        return nullptr;
    // Refused before anything is allocated, with errno EROFS for the caller.
    if ((flags & U_MMC_MODE_WRITE) && P_MOUNT_bIsReadOnlyPath(pcName)) {
        errno = EROFS;
        return nullptr;
    }

    BUFFERED_IO_CONTROL* c = (BUFFERED_IO_CONTROL*)H_MEMORY_pvMalloc(sizeof(BUFFERED_IO_CONTROL));
    memset(c, 0, sizeof *c);
    c->u8ModeFlags = flags;
    c->numBufferSize = size;
    if (pBuffer != nullptr) {
        c->pcBuffer = pBuffer;
    } else {
        c->pcBuffer = (char*)H_MEMORY_pvMalloc((U32)size);
        c->bAllocated = TRUE;
    }
    c->pcCurrentPointer = c->pcBuffer;

    // The tail is loaded before the file is opened for writing, so the buffer starts as if those
    // bytes had just been written.
    if (flags & U_MMC_MODE_APPEND) {
        c->numCount = PreloadTail(pcName, c->pcBuffer, size);
        c->pcCurrentPointer = c->pcBuffer + c->numCount;
    }
    if (flags & U_MMC_MODE_WRITE)
        c->pFile = OpenForWriting(pcName, (flags & U_MMC_MODE_APPEND) != 0);
    else
        c->pFile = fopen(pcName, "rbe");
    if (c->pFile == nullptr) {
        FreeBuffer(c);
        H_MEMORY_vFree(c);
        return nullptr;
    }
    // Our buffer is the only one, so a device error shows at the call that met it.
    setvbuf(c->pFile, nullptr, _IONBF, 0);
    if (flags & U_MMC_MODE_APPEND) {
        // Writes start at the preloaded partial block, which is written again
        // whole, so the file grows by exactly the bytes written.
        long len = FileSize(c->pFile);
        // A file shorter than the preloaded tail changed since the preload, and the open fails
        // rather than write at the wrong place. With the example above the stream is placed at
        // 10000 - 1808 = 8192.
        if (len < c->numCount || fseek(c->pFile, len - c->numCount, SEEK_SET) != 0) {
            fclose(c->pFile);
            FreeBuffer(c);
            H_MEMORY_vFree(c);
            return nullptr;
        }
    }
    return c;
}

// Copies out of the buffer and refills it whenever it runs dry; the count comes back short only at
// end of file or on a read error, and 0 for a bad record or argument.
int U_MMC_nBufferedRead(void* pBuffer, int nSize, BUFFERED_IO_CONTROL* ctl)
{
    if (!Reading(ctl) || pBuffer == nullptr || nSize < 1)
        return 0;
    char* out = (char*)pBuffer;
    int done = 0;
    while (done < nSize) {
        if (ctl->numCount == 0 && Refill(ctl) == 0)
            break;
        int n = std::min(ctl->numCount, nSize - done);
        memcpy(out + done, ctl->pcCurrentPointer, (size_t)n);
        ctl->pcCurrentPointer += n;
        ctl->numCount -= n;
        done += n;
    }
    return done;
}

// Bytes are gathered until the buffer is full, then the whole buffer goes out in one fwrite; a
// partial last block stays held until close.
int U_MMC_nBufferedWrite(void* pBuffer, int nSize, BUFFERED_IO_CONTROL* ctl)
{
    if (!Writing(ctl) || pBuffer == nullptr || nSize < 1)
        return 0;
    const char* in = (const char*)pBuffer;
    int accepted = 0;
    while (accepted < nSize) {
        int n = std::min(ctl->numBufferSize - ctl->numCount, nSize - accepted);
        memcpy(ctl->pcCurrentPointer, in + accepted, (size_t)n);
        ctl->pcCurrentPointer += n;
        ctl->numCount += n;
        if (ctl->numCount == ctl->numBufferSize) {
            size_t w = fwrite(ctl->pcBuffer, 1, (size_t)ctl->numBufferSize, ctl->pFile);
            if (w != (size_t)ctl->numBufferSize) {
                // Not taken; the file's error flag fails the close.
                ctl->pcCurrentPointer -= n;
                ctl->numCount -= n;
                return accepted;
            }
            ctl->pcCurrentPointer = ctl->pcBuffer;
            ctl->numCount = 0;
        }
        accepted += n;
    }
    return accepted;
}

// The caller's view of the position: the stream's position less the bytes not yet handed out when
// reading, plus the bytes held when writing. After the append example, 8192 + 1808 gives the
// file's length 10000.
int U_MMC_nBufferedTell(BUFFERED_IO_CONTROL* ctl)
{
    if (ctl == nullptr || ctl->pFile == nullptr)
        return -1;
    long pos = ftell(ctl->pFile);
    if (pos < 0)
        return -1;
    if (ctl->u8ModeFlags & U_MMC_MODE_READ)
        return (int)(pos - ctl->numCount);
    return (int)(pos + ctl->numCount);
}

// Origins 0, 1 and 2 mean from the start, from the caller's position and from the end; only
// reading records seek.
int U_MMC_nBufferedSeek(BUFFERED_IO_CONTROL* ctl, int nOffset, int nOrigin)
{
    if (!Reading(ctl))
        return -1;
    const int pos = U_MMC_nBufferedTell(ctl);
    if (pos < 0)
        return -1;
    long target;
    switch (nOrigin) {
    case 0:
        target = nOffset;
        break;
    case 1:
        target = (long)pos + nOffset;
        break;
    case 2: {
        long len = FileSize(ctl->pFile);
        if (len < 0)
            return -1;
        target = len + nOffset;
        break;
    }
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    // The buffer holds the file's bytes [start, filePos).
    const long filePos = ftell(ctl->pFile);
    // Example: stream at 8192 with 4096-byte buffer, 1000 bytes handed out and 3096 left gives
    // start 4096.
    const long start = filePos - (long)(ctl->pcCurrentPointer - ctl->pcBuffer) - ctl->numCount;
    // A target inside the bytes already buffered only moves the pointer, with no file access.
    if (filePos >= 0 && target >= start && target < filePos) {
        ctl->pcCurrentPointer = ctl->pcBuffer + (target - start);
        ctl->numCount = (int)(filePos - target);
        return 0;
    }
    // Otherwise the stream is placed at the block holding the target and that block read in.
    // Example: target 5000 with 4096-byte blocks seeks to 4096 and skips r = 904 bytes.
    const long r = target % ctl->numBufferSize;
    if (fseek(ctl->pFile, target - r, SEEK_SET) != 0)
        return -1;
    const int n = Refill(ctl);
    // A target at or past the end of the file, where the block read is empty or too short, fails.
    if (n == 0 || r > n)
        return -1;
    ctl->pcCurrentPointer += r;
    ctl->numCount -= (int)r;
    return 0;
}

// Nothing is written here; held bytes go out only when the buffer fills or at close.
int U_MMC_nBufferedFlush(BUFFERED_IO_CONTROL*)
{
    return 0;
}

int U_MMC_nBufferedClose(BUFFERED_IO_CONTROL* ctl)
{
    if (ctl == nullptr)
        return -1;
    // A record without a buffer still has its stream closed and is freed, but the result is -1.
    int result = ctl->pcBuffer == nullptr ? -1 : 0;
    if (ctl->pFile != nullptr) {
        if ((ctl->u8ModeFlags & U_MMC_MODE_WRITE) && ctl->pcBuffer != nullptr) {
            if (ctl->numCount > 0 &&
                fwrite(ctl->pcBuffer, 1, (size_t)ctl->numCount, ctl->pFile) != (size_t)ctl->numCount)
                result = -1;
            // A card may be pulled at any time after this.
            if (fflush(ctl->pFile) != 0 || ferror(ctl->pFile) || fsync(fileno(ctl->pFile)) != 0)
                result = -1;
        }
        if (fclose(ctl->pFile) != 0)
            result = -1;
    }
    FreeBuffer(ctl);
    H_MEMORY_vFree(ctl);
    return result;
}

// The caller owns ctl and hands in an already open stream; the INITIALIZE commands set up the
// buffer and the CLOSE commands close the stream and free only a buffer made here, not the record.
BOOLEAN U_MMC_bBufferedIO(BUFFERED_IO_COMMAND eCommand, BUFFERED_IO_CONTROL* ctl, char* pData, int numByteCount,
                          FS_FILE* pFile)
{
    if (ctl == nullptr)
        return FALSE;
    switch (eCommand) {
    case INITIALIZE_READ:
        if (pFile == nullptr || !SetUpBuffer(ctl, pData, numByteCount))
            return FALSE;
        ctl->pFile = pFile;
        ctl->u8ModeFlags = U_MMC_MODE_READ;
        // Reads the first block at once, so an empty file fails the set-up.
        return Refill(ctl) > 0 ? TRUE : FALSE;
    case INITIALIZE_WRITE:
        if (pFile == nullptr || !SetUpBuffer(ctl, pData, numByteCount))
            return FALSE;
        ctl->pFile = pFile;
        ctl->u8ModeFlags = U_MMC_MODE_WRITE;
        ctl->numCount = ctl->numBufferSize; // all free
        return TRUE;
    case BUFFERED_READ: {
        // The full count must be delivered: end of file before that gives FALSE, with the bytes
        // already copied consumed.
        if (!Reading(ctl) || numByteCount < 0 || (pData == nullptr && numByteCount > 0))
            return FALSE;
        int done = 0;
        while (done < numByteCount) {
            if (ctl->numCount == 0 && Refill(ctl) == 0)
                return FALSE;
            int n = std::min(ctl->numCount, numByteCount - done);
            memcpy(pData + done, ctl->pcCurrentPointer, (size_t)n);
            ctl->pcCurrentPointer += n;
            ctl->numCount -= n;
            done += n;
        }
        return TRUE;
    }
    case BUFFERED_WRITE: {
        if (!Writing(ctl) || numByteCount < 0 || (pData == nullptr && numByteCount > 0))
            return FALSE;
        int done = 0;
        while (done < numByteCount) {
            int n = std::min(ctl->numCount, numByteCount - done);
            memcpy(ctl->pcCurrentPointer, pData + done, (size_t)n);
            ctl->pcCurrentPointer += n;
            ctl->numCount -= n;
            done += n;
            // A full buffer, numCount 0 here, is written whole and marked all free again.
            if (ctl->numCount == 0) {
                if (fwrite(ctl->pcBuffer, 1, (size_t)ctl->numBufferSize, ctl->pFile) != (size_t)ctl->numBufferSize)
                    return FALSE;
                ctl->pcCurrentPointer = ctl->pcBuffer;
                ctl->numCount = ctl->numBufferSize;
            }
        }
        return TRUE;
    }
    case CLOSE_READ: {
        BOOLEAN ok = TRUE;
        if (ctl->pFile != nullptr && fclose(ctl->pFile) != 0)
            ok = FALSE;
        ctl->pFile = nullptr;
        FreeBuffer(ctl);
        return ok;
    }
    case CLOSE_WRITE: {
        BOOLEAN ok = ctl->pcBuffer != nullptr && ctl->pFile != nullptr ? TRUE : FALSE;
        if (ok) {
            // Held bytes are the buffer's size less the free count.
            size_t filled = (size_t)(ctl->numBufferSize - ctl->numCount);
            if (filled > 0 && fwrite(ctl->pcBuffer, 1, filled, ctl->pFile) != filled)
                ok = FALSE;
            if (fflush(ctl->pFile) != 0 || ferror(ctl->pFile) || fsync(fileno(ctl->pFile)) != 0)
                ok = FALSE;
        }
        if (ctl->pFile != nullptr && fclose(ctl->pFile) != 0)
            ok = FALSE;
        ctl->pFile = nullptr;
        FreeBuffer(ctl);
        return ok;
    }
    }
    return FALSE;
}

// The lake-chart brand picture: a valid 800 x 480 PNG of 169495 bytes, made
// once on first use.
namespace {

// The byte size the generated PNG is built to fill exactly.
constexpr int SHOALBOOK_SIZE = 169495;
std::array<U8, SHOALBOOK_SIZE> s_u8ShoalbookImage_code;
std::once_flag s_imageOnce;

// The reflected CRC-32 with polynomial 0xEDB88320 that PNG chunks use; the mask 0u - (crc & 1u) is
// all ones only when the low bit is set. A running crc can be passed to continue a sum.
U32 Crc32(const U8* p, size_t n, U32 crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes big-endian PNG chunks into out: Begin writes the length and remembers where the type
// starts, End appends the CRC over type and data.
struct PngWriter {
    U8* out;
    size_t pos = 0;
    void Byte(U8 b) { out[pos++] = b; }
    void Be32(U32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            Byte((U8)(v >> s));
    }
    size_t start = 0;
    void Begin(U32 len, const char* type)
    {
        Be32(len);
        start = pos;
        for (int i = 0; i < 4; i++)
            Byte((U8)type[i]);
    }
    void End() { Be32(Crc32(out + start, pos - start)); }
};

void MakeShoalbookImage()
{
    // The screen's own kind: 800 x 480, 8-bit RGB, rows of filter 0.
    constexpr U32 W = 800, H = 480, ROW = 1 + 3 * W;
    // Each row is one filter byte, left 0 by the zero fill, and 3 bytes per pixel: 2401 bytes a
    // row.
    std::vector<U8> raw((size_t)ROW * H, 0);
    for (U32 y = 0; y < H; y++) {
        U8* row = &raw[(size_t)y * ROW];
        for (U32 x = 0; x < W; x++) {
            // Water below a shore line, a band of light across the middle,
            // and a diagonal so that every placement can be told apart.
            U8* p = row + 1 + 3 * x;
            const bool water = y > 300, band = y > 220 && y <= 300;
            p[0] = water ? 0x10 : (band ? 0xF0 : 0x60);
            // Above the band green rises with x; at x = 400 it is 400 * 255 / 800 = 127.
            p[1] = water ? 0x30 : (band ? 0xF0 : (U8)(x * 255 / W));
            p[2] = water ? 0x60 : (band ? 0xE0 : (U8)(y * 255 / H));
            // White points where x + y is a multiple of 97.
            if ((x + y) % 97 == 0)
                p[0] = p[1] = p[2] = 0xFF;
        }
    }
    uLongf packedLen = compressBound((uLong)raw.size());
    std::vector<U8> packed(packedLen);
    compress2(packed.data(), &packedLen, raw.data(), (uLong)raw.size(), 9);
    PngWriter w{s_u8ShoalbookImage_code.data()};
    const U8 sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (U8 b : sig)
        w.Byte(b);
    w.Begin(13, "IHDR");
    w.Be32(W);
    w.Be32(H);
    w.Byte(8); // bit depth
    w.Byte(2); // RGB
    w.Byte(0);
    w.Byte(0);
    w.Byte(0);
    w.End();
    w.Begin((U32)packedLen, "IDAT");
    for (uLongf i = 0; i < packedLen; i++)
        w.Byte(packed[i]);
    w.End();
    // The rest up to the picture's size is a text chunk.
    const U32 text = (U32)(SHOALBOOK_SIZE - w.pos - 12 - 12);
    w.Begin(text, "tEXt");
    const char key[] = "Comment";
    for (const char* k = key; *k; k++)
        w.Byte((U8)*k);
    w.Byte(0);
    // Data ends 4 bytes past start, which points at the chunk type, plus its length.
    while (w.pos < w.start + 4 + text)
        w.Byte(' ');
    w.End();
    w.Begin(0, "IEND");
    w.End();
}

} // namespace

// Reads from the picture at *nCurrentPos and advances it like a file position; 0 at the end or for
// bad arguments. call_once builds the picture once even when callers race.
int U_MMC_nShoalbookImageRead(void* pBuffer, int nSize, int* nCurrentPos)
{
    if (pBuffer == nullptr || nCurrentPos == nullptr || nSize < 1 || *nCurrentPos < 0 ||
        *nCurrentPos >= SHOALBOOK_SIZE)
        return 0;
    std::call_once(s_imageOnce, MakeShoalbookImage);
    int n = std::min(nSize, SHOALBOOK_SIZE - *nCurrentPos);
    memcpy(pBuffer, s_u8ShoalbookImage_code.data() + *nCurrentPos, (size_t)n);
    *nCurrentPos += n;
    return n;
}

int U_MMC_nShoalbookImageSize(void)
{
    return SHOALBOOK_SIZE;
}

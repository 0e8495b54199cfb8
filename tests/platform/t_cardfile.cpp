// Device folders, file-name helpers and buffered card files.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/h_memory.h"
#include "kernel/l_utils.h"
#include "platform/u_file.h"
#include "platform/u_mmc.h"
#include "support/t_support.h"

namespace {

// Takes ownership of a string allocated by the unit, frees it with H_MEMORY_vFree, and hands back
// a copy. A null result becomes "(null)", so the cases can list an expected refusal as an ordinary
// string.
std::string Take(char* pooled)
{
    if (pooled == nullptr)
        return "(null)";
    std::string s(pooled);
    H_MEMORY_vFree(pooled);
    return s;
}

// Byte i is (i*31 + seed) % 251. The values repeat every 251 bytes, which does not line up with
// 4096-byte blocks, so a block read from the wrong offset or cut short shows up in the comparison.
// A different seed gives different contents for the same length.
std::vector<char> Pattern(size_t n, int seed = 0)
{
    std::vector<char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (char)((i * 31 + seed) % 251);
    return v;
}

void WriteFile(const std::string& path, const std::vector<char>& data)
{
    // The ASSERTs return early from this void helper on failure. The test body then carries on
    // with whatever was left on disk.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ((ssize_t)data.size(), write(fd, data.data(), data.size()));
    close(fd);
}

std::vector<char> ReadFile(const std::string& path)
{
    std::vector<char> v;
    int fd = open(path.c_str(), O_RDONLY);
    // A missing or unreadable file reads back as empty, the same as a file holding no bytes.
    if (fd < 0)
        return v;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        v.insert(v.end(), buf, buf + n);
    close(fd);
    return v;
}

TEST(UFile, DeviceFolders)
{
    // Clears the device root first, so the card folders come out under /mnt and not under a root
    // left set by an earlier test.
    unsetenv("TARROW_DEVROOT");
    const std::string root = L_UTILS_cpGetPathnamePtr();
    struct Case {
        const char* dev;
        int unit;
        std::string folder;
    };
    // Card units get /mnt/mmcN/. The other kinds are placed under the program's path: unit 0 of
    // "mvn" is that path itself, and other units get a suffixed subfolder.
    const Case cases[] = {
        {"mmc", 1, "/mnt/mmc1/"},           {"mmc", 0, "/mnt/mmc0/"},
        {"mvn", 0, root + "/"},             {"mvn", 2, root + "/data2/"},
        {"chart", 3, root + "/chart3/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.folder, Take(U_FILE_psCreateDeviceName(c.dev, c.unit))) << c.dev << c.unit;

    // Card folders follow the device root.
    setenv("TARROW_DEVROOT", "/tmp/devroot/", 1);
    EXPECT_EQ("/tmp/devroot/mnt/mmc1/", Take(U_FILE_psCreateDeviceName("mmc", 1)));
    unsetenv("TARROW_DEVROOT");
}

TEST(UFile, ComposedNamesStayInTheirFolderAndFit)
{
    struct Case {
        const char* name;
        const char* result;
    };
    // A name is refused only when ".." stands as a whole path component. Dots inside a name, such
    // as "..hidden" or "a..b", are kept as written.
    const Case cases[] = {
        {"CHART.bin", "/mnt/mmc0/CHART.bin"},
        {"Photos/p1.png", "/mnt/mmc0/Photos/p1.png"},
        {"..hidden", "/mnt/mmc0/..hidden"},
        {"a..b/c", "/mnt/mmc0/a..b/c"},
        {"..", "(null)"},
        {"../../etc/passwd", "(null)"},
        {"Photos/../../x", "(null)"},
        {"x/..", "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, Take(U_FILE_psComposeFileName("/mnt/mmc0/", c.name))) << c.name;

    // A name that does not fit the composed string is refused, not cut.
    std::string longName(U_FILE_NAME_SIZE - strlen("/mnt/mmc0/"), 'n');
    // At this length the composed name is exactly U_FILE_NAME_SIZE characters and is refused. The
    // line after it checks that one character fewer is accepted.
    EXPECT_EQ("(null)", Take(U_FILE_psComposeFileName("/mnt/mmc0/", longName.c_str())));
    longName.pop_back();
    EXPECT_EQ("/mnt/mmc0/" + longName, Take(U_FILE_psComposeFileName("/mnt/mmc0/", longName.c_str())));
}

TEST(UFile, Extensions)
{
    struct Case {
        const char* name;
        const char* ext;
        bool match;
    };
    // Matching ignores case and needs a dot before the extension. A bare "BIN" or "XBIN" fails,
    // while ".BIN" passes. Only the last extension counts, and an empty extension never matches.
    const Case cases[] = {
        {"CHART.bin", "BIN", true}, {"BIN", "BIN", false},    {"XBIN", "BIN", false},
        {".BIN", "bin", true},     {"a.Png", "pNG", true},   {"CHART.bin", "", false},
        {"a.b.txt", "txt", true},   {"a.txt.b", "txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, U_FILE_bCheckExtension(c.name, c.ext) != 0) << c.name << " " << c.ext;
}

TEST(UFile, InPlaceEditsAreBounded)
{
    char name[12] = "PHOTO";
    EXPECT_TRUE(U_FILE_vAddExtension(name, "png", sizeof name));
    EXPECT_STREQ("PHOTO.png", name);
    EXPECT_FALSE(U_FILE_vAddExtension(name, "png", sizeof name)); // 13 bytes needed
    EXPECT_STREQ("PHOTO.png", name);

    char shortName[8];
    // "abc.txt" plus its terminator fills the 8-byte buffer exactly. The 10-character "longername"
    // does not fit, and the buffer is left empty instead of holding a cut name.
    U_FILE_vIsolateFileName("/mnt/mmc1/dir/abc.txt", shortName, sizeof shortName);
    EXPECT_STREQ("abc.txt", shortName);
    U_FILE_vIsolateFileName("plain", shortName, sizeof shortName);
    EXPECT_STREQ("plain", shortName);
    U_FILE_vIsolateFileName("/x/longername", shortName, sizeof shortName);
    EXPECT_STREQ("", shortName);

    struct Case {
        const char* path;
        const char* marked;
    };
    // The path is cut just after its "mmc" folder and that folder's digit. A path under the
    // program's data folders comes down to "/". Relative paths, and "mnt" paths with no digit, are
    // left as they are.
    const Case cases[] = {
        {"/mnt/mmc1/Photos/p.png", "/mnt/mmc1"},
        {"/mnt/mmc0/", "/mnt/mmc0"},
        {"/usr/tarrow/data2/x", "/"},
        {"relative/mmc1", "relative/mmc1"},
        {"/mnt/nodigit", "/mnt/nodigit"},
    };
    for (const Case& c : cases) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s", c.path);
        U_FILE_vMarkDeviceName(buf);
        EXPECT_STREQ(c.marked, buf) << c.path;
    }
    setenv("TARROW_DEVROOT", "/tmp/r2d2", 1);
    // Both the root and the file name hold digits ("r2d2", "b7"). The result shows the cut still
    // falls after the card folder that follows the device root.
    char buf[64] = "/tmp/r2d2/mnt/mmc1/a/b7.png";
    U_FILE_vMarkDeviceName(buf);
    EXPECT_STREQ("/tmp/r2d2/mnt/mmc1", buf);
    unsetenv("TARROW_DEVROOT");
}

class BufferedFile : public ::testing::Test {
protected:
    std::string dir;
    // Each test gets its own temporary folder, removed again in TearDown.
    void SetUp() override { dir = tsupport::MakeTempDir("mmcfile"); }
    void TearDown() override { tsupport::RemoveTree(dir); }
    std::string P(const char* name) { return dir + "/" + name; }
};

TEST_F(BufferedFile, ReadsInSmallPiecesAcrossBuffers)
{
    const std::vector<char> data = Pattern(10000);
    WriteFile(P("f"), data);
    // Size 0 leaves the buffer size to the unit, and 7 reads through a buffer the caller owns.
    // 20000 is larger than the whole file. The 333-byte pieces fall across buffer edges at every
    // size, and the tell checked after each piece must count exactly the bytes given so far.
    for (int bufSize : {0, 1, 7, 4096, 20000}) {
        SCOPED_TRACE(bufSize);
        std::vector<char> own(bufSize > 0 ? bufSize : 1);
        BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(P("f").c_str(), "rb", bufSize == 7 ? own.data() : nullptr, bufSize);
        ASSERT_NE(nullptr, c);
        std::vector<char> got;
        char piece[333];
        int n;
        while ((n = U_MMC_nBufferedRead(piece, sizeof piece, c)) > 0) {
            got.insert(got.end(), piece, piece + n);
            EXPECT_EQ((int)got.size(), U_MMC_nBufferedTell(c));
        }
        EXPECT_EQ(data, got);
        EXPECT_EQ(0, U_MMC_nBufferedWrite(piece, 1, c)); // not open for writing
        EXPECT_EQ(0, U_MMC_nBufferedClose(c));
    }
}

TEST_F(BufferedFile, OpenRefusals)
{
    // "r+" and "rw" are refused: a handle is opened either for reading or for writing, never both.
    EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(P("f").c_str(), "r+", nullptr, 0));
    EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(P("f").c_str(), "rw", nullptr, 0));
    EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(P("missing").c_str(), "rb", nullptr, 0));
    EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(P("no/such/dir").c_str(), "wb", nullptr, 0));
    // Closing a null handle returns -1 and does nothing else.
    EXPECT_EQ(-1, U_MMC_nBufferedClose(nullptr));
}

TEST_F(BufferedFile, WritesAndAppendsExtendByExactlyTheBytesWritten)
{
    const std::vector<char> first = Pattern(10000, 1);
    BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(P("f").c_str(), "wb", nullptr, 0);
    ASSERT_NE(nullptr, c);
    for (size_t off = 0; off < first.size(); off += 100)
        ASSERT_EQ(100, U_MMC_nBufferedWrite((void*)(first.data() + off), 100, c));
    EXPECT_EQ(10000, U_MMC_nBufferedTell(c));
    EXPECT_EQ(0, U_MMC_nBufferedWrite((void*)first.data(), 0, c));
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));
    ASSERT_EQ(first, ReadFile(P("f")));

    // The last partial block (10000 mod 4096 = 1808 bytes) is preloaded.
    c = U_MMC_psBufferedOpen(P("f").c_str(), "ab", nullptr, 0);
    ASSERT_NE(nullptr, c);
    // With the default buffer, the partial last block is read back from offset 8192 (2 × 4096),
    // and the tell already stands at the file's end.
    EXPECT_EQ(1808, c->numCount);
    EXPECT_EQ(0, memcmp(c->pcBuffer, first.data() + 8192, 1808));
    EXPECT_EQ(10000, U_MMC_nBufferedTell(c));
    const std::vector<char> more = Pattern(2288, 2);
    // The 1808 preloaded bytes plus these 2288 make exactly 4096, so the block is full. The
    // on-disk size of 12288 below (3 × 4096) shows it was written out before close.
    EXPECT_EQ(2288, U_MMC_nBufferedWrite((void*)more.data(), 2288, c));
    struct stat st;
    ASSERT_EQ(0, stat(P("f").c_str(), &st));
    EXPECT_EQ(12288, st.st_size); // the full block went out at once
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));
    std::vector<char> expect = first;
    expect.insert(expect.end(), more.begin(), more.end());
    EXPECT_EQ(expect, ReadFile(P("f")));

    // Appending to a missing file starts it; appending nothing leaves it whole.
    c = U_MMC_psBufferedOpen(P("g").c_str(), "a", nullptr, 16);
    ASSERT_NE(nullptr, c);
    // A new file has no partial block to preload.
    EXPECT_EQ(0, c->numCount);
    EXPECT_EQ(5, U_MMC_nBufferedWrite((void*)"hello", 5, c));
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));
    c = U_MMC_psBufferedOpen(P("g").c_str(), "a", nullptr, 16);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));
    EXPECT_EQ((std::vector<char>{'h', 'e', 'l', 'l', 'o'}), ReadFile(P("g")));
}

TEST_F(BufferedFile, LinkInPlaceOfAFileIsNotWrittenThrough)
{
    WriteFile(P("outside"), {'k', 'e', 'e', 'p'});
    ASSERT_EQ(0, symlink(P("outside").c_str(), P("link").c_str()));
    for (const char* mode : {"wb", "ab"}) {
        SCOPED_TRACE(mode);
        // For both "wb" and "ab", the open fails with ELOOP and the link's target keeps its bytes.
        EXPECT_EQ(nullptr, U_MMC_psBufferedOpen(P("link").c_str(), mode, nullptr, 0));
        EXPECT_EQ(ELOOP, errno);
        EXPECT_EQ((std::vector<char>{'k', 'e', 'e', 'p'}), ReadFile(P("outside")));
    }
}

TEST_F(BufferedFile, SeekInsideTheBufferLeavesTheFileAlone)
{
    const std::vector<char> data = Pattern(10000);
    WriteFile(P("f"), data);
    BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(P("f").c_str(), "rb", nullptr, 0);
    ASSERT_NE(nullptr, c);
    char b[16];
    ASSERT_EQ(16, U_MMC_nBufferedRead(b, 16, c));
    // Change the file under the open handle: only a re-read would see it.
    int fd = open(P("f").c_str(), O_WRONLY);
    ASSERT_EQ(4096, pwrite(fd, std::vector<char>(4096, 'Z').data(), 4096, 0));
    close(fd);
    // File position after the first block was loaded. Seeks that stay inside that block must leave
    // it unchanged.
    const long filePos = ftell(c->pFile);

    struct Case {
        int offset, origin, pos;
    };
    // Origins 0, 1 and 2 are from the start, from the current position and from the end. Each case
    // starts where the previous read left off. After reading at 100 the position is 116, so -66
    // gives 50. Reading from 50 leaves 66, and +3990 gives 4056, whose 16 bytes still end inside
    // the 4096-byte block. The data read is the old contents, not the 'Z's written after the block
    // was loaded.
    const Case inside[] = {{100, 0, 100}, {-66, 1, 50}, {3990, 1, 4056}, {0, 0, 0}};
    for (const Case& k : inside) {
        ASSERT_EQ(0, U_MMC_nBufferedSeek(c, k.offset, k.origin));
        EXPECT_EQ(k.pos, U_MMC_nBufferedTell(c));
        ASSERT_EQ(16, U_MMC_nBufferedRead(b, 16, c));
        EXPECT_EQ(0, memcmp(b, data.data() + k.pos, 16)) << k.pos;
        EXPECT_EQ(filePos, ftell(c->pFile));
    }
    // Outside the buffered block the file is read again.
    ASSERT_EQ(0, U_MMC_nBufferedSeek(c, -10, 2));
    EXPECT_EQ(9990, U_MMC_nBufferedTell(c));
    // Only 10 bytes remain before the end of the 10000-byte file, so the 16-byte request comes
    // back short.
    EXPECT_EQ(10, U_MMC_nBufferedRead(b, 16, c));
    EXPECT_EQ(0, memcmp(b, data.data() + 9990, 10));
    ASSERT_EQ(0, U_MMC_nBufferedSeek(c, 5, 0));
    // Offset 5 lies outside the block now held (the file's last one). The block is read again from
    // disk and shows the overwritten 'Z'.
    ASSERT_EQ(1, U_MMC_nBufferedRead(b, 1, c));
    EXPECT_EQ('Z', b[0]);
    // A negative target, an unknown origin, and a target past the file's end are each refused with
    // -1.
    EXPECT_EQ(-1, U_MMC_nBufferedSeek(c, -1, 0));
    EXPECT_EQ(-1, U_MMC_nBufferedSeek(c, 0, 3));
    EXPECT_EQ(-1, U_MMC_nBufferedSeek(c, 20000, 0));
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));

    // Seeking is for files being read.
    c = U_MMC_psBufferedOpen(P("w").c_str(), "wb", nullptr, 0);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(-1, U_MMC_nBufferedSeek(c, 0, 0));
    EXPECT_EQ(0, U_MMC_nBufferedFlush(c));
    EXPECT_EQ(0, U_MMC_nBufferedClose(c));
}

// A write the device refuses (a card pulled, a full card): the caller hears
// of it, and the handle is closed and freed all the same.
TEST_F(BufferedFile, FailedWritesAreReportedAndTheHandleStillCloses)
{
    BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(P("f").c_str(), "wb", nullptr, 64);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(10, U_MMC_nBufferedWrite((void*)Pattern(10).data(), 10, c));
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Replacing the descriptor under the stream with /dev/full makes every later write to it fail.
    ASSERT_GE(dup2(full, fileno(c->pFile)), 0);
    close(full);
    const int fd = fileno(c->pFile);
    // The buffer fills and its write fails: none of this call is taken.
    EXPECT_EQ(0, U_MMC_nBufferedWrite((void*)Pattern(200).data(), 200, c));
    EXPECT_EQ(-1, U_MMC_nBufferedClose(c));
    // F_GETFD failing on the old descriptor number shows close released it even though close
    // reported an error.
    EXPECT_EQ(-1, fcntl(fd, F_GETFD)); // closed, not leaked

    // Pending bytes that cannot be written at close.
    c = U_MMC_psBufferedOpen(P("g").c_str(), "wb", nullptr, 0);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(3, U_MMC_nBufferedWrite((void*)"abc", 3, c));
    full = open("/dev/full", O_WRONLY);
    ASSERT_GE(dup2(full, fileno(c->pFile)), 0);
    close(full);
    // The 3 pending bytes fail only when close writes them, and close reports that failure.
    EXPECT_EQ(-1, U_MMC_nBufferedClose(c));
}

TEST_F(BufferedFile, ReadErrorEndsTheReadEarly)
{
    WriteFile(P("f"), Pattern(10000));
    BUFFERED_IO_CONTROL* c = U_MMC_psBufferedOpen(P("f").c_str(), "rb", nullptr, 1024);
    ASSERT_NE(nullptr, c);
    char b[2048];
    ASSERT_EQ(100, U_MMC_nBufferedRead(b, 100, c));
    // The device goes away under the open file.
    int wo = open("/dev/null", O_WRONLY);
    // The descriptor is swapped for one opened write-only, so later reads from the device fail.
    ASSERT_GE(dup2(wo, fileno(c->pFile)), 0);
    close(wo);
    // The 1024-byte buffer already holds 924 bytes (1024 − 100). Those are still handed over, and
    // the failing read only shows on the next call.
    EXPECT_EQ(924, U_MMC_nBufferedRead(b, sizeof b, c)); // the rest of the buffer only
    EXPECT_EQ(0, U_MMC_nBufferedRead(b, sizeof b, c));
    EXPECT_TRUE(ferror(c->pFile));
    U_MMC_nBufferedClose(c);
}

TEST_F(BufferedFile, CommandService)
{
    const std::vector<char> data = Pattern(5000);
    WriteFile(P("f"), data);
    BUFFERED_IO_CONTROL c = {};
    FILE* f = fopen(P("f").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The caller gives no buffer here and a size of 1000, so the unit supplies the buffer.
    ASSERT_TRUE(U_MMC_bBufferedIO(INITIALIZE_READ, &c, nullptr, 1000, f));
    std::vector<char> got(4900);
    ASSERT_TRUE(U_MMC_bBufferedIO(BUFFERED_READ, &c, got.data(), 4900, nullptr));
    EXPECT_EQ(0, memcmp(got.data(), data.data(), 4900));
    // 4900 + 200 goes past the 5000-byte file, so this request fails.
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_READ, &c, got.data(), 200, nullptr)); // runs past the end
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_READ, &c, nullptr, 0, nullptr));
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_READ, &c, got.data(), 1, nullptr)); // no buffer any more

    // An empty file has nothing for the first buffer.
    WriteFile(P("empty"), {});
    f = fopen(P("empty").c_str(), "rb");
    char own[64];
    // There are no bytes to fill the first buffer, so initialization fails. The close after it is
    // still expected to succeed.
    EXPECT_FALSE(U_MMC_bBufferedIO(INITIALIZE_READ, &c, own, sizeof own, f));
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_READ, &c, nullptr, 0, nullptr));

    f = fopen(P("out").c_str(), "wb");
    ASSERT_TRUE(U_MMC_bBufferedIO(INITIALIZE_WRITE, &c, own, sizeof own, f));
    // Right after initialization for writing, numCount equals the whole buffer size. After an
    // append open, by contrast, it counts the preloaded bytes.
    EXPECT_EQ((int)sizeof own, c.numCount);
    for (size_t off = 0; off < data.size(); off += 500)
        ASSERT_TRUE(U_MMC_bBufferedIO(BUFFERED_WRITE, &c, (char*)data.data() + off, 500, nullptr));
    EXPECT_TRUE(U_MMC_bBufferedIO(CLOSE_WRITE, &c, nullptr, 0, nullptr));
    EXPECT_EQ(data, ReadFile(P("out")));

    // A failing device: the write of a full buffer reports FALSE; the close
    // still closes and says the bytes did not all go out.
    f = fopen("/dev/full", "wb");
    ASSERT_NE(nullptr, f);
    // With stdio buffering turned off, /dev/full's failure reaches the first flush directly
    // instead of waiting in the stream's own buffer.
    setvbuf(f, nullptr, _IONBF, 0);
    ASSERT_TRUE(U_MMC_bBufferedIO(INITIALIZE_WRITE, &c, nullptr, 16, f));
    // 40 bytes overflow the 16-byte buffer, which forces a write, and that write fails.
    EXPECT_FALSE(U_MMC_bBufferedIO(BUFFERED_WRITE, &c, (char*)data.data(), 40, nullptr));
    EXPECT_FALSE(U_MMC_bBufferedIO(CLOSE_WRITE, &c, nullptr, 0, nullptr));
    // Even when close fails, the control block is left with no file and no buffer.
    EXPECT_EQ(nullptr, c.pFile);
    EXPECT_EQ(nullptr, c.pcBuffer);
}

U32 Be32(const U8* p)
{
    // Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths, image sizes and
    // CRCs.
    return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3];
}

U32 Crc(const U8* p, size_t n)
{
    // Bitwise CRC-32 with a starting value of all ones and a final inversion: the check value PNG
    // stores after each chunk.
    U32 c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

TEST(ShoalbookImage, ReadsInChunksAndIsAWholePng)
{
    ASSERT_EQ(169495, U_MMC_nShoalbookImageSize());
    std::vector<U8> all;
    std::vector<int> sizes;
    int pos = 0;
    U8 chunk[4096];
    int n;
    // The read function moves pos forward itself. 41 full chunks of 4096 bytes make 167936,
    // leaving 1559 for the 42nd.
    while ((n = U_MMC_nShoalbookImageRead(chunk, sizeof chunk, &pos)) > 0) {
        sizes.push_back(n);
        all.insert(all.end(), chunk, chunk + n);
    }
    ASSERT_EQ(42u, sizes.size());
    EXPECT_EQ(1559, sizes.back());
    EXPECT_EQ(169495, pos);
    EXPECT_EQ(0, U_MMC_nShoalbookImageRead(chunk, sizeof chunk, &pos));
    pos = 169494;
    // One byte before the end, a read returns just that one byte. At the end, the read returns 0.
    EXPECT_EQ(1, U_MMC_nShoalbookImageRead(chunk, sizeof chunk, &pos));

    const U8 sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ(0, memcmp(all.data(), sig, 8));
    // Offsets 16 and 20 hold the width and height of the header chunk, which follows the 8-byte
    // signature, a 4-byte length and a 4-byte type.
    EXPECT_EQ(800u, Be32(&all[16]));
    EXPECT_EQ(480u, Be32(&all[20]));
    size_t off = 8;
    std::string last;
    while (off + 12 <= all.size()) {
        // Each chunk takes 12 + len bytes: length, type, data, then a CRC covering the type and
        // data (len + 4 bytes from off + 4).
        U32 len = Be32(&all[off]);
        ASSERT_LE(off + 12 + len, all.size());
        last.assign((const char*)&all[off + 4], 4);
        EXPECT_EQ(Crc(&all[off + 4], len + 4), Be32(&all[off + 8 + len])) << last;
        off += 12 + len;
    }
    EXPECT_EQ("IEND", last);
    // The walk must end exactly at the last byte, with IEND as the final chunk, so there is
    // nothing left over after the image.
    EXPECT_EQ(all.size(), off);
}

} // namespace

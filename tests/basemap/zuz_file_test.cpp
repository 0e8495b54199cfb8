// The file set's header, segment files, chains and blocks.
#include "basemap/zuz_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <zlib.h>

#include "basemap/zuz_block.h"
#include "basemap/zuz_quillon_interface.h"
#include "zuz_fixture_support.h"

using namespace Quillon;
using zuztest::TempDir;
using zuztest::kSizeOfData;
using zuztest::ZuzImage;

namespace {

// Deterministic filler where byte i is seed + 7i modulo 256, for example 1, 8, 15, 22 for seed 1.
// A different seed gives different bytes of the same length.
std::vector<byte> Bytes(size_t n, byte seed = 1)
{
    std::vector<byte> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<byte>(seed + i * 7);
    return v;
}

// Compressed block data: 4 bytes, then a zlib stream.
std::vector<byte> Compressed(const std::vector<byte>& payload)
{
    // compressBound gives the worst case. compress2 then sets size to the real length, and the
    // vector is cut to that. The first 4 bytes stay zero; a later test writes a stated length into
    // them.
    uLongf size = compressBound(payload.size());
    std::vector<byte> out(4 + size);
    compress2(out.data() + 4, &size, payload.data(), payload.size(), 9);
    out.resize(4 + size);
    return out;
}

struct HeaderCase {
    Int64 headerSize;
    int result;
    Int64 version;           // as read
    Int64 tileSize;          // as read
    Int32 softwareMajor;     // as read
    UInt32 partNumberMajor;  // as read
    Int64 infoOffset;        // as read
};

class ZuzHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ZuzHeaderTest, ShorterHeadersTakeTheDefaults)
{
    const HeaderCase& c = GetParam();
    TempDir dir("zuzhdr");
    ZuzImage image;
    // Only HeaderSize bytes of header count as stored. Fields after that point should come back
    // with their defaults, not with the values set below.
    image.header.HeaderSize = c.headerSize;
    image.header.Version = 6;
    image.header.MinimumVersion = 3;
    image.header.TileSize = 512;
    image.header.InfoOffset = 77;
    image.header.BlockHeaderSize = 16;
    image.header.FileSegmentSize = 4096;
    image.header.SoftwareVersionMajor = 9;
    image.header.PartNumberMajor = 123;
    image.Write(dir.File("z.zuz"));

    int fd = open(dir.File("z.zuz").c_str(), O_RDONLY);
    ZuzFileHeader h;
    // Preset so a refused header can be told apart: Read must leave Version at 99 when it returns
    // -1.
    h.Version = 99;
    EXPECT_EQ(c.result, h.Read(fd));
    close(fd);
    EXPECT_EQ(c.version, h.Version);
    EXPECT_EQ(c.tileSize, h.TileSize);
    EXPECT_EQ(c.softwareMajor, h.SoftwareVersionMajor);
    EXPECT_EQ(c.partNumberMajor, h.PartNumberMajor);
    EXPECT_EQ(c.infoOffset, h.InfoOffset);
    // Segment size and header size are checked only on success; every case with result 0 stores at
    // least up to FileSegmentSize.
    if (c.result == 0) {
        EXPECT_EQ(4096, h.FileSegmentSize);
        EXPECT_EQ(c.headerSize, h.HeaderSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ZuzHeaderTest,
    ::testing::Values(HeaderCase{168, 0, 6, 512, 9, 123, 77},
                      // up to InfoOffset stored; the numbers after it 0
                      HeaderCase{128, 0, 6, 512, 0, 0, 77},
                      // up to Uuid stored: Version 1, MinimumVersion 1, TileSize 256
                      HeaderCase{56, 0, 1, 256, 0, 0, 0},
                      // bytes beyond 168 are not read
                      HeaderCase{400, 0, 6, 512, 9, 123, 77},
                      // 16 or less is refused and the header left as it was
                      HeaderCase{16, -1, 99, 0, 0, 0, 0}, HeaderCase{-1, -1, 99, 0, 0, 0, 0}));

TEST(ZuzHeader, ShortFileAndMagicInReadingOrderAreRefused)
{
    TempDir dir("zuzhdr");
    // 11 bytes, too few for any header.
    zuztest::WriteFile(dir.File("short.zuz"), std::string("oletnaV\0\xa8\0\0", 11));
    // 168 bytes, long enough for a full header, whose leading bytes hold the magic in reading
    // order. Like the short file, it must make Read return -1.
    zuztest::WriteFile(dir.File("magic.zuz"), std::string("Vantelo\0\xa8\0\0\0\0\0\0\0", 16) + std::string(152, '\0'));
    for (const char* name : {"short.zuz", "magic.zuz"}) {
        int fd = open(dir.File(name).c_str(), O_RDONLY);
        ZuzFileHeader h;
        EXPECT_EQ(-1, h.Read(fd)) << name;
        close(fd);
    }
}

// Index 0 is the base name itself. Other indices replace the extension with 'k' and two hex digits
// from hexstring: 26 = 0x1a gives "k1a", and 256 = 16 × 16 + 0 gives "kx0", since 16 prints as
// "x". A path with no dot gets the extension appended.
TEST(ZuzSegments, NamesReplaceTheExtensionWithKAndTwoHexDigits)
{
    struct {
        const char* base;
        int index;
        const char* name;
    } cases[] = {
        {"/r/zadadar.zuz", 0, "/r/zadadar.zuz"}, {"/r/zadadar.zuz", 1, "/r/zadadar.k01"},
        {"/r/zadadar.zuz", 26, "/r/zadadar.k1a"}, {"/r/zadadar.zuz", 255, "/r/zadadar.kff"},
        {"/r/zadadar.zuz", 256, "/r/zadadar.kx0"}, {"/r/zadadar.zuz", 273, "/r/zadadar.kx1"},
        {"/r/zadadar", 2, "/r/zadadar.k02"},
        // the extension is what follows the last dot of the whole path
        {"/r.d/zadadar", 1, "/r.k01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, ZuzSegmentFileName(c.base, c.index)) << c.base << " " << c.index;
    ZuzFile f;
    f.baseFilename = "/r/zadadar.zuz";
    // The member form builds the name from baseFilename.
    EXPECT_EQ("/r/zadadar.k1a", f.getSegmentFileName(26));
    EXPECT_EQ("a", ZuzFile::hexstring(10));
    // Digits are lower case, and 16 maps to "x", which lets a high digit go past f.
    EXPECT_EQ("x", ZuzFile::hexstring(16));
}

// --- the check, on the writer's file sets ---

struct CheckCase {
    const char* flags;
    // 1 when ZuzFile_Check accepts the set, otherwise 0.
    int usable;
    bool opens; // the opening tests the header again; segments it opens on use
};

class ZuzCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ZuzCheckTest, CheckAnswersWhetherTheSetIsUsable)
{
    TempDir dir("zuzchk");
    // The writer lays out a whole set, applying the case's flags.
    ASSERT_TRUE(zuztest::WriteZuzSet(dir.path, GetParam().flags));
    std::string base = dir.File("zadadar.zuz");
    EXPECT_EQ(GetParam().usable, ZuzFile_Check(base.data())) << GetParam().flags;
    // Stdout from opening is captured and added to the failure message, so a wrong open result
    // shows what was printed.
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetParam().opens, h != nullptr) << GetParam().flags << ": " << out;
    ZuzFile_Close(h);
}

// A missing segment fails the check but still opens. A segment count of 0 or a segment size of
// 2147483647 is accepted. A count of 257 or -1, a segment size of 0, a negative one or 2147483648,
// a tile size of 0 or a negative one, and a chain head that is negative or lies in a missing
// segment are all refused.
INSTANTIATE_TEST_SUITE_P(
    Variants, ZuzCheckTest,
    ::testing::Values(CheckCase{"", 1, true}, CheckCase{"--short-file", 0, false},
                      CheckCase{"--magic-reading-order", 0, false}, CheckCase{"--header-size 16", 0, false},
                      CheckCase{"--header-size 56", 0, false}, CheckCase{"--header-size 128", 1, true},
                      CheckCase{"--version 3", 0, false}, CheckCase{"--minimum-version 5", 0, false},
                      CheckCase{"--version 4 --minimum-version 4", 1, true},
                      CheckCase{"--segment-size 65536 --missing-segment", 0, true},
                      CheckCase{"--bad-segment-count 0", 1, true}, CheckCase{"--bad-segment-count 257", 0, false},
                      CheckCase{"--bad-segment-count -1", 0, false},
                      CheckCase{"--bad-segment-size 0", 0, false}, CheckCase{"--bad-segment-size -4096", 0, false},
                      CheckCase{"--bad-segment-size 2147483648", 0, false},
                      CheckCase{"--bad-segment-size 2147483647", 1, true}, CheckCase{"--tile-size 0", 0, false},
                      CheckCase{"--tile-size -256", 0, false}, CheckCase{"--negative-chain-head", 0, false},
                      CheckCase{"--chain-head-missing-segment", 0, false}));

TEST(ZuzCheck, EverySegmentUpToTheCountMustOpen)
{
    TempDir dir("zuzchk");
    std::string base = dir.File("zadadar.zuz");
    ZuzImage image;
    image.header.FileSegmentSize = 4096;
    image.header.FileSegmentCount = 3;
    image.AddAt(4096, ZuzBlockId_ColorTable, Bytes(8));
    image.Write(base); // the base file and zadadar.k01
    // Three segments are counted, but only the base file and k01 exist.
    EXPECT_EQ(0, ZuzFile_Check(base.data()));
    // An empty k02 is enough: Check needs every counted segment file to exist, not to hold blocks.
    zuztest::WriteFile(dir.File("zadadar.k02"), "");
    EXPECT_EQ(1, ZuzFile_Check(base.data()));
}

TEST(ZuzCheck, AMissingBaseFileIsNotUsable)
{
    std::string name = "/nonexistent/zadadar.zuz";
    EXPECT_EQ(0, ZuzFile_Check(name.data()));
    EXPECT_EQ(0, ZuzFile_Check(nullptr));
}

// --- segments and chains on hand-laid files ---

class ZuzSegmentTest : public ::testing::Test {
protected:
    // 3 segments of 4096 bytes: valid offsets run from 0 to 12287.
    void SetUp() override
    {
        image.header.FileSegmentSize = 4096;
        image.header.FileSegmentCount = 3;
    }
    // Writes the image and checks it into file; empty files stand in for the
    // segments up to the count that hold no block, unless told not to.
    void Load(bool fillSegments = true)
    {
        image.Write(base);
        // Starts at 1 because segment 0 is the base file, which Write has just produced.
        for (int i = 1; fillSegments && i < image.header.FileSegmentCount; i++) {
            std::string name = ZuzSegmentFileName(base, i);
            if (access(name.c_str(), F_OK) != 0)
                zuztest::WriteFile(name, "");
        }
        // With the empty segments in place Check must pass. Without them it must fail, and tests
        // calling Load(false) rely on that to reach a missing file.
        ASSERT_EQ(fillSegments, file.Check(base));
    }

    TempDir dir{"zuzseg"};
    std::string base = dir.File("zadadar.zuz");
    ZuzImage image;
    ZuzFile file;
};

TEST_F(ZuzSegmentTest, OffsetFileSegmentSizeIsTheStartOfSegmentOne)
{
    image.AddAt(4096, ZuzBlockId_ColorTable, Bytes(8));
    Load();
    int fd = -1;
    // Offset 4096 is position 0 of segment 1. seekTo opens that segment's file and hands back its
    // descriptor.
    ASSERT_TRUE(file.seekTo(4096, &fd).ok());
    EXPECT_EQ(0, lseek(fd, 0, SEEK_CUR));
    // fileDescriptors is indexed by segment number; the entry for segment 1 is marked open once
    // seekTo has used it.
    ASSERT_GE(file.fileDescriptors.size(), 2u);
    EXPECT_TRUE(file.fileDescriptors[1].opened);
    EXPECT_EQ(fd, file.fileDescriptors[1].fileDescriptor);
    ZuzBlockHeader h;
    ASSERT_TRUE(h.Read(fd).ok());
    EXPECT_EQ(ZuzBlockId_ColorTable, h.BlockId);

    int fd0 = -1;
    // 4095 is the last byte of segment 0, so the base file's descriptor comes back, positioned at
    // 4095.
    ASSERT_TRUE(file.seekTo(4095, &fd0).ok());
    EXPECT_NE(fd, fd0);
    EXPECT_EQ(4095, lseek(fd0, 0, SEEK_CUR));
}

TEST_F(ZuzSegmentTest, OffsetsBelowZeroOrBeyondTheSetAreRefused)
{
    Load(false);
    int fd = -1;
    struct {
        Int64 offset;
        const char* text;
    } cases[] = {
        {-1, "bad offset -1"},
        {3 * 4096, "offset 12288 beyond the file set"},
        {Int64(1) << 40, "beyond the file set"},
        {2 * 4096, "can't open "}, // inside the count, but the file is missing
    };
    for (const auto& c : cases) {
        ZuzStatus s = file.seekTo(c.offset, &fd);
        ASSERT_FALSE(s.ok()) << c.offset;
        EXPECT_NE(nullptr, strstr(s.what(), c.text)) << s.what();
    }
    // openFile reports the missing segment's full path.
    ZuzStatus s = file.openFile(2 * 4096);
    EXPECT_EQ("can't open " + dir.File("zadadar.k02"), s.what());
}

TEST_F(ZuzSegmentTest, ChainWalksFindTheirKindAndStopOnLoops)
{
    // Add appears to append each block at the next free offset and return that offset; Link sets
    // one block's next link to another's offset.
    Int64 colors = image.Add(ZuzBlockId_ColorTable, Bytes(8));
    Int64 points = image.Add(ZuzBlockId_PointDefinitions, Bytes(8));
    Int64 oldTexts = image.Add(ZuzBlockId_TextDefinitions_OLD, Bytes(8));
    Int64 texts = image.Add(ZuzBlockId_TextDefinitions, Bytes(8));
    image.Link(colors, points);
    image.Link(points, oldTexts);
    image.Link(oldTexts, texts);
    image.header.PresentationOffset = colors;
    // The dictionary block's next link is -5, used below to show a negative link ending a walk.
    image.header.DictionaryOffset = image.Add(ZuzBlockId_Dictionary, Bytes(8), 0, -5);
    Load();

    Int64 found = 0;
    ASSERT_TRUE(file.FindOffset(ZuzBlockId_PointDefinitions, &found).ok());
    EXPECT_EQ(points, found);
    // a search for the text definitions ends at an older one that comes first
    ASSERT_TRUE(file.FindOffset(ZuzBlockId_TextDefinitions, &found).ok());
    EXPECT_EQ(oldTexts, found);
    ASSERT_TRUE(file.FindOffset(ZuzBlockId_AreaDefinitions, &found).ok());
    // No area definitions are on the chain, so the search ends without a positive offset.
    EXPECT_LE(found, 0);
    // a negative link ends the chain, and is the answer
    ASSERT_TRUE(file.FindOffset(ZuzBlockId_TileIndex, image.header.DictionaryOffset, &found).ok());
    EXPECT_EQ(-5, found);

    ZuzStatus s = file.FindOffset(ZuzBlockId_VectorTile, &found);
    // VectorTile (516) is not a kind FindOffset searches for, and it is refused by id.
    EXPECT_STREQ("bad blockId in FindOffset(): 516", s.what());
}

TEST_F(ZuzSegmentTest, ALoopingChainOrALinkOutOfTheSetEndsTheWalkWithAnError)
{
    Int64 colors = image.Add(ZuzBlockId_ColorTable, Bytes(8));
    Int64 points = image.Add(ZuzBlockId_PointDefinitions, Bytes(8));
    image.Link(colors, points);
    // colors and points link to each other, so a search for a kind on neither one comes back to
    // colors.
    image.Link(points, colors);
    // Its next link, 5 × 4096 = 20480, points past the set's 12288 bytes.
    Int64 lone = image.Add(ZuzBlockId_ColorTable, Bytes(8), 0, Int64(5) * 4096);
    image.header.PresentationOffset = colors;
    Load();
    Int64 found = 0;
    ZuzStatus s = file.FindOffset(ZuzBlockId_AreaDefinitions, &found);
    // The loop is reported at the first offset visited twice.
    EXPECT_STREQ(("block chain loops at " + std::to_string(colors)).c_str(), s.what());
    s = file.FindOffset(ZuzBlockId_AreaDefinitions, lone, &found);
    EXPECT_STREQ("offset 20480 beyond the file set", s.what());
}

// --- blocks ---

struct BlockCase {
    const char* what;
    // Block header flags, for example ZuzBlockFlags_Compressed.
    UInt16 flags;
    std::vector<byte> data;
    Int32 dataSize; // kSizeOfData: the data's size
    const char* error; // nullptr: read succeeds
    // For compressed blocks this is the size after inflating.
    size_t inflated;   // bytes of data after a successful read
};

TEST_F(ZuzSegmentTest, BlocksAreReadWithinTheirFileAndInflated)
{
    std::vector<byte> big = Bytes(10000);
    std::vector<byte> corrupt = Compressed(big);
    // Keeps the 4-byte prefix, the 2-byte zlib header and the 4-byte checksum at the end, and
    // overwrites the stream in between with 0xFF, so inflating fails.
    std::fill(corrupt.begin() + 6, corrupt.end() - 4, 0xFF);
    const BlockCase cases[] = {
        {"plain", 0, Bytes(20), kSizeOfData, nullptr, 20},
        {"compressed over several 4096-byte chunks", ZuzBlockFlags_Compressed, Compressed(big), kSizeOfData,
         nullptr, 10000},
        {"compressed DataSize 4: no data", ZuzBlockFlags_Compressed, Bytes(4), kSizeOfData, nullptr, 0},
        {"compressed DataSize 2", ZuzBlockFlags_Compressed, Bytes(2), kSizeOfData, "corrupt block", 0},
        {"negative DataSize", 0, Bytes(8), -8, "corrupt block", 0},
        {"DataSize past the file", 0, Bytes(8), 0x7FFFFFF0, "Can't read data", 0},
        {"corrupt zlib", ZuzBlockFlags_Compressed, corrupt, kSizeOfData, "decompression failed", 0},
    };
    std::vector<Int64> at;
    Int64 offset = 4096;
    for (const BlockCase& c : cases) {
        // The last argument overrides the DataSize written into the header, so the header can lie
        // about the bytes that follow.
        at.push_back(image.AddAt(offset, ZuzBlockId_ColorTable, c.data, c.flags, 0, c.dataSize));
        offset += 4096; // each in a segment of its own, so a bad size reaches past the file
        // The count is raised with each block so that every segment used lies inside the set.
        image.header.FileSegmentCount = offset / 4096;
    }
    Load();
    for (size_t i = 0; i < at.size(); i++) {
        const BlockCase& c = cases[i];
        int fd = -1;
        ASSERT_TRUE(file.seekTo(at[i], &fd).ok()) << c.what;
        ZuzBlock block;
        ZuzStatus s = block.Read(fd);
        if (c.error == nullptr) {
            ASSERT_TRUE(s.ok()) << c.what << ": " << s.what();
            EXPECT_EQ(c.inflated, block.DataSize()) << c.what;
        } else {
            EXPECT_STREQ(c.error, s.what()) << c.what;
        }
    }
    int fd = -1;
    ASSERT_TRUE(file.seekTo(at[1], &fd).ok());
    ZuzBlock block;
    ASSERT_TRUE(block.Read(fd).ok());
    EXPECT_TRUE(block.Compressed());
    // Case 1 spans several 4096-byte chunks; its inflated bytes must match the original exactly.
    EXPECT_EQ(0, memcmp(big.data(), block.Data(), big.size()));
}

// The tile reader's path: header and data at a known offset, the position of
// the file left alone, the bytes those of a read at the current position.
TEST_F(ZuzSegmentTest, BlocksReadAtTheirOffsetGiveTheSameBytesAndErrors)
{
    // 1 MiB segments leave room for the longest case, so each block ends its own segment file. A
    // DataSize of even one byte more then reaches past the file.
    const Int64 seg = 1 << 20;
    image.header.FileSegmentSize = seg;
    // kReadAhead is how much ReadAt takes on its first read. Another 5000 bytes forces a second
    // read.
    const size_t past = ZuzBlockScratch::kReadAhead + 5000; // needs a second read
    std::vector<byte> big = Bytes(10000), beyond = Bytes(past, 3);
    std::vector<byte> stated = Compressed(big), understated = stated, overstated = stated, corrupt = stated;
    // Written into the 4-byte prefix: the true length, far too little, and far too much. All three
    // must still inflate to 10000 bytes.
    const UInt32 lengths[] = {10000, 1, 0x7FFFFFFF};
    std::memcpy(stated.data(), &lengths[0], 4);
    std::memcpy(understated.data(), &lengths[1], 4);
    std::memcpy(overstated.data(), &lengths[2], 4);
    std::fill(corrupt.begin() + 6, corrupt.end() - 4, 0xFF);
    const BlockCase cases[] = {
        {"plain", 0, Bytes(20), kSizeOfData, nullptr, 20},
        {"plain, longer than the first read", 0, beyond, kSizeOfData, nullptr, past},
        {"compressed, no length stated", ZuzBlockFlags_Compressed, Compressed(big), kSizeOfData, nullptr, 10000},
        {"compressed, its length stated", ZuzBlockFlags_Compressed, stated, kSizeOfData, nullptr, 10000},
        {"compressed, length understated", ZuzBlockFlags_Compressed, understated, kSizeOfData, nullptr, 10000},
        {"compressed, length overstated", ZuzBlockFlags_Compressed, overstated, kSizeOfData, nullptr, 10000},
        {"compressed DataSize 4: no data", ZuzBlockFlags_Compressed, Bytes(4), kSizeOfData, nullptr, 0},
        {"compressed DataSize 2", ZuzBlockFlags_Compressed, Bytes(2), kSizeOfData, "corrupt block", 0},
        {"negative DataSize", 0, Bytes(8), -8, "corrupt block", 0},
        {"DataSize one past the segment", 0, Bytes(8), 9, "Can't read data", 0},
        {"DataSize past the segment, beyond the first read", 0, beyond, Int32(past + 1), "Can't read data", 0},
        {"DataSize far past the segment", 0, Bytes(8), 0x7FFFFFF0, "Can't read data", 0},
        {"corrupt zlib", ZuzBlockFlags_Compressed, corrupt, kSizeOfData, "decompression failed", 0},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < n; i++)
        image.AddAt(Int64(i + 1) * seg, ZuzBlockId_ColorTable, cases[i].data, cases[i].flags, 0, cases[i].dataSize);
    // Two more segments: one ending inside a block header, one with no block at the offset.
    image.AddAt(Int64(n + 1) * seg, ZuzBlockId_ColorTable, Bytes(8));
    image.AddAt(Int64(n + 2) * seg, ZuzBlockId_ColorTable, Bytes(8));
    image.header.FileSegmentCount = Int64(n) + 3;
    Load();
    // Written after Load, so Check still saw the full file.
    zuztest::WriteFile(ZuzSegmentFileName(base, int(n + 1)), std::string(10, '\0'));

    ZuzBlockScratch scratch; // shared by every read, as the tile reader's is
    for (size_t i = 0; i < n; i++) {
        const BlockCase& c = cases[i];
        int fd = -1;
        Int64 pos = -1, size = -1;
        // segmentAt gives the segment's descriptor, the position within it, and the file's size:
        // 16 header bytes plus the data.
        ASSERT_TRUE(file.segmentAt(Int64(i + 1) * seg, &fd, &pos, &size).ok()) << c.what;
        EXPECT_EQ(0, pos);
        EXPECT_EQ(Int64(16 + c.data.size()), size) << c.what;
        // The position is moved to 3 beforehand, so the next check can show that ReadAt never
        // moves it.
        lseek(fd, 3, SEEK_SET);
        ZuzBlock at;
        ZuzStatus s = at.ReadAt(fd, pos, size, &scratch);
        EXPECT_EQ(3, lseek(fd, 0, SEEK_CUR)) << c.what;
        if (c.error != nullptr) {
            EXPECT_STREQ(c.error, s.what()) << c.what;
            // A failed ReadAt leaves the block empty.
            EXPECT_EQ(0u, at.DataSize()) << c.what;
            continue;
        }
        ASSERT_TRUE(s.ok()) << c.what << ": " << s.what();
        ZuzBlock current;
        // The same block read again with Read at the current position must give the same bytes.
        lseek(fd, 0, SEEK_SET);
        ASSERT_TRUE(current.Read(fd).ok()) << c.what;
        EXPECT_EQ(c.inflated, at.DataSize()) << c.what;
        ASSERT_EQ(current.DataSize(), at.DataSize()) << c.what;
        EXPECT_EQ(0, memcmp(current.Data(), at.Data(), at.DataSize())) << c.what;
        EXPECT_EQ(ZuzBlockId_ColorTable, at.ID());
    }
    for (Int64 segment : {Int64(n + 1), Int64(n + 2)}) {
        int fd = -1;
        Int64 pos = -1, size = -1;
        ASSERT_TRUE(file.segmentAt(segment * seg + (segment == Int64(n + 2) ? 24 : 0), &fd, &pos, &size).ok());
        ZuzBlock block;
        EXPECT_STREQ("can't read block header", block.ReadAt(fd, pos, size, &scratch).what()) << segment;
    }
    // A file cut short after it was opened fails the second read.
    {
        int fd = -1;
        Int64 pos = -1, size = -1;
        ASSERT_TRUE(file.segmentAt(2 * seg, &fd, &pos, &size).ok());
        // Segment 2's size was taken before this cut, leaving only 10 bytes past the first read,
        // so the second read comes up short.
        ASSERT_EQ(0, truncate(ZuzSegmentFileName(base, 2).c_str(), off_t(16 + ZuzBlockScratch::kReadAhead + 10)));
        ZuzBlock block;
        EXPECT_STREQ("Can't read data", block.ReadAt(fd, pos, size, &scratch).what());
    }
    // An offset past the set's last segment is refused before any read.
    int fd = -1;
    Int64 pos = 0, size = 0;
    // Segments are numbered 0 to n + 2, so n + 3 is past the last one.
    EXPECT_FALSE(file.segmentAt(Int64(n + 3) * seg, &fd, &pos, &size).ok());
}

TEST_F(ZuzSegmentTest, ATruncatedStreamKeepsWhatWasInflated)
{
    std::vector<byte> big(20000);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<byte>((i * 2654435761u) >> 13); // barely compressible
    std::vector<byte> cut = Compressed(big);
    // Only the first three quarters of the stream are kept.
    cut.resize(cut.size() * 3 / 4);
    Int64 at = image.Add(ZuzBlockId_ColorTable, cut, ZuzBlockFlags_Compressed);
    Load();
    int fd = -1;
    ASSERT_TRUE(file.seekTo(at, &fd).ok());
    ZuzBlock block;
    ASSERT_TRUE(block.Read(fd).ok());
    EXPECT_GT(block.DataSize(), 0u);
    EXPECT_LT(block.DataSize(), big.size());
    // The inflated part is a correct prefix of the original, so Read succeeds with less data
    // rather than failing.
    EXPECT_EQ(0, memcmp(big.data(), block.Data(), block.DataSize()));
}

TEST_F(ZuzSegmentTest, AFileEndingInsideABlockHeaderIsAnError)
{
    Load();
    // The base file gains 10 zero bytes after its header, fewer than a 16-byte block header.
    zuztest::WriteFile(base, zuztest::ReadFile(base) + std::string(10, '\0'));
    int fd = -1;
    // 168 is where the header ends and the appended bytes begin.
    ASSERT_TRUE(file.seekTo(168, &fd).ok());
    ZuzBlock block;
    EXPECT_STREQ("can't read block header", block.Read(fd).what());
}

} // namespace

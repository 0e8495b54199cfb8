// The JPEG glue on pictures of the fixture writer: header checks, scaled output
// against the buffer, truncated and broken streams, compression.
#include "imagery/iit_jpeg.h"

#include "imgwrite_fixtures.h"
#include "kernel/l_types.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using imgwrite::Bytes;

JpegJob MemJob(Bytes& stream, std::vector<U8>& out, int w, int h, int comps)
{
    JpegJob j{};
    j.width = w;
    j.height = h;
    j.components = comps;
    j.data = stream.data();
    j.dataSize = (int)stream.size();
    j.outBuffer = out.data();
    j.outBufferSize = (int)out.size();
    return j;
}

bool Near(int a, int b) { return std::abs(a - b) <= 12; }

TEST(JpegGlue, MemoryDecodeGivesThePattern)
{
    Bytes s = imgwrite::PatternJpeg(64, 32);
    std::vector<U8> out(64 * 32 * 3);
    JpegJob j = MemJob(s, out, 64, 32, 3);
    ASSERT_EQ(JpegMemDecompress(&j), 1);
    U8 want[3];
    for (auto [x, y] : {std::pair{0, 0}, {63, 31}, {30, 20}}) {
        imgwrite::PatternPixel(x, y, 64, 32, want);
        const U8* p = &out[(y * 64 + x) * 3];
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(Near(p[k], want[k])) << x << "," << y << " channel " << k << ": " << (int)p[k];
    }
}

TEST(JpegGlue, DecodersRefuseWhatDoesNotFit)
{
    Bytes colour = imgwrite::PatternJpeg(64, 32);
    Bytes grey = imgwrite::PatternJpeg(64, 32, {90, false, 1});
    Bytes progressive = imgwrite::PatternJpeg(64, 32, {90, true, 3});
    Bytes big = imgwrite::PatternJpeg(256, 128);
    Bytes truncated(big.begin(), big.begin() + (long)big.size() * 2 / 3);
    Bytes broken = colour;
    broken[1] = 0x00; // no start of image
    struct Case {
        const char* name;
        Bytes* stream;
        int w, h, comps;
        size_t room;
        int want;
    } cases[] = {
        {"whole", &colour, 64, 32, 3, 64 * 32 * 3, 1},
        {"progressive", &progressive, 64, 32, 3, 64 * 32 * 3, 1},
        {"truncated stream ends as a whole image", &truncated, 256, 128, 3, 256 * 128 * 3, 1},
        {"grey file for a colour job", &grey, 64, 32, 3, 64 * 32 * 3, 0},
        {"grey", &grey, 64, 32, 1, 64 * 32, 1},
        {"other width", &colour, 63, 32, 3, 64 * 32 * 3, 0},
        {"buffer one byte short", &colour, 64, 32, 3, 64 * 32 * 3 - 1, 0},
        {"broken header", &broken, 64, 32, 3, 64 * 32 * 3, 0},
    };
    for (const Case& c : cases) {
        std::vector<U8> out(c.room + 16, 0xA5);
        JpegJob j = MemJob(*c.stream, out, c.w, c.h, c.comps);
        j.outBufferSize = (int)c.room;
        EXPECT_EQ(JpegMemDecompress(&j), c.want) << c.name;
        EXPECT_EQ(TJpegDecompress(&j), c.want) << c.name;
        for (size_t i = c.room; i < out.size(); i++)
            ASSERT_EQ(out[i], 0xA5) << c.name;
    }
}

TEST(JpegGlue, FileDecodeAndHeader)
{
    const tsupport::TempTree made("iitjpeg");
    const std::string& dir = made.path;
    const std::string colour = dir + "/c.jpg", grey = dir + "/g.jpg", junk = dir + "/junk.jpg";
    ASSERT_TRUE(imgwrite::WriteFile(colour, imgwrite::PatternJpeg(40, 30)));
    ASSERT_TRUE(imgwrite::WriteFile(grey, imgwrite::PatternJpeg(40, 30, {90, false, 1})));
    ASSERT_TRUE(imgwrite::WriteFile(junk, Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}));
    JpegJob j{};
    ASSERT_EQ(JpegGetFileInfo(colour.c_str(), &j), 1);
    EXPECT_EQ(j.width, 40);
    EXPECT_EQ(j.height, 30);
    EXPECT_EQ(j.components, 3);
    EXPECT_EQ(JpegGetFileInfo(junk.c_str(), &j), 0);
    EXPECT_EQ(JpegGetFileInfo((dir + "/missing.jpg").c_str(), &j), 0);

    std::vector<U8> out(40 * 30 * 3);
    JpegJob d{40, 30, 3, 0, nullptr, 0, out.data(), (int)out.size(), 0};
    EXPECT_EQ(JpegFileDecompress(colour.c_str(), &d), 1);
    EXPECT_EQ(JpegFileDecompress(grey.c_str(), &d), 0);
    EXPECT_EQ(CloseJPGFile(), 0); // every call closed its file
}

TEST(JpegGlue, ScaledOutputAgainstTheBuffer)
{
    // 1,024 wide at a job width of 256: a quarter; at 300, half (512 columns), which does not fit.
    Bytes wide = imgwrite::PatternJpeg(1024, 600);
    {
        std::vector<U8> out(256 * 256 * 3);
        JpegJob j = MemJob(wide, out, 256, 256, 3);
        EXPECT_EQ(JpegDecompress(&j), 1);
    }
    {
        std::vector<U8> out(300 * 300 * 3, 0xA5);
        JpegJob j = MemJob(wide, out, 300, 300, 3);
        EXPECT_EQ(JpegDecompress(&j), 0);
    }
    // A 256 x 256 tile at 1/2: 128 rows of 384 bytes and nothing behind them.
    Bytes tile = imgwrite::PatternJpeg(256, 256);
    std::vector<U8> out(256 * 256 * 3, 0xA5);
    JpegJob j = MemJob(tile, out, 256, 256, 3);
    ASSERT_EQ(TJpegDecompressScale(&j, 1, 2), 1);
    U8 want[3];
    imgwrite::PatternPixel(254, 254, 256, 256, want);
    EXPECT_TRUE(Near(out[(127 * 128 + 127) * 3], want[0]));
    for (size_t i = 128 * 384; i < out.size(); i++)
        ASSERT_EQ(out[i], 0xA5) << i;
    // The tiled set holds the scaled output against the buffer: 1/8 fits 32 x 32 x 3
    // bytes, one byte less does not; the toolkit's set compares the stream's size.
    std::vector<U8> small(32 * 32 * 3);
    JpegJob s = MemJob(tile, small, 256, 256, 3);
    EXPECT_EQ(TJpegDecompressScale(&s, 1, 8), 1);
    EXPECT_EQ(TJpegDecompressScale(&s, 1, 16), 1); // 1/8 at most
    EXPECT_EQ(JpegMemDecompressScale(&s, 1, 8), 0);
    s.outBufferSize--;
    EXPECT_EQ(TJpegDecompressScale(&s, 1, 8), 0);
}

TEST(JpegGlue, CompressRoundTripAndFullBuffer)
{
    imgwrite::Bytes px = imgwrite::Pattern(48, 16, 3);
    std::vector<U8> out(64 * 1024);
    JpegJob j{48, 16, 3, 85, px.data(), 0, out.data(), (int)out.size(), 0};
    ASSERT_EQ(TJpegCompress(&j), 1);
    ASSERT_GT(j.outSize, 100);
    Bytes stream(out.begin(), out.begin() + j.outSize);
    JpegJob info{};
    info.data = stream.data();
    info.dataSize = (int)stream.size();
    ASSERT_EQ(TJpegGetInfo(&info), 1);
    EXPECT_EQ(info.width, 48);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(JpegGetInfo(&info), 1);
    EXPECT_EQ(JpegMemGetInfo(&info), 1);

    // The terrain set writes through its own destination: its count of bytes
    // written is what the header reader gets back.
    JpegJob roomy{48, 16, 3, 85, px.data(), 0, out.data(), (int)out.size(), 0};
    ASSERT_EQ(JpegCompress(&roomy), 1);
    ASSERT_GT(roomy.outSize, 100);
    EXPECT_EQ(out[roomy.outSize - 2], 0xFF);
    EXPECT_EQ(out[roomy.outSize - 1], 0xD9);
    JpegJob back{};
    back.data = out.data();
    back.dataSize = roomy.outSize;
    ASSERT_EQ(JpegGetInfo(&back), 1);
    EXPECT_EQ(back.width, 48);
    EXPECT_EQ(back.height, 16);
    EXPECT_EQ(back.components, 3);

    JpegJob tight{48, 16, 3, 85, px.data(), 0, out.data(), 200, 0};
    EXPECT_EQ(JpegCompress(&tight), 0);
    JpegJob empty{0, 16, 3, 85, px.data(), 0, out.data(), (int)out.size(), 0};
    EXPECT_EQ(JpegCompress(&empty), 0);
}

TEST(JpegGlue, SkipPastTheEndMeetsTheEndMarker)
{
    // An application segment that claims more bytes than the stream holds.
    // Each set's source: the skip stops at the stream's end, the end marker
    // follows, and the header is missing.
    Bytes s{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 1, 2, 3};
    JpegJob j{};
    for (int (*header)(JpegJob*) : {JpegMemGetInfo, TJpegGetInfo, JpegGetInfo}) {
        j.data = s.data();
        j.dataSize = (int)s.size();
        EXPECT_EQ(header(&j), 0);
    }
    j.dataSize = 0;
    EXPECT_EQ(TJpegGetInfo(&j), 0);
}

} // namespace

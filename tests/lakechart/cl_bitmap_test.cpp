/*
 * Checks the palettised bitmap calls against small images and a scoped heap. BmInit leaves a
 * record invalid, BmCreate and BmLoad make it valid, and BmDestroy returns its bytes, which the
 * tests measure through ClFreeMemorySize. The load tests write card trees under a fixture's
 * DeviceRoot, then load .bmp files from them; each refused file must leave the record invalid and
 * the heap as it was. The rotation tests use a 16 x 16 work image whose pixel values encode their
 * own coordinates, so each destination pixel shows where BmRotateCopy sampled it.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "lakechart/cl_bitmap.h"
#include "lakechart_support.h"

using lake_test::DeviceRoot;
using lake_test::Heap;
using lake_test::WriteCards;

namespace {

TEST(LakeBitmap, CreateClearDestroy)
{
    // The heap lives for the test's scope: 4096 bytes fit the 10 x 20 image but not the 100 x 100
    // one below.
    Heap heap(4096);
    BitmapRec b;
    BmInit(&b);
    EXPECT_FALSE(BmIsValid(&b));
    ClPalette pal = {};
    pal.nColorCount = 2;
    pal.colors[1] = {9, 8, 7};
    // BmCreate returns 1 on success and keeps its own copy of the palette, as the next checks read
    // it from b rather than pal.
    ASSERT_EQ(BmCreate(&b, 10, 20, &pal), 1);
    EXPECT_TRUE(BmIsValid(&b));
    EXPECT_EQ(b.clPalette.nColorCount, 2);
    EXPECT_EQ(b.clPalette.colors[1].ucRed, 9);
    BmClear(&b, 5);
    EXPECT_EQ(b.pBits[0], 5);
    // 199 is the last of the 10 x 20 = 200 pixels, so the clear covered the whole block.
    EXPECT_EQ(b.pBits[199], 5);
    const unsigned free = ClFreeMemorySize();
    BmDestroy(&b);
    EXPECT_FALSE(BmIsValid(&b));
    // Destroy gives back the 200 pixel bytes and 8 more, so the free-size measure counts 8 bytes
    // beside the block.
    EXPECT_EQ(ClFreeMemorySize(), free + 200 + 8);
    // No pixels to give: sides of 0 or below, or more than the heap holds.
    EXPECT_EQ(BmCreate(&b, 0, 5, nullptr), 0);
    EXPECT_EQ(BmCreate(&b, 5, -1, nullptr), 0);
    // 10000 pixels exceed the 4096-byte heap, so this refusal comes from the allocator.
    EXPECT_EQ(BmCreate(&b, 100, 100, nullptr), 0);
    EXPECT_FALSE(BmIsValid(&b));
}

// Each test gets a fresh DeviceRoot; WriteCards fills it, and the card paths given to BmLoad are
// found below it.
class LakeBmpLoad : public ::testing::Test {
protected:
    DeviceRoot m_dev;
};

TEST_F(LakeBmpLoad, BottomUpAndTopDownLoadAlike)
{
    Heap heap(64 << 10);
    WriteCards(m_dev, {{"/c", ""}});
    // The two files store the same picture with opposite row orders and must load to identical
    // pixels.
    for (const char* name : {"/c/Shoalbk/mn90.bmp", "/c/Shoalbk/mn91.bmp"}) {
        BitmapRec b;
        BmInit(&b);
        ASSERT_EQ(BmLoad(&b, name), clError_Success) << name;
        ASSERT_EQ(b.nWidth, 6);
        ASSERT_EQ(b.nHeight, 5);
        // The writer's picture: (x + y) % 4, row 0 the bottom row.
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++)
                EXPECT_EQ(b.pBits[y * 6 + x], (x + y) % 4) << name << " " << x << "," << y;
        EXPECT_EQ(b.clPalette.nColorCount, 4);
        EXPECT_EQ(b.clPalette.colors[2].ucRed, 255); // quad (0, 0, 255): blue, green, red
        EXPECT_EQ(b.clPalette.colors[2].ucBlue, 0);
        EXPECT_EQ(b.clPalette.colors[3].ucGreen, 255);
        BmDestroy(&b);
    }
}

TEST_F(LakeBmpLoad, AnythingButASmall8BitFileIsAFileError)
{
    // Each defect names a card-writer flag that spoils one part of mn92.bmp; every one must give
    // clError_FileIo, never a memory error.
    const char* defects[] = {"bmp-24bit", "bmp-rle", "bmp-wide", "bmp-tall", "bmp-zero",
                             "bmp-colors", "bmp-short", "bmp-offset"};
    std::vector<std::pair<std::string, std::string>> cards;
    for (const char* d : defects)
        cards.push_back({std::string("/") + d, std::string("--defect ") + d});
    WriteCards(m_dev, cards);
    Heap heap(1 << 20); // room enough: no refusal may come from the heap
    const unsigned free = ClFreeMemorySize();
    for (const char* d : defects) {
        BitmapRec b;
        BmInit(&b);
        EXPECT_EQ(BmLoad(&b, (std::string("/") + d + "/Shoalbk/mn92.bmp").c_str()), clError_FileIo) << d;
        EXPECT_FALSE(BmIsValid(&b)) << d;
        // A refused load keeps no block from the heap.
        EXPECT_EQ(ClFreeMemorySize(), free) << d;
    }
    BitmapRec b;
    BmInit(&b);
    // A card that was never written is a file error too.
    EXPECT_EQ(BmLoad(&b, "/none/Shoalbk/mn92.bmp"), clError_FileIo);
}

TEST_F(LakeBmpLoad, AHeapTooSmallIsAMemoryError)
{
    WriteCards(m_dev, {{"/c", ""}});
    // With 8-byte units, as the 208 bytes freed for 200 pixels above suggest, 32 bytes are 4
    // units, while 30 pixel bytes round to 32 and the 8 bytes beside the block make 40.
    Heap heap(32); // 4 units; the 6 x 5 picture needs 5
    BitmapRec b;
    BmInit(&b);
    EXPECT_EQ(BmLoad(&b, "/c/Shoalbk/mn90.bmp"), clError_MemAlloc);
    EXPECT_FALSE(BmIsValid(&b));
}

// A 16 x 16 work image whose pixel (x, y) is x + 16 y.
struct Work {
    Heap heap{8192};
    BitmapRec bm;
    Work()
    {
        BmInit(&bm);
        EXPECT_EQ(BmCreate(&bm, 16, 16, nullptr), 1);
        // i runs 0..255, so each byte equals x + 16 y with no wrap.
        for (int i = 0; i < 256; i++)
            bm.pBits[i] = (unsigned char)i;
    }
};

TEST(LakeRotate, AngleZeroCopiesTheMiddle)
{
    Work w;
    unsigned char dest[8 * 6];
    // An 8 x 6 destination centred on (8, 8) starts at work pixel (8 - 4, 8 - 3) = (4, 5), so
    // dest[0] = 4 + 16 * 5 = 84.
    BmRotateCopy(&w.bm, 8, 8, 0, dest, 8, 6);
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(dest[j * 8 + i], (i + 4) + 16 * (j + 5)) << i << "," << j;
}

TEST(LakeRotate, TheHeadingPointsUp)
{
    // (degrees, work pixel expected 5 pixels above the destination centre)
    const struct {
        int degrees, x, y;
    } cases[] = {{0, 8, 13}, {90, 13, 8}, {180, 8, 3}, {270, 3, 8}, {-90, 3, 8}, {450, 13, 8}};
    Work w;
    for (const auto& c : cases) {
        unsigned char dest[16 * 16];
        BmRotateCopy(&w.bm, 8, 8, c.degrees, dest, 16, 16);
        EXPECT_EQ(dest[(8 + 5) * 16 + 8], c.x + 16 * c.y) << c.degrees;
        EXPECT_EQ(dest[8 * 16 + 8], 8 + 16 * 8) << c.degrees; // the centre stays
    }
}

TEST(LakeRotate, PixelsFromOutsideKeepTheirValue)
{
    Work w;
    // The destination is larger than the rotated 16 x 16 image, so its corners take no source
    // pixel and keep the fill 77 while the centre is overwritten.
    std::vector<unsigned char> dest(40 * 40, 77);
    BmRotateCopy(&w.bm, 8, 8, 30, dest.data(), 40, 40);
    EXPECT_EQ(dest[0], 77);
    EXPECT_EQ(dest[40 * 40 - 1], 77);
    EXPECT_NE(dest[20 * 40 + 20], 77);
    BitmapRec none;
    BmInit(&none);
    std::vector<unsigned char> keep(16, 5);
    // A record that was only initialised has no pixels, and the copy leaves the destination
    // untouched.
    BmRotateCopy(&none, 0, 0, 0, keep.data(), 4, 4);
    EXPECT_EQ(keep, std::vector<unsigned char>(16, 5));
}

} // namespace

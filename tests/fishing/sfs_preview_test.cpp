// The preview picture: bitmaps from the writer in tools/, converted.
#include <stdlib.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fishing/sfs_fishsearch.h"
#include "support/t_support.h"

namespace {

struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
// This lets gtest print a mismatching pixel as r,g,b,a.
std::ostream& operator<<(std::ostream& os, const RGBA& p)
{
    return os << p.r << "," << p.g << "," << p.b << "," << p.a;
}

// The writer's pixels (tools/fishbmp.py), as the conversion should give them.
RGBA Expected(int bits, int x, int y)
{
    // For 8 bits, pixel (2, 1) has palette index 5, giving {0x50, 250, 5, 255}.
    if (bits == 8) {
        const int i = (x + 3 * y) % 256;
        return {i ^ 0x55, 255 - i, i, 255};
    }
    if (bits == 24)
        return {(x + y) % 256, (11 * y) % 256, (7 * x) % 256, 255};
    // For 4 bits, palette index 0 comes out fully transparent. Index 1 is {4, 8, 16}, which the
    // log prints in file order, blue first, as "16, 8, 4, 0".
    const int i = (x + y) % 16;
    return i == 0 ? RGBA{0, 0, 0, 0} : RGBA{4 * i, 8 * i, 16 * i % 256, 255};
}

class FishingPreview : public ::testing::Test {
protected:
    std::string m_root;
    std::unique_ptr<CFishSearch> m_fs = std::make_unique<CFishSearch>();
    void SetUp() override
    {
        m_root = tsupport::MakeTempDir("fishbmp");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    bool Load(const std::string& args)
    {
        const std::string cmd =
            std::string(TARROW_PYTHON) + " " + TARROW_FISHBMP_PY + " '" + m_root + "/preview.bmp' " + args;
        // EXPECT rather than ASSERT, so Load still returns bLoadBmpFile's own verdict on whatever
        // file is present.
        EXPECT_EQ(0, system(cmd.c_str())) << cmd;
        testing::internal::CaptureStdout();
        // The path is given from the root; the writer put the file at m_root/preview.bmp.
        const bool ok = m_fs->bLoadBmpFile("/preview.bmp");
        m_out = testing::internal::GetCapturedStdout();
        return ok;
    }
    RGBA At(int x, int y)
    {
        int w = 0, h = 0;
        unsigned char* p = nullptr;
        m_fs->bGetPreViewIcon(&w, &h, &p);
        // Rows are w pixels long, which is the rounded width, and each pixel is 4 bytes in r, g,
        // b, a order; the call's result is ignored.
        const unsigned char* q = p + ((size_t)y * w + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }
    std::string m_out;
};

TEST_F(FishingPreview, NoPictureBeforeTheFirst)
{
    int w = -1, h = -1;
    unsigned char* p = nullptr;
    // Before any picture has loaded, the call still succeeds and reports a 0 by 0 size.
    EXPECT_TRUE(m_fs->bGetPreViewIcon(&w, &h, &p));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
}

// Widths that are no multiple of 4: converted at the rounded width, each
// row read at the file's own row length.
TEST_F(FishingPreview, ConvertsEachDepthAtTheRoundedWidth)
{
    const struct {
        int bits, width, height, rounded;
    } cases[] = {{8, 5, 3, 8}, {8, 13, 7, 16}, {24, 5, 4, 8}, {24, 7, 3, 8}, {4, 5, 3, 8}, {4, 9, 5, 12}, {4, 17, 2, 20}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Load("--bits " + std::to_string(c.bits) + " --width " + std::to_string(c.width) + " --height " +
                         std::to_string(c.height)))
            << c.bits << " " << c.width;
        int w = 0, h = 0;
        unsigned char* p = nullptr;
        m_fs->bGetPreViewIcon(&w, &h, &p);
        EXPECT_EQ(c.rounded, w);
        EXPECT_EQ(c.height, h);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(Expected(c.bits, x, y), At(x, y)) << c.bits << "-bit " << c.width << " wide at " << x << ","
                                                            << y;
        // The value after 123 is bits/8, so a 4-bit file prints 0. The size is the rounded width
        // times the height, e.g. 16 × 7 = 112 for the 13-wide case.
        EXPECT_NE(std::string::npos, m_out.find("byte per pixel 123 " + std::to_string(c.bits / 8) + ", size " +
                                                std::to_string(c.rounded * c.height) + ", color used "))
            << m_out;
    }
    // The 4-bit palette is printed as read.
    EXPECT_NE(std::string::npos, m_out.find("color 16, 8, 4, 0\ncolor 32, 16, 8, 0\n")) << m_out;
}

TEST_F(FishingPreview, EightBitWithoutFullPaletteKeepsThePreviousOne)
{
    ASSERT_TRUE(Load("--bits 8 --width 4 --height 2"));
    ASSERT_TRUE(Load("--bits 8 --width 4 --height 2 --clr-used 0"));
    // The pixels now follow the header at once; the palette is the first picture's.
    EXPECT_EQ(Expected(8, 2, 1), At(2, 1));
}

TEST_F(FishingPreview, UnusableFilesAreRefused)
{
    const struct {
        const char* args;
        bool errorLine;
    } cases[] = {
        {"--type BN", false},
        {"--truncate 1", true},                         // a short pixel read
        {"--bits 24 --width 5 --height 3 --truncate 1", true},
        {"--width 1024 --height 257", false},           // more than 262,144 pixels
        {"--bits 24 --width 600 --height 437", false},  // 786,600 bytes of pixels
        {"--width 0 --height 3", false},
        {"--width 4 --height -3", false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Load(c.args)) << c.args;
        // Of these cases, only the short reads log the error line; the others are refused
        // silently.
        EXPECT_EQ(c.errorLine, m_out.find(" Error reading bmp file") != std::string::npos) << c.args << ": " << m_out;
    }
    EXPECT_FALSE(m_fs->bLoadBmpFile("/none.bmp"));
    // The largest pictures the buffers hold still load.
    EXPECT_TRUE(Load("--width 1024 --height 256"));
    EXPECT_TRUE(Load("--bits 24 --width 512 --height 512"));
}

} // namespace

// Cased lines gathered per parameters: every casing under every line.
#include "basemap/zuz_buffered_lines.h"

#include <gtest/gtest.h>

#include "graphics/gfx_canvas.h"

using namespace Quillon;

namespace {

// Three distinct colours, so each pixel read back shows whether the line, the casing or the paper
// landed there.
constexpr COLOR kLine = 0x001F, kCasing = 0xF800, kPaper = 0xFFFF;

TEST(ZuzBufferedLines, CompareParameters)
{
    BufferedLines lines;
    // Before any SetParameters call, nothing matches, not even the index 0xFFFFFFFF that matches a
    // set index in the cases below.
    EXPECT_FALSE(lines.CompareParameters(0xFFFFFFFF, true, kLine, 2, true, kCasing, 6));
    lines.SetParameters(7, true, kLine, 2, true, kCasing, 6);
    // Each case changes one field of the parameters set above; index 0xFFFFFFFF still counts as
    // the same while 8 differs from the set 7.
    struct Case {
        UInt32 index;
        bool fg;
        COLOR fgColor;
        int fgThickness;
        bool bg;
        COLOR bgColor;
        int bgThickness;
        bool same;
    } cases[] = {
        {0xFFFFFFFF, true, kLine, 2, true, kCasing, 6, true},
        {7, true, kLine, 2, true, kCasing, 6, true},
        {8, true, kLine, 2, true, kCasing, 6, false},
        {0xFFFFFFFF, false, kLine, 2, true, kCasing, 6, false},
        {0xFFFFFFFF, true, 0x07E0, 2, true, kCasing, 6, false},
        {0xFFFFFFFF, true, kLine, 3, true, kCasing, 6, false},
        {0xFFFFFFFF, true, kLine, 2, false, kCasing, 6, false},
        {0xFFFFFFFF, true, kLine, 2, true, 0x07E0, 6, false},
        {0xFFFFFFFF, true, kLine, 2, true, kCasing, 5, false},
    };
    // The streamed values name the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(c.same, lines.CompareParameters(c.index, c.fg, c.fgColor, c.fgThickness, c.bg, c.bgColor,
                                                  c.bgThickness))
            << c.index << " " << c.fgThickness << " " << c.bgThickness;

    // Rendering nothing keeps the parameters; rendering chains forgets them.
    gfxtest::Canvas canvas(40, 40, kPaper);
    lines.Render(&canvas.bm);
    EXPECT_TRUE(lines.ParametersSet());
    // Once a chain is rendered, both the chains and the parameters are cleared, so the next batch
    // needs SetParameters again.
    lines.AddChain({{5, 5}, {30, 5}});
    lines.Render(&canvas.bm);
    EXPECT_FALSE(lines.ParametersSet());
    EXPECT_FALSE(lines.HasChains());
}

// Two crossing cased chains: the second casing must not cut the first line.
TEST(ZuzBufferedLines, CasingsOfAllChainsGoUnderTheirLines)
{
    gfxtest::Canvas canvas(60, 60, kPaper);
    BufferedLines lines;
    // The line is 1 pixel wide and the casing 7, so the casing reaches about 3 pixels either side:
    // y = 32 is casing, y = 36 is paper.
    lines.SetParameters(1, true, kLine, 1, true, kCasing, 7);
    lines.AddChain({{5, 30}, {55, 30}});
    lines.AddChain({{30, 5}, {30, 55}});
    lines.Render(&canvas.bm);
    EXPECT_EQ(kLine, canvas.At(20, 30));
    // x = 28 lies in the vertical chain's casing, but every casing is drawn before any line.
    EXPECT_EQ(kLine, canvas.At(28, 30)); // within the second chain's casing: the line stays on top
    EXPECT_EQ(kLine, canvas.At(30, 28));
    EXPECT_EQ(kCasing, canvas.At(20, 32)); // the casing beside the line
    EXPECT_EQ(kPaper, canvas.At(20, 36));
}

TEST(ZuzBufferedLines, ThinAndThickStrokes)
{
    gfxtest::Canvas canvas(60, 60, kPaper);
    BufferedLines lines;
    // With the casing off, the pixel one row below a 1-pixel line stays paper.
    lines.SetParameters(1, true, kLine, 1, false, 0, 0);
    lines.AddChain({{5, 10}, {50, 10}, {50, 50}});
    lines.AddChain({{5, 40}}); // one point: nothing to stroke
    lines.Render(&canvas.bm);
    EXPECT_EQ(kLine, canvas.At(20, 10));
    EXPECT_EQ(kPaper, canvas.At(20, 11));
    EXPECT_EQ(kLine, canvas.At(50, 30));
    EXPECT_EQ(kPaper, canvas.At(5, 40));

    // A thickness of 5 covers rows 18 to 22 around y = 20, so row 24 stays paper.
    lines.SetParameters(1, true, kLine, 5, false, 0, 0);
    lines.AddChain({{5, 20}, {50, 20}});
    lines.Render(&canvas.bm);
    EXPECT_EQ(kLine, canvas.At(20, 22));
    EXPECT_EQ(kLine, canvas.At(20, 18));
    EXPECT_EQ(kPaper, canvas.At(20, 24));
}

} // namespace

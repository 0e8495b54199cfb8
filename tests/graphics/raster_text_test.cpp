// Raster layer text and symbols: fonts printed from the pen, 4-bit symbols turned,
// zoomed and clipped.
#include "graphics/gr_font.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// INK and PAPER paint their low 16 bits, which Picture tells apart from BG and from the canary
// value.
constexpr COLOR BG = 0xFFFF;
constexpr COLOR CANARY = 0xA5A5;
constexpr SINT GUARD = 64;
constexpr WL_COLOR INK = GR_DIRECT_COLOR | 0xF800;
constexpr WL_COLOR PAPER = GR_DIRECT_COLOR | 0x001F;

// Palette entries none of which is the background.
const std::vector<COLOR>& Palette()
{
    // Built once and kept static, because gr_SetColorPalette keeps the pointer rather than the
    // values and every Surface registers it again.
    static std::vector<COLOR> p = [] {
        std::vector<COLOR> v(GR_PALETTE_SIZE);
        for (SINT i = 0; i < GR_PALETTE_SIZE; i++)
            v[i] = (COLOR)(0x2000 + 7 * i);
        return v;
    }();
    return p;
}

// A surface with canaries on both sides of the pixels.
struct Surface {
    SINT w, h;
    std::vector<COLOR> mem;
    GR_CONTEXT gc{};

    // The buffer holds w * h + 2 * GUARD values. Pixels start at mem[GUARD], and only they are set
    // to BG, leaving CANARY on both sides for GuardsIntact.
    Surface(SINT width, SINT height) : w(width), h(height), mem((size_t)(width * height + 2 * GUARD), CANARY)
    {
        std::fill(mem.begin() + GUARD, mem.begin() + GUARD + w * h, BG);
        gr_SetColorPalette(Palette().data());
        EXPECT_EQ(gr_InitGC(&gc, w, h, Pixels()), GR_SUCCESS);
    }
    COLOR* Pixels() { return mem.data() + GUARD; }
    // Same bottom-up addressing as the pixel rows: (x, y) is mem[GUARD + (h - 1 - y) * w + x].
    COLOR At(SINT x, SINT y) const { return mem[GUARD + (size_t)(h - 1 - y) * w + x]; }
    bool GuardsIntact() const
    {
        for (SINT i = 0; i < GUARD; i++)
            if (mem[i] != CANARY || mem[mem.size() - 1 - i] != CANARY)
                return false;
        return true;
    }
    // Sets the pen directly. Text prints from it and advances it; symbols print from it and leave
    // it where it was.
    void Pen(SINT x, SINT y)
    {
        gc.nPenX = x;
        gc.nPenY = y;
    }
    // Top row first: '.' background, '#' ink, 'o' paper, hex digit v = palette entry v.
    std::string Picture() const
    {
        std::string out;
        for (SINT y = h - 1; y >= 0; y--) {
            for (SINT x = 0; x < w; x++) {
                COLOR c = At(x, y);
                // '?' marks a pixel matching none of the known colours; if two palette values are
                // equal, the higher digit wins because the loop keeps the last match.
                char ch = '?';
                if (c == BG)
                    ch = '.';
                else if (c == (COLOR)INK)
                    ch = '#';
                else if (c == (COLOR)PAPER)
                    ch = 'o';
                else
                    for (SINT v = 0; v < 16; v++)
                        if (c == gr_colResolve((WL_COLOR)v))
                            ch = "0123456789abcdef"[v];
                out += ch;
            }
            out += '\n';
        }
        return out;
    }
};

std::string Rows(std::initializer_list<const char*> rows)
{
    std::string out;
    for (const char* r : rows)
        out += std::string(r) + '\n';
    return out;
}

// ---- fonts ----

// A 3x5 cell with one descender row. 'A' carries stray bits in the row padding,
// which must never print.
constexpr SINT SMALL_SLOT = 0;
// 256 glyphs of five one-byte rows, top row first, with glyph ch at offset 5 * ch. Only 'A' and
// 'g' are set, so every other code prints as an empty cell. In their top three bits 'A' reads 010,
// 101, 111, 101, 000, and 'g' ends with 001, its descender.
const U8* SmallGlyphs()
{
    static U8 g[256 * 5] = {};
    static const U8 A[5] = {0x40 | 0x1F, 0xA0, 0xE0, 0xA0, 0x00};
    static const U8 gl[5] = {0x00, 0xE0, 0xA0, 0xE0, 0x20};
    std::memcpy(g + 5 * 'A', A, 5);
    std::memcpy(g + 5 * 'g', gl, 5);
    return g;
}

void AddSmallFont()
{
    // Width 3, height 5, descender 1, one byte per row.
    GR_FONT f = {3, 5, 1, 1, SmallGlyphs()};
    ASSERT_EQ(gr_AddFont(SMALL_SLOT, &f), GR_SUCCESS);
}

// Every glyph a solid cell: any cell size prints as a filled rectangle.
const U8* SolidGlyphs()
{
    static std::vector<U8> g(256 * 64 * 8, 0xFF);
    return g.data();
}

// Each test gets a 12 x 16 surface with the small font in slot 0 selected and INK as the text
// colour.
struct FontText : ::testing::Test {
    Surface s{12, 16};
    void SetUp() override
    {
        AddSmallFont();
        ASSERT_EQ(gr_SetFontType(&s.gc, SMALL_SLOT), GR_SUCCESS);
        gr_SetColor(&s.gc, INK);
    }
};

TEST_F(FontText, GlyphRowsTopFirstPenAtCellBottomLeftAndAdvance)
{
    s.Pen(1, 1);
    gr_SetTranspAttr(&s.gc, 1, PAPER);
    // The pen (1, 1) is the bottom-left of the first cell, so 'A' occupies x 1..3 and 'g' x 4..6.
    // Two 3-wide advances leave the pen at x 7 with y unchanged.
    ASSERT_EQ(gr_PrintString(&s.gc, (const U8*)"Ag"), GR_SUCCESS);
    EXPECT_EQ(s.gc.nPenX, 7);
    EXPECT_EQ(s.gc.nPenY, 1);
    // 'g' hangs its descender on the pen row; 'A' leaves that row empty.
    EXPECT_EQ(s.Picture().substr(13 * 10), Rows({
                                               "..#.........",
                                               ".#.####.....",
                                               ".####.#.....",
                                               ".#.####.....",
                                               "......#.....",
                                               "............",
                                           }));
    // Each picture row is 12 pixels plus a newline, 13 characters, so skipping 10 rows leaves y
    // 5..0. The first inked pixel, at 13 * 10 + 2, is (2, 5), the tip of 'A'.
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), 13u * 10 + 2);
}

TEST_F(FontText, TransparencyOffPaintsTheRestOfEachCell)
{
    s.Pen(0, 0);
    gr_SetTranspAttr(&s.gc, 0, PAPER);
    ASSERT_EQ(gr_PrintString(&s.gc, (const U8*)"A\x01"), GR_SUCCESS); // code 1 has no glyph
    // With transparency off, each cell's clear bits are painted PAPER, and the empty glyph 1
    // becomes a whole paper cell at x 3..5. Offset 13 * 11 is (0, 4), the paper corner at the
    // top-left of 'A'.
    std::string pic = s.Picture();
    EXPECT_EQ(pic.substr(13 * 11), Rows({
                                       "o#oooo......",
                                       "#o#ooo......",
                                       "###ooo......",
                                       "#o#ooo......",
                                       "oooooo......",
                                   }));
    EXPECT_EQ(pic.find_first_not_of(".\n"), 13u * 11);
}

TEST_F(FontText, ZoomRepeatsPixelsAndWidensTheAdvance)
{
    // Each glyph bit becomes a 2 x 3 block, so the 3 x 5 cell covers 6 x 15 pixels from the pen at
    // (2, 0). The advance is 3 * 2 = 6, leaving the pen at 8, and the empty bottom glyph row spans
    // y 0..2 as background.
    ASSERT_EQ(gr_SetFontZoom(&s.gc, 2, 3), GR_SUCCESS);
    s.Pen(2, 0);
    gr_SetTranspAttr(&s.gc, 1, PAPER);
    ASSERT_EQ(gr_PrintString(&s.gc, (const U8*)"A"), GR_SUCCESS);
    EXPECT_EQ(s.gc.nPenX, 8);
    EXPECT_EQ(s.Picture(), Rows({
                               "............",
                               "....##......",
                               "....##......",
                               "....##......",
                               "..##..##....",
                               "..##..##....",
                               "..##..##....",
                               "..######....",
                               "..######....",
                               "..######....",
                               "..##..##....",
                               "..##..##....",
                               "..##..##....",
                               "............",
                               "............",
                               "............",
                           }));
}

TEST_F(FontText, XorModeCombinesInkAndPaperWithTheSurface)
{
    gr_SetGMode(&s.gc, GR_MODE_XOR);
    gr_SetTranspAttr(&s.gc, 0, PAPER);
    s.Pen(0, 0);
    gr_PrintString(&s.gc, (const U8*)"A");
    // (1, 4) is the top-middle inked bit of 'A' and (0, 4) is its paper neighbour. Printing the
    // same glyph again XORs both back to BG.
    EXPECT_EQ(s.At(1, 4), (COLOR)(BG ^ (COLOR)INK));
    EXPECT_EQ(s.At(0, 4), (COLOR)(BG ^ (COLOR)PAPER));
    s.Pen(0, 0);
    gr_PrintString(&s.gc, (const U8*)"A");
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
}

// Cell width, height, descender, bytes per row, and zoom across and up for one geometry case.
struct CellCase {
    SINT w, h, desc, bytesPerRow, zx, zy;
};

TEST(FontGeometry, CellMetricsAndAdvanceForEachCellSize)
{
    // The cases cover widths needing 1, 2 and 3 bytes a row, a 16-wide cell padded to 3 bytes, the
    // 64 x 64 maximum with descender 63, and a 1 x 1 cell at zoom 8.
    const CellCase cases[] = {
        {3, 5, 1, 1, 1, 1}, {3, 5, 1, 1, 2, 3}, {9, 3, 0, 2, 1, 1}, {9, 3, 2, 2, 3, 2},
        {16, 4, 1, 3, 2, 1}, {64, 64, 63, 8, 1, 1}, {1, 1, 0, 1, 8, 8},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " zoom " << c.zx << "x" << c.zy);
        Surface s(300, 200);
        GR_FONT f = {c.w, c.h, c.desc, c.bytesPerRow, SolidGlyphs()};
        ASSERT_EQ(gr_AddFont(3, &f), GR_SUCCESS);
        ASSERT_EQ(gr_SetFontType(&s.gc, 3), GR_SUCCESS);
        ASSERT_EQ(gr_SetFontZoom(&s.gc, c.zx, c.zy), GR_SUCCESS);
        SINT w = 0, h = 0, d = -1;
        EXPECT_EQ(gr_GetFontWidth(&s.gc, &w), GR_SUCCESS);
        EXPECT_EQ(gr_GetFontHeight(&s.gc, &h), GR_SUCCESS);
        EXPECT_EQ(gr_GetFontDescender(&s.gc, &d), GR_SUCCESS);
        // The getters report the unzoomed cell.
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(d, c.desc);

        gr_SetColor(&s.gc, INK);
        gr_SetTranspAttr(&s.gc, 1, PAPER);
        s.Pen(5, 7);
        ASSERT_EQ(gr_PrintString(&s.gc, (const U8*)"XY"), GR_SUCCESS);
        // The pen moves two advances of width times zoom across: for 9 x 3 at zoom 3 x 2, that is
        // 5 + 2 * 9 * 3 = 59.
        EXPECT_EQ(s.gc.nPenX, 5 + 2 * c.w * c.zx);
        EXPECT_EQ(s.gc.nPenY, 7);
        // Exactly the two cells, no more, no less.
        SINT x1 = 5 + 2 * c.w * c.zx - 1, y1 = 7 + c.h * c.zy - 1, wrong = 0;
        // Counts pixels whose ink disagrees with the rectangle running two cells across and one
        // cell high from (5, 7). The cell starts at the pen row, and the descender does not lower
        // it.
        for (SINT y = 0; y < s.h; y++)
            for (SINT x = 0; x < s.w; x++)
                wrong += (s.At(x, y) == (COLOR)INK) != (x >= 5 && x <= x1 && y >= 7 && y <= y1);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(FontErrors, BadRecordsSlotsZoomsAndNulls)
{
    const U8* g = SolidGlyphs();
    const GR_FONT good = {6, 9, 2, 1, g};
    // The cases refuse slot -1 or GR_FONT_SLOTS, a width or height of 0 or 65, a descender of -1
    // or equal to the height, width 9 in one byte a row, and null glyphs. 65 wide is refused even
    // with the 9 bytes it would need, so sizes cap at 64.
    struct Bad {
        SINT slot;
        GR_FONT f;
    } bad[] = {
        {-1, good}, {GR_FONT_SLOTS, good}, {2, {0, 9, 2, 1, g}}, {2, {6, 0, 0, 1, g}}, {2, {65, 9, 2, 9, g}},
        {2, {6, 65, 2, 1, g}}, {2, {6, 9, -1, 1, g}}, {2, {6, 9, 9, 1, g}}, {2, {9, 9, 2, 1, g}},
        {2, {6, 9, 2, 1, nullptr}},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(gr_AddFont(b.slot, &b.f), GR_ERR_ARGUMENT) << b.slot << " " << b.f.nWidth << "x" << b.f.nHeight;
    EXPECT_EQ(gr_AddFont(2, nullptr), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_AddFont(2, &good), GR_SUCCESS);

    Surface s(8, 8);
    EXPECT_EQ(gr_SetFontType(&s.gc, -1), GR_ERR_SLOT);
    EXPECT_EQ(gr_SetFontType(&s.gc, GR_FONT_SLOTS), GR_ERR_SLOT);
    EXPECT_EQ(gr_SetFontType(nullptr, 2), GR_ERR_CONTEXT);
    // Zoom 0, -1 or one past GR_MAX_FONT_ZOOM is refused on either axis and leaves the zoom at 1.
    for (SINT z : {0, -1, GR_MAX_FONT_ZOOM + 1}) {
        EXPECT_EQ(gr_SetFontZoom(&s.gc, z, 1), GR_ERR_ARGUMENT);
        EXPECT_EQ(gr_SetFontZoom(&s.gc, 1, z), GR_ERR_ARGUMENT);
    }
    EXPECT_EQ(s.gc.nFontZoomX, 1);
    EXPECT_EQ(gr_SetFontZoom(nullptr, 1, 1), GR_ERR_CONTEXT);

    ASSERT_EQ(gr_SetFontType(&s.gc, 2), GR_SUCCESS);
    SINT v = 0;
    EXPECT_EQ(gr_GetFontWidth(&s.gc, nullptr), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_GetFontHeight(nullptr, &v), GR_ERR_CONTEXT);
    EXPECT_EQ(gr_PrintString(&s.gc, nullptr), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_PrintString(nullptr, (const U8*)"A"), GR_ERR_CONTEXT);
    // A context whose font slot holds nothing.
    s.gc.nFontType = 99;
    EXPECT_EQ(gr_GetFontDescender(&s.gc, &v), GR_ERR_SLOT);
    EXPECT_EQ(gr_PrintString(&s.gc, (const U8*)"A"), GR_ERR_SLOT);
    // None of the refused calls may have drawn.
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(FontText, PenNearTheCoordinateLimitsDrawsNothingAndSaturates)
{
    gr_SetFontZoom(&s.gc, 8, 8);
    gr_SetTranspAttr(&s.gc, 0, PAPER);
    // At zoom 8 each 3-wide glyph advances 24, so six glyphs move the pen 144. From 2000000000 the
    // pen reaches 2000000144, but from INT_MAX it stays at INT_MAX instead of wrapping. Every cell
    // lies far off the surface, so nothing is drawn.
    const SINT pens[][2] = {{2000000000, 2000000000}, {-2000000000, -2000000000}, {INT_MAX, 0}, {INT_MIN, 0},
                            {0, INT_MAX}, {0, INT_MIN}, {INT_MIN, INT_MIN}};
    for (const auto& p : pens) {
        s.Pen(p[0], p[1]);
        EXPECT_EQ(gr_PrintString(&s.gc, (const U8*)"AgAgAg"), GR_SUCCESS);
        EXPECT_EQ(s.gc.nPenX, (SINT)std::min<S64>((S64)p[0] + 6 * 24, INT_MAX)) << p[0] << "," << p[1];
    }
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
    EXPECT_TRUE(s.GuardsIntact());
}

// Cells wholly inside the clip box take a faster path than cut ones, and unzoomed ink
// one by the stored bytes of a row; all must match a pixel-by-pixel model, for cells of
// one, two and three bytes a row and rows padded past them.
TEST(FontPaths, TextMatchesAPixelModel)
{
    // Cell width, height and bytes per row.
    struct Shape {
        SINT fw, fh, bpr;
    };
    for (const Shape sh : {Shape{11, 7, 2}, Shape{6, 9, 1}, Shape{8, 5, 1}, Shape{18, 10, 3}, Shape{24, 6, 3},
                           Shape{6, 8, 2}}) {
        const SINT FW = sh.fw, FH = sh.fh, BPR = sh.bpr;
        // Padding bits included: they must never print. Kept for the test run: the
        // slot holds the font after the test.
        static std::vector<std::vector<U8>> sets;
        // Random bytes for all 256 glyphs, padding bits included.
        sets.emplace_back((size_t)(256 * FH * BPR));
        std::vector<U8>& glyphs = sets.back();
        std::mt19937 grng(5 + FW);
        for (U8& b : glyphs)
            b = (U8)grng();
        const GR_FONT f = {FW, FH, 2, BPR, glyphs.data()};
        ASSERT_EQ(gr_AddFont(1, &f), GR_SUCCESS);
        // Bit for column c, row r (top first) of glyph ch: byte (ch * FH + r) * BPR + c / 8, most
        // significant bit leftmost.
        auto bit = [&](U8 ch, SINT c, SINT r) { return (glyphs[(ch * FH + r) * BPR + c / 8] >> (7 - c % 8)) & 1; };
        std::mt19937 rng(17);
        for (int n = 0; n < 160; n++) {
            Surface s(110, 40), ref(110, 40);
            // Random pixels apart from the canaries, so AND, OR and XOR results depend on what was
            // already there.
            for (COLOR& c : s.mem)
                c = (c == CANARY) ? c : (COLOR)rng();
            ref.mem = s.mem;
            // The first 48 cases cover each combination of zoom, mode and transparency once; later
            // cases repeat them at other pens.
            const SINT zx = 1 + n % 3, zy = 1 + (n / 3) % 2, mode = (n / 6) % 4, transp = (n / 24) % 2;
            // Pens range from -20 to 39 across and -12 to 27 up, so cells start left of and below
            // the clip box as well as inside it.
            const SINT px = (SINT)(rng() % 60) - 20, py = (SINT)(rng() % 40) - 12;
            U8 text[5];
            // Codes 1..255 only, so no string ends early at a 0.
            for (int k = 0; k < 4; k++)
                text[k] = (U8)(1 + rng() % 255);
            text[4] = 0;
            // ymin from 2 to 5 changes which glyph row the clip box cuts.
            gr_SetClipBox(&s.gc, 3, 2 + n % 4, 101, 33);
            gr_SetFontType(&s.gc, 1);
            gr_SetFontZoom(&s.gc, zx, zy);
            gr_SetGMode(&s.gc, mode);
            gr_SetColor(&s.gc, INK);
            gr_SetTranspAttr(&s.gc, transp, PAPER);
            s.Pen(px, py);
            ASSERT_EQ(gr_PrintString(&s.gc, text), GR_SUCCESS);
            EXPECT_EQ(s.gc.nPenX, px + 4 * FW * zx);

            const GL_BOX b = s.gc.sClip;
            for (int k = 0; k < 4; k++)
                for (SINT r = 0; r < FH; r++)
                    for (SINT c = 0; c < FW; c++) {
                        const bool on = bit(text[k], c, r);
                        if (!on && transp)
                            continue;
                        const COLOR col = on ? (COLOR)INK : (COLOR)PAPER;
                        // Glyph row r covers zy rows from y = py + (FH - 1 - r) * zy, so the top
                        // row is highest. Column c of character k covers zx pixels from x = px +
                        // (k * FW + c) * zx.
                        for (SINT y = py + (FH - 1 - r) * zy; y < py + (FH - r) * zy; y++)
                            for (SINT x = px + (k * FW + c) * zx; x < px + (k * FW + c + 1) * zx; x++) {
                                if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax)
                                    continue;
                                COLOR& d = ref.mem[GUARD + (size_t)(ref.h - 1 - y) * ref.w + x];
                                // Any mode value other than AND, OR and XOR copies the colour in
                                // the model.
                                d = mode == GR_MODE_AND  ? d & col
                                    : mode == GR_MODE_OR ? d | col
                                    : mode == GR_MODE_XOR ? d ^ col
                                                          : col;
                            }
                    }
            // Compares the whole buffer including the guards, so a stray write anywhere fails.
            ASSERT_TRUE(s.mem == ref.mem) << "cell " << FW << "x" << FH << " zoom " << zx << "x" << zy << " mode "
                                          << mode << " transp " << transp << " pen " << px << "," << py;
        }
    }
}

// ---- symbols ----

// Two 3x2 symbols, rows padded to 4 bytes (padding filled with junk that must not show).
constexpr SINT SYM_SLOT = 5;
// 4 bits a pixel, high nibble first. A 3-pixel row fills 1.5 bytes, so the low nibble of each
// row's second byte and the last two bytes are padding; 8 bytes make one symbol.
const U8 kSymbols[2 * 8] = {
    0x12, 0x3F, 0xEE, 0xEE, // symbol 0, bottom row: 1 2 3
    0x45, 0x6F, 0xEE, 0xEE, //           top row:    4 5 6
    0x7A, 0x0F, 0xEE, 0xEE, // symbol 1, bottom row: 7 a 0
    0xBC, 0xDF, 0xEE, 0xEE, //           top row:    b c d
};

// Each test gets an 8 x 8 surface with the two symbols registered in SYM_SLOT.
struct Symbols : ::testing::Test {
    Surface s{8, 8};
    void SetUp() override { ASSERT_EQ(gr_InitBitmap(kSymbols, SYM_SLOT, 3, 2, 8, 2), GR_SUCCESS); }
};

struct BlitCase {
    SINT dir, zx, zy, index;
    std::string picture;
};

TEST_F(Symbols, DirectionsAndZoomsFromThePen)
{
    // Directions turn the symbol by quarter turns. Direction 1 puts the stored top row in the left
    // column, reading 4 5 6 upward, and direction 2 turns the symbol upside down. Odd directions
    // swap width and height, and zoom applies after turning.
    const BlitCase cases[] = {
        {0, 1, 1, 0, Rows({"........", "........", "........", "........", "........", ".456....", ".123....", "........"})},
        {1, 1, 1, 0, Rows({"........", "........", "........", "........", ".63.....", ".52.....", ".41.....", "........"})},
        {2, 1, 1, 0, Rows({"........", "........", "........", "........", "........", ".321....", ".654....", "........"})},
        {3, 1, 1, 0, Rows({"........", "........", "........", "........", ".14.....", ".25.....", ".36.....", "........"})},
        {0, 1, 1, 1, Rows({"........", "........", "........", "........", "........", ".bcd....", ".7a0....", "........"})},
        {0, 2, 3, 0, Rows({"........", "........", ".445566.", ".445566.", ".445566.", ".112233.", ".112233.", ".112233."})},
        {1, 2, 1, 0, Rows({"........", "........", "........", "........", ".6633...", ".5522...", ".4411...", "........"})},
        {3, 1, 2, 0, Rows({"........", ".14.....", ".14.....", ".25.....", ".25.....", ".36.....", ".36.....", "........"})},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dir " << c.dir << " zoom " << c.zx << "x" << c.zy);
        Surface t(8, 8);
        ASSERT_EQ(gr_SetBitmapDirection(&t.gc, c.dir), GR_SUCCESS);
        ASSERT_EQ(gr_SetBitmapZoom(&t.gc, c.zx, c.zy), GR_SUCCESS);
        // The pen is at y 1, or y 0 for zoom 3; pen x must not move after a symbol.
        t.Pen(1, (c.zy == 3) ? 0 : 1);
        ASSERT_EQ(gr_PrintBitmapWithType(&t.gc, SYM_SLOT, c.index), GR_SUCCESS);
        EXPECT_EQ(t.Picture(), c.picture);
        EXPECT_EQ(t.gc.nPenX, 1);
    }
}

TEST_F(Symbols, TransparentIndexIsSkippedOnlyWithTransparencyOn)
{
    s.Pen(0, 0);
    // 5 is the see-through value here. With transparency on, the 5 in the top row leaves BG; with
    // it off, the 5 prints like any other value. Each row of the picture is 9 characters, so
    // offset 9 * 6 leaves rows 1 and 0.
    ASSERT_EQ(gr_SetTranspAttr(&s.gc, 1, 5), GR_SUCCESS);
    gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 0);
    EXPECT_EQ(s.Picture().substr(9 * 6), Rows({"4.6.....", "123....."}));
    gr_SetTranspAttr(&s.gc, 0, 5);
    gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 0);
    EXPECT_EQ(s.Picture().substr(9 * 6), Rows({"456.....", "123....."}));
}

TEST_F(Symbols, XorModeTwiceRestoresTheSurface)
{
    gr_SetGMode(&s.gc, GR_MODE_XOR);
    gr_SetBitmapZoom(&s.gc, 2, 2);
    s.Pen(2, 2);
    gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 0);
    // At zoom 2 from pen (2, 2), value 1 covers x 2..3, y 2..3, and value 6, the top row's third
    // pixel, covers x 6..7, y 4..5.
    EXPECT_EQ(s.At(2, 2), (COLOR)(BG ^ gr_colResolve(1)));
    EXPECT_EQ(s.At(7, 5), (COLOR)(BG ^ gr_colResolve(6)));
    gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 0);
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(Symbols, EmptySlotOrIndexBeyondTheSetIsRefusedAndDrawsNothing)
{
    // Slot 126 is never registered by this binary.
    const SINT cases[][3] = {{-1, 0, (SINT)GR_ERR_SLOT},      {GR_BITMAP_SLOTS, 0, (SINT)GR_ERR_SLOT},
                             {126, 0, (SINT)GR_ERR_SLOT},     {SYM_SLOT, 2, (SINT)GR_ERR_INDEX},
                             {SYM_SLOT, -1, (SINT)GR_ERR_INDEX}};
    // Slot -1, one past GR_BITMAP_SLOTS or an empty slot gives GR_ERR_SLOT; index 2, past the two
    // symbols, or index -1 gives GR_ERR_INDEX.
    s.Pen(1, 1);
    for (const auto& c : cases)
        EXPECT_EQ(gr_PrintBitmapWithType(&s.gc, c[0], c[1]), (ERRORCODE)c[2]) << c[0] << "/" << c[1];
    EXPECT_EQ(gr_PrintBitmapWithType(nullptr, SYM_SLOT, 0), GR_ERR_CONTEXT);
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
}

TEST_F(Symbols, PenNearTheCoordinateLimitsDrawsNothing)
{
    gr_SetBitmapZoom(&s.gc, 8, 8);
    const SINT pens[][2] = {{2000000000, 2000000000}, {-2000000000, -2000000000}, {INT_MAX, INT_MAX},
                            {INT_MIN, INT_MIN},       {INT_MAX, 0},             {0, INT_MIN}};
    // Every direction and pen at zoom 8 must succeed, draw nothing on the surface and leave the
    // guards intact.
    for (SINT dir = 0; dir < 4; dir++) {
        gr_SetBitmapDirection(&s.gc, dir);
        for (const auto& p : pens) {
            s.Pen(p[0], p[1]);
            EXPECT_EQ(gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 0), GR_SUCCESS);
        }
    }
    EXPECT_EQ(s.Picture().find_first_not_of(".\n"), std::string::npos);
    EXPECT_TRUE(s.GuardsIntact());
}

// A 37 x 33 set of two symbols: symbol 1 random; symbol 0 mostly the see-through value
// 9, in whole words, bytes and single pixels, as chart symbols are.
constexpr SINT kLargeW = 37, kLargeH = 33, kLargeRow = 20; // 19 bytes padded to 20
const std::vector<U8>& LargeSymbols()
{
    // Built once and kept static, because the slot keeps the pointer. Of symbol 0's bytes, five in
    // eight become 0x99, one in eight gets 9 in the high nibble, one in eight gets 9 in the low
    // nibble, and the rest stay random; symbol 1 stays random. Each row holds 37 nibbles in 19
    // bytes, leaving the last low nibble and the twentieth byte unused.
    static const std::vector<U8> data = [] {
        std::vector<U8> d(2 * kLargeRow * kLargeH);
        std::mt19937 rng(7);
        for (U8& b : d)
            b = (U8)rng();
        for (size_t k = 0; k < (size_t)kLargeRow * kLargeH; k++) {
            const unsigned r = rng() % 8;
            d[k] = r < 5 ? 0x99 : r == 5 ? (U8)(0x90 | (d[k] & 0x0F)) : r == 6 ? (U8)((d[k] & 0xF0) | 0x09) : d[k];
        }
        return d;
    }();
    return data;
}

// The pixel-by-pixel model of printing a large symbol into ref, clipped to box.
void ModelLargeSymbol(Surface* ref, const GL_BOX& b, SINT index, SINT dir, SINT zx, SINT zy, SINT mode, bool transp,
                      SINT skip, SINT px, SINT py)
{
    constexpr SINT W = kLargeW, H = kLargeH, ROW = kLargeRow;
    const std::vector<U8>& data = LargeSymbols();
    // The value of stored pixel i in row j, rows bottom first, from the high nibble for even i.
    auto value = [&](SINT i, SINT j) {
        U8 v = data[index * ROW * H + j * ROW + i / 2];
        return (i & 1) ? v & 0x0F : v >> 4;
    };
    // Odd directions swap the turned width and height. Each turned pixel (u, v) reads stored pixel
    // (i, j): for direction 1, (0, 0) reads i = 0, j = H - 1 = 32, the stored top-left, as in the
    // small symbols' picture.
    const SINT TW = (dir & 1) ? H : W, TH = (dir & 1) ? W : H;
    for (SINT v = 0; v < TH; v++)
        for (SINT u = 0; u < TW; u++) {
            SINT i = u, j = v;
            if (dir == 1) i = v, j = H - 1 - u;
            if (dir == 2) i = W - 1 - u, j = H - 1 - v;
            if (dir == 3) i = W - 1 - v, j = u;
            const SINT val = value(i, j);
            // With transparency on, the see-through value leaves the pixel untouched in every
            // mode.
            if (transp && val == skip)
                continue;
            const COLOR c = gr_colResolve((WL_COLOR)val);
            for (SINT y = py + v * zy; y < py + (v + 1) * zy; y++)
                for (SINT x = px + u * zx; x < px + (u + 1) * zx; x++) {
                    if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax)
                        continue;
                    COLOR& d = ref->mem[GUARD + (size_t)(ref->h - 1 - y) * ref->w + x];
                    d = mode == GR_MODE_AND ? d & c : mode == GR_MODE_OR ? d | c : mode == GR_MODE_XOR ? d ^ c : c;
                }
        }
}

// Larger symbols take the faster row paths; each must match a pixel-by-pixel model.
TEST(SymbolPaths, LargeSymbolsMatchAPixelModel)
{
    // Slot 6 holds two 37 x 33 symbols of kLargeRow * kLargeH bytes each.
    ASSERT_EQ(gr_InitBitmap(LargeSymbols().data(), 6, kLargeW, kLargeH, kLargeRow * kLargeH, 2), GR_SUCCESS);
    std::mt19937 rng(99);
    for (int n = 0; n < 400; n++) {
        // Cases 0..199 use the random symbol 1, cases 200..399 the mostly see-through symbol 0.
        const SINT index = n < 200 ? 1 : 0;
        Surface s(90, 80), ref(90, 80);
        const SINT dir = n % 4, zx = 1 + (n / 4) % 3, zy = 1 + (n / 12) % 2, mode = (n / 24) % 4;
        // Pens left of the clip box at both parities start rows mid-byte.
        const SINT pens[] = {-5, -4, -1, 0, 3, 20, 70};
        const SINT transp = (n / 3) % 2, px = pens[(n / 4) % 7], py = (SINT)(rng() % 40) - 10;
        for (COLOR& c : s.mem)
            c = (c == CANARY) ? c : (COLOR)rng();
        ref.mem = s.mem;
        // The clip box's left edge moves by 0..2 and its right edge by 0..4 as n changes.
        gr_SetClipBox(&s.gc, 1 + n % 3, 2, 85 - n % 5, 77);
        gr_SetGMode(&s.gc, mode);
        gr_SetTranspAttr(&s.gc, transp, 9);
        gr_SetBitmapZoom(&s.gc, zx, zy);
        gr_SetBitmapDirection(&s.gc, dir);
        s.Pen(px, py);
        ASSERT_EQ(gr_PrintBitmapWithType(&s.gc, 6, index), GR_SUCCESS);
        // The model clips to the context's box as gr_SetClipBox left it.
        ModelLargeSymbol(&ref, s.gc.sClip, index, dir, zx, zy, mode, transp, 9, px, py);
        ASSERT_TRUE(s.mem == ref.mem) << "symbol " << index << " dir " << dir << " zoom " << zx << "x" << zy
                                      << " mode " << mode << " transp " << transp << " pen " << px << "," << py;
    }
}

// Unturned see-through symbols at zoom 1 across draw their rows from the set's opaque
// bits, made for the first see-through value printed: cut at every side of the clip
// box, in every mode, zoomed up, and printed with another see-through value after it.
TEST(SymbolPaths, SeeThroughSymbolsFromOpaqueBitsMatchAPixelModel)
{
    ASSERT_EQ(gr_InitBitmap(LargeSymbols().data(), 6, kLargeW, kLargeH, kLargeRow * kLargeH, 2), GR_SUCCESS);
    struct Case {
        SINT px, py, zy, skip;
    };
    // Pens place the symbol inside the box, cut at the left (x -5 and -4, at both parities), at
    // the right (x 60, 61, 80 against xmax 84), at the bottom (y -7, -20) and at the top (y 60,
    // and 50 with 66 rows). The skip-4 cases come after skip-9 ones on the same set.
    const Case cases[] = {
        {20, 20, 1, 9}, {-5, 20, 1, 9}, {-4, 10, 1, 9}, {60, 20, 1, 9}, {61, -7, 1, 9}, {10, 60, 1, 9},
        {-30, 50, 2, 9}, {3, -20, 2, 9}, {20, 20, 1, 4}, {-5, 60, 1, 4}, {20, 20, 2, 9}, {80, 30, 1, 9},
    };
    std::mt19937 rng(62);
    for (const Case& c : cases)
        for (SINT index : {0, 1})
            for (SINT mode : {GR_MODE_COPY, GR_MODE_AND, GR_MODE_OR, GR_MODE_XOR}) {
                Surface s(90, 80), ref(90, 80);
                for (COLOR& p : s.mem)
                    p = (p == CANARY) ? p : (COLOR)rng();
                ref.mem = s.mem;
                gr_SetClipBox(&s.gc, 2, 3, 84, 75);
                gr_SetGMode(&s.gc, mode);
                gr_SetTranspAttr(&s.gc, 1, c.skip);
                gr_SetBitmapZoom(&s.gc, 1, c.zy);
                s.Pen(c.px, c.py);
                ASSERT_EQ(gr_PrintBitmapWithType(&s.gc, 6, index), GR_SUCCESS);
                // Always direction 0, zoom 1 across and transparency on, with only zoom up and
                // see-through value varying.
                ModelLargeSymbol(&ref, s.gc.sClip, index, 0, 1, c.zy, mode, true, c.skip, c.px, c.py);
                ASSERT_TRUE(s.mem == ref.mem) << "symbol " << index << " pen " << c.px << "," << c.py << " zoom up "
                                              << c.zy << " mode " << mode << " see-through " << c.skip;
            }
}

TEST(SymbolStore, RegistrationChecksAndReplacement)
{
    static U8 data[128 * 256] = {}; // stays registered after the test
    // The cases refuse slot -1 or GR_BITMAP_SLOTS, a width or height of 0 or 257, a count of 0,
    // and byte counts that miss the layout. The accepted sizes fit rows of ceil(w / 2) bytes
    // rounded up to 4: 3 wide takes 4 bytes a row, 8 for two rows, so 7 fails; 9 wide takes 8, so
    // 15 fails and 16 passes; 256 wide takes 128.
    struct Bad {
        SINT slot, w, h, bytesPer, count;
    } badBitmaps[] = {
        {-1, 3, 2, 8, 1}, {GR_BITMAP_SLOTS, 3, 2, 8, 1}, {1, 0, 2, 8, 1}, {1, 3, 0, 8, 1},  {1, 257, 2, 512, 1},
        {1, 3, 257, 1028, 1}, {1, 3, 2, 8, 0}, {1, 3, 2, 7, 1}, {1, 9, 2, 15, 1}, // 9 wide: 8 bytes a row
    };
    for (const Bad& b : badBitmaps)
        EXPECT_EQ(gr_InitBitmap(data, b.slot, b.w, b.h, b.bytesPer, b.count), GR_ERR_ARGUMENT)
            << b.slot << " " << b.w << "x" << b.h << " " << b.bytesPer;
    EXPECT_EQ(gr_InitBitmap(nullptr, 1, 3, 2, 8, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_InitBitmap(data, 1, 9, 2, 16, 1), GR_SUCCESS);
    EXPECT_EQ(gr_InitBitmap(data, 1, 256, 256, 128 * 256, 1), GR_SUCCESS);

    // Patterns use one bit a pixel with rows padded to a byte: 9 wide needs 2 bytes a row and 4
    // for two rows, so 3 is refused.
    const Bad badPatterns[] = {
        {-1, 8, 2, 2, 1}, {GR_PATTERN_SLOTS, 8, 2, 2, 1}, {1, 0, 2, 2, 1}, {1, 8, 257, 257, 1},
        {1, 8, 2, 2, 0},  {1, 9, 2, 3, 1},
    };
    for (const Bad& b : badPatterns)
        EXPECT_EQ(gr_InitPattern(data, b.slot, b.w, b.h, b.bytesPer, b.count), GR_ERR_ARGUMENT)
            << b.slot << " " << b.w << "x" << b.h << " " << b.bytesPer;
    EXPECT_EQ(gr_InitPattern(nullptr, 1, 8, 2, 2, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_pGetPatternSet(-1), nullptr);
    EXPECT_EQ(gr_pGetPatternSet(GR_PATTERN_SLOTS), nullptr);
    EXPECT_EQ(gr_pGetBitmapSet(GR_BITMAP_SLOTS), nullptr);

    // Bottom row 0b10000000 0b1..., top row 0b01000000.
    static const U8 pat[] = {0x80, 0x80, 0x40, 0x00};
    ASSERT_EQ(gr_InitPattern(pat, 7, 9, 2, 4, 1), GR_SUCCESS);
    const GR_SET* p = gr_pGetPatternSet(7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pData, pat);
    // gr_bPatternBit takes the set, the pattern index, x and y; (8, 0) reads the top bit of the
    // bottom row's second byte.
    EXPECT_TRUE(gr_bPatternBit(p, 0, 0, 0));
    EXPECT_TRUE(gr_bPatternBit(p, 0, 8, 0));
    EXPECT_TRUE(gr_bPatternBit(p, 0, 1, 1));
    EXPECT_FALSE(gr_bPatternBit(p, 0, 0, 1));

    // A slot registered again shows the new set.
    static const U8 one[] = {0x70, 0, 0, 0, 0x70, 0, 0, 0};
    static const U8 two[] = {0x90, 0, 0, 0, 0x90, 0, 0, 0};
    // one gives the single pixel of each row value 7 and two gives it 9. After the second
    // registration, printing from the zeroed pen (0, 0) shows 9s.
    ASSERT_EQ(gr_InitBitmap(one, 9, 1, 2, 8, 1), GR_SUCCESS);
    ASSERT_EQ(gr_InitBitmap(two, 9, 1, 2, 8, 1), GR_SUCCESS);
    ASSERT_NE(gr_pGetBitmapSet(9), nullptr);
    EXPECT_EQ(gr_pGetBitmapSet(9)->pData, two);
    Surface s(2, 2);
    gr_PrintBitmapWithType(&s.gc, 9, 0);
    EXPECT_EQ(s.Picture(), Rows({"9.", "9."}));

    // Refused zoom and direction values leave the context unchanged: zoom up 1, direction 0.
    EXPECT_EQ(gr_SetBitmapZoom(&s.gc, 0, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_SetBitmapZoom(&s.gc, 1, GR_MAX_BITMAP_ZOOM + 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_SetBitmapDirection(&s.gc, 4), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_SetBitmapDirection(&s.gc, -1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_SetBitmapDirection(nullptr, 1), GR_ERR_CONTEXT);
    EXPECT_EQ(s.gc.nBitmapZoomY, 1);
    EXPECT_EQ(s.gc.nBitmapDirection, 0);
}

// ---- clipping and memory safety, both kinds ----

enum { DRAW_TEXT, DRAW_SYMBOL };

// Prints "AgA" from the pen, or symbol 1 of SYM_SLOT, according to what.
void Draw(Surface& s, int what, SINT x, SINT y)
{
    s.Pen(x, y);
    if (what == DRAW_TEXT)
        gr_PrintString(&s.gc, (const U8*)"AgA");
    else
        gr_PrintBitmapWithType(&s.gc, SYM_SLOT, 1);
}

// Opaque text at zoom 2 x 1, and symbols turned by direction 1 at zoom 3 x 2, so both kinds cover
// several pixels per bit and reach the clip box edges.
void Prepare(Surface& s)
{
    gr_SetColor(&s.gc, INK);
    gr_SetTranspAttr(&s.gc, 0, PAPER);
    gr_SetFontType(&s.gc, SMALL_SLOT);
    gr_SetFontZoom(&s.gc, 2, 1);
    gr_SetBitmapZoom(&s.gc, 3, 2);
    gr_SetBitmapDirection(&s.gc, 1);
}

TEST(RasterClip, EachEdgeOfTheClipBoxCutsExactly)
{
    AddSmallFont();
    ASSERT_EQ(gr_InitBitmap(kSymbols, SYM_SLOT, 3, 2, 8, 2), GR_SUCCESS);
    // Boxes cutting the left, right, bottom and top in turn, then a 4 x 3 box and a single pixel.
    const GL_BOX boxes[] = {{4, 0, 19, 11}, {0, 0, 9, 11}, {0, 3, 19, 11}, {0, 0, 19, 4},
                            {5, 3, 8, 5},   {6, 4, 6, 4}};
    for (int what : {DRAW_TEXT, DRAW_SYMBOL}) {
        Surface ref(20, 12);
        Prepare(ref);
        // The unclipped drawing at (3, 2) is the reference: inside each box the clipped drawing
        // must equal it, and outside it must leave BG.
        Draw(ref, what, 3, 2);
        for (const GL_BOX& b : boxes) {
            SCOPED_TRACE(::testing::Message() << (what == DRAW_TEXT ? "text" : "symbol") << " clip " << b.xmin << ","
                                              << b.ymin << ".." << b.xmax << "," << b.ymax);
            Surface s(20, 12);
            Prepare(s);
            ASSERT_EQ(gr_SetClipBox(&s.gc, b.xmin, b.ymin, b.xmax, b.ymax), GR_SUCCESS);
            Draw(s, what, 3, 2);
            SINT wrong = 0;
            for (SINT y = 0; y < s.h; y++)
                for (SINT x = 0; x < s.w; x++) {
                    bool in = x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
                    wrong += s.At(x, y) != (in ? ref.At(x, y) : BG);
                }
            EXPECT_EQ(wrong, 0) << s.Picture();
        }
    }
}

TEST(RasterClip, RandomCallsNeverWriteOutsideTheClipBox)
{
    AddSmallFont();
    ASSERT_EQ(gr_InitBitmap(kSymbols, SYM_SLOT, 3, 2, 8, 2), GR_SUCCESS);
    const GR_FONT solid = {7, 9, 2, 1, SolidGlyphs()};
    ASSERT_EQ(gr_AddFont(4, &solid), GR_SUCCESS);
    // Only sets this file registers: other files' sets may point at memory already gone.
    std::mt19937 rng(12345);
    // Draws from a 64-bit distribution, so the whole INT_MIN..INT_MAX range is reachable.
    auto pick = [&](S64 lo, S64 hi) { return (SINT)std::uniform_int_distribution<S64>(lo, hi)(rng); };
    auto coord = [&]() -> SINT {
        // Pen coordinates: a quarter anywhere in int range, a quarter within ±2000, half within
        // ±30.
        switch (pick(0, 3)) {
        case 0: return pick(INT_MIN, INT_MAX);
        case 1: return pick(-2000, 2000);
        default: return pick(-30, 30);
        }
    };
    Surface s(17, 13);
    std::vector<COLOR> before;
    for (int n = 0; n < 4000; n++) {
        // Corners may lie off the surface or form an inverted box. gr_SetClipBox clamps them into
        // the surface, and the check below uses the clamped box.
        gr_SetClipBox(&s.gc, pick(-5, 20), pick(-5, 16), pick(-5, 20), pick(-5, 16));
        gr_SetGMode(&s.gc, pick(0, 3));
        gr_SetTranspAttr(&s.gc, pick(0, 1), (WL_COLOR)pick(0, 15));
        gr_SetColor(&s.gc, (WL_COLOR)pick(0, 15));
        // Slots -1 and GR_FONT_SLOTS are refused, as are zooms of 0.
        const SINT fonts[] = {-1, SMALL_SLOT, 4, GR_FONT_SLOTS};
        gr_SetFontType(&s.gc, fonts[pick(0, 3)]);
        gr_SetFontZoom(&s.gc, pick(0, 9), pick(0, 9));
        gr_SetBitmapZoom(&s.gc, pick(0, 9), pick(0, 9));
        gr_SetBitmapDirection(&s.gc, pick(-1, 4));
        s.Pen(coord(), coord());
        // A snapshot before the draw, to compare the pixels outside the clip box afterwards.
        before.assign(s.mem.begin(), s.mem.end());
        if (pick(0, 1)) {
            U8 text[6];
            for (U8& c : text)
                c = (U8)pick(0, 255);
            // A 0 at a random position ends the text, possibly before its first character.
            text[pick(0, 5)] = 0;
            gr_PrintString(&s.gc, text);
        } else {
            const SINT slots[] = {-2, SYM_SLOT, 126, GR_BITMAP_SLOTS};
            gr_PrintBitmapWithType(&s.gc, slots[pick(0, 3)], pick(-1, 3));
        }
        ASSERT_TRUE(s.GuardsIntact()) << n;
        const GL_BOX& b = s.gc.sClip;
        for (SINT y = 0; y < s.h; y++) {
            for (SINT x = 0; x < s.w; x++) {
                // Every pixel outside the clamped box must be unchanged.
                if (x < b.xmin || x > b.xmax || y < b.ymin || y > b.ymax) {
                    ASSERT_EQ(s.At(x, y), before[GUARD + (size_t)(s.h - 1 - y) * s.w + x]) << n << ": " << x << "," << y;
                }
            }
        }
    }
}

} // namespace

// TrueType text: metrics, measuring, drawing, rotated labels, reference images.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "support/t_support.h"

namespace {

constexpr COLOR WHITE = 0xFFFF;
constexpr COLOR BLACK = 0x0000;

// A bitmap of its own pixels (no pools), cleared to one colour.
struct TestBitmap {
    std::vector<U32> px;
    BITMAP bmp{};
    TestBitmap(S32 w, S32 h, COLOR fill = BLACK)
    {
        S32 stride = (w + 1) & ~1;
        px.assign((size_t)stride * h / 2 + 1, (U32)fill | ((U32)fill << 16));
        bmp.pBuffer = px.data();
        bmp.pixels_wide = bmp.pixels_wide_full_screen = w;
        bmp.pixels_high = bmp.pixels_high_full_screen = h;
        bmp.s32ClipLeft = bmp.s32ClipLeft_full_screen = 0;
        bmp.s32ClipBottom = bmp.s32ClipBottom_full_screen = 0;
        bmp.s32ClipRight = bmp.s32ClipRight_full_screen = w - 1;
        bmp.s32ClipTop = bmp.s32ClipTop_full_screen = h - 1;
        bmp.__u32PixelWidthOfBuffer = (U32)stride;
        bmp.__u32PixelHeightOfBuffer = (U32)h;
    }
    COLOR At(S32 x, S32 y) const // logical
    {
        return reinterpret_cast<const COLOR*>(px.data())[x + bmp.__u32PixelWidthOfBuffer * (bmp.pixels_high - 1 - y)];
    }
    // Columns and rows that hold anything but the background.
    bool Ink(COLOR bg, S32* minX, S32* maxX, S32* minY, S32* maxY) const
    {
        *minX = *minY = 1 << 30;
        *maxX = *maxY = -1;
        for (S32 y = 0; y < bmp.pixels_high; y++)
            for (S32 x = 0; x < bmp.pixels_wide; x++)
                if (At(x, y) != bg) {
                    *minX = std::min(*minX, x);
                    *maxX = std::max(*maxX, x);
                    *minY = std::min(*minY, y);
                    *maxY = std::max(*maxY, y);
                }
        return *maxX >= 0;
    }
    bool Same(const TestBitmap& o) const
    {
        for (S32 y = 0; y < bmp.pixels_high; y++)
            for (S32 x = 0; x < bmp.pixels_wide; x++)
                if (At(x, y) != o.At(x, y))
                    return false;
        return true;
    }
};

std::string GoldenPath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

bool WritePng(const std::string& path, const TestBitmap& t)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)t.bmp.pixels_wide, (png_uint_32)t.bmp.pixels_high, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)t.bmp.pixels_wide * 3);
    for (S32 y = t.bmp.pixels_high - 1; y >= 0; y--) {
        for (S32 x = 0; x < t.bmp.pixels_wide; x++) {
            COLOR v = t.At(x, y);
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            row[x * 3] = (png_byte)((r << 3) | (r >> 2));
            row[x * 3 + 1] = (png_byte)((g << 2) | (g >> 4));
            row[x * 3 + 2] = (png_byte)((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// Pixels of a reference image as RGB565, top row first; empty when unreadable.
std::vector<COLOR> ReadPng(const std::string& path, S32* w, S32* h)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<COLOR> out;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return out;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr))
        return out;
    *w = (S32)img.width;
    *h = (S32)img.height;
    for (size_t i = 0; i < (size_t)img.width * img.height; i++)
        out.push_back((COLOR)(((buf[i * 3] >> 3) << 11) | ((buf[i * 3 + 1] >> 2) << 5) | (buf[i * 3 + 2] >> 3)));
    return out;
}

// Compares with tests/graphics/golden/<name>.png; TARROW_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const std::string& name, const TestBitmap& t)
{
    std::string path = GoldenPath(name);
    const char* regen = getenv("TARROW_UPDATE_GOLDEN");
    if (regen != nullptr && regen[0] == '1') {
        ASSERT_TRUE(WritePng(path, t)) << path;
        return;
    }
    S32 w = 0, h = 0;
    std::vector<COLOR> ref = ReadPng(path, &w, &h);
    ASSERT_FALSE(ref.empty()) << "missing " << path << " (TARROW_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(w, t.bmp.pixels_wide);
    ASSERT_EQ(h, t.bmp.pixels_high);
    size_t diffs = 0;
    for (S32 y = 0; y < h; y++)
        for (S32 x = 0; x < w; x++)
            diffs += ref[(size_t)(h - 1 - y) * w + x] != t.At(x, y);
    EXPECT_EQ(diffs, 0u) << name;
}

// A wide text (16-bit units, high byte first, 16-bit zero at the end).
std::string Wide(std::initializer_list<U16> units)
{
    std::string s;
    for (U16 u : units) {
        s.push_back((char)(u >> 8));
        s.push_back((char)(u & 0xFF));
    }
    s.push_back(0);
    s.push_back(0);
    return s;
}

char* C(const std::string& s)
{
    return const_cast<char*>(s.c_str());
}

void SetLanguage(U32 lang)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, 2, D_UNSIGNED32, nullptr, 0xFFFFFFFF);
    U_WSTRING_vUpdateCurrentLanguage();
}

class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        ASSERT_TRUE(G_TRUETYPE_bInit());
    }
    static void TearDownTestSuite() { G_TRUETYPE_vDone(); }
    void TearDown() override
    {
        SetLanguage(0);
        G_TRUETYPE_vSelectFontSet(0);
        G_TRUETYPE_vSetASCIIMode(FALSE);
    }
};

TEST_F(TextTest, SizeIndexGivesPixelSizeAndLineHeights)
{
    struct Case {
        U32 size, core, wideHeight;
    } cases[] = {{14, 19, 22}, {17, 23, 26}, {161, 219, 254}};
    for (const Case& c : cases) {
        const FONT_DEF* f = &myriad_pro_fonts[1][c.size];
        EXPECT_EQ(f->u32Height, c.size);
        EXPECT_EQ(G_FONTS_u32GetCoreHeight(f), c.core);
        EXPECT_EQ(G_FONTS_u32GetHeight(f), c.core);
        // The face's line is taller than its size; the descent is below it.
        EXPECT_GT(f->u32Ascender, c.core);
        EXPECT_GT(f->u32Descender, 0u);
        EXPECT_GT(f->u32MaxWidth, 0u);
        SetLanguage(26);
        EXPECT_EQ(G_FONTS_u32GetHeight(f), c.wideHeight);
        EXPECT_EQ(G_FONTS_u32GetCoreHeight(f), c.core);
        SetLanguage(0);
    }
    // Size index 0 is refused by FreeType: no metrics, no width.
    EXPECT_EQ(myriad_pro_fonts[0][0].u32Ascender, 0u);
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C("A"), &myriad_pro_fonts[0][0]), 0u);
    EXPECT_EQ(G_FONTS_u32GetHeight(nullptr), 0u);
}

TEST_F(TextTest, SpaceAdvancesHalfTheSizeIndex)
{
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C(" "), myriad_pro_size17_font_def_ptr), 8u);
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C("  "), myriad_pro_size17_font_def_ptr), 16u);
    SetLanguage(26);
    std::string ideographicSpace = Wide({0x3000, 0x0020});
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C(ideographicSpace), arialuni_size17_font_def_ptr), 16u);
}

// Glyphs are packed by their bitmaps' widths plus 1 + size / 64.
TEST_F(TextTest, GlyphGapAtLargestSize)
{
    const FONT_DEF* f = myriad_pro_size161_font_def_ptr;
    U32 w = G_TRUETYPE_M_u32GetWidth(C("l"), f);
    TestBitmap t(400, 400);
    POINT at = {10, 100};
    G_TRUETYPE_M_vPut(&t.bmp, C("l"), &at, WHITE, f);
    S32 x0, x1, y0, y1;
    ASSERT_TRUE(t.Ink(BLACK, &x0, &x1, &y0, &y1));
    EXPECT_EQ(at.x, (S32)(10 + w));
    EXPECT_EQ((S32)w, (x1 - x0 + 1) + 3);
    EXPECT_GT(y1 - y0, 127); // beyond what the small-bitmap cache holds
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C("ll"), f), 2 * w);
}

TEST_F(TextTest, AnchorOutsideTheClipDrawsNothing)
{
    TestBitmap t(200, 40);
    t.bmp.s32ClipLeft = 20;
    t.bmp.s32ClipRight = 150;
    struct Case {
        S32 x;
        bool draws;
    } cases[] = {{19, false}, {20, true}, {150, true}, {151, false}};
    for (const Case& c : cases) {
        TestBitmap fresh(200, 40);
        fresh.bmp.s32ClipLeft = 20;
        fresh.bmp.s32ClipRight = 150;
        POINT at = {c.x, 10};
        G_TRUETYPE_M_vPut(&fresh.bmp, C("Ab"), &at, WHITE, myriad_pro_size14_font_def_ptr);
        S32 a, b, d, e;
        EXPECT_EQ(fresh.Ink(BLACK, &a, &b, &d, &e), c.draws) << c.x;
        EXPECT_EQ(at.x != c.x, c.draws) << c.x;
    }
}

// A glyph that would reach the top row ends the text there.
TEST_F(TextTest, GlyphReachingTheTopEndsTheText)
{
    const FONT_DEF* f = myriad_pro_size14_font_def_ptr;
    TestBitmap probe(100, 60);
    POINT at = {0, 20};
    G_TRUETYPE_M_vPut(&probe.bmp, C("l"), &at, WHITE, f);
    S32 a, b, c, top;
    ASSERT_TRUE(probe.Ink(BLACK, &a, &b, &c, &top));

    // The "l" would end exactly in the top row of this bitmap; "a" fits.
    TestBitmap t(100, top + 1);
    at = {5, 20};
    G_TRUETYPE_M_vPut(&t.bmp, C("aal"), &at, WHITE, f);
    U32 two = G_TRUETYPE_M_u32GetWidth(C("aa"), f);
    EXPECT_EQ(at.x, (S32)(5 + two));
    S32 x0, x1, y0, y1;
    ASSERT_TRUE(t.Ink(BLACK, &x0, &x1, &y0, &y1));
    EXPECT_LT(x1, (S32)(5 + two));
    EXPECT_LT(y1, top);

    // A descender below row 0 ends the text before anything is drawn.
    TestBitmap low(100, 40);
    at = {5, 0};
    G_TRUETYPE_M_vPut(&low.bmp, C("g"), &at, WHITE, f);
    EXPECT_FALSE(low.Ink(BLACK, &x0, &x1, &y0, &y1));
    EXPECT_EQ(at.x, 5);
}

// Glyphs are cut at the bitmap's right edge and never written past it.
TEST_F(TextTest, RightEdgeClipsGlyphs)
{
    TestBitmap t(21, 40); // odd width: stride 22, one padding column
    POINT at = {15, 10};
    G_TRUETYPE_M_vPut(&t.bmp, C("WWW"), &at, WHITE, myriad_pro_size17_font_def_ptr);
    S32 x0, x1, y0, y1;
    ASSERT_TRUE(t.Ink(BLACK, &x0, &x1, &y0, &y1));
    EXPECT_EQ(x1, 20);
    for (S32 y = 0; y < 40; y++)
        EXPECT_EQ(reinterpret_cast<const COLOR*>(t.px.data())[21 + 22 * y], BLACK);
}

TEST_F(TextTest, DeviceSetCodesMapThroughTheSelectedSet)
{
    const FONT_DEF* f = myriad_pro_size17_font_def_ptr;
    auto draw = [&](const char* text) {
        TestBitmap t(60, 40);
        POINT at = {5, 12};
        G_TRUETYPE_M_vPut(&t.bmp, const_cast<char*>(text), &at, WHITE, f);
        return t;
    };
    // 0xBA is the degree sign in both sets; in ASCII mode the plain code 0xB0 is.
    TestBitmap degree = draw("\xBA");
    G_TRUETYPE_vSetASCIIMode(TRUE);
    EXPECT_TRUE(draw("\xB0").Same(degree));
    G_TRUETYPE_vSetASCIIMode(FALSE);
    // 0x5D: a Latin letter in set 1, Cyrillic A in set 2.
    TestBitmap set1 = draw("\x5D");
    G_TRUETYPE_vSelectFontSet(1);
    TestBitmap set2 = draw("\x5D");
    EXPECT_FALSE(set1.Same(set2));
    EXPECT_TRUE(set2.Same(draw("A"))); // Cyrillic A looks like Latin A

    struct Case {
        int in, selected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        G_TRUETYPE_vSelectFontSet(c.in);
        EXPECT_EQ(G_TRUETYPE_nGetCharmap(), c.selected) << c.in;
    }
}

// A character the set lacks draws nothing, advances nothing and breaks kerning.
TEST_F(TextTest, MissingGlyphIsSkipped)
{
    const FONT_DEF* f = myriad_pro_size17_font_def_ptr;
    U32 a = G_TRUETYPE_M_u32GetWidth(C("A"), f);
    U32 v = G_TRUETYPE_M_u32GetWidth(C("V"), f);
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C("A\x01V"), f), a + v); // 0x01 is no code of set 1
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C("\x01"), f), 0u);
}

TEST_F(TextTest, WaypointCodeExpandsToTheTypeName)
{
    SetLanguage(26);
    ASSERT_TRUE(U_WSTRING_bIsUnicodeLanguage());
    const FONT_DEF* f = arialuni_size17_font_def_ptr;
    auto draw = [&](const std::string& text, POINT* at) {
        TestBitmap t(300, 40);
        *at = {5, 12};
        G_STRING_vPut(&t.bmp, WHITE, at, f, reinterpret_cast<const BYTE*>(text.data()));
        return t;
    };
    // The anchor type's name, then " 1".
    std::string expanded(Wypt_Anchor[26], U_WSTRING_u32w_strlen(Wypt_Anchor[26], TRUE));
    expanded += Wide({0x0020, 0x0031});
    POINT a1, a2;
    TestBitmap coded = draw(Wide({0xFDD1, 0x0020, 0x0031}), &a1);
    TestBitmap plain = draw(expanded, &a2);
    EXPECT_TRUE(coded.Same(plain));
    EXPECT_EQ(a1.x, a2.x);
    EXPECT_EQ(G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(Wide({0xFDD1, 0x0020, 0x0031}).data())),
              (U32)(a2.x - 5));

    // A code outside the 30 names vanishes.
    TestBitmap lost = draw(Wide({0xFDF5, 0x0031}), &a1);
    TestBitmap one = draw(Wide({0x0031}), &a2);
    EXPECT_TRUE(lost.Same(one));
    EXPECT_EQ(a1.x, a2.x);
    EXPECT_EQ(G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(Wide({}).data())), 0u);
    EXPECT_EQ(G_STRING_u32GetWidth(f, nullptr), 0u);
}

TEST_F(TextTest, OutlineLeavesTheAnchorAtTheMainTextEnd)
{
    TestBitmap t(160, 40, 0x001F);
    POINT at = {6, 12};
    POINT plain = at;
    G_STRING_vPutWithOutline(&t.bmp, WHITE, &at, myriad_pro_bold_size19_font_def_ptr,
                             reinterpret_cast<const BYTE*>("Buoy 7"), BLACK);
    TestBitmap u(160, 40);
    G_STRING_vPut(&u.bmp, WHITE, &plain, myriad_pro_bold_size19_font_def_ptr, reinterpret_cast<const BYTE*>("Buoy 7"));
    EXPECT_EQ(at.x, plain.x);
    ExpectGolden("text_outline", t);
}

TEST_F(TextTest, FixedWidthNumeralsStandInColumns)
{
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {{"11.5", "88.5"}, {"10", "88"}, {"-1/2", "7/88"}};
    for (const Case& c : cases) {
        EXPECT_EQ(G_TRUETYPE_u32GetWidthNumWidthFixed(C(c.a), 26, 0),
                  G_TRUETYPE_u32GetWidthNumWidthFixed(C(c.b), 26, 0))
            << c.a;
    }
    // The decimals after the point are smaller and the anchor stays put.
    TestBitmap t(200, 60);
    POINT at = {4, 15};
    G_TRUETYPE_vPutNumWidthFixed(&t.bmp, C("12.5"), &at, WHITE, 26, 1);
    EXPECT_EQ(at.x, 4);
    U32 digit = G_TRUETYPE_u32GetWidth(C("0"), 26, 1);
    U32 small = G_TRUETYPE_u32GetWidth(C("0"), (U32)(26 * 0.7), 1);
    EXPECT_EQ(G_TRUETYPE_u32GetWidthNumWidthFixed(C("12.5"), 26, 1), 2 * digit + small / 2 + small);
    ExpectGolden("text_numerals", t);
}

// The digits' fixed advances are those of the Myriad faces' "0", in either
// text mode, whatever mode was on while the fonts were set up.
TEST_F(TextTest, FixedDigitWidthsDoNotDependOnTheTextModeAtSetUp)
{
    auto widths = [] {
        std::vector<U32> w;
        for (U32 lang : {0u, 24u}) {
            SetLanguage(lang);
            for (U32 style : {0u, 1u})
                for (U32 size : {14u, 26u, 44u, 161u})
                    w.push_back(G_TRUETYPE_u32GetWidthNumWidthFixed(C("40.75"), size, style));
        }
        SetLanguage(0);
        return w;
    };
    const std::vector<U32> setUpNarrow = widths();
    EXPECT_EQ(G_TRUETYPE_u32GetWidthNumWidthFixed(C("00"), 44, 0),
              2 * G_TRUETYPE_M_u32GetWidth(C("0"), myriad_pro_bold_size44_font_def_ptr));
    G_TRUETYPE_vDone();
    SetLanguage(24);
    ASSERT_TRUE(G_TRUETYPE_bInit());
    SetLanguage(0);
    EXPECT_EQ(widths(), setUpNarrow);
}

TEST_F(TextTest, SizeAddressedCallsKeepTheAnchorAndRefuseBadSizes)
{
    EXPECT_EQ(G_TRUETYPE_u32GetWidth(C("Ab"), 17, 1), G_TRUETYPE_M_u32GetWidth(C("Ab"), myriad_pro_size17_font_def_ptr));
    EXPECT_EQ(G_TRUETYPE_u32GetWidth(C("Ab"), 17, 0),
              G_TRUETYPE_M_u32GetWidth(C("Ab"), myriad_pro_bold_size17_font_def_ptr));
    EXPECT_EQ(G_TRUETYPE_u32GetWidth(C("Ab"), 0, 1), 0u);
    EXPECT_EQ(G_TRUETYPE_u32GetWidth(C("Ab"), 162, 1), 0u);
    TestBitmap t(100, 40);
    POINT at = {3, 10};
    G_TRUETYPE_vPut(&t.bmp, C("Ab"), &at, WHITE, 17, 1);
    EXPECT_EQ(at.x, 3);
    S32 a, b, c, d;
    EXPECT_TRUE(t.Ink(BLACK, &a, &b, &c, &d));
}

TEST_F(TextTest, LatinTextReference)
{
    TestBitmap t(320, 60, 0x2104);
    POINT at = {4, 34};
    G_TRUETYPE_M_vPut(&t.bmp, C("Waypoint AVA 12.5 kn"), &at, 0xFFE0, myriad_pro_size17_font_def_ptr);
    at = {4, 8};
    G_TRUETYPE_M_vPut(&t.bmp, C("Depth \xBA Tiefe"), &at, WHITE, myriad_pro_bold_size19_font_def_ptr);
    ExpectGolden("text_latin", t);
}

TEST_F(TextTest, CjkTextReference)
{
    SetLanguage(24);
    TestBitmap t(200, 40, 0x0008);
    POINT at = {4, 10};
    std::string text = Wide({0x6D77, 0x56FE, 0x3000, 0x6C34, 0x6DF1, 0x0020, 0x0031, 0x0032});
    G_STRING_vPut(&t.bmp, WHITE, &at, arialuni_size19_font_def_ptr, reinterpret_cast<const BYTE*>(text.data()));
    EXPECT_GT(at.x, 4 + 2 * 19);
    ExpectGolden("text_cjk", t);
}

TEST_F(TextTest, RotatedTextReference)
{
    TestBitmap t(160, 160, 0x0210);
    POINT at = {40, 40};
    POINT centre = {0, 0};
    G_TRUETYPE_M_vPutRotated(&t.bmp, C("North 45"), &at, WHITE, myriad_pro_size17_font_def_ptr, &centre,
                             3.14159265358979 / 4);
    S32 x0, x1, y0, y1;
    ASSERT_TRUE(t.Ink(0x0210, &x0, &x1, &y0, &y1));
    EXPECT_GT(y1 - y0, 40); // climbs to the upper right
    ExpectGolden("text_rotated", t);
}

TEST_F(TextTest, OutlinedLabelAndDepthReference)
{
    TestBitmap t(200, 120, 0x001F);
    POINT at = {10, 70};
    POINT centre = {0, 0};
    vDrawRotateText(&t.bmp, C("Harbour"), &at, BLACK, myriad_pro_bold_size17_font_def_ptr, &centre, -0.2, 1, WHITE,
                    FALSE, 0);
    at = {20, 10};
    vDrawRotateDepth(&t.bmp, C("12.5"), &at, BLACK, myriad_pro_size21_font_def_ptr, myriad_pro_size14_font_def_ptr,
                     &centre, 0.0, 0, 0, TRUE, 0xFFE0);
    ExpectGolden("text_label_depth", t);
}

// Labels far larger than the largest pool block are cut, never fatal.
TEST_F(TextTest, HugeRotatedLabelIsCut)
{
    std::string text(200, 'W');
    TestBitmap t(1400, 480);
    POINT at = {0, 200};
    POINT centre = {0, 0};
    vDrawRotateText(&t.bmp, C(text), &at, WHITE, myriad_pro_size161_font_def_ptr, &centre, 0.0, 1, 0xF800, TRUE,
                    0x001F);
    S32 x0, x1, y0, y1;
    ASSERT_TRUE(t.Ink(BLACK, &x0, &x1, &y0, &y1));
    // 819896 bytes of 4-byte pixels in rows of 161 + 34: 1051 columns.
    EXPECT_LE(x1, 1051);
    EXPECT_GT(x1, 1000);
}

TEST_F(TextTest, UnicodeFontOnDomesticModelMeasuresAndDrawsNothing)
{
    G_TRUETYPE_vDone();
    H_DATABASE_bUpdateEverythingU32(FCID_SMDL, 471, 2, D_UNSIGNED32, nullptr, 0xFFFFFFFF);
    ASSERT_TRUE(G_TRUETYPE_bInit());
    SetLanguage(24);
    std::string text = Wide({0x6D77, 0x0031});
    EXPECT_EQ(G_TRUETYPE_M_u32GetWidth(C(text), arialuni_size19_font_def_ptr), 0u);
    TestBitmap t(100, 40);
    POINT at = {3, 10};
    G_TRUETYPE_M_vPut(&t.bmp, C(text), &at, WHITE, arialuni_size19_font_def_ptr);
    S32 a, b, c, d;
    EXPECT_FALSE(t.Ink(BLACK, &a, &b, &c, &d));
    EXPECT_EQ(at.x, 3);
    SetLanguage(0);
    EXPECT_GT(G_TRUETYPE_M_u32GetWidth(C("A"), myriad_pro_size19_font_def_ptr), 0u);

    G_TRUETYPE_vDone();
    H_DATABASE_vInit();
    ASSERT_TRUE(G_TRUETYPE_bInit());
}

// Texts drawn while a frame keeps its glyphs are the pixels and pen ends the
// same texts give without it, the second time (from the kept glyphs) too, and
// a map switched within the frame draws through the new map.
TEST_F(TextTest, FrameGlyphsDrawTheSamePixels)
{
    struct Case {
        const char* name;
        U32 lang;
        int set;
        std::string text;
        const FONT_DEF* font;
        S32 x;
    } cases[] = {
        {"kerned pair", 0, 0, "AVAWTo", myriad_pro_bold_size14_font_def_ptr, 4},
        {"spaces and a missing code", 0, 0, "W P\x01 12", myriad_pro_size17_font_def_ptr, 4},
        {"clipped at the right edge", 0, 0, "WWWWWW", myriad_pro_bold_size26_font_def_ptr, 70},
        {"largest size", 0, 0, "Ag", &myriad_pro_fonts[0][161], 2},
        {"device set 2", 0, 1, "\x5D\x5E", myriad_pro_bold_size14_font_def_ptr, 4},
        {"wide text", 26, 0, Wide({0x0041, 0x3000, 0x0056, 0x0031}), arialuni_size14_font_def_ptr, 4},
    };
    const COLOR grey = 0x8410; // the blend of every edge pixel shows
    auto draw = [&](const Case& c, S32* pEnd) {
        TestBitmap t(100, 220, grey);
        POINT at = {c.x, 20};
        G_TRUETYPE_M_vPut(&t.bmp, C(c.text), &at, WHITE, c.font);
        *pEnd = at.x;
        return t;
    };
    for (const Case& c : cases) {
        SetLanguage(c.lang);
        G_TRUETYPE_vSelectFontSet(c.set);
        S32 plainEnd = 0, firstEnd = 0, secondEnd = 0;
        TestBitmap plain = draw(c, &plainEnd);
        G_TRUETYPE_vBeginFrameGlyphs();
        TestBitmap first = draw(c, &firstEnd);
        TestBitmap second = draw(c, &secondEnd);
        const U32 width = G_TRUETYPE_M_u32GetWidth(C(c.text), c.font);
        G_TRUETYPE_vEndFrameGlyphs();
        EXPECT_TRUE(first.Same(plain)) << c.name;
        EXPECT_TRUE(second.Same(plain)) << c.name;
        EXPECT_EQ(firstEnd, plainEnd) << c.name;
        EXPECT_EQ(secondEnd, plainEnd) << c.name;
        EXPECT_EQ(width, G_TRUETYPE_M_u32GetWidth(C(c.text), c.font)) << c.name;
    }
    SetLanguage(0);

    // 0x5D: a Latin letter in set 1, Cyrillic A in set 2.
    const Case latin{"", 0, 0, "\x5D", myriad_pro_size17_font_def_ptr, 4};
    S32 end = 0;
    G_TRUETYPE_vSelectFontSet(1);
    TestBitmap cyrillic = draw(latin, &end);
    G_TRUETYPE_vSelectFontSet(0);
    TestBitmap set1 = draw(latin, &end);
    G_TRUETYPE_vBeginFrameGlyphs();
    G_TRUETYPE_vBeginFrameGlyphs(); // nested: the outer frame keeps the glyphs
    EXPECT_TRUE(draw(latin, &end).Same(set1));
    G_TRUETYPE_vEndFrameGlyphs();
    G_TRUETYPE_vSelectFontSet(1);
    EXPECT_TRUE(draw(latin, &end).Same(cyrillic));
    G_TRUETYPE_vEndFrameGlyphs();
    G_TRUETYPE_vEndFrameGlyphs(); // one end too many changes nothing
    EXPECT_TRUE(draw(latin, &end).Same(cyrillic));
}

} // namespace

namespace {

// An outlined text inside a frame of kept glyphs is the pixels and pen end
// of its five draws one after the other: over a background of every shade,
// where one blend in a different order would show, and at the edges where
// some of the draws clip or stop.
TEST_F(TextTest, OutlinedTextInAFrameIsItsFiveDraws)
{
    struct Case {
        const char* name;
        U32 lang;
        std::string text;
        const FONT_DEF* font;
        POINT at;
        S32 w, h;
        COLOR text_colour, outline;
    };
    std::vector<Case> cases = {
        {"waypoint name by night", 0, "WP0001", myriad_pro_bold_size14_font_def_ptr, {6, 12}, 120, 40, WHITE, BLACK},
        {"waypoint name by day", 0, "WP2749", myriad_pro_bold_size14_font_def_ptr, {6, 12}, 120, 40, BLACK, WHITE},
        {"kerned pairs", 0, "AVAWTo", myriad_pro_bold_size14_font_def_ptr, {6, 12}, 120, 40, WHITE, BLACK},
        {"spaces and a missing code", 0, "W P\x01 12", myriad_pro_size17_font_def_ptr, {6, 12}, 120, 40, 0xFFE0,
         0x001F},
        {"one pixel from the left edge", 0, "WP0001", myriad_pro_bold_size14_font_def_ptr, {1, 12}, 120, 40, WHITE,
         BLACK},
        {"clipped at the right edge", 0, "WWWWWW", myriad_pro_bold_size26_font_def_ptr, {70, 12}, 100, 60, WHITE,
         BLACK},
        {"a draw stops at the top", 0, "Wg7", myriad_pro_bold_size14_font_def_ptr, {6, 8}, 60, 22, WHITE, BLACK},
        {"a draw stops at the bottom", 0, "Wg7", myriad_pro_bold_size14_font_def_ptr, {6, 4}, 60, 30, WHITE, BLACK},
        {"wide text", 26, Wide({0x0041, 0x3000, 0x0056, 0x0031}), arialuni_size14_font_def_ptr, {6, 12}, 120, 40,
         WHITE, BLACK},
    };
    // Ending 0 to 9 pixels short of the right edge (of a row one pixel
    // wider than the bitmap, too): where the last eight-pixel step of a row
    // would run past the row's end; and running past it by up to 17 pixels,
    // where each draw leaves out other columns.
    for (S32 w : {120, 119})
        for (S32 x = 48; x >= 22; x--)
            cases.push_back({"near the right edge", 0, "WP0001", myriad_pro_bold_size14_font_def_ptr, {x, 12}, w, 40,
                             0x07E0, 0xF81F});
    auto background = [](const Case& c) {
        TestBitmap t(c.w, c.h);
        COLOR* p = reinterpret_cast<COLOR*>(t.px.data());
        for (size_t i = 0; i < t.px.size() * 2; i++)
            p[i] = (COLOR)(i * 0x9E37u + 0x1234u);
        return t;
    };
    auto fiveDraws = [&](const Case& c, S32* pEnd) {
        TestBitmap t = background(c);
        const POINT around[4] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
        for (const POINT& d : around) {
            POINT at = {c.at.x + d.x, c.at.y + d.y};
            G_TRUETYPE_M_vPut(&t.bmp, C(c.text), &at, c.outline, c.font);
        }
        POINT at = c.at;
        G_TRUETYPE_M_vPut(&t.bmp, C(c.text), &at, c.text_colour, c.font);
        *pEnd = at.x;
        return t;
    };
    auto outlined = [&](const Case& c, S32* pEnd) {
        TestBitmap t = background(c);
        POINT at = c.at;
        G_STRING_vPutWithOutline(&t.bmp, c.text_colour, &at, c.font, reinterpret_cast<const BYTE*>(c.text.data()),
                                 c.outline);
        *pEnd = at.x;
        return t;
    };
    for (const Case& c : cases) {
        SetLanguage(c.lang);
        const std::string what = std::string(c.name) + " at x " + std::to_string(c.at.x) + " in " + std::to_string(c.w);
        S32 wantEnd = 0, plainEnd = 0, firstEnd = 0, secondEnd = 0;
        const TestBitmap want = fiveDraws(c, &wantEnd);
        const TestBitmap plain = outlined(c, &plainEnd);
        G_TRUETYPE_vBeginFrameGlyphs();
        const TestBitmap first = outlined(c, &firstEnd);
        const TestBitmap second = outlined(c, &secondEnd);
        G_TRUETYPE_vEndFrameGlyphs();
        EXPECT_FALSE(want.Same(background(c))) << what;
        EXPECT_TRUE(plain.Same(want)) << what;
        EXPECT_TRUE(first.Same(want)) << what;
        EXPECT_TRUE(second.Same(want)) << what;
        EXPECT_EQ(plainEnd, wantEnd) << what;
        EXPECT_EQ(firstEnd, wantEnd) << what;
        EXPECT_EQ(secondEnd, wantEnd) << what;
    }
}

} // namespace

namespace {

// Outlined texts keep their five draws' pixels through a frame that runs
// out of room for its glyphs' outline boxes: large glyphs fill the room,
// and the names drawn after them (glyphs with and without a box, some
// shared with earlier texts) are still the five draws, each on a
// background of every shade.
TEST_F(TextTest, OutlinedTextsStayTheirFiveDrawsWhenTheFrameRunsOutOfGlyphRoom)
{
    const FONT_DEF* big = &myriad_pro_fonts[1][57];
    const FONT_DEF* small = myriad_pro_bold_size14_font_def_ptr;
    std::vector<std::pair<std::string, const FONT_DEF*>> texts = {{"WP0123", small}, {"AV", big}};
    for (char ch = 'B'; ch <= 'Z'; ch += 2)
        texts.push_back({std::string{ch, (char)(ch + 1)}, big});
    texts.push_back({"WP4567", small});
    texts.push_back({"89 WP", small});
    auto shaded = [] {
        TestBitmap t(160, 90);
        COLOR* p = reinterpret_cast<COLOR*>(t.px.data());
        for (size_t i = 0; i < t.px.size() * 2; i++)
            p[i] = (COLOR)(i * 0x9E37u + 0x1234u);
        return t;
    };
    std::vector<TestBitmap> want;
    for (const auto& [text, font] : texts) {
        TestBitmap t = shaded();
        for (const POINT d : {POINT{-1, -1}, POINT{1, 1}, POINT{-1, 1}, POINT{1, -1}}) {
            POINT at = {8 + d.x, 20 + d.y};
            G_TRUETYPE_M_vPut(&t.bmp, C(text), &at, BLACK, font);
        }
        POINT at = {8, 20};
        G_TRUETYPE_M_vPut(&t.bmp, C(text), &at, WHITE, font);
        want.push_back(std::move(t));
    }
    G_TRUETYPE_vBeginFrameGlyphs();
    for (size_t i = 0; i < texts.size(); i++) {
        TestBitmap got = shaded();
        POINT at = {8, 20};
        G_TRUETYPE_M_vPutOutlined(&got.bmp, C(texts[i].first), &at, WHITE, BLACK, texts[i].second);
        EXPECT_TRUE(got.Same(want[i])) << texts[i].first;
    }
    G_TRUETYPE_vEndFrameGlyphs();
}

} // namespace

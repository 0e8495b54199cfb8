// The presentation blocks read from their bytes: colour tables, text, point,
// line and area definitions, vector options and the icon atlas.
#include <gtest/gtest.h>

#include <climits>

#include "basemap/zuz_area_definition_block.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_line_definition_block.h"
#include "basemap/zuz_point_definition_block.h"
#include "basemap/zuz_text_definition_block.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_vector_options_block.h"
#include "zuz_data_support.h"

using namespace Quillon;
using namespace zuzdata;

namespace {

// Concatenates the values with Put, one Int32 each, in the order given; the block heads and
// entries below are laid this way.
Bytes Ints(std::initializer_list<Int32> values)
{
    Bytes b;
    for (Int32 v : values)
        Put(&b, v);
    return b;
}

// ToRGB565 keeps the top 5 bits of red, 6 of green and 5 of blue. For 0x080408, red 0x08>>3 = 1
// becomes 0x0800, green 0x04>>2 = 1 becomes 0x0020 and blue 0x08>>3 = 1 becomes 0x0001, giving
// 0x0821. 0x070307 loses every set bit and gives 0.
TEST(ZuzColorTable, KeepsTheTopBitsOfEachChannel)
{
    struct Case {
        UInt32 rgb;
        COLOR expected;
    } cases[] = {
        {0xFF0000, 0xF800}, {0x00FF00, 0x07E0}, {0x0000FF, 0x001F}, {0xFFFFFF, 0xFFFF},
        {0x070307, 0x0000}, {0x080408, 0x0821}, {0xFF123456, 0x11AA}, // bits 24 to 31 play no part
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuzColorTableBlock::ToRGB565(c.rgb), c.expected) << std::hex << c.rgb;
}

TEST(ZuzColorTable, CountsAfterTheThemeAndRefusesIndicesOutside)
{
    // The first Int32 is the theme name index and every later one is a colour, so three ints give
    // a count of 2.
    auto block = BlockFrom<ZuzColorTableBlock>(ZuzBlockId_ColorTable, Ints({7, 0xFF0000, 0x00FF00}));
    EXPECT_EQ(block->ThemeNameIndex(), 7u);
    EXPECT_EQ(block->Count(), 2);
    UInt32 rgb = 0;
    ASSERT_TRUE(block->AtIndex(1, &rgb).ok());
    EXPECT_EQ(rgb, 0x00FF00u);
    // Indices past the end or below zero fail, with the index in the text.
    EXPECT_STREQ(block->AtIndex(2, &rgb).what(), "Invalid color table index 2");
    EXPECT_STREQ(block->AtIndex(-1, &rgb).what(), "Invalid color table index -1");
    // ColorOrZero gives the 565 form of the entry, here 0xFF0000 as 0xF800, and 0 for any index
    // AtIndex refuses.
    EXPECT_EQ(block->ColorOrZero(0), 0xF800);
    EXPECT_EQ(block->ColorOrZero(2), 0);
    EXPECT_EQ(block->ColorOrZero(-1), 0);

    // A block too short for its theme index reports 0xFFFFFFFF and no colours.
    auto empty = BlockFrom<ZuzColorTableBlock>(ZuzBlockId_ColorTable, Bytes());
    EXPECT_EQ(empty->ThemeNameIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(empty->Count(), 0);
}

// Lays one 24-byte definition: font, colour index, three Int16 of -1, eight bytes 1 to 8, the two
// signed offsets, the minimum level and a final 9. The run 1 to 8 gives each byte field a distinct
// value; OutlineThickness reads its first byte and UpperCase its last.
Bytes TextDefinition(Int32 font, Int16 color, signed char minLevel)
{
    Bytes b;
    Put(&b, font);
    Put<Int16>(&b, color);
    Put<Int16>(&b, -1);
    Put<Int16>(&b, -1);
    Put<Int16>(&b, -1);
    for (int i = 0; i < 8; i++)
        b.push_back(static_cast<unsigned char>(i + 1));
    b.push_back(static_cast<unsigned char>(-2)); // HorizontalOffset
    b.push_back(3);                               // VerticalOffset
    b.push_back(static_cast<unsigned char>(minLevel));
    b.push_back(9);
    return b;
}

// A head of three Int32 (header size, theme name index 5, definition size), then definitions whose
// font and colour equal their position and whose minimum level is 12. The head's sizes are written
// as given, so the cases below can make them disagree with the bytes that follow.
Bytes TextBlock(Int32 headerSize, Int32 definitionSize, int definitions)
{
    Bytes b = Ints({headerSize, 5, definitionSize});
    for (int i = 0; i < definitions; i++)
        Append(&b, TextDefinition(i, static_cast<Int16>(i), 12));
    return b;
}

TEST(ZuzTextDefinitions, CountIsZeroForSizesThatCannotHoldADefinition)
{
    // Count is the data after the head divided by the definition size. With three definitions the
    // data is 12 + 72 bytes, so 72 / 24 = 3 and 72 / 36 = 2. A definition size under 24, or a head
    // past the data or under its own 12 bytes, gives 0.
    struct Case {
        const char* what;
        Int32 headerSize, definitionSize;
        int expected;
    } cases[] = {
        {"plain", 12, 24, 3},
        {"longer definitions", 12, 36, 2},
        {"definition size 0", 12, 0, 0},
        {"negative definition size", 12, -24, 0},
        {"definition shorter than 24", 12, 12, 0},
        {"head beyond the data", 1000, 24, 0},
        {"head shorter than its fields", 4, 24, 0},
    };
    for (const Case& c : cases) {
        auto block = BlockFrom<ZuzTextDefinitionBlock>(ZuzBlockId_TextDefinitions,
                                                       TextBlock(c.headerSize, c.definitionSize, 3));
        EXPECT_EQ(block->Count(), c.expected) << c.what;
        ZuzTextDefinition d;
        // Both the first index past the count and -1 are refused, including when the count is 0.
        EXPECT_FALSE(block->AtIndex(c.expected, &d)) << c.what;
        EXPECT_FALSE(block->AtIndex(-1, &d)) << c.what;
    }
}

TEST(ZuzTextDefinitions, ReadsEachFieldAndTheEarlierLayoutHasNoMinLevel)
{
    Bytes data = TextBlock(12, 24, 2);
    auto block = BlockFrom<ZuzTextDefinitionBlock>(ZuzBlockId_TextDefinitions, data);
    ZuzTextDefinition d;
    ASSERT_TRUE(block->AtIndex(1, &d));
    EXPECT_EQ(block->ThemeNameIndex(), 5u);
    EXPECT_EQ(d.QuillonFont, 1);
    EXPECT_EQ(d.ColorIndex, 1);
    EXPECT_EQ(d.OutlineThickness, 1);
    EXPECT_EQ(d.UpperCase, 8);
    EXPECT_EQ(d.HorizontalOffset, -2);
    EXPECT_EQ(d.VerticalOffset, 3);
    EXPECT_EQ(d.MinLevel, 12);

    // The same bytes under the old block id read every shared field alike but give MinLevel and
    // Reserved as 0.
    auto old = BlockFrom<ZuzTextDefinitionBlock>(ZuzBlockId_TextDefinitions_OLD, data);
    ASSERT_TRUE(old->AtIndex(1, &d));
    EXPECT_EQ(d.MinLevel, 0);
    EXPECT_EQ(d.Reserved, 0);
    EXPECT_EQ(d.VerticalOffset, 3);
}

// Indices 0 to 29 pick a family and size from a fixed table; 30, -1 and 0x7FFFFFFF give the same
// as index 0.
TEST(ZuzTextDefinitions, FontTableAndIndicesOutsideIt)
{
    struct Case {
        Int32 index;
        VanteloFontFamilyType family;
        int size;
    } cases[] = {
        {0, VanteloFontFamilyType_MyriadProBold, 1},     {1, VanteloFontFamilyType_MyriadProBold, 1},
        {2, VanteloFontFamilyType_MyriadProRegular, 2},  {19, VanteloFontFamilyType_MyriadProBold, 10},
        {20, VanteloFontFamilyType_MyriadProRegular, 12}, {26, VanteloFontFamilyType_MyriadProRegular, 17},
        {29, VanteloFontFamilyType_MyriadProBold, 18},   {30, VanteloFontFamilyType_MyriadProBold, 1},
        {-1, VanteloFontFamilyType_MyriadProBold, 1},    {0x7FFFFFFF, VanteloFontFamilyType_MyriadProBold, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuillonFontAt(c.index).fontFamily, c.family) << c.index;
        EXPECT_EQ(QuillonFontAt(c.index).uSize, c.size) << c.index;
    }
}

TEST(ZuzPointAndAreaDefinitions, EntriesAfterTheHead)
{
    // Two Int32 of head, then entries the size of its second int, 12 here. The 36 bytes hold two
    // entries of three ints with 4 left over.
    auto points = BlockFrom<ZuzPointDefinitionBlock>(ZuzBlockId_PointDefinitions,
                                                     Ints({0, 12, 3, 1, 0x10, -1, 2, 0x0F, 7}));
    EXPECT_EQ(points->Count(), 2); // the trailing 4 bytes are no entry
    ZuzPointDefinition p;
    ASSERT_TRUE(points->AtIndex(0, &p));
    EXPECT_EQ(p.TextIndex, 3);
    EXPECT_EQ(p.IconIndex, 1);
    // The third field, 0x10 here and 0x0F in the next entry, is all that separates the two
    // LinkTextAndIcon results.
    EXPECT_TRUE(p.LinkTextAndIcon());
    ASSERT_TRUE(points->AtIndex(1, &p));
    EXPECT_FALSE(p.LinkTextAndIcon());
    EXPECT_FALSE(points->AtIndex(2, &p));

    // A head of 0 and 8, then 8-byte entries, so 24 bytes give two.
    auto areas = BlockFrom<ZuzAreaDefinitionBlock>(ZuzBlockId_AreaDefinitions, Ints({0, 8, 4, 2, -1, 3}));
    EXPECT_EQ(areas->Count(), 2);
    ZuzAreaDefinition a;
    ASSERT_TRUE(areas->AtIndex(1, &a));
    EXPECT_EQ(a.TextIndex, -1);
    EXPECT_EQ(a.ColorIndex, 3);
    EXPECT_FALSE(areas->AtIndex(2, &a));

    // Four bytes do not even hold the two-int head, so there are no entries.
    auto tiny = BlockFrom<ZuzPointDefinitionBlock>(ZuzBlockId_PointDefinitions, Ints({0}));
    EXPECT_EQ(tiny->Count(), 0);
}

TEST(ZuzLineDefinitions, EntriesFollowTheHeadsSizes)
{
    // Two entries 28 bytes apart after a 12-byte head.
    Bytes data = Ints({12, 28, 0});
    // Each entry is seven Int32, of which the test reads only the first five.
    Append(&data, Ints({1, 2, 3, 4, 5, 0, 0}));
    Append(&data, Ints({6, 7, 8, 9, 10, 0, 0}));
    auto block = BlockFrom<ZuzLineDefinitionBlock>(ZuzBlockId_LineDefinitions, data);
    EXPECT_EQ(block->Count(), 2);
    ZuzLineDefinition l;
    ASSERT_TRUE(block->AtIndex(1, &l));
    EXPECT_EQ(l.TextIndex, 6);
    EXPECT_EQ(l.ColorIndex, 7);
    EXPECT_EQ(l.Thickness, 8);
    EXPECT_EQ(l.BackgroundColorIndex, 9);
    EXPECT_EQ(l.BackgroundThickness, 10);
    EXPECT_FALSE(block->AtIndex(2, &l));

    struct Case {
        const char* what;
        Int32 headerSize, definitionSize;
    } broken[] = {{"entry shorter than 20", 8, 12}, {"entry size 0", 8, 0}, {"head beyond the data", 4000, 20},
                  {"head shorter than itself", 4, 20}};
    // Each body is 40 bytes after an 8-byte head. An entry size under 20 or of 0, a head past the
    // data, or a head of 4 bytes (shorter than the two ints it holds) all give no entries.
    for (const Case& c : broken) {
        Bytes b = Ints({c.headerSize, c.definitionSize});
        Append(&b, Ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(BlockFrom<ZuzLineDefinitionBlock>(ZuzBlockId_LineDefinitions, b)->Count(), 0) << c.what;
    }
}

// The first int is the head size and the second the options' size. Size 16 reads four options;
// size 8 reads only the background colour index and sounding radius, leaving the query theme at
// 0xFFFFFFFF and the sounding text at -1. A 12-byte head skips the extra 0, and options cut short
// by the data also fall back to those defaults. A head that can't be used gives background -1 and
// radius 0.
TEST(ZuzVectorOptions, NewOldAndDamagedForms)
{
    struct Case {
        const char* what;
        Bytes data;
        bool old;
        Int32 background, radius;
        UInt32 queryTheme;
        Int32 soundingText;
    } cases[] = {
        {"new", Ints({8, 16, 33, 4, 9, 5}), false, 33, 4, 9, 5},
        {"old", Ints({8, 8, 33, 4}), true, 33, 4, 0xFFFFFFFF, -1},
        {"old with a longer head", Ints({12, 8, 0, 34, 6}), true, 34, 6, 0xFFFFFFFF, -1},
        {"size says new, data ends early", Ints({8, 16, 33, 4}), false, 33, 4, 0xFFFFFFFF, -1},
        {"head beyond the data", Ints({4000, 16, 33, 4, 9, 5}), false, -1, 0, 0xFFFFFFFF, -1},
        {"negative head", Ints({-8, 16, 33, 4, 9, 5}), false, -1, 0, 0xFFFFFFFF, -1},
        {"no head", Ints({8}), true, -1, 0, 0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) {
        auto block = BlockFrom<ZuzVectorOptionsBlock>(ZuzBlockId_VectorOptions, c.data);
        EXPECT_EQ(block->OldVectorOptionsStruct(), c.old) << c.what;
        EXPECT_EQ(block->BackgroundColorIndex(), c.background) << c.what;
        EXPECT_EQ(block->SoundingRadius(), c.radius) << c.what;
        EXPECT_EQ(block->QueryThemeName(), c.queryTheme) << c.what;
        EXPECT_EQ(block->SoundingTextIndex(), c.soundingText) << c.what;
    }
}

// --- the icon atlas ---

struct Icon {
    Int32 x, y, w, h;
};

// INT32_MIN tells TextureMap to write icons.size(); any other count is written as given, so the
// table can claim more or fewer icons than follow.
constexpr Int32 kTableCount = INT32_MIN; // the count of the icons given

// Lays the Int32 3 and the icon count, then for each icon its origin, width and height and the
// floats -1.5 and 2.5 (read back as DeltaX and DeltaY), then the PNG bytes.
Bytes TextureMap(const std::vector<Icon>& icons, const Bytes& png, Int32 count = kTableCount)
{
    Bytes b = Ints({3, count == kTableCount ? static_cast<Int32>(icons.size()) : count});
    for (const Icon& i : icons) {
        Append(&b, Ints({i.x, i.y, i.w, i.h}));
        Put<float>(&b, -1.5f);
        Put<float>(&b, 2.5f);
    }
    Append(&b, png);
    return b;
}

// A 16 x 4 atlas whose pixel (x, y) is (x, y, 100, 200).
Bytes Atlas(int width = 16, int height = 4)
{
    Bytes rgba;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            rgba.insert(rgba.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 100, 200});
    return rgba;
}

TEST(ZuzTextureMap, IconsAreCutFromTheAtlasBottomRowFirst)
{
    auto block = BlockFrom<ZuzTextureMapBlock>(ZuzBlockId_TextureMap,
                                               TextureMap({{0, 0, 4, 4}, {10, 0, 2, 2}}, Png(16, 4, Atlas())));
    ASSERT_EQ(block->Count(), 2);
    TextureInfo t;
    ASSERT_TRUE(block->AtIndex(1, &t));
    EXPECT_EQ(t.OriginX, 10);
    EXPECT_FLOAT_EQ(t.DeltaX, -1.5f);
    EXPECT_FLOAT_EQ(t.DeltaY, 2.5f);
    EXPECT_EQ(block->GetIconAt(0), nullptr); // not decoded yet

    // createIcons decodes the PNG and cuts each icon; GetIconAt gives nothing until it has run.
    ZuzStatus st = block->createIcons();
    ASSERT_TRUE(st.ok()) << st.what();
    const ICON* icon = block->GetIconAt(1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->nWidth, 2);
    EXPECT_EQ(icon->nHeight, 2);
    EXPECT_EQ(icon->eCompression, ICON_PNG_IMAGE32);
    EXPECT_EQ(icon->pMask, nullptr);
    // 2 x 2 pixels of 4 bytes each.
    EXPECT_EQ(icon->u32DataBytes, 16u);
    const unsigned char* px = static_cast<const unsigned char*>(icon->pBitmap);
    // Atlas row 1 comes first, then row 0; columns 10 and 11; R, G, B, A.
    const unsigned char expected[16] = {10, 1, 100, 200, 11, 1, 100, 200, 10, 0, 100, 200, 11, 0, 100, 200};
    EXPECT_EQ(0, std::memcmp(px, expected, 16));
    EXPECT_EQ(block->GetIconAt(2), nullptr);
    EXPECT_EQ(block->GetIconAt(-1), nullptr);
}

TEST(ZuzTextureMap, IconsOutsideTheAtlasGetNoIconAndTheOthersStay)
{
    // Icon 1 needs columns 15 and 16 of a 16-wide atlas and icon 2 needs rows 3 and 4 of a 4-high
    // one. The last icon has width 0.
    auto block = BlockFrom<ZuzTextureMapBlock>(
        ZuzBlockId_TextureMap, TextureMap({{0, 0, 2, 2},
                                           {15, 0, 2, 2},                 // one column past the right edge
                                           {0, 3, 2, 2},                  // one row past the bottom
                                           {-1, 0, 2, 2},                 // left of the image
                                           {0, 0, 0x40000000, 0x40000000}, // W*H*4 beyond any size
                                           {0x7FFFFFFF, 0, 2, 2},          // origin + width overflows 32 bits
                                           {0, 0, 0, 2}},
                                          Png(16, 4, Atlas())));
    ZuzStatus st = block->createIcons();
    ASSERT_TRUE(st.ok()) << st.what();
    EXPECT_NE(block->GetIconAt(0), nullptr);
    // Every icon that can't be cut stays null, while createIcons still succeeds and icon 0 is
    // kept.
    for (int i = 1; i < 7; i++)
        EXPECT_EQ(block->GetIconAt(i), nullptr) << i;
}

TEST(ZuzTextureMap, UnreadableAtlasesFailWithoutIcons)
{
    Bytes good = Png(16, 4, Atlas());
    Bytes damaged = good;
    // Keeps the last 12 bytes, the size of an empty IEND chunk, so only the image data is spoiled.
    for (size_t i = 41; i + 12 < damaged.size(); i++) // past IHDR: the image data
        damaged[i] = 0xFF;
    // A stream that ends halfway through its image.
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes sixteenBit = good;
    // Same image declared with 16 bits a channel: libpng reads it as such.
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 4;
        image.height = 4;
        image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
        std::vector<png_uint_16> px(4 * 4 * 4, 1000);
        png_alloc_size_t size = 0;
        // With a null buffer the call only reports the size needed; the second call writes into a
        // buffer of that size.
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
        sixteenBit.assign(size, 0);
        ASSERT_TRUE(png_image_write_to_memory(&image, sixteenBit.data(), &size, 0, px.data(), 0, nullptr));
        sixteenBit.resize(size);
    }
    struct Case {
        const char* what;
        Bytes data;
        const char* error; // NULL: any text
    } cases[] = {
        {"RGB without alpha", TextureMap({{0, 0, 2, 2}}, Png(16, 4, Atlas(), false)), "Texture map not in RGBA"},
        {"16 bits a channel", TextureMap({{0, 0, 2, 2}}, sixteenBit), "Texture map not in RGBA"},
        {"damaged image data", TextureMap({{0, 0, 2, 2}}, damaged), nullptr},
        {"cut in half", TextureMap({{0, 0, 2, 2}}, truncated), nullptr},
        {"no PNG", TextureMap({{0, 0, 2, 2}}, Bytes()), nullptr},
        {"icon table past the block", TextureMap({{0, 0, 2, 2}}, good, 0x10000000),
         "Texture map icon table beyond its block"},
        {"negative icon count", TextureMap({{0, 0, 2, 2}}, good, -2), "Texture map icon table beyond its block"},
    };
    for (const Case& c : cases) {
        auto block = BlockFrom<ZuzTextureMapBlock>(ZuzBlockId_TextureMap, c.data);
        ZuzStatus st = block->createIcons();
        EXPECT_FALSE(st.ok()) << c.what;
        if (c.error) {
            EXPECT_STREQ(st.what(), c.error) << c.what;
        }
        // A failed createIcons leaves no icon, not even for the first entry.
        EXPECT_EQ(block->GetIconAt(0), nullptr) << c.what;
    }
}

} // namespace

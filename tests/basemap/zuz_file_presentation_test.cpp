// Themes of a written file set: names, switching, icons and text styles, and
// the presentation blocks read once per file.
#include <gtest/gtest.h>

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

// Both names must be present in the default file set's colour tables and must match a dictionary
// string exactly, because every lookup below goes through getThemeNameIndex with the text as it
// stands.
const char* const kDay = "Small-Icons_Small-Text_Day";
const char* const kNight = "Small-Icons_Small-Text_Night";
// getThemeNameIndex returns this for a name that no colour table carries. currentThemeNameIndex
// also holds it until the first successful switch, and again after a failed one.
constexpr UInt32 kNoTheme = 0xFFFFFFFF;

// Runs UpdateTheme with stdout captured, so a test can compare the progress lines it prints; an
// empty string means nothing was printed. With no status pointer, a failure is only a non-fatal
// expectation. With one, the status goes back to the caller unjudged, so the broken-theme cases
// can check the error themselves.
std::string Update(ZuzFile& file, UInt32 theme, ZuzStatus* status = nullptr)
{
    ::testing::internal::CaptureStdout();
    // The capture has to start before this call and stop after it. GetCapturedStdout also ends the
    // capture, so each CaptureStdout is paired with exactly one read.
    ZuzStatus st = file.UpdateTheme(theme);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (status)
        *status = st;
    else
        EXPECT_TRUE(st.ok()) << st.what();
    return out;
}

// Fills a format with two unsigned numbers to build an expected message, for example kNoTheme
// printing as 4294967295. snprintf cuts anything longer than 119 characters rather than
// overrunning buf.
std::string Line(const char* format, unsigned a, unsigned b)
{
    char buf[120];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

TEST(ZuzFilePresentation, ThemeNamesFromTheColourTables)
{
    Opened two;
    ASSERT_TRUE(two.status.ok()) << two.status.what();
    // The two palettes of the same icon and text sizes must resolve to two different indices, and
    // neither may be the "no theme" value.
    UInt32 day = two.file->getThemeNameIndex(kDay), night = two.file->getThemeNameIndex(kNight);
    EXPECT_NE(day, kNoTheme);
    EXPECT_NE(night, kNoTheme);
    EXPECT_NE(day, night);
    std::string s;
    // The index is a dictionary index: reading the dictionary string at it gives back the theme's
    // name.
    ASSERT_TRUE(two.file->GetDictionaryString(day, &s).ok());
    EXPECT_EQ(s, kDay);
    // Named in the dictionary, but no colour table carries it.
    EXPECT_EQ(two.file->getThemeNameIndex("Large-Icons_Large-Text_Day"), kNoTheme);
    EXPECT_EQ(two.file->getThemeNameIndex("Nonsense"), kNoTheme);

    // With this writer flag every combination gets a colour table: 2 icon sizes × 2 text sizes × 2
    // palettes = 8 indices.
    Opened all("--all-themes");
    ASSERT_TRUE(all.status.ok()) << all.status.what();
    EXPECT_EQ(all.file->themeNameIndices.size(), 8u);
    // Builds each of the eight names in the form icons_text_palette, for example
    // "Large-Icons_Small-Text_Night".
    for (const char* icons : {"Large-Icons", "Small-Icons"})
        for (const char* text : {"Large-Text", "Small-Text"})
            for (const char* palette : {"Night", "Day"}) {
                char name[64];
                std::snprintf(name, sizeof name, "%s_%s_%s", icons, text, palette);
                EXPECT_NE(all.file->getThemeNameIndex(name), kNoTheme) << name;
            }
}

TEST(ZuzFilePresentation, NoThemeUntilTheFirstSwitch)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    // Opening the file picks no theme; the per-theme blocks are read only by UpdateTheme.
    EXPECT_EQ(file.currentThemeNameIndex, kNoTheme);
    // An unknown name asks for "no theme", which is the current one: nothing is read.
    EXPECT_EQ(Update(file, file.getThemeNameIndex("Nonsense")), "");
    EXPECT_FALSE(file.currentColorTableBlockPtr);
    EXPECT_FALSE(file.textureMapBlockPtr);
    EXPECT_FALSE(file.currentTextDefinitionBlockPtr);
    EXPECT_EQ(file.textStyles, nullptr);
    EXPECT_EQ(file.nTextStyles, 0u);
    // Query icons come from the first texture map.
    ASSERT_TRUE(file.queryResponseIcons);
    // Icon 0 already exists here, although no theme's texture map has been read.
    EXPECT_NE(file.queryResponseIcons->GetIconAt(0), nullptr);
}

TEST(ZuzFilePresentation, SwitchingThemesReadsItsBlocksAndRebuildsTheStyles)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    UInt32 day = file.getThemeNameIndex(kDay), night = file.getThemeNameIndex(kNight);

    // The first switch prints the old index (kNoTheme) and the new one, then the style count. No
    // "freeing" line follows, because there were no styles before.
    EXPECT_EQ(Update(file, day), Line("Need to do update -- current = %u, new = %u\n", kNoTheme, day) +
                                     "Creating 6 textstyles\n");
    EXPECT_EQ(file.currentThemeNameIndex, day);
    // The colour table, texture map and text definitions read are each the one tagged with the
    // requested theme, not merely the first of their kind.
    ASSERT_TRUE(file.currentColorTableBlockPtr && file.textureMapBlockPtr && file.currentTextDefinitionBlockPtr);
    EXPECT_EQ(file.currentColorTableBlockPtr->ThemeNameIndex(), day);
    EXPECT_EQ(file.textureMapBlockPtr->ThemeNameIndex(), day);
    EXPECT_EQ(file.currentTextDefinitionBlockPtr->ThemeNameIndex(), day);
    ASSERT_EQ(file.nTextStyles, 6u);
    // Copied by value, so it can still be compared after the night switch replaces the array.
    const VanteloTextStyle dayPoint = file.textStyles[0];
    EXPECT_EQ(dayPoint.fontFamily, VanteloFontFamilyType_MyriadProRegular); // Small-Text: font 10
    EXPECT_EQ(dayPoint.uSize, 6);
    // Colours are stored as 24-bit RGB and converted to RGB565 when the styles are built.
    EXPECT_EQ(dayPoint.textColor, ZuzColorTableBlock::ToRGB565(0x101010));
    EXPECT_EQ(dayPoint.backgroundColor, ZuzColorTableBlock::ToRGB565(0xFFFFC0));
    // All 16 bits set, which is white in RGB565.
    EXPECT_EQ(dayPoint.outlineColor, 0xFFFF);
    EXPECT_EQ(dayPoint.uOutlineThickness, 1);
    EXPECT_EQ(dayPoint.uBackground, 1);
    EXPECT_EQ(dayPoint.uPixelPadding, 2);
    EXPECT_EQ(dayPoint.uStrokeThickness, 1);
    EXPECT_EQ(dayPoint.textPosition, VanteloTextPositionType_Point);
    EXPECT_EQ(dayPoint.textJustification, VanteloTextJustificationType_Left);
    EXPECT_EQ(dayPoint.horizontalOffset, 8);
    EXPECT_EQ(dayPoint.verticalOffset, -4);
    EXPECT_EQ(dayPoint.strokeColor, 0);
    EXPECT_EQ(dayPoint.tracking, 0);
    // A colour index of -1 gives 0; the contour label sits on its line, centred.
    EXPECT_EQ(file.textStyles[1].backgroundColor, 0);
    EXPECT_EQ(file.textStyles[1].textPosition, VanteloTextPositionType_Line);
    EXPECT_EQ(file.textStyles[2].upperCase, 1);
    EXPECT_EQ(file.textStyles[5].uTransparency, 128);

    // Icon 0 of the day texture map is 8 pixels wide. Its bitmap holds 4 bytes per pixel, read
    // here byte by byte.
    const ICON* buoy = file.textureMapBlockPtr->GetIconAt(0);
    ASSERT_NE(buoy, nullptr);
    EXPECT_EQ(buoy->nWidth, 8);
    const unsigned char* px = static_cast<const unsigned char*>(buoy->pBitmap);
    EXPECT_EQ(px[0], 255); // bottom row first: red
    EXPECT_EQ(px[1], 0);
    // Offset 7 × 8 × 4 + 1 = 225 is the green byte of the first pixel in row 7, the last of the 8
    // rows. It is 255 because that row holds the atlas's white top row.
    EXPECT_EQ(px[7 * 8 * 4 + 1], 255); // the atlas's white top row comes last

    // The same theme again: nothing written, the same styles.
    const VanteloTextStyle* styles = file.textStyles;
    // Same index as the current one: UpdateTheme prints nothing and keeps the style array at the
    // same address.
    EXPECT_EQ(Update(file, day), "");
    EXPECT_EQ(file.textStyles, styles);

    // The old array's address is only known at run time, so this expected line is built here. It
    // follows "Creating 6 textstyles", so the new styles are built before the old ones are freed.
    char freeing[64];
    std::snprintf(freeing, sizeof freeing, "freeing old textstyles = %p\n", static_cast<const void*>(styles));
    EXPECT_EQ(Update(file, night), Line("Need to do update -- current = %u, new = %u\n", day, night) +
                                       "Creating 6 textstyles\n" + freeing);
    EXPECT_EQ(file.currentThemeNameIndex, night);
    // Night text colour is the day colour with each channel shifted right 2 and masked: 0x101010
    // >> 2 = 0x040404, and & 0x3F3F3F leaves 0x040404.
    EXPECT_EQ(file.textStyles[0].textColor, ZuzColorTableBlock::ToRGB565(0x101010 >> 2 & 0x3F3F3F));
    EXPECT_NE(file.textStyles[0].backgroundColor, dayPoint.backgroundColor);
}

TEST(ZuzFilePresentation, LargeTextAndLargeIconsOfTheirThemes)
{
    Opened o("--all-themes");
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    Update(file, file.getThemeNameIndex("Large-Icons_Large-Text_Night"));
    ASSERT_EQ(file.nTextStyles, 6u);
    // Large text selects font 21, giving the bold family and size 12 where Small-Text gave the
    // regular family and size 6.
    EXPECT_EQ(file.textStyles[0].fontFamily, VanteloFontFamilyType_MyriadProBold); // font 21
    EXPECT_EQ(file.textStyles[0].uSize, 12);
    ASSERT_NE(file.textureMapBlockPtr->GetIconAt(3), nullptr);
    // Large icons: icon 3 is 12 pixels high.
    EXPECT_EQ(file.textureMapBlockPtr->GetIconAt(3)->nHeight, 12);
}

TEST(ZuzFilePresentation, ABrokenThemeLeavesNoThemeAndTheOthersStillWork)
{
    // The outcome each damaged night theme should give. In every case the day theme must still
    // load afterwards.
    enum Expect { FAILS, NO_STYLES, NO_TEXT_BLOCK, NO_ICONS, LAST_ICON_MISSING, FONT_ZERO };
    struct Case {
        const char* flags;
        Expect expect;
        const char* error;
    } cases[] = {
        {"--png-rgb", FAILS, "Texture map not in RGBA"},
        {"--png-16bit", FAILS, "Texture map not in RGBA"},
        {"--png-damaged", FAILS, nullptr},
        {"--png-truncated", FAILS, nullptr},
        {"--icon-count-huge", FAILS, "Texture map icon table beyond its block"},
        {"--icon-rect-outside", LAST_ICON_MISSING, nullptr},
        {"--icon-rect-huge", LAST_ICON_MISSING, nullptr},
        {"--font-index 30", FONT_ZERO, nullptr},
        {"--text-definition-size 0", NO_STYLES, nullptr},
        {"--text-definition-size -24", NO_STYLES, nullptr},
        {"--text-definition-size 12", NO_STYLES, nullptr},
        {"--text-header-size 4000", NO_STYLES, nullptr},
        {"--no-text-definitions", NO_TEXT_BLOCK, nullptr},
        {"--no-texture-maps", NO_ICONS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The flags damage only the night theme, so day stays a working theme to switch back to.
        Opened o(std::string(c.flags) + " --broken-theme night");
        ASSERT_TRUE(o.status.ok()) << o.status.what();
        ZuzFile& file = *o.file;
        UInt32 day = file.getThemeNameIndex(kDay), night = file.getThemeNameIndex(kNight);
        // Day is loaded first, so the FAILS case can show that a failed switch also drops the
        // previous theme's blocks and styles.
        Update(file, day);
        ASSERT_EQ(file.nTextStyles, 6u);

        ZuzStatus st;
        Update(file, night, &st);
        switch (c.expect) {
        // A failed read clears every per-theme pointer and resets the current index to kNoTheme
        // rather than leaving day in place.
        case FAILS:
            EXPECT_FALSE(st.ok());
            if (c.error) {
                EXPECT_STREQ(st.what(), c.error);
            }
            EXPECT_FALSE(file.currentColorTableBlockPtr);
            EXPECT_FALSE(file.textureMapBlockPtr);
            EXPECT_FALSE(file.currentTextDefinitionBlockPtr);
            EXPECT_EQ(file.textStyles, nullptr);
            EXPECT_EQ(file.nTextStyles, 0u);
            EXPECT_EQ(file.currentThemeNameIndex, kNoTheme);
            break;
        // A text definition size of 0, -24 or 12, or an oversized header, is read as an empty
        // block with no entries, not as an error, and no styles are built.
        case NO_STYLES:
            EXPECT_TRUE(st.ok()) << st.what();
            EXPECT_EQ(file.currentTextDefinitionBlockPtr->Count(), 0);
            EXPECT_EQ(file.textStyles, nullptr);
            EXPECT_EQ(file.nTextStyles, 0u);
            break;
        // With no text definitions block at all, no styles are built, but the colour table is
        // still taken.
        case NO_TEXT_BLOCK:
            EXPECT_TRUE(st.ok()) << st.what();
            EXPECT_FALSE(file.currentTextDefinitionBlockPtr);
            EXPECT_EQ(file.textStyles, nullptr);
            EXPECT_EQ(file.nTextStyles, 0u);
            EXPECT_TRUE(file.currentColorTableBlockPtr);
            break;
        // With no texture map, icons are missing, yet all six text styles are still built.
        case NO_ICONS:
            EXPECT_TRUE(st.ok()) << st.what();
            EXPECT_FALSE(file.textureMapBlockPtr);
            EXPECT_EQ(file.nTextStyles, 6u);
            break;
        // A rectangle outside the atlas, or one too large for it, drops only that icon (index 3);
        // icon 2 is still there.
        case LAST_ICON_MISSING:
            EXPECT_TRUE(st.ok()) << st.what();
            EXPECT_NE(file.textureMapBlockPtr->GetIconAt(2), nullptr);
            EXPECT_EQ(file.textureMapBlockPtr->GetIconAt(3), nullptr);
            break;
        // Font index 30 still yields a style: the bold family at size 1.
        case FONT_ZERO:
            EXPECT_TRUE(st.ok()) << st.what();
            EXPECT_EQ(file.textStyles[0].fontFamily, VanteloFontFamilyType_MyriadProBold);
            EXPECT_EQ(file.textStyles[0].uSize, 1);
            break;
        }
        // Back to the sound theme.
        Update(file, day);
        EXPECT_EQ(file.currentThemeNameIndex, day);
        EXPECT_EQ(file.nTextStyles, 6u);
        // Icon 3 of day comes back, so nothing from the failed night read is left in the texture
        // map.
        EXPECT_NE(file.textureMapBlockPtr->GetIconAt(3), nullptr);
    }
}

TEST(ZuzFilePresentation, AThemeTheFileDoesNotHoldGivesEmptyBlocks)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    Update(file, file.getThemeNameIndex(kDay));
    // 12345 resolves to no block of any kind, but the switch succeeds: the index is taken as
    // current and every per-theme block and style stays empty.
    Update(file, 12345);
    EXPECT_EQ(file.currentThemeNameIndex, 12345u);
    EXPECT_FALSE(file.currentColorTableBlockPtr);
    EXPECT_FALSE(file.textureMapBlockPtr);
    EXPECT_EQ(file.textStyles, nullptr);
}

TEST(ZuzFilePresentation, DefinitionsAndVectorOptionsInTheirForms)
{
    Opened o;
    ASSERT_TRUE(o.status.ok()) << o.status.what();
    ZuzFile& file = *o.file;
    // The point, line and area definitions and the vector options are read once, when the file
    // opens, whatever the theme.
    ASSERT_TRUE(file.pointDefinitionBlockPtr && file.lineDefinitionBlockPtr && file.areaDefinitionBlockPtr &&
                file.vectorOptionsBlockPtr);
    ZuzPointDefinition p;
    ASSERT_TRUE(file.pointDefinitionBlockPtr->AtIndex(0, &p));
    EXPECT_EQ(p.IconIndex, 0);
    EXPECT_TRUE(p.LinkTextAndIcon());
    EXPECT_EQ(file.lineDefinitionBlockPtr->Count(), 4);
    ZuzLineDefinition l;
    ASSERT_TRUE(file.lineDefinitionBlockPtr->AtIndex(1, &l));
    EXPECT_EQ(l.Thickness, 1);
    EXPECT_EQ(l.BackgroundThickness, 3);
    EXPECT_EQ(file.areaDefinitionBlockPtr->Count(), 3);
    // The default set writes the newer vector options form.
    EXPECT_FALSE(file.vectorOptionsBlockPtr->OldVectorOptionsStruct());
    EXPECT_EQ(file.vectorOptionsBlockPtr->BackgroundColorIndex(), 33);
    EXPECT_EQ(file.vectorOptionsBlockPtr->SoundingTextIndex(), 4);
    // The vector options name the day theme as the one for query responses.
    EXPECT_EQ(file.vectorOptionsBlockPtr->QueryThemeName(), file.getThemeNameIndex(kDay));

    struct Case {
        const char* flags;
        int lineCount;
        Int32 lineThickness; // of entry 2; 0 when none
        Int32 background, soundingText;
        // MinLevel of text definition 5, read after switching to day.
        int highMinLevel;
    } cases[] = {
        {"--old-vector-options --old-text-definitions", 4, 3, 33, -1, 0},
        {"--line-definition-size 28", 4, 3, 33, 4, 20},
        {"--line-definition-size 12", 0, 0, 33, 4, 20},
        {"--line-header-size 4000", 0, 0, 33, 4, 20},
        {"--vector-options-header-size 4000", 4, 3, -1, -1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Opened v(c.flags);
        ASSERT_TRUE(v.status.ok()) << v.status.what();
        EXPECT_EQ(v.file->lineDefinitionBlockPtr->Count(), c.lineCount);
        // Cleared so that, where AtIndex finds no entry 2, Thickness stays 0 to match lineCount 0.
        l = {};
        v.file->lineDefinitionBlockPtr->AtIndex(2, &l);
        EXPECT_EQ(l.Thickness, c.lineThickness);
        EXPECT_EQ(v.file->vectorOptionsBlockPtr->BackgroundColorIndex(), c.background);
        EXPECT_EQ(v.file->vectorOptionsBlockPtr->SoundingTextIndex(), c.soundingText);
        Update(*v.file, v.file->getThemeNameIndex(kDay));
        ASSERT_TRUE(v.file->currentTextDefinitionBlockPtr);
        ZuzTextDefinition t;
        ASSERT_TRUE(v.file->currentTextDefinitionBlockPtr->AtIndex(5, &t));
        EXPECT_EQ(t.MinLevel, c.highMinLevel);
    }
}

} // namespace

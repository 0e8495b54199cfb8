// ZuzFile: the presentation blocks, the theme and its text styles.
#include <cstdio>
#include <cstdlib>

#include "basemap/zuz_area_definition_block.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_line_definition_block.h"
#include "basemap/zuz_point_definition_block.h"
#include "basemap/zuz_text_definition_block.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_vector_options_block.h"

namespace Quillon {

namespace {
// Means any theme in readThemed and an unknown name in getThemeNameIndex, and it is the current
// index after UpdateTheme fails.
constexpr UInt32 kAnyTheme = 0xFFFFFFFF;

bool sameKind(UInt16 kind, ZuzBlockId wanted)
{
    // Text definitions match under both the current id and the old one, so older files still yield
    // text styles.
    if (wanted == ZuzBlockId_TextDefinitions)
        return kind == ZuzBlockId_TextDefinitions || kind == ZuzBlockId_TextDefinitions_OLD;
    return kind == wanted;
}

// The first block of the kind on the presentation chain whose theme is the
// wanted one (any for 0xFFFFFFFF); only blocks of the kind are read whole.
template <class Block>
ZuzStatus readThemed(ZuzFile& file, ZuzBlockId kind, UInt32 theme, std::shared_ptr<Block>* out)
{
    // Reset first, so finding no matching block leaves out empty with an Ok status.
    out->reset();
    Int64 first;
    ZUZ_TRY(file.FindOffset(kind, &first));
    return file.WalkChain(first, [&](Int64 offset, int, const ZuzBlockHeader& header, bool* stop) {
        if (!sameKind(header.BlockId, kind))
            return ZuzStatus::Ok();
        int fd;
        // WalkChain has already read the header from the visitor's descriptor; seeking back to the
        // block's offset lets Block::Read start at the block itself.
        ZUZ_TRY(file.seekTo(offset, &fd));
        auto block = std::make_shared<Block>();
        ZUZ_TRY(block->Read(fd));
        // With kAnyTheme the first block of the kind is kept; otherwise blocks of other themes are
        // read in full and dropped.
        if (theme == kAnyTheme || block->ThemeNameIndex() == theme) {
            *out = block;
            *stop = true;
        }
        return ZuzStatus::Ok();
    });
}

// The first block of the kind on the presentation chain; empty when none.
template <class Block>
ZuzStatus readFirst(ZuzFile& file, ZuzBlockId kind, std::shared_ptr<Block>* out)
{
    out->reset();
    Int64 offset;
    ZUZ_TRY(file.FindOffset(kind, &offset));
    if (offset <= 0)
        return ZuzStatus::Ok();
    int fd;
    ZUZ_TRY(file.seekTo(offset, &fd));
    auto block = std::make_shared<Block>();
    ZUZ_TRY(block->Read(fd));
    // If the first block has another id it is read but not returned, leaving out empty.
    if (block->ID() == kind)
        *out = block;
    return ZuzStatus::Ok();
}
} // namespace

ZuzStatus ZuzFile::ReadColorTableBlock(UInt32 theme, ZuzColorTableBlockPtr* out)
{
    return readThemed(*this, ZuzBlockId_ColorTable, theme, out);
}

ZuzStatus ZuzFile::ReadZuzTextureMapBlock(UInt32 theme, ZuzTextureMapBlockPtr* out)
{
    return readThemed(*this, ZuzBlockId_TextureMap, theme, out);
}

ZuzStatus ZuzFile::ReadZuzTextDefinitionBlock(UInt32 theme, ZuzTextDefinitionBlockPtr* out)
{
    // Text styles are rebuilt only when a block is found; when none is found the old styles stay,
    // and UpdateTheme frees them.
    ZUZ_TRY(readThemed(*this, ZuzBlockId_TextDefinitions, theme, out));
    if (*out)
        ZUZ_TRY(CreateTextStyles(**out));
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile::ReadPointDefinitionBlock(ZuzPointDefinitionBlockPtr* out)
{
    return readFirst(*this, ZuzBlockId_PointDefinitions, out);
}

ZuzStatus ZuzFile::ReadLineDefinitionBlock(ZuzLineDefinitionBlockPtr* out)
{
    return readFirst(*this, ZuzBlockId_LineDefinitions, out);
}

ZuzStatus ZuzFile::ReadAreaDefinitionBlock(ZuzAreaDefinitionBlockPtr* out)
{
    return readFirst(*this, ZuzBlockId_AreaDefinitions, out);
}

ZuzStatus ZuzFile::ReadVectorOptionsBlock(ZuzVectorOptionsBlockPtr* out)
{
    return readFirst(*this, ZuzBlockId_VectorOptions, out);
}

// Needs the dictionary to be open, since theme names come from it. Every colour table on the chain
// is read because stop is never set, and a later table with the same name replaces the earlier
// index.
ZuzStatus ZuzFile::createThemeNameIndices()
{
    themeNameIndices.clear();
    Int64 first;
    ZUZ_TRY(FindOffset(ZuzBlockId_ColorTable, &first));
    return WalkChain(first, [&](Int64 offset, int, const ZuzBlockHeader& header, bool*) {
        if (header.BlockId != ZuzBlockId_ColorTable)
            return ZuzStatus::Ok();
        int fd;
        ZUZ_TRY(seekTo(offset, &fd));
        ZuzColorTableBlock block;
        ZUZ_TRY(block.Read(fd));
        std::string name;
        // A theme whose name cannot be read cannot be asked for.
        if (GetDictionaryString(block.ThemeNameIndex(), &name).ok())
            themeNameIndices[name] = block.ThemeNameIndex();
        return ZuzStatus::Ok();
    });
}

// An unknown name gives kAnyTheme, so the theme readers then take the first block of each kind.
UInt32 ZuzFile::getThemeNameIndex(const std::string& name) const
{
    auto it = themeNameIndices.find(name);
    return it == themeNameIndices.end() ? kAnyTheme : it->second;
}

// The colour table is read before the text definitions because CreateTextStyles takes its colours
// from currentColorTableBlockPtr; each later step runs only while the status is ok.
ZuzStatus ZuzFile::UpdateTheme(UInt32 theme)
{
    // Asking for the current theme again reads nothing.
    if (theme == currentThemeNameIndex)
        return ZuzStatus::Ok();
    std::printf("Need to do update -- current = %u, new = %u\n", currentThemeNameIndex, theme);
    std::fflush(stdout);

    ZuzStatus st = ReadColorTableBlock(theme, &currentColorTableBlockPtr);
    if (st.ok())
        st = ReadZuzTextureMapBlock(theme, &textureMapBlockPtr);
    // A texture map may be absent; icons are built only when one was found.
    if (st.ok() && textureMapBlockPtr)
        st = textureMapBlockPtr->createIcons();
    if (st.ok())
        st = ReadZuzTextDefinitionBlock(theme, &currentTextDefinitionBlockPtr);
    if (st.ok() && !currentTextDefinitionBlockPtr)
        FreeTextStyles();
    if (!st.ok()) {
        // Half a theme would mix colours and icons of two; keep none.
        currentColorTableBlockPtr.reset();
        textureMapBlockPtr.reset();
        currentTextDefinitionBlockPtr.reset();
        FreeTextStyles();
        currentThemeNameIndex = kAnyTheme;
        return st;
    }
    // The new index is recorded only after every part has loaded.
    currentThemeNameIndex = theme;
    return ZuzStatus::Ok();
}

// std::free accepts null, so this can run when no styles exist; the count is reset along with the
// pointer.
void ZuzFile::FreeTextStyles()
{
    std::free(textStyles);
    textStyles = nullptr;
    nTextStyles = 0;
}

ZuzStatus ZuzFile::CreateTextStyles(const ZuzTextDefinitionBlock& block)
{
    int count = block.Count();
    std::printf("Creating %d textstyles\n", count);
    if (textStyles != nullptr)
        std::printf("freeing old textstyles = %p\n", static_cast<void*>(textStyles));
    std::fflush(stdout);
    // The old styles are released before the new ones are allocated, so if allocation fails none
    // remain.
    FreeTextStyles();
    if (count == 0)
        return ZuzStatus::Ok();
    // calloc zeroes every field, including any the loop does not set.
    auto* styles = static_cast<VanteloTextStyle*>(std::calloc(static_cast<size_t>(count), sizeof(VanteloTextStyle)));
    if (styles == nullptr)
        return ZuzStatus::Error("out of memory");
    const ZuzColorTableBlock* colors = currentColorTableBlockPtr.get();
    // Without a colour table every colour is 0; otherwise ColorOrZero resolves the index.
    auto color = [colors](int index) { return colors ? colors->ColorOrZero(index) : COLOR(0); };
    for (int i = 0; i < count; i++) {
        ZuzTextDefinition d;
        block.AtIndex(i, &d);
        VanteloTextStyle& s = styles[i];
        const QuillonFontEntry& font = QuillonFontAt(d.QuillonFont);
        s.fontFamily = font.fontFamily;
        s.uSize = font.uSize;
        s.textColor = color(d.ColorIndex);
        s.outlineColor = color(d.OutlineColorIndex);
        s.backgroundColor = color(d.BackgroundColorIndex);
        s.uOutlineThickness = d.OutlineThickness;
        s.uBackground = d.Background;
        s.uPixelPadding = d.BackgroundPadding;
        s.uTransparency = d.BackgroundTransparency;
        s.uStrokeThickness = d.BackgroundOutlineThickness;
        s.strokeColor = 0;
        s.textPosition = static_cast<VanteloTextPositionType>(d.TextType);
        s.textJustification = static_cast<VanteloTextJustificationType>(d.TextJustification);
        s.horizontalOffset = static_cast<S8>(d.HorizontalOffset);
        s.verticalOffset = static_cast<S8>(d.VerticalOffset);
        s.tracking = 0;
        s.upperCase = d.UpperCase;
    }
    textStyles = styles;
    nTextStyles = static_cast<U32>(count);
    return ZuzStatus::Ok();
}

} // namespace Quillon

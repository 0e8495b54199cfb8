/*
 * Reads a text-definition block made of three 4-byte head fields (header size, theme name index,
 * definition size) followed by fixed-stride definitions, and maps a definition's font index to a
 * font family and size. Each accessor checks the data length first, so a short block yields 0, the
 * sentinel index or false instead of a read past the data; AtIndex takes its bounds from Count.
 */
#include "basemap/zuz_text_definition_block.h"

#include <cstring>

namespace Quillon {

namespace {
constexpr VanteloFontFamilyType R = VanteloFontFamilyType_MyriadProRegular;
constexpr VanteloFontFamilyType B = VanteloFontFamilyType_MyriadProBold;
// The three 4-byte head fields; a HeaderSize below this would place definitions over them.
constexpr int kHeadBytes = 12;

// A block too short for the field reads it as 0, which makes Count report no definitions.
Int32 headField(const std::vector<byte>& data, size_t offset)
{
    if (data.size() < offset + 4)
        return 0;
    Int32 v;
    std::memcpy(&v, data.data() + offset, 4);
    return v;
}
} // namespace

// Index 0 is bold, not regular.
const QuillonFontEntry quillonFonts[QUILLON_FONT_COUNT] = {
    {B, 1},  {B, 1},  {R, 2},  {B, 2},  {R, 3},  {B, 3},  {R, 4},  {B, 4},  {R, 5},  {B, 5},
    {R, 6},  {B, 6},  {R, 7},  {B, 7},  {R, 8},  {B, 8},  {R, 9},  {B, 9},  {R, 10}, {B, 10},
    {R, 12}, {B, 12}, {R, 14}, {B, 14}, {R, 16}, {B, 16}, {R, 17}, {B, 17}, {R, 18}, {B, 18},
};

const QuillonFontEntry& QuillonFontAt(Int32 index)
{
    if (index < 0 || index >= QUILLON_FONT_COUNT)
        return quillonFonts[0];
    return quillonFonts[index];
}

Int32 ZuzTextDefinitionBlock::HeaderSize() const { return headField(data, 0); }

UInt32 ZuzTextDefinitionBlock::ThemeNameIndex() const
{
    // Checked here because headField's 0 for short data would look like a real index.
    return data.size() < 8 ? 0xFFFFFFFF : static_cast<UInt32>(headField(data, 4));
}

Int32 ZuzTextDefinitionBlock::TextDefinitionSize() const { return headField(data, 8); }

int ZuzTextDefinitionBlock::Count() const
{
    // Int64 keeps the arithmetic clear of Int32 overflow; e.g. 60 bytes, header 12, stride 24
    // gives (60 - 12) / 24 = 2, and a partial trailing definition is dropped by the division.
    Int64 headerSize = HeaderSize();
    Int64 definitionSize = TextDefinitionSize();
    Int64 size = static_cast<Int64>(data.size());
    if (headerSize < kHeadBytes || headerSize > size || definitionSize < static_cast<Int64>(sizeof(ZuzTextDefinition)))
        return 0;
    return static_cast<int>((size - headerSize) / definitionSize);
}

bool ZuzTextDefinitionBlock::AtIndex(int i, ZuzTextDefinition* out) const
{
    if (i < 0 || i >= Count())
        return false;
    // A stride above 24 skips each record's extra bytes; with i below Count the 24 copied bytes
    // lie inside the data.
    size_t at = static_cast<size_t>(HeaderSize()) + static_cast<size_t>(TextDefinitionSize()) * static_cast<size_t>(i);
    std::memcpy(out, data.data() + at, sizeof *out);
    if (IsOldLayout()) {
        out->MinLevel = 0;
        out->Reserved = 0;
    }
    return true;
}

} // namespace Quillon

// A theme's text definitions: how labels look (font, colours, box, placement).
// Kind 776, and the earlier layout of kind 770 whose MinLevel reads as 0.
#pragma once
#include "basemap/zuz_block.h"
#include "basemap/zuz_quillon_interface.h"

namespace Quillon {

struct ZuzTextDefinition {
    Int32 QuillonFont; // index into quillonFonts
    Int16 ColorIndex;
    Int16 BackgroundColorIndex;
    Int16 BackgroundOutlineColorIndex;
    Int16 OutlineColorIndex;
    byte OutlineThickness;
    byte Background;
    byte BackgroundPadding;
    byte BackgroundOutlineThickness;
    byte BackgroundTransparency;
    byte TextType;
    byte TextJustification;
    byte UpperCase;
    char HorizontalOffset;
    char VerticalOffset;
    char MinLevel;
    char Reserved;
};
static_assert(sizeof(ZuzTextDefinition) == 24, "text definition layout");

struct QuillonFontEntry {
    VanteloFontFamilyType fontFamily;
    U8 uSize;
};
constexpr int QUILLON_FONT_COUNT = 30;
extern const QuillonFontEntry quillonFonts[QUILLON_FONT_COUNT];
// The entry of a font index; an index outside the table gives entry 0.
const QuillonFontEntry& QuillonFontAt(Int32 index);

class ZuzTextDefinitionBlock : public ZuzBlock {
public:
    Int32 HeaderSize() const;
    UInt32 ThemeNameIndex() const; // 0xFFFFFFFF for a block too short to name one
    Int32 TextDefinitionSize() const;
    // (data size - HeaderSize) / TextDefinitionSize; 0 when HeaderSize is below
    // 12 or beyond the data, or TextDefinitionSize is below 24.
    int Count() const;
    // The first 24 bytes of definition i; false outside 0..Count()-1.
    bool AtIndex(int i, ZuzTextDefinition* out) const;
    bool IsOldLayout() const { return ID() == ZuzBlockId_TextDefinitions_OLD; }
};

} // namespace Quillon

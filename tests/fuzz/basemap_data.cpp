// The base map's feature-definition and presentation blocks over arbitrary
// bytes: the first byte picks the block kind, the rest is its data.
#include <cstddef>
#include <cstdint>

#include "basemap/zuz_area_definition_block.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_feature_definition_block.h"
#include "basemap/zuz_line_definition_block.h"
#include "basemap/zuz_point_definition_block.h"
#include "basemap/zuz_text_definition_block.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_vector_options_block.h"

using namespace Quillon;

namespace {

// The byte read from each icon's bitmap is stored here; because the store is volatile, the
// compiler must keep the read as well.
volatile byte sink;

// Fills a block's data as the reader would after inflating it.
template <class Block>
struct Loaded : Block {
    // Sets the header's block id and data size to match the input and copies the bytes into the
    // block's data, so the block's accessors run on nothing but the fuzz bytes.
    Loaded(UInt16 kind, const uint8_t* bytes, size_t size)
    {
        this->header.BlockId = kind;
        this->header.DataSize = static_cast<Int32>(size);
        this->data.assign(bytes, bytes + size);
    }
};

void Definitions(const uint8_t* d, size_t n)
{
    Loaded<ZuzFeatureDefinitionBlock> block(ZuzBlockId_FeatureDefinitions, d, n);
    // Each attribute definition converts its value from this fixed 64-byte zeroed record. Only the
    // definitions themselves come from the input.
    byte record[64] = {};
    for (const auto& def : block.parseBlock())
        for (const ZuzAttributeDefinition& a : def->attributeDefinitions) {
            Int64 v;
            (void)a.ValueToInt64(record, sizeof record, &v);
        }
}

void Presentation(UInt16 kind, const uint8_t* d, size_t n)
{
    switch (kind) {
    case ZuzBlockId_ColorTable: {
        Loaded<ZuzColorTableBlock> b(kind, d, n);
        // The index runs from -1 to Count() inclusive, so each accessor in this switch is also
        // asked for one index below its range and one above it.
        for (int i = -1; i <= b.Count(); i++)
            (void)b.ColorOrZero(i);
        break;
    }
    case ZuzBlockId_TextureMap: {
        Loaded<ZuzTextureMapBlock> b(kind, d, n);
        (void)b.createIcons();
        for (int i = -1; i <= b.Count(); i++)
            if (const ICON* icon = b.GetIconAt(i))
                sink = static_cast<const byte*>(icon->pBitmap)[icon->u32DataBytes - 1];
        break;
    }
    // Both the current and the old text-definition ids are read by the same block type.
    case ZuzBlockId_TextDefinitions:
    case ZuzBlockId_TextDefinitions_OLD: {
        Loaded<ZuzTextDefinitionBlock> b(kind, d, n);
        ZuzTextDefinition t;
        for (int i = -1; i <= b.Count(); i++)
            if (b.AtIndex(i, &t))
                (void)QuillonFontAt(t.QuillonFont);
        break;
    }
    case ZuzBlockId_PointDefinitions: {
        Loaded<ZuzPointDefinitionBlock> b(kind, d, n);
        ZuzPointDefinition p;
        for (int i = -1; i <= b.Count(); i++)
            (void)b.AtIndex(i, &p);
        break;
    }
    case ZuzBlockId_LineDefinitions: {
        Loaded<ZuzLineDefinitionBlock> b(kind, d, n);
        ZuzLineDefinition l;
        for (int i = -1; i <= b.Count(); i++)
            (void)b.AtIndex(i, &l);
        break;
    }
    case ZuzBlockId_AreaDefinitions: {
        Loaded<ZuzAreaDefinitionBlock> b(kind, d, n);
        ZuzAreaDefinition a;
        for (int i = -1; i <= b.Count(); i++)
            (void)b.AtIndex(i, &a);
        break;
    }
    // Any kind not matched above builds a vector-options block, with its id set to VectorOptions
    // instead of the picked kind.
    default: {
        Loaded<ZuzVectorOptionsBlock> b(ZuzBlockId_VectorOptions, d, n);
        (void)b.BackgroundColorIndex();
        (void)b.SoundingRadius();
        (void)b.QueryThemeName();
        (void)b.SoundingTextIndex();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no first byte to choose a block kind.
    if (size == 0)
        return 0;
    // 0: feature definitions; 1 to 9: presentation kinds 768 to 776.
    int pick = data[0] % 10;
    // For example, a first byte of 23 gives pick 3, which is kind ColorTable + 2, with the
    // remaining bytes as that block's data.
    if (pick == 0)
        Definitions(data + 1, size - 1);
    else
        Presentation(static_cast<UInt16>(ZuzBlockId_ColorTable + pick - 1), data + 1, size - 1);
    return 0;
}

// A feature definition: a kind of map object with its name, presentation and
// the layout of its attribute values, and the attribute definitions in it.
#pragma once
#include <cstddef>
#include <vector>

#include "basemap/zuz_types.h"

namespace Quillon {

enum ZuzFeatureTypes : Int32 {
    ZuzFeatureTypes_General = 0,
    ZuzFeatureTypes_DepthSounding = 1,
    ZuzFeatureTypes_DepthArea = 2,
    ZuzFeatureTypes_DepthContour = 3,
};

// Value type (low four bits) and usage of an attribute.
enum ZuzAttributeFlag : UInt16 {
    ZuzAttributeFlag_None = 0,
    ZuzAttributeFlag_String = 1,
    ZuzAttributeFlag_Integer = 2,
    ZuzAttributeFlag_Int64 = 3,
    ZuzAttributeFlag_Single = 4,
    ZuzAttributeFlag_Double = 5,
    ZuzAttributeFlag_ValueType = 0x000F,
    ZuzAttributeFlag_UsageMask = 0xFF00,
    ZuzAttributeFlag_Color = 0x0102,
    ZuzAttributeFlag_Point = 0x0202,
    ZuzAttributeFlag_Line = 0x0302,
    ZuzAttributeFlag_Area = 0x0402,
    ZuzAttributeFlag_Text = 0x0502,
    ZuzAttributeFlag_Depth = 0x0604,
    ZuzAttributeFlag_Height = 0x0704,
    ZuzAttributeFlag_Distance = 0x0804,
    ZuzAttributeFlag_Speed = 0x0904,
    ZuzAttributeFlag_Direction = 0x0A04,
    ZuzAttributeFlag_Description = 0x0B01,
    ZuzAttributeFlag_TextLabel = 0x0C01,
    ZuzAttributeFlag_Name = 0x0D01,
};

// The 32-byte head of a definition in the feature-definitions block.
struct ZuzFeatureDefinitionHeader {
    UInt16 HeaderSize;
    UInt16 AttributesSize; // bytes of ZuzAttribute records that follow
    UInt32 NameIndex;
    UInt32 AttributionIndex;
    float Priority;
    Int32 FeatureType;
    Int32 PointDefinitionIndex;
    Int32 LineDefinitionIndex;
    Int32 AreaDefinitionIndex;
};
static_assert(sizeof(ZuzFeatureDefinitionHeader) == 32, "feature definition head layout");

// An attribute definition as stored, 8 bytes.
struct ZuzAttribute {
    UInt32 NameIndex;
    UInt16 Flags;
    byte ValueSize;
    byte Reserved;
};
static_assert(sizeof(ZuzAttribute) == 8, "attribute layout");

class ZuzAttributeDefinition {
public:
    ZuzAttributeDefinition() = default;
    ZuzAttributeDefinition(const ZuzAttribute& attribute, Int64 valueOffset)
        : Flags(attribute.Flags), m_header(attribute), m_valueOffset(valueOffset)
    {
    }

    int ValueType() const { return Flags & ZuzAttributeFlag_ValueType; }
    int ValueSize() const { return m_header.ValueSize; }
    UInt32 NameIndex() const { return m_header.NameIndex; }
    Int64 ValueOffset() const { return m_valueOffset; }
    static int SizeOffZuzAttribute() { return sizeof(ZuzAttribute); }
    // Bytes a value of this attribute's type takes; 0 for no or an unknown type.
    static int TypeSize(int valueType);
    // False when ValueSize is 0, above 8 or, for a known type, not its size.
    bool SizeValid() const;

    bool IsColor() const { return Flags == ZuzAttributeFlag_Color; }
    bool IsPointOverride() const { return Flags == ZuzAttributeFlag_Point; }
    bool IsLineOverride() const { return Flags == ZuzAttributeFlag_Line; }
    bool IsAreaOverride() const { return Flags == ZuzAttributeFlag_Area; }
    bool IsTextOverride() const { return Flags == ZuzAttributeFlag_Text; }
    bool IsDepth() const { return Flags == ZuzAttributeFlag_Depth; }
    bool IsTextLabel() const { return Flags == ZuzAttributeFlag_TextLabel; }

    // The value of its type from a value record of recordSize bytes held in
    // memory; false when the value lies outside the record.
    bool ValueToStringIndex(const byte* record, size_t recordSize, Int32* out) const;
    bool ValueToInt32(const byte* record, size_t recordSize, Int32* out) const;
    bool ValueToInt64(const byte* record, size_t recordSize, Int64* out) const;
    bool ValueToDouble(const byte* record, size_t recordSize, double* out) const;
    bool ValueToSingle(const byte* record, size_t recordSize, float* out) const;

    UInt16 Flags = 0;
    ZuzAttribute m_header = {};
    Int64 m_valueOffset = 0; // within a value record
};

class ZuzFeatureDefinition {
public:
    explicit ZuzFeatureDefinition(const ZuzFeatureDefinitionHeader& head);

    // Appends the attribute; an attribute passing a role test becomes that
    // role's attribute (a later one replaces an earlier). An attribute whose
    // value size does not suit its type (0, above 8, or not the type's size)
    // stays in the list, so later indices keep their meaning, but takes no
    // role and gives no value.
    void AddAttribute(const ZuzAttributeDefinition& attribute);

    Int32 FeatureType;
    Int32 PointDefinitionIndex;
    Int32 LineDefinitionIndex;
    Int32 AreaDefinitionIndex;
    UInt32 NameIndex;
    UInt16 AttributesSize;
    std::vector<ZuzAttributeDefinition> attributeDefinitions;
    // Indices into attributeDefinitions; -1 when the definition has none.
    int ColorAttributeIndex = -1;
    int PointAttributeIndex = -1;
    int LineAttributeIndex = -1;
    int AreaAttributeIndex = -1;
    int TextAttributeIndex = -1;
    int DepthAttributeIndex = -1;
    int LabelAttributeIndex = -1;
    // Bytes of the value record: the end of the last value.
    Int64 RecordSize() const { return recordSize; }

private:
    Int64 recordSize = 0;
};

} // namespace Quillon

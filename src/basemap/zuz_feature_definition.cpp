/*
 * Reads typed attribute values out of a feature's value record and builds a feature definition
 * from its stored head and attributes. Every reader first checks SizeValid, then copies the bytes
 * at the attribute's offset through valueAt, which bounds-checks against the record size.
 * AddAttribute grows the record size and gives the attribute its role index.
 */
#include "basemap/zuz_feature_definition.h"

#include <algorithm>
#include <cstring>

namespace Quillon {

namespace {
// Fails on a null record, a negative offset or a value running past the end. For example, with
// recordSize 12 and offset 8, an Int32 fits (8+4=12) but an Int64 does not (16>12). memcpy puts no
// alignment demand on the record.
template <typename T>
bool valueAt(const byte* record, size_t recordSize, Int64 offset, T* out)
{
    if (record == nullptr || offset < 0 || static_cast<UInt64>(offset) + sizeof(T) > recordSize)
        return false;
    std::memcpy(out, record + offset, sizeof(T));
    return true;
}
} // namespace

int ZuzAttributeDefinition::TypeSize(int valueType)
{
    switch (valueType) {
    case ZuzAttributeFlag_String:
    case ZuzAttributeFlag_Integer:
    case ZuzAttributeFlag_Single:
        return 4;
    case ZuzAttributeFlag_Int64:
    case ZuzAttributeFlag_Double:
        return 8;
    default:
        return 0;
    }
}

// With ValueSize 8 and type Integer the type size is 4, so the attribute is invalid. An unknown
// type gives typeSize 0, so any size from 1 to 8 passes.
bool ZuzAttributeDefinition::SizeValid() const
{
    int size = ValueSize();
    if (size == 0 || size > 8)
        return false;
    int typeSize = TypeSize(ValueType());
    return typeSize == 0 || typeSize == size;
}

// The caller picks the reader for the attribute's type; the bytes read are those of the out type,
// not ValueSize.
bool ZuzAttributeDefinition::ValueToStringIndex(const byte* record, size_t recordSize, Int32* out) const
{
    return SizeValid() && valueAt(record, recordSize, m_valueOffset, out);
}

bool ZuzAttributeDefinition::ValueToInt32(const byte* record, size_t recordSize, Int32* out) const
{
    return SizeValid() && valueAt(record, recordSize, m_valueOffset, out);
}

bool ZuzAttributeDefinition::ValueToInt64(const byte* record, size_t recordSize, Int64* out) const
{
    return SizeValid() && valueAt(record, recordSize, m_valueOffset, out);
}

bool ZuzAttributeDefinition::ValueToDouble(const byte* record, size_t recordSize, double* out) const
{
    return SizeValid() && valueAt(record, recordSize, m_valueOffset, out);
}

bool ZuzAttributeDefinition::ValueToSingle(const byte* record, size_t recordSize, float* out) const
{
    return SizeValid() && valueAt(record, recordSize, m_valueOffset, out);
}

ZuzFeatureDefinition::ZuzFeatureDefinition(const ZuzFeatureDefinitionHeader& head)
    : FeatureType(head.FeatureType), PointDefinitionIndex(head.PointDefinitionIndex),
      LineDefinitionIndex(head.LineDefinitionIndex), AreaDefinitionIndex(head.AreaDefinitionIndex),
      NameIndex(head.NameIndex), AttributesSize(head.AttributesSize)
{
}

void ZuzFeatureDefinition::AddAttribute(const ZuzAttributeDefinition& attribute)
{
    // Taken before push_back, so it is the new attribute's position.
    int index = static_cast<int>(attributeDefinitions.size());
    attributeDefinitions.push_back(attribute);
    // The record ends at the furthest value end, not the sum of sizes. Values at 0 (4 bytes) and 8
    // (8 bytes) give 16. An invalid attribute still extends it.
    recordSize = std::max(recordSize, attribute.m_valueOffset + attribute.ValueSize());
    if (!attribute.SizeValid())
        return;
    // The role tests compare the full Flags exactly, and each role's value is distinct, so an
    // attribute takes at most one role.
    if (attribute.IsColor())
        ColorAttributeIndex = index;
    if (attribute.IsPointOverride())
        PointAttributeIndex = index;
    if (attribute.IsLineOverride())
        LineAttributeIndex = index;
    if (attribute.IsAreaOverride())
        AreaAttributeIndex = index;
    if (attribute.IsTextOverride())
        TextAttributeIndex = index;
    if (attribute.IsDepth())
        DepthAttributeIndex = index;
    if (attribute.IsTextLabel())
        LabelAttributeIndex = index;
}

} // namespace Quillon

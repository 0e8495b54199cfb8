/*
 * Turns the raw bytes of the feature-definitions block into definitions. AtOffset copies one head
 * out of the data at a byte position, and parseBlock walks the data head by head, copying the
 * fixed-size attribute records that follow each head and giving each one the running offset of its
 * value within the feature's value record.
 */
#include "basemap/zuz_feature_definition_block.h"

#include <cstring>

namespace Quillon {

bool ZuzFeatureDefinitionBlock::AtOffset(Int64 position, ZuzFeatureDefinitionHeader* out) const
{
    if (position < 0 || static_cast<UInt64>(position) + sizeof *out > data.size())
        return false;
    std::memcpy(out, data.data() + position, sizeof *out);
    return true;
}

std::vector<std::shared_ptr<ZuzFeatureDefinition>> ZuzFeatureDefinitionBlock::parseBlock() const
{
    std::vector<std::shared_ptr<ZuzFeatureDefinition>> definitions;
    const Int64 size = static_cast<Int64>(data.size());
    const Int64 headBytes = sizeof(ZuzFeatureDefinitionHeader);
    const Int64 attributeBytes = sizeof(ZuzAttribute);
    Int64 position = 0;
    ZuzFeatureDefinitionHeader head;
    // Every step moves on by at least the 32-byte head, so the walk ends.
    while (position < size && AtOffset(position, &head)) {
        auto definition = std::make_shared<ZuzFeatureDefinition>(head);
        Int64 first = position + headBytes;
        Int64 end = first + head.AttributesSize;
        // Offsets add up the ValueSize of earlier attributes: sizes 4, 8 and 2 give offsets 0, 4
        // and 12.
        Int64 valueOffset = 0;
        for (Int64 at = first; at + attributeBytes <= end && at + attributeBytes <= size; at += attributeBytes) {
            ZuzAttribute attribute;
            std::memcpy(&attribute, data.data() + at, sizeof attribute);
            definition->AddAttribute(ZuzAttributeDefinition(attribute, valueOffset));
            valueOffset += attribute.ValueSize;
        }
        definitions.push_back(definition);
        position = end;
    }
    return definitions;
}

} // namespace Quillon

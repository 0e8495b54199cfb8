// The feature-definitions block: the definitions in file order, each a 32-byte
// head and its attribute definitions.
#pragma once
#include <memory>
#include <vector>

#include "basemap/zuz_block.h"
#include "basemap/zuz_feature_definition.h"

namespace Quillon {

class ZuzFeatureDefinitionBlock : public ZuzBlock {
public:
    // The definitions in file order. A head that does not fit ends the list;
    // attributes are taken only as far as they lie within the block (whole
    // 8-byte records only).
    std::vector<std::shared_ptr<ZuzFeatureDefinition>> parseBlock() const;
    // The head at a byte position of the data; false when it does not fit.
    bool AtOffset(Int64 position, ZuzFeatureDefinitionHeader* out) const;
};

} // namespace Quillon

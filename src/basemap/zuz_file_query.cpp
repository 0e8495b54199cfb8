// The point query's tile search of ZuzFile: the nearest point object of one
// tile, its attributes, and its position refined through the finer tiles.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "basemap/web_mercator.h"
#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_point_definition_block.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_tile_index.h"
#include "basemap/zuz_util.h"
#include "basemap/zuz_util_query.h"
#include "basemap/zuz_vector_tile.h"
#include "basemap/zuz_vertex.h"

namespace Quillon {

namespace {

// The icon of a point definition in the query's texture map; NULL when none.
ICON* QueryIcon(ZuzFile& file, Int32 pointDefinition)
{
    // A value of -1 for the point definition or for its icon means no icon. The icon comes from
    // queryResponseIcons, not the theme's texture map, and its index is checked against that map's
    // count.
    ZuzPointDefinition def;
    if (pointDefinition == -1 || !file.pointDefinitionBlockPtr ||
        !file.pointDefinitionBlockPtr->AtIndex(pointDefinition, &def) || def.IconIndex == -1)
        return nullptr;
    const ZuzTextureMapBlockPtr& icons = file.queryResponseIcons;
    if (!icons || def.IconIndex < 0 || def.IconIndex >= icons->Count())
        return nullptr;
    return icons->GetIconAt(def.IconIndex);
}

// A text value; empty when it cannot be read.
std::string TextValue(ZuzFile& file, const ZuzFeature& f, int attribute)
{
    std::string text;
    // Any failure, including a missing dictionary, gives an empty string, which MakeAttributes
    // skips as no value.
    if (!file.GetFeatureValueAsString(f, attribute, &text).ok())
        return std::string();
    return text;
}

// The attributes of the object in the order the query shows them: the name,
// then the description, then the others in definition order. A value that
// cannot be read adds nothing.
void MakeAttributes(ZuzFile& file, const ZuzFeature& f, const ZuzFeatureDefinition& def, VanteloQueryItem* item,
                    std::vector<VanteloQueryItemAttribute>* out)
{
    // The name goes to the front and the description just after it, or to the front if no name was
    // added. Definitions [A, Description, Name] give [A], then [D, A], then [N, D, A]; definitions
    // [Name, A, Description] give [N], [N, A], then [N, D, A].
    bool nameInserted = false;
    for (size_t i = 0; i < def.attributeDefinitions.size(); i++) {
        const ZuzAttributeDefinition& a = def.attributeDefinitions[i];
        const int index = static_cast<int>(i);
        // A point-override attribute holds a point definition index; its icon replaces the item's
        // default icon, and the attribute itself is not listed.
        if (a.IsPointOverride()) {
            Int32 p = -1;
            if (file.GetFeatureValueAsInt32(f, index, &p).ok())
                if (ICON* icon = QueryIcon(file, p))
                    item->icon = icon;
            continue;
        }
        // A depth attribute sets item->depth and is not listed either.
        if (a.IsDepth()) {
            float depth;
            if (file.GetFeatureValueAsFloat(f, index, &depth).ok())
                item->depth = depth;
            continue;
        }
        std::string title;
        // An unreadable name leaves the title empty, but the value is still listed.
        if (!file.GetDictionaryString(a.NameIndex(), &title).ok())
            title.clear();
        // Flags is compared whole, so only attributes whose flags equal ZuzAttributeFlag_Name
        // exactly take this path.
        if (a.Flags == ZuzAttributeFlag_Name) {
            std::string v = TextValue(file, f, index);
            if (!Util::isEmpty(v)) {
                out->insert(out->begin(), Util_Query::attribute(title, v));
                nameInserted = true;
            }
            continue;
        }
        if (a.Flags == ZuzAttributeFlag_Description) {
            std::string v = TextValue(file, f, index);
            if (!Util::isEmpty(v))
                out->insert(out->begin() + ((nameInserted && !out->empty()) ? 1 : 0), Util_Query::attribute(title, v));
            continue;
        }
        // The remaining attributes are listed by value type; types without a case are left out.
        switch (a.ValueType()) {
        case ZuzAttributeFlag_String: {
            std::string v = TextValue(file, f, index);
            if (!Util::isEmpty(v))
                out->push_back(Util_Query::attribute(title, v));
            break;
        }
        case ZuzAttributeFlag_Integer: {
            Int32 v;
            if (file.GetFeatureValueAsInt32(f, index, &v).ok())
                out->push_back(Util_Query::attribute(title, v));
            break;
        }
        case ZuzAttributeFlag_Int64: {
            Int64 v;
            if (file.GetFeatureValueAsInt64(f, index, &v).ok())
                out->push_back(Util_Query::attribute(title, v));
            break;
        }
        case ZuzAttributeFlag_Single: {
            float v;
            if (file.GetFeatureValueAsFloat(f, index, &v).ok())
                out->push_back(Util_Query::attribute(title, v));
            break;
        }
        case ZuzAttributeFlag_Double: {
            double v;
            if (file.GetFeatureValueAsDouble(f, index, &v).ok())
                out->push_back(Util_Query::attribute(title, v));
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

// Finds the point object in one tile nearest to (centerX, centerY) within radius, comparing
// squared distances with *pdelta, which carries the best distance across the tiles of one query,
// and appends at most one item to queryResult.
ZuzStatus ZuzFile::QueryTileVector(std::vector<VanteloQueryItem>& queryResult, double centerX, double centerY,
                                   double radius, double* pdelta, bool* parentSearched, TileIdPtr& pParent,
                                   TileId tileId, int displayLevel, int layerId)
{
    const bool trace = debugLevel > 0;
    ZuzTileIndexPtr index;
    ZUZ_TRY(getTileIndex(std::make_shared<TileId>(tileId), &index));
    *parentSearched = false;
    TileId searched = tileId;
    // While no tile index is found, ancestors are tried one level at a time up to the root, and
    // the search then uses that ancestor's data.
    while (!index) {
        if (searched.IsRoot()) {
            if (trace)
                std::cout << "QueryTileVector no ZuzTileIndex" << std::endl;
            return ZuzStatus::Ok();
        }
        TileId parent;
        ZUZ_TRY(searched.Parent(&parent));
        // That ancestor was searched for an earlier tile of this query.
        if (pParent && *pParent == parent)
            return ZuzStatus::Ok();
        ZUZ_TRY(getTileIndex(std::make_shared<TileId>(parent), &index));
        *parentSearched = true;
        searched = parent;
    }
    // pParent is recorded only when an ancestor stood in for the tile.
    if (searched != tileId)
        pParent = std::make_shared<TileId>(searched);
    TileIdPtr searchedPtr = std::make_shared<TileId>(searched);
    int w = 0, h = 0, x0 = 0, y0 = 0;
    // The coverage rectangle gives the origin (x0, y0) and size (w, h) in the same units as the
    // centre and radius.
    WebMercator::GetCoverageRect(searched, &w, &h, &x0, &y0);

    if (trace)
        std::cout << "QueryTileVector Searching tile: " << searched.ToString() << std::endl;
    ZuzVectorTilePtr tile;
    ZUZ_TRY(ReadVectorTile(searchedPtr, layerId, &tile));
    if (!tile) {
        if (trace)
            std::cout << "QueryTileVector no ZuzVectorTile for tile: " << searched.ToString() << std::endl;
        return ZuzStatus::Ok();
    }
    if (trace)
        std::cout << "QueryTileVector ObjectTableCount = " << tile->ObjectTableCount() << std::endl;

    // best starts at the best squared distance so far, so this tile's objects win only if they are
    // at least as close as those of earlier tiles.
    double best = *pdelta;
    const double M = tile->MaxVertexValue();
    const VectorObjectStruct* found = nullptr;
    ZuzFeature foundFeature = {};
    const ZuzFeatureDefinition* foundDefinition = nullptr;
    Vertex32 bestVertex;
    for (Int32 i = 0; i < tile->ObjectTableCount(); i++) {
        const VectorObjectStruct* obj = tile->VectorObjectAtIndex(i);
        // Candidates are point objects visible at displayLevel whose feature is readable and whose
        // definition is general or a depth sounding.
        if (obj == nullptr || obj->GeometryType != ZuzGeometryType_Point || displayLevel < obj->MinLevel())
            continue;
        ZuzFeature f;
        if (obj->FeatureId < 0 || !GetFeature(static_cast<UInt32>(obj->FeatureId), &f).ok())
            continue;
        const ZuzFeatureDefinition* def = FeatureDefinitionOf(f);
        if (def == nullptr ||
            (def->FeatureType != ZuzFeatureTypes_General && def->FeatureType != ZuzFeatureTypes_DepthSounding))
            continue;
        if (!tile->ValidVertexRange(obj->GeometryIndex, obj->Count))
            continue;
        bool better = false;
        for (int k = 0; k < obj->Count; k++) {
            Vertex32 v;
            if (!tile->VertexAtIndex(obj->GeometryIndex + k, &v))
                continue;
            // Vertex coordinates run from 0 to M within the tile, with Y going upwards. With M
            // 4096, w = h = 256 and origin (0, 0), vertex (1024, 1024) maps to X = 64 and Y = 256
            // * 3072 / 4096 = 192.
            const double X = x0 + w * (v.X / M);
            const double Y = y0 + h * ((M - v.Y) / M);
            if (!pointInCircle(X, Y, centerX, centerY, radius))
                continue;
            const double d2 = (X - centerX) * (X - centerX) + (Y - centerY) * (Y - centerY);
            // Ties go to the later vertex and the later object.
            if (d2 <= best) {
                best = d2;
                bestVertex = v;
                better = true;
            }
        }
        // *pdelta changes only when this object had a closer vertex, and found then points at the
        // latest such object.
        if (better) {
            found = obj;
            foundFeature = f;
            foundDefinition = def;
            *pdelta = best;
        }
    }
    if (found == nullptr)
        return ZuzStatus::Ok();

    VanteloQueryItem item = {};
    emptyQueryItem(&item);
    // attributes stays null until the list has been built and copied below.
    item.attributes = nullptr;
    std::string type;
    if (!GetDictionaryString(foundDefinition->NameIndex, &type).ok())
        type.clear();
    item.resultType = Util::stringToChar(type);
    // The definition's own point icon is the default; a point-override attribute handled in
    // MakeAttributes may replace it.
    item.icon = QueryIcon(*this, foundDefinition->PointDefinitionIndex);

    const ZuzVertexEncoding encoding = tile->VertexEncoding();
    // bestVertex is still in the tile's encoding; it is converted here so that placement and
    // refinement work on a Vertex32.
    const Vertex32 vertex = Vertex::ToVertex32(bestVertex, encoding);
    if (trace) {
        std::cout << "QueryTileVector vertex: " << Vertex::ToStringHex(bestVertex) << std::endl;
        std::cout << "QueryTileVector converted to Vertex32: " << Vertex::ToStringHex(vertex) << std::endl;
    }
    // Located and placed with the same tile size: the header's.
    const UInt32 tileSize = static_cast<UInt32>(kimfileHeader.TileSize);
    double rootX = 0, rootY = 0;
    const bool leaf = index->IsLeaf();
    // A leaf index has no finer tiles, so the position comes from this tile; otherwise
    // RefinePointLocation follows the same feature into finer tiles.
    if (leaf) {
        searched.ToRootTile(vertex, &rootX, &rootY, tileSize);
    } else {
        if (trace)
            std::cout << "QueryTileVector Tile before REFINE: " << searched.ToString() << std::endl;
        ZuzStatus s = RefinePointLocation(found->FeatureId, vertex, searchedPtr, encoding, &rootX, &rootY, layerId);
        if (!s.ok()) {
            // The item is not added; cleanQueryItem is called on it before the error is returned.
            cleanQueryItem(item);
            return s;
        }
        if (trace)
            std::cout << "QueryTileVector Tile after REFINE: " << searched.ToString() << std::endl;
    }
    TileId::Root().GetLocation(rootX, rootY, &item.latitude, &item.longitude, tileSize);
    if (trace) {
        std::cout << (leaf ? "QueryTileVector QueryItem ToRootTile : X = " : "QueryTileVector QueryItem REFINED RootTile: X = ")
                  << rootX << "; Y = " << rootY << std::endl;
        std::cout << "QueryTileVector QueryItem: resultType = " << type << "; latitude = " << item.latitude
                  << "; longitude = " << item.longitude << std::endl;
    }

    std::vector<VanteloQueryItemAttribute> attributes;
    MakeAttributes(*this, foundFeature, *foundDefinition, &item, &attributes);
    // An object with no icon and no readable attribute adds nothing, though *pdelta already holds
    // its distance.
    if (item.icon == nullptr && attributes.empty()) {
        cleanQueryItem(item);
        return ZuzStatus::Ok();
    }
    // With debugging on, the feature id, squared distance, tile, vertex and root position are
    // added to the list.
    if (trace) {
        attributes.push_back(Util_Query::attribute("FeatureId", static_cast<Int32>(found->FeatureId)));
        attributes.push_back(Util_Query::attribute("Dist^2", *pdelta));
        attributes.push_back(Util_Query::attribute("Tile", searched.ToString() + (leaf ? "; LEAF" : "")));
        attributes.push_back(Util_Query::attribute("Vertex", Vertex::ToString(vertex)));
        attributes.push_back(Util_Query::attribute("Root Tile X", rootX));
        attributes.push_back(Util_Query::attribute("Root Tile Y", rootY));
    }
    if (!attributes.empty()) {
        // The attribute structs are copied bytewise into a malloc'd array; their title and
        // description pointers move with them, so the item holds them afterwards.
        item.attributes =
            static_cast<VanteloQueryItemAttribute*>(std::malloc(attributes.size() * sizeof(VanteloQueryItemAttribute)));
        if (item.attributes == nullptr) {
            // On allocation failure the strings are freed here, because the item does not hold
            // them yet.
            for (VanteloQueryItemAttribute& a : attributes) {
                std::free(a.title);
                std::free(a.description);
            }
            cleanQueryItem(item);
            return ZuzStatus::Error("out of memory");
        }
        std::memcpy(item.attributes, attributes.data(), attributes.size() * sizeof(VanteloQueryItemAttribute));
        item.nAttributeCount = static_cast<U32>(attributes.size());
    }
    // The item is pushed by value, so queryResult now holds its allocations.
    queryResult.push_back(item);
    return ZuzStatus::Ok();
}

// Each step goes one level down, to the child of tile in the quadrant that holds vertex, and looks
// there for a point of the same featureId inside the child coverage of the current vertex. A match
// becomes the new vertex, tile and encoding. The descent stops after kRefineLevels steps, at
// kZuzMaxLevel, at a missing child tile, or when nothing matches, and the last vertex is converted
// to root coordinates.
ZuzStatus ZuzFile::RefinePointLocation(int featureId, Vertex32 vertex, TileIdPtr tile, unsigned char encoding,
                                       double* rootX, double* rootY, int layerId)
{
    const bool trace = debugLevel > 0;
    const UInt32 tileSize = static_cast<UInt32>(kimfileHeader.TileSize);
    // Each level is one step down the pyramid; an index that links back into
    // itself would otherwise lead on for ever.
    for (int depth = 0;; depth++) {
        if (trace) {
            std::cout << "ZuzFile::RefinePointLocation ENTER vertex: " << Vertex::ToStringHex(vertex) << std::endl;
            std::cout << "ZuzFile::RefinePointLocation refining [" << featureId << "] at level: " << tile->Level()
                      << std::endl;
        }
        // Either cap ends the descent with the position found so far.
        if (depth >= kRefineLevels || tile->Level() >= kZuzMaxLevel) {
            tile->ToRootTile(vertex, rootX, rootY, tileSize);
            return ZuzStatus::Ok();
        }
        // Vertex32Quadrant picks which of the four children contains the vertex.
        TileIdPtr child = std::make_shared<TileId>(tile->Child(Vertex::Vertex32Quadrant(vertex)));
        ZuzVectorTilePtr childTile;
        ZUZ_TRY(ReadVectorTile(child, layerId, &childTile));
        if (!childTile) {
            tile->ToRootTile(vertex, rootX, rootY, tileSize);
            return ZuzStatus::Ok();
        }
        Vertex32Range range;
        // range is the region the vertex covers in the child's coordinates, computed with the
        // current tile's encoding.
        ZUZ_TRY(Vertex32Range::ChildCoverage(vertex, static_cast<ZuzVertexEncoding>(encoding), &range));
        if (trace)
            std::cout << "RefinePointLocation vertexRange: " << range.ToStringHex()
                      << "; vertex: " << Vertex::ToStringHex(vertex) << std::endl;
        bool matched = false;
        for (Int32 i = 0; i < childTile->ObjectTableCount() && !matched; i++) {
            const VectorObjectStruct* obj = childTile->VectorObjectAtIndex(i);
            if (obj == nullptr || obj->FeatureId != featureId || obj->GeometryType != ZuzGeometryType_Point)
                continue;
            for (int k = 0; k < obj->Count; k++) {
                Vertex32 v;
                // Child vertices are converted straight to Vertex32 so that they compare with
                // range.
                if (!childTile->ConvertVertexAtIndexToVertex32(obj->GeometryIndex + k, &v))
                    continue;
                if (trace)
                    std::cout << "RefinePointLocation check vertex: " << Vertex::ToStringHex(v) << std::endl;
                if (range.Contains(v)) {
                    if (trace)
                        std::cout << "RefinePointLocation FOUND 2 tile: " << child->ToString() << std::endl;
                    vertex = v;
                    tile = child;
                    // The child's encoding is used for the next level's ChildCoverage.
                    encoding = childTile->VertexEncoding();
                    matched = true;
                    break;
                }
            }
        }
        // If no point of the feature matched in the child, the current tile's vertex is the finest
        // position found.
        if (!matched) {
            if (trace)
                std::cout << "RefinePointLocation FOUND 3 tile: " << tile->ToString() << std::endl;
            tile->ToRootTile(vertex, rootX, rootY, tileSize);
            return ZuzStatus::Ok();
        }
    }
}

} // namespace Quillon

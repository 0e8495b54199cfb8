// Pieces of the base-map point query: the circle test, the item helpers and
// the attribute texts made from typed values.
#pragma once
#include <string>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_types.h"

namespace Quillon {

// Rejects by the axis distances, accepts by their sum, and squares only between.
bool pointInCircle(double x, double y, double centerX, double centerY, double radius);
// No icon, position and depth unknown, no attributes; resultType and attributes untouched.
void emptyQueryItem(VanteloQueryItem* item);
// Releases what the item owns (not the item itself).
void cleanQueryItem(VanteloQueryItem item);

// An attribute from a title and a value; both texts are C-heap copies.
class Util_Query {
public:
    static VanteloQueryItemAttribute attribute(const std::string& title, const std::string& value);
    static VanteloQueryItemAttribute attribute(const std::string& title, Int32 value);
    static VanteloQueryItemAttribute attribute(const std::string& title, Int64 value);
    // 9 significant digits, the shorter of fixed and exponent notation.
    static VanteloQueryItemAttribute attribute(const std::string& title, float value);
    // 17 significant digits, likewise.
    static VanteloQueryItemAttribute attribute(const std::string& title, double value);
};

} // namespace Quillon

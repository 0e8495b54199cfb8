// Pieces of the base-map point query.
#include "basemap/zuz_util_query.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "basemap/zuz_util.h"

namespace Quillon {

// The sum test accepts early because dx + dy <= radius already bounds the true distance. For
// radius 5 and offsets (3, 4): neither axis is over 5, the sum 7 is, and 9 + 16 = 25 <= 25, so a
// point on the rim counts as inside. A NaN coordinate fails every comparison and gives false.
bool pointInCircle(double x, double y, double centerX, double centerY, double radius)
{
    const double dx = std::fabs(x - centerX);
    const double dy = std::fabs(y - centerY);
    if (dx > radius || dy > radius)
        return false;
    if (dx + dy <= radius)
        return true;
    return dx * dx + dy * dy <= radius * radius;
}

void emptyQueryItem(VanteloQueryItem* item)
{
    item->icon = nullptr;
    // NaN marks an unknown position; test it with std::isnan, because NaN compares unequal even to
    // itself.
    item->latitude = std::nan("");
    item->longitude = std::nan("");
    item->depth = std::nanf("");
    item->nAttributeCount = 0;
}

// The item is taken by value, so the caller's copy still holds the freed pointers afterwards.
// Every pointer must come from the C heap, since each is released with std::free.
void cleanQueryItem(VanteloQueryItem item)
{
    std::free(item.resultType);
    // The attribute array is walked only when there is both a count and an array; each title and
    // description is freed before the array that holds them.
    if (item.nAttributeCount != 0 && item.attributes != nullptr) {
        for (U32 i = 0; i < item.nAttributeCount; i++) {
            std::free(item.attributes[i].title);
            std::free(item.attributes[i].description);
        }
        std::free(item.attributes);
    }
}

namespace {
VanteloQueryItemAttribute Made(const std::string& title, const std::string& text)
{
    // Ownership of both copies passes to the attribute; cleanQueryItem releases them.
    return VanteloQueryItemAttribute{Util::stringToChar(title), Util::stringToChar(text)};
}

// "%.*g" takes the precision from digits and picks the shorter of fixed and exponent form; 64
// bytes hold 17 digits plus sign, point and exponent. With 17 digits, 0.1 prints as
// 0.10000000000000001.
std::string General(double v, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}
} // namespace

VanteloQueryItemAttribute Util_Query::attribute(const std::string& title, const std::string& value)
{
    return Made(title, value);
}

VanteloQueryItemAttribute Util_Query::attribute(const std::string& title, Int32 value)
{
    return Made(title, std::to_string(value));
}

VanteloQueryItemAttribute Util_Query::attribute(const std::string& title, Int64 value)
{
    return Made(title, std::to_string(value));
}

VanteloQueryItemAttribute Util_Query::attribute(const std::string& title, float value)
{
    // The float is promoted to double for snprintf; 9 digits are enough to read any float back
    // exactly, so 0.1f prints as 0.100000001.
    return Made(title, General(value, 9));
}

VanteloQueryItemAttribute Util_Query::attribute(const std::string& title, double value)
{
    return Made(title, General(value, 17));
}

} // namespace Quillon

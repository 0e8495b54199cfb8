// Util's unit conversions and text helpers (the inflater lives with the block reader).
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basemap/web_mercator.h"
#include "basemap/zuz_map_units.h"
#include "basemap/zuz_transform.h"
#include "basemap/zuz_util.h"

namespace Quillon {

ZuzStatus Util::VMMtoQMM(const KPoint* p, KPoint* out)
{
    // p is taken as Web Mercator metres, turned into degrees, then into the other metre system.
    POSITION pos;
    pos.lon = WebMercator::XToLon(p->X);
    pos.lat = WebMercator::YToLat(p->Y);
    POINT q = {0, 0};
    if (fnv_DegrToMeter(&pos, &q) != kZuzUnitsOk)
        return ZuzStatus::Error("can't convert Vantelo MM to Quillon MM");
    *out = KPoint(q.x, q.y);
    return ZuzStatus::Ok();
}

KPoint Util::QMMtoBitmap(const KPoint* p, int centerXMM, int centerYMM, int centerXPixel, int centerYPixel,
                         double rotationRad, int pixelsPerMMM)
{
    double dx = p->X - centerXMM;
    double dy = p->Y - centerYMM;
    // Example: pixelsPerMMM 1048576 gives k = 1, so dx 10, dy 0, rotation 0 and centre pixel (100,
    // 50) give (110, 50).
    double k = pixelsPerMMM / 1048576.0;
    double c = std::cos(rotationRad);
    double s = std::sin(rotationRad);
    return KPoint((c * dx - s * dy) * k + centerXPixel, (s * dx + c * dy) * k + centerYPixel);
}

bool Util::isNaN(float f)
{
    UInt32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Exponent bits all set and a nonzero mantissa; infinity, with a zero mantissa, is not NaN.
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

char* Util::stringToChar(const std::string& s)
{
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    if (copy == nullptr)
        return nullptr;
    // Copies the terminating NUL as well.
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

bool Util::isEmpty(const std::string& s)
{
    // An empty string, or one holding only whitespace, counts as empty.
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace Quillon

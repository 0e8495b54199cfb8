/*
 * Stores a rotation angle as normalised degrees, radians, quadrant and 1/1024 fixed-point sine,
 * cosine and shear terms, and rotates integer points using only those integer terms. Reset the
 * context, then set the angle, then rotate points. A freshly reset context leaves points
 * unchanged, because its cosine is 1024 and its sine 0.
 */
#include "geo/gr_rotate.h"

#include <cmath>
#include <limits>

namespace {

constexpr U32 kSuccess = 0x80000000u;
constexpr U32 kBadArgument = 0x00000403u;

S32 Saturate(S64 v)
{
    if (v > std::numeric_limits<S32>::max())
        return std::numeric_limits<S32>::max();
    if (v < std::numeric_limits<S32>::min())
        return std::numeric_limits<S32>::min();
    return (S32)v;
}

// Scales by 1024 and rounds to nearest, e.g. cos 60 degrees = 0.5 gives 512.
S32 Fixed(double v) { return (S32)std::lround(v * 1024.0); }

} // namespace

U32 gr_ResetRotationContext(GP_ROTCONTEXT* pRot)
{
    if (pRot == nullptr)
        return kBadArgument;
    *pRot = GP_ROTCONTEXT{};
    // The all-zero reset would give a cosine of 0, which would collapse every point to the origin.
    // Setting it to 1024 makes the reset context an identity rotation.
    pRot->IntCosAngle = 1024;
    return kSuccess;
}

U32 gr_SetRotationAngle(GP_ROTCONTEXT* pRot, double dDegrees)
{
    if (pRot == nullptr || !std::isfinite(dDegrees))
        return kBadArgument;
    // fmod keeps the sign of its input, so -90 gives -90 and is lifted to 270 below. A tiny
    // negative value can round up to exactly 360.0, which is folded back to 0.
    double deg = std::fmod(dDegrees, 360.0);
    if (deg < 0)
        deg += 360.0;
    if (deg >= 360.0)
        deg = 0.0;
    double rad = deg * M_PI / 180.0;
    pRot->AngleNorm = deg;
    pRot->AngleRad = rad;
    // Example: 135 degrees gives quadrant 1. The mask keeps the result in 0 to 3.
    pRot->Quadrant = (S32)(deg / 90.0) & 3;
    pRot->IntSinAngle = Fixed(std::sin(rad));
    pRot->IntCosAngle = Fixed(std::cos(rad));
    // tan(rad / 2) is unbounded at 180 degrees, so that angle gets 0 instead.
    pRot->IntShearX = deg == 180.0 ? 0 : Fixed(-std::tan(rad / 2));
    pRot->IntShearY = pRot->IntSinAngle;
    return kSuccess;
}

U32 gr_RotatePoint(const GP_ROTCONTEXT* pRot, POINT* pPoint)
{
    if (pRot == nullptr || pPoint == nullptr)
        return kBadArgument;
    // Widening to 64 bits keeps the coordinate times 1024 from overflowing before the shift.
    S64 x = pPoint->x, y = pPoint->y;
    // Adding 512 rounds to nearest before the divide by 1024. At 90 degrees (sin 1024, cos 0), the
    // point (1000, 0) becomes (0, 1000).
    pPoint->x = Saturate((x * pRot->IntCosAngle - y * pRot->IntSinAngle + 512) >> 10);
    pPoint->y = Saturate((y * pRot->IntCosAngle + x * pRot->IntSinAngle + 512) >> 10);
    return kSuccess;
}

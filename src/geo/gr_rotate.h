// The raster layer's rotation context: an angle with its integer sine and cosine in
// 1/1024 fixed point, shared by the chart engine, the navigation drawing and the 3D view.
// It lives with the geometry so that the screen-geometry helpers below the drawing
// libraries can read it.
#pragma once
#include "geo/u_geometry.h" // POINT
#include "kernel/l_types.h"

typedef struct gp_rotcontext_tag {
    double AngleRad;  // the angle, radians in [0, 2 pi)
    double AngleNorm; // the same in degrees, [0, 360)
    S32 Quadrant;     // AngleNorm / 90, 0 to 3
    S32 CenterX;
    S32 CenterY;
    S32 IntSinAngle;  // sin x 1024, rounded
    S32 IntCosAngle;  // cos x 1024, rounded
    S32 IntShearX;    // -tan(angle / 2) x 1024 (0 at 180 degrees)
    S32 IntShearY;    // = IntSinAngle
} GP_ROTCONTEXT;

// Angle 0, centre (0, 0).
U32 gr_ResetRotationContext(GP_ROTCONTEXT* pRot);
// Counter-clockwise (y up) by the angle in degrees, any value; NaN or infinity is refused.
U32 gr_SetRotationAngle(GP_ROTCONTEXT* pRot, double dDegrees);
// Rotates the point in place: x' = (x cos - y sin + 512) >> 10, y' = (y cos + x sin + 512) >> 10,
// saturated to 32 bits.
U32 gr_RotatePoint(const GP_ROTCONTEXT* pRot, POINT* pPoint);

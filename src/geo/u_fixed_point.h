// 16.16 fixed-point trigonometry and vector helpers.
#pragma once
#include "kernel/l_types.h"

typedef S32 FIXED_POINT; // 1.0 = 65,536; angles in degrees

typedef struct tag_VECTOR_3D {
    FIXED_POINT x;
    FIXED_POINT y;
    FIXED_POINT z;
} VECTOR_3D;

constexpr FIXED_POINT FIXED_POINT_ONE = 65536;

FIXED_POINT U_FIXED_POINT_fpnSin(FIXED_POINT fpnAngle);
FIXED_POINT U_FIXED_POINT_fpnCos(FIXED_POINT fpnAngle);
// 0 for fpnA <= 0.
FIXED_POINT U_FIXED_POINT_fpnSqrt(FIXED_POINT fpnA);
FIXED_POINT U_FIXED_POINT_fpnVectorLength(const VECTOR_3D* pv3);
// Unit vector along L x R (the zero vector when L and R are parallel).
void U_FIXED_POINT_vNormalizedCrossProduct(VECTOR_3D* pv3Result, const VECTOR_3D* pv3L, const VECTOR_3D* pv3R);

// 64-bit modular arithmetic for the anchor's identification exchange. Products
// are exact while both factors are below 2^32.
#pragma once
#include "kernel/l_types.h"

U64 U_MODULARMATH_ullFastModularExponentiate(U64 b, U64 e, U64 m);
U64 U_MODULARMATH_ullModularExponentiate(U64 b, U64 e, U64 m);
U64 U_MODULARMATH_ullModuloInverse(S64 e, S64 n);
U64 U_MODULARMATH_ullGCD(U64 a, U64 b);
U64 U_MODULARMATH_ullLCM(U64 a, U64 b);

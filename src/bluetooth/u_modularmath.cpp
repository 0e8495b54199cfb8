#include "bluetooth/u_modularmath.h"

// Right-to-left square and multiply.
U64 U_MODULARMATH_ullFastModularExponentiate(U64 b, U64 e, U64 m)
{
    if (e == 0)
        return 1;
    if (m == 0)
        return 0;
    U64 r = 1;
    for (;;) {
        if (e & 1)
            r = (r * b) % m;
        e >>= 1;
        if (e == 0)
            return r;
        b = (b * b) % m;
    }
}

// Repeated multiplication: the work grows with e itself.
U64 U_MODULARMATH_ullModularExponentiate(U64 b, U64 e, U64 m)
{
    if (e == 0)
        return 1;
    if (m == 0)
        return 0;
    U64 p = b % m;
    for (U64 i = 1; i < e; i++)
        p = (b * p) % m;
    return p;
}

// Extended Euclid; the inverse of e modulo n when they are coprime.
U64 U_MODULARMATH_ullModuloInverse(S64 e, S64 n)
{
    if (e == 0)
        return 0;
    S64 r0 = n, r1 = e, t0 = 0, t1 = 1;
    for (;;) {
        const S64 q = r0 / r1;
        const S64 r2 = r0 - q * r1;
        const S64 t2 = t0 - q * t1;
        if (r2 == 0)
            break;
        r0 = r1;
        r1 = r2;
        t0 = t1;
        t1 = t2;
    }
    return (U64)(t1 < 0 ? t1 + n : t1);
}

// Euclid by remainders, always dividing the larger by the smaller.
U64 U_MODULARMATH_ullGCD(U64 a, U64 b)
{
    if (a == 0 || b == 0)
        return a | b;
    for (;;) {
        while (a > b) {
            const U64 r = a % b;
            a = b;
            if (r == 0)
                return a;
            b = r;
        }
        b %= a;
        if (b == 0)
            return a;
    }
}

U64 U_MODULARMATH_ullLCM(U64 a, U64 b)
{
    const U64 g = U_MODULARMATH_ullGCD(a, b);
    return g ? (a * b) / g : 0;
}

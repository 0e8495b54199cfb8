// 4 x 4 fixed-point matrices (16.16 in 64-bit elements, row vectors) and the
// binary-angle sine of the software 3D renderer.
#pragma once
#include <cstdint>

typedef int i32;
typedef long long i64;
typedef unsigned short u16;
typedef unsigned int u32;

typedef struct _tsMatrix {
    i64 m[4][4];
} tsMatrix;

// Quarter sine wave, Q14, entry i = sin(i * 90 / 1024 degrees).
extern const short SinTab[1025];

// Sine and cosine (Q30) of an angle in 1/262144 of a turn.
void tsMatrix_Trig(i32 angle, i32 out[2]);
// Camera matrix: the point plus center, turned by yaw, then by pitch; roll
// is not applied.
void tsMatrix_Set(tsMatrix* mat, i32 yaw, i32 pitch, i32 roll, const i32 center[3]);
void tsMatrix_Identity(tsMatrix* m);
// m0 = m2 x m1; m0 must be neither input.
void tsMatrix_Multiply(tsMatrix* m0, const tsMatrix* m1, const tsMatrix* m2);
void tsMatrix_SetFOV(tsMatrix* m, float fov, float aspect, float znear, float zfar);
void tsMatrix_Translatex(tsMatrix* m, i32 x, i32 y, i32 z);
void tsMatrix_ToFloat(float out[16], const tsMatrix* m);
void tsMatrix_ToFix(i32 out[16], const tsMatrix* m);

// Wrapping 64-bit arithmetic: the renderer keeps the low bits of products and
// sums whatever the card's coordinates make of them.
inline i64 ts_mul64(i64 a, i64 b) { return (i64)((uint64_t)a * (uint64_t)b); }
inline i64 ts_add64(i64 a, i64 b) { return (i64)((uint64_t)a + (uint64_t)b); }
inline i64 ts_sub64(i64 a, i64 b) { return (i64)((uint64_t)a - (uint64_t)b); }
inline i64 ts_shl64(i64 a, int n) { return (i64)((uint64_t)a << n); }
inline i32 ts_lo32(i64 a) { return (i32)(uint32_t)(uint64_t)a; }

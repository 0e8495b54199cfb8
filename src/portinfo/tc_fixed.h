// Signed 16.16 fixed point of the tide and current engines: integer-only
// products, quotients, square root, sine and cosine of fractions of a turn and
// the polar form of a vector, bit-exact with the board without an FPU.
#pragma once
#include "kernel/l_types.h"

namespace tce {

typedef S32 fixed; // n / 65536; angles in turns, 65536 = 360 degrees

extern const S32 sin_array[513];
extern const U32 sqrt_array[257];
extern const U32 sqrt_scale[9];
extern const S32 distance_array[130];
extern const U16 atan_array[130];

fixed int_to_fixed(S32 n);
S32 round_fixed_to_int(fixed x);
fixed fixed_add(fixed a, fixed b);
fixed fixed_subtract(fixed a, fixed b);
fixed fixed_minus(fixed a);
fixed unsigned_change_sign(fixed a);
fixed fixed_multiply_int(fixed x, S32 n);
fixed fixed_scale(fixed x, U32 n);
bool fixed_same_sign(fixed a, fixed b);
bool int_same_sign(S32 a, S32 b);
fixed fixed_multiply(fixed a, fixed b);
fixed fixed_square(fixed a);
fixed fixed_long_ratio(U32 a, U32 b);
fixed fixed_divide(fixed a, fixed b);
fixed fixed_square_root(fixed a);
fixed fixed_positive_sin(fixed x);
fixed fixed_positive_cos(fixed x);
fixed fixed_distance(fixed x);
fixed fixed_reduced_atan(fixed x);
void cartesian_to_polar(fixed x, fixed y, fixed* angle, fixed* length);

} // namespace tce

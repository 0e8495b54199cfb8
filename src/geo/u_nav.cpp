// Integer geometry for drawing: fixed rounding, no state, no locks.
#include "geo/u_nav.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"

namespace {

// round(65,536 x sin(i degrees))
const S32 s_anSinTable[91] = {
    0, 1144, 2287, 3430, 4572, 5712, 6850, 7987, 9121, 10252,
    11380, 12505, 13626, 14742, 15855, 16962, 18064, 19161, 20252, 21336,
    22415, 23486, 24550, 25607, 26656, 27697, 28729, 29753, 30767, 31772,
    32768, 33754, 34729, 35693, 36647, 37590, 38521, 39441, 40348, 41243,
    42126, 42995, 43852, 44695, 45525, 46341, 47143, 47930, 48703, 49461,
    50203, 50931, 51643, 52339, 53020, 53684, 54332, 54963, 55578, 56175,
    56756, 57319, 57865, 58393, 58903, 59396, 59870, 60326, 60764, 61183,
    61584, 61966, 62328, 62672, 62997, 63303, 63589, 63856, 64104, 64332,
    64540, 64729, 64898, 65048, 65177, 65287, 65376, 65446, 65496, 65526,
    65536
};

// Map metres per ground kilometre in the latitude bands of 65,536 map metres.
const U16 au16ScalingMMPerKm[256] = {
    1019, 1019, 1019, 1020, 1020, 1021, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1029, 1030, 1032,
    1034, 1036, 1038, 1040, 1042, 1044, 1046, 1049, 1052, 1054, 1057, 1060, 1063, 1066, 1070, 1073,
    1077, 1080, 1084, 1088, 1092, 1096, 1100, 1104, 1109, 1113, 1118, 1123, 1128, 1133, 1138, 1143,
    1149, 1154, 1160, 1166, 1172, 1178, 1184, 1190, 1197, 1203, 1210, 1217, 1224, 1231, 1238, 1246,
    1253, 1261, 1268, 1276, 1284, 1292, 1301, 1309, 1318, 1326, 1335, 1344, 1354, 1363, 1372, 1382,
    1392, 1401, 1411, 1422, 1432, 1443, 1453, 1464, 1475, 1486, 1497, 1509, 1520, 1532, 1544, 1556,
    1568, 1581, 1593, 1606, 1619, 1632, 1645, 1659, 1672, 1686, 1700, 1714, 1728, 1743, 1758, 1772,
    1787, 1803, 1818, 1834, 1850, 1866, 1882, 1898, 1915, 1932, 1949, 1966, 1983, 2001, 2019, 2037,
    2055, 2074, 2093, 2112, 2131, 2150, 2170, 2190, 2210, 2230, 2251, 2271, 2293, 2314, 2335, 2357,
    2379, 2402, 2424, 2447, 2470, 2493, 2517, 2541, 2565, 2589, 2614, 2639, 2664, 2689, 2715, 2741,
    2767, 2794, 2821, 2848, 2876, 2903, 2932, 2960, 2989, 3018, 3047, 3077, 3107, 3137, 3168, 3199,
    3230, 3262, 3294, 3327, 3359, 3392, 3426, 3460, 3494, 3528, 3563, 3599, 3634, 3671, 3707, 3744,
    3781, 3819, 3857, 3895, 3934, 3974, 4013, 4053, 4094, 4135, 4176, 4218, 4261, 4303, 4347, 4390,
    4434, 4479, 4524, 4570, 4616, 4662, 4709, 4757, 4805, 4853, 4902, 4952, 5002, 5053, 5104, 5155,
    5208, 5261, 5314, 5368, 5422, 5477, 5533, 5589, 5646, 5703, 5761, 5820, 5879, 5939, 5999, 6060,
    6122, 6184, 6247, 6311, 6375, 6440, 6506, 6573, 6640, 6707, 6776, 6845, 6915, 6986, 7057, 7129
};

// Clamps a 64-bit result into S32, so an out-of-range coordinate stays at the limit instead of
// wrapping.
inline S32 Saturate(S64 v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v;
}

// Takes whole degrees of any size and returns the sine scaled by 65,536 from the one-degree table.
// Example: -200 becomes 200 with a pending minus, then folds to 20 with the sign flipped back,
// giving +22415, since sin(-200°) = sin(20°).
S32 SinOf(S64 angle)
{
    bool negative = false;
    if (angle < 0) {
        angle = -angle;
        negative = true;
    }
    // Angles below 720 need at most one subtraction, which avoids the division of % for the common
    // range.
    if (angle < 720)
        angle = angle >= 360 ? angle - 360 : angle;
    else
        angle %= 360;
    if (angle > 180) {
        angle -= 180;
        negative = !negative;
    }
    if (angle > 90)
        angle = 180 - angle;
    return negative ? -s_anSinTable[angle] : s_anSinTable[angle];
}

// Floor of log2 found by halving steps of 32, 16, 8, 4, 2 and 1; 0 for both 0 and 1. Example: 1000
// takes the 8 and 1 steps, giving 9.
int Log2U64(U64 v)
{
    int n = 0;
    for (int step = 32; step >= 1; step >>= 1) {
        if (v >> step) {
            v >>= step;
            n += step;
        }
    }
    return n;
}

// The >> 10 with + 512 treats IntCosAngle and IntSinAngle as multiples of 1/1024 and rounds each
// product half up.
void Rotate64(const GP_ROTCONTEXT* r, S64 x, S64 y, S64* px, S64* py)
{
    *px = (x * r->IntCosAngle - y * r->IntSinAngle + 512) >> 10;
    *py = (y * r->IntCosAngle + x * r->IntSinAngle + 512) >> 10;
}

// num / den rounded to the nearest, halves away from zero; den > 0.
S64 RoundDiv(S64 num, S64 den)
{
    // Example: -7 / 2 gives (14 + 2) / 4 = 4, returned as -4.
    S64 q = (2 * std::llabs(num) + den) / (2 * den);
    return num < 0 ? -q : q;
}

} // namespace

// The magnitude is taken in 64 bits, so INT32_MIN gives 31 rather than overflowing; 0 gives 0.
S32 U_NAV_nIntLog2(S32 nVal) { return Log2U64((U64)std::llabs((S64)nVal)); }

S32 U_NAV_nIntLog2_S64(S64 nVal)
{
    // Negating in unsigned arithmetic gives the magnitude of INT64_MIN (2^63), which llabs cannot.
    U64 mag = nVal < 0 ? (U64)0 - (U64)nVal : (U64)nVal;
    return Log2U64(mag);
}

S32 U_NAV_nIntSin(S32 nAngle) { return SinOf(nAngle); }

// The 90 is added in 64 bits, so INT32_MAX does not overflow.
S32 U_NAV_nIntCos(S32 nAngle) { return SinOf((S64)nAngle + 90); }

// pRotInfo must point to a rotation; Rotate64 reads it without a check.
void U_NAV_vRotatePoint(const GP_ROTCONTEXT* pRotInfo, const POINT* pptBefore, POINT* pptAfter)
{
    S64 x, y;
    Rotate64(pRotInfo, pptBefore->x, pptBefore->y, &x, &y);
    pptAfter->x = Saturate(x);
    pptAfter->y = Saturate(y);
}

// The pixel products are done in 64 bits and the results saturated, so that a
// point far off screen stays far off screen instead of wrapping onto it.
void U_NAV_vConvertMMToPixel(POINT* pPoint, const GP_ROTCONTEXT* pRotContext, const POINT* pCenterOffset,
                             S32 nPixelsPerMMM)
{
    *pPoint = U_NAV_PixelMapper(pRotContext, pCenterOffset, nPixelsPerMMM).Map(*pPoint);
}

void U_NAV_vConvertMMToPixelNoRotation(POINT* pPoint, const POINT* pCenterOffset, S32 nPixelsPerMMM)
{
    U_NAV_vConvertMMToPixel(pPoint, nullptr, pCenterOffset, nPixelsPerMMM);
}

// Perspective projection with the eye nEyeOffsetMM behind the origin along y: x and the height
// term are divided by the distance y + e. nPixelsPerMMM is read as pixels per map metre times
// 2^20.
void U_NAV_vConvertMMToHighwayViewPixel(POINT* pPoint, S32 nAltitude, const GP_ROTCONTEXT* pRotContext,
                                        const POINT* pCenterOffset, S32 nPixelsPerMMM, S32 nEyeOffsetMM)
{
    S64 x = pPoint->x, y = pPoint->y, e = nEyeOffsetMM, h = nAltitude;
    S64 scale = nPixelsPerMMM;
    // Above 2^18 the scale loses its low 4 bits and the coordinates gain a factor of 16. X and Y
    // then come out 16 times larger, so the products are unchanged while RoundDiv rounds at a
    // sixteenth of a map metre.
    if (scale > 262144) {
        x *= 16;
        y *= 16;
        e *= 16;
        h *= 16;
        scale >>= 4;
    }
    if (pRotContext)
        Rotate64(pRotContext, x, y, &x, &y);
    // Avoids dividing by zero or by a negative distance; every such point goes to pixel (0, 0),
    // without the centre offset.
    if (y <= -e) { // at or behind the eye
        pPoint->x = 0;
        pPoint->y = 0;
        return;
    }
    S64 d = y + e;
    // Example: e = 1000, x = 500, y = 1000 gives d = 2000 and X = 250, so a farther point is drawn
    // closer to the centre.
    S64 X = RoundDiv(e * x, d);
    S64 Y = RoundDiv(e * (h - e / 2), d);
    // Adds 2^19 before the 20-bit shift to round to the nearest pixel.
    pPoint->x = Saturate(((X * scale + 0x80000) >> 20) + pCenterOffset->x);
    pPoint->y = Saturate(((Y * scale + 0x80000) >> 20) + pCenterOffset->y);
}

// Clips a map segment to the convex view area and returns FALSE when nothing is left. In rotated
// coordinates the area has its eye at (0, -E): two sides leave the eye at slopes ±2 (farLeft and
// farRight lie on them), a near edge runs at y = -E/2, and two far edges meet at (0, 4E).
// pRotContext must not be null.
BOOLEAN U_NAV_bClipLineToHighwayView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext, S32 nEyeOffsetMM)
{
    POINT r0, r1;
    U_NAV_vRotatePoint(pRotContext, ppt0, &r0);
    U_NAV_vRotatePoint(pRotContext, ppt1, &r1);

    const S64 E = nEyeOffsetMM;
    const POINT eye = {0, Saturate(-E)};
    const POINT right = {Saturate(E / 4), Saturate(-E / 2)};
    const POINT left = {Saturate(-E / 4), Saturate(-E / 2)};
    const POINT farLeft = {Saturate(-2220 * E / 1024), Saturate(3415 * E / 1024)};
    const POINT apex = {0, Saturate(4 * E)};
    const POINT farRight = {Saturate(2220 * E / 1024), Saturate(3415 * E / 1024)};

    // t0 and t1 bound the kept part of r0 to r1 as 16.16 fractions from 0 to 65536. Each edge
    // counts as an infinite line, and the sign of the cross product tells whether the segment
    // crosses into the area (raise t0) or out of it (lower t1).
    S32 t0 = 0, t1 = 65536, c = 0;
    S32 u = U_NAV_s32LineSegmentIntersection(&r0, &r1, &eye, &right, &c);
    if (u != U_NAV_PARALLEL) {
        if (c < 0) {
            t0 = u > 0 ? u : 0;
            t1 = 65536;
            if (t0 >= 65536)
                return FALSE;
        } else {
            t0 = 0;
            t1 = u < 65536 ? u : 65536;
            if (t1 <= 0)
                return FALSE;
        }
    }

    // The later edges: which end the crossing limits for each sign of the
    // cross product (below 0, 0, above 0); true = raise t0.
    const struct {
        const POINT* from;
        const POINT* to;
        bool raiseT0[3];
    } edges[] = {
        {&eye, &left, {false, false, true}},
        {&left, &right, {true, false, false}},
        {&farLeft, &apex, {false, false, true}},
        {&apex, &farRight, {false, false, true}},
    };
    for (const auto& edge : edges) {
        u = U_NAV_s32LineSegmentIntersection(&r0, &r1, edge.from, edge.to, &c);
        if (u != U_NAV_PARALLEL) {
            int k = c < 0 ? 0 : c == 0 ? 1 : 2;
            if (edge.raiseT0[k])
                t0 = u > t0 ? u : t0;
            else
                t1 = u < t1 ? u : t1;
        }
        // Once t0 reaches t1, the segment lies wholly outside one of the edges.
        if (t0 >= t1)
            return FALSE;
    }

    // The fractions found on the rotated points apply unchanged to the unrotated ends, because
    // rotation is linear.
    const S64 x0 = ppt0->x, y0 = ppt0->y;
    const S64 dx = (S64)ppt1->x - x0, dy = (S64)ppt1->y - y0;
    // The ends are moved by 1/65536 toward the inside (t0 + 1, t1 - 1), so they land just past the
    // crossing rather than on it.
    if (t0 > 0) {
        ppt0->x = Saturate(x0 + (((S64)t0 + 1) * dx >> 16));
        ppt0->y = Saturate(y0 + (((S64)t0 + 1) * dy >> 16));
    }
    if (t1 < 65536) {
        ppt1->x = Saturate(x0 + (((S64)t1 - 1) * dx >> 16));
        ppt1->y = Saturate(y0 + (((S64)t1 - 1) * dy >> 16));
    }
    return TRUE;
}

// Returns where pt1→pt2 meets the infinite line through pt3 and pt4, as a 16.16 fraction of
// pt1→pt2 that can be below 0 or above 65536; the division truncates toward zero. Example:
// (0,0)→(4,0) against (1,-1)→(1,1) gives den = 8 and num = 2, so 16384, a quarter of the way.
S32 U_NAV_s32LineSegmentIntersection(const POINT* pt1, const POINT* pt2, const POINT* pt3, const POINT* pt4,
                                     S32* ps32CrossProduct)
{
    // 128-bit intermediates: exact for any 32-bit coordinates, so no pre-shift is needed.
    typedef __int128 S128;
    S128 ax = (S128)pt2->x - pt1->x, ay = (S128)pt2->y - pt1->y;
    S128 bx = (S128)pt4->x - pt3->x, by = (S128)pt4->y - pt3->y;
    S128 den = ax * by - ay * bx;
    // The sign of den tells the caller from which side pt1→pt2 crosses; saturation keeps that
    // sign.
    if (ps32CrossProduct)
        *ps32CrossProduct = den > INT32_MAX ? INT32_MAX : den < INT32_MIN ? INT32_MIN : (S32)den;
    if (den == 0)
        return U_NAV_PARALLEL;
    S128 num = bx * ((S128)pt1->y - pt3->y) - by * ((S128)pt1->x - pt3->x);
    S128 q = num * 65536 / den;
    return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : (S32)q;
}

// Tests |ptMM| <= nThresholdMM without a square root. A point outside the square of half-side t is
// rejected, and one inside the diamond |x| + |y| <= t is accepted, before any squares are formed.
// A negative threshold rejects every point.
BOOLEAN U_NAV_bDistanceLessThanOrEqual(const POINT* ptMM, S32 nThresholdMM)
{
    S64 a = std::llabs((S64)ptMM->x), b = std::llabs((S64)ptMM->y), t = nThresholdMM;
    if (a > t || b > t)
        return FALSE;
    if (a + b <= t)
        return TRUE;
    // Shifts t down into 2^14 to 2^15 so the squares stay small, and drops the same low bits from
    // the coordinates. Example: t = 100,000 has log2 16, so shift 2 and t = 25,000.
    if (t > 32767) {
        int shift = U_NAV_nIntLog2(nThresholdMM) - 14;
        t >>= shift;
        a >>= shift;
        b >>= shift;
    }
    return t * t >= a * a + b * b ? TRUE : FALSE;
}

// Clips a segment to the square from nLowerLimit to nUpperLimit on both axes, using fractions of
// 2^30. When the segment misses the box, t0 ends above t1 and the ends reach the box only through
// the final clamp; nothing is returned to tell the caller.
void U_NAV_vClipLineToBox(POINT* ppt0, POINT* ppt1, S32 nLowerLimit, S32 nUpperLimit)
{
    constexpr S64 ONE = 0x40000000;
    const S64 s[2] = {ppt0->x, ppt0->y};
    const S64 e[2] = {ppt1->x, ppt1->y};
    S64 t0 = 0, t1 = ONE;
    for (int axis = 0; axis < 2; axis++) {
        S64 d = e[axis] - s[axis];
        if (d == 0)
            continue;
        S64 par[2];
        const S64 limits[2] = {nLowerLimit, nUpperLimit};
        for (int i = 0; i < 2; i++) {
            // Example: s = 0, d = 100 with limits -50 and 50: the lower limit lies behind the
            // start (-1), and the upper one gives 50 x 2^30 / 100 = 2^29, so t1 becomes one half.
            S64 num = limits[i] - s[axis];
            // Behind the start or beyond the end, without dividing.
            if ((num < 0) != (d < 0) && num != 0)
                par[i] = -1;
            else if (std::llabs(num) > std::llabs(d))
                par[i] = ONE + 1;
            else
                par[i] = num * ONE / d;
        }
        // A rising coordinate enters at the lower limit and leaves at the upper one; a falling
        // coordinate does the reverse.
        S64 enter = d > 0 ? par[0] : par[1];
        S64 leave = d > 0 ? par[1] : par[0];
        if (enter > t0)
            t0 = enter;
        if (leave < t1)
            t1 = leave;
    }
    S64 d[2] = {e[0] - s[0], e[1] - s[1]};
    S64 p0[2] = {s[0], s[1]}, p1[2] = {e[0], e[1]};
    for (int axis = 0; axis < 2; axis++) {
        // The ends move one step inward; with the example above, p1 = (100 x (2^29 - 1)) >> 30 =
        // 49.
        if (t0 > 0)
            p0[axis] = s[axis] + ((d[axis] * (t0 + 1)) >> 30);
        if (t1 < ONE)
            p1[axis] = s[axis] + ((d[axis] * (t1 - 1)) >> 30);
    }
    // The clamp also covers an axis with d = 0 whose coordinate lies outside the box, which the
    // loop skipped.
    auto clamp = [&](S64 v) { return (S32)(v < nLowerLimit ? nLowerLimit : v > nUpperLimit ? nUpperLimit : v); };
    ppt0->x = clamp(p0[0]);
    ppt0->y = clamp(p0[1]);
    ppt1->x = clamp(p1[0]);
    ppt1->y = clamp(p1[1]);
}

// Rounds |nLatMM| to the nearest band of 65,536 and clamps at the last band; 100,000 gives band 2
// and 1019.
U16 U_NAV_u16ScalingMMPerKm(S32 nLatMM)
{
    S64 index = (std::llabs((S64)nLatMM) + 32768) >> 16;
    return au16ScalingMMPerKm[index > 255 ? 255 : index];
}

S16 U_NAV_nHeadingDiff(S32 nHeading1, S32 nHeading2)
{
    // % keeps the sign of the dividend, so d starts in (-360, 360) and one step brings it into
    // (-180, 180]. Example: 10 - 350 = -340 becomes 20.
    S64 d = ((S64)nHeading1 - nHeading2) % 360;
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return (S16)d;
}

U16 U_NAV_nHeadingSum(S32 nHeading, S32 nOffset)
{
    // Gives 0 to 359; -30 + 0 gives -30, then 330.
    S64 s = ((S64)nHeading + nOffset) % 360;
    if (s < 0)
        s += 360;
    return (U16)s;
}

namespace {

// The same byte is written by U_NAV_vFormatPosition and searched for by ParseNumber, so formatting
// and parsing stay in step only through this constant.
constexpr char DEGREE_SIGN = (char)0xBA;

const char* HemisphereText(const ARRAY_OF_STRING_PTRS& obj, U32 nLang)
{
    // A language index out of range falls back to the English text.
    return obj[nLang < NUMBER_OF_LANGUAGES ? nLang : (U32)LANGUAGE_ENGLISH];
}

// First character of a text: the first byte, or the first 16-bit big-endian unit.
U16 FirstChar(const char* p, bool wide)
{
    // In wide mode, texts are 16-bit big-endian units, and a zero unit ends them.
    return wide ? (U16)(((U8)p[0] << 8) | (U8)p[1]) : (U8)p[0];
}

// A number field of the position text: digits with at most one point, blanks around.
bool ParseField(const char* begin, const char* end, double* pValue)
{
    // Spaces are trimmed at both ends before the field is checked.
    while (begin < end && *begin == ' ')
        begin++;
    while (end > begin && end[-1] == ' ')
        end--;
    if (begin == end)
        return false;
    // What remains must be digits with at most one point and at least one digit, so 12.5 passes
    // while . or 1.2.3 fail.
    int points = 0, digits = 0;
    for (const char* c = begin; c < end; c++) {
        if (*c == '.')
            points++;
        else if (*c >= '0' && *c <= '9')
            digits++;
        else
            return false;
    }
    if (points > 1 || digits == 0)
        return false;
    char field[48];
    size_t n = (size_t)(end - begin);
    // Fields of 48 characters or more are refused before the copy into the local buffer.
    if (n >= sizeof field)
        return false;
    std::memcpy(field, begin, n);
    field[n] = 0;
    *pValue = std::strtod(field, nullptr);
    return true;
}

// An empty text counts as blank.
bool Blank(const char* p)
{
    for (; *p; p++)
        if (*p != ' ')
            return false;
    return true;
}

// Degrees from "d", "dº", "dºm'" or "dºm's\"", the missing parts 0.
bool ParseNumber(const char* text, double limit, double* pValue)
{
    // Example: 12º30' gives 12 + 30/60 = 12.5. Seconds are looked for only after a minute mark, so
    // 12º30" fails on the text left over.
    const char* deg = std::strchr(text, DEGREE_SIGN);
    if (!deg) {
        // No degree sign: an empty number is 0; anything else is not a position.
        if (!Blank(text))
            return false;
        *pValue = 0.0;
        return true;
    }
    double d = 0.0, m = 0.0, sec = 0.0;
    if (!ParseField(text, deg, &d))
        return false;
    const char* rest = deg + 1;
    const char* min = std::strchr(rest, '\'');
    if (min) {
        // Minutes and seconds must be below 60, and the whole value must not exceed limit (90 or
        // 180).
        if (!ParseField(rest, min, &m) || !(m < 60.0))
            return false;
        rest = min + 1;
        const char* secMark = std::strchr(rest, '"');
        if (secMark) {
            if (!ParseField(rest, secMark, &sec) || !(sec < 60.0))
                return false;
            rest = secMark + 1;
        }
    }
    if (!Blank(rest))
        return false;
    double v = d + m * (1.0 / 60.0) + sec * (1.0 / 3600.0);
    if (!(v <= limit))
        return false;
    *pValue = v;
    return true;
}

} // namespace

// Writes the language's hemisphere letter, an optional space and the unsigned value in one of
// three layouts; zero counts as north or east. In wide mode every character takes two bytes, which
// is why the lengths double.
void U_NAV_vFormatPosition(DATA_TYPE eType, double dValue, char* sValue, NAV_FORMAT_ENUM eFormat, U32 nLang,
                           INFO_POSITION_SPACING ePositionHasSpace)
{
    const bool lat = eType == D_POSITION_LAT;
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    const char* letter = lat ? HemisphereText(dValue < 0 ? Direction_S : Direction_N, nLang)
                             : HemisphereText(dValue < 0 ? Direction_W : Direction_E, nLang);
    U_WSTRING_vw_strncpy(sValue, letter, wide ? 8 : 4, FALSE);
    if (!wide)
        sValue[4] = 0; // a 4-character letter text is not ended by the copy
    if (ePositionHasSpace == IPS_SPACE)
        U_WSTRING_vAscii2UnicodeCat(sValue, " ", wide ? 4 : 1);

    double v = std::fabs(dValue);
    char number[31];
    if (eFormat == F_DD_DDDDD) {
        // Example: latitude 5.5 prints 05.50000 and longitude 5.5 prints 005.50000, each followed
        // by the degree sign.
        std::snprintf(number, sizeof number, lat ? "%08.5f%c" : "%09.5f%c", v, DEGREE_SIGN);
    } else if (eFormat == F_DD_MM_SS) {
        double d = std::floor(v);
        double m = (v - d) * 60.0;
        double mm = std::floor(m);
        // Seconds are rounded, so a carry may run through the minutes into the degrees: 12.99999
        // gives 12, 59 and 60 seconds, which becomes 13º00'00".
        double ss = std::floor(0.5 + (m - mm) * 60.0);
        if (ss >= 60.0) {
            ss = 0.0;
            mm += 1.0;
            if (mm >= 60.0) {
                mm = 0.0;
                d += 1.0;
            }
        }
        std::snprintf(number, sizeof number, lat ? "%02.0f%c%02.0f'%02.0f\"" : "%03.0f%c%02.0f'%02.0f\"", d,
                      DEGREE_SIGN, mm, ss);
    } else {
        // Degrees and decimal minutes: 45.5 gives 45º30.000'.
        double d = std::floor(v);
        double m = (v - d) * 60.0;
        if (m >= 59.9995) { // would print as 60.000
            m = 0.0;
            d += 1.0;
        }
        std::snprintf(number, sizeof number, lat ? "%02.0f%c%06.3f'" : "%03.0f%c%06.3f'", d, DEGREE_SIGN, m);
    }
    // The limit is 30 characters, doubled plus 2 bytes in wide mode.
    U_WSTRING_vAscii2UnicodeCat(sValue, number, wide ? 2 * 30 + 2 : 30);
}

// Expects a hemisphere character, then a space (in wide mode also U+3000), then the number.
// eFormat and nLang are ignored, and the letters are compared with those of the current language.
BOOLEAN U_NAV_bParsePosition(DATA_TYPE eType, const char* sValue, double* pdValue, NAV_FORMAT_ENUM eFormat, U32 nLang)
{
    (void)eFormat;
    (void)nLang;
    const bool lat = eType == D_POSITION_LAT;
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    char text[41];
    if (wide) {
        if (FirstChar(sValue, true) == 0)
            return FALSE;
        U16 c1 = FirstChar(sValue + 2, true);
        if (c1 != 0x0020 && c1 != 0x3000)
            return FALSE;
        U_WSTRING_vUnicode2Ascii(text, sValue + 4, sizeof text, TRUE);
    } else {
        if (sValue[0] == 0 || sValue[1] != ' ')
            return FALSE;
        // At most 20 characters of the narrow text are parsed.
        std::strncpy(text, sValue + 2, 20);
        text[20] = 0;
    }
    double v;
    if (!ParseNumber(text, lat ? 90.0 : 180.0, &v))
        return FALSE;
    *pdValue = v;

    // Only the first character of each hemisphere text is compared, the negative one first, so it
    // wins when both start alike. When neither matches, FALSE is returned with *pdValue already
    // set to the unsigned value.
    U32 lang = nCurrentLanguage();
    U16 c0 = FirstChar(sValue, wide);
    const char* negative = HemisphereText(lat ? Direction_S : Direction_W, lang);
    const char* positive = HemisphereText(lat ? Direction_N : Direction_E, lang);
    if (c0 == FirstChar(negative, wide)) {
        *pdValue = -v;
        return TRUE;
    }
    return c0 == FirstChar(positive, wide) ? TRUE : FALSE;
}

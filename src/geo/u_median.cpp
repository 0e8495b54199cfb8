// Median filters: fast comparison forms for 3, 5 and 7 samples, a histogram
// for any other length.
#include "geo/u_median.h"

#include <utility>

namespace {
inline U8 At(const U8* p, S64 i, U32 n) { return p[i < 0 ? 0 : i >= (S64)n ? n - 1 : i]; }
} // namespace

U32 u32FastMedian3(U32 a, U32 b, U32 c)
{
    if (a > b)
        std::swap(a, b);
    if (b > c)
        b = c;
    return a > b ? a : b;
}

U32 u32FastMedian5(U32 a, U32 b, U32 c, U32 d, U32 e)
{
    // Drop the smaller of two minima and the larger of two maxima, then a median of 3.
    if (a > b)
        std::swap(a, b);
    if (c > d)
        std::swap(c, d);
    if (a > c) {
        std::swap(a, c);
        std::swap(b, d);
    }
    // a is below three others: drop it; take e in its place.
    a = e;
    if (a > b)
        std::swap(a, b);
    if (a > c) {
        std::swap(a, c);
        std::swap(b, d);
    }
    // a is again below three others; the median is the smaller of b and c.
    return b < c ? b : c;
}

void U_MEDIAN_vInsert7(MEDIAN7_WINDOW* pWindow, U8 u8Value, S32 nIndex)
{
    U32 n = pWindow->u32Count;
    if (n >= 7)
        return;
    U32 k = n;
    while (k > 0 && pWindow->au8Value[k - 1] > u8Value) {
        pWindow->au8Value[k] = pWindow->au8Value[k - 1];
        pWindow->anIndex[k] = pWindow->anIndex[k - 1];
        k--;
    }
    pWindow->au8Value[k] = u8Value;
    pWindow->anIndex[k] = nIndex;
    pWindow->u32Count = n + 1;
}

void U_MEDIAN_vReplace7(MEDIAN7_WINDOW* pWindow, S32 nOldIndex, U8 u8Value, S32 nIndex)
{
    U32 n = pWindow->u32Count;
    U32 k = 0;
    while (k < n && pWindow->anIndex[k] != nOldIndex)
        k++;
    if (k == n)
        return;
    for (; k + 1 < n; k++) {
        pWindow->au8Value[k] = pWindow->au8Value[k + 1];
        pWindow->anIndex[k] = pWindow->anIndex[k + 1];
    }
    pWindow->u32Count = n - 1;
    U_MEDIAN_vInsert7(pWindow, u8Value, nIndex);
}

void U_MEDIAN_vFilterFast3(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength)
{
    U32 n = u32DataLength;
    if (n == 0)
        return;
    pu8Filtered[0] = pu8Data[0];
    pu8Filtered[n - 1] = pu8Data[n - 1];
    for (U32 i = 1; i + 1 < n; i++)
        pu8Filtered[i] = (U8)u32FastMedian3(pu8Data[i - 1], pu8Data[i], pu8Data[i + 1]);
}

// The window is clamped at the ends, so sequences shorter than 5 are safe too.
void U_MEDIAN_vFilterFast5(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength)
{
    U32 n = u32DataLength;
    if (n == 0)
        return;
    pu8Filtered[0] = pu8Data[0];
    pu8Filtered[n - 1] = pu8Data[n - 1];
    for (U32 i = 1; i + 1 < n; i++) {
        S64 c = i;
        pu8Filtered[i] = (U8)u32FastMedian5(At(pu8Data, c - 2, n), At(pu8Data, c - 1, n), pu8Data[i],
                                            At(pu8Data, c + 1, n), At(pu8Data, c + 2, n));
    }
}

void U_MEDIAN_vFilterFast7(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength)
{
    U32 n = u32DataLength;
    if (n <= 6)
        return;
    MEDIAN7_WINDOW w = {};
    for (S32 k = -3; k <= 0; k++)
        U_MEDIAN_vInsert7(&w, pu8Data[0], k);
    for (S32 k = 1; k <= 3; k++)
        U_MEDIAN_vInsert7(&w, pu8Data[k], k);
    pu8Filtered[0] = w.au8Value[3];
    for (U32 i = 1; i < n; i++) {
        S32 incoming = (S32)i + 3;
        U8 v = incoming < (S32)n ? pu8Data[incoming] : pu8Data[n - 1];
        U_MEDIAN_vReplace7(&w, incoming - 7, v, incoming);
        pu8Filtered[i] = w.au8Value[3];
    }
}

void U_MEDIAN_vFilter(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength, U32 u32FilterLength)
{
    switch (u32FilterLength) {
    case 3:
        U_MEDIAN_vFilterFast3(pu8Data, pu8Filtered, u32DataLength);
        return;
    case 5:
        U_MEDIAN_vFilterFast5(pu8Data, pu8Filtered, u32DataLength);
        return;
    case 7:
        U_MEDIAN_vFilterFast7(pu8Data, pu8Filtered, u32DataLength);
        return;
    default:
        break;
    }
    U32 n = u32DataLength;
    // A window of none is the sample itself.
    S64 half = (u32FilterLength == 0 ? 1 : u32FilterLength) / 2;
    U32 need = ((u32FilterLength == 0 ? 1 : u32FilterLength) + 1) / 2;
    for (U32 i = 0; i < n; i++) {
        // Each call has its own histogram, so filters may run in any task.
        U32 histogram[256] = {};
        for (S64 k = (S64)i - half; k <= (S64)i + half; k++)
            histogram[k < 0 ? pu8Data[i] : k >= (S64)n ? pu8Data[n - 1] : pu8Data[k]]++;
        U32 count = 0;
        U32 v = 0;
        for (; v < 255; v++) {
            count += histogram[v];
            if (count >= need)
                break;
        }
        pu8Filtered[i] = (U8)v;
    }
}

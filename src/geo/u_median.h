// Running median filters over byte samples.
#pragma once
#include "kernel/l_types.h"

// A sorted window of 7 samples, each with the index it entered with.
typedef struct tag_MEDIAN7_WINDOW {
    U8 au8Value[7];
    S32 anIndex[7];
    U32 u32Count;
} MEDIAN7_WINDOW;

// Output sample i is the median of the u32FilterLength samples around input i;
// the ends of the sequence are treated as described per filter length.
void U_MEDIAN_vFilter(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength, U32 u32FilterLength);
U32 u32FastMedian3(U32 a, U32 b, U32 c);
U32 u32FastMedian5(U32 a, U32 b, U32 c, U32 d, U32 e);
void U_MEDIAN_vInsert7(MEDIAN7_WINDOW* pWindow, U8 u8Value, S32 nIndex);
// Replaces the entry that came in with nOldIndex by a new sample.
void U_MEDIAN_vReplace7(MEDIAN7_WINDOW* pWindow, S32 nOldIndex, U8 u8Value, S32 nIndex);
void U_MEDIAN_vFilterFast3(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength);
void U_MEDIAN_vFilterFast5(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength);
void U_MEDIAN_vFilterFast7(const U8* pu8Data, U8* pu8Filtered, U32 u32DataLength);

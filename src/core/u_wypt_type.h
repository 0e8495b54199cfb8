// The waypoint types a name may begin with in the two-byte languages: the
// big-endian code 0xFDD0 + row stands for the row's type, shown as its name.
// One table for the drawing layer, the navigation screens and the waypoint
// manager.
#pragma once
#include "core/u_language.h"
#include "kernel/l_types.h"

typedef struct tag_CHINESE_WPT_TYPE {
    const ARRAY_OF_STRING_PTRS* sName; // NULL on the end row
    U16 u16Id;
} CHINESE_WPT_TYPE;

constexpr U32 WYPT_TYPE_COUNT = 30;
constexpr U16 WYPT_TYPE_FIRST = 0xFDD0;
constexpr U16 WYPT_TYPE_LAST = 0xFDED;
constexpr U16 WYPT_TYPE_NONE = 0xFDFF; // the end row: no type

// 30 types and the end row.
extern const CHINESE_WPT_TYPE s_ChineseWaypoint[WYPT_TYPE_COUNT + 1];

// The row of a code; NULL when no type has it.
const CHINESE_WPT_TYPE* U_WYPT_TYPE_pByCode(U16 u16Code);
// The row a name's second byte selects ((byte + 48) mod 256); NULL beyond the table.
const CHINESE_WPT_TYPE* U_WYPT_TYPE_pByRow(U32 u32Row);

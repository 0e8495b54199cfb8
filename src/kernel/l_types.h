// Base types shared by every module of the unit.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint8_t U8;
typedef int8_t S8;
typedef uint16_t U16;
typedef int16_t S16;
typedef uint32_t U32;
typedef int32_t S32;
typedef uint64_t U64;
typedef int64_t S64;
typedef uint8_t BOOLEAN;
typedef uint8_t BYTE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Kernel object numbers and results.
typedef S32 TASK;
typedef S32 SEMA;
typedef S32 MBOX;
typedef S32 MUTEX;
typedef S32 QUEUE;
typedef S32 MAP;
typedef U16 PRIORITY;
typedef U32 TICKS; // one tick is one millisecond
typedef S32 ERC;   // 0 or a negated LINUX_SVC_RETURN_CODES value

typedef enum tag_LINUX_SVC_RETURN_CODES {
    lsOK = 0,
    lsTIMEOUT = 1,
    lsSEMA_INVALID = 2,
    lsSEMA_OVERRUN = 3,
    lsSEMA_PENDING = 4,
    lsSEMA_DONE = 5,
    lsSEMA_WAIT_CONFLICT = 6,
    lsTASK_INVALID = 7,
    lsTASK_PARAMS = 8,
    lsTASK_MEMORY = 9,
    lsTASK_START = 10,
    lsNO_TIMER = 11,
    lsTIMER_ILLEGAL = 12,
    lsTIMER_UNINIT = 13,
    lsTIMER_INACTIVE = 14,
    lsRESERVED_15 = 15,
    lsQUEUE_INVALID = 16,
    lsQCOND_INVALID = 17,
    lsQUEUE_NO_MEMORY = 18,
    lsQUEUE_FULL = 19,
    lsQUEUE_EMPTY = 20,
    lsMUTEX_INVALID = 21,
    lsMUTEX_BUSY = 22,
    lsMUTEX_NESTED = 23,
    lsMAP_INVALID = 24,
    lsMAP_CROSSED = 25,
    lsMAP_NO_MEMORY = 26,
    lsMAP_NONE_AVAIL = 27,
    lsMBOX_INVALID = 28,
} LINUX_SVC_RETURN_CODES;

// A data-dictionary key: four characters, the first in the lowest byte.
typedef U32 FOURCHARID;
constexpr FOURCHARID MAKE_FOURCHARID(char a, char b, char c, char d)
{
    return (U32)(U8)a | ((U32)(U8)b << 8) | ((U32)(U8)c << 16) | ((U32)(U8)d << 24);
}
constexpr FOURCHARID FOURCC(const char (&s)[5])
{
    return MAKE_FOURCHARID(s[0], s[1], s[2], s[3]);
}

// The chart engine's read port over one buffer of fuzz bytes (chart id 0): reads
// past its end answer "beyond file", any other chart "card removed".
#pragma once
#include "chartengine/ch2_types.h"

#include <cstdint>
#include <cstring>

namespace chartfuzz {

inline const uint8_t* s_pData = nullptr;
inline size_t s_nSize = 0;

inline ERRORCODE Take(CHARTCONTEXT2* c, uint32_t n, const uint8_t** p)
{
    if (c->ChartId != 0)
        return CH2_STATUS_CARD_REMOVED;
    if ((uint64_t)c->Address + n > s_nSize)
        return CH2_STATUS_BEYOND_FILE;
    *p = s_pData + c->Address;
    c->Address += n;
    return CH2_STATUS_SUCCESS;
}

inline ERRORCODE ReadByte(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    const ERRORCODE e = Take(c, 1, &p);
    *v = e == CH2_STATUS_SUCCESS ? p[0] : 0;
    return e;
}

inline ERRORCODE ReadWord(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    const ERRORCODE e = Take(c, 2, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT)(p[0] | p[1] << 8) : 0;
    return e;
}

inline ERRORCODE ReadLong(CHARTCONTEXT2* c, UINT32* v)
{
    const uint8_t* p = nullptr;
    const ERRORCODE e = Take(c, 4, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24 : 0;
    return e;
}

inline ERRORCODE ReadBlock(UCHAR* buf, SINT n, CHARTCONTEXT2* c)
{
    const uint8_t* p = nullptr;
    const ERRORCODE e = Take(c, (uint32_t)n, &p);
    if (e == CH2_STATUS_SUCCESS)
        std::memcpy(buf, p, (size_t)n);
    return e;
}

// Points the engine at the bytes; Uninstall before they go.
inline void Install(const uint8_t* data, size_t size)
{
    static const CH2_PORT port = {ReadByte, ReadWord, ReadLong, ReadBlock};
    s_pData = data;
    s_nSize = size;
    ch2_SetPort(&port);
}

inline void Uninstall() { ch2_SetPort(nullptr); }

} // namespace chartfuzz

// An in-memory card for engine tests: the bytes of each chart id, installed as the
// engine's port. Reads past the end answer CH2_STATUS_BEYOND_FILE; RemoveAtRead(n) makes
// the n-th read from now on (1 = the next) and every later one answer
// CH2_STATUS_CARD_REMOVED, as if the card were pulled out there.
#pragma once
#include "chartengine/ch2_types.h"

#include <cstdint>
#include <map>
#include <vector>

namespace memport {

struct State {
    std::map<SINT, std::vector<uint8_t>> files;
    long removeAt = -1; // read number at which the card goes; -1 never
    long reads = 0;     // reads answered since the last Install/RemoveAtRead
};

inline State& S()
{
    static State s;
    return s;
}

// Checks a read of n bytes at c->Address: CH2_STATUS_SUCCESS with the file's bytes, or
// the error the read answers.
inline ERRORCODE Take(CHARTCONTEXT2* c, uint32_t n, const uint8_t** pBytes)
{
    State& s = S();
    s.reads++;
    if (s.removeAt >= 0 && s.reads >= s.removeAt)
        return CH2_STATUS_CARD_REMOVED;
    auto it = s.files.find(c->ChartId);
    if (it == s.files.end())
        return CH2_STATUS_CARD_REMOVED;
    if ((uint64_t)c->Address + n > it->second.size())
        return CH2_STATUS_BEYOND_FILE;
    *pBytes = it->second.data() + c->Address;
    c->Address += n;
    return CH2_STATUS_SUCCESS;
}

inline ERRORCODE ReadByte(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 1, &p);
    *v = e == CH2_STATUS_SUCCESS ? p[0] : 0;
    return e;
}

inline ERRORCODE ReadWord(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 2, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT)(p[0] | p[1] << 8) : 0;
    return e;
}

inline ERRORCODE ReadLong(CHARTCONTEXT2* c, UINT32* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 4, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24 : 0;
    return e;
}

inline ERRORCODE ReadBlock(UCHAR* buf, SINT n, CHARTCONTEXT2* c)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, (uint32_t)n, &p);
    if (e == CH2_STATUS_SUCCESS)
        for (SINT i = 0; i < n; i++)
            buf[i] = p[i];
    return e;
}

// Installs the port with no files and no removal.
inline void Install()
{
    static const CH2_PORT port = {ReadByte, ReadWord, ReadLong, ReadBlock};
    S() = State{};
    ch2_SetPort(&port);
}

inline void SetFile(SINT chartId, std::vector<uint8_t> bytes) { S().files[chartId] = std::move(bytes); }
inline void RemoveAtRead(long n)
{
    S().reads = 0;
    S().removeAt = n;
}
inline long Reads() { return S().reads; }

// Little-endian byte builder for small fixtures.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& zeros(size_t n)
    {
        b.resize(b.size() + n, 0);
        return *this;
    }
    // Record head with a 2-byte length: valid bit, width 01, type.
    Bytes& head(uint32_t type, uint32_t length) { return u16(0x8040 | type).u16(length); }
    uint32_t size() const { return (uint32_t)b.size(); }
    void put32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(v >> (8 * i));
    }
};

// A file start with the presence mark at bytes 4 to 7: a 12-byte record of type 16.
inline Bytes ChartStart()
{
    Bytes f;
    f.head(16, 8).u32(CH2_PRESENCE_MARK).u32(0);
    return f;
}

} // namespace memport

// Fuzz target: sentence reassembly, the message reader and the pool merge.
// Input: lines of VDM sentence text; each line goes to the decoder in turn.
#include <cstdint>
#include <cstring>
#include <string>

#include "position/ais_pool.h"

static AISPOOL s_pool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ais_InitStruct(&s_pool);
    ais_ResetAssembly();
    std::string in((const char*)data, size);
    size_t pos = 0;
    ULONG t = 1000;
    while (pos <= in.size()) {
        size_t nl = in.find('\n', pos);
        if (nl == std::string::npos)
            nl = in.size();
        std::string line = in.substr(pos, nl - pos);
        unsigned total = 0, number = 0;
        ais_DecodeVDM(&s_pool, &total, &number, line.data(), &t);
        ++t;
        pos = nl + 1;
    }
    // The pool stays sorted and within its bounds whatever arrived.
    if (s_pool.NumOfTargets > (UINT)AIS_MAX_TARGETS)
        __builtin_trap();
    for (UINT i = 1; i < s_pool.NumOfTargets; ++i)
        if (s_pool.TargetStruct[i - 1].aisInfo.MMSI >= s_pool.TargetStruct[i].aisInfo.MMSI)
            __builtin_trap();
    return 0;
}

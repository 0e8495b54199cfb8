/*
 * Holds the state the sonar tasks share in file-local variables, each read or written whole
 * through one get and one set function. The scalars are std::atomic, so each call is a single
 * atomic load or store, and the depth-known increment is one atomic add. Server addresses are
 * plain structures copied by assignment. The two per-sonar tables are indexed 0 to PING_SERVER_NUM
 * - 1; out-of-range reads give zero and out-of-range writes are dropped.
 */
#include "core/u_ping.h"

#include <string.h>

#include <atomic>

namespace {

// Start values: state 0, beam 1, view NO_VIEW_PRIORITY, depth 0.0. The address and handle arrays
// have static storage, so they also start zeroed.
std::atomic<SYSTEM_STATE> s_eSystemState{(SYSTEM_STATE)0};
std::atomic<BOOLEAN> s_bDeepWaterMode{FALSE};
std::atomic<U32> s_u32DepthKnownCnt{0};
std::atomic<BEAM> s_BeamSelected{1};
std::atomic<LAYER_ID> s_CurrentView{NO_VIEW_PRIORITY};
GMSG_ADDRESS ServerAddress[PING_SERVER_NUM];
std::atomic<S32> s_s32ServerMonitorHandle[PING_SERVER_NUM];
std::atomic<float> s_fCurrentDepth{0.0f};

} // namespace

SYSTEM_STATE U_PING_eGetSystemState(void) { return s_eSystemState; }
void U_PING_vSetSystemState(SYSTEM_STATE eState) { s_eSystemState = eState; }
// Playback is fixed off here: the setter discards its argument and the getter always answers
// FALSE.
BOOLEAN U_PING_bGetPlayback(void) { return FALSE; }
void U_PING_vSetPlayback(BOOLEAN) {}
BOOLEAN U_PING_bGetDeepWaterMode(void) { return s_bDeepWaterMode; }
void U_PING_vSetDeepWaterMode(BOOLEAN bDeep) { s_bDeepWaterMode = bDeep; }
U32 U_PING_u32GetDepthKnownCnt(void) { return s_u32DepthKnownCnt; }
void U_PING_vSetDepthKnownCnt(U32 u32Count) { s_u32DepthKnownCnt = u32Count; }
// This is an atomic fetch-add, so increments from different tasks are all counted; as unsigned it
// wraps past 2^32 - 1.
void U_PING_vIncrementDepthKnownCnt(U32 u32IncrementValue) { s_u32DepthKnownCnt += u32IncrementValue; }

void U_PING_vInitServerAddress(void) { memset(ServerAddress, 0, sizeof ServerAddress); }

void U_PING_vGetServerAddress(GMSG_ADDRESS* pAddress, U16 u16Index)
{
    if (pAddress == nullptr)
        return;
    if (u16Index < PING_SERVER_NUM)
        *pAddress = ServerAddress[u16Index];
    else
        memset(pAddress, 0, sizeof *pAddress);
}

void U_PING_vSetServerAddress(GMSG_ADDRESS address, U16 u16Index)
{
    if (u16Index < PING_SERVER_NUM)
        ServerAddress[u16Index] = address;
}

S32 U_PING_s32GetServerMonitorHandle(U16 u16Index)
{
    return u16Index < PING_SERVER_NUM ? s_s32ServerMonitorHandle[u16Index].load() : 0;
}

void U_PING_vSetServerMonitorHandle(S32 s32Handle, U16 u16Index)
{
    if (u16Index < PING_SERVER_NUM)
        s_s32ServerMonitorHandle[u16Index] = s32Handle;
}

// Linear search over the four slots that returns the lowest matching index. A handle stored twice
// maps to the lower slot, and 0 matches any slot never set.
S32 U_PING_s32GetSonarIndexFromServerMonitorHandle(S32 s32Handle)
{
    for (U16 i = 0; i < PING_SERVER_NUM; ++i)
        if (s_s32ServerMonitorHandle[i] == s32Handle)
            return i;
    return -1;
}

float U_PING_fGetCurrentDepth(void) { return s_fCurrentDepth; }
void U_PING_vSetCurrentDepth(float fDepth) { s_fCurrentDepth = fDepth; }
BEAM U_PING_beamGetBeamSelected(void) { return s_BeamSelected; }
void U_PING_vSetBeamSelected(BEAM beam) { s_BeamSelected = beam; }
LAYER_ID U_PING_layeridGetCurrentView(void) { return s_CurrentView; }
void U_PING_vSetCurrentView(LAYER_ID view) { s_CurrentView = view; }

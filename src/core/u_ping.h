// State shared by the sonar tasks, behind single-value get and set calls.
#pragma once
#include <netinet/in.h>

#include "core/h_sysstate.h"
#include "kernel/l_types.h"
#include "core/u_layer_ids.h"

typedef U8 BEAM;
// Size of both per-sonar tables in u_ping.cpp.
constexpr U16 PING_SERVER_NUM = 4;

typedef struct tag_GMSG_ADDRESS {
    U32 MsgAddressType;
    union {
        struct sockaddr_in sockAddr;
        // Shares its bytes with sockAddr, so writing either member rewrites the other.
        U8 queueAddr[16];
    } uAddr;
} GMSG_ADDRESS;

SYSTEM_STATE U_PING_eGetSystemState(void);
void U_PING_vSetSystemState(SYSTEM_STATE eState);
BOOLEAN U_PING_bGetPlayback(void);
void U_PING_vSetPlayback(BOOLEAN bPlayback);
BOOLEAN U_PING_bGetDeepWaterMode(void);
void U_PING_vSetDeepWaterMode(BOOLEAN bDeep);
U32 U_PING_u32GetDepthKnownCnt(void);
void U_PING_vSetDepthKnownCnt(U32 u32Count);
void U_PING_vIncrementDepthKnownCnt(U32 u32IncrementValue);
// Index arguments are 0 to 3; others read as zero and are not stored.
void U_PING_vInitServerAddress(void);
// Copies the stored record out. A null pointer does nothing, and an out-of-range index zero-fills
// *gmsgaddrSourceSpecificServerAddress.
void U_PING_vGetServerAddress(GMSG_ADDRESS* gmsgaddrSourceSpecificServerAddress, U16 u16Index);
void U_PING_vSetServerAddress(GMSG_ADDRESS gmsgaddrNewServerAddress, U16 u16Index);
S32 U_PING_s32GetServerMonitorHandle(U16 u16Index);
void U_PING_vSetServerMonitorHandle(S32 s32NewServerMonitorHandle, U16 u16Index);
// Answers the lowest index holding that handle, or -1 when none does.
S32 U_PING_s32GetSonarIndexFromServerMonitorHandle(S32 s32ServerMonitorHandle);
float U_PING_fGetCurrentDepth(void);
void U_PING_vSetCurrentDepth(float fDepth);
BEAM U_PING_beamGetBeamSelected(void);
void U_PING_vSetBeamSelected(BEAM beam);
LAYER_ID U_PING_layeridGetCurrentView(void);
void U_PING_vSetCurrentView(LAYER_ID view);

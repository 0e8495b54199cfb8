// Radar hooks; no radar on this board.
#pragma once
#include "kernel/l_types.h"

float U_RADAR_fConvertIdxToRange(U8 u8ModelCode, U32 u32Idx);
// Clears 16 bytes at pIp and 18 at pMac; there is never an address.
BOOLEAN U_RADAR_bRadarIpAndMacAddress(U8 u8ModelCode, char* pIp, char* pMac);

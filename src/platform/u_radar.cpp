/*
 * Radar hooks with nothing behind them: every model and index give one fixed range, and no address
 * is ever found.
 */
#include "platform/u_radar.h"

#include <string.h>

float U_RADAR_fConvertIdxToRange(U8 u8ModelCode, U32 u32Idx)
{
    (void)u8ModelCode;
    (void)u32Idx;
    return 0.125f;
}

BOOLEAN U_RADAR_bRadarIpAndMacAddress(U8 u8ModelCode, char* pIp, char* pMac)
{
    (void)u8ModelCode;
    // Both buffers are cleared before FALSE is returned, so a caller that prints them anyway gets
    // empty strings.
    memset(pIp, 0, 16);
    memset(pMac, 0, 18);
    return FALSE;
}

/*
 * Reads a received coprocessor block. The transmit description is copied from byte 4, and the
 * samples from byte 35 on are split by channel, taking every third byte.
 */
#include "sensors/s_demultiplex.h"

#include "kernel/dd_util.h"

namespace {

void vDeinterleave(const U8* pData, U32 u32Count, U8* pOut)
{
    for (U32 i = 0; i < u32Count; i++)
        pOut[i] = pData[S_DEMULTIPLEX_CHANNELS * i];
}

} // namespace

BOOLEAN S_DEMULTIPLEX_bExtractTxSequence(const U8* pau8ReceivedCoprocData, TX_SEQUENCE* pTxSequence,
                                         U8** ppau8StartOfData)
{
    DD_UTIL_Memcpy(pTxSequence, pau8ReceivedCoprocData + S_DEMULTIPLEX_TX_OFFSET, sizeof(TX_SEQUENCE));
    *ppau8StartOfData = const_cast<U8*>(pau8ReceivedCoprocData) + S_DEMULTIPLEX_DATA_OFFSET;
    return TRUE;
}

void S_DEMULTIPLEX_vGetExtractRxData(const U8* pau8StartOfData, U8 u8Channel, U16 u16NoiseSamples,
                                     U32 u32RxSamples, U8* pau8Noise, U8* pau8SonarData)
{
    const U8* channel = pau8StartOfData + u8Channel;
    if (pau8Noise != nullptr && u16NoiseSamples != 0)
        vDeinterleave(channel, u16NoiseSamples, pau8Noise);
    if (pau8SonarData != nullptr && u32RxSamples != 0)
        vDeinterleave(channel + S_DEMULTIPLEX_CHANNELS * (U32)u16NoiseSamples, u32RxSamples, pau8SonarData);
}

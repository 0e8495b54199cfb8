// A block received from the sonar coprocessor: its transmit description and
// the noise and echo samples of one of its three interleaved channels.
#pragma once
#include "kernel/l_types.h"

#pragma pack(push, 1)
typedef struct tag_TX_PULSE {
    U16 u16TxFreq;
    U8 u8TxCycles;
    U8 eTxMode;
    U8 u8TxOutput;
    BOOLEAN bDutyCycle;
} TX_PULSE;

typedef struct tag_TX_SEQUENCE {
    TX_PULSE TxPulse[3];
    U8 eTxPower0, eTxPower1, u8Tx0Level, u8Tx1Level, u8PingRate;
    U16 u16Samples;      // byte offset 23
    U16 u16NoiseSamples; // byte offset 25
    U8 bRxFrequency, bBandwidth, bRxEnable;
    BOOLEAN bTxFail;
} TX_SEQUENCE;
#pragma pack(pop)
static_assert(sizeof(TX_PULSE) == 6 && sizeof(TX_SEQUENCE) == 31, "the coprocessor's layout");

// Where the transmit description and the samples sit in a received block.
constexpr U32 S_DEMULTIPLEX_TX_OFFSET = 4;
constexpr U32 S_DEMULTIPLEX_DATA_OFFSET = 35;
constexpr U32 S_DEMULTIPLEX_CHANNELS = 3;

// Copies the description and points at the sample data; always TRUE.
BOOLEAN S_DEMULTIPLEX_bExtractTxSequence(const U8* pau8ReceivedCoprocData, TX_SEQUENCE* pTxSequence,
                                         U8** ppau8StartOfData);
// One channel's noise samples (when pau8Noise is given) and echo samples
// (when pau8SonarData is given): sample i of channel c is byte 3 i + c, the
// noise first.
void S_DEMULTIPLEX_vGetExtractRxData(const U8* pau8StartOfData, U8 u8Channel, U16 u16NoiseSamples,
                                     U32 u32RxSamples, U8* pau8Noise, U8* pau8SonarData);

// Stored sonar columns: the reset and the copy between two columns that
// each own their sample buffer.
#pragma once
#include "sensors/s_noise.h"

typedef struct tag_TSU_STORE_COLUMN {
    U8 u8SampleFactor;
    U32 u32SamplesInStore;
    U8* au8Data; // owned by whoever set up the column
    SONAR_PING_LOCATION Location;
    float fDepthMetres;
    U32 u32SmoothedDepthInSamples;
    BOOLEAN bNoiseTooHighForBlend;
    U32 u32TimeStamp;
    U32 u32TSUDataLength; // bytes of au8Data
} TSU_STORE_COLUMN;

// Empties the column and zeroes its buffer; the buffer, its length, the
// smoothed depth and the coordinates stay.
void S_TSU_vResetColumn(TSU_STORE_COLUMN* pTsuColumn);
// The source's record and samples into the destination, which keeps its own
// buffer: no more samples are copied than that buffer holds, and its length
// says how many were.
void S_TSU_vCopyTsuColumn(TSU_STORE_COLUMN* DestColumn, TSU_STORE_COLUMN* SrcColumn);

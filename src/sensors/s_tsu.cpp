/*
 * Resets and copies stored columns while each column keeps the sample buffer its owner gave it;
 * the copy is clipped to the destination buffer's length.
 */
#include "sensors/s_tsu.h"

#include <string.h>

#include "kernel/dd_util.h"

void S_TSU_vResetColumn(TSU_STORE_COLUMN* pTsuColumn)
{
    pTsuColumn->u8SampleFactor = 1;
    pTsuColumn->u32SamplesInStore = 0;
    pTsuColumn->fDepthMetres = 0.0f;
    pTsuColumn->bNoiseTooHighForBlend = FALSE;
    pTsuColumn->Location.bPositionValid = FALSE;
    pTsuColumn->u32TimeStamp = 0;
    if (pTsuColumn->au8Data != nullptr)
        memset(pTsuColumn->au8Data, 0, pTsuColumn->u32TSUDataLength);
}

void S_TSU_vCopyTsuColumn(TSU_STORE_COLUMN* DestColumn, TSU_STORE_COLUMN* SrcColumn)
{
    // The pointer and room are saved before the struct assignment overwrites them with the
    // source's, then restored, so the two columns never end up sharing one buffer; e.g. a 600-byte
    // source into a 512-byte buffer copies 512 bytes and records 512.
    U8* const buffer = DestColumn->au8Data;
    const U32 room = buffer != nullptr ? DestColumn->u32TSUDataLength : 0;
    *DestColumn = *SrcColumn;
    DestColumn->au8Data = buffer;
    U32 n = SrcColumn->au8Data != nullptr ? SrcColumn->u32TSUDataLength : 0;
    if (n > room)
        n = room;
    if (n != 0)
        DD_UTIL_Memcpy(buffer, SrcColumn->au8Data, n);
    DestColumn->u32TSUDataLength = n;
}

// Analog inputs published as data items, and the coprocessor hooks that
// remain in this build (transfers are stubs).
#pragma once
#include "kernel/l_types.h"

typedef enum tagCOPROC_DATA_DIRECTION {
    COPROC_READ = 0,
    COPROC_WRITE = 1,
} COPROC_DATA_DIRECTION;

extern U8* gpu8NonCachedDataBlock;

void H_COPROC_vInitialize(void);
// Publishes "AD05", "AD02" and "AD00" at most every 500 ms.
void H_COPROC_vReadAdcInputs(void);
// Runs the application's own coprocessor reset script and waits for it.
void H_COPROC_vRefresh(void);
void H_COPROC_vSimulate(const BOOLEAN bSimulate);
S32 H_COPROC_s32Transfer(U8* pau8Data, const U32 u32TransferSize, const COPROC_DATA_DIRECTION eDirection);
BOOLEAN H_COPROC_bCoprocessorReady(void);

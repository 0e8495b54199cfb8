// Fishing-prediction cards: the card test the catalogue scan uses.
#pragma once
#include "kernel/l_types.h"

// TRUE when the slot's card holds "lakes/lakelist.txt" and "lakes/shcvlgmq.bin".
BOOLEAN U_SFS_bIsGillmapCard(U32 u32DeviceNum);

// Palette hooks of display variants; empty on this board.
#pragma once
#include "kernel/l_types.h"

#ifndef TARROW_COLOR_PALETTE_ID_DEFINED
#define TARROW_COLOR_PALETTE_ID_DEFINED
typedef U32 COLOR_PALETTE_ID;
#endif

void U_PALETTE_vChangePalette(COLOR_PALETTE_ID palette);
void U_PALETTE_vRegisterMenuItem(void);

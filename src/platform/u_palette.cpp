/*
 * Palette hooks that accept a palette or a menu registration and do nothing.
 */
#include "platform/u_palette.h"

void U_PALETTE_vChangePalette(COLOR_PALETTE_ID palette)
{
    (void)palette;
}

void U_PALETTE_vRegisterMenuItem(void)
{
}

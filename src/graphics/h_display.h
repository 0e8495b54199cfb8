// The display calls the tasks use: pages to draw into, showing, dumping.
#pragma once
#include "graphics/g_bitmap.h"

void H_DISPLAY_vInitScreen(MBOX mailbox);
void H_DISPLAY_vDisplayBitmap(BITMAP* pBitmap);
SCREEN_BUFFER* H_DISPLAY_psbGetFrameBufferPointer(void);
void H_DISPLAY_vPowerDown(void);
void H_DISPLAY_vScreenDump(SCREEN_BUFFER* psbBuffer);
U32* H_DISPLAY_pu32GetDisplayBuffer(void);
void H_DISPLAY_vFreeDisplayBuffer(U32* pu32Buffer);

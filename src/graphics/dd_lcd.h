// Display-page driver: the page table over the frame buffer's four pages.
#pragma once
#include "graphics/g_bitmap.h"
#include "graphics/dd_omapfb.h"

typedef enum tag_DISPLAY_BUFFER_STATUS {
    BUFFER_IS_ON_DISPLAY = 1,
    BUFFER_IS_IDLE = 2,
    BUFFER_IS_ALLOCATED = 3,
    BUFFER_IS_WAITING_TO_BE_DISPLAYED = 4,
} DISPLAY_BUFFER_STATUS;

typedef struct tag_DISPLAY_BUF {
    osal_buf_t buf;
    DISPLAY_BUFFER_STATUS bufferStatus;
} DISPLAY_BUF;

void DD_LCD_vInit(void);
void DD_LCD_vDisplayScreen(U32* pu32ScreenBuffer);
U32* DD_LCD_pu32GetFrameBufferPointer(void);
void DD_LCD_vScreenDump(U32* pu32Buffer);
U32* DD_LCD_pu32GetDisplayBuffer(void);
void DD_LCD_vFreeDisplayBuffer(U32* pu32Buffer);
void DD_LCD_vCLS(void);

// Status of page k (0 to 3); for the display task's checks and tests.
DISPLAY_BUFFER_STATUS DD_LCD_eGetBufferStatus(int k);
// Unmaps and closes the device; the module is not ready afterwards (tests).
void DD_LCD_vRelease(void);

// Board hooks with nothing to do on this unit.
void DD_LCD_vSetupPins(void);
void DD_LCD_vDisplayPowerOff(void);
void DD_LCD_vDisplayPowerOn(void);
void DD_LCD_vLCDPowerOff(void);
void DD_LCD_vLCDPowerOn(void);
void DD_LCD_vEnable(void);
void DD_LCD_vDisable(void);
void DD_LCD_vDisplayOff(void);
void DD_LCD_vDisplayOn(void);
void DD_LCD_vSetVCom(float fDutyCycle);

// Copy helpers the bitmap copies and the chart use.
void* DD_UTIL_FastMemcpyProxy(void* dest, const void* src, U32 n);
void* DD_UTIL_MemcpyProxy(void* dest, const void* src, U32 n, const char* szFile, int lineNo);
void* DD_UTIL_MemsetProxy(void* s, int c, U32 n, const char* szFile, int lineNo);

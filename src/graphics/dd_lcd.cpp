// Display-page driver: lends idle pages, shows a page by panning to it.
#include "graphics/dd_lcd.h"

#include <string.h>

#include <mutex>

#include "kernel/dd_util.h"

// Several tasks take and give back pages (the drawing, the demonstration's
// photos, the snapshot and review images): the page table, the device and
// the pan are touched only under s_pageLock. It is held for copies between
// memory and a page and for a pan, never while a caller reads a card.
static std::mutex s_pageLock;
using PageLock = std::lock_guard<std::mutex>;
static omapfb_osal_surface_t g_lcdSurface = {{{nullptr, nullptr, nullptr, nullptr}, 0, -1}, 0, {}, {}, 0};
static DISPLAY_BUF g_displayBuffers[4];
static int frame_buffer_fd = 0; // 1 once the device is open and mapped

void DD_LCD_vInit(void)
{
    PageLock lock(s_pageLock);
    if (frame_buffer_fd)
        return;
    if (omapfb_open(&g_lcdSurface) != 0) {
        if (g_lcdSurface.s.fd >= 0)
            omapfb_close(&g_lcdSurface);
        return;
    }
    if (omapfb_start(&g_lcdSurface) != 0) {
        omapfb_close(&g_lcdSurface);
        return;
    }
    omapfb_set_chromakey(&g_lcdSurface, 0x8401);
    frame_buffer_fd = 1;
    for (int k = 0; k < 4; k++) {
        g_displayBuffers[k].bufferStatus = BUFFER_IS_IDLE;
        omapfb_getpbuff(&g_lcdSurface, &g_displayBuffers[k].buf);
    }
}

void DD_LCD_vRelease(void)
{
    PageLock lock(s_pageLock);
    if (!frame_buffer_fd)
        return;
    omapfb_stop(&g_lcdSurface);
    omapfb_close(&g_lcdSurface);
    frame_buffer_fd = 0;
    memset(g_displayBuffers, 0, sizeof(g_displayBuffers));
}

// The callers below hold s_pageLock.
static int nShownPage(void)
{
    for (int k = 0; k < 4; k++)
        if (g_displayBuffers[k].bufferStatus == BUFFER_IS_ON_DISPLAY)
            return k;
    return -1;
}

// Children are not reaped here: they belong to whoever started them.
static void vShowLocked(U32* pu32ScreenBuffer)
{
    if (!frame_buffer_fd || pu32ScreenBuffer == nullptr)
        return;
    for (int k = 0; k < 4; k++) {
        if (g_displayBuffers[k].buf.buffer != pu32ScreenBuffer)
            continue;
        if (g_displayBuffers[k].bufferStatus == BUFFER_IS_ON_DISPLAY)
            return;
        int shown = nShownPage();
        if (shown >= 0)
            g_displayBuffers[shown].bufferStatus = BUFFER_IS_IDLE;
        g_displayBuffers[k].bufferStatus = BUFFER_IS_ON_DISPLAY;
        omapfb_putpbuff(&g_lcdSurface, &g_displayBuffers[k].buf);
        return;
    }
    int shown = nShownPage();
    if (shown >= 0)
        memcpy(g_displayBuffers[shown].buf.buffer, pu32ScreenBuffer, (size_t)g_lcdSurface.s.displaySize);
}

void DD_LCD_vDisplayScreen(U32* pu32ScreenBuffer)
{
    PageLock lock(s_pageLock);
    vShowLocked(pu32ScreenBuffer);
}

U32* DD_LCD_pu32GetFrameBufferPointer(void)
{
    PageLock lock(s_pageLock);
    if (!frame_buffer_fd)
        return nullptr;
    int shown = nShownPage();
    return shown < 0 ? nullptr : static_cast<U32*>(g_displayBuffers[shown].buf.buffer);
}

// Copied under the lock: the shown page is not handed out and redrawn
// while it is read.
void DD_LCD_vScreenDump(U32* pu32Buffer)
{
    PageLock lock(s_pageLock);
    const int shown = frame_buffer_fd ? nShownPage() : -1;
    if (shown < 0 || pu32Buffer == nullptr)
        return;
    DD_UTIL_Memcpy(pu32Buffer, g_displayBuffers[shown].buf.buffer, sizeof(SCREEN_BUFFER));
}

U32* DD_LCD_pu32GetDisplayBuffer(void)
{
    PageLock lock(s_pageLock);
    if (!frame_buffer_fd)
        return nullptr;
    for (int k = 0; k < 4; k++) {
        if (g_displayBuffers[k].bufferStatus == BUFFER_IS_IDLE) {
            g_displayBuffers[k].bufferStatus = BUFFER_IS_ALLOCATED;
            return static_cast<U32*>(g_displayBuffers[k].buf.buffer);
        }
    }
    return nullptr;
}

void DD_LCD_vFreeDisplayBuffer(U32* pu32Buffer)
{
    PageLock lock(s_pageLock);
    if (!frame_buffer_fd || pu32Buffer == nullptr)
        return;
    for (int k = 0; k < 4; k++)
        if (g_displayBuffers[k].buf.buffer == pu32Buffer)
            g_displayBuffers[k].bufferStatus = BUFFER_IS_IDLE;
}

void DD_LCD_vCLS(void)
{
    PageLock lock(s_pageLock);
    if (!frame_buffer_fd)
        return;
    for (int k = 0; k < 4; k++)
        memset(g_displayBuffers[k].buf.buffer, 0, (size_t)g_lcdSurface.s.displaySize);
    vShowLocked(static_cast<U32*>(g_displayBuffers[0].buf.buffer));
}

DISPLAY_BUFFER_STATUS DD_LCD_eGetBufferStatus(int k)
{
    if (k < 0 || k > 3)
        return (DISPLAY_BUFFER_STATUS)0;
    PageLock lock(s_pageLock);
    return g_displayBuffers[k].bufferStatus;
}

void DD_LCD_vSetupPins(void) {}
void DD_LCD_vDisplayPowerOff(void) {}
void DD_LCD_vDisplayPowerOn(void) {}
void DD_LCD_vLCDPowerOff(void) {}
void DD_LCD_vLCDPowerOn(void) {}
void DD_LCD_vEnable(void) {}
void DD_LCD_vDisable(void) {}
void DD_LCD_vDisplayOff(void) {}
void DD_LCD_vDisplayOn(void) {}
void DD_LCD_vSetVCom(float fDutyCycle)
{
    (void)fDutyCycle;
}

void* DD_UTIL_FastMemcpyProxy(void* dest, const void* src, U32 n)
{
    return DD_UTIL_Memcpy(dest, src, n);
}

void* DD_UTIL_MemcpyProxy(void* dest, const void* src, U32 n, const char* szFile, int lineNo)
{
    (void)szFile;
    (void)lineNo;
    return memcpy(dest, src, n);
}

void* DD_UTIL_MemsetProxy(void* s, int c, U32 n, const char* szFile, int lineNo)
{
    (void)szFile;
    (void)lineNo;
    return memset(s, c, n);
}

// The display calls the tasks use, over the page driver.
#include "graphics/h_display.h"

#include "graphics/dd_lcd.h"

// The mailbox is unused. The LCD driver is set up before the display is powered on.
void H_DISPLAY_vInitScreen(MBOX mailbox)
{
    (void)mailbox;
    DD_LCD_vInit();
    DD_LCD_vDisplayPowerOn();
}

void H_DISPLAY_vDisplayBitmap(BITMAP* pBitmap)
{
    // A null bitmap shows nothing.
    if (pBitmap == nullptr)
        return;
    DD_LCD_vDisplayScreen(pBitmap->pBuffer);
}

SCREEN_BUFFER* H_DISPLAY_psbGetFrameBufferPointer(void)
{
    // The driver's frame buffer is returned typed as a screen buffer.
    return reinterpret_cast<SCREEN_BUFFER*>(DD_LCD_pu32GetFrameBufferPointer());
}

void H_DISPLAY_vPowerDown(void)
{
    // Power-down clears the screen, then switches off the display, the display power and the LCD
    // power, in that order.
    DD_LCD_vCLS();
    DD_LCD_vDisplayOff();
    DD_LCD_vDisplayPowerOff();
    DD_LCD_vLCDPowerOff();
}

void H_DISPLAY_vScreenDump(SCREEN_BUFFER* psbBuffer)
{
    DD_LCD_vScreenDump(reinterpret_cast<U32*>(psbBuffer));
}

U32* H_DISPLAY_pu32GetDisplayBuffer(void)
{
    return DD_LCD_pu32GetDisplayBuffer();
}

void H_DISPLAY_vFreeDisplayBuffer(U32* pu32Buffer)
{
    DD_LCD_vFreeDisplayBuffer(pu32Buffer);
}

#include "app/h_platform.h"

#include "chartengine/plt_patterns.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "platform/dd_sd.h"

void H_PLATFORM_vSetup(void)
{
    // 4-bit icon pixels are drawn through the 16 colours from entry 80.
    G_ICON_vSetIconPalette(gCOLOR_pcolColorTable + 80);
    DD_SD_vInit();
    plt_InstallPatternsAndBitmaps();
}

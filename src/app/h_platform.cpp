#include "app/h_platform.h"

#include "chart/u_chart_cache.h"
#include "chartengine/plt_patterns.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "graphics/gr_font.h"
#include "imagery/iit_setup.h"
#include "platform/dd_sd.h"

namespace {

// The raster layer keeps pointers to these records.
GR_FONT s_asFonts[GR_FONT_SLOTS];

} // namespace

void H_PLATFORM_vSetup(void)
{
    // 4-bit icon pixels are drawn through the 16 colours from entry 80.
    G_ICON_vSetIconPalette(gCOLOR_pcolColorTable + 80);
    DD_SD_vInit();
    U_CHART_CACHE_vInit();

    // The chart raster layer: its palette is the colour table from entry 148.
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    void (*const apfnFonts[GR_FONT_SLOTS])(GR_FONT*) = {
        fnt_INIT_Rudiraras06x09,       fnt_INIT_Rudiraras06x11,       fnt_INIT_Rudiraras09x15,
        fnt_INIT_Rudiraras12x17_OldEy, fnt_INIT_Rudiraras12x21_OldEy, fnt_INIT_Rudiraras18x29_OldEy,
    };
    for (SINT i = 0; i < GR_FONT_SLOTS; i++) {
        apfnFonts[i](&s_asFonts[i]);
        gr_AddFont(i, &s_asFonts[i]);
    }
    plt_InstallPatternsAndBitmaps();
    T_CHART_3D_vInitImageToolkit();
    // The navigation patterns and bitmaps are the navigation task's (its start).
}

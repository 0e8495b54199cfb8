// Platform set-up: icons drawn after it take their colours from the colour
// table's icon range.
#include "app/h_platform.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "graphics/g_color.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "support/t_support.h"

TEST(PlatformSetup, IconPaletteIsTheColourTableFromEntry80)
{
    std::string root = tsupport::MakeTempDir("platform");
    ASSERT_EQ(system(("mkdir -p '" + root + "/dev'").c_str()), 0); // the card watch needs it
    setenv("TARROW_DEVROOT", root.c_str(), 1);
    COLOR wrong[16];
    for (COLOR& c : wrong)
        c = 0x1234;
    G_ICON_vSetIconPalette(wrong);
    H_PLATFORM_vSetup();

    const U8 pixels[] = {0x33};
    ICON icon = {pixels, nullptr, 1, 1, ICON_UNPADDED_BUFFERS, sizeof pixels, 0};
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
    POINT at = {10, 10};
    G_ICON_vPut(b, &icon, &at);
    EXPECT_EQ(*G_BITMAP_pcolLogical(b, 10, 10), gCOLOR_pcolColorTable[80 + 3]);
    G_BUFFERS_vFreeFullScreenBitmap(b);
    unsetenv("TARROW_DEVROOT");
    tsupport::RemoveTree(root);
}

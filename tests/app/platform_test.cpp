// Platform set-up: icons drawn after it take their colours from the colour
// table's icon range.
#include "app/h_platform.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "graphics/g_color.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/gr_font.h"
#include "graphics/gr_symbol.h"
#include "imagery/iit.h"
#include "support/t_card_reads.h"
#include "support/t_support.h"

namespace {

// The set-up starts the card driver: under a device root of its own, and the
// slots given back as found for the program's other readers of card files.
class PlatformSetup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir((m_dev.Root() + "/dev").c_str(), 0755), 0); } // the card watch needs it
    tsupport::CardDeviceRoot m_dev{"platform"};
    tsupport::CardSlotsAsFound m_slots;
};

} // namespace

TEST_F(PlatformSetup, IconPaletteIsTheColourTableFromEntry80)
{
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
}

TEST_F(PlatformSetup, ChartRasterLayerHasItsFontsAndSymbols)
{
    H_PLATFORM_vSetup();

    const SINT cells[GR_FONT_SLOTS][3] = {{6, 9, 2}, {6, 11, 2}, {9, 15, 3}, {12, 17, 4}, {12, 21, 4}, {18, 29, 6}};
    COLOR pixels[4];
    GR_CONTEXT gc;
    ASSERT_EQ(gr_InitGC(&gc, 2, 2, pixels), GR_SUCCESS);
    for (SINT slot = 0; slot < GR_FONT_SLOTS; slot++) {
        SCOPED_TRACE(slot);
        SINT w = 0, h = 0, d = 0;
        ASSERT_EQ(gr_SetFontType(&gc, slot), GR_SUCCESS);
        gr_GetFontWidth(&gc, &w);
        gr_GetFontHeight(&gc, &h);
        gr_GetFontDescender(&gc, &d);
        EXPECT_EQ(w, cells[slot][0]);
        EXPECT_EQ(h, cells[slot][1]);
        EXPECT_EQ(d, cells[slot][2]);
    }
    // The last chart set: the install ran to its end. (The navigation art is the
    // navigation task's to install.)
    ASSERT_NE(gr_pGetBitmapSet(68), nullptr);
}

TEST_F(PlatformSetup, ImageToolkitStartsWithItsBufferAndThreeCaches)
{
    H_PLATFORM_vSetup();
    EXPECT_NE(gIITLoadBuffer, nullptr);
    EXPECT_EQ(gIITLoadBufferSize, 3145728);
    ASSERT_EQ(gTileCacheArrCount, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(gTileCacheArr[i].tileSize, 256 >> i);
        EXPECT_EQ(gTileCacheArr[i].tileCount, 64 << i);
    }
}

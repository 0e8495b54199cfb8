// The navigation express entries' placeholder icons say which entry they are.
#include <gtest/gtest.h>

#include "ui/u_menu_icons.h"

namespace {

// Bit n of the identification strip (row 1, from x = 3): white is 1.
U32 Strip(const ICON& icon)
{
    const U8* px = static_cast<const U8*>(icon.pBitmap);
    U32 id = 0;
    for (U32 bit = 0; bit < 8; bit++) {
        const U8* p = px + ((1 * icon.nWidth) + 3 + (S32)bit) * 4;
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            id |= 1u << bit;
    }
    return id;
}

TEST(MenuIcons, NavigationEntriesCarryTheirMenuIds)
{
    U_MENU_ICONS_vInit();
    struct Case {
        const ICON* icon;
        U32 id;
    } cases[] = {{&RemoveTarg_icon, 84}, {&RemoveGrid_icon, 85}, {&MOB_cancel_icon, 1}};
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.icon->pBitmap);
        EXPECT_EQ(30, c.icon->nWidth);
        EXPECT_EQ(30, c.icon->nHeight);
        EXPECT_EQ(ICON_PNG_IMAGE32, c.icon->eCompression);
        EXPECT_EQ(c.id, Strip(*c.icon));
    }
}

} // namespace

// The manager page drawn into an 800 x 480 bitmap over a fresh store, and the
// reference pictures it is compared with (golden/wpm_*.png).
// TARROW_UPDATE_GOLDEN=1 rewrites the references instead of comparing;
// TARROW_TEST_SHOTS=<dir> also writes every drawn page there.
#pragma once
#include <png.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav_confirm_internal.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_share_internal.h"
#include "support/t_support.h"

// Each test runs over a fresh store and draws the group page into a full-screen bitmap, with the
// page state reset around the test.
class WpmDrawTest : public NavStoreTest {
protected:
    BITMAP* bmp = nullptr;

    void SetUp() override
    {
        // The kernel, the manual clock and TrueType are set up once for the whole test run, not
        // once per test.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
            G_TRUETYPE_bInit();
        });
        NavStoreTest::SetUp();
        // Times and dates in the formats the navigation task sets at start:
        // 12-hour, month/day/year.
        H_DATABASE_bUpdateEverythingU32(FCID_SITF, 3, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_SIDF, 0, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        // The manual clock never moves here: the busy notice's wait for the
        // screen and the pause per item of a bulk share would never end.
        tnavconfirm::s_confirm.pfnWait = nullptr;
        tnavgroupshare::g_pfnPause = nullptr;
        // The page is reset before drawing starts, and then the bitmap is filled with the
        // background.
        ResetPage();
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
        Clear();
        Clicks(); // none from a test before
    }
    void TearDown() override
    {
        Clicks(); // none left for a test after
        ResetPage();
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        NavStoreTest::TearDown();
    }
    // The page is zeroed, and then each id that means "none" is set to NAV_ID_NONE, because zero
    // alone would not mean none.
    static void ResetPage()
    {
        T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        *p = T_NAV_GROUP_PAGE{};
        p->eInputState = STATE_SLEEP;
        p->u16CurrentGroupID = NAV_ID_NONE;
        p->u16ParentGroupID = NAV_ID_NONE;
        p->u16CurrentEditGroupID = NAV_ID_NONE;
        p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
        p->u16HighlightIndex = NAV_ID_NONE;
        T_NAV_GROUP_vSetPageParts(nullptr);
    }
    // Good and bad clicks since the last call.
    static std::pair<bool, bool> Clicks()
    {
        std::pair<bool, bool> c{L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD) != FALSE,
                                L_SEMA_bSignalled(SEMA_KEYCLICK_BAD) != FALSE};
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        return c;
    }
    // A single key-down message; the cursor defaults to position 0.
    static MSG_KEY_CHANGE Key(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE m{};
        m.key = key;
        m.state = KEY_DOWN;
        m.count = 1;
        m.cursor = c;
        return m;
    }

    // The default date is fixed, so any date drawn from a group is the same on every run.
    static U16 NewGroup(const char* name, U16 parent, U32 date = 1500000000)
    {
        GROUP_HEADER g{};
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u16ParentIndex = parent;
        g.u16FirstBodyIndex = NAV_ID_NONE;
        g.u32DateTime = date;
        strncpy(g.sName, name, sizeof g.sName - 1);
        U16 id = T_NAV_GROUP_DATA_nNewGroup(&g);
        EXPECT_NE(id, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(parent, id));
        return id;
    }
    U16 WptIn(U16 group, const char* name, S32 x, S32 y, U8 icon = 5)
    {
        WAYPOINT w = Wpt(name, x, y);
        w.u8Icon = icon;
        U16 s = Add(w);
        EXPECT_NE(s, NAV_ID_NONE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, s));
        return s;
    }
    // Returns the route's group-list id (NAV_ID_ROUTE_BASE plus its slot), not the route slot
    // itself.
    U16 RouteIn(U16 group, const char* name, std::vector<U16> points)
    {
        U16 r = AddRoute(Rte(name, points));
        EXPECT_NE(r, NAV_ID_NONE);
        const U16 id = (U16)(NAV_ID_ROUTE_BASE + r);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, id));
        return id;
    }
    // The page open on a directory, focus and highlight as given.
    static void Show(U16 dir, GROUP_MGR_INPUT_STATE focus = STATE_ITEM_LIST, U16 highlight = 0, U16 depth = 1)
    {
        T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
        // The focus is set before the directory is entered and again after the switch to browse
        // mode. The highlight is set last, so the given values are the ones in force when drawing.
        p->eInputState = focus;
        p->u16CurrentGroupPathDepth = depth;
        T_NAV_GROUP_bEnterDirectory(dir, NAV_ID_NONE);
        T_NAV_GROUP_vSwitchToBrowseMode();
        p->eInputState = focus;
        p->u16HighlightIndex = highlight;
    }

    // Fills all 800 x 480 pixels; 0x0010 is the default background.
    void Clear(COLOR c = 0x0010)
    {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(bmp, x, y) = c;
    }
    void Render()
    {
        WINDOW_SPECIFICATION ws{};
        ws.currentLayer = NAV_GROUP_MAIN_LAYER;
        // This window covers the whole 800 x 480 screen.
        ws.drawWindow = {0, 479, 799, 0};
        T_NAV_GROUP_vRender(bmp, &ws);
    }
    COLOR At(int x, int y) const { return *G_BITMAP_pcolLogical(bmp, x, y); }
    static COLOR Table(U32 i) { return gCOLOR_pcolColorTable[i]; }

    // Rows are written from y=479 down to 0, so the bitmap's top row in y becomes the first row of
    // the PNG.
    std::vector<png_byte> Rgb() const
    {
        std::vector<png_byte> out;
        for (int y = 479; y >= 0; y--)
            for (int x = 0; x < 800; x++) {
                COLOR v = At(x, y);
                // The colour is split as 5-6-5 bits and each part is widened to 8 bits by copying
                // its top bits into the low bits. For example, r=31 gives 248|7=255 and r=16 gives
                // 128|4=132.
                unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                out.push_back((png_byte)((r << 3) | (r >> 2)));
                out.push_back((png_byte)((g << 2) | (g >> 4)));
                out.push_back((png_byte)((b << 3) | (b >> 2)));
            }
        return out;
    }
    void Write(const std::string& path) const
    {
        std::vector<png_byte> rgb = Rgb();
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = 800;
        img.height = 480;
        img.format = PNG_FORMAT_RGB;
        // A stride of 0 lets libpng work out the row length from the width and format.
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
    }
    void ExpectMatchesReference(const std::string& name) const
    {
        std::string here = tsupport::SourceFile(__FILE__);
        // The reference is golden/<name>.png in the directory of this source file.
        const std::string path = here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
        if (const char* dump = getenv("TARROW_TEST_SHOTS"))
            Write(std::string(dump) + "/" + name + ".png");
        // In update mode the drawn page replaces the reference and no comparison is made.
        if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
            Write(path);
            return;
        }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
        // The reference is read back as 8-bit RGB, the same layout that Rgb builds.
        img.format = PNG_FORMAT_RGB;
        std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ(img.width, 800u);
        ASSERT_EQ(img.height, 480u);
        std::vector<png_byte> got = Rgb();
        size_t diff = 0;
        // Counts differing bytes, three per pixel, so one pixel wrong in every channel counts as
        // 3. Any difference fails the test.
        for (size_t i = 0; i < want.size(); i++)
            diff += want[i] != got[i];
        EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
    }
};

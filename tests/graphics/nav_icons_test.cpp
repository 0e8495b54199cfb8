/*
 * Checks the navigation icons that G_NAV_ICONS_vInit prepares: their sizes and 32-bit pixel
 * layout, that a repeated init from several threads keeps the same buffers and bytes, their
 * colours and shapes, and where the drawing functions put them on a gfxtest::Canvas. The fixture
 * runs the init before every test, so each test may read pBitmap directly. Pixels are read as four
 * bytes each, row after row with no padding, with alpha in the fourth byte, and the helpers Alpha,
 * OpaqueCount, Bytes and OpaqueExtent are built on that layout. Drawn results are checked against
 * the icon's own box or against what G_ICON_vPut gives.
 */
#include "gfx_canvas.h"
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"
#include "graphics/g_nav_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using gfxtest::Canvas;

namespace {

// Half a turn in radians, the angle the rotated-draw calls take to turn a piece upside down.
constexpr double kPi = 3.14159265358979323846;

// Pairs an icon with the width and height it must have; the name is what SCOPED_TRACE shows when a
// check fails.
struct Sized {
    const char* name;
    const ICON* icon;
    S32 w, h;
};

// Only icons whose size is fixed; the large waypoint icons are appended in the first test, since
// only a size range is required of them.
std::vector<Sized> FixedSizes()
{
    return {{"Waypoint_dctr_icon", &Waypoint_dctr_icon, 44, 44},
            {"WaypointStart_icon", &WaypointStart_icon, 54, 54},
            {"boat_icon_stationary", &boat_icon_stationary, 50, 50},
            {"boat_icon_no_gps", &boat_icon_no_gps, 50, 50},
            {"boat_icon_0", &boat_icon_0, 50, 50},
            {"boat_icon_0_medium", &boat_icon_0_medium, 50, 50},
            {"boat_icon_0_small", &boat_icon_0_small, 50, 50},
            {"NupBox", &NupBox, 75, 30},
            {"NupArrow", &NupArrow, 46, 46},
            {"PBox_R", &PBox_R, 32, 59},
            {"PBox_L", &PBox_L, 32, 59},
            {"PBox_End_R", &PBox_End_R, 13, 37},
            {"PBox_End_L", &PBox_End_L, 13, 37},
            {"PBox_Middle", &PBox_Middle, 5, 37}};
}

U8 Alpha(const ICON& icon, int x, int y)
{
    // With four bytes a pixel and rows of nWidth pixels, pixel (x, y) starts at 4 * (y * nWidth +
    // x) and its byte 3 is alpha: in a 50-wide icon, (2, 1) reads byte 4 * 52 + 3 = 211.
    return static_cast<const U8*>(icon.pBitmap)[4 * (y * icon.nWidth + x) + 3];
}

// Any non-zero alpha counts, so partly transparent edge pixels count as opaque.
int OpaqueCount(const ICON& icon)
{
    int n = 0;
    for (int y = 0; y < icon.nHeight; y++)
        for (int x = 0; x < icon.nWidth; x++)
            n += Alpha(icon, x, y) != 0;
    return n;
}

// Copies the whole buffer, u32DataBytes long, into a string so that buffers can be compared or put
// in a set by value.
std::string Bytes(const ICON& icon)
{
    const char* p = static_cast<const char*>(icon.pBitmap);
    return std::string(p, p + icon.u32DataBytes);
}

class NavIcons : public ::testing::Test {
protected:
    // Every test starts after an init, so the bitmaps are filled before any icon is read.
    void SetUp() override { G_NAV_ICONS_vInit(); }
};

TEST_F(NavIcons, EveryIconHasItsSizeAndAPicture)
{
    std::vector<Sized> all = FixedSizes();
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++) {
        const ICON& icon = g_NAV_Icons_Large[i];
        // The large icons may differ in size, but only within 24 to 32 pixels each way; their
        // expected size is then taken from the icon itself, so the loop below checks only the
        // rest.
        EXPECT_TRUE(icon.nWidth >= 24 && icon.nWidth <= 32 && icon.nHeight >= 24 && icon.nHeight <= 32) << i;
        all.push_back({"g_NAV_Icons_Large", &icon, icon.nWidth, icon.nHeight});
    }
    for (const Sized& s : all) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.icon->nWidth, s.w);
        EXPECT_EQ(s.icon->nHeight, s.h);
        ASSERT_NE(s.icon->pBitmap, nullptr);
        EXPECT_EQ(s.icon->eCompression, ICON_PNG_IMAGE32);
        // Four bytes a pixel with no row padding: a 44 x 44 icon holds 7744 bytes.
        EXPECT_EQ(s.icon->u32DataBytes, (U32)(s.w * s.h * 4));
        // Some of it shows, and not all of it: the ground stays transparent.
        int opaque = OpaqueCount(*s.icon);
        EXPECT_GT(opaque, 0);
        // PBox_Middle is excused from the transparency check and may be opaque everywhere.
        if (s.icon != &PBox_Middle) {
            EXPECT_LT(opaque, s.w * s.h);
        }
    }
}

TEST_F(NavIcons, InitAgainFromAnyTaskKeepsTheSamePictures)
{
    // The snapshot is taken after the fixture's init and before the concurrent calls, so the later
    // comparison shows whether a repeated init moves or redraws anything.
    std::vector<std::string> before;
    std::vector<const void*> where;
    for (const Sized& s : FixedSizes()) {
        before.push_back(Bytes(*s.icon));
        where.push_back(s.icon->pBitmap);
    }
    // Two threads and this one run the init at the same moment; afterwards every fixed icon must
    // keep both its buffer address and its bytes.
    std::thread a(G_NAV_ICONS_vInit), b(G_NAV_ICONS_vInit);
    G_NAV_ICONS_vInit();
    a.join();
    b.join();
    std::vector<Sized> after = FixedSizes();
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i].icon->pBitmap, where[i]) << after[i].name;
        EXPECT_EQ(Bytes(*after[i].icon), before[i]) << after[i].name;
    }
}

TEST_F(NavIcons, WaypointIconsDifferAndManOverboardIsRed)
{
    std::set<std::string> seen;
    // A byte-identical repeat makes the insert fail, so each large icon must differ from every
    // other.
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++)
        EXPECT_TRUE(seen.insert(Bytes(g_NAV_Icons_Large[i])).second) << "icon " << i << " repeats another";

    // Counts fully opaque pixels whose first byte is over 180 and whose next two are under 60,
    // taking byte 0 as red.
    auto redPixels = [](const ICON& icon) {
        const U8* p = static_cast<const U8*>(icon.pBitmap);
        int n = 0;
        for (int i = 0; i < icon.nWidth * icon.nHeight; i++, p += 4)
            n += p[3] == 255 && p[0] > 180 && p[1] < 60 && p[2] < 60;
        return n;
    };
    // The man-overboard icon needs more than 100 such pixels, and every other large icon has none.
    EXPECT_GT(redPixels(g_NAV_Icons_Large[G_NAV_ICON_MOB]), 100);
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++)
        if (i != G_NAV_ICON_MOB) {
            EXPECT_EQ(redPixels(g_NAV_Icons_Large[i]), 0) << i;
        }
}

// Each icon drawn with the function it is meant for touches only its own box.
TEST_F(NavIcons, DrawingStaysInsideTheIconsBox)
{
    // Which call draws the icon, and so where its box lies relative to the point `at`.
    enum Draw { PUT, TURNED_HALF_ABOUT_ORIGIN, TURNED_ABOUT_CENTRE, IMAGE32_TURNED };
    struct Case {
        const ICON* icon;
        Draw draw;
    };
    std::vector<Case> cases = {{&Waypoint_dctr_icon, PUT},
                               {&WaypointStart_icon, PUT},
                               {&boat_icon_stationary, PUT},
                               {&boat_icon_no_gps, PUT},
                               {&NupBox, PUT},
                               {&PBox_R, PUT},
                               {&PBox_L, PUT},
                               {&PBox_End_R, PUT},
                               {&PBox_End_L, PUT},
                               {&PBox_Middle, PUT},
                               {&PBox_R, TURNED_HALF_ABOUT_ORIGIN},
                               {&PBox_L, TURNED_HALF_ABOUT_ORIGIN},
                               {&NupArrow, TURNED_ABOUT_CENTRE},
                               {&boat_icon_0, IMAGE32_TURNED},
                               {&boat_icon_0_medium, IMAGE32_TURNED},
                               {&boat_icon_0_small, IMAGE32_TURNED},
                               {&boat_icon_no_gps, IMAGE32_TURNED},
                               {&boat_icon_stationary, IMAGE32_TURNED}};
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++)
        cases.push_back({&g_NAV_Icons_Large[i], PUT});

    const POINT at = {100, 90};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "draw " << c.draw << " icon " << c.icon->nWidth << "x" << c.icon->nHeight
                                        << " at " << (const void*)c.icon);
        Canvas canvas(200, 200, 0xC618); // a light grey ground: white edges show too
        S32 w = c.icon->nWidth, h = c.icon->nHeight;
        // For a plain put, `at` is the box's corner with the smallest x and y, so the box covers x
        // 100..100+w-1 and y 90..90+h-1.
        S32 left = at.x, bottom = at.y;
        switch (c.draw) {
        case PUT: G_ICON_vPut(&canvas.bm, c.icon, &at); break;
        case TURNED_HALF_ABOUT_ORIGIN: {
            POINT origin = {0, 0};
            G_ICON_vPutRotatedAngle(&canvas.bm, c.icon, &at, &origin, kPi);
            // Half a turn about the icon's origin sends pixel (x, y) to (at.x - x, at.y - y), so
            // the box runs back from `at`: for PBox_R (32 x 59) left = 100 - 32 + 1 = 69 and
            // bottom = 90 - 59 + 1 = 32.
            left = at.x - w + 1;
            bottom = at.y - h + 1;
            break;
        }
        case TURNED_ABOUT_CENTRE: {
            // With angle 0 about the centre, the icon's pixel (w/2, h/2) lands on `at`: NupArrow
            // (46 x 46) covers x 77..122 and y 67..112.
            POINT centre = {w / 2, h / 2};
            G_ICON_vPutRotatedAngle(&canvas.bm, c.icon, &at, &centre, 0.0);
            left = at.x - w / 2;
            bottom = at.y - h / 2;
            break;
        }
        case IMAGE32_TURNED: {
            // The boat icons go through the IMAGE32 conversion and the image routine, placed about
            // their centre like the arrow above.
            IMAGE32 image = G_NAV_ICONS_sImage32(c.icon);
            POINT centre = {w / 2, h / 2};
            G_IMAGE32_vPutRotated(&canvas.bm, &image, &at, &centre, 0.0);
            left = at.x - w / 2;
            bottom = at.y - h / 2;
            break;
        }
        }
        // An icon that draws nothing fails here just as one that spills outside its box fails
        // below.
        gfxtest::Pixels changed = canvas.Changed();
        EXPECT_FALSE(changed.empty());
        for (const auto& [x, y] : changed) {
            ASSERT_TRUE(x >= left && x < left + w && y >= bottom && y < bottom + h)
                << "pixel (" << x << ", " << y << ") outside the box from (" << left << ", " << bottom << ")";
        }
    }
}

// Rows of the opaque part: lowest, highest, and the widths of both.
struct Extent {
    // bottom and top start at -1 and left at 1000 so that the first opaque pixel sets them; bottom
    // stays -1 for a fully transparent icon.
    int bottom = -1, top = -1, bottomWidth = 0, topWidth = 0, left = 1000, right = -1;
};

// Rows are scanned from y = 0 upward: the first row with an opaque pixel sets bottom and its
// width, each later such row overwrites top, so top ends at the last one; left and right span
// every opaque pixel.
Extent OpaqueExtent(const ICON& icon)
{
    Extent e;
    for (int y = 0; y < icon.nHeight; y++) {
        int n = 0;
        for (int x = 0; x < icon.nWidth; x++)
            if (Alpha(icon, x, y) != 0) {
                n++;
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
            }
        if (n == 0)
            continue;
        if (e.bottom < 0) {
            e.bottom = y;
            e.bottomWidth = n;
        }
        e.top = y;
        e.topWidth = n;
    }
    return e;
}

TEST_F(NavIcons, MovingBoatsPointUpAboutTheCentreLargeToSmall)
{
    const ICON* boats[] = {&boat_icon_0, &boat_icon_0_medium, &boat_icon_0_small};
    int lastLength = 1000;
    for (const ICON* boat : boats) {
        Extent e = OpaqueExtent(*boat);
        ASSERT_GE(e.bottom, 0);
        // The last opaque row must be under half as wide as the first: 4 pixels against 10 passes,
        // 5 against 10 fails.
        EXPECT_LT(e.topWidth * 2, e.bottomWidth) << "the bow is the narrow end, at the top";
        // Turned about (25, 25): the hull is centred there.
        EXPECT_NEAR((e.bottom + e.top + 1) / 2.0, 25.0, 1.0);
        // Adding 1 takes the middle of the opaque columns as a half-open span: columns 10..39 give
        // 25.
        EXPECT_NEAR((e.left + e.right + 1) / 2.0, 25.0, 1.0);
        int length = e.top - e.bottom + 1;
        // The hull length in rows must shrink from large to medium to small; lastLength starts
        // above any 50-row icon.
        EXPECT_LT(length, lastLength);
        lastLength = length;
    }
}

TEST_F(NavIcons, NorthArrowPointsUp)
{
    const U8* p = static_cast<const U8*>(NupArrow.pBitmap);
    int above = 0, below = 0;
    // Strongly red, fully opaque pixels are counted by half: rows at nHeight / 2 and above count
    // as above, the rest as below.
    for (int y = 0; y < NupArrow.nHeight; y++)
        for (int x = 0; x < NupArrow.nWidth; x++, p += 4)
            if (p[3] == 255 && p[0] > 180 && p[1] < 60)
                (y >= NupArrow.nHeight / 2 ? above : below)++;
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
}

// The flag put together as the waypoint drawing does, upright and turned down:
// the bar's middle row runs dark and unbroken from the pointer to the end piece.
TEST_F(NavIcons, FlagPiecesJoinIntoOneBar)
{
    const S32 wR = PBox_R.nWidth, hR = PBox_R.nHeight, wE = PBox_End_R.nWidth, hE = PBox_End_R.nHeight;
    const S32 wM = PBox_Middle.nWidth, middles = 6;
    const POINT P = {20, 80};
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "normal");
        Canvas canvas(200, 160);
        POINT bar;
        if (!down) {
            G_ICON_vPut(&canvas.bm, &PBox_R, &P);
            // Upright, the bar starts at PBox_R's last column and is raised so its top row meets
            // PBox_R's top row: x = 20 + 32 - 1 = 51, y = 80 + 59 - 37 = 102.
            bar = {P.x + wR - 1, P.y + hR - hE};
        } else {
            POINT at = {P.x + wR, P.y}, origin = {0, 0};
            G_ICON_vPutRotatedAngle(&canvas.bm, &PBox_L, &at, &origin, kPi);
            // PBox_L turned half about its origin from (52, 80) covers x 21..52 and y 22..80, so
            // the bar starts one column past it, at x 53, on its lowest row, y 22.
            bar = {P.x + wR + 1, P.y - hR + 1};
        }
        POINT piece = bar;
        // Six middle pieces are laid edge to edge from the bar's start, and the end piece follows
        // at the next position, where piece is left.
        for (int i = 0; i < middles; i++, piece.x += wM)
            G_ICON_vPut(&canvas.bm, &PBox_Middle, &piece);
        G_ICON_vPut(&canvas.bm, &PBox_End_R, &piece);
        // Along the bar's middle row, from ten pixels before its start to four short of the end
        // piece's right edge, each pixel's top five bits must be under 12, that is dark.
        S32 row = bar.y + hE / 2;
        for (S32 x = bar.x - 10; x < piece.x + wE - 4; x++)
            ASSERT_LT(canvas.At(x, row) >> 11, 12) << "gap at x " << x;
        // Nothing of the bar below or above its own rows.
        for (S32 x = bar.x; x < piece.x + wE; x++) {
            // The rows just below and just above the bar's hE rows must still show the canvas
            // background along its whole length.
            EXPECT_EQ(canvas.At(x, bar.y - 1), canvas.background) << x;
            EXPECT_EQ(canvas.At(x, bar.y + hE), canvas.background) << x;
        }
    }
}

} // namespace

namespace {

// The waypoint icons drawn from their runs are the pixels G_ICON_vPut gives
// them, inside the clip and where it cuts them; any other icon is drawn
// plainly.
TEST_F(NavIcons, IconsDrawnFromRunsAreTheirPlainPixels)
{
    // The waypoint icons, PBox_R, boat_icon_0 and every large icon are drawn both ways and must
    // leave identical canvas words.
    std::vector<const ICON*> icons = {&Waypoint_dctr_icon, &WaypointStart_icon, &PBox_R, &boat_icon_0};
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++)
        icons.push_back(&g_NAV_Icons_Large[i]);
    // Places include ones cut by the clip on each side and ones partly off the canvas, such as
    // (-10, 20) and (70, -5).
    const POINT places[] = {{20, 20}, {5, 8}, {-10, 20}, {20, 60}, {70, -5}};
    // Both canvases get the same shading and clip, so any difference comes from the two put calls
    // alone; a shaded ground shows where a transparent pixel was written.
    auto shaded = [] {
        Canvas c(100, 90);
        c.Shade();
        c.Clip(5, 8, 95, 80);
        return c;
    };
    for (size_t k = 0; k < icons.size(); k++)
        for (const POINT& at : places) {
            Canvas want = shaded(), got = shaded();
            G_ICON_vPut(&want.bm, icons[k], &at);
            G_NAV_ICONS_vPut(&got.bm, icons[k], &at);
            ASSERT_EQ(got.words, want.words) << "icon " << k << " at " << at.x << ", " << at.y;
        }
}

} // namespace

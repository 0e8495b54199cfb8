// Label placement of the base map's render items, on items built by hand:
// the box filter, the segment clip, label angles, depth texts, the fit of
// point and line labels, and what the six passes draw and drop.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "chart/u_chart_vantelo_labels.h"
#include "core/h_database.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_string.h"
#include "kernel/l_kernel.h"

namespace {

// Tests the placement and drawing of base-map labels and icons, using render items built by hand
// on a 1024 x 768 bitmap. The fixture fills a three-entry style and font table, and `Run` passes
// the items to `U_CHART_VANTELO_vPlaceAndDrawItems`, then copies the flags that call set back into
// each `Item`. The label filter is a box table shared across calls, so `SetUp` clears it and the
// tests read its boxes back by index. Free-standing tests cover the rectangle test, the segment
// clip, the label angle and the depth texts.
constexpr COLOR kBackground = 0x0000;
constexpr COLOR kText = 0xFFFF;
constexpr COLOR kIconRed = 0xF800;

// The kernel, database, unit conversion and TrueType set-up run once per process, however many
// tests call this or `SetUp`.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
    });
}

struct Canvas {
    std::vector<U32> px;
    BITMAP bmp{};
    Canvas(S32 w, S32 h)
    {
        // Two 16-bit `COLOR` pixels fit in each `U32`, so w*h/2+1 words hold the whole bitmap, all
        // cleared to `kBackground`.
        px.assign((size_t)w * h / 2 + 1, 0);
        bmp.pBuffer = px.data();
        bmp.pixels_wide = bmp.pixels_wide_full_screen = w;
        bmp.pixels_high = bmp.pixels_high_full_screen = h;
        bmp.s32ClipRight = bmp.s32ClipRight_full_screen = w - 1;
        bmp.s32ClipTop = bmp.s32ClipTop_full_screen = h - 1;
        bmp.__u32PixelWidthOfBuffer = (U32)w;
        bmp.__u32PixelHeightOfBuffer = (U32)h;
    }
    // Row 0 of `y` is the bottom of the bitmap: `y` is flipped against the buffer's rows, so
    // `At(x, 0)` reads the last row in memory.
    COLOR At(S32 x, S32 y) const
    {
        return reinterpret_cast<const COLOR*>(px.data())[x + bmp.__u32PixelWidthOfBuffer * (bmp.pixels_high - 1 - y)];
    }
    int Count(COLOR c) const
    {
        int n = 0;
        for (S32 y = 0; y < bmp.pixels_high; ++y)
            for (S32 x = 0; x < bmp.pixels_wide; ++x)
                n += At(x, y) == c;
        return n;
    }
    // Counts every pixel that is not background, whatever its colour.
    int Ink() const { return bmp.pixels_wide * bmp.pixels_high - Count(kBackground); }
};

// One render item with storage of its own.
struct Item {
    std::vector<POINT> pts;
    std::string text;
    float depth = 0;
    VanteloRenderItem it{};
    Item(U32 style, std::vector<POINT> points, const char* label, const float* pDepth = nullptr)
        : pts(std::move(points)), text(label != nullptr ? label : "")
    {
        it.uTextStyleIndex = style;
        it.nPoints = (U32)pts.size();
        it.ptLocationBitmap = pts.empty() ? nullptr : pts.data();
        it.text = label != nullptr ? text.data() : nullptr;
        if (pDepth != nullptr) {
            depth = *pDepth;
            it.depth = &depth;
        }
        it.bRenderThisItem = 1;
    }
};

class VanteloLabels : public ::testing::Test {
protected:
    Canvas canvas{1024, 768};
    NAV_VIEW_INFO nvi{};
    VanteloTextStyle styles[3]{};
    VanteloQuillonTextStyle fonts[3]{};
    VANTELO_LABEL_CONTEXT ctx{};
    std::vector<U8> iconPixels;
    ICON icon{};

    // Styles 0 and 1 have a face and a 19-pixel height; style 2 has none. The context carries
    // metres and shows spot soundings, and single tests change these fields.
    void SetUp() override
    {
        InitOnce();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        nvi.pBitmap = &canvas.bmp;
        for (VanteloTextStyle& s : styles) {
            s.fontFamily = VanteloFontFamilyType_MyriadProRegular;
            s.textColor = kText;
            s.textJustification = VanteloTextJustificationType_Left;
        }
        fonts[0] = {myriad_pro_size14_font_def_ptr, 19};
        fonts[1] = {myriad_pro_bold_size14_font_def_ptr, 19};
        fonts[2] = {nullptr, 0}; // a family without a face
        ctx = {&nvi, styles, fonts, 3, U_METRES, TRUE};
        // A solid 8 x 8 red icon.
        iconPixels.assign(8 * 8 * 4, 0);
        // Bytes 0 and 3 of each four-byte pixel are set to 255, and the tests expect every such
        // pixel to come out as `kIconRed`.
        for (size_t i = 0; i < iconPixels.size(); i += 4) {
            iconPixels[i] = 255;
            iconPixels[i + 3] = 255;
        }
        icon = {iconPixels.data(), nullptr, 8, 8, ICON_PNG_IMAGE32, (U32)iconPixels.size(), 0};
        // The filter table outlives a test, so each test starts from an empty one.
        vResetLabelFilter();
    }
    void TearDown() override { U_WSTRING_vSetUnicodeLanguage(FALSE); }

    int Width(const char* text, int style = 0)
    {
        return (int)G_STRING_u32GetWidth(fonts[style].font, reinterpret_cast<const BYTE*>(text));
    }
    // The library works on one contiguous array, so the items are copied in and the flags it sets
    // are copied back. The filter is cleared on each call: a second `Run` counts only its own
    // boxes.
    void Run(std::vector<Item*> items)
    {
        std::vector<VanteloRenderItem> list;
        for (Item* i : items)
            list.push_back(i->it);
        U_CHART_VANTELO_vPlaceAndDrawItems(&ctx, list.data(), (U32)list.size());
        for (size_t k = 0; k < items.size(); ++k)
            items[k]->it = list[k];
    }
};

// Boxes are {XMin, XMax, YMin, YMax}. The overlap is strict, so boxes that only share an edge
// coordinate, such as XMax 10 against XMin 10, do not intersect. Each case is checked in both
// orders.
TEST(VanteloLabelFilter, BoxesThatOnlyTouchDoNotOverlap)
{
    const struct {
        VanteloLabelRect b;
        BOOLEAN overlap;
    } cases[] = {
        {{10, 20, 0, 10}, FALSE}, // shares the right edge
        {{9, 20, 0, 10}, TRUE},   // one pixel over it
        {{0, 10, 10, 20}, FALSE}, // shares the top edge
        {{0, 10, 9, 20}, TRUE},
        {{-10, 0, 0, 10}, FALSE},
        {{2, 8, 2, 8}, TRUE},     // inside
    };
    const VanteloLabelRect a = {0, 10, 0, 10};
    for (const auto& c : cases) {
        EXPECT_EQ(c.overlap, bRectangleIntesect(&a, &c.b)) << c.b.s32XMin << "," << c.b.s32YMin;
        EXPECT_EQ(c.overlap, bRectangleIntesect(&c.b, &a));
    }
}

TEST(VanteloLabelFilter, AFullTableKeepsNoMoreBoxes)
{
    vResetLabelFilter();
    // The boxes are [2i, 2i+1], one pixel apart, so none of them overlap; adding past the limit
    // stores nothing.
    for (int i = 0; i < VANTELO_LABEL_RECT_COUNT + 5; ++i)
        vAddLabelPosition(i * 2, i * 2 + 1, 0, 1);
    EXPECT_EQ(VANTELO_LABEL_RECT_COUNT, s32LabelFilterCount());
    const VanteloLabelRect late = {2 * VANTELO_LABEL_RECT_COUNT, 2 * VANTELO_LABEL_RECT_COUNT + 1, 0, 1};
    // This is the box the first dropped add would have held, so the filter does not find it.
    EXPECT_FALSE(bCheckLabelPositionInvalid(&late));
    vResetLabelFilter();
    EXPECT_EQ(0, s32LabelFilterCount());
}

TEST(VanteloClip, CohenSutherlandInTwoSteps)
{
    // A result of 0 means the segment was kept and clipped to [0, 1024] x [0, 768], and 1 means it
    // was rejected. The end points are checked only when it was kept.
    const struct {
        int x0, y0, x1, y1;
        int result;
        int ex0, ey0, ex1, ey1;
    } cases[] = {
        {-10, -10, 2000, 2000, 0, 0, 0, 768, 768},
        // Two moves and no further test: the end stays right of the bitmap.
        {-100, 900, 1200, -100, 0, 71, 768, 1069, 0},
        {-50, 100, -10, 700, 1, -50, 100, -10, 700},
        {10, 10, 1024, 768, 0, 10, 10, 1024, 768}, // edges are inside
        {100, 800, 200, 900, 1, 100, 800, 200, 900},
    };
    for (const auto& c : cases) {
        int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        EXPECT_EQ(c.result, s32ClipLine(&x0, &y0, &x1, &y1, 1024, 768)) << c.x0 << "," << c.y0;
        if (c.result == 0) {
            EXPECT_EQ((std::vector<int>{c.ex0, c.ey0, c.ex1, c.ey1}), (std::vector<int>{x0, y0, x1, y1}));
        }
    }
}

TEST(VanteloClip, FarSegmentsDoNotOverflow)
{
    // Each difference is 4e9, beyond the range of `S32`, so this checks that the clip still lands
    // on (0, 0) and (768, 768) with no wrap.
    int x0 = -2000000000, y0 = -2000000000, x1 = 2000000000, y1 = 2000000000;
    EXPECT_EQ(0, s32ClipLine(&x0, &y0, &x1, &y1, 1024, 768));
    EXPECT_EQ(0, x0);
    EXPECT_EQ(0, y0);
    EXPECT_EQ(768, x1);
    EXPECT_EQ(768, y1);
}

TEST(VanteloAngle, TextNeverReadsUpsideDown)
{
    // A direction and its reverse give one angle. Vertical segments always give -90, and the angle
    // is positive when dx and dy share a sign.
    const struct {
        int dx, dy;
        double angle;
    } cases[] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, -90}, {0, -10, -90}, {10, 10, 45}, {-10, -10, 45}, {10, -10, -45},
                 {-10, 10, -45}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.angle, dVanteloLabelAngle(c.dx, c.dy), 1e-9) << c.dx << "," << c.dy;
}

TEST(VanteloDepthText, SoundingsWholePartAndSmallTenths)
{
    InitOnce();
    const double feetPerMetre = dConvertFromInternal(1.0, D_DEPTH, U_FEET);
    // When the tenths round to 0 or the unit is feet, `tenths` is left empty. Feet keep only the
    // truncated whole part: 12.99 ft gives "12". Zero, negative and NaN depths return FALSE with
    // both texts empty.
    const struct {
        float depth;
        UNIT_TYPE unit;
        BOOLEAN shown;
        const char* whole;
        const char* tenths;
    } cases[] = {
        {3.96f, U_METRES, TRUE, "4", ""},
        {3.94f, U_METRES, TRUE, "3", "9"},
        {150.0f, U_METRES, TRUE, "150", ""},
        {100.04f, U_METRES, TRUE, "100", ""},
        {0.0f, U_METRES, FALSE, "", ""},
        {-2.5f, U_METRES, FALSE, "", ""},
        {(float)(12.99 / feetPerMetre), U_FEET, TRUE, "12", ""},
        {(float)(7.5 / feetPerMetre), U_FEET, TRUE, "7", ""},
        {NAN, U_METRES, FALSE, "", ""},
    };
    for (const auto& c : cases) {
        char whole[24], tenths[4];
        EXPECT_EQ(c.shown, bVanteloSoundingText(c.depth, c.unit, whole, sizeof whole, tenths, sizeof tenths))
            << c.depth;
        EXPECT_STREQ(c.whole, whole) << c.depth;
        EXPECT_STREQ(c.tenths, tenths) << c.depth;
    }
}

TEST(VanteloDepthText, ContourValues)
{
    InitOnce();
    const double feetPerMetre = dConvertFromInternal(1.0, D_DEPTH, U_FEET);
    // Metres keep one decimal, as in 12.5, but 150.7 is cut to "150"; feet are truncated, as 20.7
    // ft gives "20". Zero is not shown.
    const struct {
        float depth;
        UNIT_TYPE unit;
        BOOLEAN shown;
        const char* text;
    } cases[] = {
        {10.0f, U_METRES, TRUE, "10"},
        {12.5f, U_METRES, TRUE, "12.5"},
        {150.7f, U_METRES, TRUE, "150"},
        {0.0f, U_METRES, FALSE, ""},
        // 9.9995 ft shows 10 because of the 0.001 added in feet.
        {(float)(9.9995 / feetPerMetre), U_FEET, TRUE, "10"},
        {(float)(20.7 / feetPerMetre), U_FEET, TRUE, "20"},
    };
    for (const auto& c : cases) {
        char text[32];
        EXPECT_EQ(c.shown, bVanteloContourText(c.depth, c.unit, text, sizeof text)) << c.depth;
        EXPECT_STREQ(c.text, text) << c.depth;
    }
}

TEST_F(VanteloLabels, PointLabelsThatShareAnEdgeBothFitOnePixelMoreDropsTheLater)
{
    // With a box [x-3, x+w], b's XMin is 100+w-overlap. At overlap 0 it equals a's XMax and both
    // fit; at 1 they overlap and b is dropped and stores no box.
    const int w = Width("Harbour");
    for (int overlap : {0, 1}) {
        // The box is [x - 3, x + w]: the second one starts where the first ends.
        Item a(0, {{100, 300}}, "Harbour");
        Item b(0, {{100 + w + 3 - overlap, 300}}, "Harbour");
        Run({&a, &b});
        EXPECT_EQ(0, a.it.bTextDecluttered) << overlap;
        EXPECT_EQ(overlap, b.it.bTextDecluttered) << overlap;
        EXPECT_EQ(overlap ? 1 : 2, s32LabelFilterCount());
    }
}

TEST_F(VanteloLabels, AnchorOnTheRightEdgeIsPlacedOnePixelFurtherIsDropped)
{
    // Only the anchor is tested against [0, 1024]: "Pier" at x = 1024 runs off the bitmap yet is
    // kept, and 1025 or -1 is dropped.
    const struct {
        S32 x;
        int dropped;
    } cases[] = {{1024, 0}, {1025, 1}, {0, 0}, {-1, 1}};
    for (const auto& c : cases) {
        Item a(0, {{c.x, 200}}, "Pier");
        Run({&a});
        EXPECT_EQ(c.dropped, a.it.bTextDecluttered) << c.x;
        EXPECT_EQ(c.dropped ? 0 : 1, s32LabelFilterCount()) << c.x;
    }
}

TEST_F(VanteloLabels, JustificationAndOffsetsMoveThePointBox)
{
    const int w = Width("Cape");
    const int fh = 19;
    // The text's top-left `(xt, yt)` is the anchor moved by the justification and offsets and
    // raised by half the 19-pixel font height. With fh/2 = 9 and the anchor at y 400, Left gives
    // yt = 391. The box adds 3 pixels before `xt` and `yt` and none after.
    const struct {
        VanteloTextJustificationType just;
        S8 h, v;
        int xt, yt;
    } cases[] = {
        {VanteloTextJustificationType_Left, 0, 0, 500, 400 - fh / 2},
        {VanteloTextJustificationType_Right, 0, 0, 500 - w, 400 - fh / 2},
        {VanteloTextJustificationType_Center, 5, -4, 500 - w / 2 + 5, 400 - 4 - fh / 2},
    };
    for (const auto& c : cases) {
        styles[0].textJustification = c.just;
        styles[0].horizontalOffset = c.h;
        styles[0].verticalOffset = c.v;
        Item a(0, {{500, 400}}, "Cape");
        Run({&a});
        VanteloLabelRect box;
        ASSERT_TRUE(bGetLabelPosition(0, &box));
        EXPECT_EQ(c.xt - 3, box.s32XMin);
        EXPECT_EQ(c.xt + w, box.s32XMax);
        EXPECT_EQ(c.yt - 3, box.s32YMin);
        EXPECT_EQ(c.yt + fh, box.s32YMax);
    }
}

TEST_F(VanteloLabels, LineLabelsSitOnTheMiddleOfTheWholeSegment)
{
    // Each half box is half the text width plus 2 across and half the height plus 2 either side of
    // the centre: with fh 19, hh is 11.
    const int w = Width("River");
    const int hw = w / 2 + 2, hh = 19 / 2 + 2;
    Item outside(0, {{-300, 100}, {-20, 100}}, "River");
    Item crossing(0, {{-200, 300}, {400, 300}}, "River");
    // The first segment lies left of x = 0 and is clipped away; the second fits and offers two
    // boxes, left then right.
    Run({&outside, &crossing});
    EXPECT_EQ(1, outside.it.bTextDecluttered);
    EXPECT_EQ(0, crossing.it.bTextDecluttered);
    ASSERT_EQ(2, s32LabelFilterCount());
    VanteloLabelRect left, right;
    ASSERT_TRUE(bGetLabelPosition(0, &left));
    ASSERT_TRUE(bGetLabelPosition(1, &right));
    // Centre (100, 300), not the visible part's (200, 300).
    EXPECT_EQ(100 - hw, left.s32XMin);
    EXPECT_EQ(100, left.s32XMax);
    EXPECT_EQ(100, right.s32XMin);
    EXPECT_EQ(100 + hw, right.s32XMax);
    EXPECT_EQ(300 - hh, left.s32YMin);
    EXPECT_EQ(300 + hh, right.s32YMax);
}

TEST_F(VanteloLabels, ASlantedLabelTakesTwoHalfBoxes)
{
    // A rising segment gives two boxes that meet near the centre, stepped so the left one sits
    // lower.
    Item slant(0, {{100, 100}, {500, 500}}, "Channel");
    Run({&slant});
    ASSERT_EQ(2, s32LabelFilterCount());
    VanteloLabelRect left, right;
    bGetLabelPosition(0, &left);
    bGetLabelPosition(1, &right);
    // The halves meet about the centre (300, 300); a label crossing only the
    // empty corners of the pair would still fit.
    EXPECT_LT(left.s32XMin, 300);
    EXPECT_GT(right.s32XMax, 300);
    EXPECT_LT(left.s32YMin, right.s32YMin);
    // The "x" sits near the right box's far edge and the left box's low edge, in neither box.
    Item corner(0, {{right.s32XMax - 2, left.s32YMin + 2}}, "x");
    Run({&slant, &corner});
    EXPECT_EQ(0, corner.it.bTextDecluttered);
}

TEST_F(VanteloLabels, LinkedItemWhoseTextDoesNotFitShowsNeitherTextNorIcon)
{
    // The anchor 2 pixels from the first label makes the boxes overlap. Because text and icon are
    // linked, dropping the text drops the icon too, though the item is still marked rendered.
    Item first(0, {{300, 300}}, "Marina");
    Item linked(0, {{302, 300}}, "Marina");
    linked.it.icon = &icon;
    linked.it.bLinkTextAndIcon = 1;
    Run({&first, &linked});
    EXPECT_EQ(1, linked.it.bTextDecluttered);
    EXPECT_EQ(1, linked.it.bIconDecluttered);
    EXPECT_EQ(1, linked.it.bItemRendered);
    EXPECT_EQ(0, canvas.Count(kIconRed));
}

TEST_F(VanteloLabels, LinkedItemThatFitsDrawsIconAndText)
{
    styles[0].horizontalOffset = 20; // the text clear of the icon
    Item linked(0, {{300, 300}}, "Marina");
    linked.it.icon = &icon;
    linked.it.bLinkTextAndIcon = 1;
    Run({&linked});
    EXPECT_EQ(1, linked.it.bItemRendered);
    // All 64 pixels of the 8 x 8 icon are drawn.
    EXPECT_EQ(64, canvas.Count(kIconRed));
    // The icon hangs below its anchor.
    EXPECT_EQ(kIconRed, canvas.At(300, 299));
    EXPECT_GT(canvas.Count(kText), 0);
}

TEST_F(VanteloLabels, UnlinkedIconIsDrawnEvenOverALabel)
{
    Item label(0, {{300, 300}}, "Lighthouse");
    // Style 0xFFFFFFFF is outside the table, and with no label this item is only an icon, which is
    // drawn although it covers the label's box. The label, placed first, is kept.
    Item free(0xFFFFFFFF, {{310, 305}}, nullptr);
    free.it.icon = &icon;
    POINT offset = {0, 0};
    free.it.ptOffsetInPixel = &offset;
    Run({&label, &free});
    EXPECT_EQ(0, free.it.bIconDecluttered);
    EXPECT_GT(canvas.Count(kIconRed), 0);
    EXPECT_EQ(0, label.it.bTextDecluttered);
}

TEST_F(VanteloLabels, IconOffsetMovesTheIcon)
{
    Item free(0xFFFFFFFF, {{100, 100}}, nullptr);
    free.it.icon = &icon;
    // The x offset moves the icon right and the y offset moves it down.
    POINT offset = {5, 3};
    free.it.ptOffsetInPixel = &offset;
    Run({&free});
    // Lower-left at (105, 100 - 8 - 3): rows 89 to 96.
    EXPECT_EQ(kIconRed, canvas.At(105, 89));
    EXPECT_EQ(kIconRed, canvas.At(112, 96));
    EXPECT_NE(kIconRed, canvas.At(104, 89));
    EXPECT_NE(kIconRed, canvas.At(105, 97));
}

TEST_F(VanteloLabels, SoundingsReserveTheirBoxesAndDrawOnlyWhenShown)
{
    const float d = 3.94f;
    // A fresh canvas each pass makes `Ink` count only this pass. A hidden sounding neither draws
    // nor reserves a box, so the "Shoal" label on the same anchor fits; a shown one takes the
    // place first.
    for (BOOLEAN shown : {FALSE, TRUE}) {
        Canvas fresh(1024, 768);
        nvi.pBitmap = &fresh.bmp;
        ctx.bSpotSoundingVisible = shown;
        Item sounding(0, {{400, 400}}, nullptr, &d);
        Run({&sounding});
        EXPECT_EQ(shown ? 1 : 0, s32LabelFilterCount()) << (int)shown;
        EXPECT_EQ(shown, fresh.Ink() > 0) << (int)shown;
        Item label(0, {{400, 400}}, "Shoal"); // on top of the sounding
        Run({&sounding, &label});
        EXPECT_EQ(shown ? 1 : 0, label.it.bTextDecluttered) << (int)shown;
    }
}

TEST_F(VanteloLabels, SoundingBoxIsWholePartAndSmallTenths)
{
    const float d = 3.94f;
    Item sounding(0, {{400, 400}}, nullptr, &d);
    Run({&sounding});
    // The box is as wide as the whole part in the style font plus the tenths in the 9-point bold
    // face. It is centred on the anchor and 19 high, with no margin.
    const int W = Width("3") + (int)G_STRING_u32GetWidth(myriad_pro_bold_size9_font_def_ptr,
                                                          reinterpret_cast<const BYTE*>("9"));
    VanteloLabelRect box;
    ASSERT_TRUE(bGetLabelPosition(0, &box));
    EXPECT_EQ(400 - W / 2, box.s32XMin);
    EXPECT_EQ(400 - W / 2 + W, box.s32XMax);
    EXPECT_EQ(400 - 19 / 2, box.s32YMin);
    EXPECT_EQ(400 - 19 / 2 + 19, box.s32YMax);
}

TEST_F(VanteloLabels, ContourValuesFitAndDraw)
{
    // A zero depth shows no value, so the dry line offers no boxes and both stored boxes are the
    // contour's halves about its centre (350, 200).
    const float metres = 10.0f, none = 0.0f;
    Item contour(0, {{100, 200}, {600, 200}}, nullptr, &metres);
    Item dry(0, {{100, 500}, {600, 500}}, nullptr, &none);
    Run({&contour, &dry});
    EXPECT_EQ(0, contour.it.bTextDecluttered);
    EXPECT_EQ(1, dry.it.bTextDecluttered);
    EXPECT_EQ(2, s32LabelFilterCount());
    VanteloLabelRect left, right;
    bGetLabelPosition(0, &left);
    bGetLabelPosition(1, &right);
    const int w = Width("10");
    EXPECT_EQ(350 - w / 2, left.s32XMin); // no margin round contour values
    EXPECT_EQ(350 + w / 2, right.s32XMax);
    EXPECT_GT(canvas.Ink(), 0);
}

TEST_F(VanteloLabels, BadStyleIndexIsReportedAndNotDrawn)
{
    // Style 7 is past the 3-entry table; nothing is drawn and no box is stored.
    Item bad(7, {{300, 300}}, "Nowhere");
    testing::internal::CaptureStderr();
    Run({&bad});
    const std::string err = testing::internal::GetCapturedStderr();
    // Once when fitting, once when the texts are drawn.
    EXPECT_EQ("ERROR: bad text table index 7\nERROR: bad text table index 7\n", err);
    EXPECT_EQ(0, canvas.Ink());
    EXPECT_EQ(0, s32LabelFilterCount());
}

TEST_F(VanteloLabels, StyleWithoutAFaceIsSkipped)
{
    // Style 2 has no face: the linked icon goes with the text, and the sounding in that style
    // draws nothing either.
    Item faceless(2, {{300, 300}}, "Bay");
    faceless.it.icon = &icon;
    faceless.it.bLinkTextAndIcon = 1;
    const float d = 5.0f;
    Item sounding(2, {{500, 300}}, nullptr, &d);
    Run({&faceless, &sounding});
    EXPECT_EQ(1, faceless.it.bTextDecluttered);
    EXPECT_EQ(0, canvas.Ink());
    EXPECT_EQ(0, s32LabelFilterCount());
}

TEST_F(VanteloLabels, UpperCaseChangesOnlyTheShownCopy)
{
    // The lower-case text in style 1 is measured and drawn in capitals, while the item's own
    // `text` keeps its case. The box width less the 3-pixel margin matches the bold "BAY".
    styles[1].upperCase = 1;
    Item lower(1, {{100, 100}}, "bay");
    Item upper(0, {{100, 400}}, "BAY");
    Run({&lower, &upper});
    EXPECT_STREQ("bay", lower.it.text);
    VanteloLabelRect a, b;
    bGetLabelPosition(0, &a);
    bGetLabelPosition(1, &b);
    // Same width as the capitals in the bold face.
    EXPECT_EQ(Width("BAY", 1), a.s32XMax - a.s32XMin - 3);
}

TEST_F(VanteloLabels, TextsWithHighBytesNeverFit)
{
    // A byte above 0x7F makes both the point and the line label fail to fit, and nothing is drawn.
    Item point(0, {{100, 100}}, "Caf\xe9");
    Item line(0, {{100, 300}, {400, 300}}, "Caf\xe9");
    Run({&point, &line});
    EXPECT_EQ(1, point.it.bTextDecluttered);
    EXPECT_EQ(1, line.it.bTextDecluttered);
    EXPECT_EQ(0, canvas.Ink());
}

TEST_F(VanteloLabels, AFullFilterStillDrawsTheLabelsThatOfferedBoxes)
{
    vResetLabelFilter();
    // The boxes all lie off the bitmap, so none overlap the late label; they only fill the table.
    for (int i = 0; i < VANTELO_LABEL_RECT_COUNT; ++i)
        vAddLabelPosition(-100 - i, -99 - i, -100, -99);
    Item late(0, {{500, 500}}, "Late");
    // The fit still succeeds when its box cannot be stored, and drawing then happens in a separate
    // call.
    EXPECT_TRUE(bDrawTextAtPoint(&ctx, &late.it));
    EXPECT_EQ(VANTELO_LABEL_RECT_COUNT, s32LabelFilterCount());
    vDrawTextAtPoint(&ctx, &late.it);
    EXPECT_GT(canvas.Count(kText), 0);
}

TEST_F(VanteloLabels, WideLanguageMeasuresInTheUnicodeFace)
{
    // The box is measured on the text as two bytes per character, high byte 0, while the item
    // keeps its 8-bit text.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    fonts[0] = {arialuni_size14_font_def_ptr, 19};
    Item label(0, {{100, 100}}, "Port");
    Run({&label});
    EXPECT_EQ(0, label.it.bTextDecluttered);
    char wide[16] = {0, 'P', 0, 'o', 0, 'r', 0, 't', 0, 0};
    const int w = (int)G_STRING_u32GetWidth(arialuni_size14_font_def_ptr, reinterpret_cast<const BYTE*>(wide));
    ASSERT_GT(w, 0);
    VanteloLabelRect box;
    bGetLabelPosition(0, &box);
    EXPECT_EQ(w, box.s32XMax - box.s32XMin - 3);
    EXPECT_STREQ("Port", label.it.text);
}

// Rotated labels are drawn from the 8-bit copy; in a wide-text language the
// whole label still comes out, not the part an 8-bit text read as wide covers.
TEST_F(VanteloLabels, WideLanguageLineLabelsComeOutWhole)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    fonts[0] = {arialuni_size14_font_def_ptr, 19};
    Item line(0, {{100, 300}, {900, 300}}, "MAIN ROAD");
    Run({&line});
    ASSERT_EQ(0, line.it.bTextDecluttered);
    char wide[64] = {};
    const char* text = "MAIN ROAD";
    for (size_t i = 0; text[i] != 0; ++i)
        wide[2 * i + 1] = text[i];
    const int w = (int)G_STRING_u32GetWidth(arialuni_size14_font_def_ptr, reinterpret_cast<const BYTE*>(wide));
    // The horizontal extent of all non-background pixels must lie between 80% of the wide width
    // and that width plus 10.
    int minX = 1 << 30, maxX = -1;
    for (S32 y = 0; y < 768; ++y)
        for (S32 x = 0; x < 1024; ++x)
            if (canvas.At(x, y) != kBackground) {
                minX = std::min(minX, (int)x);
                maxX = std::max(maxX, (int)x);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(maxX - minX, w * 8 / 10) << w;
    EXPECT_LT(maxX - minX, w + 10) << w;
}

} // namespace

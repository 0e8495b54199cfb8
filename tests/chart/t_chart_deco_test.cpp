// Chart decorations drawn into a small page: scale bars, status lines and the
// latitude/longitude grid with its spacing tables and line colours.
#include <gtest/gtest.h>

#include <mutex>

#include "chart/t_chart_deco.h"
#include "chart/t_chart_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "t_chart_state_support.h"

namespace {

constexpr S32 W = 320;
constexpr S32 H = 240;

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
    });
}

SCALE_BAR_LENGTHS s_lengths;
const SCALE_BAR_LENGTHS* Lengths(S32) { return &s_lengths; }
S32 s_boxWidth = 0;
S32 s_boxRows[2] = {0, 0};
S32 BoxWidth(S32 nMinY, S32 nMaxY)
{
    s_boxRows[0] = nMinY;
    s_boxRows[1] = nMaxY;
    return s_boxWidth;
}

class Deco : public ::testing::Test {
protected:
    U32 buf[W * H / 2];
    BITMAP bmp;
    NAV_VIEW_INFO nvi{};
    COLOR* ct = gCOLOR_pcolColorTable;
    COLOR saved[256];

    void SetUp() override
    {
        InitOnce();
        T_CHART_vResetStateForTest();
        T_CHART_vSetServices(nullptr);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        G_BUFFERS_pCreateBitmap(W, H, &bmp, buf);
        memset(buf, 0, sizeof buf);
        // Distinct colours for everything these drawings use; the table is
        // the program's, so TearDown puts the unit's colours back.
        memcpy(saved, ct, sizeof saved);
        for (U32 i : {35u, 104u, 105u, 128u, 238u, 148u + 16u, 148u + 17u, 148u + 18u, 148u + 24u})
            ct[i] = (COLOR)(0x0800u + i);
        gr_SetColorPalette(ct + 148);
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, W, H, buf);
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.CenterOffset = {W / 2, H / 2};
        nvi.nWindowWidth = W;
        nvi.nWindowHeight = H;
        H_DATABASE_vDeleteEntry(FCID_SDTM);
    }
    void TearDown() override { memcpy(ct, saved, sizeof saved); }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(&bmp, x, y); }
    S32 CountInColumn(S32 x, COLOR c) const
    {
        S32 n = 0;
        for (S32 y = 0; y < H; y++)
            n += At(x, y) == c;
        return n;
    }
    S32 CountInRow(S32 y, COLOR c) const
    {
        S32 n = 0;
        for (S32 x = 0; x < W; x++)
            n += At(x, y) == c;
        return n;
    }
    void InstallScaleBar(U32 nMeters)
    {
        T_CHART_SERVICES s{};
        s.nav.pfnGetScaleBarLengths = Lengths;
        s.info.pfnBoxWidthTrackChartView = BoxWidth;
        T_CHART_vSetServices(&s);
        s_lengths = {"200", nullptr, nullptr, &Percent, nMeters};
    }
    // The bar length the scale-bar rule gives for the view.
    S32 BarLength(U32 nMeters) const
    {
        const U64 b = (((U64)nMeters * (U64)nvi.nPixelsPerMMM + 512) >> 10) * U_NAV_u16ScalingMMPerKm(nvi.ptCenterMM.y) +
                      0x80000u;
        return (S32)(b >> 20);
    }
};

TEST(DecoTables, LineColourByDegrees)
{
    struct {
        double deg;
        S32 colour;
    } cases[] = {
        {45.0, 16},   {45.5, 17},    {45.504, 18}, {-45.0, 16},     {45.0001, 16}, {44.9999, 16},
        {45.25, 17},  {45.2501, 17}, {45.26, 18},  {-120.75, 17},   {0.0, 16},     {179.9999, 16},
        {10.0 + 1.0 / 60.0 + 1.0 / 7000.0, 18},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.colour, T_CHART_s32LatLonLineColor(c.deg)) << c.deg;
}

TEST(DecoTables, SpacingByScaleAndCartography)
{
    constexpr double S = 1.0 / 3600.0, M = 1.0 / 60.0;
    struct {
        S32 scale;
        double cart;
        double plain;
    } cases[] = {
        {8, 1 * S, 0.5 * S}, {10, 3 * S, 1 * S},  {13, 30 * S, 10 * S}, {14, 1 * M, 15 * S},
        {16, 3 * M, 1 * M},  {19, 30 * M, 10 * M}, {20, 1, 15 * M},     {21, 2, 30 * M},
        {22, 3, 1},          {25, 30, 10},
        // Outside 8..25 the nearest entry.
        {5, 1 * S, 0.5 * S}, {30, 30, 10},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.cart, T_CHART_dLatLonLineSpacing(c.scale, TRUE)) << c.scale;
        EXPECT_DOUBLE_EQ(c.plain, T_CHART_dLatLonLineSpacing(c.scale, FALSE)) << c.scale;
    }
}

TEST_F(Deco, ScaleBarOnTheLeftHasTheRuleLengthAndItsTicks)
{
    nvi.nPixelsPerMMM = 1 << 12;
    nvi.ptCenterMM = {0, 0};
    InstallScaleBar(20000);
    const S32 L = BarLength(20000);
    ASSERT_GT(L, 20);
    ASSERT_LT(L, H - 20);
    const S32 y = 120, y0 = y - (S32)(((((U64)20000 * nvi.nPixelsPerMMM + 512) >> 10) *
                                           U_NAV_u16ScalingMMPerKm(0) + 0x80000u) >> 21);
    T_CHART_vRenderChartScale(&nvi, 10, y, myriad_pro_bold_size14_font_def_ptr);
    // Two-pixel line: entry 104 at x, 105 right of it, both L - 2 long (label box lies right of x + 4).
    EXPECT_EQ(L - 2, CountInColumn(10, ct[104]));
    EXPECT_EQ(ct[104], At(10, y0 + 1));
    EXPECT_EQ(ct[104], At(10, y0 + L - 2));
    EXPECT_EQ(ct[105], At(11, y0 + 2));
    // End ticks five pixels long, paired 104/105.
    for (S32 x = 11; x <= 15; x++) {
        EXPECT_EQ(ct[104], At(x, y0)) << x;
        EXPECT_EQ(ct[104], At(x, y0 + L - 1)) << x;
    }
    EXPECT_EQ(ct[104], At(12, y0 + L - 1));
    EXPECT_EQ(ct[105], At(12, y0 + L - 2));
    // The label box in entry 238 right of the bar.
    EXPECT_EQ(ct[238], At(15, y));
    // Nothing left of the translucent backing.
    EXPECT_EQ(0, CountInColumn(8, ct[104]) + CountInColumn(8, ct[105]));
}

TEST_F(Deco, ScaleBarOnTheRightIsTheMirrorImage)
{
    nvi.nPixelsPerMMM = 1 << 12;
    InstallScaleBar(20000);
    const S32 L = BarLength(20000);
    T_CHART_vRenderChartScaleOnRight(&nvi, W - 3, 120, myriad_pro_bold_size14_font_def_ptr);
    EXPECT_EQ(L - 2, CountInColumn(W - 3, ct[104]));
    EXPECT_EQ(L - 2, CountInColumn(W - 4, ct[105]));
    EXPECT_EQ(0, CountInColumn(W - 1, ct[104]));
    const S32 w = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)"200%");
    EXPECT_EQ(ct[238], At(W - 3 - w - 11, 120));
    EXPECT_NE(ct[238], At(W - 3 - w - 12, 120));
}

// In a Unicode language the digits join the wide unit text: the label box is
// as wide as "200sm" in the wide face and holds its text (it was an empty
// box, a narrow label read as wide).
TEST_F(Deco, ScaleLabelInAUnicodeLanguageIsTheWholeWideText)
{
    nvi.nPixelsPerMMM = 1 << 12;
    InstallScaleBar(20000);
    s_lengths.sUnits = &sm;
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    const FONT_DEF* f = arialuni_size14_font_def_ptr;
    char wide[32] = {};
    U_WSTRING_vAscii2Unicode(wide, "200sm", 0, TRUE);
    const S32 w = (S32)G_STRING_u32GetWidth(f, (const BYTE*)wide);
    ASSERT_GT(w, 20);
    T_CHART_vRenderChartScaleOnRight(&nvi, W - 3, 120, f);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    const S32 left = W - 3 - w - 11, h = (S32)G_FONTS_u32GetCoreHeight(f);
    EXPECT_EQ(ct[238], At(left, 120));
    EXPECT_NE(ct[238], At(left - 1, 120));
    S32 text = 0;
    for (S32 y = 120 - h / 2 - 1; y < 120 + h / 2; y++)
        for (S32 x = left; x < left + w + 8; x++)
            text += At(x, y) == ct[35];
    EXPECT_GT(text, 3 * h) << "the label's letters are drawn";
}

TEST_F(Deco, ScaleBarMovesBesideTheDataBoxesOnlyLeftOf160)
{
    nvi.nPixelsPerMMM = 1 << 12;
    InstallScaleBar(20000);
    const S32 L = BarLength(20000);
    T_CHART_pState()->eDataBoxOption = DATA_BOXES_ON;
    s_boxWidth = 100;
    struct {
        S32 x;
        S32 drawnAt;
    } cases[] = {{10, 110}, {160, 160}};
    for (auto& c : cases) {
        memset(buf, 0, sizeof buf);
        T_CHART_vRenderChartScale(&nvi, c.x, 120, myriad_pro_bold_size14_font_def_ptr);
        EXPECT_EQ(L - 2, CountInColumn(c.drawnAt, ct[104])) << c.x;
    }
    // The column is asked about the rows the bar takes, a row either side.
    EXPECT_EQ(s_boxRows[1] - s_boxRows[0], L + 2);
}

TEST_F(Deco, ScaleBarNeedsLengthsAndAScale)
{
    nvi.nPixelsPerMMM = 1 << 12;
    T_CHART_vRenderChartScale(&nvi, 10, 120, myriad_pro_bold_size14_font_def_ptr); // no lengths service
    InstallScaleBar(20000);
    nvi.nPixelsPerMMM = 0;
    T_CHART_vRenderChartScale(&nvi, 10, 120, myriad_pro_bold_size14_font_def_ptr);
    for (U32 i = 0; i < W * H / 2; i++)
        ASSERT_EQ(0u, buf[i]);
}

TEST_F(Deco, StatusLinesStackFromTheTopRight)
{
    WINDOW_SPECIFICATION ws{};
    ws.drawWindow = {0, H - 1, W - 1, 0};
    const S32 fh = (S32)G_FONTS_u32GetHeight(myriad_pro_bold_size14_font_def_ptr);
    T_CHART_vDrawUpperRightStrings(&bmp, &ws, W, &Map_Offset_Active, nullptr, &Overzoom);
    // Two boxes: right edge at W - 4 + 4, first line's box from H - fh, second below it.
    const S32 w1 = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)"Map Offset Active");
    EXPECT_EQ(ct[238], At(W - 4 - w1 - 4, H - fh));
    EXPECT_NE(ct[238], At(W - 4 - w1 - 5, H - fh));
    const S32 w2 = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)"Overzoom");
    EXPECT_EQ(ct[238], At(W - 4 - w2 - 4, H - 2 * fh));
    EXPECT_NE(ct[238], At(W - 4 - w2 - 4, H - 2 * fh - 1));
    EXPECT_EQ(ct[238], At(W - 1, H - 1));
    EXPECT_NE(ct[238], At(W - 1, H - 3 * fh));
}

TEST_F(Deco, StatusLinesHideBehindThePopUpChart)
{
    WINDOW_SPECIFICATION ws{};
    ws.drawWindow = {0, H - 1, W - 1, 0};
    T_CHART_pState()->bHasChartInPopupWindow = TRUE;
    T_CHART_vDrawUpperRightStrings(&bmp, &ws, W, &No_Chart, nullptr, nullptr);
    T_CHART_pState()->bHasChartInPopupWindow = FALSE;
    T_CHART_vDrawUpperRightStrings(&bmp, &ws, W, nullptr, nullptr, nullptr);
    for (U32 i = 0; i < W * H / 2; i++)
        ASSERT_EQ(0u, buf[i]);
}

TEST_F(Deco, GridLinesThroughTheCentreTakeTheirDegreeColours)
{
    // Centre on 45 N 10 E at scale 19 (30-minute cartography spacing): the centre row is a
    // whole degree of latitude, the centre column a whole degree of longitude.
    POSITION c = {45.0, 10.0};
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&c, &nvi.ptCenterMM)));
    nvi.nChartScale = 19;
    nvi.nPixelsPerMMM = 1 << 10; // about 1 pixel per km
    T_CHART_vRenderLatLonLines(&nvi, TRUE);
    const COLOR deg = ct[148 + 16], min = ct[148 + 17];
    EXPECT_GT(CountInRow(H / 2, deg), W - 4);
    EXPECT_GT(CountInColumn(W / 2, deg), H - 4);
    // 45 30' lies about 55 km north: a minute-coloured parallel there.
    POSITION n = {45.5, 10.0};
    POINT nmm;
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&n, &nmm)));
    const S32 row = H / 2 + (S32)(((S64)(nmm.y - nvi.ptCenterMM.y) * nvi.nPixelsPerMMM) >> 20);
    ASSERT_LT(row, H);
    S32 best = 0;
    for (S32 y = row - 1; y <= row + 1; y++)
        best = std::max(best, CountInRow(y, min));
    EXPECT_GT(best, W - 4);
}

TEST_F(Deco, GridWalkCrossesTheDateLine)
{
    // Centre 179.99 E with 30-minute spacing: the forward walk goes on at 179.5 W.
    POSITION c = {0.0, 179.99};
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&c, &nvi.ptCenterMM)));
    nvi.nChartScale = 19;
    nvi.nPixelsPerMMM = 1 << 8; // about 4 km a pixel
    T_CHART_vRenderLatLonLines(&nvi, TRUE);
    POSITION e = {0.0, -179.5};
    POINT emm;
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&e, &emm)));
    S64 dx = (S64)emm.x - nvi.ptCenterMM.x;
    if (dx < -T_CHART_WORLD_HALF_MM)
        dx += T_CHART_WORLD_WIDTH_MM;
    const S32 col = W / 2 + (S32)((dx * nvi.nPixelsPerMMM) >> 20);
    ASSERT_LT(col, W);
    S32 best = 0;
    for (S32 x = col - 1; x <= col + 1; x++)
        best = std::max(best, CountInColumn(x, ct[148 + 17]) + CountInColumn(x, ct[148 + 16]));
    // Whole-degree parallels cross it in their own colour.
    EXPECT_GT(best, H - 4);
}

TEST_F(Deco, GridNeedsAScale)
{
    nvi.nChartScale = 19;
    nvi.nPixelsPerMMM = 0;
    T_CHART_vRenderLatLonLines(&nvi, TRUE);
    for (U32 i = 0; i < W * H / 2; i++)
        ASSERT_EQ(0u, buf[i]);
}

} // namespace

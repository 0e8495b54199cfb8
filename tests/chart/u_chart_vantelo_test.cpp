// The base map's render adapter: theme names, the font of each text style
// with its fallbacks and their log lines, when the installed set is checked,
// and what a render answers without a usable set or during an update.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "kernel/l_kernel.h"
#include "platform/p_host.h"

namespace {

// Runs the kernel, database and conversion set-up once for the whole test program, because every
// test of the suite calls it from SetUp.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
    });
}

// Puts each test in a known state. The database, the chart task's flags and the adapter are reset
// before and after every test, and the text language is set to narrow, so no test inherits a
// setting, handle or flag from another suite.
class VanteloAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        // Repeated for each test after the one-time set-up. The tests write settings and state
        // flags and expect to start from the reset values.
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        // Set to narrow here and again in TearDown because the font test switches the language
        // case by case and may end on a wide one.
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetStateForTest();
    }
};

// The name is built from three settings: large icons, large text, and a palette number. In these
// cases palette 3 gives "Night" and palettes 0 to 2 give "Day". For example, TRUE, FALSE and 3
// yield "Large-Icons_Small-Text_Night".
TEST_F(VanteloAdapter, ThemeNameFromTheThreeSettings)
{
    const struct {
        BOOLEAN icons, text;
        U32 palette;
        const char* name;
    } cases[] = {
        {TRUE, FALSE, 3, "Large-Icons_Small-Text_Night"},
        {TRUE, FALSE, 2, "Large-Icons_Small-Text_Day"},
        {FALSE, TRUE, 1, "Small-Icons_Large-Text_Day"},
        {FALSE, FALSE, 0, "Small-Icons_Small-Text_Day"},
        {TRUE, TRUE, 3, "Large-Icons_Large-Text_Night"},
    };
    for (const auto& c : cases) {
        char name[128];
        // The buffer's capacity is passed with the buffer, so the call is told how much room it
        // has for the name.
        U_CHART_VANTELO_vThemeName(c.icons, c.text, c.palette, name, sizeof name);
        EXPECT_STREQ(c.name, name);
    }
}

// Each case gives a family, a size class and a language, and expects a font, its height and the
// stdout log. The worked cases show the fallbacks. Regular size 1 logs "no font 1" and falls back
// to size 14 with height 19. Bold size 13 logs "no font size 13" and falls back to bold size 9
// with height 12. Family 2 logs "no font no family 2" and leaves no font with height 0.
TEST_F(VanteloAdapter, FontOfEachSizeClassAndItsFallbacks)
{
    const struct {
        VanteloFontFamilyType family;
        U8 size;
        BOOLEAN wide;
        const FONT_DEF* font;
        int height;
        const char* log;
    } cases[] = {
        {VanteloFontFamilyType_MyriadProBold, 1, FALSE, myriad_pro_bold_size9_font_def_ptr, 12, ""},
        {VanteloFontFamilyType_MyriadProRegular, 1, FALSE, myriad_pro_size14_font_def_ptr, 19, "no font 1\n"},
        {VanteloFontFamilyType_MyriadProRegular, 2, FALSE, myriad_pro_size14_font_def_ptr, 19, ""},
        {VanteloFontFamilyType_MyriadProRegular, 3, FALSE, myriad_pro_size16_font_def_ptr, 21, ""},
        {VanteloFontFamilyType_MyriadProBold, 4, FALSE, myriad_pro_bold_size17_font_def_ptr, 23, ""},
        {VanteloFontFamilyType_MyriadProRegular, 5, FALSE, myriad_pro_size19_font_def_ptr, 25, ""},
        {VanteloFontFamilyType_MyriadProRegular, 6, FALSE, myriad_pro_size21_font_def_ptr, 28, ""},
        {VanteloFontFamilyType_MyriadProRegular, 7, FALSE, myriad_pro_size26_font_def_ptr, 35, ""},
        {VanteloFontFamilyType_MyriadProRegular, 8, FALSE, myriad_pro_size32_font_def_ptr, 43, ""},
        {VanteloFontFamilyType_MyriadProRegular, 9, FALSE, myriad_pro_size38_font_def_ptr, 51, ""},
        {VanteloFontFamilyType_MyriadProBold, 10, FALSE, myriad_pro_bold_size44_font_def_ptr, 60, ""},
        {VanteloFontFamilyType_MyriadProRegular, 12, FALSE, myriad_pro_size62_font_def_ptr, 84, ""},
        {VanteloFontFamilyType_MyriadProRegular, 14, FALSE, myriad_pro_size71_font_def_ptr, 96, ""},
        {VanteloFontFamilyType_MyriadProRegular, 16, FALSE, myriad_pro_size76_font_def_ptr, 103, ""},
        {VanteloFontFamilyType_MyriadProRegular, 17, FALSE, myriad_pro_size100_font_def_ptr, 136, ""},
        {VanteloFontFamilyType_MyriadProBold, 18, FALSE, myriad_pro_bold_size133_font_def_ptr, 181, ""},
        {VanteloFontFamilyType_MyriadProRegular, 0, FALSE, myriad_pro_size14_font_def_ptr, 19, "no font 0\n"},
        {VanteloFontFamilyType_MyriadProRegular, 11, FALSE, myriad_pro_size14_font_def_ptr, 19, "no font 11\n"},
        {VanteloFontFamilyType_MyriadProRegular, 19, FALSE, myriad_pro_size14_font_def_ptr, 19, "no font 19\n"},
        {VanteloFontFamilyType_MyriadProBold, 13, FALSE, myriad_pro_bold_size9_font_def_ptr, 12, "no font size 13\n"},
        {VanteloFontFamilyType_MyriadProBold, 0, FALSE, myriad_pro_bold_size9_font_def_ptr, 12, "no font size 0\n"},
        {VanteloFontFamilyType_MyriadProBold, 200, TRUE, arialuni_size9_font_def_ptr, 12, "no font size 200\n"},
        // A wide-text language uses the Unicode face whatever the family.
        {VanteloFontFamilyType_MyriadProRegular, 2, TRUE, arialuni_size14_font_def_ptr, 19, ""},
        {VanteloFontFamilyType_MyriadProBold, 7, TRUE, arialuni_size26_font_def_ptr, 35, ""},
        {(VanteloFontFamilyType)2, 2, FALSE, nullptr, 0, "no font no family 2\n"},
    };
    for (const auto& c : cases) {
        // Set per case because a wide language picks the Unicode face in place of either family.
        U_WSTRING_vSetUnicodeLanguage(c.wide);
        VanteloTextStyle style{};
        style.fontFamily = c.family;
        style.uSize = c.size;
        // Pre-filled with a real font and height -1, so each case shows that the call writes both
        // fields, including the null font and height 0 for an unknown family.
        VanteloQuillonTextStyle out{myriad_pro_size71_font_def_ptr, -1};
        testing::internal::CaptureStdout();
        U_CHART_VANTELO_vChooseFont(&style, &out);
        // The family and size are streamed so that a failure names its case.
        EXPECT_EQ(c.log, testing::internal::GetCapturedStdout()) << (int)c.family << "/" << (int)c.size;
        EXPECT_EQ(c.font, out.font) << (int)c.family << "/" << (int)c.size;
        EXPECT_EQ(c.height, out.s32FontHeight) << (int)c.family << "/" << (int)c.size;
    }
}

// Nothing is installed, so the render returns 0 at once. The sentinel pixels show that nothing was
// written into the bitmap.
TEST_F(VanteloAdapter, WithoutAnInstalledSetTheRenderAnswersZeroAndLeavesTheBitmap)
{
    U32 px[4] = {0x12341234, 0x12341234, 0x12341234, 0x12341234};
    BITMAP bmp{};
    bmp.pBuffer = px;
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &bmp;
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    EXPECT_EQ(0x12341234u, px[0]);
    EXPECT_FALSE(U_CHART_GENERIC_bHasVanteloData());
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcGetVanteloDataCurrentSoftwareNumber());
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetVanteloDataPartNumber("/mnt/mmc0"));
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/mnt/mmc0"));
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber("/mnt/mmc0"));
}

// The check opens every segment: it runs once, and again only after the
// card-event path or an update cleared the flag.
TEST_F(VanteloAdapter, TheInstalledSetIsCheckedOnceUntilTheFlagIsCleared)
{
    T_CHART_STATE* st = T_CHART_pState();
    NAV_VIEW_INFO nvi{};
    EXPECT_FALSE(st->bBaseMapChecked);
    // The first render runs the check. With no set it marks the check done and the set unusable.
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    EXPECT_TRUE(st->bBaseMapChecked);
    EXPECT_FALSE(st->bBaseMapUsable);
    // A remembered good check is used as it is: the render goes on to open the set.
    st->bBaseMapUsable = TRUE;
    // The flag alone is enough here: there is no set on disk, yet a remembered usable result is
    // believed without checking again.
    EXPECT_TRUE(U_CHART_GENERIC_bHasVanteloData());
    // An update clears the flag; the next use checks again.
    U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0");
    EXPECT_FALSE(st->bBaseMapChecked);
    // The fresh check finds no set: it answers FALSE and marks itself done again.
    EXPECT_FALSE(U_CHART_GENERIC_bHasVanteloData());
    EXPECT_TRUE(st->bBaseMapChecked);
}

TEST_F(VanteloAdapter, ASetThatWillNotOpenIsNotRetriedOnEveryRender)
{
    T_CHART_STATE* st = T_CHART_pState();
    st->bBaseMapChecked = TRUE;
    st->bBaseMapUsable = TRUE; // the check let it through, the open fails
    U32 px[2] = {};
    BITMAP bmp{};
    bmp.pBuffer = px;
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &bmp;
    // The open fails, so the render aborts and clears the usable flag. The next render then
    // answers 0 without trying to open the set again.
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
    EXPECT_FALSE(st->bBaseMapUsable);
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi));
}

TEST_F(VanteloAdapter, RenderDuringAnUpdateFailsWithoutDrawing)
{
    T_CHART_STATE* st = T_CHART_pState();
    st->bBaseMapChecked = TRUE;
    st->bBaseMapUsable = TRUE;
    // While an update runs, the adapter holds no handle, so a render cannot read files that are
    // being replaced.
    U_CHART_VANTELO_vBeginUpdate();
    EXPECT_TRUE(U_CHART_VANTELO_bUpdatingData());
    EXPECT_EQ(nullptr, U_CHART_VANTELO_pInstance()->zuzFile);
    NAV_VIEW_INFO nvi{};
    const ERRORCODE status = U_CHART_GENERIC_vRenderChart_VxTestChartData(&nvi);
    // Only the range is checked: a nonzero status below 0x10000000, not one exact code.
    EXPECT_LT(status, 0x10000000u);
    EXPECT_NE(0u, status);
    EXPECT_TRUE(st->bBaseMapUsable); // not opened during the update
    // Paired with the begin call; otherwise later tests would see an update still running.
    U_CHART_VANTELO_vEndUpdate();
    EXPECT_FALSE(U_CHART_VANTELO_bUpdatingData());
}

TEST_F(VanteloAdapter, OpeningTheSourceReportsPartAndBuildNumber)
{
    // The flags are set so that the open goes ahead without a check, although no set is installed.
    T_CHART_pState()->bBaseMapChecked = TRUE;
    T_CHART_pState()->bBaseMapUsable = TRUE;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(U_CHART_VANTELO_bOpenForSource());
    const std::string err = testing::internal::GetCapturedStderr();
    // No handle: the numbers of a NULL handle and the missing build text.
    EXPECT_NE(std::string::npos, err.find("part number is -1--1\n")) << err;
    EXPECT_NE(std::string::npos, err.find("build number is ** not defined **\n")) << err;
    const U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    // The drawing surface is 1024 by 768 and is allocated even though no set handle was opened.
    EXPECT_EQ(1024, inst->Bitmap.iWidth);
    EXPECT_EQ(768, inst->Bitmap.iHeight);
    EXPECT_NE(nullptr, inst->Bitmap.pData);
}

} // namespace

// The waypoint manager's edit window: one frame of a waypoint form (name,
// latitude, longitude, icon, visibility, date, Save) with the character
// editor open on the name, and the form alone without the editor.
// Yardstick: filling the 800 x 480 page once with memset.
#include <benchmark/benchmark.h>

#include <string.h>

#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "wpmanager/t_nav_group_edit.h"

namespace {

// Null until SetUpOnce has finished, so s_bmp also marks the setup as done: every benchmark calls
// SetUpOnce, and only the first call does the work.
BITMAP* s_bmp = nullptr;
// The fields' value buffers live at file scope because s_win keeps pointers to them for as long as
// the program runs. s_lat holds its 12 characters and s_lon its 13, each with room left for the
// terminator.
char s_name[24] = "WP012";
char s_lat[16] = "N 45 30 123 ";
char s_lon[16] = "W 093 15 456 ";
char s_icon = 0, s_visible = 1;
char s_date[] = "04/05/26";
// These are the icon field's choices, and nDisplayList must stay equal to their count of 3.
const U8 s_icons[3] = {7, 12, 44};
// SetUpOnce fills seven of the eight entries. The eighth keeps the zeroes of static storage.
EDIT_FIELD s_fields[8];
POPUP_EDIT_WINDOW s_win;

// Every member not set here is zeroed by the value-initialisation, and highlight starts at -1.
EDIT_FIELD Field(const ARRAY_OF_STRING_PTRS* label, GROUP_MGR_EDIT_TYPE t, char* v, U16 len, const char* mask)
{
    EDIT_FIELD f{};
    f.name = label;
    f.highlight = -1;
    f.type = t;
    f.string_len = len;
    f.value_string = v;
    f.candidate_mask = mask;
    return f;
}

void SetUpOnce()
{
    if (s_bmp != nullptr)
        return;
    L_KERNEL_vInit();
    L_CLOCK_UseManualClock(TRUE);
    G_TRUETYPE_bInit();
    s_fields[0] = Field(&Wpm_Name, EDIT_TYPE_CHAR, s_name, 10, nullptr);
    s_fields[1] = Field(&Latitude, EDIT_TYPE_CHAR, s_lat, 12, T_NAV_GROUP_EDIT_pcLatitudeMask(6));
    s_fields[2] = Field(&Longitude, EDIT_TYPE_CHAR, s_lon, 13, T_NAV_GROUP_EDIT_pcLongitudeMask(6));
    s_fields[3] = Field(&Wpm_Icon, EDIT_TYPE_ICON_ARRAY, &s_icon, 1, nullptr);
    s_fields[3].pDisplayList = s_icons;
    s_fields[3].nDisplayList = 3;
    s_fields[4] = Field(&Wpm_Visibility, EDIT_TYPE_YESNO, &s_visible, 1, nullptr);
    s_fields[5] = Field(&Date, EDIT_TYPE_STATIC, s_date, 0, nullptr);
    s_fields[6] = Field(&Save, EDIT_TYPE_SAVE, nullptr, 0, nullptr);
    // Only the name field gets a highlight other than -1. FrameWithEditor raises it to 3 while it
    // runs.
    s_fields[0].highlight = 0;
    s_win.parent.strTitle = &Edit_Waypoint;
    s_win.parent.nWidth = 410;
    // The height is 40 plus 54 for each of the seven fields: 40 + 378 = 418.
    s_win.parent.nHeight = 40 + 7 * 54;
    s_win.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(410, s_win.parent.nHeight);
    s_win.pEditFields = s_fields;
    // The window is opened before the bitmap exists and before its first draw.
    T_NAV_GROUP_vOpenEditWindow(&s_win);
    s_bmp = G_BUFFERS_pCreateFullScreenBitmap();
    // This draw happens outside every timed loop, so none of the benchmarks counts it.
    T_NAV_GROUP_vEditWindowDraw(&s_win.parent, s_bmp); // icons and glyphs made once
}

void FrameWithEditor(benchmark::State& state)
{
    SetUpOnce();
    // The name field's highlight is 3 only for this benchmark and is put back to 0 afterwards.
    // FormWithoutEditor, which sets nothing, therefore draws the form as SetUpOnce left it.
    s_fields[0].highlight = 3;
    for (auto _ : state) {
        T_NAV_GROUP_vEditWindowDraw(&s_win.parent, s_bmp);
        // Reading the first pixel through DoNotOptimize keeps the draw from being optimised away.
        benchmark::DoNotOptimize(s_bmp->pBuffer[0]);
    }
    s_fields[0].highlight = 0;
}
BENCHMARK(FrameWithEditor)->Unit(benchmark::kMillisecond);

void FormWithoutEditor(benchmark::State& state)
{
    SetUpOnce();
    for (auto _ : state) {
        T_NAV_GROUP_vEditWindowDraw(&s_win.parent, s_bmp);
        benchmark::DoNotOptimize(s_bmp->pBuffer[0]);
    }
}
BENCHMARK(FormWithoutEditor)->Unit(benchmark::kMillisecond);

void YardstickPageMemset(benchmark::State& state)
{
    SetUpOnce();
    for (auto _ : state) {
        // 800 × 480 pixels at two bytes each is 768,000 bytes.
        memset(s_bmp->pBuffer, 0x10, 800u * 480u * 2u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(YardstickPageMemset)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// maprender: one view of a built-in base-map file set drawn as the chart's base-map adapter draws it, as a PNG.
#include "app/a_kernel_objects.h"
#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_render.h"
#include "card/u_png.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "core/u_wstring.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "tool_args.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// W and H are the chart adapter's bitmap size. The base map, the label pass and the PNG all use
// it, and the view centre lands at (W/2, H/2).
constexpr S32 W = U_CHART_VANTELO_BITMAP_WIDTH, H = U_CHART_VANTELO_BITMAP_HEIGHT;

const char kHelp[] = R"help(usage: maprender BASEFILE.zuz OUT.png [--centre LAT,LON] [--ppmmm N] [--rotate DEG]
                 [--theme NAME | [--large-icons] [--large-text] [--night]] [--soundings] [--feet] [--wide]

One view of a built-in base-map file set drawn into a 1024 x 768 RGB565 image,
its labels, icons and soundings placed and drawn as the chart's base-map
adapter draws them, written as the PNG OUT.png. Prints the number of render
items the base map left for the labels on stdout; the log goes to stderr.

  --centre LAT,LON  the view's centre in degrees (-90 to 90, -180 to 180; default 0,0)
  --ppmmm N         the scale in pixels per 2^20 map metres (1 to 16777216; default 4096)
  --rotate DEG      the view turned DEG degrees (-360 to 360)
  --theme NAME      the theme by name, instead of the three below
  --large-icons     the large-icon theme
  --large-text      the large-text theme
  --night           the night theme
  --soundings       spot soundings shown
  --feet            depths in feet (default metres)
  --wide            drawn as in a wide-text language (the Unicode face)

Exit status: 0 the whole view drawn and written; 2 tiles of the view could not
be read and were left out (the PNG shows the rest; each tile is logged, the
count on stderr); 64 usage; 65 the file set is missing, fails its check or will
not open; 70 no fonts; 74 OUT.png or the count cannot be written.
)help";

} // namespace

int main(int argc, char** argv)
{
    // The 64 passed here matches the usage status in this tool's help, where the other tools here
    // list 2.
    tool::Args args(argc, argv, kHelp, 64);
    const char *baseGiven = nullptr, *out = nullptr;
    POSITION centre = {0.0, 0.0};
    S32 ppmmm = 4096;
    double rotation = 0;
    std::string theme;
    BOOLEAN largeIcons = FALSE, largeText = FALSE, night = FALSE, soundings = FALSE, wide = FALSE;
    UNIT_TYPE depthUnit = U_METRES;
    // Options may come between the operands in any order. The first bare word becomes BASEFILE,
    // the second OUT.png, and a third is refused.
    while (args.More()) {
        if (args.Option("--centre"))
            args.Pair(&centre.lat, &centre.lon, -90, 90, -180, 180);
        else if (args.Option("--ppmmm"))
            ppmmm = (S32)args.Int(1, 1 << 24);
        else if (args.Option("--rotate"))
            rotation = args.Real(-360, 360);
        else if (args.Option("--theme"))
            theme = args.Text();
        else if (args.Option("--large-icons"))
            largeIcons = TRUE;
        else if (args.Option("--large-text"))
            largeText = TRUE;
        else if (args.Option("--night"))
            night = TRUE;
        else if (args.Option("--soundings"))
            soundings = TRUE;
        else if (args.Option("--feet"))
            depthUnit = U_FEET;
        else if (args.Option("--wide"))
            wide = TRUE;
        else if (!baseGiven)
            baseGiven = args.Operand("BASEFILE.zuz");
        else if (!out)
            out = args.Operand("OUT.png");
        else
            args.Refuse();
    }
    args.Need(baseGiven, "BASEFILE.zuz");
    args.Need(out, "OUT.png");
    // Stop catches refused or missing arguments, so nothing is opened or initialised after a usage
    // error.
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("maprender", baseGiven))
        return 65;
    // OUT.png is checked before the drawing and its log.
    if (!tool::Writable("maprender", out))
        return 74;
    // The std::string copy gives base.data() a writable char*, which is the form the ZuzFile calls
    // below are given.
    std::string base = baseGiven;
    // The base map's trace lines and the kernel's log go to stderr, the count alone to stdout.
    std::FILE* answer = tool::AnswerStream("maprender");
    if (answer == nullptr)
        return 74;

    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    if (!G_TRUETYPE_bInit()) {
        std::fprintf(stderr, "maprender: no fonts\n");
        return 70;
    }
    // Set before any font or label call, so every label is laid out in the mode --wide asks for.
    U_WSTRING_vSetUnicodeLanguage(wide);
    // Only a result of exactly 1 passes. Any other value ends the run with 65 before the file set
    // is opened.
    if (ZuzFile_Check(base.data()) != 1) {
        std::fprintf(stderr, "maprender: %s fails the check\n", base.c_str());
        return 65;
    }
    // inst is the adapter's shared instance. The base-map calls below read the view, theme and
    // file from it and leave their counts in it, so every field is set before
    // ZuzFile_FindBoundaries.
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    inst->zuzFile = ZuzFile_Open(base.data());
    if (inst->zuzFile == nullptr) {
        std::fprintf(stderr, "maprender: %s will not open\n", base.c_str());
        return 65;
    }

    // Two RGB565 pixels fit in each U32, so the 1024 x 768 image takes 393216 words. bm draws into
    // this storage and the PNG is written from it.
    std::vector<U32> words((size_t)W * H / 2);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    // A second buffer with one COLOR per pixel goes to the instance as its own bitmap. bm is still
    // the image that gets written.
    std::vector<COLOR> scratch((size_t)W * H);
    inst->Bitmap = U_CHART_GENERIC_Bitmap_VBTestChartData{W, H, scratch.data()};

    char themeName[128];
    // With no --theme, the name is built from the three flags, and --night picks 3 over 0 for the
    // third argument. A given --theme is copied, and snprintf cuts it to 127 characters.
    if (theme.empty())
        U_CHART_VANTELO_vThemeName(largeIcons, largeText, night ? 3 : 0, themeName, sizeof themeName);
    else
        std::snprintf(themeName, sizeof themeName, "%s", theme.c_str());

    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &bm;
    // The centre is converted to map metres and pinned to the bitmap's middle, which is also the
    // rotation pivot, so turning the view spins it about its centre.
    nv_DegrToMeter(&centre, &nvi.ptCenterMM);
    nvi.CenterOffset = POINT{W / 2, H / 2};
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, rotation);
    nvi.RotContext.CenterX = W / 2;
    nvi.RotContext.CenterY = H / 2;
    nvi.nPixelsPerMMM = ppmmm;

    inst->themeName = themeName;
    inst->bSpotSoundingVisible = soundings;
    // The base-map side keeps its own copy of the view. These four copies must match nvi, or the
    // polygons and the labels would be drawn for different views.
    inst->RotContext = nvi.RotContext;
    inst->nPixelsPerMMM = nvi.nPixelsPerMMM;
    inst->CenterOffset = nvi.CenterOffset;
    inst->ptCenterMM = nvi.ptCenterMM;
    ZuzFile_FindBoundaries(inst);
    ZuzFile_DrawPolygonsAndLines(inst, &bm);
    // Read here while the instance still holds this drawing's counts. The exit status is only
    // decided from it after the PNG is written.
    const U32 skipped = inst->nSkippedTileCount;
    // Printed after the polygon pass and before the label pass, so it counts the items the base
    // map left behind, not what the labels then drew.
    std::fprintf(answer, "render items: %u\n", (unsigned)inst->nRenderItemCount);
    U_CHART_VANTELO_vDrawItems(&nvi, depthUnit);
    ZuzFile_FreeLists(inst);
    ZuzFile_Close(inst->zuzFile);
    // Cleared so that the shared instance holds no handle to the closed file.
    inst->zuzFile = nullptr;

    tool::OutFile png("maprender", out);
    // made is false both when OutFile could not open and when the write fails, and only the write
    // failure is reported here.
    const bool made = png.File() != nullptr && U_PNG_bWriteBitmap(png.File(), &bm);
    if (png.File() != nullptr && !made)
        std::fprintf(stderr, "maprender: cannot write %s\n", out);
    // Commit is only reached after a good write. Either failure gives 74.
    if (!made || !png.Commit())
        return 74;
    if (std::fclose(answer) != 0)
        return 74;
    // The partial-view status comes only after the PNG and the count are both written, so a view
    // with missing tiles still leaves both outputs.
    if (skipped > 0) {
        std::fprintf(stderr, "maprender: %u tile%s of the view could not be read and %s left out\n",
                     (unsigned)skipped, skipped == 1 ? "" : "s", skipped == 1 ? "was" : "were");
        return 2;
    }
    return 0;
}

// One 3D view of a card folder's terrain dataset as a PNG, rendered the way the 3D chart task does.
#include "app/a_kernel_objects.h"
#include "chart/t_chart_highway.h"
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/t_chart_3d_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "imagery/iit_setup.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "tool_args.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Working memory for the terrain library: s_load is passed as its load buffer and s_blocks as a
// 4096 x 4096 block area, matching the sizes given to InitDamLib.
alignas(16) U8 s_load[1 << 20];
alignas(16) U8 s_blocks[4096 * 4096];

// Writes 16-bit pixels as 8-bit RGB rows.
bool WritePng(FILE* f, const u16* px, int w, int h)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on an error, and a failed create also lands here; both clean up and
    // return false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)w * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const u16 p = px[(size_t)y * (size_t)w + (size_t)x];
            // 5-6-5 layout. Each channel is widened by repeating its top bits, so 31 becomes 255,
            // 0 stays 0, and a 5-bit 16 becomes 132.
            const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            row[(size_t)x * 3] = (png_byte)(r << 3 | r >> 2);
            row[(size_t)x * 3 + 1] = (png_byte)(g << 2 | g >> 4);
            row[(size_t)x * 3 + 2] = (png_byte)(b << 3 | b >> 2);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

const char kHelp[] = R"help(usage: render3d ROOT X_MM Y_MM OUT.png [--heading DEG] [--scale 16..21] [--view 43|46|47]
                [--split PERCENT] [--photos] [--frames N] [--no-overlay]

One 3D view of a card folder's terrain dataset as the PNG OUT.png, rendered
through the terrain library, the image toolkit, the texture cache and the
software renderer the way the 3D chart task does. ROOT is a device root holding
mnt/mmc0/RUDIRARA/CHARTS/; X_MM and Y_MM the boat's position in map
millimetres (whole numbers).

  --heading DEG     the boat's heading in degrees (-360 to 360; default 0)
  --scale S         the bird's eye view scale level (16 to 21; default 18)
  --view V          the view: 43 the bird's eye view (the default), 46 chart
                    plus bird's eye view, 47 the same with instruments
  --split PERCENT   the split of a two-pane view (0 to 100; default 50)
  --photos          the photo overlay on
  --frames N        at most N frames for the pass (1 to 100000; default 200)
  --no-overlay      without the chart overlay's services

Prints the dataset chosen, the ordered tile list with rings and the frames used.

Exit status: 0 a pass was rendered and written; 1 otherwise (ROOT unreadable,
no dataset holds the point, OUT.png not written); 2 usage.
)help";

// Each value is written at normal priority and never expires.
void Item(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void Flag(FOURCHARID id, BOOLEAN b) { H_DATABASE_bUpdateEverythingBoolean(id, b, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char *root = nullptr, *out = nullptr;
    S32 x = 0, y = 0;
    float heading = 0;
    S32 scale = 18, view = BIRDS_EYE_VIEW_PRIORITY, split = 50, frames = 200;
    bool photos = false, overlay = true;
    int operands = 0;
    while (args.More()) {
        if (args.Option("--heading")) {
            heading = (float)args.Real(-360, 360);
        } else if (args.Option("--scale")) {
            scale = (S32)args.Int(16, 21);
        } else if (args.Option("--view")) {
            // The word is saved before Int consumes it, so the refusal names what was typed. Int
            // accepts the whole span between the first and last views, and this test refuses the
            // values in between.
            const char* v = args.Peek();
            view = (S32)args.Int(BIRDS_EYE_VIEW_PRIORITY, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY);
            if (view != BIRDS_EYE_VIEW_PRIORITY && view != CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY &&
                view != CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY)
                args.Bad(v, "43, 46 or 47");
        } else if (args.Option("--split")) {
            split = (S32)args.Int(0, 100);
        } else if (args.Option("--frames")) {
            frames = (S32)args.Int(1, 100000);
        } else if (args.Option("--photos")) {
            photos = true;
        } else if (args.Option("--no-overlay")) {
            overlay = false;
        } else if (operands == 0) {
            root = args.Operand("ROOT");
            operands++;
        } else if (operands == 1) {
            x = (S32)args.Int(INT32_MIN, INT32_MAX, "X_MM");
            operands++;
        } else if (operands == 2) {
            y = (S32)args.Int(INT32_MIN, INT32_MAX, "Y_MM");
            operands++;
        } else if (operands == 3) {
            out = args.Operand("OUT.png");
            operands++;
        } else {
            args.Refuse();
        }
    }
    const char* const names[] = {"ROOT", "X_MM", "Y_MM", "OUT.png"};
    // Names the first missing operand.
    if (operands < 4)
        args.Missing(names[operands]);
    if (args.Stop())
        return args.Status();
    if (!tool::Readable("render3d", root) || !tool::Writable("render3d", out))
        return 1;
    // Set before any kernel or chart call.
    setenv("TARROW_DEVROOT", root, 1);
    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    // These items are written before the 3D setup calls below; Y_MM goes to FCID_ILAT and X_MM to
    // FCID_ILON.
    Flag(FCID_CSD0, TRUE);
    Flag(FCID_SP3E, TRUE);
    Flag(FCID_SP3O, photos ? TRUE : FALSE);
    Item(FCID_ILAT, y);
    Item(FCID_ILON, x);
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, heading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    Item(FCID_SNBS, scale);
    Item(FCID_CVEW, view);
    Item(FCID_CVAS, SPLIT_LEFT_WINDOW);
    // The split is written to both FCID_SZCB and FCID_SZI2.
    H_DATABASE_bUpdateEverythingU32(FCID_SZCB, (U32)split, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SZI2, (U32)split, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);

    // Setup order: state reset, terrain library over the static buffers, image toolkit, texture
    // cache, display, colour map, optional services, then the setup signal and Setup3dCharts.
    T_CHART_3D_vResetState();
    InitDamLib((int)sizeof s_load, s_load, 4096, 4096, s_blocks);
    T_CHART_3D_vInitImageToolkit();
    T_CHART_3D_vInitTextureCache();
    T_CHART_3D_vInitDisplay();
    T_CHART_3D_vCreateColorMap(T_CHART_3D_pColorMap(), s_ElevationMap);
    if (overlay)
        T_CHART_3D_vInstallServices();
    L_SEMA_Signal(SEMA_CHART3D_SETUP);
    T_CHART_3D_vSetup3dCharts();

    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    printf("datasets: %u\n", s.u32Num3dCharts);
    // No pass means nothing to render, so the tool exits with status 1.
    if (!T_CHART_3D_bNewDerizavoRender()) {
        fprintf(stderr, "render3d: no pass: no dataset holds the point, or no central tile\n");
        return 1;
    }
    // The view on top of the view stack.
    NAV_VIEW_INFO* v = s.apNVIStack[s.nNVIStackPtr];
    printf("dataset: %s origin %d %d\n", s.pCurrentChart->filename, s.pCurrentChart->ptOrigin.x,
           s.pCurrentChart->ptOrigin.y);
    // The ring test uses the view centre relative to the data origin, with the longitude wrapped.
    const S32 lon = T_CHART_3D_s32WrapLongitude(v->ptOffsetCenterMM.x - v->ptDataOrigin.x);
    const S32 lat = v->ptOffsetCenterMM.y - v->ptDataOrigin.y;
    printf("tiles: %d\n", v->nNumTiles);
    for (int i = 0; i < v->nNumTiles; ++i) {
        DamRect r{};
        GetTileExtents((int)s.au32TileIdxArray[i], &r);
        BOOLEAN central = FALSE;
        const S32 ring = T_CHART_3D_s32TileRing(&r, lon, lat, &central);
        char name[64] = {};
        GetTileName((int)s.au32TileIdxArray[i], name);
        printf("  %3d tile %u %s ring %d%s\n", i, s.au32TileIdxArray[i], name, ring, central ? " central" : "");
    }
    int used = 0;
    // Renders until the pass finishes or the frame limit is reached; an unfinished pass is still
    // written.
    while (s.bRenderInProgress && used < frames) {
        T_CHART_3D_vRenderFrame(v);
        ++used;
    }
    printf("frames: %d%s\n", used, s.bRenderInProgress ? " (pass not complete)" : "");
    tool::OutFile png("render3d", out);
    // The front buffer is read as 16-bit pixels, at the view window's size.
    const bool made = png.File() != nullptr && WritePng(png.File(), reinterpret_cast<const u16*>(s.Display.FrontBuffer),
                                                        v->nWindowWidth, v->nWindowHeight);
    if (png.File() != nullptr && !made)
        fprintf(stderr, "render3d: cannot write %s\n", out);
    const bool ok = made && png.Commit();
    ShutDownDamLib();
    return ok ? 0 : 1;
}

// Draws a scripted scene with the chart raster layer and writes it as PNGs, for a person to look at.
#include "card/u_png.h"
#include "chartengine/plt_patterns.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "graphics/gr_font.h"
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"
#include "tool_args.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kHelp[] = R"help(usage: rasterscene OUTDIR

Draws a scripted scene with the chart raster layer and writes it as PNGs into
OUTDIR (made when missing; its parent must exist), for a person to look at:
polygons with holes, patterned and thick lines, arcs, every font, and a page
per symbol set with each symbol's index.

Exit status: 0 written; 1 the art not installed or a picture not written
(named on stderr); 2 usage.

A run that fails changes no file that was there: each picture is written
beside its place and all are moved in once the last is written; what the run
made, OUTDIR too, is taken away. Killed before that end, it leaves hidden
.*.tmp files, which the next run writing in OUTDIR takes away, and OUTDIR when
it made it; killed while moving the pictures in, some are new, the rest old.
)help";


// Every picture has this size.
constexpr SINT W = 1024, H = 768;

// One picture. words is the single pixel store that both the bitmap and the graphics context draw
// into: W * H / 2 words, two pixels per 32-bit word (393216 words at 1024 x 768).
struct Page {
    std::vector<U32> words = std::vector<U32>((size_t)W * H / 2);
    BITMAP bm{};
    GR_CONTEXT gc{};
    Page()
    {
        G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
        gr_InitGC(&gc, W, H, words.data());
        gr_SetColor(&gc, 15);
        // The page is cleared to colour 15 before anything is drawn.
        gr_DrawRectangle(&gc, 0, 0, W, H);
    }
    // A failed PNG write returns false before Commit, so that picture is never committed. With no
    // file open, the write is skipped and Commit alone gives the result.
    bool Write(const std::string& path)
    {
        tool::OutFile out("rasterscene", path.c_str());
        if (out.File() != nullptr && !U_PNG_bWriteBitmap(out.File(), &bm)) {
            std::fprintf(stderr, "rasterscene: cannot write %s\n", path.c_str());
            return false;
        }
        return out.Commit();
    }
};

// Reports an error with the step's name and returns true when e is no error.
bool Check(ERRORCODE e, const char* what)
{
    if (GR_bIsError(e))
        std::fprintf(stderr, "rasterscene: %s failed with 0x%08x\n", what, e);
    return !GR_bIsError(e);
}

bool Install()
{
    COLOR_vSetColorTableSection(148, 48, const_cast<COLOR*>(acCartographyPaletteWhiteBackground));
    static GR_FONT fonts[GR_FONT_SLOTS];
    void (*const init[GR_FONT_SLOTS])(GR_FONT*) = {fnt_INIT_Rudiraras06x09,      fnt_INIT_Rudiraras06x11,
                                                   fnt_INIT_Rudiraras09x15,      fnt_INIT_Rudiraras12x17_OldEy,
                                                   fnt_INIT_Rudiraras12x21_OldEy, fnt_INIT_Rudiraras18x29_OldEy};
    // The palette starts at entry 148, the 48-colour section set just above.
    bool ok = Check(gr_SetColorPalette(gCOLOR_pcolColorTable + 148), "palette");
    for (SINT i = 0; i < GR_FONT_SLOTS; i++) {
        init[i](&fonts[i]);
        ok = Check(gr_AddFont(i, &fonts[i]), "font") && ok;
    }
    ok = Check(plt_InstallPatternsAndBitmaps(), "chart symbols and patterns") && ok;
    return Check(GR_ART_eInstallNavigationArt(), "navigation art") && ok;
}

void Text(GR_CONTEXT* gc, SINT font, SINT x, SINT y, const char* s)
{
    gr_SetFontType(gc, font);
    gr_SetAbsPenPos(gc, x, y);
    gr_PrintString(gc, reinterpret_cast<const U8*>(s));
}

std::vector<SINT> Star(SINT cx, SINT cy, SINT r0, SINT r1, SINT n)
{
    std::vector<SINT> v;
    for (SINT k = 0; k < 2 * n; k++) {
        double a = k * M_PI / n, r = (k & 1) ? r1 : r0;
        v.push_back(cx + (SINT)std::lround(r * std::cos(a)));
        v.push_back(cy + (SINT)std::lround(r * std::sin(a)));
    }
    return v;
}

void Fill(GL_POLYFILL* fill, GR_CONTEXT* gc, const std::vector<std::vector<SINT>>& rings, WL_COLOR c, SINT slot,
          SINT pattern)
{
    // All rings go into one fill, so a ring inside another (the star pairs in Scene) is drawn as a
    // hole.
    gr_PolyFillStart(fill, nullptr, 1);
    for (const auto& r : rings)
        gr_PolyFillAddVertices(fill, r.data(), (SINT)r.size() / 2);
    gr_PolyFillProcess(fill, nullptr);
    gr_SetPatternType(gc, slot);
    gr_SetPatternIndex(gc, pattern);
    // GR_PATTERN_SOLID turns patterning off; any other index draws with the pattern, which is
    // switched off again afterwards so later drawing is plain.
    gr_SetPatternStatus(gc, pattern == GR_PATTERN_SOLID ? GR_PATTERN_OFF : GR_PATTERN_ON);
    gr_PolyFillDraw(fill, gc, c, nullptr);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    // Added to the inverse mask, so the final "land" fill leaves this area alone.
    gr_PolyFillAddToInverseMask(fill);
}

// Polygons with holes and patterns over an inverse-mask "land", lines of every width and
// pattern, arcs, and a line of text in every font.
bool Scene(const std::string& dir)
{
    Page p;
    GR_CONTEXT* gc = &p.gc;
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    std::vector<U32> mask(GR_INVERSE_MASK_WORDS(W, H));
    GL_POLYFILL fill;
    gr_PolyFillInit(&fill, W, H, mem.data());
    gr_PolyFillSetInverseMask(&fill, mask.data());
    Fill(&fill, gc, {Star(150, 600, 120, 60, 9), Star(150, 600, 40, 20, 5)}, 6, 0, GR_PATTERN_SOLID);
    Fill(&fill, gc, {Star(400, 600, 130, 130, 24), {330, 560, 470, 560, 400, 680}}, 14, 0, GR_PATTERN_SOLID);
    // Its edges cross each other, which tests self-intersection.
    Fill(&fill, gc, {{560, 480, 760, 720, 760, 480, 560, 720}}, 2, 0, GR_PATTERN_SOLID); // a bow tie
    Fill(&fill, gc, {Star(880, 600, 120, 90, 6)}, 13, 5, 10);
    // Extends past every page edge, which tests clipping.
    Fill(&fill, gc, {{-200, -200, 1300, -200, 1300, 60, -200, 60}}, 12, 1, 5);
    gr_PolyFillDrawInverseMask(&fill, gc, 3, nullptr); // land where no area lies

    gr_SetColor(gc, 0);
    // Width 1 uses the standard pen and widths 2 to 5 the brush; each line runs from (20, 440 -
    // 14w) to (300, 460 - 14w).
    for (SINT w = 1; w <= 5; w++) {
        gr_SetDrawingTool(gc, w == 1 ? STD_PEN : BRUSH);
        gr_SetPixelSize(gc, w);
        gr_SetAbsPenPos(gc, 20, 440 - 14 * w);
        gr_DrawAbsLine(gc, 300, 460 - 14 * w);
    }
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
    // Patterns 1 to 15 of slot 0, one line each, 12 pixels apart.
    for (SINT i = 1; i < 16; i++) {
        gr_SetPatternType(gc, 0);
        gr_SetPatternIndex(gc, i);
        gr_SetPatternStatus(gc, GR_PATTERN_ON);
        gr_SetAbsPenPos(gc, 320, 460 - 12 * i);
        gr_DrawAbsLine(gc, 620, 460 - 12 * i);
    }
    gr_SetPatternType(gc, 49);
    gr_SetPatternIndex(gc, 0);
    gr_SetAbsPenPos(gc, 320, 260);
    gr_DrawAbsLine(gc, 620, 240);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    // Four arcs around the pen at (800, 330), one per quarter turn with 0.2 rad gaps at each end,
    // radii 40 to 100 and colours 9 to 12.
    for (SINT k = 0; k < 4; k++) {
        gr_SetColor(gc, 9 + k);
        gr_SetDrawingTool(gc, BRUSH);
        gr_SetPixelSize(gc, 2);
        gr_SetAbsPenPos(gc, 800, 330);
        gr_DrawArc(gc, 0, 0, k * M_PI / 2 + 0.2, (k + 1) * M_PI / 2 - 0.2, 40 + 20 * k);
    }
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);

    gr_SetColor(gc, 0);
    gr_SetTranspAttr(gc, 1, 15);
    // One row per font slot, in slot order.
    const SINT rows[GR_FONT_SLOTS] = {215, 195, 170, 140, 105, 60};
    for (SINT f = 0; f < GR_FONT_SLOTS; f++) {
        char line[128];
        // The literal is split so that the \xB0 escape cannot take in the digits after it.
        std::snprintf(line, sizeof line, "%d: The quick brown fox 0123456789 57\xB0" "12.3' N \xC5\xE9\xFC\xDF_", (int)f);
        Text(gc, f, 20, rows[f], line);
    }
    return p.Write(dir + "/raster-scene.png");
}

// Every symbol of one set in a grid, each with its index above it, at the largest zoom
// (up to 4) at which the whole set fits the page.
bool SymbolPage(const std::string& dir, SINT slot)
{
    const GR_SET* set = gr_pGetBitmapSet(slot);
    // An empty slot writes no page and does not fail the run.
    if (set == nullptr)
        return true;
    Page p;
    GR_CONTEXT* gc = &p.gc;
    SINT zoom = 4, cellW = 0, cellH = 0, perRow = 0;
    // Tries zoom 4, 3 and 2 and stops at the first that fits; if none fits, the loop ends at 1
    // without a check. For example, 100 symbols of 16 x 16 at zoom 4 give cells 72 x 82, 13 per
    // row and 8 rows, 656 <= 718, so zoom 4 fits.
    for (; zoom > 1; zoom--) {
        cellW = std::max<SINT>(set->nWidth * zoom + 8, 30);
        cellH = set->nHeight * zoom + 18;
        perRow = (W - 20) / cellW;
        if ((set->nCount + perRow - 1) / perRow * cellH <= H - 50)
            break;
    }
    // Recomputed because when the loop runs down to 1 the cell sizes still hold zoom 2's values.
    cellW = std::max<SINT>(set->nWidth * zoom + 8, 30);
    cellH = set->nHeight * zoom + 18;
    perRow = (W - 20) / cellW;
    char title[96];
    std::snprintf(title, sizeof title, "slot %d: %d symbols of %d x %d, shown at zoom %d", (int)slot,
                  (int)set->nCount, (int)set->nWidth, (int)set->nHeight, (int)zoom);
    gr_SetColor(gc, 0);
    gr_SetTranspAttr(gc, 1, 15);
    Text(gc, 2, 10, H - 20, title);
    for (SINT i = 0; i < set->nCount; i++) {
        // Cells fill left to right, and row 0 has the largest y, next to the title at H - 20.
        SINT x = 10 + (i % perRow) * cellW, y = H - 40 - (i / perRow + 1) * cellH;
        gr_SetAbsPenPos(gc, x, y);
        // Symbols use transparency colour 7 and text uses 15, so both are set again for every
        // cell.
        gr_SetTranspAttr(gc, 1, 7);
        gr_SetBitmapZoom(gc, zoom, zoom);
        gr_PrintBitmapWithType(gc, slot, i);
        char label[16];
        std::snprintf(label, sizeof label, "%d", (int)i);
        gr_SetColor(gc, 0);
        gr_SetTranspAttr(gc, 1, 15);
        Text(gc, 0, x, y + set->nHeight * zoom + 2, label);
    }
    return p.Write(dir + "/raster-symbols-" + std::to_string(slot) + ".png");
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char* outdir = nullptr;
    static const char* const names[] = {"OUTDIR", nullptr};
    args.Operands(&outdir, names);
    if (args.Stop())
        return args.Status();
    std::string dir = outdir;
    // mkdir's result is ignored: an existing OUTDIR is used as it is.
    tool::Made made(outdir);
    mkdir(outdir, 0755);
    // Pages stop at the first failure.
    bool ok = Install() && Scene(dir);
    for (SINT slot = 0; slot < GR_BITMAP_SLOTS && ok; slot++)
        ok = SymbolPage(dir, slot);
    // Keep is called only when every step succeeded.
    return ok && made.Keep() ? 0 : 1;
}

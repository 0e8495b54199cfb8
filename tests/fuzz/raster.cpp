// The raster layer's call sequence with arbitrary arguments: every call on a small surface
// fenced by guard pixels, with the unit's fonts, symbols and patterns installed. Nothing
// may be written outside the surface, and nothing may read outside a table.
#include "chartengine/plt_patterns.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "graphics/gr_font.h"
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The surface is 61 by 37 pixels, so no row or column count is a power of two.
constexpr SINT W = 61, H = 37;
// 256 guard pixels lie on each side of the surface, all set to kFence. They are checked once every
// call has run.
constexpr size_t kGuard = 256;
constexpr COLOR kFence = 0xA5A5;

// Reads values from the input. Once the input is used up, every read returns 0, so each decode
// still gets a value.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t U8v() { return n ? (n--, *p++) : 0; }
    // Builds the value big-endian from four bytes. A short tail is padded with zeros on the low
    // side; for example, a single remaining byte 0x01 gives 0x01000000.
    S32 S32v()
    {
        U32 v = 0;
        for (int i = 0; i < 4; i++)
            v = v << 8 | U8v();
        return (S32)v;
    }
    // Mostly small values near the surface, sometimes anything at all.
    SINT Coord()
    {
        uint8_t k = U8v();
        // A byte with both top bits set takes a full 32-bit value. Any other byte gives its low 7
        // bits minus 32, which is -32 to 95; for example, 0x40 gives 32.
        return (k & 0xC0) == 0xC0 ? S32v() : (SINT)(k & 0x7F) - 32;
    }
};

// Installs the palette, fonts, patterns and art on the first call only.
void Install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The palette starts at entry 148 of the colour table.
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    static GR_FONT fonts[GR_FONT_SLOTS];
    // One initialiser for each font slot, registered in the same slot number.
    void (*const init[GR_FONT_SLOTS])(GR_FONT*) = {fnt_INIT_Rudiraras06x09,      fnt_INIT_Rudiraras06x11,
                                                   fnt_INIT_Rudiraras09x15,      fnt_INIT_Rudiraras12x17_OldEy,
                                                   fnt_INIT_Rudiraras12x21_OldEy, fnt_INIT_Rudiraras18x29_OldEy};
    for (SINT i = 0; i < GR_FONT_SLOTS; i++) {
        init[i](&fonts[i]);
        gr_AddFont(i, &fonts[i]);
    }
    plt_InstallPatternsAndBitmaps();
    GR_ART_eInstallNavigationArt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Install();
    // The surface sits between two guard runs, and the whole vector starts filled with kFence.
    std::vector<COLOR> mem(kGuard * 2 + (size_t)W * H, kFence);
    std::vector<SINT> fillMem(GR_POLYFILL_MEM_SINT);
    // One word beyond the mask's computed size holds a marker, which is compared once every call
    // has run.
    std::vector<U32> mask(GR_INVERSE_MASK_WORDS(W, H) + 1, 0xDEADBEEF);
    const U32 maskTail = mask.back();
    GR_CONTEXT gc;
    // The context's pixels start just past the first guard run.
    gr_InitGC(&gc, W, H, mem.data() + kGuard);
    GL_POLYFILL fill;
    gr_PolyFillInit(&fill, W, H, fillMem.data());
    Reader r{data, size};
    SINT ring[2 * 12];
    U8 text[16];
    while (r.n > 0) {
        // Each step picks one of 24 calls from one byte. Every step uses up at least that byte, so
        // the loop ends with the input.
        switch (r.U8v() % 24) {
        case 0: gr_SetColor(&gc, (WL_COLOR)r.S32v()); break;
        case 1: gr_SetColor(&gc, r.U8v() % 120); break;
        // Modes run from -1 to 4, so one value below 0 is tried.
        case 2: gr_SetGMode(&gc, (SINT)(r.U8v() % 6) - 1); break;
        case 3: gr_SetDrawingTool(&gc, r.U8v() % 3); break;
        case 4: gr_SetPixelSize(&gc, (SINT)(r.U8v() % 8) - 1); break;
        case 5: gr_SetPatternType(&gc, r.U8v() % 70); break;
        case 6: gr_SetPatternIndex(&gc, r.U8v()); break;
        case 7: gr_SetPatternStatus(&gc, r.U8v() % 3); break;
        case 8: gr_SetAbsPenPos(&gc, r.Coord(), r.Coord()); break;
        case 9: gr_DrawAbsLine(&gc, r.Coord(), r.Coord()); break;
        case 10: gr_DrawRelLine(&gc, r.Coord(), r.Coord()); break;
        // Both radii are in eighths of a coordinate; for example, 16 gives 2.0.
        case 11: gr_DrawArc(&gc, r.Coord(), r.Coord(), r.Coord() / 8.0, r.Coord() / 8.0, r.Coord()); break;
        case 12: gr_DrawRectangle(&gc, r.Coord(), r.Coord(), r.Coord(), r.Coord()); break;
        case 13: gr_SetPixel(&gc, r.Coord(), r.Coord()); break;
        case 14: gr_SetClipBox(&gc, r.Coord(), r.Coord(), r.Coord(), r.Coord()); break;
        case 15: gr_SetTranspAttr(&gc, r.U8v() % 3, r.U8v() % 20); break;
        case 16: gr_SetFontType(&gc, (SINT)(r.U8v() % 9) - 1); break;
        case 17: gr_SetFontZoom(&gc, (SINT)(r.U8v() % 10) - 1, (SINT)(r.U8v() % 10) - 1); break;
        case 18: {
            // The length is at most 15, which leaves room for the terminator in 16 bytes. Each
            // character is ORed with 1, so none is zero before the end.
            size_t n = r.U8v() % sizeof text;
            for (size_t i = 0; i < n; i++)
                text[i] = (U8)(r.U8v() | 1);
            text[n] = 0;
            gr_PrintString(&gc, text);
            break;
        }
        case 19: gr_SetBitmapZoom(&gc, (SINT)(r.U8v() % 10) - 1, (SINT)(r.U8v() % 10) - 1); break;
        case 20: gr_SetBitmapDirection(&gc, (SINT)(r.U8v() % 6) - 1); break;
        case 21: gr_PrintBitmapWithType(&gc, r.U8v() % 130, r.U8v()); break;
        case 22: {
            // At most 12 vertex pairs, which fill the 24-entry ring.
            SINT n = r.U8v() % 13;
            for (SINT i = 0; i < 2 * n; i++)
                ring[i] = r.Coord();
            gr_PolyFillStart(&fill, nullptr, 1);
            gr_PolyFillAddVertices(&fill, ring, n);
            // A second contour reuses the first half of the same vertices.
            gr_PolyFillAddVertices(&fill, ring, n / 2);
            gr_PolyFillProcess(&fill, nullptr);
            gr_PolyFillDraw(&fill, &gc, r.U8v() % 16, nullptr);
            break;
        }
        case 23:
            // The low bit chooses between drawing through the mask and clearing it.
            if (r.U8v() & 1) {
                gr_PolyFillSetInverseMask(&fill, mask.data());
                gr_PolyFillAddToInverseMask(&fill);
                gr_PolyFillDrawInverseMask(&fill, &gc, 3, nullptr);
            } else {
                gr_PolyFillSetInverseMask(&fill, nullptr);
            }
            break;
        }
    }
    // Any guard pixel that no longer holds kFence shows a write outside the surface.
    for (size_t i = 0; i < kGuard; i++)
        if (mem[i] != kFence || mem[mem.size() - 1 - i] != kFence)
            std::abort();
    // The mask's trailing word must still hold its marker after all the mask calls.
    if (mask.back() != maskTail)
        std::abort();
    return 0;
}

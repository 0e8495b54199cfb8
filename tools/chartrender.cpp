// chartrender: one map view of a chart card folder drawn by the chart engine, as a PNG.
#include "card/u_png.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "graphics/g_buffers.h"
#include "graphics/gr_context.h"
#include "tool_args.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The view's size; the bitmap and the graphics context share one buffer of W*H/2 32-bit words, two
// RGB565 pixels to a word.
constexpr SINT W = 1024, H = 768;
// Capacity of the header vector given to the card folder; --map is bounded by it before the
// folder's real map count is known.
constexpr SINT kMaxMaps = 4096;

const char kHelp[] = R"help(usage: chartrender FOLDER OUT.png [--map I] [--centre LAT,LON] [--zoom P] [--rotate DEG]
                   [--large] [--int] [--night] [--safety N] [--contour N]
                   [--detail standard|detailed|user] [--groups HEXMASK] [--checkpoint N]

Draws one map view of the card root FOLDER (its first RUDIRARA/CHARTS/*.NV2)
with the chart engine into a 1024 x 768 RGB565 image, written as OUT.png.

  --map I            map I of the card (0 to 4095; default 0)
  --centre LAT,LON   the view's centre in degrees (-90 to 90, -180 to 180;
                     default the map's centre)
  --zoom P           the zoom power (0 to 31: 2^P map pixels a card unit)
  --rotate DEG       the view turned DEG degrees (-360 to 360)
  --large            large symbols
  --int              the international presentation (default US)
  --night            the night display mode (default day)
  --safety N         the safety contour in metres (0 to 255)
  --contour N        the depth contour in metres (0 to 255)
  --detail D         the chart detail: standard, detailed or user
  --groups HEXMASK   the chart-detail groups of the mask's bits on (bit g = group g)
  --checkpoint N     stop the drawing at the N-th poll of the checkpoint (1 to
                     1000000000); the partial image is still written

Exit status: 0 the image is complete; 2 the engine's status ended the drawing
or set-up (the status in hexadecimal on stderr; a checkpoint stop is 0x8100),
FOLDER cannot be read, or the drawing passed over feature records that do not
hold together (the count on stderr); the image is written when drawn at all; 64
a bad command line or map index; 74 OUT.png cannot be written.
)help";

// Not the status itself: exit statuses are 8 bits, and 0x81F1 would read as 241,
// which shells take for a death by signal.
int StatusExit(ERRORCODE e, const char* what)
{
    std::fprintf(stderr, "chartrender: %s: status 0x%X\n", what, (unsigned)e);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // 64 is the exit status for a bad command line, as the help lists.
    tool::Args args(argc, argv, kHelp, 64);
    const char *folder = nullptr, *out = nullptr;
    U_CHART_RENDER_VIEW view;
    // Defaults first, so each option overrides only its own field of the view.
    U_CHART_RENDER_vDefaultView(&view);
    static const char* const details[] = {"standard", "detailed", "user", nullptr};
    // Indexed by the position args.Choice returns in details, so the two arrays must keep the same
    // order.
    static const PL_CHARTDETAIL detailOf[] = {PL_STANDARD, PL_DETAILED, PL_USER};
    while (args.More()) {
        if (args.Option("--map")) {
            view.s32MapIndex = (S32)args.Int(0, kMaxMaps - 1);
        } else if (args.Option("--centre")) {
            view.bCentreGiven = TRUE;
            args.Pair(&view.sCentre.lat, &view.sCentre.lon, -90, 90, -180, 180);
        } else if (args.Option("--zoom")) {
            view.s32Power = (S32)args.Int(0, 31);
        } else if (args.Option("--rotate")) {
            view.dRotationDeg = args.Real(-360, 360);
        } else if (args.Option("--large")) {
            view.bLargeSymbols = TRUE;
        } else if (args.Option("--int")) {
            view.ePresentation = PL_TOGGLE_INT;
        } else if (args.Option("--night")) {
            view.eDispMode = PL_DISPMODE_NIGHT;
        } else if (args.Option("--safety")) {
            view.ucSafetyContour = (UCHAR)args.Int(0, 255);
        } else if (args.Option("--contour")) {
            view.ucDepthContour = (UCHAR)args.Int(0, 255);
        } else if (args.Option("--detail")) {
            view.eDetail = detailOf[args.Choice(details)];
        } else if (args.Option("--groups")) {
            const char* v = args.Text();
            char* end = nullptr;
            view.bGroupMask = TRUE;
            // Base 16. The mask is refused when nothing was parsed, when text follows it, or when
            // it starts with '-', which strtoull would accept and negate, turning -1 into every
            // bit on.
            view.u64GroupMask = std::strtoull(v, &end, 16);
            if (end == v || *end != 0 || *v == '-')
                args.Bad(v, "a hexadecimal mask");
        } else if (args.Option("--checkpoint")) {
            view.s32CheckpointCalls = (S32)args.Int(1, 1000000000);
        } else if (!folder) {
            folder = args.Operand("FOLDER");
        } else if (!out) {
            out = args.Operand("OUT.png");
        } else {
            args.Refuse();
        }
    }
    args.Need(folder, "FOLDER");
    args.Need(out, "OUT.png");
    if (args.Stop())
        return args.Status();
    // Both paths are checked before any engine set-up: an unreadable folder exits 2 and an
    // unwritable output 74.
    if (!tool::Readable("chartrender", folder))
        return 2;
    if (!tool::Writable("chartrender", out))
        return 74;

    U_CHART_CACHE_vInit();
    ERRORCODE e = U_CHART_RENDER_eInstallArt(view.eDispMode);
    if (CH2_bIsError(e))
        return StatusExit(e, "installing the chart art");
    std::vector<MAPHEADER2> headers(kMaxMaps);
    SINT chartId = -1, maps = 0;
    // Only full success opens the folder here, not merely a status that is not an error.
    e = U_CHART_RENDER_eOpenCardFolder(folder, &chartId, headers.data(), kMaxMaps, &maps);
    if (e != CH2_STATUS_SUCCESS)
        return StatusExit(e, "opening the card folder");
    // The lower bound was kept by Int; the upper one can be checked only now, against the maps the
    // folder really has.
    if (view.s32MapIndex < 0 || view.s32MapIndex >= maps) {
        std::fprintf(stderr, "chartrender: map %d not in 0..%d\n", (int)view.s32MapIndex, (int)maps - 1);
        return 64;
    }

    // The bitmap and the graphics context are both built over words, so what the engine draws
    // through gc is what the bitmap holds when written.
    std::vector<U32> words((size_t)W * H / 2);
    BITMAP bm{};
    GR_CONTEXT gc{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    gr_InitGC(&gc, W, H, words.data());
    // The draw status is held back: the PNG is written whatever it is, so a checkpoint stop still
    // leaves the partial image.
    const ERRORCODE drawn = U_CHART_RENDER_eDraw(chartId, &headers[(size_t)view.s32MapIndex], &view, &gc, W, H);

    tool::OutFile png("chartrender", out);
    // made is false when the file did not open as well as when the write failed; only the failed
    // write gets its own message here.
    const bool made = png.File() != nullptr && U_PNG_bWriteBitmap(png.File(), &bm);
    if (png.File() != nullptr && !made)
        std::fprintf(stderr, "chartrender: cannot write %s\n", out);
    // Commit runs only after a good write, and any failure to write or commit exits 74 before the
    // draw status is looked at.
    if (!made || !png.Commit())
        return 74;
    CH2_SKIPPED skipped{};
    U_CHART_RENDER_vGetSkipped(&skipped);
    if (skipped.ulFeatureRecords > 0 || skipped.ulAttributes > 0)
        std::fprintf(stderr,
                     "chartrender: skipped %u feature record%s not holding together and %u unreadable attribute "
                     "value%s; the image lacks them\n",
                     (unsigned)skipped.ulFeatureRecords, skipped.ulFeatureRecords == 1 ? "" : "s",
                     (unsigned)skipped.ulAttributes, skipped.ulAttributes == 1 ? "" : "s");
    // CH2_STATUS_NO_MORE_LAYERS counts as a finished drawing, like success.
    if (drawn != CH2_STATUS_SUCCESS && drawn != CH2_STATUS_NO_MORE_LAYERS)
        return StatusExit(drawn, "drawing");
    // Skipped records or attributes make the exit 2 though the image was written in full.
    return skipped.ulFeatureRecords > 0 || skipped.ulAttributes > 0 ? 2 : 0;
}

// The 2D AIS layer of one 800 x 480 chart pane with a full pool of 150
// targets on the pane, against pixman compositing 150 (and 300: ship plus
// course circle) 42 x 42 ARGB images over an RGB565 page, which is the work
// the layer's images amount to. Layer variants: images alone (scale 18, no
// course line, no labels), and everything (5-minute course lines, labels at
// scale 17, a tenth of the targets in alarm with their red lines).
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_ais_icons.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mutex.h"
#include "navigation/t_nav_ais.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

namespace {

constexpr S32 W = 800, H = 480;

struct Page {
    std::vector<U32> buf = std::vector<U32>(W * H / 2, 0x861E861Eu);
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};
    Page(S32 scale)
    {
        G_BUFFERS_pCreateBitmap(W, H, &bmp, buf.data());
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, W, H, buf.data());
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.CenterOffset = {W / 2, H / 2};
        nvi.nWindowWidth = W;
        nvi.nWindowHeight = H;
        nvi.nChartScale = scale;
        nvi.nPixelsPerMMM = 1 << 18; // 4 map metres a pixel
        nvi.ptCenterMM = {0, 0};
        nvi.ptBoatMM = {0, 0};
    }
};

void Setup(bool full)
{
    static bool once = false;
    if (!once) {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
        G_AIS_ICONS_vInit();
        once = true;
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_STCL, full ? 300 : 0, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SLBL, full ? TRUE : FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1700000000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_ISOG, (float)dConvertToInternal(6, D_SPEED, U_KNOTS), P_NORMAL);
    L_MUTEX_LockWait(RES_AIS_DATA);
    AISPOOL* pool = T_NMEA_pGetAisPool();
    ais_InitStruct(pool);
    // 15 x 10 targets over the pane, every course and family.
    for (int i = 0; i < AIS_MAX_TARGETS; i++) {
        ais_DeviceInfo& e = pool->TargetStruct[pool->NumOfTargets++];
        memset(&e, 0, sizeof e);
        const POINT mm{(-7 + i % 15) * 200, (-5 + i / 15) * 180 + 90};
        POSITION pos{};
        nv_MeterToDegr(&mm, &pos);
        e.aisInfo.MMSI = 200000000 + (ULONG)i;
        e.aisInfo.Latitude = pos.lat;
        e.aisInfo.Longitude = pos.lon;
        e.aisInfo.ShipType = (UCHAR)(20 + (i * 7) % 80);
        e.aisInfo.Cog = (i * 37) % 360;
        e.aisInfo.Sog = 8;
        e.aisInfo.validityFlag[COG_FLAG_INDEX] = TRUE;
        memcpy(e.aisInfo.CallSign, "CALL", 4);
        e.ReceiveLastTime = 1700000000 - (i % 3 == 0 ? 700 : 0);
        e.bAisAlarmActive = full && i % 10 == 0;
        e.aisInfo.TCPA = 3;
    }
    L_MUTEX_Unlock(RES_AIS_DATA);
}

void BM_AisLayerImages(benchmark::State& state)
{
    Setup(false);
    Page page(18);
    for (auto _ : state) {
        T_NAV_vRenderAisTargets(&page.nvi);
        benchmark::DoNotOptimize(page.buf.data());
    }
    state.SetItemsProcessed(state.iterations() * AIS_MAX_TARGETS);
}
BENCHMARK(BM_AisLayerImages)->Unit(benchmark::kMicrosecond);

void BM_AisLayerEverything(benchmark::State& state)
{
    Setup(true);
    Page page(17);
    for (auto _ : state) {
        T_NAV_vRenderAisTargets(&page.nvi);
        benchmark::DoNotOptimize(page.buf.data());
    }
    state.SetItemsProcessed(state.iterations() * AIS_MAX_TARGETS);
}
BENCHMARK(BM_AisLayerEverything)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_PIXMAN
// pixman OVER of premultiplied 42 x 42 ARGB pictures (the upright cargo ship)
// at the same places, `perTarget` pictures a target.
void BM_PixmanComposites(benchmark::State& state)
{
    G_AIS_ICONS_vInit();
    const int perTarget = (int)state.range(0);
    std::vector<uint32_t> argb(42 * 42);
    const U8* src = static_cast<const U8*>(cargo_boat_0.pBitmap);
    for (int y = 0; y < 42; y++)
        for (int x = 0; x < 42; x++) {
            const U8* e = src + 4 * ((41 - y) * 42 + x);
            const uint32_t a = e[3];
            argb[y * 42 + x] = a << 24 | (e[0] * a / 255) << 16 | (e[1] * a / 255) << 8 | (e[2] * a / 255);
        }
    std::vector<uint16_t> dst(W * H, 0x861E);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 42, 42, argb.data(), 42 * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, (uint32_t*)dst.data(), W * 2);
    for (auto _ : state) {
        for (int i = 0; i < AIS_MAX_TARGETS; i++) {
            const int x = W / 2 + (-7 + i % 15) * 50 - 21, y = H / 2 - ((-5 + i / 15) * 45 + 22) - 21;
            for (int k = 0; k < perTarget; k++)
                pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, x, y, 42, 42);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * AIS_MAX_TARGETS);
}
BENCHMARK(BM_PixmanComposites)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();

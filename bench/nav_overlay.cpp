// The navigation overlay of one 800 x 480 chart pane at its worst: 50 stored
// tracks of 21,835 points, the live track, 3,000 waypoints and 50 routes of
// 50 points, at chart scales 8, 17 and 25, with everything on the pane and
// with everything off it (where the tracks' bounding boxes must keep the
// frame cheap). Beside it: the stored tracks' loads alone (the share of the
// frame spent reading 128 KiB per visible track), the outlined names alone
// beside their five separate draws, the map-to-pixel conversion of a
// track's points, and cairo's aliased stroke of the same polylines as a
// yardstick for the line drawing.
//
// The route, track and waypoint drawing are the product's own: the frame
// measures whatever they draw today. Before timing, each case checks that
// the frame is the same pixels with and without the kept glyphs.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/gr_rotate.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_overlay_internal.h"
#include "navigation/t_nav_track.h"
#include "navigation/t_nav_trackdraw.h"

namespace {

constexpr S32 kW = 800;
constexpr S32 kH = 480;
// Far enough east that nothing of the data set (300 pixels about the
// origin) is near the pane.
constexpr double kAwayPixels = 2000;

S32 PixelsPerMMM(S32 scale) { return (S32)std::min<S64>(1LL << (32 - scale), 0x7FFFFFFF); }
// Map metres of one pixel at a scale.
double MetresPerPixel(S32 scale) { return 1048576.0 / PixelsPerMMM(scale); }

void Once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    G_TRUETYPE_bInit();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SCOR, 0, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SNUP, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_ISOG, 5.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SCCP, 3, P_NORMAL);
    // Proximity flags on, for a slow boat: every waypoint on a close pane files one.
    H_DATABASE_bUpdateValueU32(FCID_SNWP, 1, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_ISPD, 1.0f, P_NORMAL);
}

// A closed curve through the data box: track k of n, point i of count.
POINT Curve(S32 k, S32 i, S32 count, double ax, double ay)
{
    const double t = 2.0 * M_PI * i / count;
    return POINT{(S32)std::lround(ax * std::sin(3 * t + k * 0.1)), (S32)std::lround(ay * std::sin(2 * t + k * 0.07))};
}

// One store per scale, each in its own root: every item lies within 300 by
// 200 pixels of the origin at that scale.
struct Store {
    std::string root;
    std::vector<std::vector<double>> pixelsOn; // each track's points as pane pixels (x, y pairs), centred
};

std::map<S32, Store> s_stores;

void FillTrack(TRACK* pTrack, S32 k, double ax, double ay)
{
    memset(pTrack, 0, sizeof(TRACK));
    U_NAV_vClearTrack(&pTrack->sHeader);
    for (S32 i = 0; i < (S32)TRACK_MAX_POINTS; i++)
        U_NAV_vAddTrackPoint(pTrack, Curve(k, i, TRACK_MAX_POINTS, ax, ay), 0, FALSE);
}

const Store& UseStore(S32 scale)
{
    Once();
    auto it = s_stores.find(scale);
    if (it != s_stores.end()) {
        T_NAV_NVRAM_vSetRoot(it->second.root.c_str());
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        return it->second;
    }
    Store& st = s_stores[scale];
    char tmpl[] = "/tmp/bench_nav_overlay_XXXXXX";
    st.root = mkdtemp(tmpl);
    T_NAV_NVRAM_vSetRoot(st.root.c_str());
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();

    const double mpp = MetresPerPixel(scale);
    const double ax = 300 * mpp, ay = 200 * mpp;
    auto pTrack = std::make_unique<TRACK>();
    for (S32 k = 0; k < (S32)NAV_MAX_TRACKS; k++) {
        FillTrack(pTrack.get(), k, ax, ay);
        const U16 t = T_NAV_nAddTrack(pTrack.get(), 1600000000 + k, nullptr, TRUE);
        // Linked from the root group, or the store's clean-up drops it.
        if (t != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(),
                                      (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + t));
        std::vector<double> px;
        U16 it16 = 0;
        POINT pt{};
        U16 depth = 0;
        while (U_NAV_eScanTrack(pTrack.get(), &it16, &pt, &depth) != TRACKPOINT_INVALID) {
            px.push_back(kW / 2 + pt.x / mpp);
            px.push_back(kH / 2 - pt.y / mpp); // cairo's y runs down
        }
        st.pixelsOn.push_back(std::move(px));
    }
    // The waypoint files go to flash together.
    T_NAV_TWR_bBeginBatch();
    std::vector<U16> slots;
    for (S32 i = 0; i < (S32)NAV_MAX_WAYPOINTS; i++) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.u8Icon = (U8)(i % 40);
        w.u32DateTime = 1500000000;
        w.pt = Curve(i, i, (S32)NAV_MAX_WAYPOINTS, ax, ay);
        snprintf(w.sName, sizeof w.sName, "WP%04d", i);
        const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        if (s != NAV_ID_NONE) {
            slots.push_back(s);
            T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), s);
        }
    }
    for (S32 r = 0; r < (S32)NAV_MAX_ROUTES && !slots.empty(); r++) {
        ROUTE route;
        memset(&route, 0, sizeof route);
        route.nCount = NAV_MAX_ROUTE_POINTS;
        route.u32DateTime = 1500000000 + r;
        snprintf(route.sName, sizeof route.sName, "RT%03d", r);
        for (U32 p = 0; p < NAV_MAX_ROUTE_POINTS; p++)
            route.anWaypoint[p] = slots[(r * 37 + p * 53) % slots.size()];
        const U16 i = T_NAV_nAddRoute(&route);
        if (i != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), (U16)(NAV_ID_ROUTE_BASE + i));
    }
    T_NAV_TWR_bEndBatch();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    return st;
}

struct Pane {
    std::vector<U32> buf = std::vector<U32>(kW * kH / 2);
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};
    Pane(S32 scale, bool onPane)
    {
        G_BUFFERS_pCreateBitmap(kW, kH, &bmp, buf.data());
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, kW, kH, buf.data());
        gr_ResetRotationContext(&nvi.RotContext);
        nvi.CenterOffset = {kW / 2, kH / 2};
        nvi.nWindowWidth = kW;
        nvi.nWindowHeight = kH;
        nvi.nChartScale = scale;
        nvi.nPixelsPerMMM = PixelsPerMMM(scale);
        nvi.ptCenterMM = onPane ? POINT{0, 0} : POINT{(S32)(kAwayPixels * MetresPerPixel(scale)), 0};
        nvi.ptBoatMM = nvi.ptCenterMM;
        nvi.fBoatHeading = 30.0f;
    }
};

// The live track at its longest, when the recording module keeps one.
void FillLiveTrack(S32 scale)
{
    TRACK* pLive = T_NAV_pGetCurrentTrackPtr();
    if (pLive == nullptr)
        return;
    const double mpp = MetresPerPixel(scale);
    FillTrack(pLive, 99, 300 * mpp, 200 * mpp);
}

// The frame over a background of every shade. Plain: drawn while another
// thread holds the text frame, so that no glyph is kept and every outlined
// name is drawn as its five separate draws.
std::vector<U32> DrawnFrame(Pane& pane, bool bPlain)
{
    for (size_t i = 0; i < pane.buf.size(); i++)
        pane.buf[i] = (U32)(i * 0x9E3779B9u);
    if (!bPlain) {
        T_NAV_vDrawChartOverlay(&pane.nvi, TRUE, FALSE);
        return pane.buf;
    }
    std::mutex m;
    std::condition_variable cv;
    bool held = false, drawn = false;
    std::thread holder([&] {
        G_TRUETYPE_vBeginFrameGlyphs();
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return drawn; });
        G_TRUETYPE_vEndFrameGlyphs();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    T_NAV_vDrawChartOverlay(&pane.nvi, TRUE, FALSE);
    {
        std::lock_guard<std::mutex> lock(m);
        drawn = true;
    }
    cv.notify_all();
    holder.join();
    return pane.buf;
}

// Whether the frame with the kept glyphs is the plain frame, pixel for
// pixel, in the day and the night palette.
bool SamePixelsByDayAndNight(Pane& pane)
{
    bool same = true;
    for (U32 palette : {1u, 3u}) {
        H_DATABASE_bUpdateValueU32(FCID_SPAL, palette, P_NORMAL);
        same = same && DrawnFrame(pane, true) == DrawnFrame(pane, false);
    }
    H_DATABASE_bUpdateValueU32(FCID_SPAL, 0, P_NORMAL);
    return same;
}

// state.range(0): chart scale; range(1): 1 everything on the pane, 0 off it;
// range(2): 1 waypoint decluttering on (the unit's default), its table made
// for the pane's scale as the navigation task makes it.
void BM_OverlayFrame(benchmark::State& state)
{
    const S32 scale = (S32)state.range(0);
    const bool on = state.range(1) != 0;
    const bool declutter = state.range(2) != 0;
    UseStore(scale);
    FillLiveTrack(scale);
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, declutter ? TRUE : FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SNCS, (U32)scale, P_NORMAL);
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_RIGHT);
    U32 nDecluttered = 0;
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        nDecluttered += T_NAV_pGetWaypoint(i)->u8Status == WPT_STATUS_STORED && T_NAV_TWR_pGetDeclutterWaypointTable(FALSE)[i] == -1;
    Pane pane(scale, on);
    S32 nIndex = -1, nTracks = 0;
    TRACK_HEADER* pHeader = nullptr;
    while (T_NAV_bScanVisibleTracks(&pane.nvi.ptCenterMM, T_NAV_nMMClipLimit(&pane.nvi), &nIndex, &pHeader))
        nTracks += pHeader->u16Count != 0;
    if (!SamePixelsByDayAndNight(pane)) {
        state.SkipWithError("the frame with kept glyphs differs from the plain frame");
        return;
    }
    for (auto _ : state) {
        T_NAV_vDrawChartOverlay(&pane.nvi, TRUE, FALSE);
        benchmark::DoNotOptimize(pane.buf.data());
    }
    state.counters["tracks_loaded"] = nTracks;
    state.counters["waypoints"] = T_NAV_TWR_nGetWaypointCount();
    state.counters["flags"] = s_u32WPPCount;
    state.counters["decluttered"] = declutter ? nDecluttered : 0;
    H_DATABASE_bUpdateValueBoolean(FCID_SNWD, FALSE, P_NORMAL);
}
BENCHMARK(BM_OverlayFrame)
    ->ArgsProduct({{8, 17, 25}, {1, 0}, {0, 1}})
    ->ArgNames({"scale", "on_pane", "declutter"})
    ->Unit(benchmark::kMillisecond);

// The waypoint names of a full store as the overlay draws them, outlined,
// within one frame of kept glyphs: range(0) 1 as one call per name, 0 as
// its five separate draws (the yardstick: how names were drawn before).
void BM_OutlinedNames(benchmark::State& state)
{
    const bool atOnce = state.range(0) != 0;
    Once();
    Pane pane(17, true);
    std::vector<std::pair<POINT, std::string>> names;
    for (S32 i = 0; i < (S32)NAV_MAX_WAYPOINTS; i++) {
        const POINT p = Curve(i, i, (S32)NAV_MAX_WAYPOINTS, 300, 200);
        char name[16];
        snprintf(name, sizeof name, "WP%04d", i);
        names.push_back({POINT{kW / 2 + p.x, kH / 2 + p.y}, name});
    }
    const FONT_DEF* font = myriad_pro_bold_size14_font_def_ptr;
    const COLOR text = 0xFFFF, outline = 0x0000;
    for (auto _ : state) {
        G_TRUETYPE_vBeginFrameGlyphs();
        for (auto& [at, name] : names) {
            char* s = const_cast<char*>(name.c_str());
            POINT a = at;
            if (atOnce) {
                G_TRUETYPE_M_vPutOutlined(&pane.bmp, s, &a, text, outline, font);
                continue;
            }
            for (const POINT d : {POINT{-1, -1}, POINT{1, 1}, POINT{-1, 1}, POINT{1, -1}}) {
                POINT o = {at.x + d.x, at.y + d.y};
                G_TRUETYPE_M_vPut(&pane.bmp, s, &o, outline, font);
            }
            G_TRUETYPE_M_vPut(&pane.bmp, s, &a, text, font);
        }
        G_TRUETYPE_vEndFrameGlyphs();
        benchmark::DoNotOptimize(pane.buf.data());
    }
    state.SetItemsProcessed((S64)state.iterations() * (S64)names.size());
}
BENCHMARK(BM_OutlinedNames)->Arg(0)->Arg(1)->ArgName("at_once")->Unit(benchmark::kMillisecond);

// The stored tracks' loads of one frame with all 50 on the pane.
void BM_TrackLoads(benchmark::State& state)
{
    UseStore(17);
    for (auto _ : state) {
        for (U32 k = 0; k < NAV_MAX_TRACKS; k++) {
            benchmark::DoNotOptimize(T_NAV_NVRAM_pLoadTrack(k));
            T_NAV_NVRAM_vReleaseTrack();
        }
    }
    state.SetBytesProcessed((S64)state.iterations() * NAV_MAX_TRACKS * NAV_TRACK_BYTES);
}
BENCHMARK(BM_TrackLoads)->Unit(benchmark::kMillisecond);

// Map points to pane pixels, one track's worth per iteration.
void BM_ConvertTrackPoints(benchmark::State& state)
{
    const S32 scale = 17;
    Once();
    Pane pane(scale, true);
    const double mpp = MetresPerPixel(scale);
    std::vector<POINT> pts;
    for (S32 i = 0; i < (S32)TRACK_MAX_POINTS; i++)
        pts.push_back(Curve(0, i, TRACK_MAX_POINTS, 300 * mpp, 200 * mpp));
    for (auto _ : state) {
        S64 sum = 0;
        for (const POINT& p : pts) {
            POINT px{};
            if (T_NAV_bMMToPixel(&pane.nvi, &p, &px))
                sum += px.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((S64)state.iterations() * (S64)pts.size());
}
BENCHMARK(BM_ConvertTrackPoints)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_CAIRO
// The same 50 track polylines (and a live track's worth more) stroked one
// pixel wide, without anti-aliasing, on an RGB565 image surface.
void BM_CairoTrackStroke(benchmark::State& state)
{
    const S32 scale = (S32)state.range(0);
    const bool on = state.range(1) != 0;
    const Store& st = UseStore(scale);
    const double shift = on ? 0.0 : kAwayPixels;
    std::vector<U16> page(kW * kH);
    cairo_surface_t* surf = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(page.data()),
                                                                CAIRO_FORMAT_RGB16_565, kW, kH, kW * 2);
    cairo_t* cr = cairo_create(surf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    for (auto _ : state) {
        for (size_t k = 0; k <= st.pixelsOn.size(); k++) {
            const std::vector<double>& px = st.pixelsOn[k % st.pixelsOn.size()];
            cairo_new_path(cr);
            cairo_move_to(cr, px[0] - shift, px[1]);
            for (size_t i = 2; i + 1 < px.size(); i += 2)
                cairo_line_to(cr, px[i] - shift, px[i + 1]);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surf);
        benchmark::DoNotOptimize(page.data());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoTrackStroke)
    ->ArgsProduct({{8, 17, 25}, {1, 0}})
    ->ArgNames({"scale", "on_pane"})
    ->Unit(benchmark::kMillisecond);
#endif

// The waypoint icons of a full store where the overlay puts them: range(0)
// 1 from their decoded runs as the overlay draws them, 0 through the plain
// icon draw (the yardstick: how icons were drawn before). Both must give
// the same pixels.
void BM_WaypointIcons(benchmark::State& state)
{
    const bool runs = state.range(0) != 0;
    Once();
    G_NAV_ICONS_vInit();
    std::vector<std::pair<POINT, const ICON*>> icons;
    for (S32 i = 0; i < (S32)NAV_MAX_WAYPOINTS; i++) {
        const POINT p = Curve(i, i, (S32)NAV_MAX_WAYPOINTS, 300, 200);
        const ICON* icon = &g_NAV_Icons_Large[i % 40];
        icons.push_back({POINT{kW / 2 + p.x - icon->nWidth / 2, kH / 2 + p.y - icon->nHeight / 2}, icon});
    }
    auto draw = [&](Pane& pane, bool bRuns) {
        for (auto& [at, icon] : icons)
            bRuns ? G_NAV_ICONS_vPut(&pane.bmp, icon, &at) : G_ICON_vPut(&pane.bmp, icon, &at);
    };
    Pane plain(17, true), fast(17, true);
    for (size_t i = 0; i < plain.buf.size(); i++)
        plain.buf[i] = fast.buf[i] = (U32)(i * 0x9E3779B9u);
    draw(plain, false);
    draw(fast, true);
    if (plain.buf != fast.buf) {
        state.SkipWithError("icons from runs differ from the plain draw");
        return;
    }
    for (auto _ : state) {
        draw(fast, runs);
        benchmark::DoNotOptimize(fast.buf.data());
    }
    state.SetItemsProcessed((S64)state.iterations() * (S64)icons.size());
}
BENCHMARK(BM_WaypointIcons)->Arg(0)->Arg(1)->ArgName("runs")->Unit(benchmark::kMillisecond);

// The stored tracks alone, all 50 on the pane at a scale: drawn from the
// copies kept in memory after the first frame.
void BM_StoredTracks(benchmark::State& state)
{
    const S32 scale = (S32)state.range(0);
    UseStore(scale);
    Pane pane(scale, true);
    for (auto _ : state) {
        T_NAV_vRenderSavedTracks(&pane.nvi);
        benchmark::DoNotOptimize(pane.buf.data());
    }
}
BENCHMARK(BM_StoredTracks)->Arg(8)->Arg(17)->Arg(25)->ArgName("scale")->Unit(benchmark::kMillisecond);

// The 50 stored routes of 50 points alone, two pixels wide.
void BM_StoredRoutes(benchmark::State& state)
{
    const S32 scale = (S32)state.range(0);
    UseStore(scale);
    Pane pane(scale, true);
    for (auto _ : state) {
        for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
            if (const ROUTE* r = T_NAV_pGetRoute(i); r != nullptr && r->nCount != 0)
                T_NAV_vRenderSavedRoute(r, &pane.nvi, FALSE);
        benchmark::DoNotOptimize(pane.buf.data());
    }
}
BENCHMARK(BM_StoredRoutes)->Arg(8)->Arg(17)->Arg(25)->ArgName("scale")->Unit(benchmark::kMillisecond);

// The live track at its longest alone, in range(0)'s style (0 dots, 2
// solid), drawn frame after frame while no point is added.
void BM_LiveTrack(benchmark::State& state)
{
    UseStore(17);
    FillLiveTrack(17);
    Pane pane(17, true);
    const TRACK* pLive = T_NAV_pGetCurrentTrackPtr();
    for (auto _ : state) {
        T_NAV_vRenderTrack(pLive, &pane.nvi, TRUE, (S32)state.range(0), 10);
        benchmark::DoNotOptimize(pane.buf.data());
    }
}
BENCHMARK(BM_LiveTrack)->Arg(0)->Arg(2)->ArgName("style")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    T_NAV_NVRAM_vSetRoot(NULL);
    for (auto& [scale, st] : s_stores) {
        std::error_code ec;
        std::filesystem::remove_all(st.root, ec);
    }
    return 0;
}

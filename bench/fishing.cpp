// Fishing prediction: species searches of 1, 4 and 8 conditions and an
// advanced search over lakes of 512², 2048² and 4096² cells at 20 % and 60 %
// water, from the warm cache, against SQLite counting the same cells with the
// same conditions as a WHERE clause over an in-memory table; a 100 MB
// package unpacked into the cache against zlib's uncompress of the same
// stream plus a plain write; UTM points against PROJ's proj_trans; one
// overlay into 800 x 480 in each mode.
#include <benchmark/benchmark.h>
#include <proj.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "fishing/sfs.h"
#include "fishing/sfs_fishsearch.h"
#include "fishing/sfs_overlay.h"
#include "fishing/sfs_utm.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"

namespace {

// The grid's lower-left corner in UTM metres, written to grid.txt and used to place the overlay's
// centre.
constexpr double kEast0 = 478000, kNorth0 = 4978000; // zone 15, lower-left corner
// Metres per cell; half the 512-cell lake is 256 * 10 = 2,560 m.
constexpr int kCell = 10;
// Larger gaps than this go into a skip record, keeping each record's 16-bit delta at or below
// 60,000; a gap of 70,000 becomes a skip record holding 70,000 followed by a record with delta 0.
constexpr uint32_t kSkipGap = 60000;

// The device root the engine's card and cache paths live under.
const std::string& Root()
{
    // Runs once: makes the temporary device root, points TARROW_DEVROOT at it, and initialises the
    // dictionary and the conversion utility before any package is written or loaded.
    static const std::string root = [] {
        char tmpl[] = "/tmp/bench-fishing-XXXXXX";
        const char* d = mkdtemp(tmpl);
        // Every card and cache path lies under this directory, so the run cannot go on without it.
        if (d == nullptr)
            abort();
        setenv("TARROW_DEVROOT", d, 1);
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        return std::string(d);
    }();
    return root;
}

// Depends only on x, so CellFile and Ready, which call it separately for the same positions, agree
// on every water cell and every field.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

struct Fields {
    int depth, plan, prof, aspect, slope, region, shore;
};

Fields CellFields(uint32_t pos)
{
    // From one hash: depth 0–59, plan and profile 0–7, aspect 0–8, slope 0–5, region 0–4 and
    // shoreline 0–15.
    const uint32_t h = Hash(pos * 2654435761U + 17);
    return {(int)(h % 60), (int)(h >> 6 & 7), (int)(h >> 9 & 7), (int)(h >> 12) % 9, (int)(h >> 16) % 6,
            (int)(h >> 19) % 5, (int)(h >> 22 & 15)};
}

// About percent of every hundred positions are water, and position 0 never is.
bool Water(uint32_t pos, int percent) { return pos != 0 && Hash(pos) % 100 < (uint32_t)percent; }

void PutRecord(std::vector<unsigned char>* out, uint16_t delta, const Fields& f, uint32_t pos)
{
    // Record layout: delta little-endian in bytes 0–1, depth in 2–3, plan and profile as nibbles
    // in 4, aspect and slope in 5, shoreline in the high nibble of 6, region in the high nibble of
    // 12, and the other bits from a second hash.
    unsigned char b[16] = {};
    b[0] = (unsigned char)delta;
    b[1] = (unsigned char)(delta >> 8);
    b[2] = (unsigned char)f.depth;
    b[3] = (unsigned char)(f.depth >> 8);
    b[4] = (unsigned char)(f.plan | f.prof << 4);
    b[5] = (unsigned char)(f.aspect | f.slope << 4);
    const uint32_t h = Hash(pos ^ 0x5bd1e995U);
    b[6] = (unsigned char)((h & 15) | f.shore << 4); // drop-off, shoreline
    for (int i = 7; i < 12; i++)
        b[i] = (unsigned char)(h >> (i * 3));
    b[12] = (unsigned char)((h >> 8 & 15) | f.region << 4);
    b[13] = (unsigned char)(h >> 20);
    b[14] = (unsigned char)(h >> 12);
    b[15] = (unsigned char)(h >> 28 & 3);
    out->insert(out->end(), b, b + 16);
}

// A lake's cell file, row-major from the northern row; the water cells in *pCells.
std::vector<unsigned char> CellFile(int w, int h, int percent, uint32_t* pCells)
{
    std::vector<unsigned char> out;
    // Sixteen bytes per expected water cell, plus room for skip records.
    out.reserve((size_t)w * h * percent / 100 * 16 + 4096);
    uint32_t prev = 0, n = 0;
    for (uint32_t pos = 0; pos < (uint32_t)w * (uint32_t)h; pos++) {
        if (!Water(pos, percent))
            continue;
        // Counted from the previous water cell; prev starts at 0, so the first water cell's delta
        // is its position.
        uint32_t dist = pos - prev;
        if (dist > kSkipGap) {
            // 0xFF 0xFF marks a skip record, followed by the 32-bit gap in little-endian order;
            // the rest of its 16 bytes stay zero.
            unsigned char s[16] = {0xFF, 0xFF, (unsigned char)dist, (unsigned char)(dist >> 8),
                                   (unsigned char)(dist >> 16), (unsigned char)(dist >> 24)};
            out.insert(out.end(), s, s + 16);
            dist = 0;
        }
        PutRecord(&out, (uint16_t)dist, CellFields(pos), pos);
        // prev moves only on water cells, so land cells add to the next delta.
        prev = pos;
        n++;
    }
    *pCells = n;
    return out;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    // A failure to open, to write every byte or to close aborts the whole run.
    if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        abort();
}

// The package "lakes/<folder>" on the card of slot 0; the zlib stream in *pStream.
void WritePackage(const std::string& folder, int w, int h, const std::vector<unsigned char>& cells,
                  std::vector<unsigned char>* pStream)
{
    // Sized to compressBound first, then shrunk to the size compress2 reports; level 1 favours
    // speed.
    uLongf size = compressBound(cells.size());
    pStream->resize(size);
    if (compress2(pStream->data(), &size, cells.data(), cells.size(), 1) != Z_OK)
        abort();
    pStream->resize(size);
    const std::string dir = Root() + "/mnt/mmc0/lakes/" + folder;
    // Each level is created in turn because mkdir makes only one; errors for directories that
    // already exist are ignored, so a package can be rewritten in place.
    for (const std::string& d : {Root() + "/mnt", Root() + "/mnt/mmc0", Root() + "/mnt/mmc0/lakes", dir})
        mkdir(d.c_str(), 0755);
    // A 12-byte header: compressed and uncompressed sizes as 32-bit little-endian values, then
    // width and height as 16-bit little-endian values, then the stream.
    std::vector<unsigned char> gmq(12);
    const uint32_t c = (uint32_t)size, u = (uint32_t)cells.size();
    for (int i = 0; i < 4; i++) {
        gmq[i] = (unsigned char)(c >> (8 * i));
        gmq[4 + i] = (unsigned char)(u >> (8 * i));
    }
    gmq[8] = (unsigned char)w;
    gmq[9] = (unsigned char)(w >> 8);
    gmq[10] = (unsigned char)h;
    gmq[11] = (unsigned char)(h >> 8);
    gmq.insert(gmq.end(), pStream->begin(), pStream->end());
    WriteFile(dir + "/data.gmq", gmq.data(), gmq.size());
    char grid[256];
    // Rows come from h and columns from w, with the corner and cell size taken from the constants
    // above.
    const int n = snprintf(grid, sizeof grid,
                           "g_numberRows,%d\ng_numberCols,%d\ng_xllCenter,%d\ng_yllCenter,%d\ng_cellSize,%d\n"
                           "g_projeciton,+proj=utm +zone=15\n",
                           h, w, (int)kEast0, (int)kNorth0, kCell);
    WriteFile(dir + "/grid.txt", grid, (size_t)n);
    const char xml[] = "<?xml version=\"1.0\"?>\n<fish></fish>\n";
    WriteFile(dir + "/fish.xml", xml, sizeof xml - 1);
    WriteFile(dir + "/preview.bmp", "BM", 2); // no picture: the lake loads without one
    WriteFile(dir + "/preview.png", "\x89PNG", 4);
}

// Species conditions: depth, plan, profile, slope and region ranges and a
// shoreline distance limit, each a little different.
FISH_INFO_SPECIES_SEARCH_INFO Species(int n)
{
    FISH_INFO_SPECIES_SEARCH_INFO s{};
    s.s32SearchInfo = n;
    for (int i = 0; i < n; i++)
        s.sSearchInfo[i] = {5 * i, 5 * i + 12, 0, 3 + i % 3, 0, 4, i % 3, 5, CS_SHORELINE, 8 + i % 4, 0, 2 + i % 3};
    return s;
}

std::string SpeciesWhere(int n)
{
    std::string w;
    // Built from the same struct Species returns, so SQLite applies the same bounds the engine
    // receives.
    const FISH_INFO_SPECIES_SEARCH_INFO s = Species(n);
    for (int i = 0; i < n; i++) {
        const FISH_INFO_SPECIES_SINGLE_SEARCH_INFO& c = s.sSearchInfo[i];
        char t[400];
        snprintf(t, sizeof t,
                 "%s(shore <= %d AND depth BETWEEN %d AND %d AND plan BETWEEN %d AND %d AND prof BETWEEN %d AND %d"
                 " AND slope BETWEEN %d AND %d AND region BETWEEN %d AND %d)",
                 i == 0 ? "" : " OR ", c.m_maxProximityValue, c.m_minDepth, c.m_maxDepth, c.m_minPlaniform,
                 c.m_maxPlaniform, c.m_minProfile, c.m_maxProfile, c.m_minSlope, c.m_maxSlope, c.m_minRegion,
                 c.m_maxRegion);
        w += t;
    }
    return w;
}

// Depth 10 to 30 ft, facing north to east, gradual or moderate slopes.
CAdvancedSearchData Advanced()
{
    CAdvancedSearchData a{};
    Sfs_InitAdvanceSearch(&a);
    a.bEntireLake = 1;
    a.s32DepthEnum = CS_DEPTH_LGB_BETWEEN;
    a.s32DepthLower = 10;
    a.s32DepthHigher = 30;
    a.bNorth = a.bNortheast = a.bEast = 1;
    a.bGradual = a.bModerate = 1;
    return a;
}
// Kept in step with Advanced(); EngineSearch reports an error when the two counts differ.
const char kAdvancedWhere[] = "depth BETWEEN 10 AND 30 AND aspect IN (0, 1, 2, 3) AND slope IN (2, 3)";

// The lake in the cache and its cells in SQLite, one lake at a time.
struct Lake {
    // side 0 means no lake is cached, and Ready then builds one.
    int side = 0, percent = 0;
    uint32_t cells = 0;
    sqlite3* db = nullptr;
};
Lake g_lake;

// Sends file descriptor 1 to /dev/null while f runs, flushing before and after so earlier and
// pending output go to the right place, then restores the saved descriptor.
void Quiet(const std::function<void()>& f)
{
    fflush(stdout);
    const int saved = dup(1);
    FILE* null = fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(null);
}

bool Ready(int side, int percent)
{
    // The same side and water percentage are already in the cache and in SQLite, so nothing is
    // rebuilt.
    if (g_lake.side == side && g_lake.percent == percent)
        return true;
    if (g_lake.db != nullptr)
        sqlite3_close(g_lake.db);
    // Reset before loading, so a failed load leaves side 0 and the next call tries again.
    g_lake = Lake{};
    std::vector<unsigned char> stream;
    const std::vector<unsigned char> cells = CellFile(side, side, percent, &g_lake.cells);
    WritePackage("bench", side, side, cells, &stream);
    bool loaded = false;
    // Matches the lakes directory WritePackage wrote under Root().
    Quiet([&] { loaded = Sfs_LoadLakeData("/mnt/mmc0/lakes", "bench", "Bench Lake") && Sfs_IsLakeLoaded(); });
    if (!loaded)
        return false;
    sqlite3_open(":memory:", &g_lake.db);
    // BEGIN opens one transaction, and every insert below is committed together at COMMIT.
    sqlite3_exec(g_lake.db,
                 "CREATE TABLE c(depth INTEGER, plan INTEGER, prof INTEGER, aspect INTEGER, slope INTEGER,"
                 " region INTEGER, shore INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(g_lake.db, "INSERT INTO c VALUES(?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
    // The same walk over positions, with Water and CellFields, as CellFile, so the table holds
    // exactly the engine's water cells.
    for (uint32_t pos = 0; pos < (uint32_t)side * (uint32_t)side; pos++) {
        if (!Water(pos, percent))
            continue;
        const Fields f = CellFields(pos);
        const int v[7] = {f.depth, f.plan, f.prof, f.aspect, f.slope, f.region, f.shore};
        for (int i = 0; i < 7; i++)
            sqlite3_bind_int(ins, i + 1, v[i]);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(g_lake.db, "COMMIT", nullptr, nullptr, nullptr);
    g_lake.side = side;
    g_lake.percent = percent;
    return true;
}

long long SqlCount(const std::string& where)
{
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(g_lake.db, ("SELECT count(*) FROM c WHERE " + where).c_str(), -1, &q, nullptr);
    // Stays -1 if the query returns no row.
    long long n = -1;
    if (sqlite3_step(q) == SQLITE_ROW)
        n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return n;
}

// One search of the engine over the warm cache; the raster cleared between.
template <class SEARCH> void EngineSearch(benchmark::State& state, const SEARCH& search, const std::string& where)
{
    if (!Ready((int)state.range(0), (int)state.range(1))) {
        state.SkipWithError("the lake did not load");
        return;
    }
    // Counted untimed, before the loop, and compared with the engine's total afterwards.
    const long long want = SqlCount(where);
    for (auto _ : state) {
        // Clearing the previous result is kept out of the timing; the search itself also runs
        // under Quiet, so its console output goes to /dev/null.
        state.PauseTiming();
        Quiet([] { Sfs_ClearSearchResult(); });
        state.ResumeTiming();
        Quiet(search);
    }
    // Checks the total from the last iteration; a mismatch marks the run as an error.
    if (Sfs_GetTotalSearchResultPoints() != want)
        state.SkipWithError("the engine and SQLite counted different cells");
    // The water cells scanned per search times the iterations, reported as a rate; 512² at 20 % is
    // about 52,000 cells.
    state.counters["cells/s"] = benchmark::Counter((double)g_lake.cells * (double)state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["matches"] = (double)want;
}

void SqlSearch(benchmark::State& state, const std::string& where)
{
    if (!Ready((int)state.range(0), (int)state.range(1))) {
        state.SkipWithError("the lake did not load");
        return;
    }
    long long n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = SqlCount(where));
    state.counters["cells/s"] = benchmark::Counter((double)g_lake.cells * (double)state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["matches"] = (double)n;
}

void BM_Species(benchmark::State& state)
{
    const FISH_INFO_SPECIES_SEARCH_INFO s = Species((int)state.range(2));
    EngineSearch(state, [&] { Sfs_SearchLakeBySpieces(&s); }, SpeciesWhere((int)state.range(2)));
}
void BM_Species_Sqlite(benchmark::State& state) { SqlSearch(state, SpeciesWhere((int)state.range(2))); }
void BM_Advanced(benchmark::State& state)
{
    const CAdvancedSearchData a = Advanced();
    EngineSearch(state, [&] { Sfs_SearchLakeAdvanceSearch(&a); }, kAdvancedWhere);
}
void BM_Advanced_Sqlite(benchmark::State& state) { SqlSearch(state, kAdvancedWhere); }

// Each lake once, its searches together: (side, water %, conditions).
void SearchesOfEachLake()
{
    // Three sides times two percentages, each with three species pairs and one advanced pair, give
    // 48 benchmarks; the third argument is 0 and unused for advanced searches.
    for (int side : {512, 2048, 4096})
        for (int percent : {20, 60}) {
            const std::string tag = "/side:" + std::to_string(side) + "/water%:" + std::to_string(percent);
            for (int n : {1, 4, 8}) {
                benchmark::RegisterBenchmark(("BM_Species" + tag + "/conds:" + std::to_string(n)).c_str(), BM_Species)
                    ->Args({side, percent, n})->Unit(benchmark::kMillisecond)->UseRealTime();
                benchmark::RegisterBenchmark(("BM_Species_Sqlite" + tag + "/conds:" + std::to_string(n)).c_str(),
                                             BM_Species_Sqlite)
                    ->Args({side, percent, n})->Unit(benchmark::kMillisecond)->UseRealTime();
            }
            benchmark::RegisterBenchmark(("BM_Advanced" + tag).c_str(), BM_Advanced)
                ->Args({side, percent, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("BM_Advanced_Sqlite" + tag).c_str(), BM_Advanced_Sqlite)
                ->Args({side, percent, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
        }
}

// ---- a 100 MB package ----

struct Package {
    std::vector<unsigned char> cells, stream;
};
const Package& Big()
{
    static const Package p = [] {
        Package q;
        uint32_t n = 0;
        // Hash % 100 is always below 100, so every position except 0 is water: 6,553,599 cells of
        // 16 bytes, 104,857,584 bytes, every delta 1 and no skip records.
        q.cells = CellFile(2560, 2560, 100, &n); // 104.8 MB of records
        WritePackage("big", 2560, 2560, q.cells, &q.stream);
        return q;
    }();
    return p;
}

void BM_LoadPackage(benchmark::State& state)
{
    const Package& p = Big();
    bool ok = true;
    for (auto _ : state)
        Quiet([&] { ok = ok && Sfs_LoadLakeData("/mnt/mmc0/lakes", "big", "Big Lake") && Sfs_IsLakeLoaded(); });
    if (!ok)
        state.SkipWithError("the package did not load");
    // With side at 0, the next Ready call writes and loads its lake again.
    g_lake.side = 0; // the search lake is gone from the cache
    state.SetBytesProcessed((int64_t)p.cells.size() * state.iterations());
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LoadPackage_UncompressAndWrite(benchmark::State& state)
{
    const Package& p = Big();
    // Sized to the uncompressed length so uncompress has room for the whole stream.
    std::vector<unsigned char> out(p.cells.size());
    const std::string path = Root() + "/plain.dec";
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, p.stream.data(), p.stream.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        WriteFile(path, out.data(), size);
    }
    state.SetBytesProcessed((int64_t)p.cells.size() * state.iterations());
}
BENCHMARK(BM_LoadPackage_UncompressAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- UTM ----

struct LatLon {
    double lat, lon;
};
const std::vector<LatLon>& Points()
{
    static const std::vector<LatLon> p = [] {
        std::vector<LatLon> v(4096);
        for (size_t i = 0; i < v.size(); i++)
            v[i] = {44.0 + (Hash((uint32_t)i) % 20000) * 1e-4, -94.5 + (Hash((uint32_t)i + 99) % 30000) * 1e-4};
        return v;
    }();
    return p;
}

void BM_Utm_Forward(benchmark::State& state)
{
    size_t i = 0;
    double x = 0, y = 0;
    for (auto _ : state) {
        // & 4095 cycles through the 4096 points because the count is a power of two.
        const LatLon& p = Points()[i++ & 4095];
        ConvertLatLontoUtmDouble(p.lat, p.lon, 15, &x, &y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utm_Forward);

void BM_Utm_Inverse(benchmark::State& state)
{
    std::vector<std::pair<double, double>> xy(4096);
    for (size_t k = 0; k < xy.size(); k++)
        ConvertLatLontoUtmDouble(Points()[k].lat, Points()[k].lon, 15, &xy[k].first, &xy[k].second);
    size_t i = 0;
    double lat = 0, lon = 0;
    for (auto _ : state) {
        const auto& p = xy[i++ & 4095];
        ConvertUTMtoLatLonDouble(p.first, p.second, &lat, &lon, 15);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utm_Inverse);

PJ* Utm15()
{
    static PJ* pj = proj_create(nullptr, "+proj=utm +zone=15 +ellps=WGS84 +units=m");
    return pj;
}

void BM_Utm_Forward_Proj(benchmark::State& state)
{
    Utm15(); // set up before the clock runs
    size_t i = 0;
    for (auto _ : state) {
        const LatLon& p = Points()[i++ & 4095];
        // The degrees become radians, with longitude as the first coordinate.
        benchmark::DoNotOptimize(proj_trans(Utm15(), PJ_FWD, proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utm_Forward_Proj);

void BM_Utm_Inverse_Proj(benchmark::State& state)
{
    std::vector<PJ_COORD> xy(4096);
    // The inverse inputs come from PROJ's own forward transform, untimed.
    for (size_t k = 0; k < xy.size(); k++)
        xy[k] = proj_trans(Utm15(), PJ_FWD,
                           proj_coord(proj_torad(Points()[k].lon), proj_torad(Points()[k].lat), 0, 0));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(proj_trans(Utm15(), PJ_INV, xy[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Utm_Inverse_Proj);

// ---- the overlay into 800 x 480 ----

// The 512² lake at 60 % water searched with four conditions, drawn centred
// on the lake: scale 10 three pixels a cell (squares), scale 14 three eighths
// of a pixel a cell (data icons).
void BM_Overlay(benchmark::State& state)
{
    if (!Ready(512, 60)) {
        state.SkipWithError("the lake did not load");
        return;
    }
    const FISH_INFO_SPECIES_SEARCH_INFO s = Species(4);
    Quiet([&] {
        Sfs_ClearSearchResult();
        Sfs_SearchLakeBySpieces(&s);
    });
    // Two 16-bit pixels per U32, so 192,000 words cover 800 x 480; static keeps the page across
    // both arguments.
    static std::vector<U32> page(800 * 480 / 2);
    BITMAP bmp{};
    G_BUFFERS_pCreateBitmap(800, 480, &bmp, page.data());
    NAV_VIEW_INFO nvi{};
    gr_ResetRotationContext(&nvi.RotContext);
    const bool squares = state.range(0) != 0;
    nvi.nChartScale = squares ? 10 : 14;
    nvi.nPixelsPerMMM = squares ? 367008 : 367008 / 8;
    double lat = 0, lon = 0;
    // 256 cells east and north of the corner is the middle of the 512-cell lake.
    ConvertUTMtoLatLonDouble(kEast0 + 256 * kCell, kNorth0 + 256 * kCell, &lat, &lon, 15);
    const POSITION mid{lat, lon};
    POINT c{};
    nv_DegrToMeter(&mid, &c);
    // 400 and 240 are half of 800 and 480; for squares (400 << 20) / 367008 = 1142, and for icons
    // (400 << 20) / 45876 = 9142.
    const S32 halfW = (S32)((400LL << 20) / nvi.nPixelsPerMMM), halfH = (S32)((240LL << 20) / nvi.nPixelsPerMMM);
    int seq = 0, drawn = 0;
    for (auto _ : state)
        drawn = T_Sfs_vRenderSfsOverlay(&nvi, &bmp, c.x, c.y, c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH, &seq);
    // drawn holds only the last call's result, which must be 1.
    if (drawn != 1)
        state.SkipWithError("nothing drawn");
}
// Registered twice: argument 1 draws squares at scale 10, argument 0 draws data icons at scale 14.
BENCHMARK(BM_Overlay)->Arg(1)->ArgName("squares")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Overlay)->Arg(0)->ArgName("squares")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Builds the root and environment first, then adds the per-lake benchmarks before Initialize
    // applies any command-line filter.
    Root();
    SearchesOfEachLake();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    char cmd[300];
    // The root is quoted for the shell, and the exit status is 1 if removing it fails.
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", Root().c_str());
    return system(cmd) == 0 ? 0 : 1;
}

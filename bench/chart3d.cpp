// The 3D view's software renderer: a steady 800 x 480 frame of cached tile
// textures, the texel rate of a full-screen quad, texture fusion, and one
// texture build of a generated dataset's tile in its parts. Peer:
// pixman compositing the same textures through the same projective
// transforms into the same quads (trapezoid masks, nearest filter).
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/tsdisplay.h"
#include "damwrite_fixtures.h"
#include "imagery/iit.h"
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"
#include "terrain/damtexture.h"
#include "terrain/damtile.h"

#include <benchmark/benchmark.h>

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Frame size in pixels, shared by the renderer, the buffers and the pixman peer.
constexpr int W = 800, H = 480;

// A fixed camera over a grid of random-textured tiles. The constructor configures the display and
// the tile geometry once; Frame then clears and draws every tile that survives vertex processing.
// ScreenQuad reuses the same display state to find screen corners for pixman.
struct Scene {
    std::unique_ptr<tsDisplay> d = std::make_unique<tsDisplay>();
    std::vector<u32> front = std::vector<u32>(W * H), back = std::vector<u32>(W * H);
    // The four-entry transformed and screen vertex arrays are registered with the display, so each
    // ProcessVertices call handles one quad.
    tsTVertex tv[4];
    tsVertex sv[4];
    std::vector<std::vector<u16>> textures;
    std::vector<std::array<i32, 12>> corners; // vertex units
    // Texture coordinates matching the corner order south-west, south-east, north-west,
    // north-east.
    i32 coords[8] = {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF};

    explicit Scene(int tiles)
    {
        tsDisplay_Init(d.get(), W, H, front.data(), back.data(), 0);
        tsDisplay_SetVertexBuffers(d.get(), tv, sv, 4);
        tsDisplay_MatrixMode(d.get(), TS_PROJECTION);
        tsDisplay_LoadIdentity(d.get());
        // A 35-degree field of view at the frame's aspect ratio of 800 / 480.
        tsDisplay_Perspective(d.get(), 35.0f, (float)W / H, 0.1f, 10000.0f);
        tsDisplay_MatrixMode(d.get(), TS_MODELVIEW);
        // Eye 4096 MM behind and 2048 MM above the centre, as the view.
        const i32 E = 4096 * 256;
        // E is 4096 * 256 = 1048576, so the translation is 0, 524288 and 1048576.
        const i32 t[3] = {0, (E / 2), E};
        tsMatrix cam;
        tsMatrix_Set(&cam, 0, 245396, 0, t);
        tsDisplay_LoadMatrixx(d.get(), &cam);
        tsDisplay_CombineMatrices(d.get());
        // A fixed seed keeps the textures, and so the texel fetches, the same on every run.
        std::mt19937 rng(7);
        // Tiles of 1024 MM in rings around the centre (vertex units MM x 8).
        const int side = (int)std::ceil(std::sqrt((double)tiles));
        for (int k = 0; k < tiles; ++k) {
            // Columns are centred on zero and rows start a quarter of the grid below zero. With
            // side 4, gx runs from -2 to 1 and gy from -1 to 2.
            const int gx = k % side - side / 2, gy = k / side - side / 4;
            // Each tile spans 1024 * 8 = 8192 vertex units along each axis, at height 0.
            const i32 w = gx * 1024 * 8, s = gy * 1024 * 8, e = w + 1024 * 8, n = s + 1024 * 8;
            corners.push_back({w, s, 0, e, s, 0, w, n, 0, e, n, 0});
            // Random 512 x 512 16-bit texels give no coherence, so the texture reads are not
            // helped by repeated values.
            std::vector<u16> tex(512 * 512);
            for (auto& p : tex)
                p = (u16)rng();
            textures.push_back(std::move(tex));
        }
    }

    void Frame()
    {
        // Visits the corners south-west, south-east, north-east, north-west, which is around the
        // quad rather than across it.
        static const i32 idx[4] = {0, 1, 3, 2};
        tsDisplay_ClearColorx(d.get(), 0x39E7, -1);
        for (size_t k = 0; k < corners.size(); ++k) {
            // A stride of 12 is three i32 per vertex; the texture-coordinate stride of 8 is two.
            tsDisplay_VertexPointer(d.get(), 3, 5, 12, corners[k].data());
            tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, coords);
            // Only quads that vertex processing accepts are drawn. A rejected tile costs its
            // transform alone.
            if (tsDisplay_ProcessVertices(d.get(), 0, 4)) {
                d->CurTexturePtr = textures[k].data();
                tsDisplay_DrawTextureQuad(d.get(), 4, idx);
            }
        }
    }
};

void BM_SteadyFrame(benchmark::State& state)
{
    // The argument is the tile count.
    Scene sc((int)state.range(0));
    for (auto _ : state) {
        sc.Frame();
        benchmark::DoNotOptimize(sc.back.data());
    }
}
BENCHMARK(BM_SteadyFrame)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_FullScreenQuadTexels(benchmark::State& state)
{
    Scene sc(1);
    // An identity combined matrix bypasses the camera, so the vertices are used in clip space as
    // given.
    tsMatrix_Identity(&sc.d->Combine);
    sc.d->RenderMode = tsRM_FULL;
    std::array<i32, 12> big = {-2048, 2048, 2048, 2048, 2048, 2048, -2048, 2048, -2048, 2048, 2048, -2048};
    static const i32 idx[4] = {0, 1, 3, 2};
    for (auto _ : state) {
        tsDisplay_VertexPointer(sc.d.get(), 3, 5, 12, big.data());
        tsDisplay_TexCoordPointer(sc.d.get(), 2, 5, 8, sc.coords);
        tsDisplay_ProcessVertices(sc.d.get(), 0, 4);
        sc.d->CurTexturePtr = sc.textures[0].data();
        tsDisplay_DrawTextureQuad(sc.d.get(), 4, idx);
        benchmark::DoNotOptimize(sc.back.data());
    }
    // Counts W * H items per iteration, so the reported rate is in screen pixels per second.
    state.SetItemsProcessed(state.iterations() * (int64_t)W * H);
}
BENCHMARK(BM_FullScreenQuadTexels)->Unit(benchmark::kMillisecond);

void BM_FuseShadeHeight(benchmark::State& state)
{
    // The colour table has 65536 entries; the photo and maps are 512 x 512 like a tile texture.
    std::vector<u16> dst(512 * 512), colors(65536), photo(512 * 512);
    std::vector<U8> shade(512 * 512), height(512 * 512);
    std::mt19937 rng(3);
    for (auto& v : shade)
        v = (U8)rng();
    for (auto& v : height)
        v = (U8)rng();
    for (auto& v : colors)
        v = (u16)rng();
    for (auto& v : photo)
        v = (u16)rng();
    // Argument 0 fuses shade and height only; argument 1 adds the photo.
    const bool withPhoto = state.range(0) != 0;
    for (auto _ : state) {
        if (withPhoto)
            tsDisplay_FusePhotoShadeHeight(dst.data(), photo.data(), shade.data(), height.data(), colors.data(), 0);
        else
            tsDisplay_FuseShadeHeight(dst.data(), shade.data(), height.data(), colors.data());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_FuseShadeHeight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A generated dataset (2 x 2 tiles, 512 rasters, 512 photo links) opened
// as the 3D task opens it.
struct Dataset {
    std::string root;
    std::string photo;
    // 8 MiB of load memory, plus 64 blocks of 4096 bytes that match the counts passed to
    // InitDamLib.
    std::vector<U8> load = std::vector<U8>(8 << 20), blocks = std::vector<U8>(64 * 4096);
    std::vector<char> iitLoad = std::vector<char>(4 << 20);
    bool ok = false;

    Dataset()
    {
        // The process id in the folder name keeps simultaneous runs apart.
        root = (std::filesystem::temp_directory_path() / ("bench3d." + std::to_string(getpid()))).string();
        damwrite::Options o;
        std::string error;
        if (!damwrite::WriteDataset(root, o, &error))
            return;
        const std::string charts = root + "/RUDIRARA/CHARTS/";
        // The imagery toolkit is started before the terrain library and shut down after it.
        iitInitToolkit(iitLoad.data(), (int)iitLoad.size(), 0, nullptr, nullptr, nullptr);
        if (!InitDamLib((int)load.size(), load.data(), 64, 4096, blocks.data()) ||
            !OpenDataset((charts + "Bay.DDS").c_str()) || !OpenTextureLinkFile((charts + "Bay.D2T").c_str()))
            return;
        char path[DDS_PATH_SIZE] = {};
        GetDataPath(path);
        // Once the dataset is open, the data path is extended with 3D/.
        SetDataPath((std::string(path) + "3D/").c_str());
        photo = charts + "TopDown/" + o.name + ".tpg";
        ok = true;
    }
    // Teardown runs in reverse order of setup, and then the generated folder is removed.
    ~Dataset()
    {
        CloseTextureLinkFile();
        CloseDataset();
        ShutDownDamLib();
        iitShutdown();
        std::filesystem::remove_all(root);
    }
};

// One texture build split: 0 the tile's load, 1 and 2 the shade and height
// map decodes, 3 the photo read, 4 the fusion with the photo, 5 the whole
// build (load, maps, photo, fusion, release) as a frame does it.
void BM_TextureBuild(benchmark::State& state)
{
    // Each argument writes and opens its own dataset before the timed loop, so none of that setup
    // is measured.
    Dataset ds;
    if (!ds.ok) {
        state.SkipWithError("no dataset");
        return;
    }
    const int part = (int)state.range(0);
    const int tile = 0;
    std::vector<U8> shade(512 * 512), height(512 * 512);
    std::vector<u16> photo(512 * 512), texture(512 * 512), colors(65536);
    T_CHART_3D_vCreateColorMap(colors.data(), s_ElevationMap);
    char name[17] = {};
    int left = 0, top = 0, width = 0, h = 0;
    // Looks for a photo link at level 2 first, then level 1, filling the name and the source
    // rectangle.
    const bool linked = GetTextureLink(tile, 2, name, &left, &top, &width, &h) ||
                        GetTextureLink(tile, 1, name, &left, &top, &width, &h);
    // Only part 3 depends on the link; parts 4 and 5 run without one.
    if (part == 3 && !linked) {
        state.SkipWithError("no photo link");
        return;
    }
    // A 256-wide link reads a 256 x 256 photo. Anything else, including the 0 width left when
    // there is no link, reads 512 x 512.
    const int n = width == 256 ? 256 : 512;
    auto readPhoto = [&] {
        // The photo is read as 2 bytes per pixel, so 512 gives 524288 bytes, which is exactly the
        // vector.
        ItlImage image{reinterpret_cast<U8*>(photo.data()), n, n, 2, (unsigned)(n * n * 2)};
        const ItlRect src{left, top, width, h}, dst{0, 0, n, n};
        return iitReadImage(ds.photo.c_str(), &image, &src, &dst) == 0;
    };
    // Parts 1 to 4 need the tile loaded, so it is loaded once, untimed. Parts 0 and 5 load it
    // inside the loop.
    if (part != 0 && part != 5)
        LoadTile(tile);
    // Fusion inputs are decoded and read once here, so part 4 times the fusion alone.
    if (part == 4) {
        T_CHART_3D_vReadTexture(tile, DAM_TEX_SHADING, shade.data());
        T_CHART_3D_vReadTexture(tile, DAM_TEX_HEIGHT, height.data());
        readPhoto();
    }
    // The build writes into the texture vector through pData.
    TEXTURE_CACHE_NODE node{};
    node.pData = reinterpret_cast<U8*>(texture.data());
    bool failed = false;
    for (auto _ : state) {
        switch (part) {
        case 0:
            failed |= !LoadTile(tile);
            // The release is paused so that part 0 times only the load, while still starting each
            // load from a released tile.
            state.PauseTiming();
            ReleaseTile(tile);
            state.ResumeTiming();
            break;
        case 1: failed |= !T_CHART_3D_vReadTexture(tile, DAM_TEX_SHADING, shade.data()); break;
        case 2: failed |= !T_CHART_3D_vReadTexture(tile, DAM_TEX_HEIGHT, height.data()); break;
        case 3: failed |= !readPhoto(); break;
        case 4:
            // The last argument tells the fusion that the photo is 256 wide.
            tsDisplay_FusePhotoShadeHeight(texture.data(), photo.data(), shade.data(), height.data(), colors.data(),
                                           n == 256);
            break;
        default:
            failed |= !LoadTile(tile);
            T_CHART_3D_vBuildTexture(tile, &node, TRUE);
            break;
        }
        benchmark::DoNotOptimize(texture.data());
    }
    // Releases the single load made before the loop.
    if (part != 0 && part != 5)
        ReleaseTile(tile);
    // A failure in any iteration marks the whole run, after the timings are taken.
    if (failed)
        state.SkipWithError("a step failed");
}
// Runs parts 0 through 5 in turn.
BENCHMARK(BM_TextureBuild)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

#ifdef TARROW_HAVE_PIXMAN
// Screen corners of a quad the renderer draws; pixman clips to the frame
// itself, so only quads reaching behind the near plane are left out.
bool ScreenQuad(Scene& sc, size_t k, double q[4][2])
{
    // The same vertex setup as Frame, so the corners match what the renderer would draw.
    tsDisplay_VertexPointer(sc.d.get(), 3, 5, 12, sc.corners[k].data());
    tsDisplay_TexCoordPointer(sc.d.get(), 2, 5, 8, sc.coords);
    if (!tsDisplay_ProcessVertices(sc.d.get(), 0, 4))
        return false;
    for (int i = 0; i < 4; ++i) {
        const tsTVertex& t = sc.tv[i];
        // A non-positive w or a negative z is taken as reaching behind the near plane, and the
        // quad is skipped.
        if (t.w <= 0 || t.z < 0)
            return false;
        // Maps x / w and y / w from -1..1 to pixels. For example, x / w = 0.5 gives 600 and y / w
        // = 0.5 gives 360; y is not flipped.
        q[i][0] = W / 2 + (W / 2) * (double)t.x / t.w;
        q[i][1] = H / 2 + (H / 2) * (double)t.y / t.w;
    }
    return true;
}

// The projective map from screen to texture for the quad's four corners.
bool Homography(const double dst[4][2], const double src[4][2], pixman_transform_t* t)
{
    // An 8 x 9 augmented system for the eight unknowns of a 3 x 3 projective matrix whose last
    // entry is fixed at 1.
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = dst[i][0], y = dst[i][1], u = src[i][0], v = src[i][1];
        // Each screen-to-texture corner pair gives two rows, from u * (g * x + h * y + 1) = a * x
        // + b * y + c and the matching equation for v.
        double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(r0, r0 + 9, a[2 * i]);
        std::copy(r1, r1 + 9, a[2 * i + 1]);
    }
    // Gauss-Jordan elimination with partial pivoting. A near-zero pivot means a degenerate quad,
    // and false is returned.
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (std::fabs(a[p][c]) < 1e-12)
            return false;
        std::swap(a[c], a[p]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            for (int j = c; j < 9; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    double h[9];
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8] / a[i][i];
    h[8] = 1;
    // Stored row-major in pixman's fixed point. Because pixman maps destination coordinates to
    // source coordinates, the matrix runs from screen to texture.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t->matrix[i][j] = pixman_double_to_fixed(h[i * 3 + j]);
    return true;
}

void BM_PixmanSteadyFrame(benchmark::State& state)
{
    Scene sc((int)state.range(0));
    // Wraps the scene's back buffer as 5-6-5 pixels, with a row stride of W * 2 bytes.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, sc.back.data(), W * 2);
    struct Tile {
        pixman_image_t* img;
        pixman_triangle_t tris[2];
    };
    std::vector<Tile> tiles;
    // Screen corners 0 and 1, the south edge, take texture row 512, and the north corners take row
    // 0.
    const double texCorners[4][2] = {{0, 512}, {512, 512}, {0, 0}, {512, 0}};
    for (size_t k = 0; k < sc.corners.size(); ++k) {
        double q[4][2];
        pixman_transform_t t;
        // Quads the renderer would reject, or that cannot be mapped, are left out of the peer
        // frame.
        if (!ScreenQuad(sc, k, q) || !Homography(q, texCorners, &t))
            continue;
        pixman_image_t* img =
            pixman_image_create_bits(PIXMAN_r5g6b5, 512, 512, reinterpret_cast<uint32_t*>(sc.textures[k].data()), 1024);
        pixman_image_set_transform(img, &t);
        pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
        auto P = [&](int i) { return pixman_point_fixed_t{pixman_double_to_fixed(q[i][0]), pixman_double_to_fixed(q[i][1])}; };
        // The triangles 0-1-3 and 0-3-2 split the quad along one diagonal and together cover it.
        tiles.push_back({img, {{P(0), P(1), P(3)}, {P(0), P(3), P(2)}}});
    }
    for (auto _ : state) {
        pixman_color_t c{0x3800, 0x3C00, 0x3800, 0xFFFF};
        pixman_box32_t all{0, 0, W, H};
        // Clears the whole frame each pass, as ClearColorx does for the renderer.
        pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &c, 1, &all);
        for (const Tile& t : tiles)
            pixman_composite_triangles(PIXMAN_OP_OVER, t.img, dst, PIXMAN_a8, 0, 0, 0, 0, 2, t.tris);
        benchmark::DoNotOptimize(sc.back.data());
    }
    // Images are released only after the loop, since every pass reuses them.
    for (Tile& t : tiles)
        pixman_image_unref(t.img);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanSteadyFrame)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();

// Frames over a generated terrain dataset: the colour map, the texture
// cache, tile-by-tile filling, missing maps and aerial photos.
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/t_chart_3d_state.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "chart/t_chart_highway.h"
#include "graphics/g_color.h"
#include "graphics/gr_context.h"
#include "chart3d/t_chart_3d.h"
#include "imagery/iit_setup.h"
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"

#include "imgwrite_fixtures.h"
#include "terrain/dam_files.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Builds the RGB565 value that the colour map is expected to hold for colour (r, g, b) at shade s.
// Each channel is scaled by s and shifted down to 5, 6 and 5 bits.
u16 Rgb565(int r, int g, int b, int s)
{
    // Red 255 at shade 255 gives (255 + 65025) >> 11 = 31, the top 5-bit value. Any channel at
    // shade 0 gives 255 >> 11 = 0, so shade 0 is always black.
    return (u16)(((255 + s * r) >> 11) << 11 | ((255 + s * g) >> 10) << 5 | ((255 + s * b) >> 11));
}

TEST(Chart3DColorMap, ElevationRamp)
{
    // The map is indexed height * 256 + shade, so its 65536 entries cover every pair of 8-bit
    // height and 8-bit shade.
    std::vector<U16> map(65536);
    T_CHART_3D_vCreateColorMap(map.data(), s_ElevationMap);
    // Heights 129, 200 and 255 expect one colour, so the ramp must stay flat from 129 upward. Each
    // case's colour is checked at shades 0, 1, 128 and 255.
    const struct { int h, r, g, b; } cases[] = {
        {0, 17, 82, 97}, {21, 32, 99, 116}, {42, 46, 115, 135}, {127, 78, 203, 236},
        {128, 167, 224, 163}, {129, 255, 244, 89}, {200, 255, 244, 89}, {255, 255, 244, 89},
    };
    for (auto c : cases)
        for (int s : {0, 1, 128, 255})
            EXPECT_EQ(map[c.h * 256 + s], Rgb565(c.r, c.g, c.b, s)) << "height " << c.h << " shade " << s;
}

TEST(Chart3DTextureCache, LeastRecentlyUsedWithAFrameMarker)
{
    // A fresh cache holds 128 empty nodes (tile index -1), with the frame marker on the head.
    T_CHART_3D_vInitTextureCache();
    const TEXTURE_CACHE_LIST* l = T_CHART_3D_pTextureCacheList();
    int n = 0;
    for (const TEXTURE_CACHE_NODE* p = l->pHeadNode; p; p = p->pNextNode, ++n)
        EXPECT_EQ(p->s32TileIdx, -1);
    EXPECT_EQ(n, 128);
    EXPECT_EQ(l->pMarkerNode, l->pHeadNode);

    BOOLEAN loaded = TRUE;
    DF_Point3d* v = nullptr;
    EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(5, &loaded, &v), nullptr);
    const TEXTURE_CACHE_NODE* tail = l->pTailNode;
    // A miss in Get takes the tail node, which is the least recently used, moves it to the head
    // and reports loaded FALSE so the caller fills it.
    U8* t5 = T_CHART_3D_u32GetTextureCache(5, &loaded, &v);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(t5, tail->pData);          // the least recently used node
    EXPECT_EQ(l->pHeadNode, tail);
    // Made the head, it counts as used in this frame: a new frame finds it.
    EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(5, &loaded, &v), nullptr);
    // Resetting starts a new frame, so Get now finds tile 5 in its old node and reports it loaded.
    T_CHART_3D_vResetTextureCache();
    EXPECT_EQ(T_CHART_3D_u32GetTextureCache(5, &loaded, &v), t5);
    EXPECT_TRUE(loaded);

    // Within a frame a node is found once: the marker passes it.
    T_CHART_3D_vResetTextureCache();
    EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(5, &loaded, &v), t5);
    EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(5, &loaded, &v), nullptr);

    // 128 tiles fill every node; the 129th takes the oldest.
    T_CHART_3D_vInitTextureCache();
    std::set<U8*> textures;
    for (S32 t = 0; t < 128; ++t)
        textures.insert(T_CHART_3D_u32GetTextureCache(t, &loaded, &v));
    EXPECT_EQ(textures.size(), 128u);
    T_CHART_3D_vResetTextureCache();
    for (S32 t = 0; t < 128; ++t)
        ASSERT_NE(T_CHART_3D_u32CheckTextureCache(t, &loaded, &v), nullptr) << t;
    T_CHART_3D_vResetTextureCache();
    // The checks of 0..127 in order leave tile 0 least recently used, so tile 1000 takes its node
    // while tile 1 keeps its own.
    T_CHART_3D_u32GetTextureCache(1000, &loaded, &v);
    EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(0, &loaded, &v), nullptr);
    EXPECT_NE(T_CHART_3D_u32CheckTextureCache(1, &loaded, &v), nullptr);
}

// Working memory handed to InitDamLib: a 1 MiB load buffer and 64 blocks of 4096 bytes.
std::vector<U8> gLoad(1 << 20);
std::vector<U8> gBlocks(64 * 4096);

// A 2 x 2 tile dataset (tiles 100 MM square from the origin) in a card
// folder; tile t01 has no shade map; a 256-pixel photo links to tile t11.
struct Frames : ::testing::Test {
    fs::path charts;
    std::string dds;
    // Both references point into the one global state that the render functions read and write.
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    NAV_VIEW_INFO& nvi = T_CHART_3D_rState().NVI;
    // A private copy of the same colour ramp, used to compute expected texels without reading the
    // renderer's map.
    std::vector<U16> colors = std::vector<U16>(65536);

    // The image toolkit is initialised once for the whole suite, not before each test.
    static void SetUpTestSuite() { T_CHART_3D_vInitImageToolkit(); }

    // Rewrites tile `tile`'s entry in the D2T link file to name the photo `name` with width and
    // height `width`.
    void WriteLink(int tile, const char* name, int width)
    {
        DamTxlMgr w{};
        ASSERT_TRUE(DamTxl_OpenTxlMgr(&w, (charts / "Bay.D2T").string().c_str(), 1));
        DamTxlEntry e{};
        std::strncpy(e.name, name, 16);
        e.width = e.height = width;
        ASSERT_TRUE(DamTxl_UpdateEntry(&w, 1, tile, &e));
        DamTxl_CloseTxlMgr(&w);
    }

    void SetUp() override
    {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, BIRDS_EYE_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        charts = fs::path(tsupport::ProcessTempDir()) / "c3dcard" / "RUDIRARA" / "CHARTS";
        // Removes the whole c3dcard tree so that files from an earlier run can't be found.
        fs::remove_all(charts.parent_path().parent_path());
        fs::create_directories(charts / "3D");
        fs::create_directories(charts / "TopDown");
        Dds d = Plain();
        const std::vector<U8> db = d.Build();
        std::ofstream((charts / "Bay.DDS").string(), std::ios::binary).write((const char*)db.data(), (std::streamsize)db.size());
        // Every height pixel is 200. The shade at column c is c / 2: column 300 has shade 150 and
        // column 510 has shade 255, for every row.
        std::vector<U8> height(512 * 512, 200), shade(512 * 512);
        for (size_t i = 0; i < shade.size(); ++i)
            shade[i] = (U8)(i % 512 / 2);
        imgwrite::JpegOptions o;
        o.components = 1;
        o.quality = 100;
        for (const TileSpec& t : d.tiles) {
            Dam dam;
            dam.rasters = true;
            dam.height = {imgwrite::EncodeJpeg(height, 512, 512, o), 512, DAM_CODEC_JPEG};
            // Tile t01 gets no shade raster, which the missing-shade test relies on.
            if (t.name != "t01")
                dam.shade = {imgwrite::EncodeJpeg(shade, 512, 512, o), 512, DAM_CODEC_JPEG};
            const std::vector<U8> b = dam.Build();
            std::ofstream((charts / "3D" / (t.name + ".dam")).string(), std::ios::binary)
                .write((const char*)b.data(), (std::streamsize)b.size());
        }
        // Creates the link index for the four tiles. Photos only attach when a test writes an
        // entry and opens this file.
        ASSERT_TRUE(DamTxl_CreateIndexFile((charts / "Bay.D2T").string().c_str(), 2, 4));
        ASSERT_TRUE(imgwrite::WriteFile((charts / "TopDown" / "Photo.tpg").string(),
                                        imgwrite::PatternTpg(256, 256)));
        // Bait for a link leaving the photo folder.
        ASSERT_TRUE(imgwrite::WriteFile((charts / "Photo.tpg").string(), imgwrite::PatternTpg(256, 256)));

        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 64, 4096, gBlocks.data()));
        dds = (charts / "Bay.DDS").string();
        ASSERT_TRUE(OpenDataset(dds.c_str()));
        char path[DDS_PATH_SIZE];
        GetDataPath(path);
        // Tile .dam files live in the 3D subfolder, so "3D/" is appended to the dataset's data
        // path.
        SetDataPath((std::string(path) + "3D/").c_str());

        T_CHART_3D_vResetState();
        T_CHART_3D_vInitDisplay();
        T_CHART_3D_vInitTextureCache();
        // The renderer's map and the private copy come from the same ramp, so texels can be
        // compared to `colors` entries.
        T_CHART_3D_vCreateColorMap(T_CHART_3D_pColorMap(), s_ElevationMap);
        T_CHART_3D_vCreateColorMap(colors.data(), s_ElevationMap);
        nvi.nWindowWidth = 800;
        nvi.nWindowHeight = 480;
        nvi.CenterOffset = {400, 240};
        nvi.nEyeOffsetMM = 64;
        // The view centre lies 100 MM east and north of the data origin.
        nvi.ptDataOrigin = {1000, 2000};
        nvi.ptOffsetCenterMM = {1100, 2100};
        T_CHART_3D_vUpdate3DView(&nvi);
        // All four tiles, in index order, make up the pass, and a pass is marked in progress so
        // each frame does work.
        nvi.nNumTiles = 4;
        for (U32 i = 0; i < 4; ++i)
            s.au32TileIdxArray[i] = i;
        s.bRenderInProgress = TRUE;
    }
    void TearDown() override
    {
        CloseTextureLinkFile();
        CloseDataset();
        ShutDownDamLib();
        T_CHART_3D_vResetState();
    }
    int Cached() const
    {
        int n = 0;
        for (const TEXTURE_CACHE_NODE* p = T_CHART_3D_pTextureCacheList()->pHeadNode; p; p = p->pNextNode)
            n += p->s32TileIdx >= 0;
        return n;
    }
    // Pixels of the finished frame other than the clear colour and the sky.
    size_t Painted() const
    {
        const u16* px = reinterpret_cast<const u16*>(s.Display.FrontBuffer);
        const u16 clear = gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY];
        size_t n = 0;
        // The loop covers a fixed 800 x 480 frame, matching the fixture's window.
        for (int i = 0; i < 800 * 480; ++i)
            n += px[i] != clear && px[i] != T_CHART_HIGHWAY_SKY_COLOR;
        return n;
    }
    u16 Texel(S32 tile, int r, int c)
    {
        BOOLEAN loaded;
        DF_Point3d* v;
        // Resetting first starts a new frame, so the marker can't hide a tile already found in
        // this one.
        T_CHART_3D_vResetTextureCache();
        const u16* t = reinterpret_cast<const u16*>(T_CHART_3D_u32CheckTextureCache(tile, &loaded, &v));
        // 0xDEAD marks a tile that isn't in the cache.
        return t ? t[tsDisplay_TexelIndex(r, c)] : 0xDEAD;
    }
};

TEST_F(Frames, FillTileByTileThenCompleteThePass)
{
    size_t last = 0;
    // Each frame loads one more tile into the cache and advances u32IterTile. The fourth frame
    // ends the pass, and every frame paints more pixels than the last.
    for (int frame = 1; frame <= 4; ++frame) {
        T_CHART_3D_vRenderFrame(&nvi);
        EXPECT_EQ(Cached(), frame);
        EXPECT_EQ(s.u32IterTile, (U32)frame);
        EXPECT_EQ((bool)s.bRenderInProgress, frame < 4) << frame;
        EXPECT_TRUE(s.bActiveBufferValid);
        EXPECT_EQ(s.ActiveDisplay.FrontBuffer, s.Display.FrontBuffer);
        const size_t painted = Painted();
        EXPECT_GT(painted, last) << frame;
        last = painted;
    }
    // All cached: one frame draws the four and ends the pass.
    s.bRenderInProgress = TRUE;
    // With every tile cached, a single frame draws all four and ends the pass, painting the same
    // pixel count as before.
    T_CHART_3D_vRenderFrame(&nvi);
    EXPECT_EQ(s.u32IterTile, 4u);
    EXPECT_FALSE(s.bRenderInProgress);
    EXPECT_EQ(Painted(), last);
    // Corners in vertex units (MM x 8) of tile t11: (100..200) x (100..200).
    BOOLEAN loaded;
    DF_Point3d* v;
    T_CHART_3D_vResetTextureCache();
    // Tile index 3 is t11, spanning 100..200 MM. Times 8, its corners are 800..1600.
    ASSERT_NE(T_CHART_3D_u32CheckTextureCache(3, &loaded, &v), nullptr);
    EXPECT_EQ(v[0].x, 800);
    EXPECT_EQ(v[0].y, 800);
    EXPECT_EQ(v[3].x, 1600);
    EXPECT_EQ(v[3].y, 1600);
}

TEST_F(Frames, CursorActivityDrawsOnlyWhatIsCached)
{
    T_CHART_3D_vRenderFrame(&nvi);
    s.bGuiActivity = TRUE;
    // During GUI activity a frame draws only cached tiles: no second tile is loaded and the pass
    // stays open.
    T_CHART_3D_vRenderFrame(&nvi);
    EXPECT_EQ(Cached(), 1);
    EXPECT_EQ(s.u32IterTile, 1u);
    EXPECT_TRUE(s.bRenderInProgress);
}

TEST_F(Frames, AMissingShadeMapIsFullLightNotThePreviousTiles)
{
    for (int frame = 0; frame < 3; ++frame)
        T_CHART_3D_vRenderFrame(&nvi); // t00, t10, then t01 without shade
    // Tile t01 has no shade map, so every column must take full light (shade 255) at height 200,
    // not a shade left over from a previous tile.
    for (int c : {0, 100, 511})
        EXPECT_EQ(Texel(2, 7, c), colors[200 * 256 + 255]) << c;
    // A tile with its shade map takes it.
    EXPECT_EQ(Texel(1, 0, 510), colors[200 * 256 + 255]);
    EXPECT_NE(Texel(1, 0, 2), colors[200 * 256 + 255]);
}

TEST_F(Frames, PhotosFromSafeLinksOfUsableSize)
{
    // Turns photo textures on for the cases below.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SP3O, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    const struct { const char* name; int width; bool photo; } cases[] = {
        {"Photo", 256, true},
        {"Photo", 300, false},
        {"../Photo", 256, false},
        {"TopDown/Photo", 256, false},
        {"", 256, false},
    };
    for (auto c : cases) {
        // Each case rewrites tile 0's link, reopens the link file and empties the cache, so tile 0
        // is textured again.
        WriteLink(0, c.name, c.width);
        ASSERT_TRUE(OpenTextureLinkFile((charts / "Bay.D2T").string().c_str()));
        T_CHART_3D_vInitTextureCache();
        s.bRenderInProgress = TRUE;
        T_CHART_3D_vRenderFrame(&nvi);
        // Samples (0,0) and (1,1) for the 2 x 2 doubling, (0,100) for the shade ramp, and
        // (300,300) where the colour map gives shade 150.
        const u16 a = Texel(0, 0, 0), b = Texel(0, 1, 1), e = Texel(0, 0, 100), m = Texel(0, 300, 300);
        if (c.photo) {
            // Only a 256-wide photo linked by plain name in the photo folder is used, and it is
            // scaled up to fill the texture.
            EXPECT_EQ(a, b) << c.name;        // a 256 photo is doubled
            EXPECT_NE(m, colors[200 * 256 + 150]) << c.name;
        } else {
            // Land from the colour map alone: shade ramp along the columns.
            EXPECT_EQ(m, colors[200 * 256 + 150]) << c.name << " " << c.width;
            EXPECT_NE(a, e);
        }
    }
    // Photos off: the colour map.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SP3O, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    WriteLink(0, "Photo", 256);
    // Photos are off, so even a valid link gives the colour-map texture once the cache is emptied.
    T_CHART_3D_vInitTextureCache();
    T_CHART_3D_vRenderFrame(&nvi);
    EXPECT_EQ(Texel(0, 300, 300), colors[200 * 256 + 150]);
}

TEST_F(Frames, OverlayDrawsTheGridIntoTheFrame)
{
    T_CHART_3D_vInstallServices();
    // The view centred on the meridian of longitude 0: a whole-degree line
    // up the middle of the frame, also in a frame of odd width.
    for (S32 width : {800, 799}) {
        nvi.nWindowWidth = width;
        nvi.CenterOffset.x = width / 2;
        nvi.ptCenterMM = nvi.ptOffsetCenterMM = {0, 2100};
        nvi.nChartScale = 18;
        nvi.nPixelsPerMMM = 1;
        nvi.nNumTiles = 0;
        T_CHART_3D_vUpdate3DView(&nvi);
        T_CHART_3D_vRenderFrame(&nvi);
        T_CHART_vSetDerizavoHighwayViewCustomColor(0);
        const u16 whole = gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY];
        const u16* px = reinterpret_cast<const u16*>(s.Display.FrontBuffer);
        int rows = 0;
        // Counts rows 300..479 that hold the whole-degree line colour within 4 columns of the
        // centre.
        for (int y = 300; y < 480; ++y)
            for (int x = width / 2 - 4; x <= width / 2 + 4; ++x)
                if (px[y * width + x] == whole) {
                    ++rows;
                    break;
                }
        // More than 150 of these 180 rows must show the line.
        EXPECT_GT(rows, 150) << width;
    }
    T_CHART_vSet3DViewServices(nullptr);
}

// The navigation overlay draws through the frame's bitmap: a vertical line
// at column 100 must stay one column whatever the frame's width.
void VerticalLine(NAV_VIEW_INFO* pNVI)
{
    // GR_DIRECT_COLOR makes 0xF81F a literal RGB565 value, not a palette index.
    gr_SetColor(&pNVI->GrContext, GR_DIRECT_COLOR | 0xF81F);
    gr_SetAbsPenPos(&pNVI->GrContext, 100, 10);
    gr_DrawAbsLine(&pNVI->GrContext, 100, 300);
}

TEST_F(Frames, OverlayLinesKeepTheirColumnInFramesOfOddWidth)
{
    // Only the first hook is set; the other four are null.
    const T_CHART_HIGHWAY_HOOKS hooks = {VerticalLine, nullptr, nullptr, nullptr, nullptr};
    T_CHART_HIGHWAY_vSetHooks(&hooks);
    for (S32 width : {800, 799}) {
        nvi.nWindowWidth = width;
        nvi.CenterOffset.x = width / 2;
        nvi.nNumTiles = 0;
        T_CHART_3D_vUpdate3DView(&nvi);
        T_CHART_3D_vRenderFrame(&nvi);
        const u16* px = reinterpret_cast<const u16*>(s.Display.FrontBuffer);
        int hits = 0;
        // Row 479 - y holds the line's y, so pen rows 10..300 land on rows 179..469. That is 300 -
        // 10 + 1 = 291 pixels in column 100 at either width.
        for (int y = 479 - 300; y <= 479 - 10; ++y)
            hits += px[y * width + 100] == 0xF81F;
        EXPECT_EQ(hits, 291) << width;
    }
    // Clearing the hooks keeps VerticalLine from drawing in later tests.
    T_CHART_HIGHWAY_vSetHooks(nullptr);
}

} // namespace

// Whole draws of written base-map sets: frame and tile backgrounds, areas,
// lines, render items, hiding, the meridian, rotation and damaged sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_render.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_draw_tile.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_transform.h"
#include "basemap/zuz_util.h"
#include "zuz_draw_support.h"

using namespace zuztest;

namespace {

struct OpenSet {
    TempDir dir{"zuzdraw"};
    ZuzFileH handle = nullptr;
    explicit OpenSet(const std::string& flags = "")
    {
        if (!WriteZuzSet(dir.path, flags))
            return;
        std::string base = dir.File("zadadar.zuz");
        testing::internal::CaptureStdout();
        handle = ZuzFile_Open(base.data());
        testing::internal::GetCapturedStdout();
    }
    ~OpenSet() { ZuzFile_Close(handle); }
};

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

// A set without tiles or themes: the view keeps the frame colour, no items.
TEST(ZuzDraw, NoTilesLeavesTheFrameColourAndNoItems)
{
    OpenSet set("--no-tiles");
    ASSERT_NE(nullptr, set.handle);
    DrawView view(set.handle);
    view.inst.nPixelsPerMMM = 4096;
    view.Center(59.4, 10.6);
    view.Draw();
    EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kNoTileColor));
    EXPECT_EQ(nullptr, view.inst.renderItems);
    EXPECT_EQ(0u, view.inst.nRenderItemCount);
    EXPECT_NE(std::string::npos, view.output.find("ZuzFile_FindBoundaries ptCenterQMM x,y: "));
    EXPECT_NE(std::string::npos, view.output.find("ZuzFile_FindBoundaries bottomRightQMM x,y: "));
}

TEST(ZuzDraw, NullFileOrBitmapTouchesNothing)
{
    DrawView view(nullptr);
    view.inst.nRenderItemCount = 7; // a list the caller has not released
    ZuzFile_DrawPolygonsAndLines(&view.inst, &view.canvas.bm);
    EXPECT_EQ(7u, view.inst.nRenderItemCount);
    EXPECT_EQ(0x1234, view.At(0, 0));
    OpenSet set;
    view.inst.zuzFile = set.handle;
    ZuzFile_DrawPolygonsAndLines(&view.inst, nullptr);
    EXPECT_EQ(7u, view.inst.nRenderItemCount);
    view.inst.nRenderItemCount = 0;
}

constexpr double kBoatLat = 50.0, kBoatLon = -1.0;
constexpr S32 kHarbourScale = 65536; // display level 14, about 16 m a pixel
const COLOR kWater = Quillon::ZuzColorTableBlock::ToRGB565(0x80C0F0);
const COLOR kLand = Quillon::ZuzColorTableBlock::ToRGB565(0xF0E0A0);
const COLOR kTileBackground = Quillon::ZuzColorTableBlock::ToRGB565(0xC0E0FF); // from the vector options

// The pixel of a position in the view, from the view's centre, scale and rotation.
POINT PixelOf(const DrawView& view, double lat, double lon)
{
    POSITION pos = {lat, lon};
    POINT mm;
    Quillon::fnv_DegrToMeter(&pos, &mm);
    Quillon::KPoint p(mm.x, mm.y);
    Quillon::KPoint px = Quillon::Util::QMMtoBitmap(&p, view.inst.ptCenterMM.x, view.inst.ptCenterMM.y,
                                                    view.inst.CenterOffset.x, view.inst.CenterOffset.y,
                                                    view.inst.RotContext.AngleRad, view.inst.nPixelsPerMMM);
    return {(PIXEL)std::lround(px.X), (PIXEL)std::lround(px.Y)};
}

COLOR ColorAt(const DrawView& view, double lat, double lon)
{
    POINT p = PixelOf(view, lat, lon);
    return view.At(p.x, p.y);
}

const VanteloRenderItem* FindItem(const DrawView& view, const char* text)
{
    for (U32 i = 0; i < view.inst.nRenderItemCount; i++)
        if (view.inst.renderItems[i].text && std::string(view.inst.renderItems[i].text) == text)
            return &view.inst.renderItems[i];
    return nullptr;
}

class ZuzDrawSet : public testing::Test {
protected:
    static void SetUpTestSuite() { set = new OpenSet(); }
    static void TearDownTestSuite()
    {
        delete set;
        set = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, set->handle); }
    std::unique_ptr<DrawView> Harbour(double rotation = 0.0)
    {
        auto view = std::make_unique<DrawView>(set->handle);
        view->inst.nPixelsPerMMM = kHarbourScale;
        view->Center(kBoatLat, kBoatLon);
        view->Rotate(rotation);
        view->Draw();
        return view;
    }
    static OpenSet* set;
};
OpenSet* ZuzDrawSet::set = nullptr;

TEST_F(ZuzDrawSet, HarbourAroundTheBoat)
{
    auto view = Harbour();
    EXPECT_EQ(5u, [&] {
        unsigned n = 0;
        for (size_t at = 0; (at = view->output.find("ZuzFile_FindBoundaries ", at)) != std::string::npos; at++)
            n++;
        return n;
    }());
    EXPECT_EQ(kWater, view->At(512, 384)); // the boat is at sea
    EXPECT_EQ(kLand, ColorAt(*view, kBoatLat + 0.03, kBoatLon));
    EXPECT_EQ(kTileBackground, ColorAt(*view, kBoatLat - 0.010, kBoatLon - 0.012)) << "the island is a hole";
    EXPECT_EQ(kWater, ColorAt(*view, kBoatLat - 0.010, kBoatLon - 0.020));

    const VanteloRenderItem* buoy = FindItem(*view, "B7");
    ASSERT_NE(nullptr, buoy);
    POINT at = PixelOf(*view, kBoatLat - 0.0015, kBoatLon + 0.002);
    EXPECT_NEAR(at.x, buoy->ptLocationBitmap[0].x, 1);
    EXPECT_NEAR(at.y, buoy->ptLocationBitmap[0].y, 1);
    EXPECT_NE(nullptr, buoy->icon);
    EXPECT_EQ(1, buoy->bRenderThisItem);

    int soundings = 0, contourLabels = 0, lakes = 0;
    for (U32 i = 0; i < view->inst.nRenderItemCount; i++) {
        const VanteloRenderItem& it = view->inst.renderItems[i];
        if (it.depth && *it.depth == 3.5f && it.nPoints == 1)
            soundings++;
        if (it.depth && *it.depth == 10.0f && it.nPoints == 2)
            contourLabels++;
        if (it.text && std::string(it.text) == "Inner Lake")
            lakes++;
    }
    EXPECT_EQ(1, soundings);
    EXPECT_GT(contourLabels, 0);
    EXPECT_EQ(1, lakes) << "an area label's text once per draw";
    EXPECT_EQ(view->inst.textStyles, static_cast<Quillon::ZuzFile*>(set->handle)->textStyles);
    EXPECT_EQ(6u, view->inst.nTextStyleCount);
}

// Rotation turns the whole picture about the centre pixel, counter-clockwise.
TEST_F(ZuzDrawSet, RotatedThirtyDegrees)
{
    auto north = Harbour();
    auto turned = Harbour(30.0);
    const VanteloRenderItem* a = FindItem(*north, "B7");
    const VanteloRenderItem* b = FindItem(*turned, "B7");
    ASSERT_TRUE(a && b);
    double dx = a->ptLocationBitmap[0].x - 512.0, dy = a->ptLocationBitmap[0].y - 384.0;
    double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_NEAR(512.0 + c * dx - s * dy, b->ptLocationBitmap[0].x, 1.5);
    EXPECT_NEAR(384.0 + s * dx + c * dy, b->ptLocationBitmap[0].y, 1.5);
    EXPECT_EQ(kLand, ColorAt(*turned, kBoatLat + 0.03, kBoatLon));
    EXPECT_EQ(kTileBackground, ColorAt(*turned, kBoatLat - 0.010, kBoatLon - 0.012));
    EXPECT_EQ(kWater, ColorAt(*turned, kBoatLat - 0.010, kBoatLon - 0.020));
}

TEST_F(ZuzDrawSet, ThemeChangeRepaintsAndSameThemeKeepsStyles)
{
    auto view = Harbour();
    VanteloTextStyle* styles = view->inst.textStyles;
    view->Draw();
    EXPECT_EQ(std::string::npos, view->output.find("Need to do update"));
    EXPECT_EQ(styles, view->inst.textStyles);

    auto* file = static_cast<Quillon::ZuzFile*>(set->handle);
    unsigned day = file->getThemeNameIndex("Small-Icons_Small-Text_Day");
    unsigned night = file->getThemeNameIndex("Small-Icons_Small-Text_Night");
    view->theme = "Small-Icons_Small-Text_Night";
    view->Draw();
    EXPECT_NE(std::string::npos,
              view->output.find("Need to do update -- current = " + std::to_string(day) + ", new = " +
                                std::to_string(night) + "\n"));
    EXPECT_EQ(Quillon::ZuzColorTableBlock::ToRGB565(0x20303C), view->At(512, 384));
    view->theme = "Small-Icons_Small-Text_Day";
    view->Draw();
}

// A draw that fails before the styles are read leaves none behind: the
// styles of the last draw belong to a file that may be closed by now.
TEST(ZuzDraw, FailedDrawKeepsNoStylesOfAClosedFile)
{
    auto first = std::make_unique<OpenSet>();
    ASSERT_NE(nullptr, first->handle);
    DrawView view(first->handle);
    view.inst.nPixelsPerMMM = kHarbourScale;
    view.Center(kBoatLat, kBoatLon);
    view.Draw();
    ASSERT_NE(nullptr, view.inst.textStyles);
    ZuzFile_FreeLists(&view.inst);
    first.reset();
    OpenSet second;
    ASSERT_NE(nullptr, second.handle);
    view.inst.zuzFile = second.handle;
    view.inst.pixelsPerVanteloMMM = 0.0; // no boundaries found: the draw stops early
    testing::internal::CaptureStdout();
    ZuzFile_DrawPolygonsAndLines(&view.inst, &view.canvas.bm);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, view.inst.textStyles);
    EXPECT_EQ(0u, view.inst.nTextStyleCount);
}

// Tiles beyond the meridian are drawn one circumference west or east: a view
// across it is painted on both sides.
TEST_F(ZuzDrawSet, ViewsAcrossTheMeridian)
{
    for (double lon : {179.9, -179.9}) {
        SCOPED_TRACE(lon);
        DrawView view(set->handle);
        view.inst.nPixelsPerMMM = 64;
        view.Center(0.0, lon);
        view.Draw();
        EXPECT_EQ(0, view.CountOf(kNoTileColor));
        EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kTileBackground));
    }
}

// A tile the index has no layer-0 pointer for is skipped, not dereferenced.
TEST_F(ZuzDrawSet, TileWithoutLayerZeroIsSkipped)
{
    DrawView view(set->handle);
    view.inst.nPixelsPerMMM = kHarbourScale;
    view.Center(kBoatLat, kBoatLon);
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(view.canvas.bm.pBuffer), kViewWidth, kViewHeight, 2};
    std::set<int> labels;
    bool drawn = true;
    testing::internal::CaptureStdout();
    Quillon::ZuzStatus s =
        Quillon::ZuzFile_DrawTile(&view.inst, 1, Quillon::TileId(1, 1, 1), &view.canvas.bm, &z, &labels, true, &drawn);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(s.ok());
    EXPECT_FALSE(drawn);
    EXPECT_NE(std::string::npos, out.find("we have one on layer 1"));
    EXPECT_EQ(0, view.CountOf(kNoTileColor) + view.CountOf(kTileBackground));
    EXPECT_EQ(0u, view.inst.nRenderItemCount);
}

// A coarse tile at the finest levels lies billions of pixels across: cut
// before it is rounded, it still fills the view with what lies at its centre.
TEST(ZuzDraw, CoarseTilesAtTheFinestScale)
{
    OpenSet set("--max-level 4 --neighbour-level 5");
    ASSERT_NE(nullptr, set.handle);
    for (double rotation : {0.0, 30.0}) {
        SCOPED_TRACE(rotation);
        DrawView view(set.handle);
        view.inst.nPixelsPerMMM = 0x7FFFFFFF;
        view.Center(kBoatLat, kBoatLon);
        view.Rotate(rotation);
        view.Draw();
        EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kWater));
        EXPECT_NE(std::string::npos, view.output.find("ZuzFile_FindBoundaries bottomRightQMM"));
    }
}

// Without text definitions (no theme chosen, or none in the set) nothing can
// be styled: the view keeps the frame colour and no item is made.
TEST(ZuzDraw, NoTextDefinitionsPaintOnlyTheFrame)
{
    struct Case {
        const char* flags;
        const char* theme;
    } cases[] = {{"--no-text-definitions", "Small-Icons_Small-Text_Day"}, {"", "No-Such-Theme"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OpenSet set(c.flags);
        ASSERT_NE(nullptr, set.handle);
        DrawView view(set.handle);
        view.inst.nPixelsPerMMM = kHarbourScale;
        view.Center(kBoatLat, kBoatLon);
        view.theme = c.theme;
        view.Draw();
        EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kNoTileColor));
        EXPECT_EQ(nullptr, view.inst.renderItems);
        EXPECT_EQ(0u, view.inst.nRenderItemCount);
    }
}

// A damaged tile never ends the draw badly: a tile that cannot be read or
// decoded is logged, counted and left out, and the other tiles of the view are
// drawn (with every tile damaged no items are left; a tile that cannot be read
// paints nothing, one whose vertices cannot be decoded only its background);
// an index that leads outside its table skips only that object.
TEST(ZuzDraw, DamagedTiles)
{
    enum Left { kNone, kOne, kEvery };
    struct Case {
        const char* flags;
        Left left; // tiles of the view left out
        bool frameOnly;
    } cases[] = {
        {"--tile-tables-out-of-order", kEvery, true},
        {"--tile-end-past-block", kEvery, true},
        {"--tile-encoding-3", kEvery, true},
        {"--tile-no-significant-bits", kEvery, false},
        {"--tile-too-few-significant-bits", kEvery, false},
        {"--tile-geometry-past-table", kNone, false},
        {"--tile-too-few-significant-bits --broken-level 14", kOne, false}, // the boat's tile, among drawn ones
        {"--tile-encoding-3 --broken-level 14", kOne, false},
        {"--tile-chain-index-past-table", kNone, false},
        {"--tile-vertex-index-past-table", kNone, false},
        {"--tile-count-past-table", kNone, false},
        {"--tile-hint-past-table", kNone, false},
        {"--index-cycle", kNone, false},
        {"--index-partial-record", kNone, false},
        {"--index-child-outside", kNone, false},
    };
    // Every set opens: the damage lies where only drawing reads. One refused
    // at opening would test nothing of the drawing.
    size_t refused = 0, drawn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OpenSet set(c.flags);
        if (set.handle == nullptr) {
            refused++;
            continue;
        }
        drawn++;
        DrawView view(set.handle);
        view.inst.nPixelsPerMMM = kHarbourScale;
        view.Center(kBoatLat, kBoatLon);
        view.Draw();
        const size_t logged = Occurrences(view.output, "ZuzFile_DrawPolygonsAndLines: tile (");
        EXPECT_EQ(logged, view.inst.nSkippedTileCount);
        switch (c.left) {
        case kEvery:
            if (c.frameOnly) {
                EXPECT_EQ(kViewWidth * kViewHeight, view.CountOf(kNoTileColor));
            }
            EXPECT_EQ(nullptr, view.inst.renderItems);
            EXPECT_EQ(0u, view.inst.nRenderItemCount);
            EXPECT_GT(view.inst.nSkippedTileCount, 1u);
            break;
        case kOne:
            EXPECT_LT(view.CountOf(kNoTileColor), kViewWidth * kViewHeight);
            EXPECT_GT(view.inst.nRenderItemCount, 0u);
            EXPECT_EQ(1u, view.inst.nSkippedTileCount);
            EXPECT_NE(std::string::npos, view.output.find("[14] left out: "));
            break;
        case kNone:
            EXPECT_LT(view.CountOf(kNoTileColor), kViewWidth * kViewHeight);
            EXPECT_EQ(0u, view.inst.nSkippedTileCount);
            break;
        }
    }
    EXPECT_EQ(0u, refused);
    EXPECT_EQ(std::size(cases), drawn);
}

} // namespace

// Areas, lines and points of hand-laid vector tiles drawn with the features
// and themes of a written set: every pixel position follows from the tile.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basemap/zuz_buffered_lines.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_draw_polygons.h"
#include "basemap/zuz_draw_tile.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_render_items.h"
#include "basemap/zuz_render_items_internal.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_vector_tile.h"
#include "zuz_draw_support.h"
#include "zuz_tiles_support.h"

using namespace Quillon;
using namespace zuztest;
using zuz_test::ChainSpec;
using zuz_test::ObjectSpec;
using zuz_test::TileSpec;

namespace {

// Features of the writer's set, by feature id.
enum Feature { kLand = 0, kWater = 1, kContour = 2, kRoad = 3, kBuoy = 4, kSounding = 5, kHigh = 6, kOverride = 7 };
// Text definitions of its themes.
enum Text { kPointText = 0, kContourText = 1, kRoadText = 2, kAreaText = 3, kSoundingText = 4, kHighText = 5 };
constexpr byte kNoOverrides = 0x20, kHideLabel = 0x40;
constexpr COLOR kPaper = 0x1234;

COLOR Rgb(UInt32 v) { return ZuzColorTableBlock::ToRGB565(v); }
const COLOR kLandColor = Rgb(0xF0E0A0), kOutlineColor = Rgb(0x806040), kWaterColor = Rgb(0x80C0F0),
            kContourColor = Rgb(0x0000FF), kCasingColor = Rgb(0xFFFFFF), kOverrideAreaColor = Rgb(0x00FF00);

// Tile coordinates of pixel (x, y): 64 per pixel, y down from row 768.
std::pair<uint32_t, uint32_t> V(int x, int y) { return {uint32_t(64 * x), uint32_t(64 * (768 - y))}; }

struct WrittenSet {
    TempDir dir{"zuzobjects"};
    ZuzFileH handle = nullptr;
    explicit WrittenSet(const std::string& flags)
    {
        if (!WriteZuzSet(dir.path, flags))
            return;
        std::string base = dir.File("zadadar.zuz");
        testing::internal::CaptureStdout();
        handle = ZuzFile_Open(base.data());
        testing::internal::GetCapturedStdout();
    }
    ~WrittenSet() { ZuzFile_Close(handle); }
};

class ZuzDrawObjects : public testing::Test {
protected:
    static void SetUpTestSuite() { set = new WrittenSet(""); }
    static void TearDownTestSuite()
    {
        delete set;
        set = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, set->handle);
        Use(set->handle);
    }
    void Use(ZuzFileH handle)
    {
        view = std::make_unique<DrawView>(handle);
        file = static_cast<ZuzFile*>(handle);
        testing::internal::CaptureStdout();
        ZuzStatus s = file->UpdateTheme(file->getThemeNameIndex("Small-Icons_Small-Text_Day"));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(s.ok()) << s.what();
        file->spotSoundingVisible = true;
        lines.SetClipBox(PixelBox::Around(kViewWidth, kViewHeight));
    }

    // The tile, placed so that tile coordinates are 64 per pixel (see V).
    ZuzVectorTilePtr Tile(const TileSpec& spec)
    {
        auto tile = std::make_shared<ZuzVectorTile>();
        ZuzStatus s = tile->Parse(zuz_test::VectorTileBytes(spec));
        EXPECT_TRUE(s.ok()) << s.what();
        tile->SetPixelTransform(Transform(KPoint(0.0, 0.0), KPoint(64.0, 0.0), KPoint(64.0, 64.0), KPoint(0.0, 768.0),
                                          KPoint(1.0, 768.0), KPoint(1.0, 767.0)));
        return tile;
    }

    ZuzFeature FeatureOf(int id)
    {
        ZuzFeature f{};
        EXPECT_TRUE(file->featureTablePtr->AtIndex((UInt32)id, &f).ok());
        return f;
    }

    // Draws every object of the tile as the tile draw does (lines flushed
    // before areas and at the end).
    void DrawObjects(const ZuzVectorTilePtr& tile, int displayLevel = 12)
    {
        ZUZ_BITMAP z = {reinterpret_cast<U8*>(view->canvas.bm.pBuffer), kViewWidth, kViewHeight, 2};
        for (Int32 i = 0; i < tile->ObjectTableCount(); i++) {
            const VectorObjectStruct* obj = tile->VectorObjectAtIndex(i);
            ZuzFeature f = FeatureOf(obj->FeatureId);
            const ZuzFeatureDefinition* def = file->featureDefinitions[f.VectorSourceIndex].get();
            ZuzStatus s;
            switch (obj->GeometryType) {
            case ZuzGeometryType_Area:
                lines.Render(&view->canvas.bm);
                s = ZuzFile_DrawPolygonToBitmap(&view->inst, &f, def, tile, obj, &z, &view->canvas.bm, displayLevel,
                                                &alreadyRendered, &view->inst.renderItems,
                                                &view->inst.nRenderItemCount, &lines);
                break;
            case ZuzGeometryType_Line:
                s = ZuzFile_DrawLineToBitmap(&view->inst, &f, def, tile, obj, &view->canvas.bm, displayLevel,
                                             &view->inst.renderItems, &view->inst.nRenderItemCount, &lines);
                break;
            default:
                s = ZuzFile_AddRenderPointToList(&view->inst, &f, def, tile, obj, &view->canvas.bm, displayLevel,
                                                 &view->inst.renderItems, &view->inst.nRenderItemCount);
            }
            ASSERT_TRUE(s.ok()) << s.what();
        }
        lines.Render(&view->canvas.bm);
    }

    COLOR At(int x, int y) { return view->At(x, y); }
    U32 Items() const { return view->inst.nRenderItemCount; }
    const VanteloRenderItem& Item(U32 i) const { return view->inst.renderItems[i]; }

    static WrittenSet* set;
    std::unique_ptr<DrawView> view;
    ZuzFile* file = nullptr;
    BufferedLines lines;
    std::set<int> alreadyRendered;
};
WrittenSet* ZuzDrawObjects::set = nullptr;

// A square ring of four vertices from (a, a) to (b, b).
void Square(TileSpec* s, int a, int b, uint8_t flags = 0)
{
    int first = (int)s->vertices.size();
    for (auto v : {V(a, a), V(b, a), V(b, b), V(a, b)})
        s->vertices.push_back(v);
    s->rings.push_back({1, (int32_t)s->chains.size()});
    s->chains.push_back({4, flags, first});
}

TEST_F(ZuzDrawObjects, AreaWithHoleFillsEvenOddAndLabelsAtItsHint)
{
    TileSpec s;
    Square(&s, 100, 300);
    Square(&s, 150, 250); // the hole
    s.objects.push_back({kWater, 0, 2, kNoOverrides, ZuzGeometryType_Area});
    s.vertices.push_back(V(120, 130)); // vertex 8: the label
    // A hint counts from the vertex table's byte offset, taken as a vertex index.
    int32_t vertexTable = 28 + 12 * 1 + 8 * 2 + 12 * 2;
    s.hints.push_back({kWater, 8 - vertexTable});
    DrawObjects(Tile(s));

    EXPECT_EQ(kWaterColor, At(120, 200));
    EXPECT_EQ(kWaterColor, At(280, 280));
    EXPECT_EQ(kPaper, At(200, 200)); // in the hole
    EXPECT_EQ(kPaper, At(350, 200));
    EXPECT_EQ(kWaterColor, At(100, 200)) << "no outline without a line definition";

    ASSERT_EQ(1u, Items());
    EXPECT_EQ((U32)kAreaText, Item(0).uTextStyleIndex);
    ASSERT_EQ(1u, Item(0).nPoints);
    EXPECT_EQ(120, Item(0).ptLocationBitmap[0].x);
    EXPECT_EQ(130, Item(0).ptLocationBitmap[0].y);
    ASSERT_NE(nullptr, Item(0).text);
    EXPECT_STREQ("Inner Lake", Item(0).text);
    EXPECT_EQ(nullptr, Item(0).icon);
    EXPECT_EQ(nullptr, Item(0).depth);
    EXPECT_EQ(1, Item(0).bRenderThisItem);
}

// A tile-cut edge is filled over but never outlined, and gives no label.
TEST_F(ZuzDrawObjects, MaskedChainsAreFilledButNotOutlined)
{
    TileSpec s;
    s.vertices = {V(100, 100), V(300, 100), V(300, 300), V(100, 300), V(100, 100)};
    s.rings.push_back({2, 0});
    s.chains.push_back({3, 0, 0});                      // south and east edges
    s.chains.push_back({3, ZuzChainFlags_Masked, 2});   // north and west: a tile cut
    s.objects.push_back({kLand, 0, 1, kNoOverrides | kHideLabel, ZuzGeometryType_Area});
    DrawObjects(Tile(s));

    EXPECT_EQ(kLandColor, At(200, 200));
    EXPECT_EQ(kOutlineColor, At(200, 100));
    EXPECT_EQ(kOutlineColor, At(300, 200));
    for (int y = 110; y < 290; y++) {
        ASSERT_NE(kOutlineColor, At(100, y)) << y;
        ASSERT_NE(kOutlineColor, At(200, 300 - (y - 110) % 2)) << y;
    }
    EXPECT_EQ(0u, Items()); // the hide-label bit
}

TEST_F(ZuzDrawObjects, DegenerateRingsBecomeALineOrADot)
{
    TileSpec s;
    s.vertices = {V(100, 100), V(200, 100), V(100, 100), V(400, 400), V(400, 400)};
    s.rings.push_back({1, 0});
    s.rings.push_back({1, 1});
    s.chains.push_back({3, ZuzChainFlags_Masked, 0});
    s.chains.push_back({2, ZuzChainFlags_Masked, 3});
    s.objects.push_back({kLand, 0, 1, kNoOverrides | kHideLabel, ZuzGeometryType_Area});
    s.objects.push_back({kLand, 1, 1, kNoOverrides | kHideLabel, ZuzGeometryType_Area});
    DrawObjects(Tile(s));
    EXPECT_EQ(kLandColor, At(150, 100));
    EXPECT_EQ(kPaper, At(150, 101));
    EXPECT_EQ(kLandColor, At(400, 400));
    EXPECT_EQ(kPaper, At(401, 400));
}

// Cased contours: all casings under all lines of the batch; a depth label per chain.
TEST_F(ZuzDrawObjects, CasedContoursAndTheirDepthLabels)
{
    TileSpec s;
    s.vertices = {V(100, 400), V(500, 400), V(300, 300), V(300, 500)};
    s.chains.push_back({2, 0, 0});
    s.chains.push_back({2, 0, 2});
    s.objects.push_back({kContour, 0, 2, kNoOverrides, ZuzGeometryType_Line});
    DrawObjects(Tile(s));

    EXPECT_EQ(kContourColor, At(200, 400));
    EXPECT_EQ(kCasingColor, At(200, 401));
    EXPECT_EQ(kCasingColor, At(200, 399));
    EXPECT_EQ(kPaper, At(200, 402));
    EXPECT_EQ(kContourColor, At(301, 400)) << "the second casing drawn over the first line";
    EXPECT_EQ(kContourColor, At(300, 450));

    ASSERT_EQ(2u, Items());
    for (U32 i = 0; i < 2; i++) {
        EXPECT_EQ((U32)kContourText, Item(i).uTextStyleIndex);
        EXPECT_EQ(2u, Item(i).nPoints);
        ASSERT_NE(nullptr, Item(i).depth);
        EXPECT_FLOAT_EQ(10.0f, *Item(i).depth);
        EXPECT_EQ(nullptr, Item(i).text);
    }
}

// Four labelled chains of 16 visible vertices start at 6, 10, 0 and 2.
TEST_F(ZuzDrawObjects, LineLabelsMoveAlongSuccessiveChains)
{
    chainSelectionQuadrant = 0;
    TileSpec s;
    for (int c = 0; c < 4; c++) {
        s.chains.push_back({16, 0, (int32_t)s.vertices.size()});
        for (int k = 0; k < 16; k++)
            s.vertices.push_back(V(100 + 10 * k, 100 + 50 * c));
        s.objects.push_back({kRoad, c, 1, kNoOverrides, ZuzGeometryType_Line});
    }
    // One vertex: labelled at that vertex; a chain off screen but one vertex: no label.
    s.chains.push_back({1, 0, (int32_t)s.vertices.size()});
    s.vertices.push_back(V(700, 700));
    s.objects.push_back({kRoad, 4, 1, kNoOverrides, ZuzGeometryType_Line});
    s.chains.push_back({3, 0, (int32_t)s.vertices.size()});
    s.vertices.push_back(V(1010, 10));
    s.vertices.push_back(V(1023, 10));
    s.vertices.push_back(V(1000, 10));
    s.objects.push_back({kRoad, 5, 1, kNoOverrides, ZuzGeometryType_Line});
    DrawObjects(Tile(s));

    ASSERT_EQ(6u, Items());
    const int starts[4] = {6, 10, 0, 2};
    for (int c = 0; c < 4; c++) {
        ASSERT_EQ(2u, Item(c).nPoints);
        EXPECT_EQ(100 + 10 * starts[c], Item(c).ptLocationBitmap[0].x) << c;
        EXPECT_EQ(110 + 10 * starts[c], Item(c).ptLocationBitmap[1].x) << c;
        ASSERT_NE(nullptr, Item(c).text);
        EXPECT_STREQ("Main Road", Item(c).text);
        EXPECT_EQ((U32)kRoadText, Item(c).uTextStyleIndex);
    }
    EXPECT_EQ(1u, Item(4).nPoints);
    EXPECT_EQ(700, Item(4).ptLocationBitmap[0].x);
    // x = 1024 is off screen for the scan: the run is 1010, 1023 only.
    EXPECT_EQ(2u, Item(5).nPoints);
    EXPECT_EQ(1010, Item(5).ptLocationBitmap[0].x);
}

TEST_F(ZuzDrawObjects, PointItemsOfBuoySoundingAndHighObject)
{
    TileSpec s;
    s.encoding = 2; // room for x = 1024 and beyond
    s.vertices = {V(200, 200), V(210, 220), V(300, 300), V(400, 400), V(1024, 0), V(1025, 0)};
    s.objects.push_back({kBuoy, 0, 2, kNoOverrides, ZuzGeometryType_Point});
    s.objects.push_back({kSounding, 2, 1, kNoOverrides, ZuzGeometryType_Point});
    s.objects.push_back({kHigh, 3, 1, kNoOverrides, ZuzGeometryType_Point});
    s.objects.push_back({kBuoy, 4, 2, kNoOverrides, ZuzGeometryType_Point}); // at and past the edge
    DrawObjects(Tile(s), 12);

    ASSERT_EQ(5u, Items());
    for (U32 i : {0u, 1u, 4u}) {
        const VanteloRenderItem& buoy = Item(i);
        EXPECT_EQ((U32)kPointText, buoy.uTextStyleIndex);
        ASSERT_NE(nullptr, buoy.text);
        EXPECT_STREQ("B7", buoy.text);
        ASSERT_NE(nullptr, buoy.icon);
        EXPECT_EQ(file->textureMapBlockPtr->GetIconAt(0), buoy.icon);
        ASSERT_NE(nullptr, buoy.ptOffsetInPixel);
        EXPECT_EQ(-4, buoy.ptOffsetInPixel->x);
        EXPECT_EQ(-4, buoy.ptOffsetInPixel->y);
        EXPECT_EQ(1, buoy.bLinkTextAndIcon);
        EXPECT_EQ(nullptr, buoy.depth);
    }
    EXPECT_EQ(210, Item(1).ptLocationBitmap[0].x);
    EXPECT_EQ(220, Item(1).ptLocationBitmap[0].y);
    EXPECT_EQ(1024, Item(4).ptLocationBitmap[0].x) << "x = width is still on the bitmap";

    const VanteloRenderItem& sounding = Item(2);
    EXPECT_EQ((U32)kSoundingText, sounding.uTextStyleIndex);
    ASSERT_NE(nullptr, sounding.depth);
    EXPECT_FLOAT_EQ(3.5f, *sounding.depth);
    EXPECT_EQ(nullptr, sounding.icon);
    EXPECT_EQ(nullptr, sounding.ptOffsetInPixel);

    // The tower's text shows from level 20 only; its icon always.
    const VanteloRenderItem& tower = Item(3);
    EXPECT_EQ(0xFFFFFFFFu, tower.uTextStyleIndex);
    EXPECT_EQ(nullptr, tower.text);
    EXPECT_EQ(file->textureMapBlockPtr->GetIconAt(1), tower.icon);
}

TEST_F(ZuzDrawObjects, TextAboveItsLevelAndSoundingsNotShown)
{
    TileSpec s;
    s.vertices = {V(300, 300), V(400, 400)};
    s.objects.push_back({kSounding, 0, 1, kNoOverrides, ZuzGeometryType_Point});
    s.objects.push_back({kHigh, 1, 1, kNoOverrides, ZuzGeometryType_Point});
    file->spotSoundingVisible = false;
    DrawObjects(Tile(s), 20);
    ASSERT_EQ(2u, Items());
    // A plain point now: its own text style, no depth.
    EXPECT_EQ((U32)kSoundingText, Item(0).uTextStyleIndex);
    EXPECT_EQ(nullptr, Item(0).depth);
    EXPECT_EQ((U32)kHighText, Item(1).uTextStyleIndex);
    EXPECT_EQ(nullptr, Item(1).text); // a name, but no label attribute
}

// Overrides apply only without bit 5 of the render hints.
TEST_F(ZuzDrawObjects, RenderOverridesOfAreaPointAndLine)
{
    TileSpec s;
    Square(&s, 100, 200);
    Square(&s, 300, 400);
    s.vertices.push_back(V(600, 600));
    s.objects.push_back({kOverride, 0, 1, 0, ZuzGeometryType_Area});
    s.objects.push_back({kOverride, 1, 1, kNoOverrides, ZuzGeometryType_Area});
    s.objects.push_back({kOverride, 8, 1, kHideLabel, ZuzGeometryType_Point});
    DrawObjects(Tile(s));
    EXPECT_EQ(kOverrideAreaColor, At(150, 150));
    EXPECT_EQ(kLandColor, At(350, 350));
    EXPECT_EQ(kOutlineColor, At(350, 300));
    EXPECT_EQ(Rgb(0xFF00FF), At(150, 100)) << "the override line definition";
    // The point: the "plain" definition (icon 2, no text) replaces the buoy's.
    ASSERT_EQ(1u, Items());
    EXPECT_EQ(file->textureMapBlockPtr->GetIconAt(2), Item(0).icon);
}

// Each area label text is given once per draw: the second area gets an item without text.
TEST_F(ZuzDrawObjects, AreaLabelTextOncePerDraw)
{
    TileSpec s;
    Square(&s, 100, 200);
    s.objects.push_back({kLand, 0, 1, kNoOverrides, ZuzGeometryType_Area});
    int32_t vertexTable = 28 + 12 + 8 + 12;
    s.hints.push_back({kLand, 0 - vertexTable});
    DrawObjects(Tile(s));
    DrawObjects(Tile(s));
    ASSERT_EQ(2u, Items());
    ASSERT_NE(nullptr, Item(0).text);
    EXPECT_STREQ("Isle", Item(0).text);
    EXPECT_EQ(nullptr, Item(1).text);
    EXPECT_EQ((U32)kAreaText, Item(1).uTextStyleIndex);
}

// Without a texture map the icon index names nothing: no icon, no offset.
TEST_F(ZuzDrawObjects, IconIndexCheckedAgainstTheTextureMap)
{
    WrittenSet noIcons("--no-texture-maps");
    ASSERT_NE(nullptr, noIcons.handle);
    Use(noIcons.handle);
    TileSpec s;
    s.vertices = {V(200, 200)};
    s.objects.push_back({kBuoy, 0, 1, kNoOverrides, ZuzGeometryType_Point});
    DrawObjects(Tile(s));
    ASSERT_EQ(1u, Items());
    EXPECT_EQ(nullptr, Item(0).icon);
    EXPECT_EQ(nullptr, Item(0).ptOffsetInPixel);
    ASSERT_NE(nullptr, Item(0).text);
    view.reset();
}

// Far geometry: a tile and a road whose ends lie ~1e10 pixels away, at 30
// degrees. Cut in double before rounding, their edges keep their direction
// through the view (clamping the ends alone would turn them towards 45).
TEST_F(ZuzDrawObjects, FarTileAndLineKeepTheirDirection)
{
    const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    const KPoint centre(512.0, 384.0), d(sn, c), n(c, -sn); // d along the edge, n across it to the east
    TileSpec s;
    s.vertices = {{32768 - 1000, 32768}, {32768 + 1000, 32768}};
    s.chains.push_back({2, 0, 0});
    s.objects.push_back({kRoad, 0, 1, kNoOverrides | kHideLabel, ZuzGeometryType_Line});
    ZuzVectorTilePtr tile = Tile(s);
    // Tile x runs along d and y across, 1e7 pixels a unit, (32768, 32768) at the centre.
    const double k = 1e7;
    auto at = [&](double x, double y) {
        return KPoint(centre.X + (x - 32768) * k * d.X + (y - 32768) * k * n.X,
                      centre.Y + (x - 32768) * k * d.Y + (y - 32768) * k * n.Y);
    };
    tile->SetPixelTransform(Transform(KPoint(0.0, 0.0), KPoint(65535.0, 0.0), KPoint(65535.0, 65535.0), at(0, 0),
                                      at(65535, 0), at(65535, 65535)));
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(view->canvas.bm.pBuffer), kViewWidth, kViewHeight, 2};
    ZuzFile_FillTileArea(tile, 0x07E0, &z);
    DrawObjects(tile);

    const COLOR road = Rgb(0xFF0000);
    for (int t = -300; t <= 300; t += 50) {
        SCOPED_TRACE(t);
        double x = centre.X + t * d.X, y = centre.Y + t * d.Y;
        EXPECT_EQ(road, At((int)std::lround(x), (int)std::lround(y)));
    }
    // The tile's west edge (x = 0 in tile units) lies far away: the whole
    // view is inside the tile apart from the road.
    EXPECT_EQ(0x07E0, At(100, 100));
    EXPECT_EQ(0x07E0, At(1000, 700));
}

TEST_F(ZuzDrawObjects, FarTileEdgeThroughTheView)
{
    const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    const KPoint centre(512.0, 384.0), d(sn, c), n(c, -sn);
    const double L = 1e11;
    // East edge of the tile through the centre along d; the tile lies west of it.
    KPoint tr(centre.X + L * d.X, centre.Y + L * d.Y), br(centre.X - L * d.X, centre.Y - L * d.Y);
    KPoint tl(tr.X - 2 * L * n.X, tr.Y - 2 * L * n.Y);
    TileSpec s;
    ZuzVectorTilePtr tile = Tile(s);
    tile->SetPixelTransform(Transform(KPoint(0.0, 0.0), KPoint(65535.0, 0.0), KPoint(65535.0, 65535.0), tl, tr, br));
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(view->canvas.bm.pBuffer), kViewWidth, kViewHeight, 2};
    ZuzFile_FillTileArea(tile, 0x07E0, &z);
    for (int t = -300; t <= 300; t += 100) {
        SCOPED_TRACE(t);
        double x = centre.X + t * d.X, y = centre.Y + t * d.Y;
        EXPECT_EQ(0x07E0, At((int)std::lround(x - 3 * n.X), (int)std::lround(y - 3 * n.Y)));
        EXPECT_EQ(kPaper, At((int)std::lround(x + 3 * n.X), (int)std::lround(y + 3 * n.Y)));
    }
}

// A tile at raw column -1 of level 2 is column 3 drawn one circumference
// (40,076,600 map metres) to the west; raw column 4 is column 0 drawn one to the east.
TEST_F(ZuzDrawObjects, TilesBeyondTheMeridianMoveOneCircumference)
{
    view->inst.nPixelsPerMMM = 16;
    view->Center(0.0, 179.0);
    ZuzVectorTilePtr tile = Tile(TileSpec());
    const double circumference = 40076600.0 * 16 / 1048576.0; // in pixels
    struct Case {
        int raw, normal;
        double shift;
    } cases[] = {{-1, 3, -circumference}, {4, 0, circumference}, {3, 3, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        KPoint rawTL, rawBR, normalTL, normalBR;
        ASSERT_TRUE(ZuzFile_PlaceTile(&view->inst, TileId(c.raw, 1, 2), tile, &rawTL, &rawBR).ok());
        ASSERT_TRUE(ZuzFile_PlaceTile(&view->inst, TileId(c.normal, 1, 2), tile, &normalTL, &normalBR).ok());
        EXPECT_NEAR(normalTL.X + c.shift, rawTL.X, 1e-6);
        EXPECT_NEAR(normalBR.X + c.shift, rawBR.X, 1e-6);
        EXPECT_DOUBLE_EQ(normalTL.Y, rawTL.Y);
    }
}

TEST(ZuzRemovePoints, SinglePointsInsideTheBoxEdgesIncludedAreHidden)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst;
    std::memset(&inst, 0, sizeof(inst));
    struct Case {
        std::vector<POINT> at;
        U8 hidden;
    } cases[] = {
        {{{100, 100}}, 1}, {{{50, 200}}, 1}, {{{150, 50}}, 1},  {{{49, 100}}, 0},
        {{{100, 201}}, 0}, {{{151, 100}}, 0}, {{{100, 100}, {120, 120}}, 0},
    };
    for (const Case& c : cases) {
        VanteloRenderItem* item = ZuzFile_NewRenderItem(&inst.renderItems, &inst.nRenderItemCount);
        item->nPoints = (U32)c.at.size();
        item->ptLocationBitmap = static_cast<POINT*>(std::malloc(sizeof(POINT) * c.at.size()));
        std::copy(c.at.begin(), c.at.end(), item->ptLocationBitmap);
        item->bRenderThisItem = 1;
    }
    KPoint topLeft(50.0, 200.0), bottomRight(150.0, 50.0);
    ZuzFile_RemovePointsFromRenderItems(&inst, &topLeft, &bottomRight);
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(cases[i].hidden ? 0 : 1, inst.renderItems[i].bRenderThisItem) << i;
    ZuzFile_FreeLists(&inst);
}

} // namespace

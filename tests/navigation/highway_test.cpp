// The highway view's navigation side: the field of view and projection as
// tables, perspective polylines, the compass band's arithmetic and its edge,
// the boat image and its buffer, the AIS icons, and a whole highway frame
// (ground, grid, route, sky, compass) against its reference picture.
#include <png.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_highway.h"
#include "chart/u_chart_generic_internal.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_view.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_highway_icons.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_art.h"
#include "kernel/l_kernel.h"
#include "navdata/navstore_fixture.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_birdseye.h"
#include "navigation/t_nav_highway.h"
#include "navigation/t_nav_highway_internal.h"
#include "navigation/t_nav_persp.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_views.h"
#include "route_support.h"
#include "trackdraw_support.h"
#include "support/t_support.h"

namespace {

using navdraw::Palette;
using navdraw::Pane;
namespace hw = tnavhighway;

// Every map point in these tests is an offset from this boat position. The chart scale is 17.
const POINT kBoat{1000000, 5000000};
constexpr S32 kScale = 17;

// A full-screen highway pane at scale 17 without data boxes, heading up.
void Highway(NAV_VIEW_INFO* nvi, double heading = 0.0)
{
    // The scale has to be set before the parameters are calculated. The projection test checks the
    // results for 0..799: an eye offset of 2048 and 14 << 15 pixels per unit.
    nvi->nChartScale = kScale;
    T_CHART_vCalculateHighwayParameters(nvi, 0, 799, BIRDS_EYE_VIEW_PRIORITY);
    // The context is reset before the angle is set, so the heading is absolute rather than added
    // to an earlier rotation.
    gr_ResetRotationContext(&nvi->RotContext);
    gr_SetRotationAngle(&nvi->RotContext, heading);
    nvi->fHeading = (float)heading;
    nvi->bDerizavoRender = FALSE;
}

// The pane is an 800×480 bitmap centred on kBoat. HighwayFrame builds on this fixture.
class HighwayNav : public NavStoreTest {
protected:
    Pane pane{800, 480, kBoat};

    // The kernel, fonts and art are installed once per process; std::call_once covers this suite
    // and the HighwayFrame suite derived from it.
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
            GR_ART_eInstallNavigationArt();
        });
    }
    // Route state, hooks, the boat buffer allocator and the shared bird's-eye edge are reset here.
    // Otherwise a value left by one test, such as a low edge, would change the next test's frame.
    void SetUp() override
    {
        NavStoreTest::SetUp();
        navdraw::InstallDistinctColours();
        T_NAV_ROUTE_vResetState();
        T_NAV_ROUTE_vInstall();
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        T_CHART_HIGHWAY_vSetHooks(nullptr);
        hw::SetBoatBufferAllocator(nullptr);
        hw::s_u32BirdeyeEdge = 480;
        Highway(&pane.nvi);
    }
    void TearDown() override
    {
        hw::SetBoatBufferAllocator(nullptr);
        NavStoreTest::TearDown();
    }
    // This turns an offset from the boat into an absolute map point.
    POINT Map(S32 dx, S32 dy) const { return POINT{kBoat.x + dx, kBoat.y + dy}; }
    U16 Wp(S32 dx, S32 dy, const char* name)
    {
        U16 s = Add(Wpt(name, kBoat.x + dx, kBoat.y + dy));
        EXPECT_LT(s, NAV_MAX_WAYPOINTS);
        return s;
    }
};

// ---- field of view and projection ----

TEST_F(HighwayNav, FieldOfViewEdges)
{
    // The view info is bare: only E = 1000 and an unrotated context. The cases sit on each edge
    // and one map metre past it.
    NAV_VIEW_INFO nvi{};
    gr_ResetRotationContext(&nvi.RotContext);
    nvi.nEyeOffsetMM = 1000;
    struct Case {
        POINT p;
        U32 fails;
    } cases[] = {
        {{0, 4000}, 0},                             // straight ahead at 4E
        {{0, 4001}, NAV_PERSP_FAIL_HORIZON},        // one map metre further
        {{0, -500}, 0},                             // E/2 in front of the eye
        {{0, -501}, NAV_PERSP_FAIL_NEAR},
        {{0, -1000}, NAV_PERSP_FAIL_NEAR},          // level with the eye
        {{500, 0}, 0},                              // 2x' - y' = E exactly
        {{501, 0}, NAV_PERSP_FAIL_RIGHT},
        {{-500, 0}, 0},
        {{-501, 0}, NAV_PERSP_FAIL_LEFT},
        {{-3000, -100}, NAV_PERSP_FAIL_LEFT},
        {{3000, 3000}, NAV_PERSP_FAIL_RIGHT | NAV_PERSP_FAIL_HORIZON},
    };
    // Each case expects an exact set of failure bits, so a point past two edges must report both.
    for (const Case& c : cases)
        EXPECT_EQ(c.fails, T_NAV_u32PerspectiveFailures(&nvi, &c.p)) << c.p.x << "," << c.p.y;
    // Turned to 90 degrees, east is ahead.
    gr_SetRotationAngle(&nvi.RotContext, 90.0);
    // At 90 degrees the wedge points east, so a point 3000 north falls outside it.
    const POINT east{3000, 0}, north{0, 3000};
    EXPECT_EQ(0u, T_NAV_u32PerspectiveFailures(&nvi, &east));
    EXPECT_NE(0u, T_NAV_u32PerspectiveFailures(&nvi, &north));
}

TEST_F(HighwayNav, ProjectionPutsTheHorizonOnTheCentreRow)
{
    // The drop below row 551 scales by E/(E + y) with E = 2048. At y = 0 the drop is 448 pixels,
    // at y = E it is 448·2048/4096 = 224, and at 4E it is 448·2048/10240 ≈ 90. Sideways offsets
    // scale the same way: x = 1024 at y = 0 shifts 448 pixels from column 400.
    const NAV_VIEW_INFO& n = pane.nvi;
    ASSERT_EQ(2048, n.nEyeOffsetMM);
    ASSERT_EQ(14 << 15, n.nPixelsPerMMM);
    struct Case {
        POINT off, px;
    } cases[] = {
        {{0, 0}, {400, 551 - 448}},        // the centre: E/2 below eye level
        {{0, 2048}, {400, 551 - 224}},     // E ahead: half as far below
        {{0, 8192}, {400, 551 - 90}},      // 4E: the far cut, near the horizon
        {{1024, 0}, {400 + 448, 551 - 448}},
        {{-1024, 2048}, {400 - 224, 551 - 224}},
    };
    for (const Case& c : cases) {
        POINT px = T_NAV_ptPerspectivePixel(&n, &c.off);
        EXPECT_EQ(c.px.x, px.x) << c.off.x << "," << c.off.y;
        EXPECT_EQ(c.px.y, px.y) << c.off.x << "," << c.off.y;
    }
}

TEST_F(HighwayNav, SegmentLeftOfTheWedgeIsNotDrawnOneAcrossItIsClipped)
{
    gr_SetColor(&pane.nvi.GrContext, 10);
    // This segment lies wholly left of the wedge, so nothing is drawn at all.
    const POINT left[] = {{-6000, 1000}, {-5000, 3000}};
    T_NAV_vRenderPerspectivePolyLineMM(left, 2, &pane.nvi);
    EXPECT_EQ(0, pane.Drawn());
    const POINT across[] = {{-20000, 4000}, {20000, 4000}};
    T_NAV_vRenderPerspectivePolyLineMM(across, 2, &pane.nvi);
    EXPECT_GT(pane.Drawn(), 100);
    // Only the visible stretch: |x| <= (E + y) / 2 on this line.
    const POINT l{-3024, 4000}, r{3024, 4000};
    const S32 xl = T_NAV_ptPerspectivePixel(&pane.nvi, &l).x, xr = T_NAV_ptPerspectivePixel(&pane.nvi, &r).x;
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            if (pane.At(x, y) != 0) {
                // Two pixels of slack on each side allow for line width and rounding at the
                // clipped ends.
                EXPECT_TRUE(x >= xl - 2 && x <= xr + 2) << x << "," << y;
            }
}

TEST_F(HighwayNav, CurrentTrackEndsAtTheBoat)
{
    // Both track points lie ahead of the boat. Drawn as the current track, the line must reach the
    // boat's pixel and stop there.
    auto t = std::make_unique<TRACK>();
    memset(t.get(), 0, sizeof *t);
    U_NAV_vAddTrackPoint(t.get(), Map(0, 6000), 0, FALSE);
    U_NAV_vAddTrackPoint(t.get(), Map(0, 3000), 0, FALSE);
    pane.nvi.ptBoatMM = Map(0, 1000);
    T_NAV_vRenderPerspectiveTrack(t.get(), &pane.nvi, TRUE, 2, 10);
    const POINT boat{0, 1000}, beyond{0, 500};
    const POINT pb = T_NAV_ptPerspectivePixel(&pane.nvi, &boat), pz = T_NAV_ptPerspectivePixel(&pane.nvi, &beyond);
    // The row next to the boat's pixel carries the track's colour. The point at y = 500, nearer
    // the eye than the boat, stays empty.
    EXPECT_EQ(Palette(10), pane.At(pb.x, pb.y + 1));
    EXPECT_EQ(0, pane.At(pz.x, pz.y));
}

// ---- compass band ----

TEST_F(HighwayNav, FirstPostIsFortyDegreesLeftOnAMultipleOfFive)
{
    // Worked rule: first = (h − m − 40) wrapped into 0..359, then rounded down to a multiple of 5.
    // For h = 3, m = 0: −37 wraps to 323, giving 320. For h = 725: 685 wraps to 325. For h = 5, m
    // = −20: −15 wraps to 345.
    struct Case {
        S32 h, m, first;
    } cases[] = {
        {3, 0, 320},   {0, 0, 320},     {359, 0, 315}, {40, 0, 0},    {100, 10, 50},
        {2, 10, 310},  // h - m below zero: 352 shown, not a negative remainder
        {0, 15, 305},  {5, -20, 345},   {-7, 0, 310},  {725, 0, 325},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.first, hw::FirstPostAngle(c.h, c.m)) << c.h << " " << c.m;
}

TEST_F(HighwayNav, LabelsOfThePostsAroundNorth)
{
    // Seventeen posts 5 degrees apart starting at 320 cover 320..40. Only multiples of 15 get a
    // label: the four cardinal points become letters and the others become three digits with zero
    // padding.
    const S32 b = hw::FirstPostAngle(3, 0);
    std::vector<std::string> labels;
    for (S32 i = 0; i < 17; i++) {
        const S32 a = (b + 5 * i) % 360;
        if (a % 15 != 0)
            continue;
        char t[8];
        hw::PostLabel(a, t, sizeof t);
        labels.push_back(t);
    }
    EXPECT_EQ((std::vector<std::string>{"330", "345", "N", "015", "030"}), labels);
    char t[8];
    for (auto [a, want] : {std::pair{90, "E"}, {180, "S"}, {270, "W"}, {105, "105"}}) {
        hw::PostLabel(a, t, sizeof t);
        EXPECT_STREQ(want, t);
    }
}

// In a wide language the posts' labels are wide throughout, the degrees too.
TEST_F(HighwayNav, PostLabelsInAWideLanguage)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // Each wide character is two bytes with the zero byte first, and the label ends with a
    // two-byte zero. Filling the buffer with 'x' beforehand shows the terminator was actually
    // written.
    for (auto [a, want] : {std::pair{0, std::string("\0N\0\0", 4)}, {15, std::string("\0" "0\0" "1\0" "5\0\0", 8)}}) {
        char t[16];
        memset(t, 'x', sizeof t);
        hw::PostLabel(a, t, sizeof t);
        EXPECT_EQ(want, std::string(t, want.size())) << a;
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

TEST_F(HighwayNav, BoatIsDrawnAgainAfterAFrameWithHighPosts)
{
    // A frame whose posts stood low on the screen leaves a low edge...
    NAV_VIEW_INFO low = pane.nvi;
    // Raising the centre offset makes the compass leave an edge value under 30 in the shared
    // s_u32BirdeyeEdge. The next compass call must replace that value, not keep it.
    low.CenterOffset.y = 100;
    T_NAV_vDrawHighwayCompass(&low);
    EXPECT_LT(hw::s_u32BirdeyeEdge, 30u);
    // ...the next ordinary frame sets its own, and the boat shows again.
    T_NAV_vDrawHighwayCompass(&pane.nvi);
    EXPECT_GT(hw::s_u32BirdeyeEdge, 400u);
    T_NAV_vDrawHighwayOverlay(&pane.nvi);
    EXPECT_TRUE(hw::s_bBoatDrawn);
}

TEST_F(HighwayNav, BoatImageIsLeftOutWhenItsBufferIsRefused)
{
    // When the allocator refuses the buffer, the overlay leaves out the boat and draws nothing.
    // Passing nullptr restores the default allocator.
    hw::SetBoatBufferAllocator([](U32) -> void* { return nullptr; });
    T_NAV_vDrawHighwayOverlay(&pane.nvi);
    EXPECT_FALSE(hw::s_bBoatDrawn);
    EXPECT_EQ(0, pane.Drawn());
    hw::SetBoatBufferAllocator(nullptr);
    T_NAV_vDrawHighwayOverlay(&pane.nvi);
    EXPECT_TRUE(hw::s_bBoatDrawn);
    EXPECT_GT(pane.Drawn(), 500);
}

TEST_F(HighwayNav, BoatImageByRelativeHeading)
{
    struct Case {
        float boat, cursor;
        U32 index;
    } cases[] = {{183, 180, 0}, {186, 180, 1}, {180, 183, 0}, {0, 350, 1}, {170, 180, 35}, {5, 0, 1}, {4, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, hw::BoatImageIndex(c.boat, c.cursor)) << c.boat << " " << c.cursor;
}

TEST_F(HighwayNav, TargetRingsUseTwoScalesFinerKeptOnTheTable)
{
    struct Case {
        S32 scale, row;
    } cases[] = {{8, 8}, {9, 8}, {10, 8}, {12, 10}, {17, 15}, {25, 23}, {30, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(c.row, hw::TargetRingScale(c.scale)) << c.scale;
}

// ---- AIS ----

TEST_F(HighwayNav, AisIconByShipTypeAgeAndAlarm)
{
    G_HIGHWAY_ICONS_vInit();
    struct Case {
        U8 type;
        G_AIS_FAMILY family;
    } cases[] = {{19, G_AIS_UNKNOWN}, {20, G_AIS_DREDGE}, {29, G_AIS_DREDGE},   {30, G_AIS_PASSENGER},
                 {31, G_AIS_TOW},     {35, G_AIS_LAW},    {36, G_AIS_SAIL},     {37, G_AIS_PASSENGER},
                 {52, G_AIS_TUG},     {53, G_AIS_CARGO},  {55, G_AIS_DREDGE},   {89, G_AIS_CARGO},
                 {90, G_AIS_UNKNOWN}, {0, G_AIS_UNKNOWN}};
    // The target was last heard at time 1000. With the flag TRUE, 659 units later is still normal
    // and 660 units later is grey; with FALSE, age never greys the icon. An active alarm gives red
    // whatever the age.
    ais_DeviceInfo t{};
    t.ReceiveLastTime = 1000;
    for (const Case& c : cases) {
        t.aisInfo.ShipType = c.type;
        t.bAisAlarmActive = FALSE;
        EXPECT_EQ(&g_aAisBirdsEye[c.family][G_AIS_NORMAL], T_NAV_sGetAisPerspetiveIcon(&t, 1659, TRUE)) << (int)c.type;
        EXPECT_EQ(&g_aAisBirdsEye[c.family][G_AIS_GREY], T_NAV_sGetAisPerspetiveIcon(&t, 1660, TRUE));
        EXPECT_EQ(&g_aAisBirdsEye[c.family][G_AIS_NORMAL], T_NAV_sGetAisPerspetiveIcon(&t, 5000, FALSE));
        t.bAisAlarmActive = TRUE;
        EXPECT_EQ(&g_aAisBirdsEye[c.family][G_AIS_RED], T_NAV_sGetAisPerspetiveIcon(&t, 9000, TRUE));
    }
}

// ---- the bird's-eye views by chart source ----

// What the refresh asked of the view task: (layer, pane) registered and removed.
struct ViewRequests {
    // Each entry is a (layer, location) pair taken from the message.
    std::vector<std::pair<S32, S32>> registered, removed;
};

ViewRequests Refresh(U_CHART_GENERIC_CHART_SOURCE_MODE source, int ipcs)
{
    // Messages are routed to the M_VIEW mailbox. A negative ipcs deletes the item instead of
    // storing it.
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, (U32)M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    if (ipcs < 0)
        H_DATABASE_vDeleteEntry(FCID_IPCS);
    else
        H_DATABASE_bUpdateValueU32(FCID_IPCS, (U32)ipcs, P_NORMAL);
    U_CHART_GENERIC_vSetSourceModeInternal(source);
    // The mailbox is drained before the refresh so that only the refresh's own messages are
    // counted. Each message is freed after it is read.
    while (MsgHeader* m = L_MBOX_Receive(M_VIEW))
        H_MEMORY_vFree(m);
    T_NAV_vRefreshBirdEyesViews();
    ViewRequests r;
    while (MsgHeader* m = L_MBOX_Receive(M_VIEW)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_REGISTER_LAYER) {
            auto* reg = reinterpret_cast<MSG_REGISTER_LAYER*>(g);
            r.registered.push_back({(S32)reg->layer, (S32)reg->eLocation});
        } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
            auto* un = reinterpret_cast<MSG_UNREGISTER_LAYER*>(g);
            r.removed.push_back({(S32)un->layer, (S32)un->eLocation});
        }
        H_MEMORY_vFree(m);
    }
    // The base map source is restored so that later tests start from the same mode.
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    return r;
}

bool Has(const std::vector<std::pair<S32, S32>>& v, S32 layer)
{
    return std::any_of(v.begin(), v.end(), [&](const auto& p) { return p.first == layer; });
}

TEST_F(HighwayNav, BirdsEyeViewsFollowTheChartSource)
{
    const S32 full = BIRDS_EYE_VIEW_PRIORITY, split = CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY,
              splitInstr = CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY,
              instrLayer = INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER;
    // The built-in base map: none.
    ViewRequests base = Refresh(CSM_VANTELOBASEMAP, 4);
    EXPECT_TRUE(base.registered.empty());
    for (S32 l : {full, split, splitInstr, instrLayer})
        EXPECT_TRUE(Has(base.removed, l)) << l;
    // A lake chart: the full view alone.
    ViewRequests lake = Refresh(CSM_SHOALBOOK, 1);
    EXPECT_EQ((std::vector<std::pair<S32, S32>>{{full, (S32)SPLIT_FULL_WINDOW}}), lake.registered);
    for (S32 l : {split, splitInstr, instrLayer})
        EXPECT_TRUE(Has(lake.removed, l)) << l;
    // A vendor chart card: all three views, each split with both panes, and the instrument layer.
    ViewRequests card = Refresh(CSM_NORMAL, 0);
    EXPECT_TRUE(card.removed.empty());
    // Six registrations: one for the full view, two panes each for the two split views, and one
    // for the instrument layer.
    EXPECT_EQ(6u, card.registered.size());
    for (S32 l : {full, split, splitInstr, instrLayer})
        EXPECT_TRUE(Has(card.registered, l)) << l;
}

// ---- a whole frame ----

std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

// Rows are emitted from 479 down to 0, so row 479 becomes the top of the image. Each RGB565
// channel is widened by repeating its top bits; the ground colour 0x2945 (r 5, g 10, b 5) becomes
// 41, 40, 41.
std::vector<png_byte> Rgb(const BITMAP* b)
{
    std::vector<png_byte> out;
    for (int y = 479; y >= 0; y--)
        for (int x = 0; x < 800; x++) {
            COLOR v = *G_BITMAP_pcolLogical(b, x, y);
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, bl = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((bl << 3) | (bl >> 2)));
        }
    return out;
}

void Write(const BITMAP* b, const std::string& path)
{
    std::vector<png_byte> rgb = Rgb(b);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 800;
    img.height = 480;
    img.format = PNG_FORMAT_RGB;
    // A row stride of 0 asks libpng to assume tightly packed 800 × 3 byte rows.
    ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
}

void ExpectMatchesReference(const BITMAP* b, const std::string& name)
{
    const std::string path = ReferencePath(name);
    // When the variable is set, the reference picture is rewritten and nothing is compared.
    // Otherwise every differing byte counts, and any count above zero fails.
    if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        Write(b, path);
        return;
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    std::vector<png_byte> got = Rgb(b);
    ASSERT_EQ(want.size(), got.size());
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != got[i];
    EXPECT_EQ(0u, diff) << name;
}

class HighwayFrame : public HighwayNav {
protected:
    WINDOW_SPECIFICATION ws{};
    void SetUp() override
    {
        HighwayNav::SetUp();
        // These hooks connect the overlay, compass, view checks and origin to the chart's highway
        // renderer. Invalidating the picture next makes the frame draw fresh rather than reuse an
        // earlier test's frame.
        static const T_CHART_HIGHWAY_HOOKS hooks = {T_NAV_vDrawHighwayOverlay, T_NAV_vDrawHighwayCompass,
                                                    T_NAV_bIsMyBirdsEyeCursorView, T_NAV_bIsMyInstrumentView,
                                                    T_INFO_u32XOrigin};
        T_CHART_HIGHWAY_vSetHooks(&hooks);
        T_CHART_vInvalidateHighwayPicture();
        ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
        ws.activeWindow = ws.drawWindowType = SPLIT_FULL_WINDOW;
        // The draw window covers the whole 800×480 pane. The boat's position, a heading of 20 and
        // the scale are then stored as database items for the renderer.
        ws.drawWindow = {0, 479, 799, 0};
        H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, kBoat.y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILON, kBoat.x, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_IHDG, 20.0f, P_NORMAL);
        H_DATABASE_bUpdateEverythingS32(FCID_SNBS, kScale, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        // Three colour table entries are pinned to fixed values so the frame's ground, compass
        // labels and route ahead can be counted by colour.
        gCOLOR_pcolColorTable[96] = 0x2945;   // ground
        gCOLOR_pcolColorTable[35] = 0xFFFF;   // compass labels
        gCOLOR_pcolColorTable[238] = 0xFD20;  // route ahead
    }
    void TearDown() override
    {
        T_CHART_HIGHWAY_vSetHooks(nullptr);
        HighwayNav::TearDown();
    }
};

TEST_F(HighwayFrame, SkyGridCompassAndActiveRoute)
{
    const U16 a = Wp(300, 700, "ALPHA"), b = Wp(-500, 1500, "BRAVO"), c = Wp(600, 2600, "CHARLIE");
    const U16 stored = AddRoute(Rte("RIVER", {a, b, c}));
    ASSERT_LT(stored, NAV_MAX_ROUTES);
    const POINT start = kBoat;
    T_NAV_vTravelRoute(T_NAV_pGetRoute(stored), stored, 0, FALSE, &start);
    // The count of 4 is the start point plus the three waypoints.
    ASSERT_EQ(4u, T_NAV_pGetCurrentRoute()->nCount);
    T_CHART_vDrawHighwayView(&pane.bmp, &ws);
    // Sky above, the route's colour on the ground, the compass's white labels.
    EXPECT_EQ(T_CHART_HIGHWAY_SKY_COLOR, pane.At(400, 470));
    EXPECT_GT(pane.Count(0xFD20), 50);
    S32 labels = 0;
    // Rows 380..479 are the top of the frame, where the compass band and its white labels are
    // drawn.
    for (S32 y = 380; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            labels += pane.At(x, y) == 0xFFFF;
    EXPECT_GT(labels, 20);
    ExpectMatchesReference(&pane.bmp, "highway_route");
}

} // namespace

// The navaid layer walked to its end with a group still open: the light's sector arc is
// drawn all the same, where the closed group draws it.
#include "chartengine/ch2_s57.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/pl_point.h"
#include "chartengine/pl_point_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using featfix::Bytes;

constexpr UCHAR kBOYLAT = 14, kLIGHTS = 71;
constexpr uint32_t kGroupFlag = 0x4000;
constexpr int32_t kX = 100, kY = 100;

Bytes Point(UCHAR type, const Bytes& attrs)
{
    Bytes b;
    b.u8(type).u8(0x0F).u8(attrs.size());
    b.b.insert(b.b.end(), attrs.b.begin(), attrs.b.end());
    b.u32((uint32_t)kX).u32((uint32_t)kY);
    return b;
}

// Layer 88 of a buoy and a red light with a 90..180 sector at one place; the light's
// group flag says whether it closes the group. The surface as drawn.
std::vector<COLOR> DrawLayer(bool lightClosesGroup)
{
    plsurf::InstallArt();
    auto c = featfix::MakeContexts();
    RESOURCECONTEXT2 res;
    std::memset(&res, 0, sizeof res);
    plsurf::Surface s(200, 200);
    c->layer.sLayerInformation.ucLayerCode = 88;
    SINT divisor = 1;
    UCHAR units[2];
    ch2_GetAttributeDetailsFromAttributeCode(122, &divisor, units);
    Bytes light;
    light.u8(1).u8(3).u16(90 * divisor).u16(180 * divisor); // COLOUR red, SECTR1, SECTR2
    ATTRIBUTESPRESENT2 mask{0, 0};
    for (SINT code : {72, 122, 123})
        mask.ulAttributeBitMask1 |= 1u << (31 - ch2_PositionOfAttributeInList(kLIGHTS, code));
    c->layer.sLayerInformation.sAttributesPresentMask[kLIGHTS] = mask;
    c->layer.sLayerInformation.sAttributesPresentMask[kBOYLAT] = {0, 0};

    Bytes f = memport::ChartStart();
    featfix::Record(f, CH2_FEATURE_POINT, Point(kBOYLAT, Bytes()), 0, kGroupFlag);
    featfix::Record(f, CH2_FEATURE_POINT, Point(kLIGHTS, light), 0, lightClosesGroup ? 0 : kGroupFlag);
    featfix::End(f);
    featfix::Load(f);

    PLTK_WINDOWINFO wl{};
    PLT_CONSTDBASE cdb{};
    POINT centre{0, 0};
    wl.ptrGC = &s.gc;
    wl.ptrCenterRel = &centre;
    wl.ptrCenterPixel = &centre;
    for (BOOL& g : wl.pltGroupOn)
        g = 1;
    cdb.DepthUnit = PL_METERS;
    cdb.OldEyesOn = PL_TOGGLE_OFF;
    cdb.PresentationType = PL_TOGGLE_INT;
    cdb.DispMode = PL_DISPMODE_DAY;
    cdb.ChartDetail = PL_DETAILED;
    cdb.LightSectorsOn = PL_TOGGLE_ON;
    EXPECT_EQ(pltr_DrawPointLayer(&wl, &cdb, &c->map, &res, &c->layer), CH2_STATUS_SUCCESS);
    return s.px;
}

// Where the pixels of colour c are.
std::vector<bool> Where(const std::vector<COLOR>& px, COLOR c)
{
    std::vector<bool> w(px.size());
    for (size_t i = 0; i < px.size(); i++)
        w[i] = px[i] == c;
    return w;
}

TEST(PointLayerOpenGroup, LightSectorsStillDrawnAtTheLayerEnd)
{
    const std::vector<COLOR> open = DrawLayer(false);
    const std::vector<COLOR> closed = DrawLayer(true);
    const COLOR red = plsurf::Palette()[9]; // a red light's sector colour
    const std::vector<bool> want = Where(closed, red);
    EXPECT_GT(std::count(want.begin(), want.end(), true), 50);
    // The same arc; only the order of sector and symbols differs, so compare the arc's pixels.
    EXPECT_TRUE(Where(open, red) == want);
}

} // namespace

// A chart pane for the overlay and boat drawing: an 800 x 480 page with its
// raster context, a NAV_VIEW_INFO built from scale, pixel scale, rotation and
// centre, solid test pictures for the navigation icons, and the log of what
// the overlay asked the route, track and waypoint drawing for (their
// stand-ins are in standin_overlay.cpp).
#pragma once
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/gr_rotate.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"
#include "navdata/u_nav_records.h"
#include "navigation/t_nav_overlay.h"

namespace ovtest {

constexpr S32 kPageW = 800;
constexpr S32 kPageH = 480;

// Colour-table entries the drawing uses, each made distinct.
constexpr COLOR kText = 0x0823;      // entry 35
constexpr COLOR kTextDay = 0x0820;   // entry 32
constexpr COLOR kProjection = 0x0827; // entry 39
constexpr COLOR kWaypoint = 0x07E0;  // the waypoint stand-in's square
constexpr COLOR kFlag = 0x001F;      // the proximity-flag stand-in's square

inline void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        G_TRUETYPE_bInit();
    });
}

// One entry per stand-in call, in call order.
struct OverlayCall {
    std::string what;
    S32 a = 0;      // waypoint slot, route point count, track point count, style
    S32 b = 0;      // declutter argument, highlight, current-track flag, colour
    POINT pt{0, 0}; // pixel of flags
    float f = 0;    // flag distance
};
inline std::vector<OverlayCall> g_calls;
// Waypoints with this icon file themselves as proximity candidates.
constexpr U8 kProximityIcon = 77;

inline std::vector<std::string> CallNames()
{
    std::vector<std::string> v;
    for (const auto& c : g_calls)
        v.push_back(c.what);
    return v;
}

// What a NAV_VIEW_INFO is built from. ppm 0: the chart's nominal 2^(32 - scale).
struct ViewSpec {
    S32 scale = 17;
    S32 ppm = 0;
    S32 rotation = 0;
    POINT centre{0, 0};
    POINT boat{0, 0};
    float heading = 0;
    BOOLEAN cursor = FALSE;
};

inline S32 NominalPixelsPerMMM(S32 scale) { return (S32)(1LL << (32 - scale) > 0x7FFFFFFF ? 0x7FFFFFFF : 1LL << (32 - scale)); }

struct Page {
    std::vector<U32> buf = std::vector<U32>(kPageW * kPageH / 2);
    BITMAP bmp{};
    NAV_VIEW_INFO nvi{};

    explicit Page(const ViewSpec& v = ViewSpec{}) { Build(v); }
    void Build(const ViewSpec& v)
    {
        InitOnce();
        G_BUFFERS_pCreateBitmap(kPageW, kPageH, &bmp, buf.data());
        std::fill(buf.begin(), buf.end(), 0u);
        COLOR* ct = gCOLOR_pcolColorTable;
        ct[32] = kTextDay;
        ct[35] = kText;
        ct[39] = kProjection;
        gr_SetColorPalette(ct + 148);
        nvi = NAV_VIEW_INFO{};
        nvi.pBitmap = &bmp;
        gr_InitGC(&nvi.GrContext, kPageW, kPageH, buf.data());
        gr_ResetRotationContext(&nvi.RotContext);
        gr_SetRotationAngle(&nvi.RotContext, v.rotation);
        nvi.nChartRotation = v.rotation;
        nvi.CenterOffset = {kPageW / 2, kPageH / 2};
        nvi.nWindowWidth = kPageW;
        nvi.nWindowHeight = kPageH;
        nvi.nChartScale = v.scale;
        nvi.nPixelsPerMMM = v.ppm != 0 ? v.ppm : NominalPixelsPerMMM(v.scale);
        nvi.ptCenterMM = v.centre;
        nvi.ptBoatMM = v.boat;
        nvi.fBoatHeading = v.heading;
        nvi.bCursorActive = v.cursor;
    }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(&bmp, x, y); }
    S32 Count(COLOR c, S32 x0 = 0, S32 y0 = 0, S32 x1 = kPageW - 1, S32 y1 = kPageH - 1) const
    {
        S32 n = 0;
        for (S32 y = y0; y <= y1; y++)
            for (S32 x = x0; x <= x1; x++)
                n += At(x, y) == c;
        return n;
    }
    bool Blank() const
    {
        for (U32 w : buf)
            if (w != 0)
                return false;
        return true;
    }
    // Where a map point lands, by plain floating point: the reference the
    // integer placement is checked against.
    POINT Expected(POINT mm) const
    {
        double dx = (double)mm.x - nvi.ptCenterMM.x, dy = (double)mm.y - nvi.ptCenterMM.y;
        if (dx > 20038300.0)
            dx -= 40076600.0;
        else if (dx < -20038300.0)
            dx += 40076600.0;
        const double r = nvi.nChartRotation * M_PI / 180.0, k = nvi.nPixelsPerMMM / 1048576.0;
        return POINT{(S32)lround(nvi.CenterOffset.x + (dx * cos(r) - dy * sin(r)) * k),
                     (S32)lround(nvi.CenterOffset.y + (dx * sin(r) + dy * cos(r)) * k)};
    }
};

// A solid w x h 32-bit picture.
struct SolidIcon {
    std::vector<U8> data;
    ICON icon{};
    SolidIcon(S32 w, S32 h, COLOR c)
    {
        const U8 r = (U8)((c >> 11) << 3), g = (U8)(((c >> 5) & 0x3F) << 2), b = (U8)((c & 0x1F) << 3);
        for (S32 i = 0; i < w * h; i++)
            data.insert(data.end(), {r, g, b, 255});
        icon = ICON{data.data(), nullptr, w, h, ICON_PNG_IMAGE32, (U32)data.size(), 0};
    }
};

// Puts solid pictures in place of the navigation icons for one test: each
// boat symbol its own colour, the orientation box and arrow their sizes.
struct TestIcons {
    SolidIcon stationary{50, 50, 0xF800}, noGps{50, 50, 0xF81F}, large{50, 50, 0xFFE0}, medium{50, 50, 0x07FF},
        small{50, 50, 0x8410}, box{75, 30, 0x4208}, arrow{46, 46, 0xC618};
    ICON saved[7];
    ICON* slots[7] = {&boat_icon_stationary, &boat_icon_no_gps, &boat_icon_0, &boat_icon_0_medium,
                      &boat_icon_0_small,    &NupBox,           &NupArrow};
    TestIcons()
    {
        G_NAV_ICONS_vInit();
        SolidIcon* mine[7] = {&stationary, &noGps, &large, &medium, &small, &box, &arrow};
        for (int i = 0; i < 7; i++) {
            saved[i] = *slots[i];
            *slots[i] = mine[i]->icon;
        }
    }
    ~TestIcons()
    {
        for (int i = 0; i < 7; i++)
            *slots[i] = saved[i];
    }
    static COLOR ColourOf(const SolidIcon& s) { return (COLOR)(((s.data[0] >> 3) << 11) | ((s.data[1] >> 2) << 5) | (s.data[2] >> 3)); }
};

inline void SetS32(FOURCHARID id, S32 v) { H_DATABASE_bUpdateValueS32(id, v, P_NORMAL); }
inline void SetU32(FOURCHARID id, U32 v) { H_DATABASE_bUpdateValueU32(id, v, P_NORMAL); }
inline void SetBool(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(id, v, P_NORMAL); }
inline void SetFloat(FOURCHARID id, float v) { H_DATABASE_bUpdateValueFloat(id, v, P_NORMAL); }

} // namespace ovtest

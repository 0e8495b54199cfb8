/*
 * Builds the menu's icons in memory on first use instead of loading them. U_MENU_ICONS_vInit runs
 * Build once under std::call_once, and Build draws each picture with Pic's fill, frame, arrow and
 * ring helpers, then points an exported ICON at its pixels. The pictures live in a deque that is
 * never freed, so the ICON pointers stay valid for the whole process. Drawing code must call
 * U_MENU_ICONS_vInit before reading any of these ICON globals, which stay empty until then.
 * U_MENU_ICONS_pOver maps a plain tab icon to its highlighted twin.
 */
#include "ui/u_menu_icons.h"

#include <math.h>
#include <stdlib.h>

#include <mutex>
#include <deque>
#include <vector>

#include "graphics/g_picture.h"

ICON Cvl_Tavro_Action_Arrow, Cvl_Tavro_Action_Arrow_Left;
ICON arrow_left_highlight_icon, arrow_right_highlight_icon;
ICON Tavro_9_10_Radio_On, Tavro_9_10_Radio_Off;
ICON Cvl_Tavro_Selection_Arrow_Left, Cvl_Tavro_Selection_Arrow_Right;
ICON Cvl_Tavro_Slider_Tray, Cvl_Tavro_Slider_Fill;
ICON Cvl_Tavro_Footer_Up, Cvl_Tavro_Footer_Down, Cvl_Tavro_Footer_Both;
ICON Cvl_Tavro_9_Mask;
ICON confirm_icon;
ICON acc_icon, Alarm_icon, ChartTab_icon, Corvell_Cartography_icon, Navtab_icon, NetworkTab_icon, PlatTab_icon,
    Setup_icon, SonarTab_icon, ViewTab_icon;
ICON acc_icon_over, Alarm_icon_over, ChartTab_icon_over, Corvell_Cartography_icon_over, Navtab_icon_over,
    NetworkTab_icon_over, PlatTab_icon_over, Setup_icon_over, SonarTab_icon_over, ViewTab_icon_over;
ICON Radar_icon_over, System_icon_over, NMEA2K_icon_over;
ICON RemoveTarg_icon, RemoveGrid_icon, MOB_cancel_icon;

namespace {

using Rgba = G_RGBA;
constexpr Rgba kWhite = {255, 255, 255, 255}, kAmber = {255, 185, 33, 255}, kGrey = {132, 130, 132, 255},
               kDark = {33, 33, 33, 255};

// An RGBA picture, rows from the bottom up, kept alive for the process.
struct Pic : G_PICTURE {
    using G_PICTURE::G_PICTURE;
    // Fill and Frame take inclusive corners, so Fill(0, 0, 0, 9) sets one column of 10 pixels.
    void Fill(S32 x0, S32 y0, S32 x1, S32 y1, Rgba c)
    {
        for (S32 y = y0; y <= y1; y++)
            for (S32 x = x0; x <= x1; x++)
                Set(x, y, c);
    }
    void Frame(S32 x0, S32 y0, S32 x1, S32 y1, Rgba c)
    {
        Fill(x0, y0, x1, y0, c);
        Fill(x0, y1, x1, y1, c);
        Fill(x0, y0, x0, y1, c);
        Fill(x1, y0, x1, y1, c);
    }
    // A triangle pointing dx (+1 right, -1 left) or dy (+1 up, -1 down),
    // with its base centred in the picture and `half` its half height.
    void Arrow(S32 dx, S32 dy, S32 half, Rgba c)
    {
        // Column (or row) i runs half - i pixels either side of the centre line. It starts half/2
        // behind the centre and steps toward the tip. On a 30x30 picture with half 9 and dx 1,
        // this draws columns 11 to 20, shrinking from rows 6..24 down to the single pixel at row
        // 15.
        S32 cx = w / 2, cy = h / 2;
        for (S32 i = 0; i <= half; i++) {
            S32 len = half - i;
            if (dx != 0)
                Fill(cx - dx * half / 2 + dx * i, cy - len, cx - dx * half / 2 + dx * i, cy + len, c);
            else
                Fill(cx - len, cy - dy * half / 2 + dy * i, cx + len, cy - dy * half / 2 + dy * i, c);
        }
    }
    void Ring(S32 rOut, S32 rIn, Rgba c)
    {
        // Sets every pixel whose distance from the picture's centre lies between rIn and rOut
        // inclusive; rIn 0 gives a filled disc.
        double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++) {
                double r = hypot(x - cx, y - cy);
                if (r <= rOut && r >= rIn)
                    Set(x, y, c);
            }
    }
};

// Lives as long as the process; the icons point into it.
std::deque<Pic>* g_pics = new std::deque<Pic>;

// emplace_back on a deque leaves existing elements in place, so earlier pictures' buffers do not
// move when new ones are added.
Pic* New(S32 w, S32 h)
{
    return &g_pics->emplace_back(w, h);
}

void Make(ICON& icon, Pic* p)
{
    // The icon refers to the picture's own buffer without copying it, so the picture must outlive
    // the icon, which the never-freed deque ensures.
    icon = {p->d.data(), nullptr, p->w, p->h, ICON_PNG_IMAGE32, (U32)p->d.size(), 0};
}

Pic* ArrowPic(S32 w, S32 h, S32 dx, S32 dy, S32 half, Rgba c)
{
    Pic* p = New(w, h);
    p->Arrow(dx, dy, half, c);
    return p;
}

// A tab picture: a framed square with a mark that differs per tab.
Pic* TabPic(int kind, Rgba c)
{
    Pic* p = New(30, 30);
    p->Frame(3, 3, 26, 26, c);
    // Only five marks exist, so kinds 5 to 9 repeat the marks of kinds 0 to 4.
    switch (kind % 5) {
    case 0: p->Fill(8, 8, 21, 21, c); break;
    case 1: p->Ring(9, 6, c); break;
    case 2: p->Arrow(0, 1, 8, c); break;
    case 3: p->Fill(8, 13, 21, 16, c); p->Fill(13, 8, 16, 21, c); break;
    default: p->Fill(8, 8, 21, 10, c); p->Fill(8, 14, 21, 16, c); p->Fill(8, 20, 21, 22, c); break;
    }
    return p;
}

// A navigation express entry's placeholder (see the header).
Pic* EntryPic(int kind, U32 u32MenuId)
{
    Pic* p = New(30, 30);
    p->Frame(0, 0, 29, 29, kGrey);
    switch (kind) {
    case 0: p->Ring(12, 10, kAmber); p->Ring(7, 5, kAmber); p->Ring(2, 0, kAmber); break;
    case 1:
        for (S32 i = 5; i <= 25; i += 5) {
            p->Fill(5, i, 25, i, kAmber);
            p->Fill(i, 5, i, 25, kAmber);
        }
        break;
    default: p->Ring(12, 10, {220, 30, 30, 255}); p->Fill(7, 14, 22, 15, kWhite); p->Fill(14, 7, 15, 22, kWhite); break;
    }
    // The low 8 bits of u32MenuId are written on row 1 as white (1) or grey (0) pixels from x 3 to
    // 10. For 84, bits 2, 4 and 6 are set, so x 5, 7 and 9 are white.
    for (U32 bit = 0; bit < 8; bit++)
        p->Set((S32)(3 + bit), 1, (u32MenuId >> bit) & 1 ? kWhite : kGrey);
    return p;
}

// A white tick on a green plate inside a clear one-pixel border.
Pic* TickPic(S32 w, S32 h)
{
    Pic* p = New(w, h);
    p->Fill(1, 1, w - 2, h - 2, {30, 150, 60, 255});
    for (S32 y = 1; y < h - 1; y++)
        for (S32 x = 1; x < w - 1; x++) {
            // The tick is two strokes 5 pixels thick. For a 32x32 tick, the left stroke runs from
            // (8, 16) to (15, 9) and the right from (16, 8) to (27, 19).
            const bool tick = x < w / 2 ? abs(y - (h / 2 - (x - w / 4))) <= 2 && x >= w / 4
                                        : abs(y - (h / 4 + (x - w / 2))) <= 2 && x <= w - 5;
            if (tick)
                p->Set(x, y, kWhite);
        }
    return p;
}

struct Twin {
    ICON* plain;
    ICON* over;
};
// The table order sets each pair's TabPic kind, and U_MENU_ICONS_pOver searches the same table.
const Twin kTwins[] = {
    {&acc_icon, &acc_icon_over},         {&Alarm_icon, &Alarm_icon_over},
    {&ChartTab_icon, &ChartTab_icon_over}, {&Corvell_Cartography_icon, &Corvell_Cartography_icon_over},
    {&Navtab_icon, &Navtab_icon_over},   {&NetworkTab_icon, &NetworkTab_icon_over},
    {&PlatTab_icon, &PlatTab_icon_over}, {&Setup_icon, &Setup_icon_over},
    {&SonarTab_icon, &SonarTab_icon_over}, {&ViewTab_icon, &ViewTab_icon_over},
};

void Build()
{
    Make(Cvl_Tavro_Action_Arrow, ArrowPic(30, 30, 1, 0, 9, kWhite));
    Make(Cvl_Tavro_Action_Arrow_Left, ArrowPic(30, 30, -1, 0, 9, kWhite));
    Make(arrow_right_highlight_icon, ArrowPic(30, 30, 1, 0, 9, kAmber));
    Make(arrow_left_highlight_icon, ArrowPic(30, 30, -1, 0, 9, kAmber));
    Make(Cvl_Tavro_Selection_Arrow_Left, ArrowPic(29, 29, -1, 0, 8, kAmber));
    Make(Cvl_Tavro_Selection_Arrow_Right, ArrowPic(29, 29, 1, 0, 8, kAmber));
    // The off radio is only the ring; the on radio adds a filled centre disc.
    Pic* off = New(54, 54);
    off->Ring(11, 9, kWhite);
    Make(Tavro_9_10_Radio_Off, off);
    Pic* on = New(54, 54);
    on->Ring(11, 9, kWhite);
    on->Ring(6, 0, kAmber);
    Make(Tavro_9_10_Radio_On, on);
    Pic* tray = New(132, 20);
    tray->Fill(1, 1, 130, 18, kDark);
    tray->Frame(0, 0, 131, 19, kGrey);
    Make(Cvl_Tavro_Slider_Tray, tray);
    // The fill icon is a single 10-pixel column; the slider code draws it once per filled column.
    Pic* fill = New(1, 10);
    fill->Fill(0, 0, 0, 9, kAmber);
    Make(Cvl_Tavro_Slider_Fill, fill);
    Make(Cvl_Tavro_Footer_Up, ArrowPic(40, 20, 0, 1, 6, kWhite));
    Make(Cvl_Tavro_Footer_Down, ArrowPic(40, 20, 0, -1, 6, kWhite));
    Pic* both = New(40, 20);
    for (S32 i = 0; i <= 5; i++) {
        both->Fill(10 - 5 + i, 11 + i, 10 + 5 - i, 11 + i, kWhite); // up on the left
        both->Fill(30 - 5 + i, 8 - i, 30 + 5 - i, 8 - i, kWhite);   // down on the right
    }
    Make(Cvl_Tavro_Footer_Both, both);
    Pic* mask = New(800, 480);
    // Half-transparent: it dims the view under the menu, the view still shows.
    mask->Fill(0, 0, 799, 479, {0, 0, 0, 128});
    Make(Cvl_Tavro_9_Mask, mask);
    Make(confirm_icon, TickPic(32, 32));
    // Each plain tab is grey, and its over twin is white with the same mark.
    int kind = 0;
    for (const Twin& t : kTwins) {
        Make(*t.plain, TabPic(kind, kGrey));
        Make(*t.over, TabPic(kind, kWhite));
        kind++;
    }
    // These three over icons have no plain twin in kTwins, so U_MENU_ICONS_pOver never returns
    // them.
    Make(Radar_icon_over, TabPic(1, kWhite));
    Make(System_icon_over, TabPic(4, kWhite));
    Make(NMEA2K_icon_over, TabPic(3, kWhite));
    // The numbers passed here are the menu ids stamped into each picture's bit row.
    Make(RemoveTarg_icon, EntryPic(0, 84));
    Make(RemoveGrid_icon, EntryPic(1, 85));
    Make(MOB_cancel_icon, EntryPic(2, 1));
}

} // namespace

void U_MENU_ICONS_vInit(void)
{
    // call_once also makes concurrent first callers wait until Build has finished.
    static std::once_flag once;
    std::call_once(once, Build);
}

const ICON* U_MENU_ICONS_pOver(const ICON* pTabIcon)
{
    // A linear search by address; an icon not found in the table, including null, is returned
    // unchanged.
    for (const Twin& t : kTwins)
        if (t.plain == pTabIcon)
            return t.over;
    return pTabIcon;
}

#include "graphics/g_gillmap_icons.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Cvl_Tavro_Gillmap_Data_Icon;

namespace {

constexpr G_RGBA kFish = {255, 220, 40, 255}, kRim = {40, 30, 10, 255}, kEye = {20, 20, 20, 255};

std::deque<G_PICTURE>* s_pPics = new std::deque<G_PICTURE>;

void Keep(ICON& icon, G_PICTURE&& pic)
{
    G_PICTURE& p = s_pPics->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// A fish facing right: an elliptic body and a forked tail, both rimmed.
G_PICTURE FishPic()
{
    G_PICTURE p(20, 14);
    auto body = [](double x, double y, double grow) {
        const double dx = (x - 12.0) / (7.5 + grow), dy = (y - 7.0) / (5.0 + grow);
        return dx * dx + dy * dy <= 1.0;
    };
    auto tail = [](double x, double y, double grow) {
        const double t = 6.0 - x; // from the tail's root towards the left edge
        return t >= -grow && t <= 5.0 + grow && std::fabs(y - 7.0) <= 1.0 + t * 1.0 + grow;
    };
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            if (body(cx, cy, 0) || tail(cx, cy, 0))
                p.Set(x, y, kFish);
            else if (body(cx, cy, 1.0) || tail(cx, cy, 1.0))
                p.Set(x, y, kRim);
        }
    p.Set(16, 8, kEye);
    p.Set(16, 9, kEye);
    return p;
}

void Build()
{
    Keep(Cvl_Tavro_Gillmap_Data_Icon, FishPic());
}

} // namespace

void G_GILLMAP_ICONS_vInit(void)
{
    static std::once_flag once;
    std::call_once(once, Build);
}

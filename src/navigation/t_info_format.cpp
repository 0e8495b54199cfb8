#include "navigation/t_info_format.h"

#include <stdio.h>

#include "core/u_layer_ids.h"
#include "ui/t_view.h"
#include "ui/u_view.h"

namespace {

constexpr float METRES_PER_STATUTE_MILE = 1609.344f;
constexpr float METRES_PER_NAUTICAL_MILE = 1852.0f;
constexpr float METRES_PER_FOOT = 0.3048f;

// The views that carry a data-box column, with the layer that draws it.
struct BoxColumn {
    LAYER_ID view;
    LAYER_ID layer;
};
constexpr BoxColumn kColumns[] = {
    {CHART_VIEW_PRIORITY, INFO_CHART_LAYER},
    {CHART_PLUS_2D_VIEW_PRIORITY, INFO_CHART_2D_LAYER},
    {BIRDS_EYE_VIEW_PRIORITY, INFO_BIRDS_EYE_LAYER},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, INFO_CHART_BIRDS_EYE_LAYER},
    {CHART_PLUS_CHART_VIEW_PRIORITY, INFO_CHART_CHART_LAYER},
    {CHART_INSTRUMENT_VIEW_PRIORITY, INFO_CHART_INSTRUMENT_LAYER},
    {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER},
};

void format(float v, char* pText)
{
    const char* f = v >= 99.95f ? "%.0f" : v >= 9.995f ? "%.1f" : "%.2f";
    snprintf(pText, 16, f, (double)v);
}

} // namespace

U32 T_INFO_u32XOrigin(void)
{
    const LAYER_ID view = U_VIEW_eCurrentView();
    for (const BoxColumn& c : kColumns)
        if (c.view == view)
            return T_VIEW_bIsLayerActive(c.layer) ? T_INFO_DATA_BOX_COLUMN_WIDTH : 0;
    return 0;
}

void T_INFO_vFormatDistance(float fMetres, UNIT_TYPE* pUnit, char* pText)
{
    switch (*pUnit) {
    case U_KM:
        if (fMetres < 1000.0f) {
            *pUnit = U_METRES;
            format(fMetres, pText);
        } else {
            format(fMetres / 1000.0f, pText);
        }
        return;
    case U_NAUT_MILES:
    case U_NAUT_MILES_FT:
    case U_NAUT_MILES_M:
    case U_STAT_MILES: {
        const float mile = *pUnit == U_STAT_MILES ? METRES_PER_STATUTE_MILE : METRES_PER_NAUTICAL_MILE;
        const float miles = fMetres / mile;
        if (miles < 0.1f) {
            const bool metres = *pUnit == U_NAUT_MILES_M;
            *pUnit = metres ? U_METRES : U_FEET;
            format(metres ? fMetres : fMetres / METRES_PER_FOOT, pText);
        } else {
            if (*pUnit != U_STAT_MILES)
                *pUnit = U_NAUT_MILES;
            format(miles, pText);
        }
        return;
    }
    case U_FEET:
        format(fMetres / METRES_PER_FOOT, pText);
        return;
    default:
        *pUnit = U_METRES;
        format(fMetres, pText);
        return;
    }
}

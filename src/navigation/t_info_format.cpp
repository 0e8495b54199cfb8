#include "navigation/t_info_format.h"

#include "core/u_layer_ids.h"
#include "ui/t_view.h"
#include "ui/u_view.h"

namespace {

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
    {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, INFO_CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_LAYER},
    {CHART_INSTRUMENT_VIEW_PRIORITY, INFO_CHART_INSTRUMENT_LAYER},
    {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER},
};

} // namespace

U32 T_INFO_u32XOrigin(void)
{
    const LAYER_ID view = U_VIEW_eCurrentView();
    for (const BoxColumn& c : kColumns)
        if (c.view == view)
            return T_VIEW_bIsLayerActive(c.layer) ? T_INFO_DATA_BOX_COLUMN_WIDTH : 0;
    return 0;
}

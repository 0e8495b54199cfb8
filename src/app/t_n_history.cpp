#include "app/t_n_history.h"

// The view module provides the current view; until it is linked in, there
// is no current view.
int U_VIEW_eCurrentView(void) __attribute__((weak));

namespace {
constexpr S32 kCurrentView = -3;
constexpr S32 kNoView = -2;
const S32 k2DViews[] = {21, 28, 29, 31, 51, 60, 68, 69, 73};
} // namespace

BOOLEAN T_N_HISTORY_bIs2DiewWithoutSplit(S32 view)
{
    if (view == kCurrentView)
        view = U_VIEW_eCurrentView != nullptr ? U_VIEW_eCurrentView() : kNoView;
    for (S32 v : k2DViews)
        if (v == view)
            return TRUE;
    return FALSE;
}

/*
 * Answers whether a view number is one of nine fixed views; -3 is first replaced by the view that
 * U_VIEW_eCurrentView returns.
 */
#include "app/t_n_history.h"

#include "ui/u_view.h"

namespace {
constexpr S32 kCurrentView = -3;
const S32 k2DViews[] = {21, 28, 29, 31, 51, 60, 68, 69, 73};
} // namespace

BOOLEAN T_N_HISTORY_bIs2DiewWithoutSplit(S32 view)
{
    if (view == kCurrentView)
        view = (S32)U_VIEW_eCurrentView();
    for (S32 v : k2DViews)
        if (v == view)
            return TRUE;
    return FALSE;
}

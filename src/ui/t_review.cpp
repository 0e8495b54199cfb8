/*
 * Holds two atomic flags that the delete-completion calls raise. Returning the full-image page
 * does nothing.
 */
#include "ui/t_review.h"

#include <atomic>

namespace {

std::atomic<BOOLEAN> s_bEverythingDeleted{FALSE};
std::atomic<BOOLEAN> s_bSearchFromFirst{TRUE};

} // namespace

void T_VIEW_vDeleteComplete(void)
{
    s_bEverythingDeleted = TRUE;
}

void T_VIEW_vDeleteAllComplete(void)
{
    s_bEverythingDeleted = TRUE;
    s_bSearchFromFirst = TRUE;
}

void T_VIEW_vReturnFullImagePage(void) {}

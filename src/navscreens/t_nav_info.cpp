// The information screen's state until its drawing exists.
#include "navscreens/t_nav_info.h"

#include <mutex>

#include "core/h_database.h"
#include "core/h_items.h"
#include "navigation/t_nav_cursor.h"

namespace {
std::mutex s_mutex; // the chart-information and navigation tasks both use the screen
T_NAV_INFO_SCREEN s_screen = {};
} // namespace

void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN /*bIsChart*/)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_screen = T_NAV_INFO_SCREEN{};
    s_screen.bOpen = TRUE;
    s_screen.bIsPhoto = bIsPhoto;
}

void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_screen.bOpen || pptMM == nullptr || ppos == nullptr)
        return;
    s_screen.bFilled = TRUE;
    s_screen.ptMM = *pptMM;
    s_screen.pos = *ppos;
}

void T_NAV_INFO_vOpenPilotBook(const POINT* pptMM, const POSITION* ppos) { T_NAV_INFO_vFill(pptMM, ppos); }

void T_NAV_INFO_vOpenPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN /*bIsPortPos*/)
{
    T_NAV_INFO_vFill(pptMM, ppos);
}

void T_NAV_INFO_vRedrawGraph(void) {}

void T_NAV_INFO_vReset(U32 /*u32Priority*/)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_screen = T_NAV_INFO_SCREEN{};
}

BOOLEAN T_NAV_INFO_bGetPortAtCursor(const POINT*, POINT*, int*) { return FALSE; }

BOOLEAN T_NAV_INFO_bPortHasPilotBookEntry(const POINT*, char*, int, char*, int, int*) { return FALSE; }

BOOLEAN T_NAV_INFO_bSearchForPhoto(POINT*, MAPCONTEXT2*, FEATURECONTEXT2*, RESOURCECONTEXT2**, BOOLEAN)
{
    return FALSE;
}

T_NAV_INFO_SCREEN T_NAV_INFO_GetScreen(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_screen;
}

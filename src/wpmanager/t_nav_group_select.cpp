#include "wpmanager/t_nav_group_select.h"

#include <string.h>

#include "navdata/t_nav_twr.h"

namespace {
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }
} // namespace

U16 T_NAV_GROUP_SELECT_u16Count(void) { return P().u16SelectedCount; }

BOOLEAN T_NAV_GROUP_SELECT_bGet(U16 u16Index, GROUP_MGR_SELECTED* pOut)
{
    const T_NAV_GROUP_PAGE& p = P();
    if (pOut == nullptr || u16Index >= p.u16SelectedCount || u16Index >= GROUP_MGR_SELECT_MAX)
        return FALSE;
    *pOut = {p.au16SelectedIDs[u16Index], p.au16SelectedIDParents[u16Index], p.au16SelectedIDGrandparents[u16Index]};
    return TRUE;
}

void T_NAV_GROUP_SELECT_vClear(void) { P().u16SelectedCount = 0; }

BOOLEAN T_NAV_GROUP_SELECT_bAppend(U16 u16Item, U16 u16Parent, U16 u16Grandparent)
{
    T_NAV_GROUP_PAGE& p = P();
    if (p.u16SelectedCount >= GROUP_MGR_SELECT_MAX)
        return FALSE;
    p.au16SelectedIDs[p.u16SelectedCount] = u16Item;
    p.au16SelectedIDParents[p.u16SelectedCount] = u16Parent;
    p.au16SelectedIDGrandparents[p.u16SelectedCount] = u16Grandparent;
    p.u16SelectedCount++;
    return TRUE;
}

void T_NAV_GROUP_SELECT_vCompact(void) {}
void T_NAV_GROUP_SELECT_vToggle(U16, U16, U16) {}
void T_NAV_GROUP_SELECT_vStart(GROUP_MGR_MULTI_SELECT_MODE, const ARRAY_OF_STRING_PTRS*, const ARRAY_OF_STRING_PTRS*,
                               GROUP_MGR_ACTION, BOOLEAN)
{
}
BOOLEAN T_NAV_GROUP_SELECT_bWalkBelow(U16, GROUP_MGR_SELECT_VISIT, void*) { return TRUE; }
BOOLEAN T_NAV_GROUP_SELECT_bUsedByNavigation(U16) { return FALSE; }
BOOLEAN T_NAV_GROUP_SELECT_bSelectionUsedByNavigation(void) { return FALSE; }

void T_NAV_GROUP_vSelectMultipleAndDelete(U32) {}
void T_NAV_GROUP_vSelectMultipleAndExport(U32) {}
void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32) {}
void T_NAV_GROUP_vSelectMultipleAndMove(U32) {}
void T_NAV_GROUP_vSelectMultipleAndShow(U32) {}
void T_NAV_GROUP_vSelectMultipleAndHide(U32) {}
void T_NAV_GROUP_vSelectMultipleAndShare(U32) {}
void T_NAV_GROUP_vSelectMultipleAndLock(U32) {}
void T_NAV_GROUP_vSelectAllAndDelete(U32) {}
void T_NAV_GROUP_vSelectAllAndDeleteShared(U32) {}
void T_NAV_GROUP_vSelectAllAndExport(U32) {}
void T_NAV_GROUP_vSetAsDefaultGroup(U32) {}
void T_NAV_GROUP_vSelectItem(U32) {}

U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT*) { return NAV_ID_NONE; }

void T_NAV_GROUP_SELECT_vInstall(void) {}

// Export of selected items. The ids are copied when the user confirms, under
// RES_NAV_DATA, so a new selection made before the memory-card task gets to
// the export cannot change what it writes; the card task takes the copy
// under the same lock.
#include "wpmanager/t_nav_group_export.h"

#include <string.h>

#include "core/u_lang_texts.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_nav_confirm.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_pending.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

U16 s_u16SelectedForExportCount = 0;
U16 s_au16ExportIDs[SELECT_EXPORT_MAX];

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void ExportDone(void) { T_NAV_GROUP_vExportSelectedItems(0); }

} // namespace

void T_NAV_GROUP_vExportSelectedItems(U32)
{
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Chartplotter_save),
                                            T_NAV_GROUP_vCancelExportSelectedItems,
                                            T_NAV_GROUP_vDoExportSelectedItems, TRUE, 0);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_GROUP_vCancelExportSelectedItems(void)
{
    {
        NavLock lock;
        P().pfnMultiSelectDone = ExportDone;
        P().eMultiSelectMode = GROUP_MULTI_SELECT_EXPORT;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_GROUP_vDoExportSelectedItems(void)
{
    bool capped = false;
    {
        // The ids are in place before the card task is asked for the export.
        NavLock lock;
        T_NAV_GROUP_PAGE& p = P();
        U32 n = p.u16SelectedCount;
        if (n > SELECT_EXPORT_MAX) {
            n = SELECT_EXPORT_MAX;
            capped = true;
        }
        memcpy(s_au16ExportIDs, p.au16SelectedIDs, n * sizeof s_au16ExportIDs[0]);
        s_u16SelectedForExportCount = (U16)n;
    }
    T_NAV_vExportSelectNavData();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16SelectedCount = 0;
    p.u16HighlightIndex = 0;
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, NAV_ID_NONE);
    if (capped) {
        log_me("[%d]%s: selection cut to %u items for export", __LINE__, __func__, (unsigned)SELECT_EXPORT_MAX);
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(T_NAV_GROUP_TEXT_pc(&Wpm_Export_First_3000), 5);
    }
}

SELECT_EXPORT_DATA* T_NAV_GROUP_vExportSelectedDataItems(SELECT_EXPORT_DATA* ExportNavData)
{
    if (ExportNavData == nullptr)
        return nullptr;
    NavLock lock;
    const U16 n = s_u16SelectedForExportCount;
    ExportNavData->SelectedExportCount = n;
    memcpy(ExportNavData->SelectedExportIDs, s_au16ExportIDs, n * sizeof s_au16ExportIDs[0]);
    s_u16SelectedForExportCount = 0;
    return ExportNavData;
}

// Export of the items chosen in a multi-selection: the confirmation, and the
// ids handed to the memory-card task's card export.
#pragma once
#include "kernel/l_types.h"
#include "navdata/t_nav_data.h"

// "Export Selected" (done action of the Export multi-selection, also the
// options menu's "Export"): asks for confirmation.
void T_NAV_GROUP_vExportSelectedItems(U32 u32Ignored);
// The confirmation's answers (message-box task).
void T_NAV_GROUP_vCancelExportSelectedItems(void);
void T_NAV_GROUP_vDoExportSelectedItems(void);
// The memory-card task's fetch: the ids taken when the export was confirmed
// (at most SELECT_EXPORT_MAX, in selection order), once; a second fetch
// without a new confirmation hands over none.
SELECT_EXPORT_DATA* T_NAV_GROUP_vExportSelectedDataItems(SELECT_EXPORT_DATA* ExportNavData);

#include "wpmanager/t_nav_group_edit.h"

namespace {
T_NAV_GROUP_EDIT_STATE s_state;
}

T_NAV_GROUP_EDIT_STATE* T_NAV_GROUP_pEditState(void) { return &s_state; }
void T_NAV_GROUP_vOpenEditWindow(POPUP_EDIT_WINDOW*) {}
POINT T_NAV_GROUP_ptEditWindowAnchor(S32, S32) { return POINT{0, 0}; }
BOOLEAN T_NAV_GROUP_bEditWindowHandleKeys(POPUP_WINDOW*, const MSG_KEY_CHANGE*) { return TRUE; }
void T_NAV_GROUP_vEditWindowDraw(POPUP_WINDOW*, BITMAP*) {}
void T_NAV_GROUP_vEditWindowClose(POPUP_EDIT_WINDOW*) {}
void T_NAV_GROUP_vEditWindowSaveAndExit(U32) {}
void T_NAV_GROUP_vEditWindowCancelAndExit(U32) {}
U16 T_NAV_GROUP_cEditWindowStepValue(const void*, const U16*, U16 u16Old, GROUP_MGR_EDIT_TYPE, BOOLEAN)
{
    return u16Old;
}
EDIT_FIELD* T_NAV_GROUP_pEditFocusedField(POPUP_EDIT_WINDOW*) { return nullptr; }
const char* T_NAV_GROUP_EDIT_pcLatitudeMask(S32) { return "S 79 59 999 "; }
const char* T_NAV_GROUP_EDIT_pcLongitudeMask(S32) { return "W 199 59 999 "; }
U32 T_NAV_GROUP_EDIT_u32TextBytes(U16 n) { return (U32)n * 2u + 2u; }
void T_NAV_GROUP_EDIT_vCopyText(char* dst, U32 u32Cap, const char*, U32)
{
    if (dst != nullptr && u32Cap > 0)
        dst[0] = 0;
}
U16 T_NAV_GROUP_EDIT_u16CharAt(const EDIT_FIELD*, U16) { return 0; }

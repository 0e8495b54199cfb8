// The view task: layer list, frame composition and refresh pacing.
#include "ui/t_view.h"

void T_VIEW_vMain(void) {}
void T_VIEW_vRequestExpeditedViewUpdate(void) {}
void T_VIEW_vSetBackgroundLayer(LAYER_ID) {}
void T_VIEW_vSetNextBackgroundLayer(void) {}
LAYER_ID T_VIEW_ePreviousBackgroundLayer(LAYER_ID) { return NO_VIEW_PRIORITY; }
void T_VIEW_vFlagViewChanged(void) {}
BOOLEAN T_VIEW_bViewChangedWhileRendering(void) { return FALSE; }
BOOLEAN T_VIEW_bViewUpdateCancelled(void) { return FALSE; }
S32 T_VIEW_s32RefreshesSinceLastRequest(void) { return 0; }
BOOLEAN T_VIEW_bIsLayerActive(LAYER_ID) { return FALSE; }
LAYER_ID T_VIEW_GetSelectableView(char*) { return UNKNOWN_VIEW; }
S32 T_VIEW_s32SplitViewLeftWidth(S32, S32) { return 0; }
S32 T_VIEW_s32SplitViewRightWidth(S32, S32) { return 0; }
S32 T_VIEW_s32SplitViewClipLeft(S32, S32, SPLIT_WINDOW_TYPE) { return 0; }
S32 T_VIEW_s32SplitViewClipRight(S32, S32, SPLIT_WINDOW_TYPE) { return 0; }
void T_VIEW_vSetCaptureHooks(const T_VIEW_CAPTURE_HOOKS*) {}
BITMAP* T_VIEW_pFreezeScreen(void) { return nullptr; }
void T_VIEW_vReleaseFrozenScreen(void) {}
BOOLEAN T_VIEW_bScreenFrozen(void) { return FALSE; }
void T_VIEW_vResetForTest(void) {}

// State of the view task: the layer list and what paces the refresh. Changed
// only in the view task's thread; other threads read the list under
// RES_VIEW_LIST.
#pragma once
#include <atomic>

#include "kernel/l_timer.h"
#include "ui/t_view.h"

namespace tview {

// One registered layer; a split view chains its second pane on pSplit.
typedef struct tag_LAYER_ITEM {
    LAYER_ID layer;
    LAYER_ID where_used;
    DRAW_FUNCTION* pDrawFunction;
    FOURCHARID fcidDisplay;
    BOOLEAN bDefault;
    BOOLEAN bCurrentDisplayMode;
    const ARRAY_OF_STRING_PTRS* pString;
    const ARRAY_OF_STRING_PTRS* pPlaybackString;
    const ARRAY_OF_STRING_PTRS* pSimString;
    const ARRAY_OF_STRING_PTRS* pPOSString;
    U32 user;
    struct tag_LAYER_ITEM* next;
    struct tag_LAYER_ITEM* pSplit;
    FOURCHARID fcidSplitControl;
    S32 s32SplitPercentage;
    SPLIT_WINDOW_TYPE eSplit;
    BOOLEAN bHorizontalSplit;
} LAYER_ITEM;

struct VIEW_TASK_STATE {
    LAYER_ITEM* pHead;
    WINDOW_SPECIFICATION window;

    U64 qwLastRefreshMs;
    BOOLEAN bRefreshedOnce;
    BOOLEAN bRefreshTimerRunning;
    TIMER_INFO* pRefreshTimer;
    TIMER_INFO* pBannerTimer;
    TIMER_INFO* pFrozenTimer;
    U32 u32DataBoxes;
    U32 u32State;
    BOOLEAN bBannerEnabled;
    BOOLEAN bBannerRunning;
    BOOLEAN bBannerShown;
    U32 u32BannerTicks;
    BOOLEAN bFirstRunSystem;
    BOOLEAN bSelectableLogged;
    BITMAP* pFrozen;
    U32 u32FrozenTicks;
    // A view asked for before its layer registered (the view restored at
    // start is registered only once a GPS is detected) and the view shown
    // in its place meanwhile.
    LAYER_ID eWantedView;
    LAYER_ID eStandInView;
};
extern VIEW_TASK_STATE s_view;
// The main view last made current; the view-key task reads it at EXIT and
// at shutdown.
extern std::atomic<S32> s_s32LastMainView;
// Frees the layer list and puts the task's state back to its start, as in
// a fresh process (tests, while the task is not running).
void ResetState(void);

} // namespace tview

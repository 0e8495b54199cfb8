// The selection lists the navigation engine opens: the lakes of the lake-chart
// card, the lakes of the fishing-prediction cards and the stored waypoints.
// One list is open at a time; its keys come through the navigation task
// (cursor up and down move the highlight, right takes it, EXIT closes), and
// the choice is handed to the caller's function. It is drawn in the
// navigation edit layer of the view it opened on: the title and ten rows
// round the highlighted one.
#pragma once
#include "core/u_language.h"
#include "geo/u_geometry.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef void (*NAV_SELECT_INDEX)(U32 nIndex);
typedef void (*NAV_SELECT_SIGNED_INDEX)(S32 s32Index);

// FALSE (nothing opened) when the list would be empty.
BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(NAV_SELECT_INDEX pfnSelected, BOOLEAN bConfirm,
                                        const ARRAY_OF_STRING_PTRS* pTitle);
BOOLEAN T_NAV_EDIT_bSelectGmqLakeListSetup(NAV_SELECT_SIGNED_INDEX pfnSelected, BOOLEAN bConfirm,
                                           const ARRAY_OF_STRING_PTRS* pTitle);
// The waypoints in name order.
BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(NAV_SELECT_INDEX pfnSelected, BOOLEAN bConfirm,
                                        const ARRAY_OF_STRING_PTRS* pTitle, U32 u32Flag);
// The lake's position in map metres and the chart scale step that shows it
// whole; FALSE for an index the lake-chart list does not hold.
BOOLEAN T_NAV_vCopyLakeListPoint(U32 nIndex, POINT* pptMM, S32* ps32Scale);
// TRUE when an open list took the key.
BOOLEAN T_NAV_SELECT_bHandleKey(const MSG_KEY_CHANGE* pKey);
void T_NAV_SELECT_vClose(void);

typedef enum tag_NAV_SELECT_KIND : S32 {
    NAV_SELECT_NONE = 0,
    NAV_SELECT_LAKES = 1,
    NAV_SELECT_GMQ_LAKES = 2,
    NAV_SELECT_WAYPOINTS = 3,
} NAV_SELECT_KIND;
typedef struct tag_NAV_SELECT_LIST {
    NAV_SELECT_KIND eKind;
    const ARRAY_OF_STRING_PTRS* pTitle;
    U32 u32Count;
    U32 u32Highlight;
} NAV_SELECT_LIST;
NAV_SELECT_LIST T_NAV_SELECT_GetList(void);
// Draw function of the list's layer.
void T_NAV_SELECT_vDraw(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// The entry's index as handed to the choice (a lake index or waypoint slot).
U32 T_NAV_SELECT_u32EntryIndex(U32 u32Row);

// Layers, panes and the client calls through which tasks register them with
// the view task.
#pragma once
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "core/u_layer_ids.h"
#include "kernel/l_mbox.h"

typedef enum tag_SPLIT_WINDOW_TYPE : S32 {
    UNKNOWN_SPLIT = -3,
    NO_SPLIT_WINDOW = -2,
    SPLIT_FULL_WINDOW = 1,
    SPLIT_LEFT_WINDOW = 2,  // or the upper pane of a horizontal split
    SPLIT_RIGHT_WINDOW = 3, // or the lower pane of a horizontal split
    SPLIT_QUICK_WINDOW = 4,
} SPLIT_WINDOW_TYPE;

// Inclusive edges, y up.
typedef struct tag_WINDOW_LOCATION {
    S32 s32ClipLeft;
    S32 s32ClipTop;
    S32 s32ClipRight;
    S32 s32ClipBottom;
} WINDOW_LOCATION;

typedef struct tag_WINDOW_SPECIFICATION {
    LAYER_ID currentLayer;
    SPLIT_WINDOW_TYPE activeWindow;
    SPLIT_WINDOW_TYPE drawWindowType;
    WINDOW_LOCATION drawWindow;
    BOOLEAN bExpedited;
    U32 u32User;
} WINDOW_SPECIFICATION;
typedef WINDOW_SPECIFICATION* WINDOW_SPECIFICATION_POINTER;

// A layer's draw callback; runs in the view task's thread.
typedef void DRAW_FUNCTION(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

typedef struct tag_MSG_REGISTER_LAYER {
    GENERIC_MESSAGE header; // CMD_ID_REGISTER_LAYER
    LAYER_ID layer;
    LAYER_ID where_used;
    DRAW_FUNCTION* pDrawFunction;
    FOURCHARID fcidDisplayFlag;
    BOOLEAN bDisplay;
    U32 user;
    const ARRAY_OF_STRING_PTRS* pPlaybackString;
    const ARRAY_OF_STRING_PTRS* pSimString;
    const ARRAY_OF_STRING_PTRS* pPOSString;
    SPLIT_WINDOW_TYPE eLocation;
    FOURCHARID fcidSplitControl;
    BOOLEAN bHorizontalSplit;
    BOOLEAN flag; // result: TRUE when taken into the list
} MSG_REGISTER_LAYER;

typedef struct tag_MSG_UNREGISTER_LAYER {
    GENERIC_MESSAGE header; // CMD_ID_UNREGISTER_LAYER
    LAYER_ID layer;
    SPLIT_WINDOW_TYPE eLocation;
    BOOLEAN flag; // result: TRUE when something was removed
} MSG_UNREGISTER_LAYER;

// Sent to the view task with CMD_ID_SET_VIEW.
typedef struct tag_MSG_LAYER_FROM_HOT {
    GENERIC_MESSAGE header;
    U32 layer;
} MSG_LAYER_FROM_HOT;

// Each returns TRUE when the request was sent (not that it was accepted);
// FALSE, sending nothing, while the view task has not published "TVUE".
BOOLEAN U_VIEW_bRegisterLayer(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed, U32 u32User,
                              FOURCHARID fcidControl, BOOLEAN bDefaultState,
                              const ARRAY_OF_STRING_PTRS* pPlaybackString, const ARRAY_OF_STRING_PTRS* pSimString,
                              const ARRAY_OF_STRING_PTRS* pPOSString);
BOOLEAN U_VIEW_bRegisterLayerSplit(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed, U32 u32User,
                                   FOURCHARID fcidControl, BOOLEAN bDefaultState,
                                   const ARRAY_OF_STRING_PTRS* pPlaybackString,
                                   const ARRAY_OF_STRING_PTRS* pSimString, const ARRAY_OF_STRING_PTRS* pPOSString,
                                   SPLIT_WINDOW_TYPE eLocation, FOURCHARID fcidSplitControl);
BOOLEAN U_VIEW_bRegisterLayerSplitHorizontal(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed,
                                             U32 u32User, FOURCHARID fcidControl, BOOLEAN bDefaultState,
                                             const ARRAY_OF_STRING_PTRS* pPlaybackString,
                                             const ARRAY_OF_STRING_PTRS* pSimString,
                                             const ARRAY_OF_STRING_PTRS* pPOSString, SPLIT_WINDOW_TYPE eLocation,
                                             FOURCHARID fcidSplitControl);
BOOLEAN U_VIEW_bUnRegisterLayer(LAYER_ID layer);
BOOLEAN U_VIEW_bUnRegisterLayerSplit(LAYER_ID layer, SPLIT_WINDOW_TYPE eLocation);

// "CVEW", or NO_VIEW_PRIORITY when it cannot be fetched.
LAYER_ID U_VIEW_eCurrentView(void);
// "CVAS", or NO_SPLIT_WINDOW when it cannot be fetched.
SPLIT_WINDOW_TYPE U_VIEW_eCurrentSplit(void);

// Client side of layer registration: messages to the view task.
#include "ui/u_view.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "platform/p_cmd_ids.h"

namespace {

// Priority of every register and unregister message posted to the view task's mailbox below.
constexpr PRIORITY VIEW_MSG_PRIORITY = 3;

// Builds one zeroed MSG_REGISTER_LAYER on the heap and posts it to the mailbox found under "TVUE".
// The message passes to the receiver only when L_MBOX_Send returns 0; on any other result it is
// freed here and FALSE comes back. TRUE means only that it was queued: flag, the view task's
// answer, is never read back by this caller.
BOOLEAN SendRegister(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID whereUsed, U32 user, FOURCHARID fcidControl,
                     BOOLEAN bDefault, const ARRAY_OF_STRING_PTRS* pPlayback, const ARRAY_OF_STRING_PTRS* pSim,
                     const ARRAY_OF_STRING_PTRS* pPOS, SPLIT_WINDOW_TYPE eLocation, FOURCHARID fcidSplit,
                     BOOLEAN bHorizontal)
{
    // No mailbox yet (0): nothing is allocated or sent.
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TVUE);
    if (mbox == 0)
        return FALSE;
    auto* msg = static_cast<MSG_REGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_LAYER)));
    // Zeroed first, so header fields other than Cmd, and any field not set below, start at 0.
    memset(msg, 0, sizeof(*msg));
    msg->header.Cmd = CMD_ID_REGISTER_LAYER;
    msg->layer = layer;
    msg->where_used = whereUsed;
    msg->pDrawFunction = pfnDraw;
    msg->fcidDisplayFlag = fcidControl;
    msg->bDisplay = bDefault;
    msg->user = user;
    msg->pPlaybackString = pPlayback;
    msg->pSimString = pSim;
    msg->pPOSString = pPOS;
    msg->eLocation = eLocation;
    msg->fcidSplitControl = fcidSplit;
    msg->bHorizontalSplit = bHorizontal;
    // The answer slot, filled in by the view task; it starts FALSE.
    msg->flag = FALSE;
    // A nonzero result means the message was not queued, so it is freed here rather than leaked.
    if (L_MBOX_Send(mbox, &msg->header.msghdr, VIEW_MSG_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}

// Same steps as SendRegister with the smaller MSG_UNREGISTER_LAYER, which carries only the layer
// and the pane to remove.
BOOLEAN SendUnregister(LAYER_ID layer, SPLIT_WINDOW_TYPE eLocation)
{
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TVUE);
    if (mbox == 0)
        return FALSE;
    auto* msg = static_cast<MSG_UNREGISTER_LAYER*>(H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_LAYER)));
    memset(msg, 0, sizeof(*msg));
    msg->header.Cmd = CMD_ID_UNREGISTER_LAYER;
    msg->layer = layer;
    msg->eLocation = eLocation;
    msg->flag = FALSE;
    if (L_MBOX_Send(mbox, &msg->header.msghdr, VIEW_MSG_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Full window: the pane is fixed to SPLIT_FULL_WINDOW, the split control to 0 and the split to
// vertical (bHorizontalSplit FALSE).
BOOLEAN U_VIEW_bRegisterLayer(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed, U32 u32User,
                              FOURCHARID fcidControl, BOOLEAN bDefaultState,
                              const ARRAY_OF_STRING_PTRS* pPlaybackString, const ARRAY_OF_STRING_PTRS* pSimString,
                              const ARRAY_OF_STRING_PTRS* pPOSString)
{
    return SendRegister(pfnDraw, layer, layerWhereUsed, u32User, fcidControl, bDefaultState, pPlaybackString,
                        pSimString, pPOSString, SPLIT_FULL_WINDOW, 0, FALSE);
}

// The caller picks the pane and its split control; the split stays vertical.
BOOLEAN U_VIEW_bRegisterLayerSplit(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed, U32 u32User,
                                   FOURCHARID fcidControl, BOOLEAN bDefaultState,
                                   const ARRAY_OF_STRING_PTRS* pPlaybackString,
                                   const ARRAY_OF_STRING_PTRS* pSimString, const ARRAY_OF_STRING_PTRS* pPOSString,
                                   SPLIT_WINDOW_TYPE eLocation, FOURCHARID fcidSplitControl)
{
    return SendRegister(pfnDraw, layer, layerWhereUsed, u32User, fcidControl, bDefaultState, pPlaybackString,
                        pSimString, pPOSString, eLocation, fcidSplitControl, FALSE);
}

// As U_VIEW_bRegisterLayerSplit but with bHorizontalSplit TRUE, so SPLIT_LEFT_WINDOW and
// SPLIT_RIGHT_WINDOW name the upper and lower panes.
BOOLEAN U_VIEW_bRegisterLayerSplitHorizontal(DRAW_FUNCTION* pfnDraw, LAYER_ID layer, LAYER_ID layerWhereUsed,
                                             U32 u32User, FOURCHARID fcidControl, BOOLEAN bDefaultState,
                                             const ARRAY_OF_STRING_PTRS* pPlaybackString,
                                             const ARRAY_OF_STRING_PTRS* pSimString,
                                             const ARRAY_OF_STRING_PTRS* pPOSString, SPLIT_WINDOW_TYPE eLocation,
                                             FOURCHARID fcidSplitControl)
{
    return SendRegister(pfnDraw, layer, layerWhereUsed, u32User, fcidControl, bDefaultState, pPlaybackString,
                        pSimString, pPOSString, eLocation, fcidSplitControl, TRUE);
}

// Removes only the SPLIT_FULL_WINDOW registration; a layer registered in a pane is removed with
// U_VIEW_bUnRegisterLayerSplit and that pane.
BOOLEAN U_VIEW_bUnRegisterLayer(LAYER_ID layer)
{
    return SendUnregister(layer, SPLIT_FULL_WINDOW);
}

BOOLEAN U_VIEW_bUnRegisterLayerSplit(LAYER_ID layer, SPLIT_WINDOW_TYPE eLocation)
{
    return SendUnregister(layer, eLocation);
}

// The S32 stored under "CVEW" is cast to LAYER_ID as it stands; only a failed fetch maps to
// NO_VIEW_PRIORITY.
LAYER_ID U_VIEW_eCurrentView(void)
{
    S32 v = 0;
    if (!H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr))
        return NO_VIEW_PRIORITY;
    return (LAYER_ID)v;
}

// Same for "CVAS". On failure NO_SPLIT_WINDOW (-2) comes back, which differs from every pane value
// 1 to 4.
SPLIT_WINDOW_TYPE U_VIEW_eCurrentSplit(void)
{
    S32 v = 0;
    if (!H_DATABASE_bFetchS32(FCID_CVAS, &v, nullptr, nullptr))
        return NO_SPLIT_WINDOW;
    return (SPLIT_WINDOW_TYPE)v;
}

// State of the message-box task: its three queues and the map-update dialog.
#pragma once
#include "ui/t_messagebox.h"

namespace tmessagebox {

struct MESSAGEBOX_TASK_STATE {
    MESSAGEBOX_CONF_NODE* pConf;
    MESSAGEBOX_INFO_NODE* pInfo;
    MESSAGEBOX_LOCAL_CONF_NODE* pLocalConf;
    BOOLEAN bKeysRegistered;
    BOOLEAN bLocalKeysRegistered;

    U32 u32CurrentBaseMap;
    U32 u32NewBaseMap;
    U32 u32MinorVersion;
    char cMessage[600];
    BOOLEAN bBasemapMessageSetup;
    U32 u32LastPercent;
};
extern MESSAGEBOX_TASK_STATE s_boxes;
// Frees every queued box and puts the state back to its start, as in a
// fresh process (tests).
void ResetState(void);

} // namespace tmessagebox

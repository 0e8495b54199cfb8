// Mailboxes: priority-ordered message chains between tasks.
#pragma once
#include "kernel/l_types.h"

// The command a message carries; the program lists its values
// (platform/p_cmd_ids.h), the kernel only carries them.
enum tag_CMD_ID : U32;
typedef enum tag_CMD_ID CMD_ID;

typedef struct MsgHeader {
    struct MsgHeader* MsgNext;
    SEMA sema;            // reply semaphore, 0 = not acknowledged
    PRIORITY MsgPriority; // smaller is more urgent
    TASK task;            // sending task
} MsgHeader;
typedef MsgHeader MSGHEADER;
typedef MsgHeader RTXCMSG;

// The head every message begins with; the payload follows it.
typedef struct tag_GENERIC_MESSAGE {
    RTXCMSG msghdr;
    CMD_ID Cmd;
} GENERIC_MESSAGE;

void MBOX_Init(void);
ERC L_MBOX_DefineSema(MBOX m, SEMA s);
ERC L_MBOX_Send(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply);
ERC L_MBOX_SendWait(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply);
ERC L_MBOX_SendWaitTicks(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, TICKS t);
ERC L_MBOX_SendWaitSeconds(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, U32 s);
MsgHeader* L_MBOX_Receive(MBOX m);
// TRUE while a message waits in the mailbox (it is not taken).
BOOLEAN L_MBOX_bHasMail(MBOX m);
MsgHeader* L_MBOX_ReceiveWait(MBOX m);
MsgHeader* L_MBOX_ReceiveWaitTicks(MBOX m, TICKS t);
MsgHeader* L_MBOX_ReceiveWaitSeconds(MBOX m, U32 s);
void L_MBOX_AckMessage(MsgHeader* msg);
void L_MBOX_Debug(void);

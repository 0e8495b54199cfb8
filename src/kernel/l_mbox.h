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

// Who frees a message, one owner at a time:
// - Sent without a reply semaphore, it is the receiver's: the receiver frees
//   it (H_MEMORY_vDumpMail) and the sender never touches it again.
// - Sent with one, it is a request: the receiver answers it (L_MBOX_bAnswer,
//   or H_MEMORY_vDumpMail) and touches it no more; the answered sender reads
//   and frees it. A sender that stops waiting (a timed wait that ran out)
//   gives it to the receiver, which then frees it instead of answering. The
//   message records which of the two came first, so exactly one frees it and
//   a late answer never wakes a later request.
// - A send that fails (-lsMBOX_INVALID) leaves the message with the sender.
void MBOX_Init(void);
ERC L_MBOX_DefineSema(MBOX m, SEMA s);
ERC L_MBOX_Send(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply);
// A request and the wait for its answer (L_MBOX_WaitAnswer*): 0 answered,
// -lsMBOX_INVALID not sent (both: the sender frees the message), -lsTIMEOUT
// given up (the receiver frees it).
ERC L_MBOX_SendWait(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply);
ERC L_MBOX_SendWaitTicks(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, TICKS t);
ERC L_MBOX_SendWaitSeconds(MBOX m, MsgHeader* msg, PRIORITY p, SEMA reply, U32 s);
// The sender's wait for the answer to msg, sent with reply: 0 once answered
// (the message is the sender's again), else -lsTIMEOUT and the message is
// the receiver's from then on. A wake by another signal of reply is no answer.
ERC L_MBOX_WaitAnswer(MsgHeader* msg, SEMA reply);
ERC L_MBOX_WaitAnswerTicks(MsgHeader* msg, SEMA reply, TICKS t);
// The receiver's end of a message: TRUE when it answered a waiting sender
// (who frees it now), FALSE when the message is the receiver's to free (sent
// without a reply semaphore, or its sender stopped waiting).
BOOLEAN L_MBOX_bAnswer(MsgHeader* msg);
MsgHeader* L_MBOX_Receive(MBOX m);
// TRUE while a message waits in the mailbox (it is not taken).
BOOLEAN L_MBOX_bHasMail(MBOX m);
MsgHeader* L_MBOX_ReceiveWait(MBOX m);
MsgHeader* L_MBOX_ReceiveWaitTicks(MBOX m, TICKS t);
MsgHeader* L_MBOX_ReceiveWaitSeconds(MBOX m, U32 s);
void L_MBOX_Debug(void);

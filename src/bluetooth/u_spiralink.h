// The anchor link's owner: carries each peer's bytes on a stream (socket or
// pseudo-terminal, what an RFCOMM channel would carry), gathers them, finds
// whole messages, parses and dispatches them, sends the module's messages back
// to their peer, and ticks the pending-callback timeouts.
#pragma once
#include "bluetooth/u_bluetooth_spira.h"
#include "kernel/l_types.h"

constexpr int SPIRALINK_MAX_LINKS = 4;
// One timeout tick of the anchor protocol: 20 ticks make 10 s.
constexpr TICKS SPIRALINK_TICK = 500;

// Takes over `fd` (closed by U_SPIRALINK_vClose) for the peer `address`;
// installs the send hook. Returns the link number, or -1 when all are in use.
int U_SPIRALINK_nOpen(int fd, const spiraAddress* address);
void U_SPIRALINK_vClose(int link);
// Gathers received bytes; returns how many messages were dispatched. An
// object that outgrows the receive buffer is dropped up to the next "{".
int U_SPIRALINK_nFeed(int link, const U8* data, int size);
// Reads what the open links have (waiting up to `waitMs`), feeds it, and runs
// the timeout ticks that fell due on the kernel clock. Returns the messages
// dispatched, or -1 when no link is open.
int U_SPIRALINK_nService(int waitMs);
// The hook: composes the message and writes it to its peer's link.
int U_SPIRALINK_nSend(spiraMessage* msg, void* param);
// Bytes held in a link's receive buffer now (at most SPIRA_RECEIVE_BUFFER_SIZE).
int U_SPIRALINK_nBuffered(int link);

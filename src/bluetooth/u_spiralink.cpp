/*
 * Keeps up to SPIRALINK_MAX_LINKS peer streams in one module-wide table. Bytes read by
 * U_SPIRALINK_nService, or handed straight to U_SPIRALINK_nFeed, are added to the link's buffer.
 * Dispatch cuts whole messages off the front of that buffer, parses each against the link's peer
 * address and executes it. Replies go the other way through U_SPIRALINK_nSend, which
 * U_SPIRALINK_nOpen installs as the control-message callback and which writes to the open link
 * whose address and channel match. RunTicks turns elapsed kernel-clock time into whole
 * SPIRALINK_TICK steps of the protocol timer; its base time is set by the first service call and
 * dropped when the last link closes.
 */
#include "bluetooth/u_spiralink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/l_clock.h"

namespace {

// One peer. fd belongs to the link while it is open, and buf holds count unconsumed bytes, always
// starting at buf[0].
struct Link {
    bool open = false;
    int fd = -1;
    spiraAddress address = {};
    int count = 0;
    U8 buf[SPIRA_RECEIVE_BUFFER_SIZE];
};

struct LinkState {
    Link links[SPIRALINK_MAX_LINKS];
    U64 lastTick = 0;
    bool ticking = false;
};
LinkState s_link;

bool Valid(int link)
{
    return link >= 0 && link < SPIRALINK_MAX_LINKS && s_link.links[link].open;
}

// Moves the bytes after the first n to the start of the buffer; n must lie in 0..count.
void Consume(Link& l, int n)
{
    memmove(l.buf, l.buf + n, (size_t)(l.count - n));
    l.count -= n;
}

// Drops the object that begins the buffer, up to the next "{" after it.
void DropOversize(Link& l, int start)
{
    // The search starts one byte after start, so the "{" that opened the oversize object is not
    // found again. With no other "{" the whole buffer is dropped; with 1000 bytes held and the
    // next "{" at offset 700, the last 300 bytes stay.
    const void* next = memchr(l.buf + start + 1, '{', (size_t)(l.count - start - 1));
    Consume(l, next ? (int)((const U8*)next - l.buf) : l.count);
}

int Dispatch(Link& l)
{
    int dispatched = 0;
    for (;;) {
        int start = 0, size = 0;
        if (!U_BLUETOOTH_SPIRA_bCompleteSpiraMessage(l.buf, l.count, &start, &size)) {
            // Nothing found and no "{" anywhere means these bytes can never begin a message, so
            // they are thrown away. Otherwise only the bytes before start are dropped, and the
            // rest waits for more input.
            if (size == 0 && start == 0 && (l.count == 0 || !memchr(l.buf, '{', (size_t)l.count)))
                l.count = 0; // nothing that could begin a message
            else if (start > 0)
                Consume(l, start);
            return dispatched;
        }
        // One byte larger than the buffer, so the copy can be NUL-ended for the parser.
        U8 text[SPIRA_RECEIVE_BUFFER_SIZE + 1];
        memcpy(text, l.buf + start, (size_t)size);
        text[size] = 0;
        // The bytes are consumed before parsing, so a message that fails to parse is dropped and
        // not tried again.
        Consume(l, start + size);
        spiraMessage msg;
        if (U_BLUETOOTH_SPIRA_nParseSpiraMessage(&l.address, text, size, &msg) == 0) {
            U_BLUETOOTH_SPIRA_nExecuteSpiraMessage(&msg);
            dispatched++;
        }
    }
}

void RunTicks()
{
    const U64 now = L_CLOCK_qwGetTimeInTicks();
    // The first service call only sets the base time; ticks are counted from there.
    if (!s_link.ticking) {
        s_link.ticking = true;
        s_link.lastTick = now;
        return;
    }
    // Runs every tick that fell due and moves the base by whole ticks so the remainder carries
    // over. At 1250 clock ticks past the base and a tick of 500, the timer runs twice and 250
    // carry over.
    while (now - s_link.lastTick >= SPIRALINK_TICK) {
        s_link.lastTick += SPIRALINK_TICK;
        U_BLUETOOTH_SPIRA_vTimerTick();
    }
}

} // namespace

int U_SPIRALINK_nOpen(int fd, const spiraAddress* address)
{
    for (int i = 0; i < SPIRALINK_MAX_LINKS; i++) {
        Link& l = s_link.links[i];
        if (l.open)
            continue;
        l.open = true;
        l.fd = fd;
        l.address = *address;
        l.count = 0;
        // Set again on each open; the same hook serves every link.
        U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(U_SPIRALINK_nSend, nullptr);
        return i;
    }
    return -1;
}

void U_SPIRALINK_vClose(int link)
{
    if (!Valid(link))
        return;
    Link& l = s_link.links[link];
    close(l.fd);
    l.open = false;
    l.fd = -1;
    l.count = 0;
    // The tick base is dropped only when no link is left open, so timing starts afresh after the
    // next open.
    for (const Link& other : s_link.links)
        if (other.open)
            return;
    s_link.ticking = false;
}

int U_SPIRALINK_nFeed(int link, const U8* data, int size)
{
    if (!Valid(link) || size < 0)
        return -1;
    Link& l = s_link.links[link];
    int dispatched = 0;
    while (size > 0) {
        // Copies no more than the buffer's free room, so a large input is taken in several rounds
        // with a dispatch after each.
        const int n = size < SPIRA_RECEIVE_BUFFER_SIZE - l.count ? size : SPIRA_RECEIVE_BUFFER_SIZE - l.count;
        memcpy(l.buf + l.count, data, (size_t)n);
        l.count += n;
        data += n;
        size -= n;
        dispatched += Dispatch(l);
        // A buffer still full after dispatch holds one object that outgrew it; dropping that
        // object lets input keep flowing.
        if (l.count == SPIRA_RECEIVE_BUFFER_SIZE)
            DropOversize(l, 0);
    }
    return dispatched;
}

int U_SPIRALINK_nService(int waitMs)
{
    pollfd fds[SPIRALINK_MAX_LINKS];
    // which maps each poll entry back to its link number, since only open links are polled.
    int which[SPIRALINK_MAX_LINKS];
    int n = 0;
    for (int i = 0; i < SPIRALINK_MAX_LINKS; i++)
        if (s_link.links[i].open) {
            fds[n] = {s_link.links[i].fd, POLLIN, 0};
            which[n++] = i;
        }
    if (n == 0)
        return -1;
    int dispatched = 0;
    if (poll(fds, (nfds_t)n, waitMs) > 0)
        for (int k = 0; k < n; k++) {
            // POLLHUP also leads to a read, so bytes a closed peer left behind are still taken.
            if (!(fds[k].revents & (POLLIN | POLLHUP)))
                continue;
            U8 chunk[1024];
            const ssize_t got = read(fds[k].fd, chunk, sizeof chunk);
            if (got > 0)
                dispatched += U_SPIRALINK_nFeed(which[k], chunk, (int)got);
        }
    // Ticks run after every poll, whether it timed out or brought data.
    RunTicks();
    return dispatched;
}

int U_SPIRALINK_nSend(spiraMessage* msg, void*)
{
    for (const Link& l : s_link.links) {
        // The peer is matched by its address bytes and its channel; the first open link that
        // matches takes the message.
        if (!l.open || memcmp(&l.address.addr, &msg->sSpiraAddress.addr, sizeof l.address.addr) != 0 ||
            l.address.nChannel != msg->sSpiraAddress.nChannel)
            continue;
        U8 text[SPIRA_RECEIVE_BUFFER_SIZE];
        const int size = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(msg, text, sizeof text);
        if (size < 0)
            return -1;
        int done = 0;
        while (done < size) {
            const ssize_t w = write(l.fd, text + done, (size_t)(size - done));
            // A write interrupted by a signal is retried. Any other error or a zero-byte write
            // ends the send with -1, possibly after part of the message went out.
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return -1;
            done += (int)w;
        }
        return 0;
    }
    return -1;
}

int U_SPIRALINK_nBuffered(int link)
{
    return Valid(link) ? s_link.links[link].count : 0;
}

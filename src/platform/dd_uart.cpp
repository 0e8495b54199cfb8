#include "platform/dd_uart.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"

namespace {

constexpr U8 NUM_PORTS = 3;
// Room for a second of a GPS receiver's sentences, taken in one read.
constexpr U32 RING_SIZE = 1024;
// Output waiting for a slow or unread peer: a few seconds at the usual rates.
constexpr U32 TX_RING_SIZE = 4096;

struct UART_INFO {
    const char* dev_name;
    int dev_handle;
    SEMA receive_sema;
    BOOLEAN xmit_enable;
    pthread_t uart_read_thread;
    // Ring indices: putidx is stored only by the reader thread, getidx only
    // by the consumer; release/acquire makes the byte visible before the index.
    std::atomic<U32> getidx;
    std::atomic<U32> putidx;
    std::atomic<U32> taken; // bytes the consumer took since the port was opened
    U8 qbuffer[RING_SIZE];
    int wake_fd;                    // wakes the reader when the port is killed
    std::atomic<bool> reader_alive; // cleared by the reader as it ends
    // Output goes through a bounded queue that the port's writer thread
    // empties, so a peer that never reads cannot hold up the caller (and the
    // receive handling of every port behind it).
    pthread_t uart_write_thread;
    std::mutex tx_lock;
    std::condition_variable tx_ready;
    U8 txbuffer[TX_RING_SIZE];
    U32 tx_head; // next byte to write
    U32 tx_count;
    bool tx_stop;
    bool tx_dropping; // output dropped since the queue was last full
};

UART_INFO uart_info[NUM_PORTS] = {
    {"/dev/ttyO4", 0, SEMA_RECEIVE_RDY_UART0, TRUE, 0, {0}, {0}, {0}, {}, -1, {false}, 0, {}, {}, {}, 0, 0, false, false},
    {"/dev/ttyO1", 0, SEMA_RECEIVE_RDY_UART1, TRUE, 0, {0}, {0}, {0}, {}, -1, {false}, 0, {}, {}, {}, 0, 0, false, false},
    {"/dev/ttyO3", 0, SEMA_RECEIVE_RDY_UART2, TRUE, 0, {0}, {0}, {0}, {}, -1, {false}, 0, {}, {}, {}, 0, 0, false, false},
};

const XLAT_BAUD xbtable[] = {
    {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

bool PortOpen(const UART_INFO& u)
{
    return u.dev_handle > 0;
}

// Sleeps up to ms on the port's wake descriptor; true when woken to stop.
bool WaitForStop(UART_INFO* u, int ms)
{
    struct pollfd p = {u->wake_fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

void* DD_UART_ReadThread(void* arg)
{
    UART_INFO* u = static_cast<UART_INFO*>(arg);
    const int fd = u->dev_handle;
    for (;;) {
        if (!P_HOST_bWaitReadable(fd, u->wake_fd))
            break;
        // Ring full: the bytes stay in the device's own buffer until the
        // consumer makes room.
        const U32 put = u->putidx.load(std::memory_order_relaxed);
        U32 get = u->getidx.load(std::memory_order_acquire);
        bool stop = false;
        while ((put + 1) % RING_SIZE == get) {
            if (WaitForStop(u, 1)) {
                stop = true;
                break;
            }
            get = u->getidx.load(std::memory_order_acquire);
        }
        if (stop)
            break;
        // Everything the device holds that fits, in one read (the free part
        // of the ring may wrap), and one signal for the lot: the consumer
        // wakes per chunk, not per byte.
        const U32 room = (get + RING_SIZE - put - 1) % RING_SIZE;
        const U32 first = std::min(room, RING_SIZE - put);
        struct iovec iov[2] = {{&u->qbuffer[put], first}, {&u->qbuffer[0], room - first}};
        ssize_t n = readv(fd, iov, room > first ? 2 : 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break; // closed peer or read error: the port receives nothing more
        u->putidx.store((put + (U32)n) % RING_SIZE, std::memory_order_release);
        L_SEMA_Signal(u->receive_sema);
    }
    u->reader_alive.store(false, std::memory_order_release);
    return nullptr;
}

U8 PortNumber(const UART_INFO* u)
{
    return (U8)(u - uart_info);
}

// Empties the transmit queue into the (non-blocking) port as the peer takes it.
void* DD_UART_WriteThread(void* arg)
{
    UART_INFO* u = static_cast<UART_INFO*>(arg);
    const int fd = u->dev_handle;
    U8 chunk[256];
    for (;;) {
        size_t n;
        {
            std::unique_lock<std::mutex> lock(u->tx_lock);
            u->tx_ready.wait(lock, [u] { return u->tx_stop || u->tx_count > 0; });
            if (u->tx_stop)
                break;
            n = std::min<size_t>(u->tx_count, std::min<size_t>(sizeof chunk, TX_RING_SIZE - u->tx_head));
            std::copy(u->txbuffer + u->tx_head, u->txbuffer + u->tx_head + n, chunk);
        }
        ssize_t w = write(fd, chunk, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd p[2] = {{fd, POLLOUT, 0}, {u->wake_fd, POLLIN, 0}};
            if (poll(p, 2, -1) > 0 && (p[1].revents & POLLIN))
                break;
            continue;
        }
        std::lock_guard<std::mutex> lock(u->tx_lock);
        if (w <= 0) {
            // A port that cannot be written any more drops what waits.
            u->tx_count = 0;
            continue;
        }
        u->tx_head = (u->tx_head + (U32)w) % TX_RING_SIZE;
        u->tx_count -= (U32)w;
    }
    return nullptr;
}

void StartWriter(UART_INFO* u)
{
    if (u->uart_write_thread != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(u->tx_lock);
        u->tx_stop = false;
        u->tx_head = 0;
        u->tx_count = 0;
        u->tx_dropping = false;
    }
    static const char* const kNames[NUM_PORTS] = {"uart0-tx", "uart1-tx", "uart2-tx"};
    u->uart_write_thread = L_UTILS_threadCreateSimpleThread(kNames[PortNumber(u)], DD_UART_WriteThread, u);
}

void StopWriter(UART_INFO* u)
{
    if (u->uart_write_thread == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(u->tx_lock);
        u->tx_stop = true;
        u->tx_count = 0;
    }
    u->tx_ready.notify_all();
    pthread_join(u->uart_write_thread, nullptr);
    u->uart_write_thread = 0;
}

// Joins a reader that has ended on its own, so a new one can start.
void ReapEndedReader(UART_INFO* u)
{
    if (u->uart_read_thread != 0 && !u->reader_alive.load(std::memory_order_acquire)) {
        pthread_join(u->uart_read_thread, nullptr);
        u->uart_read_thread = 0;
    }
}

bool SetRaw(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag &= (CBAUD | CBAUDEX);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    tcsetattr(fd, TCSANOW, &t);
    return true;
}

} // namespace

int DD_UART_nBaudBits(U32 u32BaudRate)
{
    for (const XLAT_BAUD& x : xbtable)
        if ((U32)x.baudrate == u32BaudRate)
            return x.baudbits;
    return -1;
}

void DD_UART_vInit(U8 u8Port)
{
    if (u8Port >= NUM_PORTS)
        return;
    UART_INFO* u = &uart_info[u8Port];
    if (!PortOpen(*u)) {
        std::string path = P_HOST_DevicePath(u->dev_name);
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        u->dev_handle = fd;
        u->getidx.store(0);
        u->putidx.store(0);
        u->taken.store(0);
    }
    if (!SetRaw(u->dev_handle))
        return;
    if (u->wake_fd < 0) {
        u->wake_fd = eventfd(0, EFD_CLOEXEC);
        if (u->wake_fd < 0)
            return;
    }
    StartWriter(u);
    ReapEndedReader(u);
    if (u->uart_read_thread != 0)
        return;
    u->reader_alive.store(true, std::memory_order_release);
    static const char* const kNames[NUM_PORTS] = {"uart0-rx", "uart1-rx", "uart2-rx"};
    u->uart_read_thread = L_UTILS_threadCreateSimpleThread(kNames[u8Port], DD_UART_ReadThread, u);
    if (u->uart_read_thread == 0)
        u->reader_alive.store(false);
}

void DD_UART_vChangeBaudRate(U8 u8Port, U32 u32BaudRate)
{
    if (u8Port >= NUM_PORTS || !PortOpen(uart_info[u8Port]))
        return;
    int bits = DD_UART_nBaudBits(u32BaudRate);
    if (bits < 0)
        return;
    struct termios t;
    int fd = uart_info[u8Port].dev_handle;
    if (tcgetattr(fd, &t) != 0)
        return;
    cfsetispeed(&t, (speed_t)bits);
    cfsetospeed(&t, (speed_t)bits);
    tcsetattr(fd, TCSANOW, &t);
}

void DD_UART_vTxRxEnable(U8 u8Port, BOOLEAN bTxEnable, BOOLEAN bRxEnable)
{
    if (u8Port >= NUM_PORTS)
        return;
    UART_INFO* u = &uart_info[u8Port];
    u->xmit_enable = bTxEnable;
    if (!PortOpen(*u))
        return;
    struct termios t;
    if (tcgetattr(u->dev_handle, &t) != 0)
        return;
    if (bRxEnable)
        t.c_cflag |= CREAD;
    else
        t.c_cflag &= ~(tcflag_t)CREAD;
    tcsetattr(u->dev_handle, TCSANOW, &t);
}

void DD_UART_vSendBytes(U8 u8Port, const U8* pData, U32 u32Count)
{
    if (u8Port >= NUM_PORTS || u32Count == 0)
        return;
    UART_INFO* u = &uart_info[u8Port];
    if (!PortOpen(*u) || !u->xmit_enable)
        return;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(u->tx_lock);
        if (u->uart_write_thread == 0)
            return;
        // Nothing waiting before them: the (non-blocking) port takes what it
        // can at once and the writer wakes only for a remainder.
        if (u->tx_count == 0 && !u->tx_dropping) {
            ssize_t w;
            do
                w = write(u->dev_handle, pData, u32Count);
            while (w < 0 && errno == EINTR);
            if (w > 0) {
                pData += w;
                u32Count -= (U32)w;
            }
        }
        queued = u32Count > 0;
        for (U32 i = 0; i < u32Count; i++) {
            // Once full, output is dropped until half the queue has gone out,
            // so the log says it once a stall rather than once a byte.
            if (u->tx_dropping && u->tx_count > TX_RING_SIZE / 2)
                continue;
            u->tx_dropping = false;
            if (u->tx_count == TX_RING_SIZE) {
                log_me("serial port %u: peer not reading, transmit queue full, output dropped", PortNumber(u));
                u->tx_dropping = true;
                continue;
            }
            u->txbuffer[(u->tx_head + u->tx_count) % TX_RING_SIZE] = pData[i];
            u->tx_count++;
        }
    }
    // One wake of the writer for the lot.
    if (queued)
        u->tx_ready.notify_one();
}

void DD_UART_vSendByte(U8 u8Port, U8 u8Data)
{
    DD_UART_vSendBytes(u8Port, &u8Data, 1);
}

U8 DD_UART_u8Getch(U8 u8Port)
{
    if (u8Port >= NUM_PORTS)
        return 255;
    UART_INFO* u = &uart_info[u8Port];
    const U32 get = u->getidx.load(std::memory_order_relaxed);
    if (get == u->putidx.load(std::memory_order_acquire))
        return 255;
    U8 c = u->qbuffer[get];
    u->getidx.store((get + 1) % RING_SIZE, std::memory_order_release);
    u->taken.fetch_add(1, std::memory_order_release);
    return c;
}

BOOLEAN DD_UART_bRxCharAvail(U8 u8Port)
{
    if (u8Port >= NUM_PORTS)
        return FALSE;
    const UART_INFO& u = uart_info[u8Port];
    if (!PortOpen(u))
        return FALSE;
    return u.getidx.load(std::memory_order_relaxed) != u.putidx.load(std::memory_order_acquire);
}

U32 DD_UART_u32FetchRxTaken(U8 u8Port)
{
    return u8Port < NUM_PORTS ? uart_info[u8Port].taken.load(std::memory_order_acquire) : 0;
}

U32 DD_UART_u32FetchTxCount(U8 u8Port)
{
    if (u8Port >= NUM_PORTS || !PortOpen(uart_info[u8Port]))
        return 0;
    int n = 0;
    UART_INFO* u = &uart_info[u8Port];
    U32 queued;
    {
        std::lock_guard<std::mutex> lock(u->tx_lock);
        queued = u->tx_count;
    }
    if (ioctl(u->dev_handle, TIOCOUTQ, &n) != 0 || n < 0)
        n = 0;
    return queued + (U32)n;
}

BOOLEAN DD_UART_bTxComplete(U8 u8Port)
{
    return DD_UART_u32FetchTxCount(u8Port) == 0;
}

BOOLEAN DD_UART_bIsTxShifterEmpty(U8 u8Port)
{
    return DD_UART_u32FetchTxCount(u8Port) == 0;
}

BOOLEAN DD_UART_bTxBufferEmpty(U8)
{
    return TRUE;
}

U8 DD_UART_u8GetRxStatus(U8)
{
    return 0;
}

U32 DD_UART_u32ReadReceiveError(U8)
{
    return 0;
}

BOOLEAN DD_UART_bIsRxIntEnabled(U8)
{
    return TRUE;
}

void DD_UART_vKill(U8 u8Port)
{
    if (u8Port >= NUM_PORTS)
        return;
    UART_INFO* u = &uart_info[u8Port];
    // The reader and writer are stopped and joined before their descriptor is
    // closed, so neither uses a number the next open may reuse.
    if (u->uart_read_thread != 0 || u->uart_write_thread != 0) {
        U64 one = 1;
        ssize_t w = write(u->wake_fd, &one, sizeof one);
        (void)w;
        if (u->uart_read_thread != 0)
            pthread_join(u->uart_read_thread, nullptr);
        u->uart_read_thread = 0;
        StopWriter(u);
        U64 drain;
        ssize_t r = read(u->wake_fd, &drain, sizeof drain);
        (void)r;
    }
    if (PortOpen(*u)) {
        close(u->dev_handle);
        u->dev_handle = 0;
    }
}

BOOLEAN DD_UART_bReaderRunning(U8 u8Port)
{
    if (u8Port >= NUM_PORTS)
        return FALSE;
    return uart_info[u8Port].reader_alive.load(std::memory_order_acquire) ? TRUE : FALSE;
}

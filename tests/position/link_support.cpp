/*
 * Simulates the far end of serial channel 2 for the link tests, either directly through the
 * channel's receive and transmit queues or through a child program on a pseudo-terminal. The queue
 * helpers poll with real-time bounds, so a stalled unit ends the wait instead of hanging. Block
 * builds XMODEM frames with the library's CRC. PtyPeer::Start forks the program and starts Pump, a
 * thread that moves bytes between the terminal (or the program's stdout pipe) and the queues until
 * the destructor sets stop_. Wait reaps the child, and the destructor kills one still running
 * before joining the pump and closing descriptors.
 */
#include "link_support.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "kernel/l_queue.h"
#include "kernel/l_utils.h"
#include "platform/p_ids.h"
#include "position/u_xmodem.h"
#include "support/t_support.h"

namespace linktest {

void PeerSend(const Bytes& b)
{
    // Bounded in real time: a unit that stopped reading must not hang the test.
    for (U8 c : b) {
        // The receive queue takes 16-bit words, so each byte is widened. After 2 s without room,
        // the remaining bytes are dropped silently.
        const U16 w = c;
        if (!WaitUntil([&] { return L_QUEUE_Put(Q_RECEIVE_UART2, &w) == 0; }, 2000))
            return;
    }
}

void PeerSend(const std::string& s)
{
    PeerSend(Bytes(s.begin(), s.end()));
}

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    return tsupport::WaitUntil(pred, ms);
}

Bytes PeerRead(size_t n)
{
    // Takes at most n bytes, leaving later ones queued. After 2 s it returns what it has, which
    // may be fewer than n.
    Bytes got;
    WaitUntil([&] {
        U8 b;
        while (got.size() < n && L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0)
            got.push_back(b);
        return got.size() >= n;
    }, 2000);
    return got;
}

Bytes PeerReadAll()
{
    Bytes got;
    U8 b;
    // Does not wait, so bytes queued after this loop ends stay for the next read.
    while (L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0)
        got.push_back(b);
    return got;
}

void PurgeQueues()
{
    L_QUEUE_Purge(Q_TRANSMIT_UART2);
    L_QUEUE_Purge(Q_RECEIVE_UART2);
}

Bytes Block(U8 number, const Bytes& data, size_t size, bool badCrc)
{
    // Data is padded with XMODEM_PAD up to size, or cut to size when longer. A size of 128 selects
    // SOH and any other size STX. The header carries the block number and its ones' complement,
    // for example 1 and 254.
    Bytes payload(data);
    payload.resize(size, XMODEM_PAD);
    Bytes b{(U8)(size == 128 ? XMODEM_SOH : XMODEM_STX), number, (U8)~number};
    b.insert(b.end(), payload.begin(), payload.end());
    // The CRC covers only the padded payload and goes out high byte first. badCrc flips its lowest
    // bit.
    U16 crc = U_XMODEM_u16Crc(payload.data(), (U32)payload.size());
    if (badCrc)
        crc ^= 1;
    b.push_back((U8)(crc >> 8));
    b.push_back((U8)crc);
    return b;
}

namespace {
// Chosen as the program starts: the root is read once per process, and any
// test may be the first to read it.
const std::string s_appRoot = [] {
    const std::string r = tsupport::ProcessTempDir() + "approot";
    mkdir(r.c_str(), 0700);
    setenv("TARROW_CWD", r.c_str(), 1);
    return r;
}();
} // namespace

std::string TestAppRoot()
{
    // Empty when the path the unit reports differs, meaning the root was fixed before s_appRoot
    // set TARROW_CWD.
    return s_appRoot == L_UTILS_cpGetPathnamePtr() ? s_appRoot : std::string();
}

Bytes RandomBytes(size_t n, unsigned seed)
{
    // The same seed gives the same bytes, since each byte keeps the low 8 bits of one Mersenne
    // Twister draw.
    std::mt19937 g(seed);
    Bytes b(n);
    for (U8& c : b)
        c = (U8)g();
    return b;
}

PtyPeer::~PtyPeer()
{
    // The child is killed and reaped first, then the pump is stopped and joined. The descriptors
    // are closed only after the join because the pump reads them.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (pump_.joinable())
        pump_.join();
    if (master_ >= 0)
        close(master_);
    if (pipe_ >= 0)
        close(pipe_);
}

bool PtyPeer::Start(const std::vector<std::string>& argv, unsigned baud, const std::string& cwd, bool outputPipe)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return false;
    const std::string slave = ptsname(master_);
    int s = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (s < 0)
        return false;
    struct termios t;
    tcgetattr(s, &t);
    cfmakeraw(&t);
    // Only 115200 is honoured, and every other rate falls back to 38400.
    const speed_t sp = baud == 115200 ? B115200 : B38400;
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
    tcsetattr(s, TCSANOW, &t);
    // Non-blocking reads let Pump alternate between directions instead of waiting on one.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    int out[2] = {-1, -1};
    if (outputPipe) {
        if (pipe(out) != 0)
            return false;
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        pipe_ = out[0];
    }
    // Made before the fork: the child makes async-signal-safe calls only,
    // as other threads (earlier peers' pumps) may hold the allocator's locks.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(s, 0);
        // Stdout goes to the pipe's write end when asked, otherwise back to the terminal, and
        // stderr is discarded. Exit status 126 marks a failed chdir and 127 a failed exec.
        dup2(outputPipe ? out[1] : s, 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent closes its slave descriptor and the pipe's write end, so only the child holds
    // them afterwards.
    close(s);
    if (out[1] >= 0)
        close(out[1]);
    if (pid_ < 0)
        return false;
    pump_ = std::thread([this] { Pump(); });
    return true;
}

void PtyPeer::Pump()
{
    while (!stop_) {
        bool idle = true;
        U8 buf[512];
        // With a pipe, program output is read from it, while unit output still goes to the
        // terminal, which is the program's stdin.
        const ssize_t r = read(pipe_ >= 0 ? pipe_ : master_, buf, sizeof buf);
        if (r > 0) {
            idle = false;
            toUnit_ += (U64)r;
            for (ssize_t i = 0; i < r; i++) {
                const U16 w = buf[i];
                // Retries in 10-tick waits until the queue takes the byte, so a byte already read
                // is dropped only when stop_ is set.
                while (!stop_ && L_QUEUE_PutWaitTicks(Q_RECEIVE_UART2, &w, 10) != 0) {
                }
            }
        }
        size_t n = 0;
        U8 b;
        while (n < sizeof buf && L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0)
            buf[n++] = b;
        if (n > 0) {
            idle = false;
            fromUnit_ += n;
            size_t off = 0;
            while (off < n && !stop_) {
                // Short or failed writes are retried after 200 µs until all n bytes are out or
                // stop_ is set.
                const ssize_t w = write(master_, buf + off, n - off);
                if (w > 0)
                    off += (size_t)w;
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (idle) {
            // When neither direction moved, waits up to 1 ms for input so the loop does not spin.
            struct pollfd p = {pipe_ >= 0 ? pipe_ : master_, POLLIN, 0};
            poll(&p, 1, 1);
        }
    }
}

int PtyPeer::Wait(int ms)
{
    int status = -1;
    bool done = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (!done)
        return -1;
    // The child is reaped, so the destructor must not signal this pid again.
    pid_ = -1;
    // Let the pump hand over what is still in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A child ended by a signal also yields -1, the same value as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace linktest

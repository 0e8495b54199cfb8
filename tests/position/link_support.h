// Helpers of the serial-link tests: a peer on UART channel 2's queues and a
// real peer program on a pseudo-terminal bridged to them.
#pragma once
#include <string>
#include <sys/types.h>
#include <thread>
#include <atomic>
#include <functional>
#include <vector>

#include "kernel/l_types.h"

namespace linktest {

using Bytes = std::vector<U8>;

// What the peer sends arrives on the unit's receive queue.
void PeerSend(const Bytes& b);
void PeerSend(const std::string& s);
// What the unit queued for sending, waiting up to about 2 s of real time for n bytes.
Bytes PeerRead(size_t n);
// Whatever is queued now.
Bytes PeerReadAll();
void PurgeQueues();

// One XMODEM block as a sender puts it on the wire.
Bytes Block(U8 number, const Bytes& data, size_t size = 1024, bool badCrc = false);
Bytes RandomBytes(size_t n, unsigned seed);

// The application root of this test process: a temporary folder, chosen as
// the program starts. Empty when the root was fixed before that.
std::string TestAppRoot();

// Polls with short real waits; the bound only keeps a broken build from hanging.
bool WaitUntil(const std::function<bool()>& pred, int ms = 5000);

// A pseudo-terminal whose far end runs a program; a pump moves bytes between
// the near end and UART channel 2's queues.
class PtyPeer {
public:
    ~PtyPeer();
    // Starts argv in cwd with stdin and stdout on the far end, at the given
    // rate. With outputPipe its stdout is a pipe instead: a program that
    // flushes its terminal after its last write loses that write on a PTY,
    // where a UART would have sent it first.
    bool Start(const std::vector<std::string>& argv, unsigned baud, const std::string& cwd = "",
               bool outputPipe = false);
    // Waits for the program; its exit status, -1 when it did not end.
    int Wait(int ms = 60000);
    U64 BytesToUnit() const { return toUnit_; }
    U64 BytesFromUnit() const { return fromUnit_; }

private:
    void Pump();
    int master_ = -1;
    int pipe_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<U64> toUnit_{0};
    std::atomic<U64> fromUnit_{0};
    std::thread pump_;
};

} // namespace linktest

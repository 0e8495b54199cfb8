/*
 * Simulates a serial device that speaks a line-based hex framing, where each frame is a colon,
 * byte pairs in hex, a checksum byte and CRLF. Serve reads lines from a file descriptor and
 * decodes them. It records each valid frame in the Simulator under its lock and replies with the
 * first six bytes or an error frame. Writes at address 5 set a mode, and writes at address 16
 * build an image block by block. Once the last block arrives, onFinished runs outside the lock.
 */
#include "accsim.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace accsim {

uint8_t Lrc(const uint8_t* bytes, size_t n)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < n; i++)
        sum = (uint8_t)(sum + bytes[i]);
    // Negating the byte sum makes bytes plus checksum total zero mod 256; for example, bytes 01 02
    // sum to 3, giving FD.
    return (uint8_t)-sum;
}

std::string Encode(const uint8_t* bytes, size_t n)
{
    std::string line = ":";
    char hex[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(hex, sizeof hex, "%02X", bytes[i]);
        line += hex;
    }
    snprintf(hex, sizeof hex, "%02X", Lrc(bytes, n));
    return line + hex + "\r\n";
}

bool Decode(const std::string& line, std::vector<uint8_t>* out)
{
    // Needs a colon and then an even number of hex digits, so there is at least one pair; that
    // last pair is the checksum, which keeps the back() call below from reading an empty vector.
    if (line.size() < 3 || line[0] != ':' || (line.size() - 1) % 2)
        return false;
    out->clear();
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        char* end;
        const std::string pair = line.substr(i, 2);
        long v = strtol(pair.c_str(), &end, 16);
        // strtol stops at the first non-hex character, and anything left after it rejects the
        // whole line.
        if (*end)
            return false;
        out->push_back((uint8_t)v);
    }
    const uint8_t lrc = out->back();
    out->pop_back();
    return Lrc(out->data(), out->size()) == lrc;
}

bool ReadLine(int fd, std::string* line, const std::atomic<bool>& stop, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    line->clear();
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        // A negative limitMs waits with no deadline; the 100 ms poll timeout lets stop be checked
        // at least that often.
        if (stop || (limitMs >= 0 && std::chrono::steady_clock::now() >= end))
            return false;
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            break;
        if (c != '\r')
            *line += c;
        // An overlong line ends reading as a failure instead of growing without limit.
        if (line->size() > 1024)
            return false;
    }
    return true;
}

void WriteAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        // On an error or a zero-byte write, the rest of the string is dropped silently.
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

void Raw(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

void Serve(int fd, Simulator& sim, const std::atomic<bool>& stop, void (*onFinished)(Simulator&))
{
    std::string line;
    std::vector<uint8_t> f;
    while (ReadLine(fd, &line, stop)) {
        if (!Decode(line, &f) || f.size() < 6)
            continue;
        // The normal reply echoes bytes 0 to 5 of the request.
        std::vector<uint8_t> reply(f.begin(), f.begin() + 6);
        bool finishedNow = false;
        {
            std::lock_guard<std::mutex> g(sim.lock);
            sim.frames.push_back(f);
            const uint16_t start = (uint16_t)(f[2] << 8 | f[3]);
            const uint16_t seq = f.size() >= 9 ? (uint16_t)(f[7] << 8 | f[8]) : 0;
            // Refusal applies to address-16 writes whose low 15 sequence bits match
            // refuseSequence, while refuseCount lasts; the reply sets the function's high bit and
            // carries code 4.
            if (f[1] == 16 && start == 16 && sim.refuseSequence == (seq & 0x7FFF) && sim.refuseCount > 0) {
                sim.refuseCount--;
                reply = {f[0], (uint8_t)(f[1] | 0x80), 4};
            } else if (f[1] == 16 && start == 5 && f.size() >= 9) {
                sim.mode = (uint16_t)(f[7] << 8 | f[8]);
            } else if (f[1] == 16 && start == 16 && f.size() >= 9) {
                size_t data = 9;
                // The first block, with sequence 0, carries a big-endian header word before its
                // data; bytes 00 00 01 00 give 256.
                if ((seq & 0x7FFF) == 0 && f.size() >= 13) {
                    sim.image.clear();
                    sim.headerWord = (uint32_t)f[9] << 24 | (uint32_t)f[10] << 16 | (uint32_t)f[11] << 8 | f[12];
                    data = 13;
                }
                sim.image.insert(sim.image.end(), f.begin() + (long)data, f.end());
                sim.finished = finishedNow = (seq & 0x8000) != 0;
            }
        }
        WriteAll(fd, Encode(reply.data(), reply.size()));
        // Runs after the reply is sent and after the lock is released, so the callback may take
        // sim.lock itself.
        if (finishedNow && onFinished)
            onFinished(sim);
    }
}

} // namespace accsim

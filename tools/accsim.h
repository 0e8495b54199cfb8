// An accessory on the far side of a serial line, for firmware downloads: it
// reads register frames as Modbus ASCII lines (":", hexadecimal, LRC, CR LF),
// answers each and keeps the downloaded image. Used by the accsim tool and by
// the download tests.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace accsim {

struct Simulator {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames; // every request frame, decoded
    std::vector<uint8_t> image;               // image bytes as they arrived
    uint32_t headerWord = 0;
    uint16_t mode = 0;
    bool finished = false;
    // Sequence number to refuse, and how many times.
    int refuseSequence = -1;
    int refuseCount = 0;
};

// The longitudinal check: the two's complement of the bytes' sum.
uint8_t Lrc(const uint8_t* bytes, size_t n);
std::string Encode(const uint8_t* bytes, size_t n);
// Decodes ":" hex LRC; false on a bad character, odd length or LRC.
bool Decode(const std::string& line, std::vector<uint8_t>* out);
// Reads one line up to LF (CR dropped); false when the line closed, `stop`
// rose, limitMs of real time passed without a whole line (when not negative)
// or the line grew past 1 KiB.
bool ReadLine(int fd, std::string* line, const std::atomic<bool>& stop, int limitMs = -1);
void WriteAll(int fd, const std::string& s);
// Puts a terminal into raw mode.
void Raw(int fd);

// Answers frames on `fd` until the line closes or `stop` rises; calls
// `onFinished` after answering the block that has bit 15 of its sequence set.
void Serve(int fd, Simulator& sim, const std::atomic<bool>& stop, void (*onFinished)(Simulator&) = nullptr);

} // namespace accsim

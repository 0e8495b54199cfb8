// Helpers of the position tests: the kernel, a clean dictionary and NMEA
// task state, captured transmissions and sentence builders.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "position/t_nmea.h"

namespace ptest {

// "$" + body + "*HH\r\n" with the XOR checksum computed here.
std::string Nmea(const std::string& body, char start = '$');
std::string Checksum(const std::string& body);
// u-blox frame with Fletcher check bytes; SiRF frame with its 15-bit sum.
std::string Ubx(int cls, int id, const std::vector<int>& payload);
std::string Sirf(const std::vector<int>& payload);
std::string Hex(const std::string& bytes);
std::string FromHex(const std::string& hex);

// What the task sent per UART, with "[baud N]" marks where it set a rate.
extern std::string g_sent[3];
void ClearSent();
void DrainSent();

// Fresh dictionary and NMEA state; internal and external ports created.
class PositionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Feeds raw bytes through the port's framer.
    void Feed(NMEA_PORT_INFO* port, const std::string& bytes);
    void Parse(NMEA_PORT_INFO* port, const std::string& text);
    NMEA_PORT_INFO* in = nullptr;
    NMEA_PORT_INFO* ext = nullptr;
};

U32 U32Item(const char* key, bool* valid = nullptr);
S32 S32Item(const char* key, bool* valid = nullptr);
float FloatItem(const char* key, bool* valid = nullptr);
bool Has(const char* key);

} // namespace ptest

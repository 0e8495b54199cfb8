/*
 * For radar 1 U_RADAR_bRadarIpAndMacAddress returns FALSE and zeroes the first 16 bytes of ip and
 * 18 of mac; the 'x' fill shows nothing past them is written.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "platform/u_radar.h"

namespace {

TEST(RadarHooks, AddressesAreClearedWithinTheirLengths)
{
    char ip[20], mac[22];
    memset(ip, 'x', sizeof ip);
    memset(mac, 'x', sizeof mac);
    EXPECT_FALSE(U_RADAR_bRadarIpAndMacAddress(1, ip, mac));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ip[i], 0);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(mac[i], 0);
    EXPECT_EQ(ip[16], 'x');
    EXPECT_EQ(mac[18], 'x');
}

} // namespace

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kernel/l_clock.h"
#include "platform/dd_speed.h"
#include "platform/h_speed.h"
#include "support/t_support.h"

namespace {

constexpr double kKnot = 1852.0 / 3600.0; // m/s

class SpeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = tsupport::MakeTempDir("speed");
        ASSERT_FALSE(root_.empty());
        mkdir((root_ + "/dev").c_str(), 0755);
        setenv("TARROW_DEVROOT", root_.c_str(), 1);
        L_CLOCK_UseManualClock(TRUE);
    }
    void TearDown() override
    {
        L_CLOCK_UseManualClock(FALSE);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root_);
    }
    // The device holds the cumulative count at offset 0.
    void SetCount(U32 count)
    {
        int fd = open((root_ + "/dev/paddlewheel").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &count, sizeof count, 0), (ssize_t)sizeof count);
        close(fd);
    }
    std::string root_;
};

TEST_F(SpeedTest, PulseRatesMapToCalibratedSpeeds)
{
    const float kUntouched = -1.0f;
    struct Step {
        U32 count;     // cumulative count on the device
        TICKS advance; // ms since the previous call
        BOOLEAN found;
        double knots; // < 0: output left unchanged
    } steps[] = {
        {1000, 5, FALSE, -1},                   // first call: baseline only
        {1250, 1000, TRUE, 250 * 1.9188033 * 0.1}, // band 10
        {1255, 1000, TRUE, 5 * 2.2063894 * 0.1},   // band 0
        {1265, 1000, TRUE, 10 * 2.2063894 * 0.1},  // 10/s is still band 0
        {1276, 1000, TRUE, 11 * 2.0027227 * 0.1},  // 11/s: band 1
        {1376, 1000, TRUE, 100 * 1.9348012 * 0.1}, // band 9
        {1477, 1000, TRUE, 101 * 1.9188033 * 0.1}, // above 100: band 10
        {1487, 0, FALSE, -1},                   // same millisecond
        {1487, 1000, TRUE, 10 * 2.2063894 * 0.1},  // ...its pulses count now
        {1487, 1000, TRUE, 0},                  // no pulses: 0, result kept
        {2487, 10, FALSE, 100000 * 1.9188033 * 0.1}, // implausible: written, not found
        {2487, 1000, FALSE, 0},                 // no pulses keeps "not found"
    };
    SetCount(steps[0].count);
    H_SPEED_vInit();
    int i = 0;
    for (const Step& s : steps) {
        SetCount(s.count);
        L_CLOCK_Advance(s.advance);
        float out = kUntouched;
        EXPECT_EQ(H_SPEED_bGetSpeed(&out), s.found) << "step " << i;
        if (s.knots < 0)
            EXPECT_EQ(out, kUntouched) << "step " << i;
        else
            EXPECT_NEAR(out, s.knots * kKnot, 1e-3 * (1 + s.knots)) << "step " << i;
        ++i;
    }
}

TEST_F(SpeedTest, EdgeCaseFigures)
{
    // 250 pulses in 1000 ms: 47.97 knots, about 24.7 m/s.
    SetCount(0);
    H_SPEED_vInit();
    float out = 0;
    L_CLOCK_Advance(1);
    H_SPEED_bGetSpeed(&out);
    SetCount(250);
    L_CLOCK_Advance(1000);
    EXPECT_TRUE(H_SPEED_bGetSpeed(&out));
    EXPECT_NEAR(out / kKnot, 47.97, 0.01);
    EXPECT_NEAR(out, 24.68, 0.01);
}

TEST_F(SpeedTest, MissingPaddleWheelLeavesSpeedUnavailable)
{
    H_SPEED_vInit(); // no device: must not end the process
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 0u);
    float out = -1.0f;
    EXPECT_FALSE(H_SPEED_bGetSpeed(&out));
    L_CLOCK_Advance(1000);
    EXPECT_FALSE(H_SPEED_bGetSpeed(&out));
    EXPECT_EQ(out, 0.0f);
}

TEST_F(SpeedTest, PulsesAcrossWrapAndShortReads)
{
    SetCount(0xFFFFFFFBu);
    DD_SPEED_vInit();
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 0u); // baseline
    SetCount(5);
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 10u);
    SetCount(100);
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 95u);
    SetCount(130);
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 30u);
    ASSERT_EQ(truncate((root_ + "/dev/paddlewheel").c_str(), 2), 0);
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 0u);
    SetCount(140); // the baseline survived the short read
    EXPECT_EQ(DD_SPEED_u32GetPulses(), 10u);
}

} // namespace

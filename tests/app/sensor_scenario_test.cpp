// End to end in the real program: the board's supply, water temperature and
// paddle wheel written by the sensor writer into the device tree. The
// analog-input task samples them, the battery task publishes the voltage,
// the water-temperature task finds its sensor, the paddle wheel brings the
// speed and the trip log; 18 V raises "Input Voltage High", and a 5 V supply
// ends the unit in order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "run_tarrow.h"
#include "sensorfeed_values.h"
#include "unit_support.h"

namespace {

using apptest::Poll;

class SensorScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("sensorscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        start_ = std::chrono::steady_clock::now();
        Feed();
    }
    // The inputs now, the paddle count grown by the pulses since the start.
    bool Feed()
    {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return sensorfeed::Write(dev, {volts_, celsius_, (uint32_t)(s * pulses_)});
    }
    // Waits for the text in the unit's output, feeding the inputs meanwhile.
    bool WaitFeeding(apptest::TarrowRun& run, size_t from, const std::string& text, int limitMs)
    {
        return Poll(
            [&] {
                Feed();
                return run.Output().find(text, from) != std::string::npos;
            },
            limitMs);
    }

    double volts_ = 12.3, celsius_ = 20.0, pulses_ = 0.0;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(SensorScenario, SupplyTemperatureAndPaddleWheelReachTheUnitAndALowSupplyEndsIt)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "quit_sec", "150"});
    ASSERT_TRUE(WaitFeeding(run, 0, "T_BATTERY_vHandleNewData: supply 12.31 V", 30000)) << "no supply voltage";
    ASSERT_TRUE(WaitFeeding(run, 0, "T_TEMP_vMain: temperature sensor found, ", 30000))
        << "the water-temperature task found no sensor";
    EXPECT_FALSE(run.HasOutput("BATTERY_VOLTAGE_ADC data lost"));

    // The paddle wheel turning: water speed, and the speed the trip log uses.
    pulses_ = 40.0;
    ASSERT_TRUE(WaitFeeding(run, 0, "speed detected, trip log", 30000)) << "the paddle wheel brought no speed";

    size_t mark = run.Output().size();
    volts_ = 18.2;
    ASSERT_TRUE(WaitFeeding(run, mark, "alarm 33 raised", 20000)) << "18 V raised no high-voltage warning";

    // A failing supply: the filter falls below 8 V within about 13 samples and
    // the keyboard task shuts the unit down in order.
    mark = run.Output().size();
    volts_ = 5.0;
    ASSERT_TRUE(WaitFeeding(run, mark, "supply below 8.0 V, shutting down", 60000)) << "no shutdown asked for";
    apptest::RunResult r = run.Wait(60000);
    EXPECT_EQ(10, r.status);
}

} // namespace

// End to end: the information list over the chart card in slot 0: a port
// with its services, a tide station with its events of the day.
#include <gtest/gtest.h>

#include <string>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Unit;

class InfoScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("infoscene");
        const std::string cmd = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation --port-services " + dev +
                                "/cards/slot0 >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        apptest::CardIn(dev);
    }
};

// The boat lies by "Harbour Alpha". INFO offers the nearest sites; the
// nearest port puts the cursor on it and lists it with its services, the
// nearest tide station lists the station with its events of the day.
TEST_F(InfoScenario, NearestPortAndTideStationListTheirRowsServicesAndEvents)
{
    StartGps("47.935612", "9.457567");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 20000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    const auto filled = [&](size_t from) {
        return [&run, from] { return run.Output().find("information screen: row 0 ", from) != std::string::npos; };
    };
    const auto closed = [&](size_t from) {
        return [&run, from] { return run.Output().find("information screen: closed", from) != std::string::npos; };
    };

    ASSERT_TRUE(unit.Step(DKEY_INFO)) << "INFO showed no menu";
    size_t from = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, filled(from), 20000)) << "Nearest Port filled no list";
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=PORT:  right=Harbour Alpha", 5000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "indent=1 left= right=", 2000)) << "no service rows";
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, closed(from)));

    // EXIT once more takes the cursor off the port: INFO offers the sites again.
    unit.SettledPage();
    ASSERT_TRUE(unit.Step(DKEY_EXIT)) << "the cursor stayed";
    ASSERT_TRUE(unit.Step(DKEY_INFO)) << "INFO showed no menu";
    ASSERT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    from = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, filled(from), 20000)) << "Nearest Tide Station filled no list";
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=TIDE STATION:  right=Alpha Tide", 5000))
        << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=High Tide: ", 2000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=Low Tide: ", 2000)) << run.Output().substr(from);
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, closed(from)));

    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

} // namespace

// End to end: INFO over a port of the chart card in slot 0 lists the port, its
// services and the tide station's events of the day in the information list.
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
        const std::string cmd = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation " + dev +
                                "/cards/slot0 >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        apptest::CardIn(dev);
    }
};

// The boat lies on "Harbour Alpha"; "Alpha Tide" is 0.7 NM north-east of it,
// within the search radius once the view is zoomed out.
TEST_F(InfoScenario, InfoAtThePortListsItsRowsServicesAndTideEvents)
{
    StartGps("47.935612", "9.457567");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 20000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    size_t from = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_INFO, [&] { return run.Output().find("information screen: row 0 ", from) != std::string::npos; },
                                20000))
        << "INFO did not fill the information list";
    ASSERT_TRUE(run.WaitForOutputAfter(from, "left=PORT:  right=Harbour Alpha", 5000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "indent=1 left= right=", 2000)) << "no service rows";
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return run.Output().find("information screen: closed", from) != std::string::npos; }));

    // Farther out the tide station joins the list with its events of the day.
    bool tide = false;
    for (int i = 0; i < 6 && !tide; i++) {
        unit.Press(DKEY_ZOOM_OUT);
        from = run.Output().size();
        ASSERT_TRUE(unit.PressUntil(DKEY_INFO, [&] { return run.Output().find("information screen: row 0 ", from) != std::string::npos; },
                                    20000));
        run.WaitForOutputAfter(from, "information screen: row ", 2000);
        tide = run.WaitForOutputAfter(from, "left=TIDE STATION:  right=Alpha Tide", 1000);
        ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return run.Output().find("information screen: closed", from) != std::string::npos; }));
    }
    ASSERT_TRUE(tide) << run.Output().substr(from);
    const std::string fill = run.Output().substr(from);
    EXPECT_TRUE(fill.find("left=High Tide: ") != std::string::npos || fill.find("left=Low Tide: ") != std::string::npos)
        << fill;

    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

} // namespace

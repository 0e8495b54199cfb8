// End to end: a chart card carrying a pilot book in slot 0. The HTML task
// finds its index page, publishes "IPPB" and opens the page; pulling the card
// withdraws it, putting it back brings it again.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <string>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Unit;

class PilotBookScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("pilotbook");
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "cardkinds.py chart " + dev + "/cards/slot0 >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "pilotbook.py tree " + dev + "/cards/slot0 >/dev/null").c_str()));
    }
};

TEST_F(PilotBookScenario, CardWithAPilotBookPublishesItAndPullingItWithdrawsIt)
{
    apptest::CardIn(dev);
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("T_HTML_vLoadHomepage: IPPB 1", 60000)) << "no pilot book found on the card";
    EXPECT_TRUE(run.WaitForOutput("T_HTML_bLoadPage: file:/mnt/mmc0/rudirara/charts/pb/index.pbp at 0", 20000))
        << "the index page was not opened";

    const size_t before = run.Output().size();
    apptest::CardOut(dev, tsupport::RemoveTree);
    EXPECT_TRUE(run.WaitForOutputAfter(before, "T_HTML_vLoadHomepage: IPPB 0", 30000))
        << "the pilot book stayed after the card was pulled";

    const size_t out = run.Output().size();
    apptest::CardIn(dev);
    EXPECT_TRUE(run.WaitForOutputAfter(out, "T_HTML_vLoadHomepage: IPPB 1", 30000))
        << "the pilot book did not come back with the card";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace

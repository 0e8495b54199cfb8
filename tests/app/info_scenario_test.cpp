// End to end: the information list over the chart card in slot 0: a port
// with its services, a tide station with its events of the day.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        const std::string card = dev + "/cards/slot0";
        ASSERT_EQ(0, system((py + "chartcard.py --presentation --port-services --psg " + card + " >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "aerialcard.py --panoramic " + card + " >/dev/null").c_str()));
        // The page the port's pilot-book entry names.
        ASSERT_EQ(0, system(("mkdir -p " + card + "/rudirara/charts").c_str()));
        std::ofstream(card + "/rudirara/charts/pbindex.pbp")
            << "<html><head><title>Alpha</title></head><body>\n<!-- Harbour Alpha -->\n"
               "<h1>Harbour Alpha</h1><p>Keep the leading lights in line.</p>\n</body></html>\n";
        apptest::CardIn(dev);
    }

    // Up to the chart view with the card read.
    void Start(apptest::TarrowRun& run, Unit& unit)
    {
        ASSERT_TRUE(unit.OpenKeypad());
        ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
        ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 20000));
        ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    }

    // INFO, Nearest Port: the cursor on the port nearest the boat, which
    // offers its menu (its pilot book and photo beside its information).
    void NearestPort(apptest::TarrowRun& run, Unit& unit)
    {
        ASSERT_TRUE(unit.Step(DKEY_INFO)) << "INFO showed no menu";
        const size_t from = run.Output().size();
        ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, Said(run, from, "bPhotoAvailable"), 20000))
            << "Nearest Port offered no port menu";
    }

    // INFO again with the cursor on the port: its menu.
    void PortMenu(apptest::TarrowRun& run, Unit& unit)
    {
        unit.SettledPage();
        const size_t from = run.Output().size();
        ASSERT_TRUE(unit.PressUntil(DKEY_INFO, Said(run, from, "bPhotoAvailable"), 20000)) << "no port menu";
    }

    // The menu entry `downs` below the first, chosen until the unit says `what`.
    void Choose(apptest::TarrowRun& run, Unit& unit, int downs, const char* what)
    {
        unit.SettledPage();
        const size_t from = run.Output().size();
        for (int i = 0; i < downs; i++)
            ASSERT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, Said(run, from, what), 20000)) << run.Output().substr(from);
    }

    static std::function<bool()> Said(apptest::TarrowRun& run, size_t from, const char* what)
    {
        return [&run, from, what] { return run.Output().find(what, from) != std::string::npos; };
    }
};

// The boat lies by "Harbour Alpha". INFO offers the nearest sites; the
// nearest port puts the cursor on it and, from its menu, lists it with its services, the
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

    // The port first, from the menu INFO offers once the cursor is on it.
    size_t from = run.Output().size();
    NearestPort(run, unit);
    Choose(run, unit, 0, "information screen: row 0 "); // Port Information
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=PORT:  right=Harbour Alpha", 5000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "indent=1 left= right=", 2000)) << "no service rows";
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, closed(from)));

    // The port menu's choice gave every key back: EXIT takes the cursor off
    // the port, and INFO offers the nearest sites again.
    unit.SettledPage();
    ASSERT_TRUE(unit.Step(DKEY_EXIT)) << "the cursor stayed";
    ASSERT_TRUE(unit.Step(DKEY_INFO)) << "INFO showed no menu";
    ASSERT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    from = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, filled(from), 20000)) << "Nearest Tide Station filled no list\n" << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=TIDE STATION:  right=Alpha Tide", 5000))
        << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=High Tide: ", 2000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=Low Tide: ", 2000)) << run.Output().substr(from);
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, closed(from)));

    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

// The port's guide entries from the card's guide file follow its rows, one
// empty row before each, "&" written out; a repeated entry comes once.
// INFO on the port then offers its photo: the first file of its folder
// (given with '\\') whose name begins with the object's file number; and
// its pilot-book page, which the page viewer loads.
TEST_F(InfoScenario, PortListsGuideEntriesAndShowsItsPhoto)
{
    StartGps("47.935612", "9.457567");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    Start(run, unit);
    size_t from = run.Output().size();
    NearestPort(run, unit);
    Choose(run, unit, 0, "information screen: row 0 ");
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left=PORT:  right=Harbour Alpha", 5000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left= right=tel: +1 555 0101", 5000)) << run.Output().substr(from);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left= right=http://ostra.example/baitandtackle", 2000));
    EXPECT_TRUE(run.WaitForOutputAfter(from, "left= right=tel: +1 555 0199", 2000));
    const std::string rows = run.Output().substr(from);
    size_t n = 0;
    for (size_t at = rows.find("right=tel: +1 555 0101"); at != std::string::npos;
         at = rows.find("right=tel: +1 555 0101", at + 1))
        n++;
    EXPECT_EQ(1u, n) << "a repeated guide entry was listed again";
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, Said(run, from, "information screen: closed")));

    // Port Information, Pilot Book, Panoramic Photo.
    from = run.Output().size();
    PortMenu(run, unit);
    Choose(run, unit, 2, "information screen: photo");
    EXPECT_TRUE(run.WaitForOutputAfter(from, "/PHOTOS/ALPHA/7", 5000)) << run.Output().substr(from);
    EXPECT_EQ(std::string::npos, run.Output().find("not decoded", from)) << run.Output().substr(from);
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, Said(run, from, "information screen: closed")));

    // The port's pilot-book file name follows the folder prefix directly.
    from = run.Output().size();
    PortMenu(run, unit);
    Choose(run, unit, 1, "T_HTML_bLoadPage: ");
    EXPECT_TRUE(run.WaitForOutputAfter(from, "T_HTML_bLoadPage: file:/mnt/mmc0/rudirara/charts/pbindex.pbp at ", 5000))
        << run.Output().substr(from);

    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

// A port whose photo folder climbs out of the card ("..") shows no photo,
// though the photos lie where the path leads.
TEST_F(InfoScenario, PhotoFolderLeavingTheCardIsRefused)
{
    StartGps("47.960838", "9.482719");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    Start(run, unit);
    size_t from = run.Output().size();
    // Port Information, Panoramic Photo.
    NearestPort(run, unit);
    Choose(run, unit, 1, "information screen: photo");
    EXPECT_TRUE(run.WaitForOutputAfter(from, "information screen: photo folder refused", 5000))
        << run.Output().substr(from);
    EXPECT_EQ(std::string::npos, run.Output().find("ESCAPE", from)) << run.Output().substr(from);
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, Said(run, from, "information screen: closed")));

    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

} // namespace

// End to end with the real program and its memory-card task: a card holding
// navigation data goes into slot 0 of a running unit ("CSD0", the import
// offer or, while navigating, its refusal) and comes out again; a plain card
// goes in, MARK held saves "SNAPSHOT/S00001.PNG" with its "S00001.DAT", the
// PNG decodes (libpng) to the screen shifted up to 8 bits, and the status
// dialog the unit reports drawn leaves the screen on its own.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/p_ids.h"
#include "run_tarrow.h"
#include "support/t_support.h"
#include "support/t_tree_watch.h"
#include "unit_support.h"

namespace {

using apptest::Poll;

bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// The middle of a page (where the dialog sits) differs from another's.
size_t MiddleDiffers(const std::string& a, const std::string& b)
{
    size_t n = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 250; x < 550; ++x) {
            const size_t at = 2 * ((size_t)y * 800 + (size_t)x);
            n += at + 1 < a.size() && at + 1 < b.size() && (a[at] != b[at] || a[at + 1] != b[at + 1]);
        }
    return n;
}

class CardScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("cardscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        card = dev + "/cards/slot0";
        ASSERT_EQ(0, mkdir(card.c_str(), 0755));
    }
    std::string card;
};

TEST_F(CardScenario, CardsComeAndGoAndMarkHeldSavesACapture)
{
    // A card with navigation data in its "TARROW" folder.
    ASSERT_EQ(0, mkdir((card + "/TARROW").c_str(), 0755));
    std::ofstream(card + "/TARROW/DATA.CWR") << "x";

    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    apptest::Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));

    apptest::CardIn(dev);
    ASSERT_TRUE(run.WaitForOutput("CBMI to 0, CSD0 to TRUE", 20000));
    const bool offered = run.HasOutput("holds navigation data; import offered");
    EXPECT_TRUE(offered || run.HasOutput("no import while navigating")) << "neither the offer nor its refusal";
    if (offered)
        unit.Step(DKEY_EXIT); // "No" to the question
    apptest::CardOut(dev, tsupport::RemoveTree);
    ASSERT_TRUE(run.WaitForOutput("CSD0 to FALSE", 20000));

    // The card again without the data: no offer, and captures go on it.
    tsupport::RemoveTree(card + "/TARROW");
    size_t from = run.Output().size();
    apptest::CardIn(dev);
    ASSERT_TRUE(run.WaitForOutputAfter(from, "CBMI to 0, CSD0 to TRUE", 20000));
    EXPECT_EQ(std::string::npos, run.Output().find("import offered", from));

    const std::string before = unit.SettledPage();
    from = run.Output().size();
    unit.Edge(DKEY_MARK, 1);
    const bool saved = run.WaitForOutputAfter(from, "SNAPSHOT/S00001.PNG", 30000);
    unit.Edge(DKEY_MARK, 0);
    ASSERT_TRUE(saved) << "MARK held saved no capture";
    EXPECT_TRUE(Exists(card + "/SNAPSHOT/S00001.DAT"));
    EXPECT_FALSE(Exists(card + "/SNAPSHOT/S00002.PNG")) << "one capture, numbered 1";

    // The PNG holds the screen as it was, each channel shifted up (low bits 0).
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, (card + "/SNAPSHOT/S00001.PNG").c_str()));
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(800u, img.width);
    ASSERT_EQ(480u, img.height);
    ASSERT_EQ(before.size(), (size_t)800 * 480 * 2);
    size_t same = 0, lowBits = 0;
    for (size_t i = 0; i < (size_t)800 * 480; ++i) {
        const unsigned v = (unsigned char)before[2 * i] | (unsigned char)before[2 * i + 1] << 8;
        const png_byte* p = &rgb[3 * i];
        same += p[0] == ((v >> 11) << 3) && p[1] == (((v >> 5) & 0x3F) << 2) && p[2] == ((v & 0x1F) << 3);
        lowBits += (p[0] & 7) | (p[1] & 3) | (p[2] & 7);
    }
    EXPECT_EQ(0u, lowBits);
    EXPECT_GT(same, (size_t)800 * 480 * 95 / 100) << "the capture is not the screen";

    // The status dialog, as the unit reports it: drawn once the capture is
    // saved, then taken down on its own. Gone, it leaves the middle of the
    // screen near what it was before (the capture's waypoint may stand there
    // now).
    EXPECT_TRUE(run.WaitForOutputAfter(from, "status dialog drawn", 20000)) << "no dialog over the screen";
    EXPECT_TRUE(run.WaitForOutputAfter(from, "status dialog taken down", 20000)) << "the dialog stayed";
    size_t left = 0;
    EXPECT_TRUE(Poll([&] { return (left = MiddleDiffers(unit.ShownPage(), before)) < 1000; }, 20000))
        << "the dialog is still on the screen (" << left << " pixels of the middle changed)";

    from = run.Output().size();
    apptest::CardOut(dev, tsupport::RemoveTree);
    EXPECT_TRUE(run.WaitForOutputAfter(from, "CSD0 to FALSE", 20000));
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// The import question of a card pulled before it is answered ends with the
// card: a key reaches the unit again rather than the question.
TEST_F(CardScenario, PulledCardEndsItsImportQuestion)
{
    ASSERT_EQ(0, mkdir((card + "/TARROW").c_str(), 0755));
    std::ofstream(card + "/TARROW/DATA.CWR") << "x";

    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    apptest::Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // MENU pressed: the mailbox the keyboard task gives it to, as it logs.
    auto menuGoesTo = [&] {
        const size_t mark = run.Output().size();
        unit.Press(DKEY_MENU);
        const std::string line = "key MENU down, mailbox ";
        if (!run.WaitForOutputAfter(mark, line, 10000))
            return -1;
        return atoi(run.Output().c_str() + run.Output().find(line, mark) + line.size());
    };
    apptest::CardIn(dev);
    ASSERT_TRUE(run.WaitForOutput("holds navigation data; import offered", 20000));
    // A key to the question changes nothing: MENU is no answer.
    ASSERT_TRUE(Poll([&] { return menuGoesTo() == (int)M_MESSAGEBOX; }, 20000)) << "the question never took the keys";

    const size_t from = run.Output().size();
    apptest::CardOut(dev, tsupport::RemoveTree);
    ASSERT_TRUE(run.WaitForOutputAfter(from, "CSD0 to FALSE", 20000));
    int to = -1;
    EXPECT_TRUE(Poll(
        [&] {
            to = menuGoesTo();
            return to >= 0 && to != (int)M_MESSAGEBOX;
        },
        20000))
        << "the question still holds the keys";
    run.Signal(SIGTERM);
    EXPECT_EQ(2, run.Wait(10000).status);
    unit.CloseKeypad();
}

// A card an export was cut on after its previous set went aside shows no
// navigation file; it is offered all the same, the export settled first.
TEST_F(CardScenario, CardOfAnExportCutShortIsSettledAndOffered)
{
    for (const char* folder : {"/TARROW", "/TARROW/.old", "/TARROW/.new"})
        ASSERT_EQ(0, mkdir((card + folder).c_str(), 0755)) << folder;
    std::ofstream(card + "/TARROW/.old/DATA.CWR") << "x";
    std::ofstream(card + "/TARROW/.new/DATA.CWR") << "y";

    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    apptest::CardIn(dev);
    EXPECT_TRUE(run.WaitForOutput("holds navigation data; import offered", 20000));
    EXPECT_TRUE(Exists(card + "/TARROW/DATA.CWR"));
    EXPECT_FALSE(Exists(card + "/TARROW/.old"));
    run.Signal(SIGTERM);
    EXPECT_EQ(2, run.Wait(10000).status);
}

// A card whose chart, lake, fishing and navigation folders are links to
// folders elsewhere holds none of them: the unit looks it over without
// opening anything behind the links, and finds no chart on it.
TEST_F(CardScenario, FoldersLinkedOffTheCardAreNeitherOpenedNorUsed)
{
    const std::string outside = root + "/outside";
    const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/cardkinds.py ";
    for (const char* kind : {"rudirara", "fishing", "navdata"})
        ASSERT_EQ(0, system((py + kind + " " + outside + "/" + kind).c_str())) << kind;
    const struct {
        const char* kind;
        const char* folder;
    } links[] = {{"rudirara", "RUDIRARA"}, {"fishing", "Shoalbk"}, {"fishing", "lakes"}, {"navdata", "TARROW"}};
    for (const auto& l : links)
        ASSERT_EQ(0, symlink((outside + "/" + l.kind + "/" + l.folder).c_str(), (card + "/" + l.folder).c_str()));
    tsupport::TreeWatch watch(outside);
    ASSERT_TRUE(watch.Valid());

    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    apptest::Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("update CSL0 ", 30000)); // the slots at start
    const size_t from = run.Output().size();
    apptest::CardIn(dev);
    // The card's presence is published after this line: every task's look
    // at the card comes after it.
    ASSERT_TRUE(run.WaitForOutputAfter(from, "card remounted", 20000));
    const size_t mounted = run.Output().find("card remounted", from);
    ASSERT_TRUE(run.WaitForOutputAfter(mounted, "CBMI to 0, CSD0 to TRUE", 20000));
    ASSERT_TRUE(run.WaitForOutputAfter(mounted, "update CSL0 ", 20000));
    EXPECT_NE(std::string::npos, run.Output().find("update CSL0 -1, CSL1 -1", mounted)) << "taken for a chart card";
    ASSERT_TRUE(run.WaitForOutputAfter(mounted, "3D charts", 20000));
    EXPECT_NE(std::string::npos, run.Output().find(" 0 3D charts", mounted));
    EXPECT_EQ(std::string::npos, run.Output().find("import offered", from));
    run.Signal(SIGTERM);
    EXPECT_EQ(2, run.Wait(10000).status);
    // All the unit did is done: nothing behind the links was opened.
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    unit.CloseKeypad();
}

} // namespace

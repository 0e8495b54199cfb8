// Card export and import of the navigation store, and the record stream.
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_data_internal.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navstore_set.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_mount.h"
#include "platform/u_file.h"
#include "support/t_tree_watch.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

namespace {

std::string s_note;
std::vector<std::string> s_notes; // every note, in order
std::string s_wideNote; // the note as wide text, up to its 16-bit zero
void Note(const char* t)
{
    s_note = t;
    s_notes.push_back(t);
    s_wideNote.clear();
    for (size_t i = 0; U_WSTRING_bIsUnicodeLanguage() && i + 1 < 256 && (t[i] != 0 || t[i + 1] != 0); i += 2)
        s_wideNote += std::string(t + i, 2);
}

// A set of the unit's own and what an empty store takes in from it.
struct CardSet {
    std::string files;                 // a folder holding its files
    std::string store;                 // a copy of the store's flash holding what it brings in
    std::multiset<std::string> brings; // the store's content once it is brought in
    std::string note;                  // the note of its import
};

class ExchangeTest : public NavSetTest {
protected:
    std::string devroot, card;
    void SetUp() override
    {
        NavSetTest::SetUp();
        T_NAV_SERVICES svc{};
        svc.pfnSetNavUIRawNote = Note;
        T_NAV_vSetServices(&svc);
        devroot = tsupport::MakeTempDir("exchange");
        setenv("TARROW_DEVROOT", devroot.c_str(), 1);
        card = devroot + "/mnt/mmc0";
        mkdir((devroot + "/mnt").c_str(), 0777);
        mkdir(card.c_str(), 0777);
        T_NAV_DATA_vImportFromMMC(0);
        s_note.clear();
        s_notes.clear();
    }
    void TearDown() override
    {
        tnavdata::g_pfnCardStep = NULL;
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(devroot);
        NavSetTest::TearDown();
    }
    std::string Folder() const { return card + "/TARROW"; }
    static std::multiset<std::string> Content() { return NavSetTest::Content(true); }
    // The card folder as the copy from holds it.
    void PutCard(const std::string& from)
    {
        tsupport::RemoveTree(Folder());
        std::filesystem::copy(from, Folder(), std::filesystem::copy_options::recursive);
    }
    // The store's flash as the copy from holds it, read again.
    void PutStore(const std::string& from)
    {
        tsupport::RemoveTree(root);
        std::filesystem::copy(from, root, std::filesystem::copy_options::recursive);
        Restart();
    }
    // A previous set on the card, a store that holds more (the next set),
    // and the card folder as an export of the next set cut at each of its
    // steps left it.
    struct ExportCuts {
        std::map<std::string, std::string> before, after; // the card folder with each set
        std::multiset<std::string> next;                  // the store's content with the next set
        std::string saved;                                // a copy of the card folder with the previous set
        std::vector<std::string> states;                  // a copy of the card folder for each step cut
    };
    void CutEveryStep(ExportCuts* pCuts);
    CardSet MakeSet(const std::string& tag, U32 waypoints, U32 tracks, bool groups);
    void PlaceSet(const CardSet& set, const std::string& under, bool (*pick)(const std::string&), bool renamed = false);
    // The steps of an export of the store, run once onto the card as it is.
    U32 CountExportSteps();
    // The card folder as an export of the store cut at each of its steps
    // left it, starting each time from the copy saved: a copy per step.
    void CutExportAtEachStep(const std::string& saved, U32 steps, std::vector<std::string>* pStates);
    void WriteCard(const char* name, const std::vector<U8>& bytes)
    {
        mkdir(Folder().c_str(), 0777);
        Write(Folder() + "/" + name, bytes);
    }
};

} // namespace

TEST_F(ExchangeTest, EveryGroupAnImportMakesMovesTheGroupNameCounterOn)
{
    static int s_counted = 0;
    s_counted = 0;
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnUpdateGroupNameCounter = [] { s_counted++; };
    T_NAV_vSetServices(&svc);
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1, T_NAV_DATA_sGetImportCounts().nGroups);
    EXPECT_EQ(1, s_counted);
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1, s_counted) << "a group already there is not made again";
}

TEST_F(ExchangeTest, RoundTripRestoresEveryRecordAndSecondImportAddsNothing)
{
    Fill();
    const auto before = Content();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ("Nav data successfully exported to MMC/SD card.", s_note);
    EXPECT_TRUE(Exists(Folder() + "/DATA.CWR"));
    EXPECT_EQ(NAV_REC_TRACK_BYTES, Read(Folder() + "/000.CT").size());
    EXPECT_EQ(NAV_REC_TRACK_BYTES, Read(Folder() + "/001.CT").size());
    EXPECT_FALSE(Exists(Folder() + "/.new"));

    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    ASSERT_NE(before, Content());
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(before, Content());
    NAV_IMPORT_COUNTS n = T_NAV_DATA_sGetImportCounts();
    EXPECT_EQ(2, n.nTracks);
    EXPECT_EQ(5, n.nWaypoints);
    EXPECT_EQ(1, n.nRoutes);
    EXPECT_EQ(1, n.nGroups);
    EXPECT_FALSE(n.bOutOfMemory);
    EXPECT_EQ("Loaded 2 tracks, 5 waypoints 1 routes and 1 groups.", s_note);

    // The tree came back: the sub-group holds its waypoint, route and track.
    U16 gid = NAV_ID_NONE;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS && gid == NAV_ID_NONE; s++) {
        const GROUP_HEADER* g = reinterpret_cast<const GROUP_HEADER*>(T_NAV_pGetWaypoint(s));
        if (g->u8Status == WPT_STATUS_GROUP_HEADER && strcmp(g->sName, "Fishing") == 0)
            gid = (U16)(NAV_ID_GROUP_BASE + s);
    }
    ASSERT_NE(NAV_ID_NONE, gid);
    WAYPOINT c = Wpt("CHARLIE", 30000, -40000);
    EXPECT_NE(NAV_ID_NONE, T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, &c, gid));
    EXPECT_EQ(NAV_ID_NONE, T_NAV_u16FindInGroup(FIND_WAYPOINT_IN_GROUP, &c, Root()));

    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(before, Content());
    EXPECT_EQ("No new nav data found.", s_note);
}

// The import keeps its flash writes back and writes them together: after a
// restart, flash must hold exactly what the import left in memory.
TEST_F(ExchangeTest, ImportedStoreReadsBackFromFlashAsLeft)
{
    const U32 failures = T_NAV_NVRAM_u32GetWriteFailures(); // earlier tests' count
    Fill();
    for (U32 i = 0; i < 200; i++) {
        char name[12];
        snprintf(name, sizeof name, "M%03u", i);
        ASSERT_NE(NAV_ID_NONE, AddLinked(Wpt(name, (S32)i * 1000, -(S32)i * 700)));
    }
    const auto before = Content();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_DATA_vDoImportFromMMC();
    ASSERT_EQ(before, Content());
    EXPECT_EQ(205, T_NAV_DATA_sGetImportCounts().nWaypoints);

    std::vector<WAYPOINT> slots(NAV_MAX_WAYPOINTS);
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        slots[s] = *T_NAV_pGetWaypoint(s);
    Restart();
    U32 differ = 0;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        differ += memcmp(&slots[s], T_NAV_pGetWaypoint(s), sizeof(WAYPOINT)) != 0;
    EXPECT_EQ(0u, differ);
    EXPECT_EQ(before, Content());
    EXPECT_EQ(failures, T_NAV_NVRAM_u32GetWriteFailures());
    for (const auto& e : std::filesystem::directory_iterator(std::string(T_NAV_NVRAM_pGetRoot()) + "/wpts"))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();

    // A second import after the restart still finds everything there.
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ("No new nav data found.", s_note);
}

TEST_F(ExchangeTest, ExportKeepsDotFilesAndReplacesTheRest)
{
    mkdir(Folder().c_str(), 0777);
    Write(Folder() + "/.hidden", {1});
    Write(Folder() + "/OLD.CT", {2});
    AddLinked(Wpt("ONE", 1, 2));
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_TRUE(Exists(Folder() + "/.hidden"));
    EXPECT_FALSE(Exists(Folder() + "/OLD.CT"));
    // No tracks: the data file alone.
    EXPECT_FALSE(Exists(Folder() + "/000.CT"));
    EXPECT_TRUE(Exists(Folder() + "/DATA.CWR"));
}

TEST_F(ExchangeTest, FailedExportReportsFailureAndKeepsThePreviousExport)
{
    AddLinked(Wpt("ONE", 1, 2));
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const auto old = Read(Folder() + "/DATA.CWR");
    AddLinked(Wpt("TWO", 3, 4));
    // Nowhere to write the new files aside.
    Write(Folder() + "/.new", {0});
    EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ("Export to MMC/SD card failed.", s_note);
    EXPECT_EQ(old, Read(Folder() + "/DATA.CWR"));

    // No card at all.
    tsupport::RemoveTree(card);
    EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ("Export to MMC/SD card failed.", s_note);
}

namespace {

// What a folder holds below it, entry by entry and never through a link: a
// file by its size and a hash of its bytes, a folder as "/", a link as
// "-> " and what it names.
std::map<std::string, std::string> Entries(const std::string& dir)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), dir).string();
        if (it->is_symlink()) {
            out[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "/";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out[rel] = std::to_string(b.size()) + " " + std::to_string(std::hash<std::string>()(b));
        }
    }
    return out;
}

// The entries of a card folder an import settled, but for the staging it
// leaves for the next export to clear.
std::map<std::string, std::string> Settled(const std::string& dir)
{
    auto out = Entries(dir);
    std::erase_if(out, [](const auto& e) { return e.first.rfind(".new", 0) == 0; });
    return out;
}

std::string g_failOp, g_failName;
bool FailOne(const char* op, const char* name) { return !(g_failOp == op && g_failName == name); }

} // namespace

// The export replaces the set it wrote before, and only once the new set is
// complete: whatever step before its commit fails, the previous set stays as
// it was, the failure is told, and nothing else the card folder holds is
// touched.
TEST_F(ExchangeTest, ExportReplacesOnlyItsOwnSetAndOnlyOnceTheNewOneIsIn)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    // Beside the set: a folder with a file, a file of another kind, a hidden
    // file, and a track file no longer in the store (of the set by its name).
    mkdir((Folder() + "/KEEP").c_str(), 0777);
    Write(Folder() + "/KEEP/NOTES.TXT", {1, 2});
    Write(Folder() + "/README.TXT", {3});
    Write(Folder() + "/.hidden", {4});
    Write(Folder() + "/OLD.CT", {5});
    const std::string outside = devroot + "/outside";
    mkdir(outside.c_str(), 0777);
    Write(outside + "/002.CT", {6});
    // The next set has a new track file and another data file.
    AddLinked(Wpt("LATER", 5, 5));
    ASSERT_EQ(2, T_NAV_nAddTrack(MakeTrack(5000, 7), 1300000900, "COVE", FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(2)));

    struct Case {
        const char* what;
        std::function<void()> put, take; // something in the way, and away again
        const char* op;                  // the step that fails, if any
        const char* name;
    } cases[] = {
        {"a file of the previous set that cannot be moved aside", [] {}, [] {}, "aside", "DATA.CWR"},
        {"a track of the previous set that cannot be moved aside", [] {}, [] {}, "aside", "001.CT"},
        {"the previous set not put aside as a whole", [] {}, [] {}, "commit", ".new"},
        {"a folder where a new file goes",
         [&] {
             mkdir((Folder() + "/002.CT").c_str(), 0777);
             Write(Folder() + "/002.CT/X", {7});
         },
         [&] { tsupport::RemoveTree(Folder() + "/002.CT"); }, "", ""},
        {"a link where a new file goes",
         [&] { ASSERT_EQ(0, symlink((outside + "/002.CT").c_str(), (Folder() + "/002.CT").c_str())); },
         [&] { unlink((Folder() + "/002.CT").c_str()); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.put();
        const auto before = Entries(Folder());
        g_failOp = c.op;
        g_failName = c.name;
        tnavdata::g_pfnCardStep = FailOne;
        s_note.clear();
        EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
        tnavdata::g_pfnCardStep = NULL;
        EXPECT_EQ("Export to MMC/SD card failed.", s_note);
        EXPECT_EQ(before, Entries(Folder()));
        EXPECT_EQ((std::vector<U8>{6}), Read(outside + "/002.CT"));
        c.take();
    }

    const auto before = Entries(Folder());
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ("Nav data successfully exported to MMC/SD card.", s_note);
    auto after = Entries(Folder());
    for (const char* kept : {"KEEP", "KEEP/NOTES.TXT", "README.TXT", ".hidden"})
        EXPECT_EQ(before.at(kept), after[kept]) << kept;
    EXPECT_EQ(0u, after.count("OLD.CT"));
    for (const char* set : {"DATA.CWR", "000.CT", "001.CT", "002.CT"})
        EXPECT_EQ(1u, after.count(set)) << set;
    EXPECT_NE(before.at("DATA.CWR"), after["DATA.CWR"]);
    EXPECT_EQ(8u, after.size()) << "nothing of the export's own is left";
    const auto content = Content();
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_TRUE(content == Content());
}

namespace {
// The card steps of an export, in order; the one numbered g_failStep fails.
std::vector<std::string> g_steps;
size_t g_failStep = 0;
bool RecordOrFail(const char* op, const char* name)
{
    g_steps.push_back(std::string(op) + " " + name);
    return g_steps.size() != g_failStep;
}
// An export of the store whose card step numbered failing fails (none for
// 0), its steps left in g_steps and its note in s_note.
bool ExportFailingAt(size_t failing)
{
    g_steps.clear();
    g_failStep = failing;
    tnavdata::g_pfnCardStep = RecordOrFail;
    s_note.clear();
    const bool done = T_NAV_DATA_bExportAllTracksWaypointsRoutes();
    tnavdata::g_pfnCardStep = NULL;
    return done;
}
} // namespace

// Once its new set is committed (".new" renamed ".ready") an export has
// succeeded: whichever step after it fails, the export says so, the card
// holds the new set for an import, and the next import or export puts it
// fully in place.
TEST_F(ExchangeTest, ExportWhoseStepFailsAfterItsCommitSucceedsWithTheNewSet)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    Write(Folder() + "/OLD.CT", {5});
    const std::string saved = devroot + "/saved";
    std::filesystem::copy(Folder(), saved, std::filesystem::copy_options::recursive);
    AddLinked(Wpt("LATER", 5, 5));
    ASSERT_EQ(2, T_NAV_nAddTrack(MakeTrack(5000, 7), 1300000900, "COVE", FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(2)));
    const auto content = Content();
    const std::string store = devroot + "/store";
    std::filesystem::copy(root, store, std::filesystem::copy_options::recursive);

    ASSERT_TRUE(ExportFailingAt(0));
    const std::vector<std::string> steps = g_steps;
    const auto after = Entries(Folder());
    const size_t commit = std::find(steps.begin(), steps.end(), "commit .new") - steps.begin();
    ASSERT_LT(commit + 5, steps.size()) << "the new files moved in, the previous set removed";

    for (size_t failing = commit + 2; failing <= steps.size(); failing++) {
        SCOPED_TRACE(steps[failing - 1] + " fails");
        for (bool byImport : {true, false}) {
            PutCard(saved);
            EXPECT_TRUE(ExportFailingAt(failing));
            EXPECT_EQ("Nav data successfully exported to MMC/SD card.", s_note);
            if (byImport) {
                T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
                T_NAV_DATA_vDoImportFromMMC();
                EXPECT_FALSE(T_NAV_DATA_sGetImportCounts().bReadFailed);
                EXPECT_TRUE(content == Content()) << "the import did not read the new set";
                PutStore(store);
                EXPECT_EQ(after, Entries(Folder())) << "the import settled the card";
            } else {
                EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
                EXPECT_EQ(after, Entries(Folder())) << "the next export settled the card";
            }
        }
    }
}

// Links the card holds where the export keeps its own folders are refused:
// nothing they name is listed, emptied or written, the unit's own waypoint
// files included, and the previous set stays.
TEST_F(ExchangeTest, ExportRefusesLinksAtItsOwnFolders)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    AddLinked(Wpt("LATER", 5, 5));
    const auto content = Content();
    const std::string outside = devroot + "/outside";
    mkdir(outside.c_str(), 0777);
    Write(outside + "/DATA.CWR", {1});
    Write(outside + "/000.CT", {2});
    const std::string waypoints = root + "/wpts";
    struct Case {
        const char* name;
        std::string target;
    } cases[] = {{".new", waypoints}, {".new", outside}, {".old", outside}, {".ready", outside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
        const auto card = Entries(Folder()), there = Entries(c.target);
        ASSERT_FALSE(there.empty());
        const std::string link = Folder() + "/" + c.name;
        ASSERT_EQ(0, symlink(c.target.c_str(), link.c_str()));
        tsupport::TreeWatch watch(c.target);
        ASSERT_TRUE(watch.Valid());
        EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
        EXPECT_EQ("Export to MMC/SD card failed.", s_note);
        EXPECT_EQ(std::vector<std::string>{}, watch.Opened());
        EXPECT_EQ(there, Entries(c.target));
        unlink(link.c_str());
        EXPECT_EQ(card, Entries(Folder()));
    }
    Restart();
    EXPECT_TRUE(content == Content());
}

namespace {
// Counts the card steps of an export; the one that brings the count to 0
// ends the process there, as a power loss would.
U32 g_cardStepsLeft = 0, g_cardSteps = 0;
bool CountOrStop(const char*, const char*)
{
    g_cardSteps++;
    if (g_cardStepsLeft != 0 && --g_cardStepsLeft == 0)
        raise(SIGKILL);
    return true;
}

void ExchangeTest::CutEveryStep(ExportCuts* pCuts)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    Write(Folder() + "/OLD.CT", {5});
    Write(Folder() + "/README.TXT", {3});
    pCuts->before = Entries(Folder());
    pCuts->saved = devroot + "/saved";
    std::filesystem::copy(Folder(), pCuts->saved, std::filesystem::copy_options::recursive);
    AddLinked(Wpt("LATER", 5, 5));
    ASSERT_EQ(2, T_NAV_nAddTrack(MakeTrack(5000, 7), 1300000900, "COVE", FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(2)));
    pCuts->next = Content();

    const U32 steps = CountExportSteps();
    pCuts->after = Entries(Folder());
    ASSERT_NE(pCuts->before, pCuts->after);
    ASSERT_GT(steps, 10u) << "folders made, the previous set aside, the new one in, the previous one removed";
    CutExportAtEachStep(pCuts->saved, steps, &pCuts->states);
}

U32 ExchangeTest::CountExportSteps()
{
    g_cardSteps = 0;
    g_cardStepsLeft = 0;
    tnavdata::g_pfnCardStep = CountOrStop;
    EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    tnavdata::g_pfnCardStep = NULL;
    return g_cardSteps;
}

void ExchangeTest::CutExportAtEachStep(const std::string& saved, U32 steps, std::vector<std::string>* pStates)
{
    for (U32 cut = 1; cut <= steps; cut++) {
        SCOPED_TRACE("cut at step " + std::to_string(cut));
        PutCard(saved);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_cardStepsLeft = cut;
            tnavdata::g_pfnCardStep = CountOrStop;
            T_NAV_DATA_bExportAllTracksWaypointsRoutes();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        pStates->push_back(devroot + "/cut" + std::to_string(pStates->size() + 1));
        std::filesystem::copy(Folder(), pStates->back(), std::filesystem::copy_options::recursive);
    }
}

} // namespace

// Stopped at any step of putting its set in place, an export leaves the card
// folder to the next import as the previous set whole or the new one whole;
// the import settles it before reading.
TEST_F(ExchangeTest, ExportCutAtAnyStepLeavesThePreviousSetOrTheNewOne)
{
    ExportCuts cuts;
    CutEveryStep(&cuts);
    ASSERT_FALSE(HasFatalFailure());
    bool sawNew = false;
    for (size_t k = 0; k < cuts.states.size(); k++) {
        SCOPED_TRACE("cut at step " + std::to_string(k + 1));
        PutCard(cuts.states[k]);
        T_NAV_DATA_vDoImportFromMMC();
        EXPECT_FALSE(T_NAV_DATA_sGetImportCounts().bReadFailed);
        EXPECT_TRUE(cuts.next == Content()) << "the store already held either set";
        const auto got = Settled(Folder());
        const bool isOld = got == cuts.before, isNew = got == cuts.after;
        EXPECT_TRUE(isOld || isNew);
        EXPECT_FALSE(sawNew && isOld) << "once the new set counts as in, it stays in";
        sawNew = sawNew || isNew;
        // The next export starts from what was settled.
        EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
        EXPECT_EQ(cuts.after, Entries(Folder()));
    }
    EXPECT_TRUE(sawNew);
}

namespace {

// The card of the test mounted write-protected while in scope, as the card
// task mounts a card whose switch is set.
class WriteProtectedCard {
public:
    WriteProtectedCard(const std::string& card, const std::string& device) : m_card(card), m_device(device)
    {
        m_mounted = rename(card.c_str(), device.c_str()) == 0 && mkdir(card.c_str(), 0755) == 0 &&
                    P_MOUNT_nMount(device.c_str(), card.c_str(), "vfat", MS_RDONLY, "") == 0;
    }
    ~WriteProtectedCard()
    {
        P_MOUNT_nUmount(m_card.c_str());
        rmdir(m_card.c_str());
        rename(m_device.c_str(), m_card.c_str());
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_card, m_device;
    bool m_mounted = false;
};

// Lets the first g_stepsAllowed card steps through and refuses every one
// after them.
U32 g_stepsTaken = 0, g_stepsAllowed = 1;
bool FirstStepsOnly(const char*, const char*) { return ++g_stepsTaken <= g_stepsAllowed; }

} // namespace

// A card an export left at any of its steps is offered for import when it
// comes in, and the import brings in one whole set: the one the export
// settles to on a card that can be written, the same one read where it
// stands on a write-protected card (which is not written), and the same
// when settling stops after its first step (the next import settles it).
TEST_F(ExchangeTest, CardOfAnExportCutAtAnyStepIsOfferedAndBringsInOneWholeSet)
{
    ExportCuts cuts;
    CutEveryStep(&cuts);
    ASSERT_FALSE(HasFatalFailure());
    // What an empty store takes in from each set.
    const std::string previous = "Loaded 2 tracks, 5 waypoints 1 routes and 1 groups.",
                      next = "Loaded 3 tracks, 6 waypoints 1 routes and 1 groups.";
    enum Mode { kWritable, kWriteProtected, kSettlingStops };
    const char* const modeNames[] = {"a card that can be written", "a write-protected card",
                                     "settling that stops after its first step"};
    bool sawNew = false;
    for (size_t k = 0; k < cuts.states.size(); k++) {
        bool isNew = false; // the set the card that can be written brought
        for (Mode m : {kWritable, kWriteProtected, kSettlingStops}) {
            SCOPED_TRACE("cut at step " + std::to_string(k + 1) + ", " + modeNames[m]);
            PutCard(cuts.states[k]);
            const auto cut = Entries(Folder());
            std::optional<WriteProtectedCard> protect;
            if (m == kWriteProtected) {
                protect.emplace(card, devroot + "/protected");
                ASSERT_TRUE(protect->Mounted());
            }
            g_stepsTaken = 0;
            g_stepsAllowed = 1;
            tnavdata::g_pfnCardStep = m == kSettlingStops ? FirstStepsOnly : NULL;
            EXPECT_TRUE(T_NAV_DATA_bCardHasNavData(0)) << "no import offered";
            T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
            s_notes.clear();
            T_NAV_DATA_vDoImportFromMMC();
            tnavdata::g_pfnCardStep = NULL;
            ASSERT_FALSE(s_notes.empty());
            const std::string& got = s_notes.front();
            EXPECT_TRUE(got == previous || got == next) << got;
            if (m == kWritable) {
                isNew = got == next;
            } else {
                EXPECT_EQ(isNew, got == next) << "not the set the export settles to";
            }
            if (m == kWriteProtected) {
                EXPECT_EQ(cut, Entries(Folder())) << "the write-protected card was written";
            }
            protect.reset();
            if (m == kSettlingStops) {
                T_NAV_DATA_bCardHasNavData(0);
                EXPECT_EQ(isNew ? cuts.after : cuts.before, Settled(Folder())) << "not settled by the next import";
            }
        }
        EXPECT_FALSE(sawNew && !isNew) << "once the new set counts as in, it stays in";
        sawNew = sawNew || isNew;
    }
    EXPECT_TRUE(sawNew);
}

// A link or a plain file at a name the export keeps for its own folders is
// not the export's: the import passes it over with a log line, offers and
// reads the set beside it, opens nothing a link names, and leaves it there.
TEST_F(ExchangeTest, LeftoverThatIsNoFolderIsPassedOverByTheImport)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const auto content = Content();
    const std::string outside = devroot + "/outside";
    mkdir(outside.c_str(), 0777);
    Write(outside + "/DATA.CWR", SlotRecord(1, Wpt("OFFCARD", 2, 2)));
    struct Case {
        const char* name;
        bool link; // else a plain file
    } cases[] = {{".old", true}, {".ready", true}, {".old", false}, {".ready", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.link ? " a link" : " a plain file"));
        const std::string at = Folder() + "/" + c.name;
        if (c.link)
            ASSERT_EQ(0, symlink(outside.c_str(), at.c_str()));
        else
            Write(at, {1});
        const auto cardBefore = Entries(Folder());
        tsupport::TreeWatch watch(outside);
        ASSERT_TRUE(watch.Valid());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(T_NAV_DATA_bCardHasNavData(0)) << "no import offered";
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        T_NAV_DATA_vDoImportFromMMC();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(T_NAV_DATA_sGetImportCounts().bReadFailed) << s_note;
        EXPECT_TRUE(content == Content());
        EXPECT_NE(std::string::npos, log.find(std::string(c.name) + " in the card folder is no folder of the export"))
            << log;
        EXPECT_EQ(std::vector<std::string>{}, watch.Opened());
        EXPECT_EQ(cardBefore, Entries(Folder()));
        unlink(at.c_str());
    }
}

namespace {

bool DataFile(const std::string& name) { return U_FILE_bCheckExtension(name.c_str(), "CWR"); }
bool TrackFile(const std::string& name) { return !DataFile(name); }
bool AnyFile(const std::string&) { return true; }
bool NoFile(const std::string&) { return false; }
// The track of x (two tracks) that y (one) has no file for.
bool TrackNotInY(const std::string& name) { return name == "001.CT"; }

} // namespace

// The sets of a card layout: one exported alone (tag names its waypoints,
// route and tracks), with its route in a sub-group, or flat (slot and route
// records only, as a program on a PC may write them). Every set numbers its
// slots from the same start, so records of two read as one show.
CardSet ExchangeTest::MakeSet(const std::string& tag, U32 waypoints, U32 tracks, bool groups)
{
    CardSet set;
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    tsupport::RemoveTree(Folder());
    std::vector<U16> points;
    for (U32 i = 0; i < waypoints; i++)
        points.push_back(AddLinked(Wpt((tag + std::to_string(i)).c_str(), (S32)(1000 * i), (S32)(77 * i))));
    const U16 route = AddRoute(Rte((tag + "R").c_str(), points));
    U16 home = Root();
    if (groups) {
        GROUP_HEADER g;
        memset(&g, 0, sizeof g);
        g.u8Status = WPT_STATUS_GROUP_HEADER;
        g.u32DateTime = 1400000000;
        snprintf(g.sName, sizeof g.sName, "%sG", tag.c_str());
        g.u16ParentIndex = Root();
        g.u16FirstBodyIndex = NAV_ID_NONE;
        home = T_NAV_GROUP_DATA_nNewGroup(&g);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), home));
    }
    EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(home, (U16)(NAV_ID_ROUTE_BASE + route)));
    for (U32 t = 0; t < tracks; t++) {
        const U16 at = T_NAV_nAddTrack(MakeTrack((S32)(t * 7000), 3 + t), 1300000000 + t, (tag + "T").c_str(), FALSE);
        EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(at)));
    }
    EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    if (!groups) {
        std::vector<U8> flat;
        for (U16 p : points)
            flat = Cat({flat, SlotRecord(p, *T_NAV_pGetWaypoint(p))});
        Write(Folder() + "/DATA.CWR", Cat({flat, RouteRecord(route, *T_NAV_pGetRoute(route))}));
    }
    const std::string name = tag + (groups ? "-groups" : "-flat");
    set.files = devroot + "/set" + name;
    std::filesystem::copy(Folder(), set.files, std::filesystem::copy_options::recursive);
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    s_notes.clear();
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1u, s_notes.size());
    set.note = s_notes.empty() ? "" : s_notes.front();
    set.brings = Content();
    set.store = devroot + "/store" + name;
    std::filesystem::copy(root, set.store, std::filesystem::copy_options::recursive);
    tsupport::RemoveTree(Folder());
    return set;
}

// The files of a set that pick chooses, put in the card folder below under
// ("" for the view), each under its own name or (renamed) one no set of
// the unit uses.
void ExchangeTest::PlaceSet(const CardSet& set, const std::string& under, bool (*pick)(const std::string&),
                            bool renamed)
{
    const std::string to = Folder() + under;
    std::filesystem::create_directories(to);
    for (const auto& e : std::filesystem::directory_iterator(set.files)) {
        const std::string name = e.path().filename().string();
        if (pick(name))
            std::filesystem::copy_file(e.path(), to + "/" + (!renamed ? name : DataFile(name) ? "X.CWR" : "1" + name));
    }
}

// A card holding, besides the set in view, another set in the folders the
// export keeps for itself (as when a set is copied into the card folder on
// a PC, where those are hidden, onto a card an export was cut on), or two
// data files in view. Put in, then the import and an export: where the
// export's folders complete the set in view they are settled or read with
// it; anything else is never read, moved or removed by putting the card in
// or by the import, which reads the set in view alone (refused with two
// data files in view); the export that follows replaces it all. The same
// on a write-protected card, which is never written. Settling stopped after
// any of its steps leaves the same set to read.
TEST_F(ExchangeTest, CardWithAnotherSetInTheExportsFoldersIsReadAsTheSetInViewAlone)
{
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    const auto empty = Content();
    for (bool groups : {true, false}) {
        const CardSet x = MakeSet("XS", 4, 2, groups), y = MakeSet("YS", 2, 1, groups);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(x.brings, y.brings);
        PlaceSet(y, "", AnyFile);
        const auto yAlone = Entries(Folder());
        ASSERT_EQ(2u, yAlone.size()) << "DATA.CWR and 000.CT";
        enum Outcome { kUntouched, kSettled, kRefused };
        struct Place {
            const CardSet& set;
            const char* under;
            bool (*pick)(const std::string&);
            bool renamed = false;
        };
        const struct Case {
            const char* what;
            std::vector<Place> card;
            Outcome outcome; // on a card that can be written
        } cases[] = {
            {"x in .old", {{y, "", AnyFile}, {x, "/.old", AnyFile}}, kUntouched},
            {"x in .ready", {{y, "", AnyFile}, {x, "/.ready", AnyFile}}, kUntouched},
            {"x in .old, an empty .ready",
             {{y, "", AnyFile}, {x, "/.old", AnyFile}, {x, "/.ready", NoFile}},
             kUntouched},
            {"x in .old, no name in common", {{y, "", AnyFile}, {x, "/.old", AnyFile, true}}, kUntouched},
            {"x in .ready, no name in common", {{y, "", AnyFile}, {x, "/.ready", AnyFile, true}}, kUntouched},
            {"x in .old, no name in common, an empty .ready",
             {{y, "", AnyFile}, {x, "/.old", AnyFile, true}, {x, "/.ready", NoFile}},
             kUntouched},
            {"a track of x in .ready", {{y, "", AnyFile}, {x, "/.ready", TrackNotInY}}, kUntouched},
            {"a track of x in .old", {{y, "", AnyFile}, {x, "/.old", TrackNotInY}}, kUntouched},
            {"x in view, no name in common", {{y, "", AnyFile}, {x, "", AnyFile, true}}, kRefused},
            // An export's own cut states: y's files in view and in its folders.
            {"y's tracks in .old", {{y, "", DataFile}, {y, "/.old", TrackFile}, {y, "/.new", NoFile}}, kSettled},
            {"y's data file in .ready, x in .old",
             {{y, "", TrackFile}, {y, "/.ready", DataFile}, {x, "/.old", AnyFile}},
             kSettled},
            {"y in .ready, x in .old", {{y, "/.ready", AnyFile}, {x, "/.old", AnyFile}}, kSettled},
            // The previous build settled the committed set in any order.
            {"y's tracks in .ready, x in .old",
             {{y, "", DataFile}, {y, "/.ready", TrackFile}, {x, "/.old", AnyFile}},
             kSettled},
        };
        for (const Case& c : cases) {
            for (bool writable : {true, false}) {
                SCOPED_TRACE(std::string(groups ? "sets with groups, " : "flat sets, ") + c.what +
                             (writable ? ", a card that can be written" : ", a write-protected card"));
                tsupport::RemoveTree(Folder());
                for (const Place& p : c.card)
                    PlaceSet(p.set, p.under, p.pick, p.renamed);
                const auto laid = Entries(Folder());
                const auto expected = writable && c.outcome == kSettled ? yAlone : laid;
                // The staging a settled card keeps is the next export's to clear.
                const auto seen = [&] {
                    return writable && c.outcome == kSettled ? Settled(Folder()) : Entries(Folder());
                };
                std::optional<WriteProtectedCard> protect;
                if (!writable) {
                    protect.emplace(card, devroot + "/protected");
                    ASSERT_TRUE(protect->Mounted());
                }
                EXPECT_TRUE(T_NAV_DATA_bCardHasNavData(0)) << "no import offered";
                EXPECT_EQ(expected, seen()) << "put in";
                T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
                s_notes.clear();
                T_NAV_DATA_vDoImportFromMMC();
                ASSERT_EQ(1u, s_notes.size());
                if (c.outcome == kRefused) {
                    EXPECT_EQ("Nav data on MMC/SD card could not be read.", s_notes.front());
                    EXPECT_TRUE(empty == Content());
                } else {
                    EXPECT_EQ(y.note, s_notes.front());
                    EXPECT_TRUE(y.brings == Content()) << "not y alone";
                }
                EXPECT_EQ(expected, seen()) << "imported";
                protect.reset();
                if (!writable)
                    continue;
                PutStore(y.store);
                s_note.clear();
                EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
                EXPECT_EQ("Nav data successfully exported to MMC/SD card.", s_note);
                const auto exported = Entries(Folder());
                EXPECT_EQ(yAlone.size(), exported.size());
                for (const auto& e : yAlone)
                    EXPECT_EQ(1u, exported.count(e.first)) << e.first;
                T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
                T_NAV_DATA_vDoImportFromMMC();
                EXPECT_TRUE(y.brings == Content()) << "the export did not put y in";
            }
            if (c.outcome != kSettled)
                continue;
            // Settling stopped after any of its steps (the card pulled, say):
            // what it leaves reads as y whole.
            bool stopped = true;
            for (U32 allowed = 1; stopped; allowed++) {
                SCOPED_TRACE(std::string(groups ? "sets with groups, " : "flat sets, ") + c.what +
                             ", settling stopped after step " + std::to_string(allowed));
                tsupport::RemoveTree(Folder());
                for (const Place& p : c.card)
                    PlaceSet(p.set, p.under, p.pick, p.renamed);
                g_stepsTaken = 0;
                g_stepsAllowed = allowed;
                tnavdata::g_pfnCardStep = FirstStepsOnly;
                EXPECT_TRUE(T_NAV_DATA_bCardHasNavData(0)) << "no import offered";
                tnavdata::g_pfnCardStep = NULL;
                stopped = g_stepsTaken > allowed;
                T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
                s_notes.clear();
                T_NAV_DATA_vDoImportFromMMC();
                ASSERT_EQ(1u, s_notes.size());
                EXPECT_EQ(y.note, s_notes.front());
                EXPECT_TRUE(y.brings == Content()) << "not y alone";
            }
        }
    }
}

// A hidden folder of another set that the export cannot take away (its
// folders nested deeper than it removes, as a damaged card's may loop):
// each export fails and its log says what is in the way; the set in view
// stays whole.
TEST_F(ExchangeTest, HiddenFolderAnExportCannotRemoveIsNamedEachTimeAndTheSetInViewStays)
{
    const CardSet y = MakeSet("YS", 2, 1, true);
    ASSERT_FALSE(HasFatalFailure());
    PlaceSet(y, "", AnyFile);
    std::string deep = Folder() + "/.old";
    for (int i = 0; i < 10; i++)
        deep += "/SUB";
    std::filesystem::create_directories(deep);
    Write(deep + "/LOG.TXT", {1});
    PutStore(y.store);
    for (const char* when : {"first export", "next export"}) {
        SCOPED_TRACE(when);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Export to MMC/SD card failed.", s_note);
        EXPECT_NE(std::string::npos, log.find("nav export: SUB in SUB is nested too deep to remove")) << log;
        EXPECT_NE(std::string::npos, log.find("nav export: .new could not be removed")) << log;
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        T_NAV_DATA_vDoImportFromMMC();
        EXPECT_TRUE(y.brings == Content()) << "the set in view is not whole";
    }
}

// An export onto a card whose export folders hold another set (or only a
// track of it, which a staging beside ".old" would make count), stopped at
// any of its steps, leaves the set in view whole or the new one whole; one
// whose step before the commit fails says so and leaves the set in view
// whole. The next export puts the new set in.
TEST_F(ExchangeTest, ExportCutOrFailingOnACardWithAnotherSetInItsFoldersLeavesOneWholeSet)
{
    const struct Layout {
        const char* what;
        bool groups;
        std::function<void(const CardSet& x)> hide;
    } layouts[] = {
        {"x in .old and, renamed, in .ready", true,
         [&](const CardSet& x) {
             PlaceSet(x, "/.old", AnyFile);
             PlaceSet(x, "/.ready", AnyFile, true);
         }},
        {"a track of x in .old", false, [&](const CardSet& x) { PlaceSet(x, "/.old", TrackNotInY); }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        const CardSet x = MakeSet("XS", 4, 2, l.groups), y = MakeSet("YS", 2, 1, l.groups);
        ASSERT_FALSE(HasFatalFailure());
        PlaceSet(y, "", AnyFile);
        l.hide(x);
        const std::string saved = devroot + "/saved";
        tsupport::RemoveTree(saved);
        std::filesystem::copy(Folder(), saved, std::filesystem::copy_options::recursive);
        PutStore(y.store);
        AddLinked(Wpt("LATER", 5, 5));
        const auto next = Content();
        const std::string store = devroot + "/store";
        tsupport::RemoveTree(store);
        std::filesystem::copy(root, store, std::filesystem::copy_options::recursive);
        const U32 steps = CountExportSteps();
        const auto after = Entries(Folder());
        std::vector<std::string> states;
        CutExportAtEachStep(saved, steps, &states);
        ASSERT_FALSE(HasFatalFailure());
        bool sawNew = false;
        for (size_t k = 0; k < states.size(); k++) {
            SCOPED_TRACE("cut at step " + std::to_string(k + 1));
            PutCard(states[k]);
            T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
            T_NAV_DATA_vDoImportFromMMC();
            EXPECT_FALSE(T_NAV_DATA_sGetImportCounts().bReadFailed);
            const auto got = Content();
            const bool isNew = got == next;
            EXPECT_TRUE(isNew || got == y.brings);
            EXPECT_FALSE(sawNew && !isNew) << "once the new set counts as in, it stays in";
            sawNew = sawNew || isNew;
            PutStore(store);
            EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
            EXPECT_EQ(after, Entries(Folder()));
            tsupport::RemoveTree(states[k]);
        }
        EXPECT_TRUE(sawNew);

        PutCard(saved);
        ASSERT_TRUE(ExportFailingAt(0));
        const std::vector<std::string> recorded = g_steps;
        const size_t commit = std::find(recorded.begin(), recorded.end(), "commit .new") - recorded.begin();
        ASSERT_LT(commit, recorded.size());
        ASSERT_NE(recorded.end(), std::find(recorded.begin(), recorded.end(), "discard .old"));
        for (size_t failing = 1; failing <= commit + 1; failing++) {
            SCOPED_TRACE(recorded[failing - 1] + " fails");
            PutCard(saved);
            EXPECT_FALSE(ExportFailingAt(failing));
            EXPECT_EQ("Export to MMC/SD card failed.", s_note);
            T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
            T_NAV_DATA_vDoImportFromMMC();
            EXPECT_TRUE(y.brings == Content()) << "the set in view is not whole";
            PutStore(store);
            EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
            EXPECT_EQ(after, Entries(Folder()));
        }
    }
}

namespace {
// Counts the stream's allocations down; the one that reaches 0 fails.
int g_allocsLeft = 0;
void* FailingStreamAlloc(size_t n) { return --g_allocsLeft == 0 ? NULL : malloc(n); }
} // namespace

// Whichever piece of the stream's memory cannot be had, the export says it
// failed and the card keeps the previous export; the stream is not left busy.
TEST_F(ExchangeTest, StreamWithoutMemoryFailsTheExportAndKeepsThePreviousOne)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const auto data = Read(Folder() + "/DATA.CWR"), track = Read(Folder() + "/000.CT");
    ASSERT_GT(data.size(), 0u);
    AddLinked(Wpt("LATER", 5, 5));
    for (int failing : {1, 2}) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        g_allocsLeft = failing;
        tnavdata::g_pfnStreamAlloc = FailingStreamAlloc;
        s_note.clear();
        const BOOLEAN ok = T_NAV_DATA_bExportAllTracksWaypointsRoutes();
        tnavdata::g_pfnStreamAlloc = NULL;
        EXPECT_FALSE(ok);
        EXPECT_EQ("Export to MMC/SD card failed.", s_note);
        EXPECT_EQ(data, Read(Folder() + "/DATA.CWR"));
        EXPECT_EQ(track, Read(Folder() + "/000.CT"));
        EXPECT_FALSE(Exists(Folder() + "/.new"));
    }
    EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_GT(Read(Folder() + "/DATA.CWR").size(), data.size());
}

namespace {
std::string g_unopenable;
int FailOpeningOne(const char* pPath, long lOffset) { return g_unopenable == pPath && lOffset < 0 ? EIO : 0; }
} // namespace

// A start that could not read a waypoint's file leaves it out of the tables:
// an export then would replace the card's set, which holds it, with one that
// does not. The export fails and the card keeps its set until a start reads
// the whole store.
TEST_F(ExchangeTest, ExportAfterAStartThatDidNotReadEverythingKeepsThePreviousOne)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const auto data = Read(Folder() + "/DATA.CWR"), track = Read(Folder() + "/000.CT");
    U32 charlie = NAV_MAX_WAYPOINTS;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED && strcmp(T_NAV_pGetWaypoint(s)->sName, "CHARLIE") == 0)
            charlie = s;
    ASSERT_LT(charlie, NAV_MAX_WAYPOINTS);
    g_unopenable = Path("wpts", charlie);
    tnavnvram::g_pfnReadFault = FailOpeningOne;
    Restart();
    tnavnvram::g_pfnReadFault = NULL;
    ASSERT_FALSE(T_NAV_NVRAM_bReadWhole());

    s_note.clear();
    EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ("Export to MMC/SD card failed.", s_note);
    EXPECT_EQ(data, Read(Folder() + "/DATA.CWR"));
    EXPECT_EQ(track, Read(Folder() + "/000.CT"));
    EXPECT_FALSE(Exists(Folder() + "/.new"));

    Restart();
    EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ(data, Read(Folder() + "/DATA.CWR"));
}

TEST_F(ExchangeTest, RecordsAreBigEndianAsLaidOut)
{
    WAYPOINT w = Wpt("AB", 0x01020304, -2);
    w.u16Depth = 0x0A0B;
    w.bWpNotShared = 1;
    U8 b[NAV_WAYPOINT_BYTES];
    T_NAV_DATA_vEncodeSlot(&w, b);
    const U8 head[16] = {0x81, 5, 0x0A, 0x0B, 0x59, 0x68, 0x2F, 0x00, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(0, memcmp(head, b, sizeof head));
    WAYPOINT back;
    T_NAV_DATA_vDecodeSlot(b, &back);
    EXPECT_EQ(0, memcmp(&w, &back, sizeof w));

    // Three points: three big-endian slot numbers, the rest as they lie.
    ROUTE r = Rte("R", {0x0102, 0x0304, 0x0506});
    r.bHide = 1;
    r.anWaypoint[3] = 0x0708;
    U8 rb[NAV_ROUTE_BYTES];
    T_NAV_DATA_vEncodeRoute(&r, rb);
    EXPECT_EQ(0x40, rb[0]);
    EXPECT_EQ(3, rb[3]);
    const U8 pts[8] = {1, 2, 3, 4, 5, 6, 0x08, 0x07};
    EXPECT_EQ(0, memcmp(pts, rb + 28, sizeof pts));
    ROUTE rback;
    T_NAV_DATA_vDecodeRoute(rb, &rback);
    EXPECT_EQ(0, memcmp(&r, &rback, sizeof r));
}

namespace {

// A record in host order: the header, then the body's bytes.
template <class BODY>
std::vector<U8> HostRecord(U8 type, U8 version, U16 size, U16 index, const BODY& body)
{
    const NAV_DATA_STRUCTURE_HEADER h{type, version, size, index, 0};
    std::vector<U8> r(sizeof h + sizeof body);
    memcpy(r.data(), &h, sizeof h);
    memcpy(r.data() + sizeof h, &body, sizeof body);
    return r;
}

} // namespace

// The in-place turns agree with the encoders, both ways, on every kind of
// version-3 body, whole records and bare bodies alike.
TEST_F(ExchangeTest, InPlaceByteOrderAgreesWithTheEncoders)
{
    WAYPOINT w = Wpt("ABC", 0x01020304, -77);
    w.bHide = 1;
    w.bWpNotShared = 1;
    w.u16Depth = 0x0A0B;
    GROUP_SLOT header, body;
    memset(&header, 0, sizeof header);
    header.header.u8Status = WPT_STATUS_GROUP_HEADER;
    header.header.u16ParentIndex = 0xC001;
    header.header.u16FirstBodyIndex = 0xC002;
    strcpy(header.header.sName, "GRP");
    memset(&body, 0, sizeof body);
    body.body.u8Status = WPT_STATUS_GROUP_BODY;
    body.body.u16NextIndex = 0xCFFF;
    for (U32 i = 0; i < 12; i++)
        body.body.u16Item[i] = (U16)(0x100 * i + 7);
    ROUTE r = Rte("RTE", {0x0102, 0x0304, 0x0506});
    r.anWaypoint[3] = 0x0708; // past the count: travels as it lies
    TRACK* t = MakeTrack(-3000, 40);
    strcpy(t->sHeader.sName, "TRK");
    t->aDelta[100].x = 0x1234; // past the count as well
    struct Case {
        const char* what;
        U8 type, kind;
        U16 size;
        std::vector<U8> host, stream; // body bytes
    };
    auto bytes = [](const void* p, size_t n) { return std::vector<U8>((const U8*)p, (const U8*)p + n); };
    std::vector<U8> ws(NAV_WAYPOINT_BYTES), hs(NAV_WAYPOINT_BYTES), bs(NAV_WAYPOINT_BYTES), rs(NAV_ROUTE_BYTES),
        ts(NAV_TRACK_BYTES);
    T_NAV_DATA_vEncodeSlot(&w, ws.data());
    T_NAV_DATA_vEncodeSlot(reinterpret_cast<WAYPOINT*>(&header), hs.data());
    T_NAV_DATA_vEncodeSlot(reinterpret_cast<WAYPOINT*>(&body), bs.data());
    T_NAV_DATA_vEncodeRoute(&r, rs.data());
    T_NAV_DATA_vEncodeTrack(t, ts.data());
    const Case cases[] = {
        {"waypoint", NAV_REC_SLOT, NAV_REC_SLOT, NAV_REC_SLOT_BYTES, bytes(&w, sizeof w), ws},
        {"group header", NAV_REC_SLOT, WPT_STATUS_GROUP_HEADER, NAV_REC_SLOT_BYTES, bytes(&header, sizeof header), hs},
        {"group body", NAV_REC_SLOT, WPT_STATUS_GROUP_BODY, NAV_REC_SLOT_BYTES, bytes(&body, sizeof body), bs},
        {"route", NAV_REC_ROUTE, NAV_REC_ROUTE, NAV_REC_ROUTE_BYTES, bytes(&r, sizeof r), rs},
        {"track", NAV_REC_TRACK, NAV_REC_TRACK, 0, bytes(t, sizeof *t), ts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NAV_DATA_STRUCTURE_HEADER h{c.type, 3, c.size, 0x0102, 0};
        std::vector<U8> rec(8), expect(8);
        memcpy(rec.data(), &h, sizeof h);
        rec.insert(rec.end(), c.host.begin(), c.host.end());
        T_NAV_DATA_vEncodeHeader(&h, expect.data());
        expect.insert(expect.end(), c.stream.begin(), c.stream.end());
        T_NAV_DATA_vHostToBigEndian(rec.data());
        EXPECT_TRUE(rec == expect);
        T_NAV_DATA_vBigEndianToHost(rec.data(), rec.data() + 8);
        EXPECT_EQ(0, memcmp(rec.data(), &h, sizeof h));
        EXPECT_TRUE(std::vector<U8>(rec.begin() + 8, rec.end()) == c.host);

        std::vector<U8> bare = c.host;
        T_NAV_DATA_vGNDHostToBigEndian(c.kind, bare.data());
        EXPECT_TRUE(bare == c.stream);
        T_NAV_DATA_vGNDBigEndianToHost(3, c.kind, bare.data());
        EXPECT_TRUE(bare == c.host);
    }

    // Left alone: a free slot, and kinds or versions no record has (the
    // record then reads as type 0); a group slot turns whatever its version.
    WAYPOINT freeSlot = w;
    freeSlot.u8Status = WPT_STATUS_FREE;
    std::vector<U8> bare = bytes(&freeSlot, sizeof freeSlot);
    T_NAV_DATA_vGNDHostToBigEndian(NAV_REC_SLOT, bare.data());
    EXPECT_TRUE(bare == bytes(&freeSlot, sizeof freeSlot));
    bare = bytes(&w, sizeof w);
    T_NAV_DATA_vGNDHostToBigEndian(9, bare.data());
    EXPECT_TRUE(bare == bytes(&w, sizeof w));
    for (auto [type, version] : {std::pair<U8, U8>{9, 3}, {NAV_REC_SLOT, 4}, {NAV_REC_ROUTE, 4}, {NAV_REC_TRACK, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << (int)type << " version " << (int)version);
        std::vector<U8> rec = HostRecord(type, version, NAV_REC_SLOT_BYTES, 1, w);
        T_NAV_DATA_vHostToBigEndian(rec.data());
        EXPECT_EQ(0, rec[0]);
        EXPECT_TRUE(std::vector<U8>(rec.begin() + 8, rec.end()) == bytes(&w, sizeof w));
    }
    std::vector<U8> rec = HostRecord(NAV_REC_SLOT, 4, NAV_REC_SLOT_BYTES, 1, header);
    T_NAV_DATA_vHostToBigEndian(rec.data());
    EXPECT_EQ(NAV_REC_SLOT, rec[0]);
    EXPECT_TRUE(std::vector<U8>(rec.begin() + 8, rec.end()) == hs);
}

// Older versions turn in place and convert to version 3: a version-1 route
// keeps the destination's flags, a version-1 track is unrolled from the
// first pair of its ring, a version-2 position-hold mark takes today's icon.
TEST_F(ExchangeTest, OldVersionsTurnAndConvertToVersionThree)
{
    ROUTE_V1 oldRoute;
    memset(&oldRoute, 0xEE, sizeof oldRoute);
    oldRoute.u32First = 2u | 1u << 30; // two points, hidden
    oldRoute.u32DateTime = 0x5968FFFF;
    oldRoute.anWaypoint[0] = 0x0105;
    oldRoute.anWaypoint[1] = 9;
    memset(oldRoute.sName, 0, sizeof oldRoute.sName);
    strcpy(oldRoute.sName, "OLDRTE");
    std::vector<U8> rec = HostRecord(NAV_REC_ROUTE, 1, 76, 2, oldRoute);
    const std::vector<U8> host = rec;
    T_NAV_DATA_vHostToBigEndian(rec.data());
    const U8 head[20] = {NAV_REC_ROUTE, 1, 0, 76, 0, 2, 0, 0, 0x40, 0, 0, 2, 0x59, 0x68, 0xFF, 0xFF, 1, 5, 0, 9};
    EXPECT_EQ(0, memcmp(head, rec.data(), sizeof head));
    EXPECT_EQ(0, memcmp(rec.data() + 20, host.data() + 20, rec.size() - 20)) << "the rest as it lies";
    T_NAV_DATA_vBigEndianToHost(rec.data(), rec.data() + 8);
    EXPECT_TRUE(rec == host);

    ROUTE dest;
    memset(&dest, 0xAB, sizeof dest);
    dest.bHide = 0;
    dest.bRtNotShared = 1;
    NAV_DATA_STRUCTURE_HEADER h;
    EXPECT_EQ((int)sizeof(ROUTE), T_NAV_DATA_nConvertRecord(&h, &dest, rec.data()));
    EXPECT_EQ(2u, dest.nCount);
    EXPECT_EQ(0u, dest.bHide);
    EXPECT_EQ(1u, dest.bRtNotShared);
    EXPECT_EQ(0x5968FFFFu, dest.u32DateTime);
    EXPECT_EQ(0x0105, dest.anWaypoint[0]);
    EXPECT_EQ(9, dest.anWaypoint[1]);
    EXPECT_EQ(0, dest.anWaypoint[2]);
    EXPECT_STREQ("OLDRTE", dest.sName);
    EXPECT_EQ(NAV_REC_ROUTE, h.u8Type);
    EXPECT_EQ(3, h.u8Version);
    EXPECT_EQ(NAV_REC_ROUTE_BYTES, h.u16Size);
    EXPECT_EQ(2, h.u16Index);
    oldRoute.u32First = 21;
    rec = HostRecord(NAV_REC_ROUTE, 2, 76, 2, oldRoute);
    EXPECT_EQ(0, T_NAV_DATA_nConvertRecord(&h, &dest, rec.data())) << "more points than an old route has";
    EXPECT_EQ(0, h.u8Version);
    EXPECT_EQ(0, h.u16Size);

    // Three points in a ring that starts at its last pair.
    static TRACK_V1 oldTrack;
    memset(&oldTrack, 0, sizeof oldTrack);
    oldTrack.u16Count = 3;
    oldTrack.u16FirstDelta = 698;
    oldTrack.u32DateTime = 9;
    oldTrack.ptFirst = POINT{1000, 2000};
    oldTrack.ptLast = POINT{1030, 1990};
    oldTrack.aDelta[698] = TRACK_DELTA_PAIR{10, -20};
    oldTrack.aDelta[0] = TRACK_DELTA_PAIR{30, 5};
    oldTrack.aDelta[1] = TRACK_DELTA_PAIR{-10, 5};
    oldTrack.aDelta[2] = TRACK_DELTA_PAIR{0x0102, 0x0304}; // not in use: as it lies
    strcpy(oldTrack.sName, "OLDTRK");
    rec = HostRecord(NAV_REC_TRACK, 1, 2848, 4, oldTrack);
    const std::vector<U8> hostTrack = rec;
    T_NAV_DATA_vHostToBigEndian(rec.data());
    const U8* ring = rec.data() + 8 + offsetof(TRACK_V1, aDelta);
    EXPECT_EQ(0, memcmp(ring + 4 * 698, "\x00\x0A\xFF\xEC", 4));
    EXPECT_EQ(0, memcmp(ring, "\x00\x1E\x00\x05", 4));
    EXPECT_EQ(0, memcmp(ring + 8, hostTrack.data() + 8 + offsetof(TRACK_V1, aDelta) + 8, 4));
    T_NAV_DATA_vBigEndianToHost(rec.data(), rec.data() + 8);
    EXPECT_TRUE(rec == hostTrack);
    TRACK* t = MakeTrack(0, 1);
    EXPECT_EQ((int)sizeof(TRACK), T_NAV_DATA_nConvertRecord(&h, t, rec.data()));
    EXPECT_EQ(0, h.u16Size);
    EXPECT_EQ(3, t->sHeader.u16Count);
    EXPECT_EQ(0, t->sHeader.u16FirstDelta);
    EXPECT_STREQ("OLDTRK", t->sHeader.sName);
    const S16 dx[3] = {10, 30, -10}, dy[3] = {-20, 5, 5};
    for (U32 i = 0; i < 3; i++) {
        EXPECT_EQ(dx[i], t->aDelta[i].x) << i;
        EXPECT_EQ(dy[i], t->aDelta[i].y) << i;
        EXPECT_EQ(0, t->aDelta[i].u16Depth) << i;
    }
    EXPECT_EQ(1000, t->sHeader.ptLowerLeft.x);
    EXPECT_EQ(1980, t->sHeader.ptLowerLeft.y);
    EXPECT_EQ(1040, t->sHeader.ptUpperRight.x);
    EXPECT_EQ(2000, t->sHeader.ptUpperRight.y);
    oldTrack.u16FirstDelta = 699;
    EXPECT_EQ(0, T_NAV_DATA_nConvertRecord(&h, t, HostRecord(NAV_REC_TRACK, 1, 2848, 4, oldTrack).data()))
        << "a first pair outside the ring";

    struct SlotCase {
        U8 version, icon;
        const char* name;
        U8 expect;
    } slots[] = {{2, 31, "FXHOLD", ROVEO_STAYFIX_ICON}, {2, 31, "FYHOLD", 31}, {3, 31, "FXHOLD", 31}, {2, 30, "FXHOLD", 30}};
    for (const SlotCase& c : slots) {
        SCOPED_TRACE(testing::Message() << (int)c.version << " " << c.name << " " << (int)c.icon);
        WAYPOINT w = Wpt(c.name, 1, 2), got;
        w.u8Icon = c.icon;
        EXPECT_EQ((int)sizeof(WAYPOINT), T_NAV_DATA_nConvertRecord(&h, &got, HostRecord(NAV_REC_SLOT, c.version, 36, 7, w).data()));
        EXPECT_EQ(c.expect, got.u8Icon);
        EXPECT_EQ(NAV_REC_SLOT_BYTES, h.u16Size);
    }
    WAYPOINT got;
    EXPECT_EQ(0, T_NAV_DATA_nConvertRecord(&h, &got, HostRecord(9, 3, 36, 7, got).data()));
    EXPECT_EQ(9, h.u8Type);
    EXPECT_EQ(0, h.u8Version);
}

// A card file read record by record: each record framed by its header, one
// not taken given as type 0 and read past, a version-2 track made version 3,
// and a short record ending the file.
TEST_F(ExchangeTest, CardFilesReadRecordByRecord)
{
    std::vector<U8> kind4(8 + 3072, 0x11);
    kind4[0] = 4, kind4[1] = 1, kind4[2] = (U8)(3080 >> 8), kind4[3] = (U8)3080, kind4[4] = 0, kind4[5] = 3;
    const std::vector<U8> slot = SlotRecord(5, Wpt("ONE", 1, 2)), route = RouteRecord(1, Rte("WAY", {5}));
    WriteCard("DATA.CWR", Cat({slot, kind4, SlotRecord(3000, Wpt("FAR", 1, 1)), route,
                               std::vector<U8>(slot.begin(), slot.end() - 1)}));
    FILE* f = fopen((Folder() + "/DATA.CWR").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<std::string> got;
    while (NAV_DATA_STRUCTURE_HEADER* h = T_NAV_DATA_pheaderReadHeader(f)) {
        void* body = T_NAV_DATA_pvReadItem(f, h);
        char line[64];
        if (body == NULL)
            snprintf(line, sizeof line, "end at %ld", ftell(f));
        else if (h->u8Type == NAV_REC_SLOT)
            snprintf(line, sizeof line, "slot %u %s", h->u16Index, static_cast<WAYPOINT*>(body)->sName);
        else if (h->u8Type == NAV_REC_ROUTE)
            snprintf(line, sizeof line, "route %u %s %u", h->u16Index, static_cast<ROUTE*>(body)->sName,
                     static_cast<ROUTE*>(body)->anWaypoint[0]);
        else
            snprintf(line, sizeof line, "type %u index %u", h->u8Type, h->u16Index);
        got.push_back(line);
        free(body);
        free(h);
        if (body == NULL)
            break;
    }
    fclose(f);
    const std::vector<std::string> expect = {"slot 5 ONE", "type 0 index 3", "type 0 index 3000", "route 1 WAY 5",
                                             "end at " + std::to_string(36 + 3080 + 36 + 136 + 8)};
    EXPECT_EQ(expect, got);

    // A version-2 track of 8,048 bytes.
    std::vector<U8> v2(NAV_REC_TRACK_V2_BYTES, 0);
    const NAV_DATA_STRUCTURE_HEADER th{NAV_REC_TRACK, 2, (U16)NAV_REC_TRACK_V2_BYTES, 6, 0};
    T_NAV_DATA_vEncodeHeader(&th, v2.data());
    v2[8 + 1] = 2;                                 // two points
    v2[8 + 24 + 1] = 7;                            // first pair: dx 7
    memcpy(&v2[8 + 8020], "V2TRK", 5);
    WriteCard("006.CT", v2);
    f = fopen((Folder() + "/006.CT").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    NAV_DATA_STRUCTURE_HEADER* h = T_NAV_DATA_pheaderReadHeader(f);
    ASSERT_NE(nullptr, h);
    TRACK* t = static_cast<TRACK*>(T_NAV_DATA_pvReadItem(f, h));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(NAV_REC_TRACK, h->u8Type);
    EXPECT_EQ(3, h->u8Version);
    EXPECT_EQ(6, h->u16Index);
    EXPECT_EQ(2, t->sHeader.u16Count);
    EXPECT_EQ(0, t->sHeader.u16FirstDelta);
    EXPECT_EQ(7, t->aDelta[0].x);
    EXPECT_EQ(0, t->aDelta[0].u16Depth);
    EXPECT_STREQ("V2TRK", t->sHeader.sName);
    EXPECT_EQ(nullptr, T_NAV_DATA_pheaderReadHeader(f)) << "nothing after it";
    free(t);
    free(h);
    fclose(f);

    // Outside an import no card track is held to be fetched.
    TRACK* into = MakeTrack(0, 1);
    const TRACK_HEADER wanted = into->sHeader;
    into->sHeader.u16Count = 0;
    T_NAV_DATA_vGetTrackFromMMCByTrackHeader(0, &wanted, into);
    EXPECT_EQ(0, into->sHeader.u16Count);
}

TEST_F(ExchangeTest, BadCardFilesAreRefusedOrRepaired)
{
    WAYPOINT keep = Wpt("KEEP", 5, 6);
    std::vector<U8> good = SlotRecord(3, keep);
    std::vector<U8> bad(good);
    bad[2] = 0, bad[3] = 4; // size below the header
    WAYPOINT noEnd = Wpt("", 9, 9);
    memset(noEnd.sName, 'N', sizeof noEnd.sName);
    WAYPOINT far = Wpt("FAR", NAV_MAX_X_MM + 1, 0);
    ROUTE longRoute = Rte("LONG", {3});
    longRoute.nCount = 51;
    struct Case {
        const char* what;
        std::vector<U8> data;
        std::set<std::string> names; // waypoint names in the store afterwards
    } cases[] = {
        {"truncated record", std::vector<U8>(good.begin(), good.end() - 5), {}},
        {"truncated after a good one", Cat({good, std::vector<U8>(good.begin(), good.begin() + 12)}), {"KEEP"}},
        {"size below header", Cat({bad, good}), {}},
        {"size past the end", [&] { auto v = good; v[3] = 200; return v; }(), {}},
        {"slot index 3000", SlotRecord(3000, keep), {}},
        {"name without terminator", SlotRecord(4, noEnd), {"NNNNNNNNNNN"}},
        {"position off the world", SlotRecord(4, far), {}},
        {"unknown type", Cat({[&] { auto v = good; v[0] = 9; return v; }(), SlotRecord(5, Wpt("AFTER", 1, 1))}), {}},
        {"route over 50 points", Cat({good, RouteRecord(1, longRoute)}), {"KEEP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        WriteCard("DATA.CWR", c.data);
        T_NAV_DATA_vDoImportFromMMC();
        std::set<std::string> names;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED)
                names.insert(T_NAV_pGetWaypoint(s)->sName);
        EXPECT_EQ(c.names, names);
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r)));
    }
}

TEST_F(ExchangeTest, RoutePointsMissingFromTheCard)
{
    WAYPOINT a = Wpt("A", 1, 1), b = Wpt("B", 2, 2);
    // Point 7 is not on the card: the undated route goes, the dated one
    // comes without that point.
    WriteCard("DATA.CWR", Cat({SlotRecord(1, a), SlotRecord(2, b), RouteRecord(0, Rte("UNDATED", {1, 7, 2}, 0)),
                               RouteRecord(1, Rte("DATED", {1, 7, 2}))}));
    T_NAV_DATA_vDoImportFromMMC();
    std::vector<std::string> routes;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        const ROUTE* rt = T_NAV_pGetRoute(r);
        if (!T_NAV_bRouteUsed(rt))
            continue;
        routes.push_back(rt->sName);
        ASSERT_EQ(2u, rt->nCount);
        EXPECT_STREQ("A", T_NAV_pGetWaypoint(rt->anWaypoint[0])->sName);
        EXPECT_STREQ("B", T_NAV_pGetWaypoint(rt->anWaypoint[1])->sName);
    }
    EXPECT_EQ(std::vector<std::string>{"DATED"}, routes);
}

// A card route keeps its points in order; a point equal to the one before
// it (the same slot, or another slot of equal content) is dropped and the
// count follows.
TEST_F(ExchangeTest, CardRoutePointEqualToThePreviousIsDropped)
{
    struct Case {
        std::vector<U16> points;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{1, 2, 2, 3}, {"A", "B", "C"}},
        {{1, 2, 4, 3}, {"A", "B", "C"}}, // slot 4 is another B
        {{1, 1}, {"A"}},
        {{1, 2, 1}, {"A", "B", "A"}},
        {{3, 2, 4, 4, 2, 1}, {"C", "B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.points));
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        const WAYPOINT a = Wpt("A", 1, 1), b = Wpt("B", 2, 2), cw = Wpt("C", 3, 3);
        WriteCard("DATA.CWR", Cat({SlotRecord(1, a), SlotRecord(2, b), SlotRecord(3, cw), SlotRecord(4, b),
                                   RouteRecord(0, Rte("TRIP", c.points))}));
        T_NAV_DATA_vDoImportFromMMC();
        const ROUTE* found = nullptr;
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            if (T_NAV_bRouteUsed(T_NAV_pGetRoute(r)))
                found = T_NAV_pGetRoute(r);
        ASSERT_NE(found, nullptr);
        std::vector<std::string> names;
        for (U32 p = 0; p < found->nCount; p++)
            names.push_back(T_NAV_pGetWaypoint(found->anWaypoint[p])->sName);
        EXPECT_EQ(c.names, names);
    }
}

std::string s_timedNote;
TEST_F(ExchangeTest, RouteFillRefusesAPointOutsideTheStore)
{
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnSetNavUIRawNoteWithTimeout = [](const char* t, U32 n) { s_timedNote = std::string(t) + "/" + std::to_string(n); };
    T_NAV_vSetServices(&svc);
    const U16 w = Add(Wpt("A", 1, 1));
    const U16 r = (U16)(NAV_ID_ROUTE_BASE + AddRoute(Rte("TRIP", {w})));
    U32 place = 1;
    U16 last = w;
    EXPECT_FALSE(T_NAV_GROUP_DATA_bRouteAddLinkOnline(r, (U16)NAV_MAX_WAYPOINTS, 1, &place, &last));
    EXPECT_EQ("CANNOT ADD this data!/2", s_timedNote);
    EXPECT_EQ(1u, place);
    EXPECT_EQ(w, last);
}

TEST_F(ExchangeTest, LoopedGroupsOnTheCardEndTheWalk)
{
    // Root at slot 10 whose body at 11 links to itself and holds the root
    // and a group (12) whose body (13) leads back to 11.
    GROUP_SLOT root, rb, g, gb;
    memset(&root, 0, sizeof root);
    root.header.u8Status = WPT_STATUS_GROUP_HEADER;
    root.header.u16ParentIndex = NAV_ID_NONE;
    root.header.u16FirstBodyIndex = NAV_ID_GROUP_BASE + 11;
    strcpy(root.header.sName, "Home");
    g = root;
    g.header.u16ParentIndex = NAV_ID_GROUP_BASE + 10;
    g.header.u16FirstBodyIndex = NAV_ID_GROUP_BASE + 13;
    strcpy(g.header.sName, "Loop");
    memset(&rb, 0xFF, sizeof rb);
    rb.body.u8Status = WPT_STATUS_GROUP_BODY;
    rb.body.bHide = rb.body.bWpNotShared = 0;
    rb.body.u8Icon = 0;
    gb = rb;
    rb.body.u16NextIndex = NAV_ID_GROUP_BASE + 11;
    rb.body.u16Item[0] = NAV_ID_GROUP_BASE + 10;
    rb.body.u16Item[1] = NAV_ID_GROUP_BASE + 12;
    rb.body.u16Item[2] = 1;
    rb.body.u16Item[3] = 2999; // names a slot the card does not hold
    gb.body.u16NextIndex = NAV_ID_GROUP_BASE + 11;
    gb.body.u16Item[0] = NAV_ID_GROUP_BASE + 12;
    gb.body.u16Item[1] = 1;
    auto slot = [](U16 i, const GROUP_SLOT& s) { return SlotRecord(i, *reinterpret_cast<const WAYPOINT*>(&s)); };
    WriteCard("DATA.CWR", Cat({SlotRecord(1, Wpt("ONE", 1, 1)), slot(10, root), slot(11, rb), slot(12, g), slot(13, gb)}));
    T_NAV_DATA_vDoImportFromMMC();
    NAV_IMPORT_COUNTS n = T_NAV_DATA_sGetImportCounts();
    EXPECT_EQ(1, n.nWaypoints);
    EXPECT_EQ(1, n.nGroups);
}

TEST_F(ExchangeTest, UnreadableCardFileLeavesTheStoreAsItWas)
{
    AddLinked(Wpt("MINE", 1, 1));
    const auto before = Content();
    WriteCard("DATA.CWR", SlotRecord(1, Wpt("NEW", 2, 2)));
    mkdir((Folder() + "/001.CT").c_str(), 0777); // reads fail
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(before, Content());
    EXPECT_TRUE(T_NAV_DATA_sGetImportCounts().bReadFailed);
    EXPECT_EQ("Nav data on MMC/SD card could not be read.", s_note);
}

// A card file cut short is read up to its last whole record, and a note
// after the result names the file and how many of its records were read;
// whole files bring no such note.
TEST_F(ExchangeTest, CardFileCutShortIsNamedWithWhatWasRead)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const auto data = Read(Folder() + "/DATA.CWR"), track = Read(Folder() + "/001.CT");
    ASSERT_GT(data.size(), 3 * NAV_REC_SLOT_BYTES);
    // Cut inside the third record (slot records come first) and inside the track.
    Write(Folder() + "/DATA.CWR", std::vector<U8>(data.begin(), data.begin() + 2 * NAV_REC_SLOT_BYTES + 10));
    Write(Folder() + "/001.CT", std::vector<U8>(track.begin(), track.begin() + (long)track.size() / 2));
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    s_notes.clear();
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1, T_NAV_DATA_sGetImportCounts().nTracks);
    ASSERT_EQ(3u, s_notes.size());
    EXPECT_EQ("Loaded 1 tracks.", s_notes[0]);
    EXPECT_EQ("001.CT on MMC/SD card is cut short: only its first 0 records could be read.", s_notes[1]);
    EXPECT_EQ("DATA.CWR on MMC/SD card is cut short: only its first 2 records could be read.", s_notes[2]);

    // The wide languages fill the same marks (English widened, so the words
    // are known).
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL);
    U_WSTRING_vUpdateCurrentLanguage();
    T_NAV_DATA_vDoImportFromMMC();
    char narrow[256];
    const std::string wide = s_wideNote + std::string(2, '\0');
    U_WSTRING_vUnicode2Ascii(narrow, wide.c_str(), sizeof narrow, TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 0, P_NORMAL);
    U_WSTRING_vUpdateCurrentLanguage();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    EXPECT_STREQ("DATA.CWR on MMC/SD card is cut short: only its first 2 records could be read.", narrow);

    Write(Folder() + "/DATA.CWR", data);
    Write(Folder() + "/001.CT", track);
    s_notes.clear();
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1u, s_notes.size());
}

// A question about a card ends when that card is pulled, shown or waiting;
// the other slot's question stays, and its Yes reads its own card.
TEST_F(ExchangeTest, PulledCardEndsItsQuestion)
{
    tmessagebox::ResetState();
    const std::string other = devroot + "/mnt/mmc1";
    mkdir(other.c_str(), 0777);
    mkdir((other + "/TARROW").c_str(), 0777);
    Write(other + "/TARROW/DATA.CWR", SlotRecord(1, Wpt("OTHER", 3, 3)));
    WriteCard("DATA.CWR", SlotRecord(1, Wpt("PULLED", 2, 2)));
    T_NAV_DATA_vImportFromMMC(0);
    T_NAV_DATA_vImportFromMMC(1);
    T_NAV_DATA_vCardGone(0);
    const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(nullptr, box->pNext);
    EXPECT_STREQ("Upload Nav Data from SD card?", box->pStatement);
    box->pYes();
    WAYPOINT pulled = Wpt("PULLED", 2, 2), kept = Wpt("OTHER", 3, 3);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&pulled));
    EXPECT_NE(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&kept));
    T_NAV_DATA_vCardGone(1);
    EXPECT_EQ(nullptr, T_MESSAGEBOX_pHeadConf());
    tmessagebox::ResetState();
}

// Links on the card leading off it: the export writes and cleans nothing
// there, the import reads nothing from there, and the log says why.
TEST_F(ExchangeTest, CardLinksLeadingOffTheCardAreNeitherWrittenNorRead)
{
    const std::string outside = devroot + "/outside";
    struct Case {
        const char* what;
        bool exporting;
        std::function<void()> put;
        const char* log;
    };
    const Case cases[] = {
        {"export folder", true, [&] { ASSERT_EQ(0, symlink(outside.c_str(), Folder().c_str())); },
         "TARROW is a link, not used"},
        {"import folder", false, [&] { ASSERT_EQ(0, symlink(outside.c_str(), Folder().c_str())); },
         "TARROW is a link, not followed"},
        {"import data file", false,
         [&] {
             mkdir(Folder().c_str(), 0777);
             ASSERT_EQ(0, symlink((outside + "/DATA.CWR").c_str(), (Folder() + "/DATA.CWR").c_str()));
         },
         "DATA.CWR is a link, not followed"},
    };
    AddLinked(Wpt("MINE", 1, 1));
    const auto before = Content();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tsupport::RemoveTree(Folder());
        tsupport::RemoveTree(outside);
        mkdir(outside.c_str(), 0777);
        // What a followed link would find: another record set, and a file an
        // export would clean away.
        Write(outside + "/DATA.CWR", SlotRecord(1, Wpt("OFFCARD", 2, 2)));
        Write(outside + "/KEEP.CT", {7});
        const auto offCard = Read(outside + "/DATA.CWR");
        c.put();
        // Not even listed.
        tsupport::TreeWatch watch(outside);
        ASSERT_TRUE(watch.Valid());
        testing::internal::CaptureStdout();
        if (c.exporting) {
            EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
            EXPECT_EQ("Export to MMC/SD card failed.", s_note);
        } else {
            T_NAV_DATA_vDoImportFromMMC();
            EXPECT_EQ("Nav data on MMC/SD card could not be read.", s_note);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::vector<std::string>{}, watch.Opened());
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        EXPECT_EQ(before, Content());
        EXPECT_EQ(offCard, Read(outside + "/DATA.CWR"));
        EXPECT_TRUE(Exists(outside + "/KEEP.CT"));
        EXPECT_FALSE(Exists(outside + "/.new"));
    }
}

TEST_F(ExchangeTest, EmptyStoreStreamsNothingAndFreesTheLock)
{
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    // The root group itself travels; clear the slots to have nothing at all.
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        T_NAV_pGetWaypoint(s)->u8Status = WPT_STATUS_FREE;
    T_NAV_DATA_vFillBufferInit();
    U8 block[NAV_STREAM_BLOCK];
    EXPECT_EQ(0u, T_NAV_DATA_u32FillBufferSegment(block, NULL));
    EXPECT_TRUE(T_NAV_DATA_bFillBufferInitAt(FBS_TRACKS)); // not left busy
    EXPECT_EQ(0u, T_NAV_DATA_u32FillBufferSegment(block, NULL));
}

namespace {

// A second image of the tables, filled by hand.
struct Image {
    std::vector<WAYPOINT> wpts = std::vector<WAYPOINT>(NAV_MAX_WAYPOINTS);
    std::vector<ROUTE> routes = std::vector<ROUTE>(NAV_MAX_ROUTES);
    std::vector<TRACK_HEADER> tracks = std::vector<TRACK_HEADER>(NAV_MAX_TRACKS);
    NAV_DATA_SPACE space{};
    Image()
    {
        memset(wpts.data(), 0, wpts.size() * sizeof(WAYPOINT));
        memset(routes.data(), 0, routes.size() * sizeof(ROUTE));
        memset(tracks.data(), 0, tracks.size() * sizeof(TRACK_HEADER));
        space = NAV_DATA_SPACE{wpts.data(), routes.data(), tracks.data(), (U16)NAV_MAX_WAYPOINTS,
                               (U16)NAV_MAX_ROUTES, (U16)NAV_MAX_TRACKS};
    }
    GROUP_SLOT& Slot(U32 s) { return *reinterpret_cast<GROUP_SLOT*>(&wpts[s]); }
    GROUP_HEADER* Group(U32 s, const char* name, U16 firstBody, bool notShared = false)
    {
        GROUP_HEADER& h = Slot(s).header;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bWpNotShared = notShared;
        h.u8Icon = 4;
        h.u32DateTime = 1400000000;
        strncpy(h.sName, name, sizeof h.sName - 1);
        h.u16ParentIndex = NAV_ID_NONE;
        h.u16FirstBodyIndex = firstBody;
        return &h;
    }
    void Body(U32 s, std::vector<U16> items, U16 next = NAV_ID_NONE)
    {
        GROUP_BODY& b = Slot(s).body;
        memset(&b, 0, sizeof b);
        b.u8Status = WPT_STATUS_GROUP_BODY;
        b.u16NextIndex = next;
        for (U16& i : b.u16Item)
            i = NAV_ID_NONE;
        for (size_t i = 0; i < items.size(); i++)
            b.u16Item[i] = items[i];
    }
};

U16 GroupId(U32 slot) { return (U16)(NAV_ID_GROUP_BASE + slot); }
U16 RouteId(U32 index) { return (U16)(NAV_ID_ROUTE_BASE + index); }

std::vector<U16> Members(U16 group)
{
    std::vector<U16> out;
    const GROUP_SLOT* h = T_NAV_pGetGroupSlot(group);
    for (U16 b = h->header.u16FirstBodyIndex; b != NAV_ID_NONE && b != NAV_ID_ROOT_LOCK_BODY;) {
        const GROUP_SLOT* s = T_NAV_pGetGroupSlot(b);
        for (U16 m : s->body.u16Item)
            if (m != NAV_ID_NONE)
                out.push_back(m);
        b = s->body.u16NextIndex;
    }
    return out;
}

bool Holds(U16 group, U16 id)
{
    std::vector<U16> m = Members(group);
    return std::find(m.begin(), m.end(), id) != m.end();
}

} // namespace

TEST_F(ExchangeTest, GroupMergeTakesSharedMembersAndReusesWhatTheStoreHolds)
{
    U16 alpha = AddLinked(Wpt("ALPHA", 1000, 2000));
    ASSERT_NE(NAV_ID_NONE, alpha);
    Image img;
    GROUP_HEADER* trip = img.Group(10, "Trip", GroupId(11));
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    const U16 ownTrack = (U16)(NAV_ID_TRACK_BASE + unit + 3);
    const U16 otherTrack = (U16)(NAV_ID_TRACK_BASE + (unit ^ 0x0040) + 3);
    img.Body(11, {20, 21, GroupId(12), RouteId(0), RouteId(1), ownTrack, otherTrack, GroupId(14), GroupId(10)});
    img.Group(12, "Sub", GroupId(13));
    img.Body(13, {22});
    img.Group(14, "Private", GroupId(15), true);
    img.Body(15, {23});
    img.wpts[20] = Wpt("ALPHA", 1000, 2000);
    img.wpts[21] = Wpt("SECRET", 5, 6, true);
    img.wpts[22] = Wpt("BRAVO", -300, 400);
    img.wpts[23] = Wpt("HIDDEN", 7, 8);
    img.routes[0] = Rte("ROUTE", {20, 22, 999});
    img.routes[1] = Rte("LOCKED", {22}, 1500000000, true);

    // The store already has the target and, inside it, a group equal to "Sub".
    GROUP_HEADER g = *trip;
    g.u16ParentIndex = Root();
    g.u16FirstBodyIndex = NAV_ID_NONE;
    U16 target = T_NAV_GROUP_DATA_nNewGroup(&g);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), target));
    GROUP_HEADER sub = img.Slot(12).header;
    sub.u16ParentIndex = target;
    sub.u16FirstBodyIndex = NAV_ID_NONE;
    U16 storeSub = T_NAV_GROUP_DATA_nNewGroup(&sub);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(target, storeSub));
    const S32 groups = T_NAV_TWR_nGetGroupVisibleCount();
    const S32 waypoints = T_NAV_TWR_nGetWaypointCount();

    ASSERT_TRUE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, trip, target));
    WAYPOINT bravo = Wpt("BRAVO", -300, 400);
    U16 bravoSlot = T_NAV_TWR_u16FindStoredWaypoint(&bravo);
    ASSERT_NE(NAV_ID_NONE, bravoSlot);
    EXPECT_EQ(waypoints + 1, T_NAV_TWR_nGetWaypointCount()) << "only BRAVO is new";
    EXPECT_EQ(groups, T_NAV_TWR_nGetGroupVisibleCount()) << "Sub merged into the equal group";
    EXPECT_TRUE(Holds(target, alpha)) << "equal waypoint linked, not copied";
    EXPECT_TRUE(Holds(storeSub, bravoSlot));
    EXPECT_TRUE(Holds(target, otherTrack));
    EXPECT_FALSE(Holds(target, ownTrack));
    WAYPOINT secret = Wpt("SECRET", 5, 6, true), hidden = Wpt("HIDDEN", 7, 8);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&secret));
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&hidden));

    std::vector<U16> routes;
    for (U16 m : Members(target))
        if (NAV_bIsRouteId(m))
            routes.push_back(m);
    ASSERT_EQ(1u, routes.size()) << "the not-shared route stays behind";
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(routes[0]));
    EXPECT_STREQ("ROUTE", r->sName);
    ASSERT_EQ(2u, r->nCount) << "a point missing from the image is left out";
    EXPECT_EQ(alpha, r->anWaypoint[0]);
    EXPECT_EQ(bravoSlot, r->anWaypoint[1]);

    // Merging again finds everything there, the route naming a slot the
    // image lacks included.
    const auto content = Content();
    const std::vector<U16> members = Members(target);
    ASSERT_TRUE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, trip, target));
    EXPECT_EQ(content, Content());
    EXPECT_EQ(members, Members(target));
}

TEST_F(ExchangeTest, GroupMergeNewSubGroupAndFullStore)
{
    Image img;
    GROUP_HEADER* top = img.Group(10, "Top", GroupId(11));
    img.Body(11, {GroupId(12)});
    img.Group(12, "Reef", GroupId(13));
    img.Body(13, {20, 21});
    img.wpts[20] = Wpt("ONE", 1, 1);
    img.wpts[21] = Wpt("TWO", 2, 2);
    const S32 groups = T_NAV_TWR_nGetGroupVisibleCount();
    ASSERT_TRUE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, top, Root()));
    EXPECT_EQ(groups + 1, T_NAV_TWR_nGetGroupVisibleCount());
    U16 reef = NAV_ID_NONE;
    for (U16 m : Members(Root()))
        if (NAV_bIsGroupId(m) && strcmp(T_NAV_pGetGroupSlot(m)->header.sName, "Reef") == 0)
            reef = m;
    ASSERT_NE(NAV_ID_NONE, reef);
    EXPECT_EQ(2u, Members(reef).size());
    EXPECT_EQ(Root(), T_NAV_pGetGroupSlot(reef)->header.u16ParentIndex);

    // A store with no free slot: the merge says so.
    img.wpts[22] = Wpt("THREE", 3, 3);
    img.Body(13, {20, 21, 22});
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_FREE)
            Poke(s, Wpt("FILL", (S32)s, 0));
    EXPECT_FALSE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, top, Root()));
}

TEST_F(ExchangeTest, UngroupedImageItemsGoIntoTheRoot)
{
    Image img;
    const U32 rootSlot = NAV_u32GroupSlot(Root());
    img.Group(rootSlot, "Home", GroupId(rootSlot + 1));
    img.Body(rootSlot + 1, {20, RouteId(0)}, GroupId(rootSlot + 1)); // self-linked: the walk ends
    img.wpts[20] = Wpt("GROUPED", 1, 1);
    img.wpts[21] = Wpt("ONROUTE", 2, 2);
    img.wpts[22] = Wpt("LOOSE", 3, 3, true);
    img.wpts[23] = Wpt("FREE", 4, 4);
    img.routes[0] = Rte("IN", {20, 21});
    img.routes[1] = Rte("OUT", {23, 21});
    img.routes[2] = Rte("UNDATED", {23}, 0);

    T_NAV_GROUP_DATA_vScanGroupForAddLinkIndependentNavData(Root(), &img.space);
    WAYPOINT grouped = Wpt("GROUPED", 1, 1), loose = Wpt("LOOSE", 3, 3, true), free = Wpt("FREE", 4, 4),
             onRoute = Wpt("ONROUTE", 2, 2);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&grouped));
    U16 l = T_NAV_TWR_u16FindStoredWaypoint(&loose), f = T_NAV_TWR_u16FindStoredWaypoint(&free);
    U16 o = T_NAV_TWR_u16FindStoredWaypoint(&onRoute);
    ASSERT_NE(NAV_ID_NONE, l) << "not-shared waypoints are taken too";
    ASSERT_NE(NAV_ID_NONE, f);
    ASSERT_NE(NAV_ID_NONE, o);
    EXPECT_TRUE(T_NAV_pGetWaypoint(l)->bWpNotShared);
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(l));
    EXPECT_TRUE(Holds(Root(), f));

    std::vector<std::string> names;
    const ROUTE* out = NULL;
    for (U16 m : Members(Root()))
        if (NAV_bIsRouteId(m)) {
            names.push_back(T_NAV_pGetRoute(NAV_u32RouteIndex(m))->sName);
            out = T_NAV_pGetRoute(NAV_u32RouteIndex(m));
        }
    ASSERT_EQ(std::vector<std::string>{"OUT"}, names);
    ASSERT_EQ(2u, out->nCount);
    EXPECT_EQ(f, out->anWaypoint[0]) << "points name the store's slots";
    EXPECT_EQ(o, out->anWaypoint[1]);

    // Another group than the root copies nothing.
    const auto content = Content();
    T_NAV_GROUP_DATA_vScanGroupForAddLinkIndependentNavData(GroupId(rootSlot + 5), &img.space);
    EXPECT_EQ(content, Content());
}

// Merging the same data twice must leave the store as the first merge did:
// a route naming a slot the data lacks, and a group with a depth, are found
// the second time rather than copied again.
TEST_F(ExchangeTest, CardImportedTwiceHoldsNoDuplicates)
{
    Image img; // only to lay out the card's group slots
    img.Group(10, "Home", GroupId(11));
    img.Body(11, {GroupId(12), RouteId(0)});
    GROUP_HEADER* deep = img.Group(12, "Deep", GroupId(13));
    deep->u16Depth = 700;
    deep->u16ParentIndex = GroupId(10);
    img.Body(13, {1});
    auto slot = [&](U16 i) { return SlotRecord(i, img.wpts[i]); };
    WriteCard("DATA.CWR", Cat({SlotRecord(1, Wpt("A", 1, 1)), SlotRecord(2, Wpt("B", 2, 2)), slot(10), slot(11),
                               slot(12), slot(13), RouteRecord(0, Rte("DATED", {1, 7, 2}))}));
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(1, T_NAV_DATA_sGetImportCounts().nRoutes);
    EXPECT_EQ(1, T_NAV_DATA_sGetImportCounts().nGroups);
    const auto once = Content();
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(once, Content());
    EXPECT_EQ("No new nav data found.", s_note);
}

TEST_F(ExchangeTest, GroupMergedTwiceHoldsNoDuplicates)
{
    Image img;
    GROUP_HEADER* top = img.Group(10, "Top", GroupId(11));
    img.Body(11, {GroupId(12), RouteId(0)});
    img.Group(12, "Deep", GroupId(13))->u16Depth = 700;
    img.Body(13, {20});
    img.wpts[20] = Wpt("ONE", 1, 1);
    img.wpts[21] = Wpt("TWO", 2, 2);
    img.routes[0] = Rte("ROUTE", {20, 999, 21});
    ASSERT_TRUE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, top, Root()));
    const auto once = Content();
    const std::vector<U16> members = Members(Root());
    ASSERT_TRUE(T_NAV_GROUP_DATA_vMergeGroupedNavDataToLocal(&img.space, top, Root()));
    EXPECT_EQ(once, Content());
    EXPECT_EQ(members, Members(Root()));
}

// Records received one by one go to their own index with their files, even
// in the point-of-sale demonstration; what names no place changes nothing.
TEST_F(ExchangeTest, ReceivedRecordsAreStoredAtTheirIndex)
{
    H_DATABASE_bUpdateValueU32(FCID_CCST, 6, P_NORMAL);
    GROUP_SLOT body;
    memset(&body, 0xFF, sizeof body);
    body.body.u8Status = WPT_STATUS_GROUP_BODY;
    body.body.bHide = body.body.bWpNotShared = 0;
    body.body.u8Icon = 0;
    const WAYPOINT& bodyRec = *reinterpret_cast<const WAYPOINT*>(&body);
    std::vector<U8> track(NAV_REC_TRACK_BYTES);
    NAV_DATA_STRUCTURE_HEADER th{NAV_REC_TRACK, 3, 0, 4, 0};
    T_NAV_DATA_vEncodeHeader(&th, track.data());
    TRACK* t = MakeTrack(500, 20);
    strcpy(t->sHeader.sName, "GOT");
    t->sHeader.u32DateTime = 1500000000;
    T_NAV_DATA_vEncodeTrack(t, track.data() + 8);
    struct Case {
        const char* what;
        std::vector<U8> rec;
        bool stored;
        const char* dir;
        U32 index;
    } cases[] = {
        {"waypoint", SlotRecord(1500, Wpt("RX", 4, 4)), true, "wpts", 1500},
        {"group body", SlotRecord(1501, bodyRec), true, "wpts", 1501},
        {"route", RouteRecord(7, Rte("RXR", {1500})), true, "routes", 7},
        {"track", track, true, "tracks", 4},
        {"slot 3000", SlotRecord(3000, Wpt("NO", 4, 4)), false, "wpts", 3000},
        {"route 50", RouteRecord(50, Rte("NO", {1})), false, "routes", 50},
        {"cut short", std::vector<U8>(track.begin(), track.end() - 1), false, "tracks", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = Snap();
        EXPECT_EQ(c.stored, T_NAV_vConvertAndSaveItem(c.rec.data(), (U32)c.rec.size()) != FALSE);
        EXPECT_EQ(c.stored, Exists(Path(c.dir, c.index)));
        if (!c.stored) {
            EXPECT_EQ(before.slots, Snap().slots);
            EXPECT_EQ(before.routes, Snap().routes);
            EXPECT_EQ(before.tracks, Snap().tracks);
        }
    }
    EXPECT_STREQ("RX", T_NAV_pGetWaypoint(1500)->sName);
    EXPECT_EQ(WPT_STATUS_GROUP_BODY, T_NAV_pGetWaypoint(1501)->u8Status) << "a group slot stays one";
    EXPECT_NE(0, T_NAV_TWR_pu16GetWaypointsHash()[1500]);
    EXPECT_EQ(1502, T_NAV_TWR_u16GetMaxUsedWaypoint()) << "high-water mark one past";
    EXPECT_STREQ("RXR", T_NAV_pGetRoute(7)->sName);
    EXPECT_STREQ("GOT", T_NAV_pGetTrackHeader(4)->sName);
    EXPECT_EQ(20, T_NAV_pGetTrackHeader(4)->u16Count);
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(4));
}

// A card with data brings the question; Yes runs the import, No nothing.
TEST_F(ExchangeTest, InsertedCardAsksBeforeLoading)
{
    tmessagebox::ResetState();
    WriteCard("DATA.CWR", SlotRecord(1, Wpt("NEW", 2, 2)));
    H_DATABASE_bUpdateValueU32(FCID_CBMI, 1, P_NORMAL);
    T_NAV_DATA_vImportFromMMC(0);
    EXPECT_EQ(nullptr, T_MESSAGEBOX_pHeadConf()) << "not while CBMI is set";
    H_DATABASE_bUpdateValueU32(FCID_CBMI, 0, P_NORMAL);
    T_NAV_DATA_vImportFromMMC(0);
    const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(nullptr, box);
    EXPECT_STREQ("Upload Nav Data from SD card?", box->pStatement);
    EXPECT_STREQ("No", box->pLeftChoice);
    EXPECT_EQ(nullptr, box->pNo);
    EXPECT_EQ(0u, box->u32Timer);
    WAYPOINT added = Wpt("NEW", 2, 2);
    EXPECT_EQ(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&added)) << "nothing before the answer";
    box->pYes();
    EXPECT_NE(NAV_ID_NONE, T_NAV_TWR_u16FindStoredWaypoint(&added));
    EXPECT_EQ("Loaded 0 tracks, 1 waypoints and 0 routes.", s_note);
    tmessagebox::ResetState();
}

// The wait message is up while the card is written or read, then gone.
TEST_F(ExchangeTest, WaitLayerAroundExportAndImport)
{
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, (U32)M_VIEW, P_NORMAL, D_MAILBOX, NULL, DB_NEVER_EXPIRES);
    auto drain = [] {
        std::vector<std::pair<U32, DRAW_FUNCTION*>> out;
        while (MsgHeader* m = L_MBOX_Receive(M_VIEW)) {
            auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (gm->Cmd == CMD_ID_REGISTER_LAYER) {
                auto* r = reinterpret_cast<MSG_REGISTER_LAYER*>(m);
                out.push_back({(U32)r->layer, r->pDrawFunction});
            } else if (gm->Cmd == CMD_ID_UNREGISTER_LAYER) {
                out.push_back({(U32)reinterpret_cast<MSG_UNREGISTER_LAYER*>(m)->layer, nullptr});
            }
            H_MEMORY_vDumpMail(m);
        }
        return out;
    };
    drain();
    AddLinked(Wpt("ONE", 1, 2));
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    const std::vector<std::pair<U32, DRAW_FUNCTION*>> saving = {
        {NAV_DATA_LOAD_MESSAGE_LAYER, T_NAV_DATA_vDrawSavingMessage}, {NAV_DATA_LOAD_MESSAGE_LAYER, nullptr}};
    EXPECT_EQ(saving, drain());
    T_NAV_DATA_vDoImportFromMMC();
    const std::vector<std::pair<U32, DRAW_FUNCTION*>> loading = {
        {NAV_DATA_LOAD_MESSAGE_LAYER, T_NAV_DATA_vDrawLoadingMessage}, {NAV_DATA_LOAD_MESSAGE_LAYER, nullptr}};
    EXPECT_EQ(loading, drain());
    H_DATABASE_vDeleteEntry(FCID_TVUE);
}

TEST_F(ExchangeTest, ImportNotesFromTheLanguageTemplates)
{
    struct Case {
        S32 g, w, r, t;
        bool oom;
        const char* note;
    } cases[] = {
        {0, 0, 0, 0, false, "No new nav data found."},
        {0, 0, 0, 3, false, "Loaded 3 tracks."},
        {0, 2, 0, 1, false, "Loaded 1 tracks, 2 waypoints and 0 routes."},
        {4, 2, 5, 1, false, "Loaded 1 tracks, 2 waypoints 5 routes and 4 groups."},
        {4, 2, 5, 1, true, " Not enough memory to load all nav data."},
    };
    for (const Case& c : cases) {
        T_NAV_DATA_vShowImportStatus(c.g, c.w, c.r, c.t, c.oom);
        EXPECT_EQ(c.note, s_note);
    }
    // Wide languages fill the marks of the wide template (English widened, so
    // the words are known).
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL);
    U_WSTRING_vUpdateCurrentLanguage();
    T_NAV_DATA_vShowImportStatus(0, 0, 0, 7, FALSE);
    char narrow[64];
    std::string wide = s_wideNote + std::string(2, '\0');
    U_WSTRING_vUnicode2Ascii(narrow, wide.c_str(), sizeof narrow, TRUE);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 0, P_NORMAL);
    U_WSTRING_vUpdateCurrentLanguage();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    EXPECT_STREQ("Loaded 7 tracks.", narrow);

    char split[] = "a#b#c#d";
    char* pieces[3];
    EXPECT_EQ(3, T_NAV_DATA_nSplitString(split, pieces, 254, 3));
    EXPECT_STREQ("a", pieces[0]);
    EXPECT_STREQ("b", pieces[1]);
    EXPECT_STREQ("c#d", pieces[2]);
    char shortScan[] = "a#b";
    EXPECT_EQ(1, T_NAV_DATA_nSplitString(shortScan, pieces, 1, 3)) << "the mark lies past the scan";
}

namespace {
std::string s_chosen; // the folder the stand-in choice hands out; "" for none
std::vector<std::string> s_asked;
char* ChooseFolder(const char* const* list, const U32* sizes)
{
    for (const char* const* n = list; *n; ++n)
        s_asked.push_back(*n);
    EXPECT_EQ(nullptr, sizes);
    if (s_chosen.empty())
        return NULL;
    char* p = static_cast<char*>(H_MEMORY_pvMalloc(s_chosen.size() + 1));
    memcpy(p, s_chosen.c_str(), s_chosen.size() + 1);
    return p;
}
} // namespace

// With the card task's folder choice installed, the export asks it for
// "TARROW" and writes where it points; no folder, or a link there, is no card.
TEST_F(ExchangeTest, ExportWritesIntoTheChosenFolder)
{
    const std::string other = devroot + "/mnt/mmc1";
    mkdir(other.c_str(), 0777);
    mkdir((other + "/TARROW").c_str(), 0777);
    T_NAV_DATA_vSetCardFolderHook(ChooseFolder);
    Fill();
    s_asked.clear();
    s_chosen = other + "/TARROW";
    EXPECT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_EQ(std::vector<std::string>{"TARROW"}, s_asked);
    EXPECT_TRUE(std::filesystem::exists(other + "/TARROW/DATA.CWR"));
    EXPECT_FALSE(std::filesystem::exists(Folder()));

    s_chosen.clear();
    EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    s_chosen = other + "/LINK";
    ASSERT_EQ(0, symlink(card.c_str(), s_chosen.c_str()));
    EXPECT_FALSE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    EXPECT_FALSE(std::filesystem::exists(card + "/DATA.CWR"));
    T_NAV_DATA_vSetCardFolderHook(NULL);
}

namespace {

// The tree below a group as paths of names, whatever slots the items take.
void TreeBelow(U16 group, const std::string& path, std::multiset<std::string>* out, int depth)
{
    std::vector<U16> ids = Members(group);
    if (group == T_NAV_GROUP_DATA_nGetRootGroup())
        for (U16 b = NAV_ID_ROOT_LOCK_BODY; b != NAV_ID_NONE && ids.size() < 1000;) {
            const GROUP_SLOT* s = T_NAV_pGetGroupSlot(b);
            if (s == NULL)
                break;
            for (U16 m : s->body.u16Item)
                if (m != NAV_ID_NONE)
                    ids.push_back(m);
            b = s->body.u16NextIndex;
        }
    for (U16 id : ids) {
        char name[40];
        if (NAV_bIsGroupId(id)) {
            snprintf(name, sizeof name, "%.12s/", T_NAV_pGetGroupSlot(id)->header.sName);
            out->insert(path + name);
            if (depth < 8)
                TreeBelow(id, path + name, out, depth + 1);
        } else if (NAV_bIsRouteId(id)) {
            snprintf(name, sizeof name, "R %.12s", T_NAV_pGetRoute(NAV_u32RouteIndex(id))->sName);
            out->insert(path + name);
        } else if (NAV_bIsAnyTrackId(id)) {
            snprintf(name, sizeof name, "T %.20s", T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id))->sName);
            out->insert(path + name);
        } else if (NAV_bIsWaypointId(id)) {
            snprintf(name, sizeof name, "W %.12s", T_NAV_pGetWaypoint(id)->sName);
            out->insert(path + name);
        }
    }
}

std::multiset<std::string> Tree()
{
    std::multiset<std::string> out;
    TreeBelow(T_NAV_GROUP_DATA_nGetRootGroup(), "/", &out, 0);
    return out;
}

// Gives the store's root the name another language gave it when it was
// built: what a change of language leaves once the languages' `Home` texts
// differ.
void NameRoot(const char* name)
{
    GROUP_SLOT s = *T_NAV_pGetGroupSlot(T_NAV_GROUP_DATA_nGetRootGroup());
    memset(s.header.sName, 0, sizeof s.header.sName);
    strncpy(s.header.sName, name, sizeof s.header.sName);
    ASSERT_TRUE(T_NAV_bSetGroupSlot(T_NAV_GROUP_DATA_nGetRootGroup(), &s));
}

} // namespace

// A root named in another language stays the store's root, while running
// and after a restart, and takes the current language's name, so the unit's
// own card comes back with its groups rather than flat.
TEST_F(ExchangeTest, GroupsOutliveALanguageChangeARestartAndTheirOwnCard)
{
    struct Case {
        const char* builtAs;
        bool changedWhileOff; // no language change reached the store before the restart
    };
    for (const Case& c : {Case{"Hjem", false}, Case{"Startpagina", true}}) {
        SCOPED_TRACE(c.builtAs);
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        Fill();
        const U16 root = Root();
        const auto tree = Tree();
        const auto content = Content();
        ASSERT_EQ(1u, tree.count("/Fishing/"));
        ASSERT_EQ(1u, content.count("G0Home"));

        NameRoot(c.builtAs);
        EXPECT_EQ(tree, Tree());
        if (!c.changedWhileOff)
            T_NAV_GROUP_DATA_vRenameRootGroup();
        Restart();
        EXPECT_EQ(root, Root());
        EXPECT_EQ(tree, Tree());
        EXPECT_EQ(content, Content()) << "the root is named \"Home\" again";

        ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        T_NAV_DATA_vDoImportFromMMC();
        EXPECT_EQ(tree, Tree());
        EXPECT_EQ(content, Content());
        EXPECT_EQ(1, T_NAV_DATA_sGetImportCounts().nGroups);
    }
}

// A card whose root another language named is merged flat into the root:
// its items come back, its groups do not.
TEST_F(ExchangeTest, CardFromAnotherLanguageMergesFlat)
{
    Fill();
    NameRoot("Hjem");
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_DATA_vDoImportFromMMC();
    const std::multiset<std::string> flat = {"/R TRIP",    "/T BAY",    "/T SOUND", "/W ALPHA",
                                             "/W BRAVO",   "/W CHARLIE", "/W LOCKED", "/W MOB"};
    EXPECT_EQ(flat, Tree());
    EXPECT_EQ(0, T_NAV_DATA_sGetImportCounts().nGroups);
}

namespace {

std::vector<int> g_dots;
bool g_loadingSeen = false;
void AnimateDots()
{
    g_loadingSeen = T_NAV_DATA_vGetMMCLoading() != FALSE;
    for (int i = 0; i < 4; i++)
        g_dots.push_back(T_NAV_DATA_vDisplayMMCLoading());
}

} // namespace

// The loading dots and the merge step of an import on its own.
TEST_F(ExchangeTest, LoadingDotsAndTheMergeStepAlone)
{
    // Idle: no dots to advance.
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_INITIAL);
    // While an import runs (the manager is asked to refresh near its end):
    // one dot, two, three, one again; and idle after it.
    AddLinked(Wpt("CARD", 40, 40));
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnRefreshDirectory = AnimateDots;
    T_NAV_vSetServices(&svc);
    g_dots.clear();
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_TRUE(g_loadingSeen);
    EXPECT_EQ(g_dots, (std::vector<int>{MMC_STRING_TWO_DOT, MMC_STRING_THREE_DOT, MMC_STRING_ONE_DOT,
                                        MMC_STRING_TWO_DOT}));
    EXPECT_FALSE(T_NAV_DATA_vGetMMCLoading());
    EXPECT_EQ(T_NAV_DATA_vDisplayMMCLoading(), MMC_STRING_INITIAL);
    svc.pfnRefreshDirectory = [] { T_NAV_DATA_vStopDisplayMMCLoading(); g_loadingSeen = T_NAV_DATA_vGetMMCLoading(); };
    T_NAV_vSetServices(&svc);
    g_loadingSeen = true;
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_FALSE(g_loadingSeen) << "stopped";

    // The merge step alone, over an importing image filled by hand.
    struct Case {
        const char* what;
        std::vector<const char*> waypoints; // into the image, or no image at all
        bool image;
        const char* note;
    } cases[] = {
        {"a new waypoint", {"NEW"}, true, "Loaded 0 tracks, 1 waypoints and 0 routes."},
        {"one the store holds", {"CARD"}, true, "No new nav data found."},
        {"an empty image", {}, true, "No new nav data found."},
        {"no image", {}, false, "No new nav data found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.image) {
            ASSERT_TRUE(T_NAV_vInitializeImportingBuffer());
        }
        for (size_t i = 0; i < c.waypoints.size(); i++) {
            T_NAV_TWR_vSetMaxUsedWaypointIndexMMC((S32)i);
            WAYPOINT w = Wpt(c.waypoints[i], 40, 40);
            T_NAV_nAddWaypointFromMMC(&w, TRUE);
        }
        T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
        s_note.clear();
        T_NAV_DATA_vInsertFromRootToUnit();
        EXPECT_EQ(s_note, c.note);
        EXPECT_FALSE(T_NAV_TWR_bGetMultiWaypointFlag());
        T_NAV_vFreeImportingBuffer();
    }
    std::set<std::string> names;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED) {
            names.insert(T_NAV_pGetWaypoint(s)->sName);
            EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup((U16)s)) << T_NAV_pGetWaypoint(s)->sName;
        }
    EXPECT_EQ(names, (std::set<std::string>{"CARD", "NEW"}));
}

namespace {

// The key registrations the keyboard task was sent, in order.
std::vector<std::string> KeyMessages()
{
    std::vector<std::string> out;
    while (MsgHeader* m = L_MBOX_Receive(M_KEYB)) {
        auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(m);
        char b[96];
        if (gm->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
            auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m);
            snprintf(b, sizeof b, "take %d 0x%X usage %d state %d cursor %d repeat %d accel %d", (int)r->mailbox,
                     (unsigned)r->keys, (int)r->usage, (int)r->state, (int)r->cursor_mode, (int)r->repeat,
                     (int)r->accelerate);
            out.push_back(b);
        } else if (gm->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
            auto* u = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m);
            snprintf(b, sizeof b, "give %d 0x%X", (int)u->mailbox, (unsigned)u->keys);
            out.push_back(b);
        }
        H_MEMORY_vDumpMail(m);
    }
    return out;
}

std::vector<std::string> g_keysDuringImport;
bool g_loadingDuringImport = false;

} // namespace

// While an import runs every key of the navigation task's mailbox is the
// import's; however the import ends, the keys go back, and only those.
TEST_F(ExchangeTest, ImportHoldsTheKeysUntilItEnds)
{
    H_DATABASE_bUpdateEverythingU32(FCID_TKBD, (U32)M_KEYB, P_NORMAL, D_MAILBOX, NULL, DB_NEVER_EXPIRES);
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnRefreshDirectory = [] {
        g_keysDuringImport = KeyMessages();
        g_loadingDuringImport = T_NAV_DATA_vGetMMCLoading() != FALSE;
    };
    T_NAV_vSetServices(&svc);
    char held[2][96];
    snprintf(held[0], sizeof held[0], "take %d 0x%X usage %d state %d cursor %d repeat 0 accel 0", (int)M_NAV, 0xFFEFu,
             (int)REGISTER_DIALOG_BOX, (int)KEY_DOWN, (int)NOT_CURSOR_KEY);
    snprintf(held[1], sizeof held[1], "take %d 0x%X usage %d state %d cursor %d repeat 1 accel 1", (int)M_NAV,
             (unsigned)KEY_CURSOR, (int)REGISTER_DIALOG_BOX, (int)KEY_DOWN, (int)CURSOR_4);
    const std::vector<std::string> during = {held[0], held[1]};
    const std::vector<std::string> after = {"give " + std::to_string((int)M_NAV) + " 0xFFFF"};
    struct Case {
        const char* what;
        std::function<void()> card;
        const char* note;
    } cases[] = {
        {"new data", [&] { WriteCard("DATA.CWR", SlotRecord(1, Wpt("NEW", 2, 2))); },
         "Loaded 0 tracks, 1 waypoints and 0 routes."},
        {"nothing new", [&] { WriteCard("DATA.CWR", SlotRecord(1, Wpt("NEW", 2, 2))); }, "No new nav data found."},
        {"card pulled while read",
         [&] {
             WriteCard("DATA.CWR", SlotRecord(1, Wpt("OTHER", 3, 3)));
             mkdir((Folder() + "/001.CT").c_str(), 0777); // reads fail
         },
         "Nav data on MMC/SD card could not be read."},
        {"no card", [&] { tsupport::RemoveTree(card); }, "No new nav data found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.card();
        KeyMessages();
        g_keysDuringImport.clear();
        T_NAV_DATA_vDoImportFromMMC();
        EXPECT_EQ(c.note, s_note);
        EXPECT_TRUE(g_loadingDuringImport);
        EXPECT_EQ(during, g_keysDuringImport);
        EXPECT_EQ(after, KeyMessages());
        EXPECT_FALSE(T_NAV_DATA_vGetMMCLoading());
    }
    // With no import running there is nothing of the import's to give back.
    T_NAV_DATA_vStopDisplayMMCLoading();
    EXPECT_EQ(std::vector<std::string>{}, KeyMessages());
    H_DATABASE_vDeleteEntry(FCID_TKBD);
}

U32 s_targetRemovals = 0;

// A merge whose records cannot all be written to flash leaves the store as
// it was, in memory and in flash, tracks included, and says so; what the
// merge's changes do beside the tables (the target's removal when a
// waypoint moves, the new tracks' style, colour and visibility) waits for
// a merge that is written.
TEST_F(ExchangeTest, MergeThatCannotBeWrittenChangesNothing)
{
    Fill();
    ASSERT_TRUE(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    AddLinked(Wpt("MINE", 9, 9));
    // Shared records up to slot 100 and the target, not shared, at 109: the
    // merge's first waypoint makes the store move the target away.
    for (auto [slot, w] : {std::pair{100u, Wpt("NEAR", 1, 1)}, std::pair{109u, Wpt("AIM", 2, 2, true)}}) {
        ASSERT_TRUE(T_NAV_vSaveWaypoint(slot, &w, FALSE, FALSE));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), (U16)slot));
    }
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    H_DATABASE_bUpdateValueU32(FCID_ITWP, 109, P_NORMAL);
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnRemoveTargetNow = [] { s_targetRemovals++; };
    T_NAV_vSetServices(&svc);
    s_targetRemovals = 0;
    // Tracks hidden, and a style and colour a new track would take.
    H_DATABASE_bUpdateValueU32(FCID_SNTV, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SNDS, 2, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SNRC, 3, P_NORMAL);
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    const auto before = Content();
    const Snapshot tables = Snap();
    const auto items = StoreItems();
    std::map<std::string, std::vector<U8>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().string()] = Read(e.path().string());
    // Every slot a new waypoint or group could take is blocked.
    std::vector<std::string> blockers;
    for (U32 s = 0; s < 40; s++) {
        blockers.push_back(Path("wpts", s) + ".tmp");
        ASSERT_EQ(0, mkdir(blockers.back().c_str(), 0777));
    }
    T_NAV_DATA_vDoImportFromMMC();
    for (const std::string& b : blockers)
        rmdir(b.c_str());
    EXPECT_EQ("Could not save navigation data", s_note);
    EXPECT_TRUE(T_NAV_DATA_sGetImportCounts().bSaveFailed);
    EXPECT_TRUE(tables.slots == Snap().slots && tables.routes == Snap().routes && tables.tracks == Snap().tracks);
    EXPECT_TRUE(tables.oldRoutes == Snap().oldRoutes) << "saved route copies";
    EXPECT_TRUE(tables.declutter == Snap().declutter) << "declutter tables";
    EXPECT_EQ(items, StoreItems());
    EXPECT_EQ(0u, s_targetRemovals);
    EXPECT_STREQ("AIM", T_NAV_pGetWaypoint(109)->sName);
    EXPECT_EQ(before, Content());
    std::map<std::string, std::vector<U8>> filesAfter;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            filesAfter[e.path().string()] = Read(e.path().string());
    EXPECT_TRUE(files == filesAfter);
    Restart();
    EXPECT_EQ(before, Content());

    // Written through now, with what its changes do beside the tables.
    T_NAV_DATA_vDoImportFromMMC();
    EXPECT_EQ(2, T_NAV_DATA_sGetImportCounts().nTracks);
    EXPECT_FALSE(T_NAV_DATA_sGetImportCounts().bSaveFailed);
    EXPECT_EQ(T_NAV_pGetWaypoint(109)->u8Status, WPT_STATUS_FREE) << "the target moved";
    EXPECT_EQ(1u, s_targetRemovals);
    U32 shown = 0;
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
        if (T_NAV_pGetTrackHeader(t)->u16Count == 0)
            continue;
        shown++;
        EXPECT_TRUE(T_NAV_bGetTrackVisibility(t)) << t;
        EXPECT_EQ(2, T_NAV_nGetTrackStyle(t)) << t;
        EXPECT_EQ(3, T_NAV_nGetTrackColor(t)) << t;
    }
    EXPECT_EQ(2u, shown);
}


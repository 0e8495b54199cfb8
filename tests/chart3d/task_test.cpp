// The 3D chart task: dataset directory on the cards, the choice of dataset,
// tile rings and their order, the data-change table, the pass's inputs and
// the layer callback.
#include "chart/t_chart_highway.h"
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/t_chart_3d_state.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gr_context.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "terrain/damlib.h"
#include "terrain/damtxl.h"

#include "terrain/dds_files.h"
#include "support/t_card_reads.h"
#include "support/t_clock_drive.h"
#include "support/t_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <sstream>
#include <chrono>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

void S32Item(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void U32Item(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
void FloatItem(FOURCHARID id, float v) { H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES); }
void BoolItem(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

std::vector<U8> gLoad(1 << 20);
std::vector<U8> gBlocks(64 * 4096);

struct Task : ::testing::Test {
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    fs::path root;
    std::string oldRoot;

    fs::path Charts(int slot) { return root / "mnt" / ("mmc" + std::to_string(slot)) / "RUDIRARA" / "CHARTS"; }

    // A dataset: world rectangle (MM), origin, and tiles in dataset units.
    void WriteDataset(int slot, const std::string& name, Rect world, double ox, double oy,
                      std::vector<TileSpec> tiles = {{"t00", {0, 0, 100, 100}}})
    {
        const fs::path dir = Charts(slot);
        fs::create_directories(dir / "3D");
        Dds d;
        d.world = world;
        d.ox = ox, d.oy = oy;
        d.tiles = tiles;
        const std::vector<U8> b = d.Build();
        std::ofstream((dir / name).string(), std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
        const std::string stem = name.substr(0, name.size() - 3);
        ASSERT_TRUE(DamTxl_CreateIndexFile((dir / (stem + "D2T")).string().c_str(), 2, (int)tiles.size()));
    }

    void SetUp() override
    {
        H_DATABASE_vInit();
        root = fs::path(tsupport::ProcessTempDir()) / "c3dtask";
        fs::remove_all(root);
        fs::create_directories(root);
        if (const char* old = getenv("TARROW_DEVROOT"))
            oldRoot = old;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        T_CHART_3D_vResetState();
        T_CHART_3D_vInitDisplay();
        T_CHART_3D_vInitTextureCache();
        ASSERT_TRUE(InitDamLib((int)gLoad.size(), gLoad.data(), 64, 4096, gBlocks.data()));
        while (MsgHeader* m = L_MBOX_Receive(M_CHART3D))
            H_MEMORY_vFree(m);
    }
    void TearDown() override
    {
        CloseTextureLinkFile();
        CloseDataset();
        ShutDownDamLib();
        for (CHART_3D_DIR_ENTRY& e : s.aDirectory)
            if (e.filename)
                H_MEMORY_vFree(e.filename), e.filename = nullptr;
        T_CHART_3D_vResetState();
        if (oldRoot.empty())
            unsetenv("TARROW_DEVROOT");
        else
            setenv("TARROW_DEVROOT", oldRoot.c_str(), 1);
    }
    void Rebuild()
    {
        L_SEMA_Signal(SEMA_CHART3D_SETUP);
        T_CHART_3D_vSetup3dCharts();
    }
    void Post(FOURCHARID id)
    {
        auto* m = (MESSAGE_NEW_DATA*)H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA));
        std::memset((void*)m, 0, sizeof *m);
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        ASSERT_EQ(L_MBOX_Send(M_CHART3D, &m->Header.msghdr, 3, 0), 0);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> v;
        for (U32 i = 0; i < s.u32Num3dCharts; ++i)
            v.push_back(fs::path(s.aDirectory[i].filename).filename().string() + "@" +
                        std::to_string(s.aDirectory[i].nDevice));
        return v;
    }
};

TEST_F(Task, DirectoryListsDescriptorsOfPresentCardsSlotZeroFirst)
{
    WriteDataset(0, "Bay.DDS", {1000, 2000, 1400, 2400}, 1000, 2000);
    WriteDataset(0, "lower.dds", {5000, 2000, 5400, 2400}, 5000, 2000);
    WriteDataset(1, "Other.DdS", {9000, 2000, 9400, 2400}, 9000, 2000);
    std::ofstream((Charts(0) / "Broken.DDS").string()) << "not a descriptor";
    std::ofstream((Charts(0) / "Notes.txt").string()) << "x";
    // A path beyond the 127-byte name is left out, not cut.
    const std::string longName(130 - Charts(0).string().size() + 5, 'L');
    WriteDataset(0, longName + ".DDS", {1, 1, 2, 2}, 0, 0);
    BoolItem(FCID_CSD0, TRUE);
    BoolItem(FCID_CSD1, TRUE);
    Rebuild();
    auto names = Names();
    ASSERT_EQ(names.size(), 3u);
    std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names[0], "Bay.DDS@0");
    EXPECT_EQ(names[1], "lower.dds@0");
    EXPECT_EQ(names[2], "Other.DdS@1");
    const auto& b = s.aDirectory[2].sChartBounds;
    EXPECT_EQ(b.nWest, 9000);
    EXPECT_EQ(b.nNorth, 2400);

    BoolItem(FCID_CSD1, FALSE);
    Rebuild();
    EXPECT_EQ(Names().size(), 2u);
}

// Only descriptors that lie inside a card are listed: one that links off the
// card, or lies in a folder that does, is not; a FIFO named like one holds
// nothing, and the other card's dataset is still found.
TEST_F(Task, DescriptorsOutsideTheCardsAreNotListed)
{
    WriteDataset(1, "Bay.DDS", {1000, 2000, 1400, 2400}, 1000, 2000);
    WriteDataset(0, "Inside.DDS", {5000, 2000, 5400, 2400}, 5000, 2000);
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "CHARTS");
    fs::copy_file(Charts(1) / "Bay.DDS", outside / "CHARTS" / "Far.DDS");
    fs::create_symlink(outside / "CHARTS" / "Far.DDS", Charts(0) / "Linked.DDS");
    const std::string fifo = (Charts(0) / "Fifo.DDS").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    BoolItem(FCID_CSD0, TRUE);
    BoolItem(FCID_CSD1, TRUE);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tsupport::ReturnsPastFifos([this] { Rebuild(); }, {fifo}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Inside.DDS@0", "Bay.DDS@1"}));

    // The card's chart folder itself a link off the card.
    fs::remove_all(root / "mnt" / "mmc0" / "RUDIRARA");
    fs::create_symlink(outside, root / "mnt" / "mmc0" / "RUDIRARA");
    Rebuild();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bay.DDS@1"}));
}

TEST_F(Task, TwoTriggersAfterOneSetUpRebuildOnceWithoutBlocking)
{
    WriteDataset(0, "Bay.DDS", {1000, 2000, 1400, 2400}, 1000, 2000);
    BoolItem(FCID_CSD0, TRUE);
    Post(FCID_CSD0);
    Post(FCID_SCSL);
    L_SEMA_Signal(SEMA_CHART3D_SETUP);
    T_CHART_3D_vHandleMail(); // returns: the second trigger joins the first rebuild
    EXPECT_EQ(Names().size(), 1u);
    EXPECT_FALSE(s.bRebuildPending);
    EXPECT_EQ(L_MBOX_Receive(M_CHART3D), nullptr);
}

TEST_F(Task, DatasetChoiceIsStrictEarlierWinsCurrentStays)
{
    WriteDataset(0, "A.DDS", {1000, 2000, 1400, 2400}, 1000, 2000);
    WriteDataset(0, "B.DDS", {1200, 2000, 1600, 2400}, 1200, 2000);
    BoolItem(FCID_CSD0, TRUE);
    Rebuild();
    ASSERT_EQ(s.u32Num3dCharts, 2u);
    CHART_3D_DIR_ENTRY* first = &s.aDirectory[0];
    CHART_3D_DIR_ENTRY* second = &s.aDirectory[1];
    // The directory keeps the order the card lists, which differs between file systems.
    NAV_VIEW_INFO v{};
    const S32 firstWest = first->sChartBounds.nWest, firstEast = first->sChartBounds.nEast;
    v.ptOffsetCenterMM = {1000, 2200};       // on A's west edge, outside B: outside both
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), nullptr);
    v.ptOffsetCenterMM = {1300, 2200};       // in both: the earlier entry
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), first);
    EXPECT_EQ(first->ptOrigin.x, firstWest);
    EXPECT_GT(s.nTileBounds, 0);
    v.ptOffsetCenterMM = {firstEast == 1400 ? 1500 : 1100, 2200}; // only in the other
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), second);
    v.ptOffsetCenterMM = {1300, 2200};       // in both again: the current stays
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), second);
    v.ptOffsetCenterMM = {1600, 2200};       // on B's east edge, outside A
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), nullptr);
    EXPECT_EQ(s.nTileBounds, 0);
}

TEST_F(Task, DatasetTooFarFromItsOriginIsLeftOut)
{
    WriteDataset(0, "Far.DDS", {1000, 2000, 1000 + (1 << 23), 2400}, 1000, 2000);
    BoolItem(FCID_CSD0, TRUE);
    Rebuild();
    ASSERT_EQ(s.u32Num3dCharts, 1u);
    NAV_VIEW_INFO v{};
    v.ptOffsetCenterMM = {1200, 2200};
    EXPECT_EQ(T_CHART_3D_pGetCurrentChart(&v), nullptr);
    EXPECT_FALSE(DatasetIsOpen());
}

TEST(Chart3DRings, RingOfATile)
{
    const struct { DamRect r; S32 ring; bool central; } cases[] = {
        {{0, 0, 100, 100}, 0, true},
        {{4200, 0, 4300, 100}, 2, false},
        {{-4200, -10, -4100, 10}, 2, false},
        {{0, 4146, 100, 4200}, 2, false},   // 4096 >> 11 = 2
        {{0, 4145, 100, 4200}, 1, false},   // 4095 >> 11 = 1
        {{-20000, -20000, 20000, 20000}, 9, false}, // spans the point, edges far
    };
    for (auto c : cases) {
        BOOLEAN central = FALSE;
        EXPECT_EQ(T_CHART_3D_s32TileRing(&c.r, 50, 50, &central), c.ring) << c.r.west << "," << c.r.south;
        EXPECT_EQ((bool)central, c.central) << c.r.west << "," << c.r.south;
    }
}

TEST_F(Task, TilesOrderedByRingAndFarRingsStillPlaced)
{
    WriteDataset(0, "R.DDS", {-100000, -100000, 100000, 100000}, 0, 0,
                 {{"big", {-20000, -20000, 20000, 20000}}, {"mid", {4200, 0, 4300, 100}}, {"c", {0, 0, 100, 100}}});
    BoolItem(FCID_CSD0, TRUE);
    Rebuild();
    NAV_VIEW_INFO& v = s.NVI;
    v.ptOffsetCenterMM = {50, 50};
    ASSERT_NE(T_CHART_3D_pGetCurrentChart(&v), nullptr);
    v.ptDataOrigin = {0, 0};
    for (U32& t : s.au32TileIdxArray)
        t = 0xEEEE; // an earlier pass's entries
    T_CHART_3D_vUpdateDamView(&v);
    ASSERT_EQ(v.nNumTiles, 3);
    EXPECT_EQ(s.au32TileIdxArray[0], 2u);
    EXPECT_EQ(s.au32TileIdxArray[1], 1u);
    EXPECT_EQ(s.au32TileIdxArray[2], 0u); // ring 9: after ring 7, not stale
    // The same query again keeps the ordered list.
    T_CHART_3D_vUpdateDamView(&v);
    EXPECT_EQ(s.au32TileIdxArray[0], 2u);
    // Nothing central (only the big tile in reach): no tiles.
    v.ptOffsetCenterMM = {30000, 50};
    T_CHART_3D_vUpdateDamView(&v);
    EXPECT_EQ(v.nNumTiles, 0);
    EXPECT_EQ(s.nLastNumTiles, 0);
}

TEST_F(Task, DataChangesTable)
{
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, BIRDS_EYE_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    const struct { FOURCHARID id; bool stopsPass, dropsFrame, rebuilds, emptiesCache, cursorPause; } cases[] = {
        {FCID_CSD0, true, true, true, false, false}, {FCID_CSD1, true, true, true, false, false},
        {FCID_SCSL, true, true, true, false, false}, {FCID_SZI2, true, true, false, false, false},
        {FCID_SZCB, true, true, false, false, false}, {FCID_CVEW, true, true, false, false, false},
        {FCID_SPVT, true, false, false, false, false}, {FCID_SP3O, true, false, false, true, false},
        {FCID_ICLT, true, false, false, false, true}, {FCID_SNBS, true, false, false, false, true},
        {FCID_ILAT, false, false, false, false, false},
    };
    for (auto c : cases) {
        s.bRenderInProgress = TRUE;
        s.bActiveBufferValid = TRUE;
        s.bRebuildPending = FALSE;
        s.bGuiActivity = FALSE;
        s.u32IterTile = 9;
        BOOLEAN loaded;
        DF_Point3d* v;
        T_CHART_3D_vInitTextureCache();
        T_CHART_3D_u32GetTextureCache(77, &loaded, &v);
        T_CHART_3D_vHandleNewData(c.id);
        EXPECT_EQ(!s.bRenderInProgress, c.stopsPass) << c.id;
        EXPECT_EQ(!s.bActiveBufferValid, c.dropsFrame) << c.id;
        EXPECT_EQ((bool)s.bRebuildPending, c.rebuilds) << c.id;
        T_CHART_3D_vResetTextureCache();
        EXPECT_EQ(T_CHART_3D_u32CheckTextureCache(77, &loaded, &v) == nullptr, c.emptiesCache) << c.id;
        EXPECT_EQ((bool)s.bGuiActivity, c.cursorPause) << c.id;
        EXPECT_EQ(s.u32IterTile, c.cursorPause ? 0u : 9u) << c.id;
    }
}

// The pass's inputs: a dataset around (1200, 2200), the boat inside it.
struct Pass : Task {
    void SetUp() override
    {
        Task::SetUp();
        WriteDataset(0, "Bay.DDS", {1000, 2000, 1400, 2400}, 1000, 2000,
                     {{"t00", {0, 0, 200, 200}}, {"t10", {200, 0, 400, 200}}, {"t01", {0, 200, 200, 400}}});
        BoolItem(FCID_CSD0, TRUE);
        Rebuild();
        S32Item(FCID_CVEW, BIRDS_EYE_VIEW_PRIORITY);
        BoolItem(FCID_SP3E, TRUE);
        S32Item(FCID_ILAT, 2100);
        S32Item(FCID_ILON, 1100);
        FloatItem(FCID_IHDG, 30.0f);
        S32Item(FCID_SNBS, 18);
    }
};

// The main loop on the test clock: a pass renders until its 1,000 ms timer,
// cursor data ends it and starts the 2,000 ms pause, whose end a later pass
// notices without ending.
struct MainLoop : Pass {
    std::optional<tsupport::ClockThread> worker;

    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        Pass::SetUp();
        s.pRenderTimer = L_TIMER_Allocate();
        s.pCursorTimer = L_TIMER_Allocate();
        L_MBOX_DefineSema(M_CHART3D, SEMA_MBOX_CHART3D); // as the unit's kernel set-up binds it
    }
    void TearDown() override
    {
        worker.reset(); // a pass still running ends on its timers as the clock moves on
        L_TIMER_Stop(s.pRenderTimer);
        L_TIMER_Stop(s.pCursorTimer);
        L_TIMER_Release(s.pRenderTimer);
        L_TIMER_Release(s.pCursorTimer);
        L_SEMA_SetPending(SEMA_TIMER_CHART3D_RENDER);
        L_SEMA_SetPending(SEMA_TIMER_CHART3D_CURSOR);
        L_MBOX_DefineSema(M_CHART3D, 0);
        Pass::TearDown();
        L_CLOCK_UseManualClock(FALSE);
    }
    static bool WaitFor(const std::function<bool()>& f) { return tsupport::WaitUntil(f, 10000); }
    bool Done() const { return worker && worker->Done(); }
    // One pass in the task's place, back once its render timer is armed.
    void StartPass()
    {
        worker.emplace([] { T_CHART_3D_vRunOnce(); });
        ASSERT_TRUE(WaitFor([this] { return Done() || L_TIMER_GetRemaining(s.pRenderTimer) > 0; }));
        ASSERT_FALSE(Done());
    }
    void EndOfPass()
    {
        ASSERT_TRUE(worker->WaitUntilDone(10000));
        worker.reset();
    }
};

TEST_F(MainLoop, TimersBoundPassesAndCursorPauses)
{
    StartPass();
    EXPECT_EQ(L_TIMER_GetRemaining(s.pRenderTimer), 1000u);
    L_CLOCK_Advance(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Done());
    L_CLOCK_Advance(1);
    EndOfPass();
    EXPECT_FALSE(s.bRenderInProgress);
    EXPECT_EQ(L_TIMER_GetRemaining(s.pRenderTimer), 0u); // stopped with the pass

    // Cursor data 200 ms into a pass ends it and starts the pause.
    StartPass();
    L_CLOCK_Advance(200);
    Post(FCID_ICLT);
    EndOfPass();
    EXPECT_TRUE(s.bGuiActivity);
    EXPECT_EQ(L_TIMER_GetRemaining(s.pCursorTimer), 2000u);

    L_CLOCK_Advance(300);
    StartPass(); // ends at 1,500 ms, the pause still on
    L_CLOCK_Advance(1000);
    EndOfPass();
    EXPECT_TRUE(s.bGuiActivity);

    StartPass(); // the pause ends 700 ms into it; the pass goes on
    L_CLOCK_Advance(700);
    ASSERT_TRUE(WaitFor([this] { return !s.bGuiActivity; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Done());
    EXPECT_TRUE(s.bRenderInProgress);
    L_CLOCK_Advance(300);
    EndOfPass();
}

U32 g_xOrigin = 0;
U32 XOrigin() { return g_xOrigin; }

// A pass's pane against tools/navviewinfo.py, which works the bird's-eye
// parameters out on its own: full view and split view (all but the boat's
// column there), with and without the data-box column, over the pass's scales.
TEST_F(Pass, PaneMatchesTheParametersWorkedOutApart)
{
    const std::string out = (root / "nvi.txt").string();
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_NAVVIEWINFO_PY + " " + out + " --scales 16,18,21";
    ASSERT_EQ(0, system(cmd.c_str()));
    T_CHART_HIGHWAY_HOOKS hooks{};
    hooks.pfnXOrigin = XOrigin;
    T_CHART_HIGHWAY_vSetHooks(&hooks);
    std::ifstream in(out);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        SCOPED_TRACE(line);
        std::istringstream f(line);
        S32 scale, xo, view, cl, cr, cx, cy, eye, horizon, ppm;
        f >> scale >> xo >> view >> cl >> cr >> cx >> cy >> eye >> horizon >> ppm;
        g_xOrigin = (U32)xo;
        S32Item(FCID_SNBS, scale);
        S32Item(FCID_CVEW, view);
        // The tool's split clip is its own; the unit's split (a 3-column gap
        // each side of the divider) places the boat by its own clip.
        const bool split = view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY;
        if (split)
            U32Item(FCID_SZCB, 50);
        s.bRenderInProgress = FALSE;
        ASSERT_TRUE(T_CHART_3D_bNewDerizavoRender());
        const NAV_VIEW_INFO& v = s.NVI;
        if (!split) {
            EXPECT_EQ(v.CenterOffset.x, cx);
        }
        EXPECT_EQ(v.CenterOffset.y, cy);
        EXPECT_EQ(v.nEyeOffsetMM, eye);
        EXPECT_EQ(v.nHorizonMM, horizon);
        EXPECT_EQ(v.nPixelsPerMMM, ppm);
        ++rows;
    }
    EXPECT_EQ(rows, 12);
    T_CHART_HIGHWAY_vSetHooks(nullptr);
}

TEST_F(Pass, ScaleRange)
{
    const struct { S32 scale; bool pass; } cases[] = {{15, false}, {16, true}, {21, true}, {22, false}};
    for (auto c : cases) {
        S32Item(FCID_SNBS, c.scale);
        s.bRenderInProgress = FALSE;
        EXPECT_EQ((bool)T_CHART_3D_bNewDerizavoRender(), c.pass) << c.scale;
        EXPECT_EQ((bool)s.bRenderInProgress, c.pass) << c.scale;
    }
}

TEST_F(Pass, HeadingOffsetsAndTheViewsRecord)
{
    FloatItem(FCID_IHDC, 75.0f);
    ASSERT_TRUE(T_CHART_3D_bNewDerizavoRender());
    const NAV_VIEW_INFO& v = s.NVI;
    EXPECT_EQ(v.fHeading, 75.0f); // the compass wins
    EXPECT_EQ(v.ptDataOrigin.x, 1000);
    EXPECT_EQ(v.nWindowWidth, 800);
    EXPECT_EQ(v.u32VerticalExaggeration, 1u);
    EXPECT_GT(v.nNumTiles, 0);
    EXPECT_TRUE(s.b3DDataAvailable);
    EXPECT_FALSE(s.Display.UpdateOpenGlMatrix);

    // East offset past the date line wraps; north offset clamps (then no
    // dataset holds the point: no pass, but the record shows the offset).
    S32Item(FCID_SCOT, 20000000);
    S32Item(FCID_SCON, 40000000);
    EXPECT_FALSE(T_CHART_3D_bNewDerizavoRender());
    EXPECT_EQ(v.ptOffsetCenterMM.x, 1100 + 40000000 - 40076600);
    EXPECT_EQ(v.ptOffsetCenterMM.y, 15433198);
    S32Item(FCID_SCOT, 100);
    S32Item(FCID_SCON, 50);
    EXPECT_TRUE(T_CHART_3D_bNewDerizavoRender());
    EXPECT_EQ(v.ptOffsetCenterMM.x, 1150);
    EXPECT_EQ(v.ptOffsetCenterMM.y, 2200);
}

TEST_F(Pass, SplitViewSizes)
{
    S32Item(FCID_CVEW, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY);
    S32Item(FCID_CVAS, SPLIT_LEFT_WINDOW);
    U32Item(FCID_SZI2, 50);
    ASSERT_TRUE(T_CHART_3D_bNewDerizavoRender());
    EXPECT_EQ(s.NVI.nWindowHeight, 449);
    EXPECT_LT(s.NVI.nWindowWidth, 800);
    EXPECT_EQ(s.Display.Height, 449);
}

TEST_F(Pass, LayerShowsFlatViewWaitingScreenOrTheFrame)
{
    std::vector<U32> pixels(800 * 480, 0);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(800, 480, &bm, pixels.data());
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
    ws.drawWindowType = SPLIT_FULL_WINDOW;
    ws.drawWindow = {0, 479, 799, 0};
    BOOLEAN ibp3 = TRUE;
    s.b3DDataAvailable = FALSE;
    T_CHART_3D_vDrawDerizavo(&bm, &ws);
    ASSERT_TRUE(H_DATABASE_bFetchValidBoolean(FCID_IBP3, &ibp3));
    EXPECT_FALSE(ibp3);

    // A finished frame of another width: the waiting screen.
    s.b3DDataAvailable = TRUE;
    s.bActiveBufferValid = TRUE;
    s.ActiveNVI.nWindowWidth = 517;
    std::vector<u32> frame(800 * 480, 0x12341234);
    s.ActiveDisplay.FrontBuffer = frame.data();
    T_CHART_3D_vDrawDerizavo(&bm, &ws);
    ASSERT_TRUE(H_DATABASE_bFetchValidBoolean(FCID_IBP3, &ibp3));
    EXPECT_TRUE(ibp3);
    const U16* px = reinterpret_cast<const U16*>(pixels.data());
    EXPECT_NE(px[100 * 800 + 100], 0x1234);
    // The same width: the frame's pixels.
    s.ActiveNVI.nWindowWidth = 800;
    T_CHART_3D_vDrawDerizavo(&bm, &ws);
    EXPECT_EQ(px[100 * 800 + 100], 0x1234);
    EXPECT_EQ(px[479 * 800 + 799], 0x1234);
}

TEST_F(Pass, FlatViewOutlinesTheDatasetTilesWithMapBorders)
{
    ASSERT_TRUE(T_CHART_3D_bNewDerizavoRender()); // opens the dataset, fills the tile table
    T_CHART_3D_vInstallServices();
    U32Item(FCID_IPFI, 1);
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148); // the raster layer's palette, as the platform sets it
    std::vector<U32> pixels(800 * 480, 0);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(800, 480, &bm, pixels.data());
    WINDOW_SPECIFICATION ws{};
    ws.currentLayer = BIRDS_EYE_VIEW_PRIORITY;
    ws.drawWindowType = SPLIT_FULL_WINDOW;
    ws.drawWindow = {0, 479, 799, 0};
    s.b3DDataAvailable = FALSE;
    auto borderPixels = [&] {
        const U16* px = reinterpret_cast<const U16*>(pixels.data());
        int n = 0;
        for (int i = 0; i < 800 * 480; ++i)
            n += px[i] == 0xC5F7;
        return n;
    };
    for (U32 borders : {0u, 2u}) {
        U32Item(FCID_SCMB, borders);
        std::fill(pixels.begin(), pixels.end(), 0u);
        T_CHART_3D_vDrawDerizavo(&bm, &ws);
        if (borders == 0) {
            EXPECT_EQ(borderPixels(), 0);
        } else {
            EXPECT_GT(borderPixels(), 50);
        }
    }
    T_CHART_vSet3DViewServices(nullptr);
}

} // namespace

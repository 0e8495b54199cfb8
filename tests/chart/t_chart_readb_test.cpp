/*
 * Tests the chart set-up and the chart port readers. The set-up scans the mounted cards and the
 * application's internal chart folder, opens chart files in the chart cache, and builds each map
 * directory in memory taken from the caller's allocator. It also publishes the card's name. Each
 * test writes files, sets card presence and kind in the database, then calls the set-up and checks
 * the returned count, the entry list and the directories. The application root must be set in the
 * environment before anything first asks for it, and SetUp checks that this happened. The port
 * readers are tested against both a cached file and plain memory.
 */
#include "chart/t_chart_readb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdio.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "chart/u_chart_cache.h"
#include "chart_files.h"
#include "chartengine/mem_port.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_utils.h"

using namespace chart_test;

namespace {

// The application root is read once per run: point it at a folder of our
// own before anything asks for it (in this process's folder, taken away when
// it exits).
const std::string s_appRoot = [] {
    // setenv is called with overwrite set, so a TARROW_CWD already in the environment does not win
    // over this folder.
    const std::string root = tsupport::ProcessTempDir() + "app";
    MakeDirs(root);
    setenv("TARROW_CWD", root.c_str(), 1);
    return root;
}();

// A chart file of n maps (as the engine reads them), or with a directory
// that lists n maps but holds no headers.
std::vector<uint8_t> ChartFile(uint32_t n, bool bHeaders = true)
{
    // The head's count is 4 bytes per map, followed by a list of n 4-byte header offsets that
    // starts out zeroed.
    memport::Bytes f = memport::ChartStart();
    f.head(4, 4 * n);
    const uint32_t list = f.size();
    f.zeros(4 * n);
    f.u16(0x8000).u8(4).u32(CH2_END_OF_CHAIN);
    for (uint32_t i = 0; bHeaders && i < n; i++) {
        // Each header's offset is patched into its list slot once its position is known. Without
        // headers every slot stays 0 while the head still claims n maps.
        f.put32(list + 4 * i, f.size());
        f.head(17, 52).u16(0x1234).u16((uint16_t)-2);
        f.u32(0).u32(0).u32(1000000).u32(1000000);
        f.u16(7).u16(8).u32(8192).u32(8192).u16(9).u16(10);
        f.u32((uint32_t)-5).u32(6).u32(0).u32(0);
    }
    return f.b;
}

// A chart of one map whose single layer record ends the file: the record after
// it, which every drawing of the map reads, lies past the end.
std::vector<uint8_t> ChartWithLayersPastItsEnd()
{
    memport::Bytes f = memport::ChartStart();
    f.head(4, 4);
    const uint32_t list = f.size();
    f.zeros(4);
    f.u16(0x8000).u8(4).u32(CH2_END_OF_CHAIN);
    f.put32(list, f.size());
    f.head(17, 52).u16(0x1234).u16((uint16_t)-2);
    f.u32(0).u32(0).u32(1000000).u32(1000000);
    f.u16(7).u16(8).u32(8192).u32(8192).u16(9).u16(10);
    f.u32((uint32_t)-5).u32(6).u32(0);
    // The first-layer slot is written as 0 and then patched to the offset just past itself, so the
    // layer record follows at once and is the last thing in the file.
    const uint32_t firstLayer = f.size();
    f.u32(0);
    f.put32(firstLayer, f.size());
    f.head(18, 19).u8(38).u16(38).u32(0).u32(0).u32(0).u32(20);
    return f.b;
}

// Map-directory memory of the caller: a bump arena that can be made short.
alignas(16) unsigned char s_arena[1 << 20];
// Bump pointer of the arena; SetUp resets it to 0 for each test.
size_t s_used = 0;
// Lowering this (e.g. to 8) makes every later allocation that would cross it fail.
size_t s_limit = sizeof s_arena;
// Counts every call, including failed ones, so a test can prove that no allocation was tried.
int s_allocs = 0;
void* Alloc(U32 n)
{
    s_allocs++;
    // Rounds up to a 16-byte boundary: with s_used 5, at is 16.
    const size_t at = (s_used + 15) & ~(size_t)15;
    // A failed allocation leaves s_used unchanged.
    if (at + n > s_limit)
        return nullptr;
    s_used = at + n;
    return s_arena + at;
}

const char* s_pcOtherName = "LAKES";
// Ignores the slot number and always gives the same name.
const char* OtherCardName(U32) { return s_pcOtherName; }

class ChartSetUp : public ::testing::Test {
protected:
    // Every test starts with both cards absent, an empty cache, no internal chart folder, a full
    // arena and no other-card-name callback.
    void SetUp() override
    {
        // Proves the root was taken from s_appRoot; otherwise InternalChart would write where the
        // set-up never looks.
        ASSERT_EQ(std::string(L_UTILS_cpGetPathnamePtr()), s_appRoot);
        tsupport::RemoveTree(s_appRoot + "/RUDIRARA");
        U_CHART_CACHE_vInit();
        SetCard(0, FALSE, 0);
        SetCard(1, FALSE, 0);
        s_used = 0;
        s_limit = sizeof s_arena;
        s_allocs = 0;
        T_CHART_READB_vSetOtherCardName(nullptr);
    }
    void TearDown() override
    {
        U_CHART_CACHE_vSetLoadHook(nullptr);
        U_CHART_CACHE_vInit();
        tsupport::RemoveTree(s_appRoot + "/RUDIRARA");
    }
    static void SetCard(int slot, BOOLEAN bPresent, S32 kind)
    {
        // Presence and kind never expire. In these tests kind 0 is the kind whose charts are read,
        // and kind 4 yields none.
        H_DATABASE_bUpdateEverythingBoolean(slot == 0 ? FCID_CSD0 : FCID_CSD1, bPresent, P_NORMAL, D_UNKNOWN, nullptr,
                                            DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(slot == 0 ? FCID_CSL0 : FCID_CSL1, kind, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
    }
    void CardFile(int slot, const std::string& rel, const std::vector<uint8_t>& bytes)
    {
        WriteFile(m_dev.Card(slot, rel), bytes);
    }
    void InternalChart(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        WriteFile(s_appRoot + "/RUDIRARA/CHARTS/" + name, bytes);
    }
    static std::string Published(FOURCHARID key)
    {
        void* p = nullptr;
        // Gives "(none)" when the item cannot be fetched or holds null; otherwise the pointer is
        // read as a C string.
        if (!H_DATABASE_bFetchVoidPointer(key, &p, nullptr, nullptr) || p == nullptr)
            return "(none)";
        return static_cast<const char*>(p);
    }
    int Init()
    {
        return T_CHART_READB_nInitCharts(m_list, m_dirs, Alloc);
    }
    std::string NameOf(int entry)
    {
        char name[U_CHART_CACHE_NAME_SIZE];
        // The entry's chart id is looked up in the cache, so the name is that of the file the
        // set-up opened.
        U_CHART_CACHE_bGetChartFilename(m_list[entry].iChartId, name, sizeof name);
        return name;
    }

    DeviceRoot m_dev;
    // Entries from the returned count on are expected to hold chart id -1.
    CHARTCONFIG2 m_list[T_CHART_READB_MAX_ENTRIES];
    MAPDIRECTORY2* m_dirs[T_CHART_READB_MAX_ENTRIES];
};

TEST_F(ChartSetUp, CardFilesInNameOrderThenInternalCharts)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "A.DAT", {1, 2});
    CardFile(0, "TESTCARD", {});
    CardFile(0, "ZZ.MRK", {});
    CardFile(0, "RUDIRARA/CHARTS/TESTCARD.NV2", ChartFile(2));
    CardFile(0, "RUDIRARA/CHARTS/TESTCARD.BP2", {1, 2, 3});
    CardFile(0, "RUDIRARA/CHARTS/README.TXT", {1});
    CardFile(0, "RUDIRARA/CHARTS/NOMAP.NV2", {1, 2, 3});
    CardFile(0, "RUDIRARA/CHARTS/lower.nv2", ChartFile(1));
    CardFile(0, "RUDIRARA/CHARTS/TESTCARD.AP", {1});
    InternalChart("MI.nv2", ChartFile(1));
    InternalChart("world.nv2", ChartFile(3));
    InternalChart("OTHER.nv2", ChartFile(1)); // not an internal chart name

    testing::internal::CaptureStdout();
    const int n = Init();
    const std::string log = testing::internal::GetCapturedStdout();
    // README.TXT and OTHER.nv2 are not taken, NOMAP.NV2 is refused, and the root's A.DAT, TESTCARD
    // and ZZ.MRK are not chart entries.
    ASSERT_EQ(n, 6);
    // NOMAP.NV2 has no map directory: refused, named once, and holds no entry.
    EXPECT_NE(log.find("charts: NOMAP.NV2 refused, not used"), std::string::npos) << log;
    struct Row {
        const char* name; // "" for an entry without a chart
        BOOL removable;
        UCHAR select;
        SINT maps; // -1: no directory
    };
    // AP and BP2 files get no directory and select type 0. Card NV2 files get type 2, and internal
    // charts get type 1 and are not removable.
    const Row rows[] = {
        {"TESTCARD.AP", TRUE, 0, -1},   //
        {"TESTCARD.BP2", TRUE, 0, -1},  //
        {"TESTCARD.NV2", TRUE, 2, 2},   //
        {"lower.nv2", TRUE, 2, 1},      // extension in any case
        {"world.nv2", FALSE, 1, 3},     // internal list order, not name order
        {"MI.nv2", FALSE, 1, 1},        //
    };
    for (int i = 0; i < 6; i++) {
        const Row& r = rows[i];
        SCOPED_TRACE(i);
        if (r.name[0] == '\0') {
            EXPECT_EQ(m_list[i].iChartId, -1);
        } else {
            ASSERT_GE(m_list[i].iChartId, 0);
            EXPECT_EQ(NameOf(i), r.name);
        }
        EXPECT_EQ(m_list[i].bDeviceIsRemovable, r.removable);
        EXPECT_EQ(m_list[i].ucChartSelectFileType, r.select);
        if (r.maps < 0) {
            EXPECT_EQ(m_dirs[i], nullptr);
        } else {
            ASSERT_NE(m_dirs[i], nullptr);
            EXPECT_EQ(m_dirs[i]->iNumOfMaps, r.maps);
            EXPECT_EQ(m_dirs[i]->iMaxMaps, r.maps);
            EXPECT_EQ(m_dirs[i]->sMapHeader[0].iChartDeviceId, m_list[i].iChartId);
        }
    }
    EXPECT_EQ(m_list[6].iChartId, -1);
    EXPECT_TRUE(T_CHART_READB_bHasRudirarasChartFromSdCard());
    EXPECT_TRUE(T_CHART_READB_bIsChartCard(0));
    EXPECT_FALSE(T_CHART_READB_bIsFishNChipCard(0));
    EXPECT_FALSE(T_CHART_READB_bIsChartCard(1));
    // The name is taken from the root's TESTCARD file, not from A.DAT or ZZ.MRK.
    EXPECT_EQ(Published(FCID_CCHA), "TESTCARD");

    // The chart and its port services link up.
    U_CHART_CACHE_bSetupDerizavoCharts();
    // The BP2 and NV2 entries sharing the base name TESTCARD are linked both ways once the cache
    // sets them up.
    EXPECT_EQ(U_CHART_CACHE_s32GetBP2ChartId(m_list[2].iChartId), m_list[1].iChartId);
    EXPECT_EQ(U_CHART_CACHE_s32GetNV2ChartId(m_list[1].iChartId), m_list[2].iChartId);
}

TEST_F(ChartSetUp, CardNameFromTheFirstChartFileWhenTheRootHasNone)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "NOTEMPTY", {1});
    CardFile(0, "RUDIRARA/CHARTS/A.BP2", {1});
    CardFile(0, "RUDIRARA/CHARTS/longchartname.nv3", ChartFile(1));
    CardFile(0, "RUDIRARA/CHARTS/zz.nv2", ChartFile(1));
    ASSERT_EQ(Init(), 3);
    // The name comes from longchartname.nv3 (entry 1), not from A.BP2, which comes first: its
    // first 8 characters, upper-cased.
    EXPECT_EQ(Published(FCID_CCHA), "LONGCHAR");
    // An .nv3 chart has select type 3, and with it the card counts as a fish-n-chip card.
    EXPECT_EQ(m_list[1].ucChartSelectFileType, 3);
    EXPECT_TRUE(T_CHART_READB_bIsFishNChipCard(0));
    EXPECT_TRUE(T_CHART_READB_bIsChartCard(0));
}

TEST_F(ChartSetUp, WithoutCardsOnlyInternalCharts)
{
    // The file exists, but card 0 is reported absent, so it is never scanned.
    CardFile(0, "RUDIRARA/CHARTS/X.NV2", ChartFile(1)); // card not mounted
    InternalChart("WI.nv2", ChartFile(1));
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(NameOf(0), "WI.nv2");
    EXPECT_FALSE(T_CHART_READB_bHasRudirarasChartFromSdCard());
    EXPECT_FALSE(T_CHART_READB_bIsChartCard(0));
}

TEST_F(ChartSetUp, CardOfAnotherKindPublishesTheSwitchsName)
{
    SetCard(0, TRUE, 4);
    CardFile(0, "RUDIRARA/CHARTS/X.NV2", ChartFile(1));
    T_CHART_READB_vSetOtherCardName(OtherCardName);
    // A card of kind 4 gives no entries even though a chart file lies on it.
    EXPECT_EQ(Init(), 0);
    EXPECT_EQ(Published(FCID_CCHA), "LAKES");
    EXPECT_FALSE(T_CHART_READB_bIsChartCard(0));
}

TEST_F(ChartSetUp, CountsAreCappedPerCardAndInAll)
{
    SetCard(0, TRUE, 0);
    SetCard(1, TRUE, 0);
    for (int slot = 0; slot < 2; slot++)
        for (int i = 0; i < 380; i++) {
            char name[40];
            snprintf(name, sizeof name, "RUDIRARA/CHARTS/F%03d.BP2", i);
            CardFile(slot, name, {1});
        }
    InternalChart("WI.nv2", ChartFile(1));
    ASSERT_EQ(Init(), T_CHART_READB_MAX_ENTRIES);
    // With names in order, the last entry of card 0 being F371 puts the per-card cap at 372.
    EXPECT_EQ(NameOf(T_CHART_READB_MAX_CARD_FILES - 1), "F371.BP2");
    EXPECT_EQ(NameOf(T_CHART_READB_MAX_CARD_FILES), "F000.BP2"); // card 1 starts
    EXPECT_EQ(U_CHART_CACHE_s32GetChartDevice(m_list[T_CHART_READB_MAX_CARD_FILES].iChartId), 1);
    // Card 1 ends at F099: 372 + 100 = 472 entries in all, so WI.nv2 finds no room.
    EXPECT_EQ(NameOf(T_CHART_READB_MAX_ENTRIES - 1), "F099.BP2");
}

TEST_F(ChartSetUp, MapCountsAreCappedBeforeAnyAllocation)
{
    SetCard(0, TRUE, 0);
    // A.NV2 claims one map more than the cap and has no headers.
    CardFile(0, "RUDIRARA/CHARTS/A.NV2", ChartFile((uint32_t)T_CHART_READB_MAX_MAPS + 1, false));
    CardFile(0, "RUDIRARA/CHARTS/B.NV2", ChartFile(2));
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(NameOf(0), "B.NV2");
    EXPECT_NE(m_dirs[0], nullptr);
    EXPECT_EQ(m_dirs[1], nullptr);
    // The single allocation is B.NV2's, so A.NV2 was refused from its count alone, before any
    // memory was asked for.
    EXPECT_EQ(s_allocs, 1);
}

TEST_F(ChartSetUp, NoMemoryLeavesTheChartOut)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "RUDIRARA/CHARTS/A.NV2", ChartFile(2));
    // No directory fits in 8 bytes: the chart is left out and its entry holds -1.
    s_limit = 8;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(m_list[0].iChartId, -1);
    EXPECT_EQ(m_dirs[0], nullptr);
}

// Used as the cache's load hook, it removes card 0 on any load, whatever the arguments.
void RemoveCard0(U32, U32) { U_CHART_CACHE_vCardRemoved(0); }

TEST_F(ChartSetUp, CardGoingDuringSetUpLeavesItsChartsOut)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "RUDIRARA/CHARTS/A.NV2", ChartFile(1));
    CardFile(0, "RUDIRARA/CHARTS/A.BP2", {1});
    CardFile(0, "RUDIRARA/CHARTS/B.NV2", ChartFile(1));
    InternalChart("WI.nv2", ChartFile(1));
    // A.BP2 sorts before A.NV2. Loading A.NV2 removes the card, so A.NV2 and B.NV2 are lost while
    // A.BP2 is already in.
    U_CHART_CACHE_vSetLoadHook(RemoveCard0);
    ASSERT_EQ(Init(), 2);
    U_CHART_CACHE_vSetLoadHook(nullptr);
    EXPECT_EQ(NameOf(0), "A.BP2"); // counted without a read
    EXPECT_EQ(NameOf(1), "WI.nv2");
    EXPECT_NE(m_dirs[1], nullptr);
    EXPECT_EQ(m_list[2].iChartId, -1);
}

TEST_F(ChartSetUp, TheGoodChartAmongBrokenOnesAndThousandsOfJunkFilesIsTaken)
{
    SetCard(0, TRUE, 0);
    // Junk named before the good chart in every listing order, more than one
    // listing and more than the entries and cache slots there are.
    for (int i = 0; i < 3000; i++) {
        char name[48];
        snprintf(name, sizeof name, "RUDIRARA/CHARTS/J%05d.NV2", i);
        CardFile(0, name, {0x55});
    }
    CardFile(0, "RUDIRARA/CHARTS/K1.NV2", ChartFile(3, false)); // a directory without headers
    CardFile(0, "RUDIRARA/CHARTS/K2.NV2", {1, 2, 3});           // cut short
    CardFile(0, "RUDIRARA/CHARTS/ZGOOD.NV2", ChartFile(2));
    InternalChart("WI.nv2", ChartFile(1));
    testing::internal::CaptureStdout();
    const int n = Init();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(NameOf(0), "ZGOOD.NV2");
    ASSERT_NE(m_dirs[0], nullptr);
    EXPECT_EQ(m_dirs[0]->iNumOfMaps, 2);
    EXPECT_EQ(NameOf(1), "WI.nv2");
    // Each refusal is told at most once, and thousands cost a few lines.
    EXPECT_NE(log.find("charts: J00000.NV2 refused, not used"), std::string::npos) << log;
    // Names stop after J00007, so exactly 8 refusals are named.
    EXPECT_EQ(log.find("charts: J00008.NV2 refused"), std::string::npos) << log;
    // 3000 junk files plus K1 and K2 make 3002 refusals; 3002 - 8 named = 2994 in the summary
    // line.
    EXPECT_NE(log.find("charts: 2994 more files refused"), std::string::npos) << log;
}

// A set-up runs again at every card change and every pass that starts over:
// a file refused by the set-up before is not named again, one that is refused
// anew (the card back after a set-up without it) is.
TEST_F(ChartSetUp, ARefusedFileIsNamedOnceWhileItStaysRefused)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "RUDIRARA/CHARTS/BROKEN.NV2", {1, 2, 3});
    CardFile(0, "RUDIRARA/CHARTS/GOOD.NV2", ChartFile(1));
    const auto logOfInit = [this] {
        testing::internal::CaptureStdout();
        Init();
        return testing::internal::GetCapturedStdout();
    };
    const std::string told = "charts: BROKEN.NV2 refused, not used";
    const struct {
        BOOLEAN card;
        bool named;
    } steps[] = {{TRUE, true}, {TRUE, false}, {TRUE, false}, {FALSE, false}, {TRUE, true}, {TRUE, false}};
    int step = 0;
    for (const auto& s : steps) {
        SetCard(0, s.card, 0);
        // Closing every chart file makes each step open the card's files afresh, as a new set-up
        // would.
        U_CHART_CACHE_vCloseAllChartFiles();
        const std::string log = logOfInit();
        EXPECT_EQ(log.find(told) != std::string::npos, s.named) << "step " << step << ": " << log;
        EXPECT_EQ(log.find("BROKEN.NV2"), log.rfind("BROKEN.NV2")) << "step " << step << ": named twice: " << log;
        EXPECT_EQ(log.find("BROKEN.NV2") != std::string::npos, s.named) << "step " << step << ": " << log;
        // With a single refusal, no summary line may appear.
        EXPECT_EQ(log.find("more files refused"), std::string::npos) << "step " << step << ": " << log;
        step++;
    }
}

// A chart whose directory reads but whose layer records run past its end is
// damaged for every view: the set-up refuses it and names it, whatever view
// would have been drawn first, and the sound chart beside it is taken.
TEST_F(ChartSetUp, AChartWhoseLayersRunPastItsEndIsRefused)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "RUDIRARA/CHARTS/CUTLAYER.NV2", ChartWithLayersPastItsEnd());
    CardFile(0, "RUDIRARA/CHARTS/GOOD.NV2", ChartFile(1));
    testing::internal::CaptureStdout();
    const int n = Init();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, 1);
    EXPECT_EQ(NameOf(0), "GOOD.NV2");
    EXPECT_NE(log.find("charts: CUTLAYER.NV2 refused, not used"), std::string::npos) << log;
    EXPECT_EQ(log.find("CUTLAYER.NV2"), log.rfind("CUTLAYER.NV2")) << "named twice: " << log;
}

TEST_F(ChartSetUp, AFifoNamedLikeAChartDoesNotHoldTheSetUp)
{
    SetCard(0, TRUE, 0);
    CardFile(0, "RUDIRARA/CHARTS/B.NV2", ChartFile(1));
    // Both fifos sort before B.NV2, so a set-up that blocked on opening them would never reach it.
    ASSERT_EQ(0, mkfifo(m_dev.Card(0, "RUDIRARA/CHARTS/A.NV2").c_str(), 0644));
    ASSERT_EQ(0, mkfifo(m_dev.Card(0, "RUDIRARA/CHARTS/A.BP2").c_str(), 0644));
    testing::internal::CaptureStdout();
    const int n = Init();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, 1);
    // Neither fifo is an entry; only B.NV2 is.
    EXPECT_EQ(NameOf(0), "B.NV2");
}

// ---- Port-services readers ----

TEST(ChartPortServices, CacheReadersAndMemoryReaders)
{
    DeviceRoot dev;
    U_CHART_CACHE_vInit();
    const std::string path = dev.Card(0, "RUDIRARA/CHARTS/P.BP2");
    // Bytes at offsets 0 to 8. Multi-byte reads below are little-endian.
    WriteFile(path, {0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x02, 0x03, 0x84});
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_BP2);
    CHART_CONTEXT c = {(SINT)id, 0, CH2_STATUS_SUCCESS};
    EXPECT_EQ(ch_ReadByte(&c), 255);
    // Bytes FF 7F at offsets 1 and 2 give 0x7FFF, and the address moves past them to 3.
    EXPECT_EQ(ch_ReadWord(&c), 0x7FFF);
    EXPECT_EQ(c.Address, 3u);
    c.Address = 3;
    // Offsets 3 to 6 (00 80 01 02) read as 0x02018000.
    EXPECT_EQ(ch_GetChUDblWord(&c), 0x02018000u);
    c.Address = 5;
    EXPECT_EQ(ch_GetChSDblWord(&c), (SLONG)0x84030201);
    UCHAR buf[4];
    c.Address = 1;
    // Copies offsets 1 to 3 (FF 7F 00) and advances the address by the 3 bytes read.
    ch_ReadBlock(&c, 3, buf);
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(c.Address, 4u);

    // Past the end: 0, the status kept, and every later read 0.
    c.Address = 8;
    // Only one byte is left at offset 8, so the word read fails, returns 0 and leaves the address
    // at 8.
    EXPECT_EQ(ch_ReadWord(&c), 0);
    EXPECT_EQ(c.eStatus, CH2_STATUS_BEYOND_FILE);
    EXPECT_EQ(c.Address, 8u);
    c.Address = 0;
    // The failure status stays set, so even a read at offset 0 now gives 0.
    EXPECT_EQ(ch_ReadByte(&c), 0);

    U_CHART_CACHE_vCardRemoved(0);
    CHART_CONTEXT d = {(SINT)id, 0, CH2_STATUS_SUCCESS};
    // A new context over a chart whose card was removed reads 0 and reports the removal.
    EXPECT_EQ(ch_ReadByte(&d), 0);
    EXPECT_EQ(d.eStatus, CH2_STATUS_CARD_REMOVED);
    U_CHART_CACHE_vInit();

    struct Case {
        std::vector<UCHAR> bytes;
        SINT byte, word;
    };
    // The memory readers sign-extend: byte 80 is -128, and bytes 80 FF form word 0xFF80, also
    // -128.
    const Case cases[] = {{{0xFF, 0x7F}, -1, 32767}, {{0x00, 0x80}, 0, -32768}, {{0x80, 0xFF}, -128, -128}};
    for (const Case& k : cases) {
        UCHAR* p = const_cast<UCHAR*>(k.bytes.data());
        EXPECT_EQ(ch_ReadByteCache(&p), k.byte);
        p = const_cast<UCHAR*>(k.bytes.data());
        EXPECT_EQ(ch_ReadWordCache(&p), k.word);
        EXPECT_EQ(p, k.bytes.data() + 2);
    }
    UCHAR l[4] = {0x01, 0x02, 0x03, 0x84};
    UCHAR* p = l;
    // The same four bytes read unsigned and signed; the signed read keeps the top bit 0x84 as
    // negative.
    EXPECT_EQ(ch_GetChUDblWordCache(&p), 0x84030201u);
    p = l;
    EXPECT_EQ(ch_GetChSDblWordCache(&p), (SLONG)0x84030201);
}

TEST(ChartPortServices, FloatsWithMissingAsAllOnes)
{
    struct Case {
        UCHAR b[4];
        double value; // NAN: the all-ones "missing" value
    };
    // IEEE single floats, little-endian. Only finite values with magnitude from 2^-31 to 2^31 are
    // taken; 2^32, 2^-32, infinity and NaN read as missing.
    const Case cases[] = {
        {{0x00, 0x00, 0x80, 0x3F}, 1.0},
        {{0x00, 0x00, 0x80, 0xBF}, -1.0},
        {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0x01, 0x00, 0x00, 0x00}, 0.0},          // denormal: exponent 0
        {{0x00, 0x00, 0xC0, 0x40}, 6.0},
        {{0x00, 0x00, 0x00, 0x4F}, 2147483648.0}, // 2^31: the largest exponent taken
        {{0x00, 0x00, 0x00, 0x30}, ldexp(1.0, -31)},
        {{0x00, 0x00, 0x80, 0x4F}, NAN},          // 2^32
        {{0x00, 0x00, 0x80, 0x2F}, NAN},          // 2^-32
        {{0x00, 0x00, 0x80, 0x7F}, NAN},          // infinity
        {{0x00, 0x00, 0xC0, 0xFF}, NAN},          // not a number
    };
    for (const Case& k : cases) {
        UCHAR b[4];
        memcpy(b, k.b, 4);
        UCHAR* p = b;
        const double v = ch_ReadFloatCache(&p);
        EXPECT_EQ(p, b + 4);
        if (std::isnan(k.value)) {
            uint64_t bits;
            memcpy(&bits, &v, sizeof bits);
            // Missing must have all 64 bits set; NaN never compares equal, so the bits are
            // compared instead.
            EXPECT_EQ(bits, ~(uint64_t)0) << (int)k.b[3];
        } else {
            EXPECT_EQ(v, k.value) << (int)k.b[3];
        }
    }
}

} // namespace

/*
 * Tests how the chart set-up finds each card slot's kind, restores the saved map layers and checks
 * what it reads from a card. The fixture starts each test from an empty database and the start-up
 * chart state, and installs a fake four-record layer catalogue; the file-scope tables and counters
 * below answer that catalogue's queries. Tests build card trees with the helper scripts, write
 * database items with the Put helpers, run a set-up entry point and read the results back through
 * the Get helpers and the shared state. TearDown removes the catalogue before resetting the state,
 * so no later test sees this fake.
 */
#include "chart/t_chart_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_layerfiles.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "support/t_tree_watch.h"
#include "t_chart_state_support.h"
#include "support/t_clock_drive.h"
#include "support/t_clock_mode.h"

using namespace chart_test;

namespace {

// The test catalogue: four records, two lake kinds.
const char* const kCacheIDs[4] = {"aerial-0", "lake-1", "lake-2", "depth-3"};
// Kept parallel to kCacheIDs by index: record 0 is the only SHOALBOOK_PLUS one, and records 1 and
// 2 share the lake kind.
const char* const kLayerIDs[4] = {"2D", "L1", "L2", "D3"};
const SH_MAP_CARD_TYPE kKinds[4] = {SHOALBOOK_PLUS, SHOALBOOK, SHOALBOOK, SHOALBOOK};
// Record count reported to the set-up; SetUp puts it back to 4, so a saved index of 4 is already
// out of range.
U32 s_u32Records = 4;
// Display identifier returned for every record alike; SatelliteOption changes it per case and
// SetUp restores 2.
U32 s_u32DisplayID = 2;
// Holds the last prefix read, so the pointer PrefixOfFile returns stays valid only until its next
// call.
std::string s_prefixBuf;

// The card prefix is the first two bytes of setup.bin.
const char* PrefixOfFile(const char* pcPath)
{
    FILE* f = fopen(pcPath, "rb");
    if (!f)
        return nullptr;
    // The third zero byte ends the string, and assign takes only the n bytes read, so a file of
    // one or zero bytes gives a shorter prefix, not stale bytes.
    char b[3] = {0, 0, 0};
    size_t n = fread(b, 1, 2, f);
    fclose(f);
    s_prefixBuf.assign(b, n);
    return s_prefixBuf.c_str();
}
U32 NumRecords(void) { return s_u32Records; }
// Indices 4 and above give UNKNOWN or nullptr, the same way in each of the per-record accessors
// below.
SH_MAP_CARD_TYPE KindOf(U32 i) { return i < 4 ? kKinds[i] : UNKNOWN; }
const char* CacheIDOf(U32 i) { return i < 4 ? kCacheIDs[i] : nullptr; }
const char* LayerIDOf(U32 i) { return i < 4 ? kLayerIDs[i] : nullptr; }
// Grouping is 100 plus the index, so a test can check CLGB or CLGO against the chosen record:
// record 1 gives 101.
U32 GroupingOf(U32 i) { return 100 + i; }
U32 DisplayIDOf(U32) { return s_u32DisplayID; }
// Gives 0 for SHOALBOOK_PLUS and 1 for any other kind.
U32 FirstOf(SH_MAP_CARD_TYPE e) { return e == SHOALBOOK_PLUS ? 0 : 1; }
U32 NoGroups(void) { return 0; }
// Aggregate initialisation is positional, so these pointers must stay in the order of the
// catalogue struct's fields.
const T_CHART_SETUP_CATALOGUE kCatalogue = {PrefixOfFile, NumRecords, KindOf,  CacheIDOf, LayerIDOf,
                                            GroupingOf,   DisplayIDOf, FirstOf, NoGroups};

void PutS(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutU(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutB(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
// -999 stays when the fetch fails, which shows an item that was never written.
S32 GetS(FOURCHARID id)
{
    S32 v = -999;
    H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
    return v;
}
BOOLEAN GetB(FOURCHARID id)
{
    // 99 is neither TRUE nor FALSE, so an unwritten flag never passes for a written one.
    BOOLEAN v = 99;
    H_DATABASE_bFetchBoolean(id, &v, nullptr, nullptr);
    return v;
}

class ChartSetupSlots : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        // The database comes up first so that the state reset and the catalogue start from no
        // stored items.
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        T_CHART_SETUP_vSetCatalogue(&kCatalogue);
        // Puts back the globals that single tests change.
        s_u32Records = 4;
        s_u32DisplayID = 2;
    }
    void TearDown() override
    {
        T_CHART_SETUP_vSetCatalogue(nullptr);
        T_CHART_vResetStateForTest();
    }
    void Card(const std::string& kind, const std::string& extra = "")
    {
        // Runs the card-kind script with the kind, the root of card 0 and any extra arguments.
        // ASSERT_EQ returns only from this helper, so the calling test goes on after a failed
        // script.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CARDKINDS_PY + " " + kind + " " +
                                m_dev.Card(0, "") + " " + extra;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Slot 0 as the navigation task would find it after the layer catalogue was built.
    void CatalogueBuilt(SH_MAP_CARD_TYPE eSlot0)
    {
        // Sets the slot types directly and clears CSLR. WaitForTheCatalogueIsBounded shows that
        // the set-up waits while CSLR is TRUE.
        T_CHART_pState()->eSlotType[0] = eSlot0;
        T_CHART_pState()->eSlotType[1] = UNKNOWN;
        PutB(FCID_CSLR, FALSE);
    }
    void SaveLayers(S32 base, S32 kind, U32 crc, S32 overlay, U32 overlayCrc)
    {
        PutS(FCID_SCB1, base);
        PutS(FCID_SCB2, kind);
        PutU(FCID_SCB3, crc);
        PutS(FCID_SCO1, overlay);
        // The overlay's kind comes from kKinds when its index is 0 to 3 and is UNKNOWN otherwise,
        // so the saved kind always matches the fake catalogue.
        PutS(FCID_SCO2, overlay >= 0 && overlay < 4 ? kKinds[overlay] : UNKNOWN);
        PutU(FCID_SCO3, overlayCrc);
    }
    // Declared after m_clock, so it is built after the clock mode and destroyed before it.
    DeviceRoot m_dev;
};

TEST_F(ChartSetupSlots, SlotZeroKindInTheOrderOfTests)
{
    const struct { const char* kind; const char* extra; S32 expected; } cases[] = {
        {"", "", UNKNOWN},                           // empty slot
        {"chart", "", RUDIRARAS},                    // chart folder wins over lake folders
        {"nosetup", "", UNKNOWN},                    // lake folders without setup.bin
        {"satellite", "", AERIVO},
        {"satellite", "--long-minfo", AERIVO},       // a 5000-character line 1 stays line 1
        {"sattitle", "", AERIVO},
        {"fishing", "", GILLMAP},
        {"fishingonly", "", UNKNOWN},
        {"shoreline", "", BRIMTRACES},
        {"aerial", "", SHOALBOOK_PLUS},
        {"lake", "", SHOALBOOK},
        {"badprefix", "", SHOALBOOK},                // "./" must not reach Shoalbk/minfo.txt
        {"satellite", "--prefix 9z", AERIVO},
    };
    for (const auto& c : cases) {
        // The card tree is removed and made again, so no case sees the folders of the one before;
        // an empty kind leaves the card empty.
        tsupport::RemoveTree(m_dev.Card(0, ""));
        MakeDirs(m_dev.Card(0, ""));
        if (*c.kind)
            Card(c.kind, c.extra);
        // Set TRUE first so the check below proves the call clears it, while CSLR must end TRUE.
        PutB(FCID_CLMR, TRUE);
        testing::internal::CaptureStdout();
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetS(FCID_CSL0), c.expected) << c.kind << " " << c.extra;
        EXPECT_EQ(GetS(FCID_CSL1), UNKNOWN);
        EXPECT_EQ(T_CHART_pState()->eSlotType[0], c.expected);
        EXPECT_EQ(GetB(FCID_CSLR), TRUE);
        EXPECT_EQ(GetB(FCID_CLMR), FALSE);
        // Slot 1 is compared with UNKNOWN in the database but looked for as -1 in the logged line,
        // for example "update CSL0 " followed by the number of AERIVO.
        EXPECT_NE(log.find("update CSL0 " + std::to_string(c.expected) + ", CSL1 -1"), std::string::npos) << log;
    }
}

// The information file is read whole; one larger than its kind can be is
// taken as missing, and the satellite card is then not told by it.
TEST_F(ChartSetupSlots, AnInformationFileAboveItsKindsSizeIsNotRead)
{
    // false makes the file exactly U_CHART_GENERIC_TEXT_MAX long, which is still read; true makes
    // it one byte longer.
    for (const bool over : {false, true}) {
        tsupport::RemoveTree(m_dev.Card(0, ""));
        MakeDirs(m_dev.Card(0, ""));
        Card("satellite");
        PadFile(m_dev.Card(0, "Shoalbk/ABminfo.txt"), U_CHART_GENERIC_TEXT_MAX + (over ? 1 : 0), 'x');
        testing::internal::CaptureStdout();
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        const std::string log = testing::internal::GetCapturedStdout();
        // Ties both results to the flag: only the oversized file loses AERIVO and logs the
        // not-read line.
        EXPECT_EQ(over, GetS(FCID_CSL0) != AERIVO) << over;
        EXPECT_EQ(over, log.find("its kind can have: not read") != std::string::npos) << log;
    }
}

TEST_F(ChartSetupSlots, LanguageCodes)
{
    // Indices 15, 25 and 26 expect "EN" and 1, the same results as index 0.
    const struct { U32 n; const char* code; S32 bp; } cases[] = {
        {0, "EN", 1},  {1, "DA", 1},  {2, "NL", 1},  {4, "FR", 3},  {5, "DE", 4},  {8, "IT", 2},
        {12, "ES", 5}, {13, "SV", 1}, {14, "CS", 1}, {15, "EN", 1}, {25, "EN", 1}, {26, "EN", 1},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(T_CHART_pcChartLanguageCode(c.n), c.code) << c.n;
        EXPECT_EQ(T_CHART_s32PortServicesLanguage(c.n), c.bp) << c.n;
    }
}

TEST_F(ChartSetupSlots, SavedLayersComeBackOnlyWhenTheirIdentifierStillMatches)
{
    // The saved checksum must equal the checksum of the identifier of the record at the saved
    // index. Case 1 saves index 2 with kind SHOALBOOK and the checksum of "lake-2", matching
    // kCacheIDs[2] and kKinds[2]. Base 2 and the saved overlay 3 come back, and CLGO becomes 103.
    const U32 crc2 = T_CHART_u32CacheIDCrc("lake-2");
    const U32 crc3 = T_CHART_u32CacheIDCrc("depth-3");
    const struct { S32 base; S32 kind; U32 crc; S32 expectBase; S32 expectOverlay; } cases[] = {
        {2, SHOALBOOK, crc2, 2, 3},                  // restored with its overlay
        {2, SHOALBOOK, crc3, 0, -1},                 // another identifier
        {2, SHOALBOOK, 0xDEADBEEF, 0, -1},           // an old pointer value: compared, never followed
        {2, SHOALBOOK_PLUS, crc2, 0, -1},            // another card kind
        {4, SHOALBOOK, crc2, 0, -1},                 // index equal to the record count
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh state. CLMB, CLMO and CLRO are set first so that the
        // checks show what the set-up writes over them.
        T_CHART_vResetStateForTest();
        CatalogueBuilt(SHOALBOOK);
        T_CHART_vResetLayerIndices();
        PutU(FCID_CLMB, 0);
        PutS(FCID_CLMO, 1);
        PutS(FCID_CLRO, 1);
        SaveLayers(c.base, c.kind, c.crc, 3, crc3);
        T_CHART_vSetupCharts(0);
        EXPECT_EQ(GetS(FCID_CLMB), c.expectBase) << c.crc;
        EXPECT_EQ((S32)T_CHART_pState()->u32BaseLayerIndex, c.expectBase);
        // Overlay results are checked only for the case that is restored.
        if (c.expectOverlay >= 0) {
            EXPECT_EQ(GetS(FCID_CLMO), c.expectOverlay);
            EXPECT_STREQ(T_CHART_pState()->pOverlayCacheID, kCacheIDs[c.expectOverlay]);
            EXPECT_EQ(GetS(FCID_CLGO), 100 + c.expectOverlay);
            EXPECT_EQ(GetS(FCID_CLRO), -1); // no saved right overlay
        }
    }
}

TEST_F(ChartSetupSlots, CacheIdentifierChecksumsDiffer)
{
    EXPECT_EQ(T_CHART_u32CacheIDCrc(nullptr), 0u);
    // A null identifier gives 0 but an empty one does not, so 0 can mark no identifier.
    EXPECT_NE(T_CHART_u32CacheIDCrc(""), 0u);
    // Two separate buffers with the same characters give the same checksum: it depends on the
    // text, not on the pointer.
    EXPECT_EQ(T_CHART_u32CacheIDCrc("lake-2"), T_CHART_u32CacheIDCrc(std::string("lake-2").c_str()));
    // Each of the 28 pairs is compared, including the reversed "2-ekal" and the close neighbours
    // "lake-2" and "lake-3".
    const char* ids[] = {"", "a", "ab", "abcd", "abcde", "lake-2", "lake-3", "2-ekal"};
    for (size_t i = 0; i < 8; i++)
        for (size_t j = i + 1; j < 8; j++)
            EXPECT_NE(T_CHART_u32CacheIDCrc(ids[i]), T_CHART_u32CacheIDCrc(ids[j])) << ids[i] << " " << ids[j];
}

TEST_F(ChartSetupSlots, OneLakeCardWithNoOverlayStoredResetsBeforeTheChoice)
{
    CatalogueBuilt(SHOALBOOK);
    // CLMB and the state's base index are both 2, and CALT is 77, so the checks show all three
    // reset to 0 before the choice.
    PutU(FCID_CLMB, 2);
    PutS(FCID_CLMO, -1);
    PutS(FCID_CLRO, -1);
    PutU(FCID_CALT, 77);
    T_CHART_pState()->u32BaseLayerIndex = 2;
    T_CHART_vSetupCharts(0);
    EXPECT_EQ(GetS(FCID_CLMB), 0);
    EXPECT_EQ(GetS(FCID_CLMO), -1);
    EXPECT_EQ(GetS(FCID_CLGO), -1);
    EXPECT_EQ(GetS(FCID_CALT), 0);
    EXPECT_EQ(T_CHART_pState()->s32OverlayLayerIndexR, -1);
}

TEST_F(ChartSetupSlots, AerialLakeCardTakesItsImageryAsOverlay)
{
    CatalogueBuilt(SHOALBOOK_PLUS);
    PutU(FCID_CLMB, 0);
    PutS(FCID_CLMO, 1);
    PutS(FCID_CLRO, 1);
    // SCOC -1 leaves depth colours off, which gives satellite option 2 with display 2 and the "2D"
    // overlay. This is the same result as the first SatelliteOption case.
    PutS(FCID_SCOC, -1);
    T_CHART_vSetupCharts(0);
    // With an aerial lake card the base becomes lake record 1 and the imagery record 0 the
    // overlay, giving CLGB 101.
    EXPECT_EQ(GetS(FCID_CLMB), 1);
    EXPECT_EQ(GetS(FCID_CLMO), 0);
    EXPECT_EQ(GetS(FCID_CLGB), 101);
    EXPECT_STREQ(T_CHART_pState()->pBaseCacheID, "lake-1");
    EXPECT_STREQ(T_CHART_pState()->pOverlayCacheID, "aerial-0");
    EXPECT_EQ(T_CHART_pState()->u32SatelliteMapOption, 2u); // "2D" overlay, depth colours off
}

TEST_F(ChartSetupSlots, NoLakeCardChoosesNoLayer)
{
    CatalogueBuilt(RUDIRARAS);
    PutU(FCID_CLMB, 3);
    T_CHART_vSetupCharts(0);
    // No lake card is present, so the stored base index of 3 is left as it was.
    EXPECT_EQ(GetS(FCID_CLMB), 3);
}

TEST_F(ChartSetupSlots, SatelliteOption)
{
    const struct { U32 display; S32 overlay; S32 colours; U32 option; } cases[] = {
        {2, 0, -1, 2}, {2, 0, 4, 1}, {2, 1, -1, 0}, {2, -1, -1, 0}, {1, 0, -1, 0},
    };
    for (const auto& c : cases) {
        s_u32DisplayID = c.display;
        PutS(FCID_SCRC, c.colours);
        T_CHART_vSetSatelliteLayer(1, c.overlay, TRUE);
        EXPECT_EQ(T_CHART_pState()->u32SatelliteMapOptionR, c.option) << c.display << " " << c.overlay;
    }
    // 9 is a marker value: the call below must leave it untouched.
    T_CHART_pState()->u32SatelliteMapOption = 9;
    T_CHART_vSetSatelliteLayer(7, 0, FALSE); // no layer identifier: left alone
    EXPECT_EQ(T_CHART_pState()->u32SatelliteMapOption, 9u);
}

TEST_F(ChartSetupSlots, MapHeaderSanity)
{
    MAPHEADER2 good{};
    good.slResolutionX = good.slResolutionY = 16384;
    good.fMinField = 1000.0f;
    good.sEnvLim.iMaxOvz = 3;
    good.slLeftInMercatorMeters = 0;
    good.slRightInMercatorMeters = 10000;
    good.slBottomInMercatorMeters = 0;
    good.slTopInMercatorMeters = 10000;
    EXPECT_TRUE(T_CHART_bMapHeaderSane(&good));
    // Left above right, as across the date line, still counts as sane.
    MAPHEADER2 dateLine = good;
    dateLine.slLeftInMercatorMeters = 20000000;
    dateLine.slRightInMercatorMeters = -20000000;
    EXPECT_TRUE(T_CHART_bMapHeaderSane(&dateLine));

    // Each of the eight copies breaks one field of the good header, so each failure is traced to a
    // single rule.
    std::vector<MAPHEADER2> bad(8, good);
    bad[0].slResolutionX = 0;
    bad[1].slResolutionY = -5;
    bad[2].fMinField = 0;
    bad[3].fMinField = NAN;
    bad[4].fMinField = INFINITY;
    bad[5].sEnvLim.iMaxOvz = 25;
    bad[6].sEnvLim.iMaxOvz = -1;
    bad[7].slTopInMercatorMeters = 30000000;
    for (size_t i = 0; i < bad.size(); i++)
        EXPECT_FALSE(T_CHART_bMapHeaderSane(&bad[i])) << i;
}

// Card names are FAT names: the chart folder is found whatever its case.
TEST_F(ChartSetupSlots, ChartFolderFoundWhateverItsCase)
{
    // Both an all-capitals and a mixed-case spelling of the same folder must give RUDIRARAS.
    for (const char* folder : {"RUDIRARA/CHARTS", "Rudirara/Charts"}) {
        tsupport::RemoveTree(m_dev.Card(0, ""));
        MakeDirs(m_dev.Card(0, "") + "/" + folder);
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        EXPECT_EQ(GetS(FCID_CSL0), RUDIRARAS) << folder;
    }
}

// A folder or file of the card that is a link to one elsewhere is not the
// card's: it does not make the kind, and nothing behind it is opened.
TEST_F(ChartSetupSlots, LinksOffTheCardDoNotMakeItsKind)
{
    // A folder beside the card, outside its tree, where linked entries are moved.
    const std::string outside = m_dev.Root() + "/outside";
    // The linked path is moved off the card and replaced by a symlink to it. For example,
    // "fishing" with "lakes" linked still gives SHOALBOOK from what stays on the card, while
    // linking only "lakes/shcvlgmq.bin" gives UNKNOWN.
    const struct { const char* kind; const char* linked; S32 expected; } cases[] = {
        {"chart", "rudirara", UNKNOWN},         // the lake tests follow, and find no fishing file
        {"rudirara", "RUDIRARA", UNKNOWN},      // found whatever its case, but not through the link
        {"rudirara", "RUDIRARA/CHARTS", UNKNOWN},
        {"lake", "Shoalbk", UNKNOWN},
        {"fishing", "lakes", SHOALBOOK},
        {"fishing", "lakes/shcvlgmq.bin", UNKNOWN},
        {"aerial", "aer/Shoalbk", SHOALBOOK},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        tsupport::RemoveTree(m_dev.Card(0, ""));
        tsupport::RemoveTree(outside);
        MakeDirs(m_dev.Card(0, ""));
        MakeDirs(outside);
        Card(c.kind);
        // The case index names each destination, so cases never reuse a moved tree.
        const std::string away = outside + "/" + std::to_string(i);
        ASSERT_EQ(0, rename(m_dev.Card(0, c.linked).c_str(), away.c_str())) << c.linked;
        ASSERT_EQ(0, symlink(away.c_str(), m_dev.Card(0, c.linked).c_str())) << c.linked;
        // The watch starts only after the link exists, so any file opened under the outside folder
        // comes from the set-up. The list of opened files must stay empty.
        tsupport::TreeWatch watch(outside);
        ASSERT_TRUE(watch.Valid());
        testing::internal::CaptureStdout();
        T_CHART_vEstablishChartTypesInSlots(FALSE);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(GetS(FCID_CSL0), c.expected) << c.kind << " " << c.linked;
        EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << c.kind << " " << c.linked;
    }
}

// The navigation task never clears "CSLR": the set-up goes on after its bound.
TEST_F(ChartSetupSlots, WaitForTheCatalogueIsBounded)
{
    T_CHART_pState()->eSlotType[0] = RUDIRARAS;
    PutB(FCID_CSLR, TRUE);
    testing::internal::CaptureStdout();
    const U64 start = L_CLOCK_qwGetTimeInMillis();
    // Cleared only to let the set-up go once the wait has failed.
    tsupport::ClockThread setup([] { T_CHART_vSetupCharts(0); }, [] { PutB(FCID_CSLR, FALSE); });
    // Up to 10000 ms is allowed for the set-up to give up its wait and finish.
    const bool finished = setup.DriveUntilDone(10000);
    const U64 waited = L_CLOCK_qwGetTimeInMillis() - start;
    setup.Finish();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished) << "still waiting after " << waited << " ms";
    EXPECT_NE(log.find("layer catalogue not ready, going on"), std::string::npos) << log;
}

} // namespace

// A chart card with its port-services file beside the chart: setting the
// charts up reads only the chart as one, so the port-services file stays usable.
TEST_F(ChartSetupSlots, PortServicesFileBesideTheChartStaysUsable)
{
    // Builds a chart card with its port-services file beside it; the script's output is thrown
    // away.
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " --presentation --port-services " +
                            m_dev.Card(0, "") + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The cache is initialised before the set-up, and slot 0 is marked present with the chart
    // kind.
    U_CHART_CACHE_vInit();
    PutB(FCID_CSD0, TRUE);
    PutS(FCID_CSL0, RUDIRARAS);
    CatalogueBuilt(RUDIRARAS);
    T_CHART_vSetupCharts(0);
    int bp2 = 0;
    // Counts the cache slots holding a BP2 file: exactly one must exist, and it must be usable.
    for (S32 slot = 0; slot < (S32)U_CHART_CACHE_SLOTS; slot++) {
        if (U_CHART_CACHE_eGetChartFileType(slot) != CHART_FILETYPE_BP2)
            continue;
        bp2++;
        EXPECT_TRUE(U_CHART_CACHE_bIsChartUsable(slot)) << slot;
    }
    EXPECT_EQ(bp2, 1);
    // Closes every chart file so that no later test finds one still open.
    U_CHART_CACHE_vCloseAllChartFiles();
}

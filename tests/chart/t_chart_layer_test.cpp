// Chart detail lists: the bytes handed to the engine's layer selection for
// each detail level and for the custom groups, when they are rebuilt, the
// "SLAY"/"JLnn" items and the custom submenu as the menu task receives it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "chart/t_chart_layer.h"
#include "chart/t_chart_layer_support.h"
#include "chartengine/pl_area.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_menu.h"
#include "support/t_clock_mode.h"

namespace {

// Returned by T_CHART_LAYERS_u32GetDefaultLayers for a model that is not domestic. Bits 16 and 17
// are clear. Those are the creek-bed and seabed rows (JL16 sets 0x10000 and JL17 sets 0x20000
// below), so this default builds with both engine switches off.
constexpr U32 kNonDomesticDefault = 0xFFFCFFFFu;

// What a step told the engine's area switches: 0 or 1, or -1 when it left
// the switch alone. The step runs twice from the start arrange() sets up,
// once with both switches preset to 0 and once to 1: a switch the step set
// ends the same both times, one it left alone keeps its preset (-2: neither).
struct Told {
    // Each field holds the verdict for one switch: 1 or 0 when the step set it, -1 when it was
    // left alone, -2 when it ended opposite to both presets.
    int creek, seabed;
};
// arrange() runs before the presets are applied, so any switch it touches is overwritten. Only
// act() is measured.
template <class Arrange, class Act>
Told SwitchesToldBy(Arrange arrange, Act act)
{
    // Both arrays are indexed by the preset, so [0] is the end state after presetting 0 and [1]
    // after presetting 1.
    int creek[2] = {}, seabed[2] = {};
    for (int preset = 0; preset < 2; ++preset) {
        arrange();
        pl_CreekBedsOn(preset);
        pl_NatureOfSeabedOn(preset);
        act();
        creek[preset] = pl_AreCreekBedsOn() ? 1 : 0;
        seabed[preset] = pl_IsNatureOfSeabedOn() ? 1 : 0;
    }
    // For example, a step that turns creek beds on gives {1,1} and reads 1. A step that leaves
    // them alone gives {0,1} and reads -1. Ending at {1,0} means the step inverted the preset,
    // which reads -2.
    auto verdict = [](const int (&v)[2]) { return v[0] == v[1] ? v[0] : (v[0] == 0 && v[1] == 1 ? -1 : -2); };
    return {verdict(creek), verdict(seabed)};
}

// The single group list: its bytes up to the 0xFF end mark; the rest must be 0xFF.
std::vector<int> Groups()
{
    // The module hands out a null-terminated array of list pointers. Only one list is expected, so
    // entry 1 must already be the terminator.
    UCHAR** lists = T_CHART_LAYERS_pu8GetGroupListPointer();
    EXPECT_EQ(lists[1], nullptr);
    std::vector<int> out;
    U32 i = 0;
    // Stops at the first 0xFF or at the end of the buffer, so a list filling every byte is read
    // without an end mark.
    for (; i < T_CHART_LAYER_GROUP_BYTES && lists[0][i] != 0xFF; ++i)
        out.push_back(lists[0][i]);
    for (; i < T_CHART_LAYER_GROUP_BYTES; ++i)
        EXPECT_EQ(lists[0][i], 0xFF) << "group byte " << i;
    return out;
}

// Same as Groups, but for the layer codes, which end at a 0 byte and are padded with 0.
std::vector<int> Layers()
{
    UCHAR** lists = T_CHART_LAYERS_pu8GetLayerListPointer();
    EXPECT_EQ(lists[1], nullptr);
    std::vector<int> out;
    U32 i = 0;
    for (; i < T_CHART_LAYER_LAYER_BYTES && lists[0][i] != 0; ++i)
        out.push_back(lists[0][i]);
    for (; i < T_CHART_LAYER_LAYER_BYTES; ++i)
        EXPECT_EQ(lists[0][i], 0) << "layer byte " << i;
    return out;
}

// A missing mask fails the test and reads as 0.
U32 Slay()
{
    U32 v = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_SLAY, &v, nullptr, nullptr));
    return v;
}

// Drains the mailbox until L_MBOX_Receive returns null. The caller owns every message returned and
// must pass them to Free.
std::vector<GENERIC_MESSAGE*> Take(MBOX box)
{
    std::vector<GENERIC_MESSAGE*> out;
    while (MsgHeader* m = L_MBOX_Receive(box))
        out.push_back(reinterpret_cast<GENERIC_MESSAGE*>(m));
    return out;
}
void Free(const std::vector<GENERIC_MESSAGE*>& v)
{
    for (GENERIC_MESSAGE* m : v)
        H_MEMORY_vFree(m);
}

class ChartLayers : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        // The kernel is initialised once per process and shared by every test in the binary.
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        FreshDatabase();
        // The module is reset after the database is rebuilt, so each test starts with the lists
        // flagged and the submenu down.
        T_CHART_LAYER_vResetModule();
        // The engine's switches are process-wide: the chart drawing tests
        // of this binary find them as they were.
        m_creek = pl_AreCreekBedsOn();
        m_seabed = pl_IsNatureOfSeabedOn();
    }
    void TearDown() override
    {
        pl_CreekBedsOn(m_creek);
        pl_NatureOfSeabedOn(m_seabed);
        // Both mailboxes are drained before the database is dropped, so no message from this test
        // reaches the next one.
        T_CHART_LAYER_vResetModule();
        Free(Take(M_MENU));
        Free(Take(M_CHART));
        H_DATABASE_vInit();
    }
    static void FreshDatabase()
    {
        H_DATABASE_vInit();
        // Stores M_MENU as a never-expiring mailbox item under TMNU. The submenu messages checked
        // below arrive in M_MENU. The mail that creating this item may cause is drained right
        // after.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        Free(Take(M_MENU));
        Free(Take(M_CHART));
    }
    static void SetSlay(U32 mask) { H_DATABASE_bUpdateValueU32(FCID_SLAY, mask, P_NORMAL); }
    // Both values are overwritten in SetUp; the initialisers only give them a defined state.
    BOOL m_creek = TRUE, m_seabed = FALSE;
};

TEST_F(ChartLayers, BasicListsAreTheFourGroupsAndTheirCodes)
{
    T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    // The four Basic groups are the tail of every larger level below, and the declutter list is
    // the first five of these layer codes.
    EXPECT_EQ(Groups(), (std::vector<int>{5, 1, 15, 20}));
    EXPECT_EQ(Layers(), (std::vector<int>{60,  61,  62,  16,  58,  144, 145, 146, 96,  97,  98,  136, 137,
                                          138, 124, 93,  92,  94,  45,  46,  116, 117, 118, 168, 169, 170,
                                          157, 158, 188, 190, 25,  26,  104, 105, 106, 128, 130}));
}

TEST_F(ChartLayers, EachTokenBuildsItsLevel)
{
    struct Case {
        LAYER_TOKENS token;
        std::vector<int> groups;
        size_t layers;
    } const cases[] = {
        {GRP_NAVIGATION, {13, 14, 17, 7, 6, 3, 10, 9, 5, 1, 15, 20}, 78},
        {GRP_UNDERWATER, {29, 26, 28, 4, 2, 13, 14, 17, 7, 6, 3, 10, 9, 5, 1, 15, 20}, 108},
        {GRP_BASIC, {5, 1, 15, 20}, 37},
        // Never passed by the chart task; anything unknown is Basic.
        {GRP_WEATHER, {5, 1, 15, 20}, 37},
        {GRP_NOT_INITIALIZED, {5, 1, 15, 20}, 37},
        {(LAYER_TOKENS)77, {5, 1, 15, 20}, 37},
    };
    for (const Case& c : cases) {
        // Consecutive cases use different tokens, so every call rebuilds.
        T_CHART_LAYERS_vSetupLayers(c.token);
        EXPECT_EQ(Groups(), c.groups) << c.token;
        EXPECT_EQ(Layers().size(), c.layers) << c.token;
    }
}

TEST_F(ChartLayers, CustomListsFollowTheMask)
{
    struct Case {
        const char* what;
        U32 mask;
        std::vector<int> groups;
        size_t layers;
        int creek, seabed;
    } const cases[] = {
        {"nothing on", 0, {}, 0, 0, 0},
        // Row 27 brings the seabed codes although row 17's selector is off.
        {"model default", kNonDomesticDefault, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20,
                                                21, 22, 24, 25, 31, 23, 30, 26, 27, 28, 29, 32, 19},
         131, 0, 0},
        {"everything", 0xFFFFFFFFu, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20,
                                     21, 22, 24, 25, 31, 23, 30, 26, 27, 28, 29, 32, 19},
         131, 1, 1},
        {"ski only", 0x100000u, {22, 24, 25, 31}, 7, 0, 0},
        {"seabed switch and codes", 0x8020000u, {19}, 3, 0, 1},
        {"creek beds only", 0x10000u, {}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const Told told = SwitchesToldBy(
            [&] {
                SetSlay(c.mask);
                // The reset comes after the mask is written, so each run's custom build sees the
                // lists flagged and reads the new mask.
                T_CHART_LAYER_vResetModule();
            },
            [] { T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM); });
        EXPECT_EQ(Groups(), c.groups) << c.what;
        EXPECT_EQ(Layers().size(), c.layers) << c.what;
        EXPECT_EQ(told.creek, c.creek) << c.what;
        EXPECT_EQ(told.seabed, c.seabed) << c.what;
    }
}

TEST_F(ChartLayers, MissingOrInvalidMaskReadsAsTheModelDefault)
{
    // No "SLAY" at all: this build's model is not domestic.
    auto customBuild = [] { T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM); };
    // A plain function works as arrange here; each run only needs the lists flagged.
    Told told = SwitchesToldBy(T_CHART_LAYER_vResetModule, customBuild);
    EXPECT_EQ(Groups().size(), 30u);
    EXPECT_EQ(told.creek, 0);
    EXPECT_EQ(T_CHART_LAYERS_u32GetDefaultLayers(), kNonDomesticDefault);

    // With a domestic model stored, the default becomes every bit set.
    H_DATABASE_bUpdateValueU32(FCID_SMDL, 520, P_NORMAL); // a domestic model
    EXPECT_EQ(T_CHART_LAYERS_u32GetDefaultLayers(), 0xFFFFFFFFu);
    // The mask is stored as 0 with a lifetime of 1, so the clock advance leaves it out of date. It
    // is then read as missing, and the build uses the all-ones default with both switches on.
    H_DATABASE_bUpdateEverythingU32(FCID_SLAY, 0, P_NORMAL, D_UNKNOWN, nullptr, 1);
    L_CLOCK_Advance(2000); // the 0 is out of date
    told = SwitchesToldBy(T_CHART_LAYER_vResetModule, customBuild);
    EXPECT_EQ(Groups().size(), 30u);
    EXPECT_EQ(told.creek, 1);
    EXPECT_EQ(told.seabed, 1);
}

TEST_F(ChartLayers, SameTokenAgainIsNotRebuiltUntilSomethingChanged)
{
    // A changed mask alone (not through a layer change) is not seen.
    const Told told = SwitchesToldBy(
        [] {
            T_CHART_LAYER_vResetModule();
            SetSlay(0x1u);
            T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
            EXPECT_EQ(Groups(), std::vector<int>{1});
            // The mask is changed without any layer-change call, so the module is not flagged.
            SetSlay(0x3u);
        },
        [] { T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM); });
    EXPECT_EQ(Groups(), std::vector<int>{1});
    EXPECT_EQ(told.creek, -1);
    EXPECT_EQ(told.seabed, -1);

    // Bit 4 is ORed into the stored 0x3, giving 0x13 (rows 0, 1 and 4). The change flags the
    // lists, so the same token now rebuilds with groups 1, 2 and 5.
    T_CHART_LAYER_vProcessLayerChange(FCID_JL04, TRUE);
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    EXPECT_EQ(Groups(), (std::vector<int>{1, 2, 5}));

    // Another token rebuilds.
    T_CHART_LAYERS_vSetupLayers(GRP_NAVIGATION);
    EXPECT_EQ(Groups().size(), 12u);
}

TEST_F(ChartLayers, DeclutterThenThePreviousTokenRebuildsIt)
{
    T_CHART_LAYERS_vSetupLayers(GRP_UNDERWATER);
    // Declutter replaces the lists with group 5 and the first five Basic layer codes. Asking for
    // the earlier token again then rebuilds it in full.
    T_CHART_LAYERS_vSetupChartDeclutterLayer();
    EXPECT_EQ(Groups(), std::vector<int>{5});
    EXPECT_EQ(Layers(), (std::vector<int>{60, 61, 62, 16, 58}));
    T_CHART_LAYERS_vSetupLayers(GRP_UNDERWATER);
    EXPECT_EQ(Groups().size(), 17u);
    EXPECT_EQ(Layers().size(), 108u);
}

TEST_F(ChartLayers, ListsBeforeAnyBuildAreEmpty)
{
    // Before any build, both buffers hold only their end marks.
    EXPECT_EQ(Groups(), std::vector<int>{});
    EXPECT_EQ(Layers(), std::vector<int>{});
}

TEST_F(ChartLayers, LayerChangeSetsAndClearsTheRowsBit)
{
    struct Case {
        FOURCHARID key;
        BOOLEAN on;
        U32 before, after;
        int creek, seabed;
    } const cases[] = {
        {FCID_JL00, FALSE, 0xFFFFFFFFu, 0xFFFFFFFEu, -1, -1},
        {FCID_JL00, TRUE, 0x0u, 0x1u, -1, -1},
        {FCID_JL20, TRUE, 0x0u, 0x100000u, -1, -1},
        {FCID_JL27, FALSE, 0x8000000u, 0x0u, -1, -1},
        {FCID_JL16, TRUE, 0x0u, 0x10000u, 1, -1},
        {FCID_JL16, FALSE, 0x10000u, 0x0u, 0, -1},
        {FCID_JL17, TRUE, 0x0u, 0x20000u, -1, 1},
    };
    for (const Case& c : cases) {
        const Told told =
            SwitchesToldBy([&] { SetSlay(c.before); }, [&] { T_CHART_LAYER_vProcessLayerChange(c.key, c.on); });
        EXPECT_EQ(Slay(), c.after) << std::hex << c.key;
        EXPECT_EQ(told.creek, c.creek) << std::hex << c.key;
        EXPECT_EQ(told.seabed, c.seabed) << std::hex << c.key;
    }
    // Missing mask: the change applies to the default.
    H_DATABASE_vDeleteEntry(FCID_SLAY);
    T_CHART_LAYER_vProcessLayerChange(FCID_JL17, TRUE);
    EXPECT_EQ(Slay(), 0xFFFEFFFFu);
}

TEST_F(ChartLayers, UnknownKeyChangesNothing)
{
    const Told told = SwitchesToldBy(
        [] {
            T_CHART_LAYER_vResetModule();
            SetSlay(0x5u);
            T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
        },
        [] {
            // JL28 lies past the last row. Neither this key nor SLAY itself changes the mask or
            // the switches.
            T_CHART_LAYER_vProcessLayerChange(FOURCC("JL28"), TRUE);
            T_CHART_LAYER_vProcessLayerChange(FCID_SLAY, TRUE);
        });
    EXPECT_EQ(Slay(), 0x5u);
    EXPECT_EQ(told.creek, -1);
    EXPECT_EQ(told.seabed, -1);
    // Not flagged: the next same-token call keeps the lists, even over a
    // mask changed behind the module's back.
    SetSlay(0x0u);
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    EXPECT_EQ(Groups(), (std::vector<int>{1, 3}));
}

TEST_F(ChartLayers, SetupDatabaseItemsWritesTheRowsFromTheMask)
{
    // Each run starts from a database without the rows.
    const Told told = SwitchesToldBy(
        [] {
            // The database is rebuilt on every run, so every row is new, and the mail from the
            // first run is drained before the second.
            FreshDatabase();
            T_CHART_LAYER_vResetModule();
            T_CHART_LAYER_vRegisterForDatabaseItems(M_CHART);
            // 0x8010005 has bits 0, 2, 16 and 27 set: rows 0, 2, 16 and 27 must read TRUE, the
            // creek-bed switch goes on, and the seabed switch goes off.
            SetSlay(0x8010005u);
        },
        [] { T_CHART_LAYER_vSetupDatabaseItems(FALSE); });
    EXPECT_EQ(Slay(), 0x8010005u);
    for (U32 row = 0; row < T_CHART_LAYER_GROUP_ROWS; ++row) {
        // For example, row 16 gives the key "JL16".
        const FOURCHARID key = MAKE_FOURCHARID('J', 'L', (char)('0' + row / 10), (char)('0' + row % 10));
        // A 2 is neither TRUE nor FALSE, so a fetch that writes nothing cannot pass.
        BOOLEAN v = 2;
        ASSERT_TRUE(H_DATABASE_bFetchBoolean(key, &v, nullptr, nullptr)) << row;
        EXPECT_EQ(v, (row == 0 || row == 2 || row == 16 || row == 27) ? TRUE : FALSE) << row;
    }
    EXPECT_EQ(told.creek, 1);
    EXPECT_EQ(told.seabed, 0);
    // Every row was new, so the chart task heard of each.
    std::vector<GENERIC_MESSAGE*> mail = Take(M_CHART);
    // One new-data message per row, only from the last run, since each arrange drains the previous
    // run's mail.
    EXPECT_EQ(mail.size(), 28u);
    for (GENERIC_MESSAGE* m : mail)
        EXPECT_EQ(m->Cmd, CMD_ID_NEW_DATA);
    Free(mail);

    // Forced: the default replaces the stored mask and the lists are flagged.
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    // Forced setup overwrites the stored mask with the default and flags the lists, so the
    // same-token call after it rebuilds with 30 groups.
    T_CHART_LAYER_vSetupDatabaseItems(TRUE);
    EXPECT_EQ(Slay(), kNonDomesticDefault);
    T_CHART_LAYERS_vSetupLayers(GRP_CUSTOM);
    EXPECT_EQ(Groups().size(), 30u);
}

TEST_F(ChartLayers, SetupDatabaseItemsWritesTheDefaultWhenTheMaskIsMissing)
{
    T_CHART_LAYER_vSetupDatabaseItems(FALSE);
    EXPECT_EQ(Slay(), kNonDomesticDefault);
    BOOLEAN v = 2;
    // The rows follow the written default: bit 17 is clear and bit 27 is set.
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID_JL17, &v, nullptr, nullptr));
    EXPECT_FALSE(v);
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID_JL27, &v, nullptr, nullptr));
    EXPECT_TRUE(v);
}

TEST_F(ChartLayers, SubscriptionHearsChangesOfTheRowsOnly)
{
    T_CHART_LAYER_vRegisterForDatabaseItems(M_CHART);
    H_DATABASE_bUpdateValueBoolean(FCID_JL00, TRUE, P_NORMAL);
    // Writing the same value again sends no mail, and SLAY is not subscribed. Mail arrives in
    // update order.
    H_DATABASE_bUpdateValueBoolean(FCID_JL00, TRUE, P_NORMAL); // unchanged: no mail
    H_DATABASE_bUpdateValueBoolean(FCID_JL27, FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SLAY, 7, P_NORMAL);
    std::vector<GENERIC_MESSAGE*> mail = Take(M_CHART);
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(reinterpret_cast<MESSAGE_NEW_DATA*>(mail[0])->FourCharId, FCID_JL00);
    EXPECT_EQ(reinterpret_cast<MESSAGE_NEW_DATA*>(mail[1])->FourCharId, FCID_JL27);
    Free(mail);
}

TEST_F(ChartLayers, CustomSubmenuIsRegisteredOnceAndRemovedOnce)
{
    SetSlay(0x10000u);
    // Taking the submenu down while it is not up sends nothing.
    T_CHART_LAYER_vSetupCustomChartLayerMenu(FALSE); // not up: nothing
    EXPECT_TRUE(Take(M_MENU).empty());

    // Each run starts with the submenu down and no mail.
    const Told told = SwitchesToldBy(
        [] {
            T_CHART_LAYER_vResetModule();
            Free(Take(M_MENU));
        },
        [] {
            // The second call, with the submenu already up, sends nothing. Putting it up also
            // pushes the mask's creek-bed bit to the switch and clears the seabed switch.
            T_CHART_LAYER_vSetupCustomChartLayerMenu(TRUE);
            T_CHART_LAYER_vSetupCustomChartLayerMenu(TRUE);
        });
    std::vector<GENERIC_MESSAGE*> added = Take(M_MENU);
    // One entry for the submenu on the Chart tab, then one selection box for each of rows 0
    // through 26. Row 27 has a database item but no menu entry.
    ASSERT_EQ(added.size(), 28u);
    const auto* main = reinterpret_cast<MSG_ADD_MENU_ITEM*>(added[0]);
    EXPECT_EQ(main->header.Cmd, CMD_ID_REGISTER_MENU_ITEM);
    EXPECT_EQ(main->pTabName, &Chart);
    EXPECT_EQ(main->descriptor.pMenuName, &Custom_Chart_Layers);
    EXPECT_EQ(main->descriptor.menuPriority, MENU_CUSTOM_DETAIL_SETUP);
    EXPECT_EQ(main->descriptor.control, M_SUB_MENU);
    EXPECT_EQ(main->descriptor.parameters.subMenu.numberChoices, 1u);
    EXPECT_EQ(main->descriptor.parameters.subMenu.pSubMenuNames[0], &Custom_Chart_Layers);
    const MENU_TEXT titles[] = {&Isolated_Dangers, &Navigable_Canals, &Boundaries, &Drying_Lines, &Coastline,
                                &Bridges, &Navaids, &Routing_Systems, &Recom_Routes, &Consp_Features,
                                &Anchorage_Areas, &Anchorage_Prohibited, &Restricted_Area, &Regulated_Area,
                                &Military_Practice, &Internal_Boundaries, &Creek_Beds, &Nature_Of_Seabed,
                                &Other_Elements, &Elevation_Peak, &Ski, &Trails, &Other_POI, &Roads,
                                &Land_Coverage, &Hydrography, &Outdoor_POI};
    for (U32 row = 0; row < 27; ++row) {
        const auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(added[row + 1]);
        const M_SELECTION_BOX_PARAMETERS& sel = m->descriptor.parameters.selectionBox;
        EXPECT_EQ(m->pSubMenuName, &Custom_Chart_Layers) << row;
        EXPECT_EQ(m->descriptor.pMenuName, titles[row]) << row;
        // Priorities start at 2 and follow the row order.
        EXPECT_EQ(m->descriptor.menuPriority, (MENU_PRIORITY)(row + 2)) << row;
        EXPECT_EQ(m->descriptor.menuUserLevel, M_BASIC) << row;
        EXPECT_EQ(sel.FourCharId, MAKE_FOURCHARID('J', 'L', (char)('0' + row / 10), (char)('0' + row % 10)));
        ASSERT_EQ(sel.numberSelections, 2u) << row;
        EXPECT_EQ(sel.pSelectionList[0], &Off);
        EXPECT_EQ(sel.pSelectionList[1], &On);
        EXPECT_EQ(sel.pSelectionValueArray[0], 0u);
        EXPECT_EQ(sel.pSelectionValueArray[1], 1u);
    }
    Free(added);
    EXPECT_EQ(told.creek, 1);
    EXPECT_EQ(told.seabed, 0);

    T_CHART_LAYER_vSetupCustomChartLayerMenu(FALSE);
    T_CHART_LAYER_vSetupCustomChartLayerMenu(FALSE);
    std::vector<GENERIC_MESSAGE*> removed = Take(M_MENU);
    ASSERT_EQ(removed.size(), 28u);
    // The row entries are removed first, in row order, and the submenu entry on the Chart tab
    // last. The second removal call sends nothing.
    for (U32 row = 0; row < 27; ++row) {
        const auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(removed[row]);
        EXPECT_EQ(m->header.Cmd, CMD_ID_UNREGISTER_MENU_ITEM);
        EXPECT_EQ(m->pSubMenuName, &Custom_Chart_Layers);
        EXPECT_EQ(m->pMenuName, titles[row]);
    }
    const auto* last = reinterpret_cast<MSG_REMOVE_MENU*>(removed[27]);
    EXPECT_EQ(last->pMenuName, &Custom_Chart_Layers);
    EXPECT_EQ(last->pTabName, &Chart);
    Free(removed);

    // Up again after a removal.
    T_CHART_LAYER_vSetupCustomChartLayerMenu(TRUE);
    // After a removal the full set of 28 registrations is sent again.
    std::vector<GENERIC_MESSAGE*> again = Take(M_MENU);
    EXPECT_EQ(again.size(), 28u);
    Free(again);
}

TEST_F(ChartLayers, CustomIsNeededForTheAutoSelectionOnlyWithoutAnotherCard)
{
    struct Case {
        const char* what;
        // The sentinels mean "don't store the item". Slot 0 uses -2 because -1 is itself a stored
        // value meaning the card is unknown.
        int selection; // -1: missing
        int slot0;     // -2: missing
        BOOLEAN needed;
    } const cases[] = {
        {"nothing known", -1, -2, TRUE},
        {"auto, card unknown", 0, -1, TRUE},
        {"auto, chart card", 0, 0, TRUE},
        {"auto, lake-chart card", 0, 1, FALSE},
        {"auto, base-map card kind", 0, 4, FALSE},
        {"internal", 1, 1, TRUE},
        {"built-in base map", 4, 1, TRUE},
    };
    for (const Case& c : cases) {
        // Both entries are deleted first, so nothing from the previous case carries over.
        H_DATABASE_vDeleteEntry(FCID_SCSL);
        H_DATABASE_vDeleteEntry(FCID_CSL0);
        if (c.selection >= 0)
            H_DATABASE_bUpdateValueU32(FCID_SCSL, (U32)c.selection, P_NORMAL);
        if (c.slot0 > -2)
            H_DATABASE_bUpdateValueS32(FCID_CSL0, c.slot0, P_NORMAL);
        // Only the auto selection with a card of kind 1 or 4 in slot 0 makes the custom lists
        // unneeded.
        EXPECT_EQ(T_CHART_LAYER_bIsCustomNeeded(), c.needed) << c.what;
    }
}

} // namespace

// The chart-source switch: the source after each open and close and its
// "IPCS" mirror, the scale step after an open, card names, the point-of-sale
// state and its picture request, the range and scale of the lake-chart
// queries, base-map attributes, and the render entry's choice of adapter.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "chart/u_chart_layerfiles.h"
#include "chart/u_chart_vantelo.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_clock_mode.h"

namespace {

// The installed base map as its last check found it.
void BaseMapChecked(BOOLEAN bUsable)
{
    // The flag records that a check has run and the second field holds its outcome; the tests use
    // the outcome to decide whether a base-map open is accepted and what the base map answers when
    // it draws.
    T_CHART_pState()->bBaseMapChecked = TRUE;
    T_CHART_pState()->bBaseMapUsable = bUsable;
}

// Query items as the base map leaves them: malloc'ed, freed by the test.
struct QueryItems {
    std::vector<VanteloQueryItem> items;
    std::vector<VanteloQueryItemAttribute> attrs;
    std::string title, description;
    ICON icon{};
    QueryItems(const std::string& t, const std::string& d, U32 n) : title(t), description(d)
    {
        // The single attribute holds raw pointers into title and description, so this object must
        // outlive any read of the query items.
        attrs.push_back({title.data(), description.data()});
        for (U32 i = 0; i < n; ++i)
            items.push_back({nullptr, &icon, 45.5 + i, 10.25, 0.0f, 1, attrs.data()});
        // The instance is pointed at the vector only after the loop, because push_back may
        // reallocate and move the items.
        U_CHART_VANTELO_pInstance()->queryItems = items.data();
        U_CHART_VANTELO_pInstance()->nQueryItemCount = n;
    }
    ~QueryItems()
    {
        // The destructor body runs before the members are destroyed, so the instance never keeps
        // pointers into freed vectors.
        U_CHART_VANTELO_pInstance()->queryItems = nullptr;
        U_CHART_VANTELO_pInstance()->nQueryItemCount = 0;
    }
};

void Drain(MBOX m)
{
    // Each received mail goes back through H_MEMORY_vDumpMail, so requests left by one test can't
    // satisfy the next test's M_MMC checks.
    while (MsgHeader* h = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(h);
}

class ChartSwitch : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    // Kernel init runs once per process, while the database, chart state and switch are reset
    // before every test; each test then starts with a usable base map unless it says otherwise.
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        BaseMapChecked(TRUE);
        Drain(M_MMC);
    }
    void TearDown() override
    {
        Drain(M_MMC);
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetStateForTest();
        H_DATABASE_vInit();
    }
    static U32 U(FOURCHARID id)
    {
        // The preset survives a failed fetch, so a missing item never passes as the 0 that several
        // tests expect.
        U32 v = 0xDEADBEEF;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(ChartSwitch, StartsOnTheBaseMap)
{
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartVantelo());
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartRudiraras());
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartShoalbook());
}

// Each change is mirrored in "IPCS": 0 for this source and 4 for the base map.
TEST_F(ChartSwitch, EveryChangeIsMirroredAndCloseLandsOnTheBaseMapUnlessOnCards)
{
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartRudiraras());
    EXPECT_EQ(0u, U(FCID_IPCS));
    U_CHART_GENERIC_vChartCardClose();
    EXPECT_EQ(CSM_NORMAL, U_CHART_GENERIC_eGetChartSourceMode());

    U_CHART_GENERIC_vChartCardOpenVantelo(0, 0, 0, 0);
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_EQ(4u, U(FCID_IPCS));
    // The hand-written 77 shows that the close rewrites the mirror rather than leaving it.
    H_DATABASE_bUpdateValueU32(FCID_IPCS, 77, P_NORMAL);
    BaseMapChecked(FALSE);
    U_CHART_GENERIC_vChartCardClose(); // even with no base map installed
    EXPECT_EQ(CSM_VANTELOBASEMAP, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_EQ(4u, U(FCID_IPCS));
}

TEST_F(ChartSwitch, LakeChartOpenThatCannotProceedOnlyRewritesTheSource)
{
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    H_DATABASE_bUpdateValueU32(FCID_IPCS, 77, P_NORMAL);
    // Slot -1 wraps to the largest U32; the open fails but still sets CSM_NORMAL and replaces the
    // 77 in "IPCS" with 0.
    U_CHART_GENERIC_vChartCardOpen((U32)-1, 1024, 768);
    EXPECT_EQ(CSM_NORMAL, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_EQ(0u, U(FCID_IPCS));
    U_CHART_GENERIC_vChartCardOpen(0, 1024, 768); // no catalogue
    EXPECT_EQ(CSM_NORMAL, U_CHART_GENERIC_eGetChartSourceMode());
    EXPECT_FALSE(U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(-1, 1024, 768));
    EXPECT_FALSE(U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(0, 1024, 768));
    // The buffer is prefilled so an untouched one shows; a zero first byte means the switch wrote
    // an empty name.
    char path[8] = "XXXXXXX";
    U_CHART_GENERIC_vGetCurrentPathName(path);
    EXPECT_EQ(0, path[0]);
}

TEST_F(ChartSwitch, ScaleStepsUpToNineAfterASuccessfulOpen)
{
    const struct {
        S32 before;
        BOOLEAN accepted;
        S32 after;
    } cases[] = {{8, TRUE, 9}, {9, TRUE, 9}, {3, TRUE, 4}, {8, FALSE, 8}};
    for (const auto& c : cases) {
        // Each case first leaves the base map, so every open is a real change of source.
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        H_DATABASE_bUpdateValueS32(FCID_SNCS, c.before, P_NORMAL);
        BaseMapChecked(c.accepted);
        U_CHART_GENERIC_vChartCardOpenVantelo(0, 0, 0, 0);
        EXPECT_EQ(c.after, (S32)U(FCID_SNCS)) << c.before << " " << (int)c.accepted;
    }
}

TEST_F(ChartSwitch, CardNamesPerSlot)
{
    // An unused slot yields NULL, not an empty string.
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcChartCardName(2));
    H_DATABASE_bUpdateValueS32(FCID_CSL0, CHARTSELECT, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSL1, RUDIRARAS, P_NORMAL);
    EXPECT_STREQ("ChartSelect", U_CHART_GENERIC_pcChartCardName(0));
    // A RUDIRARAS card has an empty name and doesn't count as valid.
    EXPECT_STREQ("", U_CHART_GENERIC_pcChartCardName(1));
    EXPECT_TRUE(U_CHART_GENERIC_bIsChartCardValid(0));
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardValid(1));
    H_DATABASE_bUpdateValueS32(FCID_CSL1, UNKNOWN, P_NORMAL);
    EXPECT_STREQ("", U_CHART_GENERIC_pcChartCardName(1));
    EXPECT_FALSE(U_CHART_GENERIC_bIsChartCardValid(7)); // any other slot reads slot 1
}

// A lake card in slot 0 below a temporary device root: its setup record
// (prefix "AB", the library's name) and, when given, "ABminfo.txt".
struct LakeCardSlot {
    std::string root;
    // mkdtemp fills the template in place; the record's 24 bytes hold the zone at 0, the prefix at
    // 8 and the name at 12.
    explicit LakeCardSlot(const char* minfo)
    {
        char tmpl[] = "/tmp/cardnameXXXXXX";
        root = mkdtemp(tmpl);
        const std::string folder = root + "/mnt/mmc0/Shoalbk/";
        EXPECT_EQ(0, system(("mkdir -p " + folder).c_str()));
        char setup[24] = {};
        setup[0] = 32;                  // zone
        memcpy(setup + 8, "AB", 2);     // file prefix
        memcpy(setup + 12, "North", 5); // card name
        std::ofstream(folder + "setup.bin", std::ios::binary).write(setup, sizeof setup);
        if (minfo != nullptr)
            std::ofstream(folder + "ABminfo.txt", std::ios::binary) << minfo;
        // The switch reads "/mnt/mmc0/" below this root; the destructor unsets it and removes the
        // whole tree.
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    }
    ~LakeCardSlot()
    {
        unsetenv("TARROW_DEVROOT");
        EXPECT_EQ(0, system(("rm -rf " + root).c_str()));
    }
};

TEST_F(ChartSwitch, LakeCardNamesFromTheInfoFileOrTheLibraryWithTheKindsSuffix)
{
    const struct {
        SH_MAP_CARD_TYPE kind;
        const char* minfo; // NULL: none
        const char* name;
    } cases[] = {
        {SHOALBOOK, "1\r\n2\r\n3\r\n4\r\n5\r\nWest Lake\r\n7\r\n", "West Lake"},
        {SHOALBOOK, "1\r\n2\r\n3\r\n4\r\n5\r\nLake Superior Deluxe\r\n", "Lake Superior"}, // 13 at most
        {SHOALBOOK, "1\r\n2\r\nThird\r\n", "Third"}, // fewer lines: the last read
        {SHOALBOOK_PLUS, "1\n2\n3\n4\n5\nOwn\n", "Own"}, // no suffix with the file
        {SHOALBOOK_PLUS, nullptr, "North+"},
        {GILLMAP, nullptr, "North-Gmq"},
        {SHOALBOOK, nullptr, "North"},
    };
    // Each case builds a fresh slot whose files are deleted at the end of the iteration, so no
    // info file leaks into a case that has none.
    for (const auto& c : cases) {
        LakeCardSlot slot(c.minfo);
        H_DATABASE_bUpdateValueS32(FCID_CSL0, c.kind, P_NORMAL);
        EXPECT_STREQ(c.name, U_CHART_GENERIC_pcChartCardName(0)) << (c.minfo ? c.minfo : "(none)");
    }
    // No setup record: no name.
    LakeCardSlot slot(nullptr);
    // With the record removed after the slot is built, the name is empty rather than NULL.
    remove((slot.root + "/mnt/mmc0/Shoalbk/setup.bin").c_str());
    EXPECT_STREQ("", U_CHART_GENERIC_pcChartCardName(0));
}

// The setup record and the information file are read whole; one larger than
// its kind can be is taken as missing.
TEST_F(ChartSwitch, LakeCardFilesAboveTheirKindsSizeAreNotRead)
{
    const struct {
        const char* file; // in the card's "Shoalbk"
        size_t max;
        char fill;
        const char* nameOver;
    } cases[] = {
        {"ABminfo.txt", U_CHART_GENERIC_TEXT_MAX, 'x', "North"}, // the library's name
        {"setup.bin", U_CHART_GENERIC_SETUP_MAX, '\0', ""},      // no prefix, no name
    };
    for (const auto& c : cases) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (over ? " over" : " at") + " its largest size");
            LakeCardSlot slot("1\r\n2\r\n3\r\n4\r\n5\r\nWest Lake\r\n");
            // At exactly the largest size the name still comes from the info file; one byte more
            // makes the info file count as missing (the library's "North" is used) or the record
            // count as missing (no name).
            chart_test::PadFile(slot.root + "/mnt/mmc0/Shoalbk/" + c.file, c.max + (over ? 1 : 0), c.fill);
            H_DATABASE_bUpdateValueS32(FCID_CSL0, SHOALBOOK, P_NORMAL);
            // Anything the switch prints while reading is captured and dropped.
            testing::internal::CaptureStdout();
            const std::string name = U_CHART_GENERIC_pcChartCardName(0);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(over ? c.nameOver : "West Lake", name);
        }
    }
}

TEST_F(ChartSwitch, PointOfSaleNeedsTheStateAndTheFlag)
{
    const struct {
        SYSTEM_STATE state;
        int ipcg; // -1 missing
        // Point of sale needs both the state and a TRUE "IPCG"; a missing flag counts as FALSE.
        BOOLEAN pos;
    } cases[] = {
        {STATE_POINT_OF_SALE, 1, TRUE},
        {STATE_POINT_OF_SALE, 0, FALSE},
        {STATE_POINT_OF_SALE, -1, FALSE},
        {(SYSTEM_STATE)3, 1, FALSE},
    };
    for (const auto& c : cases) {
        // A fresh database per case keeps the earlier case's "IPCG" out of the missing-flag case.
        H_DATABASE_vInit();
        H_SYSSTATE_bSet(c.state, P_NORMAL);
        if (c.ipcg >= 0)
            H_DATABASE_bUpdateValueBoolean(FCID_IPCG, (BOOLEAN)c.ipcg, P_NORMAL);
        EXPECT_EQ(c.pos, U_CHART_GENERIC_bIsPOSMode()) << (int)c.state << " " << c.ipcg;
    }
    // The loop's last case left "IPCG" TRUE; asking for point of sale outside its state writes
    // FALSE instead.
    H_SYSSTATE_bSet((SYSTEM_STATE)3, P_NORMAL);
    U_CHART_GENERIC_vSetPOSMode(TRUE);
    EXPECT_EQ(FALSE, (BOOLEAN)U(FCID_IPCG));
    H_SYSSTATE_bSet(STATE_POINT_OF_SALE, P_NORMAL);
    U_CHART_GENERIC_vSetPOSMode(TRUE);
    EXPECT_EQ(TRUE, (BOOLEAN)U(FCID_IPCG));
}

TEST_F(ChartSwitch, PointOfSaleRenderAsksTheCardTaskForThePicture)
{
    BITMAP bitmap = {};
    NAV_VIEW_INFO nvi = {};
    nvi.pBitmap = &bitmap;
    H_SYSSTATE_bSet(STATE_POINT_OF_SALE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_IPCG, TRUE, P_NORMAL);

    // No card-task mailbox published: nothing is sent.
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    // Without a published "TMMC" mailbox the render is aborted and no mail is sent.
    EXPECT_EQ(nullptr, L_MBOX_Receive(M_MMC));

    // The card task's mailbox is published as a mailbox item that never expires, and the render
    // now sends its request there.
    H_DATABASE_bUpdateEverythingU32(FCID_TMMC, (U32)M_MMC, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    EXPECT_EQ(T_CHART_STATUS_DONE, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    MsgHeader* h = L_MBOX_Receive(M_MMC);
    ASSERT_NE(nullptr, h);
    // The request carries the view's own bitmap pointer, so the card task draws into the caller's
    // picture.
    auto* m = reinterpret_cast<MSG_LOAD_SHOALBOOK_IMAGE*>(h);
    EXPECT_EQ(CMD_ID_LOAD_SHOALBOOK_IMAGE, m->Header.Cmd);
    EXPECT_EQ(&bitmap, m->pBitmap);
    // The test took the mail, so it must hand it back itself.
    H_MEMORY_vDumpMail(h);
    EXPECT_EQ(nullptr, L_MBOX_Receive(M_MMC)); // one request

    // With the flag cleared the active source draws: the base map, which
    // answers 0 when none is installed.
    BaseMapChecked(FALSE);
    H_DATABASE_bUpdateValueBoolean(FCID_IPCG, FALSE, P_NORMAL);
    // Clearing the flag makes the render fall through to the active source instead of the card
    // task.
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    EXPECT_EQ(nullptr, L_MBOX_Receive(M_MMC));
}

TEST_F(ChartSwitch, RenderPicksTheAdapterOfTheSource)
{
    NAV_VIEW_INFO nvi = {};
    BaseMapChecked(FALSE); // the base map's answer without an installed set
    EXPECT_EQ(0u, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    U_CHART_GENERIC_vSetChartSourceRudiraras();
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
    // The source is set directly, with no lake-chart instance, so the lake-chart adapter aborts.
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK); // no lake-chart instance
    EXPECT_EQ(T_CHART_STATUS_ABORTED, U_CHART_GENERIC_vRenderChart(&nvi, FALSE));
}

// "ICPM" missing, zero or negative has no scale: 20 m and scale 0, never a division by it.
TEST_F(ChartSwitch, RangeAndScaleFromThePixelScale)
{
    // The -1 presets show that both outputs are written even without a scale.
    double range = -1, scale = -1;
    U_CHART_GENERIC_vGetRangeAndScale(45.0, 10.0, &range, &scale);
    EXPECT_DOUBLE_EQ(20.0, range);
    EXPECT_DOUBLE_EQ(0.0, scale);
    for (S32 bad : {0, -5}) {
        H_DATABASE_bUpdateValueS32(FCID_ICPM, bad, P_NORMAL);
        U_CHART_GENERIC_vGetRangeAndScale(45.0, 10.0, &range, &scale);
        EXPECT_DOUBLE_EQ(20.0, range) << bad;
        EXPECT_DOUBLE_EQ(0.0, scale) << bad;
    }
    H_DATABASE_bUpdateValueS32(FCID_ICPM, 4096, P_NORMAL);
    U_CHART_GENERIC_vGetRangeAndScale(0.0, 0.0, &range, &scale);
    ASSERT_GT(scale, 0.0);
    // With a usable "ICPM" the range is 25 pixels' worth of ground at the returned metres per
    // pixel.
    EXPECT_DOUBLE_EQ(25.0 * scale, range); // 25 pixels on the ground
}

TEST_F(ChartSwitch, BaseMapQueryNeedsThePixelScaleAndAnOpenSet)
{
    // Without "ICPM" the query fails before anything else.
    EXPECT_FALSE(U_CHART_GENERIC_bVanteloInfo(45.0, 10.0));
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetTotalVanteloItem());
    QueryItems last("Name", "Buoy", 3);
    EXPECT_FALSE(U_CHART_GENERIC_bVanteloInfo(45.0, 10.0));
    // The item count reads the instance as it stands, so a failed query leaves the earlier items
    // counted.
    EXPECT_EQ(3u, U_CHART_GENERIC_u32GetTotalVanteloItem()); // the last query's items stay
    H_DATABASE_bUpdateValueS32(FCID_ICPM, 4096, P_NORMAL);
    EXPECT_FALSE(U_CHART_GENERIC_bVanteloInfo(45.0, 10.0)); // no file set open
    EXPECT_EQ(3u, U_CHART_GENERIC_u32GetTotalVanteloItem());
}

TEST_F(ChartSwitch, BaseMapItemGettersStayWithinTheQuery)
{
    QueryItems q("Name", "Buoy", 2);
    U32 attribs = 99;
    double lat = 0, lon = 0;
    // Item 1 returns its icon, its one attribute and its stored position; index 2 is past the two
    // items and gives NULL.
    EXPECT_EQ(&q.icon, U_CHART_GENERIC_pGetVanteloInfo(1, &attribs, &lat, &lon));
    EXPECT_EQ(1u, attribs);
    EXPECT_DOUBLE_EQ(46.5, lat);
    EXPECT_DOUBLE_EQ(10.25, lon);
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pGetVanteloInfo(2, &attribs, &lat, &lon));
    U32 len = 7;
    // Item 0 has one attribute, so attribute 1 is past its end: an empty string and a length of 0;
    // item 5 also yields an empty string.
    EXPECT_STREQ("", U_CHART_GENERIC_pcVanteloInfoAttrib(0, 1, &len)); // no such attribute
    EXPECT_EQ(0u, len);
    EXPECT_STREQ("", U_CHART_GENERIC_pcVanteloInfoAttrib(5, 0, &len));
    EXPECT_STREQ("Name: Buoy", U_CHART_GENERIC_pcVanteloInfoAttrib(1, 0, &len));
}

TEST_F(ChartSwitch, AttributeTextIsTitleSeparatorAndDescriptionWithin254Bytes)
{
    const struct {
        std::string title, description, expected;
    } cases[] = {
        {"0123456789", std::string(300, 'd'), "0123456789: " + std::string(242, 'd')},
        {"", "Rock", "Rock"},
        {"Depth", "12 ft", "Depth: 12 ft"},
    };
    for (const auto& c : cases) {
        QueryItems q(c.title, c.description, 1);
        U32 len = 0;
        const char* text = U_CHART_GENERIC_pcVanteloInfoAttrib(0, 0, &len);
        EXPECT_EQ(c.expected, std::string(text));
        EXPECT_EQ(c.expected.size(), len);
    }
}

TEST_F(ChartSwitch, AttributeTextInTheWideTextModeIsWideWithin254Bytes)
{
    // Wide text is two bytes per character, zero byte first, and the length counts bytes without
    // the terminator: "Depth: 12 ft" is 12 characters, so 24.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    {
        QueryItems q("Depth", "12 ft", 1);
        U32 len = 0;
        const char* text = U_CHART_GENERIC_pcVanteloInfoAttrib(0, 0, &len);
        EXPECT_EQ(24u, len);
        const char expected[] = {0, 'D', 0, 'e', 0, 'p', 0, 't', 0, 'h', 0, ':', 0, ' ', 0, '1', 0, '2', 0, ' ', 0, 'f', 0, 't', 0, 0};
        EXPECT_EQ(0, memcmp(expected, text, sizeof expected));
    }
    {
        QueryItems q("0123456789", std::string(300, 'd'), 1);
        U32 len = 0;
        const char* text = U_CHART_GENERIC_pcVanteloInfoAttrib(0, 0, &len);
        // The long text is cut at 254 bytes (127 characters) and ends with a two-byte zero at 254
        // and 255.
        EXPECT_EQ(254u, len);
        EXPECT_EQ(0, text[254]);
        EXPECT_EQ(0, text[255]);
    }
    // The narrow mode is restored so later tests read single-byte text.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(ChartSwitch, LakeQueriesWithAnotherSourceAnswerNothing)
{
    // Under the base map the lake listing won't start, Next gives NULL, End is harmless, and the
    // contour entry returns NULL with all its outputs NULL.
    EXPECT_FALSE(U_CHART_GENERIC_bEnumChartInfoBegin(45.0, 10.0));
    EXPECT_EQ(nullptr, U_CHART_GENERIC_pcEnumChartInfoNext());
    U_CHART_GENERIC_pcEnumChartInfoEnd();
    EXPECT_EQ(nullptr, U_CHART_GENERIC_vSBKPilotInit(45.0, 10.0, 10, 1.0, nullptr, nullptr, nullptr, nullptr, nullptr));
}

} // namespace

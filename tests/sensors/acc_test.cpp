// The accessory task on the test thread: the list in name order, announced
// accessories and their bus addresses, the connection rules, diagnostic mode
// and the inventory view's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "sensors/t_acc_internal.h"
#include "sensortask_support.h"

using namespace sensortest;

namespace {

class AccTask : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        FreshDictionary();
        Drain(M_ACCESSORY);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    }
    void TearDown() override
    {
        Drain(M_ACCESSORY);
        DrainRecorders();
        tacc::ResetState();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    // Runs the task's handler on the test thread until its mailbox is empty, so every test
    // controls when messages are handled.
    static void Serve()
    {
        while (MsgHeader* m = L_MBOX_Receive(M_ACCESSORY))
            T_ACC_vHandleMessage(m);
    }
    static void Start()
    {
        T_ACC_vInit();
        // The run-system command is sent after init, and the list is built while it is served.
        Send(M_ACCESSORY, CMD_ID_RUN_SYSTEM);
        Serve();
    }
    struct Row {
        std::string name;
        bool connected;
    };
    static std::vector<Row> Rows()
    {
        // Status is refreshed before each walk so that connection flags match the current
        // database.
        T_ACC_vUpdateAccessoryStatus();
        std::vector<Row> out;
        for (SUPPORTED_ACCESSORY* a = T_ACC_pGetAccoryList(); a != nullptr; a = a->next)
            out.push_back({(*a->pAccessoryName)[0], a->bConnected == TRUE});
        return out;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const Row& r : Rows())
            out.push_back(r.name);
        return out;
    }
    static bool Connected(const char* name)
    {
        for (const Row& r : Rows())
            if (r.name == name)
                return r.connected;
        ADD_FAILURE() << name << " not listed";
        return false;
    }
    static void PutU32(FOURCHARID id, U32 v, BOOLEAN valid = TRUE)
    {
        // An invalid value gets an expiry of 1. Advancing the clock by 2000 and sending invalid
        // data makes the entry invalid as seen by the task.
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, valid ? DB_NEVER_EXPIRES : 1);
        if (!valid) {
            L_CLOCK_Advance(2000);
            H_DATABASE_vSendAllInvalidData();
        }
    }
    static void Speed(float v)
    {
        H_DATABASE_bUpdateEverythingFloat(FCID_ISTW, v, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    }
};

TEST_F(AccTask, StartPublishesTheMailboxAndTheListInNameOrder)
{
    Start();
    // FCID_TAUX publishes the task's mailbox, and SVAC stays FALSE in normal run.
    EXPECT_EQ(U(FCID_TAUX), (U32)M_ACCESSORY);
    EXPECT_EQ(U(FCID_SVAC), (U32)FALSE);
    EXPECT_EQ(Names(), (std::vector<std::string>{"GPS", "Remote", "Remote Dongle", "Speed", "Temperature"}));
    // Wide languages list the first three built-ins only; a language change
    // rebuilds the list.
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // A language update reaches the task through its mailbox, so Serve must run before the list
    // reflects it.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 22, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Serve();
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(AccTask, NameCompareIgnoresTheFirstLettersCaseAndStopsAtThirtyCharacters)
{
    EXPECT_EQ(T_ACC_nNameCompare("speed", "Speed"), 0);
    // 'g' is 103 and 'R' is 82, so a case-sensitive compare would sort "gps" after "Remote"; here
    // it comes first.
    EXPECT_LT(T_ACC_nNameCompare("gps", "Remote"), 0);
    EXPECT_GT(T_ACC_nNameCompare("Temperature", "speed"), 0);
    const std::string a = std::string(30, 'A') + "x", b = std::string(30, 'A') + "y";
    // The strings differ only in the 31st character, past the compared length, so they compare
    // equal.
    EXPECT_EQ(T_ACC_nNameCompare(a.c_str(), b.c_str()), 0);
}

const ARRAY_OF_STRING_PTRS kFishFinder = {"Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder",
                                          "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder",
                                          "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder",
                                          "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder",
                                          "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder", "Fish Finder",
                                          "Fish Finder", "Fish Finder"};
// Builds a 27-entry name table with the same text in every entry, like kFishFinder.
#define NAMED(var, text)                                                                                          \
    const ARRAY_OF_STRING_PTRS var = {text, text, text, text, text, text, text, text, text, text, text, text, text, \
                                      text, text, text, text, text, text, text, text, text, text, text, text, text, \
                                      text}
NAMED(kAnchor, "Anchor");
NAMED(kBadAddress, "Bad Address");
NAMED(kNoAddress, "No Address");
NAMED(kZeroAddress, "Zero Address");

// Announced accessories join by name; the key's third and fourth characters
// are the bus address, 1 to 30; any other is never connected.
TEST_F(AccTask, AnnouncedAccessoriesAndTheirBusAddresses)
{
    auto announce = [](const char* key, const ARRAY_OF_STRING_PTRS* text) {
        H_DATABASE_bUpdateEverythingU32(MAKE_FOURCHARID(key[0], key[1], key[2], key[3]), 1, P_NORMAL, D_UNKNOWN,
                                        text, DB_NEVER_EXPIRES);
    };
    announce("XX07", &kFishFinder);
    announce("XX12", &kAnchor);
    announce("XX45", &kBadAddress);
    announce("XXAB", &kNoAddress);
    announce("XX00", &kZeroAddress);
    // An entry with no name table is not listed, and a second "Fish Finder" under another key adds
    // no second row.
    announce("XX09", nullptr);      // no name: not listed
    announce("XX10", &kFishFinder); // a name already listed
    Start();
    // Announced and built-in rows share one list sorted by name.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anchor", "Bad Address", "Fish Finder", "GPS", "No Address",
                                                 "Remote", "Remote Dongle", "Speed", "Temperature",
                                                 "Zero Address"}));
    for (SUPPORTED_ACCESSORY* a = T_ACC_pGetAccoryList(); a != nullptr; a = a->next) {
        if (std::string((*a->pAccessoryName)[0]) == "Fish Finder") {
            // The entry from "XX07" keeps address 7, so the later "XX10" did not replace it.
            EXPECT_EQ(a->unitID, 7);
        }
    }

    struct Case {
        SYSTEM_STATE state;
        U32 status7;
        bool fish, anchor;
    } cases[] = {{STATE_NORMAL_RUN, 0, false, false},
                 {STATE_NORMAL_RUN, CONNECT_ONLINE, true, false},
                 {STATE_NORMAL_RUN, CONNECT_GATEWAY, true, false},
                 {STATE_NORMAL_RUN, CONNECT_OFFLINE, false, false},
                 {STATE_POINT_OF_SALE, 0, true, true}};
    // For address 7, statuses 0 and offline mean disconnected, while online and gateway mean
    // connected. In point-of-sale state a valid address counts as connected regardless, which is
    // why Anchor, address 12 with no status set, only connects there.
    for (const Case& c : cases) {
        H_SYSSTATE_bSet(c.state, P_NORMAL);
        tacc::s_unit_status[7] = c.status7;
        EXPECT_EQ(Connected("Fish Finder"), c.fish) << c.state << " " << c.status7;
        EXPECT_EQ(Connected("Anchor"), c.anchor) << c.state << " " << c.status7;
        for (const char* bad : {"Bad Address", "No Address", "Zero Address"})
            EXPECT_FALSE(Connected(bad)) << bad << " " << c.state;
    }
}

TEST_F(AccTask, ConnectionRulesOfTheBuiltIns)
{
    Start();
    EXPECT_FALSE(Connected("Speed"));
    Speed(2.0f);
    EXPECT_TRUE(Connected("Speed"));
    // A speed of 0 does not disconnect. After the entry is deleted, 0 does not reconnect either; a
    // non-zero speed is needed.
    Speed(0.0f); // a still boat keeps the state
    EXPECT_TRUE(Connected("Speed"));
    H_DATABASE_vDeleteEntry(FCID_ISTW);
    EXPECT_FALSE(Connected("Speed"));
    Speed(0.0f);
    EXPECT_FALSE(Connected("Speed"));

    PutU32(FCID_IBTR, 0);
    EXPECT_FALSE(Connected("Remote"));
    PutU32(FCID_IBTR, 1);
    EXPECT_TRUE(Connected("Remote"));
    // The same value that connected the remote stops counting once it becomes invalid.
    PutU32(FCID_IBTR, 1, FALSE);
    EXPECT_FALSE(Connected("Remote"));

    H_DATABASE_bUpdateEverythingFloat(FCID_ITMP, 20.0f, P_NORMAL, D_TEMPERATURE, nullptr, DB_NEVER_EXPIRES);
    EXPECT_TRUE(Connected("Temperature"));

    // The GPS turns into the GPS with a heading sensor and back.
    PutU32(FCID_IPFI, 0);
    EXPECT_FALSE(Connected("GPS"));
    PutU32(FCID_IPFI, 2);
    EXPECT_TRUE(Connected("GPS"));
    PutU32(FCID_GPSC, 5);
    // GPSC values 5 and 3 rename the GPS row, and 0 names it back while the GPS is still
    // connected.
    EXPECT_TRUE(Connected("GPS + Heading Sensor"));
    PutU32(FCID_GPSC, 3);
    EXPECT_TRUE(Connected("GPS + Heading Sensor"));
    PutU32(FCID_GPSC, 0);
    EXPECT_TRUE(Connected("GPS"));
    PutU32(FCID_GPSC, 5);
    EXPECT_TRUE(Connected("GPS + Heading Sensor"));
    PutU32(FCID_IPFI, 0);
    PutU32(FCID_GPSC, 0);
    // The row must still be listed under the heading-sensor name, or Connected would report a
    // failure. Clearing GPSC after the GPS went off therefore leaves the name as it was.
    EXPECT_FALSE(Connected("GPS + Heading Sensor"));
}

TEST_F(AccTask, DiagnosticModeShowsTheViewUntilShutdown)
{
    struct Case {
        SYSTEM_STATE state;
        BOOLEAN before, during, after;
    } cases[] = {{STATE_DIAGNOSTIC, FALSE, TRUE, FALSE},
                 {STATE_DIAGNOSTIC, TRUE, TRUE, TRUE},
                 {STATE_NORMAL_RUN, FALSE, FALSE, FALSE}};
    for (const Case& c : cases) {
        // Each case starts from a fresh dictionary and task state, so cases do not see each
        // other's SVAC.
        FreshDictionary();
        tacc::ResetState();
        // The stored value is written first; diagnostic state overrides it while running, and
        // shutdown puts it back.
        H_DATABASE_bUpdateEverythingBoolean(FCID_SVAC, c.before, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_SYSSTATE_bSet(c.state, P_NORMAL);
        Start();
        EXPECT_EQ(U(FCID_SVAC), (U32)c.during) << c.state;
        Send(M_ACCESSORY, CMD_ID_SHUTDOWN);
        Serve();
        EXPECT_EQ(U(FCID_SVAC), (U32)c.after) << c.state;
        // Run-system and language changes are ignored from now on; a reset
        // still rebuilds the list.
        Send(M_ACCESSORY, CMD_ID_RUN_SYSTEM);
        Serve();
        EXPECT_EQ(U(FCID_SVAC), (U32)c.after);
        Send(M_ACCESSORY, CMD_ID_RESET_POS);
        Serve();
        // Five names: the reset rebuilt the list even after shutdown.
        EXPECT_EQ(Names().size(), 5u);
    }
}

TEST_F(AccTask, InventoryViewRowsEndAtTheRightEdge)
{
    Start();
    // Only Speed is connected, so exactly one row should show the green marker.
    Speed(2.0f);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    WINDOW_SPECIFICATION win = {};
    T_ACC_vDrawInventoryView(bmp, &win);
    const COLOR body = gCOLOR_pcolColorTable[237], green = gCOLOR_pcolColorTable[241];
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); i++) {
        // Rows are 38 pixels apart: the first row is centred on y 411, the second on 373, and so
        // on upwards.
        const S32 y0 = 411 - 38 * (S32)i;
        S32 right = -1;
        bool anyGreen = false;
        // Scans a 30-pixel band around each row over x 600 to 797 for any pixel other than the
        // body colour.
        for (S32 y = y0 - 6; y < y0 + 24; y++)
            for (S32 x = 600; x < 798; x++) {
                const COLOR c = *G_BITMAP_pcolLogical(bmp, x, y);
                if (c != body && x > right)
                    right = x;
                anyGreen |= c == green;
            }
        // The rightmost drawn pixel must fall between 782 and 788, so text and marker end near the
        // right edge without crossing it.
        EXPECT_LE(right, 788) << rows[i].name;
        EXPECT_GE(right, 782) << rows[i].name;
        // Green appears in a row only if that row is connected.
        EXPECT_EQ(anyGreen, rows[i].connected) << rows[i].name;
    }
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
}

} // namespace

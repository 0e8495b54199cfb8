// The NMEA task's services to other tasks: menu registrations, the fix-type
// and source texts, the e-fuse programming and the message senders.
#include <algorithm>
#include <cstring>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "geo/nv_calc.h"
#include "p_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

using namespace ptest;

namespace {

// Returns the first string of the text's table, or "-" for a null text, so absent names still show
// in the expected lines.
std::string English(MENU_TEXT t)
{
    return t ? (*t)[0] : "-";
}

std::string KeyText(FOURCHARID id)
{
    // Rebuilds the four characters of an id from its bytes, lowest byte first.
    return std::string{(char)id, (char)(id >> 8), (char)(id >> 16), (char)(id >> 24)};
}

// What reached the menu task's mailbox, one line per message.
std::vector<std::string> MenuCalls()
{
    // Drains the menu mailbox, formatting and then freeing each message. With nothing queued it
    // returns an empty list, which tests use to prove nothing was sent.
    std::vector<std::string> out;
    while (MsgHeader* h = L_MBOX_Receive(M_MENU)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        std::string line;
        if (g->Cmd == CMD_ID_REGISTER_MENU_TAB) {
            auto* m = reinterpret_cast<MSG_ADD_MENU_TAB*>(h);
            // " icon" is appended only when the tab carries Navtab_icon.
            line = "tab " + English(m->pTabName) + (m->pTabIcon == &Navtab_icon ? " icon" : "");
        } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
            auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(h);
            line = "remove " + English(m->pTabName) + "/" + English(m->pMenuName);
        } else if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
            auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(h);
            const MENU_DESCRIPTOR& d = m->descriptor;
            // The item's priority is printed as its "id".
            line = "add " + English(m->pTabName) + "/" + English(d.pMenuName) + " id " +
                   std::to_string((int)d.menuPriority) + " level " + std::to_string((int)d.menuUserLevel);
            if (d.control == M_SELECTION_BOX) {
                const M_SELECTION_BOX_PARAMETERS& p = d.parameters.selectionBox;
                line += " " + KeyText(p.FourCharId);
                // Choices print as label=value joined by '|', e.g. "Off=0|On=1".
                for (U32 i = 0; i < p.numberSelections; i++)
                    line += (i ? "|" : " ") + English(p.pSelectionList[i]) + "=" +
                            std::to_string(p.pSelectionValueArray[i]);
            } else if (d.control == M_SLIDER) {
                const M_SLIDER_PARAMETERS& p = d.parameters.slider;
                // Only the first limit pair is shown, truncated to whole numbers, such as
                // "-30..30".
                line += " " + KeyText(p.FourCharId) + " " + std::to_string((int)p.pLimits[0].fMinimum) + ".." +
                        std::to_string((int)p.pLimits[0].fMaximum);
            } else if (d.control == M_ACTION) {
                // Actions are told apart by which calibration function they call; any other
                // function prints " ?".
                line += d.parameters.action.pt2Function == T_NMEA_vCompassCalibrationStart ? " starts"
                        : d.parameters.action.pt2Function == T_NMEA_vCompassCalibrationStop ? " stops"
                                                                                             : " ?";
            }
        } else {
            line = "other " + std::to_string((int)g->Cmd);
        }
        out.push_back(line);
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

class NmeaTask : public PositionTest {
protected:
    void SetUp() override
    {
        PositionTest::SetUp();
        // Clears menu messages left over from earlier setup so each test sees only its own.
        MenuCalls();
        // "TMNU" names the menu mailbox, which is where the task's menu messages are expected to
        // arrive.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        MenuCalls();
        // Messages left unhandled in the task's own mailbox are freed as well.
        while (MsgHeader* h = L_MBOX_Receive(M_NMEA))
            H_MEMORY_vDumpMail(h);
        PositionTest::TearDown();
    }
    void NewData(FOURCHARID key, U32 value)
    {
        // Writes the item, then hands the task the same notification that a writer would post. The
        // message lives on the stack and is not freed.
        H_DATABASE_bUpdateEverythingU32(key, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        MESSAGE_NEW_DATA m{};
        m.Header.Cmd = CMD_ID_NEW_DATA;
        m.FourCharId = key;
        m.dbValue.u32Val = value;
        T_NMEA_vHandleMessage(&m.Header, wait);
    }
    // Hands every message the senders put in the task's mailbox to the task.
    void RunMailbox()
    {
        // Each message is handled and then freed here, as its mailbox owner would do.
        while (MsgHeader* h = L_MBOX_Receive(M_NMEA)) {
            T_NMEA_vHandleMessage(reinterpret_cast<GENERIC_MESSAGE*>(h), wait);
            H_MEMORY_vDumpMail(h);
        }
        // Collects what was sent so that tests can read g_sent afterwards.
        DrainSent();
    }
    SEMA wait[10] = {};
};

TEST_F(NmeaTask, OutputSelectorsOnTheSetupTab)
{
    // Four selectors, each a key with its value list: output, talker, GPS rate and GLONASS.
    T_NMEA_vRegisterOutputMenus();
    const std::vector<std::string> want = {
        "add Setup/NMEA 0183 Output id 182 level 2 SNOE Off=0|On=1",
        "add Setup/Configure NMEA Talker ID id 183 level 2 SNTP "
        "IN - Integrated Navigation (Default)=0|GP - Global Positioning System=1",
        "add Setup/GPS Output id 141 level 2 SGPO 5 Hz=0|10 Hz=1",
        "add Setup/GPS GLONASS id 142 level 2 SGSC Off=0|On=1",
    };
    EXPECT_EQ(want, MenuCalls());
}

TEST_F(NmeaTask, FirstReceiverBringsTheNavTabAndTheOverride)
{
    // With an internal receiver type recorded, the override lists an "Internal GPS" choice.
    H_DATABASE_bUpdateEverythingU32(FCID_GPSI, GPS_TYPE_UBLOX, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // The first detection adds the Nav tab, then replaces the override item with a remove followed
    // by an add.
    T_NMEA_vGPSDetected(in);
    const std::vector<std::string> want = {
        "tab Nav icon",
        "remove Nav/GPS Receiver Override",
        "add Nav/GPS Receiver Override id 236 level 2 SGPP Auto=14|Internal GPS=7",
    };
    std::vector<std::string> got = MenuCalls();
    EXPECT_EQ(want, got);
    // A second detection sends nothing.
    T_NMEA_vGPSDetected(ext);
    EXPECT_TRUE(MenuCalls().empty()) << "only the first receiver registers";
}

TEST_F(NmeaTask, OverrideChoicesFollowTheReceiversPresent)
{
    struct Case {
        U32 gpse, gpsi;
        const char* choices;
    } cases[] = {
        {0, 0, "Auto=14"},
        {GPS_TYPE_LEGACY, 0, "Auto=14|External GPS=6"},
        {0, GPS_TYPE_UBLOX, "Auto=14|Internal GPS=7"},
        {GPS_TYPE_NAVMAN, GPS_TYPE_UBLOX, "Auto=14|External GPS=6|Internal GPS=7"},
    };
    for (const Case& c : cases) {
        // GPSI is written and its menu traffic discarded first, so the messages checked are those
        // of the GPSE update alone.
        NewData(FCID_GPSI, c.gpsi);
        MenuCalls();
        NewData(FCID_GPSE, c.gpse);
        const std::vector<std::string> want = {
            "remove Nav/GPS Receiver Override",
            std::string("add Nav/GPS Receiver Override id 236 level 2 SGPP ") + c.choices,
        };
        // Auto (14) is always offered; External (6) and Internal (7) follow whichever type items
        // are nonzero.
        EXPECT_EQ(want, MenuCalls()) << c.gpse << " " << c.gpsi;
    }
}

TEST_F(NmeaTask, CompassMenusAtIdentification)
{
    const std::vector<std::string> nav = {
        "add Nav/Heading Offset id 231 level 2 SCHO -30..30",
        "add Nav/Heading Line id 230 level 2 SNHL Off=0|On=1",
    };
    const std::vector<std::string> superUser = {
        "add Setup/HDG Frequency id -1 level 2 CHDR 1..10",
        "remove Accessories/Compass Calibration Stop",
        "add Accessories/Compass Calibration Start id 137 level 2 starts",
    };
    for (bool su : {false, true}) {
        SCOPED_TRACE(su ? "super user" : "ordinary user");
        // Each round starts from a fresh dictionary holding only the menu mailbox and the
        // super-user flag.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingBoolean(FCID_SMSU, su, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        // Clearing the identified flag and the compass menus lets the PQRV160 sentence count as a
        // first identification.
        g_NmeaTask.bcompassIdentified = FALSE;
        T_NMEA_vCompassMenusOff();
        // Parsing a PQRV160 sentence from the external port identifies the compass.
        Parse(ext, "PQRV160,-3,12");
        std::vector<std::string> got = MenuCalls();
        // The first detection's own registrations come after the compass's.
        got.resize(std::min<size_t>(got.size(), nav.size() + (su ? superUser.size() : 0)));
        std::vector<std::string> want = nav;
        if (su)
            want.insert(want.end(), superUser.begin(), superUser.end());
        EXPECT_EQ(want, got);
        DB_ATTRIBUTES attr{};
        U32 v = 0;
        // Identification also points BPTH at the pitch item with its text, and gives BHDI the
        // heading text.
        ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_BPTH, &v, nullptr, &attr));
        EXPECT_EQ(FCID_IPTH, v);
        EXPECT_EQ(&Pitch, attr.ppcText);
        ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_BHDI, &v, nullptr, &attr));
        EXPECT_EQ(&Heading, attr.ppcText);
        // The same sentence a second time registers nothing.
        Parse(ext, "PQRV160,-3,12");
        EXPECT_TRUE(MenuCalls().empty()) << "registered once";
    }
}

TEST_F(NmeaTask, CompassDataItemTurnsTheNavItemsOnAndOff)
{
    auto ipcd = [](BOOLEAN on) {
        H_DATABASE_bUpdateEverythingBoolean(FCID_IPCD, on, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    };
    ipcd(TRUE);
    T_NMEA_vUpdateNavCompassMenus();
    // With the compass data item on, the two Nav items are added.
    EXPECT_EQ(2u, MenuCalls().size());
    ipcd(FALSE);
    T_NMEA_vUpdateNavCompassMenus();
    const std::vector<std::string> off = {"remove Nav/Heading Offset", "remove Nav/Heading Line"};
    EXPECT_EQ(off, MenuCalls());
    // An identified compass keeps them whatever the item says.
    g_NmeaTask.bcompassIdentified = TRUE;
    T_NMEA_vUpdateNavCompassMenus();
    EXPECT_EQ(2u, MenuCalls().size());
    // A call with nothing changed sends no message.
    T_NMEA_vUpdateNavCompassMenus();
    EXPECT_TRUE(MenuCalls().empty());
}

TEST_F(NmeaTask, CalibrationItemTogglesBetweenStartAndStop)
{
    // Starting sends PQRV150,1 then PQRV151,3, and swaps the Start action for Stop under the same
    // id.
    T_NMEA_vCompassCalibrationStart();
    DrainSent();
    EXPECT_EQ(Nmea("PQRV150,1") + Nmea("PQRV151,3"), g_sent[2]);
    const std::vector<std::string> running = {"remove Accessories/Compass Calibration Start",
                                              "add Accessories/Compass Calibration Stop id 137 level 2 stops"};
    EXPECT_EQ(running, MenuCalls());
    ClearSent();
    // A '$' is queued on the channel's receive side before stopping.
    const U16 answer = '$';
    L_QUEUE_Put(Q_RECEIVE_UART2, &answer);
    T_NMEA_vCompassCalibrationStop();
    DrainSent();
    // Stopping sends PQRV151,4 then PQRV150,2, the reverse order, and restores the Start action.
    EXPECT_EQ(Nmea("PQRV151,4") + Nmea("PQRV150,2"), g_sent[2]);
    const std::vector<std::string> stopped = {"remove Accessories/Compass Calibration Stop",
                                              "add Accessories/Compass Calibration Start id 137 level 2 starts"};
    EXPECT_EQ(stopped, MenuCalls());
}

TEST_F(NmeaTask, FixTypeAndSourceTexts)
{
    struct Case {
        int igsm, ipfi, gpsc; // -1: missing
        const char* text;
        GPSFixType type;
    } cases[] = {
        {-1, -1, -1, "No Fix", GPS_FIXTYPE_NONE},
        {3, 0, -1, "No Fix", GPS_FIXTYPE_NONE},
        {3, 1, -1, "3D Fix", GPS_FIXTYPE_3D},
        {2, 1, -1, "2D Fix", GPS_FIXTYPE_2D},
        {4, 1, -1, "Unknown", GPS_FIXTYPE_UNKNOWN},
        {3, 2, -1, "Enhanced", GPS_FIXTYPE_ENHANCED},
        {1, 1, -1, "Unknown", GPS_FIXTYPE_NONE},   // the texts and the kind differ on mode 1
        {-1, 1, -1, "No Fix", GPS_FIXTYPE_NONE},   // without "IGSM" the status must be there
        {-1, 1, 6, "Unknown", GPS_FIXTYPE_NONE},
        {-1, 2, 6, "Enhanced", GPS_FIXTYPE_NONE},
    };
    // Each case writes only the items marked present into a fresh dictionary.
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        auto put = [](FOURCHARID k, int v) {
            if (v >= 0)
                H_DATABASE_bUpdateEverythingU32(k, (U32)v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        };
        put(FCID_IGSM, c.igsm);
        put(FCID_IPFI, c.ipfi);
        put(FCID_GPSC, c.gpsc);
        // IPFI 0 gives "No Fix" whatever the mode, and IPFI 2 gives "Enhanced". With IPFI 1, modes
        // 2 and 3 name the dimension and mode 4 gives "Unknown".
        EXPECT_EQ(std::string(c.text), English(T_NMEA_pFixType())) << c.igsm << " " << c.ipfi << " " << c.gpsc;
        EXPECT_EQ(c.type, T_NMEA_pFixTypeEnum()) << c.igsm << " " << c.ipfi << " " << c.gpsc;
    }
    EXPECT_EQ("No Fix", English(T_NMEA_pFixTypeFromEnum(GPS_FIXTYPE_UNKNOWN)));
    EXPECT_EQ("Fix", English(T_NMEA_pFixTypeFromEnum(GPS_FIXTYPE_NONE)));
    EXPECT_EQ("Enhanced", English(T_NMEA_pFixTypeFromEnum(GPS_FIXTYPE_3D)));

    H_DATABASE_vInit();
    // With no "CGPS" item there is no source text.
    EXPECT_EQ(nullptr, T_NMEA_pGPSSource());
    // Ids 6, 12 and 13 read "External GPS", 7 reads "Internal GPS", and 14 and 4 read "Auto".
    for (auto [id, name] : {std::pair<U32, const char*>{6, "External GPS"}, {12, "External GPS"}, {13, "External GPS"},
                            {7, "Internal GPS"}, {14, "Auto"}, {4, "Auto"}}) {
        H_DATABASE_bUpdateEverythingU32(FCID_CGPS, id, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        ASSERT_NE(nullptr, T_NMEA_pGPSSource());
        EXPECT_STREQ(name, T_NMEA_pGPSSource()) << id;
    }
}

TEST_F(NmeaTask, EfuseProgrammingAnswers)
{
    // The exact frames expected on the receiver's channel, for the programming and for the reset
    // that follows success.
    const std::string program = FromHex("B5 62 06 41 0C 00 00 00 03 1F C6 FF B0 DD FF 76 F2 FF 2D E7");
    const std::string reset = FromHex("B5 62 06 04 04 00 00 00 00 00 0E 64");
    // A GGA sentence and a UBX frame with another payload come before each answer, so the task
    // must pass over them.
    const std::string noise = Nmea("GPGGA,120000,5230.000,N,00400.000,E,1,08,0.9,10,M,,,,") + Ubx(0x05, 0x01, {6, 1});
    struct Case {
        const char* what;
        bool online;
        std::string reply;
        U32 code;
    } cases[] = {
        {"offline", false, Ubx(0x05, 0x01, {0x06, 0x41}), 0},
        {"silent", true, "", 1},
        {"refused", true, noise + Ubx(0x05, 0x00, {0x06, 0x41}), 1},
        {"bad check byte", true, noise + Ubx(0x05, 0x01, {0x06, 0x41}).substr(0, 9) + "\x01", 1},
        {"accepted", true, noise + Ubx(0x05, 0x01, {0x06, 0x41}), 2},
    };
    // The task returns code 0 when the receiver is not online. It returns 1 when no valid
    // acknowledgement arrives: silence, a refusal frame, or an answer whose last byte is replaced.
    // It returns 2 on acceptance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        L_QUEUE_Purge(Q_RECEIVE_UART1);
        ClearSent();
        // The offline case uses the scan state with the sentence flag still set.
        in->eState = c.online ? NMEA_STATE_ONLINE : NMEA_STATE_SCAN;
        in->bSentenceReceived = TRUE;
        // The reply is queued before the request is made, so it is already waiting when the task
        // reads.
        for (unsigned char b : c.reply) {
            const U16 w = b;
            L_QUEUE_Put(Q_RECEIVE_UART1, &w);
        }
        GENERIC_MESSAGE m{};
        m.Cmd = CMD_ID_PROGRAM_EFUSE;
        T_NMEA_vHandleMessage(&m, wait);
        DrainSent();
        // The task writes its result code back into the request's Cmd.
        EXPECT_EQ(c.code, (U32)m.Cmd);
        // The programming frame is the first thing sent in every case, even offline.
        EXPECT_EQ(0u, g_sent[1].find(program));
        const size_t r = g_sent[1].find(reset + "[baud 9600]");
        // The reset and the 9600 baud marker follow only acceptance, after which the receiver is
        // offline with its sentence flag cleared.
        EXPECT_EQ(c.code == 2, r != std::string::npos);
        if (c.code == 2) {
            EXPECT_EQ(NMEA_STATE_OFFLINE, in->eState);
            EXPECT_FALSE(in->bSentenceReceived);
        }
    }
}

TEST_F(NmeaTask, EfuseTextsAreCutToTheCallersBuffer)
{
    // Feeds a UBX frame with class 0x06 and id 0x41 to the internal receiver, so there is efuse
    // data to read.
    Feed(in, Ubx(0x06, 0x41, {1, 2}));
    std::string expect;
    // The expected text is the frame in lowercase hex with a trailing space.
    for (char c : Hex(Ubx(0x06, 0x41, {1, 2})) + " ")
        expect += (char)tolower(c);
    char whole[412], small[6];
    T_NMEA_vGetEfuseData(whole, sizeof whole, 1);
    EXPECT_EQ(expect, whole);
    // A six-byte buffer holds five characters and the terminator, so the text is cut to "b5 62".
    T_NMEA_vGetEfuseData(small, sizeof small, 1);
    EXPECT_STREQ("b5 62", small);
    // Asking for index 2 yields an empty string.
    T_NMEA_vGetEfuseData(whole, sizeof whole, 2);
    EXPECT_STREQ("", whole);
}

TEST_F(NmeaTask, MessageSendersReachTheTask)
{
    // A factory reset of the internal receiver: its initialisation goes out.
    T_NMEA_vResetGPS(NMEA_RESET_FACTORY, ID_INTERNAL_GPS);
    RunMailbox();
    EXPECT_NE(std::string::npos, g_sent[1].find(FromHex("B5 62 06 08 06 00 C8 00 01 00 00 00 DD 68")));
    // A receiver announced by another task counts as heard.
    T_NMEA_vGPSDetectedByID(ID_EXTERNAL_GPS);
    RunMailbox();
    EXPECT_TRUE(ext->bSentenceReceived);
    // An announced external receiver is recorded as the legacy type and becomes the current
    // source.
    EXPECT_EQ((U32)GPS_TYPE_LEGACY, U32Item("GPSE"));
    EXPECT_EQ((U32)ID_EXTERNAL_GPS, U32Item("CGPS"));
    // A view's sentence profile: the diagnostic view asks for satellites.
    in->eGPSType = GPS_TYPE_UBLOX;
    ClearSent();
    T_NMEA_vConfigureGPS(DIAGNOSTIC_GPS_CARTOGRAPHY);
    RunMailbox();
    EXPECT_NE(std::string::npos, g_sent[1].find(Nmea("PUBX,40,GSV,0,10,0,0")));
    // The diagnostic profile also sets the diagnostic sentence rate.
    EXPECT_EQ(NMEA_SENTENCE_RATE_DIAG, in->eSentenceRate);
}

TEST_F(NmeaTask, DetectionRecomputesTheCollisionValues)
{
    POSITION own = {50.0, 4.0};
    POINT pt;
    ASSERT_TRUE(NV_bSucceeded(nv_DegrToMeter(&own, &pt)));
    H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    // Own ship lies still at 50 N 4 E, heading north.
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, 0.0f, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 0.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    AISPOOL* pool = T_NMEA_pGetAisPool();
    // The pool is accessed only while holding the AIS data lock, which is released around the
    // detection call.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_InitStruct(pool);
    aisTargetINFO& t = pool->TargetStruct[0].aisInfo;
    pool->NumOfTargets = 1;
    t.validTarget = TRUE;
    t.MMSI = 1000;
    t.Latitude = 50.0 + 1.0 / 60.0; // one mile north, still
    t.Longitude = 4.0;
    // The target is flagged as having a valid MMSI, position, speed and course.
    for (int f : {MMSI_FLAG_INDEX, SHIPPOS_FLAG_INDEX, SOG_FLAG_INDEX, COG_FLAG_INDEX})
        t.validityFlag[f] = TRUE;
    // Zeroing CPA makes the recomputed value visible.
    t.CPA = 0;
    L_MUTEX_Unlock(RES_AIS_DATA);
    T_NMEA_vGPSDetected(in);
    L_MUTEX_LockWait(RES_AIS_DATA);
    // A still target one minute of latitude to the north is one nautical mile away, so its closest
    // approach is about 1.0.
    EXPECT_NEAR(1.0, t.CPA, 0.05);
    // The pool is reset under the lock so later tests start with no targets.
    ais_InitStruct(pool);
    L_MUTEX_Unlock(RES_AIS_DATA);
}

} // namespace

namespace {

// The GPS diagnostic view's flag carries the name its Views-tab row shows.
TEST_F(NmeaTask, DiagnosticViewFlagIsNamed)
{
    // Deleting the flag lets the defaults create it afresh.
    H_DATABASE_vDeleteEntry(FCID_SVGD);
    T_NMEA_vSetDefaultSettings(TRUE);
    // shown starts TRUE, so reading FALSE proves the fetch wrote it.
    BOOLEAN shown = TRUE, valid = FALSE;
    DB_ATTRIBUTES attr = {};
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID_SVGD, &shown, &valid, &attr));
    EXPECT_FALSE(shown);
    // The flag's text attribute points at GPS_Diagnostic_View.
    EXPECT_EQ(attr.ppcText, &GPS_Diagnostic_View);
}

} // namespace

namespace {

// A request for the remote's dongle goes out as its sentence; the checksum
// report reaches mailbox 71 only while the remote task runs, so requests with
// nobody to read their reports leave nothing behind.
TEST_F(NmeaTask, RemoteRequestsReportTheirChecksumOnlyToARunningTask)
{
    auto request = [this](U32 type, U8 value) {
        // The request is built on the heap, handed to the task directly and freed by the test
        // afterwards.
        auto* m = static_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(H_MEMORY_pvCalloc(1, sizeof(MSG_BLUETOOTH_REMOTE_GENERIC)));
        m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_TX;
        m->eMsgtype = type;
        m->u8Value = value;
        T_NMEA_vHandleMessage(&m->Header, wait);
        H_MEMORY_vFree(m);
    };
    // With "TBTR" absent there is no remote mailbox to post reports to.
    H_DATABASE_vDeleteEntry(FCID_TBTR);
    ClearSent();
    // A hundred requests would leave a hundred reports behind if requests with no reader still
    // queued one.
    for (int i = 0; i < 100; i++)
        request(BLUETOOTH_TYPE_STATUS, 1);
    DrainSent();
    // The status request goes out as PQRV127,01, first in the channel's output.
    EXPECT_EQ(0u, g_sent[2].find(Nmea("PQRV127,01")));
    int waiting = 0;
    while (MsgHeader* h = L_MBOX_Receive(M_BT_REMOTE)) {
        waiting++;
        H_MEMORY_vFree(h);
    }
    EXPECT_EQ(0, waiting);

    // Recording the remote mailbox makes the next request produce a report.
    H_DATABASE_bUpdateEverythingU32(FCID_TBTR, M_BT_REMOTE, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    ClearSent();
    request(BLUETOOTH_TYPE_SET_MODE, 4);
    DrainSent();
    const std::string sentence = Nmea("PQRV126,04");
    EXPECT_EQ(sentence, g_sent[2]);
    auto* r = reinterpret_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(L_MBOX_Receive(M_BT_REMOTE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Header.Cmd, (U32)CMD_ID_BLUETOOTH_REMOTE_RX);
    EXPECT_EQ(r->eMsgtype, (U32)BLUETOOTH_TYPE_CHECKSUM);
    // Nmea output ends in the two checksum digits and CR LF. So the last four characters parse as
    // hex up to the CR and give the checksum that the report carries.
    EXPECT_EQ(r->u8Value, (U8)strtoul(sentence.substr(sentence.size() - 4).c_str(), nullptr, 16));
    H_MEMORY_vFree(r);
    // Removes the mailbox again so later tests send no reports.
    H_DATABASE_vDeleteEntry(FCID_TBTR);
}

} // namespace

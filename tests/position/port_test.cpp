// Port state machine: baud scan, identification, silence, SiRF switch-over
// and source selection, one tick at a time on the manual clock.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "geo/nv_calc.h"
#include "p_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/u_uart.h"

using namespace ptest;

namespace {

// The wait list each test starts from: the handlers remove entries in place, and a 0 ends the
// list, so the three trailing zeros are never searched.
const SEMA kStartList[10] = {SEMA_MBOX_NMEA, SEMA_OPEN_GPS_CHANNEL, SEMA_TIMER_NMEA, SEMA_QUEUE_RX1,
                             SEMA_NMEA_DETECTED, SEMA_QUEUE_RX2, SEMA_QUEUE_RX3, 0, 0, 0};

// Counts overlapping hits, since each search restarts one character past the last hit: "aaa" holds
// "aa" twice.
size_t Count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

class Ports : public PositionTest {
protected:
    void SetUp() override
    {
        // The manual clock is switched on before the base set-up and off only after the base
        // tear-down, so every clock read in between is under the test's control.
        L_CLOCK_UseManualClock(TRUE);
        PositionTest::SetUp();
        // The UART task's key, so client requests land in its mailbox here.
        H_DATABASE_bUpdateEverythingU32(FCID_TURT, M_COM1A, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Requests made during the base set-up are thrown away, so each test sees only its own.
        FlushUartRequests();
        // Each test gets a fresh copy, because the timer and message handlers edit the list in
        // place.
        memcpy(wait, kStartList, sizeof wait);
    }
    void TearDown() override
    {
        // Mail a test left unread is freed before the base tear-down.
        FlushUartRequests();
        PositionTest::TearDown();
        L_CLOCK_UseManualClock(FALSE);
    }
    // One tick is 500 ms of manual time followed by one timer pass, so 40 ticks are 20 s; output
    // is collected after every pass.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            L_CLOCK_Advance(500);
            T_NMEA_vHandleTimer(wait);
            DrainSent();
        }
    }
    // One request the task sent to the UART task; uart is -1 and value 0 for any command other
    // than a release or a rate change.
    struct Request {
        CMD_ID cmd;
        int uart;
        U32 value; // rate, or the 4800 flag of a release
    };
    // Empties the UART task's mailbox, decoding each mail by its command and freeing it; requests
    // come back in the order received.
    std::vector<Request> FlushUartRequests()
    {
        std::vector<Request> out;
        while (MsgHeader* h = L_MBOX_Receive(M_COM1A)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
            if (g->Cmd == CMD_ID_DISCONNECT) {
                auto* m = reinterpret_cast<MSG_DISCONNECT*>(g);
                out.push_back({g->Cmd, m->channel, m->flag});
            } else if (g->Cmd == CMD_ID_CHANGE_BAUD_RATE) {
                auto* m = reinterpret_cast<MSG_CHANGE_BAUD_RATE*>(g);
                out.push_back({g->Cmd, m->uart, m->baud_rate});
            } else {
                out.push_back({g->Cmd, -1, 0});
            }
            H_MEMORY_vDumpMail(h);
        }
        return out;
    }
    // Searches only up to the first 0, so a semaphore left behind a gap would count as absent.
    bool InWait(SEMA s)
    {
        for (SEMA w : wait) {
            if (w == 0)
                return false;
            if (w == s)
                return true;
        }
        return false;
    }
    void NewData(const char* key, U32 value)
    {
        // Built as the database would deliver a changed item and handed straight to the message
        // handler, with no mailbox in between.
        MESSAGE_NEW_DATA m{};
        m.Header.Cmd = CMD_ID_NEW_DATA;
        m.FourCharId = H_ITEMS_KeyFromText(key);
        m.dbValue.u32Val = value;
        T_NMEA_vHandleMessage(&m.Header, wait);
        DrainSent();
    }
    SEMA wait[10];
};

TEST_F(Ports, SilentExternalPortIsReleasedAfterFortyTicks)
{
    // After 39 ticks (19.5 s) the external port is still waited on; the fortieth tick ends its
    // scan.
    Tick(39);
    EXPECT_TRUE(InWait(SEMA_QUEUE_RX2));
    // Cleared so the release found below must come from the fortieth tick.
    FlushUartRequests();
    Tick();
    EXPECT_FALSE(InWait(SEMA_QUEUE_RX2));
    EXPECT_TRUE(InWait(SEMA_QUEUE_RX3)) << "removing one entry must not hide the later ones";
    bool released = false;
    for (const Request& r : FlushUartRequests())
        released |= r.cmd == CMD_ID_DISCONNECT && r.uart == 2 && r.value == TRUE;
    EXPECT_TRUE(released);
    // The scan period has locked the line: the port stays, but scans no more.
    ASSERT_EQ(T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS), ext);
    EXPECT_TRUE(T_NMEA_bIsBaudLocked(2));
    // The rate at the moment of locking must hold for 30 more ticks, with no rate request for uart
    // 2.
    const int rate = ext->pSerialInfo->nBaudRate;
    Tick(30);
    EXPECT_EQ(ext->pSerialInfo->nBaudRate, rate);
    for (const Request& r : FlushUartRequests())
        EXPECT_FALSE(r.cmd == CMD_ID_CHANGE_BAUD_RATE && r.uart == 2);
}

TEST_F(Ports, ExternalPortScansAllRatesWithRandomHold)
{
    std::vector<int> seen;
    for (int i = 0; i < 39; i++) {
        Tick();
        // Only changes of rate are recorded, so a rate held for several ticks appears once.
        if (seen.empty() || seen.back() != ext->pSerialInfo->nBaudRate)
            seen.push_back(ext->pSerialInfo->nBaudRate);
    }
    ASSERT_GE(seen.size(), 3u);
    const int order[3] = {38400, 9600, 4800};
    // The runs must follow 38400, 9600, 4800 and wrap: the fourth run is 38400 again.
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], order[i % 3]) << i;
    // With runs of at least 3 ticks, 39 ticks fit 13; the bound of 14 allows one run cut short.
    EXPECT_LE(seen.size(), 14u) << "each rate is held at least 3 ticks";
    // Every AIS poll is the fixed query with its checksum.
    EXPECT_GT(Count(g_sent[2], "$PSMT,0,0,0,2,appver,0*28\r\n"), 0u);
    // Checking the helper on the same payload ties the *28 in the literal above to its text.
    EXPECT_EQ(Checksum("PSMT,0,0,0,2,appver,0"), "28");
}

TEST_F(Ports, WithOutputOnASilentExternalPortEndsAt4800)
{
    g_NmeaTask.sbNmeaOutOn = TRUE;
    // 41 ticks passes the 40-tick scan; with output on, the port ends at 4800 and stays there.
    Tick(41);
    EXPECT_EQ(ext->pSerialInfo->nBaudRate, 4800);
    EXPECT_TRUE(T_NMEA_bIsBaudLocked(2));
    Tick(20);
    EXPECT_EQ(ext->pSerialInfo->nBaudRate, 4800);
}

TEST_F(Ports, QuietStatesDoNotScanTheExternalPort)
{
    for (U32 state : {STATE_POINT_OF_SALE, STATE_PC_CONNECT, STATE_INLINE_TEST}) {
        SCOPED_TRACE(state);
        // State is reset and both ports rebuilt after the system state is set, so each state
        // starts from a fresh pair of ports.
        T_NMEA_vResetState();
        g_NmeaTask.u32SystemState = state;
        in = T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
        ext = T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
        ClearSent();
        FlushUartRequests();
        // 60 ticks is half again the 40 that lock a scanning external port, yet here it neither
        // scans nor locks.
        Tick(60);
        EXPECT_EQ(ext->pSerialInfo->nBaudRate, 38400);
        EXPECT_EQ(g_sent[2], "") << "no AIS poll and no output";
        EXPECT_FALSE(T_NMEA_bIsBaudLocked(2)) << "the scan period does not run out";
        bool internalScanned = false;
        for (const Request& r : FlushUartRequests()) {
            EXPECT_FALSE(r.cmd == CMD_ID_CHANGE_BAUD_RATE && r.uart == 2);
            // The internal port, uart 1, still scans in these states.
            internalScanned |= r.cmd == CMD_ID_CHANGE_BAUD_RATE && r.uart == 1;
        }
        EXPECT_TRUE(internalScanned);
    }
}

TEST_F(Ports, InternalPortChangesRateEveryTickThenStartsOver)
{
    std::vector<int> rates;
    std::vector<NMEA_STATE> states;
    // Index i holds the state after tick i+1: SCAN at indices 0 to 6 is the seven ticks of
    // scanning, OFFLINE at 7, SCAN again at 8.
    for (int i = 0; i < 10; i++) {
        Tick();
        rates.push_back(in->pSerialInfo->nBaudRate);
        states.push_back(in->eState);
    }
    // OFFLINE -> SCAN, a new rate each tick, given up after 7 ticks of scanning.
    EXPECT_EQ(rates[0], 38400);
    EXPECT_EQ(rates[1], 9600);
    EXPECT_EQ(rates[2], 4800);
    EXPECT_EQ(rates[3], 38400);
    EXPECT_EQ(states[0], NMEA_STATE_SCAN);
    EXPECT_EQ(states[7], NMEA_STATE_OFFLINE);
    EXPECT_EQ(states[8], NMEA_STATE_SCAN);
}

TEST_F(Ports, SentenceDuringScanIdentifiesAndLocks)
{
    // Two ticks put the external port into its scan.
    Tick(2);
    ASSERT_EQ(ext->eState, NMEA_STATE_SCAN);
    // Cleared so the counts below hold only what follows the sentence.
    ClearSent();
    Feed(ext, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
    Tick();
    EXPECT_EQ(ext->eState, NMEA_STATE_IDENT);
    EXPECT_TRUE(T_NMEA_bIsBaudLocked(2));
    EXPECT_EQ(Count(g_sent[2], Nmea("PUBX,04")), 1u);
    EXPECT_EQ(Count(g_sent[2], Nmea("PSRF101,0,0,0,0,0,0,12,1")), 1u);
}

TEST_F(Ports, LegacyTalkerStaysInIdentAndIsAskedAgain)
{
    Feed(ext, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
    Tick();
    ASSERT_EQ(ext->eState, NMEA_STATE_IDENT);
    EXPECT_EQ(ext->eGPSType, GPS_TYPE_LEGACY);
    ClearSent();
    // After 11 ticks the query goes out again; the next 40 ticks (12 to 51 after identifying) hold
    // three more, at 22, 33 and 44.
    Tick(11);
    EXPECT_EQ(Count(g_sent[2], Nmea("PUBX,04")), 1u) << "asked again after 11 ticks";
    ClearSent();
    Tick(40);
    EXPECT_EQ(ext->eState, NMEA_STATE_IDENT) << "silence does not give a legacy talker up";
    EXPECT_EQ(Count(g_sent[2], Nmea("PUBX,04")), 3u);
}

TEST_F(Ports, SilentOnlineReceiverGetsTwoHotStartsThenIsGivenUp)
{
    Feed(in, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
    Feed(in, Nmea("PUBX,00,120000.00,5000.000,N,00100.000,E,10,G3,1,1,0,0,1,0,0,8,0,0,0"));
    Tick();
    ASSERT_EQ(in->eState, NMEA_STATE_IDENT);
    ASSERT_EQ(in->eGPSType, GPS_TYPE_UBLOX);
    L_CLOCK_Advance(2000); // past the rate limit of the set-up request
    Tick();
    ASSERT_EQ(in->eState, NMEA_STATE_ONLINE);
    const std::string reset = Ubx(0x06, 0x08, {200, 0x00, 0x01, 0x00, 0x00, 0x00}); // part of every set-up
    ClearSent();
    // nDataTimeout counts ticks without data (the figures test sees 1 after one tick and 0 on new
    // data); zeroing it starts the silence from here.
    in->nDataTimeout = 0;
    std::vector<NMEA_STATE> states;
    size_t before = 0;
    std::vector<size_t> restarts;
    // restarts holds how many reset messages each tick added; index i is tick i+1, as in states.
    for (int i = 1; i <= 13; i++) {
        Tick();
        states.push_back(in->eState);
        const size_t now = Count(g_sent[1], reset);
        restarts.push_back(now - before);
        before = now;
    }
    EXPECT_EQ(states[9], NMEA_STATE_ONLINE);
    EXPECT_EQ(restarts[10], 1u) << "11th silent tick asks for a hot restart";
    EXPECT_EQ(restarts[11], 0u) << "12th falls inside the 1000 ms limit";
    EXPECT_EQ(states[11], NMEA_STATE_ONLINE);
    // The thirteenth silent tick gives the receiver up and marks it disconnected.
    EXPECT_EQ(states[12], NMEA_STATE_OFFLINE);
    EXPECT_EQ(in->eGPSType, GPS_TYPE_DISCONNECTED);
}

TEST_F(Ports, SirfThatNeverAcknowledgesIsGivenUpInState9)
{
    // The port is set up directly as a locked SiRF port waiting in the third step, without feeding
    // it.
    T_NMEA_vLockBaud(ext);
    ext->eGPSType = GPS_TYPE_NAVMAN;
    ext->eState = NMEA_STATE_NAVMAN_SBAS_3;
    const std::string toNmea = Sirf({0x81, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                     0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x96, 0x00});
    ClearSent();
    int ticks = 0;
    // The cap of 100 ticks ends the loop if the state never moves, so the checks below fail
    // instead of the test hanging.
    while (ext->eState == NMEA_STATE_NAVMAN_SBAS_3 && ticks < 100) {
        Tick();
        ticks++;
    }
    EXPECT_EQ(ext->eState, NMEA_STATE_OFFLINE);
    EXPECT_EQ(Count(g_sent[2], toNmea), 2u) << "repeated every 11 ticks until nWarmStarts passes 2";
    // 33 ticks is three 11-tick periods.
    EXPECT_EQ(ticks, 33);
}

TEST_F(Ports, BinaryOnlyReceiverIsSwitchedToNmea)
{
    // Locking the rate keeps the scan from moving the port between the steps below.
    T_NMEA_vLockBaud(ext);
    Feed(ext, Sirf({41, 0, 0}));
    Tick();
    ASSERT_EQ(ext->eState, NMEA_STATE_NAVMAN_SBAS_1);
    EXPECT_EQ(ext->eGPSType, GPS_TYPE_NAVMAN);
    Tick();
    EXPECT_EQ(ext->eState, NMEA_STATE_NAVMAN_SBAS_2);
    EXPECT_NE(g_sent[2].find(Sirf({0x85, 0x01, 0, 0, 0, 0, 0})), std::string::npos);
    Tick();
    ASSERT_EQ(ext->eState, NMEA_STATE_NAVMAN_SBAS_3);
    ClearSent();
    // NMEA text arriving in the third step completes the switch.
    Feed(ext, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
    Tick();
    EXPECT_EQ(ext->eState, NMEA_STATE_ONLINE);
    EXPECT_TRUE(ext->bConfiguredNavmanSBAS);
}

TEST_F(Ports, FailedBaudChangeIsRetried)
{
    Feed(in, Nmea("PUBX,00,120000.00,5000.000,N,00100.000,E,10,G3,1,1,0,0,1,0,0,8,0,0,0"));
    Tick();
    L_CLOCK_Advance(2000);
    Tick();
    ASSERT_EQ(in->eState, NMEA_STATE_ONLINE);
    // A new rate that differs from the current one sends the next tick into the BAUDRATE state.
    in->pSerialInfo->nNewBaudRate = 9600;
    Tick();
    ASSERT_EQ(in->eState, NMEA_STATE_BAUDRATE);
    ClearSent();
    for (int i = 0; i < 11; i++) {
        // Held at zero each tick so silence never counts toward giving the receiver up; only the
        // retry of the rate change is tested.
        in->nDataTimeout = 0;
        Tick();
    }
    EXPECT_EQ(in->eState, NMEA_STATE_BAUDRATE);
    EXPECT_NE(g_sent[1].find("[baud 9600]"), std::string::npos) << "asked for the new rate again";
    // The first sentence at the new rate ends the BAUDRATE state and keeps 9600.
    Feed(in, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
    Tick();
    EXPECT_EQ(in->eState, NMEA_STATE_ONLINE);
    EXPECT_EQ(in->pSerialInfo->nBaudRate, 9600);
}

// Position items from two receivers at once.
class Sources : public Ports {
protected:
    const std::string extFix = Nmea("GPGGA,120000,1000.000,N,01000.000,E,1,08,1.0,10,M,0,M,,");
    const std::string inFix = Nmea("GPGGA,120000,2000.000,N,02000.000,E,1,08,1.0,10,M,0,M,,");
    // Latitude in map metres: ext at 10 N is well below in at 20 N.
    bool ExtOwns() { return S32Item("ILAT") < 1500000; }
    // Both helpers read the one ILAT item, which holds whichever fix was accepted last.
    bool InOwns() { return S32Item("ILAT") > 1500000; }
};

TEST_F(Sources, AutoFollowsExternalThenInternalAfterFourSeconds)
{
    Feed(in, inFix);
    Feed(ext, extFix);
    // This second internal fix comes after the external one yet changes nothing.
    Feed(in, inFix);
    EXPECT_TRUE(ExtOwns());
    EXPECT_EQ(U32Item("CGPS"), ID_EXTERNAL_GPS);
    // External falls silent: the internal values are refused until the
    // external ones are 4 s old.
    L_CLOCK_Advance(3000);
    Feed(in, inFix);
    EXPECT_TRUE(ExtOwns());
    // 3000 + 1500 = 4500 ms since the external fix, past its 4 s age.
    L_CLOCK_Advance(1500);
    Feed(in, inFix);
    EXPECT_TRUE(InOwns());
    EXPECT_EQ(U32Item("CGPS"), ID_INTERNAL_GPS);
}

TEST_F(Sources, OverrideInternalOwnsWhileExternalDelivers)
{
    NewData("SGPP", ID_INTERNAL_GPS);
    // Selecting internal raises the internal port to the override priority while the external
    // keeps its own.
    EXPECT_EQ(in->GPSWritePriority, (U32)P_SELECTED_GPS_OVERRIDE);
    EXPECT_EQ(ext->GPSWritePriority, (U32)P_EXTERNAL_GPS);
    EXPECT_EQ(U32Item("CGPS"), ID_INTERNAL_GPS);
    Feed(in, inFix);
    // The external fix comes last yet is refused.
    Feed(ext, extFix);
    EXPECT_TRUE(InOwns());
    // Back to Auto: the priorities return to their defaults.
    NewData("SGPP", ID_AUTO_SELECT);
    EXPECT_EQ(in->GPSWritePriority, (U32)P_INTERNAL_GPS);
}

TEST_F(Sources, OverrideExternalWhileOnlyInternalDelivers)
{
    NewData("SGPP", ID_EXTERNAL_GPS);
    L_CLOCK_Advance(1000);
    Feed(in, inFix);
    EXPECT_TRUE(InOwns()) << "a silent external port owns nothing";
    EXPECT_EQ(U32Item("CGPS"), ID_EXTERNAL_GPS) << "until its 4 s time-out";
    // 1000 + 3500 = 4500 ms, past the 4 s time-out of the selection.
    L_CLOCK_Advance(3500);
    Feed(in, inFix);
    EXPECT_EQ(U32Item("CGPS"), ID_INTERNAL_GPS);

    // In simulation the override's "CGPS" never times out.
    g_NmeaTask.u32SystemState = STATE_SIMULATION;
    NewData("SGPP", ID_EXTERNAL_GPS);
    L_CLOCK_Advance(60000);
    // Normal run is restored before the feed, so the CGPS written in simulation is read back after
    // 60 s in normal run.
    g_NmeaTask.u32SystemState = STATE_NORMAL_RUN;
    Feed(in, inFix);
    EXPECT_EQ(U32Item("CGPS"), ID_EXTERNAL_GPS);
}

// Commands and settings of the task, handled as the wait loop does.
TEST_F(Ports, NmeaOutputMovesTheExternalPort)
{
    NewData("SNOE", TRUE);
    EXPECT_TRUE(g_NmeaTask.sbNmeaOutOn);
    EXPECT_NE(g_sent[2].find("[baud 4800]"), std::string::npos);
    // rfind takes the last rate marker, so this checks the rate the port ends at.
    EXPECT_EQ(g_sent[2].substr(g_sent[2].rfind("[baud")), "[baud 4800]");
    ClearSent();
    NewData("SNOE", FALSE);
    EXPECT_EQ(g_sent[2].substr(g_sent[2].rfind("[baud")), "[baud 38400]");
    EXPECT_EQ(ext->eSentenceRate, NMEA_SENTENCE_RATE_CHART);
    // Both ask for the sentence profile again.
    int rateRequests = 0;
    // Each of the two SNOE changes leaves one rate request in the task's own mailbox; every mail
    // read is freed.
    while (MsgHeader* h = L_MBOX_Receive(M_NMEA)) {
        rateRequests += reinterpret_cast<GENERIC_MESSAGE*>(h)->Cmd == CMD_ID_NMEA_GPS_RATE;
        H_MEMORY_vDumpMail(h);
    }
    EXPECT_EQ(rateRequests, 2);
}

TEST_F(Ports, CompassBaudCommandTakesOnlyItsThreeRates)
{
    const struct {
        S32 value;
        int expect;
    } cases[] = {{19200, 38400}, {0, 38400}, {9600, 9600}, {4800, 4800}, {38400, 38400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Both rates are reset each case so one case's result cannot carry into the next.
        ext->pSerialInfo->nBaudRate = ext->pSerialInfo->nNewBaudRate = 38400;
        ClearSent();
        COMPASS_MSG m;
        memset(&m, 0, sizeof m);
        m.Header.Cmd = CMD_ID_COMPASS_BAUD_RATE;
        m.s32CompassCmd = c.value;
        T_NMEA_vHandleMessage(&m.Header, wait);
        DrainSent();
        EXPECT_EQ(ext->pSerialInfo->nBaudRate, c.expect);
        EXPECT_EQ(ext->pSerialInfo->nNewBaudRate, c.expect);
        // Refused values (19200, 0) leave the port at 38400 and send nothing; accepted ones send
        // the command with the value as given.
        if (c.value == 19200 || c.value == 0)
            EXPECT_EQ(g_sent[2], "");
        else
            EXPECT_NE(g_sent[2].find(Nmea("PQRV152," + std::to_string(c.value))), std::string::npos);
    }
}

// The figures other modules read of the two receivers' ports: fix quality,
// receiver type and the external port's ticks since data; 0 without a port.
TEST_F(Ports, ReceiverFiguresOfThePorts)
{
    // Steps run in order on the same ports, so each row's figures build on the rows before: 4 in
    // the third row is 1 from the second plus three ticks.
    struct Step {
        const char* what;
        std::function<void()> act;
        U32 inPfi, extPfi, inType, extType;
        int extTimeout;
    } const steps[] = {
        {"nothing heard yet", [] {}, 0, 0, GPS_TYPE_DISCONNECTED, GPS_TYPE_DISCONNECTED, 0},
        {"external differential fix",
         [&] {
             Feed(ext, Nmea("GPGGA,120000,5000.000,N,00100.000,E,2,08,1.0,10,M,0,M,,"));
             Tick();
         },
         0, 2, GPS_TYPE_DISCONNECTED, GPS_TYPE_LEGACY, 1},
        {"internal plain fix, external silent for three more ticks",
         [&] {
             Feed(in, Nmea("GPGGA,120000,5000.000,N,00100.000,E,1,08,1.0,10,M,0,M,,"));
             Tick(3);
         },
         1, 2, GPS_TYPE_LEGACY, GPS_TYPE_LEGACY, 4},
        {"external loses its fix", [&] { Feed(ext, Nmea("GPGGA,120001,,,,,0,00,,,M,,M,,")); }, 1, 0,
         GPS_TYPE_LEGACY, GPS_TYPE_LEGACY, 0},
        {"no ports", [] { T_NMEA_vResetState(); }, 0, 0, GPS_TYPE_DISCONNECTED, GPS_TYPE_DISCONNECTED, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(T_NMEA_u32GetInternalIPFI(), s.inPfi);
        EXPECT_EQ(T_NMEA_u32GetExternalIPFI(), s.extPfi);
        EXPECT_EQ(T_NMEA_u32GetGPSType(FALSE), (U32)s.inType);
        EXPECT_EQ(T_NMEA_u32GetGPSType(TRUE), (U32)s.extType);
        EXPECT_EQ(T_NMEA_u32GetExternalDataTimeout(), s.extTimeout);
    }
}

TEST_F(Ports, SignalAverageBeforeAnyData)
{
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 998u);
    // No tick runs, so the receive handler is called directly to read the fed bytes.
    Feed(in, "xx");
    T_NMEA_vHandleReceive(FALSE, in); // runs the handler, no sentence yet
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 997u);
}

} // namespace

// The output on the external port runs every second tick once the scan is
// over, and carries the deviation of the last heading sentence received.
TEST_F(Ports, OutputOnceASecondAfterTheScanWithTheParsedDeviation)
{
    g_NmeaTask.sbNmeaOutOn = TRUE;
    for (const char* k : {"SNOE", "SNGE"})
        H_DATABASE_bUpdateValueBoolean(H_ITEMS_KeyFromText(k), TRUE, P_NORMAL);

    // 42 ticks passes the 40-tick scan of the external port; no depth sentence goes out during it.
    Tick(42);
    EXPECT_EQ(Count(g_sent[2], "DPT,"), 0u) << "nothing during the scan";
    // A fresh fix: the clock has run on through the scan.
    H_DATABASE_bUpdateValueU32(FCID_SDST, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SLTZ, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IPFI, 1, P_NORMAL);
    // The position is converted to map metres, as ILAT and ILON are stored.
    POSITION pos{51.5, -0.123};
    POINT pt;
    ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
    H_DATABASE_bUpdateValueS32(FCID_ILAT, pt.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, pt.x, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1700000000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 90.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_ISPD, 5.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_IMGV, -2.0f, P_NORMAL);
    // The heading sentence is parsed on the external port; its deviation 3.5 W is what the output
    // must carry.
    Parse(ext, "HCHDG,100.0,3.5,W,2.0,E");
    // A second's output outgrows the transmit queue: the port drains it meanwhile.
    std::string out;
    // One tick with a second thread draining the port's transmit queue while the timer pass runs.
    auto tick = [&] {
        std::atomic<bool> stop{false};
        std::thread port([&] {
            BYTE b;
            // Reading goes on after stop until the queue is empty, so the last bytes written are
            // kept; yield avoids spinning hard while it is empty.
            while (!stop || L_QUEUE_Inquire(Q_TRANSMIT_UART2) > 0)
                if (L_QUEUE_Get(Q_TRANSMIT_UART2, &b) == 0)
                    out += (char)b;
                else
                    std::this_thread::yield();
        });
        L_CLOCK_Advance(500);
        T_NMEA_vHandleTimer(wait);
        // Stop is set only after the timer pass returns; join then waits for the drain to finish.
        stop = true;
        port.join();
    };
    tick();
    // The first tick after the scan is an output tick.
    EXPECT_EQ(Count(out, "$INDPT,"), 1u);
    EXPECT_EQ(Count(out, "$INHDG,"), 1u);
    EXPECT_NE(out.find(",3.5,W,"), std::string::npos) << out;
    // Output runs every second tick: the next tick adds no depth sentence, the one after adds one.
    tick();
    EXPECT_EQ(Count(out, "$INDPT,"), 1u);
    tick();
    EXPECT_EQ(Count(out, "$INDPT,"), 2u);
    EXPECT_EQ(Count(out, "$INRMC,"), 1u) << "phase 1 of the second call";
}

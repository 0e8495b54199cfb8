// The AIS screens: the CPA and TCPA limits and their digit editor, and the
// target list that keeps its selection on one vessel while targets come and
// go, with the NMEA task's time-out telling it while it holds the pool.
#include "edit_fixture.h"
#include "edit_golden.h"

#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/gfx_canvas.h"
#include "position/t_nmea_ais.h"
#include "support/t_support.h"

namespace {

using namespace tnavedit;

// Sets and reads the two settings the limits screen opens from: CPA as a float under FCID_SCPA and
// TCPA as a U32 under FCID_STCP.
class AisLimits : public NavEditTest {
protected:
    static void Limits(float cpa, U32 tcpa)
    {
        H_DATABASE_bUpdateValueFloat(FCID_SCPA, cpa, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_STCP, tcpa, P_NORMAL);
    }
    static float Cpa()
    {
        // Starts at -1 so that a failed fetch leaves a value no case expects, and the comparison
        // fails instead of reading as zero.
        float v = -1.0f;
        H_DATABASE_bFetchFloat(FCID_SCPA, &v, nullptr, nullptr);
        return v;
    }
};

// Each case is traced through the field widths: 0.5 shows as 00.50NM, and 330 s is 5 min 30 s, so
// 05:30. 150 is past what two whole digits hold, so it shows 99.99NM. 7200 s is 120 min, past 99,
// so it shows 99:59, as 0xFFFFFFFF does. -3 shows as 00.00NM.
TEST_F(AisLimits, TheFieldsShowTheSettingsClampedToWhatTheyHold)
{
    const struct {
        float cpa;
        U32 tcpa;
        const char *cpaText, *tcpaText;
    } cases[] = {
        {0.5f, 330, "00.50NM", "05:30"},   {12.25f, 59, "12.25NM", "00:59"},
        {150.0f, 7200, "99.99NM", "99:59"}, {-3.0f, 0xFFFFFFFF, "00.00NM", "99:59"},
    };
    // The screen is opened again for each case, so each setup must rebuild both text fields from
    // the settings just written.
    for (const auto& c : cases) {
        Limits(c.cpa, c.tcpa);
        T_NAV_EDIT_vAisLimitsSetUp();
        EXPECT_STREQ(c.cpaText, s_AisEdit.sCPA);
        EXPECT_STREQ(c.tcpaText, s_AisEdit.sTCPA);
        EXPECT_EQ(AIS_EDIT_CPA, s_AisEdit.eState);
        // Leaving untouched keeps even a setting the fields cannot show.
        EXPECT_TRUE(Press(KEY_EXIT));
        // Nothing was edited, so EXIT closes at once with no confirmation, and the stored values
        // must match what was written bit for bit.
        EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
        EXPECT_FLOAT_EQ(c.cpa, Cpa());
        EXPECT_EQ(c.tcpa, U(FCID_STCP));
    }
}

// The stored value is minutes times 60 plus the two seconds digits, with no check that seconds
// stay under 60: 05:99 gives 5*60+99 = 399.
TEST_F(AisLimits, TcpaSecondsAreStoredAsTyped)
{
    Limits(0.5f, 330);
    T_NAV_EDIT_vAisLimitsSetUp();
    Down();  // TCPA row
    Right(); // its editor, on the first digit
    Right(); // second
    Right(); // past ":" to the seconds
    // Positions 0 and 1 are the minutes. Position 2 holds ":", which the cursor skips, so 3 is the
    // first seconds digit.
    EXPECT_EQ(AIS_EDIT_TCPA_VALUE, s_AisEdit.eState);
    EXPECT_EQ(3, s_AisEdit.nPosition);
    // The first press has count 1 and the later ones count 2, as the keypad sends repeats. The
    // digit wraps from 0 down to 9.
    for (int i = 0; i < 4; i++)
        Down(i == 0 ? 1 : 2); // 3 -> 2 -> 1 -> 0 -> 9, repeats silently
    // This moves to position 4, the last seconds digit, which holds 0 in "05:30".
    Right();
    Down(); // 0 -> 9
    EXPECT_STREQ("05:99", s_AisEdit.sTCPA);
    // Drops the clicks of the edits above, so that the next check sees only the click of INFO.
    Clicked();
    // INFO inside the value editor saves at once and leaves the cursor on the Save row.
    EXPECT_TRUE(Press(KEY_INFO));
    EXPECT_EQ(1, Clicked());
    EXPECT_EQ(5u * 60 + 99, U(FCID_STCP));
    EXPECT_EQ(AIS_EDIT_SAVE, s_AisEdit.eState);
}

// Leaving the digit editor changes only the text. Settings are written only when the Yes action of
// "Save Changes?" runs.
TEST_F(AisLimits, LeavingTheDigitsCommitsNothingUntilSaved)
{
    Limits(0.5f, 330);
    T_NAV_EDIT_vAisLimitsSetUp();
    Right(); // CPA editor
    Up();    // 00.50 -> 10.50
    // From position 0 the cursor goes to 1, then jumps over the decimal point to 3, then goes to
    // 4, then leaves the editor onto the TCPA row.
    for (int i = 0; i < 4; i++)
        Right(); // past the last digit: out to the TCPA row
    EXPECT_EQ(AIS_EDIT_TCPA, s_AisEdit.eState);
    EXPECT_FLOAT_EQ(0.5f, Cpa()) << "nothing written yet";
    Clicked();
    // The CPA text is dirty, so EXIT does not close. The screen stays in NAV_EDIT_AIS_CPA_LIMIT
    // until the confirmation is answered.
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(1, Clicked());
    EXPECT_EQ(NAV_EDIT_AIS_CPA_LIMIT, T_NAV_EDIT_eState()) << "asking";
    ASSERT_TRUE(Answer(true));
    EXPECT_FLOAT_EQ(10.5f, Cpa());
    EXPECT_EQ(330u, U(FCID_STCP)) << "an untouched field is not written";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
}

// Each step gives a key and then the expected row, digit position and click. EAST from position 1
// lands on 3 over the decimal point. WEST at position 0 leaves the editor. SOUTH on Save is
// refused as the last row. GOTO is refused but still handled.
TEST_F(AisLimits, RowsAndEditorKeys)
{
    Limits(0.5f, 330);
    T_NAV_EDIT_vAisLimitsSetUp();
    const struct {
        U32 key;
        CURSOR_POSITION dir;
        AIS_EDIT_STATE state;
        S32 pos;
        int click;
    } steps[] = {
        {KEY_CURSOR, CURSOR_NORTH, AIS_EDIT_CPA, 0, 1},       {KEY_INFO, CURSOR_NORTH, AIS_EDIT_CPA, 0, 1},
        {KEY_CURSOR, CURSOR_EAST, AIS_EDIT_CPA_VALUE, 0, 1},  {KEY_CURSOR, CURSOR_EAST, AIS_EDIT_CPA_VALUE, 1, 1},
        {KEY_CURSOR, CURSOR_EAST, AIS_EDIT_CPA_VALUE, 3, 1},  {KEY_CURSOR, CURSOR_WEST, AIS_EDIT_CPA_VALUE, 1, 1},
        {KEY_CURSOR, CURSOR_WEST, AIS_EDIT_CPA_VALUE, 0, 1},  {KEY_CURSOR, CURSOR_WEST, AIS_EDIT_CPA, 0, 1},
        {KEY_CURSOR, CURSOR_SOUTH, AIS_EDIT_TCPA, 0, 1},      {KEY_CURSOR, CURSOR_SOUTH, AIS_EDIT_SAVE, 0, 1},
        {KEY_CURSOR, CURSOR_SOUTH, AIS_EDIT_SAVE, 0, -1},     {KEY_CURSOR, CURSOR_WEST, AIS_EDIT_TCPA, 0, 1},
        {KEY_CURSOR, CURSOR_EAST, AIS_EDIT_TCPA_VALUE, 0, 1}, {KEY_EXIT, CURSOR_NORTH, AIS_EDIT_TCPA, 0, 1},
        {KEY_GOTO, CURSOR_NORTH, AIS_EDIT_TCPA, 0, -1},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const auto& s = steps[i];
        // Press returns TRUE on every step, even on refused ones: the screen takes every key while
        // it is open.
        EXPECT_TRUE(Press(s.key, s.dir)) << i;
        EXPECT_EQ(s.state, s_AisEdit.eState) << i;
        EXPECT_EQ(s.pos, s_AisEdit.nPosition) << i;
        EXPECT_EQ(s.click, Clicked()) << i;
    }
    EXPECT_TRUE(Press(KEY_EXIT)) << "no change: closes without asking";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
}

// Turns AIS on and empties the target pool both before and after each test, so that targets never
// carry over from one test to the next.
class AisList : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
        Pool({});
    }
    void TearDown() override
    {
        Pool({});
        NavEditTest::TearDown();
    }
    // The pool holds these MMSIs, in this order.
    static void Pool(const std::vector<U32>& mmsis)
    {
        // Fills the pool under RES_AIS_DATA, the same lock the list and the NMEA time-out use, so
        // that a list reading at the same time never sees half a pool.
        L_MUTEX_Scope<RES_AIS_DATA> lock;
        AISPOOL* p = T_NMEA_pGetAisPool();
        // The whole pool is zeroed first, so a shorter list leaves no valid target past
        // NumOfTargets.
        memset(p, 0, sizeof *p);
        for (size_t i = 0; i < mmsis.size(); i++) {
            aisTargetINFO& t = p->TargetStruct[i].aisInfo;
            t.validTarget = TRUE;
            t.MMSI = mmsis[i];
            snprintf(reinterpret_cast<char*>(t.Name), sizeof t.Name, "SHIP %u", mmsis[i]);
            // Latitude rises by 0.01 with each slot. Index 1 is therefore at 45.01, the value
            // RightPutsTheCursorOnTheTarget expects after one Down.
            t.Latitude = 45.0 + 0.01 * (double)i;
            t.Longitude = -93.0;
            t.ShipType = (UCHAR)(30 + i);
            t.validityFlag[NAME_FLAG_INDEX] = TRUE;
            t.validityFlag[SHIPPOS_FLAG_INDEX] = TRUE;
            p->TargetStruct[i].ReceiveLastTime = 1600000000;
        }
        p->NumOfTargets = (UINT)mmsis.size();
    }
    // Drawing is also where the list finds its remembered MMSI again after the pool changes. The
    // tests call this even where no picture is compared.
    static void Draw()
    {
        gfxtest::Canvas c(800, 480);
        T_NAV_vAisRenderTargetList(&c.bm, nullptr);
    }
    // Gives nine MMSIs, 100000000 to 900000000. That is one more than the eight rows the scroll
    // test sees at once, with nStartIndex staying 0 through index 7.
    static std::vector<U32> Nine()
    {
        std::vector<U32> v;
        for (U32 i = 1; i <= 9; i++)
            v.push_back(100000000 * i);
        return v;
    }
};

TEST_F(AisList, RefusedWithAisOffOrNoTarget)
{
    // With no target, setup is refused and no screen opens.
    EXPECT_FALSE(T_NAV_vAisTargetListSetup()) << "empty pool";
    Pool({366000001});
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, FALSE, P_NORMAL);
    EXPECT_FALSE(T_NAV_vAisTargetListSetup()) << "AIS off";
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    H_DATABASE_bUpdateValueBoolean(FCID_SAIS, TRUE, P_NORMAL);
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    // Setup is expected to send exactly three registrations. The third registers the layer that
    // draws the list.
    const std::vector<Registered> r = Registrations();
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(T_NAV_vAisRenderTargetList, r[2].draw) << "its own draw callback";
    // Each key is taken (TRUE) but refused with a click, so nothing behind the list acts on it.
    for (U32 key : {KEY_MENU, KEY_VIEW, KEY_POWER, KEY_GOTO, KEY_INFO}) {
        EXPECT_TRUE(Press(key)) << "the list answers every key";
        EXPECT_EQ(-1, Clicked()) << key;
    }
    EXPECT_TRUE(Left());
    EXPECT_EQ(-1, Clicked());
}

// Rows 0 to 7 show with top 0. The eighth Down selects index 8 and scrolls the top to 1. The MMSI
// of that row is remembered so the selection can follow the vessel.
TEST_F(AisList, MovingOverNineTargetsScrollsByOne)
{
    Pool(Nine());
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    EXPECT_TRUE(Up());
    EXPECT_EQ(-1, Clicked()) << "above the first";
    for (int i = 1; i <= 7; i++) {
        EXPECT_TRUE(Down());
        EXPECT_EQ(1, Clicked());
    }
    EXPECT_EQ(7, s_AisList.nSelIndex);
    EXPECT_EQ(0, s_AisList.nStartIndex);
    EXPECT_TRUE(Down()) << "from the eighth row";
    EXPECT_EQ(8, s_AisList.nSelIndex);
    EXPECT_EQ(1, s_AisList.nStartIndex);
    EXPECT_EQ(900000000u, s_AisList.nMMSI);
    Clicked();
    EXPECT_TRUE(Down());
    EXPECT_EQ(-1, Clicked()) << "past the last";
    Draw();
}

TEST_F(AisList, TheSelectionStaysOnItsVesselAsTargetsComeAndGo)
{
    Pool({100, 200, 300, 400});
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    Down();
    Down(); // 300
    // Inserting 50 in front moves vessel 300 from index 2 to index 3. Only the next Draw finds it
    // by MMSI and moves the selection there.
    Pool({50, 100, 200, 300, 400}); // one more before it
    Draw();
    EXPECT_EQ(3, s_AisList.nSelIndex);
    EXPECT_EQ(300u, s_AisList.nMMSI);

    // Each case stands for a time-out. It points the selection at the vessel that goes, removes
    // that vessel from the pool, and tells the list its MMSI and old index. The case then checks
    // where the selection lands and which MMSI it keeps.
    const struct {
        std::vector<U32> after;
        U32 gone;
        S32 at;
        S32 sel;
        U32 mmsi;
    } cases[] = {
        {{50, 100, 200, 400}, 300, 3, 3, 400}, // the next vessel takes its index
        {{50, 100, 200}, 400, 3, 2, 200},      // the last: the new last
        {{100, 200}, 50, 0, 0, 0},             // the first: first row, nothing remembered
    };
    for (const auto& c : cases) {
        {
            // The lock spans both the change to the pool and the notification, as in the NMEA
            // time-out. The Draw that follows runs only after the lock is released.
            L_MUTEX_Scope<RES_AIS_DATA> lock; // as the NMEA task's time-out holds it
            s_AisList.nMMSI = c.gone;
            s_AisList.nSelIndex = c.at;
            Pool(c.after);
            T_NAV_vDeleteTargetListIndex(c.gone, c.at);
        }
        Draw();
        EXPECT_EQ(c.sel, s_AisList.nSelIndex) << c.gone;
        EXPECT_EQ(c.mmsi, s_AisList.nMMSI) << c.gone;
    }
    // The remembered MMSI is now 0 from the last case, so deleting vessel 200 does not match and
    // changes nothing.
    T_NAV_vDeleteTargetListIndex(200, 1);
    EXPECT_EQ(0u, s_AisList.nMMSI) << "another vessel's time-out changes nothing";
}

// The time-out holds the pool's mutex while it tells the list; the list's
// drawing holds the screens' mutex while it waits for the pool's. The
// time-out must not wait for the screens' mutex.
TEST_F(AisList, ATimeOutDuringDrawingDoesNotDeadlock)
{
    Pool({100, 200});
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    // These are static so that the lambdas with no captures, run by both threads and by WaitUntil,
    // can reach them. They are reset on each run.
    static std::atomic<bool> holding, drawing, told;
    holding = drawing = told = false;
    // The NMEA task's part: hold the pool, wait for the drawing, tell the list.
    std::thread nmea([] {
        L_MUTEX_LockWait(RES_AIS_DATA);
        holding = true;
        tsupport::WaitUntil([] { return drawing.load(); }, 5000);
        // Polls the screens' mutex until a try fails, meaning the drawer holds it and is blocked
        // on RES_AIS_DATA held here. Each try that succeeds is released at once.
        tsupport::WaitUntil(
            [] {
                if (L_MUTEX_Lock(RES_NAV_EDIT) == 0) {
                    L_MUTEX_Unlock(RES_NAV_EDIT);
                    return false;
                }
                return true; // the drawing holds the screens' mutex
            },
            5000);
        // Calling this now, while the pool is held, is the risky order. If it waited for
        // RES_NAV_EDIT, neither thread could go on.
        T_NAV_vDeleteTargetListIndex(100, 0);
        told = true;
        L_MUTEX_Unlock(RES_AIS_DATA);
    });
    // The drawer starts only once the pool is held, so its wait on the pool is certain to happen.
    ASSERT_TRUE(tsupport::WaitUntil([] { return holding.load(); }, 5000));
    std::thread drawer([] {
        drawing = true;
        Draw();
    });
    // Joining a deadlocked thread would hang the test run, so after five seconds both threads are
    // detached and the test fails.
    if (!tsupport::WaitUntil([] { return told.load(); }, 5000)) {
        // Deadlocked: leave both threads behind.
        nmea.detach();
        drawer.detach();
        FAIL() << "the time-out waited for the drawing";
    }
    nmea.join();
    drawer.join();
}

// One Down selects index 1, at 45.01 and -93.0. Right moves the chart cursor there, writing
// FCID_ICTD and FCID_ICND, and closes the list.
TEST_F(AisList, RightPutsTheCursorOnTheTarget)
{
    Pool({100, 200});
    H_DATABASE_bUpdateValueS32(FCID_ILAT, 5000000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ILON, -10000000, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_IHDG, 90.0f, P_NORMAL);
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    Down();
    Clicked();
    EXPECT_TRUE(Right());
    EXPECT_EQ(1, Clicked());
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    float lat = 0, lon = 0;
    H_DATABASE_bFetchFloat(FCID_ICTD, &lat, nullptr, nullptr);
    H_DATABASE_bFetchFloat(FCID_ICND, &lon, nullptr, nullptr);
    EXPECT_NEAR(45.01, lat, 1e-4);
    EXPECT_NEAR(-93.0, lon, 1e-4);

    // Without the boat's heading, or a target without a position: refused.
    {
        // Clears the position flag of target 0 under the pool lock, as any writer to the pool
        // must.
        L_MUTEX_Scope<RES_AIS_DATA> lock;
        T_NMEA_pGetAisPool()->TargetStruct[0].aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = FALSE;
    }
    ais_DeviceInfo* t = nullptr;
    // Fetches the target by index so that the cursor move can be tried directly, without the list.
    ASSERT_TRUE(T_NMEA_bScanAisPoints(0, &t));
    T_NAV_vCursorToAisPoint(t);
    EXPECT_EQ(-1, Clicked());
    // Target 1 still has a position, so with the heading deleted the refusal can only come from
    // the missing heading.
    H_DATABASE_vDeleteEntry(FCID_IHDG);
    ASSERT_TRUE(T_NMEA_bScanAisPoints(1, &t));
    T_NAV_vCursorToAisPoint(t);
    EXPECT_EQ(-1, Clicked());
}

TEST_F(AisLimits, DrawingMatchesItsReference)
{
    Limits(0.5f, 330);
    T_NAV_EDIT_vAisLimitsSetUp();
    // One Right enters the CPA editor and the second moves to position 1, so the picture shows the
    // cursor on the second digit.
    Right(); // the CPA digits
    Right();
    gfxtest::Canvas canvas(800, 480, 0);
    T_NAV_EDIT_vRender(&canvas.bm, nullptr);
    editgolden::ExpectMatches(canvas, "ais_limits_cpa_digit");
}

TEST_F(AisList, DrawingMatchesItsReference)
{
    Pool(Nine());
    ASSERT_TRUE(T_NAV_vAisTargetListSetup());
    // Two Downs select the third of nine rows before the list is drawn.
    Down();
    Down();
    gfxtest::Canvas canvas(800, 480, 0);
    T_NAV_vAisRenderTargetList(&canvas.bm, nullptr);
    editgolden::ExpectMatches(canvas, "ais_target_list");
}

} // namespace

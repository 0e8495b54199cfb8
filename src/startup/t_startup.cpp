/*
 * Runs the start-up task. It brings up the display, view, settings, keyboard and menu tasks in
 * order, then shows the splash screen, an optional start-up menu and a chart warning with a demo
 * countdown. After that it picks the system state, writes it to CCST and tells each listed task to
 * run. T_STARTUP_vMain runs the init steps once and then waits on semaphores: mailbox messages go
 * to the key and data handlers, the start-up timer either counts the demo down or starts the
 * system, and the poll timer advances the age counter and the transducer notice. All control state
 * lives in s_startup, and the parts the view task draws are changed under s_screenMutex.
 * T_STARTUP_vStartSystem is the one way out of start-up: bSystemStarted lets its start block run
 * once until ResetState, and an active warning holds that block back.
 */
#include "startup/t_startup.h"
#include "kernel/l_seam.h"
#include "startup/t_startup_internal.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "core/t_nvram.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "core/u_version.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "graphics/u_fonts.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"
#include "ui/u_info_layers.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

// Each entry receives one CMD_ID_RUN_SYSTEM from SendRunSystem, in this order, when the system
// starts.
const MBOX mboxTaskMailboxes[STARTUP_RUN_SYSTEM_MAILBOXES] = {
    M_DISPLAY, M_KEYB, M_MENU,  M_NVRAM,      M_VIEWKEY, M_VIEW,    M_COM1A,       M_INLINETEST,
    M_TONE,    M_INFO, M_ACCESSORY, M_SPEED,  M_MMC,     M_CHART,   M_CHART3D,     M_HTML,
    M_NAV,     M_CHART_INFO, M_NMEA, M_ALARM, M_PCCOM,   M_WTEMP,   M_BATTERY,     M_PING,
    M_PROCESS, M_HISTORY, M_SYSTIME_EDIT, M_MESSAGEBOX, M_BT_REMOTE,
};

// Set TRUE by T_STARTUP_vMain after the init steps return and before the wait loop begins; it is
// atomic so other tasks can read it.
std::atomic<BOOLEAN> bStartupTaskInitialized;

using namespace tstartup;

namespace {

// Source name that Fatal passes to ERROR_error, with the given number as the line.
constexpr const char* kSource = "./Working/SOURCE/t_startup";
// Key mask registered for the start-up and system-status key handling; kAllKeys is the mask used
// to unregister them.
constexpr U32 kKeysButPower = 0xFBFE;
constexpr U32 kAllKeys = 0xFFFE;
// Priority given to every message this task sends.
constexpr PRIORITY kMsgPriority = 3;
// One-shot splash timeout. If no key arrives first, its expiry reaches T_STARTUP_vStartSystem
// through T_STARTUP_vStartupTimer.
constexpr TICKS kSplashMs = 8000;
// Idle time in the start-up menu. Each menu key restarts it, and its expiry starts the system with
// the highlighted line.
constexpr TICKS kMenuIdleMs = 5000;
// Period of SEMA_TIMER_DBPOLL once the system runs; T_STARTUP_vPoll runs on each tick.
constexpr TICKS kPollMs = 2000;
// Initial demo count. The warning timer ticks once a second, so 30 ticks end the countdown.
constexpr int kDemoSeconds = 30;
// Polls between age updates: 300 polls of kPollMs (2000 ms) make 600 s, and T_STARTUP_vPoll adds
// 600 to SAGE and SAGS each time the count reaches zero.
constexpr U32 kAgePolls = 300;
// The SSTS value that ApplyIceTransducerRule and StartupKey treat as an ice transducer being
// present.
constexpr U32 kIceTransducer = 27;

// One database item the header must hold; CheckHeaderItems writes defaultValue when the item is
// missing.
struct HeaderItem {
    FOURCHARID item;
    U32 defaultValue;
    U32 defaultValueDomestic;
};
const HeaderItem s_sMyItems[] = {
    {FCID_SMDL, 599, 599},
    {FCID_CREV, 0, 0},
    {FCID_SEDB, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SEDU, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SEIB, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SEIU, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SENB, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SENU, 0xFFFFFFFF, 0xFFFFFFFF},
    {FCID_SETB, 0xFFFFFFFF, 0xFFFFFFFF},
};

// One start-up menu line: its text, its default flags, and the state chosen when the system starts
// with this line highlighted.
struct StartupMenuLine {
    const ARRAY_OF_STRING_PTRS* pString;
    BOOLEAN bIsNormalDefault;
    BOOLEAN bIsSimulatedDefault;
    SYSTEM_STATE state;
};
// Only lines 0 to 2 are reachable from the keys.
const StartupMenuLine s_structStartupMenu[] = {
    {&Normal, TRUE, FALSE, STATE_NORMAL_RUN},
    {&Simulator, FALSE, TRUE, STATE_SIMULATION},
    {&System_Status, FALSE, FALSE, STATE_DIAGNOSTIC},
    {&PC_Connect, FALSE, FALSE, STATE_PC_CONNECT},
};
// Bound for the cursor in StartupKey: moving south from this line, or north from 0, gives a bad
// click.
constexpr S32 kLastMenuLine = 2;

// Layers that View and Exit step through in system-status mode. SystemStatusKey skips the GPS
// layer while FCID_IPFI has no valid value.
const LAYER_ID layerSequence[] = {DIAGNOSTIC_SELF_TEST, DIAGNOSTIC_ACCESSORY_CATALOG, DIAGNOSTIC_GPS_CARTOGRAPHY};

// The text and number tables go in pairs: entry i of a list is stored as entry i of its numbers.
// RegisterLanguageSelector passes the counts 23 and 6, which must match the lengths of these
// tables.
const MENU_TEXT s_pLanguageListAll[] = {
    &English, &Bulgarian, &Croatian, &Czech,     &Danish,  &Dutch,   &Estonian, &Finnish,
    &French,  &German,    &Greek,    &Hungarian, &Italian, &Latvian, &Lithuanian, &Norwegian,
    &Polish,  &Portuguese, &Russian, &Spanish,   &Swedish, &Turkish, &Asian_Mode,
};
// For the non-Asian set, LanguageAllowed accepts only the first 22 numbers here.
const U32 s_pLanguageNumsAll[] = {0, 17, 15, 14, 1, 2, 18, 3, 4, 5, 6, 7, 8, 19, 20, 9, 10, 11, 16, 12, 13, 21, 26};
const MENU_TEXT s_pLanguageListAsian[] = {
    &English, &Japanese, &Korean, &Simplified_Chinese, &Traditional_Chinese, &International_Mode,
};
const U32 s_pLanguageNumsAsian[] = {26, 22, 23, 24, 25, 0};
const MENU_TEXT EnabledDisabledList[] = {&Off, &On};
const U32 EnabledDisabledValues[] = {0, 1};

// Read by the view task while it draws the splash screen.
std::atomic<BOOLEAN> s_bDisplayFullSplashScreen{TRUE};
// Guards what the screens draw from: the view task copies it while this
// task changes it. Held only for the change itself, never across a call.
std::mutex s_screenMutex;
using ScreenLock = std::lock_guard<std::mutex>;

// The task's state as the process starts.
constexpr STARTUP_TASK_STATE FreshState(void)
{
    STARTUP_TASK_STATE st{};
    st.eState = STATE_NORMAL_RUN;
    st.eDisclaimerState = DISCLAIMER_INACTIVE;
    st.eDataBoxOption = DATA_BOXES_OFF;
    // The first age update comes a full kAgePolls after the poll timer starts.
    st.u32AgeCountdown = kAgePolls;
    return st;
}

} // namespace

// The task's single state, built at compile time by FreshState so it is ready before any task
// runs; ResetState puts it back.
constinit tstartup::STARTUP_TASK_STATE tstartup::s_startup = FreshState();

namespace {

// Logs the error against kSource and resets the unit; it is declared noreturn, so callers need no
// path after it.
[[noreturn]] void Fatal(int line, const char* text)
{
    ERROR_error(kSource, (U32)line, text);
    U_RESET_vReset(FALSE, FALSE);
}

// Returns TRUE only when the fetch succeeds and the database marks the value valid.
BOOLEAN FetchU32(FOURCHARID id, U32* value)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, value, &valid, nullptr) && valid;
}

// Tests presence only: every output pointer is null.
BOOLEAN Exists(FOURCHARID id) { return H_DATABASE_bFetch(id, nullptr, nullptr, nullptr); }

// Ignores the valid flag. Any stored nonzero value counts as set, and a failed fetch counts as
// clear.
BOOLEAN FetchFlag(FOURCHARID id)
{
    U32 v = 0;
    return H_DATABASE_bFetchU32(id, &v, nullptr, nullptr) && v != 0;
}

void Write(FOURCHARID id, U32 value, U32 priority = P_NORMAL) { H_DATABASE_bUpdateValueU32(id, value, priority); }

void WriteNew(FOURCHARID id, U32 value, U32 priority, DATA_TYPE type,
              const ARRAY_OF_STRING_PTRS* text = nullptr, U32 timeOut = DB_NEVER_EXPIRES)
{
    H_DATABASE_bUpdateEverythingU32(id, value, priority, type, text, timeOut);
}

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }
void Redraw() { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// The settings task's mailbox, published under FCID_TNVR. It is 0 while not yet valid, which makes
// the senders below do nothing.
MBOX SettingsMailbox()
{
    U32 m = 0;
    return FetchU32(FCID_TNVR, &m) ? (MBOX)m : 0;
}

// Asks the settings task to store id. The message is built by placement new in H_MEMORY memory and
// is freed here only when the send fails; after a successful send this task does not touch it
// again.
void SendKeyToSettings(CMD_ID cmd, FOURCHARID id)
{
    MBOX nvr = SettingsMailbox();
    if (nvr == 0)
        return;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_NVRAM_WRITE_TO_HEADER))) MSG_NVRAM_WRITE_TO_HEADER();
    msg->header.Cmd = cmd;
    msg->id = id;
    if (L_MBOX_Send(nvr, &msg->header.msghdr, kMsgPriority, 0) != 0)
        H_MEMORY_vFree(msg);
}

void StopTimer()
{
    if (s_startup.pTimer != nullptr)
        L_TIMER_Stop(s_startup.pTimer);
}

// Restarts the one shared timer on semaphore s. A running countdown is stopped first, and s is set
// pending before the new start. Does nothing when no timer was allocated.
void StartTimer(TICKS start, TICKS recur, SEMA s)
{
    if (s_startup.pTimer == nullptr)
        return;
    L_TIMER_Stop(s_startup.pTimer);
    L_SEMA_SetPending(s);
    L_TIMER_Start(s_startup.pTimer, start, recur, s);
}

// Registered before the next step goes on: the view task answers on 76.
void RegisterLayerAndWait(LAYER_ID layer, DRAW_FUNCTION* fn)
{
    U32 view = 0;
    // Without a valid view mailbox the layer is not registered and the call returns at once.
    if (!FetchU32(FCID_TVUE, &view) || view == 0)
        return;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_LAYER))) MSG_REGISTER_LAYER();
    msg->header.Cmd = CMD_ID_REGISTER_LAYER;
    msg->layer = layer;
    msg->where_used = USED_BY_NONE;
    msg->pDrawFunction = fn;
    msg->fcidDisplayFlag = 0;
    msg->bDisplay = TRUE;
    msg->user = 0;
    msg->eLocation = SPLIT_FULL_WINDOW;
    msg->fcidSplitControl = 0;
    // Waited for without limit: answered or never sent, it is ours.
    L_MBOX_SendWait((MBOX)view, &msg->header.msghdr, kMsgPriority, SEMA_TIMER_STARTUP);
    // The reply has come back, so the message is freed here. The wait used SEMA_TIMER_STARTUP,
    // which is set pending again afterwards, as StartTimer does.
    H_MEMORY_vFree(msg);
    L_SEMA_SetPending(SEMA_TIMER_STARTUP);
}

void RemoveStartupLayers()
{
    // Drops all three start-up layers; this runs when the system starts and on shutdown.
    U_VIEW_bUnRegisterLayer(STARTUP_SPLASH_VIEW_PRIORITY);
    U_VIEW_bUnRegisterLayer(STARTUP_MENU_VIEW_PRIORITY);
    U_VIEW_bUnRegisterLayer(STARTUP_CHART_DISCLAIMER);
}

// Logged as the view tasks log theirs: the log tells which view is up.
void WriteView(S32 view)
{
    log_me("[%d]%s: update CVEW to %d", __LINE__, __func__, (int)view);
    H_DATABASE_bUpdateValueS32(FCID_CVEW, view, P_NORMAL);
}

ERC StartTaskRaised(TASK t, bool restore)
{
    // Starts task t at priority 2 and pauses 100 µs. The old priority is returned, and it is put
    // back when restore is set and the value is positive. Display and view pass restore false, and
    // InitSteps restores their priorities at its end.
    ERC before = L_TASK_GetPriority(t);
    L_TASK_SetPriority(t, 2);
    L_TASK_Start(t);
    usleep(100);
    if (restore && before > 0)
        L_TASK_SetPriority(t, (PRIORITY)before);
    return before;
}

void AwaitMailboxKey(FOURCHARID id)
{
    U32 m = 0;
    // Polls every 100 µs, without limit, until the task behind id has published a valid nonzero
    // mailbox.
    while (!FetchU32(id, &m) || m == 0)
        usleep(100);
}

void ApplyIceTransducerRule(SYSTEM_STATE state)
{
    U32 ssts = 0;
    // Applies only in normal run with SSTS equal to kIceTransducer, and only the first time: it
    // sets both transducer flags and publishes ITXD as 1.
    if (state == STATE_NORMAL_RUN && FetchU32(FCID_SSTS, &ssts) && ssts == kIceTransducer &&
        !s_startup.bIceTranducerConnected) {
        s_startup.bTransducerConnected = TRUE;
        s_startup.bIceTranducerConnected = TRUE;
        WriteNew(FCID_ITXD, 1, P_NORMAL, D_UNSIGNED32);
    }
}

U32 LanguageSet()
{
    U32 slns = 0;
    // Returns 0 when SLNS is missing or invalid; the value 1 selects the Asian tables elsewhere in
    // this file.
    if (!FetchU32(FCID_SLNS, &slns))
        return 0;
    return slns;
}

void RegisterLanguageSelector(bool quick)
{
    // With quick set, the selector goes into the quick-configuration menu, otherwise under Setup;
    // both store the choice in FCID_SLNG.
    const bool asian = LanguageSet() == 1;
    const MENU_TEXT* list = asian ? s_pLanguageListAsian : s_pLanguageListAll;
    const U32* nums = asian ? s_pLanguageNumsAsian : s_pLanguageNumsAll;
    const U32 n = asian ? 6 : 23;
    if (quick)
        U_MENU_bRegisterQuickSelectorMenu(&Language, MENU_SET_LANGUAGE, FCID_SLNG, n, list, nums, M_BASIC);
    else
        U_MENU_bRegisterMainSelectorMenu(&Language, &Setup, MENU_SET_LANGUAGE, FCID_SLNG, n, list, nums, M_BASIC);
}

// Steps 10: header items kept by the settings task.
void CheckHeaderItems()
{
    // A missing item gets its default twice, through vReadOrSetDefault and a plain update, and is
    // then sent to the settings task's header. An SMDL of 0 is replaced with 599 in the same way.
    // Items already present with other values are left alone.
    for (const HeaderItem& h : s_sMyItems) {
        U32 value = 0;
        if (!H_DATABASE_bFetchU32(h.item, &value, nullptr, nullptr)) {
            DB_DATA_TYPE def = DB_DATA_U32(h.defaultValue);
            DB_ATTRIBUTES attr = {D_UNKNOWN, nullptr, DB_NEVER_EXPIRES};
            H_DATABASE_vReadOrSetDefault(h.item, &def, P_NORMAL, &attr);
            H_DATABASE_bUpdateValueU32(h.item, h.defaultValue, P_NORMAL);
            SendKeyToSettings(CMD_ID_WRITE_TO_HEADER, h.item);
        } else if (h.item == FCID_SMDL && value == 0) {
            H_DATABASE_bUpdateValueU32(FCID_SMDL, 599, P_NORMAL);
            SendKeyToSettings(CMD_ID_WRITE_TO_HEADER, h.item);
        }
    }
}

void ReadPersonalText()
{
    {
        // Cleared first, under the lock, so the screen shows no stale text when the read fails or
        // no settings task is known.
        ScreenLock lock(s_screenMutex);
        memset(s_startup.personalString, 0, sizeof s_startup.personalString);
    }
    MBOX nvr = SettingsMailbox();
    if (nvr == 0)
        return;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_READ_PERSONALIZED))) MSG_READ_PERSONALIZED();
    msg->header.Cmd = CMD_ID_READ_PERSONALIZED;
    msg->bSuccess = FALSE;
    const ERC rc = L_MBOX_SendWait(nvr, &msg->header.msghdr, kMsgPriority, SEMA_PERSONAL_DATA);
    if (rc != 0) {
        if (rc != -lsTIMEOUT) // not sent; a wait that gave up left it to the settings task
            H_MEMORY_vFree(msg);
        return;
    }
    // Only a reply with bSuccess set is copied. The 252-byte block goes whole into personalString
    // under the lock.
    const bool ok = msg->bSuccess != FALSE;
    if (ok) {
        static_assert(sizeof msg->block == 252, "personal text block");
        ScreenLock lock(s_screenMutex);
        memcpy(s_startup.personalString, &msg->block, sizeof msg->block);
    }
    H_MEMORY_vFree(msg);
    if (ok)
        Redraw();
}

void RegisterModel()
{
    U32 model = 0;
    // CheckHeaderItems runs first and fills SMDL, so a failed read here is treated as fatal.
    if (!FetchU32(FCID_SMDL, &model))
        Fatal(1277, "Registering for SMDL");
    MODEL_bRegisterModel(model);
    // Later SMDL changes arrive as CMD_ID_NEW_DATA and are handled in HandleNewData.
    H_DATABASE_bRegisterForDataWithConditions(FCID_SMDL, M_STARTUP, TRUE, FALSE, FALSE);
    Redraw();
}

void VersionAgeAndDemo()
{
    VERSION_bDetectVersionChange();
    DB_DATA_TYPE age = DB_DATA_U32(0);
    DB_ATTRIBUTES attr = {D_TIME, &Time_of_Operation, 18000};
    // SAGE defaults to 0 with its time attributes; SAGS gets a copy of the value read back.
    H_DATABASE_vReadOrSetDefault(FCID_SAGE, &age, P_NORMAL, &attr);
    U32 sage = 0;
    H_DATABASE_bFetchU32(FCID_SAGE, &sage, nullptr, nullptr);
    WriteNew(FCID_SAGS, sage, P_NORMAL, D_TIME);
    // Cached for EndCountdown and T_STARTUP_vRemoveQuickConfigMenu.
    s_startup.bIceModel = MODEL_bIceModel();
    // FinishInit reads SDEN to choose pre-point-of-sale over normal run.
    WriteNew(FCID_SDEN, TRUE, P_UNOWNED, D_UNKNOWN);
    WriteNew(FCID_SSEN, FALSE, P_UNOWNED, D_UNKNOWN);
}

void RegisterMenusAndSelfTest()
{
    U_MENU_bRegisterTab(&Views, SELECT_VIEWS_TAB_PRIORITY, &ViewTab_icon, M_BASIC);
    U_MENU_bRegisterTab(&Alarms, ALARM_TAB_PRIORITY, &Alarm_icon, M_ADVANCED);
    U_MENU_bRegisterTab(&Setup, SETUP_TAB_PRIORITY, &Setup_icon, M_BASIC);
    U_MENU_bRegisterTab(&Accessories, ACCESSORY_TAB_PRIORITY, &acc_icon, M_BASIC);
    RegisterLanguageSelector(false);
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        U32 lang = 0;
        FetchU32(FCID_SLNG, &lang);
        // Non-Unicode languages choose between two font sets by the stored SLNG code: 15, 16 and
        // 17 select set 1, and all other codes select set 0.
        G_TRUETYPE_vSelectFontSet(lang == 15 || lang == 16 || lang == 17 ? 1 : 0);
    }
    U_MENU_bRegisterMainSelectorMenu(&Demonstration, &Setup, MENU_DEMO_ENABLED, FCID_SDEN, 2, EnabledDisabledList,
                                     EnabledDisabledValues, M_BASIC);
    DB_DATA_TYPE off = DB_DATA_U32(FALSE);
    DB_ATTRIBUTES attr = {D_UNKNOWN, &Self_Test_LC, DB_NEVER_EXPIRES};
    // SVST defaults to FALSE. T_STARTUP_vStartSystem turns it on in diagnostic mode, and
    // HandleShutdown restores it.
    H_DATABASE_vReadOrSetDefault(FCID_SVST, &off, P_NORMAL, &attr);
    U_VIEW_bRegisterLayer(T_STARTUP_vDrawSelfTestView, DIAGNOSTIC_SELF_TEST, USED_BY_NONE, 0, FCID_SVST, FALSE,
                          &Playback, &Simulation, &Simulation);
    U_VIEW_bRegisterLayer(U_INFO_vDrawTrackChartViewLayer, INFO_SELF_TEST_LAYER, DIAGNOSTIC_SELF_TEST, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
}

bool LanguageAllowed(U32 lang, U32 set)
{
    // Domestic models allow only language 0, and set 1 allows 22 to 26. Otherwise the language
    // must be among the first 22 numbers of s_pLanguageNumsAll. Example: 26 passes with set 1 but
    // fails with set 0, because it is the 23rd entry.
    if (MODEL_bDomesticModel())
        return lang == 0;
    if (set == 1)
        return lang >= 22 && lang <= 26;
    for (U32 i = 0; i < 22; i++)
        if (s_pLanguageNumsAll[i] == lang)
            return true;
    return false;
}

void CheckLanguage()
{
    U32 set = 0;
    // An SLNS that is missing, invalid or above 1 is reset to 0 and persisted before the language
    // is checked against it.
    if (!FetchU32(FCID_SLNS, &set) || set > 1) {
        set = 0;
        Write(FCID_SLNS, 0);
        SendKeyToSettings(CMD_ID_WRITE_TO_NVR, FCID_SLNS);
    }
    U32 lang = 0;
    if (!FetchU32(FCID_SLNG, &lang) || !LanguageAllowed(lang, set)) {
        // An unacceptable language falls back to the first number of the active set's list: 26 for
        // set 1, 0 otherwise.
        Write(FCID_SLNG, set == 1 ? 26 : 0);
        SendKeyToSettings(CMD_ID_WRITE_TO_NVR, FCID_SLNG);
    }
}

void DataBoxesAndQuickConfig()
{
    U32 sdbo = 0;
    // A missing SDBO leaves 0, which is stored as the data-box option; later changes come through
    // HandleNewData.
    FetchU32(FCID_SDBO, &sdbo);
    {
        ScreenLock lock(s_screenMutex);
        s_startup.eDataBoxOption = (DATA_BOXES_OPTION)sdbo;
    }
    H_DATABASE_bRegisterForDataWithConditions(FCID_SDBO, M_STARTUP, TRUE, FALSE, FALSE);
    // No SQCD means the quick-configuration state was never written. It is created as FALSE, SSRD
    // is set, and the keyboard defaults are restored.
    if (!Exists(FCID_SQCD)) {
        WriteNew(FCID_SQCD, FALSE, P_NORMAL, D_UNKNOWN);
        WriteNew(FCID_SSRD, TRUE, P_NORMAL, D_UNKNOWN);
        T_KEYBOARD_vRestoreFactoryDefaults();
    }
    // With SRDF set, the quick-configuration path is armed: SSMD gets its default and the language
    // selector joins the quick menu. T_STARTUP_vStartSystem opens that menu later.
    if (FetchFlag(FCID_SRDF)) {
        WriteNew(FCID_SSMD, 0, P_DEFAULT_SETTING, D_DEPTH);
        RegisterLanguageSelector(true);
    }
}

void FinishInit()
{
    s_startup.bTransducerConnected = FALSE;
    s_startup.s32TransducerConnectedTimer = 0;
    // SDEN set chooses the demo path, STATE_PRE_POINT_OF_SALE. The transducer timer starts at 0,
    // so the first poll drops the not-detected layer.
    const SYSTEM_STATE state = FetchFlag(FCID_SDEN) ? STATE_PRE_POINT_OF_SALE : STATE_NORMAL_RUN;
    {
        ScreenLock lock(s_screenMutex);
        s_startup.eState = state;
        s_startup.eDisclaimerState = DISCLAIMER_INACTIVE;
    }
    Redraw();
}

// Steps 1 and 2.
void PublishAndClear()
{
    // Publishes this task's mailbox under FCID_TTAR; the text and number are passed for the error
    // raised when another task already holds it.
    U_TASK_MAILBOX_vPublish(FCID_TTAR, M_STARTUP, "Somebody else registered the Startup Task Mailbox", kSource, 1179);
    s_startup.bTransducerConnected = FALSE;
    // ITXD stays all ones until ApplyIceTransducerRule writes 1.
    WriteNew(FCID_ITXD, 0xFFFFFFFF, P_NORMAL, D_UNSIGNED32);
    for (FOURCHARID id : {FCID_ECPM, FCID_ELPM, FCID_ENPM})
        WriteNew(id, 0, P_NORMAL, D_UNKNOWN);
    WriteNew(FCID_SLNG, 0, P_DEFAULT_SETTING, D_UNKNOWN);
    WriteNew(FCID_SLNS, 0, P_DEFAULT_SETTING, D_UNKNOWN);
    // CCST is set to STATE_STARTUP and subscribed to. That value comes back as new data, and
    // HandleNewData ignores it.
    WriteNew(FCID_CCST, STATE_STARTUP, P_NORMAL, D_UNKNOWN);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CCST, M_STARTUP, TRUE, FALSE, FALSE);
}

void AllocateTimer()
{
    // An existing timer is kept; having no timer at all is fatal.
    if (s_startup.pTimer == nullptr)
        s_startup.pTimer = L_TIMER_Allocate();
    if (s_startup.pTimer == nullptr)
        Fatal(1220, "NO TIMER");
    StartTimer(kSplashMs, 0, SEMA_TIMER_STARTUP);
}

void InitSteps(bool withTasks)
{
    T_MENU_vSetQuickMenuClosedHook(T_STARTUP_vRemoveQuickConfigMenu);
    PublishAndClear();
    // With withTasks false, the same database, menu and keyboard steps run without starting or
    // waiting for other tasks, fonts or the personal text. Each task is started before the step
    // that needs its mailbox: view before the splash layer, settings before the header check,
    // keyboard before key registration, and menu before menu registration.
    if (withTasks) {
        G_TRUETYPE_bInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    }
    AllocateTimer();
    if (withTasks) {
        s_startup.displayPriority = StartTaskRaised(DISPTASK, false);
        // Display must finish its own init before the view task starts.
        L_SEMA_Wait(SEMA_DISPINIT_COMPLETE);
        s_startup.viewPriority = StartTaskRaised(VIEWTASK, false);
        AwaitMailboxKey(FCID_TVUE);
    }
    T_STARTUP_vRegisterSplashScreen();
    WriteView(STARTUP_SPLASH_VIEW_PRIORITY);
    if (withTasks) {
        StartTaskRaised(ADCTASK, true);
        StartTaskRaised(VIEWKEYTASK, true);
        StartTaskRaised(NVRTASK, true);
        U32 m = 0;
        int tries = 0;
        // Waits up to 50 tries of 100 ms, about 5 s, for the settings mailbox, then gives up as
        // fatal.
        while (!(FetchU32(FCID_TNVR, &m) && m != 0)) {
            if (++tries > 50)
                Fatal(2448, "STARTUP: Where's tNVRAM");
            usleep(100000);
        }
    }
    CheckHeaderItems();
    if (withTasks)
        ReadPersonalText();
    if (withTasks) {
        StartTaskRaised(KBDTASK, true);
        AwaitMailboxKey(FCID_TKBD);
    }
    U_KEYBOARD_bRegisterKeys(M_STARTUP, kKeysButPower, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_STARTUP);
    RegisterModel();
    VersionAgeAndDemo();
    if (withTasks) {
        StartTaskRaised(MENUTASK, true);
        AwaitMailboxKey(FCID_TMNU);
    }
    RegisterMenusAndSelfTest();
    CheckLanguage();
    DataBoxesAndQuickConfig();
    if (withTasks) {
        // Display and view ran at raised priority through init; their saved priorities are
        // restored here when positive.
        if (s_startup.displayPriority > 0)
            L_TASK_SetPriority(DISPTASK, (PRIORITY)s_startup.displayPriority);
        if (s_startup.viewPriority > 0)
            L_TASK_SetPriority(VIEWTASK, (PRIORITY)s_startup.viewPriority);
    }
    FinishInit();
}

// The chart warning and its countdown, from the state.
void OpenDisclaimer()
{
    // Stops the splash or menu timer, so in pre-point-of-sale only the countdown or a key can end
    // the warning, and otherwise only a key.
    StopTimer();
    // The view may draw the warning as soon as it has the layer: count first.
    {
        ScreenLock lock(s_screenMutex);
        if (s_startup.eState == STATE_PRE_POINT_OF_SALE)
            s_startup.nDemoModeCounter = kDemoSeconds;
    }
    RegisterLayerAndWait(STARTUP_CHART_DISCLAIMER, T_STARTUP_vDisplayDisclaimer);
    WriteView(STARTUP_CHART_DISCLAIMER);
    {
        ScreenLock lock(s_screenMutex);
        s_startup.eDisclaimerState = DISCLAIMER_ACTIVE;
    }
    // Only the demo path ticks: one SEMA_TIMER_STARTUP each second feeds T_STARTUP_vStartupTimer.
    if (s_startup.eState == STATE_PRE_POINT_OF_SALE)
        StartTimer(1000, 1000, SEMA_TIMER_STARTUP);
}

void EndCountdown()
{
    {
        ScreenLock lock(s_screenMutex);
        // FINISHED is set before T_STARTUP_vStartSystem so that its warning branch is skipped and
        // the start block runs with STATE_POINT_OF_SALE.
        s_startup.eDisclaimerState = DISCLAIMER_FINISHED;
        s_startup.eState = STATE_POINT_OF_SALE;
    }
    // Non-ice models are put into open-water mode by clearing SICE.
    if (!s_startup.bIceModel) {
        H_DATABASE_bUpdateValueU32(FCID_SICE, FALSE, P_NORMAL);
        log_me("[%d]%s: change ice mode to open water", __LINE__, __func__);
    }
    T_STARTUP_vStartSystem();
    Redraw();
}

// Optional hook run after the run messages are sent; it is set by T_STARTUP_vSetRunSystemHook.
void (*s_pfnRunSystem)(void) = nullptr;

void SendRunSystem()
{
    for (MBOX m : mboxTaskMailboxes) {
        // One fresh message per mailbox, freed here only if its send fails.
        auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        msg->Cmd = CMD_ID_RUN_SYSTEM;
        if (L_MBOX_Send(m, &msg->msghdr, kMsgPriority, 0) != 0)
            H_MEMORY_vFree(msg);
    }
}

void LeaveAfterDelay()
{
    // Holds the exit for the time T_STARTUP_u32LeaveDelay gives, based on the free-running
    // millisecond timer.
    U32 wait = T_STARTUP_u32LeaveDelay(s_startup.eState, H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
    if (wait > 0)
        L_CLOCK_Sleep(wait);
}

void OpenStartupMenu()
{
    Click(true);
    {
        ScreenLock lock(s_screenMutex);
        // The first line is highlighted when a transducer is connected, the second otherwise.
        s_startup.s32MenuLine = s_startup.bTransducerConnected ? 0 : 1;
    }
    U_VIEW_bUnRegisterLayer(TRANSDUCER_NOT_DETECTED_LAYER);
    Write(FCID_HACH, 0);
    StopTimer();
    RegisterLayerAndWait(STARTUP_MENU_VIEW_PRIORITY, T_STARTUP_vDisplayStartupMenu);
    WriteView(STARTUP_MENU_VIEW_PRIORITY);
    // Set after the layer is shown. From here on, T_STARTUP_vStartSystem takes the state from the
    // highlighted line.
    s_startup.bInMenu = TRUE;
    StartTimer(kMenuIdleMs, 0, SEMA_TIMER_STARTUP);
}

void StartupKey(const MSG_KEY_CHANGE* key)
{
    // Only key-down counts. While the warning is up, any key ends it.
    if (key->state != KEY_DOWN)
        return;
    if (s_startup.eDisclaimerState == DISCLAIMER_ACTIVE) {
        // A key during the demo warning cancels the demo: normal run is chosen, and an ice
        // transducer on SSTS counts as connected.
        if (s_startup.eState == STATE_PRE_POINT_OF_SALE) {
            {
                ScreenLock lock(s_screenMutex);
                s_startup.eState = STATE_NORMAL_RUN;
            }
            U32 ssts = 0;
            if (FetchU32(FCID_SSTS, &ssts) && ssts == kIceTransducer)
                s_startup.bTransducerConnected = TRUE;
        }
        LeaveAfterDelay();
        {
            ScreenLock lock(s_screenMutex);
            // FINISHED is set before T_STARTUP_vStartSystem, so the call goes straight to starting
            // the system.
            s_startup.eDisclaimerState = DISCLAIMER_FINISHED;
        }
        Click(true);
        Redraw();
        T_STARTUP_vStartSystem();
        return;
    }
    switch (key->key) {
    case KEY_MENU:
        // Menu opens the start-up menu once; pressed again, it only clicks bad and restarts the
        // idle timer.
        if (!s_startup.bInMenu) {
            OpenStartupMenu();
        } else {
            Click(false);
            StartTimer(kMenuIdleMs, 0, SEMA_TIMER_STARTUP);
        }
        return;
    case KEY_CURSOR:
        if (!s_startup.bInMenu)
            return;
        StartTimer(kMenuIdleMs, 0, SEMA_TIMER_STARTUP);
        // East accepts the highlighted line. South and north move it within 0 to kLastMenuLine,
        // and other directions click bad.
        if (key->cursor == CURSOR_EAST) {
            Click(true);
            T_STARTUP_vStartSystem();
        } else if (key->cursor == CURSOR_SOUTH || key->cursor == CURSOR_NORTH) {
            const bool down = key->cursor == CURSOR_SOUTH;
            if ((down && s_startup.s32MenuLine >= kLastMenuLine) || (!down && s_startup.s32MenuLine <= 0)) {
                Click(false);
            } else {
                {
                    ScreenLock lock(s_screenMutex);
                    s_startup.s32MenuLine += down ? 1 : -1;
                }
                Click(true);
                Redraw();
            }
        } else {
            Click(false);
        }
        return;
    case KEY_EXIT:
        // Exit starts the system after the leave delay, using the current state or the highlighted
        // line.
        Click(true);
        LeaveAfterDelay();
        T_STARTUP_vStartSystem();
        return;
    default:
        Click(false);
        return;
    }
}

// The hidden service sequence: four presses north, then east switches the
// service menus on, west switches them off.
void ServiceSequence(CURSOR_POSITION c)
{
    // Example: north three times and then east clicks bad and clears the count, because the count
    // is 3, below kRun.
    constexpr U32 kRun = 4;
    if (c == CURSOR_NORTH) {
        s_startup.u32SuperUserCount++;
        Click(true);
        return;
    }
    if (s_startup.u32SuperUserCount >= kRun && (c == CURSOR_EAST || c == CURSOR_WEST)) {
        const bool on = c == CURSOR_EAST;
        s_startup.u32SuperUserCount = 0;
        // Written as 1 for east and 0 for west. The settings task is then signalled, and half a
        // second later a large or small fish tone confirms on or off.
        WriteNew(FCID_SMSU, on, P_NORMAL, D_UNKNOWN);
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
        usleep(500000);
        L_SEMA_Signal(on ? SEMA_FISH_ALARM_LARGE : SEMA_FISH_ALARM_SMALL);
        return;
    }
    s_startup.u32SuperUserCount = 0;
    Click(false);
}

void SystemStatusKey(const MSG_KEY_CHANGE* key)
{
    if (key->state != KEY_DOWN)
        return;
    // n is 3. Forward from 0 goes to 1; backward from 0 goes to (0+3-1)%3 = 2. The loop moves past
    // the GPS layer while FCID_IPFI gives no valid value, taking at most n steps.
    const U32 n = sizeof layerSequence / sizeof layerSequence[0];
    if (key->key == KEY_VIEW || key->key == KEY_EXIT) {
        const bool forward = key->key == KEY_VIEW;
        for (U32 i = 0; i < n; i++) {
            s_startup.numSequence = forward ? (s_startup.numSequence + 1) % n : (s_startup.numSequence + n - 1) % n;
            U32 fix = 0;
            if (layerSequence[s_startup.numSequence] != DIAGNOSTIC_GPS_CARTOGRAPHY || FetchU32(FCID_IPFI, &fix))
                break;
        }
        WriteView(layerSequence[s_startup.numSequence]);
        Click(true);
        return;
    }
    // Menu gets a good click but does nothing else in this mode.
    if (key->key == KEY_MENU) {
        Click(true);
        return;
    }
    if (key->key == KEY_CURSOR) {
        ServiceSequence(key->cursor);
        return;
    }
    Click(false);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    if (m->FourCharId == FCID_SDBO) {
        ScreenLock lock(s_screenMutex);
        s_startup.eDataBoxOption = (DATA_BOXES_OPTION)m->dbValue.u32Val;
    } else if (m->FourCharId == FCID_CCST) {
        // Our own start-up value comes back to us on subscription.
        if (m->dbValue.u32Val == STATE_STARTUP)
            return;
        // A state written by another task ends the menu and is taken over. If the system has not
        // started, T_STARTUP_vStartSystem is called, which may still show the warning first.
        s_startup.bInMenu = FALSE;
        {
            ScreenLock lock(s_screenMutex);
            s_startup.eState = (SYSTEM_STATE)m->dbValue.u32Val;
        }
        if (s_startup.eState == STATE_INLINE_TEST) {
            U_VIEW_bUnRegisterLayer(TRANSDUCER_NOT_DETECTED_LAYER);
            Redraw();
        }
        if (!s_startup.bSystemStarted)
            T_STARTUP_vStartSystem();
    } else if (m->FourCharId == FCID_SMDL) {
        // A new model is registered again, and SLNG is reset to the first language of the active
        // set and persisted.
        MODEL_bRegisterModel(m->dbValue.u32Val);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, LanguageSet() == 1 ? 26 : 0, P_NORMAL);
        SendKeyToSettings(CMD_ID_WRITE_TO_NVR, FCID_SLNG);
    }
}

void HandleShutdown()
{
    // Frees the timer, removes the start-up layers, stops the splash and, in diagnostic mode,
    // restores SVST to its value from before the start. bShutdown then makes later messages and
    // timer ticks do nothing.
    if (s_startup.pTimer != nullptr) {
        L_TIMER_Stop(s_startup.pTimer);
        L_TIMER_Release(s_startup.pTimer);
        s_startup.pTimer = nullptr;
    }
    U_VIEW_bUnRegisterLayer(TRANSDUCER_NOT_DETECTED_LAYER);
    RemoveStartupLayers();
    s_bDisplayFullSplashScreen = FALSE;
    if (s_startup.bDiagnosticMode)
        H_DATABASE_bUpdateValueU32(FCID_SVST, s_startup.bInitialState, P_NORMAL);
    s_startup.bShutdown = TRUE;
}

} // namespace

U32 T_STARTUP_u32LeaveDelay(SYSTEM_STATE eState, U32 now)
{
    // No delay in normal run or once now reaches 6000; otherwise the rest of 6000 ms, at most
    // 3000. Example: now 4500 gives 1500; now 1000 gives 5000, capped at 3000.
    if (eState == STATE_NORMAL_RUN || now >= 6000)
        return 0;
    U32 left = 6000 - now;
    return left < 3000 ? left : 3000;
}

void T_STARTUP_vStartSystem(void)
{
    // Reached from the splash and idle timers, the menu keys, the end of the countdown and a CCST
    // change. While the warning is inactive, it takes the state from the menu line and opens the
    // warning for normal, simulation and pre-point-of-sale. An open warning holds back the start
    // block until a key or the countdown finishes it.
    U32 ssts = 0;
    FetchU32(FCID_SSTS, &ssts);
    if (s_startup.eDisclaimerState == DISCLAIMER_INACTIVE) {
        if (s_startup.bInMenu) {
            {
                ScreenLock lock(s_screenMutex);
                s_startup.eState = s_structStartupMenu[s_startup.s32MenuLine].state;
            }
            ApplyIceTransducerRule(s_startup.eState);
        }
        if (!opt_nodisclaimer && (s_startup.eState == STATE_NORMAL_RUN || s_startup.eState == STATE_SIMULATION ||
                                  s_startup.eState == STATE_PRE_POINT_OF_SALE))
            OpenDisclaimer();
    }
    // bSystemStarted is set first, so later calls only lower this task's priority.
    if (!s_startup.bSystemStarted && s_startup.eDisclaimerState != DISCLAIMER_ACTIVE) {
        s_startup.bSystemStarted = TRUE;
        StopTimer();
        ApplyIceTransducerRule(s_startup.eState);
        const SYSTEM_STATE state =
            s_startup.bInMenu ? s_structStartupMenu[s_startup.s32MenuLine].state : s_startup.eState;
        {
            ScreenLock lock(s_screenMutex);
            s_startup.eState = state;
        }
        H_DATABASE_bUpdateEverythingU32(FCID_CCST, state, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        log_me("[%d]%s: system state %d", __LINE__, __func__, (int)state);
        // Diagnostic mode saves SVST for shutdown, shows the self test and registers the keys
        // again for system-status handling; every other state drops all start-up keys.
        if (state == STATE_DIAGNOSTIC) {
            s_startup.bDiagnosticMode = TRUE;
            U32 svst = 0;
            H_DATABASE_bFetchU32(FCID_SVST, &svst, nullptr, nullptr);
            s_startup.bInitialState = svst != 0;
            H_DATABASE_bUpdateValueU32(FCID_SVST, TRUE, P_NORMAL);
            U_KEYBOARD_bUnregisterKeys(M_STARTUP, kAllKeys);
            U_KEYBOARD_bRegisterKeys(M_STARTUP, kKeysButPower, KEY_CHANGE, FALSE, FALSE, CURSOR_4,
                                     REGISTER_SYSTEM_STATUS);
            s_startup.numSequence = 0;
            WriteView(DIAGNOSTIC_SELF_TEST);
        } else {
            U_KEYBOARD_bUnregisterKeys(M_STARTUP, kAllKeys);
        }
        // A first run without SQCD sets SSRD. With SRDF set, the quick menu opens after a 1000 ms
        // pause, and SQCD stays FALSE until that menu closes.
        if (state == STATE_NORMAL_RUN || state == STATE_SIMULATION) {
            if (!Exists(FCID_SQCD)) {
                WriteNew(FCID_SSRD, TRUE, P_NORMAL, D_UNKNOWN);
                T_KEYBOARD_vRestoreFactoryDefaults();
            }
            if (FetchFlag(FCID_SRDF)) {
                WriteNew(FCID_SQCD, FALSE, P_NORMAL, D_UNKNOWN);
                L_CLOCK_Sleep(1000);
                T_MENU_vActivateQuickMenu();
                log_me("[%d]%s: quick configuration", __LINE__, __func__);
                s_startup.bQuickConfigMenuDisplayed = TRUE;
                Redraw();
            }
        }
        // SSRD, whether set here or earlier, restores the keyboard defaults once and is then
        // cleared.
        if (FetchFlag(FCID_SSRD)) {
            T_KEYBOARD_vRestoreFactoryDefaults();
            H_DATABASE_bUpdateValueU32(FCID_SSRD, FALSE, P_NORMAL);
        }
        SendRunSystem();
        if (s_pfnRunSystem != nullptr)
            s_pfnRunSystem();
        // The poll timer reuses the start-up timer object; having no timer, or a failed start, is
        // fatal.
        if (s_startup.pTimer == nullptr ||
            L_TIMER_Start(s_startup.pTimer, kPollMs, kPollMs, SEMA_TIMER_DBPOLL) == nullptr)
            Fatal(2127, "Timer Problems");
        s_bDisplayFullSplashScreen = FALSE;
        RemoveStartupLayers();
    }
    // Every call, whether it started the system or not, sets this task's priority to 100.
    L_TASK_SetPriority(STARTTASK, 100);
}

void T_STARTUP_vStartupTimer(void)
{
    if (s_startup.bShutdown) {
        StopTimer();
        return;
    }
    // With the warning up, each tick takes one second off the demo count under the lock. At zero
    // the countdown ends; otherwise the screen redraws. Starting from kDemoSeconds of 30, the 30th
    // tick ends it.
    if (s_startup.eDisclaimerState == DISCLAIMER_ACTIVE) {
        int left;
        {
            ScreenLock lock(s_screenMutex);
            left = --s_startup.nDemoModeCounter;
        }
        if (left <= 0)
            EndCountdown();
        else
            Redraw();
        return;
    }
    // With no warning, a tick is the splash or menu-idle timeout and starts the system.
    T_STARTUP_vStartSystem();
}

void T_STARTUP_vPoll(void)
{
    if (s_startup.bShutdown) {
        StopTimer();
        return;
    }
    H_DATABASE_vSendAllInvalidData();
    U32 sage = 0;
    // The age countdown falls only on polls where SAGE can be read; at zero it refills, and both
    // SAGE and SAGS gain 600.
    if (H_DATABASE_bFetchU32(FCID_SAGE, &sage, nullptr, nullptr) && --s_startup.u32AgeCountdown == 0) {
        s_startup.u32AgeCountdown = kAgePolls;
        H_DATABASE_bUpdateValueU32(FCID_SAGE, sage + 600, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SAGS, sage + 600, P_NORMAL);
    }
    // While no transducer is connected, a poll that finds the timer at 2000 or less drops the
    // not-detected layer. Burn-in refills the timer to 4000 on each poll. After burn-in ends it
    // goes 4000 to 2000 to 0, and the polls at 2000 and at 0 both drop the layer; the value then
    // reaches -2000 and counting stops.
    if (!s_startup.bTransducerConnected) {
        SYSTEM_STATE st = STATE_STARTUP;
        if (H_SYSSTATE_bFetch(&st) && st == STATE_BURN_IN)
            s_startup.s32TransducerConnectedTimer = 4000;
        if (s_startup.s32TransducerConnectedTimer >= 0) {
            const bool last = s_startup.s32TransducerConnectedTimer <= 2000;
            s_startup.s32TransducerConnectedTimer -= 2000;
            if (last) {
                U_VIEW_bUnRegisterLayer(TRANSDUCER_NOT_DETECTED_LAYER);
                Write(FCID_HACH, 0);
                Redraw();
            }
        }
    }
}

void T_STARTUP_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    if (!s_startup.bShutdown) {
        switch (gm->Cmd) {
        case CMD_ID_NEW_DATA:
            HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(pMsg));
            break;
        // Keys go to the start-up handler until the system starts, then to the system-status
        // handler.
        case CMD_ID_KEY_CHANGE:
            if (s_startup.bSystemStarted)
                SystemStatusKey(reinterpret_cast<MSG_KEY_CHANGE*>(pMsg));
            else
                StartupKey(reinterpret_cast<MSG_KEY_CHANGE*>(pMsg));
            break;
        case CMD_ID_SHUTDOWN:
            HandleShutdown();
            break;
        default:
            break;
        }
    }
    // Every message, handled or not and also after shutdown, ends in H_MEMORY_vDumpMail.
    H_MEMORY_vDumpMail(pMsg);
}

void T_STARTUP_vInit(void) { InitSteps(true); }
// Runs the same steps without starting other tasks.
void T_STARTUP_vInitWithoutTasks(void) { InitSteps(false); }

void T_STARTUP_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    T_STARTUP_vInit();
    bStartupTaskInitialized = TRUE;
    // Zero-terminated wait list.
    const SEMA waits[] = {SEMA_MBOX_STARTUP, SEMA_TIMER_DBPOLL, SEMA_TIMER_STARTUP, SEMA_PERSONAL_DATA, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waits);
        if (s == SEMA_MBOX_STARTUP) {
            // Handles every waiting message on each mailbox signal.
            while (MsgHeader* m = L_MBOX_Receive(M_STARTUP))
                T_STARTUP_vHandleMessage(m);
        } else if (s == SEMA_TIMER_STARTUP) {
            T_STARTUP_vStartupTimer();
        } else if (s == SEMA_TIMER_DBPOLL) {
            T_STARTUP_vPoll();
        }
    }
}

void T_STARTUP_vRemoveQuickConfigMenu(void)
{
    // Installed as the quick-menu closed hook in InitSteps; it does nothing unless
    // T_STARTUP_vStartSystem opened the quick menu. Clearing SRDF and setting SQCD keeps the quick
    // menu from opening at the next start.
    if (!s_startup.bQuickConfigMenuDisplayed)
        return;
    U_KEYBOARD_bUnregisterKeys(M_MENU, kAllKeys);
    U_VIEW_bUnRegisterLayer(QUICK_CONFIGURE_LAYER);
    s_startup.bQuickConfigMenuDisplayed = FALSE;
    Redraw();
    U_MENU_bUnregisterQuickMenuItem(&Language);
    U_MENU_bUnregisterQuickMenuItem(&Water_Type);
    // The time-zone items are removed only on ice models.
    if (s_startup.bIceModel) {
        U_MENU_bUnregisterQuickMenuItem(&Local_Time_Zone);
        U_MENU_bUnregisterQuickMenuItem(&Daylight_Saving_Time);
    }
    U_MENU_bUnregisterQuickMenuItem(&Max_Depth);
    U_MENU_bUnregisterQuickMenuItem(&Connected_Transducer);
    H_DATABASE_bUpdateValueU32(FCID_SRDF, FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SQCD, TRUE, P_NORMAL);
}

BOOLEAN T_STARTUP_bIsSonarTransducerDetected(void)
{
    // Burn-in reports a transducer; otherwise the flag set by the ice rule or by a key during the
    // demo warning decides.
    SYSTEM_STATE st = STATE_STARTUP;
    if (H_SYSSTATE_bFetch(&st) && st == STATE_BURN_IN)
        return TRUE;
    return s_startup.bTransducerConnected;
}

void T_STARTUP_vRegisterSplashScreen(void)
{
    U_VIEW_bRegisterLayer(T_STARTUP_vDisplaySplashScreen, STARTUP_SPLASH_VIEW_PRIORITY, USED_BY_NONE, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
}

void T_STARTUP_vUnRegisterSplashScreen(void)
{
    // The full-splash flag is cleared before the layer is removed.
    s_bDisplayFullSplashScreen = FALSE;
    U_VIEW_bUnRegisterLayer(STARTUP_SPLASH_VIEW_PRIORITY);
}

STARTUP_SCREEN_STATE T_STARTUP_ScreenState(void)
{
    STARTUP_SCREEN_STATE st = {};
    // Snapshot for the view task, copied under the screen lock so it never sees a change half
    // done.
    ScreenLock lock(s_screenMutex);
    st.bDisplayFullSplashScreen = s_bDisplayFullSplashScreen;
    memcpy(st.acPersonalString, s_startup.personalString, sizeof st.acPersonalString);
    st.s32MenuLine = s_startup.s32MenuLine;
    st.eDisclaimerState = s_startup.eDisclaimerState;
    st.eState = s_startup.eState;
    st.nDemoModeCounter = s_startup.nDemoModeCounter;
    st.eDataBoxOption = s_startup.eDataBoxOption;
    return st;
}

STARTUP_STATUS T_STARTUP_Status(void)
{
    // Reads the fields directly, without the screen lock.
    return {s_startup.eState,          s_startup.eDisclaimerState, s_startup.bInMenu,
            s_startup.s32MenuLine,     s_startup.bSystemStarted,   s_bDisplayFullSplashScreen,
            s_startup.nDemoModeCounter, s_startup.bTransducerConnected};
}

void tstartup::ResetState(void)
{
    // Releases any timer, then restores the compile-time state, whose pTimer is null, and the
    // splash flag.
    if (s_startup.pTimer != nullptr) {
        L_TIMER_Stop(s_startup.pTimer);
        L_TIMER_Release(s_startup.pTimer);
    }
    s_startup = FreshState();
    s_bDisplayFullSplashScreen = TRUE;
}

// Stores the hook that T_STARTUP_vStartSystem runs after the run messages; null turns it off.
void T_STARTUP_vSetRunSystemHook(void (*pfnHook)(void)) { s_pfnRunSystem = pfnHook; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_STARTUP_RUN_SYSTEM_SEAM, "T_STARTUP_vSetRunSystemHook", s_pfnRunSystem);

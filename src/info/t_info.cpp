/*
 * Runs the information task. Start-up resets its state, publishes its mailbox, stores default
 * readout settings and subscribes to database items. The loop then waits on three semaphores:
 * mailbox messages (run system, new data, reset), info box update requests and blink timer ticks.
 * Messages and updates do nothing until the run-system command has set bSystemRunning. Update
 * requests rebuild the readout choice lists under the RES_MENU mutex: items beginning with 'B' and
 * with 'Q' are each sorted by localized title, then merged for the navigation readouts. The
 * data-box option, chirp label, palette and boat-icon flag are kept in atomics that the drawing
 * code reads.
 */
#include "info/t_info.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "graphics/g_color.h"
#include "graphics/u_fonts.h"
#include "info/t_info_internal.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm_timer.h"
#include "ui/u_menu.h"

namespace tinfo {
namespace {
// All task state, wiped and reinitialised by ResetState.
InfoTask s_info;
} // namespace

InfoTask& State() { return s_info; }

} // namespace tinfo

using tinfo::ChoiceList;
using tinfo::MAX_CHOICES;
using tinfo::s_info;

namespace {

// Written by the information task only, read by the drawing in the view task.
std::atomic<U32> s_eDataBoxOption{DATA_BOXES_OVERLAY};
std::atomic<bool> s_bChirpLabelOn{false};
std::atomic<U32> s_ePalette{0};
// Derived by SetPalette: true for palettes 2 and 3.
std::atomic<bool> s_bUseInvertedXTEBoatIcon{false};

// In timer ticks. Each tick flips the blink state, so one on-off cycle spans two periods.
constexpr TICKS BLINK_PERIOD = 1000;
constexpr U32 TITLE_COMPARE_BYTES = 10;
constexpr U32 INFO_PALETTE_START = 128;
constexpr U32 INFO_PALETTE_COUNT = 4;

// Zero-terminated, as passed to L_SEMA_WaitMultiple.
const SEMA kWaitList[] = {SEMA_MBOX_INFO, SEMA_INFOBOX_UPDATE, SEMA_TIMER_INFO, 0};

struct Default {
    FOURCHARID setting;
    FOURCHARID descriptor;
};
// Each readout setting is set to point at the descriptor it shows by default.
const Default kDefaults[] = {
    {FCID_SIS1, FCID_BHDG}, {FCID_SIS2, FCID_BVLT}, {FCID_SIS3, FCID_BTMO}, {FCID_SIS4, FCID_BPOS},
    {FCID_SIS5, FCID_BSOG}, {FCID_SC50, FCID_BHDG}, {FCID_SC51, FCID_QBRG}, {FCID_SC52, FCID_BTMO},
    {FCID_SC53, FCID_QCTD}, {FCID_SC54, FCID_QTSP},
};
constexpr U32 DEFAULT_DATA_BOXES = DATA_BOXES_OVERLAY;
constexpr U32 DEFAULT_DIGITS = SMALL_TENTHS;

// One table per palette, written by SetPalette into the four slots starting at 128.
COLOR kInfoPaletteBlueBackground[INFO_PALETTE_COUNT] = {0x2815, 0x7BFF, 0x8410, 0xFFFF};
COLOR kInfoPaletteBlackBackground[INFO_PALETTE_COUNT] = {0x0000, 0x5AF5, 0x4208, 0xFFFF};
COLOR kInfoPaletteWhiteBackground[INFO_PALETTE_COUNT] = {0xFFFF, 0xA510, 0x4208, 0x0000};

const MENU_TEXT kDigitsNames[] = {&Small_Tenths, &Large_Tenths, &No_Tenths};
const U32 kDigitsValues[] = {SMALL_TENTHS, LARGE_TENTHS, NO_TENTHS};
const MENU_TEXT kDepthNames[] = {&Meters, &Feet, &Fathoms};
const U32 kDepthValues[] = {U_METRES, U_FEET, U_FATHOMS};
const MENU_TEXT kReadoutOptionNames[] = {&Boxes, &Cvl_Overlay, &Off};
const U32 kReadoutOptionValues[] = {DATA_BOXES_ON, DATA_BOXES_OVERLAY, DATA_BOXES_OFF};
const MENU_TEXT kSelectReadouts[] = {&Select_Readouts};
const MENU_TEXT kSelectNavReadouts[] = {&Select_CNavigating_Readouts};
const MENU_TEXT kReadouts[T_INFO_NUMBER_OF_BOXES] = {&Readout_1, &Readout_2, &Readout_3, &Readout_4, &Readout_5};
const MENU_TEXT kNavReadouts[T_INFO_NUMBER_OF_BOXES] = {&Readout_CNavigating_1, &Readout_CNavigating_2,
                                                        &Readout_CNavigating_3, &Readout_CNavigating_4,
                                                        &Readout_CNavigating_5};

void Subscribe(FOURCHARID id, BOOLEAN updated = FALSE)
{
    // Registers the M_INFO mailbox; updated is passed on unchanged.
    H_DATABASE_bRegisterForDataWithConditions(id, M_INFO, TRUE, FALSE, updated);
}

void SetPalette(U32 palette)
{
    s_ePalette.store(palette, std::memory_order_relaxed);
    s_bUseInvertedXTEBoatIcon.store(palette == 2 || palette == 3, std::memory_order_relaxed);
    // Palette 2 selects blue, 3 black, and any other value, 0 included, white.
    COLOR* table = palette == 2 ? kInfoPaletteBlueBackground
                   : palette == 3 ? kInfoPaletteBlackBackground
                                  : kInfoPaletteWhiteBackground;
    COLOR_vSetColorTableSection(INFO_PALETTE_START, INFO_PALETTE_COUNT, table);
}

const char* TitleText(const ARRAY_OF_STRING_PTRS* title, unsigned nLang)
{
    const char* s = title != nullptr ? (*title)[nLang] : nullptr;
    // A missing table or entry compares as an empty string, so the comparisons never read through
    // NULL.
    return s != nullptr ? s : "";
}

// Titles in language nLang over their first 10 bytes: 10 characters of 8-bit
// text, 5 of wide text. By the language itself, not by the text mode the
// other tasks may not have switched yet.
int CompareTitles(const ARRAY_OF_STRING_PTRS* a, const ARRAY_OF_STRING_PTRS* b, unsigned nLang)
{
    const auto* x = reinterpret_cast<const unsigned char*>(TitleText(a, nLang));
    const auto* y = reinterpret_cast<const unsigned char*>(TitleText(b, nLang));
    if (g_eFontSet[nLang] < FONT_SET_3)
        return strncmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y), TITLE_COMPARE_BYTES);
    // Wide text is compared as five big-endian 16-bit characters, stopping at the first zero
    // character shared by both.
    for (U32 k = 0; k + 2 <= TITLE_COMPARE_BYTES; k += 2) {
        const int u = (x[k] << 8) | x[k + 1];
        const int v = (y[k] << 8) | y[k + 1];
        if (u != v)
            return u - v;
        if (u == 0)
            break;
    }
    return 0;
}

void InsertAt(ChoiceList* list, int at, const ARRAY_OF_STRING_PTRS* title, U32 value)
{
    // For example, inserting at 2 into a full list shifts entries 2 onwards up by one and loses
    // the last entry, while the count stays the same.
    int last = list->count < MAX_CHOICES ? list->count : MAX_CHOICES - 1; // a full list drops its end
    for (int i = last; i > at; i--) {
        list->titles[i] = list->titles[i - 1];
        list->values[i] = list->values[i - 1];
    }
    list->titles[at] = title;
    list->values[at] = value;
    if (list->count < MAX_CHOICES)
        list->count++;
}

MENU_USER_LEVEL SubMenuLevel()
{
    // The readout submenus need the advanced level when boxes are on, and super user otherwise.
    return s_eDataBoxOption.load(std::memory_order_relaxed) == DATA_BOXES_ON ? M_ADVANCED : M_SUPER_USER;
}

void RegisterSubMenuEntries()
{
    const MENU_USER_LEVEL level = SubMenuLevel();
    U_MENU_bRegisterMainSubMenu(&Select_Readouts, &Setup, MENU_DIGITAL_READOUTS, kSelectReadouts, kSelectReadouts,
                                nullptr, 1, level);
    U_MENU_bRegisterMainSubMenu(&Select_CNavigating_Readouts, &Setup, MENU_DIGITAL_NAV_READOUTS, kSelectNavReadouts,
                                kSelectNavReadouts, nullptr, 1, level);
}

U32 FetchU32Or(FOURCHARID id, U32 fallback)
{
    U32 v = 0;
    return H_DATABASE_bFetchU32(id, &v, nullptr, nullptr) ? v : fallback;
}

void HandleRunSystem()
{
    // Acts once: later run-system commands return here. An existing blink timer is kept.
    if (s_info.bSystemRunning)
        return;
    U_MENU_bRegisterMainSelectorMenu(&Digits_Format, &Setup, MENU_DIGITS_FORMAT, FCID_SFMT, 3, kDigitsNames,
                                     kDigitsValues, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Units_Depth, &Setup, MENU_UNITS_DEPTH, FCID_SUDP, 3, kDepthNames, kDepthValues,
                                     M_BASIC);
    s_info.bSystemRunning = TRUE;
    if (s_info.pBlinkTimer == nullptr)
        s_info.pBlinkTimer = L_TIMER_Start(nullptr, BLINK_PERIOD, BLINK_PERIOD, SEMA_TIMER_INFO);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    // Data arriving before the run-system command is dropped.
    if (!s_info.bSystemRunning)
        return;
    switch (m->FourCharId) {
    case FCID_SPAL:
        SetPalette(m->dbValue.u32Val);
        break;
    case FCID_SLNG:
        // The choices are rebuilt before the font set is switched; CompareTitles depends on the
        // language, not on the font set.
        T_INFO_vUpdateInfoboxChoices();
        U_FONTS_vSelectFontSet((LANGUAGE)m->dbValue.u32Val);
        break;
    case FCID_SDBO:
        s_eDataBoxOption.store(m->dbValue.u32Val, std::memory_order_relaxed);
        break;
    case FCID_CCLO:
        // Only the low byte counts.
        s_bChirpLabelOn.store((m->dbValue.u32Val & 0xFF) != 0, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void HandleBlinkTick()
{
    T_ALARM_vCheckTimer();
    T_INFO_vSetBlinkState(T_INFO_bBlinkState() ? FALSE : TRUE);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Whether box slot of a selection shows anything: a key-typed selection
// naming a descriptor that shows an existing item or is a box renderer.
bool BoxShowsSomething(FOURCHARID setting)
{
    DB_DATA_TYPE v;
    DB_ATTRIBUTES attr{};
    // The setting must be a nonzero item-id value.
    if (!H_DATABASE_bFetch(setting, &v, nullptr, &attr) || attr.DataType != D_FCID || v.u32Val == 0)
        return false;
    const FOURCHARID descriptor = v.u32Val;
    DB_DATA_TYPE d;
    if (!H_DATABASE_bFetch(descriptor, &d, nullptr, &attr))
        return false;
    // A descriptor pointing at another item shows something only while that item can be fetched.
    if (attr.DataType == D_FCID)
        return H_DATABASE_bFetch(d.u32Val, nullptr, nullptr, nullptr) != FALSE;
    return attr.DataType == D_POINTER && T_INFO_pBoxRenderer(descriptor) != nullptr;
}

S32 BoxWidthCommon(S32 nMinY, S32 nMaxY, const FOURCHARID* selection)
{
    constexpr S32 COLUMN = 162;
    for (int k = 0; k < T_INFO_NUMBER_OF_BOXES; k++) {
        // Box k covers rows edge - 3 to edge + 97: k 0 covers 382 to 482, and k 4 covers -2 to 98.
        const S32 edge = 385 - 96 * k;
        const S32 low = edge - 3, high = edge + 97;
        if (nMaxY >= low && nMinY <= high && BoxShowsSomething(selection[k]))
            return COLUMN;
    }
    return 0;
}

} // namespace

namespace tinfo {

void ResetState()
{
    // The timer is released before the state is wiped. bFirstMenuBuild makes the next update
    // register the readout option selector.
    if (s_info.pBlinkTimer != nullptr)
        L_TIMER_Release(s_info.pBlinkTimer);
    s_info = InfoTask{};
    s_info.bFirstMenuBuild = TRUE;
    s_eDataBoxOption.store(DATA_BOXES_OVERLAY, std::memory_order_relaxed);
    s_bChirpLabelOn.store(false, std::memory_order_relaxed);
    s_ePalette.store(0, std::memory_order_relaxed);
    s_bUseInvertedXTEBoatIcon.store(false, std::memory_order_relaxed);
    T_INFO_vSetBlinkState(FALSE);
}

int FetchAllBeginningWith(char cMatch, ChoiceList* pList, unsigned nLang)
{
    // Slot 0 is always "Off" with value 0.
    pList->titles[0] = &Off;
    pList->values[0] = 0;
    pList->count = 1;
    MULTI_FETCH_CONTROL_STRUCTURE ctl{};
    ctl.cMatch = cMatch;
    while (pList->count < MAX_CHOICES && H_DATABASE_bFetchNextBeginningWith(&ctl)) {
        if (ctl.extras.ppcText == nullptr)
            continue;
        int at = 0;
        // Using <= places a new entry after equal titles, keeping the insertion order among them.
        // Entries without text are skipped.
        while (at < pList->count && CompareTitles(pList->titles[at], ctl.extras.ppcText, nLang) <= 0)
            at++;
        InsertAt(pList, at, ctl.extras.ppcText, ctl.id);
    }
    return pList->count;
}

void Merge(const ChoiceList& b, const ChoiceList& q, ChoiceList* pMerged, unsigned nLang)
{
    *pMerged = q;
    for (int i = 0; i < b.count; i++) {
        int at = 0;
        // Using < stops at the first equal title. An entry there with the same value is a
        // duplicate and is skipped: both lists' "Off" with value 0 meet at slot 0.
        while (at < pMerged->count && CompareTitles(pMerged->titles[at], b.titles[i], nLang) < 0)
            at++;
        if (at < pMerged->count && pMerged->values[at] == b.values[i])
            continue;
        // A full list cannot take an entry past its end.
        if (at >= MAX_CHOICES)
            continue;
        InsertAt(pMerged, at, b.titles[i], b.values[i]);
    }
}

} // namespace tinfo

void T_INFO_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    // A forced reset writes at P_NORMAL, while start-up uses P_DEFAULT_SETTING.
    const U32 priority = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (const Default& d : kDefaults)
        H_DATABASE_bUpdateEverythingU32(d.setting, d.descriptor, priority, D_FCID, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SDBO, DEFAULT_DATA_BOXES, priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SFMT, DEFAULT_DIGITS, priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void T_INFO_vUpdateInfoboxChoices(void)
{
    const unsigned lang = nCurrentLanguage() % NUMBER_OF_LANGUAGES;
    if (s_info.bFirstMenuBuild) {
        U_MENU_bRegisterMainSelectorMenu(&Digital_Readouts, &Setup, MENU_READOUTS_OPTION, FCID_SDBO, 3,
                                         kReadoutOptionNames, kReadoutOptionValues, M_ADVANCED);
        s_eDataBoxOption.store(FetchU32Or(FCID_SDBO, DEFAULT_DATA_BOXES), std::memory_order_relaxed);
        RegisterSubMenuEntries();
        s_info.bFirstMenuBuild = FALSE;
    } else {
        // The old items are removed so that registering again applies the current user level.
        for (int k = 0; k < T_INFO_NUMBER_OF_BOXES; k++) {
            U_MENU_bUnregisterSubMenuItem(&Select_Readouts, kReadouts[k]);
            U_MENU_bUnregisterSubMenuItem(&Select_CNavigating_Readouts, kNavReadouts[k]);
        }
        RegisterSubMenuEntries();
    }
    {
        // The menu task reads these lists by pointer while it draws.
        L_MUTEX_Scope<RES_MENU> lock;
        tinfo::FetchAllBeginningWith('B', &s_info.b, lang);
        tinfo::FetchAllBeginningWith('Q', &s_info.q, lang);
        tinfo::Merge(s_info.b, s_info.q, &s_info.merged, lang);
    }
    // The menus receive pointers into s_info, so these lists must stay in place.
    for (int k = 0; k < T_INFO_NUMBER_OF_BOXES; k++) {
        U_MENU_bRegisterSubMenuSelectorMenu(kReadouts[k], &Select_Readouts, nullptr, (MENU_PRIORITY)(MENU_PRIORITY_0 + k),
                                            fcidSelectionTrackChart[k], (U32)s_info.b.count, s_info.b.titles,
                                            s_info.b.values, M_BASIC);
        U_MENU_bRegisterSubMenuSelectorMenu(kNavReadouts[k], &Select_CNavigating_Readouts, nullptr,
                                            (MENU_PRIORITY)(MENU_PRIORITY_0 + k), fcidSelectionNavigation[k],
                                            (U32)s_info.merged.count, s_info.merged.titles, s_info.merged.values,
                                            M_BASIC);
    }
}

S32 T_INFO_nBoxWidth_TrackChartView(S32 nMinY, S32 nMaxY)
{
    return BoxWidthCommon(nMinY, nMaxY, fcidSelectionTrackChart);
}

S32 T_INFO_nBoxWidth_SonarView(S32 nMinY, S32 nMaxY) { return BoxWidthCommon(nMinY, nMaxY, fcidSelectionSonar); }

DATA_BOXES_OPTION T_INFO_eDataBoxOption(void)
{
    return (DATA_BOXES_OPTION)s_eDataBoxOption.load(std::memory_order_relaxed);
}

BOOLEAN T_INFO_bChirpLabelOn(void) { return s_bChirpLabelOn.load(std::memory_order_relaxed) ? TRUE : FALSE; }

U32 T_INFO_ePalette(void) { return s_ePalette.load(std::memory_order_relaxed); }

BOOLEAN T_INFO_bUseInvertedXTEBoatIcon(void)
{
    return s_bUseInvertedXTEBoatIcon.load(std::memory_order_relaxed) ? TRUE : FALSE;
}

void T_INFO_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_INFO_vMain", (long)syscall(SYS_gettid));
    tinfo::ResetState();
    U_TASK_MAILBOX_vPublish(FCID_TINF, M_INFO, "Somebody else registered the Info Task Maibox", __FILE__, __LINE__);
    T_INFO_vSetDefaultSettings(FALSE);
    for (FOURCHARID id : {FCID_SLNG, FCID_INIP, FCID_CVEW})
        Subscribe(id);
    U_FONTS_vSelectFontSet((LANGUAGE)nCurrentLanguage());
    // The current value is read before the subscription, so it is set even if no update ever
    // arrives.
    s_bChirpLabelOn.store((FetchU32Or(FCID_CCLO, 0) & 0xFF) != 0, std::memory_order_relaxed);
    Subscribe(FCID_CCLO, TRUE);
    Subscribe(FCID_SDBO);
    s_eDataBoxOption.store(FetchU32Or(FCID_SDBO, DEFAULT_DATA_BOXES), std::memory_order_relaxed);
    Subscribe(FCID_SPAL);
    SetPalette(FetchU32Or(FCID_SPAL, 0));
    // Creates the time item, then a descriptor that points at it.
    H_DATABASE_bUpdateEverythingS32(FCID_ITAW, 0, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_BTAW, FCID_ITAW, P_NORMAL, D_FCID, &Timer_, DB_NEVER_EXPIRES);
}

void T_INFO_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_RUN_SYSTEM:
        HandleRunSystem();
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        T_INFO_vSetDefaultSettings(TRUE);
        break;
    default:
        break;
    }
    // Every message is freed here after it has been handled, whatever its command.
    H_MEMORY_vDumpMail(pMsg);
}

void T_INFO_vHandleSemaphore(SEMA s)
{
    if (s == SEMA_MBOX_INFO) {
        // Drains the whole mailbox for each signal.
        while (MsgHeader* m = L_MBOX_Receive(M_INFO))
            T_INFO_vHandleMessage(m);
    } else if (s == SEMA_INFOBOX_UPDATE) {
        if (s_info.bSystemRunning)
            T_INFO_vUpdateInfoboxChoices();
    } else if (s == SEMA_TIMER_INFO) {
        HandleBlinkTick();
    }
}

const SEMA* T_INFO_pWaitList(void) { return kWaitList; }

void T_INFO_vMain(void)
{
    T_INFO_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        // A result of zero or below means no semaphore was signalled, so the task checks whether
        // it has been stopped.
        if (s > 0)
            T_INFO_vHandleSemaphore(s);
        else
            L_TASK_ExitIfStopped();
    }
}

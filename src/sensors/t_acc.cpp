/*
 * Runs the accessory task, a mailbox loop that keeps a name-sorted linked list of accessories: the
 * built-ins, plus every database item whose key begins with 'X'. The list is rebuilt from the
 * built-ins at init, on a language change and on a position reset, and the 'X' items are added at
 * run-system and on a position reset. Each entry's connected flag comes from the bus-status table
 * when it has a bus address, and otherwise from its own database item. The rebuilds, the scan, the
 * status refresh and the inventory view's drawing all hold s_listLock, because the view task walks
 * the list while this task replaces it. Entering the diagnostic state at run-system saves "SVAC"
 * and sets it TRUE, and shutdown restores it and powers the accessories off.
 */
#include "sensors/t_acc.h"

#include <ctype.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/h_accpower.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_acc_internal.h"
#include "ui/u_info_layers.h"

namespace tacc {
// Indexed by bus address; slot 0 is never read, because entries with unitID 0 take the database
// route in UpdateEntry.
U32 s_unit_status[UNIT_STATUS_COUNT] = {};
namespace {
AccTask s_acc;
} // namespace
AccTask& State() { return s_acc; }
} // namespace tacc

using tacc::s_acc;

namespace {

// Heap nodes in name order for the current language; FreeList releases the old list whenever it is
// replaced.
SUPPORTED_ACCESSORY* s_SupportedAccessoryList = nullptr;
// The view task walks the list while the accessory task may rebuild it.
std::mutex s_listLock;

// Narrow names are compared on their first 30 characters only; Unicode languages pass 60 to the
// wide compare instead.
constexpr U32 kAsciiCompareLength = 30;
constexpr U32 kWideCompareLength = 60;
// In a Unicode language only the first three built-ins (temperature, speed, GPS) are listed.
constexpr U32 kWideBuiltIns = 3;
constexpr U32 kStateFourCharId = 5; // "GPSC": the GPS with a heading sensor

struct BuiltIn {
    const ARRAY_OF_STRING_PTRS* name;
    FOURCHARID id;
};
const BuiltIn sArrayAccessory[] = {{&Temperature, FCID_ITMP},
                                   {&Speed, FCID_ISTW},
                                   {&GPS, FCID_IPFI},
                                   {&Bluetooth_Remote, FCID_IBTR},
                                   {&Bluetooth_Remote_Dongle, FCID_IBTD}};

// Names are looked up in the current language each time, so the sort order and the display both
// follow a language change.
const char* EntryName(const SUPPORTED_ACCESSORY* a) { return (*a->pAccessoryName)[nCurrentLanguage()]; }

void FreeList(SUPPORTED_ACCESSORY* p)
{
    while (p != nullptr) {
        SUPPORTED_ACCESSORY* next = p->next;
        H_MEMORY_vFree(p);
        p = next;
    }
}

// Into the list by name; an entry whose name is already there is not taken.
void Insert(SUPPORTED_ACCESSORY** ppHead, const ARRAY_OF_STRING_PTRS* pName, FOURCHARID id, U8 unitID)
{
    const char* name = (*pName)[nCurrentLanguage()];
    // Walking a pointer-to-next lets a new head be inserted like any other node. Because the list
    // is sorted, an equal name is always met before the walk reaches the first greater name.
    SUPPORTED_ACCESSORY** at = ppHead;
    while (*at != nullptr) {
        const int c = T_ACC_nNameCompare(EntryName(*at), name);
        if (c == 0)
            return;
        if (c > 0)
            break;
        at = &(*at)->next;
    }
    // Zero-filled, so bConnected and bShowVer start FALSE.
    auto* e = static_cast<SUPPORTED_ACCESSORY*>(H_MEMORY_pvMalloc(sizeof(SUPPORTED_ACCESSORY)));
    memset(e, 0, sizeof *e);
    e->pAccessoryName = pName;
    e->FourCharId = id;
    e->unitID = unitID;
    e->next = *at;
    *at = e;
}

// The bus address in an announced key ("XX07" → 7): two decimal digits, 1 to 30.
U8 BusAddress(FOURCHARID id)
{
    // The key's third and fourth characters are taken from bits 16 to 31; e.g. "XX07" gives '0'
    // and '7'.
    const char c3 = (char)((id >> 16) & 0xFF), c4 = (char)((id >> 24) & 0xFF);
    if (!isdigit((unsigned char)c3) || !isdigit((unsigned char)c4))
        return tacc::NO_BUS_ADDRESS;
    // "00" and "31" to "99" give NO_BUS_ADDRESS. An announced key therefore never gets unitID 0
    // and is always judged by the bus-status table.
    const int n = (c3 - '0') * 10 + (c4 - '0');
    return n >= 1 && n < (int)tacc::UNIT_STATUS_COUNT ? (U8)n : tacc::NO_BUS_ADDRESS;
}

// TRUE only when the fetch succeeds and the database also marks the value valid.
BOOLEAN FetchValidU32(FOURCHARID id, U32* pValue)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, pValue, &valid, nullptr) && valid;
}

// A bus entry is connected when its status is online or gateway, and always in point-of-sale; an
// out-of-range address is never connected. Any other entry needs a valid value of its own item,
// and items without a rule below count as connected once that value is valid.
void UpdateEntry(SUPPORTED_ACCESSORY* a, SYSTEM_STATE eState)
{
    if (a->unitID != 0) {
        if (a->unitID == tacc::NO_BUS_ADDRESS)
            a->bConnected = FALSE;
        else if (eState == STATE_POINT_OF_SALE)
            a->bConnected = TRUE;
        else
            a->bConnected = tacc::s_unit_status[a->unitID] == CONNECT_ONLINE ||
                                    tacc::s_unit_status[a->unitID] == CONNECT_GATEWAY
                                ? TRUE
                                : FALSE;
        return;
    }
    DB_DATA_TYPE v;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetch(a->FourCharId, &v, &valid, nullptr) || !valid) {
        a->bConnected = FALSE;
        return;
    }
    switch (a->FourCharId) {
    case FCID_ISTW:
        if (v.fVal != 0.0f)
            a->bConnected = TRUE; // a still boat says nothing of the wheel
        break;
    case FCID_IRDR:
    case FCID_IBTR:
    case FCID_IBTD:
        a->bConnected = v.u32Val != 0 ? TRUE : FALSE;
        break;
    // With "GPSC" at state 5, this entry is turned into the heading-sensor GPS in place. The GPSC
    // case turns it back when GPSC reads 0 and "IPFI" holds fix 1 or 2, so one entry can switch
    // between the two names and items across refreshes.
    case FCID_IPFI: {
        U32 gpsc = 0;
        if (FetchValidU32(FCID_GPSC, &gpsc) && gpsc == kStateFourCharId) {
            a->pAccessoryName = &Heading_Sensor_GPS;
            a->FourCharId = FCID_GPSC;
            a->bConnected = TRUE;
        } else {
            a->bConnected = v.u32Val != 0 ? TRUE : FALSE;
        }
        break;
    }
    case FCID_GPSC: {
        U32 fix = 0;
        if (v.u32Val != 0) {
            a->bConnected = TRUE;
        } else if (FetchValidU32(FCID_IPFI, &fix) && (fix == 1 || fix == 2)) {
            a->pAccessoryName = &GPS;
            a->FourCharId = FCID_IPFI;
            a->bConnected = TRUE;
        } else {
            a->bConnected = FALSE;
        }
        break;
    }
    default:
        a->bConnected = TRUE;
        break;
    }
}

// The system state is read once per refresh and stays STATE_STARTUP if that read fails; callers
// hold s_listLock.
void UpdateConnectionStatus()
{
    SYSTEM_STATE eState = STATE_STARTUP;
    H_SYSSTATE_bFetch(&eState);
    for (SUPPORTED_ACCESSORY* a = s_SupportedAccessoryList; a != nullptr; a = a->next)
        UpdateEntry(a, eState);
}

// Drawing.
COLOR Col(U32 index) { return gCOLOR_pcolColorTable[index]; }
// Unicode languages use a single font for both plain and bold.
const FONT_DEF* Font17(bool bold)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        return arialuni_size17_font_def_ptr;
    return bold ? myriad_pro_bold_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}
S32 Width(const char* text, const FONT_DEF* f) { return (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(text), f); }
void Put(BITMAP* b, const char* text, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT at = {x, y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(text), &at, c, f);
}
void Line(BITMAP* b, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0}, e = {x1, y1};
    G_LINE_vDraw(b, c, &a, &e);
}

// A failed registration is fatal: the error is logged and the unit is reset.
void Subscribe(FOURCHARID id)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(id, M_ACCESSORY, TRUE, FALSE, FALSE)) {
        ERROR_error(__FILE__, __LINE__, "T_ACC: Database problem");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// bDiagnostic stays set after the first time, so a repeated run-system cannot overwrite the saved
// "SVAC" with the TRUE written here.
void HandleRunSystem()
{
    SYSTEM_STATE eState = STATE_STARTUP;
    if (H_SYSSTATE_bFetch(&eState) && eState == STATE_DIAGNOSTIC && !s_acc.bDiagnostic) {
        BOOLEAN svac = FALSE;
        H_DATABASE_bFetchBoolean(FCID_SVAC, &svac, nullptr, nullptr);
        s_acc.bSavedSvac = svac;
        s_acc.bDiagnostic = TRUE;
        H_DATABASE_bUpdateValueBoolean(FCID_SVAC, TRUE, P_NORMAL);
    }
    T_ACC_vFindAllSupportedAccessories();
}

// "SVAC" is restored only if diagnostic mode saved it; bShutDown then blocks later run-system and
// language messages.
void HandleShutdown()
{
    if (s_acc.bDiagnostic)
        H_DATABASE_bUpdateValueBoolean(FCID_SVAC, s_acc.bSavedSvac, P_NORMAL);
    H_ACCPOWER_vPowerOff();
    s_acc.bShutDown = TRUE;
}

} // namespace

// Frees the list under the lock so that no walker holds a node while it is freed.
void tacc::ResetState()
{
    std::lock_guard<std::mutex> g(s_listLock);
    FreeList(s_SupportedAccessoryList);
    s_SupportedAccessoryList = nullptr;
    s_acc = AccTask{};
    memset(s_unit_status, 0, sizeof s_unit_status);
}

// The narrow path copies each name into a zero-filled 31-byte buffer, so long names are cut at 30
// characters and always terminated. It upper-cases only the first letter, so "speed" and "Speed"
// compare equal, while "aB" sorts before "Ab" because 'B' precedes 'b'.
int T_ACC_nNameCompare(const char* pName1, const char* pName2)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        return (int)U_WSTRING_s32w_strncmp(pName1, pName2, kWideCompareLength);
    char a[kAsciiCompareLength + 1] = {}, b[kAsciiCompareLength + 1] = {};
    strncpy(a, pName1, kAsciiCompareLength);
    strncpy(b, pName2, kAsciiCompareLength);
    a[0] = (char)toupper((unsigned char)a[0]);
    b[0] = (char)toupper((unsigned char)b[0]);
    return strcmp(a, b);
}

// The new list is built without the lock and then swapped in under it, so the view never sees a
// half-built list. Announced accessories are dropped until the next scan.
void T_ACC_vInitSupportedAccessories(void)
{
    const U32 n = U_WSTRING_bIsUnicodeLanguage() ? kWideBuiltIns : sizeof sArrayAccessory / sizeof sArrayAccessory[0];
    SUPPORTED_ACCESSORY* list = nullptr;
    for (U32 i = 0; i < n; i++)
        Insert(&list, sArrayAccessory[i].name, sArrayAccessory[i].id, 0);
    std::lock_guard<std::mutex> g(s_listLock);
    FreeList(s_SupportedAccessoryList);
    s_SupportedAccessoryList = list;
}

// Insert rejects names already listed, so repeated scans add only new accessories. The lock is
// released before the view task is signalled to redraw.
void T_ACC_vFindAllSupportedAccessories(void)
{
    {
        std::lock_guard<std::mutex> g(s_listLock);
        MULTI_FETCH_CONTROL_STRUCTURE ctl{};
        ctl.cMatch = 'X';
        while (H_DATABASE_bFetchNextBeginningWith(&ctl)) {
            // Items that have no name text are not listed.
            if (ctl.extras.ppcText == nullptr)
                continue;
            Insert(&s_SupportedAccessoryList, ctl.extras.ppcText, ctl.id, BusAddress(ctl.id));
        }
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

SUPPORTED_ACCESSORY* T_ACC_pGetAccoryList(void) { return s_SupportedAccessoryList; }

void T_ACC_vUpdateAccessoryStatus(void)
{
    std::lock_guard<std::mutex> g(s_listLock);
    UpdateConnectionStatus();
}

// Fixed pixel layout: a body 440 high, a 40-high title bar below it, and rows from y 411 upward
// every 38 pixels while y stays at or above 0. That gives 11 rows, from 411 down to 11, and any
// further entries are not drawn.
void T_ACC_vDrawInventoryView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const S32 x = (S32)T_INFO_u32XOrigin(), w = SCREEN_WIDTH - x;
    POINT page = {0, 0};
    G_BOX_vDrawFilled(pBitmap, Col(238), &page, SCREEN_WIDTH, SCREEN_HEIGHT);
    POINT body = {x, 0};
    G_BOX_vDrawFilled(pBitmap, Col(237), &body, (U32)w, 440);
    G_BOX_vDraw(pBitmap, Col(32), &body, (U32)w, 440);
    POINT bar = {x, 440};
    G_BOX_vDrawFilled(pBitmap, Col(238), &bar, (U32)w, 40);
    G_BOX_vDraw(pBitmap, Col(32), &bar, (U32)w, 40);
    Line(pBitmap, Col(236), x + 1, 478, SCREEN_WIDTH - 2, 478);
    Line(pBitmap, Col(239), x + 1, 441, SCREEN_WIDTH - 2, 441);

    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    const char* title = Accessory_Test[nCurrentLanguage()];
    const FONT_DEF* titleFont = wide ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr;
    Put(pBitmap, title, x + (w - Width(title, Font17(true))) / 2, 452, Col(35), titleFont);

    // The lock is held from the status refresh to the last row, so the task cannot free entries in
    // the middle of the walk.
    std::lock_guard<std::mutex> g(s_listLock);
    UpdateConnectionStatus();
    const char* connected = CONNECTED[nCurrentLanguage()];
    const char* unconnected = UNCONNECTED[nCurrentLanguage()];
    S32 y = 411;
    for (SUPPORTED_ACCESSORY* a = s_SupportedAccessoryList; a != nullptr && y >= 0; a = a->next, y -= 38) {
        const char* name = EntryName(a);
        Put(pBitmap, name, x + 12, y, Col(35), Font17(false));
        const char* state = a->bConnected ? connected : unconnected;
        const S32 sw = Width(state, Font17(true));
        Put(pBitmap, state, 788 - sw, y, a->bConnected ? Col(241) : Col(35), Font17(true));
        // A leader line joins the name to its right-aligned status at x 788, leaving 10 pixels of
        // space on each side, and is drawn only where a gap remains.
        const S32 from = x + 12 + Width(name, Font17(false)) + 10, to = 788 - sw - 10;
        if (to > from)
            Line(pBitmap, Col(236), from, y + 6, to, y + 6);
    }
    Line(pBitmap, Col(236), x + 1, 1, SCREEN_WIDTH - 2, 1);
    Line(pBitmap, Col(238), x + 1, 438, SCREEN_WIDTH - 2, 438);
}

// Subscribing to "SLNG" makes language changes arrive as new-data messages, and those rebuild the
// list in the new sort order.
void T_ACC_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_ACC_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TAUX, M_ACCESSORY, "Somebody else registered the Accessory Communications Task Maibox",
                            __FILE__, __LINE__);
    H_ACCPOWER_vPowerOn();
    L_MBOX_DefineSema(M_ACC_REPLY, SEMA_ACC_REPLY);
    DB_DATA_TYPE off = DB_DATA_U32(FALSE);
    const DB_ATTRIBUTES attr = {D_UNKNOWN, &Accessory_Test, DB_NEVER_EXPIRES};
    H_DATABASE_vReadOrSetDefault(FCID_SVAC, &off, P_NORMAL, &attr);
    U_VIEW_bRegisterLayer(T_ACC_vDrawInventoryView, DIAGNOSTIC_ACCESSORY_CATALOG, USED_BY_NONE, 0, FCID_SVAC, FALSE,
                          &Playback, &Simulation, nullptr);
    U_VIEW_bRegisterLayer(U_INFO_vDrawTrackChartViewLayer, INFO_ACCESSORY_LAYER, DIAGNOSTIC_ACCESSORY_CATALOG, 0, 0,
                          TRUE, nullptr, nullptr, nullptr);
    T_ACC_vInitSupportedAccessories();
    Subscribe(FCID_SLNG);
}

// A position reset rebuilds and rescans even after shutdown. Every message is released at the end,
// whatever its command.
void T_ACC_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        if (!s_acc.bShutDown)
            HandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        if (!s_acc.bShutDown && reinterpret_cast<MESSAGE_NEW_DATA*>(gm)->FourCharId == FCID_SLNG)
            T_ACC_vInitSupportedAccessories();
        break;
    case CMD_ID_RESET_POS:
        T_ACC_vInitSupportedAccessories();
        T_ACC_vFindAllSupportedAccessories();
        break;
    case CMD_ID_RUN_SYSTEM:
        if (!s_acc.bShutDown)
            HandleRunSystem();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

// Each wake drains the whole mailbox; whether the task must stop is checked once per wake, before
// the drain.
void T_ACC_vMain(void)
{
    T_ACC_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_ACC);
        L_TASK_ExitIfStopped();
        while (MsgHeader* m = L_MBOX_Receive(M_ACCESSORY))
            T_ACC_vHandleMessage(m);
    }
}

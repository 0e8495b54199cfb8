/*
 * Keeps one modal picking list at a time, of the lakes of either lake list or of stored waypoints,
 * drawn centred on NAV_EDIT_LAYER and stepped with the cursor keys. Each setup builds a vector of
 * entry numbers (lake record indices, or waypoint slots sorted by name), and Open stores it with
 * the caller's callback in s_select, then registers the keys and the layer.
 * T_NAV_SELECT_bHandleKey moves the highlight or, on east or exit, closes the list and passes the
 * chosen entry number to the callback. The menu task, the key handler and the drawer share
 * s_select under s_mutex, and callbacks run only after the lock is released.
 */
#include "navscreens/t_nav_select.h"

#include <algorithm>
#include <mutex>
#include <string.h>
#include <string>
#include <vector>

#include "chart/u_chart_lakelist.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "geo/nv_calc.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"

namespace {

// A closed list is the value-initialised state that T_NAV_SELECT_vClose writes back; entries maps
// a shown row to its record index or waypoint slot, and each setup sets just one of the two
// callbacks.
struct SelectState {
    NAV_SELECT_LIST list;
    NAV_SELECT_INDEX pfnIndex;
    NAV_SELECT_SIGNED_INDEX pfnSigned;
    std::vector<U32> entries;
};
// The menu task opens a list, the navigation task takes its keys.
std::mutex s_mutex;
SelectState s_select;

// The state is stored under the lock before keys and layer are registered, so the drawer and key
// handler never see a half-set list; the layer goes into the view read from FCID_CVEW.
void Open(NAV_SELECT_KIND kind, const ARRAY_OF_STRING_PTRS* pTitle, std::vector<U32> entries,
          NAV_SELECT_INDEX pfnIndex, NAV_SELECT_SIGNED_INDEX pfnSigned)
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_select.list = NAV_SELECT_LIST{kind, pTitle, (U32)entries.size(), 0};
        s_select.entries = std::move(entries);
        s_select.pfnIndex = pfnIndex;
        s_select.pfnSigned = pfnSigned;
    }
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR | KEY_EXIT, KEY_DOWN, TRUE, FALSE, CURSOR_4, REGISTER_DIALOG_BOX);
    S32 view = -1;
    H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr);
    U_VIEW_bRegisterLayer(T_NAV_SELECT_vDraw, NAV_EDIT_LAYER, (LAYER_ID)view, 0, 0, TRUE, nullptr, nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Ten rows plus a title row and a 12-pixel margin: 26 * 11 + 12 = 298 pixels high.
constexpr S32 kListW = 420, kRowH = 26, kRows = 10, kListH = kRowH * (kRows + 1) + 12;

const FONT_DEF* Font(void)
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

// The text of one row; the caller holds s_mutex.
std::string RowText(U32 row)
{
    // A lake with no name shows as an empty row; the waypoint buffer is zero-filled and two bytes
    // longer than sName.
    const U32 n = s_select.entries[row];
    switch (s_select.list.eKind) {
    case NAV_SELECT_LAKES:
    case NAV_SELECT_GMQ_LAKES: {
        const char* name = U_CHART_GENERIC_pcLakeListGetName(n, s_select.list.eKind == NAV_SELECT_LAKES ? 0 : 1);
        return name != nullptr ? name : "";
    }
    case NAV_SELECT_WAYPOINTS: {
        char name[sizeof(WAYPOINT::sName) + 2] = {};
        T_NAV_vCopyWaypointName(n, name, sizeof name);
        return name;
    }
    default:
        return "";
    }
}

std::vector<U32> Sequence(U32 n)
{
    // The identity mapping, e.g. n = 3 gives {0, 1, 2}: lake rows are in record order.
    std::vector<U32> v(n);
    for (U32 i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

} // namespace

BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(NAV_SELECT_INDEX pfnSelected, BOOLEAN, const ARRAY_OF_STRING_PTRS* pTitle)
{
    // An empty lake list or a missing callback opens nothing; the unnamed BOOLEAN is not used.
    const U32 n = U_CHART_GENERIC_nLakeListGetNumberOfRecords(0);
    if (n == 0 || pfnSelected == nullptr)
        return FALSE;
    Open(NAV_SELECT_LAKES, pTitle, Sequence(n), pfnSelected, nullptr);
    return TRUE;
}

BOOLEAN T_NAV_EDIT_bSelectGmqLakeListSetup(NAV_SELECT_SIGNED_INDEX pfnSelected, BOOLEAN,
                                           const ARRAY_OF_STRING_PTRS* pTitle)
{
    const U32 n = U_CHART_GENERIC_nLakeListGetNumberOfRecords(1);
    if (n == 0 || pfnSelected == nullptr)
        return FALSE;
    Open(NAV_SELECT_GMQ_LAKES, pTitle, Sequence(n), nullptr, pfnSelected);
    return TRUE;
}

BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(NAV_SELECT_INDEX pfnSelected, BOOLEAN, const ARRAY_OF_STRING_PTRS* pTitle,
                                        U32)
{
    if (pfnSelected == nullptr)
        return FALSE;
    struct Entry {
        U32 slot;
        char name[sizeof(WAYPOINT::sName)];
    };
    std::vector<Entry> found;
    {
        // Names are copied under RES_NAV_DATA so the sort runs on a snapshot; only slots up to the
        // highest used one and below NAV_MAX_WAYPOINTS are looked at, and only stored or MOB
        // waypoints are kept.
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        const S32 top = (S32)T_NAV_TWR_u16GetMaxUsedWaypoint();
        for (S32 i = 0; i <= top && i < (S32)NAV_MAX_WAYPOINTS; ++i) {
            const WAYPOINT* w = T_NAV_pGetWaypoint((U32)i);
            if (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB)
                continue;
            Entry e = {(U32)i, {}};
            memcpy(e.name, w->sName, sizeof e.name);
            found.push_back(e);
        }
    }
    if (found.empty())
        return FALSE;
    // memcmp over all name bytes orders by raw byte value, and the stable sort keeps equal names
    // in slot order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry& a, const Entry& b) { return memcmp(a.name, b.name, sizeof a.name) < 0; });
    std::vector<U32> slots;
    for (const Entry& e : found)
        slots.push_back(e.slot);
    Open(NAV_SELECT_WAYPOINTS, pTitle, std::move(slots), pfnSelected, nullptr);
    return TRUE;
}

BOOLEAN T_NAV_vCopyLakeListPoint(U32 nIndex, POINT* pptMM, S32* ps32Scale)
{
    // Only the first lake list is read; the scale is written only when the record is valid and its
    // position converts to map metres.
    if (pptMM == nullptr || ps32Scale == nullptr || !U_CHART_GENERIC_bLakeListIsRecordValid(nIndex, 0))
        return FALSE;
    const POSITION pos = {U_CHART_GENERIC_dLakeListGetLatitude(nIndex), U_CHART_GENERIC_dLakeListGetLongitude(nIndex)};
    if (!NV_bSucceeded(nv_DegrToMeter(&pos, pptMM)))
        return FALSE;
    *ps32Scale = U_CHART_GENERIC_s32LakeListGetChartScale(nIndex);
    return TRUE;
}

void T_NAV_SELECT_vClose(void)
{
    bool wasOpen;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        wasOpen = s_select.list.eKind != NAV_SELECT_NONE;
        s_select = SelectState{};
    }
    // Keys and layer are released only when a list was open, so a repeated close changes nothing
    // outside s_mutex.
    if (wasOpen) {
        U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_CURSOR | KEY_EXIT);
        U_VIEW_bUnRegisterLayer(NAV_EDIT_LAYER);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    }
}

// Returns FALSE only when no list is open; while one is, every key, key-up included, is taken, and
// keys other than north, south, east and exit are taken without a click.
BOOLEAN T_NAV_SELECT_bHandleKey(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr)
        return FALSE;
    NAV_SELECT_INDEX pfnIndex = nullptr;
    NAV_SELECT_SIGNED_INDEX pfnSigned = nullptr;
    U32 chosen = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        NAV_SELECT_LIST& l = s_select.list;
        if (l.eKind == NAV_SELECT_NONE)
            return FALSE;
        if (pKey->state != KEY_DOWN)
            return TRUE;
        if (pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_NORTH) {
            if (l.u32Highlight > 0)
                --l.u32Highlight;
        } else if (pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_SOUTH) {
            if (l.u32Highlight + 1 < l.u32Count)
                ++l.u32Highlight;
        } else if (pKey->key == KEY_CURSOR && pKey->cursor == CURSOR_EAST && l.u32Highlight < s_select.entries.size()) {
            chosen = s_select.entries[l.u32Highlight];
            pfnIndex = s_select.pfnIndex;
            pfnSigned = s_select.pfnSigned;
        } else if (pKey->key != KEY_EXIT) {
            return TRUE;
        }
    }
    // The list closes before the callback runs, and the callback is called outside s_mutex, so it
    // may open a new list without deadlocking on the non-recursive mutex.
    if (pKey->key == KEY_EXIT || pfnIndex != nullptr || pfnSigned != nullptr) {
        T_NAV_SELECT_vClose();
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        if (pfnIndex != nullptr)
            pfnIndex(chosen);
        else if (pfnSigned != nullptr)
            pfnSigned((S32)chosen);
        return TRUE;
    }
    // North at the first row or south at the last still clicks and redraws, with the highlight
    // unchanged.
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

NAV_SELECT_LIST T_NAV_SELECT_GetList(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_select.list;
}

U32 T_NAV_SELECT_u32EntryIndex(U32 u32Row)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // 0xFFFFFFFF marks a row past the end, including when no list is open.
    return u32Row < s_select.entries.size() ? s_select.entries[u32Row] : 0xFFFFFFFFu;
}

void T_NAV_SELECT_vDraw(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    if (pBitmap == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_mutex);
    const NAV_SELECT_LIST& l = s_select.list;
    if (l.eKind == NAV_SELECT_NONE)
        return;
    const COLOR ground = gCOLOR_pcolColorTable[128], frame = gCOLOR_pcolColorTable[131];
    const COLOR text = gCOLOR_pcolColorTable[131], mark = gCOLOR_pcolColorTable[34];
    // Centred on an 800 x 480 screen: the corner is (190, 91).
    POINT corner = {(800 - kListW) / 2, (480 - kListH) / 2};
    G_BOX_vDrawFilled(pBitmap, frame, &corner, kListW, kListH);
    POINT inner = {corner.x + 2, corner.y + 2};
    G_BOX_vDrawFilled(pBitmap, ground, &inner, kListW - 4, kListH - 4);
    const FONT_DEF* font = Font();
    // Title on the top row, then the rows with the highlighted one kept in view.
    S32 top = corner.y + kListH - 6 - kRowH;
    if (l.pTitle != nullptr) {
        POINT at = {corner.x + 10, top + 5};
        G_STRING_vPut(pBitmap, text, &at, font, reinterpret_cast<const BYTE*>((*l.pTitle)[nCurrentLanguage()]));
    }
    // The highlight is kept on the last shown row once it passes the first ten: highlight 12 shows
    // rows 3 to 12.
    const U32 first = l.u32Highlight >= (U32)kRows ? l.u32Highlight - (U32)kRows + 1 : 0;
    for (U32 r = first; r < l.u32Count && r < first + (U32)kRows && r < s_select.entries.size(); ++r) {
        const S32 y = top - (S32)(r - first + 1) * kRowH;
        if (r == l.u32Highlight) {
            POINT hl = {corner.x + 6, y};
            G_BOX_vDrawFilled(pBitmap, mark, &hl, kListW - 12, kRowH);
        }
        POINT at = {corner.x + 16, y + 5};
        const std::string t = RowText(r);
        G_STRING_vPut(pBitmap, text, &at, font, reinterpret_cast<const BYTE*>(t.c_str()));
    }
}

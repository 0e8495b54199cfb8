// Waypoint forms: opening them, checking what was typed, writing the store.
// Name fields follow one rule everywhere: a fixed 12-byte field of whole
// characters, always ended (11 bytes + 0, or 5 16-bit units + a 16-bit 0;
// a name led by a waypoint-type code keeps 4 characters after it).
#include "wpmanager/t_nav_group_wpt.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "platform/p_ids.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_seticon.h"
#include "wpmanager/t_nav_group_settings.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

constexpr U32 kNameBytes = sizeof(WAYPOINT::sName);
constexpr U32 kTextBytes = 64; // a position text, 16-bit in the Unicode languages
constexpr S32 kMaxCounter = 999;
constexpr S32 kWindowWidth = 410;
constexpr S32 kEditHeight = 457;
constexpr S32 kSaveAsHeight = 148;
constexpr U32 kKeysAll = 0xFFEF;
constexpr U16 kTypeNone = 0xFDFF;

enum Field : U32 { F_NAME, F_CATEGORY, F_ICON, F_VISIBILITY, F_LAT, F_LON, F_SAVE, F_END, F_COUNT };

// The icon lists of the icon field: every icon in order, with place 71 (not
// a choice) holding icon 0; and the man-overboard icon alone.
const U8* DefaultIcons()
{
    static U8 list[NAV_ICON_COUNT];
    static const bool filled = [] {
        for (U32 i = 0; i < NAV_ICON_COUNT; i++)
            list[i] = (U8)i;
        list[ROVEO_STAYFIX_ICON] = 0;
        return true;
    }();
    (void)filled;
    return list;
}
const U8 kMobIcons[1] = {MOB_ICON};

const ARRAY_OF_STRING_PTRS* const kVisibilityList[2] = {&Hidden, &Visible};

const ARRAY_OF_STRING_PTRS* const* CategoryList()
{
    static const ARRAY_OF_STRING_PTRS* list[ICONCATEGORY_COUNT];
    for (U32 i = 0; i < ICONCATEGORY_COUNT; i++)
        list[i] = T_NAV_GROUP_pIconCategoryName((ICONCATEGORY_MENU)i);
    return list;
}

// The forms' statics: one record and one window of each kind, kept between
// openings.
struct WptForms {
    WAYPOINT rec;
    char name[24];
    char lat[kTextBytes];
    char lon[kTextBytes];
    char originLat[kTextBytes]; // s_strOriginWpLat: the texts as first shown
    char originLon[kTextBytes];
    char latMask[16] = "S 79 59 999 ";
    char lonMask[16] = "W 199 59 999 ";
    S32 format = F_DD_MM_MMM;
    char nameMask[16] = "CCCCCCCCCCC";
    U8 category, icon, visibility;
    char footer[96];
    const char* footerLines[2];
    EDIT_FIELD newFields[F_COUNT];
    EDIT_FIELD editFields[F_COUNT];
    EDIT_FIELD saveAsFields[3];
    POPUP_EDIT_WINDOW newWin, editWin, saveAsWin;
};
WptForms s_f;

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }
bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }
bool TypeCodeLanguage()
{
    const unsigned l = nCurrentLanguage();
    return Wide() && (l == LANGUAGE_KOREAN || l == LANGUAGE_CHINESE_SIMPLIFIED || l == LANGUAGE_CHINESE_TRADITIONAL);
}
T_NAV_GROUP_PAGE& Page() { return *T_NAV_GROUP_pPage(); }

bool IsWaypointStatus(U8 st) { return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB; }
// The stored waypoint of an item id, or NULL for any other id or slot.
const WAYPOINT* Stored(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_WAYPOINT)
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    return w != nullptr && IsWaypointStatus(w->u8Status) ? w : nullptr;
}

U16 Unit(const char* s, U32 i) { return (U16)(((U8)s[2 * i] << 8) | (U8)s[2 * i + 1]); }

// Removes trailing spaces, never the first character.
void TrimTrailingSpaces(char* s, U32 cap)
{
    if (Wide()) {
        U32 n = 0;
        while (2 * n + 1 < cap && Unit(s, n) != 0)
            n++;
        while (n > 1 && Unit(s, n - 1) == 0x0020) {
            n--;
            s[2 * n] = s[2 * n + 1] = 0;
        }
        return;
    }
    U32 n = (U32)strnlen(s, cap);
    while (n > 1 && s[n - 1] == ' ')
        s[--n] = 0;
}

bool IsSingleSpace(const char* s)
{
    return Wide() ? Unit(s, 0) == 0x0020 && Unit(s, 1) == 0 : s[0] == ' ' && s[1] == 0;
}

// A name into a record field: whole characters, always ended (at most 11
// bytes, or 5 16-bit units; srcMax bounds a source that need not be ended).
void PutName(char* dst, const char* src, U32 srcMax)
{
    memset(dst, 0, kNameBytes);
    if (Wide()) {
        for (U32 i = 0; i + 1 < kNameBytes / 2 && 2 * i + 1 < srcMax && Unit(src, i) != 0; i++) {
            dst[2 * i] = src[2 * i];
            dst[2 * i + 1] = src[2 * i + 1];
        }
        return;
    }
    for (U32 i = 0; i + 1 < kNameBytes && i < srcMax && src[i] != 0; i++)
        dst[i] = src[i];
}

bool NamesEqual(const char* a, const char* b)
{
    char x[kNameBytes], y[kNameBytes];
    PutName(x, a, kNameBytes);
    PutName(y, b, kNameBytes);
    return memcmp(x, y, kNameBytes) == 0;
}

S32 FetchS32Or(FOURCHARID id, S32 dflt)
{
    S32 v = dflt;
    return H_DATABASE_bFetchS32(id, &v, nullptr, nullptr) ? v : dflt;
}

S32 Swid() { return FetchS32Or(FCID_SWID, 0); }

void WriteCounter(S32 n)
{
    H_DATABASE_bUpdateEverythingS32(FCID_SWID, n, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// The next counter value, or -1 once it would pass 999. Records the value
// before it for EXIT to put back.
S32 NextCounter()
{
    S32 n = T_NAV_s32GetMaxWayPointCounter();
    if (n < 0)
        n = 0;
    if (n >= kMaxCounter)
        return -1;
    T_NAV_GROUP_pEditState()->s32OldWaypointCount2Name = n;
    WriteCounter(n + 1);
    return n + 1;
}

// ---- field set-up ----

void SetNameField(EDIT_FIELD* f)
{
    if (TypeCodeLanguage()) {
        f->type = EDIT_TYPE_MIXED_CHAR;
        strcpy(s_f.nameMask, "MUUUU"); // the type code and 4 characters
    } else if (Wide()) {
        f->type = EDIT_TYPE_CHAR_U;
        strcpy(s_f.nameMask, "UUUUU");
    } else {
        f->type = EDIT_TYPE_CHAR;
        strcpy(s_f.nameMask, "CCCCCCCCCCC");
    }
    f->string_len = Wide() ? 5 : 11;
    f->candidate_mask = s_f.nameMask;
    f->value_string = s_f.name;
    memset(s_f.name, 0, sizeof s_f.name);
}

// Latitude and longitude masks by "SIPF" 5, 6, 7; any other value keeps
// the masks of the previous opening.
void SetMasks()
{
    static const char* const kLat[3] = {"S 79 99999 ", "S 79 59 999 ", "S 79 59 99 "};
    static const char* const kLon[3] = {"W 199 99999 ", "W 199 59 999 ", "W 199 59 99 "};
    const S32 fmt = FetchS32Or(FCID_SIPF, -1);
    if (fmt < (S32)F_DD_DDDDD || fmt > (S32)F_DD_MM_SS)
        return;
    s_f.format = fmt;
    snprintf(s_f.latMask, sizeof s_f.latMask, "%s", kLat[fmt - F_DD_DDDDD]);
    snprintf(s_f.lonMask, sizeof s_f.lonMask, "%s", kLon[fmt - F_DD_DDDDD]);
}

// Latitude and longitude fields: type by language, masks by the format.
void SetPositionKinds(EDIT_FIELD* fields)
{
    const GROUP_MGR_EDIT_TYPE t = Wide() ? EDIT_TYPE_CHAR_U : EDIT_TYPE_CHAR;
    EDIT_FIELD& la = fields[F_LAT];
    EDIT_FIELD& lo = fields[F_LON];
    la.type = lo.type = t;
    la.value_string = s_f.lat;
    lo.value_string = s_f.lon;
    la.candidate_mask = s_f.latMask;
    lo.candidate_mask = s_f.lonMask;
}

// The position texts of a map point, also kept as the texts first shown.
void SetPositionFields(EDIT_FIELD* fields, POINT pt)
{
    POSITION pos{};
    nv_MeterToDegr(&pt, &pos);
    memset(s_f.lat, 0, sizeof s_f.lat);
    memset(s_f.lon, 0, sizeof s_f.lon);
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, s_f.lat, (NAV_FORMAT_ENUM)s_f.format, nCurrentLanguage(), IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, s_f.lon, (NAV_FORMAT_ENUM)s_f.format, nCurrentLanguage(), IPS_SPACE);
    memcpy(s_f.originLat, s_f.lat, sizeof s_f.lat);
    memcpy(s_f.originLon, s_f.lon, sizeof s_f.lon);
    SetPositionKinds(fields);
    fields[F_LAT].string_len = (U16)T_NAV_GROUP_TEXT_u32Chars(s_f.lat);
    fields[F_LON].string_len = (U16)T_NAV_GROUP_TEXT_u32Chars(s_f.lon);
}

void ClearPositionFields(EDIT_FIELD* fields)
{
    memset(s_f.lat, 0, sizeof s_f.lat);
    memset(s_f.lon, 0, sizeof s_f.lon);
    memset(s_f.originLat, 0, sizeof s_f.originLat);
    memset(s_f.originLon, 0, sizeof s_f.originLon);
    fields[F_LAT].string_len = fields[F_LON].string_len = 0;
}

// Icon field on the default list at the icon's first place (0 when absent),
// or, for an existing man-overboard icon, on the man-overboard list.
void SetIconField(EDIT_FIELD* fields, U32 icon, bool mobList)
{
    EDIT_FIELD& f = fields[F_ICON];
    s_f.category = 0;
    if (mobList && icon == MOB_ICON) {
        f.pDisplayList = kMobIcons;
        f.nDisplayList = 1;
        s_f.icon = 0;
        return;
    }
    f.pDisplayList = DefaultIcons();
    f.nDisplayList = (U16)NAV_ICON_COUNT;
    s_f.icon = 0;
    for (U32 i = 0; i < NAV_ICON_COUNT; i++)
        if (DefaultIcons()[i] == icon) {
            s_f.icon = (U8)i;
            break;
        }
}

void SetFooter(U32 u32DateTime)
{
    char time[64] = {0}, date[64] = {0};
    T_NAV_GROUP_TEXT_vClear(s_f.footer, sizeof s_f.footer);
    T_INFO_vFormatTime(u32DateTime, TRUE, TRUE, time, date, nullptr);
    T_NAV_GROUP_TEXT_vAppend(s_f.footer, sizeof s_f.footer, T_NAV_GROUP_TEXT_pc(&Created));
    T_NAV_GROUP_TEXT_vAppendSep(s_f.footer, sizeof s_f.footer, ": ");
    T_NAV_GROUP_TEXT_vAppend(s_f.footer, sizeof s_f.footer, time);
    T_NAV_GROUP_TEXT_vAppendSep(s_f.footer, sizeof s_f.footer, " ");
    T_NAV_GROUP_TEXT_vAppend(s_f.footer, sizeof s_f.footer, date);
    s_f.footerLines[0] = s_f.footer;
    s_f.footerLines[1] = nullptr;
}

void InitWaypointFields(EDIT_FIELD* f)
{
    memset(f, 0, sizeof(EDIT_FIELD) * F_COUNT);
    f[F_NAME].name = &Wpm_Name;
    f[F_CATEGORY].name = &Icon_Category;
    f[F_CATEGORY].type = EDIT_TYPE_STRING_LIST;
    f[F_CATEGORY].string_len = 1;
    f[F_CATEGORY].value_string = reinterpret_cast<char*>(&s_f.category);
    f[F_CATEGORY].pDisplayList = CategoryList();
    f[F_CATEGORY].nDisplayList = (U16)ICONCATEGORY_COUNT;
    f[F_CATEGORY].pHookDataFunc = T_NAV_GROUP_vEditIconCategoryChange;
    f[F_ICON].name = &Wpm_Icon;
    f[F_ICON].type = EDIT_TYPE_ICON_ARRAY;
    f[F_ICON].string_len = 1;
    f[F_ICON].value_string = reinterpret_cast<char*>(&s_f.icon);
    f[F_VISIBILITY].name = &Wpm_Visibility;
    f[F_VISIBILITY].type = EDIT_TYPE_STRING_LIST;
    f[F_VISIBILITY].string_len = 1;
    f[F_VISIBILITY].value_string = reinterpret_cast<char*>(&s_f.visibility);
    f[F_VISIBILITY].pDisplayList = kVisibilityList;
    f[F_VISIBILITY].nDisplayList = 2;
    f[F_LAT].name = &Latitude;
    f[F_LAT].string_len = 31;
    f[F_LON].name = &Longitude;
    f[F_LON].string_len = 31;
    f[F_SAVE].name = &Save;
    f[F_SAVE].type = EDIT_TYPE_SAVE;
    for (U32 i = 0; i < F_COUNT; i++)
        f[i].highlight = -1;
    f[F_NAME].highlight = 0;
}

void InitWindow(POPUP_EDIT_WINDOW* w, const ARRAY_OF_STRING_PTRS* title, EDIT_FIELD* fields, S32 height, U16 index)
{
    memset(w, 0, sizeof *w);
    w->parent.strTitle = title;
    w->parent.nWidth = kWindowWidth;
    w->parent.nHeight = height;
    w->parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(kWindowWidth, height);
    w->pEditFields = fields;
    w->pData = &s_f.rec;
    w->u32Index = index;
}

// The edit form for a waypoint slot: "Edit Waypoint" over its stored values.
// FALSE (note, refused click) for a waypoint of the active route.
bool PrepareEdit(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) == ITEM_WAYPOINT && T_NAV_bWaypointInCurrentRoute(id)) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        Click(false);
        return false;
    }
    EDIT_FIELD* f = s_f.editFields;
    InitWaypointFields(f);
    SetMasks();
    SetNameField(&f[F_NAME]);
    memset(&s_f.rec, 0, sizeof s_f.rec);
    SetIconField(f, 0, false);
    s_f.visibility = 1;
    SetPositionKinds(f);
    ClearPositionFields(f); // a missing waypoint shows no position
    InitWindow(&s_f.editWin, &Edit_Waypoint, f, kEditHeight, id);
    if (const WAYPOINT* w = Stored(id)) {
        s_f.rec.pt = w->pt;
        s_f.rec.u8Status = w->u8Status;
        // The lock goes with the record, so a rename saves in place.
        s_f.rec.bWpNotShared = w->bWpNotShared;
        PutName(s_f.name, w->sName, kNameBytes);
        SetIconField(f, w->u8Icon, true);
        s_f.visibility = w->bHide ? 0 : 1;
        SetPositionFields(f, w->pt);
        const BOOLEAN mob = w->u8Status == WPT_STATUS_MOB ? TRUE : FALSE;
        for (U32 i = F_CATEGORY; i <= F_LON; i++)
            f[i].bDisabled = mob;
        SetFooter(w->u32DateTime);
        s_f.editWin.parent.ppStrFooter = s_f.footerLines;
    }
    return true;
}

void DestroyDialog(POPUP_WINDOW*) { T_NAV_GROUP_vExitDialog(); }

// A form over the chart: every key to the navigation task at dialog rank,
// the form drawn over every view.
void OpenStandAlone(POPUP_EDIT_WINDOW* w)
{
    w->parent.pDestoryFunc = DestroyDialog;
    w->bOutside = TRUE;
    T_NAV_GROUP_vOpenEditWindow(w);
    U_KEYBOARD_bRegisterKeys(M_NAV, kKeysAll, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vWaypointSettingsRender, NAV_GROUP_MAIN_LAYER, (LAYER_ID)-1, 0, 0, TRUE, nullptr, nullptr, nullptr);
    Page().eInputState = STATE_ITEM_LIST;
    Page().eMode = MODE_WAYPOINTSETTINGS;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    Click(true);
}

// The directory a new record goes into: the current one, or the root when
// the form was opened away from the page.
U16 LinkTarget(U16 dir) { return dir != NAV_ID_NONE ? dir : T_NAV_GROUP_DATA_nGetRootGroup(); }

void ReEnter(U16 dir, U16 highlight)
{
    if (dir != NAV_ID_NONE)
        T_NAV_GROUP_bEnterDirectory(dir, highlight);
}

// A new record from the form's record (status 1, or 3 for man overboard).
WAYPOINT NewRecord(const WAYPOINT& rec)
{
    WAYPOINT w;
    memset(&w, 0, sizeof w);
    w.u8Status = rec.u8Status == WPT_STATUS_MOB ? WPT_STATUS_MOB : WPT_STATUS_STORED;
    w.bHide = rec.bHide;
    w.bWpNotShared = rec.bWpNotShared;
    w.u8Icon = rec.u8Icon;
    w.u16Depth = rec.u16Depth;
    w.u32DateTime = rec.u32DateTime;
    w.pt = rec.pt;
    PutName(w.sName, rec.sName, kNameBytes);
    return w;
}

// A refusal other than a full store has had the store's own note.
U16 AddNew(const WAYPOINT& w)
{
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    NAV_ADD_RESULT added = NAV_ADD_INVALID;
    const U16 slot = T_NAV_u16WaypointAddResult(&w, FALSE, &added);
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
    if (slot == NAV_ID_NONE && added == NAV_ADD_FULL)
        T_NAV_vSetNavUIError(&No_Waypoints);
    return slot;
}

// Links a waypoint just added into the directory. An equal waypoint the
// group holds already is enough (the new one goes with the next
// collection, as before); any other refusal would leave one no group or
// route names, swept away by the next start: it is taken back (the store's
// note says why) and false returned.
bool LinkNew(U16 dir, U16 slot)
{
    const U16 target = LinkTarget(dir);
    if (T_NAV_GROUP_DATA_bAddLink(target, slot) || T_NAV_bHasSameContentLinkInTargetGroup(target, slot))
        return true;
    T_NAV_TWR_vTakeBackWaypointAdd(slot);
    return false;
}

// Name field text into the record's name, trimmed.
void TakeName(WAYPOINT* rec, const EDIT_FIELD& f)
{
    PutName(rec->sName, f.value_string, T_NAV_GROUP_EDIT_u32TextBytes(f.string_len));
    TrimTrailingSpaces(rec->sName, kNameBytes);
}

bool SameText(const char* a, const char* b)
{
    return Wide() ? U_WSTRING_s32w_strncmp(a, b, kTextBytes) == 0 : strncmp(a, b, kTextBytes) == 0;
}

} // namespace

// ---- default names ----

const char* T_NAV_GROUP_pGetDefaultWaypointName(void)
{
    static char s_name[20];
    NavLock lock;
    BOOLEAN ice = FALSE;
    const bool iceMode = H_DATABASE_bFetchBoolean(FCID_SICE, &ice, nullptr, nullptr) && ice;
    const S32 n = NextCounter();
    if (n < 0)
        return nullptr;
    snprintf(s_name, sizeof s_name, iceMode ? "IC%03d" : "WP%03d", (int)n);
    return s_name;
}

const char* T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE(void)
{
    static char s_name[20];
    NavLock lock;
    const S32 n = NextCounter();
    if (n < 0)
        return nullptr;
    memset(s_name, 0, sizeof s_name);
    snprintf(s_name, sizeof s_name, "%03d", (int)n);
    U_WSTRING_vReplaceNarrowWithWide(s_name, sizeof s_name);
    return s_name;
}

// ---- menu actions ----

void T_NAV_GROUP_vNewWaypoint(U32)
{
    NavLock lock;
    EDIT_FIELD* f = s_f.newFields;
    InitWaypointFields(f);
    SetNameField(&f[F_NAME]);
    memset(&s_f.rec, 0, sizeof s_f.rec);
    S32 lat = 0, lon = 0;
    BOOLEAN latValid = FALSE, lonValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &lat, &latValid, nullptr) || !latValid ||
        !H_DATABASE_bFetchS32(FCID_ILON, &lon, &lonValid, nullptr) || !lonValid) {
        T_NAV_vSetNavUIError(&Fix_Required);
        Click(false);
        return;
    }
    if (!T_NAV_vRoomForWptOrGroup(FALSE)) {
        T_NAV_vSetNavUIError(&No_Waypoints);
        Click(false);
        return;
    }
    s_f.rec.pt = POINT{lon, lat};
    SetMasks();
    // The boat's own position is kept exactly while its texts stay untouched.
    SetPositionFields(f, s_f.rec.pt);
    const char* name = Wide() ? T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE() : T_NAV_GROUP_pGetDefaultWaypointName();
    if (name == nullptr) {
        // The counter has reached 999: no name is left to give.
        T_NAV_vSetNavUIError(&No_Waypoints);
        Click(false);
        return;
    }
    if (TypeCodeLanguage()) {
        s_f.name[0] = (char)(kTypeNone >> 8);
        s_f.name[1] = (char)(kTypeNone & 0xFF);
        PutName(s_f.name + 2, name, 20);
        s_f.name[kNameBytes - 2] = s_f.name[kNameBytes - 1] = 0; // the type code and 4 characters
    } else {
        PutName(s_f.name, name, 20);
    }
    U32 now = 0;
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    s_f.rec.u32DateTime = now;
    SetFooter(now);
    U32 icon = 0;
    BOOLEAN iconValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SWDI, &icon, &iconValid, nullptr) || !iconValid)
        icon = 0;
    SetIconField(f, icon, false);
    s_f.visibility = 1;
    T_NAV_GROUP_EDIT_STATE* st = T_NAV_GROUP_pEditState();
    st->bNewWaypointCreated = TRUE;
    InitWindow(&s_f.newWin, &Create_New_Waypoint, f, kEditHeight, NAV_ID_NONE);
    s_f.newWin.parent.ppStrFooter = s_f.footerLines;
    s_f.newWin.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditDataWaypoint;
    s_f.newWin.pSaveFunc = T_NAV_GROUP_vSaveWaypoint;
    T_NAV_GROUP_vOpenEditWindow(&s_f.newWin);
    log_me("waypoint manager: new waypoint form, counter %d", (int)Swid());
}

void T_NAV_GROUP_vEditWaypoint(U32)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (T_NAV_GROUP_eItemKind(id) != ITEM_WAYPOINT) {
        Click(false);
        return;
    }
    if (!PrepareEdit(id))
        return;
    s_f.editWin.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditDataWaypoint;
    s_f.editWin.pSaveFunc = T_NAV_GROUP_vSaveWaypoint;
    T_NAV_GROUP_vOpenEditWindow(&s_f.editWin);
}

void T_NAV_GROUP_vSaveAsWaypoint(U32)
{
    NavLock lock;
    EDIT_FIELD* f = s_f.saveAsFields;
    memset(f, 0, sizeof s_f.saveAsFields);
    f[0].name = &Wpm_Name;
    f[0].highlight = 0;
    SetNameField(&f[0]);
    f[1].name = &Save;
    f[1].type = EDIT_TYPE_SAVE;
    f[1].highlight = -1;
    memset(&s_f.rec, 0, sizeof s_f.rec);
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (const WAYPOINT* w = Stored(id))
        PutName(s_f.name, w->sName, kNameBytes);
    InitWindow(&s_f.saveAsWin, &Save_as_Waypoint, f, kSaveAsHeight, id);
    s_f.saveAsWin.pUpdateDataFunc = T_NAV_GROUP_vUpdateSaveAsDataWaypoint;
    s_f.saveAsWin.pSaveFunc = T_NAV_GROUP_vWaypointSaveAs;
    T_NAV_GROUP_vOpenEditWindow(&s_f.saveAsWin);
}

// ---- the edit window's functions ----

BOOLEAN T_NAV_GROUP_vUpdateEditDataWaypoint(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr || pWindow->pEditFields == nullptr)
        return FALSE;
    WAYPOINT* rec = static_cast<WAYPOINT*>(pWindow->pData);
    const EDIT_FIELD* f = pWindow->pEditFields;
    TakeName(rec, f[F_NAME]);
    const U8* icons = static_cast<const U8*>(f[F_ICON].pDisplayList);
    const U8 place = (U8)f[F_ICON].value_string[0];
    rec->u8Icon = icons != nullptr && place < f[F_ICON].nDisplayList ? icons[place] : 0;
    rec->bHide = f[F_VISIBILITY].value_string[0] == 0 ? 1 : 0;
    if (IsSingleSpace(rec->sName))
        return FALSE;
    const char* lat = f[F_LAT].value_string;
    const char* lon = f[F_LON].value_string;
    if (SameText(lat, s_f.originLat) && SameText(lon, s_f.originLon))
        return TRUE;
    POSITION pos{};
    if (!U_NAV_bParsePosition(D_POSITION_LAT, lat, &pos.lat, F_DD_MM_MMM, nCurrentLanguage()) || pos.lat < -80.0 ||
        pos.lat > 80.0)
        return FALSE;
    if (!U_NAV_bParsePosition(D_POSITION_LON, lon, &pos.lon, F_DD_MM_MMM, nCurrentLanguage()) || pos.lon < -180.0 ||
        pos.lon > 180.0) {
        T_NAV_vSetNavUIError(&Invalid_Longitude);
        return FALSE;
    }
    nv_DegrToMeter(&pos, &rec->pt);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vSaveWaypoint(void* pData, U16 nIndex)
{
    NavLock lock;
    if (pData == nullptr)
        return FALSE;
    WAYPOINT* rec = static_cast<WAYPOINT*>(pData);
    // A refused save leaves the form open: the position texts as first shown
    // and the new name's counter stay for a second Save or a cancel.
    const U16 dir = Page().u16CurrentGroupID;
    if (nIndex == NAV_ID_NONE) {
        const U16 slot = AddNew(NewRecord(*rec));
        if (slot == NAV_ID_NONE || !LinkNew(dir, slot))
            return FALSE;
        T_NAV_GROUP_pEditState()->bNewWaypointCreated = FALSE;
        ReEnter(dir, slot);
    } else {
        const WAYPOINT* stored = Stored(nIndex);
        if (stored == nullptr)
            return FALSE;
        const WAYPOINT old = *stored;
        rec->u16Depth = old.u16Depth;
        rec->u32DateTime = old.u32DateTime;
        if (old.bWpNotShared != rec->bWpNotShared) {
            // A copy in the directory's sharing; the original stays wherever
            // else it is linked.
            // A copy whose link failed is taken back and the save refused:
            // the original stays as it was.
            const U16 slot = AddNew(NewRecord(*rec));
            if (slot == NAV_ID_NONE) {
                ReEnter(dir, slot);
                return FALSE;
            }
            if (T_NAV_GROUP_DATA_bAddLink(LinkTarget(dir), slot)) {
                T_NAV_GROUP_DATA_bRemoveLink(LinkTarget(dir), nIndex);
            } else if (!T_NAV_bHasSameContentLinkInTargetGroup(LinkTarget(dir), slot)) {
                T_NAV_TWR_vTakeBackWaypointAdd(slot);
                return FALSE;
            }
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
            ReEnter(dir, slot);
        } else {
            WAYPOINT w = old;
            w.pt = rec->pt;
            w.u8Icon = rec->u8Icon;
            w.bHide = rec->bHide;
            w.bWpNotShared = rec->bWpNotShared;
            PutName(w.sName, rec->sName, kNameBytes);
            // Refused by the store: the waypoint stays as flash holds it and
            // the form stays open.
            if (!T_NAV_vSaveWaypoint(nIndex, &w, FALSE, FALSE))
                return FALSE;
            ReEnter(dir, nIndex);
        }
    }
    memset(s_f.originLat, 0, sizeof s_f.originLat);
    memset(s_f.originLon, 0, sizeof s_f.originLon);
    Page().eInputState = STATE_ITEM_LIST;
    T_NAV_vActivateUpdateHideStatus();
    log_me("waypoint manager: waypoint form saved (%04X)", (unsigned)nIndex);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vUpdateSaveAsDataWaypoint(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr || pWindow->pEditFields == nullptr)
        return FALSE;
    WAYPOINT* rec = static_cast<WAYPOINT*>(pWindow->pData);
    const WAYPOINT* stored = Stored(pWindow->u32Index);
    if (stored == nullptr)
        return FALSE;
    TakeName(rec, pWindow->pEditFields[0]);
    if (IsSingleSpace(rec->sName))
        return FALSE;
    if (NamesEqual(rec->sName, stored->sName)) {
        T_NAV_vSetNavUIError(&Must_specify_new_name);
        return FALSE;
    }
    rec->u8Status = stored->u8Status == WPT_STATUS_MOB ? WPT_STATUS_MOB : WPT_STATUS_STORED;
    rec->bHide = stored->bHide;
    rec->bWpNotShared = stored->bWpNotShared;
    rec->u8Icon = stored->u8Icon;
    rec->u16Depth = stored->u16Depth;
    rec->u32DateTime = stored->u32DateTime;
    rec->pt = stored->pt;
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vWaypointSaveAs(void* pData, U16 nIndex)
{
    NavLock lock;
    const WAYPOINT* stored = Stored(nIndex);
    if (pData == nullptr || stored == nullptr)
        return FALSE;
    WAYPOINT w = *stored;
    PutName(w.sName, static_cast<const WAYPOINT*>(pData)->sName, kNameBytes);
    const U16 dir = Page().u16CurrentGroupID;
    NAV_ADD_RESULT added = NAV_ADD_INVALID;
    const U16 slot = T_NAV_u16WaypointAddResult(&w, FALSE, &added);
    Page().eInputState = STATE_ITEM_LIST;
    if (slot == NAV_ID_NONE) {
        if (added == NAV_ADD_FULL)
            T_NAV_vSetNavUIError(&No_Waypoints);
        ReEnter(dir, NAV_ID_NONE);
        return FALSE;
    }
    if (!LinkNew(dir, slot)) {
        ReEnter(dir, NAV_ID_NONE);
        return FALSE;
    }
    ReEnter(dir, slot);
    T_NAV_vActivateUpdateHideStatus();
    return TRUE;
}

// ---- from the chart ----

BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 nIndex)
{
    NavLock lock;
    if (!PrepareEdit(nIndex))
        return FALSE;
    // No directory is listed again after the save.
    Page().u16CurrentGroupID = NAV_ID_NONE;
    s_f.editWin.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditDataWaypoint;
    s_f.editWin.pSaveFunc = T_NAV_GROUP_vSaveWaypoint;
    OpenStandAlone(&s_f.editWin);
    return TRUE;
}

/*
 * Runs the waypoint manager's edit popup: opening it with a single focused field, reading the
 * cursor keys, drawing the window with its field rows, and the character editor for text fields. A
 * field's highlight carries the focus: -1 unfocused, 0 focused, 1 and up the cursor position
 * inside a text, which is when the character editor is up. Text values use the current language's
 * form: two bytes per character, high byte first, in a unicode language, else one byte. The key
 * handler and the save and cancel paths hold RES_NAV_DATA, and all of them share s_state with the
 * rest of the manager. Saving or cancelling also decides whether a new item's name counter is kept
 * or given back.
 */
#include "wpmanager/t_nav_group_edit.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_edit_icons.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_info_format.h"
#include "navscreens/t_nav_edit.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_icons.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// The shared edit state, handed out by T_NAV_GROUP_pEditState: the new-item flags with their old
// counters, bEditMenuChange (TRUE while the character editor is drawn), the mark flag and the
// search-by-icon-category selection.
T_NAV_GROUP_EDIT_STATE s_state;

// Heights in pixels of the title bar, one footer line, one field row and the character editor box;
// the icon index is the one icon-array stepping skips.
constexpr S32 kTitleH = 40;
constexpr S32 kFooterLineH = 39;
constexpr S32 kRowH = 54;
constexpr S32 kEditorH = 174;
constexpr U8 kMobIcon = 30;
// The type codes of the shared table; the editor skips the reserved one.
constexpr U16 kTypeFirst = WYPT_TYPE_FIRST, kTypeReserved = 0xFDD2, kTypeLast = WYPT_TYPE_LAST,
              kTypeNone = WYPT_TYPE_NONE;

// Every key answer ends in one of these clicks; the bad click also marks a refused or ended step.
void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }
U32 CharBytes() { return Wide() ? 2u : 1u; }

// ---- characters of a text in the current form ----

U16 CharAt(const char* s, U32 i)
{
    // Wide form: bytes 0x12 and 0x34 read as the character 0x1234; narrow form: one unsigned byte.
    if (Wide())
        return (U16)(((U8)s[2 * i] << 8) | (U8)s[2 * i + 1]);
    return (U8)s[i];
}

// Writes the high byte first in the wide form; the narrow form keeps only the low byte of c.
void SetCharAt(char* s, U32 i, U16 c)
{
    if (Wide()) {
        s[2 * i] = (char)(c >> 8);
        s[2 * i + 1] = (char)(c & 0xFF);
    } else {
        s[i] = (char)(c & 0xFF);
    }
}

// Characters before the end of the text, at most max.
U32 TextChars(const char* s, U32 max)
{
    // max bounds a buffer with no terminator: "AB" then a terminator gives 2, and an unterminated
    // text with max 5 gives 5.
    U32 n = 0;
    while (n < max && CharAt(s, n) != 0)
        n++;
    return n;
}

// The first character of a language text in the current form.
U16 FirstChar(const ARRAY_OF_STRING_PTRS& t)
{
    // A text that does not read as wide is taken byte by byte even in a unicode language.
    const char* s = T_NAV_GROUP_TEXT_pc(&t);
    if (Wide() && U_WSTRING_bReadsAsWide(s))
        return CharAt(s, 0);
    return (U8)s[0];
}

// Entry 0 of the text array, which T_NAV_GROUP_pEditorHeading compares with fixed English labels
// whatever the language; "" when the array or its entry is missing.
const char* EnglishText(const ARRAY_OF_STRING_PTRS* t)
{
    return t != nullptr && (*t)[0] != nullptr ? (*t)[0] : "";
}

// ---- fields ----

bool IsTextType(GROUP_MGR_EDIT_TYPE t)
{
    // The types edited position by position in the character editor; each is either a field type
    // or a mask letter (PositionType).
    switch (t) {
    case EDIT_TYPE_CHAR:
    case EDIT_TYPE_CHAR_U:
    case EDIT_TYPE_MIXED_CHAR:
    case EDIT_TYPE_00:
    case EDIT_TYPE_01:
    case EDIT_TYPE_03:
    case EDIT_TYPE_05:
    case EDIT_TYPE_07:
    case EDIT_TYPE_09:
    case EDIT_TYPE_NS:
    case EDIT_TYPE_EW:
        return true;
    default:
        return false;
    }
}

// Fields whose first byte is one choice stepped by left and right, with no positions to walk.
bool IsOneValue(GROUP_MGR_EDIT_TYPE t)
{
    return t == EDIT_TYPE_ICON_ARRAY || t == EDIT_TYPE_COLOR || t == EDIT_TYPE_TRACKSTYLE ||
           t == EDIT_TYPE_STRING_LIST;
}

// Fields where right first walks the highlight up to the last position, and only then steps the
// value.
bool IsPositional(GROUP_MGR_EDIT_TYPE t)
{
    return t == EDIT_TYPE_YESNO || t == EDIT_TYPE_ICON || t == EDIT_TYPE_ICON_VAR;
}

// Focus moves only to these fields; static, invalid, disabled and hidden fields are passed over.
bool Reachable(const EDIT_FIELD& f)
{
    return f.type != EDIT_TYPE_STATIC && f.type != EDIT_TYPE_INVALID && !f.bDisabled && !f.bInactive;
}

// The field array ends at the first field with no name; 0 for a missing window or array.
U32 FieldCount(const POPUP_EDIT_WINDOW* w)
{
    U32 n = 0;
    if (w != nullptr && w->pEditFields != nullptr)
        while (w->pEditFields[n].name != nullptr)
            n++;
    return n;
}

// The focused field is the first one whose highlight is not negative; -1 when none is.
S32 FocusIndex(const POPUP_EDIT_WINDOW* w)
{
    const U32 n = FieldCount(w);
    for (U32 i = 0; i < n; i++)
        if (w->pEditFields[i].highlight >= 0)
            return (S32)i;
    return -1;
}

// The type letter of position p (from 1) of a text field.
GROUP_MGR_EDIT_TYPE PositionType(const EDIT_FIELD& f, U16 p)
{
    // The mask letter at p - 1 is read as the type code of position p. Past the mask's end, or
    // with no mask, every position takes the field's own type.
    if (f.candidate_mask != nullptr && p >= 1 && p <= strlen(f.candidate_mask))
        return (GROUP_MGR_EDIT_TYPE)(U8)f.candidate_mask[p - 1];
    return f.type;
}

bool FixedPosition(const EDIT_FIELD& f, U16 p) { return PositionType(f, p) == EDIT_TYPE_STATIC; }

// The character editor is up: a text field focused with its cursor on a position.
EDIT_FIELD* EditingField(POPUP_EDIT_WINDOW* w)
{
    // Returns the field only while its cursor is on a position (highlight 1 or more) of a text
    // field that has a buffer.
    const S32 i = FocusIndex(w);
    if (i < 0)
        return nullptr;
    EDIT_FIELD& f = w->pEditFields[i];
    return IsTextType(f.type) && f.highlight >= 1 && f.value_string != nullptr ? &f : nullptr;
}

POPUP_EDIT_WINDOW* AsEdit(POPUP_WINDOW* p)
{
    // An edit window is recognised by its key handler. The page stores &parent
    // (T_NAV_GROUP_vOpenEditWindow), so the cast back expects parent at the start of the edit
    // record.
    if (p == nullptr || p->pKeyHandleFunc != T_NAV_GROUP_bEditWindowHandleKeys)
        return nullptr;
    return reinterpret_cast<POPUP_EDIT_WINDOW*>(p);
}

// Dirty makes Exit ask whether to save; the hook lets the window react to each change.
void Changed(POPUP_EDIT_WINDOW* w, EDIT_FIELD& f)
{
    w->bDirty = TRUE;
    if (f.pHookDataFunc != nullptr)
        f.pHookDataFunc(w);
}

// With no update function every edit is accepted; FALSE keeps the window open and the caller gives
// the bad click.
BOOLEAN Update(POPUP_EDIT_WINDOW* w)
{
    if (w->pUpdateDataFunc == nullptr)
        return TRUE;
    NavLock lock;
    return w->pUpdateDataFunc(w);
}

// ---- the name counters of new items ----

// Cancelling a new item: its name counter goes back to its value before the
// window opened.
void RestoreCounters()
{
    // Handles one flag per call, in the order group, waypoint, route. A route has no stored
    // counter, so only its flag is cleared.
    NavLock lock;
    T_NAV_GROUP_EDIT_STATE& s = s_state;
    if (s.bNewGroupCreated) {
        s.bNewGroupCreated = FALSE;
        H_DATABASE_bUpdateEverythingU32(FCID_SGID, (U32)s.s32OldGroupCount2Name, P_NORMAL, D_UNKNOWN, NULL,
                                        DB_NEVER_EXPIRES);
    } else if (s.bNewWaypointCreated) {
        s.bNewWaypointCreated = FALSE;
        H_DATABASE_bUpdateEverythingU32(FCID_SWID, (U32)s.s32OldWaypointCount2Name, P_NORMAL, D_UNKNOWN, NULL,
                                        DB_NEVER_EXPIRES);
    } else {
        s.bNewRouteCreated = FALSE;
    }
}

// Saving a new item keeps the advanced counter.
void KeepCounters()
{
    // The counter advanced when the new item was made stays as it is; only the flags go.
    NavLock lock;
    s_state.bNewGroupCreated = FALSE;
    s_state.bNewWaypointCreated = FALSE;
    s_state.bNewRouteCreated = FALSE;
}

// Update, save and close; FALSE when the update or the store refused. The
// window then stays with the user's edit and the note of whoever refused; a
// new item's name counter is given back only when the window is left unsaved.
bool SaveAndClose(POPUP_EDIT_WINDOW* w, bool bNeedSaveFunc)
{
    // With bNeedSaveFunc set and no save function, nothing is updated or saved and the window just
    // closes. The Save field passes TRUE; Mark and the "save changes" answer pass FALSE, so the
    // update still runs for them.
    if (!bNeedSaveFunc || w->pSaveFunc != nullptr) {
        if (!Update(w)) {
            Click(false);
            return false;
        }
        if (w->pSaveFunc != nullptr) {
            NavLock lock;
            if (w->pSaveFunc(w->pData, w->u32Index) == FALSE) {
                Click(false);
                return false;
            }
        }
    }
    // The window closes before the flags are cleared, so a refused save above leaves the counters
    // for a later cancel to restore.
    T_NAV_GROUP_vEditWindowClose(w);
    KeepCounters();
    Click(true);
    return true;
}

void CancelAndClose(POPUP_EDIT_WINDOW* w)
{
    // The cancel hook gets the item index before the window is closed and any new item's counter
    // is given back.
    if (w->pCancelFunc != nullptr)
        w->pCancelFunc(w->u32Index);
    T_NAV_GROUP_vEditWindowClose(w);
    RestoreCounters();
}

// ---- step tables ----

const char* DigitTable(GROUP_MGR_EDIT_TYPE t)
{
    // The characters a digit position may take. EDIT_TYPE_00 starts with a blank, so that position
    // can also be empty.
    switch (t) {
    case EDIT_TYPE_00:
        return " 0123456789";
    case EDIT_TYPE_01:
        return "01";
    case EDIT_TYPE_03:
        return "0123";
    case EDIT_TYPE_05:
        return "012345";
    case EDIT_TYPE_07:
        return "01234567";
    case EDIT_TYPE_09:
        return "0123456789";
    default:
        return nullptr;
    }
}

// The current language's Alphabet as characters of the current form.
struct CharTable {
    // wide tells at() to read two bytes per character; n counts the characters before the
    // terminator.
    const char* s;
    U32 n;
    bool wide;
    U16 at(U32 i) const
    {
        return wide ? (U16)(((U8)s[2 * i] << 8) | (U8)s[2 * i + 1]) : (U16)(U8)s[i];
    }
};

// Wide only when the language is unicode and the Alphabet text reads as wide; n is counted up to
// the terminator.
CharTable AlphabetTable()
{
    const char* s = T_NAV_GROUP_TEXT_pc(&Alphabet);
    const bool wide = Wide() && U_WSTRING_bReadsAsWide(s);
    CharTable t{s, 0, wide};
    while (t.at(t.n) != 0)
        t.n++;
    return t;
}

// The neighbour of v, wrapping at both ends: in "0123", '3' forward gives '0' and '0' backward
// gives '3'. A value not in the table starts over at the Alphabet's first character; an empty
// table leaves v unchanged.
U16 StepInTable(const CharTable& t, U16 v, bool forward)
{
    if (t.n == 0)
        return v;
    for (U32 i = 0; i < t.n; i++)
        if (t.at(i) == v)
            return t.at(forward ? (i + 1) % t.n : (i + t.n - 1) % t.n);
    const CharTable a = AlphabetTable();
    return a.n > 0 ? a.at(0) : v;
}

// Steps through the type codes kTypeFirst..kTypeLast, with kTypeNone beyond both ends, jumping
// over kTypeReserved. So 0xFDD1 forward gives 0xFDD3. A value outside kTypeFirst..0xFDFE restarts
// at kTypeFirst going forward, or at kTypeLast going back.
U16 StepTypeCode(U16 v, bool forward)
{
    if (v < kTypeFirst || v > 0xFDFE)
        return forward ? kTypeFirst : kTypeLast;
    if (forward) {
        if (v >= kTypeLast)
            return kTypeNone;
        const U16 n = (U16)(v + 1);
        return n == kTypeReserved ? (U16)(n + 1) : n;
    }
    if (v == kTypeFirst)
        return kTypeNone;
    if (v > kTypeLast)
        return kTypeLast;
    const U16 n = (U16)(v - 1);
    return n == kTypeReserved ? (U16)(n - 1) : n;
}

// Adding n keeps the unsigned sum positive before the modulo. With n 5: 4 forward gives (4+5+1)%5
// = 0, and 0 back gives (0+5+4)%5 = 4. An empty list gives 0.
U16 StepIndex(U16 v, U16 n, bool forward)
{
    if (n == 0)
        return 0;
    return (U16)(((U32)v + n + (forward ? 1u : n - 1u)) % n);
}

// ---- drawing helpers ----

COLOR Col(U32 i) { return gCOLOR_pcolColorTable[i]; }
// Unicode languages need the Arial Unicode faces; the others use the Myriad bold faces of the same
// size.
const FONT_DEF* Font17() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr; }
const FONT_DEF* Font19() { return Wide() ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr; }
const BYTE* B(const char* s) { return reinterpret_cast<const BYTE*>(s); }
S32 Width(const FONT_DEF* f, const char* s) { return (S32)G_STRING_u32GetWidth(f, B(s)); }

// Returns the x left in the point after the text is put; DrawEditor uses it to place the check
// icon right after "Press".
S32 Put(BITMAP* b, COLOR c, S32 x, S32 y, const FONT_DEF* f, const char* s)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, c, &p, f, B(s));
    return p.x;
}

// Coordinates grow upward: y is the bottom edge of the box and y + h its top.
void Box(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    T_NAV_GROUP_vBox(b, colour, x, y, w, h, filled ? TRUE : FALSE);
}

void HLine(BITMAP* b, U32 colour, S32 x0, S32 x1, S32 y) { T_NAV_GROUP_vLine(b, colour, x0, y, x1, y); }

void Icon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, i, &p);
}

S32 IconW(const ICON& i) { return (S32)G_ICON_u32GetWidth(&i); }
S32 IconH(const ICON& i) { return (S32)G_ICON_u32GetHeight(&i); }

// One character as a text of the current form.
void OneChar(char* out, U16 c)
{
    if (Wide()) {
        out[0] = (char)(c >> 8);
        out[1] = (char)(c & 0xFF);
        out[2] = out[3] = 0;
    } else {
        out[0] = (char)(c & 0xFF);
        out[1] = 0;
    }
}

// An ICON field stores the icon number itself, and the other icon fields store an index into their
// display list. An index or icon out of range draws icon 0.
U8 IconOf(const EDIT_FIELD& f)
{
    const U8 v = f.value_string != nullptr ? (U8)f.value_string[0] : 0;
    U8 icon = v;
    if (f.type != EDIT_TYPE_ICON) {
        const U8* list = static_cast<const U8*>(f.pDisplayList);
        icon = list != nullptr && v < f.nDisplayList ? list[v] : 0;
    }
    return icon < G_NAV_ICON_COUNT ? icon : 0;
}

// A value between the selection arrows (focused) or right-aligned.
struct ValueArea {
    // left and right bound the value column; baseline is the text line and rowBottom the row's
    // lower edge.
    S32 left, right, baseline, rowBottom;
};

// Unfocused, the content ends at right. Focused, arrows sit at both ends and the content is
// centred: left 300, right 600 and width 100 put it at 400.
void ArrowsAround(BITMAP* b, const ValueArea& a, S32 contentW, bool focused, S32* pContentX)
{
    if (!focused) {
        *pContentX = a.right - contentW;
        return;
    }
    const ICON& l = Cvl_Tavro_Selection_Arrow_Left;
    const ICON& r = Cvl_Tavro_Selection_Arrow_Right;
    const S32 yl = a.rowBottom + (kRowH - IconH(l)) / 2;
    Icon(b, &l, a.left, yl);
    Icon(b, &r, a.right - IconW(r), yl);
    *pContentX = a.left + (a.right - a.left - contentW) / 2;
}

// Draws the right part of one row by field type; w is not read.
void DrawValue(BITMAP* b, POPUP_EDIT_WINDOW* w, const EDIT_FIELD& f, const ValueArea& a, bool focused)
{
    const FONT_DEF* font = Font17();
    const COLOR text = Col(f.bDisabled ? 236 : 35);
    const U8 v = f.value_string != nullptr ? (U8)f.value_string[0] : 0;
    const ICON& action = Cvl_Tavro_Action_Arrow;
    switch (f.type) {
    case EDIT_TYPE_SAVE:
        if (focused)
            Icon(b, &action, a.right - IconW(action), a.rowBottom + (kRowH - IconH(action)) / 2);
        break;
    case EDIT_TYPE_YESNO: {
        const char* yes = T_NAV_GROUP_TEXT_pc(&Yes);
        const char* no = T_NAV_GROUP_TEXT_pc(&No);
        // The box fits the longer of the two words plus 12 pixels, so switching between them does
        // not resize it. Value 1 shows Yes and any other value No.
        const S32 bw = (Width(font, yes) > Width(font, no) ? Width(font, yes) : Width(font, no)) + 12;
        const S32 bh = 39;
        const S32 bx = a.right - bw, by = a.rowBottom + (kRowH - bh) / 2;
        Box(b, focused ? 241 : 237, bx, by, bw, bh, true);
        Box(b, 35, bx, by, bw, bh, false);
        const char* word = v == 1 ? yes : no;
        Put(b, focused ? Col(32) : text, bx + (bw - Width(font, word)) / 2, a.baseline, font, word);
        break;
    }
    case EDIT_TYPE_ICON:
    case EDIT_TYPE_ICON_VAR:
    case EDIT_TYPE_ICON_ARRAY: {
        const ICON& i = g_NAV_Icons_Large[IconOf(f)];
        const S32 x = focused ? a.left + (a.right - a.left - IconW(i)) / 2 : a.right - IconW(i);
        Icon(b, &i, x, a.rowBottom + (kRowH - IconH(i)) / 2);
        if (focused && f.type == EDIT_TYPE_ICON_ARRAY) {
            S32 dummy;
            ArrowsAround(b, a, IconW(i), true, &dummy);
        }
        break;
    }
    case EDIT_TYPE_STRING_LIST: {
        const auto* const* list = static_cast<const ARRAY_OF_STRING_PTRS* const*>(f.pDisplayList);
        const char* s = list != nullptr && v < f.nDisplayList && list[v] != nullptr ? T_NAV_GROUP_TEXT_pc(list[v]) : "";
        S32 x;
        ArrowsAround(b, a, Width(font, s), focused, &x);
        Put(b, text, x, a.baseline, font, s);
        break;
    }
    case EDIT_TYPE_COLOR: {
        const ICON& tray = Cvl_Tavro_Track_Color_Tray;
        // Colour and style values past their tables fall back to entry 0.
        const ICON& sw = *g_apEditTrackColor[v < G_EDIT_TRACK_COLORS ? v : 0];
        S32 x;
        ArrowsAround(b, a, IconW(tray), focused, &x);
        const S32 y = a.rowBottom + (kRowH - IconH(tray)) / 2;
        Icon(b, &tray, x, y);
        Icon(b, &sw, x + (IconW(tray) - IconW(sw)) / 2, y + (IconH(tray) - IconH(sw)) / 2);
        break;
    }
    case EDIT_TYPE_TRACKSTYLE: {
        const ICON& st = *g_apEditTrackStyle[v < G_EDIT_TRACK_STYLES ? v : 0];
        S32 x;
        ArrowsAround(b, a, IconW(st), focused, &x);
        Icon(b, &st, x, a.rowBottom + (kRowH - IconH(st)) / 2);
        break;
    }
    case EDIT_TYPE_STATIC:
        if (f.value_string != nullptr)
            Put(b, text, a.right - Width(font, f.value_string), a.baseline, font, f.value_string);
        break;
    default:
        // A focused text field shows the action arrow at the far right, and its name moves left to
        // make room.
        if (IsTextType(f.type) && f.value_string != nullptr) {
            S32 right = a.right;
            if (focused) {
                right -= IconW(action) + 4;
                Icon(b, &action, a.right - IconW(action), a.rowBottom + (kRowH - IconH(action)) / 2);
            }
            const S32 tw = (S32)T_NAV_EDIT_u32GetWidthWaypointName(font, f.value_string);
            // The name is drawn 3 pixels above the point given.
            POINT at = {(PIXEL)(right - tw), (PIXEL)(a.baseline - 3)};
            T_NAV_EDIT_vRenderWyptRteTrkName(b, text, &at, font, f.value_string);
        }
        break;
    }
    (void)w;
}

} // namespace

// The editor heading is chosen from the English field label and, for "Name", from the English
// window title. Any label starting with "Dist" and containing "Max" counts as a distance. Anything
// unmatched, or a missing window or field, gives Unknown.
const ARRAY_OF_STRING_PTRS* T_NAV_GROUP_pEditorHeading(const POPUP_EDIT_WINDOW* w, const EDIT_FIELD* pField)
{
    if (w == nullptr || pField == nullptr)
        return &Unknown;
    const EDIT_FIELD& f = *pField;
    const char* label = EnglishText(f.name);
    const char* title = EnglishText(w->parent.strTitle);
    auto is = [](const char* a, const char* b) { return strcmp(a, b) == 0; };
    if (is(label, "Latitude"))
        return &Edit_Latitude;
    if (is(label, "Longitude"))
        return &Edit_Longitude;
    if (strncmp(label, "Dist", 4) == 0 && strstr(label, "Max") != nullptr)
        return &Wpm_Distance;
    if (is(label, "mm/dd/yy") || is(label, "dd.mm.yy") || is(label, "yy.mm.dd"))
        return &Date;
    if (is(label, "Name")) {
        if (is(title, "Edit Track") || is(title, "Save as Track"))
            return &Edit_Track_Name;
        if (is(title, "Edit Group") || is(title, "Create New Group"))
            return &Edit_Group_Name;
        if (is(title, "Edit Route") || is(title, "New Route") || is(title, "Save as Route"))
            return &Edit_Route_Name;
        if (is(title, "Edit Waypoint") || is(title, "Create New Waypoint") || is(title, "Save as Waypoint"))
            return &Edit_Waypoint_Name;
        if (is(title, "Search By Name"))
            return &Wpm_Name;
    }
    return &Unknown;
}

namespace {

// Draws the character editor centred in the area right of the info origin: the heading, a strip of
// one cell per position with the cursor cell highlighted, and the hint line.
void DrawEditor(BITMAP* b, POPUP_EDIT_WINDOW* w, const EDIT_FIELD& f)
{
    const FONT_DEF* f17 = Font17();
    const FONT_DEF* f19 = Font19();
    const ICON& cell = Cvl_Tavro_Text_Editor_Highlight;
    const ICON& check = Cvl_Tavro_Text_Editor_CheckKey;
    const S32 cellW = IconW(cell), cellH = IconH(cell);
    const U16 n = f.string_len;
    const char* text = f.value_string;
    const U32 len = TextChars(text, n);
    // A type code leading an 'M' name takes a wider first cell with its name.
    const U16 first = len > 0 ? CharAt(text, 0) : 0;
    // Only in the wide form, when position 1 is a type position and holds a code from kTypeFirst
    // to kTypeNone, is that cell drawn with the type's name instead of a character.
    const bool typeCell = Wide() && PositionType(f, 1) == EDIT_TYPE_MIXED_CHAR && first >= kTypeFirst &&
                          first <= kTypeNone;
    S32 firstW = cellW;
    if (typeCell) {
        const S32 tw = (S32)T_NAV_EDIT_u32GetWidthChineseWypt(f17, first) + 8;
        firstW = tw > cellW ? tw : cellW;
    }
    // With 8 positions, 30-pixel cells and no wide first cell, the strip is 30 + 30 * 7 = 240
    // pixels.
    const S32 stripW = n > 0 ? firstW + cellW * (n - 1) : 0;
    const char* heading = T_NAV_GROUP_TEXT_pc(T_NAV_GROUP_pEditorHeading(w, &f));
    const char* press = T_NAV_GROUP_TEXT_pc(&Press);
    const char* save = T_NAV_GROUP_TEXT_pc(&To_Save);
    const S32 pressW = Width(f17, press), saveW = Width(f17, save);
    // The box is as wide as the widest of the strip plus 40, the heading plus 16, and the hint
    // line plus 115.
    S32 boxW = stripW + 40;
    if (Width(f19, heading) + 16 > boxW)
        boxW = Width(f19, heading) + 16;
    if (pressW + saveW + 115 > boxW)
        boxW = pressW + saveW + 115;
    const S32 xo = (S32)T_INFO_u32XOrigin();
    const S32 x = xo + (b->pixels_wide - xo - boxW) / 2;
    const S32 y = (b->pixels_high - kEditorH) / 2;
    Box(b, 238, x, y, boxW, kEditorH, true);
    POINT at = {(PIXEL)x, (PIXEL)y};
    U_DIALOG_vDrawBorderAndTitle(b, &at, nullptr, JUSTIFICATION_CENTER, boxW, kEditorH, 0, FALSE);
    // Heading.
    Put(b, Col(35), x + (boxW - Width(f19, heading)) / 2, y + kEditorH - 44, f19, heading);
    // Strip.
    const S32 sy = y + 72;
    S32 cx = x + (boxW - stripW) / 2;
    for (U16 p = 1; p <= n; p++) {
        const S32 cw = p == 1 ? firstW : cellW;
        const bool cursor = f.highlight == (S16)p;
        if (cursor)
            Icon(b, &cell, cx + (cw - cellW) / 2, sy);
        // Positions past the end of the text are drawn as empty cells.
        const U16 c = (U32)(p - 1) < len ? CharAt(text, (U32)(p - 1)) : 0;
        if (p == 1 && typeCell) {
            // The cell takes the name of the type at the code's offset from kTypeFirst; no type or
            // no name leaves the cell blank.
            const CHINESE_WPT_TYPE* t = T_NAV_EDIT_sGetChineseWyptType((U32)(c - kTypeFirst));
            if (t != nullptr && t->sName != nullptr) {
                const char* name = T_NAV_GROUP_TEXT_pc(t->sName);
                Put(b, Col(cursor ? 32 : 35), cx + (cw - Width(f17, name)) / 2, sy + 10, f17, name);
            }
        } else if (c != 0) {
            char one[4];
            OneChar(one, c);
            Put(b, Col(cursor ? 32 : 35), cx + (cw - Width(f17, one)) / 2, sy + 10, f17, one);
        }
        cx += cw;
    }
    (void)cellH;
    // Hint: "Press" [check] "to save", centred as one line.
    const S32 slot = 32;
    const S32 lineW = pressW + 4 + slot + saveW;
    S32 hx = x + (boxW - lineW) / 2;
    const S32 hy = y + 8 + 12;
    hx = Put(b, Col(35), hx, hy, f17, press) + 4;
    Icon(b, &check, hx + (slot - IconW(check)) / 2, hy - 4);
    Put(b, Col(35), hx + slot, hy, f17, save);
    // Set on every draw, so it stays TRUE while the editor is shown; leaving the editor or opening
    // and closing the window clears it.
    s_state.bEditMenuChange = TRUE;
}

} // namespace

T_NAV_GROUP_EDIT_STATE* T_NAV_GROUP_pEditState(void) { return &s_state; }

// Centres a window in the 800 by 480 screen right of the info origin: origin 200 and width 400
// give x = 200 + (800 - 400 - 200) / 2 = 300.
POINT T_NAV_GROUP_ptEditWindowAnchor(S32 s32Width, S32 s32Height)
{
    const S32 xo = (S32)T_INFO_u32XOrigin();
    return POINT{(PIXEL)(xo + (800 - s32Width - xo) / 2), (PIXEL)((480 - s32Height) / 2)};
}

// Fills in the default draw and key functions, marks the window clean, and leaves exactly one
// field focused. A null window does nothing.
void T_NAV_GROUP_vOpenEditWindow(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr)
        return;
    NavLock lock;
    POPUP_WINDOW& p = pWindow->parent;
    if (p.pDrawFunc == nullptr)
        p.pDrawFunc = T_NAV_GROUP_vEditWindowDraw;
    if (p.pKeyHandleFunc == nullptr)
        p.pKeyHandleFunc = T_NAV_GROUP_bEditWindowHandleKeys;
    pWindow->bDirty = FALSE;
    // One focus: the first reachable field asked for, else the first reachable.
    const U32 n = FieldCount(pWindow);
    S32 focus = -1;
    // The first reachable field already asked for wins; else the first reachable one. With none,
    // no field is focused.
    for (U32 i = 0; i < n && focus < 0; i++)
        if (pWindow->pEditFields[i].highlight >= 0 && Reachable(pWindow->pEditFields[i]))
            focus = (S32)i;
    for (U32 i = 0; i < n && focus < 0; i++)
        if (Reachable(pWindow->pEditFields[i]))
            focus = (S32)i;
    // Every other field is reset to -1, and the focus itself to 0, so the window opens with no
    // character editor up.
    for (U32 i = 0; i < n; i++)
        pWindow->pEditFields[i].highlight = (S16)((S32)i == focus ? 0 : -1);
    s_state.bEditMenuChange = FALSE;
    // The pointer last: the view task may draw the record as soon as it sees it.
    p.bActive = TRUE;
    T_NAV_GROUP_pPage()->pPopupWindow = &p;
}

// The destroy hook runs first; the window then goes inactive. The page's popup pointer is left as
// it is, and the save and cancel actions check bActive before acting on it.
void T_NAV_GROUP_vEditWindowClose(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr)
        return;
    NavLock lock;
    if (pWindow->parent.pDestoryFunc != nullptr)
        pWindow->parent.pDestoryFunc(&pWindow->parent);
    pWindow->parent.bActive = FALSE;
    s_state.bEditMenuChange = FALSE;
}

EDIT_FIELD* T_NAV_GROUP_pEditFocusedField(POPUP_EDIT_WINDOW* pWindow)
{
    const S32 i = FocusIndex(pWindow);
    return i < 0 ? nullptr : &pWindow->pEditFields[i];
}

// The value after u16Old on one step of a field or position type; bForward picks the direction,
// and pnDisplayList gives the list length for list types.
U16 T_NAV_GROUP_cEditWindowStepValue(const void* pDisplayList, const U16* pnDisplayList, U16 u16Old,
                                     GROUP_MGR_EDIT_TYPE eType, BOOLEAN bForward)
{
    const bool fwd = bForward != FALSE;
    const U16 n = pnDisplayList != nullptr ? *pnDisplayList : 0;
    switch (eType) {
    case EDIT_TYPE_00:
    case EDIT_TYPE_01:
    case EDIT_TYPE_03:
    case EDIT_TYPE_05:
    case EDIT_TYPE_07:
    case EDIT_TYPE_09: {
        const char* d = DigitTable(eType);
        return StepInTable(CharTable{d, (U32)strlen(d), false}, u16Old, fwd);
    }
    case EDIT_TYPE_CHAR:
        // An empty position steps as if it held a blank.
        return StepInTable(AlphabetTable(), u16Old == 0 ? (U16)' ' : u16Old, fwd);
    case EDIT_TYPE_NS:
    case EDIT_TYPE_EW: {
        // North/south and east/west toggle between the first letters of the two direction words.
        // Any other value becomes 0 in the wide form and stays as it is in the narrow form.
        const U16 a = FirstChar(eType == EDIT_TYPE_NS ? Direction_N : Direction_E);
        const U16 b = FirstChar(eType == EDIT_TYPE_NS ? Direction_S : Direction_W);
        if (u16Old == a)
            return b;
        if (u16Old == b)
            return a;
        return Wide() ? 0 : u16Old;
    }
    case EDIT_TYPE_CHAR_U: {
        const U16 c = u16Old == 0 ? (U16)' ' : u16Old;
        return fwd ? T_NAV_u16NextWCharInAlphabet(nCurrentLanguage(), c)
                   : T_NAV_u16PrevWCharInAlphabet(nCurrentLanguage(), c);
    }
    case EDIT_TYPE_MIXED_CHAR:
        return StepTypeCode(u16Old, fwd);
    case EDIT_TYPE_YESNO:
        return u16Old == 0 ? 1 : 0;
    case EDIT_TYPE_ICON:
        // 72 icons wrap around; a value of 72 or more restarts at 0 whichever way the step goes.
        return (U16)(u16Old >= 72 ? 0 : fwd ? (u16Old + 1) % 72 : (u16Old + 71) % 72);
    case EDIT_TYPE_COLOR:
        // Sixteen colours wrapping: 0 backward gives 15. Track styles wrap the same way over 4.
        return (U16)((u16Old + (fwd ? 1 : -1)) & 0x0F);
    case EDIT_TYPE_TRACKSTYLE:
        return (U16)((u16Old + (fwd ? 1 : -1)) & 3);
    case EDIT_TYPE_STRING_LIST:
    case EDIT_TYPE_ICON_VAR:
        return StepIndex(u16Old, n, fwd);
    case EDIT_TYPE_ICON_ARRAY: {
        const U8* icons = static_cast<const U8*>(pDisplayList);
        // At most n extra steps, so a list made only of the skipped icon stops instead of looping.
        U16 v = StepIndex(u16Old, n, fwd);
        // The man-overboard icon is never chosen; a list of nothing else stops.
        for (U16 k = 0; icons != nullptr && k < n && icons[v] == kMobIcon; k++)
            v = StepIndex(v, n, fwd);
        return v;
    }
    case EDIT_TYPE_INVALID:
        return 255;
    default:
        return u16Old;
    }
}

// Exit and Info end the character editor; Exit outside it asks whether to save a dirty window, or
// cancels a clean one. Mark saves while the mark flag is set, and any other key except the cursor
// is refused. Cursor keys step values, move the focus or walk the text cursor. Always returns
// TRUE.
BOOLEAN T_NAV_GROUP_bEditWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey)
{
    POPUP_EDIT_WINDOW* w = AsEdit(pPopup);
    if (w == nullptr || pKey == nullptr)
        return TRUE;
    NavLock lock;
    const S32 fi = FocusIndex(w);
    EDIT_FIELD* f = fi >= 0 ? &w->pEditFields[fi] : nullptr;
    EDIT_FIELD* editing = EditingField(w);

    // The update must accept the text before the editor closes; when it refuses, the cursor stays
    // on its position.
    auto endEditing = [&]() {
        if (!Update(w)) {
            Click(false);
            return;
        }
        editing->highlight = 0;
        s_state.bEditMenuChange = FALSE;
        Click(true);
    };

    switch (pKey->key) {
    case KEY_EXIT:
        if (editing != nullptr) {
            endEditing();
        } else if (w->bDirty) {
            T_NAV_GROUP_PAGE* page = T_NAV_GROUP_pPage();
            // The page keeps what each answer runs (save and exit, or cancel and exit), and the
            // message box reaches them through the page's yes and no handlers.
            page->pfnNavConfYes = [] { T_NAV_GROUP_vEditWindowSaveAndExit(0); };
            page->pfnNavConfNo = [] { T_NAV_GROUP_vEditWindowCancelAndExit(0); };
            T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Save_Changes), T_NAV_GROUP_vNavConfNo,
                                                    T_NAV_GROUP_vNavConfYes, TRUE, 0);
            Click(true);
        } else {
            CancelAndClose(w);
            Click(true);
        }
        return TRUE;
    case KEY_INFO:
        if (editing != nullptr)
            endEditing();
        return TRUE;
    case KEY_MARK:
        // The flag is cleared only once the save went through, so a refused save keeps Mark
        // working.
        if (s_state.bMarkFlag && SaveAndClose(w, false))
            s_state.bMarkFlag = FALSE;
        return TRUE;
    case KEY_CURSOR:
        break;
    default:
        Click(false);
        return TRUE;
    }

    const CURSOR_POSITION c = pKey->cursor;
    // North steps forward, south backward.
    if (c == CURSOR_NORTH || c == CURSOR_SOUTH) {
        const bool up = c == CURSOR_NORTH;
        if (editing != nullptr) {
            // i counts from 0. When the cursor is past the text, blanks fill the gap and the
            // terminator moves to i + 1. With "AB" and the cursor on 4, index 2 becomes a blank
            // and index 4 the terminator. The terminator fits, since i + 1 is at most string_len
            // and the buffer holds string_len + 1 characters (T_NAV_GROUP_EDIT_u32TextBytes).
            const U32 i = (U32)editing->highlight - 1;
            const GROUP_MGR_EDIT_TYPE t = PositionType(*editing, (U16)editing->highlight);
            const U32 len = TextChars(editing->value_string, editing->string_len);
            if (i >= len) {
                // Past the end of a short text: blanks up to the cursor first.
                for (U32 k = len; k < i; k++)
                    SetCharAt(editing->value_string, k, ' ');
                SetCharAt(editing->value_string, i + 1, 0);
            }
            const U16 old = i < len ? CharAt(editing->value_string, i) : 0;
            const U16 v = T_NAV_GROUP_cEditWindowStepValue(editing->pDisplayList, &editing->nDisplayList, old, t,
                                                           up ? TRUE : FALSE);
            SetCharAt(editing->value_string, i, v);
            Changed(w, *editing);
            return TRUE;
        }
        // Focus moves to the nearest reachable field above or below without wrapping; with no
        // focus, up starts from the last field and down from the first.
        const S32 n = (S32)FieldCount(w);
        S32 to = -1;
        if (up) {
            for (S32 i = (fi < 0 ? n : fi) - 1; i >= 0 && to < 0; i--)
                if (Reachable(w->pEditFields[i]))
                    to = i;
        } else {
            for (S32 i = fi + 1; i < n && to < 0; i++)
                if (Reachable(w->pEditFields[i]))
                    to = i;
        }
        if (to < 0) {
            Click(false);
            return TRUE;
        }
        if (f != nullptr)
            f->highlight = -1;
        w->pEditFields[to].highlight = 0;
        Click(true);
        return TRUE;
    }
    // Diagonals get no click at all.
    if (c != CURSOR_EAST && c != CURSOR_WEST)
        return TRUE; // diagonals
    if (f == nullptr) {
        Click(false);
        return TRUE;
    }
    const bool right = c == CURSOR_EAST;

    // Right on the Save field saves when a save function is set and otherwise just closes; left is
    // refused.
    if (f->type == EDIT_TYPE_SAVE) {
        if (right)
            SaveAndClose(w, true);
        else
            Click(false);
        return TRUE;
    }
    // The step runs against the arrows: right gives the previous choice and left the next.
    if (IsOneValue(f->type) && f->value_string != nullptr) {
        // Right takes the previous choice, left the next.
        const U16 v = T_NAV_GROUP_cEditWindowStepValue(f->pDisplayList, &f->nDisplayList, (U8)f->value_string[0],
                                                       f->type, right ? FALSE : TRUE);
        f->value_string[0] = (char)(U8)v;
        // Field 3 of the window is shown only for track styles 1 to 3.
        if (f->type == EDIT_TYPE_TRACKSTYLE && FieldCount(w) > 3)
            w->pEditFields[3].bInactive = (v >= 1 && v <= 3) ? FALSE : TRUE;
        Changed(w, *f);
        Click(true);
        return TRUE;
    }
    // Right walks the highlight up to the last position (string_len, or 1). There, right steps
    // backward, while left jumps to the last position and steps forward.
    if (IsPositional(f->type) && f->value_string != nullptr) {
        const S16 last = (S16)(f->string_len > 0 ? f->string_len : 1);
        T_NAV_GROUP_EDIT_STATE& s = s_state;
        if (right && f->highlight < last) {
            f->highlight++;
            Click(true);
            return TRUE;
        }
        f->highlight = last;
        const U16 v = T_NAV_GROUP_cEditWindowStepValue(f->pDisplayList, &f->nDisplayList, (U8)f->value_string[0],
                                                       f->type, right ? FALSE : TRUE);
        f->value_string[0] = (char)(U8)v;
        // The icon category selection follows each step within 0 to 8.
        if (s.bSearchByIconCategory) {
            if (right && s.s16SearchByIconCategorySelection < 8)
                s.s16SearchByIconCategorySelection++;
            else if (!right && s.s16SearchByIconCategorySelection > 0)
                s.s16SearchByIconCategorySelection--;
        }
        Changed(w, *f);
        // A right step at the last position is answered with the refused click.
        Click(!right);
        return TRUE;
    }
    if (!IsTextType(f->type) || f->value_string == nullptr || f->string_len == 0) {
        Click(false);
        return TRUE;
    }

    // A text field: the cursor walks over the positions, passing the mask's blanks.
    const S16 n = (S16)f->string_len;
    // Right goes to the next position the mask leaves editable, so the first right from the field
    // itself (highlight 0) opens the editor.
    if (right) {
        S16 p = (S16)(f->highlight + 1);
        while (p <= n && FixedPosition(*f, (U16)p))
            p++;
        if (p > n) {
            // Past the last position: the editing ends once the values are
            // accepted; the refused click marks the end of the text.
            if (editing != nullptr && Update(w)) {
                f->highlight = 0;
                s_state.bEditMenuChange = FALSE;
            }
            Click(false);
            return TRUE;
        }
        f->highlight = p;
        const GROUP_MGR_EDIT_TYPE t = PositionType(*f, (U16)p);
        const U32 len = TextChars(f->value_string, (U32)n);
        // Landing past the text's end on a letter position (or a unicode one in the wide form)
        // fills blanks up to and including the cursor's position, then ends the text right after
        // it. With "AB" and p 4, indices 2 and 3 become blanks and index 4 the terminator.
        if ((t == EDIT_TYPE_CHAR || (Wide() && t == EDIT_TYPE_CHAR_U)) && len <= (U32)p - 1) {
            // The end of the text: a blank goes there and the text ends after it.
            for (U32 i = len; i < (U32)p; i++)
                SetCharAt(f->value_string, i, ' ');
            SetCharAt(f->value_string, (U32)p, 0);
        }
        s_state.bEditMenuChange = TRUE;
        Click(true);
        return TRUE;
    }
    // Left on the field itself is refused; from position 1 the editor closes without running the
    // update.
    if (f->highlight == 0) {
        Click(false);
        return TRUE;
    }
    if (f->highlight == 1) {
        f->highlight = 0;
        s_state.bEditMenuChange = FALSE;
        Click(true);
        return TRUE;
    }
    // Back to the previous editable position; when none is left, the key is refused and the cursor
    // stays.
    S16 p = (S16)(f->highlight - 1);
    while (p >= 1 && FixedPosition(*f, (U16)p))
        p--;
    if (p < 1) {
        Click(false);
        return TRUE;
    }
    f->highlight = p;
    Click(true);
    return TRUE;
}

// Paints the title bar at the top (y grows upward), up to 8 footer lines beneath it, then one row
// per shown field from the top down. The character editor comes last, so it lies over the rows.
void T_NAV_GROUP_vEditWindowDraw(POPUP_WINDOW* pPopup, BITMAP* pBitmap)
{
    POPUP_EDIT_WINDOW* w = AsEdit(pPopup);
    if (w == nullptr || pBitmap == nullptr)
        return;
    // The icon sets are initialised on every draw, before any icon is put.
    G_EDIT_ICONS_vInit();
    G_NAV_ICONS_vInit();
    U_MENU_ICONS_vInit();
    const FONT_DEF* font = Font17();
    const S32 x = pPopup->ptAnchor.x, y = pPopup->ptAnchor.y, W = pPopup->nWidth, H = pPopup->nHeight;
    const S32 top = y + H;
    // Title bar.
    Box(pBitmap, 239, x, top - kTitleH, W, kTitleH, true);
    Box(pBitmap, 32, x, top - kTitleH, W, kTitleH, false);
    HLine(pBitmap, 236, x + 1, x + W - 2, top - 2);
    HLine(pBitmap, 239, x + 1, x + W - 2, top - kTitleH + 1);
    if (pPopup->strTitle != nullptr)
        Put(pBitmap, Col(35), x + 10, top - kTitleH + 12, font, T_NAV_GROUP_TEXT_pc(pPopup->strTitle));
    S32 bodyTop = top - kTitleH;
    // Footer lines under the title bar.
    if (pPopup->ppStrFooter != nullptr) {
        S32 lines = 0;
        while (lines < 8 && pPopup->ppStrFooter[lines] != nullptr)
            lines++;
        if (lines > 0) {
            const S32 fh = kFooterLineH * lines;
            Box(pBitmap, 239, x, bodyTop - fh, W, fh, true);
            Box(pBitmap, 32, x, bodyTop - fh, W, fh, false);
            for (S32 i = 0; i < lines; i++)
                Put(pBitmap, Col(35), x + 10, bodyTop - kFooterLineH * (i + 1) + 12, font, pPopup->ppStrFooter[i]);
            bodyTop -= fh;
        }
    }
    // Body.
    Box(pBitmap, 238, x, y, W, bodyTop - y, true);
    Box(pBitmap, 32, x, y, W, bodyTop - y, false);
    const U32 n = FieldCount(w);
    U32 drawn = 0, shown = 0;
    for (U32 i = 0; i < n; i++)
        if (!w->pEditFields[i].bInactive)
            shown++;
    const EDIT_FIELD* editing = nullptr;
    for (U32 i = 0; i < n; i++) {
        const EDIT_FIELD& f = w->pEditFields[i];
        if (f.bInactive)
            continue;
        const S32 rowBottom = bodyTop - kRowH * (S32)(drawn + 1);
        drawn++;
        const bool focused = f.highlight >= 0;
        // A left-part percent outside 1 to 99 falls back to 40% of the width for the label.
        const S32 pct = f.left_part_percent > 0 && f.left_part_percent < 100 ? f.left_part_percent : 40;
        const S32 baseline = rowBottom + 19;
        Put(pBitmap, Col(f.bDisabled ? 236 : 35), x + 11, baseline, font, T_NAV_GROUP_TEXT_pc(f.name));
        const ValueArea a{x + W * pct / 100, x + W - 12, baseline, rowBottom};
        DrawValue(pBitmap, w, f, a, focused);
        // A separator goes under every shown row but the last.
        if (drawn < shown)
            HLine(pBitmap, 236, x + 11, x + W - 12, rowBottom);
        if (focused) {
            // Three nested one-pixel frames make the focus border.
            for (S32 k = 1; k <= 3; k++)
                Box(pBitmap, 241, x + k, rowBottom + k - 1, W - 2 * k, kRowH - 2 * (k - 1), false);
            if (IsTextType(f.type) && f.highlight >= 1 && f.value_string != nullptr)
                editing = &f;
        }
    }
    if (editing != nullptr)
        DrawEditor(pBitmap, w, *editing);
}

// The "save changes" yes answer: without an active edit window it only clicks.
void T_NAV_GROUP_vEditWindowSaveAndExit(U32)
{
    NavLock lock;
    POPUP_WINDOW* p = T_NAV_GROUP_pPage()->pPopupWindow;
    POPUP_EDIT_WINDOW* w = p != nullptr && p->bActive ? AsEdit(p) : nullptr;
    if (w == nullptr) {
        Click(true);
        return;
    }
    SaveAndClose(w, false);
}

// The no answer: any active edit window is cancelled, and its new item's counter given back.
void T_NAV_GROUP_vEditWindowCancelAndExit(U32)
{
    NavLock lock;
    POPUP_WINDOW* p = T_NAV_GROUP_pPage()->pPopupWindow;
    POPUP_EDIT_WINDOW* w = p != nullptr && p->bActive ? AsEdit(p) : nullptr;
    if (w != nullptr)
        CancelAndClose(w);
    Click(true);
}

// The latitude mask for a coordinate format, one type letter per position; formats 5 and 7 pick
// the shorter masks, and any other format the longest.
const char* T_NAV_GROUP_EDIT_pcLatitudeMask(S32 s32Format)
{
    switch (s32Format) {
    case 5:
        return "S 79 99999 ";
    case 7:
        return "S 79 59 99 ";
    default:
        return "S 79 59 999 ";
    }
}

const char* T_NAV_GROUP_EDIT_pcLongitudeMask(S32 s32Format)
{
    switch (s32Format) {
    case 5:
        return "W 199 99999 ";
    case 7:
        return "W 199 59 99 ";
    default:
        return "W 199 59 999 ";
    }
}

// Positions plus the terminator, in bytes of the current form: 12 positions take 26 bytes in the
// wide form and 13 in the narrow one.
U32 T_NAV_GROUP_EDIT_u32TextBytes(U16 u16Positions) { return ((U32)u16Positions + 1u) * CharBytes(); }

// Copies up to the source terminator, u32SrcMax bytes of the source, or the room left after a
// terminator, whichever is least. The result is always terminated, so a 26-byte wide buffer takes
// 12 characters. A buffer smaller than one character is left untouched.
void T_NAV_GROUP_EDIT_vCopyText(char* dst, U32 u32Cap, const char* src, U32 u32SrcMax)
{
    const U32 cb = CharBytes();
    if (dst == nullptr || u32Cap < cb)
        return;
    const U32 room = u32Cap / cb - 1; // characters that fit before the terminator
    const U32 srcChars = u32SrcMax / cb;
    U32 i = 0;
    if (src != nullptr)
        for (; i < room && i < srcChars; i++) {
            const U16 c = CharAt(src, i);
            if (c == 0)
                break;
            SetCharAt(dst, i, c);
        }
    SetCharAt(dst, i, 0);
}

// Positions count from 1; a missing field or buffer, a position out of range, or a position past
// the text's end gives 0.
U16 T_NAV_GROUP_EDIT_u16CharAt(const EDIT_FIELD* pField, U16 u16Position)
{
    if (pField == nullptr || pField->value_string == nullptr || u16Position < 1 || u16Position > pField->string_len)
        return 0;
    const U32 len = TextChars(pField->value_string, pField->string_len);
    return u16Position - 1u < len ? CharAt(pField->value_string, u16Position - 1u) : 0;
}

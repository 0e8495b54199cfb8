// Group editing: the new-group and edit-group forms, the default name
// counter "SGID", saving a group header, and undoing an unsaved group edit.
// Everything runs under RES_NAV_DATA (recursive): the navigation task (menu
// actions, form keys) and the message-box task (confirmation answers).
#include "wpmanager/t_nav_group_grpedit.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_info_format.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Returns the waypoint manager's shared page state; every caller in this file uses it under
// RES_NAV_DATA.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }


// Gives the stored header only when the id is of the group kind and its slot holds a live group
// header; a deleted or non-group id gives nullptr, and callers then treat the group as absent.
const GROUP_HEADER* StoredHeader(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_GROUP)
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return &s->header;
}

// Reads "SGID". A failed fetch or a value marked invalid gives 1, so a fresh database starts the
// default names at GP001.
S32 ReadCounter()
{
    U32 n = 1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SGID, &n, &valid, nullptr) || !valid)
        return 1;
    return (S32)n;
}

// Stores the counter with no expiry; the result of the write is not checked.
void WriteCounter(S32 n)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SGID, (U32)n, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Links an item the edit removed back into the group. Where that cannot be
// written, an item nothing else names (the collection after its removal
// keeps what navigation steers to) would be swept away by the next start:
// it goes into the root instead.
void PutBack(U16 group, U16 item)
{
    // The item first goes back into its group. Failing that, it is left alone when some group
    // still links it, or when it is a waypoint a saved route uses. Only otherwise is it linked
    // into the root. If even that link fails, nothing more is done.
    if (T_NAV_GROUP_DATA_bAddLink(group, item) || T_NAV_GROUP_DATA_bIsInAnyGroup(item) ||
        (NAV_bIsWaypointId(item) && T_NAV_bWaypointUsedInSavedRoute(item)))
        return;
    if (T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), item))
        log_me("waypoint manager: %04X kept in the root, not put back into %04X", (unsigned)item, (unsigned)group);
}

} // namespace

// ---- name counter ----

S32 T_NAV_GROUP_s32TakeGroupNameNumber(void)
{
    // Values below 1 count as 1. Past the maximum it returns -1 and leaves the counter as it is;
    // otherwise it stores n + 1 and returns n. Example: a stored 7 returns 7 and leaves 8.
    S32 n = ReadCounter();
    if (n < 1)
        n = 1;
    if (n > T_NAV_GROUP_NAME_COUNTER_MAX)
        return -1;
    WriteCounter(n + 1);
    return n;
}

// Advances the counter once without handing out a number. At the maximum it still steps to maximum
// + 1, so the next take is refused.
void T_NAV_GROUP_vUpdateGroupNameCounter(void)
{
    S32 n = ReadCounter();
    if (n < 1)
        n = 1;
    // Past 999 the counter stays put: the next "New Group" is refused.
    if (n <= T_NAV_GROUP_NAME_COUNTER_MAX)
        n++;
    WriteCounter(n);
}

// ---- names ----

void T_NAV_GROUP_vTrimName(char* pName, U32 u32Cap)
{
    if (pName == nullptr || u32Cap == 0)
        return;
    // 8-bit languages: strips trailing blanks but keeps the first character. "AB  " becomes "AB",
    // and "   " becomes " ".
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        U32 n = (U32)strnlen(pName, u32Cap);
        while (n > 1 && pName[n - 1] == ' ')
            pName[--n] = 0;
        return;
    }
    // Unicode languages: counts 16-bit big-endian units up to the first zero unit that fits in
    // u32Cap. A blank is the byte pair 0x00, ' '. Trailing blanks are zeroed, always keeping one
    // unit.
    U32 units = 0;
    while ((units + 1) * 2 <= u32Cap && (pName[2 * units] != 0 || pName[2 * units + 1] != 0))
        units++;
    while (units > 1 && pName[2 * (units - 1)] == 0 && pName[2 * (units - 1) + 1] == ' ') {
        units--;
        pName[2 * units] = 0;
        pName[2 * units + 1] = 0;
    }
}

// On a trimmed name this picks out empty and all-blank names, because trimming leaves a single
// blank of an all-blank name. A null pointer or a zero capacity also counts as blank.
BOOLEAN T_NAV_GROUP_bBlankName(const char* pName, U32 u32Cap)
{
    if (pName == nullptr || u32Cap == 0)
        return TRUE;
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        const U32 n = (U32)strnlen(pName, u32Cap);
        return n == 0 || pName[n - 1] == ' ';
    }
    U32 units = 0;
    while ((units + 1) * 2 <= u32Cap && (pName[2 * units] != 0 || pName[2 * units + 1] != 0))
        units++;
    return units == 0 || (pName[2 * (units - 1)] == 0 && pName[2 * (units - 1) + 1] == ' ');
}

// ---- the forms ----

namespace {

// The window's size, which is also passed to the anchor helper so the window is centred right of
// the data-box column.
constexpr S32 kWidth = 410;
constexpr S32 kHeight = 241;
constexpr U16 kNameChars = 11;     // 8-bit languages
constexpr U16 kNameCharsWide = 5;  // Unicode languages: 5 units + terminator fill the 12 bytes

// Row indices of both forms. The F_END record stays zeroed, so its NULL name ends the field list;
// F_COUNT sizes the arrays.
enum { F_NAME = 0, F_VISIBILITY, F_SAVE, F_END, F_COUNT };

// Choice index 0 is Hidden and 1 is Visible, the inverse of the header's bHide.
const ARRAY_OF_STRING_PTRS* const kVisibilityList[2] = {&Hidden, &Visible};

// One static store shared by both forms. The record, name, visibility and footer are common to the
// two windows, so opening either form resets what the other showed.
struct GroupForms {
    GROUP_HEADER rec;                  // the window's header record
    // 24 bytes hold 11 8-bit characters plus terminator, or 5 units plus a 2-byte terminator; both
    // copies use only the first 12.
    char name[2 * kNameChars + 2];     // the name field's text
    U8 visibility;                     // 0 hidden, 1 visible
    char footer[96];
    const char* footerLines[2];
    EDIT_FIELD newFields[F_COUNT];     // s_EditFiledsNewGroup
    EDIT_FIELD editFields[F_COUNT];
    POPUP_EDIT_WINDOW newWin;
    POPUP_EDIT_WINDOW editWin;
};
GroupForms s_g;

bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

// Builds "Created: <time> <date>" into the footer. The NULL second entry ends the footer list the
// window draws. A time of 0 is formatted like any other.
void SetFooter(U32 u32DateTime)
{
    char time[64] = {0}, date[64] = {0};
    T_INFO_vFormatTime(u32DateTime, TRUE, TRUE, time, date, nullptr);
    T_NAV_GROUP_TEXT_vClear(s_g.footer, sizeof s_g.footer);
    T_NAV_GROUP_TEXT_vAppend(s_g.footer, sizeof s_g.footer, T_NAV_GROUP_TEXT_pc(&Created));
    T_NAV_GROUP_TEXT_vAppendSep(s_g.footer, sizeof s_g.footer, ": ");
    T_NAV_GROUP_TEXT_vAppend(s_g.footer, sizeof s_g.footer, time);
    T_NAV_GROUP_TEXT_vAppendSep(s_g.footer, sizeof s_g.footer, " ");
    T_NAV_GROUP_TEXT_vAppend(s_g.footer, sizeof s_g.footer, date);
    s_g.footerLines[0] = s_g.footer;
    s_g.footerLines[1] = nullptr;
}

// Zeroing the whole array gives F_END its NULL name, and gives every field zero for bInactive,
// bDisabled and its hook. The name field starts focused (highlight 0); the others start unfocused
// (-1).
void InitFields(EDIT_FIELD* f, const ARRAY_OF_STRING_PTRS* saveLabel)
{
    memset(f, 0, sizeof(EDIT_FIELD) * F_COUNT);
    memset(s_g.name, 0, sizeof s_g.name);
    f[F_NAME].name = &Wpm_Name;
    f[F_NAME].highlight = 0;
    f[F_NAME].type = Wide() ? EDIT_TYPE_CHAR_U : EDIT_TYPE_CHAR;
    f[F_NAME].string_len = Wide() ? kNameCharsWide : kNameChars;
    f[F_NAME].value_string = s_g.name;
    // The mask holds one letter per position, so its length matches string_len: 5 or 11.
    f[F_NAME].candidate_mask = Wide() ? "UUUUU" : "CCCCCCCCCCC";
    f[F_VISIBILITY].name = &Wpm_Visibility;
    f[F_VISIBILITY].highlight = -1;
    f[F_VISIBILITY].type = EDIT_TYPE_STRING_LIST;
    f[F_VISIBILITY].string_len = 1;
    // The list field's value is this single byte, used as the index into kVisibilityList.
    f[F_VISIBILITY].value_string = reinterpret_cast<char*>(&s_g.visibility);
    f[F_VISIBILITY].pDisplayList = kVisibilityList;
    f[F_VISIBILITY].nDisplayList = 2;
    f[F_SAVE].name = saveLabel;
    f[F_SAVE].highlight = -1;
    f[F_SAVE].type = EDIT_TYPE_SAVE;
}

// The memset leaves the draw and key functions NULL for T_NAV_GROUP_vOpenEditWindow to fill. It
// also leaves no destroy or cancel function and bOutside FALSE.
void InitWindow(POPUP_EDIT_WINDOW* w, const ARRAY_OF_STRING_PTRS* title, EDIT_FIELD* fields, U16 index)
{
    memset(w, 0, sizeof *w);
    w->parent.strTitle = title;
    w->parent.nWidth = kWidth;
    w->parent.nHeight = kHeight;
    w->parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(kWidth, kHeight);
    w->parent.ppStrFooter = s_g.footerLines;
    w->pEditFields = fields;
    w->pData = &s_g.rec;
    w->u32Index = index;
    w->pUpdateDataFunc = T_NAV_GROUP_bUpdateEditDataGroup;
    w->pSaveFunc = T_NAV_GROUP_vSaveGroupHeader;
}

// Signals the key-click semaphore that matches the outcome.
void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

} // namespace

// Gives the static window of either form; the same two objects are reused on every opening.
POPUP_EDIT_WINDOW* T_NAV_GROUP_pGroupForm(BOOLEAN bNew) { return bNew ? &s_g.newWin : &s_g.editWin; }

// The name number is taken, and "SGID" advanced, before the current-group and room checks. The
// window opens only when the page shows a group and there is room for one.
void T_NAV_GROUP_vNewGroup(U32)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    EDIT_FIELD* f = s_g.newFields;
    InitFields(f, &Add_Items);
    memset(&s_g.rec, 0, sizeof s_g.rec);
    const S32 n = T_NAV_GROUP_s32TakeGroupNameNumber();
    if (n < 0) {
        // "GP999" was the last default name: no name would fit the field.
        T_NAV_vSetNavUIError(&No_Groups);
        Click(false);
        return;
    }
    char name[16];
    // Example: n = 7 gives "GP007". Five characters fit both the 11-position and the 5-unit field.
    snprintf(name, sizeof name, "GP%03d", (int)n);
    if (Wide())
        U_WSTRING_vAscii2Unicode(s_g.name, name, 2 * kNameCharsWide + 2, TRUE);
    else
        T_NAV_GROUP_TEXT_vCopyName(s_g.name, kNameChars + 1, name, sizeof name);
    T_NAV_GROUP_EDIT_STATE* st = T_NAV_GROUP_pEditState();
    // The edit window gives the number back when the form is left unsaved.
    st->s32OldGroupCount2Name = n;
    if (T_NAV_GROUP_eItemKind(p.u16CurrentGroupID) != ITEM_GROUP)
        return;
    if (!T_NAV_vRoomForWptOrGroup(FALSE)) {
        T_NAV_vSetNavUIError(&No_Groups);
        Click(false);
        return;
    }
    U32 now = 0;
    // If the current time cannot be fetched, now stays 0 and the footer shows that time.
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    s_g.rec.u32DateTime = now;
    s_g.visibility = 1;
    SetFooter(now);
    st->bNewGroupCreated = TRUE;
    InitWindow(&s_g.newWin, &Create_New_Group, f, NAV_ID_NONE);
    T_NAV_GROUP_vOpenEditWindow(&s_g.newWin);
    log_me("waypoint manager: new group form, name number %d", (int)n);
}

// The window is opened with the highlighted id even when it is not a stored group. The form then
// shows an empty name, Visible and a footer for time 0. Saving it only re-enters the directory.
void T_NAV_GROUP_vEditGroup(U32)
{
    NavLock lock;
    EDIT_FIELD* f = s_g.editFields;
    InitFields(f, &Save);
    memset(&s_g.rec, 0, sizeof s_g.rec);
    s_g.visibility = 1;
    SetFooter(0);
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (const GROUP_HEADER* h = StoredHeader(id)) {
        if (Wide())
            U_WSTRING_vAscii2Unicode(s_g.name, h->sName, 2 * kNameCharsWide + 2, TRUE);
        else
            T_NAV_GROUP_TEXT_vCopyName(s_g.name, kNameChars + 1, h->sName, sizeof h->sName);
        s_g.visibility = h->bHide ? 0 : 1;
        // The lock goes with the record, so saving writes the group in place.
        s_g.rec.bWpNotShared = h->bWpNotShared;
        s_g.rec.u8Icon = h->u8Icon;
        s_g.rec.u32DateTime = h->u32DateTime;
        SetFooter(h->u32DateTime);
    }
    InitWindow(&s_g.editWin, &Edit_Group, f, id);
    T_NAV_GROUP_vOpenEditWindow(&s_g.editWin);
}

// Copies at most the field's buffer: 12 bytes in both forms (11 + 1, or 2 × 5 + 2). The name is
// then trimmed. Blank names are not refused here; the save step handles them.
BOOLEAN T_NAV_GROUP_bUpdateEditDataGroup(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr || pWindow->pEditFields == nullptr)
        return FALSE;
    GROUP_HEADER* rec = static_cast<GROUP_HEADER*>(pWindow->pData);
    const EDIT_FIELD* f = pWindow->pEditFields;
    memset(rec->sName, 0, sizeof rec->sName);
    if (f[F_NAME].value_string != nullptr) {
        const U32 srcMax = Wide() ? 2u * f[F_NAME].string_len + 2u : f[F_NAME].string_len + 1u;
        T_NAV_GROUP_TEXT_vCopyName(rec->sName, sizeof rec->sName, f[F_NAME].value_string, srcMax);
    }
    T_NAV_GROUP_vTrimName(rec->sName, sizeof rec->sName);
    // With no value byte the group is taken as visible.
    const U8 visible = f[F_VISIBILITY].value_string != nullptr ? (U8)f[F_VISIBILITY].value_string[0] : 1;
    rec->bHide = visible == 0 ? 1 : 0;
    return TRUE;
}

// ---- save and discard ----

BOOLEAN T_NAV_GROUP_vSaveGroupHeader(void* pData, U16 nIndex)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const GROUP_HEADER* rec = static_cast<const GROUP_HEADER*>(pData);
    if (rec == nullptr)
        return FALSE;
    // A blank name saves nothing. The undo list and the new-group flag are cleared, and the
    // directory is refreshed. It returns TRUE, so the window closes as if saved.
    if (T_NAV_GROUP_bBlankName(rec->sName, sizeof rec->sName)) {
        p.u32GroupEditUndoListCount = 0;
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_GROUP_vRefreshDirectory();
        T_NAV_GROUP_pEditState()->bNewGroupCreated = FALSE;
        return TRUE;
    }
    const U16 cur = p.u16CurrentGroupID;
    if (nIndex == NAV_ID_NONE) {
        // The name's number stays taken only when the group is made: a
        // refused save leaves the flag for the window's cancel to give it back.
        GROUP_HEADER h;
        memset(&h, 0, sizeof h);
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        T_NAV_GROUP_TEXT_vCopyName(h.sName, sizeof h.sName, rec->sName, sizeof rec->sName);
        h.bHide = rec->bHide;
        h.bWpNotShared = rec->bWpNotShared;
        h.u8Icon = rec->u8Icon;
        h.u32DateTime = rec->u32DateTime;
        h.u16ParentIndex = cur;
        h.u16FirstBodyIndex = NAV_ID_NONE;
        // The new header has the current group as its parent and no body yet. NAV_ID_NONE means no
        // free header slot.
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
        if (id == NAV_ID_NONE) {
            T_NAV_vSetNavUIError(&No_Groups);
            log_me("waypoint manager: no slot for a new group");
            return FALSE;
        }
        if (!T_NAV_GROUP_DATA_bAddLink(cur, id)) {
            // Linked nowhere (no body slot left), the header goes with the
            // next garbage collection.
            T_NAV_vSetNavUIError(&No_Groups);
            log_me("waypoint manager: new group %04X not linked into %04X", (unsigned)id, (unsigned)cur);
            T_NAV_GROUP_bEnterDirectory(cur, NAV_ID_NONE);
            return FALSE;
        }
        // Re-enters the directory with the new group highlighted. It then switches to edit-group
        // mode, so the user next picks items for it. The id is kept in
        // u16GroupIndexBackupForDelete so that discarding can remove the group again.
        T_NAV_GROUP_bEnterDirectory(cur, id);
        char* in = p.strInstructionText;
        T_NAV_GROUP_TEXT_vClear(in, GROUP_MGR_INSTRUCTION_TEXT);
        T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Select_items_and_save));
        char name[GROUP_MGR_PATH_NAME];
        T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, h.sName, sizeof h.sName);
        T_NAV_GROUP_TEXT_vSaveName(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, name);
        T_NAV_GROUP_pEditState()->bNewGroupCreated = FALSE;
        p.u16GroupIndexBackupForDelete = id;
        p.u32GroupEditUndoListCount = 0;
        p.u16CurrentEditGroupID = id;
        p.eMode = MODE_EDIT_GROUP;
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_vActivateUpdateHideStatus();
        log_me("waypoint manager: new group %04X in %04X", (unsigned)id, (unsigned)cur);
        return TRUE;
    }
    const GROUP_HEADER* stored = StoredHeader(nIndex);
    if (stored == nullptr) {
        T_NAV_GROUP_bEnterDirectory(cur, NAV_ID_NONE);
        return TRUE;
    }
    // Only the name and the visibility come from the form; the lock (the
    // not-shared bit), the place in the tree and the items stay, so the
    // header is written back in place.
    GROUP_HEADER h = *stored;
    T_NAV_GROUP_TEXT_vCopyName(h.sName, sizeof h.sName, rec->sName, sizeof rec->sName);
    h.bHide = rec->bHide;
    // The result of the modify is not checked; the page is refreshed either way.
    T_NAV_GROUP_DATA_bModifyGroup(nIndex, &h);
    T_NAV_GROUP_bEnterDirectory(cur, nIndex);
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16CurrentEditGroupID = nIndex;
    p.u32GroupEditUndoListCount = 0;
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_vActivateUpdateHideStatus();
    return TRUE;
}

// Acts only in edit-group mode. It replays the undo list newest first, then removes a group the
// new-group form made. Last, it re-enters the current directory in browse mode.
void T_NAV_GROUP_vDiscardGroupChanges(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    if (p.eMode != MODE_EDIT_GROUP)
        return;
    const U16 edited = p.u16CurrentEditGroupID;
    U32 n = p.u32GroupEditUndoListCount;
    if (n > GROUP_MGR_LIST_SIZE)
        n = GROUP_MGR_LIST_SIZE;
    while (n > 0) {
        // Bit 31 clear means the edit added this link, so it is removed. Bit 31 set means the edit
        // removed it, so it is put back. The low 16 bits are the item id; for example, 0x80000123
        // puts back item 0x0123.
        const U32 e = p.au32GroupEditUndoList[--n];
        if ((e & 0x80000000u) == 0)
            T_NAV_GROUP_DATA_bRemoveLink(edited, (U16)e);
        else
            PutBack(edited, (U16)(e & 0xFFFF));
    }
    p.u32GroupEditUndoListCount = 0;
    const U16 made = p.u16GroupIndexBackupForDelete;
    if (made != NAV_ID_NONE) {
        if (T_NAV_GROUP_eItemKind(made) == ITEM_GROUP) {
            const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
            // A discarded default group hands the default role to the root, and the root is stored
            // under "SNDG".
            if (made == T_NAV_GROUP_DATA_nGetDefaultGroup()) {
                T_NAV_vSetNavUINoteWithTimeout(&Delete_Default_Group, nullptr, 2, FALSE);
                T_NAV_GROUP_DATA_bSetDefaultGroup(root);
                H_DATABASE_bUpdateValueU32(FCID_SNDG, root, P_NORMAL);
            }
            const GROUP_HEADER* h = StoredHeader(made);
            const U16 parent = h != nullptr ? h->u16ParentIndex : NAV_ID_NONE;
            if (parent != NAV_ID_NONE)
                T_NAV_GROUP_DATA_bRemoveLink(parent, made);
            T_NAV_GROUP_vSwitchToBrowseMode();
            p.eInputState = STATE_ITEM_LIST;
            // When the page is showing the discarded group itself, the path goes up one level into
            // its parent.
            if (made == p.u16CurrentGroupID && parent != NAV_ID_NONE) {
                if (p.u16CurrentGroupPathDepth > 0)
                    p.u16CurrentGroupPathDepth--;
                T_NAV_GROUP_bEnterDirectory(parent, NAV_ID_NONE);
            } else {
                T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, NAV_ID_NONE);
            }
            T_NAV_vActivateUpdateHideStatus();
            log_me("waypoint manager: new group %04X discarded", (unsigned)made);
        }
        p.u16GroupIndexBackupForDelete = NAV_ID_NONE;
    }
    // Re-enters the directory that is current now, keeping the highlighted item, and leaves edit
    // mode.
    T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, T_NAV_GROUP_u16HighlightedItem());
    T_NAV_GROUP_vSwitchToBrowseMode();
}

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
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

// s_s32OldGroupCount2Name, s_bNewGroupCreated.
S32 s_s32OldGroupCount2Name = 1;
BOOLEAN s_bNewGroupCreated = FALSE;

const GROUP_HEADER* StoredHeader(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_GROUP)
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return &s->header;
}

S32 ReadCounter()
{
    S32 n = 1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_SGID, &n, &valid, nullptr) || !valid)
        return 1;
    return n;
}

void WriteCounter(S32 n) { H_DATABASE_bUpdateValueS32(FCID_SGID, n, P_NORMAL); }

} // namespace

// ---- name counter ----

S32 T_NAV_GROUP_s32TakeGroupNameNumber(void)
{
    S32 n = ReadCounter();
    if (n < 1)
        n = 1;
    if (n > T_NAV_GROUP_NAME_COUNTER_MAX)
        return -1;
    WriteCounter(n + 1);
    return n;
}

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

BOOLEAN T_NAV_GROUP_bRestoreGroupNameCounter(void)
{
    NavLock lock;
    if (!s_bNewGroupCreated)
        return FALSE;
    s_bNewGroupCreated = FALSE;
    WriteCounter(s_s32OldGroupCount2Name);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bNewGroupWindowOpen(void) { return s_bNewGroupCreated; }

void T_NAV_GROUP_vNoteNewGroupWindow(S32 s32Number)
{
    s_s32OldGroupCount2Name = s32Number;
    s_bNewGroupCreated = TRUE;
}

// ---- names ----

void T_NAV_GROUP_vTrimName(char* pName, U32 u32Cap)
{
    if (pName == nullptr || u32Cap == 0)
        return;
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        U32 n = (U32)strnlen(pName, u32Cap);
        while (n > 1 && pName[n - 1] == ' ')
            pName[--n] = 0;
        return;
    }
    U32 units = 0;
    while ((units + 1) * 2 <= u32Cap && (pName[2 * units] != 0 || pName[2 * units + 1] != 0))
        units++;
    while (units > 1 && pName[2 * (units - 1)] == 0 && pName[2 * (units - 1) + 1] == ' ') {
        units--;
        pName[2 * units] = 0;
        pName[2 * units + 1] = 0;
    }
}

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

// ---- save and discard ----

void T_NAV_GROUP_vSaveGroupHeader(void* pData, U16 nIndex)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const GROUP_HEADER* rec = static_cast<const GROUP_HEADER*>(pData);
    if (rec == nullptr)
        return;
    if (T_NAV_GROUP_bBlankName(rec->sName, sizeof rec->sName)) {
        p.u32GroupEditUndoListCount = 0;
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_GROUP_vRefreshDirectory();
        s_bNewGroupCreated = FALSE;
        return;
    }
    const U16 cur = p.u16CurrentGroupID;
    if (nIndex == NAV_ID_NONE) {
        s_bNewGroupCreated = FALSE;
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
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
        if (id == NAV_ID_NONE) {
            T_NAV_vSetNavUINote(&No_Groups, nullptr, FALSE);
            log_me("waypoint manager: no slot for a new group");
            return;
        }
        if (!T_NAV_GROUP_DATA_bAddLink(cur, id)) {
            // Linked nowhere, the slot goes with the next garbage collection.
            log_me("waypoint manager: new group %04X not linked into %04X", (unsigned)id, (unsigned)cur);
            T_NAV_GROUP_bEnterDirectory(cur, NAV_ID_NONE);
            return;
        }
        T_NAV_GROUP_bEnterDirectory(cur, id);
        char* in = p.strInstructionText;
        T_NAV_GROUP_TEXT_vClear(in, GROUP_MGR_INSTRUCTION_TEXT);
        T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Select_items_and_save));
        char name[GROUP_MGR_PATH_NAME];
        T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, h.sName, sizeof h.sName);
        char* low = p.strLowSelectionBarText;
        T_NAV_GROUP_TEXT_vClear(low, GROUP_MGR_BAR_TEXT);
        T_NAV_GROUP_TEXT_vAppend(low, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Save));
        T_NAV_GROUP_TEXT_vAppendSep(low, GROUP_MGR_BAR_TEXT, " ");
        T_NAV_GROUP_TEXT_vAppend(low, GROUP_MGR_BAR_TEXT, name);
        p.u16GroupIndexBackupForDelete = id;
        p.u32GroupEditUndoListCount = 0;
        p.u16CurrentEditGroupID = id;
        p.eMode = MODE_EDIT_GROUP;
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_vActivateUpdateHideStatus();
        log_me("waypoint manager: new group %04X in %04X", (unsigned)id, (unsigned)cur);
        return;
    }
    const GROUP_HEADER* stored = StoredHeader(nIndex);
    if (stored == nullptr) {
        T_NAV_GROUP_bEnterDirectory(cur, NAV_ID_NONE);
        return;
    }
    // Only the name and the visibility come from the form; the lock (the
    // not-shared bit), the place in the tree and the items stay, so the
    // header is written back in place.
    GROUP_HEADER h = *stored;
    T_NAV_GROUP_TEXT_vCopyName(h.sName, sizeof h.sName, rec->sName, sizeof rec->sName);
    h.bHide = rec->bHide;
    T_NAV_GROUP_DATA_bModifyGroup(nIndex, &h);
    T_NAV_GROUP_bEnterDirectory(cur, nIndex);
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16CurrentEditGroupID = nIndex;
    p.u32GroupEditUndoListCount = 0;
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDiscardGroupChanges(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const U16 edited = p.u16CurrentEditGroupID;
    U32 n = p.u32GroupEditUndoListCount;
    if (n > GROUP_MGR_LIST_SIZE)
        n = GROUP_MGR_LIST_SIZE;
    while (n > 0) {
        const U32 e = p.au32GroupEditUndoList[--n];
        if ((e & 0x80000000u) == 0)
            T_NAV_GROUP_DATA_bRemoveLink(edited, (U16)e);
        else
            T_NAV_GROUP_DATA_bAddLink(edited, (U16)(e & 0xFFFF));
    }
    p.u32GroupEditUndoListCount = 0;
    const U16 made = p.u16GroupIndexBackupForDelete;
    if (made != NAV_ID_NONE) {
        if (T_NAV_GROUP_eItemKind(made) == ITEM_GROUP) {
            const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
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
    T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, T_NAV_GROUP_u16HighlightedItem());
    T_NAV_GROUP_vSwitchToBrowseMode();
}

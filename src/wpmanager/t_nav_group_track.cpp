// Track editing: "Edit" on a stored track (name, visibility, line style,
// colour; only what changed is written) and "Save As" (a whole copy of the
// track in a free slot, with its appearance and date). Only this unit's
// tracks; the live track is not one of them.
#include "wpmanager/t_nav_group_track.h"

#include <stdio.h>
#include <string.h>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_info_format.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_grpedit.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// The manager's page state; these functions read and set its current group.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

// Compares at most the size of a track name, so a stored name that fills the field without an
// ending is still bounded; both save-as and edit use it to decide whether a name changed.
bool SameName(const char* a, const char* b)
{
    return U_WSTRING_s32w_strncmp(a, b, sizeof(TRACK_HEADER::sName)) == 0;
}

} // namespace

U32 T_NAV_GROUP_u32TrackIndex(U16 id)
{
    // Any id that is not a track maps to NAV_ID_NONE, which every caller here turns away through
    // its index >= NAV_MAX_TRACKS test.
    return T_NAV_GROUP_eItemKind(id) == ITEM_TRACK ? NAV_u32TrackIndex(id) : NAV_ID_NONE;
}

const TRACK_HEADER* T_NAV_GROUP_pStoredTrack(U16 id)
{
    const U32 index = T_NAV_GROUP_u32TrackIndex(id);
    if (index >= NAV_MAX_TRACKS)
        return nullptr;
    const TRACK_HEADER* h = T_NAV_pGetTrackHeader(index);
    // A header with zero points counts as no stored track, the same as a missing header.
    return h != nullptr && h->u16Count != 0 ? h : nullptr;
}

BOOLEAN T_NAV_GROUP_vSaveTrack(void* pData, U16 nIndex)
{
    NavLock lock;
    const TRACK_INFO* info = static_cast<const TRACK_INFO*>(pData);
    const U32 index = T_NAV_GROUP_u32TrackIndex(nIndex);
    if (info != nullptr && index < NAV_MAX_TRACKS) {
        // Each change on its own: an unchanged name costs no flash write of
        // the whole track, an unchanged style or colour no settings write.
        const TRACK_HEADER* stored = T_NAV_GROUP_pStoredTrack(nIndex);
        // A blank name keeps the stored one.
        if (stored != nullptr && !T_NAV_GROUP_bBlankName(info->trackHeader.sName, sizeof info->trackHeader.sName) &&
            !SameName(stored->sName, info->trackHeader.sName))
            T_NAV_vRenameTrack(index, info->trackHeader.sName);
        // Narrowed to TRUE or FALSE first, so that a form byte of, say, 2 is not taken as a change
        // against a stored TRUE.
        const BOOLEAN visible = info->u8TrackVisible != 0 ? TRUE : FALSE;
        if (T_NAV_bGetTrackVisibility(index) != visible)
            T_NAV_vSetTrackVisibility(index, visible);
        if (T_NAV_nGetTrackStyle(index) != (S32)info->u8TrackStyle)
            T_NAV_bSetTrackStyle(index, info->u8TrackStyle);
        if (T_NAV_nGetTrackColor(index) != (S32)info->u8TrackColor)
            T_NAV_bSetTrackColor(index, info->u8TrackColor);
    }
    // Runs whether or not anything was written, keeping the highlighted row; the function returns
    // TRUE in every case.
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, T_NAV_GROUP_u16HighlightedItem());
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bSaveAsTrackCopy(const TRACK_HEADER* pHeader, U16 nIndex)
{
    // Held for the whole copy, so the load, the add, the appearance copy and the link all see one
    // store state.
    NavLock lock;
    const U32 index = T_NAV_GROUP_u32TrackIndex(nIndex);
    if (pHeader == nullptr || index >= NAV_MAX_TRACKS)
        return FALSE;
    // A whole track: a pool block that may be missing when the pools are
    // taken; then nothing is copied.
    TRACK* copy = static_cast<TRACK*>(H_MEMORY_pvMallocNoWait(sizeof(TRACK)));
    if (copy == nullptr) {
        log_me("waypoint manager: no block for a track copy");
        T_NAV_vSetNavUIError(&No_Tracks);
        return FALSE;
    }
    BOOLEAN loaded = FALSE;
    // The track comes from a shared buffer; it is copied into the private block before the buffer
    // is released two steps later.
    const TRACK* t = T_NAV_NVRAM_pLoadTrackChecked(index, &loaded);
    if (loaded)
        memcpy(copy, t, sizeof *copy);
    // The shared buffer is held only for the load.
    T_NAV_NVRAM_vReleaseTrack();
    if (!loaded) {
        log_me("waypoint manager: track %u not loaded for a copy", (unsigned)index);
        H_MEMORY_vFree(copy);
        return FALSE;
    }
    // The name is rebuilt from whole characters into a zeroed buffer, then into a zeroed header
    // field, so no byte of the source track's old name survives past the new ending.
    char name[sizeof(TRACK_HEADER::sName)];
    memset(name, 0, sizeof name);
    T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, pHeader->sName, sizeof pHeader->sName);
    memset(copy->sHeader.sName, 0, sizeof copy->sHeader.sName);
    memcpy(copy->sHeader.sName, name, sizeof name);
    NAV_ADD_RESULT result = NAV_ADD_INVALID;
    // The copy keeps the source track's date from its loaded header; the name goes both into the
    // header and as a separate argument.
    const U16 added = T_NAV_nAddTrackResult(copy, copy->sHeader.u32DateTime, name, FALSE, &result);
    H_MEMORY_vFree(copy);
    // A slot at or above NAV_MAX_TRACKS is refused as well as NAV_ID_NONE; only a full store gets
    // the track-memory note here.
    if (added == NAV_ID_NONE || added >= NAV_MAX_TRACKS) {
        // A file that could not be written has the store's own note.
        if (result == NAV_ADD_FULL)
            T_NAV_vSetNavUIError(&No_Tracks);
        return FALSE;
    }
    // Appearance is read from the source index and written to the new slot, so the copy looks the
    // same as the original.
    T_NAV_vSetTrackVisibility(added, T_NAV_bGetTrackVisibility(index));
    T_NAV_bSetTrackStyle(added, (U32)T_NAV_nGetTrackStyle(index));
    T_NAV_bSetTrackColor(added, (U32)T_NAV_nGetTrackColor(index));
    // The item id joins the track base, this unit's ID and the slot; slot 5 gives
    // NAV_ID_TRACK_BASE | unit | 5.
    const U16 id = (U16)(NAV_ID_TRACK_BASE | T_NAV_GROUP_DATA_u16Getu7UnitID() | added);
    // A copy no group names would be swept away by the next start: taken
    // back, the store's note says why.
    if (!T_NAV_GROUP_DATA_bAddLink(P().u16CurrentGroupID, id)) {
        T_NAV_vDeleteTrack(added, FALSE);
        return FALSE;
    }
    // The list is entered again with the source track highlighted, not the copy.
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, nIndex);
    log_me("waypoint manager: track %u copied to %u", (unsigned)index, (unsigned)added);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vDoSaveAsTrack(void* pData, U16 nIndex)
{
    return T_NAV_GROUP_bSaveAsTrackCopy(static_cast<const TRACK_HEADER*>(pData), nIndex);
}

// ---- the forms ----

namespace {

constexpr S32 kWidth = 420;
constexpr S32 kEditHeight = 388;
constexpr S32 kSaveAsHeight = 148;
constexpr S16 kLabelPercent = 21;
// The two name lengths match the two masks in NameField: 19 'C' places or 9 'U' places.
constexpr U16 kNameChars = 19;    // 8-bit languages
constexpr U16 kNameCharsWide = 9; // Unicode languages

// The enum values index the field arrays; the trailing end entry stays zeroed by the memset in
// each form's set-up.
enum { F_NAME = 0, F_VISIBILITY, F_STYLE, F_COLOR, F_SAVE, F_END, F_COUNT };
enum { S_NAME = 0, S_SAVE, S_END, S_COUNT };

const ARRAY_OF_STRING_PTRS* const kVisibilityList[2] = {&Hidden, &Visible};

struct TrackForms {
    TRACK_INFO info;                 // the edit window's record
    TRACK_HEADER saveAsHeader;       // the save-as window's record
    // 40 bytes: 19 bytes plus an ending, or 9 16-bit units plus a 16-bit ending, both within 20
    // bytes.
    char name[2 * kNameChars + 2];   // the name field's text
    U8 visible, style, color;
    char footer[2][96];
    // A null-ended list of the two footer lines; SetFooter fills the third place with null.
    const char* footerLines[3];
    EDIT_FIELD editFields[F_COUNT];  // s_TrackEditFields
    EDIT_FIELD saveAsFields[S_COUNT];
    POPUP_EDIT_WINDOW editWin;
    POPUP_EDIT_WINDOW saveAsWin;
};
// One set of statics for both forms: opening either one clears the shared name text.
TrackForms s_t;

bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

bool HasColour(U32 style)
{
    return style == TRACK_STYLE_SHORT_DASHED_LINE || style == TRACK_STYLE_THIN_LINE || style == TRACK_STYLE_WIDE_LINE;
}

void NameField(EDIT_FIELD* f)
{
    const bool wideType = Wide();
    f->name = &Wpm_Name;
    f->highlight = 0;
    f->type = wideType ? EDIT_TYPE_CHAR_U : EDIT_TYPE_CHAR;
    // Both choices come from the current language, so type, length and mask always agree.
    f->string_len = Wide() ? kNameCharsWide : kNameChars;
    f->value_string = s_t.name;
    f->candidate_mask = wideType ? "UUUUUUUUU" : "CCCCCCCCCCCCCCCCCCC";
    f->left_part_percent = kLabelPercent;
}

void SetFooter(const TRACK_HEADER& h)
{
    char time[64] = {0}, date[64] = {0};
    T_INFO_vFormatTime(h.u32DateTime, TRUE, TRUE, time, date, nullptr);
    char* l0 = s_t.footer[0];
    T_NAV_GROUP_TEXT_vClear(l0, sizeof s_t.footer[0]);
    T_NAV_GROUP_TEXT_vAppend(l0, sizeof s_t.footer[0], T_NAV_GROUP_TEXT_pc(&Created));
    T_NAV_GROUP_TEXT_vAppendSep(l0, sizeof s_t.footer[0], ": ");
    T_NAV_GROUP_TEXT_vAppend(l0, sizeof s_t.footer[0], time);
    T_NAV_GROUP_TEXT_vAppendSep(l0, sizeof s_t.footer[0], " ");
    T_NAV_GROUP_TEXT_vAppend(l0, sizeof s_t.footer[0], date);
    char count[16];
    snprintf(count, sizeof count, "%u", (unsigned)h.u16Count);
    char* l1 = s_t.footer[1];
    T_NAV_GROUP_TEXT_vClear(l1, sizeof s_t.footer[1]);
    // The count is 8-bit digits, so it goes through the separator append, which widens it in the
    // Unicode languages.
    T_NAV_GROUP_TEXT_vAppendSep(l1, sizeof s_t.footer[1], count);
    T_NAV_GROUP_TEXT_vAppendSep(l1, sizeof s_t.footer[1], " ");
    T_NAV_GROUP_TEXT_vAppend(l1, sizeof s_t.footer[1], T_NAV_GROUP_TEXT_pc(&Trackpoints));
    s_t.footerLines[0] = l0;
    s_t.footerLines[1] = l1;
    s_t.footerLines[2] = nullptr;
}

void InitWindow(POPUP_EDIT_WINDOW* w, const ARRAY_OF_STRING_PTRS* title, EDIT_FIELD* fields, S32 height, U16 id)
{
    // Zeroing clears the footer, data and callbacks as well; callers set those after this call.
    memset(w, 0, sizeof *w);
    w->parent.strTitle = title;
    w->parent.nWidth = kWidth;
    w->parent.nHeight = height;
    // The anchor is worked out from the window's own size.
    w->parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(kWidth, height);
    w->pEditFields = fields;
    w->u32Index = id;
}

// Bytes of the name field's text as a source bound.
U32 NameSourceBytes() { return Wide() ? 2u * kNameCharsWide + 2u : kNameChars + 1u; }

// The stored name into the name field: 16-bit text in the Unicode
// languages, 8-bit text otherwise.
void FillName(const TRACK_HEADER& h)
{
    // In both languages the copy is bounded by 20 bytes: 2*9+2 wide, 19+1 narrow.
    if (Wide())
        U_WSTRING_vAscii2Unicode(s_t.name, h.sName, 2 * kNameCharsWide + 2, TRUE);
    else
        U_WSTRING_vUnicode2Ascii(s_t.name, h.sName, kNameChars + 1, FALSE);
}

// The name field into a header's name: whole characters, ended, trailing
// blanks off.
void TakeName(const EDIT_FIELD& f, char* dst, U32 cap)
{
    // Zeroing first leaves the ending bytes in place whatever the copy writes.
    memset(dst, 0, cap);
    if (f.value_string != nullptr)
        T_NAV_GROUP_TEXT_vCopyName(dst, cap, f.value_string, NameSourceBytes());
    T_NAV_GROUP_vTrimName(dst, cap);
}

} // namespace

POPUP_EDIT_WINDOW* T_NAV_GROUP_pTrackForm(BOOLEAN bSaveAs) { return bSaveAs ? &s_t.saveAsWin : &s_t.editWin; }

void T_NAV_GROUP_vEditTrack(U32)
{
    NavLock lock;
    EDIT_FIELD* f = s_t.editFields;
    memset(f, 0, sizeof s_t.editFields);
    memset(s_t.name, 0, sizeof s_t.name);
    memset(&s_t.info, 0, sizeof s_t.info);
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    const TRACK_HEADER* h = T_NAV_GROUP_pStoredTrack(id);
    // Set up before the track is looked up, so the form always has a name field, empty when there
    // is no stored track.
    NameField(&f[F_NAME]);
    if (h != nullptr) {
        FillName(*h);
        s_t.info.trackHeader = *h;
        SetFooter(*h);
    }
    const U32 index = T_NAV_GROUP_u32TrackIndex(id);
    s_t.visible = T_NAV_bGetTrackVisibility(index) ? 1 : 0;
    // The masks keep the style in 0..3, the four TRACK_STYLE values, and the colour in 0..15.
    s_t.style = (U8)(T_NAV_nGetTrackStyle(index) & 3);
    s_t.color = (U8)(T_NAV_nGetTrackColor(index) & 0x0F);
    f[F_VISIBILITY].name = &Wpm_Visibility;
    f[F_VISIBILITY].type = EDIT_TYPE_STRING_LIST;
    f[F_VISIBILITY].string_len = 1;
    // List, style and colour fields each point at a single byte of the statics, hence a length of
    // 1.
    f[F_VISIBILITY].value_string = reinterpret_cast<char*>(&s_t.visible);
    f[F_VISIBILITY].pDisplayList = kVisibilityList;
    f[F_VISIBILITY].nDisplayList = 2;
    f[F_STYLE].name = &Style;
    f[F_STYLE].type = EDIT_TYPE_TRACKSTYLE;
    f[F_STYLE].string_len = 1;
    f[F_STYLE].value_string = reinterpret_cast<char*>(&s_t.style);
    f[F_STYLE].pHookDataFunc = T_NAV_GROUP_vEditTrackStyleChange;
    f[F_COLOR].name = &Color;
    f[F_COLOR].type = EDIT_TYPE_COLOR;
    f[F_COLOR].string_len = 1;
    f[F_COLOR].value_string = reinterpret_cast<char*>(&s_t.color);
    // Breadcrumbs (style 0) have no colour; only styles 1 to 3 leave the colour field active.
    f[F_COLOR].bInactive = HasColour(s_t.style) ? FALSE : TRUE;
    f[F_SAVE].name = &Save;
    f[F_SAVE].type = EDIT_TYPE_SAVE;
    // Visibility through Save start unhighlighted; the name field keeps the 0 set in NameField,
    // and Save gets no label width.
    for (U32 i = F_VISIBILITY; i <= F_SAVE; i++) {
        f[i].highlight = -1;
        if (i != F_SAVE)
            f[i].left_part_percent = kLabelPercent;
    }
    InitWindow(&s_t.editWin, &Edit_Track, f, kEditHeight, id);
    if (h != nullptr)
        s_t.editWin.parent.ppStrFooter = s_t.footerLines;
    // The record that the update function fills from the fields and the save function compares
    // against the store.
    s_t.editWin.pData = &s_t.info;
    s_t.editWin.pUpdateDataFunc = T_NAV_GROUP_bUpdateEditDataTrack;
    s_t.editWin.pSaveFunc = T_NAV_GROUP_vSaveTrack;
    T_NAV_GROUP_vOpenEditWindow(&s_t.editWin);
}

void T_NAV_GROUP_vEditTrackStyleChange(POPUP_EDIT_WINDOW* w)
{
    if (w == nullptr || w->pEditFields == nullptr || w->pEditFields[F_STYLE].value_string == nullptr)
        return;
    // Reads the field's byte as it is at that moment, so the colour field follows each style
    // change before anything is saved.
    const U8 style = (U8)w->pEditFields[F_STYLE].value_string[0];
    w->pEditFields[F_COLOR].bInactive = HasColour(style) ? FALSE : TRUE;
}

BOOLEAN T_NAV_GROUP_bUpdateEditDataTrack(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr || pWindow->pEditFields == nullptr)
        return FALSE;
    TRACK_INFO* info = static_cast<TRACK_INFO*>(pWindow->pData);
    const EDIT_FIELD* f = pWindow->pEditFields;
    TakeName(f[F_NAME], info->trackHeader.sName, sizeof info->trackHeader.sName);
    // Any nonzero list place counts as visible.
    info->u8TrackVisible = f[F_VISIBILITY].value_string != nullptr && f[F_VISIBILITY].value_string[0] != 0 ? 1 : 0;
    // The same masks as on opening, so a byte out of range cannot reach the store.
    info->u8TrackStyle = f[F_STYLE].value_string != nullptr ? (U8)(f[F_STYLE].value_string[0] & 3) : 0;
    info->u8TrackColor = f[F_COLOR].value_string != nullptr ? (U8)(f[F_COLOR].value_string[0] & 0x0F) : 0;
    return TRUE;
}

void T_NAV_GROUP_vSaveAsTrack(U32)
{
    NavLock lock;
    EDIT_FIELD* f = s_t.saveAsFields;
    memset(f, 0, sizeof s_t.saveAsFields);
    memset(s_t.name, 0, sizeof s_t.name);
    memset(&s_t.saveAsHeader, 0, sizeof s_t.saveAsHeader);
    NameField(&f[S_NAME]);
    f[S_SAVE].name = &Save;
    f[S_SAVE].type = EDIT_TYPE_SAVE;
    f[S_SAVE].highlight = -1;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    // The name starts as the stored one, which the update then refuses until it is changed.
    if (const TRACK_HEADER* h = T_NAV_GROUP_pStoredTrack(id)) {
        FillName(*h);
        s_t.saveAsHeader = *h;
    }
    // The item id goes into u32Index; the update reads it back to find the stored name.
    InitWindow(&s_t.saveAsWin, &Save_as_Track, f, kSaveAsHeight, id);
    s_t.saveAsWin.pData = &s_t.saveAsHeader;
    s_t.saveAsWin.pUpdateDataFunc = T_NAV_GROUP_bUpdateEditDataSaveAsTrack;
    s_t.saveAsWin.pSaveFunc = T_NAV_GROUP_vDoSaveAsTrack;
    T_NAV_GROUP_vOpenEditWindow(&s_t.saveAsWin);
}

BOOLEAN T_NAV_GROUP_bUpdateEditDataSaveAsTrack(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr || pWindow->pEditFields == nullptr)
        return FALSE;
    TRACK_HEADER* rec = static_cast<TRACK_HEADER*>(pWindow->pData);
    const EDIT_FIELD* f = pWindow->pEditFields;
    TakeName(f[S_NAME], rec->sName, sizeof rec->sName);
    const TRACK_HEADER* stored = T_NAV_GROUP_pStoredTrack((U16)pWindow->u32Index);
    // With no stored track the name is accepted, since there is nothing to compare it with.
    if (stored != nullptr && SameName(stored->sName, rec->sName)) {
        T_NAV_vSetNavUIError(&Must_specify_new_name);
        return FALSE;
    }
    return TRUE;
}

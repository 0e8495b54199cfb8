// Track editing: "Edit" on a stored track (name, visibility, line style,
// colour; only what changed is written) and "Save As" (a whole copy of the
// track in a free slot, with its appearance and date). Only this unit's
// tracks; the live track is not one of them.
#include "wpmanager/t_nav_group_track.h"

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
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_grpedit.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

bool SameName(const char* a, const char* b)
{
    return U_WSTRING_s32w_strncmp(a, b, sizeof(TRACK_HEADER::sName)) == 0;
}

} // namespace

U32 T_NAV_GROUP_u32TrackIndex(U16 id)
{
    return T_NAV_GROUP_eItemKind(id) == ITEM_TRACK ? NAV_u32TrackIndex(id) : NAV_ID_NONE;
}

const TRACK_HEADER* T_NAV_GROUP_pStoredTrack(U16 id)
{
    const U32 index = T_NAV_GROUP_u32TrackIndex(id);
    if (index >= NAV_MAX_TRACKS)
        return nullptr;
    const TRACK_HEADER* h = T_NAV_pGetTrackHeader(index);
    return h != nullptr && h->u16Count != 0 ? h : nullptr;
}

void T_NAV_GROUP_vSaveTrack(void* pData, U16 nIndex)
{
    NavLock lock;
    const TRACK_INFO* info = static_cast<const TRACK_INFO*>(pData);
    const U32 index = T_NAV_GROUP_u32TrackIndex(nIndex);
    if (info != nullptr && index < NAV_MAX_TRACKS) {
        // Each change on its own: an unchanged name costs no flash write of
        // the whole track, an unchanged style or colour no settings write.
        const TRACK_HEADER* stored = T_NAV_GROUP_pStoredTrack(nIndex);
        if (stored != nullptr && !SameName(stored->sName, info->trackHeader.sName))
            T_NAV_vRenameTrack(index, info->trackHeader.sName);
        const BOOLEAN visible = info->u8TrackVisible != 0 ? TRUE : FALSE;
        if (T_NAV_bGetTrackVisibility(index) != visible)
            T_NAV_vSetTrackVisibility(index, visible);
        if (T_NAV_nGetTrackStyle(index) != (S32)info->u8TrackStyle)
            T_NAV_bSetTrackStyle(index, info->u8TrackStyle);
        if (T_NAV_nGetTrackColor(index) != (S32)info->u8TrackColor)
            T_NAV_bSetTrackColor(index, info->u8TrackColor);
    }
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, T_NAV_GROUP_u16HighlightedItem());
}

BOOLEAN T_NAV_GROUP_bSaveAsTrackCopy(const TRACK_HEADER* pHeader, U16 nIndex)
{
    NavLock lock;
    const U32 index = T_NAV_GROUP_u32TrackIndex(nIndex);
    if (pHeader == nullptr || index >= NAV_MAX_TRACKS)
        return FALSE;
    // A whole track: a pool block that may be missing when the pools are
    // taken; then nothing is copied.
    TRACK* copy = static_cast<TRACK*>(H_MEMORY_pvMallocNoWait(sizeof(TRACK)));
    if (copy == nullptr) {
        log_me("waypoint manager: no block for a track copy");
        T_NAV_vSetNavUINote(&No_Tracks, nullptr, FALSE);
        return FALSE;
    }
    BOOLEAN loaded = FALSE;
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
    char name[sizeof(TRACK_HEADER::sName)];
    memset(name, 0, sizeof name);
    T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, pHeader->sName, sizeof pHeader->sName);
    memset(copy->sHeader.sName, 0, sizeof copy->sHeader.sName);
    memcpy(copy->sHeader.sName, name, sizeof name);
    const U16 added = T_NAV_nAddTrack(copy, copy->sHeader.u32DateTime, name, FALSE);
    H_MEMORY_vFree(copy);
    if (added == NAV_ID_NONE || added >= NAV_MAX_TRACKS) {
        T_NAV_vSetNavUINote(&No_Tracks, nullptr, FALSE);
        return FALSE;
    }
    T_NAV_vSetTrackVisibility(added, T_NAV_bGetTrackVisibility(index));
    T_NAV_bSetTrackStyle(added, (U32)T_NAV_nGetTrackStyle(index));
    T_NAV_bSetTrackColor(added, (U32)T_NAV_nGetTrackColor(index));
    const U16 id = (U16)(NAV_ID_TRACK_BASE | T_NAV_GROUP_DATA_u16Getu7UnitID() | added);
    T_NAV_GROUP_DATA_bAddLink(P().u16CurrentGroupID, id);
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, nIndex);
    log_me("waypoint manager: track %u copied to %u", (unsigned)index, (unsigned)added);
    return TRUE;
}

void T_NAV_GROUP_vDoSaveAsTrack(void* pData, U16 nIndex)
{
    if (!T_NAV_GROUP_bSaveAsTrackCopy(static_cast<const TRACK_HEADER*>(pData), nIndex))
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

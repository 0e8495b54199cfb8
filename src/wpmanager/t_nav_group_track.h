// Track editing: "Edit" and "Save As" on a stored track of this unit.
// Callers hold RES_NAV_DATA or let these take it.
#pragma once
#include "navdata/u_nav_records.h"
#include "wpmanager/t_nav_group_edit.h"

// Track line styles (tag_TRACK_STYLE); breadcrumbs have no colour choice.
typedef enum tag_TRACK_STYLE {
    TRACK_STYLE_BREADCRUMBS = 0,
    TRACK_STYLE_SHORT_DASHED_LINE = 1,
    TRACK_STYLE_THIN_LINE = 2,
    TRACK_STYLE_WIDE_LINE = 3,
} TRACK_STYLE;

// The edit form's record.
typedef struct tag_TRACK_INFO {
    TRACK_HEADER trackHeader;
    U8 u8TrackVisible;
    U8 u8TrackStyle;
    U8 u8TrackColor;
} TRACK_INFO;

// Store index of an item id: id & 0x3F for this unit's tracks, else 0xFFFF.
U32 T_NAV_GROUP_u32TrackIndex(U16 id);
// The stored header of this unit's track id, NULL for none.
const TRACK_HEADER* T_NAV_GROUP_pStoredTrack(U16 id);

// Menu actions (the argument is ignored).
void T_NAV_GROUP_vEditTrack(U32 u32Ignored);
void T_NAV_GROUP_vSaveAsTrack(U32 u32Ignored);

// The edit form: name, visibility, style, colour (the colour field inactive
// unless the style is a line). The style field's hook keeps that so.
void T_NAV_GROUP_vEditTrackStyleChange(POPUP_EDIT_WINDOW* pWindow);
// The name field into the record (trailing blanks off), the three values.
BOOLEAN T_NAV_GROUP_bUpdateEditDataTrack(POPUP_EDIT_WINDOW* pWindow);
// The save-as form's update: FALSE, with "You must specify a new name",
// when the name is the stored track's.
BOOLEAN T_NAV_GROUP_bUpdateEditDataSaveAsTrack(POPUP_EDIT_WINDOW* pWindow);
// The two forms (TRUE: "Save as Track"), for drawing and tests.
POPUP_EDIT_WINDOW* T_NAV_GROUP_pTrackForm(BOOLEAN bSaveAs);

// Writes what differs from the store: the name (the track's flash file),
// visibility, style and colour; then lists the directory again.
BOOLEAN T_NAV_GROUP_vSaveTrack(void* pData, U16 nIndex);
// Copies track nIndex whole into a free slot under pHeader's name, with
// its date, visibility, style and colour, linked into the current
// directory. FALSE, with the track-memory note when there is no block or no
// slot, when nothing was added.
BOOLEAN T_NAV_GROUP_bSaveAsTrackCopy(const TRACK_HEADER* pHeader, U16 nIndex);
// The save-as form's save: the copy above.
BOOLEAN T_NAV_GROUP_vDoSaveAsTrack(void* pData, U16 nIndex);

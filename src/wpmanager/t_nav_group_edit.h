// The manager's generic edit window: every form (new and edit windows of
// waypoints, routes, tracks and groups, save-as windows, search criteria,
// icon choices, waypoint settings) is one POPUP_EDIT_WINDOW holding a list of
// EDIT_FIELD records. The form that opens it fills the records, its
// functions, size and anchor, and calls T_NAV_GROUP_vOpenEditWindow. Keys
// run in the navigation task, drawing in the view task.
//
// Text fields hold 8-bit characters in the Latin languages and 16-bit
// big-endian units in the Unicode languages; `string_len` counts character
// positions, and the value buffer must hold string_len characters plus a
// terminator (T_NAV_GROUP_EDIT_u32TextBytes).
#pragma once
#include "core/u_language.h"
#include "kernel/l_types.h"
#include "wpmanager/t_nav_group_internal.h"

// Kind of a field; the code is the letter used in candidate masks.
typedef enum tag_GROUP_MGR_EDIT_TYPE : U8 {
    EDIT_TYPE_INVALID = 0,
    EDIT_TYPE_SAVE = 10,
    EDIT_TYPE_STATIC = ' ',
    EDIT_TYPE_00 = '0', // " 0123456789"
    EDIT_TYPE_01 = '1', // "01"
    EDIT_TYPE_03 = '3', // "0123"
    EDIT_TYPE_05 = '5', // "012345"
    EDIT_TYPE_07 = '7', // "01234567"
    EDIT_TYPE_09 = '9', // "0123456789"
    EDIT_TYPE_ICON_ARRAY = 'A',
    EDIT_TYPE_YESNO = 'B',
    EDIT_TYPE_CHAR = 'C',
    EDIT_TYPE_ICON = 'I',
    EDIT_TYPE_STRING_LIST = 'L',
    EDIT_TYPE_MIXED_CHAR = 'M', // Unicode languages: a waypoint-type code
    EDIT_TYPE_COLOR = 'O',
    EDIT_TYPE_NS = 'S',
    EDIT_TYPE_TRACKSTYLE = 'T',
    EDIT_TYPE_CHAR_U = 'U', // Unicode languages: the language's alphabet
    EDIT_TYPE_ICON_VAR = 'V',
    EDIT_TYPE_EW = 'W',
} GROUP_MGR_EDIT_TYPE;

struct tag_POPUP_EDIT_WINDOW;
typedef void (*EDIT_HOOK_FUNC)(struct tag_POPUP_EDIT_WINDOW* pWindow);

typedef struct tag_EDIT_FIELD {
    const ARRAY_OF_STRING_PTRS* name; // label; NULL ends the list
    // -1 not focused, 0 focused as a whole, n >= 1 cursor on position n.
    S16 highlight;
    GROUP_MGR_EDIT_TYPE type;
    U16 string_len;       // character positions of a text field
    // The text of a text field, or one byte holding the choice of a
    // one-value field ('A', 'B', 'I', 'L', 'O', 'T', 'V').
    char* value_string;
    // One type letter per position of a text field; a blank marks a fixed
    // character the cursor skips. NULL: every position of the field's type.
    const char* candidate_mask;
    S16 left_part_percent; // share of the row for the label; 40 when 0
    BOOLEAN bInactive;     // neither drawn nor reachable
    EDIT_HOOK_FUNC pHookDataFunc; // after each change of the value
    // The choices of a list field: for 'L' an array of
    // `const ARRAY_OF_STRING_PTRS*`; for 'A' and 'V' an array of U8 icon
    // numbers (the value is an index into it).
    const void* pDisplayList;
    U16 nDisplayList;
    BOOLEAN bDisabled;     // drawn greyed, skipped by the cursor
} EDIT_FIELD;

typedef struct tag_POPUP_EDIT_WINDOW {
    // Title, anchor (lower-left corner), size, footer lines (texts of the
    // current language, the list ended by NULL, drawn under the title bar,
    // at most 8); draw and key
    // functions are set by T_NAV_GROUP_vOpenEditWindow when left NULL; the
    // destroy function is the form's (NULL: none).
    POPUP_WINDOW parent;
    EDIT_FIELD* pEditFields; // in display order, ended by a NULL name
    BOOLEAN bDirty;
    // Checks the fields and copies them into the data; FALSE refuses (the
    // form shows its own message).
    BOOLEAN (*pUpdateDataFunc)(struct tag_POPUP_EDIT_WINDOW* pWindow);
    // Stores the data; FALSE when the store refused it (full): the window
    // then closes with the refused click, the form having set its note.
    BOOLEAN (*pSaveFunc)(void* pData, U16 u16Index);
    void (*pCancelFunc)(U16 u16Index); // undoes what opening prepared
    void* pData;                       // the record being edited
    U16 u32Index;                      // 0xFFFF for a new item
    BOOLEAN bOutside;                  // opened away from the manager's page
} POPUP_EDIT_WINDOW;

// What the forms set when they open a window for a new item, so that
// cancelling puts the name counter back; read and written under
// RES_NAV_DATA.
typedef struct tag_T_NAV_GROUP_EDIT_STATE {
    BOOLEAN bNewGroupCreated;        // s_bNewGroupCreated: "SGID" was advanced
    S32 s32OldGroupCount2Name;       // "SGID" before the window opened
    BOOLEAN bNewWaypointCreated;     // s_bNewWaypointCreated: "SWID" was advanced
    S32 s32OldWaypointCount2Name;    // "SWID" before the window opened
    BOOLEAN bNewRouteCreated;        // s_bNewRouteCreated
    BOOLEAN bEditMenuChange;         // s_bEditMenuChange: the character editor is shown
    BOOLEAN bMarkFlag;               // s_bMarkFlag: a window opened by MARK is up
    BOOLEAN bSearchByIconCategory;   // the open window is the icon-category search
    S16 s16SearchByIconCategorySelection; // 0..8
} T_NAV_GROUP_EDIT_STATE;
T_NAV_GROUP_EDIT_STATE* T_NAV_GROUP_pEditState(void);

// ---- the window ----

// Makes the window the manager's open popup (fills NULL draw and key
// functions, clears bDirty, sets bActive). The first reachable field whose
// highlight is 0 is focused; when none is, the first reachable field.
void T_NAV_GROUP_vOpenEditWindow(POPUP_EDIT_WINDOW* pWindow);
// Lower-left anchor of a w by h window centred right of the data-box column.
POINT T_NAV_GROUP_ptEditWindowAnchor(S32 s32Width, S32 s32Height);
// Keys of the window; always TRUE.
BOOLEAN T_NAV_GROUP_bEditWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey);
// Draws the window (and the character editor over it while a text field is
// being edited).
void T_NAV_GROUP_vEditWindowDraw(POPUP_WINDOW* pPopup, BITMAP* pBitmap);
// Closes the window: its destroy function under RES_NAV_DATA, bActive FALSE,
// the character-editor flag cleared.
void T_NAV_GROUP_vEditWindowClose(POPUP_EDIT_WINDOW* pWindow);
// The Yes and No actions of "Save Changes?" on the open popup.
void T_NAV_GROUP_vEditWindowSaveAndExit(U32 u32Ignored);
void T_NAV_GROUP_vEditWindowCancelAndExit(U32 u32Ignored);

// The value a step gives (forward +1, back -1); pnDisplayList: the list's
// length for 'L', 'V', 'A'. 255 for EDIT_TYPE_INVALID.
U16 T_NAV_GROUP_cEditWindowStepValue(const void* pDisplayList, const U16* pnDisplayList, U16 u16Old,
                                     GROUP_MGR_EDIT_TYPE eType, BOOLEAN bForward);

// The character editor's heading for a field of a window: by the field's
// label and the window's title ("Edit Latitude", "Edit Waypoint Name", ...,
// "Unknown").
const ARRAY_OF_STRING_PTRS* T_NAV_GROUP_pEditorHeading(const POPUP_EDIT_WINDOW* pWindow, const EDIT_FIELD* pField);

// The focused field, or NULL.
EDIT_FIELD* T_NAV_GROUP_pEditFocusedField(POPUP_EDIT_WINDOW* pWindow);

// ---- helpers for the forms ----

// Masks of a latitude and a longitude text by the position format "SIPF"
// (5 degrees, 6 degrees and minutes, 7 degrees, minutes, seconds; other
// values as 6).
const char* T_NAV_GROUP_EDIT_pcLatitudeMask(S32 s32Format);
const char* T_NAV_GROUP_EDIT_pcLongitudeMask(S32 s32Format);
// Bytes of a text field's buffer: string_len characters plus the terminator
// in the current language's form.
U32 T_NAV_GROUP_EDIT_u32TextBytes(U16 u16Positions);
// Copies a text into a fixed-size field of u32Cap bytes: whole characters
// only (bytes, or 16-bit units in the Unicode languages), always ended.
// u32SrcMax bounds the source (record names need not be ended).
void T_NAV_GROUP_EDIT_vCopyText(char* dst, U32 u32Cap, const char* src, U32 u32SrcMax);
// The character at position n (from 1) of a text field, 0 past its end.
U16 T_NAV_GROUP_EDIT_u16CharAt(const EDIT_FIELD* pField, U16 u16Position);

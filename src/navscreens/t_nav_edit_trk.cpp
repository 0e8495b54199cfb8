// The track list (a stored track handed to the caller, maybe after a
// question) and the track edit screen (name, visibility, style and colour
// of one stored track).
#include <string.h>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_confirm.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu_draw.h"

using namespace tnavedit;

namespace tnavedit {
TrkSel s_TrkSel;
} // namespace tnavedit

namespace {

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Rows shown at once in the track list; MoveRow keeps the cursor inside this window, and the
// render steps rows 32 pixels down from y 273, so rows 0 to 5 sit at 273 down to 113.
constexpr S32 kTrkRows = 6;
// Nine editable name cells: NameLoad limits them to kNameCellsMax, and the edit screen's cursor
// runs through positions 0 to 16 in steps of 2, which is cells 0 to 8.
constexpr U32 kTrackNameCells = 9;
// Upper bounds for the stored style and colour: values read at setup are clamped to them, and the
// Up and Down steps refuse to pass them.
constexpr U32 kMaxStyle = 3, kMaxColor = 15;

// SaveTrack writes these bytes back unchanged when the name cells were never edited, so the name
// keeps its stored encoding and length.
char s_sStoredName[sizeof(TRACK_HEADER::sName)]; // the name as stored, kept when not edited

// A confirmation answer counts only while StillAsked() holds and the edit state is still the track
// list, so a late answer after the screen changed cannot pick a track.
bool ListAsked(void) { return StillAsked() && s_edit.eState.load() == NAV_EDIT_SELECT_TRACK; }

// Guards every read of au16SortedIndexes by nPosition; a negative or past-the-end position fails.
bool InRange(void) { return s_TrkSel.nPosition >= 0 && (U32)s_TrkSel.nPosition < s_TrkSel.nCount; }

// Each row change puts the cursor back to 0, so a value editor always starts at its first cell.
void Go(TRK_EDIT_STATE e)
{
    s_TrkEdit.eState = e;
    s_TrkEdit.nPosition = 0;
}

// Sets the field's own flag, which makes SaveTrack write that field, and also the screen-wide
// bDirty flag, which makes Exit ask before leaving.
void Changed(BOOLEAN& flag)
{
    flag = TRUE;
    s_TrkEdit.bDirty = TRUE;
}

// The rename is always sent, with either the edited cells or the stored bytes, and visibility,
// style and colour are written only when their dirty flags are set. The store calls run under the
// nav data lock, and the screen is closed before pSave runs.
void SaveTrack(void)
{
    TrkEdit& t = s_TrkEdit;
    char name[sizeof(TRACK_HEADER::sName)];
    // An unedited name is copied from s_sStoredName rather than rebuilt from cells, which would
    // re-encode it in the current language's text mode.
    if (t.name.bChanged)
        NameStore(t.name, name, sizeof name);
    else
        memcpy(name, s_sStoredName, sizeof name);
    {
        NavLock nav;
        T_NAV_vRenameTrack(t.nIndex, name);
        if (t.bVisibleDirty)
            T_NAV_vSetTrackVisibility(t.nIndex, t.bVisible);
        if (t.bStyleDirty)
            T_NAV_bSetTrackStyle(t.nIndex, t.u32Style);
        if (t.bColorDirty)
            T_NAV_bSetTrackColor(t.nIndex, t.u32ActualColor);
    }
    tnavedit::Close();
    if (t.pSave != nullptr)
        t.pSave(t.nIndex);
    Click(true);
}

// Draws the "Created" line at y and, 30 pixels higher, the point count followed by the translated
// word. The count is formatted in ASCII, e.g. 250 gives "250 ", then converted to the current text
// mode before the word is appended. The two bytes held back leave room for a wide terminator.
void DrawTrackInfo(BITMAP* b, S32 y, U32 u32DateTime, U16 u16Count, U32 nLang)
{
    DrawCreated(b, 306, y, u32DateTime, nLang, 654, false);
    char line[96] = {}, num[16];
    snprintf(num, sizeof num, "%d ", (int)u16Count);
    U_WSTRING_vAscii2Unicode(line, num, sizeof line - 2, FALSE);
    U_WSTRING_vw_strncat(line, Text(&Trackpoints, nLang), sizeof line - 2, FALSE);
    Put(b, Colour(131), 306, y + 30, Font17(false), line);
}

// The style's sample through the chart raster layer, in its colour 0.
void StyleSample(BITMAP* b, S32 x, S32 y, U32 style)
{
    // The graphics context draws straight into the bitmap's buffer, with the row stride set to the
    // pixel width and the bitmap's own clip box, so the sample is clipped exactly as the bitmap
    // is.
    GR_CONTEXT gc;
    gr_InitGC(&gc, (SINT)b->__u32PixelWidthOfBuffer, b->pixels_high_full_screen, b->pBuffer);
    gc.nStride = (SINT)b->__u32PixelWidthOfBuffer;
    gr_SetClipBox(&gc, b->s32ClipLeft, b->s32ClipBottom, b->s32ClipRight, b->s32ClipTop);
    gr_SetPatternStatus(&gc, GR_PATTERN_OFF);
    gr_SetColor(&gc, 0);
    gr_SetPixelSize(&gc, 1);
    // The sample is centred in the 33-pixel style box whose bottom edge is at y.
    const SINT yy = y + 15;
    // Style 0 prints 18 bitmap symbols 13 pixels apart, from x+4 to x+225, and returns without a
    // line. Style 1 turns on pattern type 49, style 3 sets drawing tool 1 with 2-pixel pens, and
    // style 2 keeps the plain 1-pixel line.
    switch (style) {
    case 0:
        gr_SetBitmapZoom(&gc, 1, 1);
        gr_SetBitmapDirection(&gc, 0);
        for (S32 i = 0; i < 18; i++) {
            gr_SetAbsPenPos(&gc, x + 4 + 13 * i, yy);
            gr_PrintBitmapWithType(&gc, 4, 0);
        }
        return;
    case 1:
        gr_SetPatternType(&gc, 49);
        gr_SetPatternIndex(&gc, 0);
        gr_SetPatternStatus(&gc, GR_PATTERN_ON);
        break;
    case 3:
        gr_SetDrawingTool(&gc, 1);
        gr_SetPixelSize(&gc, 2);
        break;
    default:
        break;
    }
    // All styles except 0 end here with one horizontal line from x+4 to x+228.
    gr_SetAbsPenPos(&gc, x + 4, yy);
    gr_DrawAbsLine(&gc, x + 228, yy);
}

} // namespace

// ---- the track list ----

BOOLEAN T_NAV_EDIT_bSelectTrackSetup(NAV_ITEM_DONE pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                     const ARRAY_OF_STRING_PTRS* pTitle)
{
    // The list is built in a local copy and stored into s_TrkSel only once tracks exist. With no
    // tracks the function returns FALSE, and neither the screen nor the previous selection state
    // is touched.
    EditLock lock;
    TrkSel s{};
    T_NAV_vGetTracks(&s.nCount, s.au16SortedIndexes);
    if (s.nCount == 0)
        return FALSE;
    s.nLang = nCurrentLanguage();
    s.pSelect = pSelect;
    s.pConfirmation = pConfirmation;
    s_TrkSel = s;
    Open(NAV_EDIT_SELECT_TRACK, pTitle, T_NAV_EDIT_vRender);
    return TRUE;
}

// Runs as the Yes answer of the confirmation. The check is made before Close, so it reads the
// state as the list left it. A stale answer, or a cursor outside the list, only clicks and never
// calls pSelect.
void T_NAV_vSTSelect(void)
{
    EditLock lock;
    const bool asked = ListAsked() && InRange();
    tnavedit::Close();
    if (asked && s_TrkSel.pSelect != nullptr)
        s_TrkSel.pSelect(s_TrkSel.au16SortedIndexes[s_TrkSel.nPosition]);
    else
        Click(true);
}

// Runs as the No answer: it closes the list without calling pSelect.
void T_NAV_vSTCancel(void)
{
    EditLock lock;
    tnavedit::Close();
    Click(true);
}

// Handles keys for the list: Exit closes it without a choice, and keys other than cursor keys are
// returned unhandled. North and South move within the window of kTrkRows rows. East chooses the
// row, and West only gives Click(false).
bool tnavedit::SelectTrackKeys(const MSG_KEY_CHANGE* k)
{
    TrkSel& s = s_TrkSel;
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    switch (k->cursor) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH:
        MoveRow(k, s.nPosition, s.nTop, s.nCount, false, 0, kTrkRows);
        break;
    case CURSOR_EAST:
        // With a question set, the choice is deferred: T_NAV_vSTSelect or T_NAV_vSTCancel acts on
        // the answer and checks again that the list is still open.
        if (s.pConfirmation != nullptr) {
            Ask();
            T_NAV_CONF_vSetup(Text(s.pConfirmation, nCurrentLanguage()), T_NAV_vSTSelect, T_NAV_vSTCancel);
            Click(true);
        } else {
            // Without a question, the list closes first and the callback gets the stored track
            // index taken from the sorted table, not the row number.
            tnavedit::Close();
            if (s.pSelect != nullptr && InRange())
                s.pSelect(s.au16SortedIndexes[s.nPosition]);
            else
                Click(true);
        }
        break;
    case CURSOR_WEST:
        Click(false);
        break;
    default:
        break;
    }
    return true;
}

// Scroll-tab arrows show when rows lie above or below the window; e.g. with 10 tracks and nTop 4,
// the up arrow shows and the down arrow does not, because 4 + 6 < 10 is false.
void T_NAV_vSelectTrackRender(BITMAP* b)
{
    const TrkSel& s = s_TrkSel;
    T_NAV_vDrawTitleBoxString(b, Text(s_edit.pTitle, s.nLang));
    DrawFramedPanel(b, 343, 109, 274, 296, 4, true);
    POINT tab = {615, 110};
    T_NAV_vDrawScrollTab(b, &tab, 40, s.nTop > 0, (U32)(s.nTop + kTrkRows) < s.nCount);
    // The nav data lock is held for the rest of the render, while track names and details are
    // copied out of the store.
    NavLock nav;
    for (S32 k = 0; k < kTrkRows && (U32)(s.nTop + k) < s.nCount; k++) {
        const S32 row = s.nTop + k, y = 273 - 32 * k;
        if (row == s.nPosition)
            DrawSelectedRow(b, 350, y, 260, 592);
        char name[sizeof(TRACK_HEADER::sName)] = {};
        U16 count = 0;
        U32 when = 0;
        T_NAV_vCopyTrackInfo(s.au16SortedIndexes[row], name, sizeof name, &count, &when);
        DrawStoredName(b, 356, y + 3, name, sizeof name);
    }
    // The detail box below the list is drawn only for a valid cursor row.
    if (s.nCount == 0 || s.nPosition < 0 || (U32)s.nPosition >= s.nCount)
        return;
    char name[sizeof(TRACK_HEADER::sName) + 2] = {};
    U16 count = 0;
    U32 when = 0;
    T_NAV_vCopyTrackInfo(s.au16SortedIndexes[s.nPosition], name, sizeof name - 2, &count, &when);
    DrawItemBox(b, 7, true);
    DrawTrackInfo(b, 22, when, count, s.nLang);
}

// ---- the track edit screen ----

void T_NAV_EDIT_vEditTrackSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                const ARRAY_OF_STRING_PTRS* pTitle)
{
    // Clears the whole edit state, then reads name, count, date, visibility, style and colour in
    // one nav-locked block.
    EditLock lock;
    TrkEdit& t = s_TrkEdit;
    t = TrkEdit{};
    t.eState = TRK_EDIT_NAME;
    t.nIndex = nIndex;
    t.nLang = nCurrentLanguage();
    memset(s_sStoredName, 0, sizeof s_sStoredName);
    {
        NavLock nav;
        T_NAV_vCopyTrackInfo(nIndex, s_sStoredName, sizeof s_sStoredName, &t.u16Count, &t.u32DateTime);
        t.bVisible = T_NAV_bGetTrackVisibility(nIndex);
        const S32 style = T_NAV_nGetTrackStyle(nIndex), color = T_NAV_nGetTrackColor(nIndex);
        // A negative value from the store becomes 0 and a value above the maximum is capped; e.g.
        // style -1 gives 0 and style 7 gives 3.
        t.u32Style = style < 0 ? 0 : (U32)style > kMaxStyle ? kMaxStyle : (U32)style;
        t.u32ActualColor = color < 0 ? 0 : (U32)color > kMaxColor ? kMaxColor : (U32)color;
    }
    // The name cells are filled after the lock is released, from the copy kept in s_sStoredName.
    NameLoad(t.name, s_sStoredName, sizeof s_sStoredName, kTrackNameCells);
    t.pSave = pSave;
    t.pCancel = pCancel;
    Open(NAV_EDIT_TRACK, pTitle, T_NAV_EDIT_vRender);
}

// Runs as the Yes answer to "Save changes". It saves only if the question is still pending and the
// track edit screen is still open; otherwise it just closes and clicks.
void T_NAV_vETSave(void)
{
    EditLock lock;
    if (StillAsked() && s_edit.eState.load() == NAV_EDIT_TRACK) {
        SaveTrack();
        return;
    }
    tnavedit::Close();
    Click(true);
}

// Handles keys for the edit screen. Each row state is followed in the enum by its value state, so
// a value state minus 1 is its row. Exit from a row leaves the screen, asking first when something
// changed.
bool tnavedit::EditTrackKeys(const MSG_KEY_CHANGE* k)
{
    TrkEdit& t = s_TrkEdit;
    if (k->key == KEY_EXIT) {
        switch (t.eState) {
        case TRK_EDIT_NAME_VALUE:
        case TRK_EDIT_VISIBILITY_VALUE:
        case TRK_EDIT_STYLE_VALUE:
        case TRK_EDIT_COLOR_VALUE:
            // Leaving the name value trims trailing blanks, so spaces added by moving right are
            // not kept.
            if (t.eState == TRK_EDIT_NAME_VALUE)
                NameTrim(t.name);
            Go((TRK_EDIT_STATE)(t.eState - 1));
            break;
        case TRK_EDIT_NAME:
        case TRK_EDIT_VISIBILITY:
        case TRK_EDIT_STYLE:
        case TRK_EDIT_COLOR:
        case TRK_EDIT_SAVE:
            if (t.bDirty) {
                Ask();
                T_NAV_CONF_vSetup(Text(&Save_Changes, t.nLang), T_NAV_vETSave, T_NAV_vETCancel);
            } else {
                tnavedit::Close();
                if (t.pCancel != nullptr)
                    t.pCancel(t.nIndex);
            }
            break;
        // An unknown state closes the screen with no click.
        default:
            tnavedit::Close();
            return true;
        }
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    const CURSOR_POSITION d = k->cursor;
    const bool up = d == CURSOR_NORTH, down = d == CURSOR_SOUTH, right = d == CURSOR_EAST, left = d == CURSOR_WEST;
    // Style 0 has no colour row (the render hides it), so moving down from Style or on from its
    // value skips straight to Save.
    const TRK_EDIT_STATE afterStyle = t.u32Style == 0 ? TRK_EDIT_SAVE : TRK_EDIT_COLOR;
    bool refused = false;
    switch (t.eState) {
    case TRK_EDIT_NAME:
        if (right)
            Go(TRK_EDIT_NAME_VALUE);
        else if (down)
            Go(TRK_EDIT_VISIBILITY);
        break;
    case TRK_EDIT_NAME_VALUE: {
        // nPosition moves in steps of 2 per name cell, so the cell index is half of it.
        const U32 i = (U32)t.nPosition / 2;
        if (up || down) {
            t.name.c[i] = NameStep(t.name.c[i], up, t.nLang, false);
            t.name.bChanged = TRUE;
            t.bDirty = TRUE;
        } else if (right) {
            // The last cell is at position 16; pressing Right there trims the name and moves on to
            // the visibility row. Otherwise, an empty cell the cursor reaches becomes a space, so
            // the name grows one cell.
            if (t.nPosition + 2 > 16) {
                NameTrim(t.name);
                Go(TRK_EDIT_VISIBILITY);
            } else {
                t.nPosition += 2;
                if (t.name.c[t.nPosition / 2] == 0)
                    t.name.c[t.nPosition / 2] = ' ';
            }
        } else if (left) {
            // A space that is the last cell is removed when moving left off it, which undoes a
            // cell added by Right. Going left from cell 0 gives position -2 and returns to the
            // Name row.
            if (t.name.c[i] == ' ' && t.name.c[i + 1] == 0)
                t.name.c[i] = 0;
            t.nPosition -= 2;
            if (t.nPosition < 0)
                Go(TRK_EDIT_NAME);
        }
        // Click is given only when FirstPress(k) holds for the key.
        if (FirstPress(k))
            Click(true);
        return true;
    }
    case TRK_EDIT_VISIBILITY:
        if (up || left)
            Go(TRK_EDIT_NAME);
        else if (right)
            Go(TRK_EDIT_VISIBILITY_VALUE);
        else if (down)
            Go(TRK_EDIT_STYLE);
        break;
    case TRK_EDIT_VISIBILITY_VALUE:
        if (up || down) {
            // Down selects Visible and Up selects Hidden; pressing toward the value already set is
            // refused.
            const BOOLEAN want = down ? TRUE : FALSE;
            if (t.bVisible == want)
                refused = true;
            else {
                t.bVisible = want;
                Changed(t.bVisibleDirty);
            }
        } else if (right)
            Go(TRK_EDIT_STYLE);
        else if (left)
            Go(TRK_EDIT_VISIBILITY);
        break;
    case TRK_EDIT_STYLE:
        if (up || left)
            Go(TRK_EDIT_VISIBILITY);
        else if (right)
            Go(TRK_EDIT_STYLE_VALUE);
        else if (down)
            Go(afterStyle);
        break;
    case TRK_EDIT_STYLE_VALUE:
        if (up || down) {
            // Up lowers the style and Down raises it, within 0 to kMaxStyle. Adding -1 to the
            // unsigned value wraps to one less, and the check above stops it going below 0.
            if (up ? t.u32Style == 0 : t.u32Style >= kMaxStyle)
                refused = true;
            else {
                t.u32Style += up ? -1 : 1;
                Changed(t.bStyleDirty);
            }
        } else if (right)
            Go(afterStyle);
        else if (left)
            Go(TRK_EDIT_STYLE);
        break;
    case TRK_EDIT_COLOR:
        if (up || left)
            Go(TRK_EDIT_STYLE);
        else if (right)
            Go(TRK_EDIT_COLOR_VALUE);
        else if (down)
            Go(TRK_EDIT_SAVE);
        break;
    case TRK_EDIT_COLOR_VALUE:
        if (up || down) {
            // Colour steps the same way, within 0 to kMaxColor.
            if (up ? t.u32ActualColor == 0 : t.u32ActualColor >= kMaxColor)
                refused = true;
            else {
                t.u32ActualColor += up ? -1 : 1;
                Changed(t.bColorDirty);
            }
        } else if (right)
            Go(TRK_EDIT_SAVE);
        else if (left)
            Go(TRK_EDIT_COLOR);
        break;
    case TRK_EDIT_SAVE:
        // From Save, Up and Left go back to Colour, or to Style when style 0 hides the Colour row.
        if (up || left)
            Go(t.u32Style == 0 ? TRK_EDIT_STYLE : TRK_EDIT_COLOR);
        else if (right) {
            // SaveTrack closes the screen and clicks itself, so returning here skips the click at
            // the end.
            SaveTrack();
            return true;
        }
        break;
    default:
        break;
    }
    if (refused)
        Click(false);
    Click(true);
    return true;
}

// Row labels sit 60 pixels apart, at baselines 357, 297, 237 and 177, with Save at 117. The Colour
// label and box are drawn only when the style is not 0, which matches the navigation in
// EditTrackKeys.
void T_NAV_vEditTrackRender(BITMAP* b)
{
    const TrkEdit& t = s_TrkEdit;
    POINT p0 = {289, 17};
    G_BOX_vDrawRoundedFilled(b, Colour(128), &p0, 382, 396, 6);
    T_NAV_vDrawTitleBoxString(b, Text(s_edit.pTitle, t.nLang));
    DrawEditFrame(b, 92);
    const auto sel = [&](TRK_EDIT_STATE row) { return t.eState == row; };
    DrawRowLabel(b, 300, 357, Text(&Name, t.nLang), sel(TRK_EDIT_NAME));
    DrawRowLabel(b, 300, 297, Text(&Wpm_Visibility, t.nLang), sel(TRK_EDIT_VISIBILITY));
    DrawRowLabel(b, 300, 237, Text(&Style, t.nLang), sel(TRK_EDIT_STYLE));
    if (t.u32Style != 0)
        DrawRowLabel(b, 300, 177, Text(&Color, t.nLang), sel(TRK_EDIT_COLOR));
    // Name.
    POINT nf = {390, 352};
    G_BOX_vDraw(b, Colour(130), &nf, 275, 33);
    if (sel(TRK_EDIT_NAME_VALUE)) {
        POINT fill = {391, 353};
        G_BOX_vDrawFilled(b, Colour(128), &fill, 273, 31);
    }
    NameDraw(b, 395, 357, t.name, sel(TRK_EDIT_NAME_VALUE) ? t.nPosition / 2 : -1, false);
    // Visibility.
    const FONT_DEF* f = Font17(true);
    // The visibility box is sized to the wider of the two words, so its width does not change when
    // the value is toggled.
    const U32 vw = Width(f, Text(&Visible, t.nLang)), hw = Width(f, Text(&Hidden, t.nLang));
    const U32 ww = vw > hw ? vw : hw;
    POINT vf = {432, 292};
    G_BOX_vDraw(b, Colour(130), &vf, ww + 21, 33);
    if (sel(TRK_EDIT_VISIBILITY_VALUE)) {
        POINT fill = {432, 293};
        G_BOX_vDrawFilled(b, Colour(128), &fill, ww + 19, 31);
    }
    Put(b, Colour(131), 437, 297, f, Text(t.bVisible ? &Visible : &Hidden, t.nLang));
    // Style.
    POINT sf = {432, 232};
    G_BOX_vDraw(b, Colour(130), &sf, 232, 33);
    if (sel(TRK_EDIT_STYLE_VALUE)) {
        POINT fill = {433, 233};
        G_BOX_vDrawFilled(b, Colour(128), &fill, 232, 31);
    }
    StyleSample(b, 432, 232, t.u32Style);
    // Colour.
    if (t.u32Style != 0) {
        POINT c0 = {432, 172}, c1 = {436, 176}, c2 = {437, 177};
        G_BOX_vDraw(b, Colour(130), &c0, 232, 33);
        G_BOX_vDraw(b, Colour(130), &c1, 224, 25);
        // The colour swatch uses palette entries 148 to 163, one for each colour 0 to 15, and the
        // value is clamped again before use.
        G_BOX_vDrawFilled(b, Colour(148 + (t.u32ActualColor > kMaxColor ? kMaxColor : t.u32ActualColor)), &c2, 222,
                          23);
    }
    DrawSaveRow(b, 300, 117, Text(&Save, t.nLang), sel(TRK_EDIT_SAVE));
    DrawItemBox(b, 17, false);
    DrawTrackInfo(b, 32, t.u32DateTime, t.u16Count, t.nLang);
}

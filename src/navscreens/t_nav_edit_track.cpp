// The current track's look and the look new tracks get: visibility, style
// and colour rows, a save row, and "Save Changes?" when leaving with changes.
#include <stdlib.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_box.h"
#include "graphics/g_edit_icons.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "kernel/l_mutex.h"
#include "navigation/t_nav_confirm.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu_icons.h"

using namespace tnavedit;

namespace tnavedit {
// The one edit state that both screens share. OpenLook resets it, the key handler and the renderer
// read and change it, and Write stores the flagged parts of it.
TrkEdit s_TrkEdit;
} // namespace tnavedit

namespace {

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;

// Style indexes run 0..3 and actual colours run 0..15. On the defaults screen the colour setting
// goes one step further, to 16, which stands for random.
constexpr U32 kMaxStyle = 3, kMaxColor = 15, kRandomColor = 16;
// kTitleBottom is the bottom edge of the title bar. The body grows downwards from it by kRowH
// pixels for each row shown.
constexpr S32 kPanelW = 410, kTitleBottom = 349, kRowH = 54;

// Which screen is open decides which database ids are read and written, and whether the random
// colour step exists.
bool Defaults(void) { return s_edit.eState.load() == NAV_EDIT_TRACK_DEFAULT; }

// The fetch's result is ignored, so dflt comes back whenever the fetch leaves v unwritten.
U32 FetchU32(FOURCHARID id, U32 dflt)
{
    U32 v = dflt;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}

// The colour row needs a non-zero style and, on the current-track screen, a visible track; the
// defaults screen ignores visibility. For example, style 0 hides the colour row on both screens.
bool HasColorRow(void) { return s_TrkEdit.u32Style != 0 && (s_TrkEdit.bVisible || Defaults()); }
bool HasStyleRow(void) { return s_TrkEdit.bVisible || Defaults(); }

// The rows shown, top to bottom.
U32 Rows(TRK_EDIT_STATE* out)
{
    // The visibility and save rows are always present, so n is 2 to 4 and callers must pass room
    // for four entries.
    U32 n = 0;
    out[n++] = TRK_EDIT_VISIBILITY;
    if (HasStyleRow())
        out[n++] = TRK_EDIT_STYLE;
    if (HasStyleRow() && HasColorRow())
        out[n++] = TRK_EDIT_COLOR;
    out[n++] = TRK_EDIT_SAVE;
    return n;
}

// The per-field flag tells Write which values to store, and bDirty makes exit ask "Save Changes?"
// instead of closing.
void Changed(BOOLEAN& flag)
{
    flag = TRUE;
    s_TrkEdit.bDirty = TRUE;
}

void Go(TRK_EDIT_STATE row)
{
    s_TrkEdit.eState = row;
    s_TrkEdit.nPosition = 0;
}

// LEFT raises, RIGHT lowers; on the default screen past 15 is random.
bool ColorKey(bool left)
{
    // On the current-track screen only the actual colour moves, within 0..15. A step past either
    // end returns false so the caller plays a refused click.
    TrkEdit& t = s_TrkEdit;
    if (!Defaults()) {
        if (left ? t.u32ActualColor >= kMaxColor : t.u32ActualColor == 0)
            return false;
        t.u32ActualColor += left ? 1 : -1;
        Changed(t.bColorDirty);
        return true;
    }
    // On the defaults screen the setting walks 0..16. For example, from 15 LEFT reaches 16, which
    // turns random on and picks an actual colour with rand() % 15. RIGHT from 16 goes back to 15,
    // copies it to the actual colour and turns random off.
    if (left) {
        if (t.bUseRandomColor || t.u32ColorSetting >= kRandomColor)
            return false;
        t.u32ColorSetting++;
        if (t.u32ColorSetting == kRandomColor) {
            t.bUseRandomColor = TRUE;
            t.u32ActualColor = (U32)(rand() % 15);
        } else {
            t.u32ActualColor = t.u32ColorSetting;
        }
    } else {
        if (t.u32ColorSetting == 0)
            return false;
        t.u32ColorSetting--;
        t.u32ActualColor = t.u32ColorSetting;
        t.bUseRandomColor = FALSE;
    }
    Changed(t.bColorDirty);
    return true;
}

// Only fields flagged dirty are written, and the early return keeps the defaults screen from
// touching the current-track ids. Visibility is stored as an all-bits-set or zero U32 here. A
// colour change stores both the setting and the actual colour.
void Write(void)
{
    const TrkEdit& t = s_TrkEdit;
    if (Defaults()) {
        if (t.bVisibleDirty)
            H_DATABASE_bUpdateValueU32(FCID_SNDV, t.bVisible ? 0xFFFFFFFFu : 0u, P_NORMAL);
        if (t.bStyleDirty)
            H_DATABASE_bUpdateValueU32(FCID_SNDS, t.u32Style, P_NORMAL);
        if (t.bColorDirty) {
            H_DATABASE_bUpdateValueU32(FCID_SNRC, t.u32ColorSetting, P_NORMAL);
            H_DATABASE_bUpdateValueU32(FCID_SNDC, t.u32ActualColor, P_NORMAL);
        }
        return;
    }
    if (t.bStyleDirty)
        H_DATABASE_bUpdateValueU32(FCID_SNCP, t.u32Style, P_NORMAL);
    if (t.bColorDirty)
        H_DATABASE_bUpdateValueU32(FCID_SNCC, t.u32ActualColor, P_NORMAL);
    // The current-track screen stores visibility as a boolean, unlike the U32 used for the
    // defaults.
    if (t.bVisibleDirty)
        H_DATABASE_bUpdateValueBoolean(FCID_SCTV, t.bVisible, P_NORMAL);
}

// Saves from the answer of the screen that asked, or from its save row.
void SaveAnswer(NAV_EDIT_STATE screen)
{
    EditLock lock;
    // The answer is stale if no confirmation is still pending or another screen is now open. Then
    // nothing is written and a refused click plays.
    if (!StillAsked() || s_edit.eState.load() != screen) {
        Click(false);
        return;
    }
    Write();
    tnavedit::Close();
    Click(true);
}

void OpenLook(NAV_EDIT_STATE screen, const ARRAY_OF_STRING_PTRS* pTitle)
{
    TrkEdit& t = s_TrkEdit;
    // The reset clears every dirty flag and the random flag, so nothing carries over from an
    // earlier session.
    t = TrkEdit{};
    t.eState = TRK_EDIT_VISIBILITY;
    t.nLang = nCurrentLanguage();
    if (screen == NAV_EDIT_CURRENT_TRACK_APPEARANCE) {
        BOOLEAN visible = TRUE;
        // A stored boolean that is missing or not valid shows as visible.
        t.bVisible = H_DATABASE_bFetchValidBoolean(FCID_SCTV, &visible) ? visible : TRUE;
        t.u32Style = FetchU32(FCID_SNCP, 0);
        t.u32ActualColor = FetchU32(FCID_SNCC, 0);
    } else {
        // Any non-zero stored value counts as visible, which matches the all-ones value Write
        // stores.
        t.bVisible = FetchU32(FCID_SNDV, 0) != 0 ? TRUE : FALSE;
        t.u32Style = FetchU32(FCID_SNDS, 0);
        t.u32ColorSetting = FetchU32(FCID_SNRC, 0);
        // Random is not stored on its own; it follows from the stored setting being exactly 16.
        t.bUseRandomColor = t.u32ColorSetting == kRandomColor ? TRUE : FALSE;
        t.u32ActualColor = FetchU32(FCID_SNDC, 0);
    }
    // Stored values out of range are shown at the nearest end.
    t.u32Style = t.u32Style > kMaxStyle ? kMaxStyle : t.u32Style;
    // For example, a stored colour of 20 shows as 15. Clamped values are not marked dirty, so they
    // are written only if later changed.
    t.u32ActualColor = t.u32ActualColor > kMaxColor ? kMaxColor : t.u32ActualColor;
    t.u32ColorSetting = t.u32ColorSetting > kRandomColor ? kRandomColor : t.u32ColorSetting;
    Open(screen, pTitle, T_NAV_EDIT_vRender);
}

// ---- drawing ----

void Arrows(BITMAP* b, S32 left, S32 right, S32 y, bool canLeft, bool canRight)
{
    U_MENU_ICONS_vInit();
    if (canLeft) {
        // The left arrow ends 4 pixels before the content, mirroring the right arrow's 4-pixel gap
        // after it.
        const POINT at = {(PIXEL)(left - 4 - (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Selection_Arrow_Left)), (PIXEL)y};
        G_ICON_vPut(b, &Cvl_Tavro_Selection_Arrow_Left, &at);
    }
    if (canRight) {
        const POINT at = {(PIXEL)(right + 4), (PIXEL)y};
        G_ICON_vPut(b, &Cvl_Tavro_Selection_Arrow_Right, &at);
    }
}

} // namespace

void T_NAV_EDIT_vCurrentTrackAppearanceSetup(void)
{
    // The lock is held while the shared state is reset and the screen opens.
    EditLock lock;
    OpenLook(NAV_EDIT_CURRENT_TRACK_APPEARANCE, &Current_Track);
}

void T_NAV_EDIT_vTrackDefaultsSetup(void)
{
    EditLock lock;
    OpenLook(NAV_EDIT_TRACK_DEFAULT, &Default_Track);
}

// Each confirm callback is bound to its screen, so SaveAnswer can reject an answer meant for the
// other screen.
void T_NAV_vZIZSave(void) { SaveAnswer(NAV_EDIT_CURRENT_TRACK_APPEARANCE); }
void T_NAV_vEDTSave(void) { SaveAnswer(NAV_EDIT_TRACK_DEFAULT); }

void T_NAV_vETCancel(void)
{
    EditLock lock;
    const bool asked = StillAsked();
    // The copy is taken first, so pCancel and nIndex are read as they were before Close runs.
    const TrkEdit t = s_TrkEdit;
    if (asked)
        tnavedit::Close();
    // The cancel callback runs only when the confirmation was still pending.
    if (asked && t.pCancel != nullptr)
        t.pCancel(t.nIndex);
    Click(true);
}

bool tnavedit::TrackAppearanceKeys(const MSG_KEY_CHANGE* k)
{
    TrkEdit& t = s_TrkEdit;
    if (k->key == KEY_EXIT) {
        // With unsaved changes, Ask is called before the confirm screen opens. Its save answer
        // goes to the callback for whichever screen is open.
        if (t.bDirty) {
            Ask();
            T_NAV_CONF_vSetup(Text(&Save_Changes, t.nLang), Defaults() ? T_NAV_vEDTSave : T_NAV_vZIZSave,
                              T_NAV_vETCancel);
        } else {
            tnavedit::Close();
        }
        Click(true);
        return true;
    }
    // Keys other than exit and cursor return false, which leaves them for the caller.
    if (k->key != KEY_CURSOR)
        return false;
    const CURSOR_POSITION d = k->cursor;
    bool refused = false;
    switch (t.eState) {
    case TRK_EDIT_VISIBILITY:
        if (d == CURSOR_WEST || d == CURSOR_EAST) {
            // EAST means visible and WEST means hidden, so pressing toward the current value is
            // refused.
            const BOOLEAN want = d == CURSOR_EAST ? TRUE : FALSE;
            if (t.bVisible == want)
                refused = true;
            else {
                t.bVisible = want;
                Changed(t.bVisibleDirty);
            }
        } else if (d == CURSOR_SOUTH) {
            // When the track is hidden on the current-track screen the style row is gone, so SOUTH
            // lands on save.
            Go(HasStyleRow() ? TRK_EDIT_STYLE : TRK_EDIT_SAVE);
        }
        break;
    case TRK_EDIT_STYLE:
        if (d == CURSOR_EAST || d == CURSOR_WEST) {
            if (d == CURSOR_EAST ? t.u32Style >= kMaxStyle : t.u32Style == 0)
                refused = true;
            else {
                t.u32Style += d == CURSOR_EAST ? 1 : -1;
                Changed(t.bStyleDirty);
            }
        } else if (d == CURSOR_NORTH) {
            Go(TRK_EDIT_VISIBILITY);
        } else if (d == CURSOR_SOUTH) {
            Go(HasColorRow() ? TRK_EDIT_COLOR : TRK_EDIT_SAVE);
        }
        break;
    case TRK_EDIT_COLOR:
        // WEST is passed as "left", which raises the colour.
        if (d == CURSOR_EAST || d == CURSOR_WEST)
            refused = !ColorKey(d == CURSOR_WEST);
        else if (d == CURSOR_NORTH)
            Go(TRK_EDIT_STYLE);
        else if (d == CURSOR_SOUTH)
            Go(TRK_EDIT_SAVE);
        break;
    case TRK_EDIT_SAVE:
        // EAST on the save row writes and closes at once, without asking.
        if (d == CURSOR_EAST) {
            Write();
            tnavedit::Close();
        } else if (d == CURSOR_NORTH) {
            // NORTH lands on the lowest shown row above save, in the same order Rows builds.
            Go(!HasStyleRow() ? TRK_EDIT_VISIBILITY : HasColorRow() ? TRK_EDIT_COLOR : TRK_EDIT_STYLE);
        } else if (!Defaults()) {
            Click(false);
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

void tnavedit::TrackAppearanceRender(BITMAP* b)
{
    const TrkEdit& t = s_TrkEdit;
    // Four entries is the most Rows can produce.
    TRK_EDIT_STATE rows[4];
    const U32 n = Rows(rows);
    const S32 x = PanelLeft(kPanelW), w = kPanelW;
    POINT title = {(PIXEL)x, kTitleBottom};
    G_BOX_vDrawFilled(b, Colour(32), &title, (U32)w, 39);
    POINT titleIn = {(PIXEL)(x + 1), (PIXEL)(kTitleBottom + 1)};
    G_BOX_vDrawFilled(b, Colour(239), &titleIn, (U32)(w - 2), 37);
    G_LINE_vSpan(b, Colour(236), (PIXEL)(x + 1), (PIXEL)(x + w - 2), (PIXEL)(kTitleBottom + 1));
    Put(b, Colour(35), x + 10, kTitleBottom + 12, Font17(true), Text(s_edit.pTitle, t.nLang));
    // For example, four rows make the body 216 pixels high, running from 133 up to the title's
    // bottom at 349.
    const S32 h = kRowH * (S32)n;
    POINT body = {(PIXEL)x, (PIXEL)(kTitleBottom - h)};
    G_BOX_vDrawFilled(b, Colour(32), &body, (U32)w, (U32)h);
    POINT bodyIn = {(PIXEL)(x + 1), (PIXEL)(kTitleBottom - h + 1)};
    G_BOX_vDrawFilled(b, Colour(238), &bodyIn, (U32)(w - 2), (U32)(h - 2));
    G_EDIT_ICONS_vInit();
    const FONT_DEF* bold = Font17(true);
    for (U32 r = 0; r < n; r++) {
        // Row r's bottom edge is kTitleBottom minus 54*(r+1), so row 0 spans 295..349 with its
        // text baseline 20 pixels above the bottom. Each row after the first gets a divider along
        // its top edge.
        const S32 bottom = kTitleBottom - kRowH * (S32)(r + 1), base = bottom + 20;
        const bool sel = rows[r] == t.eState;
        if (r > 0)
            G_LINE_vSpan(b, Colour(236), (PIXEL)(x + 11), (PIXEL)(x + w - 12), (PIXEL)(bottom + kRowH));
        switch (rows[r]) {
        case TRK_EDIT_VISIBILITY: {
            Put(b, Colour(35), x + 11, base, Font17(false), Text(&Wpm_Visibility, t.nLang));
            const char* v = Text(t.bVisible ? &Visible : &Hidden, t.nLang);
            const S32 vw = (S32)Width(bold, v);
            // A selected value is centred in the right quarter of the panel; an unselected one is
            // right-aligned 10 pixels from the edge.
            const S32 vx = sel ? x + w * 3 / 4 - vw / 2 : x + w - 10 - vw;
            Put(b, Colour(35), vx, base, bold, v);
            if (sel)
                Arrows(b, vx, vx + vw, bottom + 17, t.bVisible, !t.bVisible);
            break;
        }
        case TRK_EDIT_STYLE: {
            Put(b, Colour(35), x + 11, base, Font17(false), Text(&Style, t.nLang));
            // OpenLook and the style keys keep u32Style within 0..kMaxStyle, which bounds this
            // index.
            const ICON* icon = g_apEditTrackStyle[t.u32Style];
            const S32 iw = (S32)G_ICON_u32GetWidth(icon), ih = (S32)G_ICON_u32GetHeight(icon);
            const S32 ix = sel ? x + w * 3 / 4 - iw / 2 : x + w - 11 - iw;
            const POINT at = {(PIXEL)ix, (PIXEL)(bottom + (kRowH - ih) / 2)};
            G_ICON_vPut(b, icon, &at);
            if (sel)
                Arrows(b, ix, ix + iw, bottom + 17, t.u32Style > 0, t.u32Style < kMaxStyle);
            break;
        }
        case TRK_EDIT_COLOR: {
            Put(b, Colour(35), x + 11, base, Font17(false), Text(&Color, t.nLang));
            // The random word can show only on the defaults screen.
            const bool random = Defaults() && t.bUseRandomColor;
            S32 left, right;
            if (random) {
                const char* v = Text(&Random, t.nLang);
                const S32 vw = (S32)Width(bold, v);
                left = sel ? x + w * 3 / 4 - vw / 2 : x + w - 11 - vw;
                right = left + vw;
                Put(b, Colour(35), left, base, bold, v);
            } else {
                const ICON* tray = &Cvl_Tavro_Track_Color_Tray;
                const ICON* chip = g_apEditTrackColor[t.u32ActualColor];
                const S32 tw = (S32)G_ICON_u32GetWidth(tray), th = (S32)G_ICON_u32GetHeight(tray);
                left = sel ? x + w * 3 / 4 - tw / 2 : x + w - 11 - tw;
                right = left + tw;
                const POINT at = {(PIXEL)left, (PIXEL)(bottom + (kRowH - th) / 2)};
                G_ICON_vPut(b, tray, &at);
                const S32 cw = (S32)G_ICON_u32GetWidth(chip), ch = (S32)G_ICON_u32GetHeight(chip);
                // The colour chip is centred inside the tray icon.
                const POINT c = {(PIXEL)(left + (tw - cw) / 2), (PIXEL)(bottom + (kRowH - ch) / 2)};
                G_ICON_vPut(b, chip, &c);
            }
            // The arrow limits follow the value ColorKey steps: the setting up to 16 on the
            // defaults screen, the actual colour up to 15 otherwise. While random is on, the left
            // arrow is hidden because ColorKey refuses any further raise.
            const U32 value = Defaults() ? t.u32ColorSetting : t.u32ActualColor;
            const U32 top = Defaults() ? kRandomColor : kMaxColor;
            if (sel)
                Arrows(b, left, right, bottom + 17, value < top && !random, value > 0);
            break;
        }
        default:
            Put(b, Colour(35), x + 11, base, Font17(false), Text(&Save, t.nLang));
            if (sel)
                DrawActionArrow(b, x + w, bottom, kRowH);
            break;
        }
        // The frame is drawn after the row contents, so it sits on top of them.
        if (sel)
            DrawSelectionFrame(b, x, bottom, (U32)w, kRowH);
    }
}

// The live track itself and its memory warning: what the drawing and the key
// handler reach. Kept apart from the recording so that they do not drag the
// recording's menus, notes and store calls in with them.
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/l_mbox.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_track.h"
#include "navigation/t_nav_track_internal.h"
#include "platform/p_ids.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

namespace tnavtrack {

// Static storage: the ring starts zeroed, the flags as at start-up.
NAV_TRACK_STATE s_track = {{}, TRUE, 0, TRUE, FALSE, FALSE, 0};

void ResetState(void)
{
    U_NAV_vClearTrack(&s_track.CurrentTrack.sHeader);
    s_track.bTrackEnable = TRUE;
    s_track.u32TickCounter = 0;
    s_track.bAddPowerOnGapPoint = TRUE;
    s_track.bTrackingMemoryWarning = FALSE;
    s_track.bTrackingMemoryWarningDisplayed = FALSE;
    s_track.u8TrackingMemoryWarningTime = 0;
}

} // namespace tnavtrack

using tnavtrack::s_track;

TRACK* T_NAV_pGetCurrentTrackPtr(void) { return &s_track.CurrentTrack; }

BOOLEAN T_NAV_TRACK_bRemoveMemoryWarning(void)
{
    if (!s_track.bTrackingMemoryWarningDisplayed)
        return FALSE;
    U_VIEW_bUnRegisterLayer(INFO_TRACKING_MEMORY_WARNING_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_EXIT);
    s_track.bTrackingMemoryWarningDisplayed = FALSE;
    return TRUE;
}

void T_NAV_vTrackMemoryWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    U_DIALOG_vDrawDialog(pBitmap, TrackMemoryWarning[nCurrentLanguage()], font, nullptr, nullptr,
                         JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

/*
 * Keeps one list of the service tables and hook sets that lower libraries call upward through, and
 * gives start-up two uses of it. APP_ppSeams returns the array itself with its count.
 * APP_u32LogEmptySeams asks L_SEAM_bFilled about each entry of each table, logs a line for every
 * empty one, then logs a summary and returns the empty count. A table missing from kSeams is never
 * checked.
 */
#include "app/app_seams.h"

#include "card/t_capture.h"
#include "card/t_mmc.h"
#include "card/t_mmc_update.h"
#include "factory/t_inlinetest.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_info.h"
#include "chart/t_chart_select.h"
#include "chart/t_chart_state.h"
#include "core/h_profile.h"
#include "kernel/l_log.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/ibrf_render.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_settings.h"
#include "navigation/t_nav_target.h"
#include "navigation/t_nav_tick.h"
#include "position/t_nmea.h"
#include "position/t_nmea_ais.h"
#include "position/u_storelink.h"
#include "sensors/t_alarm_timer.h"
#include "sensors/t_speed.h"
#include "startup/t_startup.h"
#include "ui/u_dialog.h"
#include "ui/u_info_layers.h"
#include "ui/t_keyboard.h"
#include "ui/t_keyboard_pos.h"
#include "ui/t_menu.h"
#include "ui/t_messagebox.h"
#include "ui/t_view.h"
#include "ui/t_viewkey.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "navscreens/t_nav_info.h"
#include "kernel/l_log.h"

namespace {

// Test seams (hooks a test installs to watch or replace a step, with the
// real step when empty) are not listed: they wait for nothing.
const L_SEAM_TABLE* const kSeams[] = {
    &T_STARTUP_BASEMAP_SEAM,
    &T_STARTUP_RUN_SYSTEM_SEAM,
    &T_VIEWKEY_BEFORE_NEXT_VIEW_SEAM,
    &T_MENU_NAV_SEAM,
    &T_MENU_CLEAR_MENU_SEAM,
    &T_MENU_QUICK_MENU_CLOSED_SEAM,
    &T_MESSAGEBOX_BASEMAP_PROGRESS_SEAM,
    &T_MESSAGEBOX_BASEMAP_VERSION_SEAM,
    &T_KEYBOARD_POS_SEAM,
    &T_VIEW_CAPTURE_SEAM,
    &T_VIEW_REGISTRATION_SEAM,
    &T_KEYBOARD_KEY_SEAM,
    &T_NAV_TICK_SEAM,
    &T_NAV_CARD_SEAM,
    &T_NAV_PILOT_BOOK_SEAM,
    &T_NAV_KEY_SEAM,
    &T_NAV_REG_CHART_SEAM,
    &T_NAV_WPM_SETUP_SEAM,
    &T_NAV_WPT_SETTINGS_SETUP_SEAM,
    &T_NAV_MOB_SEAM,
    &T_NAV_LIST_SEAM,
    &T_NAV_TASK_SEAM,
    &IBRF_INFO_SEAM,
    &T_NAV_GROUP_DATA_SEAM,
    &T_NAV_SERVICES_SEAM,
    &T_NAV_TWR_GROUP_SEAM,
    &T_NAV_TWR_RECORD_SEAM,
    &T_NAV_DATA_SELECT_SEAM,
    &T_NAV_NVRAM_SEAM,
    &L_LOG_POWER_OFF_SEAM,
    &T_CAPTURE_MARK_SEAM,
    &T_MMC_NAV_DATA_CARD_SEAM,
    &T_MMC_NAV_DATA_CARD_GONE_SEAM,
    &T_MMC_NAV_DATA_CHECK_SEAM,
    &T_MMC_NAV_DATA_EXPORT_SEAM,
    &T_MMC_NAV_DATA_SELECTED_EXPORT_SEAM,
    &T_MMC_WAYPOINT_PLACE_SEAM,
    &T_INLINETEST_SPLASH_SEAM,
    &T_NAV_DATA_CARD_FOLDER_SEAM,
    &T_NAV_GROUP_PAGE_PARTS_SEAM,
    &T_NAV_GROUP_OPS_SEAM,
    &T_SPEED_TRIPLOG_BOX_SEAM,
    &STORELINK_SEAM,
    &T_NMEA_AIS_SEEN_SEAM,
    &T_NMEA_CHART_SHOWN_SEAM,
    &T_NMEA_AIS_TARGET_REMOVED_SEAM,
    &H_PROFILE_CHART_LAYER_SETUP_SEAM,
    &T_CHART_SERVICES_SEAM,
    &T_CHART_HIGHWAY_SEAM,
    &T_CHART_SELECT_X_ORIGIN_SEAM,
    &T_CHART_INFO_SEAM,
    &T_NAV_INFO_SEAM,
    &U_INFO_LAYER_SEAM,
    &U_DIALOG_PANE_SEAM,
};

} // namespace

// The count comes from the array's size at compile time, so it follows the list; the array lasts
// for the whole run.
const L_SEAM_TABLE* const* APP_ppSeams(U32* pu32Count)
{
    *pu32Count = (U32)(sizeof kSeams / sizeof kSeams[0]);
    return kSeams;
}

U32 APP_u32LogEmptySeams(void)
{
    // Counts every entry of every table for the summary, alongside the empty ones.
    U32 empty = 0, entries = 0;
    for (const L_SEAM_TABLE* t : kSeams)
        for (U32 i = 0; i < t->u32Entries; i++) {
            entries++;
            // Each unfilled entry is logged under its table and entry names.
            if (!L_SEAM_bFilled(t, &t->pEntries[i])) {
                empty++;
                log_me("[%d]%s: empty entry %s.%s", __LINE__, __func__, t->pcName, t->pEntries[i].pcName);
            }
        }
    // Three tables of four entries with two unfilled log "2 of 12 entries empty" and return 2.
    log_me("[%d]%s: seams checked: %u of %u entries empty", __LINE__, __func__, (unsigned)empty, (unsigned)entries);
    // Zero means every entry of every listed table is filled.
    return empty;
}

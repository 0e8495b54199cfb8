// Icons of the menus, made by the program on first use (U_MENU_ICONS_vInit,
// called by the menu task and the menu drawing before any is used).
#pragma once
#include "graphics/g_icon.h"

void U_MENU_ICONS_vInit(void);
// The highlighted twin of a tab icon; the icon itself when it has none.
const ICON* U_MENU_ICONS_pOver(const ICON* pTabIcon);

extern ICON Cvl_Tavro_Action_Arrow, Cvl_Tavro_Action_Arrow_Left;
extern ICON arrow_left_highlight_icon, arrow_right_highlight_icon;
extern ICON Tavro_9_10_Radio_On, Tavro_9_10_Radio_Off;
extern ICON Cvl_Tavro_Selection_Arrow_Left, Cvl_Tavro_Selection_Arrow_Right;
extern ICON Cvl_Tavro_Slider_Tray, Cvl_Tavro_Slider_Fill;
extern ICON Cvl_Tavro_Footer_Up, Cvl_Tavro_Footer_Down, Cvl_Tavro_Footer_Both;
extern ICON Cvl_Tavro_9_Mask;
// 32 x 32: a white tick on a green plate, for boxes that ask to confirm.
extern ICON confirm_icon;
extern ICON acc_icon, Alarm_icon, ChartTab_icon, Corvell_Cartography_icon, Navtab_icon, NetworkTab_icon, PlatTab_icon,
    Setup_icon, SonarTab_icon, ViewTab_icon;
extern ICON acc_icon_over, Alarm_icon_over, ChartTab_icon_over, Corvell_Cartography_icon_over, Navtab_icon_over,
    NetworkTab_icon_over, PlatTab_icon_over, Setup_icon_over, SonarTab_icon_over, ViewTab_icon_over;
extern ICON Radar_icon_over, System_icon_over, NMEA2K_icon_over;
// Express entries of the navigation engine, placeholders that say what they
// are: a framed 30 x 30 mark (rings for the target, a grid for the trolling
// grid, a ringed cross for man overboard) over an identification strip on
// row 1 from x = 3: the entry's menu id, 8 bits, least significant first,
// white for 1 and grey for 0.
extern ICON RemoveTarg_icon, RemoveGrid_icon, MOB_cancel_icon;

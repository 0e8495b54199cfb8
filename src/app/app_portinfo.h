// The information screen's questions to the port services and the tide
// predictions: the adapters of its service table.
#pragma once
#include "navscreens/t_nav_info.h"

// Fills the site, service and tide entries of the table.
void APP_PORTINFO_vFillNavInfoServices(T_NAV_INFO_SERVICES* pInfo);
// The information screen's whole reach into port services, pages and photos,
// as the unit installs it at start (also the chartinfo tool's).
void APP_PORTINFO_vInstallNavInfoServices(void);

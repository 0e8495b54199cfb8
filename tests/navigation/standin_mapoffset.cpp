// Stand-ins for the map-offset menu actions of the cursor module, which the
// registrations only name; the registration tests take these instead of the
// cursor and everything it reaches.
#include "navigation/t_nav_cursor.h"

void T_NAV_vSetMapOffset(void) {}
void T_NAV_vClearMapOffset(void) {}

// The action-item registrations are defined in u_menu.cpp.
#include "ui/u_menu_action.h"

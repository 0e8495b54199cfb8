// The action-item registrations now live with the other menu calls.
#pragma once
#include "ui/u_menu.h"

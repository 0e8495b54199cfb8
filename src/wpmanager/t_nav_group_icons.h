// The waypoint icons by category, as the icon choices offer them, and the
// category an icon belongs to.
#pragma once
#include "core/u_language.h"
#include "kernel/l_types.h"

typedef enum tag_ICONCATEGORY_MENU : S32 {
    ICONCATEGORY_DEFAULT = 0,
    ICONCATEGORY_ENVIRONMENT = 1,
    ICONCATEGORY_FISH = 2,
    ICONCATEGORY_RECREATION = 3,
    ICONCATEGORY_NAVIGATION = 4,
    ICONCATEGORY_SUPPLIES = 5,
    ICONCATEGORY_ALERTS = 6,
    ICONCATEGORY_GEOMETRY = 7,
    ICONCATEGORY_ICE = 8,
} ICONCATEGORY_MENU;
constexpr U32 ICONCATEGORY_COUNT = 9;
constexpr U8 ICE_FISHING_ICON = 77;

extern const U16 ICONCATEGORY_ENVIRONMENT_ARRAY[16];
extern const U16 ICONCATEGORY_FISH_ARRAY[9];
extern const U16 ICONCATEGORY_RECREATION_ARRAY[7];
extern const U16 ICONCATEGORY_NAVIGATION_ARRAY[17];
extern const U16 ICONCATEGORY_SUPPLIES_ARRAY[5];
extern const U16 ICONCATEGORY_ALERTS_ARRAY[6];
extern const U16 ICONCATEGORY_GEOMETRY_ARRAY[7];
extern const U16 ICONCATEGORY_ICE_ARRAY[16];

// The first category (Environment .. Ice Fishing) whose list holds the icon;
// ICONCATEGORY_DEFAULT ("All") when none does.
ICONCATEGORY_MENU T_NAV_GROUP_eIconCategory(U32 u32Icon);
// The category's name ("All", "Environment", ...); "All" beyond the range.
const ARRAY_OF_STRING_PTRS* T_NAV_GROUP_pIconCategoryName(ICONCATEGORY_MENU eCategory);

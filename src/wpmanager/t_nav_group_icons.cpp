/*
 * Maps a waypoint icon number to the icon-picker category that lists it, and a category to its
 * display name. Fixed per-category icon tables are scanned in a set order, so an icon listed in
 * two tables belongs to the earlier one; the name table is indexed by the category value.
 */
#include "wpmanager/t_nav_group_icons.h"

#include "core/u_lang_texts.h"

const U16 ICONCATEGORY_ENVIRONMENT_ARRAY[16] = {4, 27, 12, 13, 64, 39, 57, 41, 62, 11, 44, 61, 68, 45, 50, 43};
const U16 ICONCATEGORY_FISH_ARRAY[9] = {3, 32, 53, 67, 63, 56, 60, 49, 48};
const U16 ICONCATEGORY_RECREATION_ARRAY[7] = {8, 15, 55, 33, 69, 65, 54};
const U16 ICONCATEGORY_NAVIGATION_ARRAY[17] = {6, 7, 20, 70, 5, 1, 17, 18, 19, 36, 35, 38, 47, 34, 29, 28, 0};
const U16 ICONCATEGORY_SUPPLIES_ARRAY[5] = {16, 10, 14, 25, 26};
const U16 ICONCATEGORY_ALERTS_ARRAY[6] = {9, 11, 51, 52, 30, 58};
const U16 ICONCATEGORY_GEOMETRY_ARRAY[7] = {0, 21, 2, 40, 22, 23, 24};
const U16 ICONCATEGORY_ICE_ARRAY[16] = {82, 31, 37, 46, 66, 81, 80, 78, 79, 42, 75, 76, 74, 73, 72, 77};

namespace {

// One category's icon list, its length and the category value returned when an icon is found in
// it.
struct Category {
    const U16* pIcons;
    U32 nCount;
    ICONCATEGORY_MENU e;
};
// Takes the length from the array's type, so the count cannot drift from the table it describes.
template <U32 N> constexpr Category Cat(const U16 (&a)[N], ICONCATEGORY_MENU e) { return {a, N, e}; }

// Search order matters: icon 11 is in both the Environment and Alerts lists and resolves to
// Environment; icon 0 is in Navigation and Geometry and resolves to Navigation.
const Category kCategories[] = {
    Cat(ICONCATEGORY_ENVIRONMENT_ARRAY, ICONCATEGORY_ENVIRONMENT),
    Cat(ICONCATEGORY_FISH_ARRAY, ICONCATEGORY_FISH),
    Cat(ICONCATEGORY_RECREATION_ARRAY, ICONCATEGORY_RECREATION),
    Cat(ICONCATEGORY_NAVIGATION_ARRAY, ICONCATEGORY_NAVIGATION),
    Cat(ICONCATEGORY_SUPPLIES_ARRAY, ICONCATEGORY_SUPPLIES),
    Cat(ICONCATEGORY_ALERTS_ARRAY, ICONCATEGORY_ALERTS),
    Cat(ICONCATEGORY_GEOMETRY_ARRAY, ICONCATEGORY_GEOMETRY),
    Cat(ICONCATEGORY_ICE_ARRAY, ICONCATEGORY_ICE),
};

// Indexed by the ICONCATEGORY_MENU value, so entry 0 is the "All" name used for
// ICONCATEGORY_DEFAULT.
const ARRAY_OF_STRING_PTRS* const kNames[ICONCATEGORY_COUNT] = {
    &Wpm_Cat_All,      &Wpm_Cat_Environment, &Wpm_Cat_Fish, &Wpm_Cat_Recreation, &Wpm_Cat_Navigation,
    &Wpm_Cat_Supplies, &Alterts,             &Wpm_Cat_Geometry, &Wpm_Cat_Ice_Fishing};

} // namespace

ICONCATEGORY_MENU T_NAV_GROUP_eIconCategory(U32 u32Icon)
{
    // The ice-fishing icon is answered before the scan.
    if (u32Icon == ICE_FISHING_ICON)
        return ICONCATEGORY_ICE;
    for (const Category& c : kCategories)
        for (U32 i = 0; i < c.nCount; i++)
            if (c.pIcons[i] == u32Icon)
                return c.e;
    return ICONCATEGORY_DEFAULT;
}

const ARRAY_OF_STRING_PTRS* T_NAV_GROUP_pIconCategoryName(ICONCATEGORY_MENU eCategory)
{
    const U32 i = (U32)eCategory;
    // Any value outside 0..8, including a negative one cast to a large U32, falls back to entry 0.
    return i < ICONCATEGORY_COUNT ? kNames[i] : kNames[0];
}

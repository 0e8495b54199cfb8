/*
 * Maps each waypoint-type code to its row of one constant table whose rows run in code order, so a
 * code minus WYPT_TYPE_FIRST is its row index; both lookups return pointers into that table and
 * never the end row.
 */
#include "core/u_wypt_type.h"

#include "core/u_lang_texts.h"

// Row n holds code 0xFDD0 + n, and both lookups rely on this order to index the table directly.
const CHINESE_WPT_TYPE s_ChineseWaypoint[WYPT_TYPE_COUNT + 1] = {
    {&Wypt_Airport, 0xFDD0},  {&Wypt_Anchor, 0xFDD1},   {&Wypt_Base_Marine_Culture, 0xFDD2},
    {&Wypt_Beverage, 0xFDD3}, {&Wypt_Boat_Ramp, 0xFDD4}, {&Wypt_Buoy, 0xFDD5},
    {&Wypt_Camp, 0xFDD6},     {&Wypt_Circle, 0xFDD7},   {&Wypt_Danger, 0xFDD8},
    {&Wypt_Diamond, 0xFDD9},  {&Wypt_Drilling_Platform, 0xFDDA}, {&Wypt_Duck, 0xFDDB},
    {&Wypt_Fish, 0xFDDC},     {&Wypt_Flag, 0xFDDD},     {&Wypt_Gas, 0xFDDE},
    {&Wypt_Home, 0xFDDF},     {&Wypt_Hydrologic_Station, 0xFDE0}, {&Wypt_Medical, 0xFDE1},
    {&Wypt_Moor, 0xFDE2},     {&Wypt_Pattern, 0xFDE3},  {&Wypt_Phone, 0xFDE4},
    {&Wypt_Pier, 0xFDE5},     {&Wypt_Restaurant, 0xFDE6}, {&Wypt_Rocks, 0xFDE7},
    {&Wypt_Shower, 0xFDE8},   {&Wypt_Slip, 0xFDE9},     {&Wypt_Timber, 0xFDEA},
    {&Wypt_Water, 0xFDEB},    {&Wypt_Weeds, 0xFDEC},    {&Wypt_Wreck, 0xFDED},
    {nullptr, WYPT_TYPE_NONE},
};

const CHINESE_WPT_TYPE* U_WYPT_TYPE_pByCode(U16 u16Code)
{
    // Codes outside 0xFDD0 to 0xFDED give NULL, so the end row's 0xFDFF is never found; 0xFDD3,
    // for example, gives row 3, the beverage type.
    if (u16Code < WYPT_TYPE_FIRST || u16Code > WYPT_TYPE_LAST)
        return nullptr;
    return &s_ChineseWaypoint[u16Code - WYPT_TYPE_FIRST];
}

const CHINESE_WPT_TYPE* U_WYPT_TYPE_pByRow(U32 u32Row)
{
    // Only rows 0 to 29 are returned; 30, the end row, and anything above give NULL.
    return u32Row < WYPT_TYPE_COUNT ? &s_ChineseWaypoint[u32Row] : nullptr;
}

// The view-selection menu, rebuilt each time a long VIEW press opens it.
#include "ui/u_viewselectmenu.h"

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"

namespace {

// One flag per row of viewInfo, at the same index. vSetViewRegisteration writes them and
// vRegisterMenuItem reads them, and being atomic they need no lock between the two. Static storage
// starts them FALSE, so a row stays out of the menu until its layer reports in.
std::atomic<BOOLEAN> s_bRegistered[VIEW_SELECT_ROWS];

} // namespace

// The action of each row, one instance per layer and flag, so a menu entry needs no argument. An
// inactive layer only gets a bad key click. Otherwise the row's display flag is set TRUE, a good
// click sounds, CMD_ID_SET_VIEW carrying the layer goes to the view task, and the menus close.
template <LAYER_ID VIEW_ID, FOURCHARID FLAG>
void CViewSelectMenu::vSetView()
{
    if (!T_VIEW_bIsLayerActive(VIEW_ID)) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    U32 mbox = 0;
    BOOLEAN valid = FALSE;
    auto* msg = static_cast<MSG_LAYER_FROM_HOT*>(H_MEMORY_pvMalloc(sizeof(MSG_LAYER_FROM_HOT)));
    msg->header.Cmd = CMD_ID_SET_VIEW;
    msg->layer = (U32)VIEW_ID;
    // The flag is written before the send, so it stays TRUE even if the message then cannot be
    // sent.
    H_DATABASE_bUpdateValueBoolean(FLAG, TRUE, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    // The mailbox comes from the "TVUE" database item. The fetch must succeed and report valid,
    // and the send must return 0; only then is msg nulled to show it was handed over.
    if (H_DATABASE_bFetchU32(FCID_TVUE, &mbox, &valid, nullptr) && valid &&
        L_MBOX_Send((MBOX)mbox, &msg->header.msghdr, 3, 0) == 0)
        msg = nullptr;
    if (msg != nullptr)
        H_MEMORY_vFree(msg);
    // The menus close whether or not the view message went out.
    U_MENU_vClearMenus();
}

namespace {

// The layer id cast to MENU_PRIORITY doubles as the key that vSetViewRegisteration compares. The
// table's own bRegistered stays FALSE; the live state is held in s_bRegistered.
#define ROW(text, group, view, flag)                                                                                   \
    {                                                                                                                  \
        &text, &group, (MENU_PRIORITY)view, &CViewSelectMenu::vSetView<view, flag>, flag, FALSE                  \
    }

// Index i here matches s_bRegistered[i]. Some rows share a text (two Sonar_View, two Chart_View)
// and differ only in layer and flag.
const VIEW viewInfo[VIEW_SELECT_ROWS] = {
    ROW(Sonar_View, View_Sonar, SONAR_VIEW_PRIORITY, FCID_SVSO),
    ROW(Sonar_Zoom_View, View_Sonar, SONAR_ZOOM_VIEW_PRIORITY, FCID_SVSZ),
    ROW(Sonar_View, View_Sonar, SONAR_ICE_VIEW_PRIORITY, FCID_SV14),
    ROW(Sonar_Zoom_View, View_Sonar, SONAR_ZOOM_ICE_VIEW_PRIORITY, FCID_SV10),
    ROW(Side_Down_Combo_View, View_Sonar, (LAYER_ID)37, FCID_SVDH),
    ROW(Side_Sonar_Down_Combo_View, View_Sonar, (LAYER_ID)38, FCID_SSDH),
    ROW(Chart_View, View_Chart, CHART_VIEW_PRIORITY, FCID_SVNA),
    ROW(Chart_View, View_Chart, CHART_ICE_VIEW_PRIORITY, FCID_SV17),
    ROW(Birds_Eye_View, View_Chart, BIRDS_EYE_VIEW_PRIORITY, FCID_SVHI),
    ROW(Chart_Chart_Combo_View, View_Chart, CHART_PLUS_CHART_VIEW_PRIORITY, FCID_SVCC),
    ROW(Chart_Chart_Combo_View, View_Chart, CHART_PLUS_CHART_ICE_VIEW_PRIORITY, FCID_SV20),
    ROW(Chart_Birds_Eye_Combo_View, View_Chart, CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, FCID_SVCB),
    ROW(Chart_No_Readouts_View, View_Chart, NO_INFO_CHART_VIEW_PRIORITY, FCID_SVCN),
    ROW(Chart_Sonar_Combo_View, View_Chart, CHART_PLUS_2D_VIEW_PRIORITY, FCID_SVCO),
    ROW(Chart_2D_Combo_View, View_Chart, CHART_PLUS_2D_ICE_VIEW_PRIORITY, FCID_SV19),
    ROW(Chart_Flasher_View, View_Chart, CHART_PLUS_FLASHER_ICE_VIEW_PRIORITY, FCID_SV18),
    ROW(Chart_Down_Side_Combo_View, View_Chart, (LAYER_ID)58, FCID_SVC6),
    ROW(Chart_Instrument_View, View_Chart, CHART_INSTRUMENT_VIEW_PRIORITY, FCID_SVIC),
    ROW(Chart_BE_Instrument_View, View_Chart, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, FCID_SVI2),
    ROW(System_Status, View_System, DIAGNOSTIC_SELF_TEST, FCID_SVST),
    ROW(Accessory_Test, View_System, DIAGNOSTIC_ACCESSORY_CATALOG, FCID_SVAC),
    ROW(GPS_Diagnostic_View, View_System, DIAGNOSTIC_GPS_CARTOGRAPHY, FCID_SVGD),
    ROW(ScreenCapture_View, View_System, CAPTURE_REVIEW_VIEW_PRIORITY, FCID_SVCR),
    ROW(Downrigger_View, View_System, DOWNRIGGER_VIEW_PRIORITY, FCID_SVDR),
};
#undef ROW

// NMEA 2000 entries, all listed under View_NMEA_2000. Unlike viewInfo rows they are gated on
// neither a display flag nor a layer registration, only on "SNID".
struct ENGINE_ENTRY {
    const ARRAY_OF_STRING_PTRS* pText;
    MENU_PRIORITY pri;
    pFun fun;
};

const ENGINE_ENTRY kEngines[] = {
    {&NMEA2K_One_Engine_View, MENU_NMEA2K_ONE_ENGINE_VIEW, &CViewSelectMenu::vSetView<NMEA2K_ONEENGINE_VIEW, FCID_IVN1>},
    {&NMEA2K_Two_Engine_View, MENU_NMEA2K_TWO_ENGINE_VIEW, &CViewSelectMenu::vSetView<NMEA2K_ENGINE_VIEW, FCID_IVNE>},
    {&NMEA2K_Data_Box, MENU_NMEA2K_DATA_VIEW, &CViewSelectMenu::vSetView<NMEA2K_DATA_VIEW, FCID_IVND>},
    {&NMEA2K_Gauge_View, MENU_NMEA2K_GAUGE_VIEW, &CViewSelectMenu::vSetView<NMEA2K_GAGUE_VIEW, FCID_IVNG>},
};

// The menu task reads the name lists when it handles the registration, after
// the caller has returned, so they live in static storage.
const MENU_TEXT kChartGroup[] = {&View_Chart};
const MENU_TEXT kSystemGroup[] = {&View_System};
const MENU_TEXT kNmeaGroup[] = {&View_NMEA_2000};

// Registers a group header with no arrow in the virtual display view's full window. The one name
// serves as title and as both name lists, and the count 1 matches the one-element array the
// parameter type demands.
void RegisterGroup(const MENU_TEXT (&names)[1], MENU_PRIORITY pri, MENU_USER_LEVEL level)
{
    U_MENU_bRegisterHotSubMenuWithNoArrow(names[0], nullptr, pri, names, names, nullptr, 1, level,
                                          VIRTUAL_DISPLAY_VIEW_LAYER, SPLIT_FULL_WINDOW);
}

} // namespace

// Created on first call and never deleted. C++ makes the initialisation of a function-local static
// run once, even across threads.
CViewSelectMenu* CViewSelectMenu::pGetInstance()
{
    static CViewSelectMenu* s_pInstance = new CViewSelectMenu();
    return s_pInstance;
}

// Sets the flag of each row whose pri equals LayerID; an id no row has changes nothing. For
// example, (U32)SONAR_VIEW_PRIORITY sets row 0.
void CViewSelectMenu::vSetViewRegisteration(U32 LayerID, BOOLEAN bRegister)
{
    for (U32 i = 0; i < VIEW_SELECT_ROWS; i++)
        if ((U32)viewInfo[i].pri == LayerID)
            s_bRegistered[i].store(bRegister ? TRUE : FALSE);
}

// Order: the express menu, the Chart and System headers, then every row whose flag reads valid and
// TRUE and whose layer has registered, then the NMEA group when "SNID" is 1.
void CViewSelectMenu::vRegisterMenuItem()
{
    U_MENU_bRegisterExpressMenu(VIRTUAL_DISPLAY_VIEW_LAYER, SPLIT_FULL_WINDOW);
    RegisterGroup(kChartGroup, MENU_NMEA2K_TO_CHART_VIEW, M_BASIC);
    RegisterGroup(kSystemGroup, MENU_NMEA2K_TO_SYSTEM_VIEW, M_BASIC);
    for (U32 i = 0; i < VIEW_SELECT_ROWS; i++) {
        const VIEW& row = viewInfo[i];
        BOOLEAN on = FALSE, valid = FALSE;
        // The fetch must succeed, be valid and hold exactly TRUE; failing any of these skips the
        // row silently.
        if (!H_DATABASE_bFetchBoolean(row.fcid, &on, &valid, nullptr) || !valid || on != TRUE)
            continue;
        if (!s_bRegistered[i].load())
            continue;
        U_MENU_bRegisterHotSubMenuActionMenu(row.pSubMenuItem, row.pParentMenuItem, nullptr, row.pri, row.fun, FALSE,
                                             M_BASIC);
    }
    U32 snid = 0;
    // A failed fetch or any value other than 1 leaves out the whole NMEA group. Within the branch
    // the user level passed is snid, thus 1.
    if (H_DATABASE_bFetchU32(FCID_SNID, &snid, nullptr, nullptr) && snid == 1) {
        RegisterGroup(kNmeaGroup, MENU_NMEA2K_TO_DATA_VIEW, (MENU_USER_LEVEL)snid);
        for (const ENGINE_ENTRY& e : kEngines)
            U_MENU_bRegisterHotSubMenuActionMenu(e.pText, &View_NMEA_2000, nullptr, e.pri, e.fun, FALSE,
                                                 (MENU_USER_LEVEL)snid);
    }
}

// Unregisters every row and engine entry, then all four group headers including View_Sonar,
// whether or not this round registered them.
void CViewSelectMenu::vUnRegisterMenuItem()
{
    for (const VIEW& row : viewInfo)
        U_MENU_bUnregisterSubMenuItem(row.pParentMenuItem, row.pSubMenuItem);
    for (const ENGINE_ENTRY& e : kEngines)
        U_MENU_bUnregisterSubMenuItem(&View_NMEA_2000, e.pText);
    static const ARRAY_OF_STRING_PTRS* const kGroups[] = {&View_Sonar, &View_Chart, &View_NMEA_2000, &View_System};
    for (const ARRAY_OF_STRING_PTRS* g : kGroups)
        U_MENU_bUnregisterHotMenuItem(g, VIRTUAL_DISPLAY_VIEW_LAYER, SPLIT_FULL_WINDOW);
}

// Returns TRUE unconditionally.
BOOLEAN bMoreThenOneEngine(void)
{
    return TRUE;
}

// Gives the VIEW_SELECT_ROWS entries of viewInfo, in the index order shared with s_bRegistered.
const VIEW* CViewSelectMenu_pTable(void)
{
    return viewInfo;
}

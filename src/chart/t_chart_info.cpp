// The chart-information task. Menu actions and requests only post messages;
// the task does the card reads, each run of them under its recovery point.
#include "chart/t_chart_info.h"
#include "kernel/l_seam.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "geo/u_datum.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_menu.h"

namespace {

// Priority passed to L_MBOX_Send for every message this module posts to its own mailbox.
constexpr PRIORITY kMessagePriority = 3;
// The information screen's priority when the search closes it again.
constexpr U32 kInfoResetPriority = 15;

// Upward callbacks, copied in by T_CHART_INFO_vSetServices. Every entry is checked for null before
// it is called, so an empty entry skips that step; for the GMQ lake list it gives a bad click
// instead.
T_CHART_INFO_TASK_SERVICES s_services = {};
// The items offered by the last "Port Info" menu (the menu keeps the pointer).
MENU_TEXT s_apAvailableInfo[3] = {nullptr, nullptr, nullptr};

// Kernel thread id, read with a raw syscall, for the start-up log line only.
long ThreadId(void) { return (long)syscall(SYS_gettid); }

void Click(BOOLEAN bAccepted) { L_SEMA_Signal(bAccepted ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Allocates without waiting, zeroes the message so unset fields read 0, sets the command, and lets
// the caller's lambda fill the rest. When allocation fails the post is silently dropped. When
// sending fails the message is freed here. Otherwise the mailbox owns it and
// T_CHART_INFO_vHandleMail frees it after handling.
template <class T, class Fill> void Post(CMD_ID cmd, Fill fill)
{
    auto* m = static_cast<T*>(H_MEMORY_pvMallocNoWait(sizeof(T)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->header.Cmd = cmd;
    fill(*m);
    if (L_MBOX_Send(M_CHART_INFO, &m->header.msghdr, kMessagePriority, 0) != 0)
        H_MEMORY_vFree(m);
}

void PostMenu(U32 selection)
{
    Post<MSG_CHART_INFO_MENU>(CMD_ID_CHART_INFO_MENU, [&](MSG_CHART_INFO_MENU& m) { m.selection = selection; });
}

void PostPortMenu(U32 selection)
{
    Post<MSG_PORT_INFO_MENU>(CMD_ID_PORT_INFO_MENU, [&](MSG_PORT_INFO_MENU& m) { m.selection = selection; });
}

// A null point or position drops the request. Both are copied by value into the message, so the
// caller's storage need not outlive the call.
void PostRequest(const POINT* pptMM, const POSITION* ppos, U32 type, BOOLEAN bIsPortPos)
{
    if (pptMM == nullptr || ppos == nullptr)
        return;
    Post<MSG_CHART_INFO_REQUEST>(CMD_ID_CHART_INFO_REQUEST, [&](MSG_CHART_INFO_REQUEST& m) {
        m.ptMM = *pptMM;
        m.pos = *ppos;
        m.request_type = type;
        m.bIsPortPos = bIsPortPos;
    });
}

void OpenScreen(BOOLEAN bIsPhoto, BOOLEAN bIsChart)
{
    if (s_services.pfnSetup != nullptr)
        s_services.pfnSetup(bIsPhoto, bIsChart);
}

// FALSE when the service is missing; otherwise whatever the service reports.
BOOLEAN PortAt(const POINT* pptSearch, POINT* pptPort, int* pnCode)
{
    return s_services.pfnGetPortAtCursor != nullptr && s_services.pfnGetPortAtCursor(pptSearch, pptPort, pnCode);
}

// The map and feature contexts are zeroed and the resource pointer is nulled, then passed to the
// search as scratch. Only the found flag is kept.
BOOLEAN PhotoAt(POINT* ppt, BOOLEAN bIsPortPos)
{
    if (s_services.pfnSearchForPhoto == nullptr)
        return FALSE;
    MAPCONTEXT2 map;
    FEATURECONTEXT2 feature;
    RESOURCECONTEXT2* resource = nullptr;
    memset(&map, 0, sizeof map);
    memset(&feature, 0, sizeof feature);
    return s_services.pfnSearchForPhoto(ppt, &map, &feature, &resource, bIsPortPos);
}

// The position is preset to (0, 0) and the conversion result is ignored, so a failed conversion
// yields (0, 0) rather than stale values.
void ToDegrees(const POINT* ppt, POSITION* ppos)
{
    *ppos = POSITION{0.0, 0.0};
    (void)nv_MeterToDegr(ppt, ppos);
}

// Works in 64 bits so the sum of two S32 values cannot overflow. Wraps by one world width once in
// either direction: for example, NV_HALF_WORLD_MM + 10 becomes NV_HALF_WORLD_MM + 10 -
// NV_WORLD_MM.
S32 WrapX(S64 x)
{
    if (x > NV_HALF_WORLD_MM)
        x -= NV_WORLD_MM;
    else if (x < -NV_HALF_WORLD_MM)
        x += NV_WORLD_MM;
    return (S32)x;
}

// The map offset; (0, 0) when either setting is missing.
void MapOffset(S32* dx, S32* dy)
{
    *dx = 0;
    *dy = 0;
    // The offset is used only when both FCID_SCON and FCID_SCOT fetch; one alone leaves (0, 0).
    S32 x = 0, y = 0;
    if (H_DATABASE_bFetchS32(FCID_SCON, &x, nullptr, nullptr) && H_DATABASE_bFetchS32(FCID_SCOT, &y, nullptr, nullptr)) {
        *dx = x;
        *dy = y;
    }
}

// TRUE only when the fetch succeeds and the database also flags the item valid.
BOOLEAN FetchValidS32(FOURCHARID id, S32* v)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchS32(id, v, &valid, nullptr) && valid;
}

BOOLEAN FetchValidFloat(FOURCHARID id, float* v)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchFloat(id, v, &valid, nullptr) && valid;
}

// Target vessels and any unknown selection share the default note.
const ARRAY_OF_STRING_PTRS* NoteOf(U32 selection)
{
    switch (selection) {
    case INFO_MENU_NEAREST_PORT:
        return &No_Ports;
    case INFO_MENU_NEAREST_TIDE:
        return &No_Tide_Stations;
    case INFO_MENU_NEAREST_CURRENT:
        return &No_Current_Stations;
    default:
        return &No_Target_Vessels;
    }
}

// One candidate from NearestSite; bFound stays FALSE until some directory yields a usable site.
struct Site {
    BOOLEAN bFound = FALSE;
    POINT pt = {0, 0};
    double dDistance = 0.0;
};

// The nearest site of the qualifier over every open port-services directory;
// a later directory wins only when strictly nearer.
Site NearestSite(S32 qualifier, const POINT& boat, const POSITION& boatPos)
{
    Site best;
    const T_CHART_INFO_TASK_SERVICES& s = s_services;
    if (s.pfnSetSiteFilters == nullptr || s.pfnGetClosestPortCodes == nullptr || s.pfnGetPortCoord == nullptr)
        return best;
    // When the scope is not entered, the search returns an empty Site, so the caller reports "not
    // found".
    const T_CHART_READS_SCOPE reads; // none while the charts reload
    if (!reads.In())
        return best;
    T_CHART_STATE* st = T_CHART_pState();
    for (S32 slot = 0; slot < T_CHART_MAX_CHARTS; slot++) {
        // Each slot gets its own query object around its table, so the site filter set below
        // applies to this search only. Empty slots give a null table and are skipped.
        T_CHART_PORT_QUERY query(st->pBluePagesTable[slot]); // the filter below is this search's
        BPTABLE* table = query.Table();
        if (table == nullptr)
            continue;
        if (s.pfnSetSiteFilters(table, qualifier, ALL_SITES) != BP_STATUS_OK)
            continue;
        // Only the single closest code is requested; any status other than OK, or a count other
        // than 1, skips the directory.
        BP_CODE_LIST codes = {};
        if (s.pfnGetClosestPortCodes(table, boat.x, boat.y, &codes, 1) != BP_STATUS_OK || codes.u32Count != 1)
            continue;
        S32 coord[2] = {0, 0};
        if (s.pfnGetPortCoord(table, codes.as32Codes[0], coord) != BP_STATUS_OK)
            continue;
        const POINT site = {coord[0], coord[1]};
        POSITION sitePos;
        double bearing = 0.0, distance = 0.0;
        // Distance needs the site in degrees and the bearing from boat to site. A failure in any
        // of the three conversions skips this directory rather than ending the search.
        if (!NV_bSucceeded(nv_MeterToDegr(&site, &sitePos)) || !NV_bSucceeded(nv_RouteAngle(&boat, &site, &bearing)) ||
            !NV_bSucceeded(nv_CalcDistance(&boatPos, &sitePos, bearing, &distance)))
            continue;
        // The first usable site is always taken; later ones replace it only when strictly nearer,
        // so ties keep the earlier slot.
        if (!best.bFound || distance < best.dDistance) {
            best.bFound = TRUE;
            best.pt = site;
            best.dDistance = distance;
        }
    }
    return best;
}

// Cursor onto the site: its items, the datum shift, bearing and distance.
void CursorToSite(const POINT& site, const POINT& boat, POSITION* pPublished)
{
    // The cursor is activated first. The heading is copied only when it is valid. The site is
    // written in millimetres, then in degrees after the datum shift from FCID_SDTM (left in WGS84
    // when that setting is missing). Distance and bearing are updated last.
    if (s_services.pfnMakeCursorActive != nullptr)
        s_services.pfnMakeCursorActive();
    float heading = 0.0f;
    if (FetchValidFloat(FCID_IHDG, &heading))
        H_DATABASE_bUpdateEverythingFloat(FCID_ICHD, heading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLT, site.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLN, site.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    POSITION pos;
    ToDegrees(&site, &pos);
    U32 datum = 0;
    if (H_DATABASE_bFetchU32(FCID_SDTM, &datum, nullptr, nullptr))
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICTD, (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICND, (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr, DB_NEVER_EXPIRES);
    if (s_services.pfnUpdateCursorDistAndBearing != nullptr)
        s_services.pfnUpdateCursorDistAndBearing(&boat, &site);
    // As the cursor items hold it.
    pPublished->lat = (float)pos.lat;
    pPublished->lon = (float)pos.lon;
}

void SelectGmqLake(void)
{
    if (s_services.pfnSelectGmqLake != nullptr)
        s_services.pfnSelectGmqLake();
    else
        Click(FALSE);
}

// Runs on CMD_ID_RUN_SYSTEM. The nearest-target-vessel entry is not registered here;
// T_CHART_INFO_vAddNearestTargetVessel adds it separately.
void RegisterMenus(void)
{
    U_MENU_bRegisterInfoMenu(&Chart_Info);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Port, &Chart_Info, MENU_NEAREST_PORT, T_CHART_INFO_vChartInfoNearestPort,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Tide_Station, &Chart_Info, MENU_NEAREST_TIDE,
                                   T_CHART_INFO_vChartInfoNearestTide, FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Current_Station, &Chart_Info, MENU_NEAREST_CURRENT,
                                   T_CHART_INFO_vChartInfoNearestCurrent, FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Gillmap, &Chart_Info, MENU_GMQ_LAKELIST, SelectGmqLake, FALSE, M_BASIC);
    U_MENU_bRegisterInfoMenu(&Port_Info);
    U_MENU_bRegisterInfoActionMenu(&Port_Information, &Port_Info, MENU_PORT_INFO_INFO, T_CHART_INFO_vPortInfoInfo,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Pilot_Book, &Port_Info, MENU_PORT_INFO_PILOT, T_CHART_INFO_vPortInfoPilotBook,
                                   FALSE, M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Panoramic_Photo, &Port_Info, MENU_PORT_INFO_PHOTO,
                                   T_CHART_INFO_vPortInfoPanoramicPhoto, FALSE, M_BASIC);
}

// INFO_REQUEST_INFO and any unknown type fall to the general fill service.
void HandleRequest(const MSG_CHART_INFO_REQUEST* m)
{
    switch (m->request_type) {
    case INFO_REQUEST_PILOT_BOOK:
        if (s_services.pfnOpenPilotBook != nullptr)
            s_services.pfnOpenPilotBook(&m->ptMM, &m->pos);
        break;
    case INFO_REQUEST_PANORAMIC_PHOTO:
        if (s_services.pfnOpenPanoramicPhoto != nullptr)
            s_services.pfnOpenPanoramicPhoto(&m->ptMM, &m->pos, m->bIsPortPos);
        break;
    default:
        if (s_services.pfnFill != nullptr)
            s_services.pfnFill(&m->ptMM, &m->pos);
        break;
    }
}

} // namespace

// A null table clears every entry, which turns each upward call into a no-op.
void T_CHART_INFO_vSetServices(const T_CHART_INFO_TASK_SERVICES* pServices)
{
    s_services = pServices != nullptr ? *pServices : T_CHART_INFO_TASK_SERVICES{};
}

// Publishes the mailbox under FCID_TCIN and subscribes to FCID_SPAL, so changes to that item
// arrive as CMD_ID_NEW_DATA and trigger the graph redraw.
void T_CHART_INFO_vStartUp(void)
{
    printf("[%d]%s: LWP ID %ld\n", __LINE__, __func__, ThreadId());
    U_TASK_MAILBOX_vPublish(FCID_TCIN, M_CHART_INFO, "Somebody else registered the Chart Info Task Mailbox",
                            __FILE__, __LINE__);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SPAL, M_CHART_INFO, TRUE, FALSE, FALSE);
}

void T_CHART_INFO_vMain(void)
{
    T_CHART_INFO_vStartUp();
    static const SEMA kWaitList[] = {SEMA_MBOX_CHART_INFO, 0};
    // Each wake drains the whole mailbox, so several posts behind one signal are all handled.
    for (;;) {
        (void)L_SEMA_WaitMultiple(kWaitList);
        T_CHART_INFO_vHandleMail();
    }
}

void T_CHART_INFO_vHandleMail(void)
{
    // Receives until the mailbox is empty.
    for (MsgHeader* h = L_MBOX_Receive(M_CHART_INFO); h != nullptr; h = L_MBOX_Receive(M_CHART_INFO)) {
        const auto* m = reinterpret_cast<const GENERIC_MESSAGE*>(h);
        switch (m->Cmd) {
        case CMD_ID_NEW_DATA:
            if (reinterpret_cast<const MESSAGE_NEW_DATA*>(h)->FourCharId == FCID_SPAL &&
                s_services.pfnRedrawGraph != nullptr)
                s_services.pfnRedrawGraph();
            break;
        case CMD_ID_RUN_SYSTEM:
            RegisterMenus();
            break;
        case CMD_ID_CHART_INFO_MENU:
            T_CHART_INFO_vHandleChartInfoMenuSelection(reinterpret_cast<const MSG_CHART_INFO_MENU*>(h)->selection);
            break;
        case CMD_ID_CHART_INFO_REQUEST:
            HandleRequest(reinterpret_cast<const MSG_CHART_INFO_REQUEST*>(h));
            break;
        case CMD_ID_PORT_INFO_MENU:
            T_CHART_INFO_vHandlePortInfoMenuSelection(reinterpret_cast<const MSG_PORT_INFO_MENU*>(h)->selection);
            break;
        default:
            break;
        }
        // Every message is freed after its case, including unknown commands, because Post hands
        // ownership to the receiver.
        H_MEMORY_vDumpMail(h);
    }
}

// Menu callbacks only post a selection; the card reads happen later on this task's thread.
void T_CHART_INFO_vChartInfoNearestPort(void) { PostMenu(INFO_MENU_NEAREST_PORT); }
void T_CHART_INFO_vChartInfoNearestTide(void) { PostMenu(INFO_MENU_NEAREST_TIDE); }
void T_CHART_INFO_vChartInfoNearestCurrent(void) { PostMenu(INFO_MENU_NEAREST_CURRENT); }
void T_CHART_INFO_vChartInfoNearestTargetVessel(void) { PostMenu(INFO_MENU_NEAREST_VESSEL); }
void T_CHART_INFO_vPortInfoInfo(void) { PostPortMenu(PORT_INFO_MENU_INFO); }
void T_CHART_INFO_vPortInfoPilotBook(void) { PostPortMenu(PORT_INFO_MENU_PILOT_BOOK); }
void T_CHART_INFO_vPortInfoPanoramicPhoto(void) { PostPortMenu(PORT_INFO_MENU_PANORAMIC_PHOTO); }

void T_CHART_INFO_vRequest(const POINT* pptMM, const POSITION* ppos)
{
    PostRequest(pptMM, ppos, INFO_REQUEST_INFO, FALSE);
}

void T_CHART_INFO_vRequestPilotBook(const POINT* pptMM, const POSITION* ppos)
{
    PostRequest(pptMM, ppos, INFO_REQUEST_PILOT_BOOK, FALSE);
}

void T_CHART_INFO_vRequestPanoramicPhoto(const POINT* pptMM, const POSITION* ppos, BOOLEAN bIsPortPos)
{
    PostRequest(pptMM, ppos, INFO_REQUEST_PANORAMIC_PHOTO, bIsPortPos);
}

void T_CHART_INFO_vAddNearestTargetVessel(void)
{
    U_MENU_bRegisterInfoActionMenu(&Nearest_Target_Vessel, &Chart_Info, MENU_NEAREST_VESSEL,
                                   T_CHART_INFO_vChartInfoNearestTargetVessel, FALSE, M_BASIC);
}

// X wraps across the date line; Y is clamped to ±NV_MAX_Y_MM. For example, y = NV_MAX_Y_MM - 5
// with dy = 20 stays at NV_MAX_Y_MM.
void T_CHART_INFO_vApplyMapOffset(POINT* ppt)
{
    S32 dx, dy;
    MapOffset(&dx, &dy);
    ppt->x = WrapX((S64)ppt->x + dx);
    S64 y = (S64)ppt->y + dy;
    if (y > NV_MAX_Y_MM)
        y = NV_MAX_Y_MM;
    else if (y < -NV_MAX_Y_MM)
        y = -NV_MAX_Y_MM;
    ppt->y = (S32)y;
}

// Y is only subtracted, without the clamp the apply step uses, so a point that was clamped there
// does not return to where it started.
void T_CHART_INFO_vRemoveMapOffset(POINT* ppt)
{
    S32 dx, dy;
    MapOffset(&dx, &dy);
    ppt->x = WrapX((S64)ppt->x - dx);
    ppt->y = (S32)((S64)ppt->y - dy);
}

// Needs a valid fix from FCID_ILAT/FCID_ILON; without one the error and a bad click are shown and
// nothing is searched. The boat point holds longitude as x and latitude as y, shifted by the map
// offset so it matches chart coordinates.
void T_CHART_INFO_vHandleChartInfoMenuSelection(U32 u32Selection)
{
    S32 lat = 0, lon = 0;
    if (!FetchValidS32(FCID_ILAT, &lat) || !FetchValidS32(FCID_ILON, &lon)) {
        if (s_services.pfnSetNavUIError != nullptr)
            s_services.pfnSetNavUIError(&Fix_Required);
        Click(FALSE);
        printf("[%d] %s no gps fix\n", __LINE__, __func__);
        return;
    }
    POINT boat = {lon, lat};
    T_CHART_INFO_vApplyMapOffset(&boat);
    // Armed before any card read, so a card pulled during the search can be detected afterwards.
    U_CHART_CACHE_vArmRecoveryPoint();
    Click(TRUE);

    S32 qualifier = VOID_QUALIFIER;
    BOOLEAN bScreenOpened = FALSE;
    switch (u32Selection) {
    case INFO_MENU_NEAREST_PORT:
        qualifier = PORT;
        break;
    case INFO_MENU_NEAREST_TIDE:
        qualifier = TIDE_STATION;
        break;
    case INFO_MENU_NEAREST_CURRENT:
        qualifier = CURRENT_STATION;
        break;
    default:
        break;
    }
    // Tide and current results open the screen before the search; if nothing is found, the reset
    // below closes it again.
    if (qualifier == TIDE_STATION || qualifier == CURRENT_STATION) {
        OpenScreen(FALSE, TRUE);
        bScreenOpened = TRUE;
    }
    POSITION boatPos;
    ToDegrees(&boat, &boatPos);

    // For vessels, a FALSE from the AIS handler falls through to the "none" note and the bad
    // click.
    if (u32Selection == INFO_MENU_NEAREST_VESSEL) {
        if (T_CHART_INFO_bHandleAisInfoMenu(&boat))
            return;
    } else if (qualifier != VOID_QUALIFIER) {
        Site site = NearestSite(qualifier, boat, boatPos);
        // A card pulled during the search spoils what it found.
        if (site.bFound && !U_CHART_CACHE_bRecoveryPointReached()) {
            POINT sitePt = site.pt;
            // Both the site and the boat lose the map offset before the cursor is set, so the
            // cursor items and the distance use unshifted positions.
            T_CHART_INFO_vRemoveMapOffset(&sitePt);
            T_CHART_INFO_vRemoveMapOffset(&boat);
            POSITION published;
            CursorToSite(sitePt, boat, &published);
            // A port goes through the port menu, which reapplies the offset for its own search.
            // Tide and current stations go straight to an information request.
            if (qualifier == PORT)
                T_CHART_INFO_vHandlePortInfoMenu(&sitePt, &published);
            else
                T_CHART_INFO_vRequest(&sitePt, &published);
            return;
        }
    }
    // Reached when nothing is found, the card was pulled, or the selection is unknown.
    if (bScreenOpened && s_services.pfnReset != nullptr)
        s_services.pfnReset(kInfoResetPriority);
    if (s_services.pfnSetNavUINote != nullptr)
        s_services.pfnSetNavUINote(NoteOf(u32Selection));
    Click(FALSE);
}

// Returns FALSE when the AIS setting is missing or zero, or when the point is null. The lookup
// runs under RES_AIS_DATA. The result counts only when no card was pulled since the recovery point
// was armed here.
BOOLEAN T_CHART_INFO_bHandleAisInfoMenu(const POINT* ptMM)
{
    U_CHART_CACHE_vArmRecoveryPoint();
    U32 u32Ais = 0;
    if (!H_DATABASE_bFetchU32(FCID_SAIS, &u32Ais, nullptr, nullptr) || u32Ais == 0 || ptMM == nullptr)
        return FALSE;
    BOOLEAN bFound = FALSE;
    {
        L_MUTEX_Scope<RES_AIS_DATA> lock;
        bFound = s_services.pfnCursorToNearestAisTarget != nullptr && s_services.pfnCursorToNearestAisTarget(ptMM);
    }
    return bFound && !U_CHART_CACHE_bRecoveryPointReached();
}

// pptMM and ppos are unshifted. The search point carries the map offset so it matches chart
// coordinates.
void T_CHART_INFO_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos)
{
    if (pptMM == nullptr || ppos == nullptr)
        return;
    POINT search = *pptMM;
    T_CHART_INFO_vApplyMapOffset(&search);
    POSITION searchPos;
    ToDegrees(&search, &searchPos);
    U_CHART_CACHE_vArmRecoveryPoint();

    POINT port = {0, 0};
    int code = 0;
    BOOLEAN bPort = FALSE, bPilot = FALSE, bPhoto = FALSE;
    {
        // While the charts reload nothing is found: the screen opens on the
        // position alone.
        const T_CHART_READS_SCOPE reads;
        if (reads.In()) {
            bPort = PortAt(&search, &port, &code);
            // The pilot book is checked only for a port that was found.
            if (bPort)
                bPilot = s_services.pfnPortHasPilotBookEntry != nullptr &&
                         s_services.pfnPortHasPilotBookEntry(&port, nullptr, 0, nullptr, 0, nullptr);
            // The photo is looked for at the port when there is one, otherwise at the shifted
            // search point; the flag tells the service which case applies.
            bPhoto = PhotoAt(bPort ? &port : &search, bPort);
        }
    }
    // A pulled card drops everything silently, with no screen and no menu.
    if (U_CHART_CACHE_bRecoveryPointReached())
        return;
    if (bPort) {
        // Port Information always comes first, and at most three items follow, matching the size
        // of s_apAvailableInfo. With no extras the screen opens directly on the unshifted
        // position.
        if (bPilot || bPhoto) {
            printf("bPhotoAvailable\n");
            U8 n = 0;
            s_apAvailableInfo[n++] = &Port_Information;
            if (bPilot)
                s_apAvailableInfo[n++] = &Pilot_Book;
            if (bPhoto)
                s_apAvailableInfo[n++] = &Panoramic_Photo;
            U_MENU_ActivateInfoMenu(&Port_Info, s_apAvailableInfo, n, FALSE, nullptr);
        } else {
            OpenScreen(FALSE, TRUE);
            T_CHART_INFO_vRequest(pptMM, ppos);
        }
        return;
    }
    // Without a port, a photo opens on the shifted search point; otherwise the screen opens on the
    // position alone.
    if (bPhoto) {
        OpenScreen(TRUE, TRUE);
        T_CHART_INFO_vRequestPanoramicPhoto(&search, &searchPos, FALSE);
    } else {
        OpenScreen(FALSE, TRUE);
        T_CHART_INFO_vRequest(pptMM, ppos);
    }
}

void T_CHART_INFO_vHandlePortInfoMenuSelection(U32 u32Selection)
{
    U_CHART_CACHE_vArmRecoveryPoint();
    S32 lat = 0, lon = 0;
    // The cursor comes from FCID_ICLT/FCID_ICLN, the items CursorToSite writes. When either is
    // missing the selection ends silently, with no click.
    if (!FetchValidS32(FCID_ICLT, &lat) || !FetchValidS32(FCID_ICLN, &lon))
        return;
    const POINT cursor = {lon, lat};
    POINT search = cursor;
    T_CHART_INFO_vApplyMapOffset(&search);
    Click(TRUE);
    POINT port = {0, 0};
    int code = 0;
    // The port again at the cursor; none while the charts reload.
    const auto portAt = [&] {
        const T_CHART_READS_SCOPE reads;
        return reads.In() && PortAt(&search, &port, &code);
    };
    switch (u32Selection) {
    case PORT_INFO_MENU_PILOT_BOOK:
        // The pilot book opens on the port's own coordinates, not on the cursor's.
        if (portAt() && !U_CHART_CACHE_bRecoveryPointReached()) {
            POSITION pos;
            ToDegrees(&port, &pos);
            T_CHART_INFO_vRequestPilotBook(&port, &pos);
        }
        break;
    case PORT_INFO_MENU_INFO: {
        float fLat = 0.0f, fLon = 0.0f;
        // Uses the degree items CursorToSite published, together with the unshifted cursor point.
        if (FetchValidFloat(FCID_ICTD, &fLat) && FetchValidFloat(FCID_ICND, &fLon)) {
            const POSITION pos = {fLat, fLon};
            OpenScreen(FALSE, TRUE);
            T_CHART_INFO_vRequest(&cursor, &pos);
        }
        break;
    }
    case PORT_INFO_MENU_PANORAMIC_PHOTO:
        if (portAt() && !U_CHART_CACHE_bRecoveryPointReached()) {
            POSITION pos;
            ToDegrees(&port, &pos);
            OpenScreen(TRUE, TRUE);
            T_CHART_INFO_vRequestPanoramicPhoto(&port, &pos, TRUE);
        }
        break;
    default:
        break;
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_CHART_INFO_SEAM, T_CHART_INFO_TASK_SERVICES, &s_services,
    pfnSetup, pfnFill, pfnOpenPilotBook, pfnOpenPanoramicPhoto, pfnRedrawGraph, pfnReset, pfnGetPortAtCursor,
    pfnPortHasPilotBookEntry, pfnSearchForPhoto, pfnSetNavUIError, pfnSetNavUINote, pfnMakeCursorActive,
    pfnUpdateCursorDistAndBearing, pfnCursorToNearestAisTarget, pfnSelectGmqLake, pfnSetSiteFilters,
    pfnGetClosestPortCodes, pfnGetPortCoord);

/*
 * Adapts the port-services readers, the tide predictions and the page, image and icon helpers to
 * the function-pointer table that the navigation information screen calls through. Each adapter
 * turns a reader's ERRORCODE into the screen's U32 status through Status, bounds and clears the
 * caller's text buffers, and copies fixed-size results into the screen's own records.
 * APP_PORTINFO_vFillNavInfoServices sets the site, service and tide members.
 * APP_PORTINFO_vInstallNavInfoServices starts from a zeroed table, adds the chart, page and image
 * members, calls the fill, adds the day tide and current members, and passes the table to
 * T_NAV_INFO_vSetServices.
 */
#include "app/app_portinfo.h"

#include <stdio.h>
#include <string.h>

#include "app/app_imagery.h"
#include "imagery/iit.h"
#include "portinfo/bp_chart.h"
#include "portinfo/bp_desc.h"
#include "portinfo/bp_serv.h"
#include "portinfo/bp_site.h"
#include "portinfo/htk_icons.h"
#include "portinfo/t_html.h"
#include "app/app_tides.h"

namespace {

// Capacity of the service tree and list buffers on the stack; the caller's s32Max is cut down to
// this.
constexpr SINT kTreeNodes = 100;

// The answer limited to what the port-services readers report as success.
U32 Status(ERRORCODE e) { return BP_bSucceeded(e) ? BP_STATUS_OK : (e != 0 ? e : 1u); }

// Writes one named attribute of a port into the caller's buffer, formatted by the attribute's type
// and truncated by snprintf to s32Length - 1 characters; a null buffer or a non-positive length
// returns 1 without a lookup.
U32 OtherDataText(BPTABLE* pTable, S32 s32Code, const char* pcName, char* pcText, S32 s32Length)
{
    if (pcText == nullptr || s32Length <= 0)
        return 1;
    OTHERDATA d;
    memset(&d, 0, sizeof d);
    const ERRORCODE e = bp_GetOtherDataByName(pTable, s32Code, pcName, &d);
    if (!BP_bSucceeded(e))
        return Status(e);
    const size_t n = (size_t)s32Length;
    switch (d.AttributeType) {
    case ATTRIB_STRING:
        // The string field is not assumed to be terminated, so the precision caps the read at the
        // field's size.
        snprintf(pcText, n, "%.*s", (int)sizeof d.AttribValue.String, d.AttribValue.String);
        break;
    case ATTRIB_FLOAT:
        snprintf(pcText, n, "%g", d.AttribValue.Float);
        break;
    case ATTRIB_UNSIGNED:
    case ATTRIB_IDNUMBER:
        snprintf(pcText, n, "%u", (unsigned)d.AttribValue.UnSignedInteger);
        break;
    case ATTRIB_SCHAR:
        snprintf(pcText, n, "%d", (int)d.AttribValue.SignedChar);
        break;
    case ATTRIB_UCHAR:
        snprintf(pcText, n, "%u", (unsigned)d.AttribValue.UnSignedChar);
        break;
    // Any other attribute type is printed from the signed-integer member.
    default:
        snprintf(pcText, n, "%d", (int)d.AttribValue.SignedInteger);
        break;
    }
    return BP_STATUS_OK;
}

// A list of the readers (count, then pairs) into the caller's S32 list.
void CopyList(const SLONG* plList, S32* ps32List, S32 s32Max)
{
    // Copies exactly s32Max entries, whatever count sits at the front; the callers pass their
    // clamped max, so the local list of kTreeNodes is never overread.
    for (S32 i = 0; i < s32Max; i++)
        ps32List[i] = (S32)plList[i];
}

U32 PrincipalServices(BPTABLE* pTable, S32 s32Code, S32* ps32List, S32 s32Max)
{
    // The principal services are derived from the port's whole service tree, so the tree is read
    // first.
    PORTSERV tree[kTreeNodes];
    memset(tree, 0, sizeof tree);
    const ERRORCODE e = bp_GetPortBPServices(pTable, s32Code, tree, kTreeNodes);
    if (!BP_bSucceeded(e))
        return Status(e);
    SLONG list[kTreeNodes] = {};
    // An s32Max of 250 becomes 100 and an s32Max of 8 stays 8; the caller's list receives exactly
    // that many entries.
    const S32 max = s32Max < kTreeNodes ? s32Max : kTreeNodes;
    const ERRORCODE p = bp_GetPortPrincipalServices(tree, list, max);
    if (!BP_bSucceeded(p))
        return Status(p);
    CopyList(list, ps32List, max);
    return BP_STATUS_OK;
}

// Same steps as PrincipalServices, but selects the sub-services of one type and service within the
// tree.
U32 SubServices(BPTABLE* pTable, S32 s32Code, S32 s32Type, S32 s32Service, S32* ps32List, S32 s32Max)
{
    PORTSERV tree[kTreeNodes];
    memset(tree, 0, sizeof tree);
    const ERRORCODE e = bp_GetPortBPServices(pTable, s32Code, tree, kTreeNodes);
    if (!BP_bSucceeded(e))
        return Status(e);
    SLONG list[kTreeNodes] = {};
    const S32 max = s32Max < kTreeNodes ? s32Max : kTreeNodes;
    const ERRORCODE p = bp_GetPortSubServices(tree, s32Type, s32Service, list, max);
    if (!BP_bSucceeded(p))
        return Status(p);
    CopyList(list, ps32List, max);
    return BP_STATUS_OK;
}

U32 Token(BPTABLE* pTable, S32 s32Type, S32 s32Service, char* pcText, S32 s32Length)
{
    if (pcText == nullptr || s32Length <= 0)
        return 1;
    // The buffer is zeroed and the reader is offered one byte less, so the last byte stays a
    // terminator.
    memset(pcText, 0, (size_t)s32Length);
    const ERRORCODE e = bp_GetToken(pTable, s32Type, s32Service, pcText, s32Length - 1);
    // Having no services is reported as BP_STATUS_NO_TEXT, a status separate from the failure
    // codes.
    if (e == BP_NO_SERVICES)
        return BP_STATUS_NO_TEXT;
    return Status(e);
}

// A station's events of a day into the screen's records.
template <U32 N>
U32 DailyEvents(BPTABLE* pTable, S32 s32Code, U32 u32Date, BOOLEAN bCurrents, T_NAV_INFO_EVENT* pEvents)
{
    // The arrays start zeroed, so any slot the tide code does not write reaches the screen as
    // zero.
    U8 type[N] = {};
    S32 time[N] = {};
    FLOAT intensity[N] = {}, direction[N] = {};
    const U32 e = APP_TIDES_u32DailyEvents(pTable, s32Code, u32Date, bCurrents, N, type, time, intensity, direction);
    if (e != BP_STATUS_OK)
        return e;
    // Repacks the parallel arrays into the screen's records as type, time, intensity and
    // direction.
    for (U32 i = 0; i < N; i++)
        pEvents[i] = T_NAV_INFO_EVENT{type[i], time[i], intensity[i], direction[i]};
    return BP_STATUS_OK;
}

} // namespace

void APP_PORTINFO_vFillNavInfoServices(T_NAV_INFO_SERVICES* pInfo)
{
    // The qualifier is written back whatever the status; it stays VOID_QUALIFIER unless the reader
    // set it.
    pInfo->pfnGetSiteQualifier = [](BPTABLE* pTable, S32 s32Code, S32* ps32Qualifier) -> U32 {
        SITE_QUALIFIER q = VOID_QUALIFIER;
        const ERRORCODE e = bp_GetSiteQualifier(pTable, s32Code, &q);
        *ps32Qualifier = (S32)q;
        return Status(e);
    };
    pInfo->pfnGetPortName = [](BPTABLE* pTable, S32 s32Code, char* pcName, S32 s32Length) -> U32 {
        if (pcName == nullptr || s32Length <= 0)
            return 1;
        // Same termination as Token: zero the buffer and offer the reader one byte less.
        memset(pcName, 0, (size_t)s32Length);
        return Status(bp_GetPortName(pTable, s32Code, pcName, s32Length - 1));
    };
    pInfo->pfnGetOtherDataText = OtherDataText;
    pInfo->pfnGetPortPrincipalServices = PrincipalServices;
    pInfo->pfnGetPortSubServices = SubServices;
    pInfo->pfnGetToken = Token;
    pInfo->pfnGetLocalTimeOffset = APP_TIDES_s32GetLocalTimeOffset;
    pInfo->pfnSetLocalTimeOffset = APP_TIDES_vSetLocalTimeOffset;
    pInfo->pfnLocalDate = APP_TIDES_bLocalDate;
    // A day holds 5 tide events and 11 current events, the same caps that APP_TIDES_u32DailyEvents
    // applies.
    pInfo->pfnDailyTides = [](BPTABLE* pTable, S32 s32Code, U32 u32Date, T_NAV_INFO_EVENT asEvents[5]) {
        return DailyEvents<5>(pTable, s32Code, u32Date, FALSE, asEvents);
    };
    pInfo->pfnDailyCurrents = [](BPTABLE* pTable, S32 s32Code, U32 u32Date, T_NAV_INFO_EVENT asEvents[11]) {
        return DailyEvents<11>(pTable, s32Code, u32Date, TRUE, asEvents);
    };
}

void APP_PORTINFO_vInstallNavInfoServices(void)
{
    // Value-initialised, so every member not assigned below stays null.
    T_NAV_INFO_SERVICES info = {};
    info.pfnSetSiteFilters = BP_CHART_u32SetSiteFilters;
    info.pfnGetClosestPortCodes = BP_CHART_u32GetClosestPortCodes;
    info.pfnGetPortCoord = BP_CHART_u32GetPortCoord;
    info.pfnMakeURL = [](const char* psAccess, const char* psHost, S32 s32Device, const char* psPath) {
        return T_HTML_psMakeURL(psAccess, psHost, (HTML_DEVICE)s32Device, psPath);
    };
    info.pfnLoadURL = [](U32 u32BrowserId, const char* pURL, S32 s32Device, const char* pTitle, U32 u32Flags) {
        // Any non-zero flag word becomes TRUE.
        T_HTML_vLoadURL(u32BrowserId, pURL, (HTML_DEVICE)s32Device, pTitle, u32Flags != 0 ? TRUE : FALSE);
    };
    info.pfnGetImageInfo = [](const char* pcPath, S32* ps32Width, S32* ps32Height) -> BOOLEAN {
        ImageInfo ii = {};
        // A failed read or a non-positive size returns FALSE and leaves both outputs untouched.
        if (iitGetImageInfo(pcPath, &ii) != 0 || ii.width <= 0 || ii.height <= 0)
            return FALSE;
        *ps32Width = ii.width;
        *ps32Height = ii.height;
        return TRUE;
    };
    info.pfnReadImage = APP_IMAGERY_bReadImage;
    // The fill sets different members from those set here, so its place in this sequence changes
    // nothing.
    APP_PORTINFO_vFillNavInfoServices(&info);
    info.pfnGetTides = BP_CHART_bDayTides;
    info.pfnGetCurrents = BP_CHART_bDayCurrents;
    info.pfnDayArrowIcon = [](BOOLEAN bNext) { return bNext ? &next_arrow_icon : &previous_arrow_icon; };
    info.pfnGetPilotBookName = BP_CHART_u32GetPilotBookName;
    info.pfnGetPhotoObjectId = BP_CHART_u32GetPhotoObjectId;
    T_NAV_INFO_vSetServices(&info);
}

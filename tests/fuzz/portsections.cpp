// A port-services section of arbitrary bytes (with or without a leading
// chart-file or 58-byte header) through the directory set-up and every site
// reader, query, service and description walk. Every call must end with a
// status, no read may leave the file and no copy its buffer.
#include "card_folder.h"
#include "chart/u_chart_cache.h"
#include "portinfo/bp_desc.h"
#include "portinfo/bp_query.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The bytes as a file in a slot of the chart cache.
SINT Open(const uint8_t* data, size_t size)
{
    // The path is built once per process, under this target's fuzz root.
    static const std::string path = fuzzcard::Root("portsections") + "/section.bp2";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return -1;
    // An empty input skips the write and leaves an empty file.
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The cache is reinitialised before each open, so each input's file is opened into a fresh
    // cache.
    U_CHART_CACHE_vInit();
    const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_BP2);
    // The cache's no-slot value becomes -1, and the caller then returns without reading.
    return slot == U_CHART_CACHE_NO_SLOT ? -1 : (SINT)slot;
}

// Runs every per-site getter for one code. The statuses are mostly ignored: what is tested is that
// each call returns, whatever the code or the file holds.
void Site(BPTABLE* t, SLONG code)
{
    SITE_QUALIFIER q;
    UINT32 flag;
    char name[16];
    SLONG c[2], main = 0;
    SINT n = 0, pass = 0;
    bp_GetPortFlag(t, code, &flag);
    bp_GetSiteQualifier(t, code, &q);
    bp_GetPortName(t, code, name, sizeof name);
    bp_GetPortCoord(t, code, c);
    bp_GetPortIconCoord(t, code, c);
    bp_GetMainPort(t, code, &main);
    bp_GetPortNumItems(t, code, &n);
    bp_SelectSiteByType(t, code, &pass);
    PORTSERV nodes[20];
    // Up to 20 service nodes are filled. Principal and sub-services are read from the first node
    // only when this call reports neither an error nor a bad signature.
    const ERRORCODE e = bp_GetPortBPServices(t, code, nodes, 20);
    if (!BP_bIsError(e) && e != BP_BAD_SIGNATURE) {
        SLONG list[1 + 2 * 8];
        bp_GetPortPrincipalServices(&nodes[0], list, 8);
        bp_GetPortSubServices(&nodes[0], 0, 1, list, 8);
    }
    EXTERNALFILENAME_INFO f;
    // The first call (k == 0) starts the list and later calls continue it. The loop goes on only
    // while the list reports full, and it is capped at 20 rounds, so a file that always reports
    // full still ends.
    for (int k = 0; k < 20 && bp_GetExternFileName(t, code, k == 0, &f) == BP_LIST_FULL; k++) {
    }
    SERVICEDATA_INFO x;
    for (SINT s57 : {0, 215})
        for (int k = 0; k < 20 && bp_GetXF2ServiceData(t, code, s57, k == 0, &x) == BP_LIST_FULL; k++) {
        }
    BP_FIELD_WALK w;
    // The other-data walk is capped at 100 steps. It stops on an error, past the end, with no
    // data, or with no item map.
    for (int k = 0; k < 100; k++) {
        const ERRORCODE e = bp_GetOtherData(t, code, k == 0, &w);
        if (BP_bIsError(e) || e == BP_PAST_END || e == BP_NO_DATA || e == BP_NO_ITEM_MAP)
            break;
    }
    OTHERDATA o;
    bp_GetOtherDataByName(t, code, "Tel.", &o);
    for (U16 type : {BP_TAB_TIDE_STATIONS, BP_TAB_CURRENT_STATIONS}) {
        U16 item = 0;
        UINT32 off = 0;
        // Station tables whose item id does not resolve are skipped.
        if (bp_GetItemId(t, type, &item) != BP_OK)
            continue;
        bp_CheckPortDataService(t, code, item, &off);
        U16 h, len, word;
        // The data-offset read starts at position 3.
        UINT32 value, pos = 3;
        bp_GetPortServiceDataInfo(t, item, off, &h, &len, &word, &value);
        UCHAR bytes[16];
        // Reads into the buffer are limited to its 16 bytes.
        UC_BUFFER buf = {0, bytes};
        bp_GetPortServiceDataOffset(t, item, off, &pos, &buf, sizeof bytes);
    }
}

// Runs the table-wide searches with fixed positions, names, services and ids. The list holds 13
// values, and no call here asks for more than 12.
void Queries(BPTABLE* t)
{
    SLONG list[1 + 12];
    UINT32 range[2];
    bp_GetClosestPortCodes(t, 1050000, 6050000, list, 5);
    bp_SmartGetClosestPortCodes(t, -20030000, 0, list, 5);
    bp_GetPortCodesByService(t, 0, 0, 1, 3, list, 5);
    bp_SmartGetPortCodesByService(t, 0, 0, 0, 1, list, 5);
    bp_CheckSitesForService(t, 0, 2);
    bp_GetPortCodesByName(t, "har", 0, range, 1, list, 12);
    // An empty name is tried as well.
    bp_GetPortCodesByName(t, "", 1, range, 1, list, 12);
    WALKINFOTABLE walk = {};
    // The same walk state carries through each direction in turn, so the later calls continue from
    // where the earlier ones left off.
    for (SINT dir : {0, 2, 3, 1, 2})
        bp_GetSiteCodesByName(t, "a", 0, &walk, dir, list, 3);
    for (SINT dir : {0, 2, 3, 1, 2})
        bp_GetSiteCodesByNameIdx(t, dir, list, 3);
    bp_GetAllPortCodesByService(t, 0, 1, 3, list, 3);
    SLONG area[4] = {20000000, -16000000, -20000000, 16000000};
    // The first area is read in rounds while the list reports full, capped at 20; the second area
    // below is read in one call.
    for (int k = 0; k < 20 && bp_GetPortCodesByArea(t, area, k == 0, range, list, 3) == BP_LIST_FULL; k++) {
    }
    SLONG plain[4] = {0, 0, 2000000, 7000000};
    bp_GetPortCodesByArea(t, plain, 1, range, list, 12);
    // Secondary sites of main port 1 are read two at a time, with the same 20-round cap.
    for (int k = 0; k < 20 && bp_GetSecondaryPortCodesByMainPortCode(t, 1, range, k == 0, list, 2) == BP_LIST_FULL; k++) {
    }
    SLONG cat[1 + 2 * 8];
    bp_GetAllPrincipalServices(t, cat, 8);
    bp_GetAllSubServices(t, 0, 1, cat, 8);
    char token[12];
    bp_GetToken(t, 1, 1, token, sizeof token);
    bp_GetTokenStringById(t, 3, token, sizeof token);
    UCHAR img[8];
    BP_ICON icon = {0, 0, img, sizeof img};
    bp_GetIcon(t, 0, 1, &icon);
    bp_GetStandardIcon(t, 100, &icon);
    UC_BUFFER buf = {0, img};
    bp_GetCommonData(t, 1, &buf, sizeof img);
    bp_GetnCommonData(t, 2, 3, sizeof img, &buf);
    SLONG langs[64];
    bp_GetSupportedLanguage(t, langs, 8, 64);
    bp_GetSupportedGrphMode(t, langs, 8);
    SLONG count = 0;
    double range2 = 0;
    bp_GetPortsNumber(t, &count);
    bp_GetMaxIconsRange(t, &range2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SINT slot = Open(data, size);
    if (slot < 0)
        return 0;
    // An input of at least 8 bytes that starts with 58, 0 and has 0x53, 0x97 at bytes 4 and 5 is
    // read with status 1. Every other input is read with status 3.
    const bool format1 = size >= 8 && data[0] == 58 && data[1] == 0 && data[4] == 0x53 && data[5] == 0x97;
    BPTABLE t;
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, format1 ? 1 : 3, 0);
    const ERRORCODE e = bp_ReadBPTableAddr(&t, slot);
    // Stops on an error, a bad signature or a bad file header; any other status goes on to the
    // site walk.
    if (BP_bIsError(e) || e == BP_BAD_SIGNATURE || e == BP_BAD_FILE_HEADER)
        return 0;
    bp_SetLanguage(&t, 7);
    bp_SetGrphMode(&t, 1);
    bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr);
    // Site codes run from 0 to min(nrecords, 64) + 1, so codes past the last record are tried too.
    // For example, 10 records give codes 0 to 11.
    const SLONG n = t.SiteDataTab.nrecords < 64 ? t.SiteDataTab.nrecords : 64;
    for (SLONG c = 0; c <= n + 1; c++)
        Site(&t, c);
    Queries(&t);
    // The queries are run a second time with the port and secondary-site filters in place.
    bp_SetSiteFilters(&t, PORT, SECONDARY_SITES, nullptr);
    Queries(&t);
    return 0;
}

// portdump: a chart card's port-services section as plain text, read through
// the port-services readers over the chart cache.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chart/u_chart_cache.h"
#include "portinfo/bp_desc.h"
#include "portinfo/bp_query.h"
#include "tool_args.h"

namespace {

// Usage text printed by tool::Args; the ranges it states match the limits main passes to args.Int,
// and the nearest limit is pinned by the static_assert below.
const char kHelp[] = R"help(usage: portdump FILE [--address A] [--language L] [--nearest X Y M]... [--byname TEXT]...
                [--area X0 Y0 X1 Y1]...

Prints a chart card's port-services section, one item per line, read through
the port-services readers over the chart cache. FILE is a port-services file
(its directory at the start, or after a chart-file header), a chart file whose
section lies at --address, or a file that starts with the 58-byte port-services
header.

  --address A         the section's byte address in FILE (decimal, or 0x hex)
  --language L        the language of the texts, a language code of the file
                      (0 to 65535; default 1)
  --nearest X Y M     the M nearest sites (0 to 50) to X,Y (Mercator metres)
  --byname TEXT       the sites whose names start with TEXT
  --area X0 Y0 X1 Y1  the sites in the area (Mercator metres)

The last line is "status 0x...": the first error met, or 0x80000000.

Exit status: 0 read without error, 1 an error met or FILE unreadable, 2 usage.
)help";

// Fails the build if the reader's nearest limit changes, because the help text states the range 0
// to 50 as a literal.
static_assert(BP_MAX_NEAREST == 50, "--nearest's range in the help");

// Parsed command line. Each --nearest adds one {x, y, m} triple and each --area one {x0, y0, x1,
// y1} quadruple, and main runs them in the order given.
struct Options {
    const char* path = nullptr;
    // Separates an explicit --address 0 from no address at all; only this flag chooses format 2 in
    // main.
    bool addressGiven = false;
    U32 address = 0;
    // Passed to bp_SetLanguage after the table is read; 1 unless --language is given.
    SINT language = 1;
    std::vector<std::vector<S32>> nearest, areas;
    std::vector<std::string> names;
};

// Written only by Note and read at the end of main to build the final status line and exit code.
ERRORCODE g_first = BP_OK; // the first error met

// Errors, and a token number outside its table, count as failures of the dump.
ERRORCODE Note(ERRORCODE e)
{
    // Only the first failure is kept: once g_first is set, later failures leave it alone. The code
    // is returned unchanged, so Note can wrap a call inline.
    if ((BP_bIsError(e) || e == BP_NUMBER_OUT_OF_RANGE) && g_first == BP_OK)
        g_first = e;
    return e;
}

const char* QualifierName(SITE_QUALIFIER q)
{
    // Indexed by the qualifier value, so the entries line up with the enumeration by position.
    static const char* const names[] = {"VOID_QUALIFIER", "PORT",          "POINT_OF_INTEREST", "LAKE_POND",
                                        "TOWN",           "TIDE_STATION",  "CURRENT_STATION",   "HUT",
                                        "STARTING_POINT", "RESORT",        "PARK",              "GENERIC_SITE"};
    // A value outside 0..GENERIC_SITE prints "?" instead of reading past the table.
    return q >= 0 && q <= GENERIC_SITE ? names[q] : "?";
}

void PrintTable(U32 type, const INFOTABLE& t)
{
    // A zero begin address is treated as an absent table and prints nothing; type is the caller's
    // running number (main passes 2 to 17).
    if (t.BeginOfTabAddr != 0)
        std::printf("table %u begin=%u end=%u records=%d size=%d\n", type, t.BeginOfTabAddr, t.EndOfTabAddr,
                    (int)t.nrecords, (int)t.recordsize);
}

// Expects list[0] to hold the count and list[1..count] the codes, then prints e in hex; for
// example, {2, 7, 9} prints "what 7 9 (0x...)".
void PrintCodes(const char* what, const SLONG* list, ERRORCODE e)
{
    std::printf("%s", what);
    for (SLONG i = 1; i <= list[0]; i++)
        std::printf(" %d", (int)list[i]);
    std::printf(" (0x%08X)\n", e);
}

// Depth-first walk: siblings are followed through Brothers, and each node's Children are printed
// one level deeper, indented two spaces per level.
void Tree(BPTABLE* t, const PORTSERV* n, int depth)
{
    for (; n != nullptr; n = n->Brothers) {
        // Starts empty, so a failed token look-up still prints the node, with "" as its text.
        char token[88] = "";
        Note(bp_GetToken(t, n->ServType, n->ServCode, token, sizeof token));
        std::printf("%*sservice %d %d \"%s\"\n", 2 * depth, "", (int)n->ServType, (int)n->ServCode, token);
        Tree(t, n->Children, depth + 1);
    }
}

// Prints one field from the field walk. BP_NOT_LISTED and BP_NOT_APPLICABLE print a marker without
// reading the value. Otherwise the attribute type picks which member of AttribValue is read, and
// any other type prints as unsigned.
void Value(const OTHERDATA& o, ERRORCODE e)
{
    std::printf("field \"%s\" %d ", o.AttributeName, (int)o.AttributeType);
    if (e == BP_NOT_LISTED)
        std::printf("absent\n");
    else if (e == BP_NOT_APPLICABLE)
        std::printf("n/a\n");
    else if (o.AttributeType == ATTRIB_STRING)
        std::printf("\"%s\"\n", o.AttribValue.String);
    else if (o.AttributeType == ATTRIB_FLOAT)
        std::printf("%g\n", o.AttribValue.Float);
    else if (o.AttributeType == ATTRIB_INTEGER)
        std::printf("%d\n", (int)o.AttribValue.SignedInteger);
    else
        std::printf("%u\n", o.AttribValue.UnSignedInteger);
}

void Site(BPTABLE* t, SLONG code)
{
    SITE_QUALIFIER q = VOID_QUALIFIER;
    // A qualifier that fails as an error ends the site after a single "site N error" line; every
    // later reader is skipped.
    ERRORCODE e = Note(bp_GetSiteQualifier(t, code, &q));
    if (BP_bIsError(e)) {
        std::printf("site %d error 0x%08X\n", (int)code, e);
        return;
    }
    // Zero-filled so that a failed reader still leaves printable values.
    char name[64] = "";
    SLONG pos[2] = {0, 0}, icon[2] = {0, 0}, main = 0;
    SINT items = 0;
    Note(bp_GetPortName(t, code, name, sizeof name));
    Note(bp_GetPortCoord(t, code, pos));
    Note(bp_GetPortIconCoord(t, code, icon));
    // Kept so that a failed main-port look-up prints "-" instead of a number.
    const ERRORCODE m = Note(bp_GetMainPort(t, code, &main));
    Note(bp_GetPortNumItems(t, code, &items));
    std::string mainText = BP_bSucceeded(m) ? std::to_string(main) : "-";
    std::printf("site %d kind=%s name=\"%s\" x=%d y=%d icon=%d,%d main=%s items=%d\n", (int)code, QualifierName(q), name,
                (int)pos[0], (int)pos[1], (int)icon[0], (int)icon[1], mainText.c_str(), (int)items);
    // Room for 100 service nodes. nodes[0] is the root, and the walk starts at its Children; with
    // BP_LIST_CUT the part that fit is still printed.
    std::vector<PORTSERV> nodes(100);
    e = Note(bp_GetPortBPServices(t, code, nodes.data(), (SINT)nodes.size()));
    if (BP_bSucceeded(e) || e == BP_LIST_CUT)
        Tree(t, nodes[0].Children, 1);
    // For each station table, the item id and the site's data offset are looked up. Any non-OK
    // result, or a zero offset, skips that table without noting an error.
    for (U16 type : {BP_TAB_TIDE_STATIONS, BP_TAB_CURRENT_STATIONS}) {
        U16 item = 0;
        UINT32 offset = 0;
        if (bp_GetItemId(t, type, &item) != BP_OK || bp_CheckPortDataService(t, code, item, &offset) != BP_OK ||
            offset == 0)
            continue;
        U16 header = 0, length = 0, word = 0;
        UINT32 value = 0;
        e = Note(bp_GetPortServiceDataInfo(t, item, offset, &header, &length, &word, &value));
        if (e == BP_OK)
            std::printf("  data %u header=%u length=%u word=%u value=%u\n", type, header, length, word, value);
    }
    // Names come one per call: mode 1 starts the list and mode 0 continues it. BP_LIST_FULL prints
    // and goes on; BP_OK prints the last name and stops; any other code stops without printing.
    EXTERNALFILENAME_INFO f;
    for (e = Note(bp_GetExternFileName(t, code, 1, &f)); e == BP_OK || e == BP_LIST_FULL;
         e = Note(bp_GetExternFileName(t, code, 0, &f))) {
        std::printf("  file \"%s\"\n", f.ExtFileName);
        if (e == BP_OK)
            break;
    }
    SERVICEDATA_INFO x;
    // Same protocol as the file names: mode 1 on the first call, then 0, with each call printing
    // the entries it returned.
    for (SINT mode = 1;; mode = 0) {
        e = Note(bp_GetXF2ServiceData(t, code, 0, mode, &x));
        if (e != BP_OK && e != BP_LIST_FULL)
            break;
        for (U32 i = 0; i < x.ServiceData.uNoOfEntites; i++)
            std::printf("  xf2 %u %u \"%s\"\n", x.ServiceData.XF2Data[i].S57Code, x.ServiceData.XF2Data[i].UniqueID,
                        x.ServiceData.XF2Data[i].FileName);
        if (e == BP_OK)
            break;
    }
    BP_FIELD_WALK w;
    // w carries the walk's position between calls; first == 1 restarts it from the beginning.
    for (SINT first = 1; first < 1000; first++) { // bounded: a walk moves forward on every call
        // Counted lists can only be stepped over by a named look-up: the walk ends there.
        e = bp_GetOtherData(t, code, first == 1, &w);
        // BP_ERR_BAD_FIELD is left out of the dump's status.
        if (e != BP_ERR_BAD_FIELD)
            Note(e);
        if (BP_bIsError(e) || e == BP_PAST_END || e == BP_NO_ITEM_MAP || e == BP_NO_DATA)
            break;
        // Non-OK codes print their marker; an OK field prints only when it holds exactly one
        // value.
        if (e != BP_OK || w.Data.NoOfAttributeValues == 1)
            Value(w.Data, e);
        w.Data.NoOfAttributeValues = 0;
        // The BP_WALK_DONE handle marks the last field.
        if (w.FieldSection.uNextHandle == BP_WALK_DONE)
            break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    tool::Args args(argc, argv, kHelp);
    // Reads one coordinate over the whole signed 32-bit range.
    const auto metres = [&] { return (S32)args.Int(INT32_MIN, INT32_MAX); };
    while (args.More()) {
        if (args.Option("--address")) {
            o.addressGiven = true;
            o.address = (U32)args.Int(0, UINT32_MAX, nullptr, 0);
        } else if (args.Option("--language")) {
            o.language = (SINT)args.Int(0, 65535);
        } else if (args.Option("--nearest")) {
            const S32 x = metres(), y = metres();
            // The count is limited to 0..BP_MAX_NEAREST, the room of the shared result list in
            // main.
            o.nearest.push_back({x, y, (S32)args.Int(0, BP_MAX_NEAREST)});
        } else if (args.Option("--byname")) {
            o.names.push_back(args.Text());
        } else if (args.Option("--area")) {
            const S32 x0 = metres(), y0 = metres(), x1 = metres();
            o.areas.push_back({x0, y0, x1, metres()});
        } else if (!o.path) {
            o.path = args.Operand("FILE");
        } else {
            args.Refuse();
        }
    }
    args.Need(o.path, "FILE");
    // Usage errors stop here, before the chart cache is touched.
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("portdump", o.path))
        return 1;
    U_CHART_CACHE_vInit();
    // The cache slot is what bp_ReadBPTableAddr reads the section through.
    const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, o.path, CHART_FILETYPE_BP2);
    if (slot == U_CHART_CACHE_NO_SLOT) {
        std::fprintf(stderr, "portdump: cannot open %s\n", o.path);
        return 1;
    }
    // The format: an address names a chart file; the 58-byte header a format-1 file.
    UCHAR format = 3;
    // Format 2 whenever --address is given, without looking at the file; otherwise its first eight
    // bytes decide between 1 and 3.
    if (o.addressGiven) {
        format = 2;
    } else if (FILE* f = std::fopen(o.path, "rb")) {
        unsigned char h[8] = {};
        // A file shorter than eight bytes stays format 3; h[0] == 58 matches the 58-byte header
        // named in the help.
        if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0] == 58 && h[1] == 0 && h[4] == 0x53 && h[5] == 0x97)
            format = 1;
        std::fclose(f);
    }
    BPTABLE t;
    bp_ResetBPTable(&t);
    // The address is passed only for format 2; every other format gets 0.
    bp_SetBluePagesStatus(&t, format, o.addressGiven ? o.address : 0);
    ERRORCODE e = Note(bp_ReadBPTableAddr(&t, (SINT)slot));
    // A bad signature or bad header stops the dump here, and the final status reports it.
    if (!BP_bIsError(e) && e != BP_BAD_SIGNATURE && e != BP_BAD_FILE_HEADER) {
        std::printf("format %u base=%u\n", format, t.BPDirTab.BeginOfTabAddr);
        Note(bp_SetLanguage(&t, o.language));
        // Printed in this order with numbers 2 to 17.
        const INFOTABLE* tabs[] = {&t.LangTab,     &t.TokenTab,    &t.IconTab,        &t.IconDataTab,
                                   &t.GroupTab,    &t.ItemTab,     &t.GeoIndTab,      &t.NameIndTab,
                                   &t.SiteDataTab, &t.ItemToTableTab, &t.CommonDataTab, &t.TideStationDataTab,
                                   &t.CurrentStationDataTab, &t.Bp2Xf2DataTab, &t.ExternalFileNameDataTab,
                                   &t.FieldDescriptiveTab};
        for (U32 i = 0; i < sizeof tabs / sizeof tabs[0]; i++)
            PrintTable(i + 2, *tabs[i]);
        std::vector<SLONG> langs(1024);
        // The list is read as langs[0] languages, each a code followed by its name, one character
        // per SLONG, ended by 0. For example, {1, 5, 'E', 'N', 0} prints language 5 "EN".
        if (BP_bSucceeded(Note(bp_GetSupportedLanguage(&t, langs.data(), 50, (SINT)langs.size())))) {
            size_t k = 1;
            for (SLONG n = 0; n < langs[0]; n++) {
                std::string name;
                const SLONG code = langs[k++];
                // Bounded by the vector's size, so an unterminated name cannot run past the
                // buffer.
                while (k < langs.size() && langs[k] != 0)
                    name += (char)langs[k++];
                k++;
                std::printf("language %d \"%s\"\n", (int)code, name.c_str());
            }
        }
        // Filters set to every site of every kind; the site dumps and all queries run only if this
        // succeeds.
        if (BP_bSucceeded(Note(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr)))) {
            // Site codes run from 1 to the site table's record count.
            for (SLONG c = 1; c <= t.SiteDataTab.nrecords; c++)
                Site(&t, c);
            // Count plus room for BP_MAX_NEAREST pairs (101 entries), reused by every --nearest
            // query.
            std::vector<SLONG> list(1 + 2 * BP_MAX_NEAREST);
            for (const auto& n : o.nearest) {
                char what[96];
                std::snprintf(what, sizeof what, "nearest %d %d %d:", n[0], n[1], n[2]);
                PrintCodes(what, list.data(),
                           Note(bp_GetClosestPortCodes(&t, n[0], n[1], list.data(), n[2] < 0 ? 0 : n[2])));
            }
            for (const std::string& s : o.names) {
                UINT32 range[2];
                std::string what = "byname \"" + s + "\":";
                std::vector<SLONG> names(1 + 100);
                PrintCodes(what.c_str(), names.data(),
                           Note(bp_GetPortCodesByName(&t, s.c_str(), 0, range, 1, names.data(), 100)));
            }
            for (const auto& a : o.areas) {
                SLONG area[4] = {a[0], a[1], a[2], a[3]};
                UINT32 range[2];
                std::vector<SLONG> codes(1 + 100);
                char what[96];
                std::snprintf(what, sizeof what, "area %d %d %d %d:", a[0], a[1], a[2], a[3]);
                PrintCodes(what, codes.data(), Note(bp_GetPortCodesByArea(&t, area, 1, range, codes.data(), 100)));
            }
        }
    }
    // The first noted failure wins; without one, the table read's code is used.
    const ERRORCODE last = g_first != BP_OK ? g_first : e;
    const bool failed = BP_bIsError(last) || last == BP_BAD_SIGNATURE || last == BP_BAD_FILE_HEADER ||
                        last == BP_NUMBER_OUT_OF_RANGE;
    // The status line shows BP_OK unless the run failed.
    std::printf("status 0x%08X\n", failed ? last : BP_OK);
    if (failed)
        std::fprintf(stderr, "portdump: %s: status 0x%08X\n", o.path, last);
    return failed ? 1 : 0;
}

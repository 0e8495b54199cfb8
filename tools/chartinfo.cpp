// chartinfo: what the information screen says about a place of a chart card,
// read through the chart engine's object search and object texts.
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_zoom.h"
#include "chartinfo_fill.h"
#include "chartinfo_press.h"
#include "tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The exit statuses listed here are the ones main returns: Fail and the load checks give 1, and
// the skipped counts kept in the map context give 2.
const char kHelp[] = R"help(usage: chartinfo FILE LAT,LON RADIUS_NM LANGUAGE [--metres] [--depth-unit D] [--map I] [--zoom P]
       chartinfo --fill ROOT LAT,LON [--cursor] [--language N] [--source auto|card|lake|basemap]
                 [--scale S] [--ppm N] [--time T] [--png OUT.png]

The first form: the objects of the chart card file FILE found round a position
(points within RADIUS_NM nautical miles, 0 to 100; areas holding it; lines
within the radius) and the sentence of each, one line per object text:

  point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Red lateral buoy ...

listing the objects of the text (a master and its slaves) with the layer of the
first, its distance, then the sentence. LAT,LON in degrees (-90 to 90, -180 to
180). LANGUAGE 0 English, 1 French, 2 Spanish, 3 German, 4 Italian, any other
(up to 255) English; the card's names are read in the matching card language
when it has it (a name it lacks there comes from the card's first language).

  --metres        the position is X,Y in the card's Mercator metres
  --depth-unit D  1 metres (the default), 2 feet, 3 fathoms
  --map I         map I (0 to 63) of the card, which must hold the position
                  (default: the finest map holding it)
  --zoom P        the view's zoom power (0 to 31; default: the map's own scale,
                  one card unit a pixel)

Attribute values the engine cannot read are left out of the sentences and
counted on stderr.

The second form, --fill: the information screen's whole fill as INFO runs it in
the unit, headless on a device-root tree ROOT (the card of slot 0 under
ROOT/mnt/mmc0, the base map's file set in $TARROW_CWD, else ROOT/app), at
LAT,LON in degrees. It prints the title and the rows of the list, or the
entries of the base-map object list:

  title Chart Info
  row 3 indent=0 left=PORT:  right=Harbour Alpha
  pos 49.998490 -0.997989 icon=object
  text Name: Buoy 7

  --cursor        the chart cursor is active at the position (else it is the boat's)
  --language N    the unit's language number (0 to 255)
  --source S      the chart source: auto (the default), card, lake or basemap
  --scale S       the chart scale ("SNCS", 0 to 31; default 17)
  --ppm N         the base map's pixels per 2^20 map metres ("ICPM", 1 to
                  100000000; default 80000)
  --time T        the clock of the tide events, seconds since 1970 (default now)
  --png OUT.png   also the panel as the screen draws it (800 x 480)

Times are in UTC on the 24-hour clock, dates day.month.year, depths in metres,
speeds in knots, headings true. The unit's log goes to stderr.

Exit status: 0 every object said whole (--fill: the screen filled); 2 attribute
values or feature records were skipped (the sentences printed all the same); 1
nothing could be said (no map holds the position, a file that cannot be read,
an engine error) or a bad command line.
)help";

// The one card id the port serves: Take refuses any context whose ChartId differs, and the map
// context, chart config and resource context are all given this id.
constexpr SINT kChartId = 0;
constexpr SINT kMaxMaps = 64;

// The whole card file, filled by LoadFile before the port is installed; the port functions index
// it by a context's Address, so it must not change while the engine reads.
std::vector<uint8_t> g_bytes;

// Hands out n bytes at the context's Address and moves Address past them, so consecutive reads
// walk the file. The bound is summed in 64 bits so that an Address near 2^32 plus n cannot wrap
// round and pass it: Address 0xFFFFFFFE with n 4 gives 0x100000002, beyond any file, not 2. On any
// refusal *p and Address stay as they were.
ERRORCODE Take(CHARTCONTEXT2* c, uint32_t n, const uint8_t** p)
{
    if (c->ChartId != kChartId)
        return CH2_STATUS_CARD_REMOVED;
    if ((uint64_t)c->Address + n > g_bytes.size())
        return CH2_STATUS_BEYOND_FILE;
    *p = g_bytes.data() + c->Address;
    c->Address += n;
    return CH2_STATUS_SUCCESS;
}

// On a failed read *v is set to 0, so the caller never gets an unset value.
ERRORCODE PortByte(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 1, &p);
    *v = e == CH2_STATUS_SUCCESS ? p[0] : 0;
    return e;
}

// Little-endian, low byte first: bytes 0x34 0x12 give 0x1234.
ERRORCODE PortWord(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 2, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT)(p[0] | p[1] << 8) : 0;
    return e;
}

// Four bytes little-endian; each byte is widened to UINT32 before its shift, so the shift of the
// top byte by 24 is done unsigned.
ERRORCODE PortLong(CHARTCONTEXT2* c, UINT32* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 4, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24 : 0;
    return e;
}

// A negative count is refused before the cast to uint32_t, where -1 would become 4294967295; a
// count of 0 succeeds, copying nothing, and leaves Address where it was.
ERRORCODE PortBlock(UCHAR* buf, SINT n, CHARTCONTEXT2* c)
{
    if (n < 0)
        return CH2_STATUS_BAD_RECORD;
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, (uint32_t)n, &p);
    if (e == CH2_STATUS_SUCCESS && n > 0)
        std::memcpy(buf, p, (size_t)n);
    return e;
}

// Returns false for a path that is not a regular file, one that cannot be opened, or a read error;
// the port is installed only after the whole file is in g_bytes.
bool LoadFile(const char* path)
{
    // A folder opens for reading here and then reads as nothing.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    // Reads in 64 KiB chunks until fread gives 0, which is both end of file and error; ferror then
    // tells the two apart.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        g_bytes.insert(g_bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    // Static, so the table stays valid after the return for as long as the engine may use the
    // pointer.
    static const CH2_PORT port = {PortByte, PortWord, PortLong, PortBlock};
    ch2_SetPort(&port);
    return true;
}

// Reports on stderr and returns exit status 1; an e of 0 means there is no engine status to print.
int Fail(const char* what, ERRORCODE e = 0)
{
    if (e)
        std::fprintf(stderr, "chartinfo: %s: status 0x%X\n", what, (unsigned)e);
    else
        std::fprintf(stderr, "chartinfo: %s\n", what);
    return 1;
}

// Edges count as inside. When right is less than left the map crosses the ±180° seam, and x is
// held at or right of left or at or left of right: left 19000000 and right -19000000 hold x
// 19500000 and x -19500000 but not 0.
bool Holds(const MAPHEADER2& h, POINT p)
{
    const bool x = h.slRightInMercatorMeters >= h.slLeftInMercatorMeters
                       ? p.x >= h.slLeftInMercatorMeters && p.x <= h.slRightInMercatorMeters
                       : p.x >= h.slLeftInMercatorMeters || p.x <= h.slRightInMercatorMeters;
    return x && p.y >= h.slBottomInMercatorMeters && p.y <= h.slTopInMercatorMeters;
}

// The finest usable map holding the position, or -1.
int ChooseMap(const MAPDIRECTORY2& dir, POINT p)
{
    int best = -1;
    for (int i = 0; i < dir.iNumOfMaps; i++) {
        const MAPHEADER2& h = dir.sMapHeader[i];
        if (!ch2_IsMapUsable(&h) || !Holds(h, p))
            continue;
        // Finest means the largest slResolutionX; on a tie the earlier map is kept, since the
        // comparison is strict.
        if (best < 0 || h.slResolutionX > dir.sMapHeader[best].slResolutionX)
            best = i;
    }
    return best;
}

// The map context as the chart task sets it up for a view centred on the position,
// at zoom power p.
ERRORCODE SetUpMap(MAPCONTEXT2* m, const MAPHEADER2& h, POINT centre, SINT power)
{
    // Zeroed first, then given the chart id that Take checks on every read made through this
    // context.
    std::memset(m, 0, sizeof *m);
    m->sRecordContext.sChartContext.ChartId = kChartId;
    // The steps run in the order header, zoom, map view, chart view; the zoom is reckoned for a
    // 1024 x 768 view, the size also set in sVideoSize at the end.
    ch2_ClearMapHeader(m);
    CH2_TRY(ch2_SetMapHeader(m, &h));
    ch2_ClearMapZoom(m);
    ch2_ClearMapView(m);
    ch2_ClearChartView(m);
    CH2_TRY(ch2_CalcMapZoom(m, power, 1024, 768));
    POINT px{};
    // The centre is turned into pixels at the zoom just set, and the map view is then placed round
    // that pixel.
    ERRORCODE e = ch2_MeterToPixel(m, &centre, &px);
    if (CH2_bIsError(e))
        return e;
    BOOL centred = FALSE;
    CH2_TRY(ch2_CalcMapView(m, &px, 0, &centred));
    CH2_TRY(ch2_CalcChartView(m));
    m->sVideoSize = {1024, 768};
    // The layer count's status is the result, so a failure there reaches main as a set-up error.
    return ch2_CountLayers(m);
}

const char* CardLanguage(SINT language)
{
    static const char* const codes[] = {"EN", "FR", "ES", "DE", "IT"};
    return codes[xp_LanguageFromNumber(language)];
}

// Joins the S-57 code texts of an entry's members with '+', as in BOYLAT+LIGHTS; a code with no
// text shows as undef, and an entry with no members as a single '-'.
std::string Members(const chartinfo::Entry& e)
{
    std::string s;
    for (const chartinfo::Member& m : e.members) {
        if (!s.empty())
            s += "+";
        const char* a = ch2_GetS57CodeTextPointer(m.type);
        s += a && *a ? a : "undef";
    }
    return s.empty() ? "-" : s;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp, tool::kFailed);
    // The --fill form is recognised only as the first argument and takes over the whole command
    // line; otherwise the operands come in the order FILE, LAT,LON, RADIUS_NM, LANGUAGE, with
    // options allowed anywhere among them.
    if (std::strcmp(args.Peek(), "--fill") == 0)
        return ChartInfoFill(args);
    const char* path = nullptr;
    const char* position = nullptr;
    double a = 0, b = 0, radius = 0;
    SINT language = 0;
    bool metres = false;
    SINT depthUnit = XP_DEPTH_METRES;
    // -1 means no --map was given: ChooseMap picks one once the directory is loaded.
    int mapIndex = -1;
    // -1 means no --zoom was given: SetUpMap then gets CH2_MAX_OVZ.
    SINT power = -1;
    int operands = 0;
    while (args.More()) {
        if (args.Option("--metres")) {
            metres = true;
        } else if (args.Option("--depth-unit")) {
            depthUnit = (SINT)args.Int(XP_DEPTH_METRES, XP_DEPTH_FATHOMS);
        } else if (args.Option("--map")) {
            mapIndex = (int)args.Int(0, kMaxMaps - 1);
        } else if (args.Option("--zoom")) {
            power = (SINT)args.Int(0, 31);
        } else if (operands == 0) {
            path = args.Operand("FILE");
            operands++;
        } else if (operands == 1) {
            // Degrees or, with --metres (which may come later), metres: checked below.
            position = args.Peek();
            // Read with the whole 32-bit range, since degrees or metres is known only after every
            // option; position keeps the raw text for the degree check's message.
            args.Pair(&a, &b, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, "LAT,LON");
            operands++;
        } else if (operands == 2) {
            radius = args.Real(0, 100, "RADIUS_NM");
            operands++;
        } else if (operands == 3) {
            language = (SINT)args.Int(0, 255, "LANGUAGE");
            operands++;
        } else {
            args.Refuse();
        }
    }
    const char* const operandNames[] = {"FILE", "LAT,LON", "RADIUS_NM", "LANGUAGE"};
    if (operands < 4)
        args.Missing(operandNames[operands]);
    // Only degrees are range-checked here; a metre pair already fits a SINT through the bounds
    // given to Pair.
    if (!metres && (a < -90 || a > 90 || b < -180 || b > 180))
        args.Bad(position, "degrees, LAT -90 to 90 and LON -180 to 180", "LAT,LON");
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("chartinfo", path))
        return 1;
    if (!LoadFile(path)) {
        std::fprintf(stderr, "chartinfo: cannot read %s\n", path);
        return 1;
    }

    POINT at{};
    if (metres) {
        at = POINT{(SINT)a, (SINT)b};
    } else {
        POSITION pos{a, b};
        // Degrees become Mercator metres, the unit of the map headers that Holds compares against.
        if (nv_DegrToMeter(&pos, &at) != NV_OK)
            return Fail("position outside the chart world");
    }

    // Static, so the 64 headers are off the stack; the directory is told its capacity is kMaxMaps.
    static MAPHEADER2 headers[kMaxMaps];
    MAPDIRECTORY2 dir{0, kMaxMaps, headers};
    ch2_ClearMapDirectory(&dir);
    CHARTCONFIG2 chart{kChartId, FALSE, 2};
    ERRORCODE e = ch2_LoadMapDirectory(&chart, &dir, nullptr);
    if (CH2_bIsError(e))
        return Fail("map directory", e);
    if (mapIndex < 0)
        mapIndex = ChooseMap(dir, at);
    if (mapIndex < 0)
        return Fail("no map holds the position");
    // A map given by --map is checked in full here; a map chosen by ChooseMap has already met the
    // same tests.
    if (mapIndex >= dir.iNumOfMaps || !ch2_IsMapUsable(&headers[mapIndex]) || !Holds(headers[mapIndex], at))
        return Fail("that map does not hold the position");
    static MAPCONTEXT2 map;
    // Without a power: the map's own scale, where a card unit is a view pixel.
    e = SetUpMap(&map, headers[mapIndex], at, power < 0 ? CH2_MAX_OVZ : power);
    if (CH2_bIsError(e))
        return Fail("map set-up", e);

    // The card's names in the language of the texts when the card has it.
    static RESOURCECONTEXT2 resource;
    std::memset(&resource, 0, sizeof resource);
    resource.iChartDeviceId = kChartId;
    UINT32 languages = 0;
    RESOURCECONTEXT2* names = nullptr;
    if (ch2_LoadLanguageDirectory(kChartId, &resource, &languages) == CH2_STATUS_SUCCESS) {
        const char* code = CardLanguage(language);
        // A language the card lacks falls back to the card's first language, index 0.
        if (ch2_SelectLanguage(&resource, code) != CH2_STATUS_SUCCESS)
            resource.usCurrentlySelectedLanguage = 0;
        // The resource is passed on only when its text table loads; otherwise names stays null and
        // xp_Init gets null for all three.
        if (!CH2_bIsError(ch2_LoadTextResourceTable(&resource)))
            names = &resource;
    }

    // Several hundred kilobytes: off the stack.
    auto list = std::make_unique<XP_OBJSLIST_CONTEXT>();
    // Press requires xp_Init first; the one resource fills all three name slots.
    xp_Init(language, names, names, names, depthUnit);
    std::vector<chartinfo::Entry> entries;
    // Press walks points, then areas, then lines, and after each kind's walk appends one entry for
    // each descriptor line of the list.
    e = chartinfo::Press(&map, list.get(), at, radius, &entries);
    if (CH2_bIsError(e))
        return Fail("search", e);
    // The library's texts are ISO 8859-1, as the screen fonts take them; a terminal wants UTF-8.
    const auto utf8 = [](const std::string& in) {
        std::string out;
        for (unsigned char c : in) {
            if (c < 0x80) {
                out += (char)c;
            } else {
                out += (char)(0xC0 | (c >> 6));
                out += (char)(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    for (const chartinfo::Entry& entry : entries) {
        // An entry with no members prints the layer of code 0 and a distance of 0.
        const SINT type = entry.members.empty() ? 0 : entry.members[0].type;
        const double d = entry.members.empty() ? 0 : entry.members[0].distance;
        std::printf("%s layer=%u %s distance=%.3f NM: %s\n", chartinfo::KindName(entry.kind),
                    (unsigned)xp_GetLayerCodeFromS57Code(type), Members(entry).c_str(), d, utf8(entry.text).c_str());
    }
    // Finding nothing is not an error: the status stays 0, and stderr names the map and zoom level
    // searched.
    if (entries.empty())
        std::fprintf(stderr, "chartinfo: no chart object within %g NM (map %d, zoom level %d)\n", radius, mapIndex,
                     (int)map.sChartView.iZoomLevel);
    // Any skipped count makes the exit status 2 even though every sentence has already been
    // printed.
    const CH2_SKIPPED& skipped = map.sSkipped;
    if (skipped.ulFeatureRecords > 0 || skipped.ulAttributes > 0) {
        // The search walks the layers once per kind and batch: a record is counted each time.
        std::fprintf(stderr,
                     "chartinfo: left out %u unreadable attribute value%s; the search passed over feature records "
                     "not holding together %u time%s\n",
                     (unsigned)skipped.ulAttributes, skipped.ulAttributes == 1 ? "" : "s",
                     (unsigned)skipped.ulFeatureRecords, skipped.ulFeatureRecords == 1 ? "" : "s");
        return 2;
    }
    return 0;
}

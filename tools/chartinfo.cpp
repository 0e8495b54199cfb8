// chartinfo: what the information screen says about a place of a chart card: the
// objects found round a position (points within the radius, areas holding it, lines
// within the radius) and the sentence of each, in one of the five languages.
//
//   chartinfo FILE LAT,LON RADIUS_NM LANGUAGE [--metres] [--depth-unit D] [--map I] [--zoom P]
//
// LANGUAGE 0 English (also any other number), 1 French, 2 Spanish, 3 German,
// 4 Italian; the card's names are read in the matching card language when it has it
// (a name it lacks there comes from the card's first language).
// With --metres the position is X,Y in the card's Mercator metres. D: 1 metres (the
// default), 2 feet, 3 fathoms. The map is the finest holding the position unless
// --map says (it must hold the position too). The view is the map's own scale, one
// card unit a pixel, unless --zoom gives the power. One line per object text:
//
//   point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Red lateral buoy ...
//
// listing the objects of the text (a master and its slaves) with the layer of the
// first, its distance, then the sentence. Attribute values the engine cannot read are
// left out of the sentences and counted on stderr.
//
// With --fill, the information screen's whole fill as INFO runs it in the unit,
// headless on a device-root tree (the card of slot 0 under ROOT/mnt/mmc0, the
// base map's file set in $TARROW_CWD, else ROOT/app):
//
//   chartinfo --fill ROOT LAT,LON [--cursor] [--language N] [--source auto|card|lake|basemap]
//             [--scale S] [--ppm N] [--time T] [--png OUT.png]
//
// --cursor: the chart cursor is active at the position (else it is the boat's);
// LANGUAGE the unit's language number; --scale the chart scale ("SNCS", 17), --ppm
// the base map's pixels per 2^20 map metres ("ICPM", 80000), --time the clock
// (seconds since 1970, now by default) of the tide events; times are in UTC on the
// 24-hour clock, dates day.month.year, depths in metres, speeds in knots, headings
// true. It prints the title and
// the rows of the list, or the entries of the base-map object list:
//
//   title Chart Info
//   row 3 indent=0 left=PORT:  right=Harbour Alpha
//   pos 49.998490 -0.997989 icon=object
//   text Name: Buoy 7
//
// and with --png the panel as the screen draws it (800 x 480). The unit's log goes
// to stderr. Exit status 0, or 1 with a message.
//
// Exit status 0 when every object was said whole; 2 when attribute values or feature
// records were skipped (the sentences printed all the same); 1 with a message when
// nothing could be said (no map holds the position, a file that cannot be read, an
// engine error).
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_zoom.h"
#include "chartinfo_fill.h"
#include "chartinfo_press.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr SINT kChartId = 0;
constexpr SINT kMaxMaps = 64;

std::vector<uint8_t> g_bytes;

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

ERRORCODE PortByte(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 1, &p);
    *v = e == CH2_STATUS_SUCCESS ? p[0] : 0;
    return e;
}

ERRORCODE PortWord(CHARTCONTEXT2* c, UINT* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 2, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT)(p[0] | p[1] << 8) : 0;
    return e;
}

ERRORCODE PortLong(CHARTCONTEXT2* c, UINT32* v)
{
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, 4, &p);
    *v = e == CH2_STATUS_SUCCESS ? (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24 : 0;
    return e;
}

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
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        g_bytes.insert(g_bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    static const CH2_PORT port = {PortByte, PortWord, PortLong, PortBlock};
    ch2_SetPort(&port);
    return true;
}

int Fail(const char* what, ERRORCODE e = 0)
{
    if (e)
        std::fprintf(stderr, "chartinfo: %s: status 0x%X\n", what, (unsigned)e);
    else
        std::fprintf(stderr, "chartinfo: %s\n", what);
    return 1;
}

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
        if (best < 0 || h.slResolutionX > dir.sMapHeader[best].slResolutionX)
            best = i;
    }
    return best;
}

// The map context as the chart task sets it up for a view centred on the position,
// at zoom power p.
ERRORCODE SetUpMap(MAPCONTEXT2* m, const MAPHEADER2& h, POINT centre, SINT power)
{
    std::memset(m, 0, sizeof *m);
    m->sRecordContext.sChartContext.ChartId = kChartId;
    ch2_ClearMapHeader(m);
    CH2_TRY(ch2_SetMapHeader(m, &h));
    ch2_ClearMapZoom(m);
    ch2_ClearMapView(m);
    ch2_ClearChartView(m);
    CH2_TRY(ch2_CalcMapZoom(m, power, 1024, 768));
    POINT px{};
    ERRORCODE e = ch2_MeterToPixel(m, &centre, &px);
    if (CH2_bIsError(e))
        return e;
    BOOL centred = FALSE;
    CH2_TRY(ch2_CalcMapView(m, &px, 0, &centred));
    CH2_TRY(ch2_CalcChartView(m));
    m->sVideoSize = {1024, 768};
    return ch2_CountLayers(m);
}

const char* CardLanguage(SINT language)
{
    static const char* const codes[] = {"EN", "FR", "ES", "DE", "IT"};
    return codes[xp_LanguageFromNumber(language)];
}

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
    if (argc > 1 && std::strcmp(argv[1], "--fill") == 0)
        return ChartInfoFill(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: chartinfo FILE LAT,LON RADIUS_NM LANGUAGE [--metres] [--depth-unit D] [--map I] "
                             "[--zoom P]\n");
        return 1;
    }
    const char* path = argv[1];
    double a = 0, b = 0;
    if (std::sscanf(argv[2], "%lf,%lf", &a, &b) != 2)
        return Fail("position is LAT,LON");
    const double radius = std::atof(argv[3]);
    const SINT language = std::atoi(argv[4]);
    bool metres = false;
    SINT depthUnit = XP_DEPTH_METRES;
    int mapIndex = -1;
    SINT power = -1;
    for (int i = 5; i < argc; i++) {
        const std::string o = argv[i];
        if (o == "--metres")
            metres = true;
        else if (o == "--depth-unit" && i + 1 < argc)
            depthUnit = std::atoi(argv[++i]);
        else if (o == "--map" && i + 1 < argc)
            mapIndex = std::atoi(argv[++i]);
        else if (o == "--zoom" && i + 1 < argc)
            power = std::atoi(argv[++i]);
        else
            return Fail("unknown option");
    }
    if (!LoadFile(path)) {
        std::fprintf(stderr, "chartinfo: cannot read %s\n", path);
        return 1;
    }

    POINT at{};
    if (metres) {
        at = POINT{(SINT)a, (SINT)b};
    } else {
        POSITION pos{a, b};
        if (nv_DegrToMeter(&pos, &at) != NV_OK)
            return Fail("position outside the chart world");
    }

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
        if (ch2_SelectLanguage(&resource, code) != CH2_STATUS_SUCCESS)
            resource.usCurrentlySelectedLanguage = 0;
        if (!CH2_bIsError(ch2_LoadTextResourceTable(&resource)))
            names = &resource;
    }

    // Several hundred kilobytes: off the stack.
    auto list = std::make_unique<XP_OBJSLIST_CONTEXT>();
    xp_Init(language, names, names, names, depthUnit);
    std::vector<chartinfo::Entry> entries;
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
        const SINT type = entry.members.empty() ? 0 : entry.members[0].type;
        const double d = entry.members.empty() ? 0 : entry.members[0].distance;
        std::printf("%s layer=%u %s distance=%.3f NM: %s\n", chartinfo::KindName(entry.kind),
                    (unsigned)xp_GetLayerCodeFromS57Code(type), Members(entry).c_str(), d, utf8(entry.text).c_str());
    }
    if (entries.empty())
        std::fprintf(stderr, "chartinfo: no chart object within %g NM (map %d, zoom level %d)\n", radius, mapIndex,
                     (int)map.sChartView.iZoomLevel);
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

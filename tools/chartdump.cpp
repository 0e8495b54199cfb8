// chartdump: a chart card file as plain text, read through the chart engine so
// that what it prints is what the unit would see.
#include "chart/u_chart_cache.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_types.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/ch2_zoom.h"
#include "tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char kHelp[] = R"help(usage: chartdump FILE [--map I] [--zoom P] [--degrees LAT,LON] [--no-features] [--no-texts] [--cache]

Prints the chart card file FILE as plain text, one item per line: the top-level
record chain, the maps, and per map its layers (limits in tenths as stored) and
features with their attributes, then the texts of every language (in UTF-8),
then the block statistics of the reads.

  --map I            map I (0 to 255) of the card only (default: every map)
  --zoom P           also the features' decoded coordinate runs in image pixels
                     at zoom power P (0 to 31; the view is 2^P map pixels a card
                     unit, capped at the map's coarsest)
  --degrees LAT,LON  a degrees -> pixels -> degrees round trip of that place
                     (LAT -90 to 90, LON -180 to 180)
  --no-features      the layers without their features
  --no-texts         no texts
  --cache            the reads go through the unit's chart cache (16 KiB
                     blocks); by default they are counted over the file's bytes

An attribute value the engine cannot read prints as "(unreadable ...)" and the
dump goes on; a feature record that does not hold together is passed over. Both
are counted on a "skipped" line before the statistics.

Exit status: 0 everything printed; 2 an engine error ended the dump ("error
0x...." last, the status in hexadecimal on stderr) or something was skipped (the
counts on stderr); 1 a bad command line or a file that cannot be read.
)help";

// Stays 0 for the file port. LoadFile replaces it with the cache slot. Take answers CARD_REMOVED
// for any other id.
SINT kChartId = 0; // the file port's id, or the cache slot with --cache
// 1 << 14 gives 16384-byte blocks.
constexpr uint32_t kBlockShift = 14; // the block size of the unit's chart cache

// ---- A port over the file's bytes, counting 16 KiB blocks as the unit's cache would ----

struct FilePort {
    // Holds the whole file, filled only by LoadFile; with --cache it still supplies the size that
    // main prints.
    std::vector<uint8_t> bytes;
    // Holds one flag per block, sized (size >> 14) + 1 so that a final partial block, or an empty
    // file, still has an entry.
    std::vector<bool> loaded;
    uint32_t lastBlock = 0xFFFFFFFFu;
    // `reads` counts calls into the port. `hits` and `misses` count blocks, so one read that
    // straddles blocks adds to them more than once.
    unsigned long reads = 0, hits = 0, misses = 0;
};

FilePort g_port;

// The end is checked in 64 bits so that Address + n cannot wrap. The caller gets a pointer into
// `bytes`, and Address moves past the n bytes. Example: Address 16380 with n 8 gives first 0 and
// last 16387 >> 14 = 1, so two blocks are counted.
ERRORCODE Take(CHARTCONTEXT2* c, uint32_t n, const uint8_t** p)
{
    g_port.reads++;
    if (c->ChartId != kChartId)
        return CH2_STATUS_CARD_REMOVED;
    if ((uint64_t)c->Address + n > g_port.bytes.size())
        return CH2_STATUS_BEYOND_FILE;
    // Every block the read touches counts once: a hit when it was read before.
    uint32_t first = c->Address >> kBlockShift;
    // For n 0, last equals first, and the `&& n` test skips the loop. A zero-length read counts as
    // a read, touches no block and succeeds.
    uint32_t last = n ? (uint32_t)(((uint64_t)c->Address + n - 1) >> kBlockShift) : first;
    for (uint32_t b = first; b <= last && n; b++) {
        if (b == g_port.lastBlock || g_port.loaded[b]) {
            g_port.hits++;
        } else {
            g_port.misses++;
            g_port.loaded[b] = true;
        }
        g_port.lastBlock = b;
    }
    *p = g_port.bytes.data() + c->Address;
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
    // A negative length is refused before the cast, which would otherwise turn it into a length of
    // about 4 GiB.
    if (n < 0)
        return CH2_STATUS_BAD_RECORD;
    const uint8_t* p = nullptr;
    ERRORCODE e = Take(c, (uint32_t)n, &p);
    // For zero bytes there is nothing to copy.
    if (e == CH2_STATUS_SUCCESS && n > 0)
        std::memcpy(buf, p, (size_t)n);
    return e;
}

// Through the unit's own block cache: reads counted here, blocks loaded counted there.
ERRORCODE CacheByte(CHARTCONTEXT2* c, UINT* v)
{
    // Only calls are counted here. Finish later takes misses from the cache's block loads and
    // treats the remaining reads as hits.
    g_port.reads++;
    return U_CHART_CACHE_eReadByte(c, v);
}
ERRORCODE CacheWord(CHARTCONTEXT2* c, UINT* v)
{
    g_port.reads++;
    return U_CHART_CACHE_eReadWord(c, v);
}
ERRORCODE CacheLong(CHARTCONTEXT2* c, UINT32* v)
{
    g_port.reads++;
    return U_CHART_CACHE_eReadLong(c, v);
}
ERRORCODE CacheBlock(UCHAR* buf, SINT n, CHARTCONTEXT2* c)
{
    g_port.reads++;
    return U_CHART_CACHE_eReadBlock(buf, n, c);
}
// Set only by LoadFile when --cache is given. It makes Finish take its statistics from the cache.
bool g_useCache = false;

bool IsRegularFile(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// With cache, the file is opened through a cache slot and the cache port is installed before the
// bytes are read. The bytes are still read either way, for the printed size. The file port is
// installed only without cache. Returns false for a file that is not regular, no free slot, a
// failed open or a read error.
bool LoadFile(const char* path, bool cache)
{
    // A folder opens for reading here and then reads as nothing.
    if (!IsRegularFile(path))
        return false;
    if (cache) {
        U_CHART_CACHE_vInit();
        U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path, CHART_FILETYPE_NV2);
        if (slot == U_CHART_CACHE_NO_SLOT)
            return false;
        kChartId = (SINT)slot;
        g_useCache = true;
        static const CH2_PORT port = {CacheByte, CacheWord, CacheLong, CacheBlock};
        ch2_SetPort(&port);
    }
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    // Reads 64 KiB chunks until fread returns 0. ferror then tells a read error apart from the end
    // of the file.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        g_port.bytes.insert(g_port.bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    // Sized only after reading, once the final length is known.
    g_port.loaded.assign((g_port.bytes.size() >> kBlockShift) + 1, false);
    if (!cache) {
        static const CH2_PORT port = {PortByte, PortWord, PortLong, PortBlock};
        ch2_SetPort(&port);
    }
    return true;
}

// ---- Options ----

struct Options {
    const char* path = nullptr;
    // -1 dumps every map; main sets 0 to 255 from --map.
    int map = -1; // all
    bool zoomGiven = false;
    int zoom = 0;
    bool degreesGiven = false;
    double lat = 0, lon = 0;
    bool features = true;
    bool texts = true;
    bool cache = false;
};

// What the walks of every map dumped so far passed over.
CH2_SKIPPED g_skipped{0, 0};

// Called after every map, even when its walk failed, so that counts up to the failure are kept.
void AddSkipped(const MAPCONTEXT2& m)
{
    g_skipped.ulFeatureRecords += m.sSkipped.ulFeatureRecords;
    g_skipped.ulAttributes += m.sSkipped.ulAttributes;
}

// The end of the dump: what was skipped, the statistics, then the exit status.
int Finish(ERRORCODE e, const char* what)
{
    // Any skipped record or attribute makes the exit status 2, even when the engine reported no
    // error.
    const bool skipped = g_skipped.ulFeatureRecords > 0 || g_skipped.ulAttributes > 0;
    if (skipped)
        std::printf("skipped feature-records=%u attributes=%u\n", (unsigned)g_skipped.ulFeatureRecords,
                    (unsigned)g_skipped.ulAttributes);
    if (g_useCache) {
        U_CHART_CACHE_STATS st{};
        U_CHART_CACHE_vGetStats(&st);
        g_port.misses = st.u32Loads;
        // Hits are floored at zero. Example: 500 reads with 40 loads give hits 460 and misses 40.
        g_port.hits = g_port.reads > st.u32Loads ? g_port.reads - st.u32Loads : 0;
    }
    std::printf("cache reads=%lu hits=%lu misses=%lu\n", g_port.reads, g_port.hits, g_port.misses);
    if (skipped)
        std::fprintf(stderr, "chartdump: skipped %u feature record%s not holding together and %u unreadable "
                             "attribute value%s\n",
                     (unsigned)g_skipped.ulFeatureRecords, g_skipped.ulFeatureRecords == 1 ? "" : "s",
                     (unsigned)g_skipped.ulAttributes, g_skipped.ulAttributes == 1 ? "" : "s");
    // An engine error takes precedence. The status is 2 either way, but only an error prints the
    // "error" line.
    if (CH2_bIsError(e)) {
        std::printf("error 0x%X %s\n", (unsigned)e, what);
        std::fprintf(stderr, "chartdump: %s: status 0x%X\n", what, (unsigned)e);
        return 2;
    }
    return skipped ? 2 : 0;
}

// Top-level chain from address 0, links followed, a bounded walk.
ERRORCODE DumpChain()
{
    RECORDCONTEXT2 r;
    // The chain starts at address 0 of the card.
    SetRecordContext(&r, kChartId, 0);
    CH2_LOOPGUARD guard;
    ch2_InitLoopGuard(&guard);
    // The walk is capped at 100000 records and then ends with BAD_RECORD, so a chain that never
    // ends cannot loop forever.
    for (int n = 0; n < 100000; n++) {
        // Captured before GetRecordTypeAndLength moves the context past the header.
        UINT32 at = r.sChartContext.Address;
        SINT type = 0;
        ERRORCODE e = GetRecordTypeAndLength(&r, &type);
        if (CH2_bIsError(e))
            return e;
        std::printf("record %d address=%u length=%u%s\n", (int)type, (unsigned)at, (unsigned)r.ulRecordLength,
                    IsRecordValid(&r) ? "" : " deleted");
        // A link record holds a 32-bit target after its header. END_OF_CHAIN ends the walk with
        // success. Each other target passes the loop guard before the jump, so a cycle of links is
        // caught.
        if (type == CH2_RECORD_LINK) {
            UINT32 target = 0;
            e = ch2_ReadLong(&r.sChartContext, &target);
            if (CH2_bIsError(e))
                return e;
            if (target == CH2_END_OF_CHAIN)
                return CH2_STATUS_SUCCESS;
            e = ch2_LoopGuardStep(&guard, target);
            if (CH2_bIsError(e))
                return e;
            SetRecordPointer(&r, target);
        } else {
            // A next address that is not past the current one would revisit the same records, so
            // it is refused.
            if (r.ulNextRecordAddress <= at)
                return CH2_STATUS_BAD_RECORD;
            NextRecord(&r);
        }
    }
    return CH2_STATUS_BAD_RECORD;
}

// UTF-8 of a copied text: 8-bit texts as Latin-1, 16-bit ones as UTF-16 low byte first.
// Control characters and broken surrogates print as '?'.
std::string Printable(const char* p, unsigned n, bool wide)
{
    std::string out;
    // Control characters and lone surrogate code units become '?'. Each code point is then written
    // as 1 to 4 UTF-8 bytes according to its range. Example: 0xE9 becomes C3 A9.
    auto put = [&](unsigned c) {
        if (c < 0x20 || (c >= 0xD800 && c < 0xE000))
            c = '?';
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | c >> 18);
            out += (char)(0x80 | (c >> 12 & 0x3F));
            out += (char)(0x80 | (c >> 6 & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    };
    if (!wide) {
        for (unsigned i = 0; i < n; i++)
            put((uint8_t)p[i]);
        return out;
    }
    // Bytes are taken in pairs, so an odd final byte is dropped.
    for (unsigned i = 0; i + 1 < n; i += 2) {
        unsigned c = (uint8_t)p[i] | (unsigned)(uint8_t)p[i + 1] << 8;
        // A high unit followed by a low unit is combined into one code point. Example: D83D then
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high unit with no low unit after
        // it stays in range and prints as '?'.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            const unsigned low = (uint8_t)p[i + 2] | (unsigned)(uint8_t)p[i + 3] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        put(c);
    }
    return out;
}

// Text n of the resource context in UTF-8, read in the width of the language it came
// from (a text the selected language lacks comes from the card's first one); false
// when there is none.
bool ResourceText(UINT n, RESOURCECONTEXT2* r, std::string* out, ERRORCODE* pStatus = nullptr)
{
    // The buffer is static and shared by every call. `len` goes in as its capacity and comes back
    // as the text's length.
    static char buf[1024];
    UINT16 len = sizeof buf;
    UINT16 from = 0;
    const ERRORCODE e = ch2_GetResourceTextAndLanguage(n, r, buf, &len, &from);
    if (pStatus)
        *pStatus = e;
    // A language index past the list counts as no text, so sLanglist is never indexed beyond
    // CH2_MAX_LANGUAGES.
    if (e != CH2_STATUS_SUCCESS || from >= CH2_MAX_LANGUAGES)
        return false;
    *out = Printable(buf, len, r->sLanguageDirectory.sLanglist[from].ucUnicodeIndicator == 1);
    return true;
}

// English names of text attributes (the first language when the card has no English).
RESOURCECONTEXT2 g_names;
bool g_namesLoaded = false;

// If the directory or the table fails to load, g_namesLoaded stays false and text attributes print
// only their ids. If "EN" cannot be selected, language 0 is used.
void LoadNames()
{
    std::memset(&g_names, 0, sizeof g_names);
    g_names.iChartDeviceId = kChartId;
    UINT32 count = 0;
    if (ch2_LoadLanguageDirectory(kChartId, &g_names, &count) != CH2_STATUS_SUCCESS)
        return;
    // Two characters, not NUL-terminated.
    const char en[2] = {'E', 'N'};
    if (ch2_SetLanguage(en, &g_names) != CH2_STATUS_SUCCESS)
        g_names.usCurrentlySelectedLanguage = 0;
    g_namesLoaded = !CH2_bIsError(ch2_LoadTextResourceTable(&g_names));
}


const char* Acronym(SINT type)
{
    const char* a = ch2_GetS57CodeTextPointer(type);
    // A null or empty acronym prints as "undef".
    return a && *a ? a : "undef";
}

void PrintAttribute(const ATTRIBUTEINFO2& a, ERRORCODE e)
{
    const char* name = ch2_GetAttributeCodeTextPointer(a.usAttributeCode);
    std::printf("attr %s=", name ? name : "?");
    // For either of these two statuses a placeholder is printed instead of the value, whatever the
    // attribute's type.
    if (e == 0x10008119u || e == 0x1000811Au) {
        std::printf("%s\n", e == 0x10008119u ? "(not available)" : "(unknown)");
        return;
    }
    const auto& v = a.uAttributeValue;
    switch (a.ucAttributeType) {
    case 1: std::printf("%u\n", (unsigned)v.ucEnum); break;
    case 2:
        // At most 256 list entries are printed, whatever iNoInList says.
        for (SINT i = 0; i < v.sList.iNoInList && i < 256; i++)
            std::printf("%s%u", i ? "," : "", (unsigned)v.sList.ucAttributeListValue[i]);
        std::printf("\n");
        break;
    case 3: std::printf("%lu\n", (unsigned long)v.ulUnsignedInteger); break;
    case 4: std::printf("%g\n", (double)v.fFloat); break;
    case 5: std::printf("%ld\n", (long)v.slSignedInteger); break;
    case 6: std::printf("%lu\n", (unsigned long)v.ulUnsignedInteger); break;
    case 7: {
        int n = v.sString.iNoOfCharsInString;
        // The count is clamped to 0..255: -3 becomes 0 and 300 becomes 255.
        n = n < 0 ? 0 : n > 255 ? 255 : n;
        std::printf("%s\n", Printable(v.sString.cString, (unsigned)n, false).c_str());
        break;
    }
    case 8: {
        std::printf("text %lu", (unsigned long)v.ulResourceId);
        std::string text;
        // The text is looked up only when LoadNames succeeded; otherwise just the id is printed.
        if (g_namesLoaded && ResourceText(v.ulResourceId, &g_names, &text))
            std::printf(" \"%s\"", text.c_str());
        std::printf("\n");
        break;
    }
    case 9: std::printf("display %d\n", (int)v.sDisplayControl.iNoInDisplayControl); break;
    default: std::printf("?\n"); break;
    }
}

ERRORCODE DumpRuns(MAPCONTEXT2* m, LAYERCONTEXT2* l, FEATURECONTEXT2* f)
{
    // The contexts are static. `v` is cleared once per feature, and each ch2_GetVector call
    // refills `d` with x, y pairs of the feature's next stretch.
    static VECTORCONTEXT2 v;
    static MAPDATA2 d;
    std::memset(&v, 0, sizeof v);
    for (int guard = 0; guard < 1000000; guard++) {
        d.iCount = 0;
        // A call that does not continue a full buffer starts a new run.
        bool fresh = l->usCurrentState != LAYERSTATE_BUFFER_FULL2;
        ERRORCODE e = ch2_GetVector(m, l, f, &v, &d);
        if (CH2_bIsError(e))
            return e;
        if (fresh && d.iCount > 0)
            std::printf("run%s\n", v.bIsHiddenLine ? " hidden" : "");
        // A continued buffer repeats the last point first.
        for (SINT i = fresh ? 0 : 2; i + 1 < d.iCount; i += 2)
            std::printf("point %d %d\n", (int)d.iBuf[i], (int)d.iBuf[i + 1]);
        // Stops at the end of the record, or when a successful call returned no points outside the
        // buffer-returned state. Otherwise the loop goes on, up to a million calls, after which
        // the result is BAD_RECORD.
        if (l->usCurrentState == LAYERSTATE_ENDOF_RECORD2 || (d.iCount == 0 && e == CH2_STATUS_SUCCESS &&
                                                              l->usCurrentState != LAYERSTATE_BUFFER_RETURNED2))
            return CH2_STATUS_SUCCESS;
    }
    return CH2_STATUS_BAD_RECORD;
}

ERRORCODE DumpFeatures(MAPCONTEXT2* m, LAYERCONTEXT2* l, bool runs)
{
    static FEATURECONTEXT2 f;
    // Cleared once per layer, so the feature walk starts afresh for each layer.
    std::memset(&f, 0, sizeof f);
    for (long n = 0;; n++) {
        ERRORCODE e = ch2_GetFeature(m, l, &f, 0);
        if (e == CH2_STATUS_END_OF_FEATURES)
            return CH2_STATUS_SUCCESS;
        // A status that is neither success nor an error ends the layer quietly as success.
        if (e != CH2_STATUS_SUCCESS)
            return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS;
        const FEATUREINFO2& i = f.sFeatureRecordInfo;
        int kind = f.usRecordTypeOfFeature;
        // The point kinds, POINT through SOUNDINGS, print their stored coordinates; every other
        // kind prints its lower-left corner in pixels.
        bool point = kind >= CH2_RECORD_POINT && kind <= CH2_RECORD_SOUNDINGS;
        long x = point ? (long)i.lLongitudeCoordinates : (long)f.iLowerLeftLonInPixels;
        long y = point ? (long)i.lLatitudeCoordinates : (long)f.iLowerLeftLatInPixels;
        std::printf("feature %d %s x=%ld y=%ld zoom=%d-%d", kind, Acronym(i.ucS57Type), x, y, (int)i.cMinZoomLevel,
                    (int)i.cMaxZoomLevel);
        if (kind == CH2_RECORD_SOUNDING || kind == CH2_RECORD_SOUNDINGS)
            std::printf(" value=%g", (double)i.fValue);
        if (i.bGroupFlag)
            std::printf(" group");
        std::printf("\n");
        static ATTRIBUTEINFO2 a;
        for (int k = 0; k < 64; k++) {
            // TRUE on the first call starts the walk from the first attribute. At most 64
            // attributes are taken per feature.
            ERRORCODE ea = ch2_GetAttribute(m, &f, &a, k == 0 ? TRUE : FALSE);
            // Either of these two statuses ends this feature's attribute walk without an error.
            if (ea == 0x10008118u || ea == 0x10008116u)
                break;
            if (ch2_IsUnreadableAttribute(ea)) {
                // Skipped (and counted by the engine); the feature keeps the rest.
                const SINT code = ch2_AttributeAtPositionForS57(i.ucS57Type, (UINT)f.slCurrentAttributePosition);
                const char* name = code ? ch2_GetAttributeCodeTextPointer(code) : nullptr;
                std::printf("attr %s=(unreadable: position %d, status 0x%X)\n", name ? name : "?",
                            (int)f.slCurrentAttributePosition, (unsigned)ea);
                continue;
            }
            if (CH2_bIsError(ea))
                return ea;
            PrintAttribute(a, ea);
        }
        // Runs are dumped only with --zoom, and never for point kinds or relations.
        if (runs && !point && kind != CH2_RECORD_RELATION) {
            e = DumpRuns(m, l, &f);
            if (CH2_bIsError(e))
                return e;
        }
    }
}


ERRORCODE DumpMapWith(const MAPHEADER2& h, const Options& o, MAPCONTEXT2& m)
{
    std::printf("map %d left=%ld bottom=%ld right=%ld top=%ld resx=%ld resy=%ld maxscale=%d%s\n", (int)h.iMapId,
                (long)h.slLeftInMercatorMeters, (long)h.slBottomInMercatorMeters, (long)h.slRightInMercatorMeters,
                (long)h.slTopInMercatorMeters, (long)(h.slResolutionX >> CH2_MAX_OVZ),
                (long)(h.slResolutionY >> CH2_MAX_OVZ), (int)h.iMaxScale, ch2_IsMapUsable(&h) ? "" : " unusable");
    // An unusable map is printed with " unusable" and passed over as a success.
    if (!ch2_IsMapUsable(&h))
        return CH2_STATUS_SUCCESS;
    ch2_ClearMapHeader(&m);
    ch2_SetMapHeader(&m, &h);
    ch2_ClearMapZoom(&m);
    ch2_ClearMapView(&m);
    ch2_ClearChartView(&m);
    // Without --zoom the map's own iMaxScale is used. The zoom is computed for a 1024 x 768
    // screen.
    int power = o.zoomGiven ? o.zoom : h.iMaxScale;
    ERRORCODE e = ch2_CalcMapZoom(&m, power, 1024, 768);
    if (CH2_bIsError(e))
        return e;
    // The whole map is the view, so no group or feature is filtered out.
    m.sMapView.sPointScreenOrg = POINT{0, 0};
    m.sMapView.sPointLeftBottom = POINT{0, 0};
    m.sMapView.sPointRightTop = POINT{(S32)h.slResolutionX, (S32)h.slResolutionY};
    m.sMapView.sLeftBottomInMM = POINT{(S32)h.slLeftInMercatorMeters, (S32)h.slBottomInMercatorMeters};
    m.sMapView.sRightTopInMM = POINT{(S32)h.slRightInMercatorMeters, (S32)h.slTopInMercatorMeters};
    m.sMapView.fRange = m.sMapZoom.fEle * h.fMinField * 0.00026993904776301513;
    // Called only after the map view has been filled in, because it is computed from that view.
    e = ch2_CalcChartView(&m);
    if (CH2_bIsError(e))
        return e;
    m.sVideoSize.iWidth = 1024;
    m.sVideoSize.iHeight = 768;
    if (o.degreesGiven) {
        POSITION pos{};
        pos.lat = o.lat;
        pos.lon = o.lon;
        POINT px{0, 0};
        POSITION back{};
        ERRORCODE e1 = ch2_DegrToPixel(&m, &pos, &px);
        // The reverse conversion runs only if the forward one succeeded. The printed status is the
        // forward error or the reverse result.
        ERRORCODE e2 = CH2_bIsError(e1) ? e1 : ch2_PixelToDegr(&m, &px, &back);
        std::printf("convert lat=%.6f lon=%.6f pixel=%d,%d back lat=%.6f lon=%.6f status=0x%X\n", o.lat, o.lon,
                    (int)px.x, (int)px.y, back.lat, back.lon, (unsigned)e2);
    }
    // Layers are counted before ch2_GetLayer walks them.
    e = ch2_CountLayers(&m);
    if (CH2_bIsError(e))
        return e;
    static LAYERCONTEXT2 l;
    std::memset(&l, 0, sizeof l);
    for (int n = 0; n < 100000; n++) {
        // Passing 1 on the first call starts from the first layer. NO_MORE_LAYERS is the normal
        // end, and after 100000 layers the result is BAD_RECORD.
        e = ch2_GetLayer(&m, &l, n == 0 ? 1 : 0);
        if (e == CH2_STATUS_NO_MORE_LAYERS)
            return CH2_STATUS_SUCCESS;
        if (CH2_bIsError(e))
            return e;
        const MAPLAYER2& li = l.sLayerInformation;
        const char* name = ch2_GetLayerTextDescription(li.ucLayerCode);
        std::printf("layer %d %s lower=%ld upper=%ld unit=%d\n", (int)li.ucLayerCode, name && *name ? name : "-",
                    (long)li.slLimitLower, (long)li.slLimitUpper, (int)l.ucUnitOfMeasure);
        if (o.features) {
            e = DumpFeatures(&m, &l, o.zoomGiven);
            if (CH2_bIsError(e))
                return e;
        }
    }
    return CH2_STATUS_BAD_RECORD;
    (void)o;
    return CH2_STATUS_SUCCESS;
}

// One map with a fresh map context; what its walks skipped is added up.
ERRORCODE DumpMap(const MAPHEADER2& h, const Options& o)
{
    // The context is static and zeroed per map. AddSkipped runs even when the map's dump fails.
    static MAPCONTEXT2 m;
    std::memset(&m, 0, sizeof m);
    const ERRORCODE e = DumpMapWith(h, o, m);
    AddSkipped(m);
    return e;
}

ERRORCODE DumpTexts()
{
    static RESOURCECONTEXT2 r;
    std::memset(&r, 0, sizeof r);
    r.iChartDeviceId = kChartId;
    UINT32 count = 0;
    ERRORCODE e = ch2_LoadLanguageDirectory(kChartId, &r, &count);
    // A card with no language directory has no texts, which is not an error.
    if (e == CH2_STATUS_NO_LANGUAGE_DIRECTORY)
        return CH2_STATUS_SUCCESS;
    if (CH2_bIsError(e))
        return e;
    // At most 10 languages are dumped.
    for (SINT i = 0; i < r.sLanguageDirectory.iNumOfLanguages && i < 10; i++) {
        const LANGUAGEDIRECTORYITEM2& item = r.sLanguageDirectory.sLanglist[i];
        std::printf("language %c%c unicode=%d\n", item.cLanguage[0], item.cLanguage[1], (int)item.ucUnicodeIndicator);
        // The language is selected by index before its text table is loaded.
        r.usCurrentlySelectedLanguage = (UINT16)i;
        e = ch2_LoadTextResourceTable(&r);
        if (CH2_bIsError(e))
            return e;
        for (SINT b = 0; b < r.sTextResourceTable.iNumOfEntries; b++) {
            // Every id in each table range from min to max is tried. Ids without a text are passed
            // over, but any error status ends the dump.
            for (UINT n = r.sTextResourceTable.usMinId[b]; n <= r.sTextResourceTable.usMaxId[b]; n++) {
                std::string text;
                const bool found = ResourceText(n, &r, &text, &e);
                if (CH2_bIsError(e))
                    return e;
                if (found)
                    std::printf("text %u %c%c %s\n", (unsigned)n, item.cLanguage[0], item.cLanguage[1], text.c_str());
            }
        }
    }
    return CH2_STATUS_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    tool::Args args(argc, argv, kHelp, tool::kFailed);
    while (args.More()) {
        if (args.Option("--map")) {
            o.map = (int)args.Int(0, 255);
        } else if (args.Option("--zoom")) {
            o.zoomGiven = true;
            o.zoom = (int)args.Int(0, 31);
        } else if (args.Option("--degrees")) {
            args.Pair(&o.lat, &o.lon, -90, 90, -180, 180);
            o.degreesGiven = true;
        } else if (args.Option("--no-features")) {
            o.features = false;
        } else if (args.Option("--no-texts")) {
            o.texts = false;
        } else if (args.Option("--cache")) {
            o.cache = true;
        } else if (!o.path) {
            o.path = args.Operand("FILE");
        } else {
            args.Refuse();
        }
    }
    args.Need(o.path, "FILE");
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("chartdump", o.path))
        return 1;
    if (!LoadFile(o.path, o.cache)) {
        std::fprintf(stderr, "chartdump: cannot read %s\n", o.path);
        return 1;
    }
    std::printf("chart %s size=%zu\n", o.path, g_port.bytes.size());
    // A status that is neither success nor an error prints "no" and the dump goes on.
    ERRORCODE e = ch2_ChartPresence(kChartId);
    if (CH2_bIsError(e))
        return Finish(e, "presence");
    std::printf("presence %s\n", e == CH2_STATUS_SUCCESS ? "yes" : "no");
    e = DumpChain();
    if (CH2_bIsError(e))
        return Finish(e, "record chain");

    // Loaded before the maps so that text attributes can show their English names.
    LoadNames();
    CHARTCONFIG2 chart{};
    chart.iChartId = kChartId;
    SINT count = 0;
    e = ch2_GetMapDirectoryCount(&chart, &count);
    if (CH2_bIsError(e))
        return Finish(e, "map directory");
    if (count > 0) {
        // `headers` owns the array that `dir` points into, and it lives through the load and the
        // map loop.
        std::vector<MAPHEADER2> headers((size_t)count);
        MAPDIRECTORY2 dir{};
        dir.iMaxMaps = count;
        dir.sMapHeader = headers.data();
        ch2_ClearMapDirectory(&dir);
        SINT loaded = 0;
        e = ch2_LoadMapDirectory(&chart, &dir, &loaded);
        if (CH2_bIsError(e))
            return Finish(e, "map directory");
        for (SINT i = 0; i < dir.iNumOfMaps; i++) {
            // --map selects by directory index, not by iMapId.
            if (o.map >= 0 && o.map != i)
                continue;
            e = DumpMap(headers[(size_t)i], o);
            if (CH2_bIsError(e))
                return Finish(e, "map");
        }
    }
    if (o.texts) {
        e = DumpTexts();
        if (CH2_bIsError(e))
            return Finish(e, "texts");
    }
    return Finish(CH2_STATUS_SUCCESS, "");
}

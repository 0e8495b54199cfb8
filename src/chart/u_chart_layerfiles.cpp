// Layer folder files of lake-chart cards: setup prefix, metadata, code tables.
#include "chart/u_chart_layerfiles.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/l_log.h"
#include "platform/u_file.h"

namespace {

// The size of the setup.bin record, checked against SETUPDATA below.
constexpr size_t kSetupSize = 24;
// Bytes of the metadata file before entry 1, passed over unread.
constexpr size_t kMetaHead = 16;
// Bytes of each entry that are kept. The buffer is one byte longer so the text always ends in a
// NUL.
constexpr size_t kEntryBuf = 128;
// Entries 1..19 are read in order, and the nine numbers follow the last of them.
constexpr int kLastTextEntry = 19;

// Laid out as on the card: two 4-byte integers, then the prefix at offset 8. Only the prefix's
// first two bytes are used.
struct SETUPDATA {
    S32 iUTMZone;
    S32 iMaxDepthLayer;
    char cMapPrefix[4];
    char cCardName[12];
};
static_assert(sizeof(SETUPDATA) == kSetupSize, "setup record is 24 bytes");

using Row = std::pair<std::string, std::string>;

void Family(std::vector<Row>& t, const char* code, const char* shown, int first, int last)
{
    // ("BT", "Bottom Hardness", 1, 3) appends BT1 → "Bottom Hardness (1)" through BT3 → "Bottom
    // Hardness (3)".
    for (int i = first; i <= last; ++i)
        t.emplace_back(std::string(code) + std::to_string(i), std::string(shown) + " (" + std::to_string(i) + ")");
}

// The 191 rows: code and the text shown for it, first match wins.
const std::vector<Row>& LayerNames()
{
    // Built once, on the first call, as a function-local static. The texts returned by
    // U_CHART_GENERIC_pcFindLayerDescriptor point into it and stay valid for the life of the
    // program.
    static const std::vector<Row> t = [] {
        std::vector<Row> v;
        v.emplace_back("2D", "2D Map");
        v.emplace_back("3D", "3D Map");
        v.emplace_back("Dwv", "Depthweave");
        Family(v, "Dwv", "Depthweave", 1, 3);
        v.emplace_back("AER", "Aerial");
        Family(v, "AER", "Aerial", 1940, 2050);
        v.emplace_back("AUX", "Aux");
        Family(v, "AUX", "Aux", 1, 3);
        v.emplace_back("ATV TRAIL", "ATV Trails");
        v.emplace_back("BT", "Bottom Hardness");
        Family(v, "BT", "Bottom Hardness", 1, 3);
        v.emplace_back("COMPOSITION", "Bottom Composition");
        v.emplace_back("CT", "Custom");
        Family(v, "CT", "Custom", 1, 3);
        Family(v, "CUST", "Custom", 1, 20);
        v.emplace_back("PELORNIMAGE", "PQ Image");
        v.emplace_back("FISH LOCATIONS", "Fishing Spots");
        v.emplace_back("HARDNESS", "Bottom Hardness");
        Family(v, "HIGHRES", "High-res", 1, 10);
        v.emplace_back("HIST TOPO", "Historical Topographic");
        v.emplace_back("IMG", "Image");
        Family(v, "IMG", "Image", 1, 3);
        v.emplace_back("NOAA", "NOAA");
        v.emplace_back("REGS", "Fishing Regulations");
        v.emplace_back("SHADED", "2D Shaded Relief");
        v.emplace_back("SHORE IMAGE", "Shoreline Images");
        v.emplace_back("LQ", "LQ Mosaic");
        Family(v, "LQ", "LQ Mosaic", 1, 3);
        v.emplace_back("LATHRAIMAGE", "LQ Mosaic");
        v.emplace_back("SNOW TRAIL", "Snowmobile Trails");
        Family(v, "TEMP", "Water Temperature", 1, 3);
        v.emplace_back("TOPO", "Topographic");
        v.emplace_back("TREES", "Flooded Timber");
        Family(v, "VEGETATION", "Vegetation", 1, 5);
        v.emplace_back("WATER CURRENT", "Currents");
        return v;
    }();
    return t;
}

struct BRMPriorityItem {
    const char* cLayerType;
    U32 u32Priority;
};
// Each base code sits one below its numbered forms. For example, "BT" is 6 and "BT1".."BT3" are 7.
constexpr BRMPriorityItem BRMPriorityList[24] = {
    {"AUX", 10}, {"AUX1", 11}, {"AUX2", 11}, {"AUX3", 11}, {"Dwv", 2},  {"Dwv1", 3},  {"Dwv2", 3},  {"Dwv3", 3},
    {"BT", 6},   {"BT1", 7},   {"BT2", 7},   {"BT3", 7},   {"CT", 12},  {"CT1", 13},  {"CT2", 13},  {"CT3", 13},
    {"IMG", 8},  {"IMG1", 9},  {"IMG2", 9},  {"IMG3", 9},  {"LQ", 4},   {"LQ1", 5},   {"LQ2", 5},   {"LQ3", 5},
};
// Returned for any code not in the table, and for a null code.
constexpr U32 kUnknownPriority = 10000;

// At most n - 1 bytes of src, terminated.
void Cut(char* dst, size_t n, const char* src)
{
    // strnlen reads at most n - 1 bytes, so src need not be terminated within that span. With n 20
    // and a 30-byte text, 19 bytes and a NUL are copied.
    const size_t len = strnlen(src, n - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

// Copies a text into a field, cut to fit.
template <size_t N> void Put(char (&field)[N], const char* text) { Cut(field, N, text); }

// The metadata file being read: entries checked against the file's size.
class MetaReader {
public:
    // The size is measured once. A failed ftell gives 0, so every later bounded read fails. The
    // file is then wound back to its start.
    explicit MetaReader(FILE* f) : m_f(f)
    {
        fseek(f, 0, SEEK_END);
        const long size = ftell(f);
        m_size = size < 0 ? 0 : size;
        fseek(f, 0, SEEK_SET);
    }
    bool Skip(long n)
    {
        const long pos = ftell(m_f);
        // Moving to exactly the end of the file is allowed. A negative count or one past the end
        // refuses without moving.
        return n >= 0 && pos >= 0 && pos + n <= m_size && fseek(m_f, n, SEEK_CUR) == 0;
    }
    // Entry n's data: what fits the 128-byte buffer is kept (NUL-terminated),
    // the rest skipped. *pLen gets the stated length. False past the file's
    // end or for a negative length.
    bool Entry(int n, char (&buf)[kEntryBuf + 1], long* pLen)
    {
        U32 header = 0;
        memset(buf, 0, sizeof buf);
        if (fread(&header, 4, 1, m_f) != 1)
            return false;
        // The 4-byte header is read in host byte order and taken as signed, minus n × 65536. For
        // entry 3, a header of 0x00030010 gives 196624 − 196608 = 16 bytes.
        const long len = (long)(S32)header - (long)n * 65536L;
        *pLen = len;
        if (len < 0)
            return false;
        const long pos = ftell(m_f);
        if (pos < 0 || pos + len > m_size)
            return false;
        // A 200-byte entry keeps 128 bytes and skips 72. The zeroed buffer terminates shorter
        // data.
        const size_t keep = (size_t)len < kEntryBuf ? (size_t)len : kEntryBuf;
        if (keep > 0 && fread(buf, 1, keep, m_f) != keep)
            return false;
        return Skip(len - (long)keep);
    }
    template <typename T> bool Value(T* out)
    {
        // Each number is preceded by 4 bytes that are skipped, and is then read raw in host
        // layout.
        return Skip(4) && fread(out, sizeof(T), 1, m_f) == 1;
    }

private:
    FILE* m_f;
    long m_size = 0;
};

// These entries fail the read when their length is zero.
bool Required(int n) { return n == 2 || n == 3 || n == 4 || n == 7 || n == 8; }

void VersionText(const char* data, long len, char* out, size_t outSize)
{
    // An empty entry gives "1.5". "V23" gives "2.3". "V0", or text not starting with "V" and a
    // number, gives "1.0".
    if (len == 0) {
        snprintf(out, outSize, "1.5");
        return;
    }
    int n = 0;
    const int got = sscanf(data, "V%d", &n);
    log_me("[%d]%s: s32n(%d), %s", __LINE__, "U_CHART_GENERIC_bReadMetaData", got, data);
    if (got == 1)
        log_me("[%d]%s: version %s(%d)", __LINE__, "U_CHART_GENERIC_bReadMetaData", data, n);
    if (got == 1 && n > 0)
        snprintf(out, outSize, "%.1f", n / 10.0);
    else
        snprintf(out, outSize, "1.0");
}

// The nine values are four U32 fields, one discarded U32, longitude, latitude, and two discarded
// U32. The U32 fields are written as they are read, but the coordinates only once all nine are
// read.
bool ReadNumbers(MetaReader& m, LAYERITEM* r)
{
    U32 unused = 0;
    double lon = 0, lat = 0;
    if (!m.Value(&r->u32GroupID) || !m.Value(&r->u32GroupDisplayType) || !m.Value(&r->s32Priority) ||
        !m.Value(&r->u32Acres) || !m.Value(&unused) || !m.Value(&lon) || !m.Value(&lat) || !m.Value(&unused) ||
        !m.Value(&unused))
        return false;
    r->dLon = lon;
    r->dLat = lat;
    return true;
}

} // namespace

const char* U_CHART_GENERIC_pGetPrefix(const char* pFile)
{
    // Kept per task: the chart task and the navigation task both read cards.
    thread_local char prefix[3];
    // At most 24 bytes are used. A missing file or a null name returns null.
    FILE* f = pFile != nullptr ? U_FILE_pfReadInPlace(pFile, U_CHART_GENERIC_SETUP_MAX) : nullptr;
    if (f == nullptr)
        return nullptr;
    SETUPDATA setup;
    memset(&setup, 0, sizeof setup);
    const size_t got = fread(&setup, 1, sizeof setup, f);
    fclose(f);
    // At least 10 bytes are needed to reach both prefix bytes at offset 8.
    if (got < offsetof(SETUPDATA, cMapPrefix) + 2)
        return nullptr;
    prefix[0] = setup.cMapPrefix[0];
    prefix[1] = setup.cMapPrefix[1];
    prefix[2] = '\0';
    // The buffer belongs to the calling thread and is overwritten by that thread's next call.
    return prefix;
}

const char* U_CHART_GENERIC_pcFindLayerDescriptor(const char* pLayerDir)
{
    if (pLayerDir == nullptr)
        return nullptr;
    // The whole code must match, ignoring case, so "AER" never matches "AER1940".
    for (const Row& r : LayerNames())
        if (strcasecmp(r.first.c_str(), pLayerDir) == 0)
            return r.second.c_str();
    // An unknown code comes back as the caller's own pointer, so it lives as long as the caller's
    // string.
    return pLayerDir;
}

U32 U_CHART_GENERIC_u32ShorelinePriority(const char* pLayerType)
{
    for (const BRMPriorityItem& r : BRMPriorityList)
        if (pLayerType != nullptr && strcasecmp(r.cLayerType, pLayerType) == 0)
            return r.u32Priority;
    return kUnknownPriority;
}

BOOLEAN U_CHART_GENERIC_bReadMetaData(const char* cFileName, LAYERITEM* pRecord, BOOLEAN* bValidLake, BOOLEAN bWrite,
                                      char* pGroupLakeID, char* pMapVersion)
{
    *bValidLake = FALSE;
    FILE* f = cFileName != nullptr ? U_FILE_pfReadInPlace(cFileName, U_CHART_GENERIC_META_MAX) : nullptr;
    if (f == nullptr)
        return FALSE;
    MetaReader m(f);
    // A file shorter than the 16-byte head fails here.
    bool ok = m.Skip((long)kMetaHead);
    char buf[kEntryBuf + 1];
    // Reading without storing may come without a record: write into a scratch one.
    LAYERITEM scratch{};
    LAYERITEM& r = pRecord != nullptr ? *pRecord : scratch;
    for (int n = 1; ok && n <= kLastTextEntry; ++n) {
        long len = 0;
        ok = m.Entry(n, buf, &len);
        // A failed entry, or an empty required entry, ends the loop, and the function returns
        // FALSE.
        if (!ok || (Required(n) && len <= 0)) {
            ok = false;
            break;
        }
        if (n == 2 && bWrite) {
            // Width-limited: the card's text never runs past a field.
            sscanf(buf, "%63[^,],%31[^,],%31[^\n]", r.cLakeName, r.cCountyName, r.cStateName);
            log_me("[%d]%s: %s lake %s county %s state %s", __LINE__, __func__, cFileName, r.cLakeName,
                   r.cCountyName, r.cStateName);
        } else if (n == 3 && bWrite) {
            Put(r.cLayerDescriptor, buf);
        } else if (n == 4 && bWrite) {
            Put(r.cLayerType, buf);
        } else if (n == 6) {
            char version[64];
            // The version text is made whatever bWrite is. Only where it goes differs.
            VersionText(buf, len, version, sizeof version);
            if (bWrite)
                Put(r.cVersion, version);
            else if (pMapVersion != nullptr)
                Cut(pMapVersion, 64, version);
        } else if (n == 7 && bWrite) {
            Put(r.cLayerId, buf);
        } else if (n == 8) {
            // Without bWrite, the read ends at entry 8 with TRUE. Entries 9..19 and the numbers
            // are not read, and *bValidLake stays FALSE.
            if (!bWrite) {
                if (pGroupLakeID != nullptr)
                    Cut(pGroupLakeID, 20, buf);
                fclose(f);
                return TRUE;
            }
            Put(r.cGroupLakeId, buf);
        }
    }
    // The numbers are read only after all 19 entries succeed. They go into the scratch record when
    // no record was given.
    ok = ok && ReadNumbers(m, &r);
    fclose(f);
    if (!ok)
        return FALSE;
    *bValidLake = TRUE;
    return TRUE;
}

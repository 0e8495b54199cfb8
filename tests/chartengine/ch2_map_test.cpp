// The map directory and map headers, over small chart files: counting, loading up to the
// caller's capacity, the header fields and fields derived from them, maps marked unusable
// and files whose directory cannot be trusted.
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_record.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using memport::Bytes;

// Chart id of the installed file; Chart() passes it to every call.
constexpr SINT kChart = 9;

// Header values for one map; the defaults give a 1,000,000 square box and resolution 8192, which
// later cases change one field at a time.
struct Map {
    int32_t left = 0, bottom = 0, right = 1000000, top = 1000000;
    int32_t resX = 8192, resY = 8192;
    uint16_t code = 0x1234;
    int16_t type = -2;
};

// Map header record whose fields fill 52 bytes; zeros pad any larger declared length, and a
// smaller length still writes all 52, so the header can claim less than its fields occupy.
void HeaderRecord(Bytes& f, const Map& m, uint32_t length = 52)
{
    f.head(17, length).u16(m.code).u16((uint16_t)m.type);
    f.u32(m.left).u32(m.bottom).u32(m.right).u32(m.top);
    f.u16(7).u16(8).u32(m.resX).u32(m.resY).u16(9).u16(10);
    // Range upper -5 and lower 6, then the spatial-data and first-layer addresses, all read back
    // unchanged by the first test.
    f.u32((uint32_t)-5).u32(6).u32(0x11111111).u32(0x22222222);
    f.zeros(length > 52 ? length - 52 : 0);
}

// Presence record, map directory, end link, then the map headers.
Bytes ChartFile(const std::vector<Map>& maps)
{
    Bytes f = memport::ChartStart();
    const uint32_t n = (uint32_t)maps.size();
    // Directory record of one 4-byte address per map; the addresses start as zeros.
    f.head(4, 4 * n);
    const uint32_t list = f.size();
    f.zeros(4 * n);
    f.u16(0x8000).u8(4).u32(CH2_END_OF_CHAIN);
    for (uint32_t i = 0; i < n; i++) {
        // Each entry is patched to the offset at which its header is about to be written, after
        // the end link.
        f.put32(list + 4 * i, f.size());
        HeaderRecord(f, maps[i]);
    }
    return f;
}

// Directory over a vector of headers sized to the capacity; iMaxMaps tells the loader how many
// headers fit.
struct Dir {
    std::vector<MAPHEADER2> headers;
    MAPDIRECTORY2 d{};
    explicit Dir(SINT capacity) : headers((size_t)capacity)
    {
        d.iMaxMaps = capacity;
        d.sMapHeader = headers.data();
        ch2_ClearMapDirectory(&d);
    }
};

CHARTCONFIG2 Chart() { return CHARTCONFIG2{kChart, TRUE, 2}; }

TEST(Ch2Map, LoadsEveryHeaderWithItsFields)
{
    memport::Install();
    Map a;
    Map b;
    b.left = -3000000;
    b.resX = 4096;
    b.resY = 4096;
    memport::SetFile(kChart, ChartFile({a, b}).b);
    CHARTCONFIG2 chart = Chart();
    SINT count = -1;
    // Count first so the directory can be sized exactly, then load into it.
    ASSERT_EQ(ch2_GetMapDirectoryCount(&chart, &count), CH2_STATUS_SUCCESS);
    EXPECT_EQ(count, 2);
    Dir dir(count);
    // Reset so the load's own count is seen, not the one left by the previous call.
    count = -1;
    ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, &count), CH2_STATUS_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dir.d.iNumOfMaps, 2);
    const MAPHEADER2& h = dir.headers[1];
    // Each header records the chart it came from and its zero-based position in the directory.
    EXPECT_EQ(h.iChartDeviceId, kChart);
    EXPECT_EQ(h.iMapId, 1);
    EXPECT_EQ(h.usMapCode, 0x1234);
    EXPECT_EQ(h.usMapType, -2);
    EXPECT_EQ(h.slLeftInMercatorMeters, -3000000);
    EXPECT_EQ(h.slTopInMercatorMeters, 1000000);
    EXPECT_EQ(h.usMapTitle, 7);
    EXPECT_EQ(h.usMapNotes, 8);
    // A resolution of 4096 is stored shifted left by 14, giving 67108864.
    EXPECT_EQ(h.slResolutionX, 67108864);
    EXPECT_EQ(h.slResolutionY, 67108864);
    // Map b spans 4,000,000 at resolution 4096 and gets 17, one below the 18 of the default square
    // map.
    EXPECT_EQ(h.iMaxScale, 17);
    EXPECT_EQ(h.usIntendedUsage, 9);
    EXPECT_EQ(h.usUsageLimitations, 10);
    EXPECT_EQ(h.slRangeUpper, -5);
    EXPECT_EQ(h.slRangeLower, 6);
    EXPECT_EQ(h.ulAddressOfSpatialDataRecordForMap, 0x11111111u);
    EXPECT_EQ(h.ulAddrOfTheFirstMapLayerRec, 0x22222222u);
    EXPECT_EQ(h.sEnvLim.iMaxScale, 6);
    EXPECT_EQ(h.sEnvLim.iMaxOvz, 14);
    EXPECT_TRUE(ch2_IsMapUsable(&h));
}

TEST(Ch2Map, FieldsOfASquareMap)
{
    memport::Install();
    memport::SetFile(kChart, ChartFile({Map{}}).b);
    CHARTCONFIG2 chart = Chart();
    Dir dir(1);
    // The count pointer may be null.
    ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), CH2_STATUS_SUCCESS);
    const MAPHEADER2& h = dir.headers[0];
    EXPECT_EQ(h.iMaxScale, 18);
    // fMinField is fMaxField divided by 2^18 and rounded to float, the same power as the iMaxScale
    // of 18.
    EXPECT_EQ(h.fMaxField, 1000864.9375);
    EXPECT_EQ(h.fMinField, (double)(float)(1000864.94 / 262144.0));
}

TEST(Ch2Map, FullDirectoryKeepsTheFirstMaps)
{
    memport::Install();
    Map b;
    b.code = 2;
    memport::SetFile(kChart, ChartFile({Map{}, b}).b);
    CHARTCONFIG2 chart = Chart();
    Dir dir(1);
    SINT count = -1;
    // Capacity 1 against two maps: the first header is loaded and kept, and the count reports the
    // one that fit.
    EXPECT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, &count), CH2_STATUS_DIRECTORY_FULL);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dir.headers[0].usMapCode, 0x1234);
    Dir none(0);
    // With capacity 0 the header array can be null; the load reports DIRECTORY_FULL with count 0
    // without writing through it.
    none.d.sMapHeader = nullptr;
    EXPECT_EQ(ch2_LoadMapDirectory(&chart, &none.d, &count), CH2_STATUS_DIRECTORY_FULL);
    EXPECT_EQ(count, 0);
}

TEST(Ch2Map, NonsenseHeadersAreLoadedButUnusable)
{
    struct Case {
        const char* name;
        Map m;
        bool usable;
        SLONG resX;
    };
    // Builds a Map from the defaults with one change applied.
    auto with = [](auto f) {
        Map m;
        f(m);
        return m;
    };
    // Resolutions 1 to 65535 are accepted; 0, -1 and 65536 make the map unusable and store 0 as
    // resX, while a bad resY leaves resX stored as 8192 shifted by 14. A box is unusable when top
    // is not above bottom, left equals right or an edge passes the limits, but left greater than
    // right, across 180, is allowed.
    const Case cases[] = {
        {"resolution 0", with([](Map& m) { m.resX = 0; }), false, 0},
        {"resolution -1", with([](Map& m) { m.resX = -1; }), false, 0},
        {"resolution 65536", with([](Map& m) { m.resX = 65536; }), false, 0},
        {"resolution 131072", with([](Map& m) { m.resY = 131072; }), false, 8192 << 14},
        {"resolution 65535", with([](Map& m) { m.resX = 65535; }), true, 65535 << 14},
        {"resolution 1", with([](Map& m) { m.resX = m.resY = 1; }), true, 1 << 14},
        {"top == bottom", with([](Map& m) { m.top = m.bottom; }), false, 8192 << 14},
        {"top below bottom", with([](Map& m) { m.top = -1; }), false, 8192 << 14},
        {"left == right", with([](Map& m) { m.right = m.left; }), false, 8192 << 14},
        {"left beyond the world", with([](Map& m) { m.left = -20038301; }), false, 8192 << 14},
        {"top beyond the limit", with([](Map& m) { m.top = 15433200; }), false, 8192 << 14},
        {"across 180", with([](Map& m) { m.left = 20000000, m.right = -19900000; }), true, 8192 << 14},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        memport::SetFile(kChart, ChartFile({k.m}).b);
        CHARTCONFIG2 chart = Chart();
        Dir dir(1);
        ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), CH2_STATUS_SUCCESS);
        const MAPHEADER2& h = dir.headers[0];
        EXPECT_EQ(ch2_IsMapUsable(&h) != FALSE, k.usable);
        EXPECT_EQ(h.slResolutionX, k.resX);
        // An unusable map gets iMaxScale 0 and fixed fields of 6.0 and -14.0 rather than computed
        // ones.
        if (!k.usable) {
            EXPECT_EQ(h.iMaxScale, 0);
            EXPECT_EQ(h.fMaxField, 6.0);
            EXPECT_EQ(h.fMinField, -14.0);
        } else {
            EXPECT_GT(h.fMaxField, 0.0);
        }
    }
}

TEST(Ch2Map, MapReachingBeyondTheLatitudeLimitHasNoField)
{
    memport::Install();
    Map m;
    m.bottom = 15000000;
    m.top = 15400000;
    m.resY = 4096; // h = 800,000: bottom + h lies beyond the limit
    memport::SetFile(kChart, ChartFile({m}).b);
    CHARTCONFIG2 chart = Chart();
    Dir dir(1);
    ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), CH2_STATUS_SUCCESS);
    // iMaxScale is still 17, unlike the 0 of an unusable map, but the field reaches past the
    // latitude limit and comes back 0 with fMinField -14.
    EXPECT_EQ(dir.headers[0].fMaxField, 0.0);
    EXPECT_EQ(dir.headers[0].fMinField, -14.0);
    EXPECT_EQ(dir.headers[0].iMaxScale, 17);
}

// Files whose directory is missing or cannot be trusted: the load ends with a status.
TEST(Ch2Map, BrokenFilesEndInAStatus)
{
    struct Case {
        const char* name;
        Bytes file;
        ERRORCODE count, load;
        SINT loaded;
    };
    // Each case pairs a file with the status of counting, the status of loading and the number of
    // headers loaded before the load stopped.
    std::vector<Case> cases;
    {
        Bytes f = ChartFile({Map{}});
        // Byte 7 lies in the chart start; changing it removes the presence mark, and both calls
        // then report NO_CHART_IMAGE.
        f.b[7] = 0x09;
        cases.push_back({"no presence mark", f, CH2_STATUS_NO_CHART_IMAGE, CH2_STATUS_NO_CHART_IMAGE, 0});
    }
    {
        Bytes f = memport::ChartStart();
        f.u16(0x8000).u8(4).u32(CH2_END_OF_CHAIN);
        cases.push_back({"no directory", f, CH2_STATUS_NO_MAP_DIRECTORY, CH2_STATUS_NO_MAP_DIRECTORY, 0});
    }
    {
        Bytes f = ChartFile({Map{}, Map{}});
        f.put32(20, 12); // second entry points at the directory itself
        // The first map loads, so iNumOfMaps is 1 when the second entry fails.
        cases.push_back({"entry not a header", f, CH2_STATUS_SUCCESS, CH2_STATUS_NO_MAP_HEADER, 1});
    }
    {
        Bytes f = memport::ChartStart();
        // A header word with a 32-bit length of 0x7FFFFFFC claims a directory far larger than the
        // file, which both calls reject as a bad record.
        f.u16(0x8084).u32(0x7FFFFFFC).u32(100);
        cases.push_back({"huge count", f, CH2_STATUS_BAD_RECORD, CH2_STATUS_BAD_RECORD, 0});
    }
    {
        Bytes f = memport::ChartStart();
        // A directory claiming 400 bytes with one word present runs past the end of the file.
        f.head(4, 400).u32(30);
        cases.push_back({"list past the end", f, CH2_STATUS_BEYOND_FILE, CH2_STATUS_BEYOND_FILE, 0});
    }
    {
        Bytes f = ChartFile({Map{}});
        // The first entry points beyond the file; counting still succeeds while the load fails at
        // the header.
        f.put32(16, 100000);
        cases.push_back({"entry past the end", f, CH2_STATUS_SUCCESS, CH2_STATUS_BEYOND_FILE, 0});
    }
    {
        Bytes f = ChartFile({Map{}});
        f.b.resize(f.b.size() - 10);
        cases.push_back({"truncated header", f, CH2_STATUS_SUCCESS, CH2_STATUS_BEYOND_FILE, 0});
    }
    {
        Bytes f = ChartFile({});
        // Twelve bytes of chart start and a 4-byte directory header of length 0, with no end link:
        // both calls succeed with no maps.
        f.b.resize(12 + 4); // directory of length 0, no end link
        cases.push_back({"empty directory", f, CH2_STATUS_SUCCESS, CH2_STATUS_SUCCESS, 0});
    }
    {
        Bytes f = memport::ChartStart();
        f.head(4, 4).u32(f.size() + 4 + 7); // the header after the end link
        f.u16(0x8000).u8(4).u32(CH2_END_OF_CHAIN);
        Bytes h;
        // Declared length 40 is shorter than the 52 bytes the header fields need, so the load
        // reports a bad record.
        HeaderRecord(h, Map{}, 40);
        f.b.insert(f.b.end(), h.b.begin(), h.b.end());
        cases.push_back({"short header record", f, CH2_STATUS_SUCCESS, CH2_STATUS_BAD_RECORD, 0});
    }
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        memport::SetFile(kChart, k.file.b);
        CHARTCONFIG2 chart = Chart();
        // -7 marks an untouched count: a failing count call must leave it as it was.
        SINT count = -7;
        EXPECT_EQ(ch2_GetMapDirectoryCount(&chart, &count), k.count);
        if (k.count != CH2_STATUS_SUCCESS) {
            EXPECT_EQ(count, -7);
        }
        Dir dir(4);
        EXPECT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), k.load);
        EXPECT_EQ(dir.d.iNumOfMaps, k.loaded);
    }
}

TEST(Ch2Map, CardPulledDuringTheLoadEndsIt)
{
    memport::Install();
    memport::SetFile(kChart, ChartFile({Map{}, Map{}}).b);
    CHARTCONFIG2 chart = Chart();
    Dir dir(2);
    // -1 turns removal off for a clean run, whose read total then bounds the loop below.
    memport::RemoveAtRead(-1);
    ASSERT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), CH2_STATUS_SUCCESS);
    const long reads = memport::Reads();
    for (long n = 1; n <= reads; n++) {
        SCOPED_TRACE(n);
        // Removal is armed at each read of the load in turn; whichever read fails, the load ends
        // with CARD_REMOVED.
        memport::RemoveAtRead(n);
        // The directory is cleared so every run starts with no maps loaded.
        ch2_ClearMapDirectory(&dir.d);
        EXPECT_EQ(ch2_LoadMapDirectory(&chart, &dir.d, nullptr), CH2_STATUS_CARD_REMOVED);
    }
}

TEST(Ch2Map, ClearedHeaderAndDirectory)
{
    MAPCONTEXT2 m;
    // Filling with 0x5A makes any field the clear leaves alone show up as non-zero.
    std::memset(&m, 0x5A, sizeof m);
    ASSERT_EQ(ch2_ClearMapHeader(&m), CH2_STATUS_SUCCESS);
    EXPECT_EQ(m.sMapHeader.iChartDeviceId, -1);
    EXPECT_EQ(m.sMapHeader.iMapId, -1);
    EXPECT_EQ(m.usNumberOfLayers, 0);
    EXPECT_EQ(m.usCurrentLayerNumber, 0);
    MAPHEADER2 expect{};
    expect.iChartDeviceId = expect.iMapId = -1;
    // The cleared header is all zero bits apart from the two ids set to -1.
    EXPECT_EQ(std::memcmp(&m.sMapHeader, &expect, sizeof expect), 0);
    MAPHEADER2 out;
    // ch2_GetMapHeader copies that cleared header out unchanged.
    ASSERT_EQ(ch2_GetMapHeader(&m, &out), CH2_STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(&out, &expect, sizeof expect), 0);

    Dir dir(3);
    std::memset(dir.headers.data(), 0x5A, sizeof(MAPHEADER2) * 3);
    dir.d.iNumOfMaps = 3;
    // Clearing resets the map count and zeroes all three headers.
    ASSERT_EQ(ch2_ClearMapDirectory(&dir.d), CH2_STATUS_SUCCESS);
    EXPECT_EQ(dir.d.iNumOfMaps, 0);
    MAPHEADER2 zero{};
    for (const MAPHEADER2& h : dir.headers)
        EXPECT_EQ(std::memcmp(&h, &zero, sizeof zero), 0);
}

TEST(Ch2Map, FieldFailsBeyondTheLatitudeLimit)
{
    // Start at 1 so the failing call's write of 0 can be seen.
    FLOAT f = 1;
    // With 15433199 as the second argument the call fails with MERCATOR_Y and still sets the
    // output to 0.
    EXPECT_EQ(ch2_CalcField(0, 15433199, 0, 0, &f), CH2_STATUS_MERCATOR_Y);
    EXPECT_EQ(f, 0.0);
    // A call that succeeds can also yield a field of 0.
    EXPECT_EQ(ch2_CalcField(-15433198, 15433198, 0x7FFFFFFF, -0x7FFFFFFF, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f, 0.0);
}

} // namespace

/*
 * Checks that tide and current station records on a card image load into the globals and the
 * Admiralty station structures, and that bad blocks are refused. Builders write blocks with a
 * four-byte head (a zero word, then the meridian in minutes), followed by floats at fixed offsets,
 * with kMissing written as the all-ones word. The Stations fixture builds a section holding a tide
 * table and, optionally, a current table, opens it on a card file, reads the table and initialises
 * the globals. Tide and Current then look up an entry's method, length and reference before
 * calling the loader, so Load must come first. Admiralty adds the same lookup for the Admiralty
 * tide loader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "portinfo/bp_sample.h"
#include "portinfo/bp_serv.h"
#include "portinfo/tc_station.h"

using namespace bp_test;

namespace {

// Item numbers that Load maps the two tables to; every lookup passes the matching one.
constexpr uint16_t kTideItem = 4, kCurrentItem = 5;
// A real float of −1 can therefore never be written by PutF, only the marker.
constexpr float kMissing = -1; // stands for the all-ones marker in the builders

inline void PutF(Bytes& b, float v)
{
    // The float's bits go out unchanged through Put32, in whatever byte order Put32 uses.
    uint32_t u;
    if (v == kMissing)
        u = 0xFFFFFFFFu;
    else
        memcpy(&u, &v, 4);
    Put32(b, u);
}

// Harmonic tide block: meridian (minutes), datums, mean, constituents.
Bytes TideBlock(int16_t meridian, float mean, const std::vector<std::pair<float, float>>& cst,
                std::vector<float> datums = {1, 2, 3, 4})
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    // Padding to 16 puts the four datums at bytes 16 to 31, the mean at 32 and 8-byte amplitude
    // and phase pairs from 36, so 150 constituents make 36 + 1200 = 1236 bytes.
    b.resize(16);
    for (float d : datums)
        PutF(b, d);
    PutF(b, mean);
    for (auto [a, p] : cst)
        PutF(b, a), PutF(b, p);
    return b;
}

Bytes Floats(int16_t meridian, const std::vector<float>& v, size_t size = 0)
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    for (float f : v)
        PutF(b, f);
    // A nonzero size pads with zeros or cuts to a fixed block length: six floats after the head
    // fill exactly 28 bytes, and a 64-byte block ends in zeros that the loader reads as values.
    if (size)
        b.resize(size);
    return b;
}

Bytes CurrentBlock(int16_t meridian, float flood, float ebb, float mean,
                   const std::vector<std::pair<float, float>>& cst, bool rotary = false, float minorMean = 0,
                   const std::vector<std::pair<float, float>>& minor = {})
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    // The flood direction sits at byte 20, the ebb at 36, the mean at 40 and the pairs from 44; a
    // rotary block adds the minor axis mean and its pairs after the major's.
    b.resize(20);
    PutF(b, flood);
    b.resize(36);
    PutF(b, ebb);
    PutF(b, mean);
    for (auto [a, p] : cst)
        PutF(b, a), PutF(b, p);
    if (rotary) {
        PutF(b, minorMean);
        for (auto [a, p] : minor)
            PutF(b, a), PutF(b, p);
    }
    return b;
}

// Offset of the k-th record in a table, 12 bytes and then 6 per record; secondaries name their
// reference by the same offset.
uint32_t Entry(int k) { return 12 + 6 * (uint32_t)k; }

class Stations : public ::testing::Test {
protected:
    void Load(const std::vector<ServiceRecord>& tides, const std::vector<ServiceRecord>& currents = {})
    {
        // Each call builds the whole section afresh and replaces the table, card file and globals,
        // so a test may Load several times.
        Section s = SmallSection();
        s.itemMap = {{BP_TAB_TIDE_STATIONS, kTideItem}, {BP_TAB_CURRENT_STATIONS, kCurrentItem}};
        s.extra = {ServiceTable(BP_TAB_TIDE_STATIONS, tides)};
        if (!currents.empty())
            s.extra.push_back(ServiceTable(BP_TAB_CURRENT_STATIONS, currents));
        // Common record that CommonConstituentData reads back as first year 2000, 60 epochs and
        // 133 constituents.
        s.common = {{0, {0xD0, 0x07, 0, 0, 60, 0, 0, 0, 133, 0, 0, 0}}};
        m_t = std::make_unique<BPTABLE>();
        bp_ResetBPTable(m_t.get());
        bp_SetBluePagesStatus(m_t.get(), 3, 0);
        // m_n gives each load its own file name, S0.BP2, S1.BP2 and so on.
        ASSERT_EQ(bp_ReadBPTableAddr(m_t.get(), m_card.Open(s.Build(), "S" + std::to_string(m_n++) + ".BP2")), BP_OK);
        // The globals are bound to the table only after it has been read.
        tc_InitGlobalsStruct(&m_g, 0, m_t.get());
    }
    U32 Tide(int k, U16* pMethod = nullptr)
    {
        U16 method, length, refItem;
        UINT32 ref;
        EXPECT_EQ(BP_OK, bp_GetPortServiceDataInfo(m_t.get(), kTideItem, Entry(k), &method, &length, &refItem, &ref));
        // The loader may rewrite method; for a secondary it comes back as the reference's method
        // word.
        const U32 e = tc_NOAATideDataLoad(&m_g, kTideItem, Entry(k), ref, length, &method);
        if (pMethod)
            *pMethod = method;
        return e;
    }
    U32 Current(int k, U16* pMethod = nullptr)
    {
        U16 method, length, refItem;
        UINT32 ref;
        EXPECT_EQ(BP_OK,
                  bp_GetPortServiceDataInfo(m_t.get(), kCurrentItem, Entry(k), &method, &length, &refItem, &ref));
        const U32 e = tc_NOAACurrentDataLoad(&m_g, kCurrentItem, Entry(k), refItem, ref, length, &method);
        if (pMethod)
            *pMethod = method;
        return e;
    }
    HARMONICINFOTABLE& H() { return m_t->HarmonicInfoTable; }

    CardFile m_card;
    std::unique_ptr<BPTABLE> m_t;
    TC_GLOBALS m_g{};
    int m_n = 0;
};

TEST_F(Stations, HarmonicTideConstituentsAndFactors)
{
    // Feet: factor 304.8. A zero amplitude is skipped, the next keeps index 2.
    Load({{0x01, 0, 0, TideBlock(-300, 2.0f, {{1.0f, 10.0f}, {0.0f, 20.0f}, {0.5f, -90.0f}})},
          {0x00, 0, 0, TideBlock(60, 0.25f, {{1.0f, 180.0f}}, {kMissing, 1.5f, kMissing, 0})}});
    // Record 0 has method bit 0x01 set, so units are feet: 2.0 gives datum 609 and amplitude 1.0
    // gives 304. The meridian of −300 minutes is −18000 seconds, with shift 18000. Phases run
    // 65536 per turn, so 10° is 1820 and −90° is −16384. The zero-amplitude constituent is
    // dropped, leaving count 2 but num_cst 3.
    ASSERT_EQ(TC_STATUS_OK, Tide(0));
    const tce::PRIMARY_TIDE_DATA& p = m_g.PrimaryTide;
    EXPECT_EQ(2, p.count);
    EXPECT_EQ(3, H().num_cst);
    EXPECT_EQ(609, p.datum);
    EXPECT_EQ(-18000, p.meridian);
    EXPECT_EQ(18000, p.shift);
    EXPECT_EQ(304, p.components[0].amplitude);
    EXPECT_EQ(1820, p.components[0].phase); // 10/360 of a turn, rounded
    EXPECT_EQ(0, p.components[0].index);
    EXPECT_EQ(152, p.components[1].amplitude);
    EXPECT_EQ(-16384, p.components[1].phase);
    EXPECT_EQ(2, p.components[1].index);
    EXPECT_DOUBLE_EQ(4 * 304.8, m_g.Datum[3]);

    // Record 1 has method 0x00 and a factor of 1000, so mean 0.25 gives 250 and a 180° phase gives
    // 32768; missing datums become NaF rather than zero.
    ASSERT_EQ(TC_STATUS_OK, Tide(1));
    EXPECT_EQ(250, m_g.PrimaryTide.datum);
    EXPECT_EQ(1000, m_g.PrimaryTide.components[0].amplitude);
    EXPECT_EQ(32768, m_g.PrimaryTide.components[0].phase);
    EXPECT_TRUE(tce::IsNaF(&m_g.Datum[0]));
    EXPECT_DOUBLE_EQ(1500, m_g.Datum[1]);
}

TEST_F(Stations, HarmonicTideLengths)
{
    // c150 pads 133 real constituents with 17 zero pairs, which count in num_cst (150) but are
    // dropped from count (133); c151 has one pair too many.
    std::vector<std::pair<float, float>> c133(133, {0.01f, 1.0f}), c150 = c133, c151(151, {0, 0});
    c150.resize(150, {0.0f, 0.0f});
    auto c150bad = c150;
    c150bad[140] = {0.01f, 1.0f}; // the constituent table has 133 rows
    auto big = std::vector<std::pair<float, float>>{{20.0f, 0}, {20.0f, 0}};
    struct Case {
        Bytes block;
        U32 status;
        int count, numCst;
    } cases[] = {
        {TideBlock(0, 0, {}), TC_STATUS_OK, 0, 0},
        {TideBlock(0, 0, c150), TC_STATUS_OK, 133, 150},                // 1236 bytes
        {TideBlock(0, 0, c151), TC_STATUS_TOO_MANY_CONSTITUENTS, -1, -1}, // 1244 bytes
        {TideBlock(0, 0, c150bad), TC_STATUS_BAD_BLOCK, -1, -1},
        {TideBlock(0, 0, big), TC_STATUS_BAD_BLOCK, -1, -1},                  // 40 m of amplitudes
        {TideBlock(0, 40.0f, {}), TC_STATUS_BAD_BLOCK, -1, -1},               // mean beyond 16.16
        {TideBlock(0, kMissing, {}), TC_STATUS_BAD_BLOCK, -1, -1},            // missing mean
        {TideBlock(0, 0, {{kMissing, 0}}), TC_STATUS_BAD_BLOCK, -1, -1},      // missing amplitude
        {Bytes(30, 0), TC_STATUS_BAD_BLOCK, -1, -1},                          // shorter than its layout
    };
    // Each case loads a single record. count and num_cst are preset to −1 so that an unwritten
    // value would show, though they are only checked when the status is OK.
    for (Case& c : cases) {
        Load({{0, 0, 0, c.block}});
        H().num_cst = -1;
        m_g.PrimaryTide.count = -1;
        EXPECT_EQ(c.status, Tide(0)) << c.block.size();
        if (c.status == TC_STATUS_OK) {
            EXPECT_EQ(c.count, m_g.PrimaryTide.count) << c.block.size();
            EXPECT_EQ(c.numCst, H().num_cst) << c.block.size();
        }
    }
}

TEST_F(Stations, SecondaryTideTakesTheReference)
{
    // Secondary: meridian 0, +30 min high water, ratio 0.9, +0.2 (feet at the reference), low missing.
    const Bytes sec = Floats(0, {30, 0.9f, 0.2f, kMissing, 0.8f, -0.1f});
    // Records 1 and 3 share one secondary block. Record 1 names record 0 (feet) as its reference,
    // and record 3 names record 2, whose method 0x10 the loader refuses as a reference. Times are
    // in minutes, so 30 gives 1800 seconds.
    Load({{0x01, 0, 0, TideBlock(600, 1.0f, {{1.0f, 0.0f}})},
          {0x00, 0, Entry(0), sec},
          {0x10, 0, 0, TideBlock(0, 1.0f, {})},
          {0x00, 0, Entry(2), sec}});
    // Set after Load and before the call, so it applies to this load.
    H().LocalTimeOffset = 36000; // zone +10 h: beyond a 16-bit shift
    U16 method = 0;
    ASSERT_EQ(TC_STATUS_OK, Tide(1, &method));
    EXPECT_EQ(0x01, method);
    const tce::SECONDARY_TIDE_DATA& s = m_g.SecondaryTide;
    EXPECT_EQ(&m_g.PrimaryTide, s.reference);
    EXPECT_EQ(1800, s.high_time);
    EXPECT_EQ(tc_ToFixed(0.9f), s.high_ratio);
    EXPECT_EQ(61, s.high_add); // 0.2 ft = 60.96 mm
    EXPECT_EQ(-29, s.low_add);  // -30.48 + 0.5 truncated toward zero
    EXPECT_EQ(0, s.meridian);
    EXPECT_EQ(36000, s.shift);
    EXPECT_EQ(0, m_g.OwnMeridian);
    // The reference keeps its own meridian of 600 minutes, or 36000 seconds, so its shift is 0,
    // while the secondary at meridian 0 shifts by the full 36000.
    EXPECT_EQ(36000, m_g.PrimaryTide.meridian);
    EXPECT_EQ(0, m_g.PrimaryTide.shift);
    EXPECT_EQ(304, m_g.PrimaryTide.datum);

    EXPECT_EQ(TC_STATUS_REFERENCE_METHOD, Tide(3));
}

TEST_F(Stations, HarmonicCurrents)
{
    // Record 0 (method 0x02) is a plain stream and record 1 (method 0x0C) a rotary one with a
    // minor axis; records 2 and 3 are their secondaries. Record 5 names record 4, whose method
    // 0x10 is refused.
    Load({{0, 0, 0, TideBlock(0, 0, {})}},
         {{0x02, 0, 0, CurrentBlock(-60, 90.0f, 270.5f, 0.5f, {{2.0f, 45.0f}})},
          {0x0C, 0, 0, CurrentBlock(0, 10.0f, 190.0f, 0.1f, {{1.0f, 0}, {0.5f, 90.0f}}, true, -0.2f,
                                    {{0.0f, 0}, {0.25f, 180.0f}})},
          {0x00, BP_TAB_CURRENT_STATIONS, Entry(0), Floats(30, {-10, 20, 30, 40, 1.5f, 0.5f, kMissing}, 64)},
          {0x00, BP_TAB_CURRENT_STATIONS, Entry(1), Floats(30, {-10, 20, 30, 40, 1.5f, 0.5f}, 28)},
          {0x10, 0, 0, CurrentBlock(0, 0, 0, 0, {})},
          {0x00, BP_TAB_CURRENT_STATIONS, Entry(4), Floats(0, {1, 2, 3, 4, 1, 1}, 28)}});
    ASSERT_EQ(TC_STATUS_OK, Current(0));
    const tce::PRIMARY_CURRENT_DATA& m = m_g.Major;
    EXPECT_EQ(1u, m.square_root); // unit 2: factor 100
    EXPECT_EQ(50, m.datum);
    EXPECT_EQ(200, m.components[0].amplitude);
    // Directions are in minutes of arc: 90° is 5400 and 270.5° is 16230; the meridian of −60
    // minutes is −3600 seconds.
    EXPECT_EQ(5400, m.flood_direction);
    EXPECT_EQ(16230, m.ebb_direction);
    EXPECT_EQ(-3600, m.meridian);

    ASSERT_EQ(TC_STATUS_OK, Current(1));
    EXPECT_EQ(0u, m_g.Major.square_root);
    EXPECT_EQ(2, m_g.Major.count);
    // The minor's zero-amplitude first pair is dropped, so its single component keeps index 1; its
    // mean of −0.2 becomes −200.
    EXPECT_EQ(1, m_g.Minor.count);
    EXPECT_EQ(-200, m_g.Minor.datum);
    EXPECT_EQ(250, m_g.Minor.components[0].amplitude);
    EXPECT_EQ(1, m_g.Minor.components[0].index);
    EXPECT_EQ(600, m_g.Rotary.reference_direction); // code 12: the flood direction
    EXPECT_EQ(&m_g.Minor, m_g.Rotary.minor);

    // Secondary of the plain stream, with directions (64 bytes).
    U16 method = 0;
    ASSERT_EQ(TC_STATUS_OK, Current(2, &method));
    EXPECT_EQ(0x02, method);
    const tce::SECONDARY_CURRENT_DATA& s = m_g.SecondaryCurrent;
    // The four times are read in minutes in the order slack-flood, flood, slack-ebb, ebb, so −10,
    // 20, 30 and 40 give −600, 1200, 1800 and 2400.
    EXPECT_EQ(-600, s.slack_flood_time);
    EXPECT_EQ(1200, s.flood_time);
    EXPECT_EQ(1800, s.slack_ebb_time);
    EXPECT_EQ(2400, s.ebb_time);
    EXPECT_EQ(tc_ToFixed(1.5), s.flood_ratio);
    EXPECT_EQ(1800, s.meridian);
    EXPECT_EQ(0, s.flood_direction); // the 64-byte block's zero float
    EXPECT_EQ(&m_g.Major, s.reference);

    // A secondary of the rotary record takes the rotary data as its reference.
    ASSERT_EQ(TC_STATUS_OK, Current(3));
    EXPECT_EQ(&m_g.Rotary, m_g.SecondaryCurrent.reference);
    EXPECT_EQ(TC_STATUS_REFERENCE_METHOD, Current(5));
}

// Directions off the card beyond a turn are taken round into it.
TEST_F(Stations, CurrentDirectionsOutsideATurn)
{
    Load({{0, 0, 0, TideBlock(0, 0, {})}}, {{0x02, 0, 0, CurrentBlock(-60, -10.0469f, 725.0f, 0.5f, {{2.0f, 45.0f}})}});
    ASSERT_EQ(TC_STATUS_OK, Current(0));
    // −10.0469° plus one turn is 349.9531°, and × 60 = 20997.2 → 20997; 725° less two turns is 5°,
    // giving 300.
    EXPECT_EQ(20997, m_g.Major.flood_direction); // 349.95 degrees
    EXPECT_EQ(300, m_g.Major.ebb_direction);     // 5 degrees
}

TEST_F(Stations, CommonConstituentData)
{
    Load({{0, 0, 0, TideBlock(0, 0, {})}});
    ASSERT_EQ(TC_STATUS_OK, tc_GetGlobalCommonConstituents(m_t.get()));
    EXPECT_EQ(2000, H().first_year);
    EXPECT_EQ(60, H().num_epochs);
    EXPECT_EQ(133, H().max_cst);
}

TEST_F(Stations, CardPulledMidLoad)
{
    Load({{0, 0, 0, TideBlock(0, 0, {{1.0f, 0}})}});
    U16 method, length, refItem;
    UINT32 ref;
    ASSERT_EQ(BP_OK, bp_GetPortServiceDataInfo(m_t.get(), kTideItem, Entry(0), &method, &length, &refItem, &ref));
    // The entry is found before the card is pulled, so the failure comes in the loader's own read;
    // count keeps its preset −1, so nothing was written.
    m_card.Pull();
    m_g.PrimaryTide.count = -1;
    EXPECT_NE(TC_STATUS_OK, tc_NOAATideDataLoad(&m_g, kTideItem, Entry(0), ref, length, &method));
    EXPECT_EQ(-1, m_g.PrimaryTide.count);
}


// Admiralty head: meridian and the four levels (MHWS, MHWN, MLWN, MLWS).
Bytes BaHead(int16_t meridian, std::vector<float> levels = {5.0f, 4.0f, 2.0f, 1.0f})
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    // A zero pad to byte 16, then the four levels as floats.
    b.resize(16);
    for (float v : levels)
        PutF(b, v);
    return b;
}

// Fixed layout: Z0, g/H of M2, S2, K1, O1, then phi4, f4, phi6, f6, then optional seasonal.
Bytes BaFixed(size_t size, bool seasonal = false)
{
    // A meridian of 60 minutes. Nine floats at bytes 32 to 67 and four at 68 to 83 make the
    // 84-byte minimum, and twelve seasonal floats reach 132.
    Bytes b = BaHead(60);
    for (float v : {3.0f, 100.0f, 1.5f, 140.0f, 0.5f, 10.0f, 0.1f, 350.0f, 0.08f})
        PutF(b, v);
    for (float v : {kMissing, 0.1f, 20.0f, kMissing})
        PutF(b, v);
    if (seasonal)
        for (int m = 0; m < 12; ++m)
            PutF(b, 0.01f * (float)m);
    b.resize(size);
    return b;
}

Bytes BaGrouped(const std::vector<std::vector<float>>& groups)
{
    Bytes b = BaHead(0);
    // Each group is a count byte followed by that many floats, so no group lies at a fixed offset.
    for (const auto& g : groups) {
        b.push_back((uint8_t)g.size());
        for (float v : g)
            PutF(b, v);
    }
    return b;
}

Bytes StreamBlock(int16_t meridian, int bad = -1, bool missingRate = false)
{
    Bytes b;
    Put16(b, 0), Put16(b, (uint16_t)meridian);
    // After an 8-byte head come 13 entries for hours −6 to +6, 177 bytes in all. Each entry is 13
    // bytes: an hour byte, a 16-bit direction word, a float rate, a 16-bit word and a float. bad
    // replaces one entry's direction word with 0xFFFF, and entry 12 reads as hour 6, direction
    // 120, rate 2.2 and 196.
    b.resize(8);
    for (int h = -6; h <= 6; ++h) {
        b.push_back((uint8_t)(int8_t)h);
        Put16(b, h + 6 == bad ? 0xFFFF : (uint16_t)(10 * (h + 6)));
        PutF(b, missingRate && h == 0 ? kMissing : 1.0f + 0.1f * (float)(h + 6));
        Put16(b, (uint16_t)(190 + h));
        PutF(b, 0.5f);
    }
    return b;
}

class Admiralty : public Stations {
protected:
    U32 Ba(int k)
    {
        U16 method, length, refItem;
        UINT32 ref;
        EXPECT_EQ(BP_OK, bp_GetPortServiceDataInfo(m_t.get(), kTideItem, Entry(k), &method, &length, &refItem, &ref));
        // Ba resets m_ba and binds it to the table, then passes the looked-up method through
        // m_method, which the loader may rewrite.
        m_ba = BA_TIDE_STATION{};
        m_ba.pTable = m_t.get();
        m_method = method;
        return tc_BATideDataLoad(&m_ba, kTideItem, Entry(k), ref, length, &m_method);
    }
    BA_TIDE_STATION m_ba{};
    U16 m_method = 0;
};

TEST_F(Admiralty, FixedLayoutLengths)
{
    struct Case {
        size_t size;
        bool seasonal;
        U32 status;
        bool flag;
    } cases[] = {
        {84, false, TC_STATUS_OK, false}, {88, false, TC_STATUS_OK, false},
        {89, true, TC_STATUS_BAD_BLOCK, false}, // the seasonal table does not fit
        {132, true, TC_STATUS_OK, true},        {83, false, TC_STATUS_BAD_BLOCK, false},
    };
    for (const Case& c : cases) {
        Load({{0x81, 0, 0, BaFixed(c.size, c.seasonal)}});
        EXPECT_EQ(c.status, Ba(0)) << c.size;
        if (c.status != TC_STATUS_OK)
            continue;
        EXPECT_EQ(c.flag, (m_ba.Flags & BA_FLAG_SEASONAL) != 0) << c.size;
        EXPECT_NEAR(c.flag ? 0.11 : 0.0, m_ba.Seasonal[11], 1e-6) << c.size;
        EXPECT_EQ(3600, m_ba.Meridian);
        // Method 0x81 has bit 0x01 set, so levels are feet turned into metres (5 ft is 1.524 m),
        // while MeanLevel and Harmonic keep the block's values.
        EXPECT_NEAR(5.0 * 0.3048, m_ba.Levels[0], 1e-9); // feet
        EXPECT_NEAR(3.0, m_ba.MeanLevel[0], 1e-6);
        EXPECT_NEAR(1.5, m_ba.Harmonic[0][1], 1e-6);
        EXPECT_NEAR(0.08, m_ba.Harmonic[0][7], 1e-6);
        EXPECT_EQ(0.0, m_ba.Shallow[0][0]); // missing counts as 0
        EXPECT_NEAR(20.0, m_ba.Shallow[0][2], 1e-6);
    }
}

TEST_F(Admiralty, GroupedLayout)
{
    // There are thirteen one-value groups, and a fourteenth group becomes the seasonal table.
    // overCap gives group 0 eleven values, which the loader rejects under method 0x20.
    std::vector<std::vector<float>> g(13, std::vector<float>{1.0f});
    g[0] = {2.0f, 3.0f, 3.1f, 3.2f};                 // age, then mean levels
    g[2] = std::vector<float>(12, 1.25f);            // H M2 by month
    g[10] = {kMissing};                              // f4 missing -> 0
    auto withSeasonal = g;
    withSeasonal.push_back(std::vector<float>(12, 0.05f));
    auto overCap = g;
    overCap[0] = std::vector<float>(11, 1.0f);
    Bytes cut = BaGrouped(g);
    cut.resize(cut.size() - 2); // a group's values run past the data

    Load({{0x90, 0, 0, BaGrouped(g)},
          {0x90, 0, 0, BaGrouped(withSeasonal)},
          {0x20, 0, 0, BaGrouped(overCap)},
          {0x90, 0, 0, cut}});
    ASSERT_EQ(TC_STATUS_OK, Ba(0));
    EXPECT_EQ(0x1 | 0x4, m_ba.Flags);
    EXPECT_NEAR(3.2, m_ba.MeanLevel[3], 1e-6);
    EXPECT_NEAR(1.25, m_ba.Harmonic[11][1], 1e-6);
    EXPECT_EQ(0.0, m_ba.Shallow[0][1]);
    EXPECT_EQ(0.0, m_ba.Seasonal[5]); // its count byte lies past the data
    ASSERT_EQ(TC_STATUS_OK, Ba(1));
    EXPECT_EQ(0x1 | 0x4 | BA_FLAG_SEASONAL, m_ba.Flags);
    EXPECT_NEAR(0.05, m_ba.Seasonal[5], 1e-6);
    EXPECT_EQ(TC_STATUS_BAD_BLOCK, Ba(2));
    EXPECT_EQ(TC_STATUS_BAD_BLOCK, Ba(3));
}

TEST_F(Admiralty, SecondaryPortKeepsItsMethodWord)
{
    // Sixteen zero bytes come before twelve floats. Times and differences are in minutes (60 gives
    // 3600 seconds), and heights are feet of the reference (1.0 gives 0.3048 m). Missing values
    // stay NaF here, unlike the fixed layout's shallow terms, which become 0.
    Bytes sec(16, 0);
    for (float v : {60.0f, 20.0f, 720.0f, kMissing, 180.0f, -10.0f, 900.0f, 5.0f, 1.0f, 0.5f, -0.5f, kMissing})
        PutF(sec, v);
    Load({{0x81, 0, 0, BaFixed(84)}, {0x08, 0, Entry(0), sec}, {0x00, 0, 0, BaFixed(84)}, {0x08, 0, Entry(2), sec}});
    ASSERT_EQ(TC_STATUS_OK, Ba(1));
    // The secondary keeps its own method 0x08 beside the reference's 0x81, and the caller's method
    // word becomes the reference's.
    EXPECT_EQ(0x08, m_ba.OwnMethod);
    EXPECT_EQ(0x81, m_ba.RefMethod);
    EXPECT_EQ(0x81, m_method);
    EXPECT_EQ(3600.0, m_ba.HighTimes[0]);
    EXPECT_EQ(1200.0, m_ba.HighDiffs[0]);
    EXPECT_TRUE(tce::IsNaF(&m_ba.HighDiffs[1]));
    EXPECT_EQ(-600.0, m_ba.LowDiffs[0]);
    EXPECT_NEAR(0.3048, m_ba.HeightDiffs[0], 1e-9); // the reference is in feet
    EXPECT_TRUE(tce::IsNaF(&m_ba.HeightDiffs[3]));
    EXPECT_EQ(0.0, m_ba.SecSeasonal[0]);
    // Record 3 names record 2, whose method 0x00 is refused as a reference.
    EXPECT_EQ(TC_STATUS_REFERENCE_METHOD, Ba(3));
}

TEST_F(Admiralty, TidalStreams)
{
    struct Case {
        Bytes block;
        U32 status;
    } cases[] = {
        {StreamBlock(60), TC_STATUS_OK},
        {StreamBlock(60, 4), TC_STATUS_NO_DATA},        // direction word 0xFFFF
        {StreamBlock(60, -1, true), TC_STATUS_NO_DATA}, // spring rate missing
        {Bytes(176, 0), TC_STATUS_BAD_BLOCK},
    };
    for (Case& c : cases) {
        // Current record 0 holds each case's block and refers to tide record 0 (method 0x81).
        // Current record 1 refers to tide record 1 (method 0x10). One call fills both ba and bc.
        Load({{0x81, 0, 0, BaFixed(84)}, {0x10, 0, 0, TideBlock(0, 0, {})}},
             {{0xA0, BP_TAB_TIDE_STATIONS, Entry(0), c.block}, {0xA0, BP_TAB_TIDE_STATIONS, Entry(1), StreamBlock(0)}});
        BA_TIDE_STATION ba{};
        BA_CURRENT_STATION bc{};
        bc.pTable = m_t.get();
        U16 method, length, refItem;
        UINT32 ref;
        ASSERT_EQ(BP_OK,
                  bp_GetPortServiceDataInfo(m_t.get(), kCurrentItem, Entry(0), &method, &length, &refItem, &ref));
        // A 0xFFFF direction word or a missing rate gives NO_DATA, while a 176-byte zero block,
        // one byte short of StreamBlock's 177, is refused as bad.
        EXPECT_EQ(c.status, tc_BACurrentDataLoad(&ba, &bc, kCurrentItem, Entry(0), refItem, ref, length, &method));
        if (c.status != TC_STATUS_OK)
            continue;
        // The meridian of 60 minutes gives 3600 seconds, and entry 12 is the +6 hour row as traced
        // in StreamBlock.
        EXPECT_EQ(3600, bc.Meridian);
        EXPECT_EQ(-6.0, bc.Entries[0][0]);
        EXPECT_EQ(120.0, bc.Entries[12][1]);
        EXPECT_NEAR(2.2, bc.Entries[12][2], 1e-6);
        EXPECT_EQ(196.0, bc.Entries[12][3]);
        EXPECT_EQ(0x81, method);
        EXPECT_NEAR(3.0, ba.MeanLevel[0], 1e-6);
        ASSERT_EQ(BP_OK,
                  bp_GetPortServiceDataInfo(m_t.get(), kCurrentItem, Entry(1), &method, &length, &refItem, &ref));
        EXPECT_EQ(TC_STATUS_REFERENCE_METHOD,
                  tc_BACurrentDataLoad(&ba, &bc, kCurrentItem, Entry(1), refItem, ref, length, &method));
    }
}

} // namespace

// The sonar grey-scale tables: every sensitivity table, the 1200 kHz
// two-dimensional tables' telling rows and their monotony, the grey,
// white-line and side-scan tables, the clips from the settings, and the
// categorising of a column with gain and bottom black.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_kernel.h"
#include "sensors/s_grayscale.h"

namespace {

using Row = std::vector<int>;

// Copies n table bytes into ints, so a failed comparison prints numbers, not characters. Twelve(v,
// rest) puts 12 copies of v in front of rest: Twelve(80, {73, ..., 4}) has 12 + 19 = 31 entries,
// the same count as each Gen2 row, which the comparison demands.
Row Of(const U8* t, U32 n = GRAYSCALE_SENSITIVITIES) { return Row(t, t + n); }
Row Twelve(int v, Row rest)
{
    Row r(12, v);
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

TEST(GrayScaleTables, SensitivityTablesAsMeasured)
{
    EXPECT_EQ(Of(s_u8Sensitivity455KhzLE),
              Twelve(80, {73, 66, 60, 55, 50, 45, 40, 35, 30, 25, 22, 20, 18, 16, 14, 12, 10, 8, 4}));
    EXPECT_EQ(Of(s_u8Sensitivity455KhzUE), Twelve(255, {250, 245, 240, 235, 230, 225, 220, 215, 210, 200, 190, 180,
                                                         170, 160, 150, 140, 130, 115, 100}));
    EXPECT_EQ(Of(s_u8Sensitivity455KhzLE_Gen2), (Row{140, 135, 130, 125, 120, 115, 110, 105, 100, 95, 90,
                                                      85,  80,  75,  70,  65,  60,  55,  50,  48,  46, 40,
                                                      35,  30,  25,  20,  16,  14,  12,  10,  8}));
    EXPECT_EQ(Of(s_u8Sensitivity455KhzUE_Gen2), (Row{255, 254, 253, 252, 251, 250, 249, 248, 247, 246, 245,
                                                      244, 243, 244, 240, 239, 238, 237, 236, 235, 234, 230,
                                                      225, 220, 210, 200, 190, 180, 170, 160, 150}));
    EXPECT_EQ(Of(s_u8Sensitivity800KhzLE),
              Twelve(38, {35, 32, 29, 26, 23, 22, 21, 20, 19, 18, 17, 16, 14, 12, 10, 8, 6, 4, 2}));
    EXPECT_EQ(Of(s_u8Sensitivity800KhzUE), Twelve(200, {195, 190, 185, 180, 175, 170, 165, 160, 155, 150, 140, 130,
                                                         120, 110, 100, 90, 80, 70, 60}));
    EXPECT_EQ(Of(s_u8Sensitivity800KhzLE_Gen2), (Row{75, 70, 65, 60, 55, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30,
                                                      28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 9,  8,  7,  6,  5}));
    EXPECT_EQ(Of(s_u8Sensitivity800KhzUE_Gen2), (Row{250, 245, 240, 238, 236, 234, 232, 230, 228, 226, 224,
                                                      222, 220, 215, 210, 205, 200, 195, 190, 185, 180, 170,
                                                      160, 150, 140, 130, 120, 110, 100, 90,  80}));
    EXPECT_EQ(Of(s_u8Sensitivity1200KhzLE),
              Twelve(45, {40, 35, 30, 25, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(Of(s_u8Sensitivity1200KhzUE), Twelve(220, {215, 210, 205, 200, 195, 190, 185, 180, 175, 170, 160, 150,
                                                          140, 130, 120, 110, 100, 90, 80}));
}

// The two 1200 kHz tables are indexed [sensitivity 0..30][position 0..74]. The first and last
// column are gathered per sensitivity and checked whole.
TEST(GrayScaleTables, SideTablesTellingRowsAndMonotony)
{
    const auto& le = s_u8SideSensitivity1200KhzLE;
    const auto& ue = s_u8SideSensitivity1200KhzUE;
    Row leFirst, leLast, ueFirst, ueLast;
    for (U32 s = 0; s < 31; s++) {
        leFirst.push_back(le[s][0]);
        leLast.push_back(le[s][74]);
        ueFirst.push_back(ue[s][0]);
        ueLast.push_back(ue[s][74]);
    }
    EXPECT_EQ(leFirst, (Row{95, 90, 85, 80, 76, 72, 68, 64, 60, 56, 53, 50, 47, 44, 42, 40,
                            38, 36, 34, 32, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20}));
    // 11 listed values and then 23 down to 4 (20 more) make the 31 rows.
    Row want = {60, 56, 52, 48, 44, 40, 36, 33, 30, 27, 24};
    for (int v = 23; v >= 4; v--)
        want.push_back(v);
    EXPECT_EQ(leLast, want);
    want.clear();
    // 252 to 210 in steps of 2 gives 22 values and 205 to 165 in steps of 5 gives 9 more, 31 in
    // all.
    for (int v = 252; v >= 210; v -= 2)
        want.push_back(v);
    for (int v = 205; v >= 165; v -= 5)
        want.push_back(v);
    EXPECT_EQ(ueFirst, want);
    want.clear();
    // 22 even values from 140 to 98 plus the nine listed give 31.
    for (int v = 140; v >= 98; v -= 2)
        want.push_back(v);
    for (int v : {95, 91, 88, 84, 81, 77, 74, 70, 67})
        want.push_back(v);
    EXPECT_EQ(ueLast, want);

    // Sensitivity 0 of the lower clip.
    want = {95};
    // 1 + 30 × 2 + 4 × 3 + 2 = 75 positions, the whole row.
    for (int v = 94; v >= 65; v--)
        want.insert(want.end(), 2, v);
    for (int v = 64; v >= 61; v--)
        want.insert(want.end(), 3, v);
    want.insert(want.end(), 2, 60);
    EXPECT_EQ(Of(le[0], 75), want);
    // The upper clip, sensitivities 0 to 20: level to index 18, then 2 less per index.
    for (U32 s = 0; s <= 20; s++)
        for (U32 k = 0; k < 75; k++)
            EXPECT_EQ(ue[s][k], ue[s][0] - (k > 18 ? 2 * (int)(k - 18) : 0)) << s << " " << k;
    // Sensitivity 30.
    want = Row(9, 165);
    for (int v = 164; v >= 100; v -= 2)
        want.push_back(v);
    for (int v = 99; v >= 67; v--)
        want.push_back(v);
    EXPECT_EQ(Of(ue[30], 75), want);

    // Along a row, each step falls by 0, 1 or 2. Down a column, a higher sensitivity is never
    // above the one before it. Both tables are checked at all 31 × 75 points.
    for (const auto* t : {&le, &ue})
        for (U32 s = 0; s < 31; s++)
            for (U32 k = 0; k < 75; k++) {
                if (k > 0) {
                    const int step = (*t)[s][k - 1] - (*t)[s][k];
                    EXPECT_TRUE(step >= 0 && step <= 2) << s << " " << k;
                }
                if (s > 0) {
                    EXPECT_LE((*t)[s][k], (*t)[s - 1][k]) << s << " " << k;
                }
            }
    // The down-looking pair holds the same values.
    EXPECT_EQ(s_u8DownSensitivity1200KhzLE[5][40], le[5][40]);
    EXPECT_EQ(s_u8DownSensitivity1200KhzUE[25][60], ue[25][60]);
}

// The fixture gives its own index array to the table. Because the palette is filled with 0x1000 +
// i, Entry() turns a colour back into its palette entry number.
class GrayScale : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kernel start-up is done once per program, even if several suites of this program ask for
        // it.
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        // Every palette entry its own colour, so a colour names its entry.
        for (U32 i = 0; i < 256; i++)
            gCOLOR_pcolColorTable[i] = (COLOR)(0x1000 + i);
    }
    void SetUp() override
    {
        // A fresh database per test, so settings items written by one test cannot change the clips
        // in the next.
        H_DATABASE_vInit();
        table.ps32IndexTable = index;
    }
    static U32 Entry(COLOR c) { return (U32)c - 0x1000; }
    U32 EntryOf(U32 amplitude) const { return Entry(table.acColor[amplitude]); }
    S32 index[256] = {};
    GRAYSCALE_TABLE table = {};
};

TEST_F(GrayScale, GreyTable)
{
    // A 32-level ramp between clips 0 and 64. Amplitudes from 64 up stay at level 31, and the
    // colour's palette entry equals the level.
    S_GRAYSCALE_vCreateGrayScaleTableContrast(table.acColor, index, 32, 0, 64, 10, 20);
    struct Case {
        U32 amplitude;
        S32 level;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {32, 16}, {63, 31}, {64, 31}, {255, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(index[c.amplitude], c.level) << c.amplitude;
        EXPECT_EQ(EntryOf(c.amplitude), (U32)c.level) << c.amplitude;
    }
    // Gamma below 20 flattens the ramp around the midpoint.
    S_GRAYSCALE_vCreateGrayScaleTableContrast(table.acColor, index, 32, 0, 64, 10, 10);
    EXPECT_EQ(index[32], 16);
    EXPECT_GT(index[63], 16);
    EXPECT_LT(index[63], 31);
    // Equal clips: a step at the clip level.
    S_GRAYSCALE_vCreateGrayScaleTableContrast(table.acColor, index, 32, 100, 100, 10, 20);
    // With both clips at 100, amplitudes up to 100 map to level 0 and anything above maps to the
    // top level.
    EXPECT_EQ(index[100], 0);
    EXPECT_EQ(index[101], 31);
    EXPECT_EQ(index[0], 0);
    // White line from 200, whatever the clips.
    S_GRAYSCALE_vCreateWhiteLineGrayScaleTableContrast(table.acColor, index, 32, 0, 64, 200, 20);
    EXPECT_EQ(EntryOf(199), 31u);
    for (U32 a : {200u, 230u, 255u}) {
        EXPECT_EQ(EntryOf(a), 35u);
        EXPECT_EQ(index[a], 0);
    }
}

TEST_F(GrayScale, SideScanTable)
{
    // Linear: gamma 10, contrast 10, clips 50 and 82.
    S_GRAYSCALE_vCreateSideScanTable(table.acColor, index, 32, 50, 82, 10, 10);
    // Side-scan colours run backwards over entries 200..231, and the index is the entry minus 200.
    // E.g. 81, one below the upper clip, gives entry 201 and index 1.
    EXPECT_EQ(EntryOf(0), 231u);
    EXPECT_EQ(EntryOf(50), 231u);
    EXPECT_EQ(EntryOf(51), 231u);
    EXPECT_EQ(EntryOf(81), 201u);
    EXPECT_EQ(EntryOf(82), 200u);
    EXPECT_EQ(EntryOf(255), 200u);
    EXPECT_EQ(index[81], 1);
    // Each rule stays within the side-scan entries and falls with the amplitude.
    struct Case {
        U8 gamma, contrast;
    } rules[] = {{10, 10}, {4, 10}, {15, 10}, {30, 3}, {10, 3}, {10, 17}};
    for (const Case& r : rules) {
        S_GRAYSCALE_vCreateSideScanTable(table.acColor, index, 32, 40, 200, r.gamma, r.contrast);
        for (U32 a = 0; a < 256; a++) {
            EXPECT_GE(EntryOf(a), 200u) << (int)r.gamma << "/" << (int)r.contrast << " " << a;
            EXPECT_LE(EntryOf(a), 231u);
            EXPECT_EQ(index[a], (S32)EntryOf(a) - 200);
            // The fall with amplitude is only demanded between the clips and only for gamma 10;
            // the other rules are held just to the 200..231 range.
            if (a > 41 && a < 200 && r.gamma == 10) {
                EXPECT_LE(EntryOf(a), EntryOf(a - 1)) << (int)r.contrast << " " << a; // falls with the amplitude
            }
        }
        EXPECT_EQ(EntryOf(40), 231u);
        EXPECT_EQ(EntryOf(200), 200u);
    }
    // Clips the wrong way round: from the upper clip on, entry 200.
    S_GRAYSCALE_vCreateSideScanTable(table.acColor, index, 32, 90, 60, 10, 10);
    EXPECT_EQ(EntryOf(59), 231u);
    EXPECT_EQ(EntryOf(60), 200u);
    EXPECT_EQ(EntryOf(95), 200u);
}

TEST_F(GrayScale, ClipsFromTheSettings)
{
    struct Case {
        int ssts;   // -1: missing
        int stvg;   // -1: missing
        U8 sensitivity;
        U32 lower, upper; // the grey table's midpoint level lands at (lower + upper) / 2
    } cases[] = {{-1, 0, 20, 0, 80},   {-1, 0, 0, 126, 206},  {-1, 0, 30, 0, 17},
                 {11, 1, 0, 37, 125},  {-1, -1, 20, 0, 80},   {15, 1, 20, 0, 40},
                 {-1, 1, 20, 0, 60}};
    // Each case builds the table from the settings, then builds the same table straight from the
    // clips it should lead to, and compares the two index tables entry by entry. A missing
    // FCID_STVG gives the same clips as FCID_STVG = 0 (rows one and five).
    for (const Case& c : cases) {
        H_DATABASE_vInit();
        if (c.ssts >= 0)
            H_DATABASE_bUpdateEverythingU32(FCID_SSTS, (U32)c.ssts, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        if (c.stvg >= 0)
            H_DATABASE_bUpdateEverythingBoolean(FCID_STVG, (BOOLEAN)c.stvg, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_NEVER_EXPIRES);
        S_GRAYSCALE_vRecalulateGrayScaleTable(&table, c.sensitivity, 20, 10, POST_PROCESS_NONE, 0, 0);
        GRAYSCALE_TABLE want = {};
        S32 wantIndex[256];
        want.ps32IndexTable = wantIndex;
        S_GRAYSCALE_vRecalulateGrayScaleTableDirect(&want, POST_PROCESS_NONE, (U8)c.lower, (U8)c.upper, 0);
        for (U32 a = 0; a < 256; a++)
            ASSERT_EQ(index[a], wantIndex[a]) << c.ssts << "/" << c.stvg << " s" << (int)c.sensitivity << " a" << a;
    }
}

TEST_F(GrayScale, SideScanClipsFromTheSettings)
{
    // build takes the sensitivity, the second index into the two-dimensional tables, and the
    // flags, with FCID_SSIF and FCID_SDIF set as written below.
    auto build = [&](U8 s, U8 second, U8 flags) {
        S_GRAYSCALE_vRecalulateGrayScaleTable(&table, s, 10, 10, POST_PROCESS_SIDESCAN, second, flags);
    };
    auto expectClips = [&](U8 lower, U8 upper, const char* what) {
        GRAYSCALE_TABLE want = {};
        S32 wantIndex[256];
        want.ps32IndexTable = wantIndex;
        S_GRAYSCALE_vCreateSideScanTable(want.acColor, wantIndex, 32, lower, upper, 10, 10);
        for (U32 a = 0; a < 256; a++)
            ASSERT_EQ(index[a], wantIndex[a]) << what << " a" << a;
    };
    // The side-looking item names FCID_SSF1 and the down-looking one names FCID_SSF5. The flagged
    // builds read these to pick a table.
    H_DATABASE_bUpdateEverythingU32(FCID_SSIF, FCID_SSF1, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SDIF, FCID_SSF5, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    build(3, 40, 4); // side-looking, 1200 kHz: the two-dimensional tables
    expectClips(s_u8SideSensitivity1200KhzLE[3][40], s_u8SideSensitivity1200KhzUE[3][40], "side 1200");
    build(3, 75, 4); // second index beyond the table: clips 0
    expectClips(0, 0, "beyond");
    build(5, 0, 2); // down-imaging at 800 kHz
    expectClips(s_u8Sensitivity800KhzLE_Gen2[5], s_u8Sensitivity800KhzUE_Gen2[5], "down 800");
    build(5, 0, 0); // no item read: 455 kHz
    expectClips(s_u8Sensitivity455KhzLE_Gen2[5], s_u8Sensitivity455KhzUE_Gen2[5], "455");
    build(25, 0, 6); // +10 past the table: counts as 30
    expectClips(s_u8Sensitivity455KhzLE_Gen2[30], s_u8Sensitivity455KhzUE_Gen2[30], "flags 6");
    build(200, 0, 3);
    expectClips(s_u8Sensitivity1200KhzLE[30], s_u8Sensitivity1200KhzUE[30], "sensitivity 200");

    struct Case {
        FOURCHARID freq;
        U8 s;
        U32 gen;
        U8 le, ue;
    } lookups[] = {{FCID_SSF5, 4, 1, 55, 236},  {FCID_SSF5, 4, 0, 38, 200}, {FCID_SSF4, 10, 2, 90, 245},
                   {FCID_SSF4, 11, 2, 80, 255}, {FCID_SSF1, 30, 1, 5, 80},  {FCID_SSF4, 99, 0, 4, 100}};
    // Worked lookups: FCID_SSF5 at sensitivity 4 with gen 1 gives 55 and 236, entry 4 of the 800
    // kHz Gen2 pair. With gen 0 it gives 38 and 200 from the first 800 kHz pair. FCID_SSF4 at
    // sensitivity 99 gives 4 and 100, entry 30 of the first 455 kHz pair.
    for (const Case& c : lookups) {
        EXPECT_EQ(S_GRAYSCALE_pu8GetSSSensitivityLE(c.freq, c.s, c.gen), c.le) << (int)c.s << " " << c.gen;
        EXPECT_EQ(S_GRAYSCALE_pu8GetSSSensitivityUE(c.freq, c.s, c.gen), c.ue) << (int)c.s << " " << c.gen;
    }
}

TEST_F(GrayScale, CategorizeWithGainAndBottomBlack)
{
    // The index table is then overwritten with identity values, so each returned level names the
    // amplitude that was looked up after gain.
    S_GRAYSCALE_vRecalulateGrayScaleTableDirect(&table, POST_PROCESS_NONE, 0, 255, 0);
    for (U32 a = 0; a < 256; a++)
        index[a] = (S32)a; // the amplitude itself, to see which one was looked up
    const U8 column[6] = {0, 1, 5, 250, 100, 200};
    COLOR colors[6];
    S32 levels[6];
    struct Case {
        S8 gain;
        std::vector<S32> looked;
    } cases[] = {{0, {0, 1, 5, 250, 100, 200}}, {10, {0, 11, 15, 255, 110, 210}}, {-10, {0, 0, 0, 240, 90, 190}}};
    for (const Case& c : cases) {
        S_GRAYSCALE_vCategorize(column, colors, levels, 6, &table, 0, c.gain);
        EXPECT_EQ(std::vector<S32>(levels, levels + 6), c.looked) << (int)c.gain;
        for (U32 i = 0; i < 6; i++)
            EXPECT_EQ(colors[i], table.acColor[c.looked[i]]);
    }
    // Bottom black from sample 4 only in its mode; 0 or beyond the length: none.
    struct Bottom {
        POST_PROCESS_MODE mode;
        U32 start;
        U32 black;
    } bottoms[] = {{POST_PROCESS_BOTTOM_BLACK, 4, 2},
                   {POST_PROCESS_BOTTOM_BLACK, 0, 0},
                   {POST_PROCESS_BOTTOM_BLACK, 9, 0},
                   {POST_PROCESS_NONE, 4, 0}};
    // Start 4 in a 6-sample column blackens samples 4 and 5: colour entry 32 and level 0. Start 0,
    // a start past the column, or any other mode leaves every sample as it is.
    for (const Bottom& b : bottoms) {
        table.ePostProcessMode = b.mode;
        S_GRAYSCALE_vCategorize(column, colors, levels, 6, &table, b.start, 0);
        for (U32 i = 0; i < 6; i++) {
            const bool black = i >= 6 - b.black;
            EXPECT_EQ(Entry(colors[i]) == 32, black) << b.mode << " " << b.start << " " << i;
            EXPECT_EQ(levels[i], black ? 0 : (S32)column[i]);
        }
    }
    // Without an index table the levels are left alone.
    table.ps32IndexTable = nullptr;
    // A sentinel value, so the test can see whether the call wrote to levels at all.
    levels[0] = 77;
    S_GRAYSCALE_vCategorize(column, colors, levels, 6, &table, 0, 0);
    EXPECT_EQ(levels[0], 77);
}

} // namespace

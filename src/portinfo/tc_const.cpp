/*
 * Builds tidal harmonic terms and their sums in 16.16 fixed point from the constituent table and
 * time-sampled node tables. compute_global_tide_data fills one GLOBAL_TIDE_DATA for an engine
 * time: node factors in entries 0 to 42 come from interpolated tables, squares and products, and
 * nodal angles from NODAL_ANGLE_BASE on come from sums. set_tide_data reads that result through
 * each component's constituent row to make TIDE_TERMs. The sum, derivative and angle functions
 * combine those terms with each row's phase advance at any time t. The period helpers compare rows
 * after rounding their periods to a common number of fraction bits.
 */
#include "portinfo/tc_const.h"

namespace tce {

// Rows are addressed by tide_component::index. node_factor selects a GLOBAL_TIDE_DATA entry from 0
// to 42, and node_angle selects an offset from NODAL_ANGLE_BASE. Rows marked empty have period 1,
// so period_fraction reduces any time to a zero remainder for them.
const constituent constituent_table[CONSTITUENT_ROWS] = {
    {183149217, 12, 6, 24847, 13}, // M2
    {176947200, 12, 0, 0, 0}, // S2
    {88232029, 10, 11, 1816, 4}, // K1
    {95180421, 10, 3, 23032, 8}, // O1
    {31556925, 0, 0, 50968, 0}, // Sa
    {15778463, 0, 0, 36399, 0}, // Ssa
    {2380713, 0, 1, 23380, 0}, // Mm
    {5102886, 2, 6, 40689, 36}, // MSf
    {4721169, 2, 2, 11552, 1}, // Mf
    {88473600, 10, 0, 32768, 0}, // S1
    {99047510, 10, 3, 65188, 8}, // Q1
    {88716498, 10, 0, 63720, 0}, // P1
    {186654940, 12, 6, 1467, 13}, // N2
    {186178010, 12, 6, 7539, 13}, // NU2
    {176464057, 12, 12, 36399, 6}, // K2
    {179772755, 12, 10, 15459, 7}, // L2
    {190297490, 12, 6, 43623, 13}, // 2N2
    {189801789, 12, 6, 49695, 13}, // MU2
    {177189753, 12, 0, 540, 0}, // T2
    {366298434, 14, 24, 49695, 19}, // M4
    {359989598, 14, 6, 24847, 13}, // MS4
    {482757677, 15, 24, 49695, 19}, // 2MS6
    {85150224, 10, 4, 25196, 2}, // J1
    {91545287, 10, 9, 43972, 3}, // M1
    {244198956, 13, 8, 4503, 39}, // M3
    {488397912, 15, 29, 9006, 26}, // M6
    {732596868, 16, 33, 33854, 31}, // M8
    {82229112, 10, 5, 13368, 12}, // OO1
    {103242139, 10, 3, 41808, 8}, // 2Q1
    {176705310, 12, 0, 32228, 0}, // R2
    {353894400, 14, 0, 0, 0}, // S4
    {471859200, 15, 0, 0, 0}, // S6
    {180217393, 12, 6, 9388, 13}, // LAM2
    {98511863, 10, 3, 5723, 8}, // RHO1
    {241153670, 13, 19, 26663, 14}, // MK3
    {247322138, 13, 26, 47879, 40}, // 2MK3
    {369770923, 14, 24, 26315, 19}, // MN4
    {171151465, 12, 6, 40689, 36}, // 2SM2
    {102660296, 10, 3, 47879, 8}, // SIG1
    {91087523, 10, 4, 50043, 2}, // CHI1
    {88960721, 10, 0, 64260, 0}, // PI1
    {87991784, 10, 0, 1276, 0}, // PSI1
    {87752822, 10, 0, 38215, 0}, // PHI1
    {85550126, 10, 4, 19124, 2}, // THE1
    {82649744, 10, 4, 42504, 2}, // SO1
    {241604428, 13, 3, 23032, 8}, // SO3
    {235714478, 13, 11, 1816, 4}, // SK3
    {359488998, 14, 20, 61247, 15}, // MK4
    {491474846, 15, 29, 51162, 26}, // 2MN6
    {482307339, 15, 27, 20558, 23}, // 2MK6
    {477246227, 15, 6, 24847, 13}, // 2SM6
    {193569435, 12, 24, 26315, 19}, // MNS2
    {173327475, 12, 7, 59779, 10}, // KJ2
    {182631662, 12, 20, 61247, 15}, // MKS2
    {247322138, 13, 14, 47879, 18}, // MO3
    {485763735, 15, 24, 26315, 19}, // MSN6
    {94623005, 10, 4, 26663, 2}, // TAU1
    {183669714, 12, 3, 21216, 8},
    {194150937, 12, 13, 55451, 17}, // OQ2
    {476806108, 15, 20, 61247, 15}, // MSK6
    {173793572, 12, 24, 23380, 0}, // MSN2
    {353410597, 14, 12, 36399, 6}, // SK4
    {363342955, 14, 6, 1467, 13}, // SN4
    {91545287, 10, 9, 43972, 2}, // M1 (second definition)
    {2748552, 0, 1, 17309, 0}, // MSm
    {1, 0, 0, 0, 0}, // empty
    {92066932, 10, 3, 7572, 8},
    {79546011, 10, 5, 36748, 12}, // UPS1
    {1, 0, 0, 0, 0}, // empty
    {1, 0, 0, 0, 0}, // empty
    {1, 0, 0, 0, 0}, // empty
    {290835149, 14, 26, 51510, 22}, // 2MK5
    {565921152, 15, 11, 1816, 4}, // 2SK5
    {416373371, 15, 31, 10822, 28}, // 3MK7
    {586077495, 16, 36, 58701, 34},
    {83074702, 10, 3, 38873, 9},
    {193569435, 12, 24, 26315, 19}, // MNS2
    {197489689, 12, 24, 2935, 19},
    {196955863, 12, 25, 41774, 27},
    {193056564, 12, 25, 65154, 27},
    {170699413, 12, 20, 11552, 37},
    {190923199, 12, 28, 42432, 41},
    {185643221, 12, 22, 11170, 24},
    {182117024, 12, 21, 32110, 16},
    {180721336, 12, 27, 5757, 5},
    {172863871, 12, 28, 30643, 11},
    {250498805, 13, 14, 24499, 18},
    {369302388, 14, 25, 65154, 27},
    {372832340, 14, 29, 9006, 26},
    {362890559, 14, 18, 40307, 21},
    {373309879, 14, 24, 2935, 19},
    {356697574, 14, 10, 15459, 7},
    {297528310, 14, 15, 49346, 25},
    {295275993, 14, 15, 7191, 25}, // 2MO5
    {286843829, 14, 19, 26663, 14},
    {286525903, 14, 23, 30294, 38},
    {291162715, 14, 24, 47879, 19},
    {294939112, 14, 29, 10822, 26},
    {293019976, 14, 26, 28130, 22},
    {497321845, 15, 30, 43241, 33},
    {494590795, 15, 29, 27782, 26},
    {479788596, 15, 18, 40307, 21},
    {485359266, 15, 25, 65154, 27},
    {494171499, 15, 30, 1086, 33},
    {491060814, 15, 30, 24466, 33},
    {423188002, 15, 17, 8658, 30},
    {420865992, 15, 31, 29598, 28},
    {416708955, 15, 15, 7191, 25},
    {412267023, 15, 16, 18742, 20},
    {729629417, 16, 29, 51162, 26},
    {726233231, 16, 29, 9006, 26},
    {719979197, 16, 24, 49695, 19},
    {739541845, 16, 33, 52629, 31},
    {736052975, 16, 33, 10473, 31},
    {722868515, 16, 25, 65154, 27},
    {735588555, 16, 34, 49313, 35},
    {729173066, 16, 30, 24466, 33},
    {725723545, 16, 32, 45405, 29},
    {719478248, 16, 27, 20558, 23},
    {653903167, 16, 35, 54445, 32},
    {651174042, 16, 35, 12289, 32},
    {648467602, 16, 35, 35669, 32},
    {643476628, 16, 31, 10822, 28},
    {588287318, 16, 36, 35321, 34},
    {584176786, 16, 33, 10473, 31},
    {581997679, 16, 33, 33854, 31},
    {579834769, 16, 30, 24466, 33},
    {577974272, 16, 29, 9006, 26},
    {1055236460, 17, 35, 35669, 32},
    {974154524, 17, 36, 35321, 34},
    {971122832, 17, 36, 58701, 34},
    {968109952, 17, 34, 49313, 35},
    {965515354, 17, 33, 33854, 31},
};

// Each route interpolates one table into GLOBAL_TIDE_DATA entry `entry`, from samples 2^21 time
// units apart; the four routes below use samples 2^19 apart.
const node_route coefficient_table[13] = {
    {f73_table, 1},   {f75_table, 3},   {f76_table, 4},   {f77_table, 5},   {f78_table, 6},
    {f79_table, 7},   {f149_table, 8},  {f227_table, 11}, {f235_table, 12}, {xi_table, 37},
    {ni_table, 38},   {minus_ni_1_table, 40}, {ni_2_table, 42},
};
const node_route coefficient_large_table[4] = {
    {f206_table, 9}, {f215_table, 10}, {minus_ni_q_table, 39}, {xi_ni_r_table, 41}};

namespace {

struct triple {
    int dest, a, b;
};
// Rows are applied in order, and each reads only entries already set: 14 = e3 × e6 comes before 15
// = e14 × e6. Rows reading e24 or e33 rely on the squares taken just before the loop.
constexpr triple coefficient_multiplication_table[19] = {
    {14, 3, 6},   {15, 14, 6},  {16, 14, 12}, {17, 15, 6},  {18, 6, 10},  {19, 6, 11},  {20, 6, 12},
    {21, 20, 12}, {22, 18, 12}, {25, 24, 10}, {26, 24, 11}, {27, 24, 12}, {29, 24, 6},  {30, 29, 10},
    {31, 29, 11}, {32, 29, 12}, {34, 33, 10}, {35, 33, 11}, {36, 29, 24},
};
// These are indices into the nodal angles u, applied in order once u0 to u9 are set: 13 = u8 + u2
// must come before 14 = u13 + u4.
constexpr triple coefficient_addition_table[26] = {
    {10, 2, 2},   {11, 6, 6},   {12, 1, 2},   {13, 8, 2},   {14, 13, 4},  {15, 13, 6},  {16, 15, 6},
    {17, 8, 8},   {18, 13, 8},  {19, 13, 13}, {20, 18, 6},  {21, 13, 7},  {22, 19, 4},  {23, 15, 13},
    {24, 7, 15},  {25, 19, 8},  {26, 19, 13}, {27, 19, 7},  {28, 26, 4},  {29, 19, 15}, {30, 26, 8},
    {31, 19, 19}, {32, 26, 14}, {33, 26, 7},  {34, 31, 13}, {35, 31, 7},
};

// One in 16.16; as an angle, one full turn.
constexpr fixed ONE = 0x10000;

// Rounded interpolation between samples 2^bits apart (wide product: the fine
// tables change fast enough to leave 32 bits).
S32 Sample(const S32* T, U32 t, int bits)
{
    const U32 i = t >> bits, r = t & ((1u << bits) - 1);
    const S64 p = (S64)r * (T[i + 1] - T[i]);
    const S64 half = (S64)1 << (bits - 1);
    // Adds the rounded share of the step between neighbours. The negative branch rounds the
    // magnitude, so halves round away from zero both ways. With bits 21, r = 2^20 and T[i] = 100,
    // T[i + 1] = 103 gives 102 and T[i + 1] = 97 gives 98.
    return (S32)(p >= 0 ? T[i] + ((p + half) >> bits) : T[i] - ((half - p) >> bits));
}

// Divides by 2^n, rounding halves up: shifting by n - 1 keeps the highest dropped bit, which the
// +1 carries in. x = 13 with n = 2 gives 3, and x = 14 gives 4. n = 0 returns x, since a shift by
// n - 1 would be invalid.
U32 RoundShift(U32 x, U32 n) { return n == 0 ? x : ((x >> (n - 1)) + 1) >> 1; }

const constituent& Row(int r) { return constituent_table[r]; }

} // namespace

bool compute_global_tide_data(GLOBAL_TIDE_DATA* g, U32 t)
{
    if (t >= NODE_TABLE_END)
        return false;
    fixed* e = g->value;
    for (const node_route& c : coefficient_table)
        e[c.entry] = Sample(c.table, t, 21);
    for (const node_route& c : coefficient_large_table)
        e[c.entry] = Sample(c.table, t, 19);
    // Exactly one: the factor for rows whose node_factor is 0, such as S2.
    e[0] = ONE;
    e[2] = fixed_multiply(65007, e[7]);
    e[13] = fixed_square(e[3]);
    // e24 and e33 must exist before the product table, whose later rows read them.
    e[24] = fixed_square(e[6]);
    e[33] = fixed_square(e[24]);
    for (const triple& m : coefficient_multiplication_table)
        e[m.dest] = fixed_multiply(e[m.a], e[m.b]);
    // Placed after the table, which supplies e19 and e11.
    e[23] = fixed_multiply(e[19], fixed_square(e[11]));
    e[28] = fixed_square(e[20]);

    // u[k] is entry 43 + k, the entry that a row's node_angle k selects.
    fixed* u = e + NODAL_ANGLE_BASE;
    const fixed xi = e[37], nu = e[38];
    u[0] = 0;
    u[1] = fixed_subtract(ONE, fixed_add(xi, xi));
    u[2] = fixed_subtract(ONE, nu);
    u[3] = e[39];
    u[4] = e[40];
    u[5] = fixed_add(ONE, e[42]);
    u[6] = fixed_subtract(ONE, e[42]);
    u[7] = e[41];
    // u8 = 1 + 2xi - nu turns; u9 mirrors it about one turn.
    u[8] = fixed_add(ONE, fixed_subtract(fixed_add(xi, xi), nu));
    u[9] = fixed_subtract(2 * ONE, u[8]);
    for (const triple& a : coefficient_addition_table)
        u[a.dest] = fixed_add(u[a.a], u[a.b]);
    u[36] = fixed_subtract(3 * ONE, u[13]);
    u[37] = fixed_add(u[36], u[6]);
    u[38] = fixed_add(u[14], fixed_add(u[4], u[4]));
    u[39] = fixed_add(u[13], fixed_subtract(xi, nu));
    u[40] = fixed_subtract(fixed_add(2 * ONE, u[19]), u[4]);
    u[41] = fixed_subtract(fixed_add(ONE, u[19]), u[11]);
    return true;
}

// g must be computed for the time at hand, and out must hold station->count terms. Each amplitude
// is the station amplitude times the row's node factor. Each phase is the node angle plus the
// equilibrium argument minus the station phase.
void set_tide_data(const PRIMARY_TIDE_DATA* station, const GLOBAL_TIDE_DATA* g, TIDE_TERM* out)
{
    for (S32 i = 0; i < station->count; ++i) {
        const tide_component& c = station->components[i];
        const constituent& r = Row(c.index);
        out[i].amplitude = fixed_multiply_int(g->value[r.node_factor], c.amplitude);
        const fixed u = g->value[NODAL_ANGLE_BASE + r.node_angle];
        // ONE adds a whole turn, which leaves the angle unchanged modulo a turn. For example, u =
        // 0, V0 = 24847 and phase 30000 give 60383.
        out[i].phase = fixed_add(ONE, fixed_subtract(fixed_add(u, (fixed)r.equilibrium_argument), c.phase));
    }
}

// Returns (a × 2^n mod b) / b of a turn. For S2 at a = 3600, b = 176947200 and n = 12, 3600 × 4096
// = 14745600 is below b, so the phase is 1/12 turn, about 5461. Reducing a first keeps the shifted
// value within 64 bits for the table's shifts, which are at most 17.
fixed period_fraction(U32 a, U32 b, U32 n)
{
    // a x 2^n mod b: the fraction bits of the period scale the time.
    const U32 x = (U32)(((U64)(a % b) << n) % b);
    return fixed_long_ratio(x, b);
}

fixed phase_advance(int row, U32 t) { return period_fraction(t, Row(row).period, Row(row).period_shift); }

// terms must come from set_tide_data for this station, in component order; each component adds
// amplitude × cos(advance + phase).
fixed sum_variable_components(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t)
{
    fixed s = 0;
    for (S32 i = 0; i < station->count; ++i) {
        const fixed angle = fixed_add(phase_advance(station->components[i].index, t), terms[i].phase);
        s = fixed_add(s, fixed_multiply(fixed_positive_cos(angle), terms[i].amplitude));
    }
    return s;
}

fixed sum_components(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t)
{
    return fixed_add(int_to_fixed(station->datum), sum_variable_components(station, terms, t));
}

// The same loop with sine in place of cosine; any speed scaling must already be in terms.
fixed compute_primary_derivative(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t)
{
    fixed s = 0;
    for (S32 i = 0; i < station->count; ++i) {
        const fixed angle = fixed_add(phase_advance(station->components[i].index, t), terms[i].phase);
        s = fixed_add(s, fixed_multiply(fixed_positive_sin(angle), terms[i].amplitude));
    }
    return s;
}

// Periods carry different fraction bits, so the one with more is rounded to the other's scale
// first. M4 at shift 14 against M2 at shift 12 is divided by 4, giving 91574609. Ties return
// row_a.
int min_period_index(int row_a, int row_b)
{
    const constituent &a = Row(row_a), &b = Row(row_b);
    U32 pa = a.period, pb = b.period;
    if (a.period_shift > b.period_shift)
        pa = RoundShift(pa, a.period_shift - b.period_shift);
    else
        pb = RoundShift(pb, b.period_shift - a.period_shift);
    return pb < pa ? row_b : row_a;
}

// Folds min_period_index over the components; a station with no components gives row 0.
int search_min_period(const PRIMARY_TIDE_DATA* station)
{
    if (station->count <= 0)
        return 0;
    int row = station->components[0].index;
    for (S32 i = 1; i < station->count; ++i)
        row = min_period_index(row, station->components[i].index);
    return row;
}

// out[i] is the reference period divided by the component period, after the same alignment as
// min_period_index. With M4 as reference against M2, the ratio is 91574609 / 183149217, about
// 32768 (one half).
void compute_component_ratios(const PRIMARY_TIDE_DATA* station, int reference_row, fixed* out)
{
    const constituent& r0 = Row(reference_row);
    for (S32 i = 0; i < station->count; ++i) {
        const constituent& ri = Row(station->components[i].index);
        if (ri.period_shift < r0.period_shift)
            out[i] = fixed_long_ratio(RoundShift(r0.period, r0.period_shift - ri.period_shift), ri.period);
        else
            out[i] = fixed_long_ratio(r0.period, RoundShift(ri.period, ri.period_shift - r0.period_shift));
    }
}

fixed compute_angle(int row, fixed base, U32 t) { return fixed_add(phase_advance(row, t), base); }

} // namespace tce

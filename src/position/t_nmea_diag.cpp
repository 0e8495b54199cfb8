// Sky plot data of the GPS diagnostic view.
#include "position/t_nmea_diag.h"

#include <algorithm>
#include <cmath>

#include "core/h_databox.h"
#include "core/h_database.h"
#include "geo/u_nav.h"

namespace {

// Label boxes sit on a circle of this radius; two overlap while they are
// closer than this across and this high (boxes are wide and low).
constexpr double kLabelRadius = 41.0 * 64.0 / 20.0;
// The clearances are compared against differences of positions on the kLabelRadius circle of about
// 131.2.
constexpr double kClearWidth = 70.0;
constexpr double kClearHeight = 26.0;

// For each whole-degree label angle, lower and upper hold the nearest angle below and above at
// which a neighbouring label no longer overlaps it.
struct LabelTables {
    U16 lower[360];
    U16 upper[360];
};

// Both angles are placed on the label circle with sin as x and cos as y. For example, 0 against 32
// gives dx 69.5 and dy 19.9, which overlap. 0 against 33 gives dx 71.5, which is clear, so
// upper[0] is 33. Near 90 the height decides instead: 90 against 102 gives dy 27.3, so upper[90]
// is 102.
bool Overlap(int a, int b)
{
    const double ra = a * M_PI / 180.0, rb = b * M_PI / 180.0;
    const double dx = kLabelRadius * (sin(ra) - sin(rb));
    const double dy = kLabelRadius * (cos(ra) - cos(rb));
    return fabs(dx) < kClearWidth && fabs(dy) < kClearHeight;
}

const LabelTables& Tables()
{
    // Built once, on the first call. Each direction searches at most 179 steps. If every step
    // overlaps, the limit ends 180 degrees away.
    static const LabelTables t = [] {
        LabelTables r{};
        for (int a = 0; a < 360; a++) {
            int up = 1, down = 1;
            while (up < 180 && Overlap(a, (a + up) % 360))
                up++;
            while (down < 180 && Overlap(a, (a - down + 360) % 360))
                down++;
            r.upper[a] = (U16)((a + up) % 360);
            r.lower[a] = (U16)((a - down + 360) % 360);
        }
        return r;
    }();
    return t;
}

// Channels 1 to 9 become '1' to '9', and 10 to 20 become 'A' to 'K', because '7' + 10 is 'A'.
FOURCHARID SatKey(char system, U32 channel)
{
    const char c = (char)(channel <= 9 ? '0' + channel : '7' + channel);
    return MAKE_FOURCHARID('I', 'S', system, c);
}

S32 Diff(S32 a, S32 b)
{
    return U_NAV_nHeadingDiff(a, b);
}

U16 Move(U16 angle, S32 by)
{
    return U_NAV_nHeadingSum(angle, by);
}

// Each label moves toward its satellite's azimuth, but no further than its neighbours allow.
// Moving up stops at the lower limit of the next label's angle, and moving down stops at the upper
// limit of the previous one. Indices wrap, so the first and last labels are neighbours. The
// downward pass walks the array from the end.
void PullPass(SAT_INFO* s, U32 n, bool downward)
{
    const LabelTables& t = Tables();
    for (U32 k = 0; k < n; k++) {
        const U32 i = downward ? n - 1 - k : k;
        const U32 next = (i + 1) % n, prev = (i + n - 1) % n;
        const S32 d = Diff(s[i].nAzimuth, s[i].nAngle);
        if (d > 0)
            s[i].nAngle = Move(s[i].nAngle, std::min(d, Diff(t.lower[s[next].nAngle], s[i].nAngle)));
        else if (d < 0)
            s[i].nAngle = Move(s[i].nAngle, std::max(d, Diff(t.upper[s[prev].nAngle], s[i].nAngle)));
    }
}

// Only touching pairs are handled, where label i sits exactly at the lower limit of label j and
// each is pushed toward the other (a and b both zero or more). The label that is pulled harder
// moves by half the difference, within its other neighbour's limit, and its partner follows to
// stay touching. For example, with a 10 and b 2, j moves up 4 if there is room.
void BalancePass(SAT_INFO* s, U32 n)
{
    const LabelTables& t = Tables();
    for (S32 i = (S32)n - 1; i >= 0; i--) {
        const U32 j = (U32)(i + 1) % n;
        if (s[i].nAngle != t.lower[s[j].nAngle])
            continue;
        const S32 a = Diff(s[i].nAzimuth, s[i].nAngle);
        const S32 b = Diff(s[j].nAngle, s[j].nAzimuth);
        if (a < 0 || b < 0)
            continue;
        if (a > b + 1) {
            const U32 nj = (j + 1) % n;
            s[j].nAngle = Move(s[j].nAngle, std::min(Diff(t.lower[s[nj].nAngle], s[j].nAngle), (a - b) / 2));
            s[i].nAngle = t.lower[s[j].nAngle];
            i--; // the next label of the pass keeps its place
        } else if (b > a + 1) {
            const U32 pi = (U32)(i + (S32)n - 1) % n;
            s[i].nAngle = Move(s[i].nAngle, std::max(Diff(t.upper[s[pi].nAngle], s[i].nAngle), (a - b) / 2));
            s[j].nAngle = t.upper[s[i].nAngle];
        }
    }
}

} // namespace

U16 T_NMEA_u16LabelLowerLimit(U16 u16Angle)
{
    // The % 360 maps any U16 into the table.
    return Tables().lower[u16Angle % 360];
}

U16 T_NMEA_u16LabelUpperLimit(U16 u16Angle)
{
    return Tables().upper[u16Angle % 360];
}

// Reads channels 1 to 20 of systems 'A' and 'B'. Each word packs the number in bits 0 to 7,
// elevation in 8 to 14, azimuth in 15 to 23, SNR in 24 to 30 and the used flag in bit 31. The
// entries in pSats are kept sorted by azimuth as they are inserted.
U32 T_NMEA_u32CollectSatellites(SAT_INFO* pSats, SAT_SIGNAL* pSignal)
{
    U32 n = 0;
    S32 sum = 0, count = 0;
    // SNRs that enter the signal summary: any nonzero SNR of system 'A', and only the used
    // satellites of system 'B'.
    S32 snrs[DIAG_MAX_SATELLITES];
    for (char system : {'A', 'B'}) {
        for (U32 ch = 1; ch <= 20; ch++) {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            // Missing, invalid and zero words are skipped.
            if (!H_DATABASE_bFetchU32(SatKey(system, ch), &v, &valid, nullptr) || !valid || v == 0)
                continue;
            SAT_INFO sat{};
            sat.nSatNum = (U8)(v & 0xff);
            sat.nElevation = (U8)((v >> 8) & 0x7f);
            sat.nAzimuth = (U16)((v >> 15) & 0x1ff);
            sat.nSNR = (U8)((v >> 24) & 0x7f);
            sat.bUsed = (v >> 31) ? TRUE : FALSE;
            // A satellite seen again replaces its earlier entry.
            SAT_INFO* end = pSats + n;
            SAT_INFO* same = std::find_if(pSats, end, [&](const SAT_INFO& s) { return s.nSatNum == sat.nSatNum; });
            if (same != end) {
                std::copy(same + 1, end, same);
                n--;
                end--;
            }
            // upper_bound puts a satellite after any with the same azimuth, so equal azimuths keep
            // their arrival order.
            SAT_INFO* at = std::upper_bound(pSats, end, sat, [](const SAT_INFO& x, const SAT_INFO& y) {
                return x.nAzimuth < y.nAzimuth;
            });
            std::copy_backward(at, end, end + 1);
            *at = sat;
            n++;
            const bool counts = system == 'A' ? sat.nSNR > 0 : sat.bUsed != FALSE;
            if (counts) {
                sum += sat.nSNR;
                snrs[count++] = sat.nSNR;
            }
        }
    }
    if (pSignal) {
        // Both values are rounded to the nearest whole number. For the average, a sum of 131 over
        // 3 gives 1310 / 3 = 436, then (436 + 5) / 10 = 44. For the top four, the sum times 2.5 is
        // a quarter of it in tenths: 143 gives 357, then 36.
        pSignal->nAverage = count ? (sum * 10 / count + 5) / 10 : 0;
        pSignal->nTop4 = 0;
        if (count >= 4) {
            std::sort(snrs, snrs + count, [](S32 a, S32 b) { return a > b; });
            pSignal->nTop4 = ((snrs[0] + snrs[1] + snrs[2] + snrs[3]) * 5 / 2 + 5) / 10;
        }
    }
    return n;
}

void T_NMEA_vPlaceLabels(SAT_INFO* pSats, U32 n)
{
    // Labels start spread evenly around the circle, for example 0, 60, 120 and so on for six. Four
    // or fewer stay that way, since 90 degrees apart is already clear. Because the satellites are
    // sorted by azimuth, the label order around the circle follows the satellite order.
    n = std::min(n, DIAG_MAX_LABELS);
    for (U32 i = 0; i < n; i++)
        pSats[i].nAngle = (U16)(i * 360 / n);
    if (n <= 4)
        return;
    // The order is a pull down, a pull up, balancing of touching pairs, and a final pull down.
    PullPass(pSats, n, true);
    PullPass(pSats, n, false);
    BalancePass(pSats, n);
    PullPass(pSats, n, true);
}

// ---- Drawing of the view ----

#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>
#include <time.h>

#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "geo/u_convert.h"
#include "platform/dd_sd.h"
#include "platform/p_host.h"
#include "position/t_nmea.h"
#include "ui/u_info_layers.h"
#include "ui/t_info_text.h"
#include "ui/u_view.h"

namespace {

constexpr S32 kRight = 800;
constexpr S32 kColumnRight = 412; // from x0
constexpr S32 kRightColumn = 436; // from x0
constexpr S32 kSkyCx = 211, kSkyCy = 297;

// Colours by palette position: background, frame, title, text, rules,
// used satellite (fill, label), unused satellite (fill, label).
constexpr COLOR kBackground = 0x0000;
constexpr COLOR kFrame = 0x8410;
constexpr COLOR kTitle = 0x001F;
constexpr COLOR kText = 0xFFFF;
constexpr COLOR kRule = 0x4208;
constexpr COLOR kRing = 0xC618;
constexpr COLOR kUsed = 0x07E0;
constexpr COLOR kUsedBox = 0x0320;
constexpr COLOR kUnused = 0xFD20;
constexpr COLOR kUnusedBox = 0x6200;

bool Unicode()
{
    return U_WSTRING_bIsUnicodeLanguage() != FALSE;
}

// The Unicode fonts have no bold form, so bold is ignored in those languages.
const FONT_DEF* Font(U32 size, bool bold)
{
    if (Unicode())
        return size <= 14 ? arialuni_size14_font_def_ptr : arialuni_size19_font_def_ptr;
    if (size <= 14)
        return bold ? myriad_pro_bold_size14_font_def_ptr : myriad_pro_size14_font_def_ptr;
    return bold ? myriad_pro_bold_size19_font_def_ptr : myriad_pro_size19_font_def_ptr;
}

const char* Text(const ARRAY_OF_STRING_PTRS& t)
{
    return t[nCurrentLanguage()];
}

// Our own formatted text: widened in the wide-text languages.
struct Buf {
    char s[128];
    // Converts s in place and returns it.
    const char* Wide()
    {
        if (Unicode())
            U_WSTRING_vReplaceNarrowWithWide(s, sizeof s);
        return s;
    }
};

void Put(BITMAP* b, const char* s, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT p{x, y};
    G_STRING_vPut(b, c, &p, f, reinterpret_cast<const BYTE*>(s));
}

void PutRight(BITMAP* b, const char* s, S32 right, S32 y, COLOR c, const FONT_DEF* f)
{
    const S32 w = (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(s));
    Put(b, s, right - w, y, c, f);
}

void PutCentred(BITMAP* b, const char* s, S32 cx, S32 y, COLOR c, const FONT_DEF* f)
{
    const S32 w = (S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(s));
    Put(b, s, cx - w / 2, y, c, f);
}

void Box(BITMAP* b, COLOR c, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    POINT p{x, y};
    if (filled)
        G_BOX_vDrawFilled(b, c, &p, (U32)w, (U32)h);
    else
        G_BOX_vDraw(b, c, &p, (U32)w, (U32)h);
}

void Line(BITMAP* b, COLOR c, S32 x1, S32 y1, S32 x2, S32 y2)
{
    POINT a{x1, y1}, e{x2, y2};
    G_LINE_vDraw(b, c, &a, &e);
}


// Time and date lines from "IDTM"; TRUE while blinking values show.
bool BlinkOn()
{
    // TRUE for the first half of every second, while tv_nsec is below 500,000,000.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ts.tv_nsec / 500000000) == 0;
}

void FormatTimeDate(U32 t, char* pTime, char* pDate)
{
    // Local time in the user's formats, as every other screen shows it.
    T_INFO_vFormatTimeAscii(t, TRUE, TRUE, pTime, pDate, nullptr, FALSE);
}

void DrawLeftRows(BITMAP* b, S32 x0, bool blink)
{
    const FONT_DEF* f = Font(19, false);
    Put(b, Text(Time), x0 + 10, 9, kText, f);
    Put(b, Text(Date), x0 + 10, 30, kText, f);
    U32 t = 0;
    BOOLEAN valid = FALSE;
    // An invalid time is drawn only in the on half of the blink, so stale values flash.
    if (H_DATABASE_bFetchU32(FCID_IDTM, &t, &valid, nullptr) && (valid || blink)) {
        Buf tm, dt;
        FormatTimeDate(t, tm.s, dt.s);
        PutRight(b, tm.Wide(), x0 + kColumnRight, 9, kText, f);
        PutRight(b, dt.Wide(), x0 + kColumnRight, 30, kText, f);
    }
    T_NMEA_vDrawDiagnosticLatLon(b, POINT{x0, 59}, blink ? TRUE : FALSE, nCurrentLanguage());
    U32 src = 0;
    valid = FALSE;
    // The Source row appears only when FCID_CGPS can be fetched at all.
    if (H_DATABASE_bFetchU32(FCID_CGPS, &src, &valid, nullptr)) {
        Put(b, Text(Source), x0 + 10, 109, kText, f);
        const char* name = T_NMEA_pGPSSource();
        if (name && (valid || blink))
            PutRight(b, name, x0 + kColumnRight, 109, kText, f);
    }
    Put(b, Text(Fix_Type), x0 + 10, 130, kText, f);
    PutRight(b, Text(*T_NMEA_pFixType()), x0 + kColumnRight, 130, kText, f);
}

// The unit's abbreviation as 8-bit text (the line is widened when drawn): a
// Unicode language's text narrowed, so that it is not cut at its first byte.
const char* UnitText(UNIT_TYPE u)
{
    // The text is held in a per-thread buffer, so each call overwrites the result of the previous
    // one on that thread.
    static thread_local char s[32];
    U_WSTRING_vUnicode2Ascii(s, H_DATABASE_pcUnitsString(u, nCurrentLanguage()), sizeof s, FALSE);
    return s;
}

bool FetchFloat(FOURCHARID key, float* v)
{
    return H_DATABASE_bFetchFloat(key, v, nullptr, nullptr) != FALSE;
}

void DrawRightColumn(BITMAP* b, S32 x0, const SAT_SIGNAL& sig)
{
    const FONT_DEF* f = Font(19, false);
    const S32 xl = x0 + kRightColumn, xr = kRight - 10;
    // Draws rules at 101, 159, 217, 275, 333 and 391. Each value is drawn 22 above its label's
    // row, for example the COG value at 108 over its label at 130.
    for (S32 y = 101; y < 440; y += 58)
        Line(b, kRule, xl - 12, y, kRight - 4, y);
    struct Row {
        const ARRAY_OF_STRING_PTRS* label;
        S32 y;
    } rows[] = {{&COG, 130}, {&Speed, 184}, {&Top_4, 242}, {&Avg_CNO, 300}, {&Est_Pos_Error, 358}, {&HDOP, 416}};
    for (const Row& r : rows)
        Put(b, Text(*r.label), xl, r.y, kText, f);
    Buf v;
    if (T_NMEA_bFormatDiagCourse(v.s, sizeof v.s))
        PutRight(b, v.Wide(), xr, 108, kText, f);
    if (T_NMEA_bFormatDiagSpeed(v.s, sizeof v.s))
        PutRight(b, v.Wide(), xr, 162, kText, f);
    snprintf(v.s, sizeof v.s, "%d", (int)sig.nTop4);
    PutRight(b, v.Wide(), xr, 220, kText, f);
    snprintf(v.s, sizeof v.s, "%d", (int)sig.nAverage);
    PutRight(b, v.Wide(), xr, 278, kText, f);
    float epe = 0;
    if (FetchFloat(FCID_IEPE, &epe)) {
        // Small distances step down to feet or metres, as everywhere.
        UNIT_TYPE u = H_DATABASE_CurrentUnits(D_DISTANCE);
        char number[16];
        // The formatter may change u, and the unit text is taken from u after the call.
        T_INFO_vFormatDistance(epe, &u, number);
        snprintf(v.s, sizeof v.s, "%s %s", number, UnitText(u));
        PutRight(b, v.Wide(), xr, 336, kText, f);
    }
    float hdop = 0;
    if (FetchFloat(FCID_IHDP, &hdop)) {
        snprintf(v.s, sizeof v.s, "%6.2f", hdop);
        PutRight(b, v.Wide(), xr, 394, kText, f);
    }
}

} // namespace

BOOLEAN T_NMEA_bFormatDiagCourse(char* pText, U32 u32Size)
{
    float hdg = 0;
    if (!FetchFloat(FCID_IHDG, &hdg))
        return FALSE;
    const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_HEADING);
    double course = hdg;
    // For magnetic units the variation is subtracted. For example, 10 with a variation of 15 gives
    // fmod(355, 360), which is 355. A missing variation returns TRUE with "---", so the row shows
    // dashes.
    if (u == U_DEG_MAGNETIC) {
        float var = 0;
        if (!FetchFloat(FCID_IMGV, &var)) {
            snprintf(pText, u32Size, "---");
            return TRUE;
        }
        course = fmod(course + 360.0 - var, 360.0);
    }
    snprintf(pText, u32Size, "%03.0f", course);
    return TRUE;
}

BOOLEAN T_NMEA_bFormatDiagSpeed(char* pText, U32 u32Size)
{
    // "ISPD" comes from the speed task; without one the receiver's speed
    // over ground is the speed it would publish.
    float spd = 0;
    // ISOG is read only when ISPD cannot be fetched.
    if (!FetchFloat(FCID_ISPD, &spd) && !FetchFloat(FCID_ISOG, &spd))
        return FALSE;
    const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_SPEED);
    snprintf(pText, u32Size, "%6.1f %s", dConvertFromInternal(spd, D_SPEED, u), UnitText(u));
    return TRUE;
}

void T_NMEA_vSatellitePosition(U16 nAzimuth, U8 nElevation, S32 x0, S32* pX, S32* pY)
{
    // Elevation 90 or more maps to the centre and 0 to radius 90. The even lambda divides the
    // product by 131,072, rounding half away from zero, and doubles the result. For example,
    // 3,932,160 gives 60. Azimuth 0 lies on the +y side, where the N letter is drawn.
    const S32 r = 90 - (S32)std::min<U8>(nElevation, 90);
    // Even pixels keep the dot symmetric about the rings.
    auto even = [](S64 v) { return (S32)(((v + (v >= 0 ? 65536 : -65536)) / 131072) * 2); };
    *pX = x0 + kSkyCx + even((S64)r * U_NAV_nIntSin(nAzimuth));
    *pY = kSkyCy + even((S64)r * U_NAV_nIntCos(nAzimuth));
}

void T_NMEA_vDrawDiagnosticLatLon(BITMAP* pBitmap, POINT pt, BOOLEAN bBlinkStateOn, U32 nLang)
{
    float lat = 0, lon = 0;
    BOOLEAN vLat = FALSE, vLon = FALSE;
    // If either coordinate cannot be fetched, neither row is drawn.
    if (!H_DATABASE_bFetchFloat(FCID_ILTD, &lat, &vLat, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_ILND, &lon, &vLon, nullptr))
        return;
    // F_DD_MM_MMM is used when FCID_SIPF is missing.
    U32 fmt = F_DD_MM_MMM;
    H_DATABASE_bFetchU32(FCID_SIPF, &fmt, nullptr, nullptr);
    const FONT_DEF* f = Font(19, false);
    const struct {
        float v;
        BOOLEAN valid;
        DATA_TYPE type;
        const ARRAY_OF_STRING_PTRS *pos, *neg;
        S32 y;
    } rows[] = {{lon, vLon, D_POSITION_LON, &EAST_cap, &WEST_cap, pt.y},
                {lat, vLat, D_POSITION_LAT, &NORTH_cap, &SOUTH_cap, pt.y + 21}};
    for (const auto& r : rows) {
        if (!r.valid && !bBlinkStateOn)
            continue;
        const ARRAY_OF_STRING_PTRS& word = r.v < 0 ? *r.neg : *r.pos;
        // Negative values take the west or south word. Language indices of 27 or more use entry 0.
        Put(pBitmap, word[nLang < 27 ? nLang : 0], pt.x + 10, r.y, kText, f);
        char s[64] = {};
        U_NAV_vFormatPosition(r.type, r.v, s, (NAV_FORMAT_ENUM)fmt, nLang, IPS_NO_SPACE);
        // The hemisphere letter is the first character (two bytes when wide).
        const char* value = s + (U_WSTRING_bReadsAsWide(s) ? 2 : 1);
        PutRight(pBitmap, value, pt.x + kColumnRight, r.y, kText, f);
    }
}

SAT_SIGNAL T_NMEA_vDrawSkyChart(BITMAP* pBitmap, S32 x0)
{
    const S32 cx = x0 + kSkyCx, cy = kSkyCy;
    Box(pBitmap, kRule, x0 + 2, 153, 421, 286, false);
    // Each ring is four circles of sizes d to d + 3.
    for (U32 d : {58u, 118u, 178u}) {
        POINT c{cx, cy};
        for (U32 k = 0; k < 4; k++)
            G_CIRCLE_vDraw(pBitmap, kRing, &c, d + k);
    }
    const FONT_DEF* f = Font(14, true);
    const struct {
        const ARRAY_OF_STRING_PTRS* t;
        S32 x, y;
    } letters[] = {{&Direction_N, cx, cy + 92}, {&Direction_E, cx + 87, cy - 8},
                   {&Direction_S, cx, cy - 108}, {&Direction_W, cx - 92, cy - 8}};
    for (const auto& l : letters) {
        Box(pBitmap, kRule, l.x - 9, l.y - 2, 18, 18, true);
        PutCentred(pBitmap, Text(*l.t), l.x, l.y, kText, f);
    }

    SAT_INFO sats[DIAG_MAX_SATELLITES];
    SAT_SIGNAL sig{0, 0};
    // The signal summary covers every collected satellite, not only those that get a label.
    const U32 n = std::min(T_NMEA_u32CollectSatellites(sats, &sig), DIAG_MAX_LABELS);
    T_NMEA_vPlaceLabels(sats, n);
    for (U32 i = 0; i < n; i++) {
        const SAT_INFO& s = sats[i];
        const COLOR dot = s.bUsed ? kUsed : kUnused;
        const COLOR box = s.bUsed ? kUsedBox : kUnusedBox;
        S32 sx, sy;
        T_NMEA_vSatellitePosition(s.nAzimuth, s.nElevation, x0, &sx, &sy);
        // Uses the same circle and sin/cos layout as Overlap, so the limit tables match the boxes
        // as they are drawn.
        const S32 lx = cx + (S32)lround(kLabelRadius * U_NAV_nIntSin(s.nAngle) / 65536.0);
        const S32 ly = cy + (S32)lround(kLabelRadius * U_NAV_nIntCos(s.nAngle) / 65536.0);
        POINT a{sx, sy}, e{lx, ly};
        G_LINE_vDrawThick(pBitmap, dot, &a, &e, 2);
        G_CIRCLE_vDrawFilled(pBitmap, dot, &a, 10);
        // 87 x 25 box: number field, then the signal bar with its outline.
        const S32 bx = lx - 43, by = ly - 12;
        Box(pBitmap, dot, bx, by, 87, 25, true);
        Box(pBitmap, box, bx + 2, by + 2, 83, 21, true);
        Buf num;
        snprintf(num.s, sizeof num.s, "%d", (int)s.nSatNum);
        PutCentred(pBitmap, num.Wide(), bx + 2 + 17, by + 5, kText, f);
        // SNR is scaled by 46 / 50 and capped at 46. For example, 40 gives 36 pixels, and 50 or
        // more fills the bar.
        const S32 len = std::min<S32>(s.nSNR * 46 / 50, 46);
        if (len > 0)
            Box(pBitmap, dot, bx + 37 + 1, by + 2, (U32)len, 21, true);
        Box(pBitmap, kText, bx + 37, by + 2, 48, 21, false);
    }
    return sig;
}

// Returns 3 when no card is present, 6 for a chart card, or otherwise the card type. The text
// stays "---" unless it is filled. Sizes are in KB. A total of up to 1024 shows KB, up to 102399
// shows MB with one decimal, below 1048576 shows whole MB, and anything larger shows GB. For
// example, 15,558,144 KB shows a total of 14.8GB.
U32 T_NMEA_vFormatMMCCardInfo(char* pText, U32 u32Size)
{
    // Only slot 0 exists for this view.
    const U32 slot = 0;
    snprintf(pText, u32Size, "---");
    BOOLEAN present = FALSE, valid = FALSE;
    if (!H_DATABASE_bFetchBoolean(slot ? FCID_CSD1 : FCID_CSD0, &present, &valid, nullptr) || !valid || !present)
        return 3;
    U32 chart = 0;
    valid = FALSE;
    if (H_DATABASE_bFetchU32(slot ? FCID_CCH1 : FCID_CCHA, &chart, &valid, nullptr) && valid && chart != 0) {
        // The language's own text as it is: a wide one holds zero bytes.
        memset(pText, 0, u32Size);
        // Copying at most u32Size - 2 keeps the last two zeroed bytes as the end of the text.
        U_WSTRING_vw_strncpy(pText, Text(Chart_Card), u32Size - 2, FALSE);
        return 6;
    }
    const U32 type = (U32)DD_SD_eReadCardType(slot);
    // Types outside 2 to 4 return with "---".
    if (type < 2 || type > 4)
        return type;
    struct statvfs st{};
    char mount[32];
    snprintf(mount, sizeof mount, "/mnt/mmc%u", slot);
    if (statvfs(P_HOST_DevicePath(mount).c_str(), &st) != 0)
        return type;
    const double kb = 1024.0;
    const double total = (double)st.f_blocks * st.f_frsize / kb, avail = (double)st.f_bavail * st.f_frsize / kb;
    if (total <= 1024)
        snprintf(pText, u32Size, "%d/%dKB", (int)avail, (int)total);
    else if (total <= 102399)
        snprintf(pText, u32Size, "%.1f/%.1fMB", avail / kb, total / kb);
    else if (total < 1048576)
        snprintf(pText, u32Size, "%.0f/%.0fMB", avail / kb, total / kb);
    else
        snprintf(pText, u32Size, "%.2f/%.1fGB", avail / kb / kb, total / kb / kb);
    return type;
}

void T_NMEA_vDrawMMCCardInfo(BITMAP* pBitmap, S32 x0)
{
    // Indexed by the returned code. Code 3, no card, shows SD_Card, and any code of 7 or more uses
    // entry 0.
    static const ARRAY_OF_STRING_PTRS* const kNames[] = {&SD_Card, &SD_Card,   &MMC_Card1, &SD_Card,
                                                          &HCSD_Card, &SD_Card, &Chart_Card};
    Buf v;
    const U32 type = T_NMEA_vFormatMMCCardInfo(v.s, sizeof v.s);
    const FONT_DEF* f = Font(19, false);
    Put(pBitmap, Text(*kNames[type < 7 ? type : 0]), x0 + kRightColumn, 80, kText, f);
    // The chart card text is already in the language's form, so it is not widened again.
    const char* s = type == 6 ? v.s : v.Wide();
    // For example, with x0 of 0 the room is 800 - 10 - 436 = 354.
    const S32 room = kRight - 10 - (x0 + kRightColumn);
    // Text wider than the room is drawn in the size-14 font.
    if ((S32)G_STRING_u32GetWidth(f, reinterpret_cast<const BYTE*>(s)) > room)
        f = Font(14, false);
    PutRight(pBitmap, s, kRight - 10, 59, kText, f);
}

void T_NMEA_vDrawDiagnosticView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const U32 origin = T_INFO_u32XOrigin();
    // The view starts one pixel left of the info origin, or at 0 when the origin is 0.
    const S32 x0 = origin ? (S32)origin - 1 : 0;
    const bool blink = BlinkOn();
    Box(pBitmap, kBackground, x0, 0, kRight - x0, 480, true);
    for (S32 k = 0; k < 3; k++)
        Box(pBitmap, kFrame, x0 + k, k, kRight - x0 - 2 * k, 480 - 2 * k, false);
    Box(pBitmap, kTitle, x0 + 3, 440, kRight - x0 - 6, 37, true);
    PutCentred(pBitmap, Text(GPS_Diagnostic_View), (x0 + kRight) / 2, 452, kText, Font(19, true));
    // Column rules.
    Line(pBitmap, kFrame, x0 + kRightColumn - 12, 3, x0 + kRightColumn - 12, 439);
    Line(pBitmap, kRule, x0 + 3, 150, x0 + kRightColumn - 12, 150);
    DrawLeftRows(pBitmap, x0, blink);
    // The sky chart must run before the right column, because it returns the signal summary that
    // the column shows.
    const SAT_SIGNAL sig = T_NMEA_vDrawSkyChart(pBitmap, x0);
    DrawRightColumn(pBitmap, x0, sig);
    T_NMEA_vDrawMMCCardInfo(pBitmap, x0);
}

BOOLEAN T_NMEA_bDiagnosticViewShown(void)
{
    return U_VIEW_eCurrentView() == DIAGNOSTIC_GPS_CARTOGRAPHY ? TRUE : FALSE;
}

void T_NMEA_vRegisterDiagnosticView(void)
{
    U_VIEW_bRegisterLayer(T_NMEA_vDrawDiagnosticView, DIAGNOSTIC_GPS_CARTOGRAPHY, DIAGNOSTIC_GPS_CARTOGRAPHY, 0,
                          FCID_SVGD, FALSE, nullptr, nullptr, nullptr);
    U_VIEW_bRegisterLayer(U_INFO_vDrawTrackChartViewLayer, INFO_GPS_DIAGNOSTIC_LAYER, DIAGNOSTIC_GPS_CARTOGRAPHY, 0, 0,
                          TRUE, nullptr, nullptr, nullptr);
}

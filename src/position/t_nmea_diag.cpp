// Sky plot data of the GPS diagnostic view.
#include "position/t_nmea_diag.h"

#include <algorithm>
#include <cmath>

#include "core/h_database.h"
#include "navdata/u_nav.h"

namespace {

// Label boxes sit on a circle of this radius; two overlap while they are
// closer than this across and this high (boxes are wide and low).
constexpr double kLabelRadius = 41.0 * 64.0 / 20.0;
constexpr double kClearWidth = 70.0;
constexpr double kClearHeight = 26.0;

struct LabelTables {
    U16 lower[360];
    U16 upper[360];
};

bool Overlap(int a, int b)
{
    const double ra = a * M_PI / 180.0, rb = b * M_PI / 180.0;
    const double dx = kLabelRadius * (sin(ra) - sin(rb));
    const double dy = kLabelRadius * (cos(ra) - cos(rb));
    return fabs(dx) < kClearWidth && fabs(dy) < kClearHeight;
}

const LabelTables& Tables()
{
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
    return Tables().lower[u16Angle % 360];
}

U16 T_NMEA_u16LabelUpperLimit(U16 u16Angle)
{
    return Tables().upper[u16Angle % 360];
}

U32 T_NMEA_u32CollectSatellites(SAT_INFO* pSats, SAT_SIGNAL* pSignal)
{
    U32 n = 0;
    S32 sum = 0, count = 0;
    S32 snrs[DIAG_MAX_SATELLITES];
    for (char system : {'A', 'B'}) {
        for (U32 ch = 1; ch <= 20; ch++) {
            U32 v = 0;
            BOOLEAN valid = FALSE;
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
    n = std::min(n, DIAG_MAX_LABELS);
    for (U32 i = 0; i < n; i++)
        pSats[i].nAngle = (U16)(i * 360 / n);
    if (n <= 4)
        return;
    PullPass(pSats, n, true);
    PullPass(pSats, n, false);
    BalancePass(pSats, n);
    PullPass(pSats, n, true);
}

// A reference tide predictor in doubles, written apart from the fixed-point
// engines: astronomical arguments, node factors and nodal angles evaluated
// from their formulas at each instant, extremes by dense sampling and
// refinement. Times are seconds from 2000-01-01 00:00:00 UTC; heights (or
// current speeds) in the station's units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tide_ref {

constexpr double kDeg = M_PI / 180;

// Harmonic constituents the reference knows, with their row in the engines'
// constituent table.
enum Name { M2, S2, N2, K2, K1, O1, P1, Q1, M4, Mm, Mf };
constexpr int kRow[] = {0, 1, 12, 14, 2, 3, 11, 10, 19, 6, 8};

struct Term {
    Name name;
    double amplitude; // station units
    double phase;     // degrees (epoch g)
};

// Mean longitudes (degrees) and the lunar node quantities at one instant.
struct Astro {
    double T, s, h, p; // hour angle of the mean sun, moon, sun, lunar perigee
    double I, xi, nu, nu1, nu2x2;

    explicit Astro(double t)
    {
        const double c = (t / 86400.0 - 0.5) / 36525.0;
        const double day = std::fmod(t, 86400.0);
        T = 180.0 + 360.0 * (day < 0 ? day + 86400.0 : day) / 86400.0;
        s = 218.3164477 + 481267.88123421 * c;
        h = 280.4664567 + 36000.7697489 * c;
        p = 83.3532465 + 4069.0137287 * c;
        const double N = (125.0445479 - 1934.1362891 * c) * kDeg;
        const double w = 23.452 * kDeg, i = 5.145 * kDeg;
        I = std::acos(std::cos(w) * std::cos(i) - std::sin(w) * std::sin(i) * std::cos(N));
        // Half-angle forms of the spherical triangle of node, equinox and
        // the moon's orbit; both branches taken next to N.
        auto nearN = [N](double x) {
            return x + 2 * M_PI * std::round((N - x) / (2 * M_PI));
        };
        const double a = nearN(2 * std::atan(std::cos((w - i) / 2) / std::cos((w + i) / 2) * std::tan(N / 2)));
        const double b = nearN(2 * std::atan(std::sin((w - i) / 2) / std::sin((w + i) / 2) * std::tan(N / 2)));
        xi = N - (a + b) / 2;
        nu = (a - b) / 2;
        const double s2I = std::sin(2 * I), sI = std::sin(I);
        nu1 = std::atan2(s2I * std::sin(nu), s2I * std::cos(nu) + 0.3347);
        nu2x2 = std::atan2(sI * sI * std::sin(2 * nu), sI * sI * std::cos(2 * nu) + 0.0727);
    }

    // Equilibrium argument V + u (degrees) and node factor f of one constituent.
    void Argument(Name n, double* vu, double* f) const
    {
        const double cI2 = std::cos(I / 2), sI = std::sin(I), s2I = std::sin(2 * I);
        const double fM2 = std::pow(cI2, 4) / 0.9154, uM2 = (2 * xi - 2 * nu) / kDeg;
        const double fO1 = sI * cI2 * cI2 / 0.3800, uO1 = (2 * xi - nu) / kDeg;
        switch (n) {
        case M2:
            *vu = 2 * T - 2 * s + 2 * h + uM2, *f = fM2;
            return;
        case S2:
            *vu = 2 * T, *f = 1;
            return;
        case N2:
            *vu = 2 * T - 3 * s + 2 * h + p + uM2, *f = fM2;
            return;
        case K2:
            *vu = 2 * T + 2 * h - nu2x2 / kDeg;
            *f = std::sqrt(19.0444 * std::pow(sI, 4) + 2.7702 * sI * sI * std::cos(2 * nu) + 0.0981);
            return;
        case K1:
            *vu = T + h - 90 - nu1 / kDeg;
            *f = std::sqrt(0.8965 * s2I * s2I + 0.6001 * s2I * std::cos(nu) + 0.1006);
            return;
        case O1:
            *vu = T - 2 * s + h + 90 + uO1, *f = fO1;
            return;
        case P1:
            *vu = T - h + 90, *f = 1;
            return;
        case Q1:
            *vu = T - 3 * s + h + p + 90 + uO1, *f = fO1;
            return;
        case M4:
            *vu = 2 * (2 * T - 2 * s + 2 * h + uM2), *f = fM2 * fM2;
            return;
        case Mm:
            *vu = s - p, *f = (2.0 / 3 - sI * sI) / 0.5021;
            return;
        case Mf:
            *vu = 2 * s - 2 * xi / kDeg, *f = sI * sI / 0.1578;
            return;
        }
    }
};

struct Station {
    double datum = 0;
    std::vector<Term> terms;

    double At(double t) const
    {
        const Astro a(t);
        double v = datum;
        for (const Term& k : terms) {
            double vu = 0, f = 0;
            a.Argument(k.name, &vu, &f);
            v += f * k.amplitude * std::cos((vu - k.phase) * kDeg);
        }
        return v;
    }

    double SummedAmplitudes() const
    {
        double s = 0;
        for (const Term& k : terms)
            s += std::fabs(k.amplitude);
        return s;
    }
};

enum Kind { High, Low, RisingZero, FallingZero };

struct Event {
    Kind kind;
    double time;
    double value;
};

// Highs and lows in [from, to): sampling every `step` seconds, then
// golden-section refinement to a second; with zeros, also the sign changes
// (bisected). Sampling stops once `max` events are found.
inline std::vector<Event> Events(const Station& st, double from, double to, bool zeros = false, double step = 60,
                                 size_t max = SIZE_MAX)
{
    std::vector<Event> out;
    const double kStep = step;
    double a = st.At(from - kStep), b = st.At(from);
    for (double t = from; t < to && out.size() < max; t += kStep) {
        const double c = st.At(t + kStep);
        if ((b - a) * (c - b) < 0 || (b == a && c != b)) {
            const bool high = b > a;
            double lo = t - kStep, hi = t + kStep;
            while (hi - lo > 1) {
                const double m1 = hi - 0.618 * (hi - lo), m2 = lo + 0.618 * (hi - lo);
                if ((st.At(m1) > st.At(m2)) == high)
                    hi = m2;
                else
                    lo = m1;
            }
            const double m = (lo + hi) / 2;
            if (m >= from && m < to)
                out.push_back({high ? High : Low, m, st.At(m)});
        }
        if (zeros && (b < 0) != (c < 0)) {
            double lo = t, hi = t + kStep;
            while (hi - lo > 0.5) {
                const double m = (lo + hi) / 2;
                ((st.At(m) < 0) == (b < 0) ? lo : hi) = m;
            }
            const double m = (lo + hi) / 2;
            if (m >= from && m < to)
                out.push_back({c >= 0 ? RisingZero : FallingZero, m, 0});
        }
        a = b;
        b = c;
    }
    std::sort(out.begin(), out.end(), [](const Event& x, const Event& y) { return x.time < y.time; });
    return out;
}

} // namespace tide_ref

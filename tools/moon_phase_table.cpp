// Prints the moon-phase correction table of the tides code (src/portinfo/tc_phases.cpp).
#include "tool_args.h"

#include <cmath>
#include <cstdio>

#include "portinfo/tc_moon.h"

namespace {

const char kHelp[] = R"help(usage: moon_phase_table [--worked-example] > src/portinfo/tc_phases.cpp

Prints the moon-phase correction table of the tides code: for every quarter
phase k from the new moon of 2000-01-06 to 2051-01-05, the true phase time (a
lunar-phase algorithm with its periodic terms, dynamical time taken back to
UT) minus the fast approximation, in seconds, as C++.

  --worked-example  the Julian ephemeris day of the algorithm's worked example
                    (the new moon of k = -283) instead

Exit status: 0 printed; 2 usage.
)help";

// Every angle in PhaseJde is built up in degrees and converted once, here.
double Rad(double deg) { return deg * M_PI / 180.0; }

// Seconds dynamical time runs ahead of UT (polynomial fits of the observed
// and extrapolated values).
double DeltaT(double year)
{
    // t counts years from 2000. For example, 2010 falls in the second fit: 62.92 + 3.2217 + 0.5589
    // = 66.70 s.
    const double t = year - 2000;
    if (year < 2005)
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t +
               0.00002373599 * t * t * t * t * t;
    if (year < 2050)
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    // From 2050 on, the value is a parabola in centuries since 1820, plus a linear term in the
    // years left before 2150.
    const double u = (year - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

// Julian ephemeris day of quarter phase q (0 = new moon of 2000-01-06).
double PhaseJde(int q)
{
    // q counts quarters, so k counts lunations from q = 0 and q & 3 gives the quarter. For
    // example, q = 5 gives k = 1.25 and phase 1. For negative q, the two's-complement & 3 still
    // gives 0 for multiples of 4, such as the worked example's -1132.
    const double k = q / 4.0;
    const int phase = q & 3;
    const double T = k / 1236.85, T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    // The mean phase time as a JDE, before any periodic correction is added.
    double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.000000150 * T3 + 0.00000000073 * T4;
    // E scales the terms in M once per unit of M's multiplier, which is why the 2M terms carry E *
    // E.
    const double E = 1 - 0.002516 * T - 0.0000074 * T2;
    const double M = Rad(2.5534 + 29.10535670 * k - 0.0000014 * T2 - 0.00000011 * T3);
    const double Mp = Rad(201.5643 + 385.81693528 * k + 0.0107582 * T2 + 0.00001238 * T3 - 0.000000058 * T4);
    const double F = Rad(160.7108 + 390.67050284 * k - 0.0016118 * T2 - 0.00000227 * T3 + 0.000000011 * T4);
    const double O = Rad(124.7746 - 1.56375588 * k + 0.0020672 * T2 + 0.00000215 * T3);
    double c;
    // New and full moons share one series whose coefficients differ slightly, chosen by full. The
    // two quarters use the other series.
    if (phase == 0 || phase == 2) {
        const bool full = phase == 2;
        c = (full ? -0.40614 : -0.40720) * sin(Mp) + (full ? 0.17302 : 0.17241) * E * sin(M) +
            (full ? 0.01614 : 0.01608) * sin(2 * Mp) + (full ? 0.01043 : 0.01039) * sin(2 * F) +
            (full ? 0.00734 : 0.00739) * E * sin(Mp - M) - (full ? 0.00515 : 0.00514) * E * sin(Mp + M) +
            (full ? 0.00209 : 0.00208) * E * E * sin(2 * M) - 0.00111 * sin(Mp - 2 * F) - 0.00057 * sin(Mp + 2 * F) +
            0.00056 * E * sin(2 * Mp + M) - 0.00042 * sin(3 * Mp) + 0.00042 * E * sin(M + 2 * F) +
            0.00038 * E * sin(M - 2 * F) - 0.00024 * E * sin(2 * Mp - M) - 0.00017 * sin(O) -
            0.00007 * sin(Mp + 2 * M) + 0.00004 * sin(2 * Mp - 2 * F) + 0.00004 * sin(3 * M) +
            0.00003 * sin(Mp + M - 2 * F) + 0.00003 * sin(2 * Mp + 2 * F) - 0.00003 * sin(Mp + M + 2 * F) +
            0.00003 * sin(Mp - M + 2 * F) - 0.00002 * sin(Mp - M - 2 * F) - 0.00002 * sin(3 * Mp + M) +
            0.00002 * sin(4 * Mp);
    } else {
        c = -0.62801 * sin(Mp) + 0.17172 * E * sin(M) - 0.01183 * E * sin(Mp + M) + 0.00862 * sin(2 * Mp) +
            0.00804 * sin(2 * F) + 0.00454 * E * sin(Mp - M) + 0.00204 * E * E * sin(2 * M) -
            0.00180 * sin(Mp - 2 * F) - 0.00070 * sin(Mp + 2 * F) - 0.00040 * sin(3 * Mp) -
            0.00034 * E * sin(2 * Mp - M) + 0.00032 * E * sin(M + 2 * F) + 0.00032 * E * sin(M - 2 * F) -
            0.00028 * E * E * sin(Mp + 2 * M) + 0.00027 * E * sin(2 * Mp + M) - 0.00017 * sin(O) -
            0.00005 * sin(Mp - M - 2 * F) + 0.00004 * sin(2 * Mp + 2 * F) - 0.00004 * sin(Mp + M + 2 * F) +
            0.00004 * sin(Mp - 2 * M) + 0.00003 * sin(Mp + M - 2 * F) + 0.00003 * sin(3 * M) +
            0.00002 * sin(2 * Mp - 2 * F) + 0.00002 * sin(Mp - M + 2 * F) - 0.00002 * sin(3 * Mp + M);
        // This term applies to the quarters only. It is added for phase 1 and subtracted for phase
        // 3.
        const double W = 0.00306 - 0.00038 * E * cos(M) + 0.00026 * cos(Mp) - 0.00002 * cos(Mp - M) +
                         0.00002 * cos(Mp + M) + 0.00002 * cos(2 * F);
        c += phase == 1 ? W : -W;
    }
    // Fourteen extra terms, each Amp[i] * sin(A0[i] + A1[i] * k). Only the first also carries a T2
    // part.
    static const double A0[14] = {299.77, 251.88, 251.83, 349.42, 84.66,  141.74, 207.14,
                                  154.84, 34.52,  207.19, 291.34, 161.72, 239.56, 331.55};
    static const double A1[14] = {0.107408, 0.016321, 26.651886, 36.412478, 18.206239, 53.303771, 2.453732,
                                  7.306860, 27.261239, 0.121824, 1.844379,  24.198154, 25.513099, 3.592518};
    static const double Amp[14] = {0.000325, 0.000165, 0.000164, 0.000126, 0.000110, 0.000062, 0.000060,
                                   0.000056, 0.000047, 0.000042, 0.000040, 0.000037, 0.000035, 0.000023};
    for (int i = 0; i < 14; ++i)
        c += Amp[i] * sin(Rad(A0[i] + A1[i] * k - (i == 0 ? 0.009173 * T2 : 0)));
    return jde + c;
}

// Seconds since 2000-01-01 00:00:00 UTC of quarter phase q, to the second.
long long TruePhaseTime(int q)
{
    const double jde = PhaseJde(q);
    // The year is reckoned at 365.25 days, accurate enough to pick DeltaT's fit. jde - 2451544.5
    // is days from the epoch named in the comment above this function.
    const double year = 2000 + (jde - 2451544.5) / 365.25;
    // JDE runs in dynamical time, so DeltaT seconds are taken off to get UT, and the result is
    // rounded to a whole second.
    return std::llround((jde - 2451544.5) * 86400 - DeltaT(year));
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    bool example = false;
    while (args.More()) {
        if (args.Option("--worked-example"))
            example = true;
        else
            args.Refuse();
    }
    if (args.Stop())
        return args.Status();
    if (example) {
        // -283 * 4 is the q of the worked example's new moon at k = -283. Five decimals are
        // printed for comparison.
        std::printf("%.5f\n", PhaseJde(-283 * 4));
        return 0;
    }
    // The output is itself a C++ source file: a header comment, the include and the namespace wrap
    // the array.
    std::printf("// Generated by tools/moon_phase_table: true quarter-phase time minus the fast\n"
                "// approximation, seconds, from the new moon of 2000-01-06 to 2051-01-05.\n"
                "#include \"portinfo/tc_moon.h\"\n\nnamespace tce {\n\n"
                "const S16 moon_phase_correction[MOON_PHASES] = {\n");
    for (int q = 0; q < tce::MOON_PHASES; ++q) {
        // Each entry is the true phase time minus tce::moon_approximated_phase(q), in seconds, so
        // adding it to the approximation gives the true time.
        const long long c = TruePhaseTime(q) - (long long)tce::moon_approximated_phase(q);
        // The values are printed twelve to a line. q % 12 == 0 indents a line, q % 12 == 11 or the
        // last q ends it, and otherwise a space follows, so q = 0..11 fill the first line.
        std::printf("%s%lld,%s", q % 12 == 0 ? "    " : "", c, q % 12 == 11 || q + 1 == tce::MOON_PHASES ? "\n" : " ");
    }
    std::printf("};\n\n} // namespace tce\n");
    return 0;
}

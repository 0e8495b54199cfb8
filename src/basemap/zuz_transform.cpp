/*
 * Builds affine maps in both directions: from three point pairs, solving each output coordinate on
 * its own, or from one tie point with a rotation and uniform scale. Each inverse is built by
 * solving or composing with source and destination swapped, not by inverting the forward matrix.
 */
#include "basemap/zuz_transform.h"

#include <cmath>
#include <sstream>

#include "basemap/web_mercator.h"

namespace Quillon {

std::string KPoint::ToString() const
{
    std::ostringstream s;
    s << "(" << X << ", " << Y << ")";
    return s.str();
}

namespace {
// One output coordinate through three point pairs, by elimination against s3.
TransformCoefficients Solve(KPoint s1, KPoint s2, KPoint s3, double d1, double d2, double d3)
{
    TransformCoefficients c;
    // Solves d = A x + B y + C. Example: s1 (0,0), s2 (0,1), s3 (1,0) with d = 2x + 3y + 5 give d
    // 5, 8, 7; f = 1, B = (1 + 2) / 1 = 3; equal Y for s1 and s3 gives A = (7 - 5) / 1 = 2, and C
    // = 5.
    if (s1.X != s3.X) {
        double f = (s2.X - s3.X) / (s1.X - s3.X);
        c.B = ((d2 - d3) - f * (d1 - d3)) / ((s2.Y - s3.Y) - f * (s1.Y - s3.Y));
        if (s1.Y != s3.Y) {
            double g = (s2.Y - s3.Y) / (s1.Y - s3.Y);
            c.A = ((d2 - d3) - g * (d1 - d3)) / ((s2.X - s3.X) - g * (s1.X - s3.X));
        } else {
            c.A = (d3 - d1) / (s3.X - s1.X);
        }
    } else {
        // With equal X for s1 and s3, A cancels from their difference, so B comes first and A then
        // follows from s1 and s2.
        c.B = (d3 - d1) / (s3.Y - s1.Y);
        c.A = ((d2 - d1) - c.B * (s2.Y - s1.Y)) / (s2.X - s1.X);
    }
    c.C = d1 - s1.Y * c.B - s1.X * c.A;
    return c;
}

TransformParameters SolveAll(KPoint s1, KPoint s2, KPoint s3, KPoint d1, KPoint d2, KPoint d3)
{
    TransformParameters p;
    p.X = Solve(s1, s2, s3, d1.X, d2.X, d3.X);
    p.Y = Solve(s1, s2, s3, d1.Y, d2.Y, d3.Y);
    return p;
}

TransformParameters Similarity(KPoint source, KPoint dest, double angle, double k)
{
    double s = std::sin(angle);
    double c = std::cos(angle);
    TransformParameters p;
    // The translation terms are chosen so that source lands exactly on dest after rotation and
    // scaling.
    p.X = {k * c, -k * s, dest.X - k * c * source.X + k * s * source.Y};
    p.Y = {k * s, k * c, dest.Y - k * s * source.X - k * c * source.Y};
    return p;
}
} // namespace

Transform::Transform(KPoint s1, KPoint s2, KPoint s3, KPoint d1, KPoint d2, KPoint d3)
    : forwardParams(SolveAll(s1, s2, s3, d1, d2, d3)), inverseParams(SolveAll(d1, d2, d3, s1, s2, s3))
{
}

Transform::Transform(TiePoint tie, double angle, double scale)
    : forwardParams(Similarity(tie.Source, tie.Dest, angle, scale)),
      inverseParams(Similarity(tie.Dest, tie.Source, -angle, 1.0 / scale))
{
}

Transform Transform::RootTransform(int width, int height, double centerX, double centerY, double angle, double mpp)
{
    TiePoint tie;
    tie.Source = KPoint(width * 0.5, height * 0.5);
    // The bitmap centre maps to the map centre in root units; centerX of -halfEC gives 0, and y is
    // flipped so it grows southward.
    tie.Dest = KPoint((centerX + WebMercator::halfEC) / WebMercator::ec,
                      (WebMercator::halfEC - centerY) / WebMercator::ec);
    // One pixel spans mpp metres, which is mpp / ec root units.
    return Transform(tie, angle, mpp / WebMercator::ec);
}

} // namespace Quillon

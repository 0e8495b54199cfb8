// Double-precision points and the affine maps that carry tile coordinates to
// bitmap pixels, map metres or root-tile units.
#pragma once
#include <string>

namespace Quillon {

struct KPoint {
    KPoint() = default;
    KPoint(int x, int y) : X(x), Y(y) {}
    KPoint(double x, double y) : X(x), Y(y) {}
    static KPoint New(double x, double y) { return KPoint(x, y); }
    // "(X, Y)" with six significant digits.
    std::string ToString() const;

    double X = 0.0;
    double Y = 0.0;
};

struct TiePoint {
    KPoint Source;
    KPoint Dest;
};

struct TransformCoefficients {
    double A = 0.0;
    double B = 0.0;
    double C = 0.0;
};

struct TransformParameters {
    TransformCoefficients X;
    TransformCoefficients Y;
};

class Transform {
public:
    Transform() = default;
    // The affine map carrying s1, s2, s3 to d1, d2, d3 (the sources not on one line).
    Transform(KPoint s1, KPoint s2, KPoint s3, KPoint d1, KPoint d2, KPoint d3);
    // Rotation by angle (radians) and uniform scale carrying tie.Source to tie.Dest.
    Transform(TiePoint tie, double angle, double scale);

    // Bitmap pixels to root-tile units (0 .. 1 across the world, y south).
    static Transform RootTransform(int width, int height, double centerX, double centerY, double angle,
                                   double mpp);

    KPoint ToDest(KPoint p) const
    {
        return KPoint(forwardParams.X.A * p.X + forwardParams.X.B * p.Y + forwardParams.X.C,
                      forwardParams.Y.A * p.X + forwardParams.Y.B * p.Y + forwardParams.Y.C);
    }
    KPoint ToSource(KPoint p) const
    {
        return KPoint(inverseParams.X.A * p.X + inverseParams.X.B * p.Y + inverseParams.X.C,
                      inverseParams.Y.A * p.X + inverseParams.Y.B * p.Y + inverseParams.Y.C);
    }

    TransformParameters forwardParams;
    TransformParameters inverseParams;
};

} // namespace Quillon

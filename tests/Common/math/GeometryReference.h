#pragma once
// A double-precision separating-axis reference for convex shapes given by their corners, written
// independently of the engine's tests, and random frames for comparing against it.

#include <cmath>
#include <random>
#include <vector>

#include "Common/math/OrientedBoundingBox.h"
#include "tests/Common/math/MathTestSupport.h"

namespace geomtest
{
using mathtest::DVec;

inline DVec Sub(DVec a, DVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double Dot(DVec a, DVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline DVec Cross(DVec a, DVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The largest gap between the two point sets' projections over the axes, each axis normalised:
// positive when some axis separates them, negative or zero when none does. Degenerate axes are
// skipped.
inline double SeparatingGap(const std::vector<DVec>& p, const std::vector<DVec>& q, const std::vector<DVec>& axes)
{
    double best = -1e300;
    for (const DVec& axis : axes)
    {
        const double len = std::sqrt(Dot(axis, axis));
        if (len < 1e-9)
            continue;
        double pMin = 1e300, pMax = -1e300, qMin = 1e300, qMax = -1e300;
        for (const DVec& v : p)
        {
            pMin = std::fmin(pMin, Dot(v, axis) / len);
            pMax = std::fmax(pMax, Dot(v, axis) / len);
        }
        for (const DVec& v : q)
        {
            qMin = std::fmin(qMin, Dot(v, axis) / len);
            qMax = std::fmax(qMax, Dot(v, axis) / len);
        }
        best = std::fmax(best, std::fmax(qMin - pMax, pMin - qMax));
    }
    return best;
}

// The corners of a box: centre c, axes the columns of the rotation block of m, half extents e.
inline std::vector<DVec> BoxCorners(const Matrix3& m, DVec c, DVec e)
{
    std::vector<DVec> out;
    for (int i = 0; i < 8; ++i)
    {
        const double sx = i & 1 ? -e.x : e.x, sy = i & 2 ? -e.y : e.y, sz = i & 4 ? -e.z : e.z;
        out.push_back({c.x + m.m[0][0] * sx + m.m[0][1] * sy + m.m[0][2] * sz,
                       c.y + m.m[1][0] * sx + m.m[1][1] * sy + m.m[1][2] * sz,
                       c.z + m.m[2][0] * sx + m.m[2][1] * sy + m.m[2][2] * sz});
    }
    return out;
}

inline std::vector<DVec> Columns(const Matrix3& m)
{
    return {{m.m[0][0], m.m[1][0], m.m[2][0]}, {m.m[0][1], m.m[1][1], m.m[2][1]}, {m.m[0][2], m.m[1][2], m.m[2][2]}};
}

// Every candidate axis of two boxes, or of a box and a triangle (face normals and the products
// of their edge directions).
inline std::vector<DVec> CandidateAxes(const std::vector<DVec>& faces, const std::vector<DVec>& edgesA,
                                       const std::vector<DVec>& edgesB)
{
    std::vector<DVec> axes = faces;
    for (const DVec& a : edgesA)
        for (const DVec& b : edgesB)
            axes.push_back(Cross(a, b));
    return axes;
}

class RandomShapes
{
public:
    explicit RandomShapes(unsigned seed) : m_rng(seed) {}
    f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(m_rng); }
    Vector3 Point(f32 r) { return Vector3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
    // An unscaled frame of random orientation at a random place within r.
    Matrix3 Frame(f32 r)
    {
        return mathtest::Frame(Uniform(-3.2f, 3.2f), Uniform(-3.2f, 3.2f), Uniform(-3.2f, 3.2f), Point(r), 1.0f);
    }
    Vector3 Extents() { return Vector3(Uniform(0.1f, 2.0f), Uniform(0.1f, 2.0f), Uniform(0.1f, 2.0f)); }

private:
    std::mt19937 m_rng;
};
}

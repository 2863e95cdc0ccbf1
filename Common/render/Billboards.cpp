// Billboards and cross planes of Transformer: squares and triangles that face the camera and
// three crossing squares, drawn for particles and light flares. In 3-D mode the corners are
// built in model space from the camera axes; in screen mode around the projected centre, in
// homogeneous units, at the pinned depth.

#include "Common/render/CameraFacing.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"

namespace
{
using namespace CameraFacing;
using T = Transformer;

constexpr float kHalfDiagonal = 0.70710677f;   // half the diagonal of a unit square
constexpr float kTriCentreShift = 0.2357028f; // how far a triangle's centre lies from pos, per unit size
const Triangle kQuad[2] = {{0, 1, 2}, {0, 2, 3}};
// A quad seen from both sides where the hardware culls: each triangle also the other way round.
const Triangle kBothSides[4] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
const Triangle kTri[1] = {{0, 1, 2}};

// The offsets of a turned square of the given size: A = h s and B = h c (h half its diagonal).
struct Spread
{
    float a, b;
};
Spread SpreadOf(float size, float rotation)
{
    float s, c;
    Turn(rotation, s, c);
    const float h = kHalfDiagonal * size;
    return Spread{h * s, h * c};
}

float WorldSize(const Vector3& pos, float size, bool pixelSize)
{
    return pixelSize ? PixelsToWorld(pos, size) : size;
}

// Corners at pos + x R + y U (R, U the camera's right and up in model space) and their screen
// counterparts at p + (x, -y) scale: screen y grows downward.
struct Placer
{
    virtual ~Placer() = default;
    virtual void Place(int corner, float x, float y) = 0;
};

struct ModelPlacer : Placer
{
    ModelPlacer(const Vector3& centre, ModelCorner* corners) : m_vCentre(centre), m_pCorners(corners) {}
    void Place(int corner, float x, float y) override
    {
        m_pCorners[corner].pos = m_vCentre + T::viewModelRight * x + T::viewModelUp * y;
    }
    Vector3 m_vCentre;
    ModelCorner* m_pCorners;
};

struct ScreenPlacer : Placer
{
    ScreenPlacer(const Vector4& centre, float scale, ScreenCorner* corners)
        : m_vCentre(centre), m_fScale(scale), m_pCorners(corners)
    {
    }
    void Place(int corner, float x, float y) override
    {
        m_pCorners[corner].pos =
            Vector4(m_vCentre.x + x * m_fScale, m_vCentre.y - y * m_fScale, m_vCentre.z, m_vCentre.w);
    }
    Vector4 m_vCentre;
    float m_fScale;
    ScreenCorner* m_pCorners;
};

void PlaceSquare(Placer& placer, const Spread& d)
{
    const float f = T::yFlipMult;
    placer.Place(0, d.b, -d.a * f);
    placer.Place(1, -d.a, -d.b * f);
    placer.Place(2, -d.b, d.a * f);
    placer.Place(3, d.a, d.b * f);
}

void PlaceTriangle(Placer& placer, const Spread& d)
{
    const float f = T::yFlipMult;
    placer.Place(0, d.a, d.b * f);
    placer.Place(1, d.b, -d.a * f);
    placer.Place(2, -d.a, -d.b * f);
}

template <class Position>
void SquareFrame(Corner<Position>* corners, const TexFrame& t)
{
    corners[0].uv = Vector2(t.uLo, t.vLo);
    corners[1].uv = Vector2(t.uHi, t.vLo);
    corners[2].uv = Vector2(t.uHi, t.vHi);
    corners[3].uv = Vector2(t.uLo, t.vHi);
}

template <class Position>
void TriangleFrame(Corner<Position>* corners, const TexFrame& t, bool flip)
{
    corners[0].uv = Vector2(t.uLo, t.vHi);
    corners[1].uv = flip ? Vector2(t.uLo, t.vLo) : Vector2(t.uHi, t.vHi);
    corners[2].uv = Vector2(t.uHi, t.vLo);
}

template <class Position>
void Colour(Corner<Position>* corners, int count, const Vector4& colour)
{
    for (int i = 0; i < count; ++i)
        corners[i].colour = colour;
}

// The projected centre of a screen-mode billboard and the homogeneous units per unit of its size.
Vector4 ScreenCentre(const Vector3& pos, float depth)
{
    Vector4 p = ToScreen(pos);
    PinDepth(p, depth);
    return p;
}

float ScreenUnits(const Vector4& centre, bool pixelSize)
{
    return pixelSize ? centre.w : ScreenScale(centre);
}

// The centre of a triangle billboard: moved from pos by d along the turned diagonal.
void TriangleCentre(float size, float rotation, float& x, float& y)
{
    float s, c;
    Turn(rotation, s, c);
    const float d = kTriCentreShift * size;
    x = d * c;
    y = d * s * T::yFlipMult;
}

void Billboard(const Vector3& pos, float size, bool pixelSize, float rotation, const Vector4& colour,
               float frameSize, int frameX, int frameY, float depth, bool clipped)
{
    const TexFrame frame = Frame(frameSize, frameX, frameY);
    if (!RendererSupport::bScreenMode)
    {
        ModelCorner corners[4];
        ModelPlacer placer(pos, corners);
        PlaceSquare(placer, SpreadOf(WorldSize(pos, size, pixelSize), rotation));
        SquareFrame(corners, frame);
        Colour(corners, 4, colour);
        DrawModel(corners, kQuad, 2, true);
        return;
    }
    ScreenCorner corners[4];
    const Vector4 centre = ScreenCentre(pos, depth);
    ScreenPlacer placer(centre, ScreenUnits(centre, pixelSize), corners);
    PlaceSquare(placer, SpreadOf(size, rotation));
    SquareFrame(corners, frame);
    Colour(corners, 4, colour);
    DrawScreen(corners, 4, kQuad, 2, true, clipped);
}

void TriBillboard(const Vector3& pos, float size, bool pixelSize, float rotation, const Vector4& colour,
                  float frameSize, int frameX, int frameY, bool flip, float depth, bool clipped)
{
    const TexFrame frame = Frame(frameSize, frameX, frameY);
    if (!RendererSupport::bScreenMode)
    {
        const float world = WorldSize(pos, size, pixelSize);
        float x, y;
        TriangleCentre(world, rotation, x, y);
        ModelCorner corners[3];
        // The centre moves along the camera's world axes.
        ModelPlacer placer(pos + T::viewRight * x + T::viewUp * y, corners);
        PlaceTriangle(placer, SpreadOf(world, rotation));
        TriangleFrame(corners, frame, flip);
        Colour(corners, 3, colour);
        DrawModel(corners, kTri, 1, true);
        return;
    }
    ScreenCorner corners[3];
    const Vector4 projected = ScreenCentre(pos, depth);
    const float units = ScreenUnits(projected, pixelSize);
    float x, y;
    TriangleCentre(size, rotation, x, y);
    const Vector4 centre(projected.x + x * units, projected.y - y * units, projected.z, projected.w);
    ScreenPlacer placer(centre, units, corners);
    PlaceTriangle(placer, SpreadOf(size, rotation));
    TriangleFrame(corners, frame, flip);
    Colour(corners, 3, colour);
    DrawScreen(corners, 3, kTri, 1, true, clipped);
}

// The three squares of cross planes about pos, four corners each.
void CrossPlaneCorners(const Vector3& pos, const Vector3& size, float rotation, Vector3* out)
{
    float s, c;
    Turn(rotation, s, c);
    const float hc = 0.5f * c, hs = 0.5f * s;
    const float x = pos.x, y = pos.y, z = pos.z;
    const float lo = z - 0.5f * size.z, hi = z + 0.5f * size.z;
    out[0] = Vector3(x + (-hc - hs) * size.x, y + (-hc + hs) * size.y, z);
    out[1] = Vector3(x + (hc - hs) * size.x, y + (-hc - hs) * size.y, z);
    out[2] = Vector3(x + (hc + hs) * size.x, y + (hc - hs) * size.y, z);
    out[3] = Vector3(x + (-hc + hs) * size.x, y + (hc + hs) * size.y, z);
    const Vector3 a(x - hc * size.x, y + hs * size.y, 0.0f), b(x + hc * size.x, y - hs * size.y, 0.0f);
    const Vector3 e(x - hs * size.x, y - hc * size.y, 0.0f), g(x + hs * size.x, y + hc * size.y, 0.0f);
    const Vector3 upright[2][2] = {{a, b}, {e, g}};
    for (int q = 0; q < 2; ++q)
    {
        Vector3* quad = out + 4 * (q + 1);
        quad[0] = Vector3(upright[q][0].x, upright[q][0].y, lo);
        quad[1] = Vector3(upright[q][1].x, upright[q][1].y, lo);
        quad[2] = Vector3(upright[q][1].x, upright[q][1].y, hi);
        quad[3] = Vector3(upright[q][0].x, upright[q][0].y, hi);
    }
}

void CrossPlanes(const Vector3& pos, const Vector3& size, float rotation, const Vector4& colour, float frameSize,
                 int frameX, int frameY, bool clipped)
{
    Vector3 points[12];
    CrossPlaneCorners(pos, size, rotation, points);
    const TexFrame frame = Frame(frameSize, frameX, frameY);
    for (int q = 0; q < 3; ++q)
    {
        const Vector3* quad = points + 4 * q;
        if (!RendererSupport::bScreenMode)
        {
            ModelCorner corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i].pos = quad[i];
            SquareFrame(corners, frame);
            Colour(corners, 4, colour);
            // Cross planes are not culled; the hardware culls unless the state is two-sided.
            const bool culls = !(T::renderState & T::RS_TwoSided);
            DrawModel(corners, culls ? kBothSides : kQuad, culls ? 4 : 2, true);
            continue;
        }
        ScreenCorner corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i].pos = ToScreen(quad[i]);
        SquareFrame(corners, frame);
        Colour(corners, 4, colour);
        DrawScreen(corners, 4, kQuad, 2, true, clipped);
    }
}
}

void Transformer::RenderBillboard(const Vector3& pos, float size, bool pixelSize, float rotation, const Vector4& colour,
                                  float frameSize, int frameX, int frameY, float depth)
{
    Billboard(pos, size, pixelSize, rotation, colour, frameSize, frameX, frameY, depth, false);
}

void Transformer::RenderBillboardClipped(const Vector3& pos, float size, bool pixelSize, float rotation,
                                         const Vector4& colour, float frameSize, int frameX, int frameY, float depth)
{
    Billboard(pos, size, pixelSize, rotation, colour, frameSize, frameX, frameY, depth, true);
}

void Transformer::RenderTriBillboard(const Vector3& pos, float size, bool pixelSize, float rotation,
                                     const Vector4& colour, float frameSize, int frameX, int frameY, bool flip,
                                     float depth)
{
    TriBillboard(pos, size, pixelSize, rotation, colour, frameSize, frameX, frameY, flip, depth, false);
}

void Transformer::RenderTriBillboardClipped(const Vector3& pos, float size, bool pixelSize, float rotation,
                                            const Vector4& colour, float frameSize, int frameX, int frameY, bool flip,
                                            float depth)
{
    TriBillboard(pos, size, pixelSize, rotation, colour, frameSize, frameX, frameY, flip, depth, true);
}

void Transformer::RenderCrossPlanes(const Vector3& pos, const Vector3& size, float rotation, const Vector4& colour,
                                    float frameSize, int frameX, int frameY)
{
    CrossPlanes(pos, size, rotation, colour, frameSize, frameX, frameY, false);
}

void Transformer::RenderCrossPlanesClipped(const Vector3& pos, const Vector3& size, float rotation,
                                           const Vector4& colour, float frameSize, int frameX, int frameY)
{
    CrossPlanes(pos, size, rotation, colour, frameSize, frameX, frameY, true);
}

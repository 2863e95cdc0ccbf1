// The Transformer's camera, projection and model position: the window and viewport, the composed
// matrices, the culling frusta, the projected-vertex buffer and the start and end of the whole
// Transformer.
#include "Common/render/Transformer.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "Common/base/Diagnostics.h"
#include "Common/math/Quat.h"
#include "Common/render/FaceList.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/render/RendererSupport.h"
#include "Common/resource/ResourceSystem.h"

// model2worldIdent starts false although both matrices are identity, so the first
// SetModelPos(nullptr) still copies the world matrices into the model ones.
Matrix3 Transformer::model2world = Matrix3::I;
Matrix3 Transformer::world2model = Matrix3::I;
bool Transformer::model2worldIdent = false;
Matrix4 Transformer::world2view(Matrix3::I);
Matrix4 Transformer::world2viewPreFlip(Matrix3::I);
Matrix4 Transformer::view2world(Matrix3::I);
Matrix4 Transformer::view2proj(Matrix3::I);
Matrix4 Transformer::proj2clip(Matrix3::I);
Matrix4 Transformer::view2clip(Matrix3::I);
Matrix4 Transformer::clip2screen(Matrix3::I);
Matrix4 Transformer::world2clip(Matrix3::I);
Matrix4 Transformer::world2screen(Matrix3::I);
Matrix4 Transformer::screen2world(Matrix3::I);
Matrix4 Transformer::screen2worldT(Matrix3::I);
Matrix4 Transformer::model2screen(Matrix3::I);
Matrix4 Transformer::screen2model(Matrix3::I);
Matrix4 Transformer::model2clip(Matrix3::I);

float Transformer::fovX = 60.0f;
float Transformer::orthoSize = 1000.0f;
float Transformer::nearDist = 100.0f;
float Transformer::farDist = 100000.0f;
bool Transformer::ortho = false;
// These derived values only hold real numbers once UpdateProjection has recomputed them from
// nearDist, farDist and the view sizes.
float Transformer::depth = 1.0f;
float Transformer::depthRecip = 1.0f;
float Transformer::fProjQ = 1.0f;
float Transformer::one_minus_nearDist_over_farDist = 1.0f;
float Transformer::viewWidth_over_viewWidthWorld = 1.0f;

int Transformer::windowX = 0;
int Transformer::windowY = 0;
int Transformer::windowWidth = 640;
int Transformer::windowHeight = 480;
float Transformer::windowAspect = 1.0f;
int Transformer::viewX = 0;
int Transformer::viewY = 0;
int Transformer::viewWidth = 640;
int Transformer::viewHeight = 480;
// Matches the 640 x 480 default; SetViewPort recomputes both reciprocals.
float Transformer::viewWidthRecip = 1.0f / 640.0f;
float Transformer::viewWidthHeightRecip = 1.0f / (640.0f * 480.0f);
// Feed Proj2Clip, so a projected x / w of -1 lands at clip 0 and +1 at clip 1; BuildFrustumPlanes
// also reads viewTranslate as the fraction of the view rectangle left of and below its centre.
Vector2 Transformer::viewScale(0.5f, 0.5f);
Vector2 Transformer::viewTranslate(0.5f, 0.5f);
// Init switches this to true and yFlipMult to -1.
bool Transformer::yFlipped = false;
float Transformer::yFlipMult = 1.0f;

Vector3 Transformer::viewPos(0.0f, 0.0f, 0.0f);
Vector3 Transformer::viewRight(1.0f, 0.0f, 0.0f);
Vector3 Transformer::viewUp(0.0f, 1.0f, 0.0f);
Vector3 Transformer::viewDir(0.0f, 0.0f, 1.0f);
Vector3 Transformer::viewModelPos(0.0f, 0.0f, 0.0f);
Vector3 Transformer::viewModelRight(1.0f, 0.0f, 0.0f);
Vector3 Transformer::viewModelUp(0.0f, 1.0f, 0.0f);
Vector3 Transformer::viewModelDir(0.0f, 0.0f, 1.0f);
float Transformer::viewFOVX = 0.0f;
float Transformer::viewWidthWorld = 0.0f;
float Transformer::viewHeightWorld = 0.0f;

// Filled by UpdateProjection; empty until a projection has been set.
FrustumBounds Transformer::viewFrustum;
FrustumBounds Transformer::viewFrustumNoNear;
FrustumBounds Transformer::clipFrustum;
Vector2 Transformer::clipMin(0.0f, 0.0f);
Vector2 Transformer::clipMax(0.0f, 0.0f);
float Transformer::clipWidthWorld = 0.0f;
float Transformer::clipHeightWorld = 0.0f;

namespace
{
Matrix4 Identity4()
{
    return Matrix4(Matrix3::I);
}

Matrix4 Zero4()
{
    // Every element is cleared through the flat array a, so no entry depends on how Matrix4
    // default-constructs.
    Matrix4 m;
    for (f32& e : m.a)
        e = 0.0f;
    return m;
}

// The projection-to-clip matrix of a scale and offset.
Matrix4 Proj2Clip(const Vector2& scale, const Vector2& offset)
{
    Matrix4 m;
    // Through ScreenMatrix: x' = scale.x * x + offset.x * w, which after the divide by w maps
    // -1..1 to 0..1 for scale and offset 0.5.
    Transformer::ScreenMatrix(scale, offset, m);
    return m;
}

// The composed world-to-clip matrix of a second viewpoint.
Matrix4 SecondView(const Vector3& pos, const Quat& rot, const Matrix4& proj)
{
    Matrix4 view;
    // Applied right to left: view first, then proj, then a fixed 0.5 / 0.5 clip mapping that
    // ignores the current viewScale and viewTranslate.
    Transformer::ViewMatrix(pos, rot, view);
    const Matrix4 toClip = Proj2Clip(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f));
    return Transformer::Multiply(toClip, Transformer::Multiply(proj, view));
}

Vector4 Times(const Matrix4& m, const Vector3& p)
{
    // p is taken as (x, y, z, 1); nothing is divided by w here.
    return Vector4(m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14, m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24,
                   m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34, m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44);
}

// The plane with the normal through p.
Plane PlaneThrough(const Vector3& normal, const Vector3& p)
{
    // d = -n . p, so the plane's equation is zero at p and positive on the side the normal points
    // to.
    return Plane(normal.x, normal.y, normal.z, -normal.DotProduct(p));
}

// A layer material made through the resource directory and kept by its handle: the defaults
// (with all flags cleared unless keepFlags), flags added, the blend factors, Modulate.
ResourceHandle NewLayerMaterial(u32 addFlags, bool keepFlags, u8 src, u8 dest)
{
    ResourceHandle h = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, nullptr);
    NonConstResourcePtr<Material> mat(h);
    // When the new handle gives no material the handle is still returned, unconfigured.
    if (!mat)
        return h;
    // Initialise runs first so keepFlags chooses between its default flags and none before
    // addFlags are or'ed in.
    mat->Initialise();
    if (!keepFlags)
        mat->m_dwFlags = 0;
    mat->SetFlags(addFlags);
    mat->blendSrc = src;
    mat->blendDest = dest;
    mat->textureApply = RendererSupport::TextureMode_Modulate;
    return h;
}
}

Matrix4 Transformer::Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    // out = a * b for column vectors, so b acts first; Multiply(proj2clip, view2proj) takes view
    // space to clip space.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

// Only records the window and mirrors it into RendererSupport; windowAspect and the projection
// matrices change only when a Set*Projection call follows.
void Transformer::SetWindow(int x, int y, int width, int height)
{
    windowX = x;
    windowY = y;
    windowWidth = width;
    windowHeight = height;
    windowAspect = float(width) / float(height);
    RendererSupport::viewX = x;
    RendererSupport::viewY = y;
    RendererSupport::viewWidth = width;
    RendererSupport::viewHeight = height;
}

void Transformer::SetViewPort(int x, int y, int width, int height)
{
    // Clamped to at least 1 so the reciprocals below stay finite; a width of 0 gives viewWidth 1
    // and viewWidthRecip 1.
    viewWidth = width > 1 ? width : 1;
    viewHeight = height > 1 ? height : 1;
    viewX = x;
    viewY = y;
    viewWidthRecip = 1.0f / float(viewWidth);
    viewWidthHeightRecip = 1.0f / (float(viewWidth) * float(viewHeight));
}

void Transformer::SetView(const Matrix3* camera)
{
    // A null camera means the origin with identity rotation; a camera's rotation is normalised
    // before it reaches ViewMatrix.
    Matrix4 m;
    if (camera)
    {
        const Pose pose = camera->GetTransform();
        viewPos = pose.Pos;
        ViewMatrix(pose.Pos, pose.Qrot.GetNormalised(), m);
    }
    else
    {
        viewPos = Vector3(0.0f, 0.0f, 0.0f);
        ViewMatrix(viewPos, Quat::I, m);
    }
    SetViewMatrix(m);
}

void Transformer::SetViewMatrix(const Matrix4& m)
{
    world2view = m;
    // The rows of the view matrix are the camera's right, up and forward axes in world space; they
    // are read before row 1 is negated, so viewUp is unflipped.
    viewRight = Vector3(m.m11, m.m12, m.m13);
    viewUp = Vector3(m.m21, m.m22, m.m23);
    viewDir = Vector3(m.m31, m.m32, m.m33);
    // The transpose inverts the rotation part only.
    Matrix4Transpose(view2world, m);
    // The unflipped copy is what UpdateProjection hands the back end as the camera matrix;
    // world2view, with its y row negated, is what the clip and screen matrices are built from.
    world2viewPreFlip = m;
    for (f32& e : world2view.m[1])
        e = -e;
    // Forces the next SetModelPos(nullptr) to recopy the world matrices, which depend on this
    // view.
    model2worldIdent = false;
}

void Transformer::SetOrthoProjection()
{
    // Same matrix OrthoMatrix builds, with aspect windowWidth / windowHeight: z maps nearDist to 0
    // and farDist to 1; e.g. near 100, far 100000 gives z = 100 -> 0.
    ortho = true;
    view2proj = Zero4();
    view2proj.m11 = 1.0f / orthoSize;
    view2proj.m22 = (1.0f / orthoSize) * (float(windowWidth) / float(windowHeight));
    view2proj.m33 = 1.0f / (farDist - nearDist);
    view2proj.m34 = -nearDist / (farDist - nearDist);
    view2proj.m44 = 1.0f;
    proj2clip = Proj2Clip(viewScale, viewTranslate);
    view2clip = Multiply(proj2clip, view2proj);
    // orthoSize 1000 gives a view 2000 wide; the height follows the viewport's shape.
    viewWidthWorld = 2.0f * orthoSize;
    viewHeightWorld = viewWidthWorld * float(viewHeight) / float(viewWidth);
    UpdateProjection();
}

void Transformer::SetPerspProjection()
{
    ortho = false;
    PerspectiveMatrix(nearDist, farDist, windowAspect, fovX, view2proj);
    proj2clip = Proj2Clip(viewScale, viewTranslate);
    view2clip = Multiply(proj2clip, view2proj);
    // Narrows the horizontal field to the viewport's share of the window: its half-width at
    // nearDist is nearDist * tan(fovX / 2) scaled by viewWidth / windowWidth, so a viewport half
    // the window's width halves that half-width.
    viewFOVX = 2.0f * std::atan2(nearDist * std::tan(fovX / 2.0f) * float(viewWidth) / float(windowWidth), nearDist);
    // viewWidthWorld is the view's width on the near plane, which BuildFrustumPlanes and
    // BuildClip2Screen use.
    viewWidthWorld = 2.0f * nearDist * std::tan(viewFOVX / 2.0f);
    viewHeightWorld = viewWidthWorld * float(viewHeight) / float(viewWidth);
    UpdateProjection();
}

void Transformer::UpdateProjection()
{
    // The order matters: world2clip needs view2clip and world2view; world2screen needs
    // clip2screen; clipFrustum needs the clipWidthWorld that BuildClip2Screen sets.
    depth = farDist - nearDist;
    fProjQ = farDist / depth;
    depthRecip = 1.0f / depth;
    world2clip = Multiply(view2clip, world2view);
    BuildClip2Screen();
    world2screen = Multiply(clip2screen, world2clip);
    Matrix4Invert(screen2world, world2screen);
    Matrix4Transpose(screen2worldT, screen2world);
    // viewFrustum spans the view rectangle on the near plane; viewFrustumNoNear uses a rectangle
    // 0.1 in front of the eye in perspective (identical in ortho); clipFrustum uses the guard-band
    // rectangle, in perspective only.
    BuildFrustumPlanes(viewFrustum, true, 0.0f, false);
    BuildFrustumPlanes(viewFrustumNoNear, false, 0.1f, false);
    BuildFrustumPlanes(clipFrustum, true, 0.0f, !ortho);
    one_minus_nearDist_over_farDist = 1.0f - nearDist / farDist;
    viewWidth_over_viewWidthWorld = float(viewWidth) / viewWidthWorld;
    model2worldIdent = false;
    // In screen mode the back end gets an identity camera.
    RendererSupport::SetMatrix(RendererSupport::MatrixID_Camera,
                               RendererSupport::bScreenMode ? Identity4() : world2viewPreFlip);
    RendererSupport::SetMatrix(ortho ? RendererSupport::MatrixID_OrthoProjection : RendererSupport::MatrixID_Projection,
                               view2proj);
}

void Transformer::BuildClip2Screen()
{
    clip2screen = Zero4();
    // Scales clip 0..1 to window pixels; z and w pass through.
    clip2screen.m11 = float(windowWidth);
    clip2screen.m22 = float(windowHeight);
    clip2screen.m33 = 1.0f;
    clip2screen.m44 = 1.0f;
    clipMin = Vector2(0.0f, 0.0f);
    clipMax = Vector2(float(windowWidth), float(windowHeight));
    int left = 0, top = 0, right = 0, bottom = 0;
    // With a guard region the smallest of its four margins is added on every side: window 640 x
    // 480 and guard (-1000, -800, 1640, 1280) give margins 1000, 800, 1000, 800, so clipMin (-800,
    // -800) and clipMax (1440, 1280).
    if (RendererSupport::RastGuardRegion(left, top, right, bottom))
    {
        const int margins[] = {int(clipMin.x - float(left)), int(clipMin.y - float(top)), int(float(right) - clipMax.x),
                               int(float(bottom) - clipMax.y)};
        int m = margins[0];
        for (int v : margins)
            m = v < m ? v : m;
        clipMin = Vector2(clipMin.x - float(m), clipMin.y - float(m));
        clipMax = Vector2(clipMax.x + float(m), clipMax.y + float(m));
    }
    // World size of the clip rectangle on the near plane; with no guard and viewWidth 640,
    // clipWidthWorld is viewWidthWorld * 641 / 640.
    clipWidthWorld = viewWidthWorld * (1.0f + clipMax.x - clipMin.x) / float(viewWidth);
    clipHeightWorld = clipWidthWorld * (1.0f + clipMax.y - clipMin.y) / (1.0f + clipMax.x - clipMin.x);
}

void Transformer::BuildFrustumPlanes(FrustumBounds& out, bool viewRect, float dist, bool clipRect)
{
    // c is the centre of the near rectangle; dist only matters in perspective when neither
    // viewRect nor clipRect is set.
    Vector3 c = viewPos + viewDir * nearDist;
    float w = viewWidthWorld;
    float h = viewHeightWorld;
    if (clipRect)
    {
        w = clipWidthWorld;
        h = clipHeightWorld;
    }
    else if (!ortho && !viewRect)
    {
        c = viewPos + viewDir * dist;
        w = 2.0f * dist * std::tan(viewFOVX / 2.0f);
        h = w * float(viewHeight) / float(viewWidth);
    }
    const Vector3 r = viewRight * w;
    const Vector3 u = viewUp * h;
    const float tx = viewTranslate.x;
    const float ty = viewTranslate.y;
    // Corners in order: right-bottom, left-bottom, left-top, right-top, placed by viewTranslate,
    // which centres them at 0.5.
    const Vector3 corners[4] = {c + r * (1.0f - tx) - u * (1.0f - ty), c - r * tx - u * (1.0f - ty),
                                c - r * tx + u * ty, c + r * (1.0f - tx) + u * ty};
    if (!ortho)
    {
        Frustum nearRect;
        nearRect.plane = PlaneThrough(viewDir, c);
        for (int i = 0; i < 4; ++i)
            nearRect.pts[i] = corners[i];
        // In perspective the frustum comes from the near rectangle, the eye and farDist.
        out.SetupFrustum(nearRect, viewPos, farDist);
        return;
    }
    // back reaches from the near plane to farDist from the eye.
    const Vector3 back = viewDir * (farDist - nearDist);
    // Ortho box planes: near, left, right, top, bottom, far, each normal pointing inwards.
    const Plane planes[FrustumBounds::kPlanes] = {
        PlaneThrough(viewDir, c),         PlaneThrough(viewRight, corners[1]), PlaneThrough(-viewRight, corners[0]),
        PlaneThrough(-viewUp, corners[3]), PlaneThrough(viewUp, corners[1]),   PlaneThrough(-viewDir, c + back),
    };
    // The four near corners followed by the same corners moved back to the far plane.
    const Vector3 points[8] = {corners[1],        corners[0],        corners[3],        corners[2],
                               corners[1] + back, corners[0] + back, corners[3] + back, corners[2] + back};
    out.SetupFrustum(planes, points);
}

void Transformer::SetModelPos(const Matrix3* model, bool perVertex, bool, bool setupLights)
{
    if (model)
    {
        // The third argument is ignored. With a model, every model matrix and the camera axes in
        // model space are rebuilt from it.
        const Matrix4 m(*model);
        model2screen = Multiply(world2screen, m);
        Matrix4Invert(screen2model, model2screen);
        model2clip = Multiply(world2clip, m);
        world2model.InvertOrthogonal(*model);
        viewModelPos = world2model.TransformPoint(viewPos);
        // The axes go through world2model and are then multiplied by world2model.ooScale.
        viewModelRight = world2model.TransformVector(viewRight) * world2model.ooScale;
        viewModelUp = world2model.TransformVector(viewUp) * world2model.ooScale;
        viewModelDir = world2model.TransformVector(viewDir) * world2model.ooScale;
        model2world = *model;
        model2worldIdent = false;
    }
    else if (!model2worldIdent)
    {
        model2screen = world2screen;
        screen2model = screen2world;
        model2clip = world2clip;
        viewModelPos = viewPos;
        viewModelRight = viewRight;
        viewModelUp = viewUp;
        viewModelDir = viewDir;
        model2world = Matrix3::I;
        world2model = Matrix3::I;
        model2worldIdent = true;
    }
    // Every call drops the dynamic layers and sends the model matrix to the back end, identity in
    // screen mode.
    ClearDynamicLayers();
    if (setupLights)
        Lighter::LightSetup(model, nullptr, perVertex, nullptr);
    RendererSupport::SetMatrix(RendererSupport::MatrixID_Model0,
                               RendererSupport::bScreenMode ? Identity4() : Matrix4(model2world));
}

void Transformer::ViewMatrix(const Vector3& pos, const Quat& rot, Matrix4& out)
{
    Matrix3 t = Matrix3::I;
    t.SetTranslation(pos);
    t.SetRotation(rot.GetNormalised());
    Matrix3 inv;
    // The view matrix's rows are the inverse pose's rows reordered: x is minus row 0, y row 2, z
    // minus row 1; the identity pose gives rows (-1,0,0,0), (0,0,1,0), (0,-1,0,0), so viewDir is
    // world -y.
    inv.InvertOrthogonal(t);
    for (int c = 0; c < 4; ++c)
    {
        out.m[0][c] = -inv.m[0][c];
        out.m[1][c] = inv.m[2][c];
        out.m[2][c] = -inv.m[1][c];
        out.m[3][c] = c == 3 ? 1.0f : 0.0f;
    }
}

void Transformer::OrthoMatrix(float nearDist_, float farDist_, float aspect, float size, Matrix4& out)
{
    out = Zero4();
    out.m11 = 1.0f / size;
    out.m22 = aspect / size;
    out.m33 = 1.0f / (farDist_ - nearDist_);
    out.m34 = -nearDist_ / (farDist_ - nearDist_);
    out.m44 = 1.0f;
}

void Transformer::PerspectiveMatrix(float nearDist_, float farDist_, float aspect, float fov, Matrix4& out)
{
    const float a = fov / 2.0f;
    // b is the vertical half-angle: tan b = tan a / aspect; tan a = 1 with aspect 4 / 3 gives tan
    // b = 0.75 and m22 about 1.333.
    const float b = std::atan2(nearDist_ * std::tan(a) / aspect, nearDist_);
    out = Zero4();
    out.m11 = std::cos(a) / std::sin(a);
    out.m22 = std::cos(b) / std::sin(b);
    // With m43 = 1, w is the view z; after the divide near maps to 0 and far to 1 (n f / (f - n) -
    // n f / (f - n) = 0; (f^2 - n f) / (f - n) / f = 1).
    out.m33 = farDist_ / (farDist_ - nearDist_);
    out.m34 = -nearDist_ * farDist_ / (farDist_ - nearDist_);
    out.m43 = 1.0f;
}

void Transformer::ScreenMatrix(const Vector2& scale, const Vector2& offset, Matrix4& out)
{
    out = Zero4();
    out.m11 = scale.x;
    out.m22 = scale.y;
    out.m14 = offset.x;
    out.m24 = offset.y;
    out.m33 = 1.0f;
    out.m44 = 1.0f;
}

void Transformer::SimpleOrtho(const Vector3& pos, const Quat& rot, float nearDist_, float farDist_, float size,
                              Matrix4& out)
{
    Matrix4 proj;
    // Aspect 1, and none of the Transformer's own state is read or changed.
    OrthoMatrix(nearDist_, farDist_, 1.0f, size, proj);
    out = SecondView(pos, rot, proj);
}

void Transformer::SimplePersp(const Vector3& pos, const Quat& rot, float nearDist_, float farDist_, float fov,
                              Matrix4& out)
{
    Matrix4 proj;
    PerspectiveMatrix(nearDist_, farDist_, 1.0f, fov, proj);
    out = SecondView(pos, rot, proj);
}

bool Transformer::Matrix4Invert(Matrix4& out, const Matrix4& in)
{
    // Gauss-Jordan elimination with partial pivoting on a copy; an exactly zero pivot returns
    // false and leaves out as it was.
    Matrix4 a = in;
    Matrix4 inv = Identity4();
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a.m[r][col]) > std::fabs(a.m[pivot][col]))
                pivot = r;
        if (a.m[pivot][col] == 0.0f)
            return false;
        for (int c = 0; c < 4; ++c)
        {
            std::swap(a.m[pivot][c], a.m[col][c]);
            std::swap(inv.m[pivot][c], inv.m[col][c]);
        }
        const float k = 1.0f / a.m[col][col];
        for (int c = 0; c < 4; ++c)
        {
            a.m[col][c] *= k;
            inv.m[col][c] *= k;
        }
        for (int r = 0; r < 4; ++r)
        {
            if (r == col)
                continue;
            const float f = a.m[r][col];
            for (int c = 0; c < 4; ++c)
            {
                a.m[r][c] -= f * a.m[col][c];
                inv.m[r][c] -= f * inv.m[col][c];
            }
        }
    }
    out = inv;
    return true;
}

void Transformer::Matrix4Transpose(Matrix4& out, const Matrix4& in)
{
    // Copying first lets out and in be the same matrix.
    const Matrix4 src = in;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = src.m[c][r];
}

void Transformer::ProjectVertices(const Vector3* verts, int count)
{
    // More points than the buffer holds are reported; those that fit are still projected.
    if (count <= 0 || count >= kProjBuffSize)
        AssertDialog("vertcount > 0 && vertcount < PROJBUFFSIZE", __FILE__, __LINE__);
    const int n = count < kProjBuffSize ? count : kProjBuffSize;
    for (int i = 0; i < n; ++i)
    {
        const Vector4 q = Times(model2screen, verts[i]);
        ProjectedVertex& p = projBuff[i];
        p.x = q.x;
        p.y = q.y;
        p.z = q.z;
        p.w = q.w;
        // A w within 1e-5 of zero gets rhw FLT_MAX instead of a huge or infinite reciprocal.
        p.rhw = std::fabs(q.w) >= 1e-5f ? 1.0f / q.w : FLT_MAX;
    }
}

float Transformer::QuadScreenArea(const Vector3* quad)
{
    Vector2 s[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector4 q = Times(model2screen, quad[i]);
        s[i] = Vector2(q.x / q.w, q.y / q.w);
    }
    // Shoelace formula over the projected corners, either winding: a unit square gives 1.
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const Vector2& a = s[i];
        const Vector2& b = s[(i + 1) % 4];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5f * std::fabs(sum);
}

void Transformer::ChooseOutcodeFunc()
{
    unsigned long mask = 0;
    RendererSupport::RastClipMask(mask);
    // Any back-end clip-mask bit in 0x3E picks a General variant, otherwise a Near one; a non-zero
    // sm_dwClipPlaneMask picks the User variant of either.
    const bool general = (mask & 0x3E) != 0;
    if (sm_dwClipPlaneMask == 0)
        outcodeFunc = general ? &ClipOutcodes_General : &ClipOutcodes_Near;
    else
        outcodeFunc = general ? &ClipOutcodes_GeneralUser : &ClipOutcodes_NearUser;
}

void Transformer::Init()
{
    sm_aRenderLayer.Resize(8);
    AlphaCacheReserve(2048, 2048);
    sm_bDeferAll = false;
    sm_nDeferredNextFlush = 0;
    sm_nDeferredTailBase = 0;
    FaceListFunctions::Init();
    yFlipped = true;
    yFlipMult = -1.0f;
    renderState = 0;
    // Light-map materials keep their defaults plus 0x5000 and blend Zero / SrcColor, multiplying
    // what is drawn already; environment maps add 0x800 and replace with One / Zero; detail
    // materials start with no flags.
    for (ResourceHandle& h : hLightMapMat)
        h = NewLayerMaterial(0x5000, true, RendererSupport::BlendMode_Zero, RendererSupport::BlendMode_SrcColor);
    for (ResourceHandle& h : sm_hAutoEnvMapMat)
        h = NewLayerMaterial(0x800, true, RendererSupport::BlendMode_One, RendererSupport::BlendMode_Zero);
    for (ResourceHandle& h : sm_hDetailMat)
        h = NewLayerMaterial(0, false, RendererSupport::BlendMode_One, RendererSupport::BlendMode_Zero);
    // The layer heads are cleared before the outcode choice so Init leaves no dynamic layers.
    for (DynamicLayer*& head : sm_pDynamicLayer)
        head = nullptr;
    ChooseOutcodeFunc();
}

void Transformer::Terminate()
{
    // Handles are released by assigning empty ones: the current page and dynamic layers first,
    // then the material state and the materials Init made, then face lists, the alpha cache and
    // the deferred arrays.
    sm_hCurrLightMapPage = ResourceHandle();
    ClearDynamicLayers();
    for (ResourceHandle& h : sm_CurMaterialState.m_ahMat)
        h = ResourceHandle();
    sm_CurMaterialState.m_nMatCount = 0;
    for (ResourceHandle& h : hLightMapMat)
        h = ResourceHandle();
    for (ResourceHandle& h : sm_hAutoEnvMapMat)
        h = ResourceHandle();
    for (ResourceHandle& h : sm_hDetailMat)
        h = ResourceHandle();
    FaceListFunctions::Terminate();
    AlphaCacheClear();
    sm_aDeferredPrims.Free();
    sm_aDeferredVerts.Free();
    sm_aDeferredMats.Free();
    sm_aDeferredIndices.Free();
    sm_aDeferredDepth.Free();
}

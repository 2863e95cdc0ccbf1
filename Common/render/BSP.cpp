/*
 * Builds a binary space partition from a linked list of convex polygons and answers on which side
 * of it a point lies. BSPTree holds the planes and the tolerance test Side. NewNode and
 * BSPNode::Build consume the list recursively: each node takes the list's head as its splitter and
 * files the rest into front and back lists. Polygons that lie across the plane are cut by
 * BSPPoly::Clip, which drives Transformer's shared clip state. The build deletes every polygon it
 * is given; Classify then walks down from head.
 */
#include "Common/render/BSP.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/Color.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"

namespace
{
Vector3 Centroid(const Vector3* v)
{
    return (v[0] + v[1] + v[2]) * (1.0f / 3.0f);
}

// The polygon's triangle fan in one colour.
void DrawFan(const BSPPoly& poly, const Vector4& colour)
{
    if (!BSPTree::sm_bDebugRender)
        return;
    // A fan over count vertices draws count - 2 triangles: one for a triangle, three for a
    // pentagon.
    for (int k = 1; k + 1 < poly.count; ++k)
        Primitives::RenderModelTri(poly.v[0], poly.v[k], poly.v[k + 1], colour, colour, colour, false, false);
}

void DrawLine(const Vector3& a, const Vector3& b)
{
    if (!BSPTree::sm_bDebugRender)
        return;
    Primitives::RenderModelLine(a, b, StdColor::MagentaAlpha, StdColor::MagentaAlpha, 0.0f, false);
}

bool SamePlane(const Plane& a, const Plane& b)
{
    // Exact float equality, with no tolerance.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void Push(BSPPoly*& list, BSPPoly* poly)
{
    // Pushing at the head reverses order: if A and then B are filed front, B becomes the front
    // child's splitter.
    poly->next = list;
    list = poly;
}

// Deletes a list of polygons.
void DeleteList(BSPPoly* list)
{
    while (list)
    {
        BSPPoly* next = list->next;
        delete list;
        list = next;
    }
}
}

// A node built from list; null, with the list deleted, when there is no memory.
static BSPNode* NewNode(const BSPTree& tree, BSPPoly* list)
{
    BSPNode* node = new BSPNode;
    if (node)
        node->Build(tree, list);
    else
        DeleteList(list);
    return node;
}

BSPPoly::BSPPoly() : next(nullptr), v(nullptr), count(0), planeIdx(0) {}

BSPPoly::~BSPPoly()
{
    S_Mem::Free(v);
}

bool BSPPoly::Reserve(int n)
{
    // Any earlier vertices are freed and lost, so Reserve must come before the vertices are
    // written.
    S_Mem::Free(v);
    count = 0;
    v = static_cast<Vector3*>(S_Mem::Alloc(unsigned(n) * sizeof(Vector3), false));
    return v != nullptr;
}

void BSPPoly::Set(const Vector3& a, const Vector3& b, const Vector3& c, int iPlane)
{
    if (!Reserve(3))
        return;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    count = 3;
    // Stored as u8; the tree's planes run 0 to 11.
    planeIdx = u8(iPlane);
}

void BSPPoly::Clip(const Plane& plane, BSPPoly*& out) const
{
    // out stays null on every early return below.
    out = nullptr;
    // A cut adds one vertex, which must still leave the clipper its two working slots.
    if (!VEK_ASSERT(count >= 3 && count < Transformer::kMaxClipPolygon))
        return;
    // The clipper is set up for this one user plane with no screen clipping and no colour or
    // texture floats to interpolate. Outcodes must not be computed before this is done.
    Transformer::ClearClipPlanes();
    ClipVertex::sm_bScreenClip = false;
    Transformer::SetClipPlane(plane);
    ClipVertex::sm_nTCount = 0;
    ClipVertex::sm_nCCount = 0;
    Transformer::outcodeFunc = &Transformer::ClipOutcodes_User;

    u32 all = ~0u, any = 0;
    for (int i = 0; i < count; ++i)
    {
        ClipVertex& cv = Transformer::clipList[i];
        // w = 1 because screen clipping is off, so the plane acts in model space.
        cv.pos = Vector4(v[i].x, v[i].y, v[i].z, 1.0f);
        Transformer::outcodeFunc(cv.pos, cv);
        all &= cv.outcode;
        any |= cv.outcode;
    }
    // Every vertex shares an outside bit, so nothing lies on the kept side.
    if (all != 0)
    {
        Transformer::ClearClipPlanes();
        return;
    }
    // When no vertex is outside, clipList already holds the polygon unchanged. Otherwise only
    // plane kFirstUserPlane is clipped against.
    const int n = any ? Transformer::Clip(count, ClipVertex::kFirstUserPlane, ClipVertex::kFirstUserPlane, any)
                      : count;
    // Cleared so later clipping does not inherit this plane.
    Transformer::ClearClipPlanes();
    if (n < 3)
        return;

    BSPPoly* piece = new BSPPoly;
    if (!piece || !piece->Reserve(n))
    {
        delete piece;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const Vector4& p = Transformer::clipList[i].pos;
        bool bSeen = false;
        for (int j = 0; j < piece->count && !bSeen; ++j)
            bSeen = piece->v[j].x == p.x && piece->v[j].y == p.y && piece->v[j].z == p.z;
        if (!bSeen)
            piece->v[piece->count++] = Vector3(p.x, p.y, p.z);
    }
    if (piece->count < 3)
    {
        delete piece;
        return;
    }
    // A piece stays in its parent's plane.
    piece->planeIdx = planeIdx;
    out = piece;
}

BSPNode::BSPNode() : front(nullptr), back(nullptr), planeIdx(0)
{
    v[0] = v[1] = v[2] = Vector3::Zero;
}

BSPNode::~BSPNode()
{
    delete front;
    delete back;
}

void BSPNode::Build(const BSPTree& tree, BSPPoly* list)
{
    // list must hold at least one polygon with three vertices. The splitter's data is copied
    // before it is deleted.
    BSPPoly* splitter = list;
    list = splitter->next;
    planeIdx = splitter->planeIdx;
    for (int i = 0; i < 3; ++i)
        v[i] = splitter->v[i];
    delete splitter;

    const Vector3 c = Centroid(v);
    DrawLine(c, c + tree.GetPlane(planeIdx).Normal() * 100.0f);

    BSPPoly* frontList = nullptr;
    BSPPoly* backList = nullptr;
    while (list)
    {
        BSPPoly* poly = list;
        list = poly->next;
        // Vertices within kTolerance of the plane count on neither side.
        int nFront = 0, nBack = 0;
        for (int i = 0; i < poly->count; ++i)
        {
            const int side = tree.Side(planeIdx, poly->v[i]);
            nFront += side > 0;
            nBack += side < 0;
        }
        // Every vertex lies within tolerance, so the polygon is coplanar with the splitter and is
        // dropped, whichever way it faces.
        if (nFront == 0 && nBack == 0)
        {
            // In the node's plane: adds nothing to the tree.
            DrawFan(*poly, StdColor::BlackAlpha);
            DrawLine(Centroid(poly->v), c);
            delete poly;
        }
        else if (nBack == 0)
        {
            Push(frontList, poly);
        }
        else if (nFront == 0)
        {
            Push(backList, poly);
        }
        else
        {
            Split(tree, poly, frontList, backList);
        }
    }
    // A missing child makes Classify answer +1 or -1 at this node.
    if (frontList)
        front = NewNode(tree, frontList);
    if (backList)
        back = NewNode(tree, backList);
}

void BSPNode::Split(const BSPTree& tree, BSPPoly* poly, BSPPoly*& frontList, BSPPoly*& backList) const
{
    const Plane& plane = tree.GetPlane(planeIdx);
    BSPPoly* frontPiece = nullptr;
    BSPPoly* backPiece = nullptr;
    poly->Clip(plane, frontPiece);
    // Clip keeps the non-negative side, so clipping against the negated plane yields the back
    // piece. Neither clip uses kTolerance.
    poly->Clip(Plane(-plane.x, -plane.y, -plane.z, -plane.w), backPiece);
    if (frontPiece)
    {
        DrawFan(*frontPiece, StdColor::YellowAlpha);
        Push(frontList, frontPiece);
        if (!SamePlane(tree.GetPlane(frontPiece->GetPlane()), tree.GetPlane(poly->GetPlane())))
            AssertDialog("rTree.GetPlane (frontpiece->GetPlane ()) == rTree.GetPlane (root->GetPlane ())", "BSP", 262);
    }
    if (backPiece)
    {
        DrawFan(*backPiece, StdColor::CyanAlpha);
        Push(backList, backPiece);
        if (!SamePlane(tree.GetPlane(backPiece->GetPlane()), tree.GetPlane(poly->GetPlane())))
            AssertDialog("rTree.GetPlane (backpiece->GetPlane ()) == rTree.GetPlane (root->GetPlane ())", "BSP", 271);
    }
    // Deleted only after both clips, since Clip reads its vertices.
    delete poly;
}

int BSPNode::Classify(const BSPTree& tree, const Vector3& p) const
{
    const int side = tree.Side(planeIdx, p);
    if (side > 0)
        return front ? front->Classify(tree, p) : 1;
    if (side < 0)
        return back ? back->Classify(tree, p) : -1;
    // A point within tolerance of this plane returns 0 at once, without looking at the subtrees.
    return 0;
}

bool BSPTree::sm_bDebugRender = false;

BSPTree::BSPTree() : head(nullptr)
{
    // A zero plane puts every point at Side 0.
    for (Plane& p : planes)
        p = Plane(0.0f, 0.0f, 0.0f, 0.0f);
}

BSPTree::~BSPTree()
{
    delete head;
}

void BSPTree::Build(BSPPoly* list)
{
    head = NewNode(*this, list);
}

int BSPTree::Classify(const Vector3& p) const
{
    // An empty tree answers -1 for every point.
    return head ? head->Classify(*this, p) : -1;
}

int BSPTree::Side(int i, const Vector3& p) const
{
    const Plane& pl = planes[i];
    // s = n.p + d. With the plane (0, 0, 1, -5), z = 5.005 gives 0.005 and side 0, while z = 5.02
    // gives +1.
    const f32 s = pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w;
    return s > kTolerance ? 1 : (s < -kTolerance ? -1 : 0);
}

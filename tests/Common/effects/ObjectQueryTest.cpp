/*
 * Checks how objects answer box-containment and ray queries, and how a query's filter decides
 * which objects get asked. ContainBounds tests a box's stored bounds against an oriented query box
 * and appends the bounds' triangles that meet it. A SolidBox answers Collide with the two
 * triangles of its top, so each ray hit has an exact fraction that can be traced. The fixture
 * builds boxes in a scene and sets up both kinds of query context. The filter tests read the
 * journal of queries each object answered, to show that a refused object is not asked.
 */
#include <gtest/gtest.h>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "tests/Common/object/SceneTestSupport.h"

namespace
{
// A box answering the queries as a solid object would: a ray meets the top of its bounds (two
// triangles facing up, the hit face naming the box), containment is the test of its bounds. It
// notes each query it is asked.
class SolidBox : public Box
{
public:
    // Both triangles go through the context's stored test, which accepts only a hit nearer than
    // the current one and then points face at the context's hit face. Because face is shared by
    // the two calls, a hit recorded by either triangle gets this box's handle.
    bool Collide(RayCollisionContext& ctx) override
    {
        Note("Collide");
        const Vector3& lo = m_Bounds.m_vecMin;
        const Vector3& hi = m_Bounds.m_vecMax;
        // The corners run counter-clockwise seen from above, so both triangles face up and a
        // downward ray meets their front side.
        const Vector3 a(lo.x, lo.y, hi.z), b(hi.x, lo.y, hi.z), c(hi.x, hi.y, hi.z), d(lo.x, hi.y, hi.z);
        CollisionFace* face = nullptr;
        const bool bFirst = (ctx.*ctx.m_pfnTriTest)(a, b, c, &face);
        const bool bSecond = (ctx.*ctx.m_pfnTriTest)(a, c, d, &face);
        if (face)
            face->m_hObject = Handle<BaseObject>(this);
        return bFirst || bSecond;
    }
    bool Contain(ContainContext& ctx) override
    {
        Note("Contain");
        return ContainBounds(ctx);
    }
};

// Refuses the object passed as the data.
bool AllBut(Handle<BaseObject> hObject, void* pData)
{
    // With null data, only a null handle is refused, so every constructed object passes.
    return hObject.Ptr() != pData;
}

class ObjectQueryTest : public SceneObjectTest
{
protected:
    // A box of half side 1 about at, its bounds computed.
    template <class T = SolidBox>
    T* Make(const char* name, const Vector3& at)
    {
        Handle<T> box = BaseObject::Construct<T>();
        box->m_name = name;
        box->m_vPosition = at;
        box->AddToScene(Handle<SceneBase>(), 0);
        m_boxes.push_back(box);
        return box.Ptr();
    }
    static ContainContext QueryBox(const Vector3& centre, const Vector3& half, u32 flags)
    {
        ContainContext ctx;
        ctx.m_dwFlags = flags;
        // The identity rotation keeps the query box axis-aligned, reaching half on each side of
        // centre.
        ctx.m_Box.m = Matrix3::I;
        ctx.m_Box.m.SetTranslation(centre);
        ctx.m_Box.size = half;
        return ctx;
    }
    static RayCollisionContext RayDown(const Vector3& start, f32 length)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = start;
        ctx.m_Ray.Delta = Vector3(0, 0, -length);
        // The set-up picks the tests for this vertical ray and sets its zero-axis bits; true
        // starts a fresh query with fraction 1.
        ctx.SetupContext(true);
        return ctx;
    }
};
}

TEST_F(ObjectQueryTest, ContainBoundsGivesTheBoundsFacesMeetingTheQuery)
{
    Box* box = Make<Box>("box", Vector3(1, 1, 1)); // bounds (0, 0, 0) to (2, 2, 2)
    struct Case
    {
        Vector3 centre, half;
        u32 flags;
        bool hit;
        int faces;
        const char* what;
    };
    // The box's bounds are 0 to 2. The first query spans z 1.9 to 3.1 over x and y 0.5 to 1.5, so
    // it meets only the top's two triangles. The second spans z 2 to 3 and touches the top plus
    // one triangle of each side that reaches z 2, giving 2 + 4 × 2 = 10. Flag 0x1 ends at the
    // first face without storing it.
    const Case cases[] = {
        {{1, 1, 2.5f}, {0.5f, 0.5f, 0.6f}, 0, true, 2, "a box through the top face only"},
        {{1, 1, 2.5f}, {5, 5, 0.5f}, 0, true, 10, "touching the top: the top and the sides' upper halves"},
        {{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0, false, 0, "inside, meeting no face"},
        {{1, 1, 1}, {5, 5, 5}, 0x1, true, 0, "any hit ends at the first face"},
        {{1, 1, 9}, {5, 5, 0.5f}, 0, false, 0, "far above"},
    };
    for (const Case& c : cases)
    {
        ContainContext ctx = QueryBox(c.centre, c.half, c.flags);
        EXPECT_EQ(box->ContainBounds(ctx), c.hit) << c.what;
        EXPECT_EQ(ctx.m_aFaces.Count(), c.faces) << c.what;
        for (int i = 0; i < ctx.m_aFaces.Count(); ++i)
        {
            const CollisionFace& f = ctx.m_aFaces[i];
            EXPECT_EQ(f.m_nKind, 2u);
            EXPECT_EQ(f.m_MaterialState.m_nMatCount, 0u) << "no materials without 0x8";
            EXPECT_TRUE(f.m_hObject.IsNull());
            EXPECT_TRUE(ctx.m_Box.Intersect(f.m_aVertex[0], f.m_aVertex[1], f.m_aVertex[2]));
        }
    }

    // With 0x8 each face gets one layer holding the null material; the faces come in the face
    // table's order and the array grows 1, 2, 4...
    ContainContext ctx = QueryBox(Vector3::Zero, Vector3(10), 0x8);
    EXPECT_TRUE(box->ContainBounds(ctx));
    ASSERT_EQ(ctx.m_aFaces.Count(), 12);
    // Twelve appends to an empty array grow it 1, 2, 4, 8, 16, leaving capacity 16.
    EXPECT_EQ(ctx.m_aFaces.m_nCapacity, 16);
    const int* index = AxisAlignedBoundingBox::sm_FaceVertIndices;
    for (int i = 0; i < 12; ++i)
    {
        const CollisionFace& f = ctx.m_aFaces[i];
        EXPECT_EQ(f.m_MaterialState.m_nMatCount, 1u);
        EXPECT_TRUE(f.m_MaterialState.GetMaterial(0).IsNull());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(XYZ(f.m_aVertex[k]), XYZ(box->m_Bounds.GetVertex(index[3 * i + k], nullptr)))
                << "face " << i << " corner " << k;
    }
}

TEST_F(ObjectQueryTest, ContainBoundsUsesTheStoredBounds)
{
    Box* box = Make<Box>("box", Vector3(1, 1, 1));
    // The stored bounds stay 0 to 2, so the query spanning z 1.5 to 2.5 still meets the top.
    box->m_vPosition = Vector3(50, 0, 0); // moved, bounds not yet recomputed
    ContainContext ctx = QueryBox(Vector3(1, 1, 2), Vector3(0.5f), 0);
    EXPECT_TRUE(box->ContainBounds(ctx));

    // Without the queries' test installed no box contains anything.
    ctx.Reset();
    // Installing returns the previous test, so the second call restores it and must hand back the
    // null installed here.
    const BaseObject::BoxContainTest installed = BaseObject::InstallBoxContainTest(nullptr);
    EXPECT_FALSE(box->ContainBounds(ctx));
    EXPECT_EQ(BaseObject::InstallBoxContainTest(installed), nullptr);
    EXPECT_EQ(ctx.m_aFaces.Count(), 0);
}

TEST_F(ObjectQueryTest, CollideBoundsStopsNoRay)
{
    Box* box = Make<Box>("box", Vector3(0, 0, 0));
    RayCollisionContext ctx = RayDown(Vector3(0, 0, 5), 10);
    ctx.CollideAllObjects();
    // A plain Box records no hit, so the fraction stays 1 and the state keeps only the vertical
    // ray's zero bits.
    EXPECT_FALSE(box->CollideBounds(ctx));
    EXPECT_FALSE(ctx.Collide(Handle<BaseObject>(box))) << "a plain object is not hit either";
    EXPECT_EQ(ctx.m_fHitT, 1.0f);
    EXPECT_EQ(ctx.m_dwState, RayCollisionContext::ZERO_X | RayCollisionContext::ZERO_Y);
}

TEST_F(ObjectQueryTest, RayQueryAsksTheObjectsTheFilterLets)
{
    // Two boxes under a vertical ray from z = 10 down to z = -10: tops at z = 4 and z = 1.
    SolidBox* upper = Make("upper", Vector3(0, 0, 3));
    SolidBox* lower = Make("lower", Vector3(0, 0, 0));
    struct Case
    {
        void* refused;
        bool upperFirst;
        const BaseObject* hit;
        f32 t;
        const char* what;
    };
    // The ray starts at z 10 with delta -20. The upper top at z 4 gives t = 6/20 = 0.3, and the
    // lower top at z 1 gives t = 9/20 = 0.45. The point x 0.25, y 0.5 lies over both tops.
    const Case cases[] = {
        {nullptr, true, upper, 0.3f, "nearest, the nearer asked first"},
        {nullptr, false, upper, 0.3f, "nearest, the nearer asked last"},
        {upper, true, lower, 0.45f, "the nearer refused by the filter"},
        {lower, false, upper, 0.3f, "the farther refused"},
    };
    for (const Case& c : cases)
    {
        Journal().clear();
        RayCollisionContext ctx = RayDown(Vector3(0.25f, 0.5f, 10), 20);
        ctx.m_pfnCallback = AllBut;
        ctx.m_pCallbackData = c.refused;
        SolidBox* order[2] = {upper, lower};
        if (!c.upperFirst)
            std::swap(order[0], order[1]);
        std::vector<std::string> asked;
        bool bHit = false;
        for (SolidBox* box : order)
        {
            // When the farther box is asked after the nearer one, its triangles are not nearer, so
            // its Collide returns false and the hit face still names the upper box.
            bHit |= ctx.Collide(Handle<BaseObject>(box));
            // Only boxes the filter lets through answer, so only they appear in the journal.
            if (box != c.refused)
                asked.push_back(box->m_name + ".Collide");
        }
        EXPECT_TRUE(bHit) << c.what;
        EXPECT_EQ(ctx.m_HitFace.m_hObject.Ptr(), c.hit) << c.what;
        EXPECT_FLOAT_EQ(ctx.m_fHitT, c.t) << c.what;
        EXPECT_EQ(Journal(), asked) << c.what << ": a refused object is not asked";
    }

    // Without a filter the query reaches no object.
    Journal().clear();
    // RayDown leaves the callback null, and with no filter set no object is asked.
    RayCollisionContext ctx = RayDown(Vector3(0.25f, 0.5f, 10), 20);
    EXPECT_FALSE(ctx.Collide(Handle<BaseObject>(upper)));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ObjectQueryTest, ContainQueryAsksTheObjectsTheFilterLets)
{
    SolidBox* left = Make("left", Vector3(-2, 0, 0));
    SolidBox* right = Make("right", Vector3(2, 0, 0));
    // The left box spans x -3 to -1 and the right spans 1 to 3, both inside the query's ±5, so
    // each answer adds all twelve faces.
    ContainContext ctx = QueryBox(Vector3::Zero, Vector3(5), 0);
    ctx.m_pfnCallback = AllBut;
    ctx.m_pCallbackData = left;
    Journal().clear();
    EXPECT_FALSE(ctx.Contain(Handle<BaseObject>(left)));
    EXPECT_TRUE(ctx.Contain(Handle<BaseObject>(right)));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"right.Contain"}));
    ASSERT_EQ(ctx.m_aFaces.Count(), 12);
    for (int i = 0; i < ctx.m_aFaces.Count(); ++i)
        for (const Vector3& v : ctx.m_aFaces[i].m_aVertex)
            EXPECT_GE(v.x, 1.0f) << "every face is the right box's";

    // Refusing neither: both boxes' faces, in the order asked.
    ctx.m_aFaces.Clear();
    // Null data refuses neither box, so both append their faces.
    ctx.m_pCallbackData = nullptr;
    EXPECT_TRUE(ctx.Contain(Handle<BaseObject>(left)));
    EXPECT_TRUE(ctx.Contain(Handle<BaseObject>(right)));
    ASSERT_EQ(ctx.m_aFaces.Count(), 24);
    // Faces 0 to 11 come from the left box and faces 12 to 23 from the right box.
    EXPECT_LE(ctx.m_aFaces[11].m_aVertex[0].x, -1.0f);
    EXPECT_GE(ctx.m_aFaces[12].m_aVertex[0].x, 1.0f);
}

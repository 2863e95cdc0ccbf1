#pragma once
// Entities for the tests: a skeleton of the global table with bones and mesh sets, and a model
// built in memory (a few triangles in one or more render states) that records what it is drawn
// with. The tests build them small, with the faces each case needs.

#include <vector>

#include "Common/anim/Animation.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/render/Lighter.h"
#include "Common/render/Material.h"
#include "Common/scene/Entity.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryController.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"

// A model whose drawing records the context of each draw.
class RecordingModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2941, "RecordingModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }

    mutable std::vector<GeometryModelContext> m_aDrawn;
    mutable std::vector<s32> m_anShadowMode; // the lighter's shadow mode at each draw
    SecondaryController* m_pPhysics = nullptr; // marked in use by each draw, as physics would

protected:
    void Draw(const MeshGeometry& mesh) const override
    {
        if (m_pPhysics)
            m_pPhysics->m_bInUse = 1;
        m_aDrawn.push_back(*mesh.pContext);
        m_anShadowMode.push_back(Lighter::shadowMode);
    }
};

// A controller that drives the alpha channel.
class AlphaController : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2942, "AlphaController", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
    void CompositeDOF(DOFcompositor& dof) override
    {
        for (int i = 0; i < dof.m_nDOFs; ++i)
            if (dof.m_pDOFs[i].m_nType == DOFKind::kAlpha)
                *static_cast<f32*>(dof.m_pDOFs[i].m_pValue) = m_fAlpha;
    }
    f32 m_fAlpha = 0.4f;
};

// Secondary physics with a box of the test's choosing.
class TestPhysics : public SecondaryController
{
public:
    static inline const Class StaticClass = TestClass(2944, "TestPhysics", CLASSOF(SecondaryController));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox Bounds() const override { return m_Box; }
    AxisAlignedBoundingBox m_Box{};
};

struct TestFace
{
    u16 a, b, c;
};

// A material whose two-sided flag the test chooses.
inline ResourceHandle TestMaterial(bool bTwoSided)
{
    auto* p = new Material;
    p->Initialise();
    p->m_Flags.SetFlags(Resource::Dynamic);
    if (bTwoSided)
        p->SetFlags(Material::DoubleSided);
    return ResourceHandle(p);
}

// A model of the points and faces: one render state per material, each state taking the next
// faces (counts in anRun); appearance 0 holds them all. Texture coordinate i of vertex i is
// (i, 10 i).
inline RecordingModel* BuildModel(const std::vector<Vector3>& points, const std::vector<TestFace>& faces,
                                  const std::vector<ResourceHandle>& materials, const std::vector<int>& anRun)
{
    auto* p = new RecordingModel;
    p->m_Flags.SetFlags(Resource::Dynamic);
    p->m_avPositions.Allocate(int(points.size()));
    p->m_aTexCoords.Allocate(int(points.size()));
    p->m_Bounds = {points[0], points[0]};
    for (size_t i = 0; i < points.size(); ++i)
    {
        p->m_avPositions[int(i)] = points[i];
        p->m_aTexCoords[int(i)] = MeshTexCoord{f32(i), f32(10 * i)};
        p->m_Bounds.AddSlow(points[i]);
    }
    if (faces.empty())
        return p;
    p->m_aFaces.Allocate(int(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i)
        p->m_aFaces[int(i)] = MeshFace{{faces[i].a, faces[i].b, faces[i].c}, {faces[i].a, faces[i].b, faces[i].c}, 0};
    p->m_aAppearances.Allocate(1);
    MeshAppearance& app = p->m_aAppearances[0];
    app.m_aStates.Allocate(int(materials.size()));
    int first = 0;
    for (size_t s = 0; s < materials.size(); ++s)
    {
        app.m_aStates[int(s)].m_nFirstFace = u16(first);
        app.m_aStates[int(s)].m_nFaceCount = u16(anRun[s]);
        app.m_aStates[int(s)].m_MaterialState.SetMaterial(0, materials[s]);
        app.m_aStates[int(s)].m_MaterialState.m_nMatCount = 1;
        first += anRun[s];
    }
    return p;
}

// The global skeleton table for one test: skeleton 0 with the bones (each the child of the one
// before, offset along x by the step) and one mesh set per count given, of that many descriptors
// on bone 0 with no models.
class TestSkeleton
{
public:
    explicit TestSkeleton(int nBones, const std::vector<int>& anDescriptors = {1}, f32 fStep = 0.0f)
    {
        Skeletons.Resize(1);
        Skeleton& s = Skeletons[0];
        s.Bones.Allocate(nBones);
        s.BoneSets.Allocate(1);
        s.BoneSets[0].Poses.Allocate(nBones);
        for (int i = 0; i < nBones; ++i)
        {
            s.Bones[i] = Bone{s16(i), s16(i - 1), -1, -1, -1, u16(i), Flags16(0), -1};
            s.BoneSets[0].Poses[i] = Pose(Vector3(i ? fStep : 0.0f, 0.0f, 0.0f), Quat::I);
        }
        s.MeshSets.Allocate(int(anDescriptors.size()));
        for (size_t i = 0; i < anDescriptors.size(); ++i)
            s.MeshSets[int(i)].MeshDescriptors.Allocate(anDescriptors[i]);
        // A still animation: the entities play it so that their controllers compose.
        auto* still = new Animation;
        still->m_Flags.SetFlags(Resource::Dynamic);
        still->mDuration = 1.0f;
        s.Animations.Allocate(1);
        s.Animations[0] = ResourceHandle(still);
    }
    ~TestSkeleton() { Skeletons.Free(); }

    static MeshDescriptor& Descriptor(int set, int i) { return Skeletons[0].MeshSets[set].MeshDescriptors[i]; }
    // Descriptor i of set 0 shows the model at every level.
    static void Show(int i, RecordingModel* pModel)
    {
        for (ResourceHandle& h : Descriptor(0, i).ahGeometryModel)
            h = ResourceHandle(pModel);
    }
};

using mathtest::ExpectNear;

inline Handle<Entity> MakeEntity()
{
    Handle<Entity> h;
    h = BaseObject::Create(CLASS_ENTITY);
    h->mSkel = 0;
    h->mMajorAnim.mAnim = 0; // the skeleton's still animation
    return h;
}

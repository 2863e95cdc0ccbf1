// Arbitrary bytes as the animation project file ("ANIM", game format), read into Skeletons as the
// game loads it. A project that loads is used as its users use it: an actor on each of its first
// skeletons builds its bone matrices, starts each procedural controller (plain and mirrored),
// finds its reference points, is moved onto the next skeleton and builds again; every state
// looks for its transitions. Then the project is written, read back and written again, which
// must give the same bytes.

#include <vector>

#include "Common/anim/AnimObject.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/anim/SkeletonBounds.h"
#include "Common/base/ArchiveStream.h"
#include "Common/math/Bounds.h"
#include "Common/object/BaseController.h"
#include "Common/resource/ResourceSystem.h"
#include "fuzz/FuzzInput.h"

namespace
{
constexpr int kSkeletonsUsed = 4;

// An actor as far as the procedural controllers can tell (an unregistered class of the actor's ID).
class FuzzActor : public AnimObject
{
public:
    static inline const Class StaticClass = {CLASS_ACTOR, "FuzzActor", "", 0, CLASSOF(AnimObject), nullptr, nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }
};

// The typed trees below which the skeletons make their own, as the game has them.
void MakeResourceTrees()
{
    static const bool s_bMade = [] {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(8006, DataPaths::szAnimationResourceRelativePath, 0x800);
        G_ResourceDirectory.NewResourceTree(8005, DataPaths::szMeshResourceRelativePath, 0x800);
        G_ResourceDirectory.NewResourceTree(8015, DataPaths::szScriptSourceRelativePath, 0x8); // response bars
        return true;
    }();
    (void)s_bMade;
}

AnimObjectRequester Request(u32 dwFlags, int nSkeleton)
{
    return AnimObjectRequester{dwFlags, u16(nSkeleton), 0, -1, 0.25f, 1.0f, 0};
}

// Builds the matrices again (a time request marks them stale) and reads the reference points.
void Rebuild(AnimObject& actor)
{
    actor.RequestAnimObject(Request(AnimObjectRequester::Time, 0));
    actor.Matrices();
    for (int i = -3; i <= 3; ++i)
        actor.GetRefPose(i);
}

void UseSkeleton(int nSkeleton)
{
    const Skeleton& s = Skeletons[nSkeleton];
    Vector3 offset;
    for (int i = -3; i <= 3; ++i)
        s.GetRefPoint(i, offset);
    AxisAlignedBoundingBox box{};
    for (int m = 0; m < s.MeshSets.Count() && m < 2; ++m)
        for (int b = 0; b < s.Bones.Count() && b < 8; ++b)
            s.FindGeometryBounds(s.MeshSets[m], 0, b, box);
    for (int i = 0; i < s.AnimStates.Count(); ++i)
        s.AnimStates[i].TransitionSource(&s.AnimStates[0], s.AnimStates.Count());

    Handle<FuzzActor> actor = BaseObject::Construct<FuzzActor>();
    actor->RequestAnimObject(Request(AnimObjectRequester::Skeleton, nSkeleton));
    for (u16 mesh = 0; mesh < 2; ++mesh)
    {
        actor->mMeshSet = mesh;
        Rebuild(*actor);
    }
    std::vector<Handle<BaseController>> started;
    for (u8 kind = 0; kind < ProceduralAnimRequester::kKinds; ++kind)
        for (u8 mirror = 0; mirror < 2; ++mirror)
        {
            ProceduralAnimRequester r;
            r.m_nKind = kind;
            r.m_bMirror = mirror;
            r.m_vOffset = Vector3(10.0f, -20.0f, 5.0f);
            if (Handle<BaseController> pac = actor->RequestProcedural(r); pac.IsValid())
            {
                pac->Animate(0.5f);
                started.push_back(pac);
            }
        }
    Rebuild(*actor);
    // Onto the next skeleton: the controllers take its chains.
    actor->RequestAnimObject(Request(AnimObjectRequester::Skeleton, (nSkeleton + 1) % Skeletons.Count()));
    Rebuild(*actor);
    actor->Destroy();
}

// The project written at the version, or nothing when the writer fails.
std::vector<u8> WriteProject(u16 wVersion, size_t nCapacity)
{
    std::vector<u8> bytes(nCapacity);
    MemoryArchiveStream stream(bytes.data(), u32(bytes.size()));
    const u16 awVersions[] = {wVersion, 0};
    Archive ar;
    if (!ar.Open(&stream, Archive::Writing | Archive::GameFormat, SkeletonArray::kMagic, awVersions))
        return {};
    Skeletons.Serialize(ar);
    const u32 dwSize = ar.m_dwBytesSoFar;
    if (!ar.Close() || ar.IsFailed())
        return {};
    bytes.resize(dwSize);
    return bytes;
}

bool ReadProject(const uint8_t* data, size_t size, u16& wVersion)
{
    FuzzInput input(data, size, Archive::GameFormat, SkeletonArray::kMagic, SkeletonArray::Versions());
    if (!input.m_bOpen)
        return false;
    wVersion = input.m_Archive.Version();
    return Skeletons.Read(input.m_Archive);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MakeResourceTrees();
    u16 wVersion = 0;
    if (!ReadProject(data, size, wVersion))
        return 0;
    for (int i = 0; i < Skeletons.Count() && i < kSkeletonsUsed; ++i)
        UseSkeleton(i);
    // What is written reads back as it was: a second write gives the same bytes.
    // Old records are written in the current layout, which may be larger.
    const std::vector<u8> first = WriteProject(wVersion, 64 * size + 65536);
    Skeletons.Free();
    u16 wAgain = 0;
    if (first.empty() || !ReadProject(first.data(), first.size(), wAgain))
        __builtin_trap();
    if (WriteProject(wVersion, first.size() + 65536) != first)
        __builtin_trap();
    Skeletons.Free();
    return 0;
}

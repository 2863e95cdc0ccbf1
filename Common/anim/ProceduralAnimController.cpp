/*
 * Runs the shared life cycle of the procedural controllers. Init finds the kind from the class ID,
 * attaches at that kind's priority and takes the request. TakeChain then copies the chain ends and
 * settings from the owner's skeleton and checks them. Each frame, Animate drives the clock and
 * weight envelope. CompositeMatrices, called per bone while the owner builds its matrices, finds
 * the bone's link in the chain and passes it to the class's Link hook.
 */
#include "Common/anim/ProceduralAnimController.h"

#include <cmath>
#include <cstdio>

#include "Common/anim/AnimObject.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"
#include "Common/object/BaseObject.h"

VEK_DEFINE_CLASS(ProceduralAnimController, BaseController, CLASS_PROCEDURAL_ANIM_CONTROLLER, "")
VEK_DEFINE_CLASS(PACTorsoTwist, ProceduralAnimController, CLASS_PAC_TORSO_TWIST, "Torso Twist Controller")

const u32 ProceduralAnimController::sm_adwProceduralAnimIDs[sm_nProceduralAnimCount] = {
    CLASS_PAC_TORSO_TWIST, CLASS_PAC_LOOK_AT, CLASS_PAC_POINT_AT};
const u32 ProceduralAnimController::sm_iRelativePriority[sm_nProceduralAnimCount] = {0x8000, 0x7000, 0x8000};

PACTorsoTwist::TorsoTwistSource PACTorsoTwist::sm_pfnTorsoTwist = nullptr;


bool ProceduralAnimController::IsClassIDPAC(u32 dwClassID)
{
    for (const u32 id : sm_adwProceduralAnimIDs)
        if (id == dwClassID)
            return true;
    return false;
}

Handle<ProceduralAnimController> ProceduralAnimController::CreatePAC(int kind)
{
    Handle<ProceduralAnimController> pac;
    if (kind >= 0 && kind < sm_nProceduralAnimCount)
        pac = BaseController::Create(sm_adwProceduralAnimIDs[kind]);
    return pac;
}

AnimObject* ProceduralAnimController::Owner() const
{
    return m_hOwner.IsValid() ? dynamic_cast<AnimObject*>(m_hOwner.Ptr()) : nullptr;
}

bool ProceduralAnimController::Init(Handle<AnimObject> owner, const ProceduralAnimRequester& r)
{
    int kind = 0;
    // The kind is the index of this object's class ID in the table, so a class missing from the
    // table is refused before it attaches.
    while (kind < sm_nProceduralAnimCount && sm_adwProceduralAnimIDs[kind] != DynamicClass()->m_dwID)
        ++kind;
    if (kind == sm_nProceduralAnimCount)
        return false;
    SetOwner(owner, PRIORITY_PROCEDURAL | sm_iRelativePriority[kind]);
    m_nKind = r.m_nKind;
    m_fSpeed = r.m_fSpeed;
    m_fDuration = r.m_fDuration;
    m_fBlendInTime = r.m_fBlendIn;
    m_fBlendOutTime = r.m_fBlendOut;
    m_fTargetWeight = r.m_fWeight;
    m_bMirror = r.m_bMirror;
    m_fWeight = 0.0f;
    m_fTime = -m_fBlendInTime;
    return PACInit(r) && TakeChain();
}

bool ProceduralAnimController::TakeChain()
{
    const BasePACInfo* info = UpdateBoneInfo();
    if (info && FitChain() && PACInitInfo(info))
        return true;
    // Any failure leaves a chain length of 0, which CompositeMatrices treats as no bones to bend.
    m_nChainLength = 0;
    return false;
}

bool ProceduralAnimController::ValidBone(const Skeleton& s, int bone, const char* what)
{
    if (bone >= 0 && bone < s.Bones.Count())
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "ProceduralAnimController: %s %d is not a bone of the skeleton", what, bone);
    ErrorDialog(text, __FILE__, __LINE__);
    return false;
}

bool ProceduralAnimController::FitChain()
{
    m_nChainLength = 0;
    const Skeleton& s = Skeletons[Owner()->GetSkeletonIdx()];
    if (!ValidBone(s, m_nFirstBone, "first bone") || !ValidBone(s, m_nLastBone, "last bone"))
        return false;
    // Counted along the parents rather than from the bones' stored depths, which nothing checks;
    // a walk longer than the skeleton has bones is a loop.
    int n = 1;
    // Walks from the last bone up through its parents, counting links. For example, last bone 7
    // with parent 5, whose parent 3 is the first bone, gives 3 links. A parent of -1 ends the
    // walk.
    for (int r = m_nLastBone; r >= 0 && r < s.Bones.Count() && n <= s.Bones.Count(); r = s.Bones[r].Parent, ++n)
        if (r == m_nFirstBone)
        {
            m_nChainLength = n;
            return true;
        }
    ErrorDialog("ProceduralAnimController: the chain's last bone does not lie below its first", __FILE__, __LINE__);
    return false;
}

const BasePACInfo* ProceduralAnimController::UpdateBoneInfo()
{
    m_nFirstBone = 0;
    m_nLastBone = 0;
    const AnimObject* owner = Owner();
    // Recorded even when nothing is found, so CompositeMatrices retakes the chain only when the
    // owner's skeleton actually changes.
    m_nChainSkeleton = owner ? owner->GetSkeletonIdx() : -1;
    if (!owner || !Skeletons.Valid(owner->GetSkeletonIdx()))
        return nullptr;
    const Skeleton& s = Skeletons[owner->GetSkeletonIdx()];
    const BasePACInfo* info = s.GetPACInfo(DynamicClass()->m_dwID + kInfoClassOffset);
    if (!info)
        return nullptr;
    auto bone = [&](s16 i) -> const Bone* { return i >= 0 && i < s.Bones.Count() ? &s.Bones[i] : nullptr; };
    const Bone* first = bone(info->m_nFirstBone);
    const Bone* last = bone(info->m_nLastBone);
    m_nFirstBone = info->m_nFirstBone;
    m_nLastBone = info->m_nLastBone;
    // A mirrored controller uses each end's mirror bone. An end outside the skeleton becomes -1,
    // which FitChain then reports.
    if (m_bMirror)
    {
        m_nFirstBone = first ? first->MirrorBone : -1;
        m_nLastBone = last ? last->MirrorBone : -1;
    }
    return info;
}

bool ProceduralAnimController::IsFinished() const
{
    if (m_fDuration == 0.0f && m_fBlendInTime == 0.0f && m_fBlendOutTime == 0.0f)
        return true;
    return m_fDuration >= 0.0f && m_fTime > m_fDuration + m_fBlendOutTime;
}

void ProceduralAnimController::Animate(float dt)
{
    m_fTime += dt * m_fSpeed;
    m_fWeight = m_fTargetWeight;
    // Blend-in ramps the weight linearly: a blend-in of 0.5 at time -0.25 gives half the target
    // weight.
    if (m_fTime < 0.0f)
        m_fWeight *= (m_fTime + m_fBlendInTime) / m_fBlendInTime;
    else if (IsFading())
    {
        // The fade ramps linearly to zero: duration 2, blend-out 1 and time 2.5 give (3 - 2.5) / 1
        // = 0.5 of the target weight.
        if (m_fTime <= m_fDuration + m_fBlendOutTime)
            m_fWeight *= (m_fDuration + m_fBlendOutTime - m_fTime) / m_fBlendOutTime;
        else
            Destroy();
    }
}

void ProceduralAnimController::BlendOut(f32 t)
{
    // The fade starts at the current time. During blend-in, the time is rescaled so the weight
    // carries on: time -0.2 with blend-in 0.5 and a kept blend-out of 1 is 60 percent in, and it
    // becomes duration 0, time 0.4, which is also 60 percent.
    if (m_fTime >= 0.0f)
        m_fDuration = m_fTime;
    else
    {
        m_fDuration = 0.0f;
        m_fTime = -m_fTime * m_fBlendOutTime / m_fBlendInTime;
    }
    if (t > 0.0f)
        m_fBlendOutTime = t;
    else if (t == 0.0f)
        Destroy();
}

static bool IsActorClass(const Class* c)
{
    for (; c; c = c->m_pBase)
        if (c->m_dwID == CLASS_ACTOR)
            return true;
    return false;
}

void ProceduralAnimController::CompositeMatrices(Matrix3* pMatrices, int b)
{
    if (IsFinished() || !m_hOwner.IsValid() || !IsActorClass(m_hOwner->DynamicClass()))
        return;
    // The chain's bones are those of the skeleton it was taken from: an owner moved onto another
    // skeleton (a skeleton request) gives the controller the new skeleton's chain, or none.
    if (Owner()->GetSkeletonIdx() != m_nChainSkeleton)
        TakeChain();
    PACCompositeMatricesPeek(pMatrices, b);
    // Peek runs before the range test, so a controller also sees bones outside the chain, such as
    // its reference bone.
    if (m_nChainLength <= 0 || b < m_nFirstBone || b > m_nLastBone)
        return;
    const Skeleton& s = Skeletons[Owner()->GetSkeletonIdx()];
    int r = m_nLastBone;
    int i = m_nChainLength - 1;
    // Finds the link index by walking up from the last bone, which is link chain length - 1, while
    // its parent is one less. A bone inside the index range but off the chain never matches and is
    // skipped.
    while (r > m_nFirstBone && r != b && r < s.Bones.Count() && i >= 0)
    {
        r = s.Bones[r].Parent;
        --i;
    }
    if (r == b && i >= 0 && i < m_nChainLength)
        PACCompositeMatricesLink(pMatrices, b, i);
}

void ProceduralAnimController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    u8 version = kRecordVersion;
    ar.Serialize(version);
    if (version == 1)
    {
        ar.Serialize(m_nKind);
        ar.Serialize(m_bMirror);
        for (f32* f : {&m_fSpeed, &m_fDuration, &m_fBlendInTime, &m_fBlendOutTime, &m_fTargetWeight, &m_fWeight,
                       &m_fTime})
            ar.Serialize(*f);
    }
    else if (version == 0)
    {
        ar.Serialize(m_nKind);
        // Version 0 held only the kind. Zero duration and blend times make IsFinished true, so
        // such a controller bends nothing.
        m_fDuration = m_fBlendInTime = m_fBlendOutTime = 0.0f;
        m_fSpeed = m_fTime = 1.0f;
    }
    else
    {
        ErrorDialog("ProceduralAnimController::Serialize: unknown state record version", __FILE__, __LINE__);
        ar.Fail();
    }
}

void ProceduralAnimController::Fixup(Archive&)
{
    // A chain length of 0 means TakeChain failed during the read, for example when there was no
    // owner yet; now that the controller is bound, it tries again.
    if (m_nChainLength == 0)
        TakeChain();
}

// ---- Torso twist ----

void PACTorsoTwist::Animate(float dt)
{
    m_fElapsed += dt;
    ProceduralAnimController::Animate(dt);
}

bool PACTorsoTwist::PACInitInfo(const BasePACInfo* info)
{
    const auto* twist = static_cast<const PACTorsoTwistInfo*>(info);
    m_fMaxTwist = twist->m_fMaxTwist;
    m_fTwistSpeed = twist->m_fTwistSpeed;
    m_fTwistExtra = twist->m_fTwistExtra;
    m_nHeadingBone = twist->m_nHeadingBone;
    return true;
}

void PACTorsoTwist::UpdateTwist()
{
    f32 heading = 0.0f;
    f32 twist = 0.0f;
    // Without an installed source, or while the source answers false, the twist and target yaw
    // stay as they were.
    if (sm_pfnTorsoTwist && sm_pfnTorsoTwist(*Owner(), heading, twist))
    {
        const f32 diff = twist - m_fTwist;
        const f32 step = m_fTwistSpeed * m_fElapsed;
        // Moves at most step towards the wanted twist: a diff of 0.5, speed 2 and 0.1 s elapsed
        // move it by 0.2.
        m_fTwist += std::fabs(diff) < step ? diff : std::copysign(step, diff);
        m_fTwist = pac::Limit(m_fTwist, -m_fMaxTwist, m_fMaxTwist);
        m_fTargetYaw = NormaliseAngle(m_fTwist + heading);
    }
    m_fElapsed = 0.0f;
}

pac::UnitScale::UnitScale(Matrix3& m) : m_M(m), m_fScale(m.ooScale != 0.0f ? 1.0f / m.ooScale : 1.0f)
{
    if (m_fScale != 1.0f)
        m_M.SetScale(1.0f);
}

pac::UnitScale::~UnitScale()
{
    if (m_fScale != 1.0f)
        m_M.SetScale(m_fScale);
}

void PACTorsoTwist::PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i)
{
    // The update clears m_fElapsed, so the twist is recomputed once per frame, by the first link
    // reached after Animate.
    if (m_fElapsed > 0.0f)
        UpdateTwist();
    pac::UnitScale unit(pMatrices[b]);
    Vector3 e = unit.m_M.GetEuler();
    // Each link covers a share of the yaw gap: in a 4-link chain at weight 1, link 0 turns a
    // quarter of the way and the last link turns all of it.
    e.z += NormaliseAngle(m_fTargetYaw - e.z) * m_fWeight * f32(i + 1) / f32(m_nChainLength);
    e.z = NormaliseAngle(e.z);
    unit.m_M.SetRotation(e);
}

void PACTorsoTwist::Serialize(Archive& ar)
{
    ProceduralAnimController::Serialize(ar);
    if (ar.Version() >= 91)
        for (f32* f : {&m_fElapsed, &m_fTwist, &m_fTargetYaw})
            ar.Serialize(*f);
    if (ar.IsLoading())
        TakeChain();
}

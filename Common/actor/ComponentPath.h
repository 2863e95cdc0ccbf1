#pragma once
// The path test: a transition whose body would run into the world is rejected. The centre poses
// the actor passes through are sampled along up to four stretches of the transition, and each
// step between two samples is tested with a ray and, where the data names one of the skeleton's
// path boxes, with that box swept along the step (or standing at the step's end):
//   A from the source's centre to the centre where the new animation joins (the blend),
//   B from there to the centre at the next anchor event's middle (the segment played),
//   C from that centre towards the next contact (short of it, so its own surface does not count),
//   D beyond the next anchor event, as far as the motions carry the actor in a look-ahead time.

#include "Common/actor/Component.h"
#include "Common/math/Pose.h"

struct FuserData;
struct PathBoxSet;
class TransListContext;

class ComponentPath : public Component
{
    VEK_DECLARE_CLASS(ComponentPath)

    // m_dwPathFlags.
    enum : u32
    {
        CHECK_A = 0x1,
        CHECK_B = 0x2,
        CHECK_C = 0x4,
        CHECK_D = 0x8,
        BOXES_AT_POSES_A = 0x20, // the stretch's box stands at each step's end, in its own turn
        BOXES_AT_POSES_B = 0x40,
        BOXES_AT_POSES_D = 0x80,
        IGNORE_NON_TRAVERSABLE = 0x100,
        IGNORE_FOES = 0x200,
        IGNORE_NOMINATED = 0x400,
    };
    static constexpr int kNoBox = -1;

    ComponentPath() = default;
    // Base record; the flags (a byte before project version 92, 16 bits to 99, 32 from 100); the
    // steps of B, the anchor ray's share and the look-ahead; from 53 the steps of A; from 58 the
    // steps of D and the three boxes.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentPath(*this); }
    // The enabled stretches in order A, B, C, D; the first blocked step rejects. A stretch that
    // samples the target animation rejects without it; a box beyond the skeleton's path boxes
    // rejects. Each step counts among the transition's steps (Component::TakeStep): a stretch of
    // more steps than remain rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // Whether the step from one pose to the other is blocked: a ray (unless the share is 0 or
    // less; shortened by a share below 1) and, with a box, the box swept along the step in a frame
    // facing it (whose up follows the up of to), or standing at to when the step is shorter than
    // 0.1 or bBoxesAtPoses is set. A box standing at poses is tested once more at the last step's
    // end. The box's place and size are scaled by vScale and the actor's scale.
    bool CheckPath(ComponentListContext& clc, const Pose& from, const Pose& to, f32 fRayFraction, int iBox,
                   bool bBoxesAtPoses, bool bLast, const Vector3& vScale) const;

    Flags m_dwPathFlags{CHECK_A | CHECK_B | CHECK_C};
    s32 m_nStepsB = 1;
    s32 m_nStepsA = 1;
    s32 m_nStepsD = 1;
    s32 m_iBoxA = kNoBox; // the skeleton's path boxes
    s32 m_iBoxB = kNoBox;
    s32 m_iBoxD = kNoBox;
    f32 m_fAnchorRayFraction = 0.95f;
    f32 m_fLookAhead = 0.5f; // seconds

private:
    ComponentPath(const ComponentPath&) = default;

    // The stretches, each true when blocked.
    bool BlockedA(ComponentListContext& clc, const Vector3& vScale) const;
    bool BlockedB(ComponentListContext& clc, const Vector3& vScale) const;
    bool BlockedC(ComponentListContext& clc) const;
    bool BlockedD(ComponentListContext& clc, const Vector3& vScale) const;
    // The swept (or standing) box of a step against the world, through the query filter's data.
    bool BoxBlocked(const TransListContext& tlc, FuserData& fuser, const Pose& from, const Pose& to,
                    const PathBoxSet& box, bool bBoxesAtPoses, const Vector3& vScale) const;
    // The query filter's choices of the flags.
    u32 FilterFlags() const;
};

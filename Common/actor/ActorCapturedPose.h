#pragma once
// ActorCapturedPose: the pose of every bone of an actor at one moment, which a transition or a
// cutback blends from. Entry 0 is the root bone's world pose; the others are bone-local.

#include "Common/math/Pose.h"

class Archive;

class ActorCapturedPose
{
public:
    ActorCapturedPose() = default;
    ~ActorCapturedPose() { delete[] m_pPoses; }
    ActorCapturedPose(const ActorCapturedPose&) = delete;
    ActorCapturedPose& operator=(const ActorCapturedPose&) = delete;

    // n identity poses; the record must be empty (reported
    // otherwise, and nothing changes). False when n is negative or there is no memory.
    bool AllocatePoses(int n);

    // u8 present; when present a u32 pose count, then per pose its position and rotation. A count
    // of 0 leaves no pose array. Reading an absent record sets the pointer to null; a count beyond
    // what the chunk can hold fails the archive and leaves no capture.
    static void SerializePtr(ActorCapturedPose*& pPose, Archive& ar);

    int m_nBones = 0;
    Pose* m_pPoses = nullptr; // owned
};

#pragma once
// AnimObject: the animated scene object, base of entities, actors, cameras, lights and particle
// emitters. It plays one major animation on a skeleton of the animation project, advances it with
// end-of-animation handling and event dispatch, composes the sampled channels of that animation
// and of its animation controllers, and builds one world matrix per bone on demand. It keeps a
// base pose (the placement of the skeleton's root), captures the world pose of the root bone as
// its centre pose, snaps onto poses and other objects, and takes script messages and requests
// that change what it shows.

#include <string>

#include "Common/anim/Animation.h"
#include "Common/base/Flags.h"
#include "Common/math/Matrix.h"
#include "Common/object/BaseObject.h"

class VarArray;
class VarAnim;
struct AnimObjectRequester;
struct OverlayAnimRequester;
struct ProceduralAnimRequester;
class SceneBase;
class Skeleton;

class AnimObject : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(AnimObject)

    // The skeleton field of an animation value that names none; an object placed without a
    // skeleton has it and builds no bones.
    static constexpr u16 kNoSkeleton = 0xFFFF;
    // The most bones an animated object builds: the shared scratch holds this many.
    static constexpr int kMaxBones = 64;

    // General flags (mGeneralFlags) used here; the other bits belong to derived classes.
    enum : u32
    {
        GF_MATRICES_VALID = 0x4,     // the bone matrices are those of the current pose
        GF_ACTOR_STATE_BONES = 0x10, // an actor's bones come from its anim-state context
        GF_ROOT_NOT_ANIMATED = 0x2000, // bone 0 follows the base pose only
    };

    // The messages of animated objects; several are notifications the object sends itself so
    // that its controllers and scripts can react.
    enum : u32
    {
        MSG_PLAY_ANIMATION = 0x30001,   // VarAnim: play from the start
        MSG_ANIMATION_STARTED = 0x30002, // sent by PlayAnimation
        MSG_ANIMATION_ENDED = 0x30003,  // the major animation passed its end
        MSG_GET_SKELETON = 0x30004,     // answered with VarInt
        MSG_GET_ANIMATION = 0x30005,    // answered with VarAnim
        MSG_REQUEST_STATE = 0x30006,    // VarInt: a physical state of the object state machine
        MSG_STATE_ANIMATION_ENDED = 0x30007, // steps the object state machine on
        MSG_STATE_LOCK_OPEN = 0x30008,  // [internal state, actor]: answered by scripts
        MSG_GET_INTERNAL_STATE = 0x30009, // answered with VarInt, -1 without a machine
        MSG_TAKE_POSE = 0x3000A,        // [VarAnim, VarBool hold]
        MSG_HOLD = 0x3000B,             // VarBool: freeze or release the major animation
        MSG_ANIMATION_CHANGING = 0x3000C, // sent by PlayAnimation before the change
        MSG_ANIMATION_CHANGED = 0x3000D, // sent by PlayAnimation: re-anchors the base pose
        MSG_PLAY_WITH_OPTIONS = 0x3000E, // [VarAnim, start, mirror, hold, quiet, rebase]
        MSG_SET_INTERNAL_STATE = 0x3000F, // VarInt
        MSG_POSE_AT_OBJECT = 0x30010,   // [VarAnim, VarGUID]
        MSG_MANIPULATE_REQUEST = 0x70001, // from an actor: may it manipulate this object?
        MSG_MANIPULATE_REPLY = 0x70002, // [VarAnim, VarInt table]
        MSG_FIRST_FRAME = 0x80009,      // VarAnim: freeze in the first frame
        MSG_SENSE_ANIMATION_ENDED = 0x12000D, // VarInt animation: for the AI senses
        MSG_SENSE_ANIMATION_HELD = 0x120010,  // for the AI senses, every update while held
    };

    // The version of the stored record written.
    static constexpr u32 kRecordVersion = 2;

    AnimObject();
    ~AnimObject() override;

    // Frees the bone matrices, then the base object's clean-up.
    void Destroy() override;
    // Advances the major animation.
    void Animate(float dt) override;

    // The bone matrices of the current pose, one per bone of the skeleton, built when they are
    // not valid. Null while the object cannot be built: a skeleton index outside the project, a
    // skeleton of more than kMaxBones bones or of none (each reported once, naming the object), a
    // skeleton the animation project refused (its refusal said so), or no memory.
    Matrix3* Matrices();
    int MatrixCount() const { return m_nMatrices; }
    // A bone's matrix as it stands, without building (during a build, the bones done so far may
    // be read); null for a bone outside the matrices.
    const Matrix3* BuiltBoneMatrix(int nBone) const
    {
        return nBone >= 0 && nBone < m_nMatrices ? &mMatrices[nBone] : nullptr;
    }
    // Builds every bone matrix: the bone set's reference poses, overwritten by the composed
    // channels, carried down the hierarchy from the scaled base pose; each controller may alter
    // each bone before its children copy it. Marks the matrices valid.
    virtual void CalculateMatrices();
    // The major animation's channels at its time (mirrored with it), then the controllers'; nothing
    // at all without a playable major animation.
    void CompositeDOF(DOFcompositor& dof) const override;
    // The major animation; null when there is none or it cannot be loaded.
    const Animation* MajorAnimation() const;
    // Animation index of the skeleton, loaded; null for an index outside either or an animation
    // that does not load.
    static const Animation* LoadedAnimation(int nSkeleton, int index);
    // The uniform scale of the object's matrices; animated objects are not scaled.
    virtual f32 Scale() const { return 1.0f; }
    virtual void SetScale(f32 s) {}
    // True: an animation that ends without looping holds its last frame.
    virtual bool PauseOnAnimEnd() const { return true; }

    // Makes context the major animation: the old pose is built first, then 0x3000C, the change,
    // 0x3000D (which re-anchors the base pose) and 0x30002 are sent to the object itself. Quiet
    // sends neither notification and re-anchors directly only when bRebase is set; bInvalidate
    // marks the bones out of date.
    virtual void PlayAnimation(const AnimContext& context, bool bInvalidate, bool bQuiet, bool bRebase);
    // Advances an animation context of this object by dt: events of the span played, and at the
    // end (major context) 0x12000D and 0x30003, the end of a state animation, then hold, run on,
    // or restart a loop from 0.
    void UpdateAnimContext(AnimContext& context, float dt);
    // Moves the base pose so that bone 0 of the new major animation's first frame falls where
    // bone 0 stands now (not for an inventory child, nor without an animation).
    void ReAnchor();

    // The object's record in levels and saved games: a record version, then from version 1 the
    // base-object record, the base pose, the major animation, skeleton and mesh set, two reserved
    // words, both flag words and (version 2) the centre pose. Read, an older record's centre pose
    // is computed from the stored animation's first frame, the bones are marked out of date and a
    // mesh set the skeleton lacks becomes 0.
    void Serialize(Archive& ar) override;

    Pose Transform() const override { return m_BasePose; }
    // The base pose, the centre pose and the major animation's time.
    bool NumbersInReach() const override;
    // Takes the pose (rotation normalised; the bones become out of date), then the base steps,
    // then captures the centre pose.
    void SetTransform(const Pose& pose, bool bNoAttach) override;
    void SetBasePose(const Pose& pose) { SetTransform(pose, false); }
    void SetBaseRotation(const Quat& q) { SetTransform(Pose(m_BasePose.Pos, q), false); }
    void SetBasePosition(const Vector3& v) { SetTransform(Pose(v, m_BasePose.Qrot), false); }
    // A point at the object's position until meshes give it extent.
    AxisAlignedBoundingBox CalculateBounds() override;
    bool Collide(RayCollisionContext& ctx) override { return CollideBounds(ctx); }
    bool Contain(ContainContext& ctx) override { return ContainBounds(ctx); }
    // The world pose of bone 0 becomes the centre pose (the base pose while unbuilt).
    void CaptureCentrePose() override;
    // The controllers are told of the warp.
    void NotifyWarp(bool b) override;

    // Where bone 0 of a skeleton's animation stands at the context's time, relative to the base
    // pose, its position multiplied by scale; the identity without an animation that loads.
    static Pose GetAnimPose(int nSkeleton, const AnimContext& context, f32 scale);
    // The camera pose that the camera animation associated with the context's animation gives at
    // the context's time, placed on base (the object's pose, the animation's own root motion taken
    // out): look-at pose, zoom, roll and field of view, in the camera animation's convention. With
    // weight 1 or more they are replaced, below 1 moved toward it by the weight. False, writing
    // nothing, when either animation is missing or does not load.
    bool GetCameraInfo(const AnimContext& ctx, const Pose& base, Pose& pose, f32& zoom, f32& roll, f32& fov,
                       f32 weight);
    // The same for the context's animation, then its blend partners by the two blend weights
    // (axis i: the partner for a negative weight, else the one for a positive weight); false when
    // the animation is missing or any part gave nothing.
    bool GetCameraInfoBlended(const AnimContext& ctx, const Pose& base, Pose& pose, f32& zoom, f32& roll, f32& fov,
                              const f32* weights);
    // Whether the context's animation, or an animation on its way to its camera animation, is
    // named but does not load (refused as damaged): its camera information is lost rather than
    // left out by its author.
    bool CameraAnimationLost(const AnimContext& ctx) const;
    // Reference point index of the skeleton (0 the look-at point, i > 0 a reference point, i < 0
    // an anchor point) in the world; the base pose for an index the skeleton lacks.
    Pose GetRefPose(int index);
    Vector3 GetRefPoint(int index) { return GetRefPose(index).Pos; }
    // The bone set of the current mesh set; -1 when the skeleton or the mesh set is not valid.
    int GetBoneSet() const;
    int GetSkeletonIdx() const { return mSkel; }

    // Places the object at the pose under a scene-graph root of the scene and tells the
    // controllers of the jump.
    void SnapToPose(const Pose& pose, Handle<SceneBase> scene, u32 dwRootID);
    // Snaps onto another scene object (nothing for itself or for a non-scene object), in the
    // given root or in the other's own.
    void SnapToObject(Handle<BaseObject> other, u32 dwRootID);
    void SnapToObject(Handle<BaseObject> other);
    // Hands the bone matrices to each inventory parent controller, when the object carries
    // inventory children.
    void UpdateInventory();

    // Takes an actor out of its dynamic movement before it is placed or given an animation
    // directly; nothing for other objects.
    virtual void MakeNonDynamic() {}
    // Where an actor stands on the ground (its active anchor); the base position of any other
    // object.
    virtual Vector3 ActiveAnchorPos() const { return m_BasePose.Pos; }
    // Whether an actor's state keeps it under water (drawn with caustics), or at the water's
    // surface; no other object is.
    virtual bool IsUnderwater() const { return false; }
    virtual bool IsSurfaceWater() const { return false; }

    // Applies the parts of a request in a fixed order; an index outside the project is reported
    // and that part refused. True when every part was applied.
    virtual bool RequestAnimObject(const AnimObjectRequester& r);
    // Starts an overlay or additive controller; null when refused.
    virtual Handle<BaseController> RequestOverlay(const OverlayAnimRequester& r);
    // Starts a procedural controller; null when refused.
    virtual Handle<BaseController> RequestProcedural(const ProceduralAnimRequester& r);
    // The same, answering whether a controller was started.
    bool Request(const OverlayAnimRequester& r) { return RequestOverlay(r).IsValid(); }
    bool Request(const ProceduralAnimRequester& r) { return RequestProcedural(r).IsValid(); }

    bool MessageProc(const VarMessage& msg, Var*& result) override;

protected:
    // The bone matrices, sized for the skeleton (made when needed, not built); null while the
    // object cannot be built. For overrides of CalculateMatrices.
    Matrix3* MatrixStorage() { return MatricesFit() || AllocMatrices() ? mMatrices : nullptr; }
    // The reference poses of bone set nBoneSet into poses[0..nBones): a skeleton without mesh
    // sets shows bone set 0; a bone the set has no pose for (or no set at all) the identity.
    static void CopyReferencePoses(const Skeleton& skel, int nBoneSet, Pose* poses, int nBones);
    // The descriptors of the animated bones of poses from bone nFirst on, into dofs: all
    // positions, then all rotations. Returns their number (at most 2 nBones).
    static int FillBoneDOFs(const Skeleton& skel, Pose* poses, int nFirst, int nBones, DOFdescriptor* dofs);
    // Matrix 0 becomes root; then each bone from nFirst on, in bone order, is its parent's matrix
    // (root's for a bone without a parent before it) moved and turned by its pose, which every
    // controller may then adjust. Marks the matrices valid and moves the carried objects. The
    // matrices must be there (MatrixStorage) for the skeleton.
    void ChainMatrices(const Skeleton& skel, const Matrix3& root, const Pose* poses, int nFirst);

public:
    Pose m_BasePose;           // the base pose: the placement of the skeleton's root
    Pose m_CapturedCentrePose; // the world pose of bone 0 last captured
    u16 mSkel;                 // index into the skeleton array; kNoSkeleton for none
    Flags mGeneralFlags;
    Flags mSpecificFlags; // for derived classes; stored with the object
    AnimContext mMajorAnim; // the major animation
    u16 mMeshSet;         // index of the mesh set in the skeleton

private:
    // Makes room for one matrix per bone; false (reported once, naming the object) while the
    // object cannot be built.
    bool AllocMatrices();
    // Why the object's skeleton cannot be built, for its report; empty when it can be.
    std::string UnbuiltReason() const;
    // Frees the matrices; the next reader allocates them for the skeleton the object has then.
    void ReleaseMatrices();
    // True when the matrices are there, one per bone of the object's skeleton (which may have been
    // changed under them).
    bool MatricesFit() const;
    // Allocates when needed and rebuilds when not valid; false while the object cannot be built.
    bool PrepareMatrices();
    // The animation of the skeleton at index, loaded; null for an index outside its list or one
    // that does not load.
    const Animation* AnimationAt(int index) const;
    // The end of the major animation: ends a state or manipulation animation.
    void EndStateAnimation(int nAnim);
    // Sends a message without parameter to the object itself.
    void SendSelf(u32 id, Var* param = nullptr);
    // The messages of the animation group; false for any other.
    bool AnimationMessage(const VarMessage& msg, Var*& result);
    // Plays an animation named by a message when it is of this skeleton and loads.
    bool PlayNamed(const VarAnim& anim, const AnimContext& context, bool bQuiet);
    void PoseAtObject(const VarMessage& msg, Var*& result);
    void AnswerManipulateRequest(const VarMessage& msg, Var*& result);
    // Gives (a player controller at priority 0, when there is none) or takes away player control.
    void SetPlayerControl(bool bOn);

    Matrix3* mMatrices = nullptr; // owned
    int m_nMatrices = 0;
    bool m_bUnbuiltReported = false;

    // ---- Event dispatch and the object state machine (AnimEvents.cpp, StateMachines.cpp) ----
public:
    // Fires the events of animation anim of the object's skeleton whose time t lies in
    // from <= t < to, in list order, each with the time elapsed since it (to - t). A span that
    // ends the animation (bThroughEnd) takes t == to as well, so an event at the very end fires.
    // A span that is empty or reversed, or an animation that cannot be locked, fires nothing.
    void ProcessAnimEvents(int anim, f32 from, f32 to, bool bThroughEnd = false);
    // Carries out one event by its class: actor hand-overs, links, sounds, portal marks,
    // subtitles, particle emitters and script messages.
    virtual void HandleEvent(const Event& e, f32 elapsed);
    void HandleLinkControllerEvent(const LinkControllerEvent& e, f32 elapsed);
    void HandleVocalEvent(const VocalEvent& e, f32 elapsed);
    void HandleSampleEvent(const SampleEvent& e, f32 elapsed);
    // The hand-overs to actors: the event and its index in the major animation (-1 when it is not
    // there). Anchors reach class 1007 exactly, windows every class deriving from it; the actor's
    // state machine overrides them, nothing happens here.
    virtual void OnAnchorEvent(const AnchorEvent& e, int index) {}
    virtual void OnCutsceneAnchorEvent(const CutsceneAnchorEvent& e, int index) {}
    virtual void OnWindowEvent(const WindowEvent& e, int index) {}
    // The filter of the link search's containment query (data: the LinkControllerEvent): the
    // candidate when it plays the event's skeleton and animation, else null.
    static Handle<BaseTarget> FindLinkObject(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox,
                                             void* pData);

    // The working copy of the object's state machine (object variable 2) during one operation;
    // the copy is the context's and goes with it.
    struct StateMachineContext
    {
        StateMachineContext() = default;
        ~StateMachineContext();
        StateMachineContext(const StateMachineContext&) = delete;
        StateMachineContext& operator=(const StateMachineContext&) = delete;
        // Drops the copy.
        void Release();

        VarArray* m_pSM = nullptr; // owned
        int m_iMachineType = -1;
        int m_iInternalState = -1;
        Handle<AnimObject> m_hAO; // the actor taking part, null for none
    };
    // General flag: an animation of the state machine is playing.
    static constexpr u32 GF_STATE_ANIM = 0x8;
    // The request that continues a state whose animation has ended.
    static constexpr int kContinueRequest = 0;
    // Fetches the machine: true when variable 2 holds one (4 or 6 elements, type and state set).
    bool GetStateMachine(StateMachineContext& ctx);
    // The internal state the request leads to from current, or -1 (may carry bit 0x40: the
    // states from there that continue alike are alternatives).
    int GetNextInternalState(StateMachineContext& ctx, int current, int request);
    // The physical states requestable now: a VarInt or a VarArray of them; null for none. New and
    // the caller's for built-in machines, the context's own element for a stored machine.
    Var* GetNextStates(StateMachineContext& ctx);
    // Sets the machine's internal state (bit 0x40 cleared) through the variable message.
    void SetInternalState(int state);
    // Element 1 of a machine when it is an integer, else -1.
    static int GetInternalState(VarArray* machine);
    // Steps the machine toward a physical state; requests made during a transition are re-posted.
    void SetState(int request, bool bForce);
    // Whether the state is unlocked, asking scripts (0x30008) about a locked one.
    bool IsStateLockOpen(StateMachineContext& ctx, int state);
    // Whether the action entry is a manipulation the context's actor can do now.
    bool IsManipulate(StateMachineContext& ctx, Var* entry, int state, bool bForce);
    // The one manipulation entry reachable by a requestable state (wanted, or any when < 0), its
    // physical state through physicalState; null when none or more than one.
    Var* EnumerateManips(StateMachineContext& ctx, int& physicalState, bool bForce, int wanted,
                         Handle<BaseController> controller);
    // Whether the actor may manipulate the object now.
    bool CanManipulate(Handle<AnimObject> actor);
};

// The shared scratch of every bone build (one at a time, main thread): the local pose of each
// bone, and two descriptors per bone.
extern Pose entityPoses[AnimObject::kMaxBones];
extern DOFdescriptor entityDOFs[2 * AnimObject::kMaxBones];

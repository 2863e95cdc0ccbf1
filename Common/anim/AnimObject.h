#pragma once
// AnimObject: the animated scene object, base of entities, cameras, lights and particle
// emitters. It keeps its pose, its skeleton index, the centre pose its animation continues from
// and its bone matrices. Until animations are sampled, the bone matrices are the object's world
// transform (matrix 0) carried down the skeleton's reference pose; playing animations and events
// come with the animation system.

#include "Common/anim/Animation.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseObject.h"

class VarArray;

class AnimObject : public BaseObject
{
    VEK_DECLARE_ABSTRACT_CLASS(AnimObject)

    static constexpr u16 kNoSkeleton = 0xFFFF;
    // General flags (mGeneralFlags) read by the scene and drawing.
    enum : u32
    {
        GF_MATRICES_VALID = 0x4, // the bone matrices are those of the current pose
    };

    // The version of the stored record written.
    static constexpr u32 kRecordVersion = 2;

    AnimObject();
    ~AnimObject() override;

    // Frees the bone matrices, then the base object's clean-up.
    void Destroy() override;

    // The bone matrices of the current pose, one per bone of the skeleton (one without a
    // skeleton); the first is the object's world transform. Allocated on first use and
    // recomputed through CalculateMatrices whenever they are not valid. Null only when memory
    // runs out.
    const Matrix3* Matrices();
    int MatrixCount() const { return m_nMatrices; }
    // Computes the bone matrices of the current pose and marks them valid.
    virtual void CalculateMatrices();
    // The major animation's channels at its time (mirrored with it), then the controllers'.
    void CompositeDOF(DOFcompositor& dof) const override;
    // The major animation; null when there is none or it cannot be loaded.
    const Animation* MajorAnimation() const;
    // The uniform scale of the object's matrices; animated objects are not scaled.
    virtual f32 Scale() const { return 1.0f; }
    virtual void SetScale(f32 s) {}

    // The object's record in levels and saved games: a record version, then from version 1 the
    // base-object record, the base pose, the major animation, skeleton and mesh set, both flag
    // words and (version 2) the centre pose. Read, the centre pose of an older record is taken
    // from the base pose, the valid bit is cleared and a mesh set the skeleton lacks becomes 0.
    void Serialize(Archive& ar) override;

    Pose Transform() const override { return m_Pose; }
    // Takes the pose (rotation normalised; the bone matrices become out of date), then the base
    // steps.
    void SetTransform(const Pose& pose, bool bNoAttach) override;
    // A point at the object's position until meshes give it extent.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The current pose becomes the base the animation continues from.
    void CaptureCentrePose() override;
    // The controllers are told of the warp.
    void NotifyWarp(bool b) override;
    // Places the object at the target, in the target's scene-graph root.
    void SnapToObject(Handle<BaseObject> target);

    Pose m_Pose;
    Pose m_CentrePose;  // where the animation continues from
    u16 m_nSkeleton;    // index into the skeleton array; kNoSkeleton for none
    Flags mGeneralFlags;
    Flags mSpecificFlags; // for derived classes; stored with the object
    AnimContext mMajorAnim; // the major animation
    u16 mMeshSet;         // index of the mesh set in the skeleton

private:
    // Makes room for one matrix per bone; false when memory runs out.
    bool AllocMatrices();

    Matrix3* m_pMatrices = nullptr; // owned
    int m_nMatrices = 0;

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

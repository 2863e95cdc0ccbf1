#pragma once
// SecondaryController (class 2024): the secondary physics (cloth, hair, chains) of one geometry
// model on one owner, an entity or an actor. The model makes it on the owner the first time it is
// drawn there; it steps in the owner's update, keeps its own particle state, and rebuilds the
// model's simulated vertices, grid normals and line strips when the model is drawn.
// The owner adds m_Bounds to its own bounds and keeps the controller only while a drawn model uses
// it: drawing clears CONTROLLER_USED, the model's physics sets it, and controllers still clear
// after the drawing are destroyed. A controller that nobody asks for vertices for more than 200
// frames destroys itself. Never stored: a level or save leaves class 2024 out.
// What it needs of the scene (frame counter, step length, force fields) comes through
// SecondaryWorld.

#include "Common/base/Flags.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/math/Bounds.h"
#include "Common/object/BaseController.h"
#include "Common/resource/Resource.h"

class AnimObject;
class SecondaryCollision;
class SecondaryMesh;
class SecondaryState;
class SecondaryStreamCursor;
struct FacingLineContext;

class SecondaryController : public BaseController
{
    VEK_DECLARE_CLASS(SecondaryController)

    // m_flags bits.
    enum : u8
    {
        CONTROLLER_MESH = 0x01,  // the data is a geometry model's
        CONTROLLER_RESET = 0x10, // a reset is due before the next step or vertex request
        CONTROLLER_USED = 0x20,  // a geometry model asked for vertices during the current draw
    };

    // The shortest step; shorter updates accumulate until one reaches it.
    static constexpr f32 MIN_TIMESTEP = 0.01f;
    // Frames without a vertex request after which the controller destroys itself.
    static constexpr u32 kMaxIdleFrames = 200;
    // Frames without a vertex request after which a moved owner is reset instead of followed.
    static constexpr u32 kMaxDrawGap = 2;
    // Steps a reset runs to let the particles settle.
    static constexpr int kSettleSteps = 20;
    // Largest speed per axis a particle keeps after integration.
    static constexpr f32 kMaxSpeed = 10000.0f;

    SecondaryController();
    ~SecondaryController() override;

    // Never stored: reports and writes nothing.
    void Serialize(Archive& ar) override;
    // Binds the data of a geometry model: takes a reference to the model, makes the state and
    // schedules a reset. Data without a model or not a model's is reported and left unbound.
    bool Create(SecondaryData* pData);

    // The step of one owner update (see the source for the order of its parts).
    void PostAnimate(float dt) override;
    // The owner jumped: reset at its new place before the next step or vertex request.
    void NotifyWarp(bool b) override;
    // Releases the model reference, then leaves the owner.
    void Destroy() override;

    // Writes count vertex positions to pDst for the model's prepared positions pSrc (taken to
    // world space by pMat when given); simulated vertices come from the particles. Keeps the
    // controller alive and resets it when its owner moved while it was not drawn.
    virtual void GenerateVerts(const Vector3* pSrc, Vector3* pDst, const Matrix3* pMat, u16 count);
    // Writes the normals of vertices of particle-grid meshes; returns the per-vertex flags
    // (0 written, 0xFF keep the model's), or null when no mesh makes normals.
    virtual const u8* GenerateNormals(Vector3* pNormals, u16 count);
    // Draws every line mesh as a camera-facing strip through its particles.
    virtual void RenderDirect();
    // The owner's bone matrices for the element rules of the running step (nCount of them; the
    // count only guards the stored matrix indices of the data).
    virtual void SetMatStack(const Matrix3* pMatStack, int nCount = SecondaryData::kMaxMatrices);
    // The force-field force at the owner's centre; stored in m_vGlobalForce.
    virtual Vector3 CalcGlobalForces(const Vector3& centre);

    // The debug view (particles, springs, shapes, bounds), drawn only with sm_bDebugRender.
    void DebugRender();

    // The model of the data, counted; null (reported) when the data is not a model's.
    ResourceHandle GetGeometryModel() const;
    SecondaryData* GetData() const { return m_pData; }
    SecondaryState* GetState() const { return m_pState ? m_pState[0] : nullptr; }
    static SecondaryController* GetCurController() { return sm_pCurController; }
    // The owner as the animated object it is (null when unattached or not animated).
    AnimObject* GetEntity() const;
    // The owner's uniform scale (1 without an owner).
    f32 GetScale() const;
    const Matrix3* GetMatStack() const { return m_pMatStack; }
    // Matrix i of the stack; the identity when there is no stack or i lies beyond it (a stored
    // matrix index the owner's skeleton does not have).
    const Matrix3& GetMatrix(u8 i) const;
    // True while the owner is an actor in its simple movement (mesh set 6 or general flag
    // 0x1000): no step and no vertices; it still ages, so it goes after 200 idle frames.
    bool IsDisabled() const;
    // m_Bounds becomes the box around the particles (empty without any).
    void CalcBounds();

    // The parts of a step, in the order PostAnimate runs them.
    void CalcCompensation(f32 dt1, f32 dt2, const Vector3& centre);
    void ResolveForce(SecondaryState* pState);
    void IntegrateEuler(f32 dt);
    // Relaxes collisions and springs; corrections times k become velocity (0: positions only).
    void ResolveConstraints(SecondaryState* pState, f32 k);
    void EXPTResolveCollisionConstraints(SecondaryState* pState);
    void EXPTResolveConnectorConstraints(SecondaryState* pState);
    // Puts the particles at rest at the owner's current pose and lets them settle.
    void RealReset();
    void DestroyState();

    ResourceHandle m_hGeometryModel;    // the data's model, held while the controller lives
    SecondaryData* m_pData = nullptr;   // not owned
    Flags8 m_flags{0};
    Vector3 m_vGlobalForce = Vector3::Zero; // force-field force at the owner, each step
    Vector3 m_vPrevCenter = Vector3::Zero;  // owner's bounds centre at the last step or reset
    f32 m_fTimeAccum = 0.0f;            // update time waiting to reach MIN_TIMESTEP
    SecondaryState** m_pState = nullptr; // owned array of m_nStateCount states
    u8 m_nStateCount = 0;
    u32 m_nLastFrame = 0;               // scene frame of the last vertex request, reset or creation
    const Matrix3* m_pMatStack = nullptr; // the owner's bone matrices (not owned)
    int m_nMatCount = 0;                // how many matrices m_pMatStack holds
    AxisAlignedBoundingBox m_Bounds;    // world box around the particles

    // The controller whose step or reset is running; the element rules read it.
    static SecondaryController* sm_pCurController;
    // Draw the debug view with the model.
    static bool sm_bDebugRender;

private:
    void CreateState();
    void Step(f32 dt);
    // Relaxes the springs of level and of every level above it; true when level already held.
    bool RelaxLevels(SecondaryState* pState, const SecondaryMesh& mesh, int level);
    // The interpolated position of a generation-stream entry of the dimension.
    Vector3 GenerateLinear(int dimension, SecondaryStreamCursor& cursor) const;
    // The mesh that makes vertex i; null for a vertex left to the model.
    const SecondaryMesh* VertexMesh(u16 i) const;
    // The normal of every particle of a grid mesh, into the state's m_pAccum.
    void CalcGridNormals(const SecondaryMesh& mesh, SecondaryState& state) const;
    // A vertex normal from the grid normals its stream entry names.
    Vector3 GridNormal(const SecondaryMesh& mesh, SecondaryStreamCursor& cursor, const SecondaryState& state) const;
    void DebugRenderShape(const SecondaryCollision& shape, const Vector4& colour) const;
    void RenderFacingLine(SecondaryMesh* pMesh);
    u32 SceneFrame() const;
    Vector3 OwnerCentre() const;
    // The owner's scale while this controller runs: the element rules ask for it per particle.
    f32 m_fStepScale = 1.0f;
    // Marks this controller as the running one; false (reported) when another one runs.
    bool Begin();
    void End();
};

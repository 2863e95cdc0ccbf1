#pragma once
// What a lasting contact hands the material-effects table each frame (the kind of contact, where
// and on what it happens, the weighted effect classes of the surface's layers) and the running
// sounds and particle effects it keeps between frames.

#include "Common/base/Array.h"
#include "Common/math/Quat.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneBase.h"
#include "Common/resource/Resource.h"

class BaseController;
class SceneSound;

// One running effect of a lasting contact: its particle emitter or scene sound, and whether the
// contact's last run renewed it.
struct CollisionEffectInfo
{
    Handle<BaseObject> m_hObject;
    u8 m_bRenewed = 1;
};

// The sounds and particle effects one contact keeps running; deleting the list ends them.
class CollisionEffects
{
public:
    CollisionEffects() = default;
    // Ends every effect, in order.
    virtual ~CollisionEffects();
    CollisionEffects(const CollisionEffects&) = delete;
    CollisionEffects& operator=(const CollisionEffects&) = delete;

    // Appends the effect, renewed.
    void Add(Handle<BaseObject> hObject);
    // The particle system of the first entry that is an emitter running these parameters,
    // marked renewed; null when there is none.
    Handle<BaseController> FindParticleSystem(const ResourceHandle& hParms);
    // The first entry that is a scene sound of the sound material, marked renewed; null when
    // there is none.
    Handle<SceneSound> FindSceneSound(const ResourceHandle& hMaterial);
    // Ends entry i (it stays in the list): an emitter fades out and goes, a sound goes.
    void KillEffect(int i);

    // u8 present; when present a u32 count, then per entry the object handle and the renewed
    // byte. Reading a present list makes a new one; a count beyond what the chunk can hold fails
    // the archive (the list read so far stays: its handle slots wait in the archive).
    static void SerializePtr(CollisionEffects*& pEffects, Archive& ar);

    ReAllocArray<CollisionEffectInfo> m_aEffects;
};

// One surface layer touched: its effect class and how much of the surface it covers.
struct MaterialEffectLayer
{
    u16 m_nEffectClass = 0;
    f32 m_fWeight = 0.0f;
};

struct MaterialEffectContext
{
    static constexpr int kMaxLayers = 4;

    s32 m_nKind = -1; // into the table's kinds of contact
    Handle<BaseObject> m_hObject;
    Handle<SceneBase> m_hScene;
    u32 m_dwRootID = 0xFFFFFFFF;
    Vector3 m_vPosition = Vector3::Zero;
    Quat m_qOrientation = Quat::I;
    Vector3 m_vExtra = Vector3::Zero;
    f32 m_fAngle = 0.0f;
    MaterialEffectLayer m_aLayers[kMaxLayers];
    int m_nLayers = 0;
    s32 m_nFirstEffectClass = -1; // the effect class that strikes the layers
    s16 m_nBone = -1;             // emitters the effects start hang on the object at this bone
    f32 m_fFinal = 0.0f;
};

#pragma once
// What a lasting contact hands the material-effects table each frame (the kind of contact, where
// and on what it happens, the weighted effect classes of the surface's layers) and the running
// sounds and particle effects it keeps between frames.

#include "Common/math/Quat.h"
#include "Common/math/Vector.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/object/SceneBase.h"

// The sounds and particle effects one contact keeps running; deleting the state ends them.
class CollisionEffects
{
public:
    virtual ~CollisionEffects() = default;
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

#pragma once
// The material-pair collision-effects table "MaterialEffects.mes" (resource class 8012): which
// sounds and particle effects a contact between two kinds of material plays, and per effect class
// the collision bits of its materials, which ray and volume queries filter on. For now the table
// is registered at start-up and handed out, and holds its effect classes; until the effects
// subsystem reads "MES" files the resource system keeps their bytes and the list stays empty.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/object/Class.h"
#include "Common/resource/Resource.h"

class CollisionEffects;
struct MaterialEffectContext;

// One kind of material for contact effects.
class EffectClass
{
public:
    EffectClass() : m_Flags(1) {}

    // The collision bits of every material of the class.
    Flags m_Flags;
};

class MaterialEffect : public Resource
{
    VEK_DECLARE_ABSTRACT_CLASS(MaterialEffect)

    const Class* DynamicClass() const override { return &StaticClass; }
    // The "MES" reader is the effects subsystem's; a table made here holds what it was given.
    void Serialize(Archive& ar) override;

    // Plays what the table gives for the context's first effect class against each layer, keeps
    // the effects still wanted in the running state and ends the others; the state to keep (null
    // when nothing runs). The table holds no contact effects until "MES" files are read, so every
    // running effect ends and nothing starts.
    virtual CollisionEffects* RunCollision(MaterialEffectContext& ctx, CollisionEffects* pRunning);

    // Indexed by a material's effect class.
    ReAllocArray<EffectClass> m_aEffectClasses;

    // Registers "MaterialEffects.mes" with the resource system and keeps its handle; the file is
    // read on first lock.
    static void PreInitialise();
    // Lets the table go.
    static void Cleanup();
    // The table, or null when it was not registered.
    static ResourceHandle Get();

    static ResourceHandle sm_hMaterialEffect;
};

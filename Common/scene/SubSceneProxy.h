#pragma once
// SubSceneProxy: the entity (class 1022) that places and moves a sub-scene other than sub-scene 0
// in the world: the matrix of its last bone, without scale, is the carried sub-scene's transform.
// It is animated in the scene's first animation list (before the camera and the visibility
// pass), draws nothing and takes no part in ray or box queries: the geometry and objects of the
// moving part are in the sub-scene it carries.

#include "Common/scene/Entity.h"

class SubScene;

class SubSceneProxy : public Entity
{
    VEK_DECLARE_CLASS(SubSceneProxy)

    static constexpr u32 kRecordVersion = 2;

    SubSceneProxy() : m_dwSubSceneID(0) {}

    // Version 2 (written): the entity record, then the sub-scene ID; version 1: the entity record
    // and no sub-scene. Another version is reported and fails the archive.
    void Serialize(Archive& ar) override;
    // Drops a sub-scene ID outside the loading scene; a remaining one places its sub-scene at
    // once. Then the base fixup.
    void Fixup(Archive& ar) override;
    // Releases the carried sub-scene (which keeps its last transform), then the entity clean-up.
    void Destroy() override;
    void Render() override {}
    // The carried sub-scene's world bounds, or the entity's own when it carries none or they are
    // empty.
    AxisAlignedBoundingBox CalculateBounds() override;
    bool Collide(RayCollisionContext& ctx) override { return false; }
    bool Contain(ContainContext& ctx) override { return false; }
    bool StandardAnimationList() const override { return false; }
    // The entity's matrices; then the carried sub-scene is bound to this proxy (when it has none)
    // and takes the last bone's matrix without scale as its transform. A sub-scene another proxy
    // carries is reported and left alone.
    void CalculateMatrices() override;

    // A root ID naming the carried sub-scene by its high 16 bits; index 0 carries nothing.
    u32 m_dwSubSceneID;

private:
    // The carried sub-scene in the proxy's scene (the loading scene while it is in none); null
    // when none.
    SubScene* Carried() const;
};

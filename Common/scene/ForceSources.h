#pragma once
// ForceSources: the force fields of the scene's particle emitters, which stand above the scene,
// for what moves through them: the actor's water currents and the secondary physics of loose
// mesh parts. A user gathers the sources whose volumes meet a box around what it moves, then asks
// for their total at the points it needs, before anyone gathers again. The particle library
// installs the two calls at start-up; until it does, nothing is gathered and every total is zero.
// The game's constants give the secondary physics its type masks.

#include "Common/math/Bounds.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Scene;

class ForceSources
{
public:
    struct Hooks
    {
        // Gathers the emitters of the scene whose bounds meet the box, replacing the last ones.
        void (*pfnGather)(Handle<Scene> scene, const AxisAlignedBoundingBox& box) = nullptr;
        // Adds the force and displacement of each gathered source whose type the mask accepts (a
        // mask of 0 accepts every type) at the position; step scales a vortex's turn, and the
        // wandering direction replaces a directional source's axis when asked. True when one acted.
        bool (*pfnTotal)(u32 mask, const Vector3& position, f32 step, bool bWander, Vector3& force,
                         Vector3& displacement) = nullptr;
    };
    // The type masks of the secondary physics: in air, and under water or at its surface.
    struct Masks
    {
        u32 m_dwAir = 0;
        u32 m_dwWater = 0;
    };

    static void Gather(Handle<Scene> scene, const AxisAlignedBoundingBox& box);
    static bool Total(u32 mask, const Vector3& position, f32 step, bool bWander, Vector3& force,
                      Vector3& displacement);

    // Installs the calls (none for a default Hooks) and returns the ones they replace.
    static Hooks Install(const Hooks& hooks);

    static Masks sm_Masks;

private:
    static Hooks sm_Hooks;
};

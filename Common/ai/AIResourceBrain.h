#pragma once
// Brain resources (resource class 8014, folder "AI\Brains", chunk "BRN"): the design of a brain,
// a list of leaky integrators with their inputs and outputs. Brains made from one resource share
// it; the resource system loads it within the game constants' AI-brain budget and discards it
// when over.

#include "Common/ai/AILIntegrator.h"
#include "Common/base/Array.h"
#include "Common/resource/Resource.h"

class AIResourceBrain : public Resource
{
    VEK_DECLARE_CLASS(AIResourceBrain)

public:
    static constexpr u32 kClassID = 8014;

    AIResourceBrain();
    ~AIResourceBrain() override;

    // The "BRN" chunk, versions 2 and 1 (one layout), written at 2: u32 record count, then the
    // records. A refused chunk, records that do not hold together, or an integrator whose numbers
    // cannot run fail the load, said in one line naming the brain, and leave the resource empty.
    void Serialize(Archive& ar) override;
    // Lets the records go, then the resource's own discard.
    void Discard() override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;
    // Takes the records' memory off the class's count and lets the records go.
    void Destroy();

    int Count() const { return m_aIntegratorDefaults.Count(); }
    // Record i; null outside the records.
    const AILIntegratorDefaults* GetDefaults(int i) const
    {
        return i >= 0 && i < Count() ? &m_aIntegratorDefaults[i] : nullptr;
    }

    // The handle's brain resource, loaded; null for a null handle, another class or a resource
    // that does not load.
    static const AIResourceBrain* Lock(const ResourceHandle& hBrain);
    // Whether the handle names a brain resource whose load failed (its refusal said in the log as
    // it was tried); loads it when it has not been tried.
    static bool Refused(const ResourceHandle& hBrain);
    // Whether a brain a level, a saved game or a message names may be loaded: a null handle, or a
    // name that stays inside the brain folder. A name with "..", an absolute path or a drive is
    // reported and refused.
    static bool AcceptName(const ResourceHandle& hBrain);

    ReAllocArray<AILIntegratorDefaults> m_aIntegratorDefaults;

    static ResourceTree* sm_pResourceTree;

private:
    // Fails the archive naming the first integrator whose numbers cannot run.
    void CheckNumbers(Archive& ar) const;
    // One line in the log for each integrator that can never act on its actor (a brain silenced,
    // perhaps, by damage that no check of its form can see).
    void LogInertIntegrators() const;

    u32 m_dwCharged; // the records' memory counted for the class
};

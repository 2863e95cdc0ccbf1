#pragma once
// Guards: an optional condition on one motion component that lets the evaluation skip it without
// the component knowing why: by the actor's attributes, by the segment evaluated, or by whether
// the target animation has blend animations. A component whose guard bypasses it takes part in
// neither the depth-first pass, the rejection passes nor the build step. Stored with their
// component in the animation project from version 105.

#include "Common/base/Attributes.h"
#include "Common/base/Flags.h"
#include "Common/object/BaseCommon.h"

class ComponentListContext;

class Guard : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(Guard)

    Guard() = default;
    Guard& operator=(const Guard&) = delete;

    // A new guard of the same class with equal fields.
    virtual Guard* Clone() const = 0;
    // True: the component is skipped.
    virtual bool Bypass(ComponentListContext& clc) const = 0;

    // A guard with its class ID: u32 ID (0xFFFFFFFF for none, and nothing follows), then u8
    // record version (0 written, ignored when read) and the class's fields. Reading an ID that
    // names no guard class reports "Invalid ClassID in Guard::CreateGuard" and fails the archive
    // (the record cannot be skipped); the component keeps no guard.
    static void SerializeGuardPtr(Archive& ar, Guard*& pGuard);

protected:
    Guard(const Guard&) = default;
    // The record version byte every guard record starts with.
    static void SerializeVersion(Archive& ar);
};

// Skips the component unless the actor has at least one required attribute and none of the
// excluded ones.
class GuardAttribute : public Guard
{
    VEK_DECLARE_CLASS(GuardAttribute)

    GuardAttribute();
    Guard* Clone() const override { return new GuardAttribute(*this); }
    bool Bypass(ComponentListContext& clc) const override;
    // Required, then excluded.
    void Serialize(Archive& ar) override;

    Attributes m_Required; // attribute 0 at creation
    Attributes m_Excluded;
};

// Lets the component take part only in the segments whose bit is set (bit n: nesting level n;
// levels of 32 and more never).
class GuardSubsequent : public Guard
{
    VEK_DECLARE_CLASS(GuardSubsequent)

    Guard* Clone() const override { return new GuardSubsequent(*this); }
    bool Bypass(ComponentListContext& clc) const override;
    void Serialize(Archive& ar) override;

    Flags m_Segments{0};
};

// With mode bit 0 set the component takes part only when the target animation has a loaded
// blend animation; with it clear, only when it has none.
class GuardBlend : public Guard
{
    VEK_DECLARE_CLASS(GuardBlend)

    enum : u8
    {
        NEEDS_BLENDS = 0x1,
    };

    Guard* Clone() const override { return new GuardBlend(*this); }
    bool Bypass(ComponentListContext& clc) const override;
    void Serialize(Archive& ar) override;

    Flags8 m_Mode{0};
};
